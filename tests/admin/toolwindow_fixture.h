// An object list window on the sample server for the tool windows of the main window: the
// tool-window table emptied for the test to register its windows, the message boxes answered
// without showing (their texts kept), and the tool windows freed at the end.
#pragma once

#include "tests/mainwin/objectwindow_fixture.h"

#include "core/dvmsgbox.h"
#include "mainwin/dvtoolwindows.h"

class ToolWindowTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        ClearToolWindowTable();
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return answer;
        });
    }

    void TearDown() override
    {
        if (frmMain)
            for (QWidget *child : frmMain->MdiChildren())
                if (!qobject_cast<TfrmObject *>(child))
                    delete child->parentWidget();
        ProcessDeletes();
        SetMessageBoxAnswerer({});
        ClearToolWindowTable();
        ObjectWindowTest::TearDown();
    }

    QStringList boxes;
    int answer = IDOK;
};
