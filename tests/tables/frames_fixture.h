// A host window for the storage, dependency and privileges frames on an object list window
// logged on to the sample server, and rules in one line for the catalog answers they read.
#pragma once

#include "tests/mainwin/objectwindow_fixture.h"

#include "mainwin/dvform.h"
#include "tables/rcross.h"
#include "tables/rgrant.h"
#include "tables/rstorage.h"

#include "core/dvmsgbox.h"
#include "mainwin/dvwindowtable.h"

#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QVBoxLayout>

// The window of one object kind that embeds the three frames on pages of its own, as the
// definition windows do.
class TFrameHost : public TdvForm
{
    Q_OBJECT

public:
    TFrameHost(QObject *owner, uint8_t kind)
        : TdvForm(owner)
    {
        SetImageIndex(kind);
        auto *layout = new QVBoxLayout(this);
        auto *pages = new QTabWidget(this);
        fraStorage = new TfraStorage(this);
        fraCross = new TfraCross(this);
        fraGrant = new TfraGrant(this);
        pages->addTab(fraStorage, QStringLiteral("領域情報"));
        pages->addTab(fraCross, QStringLiteral("依存関係"));
        pages->addTab(fraGrant, QStringLiteral("権限"));
        layout->addWidget(pages);
        Setup();
    }

    // The privileges page reloads as the windows' Reload does.
    void Reload(QObject *) override
    {
        ++reloads;
        fraGrant->LoadGrants(database, schema, name);
    }

    TfraStorage *fraStorage = nullptr;
    TfraCross *fraCross = nullptr;
    TfraGrant *fraGrant = nullptr;
    QString database, schema, name;
    int reloads = 0;
};

namespace fixture {

inline sample::ResultSet Rows(const QStringList &columns, const QList<QVariantList> &rows)
{
    sample::ResultSet set;
    for (const QString &column : columns)
        set.columns << sample::Column{column, "nvarchar(128)"};
    set.rows = rows;
    return set;
}

inline sample::Rule InDatabase(sample::Rule rule, const QString &database)
{
    rule.database = database;
    return rule;
}

} // namespace fixture

class FramesTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.UserLowerName = true;
        AppOption.ShowStorageSource = true;
        AppOption.CrossLevel = 3;
        AppOption.OpenMode = 0;
        ClearObjectWindowTable();
        previousAnswerer = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer(previousAnswerer);
        ClearObjectWindowTable();
        ObjectWindowTest::TearDown();
    }

    // Starts the server at a version and opens an object list window on a database.
    TfrmObject *OpenAt(const QString &version, const QString &database = "SalesDB")
    {
        config.version = version;
        Start();
        window = Open("sa", "sa", database);
        server->clearRecorded();
        return window;
    }

    // Starts the server with every demo rule file, as the demo does, and opens an object list
    // window on SalesDB.
    void StartDemo()
    {
        server = std::make_unique<sample::SampleServer>(config);
        fixture::LoadDemoRules(*server);
        port = server->start();
        window = Open("sa", "sa", "SalesDB");
    }

    TFrameHost *Host(uint8_t kind) { return new TFrameHost(window, kind); }

    TfrmObject *window = nullptr;
    QStringList boxes;
    TMessageBoxAnswerer previousAnswerer;
};
