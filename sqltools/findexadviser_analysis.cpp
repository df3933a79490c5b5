// The index adviser's analysis: the plan of the statement, the existing indexes of its tables
// marked by the plan, and the candidate indexes from its conditions.
#include "findexadviser.h"

#include "sqlwindowparts.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvparse.h"
#include "core/dvsqlhistory.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"
#include "tables/rexplan.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>

namespace {

// Image index of the table nodes in both lists.
constexpr int kTableImage = 45;
constexpr int kIndexImage = 46;
// Item-data role under which ListCandidates keeps a candidate's column names as a QStringList.
constexpr int kColumnsRole = Qt::UserRole + 1;
// Text of the placeholder row under a table with no indexes; FindEqualIndex stops scanning at it.
const QString kNoIndex = QStringLiteral("(インデックスがありません)");

// Every line, the last one too, gets a trailing CRLF; for example, {"a","b"} gives "a\r\nb\r\n"
// and an empty list gives "".
QString JoinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Uses the application's Exception message when it has one, otherwise what() decoded as UTF-8.
QString ErrorText(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const Exception *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

// Wraps the text only when it does not already start with '['; for example, "dbo.T" becomes
// "[dbo.T]" and "[dbo].T" stays as it is. Both sides of a compare are normalised the same way.
QString Bracketed(const QString &text)
{
    return text.startsWith(u'[') ? text : u'[' + text + u']';
}

} // namespace

// Hands the statement's bind parameters to CheckBindGrid together with the grid and the panes
// around it.
void TfrmIndexAdviser::CheckBind(Params &params)
{
    CheckBindGrid(grdParam, splParam, pnlSQL, params);
}

bool TfrmIndexAdviser::ExecutePlan()
{
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return false;
    // 1.-2. The first batch, without comments, cut at the first ";".
    QStringList lines;
    // The selection is used only when the partial-execution option is set; otherwise the whole
    // editor is used.
    if (AppOption.UsePartial && txtSQL->hasSelectedText())
        lines = txtSQL->selectedText().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    else
        lines = EditorLines();
    QStringList batch;
    for (const QString &line : std::as_const(lines)) {
        // A line that is "go" in any case, spaces trimmed, ends the batch; for example, "select
        // 1", " GO ", "select 2" gives only "select 1".
        if (line.trimmed().toLower() == QLatin1String("go"))
            break;
        batch << line;
    }
    StripScriptComments(batch, true);
    const QString text = JoinLines(batch);
    // A batch that is empty after the comments are removed returns false without a message.
    if (text.trimmed().isEmpty())
        return false;

    const QString database = ChosenDatabase();
    bool planOn = false;
    // Runs on every exit, exceptions included. It always closes the query, but sends "set
    // showplan_all off" only while planOn is set, and it swallows any failure of that statement.
    const auto off = qScopeGuard([&] {
        qrySQL->close();
        if (!planOn)
            return;
        try {
            qrySQL->setParamCheck(false);
            qrySQL->clearParams();
            qrySQL->setSQL(QStringLiteral("set showplan_all off"));
            qrySQL->execSQL();
        } catch (const std::exception &) {
        }
    });
    try {
        // 3. The database, the plan switched on, the statement with its bind values.
        const QString use = browser->UseDatabaseSQL(database);
        // Parameter checking is off for the use and set statements and on only for the user's
        // text, so only the text's bind markers become parameters.
        qrySQL->setParamCheck(false);
        qrySQL->clearParams();
        if (!use.isEmpty()) {
            qrySQL->setSQL(use);
            qrySQL->execSQL();
        }
        qrySQL->setSQL(QStringLiteral("set showplan_all on"));
        qrySQL->execSQL();
        // planOn is set only after the plan was switched on, so a failure before this point sends
        // no off statement.
        planOn = true;
        qrySQL->setParamCheck(true);
        qrySQL->clearParams();
        qrySQL->setSQL(text);
        // Fills the parameters from the bind grid. An EAbort raised from here or from open ends in
        // the EAbort handler below and returns false silently.
        CheckBind(qrySQL->params());
        qrySQL->open();
        // 4.-5. The indexes the plan uses, and the cost of its first row.
        PlanIndexes.clear();
        PlanCost.clear();
        bool first = true;
        const auto schemaOf = [this](const QString &db) { return GetDefaultSchema(db); };
        // All plan rows are copied out first, because the name lookups below run queries on the
        // same connection.
        QList<QStringList> rows;
        while (!qrySQL->eof()) {
            QStringList row;
            for (int i = 0; i < qrySQL->fieldCount(); ++i)
                row << qrySQL->field(i).asString();
            rows << row;
            qrySQL->next();
        }
        qrySQL->close();
        // The plan is off again before the names are looked up (a default schema is a query).
        planOn = false;
        qrySQL->setParamCheck(false);
        qrySQL->clearParams();
        qrySQL->setSQL(QStringLiteral("set showplan_all off"));
        qrySQL->execSQL();
        for (const QStringList &row : std::as_const(rows)) {
            // Only the first plan row gives the cost; when no row gives one, PlanCost becomes "0".
            if (first) {
                PlanCost = TfraExplan::CostText(row.value(TfraExplan::pcTotalSubtreeCost));
                first = false;
            }
            // Only rows whose physical operator contains "Index" (case-sensitive), such as "Index
            // Seek" or "Clustered Index Scan", are parsed into PlanIndexes.
            if (!row.value(TfraExplan::pcPhysicalOp).contains(QLatin1String("Index")))
                continue;
            TdvIndexList index;
            if (PlanIndexOf(row.value(TfraExplan::pcArgument), database, schemaOf, index))
                PlanIndexes << index;
        }
        if (PlanCost.isEmpty())
            PlanCost = QStringLiteral("0");
        return true;
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        // Other errors move the focus to the editor and let LocateSQLError position it using the
        // editor's last line, then show the message as a warning.
        txtSQL->setFocus();
        const QString message = ErrorText(e);
        LocateSQLError(txtSQL, qrySQL, browser, message, txtSQL->lines() - 1, 0);
        ShowMessageBox(message, MB_OK | MB_ICONWARNING);
        return false;
    }
}

// useDatabase is prefixed to the query so the lookup runs in that database; an empty string keeps
// the current one. The result is true only when a sysobjects row exists and its trimmed xtype maps
// to type 45. Browser is not checked here; the callers run after actExecExecute has checked it.
bool TfrmIndexAdviser::IsTable(const QString &owner, const QString &table, const QString &useDatabase)
{
    TfrmObject *browser = Browser();
    qrySQL->close();
    qrySQL->setParamCheck(true);
    qrySQL->clearParams();
    qrySQL->setSQL(useDatabase + QStringLiteral("select xtype from sysobjects where ")
                   + browser->ByVersion(9, QStringLiteral("schema_name(uid)"),
                                        QStringLiteral("user_name(uid)"))
                   + QStringLiteral(" = :OWNER collate database_default and name = :NAME"));
    qrySQL->paramByName(QStringLiteral("OWNER")).setAsString(owner);
    qrySQL->paramByName(QStringLiteral("NAME")).setAsString(table);
    qrySQL->open();
    const bool table45 = !qrySQL->eof()
                         && ObjectTypeOfXType(qrySQL->field(0).asString().trimmed()) == 45;
    qrySQL->close();
    return table45;
}

// On version 9 and later the sys catalogs give key columns in key order, or included columns in
// column order. Older servers have no included columns, so included asks there return an empty
// list. The values {owner, table, index} fill :OWNER, :TABLENAME and :INDEXNAME in that order.
QStringList TfrmIndexAdviser::IndexColumns(const QString &useDatabase, const QString &owner,
                                           const QString &table, const QString &index,
                                           bool included)
{
    TfrmObject *browser = Browser();
    QString statement;
    if (browser->ServerVersion >= 9) {
        statement = QStringLiteral(
                        "select c.name from sys.index_columns a inner join sys.columns c on "
                        "a.object_id = c.object_id and a.column_id = c.column_id inner join "
                        "sys.indexes b on a.object_id = b.object_id and a.index_id = b.index_id "
                        "where a.object_id = object_id(:OWNER + '.' + :TABLENAME) and b.name = "
                        ":INDEXNAME and a.is_included_column = ")
                    + (included ? QStringLiteral("1 order by a.index_column_id")
                                : QStringLiteral("0 order by a.key_ordinal"));
    } else {
        if (included)
            return {};
        statement = QStringLiteral(
            "select c.name from syscolumns c inner join sysindexkeys k on c.id = k.id and "
            "c.colid = k.colid inner join sysindexes i on k.id = i.id and k.indid = i.indid "
            "where i.id = object_id(:OWNER + '.' + :TABLENAME) and i.name = :INDEXNAME "
            "order by k.keyno");
    }
    TdvSQLQuery *query = browser->OpenQueryParams(useDatabase + statement, {owner, table, index});
    QStringList names;
    while (!query->eof()) {
        names << query->field(0).asString();
        query->next();
    }
    query->close();
    return names;
}

void TfrmIndexAdviser::actExecExecute(QObject *sender)
{
    Q_UNUSED(sender);
    // 1. The column limit.
    const int limit = ColumnLimitOf(txtColCount->text());
    // A limit below 1 warns, moves the focus to the field and throws EAbort, which ends the
    // command.
    if (limit <= 0) {
        ShowMessageBox(QStringLiteral("作成するインデックス列の上限数は1以上の整数で入力して下さい。"),
                       MB_OK | MB_ICONWARNING);
        txtColCount->setFocus();
        throw EAbort();
    }
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    TWaitCursor wait;
    // 3. The history.
    if (txtSQL->isModified() && AppOption.SQLBuf > 0) {
        SaveSQLHistoryEntry(EditorLines());
        HistoryIndex = 0;
    }
    txtSQL->setModified(false);
    // 4. The plan.
    try {
        // A false result means a message was already shown, or the batch was empty, or bind values
        // were missing.
        if (!ExecutePlan())
            return;
    } catch (const std::exception &e) {
        txtSQL->setFocus();
        ShowMessageBox(ErrorText(e), MB_OK | MB_ICONERROR);
        return;
    }
    // 5.-6. The statement parsed.
    QStringList lines = txtSQL->hasSelectedText()
                            ? txtSQL->selectedText().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))
                            : EditorLines();
    // The use-database statement is put first, so the parser sees the chosen database's context.
    lines.prepend(browser->UseDatabaseSQL(ChosenDatabase()).trimmed());
    StripScriptComments(lines, true);
    TdvParseList items, tables, orderBy;
    QStringList having, groupBy, where;
    QString viewName;
    int kind = skNone;
    // An empty text leaves kind at skNone and ends in the "cannot analyse" message.
    if (!JoinLines(lines).trimmed().isEmpty()) {
        try {
            kind = ParseSQLStatement(JoinLines(lines), items, tables, viewName,
                                     QStringLiteral("この SQL を解析することは出来ません。"), having,
                                     groupBy, where, orderBy);
        } catch (const ESQLParseError &e) {
            ShowMessageBox(e.message(), MB_OK | MB_ICONWARNING);
            return;
        }
    }
    if (kind != skSelect && kind != skUpdate && kind != skDelete) {
        ShowMessageBox(QStringLiteral("この SQL を解析することが出来ません。"), MB_OK | MB_ICONWARNING);
        return;
    }
    // 7.-12. The two lists.
    lstIndex->setUpdatesEnabled(false);
    lstNewIndex->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([this] {
        lstIndex->setUpdatesEnabled(true);
        lstNewIndex->setUpdatesEnabled(true);
        lstNewIndex->expandAll();
    });
    lstIndex->clear();
    lstNewIndex->clear();
    ListExistingIndexes(tables);
    // Must be set before ListCandidates, which marks these tokens as Matched while it consumes
    // them.
    ConditionColumns = ConditionTokens(where);
    ListCandidates(tables);
}

// For each parsed reference that is a table, adds a top node and then one row per sysindexes
// entry. Names matching "_WA_Sys%" are left out. Each row's type, columns, used/unused mark and
// the table's database, owner and name go into its sub-items.
void TfrmIndexAdviser::ListExistingIndexes(const TdvParseList &tables)
{
    TfrmObject *browser = Browser();
    const auto schemaOf = [this](const QString &db) { return GetDefaultSchema(db); };
    TdvTreeNode *lastTable = nullptr;
    for (int t = 0; t < tables.Count(); ++t) {
        const QString reference = tables.GetName(t);
        const TdvTableReference parts = SplitTableReference(reference, ChosenDatabase(), schemaOf);
        if (!IsTable(parts.Owner, parts.Table, QString()))
            continue;
        lastTable = lstIndex->AddNode(nullptr, TableNodeText(reference, parts), kTableImage);
        qrySQL->close();
        qrySQL->setParamCheck(true);
        qrySQL->clearParams();
        qrySQL->setSQL(QStringLiteral("select ")
                       + browser->ByVersion(9, QStringLiteral("schema_name(b.uid)"),
                                            QStringLiteral("user_name(b.uid)"))
                       + QStringLiteral(", a.name, indexproperty(a.id, a.name, N'IsUnique') from "
                                        "sysindexes a inner join sysobjects b on a.id = b.id where "
                                        "a.id = object_id(:OWNER + '.' + :TABLENAME) and a.name "
                                        "not like N'_WA_Sys%'"));
        qrySQL->paramByName(QStringLiteral("OWNER")).setAsString(parts.Owner);
        qrySQL->paramByName(QStringLiteral("TABLENAME")).setAsString(parts.Table);
        qrySQL->open();
        struct Row { QString owner, name; bool unique; };
        // Rows are copied out and qrySQL is closed before the per-index column lookups start.
        QList<Row> rows;
        while (!qrySQL->eof()) {
            rows << Row{qrySQL->field(0).asString(), qrySQL->field(1).asString(),
                        qrySQL->field(2).asString().trimmed() == QLatin1String("1")};
            qrySQL->next();
        }
        qrySQL->close();
        for (const Row &row : std::as_const(rows)) {
            QString columns = IndexColumns(browser->UseDatabaseSQL(parts.Database), parts.Owner,
                                           parts.Table, row.name, false)
                                  .join(QStringLiteral(", "));
            if (browser->ServerVersion >= 9) {
                const QStringList included = IndexColumns(browser->UseDatabaseSQL(ChosenDatabase()),
                                                          parts.Owner, parts.Table, row.name, true);
                if (!included.isEmpty())
                    columns += u'(' + included.join(QStringLiteral(", ")) + u')';
            }
            // Entries without key columns are not listed.
            if (columns.isEmpty())
                continue;
            // An index counts as used when any plan index has the same owner and name; unused rows
            // are drawn red in all four columns.
            bool used = false;
            for (const TdvIndexList &index : std::as_const(PlanIndexes))
                used = used || (index.Owner == row.owner && index.IndexName == row.name);
            TdvTreeNode *node = lstIndex->AddNode(lastTable, row.name, kIndexImage);
            node->SetSubItems({row.unique ? QStringLiteral("UNIQUE INDEX")
                                          : QStringLiteral("NONUNIQUE INDEX"),
                               columns, used ? QStringLiteral("使用") : QStringLiteral("未使用"),
                               parts.Database, parts.Owner, parts.Table});
            if (!used)
                for (int c = 0; c < 4; ++c)
                    node->setForeground(c, QColor(Qt::red));
        }
    }
    // Only the table added last gets the red placeholder when it has no index rows.
    if (lastTable && lastTable->childCount() == 0) {
        TdvTreeNode *none = lstIndex->AddNode(lastTable, kNoIndex, kIndexImage);
        none->setForeground(0, QColor(Qt::red));
    }
    lstIndex->expandAll();
    // No top node at all means no referenced name was a table, and an error is shown.
    if (lstIndex->topLevelItemCount() == 0)
        ShowMessageBox(QStringLiteral("対象のテーブルが見つかりません。"), MB_OK | MB_ICONERROR);
}

// Reuses a top node whose text matches the reference. An undotted reference matches the bare table
// name; a dotted one matches "db.owner.table" or "owner.table". A new node is named "owner.table"
// for a dotted reference; for example, "dbo.Orders" gives "dbo.Orders", while "Orders" gives
// "Orders".
TdvTreeNode *TfrmIndexAdviser::CandidateTableNode(const QString &reference,
                                                  const TdvTableReference &parts)
{
    const bool dotted = CountDots(reference) > 0;
    for (int i = 0; i < lstNewIndex->topLevelItemCount(); ++i) {
        TdvTreeNode *node = lstNewIndex->TopNode(i);
        const QString text = node->text(0);
        if (!dotted ? text == parts.Table
                    : (text == parts.Database + u'.' + parts.Owner + u'.' + parts.Table
                       || text == parts.Owner + u'.' + parts.Table))
            return node;
    }
    return lstNewIndex->AddNode(nullptr, dotted ? parts.Owner + u'.' + parts.Table : parts.Table,
                                kTableImage);
}

// Compares, case-sensitively, against the second-level rows of both lists, so a name is free only
// when no existing index and no candidate added so far uses it.
bool TfrmIndexAdviser::NameTaken(const QString &name) const
{
    for (TdvTreeView *tree : {lstIndex, lstNewIndex})
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *table = tree->topLevelItem(i);
            for (int j = 0; j < table->childCount(); ++j)
                if (table->child(j)->text(0) == name)
                    return true;
        }
    return false;
}

// Looks only in the first lstIndex table whose bracketed text equals the bracketed reference,
// ignoring case. An index whose column text is exactly the candidate's lends the candidate its
// name and type, marks it "作成済" and greys it out. Otherwise the candidate is marked "未作成".
void TfrmIndexAdviser::FindEqualIndex(TdvTreeNode *candidate, const QString &reference)
{
    for (int i = 0; i < lstIndex->topLevelItemCount(); ++i) {
        TdvTreeNode *table = lstIndex->TopNode(i);
        if (Bracketed(table->text(0)).compare(Bracketed(reference), Qt::CaseInsensitive) != 0)
            continue;
        for (int j = 0; j < table->childCount(); ++j) {
            auto *index = static_cast<TdvTreeNode *>(table->child(j));
            if (index->text(0) == kNoIndex)
                break;
            if (index->SubItem(siColumns) == candidate->SubItem(siColumns)) {
                candidate->setText(0, index->text(0));
                candidate->SetSubItem(siType, index->SubItem(siType));
                candidate->SetSubItem(siMark, QStringLiteral("作成済"));
                for (int c = 0; c < 4; ++c)
                    candidate->setForeground(c, QColor(Qt::gray));
                return;
            }
        }
        break;
    }
    candidate->SetSubItem(siMark, QStringLiteral("未作成"));
}

// Groups the condition columns per table and per group number 0..lastGroup, then adds the lists
// that RotatedCandidates makes under the table's candidate node. Each name comes from
// CandidateIndexName, checked against NameTaken. The column list is kept under kColumnsRole, and
// FindEqualIndex marks the candidate against the existing indexes.
void TfrmIndexAdviser::ListCandidates(const TdvParseList &tables)
{
    TfrmObject *browser = Browser();
    // The limit used here is never below 1, even when the field holds less.
    const int limit = std::max(1, ColumnLimitOf(txtColCount->text()));
    const auto schemaOf = [this](const QString &db) { return GetDefaultSchema(db); };
    int lastGroup = 0;
    for (const TdvNewIndexList &token : std::as_const(ConditionColumns))
        lastGroup = std::max(lastGroup, token.GroupNo);
    for (int t = 0; t < tables.Count(); ++t) {
        const QString reference = tables.GetName(t);
        const TdvTableReference parts = SplitTableReference(reference, ChosenDatabase(), schemaOf);
        const QString alias = EraseStr(tables.GetValue(t));
        const QString use = browser->UseDatabaseSQL(parts.Database);
        if (!IsTable(parts.Owner, parts.Table, use))
            continue;
        // The table's columns: only they may become index columns.
        QStringList tableColumns;
        {
            TdvSQLQuery *query = browser->OpenQueryParams(
                use + QStringLiteral("select name from syscolumns where id = object_id(:OWNER + "
                                     "'.' + :NAME)"),
                {parts.Owner, parts.Table});
            while (!query->eof()) {
                tableColumns << query->field(0).asString();
                query->next();
            }
            query->close();
        }
        const auto isColumn = [&](const QString &name) {
            return tableColumns.contains(name, Qt::CaseInsensitive);
        };
        for (int g = 0; g <= lastGroup; ++g) {
            QStringList columns;
            for (TdvNewIndexList &token : ConditionColumns) {
                // A matched token is skipped for all later tables, so each condition column goes
                // to the first table that accepts it.
                if (token.GroupNo != g || token.Matched)
                    continue;
                bool matched;
                // A qualified token must name the table's alias, or the table's own name when it
                // has no alias; an unqualified token fits any table that has that column. For
                // example, o.CustId fits "Orders o" only through the alias "o".
                if (!token.TableName.isEmpty())
                    matched = (alias.isEmpty() ? token.TableName == parts.Table
                                               : token.TableName == alias)
                              && isColumn(token.ColumnName);
                else
                    matched = isColumn(token.ColumnName);
                if (!matched)
                    continue;
                token.Matched = true;
                // Duplicates are dropped regardless of case, so "CustId" and "custid" give a
                // single column.
                if (!columns.contains(token.ColumnName, Qt::CaseInsensitive))
                    columns << token.ColumnName;
            }
            for (const QStringList &candidate : RotatedCandidates(columns, limit)) {
                TdvTreeNode *table = CandidateTableNode(reference, parts);
                const QString name = CandidateIndexName(
                    parts.Table, [this](const QString &n) { return NameTaken(n); });
                TdvTreeNode *node = lstNewIndex->AddNode(table, name, kIndexImage);
                node->SetSubItems({QStringLiteral("NONUNIQUE INDEX"),
                                   candidate.join(QStringLiteral(", ")), QString(), parts.Database,
                                   parts.Owner, parts.Table});
                node->setData(0, kColumnsRole, candidate);
                FindEqualIndex(node, reference);
            }
        }
    }
}
