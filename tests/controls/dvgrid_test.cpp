/*
 * Drives a shown TdvStringGrid through synthetic key, mouse and input-method events and checks the
 * resulting cell texts, current cell, editor visibility and scroll position. SendKey, Type and
 * Click build Qt events and deliver them synchronously with sendEvent, so every expectation can be
 * checked as soon as the call returns, without running an event loop. The StringGrid fixture
 * builds a 4×4 grid before each test: row 0 holds the header texts, column 1 is a pick list,
 * column 2 a check box and column 3 a view check box. The grid is shown and focused so cell
 * rectangles and the in-place editor are live. Tests that switch the grid mode or options do so
 * first, because Enter, the arrows and the editor follow them.
 */
#include "controls/dvdisplay.h"
#include "controls/dvgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Sends only a press, with no release; the grid behaviour tested here reacts to the press, and
// sendEvent runs the target's handler before returning.
void SendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
}

// Types a character where the keyboard focus of the grid is: its editor when it shows.
void Type(TdvStringGrid &grid, const QString &text)
{
    // Picks the widget that a real keystroke would reach, so keys typed during an edit go to the
    // editor's own handler and not to the grid.
    QWidget *target = grid.EditorShowing() ? static_cast<QWidget *>(grid.InplaceEditor())
                                           : static_cast<QWidget *>(&grid);
    const QChar c = text.at(0);
    // Only the first character is sent. A letter becomes the key code of its upper-case form (Qt
    // letter key codes equal the upper-case Unicode value, so "x" gives Qt::Key_X), and any other
    // character is sent as Key_Space; the event text still carries the character itself.
    SendKey(target, c.isLetter() ? Qt::Key(c.toUpper().unicode()) : Qt::Key_Space, Qt::NoModifier,
            text);
}

void Click(TdvStringGrid &grid, int col, int row)
{
    // CellRect is in viewport coordinates, so the point is used as is for the viewport and mapped
    // through the viewport for the global position.
    const QPoint at = grid.CellRect(col, row).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, grid.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &press);
    // The release reports no buttons held, as a real release does after the only pressed button
    // comes up.
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid.viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &release);
}

// A shown grid of one fixed row and no fixed column: the column list of a table window.
class StringGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.SetFixedCols(0);
        grid.SetColCount(4);
        grid.SetRowCount(4);
        grid.SetHeader({QStringLiteral("列名"), QStringLiteral("型"), QStringLiteral("NULL"),
                        QStringLiteral("主キー")});
        // goEditing without goAlwaysShowEditor: a focused cell has no editor until a key, Enter or
        // an input-method event opens one.
        grid.SetOptions(goEditing);
        grid.SetColumnStyle(1, gePickList);
        grid.SetColumnStyle(2, geCheckBox);
        grid.SetColumnStyle(3, geViewCheckBox);
        // Both items serve the pick-list tests; their different case shows that typed "VARC"
        // completes to "varchar", so prefix matching ignores case.
        grid.OnGetPickListitems = [](int, int, QStringList &items) {
            items << QStringLiteral("varchar") << QStringLiteral("VARBINARY");
        };
        // Showing, activating and processing events lays the grid out and gives it focus before
        // the first synthetic event, so CellRect and the editor checks see real geometry.
        grid.resize(500, 300);
        grid.show();
        QApplication::setActiveWindow(&grid);
        grid.setFocus();
        QCoreApplication::processEvents();
    }
    TdvStringGrid grid;
};

// Stores the text in check cell (2,1) and paints only that check box into a white 20×20 image, so
// its states can be compared pixel by pixel through QImage equality.
QImage DrawnCheck(TdvStringGrid &grid, const QString &text)
{
    grid.SetCells(2, 1, text);
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    grid.DrawCheckBox(painter, 2, 1, true, QRect(0, 0, 20, 20));
    return image;
}

} // namespace

TEST_F(StringGrid, CheckCellsReadTextsAndFlipByClickAndSpace)
{
    // "2" is the grey third state: drawn apart from checked and unchecked, read as unchecked.
    const QImage grey = DrawnCheck(grid, QStringLiteral("2"));
    const QImage checked = DrawnCheck(grid, QStringLiteral("1"));
    const QImage empty = DrawnCheck(grid, QString());
    EXPECT_NE(grey, checked);
    EXPECT_NE(grey, empty);
    EXPECT_NE(checked, empty);

    grid.SetCells(2, 1, QStringLiteral("2"));
    EXPECT_FALSE(grid.GetChecked(2, 1));
    // A click on a grey cell makes it "1": the third state flips to checked, not to empty.
    Click(grid, 2, 1);
    EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("1"));
    EXPECT_TRUE(grid.GetChecked(2, 1));

    // Space on the current check cell flips "1" to empty; any other typed character, here "x",
    // flips it too, back to "1".
    Type(grid, QStringLiteral(" "));
    EXPECT_EQ(grid.Cells(2, 1), QString());
    Type(grid, QStringLiteral("x"));
    EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("1"));
    EXPECT_FALSE(grid.EditorShowing()); // a check cell opens no text editor

    // Checked texts are only "1" of a check column.
    grid.SetCells(0, 1, QStringLiteral("1"));
    // Column 0 is a text column, so "1" there does not count as checked; column 9 lies past the
    // four columns and reads as unchecked instead of failing.
    EXPECT_FALSE(grid.GetChecked(0, 1));
    EXPECT_FALSE(grid.GetChecked(9, 1));
}

TEST_F(StringGrid, ViewCheckBoxIgnoresInputButNotSetChecked)
{
    QStringList stored;
    // Records every store that passes through OnBeforeSetEditText as "col,row=value", to show
    // which paths write the cell.
    grid.OnBeforeSetEditText = [&](QObject *, int col, int row, const QString &value) {
        stored << QStringLiteral("%1,%2=%3").arg(col).arg(row).arg(value);
    };
    Click(grid, 3, 2);
    // The click must make column 3 current, or the keys below would not reach the view check cell.
    ASSERT_EQ(grid.Col(), 3);
    Type(grid, QStringLiteral(" "));
    Type(grid, QStringLiteral("a"));
    EXPECT_EQ(grid.Cells(3, 2), QString());
    EXPECT_TRUE(stored.isEmpty());

    // SetChecked writes "1" into a view check cell and goes through OnBeforeSetEditText, giving
    // the single record "3,2=1".
    grid.SetChecked(3, 2, true);
    EXPECT_EQ(grid.Cells(3, 2), QStringLiteral("1"));
    EXPECT_EQ(stored, QStringList{QStringLiteral("3,2=1")});
    grid.SetChecked(0, 2, true); // not a check column
    EXPECT_EQ(grid.Cells(0, 2), QString());
}

TEST_F(StringGrid, EnterFollowsTheGridMode)
{
    // geAccess turns goAlwaysShowEditor on, so focusing a cell opens its editor at once.
    grid.SetGridMode(geAccess);
    EXPECT_TRUE(grid.Options() & goAlwaysShowEditor);
    grid.FocusCell(0, 1);
    ASSERT_TRUE(grid.EditorShowing());
    // In Access mode Enter moves one column right: column 0 becomes 1, row 1 stays.
    SendKey(grid.InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(grid.Col(), 1);
    grid.FocusCell(3, 1);
    // At the last column, 3, Enter neither wraps to the next row nor leaves the grid.
    SendKey(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.Col(), 3); // the last column stays
    EXPECT_EQ(grid.Row(), 1);
    // With goTabs, Tab in the editor moves right like Enter, and the editor reopens in the new
    // cell.
    grid.SetOptions(grid.Options() | goTabs);
    grid.FocusCell(0, 2);
    SendKey(grid.InplaceEditor(), Qt::Key_Tab);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_TRUE(grid.EditorShowing()); // the editor follows the cell

    // geExcel clears goAlwaysShowEditor again, so the editor opens only on demand.
    grid.SetGridMode(geExcel);
    EXPECT_FALSE(grid.Options() & goAlwaysShowEditor);
    grid.FocusCell(0, 1);
    SendKey(&grid, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(grid.Row(), 1); // row 1 stays
    grid.ShowEditor();
    grid.InplaceEditor()->setText(QStringLiteral("顧客番号"));
    // Enter in the Excel editor stores the edited text, hides the editor and moves down: row 1
    // becomes 2.
    SendKey(grid.InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_FALSE(grid.EditorShowing());
    EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("顧客番号"));

    grid.FocusCell(1, 2); // a pick list: Enter opens and closes the editor, no movement
    SendKey(&grid, Qt::Key_Return);
    EXPECT_TRUE(grid.EditorShowing());
    SendKey(grid.InplaceEditor(), Qt::Key_Return);
    EXPECT_FALSE(grid.EditorShowing());
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.Col(), 1);
}

TEST_F(StringGrid, AccessArrowsLeaveAWhollySelectedCell)
{
    grid.SetGridMode(geAccess);
    grid.SetCells(0, 1, QStringLiteral("名前"));
    grid.FocusCell(0, 1);
    ASSERT_TRUE(grid.EditorShowing());
    grid.InplaceEditor()->setCursorPosition(1); // inside the text: the caret moves
    SendKey(grid.InplaceEditor(), Qt::Key_Right);
    EXPECT_EQ(grid.Col(), 0);
    // With the whole text selected the caret has nowhere to go inside the cell, so Right leaves
    // it: column 0 becomes 1.
    grid.InplaceEditor()->selectAll();
    SendKey(grid.InplaceEditor(), Qt::Key_Right);
    EXPECT_EQ(grid.Col(), 1);
}

TEST_F(StringGrid, ARowAppendedWhileTypingKeepsTheTyping)
{
    // As the definition windows do: text in the last row appends an empty row.
    grid.SetGridMode(geAccess);
    // Appends a row whenever non-empty text is stored in the current last row; at the start that
    // is row 3 of 4.
    grid.OnSetEditText = [this](QObject *, int, int row, const QString &value) {
        if (row == grid.RowCount() - 1 && !value.isEmpty())
            grid.InsertRow(grid.RowCount());
    };
    grid.FocusCell(0, 3);
    // "a" makes row 3 non-empty and appends row 4 (RowCount 4 to 5); after that row 3 is no longer
    // last, so "b" and "c" add nothing.
    for (const char *key : {"a", "b", "c"})
        Type(grid, QString::fromLatin1(key));
    EXPECT_EQ(grid.Cells(0, 3), QStringLiteral("abc"));
    EXPECT_EQ(grid.RowCount(), 5);
    // A caret at 3 after three characters shows that appending a row mid-edit reset neither the
    // editor text nor its caret.
    EXPECT_EQ(grid.InplaceEditor()->cursorPosition(), 3);
}

TEST_F(StringGrid, PickListCompletesTypedPrefix)
{
    grid.FocusCell(1, 1);
    // The first key opens the editor; after "VARC" the first item that matches the prefix
    // regardless of case is filled in, and the completed tail "har" stays selected so the next key
    // replaces it.
    for (const char *key : {"V", "A", "R", "C"})
        Type(grid, QString::fromLatin1(key));
    TdvInplaceEditor *editor = grid.InplaceEditor();
    ASSERT_TRUE(grid.EditorShowing());
    EXPECT_EQ(editor->text(), QStringLiteral("varchar"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("har"));
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("varchar"));

    // "X" replaces the selected "har", leaving "varc" + "X", which no item matches and so is kept
    // as typed.
    Type(grid, QStringLiteral("X"));
    EXPECT_EQ(editor->text(), QStringLiteral("varcX"));
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("varcX"));

    // Closing the list with acceptance reports the chosen item.
    int chosen = -1;
    // OnSelectListItems receives the index of the accepted list row.
    grid.OnSelectListItems = [&](TdvStringGrid *, int, int, int index) { chosen = index; };
    editor->DropDown();
    ASSERT_TRUE(editor->ListVisible());
    // Row 1 of the list is "VARBINARY"; CloseUp(true) accepts it and writes it into the cell.
    editor->ListBox()->setCurrentRow(1);
    editor->CloseUp(true);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("VARBINARY"));
}

TEST_F(StringGrid, JapaneseInputStartsInTheCell)
{
    grid.FocusCell(0, 2);
    ASSERT_FALSE(grid.EditorShowing());
    const QList<QInputMethodEvent::Attribute> none;
    // A composition with preedit text only, sent to a grid without an editor, opens the editor so
    // the composition happens in the cell.
    QInputMethodEvent composing(QStringLiteral("きゃく"), none);
    QCoreApplication::sendEvent(&grid, &composing);
    ASSERT_TRUE(grid.EditorShowing());
    // The commit string of the second event becomes the editor text and, at once, the cell text.
    QInputMethodEvent committed(QString(), none);
    committed.setCommitString(QStringLiteral("顧客"));
    QCoreApplication::sendEvent(&grid, &committed);
    EXPECT_EQ(grid.InplaceEditor()->text(), QStringLiteral("顧客"));
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("顧客"));

    // The composition window of a cell without editor sits at its top-left corner + 2.
    grid.HideEditor();
    const QRect cell = grid.CellRect(0, 2);
    // ImCursorRectangle is in grid coordinates while CellRect is in viewport coordinates, hence
    // the mapTo on the expected point.
    const QRect cursor = grid.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(cursor.topLeft(), grid.viewport()->mapTo(&grid, cell.topLeft() + QPoint(2, 2)));
}

TEST_F(StringGrid, SnapshotTellsChangedCells)
{
    EXPECT_TRUE(grid.IsModified()); // no snapshot yet
    grid.SetCells(0, 1, QStringLiteral("ID"));
    grid.SaveOriginal();
    EXPECT_FALSE(grid.IsModified());
    // Inserting a row and deleting it again leaves the grid unmodified, so IsModified compares
    // contents with the snapshot and does not keep a dirty flag.
    grid.InsertRow(2);
    EXPECT_TRUE(grid.IsModified());
    grid.DeleteRow(2);
    EXPECT_FALSE(grid.IsModified());

    // A trailing blank is enough to count as a change.
    grid.SetCells(0, 1, QStringLiteral("ID "));
    EXPECT_TRUE(grid.IsModified());
    EXPECT_TRUE(grid.IsCellChanged(0, 1));
    EXPECT_FALSE(grid.IsCellChanged(0, 2));
    EXPECT_EQ(grid.GetOriginalCell(0, 1), QStringLiteral("ID"));
    // Rows or columns outside the snapshot read as empty originals.
    EXPECT_EQ(grid.GetOriginalCell(0, 9), QString());
    EXPECT_EQ(grid.GetOriginalCell(9, 1), QString());
    EXPECT_FALSE(grid.IsCellEmpty(0, 1));
    // Blanks and tabs count as empty for IsCellEmpty, yet the cell still differs from its empty
    // original, so it counts as changed.
    grid.SetCells(0, 3, QStringLiteral(" \t"));
    EXPECT_TRUE(grid.IsCellEmpty(0, 3));
    EXPECT_TRUE(grid.IsCellChanged(0, 3));
    EXPECT_FALSE(grid.IsCellChanged(0, 20)); // outside both: empty against empty
}

TEST_F(StringGrid, RowsAndColumnsMoveTextsNotStyles)
{
    for (int col = 0; col < 4; ++col)
        grid.SetCells(col, 1, QStringLiteral("c%1").arg(col));
    grid.SetColWidths(0, 131);
    // Texts shift right from column 1: c1 to c3 move to columns 2 to 4 and ColCount goes from 4 to
    // 5, while styles stay with positions, so column 1 remains a pick list and the new column 4 is
    // simple.
    grid.InsertColumn(1);
    grid.InsertRow(1);
    grid.DeleteRow(1);
    EXPECT_EQ(grid.ColWidths(0), 131); // widths stay with their positions
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.ColumnStyle(1), gePickList); // the position keeps its style
    EXPECT_EQ(grid.ColumnStyle(4), geSimple);
    EXPECT_EQ(grid.Rows(1), (QStringList{"c0", "", "c1", "c2", "c3"}));
    // The header row shifts with the texts: "型" moves from column 1 to 2.
    EXPECT_EQ(grid.Cells(2, 0), QStringLiteral("型"));

    grid.RemoveColumn(1);
    EXPECT_EQ(grid.Rows(1), (QStringList{"c0", "c1", "c2", "c3"}));
    grid.RemoveColumn(9); // beyond the last: nothing
    EXPECT_EQ(grid.ColCount(), 4);
    grid.SetColumnStyle(9, geCheckBox); // ignored
    EXPECT_EQ(grid.ColumnStyle(9), geSimple);

    grid.SetCells(0, 2, QStringLiteral("r2"));
    grid.FocusCell(0, 3);
    // Inserting above the current row 3 keeps the number 3, so the focus now sits on the old row
    // 2, which holds "r2".
    grid.InsertRow(2);
    EXPECT_EQ(grid.Row(), 3); // the current row number is kept
    EXPECT_EQ(grid.Cells(0, 2), QString());
    EXPECT_EQ(grid.Cells(0, 3), QStringLiteral("r2"));
    // Deleting row 2 below the current row 3 makes the current row 2.
    grid.DeleteRow(2);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("r2"));
    // Moving a row to 40, past the last row 3, throws instead of growing the grid.
    EXPECT_THROW(grid.MoveRow(0, 40), EInvalidGridOperation);

    grid.SetObjects(0, 1, 7);
    // Clear leaves the header row and one empty row (RowCount 2), keeps the objects and puts the
    // current cell at (0,1).
    grid.Clear();
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cells(0, 0), QStringLiteral("列名"));
    EXPECT_EQ(grid.Cells(0, 1), QString());
    EXPECT_EQ(grid.Objects(0, 1).toInt(), 7); // objects stay
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 0);
}

TEST_F(StringGrid, PageRequestsScrollHalfAPage)
{
    // One header row plus 100 data rows.
    grid.SetRowCount(101);
    grid.SetDefaultRowHeight(20);
    for (int pass = 0; pass < 3; ++pass) { // until the frame (scroll bars) settles
        const int frame = grid.height() - grid.viewport()->height();
        // Frame plus ten rows of 20 pixels plus 5 spare pixels gives exactly ten full visible
        // rows.
        grid.resize(grid.width(), frame + 10 * 20 + 5);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(grid.VisibleRowCount(), 10);
    EXPECT_EQ(grid.TopRow(), 1);
    // SB_PAGEDOWN scrolls half the visible rows: 10 / 2 = 5, TopRow 1 becomes 6.
    grid.ScrollRequest(Qt::Vertical, TdvStringGrid::SB_PAGEDOWN);
    EXPECT_EQ(grid.TopRow(), 6);
    // The scroll bar's own page step goes the same way, 6 becomes 11.
    grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(grid.TopRow(), 11);
    // Two half-page ups give 11, 6, 1; the line up after them cannot pass row 1.
    grid.ScrollRequest(Qt::Vertical, TdvStringGrid::SB_PAGEUP);
    grid.ScrollRequest(Qt::Vertical, TdvStringGrid::SB_PAGEUP);
    grid.ScrollRequest(Qt::Vertical, TdvStringGrid::SB_LINEUP);
    EXPECT_EQ(grid.TopRow(), 1); // not above the fixed rows
    // The bottom puts the last row, 100, in the last visible place: 101 - 10 = 91 at the top.
    grid.ScrollRequest(Qt::Vertical, TdvStringGrid::SB_BOTTOM);
    EXPECT_EQ(grid.TopRow(), 101 - 10);
    grid.ScrollRequest(Qt::Vertical, TdvStringGrid::SB_LINEDOWN);
    EXPECT_EQ(grid.TopRow(), 101 - 10);
}

TEST_F(StringGrid, DisplaySettingsSwitchToAccessAndCopyTakesTheCell)
{
    // ApplyDisplaySettings switches the grid to Access mode, which brings goAlwaysShowEditor with
    // it.
    ApplyDisplaySettings(&grid);
    EXPECT_EQ(grid.GridMode(), geAccess);
    EXPECT_TRUE(grid.Options() & goAlwaysShowEditor);

    // A grid filled before its window shows: the editor shows what the cell holds.
    TdvStringGrid hidden;
    hidden.SetOptions(goEditing);
    ApplyDisplaySettings(&hidden);
    hidden.SetCells(1, 1, QStringLiteral("ID"));
    hidden.show();
    ASSERT_TRUE(hidden.EditorShowing());
    EXPECT_EQ(hidden.InplaceEditor()->text(), QStringLiteral("ID"));

    grid.SetGridMode(geNormal);
    grid.SetCells(0, 1, QStringLiteral("売上日"));
    grid.FocusCell(0, 1);
    // The clipboard is cleared first, so the expected text can only come from copy().
    QGuiApplication::clipboard()->clear();
    grid.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("売上日"));
}
