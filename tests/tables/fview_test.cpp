// The view and synonym windows against rules of the sample server: the CREATE script from the
// catalog text (head rewrite, slices, column list), the comment statements, the compile of the
// source page with the view's triggers and privileges, the data statement, and the synonym's
// base object, scripts and compile.
#include "defwindow_fixture.h"

#include "tables/fsynonym.h"
#include "tables/fview.h"
#include "tables/rgrant.h"

#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "mainwin/dvwindowtable.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTabWidget>

using fixture::Answer;
using fixture::Names;
using fixture::Typed;

// Fixture for the view and synonym windows: the sample server answers by regular-expression rules,
// and the helpers register one view's catalog rules, open its window and pick out the batches sent
// afterwards.
class ViewTest : public DefWindowTest
{
protected:
    void SetUp() override
    {
        DefWindowTest::SetUp();
        // With this on, the CREATE script carries the catalog's column list;
        // AColumnListWrapsAtSeventyAndTheOptionLeavesItOut turns it off to see the list left out.
        AppOption.ShowColumnSource = true;
        // Where values go in as typed: "5" gives "[a] = 5", and "'x'" keeps its own quotes.
        AppOption.WhereAutoQuote = false;
    }

    // The view schema.name of SalesDB: its text in catalog rows (each row read in slices of
    // 100), its columns and their comments, the view comment.
    void ViewRules(const QString &schema, const QString &name, const QStringList &textRows,
                   const QStringList &columns, const QString &comment = {},
                   const QStringList &comments = {})
    {
        // Every syscomments statement uses this object_id expression; escaping keeps its
        // parentheses, plus signs and dots literal, e.g. dbo and v match "object_id(N'dbo' + '.' +
        // N'v')".
        const QString object = QRegularExpression::escape("object_id(N'" + schema + "' + '.' + N'"
                                                          + name + "')");
        // One row of comment, seed and increment: an empty comment is answered with NULL, and seed
        // and increment are always NULL.
        Rule(Answer("as comment, IDENT_SEED.* = N'" + schema + "' collate database_default and "
                    "a\\.name = N'" + name + "'",
                    {Typed({"comment nvarchar(4000)", "seed int", "inc int"},
                           {{comment.isEmpty() ? QVariant() : QVariant(comment), QVariant(),
                             QVariant()}})}));
        // One row per column, all typed int with the same sizes; the comment at the same index
        // goes into the ninth field, NULL when it is empty or the list is shorter than the
        // columns.
        QList<QVariantList> rows;
        for (int i = 0; i < columns.size(); ++i)
            rows << QVariantList{columns.at(i), "int", 4, 10, 0, 4, true, QVariant(),
                                 comments.value(i).isEmpty() ? QVariant() : comments.value(i),
                                 false};
        // The column query is told apart by its sys.all_views source and the quoted view name.
        Rule(Answer("from sys\\.all_views as v .*quotename\\(N'" + name + "'\\)",
                    {Typed({"name sysname", "type_name sysname", "octet_length int",
                            "precision int", "scale int", "length int", "nullable bit",
                            "default nvarchar(4000)", "comment nvarchar(4000)", "IsIdentity bit"},
                           rows)}));
        Rule(Answer("N'IsMSShipped'", {Typed({"s int"}, {{0}})}));
        // The count of catalog text rows, which sets how many colid values are read; the caret
        // keeps it from matching a statement that only contains this text.
        Rule(Answer("^select max\\(colid\\) from syscomments where id = " + object,
                    {Typed({"n int"}, {{int(textRows.size())}})}));
        // Rows are numbered from 1 as colid; the trailing "$" ties each rule to a statement that
        // ends right after its colid.
        for (int row = 1; row <= textRows.size(); ++row) {
            const QString text = textRows.at(row - 1);
            const QString colid = " and colid = N'" + QString::number(row) + "'$";
            // Answered with the row's length in characters.
            Rule(Answer("^select datalength\\(text\\) / 2 from syscomments where id = " + object
                            + colid,
                        {Typed({"n int"}, {{int(text.size())}})}));
            // One rule per 100-character slice at the 1-based starts 1, 101, 201 and so on, so a
            // 4,000-character row gets 40 rules and an 8-character row one.
            for (int start = 1; start <= text.size(); start += 100)
                Rule(Answer("^select substring\\(text, " + QString::number(start)
                                + ", 100\\) from syscomments where id = " + object + colid,
                            {Typed({"t nvarchar(100)"}, {{text.mid(start - 1, 100)}})}));
        }
    }

    TfrmView *OpenView(const QString &schema, const QString &name, int page = 0)
    {
        TfrmView *form = TfrmView::Create(window, "SalesDB", schema, name, page);
        server->clearRecorded();
        return form;
    }

    // The recorded batch texts, in recorded order, that match the pattern; records of any other
    // kind are skipped.
    QStringList Batches(const QString &pattern) const
    {
        const QRegularExpression re(pattern);
        QStringList batches;
        for (const sample::Recorded &r : server->recorded())
            if (r.kind == QLatin1String("batch") && re.match(r.text).hasMatch())
                batches << r.text;
        return batches;
    }

    static QStringList SourceLines(const TfrmView *form)
    {
        return form->txtSource->text().split(u'\n');
    }
};

// The head becomes "CREATE VIEW [schema].[name]" plus the catalog column list: comments before it
// stay as written, "with" inside a name or brackets is no WITH clause, a list already in the text
// gives way to the catalog's, and a text whose "as" is only quoted comes back unchanged.
TEST_F(ViewTest, TheHeadIsRewrittenUpToTheFirstRealAsOrWith)
{
    struct Case
    {
        const char *name;
        QString text;
        QString expected;
    };
    const QList<Case> cases = {
        {"v", "-- CREATE VIEW old AS x\r\n/* CREATE */ create view dbo.v as select a from t",
         "-- CREATE VIEW old AS x\r\n/* CREATE */ CREATE VIEW [dbo].[v]\r\n    ([a])\r\nas select a "
         "from t"},
        {"v", "CREATE VIEW dbo.v\r\nWITH SCHEMABINDING\r\nAS\r\nselect a from dbo.t",
         "CREATE VIEW [dbo].[v]\r\n    ([a])\r\nWITH SCHEMABINDING\r\nAS\r\nselect a from dbo.t"},
        {"v_with_tax", "CREATE VIEW dbo.v_with_tax AS select a from t",
         "CREATE VIEW [dbo].[v_with_tax]\r\n    ([a])\r\nAS select a from t"},
        {"v", "CREATE VIEW [dbo].[v] ([with]) AS select 1 as [with]",
         "CREATE VIEW [dbo].[v]\r\n    ([a])\r\nAS select 1 as [with]"},
        {"v", "CREATE VIEW 'as' select", "CREATE VIEW 'as' select"},
    };
    ViewRules("dbo", "v", {"x"}, {"a"});
    ViewRules("dbo", "v_with_tax", {"x"}, {"a"});
    OpenAt("9.00.3042.00");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TfrmView *form = OpenView("dbo", c.name);
        EXPECT_EQ(form->RewriteHead(c.text, "dbo", c.name), c.expected);
        form->Frame()->close();
        QApplication::processEvents();
    }
}

TEST_F(ViewTest, AColumnListWrapsAtSeventyAndTheOptionLeavesItOut)
{
    const QStringList columns = {"CustomerIdentifier", "CustomerName", "CustomerAddress",
                                 "CustomerTelephone", "CustomerFax"};
    // The break follows the name that takes the line past 70: with [CustomerTelephone] and its
    // comma the first line reaches 81 characters, so [CustomerFax] starts the next line with the
    // same four-blank indent.
    EXPECT_EQ(TfrmView::ColumnListText(columns),
              "    ([CustomerIdentifier], [CustomerName], [CustomerAddress], [CustomerTelephone],\r\n"
              "    [CustomerFax])\r\n");
    EXPECT_EQ(TfrmView::ColumnListText({"a", "b"}), "    ([a], [b])\r\n");

    ViewRules("dbo", "v", {"CREATE VIEW dbo.v AS select a from t"}, {"a"});
    OpenAt("9.00.3042.00");
    AppOption.ShowColumnSource = false;
    TfrmView *form = OpenView("dbo", "v", 1);
    EXPECT_EQ(SourceLines(form).mid(0, 4),
              QStringList({"use [SalesDB]", "go", "CREATE VIEW [dbo].[v]", "AS select a from t"}));
}

TEST_F(ViewTest, ATextOfSeveralCatalogRowsJoinsWithTheBlanksAtTheirEnds)
{
    // 4,000 characters in the first row ending in blanks, the rest in the second.
    const QString head = "CREATE VIEW dbo.v AS select a from t where a in (";
    // The row is filled with "1," to at least 3,990 characters, ended by "   1" and padded with
    // blanks to 4,000, so it ends in blanks that the joined text must keep.
    QString first = head;
    while (first.size() < 3990)
        first += "1,";
    first += "   1";
    first = first.leftJustified(4000, u' ');
    const QString second = ", 2)  \r\n";
    ViewRules("dbo", "v", {first, second}, {"a"});
    OpenAt("9.00.3042.00");
    TfrmView *form = OpenView("dbo", "v");
    EXPECT_EQ(form->ReadViewText(), first + second);
    // 40 slices of the first row, one of the second.
    EXPECT_EQ(Batches("select substring\\(text, ").size(), 41);
}

TEST_F(ViewTest, CommentEditsGiveTheirOwnStatementsAndNoChangeGivesNone)
{
    ViewRules("dbo", "v", {"CREATE VIEW dbo.v AS select a, b, c from t"}, {"a", "b", "c"},
              "ビュー", {"項目A", "", "項目C"});
    Rule(fixture::Done("^\\s*EXEC sp_"));
    OpenAt("9.00.3042.00");
    TfrmView *form = OpenView("dbo", "v");
    EXPECT_EQ(form->txtComment->text(), "ビュー");

    // Nothing edited yet: the script is empty, and a compile shows the no-change message instead
    // of running anything.
    QStringList lines;
    form->MakeCreateScript(lines);
    EXPECT_TRUE(lines.isEmpty());
    form->Compile(form);
    EXPECT_TRUE(boxes.contains("変更箇所が見つかりませんでした。"));

    // Column 5 of the grid holds the column comments, as the statements below show: a is cleared,
    // b gets its first comment and c a changed one with quotes.
    form->txtComment->setText(QString());
    form->grdColumn->SetCells(5, 1, QString());
    form->grdColumn->SetCells(5, 2, "項目B");
    form->grdColumn->SetCells(5, 3, "項目'C'");
    lines.clear();
    form->MakeCreateScript(lines);
    // Each edit gives its own statement followed by go: a cleared comment is dropped, a new one
    // added, a changed one updated, and the quotes of 項目'C' are doubled.
    EXPECT_EQ(lines,
              QStringList({"use [SalesDB]", "go",
                           "EXEC sp_dropextendedproperty 'MS_Description', N'schema', 'dbo', "
                           "'view', 'v'",
                           "go",
                           "EXEC sp_dropextendedproperty N'MS_Description', N'schema', N'dbo', "
                           "N'view', N'v', N'column', N'a'",
                           "go",
                           "EXEC sp_addextendedproperty N'MS_Description', N'項目B' , N'schema', "
                           "'dbo', N'view', 'v', N'column', N'b'",
                           "go",
                           "EXEC sp_updateextendedproperty N'MS_Description', N'項目''C''' , "
                           "N'schema', 'dbo', N'view', 'v', N'column', N'c'",
                           "go"}));

    // The new view comment is compared with the catalog's, which was set, so it gives an update
    // rather than an add.
    form->txtComment->setText("新しい");
    lines.clear();
    form->MakeCreateScript(lines);
    EXPECT_EQ(lines.at(2), "EXEC sp_updateextendedproperty 'MS_Description', N'新しい' , "
                           "N'schema', 'dbo', 'view', 'v'");
}

TEST_F(ViewTest, ASourceCompileRunsDropTextTriggersAndGrantsInOrder)
{
    ViewRules("dbo", "v", {"CREATE VIEW dbo.v AS select a from t"}, {"a"});
    // Two triggers in dbo, whose scripts are run again after the view is created.
    Rule(Answer("select a\\.name trigger_name, schema_name\\(a\\.uid\\) owner_name from "
                "sysobjects a where a\\.xtype = 'TR' .* = N'dbo'$",
                {fixture::Rows({"trigger_name", "owner_name"},
                               {{"trg_v_ins", "dbo"}, {"trg_v_upd", "dbo"}})}));
    Rule(Answer("select d\\.name GRANTEE",
                {Typed({"GRANTEE sysname", "PRIVILEGE nvarchar(60)", "GRANTABLE varchar(3)",
                        "name sysname"},
                       {{"report_app", "SELECT", "NO", "v"}})}));
    Rule(fixture::Done("^\\s*(IF EXISTS|CREATE|GRANT) "));
    OpenAt("9.00.3042.00");
    // The script writer for kind 57 writes one CREATE TRIGGER and go per trigger, then throws
    // EAbort; the expected batches show the written script is still run.
    RegisterObjectScript({57}, [](TfrmObject *, const TObjectScriptArgs &args) {
        args.Stream->write(("CREATE TRIGGER [" + args.Owner + "].[" + args.Name
                            + "] ON [dbo].[v] INSTEAD OF INSERT AS select 1\r\ngo\r\n")
                               .toUtf8());
        throw EAbort();
    });
    TfrmView *form = OpenView("dbo", "v", 1);
    form->txtSource->setText("CREATE VIEW [dbo].[v] AS select a, 1 as b from t");
    server->clearRecorded();
    form->Compile(form);
    // The order is drop, create, each trigger in catalog order, then the grant; the "go" of a
    // trigger script ends its batch and is not part of it.
    EXPECT_EQ(Batches("^(IF EXISTS|CREATE|GRANT)"),
              QStringList({"IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'v') and "
                           "uid = schema_id(N'dbo'))\r\nDROP VIEW [dbo].[v]",
                           "CREATE VIEW [dbo].[v] AS select a, 1 as b from t",
                           "CREATE TRIGGER [dbo].[trg_v_ins] ON [dbo].[v] INSTEAD OF INSERT AS "
                           "select 1",
                           "CREATE TRIGGER [dbo].[trg_v_upd] ON [dbo].[v] INSTEAD OF INSERT AS "
                           "select 1",
                           "GRANT SELECT ON [dbo].[v] TO [report_app]"}))
        << Batches("^(IF EXISTS|CREATE|GRANT)").join("|").toStdString();
    EXPECT_FALSE(form->Changed());
}

TEST_F(ViewTest, ATriggerWithoutItsScriptStopsTheSourceCompileBeforeTheDrop)
{
    ViewRules("dbo", "v", {"CREATE VIEW dbo.v AS select a from t"}, {"a"});
    Rule(Answer("trigger_name, schema_name\\(a\\.uid\\) owner_name",
                {fixture::Rows({"trigger_name", "owner_name"}, {{"trg_v", "sales"}})}));
    OpenAt("9.00.3042.00");
    TfrmView *form = OpenView("dbo", "v", 1);
    // The compile refuses before any drop, because no script writer is registered for the trigger
    // in schema sales, so the view is never dropped without a script to restore it.
    EXPECT_THROW(form->Compile(form), EAbort);
    EXPECT_TRUE(Batches("DROP VIEW").isEmpty());
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().startsWith("trg_v のスクリプトを作成できないため"));
}

TEST_F(ViewTest, TheDataStatementNamesTheViewWithoutItsDatabase)
{
    ViewRules("dbo", "v", {"CREATE VIEW dbo.v AS select a, b from t"}, {"a", "b"});
    OpenAt("9.00.3042.00");
    TfrmView *form = OpenView("dbo", "v");
    // Row 1 is column a; with WhereAutoQuote off the 5 goes in unquoted.
    form->grdWhere->SetCells(TfrmView::wcEqual, 1, "5");
    EXPECT_EQ(form->GetDataQuery(), "use [SalesDB]\r\nselect [a], [b] from [dbo].[v] where [a] = 5");
    form->grdWhere->SetCells(TfrmView::wcEqual, 1, QString());
    // Not-equal on a, lower and upper bounds on b that give a between, and a sort entry "1 desc"
    // that gives order by [b] desc; the conditions join with AND.
    form->grdWhere->SetCells(TfrmView::wcNotEqual, 1, "'x'");
    form->grdWhere->SetCells(TfrmView::wcLower, 2, "1");
    form->grdWhere->SetCells(TfrmView::wcUpper, 2, "9");
    form->grdWhere->SetCells(TfrmView::wcSort, 2, "1 desc");
    // A record count adds top 10; zero is refused with a message and EAbort.
    form->txtRecord->setText("10");
    EXPECT_EQ(form->GetDataQuery(), "use [SalesDB]\r\nselect top 10 [a], [b] from [dbo].[v] where "
                                    "[a] <> 'x' AND [b] between 1 and 9 order by [b] desc");
    form->txtRecord->setText("0");
    EXPECT_THROW(form->GetDataQuery(), EAbort);
    EXPECT_EQ(boxes.last(), "表示件数には1以上の整数を入力して下さい。");
}

TEST_F(ViewTest, ScriptOutputFollowsTheDatabaseAndSchemaOptions)
{
    ViewRules("dbo", "v", {"CREATE VIEW dbo.v AS select a from t"}, {"a"}, "説明");
    OpenAt("9.00.3042.00");
    ScriptOption.Database = 1; // the connection's own database: no "use" line
    // With schema option 2 the view is named without its schema, and with ViewCol off no column
    // list is written; the comment statement still names dbo.
    ScriptOption.Schema = 2;
    ScriptOption.ViewCol = false;
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // The writer ends with EAbort after writing; the stream still holds the full script.
    EXPECT_THROW(TfrmView::CreateScript(window, "SalesDB", "dbo", "v", &stream), EAbort);
    EXPECT_EQ(QString::fromUtf8(stream.data()),
              "CREATE VIEW [v]\r\nAS select a from t\r\ngo\r\nEXEC sp_addextendedproperty "
              "'MS_Description', N'説明' , N'schema', 'dbo', 'view', 'v'\r\ngo\r\n");
}

class SynonymTest : public ViewTest
{
protected:
    // The base name returned from sys.synonyms and the xtype reported for that base, "U" unless
    // given.
    void SynonymRules(const QString &base, const QString &xtype = "U")
    {
        Rule(Answer("from sys\\.synonyms where object_id = object_id\\(quotename\\(N'dbo'\\) \\+ "
                    "'\\.' \\+ quotename\\(N's'\\)\\)$",
                    {fixture::Rows({"schema", "base_object_name"}, {{"dbo", base}})}));
        Rule(Answer("^select xtype from sysobjects ", {Names("xtype", {xtype})}));
        Rule(fixture::Done("^\\s*(IF EXISTS|CREATE|GRANT|REVOKE|DENY) "));
    }
    TfrmSynonym *OpenSynonym(int page = 0)
    {
        TfrmSynonym *form = TfrmSynonym::Create(window, "SalesDB", "dbo", "s", page);
        server->clearRecorded();
        return form;
    }
};

// Brackets decide the parts: "]]" inside a name is one "]", a dot inside brackets stays in the
// name, and a name without brackets gives no parts.
TEST_F(SynonymTest, TheBaseNameIsSplitByItsBrackets)
{
    EXPECT_EQ(TfrmSynonym::SplitBaseName("[HRDB].[dbo].[Employees]"),
              QStringList({"HRDB", "dbo", "Employees"}));
    EXPECT_EQ(TfrmSynonym::SplitBaseName("[a]]b].[c.d]"), QStringList({"a]b", "c.d"}));
    EXPECT_EQ(TfrmSynonym::SplitBaseName("plain"), QStringList());

    struct Case
    {
        QString base, database, owner, name, type;
    };
    // A two-part base keeps the synonym's own database, a one-part base also takes dbo as owner,
    // and xtype U shows as TABLE in each.
    const QList<Case> cases = {{"[sales].[Regions]", "SalesDB", "sales", "Regions", "TABLE"},
                               {"[HRDB].[hr].[Staff]", "HRDB", "hr", "Staff", "TABLE"},
                               {"[Orders]", "SalesDB", "dbo", "Orders", "TABLE"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        // Each case sets its own rules and opens again, then closes its form and every window, so
        // one case's form does not carry into the next.
        server.reset();
        SynonymRules(c.base);
        OpenAt("9.00.3042.00");
        TfrmSynonym *form = OpenSynonym();
        EXPECT_EQ(form->cmbDatabaseList->Text(), c.database);
        EXPECT_EQ(form->cmbTableOwner->Text(), c.owner);
        EXPECT_EQ(form->cmbTableName->Text(), c.name);
        EXPECT_EQ(form->cmbType->Text(), c.type);
        form->Frame()->close();
        CloseAll();
    }
}

TEST_F(SynonymTest, AnotherDatabaseStaysInTheScriptWhateverTheOptions)
{
    SynonymRules("[HRDB].[dbo].[Employees]", "P");
    OpenAt("9.00.3042.00");
    // Database options 2 and 3 both keep the base's database in FOR, while under schema option 3
    // the synonym itself is named without its schema.
    for (int option : {2, 3}) {
        SCOPED_TRACE(option);
        ScriptOption.Database = option;
        ScriptOption.Schema = 3;
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        EXPECT_THROW(TfrmSynonym::CreateScript(window, "SalesDB", "dbo", "s", &stream), EAbort);
        EXPECT_EQ(QString::fromUtf8(stream.data()),
                  "CREATE SYNONYM [s]\r\nFOR [HRDB].[dbo].[Employees]\r\ngo\r\n");
    }
    // A kind the window does not offer leaves the type as it was.
    TfrmSynonym *form = OpenSynonym();
    EXPECT_EQ(form->cmbType->Text(), "PROCEDURE");
}

TEST_F(SynonymTest, ThePrivilegesPageCompilesWithoutDropAndTheDefinitionRecreates)
{
    SynonymRules("[HRDB].[dbo].[Employees]");
    Rule(Answer("select d\\.name GRANTEE", {Typed({"GRANTEE sysname", "PRIVILEGE nvarchar(60)",
                                                   "GRANTABLE varchar(3)", "name sysname"},
                                                  {{"app", "SELECT", "NO", "s"}})}));
    Rule(Answer("^select name from sys\\.database_principals where", {Names("name", {"app"})}));
    Rule(Answer("^select issqluser from sysusers where", {Names("issqluser", {"1"})}));
    Rule(Answer("PRIVTYPE from ", {Typed({"GRANTEE nvarchar(128)", "PRIVILEGE nvarchar(60)",
                                          "PRIVTYPE int"},
                                         {})}));
    OpenAt("9.00.3042.00");
    TfrmSynonym *form = OpenSynonym();
    form->pagObject->setCurrentWidget(form->tabGrant);
    server->clearRecorded();
    // Marked changed by hand, yet the privileges page finds no change, so nothing runs and nothing
    // is dropped.
    form->SetChanged(true);
    form->Compile(form);
    EXPECT_TRUE(boxes.contains("変更箇所が見つかりませんでした。"));
    EXPECT_TRUE(Batches("DROP").isEmpty());

    form->pagObject->setCurrentWidget(form->tabDefine);
    // A new base table on the definition page makes the compile drop and create the synonym again
    // and then grant its privilege back.
    form->cmbTableName->SetText("Departments");
    server->clearRecorded();
    form->Compile(form);
    EXPECT_EQ(Batches("^(IF EXISTS|CREATE|GRANT)"),
              QStringList({"IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N's') and uid "
                           "= schema_id(N'dbo'))\r\nDROP SYNONYM [dbo].[s]",
                           "CREATE SYNONYM [dbo].[s]\r\nFOR [HRDB].[dbo].[Departments]",
                           "GRANT SELECT ON [dbo].[s] TO [app]"}));
}

TEST_F(SynonymTest, TheChecksRefuseInTheirOrder)
{
    OpenAt("9.00.3042.00");
    TfrmSynonym *form = TfrmSynonym::Create(window, "SalesDB", "dbo", QString());
    form->txtName->setText("s2");
    // The table check comes first; once a table is set, the missing database is reported next.
    EXPECT_THROW(form->Compile(form), EAbort);
    EXPECT_EQ(boxes.last(), "オブジェクト名を入力して下さい。");
    form->cmbTableName->SetText("Orders");
    EXPECT_THROW(form->Compile(form), EAbort);
    EXPECT_EQ(boxes.last(), "データベース名を入力して下さい。");
    form->SetChanged(false);
}

