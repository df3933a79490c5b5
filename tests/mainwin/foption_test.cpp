// The options dialog: Cancel and the formatter options, the shortcut tree, the checks of OK, the
// store (folders, start row, transaction, tree order) and the size handlers.
#include "objectwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "mainwin/fmain.h"
#include "mainwin/foption.h"
#include "mainwin/foption_controls.h"

#include <QAction>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// Records each message box text in boxes and answers OK. The answerer lives in a unique_ptr so
// that TearDown controls when it is removed.
class OptionDialogTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        // Installed after the base SetUp so it replaces whatever the base set up.
        answerer = std::make_unique<TScopedMessageBoxAnswerer>([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        // Reset before the base TearDown, so the lambda that captures this is gone before the
        // fixture is torn down.
        answerer.reset();
        ObjectWindowTest::TearDown();
    }

    // Runs TfrmOption::Execute; `work` gets the filled dialog and decides how it closes.
    bool RunDialog(const std::function<void(TfrmOption &)> &work)
    {
        // Replaces the modal run: `work` acts on the dialog and its result becomes the run's
        // return. The reference dynamic_cast throws std::bad_cast if another dialog is opened.
        TScopedModalDialogHook hook([&](QDialog &dialog) {
            auto &option = dynamic_cast<TfrmOption &>(dialog);
            work(option);
            return option.result();
        });
        return TfrmOption::Execute();
    }

    // Searches two levels only, top menu nodes and their children, treating each child's Data as a
    // QAction. It returns the first match, so a command listed under two menus is found under the
    // first one, and it returns nullptr when nothing matches.
    static TdvTreeNode *NodeOf(TfrmOption &dialog, const QString &actionName)
    {
        for (int i = 0; i < dialog.tvwShortcut->topLevelItemCount(); ++i) {
            TdvTreeNode *top = dialog.tvwShortcut->TopNode(i);
            for (int j = 0; j < top->childCount(); ++j) {
                auto *action = static_cast<QAction *>(top->ChildNode(j)->Data);
                if (action && action->objectName() == actionName)
                    return top->ChildNode(j);
            }
        }
        return nullptr;
    }

    static void Press(TfrmOption &dialog, const QString &actionName, Qt::Key key,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        dialog.tvwShortcut->setCurrentItem(NodeOf(dialog, actionName));
        // The key goes to the tree widget itself, so the dialog's own key handling decides what
        // the node shows.
        QTest::keyClick(dialog.tvwShortcut, key, modifiers);
    }

    QStringList boxes;
    std::unique_ptr<TScopedMessageBoxAnswerer> answerer;
};

TEST_F(OptionDialogTest, CancelAfterFormatChangesLeavesTheFormatterOptions)
{
    Indent = 4;
    // Known starting values, so any change stored by Cancel would show in the loop at the end.
    ItemReturn = ReservePos = CommaPos = AndPos = ReserveTrans = ItemTrans = 0;
    QString upper, lower;
    const bool ok = RunDialog([&](TfrmOption &d) {
        upper = d.txtSample->text();
        EXPECT_TRUE(upper.contains("SELECT"));
        // Button 1 turns the sample's keywords to lowercase, while the global ReserveTrans stays 0
        // until OK.
        d.rdgReserveTrans->Button(1)->click();
        lower = d.txtSample->text();
        // The sample follows the page, the options stay as they were while the dialog is open.
        EXPECT_TRUE(lower.contains("select"));
        EXPECT_EQ(ReserveTrans, 0);
        // The first item-return button disables both the comma and AND position groups.
        d.rdgItemReturn->Button(1)->click();
        EXPECT_FALSE(d.rdgCommaPos->isEnabled());
        EXPECT_FALSE(d.rdgAndPos->isEnabled());
        d.txtIndent->setText("8");
        EXPECT_EQ(d.LastIndent, 8);
        // A trailing dot is not kept: the text stays "8".
        d.txtIndent->setText("8.");
        EXPECT_EQ(d.txtIndent->text(), "8");
        d.rdgReservePos->Button(1)->click();
        // Rejecting after all these changes must leave every formatter global at its starting
        // value.
        d.reject();
    });
    EXPECT_FALSE(ok);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(Indent, 4);
    for (int value : {ItemReturn, ReservePos, CommaPos, AndPos, ReserveTrans, ItemTrans})
        EXPECT_EQ(value, 0);
}

TEST_F(OptionDialogTest, OkStoresTheFormatterOptions)
{
    Indent = 4;
    ItemReturn = ReserveTrans = 0;
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        d.txtIndent->setText("2");
        d.rdgItemReturn->Button(1)->click();
        d.rdgReserveTrans->Button(2)->click();
        d.btnOK->click();
    }));
    EXPECT_EQ(Indent, 2);
    EXPECT_EQ(ItemReturn, 1);
    EXPECT_EQ(ReserveTrans, 2);
}

TEST_F(OptionDialogTest, ShortcutTreeTakesModifiedKeysAndRefusesDuplicates)
{
    QAction *commit = frmMain->findAction("actDBCommit");
    QAction *backup = frmMain->findAction("actAdminBackup");
    // Precondition: Ctrl+S already belongs to actViewSQL, so pressing it on the commit node must
    // collide.
    ASSERT_EQ(frmMain->findAction("actViewSQL")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        TdvTreeNode *node = NodeOf(d, "actDBCommit");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(NodeOf(d, "actViewSQL")->SubItem(0), "Ctrl+S");
        Press(d, "actDBCommit", Qt::Key_S, Qt::ControlModifier);
        // The collision gives one box, and the node stays empty.
        EXPECT_EQ(boxes, QStringList{"同じショートカットが既に存在しています。"});
        EXPECT_EQ(node->SubItem(0), "");
        // Plain S and F11 alone are ignored without a box, while F1 alone is taken.
        Press(d, "actDBCommit", Qt::Key_S);
        EXPECT_EQ(node->SubItem(0), "");
        Press(d, "actDBCommit", Qt::Key_F11);
        EXPECT_EQ(node->SubItem(0), "");
        Press(d, "actDBCommit", Qt::Key_F1);
        EXPECT_EQ(node->SubItem(0), "F1");
        Press(d, "actDBCommit", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        // A new key replaces the earlier F1 on the same node.
        EXPECT_EQ(node->SubItem(0), "Ctrl+Shift+K");
        // Space clears; a command under two menus shows its shortcut in both.
        Press(d, "actViewSQL", Qt::Key_Space);
        EXPECT_EQ(NodeOf(d, "actViewSQL")->SubItem(0), "");
        // Backup sits under two menus. Pressing on the first node found sets the text of both
        // nodes, which the loop below counts.
        Press(d, "actAdminBackup", Qt::Key_B, Qt::ControlModifier);
        int backups = 0;
        for (int i = 0; i < d.tvwShortcut->topLevelItemCount(); ++i)
            for (int j = 0; j < d.tvwShortcut->TopNode(i)->childCount(); ++j)
                if (d.tvwShortcut->TopNode(i)->ChildNode(j)->Data == backup) {
                    ++backups;
                    EXPECT_EQ(d.tvwShortcut->TopNode(i)->ChildNode(j)->SubItem(0), "Ctrl+B");
                }
        EXPECT_EQ(backups, 2);
        d.btnOK->click();
    }));
    // Only the Ctrl+S collision produced a box during the whole dialog.
    EXPECT_EQ(boxes.size(), 1);
    // On OK the node texts become the actions' shortcuts, including the one cleared with Space.
    EXPECT_EQ(commit->shortcut(), QKeySequence("Ctrl+Shift+K"));
    EXPECT_TRUE(frmMain->findAction("actViewSQL")->shortcut().isEmpty());
    EXPECT_EQ(backup->shortcut(), QKeySequence("Ctrl+B"));
}

TEST_F(OptionDialogTest, ShortcutsReachTheObjectListWindows)
{
    TfrmObject *window = Connect();
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        Press(d, "actOpenSource", Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
        d.btnOK->click();
    }));
    // A window opened before the dialog also gets the new shortcut.
    EXPECT_EQ(window->findAction("actOpenSource")->shortcut(), QKeySequence("Ctrl+Alt+O"));
}

TEST_F(OptionDialogTest, OkChecksTheNumbersInOrder)
{
    // One refused input: how to reach the edit, the text to type, the page expected to be current
    // after the refusal, and the exact message.
    struct Case
    {
        std::function<TdvNumEdit *(TfrmOption &)> edit;
        QString value;
        QString page;
        QString message;
    };
    // Each case breaks one field. The limits checked are font sizes of at least 1, start and page
    // rows of 1 to 65535, and columns of 1 to 255; an empty text is refused like 0.
    const QList<Case> cases = {
        {[](TfrmOption &d) { return d.txtDataFontSize; }, "0", "データ",
         "サイズ(pt)は1以上の整数で入力して下さい。"},
        {[](TfrmOption &d) { return d.txtDiagramFontSize; }, "", "SQL実行",
         "ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {[](TfrmOption &d) { return d.txtGridFontSize; }, "0", "SQL実行",
         "グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {[](TfrmOption &d) { return d.txtDefTopRecord; }, "0", "データ",
         "件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"},
        {[](TfrmOption &d) { return d.txtExcelTop; }, "65536", "外部出力",
         "開始行は1から65535までの整数で入力して下さい。"},
        {[](TfrmOption &d) { return d.txtExcelTop; }, "0", "外部出力",
         "開始行は1から65535までの整数で入力して下さい。"},
        {[](TfrmOption &d) { return d.txtExcelMatrixRow; }, "65536", "外部出力",
         "頁行数は1から65535までの整数で入力して下さい。"},
        {[](TfrmOption &d) { return d.txtExcelMatrixCol; }, "256", "外部出力",
         "桁数は1から255までの整数で入力して下さい。"},
        {[](TfrmOption &d) { return d.txtExcelMatrixCol; }, "", "外部出力",
         "桁数は1から255までの整数で入力して下さい。"},
    };
    for (const Case &c : cases) {
        boxes.clear();
        const bool ok = RunDialog([&](TfrmOption &d) {
            // Starting on page 0 makes the page check show that OK switched to the failing field's
            // page.
            d.pgcOption->setCurrentIndex(0);
            c.edit(d)->setText(c.value);
            d.btnOK->click();
            // A refused OK leaves the dialog open and unaccepted. reject() then closes it, so
            // Execute returns false.
            EXPECT_EQ(d.result(), QDialog::Rejected) << c.message.toStdString();
            EXPECT_EQ(d.pgcOption->tabText(d.pgcOption->currentIndex()), c.page);
            d.reject();
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(boxes, QStringList{c.message});
    }
    // A size of 1 and the edges of the ranges pass.
    boxes.clear();
    // The edges 1, 65535 and 255 pass without any box.
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        d.txtDataFontSize->setText("1");
        d.txtExcelTop->setText("65535");
        d.txtExcelMatrixRow->setText("1");
        d.txtExcelMatrixCol->setText("255");
        d.btnOK->click();
    }));
    EXPECT_TRUE(boxes.isEmpty());
    // The entered 65535 is stored as 65534, one less than shown.
    EXPECT_EQ(AppOption.ExcelTop, 65534);
    EXPECT_EQ(AppOption.ExcelMatrixCol, 255);
}

TEST_F(OptionDialogTest, StartRowIsShownPlusOneAndStoredZeroBased)
{
    AppOption.ExcelTop = 4;
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        // A stored 4 is shown as 5; entering 1 then stores 0, and reopening shows 1 again.
        EXPECT_EQ(d.txtExcelTop->text(), "5");
        d.txtExcelTop->setText("1");
        d.btnOK->click();
    }));
    EXPECT_EQ(AppOption.ExcelTop, 0);
    RunDialog([&](TfrmOption &d) {
        EXPECT_EQ(d.txtExcelTop->text(), "1");
        d.reject();
    });
}

TEST_F(OptionDialogTest, FoldersEndWithASlashAndAnEmptiedOneFallsBackToItsDefault)
{
    // Taken before the dialog, for comparison with what an emptied folder falls back to.
    const TdvOption defaults = DefaultAppOption();
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        d.txtTempDir->setText("");
        // Surrounding spaces are trimmed and a slash is appended: "  /srv/excel  " becomes
        // "/srv/excel/".
        d.txtExcelDir->setText("  /srv/excel  ");
        // A trailing slash already present is not doubled.
        d.txtFileDir->setText("/srv/files/");
        // A text of spaces only counts as empty, so this folder falls back to DataDir.
        d.txtSaveBeforeSrcDir->setText(" ");
        d.btnOK->click();
    }));
    EXPECT_EQ(AppOption.TempDir, defaults.TempDir);
    EXPECT_EQ(AppOption.TempDir, DataDir + "temp/");
    EXPECT_EQ(AppOption.ExcelDir, "/srv/excel/");
    EXPECT_EQ(AppOption.FileDir, "/srv/files/");
    EXPECT_EQ(AppOption.SaveBeforeSrcDir, DataDir);
}

TEST_F(OptionDialogTest, ShowAndStoreKeepEveryValue)
{
    // Values away from the defaults come back unchanged through the controls.
    AppOption.TreeData = true;
    AppOption.TypeView = false;
    AppOption.OpenMode = 2;
    AppOption.SaveAfterSource = true;
    AppOption.SaveAfterSrcHead = true;
    AppOption.DataShowMode = 2;
    AppOption.DataColWidthH = 12;
    AppOption.ExcelLeft = 255;
    AppOption.PasteTitle = 2;
    AppOption.ExcelFormMatrix = "/srv/forms/matrix.xlsx";
    AppOption.DataGenCommit = 1234567;
    AppOption.CodeAssist = false;
    // The whole option set is compared with operator== after OK, so any field the dialog drops or
    // changes fails the test.
    const TdvOption before = AppOption;
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        // "IV" is column 256 (I=9, V=22, 9×26+22), so the stored 255 counts columns from zero.
        EXPECT_EQ(d.cmbExcelLeft->currentText(), "IV");
        // With SaveAfterSource set, only its head check is enabled; the before-source head check
        // stays disabled.
        EXPECT_TRUE(d.chkSaveAfterSrcHead->isEnabled());
        EXPECT_FALSE(d.chkSaveBeforeSrcHead->isEnabled());
        d.btnOK->click();
    }));
    EXPECT_EQ(AppOption, before);
}

TEST_F(OptionDialogTest, LeavingTheHistoryCountFillsAnEmptyResultSize)
{
    AppOption.DataFontSize = 13;
    RunDialog([&](TfrmOption &d) {
        d.txtDataFontSize->clear();
        // One focus-out event is sent to two different edits.
        QFocusEvent out(QEvent::FocusOut);
        // Leaving this edit while the size is empty puts back the stored 13.
        QCoreApplication::sendEvent(d.txtSQLBuf, &out);
        EXPECT_EQ(d.txtDataFontSize->text(), "13");
        // A number sets the sample's size, a text that is none gives 10.
        d.txtDataFontSize->setText("20");
        // Leaving another edit applies the typed size to the sample label.
        QCoreApplication::sendEvent(d.txtCrossLevel, &out);
        EXPECT_EQ(d.lblDataSample->font().pointSize(), 20);
        d.reject();
    });
}

TEST_F(OptionDialogTest, AFontIsTakenOnlyFromASelectedEntry)
{
    AppOption.DataFontName = "ＭＳ ゴシック"; // not installed here
    // value(0) gives an empty string when no font is listed, and the assert then stops the test.
    const QString installed = ScreenFontFamilies(true).value(0);
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        // A name missing from the list selects no entry, and OK keeps the stored name as it was.
        EXPECT_TRUE(d.lstDataFont->selectedItems().isEmpty());
        SelectListEntry(d.lstGridFont, installed);
        d.btnOK->click();
    }));
    EXPECT_EQ(AppOption.DataFontName, "ＭＳ ゴシック");
    EXPECT_EQ(AppOption.GridFontName, installed);
}

TEST_F(OptionDialogTest, ChangedTreeOrderRebuildsEveryTreeAndDisplayOptionsReachTheWindows)
{
    Start();
    TfrmObject *first = Open();
    TfrmObject *second = Open();
    // Returns the caption of the root's first child, or an empty string when there is no root or
    // child.
    const auto topKinds = [](TfrmObject *w) {
        QTreeWidgetItem *root = w->lstTree->topLevelItem(0);
        return root && root->childCount() > 0 ? root->child(0)->text(0) : QString();
    };
    // Before the change the trees are database-first, so the first child is a database, not TABLE.
    ASSERT_NE(topKinds(first), "TABLE");
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        d.rdgTreeSort->Button(1)->click();
        d.chkFind->setChecked(false);
        d.chkRowSelect->setChecked(true);
        d.btnOK->click();
    }));
    EXPECT_EQ(AppOption.TreeSort, 1);
    for (TfrmObject *window : {first, second}) {
        EXPECT_TRUE(window->btnTree2->isChecked());
        EXPECT_EQ(topKinds(window), "TABLE");
        // isVisibleTo checks the panel against its window, independent of whether the window
        // itself is on screen.
        EXPECT_FALSE(window->pnlFind->isVisibleTo(window));
    }
    // Unchanged, the order leaves the trees alone.
    server->clearRecorded();
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) { d.btnOK->click(); }));
    // An empty recording shows that the second OK sent nothing to the server.
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(OptionDialogTest, AutoTranChangeTouchesTheOpenTransactionOnlyWhenItChanged)
{
    TfrmObject *window = Connect();
    TdvSQLConnection *connection = window->DataModule->Connection;
    ASSERT_FALSE(connection->inTransaction());
    // Unchanged: nothing is sent.
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) { d.btnOK->click(); }));
    EXPECT_TRUE(Sent().isEmpty());
    // Turned on: a transaction starts.
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        // Browser() is the connected window, whose connection receives the transaction statements
        // below.
        EXPECT_EQ(d.Browser(), window);
        d.chkAutoTran->setChecked(true);
        d.btnOK->click();
    }));
    EXPECT_EQ(Sent(), QStringList{"BEGIN TRANSACTION"});
    EXPECT_TRUE(connection->inTransaction());
    // On and unchanged: the user's pending work is not committed.
    server->clearRecorded();
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) { d.btnOK->click(); }));
    EXPECT_TRUE(Sent().isEmpty());
    // Turned off: the open transaction is committed.
    EXPECT_TRUE(RunDialog([&](TfrmOption &d) {
        d.chkAutoTran->setChecked(false);
        d.btnOK->click();
    }));
    EXPECT_EQ(Sent(), QStringList{"COMMIT TRANSACTION"});
    EXPECT_FALSE(connection->inTransaction());
}

TEST_F(OptionDialogTest, MainWindowCommandsOpenTheirDialogs)
{
    QStringList opened;
    // Records each title and rejects, so each of the three commands is seen to open exactly one
    // dialog, in order.
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        opened << dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    for (const char *name : {"actToolOption", "actToolEditorOption", "actHelpSupport"})
        frmMain->findAction(name)->trigger();
    EXPECT_EQ(opened, (QStringList{"オプション", "エディタオプション", "サポート情報"}));
}

} // namespace
