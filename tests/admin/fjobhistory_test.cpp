// The job history on the sample server: outcomes newest first, the step rows grouped under
// their outcome, a running job's tinted row, the empty history, one job chosen by its exact
// name, the duration text, the workbook and the clipboard rows.
#include "chores_fixture.h"

#include "admin/fjobhistory.h"
#include "controls/dvgrid.h"
#include "tests/support/xlsxcheck.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Flattens each row below the header into the job name, step id, step name, run date and duration
// columns joined by '|', so a whole grid compares as one list; a grid with only its header gives
// an empty list.
QStringList Rows(const TdvStringGrid *grid)
{
    QStringList rows;
    for (int row = 1; row < grid->RowCount(); ++row) {
        QStringList cells;
        for (int col : {0, 2, 3, 6, 7})
            cells << grid->Cells(col, row);
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

class JobHistoryTest : public ChoresTest
{
protected:
    // The cast gives null if the opened tool window is of another type, which is why each test
    // asserts the result first.
    TfrmJobHistory *OpenHistory()
    {
        TfrmObject *browser = OpenAt();
        return qobject_cast<TfrmJobHistory *>(
            OpenToolWindow(QStringLiteral("TfrmJobHistory"), browser, {}));
    }

    // One-row answer for the running-jobs query, naming the given job on the sample server with a
    // fixed job id.
    static sample::ResultSet Running(const QString &job)
    {
        sample::ResultSet set;
        set.columns = {{"job_id", "uniqueidentifier"},
                       {"originating_server", "nvarchar(128)"},
                       {"name", "sysname"}};
        set.rows << QVariantList{"6B1F3C2A-9D4E-4F10-8A55-0C1E2D3F4A51", "DEMOSRV", job};
        return set;
    }
};

TEST_F(JobHistoryTest, OutcomesNewestFirstAndStepsGroupedUnderThem)
{
    TfrmJobHistory *form = OpenHistory();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "ジョブ実行履歴 - sa @ " + Host() + ".SalesDB");
    // The all-jobs entry comes first, then one entry for each of the sample's two jobs.
    EXPECT_EQ(form->cmbJob->count(), 3);
    EXPECT_EQ(form->cmbJob->itemText(0), "(すべて)");
    EXPECT_EQ(form->grdJobHist->Cells(4, 0), "メッセージ");
    EXPECT_EQ(Rows(form->grdJobHist),
              (QStringList{"SalesDB_NightlyBackup|0|(ジョブ結果)|2024-04-14 21:30:00.000|00:01:45",
                           "HRDB_MonthlyReport|0|(ジョブ結果)|2024-04-01 08:00:00.000|00:00:45"}));
    // Objects in column 3 holds each row's status image index, here for the older outcome in row 2
    // and the newer one in row 1.
    EXPECT_EQ(form->grdJobHist->Objects(3, 2).toInt(), 130); // failed
    EXPECT_EQ(form->grdJobHist->Objects(3, 1).toInt(), 128); // succeeded

    // With step rows on, each outcome is followed by its steps numbered from 1, and the name
    // column stays empty on step rows.
    form->chkStepHist->click();
    EXPECT_EQ(Rows(form->grdJobHist),
              (QStringList{"SalesDB_NightlyBackup|0|(ジョブ結果)|2024-04-14 21:30:00.000|00:01:45",
                           "|1|データベースのバックアップ|2024-04-14 21:30:00.000|00:01:05",
                           "|2|整合性チェック|2024-04-14 21:31:05.000|00:00:40",
                           "HRDB_MonthlyReport|0|(ジョブ結果)|2024-04-01 08:00:00.000|00:00:45",
                           "|1|月次集計|2024-04-01 08:00:00.000|00:00:30",
                           "|2|レポート送信|2024-04-01 08:00:30.000|00:00:15"}));
    // The clipboard rows have no header line, nine cells each.
    const QStringList lines = form->ClipboardText().split("\r\n", Qt::SkipEmptyParts);
    // Six lines for the six data rows of the step view, so the grid's header row is not among
    // them.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.at(1).split(u'\t').size(), 9);

    // One job: its name is compared with "=" and passed as a literal.
    form->cmbJob->setCurrentText("HRDB_MonthlyReport");
    // Clearing the recorded statements first leaves only the reload's own statements for the check
    // below.
    server->clearRecorded();
    form->ReloadHistory();
    // The chosen job's outcome and its two steps, since Rows leaves out the header.
    EXPECT_EQ(Rows(form->grdJobHist).size(), 3);
    QString sent;
    for (const sample::Recorded &r : server->recorded())
        sent += r.text + u'\n';
    EXPECT_TRUE(sent.contains("job.name = N'HRDB_MonthlyReport'")) << sent.toStdString();
}

TEST_F(JobHistoryTest, RunningJobShowsATintedRowAboveItsOutcomes)
{
    // Registered before the window opens, so the first load already sees the job as running.
    Rule(fixture::Answer("^exec msdb\\.dbo\\.sp_help_job @execution_status = 0$",
                         {Running("SalesDB_NightlyBackup")}));
    TfrmJobHistory *form = OpenHistory();
    ASSERT_NE(form, nullptr);
    // Header, the running row and the two outcomes.
    ASSERT_EQ(form->grdJobHist->RowCount(), 4);
    EXPECT_EQ(form->grdJobHist->Cells(0, 1), "SalesDB_NightlyBackup");
    EXPECT_EQ(form->grdJobHist->Cells(4, 1), "実行中");
    // The running row has no step id, and Objects(2) is true on it while false on the outcome row
    // below.
    EXPECT_EQ(form->grdJobHist->Cells(2, 1), "");
    EXPECT_TRUE(form->grdJobHist->Objects(2, 1).toBool());
    EXPECT_EQ(form->grdJobHist->Objects(3, 1).toInt(), 127);
    EXPECT_FALSE(form->grdJobHist->Objects(2, 2).toBool());
}

TEST_F(JobHistoryTest, NoHistoryGivesTheEmptyHistoryRow)
{
    Rule(fixture::Answer("from msdb\\.dbo\\.sysjobhistory as hist ", {}));
    TfrmJobHistory *form = OpenHistory();
    ASSERT_NE(form, nullptr);
    // The empty-history row must appear in both the outcome view and the step view.
    for (bool steps : {false, true}) {
        form->chkStepHist->setChecked(steps);
        form->ReloadHistory();
        ASSERT_EQ(form->grdJobHist->RowCount(), 2);
        EXPECT_EQ(form->grdJobHist->Cells(0, 1), "");
        EXPECT_EQ(form->grdJobHist->Cells(4, 1), "実行履歴が存在しません。");
        EXPECT_EQ(form->grdJobHist->Objects(3, 1).toInt(), -1);
    }
}

TEST(JobHistoryText, DurationAndStatusImages)
{
    // The text is packed hours, minutes and seconds: 13005 reads as 1, 30, 05, and 1000000 as 100
    // hours, so hours grow past two digits.
    EXPECT_EQ(TfrmJobHistory::DurationText("45"), "00:00:45");
    EXPECT_EQ(TfrmJobHistory::DurationText("13005"), "01:30:05");
    EXPECT_EQ(TfrmJobHistory::DurationText("1000000"), "100:00:00");
    // Status 7 gets -1, the same image value the empty-history row carries.
    EXPECT_EQ(TfrmJobHistory::StatusImage(3), 129);
    EXPECT_EQ(TfrmJobHistory::StatusImage(7), -1);
    EXPECT_TRUE(TfrmJobHistory::HistorySQL(0, false).startsWith("select top 0 "));
}

TEST_F(JobHistoryTest, TheRowsGoToAWorkbookWithTheHeaderAndToTheClipboardWithout)
{
    TfrmJobHistory *form = OpenHistory();
    ASSERT_NE(form, nullptr);
    form->chkStepHist->click();
    // Header plus two outcomes and four steps.
    ASSERT_EQ(form->grdJobHist->RowCount(), 7);
    if (const QString shots = qEnvironmentVariable("DVS_SCREENSHOT_DIR"); !shots.isEmpty()) {
        form->Frame()->resize(1000, 320);
        EXPECT_TRUE(form->Frame()->grab().save(QDir(shots).filePath("jobhistory.png")));
    }

    QTemporaryDir dir;
    AppOption.ExcelDir = dir.path();
    AppOption.ExcelExt = ".xlsx";
    QString proposed;
    // Answers the save dialog without showing it: records the file name the window proposed, then
    // points the dialog at a file in the temporary folder and accepts.
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
        files->selectFile(dir.filePath("history.xlsx"));
        return int(QDialog::Accepted);
    });
    form->actExcel->trigger();
    EXPECT_EQ(proposed, "JOBHISTORY.xlsx");
    const QJsonObject read = xlsxcheck::readWithOpenpyxl(dir.filePath("history.xlsx"));
    const QJsonObject cells = read["cells"].toObject()["Sheet1"].toObject();
    const auto cell = [&](const QString &ref) { return cells[ref].toObject()["v"].toString(); };
    // Cells A1 to I7 must equal grid rows 0 to 6, so the workbook's first row is the grid header;
    // nine columns stay within the letters QChar('A' + col) can form.
    for (int col = 0; col < 9; ++col)
        for (int row = 0; row < 7; ++row)
            EXPECT_EQ(cell(QChar(u'A' + col) + QString::number(row + 1)),
                      form->grdJobHist->Cells(col, row))
                << col << "," << row;
    const QJsonObject widths = read["widths"].toObject()["Sheet1"].toObject();
    // Stored widths carry the cell padding of the character widths set.
    EXPECT_NEAR(widths["E"].toDouble(), 100, 1);
    EXPECT_NEAR(widths["G"].toDouble(), 15, 1);

    AppOption.PasteDialog = false;
    AppOption.PasteColumn = 0;
    form->actCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), form->ClipboardText());
    EXPECT_TRUE(form->ClipboardText().startsWith("SalesDB_NightlyBackup\t"));
    // Six line ends for six data rows confirms the header stays out of the clipboard.
    EXPECT_EQ(form->ClipboardText().count("\r\n"), 6);
}
