// The statement capture window against the sample server and the demo's trace rules: one
// window per connection, the trace started and stopped from the window (and on close), the
// event list of the files written since the start point, the statement commands and the
// outputs. With DVS_SCREENSHOT_DIR set, the window is saved there as a picture.
#include "sqlwindow_fixture.h"

#include "controls/dvlistview.h"
#include "core/dvregistry.h"
#include "sqltools/findexadviser.h"
#include "sqltools/fsqlcatch.h"

#include "platform/excel/workbook.h"
#include "platform/excel/worksheet.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimeEdit>

class SQLCatchTest : public SQLWindowTest
{
protected:
    void SetUp() override
    {
        SQLWindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        TrcOption.Path = QStringList{folder.path() + "/"};
        previousPicker = TraceFolderPicker;
        TraceFolderPicker = [this](QWidget *, const QString &) {
            ++pickerCalls;
            return picked;
        };
        AppOption.PasteDialog = false;
        AppOption.PasteColumn = 0;
    }
    void TearDown() override
    {
        TraceFolderPicker = previousPicker;
        TrcOption = {};
        SQLWindowTest::TearDown();
    }
    void Connect()
    {
        server = std::make_unique<sample::SampleServer>(config);
        fixture::LoadDemoRules(*server);
        port = server->start();
        window = Open("sa", "sa", "SalesDB");
        catcher = TfrmSQLCatch::Create(window);
        server->clearRecorded();
    }
    // The rows as "caption | sub items" lines.
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < catcher->lstTrace->Count(); ++i) {
            const TdvListItem *item = catcher->lstTrace->Item(i);
            rows << (QStringList{item->Caption()} + item->SubItems()).join(" | ");
        }
        return rows;
    }
    template<class T>
    static T *Child()
    {
        for (QWidget *child : frmMain->MdiChildren())
            if (auto *form = qobject_cast<T *>(child))
                return form;
        return nullptr;
    }
    void Select(int row)
    {
        catcher->lstTrace->clearSelection();
        catcher->lstTrace->Item(row)->setSelected(true);
    }

    QTemporaryDir folder;
    QString picked;
    int pickerCalls = 0;
    std::function<QString(QWidget *, const QString &)> previousPicker;
    TfrmSQLCatch *catcher = nullptr;
};

TEST_F(SQLCatchTest, TraceStartedInTheWindowIsListedAndStoppedOnClose)
{
    Connect();
    EXPECT_EQ(catcher->windowTitle(), "SQLキャッチ - sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(catcher->dtpFromDate->date(), QDate::currentDate());
    EXPECT_EQ(catcher->dtpFromTime->time(), QTime(0, 0));
    EXPECT_FALSE(catcher->actCopy->isEnabled());
    EXPECT_FALSE(catcher->actExplan->isEnabled());

    // The start writes the trace file (the demo server stands in for the server's writing).
    catcher->actStartTrace->trigger();
    EXPECT_EQ(BoxTexts(), QStringList{TdvTrace::StartedText});
    const QString file = catcher->Trace.FileName + ".trc";
    EXPECT_TRUE(QFile::exists(file));

    // An old file is not read.
    QFile old(folder.filePath("old.trc"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("x");
    old.flush();
    ASSERT_TRUE(old.setFileTime(QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59)),
                                QFileDevice::FileModificationTime));
    old.close();

    server->clearRecorded();
    catcher->actRefresh->trigger();
    EXPECT_EQ(Sent(), QStringList{TraceEventListSQL(file, 9)});
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(catcher->lstTrace->Item(0)->Caption(), "Trace Start");
    EXPECT_EQ(catcher->lstTrace->Item(0)->SubItem(12), "2026-12-15 09:00:00.000");
    EXPECT_EQ(catcher->lstTrace->Item(0)->SubItem(10), ""); // a NULL error stays empty
    EXPECT_EQ(rows[3], "SQL:BatchCompleted | select CustomerID, Name, City from dbo.Customers "
                       "where City = N'東京' | 販売管理システム | tanaka | sales_app | 0 | 12 | "
                       "0 | 3 | 4120 | 53 | 0 - OK | SalesDB | 2026-12-15 09:00:05.200 | "
                       "2026-12-15 09:00:05.203 | ");
    EXPECT_EQ(catcher->lstTrace->Item(6)->SubItem(10), "547");
    EXPECT_EQ(catcher->lstTrace->Item(7)->SubItem(14), "0x0100000001000000");
    EXPECT_TRUE(catcher->actCopy->isEnabled());

    // A start point after every file: the folder holds trace files, so the list is emptied.
    catcher->dtpFromDate->setDate(QDate::currentDate().addDays(1));
    catcher->actRefresh->trigger();
    EXPECT_EQ(catcher->lstTrace->Count(), 0);

    // A folder without trace files keeps the rows.
    catcher->dtpFromDate->setDate(QDate::currentDate());
    catcher->actRefresh->trigger();
    ASSERT_EQ(catcher->lstTrace->Count(), 9);
    QTemporaryDir empty;
    TrcOption.Path = QStringList{empty.path() + "/"};
    server->clearRecorded();
    catcher->actRefresh->trigger();
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_EQ(catcher->lstTrace->Count(), 9);

    // A missing folder asks; cancel ends the show silently.
    TrcOption.Path = QStringList{folder.filePath("gone/")};
    EXPECT_THROW(catcher->Reload(catcher), EAbort);
    EXPECT_EQ(pickerCalls, 1);
    EXPECT_EQ(catcher->lstTrace->Count(), 9);

    // Closing the window stops its running trace without a message.
    boxes.clear();
    server->clearRecorded();
    catcher->Frame()->close();
    ProcessDeletes();
    EXPECT_EQ(Sent("sp_trace_setstatus"),
              (QStringList{TraceSetStatusSQL(2, 0), TraceSetStatusSQL(2, 2)}));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SQLCatchTest, AnOlderServerNamesEventsFromTheBuiltInList)
{
    ForcedServerVersion = 8;
    Connect();
    catcher->actStartTrace->trigger();
    server->clearRecorded();
    catcher->actRefresh->trigger();
    const QStringList sent = Sent("fn_trace_gettable");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], TraceEventListSQL(catcher->Trace.FileName + ".trc", 8));
    EXPECT_TRUE(sent[0].contains("(select 10 as trace_event_id, N'RPC:Completed' as name union"));
    EXPECT_EQ(catcher->lstTrace->Count(), 9);
}

TEST_F(SQLCatchTest, OneWindowPerConnectionThatClosesWithItsConnection)
{
    Connect();
    EXPECT_THROW(TfrmSQLCatch::Create(window), EAbort);
    TfrmObject *other = Open("sa", "sa", "HRDB");
    // The main window's command opens it through the tool-window table.
    auto *second = qobject_cast<TfrmSQLCatch *>(OpenToolWindow("TfrmSQLCatch", other));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->windowTitle(), "SQLキャッチ - sa @ " + Host() + ".HRDB");
    EXPECT_NE(second, catcher);
    QPointer<TfrmSQLCatch> first = catcher;
    QPointer<TfrmSQLCatch> hr = second;

    // Closing the other connection leaves the first window, closes the second.
    CloseWindow(other);
    ProcessDeletes();
    EXPECT_FALSE(hr);
    ASSERT_TRUE(first);
    CloseWindow(window);
    ProcessDeletes();
    EXPECT_FALSE(first);
}

TEST_F(SQLCatchTest, StatementCommandsAndOutputs)
{
    Connect();
    catcher->actStartTrace->trigger();
    catcher->actRefresh->trigger();
    ASSERT_EQ(catcher->lstTrace->Count(), 9);
    Select(5);
    catcher->UpdateActions();
    EXPECT_TRUE(catcher->actExplan->isEnabled());

    catcher->actSQLCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "update dbo.Orders\r\n   set Amount = Amount * 1.1\r\n where OrderID = 1001");

    // The clipboard output: one line per row, line breaks as blanks, no header.
    boxes.clear();
    catcher->actCopy->trigger();
    const QStringList lines = QApplication::clipboard()->text().split("\r\n");
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[5].section('\t', 0, 1),
              "SQL:BatchCompleted\tupdate dbo.Orders    set Amount = Amount * 1.1  where "
              "OrderID = 1001");
    EXPECT_EQ(lines[5].count('\t'), 15);
    EXPECT_EQ(BoxTexts(), QStringList{"クリップボードに出力しました。"});

    // Comma separated by the question's check box.
    AppOption.PasteDialog = true;
    answer = IDYES;
    tick = {"カンマ区切りにする(非チェック時はタブ区切り)"};
    catcher->actCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().split("\r\n")[3].section(',', 0, 0),
              "SQL:BatchCompleted");
    EXPECT_EQ(AppOption.PasteColumn, 1);

    // The workbook: captions in row 1, one cell per value.
    QTemporaryDir dir;
    AppOption.ExcelDir = dir.path();
    const QString out = dir.filePath("sub/SQLCATCH.xlsx");
    {
        TScopedModalDialogHook save([&](QDialog &dialog) {
            if (auto *files = dynamic_cast<QFileDialog *>(&dialog))
                files->selectFile(out);
            return int(QDialog::Accepted);
        });
        catcher->actExcel->trigger();
    }
    EXPECT_EQ(boxes.last().Text, "ファイルに出力しました。");
    excel::Workbook book(out);
    const excel::Worksheet &sheet = book.activeSheet();
    EXPECT_EQ(sheet.value(1, 1).toString(), "EventClass");
    EXPECT_EQ(sheet.value(1, 16).toString(), "BinaryData");
    EXPECT_EQ(sheet.value(7, 2).toString(),
              "update dbo.Orders    set Amount = Amount * 1.1  where OrderID = 1001");
    EXPECT_EQ(sheet.value(5, 12).toString(), "0 - OK");

    // The plan in an SQL window; the statement in the index adviser.
    Select(3);
    const int before = frmMain->MdiChildren().size();
    catcher->actExplan->trigger();
    auto *sqlWindow = Child<TfrmSQL>();
    ASSERT_NE(sqlWindow, nullptr);
    EXPECT_EQ(frmMain->MdiChildren().size(), before + 1);
    EXPECT_EQ(sqlWindow->txtSQL->text(),
              "select CustomerID, Name, City from dbo.Customers where City = N'東京'");
    EXPECT_TRUE(sqlWindow->btnExplan->isChecked());
    EXPECT_FALSE(Sent("^\\s*set showplan_all on\\s*$").isEmpty());

    catcher->actIndexAdviser->trigger();
    auto *adviser = Child<TfrmIndexAdviser>();
    ASSERT_NE(adviser, nullptr);
    EXPECT_EQ(adviser->txtSQL->text(),
              "select CustomerID, Name, City from dbo.Customers where City = N'東京'");

    const QString shots = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        TScopedModalDialogHook noLogon([](QDialog &) { return int(QDialog::Rejected); });
        adviser->Frame()->close();
        sqlWindow->Frame()->close();
        ProcessDeletes();
        frmMain->resize(1200, 720);
        frmMain->show();
        catcher->Frame()->resize(frmMain->mdiArea->viewport()->size());
        catcher->Frame()->move(0, 0);
        catcher->Frame()->raise();
        Select(3);
        QApplication::processEvents();
        EXPECT_TRUE(frmMain->grab().save(QDir(shots).filePath("sqlcatch.png")));
    }
}
