/*
 * Keeps the list of SQL history file names in the global SQLHistory and mirrors it in an index
 * file in the work folder, with each entry in a file of its own. Saving an entry trims the list,
 * picks the lowest unused number for the new name, writes the entry, puts its name at the front
 * and rewrites the index. Loading the index only replaces the list. The index and the entries are
 * both written through WriteOwnerOnlyTextFile as UTF-8 lines ended by CR-LF, and they are read
 * back by SplitLines.
 */
#include "dvsqlhistory.h"

#include "dvglobals.h"
#include "dvoptions.h"
#include "dvwherehistory.h"

#include "platform/exceptions.h"

#include <QDir>
#include <QFile>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QStringList SplitLines(const QByteArray &bytes)
{
    // CR-LF is folded first, so that a file written here splits without trailing CRs; the empty
    // piece after the final break is then dropped, so "a\r\nb\r\n" gives two lines.
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

void MakeWorkFolder()
{
    if (!EnsureWorkFolder())
        throw Exception(QStringLiteral("作業フォルダ %1 を作成できません。")
                            .arg(QDir::toNativeSeparators(AppOption.TempDir)));
}

QString EntryName(int number)
{
    return QStringLiteral("SQLLOG%1.SQL").arg(number);
}

// The lowest number of 1..SQLBuf that no listed name takes; 0 when every one is taken.
int FreeNumber()
{
    // Names are compared without regard to case, so an index line "sqllog3.sql" still takes number
    // 3.
    for (int n = 1; n <= AppOption.SQLBuf; ++n)
        if (!SQLHistory.contains(EntryName(n), Qt::CaseInsensitive))
            return n;
    return 0;
}

} // namespace

QString SQLHistoryIndexPath()
{
    return QDir(AppOption.TempDir).filePath(QStringLiteral("SQLLOG.IDX"));
}

QString SQLHistoryFilePath(const QString &name)
{
    return QDir(AppOption.TempDir).filePath(name);
}

void WriteOwnerOnlyTextFile(const QString &path, const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + "\r\n";
    // A new file is made owner-only; an old one loses any wider rights before it is written.
    QFile file(path);
    if (file.exists() && !file.setPermissions(kOwnerOnly))
        throw Exception(QStringLiteral("%1 に書き込めません。").arg(QDir::toNativeSeparators(path)));
    // Truncate removes longer old content. A short write or a failed flush raises the same error
    // as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)
        || file.write(text) != text.size() || !file.flush())
        throw Exception(QStringLiteral("%1 に書き込めません。").arg(QDir::toNativeSeparators(path)));
}

void LoadSQLHistoryIndex()
{
    SQLHistory.clear();
    QFile file(SQLHistoryIndexPath());
    if (!file.open(QIODevice::ReadOnly))
        return; // a first start has no history
    SQLHistory = SplitLines(file.readAll());
}

void SaveSQLHistoryIndex()
{
    MakeWorkFolder();
    WriteOwnerOnlyTextFile(SQLHistoryIndexPath(), SQLHistory);
}

bool SaveSQLHistoryEntry(const QStringList &lines)
{
    // With SQLBuf at 0 or less, FreeNumber could never find a number.
    if (AppOption.SQLBuf <= 0)
        return false;
    // When the list is full, the last and oldest name goes first, which normally frees a number
    // for the new entry.
    if (SQLHistory.size() >= AppOption.SQLBuf)
        SQLHistory.removeLast();
    // A list longer than a lowered SQLBuf may still take every number: the oldest names go
    // until one is free.
    int number = FreeNumber();
    while (number == 0 && !SQLHistory.isEmpty()) {
        SQLHistory.removeLast();
        number = FreeNumber();
    }
    MakeWorkFolder();
    const QString name = EntryName(number);
    WriteOwnerOnlyTextFile(SQLHistoryFilePath(name), lines);
    // Newest first: the name goes to position 0 only after its file is written, and then the index
    // is rewritten.
    SQLHistory.insert(0, name);
    SaveSQLHistoryIndex();
    return true;
}

bool ReadSQLHistoryFile(const QString &name, QStringList &lines)
{
    lines.clear();
    if (name.isEmpty())
        return false;
    QFile file(SQLHistoryFilePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    lines = SplitLines(file.readAll());
    return true;
}

bool ReadSQLHistoryEntry(int index, QStringList &lines)
{
    lines.clear();
    if (index < 0 || index >= SQLHistory.size())
        return false;
    return ReadSQLHistoryFile(SQLHistory.at(index), lines);
}
