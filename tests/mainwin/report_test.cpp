// The object list window's report command on the sample server: the object list workbook (its
// sheets, blocks, records, header cells and lookups, read back by an independent reader and
// converted by LibreOffice), its failures, and the documents per object and per sheet through
// the constructor table.
#include "objectwindow_fixture.h"

#include "mainwin/dvdocuments.h"
#include "mainwin/dvreportdef.h"
#include "mainwin/dvworkbook.h"
#include "xlsxcheck.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dvmsgbox.h"
#include "platform/excel/workbook.h"

#include <QAction>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using excel::CellValue;
using excel::Workbook;
using fixture::Answer;

namespace {

// One object as the list view holds it: the caption, the code passed to AddItem (read back as the
// image index in the demo test), and the three sub items database, owner and type name, in that
// order.
struct TListed
{
    QString Name;
    int Code;
    QString Database;
    QString Owner;
    QString TypeName;
};

// The six values fill %1 to %6 in order, so OUTPUTTYPE takes the number and TYPE the kind. BODYTOP
// and BODYCOUNT are strings so that a case can pass "" or "0" to reach the definition errors. An
// empty xlsfile is used where no template file exists.
QString Definition(const QString &xlsfile, const QString &top, const QString &count,
                   const QString &items, const QString &type = "OBJECT", int output = 0)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DVDOC DVDOC-VERSION=\"2\">"
                          "<XLSDEF XLSFILE=\"%1\" BODYTOP=\"%2\" BODYCOUNT=\"%3\" OUTPUTTYPE=\"%4\" "
                          "TYPE=\"%5\">%6</XLSDEF></DVDOC>")
        .arg(xlsfile, top, count, QString::number(output), type, items);
}

// One row of two char(30) columns, each value padded to 30 characters as a char column comes back,
// e.g. "2019/04/01" plus 20 spaces. A value of " " stands for no date, and the report leaves that
// cell empty.
sample::ResultSet Dates(const QString &created, const QString &updated)
{
    sample::ResultSet set;
    set.columns = {{"c", "char(30)"}, {"u", "char(30)"}};
    set.rows = {{created.leftJustified(30), updated.leftJustified(30)}};
    return set;
}

// Fixed at number 208. The answer carries only the message and no result set, and its text is
// expected verbatim in the report's failure list.
sample::Rule Failing(const QString &pattern, const QString &text)
{
    sample::Message message;
    message.number = 208;
    message.severity = 16;
    message.text = text;
    sample::Answer answer;
    answer.messages = {message};
    sample::Rule rule;
    rule.pattern = pattern;
    rule.answers = {answer};
    return rule;
}

// Walks cells, then sheet, then cell in the reader's JSON. A missing level gives an empty object,
// so ["v"] yields an empty string instead of failing.
QJsonObject Cell(const QJsonObject &read, const QString &sheet, const QString &cell)
{
    return read["cells"].toObject()[sheet].toObject()[cell].toObject();
}

} // namespace

// Each test here writes its own report definitions. Message boxes and modal dialogs are answered
// by recorders, so a report runs to the end without user input.
class ReportTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        // The definition folder is cleared both here and in TearDown, so definitions written by
        // one test, including the shipped ones, never reach the next.
        QDir(ReportDefinitionFolder()).removeRecursively();
        ClearDocumentConstructors();
        // The save dialog's proposed path starts from this folder. The first test expects it to be
        // ExcelDir plus the definition name plus ".xlsx".
        AppOption.ExcelDir = out.path() + "/";
        // Boxes and their flags are recorded in call order, and every box answers IDOK. The
        // previous answerer is kept so TearDown can put it back.
        previous = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            flags << call.Flags;
            return IDOK;
        });
        // Only file dialogs are answered, and only while target is set. The first proposed file is
        // recorded, target is selected, and the dialog is accepted. An empty target rejects the
        // dialog, which the tests use as a cancel.
        hook = SetModalDialogHook([this](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files || target.isEmpty())
                return int(QDialog::Rejected);
            proposed = files->selectedFiles().value(0);
            files->selectFile(target);
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        // The hooks are restored before the base class closes the windows.
        SetModalDialogHook(hook);
        SetMessageBoxAnswerer(previous);
        ClearDocumentConstructors();
        QDir(ReportDefinitionFolder()).removeRecursively();
        ObjectWindowTest::TearDown();
    }

    // ASSERT_TRUE inside a void helper returns from this helper only, so the calling test goes on
    // after a failed open. mkpath is needed because SetUp removed the folder, and Truncate lets a
    // rewrite under the same name replace the old text.
    void WriteDefinition(const QString &name, const QString &text)
    {
        QDir().mkpath(ReportDefinitionFolder());
        QFile file(ReportDefinitionPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // The objects listed and selected in the window.
    void List(const QList<TListed> &objects)
    {
        // Every listed object is selected because the report works on the selection; a finished
        // report leaves none selected.
        window->lstObject->clear();
        for (const TListed &o : objects)
            window->lstObject->AddItem(o.Name, o.Code, {o.Database, o.Owner, o.TypeName})
                ->setSelected(true);
    }

    // A menu item as the window receives it: its text names the definition and its data is the
    // output kind. In these tests 0 writes one workbook, 1 writes a file per object into a folder,
    // and 2 writes a sheet per object. RunReport runs to the end before the stack action is
    // destroyed.
    void Run(const QString &definition, int kind)
    {
        QAction item(definition);
        item.setData(kind);
        window->RunReport(&item);
    }

    QString File(const QString &name) const { return out.filePath(name); }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir out;
    TfrmObject *window = nullptr;
    // The path the dialog hook selects; empty means cancel.
    QString target;
    QString proposed;
    QStringList boxes;
    // Runs parallel to boxes: flags[i] belongs to boxes[i].
    QList<unsigned> flags;
    TMessageBoxAnswerer previous;
    TModalDialogHook hook;
};

TEST_F(ReportTest, AnObjectListGroupsTypesIntoSheetsAndKeepsTheTemplate)
{
    // Installs the shipped definitions, among them the one named in Run below.
    InstallDefaultReportDefinitions();
    // The specific patterns are registered ahead of the broad "from sys.objects where" rule at
    // 397, which would also match their batches.
    Rule(Answer("from sys\\.objects where schema_id = schema_id\\(N'dbo'\\) and name = N'Customers' "
                "and \\(type = 'U' or type = 'S'\\)",
                {Dates("2019/04/01", "2024/11/20")}));
    // Created and updated on the same day; the expected E6 below is empty.
    Rule(Answer("from sys\\.objects where .*name = N'Orders'", {Dates("2020/01/02", "2020/01/02")}));
    Rule(Answer("from sys\\.objects where .*name = N'vOrders' and \\(type = 'V'\\)",
                {Dates("2021/06/30", "2022/01/01")}));
    Rule(Answer("from sys\\.objects where", {Dates("2018/10/01", "2025/03/03")}));
    Rule(Answer("major_id = object_id\\(N'\\[dbo\\]\\.\\[Customers\\]'\\)",
                {fixture::Names("value", {"顧客マスタ"})}));
    // A comment starting with "=" is expected back as text (type str), not as a formula.
    Rule(Answer("major_id = object_id\\(N'\\[dbo\\]\\.\\[Orders\\]'\\)",
                {fixture::Names("value", {"=受注ヘッダ"})}));
    // An empty result for the other objects leaves their comment cell empty, as F7 shows.
    Rule(Answer("from sys\\.extended_properties", {fixture::Names("value", {})}));
    window = Connect();
    // Five objects but no partition sheet. Customers, listed third, is the first record, and
    // vOrders goes to a sheet of its own.
    List({{"Orders", 45, "SalesDB", "dbo", "TABLE"},
          {"vOrders", 47, "SalesDB", "dbo", "VIEW"},
          {"Customers", 45, "SalesDB", "dbo", "TABLE"},
          {"Products", 45, "SalesDB", "dbo", "TABLE"},
          {"Orders$1", 73, "SalesDB", "dbo", "TABLE PARTITION"}});
    target = File("一覧.xlsx");
    Run("オブジェクト一覧", 0);
    EXPECT_EQ(proposed, File("オブジェクト一覧.xlsx"));
    EXPECT_EQ(boxes, QStringList{"オブジェクト一覧 の出力が完了しました。"});
    EXPECT_TRUE(window->lstObject->selectedItems().isEmpty());
    EXPECT_EQ(AppOption.ExcelDir, out.path() + "/");
    // The lookups run in the object's database, with the type letters of its kind.
    const QStringList dates = Sent("CONVERT\\(char, create_date");
    // Four lookups: the five objects minus the partition. The first one is for Customers, not
    // Orders, which was listed first.
    ASSERT_EQ(dates.size(), 4);
    // The batch switches to the object's database first; the lines are joined by CRLF and the
    // batch keeps its trailing space.
    EXPECT_EQ(dates[0],
              "use [SalesDB]\r\nselect CONVERT(char, create_date, 111), CONVERT(char, modify_date, "
              "111) from sys.objects where schema_id = schema_id(N'dbo') and name = N'Customers' "
              "and (type = 'U' or type = 'S') ");

    // Read back by openpyxl rather than the project's own workbook code. The "t" values are Python
    // type names.
    const QJsonObject read = xlsxcheck::readWithOpenpyxl(target);
    // Sheets are named kind.database.owner.
    EXPECT_EQ(read["sheets"].toArray().toVariantList(),
              (QVariantList{"VIEW.SalesDB.dbo", "TABLE.SalesDB.dbo"}));
    const QString table = "TABLE.SalesDB.dbo";
    // Header cells as text, records in the order of their names.
    EXPECT_EQ(Cell(read, table, "B2")["v"].toString(), "TABLE");
    EXPECT_EQ(Cell(read, table, "D2")["v"].toString(), "SalesDB");
    EXPECT_EQ(Cell(read, table, "F2")["v"].toString(), "dbo");
    const struct
    {
        const char *cell;
        const char *value;
        const char *type;
    } cells[] = {
        {"A5", "1", "int"},          {"B5", "Customers", "str"},
        {"C5", "dbo", "str"},        {"D5", "2019-04-01T00:00:00", "datetime"},
        {"E5", "2024-11-20T00:00:00", "datetime"}, {"F5", "顧客マスタ", "str"},
        {"A6", "2", "int"},          {"B6", "Orders", "str"},
        {"D6", "2020-01-02T00:00:00", "datetime"}, {"E6", "", "NoneType"},
        {"F6", "=受注ヘッダ", "str"}, {"A7", "3", "int"},
        {"B7", "Products", "str"},   {"F7", "", "NoneType"},
        {"A8", "", "NoneType"},
    };
    // Each failure is labelled with its cell address.
    for (const auto &c : cells) {
        const QJsonObject cell = Cell(read, table, c.cell);
        EXPECT_EQ(cell["v"].toString(), QString::fromUtf8(c.value)) << c.cell;
        EXPECT_EQ(cell["t"].toString(), QString::fromUtf8(c.type)) << c.cell;
    }
    EXPECT_EQ(Cell(read, "VIEW.SalesDB.dbo", "B5")["v"].toString(), "vOrders");
    EXPECT_EQ(Cell(read, "VIEW.SalesDB.dbo", "B2")["v"].toString(), "VIEW");
    // The template's formats and widths, on both sheets.
    for (const QString &sheet : {table, QString("VIEW.SalesDB.dbo")}) {
        EXPECT_EQ(Cell(read, sheet, "A1")["v"].toString(), "オブジェクト一覧");
        EXPECT_TRUE(Cell(read, sheet, "A1")["bold"].toBool());
        EXPECT_EQ(Cell(read, sheet, "B4")["v"].toString(), "オブジェクト名");
        EXPECT_EQ(Cell(read, sheet, "B4")["fill"].toString(), "00DCE6F1");
        EXPECT_EQ(Cell(read, sheet, "D5")["fmt"].toString(), "yyyy/mm/dd");
        EXPECT_EQ(Cell(read, sheet, "F34")["border"].toString(), "thin");
        EXPECT_DOUBLE_EQ(read["widths"].toObject()[sheet].toObject()["B"].toDouble(), 32.0);
        EXPECT_EQ(read["printTitles"].toObject()[sheet].toString(), "4:4");
        EXPECT_EQ(read["orientation"].toObject()[sheet].toString(), "landscape");
    }

    // GTEST_SKIP returns here, after every reader check above has already run.
    const QString soffice = xlsxcheck::libreOffice();
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The CSV holds the active sheet only, hence the vOrders row.
    const QString csv = xlsxcheck::convertToCsv(soffice, target, out.path());
    // The sheet of the last group is the active one.
    EXPECT_TRUE(csv.contains("1,vOrders,dbo,2021/06/30,2022/01/01,\n")) << csv.toStdString();
}

TEST_F(ReportTest, BlocksRepeatBelowTheFirstAndRecordsFillEveryCellOfTheirRows)
{
    // A template with a marked body block of two records of one row each.
    QDir().mkpath(ReportDefinitionFolder());
    {
        // The template fills rows 3 and 4, columns 1 to 9, with t1 to t9 and puts the format "000"
        // on part of the block, which is checked on column 1 below.
        Workbook book;
        excel::Worksheet &sheet = book.activeSheet();
        for (int row = 3; row <= 4; ++row)
            for (int column = 1; column <= 9; ++column)
                sheet.setValue(row, column, CellValue(QStringLiteral("t%1").arg(column)));
        sheet.setNumberFormat({3, 1, 4, 1}, "000");
        book.saveAs(ReportDefinitionFolder() + "block.xlsx");
    }
    // Body items in columns 1 to 3, a header item in column 8.
    WriteDefinition("blocks", Definition("block.xls", "3", "2",
                                         "<HEADER NAME=\"DATABASE\" ROW=\"1\" COL=\"8\"/>"
                                         "<BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/>"
                                         "<BODY NAME=\"OBJECTNAME\" ROW=\"1\" COL=\"2\"/>"
                                         "<BODY NAME=\"SCHEMA\" ROW=\"1\" COL=\"3\"/>"));
    // Connect clears what the logon sent, so an empty Sent() means the report itself sent nothing.
    window = Connect();
    List({{"p1", 51, "HRDB", "dbo", "PROCEDURE"}, {"p2", 51, "HRDB", "dbo", "PROCEDURE"},
          {"p3", 51, "HRDB", "dbo", "PROCEDURE"}, {"p4", 51, "HRDB", "dbo", "PROCEDURE"},
          {"p5", 51, "HRDB", "dbo", "PROCEDURE"}});
    target = File("blocks.xlsx");
    Run("blocks", 0);
    EXPECT_EQ(boxes, QStringList{"blocks の出力が完了しました。"});
    // No dates and no comments are asked for.
    EXPECT_TRUE(Sent().isEmpty()) << Sent().join("\n").toStdString();
    Workbook book(target);
    excel::Worksheet &sheet = book.sheet("PROCEDURE.HRDB.dbo");
    EXPECT_EQ(sheet.value(1, 8), CellValue("HRDB"));
    // Record k sits on row 3 + k because each record is one row tall and starts at BODYTOP 3.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(sheet.value(3 + k, 1), CellValue(k + 1));
        EXPECT_EQ(sheet.value(3 + k, 2), CellValue(QStringLiteral("p%1").arg(k + 1)));
        // The copies of the block carry its formats, and the body rectangle up to the header's
        // column is written whole.
        EXPECT_EQ(sheet.numberFormat(3 + k, 1), "000") << k;
        for (int column = 4; column <= 8; ++column)
            EXPECT_TRUE(sheet.value(3 + k, column).isEmpty()) << k << "," << column;
        EXPECT_EQ(sheet.value(3 + k, 9), CellValue("t9"));
    }
    // Three blocks: rows 3-4, 5-6 (copy), 7-8 (copy); the last record row is the template's.
    EXPECT_EQ(sheet.value(8, 9), CellValue("t9"));
    // Row 8 is the sixth record slot with no object to fill it, so it keeps the template's text
    // even inside the columns that are cleared for filled records.
    EXPECT_EQ(sheet.value(8, 4), CellValue("t4"));
    EXPECT_TRUE(sheet.value(9, 9).isEmpty());
    // The written sheet's selection is back at A1.
    EXPECT_EQ(sheet.selection(), (excel::CellRect{1, 1, 1, 1}));
}

TEST_F(ReportTest, TallRecordsClashingSheetNamesAndPartitionsOnly)
{
    // No template, and each record is two rows tall: the name on its first row in column 1 and the
    // schema on its second row in column 2, starting at row 2.
    WriteDefinition("tall", Definition("", "2", "1",
                                       "<BODY NAME=\"OBJECTNAME\" ROW=\"1\" COL=\"1\"/>"
                                       "<BODY NAME=\"SCHEMA\" ROW=\"2\" COL=\"2\"/>"));
    window = Connect();
    // 27 characters, 28 with the suffix. "TABLE." plus 28 plus ".dbo" makes 38, and cutting to 31
    // leaves the same name for both databases, so the second sheet clashes.
    const QString longDatabase = "AVeryLongDatabaseNameOf28Ch";
    List({{"a", 45, longDatabase + "1", "dbo", "TABLE"},
          {"b", 45, longDatabase + "1", "dbo", "TABLE"},
          {"c", 45, longDatabase + "2", "dbo", "TABLE"}});
    target = File("tall.xlsx");
    Run("tall", 0);
    // The second group's sheet cannot take its name: the error, then the workbook so far.
    ASSERT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes[0].contains("すでに使われています")) << boxes[0].toStdString();
    EXPECT_EQ(flags[0] & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(boxes[1], "tall の出力が完了しました。");
    {
        Workbook book(target);
        // The first group's sheet, its name cut to 31 characters, is expected as the second sheet.
        ASSERT_EQ(book.sheetCount(), 2);
        EXPECT_EQ(book.sheet(1).name(), ("TABLE." + longDatabase + "1.dbo").left(31));
    }

    // Without the clash: records two rows tall.
    boxes.clear();
    // Two groups, A.dbo and A.x. In TABLE.A.x, b takes rows 2 and 3 and c takes rows 4 and 5.
    List({{"a", 45, "A", "dbo", "TABLE"}, {"b", 45, "A", "x", "TABLE"}, {"c", 45, "A", "x", "TABLE"}});
    Run("tall", 0);
    {
        Workbook book(target);
        // As in the first test, the later group's sheet comes first.
        EXPECT_EQ(book.sheet(0).name(), "TABLE.A.x");
        excel::Worksheet &sheet = book.sheet("TABLE.A.x");
        EXPECT_EQ(sheet.value(2, 1), CellValue("b"));
        EXPECT_EQ(sheet.value(3, 2), CellValue("x"));
        EXPECT_EQ(sheet.value(4, 1), CellValue("c"));
        EXPECT_EQ(sheet.value(5, 2), CellValue("x"));
    }

    // Partitions only: the template as it is.
    boxes.clear();
    // Both objects carry partition type names, so no group is formed and the output is the bare
    // workbook.
    List({{"p", 73, "A", "dbo", "TABLE PARTITION"}, {"q", 74, "A", "dbo", "INDEX PARTITION"}});
    // Removed so the checks read this run's file, not the previous one.
    QFile::remove(target);
    Run("tall", 0);
    EXPECT_EQ(boxes, QStringList{"tall の出力が完了しました。"});
    Workbook book(target);
    ASSERT_EQ(book.sheetCount(), 1);
    EXPECT_EQ(book.sheet(0).name(), "Sheet1");
    EXPECT_TRUE(book.sheet(0).value(2, 1).isEmpty());
}

TEST_F(ReportTest, LookupsOfTheOlderCatalogAndTheirFailuresAreReported)
{
    // With this version string the lookups go to sysobjects, sysindexes and sysproperties, as the
    // rules below expect.
    config.version = "8.00.2039";
    // Records start at row 1, one row each, up to ten per block.
    WriteDefinition("dates", Definition("", "1", "10",
                                        "<BODY NAME=\"OBJECTNAME\" ROW=\"1\" COL=\"1\"/>"
                                        "<BODY NAME=\"CDATE\" ROW=\"1\" COL=\"2\"/>"
                                        "<BODY NAME=\"UDATE\" ROW=\"1\" COL=\"3\"/>"
                                        "<BODY NAME=\"COMMENT\" ROW=\"1\" COL=\"4\"/>"));
    Rule(Answer("from sysobjects where uid = user_id\\(N'dbo'\\) and name = N'good'",
                {Dates("2001/02/03", " ")}));
    Rule(fixture::Answer("from sysindexes a inner join sysobjects b", {Dates("2002/03/04", " ")}));
    // This lookup's error becomes the failure text for bad; the report still goes on to the other
    // objects.
    Rule(Failing("name = N'bad'", "Invalid object name 'sysobjects'."));
    Rule(Answer("from sysproperties where name = N'MS_Description' and smallid = 0 and id = "
                "object_id\\(N'\\[dbo\\]\\.\\[good\\]'\\)",
                {fixture::Names("value", {"説明"})}));
    Rule(Answer("from sysproperties", {fixture::Names("value", {})}));
    window = Connect();
    List({{"good", 51, "HRDB", "dbo", "PROCEDURE"},
          {"bad", 51, "HRDB", "dbo", "PROCEDURE"},
          {"ix", 46, "HRDB", "dbo", "INDEX"},
          {"someone", 2, "HRDB", "", "USER"}});
    target = File("dates.xlsx");
    Run("dates", 0);
    ASSERT_EQ(boxes.size(), 1);
    // The completion message is followed by a blank line, the failure count, and one
    // "database.owner.name: error" line per failure.
    EXPECT_EQ(boxes[0], "dates の出力が完了しました。\r\n\r\n1 個のオブジェクトを出力できませんでした。\r\n"
                        "HRDB.dbo.bad: Invalid object name 'sysobjects'.");
    EXPECT_EQ(flags[0] & MB_ICONMASK, MB_ICONWARNING);
    // Three date lookups: good, bad, and the index through sysindexes. The user asks for none.
    EXPECT_EQ(Sent("crdate").size(), 3);
    const QStringList dates = Sent("crdate, 111\\), ' ' from sysobjects");
    ASSERT_EQ(dates.size(), 2);
    // dates[0] is bad's because the records run in name order. section drops the "use" line, and
    // the batch carries the procedure kind's type letters.
    EXPECT_EQ(dates[0].section("\r\n", 1),
              "select CONVERT(char, crdate, 111), ' ' from sysobjects where uid = user_id(N'dbo') "
              "and name = N'bad' and (xtype = 'P' or xtype = 'RF' or xtype = 'X') ")
        << dates[0].toStdString();
    Workbook book(target);
    excel::Worksheet &procedures = book.sheet("PROCEDURE.HRDB.dbo");
    EXPECT_EQ(procedures.value(2, 1), CellValue("good"));
    EXPECT_EQ(procedures.value(2, 2), CellValue(QDate(2001, 2, 3)));
    EXPECT_TRUE(procedures.value(2, 3).isEmpty());
    EXPECT_EQ(procedures.value(2, 4), CellValue("説明"));
    // bad keeps its record on row 1 with its name, but its date cell stays empty after the failed
    // lookup.
    EXPECT_EQ(procedures.value(1, 1), CellValue("bad"));
    EXPECT_TRUE(procedures.value(1, 2).isEmpty());
    EXPECT_EQ(book.sheet("INDEX.HRDB.dbo").value(1, 2), CellValue(QDate(2002, 3, 4)));
    // A kind without dates of its own asks for none.
    EXPECT_TRUE(book.sheet("USER.HRDB.").value(1, 2).isEmpty());
}

TEST_F(ReportTest, DefinitionErrorsEndTheReportBeforeAnyFileAndWithoutTheCompletion)
{
    window = Connect();
    List({{"t", 45, "A", "dbo", "TABLE"}});
    target = File("none.xlsx");
    // Each case writes a definition that must stop the report with exactly that one message and no
    // file: an unknown version, XML cut short, a BODYTOP that is not an integer, a BODYCOUNT of 0,
    // and a BODY without a column, which is read as column 0.
    const struct
    {
        const char *name;
        QString text;
        QString message;
    } cases[] = {
        {"newer", "<DVDOC DVDOC-VERSION=\"3\"><XLSDEF BODYTOP=\"1\" BODYCOUNT=\"1\"/></DVDOC>",
         "このバージョンのファイルには対応していません。"},
        {"broken", "<DVDOC DVDOC-VERSION=\"2\"><XLSDEF", "指定されたファイルの形式を認識できません。"},
        {"notop", Definition("", "", "1", ""), "レポート定義の BODYTOP 「」は整数ではありません。"},
        {"zero", Definition("", "1", "0", ""),
         "レポート定義の明細開始位置と明細行数は 1 以上で指定して下さい。"},
        {"place", Definition("", "1", "1", "<BODY NAME=\"SEQ\" ROW=\"1\"/>"),
         "レポート定義の「連番」の位置 (行 1, 桁 0) が正しくありません。"},
    };
    for (const auto &c : cases) {
        boxes.clear();
        WriteDefinition(c.name, c.text);
        // The object is reselected for each case, since a run with nothing selected would never
        // read the definition.
        window->lstObject->Item(0)->setSelected(true);
        Run(c.name, 0);
        EXPECT_EQ(boxes, QStringList{c.message}) << c.name;
        EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
    }
    // A cancelled dialog does nothing; nothing selected neither.
    boxes.clear();
    // An empty target makes the hook reject the dialog.
    target.clear();
    window->lstObject->Item(0)->setSelected(true);
    Run("zero", 0);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(window->lstObject->Item(0)->isSelected());
}

TEST_F(ReportTest, DocumentsPerSheetKeepTheTemplatesOtherSheetsAndCountFailures)
{
    QDir().mkpath(ReportDefinitionFolder());
    {
        // The template holds a "定義" sheet, which is active and has "雛形" in A1, and a separate
        // cover sheet.
        Workbook book;
        book.activeSheet().setName("定義");
        excel::Worksheet &cover = book.addSheet("表紙");
        cover.setValue(1, 1, CellValue("表紙"));
        book.setActiveSheet(book.sheet("定義"));
        book.sheet("定義").setValue(1, 1, CellValue("雛形"));
        book.saveAs(ReportDefinitionFolder() + "sheets.xlsx");
    }
    WriteDefinition("sheets", Definition("sheets.xls", "1", "1", "", "TABLE", 1));
    QStringList filled;
    // Code 45 gets a sheet constructor and no file constructor. It throws Exception for broken,
    // which becomes a failure, and otherwise fills the sheet and throws EAbort, which is not
    // counted as a failure.
    RegisterDocumentConstructors(
        45, {},
        [&](TfrmObject *owner, const TDocumentArgs &args, excel::Worksheet &sheet) {
            EXPECT_EQ(owner, window);
            EXPECT_EQ(args.Definition, "sheets");
            if (args.Name == "broken")
                throw Exception("読めません");
            EXPECT_EQ(sheet.value(1, 1), CellValue("雛形"));
            sheet.setValue(2, 1, CellValue(args.Name));
            filled << args.Name;
            throw EAbort();
        });
    window = Connect();
    List({{"Customers", 45, "SalesDB", "dbo", "TABLE"},
          {"p", 51, "SalesDB", "dbo", "PROCEDURE"},
          {"broken", 45, "SalesDB", "dbo", "TABLE"},
          {"ALongTableNameBeyondTheLimit", 45, "SalesDB", "dbo", "TABLE"},
          {"v", 47, "SalesDB", "dbo", "VIEW"}});
    target = File("sheets.xlsx");
    // Kind 2 writes a sheet per object into one workbook.
    Run("sheets", 2);
    EXPECT_EQ(filled, (QStringList{"Customers", "ALongTableNameBeyondTheLimit"}));
    ASSERT_EQ(boxes.size(), 1);
    // v has no constructor for its code, so it fails with the message that no such function
    // exists.
    EXPECT_EQ(boxes[0], "sheets の出力が完了しました。\r\n\r\n2 個のオブジェクトを出力できませんでした。\r\n"
                        "SalesDB.dbo.broken: 読めません\r\n"
                        "SalesDB.dbo.v: この種類のオブジェクトの定義書を出力する機能がありません。");
    // Every object was visited: nothing stays selected.
    EXPECT_TRUE(window->lstObject->selectedItems().isEmpty());
    Workbook book(target);
    QStringList names;
    for (int i = 0; i < book.sheetCount(); ++i)
        names << book.sheet(i).name();
    // A failed object keeps its sheet as it came.
    EXPECT_EQ(names, (QStringList{"表紙", "SalesDB.dbo.Customers", "SalesDB.dbo.broken",
                                  "SalesDB.dbo.ALongTableNameBeyon"}))
        << names.join(",").toStdString();
    EXPECT_EQ(book.sheet("表紙").value(1, 1), CellValue("表紙"));
    EXPECT_EQ(book.sheet(3).value(2, 1), CellValue("ALongTableNameBeyondTheLimit"));
}

TEST_F(ReportTest, DocumentsPerObjectGoToTheChosenFolder)
{
    WriteDefinition("files", Definition("", "1", "1", "", "VIEW", 0));
    QStringList written;
    // Code 47 gets a file constructor and no sheet constructor; SetUp cleared all others, so the
    // table t has none.
    RegisterDocumentConstructors(
        47,
        [&](TfrmObject *, const TDocumentArgs &args, const QString &folder) {
            written << folder + args.Schema + "." + args.Name;
        },
        {});
    window = Connect();
    List({{"v1", 47, "SalesDB", "dbo", "VIEW"}, {"t", 45, "SalesDB", "dbo", "TABLE"},
          {"v2", 47, "SalesDB", "sales", "VIEW"}});
    // The hook selects a folder here instead of a file.
    target = out.path();
    Run("files", 1);
    const QString folder = out.path() + "/";
    // The folder is passed with a trailing slash, and each file name is schema.name.
    EXPECT_EQ(written, (QStringList{folder + "dbo.v1", folder + "sales.v2"}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("files の出力が完了しました。\r\n\r\n1 個のオブジェクトを"));
    // The chosen folder, with its trailing slash, becomes the new ExcelDir.
    EXPECT_EQ(AppOption.ExcelDir, folder);

    // Nothing written: the failures alone, no completion.
    boxes.clear();
    // With only t selected, every object fails.
    List({{"t", 45, "SalesDB", "dbo", "TABLE"}});
    Run("files", 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("1 個のオブジェクトを出力できませんでした。"));
    EXPECT_EQ(flags.last() & MB_ICONMASK, MB_ICONWARNING);
}

TEST_F(ReportTest, TheShippedObjectListOverTheDemoCatalog)
{
    // The demo's answers, as `make run` gives them: the tables and views of SalesDB listed from
    // the tree, their dates and comments looked up for the report.
    InstallDefaultReportDefinitions();
    // Replaces any server with one holding only the demo's rules, without the catalog rules
    // Start() would add.
    server = std::make_unique<sample::SampleServer>(config);
    fixture::LoadDemoRules(*server);
    port = server->start();
    window = Open("sa", "sa");
    QTreeWidgetItem *sales = window->lstTree->currentItem();
    ASSERT_NE(sales, nullptr);
    ASSERT_EQ(sales->text(0), "SalesDB");
    QList<TListed> listed;
    // Lists the TABLE and VIEW nodes under SalesDB through the window itself and reads the rows
    // back, so the report runs on exactly what the tree listed.
    for (int k = 0; k < sales->childCount(); ++k) {
        const QString kind = sales->child(k)->text(0);
        if (kind != "TABLE" && kind != "VIEW")
            continue;
        window->lstTree->setCurrentItem(sales->child(k));
        window->ListObjects(false);
        for (int i = 0; i < window->lstObject->Count(); ++i) {
            TdvListItem *item = window->lstObject->Item(i);
            listed << TListed{item->Caption(), item->ImageIndex(), item->SubItem(0),
                              item->SubItem(1), item->SubItem(2)};
        }
    }
    ASSERT_GE(listed.size(), 5);
    List(listed);
    target = File("demo.xlsx");
    Run("オブジェクト一覧", 0);
    EXPECT_EQ(boxes, QStringList{"オブジェクト一覧 の出力が完了しました。"});
    Workbook book(target);
    excel::Worksheet *tables = book.findSheet("TABLE.SalesDB.dbo");
    ASSERT_NE(tables, nullptr);
    ASSERT_NE(book.findSheet("VIEW.SalesDB.dbo"), nullptr);
    ASSERT_NE(book.findSheet("TABLE.SalesDB.sales"), nullptr);
    // Customers is the first table of dbo: its dates and comment from the demo's answers.
    EXPECT_EQ(tables->value(5, 2), CellValue("Customers"));
    EXPECT_EQ(tables->value(5, 4), CellValue(QDate(2019, 4, 1)));
    EXPECT_EQ(tables->value(5, 5), CellValue(QDate(2024, 11, 20)));
    EXPECT_EQ(tables->value(5, 6), CellValue("顧客マスタ"));
}
