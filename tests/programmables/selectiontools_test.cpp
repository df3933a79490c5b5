// The tools over the selection of an object list window: the comment scanner and the comment
// check with its jump into the editor, the reference matrix (its ordered columns and rows, the
// type texts, the template replicated page by page) and the statistics dialog, against the
// sample server through FreeTDS.
#include "module_fixture.h"

#include "programmables/fanalyze.h"
#include "programmables/fcomment.h"
#include "programmables/fmatrix.h"
#include "programmables/fsource.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dvobjtype.h"
#include "platform/excel/workbook.h"

#include <QClipboard>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace fixture;

// ---- The scanner -------------------------------------------------------------------------------

TEST(CommentScanner, ListsTheLinesThatHoldOrLieInComments)
{
    const QStringList lines = {
        "select '--no' from t",          // 0 a string holding "--"
        "select \"a--b\" from t",        // 1 a bracketed name holding "--"
        "select 1 -- a line comment",     // 2
        "select 2",                       // 3 the line comment ended with its line
        "select 3 /* opens",              // 4
        "   wholly inside",               // 5
        "closes */ select 4",             // 6
        "select 'it''s' /* short */ x",   // 7 doubled quotes, a comment closed on its line
        "select '/* in a string'",        // 8
        "select 5",                       // 9
    };
    // Each found line carries its index and whether it starts inside a block comment opened on an
    // earlier line.
    const QList<comment::TLine> found = comment::CommentLines(lines);
    QList<int> indexes;
    QList<bool> inBlock;
    for (const comment::TLine &line : found) {
        indexes << line.Index;
        inBlock << line.StartsInBlock;
    }
    EXPECT_EQ(indexes, (QList<int>{2, 4, 5, 6, 7}));
    EXPECT_EQ(inBlock, (QList<bool>{false, false, true, true, false}));
}

TEST(CommentScanner, GreenRunsFollowTheStatesOfTheScan)
{
    using Runs = QList<QPair<int, int>>;
    EXPECT_EQ(comment::GreenRuns("a /* b */ c -- d", false), (Runs{{2, 7}, {12, 4}}));
    EXPECT_EQ(comment::GreenRuns("x */ y", true), (Runs{{0, 4}}));
    EXPECT_EQ(comment::GreenRuns("inside", true), (Runs{{0, 6}}));
    // The quoted "--" is skipped. The run starts at the real "--" at 5 and takes the 4 characters
    // to the end.
    EXPECT_EQ(comment::GreenRuns("'--' -- c", false), (Runs{{5, 4}}));
}

TEST(CommentScanner, TabsExpandToTheEditorsStopsCountingWideCharactersTwice)
{
    // With stops every 4 columns, "a" fills column 0 and the tab pads to column 4 with three
    // spaces. "あ" takes two columns, so its tab adds only two.
    EXPECT_EQ(comment::ExpandTabs("a\tb", 4), "a   b");
    EXPECT_EQ(comment::ExpandTabs(QStringLiteral("あ\tb"), 4), QStringLiteral("あ  b"));
    // The text stops at the line break; nothing after "\r\n" is kept.
    EXPECT_EQ(comment::ExpandTabs("a\r\nb", 4), "a");
}

// ---- Matrix texts and the template -----------------------------------------------------------

TEST(MatrixTexts, ColumnTypeTexts)
{
    struct Case
    {
        const char *type, *precision, *scale, *length;
        int version;
        const char *text;
    } cases[] = {
        {"varchar", "", "", "-1", 9, "varchar(max)"},    {"varchar", "", "", "-1", 8, "varchar(-1)"},
        {"nvarchar", "", "", "50", 9, "nvarchar(50)"},   {"decimal", "10", "2", "", 9, "decimal(10,2)"},
        {"NUMERIC", "18", "4", "", 9, "NUMERIC(18,4)"},  {"nchar", "", "", "10", 9, "nchar(10)"},
        {"float", "53", "", "", 9, "float(53)"},         {"int", "10", "0", "", 9, "int"},
        {"varbinary", "", "", "-1", 9, "varbinary(max)"}, {"datetime", "", "", "", 9, "datetime"},
    };
    // The length -1 becomes "max" only for version 9; version 8 keeps "(-1)". int ignores its
    // precision and scale, and the type name keeps its case.
    for (const Case &c : cases)
        EXPECT_EQ(TfrmMatrix::ColumnTypeText(c.type, "", c.precision, c.scale, c.length, c.version),
                  c.text)
            << c.type;
}

TEST(MatrixTemplate, TheFirstPageIsRepeatedDownAndAcross)
{
    excel::Workbook book;
    excel::Worksheet &sheet = book.activeSheet();
    // A page of 3 rows and 2 columns below and beside the headings; marks in its corners.
    sheet.setValue(1, 3, "h");
    sheet.setValue(3, 1, "r");
    sheet.setValue(3, 3, "a");
    sheet.setValue(5, 4, "z");
    // 2 + 7 rows: 3 pages down; 2 + 5 columns: 3 pages across.
    TfrmMatrix::ReplicateTemplate(sheet, 9, 7, 3, 2);
    for (int k : {1, 2}) {
        EXPECT_EQ(sheet.value(3 * k + 3, 1).toString(), "r") << k;
        EXPECT_EQ(sheet.value(3 * k + 3, 3).toString(), "a") << k;
        EXPECT_EQ(sheet.value(3 * k + 5, 4).toString(), "z") << k;
        EXPECT_EQ(sheet.value(1, 2 * k + 3).toString(), "h") << k;
        // Row 5 + 2 * 3 = 11 and column 4 + 2k: the bottom corner of the last page down, for each
        // page across.
        EXPECT_EQ(sheet.value(11, 2 * k + 4).toString(), "z") << k; // the last page down, across
    }
    // Row 12 lies below the third page down, and column 9 lies to the right of the third page
    // across.
    EXPECT_TRUE(sheet.value(12, 3).toString().isEmpty());
    EXPECT_TRUE(sheet.value(3, 9).toString().isEmpty());
    // A matrix that fits one page adds nothing.
    excel::Workbook single;
    single.activeSheet().setValue(3, 3, "a");
    // Five rows and four columns are exactly the headings plus one page.
    TfrmMatrix::ReplicateTemplate(single.activeSheet(), 5, 4, 3, 2);
    EXPECT_TRUE(single.activeSheet().value(6, 3).toString().isEmpty());
    EXPECT_TRUE(single.activeSheet().value(3, 5).toString().isEmpty());
}

// ---- Against the sample server ---------------------------------------------------------------

class SelectionToolTest : public ModuleTest
{
protected:
    void Select(const QList<std::tuple<QString, uint8_t, QString, QString>> &items)
    {
        // The list is cleared first, so only these items are selected when a tool opens.
        window->lstObject->clear();
        for (const auto &[name, code, database, owner] : items) {
            // The sub items are the database, the owner and the type name, in the order the tools
            // read them from the list.
            TdvListItem *item = window->lstObject->AddItem(name, code,
                                                           {database, owner, ObjectTypeName(code)});
            item->setSelected(true);
        }
    }
    template<class T>
    T *OpenTool(const QString &className)
    {
        // The cast is null if the window opened is not of type T, so callers assert on it.
        return qobject_cast<T *>(OpenToolWindow(className, window));
    }
    QStringList Column(TdvStringGrid *grid, int col) const
    {
        QStringList texts;
        // Row 0 is included, so the first text is the header.
        for (int r = 0; r < grid->RowCount(); ++r)
            texts << grid->Cells(col, r);
        return texts;
    }
};

TEST_F(SelectionToolTest, CommentCheckListsCommentLinesAndJumpsToTheirEditorLine)
{
    OpenAt();
    // Option 3 is used here; the second half switches to 0, where the script carries its own "use"
    // line.
    ScriptOption.Database = 3;
    ModuleText("dbo", "p1",
               "CREATE PROCEDURE dbo.p1\r\nAS\r\n/* a header\r\n   spanning lines */\r\n"
               "SELECT '--' AS x -- trailing\r\n");
    ModuleText("dbo", "p2", "CREATE PROCEDURE dbo.p2\r\nAS\r\nSELECT 1\r\n");
    Select({{"p1", 51, "SalesDB", "dbo"}, {"p2", 51, "SalesDB", "dbo"}});
    TfrmComment *form = OpenTool<TfrmComment>("TfrmComment");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("コメントチェック - sa @ ")));
    TdvStringGrid *grid = form->grdComment;
    // A header, three comment lines of p1 (the block's first line, its continuation, the trailing
    // comment), and a single row for p2, which has none.
    ASSERT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Rows(0), (QStringList{QStringLiteral("プログラム名"), QStringLiteral("タイプ"),
                                          QStringLiteral("行番号"), QStringLiteral("コメント")}));
    // The program name appears only on a program's first row, and the type likewise (see the empty
    // cell below).
    EXPECT_EQ(Column(grid, 0), (QStringList{QStringLiteral("プログラム名"), "p1", "", "", "p2"}));
    EXPECT_EQ(Column(grid, 1).at(1), ObjectTypeName(51));
    EXPECT_TRUE(Column(grid, 1).at(2).isEmpty());
    // A program without comments gets "-" as its line number and NoComment as its text.
    EXPECT_EQ(grid->Rows(4).mid(2), (QStringList{"-", TfrmComment::NoComment}));
    EXPECT_EQ(grid->Cells(3, 3), "SELECT '--' AS x -- trailing");

    // The second comment line: the editor's caret lands on the very same text.
    grid->FocusCell(0, 3);
    QWidget *opened = form->mnuSourceClick();
    auto *source = qobject_cast<TfrmSource *>(opened);
    ASSERT_NE(source, nullptr);
    int line = 0;
    int index = 0;
    source->txtSource->getCursorPosition(&line, &index);
    // The grid's line numbers start at 1 and the editor's at 0, hence the + 1.
    EXPECT_EQ(line + 1, grid->Cells(2, 3).toInt());
    EXPECT_EQ(source->txtSource->text(line).trimmed(), grid->Cells(3, 3));
    // Again: the open window is found by its caption, no second one opens.
    EXPECT_EQ(form->mnuSourceClick(), opened);

    // A script that carries its own use line counts from that line: the same editor line.
    ScriptOption.Database = 0;
    form->Reload(nullptr);
    grid->FocusCell(0, 3);
    // The caret is put back to the start, so the match below shows that the jump moved it again.
    source->txtSource->setCursorPosition(0, 0);
    ASSERT_EQ(form->mnuSourceClick(), opened);
    source->txtSource->getCursorPosition(&line, &index);
    // After the reload, the number still maps to the same editor line, though the script now
    // begins with a "use" line.
    EXPECT_EQ(line + 1, grid->Cells(2, 3).toInt());
    EXPECT_EQ(source->txtSource->text(line).trimmed(), grid->Cells(3, 3));
}

TEST_F(SelectionToolTest, CommentCheckCopiesTheRowsWithoutTheirHeader)
{
    OpenAt();
    ModuleText("dbo", "p1", "CREATE PROCEDURE dbo.p1\r\nAS\r\nSELECT 1 -- one\r\n");
    Select({{"p1", 51, "SalesDB", "dbo"}});
    TfrmComment *form = OpenTool<TfrmComment>("TfrmComment");
    ASSERT_NE(form, nullptr);
    AppOption.PasteDialog = false;
    // With no paste dialog, the copy goes straight to the clipboard.
    AppOption.PasteColumn = 1;
    form->actCopyExecute();
    // One comma-separated line ending in CRLF, with no header row. The line number is taken from
    // the grid.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("p1,%1,%2,SELECT 1 -- one\r\n")
                  .arg(ObjectTypeName(51), form->grdComment->Cells(2, 1)));
    // The workbook: the grid from its header row, the comment column 100 wide.
    QTemporaryDir dir;
    const QString file = dir.filePath("COMMENT.xlsx");
    form->WriteWorkbook(file);
    excel::Workbook book(file);
    EXPECT_EQ(book.activeSheet().value(1, 1).toString(), QStringLiteral("プログラム名"));
    EXPECT_EQ(book.activeSheet().value(2, 4).toString(), "SELECT 1 -- one");
    // Row 1 of the sheet holds the grid's header and row 2 the first comment. Column 4, the
    // comment text, is 100 wide.
    EXPECT_DOUBLE_EQ(book.activeSheet().columnWidth(4), 100);
}

TEST_F(SelectionToolTest, MatrixOrdersRelatedObjectsAndKeepsKindsApart)
{
    OpenAt();
    const QList<sample::Column> letters = {{"xtype", "char(2)"}};
    const QList<sample::Column> related
        = {{"d", "nvarchar(128)"}, {"n", "nvarchar(128)"}, {"x", "char(2)"}};
    // T answers xtype "U " and trg "TR", so the two are built as a table and a trigger.
    server->addRule(Rows("^select xtype from sysobjects where id = object_id\\(N'dbo' \\+ '\\.' "
                         "\\+ N'T'\\)$",
                         letters, {{"U "}}));
    server->addRule(Rows("^select xtype from sysobjects where id = object_id\\(N'dbo' \\+ '\\.' "
                         "\\+ N'trg'\\)$",
                         letters, {{"TR"}}));
    // T is referenced by a procedure X, a table A and a trigger X. trg is referenced by the
    // procedure X alone.
    server->addRule(Rows("^select distinct db_name\\(\\), object_name\\(a\\.id\\).*N'T'\\)",
                         related,
                         {{"SalesDB", "X", "P "}, {"SalesDB", "A", "U "}, {"SalesDB", "X", "TR"}}));
    server->addRule(Rows("^select distinct db_name\\(\\), object_name\\(a\\.id\\).*N'trg'\\)",
                         related, {{"SalesDB", "X", "P "}}));
    server->addRule(Rows("^select distinct db_name\\(\\), object_name\\(a\\.parent_obj\\)", related,
                         {{"SalesDB", "T", "U "}}));
    server->addRule(Rows("^select distinct db_name\\(\\), object_name\\(a\\.depid\\)", related,
                         {{"SalesDB", "Z", "U "}}));
    Select({{"T", 45, "SalesDB", "dbo"}, {"trg", 57, "SalesDB", "dbo"}});
    TfrmMatrix *form = OpenTool<TfrmMatrix>("TfrmMatrix");
    ASSERT_NE(form, nullptr);
    TdvStringGrid *grid = form->grdMatrix;
    EXPECT_EQ(form->PageCaption(), QStringLiteral("OBJECT＼被参照"));
    // Two heading rows (the names, then the type kept in Objects) and two heading columns.
    EXPECT_EQ(grid->FixedRows(), 2);
    EXPECT_EQ(grid->FixedCols(), 2);
    // Columns by database and name; the procedure X and the trigger X stand apart.
    EXPECT_EQ(grid->Rows(1).mid(2), (QStringList{"A", "X", "X"}));
    // The two X columns share a name, but their Objects values differ: one holds otProcedure and
    // the other otTrigger.
    EXPECT_EQ(grid->Objects(3, 1).toInt() + grid->Objects(4, 1).toInt(), otProcedure + otTrigger);
    EXPECT_EQ(Column(grid, 0).mid(2), (QStringList{"T", "trg"}));
    EXPECT_EQ(grid->Rows(2).mid(2), (QStringList{QStringLiteral("○"), QStringLiteral("○"),
                                                 QStringLiteral("○")}));
    // The sort leaves the order of the two X columns open, so the procedure's column is found by
    // its type. Its twin is then 7 - procColumn, that is 3 <-> 4.
    const int procColumn = grid->Objects(3, 1).toInt() == otProcedure ? 3 : 4;
    EXPECT_EQ(grid->Cells(procColumn, 3), QStringLiteral("○"));
    EXPECT_TRUE(grid->Cells(7 - procColumn, 3).isEmpty());

    // The trigger refers to its table alone; each build makes the object's database current.
    server->clearRecorded();
    // Switching pages builds that page's matrix and moves the one grid onto the new tab.
    form->pagMatrix->setCurrentWidget(form->tabObject1);
    EXPECT_EQ(grid->parentWidget(), form->tabObject1);
    const QStringList sent = Sent("object_name\\(a\\.parent_obj\\)");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().contains("where a.id = object_id(N'dbo' + '.' + N'trg')"));
    // A "use [SalesDB]" comes before each of the two objects' queries.
    EXPECT_EQ(Sent("^use \\[SalesDB\\]$").size(), 2);
    // The table's query: its own references by :NAME, its triggers' and its foreign keys'.
    const QStringList table = Sent("object_name\\(a\\.depid\\)");
    ASSERT_EQ(table.size(), 1);
    EXPECT_TRUE(table.first().contains("where a.id = object_id(N'dbo' + '.' + N'T')"));
    EXPECT_TRUE(table.first().contains("b.parent_obj = object_id('dbo.T')"));
    EXPECT_TRUE(table.first().contains("from sysreferences a"));
    EXPECT_TRUE(table.first().contains("from sys.synonyms e"));
    EXPECT_EQ(grid->Rows(1).mid(2), (QStringList{"T", "Z"}));
    // The page now lists T and Z. trg marks T in column 2, while Z in column 3 stays empty.
    EXPECT_EQ(grid->Cells(2, 3), QStringLiteral("○")); // trg -> T
    EXPECT_TRUE(grid->Cells(3, 3).isEmpty());
}

TEST_F(SelectionToolTest, ColumnMatrixOfTheDemoMarksKeysAndTypes)
{
    config.version = "9.00.3042.00";
    window = StartDemoServer("SalesDB");
    server->clearRecorded();
    Select({{"Orders", 45, "SalesDB", "dbo"}, {"OrderDetails", 45, "SalesDB", "dbo"}});
    TfrmMatrix *form = OpenTool<TfrmMatrix>("TfrmMatrix");
    ASSERT_NE(form, nullptr);
    form->pagMatrix->setCurrentWidget(form->tabField);
    TdvStringGrid *grid = form->grdMatrix;
    EXPECT_EQ(grid->Rows(1).mid(2), (QStringList{"Orders", "OrderDetails"}));
    const QStringList names = Column(grid, 0).mid(2);
    const QStringList types = Column(grid, 1).mid(2);
    // Names are listed below two heading rows, so a name at index i is grid row i + 2. An absent
    // name gives 1, which the ASSERT_GE below catches.
    const auto row = [&](const QString &name) { return int(names.indexOf(name)) + 2; };
    ASSERT_GE(row("OrderID"), 2);
    EXPECT_EQ(types.at(row("Amount") - 2), "decimal(18,4)");
    EXPECT_EQ(types.at(row(QStringLiteral("備考")) - 2), "nvarchar(max)");
    // The orders' key column (the demo's details have no primary key).
    EXPECT_EQ(grid->Cells(2, row("OrderID")), QStringLiteral("◎"));
    EXPECT_EQ(grid->Cells(3, row("OrderID")), QStringLiteral("○"));
    EXPECT_EQ(grid->Cells(2, row("Amount")), QStringLiteral("○"));
    EXPECT_TRUE(grid->Cells(3, row("Amount")).isEmpty());
    EXPECT_EQ(grid->Cells(3, row("LineNo")), QStringLiteral("○"));
    // Rows stand in the order of name and type text.
    QStringList keys;
    for (int i = 0; i < names.size(); ++i)
        keys << names.at(i) + u'\t' + types.at(i);
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    // Rows must already be sorted by the name, a tab, and the type text.
    EXPECT_EQ(keys, sorted);
    EXPECT_EQ(Sent("^use \\[SalesDB\\]\\s+EXEC sp_pkeys  @table_owner = N'dbo', @table_name = N'Orders'$").size(), 1);

    // The workbook goes into the template, its caption in A1.
    QTemporaryDir dir;
    // Points at a file in the fresh folder that is not there. The workbook below is still written,
    // with the caption in A1.
    AppOption.ExcelFormMatrix = dir.filePath("none.xls");
    const QString file = dir.filePath("MATRIX.xlsx");
    form->WriteWorkbook(file);
    excel::Workbook book(file);
    EXPECT_EQ(book.activeSheet().value(1, 1).toString(), QStringLiteral("項目＼表"));
    EXPECT_EQ(book.activeSheet().value(2, 3).toString(), "Orders");
    // The grid counts from 0 and the sheet from 1, so grid row r is sheet row r + 1.
    EXPECT_EQ(book.activeSheet().value(row("OrderID") + 1, 3).toString(), QStringLiteral("◎"));
}

TEST_F(SelectionToolTest, NothingSelectedGivesAnEmptyThreeByThreeMatrix)
{
    OpenAt();
    Select({});
    // Called directly, since an empty selection is the point. The grid still has 3 rows and 3
    // columns.
    TfrmMatrix *form = TfrmMatrix::Create(window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->grdMatrix->RowCount(), 3);
    EXPECT_EQ(form->grdMatrix->ColCount(), 3);
}

class AnalyzeTest : public SelectionToolTest
{
protected:
    void SetUp() override
    {
        SelectionToolTest::SetUp();
        config.version = "9.00.3042.00";
        window = StartDemoServer("SalesDB");
        // Two tables, a procedure, a view and a table in HRDB, so the tests can see which kinds
        // are skipped and which database each statement uses.
        Select({{"Orders", 45, "SalesDB", "dbo"},
                {"usp_AddOrder", 51, "SalesDB", "dbo"},
                {"vTopProducts", 47, "SalesDB", "sales"},
                {"Employees", 45, "HRDB", "dbo"}});
        // Startup traffic and messages are dropped so that only the dialog's statements and boxes
        // are counted.
        server->clearRecorded();
        boxes.clear();
    }
    // Runs the dialog: `set` chooses its settings, then the start button is pressed.
    void Run(const std::function<void(TfrmAnalyze &)> &set)
    {
        // The work runs inside the button's click within the hook. Returning Rejected only ends
        // the modal run.
        TScopedModalDialogHook hook([&](QDialog &dialog) {
            auto &analyze = static_cast<TfrmAnalyze &>(dialog);
            set(analyze);
            analyze.btnOk->click();
            return int(QDialog::Rejected);
        });
        OpenToolWindow("TfrmAnalyze", window);
    }
    // Only the statements sent with "STATISTICS " in them.
    QStringList Statistics() const { return Sent("STATISTICS "); }
};

TEST_F(AnalyzeTest, FullStatisticsOfTheTablesAndViewsOnly)
{
    Run([](TfrmAnalyze &dialog) {
        EXPECT_TRUE(dialog.rdoComp->isChecked());
        EXPECT_FALSE(dialog.txtSample->isEnabled());
        EXPECT_EQ(dialog.txtSample->text(), "1024");
        EXPECT_TRUE(dialog.rdoRows->isChecked());
    });
    // The procedure is skipped. Each statement starts with a USE of its object's own database.
    EXPECT_EQ(Statistics(), (QStringList{"USE [SalesDB] UPDATE STATISTICS [dbo].[Orders]",
                                         "USE [SalesDB] UPDATE STATISTICS [sales].[vTopProducts]",
                                         "USE [HRDB] UPDATE STATISTICS [dbo].[Employees]"}));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("統計情報の収集が完了しました。")});
}

TEST_F(AnalyzeTest, SampledStatisticsByRowsOrPercent)
{
    Run([](TfrmAnalyze &dialog) {
        dialog.rdoEst->click();
        EXPECT_TRUE(dialog.txtSample->isEnabled());
    });
    EXPECT_EQ(Statistics().first(),
              "USE [SalesDB] UPDATE STATISTICS [dbo].[Orders] WITH SAMPLE 1024 ROWS");
    server->clearRecorded();
    // Only Orders is kept, so the percent run sends a single statement.
    Select({{"Orders", 45, "SalesDB", "dbo"}});
    Run([](TfrmAnalyze &dialog) {
        dialog.rdoEst->click();
        dialog.rdoPer->click();
        EXPECT_EQ(dialog.txtSample->text(), "100");
        // The percent field starts at "100". The surrounding spaces are trimmed, and 25 is sent.
        dialog.txtSample->setText(" 25 ");
    });
    EXPECT_EQ(Statistics(), QStringList{"USE [SalesDB] UPDATE STATISTICS [dbo].[Orders] WITH "
                                        "SAMPLE 25 PERCENT"});
}

TEST_F(AnalyzeTest, AnEmptySampleIsRefusedAndARefusedUpdateStopsWithoutSuccess)
{
    Run([](TfrmAnalyze &dialog) {
        dialog.rdoEst->click();
        dialog.txtSample->setText("");
    });
    // An empty sample sends nothing and shows only the message.
    EXPECT_TRUE(Statistics().isEmpty());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("サンプル数を入力してください。")});

    boxes.clear();
    Run([](TfrmAnalyze &dialog) {
        dialog.rdoEst->click();
        dialog.rdoPer->click();
        dialog.txtSample->setText("150");
    });
    // The number above 100 goes as typed; the server's refusal ends the run.
    EXPECT_EQ(Statistics(), QStringList{"USE [SalesDB] UPDATE STATISTICS [dbo].[Orders] WITH "
                                        "SAMPLE 150 PERCENT"});
    ASSERT_EQ(boxes.size(), 1);
    // The refusal is the only box; no success message follows it.
    EXPECT_TRUE(boxes.first().contains("TABLESAMPLE"));
}

TEST_F(AnalyzeTest, DeletingReadsEachObjectsStatisticsInItsOwnDatabase)
{
    Run([](TfrmAnalyze &dialog) { dialog.rdoDel->click(); });
    const QStringList lists = Sent("^use \\[\\w+\\]\\s+SELECT st\\.name AS \\[Name\\]");
    // One list query for each table or view, each under its own database's "use" line.
    ASSERT_EQ(lists.size(), 3);
    EXPECT_TRUE(lists.at(0).startsWith("use [SalesDB]"));
    EXPECT_TRUE(lists.at(2).startsWith("use [HRDB]"));
    EXPECT_TRUE(lists.at(2).contains("tbl.name = N'Employees' and stbl.name= N'dbo'"));
    // The key's statistics are refused and skipped; the next entry still goes.
    EXPECT_EQ(Statistics(),
              (QStringList{"USE [SalesDB] DROP STATISTICS [dbo].[Orders].[PK_Orders]",
                           "USE [SalesDB] DROP STATISTICS [dbo].[Orders].[_WA_Sys_00000002_Orders]",
                           "USE [HRDB] DROP STATISTICS [dbo].[Employees].[PK_Employees]",
                           "USE [HRDB] DROP STATISTICS [dbo].[Employees].[_WA_Sys_00000002_Employees]"}));
    // A refused drop adds no box; only the final message appears.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("統計情報を削除しました。")});
}

namespace {
void Pump()
{
    // Twenty rounds of event processing let layout and painting settle before a window is grabbed.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}
} // namespace

// Screenshots of the three tools over the demo for the eye, written when DVS_SCREENSHOT_DIR
// names a folder.
TEST_F(SelectionToolTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    // The test is skipped unless a folder is named.
    if (dir.isEmpty())
        GTEST_SKIP() << "DVS_SCREENSHOT_DIR not set";
    config.version = "9.00.3042.00";
    window = StartDemoServer("SalesDB");
    // The main window's first logon is declined: the demo connection is open already.
    TScopedModalDialogHook noLogon([](QDialog &) { return int(QDialog::Rejected); });
    frmMain->resize(1200, 800);
    frmMain->show();
    Pump();
    // Selects the demo's list items by caption. The items are added only if no caption matched, so
    // the tools always have a selection.
    const auto select = [&](QList<std::tuple<QString, uint8_t, QString, QString>> items) {
        window->lstObject->clearSelection();
        for (int i = 0; i < window->lstObject->Count(); ++i) {
            TdvListItem *item = window->lstObject->Item(i);
            for (auto &[n, c, d, o] : items)
                if (item->Caption() == n) item->setSelected(true);
        }
        if (window->lstObject->selectedItems().isEmpty()) {
            for (auto &[n, c, d, o] : items)
                window->lstObject->AddItem(n, c, {d, o, ObjectTypeName(c)})->setSelected(true);
        }
    };
    select({{"Orders", 45, "SalesDB", "dbo"}, {"OrderDetails", 45, "SalesDB", "dbo"}, {"Customers", 45, "SalesDB", "dbo"},
            {"Products", 45, "SalesDB", "dbo"}, {"vCustomerOrders", 47, "SalesDB", "dbo"},
            {"usp_AddOrder", 51, "SalesDB", "dbo"}, {"fn_OrderTotal", 52, "SalesDB", "dbo"}, {"trg_Orders_Audit", 57, "SalesDB", "dbo"}});
    auto *matrix = qobject_cast<TfrmMatrix *>(OpenToolWindow("TfrmMatrix", window));
    ASSERT_NE(matrix, nullptr);
    matrix->Frame()->setGeometry(280, 10, 900, 600);
    Pump();
    frmMain->grab().save(dir + "/matrix1.png");
    matrix->pagMatrix->setCurrentWidget(matrix->tabObject1);
    Pump();
    frmMain->grab().save(dir + "/matrix2.png");
    matrix->pagMatrix->setCurrentWidget(matrix->tabField);
    Pump();
    frmMain->grab().save(dir + "/matrix3.png");
    // The matrix window is closed so that it does not cover the comment tool in the next pictures.
    matrix->Frame()->close();
    Pump();
    select({{"usp_AddOrder", 51, "SalesDB", "dbo"}, {"fn_OrderTotal", 52, "SalesDB", "dbo"}, {"trg_Orders_Audit", 57, "SalesDB", "dbo"}, {"usp_GetCustomer", 51, "SalesDB", "dbo"}});
    auto *comment = qobject_cast<TfrmComment *>(OpenToolWindow("TfrmComment", window));
    ASSERT_NE(comment, nullptr);
    comment->Frame()->setGeometry(280, 10, 900, 520);
    Pump();
    // Row 3 is focused first, so the jump opens the editor on that comment line.
    comment->grdComment->FocusCell(0, 3);
    Pump();
    frmMain->grab().save(dir + "/comment.png");
    comment->mnuSourceClick();
    Pump();
    frmMain->grab().save(dir + "/commentjump.png");
    // The hook picks sampling, shows the dialog and grabs it, then returns Rejected without
    // pressing start, so no statistics run.
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto &a = static_cast<TfrmAnalyze &>(dialog);
        a.rdoEst->click();
        a.show();
        Pump();
        a.grab().save(dir + "/analyze.png");
        return int(QDialog::Rejected);
    });
    OpenToolWindow("TfrmAnalyze", window);
}
