/*
 * Edits one SQL Server Agent schedule in a window with two pages: a definition page of frequency
 * controls and a job-attachment grid, and a source page holding a generated script. Create opens
 * the window for a schedule id, or for a new schedule when the id is empty. LoadDefinition fills
 * the grid from qryJob and the controls from qrySchedule, takes snapshots, and builds the source.
 * Compile turns the controls or the source text into a drop-and-create script or an alter script,
 * previews it, runs it, and reloads. Older() switches every query and script between the job-bound
 * procedures and the standalone schedule procedures with attach and detach. The shared m_loading
 * flag keeps programmatic fills from marking the window changed.
 */
#include "fjobschedule.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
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

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace {

// The handlers compare the combos' current text with these captions, so they must equal the
// entries that FrequencyTypeTexts and SubdayTypeTexts return. Once is also compared with the
// subday combo's text.
const QString Once = QStringLiteral("1回のみ");
const QString Daily = QStringLiteral("日ごと");
const QString Weekly = QStringLiteral("週ごと");
const QString Monthly = QStringLiteral("月ごと(日付指定)");
const QString MonthlyRelative = QStringLiteral("月ごと(相対指定)");
const QString AgentStart = QStringLiteral("SQLServerAgent起動時");
const QString CpuIdle = QStringLiteral("CPUアイドル時");
// This is the key under which LoadFrameLayout and SaveFrameLayout keep the window's frame layout.
const QString LayoutName = QStringLiteral("JOBSCHEDULE");
// These formats serve both as the pickers' display formats and as the string form of the dates and
// times in TScheduleValues. A value read in any other form leaves the picker as it was.
const QString DateForm = QStringLiteral("yyyy/MM/dd");
const QString TimeForm = QStringLiteral("HH:mm:ss");
// The session's table that the creating batch leaves the new schedule's id in.
const QString NewIdTable = QStringLiteral("#dvs_new_schedule");

// Puts a caption label and the control side by side on a fixed-width panel. The control is
// reparented into the panel, so the panel owns it once the panel is added to the toolbar.
QWidget *CaptionedPanel(QWidget *parent, const char *name, const QString &caption,
                        QWidget *control)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    row->addWidget(new QLabel(caption, panel));
    control->setParent(panel);
    row->addWidget(control);
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return panel;
}

// Every spin box starts at 1 with a minimum of 1. cmbTypeChange and cmbSubdayTypeChange later
// change the maximum.
QSpinBox *Spin(QWidget *parent, const char *name, int maximum)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(1, maximum);
    spin->setValue(1);
    spin->setMinimumWidth(64);
    return spin;
}

QComboBox *List(QWidget *parent, const char *name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    return combo;
}

// The id of a schedule as a number for a script; an id that is none is refused.
QString IdNumber(const QString &id)
{
    // A negative result counts as no usable id. The script then stops with this Exception instead
    // of writing the text into a statement.
    const int value = AgentNumberValue(id);
    if (value < 0)
        throw Exception(QStringLiteral("スケジュールIDが正しくありません。"));
    return QString::number(value);
}

} // namespace

// --- Creation ------------------------------------------------------------------------------------

QString Tfrmjobschedule::ScheduleCaption(const TfrmObject *owner, const QString &name,
                                         const QString &id)
{
    // Builds a caption such as "SCHEDULE - nightly(ID:5) @ host.db" for name "nightly" and id "5".
    // Create searches the open windows by this caption, and ShowCaptions sets the same text.
    const TdmSQLServer *dm = owner->DataModule;
    return QStringLiteral("SCHEDULE - ") + name + QStringLiteral("(ID:") + id
           + QStringLiteral(") @ ") + dm->GetHostName() + u'.' + dm->GetDataBase();
}

Tfrmjobschedule *Tfrmjobschedule::Create(TfrmObject *owner, const QString &name,
                                         const QString &id)
{
    // Without an owner or a main window there is nothing to attach to, so the open ends with the
    // silent abort.
    if (!owner || !frmMain)
        throw EAbort();
    // Only an existing schedule is looked up. When a window with the same caption is already open,
    // this open ends silently. Each new schedule, which has an empty id, gets a window of its own.
    if (!id.isEmpty()
        && frmMain->FindChildForm<Tfrmjobschedule>(ScheduleCaption(owner, name, id), true))
        throw EAbort();
    // Passing false places the window in the main window, unlike the hidden form that CreateScript
    // builds.
    auto *form = new Tfrmjobschedule(owner, false);
    try {
        form->CreateTaskButton();
        form->SetImageIndex(117);
        // The flag keeps txtName's textChanged handler from marking the window changed while the
        // name is filled in.
        form->m_loading = true;
        form->txtID->setText(id);
        form->txtName->setText(name);
        form->m_loading = false;
        // The queries depend on the server version, and LoadDefinition opens them, so
        // PrepareQueries must run first. IsNew decides whether LoadDefinition reads the schedule
        // at all, so it is set before pagObjectChange loads.
        form->PrepareQueries();
        form->SetIsNew(id.isEmpty());
        form->MergeMenu(form->mnuTool);
        form->pagObjectChange();
    } catch (...) {
        form->Discard();
        throw;
    }
    form->ShowInFront();
    if (form->IsNew())
        form->txtName->setFocus();
    return form;
}

// Builds a hidden form for the id and loads it in script mode, adding the drop statement when
// ScriptOption.Drop is on. It writes the source text to the stream and then always ends with
// EAbort, success included. The unique_ptr deletes the form on that throw.
void Tfrmjobschedule::CreateScript(TfrmObject *owner, QIODevice *stream, const QString &id)
{
    if (!owner)
        throw EAbort();
    std::unique_ptr<Tfrmjobschedule> form(new Tfrmjobschedule(owner, true));
    form->SetImageIndex(117);
    form->txtID->setText(id);
    form->PrepareQueries();
    // With ScriptMode set, LoadDefinition builds the source even though the definition page is
    // current. ReadSchedule then fails silently, and MakeCreateScript leaves out the read-back
    // table.
    form->ScriptMode = true;
    form->pagObject->setCurrentWidget(form->tabDefine);
    form->LoadDefinition(ScriptOption.Drop);
    WriteScriptLines({form->txtSource->text()}, stream);
    throw EAbort();
}

// Passing true for scriptMode skips placing the window in the main window, because that form is
// never shown.
Tfrmjobschedule::Tfrmjobschedule(TfrmObject *owner, bool scriptMode)
    : TdvForm(owner)
{
    CreateControls();
    ConnectHandlers();
    if (!scriptMode)
        PlaceInMainWindow(760, 540);
    Setup();
}

// Creates the toolbar with the ID and name fields, the two pages, the tool menu that Create
// merges, and the three queries.
void Tfrmjobschedule::CreateControls()
{
    setObjectName(QStringLiteral("frmjobschedule"));
    SetHelpContext(this, 40200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Each action shows its hint both as the tooltip and as the status-bar text.
    const auto action = [this](const char *name, const QString &caption, const QString &hint,
                               int image) {
        auto *a = new QAction(TfrmMain::imgMain(image), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    actCompile = action("actCompile", QStringLiteral("作成(&C)"),
                        QStringLiteral("スケジュールの変更内容をサーバーに反映します。"), 15);
    actDelete = action("actDelete", QStringLiteral("削除(&D)"),
                       QStringLiteral("スケジュールを削除します。"), 41);
    actRefresh = action("actRefresh", QStringLiteral("戻す(&R)"),
                        QStringLiteral("変更を取り消して最新の定義を表示します。"), 16);
    actExit = action("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42);

    tolCmd = CreateCommandBar();
    const std::pair<const char *, QAction *> commands[] = {{"btnCompile", actCompile},
                                                           {"btnDelete", actDelete},
                                                           {"btnRefresh", actRefresh},
                                                           {"btnExit", actExit}};
    for (const auto &[name, command] : commands)
        AddCommandButton(tolCmd, name, command);
    txtID = new TdvStrEdit(this);
    txtID->setObjectName(QStringLiteral("txtID"));
    txtID->setFixedWidth(60);
    // The ID panel is disabled, so the id can't be typed. Only Create, CreateScript and the
    // read-back after a rebuild set it.
    pnlID = CaptionedPanel(tolCmd, "pnlID", QStringLiteral("　ID"), txtID);
    pnlID->setEnabled(false);
    tolCmd->addWidget(pnlID);
    txtName = new TdvStrEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    // 128 matches the nvarchar(128) schedule_name column in the schedule query's temporary tables.
    txtName->setMaxLength(128);
    txtName->setFixedWidth(220);
    pnlName = CaptionedPanel(tolCmd, "pnlName", QStringLiteral("　名前"), txtName);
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

    auto *define = new QHBoxLayout(tabDefine);
    define->setContentsMargins(4, 4, 4, 4);
    define->addWidget(CreateSchedulePanel(tabDefine));
    pnlRight = new QGroupBox(QStringLiteral("ジョブ割当"), tabDefine);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    auto *right = new QVBoxLayout(pnlRight);
    grdJob = new TdvStringGrid(pnlRight);
    grdJob->setObjectName(QStringLiteral("grdJob"));
    // Row 0 is the header row. Column 0 holds the attach tick and column 1 the job name. Two rows
    // let an empty list still show one body row.
    grdJob->SetColCount(2);
    grdJob->SetRowCount(2);
    grdJob->SetFixedRows(1);
    grdJob->SetFixedCols(0);
    grdJob->SetDefaultRowHeight(18);
    grdJob->SetCells(0, 0, QStringLiteral("割当"));
    grdJob->SetCells(1, 0, QStringLiteral("ジョブ"));
    grdJob->SetColWidths(0, 40);
    grdJob->SetColWidths(1, 200);
    right->addWidget(grdJob);
    // Through eventFilter, each resize of the grid refits the job column.
    grdJob->installEventFilter(this);
    define->addWidget(pnlRight, 1);

    auto *source = new QVBoxLayout(tabSource);
    source->setContentsMargins(0, 0, 0, 0);
    txtSource = new TdvMemo(tabSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    source->addWidget(txtSource);

    mnuTool = new QMenu(QStringLiteral("SCHEDULE(&O)"), this);
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addAction(actCompile);
    mnuTool->addAction(actDelete);

    // In this file qrySQL serves only the code assist of the source memo.
    qrySQL = CreateQuery("qrySQL");
    qrySchedule = CreateQuery("qrySchedule");
    qryJob = CreateQuery("qryJob");
}

QWidget *Tfrmjobschedule::CreateSchedulePanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlLeft"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    const auto label = [panel](const QString &text) { return new QLabel(text, panel); };

    cmbType = List(panel, "cmbType", FrequencyTypeTexts());
    grid->addWidget(label(QStringLiteral("単位")), row, 0);
    grid->addWidget(cmbType, row++, 1, 1, 2);
    // The interval may go up to 100 by default; cmbTypeChange lowers the maximum to 31 for the
    // daily type.
    spnInterval = Spin(panel, "spnInterval", 100);
    lblExec = label(QString());
    lblExec->setObjectName(QStringLiteral("lblExec"));
    grid->addWidget(label(QStringLiteral("間隔")), row, 0);
    grid->addWidget(spnInterval, row, 1);
    grid->addWidget(lblExec, row++, 2);

    grpWeek = new QGroupBox(QStringLiteral("実行曜日(週)"), panel);
    grpWeek->setObjectName(QStringLiteral("grpWeek"));
    auto *week = new QGridLayout(grpWeek);
    // Index 0 is Sunday, and day d maps to bit 1 << d of the weekday mask in Values and
    // ReadSchedule. The boxes fill four columns: days 0 to 3 on the first row, 4 to 6 on the
    // second.
    static const char *const dayNames[] = {"chkSunday",   "chkMonday", "chkTuesday", "chkWednesday",
                                           "chkThursday", "chkFriday", "chkSaturday"};
    for (int day = 0; day < 7; ++day) {
        chkDays[day] = new QCheckBox(WeekdayLongNames().at(day), grpWeek);
        chkDays[day]->setObjectName(QString::fromLatin1(dayNames[day]));
        week->addWidget(chkDays[day], day / 4, day % 4);
    }
    // Sunday starts ticked because chkDayofWeekClick never lets the last ticked day be cleared, so
    // at least one day must begin ticked.
    chkDays[0]->setChecked(true);
    grid->addWidget(grpWeek, row++, 0, 1, 3);
    // The minimum height keeps the week group at its full size inside the grid.
    grpWeek->setMinimumHeight(grpWeek->sizeHint().height());

    grpMoonth1 = new QGroupBox(QStringLiteral("実行日（月）"), panel);
    grpMoonth1->setObjectName(QStringLiteral("grpMoonth1"));
    auto *month1 = new QHBoxLayout(grpMoonth1);
    spnDay = Spin(grpMoonth1, "spnDay", 31);
    month1->addWidget(spnDay);
    month1->addWidget(new QLabel(QStringLiteral("日に実行"), grpMoonth1));
    month1->addStretch(1);
    grid->addWidget(grpMoonth1, row++, 0, 1, 3);

    grpMoonth2 = new QGroupBox(QStringLiteral("実行曜日（月）"), panel);
    grpMoonth2->setObjectName(QStringLiteral("grpMoonth2"));
    auto *month2 = new QHBoxLayout(grpMoonth2);
    cmbWeek = List(grpMoonth2, "cmbWeek", RelativeWeekTexts());
    cmbDay = List(grpMoonth2, "cmbDay", RelativeDayEditorTexts());
    month2->addWidget(cmbWeek);
    month2->addWidget(cmbDay);
    month2->addStretch(1);
    grid->addWidget(grpMoonth2, row++, 0, 1, 3);

    cmbSubdayType = List(panel, "cmbSubdayType", SubdayTypeTexts());
    grid->addWidget(label(QStringLiteral("一日の頻度")), row, 0);
    grid->addWidget(cmbSubdayType, row++, 1, 1, 2);
    spnSubdayInterval = Spin(panel, "spnSubdayInterval", 100);
    lblSubdayExec = label(QString());
    lblSubdayExec->setObjectName(QStringLiteral("lblSubdayExec"));
    grid->addWidget(label(QStringLiteral("間隔")), row, 0);
    grid->addWidget(spnSubdayInterval, row, 1);
    grid->addWidget(lblSubdayExec, row++, 2);

    const auto datePicker = [panel](const char *name, const QDate &date) {
        auto *picker = new QDateEdit(date, panel);
        picker->setObjectName(QString::fromLatin1(name));
        picker->setDisplayFormat(DateForm);
        picker->setCalendarPopup(true);
        return picker;
    };
    const auto timePicker = [panel](const char *name, const QTime &time) {
        auto *picker = new QTimeEdit(time, panel);
        picker->setObjectName(QString::fromLatin1(name));
        picker->setDisplayFormat(TimeForm);
        return picker;
    };
    dtpStartDay = datePicker("dtpStartDay", QDate::currentDate());
    dtpStartTime = timePicker("dtpStartTime", QTime(0, 0, 0));
    // The end defaults to 2999/12/31 23:59:59, so a new schedule has no practical end until one is
    // chosen.
    dtpEndDay = datePicker("dtpEndDay", QDate(2999, 12, 31));
    dtpEndTime = timePicker("dtpEndTime", QTime(23, 59, 59));
    grid->addWidget(label(QStringLiteral("開始日")), row, 0);
    grid->addWidget(dtpStartDay, row, 1);
    grid->addWidget(dtpStartTime, row++, 2);
    grid->addWidget(label(QStringLiteral("終了日")), row, 0);
    grid->addWidget(dtpEndDay, row, 1);
    grid->addWidget(dtpEndTime, row++, 2);
    chkEnabled = new TdvCheckBox(QStringLiteral("有効"), panel);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    chkEnabled->setChecked(true);
    grid->addWidget(chkEnabled, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    return panel;
}

// Wires the actions, the edit notifications, the grid's tick edits and the page switch. Every edit
// path goes through MarkChanged, which keeps the actions' enabling in step.
void Tfrmjobschedule::ConnectHandlers()
{
    SetCommandHandler(actCompile, Guarded([this] { Compile(actCompile); }));
    SetCommandHandler(actDelete, Guarded([this] { actDeleteExecute(); }));
    SetCommandHandler(actRefresh, Guarded([this] { Reload(actRefresh); }));
    SetCommandHandler(actExit, [this] { Frame()->close(); });

    // Any user edit marks the window changed. Programmatic fills inside LoadDefinition and Create
    // run with m_loading set and are ignored.
    const auto edited = [this] {
        if (!m_loading)
            MarkChanged(true);
    };
    connect(txtName, &QLineEdit::textChanged, this, edited);
    for (QSpinBox *spin : {spnInterval, spnDay, spnSubdayInterval})
        connect(spin, &QSpinBox::valueChanged, this, edited);
    for (QComboBox *combo : {cmbWeek, cmbDay})
        connect(combo, &QComboBox::currentIndexChanged, this, edited);
    for (QDateEdit *picker : {dtpStartDay, dtpEndDay})
        connect(picker, &QDateEdit::dateChanged, this, edited);
    for (QTimeEdit *picker : {dtpStartTime, dtpEndTime})
        connect(picker, &QTimeEdit::timeChanged, this, edited);
    // The check boxes use clicked rather than toggled, so setChecked calls from ReadSchedule and
    // chkDayofWeekClick do not count as edits.
    connect(chkEnabled, &QCheckBox::clicked, this, edited);
    // Type changes go through cmbTypeChange, which reaches cmbSubdayTypeChange, and that marks the
    // window changed unless it is loading.
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] { cmbTypeChange(); });
    connect(cmbSubdayType, &QComboBox::currentIndexChanged, this,
            [this] { cmbSubdayTypeChange(); });
    for (int day = 0; day < 7; ++day)
        connect(chkDays[day], &QCheckBox::clicked, this, [this, day] { chkDayofWeekClick(day); });
    // Only edits in the tick column matter here; column 1 holds names that the user does not
    // change.
    grdJob->OnSetEditText = [this](QObject *, int col, int row, const QString &) {
        if (col == 0)
            grdJobSetEditText(row);
    };

    // QTabWidget has already switched when this runs. With unsaved changes, the page is put back
    // to m_page and the user is asked. Cancel stays put, Yes compiles, No drops the changes. If
    // Changed() still holds afterwards, because the compile failed or its preview was cancelled,
    // the page stays; otherwise it moves to the target. pagObjectChange then reloads that page.
    connect(pagObject, &QTabWidget::currentChanged, this, [this](int target) {
        Guarded([this, target] {
            if (Changed()) {
                {
                    // Blocking signals keeps the programmatic index changes from re-entering this
                    // handler.
                    const QSignalBlocker blocker(pagObject);
                    pagObject->setCurrentIndex(m_page);
                }
                const int answer = ShowMessageBox(
                    QStringLiteral("情報が変更されています。コンパイルしますか？"),
                    MB_ICONQUESTION | MB_YESNOCANCEL);
                if (answer == IDCANCEL)
                    return;
                if (answer == IDYES)
                    Compile(this);
                else
                    MarkChanged(false);
                if (Changed())
                    return;
                const QSignalBlocker blocker(pagObject);
                pagObject->setCurrentIndex(target);
            }
            // m_page records the page that was finally accepted, so the next refused switch can
            // return to it.
            m_page = pagObject->currentIndex();
            pagObjectChange();
        })();
    });
}

// Sets the two queries that the load runs. qryJob's left outer join lists every job, with attached
// as '1' where the job holds schedule :SCID and '0' otherwise.
void Tfrmjobschedule::PrepareQueries()
{
    const auto joined = [](const QStringList &pieces) { return pieces.join(u' '); };
    qryJob->setSQL(joined({QStringLiteral("select job.name,"), QStringLiteral("case"),
                           QStringLiteral("when sc.schedule_id is null then '0' else '1'"),
                           QStringLiteral("end as attached"),
                           QStringLiteral("from msdb.dbo.sysjobs as job"),
                           QStringLiteral("left outer join msdb.dbo.sysjobschedules as sc"),
                           QStringLiteral("on (job.job_id = sc.job_id) and (sc.schedule_id = "
                                          ":SCID)")}));
    // From version 9 on, sp_help_schedule fills a temporary table and the row for :SCHEDULE_ID is
    // selected. The name comes in column 0, and the columns that ReadScheduleRow reads start at
    // column 1.
    if (!Older()) {
        qrySchedule->setSQL(joined(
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
             QStringLiteral("select schedule_name, enabled, freq_type, freq_interval, "
                            "freq_subday_type, freq_subday_interval,"),
             QStringLiteral("freq_relative_interval, freq_recurrence_factor, active_start_date, "
                            "active_end_date,"),
             QStringLiteral("active_start_time, active_end_time, schedule_uid from "
                            "#tmp_sp_help_schedule"),
             QStringLiteral("where schedule_id = :SCHEDULE_ID"),
             QStringLiteral("drop table #tmp_sp_help_schedule")}));
        return;
    }
    // Below version 9, schedules belong to jobs: a cursor runs sp_help_jobschedule for the jobs
    // named :JOB_NAME, and the row for :SCHEDULE_ID is joined back to the job. The name again
    // comes first.
    qrySchedule->setSQL(joined(
        {QStringLiteral("create table #tmp_sp_help_jobschedule"),
         QStringLiteral("(schedule_id int null, schedule_name nvarchar(128) null, enabled int "
                        "null, freq_type int null, freq_interval int null, freq_subday_type int "
                        "null,"),
         QStringLiteral("freq_subday_interval int null, freq_relative_interval int null, "
                        "freq_recurrence_factor int null,"),
         QStringLiteral("active_start_date int null, active_end_date int null, active_start_time "
                        "int null, active_end_time int null, date_created datetime null, "
                        "schedule_description nvarchar(4000) null,"),
         QStringLiteral("next_run_date int null, next_run_time int null, job_id "
                        "uniqueidentifier null) declare @job_id sysname"),
         QStringLiteral("declare crs cursor local fast_forward"), QStringLiteral("for ( SELECT"),
         QStringLiteral("sv.job_id AS [JobID]"), QStringLiteral("FROM"),
         QStringLiteral("msdb.dbo.sysjobs_view AS sv"), QStringLiteral("WHERE"),
         QStringLiteral("sv.name=:JOB_NAME)"), QStringLiteral("open crs"),
         QStringLiteral("fetch crs into @job_id"), QStringLiteral("while @@fetch_status >= 0"),
         QStringLiteral("begin"),
         QStringLiteral("insert into #tmp_sp_help_jobschedule (schedule_id, schedule_name, "
                        "enabled, freq_type, freq_interval, freq_subday_type, "
                        "freq_subday_interval,"),
         QStringLiteral("freq_relative_interval, freq_recurrence_factor, active_start_date, "
                        "active_end_date, active_start_time, active_end_time, date_created, "
                        "schedule_description, next_run_date, next_run_time)"),
         QStringLiteral("exec msdb.dbo.sp_help_jobschedule @job_id = @job_id"),
         QStringLiteral("update #tmp_sp_help_jobschedule set job_id = @job_id where job_id is "
                        "null"),
         QStringLiteral("fetch crs into @job_id"), QStringLiteral("end"),
         QStringLiteral("close crs"), QStringLiteral("deallocate crs"), QStringLiteral("SELECT"),
         QStringLiteral("tshj.schedule_name AS [Name],"),
         QStringLiteral("tshj.enabled AS [IsEnabled],"),
         QStringLiteral("tshj.freq_type AS [FrequencyTypes],"),
         QStringLiteral("tshj.freq_interval AS [FrequencyInterval],"),
         QStringLiteral("tshj.freq_subday_type AS [FrequencySubDayTypes],"),
         QStringLiteral("tshj.freq_subday_interval AS [FrequencySubDayInterval],"),
         QStringLiteral("tshj.freq_relative_interval AS [FrequencyRelativeIntervals],"),
         QStringLiteral("tshj.freq_recurrence_factor AS [FrequencyRecurrenceFactor],"),
         QStringLiteral("tshj.active_start_date AS [ActiveStartDateInt],"),
         QStringLiteral("tshj.active_end_date AS [ActiveEndDateInt],"),
         QStringLiteral("tshj.active_start_time AS [ActiveStartTimeOfDayInt],"),
         QStringLiteral("tshj.active_end_time AS [ActiveEndTimeOfDayInt]"), QStringLiteral("FROM"),
         QStringLiteral("msdb.dbo.sysjobs_view AS sv"),
         QStringLiteral("INNER JOIN #tmp_sp_help_jobschedule AS tshj ON tshj.job_id=sv.job_id"),
         QStringLiteral("WHERE"), QStringLiteral("(tshj.schedule_id=:SCHEDULE_ID)"),
         QStringLiteral("drop table #tmp_sp_help_jobschedule;")}));
}

// --- State ---------------------------------------------------------------------------------------

bool Tfrmjobschedule::Older() const
{
    // Servers below version 9 use the job-bound procedures throughout: sp_add_jobschedule,
    // sp_update_jobschedule, sp_delete_jobschedule.
    return Browser()->ServerVersion < 9;
}

QString Tfrmjobschedule::ScheduleId() const
{
    // Trimmed, so an id with surrounding spaces still matches and converts.
    return txtID->text().trimmed();
}

QString Tfrmjobschedule::ScheduleName() const
{
    return txtName->text();
}

// Returns the first ticked row that has a job name, starting below the header row, or empty when
// no row qualifies. On older servers grdJobSetEditText keeps at most one row ticked.
QString Tfrmjobschedule::AssignedJob() const
{
    for (int row = 1; row < grdJob->RowCount(); ++row)
        if (!grdJob->Cells(1, row).isEmpty() && grdJob->GetChecked(0, row))
            return grdJob->Cells(1, row);
    return QString();
}

void Tfrmjobschedule::MarkChanged(bool value)
{
    SetChanged(value);
    UpdateActions();
}

void Tfrmjobschedule::UpdateActions()
{
    // Compile is offered when there are changes, and always on the source page, where the text
    // itself is what runs. Delete needs a schedule that exists on the server.
    actCompile->setEnabled(Changed() || pagObject->currentWidget() == tabSource);
    actDelete->setEnabled(!IsNew());
}

void Tfrmjobschedule::ShowCaptions()
{
    if (IsNew()) {
        setWindowTitle(QStringLiteral("SCHEDULE - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else {
        setWindowTitle(ScheduleCaption(Browser(), ScheduleName(), ScheduleId()));
        SetTaskCaption(ScheduleName() + QStringLiteral("(ID:") + ScheduleId() + u')');
    }
}

void Tfrmjobschedule::ChangedIsNew()
{
    ShowCaptions();
    pnlID->setEnabled(false);
    // A new schedule has no source page, because there is nothing on the server to script yet.
    pagObject->setTabVisible(pagObject->indexOf(tabSource), !IsNew());
    UpdateActions();
}

bool Tfrmjobschedule::NeedsRebuild() const
{
    // Any of these cases means drop and create instead of altering: a new schedule, script mode,
    // or the source page.
    return IsNew() || ScriptMode || pagObject->currentWidget() == tabSource;
}

void Tfrmjobschedule::LoadLayout()
{
    LoadFrameLayout(LayoutName);
}

void Tfrmjobschedule::SaveLayout()
{
    SaveFrameLayout(LayoutName);
}

void Tfrmjobschedule::WMCodeAssist(TCodeAssistEvent *event)
{
    // Code assist for the source memo runs through qrySQL.
    RunCodeAssistFor(event, txtSource, qrySQL);
}

// Every accepted page switch reloads from the server. The switch handler has already settled any
// changes before this runs.
void Tfrmjobschedule::pagObjectChange()
{
    LoadDefinition(false);
    FitJobColumn();
}

// Column 1 takes the viewport width less the tick column and a margin of 20, but never less than
// 80. For example, a viewport of 400 with a tick column of 40 gives 340.
void Tfrmjobschedule::FitJobColumn()
{
    // A grid not laid out yet keeps its width of 200.
    if (grdJob->isVisible())
        grdJob->SetColWidths(1,
                             qMax(80, grdJob->viewport()->width() - grdJob->ColWidths(0) - 20));
}

bool Tfrmjobschedule::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only watches grid resizes; every event still goes on to TdvForm.
    if (watched == grdJob && event->type() == QEvent::Resize)
        FitJobColumn();
    return TdvForm::eventFilter(watched, event);
}

void Tfrmjobschedule::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // Unchanged windows reload at once. With changes, only Yes discards them.
    if (Changed()
        && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                          MB_ICONQUESTION | MB_YESNO)
               != IDYES)
        return;
    LoadDefinition(false);
}

// --- Handlers ------------------------------------------------------------------------------------

void Tfrmjobschedule::cmbTypeChange()
{
    const QString type = cmbType->currentText();
    // Once, CPU idle and agent start have no interval and no subday repeat. CPU idle and agent
    // start have no start date or time either.
    const bool noRepeat = type == Once || type == CpuIdle || type == AgentStart;
    const bool noStart = type == CpuIdle || type == AgentStart;
    spnInterval->setEnabled(!noRepeat);
    cmbSubdayType->setEnabled(!noRepeat);
    dtpStartDay->setEnabled(!noStart);
    dtpStartTime->setEnabled(!noStart);
    // QSpinBox clamps the value to the new maximum, so switching to the daily type turns an
    // interval of 50 into 31.
    spnInterval->setMaximum(type == Daily ? 31 : 100);
    lblExec->setText(type == Daily    ? QStringLiteral("日ごとに実行")
                     : type == Weekly ? QStringLiteral("週ごとに実行")
                     : type == Monthly || type == MonthlyRelative
                         ? QStringLiteral("ヶ月ごとに実行")
                         : QString());
    grpWeek->setEnabled(type == Weekly);
    for (QCheckBox *box : chkDays)
        box->setEnabled(type == Weekly);
    spnDay->setEnabled(type == Monthly);
    grpMoonth1->setEnabled(type == Monthly);
    cmbWeek->setEnabled(type == MonthlyRelative);
    cmbDay->setEnabled(type == MonthlyRelative);
    grpMoonth2->setEnabled(type == MonthlyRelative);
    // The subday controls depend on the type as well, so they are refreshed after every type
    // change.
    cmbSubdayTypeChange();
}

void Tfrmjobschedule::cmbSubdayTypeChange()
{
    const QString type = cmbType->currentText();
    const QString subday = cmbSubdayType->currentText();
    // The end date, end time and subday interval apply only to a repeating type with a repeating
    // subday type. For example, weekly with 分指定 enables them, sets the maximum to 60 and shows
    // 分ごとに実行, while 1回のみ disables all three.
    const bool repeats = type != Once && type != CpuIdle && type != AgentStart && subday != Once;
    spnSubdayInterval->setEnabled(repeats);
    dtpEndDay->setEnabled(repeats);
    dtpEndTime->setEnabled(repeats);
    if (subday == QStringLiteral("時間指定")) {
        lblSubdayExec->setText(QStringLiteral("時間ごとに実行"));
        spnSubdayInterval->setMaximum(24);
    } else if (subday == QStringLiteral("分指定")) {
        lblSubdayExec->setText(QStringLiteral("分ごとに実行"));
        spnSubdayInterval->setMaximum(60);
    } else {
        lblSubdayExec->clear();
    }
    // This is also how a type change gets marked, because cmbTypeChange ends here.
    if (!m_loading)
        MarkChanged(true);
}

void Tfrmjobschedule::chkDayofWeekClick(int day)
{
    // When some day is still ticked, the click stands as an edit. Otherwise the click cleared the
    // last ticked day; it is re-ticked and nothing is marked, since the state is back where it
    // was.
    for (QCheckBox *box : chkDays)
        if (box->isChecked()) {
            MarkChanged(true);
            return;
        }
    // The last ticked day stays ticked.
    chkDays[day]->setChecked(true);
}

// On older servers a schedule belongs to exactly one job, so ticking a row clears every other
// tick. Newer servers allow several attachments.
void Tfrmjobschedule::grdJobSetEditText(int row)
{
    if (Older() && grdJob->GetChecked(0, row))
        for (int other = 1; other < grdJob->RowCount(); ++other)
            if (other != row && grdJob->GetChecked(0, other))
                grdJob->SetCells(0, other, QString());
    // Cleared cells in other rows need a repaint of the whole viewport.
    grdJob->viewport()->update();
    if (!m_loading)
        MarkChanged(true);
}

// --- Loading -------------------------------------------------------------------------------------

void Tfrmjobschedule::LoadDefinition(bool drop)
{
    // Fills the grid and the controls from the server, takes the snapshots, and builds the source
    // when needed. The whole load runs with m_loading set.
    TWaitCursor wait;
    m_loading = true;
    // The guard runs on every exit, including the EAbort from ReadSchedule. It hides the grid
    // editor, clears m_loading and leaves the window unchanged.
    const auto done = qScopeGuard([this] {
        grdJob->HideEditor();
        m_loading = false;
        MarkChanged(false);
    });
    // 1. Today as the start.
    dtpStartDay->setDate(QDate::currentDate());

    // 2. The jobs, ticked where the schedule is attached.
    grdJob->Clear();
    grdJob->SetOptions(grdJob->Options() & ~TGridOptions(goEditing));
    // Tick editing follows the column style: check boxes on newer servers or for a new schedule,
    // and a view-only check box for an existing schedule on an older server, whose job stays
    // fixed.
    grdJob->SetColumnStyle(0, !Older() || IsNew() ? geCheckBox : geViewCheckBox);
    QList<QPair<QString, bool>> jobs;
    qryJob->close();
    // For a new schedule the id is empty.
    qryJob->paramByName(QStringLiteral("SCID")).setAsString(ScheduleId());
    qryJob->open();
    {
        const auto close = qScopeGuard([this] { qryJob->close(); });
        for (; !qryJob->eof(); qryJob->next())
            jobs << qMakePair(qryJob->field(0).asString(),
                              qryJob->field(1).asString().trimmed() == QLatin1String("1"));
    }
    // One row per job below the header, with at least two rows. For example, three jobs give four
    // rows.
    grdJob->SetRowCount(qMax(2, int(jobs.size()) + 1));
    grdJob->SetColWidths(0, 40);
    grdJob->SetColWidths(1, 200);
    for (int i = 0; i < jobs.size(); ++i) {
        grdJob->SetCells(0, i + 1, jobs.at(i).second ? QStringLiteral("1") : QString());
        grdJob->SetCells(1, i + 1, jobs.at(i).first);
    }
    // With no jobs at all, the grid is disabled.
    grdJob->setEnabled(!jobs.isEmpty());

    // 3. The schedule.
    if (!IsNew())
        ReadSchedule();
    // m_loadedName keeps the name as the server holds it. Older alter and drop scripts address the
    // schedule by that name even after txtName is edited.
    m_loadedName = ScheduleName();

    // 4. The enabling, the snapshots.
    cmbTypeChange();
    // These snapshots are the baseline. MakeAlterScript compares each tick with GetOriginalCell to
    // find attachments that changed.
    txtName->SaveValue();
    grdJob->SaveOriginal();
    ShowCaptions();

    // 5. The source.
    if (pagObject->currentWidget() == tabSource || ScriptMode) {
        QStringList lines;
        // CreateScript passes ScriptOption.Drop here, so the drop statement comes before the
        // create.
        if (drop)
            MakeDropScript(lines);
        MakeCreateScript(lines);
        txtSource->setText(lines.join(QStringLiteral("\r\n")));
        // Emptying the undo buffer keeps undo from going back to the previous text.
        txtSource->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        txtSource->setCursorPosition(0, 0);
    }
}

void Tfrmjobschedule::ReadSchedule()
{
    qrySchedule->close();
    // The older query finds the schedule through its job. AssignedJob reads the grid, so the jobs
    // must be loaded before this runs.
    if (Older())
        qrySchedule->paramByName(QStringLiteral("JOB_NAME")).setAsString(AssignedJob());
    qrySchedule->paramByName(QStringLiteral("SCHEDULE_ID")).setAsString(ScheduleId());
    qrySchedule->open();
    const auto close = qScopeGuard([this] { qrySchedule->close(); });
    // No row means the schedule can't be read. Script mode stays silent; either way the load ends
    // with EAbort.
    if (qrySchedule->eof()) {
        if (!ScriptMode)
            ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
        throw EAbort();
    }
    // The name is column 0, and ReadScheduleRow starts at column 1, matching the select lists in
    // PrepareQueries.
    txtName->setText(qrySchedule->field(0).asString());
    const TScheduleRow row = ReadScheduleRow(*qrySchedule, 1);
    const TScheduleValues values = ScheduleValuesOf(row);
    chkEnabled->setChecked(values.Enabled);
    // The maximum goes back to 100 first, so a value set before the type is a limit left over from
    // an earlier daily type. Setting the type afterwards clamps it again if needed.
    spnInterval->setMaximum(100);
    if (!values.Interval.isEmpty())
        spnInterval->setValue(qMax(1, AgentNumberValue(values.Interval)));
    // Only FreqType 8 sets the day ticks, and only 32 sets the relative week and day. For other
    // types those controls keep their current state.
    if (row.FreqType == 8)
        for (int day = 0; day < 7; ++day)
            chkDays[day]->setChecked(values.WeekdayMask & (1 << day));
    if (!values.DayOfMonth.isEmpty())
        spnDay->setValue(qMax(1, AgentNumberValue(values.DayOfMonth)));
    if (row.FreqType == 32) {
        cmbWeek->setCurrentText(values.RelativeWeek);
        cmbDay->setCurrentText(values.RelativeDay);
    }
    // An empty type or subday type falls back to Once. Setting the subday type before its interval
    // lets that type's maximum of 24 or 60 clamp the value read.
    cmbType->setCurrentText(values.FreqType.isEmpty() ? Once : values.FreqType);
    const auto setDate = [](QDateEdit *picker, const QString &text) {
        const QDate date = QDate::fromString(text, DateForm);
        if (date.isValid())
            picker->setDate(date);
    };
    const auto setTime = [](QTimeEdit *picker, const QString &text) {
        const QTime time = QTime::fromString(text, TimeForm);
        if (time.isValid())
            picker->setTime(time);
    };
    setDate(dtpStartDay, values.StartDate);
    setDate(dtpEndDay, values.EndDate);
    cmbSubdayType->setCurrentText(values.SubdayType.isEmpty() ? Once : values.SubdayType);
    if (!values.SubdayInterval.isEmpty())
        spnSubdayInterval->setValue(qMax(1, AgentNumberValue(values.SubdayInterval)));
    setTime(dtpStartTime, values.StartTime);
    setTime(dtpEndTime, values.EndTime);
}

// --- Scripts -------------------------------------------------------------------------------------

TScheduleValues Tfrmjobschedule::Values() const
{
    // Reads every control, disabled ones included. The script builders pick out the parts that
    // apply to the type.
    TScheduleValues values;
    values.Enabled = chkEnabled->isChecked();
    values.FreqType = cmbType->currentText();
    values.Interval = QString::number(spnInterval->value());
    values.DayOfMonth = QString::number(spnDay->value());
    values.RelativeWeek = cmbWeek->currentText();
    values.RelativeDay = cmbDay->currentText();
    // Each ticked day adds its bit. For example, Sunday and Wednesday give 1 + 8 = 9.
    for (int day = 0; day < 7; ++day)
        if (chkDays[day]->isChecked())
            values.WeekdayMask += 1 << day;
    values.SubdayType = cmbSubdayType->currentText();
    values.SubdayInterval = QString::number(spnSubdayInterval->value());
    values.StartDate = dtpStartDay->date().toString(DateForm);
    values.StartTime = dtpStartTime->time().toString(TimeForm);
    values.EndDate = dtpEndDay->date().toString(DateForm);
    values.EndTime = dtpEndTime->time().toString(TimeForm);
    return values;
}

void Tfrmjobschedule::MakeScheduleParams(const QString &head, QStringList &lines, bool returnNewId)
{
    ::MakeScheduleParams(head, Values(), lines, returnNewId);
}

QString Tfrmjobschedule::NewIdSQL() const
{
    // On older servers, sp_help_jobschedule returns the job's schedule with this name, and Compile
    // takes the first column as the id.
    if (Older())
        return QStringLiteral("EXEC msdb.dbo.sp_help_jobschedule NULL, N")
               + QuoteLiteral(AssignedJob()) + QStringLiteral(", N") + QuoteLiteral(ScheduleName());
    // Newer servers read the id from the table that the creating batch filled, then drop that
    // table.
    return QStringLiteral("select schedule_id from ") + NewIdTable + QStringLiteral(" drop table ")
           + NewIdTable;
}

void Tfrmjobschedule::MakeCreateScript(QStringList &lines)
{
    // Without a name there is nothing to create, and the script stays empty.
    if (ScheduleName().isEmpty())
        return;
    // On older servers one sp_add_jobschedule both creates the schedule and binds it to the
    // assigned job.
    if (Older()) {
        MakeScheduleParams(QStringLiteral("EXEC msdb.dbo.sp_add_jobschedule @job_name = N")
                               + QuoteLiteral(AssignedJob()) + QStringLiteral(", @name = N")
                               + QuoteLiteral(ScheduleName()) + QStringLiteral(", "),
                           lines, false);
        lines << QStringLiteral("go");
        return;
    }
    // The window reads the new id back from the creating batch (it is bound to the schedule
    // it created, never to the catalog's highest id, which another session may own); a
    // script written to a file needs the id only for the attachments.
    QStringList attach;
    // One attach statement for each ticked job, using the id that sp_add_schedule hands back in
    // @NewId.
    for (int row = 1; row < grdJob->RowCount(); ++row)
        if (!grdJob->Cells(1, row).isEmpty() && grdJob->GetChecked(0, row))
            attach << QStringLiteral("EXEC msdb.dbo.sp_attach_schedule NULL, N")
                          + QuoteLiteral(grdJob->Cells(1, row)) + QStringLiteral(", @NewId");
    // For example, a script file with no ticked jobs declares nothing and holds only
    // sp_add_schedule and go.
    const bool readBack = !ScriptMode;
    const bool newId = readBack || !attach.isEmpty();
    if (newId)
        lines << QStringLiteral("DECLARE @NewId integer");
    MakeScheduleParams(QStringLiteral("EXEC msdb.dbo.sp_add_schedule @schedule_name = N")
                           + QuoteLiteral(ScheduleName()) + QStringLiteral(", "),
                       lines, newId);
    lines << attach;
    // Any table left by an earlier batch in the session is dropped before the new id is stored.
    if (readBack)
        lines << QStringLiteral("if object_id(N'tempdb..") + NewIdTable
                     + QStringLiteral("') is not null drop table ") + NewIdTable
              << QStringLiteral("select @NewId as schedule_id into ") + NewIdTable;
    lines << QStringLiteral("go");
}

void Tfrmjobschedule::MakeAlterScript(QStringList &lines)
{
    if (ScheduleName().isEmpty())
        return;
    // Older servers update the schedule through its job and its loaded name, and rename it to the
    // current name.
    if (Older()) {
        MakeScheduleParams(QStringLiteral("EXEC msdb.dbo.sp_update_jobschedule @job_name = N")
                               + QuoteLiteral(AssignedJob()) + QStringLiteral(", @name = N")
                               + QuoteLiteral(m_loadedName) + QStringLiteral(", @new_name = N")
                               + QuoteLiteral(ScheduleName()) + QStringLiteral(", "),
                           lines, false);
        return;
    }
    // On newer servers the schedule is addressed by its numeric id. IdNumber stops the script when
    // the id won't convert.
    const QString id = IdNumber(ScheduleId());
    MakeScheduleParams(QStringLiteral("EXEC msdb.dbo.sp_update_schedule @schedule_id = ") + id
                           + QStringLiteral(", @new_name = N") + QuoteLiteral(ScheduleName())
                           + QStringLiteral(", "),
                       lines, false);
    // Only rows whose tick differs from the snapshot produce statements. A job ticked at load and
    // unticked now is detached, an unticked one now ticked is attached, and each statement is
    // followed by go.
    for (int row = 1; row < grdJob->RowCount(); ++row) {
        const QString job = grdJob->Cells(1, row);
        const bool now = grdJob->GetChecked(0, row);
        // The snapshot stores the tick as the cell text "1", which LoadDefinition wrote.
        const bool before = grdJob->GetOriginalCell(0, row).trimmed() == QLatin1String("1");
        if (job.isEmpty() || now == before)
            continue;
        if (now)
            lines << QStringLiteral("EXEC msdb.dbo.sp_attach_schedule NULL, N") + QuoteLiteral(job)
                         + QStringLiteral(", ") + id;
        else
            lines << QStringLiteral("EXEC msdb.dbo.sp_detach_schedule NULL, N") + QuoteLiteral(job)
                         + QStringLiteral(", ") + id + QStringLiteral(", NULL, 0");
        lines << QStringLiteral("go");
    }
}

void Tfrmjobschedule::MakeDropScript(QStringList &lines)
{
    // Older servers drop by job and loaded name, using the current name when nothing was loaded.
    // Newer servers drop by numeric id.
    if (Older())
        lines << QStringLiteral("EXEC msdb.dbo.sp_delete_jobschedule NULL, N")
                     + QuoteLiteral(AssignedJob()) + QStringLiteral(", N")
                     + QuoteLiteral(m_loadedName.isEmpty() ? ScheduleName() : m_loadedName);
    else
        lines << QStringLiteral("EXEC msdb.dbo.sp_delete_schedule ") + IdNumber(ScheduleId())
                     + QStringLiteral(", NULL, 1");
    lines << QStringLiteral("go");
}

// --- Compile and delete ----------------------------------------------------------------------------

void Tfrmjobschedule::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    // Leaving the focused control and committing the grid editor make pending edits reach the
    // controls before the scripts read them.
    ExitActiveControl();
    grdJob->CommitEditorText();
    if (txtName->IsEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        txtName->setFocus();
        throw EAbort();
    }
    // On older servers a schedule can't exist without its job.
    if (Older() && AssignedJob().isEmpty()) {
        ShowMessageBox(QStringLiteral("割当先のジョブを選択して下さい。"), MB_ICONWARNING);
        txtName->setFocus();
        throw EAbort();
    }
    // The choice is fixed before the run, so the read-back afterwards follows what was actually
    // executed.
    const bool rebuild = NeedsRebuild();
    QStringList lines;
    try {
        // On the source page the drop still comes first when rebuilding, and the memo's text
        // follows as the create.
        if (!IsNew() && rebuild)
            MakeDropScript(lines);
        if (pagObject->currentWidget() == tabDefine) {
            if (rebuild)
                MakeCreateScript(lines);
            else
                MakeAlterScript(lines);
        } else {
            lines << SplitScriptLines({txtSource->text()});
        }
    } catch (const EScheduleValue &error) {
        // Invalid schedule values from the script builders end as a warning and a silent abort,
        // with the window left changed.
        ShowMessageBox(error.message(), MB_ICONWARNING);
        throw EAbort();
    }
    // An empty script leads to no run. The window reloads as an existing schedule, and the reload
    // clears the changed state.
    if (lines.join(QString()).trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), MB_ICONWARNING);
        SetIsNew(false);
        LoadDefinition(false);
        return;
    }
    // A cancelled preview runs nothing and leaves the changes pending.
    if (!TfrmDDLPreview::Preview(lines, QString(), ScheduleName(), QString()))
        return;
    try {
        TfrmObject *browser = Browser();
        // For an existing schedule, its source is saved before the run, and saved again after it.
        if (!IsNew())
            browser->SaveSourceBefore(QString(), QString(), 117, ScheduleName());
        {
            // The guard waits for the execution window to close even when Execute throws.
            const auto wait = qScopeGuard([] { TfrmDDLExec::WaitClosed(); });
            TfrmDDLExec::Execute(browser, lines);
        }
        if (rebuild) {
            // The window is bound to the schedule it created.
            TdvSQLQuery *query = browser->OpenQuery(NewIdSQL());
            // When the read-back returns no row, the old id stays in txtID.
            const QString id = query->eof() ? QString() : query->field(0).asString().trimmed();
            query->close();
            if (!id.isEmpty())
                txtID->setText(id);
        }
        browser->SaveSourceAfter(QString(), QString(), 117, ScheduleName());
        // Reloading under the new or same id clears Changed(). A failure above skips this, so the
        // page-switch handler keeps the user where they were.
        SetIsNew(false);
        LoadDefinition(false);
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        // EAbort ends quietly; any other std::exception is shown as a message.
        ShowExceptionMessage(error);
    }
}

void Tfrmjobschedule::actDeleteExecute()
{
    if (IsNew())
        return;
    // No is the default button, so pressing Enter keeps the schedule.
    if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    {
        TWaitCursor wait;
        QStringList lines;
        MakeDropScript(lines);
        // Only the first line, the EXEC statement without its go, is executed.
        Browser()->ExecSQL(lines.first());
    }
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
    // Clearing the flag leaves the window with no pending changes as it closes.
    MarkChanged(false);
    Frame()->close();
}
