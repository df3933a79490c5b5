// The commands of the object list window and the main window: the window's shortcuts win
// while it has the focus and no key is ambiguous; copy; every command either works or says in
// the status bar that it is not available yet.
#include "objectwindow_fixture.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dvmsgbox.h"
#include "mainwin/dvcommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

namespace {

QStringList Warnings;

void CollectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        Warnings << text;
}

// Every command item of a menu and its submenus.
void MenuCommands(QMenu *menu, QList<QAction *> &commands)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            MenuCommands(action->menu(), commands);
        else
            commands << action;
    }
}

} // namespace

class ObjectCommandsTest : public ObjectWindowTest
{
protected:
    TfrmObject *OpenShown()
    {
        Start();
        // Shown, without its first logon dialog.
        SetModalDialogHook([](QDialog &) { return int(QDialog::Rejected); });
        frmMain->show();
        QApplication::processEvents();
        SetModalDialogHook({});
        TfrmObject *window = Open("sa", "sa", "HRDB");
        window->lstObject->AddItem("Orders", 45, {"HRDB", "dbo", "TABLE"});
        window->lstObject->AddItem("Staff", 45, {"HRDB", "hr", "TABLE"});
        window->lstObject->selectAll();
        QApplication::setActiveWindow(frmMain);
        QApplication::processEvents();
        return window;
    }

    static bool Focus(QWidget *widget)
    {
        widget->setFocus();
        QApplication::processEvents();
        return widget->hasFocus();
    }
};

// Ctrl+C in the list copies the selected names, also after the focus went through the tree
// and the find box, and no key press is ever ambiguous.
TEST_F(ObjectCommandsTest, TheFocusedWindowsCopyWinsAndNoShortcutIsAmbiguous)
{
    TfrmObject *window = OpenShown();
    if (!Focus(window->lstObject))
        GTEST_SKIP() << "no keyboard focus on this platform";
    Warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
    QApplication::clipboard()->clear();
    ClearCopyObjectList();

    ASSERT_TRUE(Focus(window->lstTree));
    ASSERT_TRUE(Focus(window->lstObject));
    QTest::keyClick(window->lstObject, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Orders\r\nStaff"));
    ASSERT_EQ(CopyObjects.size(), 2);
    EXPECT_EQ(CopyObjects[1].Owner, QStringLiteral("hr"));
    EXPECT_EQ(CopyObjects[1].ImageIndex, 45);

    // In the find box the keys are the box's own.
    window->pnlFind->show();
    ASSERT_TRUE(Focus(window->cmbFind));
    window->cmbFind->setEditText(QStringLiteral("ORD"));
    window->cmbFind->lineEdit()->selectAll();
    QTest::keyClick(window->cmbFind, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ORD"));

    // Back in the tree and the list, the window's copy works again.
    ClearCopyObjectList();
    ASSERT_TRUE(Focus(window->lstTree));
    ASSERT_TRUE(Focus(window->lstObject));
    QTest::keyClick(window->lstObject, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Orders\r\nStaff"));
    EXPECT_EQ(CopyObjects.size(), 2);

    qInstallMessageHandler(previous);
    for (const QString &warning : Warnings)
        EXPECT_FALSE(warning.contains(QStringLiteral("Ambiguous"))) << warning.toStdString();
}

// Every menu item and new-object button either has its handler or says, when chosen, that it
// is not available yet; none does nothing silently.
TEST_F(ObjectCommandsTest, EveryCommandWorksOrSaysItIsNotAvailableYet)
{
    TfrmObject *window = OpenShown();
    QList<QAction *> commands;
    for (QAction *top : frmMain->menuBar()->actions())
        if (top->menu())
            MenuCommands(top->menu(), commands);
    MenuCommands(window->popTree, commands);
    commands << frmMain->pnlNewObj->actions();
    for (QAction *action : commands) {
        if (action->isCheckable() || HasCommandHandler(action))
            continue; // switches work by their check mark; handled commands work
        action->setEnabled(true);
        frmMain->SetStatusText(QStringLiteral("-"));
        action->trigger();
        EXPECT_EQ(frmMain->StatusText(), NotAvailableText(action))
            << action->objectName().toStdString() << " " << action->text().toStdString();
    }
    // A command without a handler says so (every menu command has one by now).
    QAction pending(QStringLiteral("未実装(&U)..."), window);
    InstallCommandPlaceholders({&pending});
    frmMain->SetStatusText(QStringLiteral("-"));
    pending.trigger();
    EXPECT_EQ(frmMain->StatusText(), QStringLiteral("「未実装」はまだ利用できません。"));
    for (const char *name : {"actDelete", "actScript", "actDetach", "actPaste"}) {
        QAction *action = window->findAction(QString::fromLatin1(name));
        ASSERT_TRUE(HasCommandHandler(action)) << name;
    }
    EXPECT_EQ(NotAvailableText(window->findAction("actOpen")),
              QStringLiteral("「開く」はまだ利用できません。"));
    EXPECT_EQ(NotAvailableText(frmMain->findAction("actToolOption")),
              QStringLiteral("「オプション」はまだ利用できません。"));
    EXPECT_TRUE(HasCommandHandler(window->findAction("actCopy")));
    EXPECT_TRUE(HasCommandHandler(window->findAction("actOpen")));
    EXPECT_TRUE(HasCommandHandler(frmMain->mnuReload));
}

// The refresh command lists the active object list window again; the list style follows the
// display menu.
TEST_F(ObjectCommandsTest, RefreshAndListStyleReachTheObjectList)
{
    TfrmObject *window = OpenShown();
    frmMain->ShowMdiChild(window);
    QApplication::processEvents();
    server->clearRecorded();
    frmMain->mnuReload->trigger();
    EXPECT_FALSE(Sent("has_dbaccess").isEmpty()) << "the list was read again";
    frmMain->mnuDispList->trigger();
    EXPECT_EQ(window->lstObject->ViewStyle(), TdvListView::vsList);
    frmMain->mnuDispReport->trigger();
    EXPECT_EQ(window->lstObject->ViewStyle(), TdvListView::vsReport);
}
