// Script output of the object list window: the DDL scripts of the selected objects into files
// (one per object or one for all, sub-folders by the tree's order, file names from the server's
// script name table, privilege scripts beside or inside them).
#include "fobject.h"

#include "dvscriptfile.h"
#include "fmain.h"
#include "fscriptoption.h"

#include "controls/dvlistview.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dsqlserver.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QToolButton>

#include <exception>

namespace {

// The file a script goes to: created anew at its first use in the run, appended to later (so
// two objects that land on one path both survive).
class TScriptFiles
{
public:
    // The root is cleaned once, so the prefix test in Inside compares like with like.
    explicit TScriptFiles(const QString &root) : m_root(QDir::cleanPath(root)) {}

    // The file below the root in the folders, every part made safe on its own.
    QString Join(QStringList parts, const QString &fileName) const
    {
        parts << fileName;
        QString path = m_root;
        for (const QString &part : parts)
            path += u'/' + SafePathComponent(part);
        return Inside(path);
    }

    // The path must lie inside the chosen folder.
    QString Inside(const QString &path) const
    {
        // The root plus a slash is the prefix, so neither the root itself nor a sibling such as
        // C:/out2 passes for root C:/out.
        const QString clean = QDir::cleanPath(path);
        if (!clean.startsWith(m_root + u'/'))
            throw Exception(QStringLiteral("出力先フォルダの外には出力できません: ")
                            + QDir::toNativeSeparators(clean));
        return clean;
    }

    void Write(const QString &path, const QByteArray &data, bool append = false)
    {
        // A path already written in this run, or an append request, is opened for appending.
        // Otherwise, or when that open fails, the file is truncated. Folders are created first,
        // and a short write throws.
        const bool again = m_used.contains(path) || append;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        const bool opened = again && file.open(QIODevice::ReadWrite | QIODevice::Append);
        if (!opened && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("ファイル \"%1\" を作成できません。")
                                .arg(QDir::toNativeSeparators(path)));
        if (file.write(data) != data.size())
            throw Exception(QStringLiteral("ファイル \"%1\" に書き込めません。")
                                .arg(QDir::toNativeSeparators(path)));
        m_used.insert(path);
    }

private:
    QString m_root;
    // Paths written so far in this run, which decide between appending and truncating.
    QSet<QString> m_used;
};

} // namespace

QString TfrmObject::ScriptNameLookupSQL(const QString &nameTable)
{
    // Four parameters in the order database, owner, object name and type name, matching the
    // caller's list.
    return QStringLiteral("SELECT SCRIPT_NAME FROM ") + TfrmScriptOption::NameTableSQLName(nameTable)
           + QStringLiteral(" WHERE DATABASE_NAME = :DATABASE_NAME AND OWNER = :OWNER AND "
                            "OBJECT_NAME = :OBJECT_NAME AND OBJECT_TYPE = :OBJECT_TYPE");
}

bool TfrmObject::IsConstraintIndex(const QString &database, const QString &owner,
                                   const QString &name)
{
    // True when a PK or UQ object of that owner and name exists in the database; the caller then
    // skips the index.
    TdvSQLQuery *query = OpenQueryParams(
        UseDatabaseSQL(database)
            + QStringLiteral("select name from sysobjects where uid = user_id(:OWNER) and name = "
                             ":NAME and  xtype in (N'PK', N'UQ')"),
        {owner, name});
    const bool found = !query->eof();
    query->close();
    return found;
}

void TfrmObject::actScriptExecute()
{
    if (lstObject->selectedItems().isEmpty())
        return;
    QString path;
    QString nameTable;
    // A cancelled dialog writes nothing; otherwise ScriptOption holds the choices read below.
    if (!TfrmScriptOption::Execute(this, path, nameTable))
        return;

    const TScriptOption &o = ScriptOption;
    const bool one = o.OneScript;
    // The sub-folder order follows the tree's order button: the type folder first when it is
    // checked.
    const bool typesFirst = btnTree2->isChecked();
    // In one-file mode the path is the file; its folder bounds nothing else.
    const QString root = one ? QFileInfo(path).absolutePath() : QDir(path).absolutePath();
    TScriptFiles files(root);
    // The single file must also lie inside its folder. It is removed before the run, because every
    // later write to it appends.
    const QString oneFile = one ? files.Inside(QFileInfo(path).absoluteFilePath()) : QString();
    if (one)
        QFile::remove(oneFile);

    int noScript = 0;
    int failed = 0;
    QString firstError;
    QStringList refusedNames; // SCRIPT_NAME values that are no plain file name
    ForEachSelectedUntil(
        [&](TdvListItem *item) {
            const QString name = item->Caption();
            const QString database = item->SubItem(0);
            const QString owner = item->SubItem(1);
            const uint8_t code = uint8_t(item->ImageIndex());
            const QString typeName = ObjectTypeName(code);
            if (code == otIndex && IsConstraintIndex(database, owner, name))
                return true;

            // The script first, so that a failed or missing one writes no file.
            QBuffer script;
            script.open(QIODevice::WriteOnly);
            try {
                WriteObjectScript(ObjectTypeOfName(typeName), database, o.Drop, QString(),
                                  QString(), &script, name, owner);
            } catch (const EAbort &) {
            } catch (const std::exception &error) {
                ++failed;
                if (firstError.isEmpty())
                    firstError = MakeConnCaption(owner, name, true) + QStringLiteral(": ")
                                 + QString::fromUtf8(error.what());
                // Only a failure returns false to ForEachSelectedUntil; skipped and written
                // objects return true.
                return false;
            }
            if (script.data().isEmpty()) {
                ++noScript;
                return true;
            }
            QBuffer grant;
            grant.open(QIODevice::WriteOnly);
            if (o.Grant)
                WriteGrantScript(database, owner, false, &grant, name);

            QString fileName = name + QStringLiteral(".SQL");
            // The name table is consulted only in per-object mode; in one-file mode the file name
            // is unused.
            if (!one && !nameTable.isEmpty()) {
                TdvSQLQuery *query = OpenQueryParams(ScriptNameLookupSQL(nameTable),
                                                     {database, owner, name, typeName});
                const bool found = !query->eof();
                const QString scriptName = found ? query->field(0).asString() : QString();
                query->close();
                // Only a plain file name is taken; any other value (a folder, "..", a
                // drive) keeps the default name.
                if (found && IsPlainFileName(scriptName))
                    fileName = scriptName.trimmed();
                else if (found)
                    refusedNames << MakeConnCaption(owner, name, true) + QStringLiteral(": ")
                                        + scriptName;
            }

            // The grant script is appended to the object's script in GrantMode 0 and always in
            // one-file mode.
            const bool grantInside = o.Grant && (o.GrantMode == 0 || one);
            QByteArray data = script.data();
            if (grantInside)
                data += grant.data();
            if (one) {
                files.Write(oneFile, data, true);
            } else {
                QStringList parts;
                if (o.SubDir)
                    parts = typesFirst ? QStringList{typeName, database, owner}
                                       : QStringList{database, owner, typeName};
                files.Write(files.Join(parts, fileName), data);
            }
            if (o.Grant && !grantInside) {
                // GrantMode 1 writes a file of the same name into a GRANT folder. Other modes
                // append every object's grants to a shared _GRANT.SQL, since Write appends to
                // paths already used.
                if (o.GrantMode == 1) {
                    const QStringList parts
                        = typesFirst ? QStringList{QStringLiteral("GRANT"), database, owner}
                                     : QStringList{database, owner, QStringLiteral("GRANT")};
                    files.Write(files.Join(parts, fileName), grant.data());
                } else {
                    QStringList parts;
                    if (o.SubDir)
                        parts = typesFirst ? QStringList{typeName} : QStringList{database, owner};
                    files.Write(files.Join(parts, QStringLiteral("_GRANT.SQL")), grant.data());
                }
            }
            return true;
        },
        true);

    // Only the first refused name and the first error are quoted; either one turns the icon to a
    // warning.
    QString message = QStringLiteral("スクリプトが出力されました。");
    if (noScript > 0)
        message += QStringLiteral("\r\nスクリプトを作成できないオブジェクト: %1 件").arg(noScript);
    if (!refusedNames.isEmpty())
        message += QStringLiteral("\r\n名前TBLのスクリプト名が無効なため既定の名前で出力: %1 件\r\n")
                       .arg(refusedNames.size())
                   + refusedNames.first();
    if (failed > 0)
        message += QStringLiteral("\r\n%1 件失敗\r\n").arg(failed) + firstError;
    ShowMessageBox(message, failed > 0 || !refusedNames.isEmpty() ? MB_ICONWARNING
                                                                  : MB_ICONINFORMATION);
}
