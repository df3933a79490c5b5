// The data frame over the sample server's store: editing through the grids and what the
// server receives, the reconcile warning, sorting by a title, delete, NULL, insert and
// navigation, the drawing rules, the column-width file, the edit-text dialog, the popup
// menus and the hosts' ways of driving the frame.
#include "dataframe_fixture.h"
#include "widgetinput.h"

#include "core/dvinifile.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvwherehistory.h"
#include "mainwin/dvform.h"
#include "platform/dbx/edatabaseerror.h"
#include "tables/fmemo.h"
#include "tables/rdata.h"

#include "controls/dvmemo.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Pixels of a cell drawn alone.
QImage DrawCell(TdvCustomDBGrid &grid, int record, int field, int width = 160)
{
    // The image is one default row high, and PaintCell draws the single cell into it, so the
    // pixels show only that cell's drawing.
    QImage image(width, grid.verticalHeader()->defaultSectionSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    grid.PaintCell(painter, image.rect(), record, field);
    return image;
}

bool Blue(QRgb c)
{
    // Strong blue with little red and green is how a NULL is drawn here.
    return qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) < 110;
}

bool Ink(QRgb c)
{
    // Low red and green count as text, whether black or the blue of a NULL.
    return qRed(c) < 128 && qGreen(c) < 128;
}

// The leftmost and rightmost columns of a cell's text (its grid lines left out).
QPair<int, int> InkSpan(const QImage &image)
{
    // With no ink the result stays (width, -1), so a first-column check above a bound fails and a
    // last-column check below a bound passes.
    int left = image.width();
    int right = -1;
    // The last row and column are skipped; they hold the cell's grid lines.
    for (int y = 0; y < image.height() - 1; ++y)
        for (int x = 0; x < image.width() - 1; ++x)
            if (Ink(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

} // namespace

TEST_F(DataFrame, AnEditedRowGoesToTheServerAsTheDataLayersUpdate)
{
    TfraData &f = open();
    EXPECT_TRUE(f.btnUpdate->isChecked());
    EXPECT_FALSE(f.cdsData->readOnly());
    EXPECT_EQ(f.cdsData->recordCount(), 5);
    // Record 0, field 2 is the city 東京. The typed 都 is added to it, and moving down applies the
    // change as one transaction with a save point.
    clickCell(*f.grdData1, 0, 2);
    type(*f.grdData1, "都");
    f.grdData1->KeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(sentBatches(),
              QStringList({"BEGIN TRANSACTION\r\nSAVE TRANSACTION dvs_apply",
                           QString("UPDATE [dbo].[cust] SET [city] = N'東京都' WHERE [id] = 1"),
                           "COMMIT TRANSACTION"}));
    EXPECT_EQ(readBack("select city from cust where id = 1"),
              QList<QStringList>({{QString("東京都")}}));
    // No change is left pending after a successful apply.
    EXPECT_EQ(f.cdsData->changeCount(), 0);
}

TEST_F(DataFrame, AReconcileErrorShowsItsWarningAndKeepsTheChangePending)
{
    TfraData &f = open();
    clickCell(*f.grdData1, 4, 1);
    type(*f.grdData1, "X");
    // A second connection deletes id 5 before the edit is applied, so the server finds no row to
    // update and the reconcile fails.
    auto other = newConnection();
    other->Logon();
    other->execute("delete from cust where id = 5");
    QList<TMessageBoxCall> shown;
    TScopedMessageBoxAnswerer answer([&](const TMessageBoxCall &call) {
        shown << call;
        return IDOK;
    });
    f.grdData1->KeyDown(Qt::Key_Down, Qt::NoModifier);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Text, QString("他のユーザーによってレコードが変更または削除されています。"));
    EXPECT_EQ(shown[0].Flags & MB_ICONMASK, MB_ICONWARNING);
    // The failed edit stays pending, the record keeps the typed text, and the Down key does not
    // append a new record.
    EXPECT_EQ(f.cdsData->changeCount(), 1);
    EXPECT_EQ(f.cdsData->recordCount(), 5); // no new record after the failure
    EXPECT_EQ(f.cdsData->textAt(4, 1), QString("田中電機X"));
}

TEST_F(DataFrame, ATitleClickSortsAscendingThenDescendingUnlessTheTextOrders)
{
    TfraData &f = open();
    QHeaderView *titles = f.grdData1->horizontalHeader();
    // Title section 1 sorts by ordinal 2 and appends a CR LF and " ORDER BY 2"; 佐藤物産 then comes
    // first.
    Click(titles->viewport(), QPoint(titles->sectionViewportPosition(1) + 10, titles->height() / 2));
    EXPECT_EQ(f.SortColumn, "2");
    EXPECT_TRUE(f.qryData->sqlText().endsWith("\r\n ORDER BY 2"));
    EXPECT_EQ(f.cdsData->textAt(0, 1), QString("佐藤物産"));
    // A second click on the same column turns the order to DESC; a different column starts
    // ascending again.
    f.grdData1TitleClick(f.grdData1->Columns()[1]);
    EXPECT_TRUE(f.qryData->sqlText().endsWith(" ORDER BY 2 DESC"));
    EXPECT_TRUE(f.SortDescending);
    f.grdData1TitleClick(f.grdData1->Columns()[2]);
    EXPECT_TRUE(f.qryData->sqlText().endsWith(" ORDER BY 3"));
    // The transposed grid sorts by its field row.
    f.grdData2TitleClick(f.grdData2->Rows()[0]);
    EXPECT_TRUE(f.qryData->sqlText().endsWith(" ORDER BY 1"));

    // SetSQL clears the sort column. Text that holds "order by", even in a comment, is not given
    // an ORDER BY, though the clicked column is still recorded.
    f.SetSQL("select * from dbo.cust /* order by id */");
    EXPECT_TRUE(f.SortColumn.isEmpty());
    f.PrepareQuery();
    f.OpenData();
    f.grdData1TitleClick(f.grdData1->Columns()[1]);
    EXPECT_EQ(f.SortColumn, "2");
    EXPECT_EQ(f.qryData->sqlText(), "select * from dbo.cust /* order by id */");
}

TEST_F(DataFrame, DeleteRemovesExactlyTheSelectedRecordsInOneApply)
{
    TfraData &f = open();
    // Ctrl+clicks add records 2 and 3 to record 0, for ids 1, 3 and 4.
    clickIndicator(*f.grdData1, 0, Qt::NoModifier);
    clickIndicator(*f.grdData1, 2, Qt::ControlModifier);
    clickIndicator(*f.grdData1, 3, Qt::ControlModifier);
    ASSERT_EQ(f.grdData1->SelectedRecords().GetCount(), 3);
    QStringList asked;
    TScopedMessageBoxAnswerer answer([&](const TMessageBoxCall &call) {
        asked << call.Text;
        return IDOK;
    });
    // Recorded batches are cleared so that only the delete's batches are counted.
    server().clearRecorded();
    f.btnDelClick();
    EXPECT_EQ(asked, QStringList({QString("レコードを削除しますか？")}));
    const QStringList sent = sentBatches();
    // One transaction holds one DELETE for each selected record. The data is read again afterwards
    // and the selection is emptied.
    EXPECT_EQ(sent.filter("BEGIN TRANSACTION").size(), 1);
    EXPECT_EQ(sent.filter("DELETE FROM [dbo].[cust]").size(), 3);
    EXPECT_EQ(readBack("select id from cust order by id"), QList<QStringList>({{"2"}, {"5"}}));
    EXPECT_EQ(f.cdsData->recordCount(), 2); // read again
    EXPECT_EQ(f.grdData1->SelectedRecords().GetCount(), 0);

    // None selected: the current record only.
    f.cdsData->setRecNo(2);
    f.btnDelClick();
    EXPECT_EQ(readBack("select id from cust"), QList<QStringList>({{"2"}}));
    // Cancel deletes nothing; an empty data set ends silently.
    TScopedMessageBoxAnswerer cancel([](const TMessageBoxCall &) { return IDCANCEL; });
    f.btnDelClick();
    EXPECT_EQ(f.cdsData->recordCount(), 1);
    f.cdsData->deleteRecord();
    // Once the local data set is empty, the delete stops with EAbort.
    EXPECT_THROW(f.btnDelClick(), EAbort);
}

TEST_F(DataFrame, CtrlZeroSetsNullAndInsertAndNavigationApply)
{
    TfraData &f = open();
    clickCell(*f.grdData1, 0, 2);
    QKeyEvent ctrl0(QEvent::KeyPress, Qt::Key_0, Qt::ControlModifier, "0");
    // Ctrl+0 sent to the in-place editor sets the field to NULL and empties the editor.
    QCoreApplication::sendEvent(f.grdData1->InplaceEditor(), &ctrl0);
    EXPECT_TRUE(f.cdsData->isNull(2));
    EXPECT_EQ(f.grdData1->InplaceEditor()->text(), "");
    // Moving to the next record applies the NULL and leaves the cursor on row 1.
    f.btnNextClick();
    EXPECT_EQ(readBack("select city from cust where id = 1"), QList<QStringList>({{"NULL"}}));
    EXPECT_EQ(f.cdsData->currentRow(), 1);

    // The insert starts at the current row. Moving to the last record applies it, and the new row
    // becomes row 5 of six.
    f.btnInsClick();
    EXPECT_EQ(f.cdsData->state(), RowSetState::Insert);
    EXPECT_EQ(f.cdsData->currentRow(), 1);
    f.cdsData->setText(0, "9");
    f.cdsData->setText(1, "新規");
    f.btnLastClick();
    EXPECT_EQ(readBack("select name from cust where id = 9"),
              QList<QStringList>({{QString("新規")}}));
    EXPECT_EQ(f.cdsData->currentRow(), 5);
    f.btnFirstClick();
    EXPECT_EQ(f.cdsData->currentRow(), 0);
    // At the first record, moving back stays on row 0.
    f.btnPrevClick();
    EXPECT_EQ(f.cdsData->currentRow(), 0);
}

TEST_F(DataFrame, CellsFollowTheDrawingRules)
{
    QByteArray blob(300, '\xAB');
    addTable("kinds", {col("id", "int", false), col("note", "nvarchar(20)"), col("pic", "varbinary(max)"),
                       col("small", "tinyint")},
             {"id"}, {{1, QVariant(), blob, 7}, {2, QVariant(), blob, 8}});
    TfraData &f = open("select * from dbo.kinds");
    TdvDBGridV &g = *f.grdData1;
    // The second record (the first holds the current cell): NULL in blue, left; a number
    // right; a blob as upper-case hex, left.
    const QImage null = DrawCell(g, 1, 1);
    int blue = 0;
    for (int y = 0; y < null.height(); ++y)
        for (int x = 0; x < null.width(); ++x)
            blue += Blue(null.pixel(x, y));
    // More than ten blue pixels mark the NULL.
    EXPECT_GT(blue, 10);
    EXPECT_LT(InkSpan(null).first, 8);
    const QImage number = DrawCell(g, 1, 0);
    // The number ends within 8 pixels of the right edge and starts past the middle, so it is
    // right-aligned.
    EXPECT_GT(InkSpan(number).second, number.width() - 8);
    EXPECT_GT(InkSpan(number).first, number.width() / 2);
    EXPECT_LT(InkSpan(DrawCell(g, 1, 2)).first, 8);
    EXPECT_LT(InkSpan(DrawCell(g, 1, 3)).first, 8); // a tinyint to the left
    // The 300-byte blob gives 200 characters of edit text.
    EXPECT_EQ(f.cdsData->editTextAt(0, 2).size(), 200);
    EXPECT_TRUE(f.cdsData->field(2).readOnly == false); // a table's blob stays writable

    // With ShowNull off, a NULL is drawn without any blue.
    AppOption.ShowNull = false;
    const QImage plain = DrawCell(g, 1, 1);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            ASSERT_FALSE(Blue(plain.pixel(x, y)));

    // The transposed grid in mode 2: everything to the right, NULL too.
    AppOption.ShowNull = true;
    // In mode 2 the transposed grid aligns every value to the right, a NULL too; mode 1 draws the
    // number at the left.
    AppOption.DataShowMode = 2;
    f.btnGridTypeClick();
    TdvDBGridH &h = *f.grdData2;
    const QImage right = DrawCell(h, 1, 1, h.DefaultColWidth());
    EXPECT_GT(InkSpan(right).first, right.width() / 3);
    EXPECT_GT(InkSpan(DrawCell(h, 1, 3, h.DefaultColWidth())).second, h.DefaultColWidth() - 8);
    AppOption.DataShowMode = 1;
    EXPECT_LT(InkSpan(DrawCell(h, 1, 0, h.DefaultColWidth())).first, 8);

    // A view's blob is read-only.
    f.cdsData->close();
    // Opened by this host, the same select gives a read-only blob field.
    TfraData &view = open("select * from dbo.kinds", 47);
    EXPECT_TRUE(view.cdsData->field(2).readOnly);
}

TEST_F(DataFrame, ATableKeepsItsColumnWidthsInTheWorkFolder)
{
    TfraData &f = open();
    const QString folder = AppOption.TempDir;
    ASSERT_TRUE(QDir(folder).exists());
    // The work folder gives no read, write or execute rights to the group or to others.
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                             | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    // The width file is named after the table, dbo.cust.ini, inside TempDir.
    EXPECT_EQ(f.ColumnWidthFileName(), folder + "dbo.cust.ini");
    TDBGridColumns &columns = f.grdData1->Columns();
    // A column's width is capped at the width of 30 capital A's.
    const int cap = QFontMetrics(f.grdData1->font()).horizontalAdvance(QString(30, 'A'));
    EXPECT_LE(columns[2]->GetWidth(), cap);
    columns[1]->SetWidth(77);
    f.grdData2->SetDefaultColWidth(120);
    // Closing the query writes the vertical grid's widths per column and the transposed grid's
    // common width under (ALL).
    f.qryDataBeforeClose();
    {
        TdvIniFile ini(f.ColumnWidthFileName());
        EXPECT_EQ(ini.ReadString("COLWIDTH_V", "name"), "77");
        EXPECT_EQ(ini.ReadString("COLWIDTH_H", "(ALL)"), "120");
        // A saved width of 0 for city must be ignored when the widths are read back.
        ini.WriteString("COLWIDTH_V", "city", "0");
        ASSERT_TRUE(ini.UpdateFile());
    }
    // The condition history is written into the same file; a later close must keep it.
    SaveWhereHistory("dbo", "cust", {"id = 1"}); // the condition history shares the file
    // Setting 64 before reopening proves that the 120 seen afterwards comes from the file.
    f.grdData2->SetDefaultColWidth(64);
    f.PrepareQuery();
    f.OpenData();
    EXPECT_EQ(columns[1]->GetWidth(), 77);
    EXPECT_EQ(f.grdData1->horizontalHeader()->sectionSize(1), 77);
    EXPECT_LE(columns[2]->GetWidth(), cap); // a saved 0 is ignored
    EXPECT_EQ(f.grdData2->DefaultColWidth(), 120);
    f.qryDataBeforeClose();
    QStringList history;
    LoadWhereHistory("dbo", "cust", history);
    EXPECT_EQ(history, QStringList({"id = 1"}));
    EXPECT_EQ(TdvIniFile(f.ColumnWidthFileName()).ReadString("COLWIDTH_V", "name"), "77");

    // A view's data neither reads nor writes the file.
    QFile::remove(f.ColumnWidthFileName());
    TfraData &view = open("select * from dbo.cust", 47);
    EXPECT_FALSE(view.KeepsColumnWidths());
    view.qryDataBeforeClose();
    EXPECT_FALSE(QFile::exists(view.ColumnWidthFileName()));
}

TEST_F(DataFrame, AHundredColumnsKeepTheGridsOwnWidths)
{
    QList<sample::TableColumn> columns{col("id", "int", false)};
    QVariantList row{1};
    for (int i = 1; i < 100; ++i) {
        // Ninety-nine nvarchar(200) columns, plus the id, make a hundred.
        columns << sample::TableColumn{QString("c%1").arg(i), "nvarchar(200)", true, false, {}, {}};
        row << QString("v%1").arg(i);
    }
    addTable("wide", columns, {"id"}, {row});
    TfraData &f = open("select * from dbo.wide");
    ASSERT_EQ(f.grdData1->Columns().Count(), 100);
    // With a hundred columns the frame keeps no width file, and a column is wider than the
    // 30-character cap.
    EXPECT_FALSE(f.KeepsColumnWidths());
    const int cap = QFontMetrics(f.grdData1->font()).horizontalAdvance(QString(30, 'A'));
    EXPECT_GT(f.grdData1->Columns()[5]->GetWidth(), cap);
}

TEST_F(DataFrame, TheEditButtonEditsTextInTheTextDialog)
{
    TfraData &f = open();
    int opened = 0;
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto *memo = qobject_cast<TfrmMemo *>(&dialog);
        EXPECT_NE(memo, nullptr);
        ++opened;
        EXPECT_EQ(memo->windowTitle(), QString("文字列の編集"));
        // The dialog opens on the cell's text; the accepted text, CR LF included, goes into the
        // field.
        EXPECT_EQ(memo->txtComment->text(), QString("山田商事"));
        memo->txtComment->setText("山田\r\n商事");
        return int(QDialog::Accepted);
    });
    clickCell(*f.grdData1, 0, 1);
    f.grdData1EditButtonClick();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f.cdsData->text(1), QString("山田\r\n商事"));
    // The record is left in edit state; nothing is applied yet.
    EXPECT_EQ(f.cdsData->state(), RowSetState::Edit);
    // A double click on a number opens nothing.
    clickCell(*f.grdData1, 0, 0);
    // A double click on the numeric id opens no dialog.
    f.grdData1DblClick();
    EXPECT_EQ(opened, 1);
    // Editing off: no dialog either.
    f.btnUpdate->setChecked(false);
    clickCell(*f.grdData1, 1, 1);
    f.grdData1DblClick();
    EXPECT_EQ(opened, 1);
}

TEST_F(DataFrame, AResultThatCannotChangeReleasesTheEditButton)
{
    QStringList shown;
    TScopedMessageBoxAnswerer answer([&](const TMessageBoxCall &call) {
        shown << call.Text;
        return IDOK;
    });
    // A computed column makes this result read-only.
    TfraData &f = open("select id, name + N'様' as title from dbo.cust", 47);
    EXPECT_TRUE(f.cdsData->readOnly());
    // Asking to edit is refused with a message, the button is released, and both grids leave
    // editing.
    f.btnUpdateClick();
    EXPECT_EQ(shown, QStringList({QString("この結果セットには書き込み出来ません。")}));
    EXPECT_FALSE(f.btnUpdate->isChecked());
    EXPECT_FALSE(f.grdData1->Options() & dgEditing);
    EXPECT_FALSE(f.grdData2->Options() & dgAlwaysShowEditor);
}

TEST_F(DataFrame, ThePopupMenusFollowThePointer)
{
    TfraData &f = open();
    TdvDBGridV &g = *f.grdData1;
    const QPoint indicator = g.verticalHeader()->viewport()->mapTo(&g, QPoint(3, 5));
    const QPoint title = g.horizontalHeader()->viewport()->mapTo(&g, QPoint(90, 3));
    const QPoint data = g.viewport()->mapTo(&g, QPoint(90, 5));
    // Over the record indicator the record menu is chosen, over a title the column menu, and over
    // data no menu.
    f.grdData1MouseMove(indicator);
    EXPECT_EQ(g.PopupMenu, f.popRecord);
    f.grdData1MouseMove(title);
    EXPECT_EQ(g.PopupMenu, f.popColumn);
    f.grdData1MouseMove(data);
    EXPECT_EQ(g.PopupMenu, nullptr);
    // The column menu works on the column of the last press.
    QHeaderView *titles = g.horizontalHeader();
    // A right press on title section 2 chooses the column the column menu works on; sorting it
    // appends ORDER BY 3.
    Click(titles->viewport(), QPoint(titles->sectionViewportPosition(2) + 5, 3), Qt::NoModifier,
          Qt::RightButton);
    f.popColumnPopup();
    EXPECT_EQ(f.PopupColumn, g.Columns()[2]);
    f.mnuSortClick();
    EXPECT_TRUE(f.qryData->sqlText().endsWith(" ORDER BY 3"));
    EXPECT_TRUE(f.mnuSort->isEnabled());

    // The transposed grid: the indicator row and the title column.
    f.btnGridTypeClick();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.Vertical);
    EXPECT_TRUE(f.grdData1->isHidden());
    TdvDBGridH &h = *f.grdData2;
    f.grdData2MouseMove(h.horizontalHeader()->viewport()->mapTo(&h, QPoint(20, 2)));
    EXPECT_EQ(h.PopupMenu, f.popRecord);
    f.grdData2MouseMove(h.verticalHeader()->viewport()->mapTo(&h, QPoint(5, 5)));
    EXPECT_EQ(h.PopupMenu, f.popColumn);

    // A host that hides the edit button gets no menus.
    f.btnUpdate->hide();
    // The menu is cleared first, so only a new assignment could make it non-null again.
    h.PopupMenu = nullptr;
    f.grdData2MouseMove(h.horizontalHeader()->viewport()->mapTo(&h, QPoint(20, 2)));
    EXPECT_EQ(h.PopupMenu, nullptr);
}

TEST_F(DataFrame, RecordCopyAndPasteGoThroughTheGrid)
{
    TfraData &f = open();
    clickIndicator(*f.grdData1, 1, Qt::NoModifier);
    f.mnuCopyClick();
    // The record is copied as tab-separated text, its NULL city as an empty field.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("2\t佐藤物産\t\t-0.50"));
    QGuiApplication::clipboard()->setText("8\t新会社\t札幌\t1.00\r\n");
    // The pasted line, with its trailing CR LF, starts an insert; moving down applies it as id 8.
    f.mnuPasteClick();
    EXPECT_EQ(f.cdsData->state(), RowSetState::Insert);
    f.grdData1->KeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(readBack("select name, city from cust where id = 8"),
              QList<QStringList>({{QString("新会社"), QString("札幌")}}));
}

TEST_F(DataFrame, HostsDriveTheFrameTheirWays)
{
    // The table's script of INSERT statements: editing off, rows read from the data set.
    host = std::make_unique<FrameHost>(45);
    TfraData &script = *host->frame;
    script.qryData->setConnection(&connection());
    script.btnUpdate->setChecked(false);
    script.SetSQL("select * from dbo.cust");
    script.PrepareQuery();
    script.OpenData();
    EXPECT_TRUE(script.cdsData->readOnly());
    EXPECT_FALSE(script.grdData1->Options() & dgEditing);
    EXPECT_EQ(script.cdsData->textAt(4, 1), QString("田中電機"));

    // The SQL window: a statement without rows is named by the query component.
    host = std::make_unique<FrameHost>(0);
    TfraData &sql = *host->frame;
    sql.DataName = "SQL";
    sql.qryData->setConnection(&connection());
    // An UPDATE returns no rows, so opening it throws ENoResultSet named after qryData. Insert
    // stays enabled, but the sort menu is disabled.
    sql.qryData->setSQL("update cust set city = city where id = 1");
    sql.SetSQL(sql.qryData->sqlText());
    sql.cdsData->setReadOnly(true);
    sql.SetEditing(false);
    try {
        sql.OpenData();
        FAIL() << "no error";
    } catch (const ENoResultSet &e) {
        EXPECT_TRUE(e.message().startsWith("qryData")) << e.message().toStdString();
    }
    EXPECT_TRUE(sql.btnIns->isEnabled());
    EXPECT_FALSE(sql.mnuSort->isEnabled());

    // The test-data generator: its own buttons hidden, its own title clicks.
    host = std::make_unique<FrameHost>(0);
    host->show();
    TfraData &gen = *host->frame;
    gen.DataName = "DATAGEN";
    for (QWidget *w : std::initializer_list<QWidget *>{gen.btnUpdate, gen.btnExcel, gen.btnCopy,
                                                       gen.btnIns, gen.btnDel, gen.btnS1,
                                                       gen.btnS2})
        w->hide();
    gen.qryData->setConnection(&connection());
    gen.qryData->setSQL("select * from dbo.cust");
    gen.SetEditing(false);
    int titleClicks = 0;
    // The host's own title handler replaces sorting: a click calls it once and records no sort
    // column.
    gen.grdData1->OnTitleClick = [&](QObject *, TColumn *) { ++titleClicks; };
    gen.OpenData();
    QHeaderView *titles = gen.grdData1->horizontalHeader();
    Click(titles->viewport(), QPoint(titles->sectionViewportPosition(0) + 10, 3));
    EXPECT_EQ(titleClicks, 1);
    EXPECT_TRUE(gen.SortColumn.isEmpty());

    EXPECT_EQ(gen.cdsData->recordCount(), 5);

    // With AutoTran the opened data starts a transaction on the connection.
    AppOption.AutoTran = true;
    ASSERT_FALSE(connection().inTransaction());
    open();
    EXPECT_TRUE(connection().inTransaction());
    connection().rollback(connection().TransDesc);
}

// Screenshots of both grids for the eye, written when DVS_SCREENSHOT_DIR names a folder.
TEST_F(DataFrame, Screenshots)
{
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "DVS_SCREENSHOT_DIR not set";
    QByteArray blob;
    // Bytes 0 to 299, taken as char, give blobs with varied hex text.
    for (int i = 0; i < 300; ++i)
        blob += char(i);
    addTable("shot",
             {col("id", "int", false), col("name", "nvarchar(40)"), col("city", "nvarchar(20)"),
              col("credit", "decimal(12,2)"), col("photo", "varbinary(max)"), col("since", "datetime")},
             {"id"},
             {{1, QString("山田商事"), QString("東京"), "1500000.00", blob, "2001-04-01 09:30:00"},
              {2, QString("佐藤物産"), QVariant(), "-0.50", QVariant(), "1999-12-31 23:59:59"},
              {3, QString("鈴木工業"), QString("大阪"), QVariant(), blob.left(4), QVariant()},
              {4, QString("高橋商店"), QString("名古屋"), "12.00", QVariant(), "2010-07-07 07:07:07"},
              {5, QString("田中電機"), QString("福岡"), "7.25", blob.left(2), "2020-02-29 00:00:00"}});
    TfraData &f = open("select * from dbo.shot");
    host->resize(900, 260);
    host->setWindowTitle("TABLE - master.dbo.shot");
    // A rectangular selection: records 2 to 4, columns 1 to 3.
    clickCell(*f.grdData1, 1, 1);
    f.grdData1->KeyDown(Qt::Key_Right, Qt::ShiftModifier);
    f.grdData1->KeyDown(Qt::Key_Right, Qt::ShiftModifier);
    f.grdData1->KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    f.grdData1->KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->grab().save(dir + "/grid-v.png"));
    f.btnGridTypeClick();
    // The transposed grid starts with an empty selection before its own Shift moves.
    f.grdData2->SelectedRecords().Clear();
    f.grdData2->KeyDown(Qt::Key_Down, Qt::ShiftModifier);
    f.grdData2->KeyDown(Qt::Key_Right, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->grab().save(dir + "/grid-h.png"));
}
