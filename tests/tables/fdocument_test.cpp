// The definition documents of tables and views: the body block repeated as the records need,
// the column records, the constraint and index records after an empty one per run, the header
// items of each kind, the template lookup and the refused definitions, and the document
// entries of the windows' menus.
#include "tables/fdocument.h"

#include "controls/dvgrid.h"
#include "controls/dvtreeview.h"

#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "mainwin/dvdocuments.h"
#include "mainwin/dvreportdef.h"
#include "platform/excel/workbook.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using excel::CellValue;
using excel::Workbook;

namespace {

// The function builds a definition document. The version defaults to "2", and the refused cases
// below show that "3" and a missing version are not accepted.
QString Definition(const QString &type, int top, int count, const QString &items,
                   const QString &xlsfile = QString(), const QString &version = "2")
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DVDOC DVDOC-VERSION=\"%1\">"
                          "<XLSDEF XLSFILE=\"%2\" BODYTOP=\"%3\" BODYCOUNT=\"%4\" OUTPUTTYPE=\"0\" "
                          "TYPE=\"%5\">%6</XLSDEF></DVDOC>")
        .arg(version, xlsfile, QString::number(top), QString::number(count), type, items);
}

// section names the element tag: HEADER, BODY or BODY2.
QString Item(const char *section, const char *name, int row, int col)
{
    return QStringLiteral("<%1 NAME=\"%2\" ROW=\"%3\" COL=\"%4\"/>")
        .arg(QString::fromLatin1(section), QString::fromLatin1(name), QString::number(row),
             QString::number(col));
}

TDocumentColumn Column(const QString &name, const QString &type, const QString &length,
                       bool notNull = false, int key = 0, const QString &comment = QString(),
                       const QString &defaultValue = QString())
{
    TDocumentColumn c;
    c.Name = name;
    c.DataType = type;
    c.Length = length;
    c.NotNull = notNull;
    c.KeyPosition = key;
    c.Comment = comment;
    c.Default = defaultValue;
    return c;
}

} // namespace

class DocumentTest : public ::testing::Test
{
protected:
    // SetUp removes every saved definition and records each message box text, answering OK.
    // previous is restored in TearDown.
    void SetUp() override
    {
        QDir(ReportDefinitionFolder()).removeRecursively();
        previous = SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer(previous);
        QDir(ReportDefinitionFolder()).removeRecursively();
    }

    // The ASSERT returns only from Write, not from the calling test.
    void Write(const QString &name, const QString &text)
    {
        QDir().mkpath(ReportDefinitionFolder());
        QFile file(ReportDefinitionPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // work receives the output workbooks and is removed with the fixture.
    QTemporaryDir work;
    QStringList boxes;
    TMessageBoxAnswerer previous;
};

TEST_F(DocumentTest, TheBodyBlockRepeatsForTheRecordsAndEveryColumnFillsOneRecord)
{
    // BODYTOP 5 and BODYCOUNT 10 make the block rows 5 to 14. The items sit at row 1 of a record,
    // so each record takes one row. The 23 columns need ceil(23/10) = 3 blocks: 5–14, 15–24 and
    // 25–34.
    Write("表", Definition("TABLE", 5, 10,
                           Item("HEADER", "TABLENAME", 2, 3) + Item("BODY", "SEQ", 1, 1)
                               + Item("BODY", "COLUMNNAME", 1, 2)));
    Workbook book;
    excel::Worksheet &sheet = book.activeSheet();
    // The template's block: a frame value at its first and last rows, a text format.
    sheet.setValue(5, 6, CellValue("枠"));
    sheet.setValue(14, 6, CellValue("底"));
    sheet.setNumberFormat(excel::CellRect::cell(14, 2), "@");
    TDocumentData data;
    data.Name = "Orders";
    for (int i = 1; i <= 23; ++i)
        data.Columns << Column(QStringLiteral("c%1").arg(i), "int", QString());
    // The blank-named column at index 4 is skipped, so SEQ still runs 1 to 23 with no gap.
    data.Columns.insert(4, Column("  ", "int", QString())); // a blank grid row is no column
    FillDocumentSheet("表", sheet, data);

    // The copied blocks carry the frame values of their first and last rows and the text format.
    for (int block : {15, 25}) {
        EXPECT_EQ(sheet.value(block, 6), CellValue("枠")) << block;
        EXPECT_EQ(sheet.value(block + 9, 6), CellValue("底")) << block;
        EXPECT_EQ(sheet.numberFormat(block + 9, 2), "@") << block;
    }
    // Row 35 is 5 + 3·10, the first row after the third block. It stays empty, so no fourth block
    // was made.
    EXPECT_TRUE(sheet.value(35, 6).isEmpty());
    for (int i = 1; i <= 23; ++i) {
        // Record i lands on row 4 + i, because record 1 is at BODYTOP 5.
        EXPECT_EQ(sheet.value(4 + i, 1), CellValue(i)) << i;
        EXPECT_EQ(sheet.value(4 + i, 2), CellValue(QStringLiteral("c%1").arg(i))) << i;
    }
    // The records' rows are written whole: the frame below the last record stays, the cells
    // of the records' rows beyond the items' columns stay too.
    EXPECT_TRUE(sheet.value(28, 1).isEmpty());
    EXPECT_EQ(sheet.value(25, 6), CellValue("枠"));
    EXPECT_EQ(sheet.value(2, 3), CellValue("Orders"));
}

TEST_F(DocumentTest, ColumnValuesConstraintRunsAndHeaderItemsOfATable)
{
    // The BODY COMMENT item sits at row 2, so each record takes two rows from BODYTOP 4: columns
    // at 4, 6, 8 and 10.
    Write("表", Definition("TABLE", 4, 100,
                           Item("HEADER", "SCHEMA", 1, 1) + Item("HEADER", "DATABASE", 1, 2)
                               + Item("HEADER", "COMMENT", 1, 3) + Item("HEADER", "STORAGE", 2, 1)
                               + Item("HEADER", "CROSS", 2, 2) + Item("HEADER", "VIEWNAME", 2, 3)
                               + Item("HEADER", "DDL", 2, 4)
                               + Item("BODY", "SEQ", 1, 1) + Item("BODY", "COLUMNNAME", 1, 2)
                               + Item("BODY", "DTYPE", 1, 3) + Item("BODY", "LENGTH", 1, 4)
                               + Item("BODY", "SCALE", 1, 5) + Item("BODY", "NOTNULL", 1, 6)
                               + Item("BODY", "DEFAULT", 1, 7) + Item("BODY", "PK", 1, 8)
                               + Item("BODY", "COMMENT", 2, 2)
                               + Item("BODY2", "SEQ", 1, 1) + Item("BODY2", "CONSTNAME", 1, 2)
                               + Item("BODY2", "CONSTVALUE", 2, 2)));
    TDocumentData data;
    data.Database = "SalesDB";
    data.Schema = "dbo";
    data.Name = "Orders";
    data.Comment = "受注";
    data.Storage = "PRIMARY";
    // The counter shows that the Cross text is read exactly once.
    int crossAsked = 0;
    data.Cross = [&] {
        ++crossAsked;
        return QStringLiteral("dbo.Customers\n\u3000dbo.Regions");
    };
    // A table's DDL is never written: the DDL cell and the VIEWNAME cell stay empty.
    data.DDL = [] { return QStringLiteral("never asked of a table"); };
    data.Columns = {Column("OrderID", "int", "", true, 1),
                    Column("Amount", "numeric", "10,2", false, 0, "=金額", "((0))"),
                    Column("Note", "varchar", "50"), Column("Body", "nvarchar", "max")};
    // The trigger entry is never written. Constraints and indexes form separate runs, each
    // starting with one empty record.
    data.Entries = {{otConstraint, "CK_A", "CHECK ([Amount] >= 0)"},
                    {otConstraint, "CK_B", "CHECK ([Note] <> '')"},
                    {otTrigger, "TR_Orders", "never documented"},
                    {otIndex, "IX_Orders", "OrderID"}};
    Workbook book;
    excel::Worksheet &sheet = book.activeSheet();
    FillDocumentSheet("表", sheet, data);

    EXPECT_EQ(crossAsked, 1);
    // A length of "10,2" splits into LENGTH 10 and SCALE 2, "50" becomes a number and "max" stays
    // text. NOTNULL writes "Y", and PK writes the key position. SEQ continues across the runs,
    // with the index as record 3 after the two checks.
    const struct
    {
        int row, col;
        CellValue value;
    } cells[] = {
        {1, 1, "dbo"}, {1, 2, "SalesDB"}, {1, 3, "受注"}, {2, 1, "PRIMARY"},
        {2, 2, "dbo.Customers\n\u3000dbo.Regions"}, {2, 3, CellValue()}, {2, 4, CellValue()},
        // Two rows per record: the comment in the second row.
        {4, 1, 1}, {4, 2, "OrderID"}, {4, 3, "int"}, {4, 4, CellValue()}, {4, 6, "Y"}, {4, 8, 1},
        {6, 1, 2}, {6, 4, 10}, {6, 5, 2}, {6, 6, CellValue()}, {6, 7, "((0))"}, {6, 8, CellValue()},
        {7, 2, "=金額"}, {8, 4, 50}, {8, 5, CellValue()}, {10, 4, "max"},
        // One empty record, the two checks, one empty record, the index.
        {12, 1, CellValue()}, {12, 2, CellValue()}, {14, 1, 1}, {14, 2, "CK_A"},
        {15, 2, "CHECK ([Amount] >= 0)"}, {16, 1, 2}, {16, 2, "CK_B"}, {18, 1, CellValue()},
        {18, 2, CellValue()}, {20, 1, 3}, {20, 2, "IX_Orders"}, {21, 2, "OrderID"},
        {22, 1, CellValue()},
    };
    for (const auto &c : cells)
        EXPECT_EQ(sheet.value(c.row, c.col), c.value) << c.row << "," << c.col;
    // A comment beginning with "=" is text, never a formula.
    EXPECT_FALSE(sheet.hasFormula(7, 2));
}

TEST_F(DocumentTest, AViewCountsItsGridRowsAndWritesItsNameAndScript)
{
    // BODYTOP 3 and BODYCOUNT 2 with one row per record: the three grid rows need two blocks, rows
    // 3–4 and 5–6.
    Write("ビュー", Definition("VIEW", 3, 2,
                               Item("HEADER", "VIEWNAME", 1, 1) + Item("HEADER", "TABLENAME", 1, 2)
                                   + Item("HEADER", "DDL", 1, 3) + Item("BODY", "SEQ", 1, 1)
                                   + Item("BODY", "COLUMNNAME", 1, 2) + Item("BODY", "PK", 1, 3)
                                   + Item("BODY2", "CONSTNAME", 1, 4)));
    TDocumentData data;
    data.View = true;
    data.Name = "vOrders";
    data.DDL = [] { return QStringLiteral("CREATE VIEW [dbo].[vOrders]\r\nAS\r\nSELECT 1 AS a"); };
    // For a view, the blank middle column still counts as a record, unlike a blank column of a
    // table.
    data.Columns = {Column("a", "int", "", false, 1), Column("", "", ""), Column("c", "int", "")};
    data.Entries = {{otIndex, "IX_v", "a"}};
    Workbook book;
    excel::Worksheet &sheet = book.activeSheet();
    sheet.setValue(3, 9, CellValue("枠"));
    FillDocumentSheet("ビュー", sheet, data);
    EXPECT_EQ(sheet.value(1, 1), CellValue("vOrders"));
    EXPECT_TRUE(sheet.value(1, 2).isEmpty());
    EXPECT_EQ(sheet.value(1, 3), CellValue("CREATE VIEW [dbo].[vOrders]\r\nAS\r\nSELECT 1 AS a"));
    // Every grid row is a record (an empty one too); SEQ is the grid row; no key, no BODY2.
    EXPECT_EQ(sheet.value(3, 1), CellValue(1));
    EXPECT_EQ(sheet.value(4, 1), CellValue(2));
    EXPECT_TRUE(sheet.value(4, 2).isEmpty());
    EXPECT_EQ(sheet.value(5, 1), CellValue(3));
    EXPECT_EQ(sheet.value(5, 2), CellValue("c"));
    EXPECT_TRUE(sheet.value(3, 3).isEmpty());
    EXPECT_TRUE(sheet.value(6, 4).isEmpty());
    // The frame from row 3 is copied to row 5, the start of the second block. Row 7 is empty, so
    // no third block was made.
    EXPECT_EQ(sheet.value(5, 9), CellValue("枠"));
    EXPECT_TRUE(sheet.value(7, 9).isEmpty());
}

TEST_F(DocumentTest, TheWorkbookFollowsTheTemplatesExtensionAndRefusedDefinitionsWriteNothing)
{
    // form.xls named, the output .xlsx: form.xlsx of the definition folder is the template.
    Write("表", Definition("TABLE", 2, 1, Item("HEADER", "TABLENAME", 1, 1), "form.xls"));
    {
        Workbook form;
        form.activeSheet().setName("定義書");
        form.activeSheet().setValue(1, 2, CellValue("テーブル名"));
        form.saveAs(ReportDefinitionFolder() + "form.xlsx");
    }
    TDocumentData data;
    data.Name = "Orders";
    // The name takes the extension of the output. Once Orders.xlsx exists, the next name is
    // Orders01.xlsx, with or without a trailing slash on the folder.
    const QString file = DocumentFileName(work.path(), "Orders");
    EXPECT_EQ(file, work.filePath("Orders.xlsx"));
    WriteDocument("表", file, data);
    {
        Workbook book(file);
        EXPECT_EQ(book.activeSheet().name(), "定義書");
        EXPECT_EQ(book.activeSheet().value(1, 1), CellValue("Orders"));
        EXPECT_EQ(book.activeSheet().value(1, 2), CellValue("テーブル名"));
    }
    EXPECT_EQ(DocumentFileName(work.path() + "/", "Orders"), work.filePath("Orders01.xlsx"))
        << "a file of the name exists";

    // Each refused definition must raise an exception whose text holds the error fragment. The
    // last case has an empty fragment, so any message passes.
    const struct
    {
        const char *text;
        const char *error;
    } refused[] = {
        {"<DVDOC DVDOC-VERSION=\"3\"><XLSDEF TYPE=\"TABLE\" BODYTOP=\"1\" BODYCOUNT=\"1\"/></DVDOC>",
         "このバージョンのファイルには対応していません。"},
        {"<DVDOC><XLSDEF TYPE=\"TABLE\" BODYTOP=\"1\" BODYCOUNT=\"1\"/></DVDOC>",
         "このバージョンのファイルには対応していません。"},
        {"<OTHER DVDOC-VERSION=\"2\"/>", "このバージョンのファイルには対応していません。"},
        {"<DVDOC DVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" BODYCOUNT=\"1\"/></DVDOC>", "BODYTOP"},
        {"<DVDOC DVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" BODYTOP=\"1\" BODYCOUNT=\"0\"/></DVDOC>",
         "明細行数"},
        {"<DVDOC DVDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" BODYTOP=\"1\" BODYCOUNT=\"1\">"
         "<BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"0\"/></XLSDEF></DVDOC>",
         ""},
    };
    for (const auto &r : refused) {
        Write("古い", QString::fromUtf8(r.text));
        const QString out = work.filePath("refused.xlsx");
        // EAbort is caught before std::exception, so a silent abort counts as a failure even when
        // EAbort derives from std::exception.
        try {
            WriteDocument("古い", out, data);
            ADD_FAILURE() << r.text;
        } catch (const EAbort &) {
            ADD_FAILURE() << "silent: " << r.text;
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(r.error))) << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(out)) << r.text;
    }
    // No well-formed XML: the error box, then the silent abort.
    Write("壊れ", "<DVDOC DVDOC-VERSION=\"2\"><XLSDEF");
    // Malformed XML shows a box first and then aborts silently, unlike the refused definitions
    // above.
    EXPECT_THROW(WriteDocument("壊れ", work.filePath("broken.xlsx"), data), EAbort);
    EXPECT_EQ(boxes, QStringList{"指定されたファイルの形式を認識できません。"});
}

TEST_F(DocumentTest, TheMenusOfferTheDefinitionsOfTheirKindInReverseOrder)
{
    // The version-3, broken and OBJECT definitions are left out of both lists without any message
    // box.
    Write("a", Definition("TABLE", 1, 1, QString()));
    Write("b", Definition("TABLE", 1, 1, QString()));
    Write("v", Definition("VIEW", 1, 1, QString()));
    Write("新しい", Definition("TABLE", 1, 1, QString(), QString(), "3"));
    Write("壊れ", "<DVDOC");
    Write("一覧", Definition("OBJECT", 1, 1, QString()));
    EXPECT_EQ(DocumentDefinitionNames(false), (QStringList{"a", "b"}));
    EXPECT_EQ(DocumentDefinitionNames(true), QStringList{"v"});
    EXPECT_TRUE(boxes.isEmpty());

    QMenu object;
    QMenu popup;
    QAction *own = object.addAction("保存(&S)");
    object.addSeparator();
    QStringList clicked;
    const auto click = [&](const QString &definition) { clicked << definition; };
    // Running it a second time replaces the entries of the first run: c, b and a come in reverse
    // order, after the menu's own items.
    AddDocumentMenus({&object, &popup}, false, click);
    Write("c", Definition("TABLE", 1, 1, QString()));
    AddDocumentMenus({&object, &popup}, false, click); // an earlier run's entries go
    const auto texts = [](const QMenu &menu) {
        QStringList list;
        for (QAction *a : menu.actions())
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    };
    EXPECT_EQ(texts(object), (QStringList{"保存(&S)", "-", "c", "b", "a"}));
    EXPECT_EQ(texts(popup), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(object.actions().first(), own);
    // Entry 1 of the popup is b, and triggering it passes its definition name to the callback.
    popup.actions().at(1)->trigger();
    EXPECT_EQ(clicked, QStringList{"b"});
}

TEST_F(DocumentTest, ADependencyTreeIsIndentedByFullWidthBlanks)
{
    QTreeWidget tree;
    auto *top = new QTreeWidgetItem(&tree, {"dbo.vOrders"});
    auto *child = new QTreeWidgetItem(top, {"dbo.Orders"});
    new QTreeWidgetItem(child, {"dbo.Customers"});
    new QTreeWidgetItem(&tree, {"dbo.pOrders"});
    // Each level of depth adds one full-width blank (U+3000) before the name.
    EXPECT_EQ(DependencyTreeText(&tree),
              QString::fromUtf8("dbo.vOrders\n　dbo.Orders\n　　dbo.Customers\ndbo.pOrders"));
}

TEST_F(DocumentTest, AWindowsColumnGridAndObjectTreeGiveTheRecords)
{
    TdvStringGrid grid;
    grid.SetColCount(6);
    grid.SetRowCount(4);
    // Column 3 is a check box column. Checking it on row 1 makes OrderID NotNull.
    grid.SetColumnStyle(3, geCheckBox);
    const QStringList rows[] = {{"OrderID", "int", "", "", "", "番号"},
                                {"Amount", "numeric", "10,2", "", "((0))", "=金額"},
                                {"", "", "", "", "", ""}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            grid.SetCells(c, r + 1, rows[r].at(c));
    grid.SetChecked(3, 1, true);
    // The key names match case-insensitively. KeyPosition is the place in the list plus one, so
    // amount gets 1 and orderid gets 2; a column not in the list gets 0. The blank grid row still
    // yields a record.
    const QList<TDocumentColumn> columns = DocumentColumns(grid, {"amount", "orderid"});
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[0].Name, "OrderID");
    EXPECT_TRUE(columns[0].NotNull);
    EXPECT_EQ(columns[0].KeyPosition, 2);
    EXPECT_EQ(columns[0].Comment, "番号");
    EXPECT_EQ(columns[1].Length, "10,2");
    EXPECT_EQ(columns[1].Default, "((0))");
    EXPECT_FALSE(columns[1].NotNull);
    EXPECT_EQ(columns[1].KeyPosition, 1);
    EXPECT_EQ(columns[2].KeyPosition, 0);

    TdvTreeView tree;
    TdvTreeNode *constraints = tree.AddNode(nullptr, "CONSTRAINT", otConstraint);
    TdvTreeNode *indexes = tree.AddNode(nullptr, "INDEX", otIndex);
    tree.AddNode(constraints, "CK_A", otConstraint)->SetSubItems({"CHECK", "([Amount]>=(0))"});
    tree.AddNode(indexes, "IX_A", otIndex)->SetSubItems({"NONUNIQUE INDEX", "Amount"});
    // Only the leaf nodes become entries. Value is taken from the second sub item.
    const QList<TDocumentEntry> entries = DocumentEntries(tree);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].TypeCode, otConstraint);
    EXPECT_EQ(entries[0].Name, "CK_A");
    EXPECT_EQ(entries[0].Value, "([Amount]>=(0))");
    EXPECT_EQ(entries[1].TypeCode, otIndex);
    EXPECT_EQ(entries[1].Value, "Amount");
}

TEST_F(DocumentTest, AWindowsLoadGivesTheReportsConstructorsOfItsType)
{
    // The registry is cleared at the start and the end, so no registration leaks into other tests.
    ClearDocumentConstructors();
    Write("表", Definition("TABLE", 1, 1, Item("HEADER", "TABLENAME", 1, 1)));
    QStringList loaded;
    RegisterDocumentWindow(otTable, [&](TfrmObject *, const TDocumentArgs &args) {
        loaded << args.Database + "." + args.Schema + "." + args.Name;
        TDocumentData data;
        data.Name = args.Name;
        return data;
    });
    const TDocumentArgs args{"表", "SalesDB", "dbo", "Orders"};
    const TDocumentCreator document = FindDocumentCreator(otTable);
    ASSERT_TRUE(document);
    EXPECT_FALSE(FindDocumentCreator(otView));
    // The creator writes <name>.xlsx into the given folder and then throws EAbort.
    EXPECT_THROW(document(nullptr, args, work.path() + "/"), EAbort);
    EXPECT_EQ(Workbook(work.filePath("Orders.xlsx")).activeSheet().value(1, 1), CellValue("Orders"));
    Workbook book;
    EXPECT_THROW(FindDocumentSheetCreator(otTable)(nullptr, args, book.activeSheet()), EAbort);
    EXPECT_EQ(book.activeSheet().value(1, 1), CellValue("Orders"));
    // The loader ran once for each creator, with the database, schema and name from args.
    EXPECT_EQ(loaded, QStringList(2, "SalesDB.dbo.Orders"));
    ClearDocumentConstructors();
}
