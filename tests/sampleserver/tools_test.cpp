// FreeTDS's own tools against the sample server, and the program with the demo catalog.

#include "serverfixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Runs a tool with the given stdin; returns its stdout (stderr joined when it fails).
QString run(const QString &program, const QStringList &args, const QByteArray &input = {},
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    // The tool's stdin gets the whole input and is then closed, so tsql and bsqldb, which read
    // commands until their input ends, see the end and exit; without closeWriteChannel they would
    // wait until the 30-second limit.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A tool that cannot start gives back a marker text instead of failing an assertion here, so
    // the caller's expectation prints that text.
    if (!p.waitForStarted(5000))
        return "<cannot start " + program + ">";
    p.write(input);
    p.closeWriteChannel();
    // On a timeout the process is killed and then waited for, so the QProcess is not destroyed
    // while its child still runs.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return "<timeout>";
    }
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Only a nonzero exit adds "<exit N>" and the stderr text; tests look for "<exit" to tell a
    // failed run from a good one.
    if (p.exitCode() != 0)
        out += "<exit " + QString::number(p.exitCode()) + ">"
               + QString::fromUtf8(p.readAllStandardError());
    return out;
}

// Fixture for tests that run the command-line tools: it writes a freetds.conf with one entry,
// "sample", that points at this test's server port, and passes the file to each tool through
// FREETDSCONF.
class ToolsTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        QFile conf(dir.filePath("freetds.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // The entry name is what "-S sample" resolves to. The UTF-8 client charset makes the tools
        // print Japanese text as UTF-8, which run() decodes with fromUtf8.
        conf.write(QStringLiteral("[sample]\n\thost = 127.0.0.1\n\tport = %1\n\ttds version = "
                                  "7.4\n\tclient charset = UTF-8\n")
                       .arg(port)
                       .toUtf8());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("FREETDSCONF", conf.fileName());
        env.insert("TDSVER", "7.4");
    }
    // The temporary folder lives as long as the fixture, so the config and data files are removed
    // after each test.
    QTemporaryDir dir;
    QProcessEnvironment env;
};

} // namespace

// tsql is given host and port directly rather than the entry name, but still runs with the
// fixture's environment.
TEST_F(ToolsTest, TsqlConnectsWithHostAndPort)
{
    // The pattern is anchored at both ends, so only the exact batch text "select name from t" gets
    // this row.
    answer("^select name from t$", {{"name", "nvarchar(20)"}}, {{QString::fromUtf8("日本語")}});
    const QString out
        = run("tsql", {"-H", "127.0.0.1", "-p", QString::number(port), "-U", "sa", "-P", "sa"},
              "select name from t\ngo\nselect db_name()\ngo\nexit\n", env);
    EXPECT_TRUE(out.contains(QString::fromUtf8("日本語"))) << out.toStdString();
    EXPECT_TRUE(out.contains("master")) << out.toStdString();
}

TEST_F(ToolsTest, BsqldbReadsResultsAndReportsErrors)
{
    // The second row's amount is a null QVariant; bsqldb prints it as "NULL".
    answer("^select \\* from t$", {{"id", "int"}, {"amount", "decimal(18,4)"}},
           {{1, "12.3400"}, {2, QVariant()}});
    QFile sql(dir.filePath("q.sql"));
    ASSERT_TRUE(sql.open(QIODevice::WriteOnly));
    sql.write("select * from t\ngo\n");
    sql.close();
    const QString out
        = run("bsqldb", {"-S", "sample", "-U", "sa", "-P", "sa", "-i", sql.fileName()}, {}, env);
    EXPECT_TRUE(out.contains("12.3400")) << out.toStdString();
    EXPECT_TRUE(out.contains("NULL")) << out.toStdString();

    // No rule answers "nonsense", so the server sends back an error with the batch text, and
    // bsqldb exits nonzero; run() then appends "<exit" and the error text.
    const QString bad = run("bsqldb", {"-S", "sample", "-U", "sa", "-P", "sa"}, "nonsense\n", env);
    EXPECT_TRUE(bad.contains("<exit")) << bad.toStdString();
    EXPECT_TRUE(bad.contains("no rule that answers this batch: nonsense")) << bad.toStdString();
}

TEST_F(ToolsTest, FreebcpCopiesAGeneratedTableOut)
{
    // The result set gives no rows, only a count of 5000, and the server generates the rows. The
    // expected lines show row n with id n, name "row n" and a time n seconds after 2000-01-01
    // 00:00:00; for row 5000 that is 5000 s = 1 h 23 min 20 s, so 01:23:20.
    sample::Answer a;
    a.resultSets << sample::ResultSet{
        {{"id", "int"}, {"name", "nvarchar(50)"}, {"at", "datetime"}, {"amount", "decimal(18,4)"}},
        {},
        5000};
    // The pattern is not anchored, so it matches the select that freebcp sends for the copy-out.
    server.addRule({"select \\* from SalesDB\\.dbo\\.Big", {}, false, {a}});
    const QString file = dir.filePath("big.txt");
    const QString out = run(
        "freebcp", {"SalesDB.dbo.Big", "out", file, "-c", "-S", "sample", "-U", "sa", "-P", "sa"},
        {}, env);
    EXPECT_TRUE(out.contains("5000 rows copied")) << out.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file ends with a newline, so split gives 5001 parts with an empty last one; hence the
    // check is >= rather than ==.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 5000);
    // With -c, freebcp writes each row as tab-separated text fields on one line.
    EXPECT_EQ(lines[0], "1\trow 1\t2000-01-01 00:00:01.000\t1.0100");
    EXPECT_EQ(lines[4999], "5000\trow 5000\t2000-01-01 01:23:20.000\t5000.0000");
}

// A table of the store to load, with an identity column the store numbers.
class BulkLoadTest : public ToolsTest
{
protected:
    // Each test starts with the Items table holding one row, id 1 "Apple", so the loads below add
    // to and collide with a known row.
    void SetUp() override
    {
        ToolsTest::SetUp();
        addItems({}, {{1, "Apple", "1.50", "2024-01-02 03:04:05.000"}});
    }

    QString load(const QByteArray &rows)
    {
        QFile file(dir.filePath("in.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(rows);
        file.close();
        // Clearing the record first means recorded() afterwards holds only what this load sent.
        server.clearRecorded();
        // freebcp tells a failed load by its messages only: its exit code stays 0.
        QProcess p;
        p.setProcessEnvironment(env);
        // Merging the channels makes the server messages that freebcp prints part of the returned
        // text, whichever stream they come on.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("freebcp", QStringList{"[SalesDB].[dbo].[Items]", "in", file.fileName(), "-c", "-S",
                                       "sample", "-U", "sa", "-P", "sa"});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAll());
    }

    QList<QStringList> items()
    {
        DbClient client;
        EXPECT_TRUE(client.connect(port, "sa", "sa", "SalesDB"));
        // value(0) gives an empty set when no result came back, so a failed query makes the
        // comparison fail instead of crashing.
        return client.exec("select id, name, price from dbo.Items order by id").sets.value(0).rows;
    }
};

TEST_F(BulkLoadTest, RowsGoIntoTheStoreAndAreRecorded)
{
    // The second row leaves price and since empty, and the empty price is read back as "<NULL>".
    const QString out = load(QString::fromUtf8("7\t日本語\t12.34\t2024-05-06 07:08:09\n"
                                               "8\tPear\t\t\n")
                                 .toUtf8());
    EXPECT_TRUE(out.contains("2 rows copied")) << out.toStdString();
    // The identity values sent are not kept: the store numbers on.
    EXPECT_EQ(items(), (QList<QStringList>{{"1", "Apple", "1.50"},
                                           {"2", QString::fromUtf8("日本語"), "12.34"},
                                           {"3", "Pear", "<NULL>"}}));
    // A load is recorded as an "insert bulk" statement followed by a "bulk" entry that names the
    // table. That entry lists all four column names and holds one parameter list per row, so two
    // rows give size 2.
    const QList<sample::Recorded> record = server.recorded();
    const auto insert = std::find_if(record.begin(), record.end(), [](const sample::Recorded &r) {
        return r.text.startsWith("insert bulk [SalesDB].[dbo].[Items]");
    });
    ASSERT_NE(insert, record.end());
    const auto bulk = std::find_if(record.begin(), record.end(),
                                   [](const sample::Recorded &r) { return r.kind == "bulk"; });
    ASSERT_NE(bulk, record.end());
    EXPECT_EQ(bulk->text, "[SalesDB].[dbo].[Items]");
    EXPECT_EQ(bulk->rpcParamNames, (QStringList{"id", "name", "price", "since"}));
    ASSERT_EQ(bulk->rpcParams.size(), 2);
    // Element 1 of the first row's list is the name column, so this confirms the UTF-8 text
    // reached the server intact.
    EXPECT_EQ(bulk->rpcParams[0].toList().value(1).toString(), QString::fromUtf8("日本語"));
}

TEST_F(BulkLoadTest, AFailingRowLoadsNothingAndAnUnknownTableIsRefused)
{
    // The first row repeats the existing name "Apple" and breaks the unique index UQ_Items_name.
    // The second row, "New", is not kept either: the table still holds only its seed row.
    const QString duplicate = load("5\tApple\t1\t\n6\tNew\t2\t\n");
    EXPECT_TRUE(duplicate.contains("Msg 2601, Level 16")) << duplicate.toStdString();
    EXPECT_TRUE(duplicate.contains("UQ_Items_name")) << duplicate.toStdString();
    EXPECT_EQ(items().size(), 1);

    // in.txt still holds the rows of the load above. Unlike a failing row, an unknown table makes
    // freebcp exit nonzero, which run() reports as "<exit".
    QFile file(dir.filePath("in.txt"));
    const QString unknown = run("freebcp",
                                {"SalesDB.dbo.Nowhere", "in", file.fileName(), "-c", "-S", "sample",
                                 "-U", "sa", "-P", "sa"},
                                {}, env);
    EXPECT_TRUE(unknown.contains("<exit")) << unknown.toStdString();
}

TEST(SampleServerProgram, ServesTheDemoCatalog)
{
    QProcess server;
    // Port 0 lets the system pick a free port. The program prints the port it got on its first
    // line, and the test reads it from there.
    server.start(QCoreApplication::applicationDirPath() + "/dvs-sampleserver",
                 {"--port", "0", "--rules", DVS_SOURCE_DIR "/sampleserver/demo.json", "--rules",
                  DVS_SOURCE_DIR "/sampleserver/demo-data.json"});
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(server.waitForReadyRead(5000));
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith("listening on 127.0.0.1:")) << line.toStdString();
    const quint16 port = quint16(line.section(':', -1).toUInt());

    {
        // The client lives in an inner scope, so it disconnects before the server is terminated.
        DbClient client;
        ASSERT_TRUE(client.connect(port, "sa", "sa", "SalesDB"));
        const Outcome o = client.exec("select * from dbo.Customers");
        ASSERT_TRUE(o.ok);
        ASSERT_EQ(o.sets.size(), 1);
        EXPECT_EQ(o.sets[0].rows.value(0).value(1), QString::fromUtf8("山田商事"));
        // "use HRDB" in the same batch switches the database for the select that follows; value(1)
        // is the second row.
        EXPECT_EQ(client.exec("use HRDB select * from Employees").sets.value(0).rows.value(1),
                  QStringList({"102", QString::fromUtf8("鈴木 一郎"), QString::fromUtf8("開発部"),
                               "2008-07-01 00:00:00.000000000"}));
    }
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(5000));
    // The test expects exit code 0 after terminate, so the program must answer a terminate request
    // with a normal exit.
    EXPECT_EQ(server.exitCode(), 0);
}
