/*
 * Asks for SQL script files, writes them, and checks names before they become parts of a file
 * path. The non-native Qt save dialog returns the chosen path, and WriteScriptFile writes the
 * lines joined by CR LF as UTF-8, raising Exception on failure. SafePathComponent rewrites a name,
 * while IsPlainFileName only tests one.
 */
#include "dvscriptfile.h"

#include "core/dvmsgbox.h"
#include "platform/exceptions.h"

#include <QFile>
#include <QFileDialog>

QString AskScriptFileName(QWidget *parent, const QString &title, const QString &proposed)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A name typed without an extension gets "SQL" appended as its suffix.
    dialog.setDefaultSuffix(QStringLiteral("SQL"));
    dialog.setNameFilters(
        {QStringLiteral("SQLファイル(*.sql)"), QStringLiteral("すべてのファイル(*.*)")});
    dialog.selectFile(proposed);
    dialog.setSizeGripEnabled(true);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void WriteScriptFile(const QString &fileName, const QStringList &lines)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("ファイルを作成できません: ") + fileName);
    const QByteArray text = lines.join(QStringLiteral("\r\n")).toUtf8();
    // Both a short write and a failed flush are reported as a write error that names the file.
    if (file.write(text) != text.size() || !file.flush())
        throw Exception(QStringLiteral("ファイルに書き込めません: ") + fileName);
    file.close();
}

QString SafePathComponent(QString text)
{
    for (QChar &c : text)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c == u':')
            c = u'_';
    // Once the characters are replaced, "." becomes "_" and ".." becomes "__".
    if (text == QLatin1String(".") || text == QLatin1String("..") || text.isEmpty())
        text.replace(u'.', u'_');
    return text;
}

bool IsPlainFileName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The check runs on the trimmed name, so " a.sql " passes while the caller's copy keeps its
    // blanks.
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return false;
    for (const QChar c : trimmed)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    return true;
}
