// The editor commands of the main window on the focused control: update rules, undo and redo,
// find and replace with their messages, SQL formatting with its line limit, case, indent,
// jump to a line, box selection and the keyboard macro commands.
#include "controls/dvdisplay.h"
#include "controls/dvinputname.h"
#include "controls/dvmemo.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "mainwin/dvfinddialog.h"
#include "mainwin/fmain.h"
#include "mainwin/flogon.h"
#include "tests/support/registryfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QPushButton>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>

#include <memory>

namespace {

// Each test starts from a clean settings tree with a shown main window whose only MDI child is an
// SQL editor holding the focus. Every message box is recorded in `boxes` and answered OK without
// showing, so tests compare the exact message texts.
class EditorCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRegistry();
        // The answerer captures `this`, so TearDown must clear it before the fixture goes away.
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
        // The first paint offers the logon dialog: declined.
        SetModalDialogHook([](QDialog &) { return int(QDialog::Rejected); });
        // The main window is built only after both hooks are in place, because showing it can
        // already raise the logon dialog.
        main = std::make_unique<TfrmMain>();
        main->show();
        // The main window must be active before `Focus` can move the focus, since
        // `QApplication::focusWidget` follows only the active window.
        QApplication::setActiveWindow(main.get());
        memo = new TdvMemo;
        ApplyDisplaySettings(memo);
        main->AddMdiChild(memo)->show();
        Focus(memo);
    }
    void TearDown() override
    {
        // The macro list is global, so a recording or a recorded macro left here would change the
        // macro commands of the next test.
        GlobalMacroList.Clear();
        GlobalMacroList.State = TdvMacroList::msIdle;
        // Both hooks are global and hold lambdas tied to this fixture, so they are emptied before
        // the window is destroyed.
        SetMessageBoxAnswerer({});
        SetModalDialogHook({});
        main.reset();
    }

    // The enabled state of every edit command depends on the focused control, so the states are
    // recomputed right after the focus moves. The assertion stops only this helper.
    void Focus(QWidget *widget)
    {
        QApplication::setActiveWindow(widget->window());
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
        main->UpdateCommands();
    }

    QAction *Act(const char *name) { return main->findAction(QString::fromLatin1(name)); }

    // The states are refreshed first so `isEnabled` reflects the editor as it is now. A disabled
    // `QAction` ignores `trigger`, so the assertion names the command instead of letting it do
    // nothing unnoticed.
    void Run(const char *name)
    {
        main->UpdateCommands();
        QAction *action = Act(name);
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }

    // Answers the next input dialog with a text (or cancels it).
    void AnswerInput(const QString &text, bool ok = true)
    {
        // This replaces the fixture's hook for the rest of the test. Only an input dialog gets the
        // text; any other modal dialog is rejected.
        SetModalDialogHook([text, ok](QDialog &dialog) {
            auto *input = dynamic_cast<TfrmInputName *>(&dialog);
            if (!input)
                return int(QDialog::Rejected);
            input->txtValue->setText(text);
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        });
    }

    // The message texts in the order shown; tests clear it or take from its end.
    QStringList boxes;
    std::unique_ptr<TfrmMain> main;
    TdvMemo *memo = nullptr;
};

} // namespace

TEST_F(EditorCommandsTest, ReadOnlyEditorDisablesEveryChangeButCopy)
{
    // The clipboard holds text, so paste can be off here only because the editor is read-only.
    QApplication::clipboard()->setText("x");
    memo->setText("select 1");
    memo->setReadOnly(true);
    main->UpdateCommands();
    for (const char *name : {"actEditCut", "actEditPaste", "actEditDelete", "actEditUndo",
                             "actEditRedo", "actEditReplace", "actEditFormat"})
        EXPECT_FALSE(Act(name)->isEnabled()) << name;
    // Commands that only read the text stay available in a read-only editor.
    for (const char *name : {"actEditCopy", "actEditSelectAll", "actEditFind", "actEditJump"})
        EXPECT_TRUE(Act(name)->isEnabled()) << name;

    // A plain edit leaves the change commands on and the editor-only commands off; the
    // selection commands stay on outside an SQL editor.
    auto *edit = new QLineEdit("abc");
    // A plain `QLineEdit` child shows which commands follow the control type rather than its
    // state.
    main->AddMdiChild(edit)->show();
    Focus(edit);
    for (const char *name : {"actEditCut", "actEditPaste", "actEditUndo", "actEditUpperCase",
                             "actEditIndentF", "actEditOpen"})
        EXPECT_TRUE(Act(name)->isEnabled()) << name;
    for (const char *name : {"actEditFind", "actEditReplace", "actEditJump", "actEditFormat",
                             "actEditSelectMode", "actEditMacroSave"})
        EXPECT_FALSE(Act(name)->isEnabled()) << name;

    // In an editable editor the selection commands need a selection.
    memo->setReadOnly(false);
    Focus(memo);
    // With the caret at 0,0 nothing is selected, so case conversion has nothing to act on.
    memo->setCursorPosition(0, 0);
    main->UpdateCommands();
    EXPECT_FALSE(Act("actEditUpperCase")->isEnabled());
    memo->setSelection(0, 0, 0, 6);
    main->UpdateCommands();
    EXPECT_TRUE(Act("actEditUpperCase")->isEnabled());
    EXPECT_TRUE(Act("actEditFormat")->isEnabled());
    // Without a selection the format command looks at the whole text, which here is only spaces
    // and a line break.
    memo->setText("   \r\n  ");
    main->UpdateCommands();
    EXPECT_FALSE(Act("actEditFormat")->isEnabled()) << "only blanks";
}

TEST_F(EditorCommandsTest, RedoIsAnUndoOutsideTheEditor)
{
    auto *edit = new QLineEdit;
    main->AddMdiChild(edit)->show();
    Focus(edit);
    // A plain edit's redo would bring back what was undone; the command undoes instead.
    QTest::keyClicks(edit, "ab");
    edit->undo();
    ASSERT_EQ(edit->text(), "");
    QTest::keyClicks(edit, "cd");
    Run("actEditRedo");
    EXPECT_EQ(edit->text(), "") << "an undo, not a redo";

    Focus(memo);
    memo->setText("");
    // In the SQL editor undo removes the typed "xy" and redo brings it back, so both directions
    // work there.
    QTest::keyClicks(memo, "xy");
    Run("actEditUndo");
    EXPECT_EQ(memo->text(), "");
    Run("actEditRedo");
    EXPECT_EQ(memo->text(), "xy");
}

TEST_F(EditorCommandsTest, FindNextAndPreviousWithTheDialogsSettings)
{
    memo->setText("Select a\r\nselect b\r\nSELECT c");
    memo->setCursorPosition(0, 0);
    // Find next uses the find dialog's settings without showing the dialog.
    main->dlgFind->SetFindText("select");
    Run("actEditFindNext");
    int line = -1, index = -1;
    memo->getCursorPosition(&line, &index);
    EXPECT_EQ(memo->selectedText(), "Select");

    // Match case: only the lower-case one.
    main->dlgFind->SetMatchCase(true);
    memo->setCursorPosition(0, 0);
    Run("actEditFindNext");
    memo->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    Run("actEditFindNext");
    EXPECT_EQ(boxes, QStringList{"検索文字列 select は見つかりませんでした。"});

    Run("actEditFindPrev");
    memo->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(QApplication::focusWidget(), memo) << "the editor has the focus back";

    // The replace dialog's find button uses its own case box, whatever the find dialog holds.
    main->dlgFind->SetMatchCase(false);
    main->dlgReplace->SetFindText("SELECT");
    main->dlgReplace->SetMatchCase(true);
    memo->setCursorPosition(0, 0);
    main->dlgReplace->Execute();
    main->dlgReplace->btnFindNext->click();
    memo->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(memo->selectedText(), "SELECT");
    main->dlgReplace->hide();

    // Find takes the selection into the dialog.
    memo->setSelection(1, 7, 1, 8);
    Run("actEditFind");
    EXPECT_EQ(main->dlgFind->FindText(), "b");
    EXPECT_TRUE(main->dlgFind->isVisible());
    // The find dialog opened by this command hides the whole-word box and the direction group, and
    // searches downwards.
    EXPECT_FALSE(main->dlgFind->chkWholeWord->isVisible());
    EXPECT_FALSE(main->dlgFind->grpDirection->isVisible());
    EXPECT_TRUE(main->dlgFind->Down());
    main->dlgFind->hide();
}

TEST_F(EditorCommandsTest, ReplaceAndReplaceAllWithTheirMessages)
{
    memo->setText("a1 A2 a3");
    // The caret is at column 5, after "A2". Replace all still changes the text before it, so it
    // starts at the top.
    memo->setCursorPosition(0, 5);
    main->dlgReplace->SetFindText("a");
    main->dlgReplace->SetReplaceText("bab");
    // The replacement "bab" contains "a", yet there are exactly 3 replacements, so replaced text
    // is not searched again.
    main->dlgReplace->btnReplaceAll->click();
    EXPECT_EQ(memo->text(), "bab1 bab2 bab3") << "from the top, ignoring case";
    EXPECT_EQ(boxes.takeLast(), "3個の置換を行いました。");
    // All three replacements go back in a single undo.
    Run("actEditUndo");
    EXPECT_EQ(memo->text(), "a1 A2 a3") << "one undo step";

    // With no match the count box still appears, reporting zero.
    main->dlgReplace->SetFindText("zz");
    main->dlgReplace->btnReplaceAll->click();
    EXPECT_EQ(boxes.takeLast(), "0個の置換を行いました。");

    // Replace: the selection when it is the search text, then on to the next one.
    main->dlgReplace->SetFindText("A");
    main->dlgReplace->SetReplaceText("x");
    main->dlgReplace->SetMatchCase(true);
    // Columns 3 to 4 select "A", which equals the search text under match case, so it is replaced
    // by "x".
    memo->setSelection(0, 3, 0, 4);
    main->dlgReplace->btnReplace->click();
    EXPECT_EQ(memo->text(), "a1 x2 a3");
    // After the replacement no other capital "A" remains, so the not-found box follows. The
    // replace dialog words it without the spaces that the find message puts around the text.
    EXPECT_EQ(boxes.takeLast(), "検索文字列Aは見つかりませんでした。");
    main->dlgReplace->SetMatchCase(false);
    // With case ignored the selected "a" at column 0 is replaced, then the search moves on to the
    // "a" at column 6 and selects it without a box.
    memo->setSelection(0, 0, 0, 1);
    main->dlgReplace->btnReplace->click();
    EXPECT_EQ(memo->text(), "x1 x2 a3");
    EXPECT_EQ(memo->selectedText(), "a") << "the next one is found";
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(EditorCommandsTest, FormatRefusesLinesOverTenThousandBytes)
{
    // Each case gives the second line and whether format must refuse it. The limit counts bytes:
    // double-byte characters count two and half-width katakana count one.
    const struct
    {
        QString line;
        bool refused;
    } cases[] = {
        {"select " + QString(9993, u'a'), false}, // 10000 bytes
        {"select " + QString(9994, u'a'), true},  // 10001
        {QString(5001, QChar(0x3042)), true},     // 5001 double-byte characters
        {QString(5000, QChar(0x3042)), false},
        {QString(10000, QChar(0xFF71)), false}, // half-width katakana take one byte
    };
    // The first line is short, so any refusal comes from the second line alone.
    for (const auto &c : cases) {
        memo->setText("select 1\r\n" + c.line);
        boxes.clear();
        Run("actEditFormat");
        // A refused format shows exactly one box and leaves the text unchanged.
        if (c.refused) {
            EXPECT_EQ(boxes, QStringList{"1行の文字数が10000文字を超えているため、整形できません。"});
            EXPECT_EQ(memo->text(), "select 1\r\n" + c.line);
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << c.line.size();
        }
    }
}

TEST_F(EditorCommandsTest, FormatWidensASelectionToItsLineStart)
{
    memo->setText("-- head\r\nselect a,b from t where x=1\r\n-- tail");
    // From the middle of line 1 to its end.
    memo->setSelection(1, 9, 1, 27);
    Run("actEditFormat");
    const QString text = memo->text();
    EXPECT_TRUE(text.startsWith("-- head\r\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\n-- tail")) << text.toStdString();
    // "select a," lies before the selection start, yet it appears in the output, so the selection
    // was widened to column 0. Keywords are upper-cased and right-aligned to the width of SELECT;
    // a following column starts on its own line with a leading comma.
    EXPECT_EQ(text, "-- head\r\nSELECT A\r\n      ,B\r\n  FROM T\r\n WHERE X = 1\r\n-- tail")
        << "the whole line was formatted";

    // Without a selection the whole text is formatted; box selection stops the command.
    memo->setText("select a from t");
    // In box selection mode the format command is off even with text present.
    memo->SetBoxSelection(true);
    main->UpdateCommands();
    EXPECT_FALSE(Act("actEditFormat")->isEnabled());
    memo->SetBoxSelection(false);
    Run("actEditFormat");
    EXPECT_EQ(memo->text(), "SELECT A\r\n  FROM T");
}

TEST_F(EditorCommandsTest, CaseAndIndentOnTheSelection)
{
    memo->setText("select ａｂｃ from t\r\nwhere 1 = 1\r\nend");
    // Columns 0 to 10 cover "select " plus the three full-width letters.
    memo->setSelection(0, 0, 0, 10);
    Run("actEditUpperCase");
    // Upper case converts the full-width letters too and leaves the rest of the line as it was.
    EXPECT_TRUE(memo->text().startsWith("SELECT ＡＢＣ from t")) << memo->text().toStdString();
    // The selection stays on the converted text, so lower case can act on it next.
    EXPECT_EQ(memo->selectedText(), "SELECT ＡＢＣ");
    Run("actEditLowerCase");
    EXPECT_TRUE(memo->text().startsWith("select ａｂｃ from t"));

    // Lines 0 and 1 (the selection ends at the start of line 2, which stays).
    memo->setIndentationWidth(4);
    memo->setIndentationsUseTabs(false);
    memo->setSelection(0, 3, 2, 0);
    // The indentation width is 4 and tabs are off, so each line gains four spaces.
    Run("actEditIndentF");
    EXPECT_EQ(memo->text(), "    select ａｂｃ from t\r\n    where 1 = 1\r\nend");
    // Removing the indent takes back exactly the four spaces.
    Run("actEditIndentR");
    EXPECT_EQ(memo->text(), "select ａｂｃ from t\r\nwhere 1 = 1\r\nend");

    // A plain edit converts its own selection.
    auto *edit = new QLineEdit("abc def");
    main->AddMdiChild(edit)->show();
    Focus(edit);
    // Characters 4 to 6 of "abc def" select "def".
    edit->setSelection(4, 3);
    Run("actEditUpperCase");
    EXPECT_EQ(edit->text(), "abc DEF");
}

TEST_F(EditorCommandsTest, JumpWarnsForLinesThatDoNotExist)
{
    memo->setText("a\r\nb\r\nc");
    // The answer is trimmed and counted from 1, so " 3 " moves the caret to line index 2, the last
    // line.
    AnswerInput(" 3 ");
    Run("actEditJump");
    int line = -1, index = -1;
    memo->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_TRUE(boxes.isEmpty());
    // Past the end, zero, negative, non-numeric and empty answers each give one box quoting the
    // answer as typed.
    for (const QString &answer : {QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("-1"),
                                  QStringLiteral("abc"), QStringLiteral("")}) {
        boxes.clear();
        AnswerInput(answer);
        Run("actEditJump");
        EXPECT_EQ(boxes, QStringList{"指定行 " + answer + " は見つかりませんでした。"}) << answer.toStdString();
    }
    boxes.clear();
    // A cancelled input dialog neither moves the caret nor shows a box.
    AnswerInput("1", false);
    Run("actEditJump");
    EXPECT_TRUE(boxes.isEmpty()) << "cancel";
}

TEST_F(EditorCommandsTest, MacroCommandsFollowTheRecorderState)
{
    // One action starts and stops the recording; its text and status tip change with the recorder
    // state.
    QAction *record = Act("actEditMacroSave");
    main->UpdateCommands();
    EXPECT_EQ(record->text(), "マクロ記録開始");
    // Nothing is recorded yet, so playback is off.
    EXPECT_FALSE(Act("actEditMacroExec")->isEnabled());
    Run("actEditMacroSave");
    main->UpdateCommands();
    EXPECT_EQ(record->text(), "マクロ記録終了");
    EXPECT_EQ(record->statusTip(), "キーボードマクロの記録を終了します。");
    // The keys both type "ab" and are recorded, so playing them once gives "abab".
    QTest::keyClicks(memo, "ab");
    Run("actEditMacroSave");
    main->UpdateCommands();
    EXPECT_EQ(record->text(), "マクロ記録開始");
    ASSERT_TRUE(Act("actEditMacroExec")->isEnabled());
    Run("actEditMacroExec");
    EXPECT_EQ(memo->text(), "abab");
    // The edit menu's item plays it with Ctrl+M.
    QAction *item = main->findChild<QAction *>("mnuEditMacroExec");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    // Playing the recording a second time adds a third "ab".
    QTest::keyClick(memo, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(memo->text(), "ababab");

    // Read-only: no recording.
    memo->setReadOnly(true);
    main->UpdateCommands();
    EXPECT_FALSE(record->isEnabled());
    EXPECT_FALSE(Act("actEditMacroExec")->isEnabled());
}

TEST_F(EditorCommandsTest, BoxSelectionSelectsARectangle)
{
    memo->setText("abcd\r\nefgh\r\nijkl");
    // The command toggles box selection in the focused editor and shows its state as a check mark.
    Run("actEditSelectMode");
    main->UpdateCommands();
    EXPECT_TRUE(memo->BoxSelection());
    EXPECT_TRUE(Act("actEditSelectMode")->isChecked());
    memo->setCursorPosition(0, 1);
    // From 0,1 a shifted Down then Right extends the selection as a rectangle, not as a stream of
    // text.
    QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(memo->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE));
    // A drag makes a rectangle too.
    const auto point = [this](int line, int column) {
        const long pos = memo->positionFromLineIndex(line, column);
        return QPoint(int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)),
                      int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos))
                          + 2);
    };
    memo->setCursorPosition(0, 0);
    QTest::mousePress(memo->viewport(), Qt::LeftButton, {}, point(0, 1));
    QTest::mouseMove(memo->viewport(), point(2, 3));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, {}, point(2, 3));
    EXPECT_TRUE(memo->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE));
    // Running the command again turns the mode off.
    Run("actEditSelectMode");
    EXPECT_FALSE(memo->BoxSelection());
}

