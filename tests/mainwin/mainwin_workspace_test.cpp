// The workspace list against the sample server: entries dropped from the object lists, shown
// for open connections only, opened on their own connection, run, renamed and removed; its side
// and view style.
#include "objectwindow_fixture.h"

#include "controls/dvinputname.h"
#include "controls/dvlistview.h"
#include "controls/dvstatusbar.h"
#include "core/dvmsgbox.h"
#include "core/dvworkspace.h"
#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwindowtable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>

// Each test starts with empty object-window, tool-window and workspace stores, and the empty
// workspace is saved, so entries come only from the test's own drops; TearDown clears the stores
// and the hooks again.
class WorkSpaceTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        ClearObjectWindowTable();
        ClearToolWindowTable();
        WorkSpaces.clear();
        // The cleared list is saved so that a LoadWorkspace call reads no entries left from an
        // earlier test.
        SaveWorkspace();
        // Fixed start values: the counted-open test checks how DefTopRecord moves away from 1000.
        AppOption.OpenMode = 0;
        AppOption.DefTopRecord = 1000;
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
        SetModalDialogHook([](QDialog &) { return int(QDialog::Rejected); });
        // Codes 45, 47 and 51 get a factory that records its arguments and owner and returns no
        // window, so each open can be checked without a window being built.
        RegisterObjectWindow({45, 47, 51}, [this](TfrmObject *owner, const TObjectWindowArgs &a)
                                               -> QWidget * {
            opened << a;
            owners << owner;
            return nullptr;
        });
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer({});
        SetModalDialogHook({});
        ClearObjectWindowTable();
        ClearToolWindowTable();
        WorkSpaces.clear();
        ObjectWindowTest::TearDown();
    }

    // Fills the object list with selected rows and drops them on the workspace.
    void Drop(TfrmObject *window, const QList<QPair<QString, int>> &objects,
              const QString &database = "SalesDB")
    {
        // The list is cleared first so only these objects are selected; DragOver must accept the
        // source before DragDrop, as in a real drag.
        window->lstObject->clear();
        for (const auto &object : objects)
            window->lstObject->AddItem(object.first, object.second, {database, "dbo", "TABLE"})
                ->setSelected(true);
        ASSERT_TRUE(frmMain->lstWorkSpaceDragOver(window->lstObject));
        frmMain->lstWorkSpaceDragDrop(window->lstObject);
    }

    QStringList Titles() const
    {
        QStringList titles;
        for (int i = 0; i < frmMain->lstWorkSpace->Count(); ++i)
            titles << frmMain->lstWorkSpace->Item(i)->Caption();
        return titles;
    }

    void SelectOnly(int index)
    {
        frmMain->lstWorkSpace->clearSelection();
        frmMain->lstWorkSpace->Item(index)->setSelected(true);
        // The current item is set with NoUpdate so the selection made just above stays at exactly
        // one row.
        frmMain->lstWorkSpace->setCurrentItem(frmMain->lstWorkSpace->Item(index), 0,
                                              QItemSelectionModel::NoUpdate);
    }

    QAction *MenuItem(const char *name)
    {
        return frmMain->popWorkSpace->findChild<QAction *>(QString::fromLatin1(name));
    }

    // Answers the record-count dialog.
    void AnswerCount(const QString &count, bool makeDefault)
    {
        // Only a TfrmInputName dialog gets answered: count goes into txtValue and the first option
        // box is set, which decides whether DefTopRecord takes the count.
        SetModalDialogHook([count, makeDefault](QDialog &dialog) {
            auto *input = dynamic_cast<TfrmInputName *>(&dialog);
            if (!input)
                return int(QDialog::Rejected);
            input->txtValue->setText(count);
            static_cast<QCheckBox *>(input->chkOptions.at(0))->setChecked(makeDefault);
            return int(QDialog::Accepted);
        });
    }

    QStringList boxes;
    QList<TObjectWindowArgs> opened;
    QList<TfrmObject *> owners;
};

TEST_F(WorkSpaceTest, DroppedObjectsAreOneEntryPerConnection)
{
    TfrmObject *sales = Connect();
    Drop(sales, {{"Orders", 45}, {"vTotals", 47}});
    // Dropping Orders again adds nothing, since object and connection are both the same.
    Drop(sales, {{"Orders", 45}});
    ASSERT_EQ(WorkSpaces.size(), 2) << "the same table twice is one entry";
    EXPECT_EQ(Titles(), (QStringList{"Orders (SalesDB)", "vTotals (SalesDB)"}));
    const TdvListItem *item = frmMain->lstWorkSpace->Item(0);
    EXPECT_EQ(item->ImageIndex(), 45);
    // The sub-items hold name, database, owner and the connection text, built as user @
    // host.database.
    EXPECT_EQ(item->SubItems(),
              (QStringList{"Orders", "SalesDB", "dbo", "sa @ " + Host() + ".SalesDB"}));

    // Another connection's table is an entry of its own.
    TfrmObject *hr = Open("sa", "sa", "HRDB");
    Drop(hr, {{"Orders", 45}}, "HRDB");
    ASSERT_EQ(WorkSpaces.size(), 3);
    EXPECT_EQ(WorkSpaces.at(2).Connect, "sa @ " + Host() + ".HRDB");
    EXPECT_EQ(Titles().size(), 3);

    // Only an object list of an open window is taken.
    EXPECT_FALSE(frmMain->lstWorkSpaceDragOver(frmMain->lstWorkSpace));
    EXPECT_FALSE(frmMain->lstWorkSpaceDragOver(nullptr));

    // The entries of a closed connection vanish and come back with it.
    CloseWindow(hr);
    EXPECT_EQ(Titles(), (QStringList{"Orders (SalesDB)", "vTotals (SalesDB)"}));
    // Closing the HRDB window hides its entry from the list, but the store keeps all three
    // entries.
    EXPECT_EQ(WorkSpaces.size(), 3) << "kept in the store";
    Open("sa", "sa", "HRDB");
    EXPECT_EQ(Titles().size(), 3);
    CloseWindow(sales);
    EXPECT_EQ(Titles(), QStringList{"Orders (HRDB)"});
}

TEST_F(WorkSpaceTest, OpenRunsOnTheEntrysConnectionAndPage)
{
    TfrmObject *hr = Connect();
    Drop(hr, {{"Orders", 45}});
    TfrmObject *other = Open("sa", "sa", "HRDB");
    Drop(other, {{"Staff", 45}, {"GetPay", 51}}, "HRDB");
    // Entries are listed by caption, not by drop order: GetPay, Orders, Staff.
    ASSERT_EQ(Titles(), (QStringList{"GetPay (HRDB)", "Orders (SalesDB)", "Staff (HRDB)"}));

    SelectOnly(2);
    // With OpenMode 2, Return opens Staff on page 2 through the HRDB window that owns its
    // connection.
    AppOption.OpenMode = 2;
    frmMain->lstWorkSpace->setFocus();
    QTest::keyClick(frmMain->lstWorkSpace, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(owners.last(), other);
    EXPECT_EQ(opened.last().Name, "Staff");
    EXPECT_EQ(opened.last().Database, "HRDB");
    EXPECT_EQ(opened.last().Owner, "dbo");
    EXPECT_EQ(opened.last().Page, 2);

    SelectOnly(1);
    // Each open item maps to a page (define 0, source 1, data 2), and each opens Orders on its own
    // SalesDB window, hr.
    const struct
    {
        const char *item;
        int page;
    } pages[] = {{"mnuWorkSpaceOpenDefine", 0}, {"mnuWorkSpaceOpenSource", 1}, {"mnuWorkSpaceOpenData", 2}};
    for (const auto &p : pages) {
        frmMain->popWorkSpacePopup();
        MenuItem(p.item)->trigger();
        EXPECT_EQ(opened.last().Page, p.page) << p.item;
        EXPECT_EQ(owners.last(), hr);
    }

    // Data items only for tables and views, execute only for procedures and functions.
    frmMain->popWorkSpacePopup();
    // Orders, at index 1, has data enabled and execute disabled; GetPay, at index 0, has the
    // reverse.
    EXPECT_TRUE(MenuItem("mnuWorkSpaceOpenData")->isEnabled());
    EXPECT_FALSE(MenuItem("mnuWorkSpaceExec")->isEnabled());
    SelectOnly(0);
    frmMain->popWorkSpacePopup();
    EXPECT_FALSE(MenuItem("mnuWorkSpaceOpenDataTopRecord")->isEnabled());
    EXPECT_TRUE(MenuItem("mnuWorkSpaceExec")->isEnabled());
    // The status is set to a dash first, so the next check shows the text came from the execute
    // item.
    frmMain->SetStatusText("-");
    // With no TfrmExecProc registered, execute only writes a not-yet-available message to the
    // status bar.
    MenuItem("mnuWorkSpaceExec")->trigger();
    EXPECT_EQ(frmMain->StatusText(), "「実行」はまだ利用できません。");
    TToolWindowArgs run;
    TfrmObject *runner = nullptr;
    RegisterToolWindow("TfrmExecProc", [&](TfrmObject *browser, const TToolWindowArgs &args) {
        runner = browser;
        run = args;
        return nullptr;
    });
    // Once registered, execute passes GetPay's type code, name, database and owner to the factory
    // along with other, the HRDB window.
    MenuItem("mnuWorkSpaceExec")->trigger();
    EXPECT_EQ(runner, other);
    EXPECT_EQ(run.TypeCode, 51);
    EXPECT_EQ(run.Name, "GetPay");
    EXPECT_EQ(run.Database, "HRDB");
    EXPECT_EQ(run.Owner, "dbo");
}

TEST_F(WorkSpaceTest, EqualCaptionsShowEachEntryOnceAndOpenOnTheCurrentWindow)
{
    TfrmObject *first = Connect();
    Drop(first, {{"Orders", 45}});
    TfrmObject *second = Open();
    // A second window on the same connection still shows the entry once; opening uses the current
    // window, second, until SelectConnection makes first current.
    EXPECT_EQ(Titles(), QStringList{"Orders (SalesDB)"});
    SelectOnly(0);
    frmMain->OpenWorkSpaceItems(0);
    EXPECT_EQ(owners.last(), second) << "the current one";
    frmMain->SelectConnection(first);
    frmMain->OpenWorkSpaceItems(0);
    EXPECT_EQ(owners.last(), first);
}

TEST_F(WorkSpaceTest, CountedOpenAsksEachTimeAndWarnsForNoInteger)
{
    TfrmObject *window = Connect();
    Drop(window, {{"Orders", 45}});
    SelectOnly(0);
    QAction *item = MenuItem("mnuWorkSpaceOpenDataTopRecord");

    // 500 with the box checked opens on page 2 with RecordCount 500 and makes 500 the new default.
    AnswerCount("500", true);
    item->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.last().RecordCount, 500);
    EXPECT_EQ(opened.last().Page, 2);
    EXPECT_EQ(AppOption.DefTopRecord, 500);

    // 0 opens with RecordCount 0 but leaves the default at 500.
    AnswerCount("0", true);
    item->trigger();
    EXPECT_EQ(opened.last().RecordCount, 0);
    EXPECT_EQ(AppOption.DefTopRecord, 500) << "0 keeps the default";

    AnswerCount("", false);
    item->trigger();
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(opened.last().RecordCount, 0) << "empty counts as 0";

    // 1.5 is not an integer: one message box names the text, nothing opens and the default stays
    // at 500.
    AnswerCount("1.5", true);
    item->trigger();
    EXPECT_EQ(opened.size(), 3) << "nothing opens";
    EXPECT_EQ(boxes, QStringList{"'1.5' は有効な整数値ではありません。"});
    EXPECT_EQ(AppOption.DefTopRecord, 500);

    // Rejecting the dialog opens nothing.
    SetModalDialogHook([](QDialog &) { return int(QDialog::Rejected); });
    item->trigger();
    EXPECT_EQ(opened.size(), 3) << "cancel";
}

TEST_F(WorkSpaceTest, RenameAndRemoveRewriteTheStore)
{
    TfrmObject *window = Connect();
    Drop(window, {{"Orders", 45}, {"Parts", 45}});
    TdvListItem *item = frmMain->lstWorkSpace->Item(0);
    QString text = "受注";
    // Editing a caption writes the store at once, so LoadWorkspace reads the new title back.
    frmMain->lstWorkSpaceEdited(item, text);
    LoadWorkspace();
    EXPECT_EQ(WorkSpaces.at(0).Title, "受注");
    text = "";
    frmMain->lstWorkSpaceEdited(item, text);
    LoadWorkspace();
    ASSERT_EQ(WorkSpaces.size(), 2) << "an empty title keeps the entry";
    EXPECT_EQ(WorkSpaces.at(0).Title, "");
    // The refreshed list shows the stored empty title rather than building a caption from name and
    // database.
    frmMain->RefreshWorkSpace();
    EXPECT_EQ(Titles(), (QStringList{"", "Parts (SalesDB)"}));

    // The Delete key removes the selected entries.
    SelectOnly(1);
    frmMain->lstWorkSpace->setFocus();
    // Delete removes Parts from the store, leaving Orders with its empty title.
    QTest::keyClick(frmMain->lstWorkSpace, Qt::Key_Delete);
    LoadWorkspace();
    ASSERT_EQ(WorkSpaces.size(), 1);
    EXPECT_EQ(WorkSpaces.at(0).ObjectName, "Orders");
    EXPECT_EQ(Titles(), QStringList{""});

    // The rename item starts editing the caption.
    SelectOnly(0);
    // The window is shown and made active so the caption editor can take the keyboard focus.
    frmMain->show();
    QApplication::setActiveWindow(frmMain);
    MenuItem("mnuWorkSpaceRename")->trigger();
    ASSERT_TRUE(frmMain->lstWorkSpace->IsEditing());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("新しい名前");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits after the key
    LoadWorkspace();
    EXPECT_EQ(WorkSpaces.at(0).Title, "新しい名前");
}

TEST_F(WorkSpaceTest, SideViewAndVisibility)
{
    frmMain->show();
    // With the task bar hidden, side 2 puts the list's bottom edge directly above the status bar.
    frmMain->mnuTaskBarClick(); // hide the task bar
    ASSERT_TRUE(frmMain->scrTask->isHidden());
    frmMain->mnuWorkSpaceSideClick(2);
    QApplication::processEvents();
    const QPoint bottom = frmMain->lstWorkSpace->mapTo(frmMain, frmMain->lstWorkSpace->rect().bottomLeft());
    EXPECT_EQ(bottom.y() + 1, frmMain->stsMain->geometry().top()) << "right above the status bar";

    // Side 1 puts the list first in a vertical splitter, side 4 second in a horizontal one;
    // WorkSpaceAlign reports 4 and the popup checks the right-side item.
    frmMain->mnuWorkSpaceSideClick(1);
    EXPECT_EQ(frmMain->splWorkSpace->orientation(), Qt::Vertical);
    EXPECT_EQ(frmMain->splWorkSpace->indexOf(frmMain->lstWorkSpace), 0);
    frmMain->mnuWorkSpaceSideClick(4);
    EXPECT_EQ(frmMain->splWorkSpace->orientation(), Qt::Horizontal);
    EXPECT_EQ(frmMain->splWorkSpace->indexOf(frmMain->lstWorkSpace), 1);
    EXPECT_EQ(frmMain->WorkSpaceAlign(), 4);
    frmMain->popWorkSpacePopup();
    EXPECT_TRUE(MenuItem("mnuWorkSpaceRight")->isChecked());

    // Hidden, the sides do nothing; shown again, the side comes back.
    frmMain->mnuWorkSpace->trigger();
    EXPECT_TRUE(frmMain->lstWorkSpace->isHidden());
    // While the list is hidden, side 3 is ignored: the alignment stays 4 and the splitter stays
    // horizontal when the list is shown again.
    frmMain->mnuWorkSpaceSideClick(3);
    EXPECT_EQ(frmMain->WorkSpaceAlign(), 4);
    frmMain->mnuWorkSpace->trigger();
    EXPECT_FALSE(frmMain->lstWorkSpace->isHidden());
    EXPECT_EQ(frmMain->splWorkSpace->orientation(), Qt::Horizontal);

    // The list item switches to report style and is the only style item checked; the icon item
    // switches to icon style.
    MenuItem("mnuWorkSpaceList")->trigger();
    EXPECT_EQ(frmMain->lstWorkSpace->ViewStyle(), TdvListView::vsReport);
    frmMain->popWorkSpacePopup();
    EXPECT_TRUE(MenuItem("mnuWorkSpaceList")->isChecked());
    EXPECT_FALSE(MenuItem("mnuWorkSpaceIcon")->isChecked());
    MenuItem("mnuWorkSpaceIcon")->trigger();
    EXPECT_EQ(frmMain->lstWorkSpace->ViewStyle(), TdvListView::vsIcon);
}
