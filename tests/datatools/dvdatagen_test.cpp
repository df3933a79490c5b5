// Generation runs on the demo server's stored tables: the INSERT statement, the link cursors,
// commit points and the log, Escape, the error prompt, parent-table mode, the trial into a
// scratch copy and the compile-only check of fixed values.
#include "datatools/dvdatagen.h"

#include "tests/admin/toolwindow_fixture.h"

#include "core/dsqlserver.h"

#include <QDir>
#include <QFile>

namespace {

// Each test starts the demo server on SalesDB. Every generator built by Generator appends its log
// lines to log, which Commits and the message checks read back.
class DataGenTest : public ToolWindowTest
{
protected:
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        browser = StartDemoServer("SalesDB");
        ASSERT_NE(browser, nullptr);
    }

    // Products: ProductID int, Name nvarchar(40), Price money, Stock int, Released datetime.
    static TColParamsList Products()
    {
        TColParamsList c(5);
        const char *names[] = {"ProductID", "Name", "Price", "Stock", "Released"};
        const char *types[] = {"INT", "NVARCHAR", "MONEY", "INT", "DATETIME"};
        for (int i = 0; i < 5; ++i) {
            c[size_t(i)].ColumnName = names[i];
            c[size_t(i)].DataType = types[i];
        }
        c[1].Length = 40;
        // ProductID counts up from 1000. The commit test moves NumFrom to 5000 and 9000, so each
        // run's rows can be counted apart by ProductID range.
        c[0].SetType = stSequence;
        c[0].NumFrom = 1000;
        c[0].Marume = 1;
        c[1].SetType = stRandomString;
        c[1].StrType = strFullWidth;
        c[2].SetType = stRandomNumber;
        c[2].NumFrom = 100;
        c[2].NumTo = 1000;
        c[2].Marume = 10;
        // Stock is fixed to 7, which lets the commit test pick out its own rows with "Stock = 7".
        c[3].SetType = stFixed;
        c[3].Variable = QStringList{"7"};
        c[4].SetType = stRandomDate;
        c[4].DateType = 1;
        c[4].DateFrom = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        c[4].DateTo = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        return c;
    }

    std::unique_ptr<TDataGenerator> Generator(TColParamsList &columns, const QString &table = "Products")
    {
        auto g = std::make_unique<TDataGenerator>(*browser, columns);
        g->Database = "SalesDB";
        g->Schema = "dbo";
        g->Table = table;
        // Each generator gets a fresh TDataGenRandom constructed from 42 rather than sharing one
        // with another generator.
        g->Random = std::make_shared<TDataGenRandom>(42);
        g->Hooks.Log = [this](const QString &line) { log << line; };
        // By default Escape is never reported; the Escape case replaces this hook.
        g->Hooks.Escape = [] { return false; };
        return g;
    }

    // Reads field 0 of the current row as an int, so it suits single-value queries such as
    // count(*).
    int Count(const QString &sql)
    {
        TdvSQLQuery *q = browser->OpenQuery(sql);
        const int n = q->field(0).asString().toInt();
        q->close();
        return n;
    }

    // Keeps only the commit lines, such as "50 件のデータを確定", in log order.
    QStringList Commits() const { return log.filter(" 件のデータを確定"); }

    TfrmObject *browser = nullptr;
    QStringList log;
};

} // namespace

TEST_F(DataGenTest, InsertStatementLinkQueriesAndRowParameters)
{
    TColParamsList c = Products();
    // As an identity column, ProductID is left out of the statement entirely.
    c[0].SetType = stIdentity;
    // Stock's fixed value is " GETDATE()" with a NullPar of 30, and only the first entry is used.
    // It is trimmed and inlined, inside a case that gives null unless rand() * 100 exceeds 30.
    c[3].NullPar = 30;
    c[3].Variable = QStringList{" GETDATE()", "", ""};
    c[1].SetType = stLink;
    c[1].LinkTable = "Customers";
    c[1].LinkColumn = "Name";
    c[2].SetType = stLink;
    c[2].LinkOwner = "dbo";
    c[2].LinkTable = "Customers";
    c[2].LinkColumn = "Credit";
    auto g = Generator(c);
    // Order gives column indexes in statement order: 4, 3, 2, 1 yield Released, Stock, Price,
    // Name, and index 0 is dropped as identity. Parameter names follow the position in the
    // statement, not the column index: Released is :COL0 and Name is :COL3.
    g->Order = {4, 3, 2, 1, 0};
    // Brackets are stripped so the comparison holds whether or not names are quoted.
    const auto plain = [](QString sql) { return sql.remove(u'[').remove(u']'); };
    EXPECT_EQ(plain(g->MakeInsertSQL()),
              "insert into dbo.Products(Released, Stock, Price, Name) values (:COL0, "
              "(case when rand() * 100 > 30 then GETDATE() else null end), :COL2, :COL3)");
    // Template words are read from their files as the statement is built.
    QDir().mkpath(DataGenFolder());
    // The word file must be in DataGenFolder before MakeInsertSQL runs, since the words are loaded
    // while the statement is built.
    QFile words(DataGenFolder() + "w1.txt");
    ASSERT_TRUE(words.open(QIODevice::WriteOnly));
    words.write("ABC\nDEF\n");
    words.close();
    TColParamsList t = Products();
    t[1].SetType = stTemplate;
    t[1].Temp1 = "w1";
    // "none" names no file, so Words2 stays empty and the build still goes through.
    t[1].Temp2 = "none";
    Generator(t)->MakeInsertSQL();
    EXPECT_EQ(t[1].Words1, (QStringList{"ABC", "DEF"}));
    EXPECT_TRUE(t[1].Words2.isEmpty());

    // A table argument replaces the schema-qualified target; the trial run fills its scratch copy
    // this way.
    EXPECT_EQ(plain(g->MakeInsertSQL("[datagen_x]")),
              "insert into datagen_x(Released, Stock, Price, Name) values (:COL0, "
              "(case when rand() * 100 > 30 then GETDATE() else null end), :COL2, :COL3)");

    // Two link columns of one table (with and without the owner) share one query.
    server->clearRecorded();
    // Price names owner "dbo" and Name none, so the two count as different tables and open two
    // queries.
    g->OpenLinkQueries();
    EXPECT_EQ(g->LinkQueryCount(), 2);
    c[2].LinkOwner.clear();
    g->OpenLinkQueries();
    // Once both name Customers without an owner they share one query, and Credit sits at field 1
    // of it.
    EXPECT_EQ(g->LinkQueryCount(), 1);
    // Only the combined select matches this pattern; the earlier single-column queries do not.
    EXPECT_EQ(Sent("SELECT \\[?Name\\]?, \\[?Credit\\]? FROM \\[?Customers\\]?$").size(), 1);
    EXPECT_EQ(c[2].LinkFieldIndex, 1);

    g->qryExec->setSQL(g->MakeInsertSQL());
    QSet<QString> names;
    for (int n = 0; n < 40; ++n) {
        // Each row sets three parameters, COL0, COL2 and COL3, because the inlined Stock
        // expression takes none. Over 40 rows the Name cursor moves at random, giving more than
        // two names.
        g->SetRowParams(n);
        names << g->qryExec->paramByName("COL3").asString();
        EXPECT_EQ(g->qryExec->params().count(), 3);
    }
    EXPECT_GT(names.size(), 2); // the cursor moves at random over the customers
    EXPECT_TRUE(names.contains("山田商事") || names.contains("北海物産"));
    // Closes the link cursors opened above.
    g->CloseLinkQueries();
}

TEST_F(DataGenTest, CommitsEveryIntervalAndEscapeKeepsTheCommittedRows)
{
    TColParamsList c = Products();
    auto g = Generator(c);
    // With an interval of 50 and 120 rows, commits fall at 50 and 100, and the remaining 20 are
    // committed at the end under "120".
    g->CommitEvery = 50;
    g->Settings.Count = 120;
    g->Run();
    EXPECT_EQ(Commits(), (QStringList{"50 件のデータを確定", "100 件のデータを確定", "120 件のデータを確定"}));
    EXPECT_EQ(log.first(), "SQL 文の生成中...");
    EXPECT_EQ(log.last(), "データ作成処理が終了しました。");
    // All 120 rows carry ProductID from 1000 and Stock 7. Run must leave the connection outside a
    // transaction.
    EXPECT_EQ(Count("select count(*) from dbo.Products where ProductID >= 1000 and Stock = 7"), 120);
    EXPECT_FALSE(browser->DataModule->Connection->inTransaction());

    // Escape after 70 rows: rows 51 to 70 are rolled back.
    TColParamsList d = Products();
    d[0].NumFrom = 5000;
    auto e = Generator(d);
    e->CommitEvery = 50;
    e->Settings.Count = 120;
    TDataGenerator *ge = e.get();
    // The hook turns true once 70 rows are inserted. The commit at 50 stands and rows 51 to 70 are
    // rolled back, leaving 50 rows from 5000.
    e->Hooks.Escape = [ge] { return ge->InsertedRows() >= 70; };
    log.clear();
    e->Run();
    EXPECT_EQ(Commits(), QStringList{"50 件のデータを確定"});
    EXPECT_TRUE(log.contains("処理を中断しました。"));
    EXPECT_EQ(Count("select count(*) from dbo.Products where ProductID >= 5000"), 50);

    // Interval 0: one commit at the end.
    TColParamsList z = Products();
    z[0].NumFrom = 9000;
    auto g0 = Generator(z);
    // An interval of 0 means no intermediate commit, so 30 rows give the single line "30
    // 件のデータを確定".
    g0->CommitEvery = 0;
    g0->Settings.Count = 30;
    log.clear();
    g0->Run();
    EXPECT_EQ(Commits(), QStringList{"30 件のデータを確定"});
}

TEST_F(DataGenTest, RowErrorsAreLoggedAndAskedOnceWhenIgnored)
{
    TColParamsList c = Products();
    c[3].Variable = QStringList{"1/0"}; // every row fails on the server
    // The rule makes every insert into dbo.Products fail with error 8134.
    server->addRule(fixture::Fails("insert into \\[?dbo\\]?\\.\\[?Products", 8134, "Divide by zero error encountered."));
    auto g = Generator(c);
    g->Settings.Count = 5;
    int asked = 0;
    // Setting ignore on the first prompt stops further prompts. All 5 rows still run and log their
    // error, but none succeeds, so no commit line appears.
    g->Hooks.AskContinue = [&](bool &ignore) {
        ++asked;
        ignore = true;
        return true;
    };
    g->Run();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(log.filter("Divide by zero").size(), 5);
    EXPECT_TRUE(Commits().isEmpty());

    // No at the prompt ends the loop.
    log.clear();
    asked = 0;
    // Answering no at the first error ends the run after one logged error. The same generator g is
    // reused for this second Run.
    g->Hooks.AskContinue = [&](bool &) { return ++asked, false; };
    g->Run();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(log.filter("Divide by zero").size(), 1);
}

TEST_F(DataGenTest, ParentTableModeGivesTheChildCountsPerParent)
{
    // Orders: OrderID identity, CustomerID from the parent row, Item marked, the rest random.
    TColParamsList c(6);
    const char *names[] = {"OrderID", "CustomerID", "Item", "OrderedAt", "Amount", "Rate"};
    for (int i = 0; i < 6; ++i)
        c[size_t(i)].ColumnName = names[i];
    c[0].SetType = stIdentity;
    c[1].SetType = stParent;
    c[1].LinkColumn = "CUSTOMERID";
    c[2].SetType = stSequence;
    c[2].DataType = "NVARCHAR";
    c[2].FlgPrefix = true;
    c[2].StrPrefix = "gen-";
    c[2].Marume = 1;
    c[3].SetType = stDateSequence;
    c[3].DateFrom = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    struct Case
    {
        int from, to;
        const char *mark;
        int perParent;
    } cases[] = {{2, 2, "gen-", 2}, {3, 1, "one-", 1}};
    for (const Case &k : cases) {
        c[2].StrPrefix = k.mark;
        auto g = Generator(c, "Orders");
        // Mode 1 selects parent-table mode, with Customers as the parent table.
        g->Settings.Mode = 1;
        g->Settings.MasterOwner = "dbo";
        g->Settings.MasterTable = "Customers";
        g->Settings.CountFrom = k.from;
        g->Settings.CountTo = k.to;
        g->Run();
        TdvSQLQuery *q = browser->OpenQuery(
            QStringLiteral("select CustomerID, count(*), min(Item), max(Item) from dbo.Orders "
                           "where Item like N'%1%' group by CustomerID")
                .arg(k.mark));
        int parents = 0;
        for (; !q->eof(); q->next()) {
            ++parents;
            EXPECT_EQ(q->field(1).asString().toInt(), k.perParent);
            // Item numbering restarts for each parent, so the smallest Item in every group is the
            // prefix followed by 0.
            EXPECT_EQ(q->field(2).asString(), QString(k.mark) + "0"); // row numbers restart
        }
        q->close();
        // Eight CustomerID groups are expected for each case, one per parent row that got
        // children.
        EXPECT_EQ(parents, 8) << k.mark;
    }
}

TEST_F(DataGenTest, TrialFillsAnEmptyScratchCopyAndDropsIt)
{
    TColParamsList c = Products();
    auto g = Generator(c);
    // The count asks for 1000 rows, but the trial fills the copy with only 100.
    g->Settings.Count = 1000;
    const int before = Count("select count(*) from dbo.Products");
    server->clearRecorded();
    int shown = -1;
    int listed = 0;
    QString select;
    // The callback runs while the scratch table exists. It counts the datagen objects and the rows
    // behind the shown select.
    g->RunTest([&](const QString &sql) {
        select = sql;
        listed = Count("select count(*) from sys.objects where name like N'datagen%'");
        // section splits at "select * from ". Whatever precedes it is kept, and the table after it
        // is counted instead of listed.
        shown = Count(sql.section("select * from ", 0, 0) + "select count(*) from "
                      + sql.section("select * from ", 1));
    });
    EXPECT_EQ(shown, 100);
    EXPECT_TRUE(select.contains(QRegularExpression("select \\* from \\[datagen_Products\\d{10}\\]$")));
    // Products keeps its row count, because the rows went only to the scratch copy.
    EXPECT_EQ(Count("select count(*) from dbo.Products"), before);
    // The copy is made empty with select top 0 into, named datagen_Products plus ten digits, and
    // dropped afterwards. No commit or rollback is ever sent.
    EXPECT_EQ(Sent("select top 0 \\* into \\[datagen_Products\\d{10}\\] from \\[?dbo\\]?\\.\\[?Products").size(), 1);
    EXPECT_EQ(Sent("drop table \\[datagen_Products").size(), 1);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(Count("select count(*) from sys.objects where name like N'datagen%'"), 0); // dropped
    EXPECT_TRUE(Sent("(?i)^\\s*(commit|rollback)").isEmpty());
}

TEST_F(DataGenTest, FixedValuesAreCheckedCompileOnly)
{
    server->clearRecorded();
    // Each value is sent as SELECT (value) between SET NOEXEC ON and OFF, so the server compiles
    // it without running it. The first statement may carry a prefix, hence endsWith.
    EXPECT_TRUE(CheckFixedValue(*browser, "SalesDB", {"getdate()"}));
    const QStringList sent = Sent();
    ASSERT_GE(sent.size(), 3);
    EXPECT_TRUE(sent[0].endsWith("SET NOEXEC ON"));
    EXPECT_EQ(sent[1], "SELECT (getdate())");
    EXPECT_EQ(sent.last(), "SET NOEXEC OFF");
    // When compilation fails, the check returns false and NOEXEC OFF is still the last statement
    // sent.
    server->addRule(fixture::Fails("^SELECT \\(bareword\\)", 207, "Invalid column name 'bareword'."));
    EXPECT_FALSE(CheckFixedValue(*browser, "SalesDB", {"bareword"}));
    EXPECT_EQ(Sent().last(), "SET NOEXEC OFF");
}
