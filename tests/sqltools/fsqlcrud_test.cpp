// The table access matrix against the sample server: the statements of the trace files since
// the start point planned under SHOWPLAN_ALL into matrix rows, what the window sends (and never
// runs), the stop at a result that is no plan, Escape, the table choice, one window per
// connection, the outputs, and the demo's answers. With DVS_SCREENSHOT_DIR set, the window is
// saved there as a picture.
#include "sqlwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvlistview.h"
#include "sqltools/fsqlcrud.h"
#include "platform/excel/workbook.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimeEdit>

namespace {

// These are the eighteen SHOWPLAN_ALL columns. IsShowplanLayout rejects a shorter set, and
// PlanRule writes into indexes 0, 4, 7 and 15 (StmtText, PhysicalOp, DefinedValues, Type).
const QStringList kPlanColumns{"StmtText", "StmtId", "NodeId", "Parent", "PhysicalOp",
                               "LogicalOp", "Argument", "DefinedValues", "EstimateRows",
                               "EstimateIO", "EstimateCPU", "AvgRowSize", "TotalSubtreeCost",
                               "OutputList", "Warnings", "Type", "Parallel", "EstimateExecutions"};

// A plan rule: each row is StmtText, PhysicalOp, DefinedValues, Type.
sample::Rule PlanRule(const QString &pattern, const QList<QStringList> &rows)
{
    // Every column is declared nvarchar(400); the values PlanRule leaves unset stay default
    // QVariants.
    sample::ResultSet set;
    for (const QString &name : kPlanColumns)
        set.columns << sample::Column{name, "nvarchar(400)"};
    for (const QStringList &r : rows) {
        // The row is sized to all columns first, so the four indexed writes land in place and the
        // rest stay empty.
        QVariantList values(kPlanColumns.size());
        values[0] = r[0];
        values[4] = r[1];
        values[7] = r[2];
        values[15] = r[3];
        set.rows << values;
    }
    // The rule answers any statement that matches pattern with this single result set.
    sample::Rule rule = fixture::Answer(pattern, {set});
    // The showplan flag is set here and also on the rules in the test of a result that is no plan.
    rule.showplan = true;
    return rule;
}

} // namespace

// The fixture gives each test a fresh trace folder, counts aborts and failures of the show, and
// renders the matrix and table list as strings for comparison.
class SQLCRUDTest : public SQLWindowTest
{
protected:
    void SetUp() override
    {
        // The trace path ends in "/", and paste dialogs are off so the copy commands write at once
        // without asking.
        SQLWindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        TrcOption.Path = QStringList{folder.path() + "/"};
        AppOption.PasteDialog = false;
        AppOption.PasteColumn = 0;
    }

    // The matrix windows go first: they close themselves when the connections close.
    void TearDown() override
    {
        // Matrix frames are deleted before the base teardown closes the connections; frmMain is
        // checked first because it may already be gone.
        if (frmMain)
            for (QWidget *child : frmMain->MdiChildren())
                if (auto *form = qobject_cast<TfrmSQLCRUD *>(child))
                    delete form->Frame();
        SQLWindowTest::TearDown();
    }

    // A trace file written at the time.
    void TraceFile(const QString &name, const QDateTime &written = QDateTime::currentDateTime())
    {
        // The file's content is never read. Only its modification time, set below, decides whether
        // the show reads it.
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("trace");
        file.flush();
        file.setFileTime(written, QFileDevice::FileModificationTime);
    }

    // The recorded texts of a file (any file when the name is empty).
    void Recorded(const QString &file, const QStringList &texts)
    {
        // The name is escaped so that a dot matches only a dot, and the pattern requires the
        // fn_trace_gettable read of that path with argument 1, filtered on DatabaseName SalesDB.
        // An empty name matches any path.
        Rule(fixture::Answer("fn_trace_gettable\\(N'[^']*" + QRegularExpression::escape(file)
                                 + "', 1\\).*DatabaseName = N'SalesDB'",
                             {fixture::Names("TextData", texts)}));
    }

    // These catalog answers feed the owner combo and its tables: dbo has three tables and sales
    // has one. The tests expect the dbo tables listed sorted, after "*".
    void CatalogRules()
    {
        Rule(fixture::Answer("from sys\\.schemas sc", {fixture::Names("name", {"dbo", "sales"})}));
        Rule(fixture::Answer("a\\.schema_id = schema_id\\(N'dbo'\\)",
                             {fixture::Names("name", {"Products", "Customers", "Orders"})}));
        Rule(fixture::Answer("a\\.schema_id = schema_id\\(N'sales'\\)",
                             {fixture::Names("name", {"Regions"})}));
    }

    void OpenMatrix()
    {
        // The rules are registered before Start so they are in place when the window first queries
        // the catalog.
        CatalogRules();
        Start();
        window = Open("sa", "sa", "SalesDB");
        crud = TfrmSQLCRUD::Create(window);
        // Clearing the recording here means Sent() sees only what the show sends, not what Create
        // sent.
        server->clearRecorded();
    }

    void Show()
    {
        // actRefresh is passed as the sender. EAbort is caught before the general handler, so an
        // abort sets aborted and does not land in failure.
        try {
            crud->Reload(crud->actRefresh);
        } catch (const EAbort &) {
            aborted = true;
        } catch (const Exception &e) {
            failure = e.message();
        }
    }

    // "TABLE C R U D | SQL" per matrix row.
    QStringList Matrix() const
    {
        QStringList rows;
        for (int i = 0; i < crud->lstCRUD->Count(); ++i) {
            const TdvListItem *item = crud->lstCRUD->Item(i);
            QStringList marks;
            // Sub items 0 to 3 are the C, R, U and D marks, with an empty mark shown as "-". For
            // example ORDERS with R "*" renders as "ORDERS -*-- | select ...".
            for (int k = 0; k < 4; ++k)
                marks << (item->SubItem(k).isEmpty() ? "-" : item->SubItem(k));
            rows << item->Caption() + " " + marks.join("") + " | " + item->SubItem(4);
        }
        return rows;
    }

    QStringList Tables() const
    {
        QStringList tables;
        // A "+" after a name shows that its item is checked, for example "*+".
        for (int i = 0; i < crud->lstTable->count(); ++i)
            tables << crud->lstTable->item(i)->text()
                          + (crud->lstTable->item(i)->checkState() == Qt::Checked ? "+" : "");
        return tables;
    }

    void Check(const QString &table, bool on)
    {
        // Every item with the given text is set, with no stop after the first match.
        for (int i = 0; i < crud->lstTable->count(); ++i)
            if (crud->lstTable->item(i)->text() == table)
                crud->lstTable->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    static int MatrixWindows()
    {
        // Pending deletions are processed first, so a window that has closed but is not yet
        // destroyed is not counted.
        ProcessDeletes();
        int count = 0;
        for (QWidget *child : frmMain->MdiChildren())
            count += qobject_cast<TfrmSQLCRUD *>(child) ? 1 : 0;
        return count;
    }

    QTemporaryDir folder;
    TfrmSQLCRUD *crud = nullptr;
    bool aborted = false;
    QString failure;
};

TEST_F(SQLCRUDTest, PlansTheDistinctStatementsOfTodaysFilesIntoSortedRows)
{
    // Yesterday at 23:59 is before today's 00:00 start point, so old.trc is skipped. notes.txt is
    // skipped because it is not a .trc file.
    TraceFile("old.trc", QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 0)));
    TraceFile("a.trc");
    TraceFile("b.trc");
    TraceFile("notes.txt");
    Recorded("old.trc", {"delete from Orders where OrderID = 1"});
    Recorded("a.trc", {"select * from Orders where OrderID = 10", "exec sp_who",
                       "SELECT * FROM ORDERS WHERE ORDERID = 11"});
    Recorded("b.trc", {"select * from Orders where OrderID = 12",
                       "update dbo.Products set Price = 2 where ProductID = 7",
                       "insert into Customers (Name) select Name from Customers where City = 'x'"});
    // The plan rules match the normalised text: every literal is already 0 or ''.
    Rule(PlanRule("^select \\* from Orders where OrderID = 0$",
                  {{"select * from Orders where OrderID = 0", "", "", "SELECT"},
                   {"|--Clustered Index Seek(OBJECT:([SalesDB].[dbo].[Orders].[PK_Orders]))",
                    "Clustered Index Seek", "[OrderID]", "PLAN_ROW"}}));
    Rule(PlanRule("^update dbo\\.Products",
                  {{"update", "", "", "UPDATE"},
                   {"|--Table Update(OBJECT:([SalesDB].[dbo].[Products]))", "Table Update",
                    "[Price]", "PLAN_ROW"},
                   {"|--Table Scan(OBJECT:([SalesDB].[dbo].[Products]))", "Table Scan", "[Bmk]",
                    "PLAN_ROW"}}));
    Rule(PlanRule("^insert into Customers",
                  {{"insert", "", "", "INSERT"},
                   {"|--Clustered Index Scan(OBJECT:([SalesDB].[dbo].[Customers]))",
                    "Clustered Index Scan", "[Name]", "PLAN_ROW"}}));
    OpenMatrix();
    EXPECT_EQ(crud->windowTitle(), "テーブルアクセス表 - sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(crud->cmbDBName->Text(), "SalesDB");
    EXPECT_EQ(crud->cmbOwner->currentText(), "dbo");
    EXPECT_EQ(Tables(), (QStringList{"*+", "Customers", "Orders", "Products"}));
    EXPECT_EQ(crud->dtpFromTime->time(), QTime(0, 0, 0));
    EXPECT_FALSE(crud->actCopy->isEnabled());

    Show();
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    // Rows are sorted by table name. The INSERT only marks its target C, so the scan of Customers
    // inside it adds no R mark.
    EXPECT_EQ(Matrix(),
              (QStringList{"CUSTOMERS *--- | insert into Customers (Name) select Name from Customers "
                           "where City = ''",
                           "ORDERS -*-- | select * from Orders where OrderID = 0",
                           "PRODUCTS --*- | update dbo.Products set Price = 0 where ProductID = 0"}));
    // Yesterday's file is not read; each statement is planned once, under SHOWPLAN_ALL only.
    EXPECT_TRUE(Sent("old\\.trc").isEmpty()) << Sent("old\\.trc").join("\n").toStdString();
    // The negative lookahead drops the trace reads and the catalog queries. What remains shows the
    // three distinct statements sent once each between showplan on and off, and "exec sp_who"
    // never sent.
    const QStringList sent = Sent("^(?!.*fn_trace_gettable|.*from sys\\.objects)");
    EXPECT_EQ(sent.join(" | "), QStringList({"use [SalesDB]\r\n", "set showplan_all on",
                                             "select * from Orders where OrderID = 0",
                                             "update dbo.Products set Price = 0 where ProductID = 0",
                                             "insert into Customers (Name) select Name from "
                                             "Customers where City = ''",
                                             "set showplan_all off"})
                                    .join(" | "));
    EXPECT_TRUE(crud->actCopy->isEnabled());

    // The clipboard: one line per row, the caption and the five sub items.
    crud->actCopyExecute();
    // The second clipboard line is the ORDERS row: each empty mark leaves an empty tab field
    // between the caption and the SQL.
    EXPECT_EQ(QApplication::clipboard()->text().section("\r\n", 1, 1),
              "ORDERS\t\t*\t\t\tselect * from Orders where OrderID = 0");
    EXPECT_EQ(BoxTexts().last(), "クリップボードに出力しました。");

    // Without the option literals count: the three SELECTs are three statements.
    crud->chkPerseSQL->setChecked(false);
    server->clearRecorded();
    Show();
    EXPECT_EQ(Sent("^select \\* from Orders").size(), 3);
}

// A server that ignored SHOWPLAN_ALL would answer a statement with its rows, or run it and
// report a count: the build ends there with an error, and nothing after it is sent.
TEST_F(SQLCRUDTest, AResultThatIsNoPlanStopsTheBuildBeforeTheNextStatement)
{
    // The first round answers the UPDATE with a row set and the second with a row count. Both are
    // set as showplan rules, yet neither result is a plan.
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "count");
        TraceFile("a.trc");
        Recorded("a.trc", {"update Orders set Item = N'x' where OrderID = 1",
                           "delete from Orders where OrderID = 2"});
        sample::Rule ran = rows ? fixture::Answer("^update Orders",
                                                  {fixture::Names("OrderID", {"1"})})
                                : fixture::Done("^update Orders", 1);
        ran.showplan = true;
        Rule(ran);
        Rule(PlanRule("^delete from Orders", {{"delete", "", "", "DELETE"}}));
        OpenMatrix();
        Show();
        EXPECT_EQ(failure, "実行計画ではない結果が返されたため、テーブルアクセス表の作成を中止しました。");
        EXPECT_TRUE(Matrix().isEmpty());
        // The build stops at the UPDATE, so the DELETE that follows is never sent.
        EXPECT_TRUE(Sent("^delete").isEmpty());
        // Even after the failure, the last thing sent switches SHOWPLAN_ALL off again.
        EXPECT_EQ(Sent().last(), "set showplan_all off");
        // TearDown and SetUp reset the fixture for the second round. failure is cleared by hand
        // because SetUp does not touch it.
        TearDown();
        SetUp();
        failure.clear();
    }
}

TEST_F(SQLCRUDTest, SingleTablesFilterTheRowsAndAllTablesDropsThem)
{
    TraceFile("a.trc");
    const QString join = "select * from Orders o join Customers c on o.CustomerID = c.CustomerID";
    Recorded("a.trc", {join});
    Rule(PlanRule("^select \\* from Orders o join",
                  {{join, "", "", "SELECT"},
                   {"|--Nested Loops", "Nested Loops", "", "PLAN_ROW"},
                   {"|--Table Scan(OBJECT:([SalesDB].[dbo].[Orders] AS [o]))", "Table Scan",
                    "[o].[a]", "PLAN_ROW"},
                   {"|--Clustered Index Seek(OBJECT:([SalesDB].[dbo].[Customers] AS [c]))",
                    "Clustered Index Seek", "[c].[b]", "PLAN_ROW"}}));
    OpenMatrix();
    // "*" with a single table: the single check mark goes, every read is filed under the
    // first table after FROM.
    Check("Customers", true);
    // Customers was checked while "*" stayed checked. The Tables() line below shows Customers
    // unchecked again after the show.
    Show();
    EXPECT_EQ(Tables(), (QStringList{"*+", "Customers", "Orders", "Products"}));
    // Under "*", the Table Scan gives F and the seek gives *, and both are filed under ORDERS, the
    // first table after FROM.
    EXPECT_EQ(Matrix(), (QStringList{"ORDERS -F-- | " + join, "ORDERS -*-- | " + join}));
    // Single tables: each plan row under the checked table it names.
    Check("*", false);
    Check("Customers", true);
    Show();
    // Only Customers is checked, so the Orders scan row is dropped.
    EXPECT_EQ(Matrix(), (QStringList{"CUSTOMERS -*-- | " + join}));
    Check("Orders", true);
    Show();
    EXPECT_EQ(Matrix(), (QStringList{"CUSTOMERS -*-- | " + join, "ORDERS -F-- | " + join}));
    // Another owner lists its own tables.
    crud->cmbOwner->setCurrentIndex(crud->cmbOwner->findText("sales"));
    // The handler is called directly, because setCurrentIndex alone is not relied on to refresh
    // the table list.
    crud->cmbOwnerSelect();
    EXPECT_EQ(Tables(), (QStringList{"*+", "Regions"}));
}

TEST_F(SQLCRUDTest, WarningsEscapeAndAnEmptyFolder)
{
    TraceFile("a.trc");
    Recorded("a.trc", {"select * from Orders where OrderID = 1"});
    Rule(PlanRule("^select \\* from Orders", {{"select * from Orders", "", "", "SELECT"},
                                               {"|--Table Scan", "Table Scan", "[a]", "PLAN_ROW"}}));
    OpenMatrix();
    Check("*", false);
    // With no table checked the show warns and aborts. An empty database name gives a second
    // warning, and neither attempt sends anything.
    Show();
    EXPECT_TRUE(aborted);
    EXPECT_EQ(BoxTexts(), QStringList{"対象テーブルを選択して下さい。"});
    crud->cmbDBName->setEditText("");
    aborted = false;
    Show();
    EXPECT_TRUE(aborted);
    EXPECT_EQ(BoxTexts().last(), "データベースを選択して下さい。");
    EXPECT_TRUE(Sent().isEmpty());

    crud->cmbDBName->setEditText("SalesDB");
    // The change handler is called directly after setEditText, so the window takes the restored
    // name before the show.
    crud->cmbDBNameChange();
    Show();
    EXPECT_EQ(Matrix(), QStringList{"ORDERS -F-- | select * from Orders where OrderID = 0"});

    // A folder without trace files gives an empty matrix.
    QFile::rename(folder.filePath("a.trc"), folder.filePath("a.bak"));
    Show();
    EXPECT_TRUE(Matrix().isEmpty());
    EXPECT_FALSE(crud->actExcel->isEnabled());
    QFile::rename(folder.filePath("a.bak"), folder.filePath("a.trc"));

    // Escape: the show ends with the message, and the plan setting is switched off again.
    QLineEdit active;
    active.show();
    QApplication::setActiveWindow(&active);
    active.setFocus();
    QApplication::processEvents();
    // The Escape needs an active window to reach the show, so the test is skipped where the
    // platform gives none.
    if (QApplication::activeWindow() != &active)
        GTEST_SKIP() << "no active window on this platform";
    boxes.clear();
    server->clearRecorded();
    QCoreApplication::postEvent(&active,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    aborted = false;
    Show();
    EXPECT_TRUE(aborted);
    EXPECT_EQ(BoxTexts(), QStringList{"処理を中断します。"});
    // Only the switch back to plan off is sent: the Escape ends the show before any trace read or
    // statement.
    EXPECT_EQ(Sent(), QStringList{"set showplan_all off"});
    EXPECT_TRUE(Matrix().isEmpty());
}

TEST_F(SQLCRUDTest, OneWindowPerConnectionClosedWithItsConnection)
{
    OpenMatrix();
    // A second Create on the same connection throws EAbort, and the count stays at one window.
    EXPECT_THROW(TfrmSQLCRUD::Create(window), EAbort);
    EXPECT_EQ(MatrixWindows(), 1);
    TfrmObject *other = Open("sa", "sa", "HRDB");
    TfrmSQLCRUD *second = TfrmSQLCRUD::Create(other);
    EXPECT_NE(second, crud);
    CloseWindow(other);
    // Closing the HRDB connection closes only its own matrix window.
    EXPECT_EQ(MatrixWindows(), 1);
    CloseWindow(window);
    EXPECT_EQ(MatrixWindows(), 0);
}

TEST_F(SQLCRUDTest, TheWorkbookHoldsTheCaptionsAndOneRowPerMatrixRow)
{
    TraceFile("a.trc");
    Recorded("a.trc", {"select *\r\nfrom Orders where OrderID = 1"});
    // The rule's pattern holds the line break, so the statement is sent with its break. The
    // expected cell below shows the same statement with the break as a single blank.
    Rule(PlanRule("^select \\*\r\nfrom Orders", {{"s", "", "", "SELECT"},
                                                 {"|--Table Scan", "Table Scan", "[a]", "PLAN_ROW"}}));
    OpenMatrix();
    Show();
    ASSERT_EQ(crud->lstCRUD->Count(), 1);
    const QString file = folder.filePath("matrix.xlsx");
    TScopedModalDialogHook save([&](QDialog &dialog) {
        if (auto *files = dynamic_cast<QFileDialog *>(&dialog))
            files->selectFile(file);
        return int(QDialog::Accepted);
    });
    crud->actExcelExecute();
    EXPECT_EQ(BoxTexts().last(), "ファイルに出力しました。");
    excel::Workbook book(file);
    const excel::Worksheet &sheet = book.activeSheet();
    QStringList cells;
    for (int row = 1; row <= 2; ++row)
        for (int col = 1; col <= 6; ++col)
            cells << sheet.value(row, col).toString();
    // Row 1 holds the captions and row 2 the one matrix row, with an empty cell for each empty
    // mark.
    EXPECT_EQ(cells, (QStringList{"テーブル名", "C", "R", "U", "D", "SQL", "ORDERS", "", "F", "",
                                  "", "select * from Orders where OrderID = 0"}));
}

// The demo's answers: the statements its trace recorded in SalesDB, planned into the matrix.
TEST_F(SQLCRUDTest, TheDemoServerFillsTheMatrix)
{
    // The demo server needs a .trc file written today in the folder, or the show would read
    // nothing.
    TraceFile("trace20240501.trc");
    window = StartDemoServer("SalesDB");
    crud = TfrmSQLCRUD::Create(window);
    EXPECT_EQ(Tables(), (QStringList{"*+", "Customers", "OrderDetails", "Orders", "Products"}));
    Show();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    QStringList marks;
    for (const QString &row : Matrix())
        marks << row.section(" | ", 0, 0);
    // Rows are sorted by table name. ORDERS appears three times: twice with R and once with C.
    EXPECT_EQ(marks, (QStringList{"CUSTOMERS -*--", "ORDERDETAILS ---*", "ORDERS -*--",
                                  "ORDERS -*--", "ORDERS *---", "PRODUCTS -F--",
                                  "PRODUCTS --*-"}));

    // A row's statement: copied, and planned in a new SQL window.
    crud->lstCRUD->setCurrentItem(crud->lstCRUD->Item(5));
    crud->actSQLCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "select ProductID, Name, Price from Products where Price >= 0");
    boxes.clear();
    crud->actExplanExecute();
    TfrmSQL *sqlWindow = nullptr;
    for (QWidget *child : frmMain->MdiChildren())
        if (auto *found = qobject_cast<TfrmSQL *>(child))
            sqlWindow = found;
    ASSERT_NE(sqlWindow, nullptr);
    EXPECT_EQ(sqlWindow->txtSQL->text(), crud->lstCRUD->Item(5)->SubItem(4));
    EXPECT_TRUE(sqlWindow->btnExplan->isChecked());
    // Opening the plan must show no message box.
    EXPECT_TRUE(boxes.isEmpty()) << BoxTexts().join(" / ").toStdString();
    // Deleting the frame removes the SQL window before the screenshot.
    delete sqlWindow->Frame();

    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        TScopedModalDialogHook noLogon([](QDialog &) { return int(QDialog::Rejected); });
        frmMain->resize(1100, 700);
        frmMain->show();
        // The frame grows to at least 1000×520 but never past the MDI viewport.
        crud->Frame()->resize(
            crud->Frame()->size().expandedTo(QSize(1000, 520)).boundedTo(
                frmMain->mdiArea->viewport()->size()));
        crud->Frame()->move(0, 0);
        crud->ShowInFront();
        crud->lstCRUD->setCurrentItem(crud->lstCRUD->Item(2));
        QApplication::processEvents();
        EXPECT_TRUE(frmMain->grab().save(QDir(dir).filePath("sqlcrud.png")));
    }
}

// The window's own trace on the demo server: the start writes the trace file that the show
// then reads; closing the window stops the trace it started.
TEST_F(SQLCRUDTest, TheWindowsTraceFeedsTheShowAndEndsWithTheWindow)
{
    window = StartDemoServer("SalesDB");
    crud = TfrmSQLCRUD::Create(window);
    // Starting the trace writes exactly one .trc file into the trace folder, and TraceStatus reads
    // 1 afterwards.
    crud->actStartTraceExecute();
    EXPECT_EQ(BoxTexts(), QStringList{"トレースを開始しました。"});
    EXPECT_EQ(crud->Trace.TraceStatus, 1);
    EXPECT_EQ(QDir(folder.path()).entryList({"*.trc"}).size(), 1);
    Show();
    // The show reads the file the start wrote and yields the demo's seven matrix rows.
    EXPECT_EQ(Matrix().size(), 7);
    server->clearRecorded();
    crud->Frame()->close();
    ProcessDeletes();
    // Closing the window sends two sp_trace_setstatus calls for the trace, with status 0 or 2 as
    // the pattern allows.
    EXPECT_EQ(Sent("sp_trace_setstatus @trace_id, [02] ").size(), 2);
}
