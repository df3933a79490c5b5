// The object list window's connection lifecycle against the sample server: captions, the
// default database, the task-bar text, the connection combo on close, the layout.
#include "objectwindow_fixture.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "mainwin/fobject_keys.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace fixture;

// Each trailing number is the length of "text@server". At 12 the joined text is kept whole. At 13
// and 19 it is cut to its first ten characters plus an ellipsis, so "abcdefg@SRV01" becomes
// "abcdefg@SR…".
TEST(ObjectWindowTaskText, LongTextsAreCutToTenCharactersAndAnEllipsis)
{
    EXPECT_EQ(TfrmObject::TaskButtonText("abcdefghijklm", "SRV01"), "abcdefghij…"); // 19
    EXPECT_EQ(TfrmObject::TaskButtonText("abcdef", "SRV01"), "abcdef@SRV01");       // 12
    EXPECT_EQ(TfrmObject::TaskButtonText("abcdefg", "SRV01"), "abcdefg@SR…");       // 13
}

// With an empty user and password the logon is integrated. The rule answers the suser_sname()
// query, and the login name it returns is used in place of the user in the caption, the combo and
// the task-bar text.
TEST_F(ObjectWindowTest, EmptyUserShowsTheLoginNameReadFromTheServer)
{
    config.user = "";
    config.password = "";
    Rule(Answer("^\\s*select suser_sname\\(\\)\\s*$", {Names("n", {"CORP\\tanaka"})}));
    Start();
    TfrmObject *window = nullptr;
    try {
        window = Open("", "", "HRDB");
    } catch (const Exception &error) {
        // GTEST_SKIP returns from the test body, so `window` is never used while it is null.
        GTEST_SKIP() << "the sample server offers no integrated login: "
                     << error.message().toStdString();
    }
    const QString connection = "CORP\\tanaka @ " + Host() + ".HRDB";
    EXPECT_EQ(window->windowTitle(), "オブジェクトリスト - " + connection);
    EXPECT_EQ(frmMain->cmbDBName->currentText(), connection);
    ASSERT_NE(window->TaskButton, nullptr);
    EXPECT_EQ(window->TaskButton->text(), TfrmObject::TaskButtonText("CORP\\tanaka", Host()));
    EXPECT_TRUE(window->DataModule->Connection->WindowsAuth);
}

// No database is passed, so the logon goes to master. The login's default database (SalesDB) is
// then read from syslogins and shown in the caption.
TEST_F(ObjectWindowTest, NoDatabaseLogsOnToMasterAndShowsTheLoginsDefault)
{
    Start();
    TfrmObject *window = Open();
    const QList<sample::Login> logins = server->logins();
    ASSERT_FALSE(logins.isEmpty());
    EXPECT_EQ(logins.last().database, "master");
    EXPECT_EQ(window->windowTitle(), "オブジェクトリスト - sa @ " + Host() + ".SalesDB");
    // MakeConnCaption with no owner or name and true gives "user @ host.database". With owner and
    // name and false it gives "owner.name @ host" without a database.
    EXPECT_EQ(window->MakeConnCaption("", "", true), "sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(window->MakeConnCaption("dbo", "Orders", false), "dbo.Orders @ " + Host());
    EXPECT_EQ(Sent("syslogins").value(0),
              "select dbname from master.dbo.syslogins where name = N'sa'");
    EXPECT_EQ(window->ServerVersion, 9);
    EXPECT_EQ(window->GetDefaultSchema(), "dbo");
    EXPECT_GT(window->SPID, 0);
}

// The syslogins query returns no row, so the caption falls back to master.
TEST_F(ObjectWindowTest, WithoutADefaultDatabaseRowTheWindowUsesMaster)
{
    loginDefaultDatabase.clear();
    Rule(Answer("from master\\.dbo\\.syslogins", {Names("dbname", {})}));
    Start();
    TfrmObject *window = Open();
    EXPECT_EQ(window->windowTitle(), "オブジェクトリスト - sa @ " + Host() + ".master");
}

TEST_F(ObjectWindowTest, FailedLogonRegistersNothing)
{
    Start();
    // A wrong password throws out of Open, and neither the combo nor the MDI area keeps an entry.
    EXPECT_THROW(Open("sa", "wrong"), Exception);
    EXPECT_EQ(frmMain->cmbDBName->count(), 0);
    EXPECT_TRUE(frmMain->MdiChildren().isEmpty());
}

TEST_F(ObjectWindowTest, ClosingOneOfTwoSelectsTheOtherAndClosingTheLastClearsTheCombo)
{
    Start();
    TfrmObject *first = Open("sa", "sa", "SalesDB");
    TfrmObject *second = Open("sa", "sa", "HRDB");
    ASSERT_EQ(frmMain->cmbDBName->count(), 2);
    // The window opened last is the combo's current entry.
    EXPECT_EQ(frmMain->cmbDBName->currentText(), "sa @ " + Host() + ".HRDB");

    // Closing the current window makes the remaining one current, both in the combo and as the
    // current object form.
    CloseWindow(second);
    ASSERT_EQ(frmMain->cmbDBName->count(), 1);
    EXPECT_EQ(frmMain->cmbDBName->currentText(), "sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(frmMain->CurrentObjectForm(), first);

    CloseWindow(first);
    EXPECT_EQ(frmMain->cmbDBName->count(), 0);
    // Once the combo is empty its index is -1, so no entry stays selected.
    EXPECT_EQ(frmMain->cmbDBName->currentIndex(), -1);
    EXPECT_TRUE(frmMain->MdiChildren().isEmpty());
}

// Two windows on the same user, server and database: each entry of the combo stands for its
// own window, and either can be made current.
TEST_F(ObjectWindowTest, TwoWindowsOnOneConnectionCanEachBeActivated)
{
    Start();
    // Shown, without its first logon dialog.
    SetModalDialogHook([](QDialog &) { return int(QDialog::Rejected); });
    frmMain->show();
    QCoreApplication::processEvents();
    SetModalDialogHook({});
    TfrmObject *first = Open("sa", "sa", "HRDB");
    TfrmObject *second = Open("sa", "sa", "HRDB");
    ASSERT_EQ(frmMain->cmbDBName->count(), 2);
    // Both entries read the same, so only their position ties each one to its window.
    ASSERT_EQ(frmMain->cmbDBName->itemText(0), frmMain->cmbDBName->itemText(1));
    // Each window is activated twice in alternation, which checks the switch in both directions.
    for (TfrmObject *window : {first, second, first, second}) {
        frmMain->ShowMdiChild(window);
        QCoreApplication::processEvents();
        EXPECT_EQ(frmMain->CurrentObjectForm(), window);
        EXPECT_EQ(frmMain->ActiveMdiChild(), window);
    }
    // Choosing the first entry in the combo fronts the first window.
    frmMain->cmbDBName->setCurrentIndex(0);
    // The change handler is called directly after the index is set, and the events it queues are
    // processed before the checks.
    frmMain->cmbDBNameChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(frmMain->ActiveMdiChild(), first);
    EXPECT_EQ(frmMain->CurrentObjectForm(), first);
}

TEST_F(ObjectWindowTest, AfterTheLogonTheTreeHasTheFocus)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    EXPECT_EQ(window->focusWidget(), window->lstTree);
}

TEST_F(ObjectWindowTest, CloseStoresTreeModeAndEmptiesTheCopiedObjects)
{
    Start();
    TfrmObject *window = Open();
    // The TreeMode set here is the value that Close writes under "Disp" in the server's tree key.
    window->TreeMode = 1;
    CopyObjects << TCopyObjectList{"HRDB", "dbo", "Staff", 45};
    CloseWindow(window);
    // Closing the window also empties the global CopyObjects list.
    EXPECT_TRUE(CopyObjects.isEmpty());
    ASSERT_TRUE(AppRegistry->OpenKey(ObjectTreeKey(Host()), false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("Disp", -1), 1);
    AppRegistry->CloseKey();

    // The next window on that server starts in the stored mode.
    TfrmObject *again = Open();
    // The stored mode (1) is read back on the next Open and shown in cmbTree.
    EXPECT_EQ(again->TreeMode, 1);
    EXPECT_EQ(again->cmbTree->currentIndex(), 1);
}

TEST_F(ObjectWindowTest, AutomaticTransactionIsStartedAndCommittedAtClose)
{
    AppOption.AutoTran = true;
    Start();
    TfrmObject *window = Open();
    EXPECT_TRUE(window->DataModule->Connection->inTransaction());
    // Only statements sent from here on are recorded, so the commit found must come from the
    // close.
    server->clearRecorded();
    CloseWindow(window);
    EXPECT_FALSE(Sent("commit").isEmpty());
}

TEST_F(ObjectWindowTest, ObjectMenuSitsBetweenEditAndViewAndCopiesOnlyCommandItems)
{
    Start();
    TfrmObject *window = Open();
    const QList<QAction *> bar = frmMain->menuBar()->actions();
    const qsizetype at = bar.indexOf(window->mnuObject->menuAction());
    // These two asserts make sure both neighbours exist before at - 1 and at + 1 are read.
    ASSERT_GT(at, 0);
    ASSERT_LT(at + 1, bar.size());
    EXPECT_EQ(bar.at(at - 1)->menu()->objectName(), "mnuEdit");
    EXPECT_EQ(bar.at(at + 1)->menu()->objectName(), "mnuView");

    // Without user commands or reports nothing is copied, least of all the setup items.
    EXPECT_TRUE(window->mnuCommand->actions().isEmpty());
    EXPECT_TRUE(window->mnuReport->actions().isEmpty());
    // The new action goes before the first of the main menu's command items. After the copy the
    // window holds only this one, so the items that were already there are not copied.
    QAction *command = new QAction("集計", frmMain->mnuCommand);
    frmMain->mnuCommand->insertAction(frmMain->mnuCommand->actions().first(), command);
    window->CopyCommandMenu();
    ASSERT_EQ(window->mnuCommand->actions().size(), 1);
    EXPECT_EQ(window->mnuCommand->actions().first()->text(), "集計");
}
