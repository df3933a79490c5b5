// The main window: first paint with the command line, layout under "GUI\MAIN", shut-down,
// and the services other windows use.
#include "mainwin_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvlistview.h"
#include "controls/dvstatusbar.h"
#include "core/dvapplication.h"
#include "core/dvoptions.h"
#include "mainwin/fmain.h"
#include "tests/support/registryfixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// Tests drive TfrmMain from construction through first paint, layout restore and save, and close.
// They cover the logon and version switches on the command line, and what close writes under
// MainKey and to the history index. They also cover the services other windows call: child lookup
// by caption, status texts, the connection combo, task buttons, the window menu and the edit
// commands. Every window comes from Create, so its switches are in place before any paint, and
// logon dialogs and message boxes are answered by hooks so no test waits for input.
const QString MainKey = ProductKey + QStringLiteral("\\GUI\\MAIN");

class MainWindowTest : public MainWinTest
{
protected:
    // The command line is set right after construction and before any show or FormPaint, because
    // the first paint is what reads the switches; the default empty list means no switches at all.
    std::unique_ptr<TfrmMain> Create(const QStringList &arguments = {})
    {
        auto main = std::make_unique<TfrmMain>();
        main->SetCommandLine(arguments);
        return main;
    }

    // A settings tree of the current version keeps its window layouts at start.
    void KeepLayouts()
    {
        // Writing Version under ProductKey is what lets the next Create use the values a test
        // stores under MainKey instead of starting from defaults.
        ASSERT_TRUE(AppRegistry->OpenKey(ProductKey, true));
        AppRegistry->WriteInteger("Version", 80004);
        AppRegistry->CloseKey();
    }

    // An MDI child with a caption.
    QWidget *AddChild(TfrmMain &main, const QString &caption)
    {
        auto *child = new QWidget;
        child->setWindowTitle(caption);
        // AddMdiChild hands back the MDI frame, and showing it puts the child in front; later
        // children therefore stand in front of earlier ones, which the caption lookup test relies
        // on.
        main.AddMdiChild(child)->show();
        return child;
    }
};

} // namespace

TEST_F(MainWindowTest, LogonSwitchWithUserConnectsWithoutTheDialog)
{
    // The hook would reject, yet the dialog count stays at zero: a switch carrying user, password
    // and server (sa, pw, srv) connects without asking.
    OnLogonDialog([](TfrmLogon &dialog) { return int(QDialog::Rejected); });
    auto main = Create({"/u=sa/pw@srv"});
    main->FormPaint();
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].user, "sa");
    EXPECT_EQ(opened[0].password, "pw");
    EXPECT_EQ(opened[0].server, "srv");
    // A second paint leaves opened at one entry, so the start-up logon is tied to the first paint
    // only.
    main->FormPaint(); // runs once
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(MainWindowTest, FailedSwitchLogonOpensTheDialogFilledIn)
{
    // The first connection attempt fails, so the dialog opens with the switch's values filled in
    // and one message box reports the failure; upper-case /U works like the lower-case /u above.
    failNext = 1;
    OnLogonDialog([](TfrmLogon &dialog) {
        EXPECT_EQ(dialog.txtUserID->text(), "sa");
        EXPECT_EQ(dialog.txtPassword->text(), "pw");
        EXPECT_EQ(dialog.txtServer->text(), "srv");
        dialog.actCancelExecute();
        return dialog.result();
    });
    auto main = Create({"/U=sa/pw@srv"});
    main->FormPaint();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(MainWindowTest, LogonSwitchWithoutUserOpensTheDialog)
{
    OnLogonDialog([](TfrmLogon &dialog) {
        EXPECT_TRUE(dialog.txtServer->text().isEmpty()); // the switch pre-fills nothing
        dialog.actCancelExecute();
        return dialog.result();
    });
    // An empty user before @ makes the switch fall back to the plain dialog, and cancelling it
    // opens no connection.
    auto main = Create({"/U=@srv"});
    main->FormPaint();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(opened.isEmpty());
}

// A settings file that could not be read is told before the logon dialog shows the logon
// that was lost with it.
TEST_F(MainWindowTest, ADamagedSettingsFileIsReportedBeforeTheLogonDialog)
{
    InstallSettingsNotices();
    // The hive text has a value line that does not parse, so reading the current-user settings
    // fails and a notice is raised.
    WriteHiveFile(
        registry::Hive::CurrentUser,
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"V\"=dw");
    QStringList order;
    SetMessageBoxAnswerer([&](const TMessageBoxCall &call) {
        order << call.Text;
        return IDOK;
    });
    OnLogonDialog([&](TfrmLogon &) {
        order << QStringLiteral("logon");
        return int(QDialog::Rejected);
    });
    auto main = Create();
    // Events queued during construction are delivered before FormPaint, so order holds the notice
    // text first and logon second.
    QCoreApplication::processEvents();
    main->FormPaint();
    // The hooks are removed before the assertions, because a failing ASSERT returns at once and
    // would leave them in place for later tests.
    RemoveSettingsNotices();
    ASSERT_EQ(order.size(), 2) << order.join('|').toStdString();
    EXPECT_TRUE(order[0].startsWith(QStringLiteral("設定ファイル「"))) << order[0].toStdString();
    EXPECT_TRUE(order[0].contains(QStringLiteral("既定の設定で起動しました")));
    EXPECT_EQ(order[1], QStringLiteral("logon"));
}

// The logon dialog at start stands centred on the main window, the focus (shown) in the first
// empty field of user, password and server.
TEST_F(MainWindowTest, TheLogonDialogIsCentredWithTheFocusWhereTypingBegins)
{
    struct Seen
    {
        QPoint centre;
        QString focus;
        bool keyboardFocus = false;
    };
    QList<Seen> seen;
    // The hook shows the dialog and processes events so its geometry and focus settle, records
    // them, then hides and rejects it so start-up goes on.
    SetModalDialogHook([&](QDialog &dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        QWidget *focus = dialog.focusWidget();
        seen.append({dialog.frameGeometry().center(), focus ? focus->objectName() : QString(),
                     dialog.testAttribute(Qt::WA_KeyboardFocusChange)});
        dialog.hide();
        return int(QDialog::Rejected);
    });
    auto main = Create();
    main->setGeometry(100, 80, 700, 600);
    // Showing the window runs the start-up logon by itself, so seen already has one entry without
    // a call to FormPaint.
    main->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1);
    // Two pixels of Manhattan distance allow for rounding when the dialog is centred on the frame.
    EXPECT_LE((seen[0].centre - main->frameGeometry().center()).manhattanLength(), 2);
    // With nothing stored all three fields are empty, so the focus goes to the first one, the user
    // field.
    EXPECT_EQ(seen[0].focus, "txtUserID");
    EXPECT_TRUE(seen[0].keyboardFocus);

    // The last logon fills user and server: the password comes next; with Windows
    // authentication and no server, the server.
    ASSERT_TRUE(AppRegistry->OpenKey(ProductKey + "\\DATABASE", true));
    AppRegistry->WriteString("UserID", "sa");
    AppRegistry->WriteString("Server", "SRV");
    AppRegistry->CloseKey();
    // The action reopens the dialog, which reads the stored last logon: user sa and server SRV are
    // filled, so the password is the first empty field.
    main->actDBLogonExecute();
    ASSERT_TRUE(AppRegistry->OpenKey(ProductKey + "\\DATABASE", true));
    AppRegistry->WriteString("Windows", "-1");
    AppRegistry->WriteString("Server", "");
    AppRegistry->CloseKey();
    main->actDBLogonExecute();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[1].focus, "txtPassword");
    EXPECT_EQ(seen[2].focus, "txtServer");
}

TEST_F(MainWindowTest, VersionSwitchForcesTheServerVersion)
{
    OnLogonDialog([](TfrmLogon &dialog) { return int(QDialog::Rejected); });
    // Reset first, so that /V=x can be seen putting the value back to 0 rather than keeping the 9
    // set by /V=9.
    ForcedServerVersion = 0;
    Create({"/V=9"})->FormPaint();
    EXPECT_EQ(ForcedServerVersion, 9);
    Create({"/V=x"})->FormPaint();
    EXPECT_EQ(ForcedServerVersion, 0);
}

TEST_F(MainWindowTest, FirstExitCreatesLayoutAndHistoryIndex)
{
    // The tree starts without MainKey, so a key found after close must have been written by the
    // shut-down.
    ASSERT_FALSE(AppRegistry->KeyExists(MainKey));
    auto main = Create();
    const QString index = QDir(AppOption.TempDir).filePath("SQLLOG.IDX");
    // Removed first, so the later read checks a file written by this close and not one left from
    // an earlier run.
    QFile::remove(index);
    SQLHistory = QStringList{"SQLLOG2.SQL", "SQLLOG1.SQL"};
    main->close();
    // ShutdownErrors collects one message per failed shut-down step; it is joined into the failure
    // output to name the step.
    EXPECT_TRUE(main->ShutdownErrors().isEmpty())
        << main->ShutdownErrors().join('\n').toStdString();
    EXPECT_TRUE(AppRegistry->KeyExists(MainKey));
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The history is written in list order, one name per line, each ending in CR LF: SQLLOG2
    // before SQLLOG1.
    EXPECT_EQ(file.readAll(), "SQLLOG2.SQL\r\nSQLLOG1.SQL\r\n");
    // The next start reads the index back.
    SQLHistory.clear();
    // Constructing the next window reads the index back, before any show or paint.
    auto next = Create();
    EXPECT_EQ(SQLHistory, (QStringList{"SQLLOG2.SQL", "SQLLOG1.SQL"}));
}

TEST_F(MainWindowTest, EveryShutdownStepRunsAndFailuresAreReported)
{
    auto main = Create();
    // A plain file named not-a-folder is created so that a path beneath it cannot be made into
    // folders.
    const QString blocker = QDir(AppOption.TempDir).filePath("not-a-folder");
    QDir().mkpath(AppOption.TempDir);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Making the temporary folder fails here on any platform, since work would sit inside a file.
    AppOption.TempDir = blocker + "/work/"; // below a file: cannot be created
    AppOption.SQLBuf = 4321;
    main->close();
    // That single failure yields one error and one message box, while the steps that save the
    // layout and options still run.
    EXPECT_EQ(main->ShutdownErrors().size(), 1);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(AppRegistry->KeyExists(MainKey)); // the layout was still saved
    ASSERT_TRUE(AppRegistry->OpenKey(ProductKey, false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("SQLBuf", 0), 4321); // and the options
    AppRegistry->CloseKey();
}

TEST_F(MainWindowTest, StoredLayoutIsRestored)
{
    KeepLayouts();
    ASSERT_TRUE(AppRegistry->OpenKey(MainKey, true));
    // Whatever WindowState 1 stands for, the window is expected to come up not minimized and at
    // the stored 700 by 600.
    AppRegistry->WriteInteger("WindowState", 1);
    AppRegistry->WriteInteger("Left", 10);
    AppRegistry->WriteInteger("Top", 20);
    AppRegistry->WriteInteger("Width", 700);
    AppRegistry->WriteInteger("Height", 600);
    // WorkSpaceSize 5000 is larger than the central widget, and the list is expected at half the
    // central height, 600 at most giving 300 or less.
    AppRegistry->WriteInteger("WorkSpaceSize", 5000);
    AppRegistry->WriteBool("TaskBar", false);
    AppRegistry->WriteBool("pnlEditVisible", false);
    AppRegistry->CloseKey();
    // Rejecting the start-up logon keeps show from waiting on the dialog.
    OnLogonDialog([](TfrmLogon &) { return int(QDialog::Rejected); });
    auto main = Create();
    main->show();
    EXPECT_FALSE(main->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(main->size(), QSize(700, 600));
    EXPECT_EQ(main->lstWorkSpace->height(), main->centralWidget()->height() / 2);
    EXPECT_TRUE(main->scrTask->isHidden());
    EXPECT_FALSE(main->mnuTaskBar->isChecked());
    EXPECT_TRUE(main->pnlEdit->isHidden());
    EXPECT_FALSE(main->pnlDB->isHidden());
}

TEST_F(MainWindowTest, HiddenWorkSpaceKeepsItsStoredSize)
{
    KeepLayouts();
    ASSERT_TRUE(AppRegistry->OpenKey(MainKey, true));
    AppRegistry->WriteBool("WorkSpace", false);
    AppRegistry->WriteInteger("WorkSpaceSize", 120);
    AppRegistry->CloseKey();
    OnLogonDialog([](TfrmLogon &) { return int(QDialog::Rejected); });
    auto main = Create();
    main->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(main->lstWorkSpace->isHidden());
    // With the list hidden, SaveLayout writes back the stored 120 and not a size measured from the
    // hidden widget.
    main->SaveLayout();
    ASSERT_TRUE(AppRegistry->OpenKey(MainKey, false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("WorkSpaceSize", 0), 120);
    AppRegistry->CloseKey();
}

TEST_F(MainWindowTest, ToolBarMenuNamesAndTogglesEachBar)
{
    auto main = Create();
    const QList<QAction *> items = main->mnuToolBars->actions();
    QStringList captions;
    for (QAction *item : items)
        captions.append(item->text());
    // The toolbar menu lists the bars in this fixed order, so index 4 is the new-object bar.
    EXPECT_EQ(captions, (QStringList{"標準", "編集", "ツール", "管理", "新規作成"}));
    // Trigger toggles a checkable action, so the checked item goes unchecked and hides pnlNewObj
    // while pnlDB stays shown.
    items.at(4)->setChecked(true); // as the display menu shows a visible bar
    items.at(4)->trigger();
    EXPECT_TRUE(main->pnlNewObj->isHidden());
    EXPECT_FALSE(main->pnlDB->isHidden());
}

TEST_F(MainWindowTest, FloatingToolBarRoundTrips)
{
    KeepLayouts();
    QRect floated;
    {
        // This window is destroyed at the end of the block, after close has saved the floating
        // bar's geometry; the second window restores it.
        auto main = Create();
        main->show();
        // Tool and frameless flags detach pnlTool from the main window, which isFloating then
        // reports.
        main->pnlTool->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        main->pnlTool->setGeometry(300, 200, 180, 40);
        main->pnlTool->show();
        ASSERT_TRUE(main->pnlTool->isFloating());
        floated = main->pnlTool->geometry();
        main->close();
    }
    auto main = Create();
    EXPECT_TRUE(main->pnlTool->isFloating());
    EXPECT_EQ(main->pnlTool->geometry(), floated);
    // Checked on its own so that both geometries cannot match while both sit at some other place:
    // the restored corner is the 300, 200 that was set.
    EXPECT_EQ(floated.topLeft(), QPoint(300, 200));
    // Only the bar that floated comes back floating.
    EXPECT_FALSE(main->pnlDB->isFloating());
}

TEST_F(MainWindowTest, TaskBarAndStatusBarCommandsFlip)
{
    auto main = Create();
    // Each click flips the bar; the task bar starts shown, so the first click hides it.
    main->mnuTaskBarClick();
    EXPECT_TRUE(main->scrTask->isHidden());
    main->mnuTaskBarClick();
    EXPECT_FALSE(main->scrTask->isHidden());
    main->mnuStsbarClick();
    EXPECT_TRUE(main->stsMain->isHidden());
}

TEST_F(MainWindowTest, FindChildFormComparesCaptionsExactly)
{
    auto main = Create();
    QWidget *first = AddChild(*main, "テーブル - dbo.Orders @ SRV.pubs");
    QWidget *second = AddChild(*main, "テーブル - dbo.Orders @ SRV.pubs");
    // Lower-case orders in place of Orders finds nothing: captions are compared with case.
    EXPECT_EQ(
        main->FindChildForm(&QWidget::staticMetaObject, "テーブル - dbo.orders @ SRV.pubs", true),
        nullptr);
    // From the back-most to the front-most: the older window is behind.
    EXPECT_EQ(main->FindChildForm<QWidget>("テーブル - dbo.Orders @ SRV.pubs", true), first);
    EXPECT_EQ(main->ActiveMdiChild(), first);
    // The meta-object filters by class as well: no child is a QMdiArea, so the same caption
    // matches nothing.
    EXPECT_EQ(
        main->FindChildForm(&QMdiArea::staticMetaObject, "テーブル - dbo.Orders @ SRV.pubs", false),
        nullptr);
    Q_UNUSED(second);
}

TEST_F(MainWindowTest, ProgressTexts)
{
    auto main = Create();
    const QString esc = " [ESC]キーを押すと処理を中断します。";
    // Both zero gives only the escape hint; a count with a zero total gives the count-in-progress
    // text; a count with a total gives 3 / 10; the hint is appended each time.
    main->ShowProgress(0, 0);
    EXPECT_EQ(main->StatusText(), esc);
    main->ShowProgress(5, 0);
    EXPECT_EQ(main->StatusText(), "5件処理中..." + esc);
    main->ShowProgress(3, 10);
    EXPECT_EQ(main->StatusText(), "3 / 10" + esc);
}

TEST_F(MainWindowTest, ObjectCountTextsAndConnectionEntries)
{
    auto main = Create();
    // With no connection the status text keeps the value it already had after Create.
    main->ShowObjectCount(); // no connection: unchanged
    EXPECT_EQ(main->StatusText(), "再構築");

    QWidget *window = AddChild(*main, "オブジェクトリスト - sa @ SRV.pubs");
    // A window with ServerVersion 8 as the current connection hides the synonym button, as the
    // check after cmbDBNameChange shows.
    window->setProperty("ServerVersion", 8);
    auto *list = new TdvListView(window);
    // The list is named lstObject and its rows are what ShowObjectCount counts; multi-selection
    // lets three rows be selected below.
    list->setObjectName("lstObject");
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int i = 0; i < 12; ++i)
        list->AddItem(QString("T%1").arg(i));
    main->AddConnection(window, "sa @ SRV.pubs");
    main->cmbDBNameChange();
    EXPECT_EQ(main->CurrentObjectWindow(), window);
    EXPECT_EQ(main->cmbDBName->toolTip(), "sa @ SRV.pubs");
    EXPECT_FALSE(main->findChild<QAction *>("btnNewSynonym")->isVisible());
    EXPECT_TRUE(main->findAction("actDBLogoff")->isEnabled());

    main->ShowObjectCount();
    // Twelve rows and none selected give the total-only text; three selected give the of-twelve
    // form.
    EXPECT_EQ(main->StatusText(), "12個のオブジェクトがあります。");
    for (int i = 0; i < 3; ++i)
        list->topLevelItem(i)->setSelected(true);
    main->ShowObjectCount();
    EXPECT_EQ(main->StatusText(), "12個中 3個のオブジェクトを選択中。");

    QWidget *other = AddChild(*main, "オブジェクトリスト - sa @ SRV2.master");
    main->AddConnection(other, "sa @ SRV2.master");
    main->AddConnection(AddChild(*main, "x"), "sa @ SRV3.master");
    main->cmbDBName->setCurrentIndex(0);
    main->RemoveConnection(other);
    EXPECT_EQ(main->cmbDBName->currentText(), "sa @ SRV3.master"); // the last remaining
    delete window;                                                 // an entry goes with its window
    // After the deletion the only entry left is the SRV3 window, and removing it leaves the combo
    // empty.
    main->RemoveConnection(main->CurrentObjectWindow());
    EXPECT_EQ(main->cmbDBName->count(), 0);
    // With no entries the synonym button is shown but disabled, logoff is disabled and logon is
    // enabled.
    main->cmbDBNameChange();
    EXPECT_EQ(main->CurrentObjectWindow(), nullptr);
    EXPECT_TRUE(main->findChild<QAction *>("btnNewSynonym")->isVisible());
    EXPECT_FALSE(main->findChild<QAction *>("btnNewSynonym")->isEnabled());
    EXPECT_FALSE(main->findAction("actDBLogoff")->isEnabled());
    EXPECT_TRUE(main->findAction("actDBLogon")->isEnabled());
}

TEST_F(MainWindowTest, TaskButtonsActivateAndFollowTheirWindows)
{
    auto main = Create();
    QWidget *a = AddChild(*main, "A");
    QWidget *b = AddChild(*main, "B");
    QToolButton *buttonA = main->AddTaskButton(a, "A", 94, "hint A");
    QToolButton *buttonB = main->AddTaskButton(b, "B", 94, "hint B");
    // The button of the active child is checked: b was added last and is in front, so buttonB is
    // checked and buttonA is not.
    EXPECT_TRUE(buttonB->isChecked());
    EXPECT_FALSE(buttonA->isChecked());
    buttonA->click();
    EXPECT_EQ(main->ActiveMdiChild(), a);
    EXPECT_EQ(main->TaskButtonOf(b), buttonB);
    QPointer<QToolButton> watch(buttonB);
    // The button goes away through deferred deletion, so posted DeferredDelete events are flushed
    // before the QPointer is checked.
    delete b->parentWidget(); // the MDI frame with its window
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(MainWindowTest, WindowMenuListsOpenWindowsAndTiles)
{
    auto main = Create();
    main->resize(800, 700);
    main->show();
    AddChild(*main, "First");
    AddChild(*main, "Second & more");
    // Emitting aboutToShow rebuilds the window list: each caption gets a numbered mnemonic, and an
    // & in a caption is doubled so it shows as written.
    emit main->mnuWindow->aboutToShow();
    QStringList texts;
    for (QAction *item : main->mnuWindow->actions())
        texts.append(item->text());
    EXPECT_TRUE(texts.contains("&1 First"));
    EXPECT_TRUE(texts.contains("&2 Second && more"));
    // Vertical tiling puts the frames side by side with the same top; horizontal tiling stacks
    // them with the same left edge.
    main->findAction("actWindowTileV")->trigger();
    const QList<QMdiSubWindow *> frames = main->mdiArea->subWindowList(QMdiArea::CreationOrder);
    EXPECT_EQ(frames[0]->geometry().top(), frames[1]->geometry().top());
    EXPECT_LT(frames[0]->geometry().right(), frames[1]->geometry().left());
    main->findAction("actWindowTileH")->trigger();
    EXPECT_EQ(frames[0]->geometry().left(), frames[1]->geometry().left());
    EXPECT_LT(frames[0]->geometry().bottom(), frames[1]->geometry().top());
    // Closing the active child leaves one of the two windows.
    main->findAction("actWindowClose")->trigger();
    EXPECT_EQ(main->mdiArea->subWindowList().size(), 1);
}

TEST_F(MainWindowTest, EditCommandsActOnTheFocusedControl)
{
    OnLogonDialog([](TfrmLogon &) { return int(QDialog::Rejected); });
    auto main = Create();
    main->show();
    auto *edit = new QLineEdit("abc def");
    main->AddMdiChild(edit)->show();
    // The window is made active first because setFocus only takes effect in an active window,
    // which the assertion confirms.
    QApplication::setActiveWindow(main.get());
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    main->findAction("actEditSelectAll")->trigger();
    EXPECT_EQ(edit->selectedText(), "abc def");
    main->findAction("actEditCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "abc def");
    main->findAction("actEditDelete")->trigger();
    EXPECT_EQ(edit->text(), "");
    // Each paste inserts the clipboard again, while one undo takes back only the second paste,
    // leaving abc def.
    main->findAction("actEditPaste")->trigger();
    main->findAction("actEditPaste")->trigger();
    EXPECT_EQ(edit->text(), "abc defabc def");
    main->findAction("actEditUndo")->trigger();
    EXPECT_EQ(edit->text(), "abc def");
}
