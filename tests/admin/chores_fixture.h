// The backup, restore, attach and database list windows on the sample server: the demo's
// answers after the test's own rules, the execution window
// closing by itself, the message boxes answered without showing and the file dialogs answered
// by the test.
#pragma once

#include "toolwindow_fixture.h"

#include "admin/dvservertask.h"
#include "admin/register_admin.h"
#include "core/dvoptions.h"

class ChoresTest : public ToolWindowTest
{
protected:
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        RegisterAdminWindows();
        AppOption.ShowDDL = false;
        AppOption.CloseDDL = true;
        AppOption.UserLowerName = true;
        previousDialog = AdminFileDialog;
        AdminFileDialog
            = [this](QWidget *, const QString &title, const QString &start, const QString &, bool) {
                  dialogs << title + u'|' + start;
                  return chosenFile;
              };
    }

    void TearDown() override
    {
        AdminFileDialog = previousDialog;
        ToolWindowTest::TearDown();
    }

    // The test's rules first, then the demo's (demo*.json), then the catalog's; an object list
    // window on the connection's database SalesDB; the record emptied.
    TfrmObject *OpenAt(const QString &version = "9.00.3042.00")
    {
        config.version = version;
        if (!server)
            server = std::make_unique<sample::SampleServer>(config);
        fixture::LoadDemoRules(*server);
        Start();
        TfrmObject *window = Open("sa", "sa", "SalesDB");
        server->clearRecorded();
        return window;
    }

    TAdminFileDialog previousDialog;
    QStringList dialogs;
    QString chosenFile;
};
