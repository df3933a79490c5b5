// The workbook model without files: cell names, date serials, formula edits, typed values and
// formats, range copies and the sheet operations the report outputs use.
#include "platform/excel/formula.h"
#include "platform/excel/workbook.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace excel;

namespace {

// Turns a QString into std::string for comparisons with char literals and for failure messages.
std::string str(const QString &s)
{
    return s.toStdString();
}

} // namespace

TEST(ExcelCellNames, ColumnsAndCellsConvertBothWays)
{
    // Letters count in bijective base 26: AZ is 1*26+26 = 52, ZZ is 26*26+26 = 702, and XFD,
    // 16384, is MaxColumns.
    const std::pair<int, const char *> columns[]
        = {{1, "A"},   {26, "Z"},   {27, "AA"},   {52, "AZ"},
           {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto &[n, name] : columns) {
        EXPECT_EQ(str(columnName(n)), name);
        EXPECT_EQ(columnNumber(QString::fromLatin1(name)), n);
        // Lower-case letters name the same column.
        EXPECT_EQ(columnNumber(QString::fromLatin1(name).toLower()), n);
    }
    // Numbers outside 1..16384 give an empty name.
    EXPECT_EQ(columnName(0), QString());
    EXPECT_EQ(columnName(16385), QString());
    // An empty name, one beyond XFD, one with digits, one of four letters or a full-width letter
    // each give 0.
    for (const char *bad : {"", "XFE", "A1", "AAAA", "Ａ"})
        EXPECT_EQ(columnNumber(QString::fromUtf8(bad)), 0) << bad;

    int row = 0, column = 0;
    // Dollar signs are accepted and ignored; the row comes out first and the column second.
    ASSERT_TRUE(parseCellName(u"$B$3", &row, &column));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 2);
    ASSERT_TRUE(parseCellName(u"XFD1048576", &row, &column));
    EXPECT_EQ(row, MaxRows);
    EXPECT_EQ(column, MaxColumns);
    // Refused: row 0, a leading zero, a row past MaxRows, digits first, no row, a range and a
    // doubled dollar.
    for (const char *bad : {"A0", "A01", "A1048577", "1A", "A", "A1:B2", "$$A1"})
        EXPECT_FALSE(parseCellName(QString::fromLatin1(bad), &row, &column)) << bad;

    CellRect rect;
    // Corners given in either order are normalised, top-left first; CellRect lists top, left,
    // bottom, right.
    ASSERT_TRUE(parseRangeName(u"C3:A1", &rect));
    EXPECT_EQ(rect, (CellRect{1, 1, 3, 3}));
    EXPECT_EQ(str(rangeName(rect)), "A1:C3");
    // Column 28 is 26+2, which is AB.
    EXPECT_EQ(str(rangeName(CellRect::cell(2, 28))), "AB2");
}

TEST(ExcelDates, SerialNumbersOfBothDateSystems)
{
    struct Case
    {
        QDate date;
        int msecs;
        bool date1904;
        std::optional<double> serial;
    };
    // Each case gives a date, the milliseconds into the day, the date system, and the serial or
    // nullopt when the date lies outside that system. In the 1904 system 2024-01-05 is 45296 -
    // 1462 = 43834, and 6 hours adds 0.25.
    const Case cases[] = {
        {QDate(1900, 1, 1), 0, false, 1},
        {QDate(1900, 2, 28), 0, false, 59},
        {QDate(1900, 3, 1), 0, false, 61}, // 60 is the 1900-02-29 the system counts
        {QDate(2024, 1, 5), 0, false, 45296},
        {QDate(2024, 1, 5), 12 * 3600000, false, 45296.5},
        {QDate(9999, 12, 31), 0, false, 2958465},
        {QDate(1899, 12, 31), 0, false, std::nullopt},
        {QDate(10000, 1, 1), 0, false, std::nullopt},
        {QDate(1904, 1, 1), 0, true, 0},
        {QDate(2024, 1, 5), 6 * 3600000, true, 43834.25},
        {QDate(1903, 12, 31), 0, true, std::nullopt},
    };
    for (const Case &c : cases) {
        // Each defined serial must also convert back to the same date and milliseconds.
        const std::optional<double> serial = serialOfDate(c.date, c.msecs, c.date1904);
        EXPECT_EQ(serial, c.serial) << str(c.date.toString(Qt::ISODate));
        if (!serial)
            continue;
        QDate date;
        // Starts at -1 so that a call leaving msecs untouched is caught.
        int msecs = -1;
        ASSERT_TRUE(dateOfSerial(*serial, c.date1904, &date, &msecs));
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(msecs, c.msecs);
    }
    QDate date;
    int msecs = 0;
    ASSERT_TRUE(dateOfSerial(45296.99999999999, false, &date, &msecs)); // rounds to the next day
    // The fraction falls about 1e-11 of a day short, well under one millisecond (about 1.16e-8
    // day), so rounding to milliseconds reaches 86400000 and carries into the next day at 0.
    EXPECT_EQ(date, QDate(2024, 1, 6));
    EXPECT_EQ(msecs, 0);
    // Negative serials and NaN are refused.
    EXPECT_FALSE(dateOfSerial(-1, false, &date, &msecs));
    EXPECT_FALSE(dateOfSerial(std::nan(""), false, &date, &msecs));
}

TEST(ExcelFormulas, RelativeReferencesMoveWithACopy)
{
    // Moves relative parts 2 rows down and 1 column right, so A1 becomes B3.
    FormulaEdit down;
    down.rows = 2;
    down.columns = 1;
    // Only relative references move. $ parts, quoted text, function names like LOG10, table
    // references, #REF!, numbers with exponents and calls without arguments stay as they are.
    // Whole columns and rows move, and XFD1 pushed one column past the last becomes #REF!.
    const std::pair<const char *, const char *> cases[] = {
        {"A1", "B3"},
        {"$A$1", "$A$1"},
        {"A$1+$A1", "B$1+$A3"},
        {"SUM(A1:B2)", "SUM(B3:C4)"},
        {"'My Sheet'!A1*2", "'My Sheet'!B3*2"},
        {"Data!$C5", "Data!$C7"},
        {"\"A1\"&A1", "\"A1\"&B3"},
        {"LOG10(A1)", "LOG10(B3)"},
        {"SUM(A:A)+SUM(1:1)", "SUM(B:B)+SUM(3:3)"},
        {"Table1[Col]+A1", "Table1[Col]+B3"},
        {"#REF!+A1", "#REF!+B3"},
        {"1.5E+3+A1", "1.5E+3+B3"},
        {"IF(TRUE,ROW(),0)", "IF(TRUE,ROW(),0)"},
        {"XFD1", "#REF!"},
    };
    for (const auto &[before, after] : cases)
        EXPECT_EQ(str(editFormula(QString::fromLatin1(before), down)), after) << before;
    // Moving up one row turns A2 into A1, and A1, which would reach row 0, into #REF!.
    FormulaEdit up;
    up.rows = -1;
    EXPECT_EQ(str(editFormula(u"A1+A2", up)), "#REF!+A1");
}

TEST(ExcelFormulas, SheetReferencesFollowARenameOrADeletion)
{
    FormulaEdit rename;
    // The callback gets each sheet name without quotes and returns the new prefix, or nullopt to
    // leave it; "old" is matched without case.
    rename.sheet = [](QStringView s) -> std::optional<QString> {
        if (s.compare(u"old", Qt::CaseInsensitive) == 0)
            return sheetPrefix(u"新 シート");
        return std::nullopt;
    };
    // Both Old! and 'old'! are replaced, Other! stays, and the text inside quotes is left alone.
    EXPECT_EQ(editFormula(u"Old!A1+'old'!B2+Other!C3+\"Old!A1\"", rename),
              QStringLiteral("'新 シート'!A1+'新 シート'!B2+Other!C3+\"Old!A1\""));
    EXPECT_EQ(str(sheetPrefix(u"Sheet1")), "Sheet1!");
    // Names that look like a cell or a boolean, or that hold an apostrophe, get quotes, with the
    // apostrophe doubled.
    EXPECT_EQ(str(sheetPrefix(u"A1")), "'A1'!");
    EXPECT_EQ(str(sheetPrefix(u"TRUE")), "'TRUE'!");
    EXPECT_EQ(str(sheetPrefix(u"it's")), "'it''s'!");
    // 'it''s' is read as one quoted name, which is not "old", so nothing changes.
    EXPECT_EQ(editFormula(u"'it''s'!A1", rename), QStringLiteral("'it''s'!A1"));
}

TEST(ExcelFormats, DateKindOfFormatCodes)
{
    // Quoted text and colour tags such as [Red] make no date, and locale prefixes such as [$-411]
    // are skipped. mm next to h or ss counts as minutes, so h:mm and mm:ss are Time while mmm-yy
    // is Date.
    const std::pair<const char *, DateKind> cases[] = {
        {"General", DateKind::None},
        {"@", DateKind::None},
        {"0.00", DateKind::None},
        {"#,##0;[Red]-#,##0", DateKind::None},
        {"0.00E+00", DateKind::None},
        {"\"d\"0", DateKind::None},
        {"[Red]0.00", DateKind::None},
        {"yyyy/mm/dd", DateKind::Date},
        {"mmm-yy", DateKind::Date},
        {"[$-411]ggge\"年\"m\"月\"d\"日\"", DateKind::Date},
        {"h:mm", DateKind::Time},
        {"mm:ss", DateKind::Time},
        {"[h]:mm:ss", DateKind::Time},
        {"[Red]h:mm AM/PM", DateKind::Time},
        {"yyyy/mm/dd hh:mm:ss", DateKind::DateTime},
    };
    for (const auto &[code, kind] : cases)
        EXPECT_EQ(dateKindOfFormat(QString::fromUtf8(code)), kind) << code;
}

TEST(ExcelValues, EachValueKeepsItsTypeAndDatesGetDateFormats)
{
    Workbook book;
    Worksheet &sheet = book.activeSheet();
    struct Case
    {
        CellValue written;
        CellValue read;
        const char *format;
    };
    const QString longText(40000, u'x');
    // Text starting with = and digit strings stay text, and numbers read back as double. Dates,
    // times and date-times get formats of their kind. A date before 1900 is stored as text, NaN as
    // #NUM!, and text beyond 32767 characters is cut.
    const Case cases[] = {
        {CellValue("=1+2"), CellValue("=1+2"), "General"},
        {CellValue("007"), CellValue("007"), "General"},
        {CellValue("2024/01/05"), CellValue("2024/01/05"), "General"},
        {CellValue(42), CellValue(42.0), "General"},
        {CellValue(-0.125), CellValue(-0.125), "General"},
        {CellValue(qint64(123456789012345)), CellValue(123456789012345.0), "General"},
        {CellValue(true), CellValue(true), "General"},
        {CellValue(QDate(2024, 1, 5)), CellValue(QDate(2024, 1, 5)), "yyyy/mm/dd"},
        {CellValue(QDateTime(QDate(2024, 1, 5), QTime(12, 34, 56, 789), Qt::UTC)),
         CellValue(QDateTime(QDate(2024, 1, 5), QTime(12, 34, 56, 789), Qt::UTC)),
         "yyyy/mm/dd hh:mm:ss"},
        {CellValue(QTime(13, 45, 30)), CellValue(QTime(13, 45, 30)), "hh:mm:ss"},
        {CellValue(QDate(1800, 1, 1)), CellValue("1800/01/01"), "General"},
        {CellValue(std::nan("")), CellValue::error("#NUM!"), "General"},
        {CellValue::error("#N/A"), CellValue::error("#N/A"), "General"},
        {CellValue(longText), CellValue(longText.left(32767)), "General"},
    };
    int row = 1;
    for (const Case &c : cases) {
        sheet.setValue(row, 1, c.written);
        // A failure names the row and the first 20 characters of what was written.
        EXPECT_EQ(sheet.value(row, 1), c.read) << row << ": " << str(c.written.toString().left(20));
        EXPECT_EQ(str(sheet.numberFormat(row, 1)), c.format) << row;
        // Even "=1+2" must not become a formula.
        EXPECT_FALSE(sheet.hasFormula(row, 1));
        ++row;
    }
    // Empty clears the value.
    sheet.setValue(1, 1, CellValue());
    EXPECT_TRUE(sheet.value(1, 1).isEmpty());
    // With row 1 empty the used range is rows 2 to 14, the rows of the other 13 cases.
    EXPECT_EQ(sheet.usedRange(), (CellRect{2, 1, row - 1, 1}));
}

TEST(ExcelValues, WritingKeepsTheCellsFormatAndNewCellsTakeTheirColumnsOrRows)
{
    Workbook book;
    Worksheet &sheet = book.activeSheet();
    // Formats row 1, columns 1 to 3.
    sheet.setNumberFormat({1, 1, 1, 3}, "0.00");
    // A number in a number-formatted cell keeps that format.
    sheet.setValue(1, 1, CellValue(1.5));
    EXPECT_EQ(str(sheet.numberFormat(1, 1)), "0.00");
    // A date in a number cell gets a date format; a date format of its own stays.
    sheet.setValue(1, 2, CellValue(QDate(2024, 2, 3)));
    EXPECT_EQ(str(sheet.numberFormat(1, 2)), "yyyy/mm/dd");
    sheet.setNumberFormat(CellRect::cell(2, 1), QStringLiteral("yyyy\"年\"m\"月\"d\"日\""));
    sheet.setValue(2, 1, CellValue(QDateTime(QDate(2024, 2, 3), QTime(1, 2, 3), Qt::UTC)));
    EXPECT_EQ(sheet.numberFormat(2, 1), QStringLiteral("yyyy\"年\"m\"月\"d\"日\""));
    EXPECT_EQ(sheet.value(2, 1), CellValue(QDate(2024, 2, 3))); // the format shows the date
    // Writing a time over that date format replaces it with hh:mm:ss.
    sheet.setValue(2, 1, CellValue(QTime(1, 2, 3)));
    EXPECT_EQ(str(sheet.numberFormat(2, 1)), "hh:mm:ss");

    // Text format for a column: cells there and cells written later.
    sheet.setValue(3, 2, CellValue(7));
    // A column format applies to the cell already there and to cells not yet written.
    sheet.setColumnNumberFormat(2, "@");
    EXPECT_EQ(str(sheet.numberFormat(3, 2)), "@");
    EXPECT_EQ(str(sheet.numberFormat(100, 2)), "@");
    // "0012" written into the text column stays text, zeros included.
    sheet.setValue(100, 2, CellValue("0012"));
    EXPECT_EQ(str(sheet.numberFormat(100, 2)), "@");
    EXPECT_EQ(sheet.value(100, 2), CellValue("0012"));
    // A row format reaches column 30 the same way.
    sheet.setRowNumberFormat(5, "@");
    EXPECT_EQ(str(sheet.numberFormat(5, 30)), "@");
    sheet.setValue(5, 30, CellValue("1-2"));
    EXPECT_EQ(str(sheet.numberFormat(5, 30)), "@");

    // Clearing keeps formats; the format of one cell is not shared by its neighbours.
    sheet.clearContents({1, 1, 1, 3});
    EXPECT_TRUE(sheet.value(1, 1).isEmpty());
    // Row 4 was never formatted, so the 0.00 of row 1 did not spread to it.
    EXPECT_EQ(str(sheet.numberFormat(1, 1)), "0.00");
    EXPECT_EQ(str(sheet.numberFormat(4, 1)), "General");
}

TEST(ExcelValues, ColumnWidthsAndRowHeights)
{
    Workbook book;
    Worksheet &sheet = book.activeSheet();
    // The default width is 8.43; the default row height, checked below, is 18.75.
    EXPECT_DOUBLE_EQ(sheet.columnWidth(1), 8.43);
    for (double w : {1.0, 8.43, 20.0, 100.0, 255.0}) {
        sheet.setColumnWidth(3, w);
        // Widths come back within 0.01, not exactly.
        EXPECT_NEAR(sheet.columnWidth(3), w, 0.01) << w;
    }
    // Widths over 255 are held at 255, and 0 is kept.
    sheet.setColumnWidth(4, 300);
    EXPECT_DOUBLE_EQ(sheet.columnWidth(4), 255);
    sheet.setColumnWidth(5, 0);
    EXPECT_DOUBLE_EQ(sheet.columnWidth(5), 0);
    sheet.setRowHeight(2, 30);
    EXPECT_DOUBLE_EQ(sheet.rowHeight(2), 30);
    EXPECT_DOUBLE_EQ(sheet.rowHeight(3), 18.75);
}

// Random writes, clears and block writes against a plain map of the expected values; the
// workbook read back from its file must hold the same.
TEST(ExcelValues, RandomEditsMatchAModelAndSurviveTheFile)
{
    // A fixed seed gives the same edits on every run, so a failure repeats.
    QRandomGenerator random(20240105);
    Workbook book;
    Worksheet &sheet = book.activeSheet();
    std::map<std::pair<int, int>, CellValue> model;
    // Produces an empty value, a whole number, a fraction, a boolean, text of up to 39 ASCII or
    // hiragana characters, or one fixed text that many cells share.
    auto randomValue = [&]() -> CellValue {
        switch (random.bounded(6)) {
        case 0:
            return CellValue();
        case 1:
            return CellValue(double(random.bounded(-1000, 1000)));
        case 2:
            return CellValue(random.generateDouble() * 1e6);
        case 3:
            return CellValue(random.bounded(2) == 1);
        case 4: {
            QString s;
            const int n = random.bounded(0, 40);
            for (int i = 0; i < n; ++i)
                s += QChar(char16_t(random.bounded(2) ? random.bounded(0x20, 0x7F)
                                                      : random.bounded(0x3041, 0x3097)));
            return CellValue(s);
        }
        default:
            return CellValue(QStringLiteral("共通の値"));
        }
    };
    for (int op = 0; op < 4000; ++op) {
        // bounded(a, b) excludes b, so rows run 1-59 and columns 1-39. Block writes reach column
        // 49, inside the 80 by 60 grid that is checked, and every cell past them must stay empty.
        const int row = random.bounded(1, 60);
        const int column = random.bounded(1, 40);
        // Six in ten operations are single writes, three in ten are block writes, and one in ten
        // clears up to 3 rows by 5 columns.
        const int kind = random.bounded(10);
        if (kind < 6) {
            const CellValue v = randomValue();
            sheet.setValue(row, column, v);
            model[{row, column}] = v;
        } else if (kind < 9) {
            const int n = random.bounded(1, 12);
            std::vector<CellValue> values;
            for (int i = 0; i < n; ++i) {
                values.push_back(randomValue());
                model[{row, column + i}] = values.back();
            }
            sheet.setValues(row, column, values.data(), n);
        } else {
            const CellRect rect{row, column, row + random.bounded(3), column + random.bounded(5)};
            sheet.clearContents(rect);
            for (int r = rect.top; r <= rect.bottom; ++r)
                for (int c = rect.left; c <= rect.right; ++c)
                    model.erase({r, c});
        }
    }
    // An empty write counts as no value, so dropping those keeps the model to cells that hold
    // something; check() reads a missing key as empty.
    std::erase_if(model, [](const auto &e) { return e.second.isEmpty(); });
    auto check = [&](const Worksheet &s, const char *when) {
        const ValueBlock block = s.values({1, 1, 80, 60});
        int mismatches = 0;
        for (int r = 1; r <= 80; ++r) {
            for (int c = 1; c <= 60; ++c) {
                auto it = model.find({r, c});
                const CellValue expected = it == model.end() ? CellValue() : it->second;
                // Every mismatch is counted, but only the first four are reported.
                if (!(block(r - 1, c - 1) == expected) && ++mismatches < 5)
                    ADD_FAILURE() << when << " " << str(cellName(r, c)) << ": "
                                  << str(block(r - 1, c - 1).toString())
                                  << " != " << str(expected.toString());
            }
        }
        EXPECT_EQ(mismatches, 0) << when;
    };
    check(sheet, "in memory");
    // Copies around it: the texts of every sheet are numbered in one shared string table.
    Worksheet &first = book.copySheet(sheet, &sheet);
    first.setValue(1, 100, CellValue(QStringLiteral("共通の値")));
    book.copySheet(sheet, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("random.xlsx"));
    book.saveAs(path);
    // Reopens the saved file.
    Workbook back(path);
    ASSERT_EQ(back.sheetCount(), 3);
    for (int i = 0; i < 3; ++i)
        check(back.sheet(i), "read back");
    // The extra cell of the copy survives, holding the text that other sheets also use.
    EXPECT_EQ(back.sheet(0).value(1, 100), CellValue(QStringLiteral("共通の値")));
}

TEST(ExcelValues, WritingColumnByColumnStaysCompact)
{
    // One record per column, as the transposed output writes: rows grow one cell at a time.
    Workbook byColumns;
    Workbook byRows;
    // The same 40000 values are written column by column and then row by row.
    for (int c = 1; c <= 2000; ++c)
        for (int r = 1; r <= 20; ++r)
            byColumns.activeSheet().setValue(r, c, CellValue(QStringLiteral("v%1").arg(c * r)));
    for (int r = 1; r <= 20; ++r)
        for (int c = 1; c <= 2000; ++c)
            byRows.activeSheet().setValue(r, c, CellValue(QStringLiteral("v%1").arg(c * r)));
    // Row 20, column 2000 holds v40000; rowData is zero-based.
    EXPECT_EQ(byColumns.activeSheet().values({1, 1, 20, 2000}).rowData(19)[1999],
              CellValue(QStringLiteral("v40000")));
    EXPECT_EQ(byColumns.activeSheet().value(7, 1234), byRows.activeSheet().value(7, 1234));
    // 8u << 20 is 8388608 bytes for the column-wise sheet.
    EXPECT_LT(byColumns.activeSheet().cellBytes(), 8u << 20);
}

TEST(ExcelRanges, CopyTakesValuesFormatsAndMergesAndReplacesTheDestination)
{
    Workbook book;
    Worksheet &sheet = book.activeSheet();
    // A body block of two rows: a merged title cell, a number format, a row height.
    sheet.setValue(5, 1, CellValue("見出し"));
    sheet.merge({5, 1, 5, 2});
    sheet.setNumberFormat({6, 1, 6, 3}, "#,##0.00");
    sheet.setValue(6, 2, CellValue(1234.5));
    sheet.setRowHeight(6, 30);
    sheet.setValue(7, 1, CellValue("消える"));
    sheet.setValue(8, 3, CellValue("消える"));

    // Rows 5-6 across 255 columns, empty cells included.
    const Range block = sheet.range(5, 1, 6, 255);
    // With row formats, the row height of 30 goes to row 8. Destination cells are replaced, so the
    // old texts at 7,1 and 8,3 go, and 8,3 takes the empty but formatted source cell.
    block.copyTo(sheet.cell(7, 1), CopyExtent::CellsAndRowFormats);
    // The default extent copies cells only, so row 10 keeps the default height.
    block.copyTo(sheet.cell(9, 1));
    EXPECT_EQ(sheet.value(7, 1), CellValue("見出し"));
    EXPECT_EQ(sheet.value(8, 2), CellValue(1234.5));
    EXPECT_TRUE(sheet.value(8, 3).isEmpty());
    EXPECT_EQ(str(sheet.numberFormat(8, 3)), "#,##0.00");
    EXPECT_EQ(str(sheet.numberFormat(10, 1)), "#,##0.00");
    EXPECT_DOUBLE_EQ(sheet.rowHeight(8), 30);
    EXPECT_DOUBLE_EQ(sheet.rowHeight(10), 18.75); // cells only
    // Merges are copied with the cells, one per destination.
    const std::vector<CellRect> merged = {{5, 1, 5, 2}, {7, 1, 7, 2}, {9, 1, 9, 2}};
    EXPECT_EQ(sheet.mergedCells(), merged);

    // To another sheet of the workbook; not to another workbook.
    Worksheet &other = book.addSheet(QStringLiteral("別"));
    sheet.range(5, 1, 6, 3).copyTo(other.cell(1, 1));
    EXPECT_EQ(other.value(1, 1), CellValue("見出し"));
    EXPECT_EQ(other.mergedCells(), std::vector<CellRect>({{1, 1, 1, 2}}));
    Workbook stranger;
    // A range refuses to copy into a different workbook.
    EXPECT_THROW(sheet.range(1, 1, 1, 1).copyTo(stranger.activeSheet().cell(1, 1)), EWorkbookError);

    // Overlapping source and destination: the source as it was before the copy.
    const ValueBlock before = sheet.values({5, 1, 10, 3});
    sheet.range(5, 1, 10, 3).copyTo(sheet.cell(6, 2));
    const ValueBlock after = sheet.values({6, 2, 11, 4});
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(after(r, c), before(r, c)) << r << "," << c;
}

TEST(ExcelRanges, BlocksOfValuesAndRangeCalls)
{
    Workbook book;
    Worksheet &sheet = book.activeSheet();
    // Two rows by three columns; unset entries stay empty.
    ValueBlock block(2, 3);
    block(0, 0) = CellValue("a");
    block(0, 2) = CellValue(3);
    block(1, 1) = CellValue(QDate(2020, 2, 29));
    sheet.setValue(11, 2, CellValue("上書きされる"));
    // Overwrites 11,2 with the block's date.
    sheet.range(u"A10:C11").setValues(block);
    const ValueBlock back = sheet.range(10, 1, 11, 3).values();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(back(r, c), block(r, c));
    // A one-row range refuses a two-row block, and a cell in row 0 or in column MaxColumns + 1
    // throws too.
    EXPECT_THROW(sheet.range(10, 1, 10, 3).setValues(block), EWorkbookError);
    EXPECT_THROW(sheet.range(u"A0"), EWorkbookError);
    EXPECT_THROW(sheet.value(0, 1), EWorkbookError);
    EXPECT_THROW(sheet.setValue(1, MaxColumns + 1, CellValue(1)), EWorkbookError);

    // One value fills every cell of the range, and 5 reads back as 5.0.
    sheet.range(u"B2:C3").setValue(CellValue(5));
    EXPECT_EQ(sheet.value(3, 3), CellValue(5.0));
    sheet.range(u"B2:C3").merge();
    EXPECT_EQ(sheet.value(2, 2), CellValue(5.0));
    EXPECT_TRUE(sheet.value(3, 3).isEmpty()); // only the first cell of a merge keeps its value
    // Unmerging through any cell of a merge removes the whole merge.
    sheet.range(u"C3").unmerge();
    EXPECT_TRUE(sheet.mergedCells().empty());
    sheet.range(u"D4:E5").select();
    // Activating a cell outside the selection makes that cell the selection.
    sheet.range(u"A1").activate();
    EXPECT_EQ(sheet.selection(), CellRect::cell(1, 1));
    EXPECT_EQ(sheet.activeRow(), 1);
    // entireColumn widens B2:C3 to all of columns B and C, so row 500 of column 3 takes the
    // format.
    sheet.range(u"B2:C3").entireColumn().setNumberFormat(QStringLiteral("@"));
    EXPECT_EQ(str(sheet.numberFormat(500, 3)), "@");
}

TEST(ExcelSheets, AddCopyRenameAndDeleteAsTheReportOutputsDo)
{
    Workbook book;
    ASSERT_EQ(book.sheetCount(), 1);
    Worksheet &templ = book.activeSheet();
    EXPECT_EQ(str(templ.name()), "Sheet1");
    templ.setValue(1, 1, CellValue("雛形"));

    // Groups after the first: the template copied before itself, the copy renamed.
    for (const char *group : {"VIEW.A.dbo", "PROC.A.dbo"}) {
        // The copy goes before the template and becomes active; it is named Sheet1 (2) each time
        // because the previous copy was renamed.
        Worksheet &copy = book.copySheet(templ, &templ);
        EXPECT_EQ(&book.activeSheet(), &copy);
        EXPECT_EQ(str(copy.name()), "Sheet1 (2)");
        copy.setName(QString::fromLatin1(group));
        EXPECT_EQ(copy.value(1, 1), CellValue("雛形"));
    }
    templ.setName(QStringLiteral("TABLE.A.dbo"));
    QStringList names;
    for (int i = 0; i < book.sheetCount(); ++i)
        names << book.sheet(i).name();
    // Each copy went right before the template, so the order follows creation.
    EXPECT_EQ(names, QStringList({"VIEW.A.dbo", "PROC.A.dbo", "TABLE.A.dbo"}));
    // Lookup by name ignores case.
    EXPECT_EQ(&book.sheet(QStringLiteral("table.a.DBO")), &templ);
    EXPECT_EQ(templ.index(), 2);

    // A name that a sheet cannot take is refused and the old one stays.
    const char *refused[] = {"",          "1234567890123456789012345678901x",
                             "a:b",       "a/b",
                             "a\\b",      "a?b",
                             "a*b",       "[x",
                             "x]",        "'x",
                             "x'",        "History",
                             "view.a.DBO"};
    for (const char *name : refused) {
        EXPECT_THROW(templ.setName(QString::fromLatin1(name)), EWorkbookError) << name;
        EXPECT_EQ(str(templ.name()), "TABLE.A.dbo");
    }
    templ.setName(QStringLiteral("123456789012345678901234567890x")); // 31 characters
    templ.setName(QStringLiteral("table.a.dbo")); // its own name in another case

    // A long name's copies are cut to fit; added sheets come before the active one.
    Worksheet &longName = book.copySheet(templ, nullptr);
    longName.setName(QStringLiteral("1234567890123456789012345678901"));
    // " (2)" takes 4 of the 31 characters, so the name before it is cut to 27.
    EXPECT_EQ(str(book.copySheet(longName, nullptr).name()), "123456789012345678901234567 (2)");
    book.setActiveSheet(templ);
    Worksheet &added = book.addSheet();
    // Sheet1 is free again because the first sheet was renamed.
    EXPECT_EQ(str(added.name()), "Sheet1");
    EXPECT_EQ(added.index(), templ.index() - 1);
    // SHEET1 clashes with Sheet1 regardless of case.
    EXPECT_THROW(book.addSheet(QStringLiteral("SHEET1")), EWorkbookError);

    // Deleting: the active sheet moves on; the last visible sheet stays.
    book.setActiveSheet(templ);
    const int at = templ.index();
    book.deleteSheet(templ);
    // The sheet that moves into the deleted index becomes active.
    EXPECT_EQ(book.activeSheet().index(), at);
    while (book.sheetCount() > 1)
        book.deleteSheet(book.sheet(0));
    // The last sheet cannot be deleted. An unknown name throws from sheet() but gives nullptr from
    // findSheet().
    EXPECT_THROW(book.deleteSheet(book.sheet(0)), EWorkbookError);
    EXPECT_THROW(book.sheet(QStringLiteral("無い")), EWorkbookError);
    EXPECT_EQ(book.findSheet(QStringLiteral("無い")), nullptr);
}

TEST(ExcelFiles, RefusedFilesAndPathsSayWhy)
{
    QTemporaryDir dir;
    try {
        Workbook missing(dir.filePath(QStringLiteral("none.xlsx")));
        ADD_FAILURE() << "opened a missing file";
    } catch (const EWorkbookError &e) {
        // A missing file and a file that is no zip archive each throw, each with its own message
        // text.
        EXPECT_TRUE(e.message().contains(u"見つかりません")) << str(e.message());
    }
    QFile text(dir.filePath(QStringLiteral("old.xls")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("\xD0\xCF\x11\xE0 not a zip archive");
    text.close();
    try {
        Workbook old(text.fileName());
        ADD_FAILURE() << "opened a file that is no workbook";
    } catch (const EWorkbookError &e) {
        EXPECT_TRUE(e.message().contains(u"形式ではありません")) << str(e.message());
    }
    Workbook book;
    // A new workbook has no path to save to, and a folder that does not exist is refused.
    EXPECT_THROW(book.save(), EWorkbookError); // no file yet
    EXPECT_THROW(book.saveAs(dir.filePath(QStringLiteral("no/such/folder/a.xlsx"))),
                 EWorkbookError);
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    book.saveAs(path);
    EXPECT_EQ(book.path(), path);
    book.activeSheet().setValue(1, 1, CellValue(1));
    book.save();
    // The saved number reads back as 1.0 from a fresh open.
    EXPECT_EQ(Workbook(path).sheet(0).value(1, 1), CellValue(1.0));
}
