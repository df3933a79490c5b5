// The editor options dialog: the reserved words' checks and clean-up, the colour grid and the
// "指定なし" panel, the font list, Cancel, and OK reaching an open editor.
#include "objectwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvdisplay.h"
#include "controls/dvmemo.h"
#include "controls/dvwincolor.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvreserved.h"
#include "mainwin/feditoroption.h"
#include "mainwin/fmain.h"
#include "mainwin/foption_controls.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

// Colours are Windows COLORREF values, stored as 0x00BBGGRR, so pure red is 0x0000FF.
constexpr int clRed = 0x0000FF;
constexpr int clWhite = 0xFFFFFF;

class EditorOptionTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        // The answerer is held in a pointer so that TearDown can release it before the base
        // fixture tears down.
        answerer = std::make_unique<TScopedMessageBoxAnswerer>([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return answer;
        });
    }
    void TearDown() override
    {
        answerer.reset();
        ObjectWindowTest::TearDown();
    }

    // The hook runs work on the modal editor option dialog and returns that dialog's result. So
    // work decides the outcome by clicking OK or rejecting, and RunDialog returns what Execute
    // returns for the main window's editor settings.
    bool RunDialog(const std::function<void(TfrmEditorOption &)> &work)
    {
        TScopedModalDialogHook hook([&](QDialog &dialog) {
            auto &option = dynamic_cast<TfrmEditorOption &>(dialog);
            work(option);
            return option.result();
        });
        return TfrmEditorOption::Execute(frmMain->prpEditor);
    }

    // A click on a cell of the colour grid or on the "指定なし" panel.
    static void ClickCell(TfrmEditorOption &d, int cell, Qt::MouseButton button)
    {
        // Presses and releases the given button at the centre of the cell's rectangle as two
        // separate events.
        const QPoint at = d.grdColor->CellRect(cell).center();
        QTest::mousePress(d.grdColor, button, {}, at);
        QTest::mouseRelease(d.grdColor, button, {}, at);
    }
    static void ClickNone(TfrmEditorOption &d, Qt::MouseButton button)
    {
        QTest::mouseClick(d.pnlNone, button, {}, QPoint(4, 4));
    }

    QStringList boxes;
    int answer = IDOK;
    std::unique_ptr<TScopedMessageBoxAnswerer> answerer;
};

TEST_F(EditorOptionTest, WithoutSettingsNothingIsShown)
{
    int shown = 0;
    TScopedModalDialogHook hook([&](QDialog &) { return ++shown, int(QDialog::Accepted); });
    // With no settings object, Execute shows no dialog and returns false.
    EXPECT_FALSE(TfrmEditorOption::Execute(nullptr));
    EXPECT_EQ(shown, 0);
}

TEST_F(EditorOptionTest, AWordWithABlankIsRefusedByName)
{
    const QStringList words = ReservedWords;
    EXPECT_FALSE(RunDialog([&](TfrmEditorOption &d) {
        d.pgcEditor->setCurrentWidget(d.tabGeneral);
        // The word is trimmed first, so only the inner blank of "ORDER BY" is refused.
        d.txtReserve->setPlainText("SELECT\n  ORDER BY  \nFROM");
        d.btnOK->click();
        // After the refusal, OK leaves the dialog open on the reserved-word page, and the global
        // word list stays unchanged.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(d.pgcEditor->currentWidget(), d.tabReserve);
        d.reject();
    }));
    EXPECT_EQ(boxes, QStringList{"予約語に空白が含まれているため登録できません。(ORDER BY)"});
    EXPECT_EQ(ReservedWords, words);
}

TEST_F(EditorOptionTest, EmptyLinesAreDroppedFromTheWords)
{
    EXPECT_TRUE(RunDialog([&](TfrmEditorOption &d) {
        // Each line is trimmed, and empty lines are dropped before the words are stored.
        d.txtReserve->setPlainText("\n\n  FOO  \n\nBAR\n\n\n\nBAZ\n");
        d.btnOK->click();
    }));
    EXPECT_EQ(ReservedWords, (QStringList{"FOO", "BAR", "BAZ"}));
}

TEST_F(EditorOptionTest, InitialWordsAreTheBuiltInListSorted)
{
    QStringList builtIn;
    FillReservedWords(builtIn);
    builtIn.sort(Qt::CaseInsensitive);
    // Default asks first. No keeps the edited text, and Yes restores the built-in list, sorted
    // case-insensitively, one word per line.
    RunDialog([&](TfrmEditorOption &d) {
        d.txtReserve->setPlainText("FOO");
        answer = IDNO;
        d.btnDefault->click();
        EXPECT_EQ(d.txtReserve->toPlainText(), "FOO");
        answer = IDYES;
        d.btnDefault->click();
        EXPECT_EQ(d.txtReserve->toPlainText().split('\n'), builtIn);
        d.reject();
    });
    EXPECT_EQ(boxes.value(0), "予約語を初期値に戻しますか？");
}

TEST_F(EditorOptionTest, SizeZeroIsRefused)
{
    EXPECT_FALSE(RunDialog([&](TfrmEditorOption &d) {
        // A size of 0 is refused, and the dialog switches to the colour page.
        d.txtSize->setText("0");
        d.btnOK->click();
        EXPECT_EQ(d.pgcEditor->currentWidget(), d.tabColor);
        d.reject();
    }));
    EXPECT_EQ(boxes, QStringList{"サイズは1以上の整数で入力して下さい。"});
}

TEST_F(EditorOptionTest, PaletteHoldsSixteenColoursInGridOrderAndNone)
{
    RunDialog([&](TfrmEditorOption &d) {
        const QList<int> &palette = d.ColorManager->Palette;
        // Sixteen colours appear in grid order, and index 16 holds clNone for the "指定なし" panel.
        ASSERT_EQ(palette.size(), 17);
        EXPECT_EQ(palette.at(0), 0x000000);
        EXPECT_EQ(palette.at(7), 0xC0C0C0); // silver before gray
        EXPECT_EQ(palette.at(8), 0x808080);
        EXPECT_EQ(palette.at(9), clRed);
        EXPECT_EQ(palette.at(15), clWhite);
        EXPECT_EQ(palette.at(16), clNone);
        d.reject();
    });
}

TEST_F(EditorOptionTest, NoneWithTheRightButtonMakesACommentsBackgroundWhite)
{
    RunDialog([&](TfrmEditorOption &d) {
        // Row 1 edits the comment colour.
        d.lstColor->setCurrentRow(1);
        EXPECT_EQ(d.ColorManager->Color, d.CommentColor.get());
        // Comments have no background of their own: "BG" shows on the panel.
        EXPECT_TRUE(d.lblBG->isVisibleTo(d.pnlNone));
        // The right button on a grid cell sets the background.
        ClickCell(d, 9, Qt::RightButton);
        EXPECT_EQ(d.txtSample->Settings().CommentBkColor, clRed);
        EXPECT_FALSE(d.lblBG->isVisibleTo(d.pnlNone));
        // For a comment, "指定なし" with the right button stores white rather than clNone, shows "BG"
        // again, and marks the panel, index 16, as the background.
        ClickNone(d, Qt::RightButton);
        EXPECT_EQ(d.txtSample->Settings().CommentBkColor, clWhite);
        EXPECT_TRUE(d.lblBG->isVisibleTo(d.pnlNone));
        EXPECT_EQ(d.grdColor->BackgroundIndex(), 16);
        // The left button chooses the foreground, "指定なし" then gives none.
        ClickCell(d, 4, Qt::LeftButton);
        EXPECT_EQ(d.txtSample->Settings().CommentColor, 0x800000);
        ClickNone(d, Qt::LeftButton);
        EXPECT_EQ(d.txtSample->Settings().CommentColor, clNone);
        d.reject();
    });
}

TEST_F(EditorOptionTest, AMarkOfNoneIsHidden)
{
    RunDialog([&](TfrmEditorOption &d) {
        // Row 4 edits the end-of-file mark, which works in mode 1 with its own mark object and
        // shows no "BG".
        d.lstColor->setCurrentRow(4);
        EXPECT_EQ(d.ColorManager->Mode, 1);
        EXPECT_EQ(d.ColorManager->Mark, d.EOFMark.get());
        EXPECT_FALSE(d.lblBG->isVisibleTo(d.pnlNone));
        // The right button chooses no background for a mark.
        ClickCell(d, 9, Qt::RightButton);
        // For a mark, the right button stores no colour at all.
        EXPECT_EQ(d.txtSample->Settings().EOFColor, clNone);
        ClickCell(d, 9, Qt::LeftButton);
        EXPECT_EQ(d.txtSample->Settings().EOFColor, clRed);
        EXPECT_TRUE(d.EOFMark->Visible());
        // Choosing "指定なし" with the left button hides the mark.
        ClickNone(d, Qt::LeftButton);
        EXPECT_EQ(d.txtSample->Settings().EOFColor, clNone);
        EXPECT_FALSE(d.EOFMark->Visible());
        d.reject();
    });
}

TEST_F(EditorOptionTest, AProportionalSampleFontIsReplacedByTheFirstFixedPitchFont)
{
    // The fixed-pitch family list must exist and must not contain the proportional font the test
    // stores.
    const QStringList fixed = ScreenFontFamilies(true);
    ASSERT_FALSE(fixed.isEmpty());
    ASSERT_FALSE(fixed.contains("DejaVu Sans"));
    // A Japanese fixed-pitch font (kanji two columns wide) is listed, its proportional
    // sibling is not.
    if (QFontDatabase::hasFamily("Noto Sans Mono CJK JP")) {
        EXPECT_TRUE(fixed.contains("Noto Sans Mono CJK JP"));
        EXPECT_FALSE(fixed.contains("Noto Sans CJK JP"));
    }
    TdvEditorOption settings = frmMain->prpEditor->Values();
    settings.FontName = "DejaVu Sans";
    // Besides the font, size 51 is stored, and the dialog is expected to show size 8 with the
    // first fixed-pitch family.
    settings.FontSize = 51;
    frmMain->prpEditor->SetValues(settings);
    RunDialog([&](TfrmEditorOption &d) {
        EXPECT_EQ(d.lstFont->count(), fixed.size());
        EXPECT_EQ(d.lstFont->currentRow(), 0);
        EXPECT_EQ(d.txtSample->Settings().FontName, fixed.constFirst());
        EXPECT_EQ(d.txtSample->Settings().FontSize, 8);
        EXPECT_EQ(d.txtSize->text(), "8");
        d.reject();
    });
}

TEST_F(EditorOptionTest, CancelLeavesTheSettingsAsTheyWere)
{
    const TdvEditorOption before = frmMain->prpEditor->Values();
    const QStringList words = ReservedWords;
    // Edits on every page reach the sample editor, yet after a reject neither the stored settings
    // nor the word list change.
    EXPECT_FALSE(RunDialog([&](TfrmEditorOption &d) {
        d.lstColor->setCurrentRow(3);
        ClickCell(d, 9, Qt::LeftButton);
        d.chkShowRuler->click();
        d.txtSize->setText("20");
        d.txtReserve->setPlainText("FOO");
        EXPECT_EQ(d.txtSample->Settings().ReserveColor, clRed);
        d.reject();
    }));
    EXPECT_EQ(frmMain->prpEditor->Values(), before);
    EXPECT_EQ(ReservedWords, words);
}

TEST_F(EditorOptionTest, AKeywordColourShowsAtOnceInAnOpenEditor)
{
    TdvMemo open;
    // The open editor gets the display settings before the dialog runs, and its keyword colour
    // starts out not red.
    ApplyDisplaySettings(&open);
    open.setText("SELECT 1");
    ASSERT_NE(open.lexer()->color(QsciLexerSQL::Keyword), WinColorToQColor(clRed));
    EXPECT_TRUE(RunDialog([&](TfrmEditorOption &d) {
        d.lstColor->setCurrentRow(3);
        ClickCell(d, 9, Qt::LeftButton);
        // The click leaves NextLine false, so the option starts out set here.
        d.chkNextLine->click();
        d.spnTabSpaceCount->setValue(4);
        // Ruler unit button 1 is expected to give a ruler size of 8.
        d.rdgRulerUnit->Button(1)->click();
        d.btnOK->click();
    }));
    EXPECT_EQ(open.Settings().ReserveColor, clRed);
    // After OK, the new keyword colour reaches the open editor's lexer without reopening it, and
    // the global editor options match.
    EXPECT_EQ(open.lexer()->color(QsciLexerSQL::Keyword), WinColorToQColor(clRed));
    EXPECT_EQ(open.Settings().TabSize, 4);
    EXPECT_EQ(open.Settings().RulerSize, 8);
    EXPECT_EQ(EditorOption.ReserveColor, clRed);
    EXPECT_FALSE(EditorOption.NextLine);
}

} // namespace
