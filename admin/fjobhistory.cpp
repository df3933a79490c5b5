/*
 * Shows SQL Server Agent job history for one connection in a read-only string grid, either as run
 * outcome rows only or with each run's step rows listed under it. Create builds the window, fills
 * the job combo from msdb.dbo.sysjobs and then calls ReloadHistory. ReloadHistory rebuilds
 * m_entries from the running-job list and the history query, then writes them to the grid through
 * ShowRow. Each grid row also carries two hidden values, the in-progress flag in column 2 and the
 * status image in column 3, which the custom cell painter reads back. GridRows snapshots the grid
 * for workbook and clipboard output.
 */
#include "fjobhistory.h"

#include "mainwin/dvlistoutput.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The first combo entry; ReloadHistory treats combo index 0 as no job filter, so this text never
// reaches a query.
const QString AllJobs = QStringLiteral("(すべて)");

// Header captions and pixel widths of the nine grid columns, in grid column order; ReloadHistory
// and ShowRow both assume exactly nine columns.
const struct
{
    const char *caption;
    int width;
} Columns[] = {{"ジョブ名", 150},   {"サーバー名", 150}, {"ステップID", 80},
               {"ステップ名", 150}, {"メッセージ", 350}, {"SQL重大度", 70},
               {"日付", 140},       {"実行時間", 65},    {"再試行回数", 75}};

} // namespace

const QString TfrmJobHistory::Prefix = QStringLiteral("ジョブ実行履歴 - ");
const QString TfrmJobHistory::EmptyText = QStringLiteral("実行履歴が存在しません。");
const QString TfrmJobHistory::RunningText = QStringLiteral("実行中");

TfrmJobHistory *TfrmJobHistory::Create(TfrmObject *browser)
{
    // Throws EAbort, with nothing created, when there is no browser or no main window.
    if (!browser || !frmMain)
        throw EAbort();
    auto *form = new TfrmJobHistory();
    form->SetBrowser(browser);
    form->CreateTaskButton();
    form->SetCaptions(Prefix);
    form->UpdateIcon(86);
    // The combo must be filled and set to index 0 before ReloadHistory, because the load reads the
    // combo's current index and its item count.
    form->cmbJobDropDown();
    form->cmbJob->setCurrentIndex(0);
    form->ReloadHistory();
    form->Frame()->show();
    return form;
}

TfrmJobHistory::TfrmJobHistory()
{
    CreateControls();
    PlaceInMainWindow(760, 400);
    Setup();
}

void TfrmJobHistory::CreateControls()
{
    setObjectName(QStringLiteral("frmJobHistory"));
    SetHelpContext(this, 30100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto makeAction = [this](const char *name, const QString &caption, int image) {
        auto *action = new QAction(TfrmMain::imgMain(image), caption, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    actRefresh = makeAction("actRefresh", QStringLiteral("最新(&R)"), 16);
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"), 42);
    tolCmd = CreateCommandBar();
    AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    Output = CreateListOutputCommands(this, QStringLiteral("Excel出力(&E)"),
                                      QStringLiteral("クリップボード出力(&C)"),
                                      [this](QAction *action) {
                                          return AddCommandButton(tolCmd, "btnOutput", action);
                                      });
    actExcel = Output.actExcel;
    actCopy = Output.actCopy;
    AddCommandButton(tolCmd, "btnExit", actExit);
    cmbJob = new QComboBox(this);
    cmbJob->setObjectName(QStringLiteral("cmbJob"));
    cmbJob->setMinimumWidth(200);
    tolCmd->addWidget(cmbJob);
    chkStepHist = new QCheckBox(QStringLiteral("ステップの実行履歴を表示する"), this);
    chkStepHist->setObjectName(QStringLiteral("chkStepHist"));
    tolCmd->addWidget(chkStepHist);
    layout->addWidget(tolCmd);

    grdJobHist = new TdvStringGrid(this);
    grdJobHist->setObjectName(QStringLiteral("grdJobHist"));
    // Nine columns and one fixed header row; ReloadHistory resets the row count on every load.
    grdJobHist->SetColCount(9);
    grdJobHist->SetFixedCols(0);
    grdJobHist->SetRowCount(2);
    grdJobHist->SetFixedRows(1);
    // In-progress rows are tinted; the first column of outcome rows and the step id column of
    // step rows carry the status image before the text.
    grdJobHist->OnDrawCell = [this](QObject *, int col, int row, QPainter &canvas,
                                    const QRect &rect, TGridDrawState) {
        // Row 0 is the header and keeps the grid's default painting.
        if (row < 1)
            return;
        const bool running = grdJobHist->Objects(2, row).toBool();
        // Rows that are not in progress need custom painting only in the two image columns; all
        // other cells are left to the grid.
        if (!running && col != 0 && col != 3)
            return;
        canvas.fillRect(rect,
                        running ? QColor(0xFF, 0xFF, 0xCC) : grdJobHist->palette().base().color());
        // Only head rows carry a job name in column 0, because ShowRow blanks it for step rows;
        // this is how head rows are told from step rows.
        const bool outcome = !grdJobHist->Cells(0, row).isEmpty();
        const int image
            = grdJobHist->Objects(3, row).isValid() ? grdJobHist->Objects(3, row).toInt() : -1;
        // Head rows draw the image in column 0 and step rows in column 3; an image of -1, or no
        // stored value, draws nothing.
        if (image >= 0 && ((col == 0 && outcome) || (col == 3 && !outcome)))
            TfrmMain::imgMain(image).paint(&canvas, rect.left() + 2, rect.top(), 16, 16);
        // The image columns indent their text by 20 pixels to clear the 16-pixel image.
        const int left = col == 0 || col == 3 ? 20 : 2;
        canvas.setPen(grdJobHist->palette().text().color());
        canvas.drawText(rect.adjusted(left, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                        grdJobHist->Cells(col, row));
    };
    layout->addWidget(grdJobHist, 1);

    connect(actRefresh, &QAction::triggered, this, [this] { ReloadHistory(); });
    connect(actExcel, &QAction::triggered, this, [this] { actExcelExecute(); });
    connect(actCopy, &QAction::triggered, this, [this] { actCopyExecute(); });
    connect(actExit, &QAction::triggered, this, [this] { Frame()->close(); });
    // activated fires only on a user choice, so changes made to the combo in code do not trigger a
    // reload.
    connect(cmbJob, &QComboBox::activated, this, [this] { ReloadHistory(); });
    connect(chkStepHist, &QCheckBox::clicked, this, [this] { ReloadHistory(); });
}

void TfrmJobHistory::cmbJobDropDown()
{
    // Blocks the combo's signals while its items are cleared and added again.
    const QSignalBlocker block(cmbJob);
    cmbJob->clear();
    cmbJob->addItem(AllJobs);
    // A failed job query is swallowed, which leaves only the all-jobs entry.
    try {
        TdvSQLQuery *query = Browser()->OpenQuery(
            QStringLiteral("select name from msdb.dbo.sysjobs order by name"));
        // The guard closes the query both on normal exit and when fetching throws.
        const auto close = qScopeGuard([query] { query->close(); });
        for (; !query->eof(); query->next())
            cmbJob->addItem(query->field(0).asString());
    } catch (const Exception &) {
    }
}

QString TfrmJobHistory::HistorySQL(int jobCount, bool oneJob)
{
    // The row cap is 100 per listed job: three jobs in the combo (count 4 minus the all-jobs
    // entry) give "select top 300". run_date becomes yyyy-mm-dd by inserting dashes at positions 5
    // and 7, and run_date 0 yields NULL. run_time is zero padded by adding 1000000 and dropping
    // the leading digit, so 93005 becomes "093005" and then "09:30:05". Columns 9 and 10 are the
    // server's current time and run_status, and rows come newest first by instance_id.
    return QStringLiteral("select top ") + QString::number(jobCount * 100)
           + QStringLiteral(
               " job.name, hist.server, "
               "    CASE hist.run_date WHEN 0 THEN NULL ELSE "
               "    convert(datetime, "
               "            stuff(stuff(cast(hist.run_date as nchar(8)), 7, 0, N'-'), 5, 0, N'-') "
               "+ N' ' + "
               "            stuff(stuff(substring(cast(1000000 + hist.run_time as nchar(7)), 2, "
               "6), 5, 0, ':'), 3, 0, ':'), "
               "            120) END, "
               "    hist.run_duration, hist.step_id, hist.step_name, "
               "    hist.message, hist.sql_severity, hist.retries_attempted , getdate(), "
               "hist.run_status "
               "from msdb.dbo.sysjobhistory as hist "
               "inner join msdb.dbo.sysjobs as job "
               "on hist.job_id = job.job_id "
               "where hist.step_id LIKE :STID")
           + (oneJob ? QStringLiteral(" and job.name = :JOBNAME") : QString())
           + QStringLiteral(" order by hist.instance_id desc");
}

QString TfrmJobHistory::DurationText(const QString &duration)
{
    // Left-pads to six digits and splits off the last four as minutes and seconds: "123" gives
    // "000123" and then "00:01:23". Longer values keep every leading digit as hours, so "1234567"
    // gives "123:45:67".
    const QString padded = duration.trimmed().rightJustified(6, u'0');
    return padded.left(padded.size() - 4) + u':' + padded.mid(padded.size() - 4, 2) + u':'
           + padded.right(2);
}

int TfrmJobHistory::StatusImage(int runStatus)
{
    // Statuses 2 and 4 share one image, and any other code returns -1, which the cell painter
    // treats as no image; synthesized in-progress entries use status 4.
    switch (runStatus) {
    case 0:
        return 130;
    case 1:
        return 128;
    case 3:
        return 129;
    case 2:
    case 4:
        return 127;
    default:
        return -1;
    }
}

void TfrmJobHistory::ReloadHistory()
{
    SetCaptions(Prefix);
    // Clears the text and hidden values of every old data row before the grid shrinks, so no tint
    // or image survives into rows that are reused.
    for (int row = 1; row < grdJobHist->RowCount(); ++row)
        for (int col = 0; col < 9; ++col) {
            grdJobHist->SetCells(col, row, QString());
            grdJobHist->SetObjects(col, row, QVariant());
        }
    // goEditing is removed so the grid stays read-only.
    grdJobHist->SetOptions(grdJobHist->Options() & ~TGridOptions(goEditing));
    for (int col = 0; col < 9; ++col) {
        grdJobHist->SetCells(col, 0, QString::fromUtf8(Columns[col].caption));
        grdJobHist->SetColWidths(col, Columns[col].width);
    }
    grdJobHist->SetRowCount(2);
    m_entries.clear();

    const bool steps = chkStepHist->isChecked();
    const bool oneJob = cmbJob->currentIndex() > 0;
    const QString job = oneJob ? cmbJob->currentText() : QString();
    TfrmObject *browser = Browser();
    try {
        // In outcome-only mode, the jobs that sp_help_job reports for execution status 0 become
        // in-progress head rows ahead of the history; each is its own parent, with an empty step
        // id and no date.
        if (!steps) {
            QString sql = QStringLiteral("exec msdb.dbo.sp_help_job @execution_status = 0");
            if (oneJob)
                sql += QStringLiteral(", @job_aspect = 'JOB', @job_name = N") + QuoteLiteral(job);
            TdvSQLQuery *query = browser->OpenQuery(sql);
            const auto close = qScopeGuard([query] { query->close(); });
            for (; !query->eof(); query->next()) {
                RecJobHist entry;
                entry.JobName = query->field(2).asString();
                entry.Server = query->field(1).asString();
                entry.Message = RunningText;
                entry.Parent = int(m_entries.size());
                entry.InProgress = true;
                entry.RunStatus = 4;
                m_entries << entry;
            }
        }
        const int runningCount = int(m_entries.size());
        // :STID is matched with LIKE, so "%" returns every step row and "0" returns only the job
        // outcome rows.
        QStringList values{steps ? QStringLiteral("%") : QStringLiteral("0")};
        if (oneJob)
            values << job;
        TdvSQLQuery *query
            = browser->OpenQueryParams(HistorySQL(cmbJob->count() - 1, oneJob), values);
        const auto close = qScopeGuard([query] { query->close(); });
        // An empty history still gets a single "no history" row, except in outcome mode when
        // running rows are already listed.
        if (query->eof() && (steps || runningCount == 0)) {
            RecJobHist entry;
            entry.JobName = job;
            entry.Message = EmptyText;
            m_entries << entry;
        }
        QString previous;
        int parent = -1;
        for (; !query->eof(); query->next()) {
            const auto text = [query](int col) {
                return query->field(col).asString();
            };
            // Rows arrive newest first across all jobs; a new block starts whenever the job name
            // differs from that of the previous row.
            const bool changed = text(0) != previous;
            previous = text(0);
            if (changed)
                m_entries.reserve(m_entries.size() + 101);
            // A block whose newest row is a step rather than an outcome row (step id 0) has a run
            // with no outcome row yet. An in-progress head is then synthesized, dated with the
            // server's current time, and it becomes the parent of the steps that follow.
            if (changed && text(4) != u"0") {
                RecJobHist running;
                running.JobName = text(0);
                running.Server = text(1);
                running.Message = RunningText;
                running.RunDate = text(9);
                running.Parent = int(m_entries.size());
                running.InProgress = true;
                running.RunStatus = 4;
                parent = running.Parent;
                m_entries << running;
            }
            RecJobHist entry;
            entry.JobName = text(0);
            entry.Server = text(1);
            entry.RunDate = text(2);
            entry.Duration = DurationText(text(3));
            entry.StepId = text(4);
            entry.StepName = text(5);
            entry.Message = text(6);
            entry.Severity = text(7);
            entry.Retries = text(8);
            entry.RunStatus = text(10).toInt();
            // An outcome row becomes the parent of the step rows that follow it, which in
            // newest-first order are the steps of the same run.
            if (entry.StepId == u"0")
                parent = int(m_entries.size());
            entry.Parent = parent;
            // Steps inherit their parent's in-progress flag; rows seen before any parent get
            // false.
            entry.InProgress = parent >= 0 && parent < m_entries.size()
                                   ? m_entries.at(parent).InProgress
                                   : false;
            m_entries << entry;
        }
    } catch (const Exception &) {
        // Any query failure shows the permission warning, and the entries gathered before the
        // failure are still shown.
        ShowMessageBox(QStringLiteral("権限が不足している為、情報を表示する事が出来ません。"),
                       MB_ICONWARNING);
    }

    const int count = int(m_entries.size());
    // At least two rows are kept, so with no entries one blank data row remains under the header;
    // five entries give six rows.
    grdJobHist->SetRowCount(qMax(2, count + 1));
    if (!steps) {
        // Outcome-only mode shows the entries in load order.
        for (int k = 0; k < count; ++k)
            ShowRow(k + 1, m_entries.at(k));
        return;
    }
    // Step mode writes each head entry (empty step id or "0") followed by its children. Scanning
    // from the end reverses the newest-first order, so a run's steps appear oldest first under it.
    int row = 1;
    for (int k = 0; k < count; ++k) {
        const RecJobHist &entry = m_entries.at(k);
        if (!entry.StepId.isEmpty() && entry.StepId != u"0")
            continue;
        ShowRow(row++, entry);
        for (int j = count - 1; j > k; --j)
            if (m_entries.at(j).Parent == k && j != k)
                ShowRow(row++, m_entries.at(j));
    }
}

void TfrmJobHistory::ShowRow(int row, const RecJobHist &entry)
{
    // Head rows are entries with no step id or with step id "0"; only they show job and server,
    // and the cell painter relies on that.
    const bool head = entry.StepId.isEmpty() || entry.StepId == u"0";
    const QString texts[] = {head ? entry.JobName : QString(),
                             head ? entry.Server : QString(),
                             entry.StepId,
                             entry.StepName,
                             entry.Message,
                             entry.Severity,
                             entry.RunDate,
                             entry.Duration,
                             entry.Retries};
    for (int col = 0; col < 9; ++col)
        grdJobHist->SetCells(col, row, texts[col]);
    grdJobHist->SetObjects(2, row, entry.InProgress);
    grdJobHist->SetObjects(3, row, StatusImage(entry.RunStatus));
}

QList<QStringList> TfrmJobHistory::GridRows() const
{
    QList<QStringList> rows;
    // Includes header row 0 and all nine columns, blank rows included.
    for (int row = 0; row < grdJobHist->RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < 9; ++col)
            cells << grdJobHist->Cells(col, row);
        rows << cells;
    }
    return rows;
}

QString TfrmJobHistory::ClipboardText() const
{
    QString text;
    const QList<QStringList> rows = GridRows();
    // Starts at row 1, so the header row is left out.
    for (int row = 1; row < rows.size(); ++row)
        text += rows.at(row).join(u'\t') + QStringLiteral("\r\n");
    return text;
}

void TfrmJobHistory::actExcelExecute()
{
    // The message and date columns wider.
    ExcelListOutput(this, QStringLiteral("JOBHISTORY"), GridRows(), {{5, 100}, {7, 15}});
}

void TfrmJobHistory::actCopyExecute()
{
    ClipboardListOutput(GridRows(), 1);
}

void TfrmJobHistory::LoadLayout()
{
    // The window layout is stored under the key "JOBHISTORY".
    LoadFrameLayout(QStringLiteral("JOBHISTORY"));
}

void TfrmJobHistory::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("JOBHISTORY"));
}
