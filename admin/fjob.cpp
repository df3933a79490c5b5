/*
 * Edits one SQL Server Agent job: its owner login, category, description, enabled flag and start
 * step in controls, its steps and schedules in two string grids, and on the second tab a T-SQL
 * script. LoadDefinition reads the job from msdb through the prepared queries while m_loading
 * keeps the edit handlers from marking changes, and snapshots what it loaded. Compile turns the
 * edits into drop, create or alter statements, or takes the source tab's text, previews and runs
 * them, then reloads. Switching tabs with unsaved edits asks first, and the run command opens
 * TfrmExecJOB on the saved job. CreateScript drives a hidden form only to write a job's script to
 * a stream.
 */
#include "fjob.h"

#include "fexecjob.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/dvcommands.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"
#include "sqltools/fsqlmemo.h"
#include "tables/rstorage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Server category names and their shown texts.
const struct
{
    // The category name as msdb stores it; CategoryToLocal and CategoryToServer translate by exact
    // match, so names not listed here pass through unchanged in both directions.
    const char *Server;
    const char *Local;
} Categories[] = {
    {"[Uncategorized (Local)]", "[未カテゴリ化 (ローカル)]"},
    {"Database Engine Tuning Advisor", "データベース エンジン チューニング アドバイザ"},
    {"Database Maintenance", "データベースのメンテナンス"},
    {"Full-Text", "フルテキスト"},
    {"Jobs from MSX", "MSX からのジョブ"},
    {"Log Shipping", "ログ配布"},
    {"REPL-Alert Response", "REPL-警告応答"},
    {"REPL-Checkup", "REPL-照合"},
    {"REPL-Distribution", "REPL-ディストリビューション"},
    {"REPL-Distribution Cleanup", "REPL-ディストリビューション クリーンアップ"},
    {"REPL-History Cleanup", "REPL-履歴クリーンアップ"},
    {"REPL-Merge", "REPL-マージ"},
    {"REPL-Snapshot", "REPL-スナップショット"},
    {"REPL-Subscription Cleanup", "REPL-サブスクリプション クリーンアップ"},
    {"[Uncategorized (Multi-Server)]", "[未カテゴリ化 (マルチサーバー)]"},
};

// The text of step action 4; StepCellEditable compares a row's action cell with it to allow the
// step-number cell beside it, so it must stay equal to what StepActionText returns for 4.
const QString ActionGoTo = QStringLiteral("指定ステップに進む");
// Schedule type text that switches the weekday column to a day bit mask; grid cells are compared
// with it as a plain string.
const QString Weekly = QStringLiteral("週ごと");
// Schedule type text for which the week and weekday columns hold a relative day; compared with
// grid cells as a plain string.
const QString MonthlyRelative = QStringLiteral("月ごと(相対指定)");
// Frame layout key shared by all job editor windows.
const QString LayoutName = QStringLiteral("JOB");

// A caption before a control, in a panel of the command bar.
QWidget *CaptionedPanel(QWidget *parent, const char *name, const QString &caption,
                        QWidget *control)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    row->addWidget(new QLabel(caption, panel));
    // The control is moved into the panel so caption and control form one toolbar item; the fixed
    // horizontal size policy keeps the toolbar from stretching the panel.
    control->setParent(panel);
    row->addWidget(control);
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return panel;
}

QToolButton *GridButton(QToolBar *bar, const char *name, const QString &hint, int image)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

QToolBar *GridBar(QWidget *parent, const char *name)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setIconSize(QSize(16, 16));
    return bar;
}

void SetupGrid(TdvStringGrid *grid, int cols, int fixedCols,
               const QList<QPair<const char *, int>> &titles)
{
    // The grid starts as a title row and one blank row for typing; each title pair gives a
    // column's caption and width, and columns beyond the list keep the default width.
    grid->SetColCount(cols);
    grid->SetRowCount(2);
    grid->SetFixedRows(1);
    grid->SetFixedCols(fixedCols);
    grid->SetDefaultRowHeight(18);
    for (int col = 0; col < titles.size(); ++col) {
        grid->SetCells(col, 0, QString::fromUtf8(titles.at(col).first));
        grid->SetColWidths(col, titles.at(col).second);
    }
}

// Empties the grid to its title row and one blank row, the row values included.
void EmptyGrid(TdvStringGrid *grid)
{
    // After Clear the row-1 values are reset as well; editing is switched off until OnSelectCell
    // turns it on for an editable cell.
    grid->Clear();
    for (int col = 0; col < grid->ColCount(); ++col)
        grid->SetObjects(col, 1, QVariant());
    grid->SetOptions(grid->Options() & ~TGridOptions(goEditing));
    grid->SetGridMode(geAccess);
}

// The last row emptied, texts and values.
void EmptyRow(TdvStringGrid *grid, int row)
{
    // Starts at the first non-fixed column, so the step grid's number column keeps its text;
    // callers use it for inserted rows as well as the trailing one.
    for (int col = grid->FixedCols(); col < grid->ColCount(); ++col) {
        grid->SetCells(col, row, QString());
        grid->SetObjects(col, row, QVariant());
    }
}

int IntOf(TdvSQLQuery *query, const char *name)
{
    // A result set without the named column yields 0 here, and an empty string in TextOf, instead
    // of failing the load.
    Field *field = query->findField(QString::fromLatin1(name));
    return field ? field->asInteger() : 0;
}

QString TextOf(TdvSQLQuery *query, const char *name)
{
    Field *field = query->findField(QString::fromLatin1(name));
    return field ? field->asString() : QString();
}

} // namespace

// --- Vocabularies --------------------------------------------------------------------------------

QString TfrmJob::CategoryToLocal(const QString &serverName)
{
    // Exact, case-sensitive match on the stored name; a category not in the table is shown as
    // stored.
    for (const auto &category : Categories)
        if (serverName == QLatin1String(category.Server))
            return QString::fromUtf8(category.Local);
    return serverName;
}

QString TfrmJob::CategoryToServer(const QString &localName)
{
    // The reverse lookup: a typed text not in the table is sent to the server as it stands.
    for (const auto &category : Categories)
        if (localName == QString::fromUtf8(category.Local))
            return QString::fromLatin1(category.Server);
    return localName;
}

QString TfrmJob::StepActionText(int code)
{
    // Codes 1 to 4 as sp_help_jobstep reports them in on_success_action and on_fail_action; any
    // other code gives an empty cell.
    switch (code) {
    case 1:
        return QStringLiteral("成功を報告して終了");
    case 2:
        return QStringLiteral("失敗を報告して終了");
    case 3:
        return QStringLiteral("次のステップに進む");
    case 4:
        return ActionGoTo;
    default:
        return QString();
    }
}

QStringList TfrmJob::StepActionTexts()
{
    // Pick-list order: the next-step action first, then the two quit actions, the go-to action
    // last.
    return {StepActionText(3), StepActionText(1), StepActionText(2), StepActionText(4)};
}

QString TfrmJob::JobCaption(const TfrmObject *browser, const QString &owner, const QString &name)
{
    // The title an opened job window carries; Create compares titles built with it to find an open
    // window of the same job.
    return QStringLiteral("JOB - ") + browser->MakeConnCaption(owner, name, true);
}

int TfrmJob::DataRows(const TdvStringGrid *grid)
{
    // A grid holds the title row, the data rows and one trailing blank row, so a RowCount of 5
    // gives 3 data rows; qMax keeps a grid of only a title row at 0.
    return qMax(0, grid->RowCount() - 2);
}

QString TfrmJob::JobName() const
{
    return txtName->text();
}

// --- Creation ------------------------------------------------------------------------------------

TfrmJob *TfrmJob::Create(TfrmObject *owner, const QString &jobName)
{
    if (!owner || !frmMain)
        throw EAbort();
    // The open window of the job: the same job on the same connection, whoever owns it.
    if (!jobName.isEmpty()) {
        // The connection caption without owner or name, compared across windows so that the same
        // job opened from another list window on the same connection is found too.
        const QString connection = owner->MakeConnCaption(QString(), QString(), true);
        for (QWidget *child : frmMain->MdiChildren()) {
            auto *open = qobject_cast<TfrmJob *>(child);
            // New-job windows are skipped, and the title check requires the window to still show
            // this job as loaded; a match is brought to the front and the call ends with EAbort.
            if (open && !open->IsNew() && open->Browser()
                && open->Browser()->MakeConnCaption(QString(), QString(), true) == connection
                && open->JobName() == jobName
                && open->windowTitle()
                       == JobCaption(open->Browser(), open->cmbLogin->Text(), jobName)) {
                frmMain->ShowMdiChild(open);
                throw EAbort();
            }
        }
    }
    auto *form = new TfrmJob(owner, false);
    try {
        form->CreateTaskButton();
        form->SetImageIndex(97);
        form->PrepareQueries();
        // m_loading keeps the edit handlers from marking the form changed while name and login are
        // filled in.
        form->m_loading = true;
        form->txtName->setText(jobName);
        form->cmbLogin->SetText(owner->DataModule->GetUserName());
        form->m_loading = false;
        // An empty name makes a new-job window; pagObjectChange then loads the definition, which
        // for a new job only empties and prepares the grids.
        form->SetIsNew(jobName.isEmpty());
        form->MergeMenu(form->mnuTool);
        form->pagObjectChange();
    } catch (...) {
        // Any failure discards the half-built form before the exception goes on.
        form->Discard();
        throw;
    }
    form->ShowInFront();
    if (form->IsNew())
        form->txtName->setFocus();
    return form;
}

void TfrmJob::CreateScript(TfrmObject *owner, QIODevice *stream, const QString &jobName)
{
    if (!owner)
        throw EAbort();
    // The form never appears in the work space, and the unique_ptr deletes it when the function
    // leaves, including through the EAbort at its end.
    std::unique_ptr<TfrmJob> form(new TfrmJob(owner, true));
    form->SetImageIndex(97);
    form->txtName->setText(jobName);
    form->PrepareQueries();
    // ScriptMode makes LoadDefinition skip its error message and build the source whatever page is
    // shown; the drop option chooses the drop script over the create script.
    form->ScriptMode = true;
    form->pagObject->setCurrentWidget(form->tabDefine);
    form->LoadDefinition(ScriptOption.Drop);
    WriteScriptLines({form->txtSource->text()}, stream);
    throw EAbort();
}

TfrmJob::TfrmJob(TfrmObject *owner, bool scriptMode)
    : TdvForm(owner)
{
    CreateControls();
    ConnectHandlers();
    // A form that only writes a script is not placed in the main window.
    if (!scriptMode)
        PlaceInMainWindow(760, 540);
    Setup();
}

void TfrmJob::CreateControls()
{
    setObjectName(QStringLiteral("frmJob"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const auto action = [this](const char *name, const QString &caption, const QString &hint,
                               int image) {
        auto *a = new QAction(TfrmMain::imgMain(image), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    // The same actions serve the toolbar buttons and mnuTool, and UpdateActions sets their enabled
    // state.
    actCompile = action("actCompile", QStringLiteral("作成(&C)"),
                        QStringLiteral("ジョブの変更内容をサーバーに反映します。"), 15);
    actRun = action("actRun", QStringLiteral("実行(&R)"), QStringLiteral("ジョブを実行します。"),
                    28);
    actDelete = action("actDelete", QStringLiteral("削除(&D)"),
                       QStringLiteral("ジョブを削除します。"), 41);
    actRefresh = action("actRefresh", QStringLiteral("戻す(&R)"),
                        QStringLiteral("変更を取り消して最新の定義を表示します。"), 16);
    actExit = action("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42);

    tolCmd = CreateCommandBar();
    const std::pair<const char *, QAction *> commands[]
        = {{"btnCompile", actCompile}, {"btnRun", actRun}, {"btnDelete", actDelete},
           {"btnRefresh", actRefresh}, {"btnExit", actExit}};
    for (const auto &[name, command] : commands)
        AddCommandButton(tolCmd, name, command);
    cmbLogin = new TdvDropDownComboBox(this);
    cmbLogin->setObjectName(QStringLiteral("cmbLogin"));
    cmbLogin->setEditable(true);
    // NoInsert keeps typed text out of the list; the list is refilled from the server on each
    // drop-down.
    cmbLogin->setInsertPolicy(QComboBox::NoInsert);
    cmbLogin->setFixedWidth(140);
    cmbLogin->setMaxVisibleItems(20);
    pnlLogin = CaptionedPanel(tolCmd, "pnlLogin", QStringLiteral("ログイン"), cmbLogin);
    tolCmd->addWidget(pnlLogin);
    txtName = new TdvStrEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    // 128 characters, the length of a sysname.
    txtName->setMaxLength(128);
    txtName->setFixedWidth(220);
    pnlName = CaptionedPanel(tolCmd, "pnlName", QStringLiteral("名前"), txtName);
    tolCmd->addWidget(pnlName);
    layout->addWidget(tolCmd);

    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    tabDefine = new QWidget(pagObject);
    tabDefine->setObjectName(QStringLiteral("tabDefine"));
    tabSource = new QWidget(pagObject);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    pagObject->addTab(tabDefine, QStringLiteral("定義情報"));
    pagObject->addTab(tabSource, QStringLiteral("ソース"));
    layout->addWidget(pagObject, 1);

    // The definition page: category, enabled, description; the steps above the schedules.
    auto *define = new QVBoxLayout(tabDefine);
    define->setContentsMargins(4, 4, 4, 4);
    define->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->addWidget(new QLabel(QStringLiteral("カテゴリ"), tabDefine));
    cmbCategory = new TdvDropDownComboBox(tabDefine);
    cmbCategory->setObjectName(QStringLiteral("cmbCategory"));
    cmbCategory->setEditable(true);
    cmbCategory->setInsertPolicy(QComboBox::NoInsert);
    cmbCategory->setMinimumWidth(260);
    first->addWidget(cmbCategory);
    first->addSpacing(12);
    chkEnabled = new TdvCheckBox(QStringLiteral("有効"), tabDefine);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled->setChecked(true);
    first->addWidget(chkEnabled);
    first->addStretch(1);
    define->addLayout(first);
    auto *second = new QHBoxLayout;
    second->addWidget(new QLabel(QStringLiteral("コメント"), tabDefine));
    txtDescription = new TdvStrEdit(tabDefine);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    txtDescription->setMaxLength(512);
    txtDescription->SetCharCase(ecUpperCase);
    second->addWidget(txtDescription, 1);
    define->addLayout(second);

    splGrid = new QSplitter(Qt::Vertical, tabDefine);
    splGrid->setObjectName(QStringLiteral("splGrid"));
    // Neither grid can be collapsed; the steps get three parts of the height for every two of the
    // schedules.
    splGrid->setChildrenCollapsible(false);
    CreateStepGrid(splGrid);
    CreateScheduleGrid(splGrid);
    splGrid->setStretchFactor(0, 3);
    splGrid->setStretchFactor(1, 2);
    define->addWidget(splGrid, 1);

    auto *source = new QVBoxLayout(tabSource);
    source->setContentsMargins(0, 0, 0, 0);
    txtSource = new TdvMemo(tabSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    source->addWidget(txtSource);

    // Merged into the main window's menu by Create.
    mnuTool = new QMenu(QStringLiteral("JOB(&O)"), this);
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addAction(actCompile);
    mnuTool->addAction(actRun);
    mnuTool->addAction(actDelete);

    qryLogin = CreateQuery("qryLogin");
    qryJob = CreateQuery("qryJob");
    qrySQL = CreateQuery("qrySQL");
    qryStep = CreateQuery("qryStep");
    qryStep2 = CreateQuery("qryStep2");
    qrySchedule = CreateQuery("qrySchedule");
    qrySchedule2 = CreateQuery("qrySchedule2");
}

void TfrmJob::CreateStepGrid(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("ステップ"), panel));
    head->addSpacing(16);
    head->addWidget(new QLabel(QStringLiteral("開始ステップ"), panel));
    // Shows items as "number:name"; RebuildStartSteps refills it from the step grid on each
    // drop-down.
    cmbStartStep = new TdvDropDownComboBox(panel);
    cmbStartStep->setObjectName(QStringLiteral("cmbStartStep"));
    cmbStartStep->setEditable(true);
    cmbStartStep->setInsertPolicy(QComboBox::NoInsert);
    cmbStartStep->setMinimumWidth(220);
    head->addWidget(cmbStartStep);
    tlbStep = GridBar(panel, "tlbStep");
    btnColInsert = GridButton(tlbStep, "btnColInsert", QStringLiteral("ステップの挿入"), 39);
    btnColDelete = GridButton(tlbStep, "btnColDelete", QStringLiteral("ステップの削除"), 40);
    btnUP = GridButton(tlbStep, "btnUP", QStringLiteral("ステップを上へ移動"), 35);
    btnDown = GridButton(tlbStep, "btnDown", QStringLiteral("ステップを下へ移動"), 36);
    head->addWidget(tlbStep);
    head->addStretch(1);
    column->addLayout(head);
    grdStep = new TdvStringGrid(panel);
    grdStep->setObjectName(QStringLiteral("grdStep"));
    // One fixed column, which holds the step number that RenumberSteps and LoadSteps maintain.
    SetupGrid(grdStep, scCount, 1,
              {{" ", 20}, {"名前", 150}, {"種類", 80}, {"データベース", 150}, {"ユーザー", 80},
               {"コマンド", 150}, {"成功時", 140}, {"ステップ指定", 90}, {"失敗時", 140},
               {"ステップ指定", 90}, {"再試行回数", 80}, {"再試行間隔", 80}});
    column->addWidget(grdStep, 1);
}

void TfrmJob::CreateScheduleGrid(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("スケジュール"), panel));
    tlbSchedule = GridBar(panel, "tlbSchedule");
    btnInsSchedule
        = GridButton(tlbSchedule, "btnInsSchedule", QStringLiteral("スケジュールの追加"), 39);
    btnDelSchedule
        = GridButton(tlbSchedule, "btnDelSchedule", QStringLiteral("スケジュールの削除"), 40);
    head->addWidget(tlbSchedule);
    head->addStretch(1);
    column->addLayout(head);
    grdSchedule = new TdvStringGrid(panel);
    grdSchedule->setObjectName(QStringLiteral("grdSchedule"));
    // No fixed column: the schedule id in the first column is itself editable on servers of
    // version 9 and above.
    SetupGrid(grdSchedule, hcCount, 0,
              {{" ID", 50}, {"名前", 100}, {"単位", 120}, {"間隔", 50}, {"日付", 50},
               {"週", 50}, {"曜日", 100}, {"間隔", 100}, {"頻度", 70}, {"開始日", 90},
               {"開始時間", 72}, {"終了日", 90}, {"終了時間", 72}, {"有効", 50}});
    column->addWidget(grdSchedule, 1);
}

void TfrmJob::PrepareQueries()
{
    TfrmObject *browser = Browser();
    const auto joined = [](const QStringList &pieces) { return pieces.join(u' '); };
    // Version 9 and above read logins from sys.server_principals, older servers from syslogins;
    // both queries run in master and leave out ##MS_AgentSigningCertificate## by name.
    if (browser->ServerVersion >= 9)
        qryLogin->setSQL(
            browser->UseDatabaseSQL(QStringLiteral("master"))
            + joined({QStringLiteral("select o.name"),
                      QStringLiteral("from sys.server_principals o"),
                      QStringLiteral("where o.type in ('U', 'G', 'S', 'C', 'K')"),
                      QStringLiteral("AND o.principal_id not between 101 and 255"),
                      QStringLiteral("AND o.name <> N'##MS_AgentSigningCertificate##'"),
                      QStringLiteral("order by o.name")}));
    else
        qryLogin->setSQL(
            browser->UseDatabaseSQL(QStringLiteral("master"))
            + joined({QStringLiteral("select o.loginname from syslogins as o"),
                      QStringLiteral("where not o.name in "
                                     "(N'##MS_SQLResourceSigningCertificate##', "
                                     "N'##MS_SQLReplicationSigningCertificate##',"),
                      QStringLiteral("N'##MS_SQLAuthenticatorCertificate##', "
                                     "N'##MS_AgentSigningCertificate##')"),
                      QStringLiteral("order by o.loginname")}));
    // A temporary table captures sp_help_category's output so category names can be joined to
    // sysjobs, and nocount keeps the insert from sending a row count ahead of the select; columns
    // 0 to 4 are owner login, category, description, enabled and start step id, read by position
    // in LoadDefinition.
    qryJob->setSQL(joined(
        {QStringLiteral("set nocount on create table #Categorytemp (category_id int NOT NULL, "
                        "ceatgory_type sysname NOT NULL, name sysname NOT NULL)"),
         QStringLiteral("insert into #Categorytemp (category_id, ceatgory_type, name) exec "
                        "msdb.dbo.sp_help_category 'JOB'"),
         QStringLiteral("select suser_sname(jobs.owner_sid), Cat.name, jobs.description, "
                        "jobs.enabled, start_step_id"),
         QStringLiteral("FROM msdb.dbo.sysjobs AS jobs"),
         QStringLiteral("inner join #Categorytemp Cat on jobs.category_id = Cat.category_id"),
         QStringLiteral("where jobs.name = :NAME"),
         QStringLiteral("drop table #Categorytemp set nocount off")}));
    // qryStep lists all steps of the job; qryStep2 returns only the step numbered :JOBNUMB, used
    // to name the start step.
    qryStep->setSQL(QStringLiteral("EXEC msdb.dbo.sp_help_jobstep NULL, :JOBNAME"));
    qryStep2->setSQL(QStringLiteral("EXEC msdb.dbo.sp_help_jobstep NULL, :JOBNAME, :JOBNUMB"));
    qrySchedule->setSQL(QStringLiteral("EXEC msdb.dbo.sp_help_jobschedule Null, :JOBNAME"));
    // The same capture for sp_help_schedule, which lists the server's schedules; :ID2 set to "%"
    // matches every schedule_id through LIKE, a single id matches one schedule.
    qrySchedule2->setSQL(joined(
        {QStringLiteral("create table #tmp_sp_help_schedule"),
         QStringLiteral("(schedule_id int null, schedule_uid uniqueidentifier null, "
                        "schedule_name nvarchar(128) null,"),
         QStringLiteral("enabled int null, freq_type int null, freq_interval int null, "
                        "freq_subday_type int null,"),
         QStringLiteral("freq_subday_interval int null, freq_relative_interval int null, "
                        "freq_recurrence_factor int null,"),
         QStringLiteral("active_start_date int null, active_end_date int null, "
                        "active_start_time int null, active_end_time int null,"),
         QStringLiteral("date_created datetime null, schedule_description nvarchar(4000) "
                        "null, job_count int null)"),
         QStringLiteral("insert into #tmp_sp_help_schedule exec msdb.dbo.sp_help_schedule"),
         QStringLiteral("select schedule_id, schedule_name, enabled, freq_type, freq_interval, "
                        "freq_subday_type, freq_subday_interval,"),
         QStringLiteral("freq_relative_interval, freq_recurrence_factor, active_start_date, "
                        "active_end_date,"),
         QStringLiteral("active_start_time, active_end_time, schedule_uid from "
                        "#tmp_sp_help_schedule"),
         QStringLiteral("where schedule_id Like :ID2"),
         QStringLiteral("drop table #tmp_sp_help_schedule")}));
}

void TfrmJob::ConnectHandlers()
{
    SetCommandHandler(actCompile, Guarded([this] { Compile(actCompile); }));
    SetCommandHandler(actRun, Guarded([this] { actRunExecute(); }));
    SetCommandHandler(actDelete, Guarded([this] { actDeleteExecute(); }));
    SetCommandHandler(actRefresh, Guarded([this] { Reload(actRefresh); }));
    SetCommandHandler(actExit, [this] { Frame()->close(); });

    // Every edit signal goes through this check, so values set while m_loading is true never mark
    // the form changed.
    const auto edited = [this] {
        if (!m_loading)
            MarkChanged(true);
    };
    connect(cmbLogin, &QComboBox::editTextChanged, this, edited);
    connect(txtName, &QLineEdit::textChanged, this, edited);
    connect(cmbCategory, &QComboBox::editTextChanged, this, edited);
    connect(txtDescription, &QLineEdit::textChanged, this, edited);
    connect(cmbStartStep, &QComboBox::editTextChanged, this, edited);
    connect(txtSource, &QsciScintilla::textChanged, this, edited);
    // clicked rather than toggled, so setChecked in LoadDefinition is not taken for an edit.
    connect(chkEnabled, &QCheckBox::clicked, this, edited);

    // Refreshes the login list on each drop-down; the typed text is saved and set back, and the
    // signal blocker keeps clear and addItems from marking the form changed.
    cmbLogin->OnDropDown = Guarded([this] {
        const QString text = cmbLogin->Text();
        QStringList names;
        qryLogin->close();
        qryLogin->open();
        const auto close = qScopeGuard([this] { qryLogin->close(); });
        for (; !qryLogin->eof(); qryLogin->next())
            names << qryLogin->field(0).asString();
        const QSignalBlocker blocker(cmbLogin);
        cmbLogin->clear();
        cmbLogin->addItems(names);
        cmbLogin->SetText(text);
    });
    cmbCategory->OnDropDown = Guarded([this] {
        const QString text = cmbCategory->Text();
        QStringList names;
        TdvSQLQuery *query
            = Browser()->OpenQuery(QStringLiteral("EXEC msdb.dbo.sp_help_category 'JOB'"));
        const auto close = qScopeGuard([query] { query->close(); });
        // Column 2 of sp_help_category holds the name, shown in its local text.
        for (; !query->eof(); query->next())
            names << CategoryToLocal(query->field(2).asString());
        const QSignalBlocker blocker(cmbCategory);
        cmbCategory->clear();
        cmbCategory->addItems(names);
        cmbCategory->SetText(text);
    });
    cmbStartStep->OnDropDown = [this] { RebuildStartSteps(); };

    connect(pagObject, &QTabWidget::currentChanged, this, [this](int target) {
        if (m_paging)
            return;
        Guarded([this, target] {
            if (Changed()) {
                {
                    // The tab is first put back on the page it came from, with signals blocked so
                    // this handler does not run again, because the answer may keep the user there.
                    const QSignalBlocker blocker(pagObject);
                    pagObject->setCurrentIndex(m_page);
                }
                const int answer = ShowMessageBox(
                    QStringLiteral("情報が変更されています。コンパイルしますか？"),
                    MB_ICONQUESTION | MB_YESNOCANCEL);
                // Cancel keeps the old page; Yes compiles; No drops the change flag, and the
                // reload below then discards the edits.
                if (answer == IDCANCEL)
                    return;
                if (answer == IDYES)
                    Compile(this);
                else
                    MarkChanged(false);
                // A compile that failed or was cancelled in the preview leaves the form changed,
                // so the old page stays.
                if (Changed())
                    return;
                const QSignalBlocker blocker(pagObject);
                pagObject->setCurrentIndex(target);
            }
            // m_page records the page now shown, the one returned to when a later switch is
            // refused; every accepted switch reloads, and on the source tab LoadDefinition also
            // builds the script.
            m_page = pagObject->currentIndex();
            pagObjectChange();
        })();
    });

    connect(btnColInsert, &QToolButton::clicked, this, Guarded([this] { btnColInsertClick(); }));
    connect(btnColDelete, &QToolButton::clicked, this, Guarded([this] { btnColDeleteClick(); }));
    connect(btnUP, &QToolButton::clicked, this, Guarded([this] { btnUPClick(); }));
    connect(btnDown, &QToolButton::clicked, this, Guarded([this] { btnDownClick(); }));
    connect(btnInsSchedule, &QToolButton::clicked, this,
            Guarded([this] { btnInsScheduleClick(); }));
    connect(btnDelSchedule, &QToolButton::clicked, this,
            Guarded([this] { btnDelScheduleClick(); }));

    // The step grid.
    grdStep->OnSelectCell = [this](QObject *, int col, int row, bool &) {
        // Editing is switched per selected cell, so a read-only cell never opens an editor.
        const TGridOptions options = grdStep->Options();
        grdStep->SetOptions(StepCellEditable(col, row) ? options | goEditing
                                                       : options & ~TGridOptions(goEditing));
    };
    grdStep->OnDrawCell = [this](QObject *, int col, int row, QPainter &canvas, const QRect &rect,
                                 TGridDrawState) {
        // The title row, the number column and editable cells keep the grid's own drawing; other
        // cells are painted in button colours to show they are read-only.
        if (row < 1 || col < 1 || StepCellEditable(col, row))
            return;
        canvas.fillRect(rect, palette().color(QPalette::Button));
        canvas.setPen(palette().color(QPalette::ButtonText));
        canvas.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                        grdStep->Cells(col, row));
    };
    grdStep->OnGetPickListitems = [this](int col, int row, QStringList &items) {
        items.clear();
        // The database column offers the server's databases; the user column offers the users of
        // the row's database, an empty list when none is set or the lookup fails; the action
        // columns offer the four action texts.
        if (col == scDatabase) {
            Guarded([this, &items] { Browser()->GetDatabaseList(items); })();
        } else if (col == scUser) {
            const QString database = grdStep->Cells(scDatabase, row);
            if (!database.isEmpty()) {
                try {
                    Browser()->GetUserList(items, database, true);
                } catch (const Exception &) {
                    items.clear();
                }
            }
        } else if (col == scSuccess || col == scFail) {
            items = StepActionTexts();
        }
    };
    grdStep->OnBeforeSetEditText = [this](QObject *, int col, int row, const QString &) {
        // Kept so OnSetEditText marks a change only when the text really differs.
        m_oldStepText = grdStep->Cells(col, row);
    };
    grdStep->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        if (col == scSuccess || col == scFail)
            grdStep->viewport()->update();
        // Typing into the trailing blank row makes it a data row: a new blank row is appended and
        // the edited row gets subsystem TSQL unless that column is what was typed. Example:
        // RowCount 3 (title, one step, blank) and typing in row 2 give RowCount 4, row 2 numbered
        // 2 and row 3 blank.
        if (row == grdStep->RowCount() - 1 && !value.isEmpty()) {
            grdStep->SetRowCount(grdStep->RowCount() + 1);
            EmptyRow(grdStep, grdStep->RowCount() - 1);
            if (col != scSubsystem)
                grdStep->SetCells(scSubsystem, row, QStringLiteral("TSQL"));
        }
        RenumberSteps();
        if (value != m_oldStepText)
            MarkChanged(true);
    };
    grdStep->OnEditButtonClick = [this](QObject *) { Guarded([this] { grdStepEditButtonClick(); })(); };

    // The schedule grid.
    grdSchedule->OnSelectCell = [this](QObject *, int col, int row, bool &) {
        const TGridOptions options = grdSchedule->Options();
        // The enabled column is a checkbox column (set in LoadDefinition) and is never switched
        // into text editing.
        const bool editable = ScheduleCellEditable(col, row) && col != hcEnabled;
        // For a weekly row the weekday cell opens the day dialog through its ellipsis button; for
        // other types it offers the relative day list.
        if (col == hcWeekday)
            grdSchedule->SetColumnStyle(hcWeekday, grdSchedule->Cells(hcType, row) == Weekly
                                                       ? geEllipsis
                                                       : gePickList);
        grdSchedule->SetOptions(editable ? options | goEditing
                                         : options & ~TGridOptions(goEditing));
    };
    grdSchedule->OnDrawCell = [this](QObject *, int col, int row, QPainter &canvas,
                                     const QRect &rect, TGridDrawState) {
        // Only data rows and the columns from hcInterval through hcEndTime are greyed when
        // read-only.
        if (row < 1 || row > DataRows(grdSchedule) || col < hcInterval || col > hcEndTime
            || ScheduleCellEditable(col, row))
            return;
        canvas.fillRect(rect, palette().color(QPalette::Button));
        canvas.setPen(palette().color(QPalette::ButtonText));
        canvas.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                        grdSchedule->Cells(col, row));
    };
    grdSchedule->OnGetPickListitems = [this](int col, int, QStringList &items) {
        items.clear();
        switch (col) {
        case hcId:
            // Ids already in the grid are left out, so one schedule cannot be attached twice; the
            // leading empty entry lets an id be cleared.
            Guarded([this, &items] {
                QStringList held;
                for (int row = 1; row <= DataRows(grdSchedule); ++row)
                    held << grdSchedule->Cells(hcId, row);
                items << QString();
                qrySchedule2->close();
                qrySchedule2->paramByName(QStringLiteral("ID2")).setAsString(QStringLiteral("%"));
                qrySchedule2->open();
                const auto close = qScopeGuard([this] { qrySchedule2->close(); });
                for (; !qrySchedule2->eof(); qrySchedule2->next()) {
                    const QString id = qrySchedule2->field(0).asString();
                    if (!held.contains(id))
                        items << id;
                }
            })();
            break;
        case hcType:
            items = FrequencyTypeTexts();
            break;
        case hcWeek:
            items = RelativeWeekTexts();
            break;
        case hcWeekday:
            items = RelativeDayTexts();
            break;
        case hcSubdayType:
            items = SubdayTypeTexts();
            break;
        default:
            break;
        }
    };
    grdSchedule->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        Guarded([this, col, row, value] {
            // As in the step grid, typing into the trailing blank row appends another; the new
            // schedule starts enabled.
            if (row == grdSchedule->RowCount() - 1 && !value.isEmpty()) {
                grdSchedule->SetRowCount(grdSchedule->RowCount() + 1);
                EmptyRow(grdSchedule, grdSchedule->RowCount() - 1);
                grdSchedule->SetCells(hcEnabled, row, QStringLiteral("1"));
            }
            // Choosing the weekly type sets the mask to 1, day 0 only, so a weekly row never has
            // an empty day set.
            if (col == hcType && value == Weekly) {
                grdSchedule->SetObjects(hcWeekday, row, 1);
                grdSchedule->SetCells(hcWeekday, row, DayMaskText(1));
            }
            // On version 9 and above an entered id fills the row from that shared schedule; any
            // other edit sets the id cell's object to true, the flag that the schedule is written
            // back with the job.
            if (col == hcId && !value.isEmpty() && Browser()->ServerVersion >= 9)
                FillSharedSchedule(row, value);
            else
                grdSchedule->SetObjects(hcId, row, true);
            grdSchedule->viewport()->update();
            // Compared with the snapshot SaveOriginal took after loading, so typing a cell back to
            // its loaded value does not mark the form.
            if (grdSchedule->Cells(col, row) != grdSchedule->GetOriginalCell(col, row))
                MarkChanged(true);
        })();
    };
    grdSchedule->OnEditButtonClick
        = [this](QObject *) { Guarded([this] { grdScheduleEditButtonClick(); })(); };
}

// --- State -----------------------------------------------------------------------------------------

void TfrmJob::MarkChanged(bool value)
{
    SetChanged(value);
    UpdateActions();
}

void TfrmJob::UpdateActions()
{
    actCompile->setEnabled(Changed());
    // Running needs a saved, unchanged job, because the monitor runs what the server holds.
    actRun->setEnabled(!Changed() && !IsNew());
    actDelete->setEnabled(!IsNew());
}

void TfrmJob::ShowCaptions()
{
    if (IsNew()) {
        setWindowTitle(QStringLiteral("JOB - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else {
        setWindowTitle(JobCaption(Browser(), cmbLogin->Text(), JobName()));
        SetTaskCaption(JobName());
    }
}

void TfrmJob::ChangedIsNew()
{
    ShowCaptions();
    // Login and name can be typed only for a new job; an existing job's are fixed, and a new job
    // has no source tab.
    pnlLogin->setEnabled(IsNew());
    pnlName->setEnabled(IsNew());
    pagObject->setTabVisible(pagObject->indexOf(tabSource), !IsNew());
    UpdateActions();
}

bool TfrmJob::NeedsRebuild() const
{
    // A new job, script mode and the source tab need a full drop-and-create script; otherwise
    // Compile builds an alter script from the definition page.
    return IsNew() || ScriptMode || pagObject->currentWidget() == tabSource;
}

void TfrmJob::LoadLayout()
{
    LoadFrameLayout(LayoutName);
}

void TfrmJob::SaveLayout()
{
    SaveFrameLayout(LayoutName);
}

void TfrmJob::WMCodeAssist(TCodeAssistEvent *event)
{
    // Code assist in the source memo, run through qrySQL.
    RunCodeAssistFor(event, txtSource, qrySQL);
}

void TfrmJob::pagObjectChange()
{
    // Every page change reloads the definition from the server.
    LoadDefinition(false);
}

void TfrmJob::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // With no unsaved changes the reload runs without asking.
    if (Changed()
        && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                          MB_ICONQUESTION | MB_YESNO)
               != IDYES)
        return;
    LoadDefinition(false);
}

// --- Loading -------------------------------------------------------------------------------------

void TfrmJob::LoadDefinition(bool drop)
{
    TWaitCursor wait;
    // The guard hides the grid editors, clears m_loading and clears the change flag however the
    // load ends, the EAbort below included.
    m_loading = true;
    const auto done = qScopeGuard([this] {
        grdStep->HideEditor();
        grdSchedule->HideEditor();
        m_loading = false;
        MarkChanged(false);
    });
    // 1. The job.
    if (!IsNew()) {
        qryJob->close();
        qryJob->paramByName(QStringLiteral("NAME")).setAsString(JobName());
        qryJob->open();
        const auto closeJob = qScopeGuard([this] { qryJob->close(); });
        // The job is not on the server: message unless in script mode, EAbort either way.
        if (qryJob->eof()) {
            if (!ScriptMode)
                ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
            throw EAbort();
        }
        cmbLogin->SetText(qryJob->field(0).asString());
        cmbCategory->SetText(CategoryToLocal(qryJob->field(1).asString()));
        txtDescription->setText(qryJob->field(2).asString());
        chkEnabled->setChecked(qryJob->field(3).asString() == QLatin1String("1"));
        const QString startStep = qryJob->field(4).asString();
        qryJob->close();
        cmbStartStep->clear();
        try {
            qryStep2->close();
            qryStep2->paramByName(QStringLiteral("JOBNAME")).setAsString(JobName());
            // The start step is shown as "id:name"; if the lookup fails or finds no row, the combo
            // stays empty.
            qryStep2->paramByName(QStringLiteral("JOBNUMB")).setAsString(startStep);
            qryStep2->open();
            if (!qryStep2->eof())
                cmbStartStep->SetText(startStep + u':' + qryStep2->field(1).asString());
            qryStep2->close();
        } catch (const Exception &) {
            qryStep2->close();
        }
        txtDescription->SaveValue();
    }

    // 2. The grids empty, their editors set up.
    EmptyGrid(grdStep);
    EmptyGrid(grdSchedule);
    // Editor styles are set again after EmptyGrid on every load; the id pick list only where
    // shared schedules exist, version 9 and above.
    for (int col : {scDatabase, scUser, scSuccess, scFail})
        grdStep->SetColumnStyle(col, gePickList);
    grdStep->SetColumnStyle(scCommand, geEllipsis);
    if (Browser()->ServerVersion >= 9)
        grdSchedule->SetColumnStyle(hcId, gePickList);
    for (int col : {hcType, hcWeek, hcSubdayType})
        grdSchedule->SetColumnStyle(col, gePickList);
    grdSchedule->SetColumnStyle(hcEnabled, geCheckBox);
    // LoadSteps refills this list with the steps as read from the server.
    m_loadedSteps.clear();

    // 3. Steps and schedules.
    if (!IsNew()) {
        LoadSteps();
        LoadSchedules();
    }

    // 4. The start steps, the schedule snapshot.
    RebuildStartSteps();
    grdStep->viewport()->update();
    grdSchedule->viewport()->update();
    // Snapshot used by OnSetEditText, together with the number of schedules loaded.
    grdSchedule->SaveOriginal();
    m_loadedScheduleCount = DataRows(grdSchedule);
    ShowCaptions();

    // 5. The source.
    if (pagObject->currentWidget() == tabSource || ScriptMode) {
        QStringList lines;
        // Source is built only when shown or scripting; drop chooses the drop script.
        if (drop)
            MakeDropScript(lines);
        else
            MakeCreateScript(lines);
        txtSource->setText(lines.join(QStringLiteral("\r\n")));
        // The undo history is emptied so Undo cannot go back to text from before the load.
        txtSource->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        txtSource->setCursorPosition(0, 0);
    }
}

void TfrmJob::LoadSteps()
{
    int steps = 0;
    // The guard runs on an exception too: the grid ends with the rows read plus title and trailing
    // blank row, the blank row emptied; three steps give RowCount 5 with row 4 blank.
    const auto end = qScopeGuard([this, &steps] {
        qryStep->close();
        grdStep->SetRowCount(steps + 2);
        EmptyRow(grdStep, steps + 1);
    });
    qryStep->close();
    qryStep->paramByName(QStringLiteral("JOBNAME")).setAsString(JobName());
    qryStep->open();
    for (; !qryStep->eof(); qryStep->next()) {
        const int row = ++steps;
        // RowCount runs one row ahead of the row being filled, so a blank row always follows it.
        grdStep->SetRowCount(row + 2);
        TLoadedStep step;
        step.Id = IntOf(qryStep, "step_id");
        // The number column shows the server's step_id; the name cell's object keeps it as well,
        // and SwapSteps moves objects from scName on, so the id stays with its step when rows
        // move.
        grdStep->SetCells(scNumber, row, QString::number(step.Id));
        grdStep->SetCells(scName, row, TextOf(qryStep, "step_name"));
        grdStep->SetObjects(scName, row, step.Id);
        grdStep->SetCells(scSubsystem, row, TextOf(qryStep, "subsystem"));
        grdStep->SetCells(scDatabase, row, TextOf(qryStep, "database_name"));
        grdStep->SetCells(scUser, row, TextOf(qryStep, "database_user_name"));
        grdStep->SetCells(scCommand, row, TextOf(qryStep, "command"));
        const int success = IntOf(qryStep, "on_success_action");
        grdStep->SetCells(scSuccess, row, StepActionText(success));
        // The target step is shown only for the go-to action, code 4.
        grdStep->SetCells(scSuccessStep, row,
                          success == 4 ? TextOf(qryStep, "on_success_step_id") : QString());
        const int fail = IntOf(qryStep, "on_fail_action");
        grdStep->SetCells(scFail, row, StepActionText(fail));
        grdStep->SetCells(scFailStep, row,
                          fail == 4 ? TextOf(qryStep, "on_fail_step_id") : QString());
        grdStep->SetCells(scRetryAttempts, row, TextOf(qryStep, "retry_attempts"));
        grdStep->SetCells(scRetryInterval, row, TextOf(qryStep, "retry_interval"));
        // TLoadedStep keeps the visible cells from scName on plus step values the grid does not
        // show, such as flags, output file name and proxy.
        step.Cells = grdStep->Rows(row).mid(scName);
        step.Flags = IntOf(qryStep, "flags");
        step.CmdExecSuccessCode = IntOf(qryStep, "cmdexec_success_code");
        step.OsRunPriority = IntOf(qryStep, "os_run_priority");
        step.Server = TextOf(qryStep, "server").trimmed();
        step.OutputFileName = TextOf(qryStep, "output_file_name");
        step.ProxyId = TextOf(qryStep, "proxy_id").trimmed();
        m_loadedSteps << step;
    }
}

void TfrmJob::SetScheduleRow(int row, const QString &id, const QString &name,
                             const TScheduleValues &values)
{
    grdSchedule->SetCells(hcId, row, id);
    grdSchedule->SetCells(hcName, row, name);
    grdSchedule->SetCells(hcType, row, values.FreqType);
    grdSchedule->SetCells(hcInterval, row, values.Interval);
    grdSchedule->SetCells(hcDay, row, values.DayOfMonth);
    grdSchedule->SetCells(hcWeek, row, values.RelativeWeek);
    const bool weekly = values.FreqType == Weekly;
    // Weekly rows keep the day bit mask as the cell's object and show its text; other types show
    // the relative day and hold no object.
    grdSchedule->SetObjects(hcWeekday, row, weekly ? QVariant(values.WeekdayMask) : QVariant());
    grdSchedule->SetCells(hcWeekday, row,
                          weekly ? DayMaskText(values.WeekdayMask) : values.RelativeDay);
    grdSchedule->SetCells(hcSubdayInterval, row, values.SubdayInterval);
    grdSchedule->SetCells(hcSubdayType, row, values.SubdayType);
    grdSchedule->SetCells(hcStartDate, row, values.StartDate);
    grdSchedule->SetCells(hcStartTime, row, values.StartTime);
    grdSchedule->SetCells(hcEndDate, row, values.EndDate);
    grdSchedule->SetCells(hcEndTime, row, values.EndTime);
    grdSchedule->SetCells(hcEnabled, row, values.Enabled ? QStringLiteral("1") : QString());
    // false on the id cell marks the row as loaded and unedited; edits set it to true.
    grdSchedule->SetObjects(hcId, row, false);
}

void TfrmJob::LoadSchedules()
{
    int schedules = 0;
    const auto end = qScopeGuard([this, &schedules] {
        qrySchedule->close();
        grdSchedule->SetRowCount(schedules + 2);
        EmptyRow(grdSchedule, schedules + 1);
    });
    qrySchedule->close();
    qrySchedule->paramByName(QStringLiteral("JOBNAME")).setAsString(JobName());
    qrySchedule->open();
    for (; !qrySchedule->eof(); qrySchedule->next()) {
        const int row = ++schedules;
        grdSchedule->SetRowCount(row + 2);
        // Columns 0 and 1 are the schedule's id and name; ReadScheduleRow reads its values from
        // column 2 on.
        SetScheduleRow(row, qrySchedule->field(0).asString(), qrySchedule->field(1).asString(),
                       ScheduleValuesOf(ReadScheduleRow(*qrySchedule, 2)));
    }
}

void TfrmJob::FillSharedSchedule(int row, const QString &id)
{
    qrySchedule2->close();
    qrySchedule2->paramByName(QStringLiteral("ID2")).setAsString(id);
    qrySchedule2->open();
    const auto close = qScopeGuard([this] { qrySchedule2->close(); });
    // An id with no schedule behind it keeps the row as typed and flags it for writing back.
    if (qrySchedule2->eof()) {
        grdSchedule->SetObjects(hcId, row, true);
        return;
    }
    SetScheduleRow(row, id, qrySchedule2->field(1).asString(),
                   ScheduleValuesOf(ReadScheduleRow(*qrySchedule2, 2)));
}

void TfrmJob::RebuildStartSteps()
{
    const QString text = cmbStartStep->Text();
    // m_loading is saved and restored rather than cleared, so a call from LoadDefinition leaves
    // the form loading until LoadDefinition's guard ends it, while clear and SetText here never
    // mark an edit.
    const bool loading = m_loading;
    m_loading = true;
    // One "number:name" item per data row; the trailing blank row is not offered.
    cmbStartStep->clear();
    for (int row = 1; row <= DataRows(grdStep); ++row)
        cmbStartStep->addItem(grdStep->Cells(scNumber, row) + u':' + grdStep->Cells(scName, row));
    cmbStartStep->SetText(text);
    m_loading = loading;
}

// --- Step grid ------------------------------------------------------------------------------------

bool TfrmJob::StepCellEditable(int col, int row) const
{
    const QString subsystem = grdStep->Cells(scSubsystem, row);
    // The title row, the number column and the subsystem column are never editable; a row of
    // another subsystem, such as CmdExec, is wholly read-only, while a new row with an empty
    // subsystem is editable.
    if (row < 1 || col < 1 || col == scSubsystem
        || !(subsystem.isEmpty() || subsystem == QLatin1String("TSQL")))
        return false;
    // The step-number columns are editable only when their action is the go-to action.
    if (col == scSuccessStep)
        return grdStep->Cells(scSuccess, row) == ActionGoTo;
    if (col == scFailStep)
        return grdStep->Cells(scFail, row) == ActionGoTo;
    return true;
}

void TfrmJob::RenumberSteps()
{
    // Every row but the trailing blank one is numbered by position, replacing loaded step_ids:
    // RowCount 4 gives "1", "2" and an empty row 3.
    for (int row = 1; row < grdStep->RowCount(); ++row)
        grdStep->SetCells(scNumber, row, row < grdStep->RowCount() - 1 ? QString::number(row)
                                                                       : QString());
}

void TfrmJob::grdStepEditButtonClick()
{
    const int row = grdStep->Row();
    if (grdStep->Col() != scCommand || !StepCellEditable(scCommand, row))
        return;
    QString command = grdStep->Cells(scCommand, row);
    // Opens the SQL editor on the row's database; only a result of 1 with changed text is written
    // back into the cell.
    if (TfrmSqlMemo::Execute(Browser(), grdStep->Cells(scDatabase, row), command) == 1
        && command != grdStep->Cells(scCommand, row))
        grdStep->SetEditText(scCommand, row, command);
}

void TfrmJob::btnColInsertClick()
{
    const int row = grdStep->Row();
    // Inserts above the current row with subsystem TSQL; the empty row does not mark the form
    // changed, typing into it does.
    grdStep->InsertRow(row);
    EmptyRow(grdStep, row);
    grdStep->SetCells(scSubsystem, row, QStringLiteral("TSQL"));
    RenumberSteps();
}

void TfrmJob::btnColDeleteClick()
{
    const int row = grdStep->Row();
    // Only data rows are deleted; if the selection then sits on the trailing blank row, that row
    // is emptied again.
    if (row >= 1 && row <= DataRows(grdStep)) {
        grdStep->DeleteRow(row);
        MarkChanged(true);
    }
    if (grdStep->Row() == grdStep->RowCount() - 1)
        EmptyRow(grdStep, grdStep->Row());
    RenumberSteps();
}

void TfrmJob::SwapSteps(int a, int b)
{
    // Columns from scName on are swapped, so the number stays with the position while names,
    // values and the step id move; the focus follows the moved row.
    for (int col = scName; col < scCount; ++col) {
        const QString text = grdStep->Cells(col, a);
        const QVariant value = grdStep->Objects(col, a);
        grdStep->SetCells(col, a, grdStep->Cells(col, b));
        grdStep->SetObjects(col, a, grdStep->Objects(col, b));
        grdStep->SetCells(col, b, text);
        grdStep->SetObjects(col, b, value);
    }
    grdStep->FocusCell(grdStep->Col(), b);
    MarkChanged(true);
}

void TfrmJob::btnUPClick()
{
    const int row = grdStep->Row();
    // With 3 data rows, Up acts on rows 2 and 3 and Down on rows 1 and 2; the trailing blank row
    // never moves.
    if (row >= 2 && row <= DataRows(grdStep))
        SwapSteps(row, row - 1);
}

void TfrmJob::btnDownClick()
{
    const int row = grdStep->Row();
    if (row >= 1 && row < DataRows(grdStep))
        SwapSteps(row, row + 1);
}

// --- Schedule grid --------------------------------------------------------------------------------

bool TfrmJob::ScheduleCellEditable(int col, int row) const
{
    if (row < 1)
        return false;
    const QString type = grdSchedule->Cells(hcType, row);
    // Types are told apart by their shown text: the four recurring types allow intervals, the two
    // event types have no start or end.
    const bool recurring = type == QStringLiteral("日ごと") || type == Weekly
                           || type == QStringLiteral("月ごと(日付指定)") || type == MonthlyRelative;
    const bool event = type == QStringLiteral("SQLServerAgent起動時")
                       || type == QStringLiteral("CPUアイドル時");
    const QString subday = grdSchedule->Cells(hcSubdayType, row);
    switch (col) {
    case hcId:
        // The id is editable only with a list window on a server of version 9 or above.
        return Browser() && Browser()->ServerVersion >= 9;
    case hcName:
    case hcType:
    case hcEnabled:
        return true;
    case hcInterval:
    case hcSubdayType:
        return recurring;
    case hcDay:
        return type == QStringLiteral("月ごと(日付指定)");
    case hcWeek:
        return type == MonthlyRelative;
    case hcWeekday:
        return type == Weekly || type == MonthlyRelative;
    case hcSubdayInterval:
        return recurring
               && (subday == QStringLiteral("時間指定") || subday == QStringLiteral("分指定"));
    case hcStartDate:
    case hcStartTime:
        return !event;
    case hcEndDate:
    case hcEndTime:
        // End date and time apply only to recurring, non-event schedules whose type and subday
        // type are not one-time.
        return !event && type != QStringLiteral("1回のみ") && subday != QStringLiteral("1回のみ");
    default:
        return false;
    }
}

void TfrmJob::grdScheduleEditButtonClick()
{
    const int row = grdSchedule->Row();
    if (grdSchedule->Col() == hcWeekday && grdSchedule->Cells(hcType, row) == Weekly)
        EditWeekdays(row);
}

void TfrmJob::EditWeekdays(int row)
{
    // Bit n of the mask is day n of WeekdayLongNames; a mask of 5 checks days 0 and 2.
    const int mask = grdSchedule->Objects(hcWeekday, row).toInt();
    bool days[7];
    TCheckEntries checks;
    for (int day = 0; day < 7; ++day) {
        days[day] = mask & (1 << day);
        // The dialog writes each box's state back through the pointer into days.
        checks << TCheckEntry{WeekdayLongNames().at(day), &days[day]};
    }
    if (MessageDlgWithChecks(QStringLiteral("曜日の設定"),
                             MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2, checks)
        != IDOK)
        return;
    int chosen = 0;
    for (int day = 0; day < 7; ++day)
        if (days[day])
            chosen |= 1 << day;
    // At least one day must be chosen; the old mask stays.
    if (chosen == 0) {
        ShowMessageBox(QStringLiteral("曜日はどれか一日を必ず選択してください"), MB_ICONQUESTION);
        return;
    }
    // The same text means the same days: nothing is marked changed.
    if (DayMaskText(chosen) == grdSchedule->Cells(hcWeekday, row))
        return;
    grdSchedule->SetObjects(hcWeekday, row, chosen);
    grdSchedule->SetCells(hcWeekday, row, DayMaskText(chosen));
    // The schedule's days changed: a shared schedule is updated with the job.
    grdSchedule->SetObjects(hcId, row, true);
    MarkChanged(true);
}

void TfrmJob::btnInsScheduleClick()
{
    const int row = grdSchedule->Row();
    grdSchedule->InsertRow(row);
    EmptyRow(grdSchedule, row);
}

void TfrmJob::btnDelScheduleClick()
{
    const int row = grdSchedule->Row();
    if (row >= 1 && row <= DataRows(grdSchedule)) {
        grdSchedule->DeleteRow(row);
        MarkChanged(true);
    }
    if (grdSchedule->Row() == grdSchedule->RowCount() - 1)
        EmptyRow(grdSchedule, grdSchedule->Row());
}

// --- Compile, delete, run -------------------------------------------------------------------------

void TfrmJob::CheckInput()
{
    // refuse shows the message, focuses the control and throws EAbort, so the first failing check
    // ends CheckInput.
    const auto refuse = [](const QString &message, QWidget *focus) {
        ShowMessageBox(message, MB_ICONWARNING);
        focus->setFocus();
        throw EAbort();
    };
    if (txtName->IsEmpty())
        refuse(QStringLiteral("名前を入力して下さい。"), txtName);
    if (cmbLogin->Text().trimmed().isEmpty())
        refuse(QStringLiteral("ログイン名を入力して下さい。"), cmbLogin);
    if (cmbCategory->IsEmpty())
        refuse(QStringLiteral("カテゴリ名を入力して下さい。"), cmbCategory);
    for (int row = 1; row <= DataRows(grdStep); ++row) {
        // A step row without a name is refused only when another column except the subsystem holds
        // text; the subsystem is skipped because it is filled in automatically, and wholly blank
        // rows pass.
        if (!grdStep->Cells(scName, row).isEmpty())
            continue;
        for (int col = scName; col < scCount; ++col)
            if (col != scSubsystem && !grdStep->Cells(col, row).isEmpty()) {
                grdStep->FocusCell(scName, row);
                refuse(QStringLiteral("ステップ名を入力して下さい。"), grdStep);
            }
    }
}

void TfrmJob::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    // Pending editor text is committed first so the checks and the script see it.
    ExitActiveControl();
    grdStep->CommitEditorText();
    grdSchedule->CommitEditorText();
    CheckInput();

    QStringList lines;
    try {
        // An existing job that needs a rebuild is dropped first; the definition page then adds
        // create or alter statements, while the source page sends its text split into statements.
        if (!IsNew() && NeedsRebuild())
            MakeDropScript(lines);
        if (pagObject->currentWidget() == tabDefine) {
            if (NeedsRebuild())
                MakeCreateScript(lines);
            else
                MakeAlterScript(lines);
        } else {
            lines << SplitScriptLines({txtSource->text()});
        }
    } catch (const EJobCellValue &error) {
        // A script builder reports a bad cell value with its grid and position, and that cell is
        // focused for the user.
        ShowMessageBox(error.message(), MB_ICONWARNING);
        error.Grid->FocusCell(error.Col, error.Row);
        error.Grid->setFocus();
        throw EAbort();
    }

    // An empty script means nothing differs from the server; the definition is reloaded.
    if (lines.join(QString()).trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), MB_ICONWARNING);
        SetIsNew(false);
        LoadDefinition(false);
        return;
    }
    // Cancelled in the preview: nothing runs and the edits stay.
    if (!TfrmDDLPreview::Preview(lines, QString(), JobName(), QString()))
        return;
    try {
        TfrmObject *browser = Browser();
        // SaveSourceBefore and SaveSourceAfter bracket the execution, the former only for a job
        // that already exists.
        if (!IsNew())
            browser->SaveSourceBefore(QString(), QString(), 97, JobName());
        {
            // The guard waits for the execution window to close even when Execute throws.
            const auto wait = qScopeGuard([] { TfrmDDLExec::WaitClosed(); });
            TfrmDDLExec::Execute(browser, lines);
        }
        browser->SaveSourceAfter(QString(), QString(), 97, JobName());
        SetIsNew(false);
        LoadDefinition(false);
    } catch (const std::exception &error) {
        // A failure is shown and the form keeps its edits without reloading.
        ShowExceptionMessage(error);
    }
}

void TfrmJob::actDeleteExecute()
{
    if (IsNew())
        return;
    // No is the default button.
    if (ShowMessageBox(QStringLiteral("ジョブを削除しますか？"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    {
        TWaitCursor wait;
        // The N prefix sends the job name as a Unicode literal.
        Browser()->ExecSQL(QStringLiteral("EXEC msdb.dbo.sp_delete_job NULL, N")
                           + QuoteLiteral(JobName()));
    }
    ShowMessageBox(QStringLiteral("ジョブが削除されました。"), MB_ICONINFORMATION);
    // The change flag is cleared before the window closes.
    MarkChanged(false);
    Frame()->close();
}

void TfrmJob::actRunExecute()
{
    // The same conditions under which UpdateActions disables the run command.
    if (Changed() || IsNew())
        return;
    try {
        // An EAbort from Create, for an already open monitor, an unreadable job or a stopped
        // Agent, has had its messages shown and is swallowed here.
        TfrmExecJOB::Create(Browser(), JobName());
    } catch (const EAbort &) {
    }
}
