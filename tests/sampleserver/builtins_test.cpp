// What the server answers by itself, the session state behind it, and the record of requests.

#include "serverfixture.h"

// All cases run in order on one session, so each sees the database, transaction count and text
// size left behind by the ones before it.
TEST_F(SampleServerTest, BuiltInStatementsAnswerFromTheSession)
{
    // The config is changed before connecting, so the session can switch to SalesDB and reports
    // the configured version.
    server.setConfig([this] {
        sample::Config c = server.config();
        c.databases << "SalesDB";
        c.version = "10.50.1600.1";
        return c;
    }());
    DbClient client;
    connect(client);

    // Empty rows means the batch must return no result set at all; an empty column name stands for
    // an unnamed expression.
    struct Case
    {
        QString sql;
        QList<QStringList> rows;
        QStringList columns;
    };
    // The transaction cases build on each other: two begins give 2, one commit leaves 1, and
    // rollback returns to 0 while the text size set earlier stays.
    const QList<Case> cases = {
        {"select @@spid as spid, db_name(), suser_sname()",
         {{"51", "master", "sa"}},
         {"spid", "", ""}},
        {"use [SalesDB]", {}, {}},
        {"select db_name() dbname", {{"SalesDB"}}, {"dbname"}},
        {"SET ANSI_NULLS ON SET ANSI_PADDING ON; set textsize 2147483647\nSET "
         "QUOTED_IDENTIFIER, CONCAT_NULL_YIELDS_NULL ON set transaction isolation level read "
         "committed",
         {},
         {}},
        {"begin tran; begin transaction select @@trancount", {{"2"}}, {""}},
        {"commit tran select @@TRANCOUNT", {{"1"}}, {""}},
        {"rollback select @@trancount, @@textsize", {{"0", "2147483647"}}, {"", ""}},
        {"select @@servername, @@microsoftversion", {{"SAMPLE", "171050560"}}, {"", ""}},
    };
    for (const Case &c : cases) {
        const Outcome o = client.exec(c.sql);
        EXPECT_TRUE(o.ok) << c.sql.toStdString();
        if (c.rows.isEmpty()) {
            EXPECT_TRUE(o.sets.isEmpty()) << c.sql.toStdString();
            continue;
        }
        ASSERT_EQ(o.sets.size(), 1) << c.sql.toStdString();
        EXPECT_EQ(o.sets[0].rows, c.rows) << c.sql.toStdString();
        EXPECT_EQ(o.sets[0].columns, c.columns) << c.sql.toStdString();
    }
    // sql_variant reaches the client as raw bytes printed as "variant 0x…", so the expected text
    // is the hex of the configured version string.
    const Outcome version = client.exec("select SERVERPROPERTY('ProductVersion')");
    EXPECT_EQ(version.sets.value(0).rows.value(0).value(0),
              "variant 0x" + QString::fromLatin1(QByteArray("10.50.1600.1").toHex().toUpper()));
    // db-lib's own idea of the current database must follow the use from the case list, not just
    // the server's answers.
    EXPECT_EQ(dbname(client.proc()), QByteArray("SalesDB"));
}

TEST_F(SampleServerTest, BuiltInStatementsFailAsSqlServerDoes)
{
    DbClient client;
    connect(client);
    struct Case
    {
        QString sql;
        int number;
        QString text;
    };
    const QList<Case> cases = {
        {"use NoSuchDb", 911,
         "Database 'NoSuchDb' does not exist. Make sure that the name is entered correctly."},
        {"commit", 3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"rollback transaction", 3903,
         "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"select @@spid\nselect * from sys.objects", 50000,
         "The sample server has no rule that answers this batch: select @@spid\nselect * from "
         "sys.objects"},
    };
    // Each failure must come back as exactly one message of severity 16; a batch mixing a built-in
    // with an unknown statement is refused as a whole, quoting the full batch text.
    for (const Case &c : cases) {
        const Outcome o = client.exec(c.sql);
        EXPECT_FALSE(o.ok) << c.sql.toStdString();
        ASSERT_EQ(o.messages.size(), 1) << c.sql.toStdString();
        EXPECT_EQ(o.messages[0].number, c.number);
        EXPECT_EQ(o.messages[0].severity, 16);
        EXPECT_EQ(o.messages[0].text, c.text);
    }
    // With no transaction open, the guarded rollback must still be accepted as a built-in.
    EXPECT_TRUE(client.exec("if @@trancount > 0 rollback").ok);
}

TEST_F(SampleServerTest, RulesWinAndCanBeTiedToTheSessionDatabase)
{
    sample::Config c = server.config();
    c.databases << "SalesDB"
                << "HRDB";
    server.setConfig(c);
    // Rules are tried in order: the one tied to SalesDB first, then the one for any database;
    // a rule beats the built-in answer.
    answer("select name from sys\\.objects", {{"name", "sysname"}}, {{"sales"}}, "SalesDB");
    answer("select name from sys\\.objects", {{"name", "sysname"}}, {{"anywhere"}});
    // The anchors make this rule match only the exact batch, and it overrides the built-in @@spid
    // answer.
    answer("^select @@spid$", {{"x", "int"}}, {{-1}});

    DbClient client;
    connect(client);
    auto first = [&](const QString &sql) {
        return client.exec(sql).sets.value(0).rows.value(0).value(0);
    };
    // A fresh session starts in master, so only the rule that applies to any database matches.
    EXPECT_EQ(first("select name from sys.objects"), "anywhere");
    EXPECT_EQ(first("use SalesDB select name from sys.objects"), "sales");
    EXPECT_EQ(first("select name from sys.objects"), "sales"); // the use stays
    // After switching to HRDB the rule tied to SalesDB is skipped and the general rule answers.
    EXPECT_EQ(first("use [HRDB]\nselect name from sys.objects"), "anywhere");
    EXPECT_EQ(first("select @@spid"), "-1");
}

TEST_F(SampleServerTest, SessionsKeepTheirOwnStateAndRecord)
{
    DbClient a, b;
    connect(a);
    ASSERT_TRUE(b.connect(port, "sa", "sa", "msdb"));
    // Clearing after both logins leaves only the four batches below in the record.
    server.clearRecorded();
    a.exec("begin tran");
    b.exec("select db_name(), @@trancount");
    const Outcome ra = a.exec("select @@spid, db_name(), @@trancount");
    const Outcome rb = b.exec("select @@spid, db_name(), @@trancount");
    // Session ids follow connect order: a got 51 and b got 52, and b's open-transaction count is
    // untouched by a's begin.
    EXPECT_EQ(ra.sets.value(0).rows, (QList<QStringList>{{"51", "master", "1"}}));
    EXPECT_EQ(rb.sets.value(0).rows, (QList<QStringList>{{"52", "msdb", "0"}}));
    EXPECT_EQ(server.sessionCount(), 2);

    const QList<sample::Recorded> all = server.recorded();
    QStringList seen;
    for (const sample::Recorded &r : all)
        seen << QStringLiteral("%1 %2 %3: %4").arg(r.spid).arg(r.database, r.kind, r.text);
    EXPECT_EQ(seen, (QStringList{"51 master batch: begin tran",
                                 "52 msdb batch: select db_name(), @@trancount",
                                 "51 master batch: select @@spid, db_name(), @@trancount",
                                 "52 msdb batch: select @@spid, db_name(), @@trancount"}));
    // recorded(52) keeps only entries whose spid is 52, which here means b's two batches.
    EXPECT_EQ(server.recorded(52).size(), 2);
}
