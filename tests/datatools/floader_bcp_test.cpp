// The loader with the real bulk copy utility against the sample server's store: a generated
// table exported to its format and data file and read back from the file, the same file
// imported again, the password kept out of every process's arguments, and the demo catalog.
#include "loader_fixture.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "datatools/dvbcp.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QTabWidget>
#include <QtEndian>

#include <atomic>
#include <mutex>

#include <unistd.h>

namespace {

const QString Password = QStringLiteral("Bulk-Pw-77");

// A table of the store with rows of every kind the format file writes natively or as text,
// NULLs among them.
sample::Table Lines()
{
    sample::Table t;
    t.database = "SalesDB";
    t.name = "Lines";
    t.columns = {
        {"id", "int", false, false, {}, "i"},
        {"name", "nvarchar(30)", false, false, {}, "'品目 ' || i || ' \t;\"x'"},
        {"qty", "smallint", true, false, {}, "CASE WHEN i % 4 = 0 THEN NULL ELSE i * 3 END"},
        {"price",
         "decimal(12,2)",
         true,
         false,
         {},
         "CASE WHEN i % 5 = 0 THEN NULL ELSE i * 12.25 END"},
        {"rate", "float", false, false, {}, "i / 8.0"},
        {"at", "datetime", false, false, {}, "datetime('2024-01-01', '+' || i || ' hours')"},
        {"flag", "bit", true, false, {}, "CASE WHEN i % 3 = 0 THEN NULL ELSE i % 2 END"},
        {"code", "varchar(10)", false, false, {}, "'C-' || i"},
    };
    t.generateRows = 40;
    return t;
}

// Reads the data file the format file of Lines describes: the numbers and date-times that are
// never NULL in their native form, the rest as text ended by NUL. Each row as the values'
// texts, "<NULL>" for NULL (an empty text).
QList<QStringList> ReadLinesFile(const QByteArray &data)
{
    QList<QStringList> rows;
    qsizetype at = 0;
    const auto take = [&](qsizetype n) {
        const QByteArray bytes = data.mid(at, n);
        at += n;
        return bytes;
    };
    const auto text = [&] {
        const qsizetype end = data.indexOf('\0', at);
        const QString value = QString::fromUtf8(data.mid(at, end - at));
        at = end + 1;
        return value.isEmpty() ? QStringLiteral("<NULL>") : value;
    };
    while (at < data.size()) {
        QStringList row;
        row << QString::number(qFromLittleEndian<qint32>(take(4).constData()));
        row << text() << text() << text();
        row << QString::number(qFromLittleEndian<double>(take(8).constData()));
        const QByteArray time = take(8);
        const qint32 days = qFromLittleEndian<qint32>(time.constData());
        const quint32 ticks = qFromLittleEndian<quint32>(time.constData() + 4);
        row << QDateTime(QDate(1900, 1, 1).addDays(days),
                         QTime(0, 0).addMSecs(int(qint64(ticks) * 10 / 3)), Qt::UTC)
                   .toString("yyyy-MM-dd hh:mm:ss.zzz");
        row << text() << text();
        rows << row;
    }
    return rows;
}

class LoaderBcpTest : public LoaderTest
{
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        objects = {{"SalesDB", "dbo", "Lines"}};
        config.password = Password;
    }

    TfrmObject *OpenOnStore()
    {
        server = std::make_unique<sample::SampleServer>(config);
        server->addTable(Lines());
        LoaderRules();
        Start();
        TfrmObject *window = Open("sa", Password);
        server->clearRecorded();
        return window;
    }

    // The rows as the server sends them, in the texts ReadLinesFile gives.
    static QList<QStringList> ServerRows(TfrmObject *browser)
    {
        QList<QStringList> rows;
        TdvSQLQuery *q = browser->OpenQuery("select * from [SalesDB].[dbo].[Lines]");
        while (!q->eof()) {
            QStringList row;
            for (int i = 0; i < q->fieldCount(); ++i) {
                const Field &f = q->field(i);
                if (f.isNull())
                    row << "<NULL>";
                else if (i == 3)
                    row << f.asDecimalText();
                else if (i == 4)
                    row << QString::number(f.asFloat());
                else if (i == 5)
                    row << f.asDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz");
                else
                    row << f.asString();
            }
            rows << row;
            q->next();
        }
        q->close();
        return rows;
    }
};

} // namespace

TEST_F(LoaderBcpTest, ExportsAGeneratedTableAndImportsTheFileAgain)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("freebcp").isEmpty());
    TfrmObject *browser = OpenOnStore();
    TfrmLoader *loader = OpenLoader(browser, {"SalesDB.dbo.Lines"});
    ASSERT_EQ(loader->lstSelect->count(), 1);
    loader->btnExecClick();
    ASSERT_EQ(boxes.last(), TfrmLoader::DoneMessage) << loader->LogLines().join('\n').toStdString();
    EXPECT_TRUE(loader->LogLines().contains("40 rows copied."))
        << loader->LogLines().join('\n').toStdString();

    const QString base = work.filePath("out/SalesDB.dbo.Lines");
    QFile data(base + ".dat");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    const QList<QStringList> sent = ServerRows(browser);
    ASSERT_EQ(sent.size(), 40);
    EXPECT_EQ(sent[3][2], "<NULL>");
    EXPECT_EQ(ReadLinesFile(data.readAll()), sent);

    // The same files back into the table.
    server->clearRecorded();
    boxes.clear();
    loader->pagLoader->setCurrentWidget(loader->tabImport);
    loader->txtLogFile->clear();
    loader->txtControlFile->setText(base + ".fmt");
    loader->txtControlFileExit();
    loader->txtLogFile->clear();
    loader->btnExecClick();
    ASSERT_EQ(boxes.last(), TfrmLoader::DoneMessage) << loader->LogLines().join('\n').toStdString();
    const QList<sample::Recorded> record = server->recorded();
    QStringList statements;
    const sample::Recorded *bulk = nullptr;
    for (const sample::Recorded &r : record) {
        if (r.kind == "batch")
            statements << r.text;
        else if (r.kind == "bulk")
            bulk = &r;
    }
    EXPECT_TRUE(statements.contains(
        "insert bulk [SalesDB].[dbo].[Lines] ([id] INT, [name] NVARCHAR(30), [qty] SMALLINT, "
        "[price] DECIMAL(12,2), [rate] FLOAT, [at] DATETIME, [flag] BIT, [code] VARCHAR(10))"))
        << statements.join('\n').toStdString();
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(bulk->text, "[SalesDB].[dbo].[Lines]");
    ASSERT_EQ(bulk->rpcParams.size(), 40);
    const QVariantList fourth = bulk->rpcParams[3].toList();
    EXPECT_EQ(fourth.value(1).toString(), sent[3][1]);
    EXPECT_FALSE(fourth.value(2).isValid()); // NULL stays NULL
    EXPECT_EQ(fourth.value(3).toString(), sent[3][3]);
    const QList<QStringList> after = ServerRows(browser);
    ASSERT_EQ(after.size(), 80);
    EXPECT_EQ(after.mid(40), sent);
}

// Whether the process descends from this one, by the parent ids in /proc/<pid>/stat.
static bool IsOwnDescendant(int pid)
{
    const int self = int(getpid());
    for (int guard = 0; pid > 1 && guard < 64; ++guard) {
        QFile stat("/proc/" + QString::number(pid) + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) state ppid …": the name may hold blanks, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2)
            return false;
        pid = fields.at(1).toInt();
        if (pid == self)
            return true;
    }
    return false;
}

TEST_F(LoaderBcpTest, ThePasswordIsInNoProcesssArgumentsWhileTheUtilityRuns)
{
    TfrmObject *browser = OpenOnStore();
    std::mutex mutex;
    QStringList utilities;
    QStringList withPassword;
    server->setRequestListener([&](const sample::Recorded &r) {
        if (!r.text.startsWith("select * from [SalesDB].[dbo].[Lines]"))
            return;
        // The utility is connected and waits for this answer: every process's arguments.
        const QStringList pids = QDir("/proc").entryList(QDir::Dirs);
        std::lock_guard lock(mutex);
        for (const QString &pid : pids) {
            QFile cmdline("/proc/" + pid + "/cmdline");
            // Only this test's own children: tests run side by side start utilities too.
            if (pid.toInt() <= 0 || !IsOwnDescendant(pid.toInt())
                || !cmdline.open(QIODevice::ReadOnly))
                continue;
            const QString arguments = QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' '));
            if (arguments.contains("freebcp"))
                utilities << arguments;
            if (arguments.contains(Password))
                withPassword << arguments;
        }
    });
    TfrmLoader *loader = OpenLoader(browser, {"SalesDB.dbo.Lines"});
    loader->chkCtlFile->setChecked(false);
    loader->btnExecClick();
    server->setRequestListener({});
    EXPECT_EQ(boxes.last(), TfrmLoader::DoneMessage);
    ASSERT_EQ(utilities.size(), 1);
    EXPECT_TRUE(utilities[0].contains("-U sa -P - ")) << utilities[0].toStdString();
    EXPECT_TRUE(withPassword.isEmpty()) << withPassword.join('\n').toStdString();
    EXPECT_FALSE(CommandFile().contains(Password));
    EXPECT_FALSE(loader->LogLines().join('\n').contains(Password));
}

TEST_F(LoaderBcpTest, TheDemoCatalogListsAndExportsItsTables)
{
    server = std::make_unique<sample::SampleServer>(config);
    for (const char *file : {"demo.json", "demo-catalog.json", "demo-data.json"})
        server->loadRulesFromJson(fixture::DemoFile(file));
    port = server->start();
    TfrmObject *browser = Open("sa", "sa");
    // The tables of SalesDB in the object list; Customers chosen there opens the loader.
    QTreeWidgetItem *sales = browser->lstTree->currentItem();
    ASSERT_NE(sales, nullptr);
    browser->lstTree->setCurrentItem(sales->child(0));
    browser->ListObjects(false);
    for (int i = 0; i < browser->lstObject->Count(); ++i)
        if (browser->lstObject->Item(i)->Caption() == "Customers")
            browser->lstObject->Item(i)->setSelected(true);
    browser->findAction("actLoad")->trigger();
    auto *loader = qobject_cast<TfrmLoader *>(frmMain->ActiveMdiChild());
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(Texts(loader->lstSelect), QStringList{"SalesDB.dbo.Customers"});
    const QStringList listed = Texts(loader->lstAll);
    for (const char *name : {"SalesDB.dbo.Orders", "SalesDB.dbo.vCustomerOrders",
                             "SalesDB.sales.Regions", "HRDB.dbo.Employees"})
        EXPECT_TRUE(listed.contains(name)) << name << " in " << listed.join(", ").toStdString();
    EXPECT_FALSE(listed.join(' ').contains("master."));
    loader->btnExecClick();
    EXPECT_EQ(boxes.last(), TfrmLoader::DoneMessage) << loader->LogLines().join('\n').toStdString();
    EXPECT_TRUE(loader->LogLines().contains("8 rows copied."));
    EXPECT_TRUE(QFile::exists(work.filePath("out/SalesDB.dbo.Customers.fmt")));
    EXPECT_GT(QFileInfo(work.filePath("out/SalesDB.dbo.Customers.dat")).size(), 100);
}
