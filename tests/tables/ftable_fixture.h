// The table window on an object list window logged on to the sample server: the catalog answers
// of one table (its columns, constraints, indexes and triggers, its key, storage and grants) and
// of the constraint and index windows that write its kept scripts, the statements of a compile
// answered as done, and the batches a compile sent.
#pragma once

#include "defwindow_fixture.h"

#include "tables/ftable.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvtreeview.h"
#include "mainwin/dvwindowtable.h"

#include <QBuffer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace fixture {

// One column of the column query.
struct TableColumnSpec
{
    QString name;
    QString type;
    QVariant octets, precision, scale, maxLength;
    bool nullable = true;
    QString defaultValue;
    QString comment;
    bool identity = false;
};

inline QString Esc(const QString &text)
{
    return QRegularExpression::escape(text);
}

} // namespace fixture

class TableTest : public DefWindowTest
{
protected:
    void SetUp() override
    {
        DefWindowTest::SetUp();
        AppOption.BackupData = true;
        AppOption.DefaultAutoQuote = false;
        AppOption.WhereAutoQuote = true;
        AppOption.ShowWhereGrid = true;
        AppOption.DefTopRecord = 1000;
        AppOption.CodeAssist = false;
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            if (call.Text == QStringLiteral("処理を中断しますか？"))
                return IDYES;
            if (call.Text.startsWith(QStringLiteral("テーブルを再作成する為")))
                return rebuildAnswer;
            return (call.Flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
        });
    }

    // The answer to the question before a rebuild without backup.
    int rebuildAnswer = IDYES;

    // The columns of the table T: an identity key, a name with a default, a varchar(max) memo
    // with a comment, a decimal and an ntext note, and the key of the referenced table R.
    static QList<fixture::TableColumnSpec> IdentityColumns()
    {
        return {{"ID", "int", {}, 10, 0, {}, false, {}, {}, true},
                {"Name", "nvarchar", 100, {}, {}, 50, false, "(N'x')", {}, false},
                {"Memo", "varchar", -1, {}, {}, -1, true, {}, "メモ", false},
                {"Price", "numeric", {}, 10, 2, {}, true, {}, {}, false},
                {"Note", "ntext", 2147483646, {}, {}, 1073741823, true, {}, {}, false},
                {"RefID", "int", {}, 10, 0, {}, true, {}, {}, false}};
    }
    // The columns of a table without an identity column.
    static QList<fixture::TableColumnSpec> PlainColumns()
    {
        return {{"A", "int", {}, 10, 0, {}, false, {}, {}, false},
                {"B", "varchar", 20, {}, {}, 20, true, "('b')", "列B", false},
                {"C", "char", 5, {}, {}, 5, true, {}, {}, false}};
    }

    // The catalog of schema.table in SalesDB (object id 1001). With `dependents` it has the
    // constraints PK_T, FK_T_R (to R) and CK_T_Price, a default DF_T_Name, the index IX_T_Name
    // (with Memo included from version 9) besides the key's index, and the trigger trg_T.
    void TableRules(const QList<fixture::TableColumnSpec> &columns, bool dependents = true,
                    const QString &schema = "dbo", const QString &table = "T",
                    const QString &comment = "テーブルのコメント")
    {
        using namespace fixture;
        const QString s = Esc(QString(schema).replace("'", "''"));
        const QString t = Esc(QString(table).replace("'", "''"));
        Rule(Answer("collate database_default and a\\.name (= N'" + t + "'|like N'" + t
                        + "' \\+ N'%')$",
                    {Typed({"id int", "comment nvarchar(4000)", "seed decimal(38,0)",
                            "incr decimal(38,0)"},
                           {{1001, comment.isEmpty() ? QVariant() : QVariant(comment), "1", "1"}})}));
        QList<QVariantList> rows;
        for (const TableColumnSpec &c : columns)
            rows << QVariantList{c.name,      c.type,
                                 c.octets,    c.precision,
                                 c.scale,     c.maxLength,
                                 c.nullable ? "Y" : "N",
                                 c.defaultValue.isEmpty() ? QVariant() : QVariant(c.defaultValue),
                                 c.comment.isEmpty() ? QVariant() : QVariant(c.comment),
                                 c.identity ? 1 : 0};
        Rule(Answer("(b|col)\\.id = 1001 .*order by (b|col)\\.colid$",
                    {Typed({"COLUMN_NAME nvarchar(128)", "DATA_TYPE nvarchar(128)",
                            "CHARACTER_OCTET_LENGTH int", "NUMERIC_PRECISION tinyint",
                            "NUMERIC_SCALE int", "CHARACTER_MAXIMUM_LENGTH int",
                            "IS_NULLABLE varchar(3)", "COLUMN_DEFAULT nvarchar(4000)",
                            "COMMENT nvarchar(4000)", "isIdentity int"},
                           rows)}));
        QStringList names;
        for (const TableColumnSpec &c : columns)
            names << c.name;
        Rule(Answer("^select name from syscolumns where id = object_id\\(quotename\\(N'" + s
                        + "'\\) \\+ '\\.' \\+ quotename\\(N'" + t + "'\\)\\) order by colorder$",
                    {Names("name", names)}));
        Rule(Answer("EXEC sp_pkeys  @table_owner = N'" + s + "', @table_name = N'" + t + "'$",
                    {Names("COLUMN_NAME", dependents ? QStringList{names.first()} : QStringList())}));
        const QString tableId = "object_id\\(quotename\\(N'" + s + "'\\) \\+ '\\.' \\+ quotename\\(N'"
                                + t + "'\\)\\)";
        Rule(Answer("from sysconstraints a inner join sysobjects b on b\\.id = a\\.constid where "
                    "a\\.id = "
                        + tableId,
                    {Typed({"OWNER nvarchar(128)", "CONSTRAINT_NAME nvarchar(128)",
                            "xtype char(2)", "DISABLED int", "RANK varchar(1)"},
                           dependents ? QList<QVariantList>{{schema, "PK_T", "PK", 0, "0"},
                                                            {schema, "FK_T_R", "F ", 1, "1"},
                                                            {schema, "CK_T_Price", "C ", 0, "3"},
                                                            {schema, "DF_T_Name", "D ", 0, "4"}}
                                      : QList<QVariantList>{})}));
        Rule(Answer("from sysindexes a inner join sysobjects b on b\\.id = a\\.id where a\\.id = "
                        + tableId,
                    {Typed({"OWNER nvarchar(128)", "INDEX_NAME nvarchar(128)", "IsUnique int",
                            "IsDisabled int"},
                           dependents ? QList<QVariantList>{{schema, "PK_T", 1, 0},
                                                            {schema, "IX_T_Name", 0, 0},
                                                            {schema, table, 0, 0}}
                                      : QList<QVariantList>{})}));
        Rule(Answer("a\\.xtype = 'TR' and a\\.parent_obj = " + tableId,
                    {Typed({"OWNER nvarchar(128)", "TRIGGER_NAME nvarchar(128)", "d int", "i int",
                            "u int", "x int", "io int", "af int"},
                           dependents ? QList<QVariantList>{{schema, "trg_T", 1, 1, 1, 0, 0, 1}}
                                      : QList<QVariantList>{})}));
        if (dependents) {
            // The constraints' columns, the referenced key, the check clause.
            Rule(Answer("KEY_COLUMN_USAGE where CONSTRAINT_SCHEMA = N'" + s
                            + "' and CONSTRAINT_NAME = N'PK_T'",
                        {Names("COLUMN_NAME", {names.first()})}));
            Rule(Answer("KEY_COLUMN_USAGE where CONSTRAINT_SCHEMA = N'" + s
                            + "' and CONSTRAINT_NAME = N'FK_T_R'",
                        {Names("COLUMN_NAME", {"RefID"})}));
            Rule(Answer("REFERENTIAL_CONSTRAINTS a .*CONSTRAINT_NAME = N'FK_T_R'$",
                        {Rows({"s", "k", "t"}, {{"dbo", "PK_R", "R"}})}));
            Rule(Answer("CHECK_CONSTRAINTS where CONSTRAINT_SCHEMA = N'" + s
                            + "' and CONSTRAINT_NAME = N'CK_T_Price'$",
                        {Names("CHECK_CLAUSE", {"([Price]>=(0))"})}));
            // Key and included columns of the indexes (the tree and the index window).
            for (const auto &[index, tableName, keys, included] :
                 QList<std::tuple<QString, QString, QStringList, QStringList>>{
                     {"IX_T_Name", table, {"Name"}, {"Memo"}},
                     {"PK_T", table, {names.first()}, {}},
                     {"PK_R", "R", {"ID"}, {}}}) {
                const QString idx = Esc(index);
                Rule(Answer("quotename\\(N'" + Esc(tableName)
                                + "'\\)\\) and (c|a)\\.name = N'" + idx
                                + "' (and a\\.is_included_column = 0 order by a\\.key_ordinal|order "
                                  "by c\\.keyno)$",
                            {Names("name", keys)}));
                Rule(Answer("quotename\\(N'" + Esc(tableName) + "'\\)\\) and c\\.name = N'" + idx
                                + "' and a\\.is_included_column = 1 ",
                            {Names("name", included)}));
            }
            // The constraint windows of the CREATE script, and the index window of the kept
            // script.
            Rule(Answer("from sysconstraints a left join sysobjects b .*quotename\\(N'PK_T'\\)\\)$",
                        {ConstRow({table, "PK"})}));
            Rule(Answer(
                "from sysconstraints a left join sysobjects b .*quotename\\(N'FK_T_R'\\)\\)$",
                {ConstRow({table, "F", "", "dbo", "PK_R", "NO ACTION", "R", "", "", "1",
                           "NO ACTION"})}));
            Rule(Answer(
                "from sysconstraints a left join sysobjects b .*quotename\\(N'CK_T_Price'\\)\\)$",
                {ConstRow({table, "C", "([Price]>=(0))", "", "", "", "", "", "", "0"})}));
            Rule(Answer("a\\.name = N'IX_T_Name' and b\\.uid = (schema|user)_id\\(N'" + s + "'\\)",
                        {IndexRow("SalesDB", table, 2, false, false, 0)}));
            Rule(Answer("select d\\.name GRANTEE|select user_name\\(a\\.grantee\\) GRANTEE",
                        {Rows({"GRANTEE", "PRIVILEGE", "GRANTABLE", "OBJ"},
                              {{"sales_clerk", "SELECT", "NO", table}})}));
        }
        Rule(Answer("from sys\\.index_columns a, sys\\.columns b|from sysindexes a, syscolumns b",
                    {Names("name", {})}));
        Rule(Answer("select dsidx\\.type from ", {Names("type", {"FG"})}));
        Rule(Answer("filegroup_name\\([ia]\\.groupid\\)", {Names("fg", {"PRIMARY"})}));
        Rule(Answer("select d\\.name GRANTEE|select user_name\\(a\\.grantee\\) GRANTEE",
                    {Rows({"GRANTEE", "PRIVILEGE", "GRANTABLE", "OBJ"}, {})}));
        Rule(Answer("select b\\.name from sysconstraints a inner join sysobjects b", {Names("name", {})}));
        Rule(Answer("^select object_name\\(a\\.constid\\) from sysconstraints a ",
                    {Names("name", {"DF_T_Name"})}));
    }

    // The statements of a compile, answered as done.
    void TableDDLRules()
    {
        for (const char *pattern :
             {"^\\s*SELECT \\* INTO ", "^\\s*IF EXISTS \\(SELECT \\* FROM sys",
              "^\\s*IF NOT EXISTS \\(SELECT \\* FROM ", "^\\s*CREATE ", "^\\s*ALTER ",
              "^\\s*EXEC sp_", "^\\s*Exec dbo\\.sp_rename ", "^\\s*SET IDENTITY_INSERT ",
              "^\\s*GRANT ", "^\\s*DROP TABLE ", "^\\s*drop index ", "^\\s*alter table ",
              "^\\s*alter index ", "^\\s*(EN|DIS)ABLE TRIGGER ", "^\\s*DROP TRIGGER "})
            Rule(fixture::Done(pattern));
    }

    TfrmTable *OpenTable(const QString &name = "T", const QString &schema = "dbo", int page = 0,
                         int records = 0)
    {
        TfrmTable *form = TfrmTable::Create(window, "SalesDB", schema, name, page, records);
        server->clearRecorded();
        boxes.clear();
        return form;
    }

    // The batches that changed something: the statements of a compile (the backup's SELECT
    // INTO and the IDENTITY_INSERT switches among them), without the catalog reads (which
    // carry their "use" line in front) and the session's own statements.
    QStringList Executed() const
    {
        static const QRegularExpression read(
            "^(use \\[[^\\]]*\\]\r\n(select|EXEC sp_pkeys)|select (?!\\* INTO )|SELECT SCRIPT_NAME|"
            "SET TEXTSIZE|IF @@TRANCOUNT|set (?!IDENTITY_INSERT ))",
            QRegularExpression::CaseInsensitiveOption);
        // The constraint windows switch the session with a "USE" of their own.
        static const QRegularExpression session("^USE \\[[^\\]]*\\]$");
        QStringList batches;
        for (const sample::Recorded &r : server->recorded())
            if (r.kind == QLatin1String("batch") && !read.match(r.text).hasMatch()
                && !session.match(r.text).hasMatch())
                batches << r.text;
        return batches;
    }

    // The index of the first batch that matches; -1 when none.
    static int IndexOf(const QStringList &batches, const QString &pattern)
    {
        const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
        for (int i = 0; i < batches.size(); ++i)
            if (re.match(batches.at(i)).hasMatch())
                return i;
        return -1;
    }

    // A run that stops at an error waits for the user: the user closes the execution window
    // (and confirms the stop) once it stopped, or, with `goOn`, unchecks the stop box first so
    // that the run goes on to the end, and closes the window then.
    void CloseExecWindowWhenStopped(bool goOn = false)
    {
        auto *timer = new QTimer(window);
        timer->setInterval(goOn ? 0 : 20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, goOn] {
            TfrmDDLExec *exec = TfrmDDLExec::OpenWindow();
            if (!exec)
                return;
            if (goOn)
                exec->chkErrorStop->setChecked(false);
            if (exec->btnOK->isEnabled() || exec->Finished())
                exec->close();
            timer->setInterval(20);
        });
        timer->start();
    }

    // Lines as one text, so that a failure shows them as they read.
    static std::string J(const QStringList &lines) { return lines.join(u'\n').toStdString(); }

    // The grid's cells of one row.
    static QStringList Row(const TfrmTable *form, int row) { return form->grdColumn->Rows(row); }
};
