/*
 * Starts one SQL Server Agent job from a small monitor window and follows the run by polling msdb.
 * Create builds the form and calls Open, which fills the step combo and refuses to open when the
 * job's id cannot be read or the Agent service is not running. btnExecClick records the server's
 * clock, sends sp_start_job and starts a one-second timer. On each timer tick, tmrEXECTimer
 * appends the history rows newer than LastInstanceId and stamped at or after StartDate/StartTime,
 * then reads the job's status through sp_help_job to decide when to stop. OnCloseQuery lets the
 * user stop the job, leave it running, or keep the window while polling goes on.
 */
#include "fexecjob.h"

#include "dvschedule.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Q(const QString &text)
{
    // Puts N in front of the quoted text, the T-SQL mark of a Unicode string literal, so a job
    // name outside the server's code page reaches sp_start_job and sp_stop_job intact.
    return u'N' + QuoteLiteral(text);
}

// Key under which LoadFrameLayout and SaveFrameLayout keep the frame layout, shared by every job
// monitor window.
const QString LayoutName = QStringLiteral("EXECJOB");

} // namespace

QString TfrmExecJOB::KeyCaption(const TfrmObject *owner, const QString &jobName)
{
    TdmSQLServer *dm = owner->DataModule;
    // The host and database names are trimmed so that the caption built here matches the one
    // Create looks up to find a monitor of the same job on the same server and database.
    return QStringLiteral("ジョブ実行 - ") + jobName + QStringLiteral(" @ ")
           + dm->GetHostName().trimmed() + u'.' + dm->GetDataBase().trimmed();
}

TfrmExecJOB *TfrmExecJOB::Create(TfrmObject *owner, const QString &jobName)
{
    // Without an owner or a main window there is no connection or work space to open in, so the
    // call ends with the silent EAbort.
    if (!owner || !frmMain)
        throw EAbort();
    const QString caption = KeyCaption(owner, jobName);
    // A monitor with this caption, that is the same job on the same server and database, is
    // already open, so no second one is built.
    if (frmMain->FindChildForm<TfrmExecJOB>(caption, true))
        throw EAbort();
    auto *form = new TfrmExecJOB(owner, jobName);
    // Any failure while the form is filled, including the EAbort that Open throws after its own
    // messages, discards the half-built form before the exception goes on to the caller.
    try {
        form->CreateTaskButton();
        form->UpdateIcon(28);
        form->setWindowTitle(caption);
        form->txtName->setText(jobName);
        form->SetTaskCaption(jobName);
        form->PrepareQueries();
        form->Open();
    } catch (...) {
        form->Discard();
        throw;
    }
    form->ShowInFront();
    // Centred in the work space.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget())) {
        // Example: a 1000 by 700 viewport and a 560 by 400 frame give the position (220, 150); a
        // frame wider or taller than the viewport is clamped to 0 on that axis so its title bar
        // stays reachable.
        const QRect area = frmMain->mdiArea->viewport()->rect();
        frame->move(qMax(0, (area.width() - frame->width()) / 2),
                    qMax(0, (area.height() - frame->height()) / 2));
    }
    return form;
}

TfrmExecJOB::TfrmExecJOB(TfrmObject *owner, const QString &jobName)
    : TdvForm(owner)
    , m_jobName(jobName)
{
    CreateControls();
    PlaceInMainWindow(560, 400);
    Setup();
}

void TfrmExecJOB::CreateControls()
{
    setObjectName(QStringLiteral("frmExecJOB"));
    SetHelpContext(this, 20100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = CreateCommandBar();
    btnExec = AddCommandButton(tolCmd, "btnExec", QStringLiteral("実行(&E)"),
                               QStringLiteral("ジョブを実行します。"), 28);
    btnExit = AddCommandButton(tolCmd, "btnExit", QStringLiteral("終了(&X)"),
                               QStringLiteral("画面を閉じます。"), 42);

    Panel1 = new QWidget(tolCmd);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *nameRow = new QHBoxLayout(Panel1);
    nameRow->setContentsMargins(6, 0, 2, 0);
    nameRow->setSpacing(4);
    nameRow->addWidget(new QLabel(QStringLiteral("名前"), Panel1));
    txtName = new TdvStrEdit(Panel1);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->SetCharCase(ecUpperCase);
    txtName->setFixedWidth(160);
    nameRow->addWidget(txtName);
    // The name row is disabled: the job to run is fixed by Create, so the edit only displays the
    // name, shown in upper case.
    Panel1->setEnabled(false);
    tolCmd->addWidget(Panel1);

    // The start step's combo stands on its disabled panel, beside the panel's caption.
    auto *stepRow = new QWidget(tolCmd);
    auto *step = new QHBoxLayout(stepRow);
    step->setContentsMargins(6, 0, 2, 0);
    step->setSpacing(4);
    pnlName = new QWidget(stepRow);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *caption = new QHBoxLayout(pnlName);
    caption->setContentsMargins(0, 0, 0, 0);
    caption->addWidget(new QLabel(QStringLiteral("開始ステップ"), pnlName));
    // Only the caption's panel is disabled; the combo beside it stays usable for choosing the
    // start step.
    pnlName->setEnabled(false);
    step->addWidget(pnlName);
    auto *combo = new TdvComboBox(stepRow);
    combo->SetCharCase(ecUpperCase);
    cmbstep = combo;
    cmbstep->setObjectName(QStringLiteral("cmbstep"));
    // Editable with NoInsert: the user may type a step name, but typing never adds an item, so the
    // list stays the job's steps as Open read them, and btnExecClick matches the typed text
    // against that list.
    cmbstep->setEditable(true);
    cmbstep->setInsertPolicy(QComboBox::NoInsert);
    cmbstep->setMaxVisibleItems(20);
    cmbstep->setFixedWidth(180);
    step->addWidget(cmbstep);
    tolCmd->addWidget(stepRow);
    layout->addWidget(tolCmd);

    txtLog = new TdvMemo(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    layout->addWidget(txtLog, 1);

    qryStep = CreateQuery("qryStep");
    qryRunhist = CreateQuery("qryRunhist");
    tmrEXEC = new QTimer(this);
    tmrEXEC->setObjectName(QStringLiteral("tmrEXEC"));
    // One poll a second while a run is followed; StopPolling and OnCloseQuery stop it.
    tmrEXEC->setInterval(1000);

    // Wraps a handler so that an EAbort ends it without a message and any other std::exception is
    // shown in an error box instead of leaving the slot; only the run button is wrapped, while
    // tmrEXECTimer catches its own failures.
    const auto guarded = [](std::function<void()> handler) {
        return [handler = std::move(handler)] {
            try {
                handler();
            } catch (const EAbort &) {
            } catch (const std::exception &error) {
                ShowMessageBox(QString::fromUtf8(error.what()), MB_ICONERROR);
            }
        };
    };
    connect(btnExec, &QToolButton::clicked, this, guarded([this] { btnExecClick(); }));
    connect(btnExit, &QToolButton::clicked, this, [this] { btnExitClick(); });
    connect(tmrEXEC, &QTimer::timeout, this, [this] { tmrEXECTimer(); });
}

void TfrmExecJOB::PrepareQueries()
{
    // Lists the job's steps with a second column that is '1' only on the row of the job's start
    // step, which Open uses to preselect that step.
    qryStep->setSQL(QStringList{QStringLiteral("select js.step_name,"), QStringLiteral("case"),
                                QStringLiteral("when job.start_step_id = js.step_id then N'1' "
                                               "else N'0' end"),
                                QStringLiteral("from msdb.dbo.sysjobsteps js"),
                                QStringLiteral("inner join msdb.dbo.sysjobs job on (js.job_id = "
                                               "job.job_id)"),
                                QStringLiteral("where job.job_id = :JOBID")}
                        .join(u' '));
    // History rows of the job newer than the last one written (instance_id > :ID) and stamped at
    // or after the run's start: a row on the start day at an earlier time is skipped, while a row
    // of any later day passes whatever its time.
    qryRunhist->setSQL(
        QStringList{QStringLiteral("select instance_id, step_name, message, run_status, "
                                   "run_date, run_time, run_duration from msdb.dbo.sysjobhistory"),
                    QStringLiteral("where job_id = :JOBID and instance_id > :ID and"),
                    QStringLiteral("((run_date > :LASTDATE) or ((run_date = :LASTDATE) and "
                                   "(run_time >= :LASTTIME)))")}
            .join(u' '));
}

void TfrmExecJOB::Open()
{
    TfrmObject *browser = Browser();
    // 1. The job's id; a job that cannot be read opens nothing.
    try {
        // The first column of sysjobs is taken as the job's id; no matching row leaves JobId
        // empty, and a failing query is treated the same way, so both end in the message below.
        TdvSQLQuery *query = browser->OpenQueryParams(
            QStringLiteral("select * from msdb.dbo.sysjobs where name = :NAME"), {m_jobName});
        const auto close = qScopeGuard([query] { query->close(); });
        if (!query->eof())
            JobId = query->field(0).asString();
    } catch (const Exception &) {
        JobId.clear();
    }
    if (JobId.isEmpty()) {
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
        throw EAbort();
    }

    // 2. The Agent must be running.
    QString state;
    {
        // xp_servicecontrol reports the Agent service's state as text; only the exact trimmed text
        // "Running." lets the window open. An exception from this call is not caught here and goes
        // to Create, which discards the form.
        TdvSQLQuery *query = browser->OpenQuery(
            QStringLiteral("exec master.dbo.xp_servicecontrol 'QUERYSTATE', 'SQLServerAgent'"));
        const auto close = qScopeGuard([query] { query->close(); });
        if (!query->eof())
            state = query->field(0).asString().trimmed();
    }
    if (state != QLatin1String("Running.")) {
        ShowMessageBox(QStringLiteral("SQL Server Agentサービスが起動されていないため、\r\n"
                                      "ジョブを実行することができません。"),
                       MB_ICONERROR);
        throw EAbort();
    }

    // 3. The steps, the job's start step chosen.
    qryStep->close();
    // The query is closed first so the parameter can be rebound, and the scope guard below closes
    // it again even when filling the combo throws.
    qryStep->paramByName(QStringLiteral("JOBID")).setAsString(JobId);
    qryStep->open();
    const auto close = qScopeGuard([this] { qryStep->close(); });
    // Index of the start step among the combo items; it stays -1 when no row is flagged, and
    // setCurrentIndex(-1) leaves the combo empty, so no @step_name is sent and the run begins at
    // the job's own start step.
    int start = -1;
    for (; !qryStep->eof(); qryStep->next()) {
        cmbstep->addItem(qryStep->field(0).asString());
        // Items are added in query order, so the index of the item just added is count() - 1.
        if (qryStep->field(1).asString() == QLatin1String("1"))
            start = cmbstep->count() - 1;
    }
    cmbstep->setCurrentIndex(start);

    // 4.
    LastInstanceId = -1;
}

QString TfrmExecJOB::RunStatusText(int status)
{
    // Maps sysjobhistory's run_status to its shown text; any other value shows its number, for
    // example 7 gives "不明(7)".
    switch (status) {
    case 0:
        return QStringLiteral("失敗");
    case 1:
        return QStringLiteral("成功");
    case 2:
        return QStringLiteral("再試行");
    case 3:
        return QStringLiteral("キャンセル");
    case 4:
        return QStringLiteral("実行中");
    default:
        return QStringLiteral("不明(%1)").arg(status);
    }
}

QStringList TfrmExecJOB::HistoryLines(const QString &runDate, const QString &runTime,
                                      const QString &runDuration, const QString &stepName,
                                      int runStatus, const QString &message)
{
    // One log entry has four lines: the start stamp with the elapsed time, the step, the status
    // text and the row's message; run_duration goes through the same time formatter as run_time.
    return {AgentDateText(runDate) + u' ' + AgentTimeText(runTime) + QStringLiteral(" (")
                + AgentTimeText(runDuration) + QStringLiteral(" 経過)"),
            QStringLiteral("実行ステップ : ") + stepName,
            QStringLiteral("状態 : ") + RunStatusText(runStatus), message};
}

void TfrmExecJOB::btnExecClick()
{
    TfrmObject *browser = Browser();
    // Without the list window there is no connection, so the click ends without starting anything.
    if (!browser)
        return;
    {
        TWaitCursor wait;
        // The server's clock marks the start.
        TdvSQLQuery *query = browser->OpenQuery(QStringLiteral(
            "select CONVERT(varchar(20), getdate(), 112), CONVERT(varchar(20), getdate(), 114)"));
        const auto close = qScopeGuard([query] { query->close(); });
        if (!query->eof()) {
            // The start is taken from the server's clock so that the comparison with run_date and
            // run_time uses a single clock. CONVERT style 112 gives yyyymmdd and style 114 gives
            // hh:mi:ss:mmm; removing the colons and keeping six characters turns "13:05:09:123"
            // into 130509. With no row, the previous values stay.
            StartDate = query->field(0).asString().trimmed().toInt();
            StartTime = query->field(1).asString().remove(u':').left(6).toInt();
        }
    }
    // A step of the list (in any letter case, as the combo may show it) starts the run there.
    QString statement = QStringLiteral("EXEC msdb.dbo.sp_start_job ") + Q(m_jobName);
    // MatchFixedString compares without regard to case, so a typed "backup" finds the item
    // "BACKUP" and the item's own spelling is sent; an empty text or a name not in the list sends
    // no @step_name.
    if (const int step = cmbstep->findText(cmbstep->currentText(), Qt::MatchFixedString);
        step >= 0 && !cmbstep->currentText().isEmpty())
        statement += QStringLiteral(", @step_name = ") + Q(cmbstep->itemText(step));
    try {
        TWaitCursor wait;
        browser->ExecSQL(statement);
    } catch (const EAbort &) {
        // An EAbort passes on unchanged.
        throw;
    } catch (const Exception &error) {
        // A server error is shown as a warning and turned into EAbort, so the guarded handler adds
        // no second message and the run button stays enabled for another try.
        ShowMessageBox(error.message(), MB_ICONWARNING);
        throw EAbort();
    }
    txtLog->setText(QString());
    btnExec->setEnabled(false);
    // The timer must be active before the direct tmrEXECTimer call below, because that call
    // returns at once while the timer is stopped.
    tmrEXEC->start();
    txtLog->setFocus();
    // Polls once at once so the first rows appear without waiting a second.
    tmrEXECTimer();
}

void TfrmExecJOB::AddLog(const QStringList &lines)
{
    // An empty line between the entries.
    QString text = lines.join(u'\n');
    // Entries after the first get two newlines in front, leaving one empty line between entries;
    // two four-line entries fill nine lines.
    if (!txtLog->text().isEmpty())
        text.prepend(QStringLiteral("\n\n"));
    txtLog->append(text);
    // Scrolls so the last line just appended is in view.
    txtLog->ensureLineVisible(txtLog->lines() - 1);
}

void TfrmExecJOB::StopPolling()
{
    tmrEXEC->stop();
    // Re-enabled so another run can be started from the same window.
    btnExec->setEnabled(true);
}

void TfrmExecJOB::tmrEXECTimer()
{
    TfrmObject *browser = Browser();
    // Returns when polling has been stopped, which also covers a tick already queued when
    // StopPolling or OnCloseQuery stopped the timer, and when the list window or its data module
    // is gone.
    if (!tmrEXEC->isActive() || !browser || !browser->DataModule)
        return;
    // The connection is still waiting for a statement (this poll's or another window's): the
    // poll skips its turn.
    if (browser->DataModule->Connection->busy())
        return;
    try {
        // The parameters are rebound on every tick because LastInstanceId moves as rows are
        // written.
        qryRunhist->close();
        qryRunhist->paramByName(QStringLiteral("JOBID")).setAsString(JobId);
        qryRunhist->paramByName(QStringLiteral("ID")).setAsInteger(LastInstanceId);
        qryRunhist->paramByName(QStringLiteral("LASTDATE")).setAsInteger(StartDate);
        qryRunhist->paramByName(QStringLiteral("LASTTIME")).setAsInteger(StartTime);
        qryRunhist->open();
        for (; !qryRunhist->eof(); qryRunhist->next()) {
            AddLog(HistoryLines(qryRunhist->field(4).asString(), qryRunhist->field(5).asString(),
                                qryRunhist->field(6).asString(), qryRunhist->field(1).asString(),
                                qryRunhist->field(3).asInteger(),
                                qryRunhist->field(2).asString()));
            // Remembers the row just written so the next tick asks only for rows with a higher
            // instance_id.
            LastInstanceId = qryRunhist->field(0).asInteger();
        }
        qryRunhist->close();

        // sp_help_job with @job_aspect N'JOB' returns the job's summary row; the column at index
        // 25 is read as the status only when the row has more than 25 columns, otherwise the
        // status stays -1 and polling goes on.
        TdvSQLQuery *query = browser->OpenQueryParams(
            QStringLiteral("exec msdb.dbo.sp_help_job  @job_aspect = N'JOB', @job_id = :JOBID"),
            {JobId});
        int status = -1;
        if (!query->eof() && query->fieldCount() > 25)
            status = query->field(25).asInteger();
        query->close();
        // A status of 4 ends polling only once the log holds at least one entry, so a 4 read on
        // the first tick, before the run has written any history row, does not stop it.
        if (status == 4 && !txtLog->text().isEmpty()) {
            StopPolling();
            ShowMessageBox(QStringLiteral("実行を終了しました。"), MB_ICONINFORMATION);
        }
    } catch (const Exception &error) {
        // A failing poll ends the following; the log says why.
        qryRunhist->close();
        // One failure stops the timer, re-enables the run button and records the error in the log
        // as well as in a message box.
        StopPolling();
        AddLog({QStringLiteral("《エラー》") + error.message()});
        ShowMessageBox(error.message(), MB_ICONWARNING);
    }
}

bool TfrmExecJOB::OnCloseQuery()
{
    // Not polling: there is nothing to ask, and the window closes.
    if (!tmrEXEC->isActive())
        return true;
    const int answer = ShowMessageBox(
        QStringLiteral("実行を中断しますか？\r\n"
                       "「いいえ」を選ぶと、ジョブの実行を続けたまま画面を閉じます。"),
        MB_YESNOCANCEL | MB_ICONQUESTION);
    // Cancel returns before the timer is stopped, so the window stays and polling continues.
    if (answer == IDCANCEL)
        return false;
    // Stopped before either remaining answer so that no tick runs while the window closes or while
    // sp_stop_job is being sent.
    tmrEXEC->stop();
    if (answer == IDNO)
        return true;
    try {
        // A failing sp_stop_job is ignored and the window still closes.
        Browser()->ExecSQL(QStringLiteral("EXEC msdb.dbo.sp_stop_job ") + Q(m_jobName));
        ShowMessageBox(QStringLiteral("実行を中断しました。"), MB_ICONWARNING);
    } catch (const Exception &) {
        // The job may have ended meanwhile.
    }
    return true;
}

void TfrmExecJOB::btnExitClick()
{
    Frame()->close();
}

void TfrmExecJOB::LoadLayout()
{
    LoadFrameLayout(LayoutName);
}

void TfrmExecJOB::SaveLayout()
{
    SaveFrameLayout(LayoutName);
}
