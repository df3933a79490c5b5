// Pasting the copied objects of the object list window as new objects: the target from the
// tree, a new name and schema per object, new index names of a table, the CREATE script made
// to create the copy, the table's rows copied along, preview and execution per object.
#include "fobject.h"

#include "dvmessages.h"
#include "fddlexec.h"
#include "fddlpreview.h"
#include "fmain.h"

#include "controls/dvinputname.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QToolButton>

#include <exception>

namespace {

// Every name written into a rewritten or generated script goes through this one call with the flag
// set to true, so the search strings and their replacements are built the same way and can match
// each other.
QString B(const QString &name)
{
    return BracketName(name, true);
}

// Replaces every `from` in the line by `to`; true when the line held it.
bool ReplaceIn(QString &line, const QString &from, const QString &to)
{
    // The check comes before replacing so that callers can chain attempts with || and stop at the
    // first form found in the line.
    if (!line.contains(from))
        return false;
    line.replace(from, to);
    return true;
}

// The indexes and non-foreign-key constraints of a table (statistics left out).
QString PasteIndexListSQL()
{
    // The left join keeps plain indexes, which have no sysobjects row of the same name and so get
    // a null xtype, and also keeps every constraint except foreign keys; the lines are joined with
    // CRLF into one statement.
    return QStringList{
        QStringLiteral("select a.name, xtype from sysindexes as a"),
        QStringLiteral("left outer join sysobjects as b"),
        QStringLiteral(
            "on a.name = b.name and b.parent_obj = object_id(:OWNER + N'.' + :TABLENAME)"),
        QStringLiteral("where a.id = object_id(:OWNER + N'.' + :TABLENAME)  and"),
        QStringLiteral("((b.xtype is null) or not(b.xtype = 'FK'))"),
        QStringLiteral("and a.name not like N'_WA_Sys%' ")}
        .join(QStringLiteral("\r\n"));
}

QString PasteColumnListSQL()
{
    // Rows come in colid order, which is the order SELECT * returns columns in, so the INSERT
    // column list built from them pairs up with the copied rows.
    return QStringLiteral("SELECT name, COLUMNPROPERTY(id, name, 'IsIdentity') from syscolumns "
                          "where id = object_id(:OWNER + '.' + :NAME) ORDER BY colid");
}

void ReloadActiveForm()
{
    // Without a main window or an active child nothing happens; otherwise the reload event is
    // delivered synchronously before this returns.
    if (!frmMain)
        return;
    if (QWidget *active = frmMain->ActiveMdiChild()) {
        QEvent reload(WM_RELOAD);
        QCoreApplication::sendEvent(active, &reload);
    }
}

} // namespace

void TfrmObject::PasteTarget(QString &database, QString &schema) const
{
    // A selected database node is the target itself; the current database gets the default schema,
    // any other database an empty one, which the caller's dialog must fill.
    const TdvTreeNode *node = SelectedNode();
    const auto isDatabase = [](const TdvTreeNode *n) {
        const int image = NodeImage(n);
        return image == otDatabase || image == otCurrentDatabase;
    };
    if (isDatabase(node)) {
        database = node->text(0);
        schema = NodeImage(node) == otCurrentDatabase ? GetDefaultSchema() : QString();
        return;
    }
    // For example, a folder under database X in the database tree yields X from its parent, while
    // the same folder in the kinds tree yields the login database.
    const auto *parent = node ? static_cast<const TdvTreeNode *>(node->parent()) : nullptr;
    // Kinds first, or no node under a database (the server node, none): the connection's own
    // database.
    if (btnTree2->isChecked() || !isDatabase(parent)) {
        database = LoginDatabase();
        schema = GetDefaultSchema();
        return;
    }
    database = parent->text(0);
    schema = NodeImage(parent) == otCurrentDatabase ? GetDefaultSchema() : QString();
}

void TfrmObject::RewritePasteScript(QStringList &lines, uint8_t typeCode, const QString &database,
                                    const QString &oldOwner, const QString &oldName,
                                    const QString &newOwner, const QString &newName,
                                    const QList<QPair<QString, QString>> &indexNames)
{
    // Only an empty script is left alone; every other script is made to start with use and go, so
    // its CREATE statement is expected at index 2.
    if (lines.isEmpty())
        return;
    PurgeRepeatedUse(lines);
    // The header lines are counted from the "use" block.
    if (lines.first().trimmed().startsWith(QLatin1String("use "), Qt::CaseInsensitive))
        lines[0] = QStringLiteral("use ") + B(database);
    else
        lines = QStringList{QStringLiteral("use ") + B(database), QStringLiteral("go")} + lines;
    // Indexes past the end give null, so a script too short for the expected layout is left as it
    // is.
    const auto line = [&lines](int i) -> QString * {
        return i < lines.size() ? &lines[i] : nullptr;
    };
    switch (typeCode) {
    case otTable:
    case otSynonym:
        // The whole line is replaced, so anything after the object name on that line is not kept.
        if (QString *create = line(2))
            *create = QStringLiteral("CREATE ") + ObjectTypeName(typeCode) + u' ' + B(newOwner)
                      + u'.' + B(newName);
        break;
    case otIndex:
        if (QString *create = line(2))
            ReplaceIn(*create, QStringLiteral("INDEX ") + B(oldName),
                      QStringLiteral("INDEX ") + B(newName));
        if (QString *on = line(3))
            ReplaceIn(*on, QStringLiteral("ON ") + B(oldOwner),
                      QStringLiteral("ON ") + B(newOwner));
        break;
    case otConstraint:
        if (QString *alter = line(2)) {
            ReplaceIn(*alter, QStringLiteral("ALTER TABLE ") + B(oldOwner),
                      QStringLiteral("ALTER TABLE ") + B(newOwner));
            ReplaceIn(*alter, QStringLiteral("CONSTRAINT ") + B(oldName),
                      QStringLiteral("CONSTRAINT ") + B(newName));
        }
        break;
    default:
        // Views, procedures, functions and triggers come named for the copy.
        break;
    }
    if (typeCode != otTable)
        return;

    // With old table dbo.T, new table s.T2 and the pair (PK_T, PK_T2), ALTER TABLE dbo.T ADD
    // CONSTRAINT PK_T becomes ALTER TABLE s.T2 ADD CONSTRAINT PK_T2.
    const QString oldTable = B(oldOwner) + u'.' + B(oldName);
    const QString newTable = B(newOwner) + u'.' + B(newName);
    // Each line is tried against every pair; continue only moves on to the next pair, so one line
    // can still match a later pair.
    for (int i = 0; i < lines.size(); ++i) {
        for (const auto &pair : indexNames) {
            const QString addTail = QStringLiteral(" ADD CONSTRAINT ") + B(pair.first);
            const QString newAdd = QStringLiteral("ALTER TABLE ") + newTable
                                   + QStringLiteral(" ADD CONSTRAINT ") + B(pair.second);
            // A key of the copy may come named for the copy's table already.
            if (ReplaceIn(lines[i], QStringLiteral("ALTER TABLE ") + oldTable + addTail, newAdd)
                || ReplaceIn(lines[i], QStringLiteral("ALTER TABLE ") + newTable + addTail, newAdd))
                continue;
            // An INDEX line is renamed, and its ON clause is then expected on the following line.
            if (ReplaceIn(lines[i], QStringLiteral("INDEX ") + B(pair.first),
                          QStringLiteral("INDEX ") + B(pair.second))
                && i + 1 < lines.size())
                ReplaceIn(lines[i + 1], QStringLiteral("ON ") + oldTable,
                          QStringLiteral("ON ") + newTable);
        }
    }
}

QStringList TfrmObject::PasteDataLines(const QStringList &columns, bool identity,
                                       const QString &database, const QString &owner,
                                       const QString &name, const QString &newOwner,
                                       const QString &newName)
{
    // No columns means no INSERT at all, so a table that returned no column rows is copied without
    // data.
    if (columns.isEmpty())
        return {};
    QStringList bracketed;
    for (const QString &column : columns)
        bracketed << B(column);
    const QString target = B(newOwner) + u'.' + B(newName);
    QStringList lines;
    // The ON and OFF pair brackets the insert so that identity values can be written explicitly
    // and are turned off again afterwards.
    if (identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + target + QStringLiteral(" ON")
              << QStringLiteral("go");
    // The source is reached by a three-part name because the script's use line has already
    // switched to the target database.
    lines << QStringLiteral("INSERT INTO ") + target
          << QStringLiteral("  (") + bracketed.join(QStringLiteral(", ")) + u')'
          << QStringLiteral("  SELECT * FROM ") + B(database) + u'.' + B(owner) + u'.' + B(name)
          << QStringLiteral("go");
    if (identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + target + QStringLiteral(" OFF")
              << QStringLiteral("go");
    return lines;
}

void TfrmObject::actPasteExecute()
{
    // The scripts of a paste always name their database and schema and carry no rows; the
    // options come back on every way out.
    struct RestoreOptions
    {
        // The destructor restores the saved options on each return from this method, including a
        // cancel part way through the loop.
        TScriptOption saved = ScriptOption;
        ~RestoreOptions() { ScriptOption = saved; }
    } restore;
    ScriptOption.Insert = false;
    ScriptOption.Database = 0;
    ScriptOption.Schema = 0;

    // A window closing meanwhile empties the buffer: the paste runs over what it was.
    const QList<TCopyObjectList> objects = CopyObjects;
    for (const TCopyObjectList &source : objects) {
        QString database;
        QString owner;
        // The target is read again for each object, so every dialog starts from the tree
        // selection.
        PasteTarget(database, owner);
        const uint8_t code = source.ImageIndex;
        const bool table = code == otTable;
        // Both options start checked for a table; the dialog writes its choices back through the
        // pointers held in the check entries.
        bool withIndexes = table;
        bool withData = table;
        TCheckEntries options;
        if (table)
            options << TCheckEntry{QStringLiteral("インデックスも含める"), &withIndexes}
                    << TCheckEntry{QStringLiteral("テーブルデータも含める"), &withData};
        QString name = source.Name;
        QStringList owners;
        GetUserList(owners, database, false);
        // Cancelling stops the whole paste, including the objects after this one, and skips the
        // final reload.
        if (!InputNameDialog(ApplicationTitle(), QStringLiteral("新規オブジェクト名"), name, false,
                             owner, owners, options))
            return;
        if (owner.isEmpty()) {
            ShowMessageBox(QStringLiteral("コピー先のスキーマを選択してください。"),
                           MB_ICONWARNING);
            return;
        }
        ScriptOption.Index = withIndexes;

        QList<QPair<QString, QString>> indexNames;
        if (table && withIndexes) {
            TdvSQLQuery *query = OpenQueryParams(
                UseDatabaseSQL(source.Database) + PasteIndexListSQL(), {source.Owner, source.Name});
            QStringList indexes;
            // All names are read before the query is closed, because the name dialogs follow.
            for (; !query->eof(); query->next())
                indexes << query->field(0).asString();
            query->close();
            for (const QString &index : indexes) {
                // Empty names are skipped without a dialog.
                if (index.isEmpty())
                    continue;
                QString newIndex = index;
                QString noOwner;
                if (!InputNameDialog(ApplicationTitle(), QStringLiteral("新規インデックス名"),
                                     newIndex, false, noOwner, {}, {}))
                    return;
                indexNames << qMakePair(index, newIndex);
            }
        }

        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        // The script is written for the new name and owner from the source object's name and owner
        // in its own database.
        WriteObjectScript(code, source.Database, false, name, owner, &stream, source.Name,
                          source.Owner);
        if (stream.data().isEmpty()) {
            // A kind without a script has nothing to paste.
            ShowNoWindowFor(code);
            continue;
        }
        // The split lines are numbered from 0, which is what the fixed line indexes of
        // RewritePasteScript rely on.
        QStringList lines = SplitScriptLines({QString::fromUtf8(stream.data())});
        RewritePasteScript(lines, code, database, source.Owner, source.Name, owner, name,
                           indexNames);

        if (table && withData) {
            TdvSQLQuery *query
                = OpenQueryParams(UseDatabaseSQL(source.Database) + PasteColumnListSQL(),
                                  {source.Owner, source.Name});
            QStringList columns;
            bool identity = false;
            for (; !query->eof(); query->next()) {
                columns << query->field(0).asString();
                // One identity column is enough to switch IDENTITY_INSERT on for the whole insert.
                identity = identity || query->field(1).asString().trimmed() == QLatin1String("1");
            }
            query->close();
            lines << PasteDataLines(columns, identity, source.Database, source.Owner, source.Name,
                                    owner, name);
        }

        // A failure of this object is in the execution log; the paste goes on.
        try {
            // Execution only follows when the preview returns true; otherwise the object is passed
            // over.
            if (TfrmDDLPreview::Preview(lines, database, name, owner))
                TfrmDDLExec::Execute(this, lines);
        } catch (const std::exception &) {
        }
        // Each object's execution window has to close before the next object's dialog opens.
        TfrmDDLExec::WaitClosed();
    }
    // This is only reached when the loop runs to its end.
    ReloadActiveForm();
}
