// The data frame's outputs: the clipboard text (separators, titles, quoting), the workbook
// (options dialog, start cell, direction, titles, sheets, values by type, read back by an
// independent reader and converted by LibreOffice) and the aggregates of a column.
#include "dataframe_fixture.h"
#include "xlsxcheck.h"

#include "core/dvmsgbox.h"
#include "mainwin/dvworkbook.h"
#include "platform/excel/workbook.h"
#include "tables/fxlssql.h"

#include "controls/dvcontrols.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonObject>

using excel::CellValue;
using excel::Workbook;

namespace {

// Walks the reader's JSON from cells to sheet to address; a level that is missing gives an empty
// object, which the loop below takes as a cell the reader left out.
QJsonObject Cell(const QJsonObject &read, const QString &sheet, const QString &cell)
{
    return read["cells"].toObject()[sheet].toObject()[cell].toObject();
}

} // namespace

// Fixture for the output tests: every export option is reset, message boxes are answered by a
// recorder, and the five-row "typed" table is added before each test.
class DataOutput : public DataFrame
{
protected:
    void SetUp() override
    {
        DataFrame::SetUp();
        // The proposed workbook name is this folder followed by the data name, so "dbo.typed" is
        // proposed as dbo.typed.xlsx in the work folder.
        AppOption.ExcelDir = work.path() + "/";
        // Known option values give each test the same start: no plain save dialog, no sheet or
        // template, start cell A1, the first direction and title setting, and no copy dialog.
        AppOption.ExcelDialog = false;
        AppOption.ExcelSheet.clear();
        AppOption.ExcelForm.clear();
        AppOption.ExcelTop = AppOption.ExcelLeft = AppOption.ExcelMode = 0;
        AppOption.ExcelTitle = 0;
        AppOption.ExcelRefresh = false;
        AppOption.PasteColumn = 0;
        AppOption.PasteTitle = 0;
        AppOption.PasteDialog = false;
        // Each box's text and flags are kept in call order. When tick is set, every check box the
        // box offers is ticked before the box returns the current answer. The answerer it replaces
        // is kept for TearDown.
        previous = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            flags << call.Flags;
            if (call.Checks && tick)
                for (const TCheckEntry &check : *call.Checks)
                    *check.Checked = true;
            return answer;
        });
        // Every column of row 1 is filled. The other rows are mostly NULL and carry the awkward
        // texts: a leading zero, a formula, a date-like string, a comma, and a CR LF with double
        // quotes.
        addTable("typed",
                 {col("id", "int", false), col("code", "nvarchar(20)"), col("amount", "decimal(12,2)"),
                  col("since", "date"), col("stamp", "datetime"), col("flag", "bit"),
                  col("ratio", "float"), col("big", "bigint"), col("bin", "varbinary(8)"),
                  col("photo", "varbinary(max)")},
                 {"id"},
                 {{1, QString("007"), "1500000.25", "2024-01-05", "2024-01-05 12:34:56", true, 0.5,
                   "1234567890123456789", "0x0102FF", "0x00"},
                  {2, QString("=1+2"), "-0.50", QVariant(), QVariant(), false, QVariant(), 42,
                   QVariant(), QVariant()},
                  {3, QString("2024/01/05"), QVariant(), "1999-12-31", "1999-12-31 23:59:59",
                   QVariant(), -1.25e10, QVariant(), QVariant(), QVariant()},
                  {4, QString("山田, 太郎"), "0.00", QVariant(), QVariant(), QVariant(), QVariant(),
                   QVariant(), QVariant(), QVariant()},
                  {5, QString("二行\r\nの\"値\""), QVariant(), QVariant(), QVariant(), QVariant(),
                   QVariant(), QVariant(), QVariant(), QVariant()}});
    }
    void TearDown() override
    {
        // The saved answerer is put back before the base fixture tears down.
        SetMessageBoxAnswerer(previous);
        DataFrame::TearDown();
    }

    // The options dialog, filled by the test and closed with OK unless told otherwise.
    void Dialog(const std::function<void(TfrmXlsSQL &)> &fill, bool pressOk = true)
    {
        // The previous hook goes first: its end restores the hook it replaced.
        hook.reset();
        // The hook answers every modal dialog. A file dialog gets fileChoice and is accepted only
        // when one is set. The options dialog records its proposed file before fill changes it,
        // then takes OK unless told otherwise. Its own result is returned, so a refused OK leaves
        // it not accepted.
        hook = std::make_unique<TScopedModalDialogHook>([this, fill, pressOk](QDialog &dialog) {
            auto *options = dynamic_cast<TfrmXlsSQL *>(&dialog);
            if (!options) {
                auto *files = qobject_cast<QFileDialog *>(&dialog);
                if (files && !fileChoice.isEmpty())
                    files->selectFile(fileChoice);
                return int(files && !fileChoice.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
            }
            proposed = options->txtSaveFile->text();
            fill(*options);
            if (pressOk)
                options->btnOkClick();
            // When OK is refused, the dialog stays open and result() is not Accepted, so the
            // export does not go on.
            return options->result();
        });
    }

    // Texts and flags of the message boxes in the order shown; tests compare them whole or by
    // position.
    QStringList boxes;
    QList<unsigned> flags;
    // IDOK acknowledges every box unless a test sets another answer.
    int answer = IDOK;
    bool tick = false;
    // File name the options dialog offered before the test changed it.
    QString proposed;
    // Left empty, any file dialog is cancelled.
    QString fileChoice;
    // Owned here so the hook lasts for the whole test; Dialog replaces it.
    std::unique_ptr<TScopedModalDialogHook> hook;
    TMessageBoxAnswerer previous;
};

TEST_F(DataOutput, TheCopyJoinsFieldsByTheChosenSeparatorAndQuotesWhereNeeded)
{
    // The varbinary(max) photo is copied as an empty field in every row.
    TfraData &f = open("select id, code, photo from dbo.typed");
    f.btnCopyClick();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Tab fields and CR LF rows. The comma value needs no quotes under tabs. The CR LF value is
    // quoted, its line break is copied as a bare LF, and its inner quotes are doubled.
    EXPECT_EQ(clipboard->text(),
              "id\tcode\tphoto\r\n1\t007\t\r\n2\t=1+2\t\r\n3\t2024/01/05\t\r\n4\t山田, 太郎\t\r\n"
              "5\t\"二行\nの\"\"値\"\"\"\t\r\n");
    EXPECT_EQ(boxes, QStringList{"クリップボードに出力しました。"});
    // Comma-separated, asked first: the ticked title box gives the names even with titles off;
    // a value holding a comma is quoted.
    AppOption.PasteDialog = true;
    // Titles are set to off here, so only the ticked box can bring the names into the first line.
    AppOption.PasteTitle = 2;
    answer = IDYES;
    tick = true;
    f.btnCopyClick();
    EXPECT_EQ(clipboard->text(),
              "id,code,photo\r\n1,007,\r\n2,=1+2,\r\n3,2024/01/05,\r\n4,\"山田, 太郎\",\r\n"
              "5,\"二行\nの\"\"値\"\"\",\r\n");
    // The separator chosen in the dialog is stored in the options: 1 after this comma-separated
    // copy.
    EXPECT_EQ(AppOption.PasteColumn, 1);
    EXPECT_EQ(boxes[1], "結果をクリップボードにコピーしますか？");
    // Any answer but Yes copies nothing.
    clipboard->setText("ユーザーの文字列");
    answer = IDNO;
    f.btnCopyClick();
    EXPECT_EQ(clipboard->text(), "ユーザーの文字列");
}

TEST_F(DataOutput, TheWorkbookHoldsTheValuesByTypeWithTitlesWidthsAndTextFormats)
{
    // Known clipboard text, checked after the export, shows that the workbook is written without
    // using the clipboard.
    QGuiApplication::clipboard()->setText("ユーザーの文字列");
    TfraData &f = open("select * from dbo.typed");
    // Gives the proposed file name dbo.typed.xlsx.
    f.DataName = "dbo.typed";
    const QString file = work.filePath("typed.xlsx");
    Dialog([&](TfrmXlsSQL &d) {
        EXPECT_TRUE(d.chkRefresh->isEnabled());
        d.txtSaveFile->setText(file);
        // Column index 1 and row text "2" are stored zero-based as ExcelLeft 1 and ExcelTop 1. The
        // titles go to B2 and record k goes to row k + 2, so record 5 is in row 7 and row 8 stays
        // empty.
        d.cmbColumn->setCurrentIndex(1);
        d.txtRow->setText("2");
    });
    f.btnExcelClick();
    EXPECT_EQ(proposed, work.filePath("dbo.typed.xlsx"));
    EXPECT_EQ(boxes, QStringList{"ファイルに出力しました。"});
    // The options keep the dialog's values; the user's clipboard is not touched.
    EXPECT_EQ(AppOption.ExcelTop, 1);
    EXPECT_EQ(AppOption.ExcelLeft, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ユーザーの文字列");

    // A separate reader checks the file, not the writer's own reader.
    const QJsonObject read = xlsxcheck::readWithOpenpyxl(file);
    const QString sheet = "Sheet1";
    // Expected values by type. The decimal is read as a float. The date gets a time of midnight.
    // The bigint too large for a double stays text while 42 is an int. The binary is hex text
    // without its 0x. The photo is empty. The formula stays text. The float -1.25e10 is read as
    // the int -12500000000. The CR LF becomes LF.
    const struct
    {
        const char *cell;
        const char *value;
        const char *type;
    } cells[] = {
        {"B2", "id", "str"},       {"C2", "code", "str"},       {"K2", "photo", "str"},
        {"B3", "1", "int"},        {"C3", "007", "str"},        {"D3", "1500000.25", "float"},
        {"E3", "2024-01-05T00:00:00", "datetime"}, {"F3", "2024-01-05T12:34:56", "datetime"},
        {"G3", "TRUE", "bool"},    {"H3", "0.5", "float"},      {"I3", "1234567890123456789", "str"},
        {"J3", "0102FF", "str"},   {"K3", "", "NoneType"},      {"C4", "=1+2", "str"},
        {"D4", "-0.5", "float"},   {"E4", "", "NoneType"},      {"I4", "42", "int"},
        {"C5", "2024/01/05", "str"}, {"H5", "-12500000000", "int"},
        {"C7", "二行\nの\"値\"", "str"}, {"B8", "", "NoneType"},
    };
    for (const auto &c : cells) {
        const QJsonObject cell = Cell(read, sheet, c.cell);
        EXPECT_EQ(cell["v"].toString(), QString::fromUtf8(c.value)) << c.cell;
        // The reader leaves out empty cells without a format of their own.
        const QString type = QString::fromUtf8(c.type);
        if (type == "NoneType" && cell.isEmpty())
            continue;
        EXPECT_EQ(cell["t"].toString(), type) << c.cell;
    }
    // Text columns carry the text format "@", dates use yyyy/mm/dd, and integers stay General.
    EXPECT_EQ(Cell(read, sheet, "C3")["fmt"].toString(), "@");
    EXPECT_EQ(Cell(read, sheet, "E3")["fmt"].toString(), "yyyy/mm/dd");
    EXPECT_EQ(Cell(read, sheet, "B3")["fmt"].toString(), "General");
    const QJsonObject widths = read["widths"].toObject()[sheet].toObject();
    // The difference between two column widths is compared, so an amount added to every width by
    // the writer or the reader does not change the check.
    EXPECT_DOUBLE_EQ(widths["C"].toDouble() - widths["B"].toDouble(),
                     double(f.cdsData->field(1).displayWidth - f.cdsData->field(0).displayWidth));

    const QString soffice = xlsxcheck::libreOffice();
    // The conversion below needs LibreOffice; without it the test stops here as skipped.
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QStringList lines = xlsxcheck::convertToCsv(soffice, file, work.path()).split('\n');
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[1], ",id,code,amount,since,stamp,flag,ratio,big,bin,photo");
    EXPECT_TRUE(lines[2].startsWith(",1,007,")) << lines[2].toStdString();
    // The formula text reaches the converter as the literal =1+2 and is not evaluated to 3.
    EXPECT_TRUE(lines[3].startsWith(",2,=1+2,")) << lines[3].toStdString();
}

TEST_F(DataOutput, DirectionTitlesTemplateSheetsAndTheDialogsChecks)
{
    // Ten records with n from 1 to 10 show where every record of a direction goes.
    addTable("ten", {col("n", "int", false), col("t", "nvarchar(10)")}, {"n"}, {}, 10);
    TfraData &f = open("select * from dbo.ten");
    // A template with a sheet of another name: the named sheet is added.
    const QString form = work.filePath("form.xlsx");
    {
        // The template holds only a sheet named 表紙. Exporting to データ must add a second sheet and
        // keep the template's cell.
        Workbook book;
        book.activeSheet().setName("表紙");
        book.activeSheet().setValue(1, 1, CellValue("表紙"));
        book.saveAs(form);
    }
    const QString file = work.filePath("ten.xlsx");
    Dialog([&](TfrmXlsSQL &d) {
        d.txtSaveFile->setText(file);
        d.txtSheet->setText("データ");
        d.txtFormFile->setText(work.filePath("form.xls"));
        // Direction button 1 puts records across. Column index 2 and row "1" give c0 = 2 and r0 =
        // 0, so the title of n is in row 1, column 3 and record 10 is in column 13.
        d.rdoExcel->button(1)->setChecked(true);
        d.cmbColumn->setCurrentIndex(2);
        d.txtRow->setText("1");
    });
    f.btnExcelClick();
    {
        Workbook book(file);
        ASSERT_EQ(book.sheetCount(), 2);
        excel::Worksheet &sheet = book.sheet("データ");
        EXPECT_EQ(book.sheet("表紙").value(1, 1), CellValue("表紙"));
        // Titles in column c0 + 1, record k in column c0 + k + 1.
        EXPECT_EQ(sheet.value(1, 3), CellValue("n"));
        EXPECT_EQ(sheet.value(2, 3), CellValue("t"));
        for (int k = 1; k <= 10; ++k)
            EXPECT_EQ(sheet.value(1, 3 + k), CellValue(k)) << k;
        // Column 14, right after record 10, is empty.
        EXPECT_TRUE(sheet.value(1, 14).isEmpty());
        // The row of the text field t keeps the text format even in column 20, past the last
        // record.
        EXPECT_EQ(sheet.numberFormat(2, 20), "@");
        EXPECT_DOUBLE_EQ(sheet.columnWidth(3), 20);
    }
    // Titles off, down: the first record in row r0 + 1; the file is asked about first.
    AppOption.ExcelTitle = 2;
    answer = IDNO;
    Dialog([&](TfrmXlsSQL &d) {
        // The dialog opens again with the last direction, row and column.
        EXPECT_EQ(d.rdoExcel->checkedId(), 1);
        EXPECT_EQ(d.txtRow->text(), "1");
        EXPECT_EQ(d.cmbColumn->currentIndex(), 2);
        d.txtSaveFile->setText(file);
        d.txtFormFile->clear();
        d.txtSheet->clear();
        d.rdoExcel->button(0)->setChecked(true);
        d.txtRow->setText("4");
        d.btnOkClick();
        EXPECT_NE(d.result(), QDialog::Accepted);
        // The hook presses OK once more after fill. With the answer now Yes, that second prompt
        // lets the export go on, so the same prompt appears twice.
        answer = IDYES;
    });
    boxes.clear();
    flags.clear();
    f.btnExcelClick();
    EXPECT_EQ(boxes.mid(0, 2), QStringList(2, file + " はすでに存在します。\r\n上書きしますか？"));
    // The overwrite prompt makes its second button the default.
    EXPECT_EQ(flags[0] & MB_DEFMASK, MB_DEFBUTTON2);
    {
        Workbook book(file);
        excel::Worksheet &sheet = book.sheet("Sheet1");
        // Going down without titles, row "4" puts record 1 in C4 and record 10 in C13, and C3
        // stays empty.
        EXPECT_TRUE(sheet.value(3, 3).isEmpty());
        EXPECT_EQ(sheet.value(4, 3), CellValue(1));
        EXPECT_EQ(sheet.value(13, 3), CellValue(10));
    }

    // The dialog refuses rows outside 1 to 65536 and a template that does not exist.
    boxes.clear();
    // Both rows just outside 1 to 65536 are refused with the range message.
    for (const char *row : {"0", "65537"}) {
        TfrmXlsSQL d;
        d.txtRow->setText(QString::fromLatin1(row));
        d.btnOkClick();
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
    TfrmXlsSQL d;
    d.txtRow->setText("65536");
    // Row 65536 is in range, so only the missing template is reported.
    d.txtFormFile->setText(work.filePath("none.xlsx"));
    d.btnOkClick();
    EXPECT_EQ(boxes, (QStringList{"行は 1 ～ 65536 の範囲で指定して下さい。",
                                  "行は 1 ～ 65536 の範囲で指定して下さい。",
                                  work.filePath("none.xlsx") + " が存在しません。"}));
    // Refused dialogs store nothing: ExcelTop is still 3, from the row "4" of the last accepted
    // export.
    EXPECT_EQ(AppOption.ExcelTop, 3);

    // Cancelled: nothing. The plain save dialog: the options' direction and titles at A1.
    boxes.clear();
    // Cancel shows no box and writes nothing.
    Dialog([](TfrmXlsSQL &dialog) { dialog.btnCancelClick(); }, false);
    f.btnExcelClick();
    EXPECT_TRUE(boxes.isEmpty());
    // With the plain save dialog, the file comes from fileChoice. The first record, 1, lands in A1
    // even though ExcelTop is 3.
    AppOption.ExcelDialog = true;
    fileChoice = work.filePath("plain.xlsx");
    f.btnExcelClick();
    EXPECT_EQ(Workbook(fileChoice).sheet(0).value(1, 1), CellValue(1));
}

TEST_F(DataOutput, AClosedResultIsReadAgainOrReported)
{
    TfraData &f = open("select * from dbo.cust");
    // Closing the data set makes the export read it again through RefreshData first.
    f.cdsData->close();
    int refreshes = 0;
    // This refresh only counts the call and leaves the data closed, so the export reports that
    // there is no result and writes no file.
    f.RefreshData = [&] { ++refreshes; };
    Dialog([&](TfrmXlsSQL &d) {
        // The refresh box is disabled while the data set is closed.
        EXPECT_FALSE(d.chkRefresh->isEnabled());
        d.txtSaveFile->setText(work.filePath("closed.xlsx"));
    });
    f.btnExcelClick();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(boxes, QStringList{"SQL が結果を返しませんでした。"});
    EXPECT_FALSE(QFileInfo::exists(work.filePath("closed.xlsx")));
    // A refresh that really opens the data lets the export finish. Titles are in row 1, so the
    // first customer's name is in B2.
    f.RefreshData = [&] { f.OpenData(); };
    f.btnExcelClick();
    EXPECT_EQ(Workbook(work.filePath("closed.xlsx")).sheet(0).value(2, 2), CellValue("山田商事"));
}

TEST_F(DataOutput, AggregateStatementsWrapTheFramesText)
{
    const struct
    {
        const char *text;
        const char *sql;
    } cases[] = {
        {"select * from t", "select count([c]) from (select * from t) as dummy"},
        {"use [SalesDB]\r\n SELECT * FROM [dbo].[t]",
         "use [SalesDB]\r\nselect count([c]) from (SELECT * FROM [dbo].[t]) as dummy"},
        {"select * from t where a = 1 order by a, b desc",
         "select count([c]) from (select * from t where a = 1) as dummy"},
        {"select top 10 * from t order by a", "select count([c]) from (select top 10 * from t order by a) as dummy"},
        {"select * from (select top 3 * from t order by a) x",
         "select count([c]) from (select * from (select top 3 * from t order by a) x) as dummy"},
        {"select 'order by' as x, [order by] from t -- order by a",
         "select count([c]) from (select 'order by' as x, [order by] from t -- order by a) as dummy"},
        {"select a from t order by a union select b from u",
         "select count([c]) from (select a from t order by a union select b from u) as dummy"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfraData::AggregateSQL("select count(", "c", QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.sql))
            << c.text;
    // A ] in the column name is doubled inside the brackets, so a]b becomes [a]]b].
    EXPECT_EQ(TfraData::AggregateSQL("select sum(", "a]b", "select 1"),
              "select sum([a]]b]) from (select 1) as dummy");
}

TEST_F(DataOutput, AggregatesShowTheColumnsValueOrSayThereIsNone)
{
    // Every v is NULL, so the sum finds nothing while the count gives 0.
    addTable("nulls", {col("id", "int", false), col("v", "decimal(8,2)")}, {"id"},
             {{1, QVariant()}, {2, QVariant()}});
    // The text starts with a use line and ends in ORDER BY, like the cases of AggregateSQL.
    TfraData &f = open("use [master]\r\nselect * from dbo.cust order by name");
    f.PopupColumn = f.grdData1->Columns()[3];
    f.mnuSumClick();
    f.PopupColumn = f.grdData1->Columns()[0];
    f.mnuCountClick();
    f.mnuMaxClick();
    EXPECT_EQ(boxes, (QStringList{"[credit]列の合計 = 1500018.75", "[id]列の件数 = 5", "[id]列の最大 = 5"}));
    // The result box is shown without an icon.
    EXPECT_EQ(flags[0] & MB_ICONMASK, 0u);

    boxes.clear();
    TfraData &n = open("select * from dbo.nulls");
    n.PopupColumn = n.grdData1->Columns()[1];
    // The all-NULL sum shows "no records" and then stops with EAbort.
    EXPECT_THROW(n.mnuSumClick(), EAbort);
    n.mnuCountClick();
    EXPECT_EQ(boxes, (QStringList{"レコードがありません", "[v]列の件数 = 0"}));

    boxes.clear();
    // A table that does not exist makes the aggregate fail, and a single message says so.
    n.SetSQL("select * from dbo.nosuch");
    n.mnuAverageClick();
    EXPECT_EQ(boxes, QStringList{"集計情報を求めることができません。"});
}

TEST_F(DataOutput, Screenshot)
{
    // Runs only when DVS_SCREENSHOT_DIR names a folder; the options fill the dialog's sheet,
    // template and title choice for the picture.
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "DVS_SCREENSHOT_DIR not set";
    AppOption.ExcelSheet = "受注";
    AppOption.ExcelForm = work.filePath("form.xlsx");
    AppOption.ExcelTitle = 1;
    TfrmXlsSQL d;
    d.txtSaveFile->setText(work.filePath("dbo.cust.xlsx"));
    d.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.grab().save(dir + "/xlssql.png"));
}
