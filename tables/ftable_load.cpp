// The table window's catalog load: the five catalog queries of each server generation, the
// column grid with its snapshot, the primary key, the constraint, index and trigger tree, the
// page change, and the editing rules of the column grid.
#include "ftable.h"

#include "fmemo.h"
#include "rcross.h"
#include "rgrant.h"
#include "rstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "core/dsqlserver.h"
#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>

namespace {

// Types whose length cell may be edited in the column grid; BindColumnGrid closes the length cell
// for every other type.
const QStringList kSizedTypes = {QStringLiteral("CHAR"),     QStringLiteral("FLOAT"),
                                 QStringLiteral("NCHAR"),    QStringLiteral("NUMERIC"),
                                 QStringLiteral("NVARCHAR"), QStringLiteral("VARBINARY"),
                                 QStringLiteral("DECIMAL"),  QStringLiteral("VARCHAR")};
// Date and time types: the default cell becomes a pick list for them, and the list offers
// getdate().
const QStringList kDateTypes
    = {QStringLiteral("DATE"),           QStringLiteral("DATETIME"),
       QStringLiteral("DATETIME2"),      QStringLiteral("DATETIMEOFFSET"),
       QStringLiteral("SMALLDATETIME"),  QStringLiteral("TIME")};
// Number types, whose default cell is also a pick list; the list is filled only for those in
// kIdentityTypes, so bit, money, float or real get an empty list.
const QStringList kNumberTypes
    = {QStringLiteral("BIGINT"), QStringLiteral("BIT"),   QStringLiteral("DECIMAL"),
       QStringLiteral("FLOAT"),  QStringLiteral("INT"),   QStringLiteral("MONEY"),
       QStringLiteral("NUMERIC"), QStringLiteral("REAL"), QStringLiteral("SMALLINT"),
       QStringLiteral("SMALLMONEY"), QStringLiteral("TINYINT")};
const QStringList kIdentityTypes
    = {QStringLiteral("BIGINT"), QStringLiteral("DECIMAL"),  QStringLiteral("INT"),
       QStringLiteral("NUMERIC"), QStringLiteral("SMALLINT"), QStringLiteral("TINYINT")};

// A catalog flag ("1", 1, true) is set.
bool Flag(const QString &value)
{
    // After trimming, only "1" or "true" in any letter case count as set; "0", "yes" or an empty
    // value read as unset.
    const QString text = value.trimmed();
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Every row of an open query, each field as text; the query is closed afterwards.
QList<QStringList> ReadRows(TdvSQLQuery *query)
{
    // The query must already be open. Because the rows are copied out and the query closed, the
    // same query object is free for the next statement while the copied rows are walked, as
    // AddConstraintNodes does with qrySQL.
    QList<QStringList> rows;
    while (!query->eof()) {
        QStringList row;
        for (int i = 0; i < query->fieldCount(); ++i)
            row << query->field(i).asString();
        rows << row;
        query->next();
    }
    query->close();
    return rows;
}

} // namespace

// --- Catalog queries -----------------------------------------------------------------------------

void TfrmTable::PrepareQueries()
{
    // Builds the five catalog statements for the server: version 9 and later read schema names and
    // sys.extended_properties, earlier versions user names and sysproperties. LoadDefinition calls
    // it on every load, since the table statement's name filter depends on the current table name.
    const bool newer = ServerVersion() >= 9;
    const QString owner = newer ? QStringLiteral("schema_name") : QStringLiteral("user_name");
    const QString qualified
        = QStringLiteral("quotename(%1(a.uid)) + '.' + quotename(a.name)").arg(owner);
    // A name starting with # is matched as a prefix, so #work also matches longer names that begin
    // with #work; any other name must match exactly.
    const QString nameFilter = TableName().startsWith(u'#')
                                   ? QStringLiteral(" and a.name like :NAME + N'%'")
                                   : QStringLiteral(" and a.name = :NAME");
    // Both variants return id, comment, identity seed and increment, which LoadDefinition reads by
    // position 0 to 3; only user and system tables, xtype U or S, are matched.
    if (newer)
        m_sqlTable = QStringLiteral(
                         "select a.id, cast(b.value as nvarchar(4000)) comment, IDENT_SEED(%1) "
                         "seed, IDENT_INCR(%1) incr from sysobjects a left join "
                         "sys.extended_properties b on b.major_id = a.id and b.minor_id = 0 and "
                         "b.class = 1 and b.name = N'MS_Description' where a.xtype in (N'U', "
                         "N'S') and schema_name(a.uid) = :OWNER collate database_default")
                         .arg(qualified)
                     + nameFilter;
    else
        m_sqlTable = QStringLiteral(
                         "select a.id, cast(b.value as nvarchar(4000)) comment, IDENT_SEED(%1) "
                         "seed, IDENT_INCR(%1) incr from sysobjects a left join sysproperties b "
                         "on b.id = a.id and b.smallid = 0 and b.type = 3 and b.name = "
                         "N'MS_Description' where a.xtype in (N'U', N'S') and user_name(a.uid) = "
                         ":OWNER collate database_default")
                         .arg(qualified)
                     + nameFilter;

    // Both variants return the same column names, which ReadColumns reads by name. The older one
    // derives the character length from the byte length, halving it for nchar and nvarchar so 40
    // bytes give 20, and keeps only columns with permissions.
    if (newer)
        m_sqlColumn = QStringLiteral(
            "select a.COLUMN_NAME, a.DATA_TYPE, a.CHARACTER_OCTET_LENGTH, a.NUMERIC_PRECISION, "
            "a.NUMERIC_SCALE, a.CHARACTER_MAXIMUM_LENGTH, left(a.IS_NULLABLE, 1) IS_NULLABLE, "
            "a.COLUMN_DEFAULT, cast(c.value as nvarchar(4000)) COMMENT, "
            "COLUMNPROPERTY(b.id, b.name, 'IsIdentity') isIdentity from INFORMATION_SCHEMA.COLUMNS "
            "a inner join syscolumns b on b.id = object_id(quotename(a.TABLE_SCHEMA) + '.' + "
            "quotename(a.TABLE_NAME)) and b.colid = COLUMNPROPERTY(b.id, a.COLUMN_NAME, "
            "'ColumnID') left join sys.extended_properties c on c.major_id = b.id and "
            "c.minor_id = b.colid and c.class = 1 and c.name = N'MS_Description' where b.id = "
            ":id order by b.colid");
    else
        m_sqlColumn = QStringLiteral(
            "select col.name COLUMN_NAME, typ.name DATA_TYPE, col.length CHARACTER_OCTET_LENGTH, "
            "col.xprec NUMERIC_PRECISION, col.xscale NUMERIC_SCALE, case when typ.name in "
            "('nchar', 'nvarchar') then col.length / 2 when typ.name in ('char', 'varchar', "
            "'binary', 'varbinary') then col.length end CHARACTER_MAXIMUM_LENGTH, case "
            "col.isnullable when 1 then 'Y' else 'N' end IS_NULLABLE, com.text COLUMN_DEFAULT, "
            "cast(prop.value as nvarchar(4000)) COMMENT, COLUMNPROPERTY(col.id, col.name, "
            "'IsIdentity') isIdentity from syscolumns col inner join sysobjects obj on obj.id = "
            "col.id inner join systypes typ on typ.xusertype = col.xusertype left join "
            "syscomments com on com.id = col.cdefault and com.colid = 1 left join sysproperties "
            "prop on prop.id = col.id and prop.smallid = col.colid and prop.type = 4 and "
            "prop.name = N'MS_Description' where col.id = :id and permissions(obj.id, col.name) "
            "!= 0 order by col.colid");

    // Constraints come ordered by kind, primary key, foreign key, unique, check, then any other,
    // and by name within a kind; AddConstraintNodes reads owner, name, xtype and the disabled flag
    // by position.
    m_sqlConst1 = QStringLiteral(
                      "select %1(b.uid) OWNER, b.name CONSTRAINT_NAME, b.xtype, "
                      "OBJECTPROPERTY(a.constid, 'CnstIsDisabled') DISABLED, case b.xtype when "
                      "'PK' then '0' when 'F' then '1' when 'UQ' then '2' when 'C' then '3' else "
                      "'4' end RANK from sysconstraints a inner join sysobjects b on b.id = "
                      "a.constid where a.id = object_id(quotename(:OWNER) + '.' + "
                      "quotename(:TABLENAME)) order by RANK, b.name")
                      .arg(owner);
    // Unique indexes come first, ordered by the third field descending, then by name; names like
    // _WA_Sys are left out. AddIndexNodes reads owner, name, IsUnique and IsDisabled by position.
    m_sqlConst2 = QStringLiteral(
                      "select %1(b.uid) OWNER, a.name INDEX_NAME, indexproperty(a.id, a.name, "
                      "'IsUnique') IsUnique, indexproperty(a.id, a.name, 'IsDisabled') "
                      "IsDisabled from sysindexes a inner join sysobjects b on b.id = a.id where "
                      "a.id = object_id(quotename(:OWNER) + '.' + quotename(:TABLENAME)) and "
                      "a.name not like N'_WA_Sys%' order by 3 desc, a.name")
                      .arg(owner);
    // Triggers whose parent is the table, by name; counting from 0, fields 3 to 5 flag insert,
    // update and delete, and 6 and 7 instead-of and after, as AddTriggerNodes reads them.
    m_sqlConst3 = QStringLiteral(
                      "select %1(a.uid) OWNER, a.name TRIGGER_NAME, OBJECTPROPERTY(a.id, "
                      "'ExecIsTriggerDisabled') IsDisabled, OBJECTPROPERTY(a.id, "
                      "'ExecIsInsertTrigger') IsInsert, OBJECTPROPERTY(a.id, "
                      "'ExecIsUpdateTrigger') IsUpdate, OBJECTPROPERTY(a.id, "
                      "'ExecIsDeleteTrigger') IsDelete, OBJECTPROPERTY(a.id, "
                      "'ExecIsInsteadOfTrigger') IsInsteadOf, OBJECTPROPERTY(a.id, "
                      "'ExecIsAfterTrigger') IsAfter from sysobjects a where a.xtype = 'TR' and "
                      "a.parent_obj = object_id(quotename(:OWNER) + '.' + quotename(:TABLENAME)) "
                      "order by a.name")
                      .arg(owner);
}

// --- Loading -------------------------------------------------------------------------------------

void TfrmTable::pagObjectChange()
{
    // On a page change an open editor in the condition grid is closed before LoadDefinition copies
    // and rebuilds that grid; the data is reopened only when the data page is showing.
    if (ActivePage() == tabData && grdWhere->hasFocus())
        grdWhere->SetEditorMode(false);
    LoadDefinition(false);
    if (ActivePage() == tabData)
        OpenDataPage();
}

// Reloads the definition in order: table row and storage, column grid, condition grid, key columns
// and object tree, then the script, grants or dependencies for whichever page is active. The scope
// guard clears the changed flag on every exit, an exception included; drop picks the drop script
// over the create script.
void TfrmTable::LoadDefinition(bool drop)
{
    TWaitCursor wait;
    const auto finish = qScopeGuard([this] { SetChanged(false); });
    PrepareQueries();
    fraStorage->Init(Database(), Schema(), QString(), TableName());

    QString comment, id, seed, increment;
    if (!IsNew()) {
        const auto closer = qScopeGuard([this] { qryTable->close(); });
        OpenCatalog(qryTable, Database(), m_sqlTable,
                    {{QStringLiteral("OWNER"), Schema()}, {QStringLiteral("NAME"), TableName()}});
        if (qryTable->eof())
            NotFound();
        id = qryTable->field(0).asString();
        comment = qryTable->field(1).asString();
        // A null seed or increment, as IDENT_SEED and IDENT_INCR return for a table without an
        // identity column, stays empty; ReadColumns uses them only for an identity column.
        seed = qryTable->field(2).isNull() ? QString()
                                           : QString::number(qryTable->field(2).asInt64());
        increment = qryTable->field(3).isNull() ? QString()
                                                : QString::number(qryTable->field(3).asInt64());
        qryTable->close();
        fraStorage->Load();
    }

    // The conditions of the data page survive the reload for the columns that remain.
    QList<QStringList> saved;
    // The condition rows are copied before the grids are rebuilt; RebuildWhereGrid matches them to
    // the new columns by the name in their first cell.
    for (int row = 1; row < grdWhere->RowCount(); ++row)
        saved << grdWhere->Rows(row);

    Quietly({txtComment}, [&] { txtComment->setText(comment); });
    grdColumn->Clear();
    grdColumn->SetRowCount(2);
    m_loadedColumns = 0;
    grdColumn->SetObjects(ccName, 1, QVariant());
    // ReadColumns must run first, since RebuildWhereGrid builds its rows from the column grid just
    // filled.
    if (!IsNew()) {
        ReadColumns(id, seed, increment);
        RebuildWhereGrid(saved);
        ReadKeyColumns();
    }
    LoadObjectTree();
    txtComment->SaveValue();
    fraStorage->StoreOriginal();
    grdColumn->SaveOriginal();

    if (ActivePage() == tabSource || ScriptMode) {
        QStringList lines;
        if (drop)
            MakeDropScript(lines);
        else
            MakeCreateScript(lines);
        const QSignalBlocker blocker(txtSource);
        txtSource->setText(SplitScriptLines(lines).join(u'\n'));
        txtSource->setCursorPosition(0, 0);
    }
    if (ActivePage() == tabGrant && !IsNew())
        fraGrant->LoadGrants(Database(), Schema(), TableName());
    if (ActivePage() == tabCross && !IsNew())
        fraCross->ShowDependencies(Database(), Schema(), TableName());
}

// Fills the column grid with one row per column in column order and ends it with a blank row for
// typing a new column. Each loaded row's ccName object holds its 1-based load number, which
// LoadedRow and OriginalCell use to find that row's snapshot after rows are inserted or deleted.
void TfrmTable::ReadColumns(const QString &id, const QString &seed, const QString &increment)
{
    const auto closer = qScopeGuard([this] { qryColumn->close(); });
    TfrmObject *browser = Browser();
    qryColumn->close();
    qryColumn->setParamCheck(true);
    qryColumn->setSQL(browser->UseDatabaseSQL(Database()) + m_sqlColumn);
    qryColumn->paramByName(QStringLiteral("id")).setAsInteger(id.toInt());
    qryColumn->open();
    const bool newer = ServerVersion() >= 9;
    int loaded = 0;
    while (!qryColumn->eof()) {
        // Fields are looked up by name, so both catalog variants work; a field the result lacks
        // reads as empty.
        const auto text = [this](const char *name) {
            const Field *field = qryColumn->findField(QString::fromLatin1(name));
            return field ? field->asString() : QString();
        };
        const QString type = text("DATA_TYPE");
        const QString upper = type.toUpper();
        const QString maxLength = text("CHARACTER_MAXIMUM_LENGTH");
        QString length;
        // The length cell by type: char, nchar and binary take the maximum length; varchar,
        // nvarchar and varbinary the same, or max when a version 9 or later server reports -1;
        // numeric and decimal precision and scale, so 10 and 2 give 10,2; float its precision;
        // other types stay empty.
        if (upper == QLatin1String("CHAR") || upper == QLatin1String("NCHAR")
            || upper == QLatin1String("BINARY"))
            length = maxLength;
        else if (upper == QLatin1String("VARCHAR") || upper == QLatin1String("NVARCHAR")
                 || upper == QLatin1String("VARBINARY"))
            length = newer && maxLength.trimmed() == QLatin1String("-1") ? QStringLiteral("max")
                                                                         : maxLength;
        else if (upper == QLatin1String("NUMERIC") || upper == QLatin1String("DECIMAL"))
            length = text("NUMERIC_PRECISION") + u',' + text("NUMERIC_SCALE");
        else if (upper == QLatin1String("FLOAT"))
            length = text("NUMERIC_PRECISION");

        QString defaultValue = text("COLUMN_DEFAULT");
        // A default reported as NULL counts as none; an identity column shows IDENTITY(seed,
        // increment) in the default cell instead, so seed 1 and increment 1 give IDENTITY(1, 1).
        if (defaultValue.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
            defaultValue.clear();
        if (Flag(text("isIdentity")))
            defaultValue = QStringLiteral("IDENTITY(%1, %2)").arg(seed, increment);

        ++loaded;
        grdColumn->SetRowCount(loaded + 1);
        // The required cell is 1 unless IS_NULLABLE starts with Y, as the YES of
        // INFORMATION_SCHEMA and the Y of the older query do, in which case it is empty.
        grdColumn->SetRows(loaded, {text("COLUMN_NAME"), type, length,
                                    text("IS_NULLABLE").trimmed().startsWith(u'Y', Qt::CaseInsensitive)
                                        ? QString()
                                        : QStringLiteral("1"),
                                    defaultValue, text("COMMENT")});
        grdColumn->SetObjects(ccName, loaded, loaded);
        qryColumn->next();
    }
    m_loadedColumns = loaded;
    // The grid ends with the header, the loaded rows and one blank row with load number 0, so a
    // table with three columns has five rows and an empty result still leaves two.
    grdColumn->SetRowCount(loaded + 2);
    grdColumn->SetRows(loaded + 1, QStringList(6, QString()));
    grdColumn->SetObjects(ccName, loaded + 1, QVariant());
}

// Gives the condition grid one row per loaded column, row for row with the column grid, restoring
// saved cells by column name, so columns that are gone lose their conditions; three columns give
// the column grid five rows and this grid four.
void TfrmTable::RebuildWhereGrid(const QList<QStringList> &saved)
{
    const int rows = grdColumn->RowCount() - 1;
    grdWhere->Clear();
    grdWhere->SetRowCount(qMax(2, rows));
    QStringList names;
    for (int row = 1; row < rows; ++row) {
        const QString name = Cell(ccName, row);
        names << name;
        QStringList cells(7, QString());
        cells[wcName] = name;
        for (const QStringList &old : saved)
            if (!old.isEmpty() && old.first() == name) {
                for (int col = wcEqual; col <= wcSort && col < old.size(); ++col)
                    cells[col] = old.at(col);
                break;
            }
        // With WhereAutoQuote on, each filled condition cell that does not start with a quote goes
        // through QuoteLiteral; the sort cell is left alone, and restored cells already quoted
        // keep their form.
        if (AppOption.WhereAutoQuote)
            for (int col = wcEqual; col <= wcLike; ++col)
                if (!cells[col].isEmpty() && !cells[col].startsWith(u'\''))
                    cells[col] = QuoteLiteral(cells[col]);
        grdWhere->SetRows(row, cells);
    }
    if (rows < 2)
        grdWhere->SetRows(1, QStringList(7, QString()));
    // The shown columns keep those that remain; none left: every column.
    for (int i = int(ShownColumns.size()) - 1; i >= 0; --i)
        if (!names.contains(ShownColumns.at(i)))
            ShownColumns.removeAt(i);
    if (ShownColumns.isEmpty())
        ShownColumns = names;
}

// Collects the primary key columns in the order sp_pkeys returns them. The list is cleared first,
// so a failed call leaves it empty rather than holding another table's key, and a result without a
// COLUMN_NAME field leaves it empty too.
void TfrmTable::ReadKeyColumns()
{
    KeyColumns.clear();
    try {
        const auto closer = qScopeGuard([this] { qrySQL->close(); });
        OpenCatalog(qrySQL, Database(),
                    QStringLiteral("EXEC sp_pkeys  @table_owner = :OWNER, @table_name = :NAME"),
                    {{QStringLiteral("OWNER"), Schema()}, {QStringLiteral("NAME"), TableName()}});
        const Field *column = qrySQL->findField(QStringLiteral("COLUMN_NAME"));
        while (column && !qrySQL->eof()) {
            KeyColumns << column->asString();
            qrySQL->next();
        }
    } catch (const Exception &) {
        // Without the key the window still works; the definition documents miss it.
    }
}

QString TfrmTable::Cell(int col, int row) const
{
    return grdColumn->Cells(col, row);
}

// The load number set by ReadColumns; rows inserted by hand and the trailing blank row hold an
// empty variant, which toInt turns into 0.
int TfrmTable::LoadedRow(int row) const
{
    return grdColumn->Objects(ccName, row).toInt();
}

// A row that was not loaded has no original and gives an empty string; a loaded row reads its
// snapshot by load number, so inserting or deleting rows above it does not shift what it is
// compared with.
QString TfrmTable::OriginalCell(int col, int row) const
{
    const int loaded = LoadedRow(row);
    return loaded > 0 ? grdColumn->GetOriginalCell(col, loaded) : QString();
}

// --- Tree ----------------------------------------------------------------------------------------

QStringList TfrmTable::ReadColumnNames(TdvSQLQuery *query, const QString &statement,
                                       const TCatalogParams &params)
{
    return ReadNames(query, Database(), statement, params);
}

// Rebuilds the tree under three roots: constraints, indexes and triggers. Repainting is off while
// nodes are added; the scope guards expand the roots, scroll to the top and turn repainting back
// on at every exit, also for a new table, which returns early with empty roots.
void TfrmTable::LoadObjectTree()
{
    lstConst->setUpdatesEnabled(false);
    const auto restore = qScopeGuard([this] { lstConst->setUpdatesEnabled(true); });
    lstConst->clear();
    TdvTreeNode *constraints = lstConst->AddNode(nullptr, QStringLiteral("CONSTRAINT"), otConstraint);
    TdvTreeNode *indexes = lstConst->AddNode(nullptr, QStringLiteral("INDEX"), otIndex);
    TdvTreeNode *triggers = lstConst->AddNode(nullptr, QStringLiteral("TRIGGER"), otTrigger);
    const auto expand = qScopeGuard([=, this] {
        for (TdvTreeNode *root : {constraints, indexes, triggers})
            root->setExpanded(true);
        lstConst->scrollToTop();
    });
    if (IsNew())
        return;

    TWaitCursor wait;
    AddConstraintNodes(constraints);
    // Constraint nodes are added first because the names of primary and unique keys are collected
    // from them for AddIndexNodes.
    QStringList keys;
    for (int i = 0; i < constraints->childCount(); ++i) {
        const TdvTreeNode *node = constraints->ChildNode(i);
        if (node->SubItem(0) == QLatin1String("PRIMARY KEY")
            || node->SubItem(0) == QLatin1String("UNIQUE KEY"))
            keys << node->text(0);
    }
    AddIndexNodes(indexes, keys);
    AddTriggerNodes(triggers);
}

// Adds one node per constraint with the sub-items kind, parameter, ENABLED or DISABLED, and owner.
// Defaults, xtype D, are skipped. All rows are read before the loop, so qrySQL can serve each
// constraint's lookups.
void TfrmTable::AddConstraintNodes(TdvTreeNode *root)
{
    const TCatalogParams table{{QStringLiteral("OWNER"), Schema()},
                               {QStringLiteral("TABLENAME"), TableName()}};
    OpenCatalog(qryConst1, Database(), m_sqlConst1, table);
    const QList<QStringList> rows = ReadRows(qryConst1);
    for (const QStringList &row : rows) {
        const QString owner = row.value(0);
        const QString name = row.value(1);
        const QString type = row.value(2).trimmed().toUpper();
        if (type == QLatin1String("D"))
            continue;
        const TCatalogParams constraint{{QStringLiteral("OWNER"), owner},
                                        {QStringLiteral("NAME"), name}};
        QString kind = type;
        QString parameter;
        if (type == QLatin1String("PK") || type == QLatin1String("UQ")) {
            kind = type == QLatin1String("PK") ? QStringLiteral("PRIMARY KEY")
                                               : QStringLiteral("UNIQUE KEY");
            parameter = u'('
                        + BracketedList(ReadColumnNames(qrySQL, ConstraintColumnsSQL(), constraint))
                        + u')';
        } else if (type == QLatin1String("F")) {
            kind = QStringLiteral("FOREIGN KEY");
            // A foreign key reads its own columns, then the schema, name and table of the unique
            // constraint it refers to, then that constraint's key columns; with no row found, the
            // referenced table and columns stay empty.
            const QStringList columns = ReadColumnNames(qrySQL, ConstraintColumnsSQL(), constraint);
            OpenCatalog(qrySQL, Database(),
                        QStringLiteral(
                            "select a.UNIQUE_CONSTRAINT_SCHEMA, a.UNIQUE_CONSTRAINT_NAME, "
                            "object_name(b.id) from INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS a "
                            "inner join sysconstraints b on b.constid = "
                            "object_id(quotename(a.UNIQUE_CONSTRAINT_SCHEMA) + '.' + "
                            "quotename(a.UNIQUE_CONSTRAINT_NAME)) where a.CONSTRAINT_SCHEMA = "
                            ":OWNER and a.CONSTRAINT_NAME = :NAME"),
                        constraint);
            const QList<QStringList> keys = ReadRows(qrySQL);
            const QString refSchema = keys.isEmpty() ? QString() : keys.first().value(0);
            const QString refKey = keys.isEmpty() ? QString() : keys.first().value(1);
            const QString refTable = keys.isEmpty() ? QString() : keys.first().value(2);
            const QStringList referenced
                = refTable.isEmpty()
                      ? QStringList()
                      : ReadColumnNames(qrySQL, KeyColumnsSQL(ServerVersion()),
                                        {{QStringLiteral("OWNER"), refSchema},
                                         {QStringLiteral("TABLENAME"), refTable},
                                         {QStringLiteral("IDXNAME"), refKey}});
            // The text reads (columns) REFERENCES, then the prefix QualifySchemaFor gives for the
            // referenced schema, the table and (referenced columns).
            parameter = u'(' + BracketedList(columns) + QStringLiteral(") REFERENCES ")
                        + QualifySchemaFor(refSchema, Schema()) + BracketName(refTable)
                        + QStringLiteral(" (") + BracketedList(referenced) + u')';
        } else if (type == QLatin1String("C")) {
            kind = QStringLiteral("CHECK");
            const QStringList clauses = ReadColumnNames(
                qrySQL,
                QStringLiteral("select CHECK_CLAUSE from INFORMATION_SCHEMA.CHECK_CONSTRAINTS "
                               "where CONSTRAINT_SCHEMA = :OWNER and CONSTRAINT_NAME = :NAME"),
                constraint);
            // A check constraint shows its clause text; if several rows come back, the last one is
            // used.
            parameter = clauses.isEmpty() ? QString() : clauses.last();
        }
        TdvTreeNode *node = lstConst->AddNode(root, name, otConstraint);
        node->SetSubItems({kind, parameter,
                           Flag(row.value(3)) ? QStringLiteral("DISABLED")
                                              : QStringLiteral("ENABLED"),
                           owner});
    }
}

// Adds one node per index with the sub-items UNIQUE or NONUNIQUE INDEX, key columns, ENABLED or
// DISABLED, and owner; indexes for which no key columns come back are left out.
void TfrmTable::AddIndexNodes(TdvTreeNode *root, const QStringList &constraintKeys)
{
    OpenCatalog(qryConst2, Database(), m_sqlConst2,
                {{QStringLiteral("OWNER"), Schema()}, {QStringLiteral("TABLENAME"), TableName()}});
    const QList<QStringList> rows = ReadRows(qryConst2);
    const bool newer = ServerVersion() >= 9;
    for (const QStringList &row : rows) {
        const QString owner = row.value(0);
        const QString name = row.value(1);
        // The index of a primary key or unique constraint is listed with the constraint.
        if (constraintKeys.contains(name) && owner.trimmed() == Schema().trimmed())
            continue;
        const TCatalogParams index{{QStringLiteral("OWNER"), Schema()},
                                   {QStringLiteral("TABLENAME"), TableName()},
                                   {QStringLiteral("IDXNAME"), name}};
        const QStringList keys
            = ReadColumnNames(qrySQL, KeyColumnsSQL(ServerVersion()), index);
        if (keys.isEmpty())
            continue;
        QString parameter = keys.join(QStringLiteral(", "));
        // Included columns are read only from version 9 on and follow the keys in parentheses, so
        // keys a, b and included c, d give a, b(c, d).
        if (newer) {
            const QStringList included = ReadColumnNames(qrySQL, IncludedColumnsSQL(), index);
            if (!included.isEmpty())
                parameter += u'(' + included.join(QStringLiteral(", ")) + u')';
        }
        TdvTreeNode *node = lstConst->AddNode(root, name, otIndex);
        node->SetSubItems({Flag(row.value(2)) ? QStringLiteral("UNIQUE INDEX")
                                              : QStringLiteral("NONUNIQUE INDEX"),
                           parameter,
                           Flag(row.value(3)) ? QStringLiteral("DISABLED")
                                              : QStringLiteral("ENABLED"),
                           owner});
    }
}

// Adds one node per trigger; the second sub-item is the timing then the events, so an after
// trigger on insert and update gives AFTER INSERT, UPDATE. Instead-of is tested first, and with
// neither flag set the timing is empty.
void TfrmTable::AddTriggerNodes(TdvTreeNode *root)
{
    OpenCatalog(qryConst3, Database(), m_sqlConst3,
                {{QStringLiteral("OWNER"), Schema()}, {QStringLiteral("TABLENAME"), TableName()}});
    const QList<QStringList> rows = ReadRows(qryConst3);
    for (const QStringList &row : rows) {
        QStringList events;
        if (Flag(row.value(3)))
            events << QStringLiteral("INSERT");
        if (Flag(row.value(4)))
            events << QStringLiteral("UPDATE");
        if (Flag(row.value(5)))
            events << QStringLiteral("DELETE");
        const QString timing = Flag(row.value(6))   ? QStringLiteral("INSTEAD OF ")
                               : Flag(row.value(7)) ? QStringLiteral("AFTER ")
                                                    : QString();
        TdvTreeNode *node = lstConst->AddNode(root, row.value(1), otTrigger);
        node->SetSubItems({QStringLiteral("TRIGGER"), timing + events.join(QStringLiteral(", ")),
                           Flag(row.value(2)) ? QStringLiteral("DISABLED")
                                              : QStringLiteral("ENABLED"),
                           row.value(0)});
    }
}

// --- Column grid editing -------------------------------------------------------------------------

void TfrmTable::BindColumnGrid()
{
    // On selection, editing is set per cell: the required cell is never edited in place, the type
    // cell only once the row has a name, and the length cell only for kSizedTypes; the default
    // cell becomes a pick list for date and number types and a plain editor otherwise.
    grdColumn->OnSelectCell = [this](QObject *, int col, int row, bool &) {
        const QString type = Cell(ccType, row).trimmed().toUpper();
        bool editable = true;
        if (col == ccRequired || (col == ccType && Cell(ccName, row).isEmpty()))
            editable = false;
        else if (col == ccLength)
            editable = kSizedTypes.contains(type);
        if (!editable)
            grdColumn->SetEditorMode(false);
        grdColumn->SetOptions(editable ? grdColumn->Options() | goEditing
                                       : grdColumn->Options() & ~TGridOptions(goEditing));
        if (col == ccDefault)
            grdColumn->SetColumnStyle(ccDefault, kDateTypes.contains(type) || kNumberTypes.contains(type)
                                                     ? gePickList
                                                     : geSimple);
    };
    grdColumn->OnShowEditor = [](TdvStringGrid *, int col, int, TdvInplaceEditor *editor) {
        // Type names and lengths are typed without the input method.
        editor->setAttribute(Qt::WA_InputMethodEnabled, col != ccType && col != ccLength);
    };
    // Type names come from the browser while TypeNames is empty and are kept there afterwards; the
    // default cell offers getdate() for date types or IDENTITY(1, 1) for kIdentityTypes, and an
    // empty list otherwise.
    grdColumn->OnGetPickListitems = [this](int col, int row, QStringList &items) {
        items.clear();
        if (col == ccType) {
            if (TypeNames.isEmpty() && Browser())
                Browser()->GetTypeList(TypeNames);
            items = TypeNames;
        } else if (col == ccDefault) {
            const QString type = Cell(ccType, row).trimmed().toUpper();
            if (kDateTypes.contains(type))
                items << QStringLiteral("getdate()");
            else if (kIdentityTypes.contains(type))
                items << QStringLiteral("IDENTITY(1, 1)");
        }
    };
    grdColumn->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        // Typing into the last, blank row appends a new blank row with no load number, so the grid
        // always ends with an empty row. The changed flag is only raised here, never cleared: once
        // set it stays, otherwise it is set when IsCellChanged reports a difference.
        if (row == grdColumn->RowCount() - 1 && !value.isEmpty()) {
            grdColumn->SetRowCount(grdColumn->RowCount() + 1);
            grdColumn->SetObjects(ccName, grdColumn->RowCount() - 1, QVariant());
        }
        if (Changed() || grdColumn->IsCellChanged(col, row))
            SetChanged(true);
    };
    // Only the comment column's edit button on a row below the header opens the memo dialog, and
    // the text is written back only when the dialog is accepted and the text differs.
    grdColumn->OnEditButtonClick = [edit = Guarded([this] {
                                        const int row = grdColumn->Row();
                                        if (grdColumn->Col() != ccComment || row < 1)
                                            return;
                                        QString text = Cell(ccComment, row);
                                        if (TfrmMemo::Execute(text) == QDialog::Accepted
                                            && text != Cell(ccComment, row))
                                            grdColumn->SetEditText(ccComment, row, text);
                                    })](QObject *) { edit(); };
}

// Inserts a blank row at the current row, or at row 1 when the header is current; it carries no
// load number, so OriginalCell gives it no original.
void TfrmTable::btnColInsertClick()
{
    grdColumn->setFocus();
    const int row = qMax(1, grdColumn->Row());
    grdColumn->InsertRow(row);
    grdColumn->SetObjects(ccName, row, QVariant());
}

// Deletes the current row unless it is the header or the trailing blank row. When the cursor then
// lands on the last row, that row is blanked and its load number removed, so the grid still ends
// with an empty row.
void TfrmTable::btnColDeleteClick()
{
    const int row = grdColumn->Row();
    if (row < 1 || row >= grdColumn->RowCount() - 1)
        return;
    grdColumn->DeleteRow(row);
    grdColumn->viewport()->update();
    SetChanged(true);
    if (grdColumn->Row() == grdColumn->RowCount() - 1) {
        grdColumn->SetRows(grdColumn->Row(), QStringList(6, QString()));
        grdColumn->SetObjects(ccName, grdColumn->Row(), QVariant());
    }
}
