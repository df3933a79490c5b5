// A sample server that answers the catalog statements of the object list window, a main
// window, and helpers to open object list windows on it and read what they sent.
#pragma once

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "core/dvglobals.h"
#include "core/dvoptions.h"
#include "sampleserver/sampleserver.h"
#include "tests/support/registryfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace fixture {

inline sample::ResultSet Names(const QString &column, const QStringList &names)
{
    sample::ResultSet set;
    set.columns = {{column, "nvarchar(128)"}};
    for (const QString &name : names)
        set.rows << QVariantList{name};
    return set;
}

inline sample::Rule Answer(const QString &pattern, const QList<sample::ResultSet> &sets)
{
    sample::Rule rule;
    rule.pattern = pattern;
    sample::Answer answer;
    answer.resultSets = sets;
    rule.answers = {answer};
    return rule;
}

inline sample::Rule Done(const QString &pattern, qint64 rows = 0)
{
    sample::Rule rule;
    rule.pattern = pattern;
    sample::Answer answer;
    answer.rowCount = rows;
    rule.answers = {answer};
    return rule;
}

// A server error (severity 16) of the number and text.
inline sample::Rule Fails(const QString &pattern, int number, const QString &text)
{
    sample::Rule rule;
    rule.pattern = pattern;
    sample::Answer answer;
    sample::Message message;
    message.number = number;
    message.severity = 16;
    message.text = text;
    answer.messages = {message};
    rule.answers = {answer};
    return rule;
}

// One row of a listing: type letters, name, database, owner, type letters, then the layout's
// further columns.
inline sample::ResultSet ListingRows(const QList<QStringList> &rows, int extraColumns)
{
    sample::ResultSet set;
    set.columns = {{"xtype", "nvarchar(2)"},
                   {"name", "nvarchar(128)"},
                   {"db", "nvarchar(128)"},
                   {"owner", "nvarchar(128)"},
                   {"xtype2", "nvarchar(2)"}};
    for (int i = 0; i < extraColumns; ++i)
        set.columns << sample::Column{QStringLiteral("c%1").arg(i), "nvarchar(200)"};
    for (const QStringList &row : rows) {
        QVariantList values;
        for (const QString &v : row)
            values << v;
        while (values.size() < set.columns.size())
            values << QString();
        set.rows << values;
    }
    return set;
}

// The source tree's sampleserver folder, found upwards from the test binary.
inline QString DemoFile(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath());
    for (int i = 0; i < 5; ++i) {
        const QString path = dir.filePath("sampleserver/" + name);
        if (QFileInfo::exists(path))
            return path;
        if (!dir.cdUp())
            break;
    }
    return QString();
}

// Every rule file of the demo (demo*.json), in name order, as `make run` passes them.
inline void LoadDemoRules(sample::SampleServer &server)
{
    const QDir folder = QFileInfo(DemoFile("demo.json")).dir();
    for (const QString &file : folder.entryList({"demo*.json"}, QDir::Files, QDir::Name))
        server.loadRulesFromJson(folder.filePath(file));
}

} // namespace fixture

class ObjectWindowTest : public ::testing::Test
{
protected:
    // What the server is: its version and databases; a test may change them before Start().
    sample::Config config;
    QStringList accessible = {"master", "model", "SalesDB", "HRDB", "tempdb"};
    QString loginDefaultDatabase = "SalesDB";

    void SetUp() override
    {
        ResetRegistry();
        config.user = "sa";
        config.password = "sa";
        config.serverName = "SAMPLE";
        config.databases = {"master", "tempdb", "model", "msdb", "SalesDB", "HRDB"};
        main = std::make_unique<TfrmMain>();
        AppOption.TypeTable = AppOption.TypeIndex = AppOption.TypeView = AppOption.TypeProc = true;
        AppOption.TypeFunc = AppOption.TypeTrigger = AppOption.TypeSynonym = true;
        AppOption.TypeConst = true;
        AppOption.AutoTran = false;
        AppOption.TreeSort = 0;
        AppOption.UserFirst = false;
        AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
        ForcedServerVersion = 0;
    }

    void TearDown() override
    {
        CloseAll();
        main.reset();
        server.reset();
    }

    // Starts the server with the catalog rules (tests add their own rules first).
    void Start()
    {
        if (!server)
            server = std::make_unique<sample::SampleServer>(config);
        server->setConfig(config);
        using namespace fixture;
        server->addRule(Answer("has_dbaccess\\(name\\) = 1", {Names("name", accessible)}));
        server->addRule(
            Answer("from master\\.dbo\\.syslogins", {Names("dbname", {loginDefaultDatabase})}));
        server->addRule(Answer("^\\s*select user_name\\(\\)\\s*$", {Names("u", {"dbo"})}));
        server->addRule(Answer("default_schema_name", {Names("s", {"dbo"})}));
        server->addRule(
            Answer("SERVERPROPERTY\\(N'productversion'\\)", {Names("v", {config.version})}));
        server->addRule(Done("^\\s*set showplan_\\w+ off\\s*$"));
        port = server->start();
    }

    // Starts the server with the demo's rule files, as `make run` does, and opens an object
    // list window on the database.
    TfrmObject *StartDemoServer(const QString &database)
    {
        server = std::make_unique<sample::SampleServer>(config);
        fixture::LoadDemoRules(*server);
        port = server->start();
        return Open("sa", "sa", database);
    }

    // Adds a rule before the catalog rules (call before Start()).
    void Rule(const sample::Rule &rule)
    {
        if (!server)
            server = std::make_unique<sample::SampleServer>(config);
        server->addRule(rule);
    }

    QString Host() const { return QStringLiteral("127.0.0.1,%1").arg(port); }

    TfrmObject *Open(const QString &user = "sa", const QString &password = "sa",
                     const QString &database = QString())
    {
        return new TfrmObject(frmMain, Host(), password, user, database);
    }

    // Starts the server, opens an object list window and forgets what the logon sent.
    TfrmObject *Connect()
    {
        Start();
        TfrmObject *window = Open();
        server->clearRecorded();
        return window;
    }

    static void ProcessDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void CloseWindow(TfrmObject *window)
    {
        QWidget *frame = window->parentWidget() ? window->parentWidget() : window;
        frame->close();
        ProcessDeletes();
    }

    void CloseAll()
    {
        if (!frmMain)
            return;
        for (QWidget *child : frmMain->MdiChildren())
            if (auto *object = qobject_cast<TfrmObject *>(child))
                CloseWindow(object);
        ProcessDeletes();
    }

    // The batches the server received whose text matches the pattern.
    QStringList Sent(const QString &pattern = QString()) const
    {
        QStringList texts;
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
        for (const sample::Recorded &r : server->recorded())
            if (r.kind == QLatin1String("batch")
                && (pattern.isEmpty() || re.match(r.text).hasMatch()))
                texts << r.text;
        return texts;
    }

    std::unique_ptr<sample::SampleServer> server;
    std::unique_ptr<TfrmMain> main;
    quint16 port = 0;
};
