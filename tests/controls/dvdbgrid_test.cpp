// The data grids over a client data set of the sample server's store: the rectangular
// selection and its copy, the moves and what they apply, paste and clear, the editor's texts,
// the mouse rules, the transposed grid, and the models they share.
#include "rowsetfixture.h"
#include "widgetinput.h"

#include "controls/dvdbgrid.h"
#include "controls/dvdisplay.h"
#include "core/dvdatetimeformat.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The clipboard's plain text, which is where the grids' copy writes.
QString Clipboard()
{
    return QGuiApplication::clipboard()->text();
}

// Answers every question of a scope with OK and records it.
struct Questions
{
    // Each message box text, in the order asked.
    QStringList asked;
    // Declared after asked, so asked already exists when the answerer's callback is set up. Every
    // box is answered with OK, so deletions go ahead.
    TScopedMessageBoxAnswerer answerer{[this](const TMessageBoxCall &call) {
        asked << call.Text;
        return IDOK;
    }};
};

} // namespace

// Fixture over the sample store's data set cds. Each grid is built on first use and shares one
// data source. The static selection flags are reset before every test.
class DBGrid : public RowSetFixture
{
protected:
    void SetUp() override
    {
        RowSetFixture::SetUp();
        // These flags are static and shared by every grid of each kind, so a value left by an
        // earlier test would change how copy and the mouse behave here.
        TdvDBGridV::AllColumnsSelected = false;
        TdvDBGridH::AllRowsSelected = false;
        // Bound before any grid exists, so a grid created later attaches straight to the open data
        // set.
        source.SetDataSet(&cds);
    }

    void TearDown() override
    {
        // The grids go first, while the data source and the data set they point at still exist.
        v.reset();
        h.reset();
        RowSetFixture::TearDown();
    }

    // Five records of five fields: id, a, b, c, d ("a1" .. "d5").
    void openFive()
    {
        QList<QVariantList> rows;
        for (int i = 1; i <= 5; ++i)
            rows << QVariantList{i, QString("a%1").arg(i), QString("b%1").arg(i),
                                 QString("c%1").arg(i), QString("d%1").arg(i)};
        // The key on id lets the data set apply changes as UPDATE statements WHERE [id] = n.
        addTable("t5",
                 {col("id", "int", false), col("a", "nvarchar(20)"), col("b", "nvarchar(20)"),
                  col("c", "nvarchar(20)"), col("d", "nvarchar(20)")},
                 {"id"}, rows);
        openSet("select * from t5");
    }

    TdvDBGridV &gridV()
    {
        if (!v) {
            v = std::make_unique<TdvDBGridV>();
            // Multi-select is added so that records can be marked by bookmark.
            v->SetOptions(kDBGridCreateOptions | dgMultiSelect);
            // The fixed size gives several visible records and all five columns, so visualRect and
            // page sizes are meaningful.
            v->resize(640, 320);
            v->SetDataSource(&source);
            // Shown so that the header and viewport geometry used by the clicks is laid out.
            v->show();
        }
        return *v;
    }

    TdvDBGridH &gridH()
    {
        if (!h) {
            h = std::make_unique<TdvDBGridH>();
            h->SetOptions(kDBGridCreateOptions | dgMultiSelect);
            h->resize(640, 320);
            h->SetDataSource(&source);
            h->show();
        }
        return *h;
    }

    // Presses a data cell (record, data column) of the record-per-row grid.
    void clickCell(int record, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   Qt::MouseButton button = Qt::LeftButton)
    {
        TdvDBGridV &g = gridV();
        // The cell's centre in viewport coordinates, so the press lands inside that cell whatever
        // the column widths are.
        Click(g.viewport(), g.visualRect(g.model()->index(record, column)).center(), modifiers,
              button);
    }

    void clickIndicator(int record, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                        Qt::MouseButton button = Qt::LeftButton)
    {
        TdvDBGridV &g = gridV();
        QHeaderView *indicator = g.verticalHeader();
        // The vertical midpoint of the record's indicator section. An x of 5 stays inside the
        // narrow indicator column.
        const int y = indicator->sectionViewportPosition(record) + indicator->sectionSize(record) / 2;
        Click(indicator->viewport(), QPoint(5, y), modifiers, button);
    }

    QList<int> selectedRows()
    {
        QList<int> rows;
        // The selected bookmarks turned into zero-based row numbers, in the order the list holds
        // them.
        for (Bookmark b : gridV().SelectedRecords().Items())
            rows << cds.rowOfBookmark(b);
        return rows;
    }

    void typeInto(TdvCustomDBGrid &g, const QString &text)
    {
        // Typing needs the inplace editor to be open. Otherwise the keys would go nowhere useful.
        ASSERT_TRUE(g.EditorShowing());
        for (QChar c : text)
            PressKey(g.InplaceEditor(), Qt::Key_A, QString(c));
    }

    TDataSource source;
    std::unique_ptr<TdvDBGridV> v;
    std::unique_ptr<TdvDBGridH> h;
};

TEST_F(DBGrid, ShiftRightWidensTheColumnRangeAndCopyWritesTheRectangle)
{
    openFive();
    TdvDBGridV &g = gridV();
    clickCell(0, 1);
    // A plain press clears any marked records and starts a new range at the pressed column.
    EXPECT_EQ(g.SelectedRecords().GetCount(), 0); // a plain press clears the selection
    g.KeyDown(Qt::Key_Right, Qt::ShiftModifier);
    g.KeyDown(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(g.ColStart(), 1);
    // Starting at column 1, two Shift+Right presses widen the range to 1..3 and make 3 the current
    // field.
    EXPECT_EQ(g.ColEnd(), 3);
    EXPECT_EQ(g.GetSelectedIndex(), 3);
    g.KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    g.KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), QList<int>({0, 1, 2}));
    g.copy();
    // Records 0..2 by columns a..c: each value separated by a tab and each record line ended by CR
    // LF.
    EXPECT_EQ(Clipboard(), "a1\tb1\tc1\r\na2\tb2\tc2\r\na3\tb3\tc3\r\n");
    EXPECT_EQ(cds.currentRow(), 2); // the copy puts the cursor back
    // Shift+Up goes back towards the anchor and unmarks.
    g.KeyDown(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), QList<int>({0, 1}));

    // One selected record with the range 2..2: a bare value.
    clickCell(3, 1);
    // Right from column 1 makes the range 2..2 and marks the current record, without setting the
    // all-columns flag.
    g.KeyDown(Qt::Key_Right, Qt::NoModifier); // a plain Right marks the record
    EXPECT_EQ(g.ColStart(), 2);
    EXPECT_EQ(g.ColEnd(), 2);
    EXPECT_FALSE(TdvDBGridV::AllColumnsSelected);
    EXPECT_EQ(selectedRows(), QList<int>({3}));
    g.copy();
    // A single record with a single column copies as the bare value, with no line end.
    EXPECT_EQ(Clipboard(), "b4");
}

TEST_F(DBGrid, PagesAndTheScrollBarMoveTheCurrentRecordAndFetchPackets)
{
    // 450 records of two fields. The last argument is taken as the row count and the 100 in
    // openSet as the packet size, which matches the checks of 100 and then 450 model rows.
    addTable("many", {col("id", "int", false), col("name", "nvarchar(20)")}, {"id"}, {}, 450);
    openSet("select * from many", 100);
    TdvDBGridV &g = gridV();
    ASSERT_EQ(g.model()->rowCount(), 100);
    // The number of whole records in view. Every page move below is measured in it.
    const int page = g.VisibleRecordCount();
    ASSERT_GT(page, 3);
    g.KeyDown(Qt::Key_PageDown, Qt::NoModifier);
    EXPECT_EQ(cds.currentRow(), page);
    // The scroll bar's page moves the record by a page, its line to one beyond the view.
    QScrollBar *bar = g.verticalScrollBar();
    // The scroll bar's page step moves the current record by one page, from page to 2 * page.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(cds.currentRow(), 2 * page);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(cds.currentRow(), 449);
    // Jumping to the end fetched every remaining packet, so the model holds all 450 rows.
    EXPECT_EQ(g.model()->rowCount(), 450); // every packet read
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(cds.currentRow(), 0);
    const int top = bar->value();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A line step scrolls the top down by one and makes the last visible record current. For
    // example, with top 0 and a page of 10, record 10 becomes current.
    EXPECT_EQ(cds.currentRow(), top + 1 + page - 1);
    g.KeyDown(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(cds.currentRow(), 449);
    g.KeyDown(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(cds.currentRow(), 0);
}

TEST_F(DBGrid, CopyQuotesValuesWithTabsLineEndsAndQuotes)
{
    // The values contain a quote, CR LF with a lone CR, and a tab, which are the three cases that
    // force quoting.
    addTable("q", {col("id", "int", false), col("s", "nvarchar(40)")}, {"id"},
             {{1, "x\"y"}, {2, "l1\r\nl2\rl3"}, {3, "tab\there"}, {4, "plain"}});
    openSet("select * from q");
    TdvDBGridV &g = gridV();
    clickIndicator(0);
    // Shift on the indicator selects records 0..3 with every column.
    clickIndicator(3, Qt::ShiftModifier);
    EXPECT_TRUE(TdvDBGridV::AllColumnsSelected);
    EXPECT_EQ(selectedRows(), QList<int>({0, 1, 2, 3}));
    g.copy();
    // A value with a quote, tab or line break is quoted with its quotes doubled, and its CR LF and
    // lone CR become LF. For example, x"y becomes "x""y". A plain value stays bare.
    EXPECT_EQ(Clipboard(), "1\t\"x\"\"y\"\r\n2\t\"l1\nl2\nl3\"\r\n3\t\"tab\there\"\r\n4\tplain\r\n");
    // What the copy wrote pastes back as the same values.
    const QList<QStringList> back = ParsePastedRecords(Clipboard());
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back[0], QStringList({"1", "x\"y"}));
    EXPECT_EQ(back[1], QStringList({"2", "l1\nl2\nl3"}));
    EXPECT_EQ(back[2], QStringList({"3", "tab\there"}));
}

TEST_F(DBGrid, EnterGoesToTheNextColumnAndStaysOnTheLast)
{
    openFive();
    TdvDBGridV &g = gridV();
    clickCell(1, 3);
    // Return moves from column 3 to 4.
    g.KeyDown(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(g.GetSelectedIndex(), 4);
    g.KeyDown(Qt::Key_Return, Qt::NoModifier);
    // On the last column Return stays put, and the range collapses to 4..4.
    EXPECT_EQ(g.GetSelectedIndex(), 4);
    EXPECT_EQ(g.ColStart(), 4);
    EXPECT_EQ(g.ColEnd(), 4);
    EXPECT_EQ(selectedRows(), QList<int>({1}));
    EXPECT_EQ(cds.currentRow(), 1);

    // Row select turns editing and the always-shown editor off. Return then moves to the next
    // record instead of the next column.
    g.SetOptions(g.Options() | dgRowSelect);
    EXPECT_FALSE(g.Options() & dgEditing);
    EXPECT_FALSE(g.Options() & dgAlwaysShowEditor);
    g.KeyDown(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(cds.currentRow(), 2);
}

TEST_F(DBGrid, AnEditGoesToTheServerWhenTheRecordChangesAndDownAtTheEndAppends)
{
    openFive();
    TdvDBGridV &g = gridV();
    clickCell(3, 2);
    // Typing into record 3's column b puts the data set in Edit state.
    typeInto(g, "Z");
    EXPECT_EQ(cds.state(), RowSetState::Edit);
    g.KeyDown(Qt::Key_Down, Qt::NoModifier);
    // Moving to another record posts the edit and applies it at once, so nothing stays pending.
    EXPECT_EQ(cds.changeCount(), 0);
    // The batch is matched word for word, so the grid must send a single-field UPDATE keyed on id.
    EXPECT_TRUE(sentBatches().contains("UPDATE [dbo].[t5] SET [b] = N'b4Z' WHERE [id] = 4"))
        << sentBatches().join("\n").toStdString();
    EXPECT_EQ(readBack("select b from t5 where id = 4"), QList<QStringList>({{"b4Z"}}));

    // On the last record, Down applies and appends an empty record.
    typeInto(g, "Y");
    // Down on the last record applies the pending change, then appends an empty record, which
    // becomes row 5 in Insert state.
    g.KeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(readBack("select b from t5 where id = 5"), QList<QStringList>({{"b5Y"}}));
    EXPECT_EQ(cds.state(), RowSetState::Insert);
    EXPECT_EQ(cds.recordCount(), 6);
    EXPECT_EQ(cds.currentRow(), 5);
    // Down again on the untouched new record stays there.
    g.KeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(cds.recordCount(), 6);
    // Up gives the untouched record up.
    g.KeyDown(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(cds.recordCount(), 5);
    EXPECT_EQ(cds.state(), RowSetState::Browse);
}

TEST_F(DBGrid, AfterAReconcileErrorDownAppendsNothingAndTheChangeStaysPending)
{
    openFive();
    TdvDBGridV &g = gridV();
    clickCell(4, 1);
    typeInto(g, "Q");
    auto other = newConnection();
    other->Logon();
    // The other connection deletes the row being edited, so applying the change finds nothing to
    // update.
    other->execute("delete from t5 where id = 5");
    g.KeyDown(Qt::Key_Down, Qt::NoModifier);
    // The fixture collects reconcile errors. There is exactly one, on row 4.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].row, 4);
    EXPECT_EQ(cds.changeCount(), 1);
    // The failed apply leaves the change pending, and no record is appended.
    EXPECT_EQ(cds.recordCount(), 5);
    EXPECT_EQ(cds.state(), RowSetState::Browse);
}

TEST_F(DBGrid, EscapeDiscardsEveryPendingChangeAndReadsTheDataAgain)
{
    openFive();
    TdvDBGridV &g = gridV();
    cds.edit();
    cds.setText(1, "changed");
    cds.post();
    // After the delete, the current record is the one that held id 3, so column 2 becomes "also"
    // there.
    cds.next();
    cds.deleteRecord();
    cds.edit();
    cds.setText(2, "also");
    cds.post();
    // Two edits and one delete are pending.
    ASSERT_EQ(cds.changeCount(), 3);
    // Escape discards every pending change and reads the query again. The original texts and all
    // five records come back.
    g.KeyDown(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(cds.recordCount(), 5);
    EXPECT_EQ(cds.textAt(0, 1), "a1");
    EXPECT_EQ(cds.textAt(1, 1), "a2");
    EXPECT_EQ(cds.textAt(2, 2), "b3");
    EXPECT_TRUE(sentBatches().contains("select * from t5"));
    EXPECT_EQ(g.model()->rowCount(), 5);
}

TEST_F(DBGrid, ABlobShowsTheHexOfItsFirstBytesReadOnlyAndAMemoWhole)
{
    QByteArray blob;
    // 300 bytes counting 0..255 and then 0..43.
    for (int i = 0; i < 300; ++i)
        blob += char(i % 256);
    const QString memo = QString("長い文字列").repeated(80);
    addTable("b", {col("id", "int", false), col("pic", "varbinary(max)"), col("note", "ntext")},
             {"id"}, {{1, blob, memo}});
    openSet("select * from b");
    TdvDBGridV &g = gridV();
    clickCell(0, 1);
    ASSERT_TRUE(g.EditorShowing());
    // 200 hex digits, that is the first 100 bytes at two digits each, starting 00, 01, 02.
    EXPECT_EQ(g.InplaceEditor()->text().size(), 200);
    EXPECT_TRUE(g.InplaceEditor()->text().startsWith("000102"));
    EXPECT_TRUE(g.InplaceEditor()->isReadOnly());
    // A blob cell is read-only, so typing into it leaves the data set in Browse.
    EXPECT_FALSE(g.CanEditModify());
    typeInto(g, "7");
    EXPECT_EQ(cds.state(), RowSetState::Browse);
    // A memo column shows its whole text (5 × 80 = 400 characters) and can be edited.
    clickCell(0, 2);
    EXPECT_EQ(g.InplaceEditor()->text(), memo);
    EXPECT_FALSE(g.InplaceEditor()->isReadOnly());
}

TEST_F(DBGrid, MousePressesSelectRecordsByTheIndicatorAndKeepThemForTheMenu)
{
    openFive();
    TdvDBGridV &g = gridV();
    // A press on the indicator marks the record with every column.
    clickIndicator(1);
    EXPECT_EQ(selectedRows(), QList<int>({1}));
    EXPECT_TRUE(TdvDBGridV::AllColumnsSelected);
    clickIndicator(3, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), QList<int>({1, 2, 3}));
    EXPECT_TRUE(TdvDBGridV::AllColumnsSelected);
    EXPECT_EQ(cds.currentRow(), 3);

    // A right click on the indicator keeps the selection and the current cell.
    const int field = g.GetSelectedIndex();
    // A right click on another indicator keeps the marks, the current record and the current
    // field, so a context menu can act on them.
    clickIndicator(0, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(selectedRows(), QList<int>({1, 2, 3}));
    EXPECT_EQ(cds.currentRow(), 3);
    EXPECT_EQ(g.GetSelectedIndex(), field);

    // Ctrl on the indicator toggles and leaves the all-columns flag.
    clickIndicator(2, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), QList<int>({1, 3}));
    EXPECT_TRUE(TdvDBGridV::AllColumnsSelected);
    // Ctrl on a data cell: the record selected with all columns.
    clickCell(4, 2, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), QList<int>({1, 3, 4}));
    EXPECT_TRUE(TdvDBGridV::AllColumnsSelected);
    // In grid coordinates, which count the indicator column and the title row, data column 2 of
    // record 4 is (3, 5).
    EXPECT_EQ(g.DownCell, QPoint(3, 5));
    // A plain press: nothing selected, the cell is the whole range.
    clickCell(0, 1);
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_FALSE(TdvDBGridV::AllColumnsSelected);
    EXPECT_EQ(g.ColStart(), 1);
    EXPECT_EQ(g.ColEnd(), 1);
    // The viewport's top-left maps to grid cell (1, 1), the first data cell after the indicator
    // and title.
    EXPECT_EQ(g.MouseCoord(g.viewport()->mapTo(&g, QPoint(1, 1))), QPoint(1, 1));
}

TEST_F(DBGrid, PasteAddsRecordsFromTabAndLineSeparatedText)
{
    // A table with no key field and one record.
    addTable("p", {col("x", "nvarchar(20)"), col("y", "nvarchar(20)")}, {}, {{"old", "row"}});
    openSet("select * from p");
    TdvDBGridV &g = gridV();
    clickCell(0, 0);
    QGuiApplication::clipboard()->setText("word");
    // Clipboard text with no tab or line break is pasted into the editor at the caret, after
    // "old", and no record is added.
    g.InplaceEditor()->paste();
    EXPECT_EQ(g.InplaceEditor()->text(), "oldword");
    EXPECT_EQ(cds.recordCount(), 1);
    g.KeyDown(Qt::Key_Escape, Qt::NoModifier);

    // Three records: "a b", a quoted field with a tab followed by r and s, and a quoted field with
    // doubled quotes followed by z.
    QGuiApplication::clipboard()->setText("a\tb\r\n\"p\tq\"\tr\ts\r\n\"say \"\"hi\"\"\"\tz");
    g.InplaceEditor()->paste();
    EXPECT_EQ(cds.state(), RowSetState::Insert);
    // Each pasted record is inserted above the previous one, so the last pasted sits directly
    // under the empty new record at row 0. The extra field "s" is dropped because the table has
    // two columns.
    EXPECT_EQ(cds.recordCount(), 5); // three pasted records and the empty new one
    QStringList rows;
    for (int r = 0; r < cds.recordCount(); ++r)
        rows << cds.textAt(r, 0) + "|" + cds.textAt(r, 1);
    EXPECT_EQ(rows, QStringList({"|", "say \"hi\"|z", "p\tq|r", "a|b", "old|row"}));
    EXPECT_EQ(cds.changeCount(), 3);
    // Leaving the untouched new record gives it up; the pasted ones go to the server.
    g.KeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(readBack("select count(*) from p"), QList<QStringList>({{"4"}}));
}

// A closing CR LF ends a record without starting an empty one. A bare LF also separates records.
// Inside quotes, tabs and CR LF are kept, "" is a quote, and a quoted empty value is an empty
// string.
TEST_F(DBGrid, PastedTextSplitsIntoRecords)
{
    const struct
    {
        QString text;
        QList<QStringList> records;
    } cases[] = {
        {"a\tb\r\n", {{"a", "b"}}},
        {"a\tb", {{"a", "b"}}},
        {"1\t2\t3\t4\r\n5\r\n", {{"1", "2", "3", "4"}, {"5"}}},
        {"\"in\ttab\"\tx\r\n", {{"in\ttab", "x"}}},
        {"\"two\r\nlines\"\r\n", {{"two\r\nlines"}}},
        {"\"\"\t\"\"\"\"\r\n", {{"", "\""}}},
        {"\"a\"\"\tb\"\tc\r\n", {{"a\"\tb", "c"}}},
        {"x\ny\r\n", {{"x"}, {"y"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParsePastedRecords(c.text), c.records) << c.text.toStdString();
}

TEST_F(DBGrid, ClearAsksAndDeletesExactlyTheSelectedRecords)
{
    openFive();
    TdvDBGridV &g = gridV();
    clickIndicator(0);
    clickIndicator(2, Qt::ControlModifier);
    clickIndicator(4, Qt::ControlModifier);
    ASSERT_EQ(selectedRows(), QList<int>({0, 2, 4}));
    Questions questions;
    // Clearing the editor's text while records are marked becomes a delete of those records, after
    // one confirmation.
    g.InplaceEditor()->removeSelectedText();
    EXPECT_EQ(questions.asked,
              QStringList({QString::fromUtf8("選択されたレコードをすべて削除してよいですか？")}));
    EXPECT_EQ(g.SelectedRecords().GetCount(), 0);
    // Records 0, 2 and 4 are gone, leaving a2 and a4. The three deletes stay pending.
    EXPECT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(cds.textAt(0, 1), "a2");
    EXPECT_EQ(cds.textAt(1, 1), "a4");
    EXPECT_EQ(cds.changeCount(), 3);

    // Ctrl+Delete on one record asks the one-record question.
    questions.asked.clear();
    // Ctrl+Delete with no marked record deletes only the current one, after the one-record
    // question.
    g.KeyDown(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(questions.asked, QStringList({QString::fromUtf8("レコードを削除しますか？")}));
    EXPECT_EQ(cds.recordCount(), 1);
}

TEST_F(DBGrid, TheDateTimeWidthComesFromTheShortFormats)
{
    // The short formats set the widths: "yyyy/MM/dd HH:mm:ss" is 19 characters and "yyyy/MM/dd" is
    // 10.
    SetDateTimeFormats("yyyy/MM/dd", "HH:mm:ss");
    addTable("d", {col("id", "int", false), col("stamp", "datetime"), col("day", "date")},
             {"id"}, {{1, "2024-01-02 03:04:05", "2024-01-02"}});
    openSet("select * from d");
    TdvDBGridV &g = gridV();
    const int zero = QFontMetrics(g.font()).horizontalAdvance(QLatin1Char('0'));
    // The width of a '0' times the character count plus 4. The header section takes the same
    // width.
    EXPECT_EQ(g.Columns()[1]->DefaultWidth(), 19 * zero + 4);
    EXPECT_EQ(g.Columns()[2]->DefaultWidth(), 10 * zero + 4);
    EXPECT_EQ(g.horizontalHeader()->sectionSize(1), 19 * zero + 4);
}

TEST_F(DBGrid, ModelsSelectOnceMapFieldsAndHideColumns)
{
    openFive();
    TdvDBGridV &g = gridV();
    TBookmarkList &list = g.SelectedRecords();
    list.Clear();
    cds.setRecNo(2);
    // Selecting the same record twice stores one bookmark. setRecNo(2) is row 1.
    list.SetCurrentRowSelected(true);
    list.SetCurrentRowSelected(true);
    EXPECT_EQ(list.GetCount(), 1);
    cds.setRecNo(3);
    // Unselecting a record that is not selected changes nothing.
    list.SetCurrentRowSelected(false);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list.IndexOf(cds.bookmarkOfRow(1)));

    // The edit style: the button style first, then a pick list of a column that may change.
    g.SetSelectedIndex(1);
    // With no pick list or button the column edits as plain text.
    EXPECT_EQ(g.GetEditStyle(), esSimple);
    g.Columns()[1]->PickList() << "x" << "y";
    EXPECT_EQ(g.GetEditStyle(), esPickList);
    // A read-only column loses its pick-list style.
    g.Columns()[1]->SetReadOnly(true);
    EXPECT_EQ(g.GetEditStyle(), esSimple);
    // A button style takes precedence over read-only, and the inplace editor picks up the same
    // style.
    g.Columns()[1]->SetButtonStyle(cbsEllipsis);
    EXPECT_EQ(g.GetEditStyle(), esEllipsis);
    EXPECT_EQ(g.InplaceEditor()->EditStyle(), esEllipsis);
    g.Columns()[1]->SetButtonStyle(cbsNone);
    EXPECT_EQ(g.GetEditStyle(), esSimple);

    g.Columns()[2]->SetVisible(false);
    // A hidden column reports a width of -1.
    EXPECT_EQ(g.Columns()[2]->GetWidth(), -1);
    EXPECT_THROW(g.Columns().GetColumn(9), Exception);

    TGridDataLink &link = *g.DataLink();
    link.ClearMapping();
    link.SparseMap = true;
    // Sparse mapping gives -1 for an unknown field name and leaves the default field mapping off.
    EXPECT_EQ(link.AddMapping("missing"), -1);
    EXPECT_FALSE(link.DefaultFields());
    link.SparseMap = false;
    // Without sparse mapping an unknown name throws. Field c is field 3 of id, a, b, c, d.
    EXPECT_THROW(link.AddMapping("missing"), Exception);
    EXPECT_EQ(link.AddMapping("c"), 3);

    // A closed data set: the bookmark list refuses.
    cds.close();
    // Marking a record needs an open data set. After close the grid has no fields.
    EXPECT_THROW(list.SetCurrentRowSelected(true), EInvalidGridOperation);
    EXPECT_EQ(g.GetFieldCount(), 0);
}

TEST_F(DBGrid, ColumnsMovedByTheHeaderShowTheFieldsInTheNewOrder)
{
    openFive();
    TdvDBGridV &g = gridV();
    int movedFrom = -1;
    int movedTo = -1;
    g.OnColumnMoved = [&](QObject *, int from, int to) {
        movedFrom = from;
        movedTo = to;
    };
    // Moving header section 1 to 3 reports columns 2 and 4, one higher, since the grid's numbering
    // counts the indicator column.
    g.horizontalHeader()->moveSection(1, 3);
    EXPECT_EQ(movedFrom, 2);
    EXPECT_EQ(movedTo, 4);
    // The columns are reordered, so field 1 ("a") now shows in column 3 and field 2 in column 1.
    EXPECT_EQ(g.Columns()[3]->FieldName(), "a");
    EXPECT_EQ(g.GetFields(3), 1);
    EXPECT_EQ(g.GetFields(1), 2);
    // The header's own section order is put back, so the new order lives in the columns and not in
    // the header.
    EXPECT_EQ(g.horizontalHeader()->visualIndex(1), 1); // the header's own order stays
    EXPECT_EQ(g.Columns().State(), csDefault);
}

// ---------------------------------------------------------------- TdvDBGridH

TEST_F(DBGrid, TheTransposedGridsTitleColumnFitsItsCaptions)
{
    // In the transposed grid each field is a row and its title column is the vertical header.
    // Short captions get the width 64.
    openFive();
    TdvDBGridH &g = gridH();
    EXPECT_EQ(g.GetColWidth(0), 64);
    EXPECT_EQ(g.verticalHeader()->width(), 64);
    cds.close();
    addTable("wide", {col("id", "int", false), col("a_caption_much_wider_than_sixty", "int")},
             {"id"}, {{1, 2}});
    openSet("select * from wide");
    const int caption = QFontMetrics(g.TitleFont()).horizontalAdvance(
        "a_caption_much_wider_than_sixty");
    // The caption must be wider than 60 for this case to pick the caption width plus 4.
    ASSERT_GT(caption, 60);
    EXPECT_EQ(g.GetColWidth(0), caption + 4);
}

TEST_F(DBGrid, WideningOneRecordColumnWidensThemAll)
{
    openFive();
    TdvDBGridH &g = gridH();
    const int title = g.GetColWidth(0);
    // Resizing one record column sets the default width, and every record column follows. The
    // title column keeps its width.
    g.horizontalHeader()->resizeSection(1, 90);
    EXPECT_EQ(g.DefaultColWidth(), 90);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(g.horizontalHeader()->sectionSize(c), 90) << c;
    EXPECT_EQ(g.GetColWidth(3), 90);
    EXPECT_EQ(g.GetColWidth(0), title);
}

TEST_F(DBGrid, TheTransposedGridMovesRecordsSidewaysAndFieldsDown)
{
    openFive();
    TdvDBGridH &g = gridH();
    // Records run sideways, so Right moves to the next record and Down to the next field.
    g.KeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(cds.currentRow(), 1);
    g.KeyDown(Qt::Key_Down, Qt::NoModifier);
    g.KeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(g.GetSelectedIndex(), 2);
    EXPECT_EQ(g.RowStart(), 2);
    // Ctrl+Up: the first field row, the record selected with all field rows.
    g.SelectedRecords().Clear();
    // Ctrl+Up goes to the first field row and marks the current record with all field rows.
    g.KeyDown(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(g.GetSelectedIndex(), 0);
    EXPECT_TRUE(TdvDBGridH::AllRowsSelected);
    EXPECT_TRUE(g.SelectedRecords().IndexOf(cds.bookmark()));
    // The wheel moves the field row, never the record.
    QWheelEvent wheel(QPointF(50, 50), g.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(g.viewport(), &wheel);
    EXPECT_EQ(g.GetSelectedIndex(), 1);
    EXPECT_EQ(cds.currentRow(), 1);

    // Two records with the field rows 0..1 copy as two lines of two values.
    g.SelectedRecords().Clear();
    TdvDBGridH::AllRowsSelected = false;
    // Field rows 0..1 of records 2 and 4 (rows 1 and 3) copy as two lines of id and a.
    g.SetRowStart(0);
    g.SetRowEnd(1);
    cds.setRecNo(2);
    g.SelectedRecords().SetCurrentRowSelected(true);
    cds.setRecNo(4);
    g.SelectedRecords().SetCurrentRowSelected(true);
    g.copy();
    EXPECT_EQ(Clipboard(), "2\ta2\r\n4\ta4\r\n");

    // Right on the last record applies and appends a record in a new column.
    g.KeyDown(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(cds.currentRow(), 4);
    // Right on the last record applies and appends a record, shown as a sixth column.
    g.KeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(cds.state(), RowSetState::Insert);
    EXPECT_EQ(g.model()->columnCount(), 6);
}

TEST_F(DBGrid, ShiftOnTheIndicatorRowSelectsTheRecordsBetween)
{
    openFive();
    TdvDBGridH &g = gridH();
    QHeaderView *indicator = g.horizontalHeader();
    const auto press = [&](int record, Qt::KeyboardModifiers modifiers) {
        // 20 pixels into the record's section on the horizontal indicator row, at half its height.
        Click(indicator->viewport(),
              QPoint(indicator->sectionViewportPosition(record) + 20, indicator->height() / 2),
              modifiers);
    };
    press(0, Qt::NoModifier);
    press(3, Qt::ShiftModifier);
    QList<int> rows;
    for (Bookmark b : g.SelectedRecords().Items())
        rows << cds.rowOfBookmark(b);
    EXPECT_EQ(rows, QList<int>({0, 1, 2, 3}));
    EXPECT_TRUE(TdvDBGridH::AllRowsSelected);
    g.copy();
    // Whole records copy, so every field of record 1 comes first.
    EXPECT_TRUE(Clipboard().startsWith("1\ta1\tb1\tc1\td1\r\n2\t"));
}

TEST_F(DBGrid, DisplaySettingsGiveTheDataFontAndTheRecordWidth)
{
    openFive();
    // The width option is put back at the end, so later tests see their own value.
    const int before = AppOption.DataColWidthH;
    AppOption.DataColWidthH = 20;
    AppOption.DataFontName = "ＭＳ ゴシック";
    AppOption.DataFontSize = 10;
    TdvDBGridH &g = gridH();
    ApplyDisplaySettings(&g);
    // The record width is the width of 20 'A's in the data font.
    EXPECT_EQ(g.DefaultColWidth(), QFontMetrics(g.font()).horizontalAdvance(QString(20, 'A')));
    EXPECT_EQ(g.font().pointSize(), 10);
    TdvDBGridV &grid = gridV();
    ApplyDisplaySettings(&grid);
    EXPECT_EQ(grid.font().family(), DataDisplayFont().family());
    // The record-per-row grid's row height is the data font's line height plus 4.
    EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(),
              QFontMetrics(grid.font()).height() + 4);
    AppOption.DataColWidthH = before;
}
