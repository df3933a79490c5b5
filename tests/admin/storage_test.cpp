// The filegroup and file window, its stored-objects page and the storage space list against the
// demo catalog of the sample server: what they show, and the statements they send. With
// DVS_SCREENSHOT_DIR set, the windows are saved there as pictures.
#include "tests/admin/fdb_fixture.h"
#include "tests/admin/toolwindow_fixture.h"

#include "admin/dvstorage.h"
#include "admin/fstorage.h"
#include "admin/ftbs.h"
#include "admin/register_admin.h"
#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"
#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwindowtable.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// Processes pending events first so a resize made just before shows in the picture; without
// DVS_SCREENSHOT_DIR nothing is written, and a failed save fails the test.
void Shoot(QWidget *form, const QString &file)
{
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(form->grab().save(QDir(dir).filePath(file)));
    }
}

} // namespace

// PagesToMB counts 128 pages to the megabyte: 2560 pages give "20", 1 page (0.0078) rounds to
// "0.01", 48 pages (0.375) to "0.38", and 410 pages (3.203) show as "3.2" with no trailing zero.
TEST(StorageUnits, PagesAndBytesAreShownAsTheWindowsShowThem)
{
    const struct
    {
        qint64 pages;
        const char *mb;
    } pages[] = {{2560, "20"}, {1, "0.01"}, {16, "0.12"}, {48, "0.38"}, {410, "3.2"},
                 {268435456, "2097152"}, {0, "0"}};
    for (const auto &c : pages)
        EXPECT_EQ(PagesToMB(c.pages), QString::fromLatin1(c.mb)) << c.pages;
    // MBToKB multiplies by 1024, so "2.5" gives "2560"; an empty text gives "0".
    EXPECT_EQ(MBToKB("2.5"), "2560");
    EXPECT_EQ(MBToKB(""), "0");

    // 268435456 pages of 8192 bytes are 2^41 bytes, 2,097,152 MB, the same figure PagesToMB gave
    // above; the double carries it past 32-bit range.
    const double bytes = 268435456.0 * 8192.0;
    EXPECT_EQ(FormatStorageBytes(bytes, TStorageUnit::MB).trimmed(), "2,097,152.0");
    EXPECT_EQ(FormatStorageBytes(10485760, TStorageUnit::KB).trimmed(), "10,240.0");
    // MB and KB show one decimal and B none, all with thousands separators; the untrimmed zero
    // shows the value right-aligned in nine characters.
    EXPECT_EQ(FormatStorageBytes(10485760, TStorageUnit::B).trimmed(), "10,485,760");
    EXPECT_EQ(FormatStorageBytes(0, TStorageUnit::MB), "      0.0");

    // With no size the ratio is 0 rather than a division by zero; 25 of 100 gives 0.25.
    EXPECT_EQ(TfrmStorage::UsageRatio(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(TfrmStorage::UsageRatio(100, 25), 0.25);
    // A maximum of -1 reads UNLIMITED whatever the size.
    EXPECT_EQ(TfrmStorage::MaximumText(8192, -1, "MB"), "UNLIMITED");
    // A file that may not grow shows its size.
    EXPECT_EQ(TfrmStorage::MaximumText(1048576, 0, "MB").trimmed(), "1.0");
}

// Each test starts the demo server through StartDemo, and message boxes are answered from the
// answer and tick fields.
class StorageTest : public ToolWindowTest
{
protected:
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        // The object window table is cleared before registering the admin windows and again after
        // teardown, so no registration from another test stays behind.
        ClearObjectWindowTable();
        RegisterAdminWindows();
        // Options each test starts from; the tests that need DelErr or ScriptOption.Drop turn them
        // on themselves.
        AppOption.ShowDDL = false;
        AppOption.CloseDDL = true;
        AppOption.DelErr = false;
        AppOption.OpenMode = 0;
        ScriptOption.Drop = false;
        ScriptOption.Database = 3;
        // Every box text is recorded in boxes, every check box the call offers is set to tick, and
        // the box returns answer, so a test sets both before the action that asks.
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            if (call.Checks)
                for (const TCheckEntry &check : *call.Checks)
                    if (check.Checked)
                        *check.Checked = tick;
            return answer;
        });
    }

    void TearDown() override
    {
        ToolWindowTest::TearDown();
        ClearObjectWindowTable();
    }

    // Starts the demo server (its version given) and opens an object list window on SalesDB.
    void StartDemo(const QString &version = QString(), const QList<sample::Rule> &first = {})
    {
        // A given version goes into config before the server is built and is set again after the
        // demo rules are loaded; without one the demo's own config stays.
        if (!version.isEmpty())
            config.version = version;
        server = std::make_unique<sample::SampleServer>(config);
        // Rules in first are added ahead of the demo rules; the version 8 and retry tests pass
        // their own answers this way.
        for (const sample::Rule &rule : first)
            server->addRule(rule);
        fixture::LoadDemoRules(*server);
        if (!version.isEmpty())
            server->setConfig(config);
        port = server->start();
        window = Open("sa", "sa", "SalesDB");
        ASSERT_NE(window, nullptr);
        // Clearing the record makes Sent and SentStatements see only what the test's own actions
        // send, not the queries made while opening.
        server->clearRecorded();
    }

    TfrmTBS *OpenTBS(uint8_t code, const QString &name, const QString &database = "SalesDB")
    {
        // An empty name opens a new window, titled 新規 in the tests below.
        return TfrmTBS::Create(window, 0, code, name, database);
    }

    TfrmStorage *OpenStorage(const QString &database = "SalesDB")
    {
        TToolWindowArgs args;
        args.Database = database;
        // Opened by class name; the cast yields nullptr when another kind of window comes back.
        return qobject_cast<TfrmStorage *>(OpenToolWindow("TfrmStorage", window, args));
    }

    // Focuses the cell before setting its text, so the grid takes the edit as typed into that
    // cell.
    static void Type(TdvStringGrid *grid, int col, int row, const QString &text)
    {
        grid->FocusCell(col, row);
        grid->SetEditText(col, row, text);
    }

    static QStringList Lines(const std::function<void(QStringList &)> &build)
    {
        QStringList lines;
        build(lines);
        return lines;
    }

    // Returns the first item with that caption, or nullptr, which the tests use to check that a
    // row was removed.
    static TdvListItem *Find(TdvListView *list, const QString &caption)
    {
        for (int i = 0; i < list->Count(); ++i)
            if (list->Item(i)->Caption() == caption)
                return list->Item(i);
        return nullptr;
    }

    // Clears the selection first; a caption with no item is skipped silently.
    static void SelectOnly(TdvListView *list, const QStringList &captions)
    {
        list->clearSelection();
        for (const QString &caption : captions)
            if (TdvListItem *item = Find(list, caption))
                item->setSelected(true);
    }

    // Statements are recorded with CRLF line breaks; turning them into LF lets the expectations
    // write "\n".
    QStringList SentStatements(const QString &pattern) const
    {
        QStringList texts = Sent(pattern);
        for (QString &text : texts)
            text.replace("\r\n", "\n");
        return texts;
    }

    // Set by StartDemo to the object list window on SalesDB; tick is the state every offered check
    // box is given.
    TfrmObject *window = nullptr;
    bool tick = false;
};

// --- The filegroup and file window -----------------------------------------------------------

TEST_F(StorageTest, FileGroupWindowShowsItsFilesWithSizesGrowthAndUsage)
{
    StartDemo();
    TfrmTBS *form = OpenTBS(69, "SALES_ARCHIVE");
    ASSERT_NE(form, nullptr);
    // Only the first 34 characters are compared: "FILEGROUP - SalesDB.SALES_ARCHIVE" is 33 of
    // them, followed by a space.
    EXPECT_EQ(form->windowTitle().left(34), "FILEGROUP - SalesDB.SALES_ARCHIVE ");
    EXPECT_EQ(form->grdFile->Header(),
              (QStringList{"データファイル名", "ファイルパス", "サイズ(M)", "増分値", "増分単位",
                           "最大(M)", "使用済(M)", "使用率"}));
    // Row 1 holds the group's one file and row 2 is left empty for a new one.
    EXPECT_EQ(form->grdFile->RowCount(), 3);
    EXPECT_EQ(form->grdFile->Rows(1),
              (QStringList{"SalesDB_Archive", "D:\\SQLData\\SalesDB_Archive.ndf", "10", "10", "%",
                           "100", "3.2", "320"}));
    EXPECT_EQ(form->grdFile->Rows(2).join(""), "");
    EXPECT_TRUE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabContents)));
    // Loaded rows keep name and path; the new row takes both; used and usage never.
    EXPECT_FALSE(form->CellEditable(0, 1));
    EXPECT_FALSE(form->CellEditable(1, 1));
    EXPECT_TRUE(form->CellEditable(2, 1));
    EXPECT_TRUE(form->CellEditable(0, 2));
    EXPECT_FALSE(form->CellEditable(6, 1));
    form->parentWidget()->resize(1060, 320);
    Shoot(form, "tbs_filegroup.png");

    // A filegroup without files shows one empty row.
    TfrmTBS *empty = OpenTBS(69, "SALES_HISTORY");
    ASSERT_NE(empty, nullptr);
    // The empty SALES_HISTORY group keeps only the blank row, giving 2.
    EXPECT_EQ(empty->grdFile->RowCount(), 2);
    EXPECT_EQ(empty->grdFile->Rows(1).join(""), "");
}

TEST_F(StorageTest, AlterScriptRenamesGrowsAndNeverShrinks)
{
    StartDemo();
    TfrmTBS *form = OpenTBS(69, "SALES_ARCHIVE");
    ASSERT_NE(form, nullptr);
    TdvStringGrid *grid = form->grdFile;
    // With nothing edited the alter script is empty.
    EXPECT_TRUE(Lines([&](QStringList &l) { form->MakeAlterScript(l); }).isEmpty());

    Type(grid, 0, 1, "SalesDB_Arc2");
    // A size of 5 is below the file's 10, so no SIZE clause appears; only the rename and the kept
    // FILEGROWTH = 10% are written.
    Type(grid, 2, 1, "5");
    EXPECT_TRUE(form->Changed());
    EXPECT_EQ(Lines([&](QStringList &l) { form->MakeAlterScript(l); }),
              (QStringList{"ALTER DATABASE [SalesDB]",
                           "MODIFY FILE (NAME = N'SalesDB_Archive', NEWNAME = N'SalesDB_Arc2', "
                           "FILEGROWTH = 10%)",
                           "go"}));
    // A larger size is sent, a changed data maximum too; a new row adds a file.
    Type(grid, 2, 1, "20");
    // 20 MB becomes SIZE = 20480KB (20 × 1024); in the new row, size 1 and growth 1 with unit MB
    // both become 1024KB.
    Type(grid, 5, 1, "UNLIMITED");
    Type(grid, 0, 2, "SalesDB_Arc3");
    Type(grid, 1, 2, "E:\\Data\\SalesDB_Arc3.ndf");
    Type(grid, 2, 2, "1");
    Type(grid, 3, 2, "1");
    Type(grid, 4, 2, "MB");
    // Typing into the empty row adds another empty row, so the count grows from 3 to 4; the ADD
    // batch comes before the MODIFY batch.
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(Lines([&](QStringList &l) { form->MakeAlterScript(l); }),
              (QStringList{"ALTER DATABASE [SalesDB]",
                           "  ADD FILE (NAME = N'SalesDB_Arc3', FILENAME = "
                           "N'E:\\Data\\SalesDB_Arc3.ndf', SIZE = 1024KB, FILEGROWTH = 1024KB)",
                           "   TO FILEGROUP [SALES_ARCHIVE]", "go", "ALTER DATABASE [SalesDB]",
                           "MODIFY FILE (NAME = N'SalesDB_Archive', NEWNAME = N'SalesDB_Arc2', "
                           "SIZE = 20480KB, MAXSIZE = UNLIMITED, FILEGROWTH = 10%)",
                           "go"}));

    // The compile sends it and reloads.
    form->Compile(form);
    // Each "go" batch is sent as its own statement, two here; after the reload nothing counts as
    // changed.
    const QStringList sent = SentStatements("^ALTER DATABASE");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].startsWith("ALTER DATABASE [SalesDB]\n  ADD FILE (NAME = N'SalesDB_Arc3'"));
    EXPECT_TRUE(sent[1].contains("MODIFY FILE (NAME = N'SalesDB_Archive', NEWNAME"));
    EXPECT_FALSE(form->Changed());
}

TEST_F(StorageTest, FileWindowOfALogFileKeepsItsPathAndCapsTheMaximum)
{
    StartDemo();
    TfrmTBS *form = OpenTBS(71, "SalesDB_log");
    ASSERT_NE(form, nullptr);
    TdvStringGrid *grid = form->grdFile;
    // The file window has no name column: its first column is the path, and columns 1 to 6 hold
    // kind, filegroup, size, growth, growth unit and maximum.
    EXPECT_EQ(grid->Header().first(), "ファイルパス");
    EXPECT_EQ(grid->Rows(1).mid(1, 6),
              (QStringList{"ログ", "", "5", "10", "%", "2097152"}));
    EXPECT_FALSE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabContents)));
    EXPECT_FALSE(form->CellEditable(0, 1)); // the path of an existing file
    EXPECT_FALSE(form->CellEditable(2, 1)); // a log file has no filegroup

    Type(grid, 4, 1, "20");
    // Growth 20 with unit % gives FILEGROWTH = 20%; the maximum of 1000 MB below adds MAXSIZE =
    // 1024000KB (1000 × 1024).
    EXPECT_EQ(Lines([&](QStringList &l) { form->MakeAlterScript(l); }),
              (QStringList{"ALTER DATABASE [SalesDB]",
                           "MODIFY FILE (NAME = N'SalesDB_log', FILEGROWTH = 20%)", "go"}));
    Type(grid, 6, 1, "1000");
    EXPECT_EQ(Lines([&](QStringList &l) { form->MakeAlterScript(l); })[1],
              "MODIFY FILE (NAME = N'SalesDB_log', MAXSIZE = 1024000KB, FILEGROWTH = 20%)");

    // The source page shows the CREATE script; script mode writes the REMOVE script.
    form->pagObject->setCurrentWidget(form->tabSource);
    // The CREATE script gives the maximum of 2097152 MB as 2147483648KB (× 1024).
    EXPECT_EQ(form->txtSource->text().split('\n').mid(0, 2),
              (QStringList{"ALTER DATABASE [SalesDB]",
                           "  ADD LOG FILE ( NAME = N'SalesDB_log', FILENAME = N'C:\\Program "
                           "Files\\Microsoft SQL Server\\MSSQL.1\\MSSQL\\DATA\\SalesDB_log.ldf', "
                           "SIZE = 5120KB, MAXSIZE = 2147483648KB, FILEGROWTH = 10%)"}));
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    ScriptOption.Drop = true;
    // With Drop on, the REMOVE batches for the file and then the filegroup are written to the
    // stream even though the call ends in EAbort; Drop is reset at once.
    EXPECT_THROW(TfrmTBS::CreateScript(window, &stream, 69, "SALES_ARCHIVE", "SalesDB"), EAbort);
    ScriptOption.Drop = false;
    EXPECT_EQ(QString::fromUtf8(stream.data()),
              "ALTER DATABASE [SalesDB] REMOVE FILE [SalesDB_Archive]\r\ngo\r\n"
              "ALTER DATABASE [SalesDB] REMOVE FILEGROUP [SALES_ARCHIVE]\r\ngo\r\n");
}

TEST_F(StorageTest, NewFileGroupWithoutFilesAsksAndNewFileIsChecked)
{
    StartDemo();
    TfrmTBS *form = OpenTBS(69, QString());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "FILEGROUP - 新規");
    EXPECT_EQ(form->grdFile->RowCount(), 2);
    form->txtName->setText("FG_NEW");
    // IDNO to the question about a filegroup without data files aborts the compile and sends
    // nothing; IDYES then sends ADD FILEGROUP alone, and the window is no longer new.
    answer = IDNO;
    EXPECT_THROW(form->Compile(form), EAbort);
    EXPECT_TRUE(boxes.contains("データファイルの入力がありません。\r\nファイルグループを新規作成しますか？"));
    EXPECT_TRUE(SentStatements("ALTER DATABASE").isEmpty());
    answer = IDYES;
    form->Compile(form);
    EXPECT_EQ(SentStatements("ALTER DATABASE"),
              (QStringList{"ALTER DATABASE [SalesDB]\n  ADD FILEGROUP [FG_NEW]"}));
    EXPECT_FALSE(form->IsNew());

    // A new data file needs its kind and its filegroup.
    TfrmTBS *file = OpenTBS(71, QString());
    ASSERT_NE(file, nullptr);
    // In a new file window the name comes from txtName and grid column 0 takes the path.
    file->txtName->setText("SalesDB_3");
    Type(file->grdFile, 0, 1, "E:\\Data\\SalesDB_3.ndf");
    boxes.clear();
    // The compile checks the kind first and the filegroup second, each failure showing one box and
    // aborting.
    EXPECT_THROW(file->Compile(file), EAbort);
    EXPECT_EQ(boxes, QStringList{"種別を指定して下さい。"});
    Type(file->grdFile, 1, 1, "データ");
    boxes.clear();
    EXPECT_THROW(file->Compile(file), EAbort);
    EXPECT_EQ(boxes, QStringList{"ファイルグループを指定して下さい。"});
    Type(file->grdFile, 2, 1, "SALES_ARCHIVE");
    // Size 8 becomes SIZE = 8192KB; growth and maximum were not typed, so neither clause appears.
    Type(file->grdFile, 3, 1, "8");
    EXPECT_EQ(Lines([&](QStringList &l) { file->MakeCreateScript(l); }),
              (QStringList{"ALTER DATABASE [SalesDB]",
                           "  ADD FILE ( NAME = N'SalesDB_3', FILENAME = N'E:\\Data\\SalesDB_3.ndf', "
                           "SIZE = 8192KB)",
                           "   TO FILEGROUP [SALES_ARCHIVE]", "go"}));
}

TEST_F(StorageTest, VersionEightShowsPercentGrowthWithItsUnit)
{
    // The rule answers the version 8 file query for PRIMARY with one file: 128 pages show as "1",
    // maximum -1 as UNLIMITED, 64 used pages as "0.5", and pct 1 shows the growth of 10 in %.
    sample::ResultSet files;
    files.columns = {{"name", "nchar(128)"}, {"filename", "nchar(260)"}, {"fg", "sysname"},
                     {"size", "int"},        {"growth", "int"},          {"maxsize", "int"},
                     {"used", "int"},        {"state", "varchar(6)"},    {"pct", "int"},
                     {"islog", "int"}};
    files.rows << QVariantList{"Old", "C:\\Data\\Old.mdf", "PRIMARY", 128, 10, -1, 64, "ONLINE",
                               1, 0};
    sample::Rule rule = fixture::Answer(
        "case when \\(status & 0x100000\\) <> 0 then 1 else 0 end is_percent_growth, .* from "
        "sysfiles where filegroup_name\\(groupid\\) = N'PRIMARY'$",
        {files});
    // Version "8.00.2039" makes ServerVersion 8; the rule targets the sysfiles query of that
    // version.
    StartDemo("8.00.2039", {rule});
    ASSERT_EQ(window->ServerVersion, 8);
    TfrmTBS *form = OpenTBS(69, "PRIMARY");
    ASSERT_NE(form, nullptr);
    // The usage column reads 500 for 64 of 128 pages, as it read 320 for 3.2 of 10 above.
    EXPECT_EQ(form->grdFile->Rows(1).mid(2),
              (QStringList{"1", "10", "%", "UNLIMITED", "0.5", "500"}));
}

TEST_F(StorageTest, DeletingAFileGroupRemovesEachFileThenTheGroup)
{
    StartDemo();
    TfrmTBS *form = OpenTBS(69, "SALES_ARCHIVE");
    ASSERT_NE(form, nullptr);
    // IDYES confirms and tick checks the offered box; the member file is removed before the group,
    // and only the first statement carries the switch to master.
    answer = IDYES;
    tick = true;
    form->actDelete->trigger();
    EXPECT_EQ(SentStatements("remove file"),
              (QStringList{"use [master]\nalter database [SalesDB] remove file [SalesDB_Archive]",
                           "alter database [SalesDB] remove filegroup [SALES_ARCHIVE]"}));
    EXPECT_TRUE(boxes.contains("オブジェクトが削除されました。"));
}

// --- The stored-objects page -------------------------------------------------------------------

TEST_F(StorageTest, StoredObjectsAreSortedMergedAndDroppedByKind)
{
    StartDemo();
    TfrmTBS *form = OpenTBS(69, "PRIMARY");
    ASSERT_NE(form, nullptr);
    form->pagObject->setCurrentWidget(form->tabContents);
    TdvListView *list = form->lstObject;
    QStringList captions;
    for (int i = 0; i < list->Count(); ++i)
        captions << list->Item(i)->Caption();
    // The view over both tables is listed once; everything in name order.
    EXPECT_EQ(captions.count("vCustomerOrders"), 1);
    // PK_Customers appears twice and the captions must already be in sorted order.
    EXPECT_EQ(captions.count("PK_Customers"), 2); // the constraint and its index
    QStringList sorted = captions;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(captions, sorted);
    EXPECT_TRUE(captions.contains("trg_Orders_Audit"));
    // The view's sub-items are its schema and its kind.
    EXPECT_EQ(Find(list, "vCustomerOrders")->SubItems(), (QStringList{"dbo", "VIEW"}));
    form->parentWidget()->resize(1060, 420);
    Shoot(form, "tbs_contents.png");

    // Each kind by its own statement: a constraint through its table.
    answer = IDYES;
    // DelErr on and every offered box checked; the three selected kinds each get their own
    // statement.
    AppOption.DelErr = true;
    tick = true;
    SelectOnly(list, {"Orders", "vCustomerOrders", "CK_Orders_Amount"});
    form->popDel->trigger();
    // The constraint is dropped through ALTER TABLE on Orders and is sent before the table and the
    // view, each statement starting with use [SalesDB].
    EXPECT_EQ(SentStatements("DROP (TABLE|VIEW|CONSTRAINT) "),
              (QStringList{"use [SalesDB]\nALTER TABLE [dbo].[Orders] DROP CONSTRAINT "
                           "[CK_Orders_Amount]",
                           "use [SalesDB]\nDROP TABLE [dbo].[Orders]",
                           "use [SalesDB]\nDROP VIEW [dbo].[vCustomerOrders]"}));
    EXPECT_EQ(Find(list, "Orders"), nullptr);
    EXPECT_EQ(Find(list, "CK_Orders_Amount"), nullptr);
    EXPECT_TRUE(boxes.contains("オブジェクトが削除されました。"));
}

TEST_F(StorageTest, FailedDropsAreRetriedWhilePassesMakeProgress)
{
    // The first drop of Customers fails (Orders still refers to it), the second succeeds.
    sample::Rule rule;
    // The rule is matched twice: the first answer is an error message (number 3726, severity 16),
    // the second a plain result with no rows, so the retry of the same statement succeeds.
    rule.pattern = "DROP TABLE \\[dbo\\]\\.\\[Customers\\]";
    sample::Answer refused;
    sample::Message error;
    error.number = 3726;
    error.severity = 16;
    error.text = "Could not drop object 'dbo.Customers' because it is referenced by a FOREIGN KEY "
                 "constraint.";
    refused.messages = {error};
    sample::Answer done;
    done.rowCount = 0;
    rule.answers = {refused, done};
    StartDemo(QString(), {rule});
    TfrmTBS *form = OpenTBS(69, "PRIMARY");
    ASSERT_NE(form, nullptr);
    form->pagObject->setCurrentWidget(form->tabContents);
    answer = IDYES;
    tick = true; // errors ignored
    SelectOnly(form->lstObject, {"Customers", "Orders"});
    form->popDel->trigger();
    // Customers is sent and refused, Orders is dropped, then Customers is sent again in the next
    // pass: three DROP TABLE statements in all.
    EXPECT_EQ(SentStatements("DROP TABLE"),
              (QStringList{"use [SalesDB]\nDROP TABLE [dbo].[Customers]",
                           "use [SalesDB]\nDROP TABLE [dbo].[Orders]",
                           "use [SalesDB]\nDROP TABLE [dbo].[Customers]"}));
    EXPECT_EQ(Find(form->lstObject, "Customers"), nullptr);
    EXPECT_TRUE(boxes.contains("オブジェクトが削除されました。"));

    // An index is dropped on the table the filegroup's catalog names for it.
    SelectOnly(form->lstObject, {"IX_Orders_CustomerID"});
    form->popDel->trigger();
    EXPECT_EQ(SentStatements("DROP INDEX"),
              QStringList{"use [SalesDB]\nDROP INDEX [IX_Orders_CustomerID] ON [dbo].[Orders]"});
}

TEST_F(StorageTest, DeletePassesCountWhatWasDroppedKeptOrRefused)
{
    // A bare list with three selected items, driven by a callback: "dropped" returns Dropped,
    // "kept" returns Kept and "refused" throws.
    TdvListView list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.AddColumn("name", 100);
    for (const char *name : {"dropped", "kept", "refused"})
        list.AddItem(name)->setSelected(true);
    AppOption.DelErr = true;
    int calls = 0;
    // The first pass calls all three and removes "dropped"; since it made progress a second pass
    // runs and meets only the refusal, so the calls end at four and two items remain.
    EXPECT_TRUE(DeleteSelectedInPasses(&list, [&](TdvListItem *item) {
        ++calls;
        if (item->Caption() == "refused")
            throw Exception("refused");
        return item->Caption() == "kept" ? TDropResult::Kept : TDropResult::Dropped;
    }));
    // One pass made progress, the second only met the refusal again.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(boxes.last(), "1 個のオブジェクトが削除されました。2 個のオブジェクトは削除されませんでした。");

    // Nothing dropped is never reported as a success; one refused item alone shows its error.
    AppOption.DelErr = false;
    list.Item(0)->setSelected(true);
    EXPECT_TRUE(DeleteSelectedInPasses(&list, [](TdvListItem *) { return TDropResult::Kept; }));
    EXPECT_EQ(boxes.last(), "オブジェクトは削除されませんでした。");
    list.Item(1)->setSelected(true);
    boxes.clear();
    // When every call throws, the result is false.
    EXPECT_FALSE(DeleteSelectedInPasses(&list, [](TdvListItem *) -> TDropResult {
        throw Exception("refused");
    }));
    EXPECT_EQ(boxes, QStringList{"refused"});
}

// --- The storage space list -----------------------------------------------------------------------

TEST_F(StorageTest, StorageListShowsFileGroupsAndFilesInTheChosenUnit)
{
    StartDemo();
    TfrmStorage *form = OpenStorage();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith("ファイルグループ情報 - sa @ "));
    TdvListView *list = form->lstObject;
    ASSERT_EQ(list->Count(), 3);
    const auto trimmed = [](QStringList values) {
        for (QString &v : values)
            v = v.trimmed();
        return values;
    };
    // Trace for PRIMARY: 14,744 used of 20,480 gives the ratio 14744 / 20480 = 0.719921875 and the
    // free 20,480 − 14,744 = 5,736.
    EXPECT_EQ(trimmed(TfrmStorage::ItemValues(list->Item(0))),
              (QStringList{"PRIMARY", "20,480.0", "UNLIMITED", "14,744.0", "0.719921875",
                           "5,736.0", "*", "", "1"}));
    // The maximum is the larger of size and maximum; a filegroup without files shows zeros.
    EXPECT_EQ(trimmed(TfrmStorage::ItemValues(list->Item(1))).mid(1, 2),
              (QStringList{"10,240.0", "102,400.0"}));
    // A filegroup without files gives the ratio "0" through UsageRatio(0, 0).
    EXPECT_EQ(trimmed(TfrmStorage::ItemValues(list->Item(2))),
              (QStringList{"SALES_HISTORY", "0.0", "0.0", "0.0", "0", "0.0", "", "*", "0"}));
    form->parentWidget()->resize(1180, 300);
    Shoot(form, "storage_filegroups.png");

    // Choosing B recomputes the rows: 10,485,760 is 10,240 × 1,024.
    form->cmbSize->setCurrentText("B");
    EXPECT_EQ(list->Item(1)->SubItem(0).trimmed(), "10,485,760");

    form->cmbSize->setCurrentText("MB");
    form->pagStorage->setCurrentWidget(form->tabFile);
    // The file page reports the type code 71, the one OpenTBS uses for file windows.
    EXPECT_EQ(form->PageTypeCode(), 71);
    ASSERT_EQ(list->Count(), 3);
    TdvListItem *log = Find(list, "SalesDB_log");
    ASSERT_NE(log, nullptr);
    // The log file has kind ログ and no filegroup; its 5 MB size and 2,097,152 MB maximum show as
    // 5.0 and 2,097,152.0.
    EXPECT_EQ(trimmed(TfrmStorage::ItemValues(log)).mid(2, 4),
              (QStringList{"ログ", "", "5.0", "2,097,152.0"}));
    Shoot(form, "storage_files.png");
}

TEST_F(StorageTest, StorageCommandsSendTheirStatements)
{
    StartDemo();
    TfrmStorage *form = OpenStorage();
    ASSERT_NE(form, nullptr);
    TdvListView *list = form->lstObject;
    answer = IDYES;

    // The read-only direction comes from the row, also with the column hidden.
    form->GroupColumns[7].Visible = false;
    // Hiding entry 7 of GroupColumns and reloading leaves 8 columns.
    form->Reload(form);
    EXPECT_EQ(list->columnCount(), 8);
    SelectOnly(list, {"SALES_HISTORY"});
    EXPECT_EQ(form->actReadOnly->text(), "読取/書込可能に設定");
    form->actReadOnly->trigger();
    SelectOnly(list, {"SALES_ARCHIVE"});
    EXPECT_EQ(form->actReadOnly->text(), "読取専用に設定");
    form->actReadOnly->trigger();
    SelectOnly(list, {"SALES_ARCHIVE"});
    form->actDefault->trigger();
    // Three statements in the order of the actions, each run in SalesDB; a box confirms the
    // default change.
    EXPECT_EQ(SentStatements("modify filegroup"),
              (QStringList{"use [SalesDB]\nalter database [SalesDB] modify filegroup "
                           "[SALES_HISTORY] read_write",
                           "use [SalesDB]\nalter database [SalesDB] modify filegroup "
                           "[SALES_ARCHIVE] read_only",
                           "use [SalesDB]\nalter database [SalesDB] modify filegroup "
                           "[SALES_ARCHIVE] default"}));
    EXPECT_TRUE(boxes.contains("既定のファイルグループを変更しました。"));

    // Delete with the data files: each member file first, then the filegroup.
    tick = true;
    SelectOnly(list, {"SALES_ARCHIVE"});
    form->actDelete->trigger();
    EXPECT_EQ(SentStatements("remove file"),
              (QStringList{"alter database [SalesDB] remove file [SalesDB_Archive]",
                           "alter database [SalesDB] remove filegroup [SALES_ARCHIVE]"}));
    // The deleted group's row leaves the list.
    EXPECT_EQ(Find(list, "SALES_ARCHIVE"), nullptr);
    EXPECT_TRUE(boxes.contains("オブジェクトが削除されました。"));

    // Files: online names the file's filegroup, offline and shrink the file.
    form->pagStorage->setCurrentWidget(form->tabFile);
    SelectOnly(list, {"SalesDB_Archive"});
    form->actOnline->trigger();
    SelectOnly(list, {"SalesDB_Archive"});
    form->actOffline->trigger();
    SelectOnly(list, {"SalesDB"});
    form->actShrink->trigger();
    // Online and offline run from master, shrink from SalesDB.
    EXPECT_EQ(SentStatements("restore database|modify file \\(|shrinkfile"),
              (QStringList{"use [master]\nrestore database [SalesDB] file = N'SalesDB_Archive', "
                           "filegroup = N'SALES_ARCHIVE' with recovery",
                           "use [master]\nalter database [SalesDB] modify file (name = "
                           "[SalesDB_Archive], OFFLINE)",
                           "use [SalesDB]\ndbcc shrinkfile (N'SalesDB') with no_infomsgs"}));

    // Open goes to the file window; new to an empty one of the page's kind.
    SelectOnly(list, {"SalesDB_log"});
    form->actOpen->trigger();
    form->actNew->trigger();
    // Open and New each add one file window; windows in filegroup mode are not counted.
    int files = 0;
    for (QWidget *child : frmMain->MdiChildren())
        if (auto *tbs = qobject_cast<TfrmTBS *>(child); tbs && !tbs->FileGroupMode())
            ++files;
    EXPECT_EQ(files, 2);
}

TEST_F(StorageTest, ScriptOutputWritesOneFilePerFileGroup)
{
    StartDemo();
    TfrmStorage *form = OpenStorage();
    ASSERT_NE(form, nullptr);
    QTemporaryDir folder;
    ScriptOption.OneScript = false;
    ScriptOption.SubDir = true;
    // AskScriptTarget is swapped for a lambda giving the temporary folder with a trailing slash,
    // and it is restored right after the action, as SubDir is.
    const auto previous = TfrmStorage::AskScriptTarget;
    TfrmStorage::AskScriptTarget = [&](QWidget *) { return folder.path() + u'/'; };
    SelectOnly(form->lstObject, {"SALES_ARCHIVE"});
    form->actScript->trigger();
    TfrmStorage::AskScriptTarget = previous;
    ScriptOption.SubDir = false;
    // With OneScript off and SubDir on, the file goes under the database name and a FILEGROUP
    // folder, named after the filegroup with .SQL.
    QFile file(folder.filePath("SalesDB/FILEGROUP/SALES_ARCHIVE.SQL"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    // The file uses CRLF line breaks; its first batch adds the filegroup.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).split("\r\n").mid(0, 3),
              (QStringList{"ALTER DATABASE [SalesDB]", "  ADD FILEGROUP [SALES_ARCHIVE]", "go"}));
    EXPECT_TRUE(boxes.contains("スクリプトが出力されました。"));
}

TEST_F(StorageTest, MainWindowCommandOpensTheStorageList)
{
    StartDemo();
    // The action is found by object name on the main window; the loop keeps the last storage
    // window among the MDI children, whose database combo starts on SalesDB, the database of the
    // object list window.
    frmMain->findChild<QAction *>("actAdminStorage")->trigger();
    TfrmStorage *form = nullptr;
    for (QWidget *child : frmMain->MdiChildren())
        if (auto *storage = qobject_cast<TfrmStorage *>(child))
            form = storage;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cmbDatabase->currentText(), "SalesDB");
    EXPECT_EQ(form->lstObject->Count(), 3);
}
