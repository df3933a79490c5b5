// Workbook files against independent readers: files written here are read back with openpyxl
// (and converted by LibreOffice when it is installed), templates made by openpyxl keep their
// formats through a read and a write, and hand-made packages with every cell form read right.
#include "platform/excel/workbook.h"
#include "xlsxcheck.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace excel;

namespace {

// Turns a QString into a std::string, so gtest can compare it with a plain literal and print both
// sides as text when they differ.
std::string str(const QString &s)
{
    return s.toStdString();
}

// Walks book["cells"][sheet][cell] in the dump from the independent reader. A missing level gives
// an empty object, so a missing cell shows up as empty fields, not a crash. Sheet names are
// decoded as UTF-8 because they hold Japanese text, while cell addresses are plain ASCII.
QJsonObject cellOf(const QJsonObject &book, const char *sheet, const char *cell)
{
    return book["cells"]
        .toObject()[QString::fromUtf8(sheet)]
        .toObject()[QString::fromLatin1(cell)]
        .toObject();
}

// Each case is written to column A at row index + 1. It is then checked twice: against openpyxl's
// view of the cell and against our own reader's value.
struct TypedCase
{
    CellValue value;
    const char *pythonType; // what openpyxl makes of the cell
    const char *text;       // its value as the dump prints it
    // The number format openpyxl reports for the cell. Date and time values must carry a date or
    // time format, and every other case keeps General.
    const char *format;
};

// There are twenty cases, so the error value lands in A20 and a LibreOffice export has at least
// twenty lines. Text that looks like a formula, a number with leading zeros, a date, a fraction or
// a boolean must stay text ("str"), so the writer must not read meaning into strings. The _x0041_
// case checks that text already shaped like an escape does not turn into another character.
std::vector<TypedCase> typedCases()
{
    return {
        {CellValue("=1+2"), "str", "=1+2", "General"},
        {CellValue("007"), "str", "007", "General"},
        {CellValue("2024-01-05"), "str", "2024-01-05", "General"},
        {CellValue("1/2"), "str", "1/2", "General"},
        {CellValue("TRUE"), "str", "TRUE", "General"},
        {CellValue("  前後に空白  "), "str", "  前後に空白  ", "General"},
        {CellValue("一行目\n二行目\r\n三行目"), "str", "一行目\n二行目\r\n三行目", "General"},
        // openpyxl shows the format's escape of a character XML cannot hold as it stands;
        // Excel and our reader turn it back.
        {CellValue(QString::fromUtf8("制御\x01文字")), "str", "制御_x0001_文字", "General"},
        {CellValue("_x0041_ のまま"), "str", "_x0041_ のまま", "General"},
        {CellValue("<&>\"'"), "str", "<&>\"'", "General"},
        {CellValue("😀 サロゲート"), "str", "😀 サロゲート", "General"},
        {CellValue(42), "int", "42", "General"},
        {CellValue(-0.125), "float", "-0.125", "General"},
        {CellValue(1e20), "float", "1e+20", "General"},
        {CellValue(0.1 + 0.2), "float", "0.30000000000000004", "General"},
        {CellValue(true), "bool", "TRUE", "General"},
        {CellValue(QDate(2024, 1, 5)), "datetime", "2024-01-05T00:00:00", "yyyy/mm/dd"},
        {CellValue(QDateTime(QDate(2024, 1, 5), QTime(12, 34, 56), Qt::UTC)), "datetime",
         "2024-01-05T12:34:56", "yyyy/mm/dd hh:mm:ss"},
        {CellValue(QTime(13, 45, 30)), "time", "13:45:30", "hh:mm:ss"},
        {CellValue::error("#N/A"), "str", "#N/A", "General"},
    };
}

// A template as a user would make one: title formats, a merged title, column widths, a body
// block of two rows with borders, a number format, a formula and a row height, print area and
// titles, frozen panes, landscape page, a header, a comment and a second sheet.
const char TemplateScript[] = R"PY(
import sys
import openpyxl
from openpyxl.styles import Font, PatternFill, Border, Side, Alignment
from openpyxl.comments import Comment
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "帳票"
ws["A1"] = "オブジェクト一覧"
ws["A1"].font = Font(name="ＭＳ ゴシック", size=14, bold=True, color="FF0000FF")
ws["A1"].fill = PatternFill("solid", fgColor="FFFFFF00")
ws["A1"].comment = Comment("雛形の注記", "dvs")
ws.merge_cells("A1:D1")
ws.column_dimensions["A"].width = 12
ws.column_dimensions["B"].width = 30
thin = Side(style="thin")
for row in (5, 6):
    for col in "ABCD":
        ws[f"{col}{row}"].border = Border(left=thin, right=thin, top=thin, bottom=thin)
ws["B5"].number_format = "#,##0.00"
ws["C5"] = "=A5*2"
ws["D5"].alignment = Alignment(horizontal="center", wrap_text=True)
ws["A6"] = "備考"
ws.merge_cells("B6:D6")
ws.row_dimensions[5].height = 30
ws.print_area = "A1:D20"
ws.print_title_rows = "1:2"
ws.freeze_panes = "A5"
ws.page_setup.orientation = "landscape"
ws.oddHeader.center.text = "&P ページ"
other = wb.create_sheet("他のシート")
other["A1"] = "そのまま"
wb.active = 0
wb.save(sys.argv[1])
)PY";

// A package made by hand with the cell forms other writers use: inline strings, rich text
// with phonetic runs, shared formulas, formula results, booleans, errors, ISO dates, cells
// and rows without positions, and the 1904 date system.
const char HandMadeScript[] = R"PY(
import sys, zipfile
ct = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      '<Override PartName="/xl/worksheets/data.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
      '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
      '<Override PartName="/xl/strings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
      '</Types>')
rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="a" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>')
book = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<workbookPr date1904="1"/><sheets><sheet name="データ" sheetId="7" rel:id="s1"/></sheets></workbook>')
bookrels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="s1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/data.xml"/>'
            '<Relationship Id="st" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="/xl/styles.xml"/>'
            '<Relationship Id="ss" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>'
            '</Relationships>')
styles = ('<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
          '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
          '<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
          '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>')
strings = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
           '<si><t>共有</t></si>'
           '<si><r><rPr><b/></rPr><t>太字</t></r><r><t xml:space="preserve"> と普通</t></r></si>'
           '<si><t>漢字</t><rPh sb="0" eb="2"><t>カンジ</t></rPh><phoneticPr fontId="0"/></si>'
           '<si><t>改行_x000D_あり</t></si>'
           '</sst>')
sheet = ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c></row>'
         '<row r="2"><c r="A2"><v>1</v></c><c r="B2"><f t="shared" ref="B2:B4" si="0">A2*2</f><v>2</v></c>'
         '<c r="C2" t="inlineStr"><is><t>インライン</t></is></c><c r="D2" s="1"><v>0</v></c></row>'
         '<row r="3"><c r="A3"><v>2</v></c><c r="B3"><f t="shared" si="0"/><v>4</v></c>'
         '<c r="C3" t="str"><f>"文字"&amp;A3</f><v>文字2</v></c><c r="D3" t="b"><v>1</v></c></row>'
         '<row r="4"><c r="A4"><v>3</v></c><c r="B4"><f t="shared" si="0"/><v>6</v></c>'
         '<c r="C4" t="e"><v>#DIV/0!</v></c><c r="D4" t="d" s="1"><v>2024-01-05T00:00:00</v></c></row>'
         '<row><c><v>10</v></c><c t="inlineStr"><is><r><t>リッチ</t></r></is></c></row>'
         '</sheetData></worksheet>')
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", ct)
    z.writestr("_rels/.rels", rels)
    z.writestr("xl/workbook.xml", book)
    z.writestr("xl/_rels/workbook.xml.rels", bookrels)
    z.writestr("xl/styles.xml", styles)
    z.writestr("xl/strings.xml", strings)
    z.writestr("xl/worksheets/data.xml", sheet)
)PY";

// Prints one entry of a zip package, named by the second argument, as UTF-8 text, so a test can
// look at the raw XML the writer produced.
const char EntryScript[] = R"PY(
import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode("utf-8"))
)PY";

} // namespace

TEST(ExcelXlsx, ValuesFormatsWidthsAndSheetsReadBackByOpenpyxl)
{
    QTemporaryDir dir;
    Workbook book;
    Worksheet &sheet = book.activeSheet();
    // A Japanese sheet name checks that names survive in the workbook part and in the dump keys.
    sheet.setName(QStringLiteral("型"));
    const std::vector<TypedCase> cases = typedCases();
    for (size_t i = 0; i < cases.size(); ++i)
        sheet.setValue(int(i) + 1, 1, cases[i].value);
    sheet.setColumnWidth(1, 20);
    // Column B gets the text format "@", so "00123" written into it keeps its leading zeros, and a
    // cell never written in that column still reports "@".
    sheet.setColumnNumberFormat(2, QStringLiteral("@"));
    sheet.setValue(1, 2, CellValue("00123"));
    // The range is (first row, first column, last row, last column), so {1, 3, 2, 3} is C1:C2. C2
    // gets no value, but it must still carry the format.
    sheet.setNumberFormat({1, 3, 2, 3}, QStringLiteral("#,##0.00"));
    sheet.setValue(1, 3, CellValue(1234.5));
    // {30, 1, 31, 3} spans rows 30 to 31 and columns A to C, which openpyxl reports as A30:C31.
    sheet.merge({30, 1, 31, 3});
    sheet.setValue(30, 1, CellValue("結合"));
    sheet.setRowHeight(30, 40);
    // The assertions below need the added sheet to be first in the file. The saved active index 0
    // then names it, and after a reread the active sheet is sheet(0).
    Worksheet &second = book.addSheet(QStringLiteral("売上 2024"));
    second.setValue(1, 1, CellValue(1));
    const QString path = dir.filePath(QStringLiteral("typed.xlsx"));
    book.saveAs(path);

    const QJsonObject read = xlsxcheck::readWithOpenpyxl(path);
    EXPECT_EQ(read["sheets"].toArray(), QJsonArray({"売上 2024", "型"}));
    EXPECT_EQ(read["active"].toInt(), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string cell = "A" + std::to_string(i + 1);
        const QJsonObject c = cellOf(read, "型", cell.c_str());
        EXPECT_EQ(str(c["t"].toString()), cases[i].pythonType) << cell;
        EXPECT_EQ(str(c["v"].toString()), cases[i].text) << cell;
        EXPECT_EQ(str(c["fmt"].toString()), cases[i].format) << cell;
    }
    // The error case sits in row 20. openpyxl gives its value as the string "#N/A", and its data
    // type "e" marks it as an error, not text.
    EXPECT_EQ(str(cellOf(read, "型", "A20")["dt"].toString()), "e");
    EXPECT_EQ(str(cellOf(read, "型", "B1")["fmt"].toString()), "@");
    EXPECT_EQ(str(cellOf(read, "型", "B1")["v"].toString()), "00123");
    EXPECT_EQ(str(cellOf(read, "型", "C1")["fmt"].toString()), "#,##0.00");
    EXPECT_EQ(str(cellOf(read, "型", "C2")["fmt"].toString()), "#,##0.00");
    // The file holds a width of 20 characters with the cell margin: 20 + 5/7, in 1/256.
    EXPECT_DOUBLE_EQ(read["widths"].toObject()["型"].toObject()["A"].toDouble(), 20.7109375);
    EXPECT_DOUBLE_EQ(read["heights"].toObject()["型"].toObject()["30"].toDouble(), 40);
    EXPECT_EQ(read["merged"].toObject()["型"].toArray(), QJsonArray({"A30:C31"}));

    // Our own reader gives every value back as it was written.
    Workbook back(path);
    const Worksheet &typed = back.sheet(QStringLiteral("型"));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(typed.value(int(i) + 1, 1), cases[i].value) << i;
    EXPECT_EQ(str(typed.numberFormat(500, 2)), "@");
    // Our reader takes the margin off again, giving back about 20 characters, not the stored
    // 20.71.
    EXPECT_NEAR(typed.columnWidth(1), 20, 0.01);
    EXPECT_EQ(&back.activeSheet(), &back.sheet(0));
}

TEST(ExcelXlsx, TemplateFormatsSurviveReadFillCopyAndWrite)
{
    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("template.xlsx"));
    xlsxcheck::runPython(QString::fromUtf8(TemplateScript), {templ});
    // Stops the test if the Python script did not produce the template, since every check below
    // reads it.
    ASSERT_TRUE(QFile::exists(templ));

    Workbook book(templ);
    Worksheet &sheet = book.activeSheet();
    ASSERT_EQ(str(sheet.name()), "帳票");
    // The formula stored by openpyxl comes back with its leading equals sign.
    EXPECT_EQ(sheet.formula(5, 3), QStringLiteral("=A5*2"));
    // Fill like a report: the body block repeated twice below itself, values written.
    const Range block = sheet.range(5, 1, 6, 255);
    block.copyTo(sheet.cell(7, 1), CopyExtent::CellsAndRowFormats);
    block.copyTo(sheet.cell(9, 1), CopyExtent::CellsAndRowFormats);
    for (int r : {5, 7, 9}) {
        // A7 and A9 get plain numbers, which openpyxl prints as "7" and "9". B9 becomes 9 × 1000.5
        // = 9004.5.
        sheet.setValue(r, 1, CellValue(r));
        sheet.setValue(r, 2, CellValue(r * 1000.5));
    }
    sheet.setValue(2, 1, CellValue("見出しの下"));
    // A copy of the sheet before it, as the one-sheet-per-object report makes them.
    Worksheet &copy = book.copySheet(sheet, &sheet);
    copy.setName(QStringLiteral("dbo.T1"));
    // Changes only the copy. The original's A7 must still read "7", which shows that the two
    // sheets share no cells.
    copy.setValue(7, 1, CellValue("複写先"));
    copy.range(u"A1").select();
    const QString out = dir.filePath(QStringLiteral("report.xlsx"));
    book.saveAs(out);

    const QJsonObject read = xlsxcheck::readWithOpenpyxl(out);
    EXPECT_EQ(read["sheets"].toArray(), QJsonArray({"dbo.T1", "帳票", "他のシート"}));
    EXPECT_EQ(read["active"].toInt(), 0);
    // Both the filled original and its copy must keep every format from the template: font, fill,
    // merges, widths, heights, borders, alignment, freeze, page setup, header, comment and print
    // titles.
    for (const char *name : {"帳票", "dbo.T1"}) {
        SCOPED_TRACE(name);
        const QJsonObject title = cellOf(read, name, "A1");
        EXPECT_EQ(str(title["v"].toString()), "オブジェクト一覧");
        EXPECT_TRUE(title["bold"].toBool());
        EXPECT_EQ(str(title["font"].toString()), "ＭＳ ゴシック");
        EXPECT_DOUBLE_EQ(title["size"].toDouble(), 14);
        EXPECT_EQ(str(title["color"].toString()), "FF0000FF");
        EXPECT_EQ(str(title["fill"].toString()), "FFFFFF00");
        const QString sheetName = QString::fromUtf8(name);
        EXPECT_EQ(read["merged"].toObject()[sheetName].toArray(),
                  QJsonArray({"A1:D1", "B10:D10", "B6:D6", "B8:D8"}));
        const QJsonObject widths = read["widths"].toObject()[sheetName].toObject();
        EXPECT_NEAR(widths["A"].toDouble(), 12, 0.01);
        EXPECT_NEAR(widths["B"].toDouble(), 30, 0.01);
        const QJsonObject heights = read["heights"].toObject()[sheetName].toObject();
        for (const char *row : {"5", "7", "9"})
            EXPECT_DOUBLE_EQ(heights[QString::fromLatin1(row)].toDouble(), 30) << row;
        for (const char *cell : {"B5", "B7", "B9"}) {
            EXPECT_EQ(str(cellOf(read, name, cell)["fmt"].toString()), "#,##0.00") << cell;
            EXPECT_EQ(str(cellOf(read, name, cell)["border"].toString()), "thin") << cell;
        }
        EXPECT_EQ(str(cellOf(read, name, "A10")["border"].toString()), "thin");
        // The whole record of D10, the copied D6, must match D6: same border and no value.
        EXPECT_EQ(cellOf(read, name, "D10"), cellOf(read, name, "D6"));
        // D7 and D9 are copies of D5, so they inherit its center alignment and wrap.
        EXPECT_EQ(str(cellOf(read, name, "D7")["halign"].toString()), "center");
        EXPECT_TRUE(cellOf(read, name, "D9")["wrap"].toBool());
        // The formula of the block moved with each copy.
        EXPECT_EQ(str(cellOf(read, name, "C5")["v"].toString()), "=A5*2");
        EXPECT_EQ(str(cellOf(read, name, "C7")["v"].toString()), "=A7*2");
        EXPECT_EQ(str(cellOf(read, name, "C9")["v"].toString()), "=A9*2");
        EXPECT_EQ(str(cellOf(read, name, "B9")["v"].toString()), "9004.5");
        EXPECT_EQ(str(read["freeze"].toObject()[sheetName].toString()), "A5");
        EXPECT_EQ(str(read["orientation"].toObject()[sheetName].toString()), "landscape");
        EXPECT_EQ(str(read["header"].toObject()[sheetName].toString()), "&P ページ");
        EXPECT_EQ(str(read["comments"].toObject()[sheetName].toObject()["A1"].toString()),
                  "雛形の注記");
        EXPECT_EQ(str(read["printTitles"].toObject()[sheetName].toString()), "1:2");
    }
    // The template set "A1:D20", and the file holds the absolute form. Each sheet has its own
    // print area, so the copy got a definition of its own.
    EXPECT_EQ(str(read["printArea"].toObject()["帳票"].toString()), "$A$1:$D$20");
    EXPECT_EQ(str(read["printArea"].toObject()["dbo.T1"].toString()), "$A$1:$D$20");
    EXPECT_EQ(str(cellOf(read, "dbo.T1", "A7")["v"].toString()), "複写先");
    EXPECT_EQ(str(cellOf(read, "帳票", "A7")["v"].toString()), "7");
    EXPECT_EQ(str(cellOf(read, "他のシート", "A1")["v"].toString()), "そのまま");

    // Written back a second time by our reader and writer, nothing is lost.
    Workbook again(out);
    // Deleting the sheet the copy came from must not take the copy's print area, fill or comment
    // with it, as the reread checks.
    again.deleteSheet(again.sheet(QStringLiteral("帳票")));
    const QString twice = dir.filePath(QStringLiteral("twice.xlsx"));
    again.saveAs(twice);
    const QJsonObject reread = xlsxcheck::readWithOpenpyxl(twice);
    EXPECT_EQ(reread["sheets"].toArray(), QJsonArray({"dbo.T1", "他のシート"}));
    EXPECT_EQ(str(reread["printArea"].toObject()["dbo.T1"].toString()), "$A$1:$D$20");
    EXPECT_EQ(str(cellOf(reread, "dbo.T1", "A1")["fill"].toString()), "FFFFFF00");
    EXPECT_EQ(str(reread["comments"].toObject()["dbo.T1"].toObject()["A1"].toString()),
              "雛形の注記");
}

// The expected values follow from the hand-made package. A1 to D1 are shared strings 0 to 3. D2
// has style 1, whose built-in number format 14 is a date, so the serial 0 under the 1904 system is
// 1904-01-01. B2 defines a shared formula A2*2 over B2:B4, and B3 and B4 carry only its index, so
// each must be shifted to its own row. The last row and its cells have no position and take row 5,
// columns A and B.
TEST(ExcelXlsx, ReadsEveryCellFormAndKeepsRichText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("handmade.xlsx"));
    xlsxcheck::runPython(QString::fromUtf8(HandMadeScript), {path});
    Workbook book(path);
    EXPECT_TRUE(book.date1904());
    const Worksheet &sheet = book.sheet(QStringLiteral("データ"));
    EXPECT_EQ(sheet.value(1, 1), CellValue("共有"));
    EXPECT_EQ(sheet.value(1, 2), CellValue("太字 と普通"));
    // The rich-text runs of B1 are joined into one plain string.
    EXPECT_EQ(sheet.value(1, 3), CellValue("漢字")); // the phonetic guide is no part of the text
    // The escape _x000D_ in the shared string becomes a carriage return.
    EXPECT_EQ(sheet.value(1, 4), CellValue("改行\rあり"));
    EXPECT_EQ(sheet.value(2, 3), CellValue("インライン"));
    EXPECT_EQ(sheet.value(2, 4), CellValue(QDate(1904, 1, 1)));
    EXPECT_EQ(sheet.formula(2, 2), QStringLiteral("=A2*2"));
    EXPECT_EQ(sheet.formula(4, 2), QStringLiteral("=A4*2"));
    // The cached result 6 of the shared formula is kept as the cell's value alongside the formula.
    EXPECT_EQ(sheet.value(4, 2), CellValue(6.0));
    EXPECT_EQ(sheet.value(3, 3), CellValue("文字2"));
    EXPECT_EQ(sheet.formula(3, 3), QStringLiteral("=\"文字\"&A3"));
    EXPECT_EQ(sheet.value(3, 4), CellValue(true));
    EXPECT_EQ(sheet.value(4, 3), CellValue::error("#DIV/0!"));
    // D4 has type "d" and holds an ISO date, so it is read as that date directly, without using
    // the 1904 serial system.
    EXPECT_EQ(sheet.value(4, 4), CellValue(QDate(2024, 1, 5)));
    // A bare number in the file comes back as a double, which is why 10.0 is expected, not the int
    // 10.
    EXPECT_EQ(sheet.value(5, 1), CellValue(10.0));
    EXPECT_EQ(sheet.value(5, 2), CellValue("リッチ"));

    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    book.saveAs(out);
    const QJsonObject read = xlsxcheck::readWithOpenpyxl(out);
    EXPECT_EQ(str(cellOf(read, "データ", "B1")["v"].toString()), "太字 と普通");
    EXPECT_EQ(str(cellOf(read, "データ", "B3")["v"].toString()), "=A3*2");
    // Whatever form the writer stores D4 in, openpyxl must see the same date under the 1904 system
    // the file keeps.
    EXPECT_EQ(str(cellOf(read, "データ", "D4")["v"].toString()), "2024-01-05T00:00:00");
    const QString strings
        = xlsxcheck::runPython(QString::fromUtf8(EntryScript), {out, "xl/sharedStrings.xml"});
    EXPECT_TRUE(strings.contains(u"<rPr><b/></rPr><t>太字</t>")) << str(strings);
    EXPECT_TRUE(strings.contains(u"<rPh sb=\"0\" eb=\"2\"><t>カンジ</t></rPh>")) << str(strings);
    const QString workbook
        = xlsxcheck::runPython(QString::fromUtf8(EntryScript), {out, "xl/workbook.xml"});
    EXPECT_TRUE(workbook.contains(u"date1904=\"1\"")) << str(workbook);
    // fullCalcOnLoad asks the opening application to recalculate every formula, not to trust the
    // cached results.
    EXPECT_TRUE(workbook.contains(u"fullCalcOnLoad=\"1\"")) << str(workbook);
}

TEST(ExcelXlsx, LibreOfficeConvertsWrittenWorkbooks)
{
    const QString soffice = xlsxcheck::libreOffice();
    // The test is skipped, not failed, on machines without LibreOffice.
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    Workbook book;
    Worksheet &sheet = book.activeSheet();
    const std::vector<TypedCase> cases = typedCases();
    for (size_t i = 0; i < cases.size(); ++i)
        sheet.setValue(int(i) + 1, 1, cases[i].value);
    sheet.setColumnNumberFormat(2, QStringLiteral("@"));
    sheet.setValue(1, 2, CellValue("00123"));
    // A copy with a different A1 is added. Making the original active again means the CSV lines
    // checked below must be those of the original, not "複写".
    book.copySheet(sheet, nullptr).setValue(1, 1, CellValue("複写"));
    book.setActiveSheet(sheet);
    const QString path = dir.filePath(QStringLiteral("lo.xlsx"));
    book.saveAs(path);

    const QStringList lines = xlsxcheck::convertToCsv(soffice, path, dir.path()).split(u'\n');
    // All twenty cases must appear. There may be more lines, because the case with line breaks
    // spans several CSV lines.
    ASSERT_GE(lines.size(), 20);
    // The first row shows formula-like text as text, and the "@" column keeps "00123" with its
    // zeros.
    EXPECT_EQ(str(lines[0]), "=1+2,00123");
    EXPECT_EQ(str(lines[1]), "007,");
    EXPECT_EQ(str(lines[2]), "2024-01-05,");
    // Split at every newline, the multi-line cell shifts the lines after it, so the later cases
    // are found by content, not by index. Each ends with a comma for the empty column B.
    EXPECT_TRUE(lines.contains(QStringLiteral("42,")));
    // The date values appear in their own number formats, yyyy/mm/dd, yyyy/mm/dd hh:mm:ss and
    // hh:mm:ss, not as serial numbers.
    EXPECT_TRUE(lines.contains(QStringLiteral("2024/01/05,")));
    EXPECT_TRUE(lines.contains(QStringLiteral("2024/01/05 12:34:56,")));
    EXPECT_TRUE(lines.contains(QStringLiteral("13:45:30,")));
    EXPECT_TRUE(lines.contains(QStringLiteral("#N/A,")));
}
