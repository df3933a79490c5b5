/*
 * Stores lists of WHERE clauses per pair of names in small ini files in the work folder, one file
 * per pair, with up to 20 values under the keys "00" to "19" of one section. File names are built
 * from the names with "%", "/", "\" and NUL percent-escaped, so that each name stays a single file
 * name in the folder. Loading and saving both make the work folder first. Saving erases the
 * section before writing, so a shorter list leaves no old keys behind.
 */
#include "dvwherehistory.h"

#include "dvinifile.h"
#include "dvoptions.h"
#include "platform/exceptions.h"

#include <QDir>
#include <QFile>

namespace {

const int kMaxEntries = 20;
const QString kSection = QStringLiteral("WHERE");

QString key(int index)
{
    return QString::asprintf("%02d", index);
}

// Table names come from the server's catalog; escape what would let one leave the folder.
QString safePart(const QString &part)
{
    QString safe = part;
    // "%" is escaped first so that the escapes added after it are not escaped again; "a/b" becomes
    // "a%2Fb".
    safe.replace(u'%', QStringLiteral("%25"));
    safe.replace(u'/', QStringLiteral("%2F"));
    safe.replace(u'\\', QStringLiteral("%5C"));
    safe.replace(QChar(0), QStringLiteral("%00"));
    return safe;
}

QString workDir()
{
    QString dir = AppOption.TempDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

} // namespace

QString WorkIniFileName(const QString &Name)
{
    return workDir() + safePart(Name) + QStringLiteral(".ini");
}

bool EnsureWorkFolder()
{
    const QString dir = workDir();
    // With no TempDir set, the names built here stay relative and no folder is made.
    if (dir.isEmpty() || QDir(dir).exists())
        return true;
    if (!QDir().mkpath(dir))
        return false;
    // The permissions are set only on a folder made here; an existing folder keeps its own.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

QString WhereHistoryFileName(const QString &First, const QString &Second)
{
    return WorkIniFileName(First + u'.' + Second);
}

void LoadWhereHistory(const QString &First, const QString &Second, QStringList &List)
{
    List.clear();
    if (Second.isEmpty())
        return;
    EnsureWorkFolder();
    const TdvIniFile ini(WhereHistoryFileName(First, Second));
    for (int i = 0; i < kMaxEntries; ++i) {
        const QString value = ini.ReadString(kSection, key(i));
        // Empty values are skipped, so gaps in the keys close up in the list.
        if (!value.isEmpty())
            List.append(value);
    }
}

void SaveWhereHistory(const QString &First, const QString &Second, const QStringList &List)
{
    EnsureWorkFolder();
    const QString fileName = WhereHistoryFileName(First, Second);
    TdvIniFile ini(fileName);
    ini.EraseSection(kSection);
    // Entries after the 20th are not written.
    const int count = std::min<int>(kMaxEntries, int(List.size()));
    for (int i = 0; i < count; ++i)
        ini.WriteString(kSection, key(i), List[i]);
    if (!ini.UpdateFile())
        throw Exception(QStringLiteral("ファイル %1 に書き込めません。")
                            .arg(QDir::toNativeSeparators(fileName)));
}
