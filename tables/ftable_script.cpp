// The table window's CREATE and DROP scripts and its script mode: the CREATE script with its
// column lines, storage clause, comments and constraints, the DROP script, and for script output
// the rows as INSERT statements (into the script or into data files) and the index scripts.
#include "ftable.h"

#include "fconst.h"
#include "findex.h"
#include "rdata.h"
#include "rstorage.h"

#include "mainwin/dvscriptfile.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/dbx/rowset.h"
#include "platform/dbx/sqlliteral.h"
#include "platform/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QScopeGuard>
#include <QToolButton>

#include <memory>

namespace {

// Width past which Wrapped starts a new line; a line can run longer, because the item that crosses
// the width stays on the line it crossed.
constexpr int kWrapWidth = 70;

// The items after `head`, separated by ",", a new line begun after an item once the line has
// grown past 70 characters (after the last item too when `breakAfterLast`), `tail` at the end.
QStringList Wrapped(const QString &head, const QStringList &items, bool breakAfterLast,
                    const QString &tail)
{
    // Example: head " VALUES(" (8 characters) and three 30-character items. After the first item
    // the line holds 39 characters, after the second exactly 70, which is not past the width. The
    // third brings it to 100, so with breakAfterLast the line is pushed and ")" stands alone on
    // the last line; without it, the 100-character line keeps the ")".
    QStringList lines;
    QString line = head;
    for (int i = 0; i < items.size(); ++i) {
        const bool last = i == items.size() - 1;
        line += items.at(i);
        if (!last)
            line += u',';
        if (line.size() > kWrapWidth && (!last || breakAfterLast)) {
            lines << line;
            line.clear();
        }
    }
    // The tail joins whatever is left, which is empty when the last item broke the line; with no
    // items at all the result is one line of head and tail.
    lines << line + tail;
    return lines;
}

// Every line, the last included, ends in CRLF and goes out as UTF-8; a null device or an empty
// list writes nothing.
void WriteLines(QIODevice *device, const QStringList &lines)
{
    if (device && !lines.isEmpty())
        device->write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// A name as one component of a data file's path.
QString PathPart(const QString &name)
{
    // A name that leaves nothing after trimming and sanitizing becomes "_", so no component of the
    // data file path is empty.
    const QString part = SafePathComponent(name.trimmed());
    return part.isEmpty() ? QStringLiteral("_") : part;
}

} // namespace

// --- CREATE script -------------------------------------------------------------------------------

QString TfrmTable::LevelLiteral() const
{
    // The level argument of the extended-property calls: server version 9 or later takes schema,
    // earlier servers take user.
    return ServerVersion() >= 9 ? QStringLiteral("N'schema'") : QStringLiteral("N'user'");
}

// Builds one line of the CREATE TABLE column list: four blanks, the bracketed name padded to 31,
// the type, the length in parentheses, the default, the nullability and a trailing comma. Example:
// name "ID", type "int", default "IDENTITY(1, 1)", Required checked gives "    [ID]" padded to 31
// characters, then "int IDENTITY(1, 1) NOT NULL,".
QString TfrmTable::ColumnLine(int row) const
{
    const QString bracketed = BracketName(Cell(ccName, row));
    QString line = QStringLiteral("    ")
                   + (Cell(ccName, row).size() < 31 ? bracketed.leftJustified(31) : bracketed);
    // A bracketed name of 30 characters fills the column: one blank still parts it.
    if (!line.endsWith(u' '))
        line += u' ';
    line += Cell(ccType, row);
    if (!Cell(ccLength, row).isEmpty())
        line += u'(' + Cell(ccLength, row) + u')';
    const QString defaultValue = Cell(ccDefault, row);
    // A default containing IDENTITY( is written bare after the type, not after DEFAULT, since it
    // is a column property and not a default value.
    if (!defaultValue.isEmpty())
        line += (defaultValue.toUpper().contains(QLatin1String("IDENTITY(")) ? QStringLiteral(" ")
                                                                              : QStringLiteral(" DEFAULT "))
                + defaultValue;
    line += grdColumn->GetChecked(ccRequired, row) ? QStringLiteral(" NOT NULL")
                                                   : QStringLiteral(" NULL");
    // Every column line ends in a comma; MakeCreateScript takes it off the last one.
    return line + u',';
}

void TfrmTable::MakeCreateScript(QStringList &lines)
{
    // A copy is scripted only when both target names are set. The own schema and name, and the
    // rebuild decision, are taken before the name controls are switched, so the guard can put them
    // back even if building the script throws.
    TWaitCursor wait;
    const bool copy = !TargetSchema.isEmpty() && !TargetName.isEmpty();
    const QString ownSchema = Schema();
    const QString ownName = TableName();
    const bool rebuild = NeedsRebuild();
    {
        // A copy names the table so while its script is built.
        const auto restore = qScopeGuard([&] {
            if (copy)
                Quietly({cmbSchema, txtName}, [&] {
                    cmbSchema->SetText(ownSchema);
                    txtName->setText(ownName);
                });
        });
        if (copy)
            Quietly({cmbSchema, txtName}, [&] {
                cmbSchema->SetText(TargetSchema);
                txtName->setText(TargetName);
            });

        AddUseLines(lines, Database());
        // For a storage kind of 1 the comment script is left out.
        const bool temporary = fraStorage->GetStorageKind() == 1;
        lines << QStringLiteral("CREATE TABLE ") + QualifySchema(Schema())
                     + BracketName(CreatedName());
        lines << QStringLiteral("(");
        // Row 0 is the header and the grid's last row is not scripted; rows with no name are
        // skipped.
        for (int row = 1; row <= grdColumn->RowCount() - 2; ++row)
            if (!Cell(ccName, row).isEmpty())
                lines << ColumnLine(row);
        // Drops the comma of the last column line; with no columns the last line is "(" and is
        // left as it is.
        if (lines.last().endsWith(u','))
            lines.last().chop(1);
        lines << QStringLiteral(")");
        // In script mode the storage clause is written only when the FileGroup option asks for it.
        if (!ScriptMode || ScriptOption.FileGroup)
            fraStorage->GetClause(lines);
        lines << QStringLiteral("go");
        if (!temporary)
            AddCommentScript(lines, rebuild);
    }

    // The constraints as the catalog has them, each as its ADD script; a copy leaves out its
    // foreign keys and checks.
    m_unwrittenConstraints.clear();
    if (lstConst->topLevelItemCount() > 0) {
        // Constraints are the children of the first top node of the constraint list.
        TdvTreeNode *constraints = lstConst->TopNode(0);
        for (int i = 0; i < constraints->childCount(); ++i) {
            const TdvTreeNode *node = constraints->ChildNode(i);
            const QString kind = node->SubItem(0);
            if (copy && (kind == QLatin1String("FOREIGN KEY") || kind == QLatin1String("CHECK")))
                continue;
            // A constraint whose script added no lines, whether it threw or wrote nothing, is
            // named in m_unwrittenConstraints. The constraint scripts are read under the table's
            // own schema, since the names have already been restored by then.
            const qsizetype before = lines.size();
            try {
                TfrmConst::CreateTableScript(this, Database(), ownSchema, node->text(0), lines);
            } catch (const std::exception &) {
                // One constraint that cannot be written leaves the others.
            }
            if (lines.size() == before)
                m_unwrittenConstraints << node->text(0);
        }
    }
    // Splitting and pruning run once everything is appended, so they cover the constraint scripts
    // too.
    lines = SplitScriptLines(lines);
    PurgeRepeatedUse(lines);
}

void TfrmTable::AddCommentScript(QStringList &lines, bool rebuild)
{
    // Each call names the property owner as level, schema, N'table' and the table. Leading '#'
    // marks are stripped from the name, so "##T" is addressed as N'T'.
    const QString level = LevelLiteral();
    const QString schema = u'N' + QuoteLiteral(Schema());
    QString plain = TableName();
    while (plain.startsWith(u'#'))
        plain.remove(0, 1);
    const QString table = u'N' + QuoteLiteral(plain);
    const QString target = QStringLiteral(", ") + level + QStringLiteral(", ") + schema
                           + QStringLiteral(", N'table', ") + table;
    const QString drop = QStringLiteral("EXEC sp_dropextendedproperty N'MS_Description'") + target;
    // A recreated table has no comments to drop.
    if (txtComment->IsEmpty() && !txtComment->SavedValue().trimmed().isEmpty() && !rebuild && !IsNew())
        lines << drop << QStringLiteral("go");
    if (!txtComment->IsEmpty()) {
        // On an existing, not rebuilt table, the drop comes before the add.
        if (!IsNew() && !rebuild)
            lines << drop << QStringLiteral("go");
        lines << QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', N")
                     + QuoteLiteral(txtComment->text()) + target
              << QStringLiteral("go");
    }
    // Unlike the column lines, this loop includes the grid's last row; rows without both a name
    // and a comment get no call.
    for (int row = 1; row <= grdColumn->RowCount() - 1; ++row) {
        const QString name = Cell(ccName, row);
        const QString comment = Cell(ccComment, row);
        if (name.isEmpty() || comment.isEmpty())
            continue;
        const QString column = QStringLiteral(", N'column', N") + QuoteLiteral(name);
        // A column's old property is dropped only when the grid loaded a comment for it and the
        // table is not rebuilt.
        if (!OriginalCell(ccComment, row).isEmpty() && !rebuild)
            lines << QStringLiteral("EXEC sp_dropextendedproperty N'MS_Description'") + target
                         + column
                  << QStringLiteral("go");
        lines << QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', N")
                     + QuoteLiteral(comment) + target + column
              << QStringLiteral("go");
    }
}

// --- DROP script ---------------------------------------------------------------------------------

void TfrmTable::MakeDropScript(QStringList &lines, bool dependents, const QString &backupName)
{
    Q_UNUSED(dependents);
    TWaitCursor wait;
    AddUseLines(lines, Database());
    // The owner check in the IF EXISTS guard uses schema_id on server version 9 or later, and
    // user_id on earlier servers.
    const QString owner = ServerVersion() >= 9 ? QStringLiteral("schema_id(N")
                                               : QStringLiteral("user_id(N");
    const QString table = BracketName(Schema(), true) + u'.' + BracketName(TableName(), true);
    // The IF condition spans the following lines up to DROP TABLE, which runs only if an object
    // with this name and owner exists.
    lines << QStringLiteral("IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(")
                 + ObjectNameLiteral({Schema(), TableName()}) + QStringLiteral(") and uid = ")
                 + owner + QuoteLiteral(Schema()) + QStringLiteral("))");
    if (!backupName.isEmpty()) {
        // The table goes only once its rows are in the backup table.
        const QString backup = BracketName(Schema(), true) + u'.' + BracketName(backupName, true);
        // The backup table must exist and its COUNT_BIG row count must equal the table's.
        lines << QStringLiteral(" and object_id(") + ObjectNameLiteral({Schema(), backupName})
                     + QStringLiteral(") is not null");
        lines << QStringLiteral(" and (SELECT COUNT_BIG(*) FROM ") + backup
                     + QStringLiteral(") = (SELECT COUNT_BIG(*) FROM ") + table + u')';
    }
    lines << QStringLiteral("DROP TABLE ") + table;
    lines << QStringLiteral("go");
}

// --- Script mode ---------------------------------------------------------------------------------

void TfrmTable::CreateScript(TfrmObject *owner, const QString &database, const QString &schema,
                             const QString &name, QIODevice *stream, const QString &targetSchema,
                             const QString &targetName, bool withIndexes)
{
    // A hidden form opened with the script-mode flag loads the table and writes its script to the
    // stream.
    std::unique_ptr<TfrmTable> form(new TfrmTable(owner, true));
    form->fraData->btnUpdate->setChecked(false);
    Quietly({form->cmbDatabase, form->cmbSchema, form->txtName}, [&] {
        form->cmbDatabase->SetText(database);
        form->cmbSchema->SetText(schema);
        form->txtName->setText(name);
    });
    form->PrepareQueries();
    if (!targetSchema.isEmpty() && !targetName.isEmpty()) {
        form->TargetSchema = targetSchema;
        form->TargetName = targetName;
    }
    form->ScriptMode = true;
    form->ShowPageQuietly(form->tabDefine);
    // LoadDefinition fills txtSource with the DROP script when the Drop option is set, and with
    // the CREATE script otherwise.
    form->LoadDefinition(ScriptOption.Drop);
    WriteScript({form->txtSource->text()}, stream);
    // In drop mode only the DROP script is written. Every path ends in EAbort, so callers must
    // treat it as the normal end; the unique_ptr frees the form as the exception leaves.
    if (ScriptOption.Drop)
        throw EAbort();
    if (ScriptOption.Insert)
        form->WriteDataPart(stream);
    if (withIndexes)
        form->WriteIndexPart(stream);
    throw EAbort();
}

// Mode 1 gives one file per table, and any other mode gives the shared _DATA.SQL. Example: Path
// "C:\out", database Sales, schema dbo, table Orders, tree button unchecked, mode 1 gives
// "C:/out/DATA/Sales/dbo/Orders.SQL". With SubDir and the button checked, mode 2 gives
// "C:/out/Sales/dbo/_DATA.SQL".
QString TfrmTable::DataFileName(int mode) const
{
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(ScriptOption.Path.trimmed()));
    // An empty or blank output folder throws an Exception before any path is built.
    if (ScriptOption.Path.trimmed().isEmpty())
        throw Exception(QStringLiteral("スクリプトの出力先フォルダが指定されていません。"));
    const QString database = PathPart(Database());
    const QString schema = PathPart(Schema());
    // The folder layout puts database and schema first when the browser's first tree button is
    // checked, and DATA or TABLE first otherwise.
    const bool databasesFirst = Browser() && Browser()->btnTree1 && Browser()->btnTree1->isChecked();
    QStringList parts;
    if (mode == 1) {
        const QString file = PathPart(TableName()) + QStringLiteral(".SQL");
        parts = databasesFirst ? QStringList{database, schema, QStringLiteral("DATA"), file}
                               : QStringList{QStringLiteral("DATA"), database, schema, file};
    } else if (ScriptOption.SubDir) {
        parts = databasesFirst ? QStringList{database, schema, QStringLiteral("_DATA.SQL")}
                               : QStringList{QStringLiteral("TABLE"), QStringLiteral("_DATA.SQL")};
    } else {
        parts = {QStringLiteral("_DATA.SQL")};
    }
    const QString path = QDir::cleanPath(folder + u'/' + parts.join(u'/'));
    // Names from the catalog never lead a data file out of the output folder.
    if (!path.startsWith(folder + u'/'))
        throw Exception(QStringLiteral("出力先フォルダの外には書き込めません: ")
                        + QDir::toNativeSeparators(path));
    return path;
}

void TfrmTable::WriteDataPart(QIODevice *stream)
{
    TfrmObject *browser = Browser();
    if (!browser)
        throw Exception(QStringLiteral("データベースに接続されていません。"));
    // Reads every row of the table under its own names through the data frame; the target names
    // are used only in the INSERT statements.
    fraData->SetSQL(browser->UseDatabaseSQL(Database()) + QStringLiteral(" SELECT * FROM ")
                    + BracketName(Schema()) + u'.' + BracketName(TableName()));
    fraData->PrepareQuery();
    fraData->OpenData();
    RowSet *rows = fraData->cdsData;
    // The guard closes the row set on every exit, the early return for no rows and thrown
    // exceptions included.
    const auto closer = qScopeGuard([rows] { rows->close(); });
    rows->first();
    const bool hasRows = rows->recordCount() > 0;

    QFile file;
    QIODevice *target = stream;
    // Separate data files are used only when InsertMode is not 0 and OneScript is off; otherwise
    // everything goes to the caller's stream. A table with no rows gets no file at all.
    if (ScriptOption.InsertMode != 0 && !ScriptOption.OneScript) {
        if (!hasRows)
            return;
        // Any InsertMode other than 1 is treated as 2.
        const int mode = ScriptOption.InsertMode == 1 ? 1 : 2;
        const QString fileName = DataFileName(mode);
        if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
            throw Exception(QStringLiteral("フォルダを作成できません: ")
                            + QDir::toNativeSeparators(QFileInfo(fileName).absolutePath()));
        file.setFileName(fileName);
        // A per-table file is truncated, while the shared file is appended to, so the data of
        // several tables builds up in it. The QFile closes when the method ends.
        const QIODevice::OpenMode open = mode == 1 ? QIODevice::WriteOnly | QIODevice::Truncate
                                                   : QIODevice::WriteOnly | QIODevice::Append;
        if (!file.open(open))
            throw Exception(QStringLiteral("ファイルを作成できません: ")
                            + QDir::toNativeSeparators(fileName));
        target = &file;
    }

    // Each output, whether the stream or a data file, starts with the USE lines for the database.
    QStringList head;
    AddUseLines(head, Database());
    WriteLines(target, SplitScriptLines(head));

    // A copy inserts into the target schema and name; otherwise the table's own.
    const QString insertSchema = TargetName.isEmpty() ? Schema() : TargetSchema;
    const QString insertName = TargetName.isEmpty() ? TableName() : TargetName;
    const QString insertTarget = QualifySchema(insertSchema) + BracketName(insertName);
    QStringList columns;
    bool identity = false;
    // The column list comes from the same grid rows as the CREATE script. Any IDENTITY( default
    // turns on the identity handling.
    for (int row = 1; row <= grdColumn->RowCount() - 2; ++row) {
        if (Cell(ccName, row).isEmpty())
            continue;
        columns << BracketName(Cell(ccName, row), true);
        identity = identity || Cell(ccDefault, row).toUpper().contains(QLatin1String("IDENTITY("));
    }
    // Without rows, no IDENTITY_INSERT switch is written.
    identity = identity && hasRows;
    const QString identitySwitch = QStringLiteral("SET IDENTITY_INSERT ") + insertTarget;
    // With IDENTITY_INSERT ON the server needs an explicit column list, which is why the INSERT
    // names its columns only in this case.
    if (identity)
        WriteLines(target, {identitySwitch + QStringLiteral(" ON"), QStringLiteral("go")});

    // Rows are read by index. Once the index reaches the fetched count, more rows are fetched, and
    // the loop ends when none can be fetched or a fetch returns 0.
    for (int row = 0;; ++row) {
        if (row >= rows->recordCount() && (!rows->canFetchMore() || rows->fetchMore() == 0))
            break;
        QStringList values;
        for (int field = 0; field < rows->fieldCount(); ++field) {
            const QVariant value = rows->valueAt(row, field);
            const FieldKind kind = rows->field(field).kind;
            // An invalid variant becomes null, an empty text value becomes '', and everything else
            // becomes the literal from sqlLiteral for its field kind.
            if (!value.isValid())
                values << QStringLiteral("null");
            else if (isTextKind(kind) && value.toString().isEmpty())
                values << QStringLiteral("''");
            else
                values << sqlLiteral(value, kind);
        }
        QStringList statement{QStringLiteral("INSERT INTO ") + insertTarget};
        if (identity)
            statement << Wrapped(QStringLiteral(" ("), columns, false, QStringLiteral(")"));
        statement << Wrapped(QStringLiteral(" VALUES("), values, true, QStringLiteral(")"));
        statement << QStringLiteral("go");
        WriteLines(target, statement);
    }
    if (identity)
        WriteLines(target, {identitySwitch + QStringLiteral(" OFF"), QStringLiteral("go")});
}

void TfrmTable::WriteIndexPart(QIODevice *stream)
{
    // Indexes are the children of the second top node; with fewer than two top nodes, or no
    // browser, nothing is written.
    if (lstConst->topLevelItemCount() < 2 || !Browser())
        return;
    TdvTreeNode *indexes = lstConst->TopNode(1);
    for (int i = 0; i < indexes->childCount(); ++i) {
        const TdvTreeNode *node = indexes->ChildNode(i);
        try {
            // An index of a primary key or unique constraint comes with the constraint.
            const QStringList constraint = ReadNames(
                qrySQL, Database(),
                QStringLiteral("select b.name from sysconstraints a inner join sysobjects b on "
                               "b.id = a.constid where b.xtype in (N'PK', N'UQ') and a.id = "
                               "object_id(")
                    + ObjectNameLiteral({Schema(), TableName()})
                    + QStringLiteral(") and b.name = :NAME"),
                {{QStringLiteral("NAME"), node->text(0)}});
            // Only an index whose name matches no PK or UQ constraint of this table gets its own
            // script.
            if (constraint.isEmpty())
                TfrmIndex::CreateScript(Browser(), Database(), node->SubItem(3), node->text(0),
                                        stream);
        } catch (const std::exception &) {
            // The script of each index ends so (the silent abort), or one that cannot be
            // written leaves the others.
        }
    }
}
