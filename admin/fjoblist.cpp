/*
 * Lists the SQL Server Agent jobs and schedules of a connection chosen in a combo, on two tabs,
 * and runs commands on the selected rows of the visible tab. Reload clears both lists and fills
 * them with LoadJobs and then LoadSchedules. On servers below version 9, schedules are read per
 * listed job, so the job list must be loaded first. Open, run, enable, disable, delete and script
 * output walk the selection through ForSelected or DeletePass, which report progress, stop on
 * Escape and deselect or delete rows as they are handled. ActionsUpdate recomputes which commands
 * are enabled after every load and selection change.
 */
#include "fjoblist.h"

#include "dvservertask.h"
#include "fexecjob.h"
#include "fjob.h"
#include "fjobschedule.h"

#include "mainwin/dvcommands.h"
#include "mainwin/dvscriptfile.h"
#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString Enabled = QStringLiteral("有効");
const QString Disabled = QStringLiteral("無効");

QString StateText(const QString &value)
{
    // Only "1" after trimming counts as enabled; an empty value or any other value shows as
    // disabled.
    return value.trimmed() == QLatin1String("1") ? Enabled : Disabled;
}

TdvListView *CreateList(QWidget *parent, const char *name)
{
    // Gives the tab page a margin-free layout holding a read-only, multi-select report list.
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = new TdvListView(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->SetViewStyle(TdvListView::vsReport);
    list->SetRowSelect(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(list);
    return list;
}

} // namespace

const QString TfrmJobList::Prefix = QStringLiteral("ジョブ情報 - ");

// A replaceable static hook that asks where to write scripts. It asks for a file name, defaulting
// to JOB.SQL in the script folder, when all scripts go into one file, and for a folder otherwise.
// An empty answer cancels mnuSaveClick.
std::function<QString(QWidget *)> TfrmJobList::AskScriptOutput = [](QWidget *parent) {
    if (ScriptOption.OneScript)
        return AskScriptFileName(parent, QStringLiteral("スクリプト出力"),
                                 QDir(ScriptOption.Path).filePath(QStringLiteral("JOB.SQL")));
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("スクリプト出力"),
                                             ScriptOption.Path);
};

TfrmJobList *TfrmJobList::Create(TfrmObject *browser)
{
    // The form is opened through OpenToolForm, and Start is called on it with the same browser.
    return OpenToolForm<TfrmJobList>(browser,
                                     [browser](TfrmJobList *form) { form->Start(browser); });
}

TfrmJobList::TfrmJobList()
{
    CreateControls();
    PlaceInMainWindow(800, 420);
    Setup();
}

void TfrmJobList::CreateControls()
{
    setObjectName(QStringLiteral("frmJobList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const auto makeAction = [this](const char *name, const QString &caption, int image) {
        auto *action = new QAction(caption, this);
        // A negative image index leaves the action without an icon.
        if (image >= 0)
            action->setIcon(TfrmMain::imgMain(image));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    actNew = makeAction("actNew", QStringLiteral("新規(&N)"), 97);
    actOpen = makeAction("actOpen", QStringLiteral("開く(&O)"), 17);
    actScript = makeAction("actScript", QStringLiteral("スクリプト出力(&S)"), 18);
    actDelete = makeAction("actDelete", QStringLiteral("削除(&D)"), 41);
    actRefresh = makeAction("actRefresh", QStringLiteral("最新(&R)"), 16);
    actEnabled = makeAction("actEnabled", QStringLiteral("有効にする(&E)"), -1);
    actDisabled = makeAction("actDisabled", QStringLiteral("無効にする(&C)"), -1);
    actRun = makeAction("actRun", QStringLiteral("即時実行(&R)"), 28);
    actShowHist = makeAction("actShowHist", QStringLiteral("履歴(&H)"), 86);
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"), 42);

    tolCmd = CreateCommandBar();
    AddCommandButton(tolCmd, "btnNew", actNew);
    AddCommandButton(tolCmd, "btnOpen", actOpen);
    AddCommandButton(tolCmd, "btnDelete", actDelete);
    AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    AddCommandButton(tolCmd, "btnHistory", actShowHist);
    AddCommandButton(tolCmd, "btnExit", actExit);
    cmbConnection = new QComboBox(this);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setFixedWidth(220);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("接続"), cmbConnection));
    layout->addWidget(tolCmd);

    pagJobList = new QTabWidget(this);
    pagJobList->setObjectName(QStringLiteral("pagJobList"));
    tabJob = new QWidget(pagJobList);
    tabJob->setObjectName(QStringLiteral("tabJob"));
    tabSchedule = new QWidget(pagJobList);
    tabSchedule->setObjectName(QStringLiteral("tabSchedule"));
    pagJobList->addTab(tabJob, TfrmMain::imgMain(97), QStringLiteral("ジョブ"));
    pagJobList->addTab(tabSchedule, TfrmMain::imgMain(117), QStringLiteral("スケジュール"));
    layout->addWidget(pagJobList, 1);

    lstJob = CreateList(tabJob, "lstJob");
    lstJob->AddColumn(QStringLiteral("ジョブ名"), 160);
    lstJob->AddColumn(QStringLiteral("所有者"), 100);
    lstJob->AddColumn(QStringLiteral("カテゴリ"), 160);
    lstJob->AddColumn(QStringLiteral("状態"), 60);
    lstJob->AddColumn(QStringLiteral("作成日時"), 160, Qt::AlignRight);
    lstJob->AddColumn(QStringLiteral("最終実行日"), 160, Qt::AlignRight);
    lstJob->AddColumn(QStringLiteral("説明"), 200);
    lstSchedule = CreateList(tabSchedule, "lstSchedule");
    lstSchedule->AddColumn(QStringLiteral("スケジュール名"), 160);
    lstSchedule->AddColumn(QStringLiteral("ID"), 50);
    lstSchedule->AddColumn(QStringLiteral("作成日時"), 160, Qt::AlignRight);
    lstSchedule->AddColumn(QStringLiteral("状態"), 60);
    lstSchedule->AddColumn(QStringLiteral("割当済みジョブ"), 500);

    popObject = new QMenu(QStringLiteral("ジョブ情報(&O)"), this);
    popObject->setObjectName(QStringLiteral("popObject"));
    for (QAction *action : {actNew, actOpen, actScript, actShowHist, actDelete, actRun})
        popObject->addAction(action);
    popObject->addSeparator();
    popObject->addAction(actEnabled);
    popObject->addAction(actDisabled);
    MergeMenu(popObject);

    // Every command handler except exit is wrapped in Guarded.
    SetCommandHandler(actNew, Guarded([this] { mnuNewClick(); }));
    SetCommandHandler(actOpen, Guarded([this] { mnuOpenClick(); }));
    SetCommandHandler(actScript, Guarded([this] { mnuSaveClick(); }));
    SetCommandHandler(actDelete, Guarded([this] { mnuDelClick(); }));
    SetCommandHandler(actRefresh, Guarded([this] { Reload(this); }));
    SetCommandHandler(actEnabled, Guarded([this] { SetEnabledState(true); }));
    SetCommandHandler(actDisabled, Guarded([this] { SetEnabledState(false); }));
    SetCommandHandler(actRun, Guarded([this] { mnuRunClick(); }));
    SetCommandHandler(actShowHist, Guarded([this] { actShowHistExecute(); }));
    SetCommandHandler(actExit, [this] { Frame()->close(); });

    // Both lists share the context menu, double-click opening, key handling through eventFilter,
    // and action updates on selection change.
    for (TdvListView *list : {lstJob, lstSchedule}) {
        list->installEventFilter(this);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &pos) {
            popObject->popup(list->viewport()->mapToGlobal(pos));
        });
        connect(list, &QTreeWidget::itemDoubleClicked, this, Guarded([this] { mnuOpenClick(); }));
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { ActionsUpdate(); });
    }
    connect(cmbConnection, &QComboBox::activated, this, Guarded([this] { cmbConnectionChange(); }));
    // Switching tabs reloads both lists.
    connect(pagJobList, &QTabWidget::currentChanged, this, Guarded([this] { Reload(this); }));
    ActionsUpdate();
}

void TfrmJobList::Start(TfrmObject *browser)
{
    // StartToolForm prepares the window and the connection combo; cmbConnectionChange then binds
    // the chosen connection and loads the lists.
    StartToolForm(browser, Prefix, 97, cmbConnection);
    cmbConnectionChange();
}

void TfrmJobList::cmbConnectionChange()
{
    cmbConnection->setToolTip(cmbConnection->currentText());
    // When the combo yields no connection, the current browser is kept but the lists are still
    // reloaded.
    if (TfrmObject *browser = SelectedConnection(cmbConnection))
        SetBrowser(browser);
    Reload(this);
}

TdvListView *TfrmJobList::ActiveList() const
{
    return SchedulePage() ? lstSchedule : lstJob;
}

bool TfrmJobList::SchedulePage() const
{
    return pagJobList->currentWidget() == tabSchedule;
}

int TfrmJobList::SelectedCount() const
{
    // Counts the selected items in the visible list only; DeletePass and mnuDelClick rely on
    // deleted rows dropping out of this count.
    return int(ActiveList()->selectedItems().size());
}

void TfrmJobList::ActionsUpdate()
{
    const TfrmObject *browser = Browser();
    // On servers below version 9, schedules are read per job, so New is disabled on the schedule
    // tab while the job list is empty.
    const bool older = browser && browser->ServerVersion < 9;
    actNew->setEnabled(!(SchedulePage() && older && lstJob->Count() == 0));
    // Open, script and delete follow a selection in either list, not only in the visible one.
    const bool any = lstJob->Selected() || lstSchedule->Selected();
    for (QAction *action : {actOpen, actScript, actDelete})
        action->setEnabled(any);
    bool anyEnabled = false;
    bool anyDisabled = false;
    // Enable and disable follow the state text of the selected rows in the visible list: one
    // enabled row and one disabled row enable both commands. Run needs the job tab and at least
    // one enabled job.
    const int stateColumn = SchedulePage() ? int(scState) : int(jcState);
    for (const TdvListItem *item : ActiveList()->SelectedInOrder()) {
        anyEnabled = anyEnabled || item->SubItem(stateColumn) == Enabled;
        anyDisabled = anyDisabled || item->SubItem(stateColumn) == Disabled;
    }
    actEnabled->setEnabled(anyDisabled);
    actDisabled->setEnabled(anyEnabled);
    actRun->setEnabled(!SchedulePage() && anyEnabled);
}

// --- Loading -------------------------------------------------------------------------------------

QString TfrmJobList::JobSQL()
{
    // Loads the job categories from sp_help_category into a temporary table so they can be joined
    // by id. The left join to sysjobservers keeps jobs that never ran, with empty last-run values.
    // LoadJobs reads the nine result columns by position, with job_id last.
    return QStringLiteral(
        "set nocount on create table #Categorytemp (category_id int NOT NULL, ceatgory_type "
        "sysname NOT NULL, name sysname NOT NULL)                                              "
        "                                 insert into #Categorytemp (category_id, "
        "ceatgory_type, name) exec msdb.dbo.sp_help_category 'JOB'  select job.name, "
        "SUSER_SNAME(job.owner_sid), Cat.name, job.enabled, job.date_created,                 "
        "   jserv.last_run_date, jserv.last_run_time, job.description, job.job_id from "
        "msdb.dbo.sysjobs job  inner join #Categorytemp Cat on job.category_id = Cat.category_id "
        "                                   left outer join msdb.dbo.sysjobservers jserv  on "
        "job.job_id = jserv.job_id                           drop table #Categorytemp set "
        "nocount off                                                             ");
}

QString TfrmJobList::ScheduleSQL(int serverVersion)
{
    // Below version 9, schedules are listed per job, with :JOBNAME bound to the job name; later
    // servers list every schedule in one call.
    return serverVersion < 9 ? QStringLiteral("EXEC msdb.dbo.sp_help_jobschedule NULL, :JOBNAME")
                             : QStringLiteral("EXEC msdb.dbo.sp_help_schedule");
}

QString TfrmJobList::LastRunText(const QString &date, const QString &time)
{
    const QString day = date.trimmed();
    // Returns empty unless the date has eight characters, which covers never-run values such as
    // "0" and an empty join result. The date splits as yyyy/mm/dd, and the time is left-padded to
    // six digits, so "93005" gives "093005" and then "09:30:05".
    if (day.size() != 8)
        return QString();
    const QString clock = time.trimmed().rightJustified(6, u'0');
    return day.mid(0, 4) + u'/' + day.mid(4, 2) + u'/' + day.mid(6, 2) + u' ' + clock.mid(0, 2)
           + u':' + clock.mid(2, 2) + u':' + clock.mid(4, 2);
}

void TfrmJobList::SetListCaptions()
{
    const TdmSQLServer *dm = Browser()->DataModule;
    // The title is the prefix, then the user name, " @ ", the host name, a dot and the database.
    setWindowTitle(Prefix + dm->GetUserName() + QStringLiteral(" @ ") + dm->GetHostName() + u'.'
                   + dm->GetDataBase());
    SetTaskCaption(Browser()->MakeConnCaption(QString(), QString(), false));
}

void TfrmJobList::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    TfrmObject *browser = Browser();
    // Without a browser and its data module, nothing is cleared or loaded.
    if (!browser || !browser->DataModule)
        return;
    TWaitCursor wait;
    SetListCaptions();
    actNew->setIcon(TfrmMain::imgMain(SchedulePage() ? 117 : 97));
    // The guard re-enables painting, refreshes the object count and updates the actions on every
    // exit, including after a failed load.
    const auto end = qScopeGuard([this] {
        lstJob->setUpdatesEnabled(true);
        lstSchedule->setUpdatesEnabled(true);
        if (frmMain)
            frmMain->ShowObjectCount();
        ActionsUpdate();
    });
    lstJob->setUpdatesEnabled(false);
    lstSchedule->setUpdatesEnabled(false);
    lstJob->clear();
    lstSchedule->clear();
    // A failure in LoadJobs skips LoadSchedules; either failure leaves the lists partly filled and
    // shows the permission warning.
    try {
        LoadJobs();
        LoadSchedules();
    } catch (const Exception &) {
        ShowMessageBox(QStringLiteral("権限が不足している為、情報を表示する事が出来ません。"),
                       MB_ICONWARNING);
    }
}

void TfrmJobList::LoadJobs()
{
    TdvSQLQuery *query = Browser()->OpenQuery(JobSQL());
    const auto close = qScopeGuard([query] { query->close(); });
    for (; !query->eof(); query->next()) {
        const auto text = [query](int col) { return query->field(col).asString(); };
        // The sub-items follow JobSQL's column order. Category names pass through
        // TfrmJob::CategoryToLocal, and the two last-run columns are merged into one text.
        lstJob->AddItem(text(0), 97,
                        {text(1), TfrmJob::CategoryToLocal(text(2)), StateText(text(3)), text(4),
                         LastRunText(text(5), text(6)), text(7), text(8)});
    }
    // Sorting runs after all rows are added; on older servers LoadSchedules then walks the jobs in
    // the order this sort leaves.
    lstJob->Sort();
}

void TfrmJobList::LoadSchedules()
{
    TfrmObject *browser = Browser();
    const QString sql = ScheduleSQL(browser->ServerVersion);
    // From version 9, a single call lists every schedule, and the values are read by their column
    // positions in that result.
    if (browser->ServerVersion >= 9) {
        TdvSQLQuery *query = browser->OpenQuery(sql);
        const auto close = qScopeGuard([query] { query->close(); });
        for (; !query->eof(); query->next()) {
            const auto text = [query](int col) { return query->field(col).asString(); };
            lstSchedule->AddItem(text(2), 117,
                                 {text(0), text(14), StateText(text(3)), text(16)});
        }
        return;
    }
    // Older servers: the schedules of each job in list order, with the job's name and id.
    for (int i = 0; i < lstJob->Count(); ++i) {
        const TdvListItem *job = lstJob->Item(i);
        // Each job's query binds the job name to :JOBNAME. The job's name and id are appended to
        // each of its schedule rows, so every row records the job it belongs to.
        TdvSQLQuery *query = browser->OpenQueryParams(sql, {job->Caption()});
        const auto close = qScopeGuard([query] { query->close(); });
        for (; !query->eof(); query->next()) {
            const auto text = [query](int col) { return query->field(col).asString(); };
            lstSchedule->AddItem(text(1), 117,
                                 {text(0), text(13), StateText(text(2)), job->Caption(),
                                  job->SubItem(jcId)});
        }
    }
}

// --- Commands ------------------------------------------------------------------------------------

void TfrmJobList::ForSelected(const std::function<void(TdvListItem *)> &work)
{
    TdvListView *list = ActiveList();
    // The selection is taken once, so the walk visits exactly the items selected at the start, in
    // their original order.
    const QList<TdvListItem *> items = list->SelectedInOrder();
    const auto end = qScopeGuard([] {
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    TdvEscapeWatch escape;
    for (int i = 0; i < items.size(); ++i) {
        // Escape ends the walk, and items not yet reached stay selected.
        if (EscapePressed())
            break;
        if (frmMain)
            frmMain->ShowProgress(i + 1, int(items.size()));
        list->scrollToItem(items.at(i));
        work(items.at(i));
        // Handled items are deselected, so after an early stop or an exception the items that were
        // not finished remain selected.
        items.at(i)->setSelected(false);
    }
}

void TfrmJobList::mnuNewClick()
{
    // Returns when New is disabled, for example on the schedule tab of an older server that has no
    // jobs.
    if (!actNew->isEnabled())
        return;
    try {
        if (SchedulePage())
            Tfrmjobschedule::Create(Browser(), QString(), QString());
        else
            TfrmJob::Create(Browser(), QString());
    } catch (const EAbort &) {
    }
}

void TfrmJobList::mnuOpenClick()
{
    TfrmObject *browser = Browser();
    // The tab is read once, so every selected item is opened with the same kind of editor.
    const bool schedules = SchedulePage();
    ForSelected([browser, schedules](TdvListItem *item) {
        try {
            if (schedules)
                Tfrmjobschedule::Create(browser, item->Caption(), item->SubItem(scId));
            else
                TfrmJob::Create(browser, item->Caption());
        } catch (const EAbort &) {
            // Its window came to the front.
        }
    });
}

void TfrmJobList::mnuRunClick()
{
    // Schedules cannot be run, so the command does nothing on the schedule tab.
    if (SchedulePage())
        return;
    TfrmObject *browser = Browser();
    ForSelected([browser](TdvListItem *item) {
        try {
            TfrmExecJOB::Create(browser, item->Caption());
        } catch (const EAbort &) {
            // Its monitor came to the front, or the Agent is not running (already said).
        }
    });
    // The reload after starting the jobs refreshes their states and last-run columns.
    Reload(this);
}

void TfrmJobList::SetEnabledState(bool enabled)
{
    TfrmObject *browser = Browser();
    if (!browser || !ActiveList()->Selected())
        return;
    const bool schedules = SchedulePage();
    const QString kind = schedules ? QStringLiteral("スケジュール") : QStringLiteral("ジョブ");
    // The confirmation defaults to No, and any answer but Yes cancels.
    if (ShowMessageBox(kind
                           + (enabled ? QStringLiteral("を有効にしますか？")
                                      : QStringLiteral("を無効にしますか？")),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const QString tail = enabled ? QStringLiteral(", @enabled = 1") : QStringLiteral(", @enabled = 0");
    const bool older = browser->ServerVersion < 9;
    // Builds one statement per item and appends the enabled flag; a job gives sp_update_job with
    // its id, then ", @enabled = 1". Older-server schedules are addressed by job id and schedule
    // name, newer ones by schedule id. An exception from ExecSQL stops the walk and skips the
    // reload.
    ForSelected([&](TdvListItem *item) {
        QString statement;
        if (!schedules)
            statement = QStringLiteral("EXEC msdb.dbo.sp_update_job @job_id = N")
                        + QuoteLiteral(item->SubItem(jcId));
        else if (older)
            statement = QStringLiteral("EXEC msdb.dbo.sp_update_jobschedule @job_id = N")
                        + QuoteLiteral(item->SubItem(scJobId)) + QStringLiteral(", @name = N")
                        + QuoteLiteral(item->Caption());
        else
            statement = QStringLiteral("EXEC msdb.dbo.sp_update_schedule @schedule_id =")
                        + QString::number(AgentNumberValue(item->SubItem(scId)));
        browser->ExecSQL(statement + tail);
    });
    Reload(this);
}

QString TfrmJobList::DeleteStatement(const TdvListItem *item, bool attached) const
{
    const TfrmObject *browser = Browser();
    // Jobs are deleted by id, and from version 9 on, @delete_unused_schedule = 0 keeps the
    // schedules the job leaves unused. Older-server schedules are removed from their job by job id
    // and name. Newer schedules are deleted by id, with a last argument of 1 when the
    // attached-schedules checkbox was ticked.
    const bool newer = browser->ServerVersion >= 9;
    if (!SchedulePage())
        return QStringLiteral("EXEC msdb.dbo.sp_delete_job @job_id = N")
               + QuoteLiteral(item->SubItem(jcId))
               + (newer ? QStringLiteral(", @delete_unused_schedule = 0") : QString());
    if (!newer)
        return QStringLiteral("EXEC msdb.dbo.sp_delete_jobschedule N")
               + QuoteLiteral(item->SubItem(scJobId)) + QStringLiteral(", NULL, N")
               + QuoteLiteral(item->Caption());
    return QStringLiteral("EXEC msdb.dbo.sp_delete_schedule ")
           + QString::number(AgentNumberValue(item->SubItem(scId))) + QStringLiteral(", NULL, ")
           + (attached ? u'1' : u'0');
}

void TfrmJobList::DeletePass(bool attached, int &deleted, QString &lastError)
{
    TfrmObject *browser = Browser();
    TdvListView *list = ActiveList();
    // One pass over the current selection of the visible list. Each success deletes the list item,
    // which also removes it from the selection, and counts it; a failure keeps the item selected
    // for a later pass.
    const QList<TdvListItem *> items = list->SelectedInOrder();
    for (int i = 0; i < items.size(); ++i) {
        if (EscapePressed())
            break;
        TdvListItem *item = items.at(i);
        if (frmMain)
            frmMain->ShowProgress(i + 1, int(items.size()));
        list->scrollToItem(item);
        try {
            browser->ExecSQL(DeleteStatement(item, attached));
        } catch (const Exception &error) {
            // The only one left, or errors not ignored: the user sees it and the run ends.
            if (SelectedCount() == 1 || !AppOption.DelErr)
                throw;
            // Only the message of the last failure is kept.
            lastError = error.message();
            continue;
        }
        delete item;
        ++deleted;
    }
}

void TfrmJobList::mnuDelClick()
{
    TfrmObject *browser = Browser();
    if (!browser || !ActiveList()->Selected())
        return;
    const bool schedules = SchedulePage();
    const QString kind = schedules ? QStringLiteral("スケジュール") : QStringLiteral("ジョブ");
    bool attached = false;
    bool ignoreErrors = AppOption.DelErr;
    TCheckEntries checks;
    // The attached-schedules option is offered only on the schedule tab of version 9 and later
    // servers, the only case whose statement uses it.
    if (schedules && browser->ServerVersion >= 9)
        checks << TCheckEntry{QStringLiteral("ジョブにアタッチされたスケジュールを削除する"),
                              &attached};
    checks << TCheckEntry{QStringLiteral("削除時のエラーを無視する"), &ignoreErrors};
    if (MessageDlgWithChecks(kind + QStringLiteral("を削除しますか？"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks)
        != IDYES)
        return;
    // The ignore-errors choice is saved to the options before anything is deleted.
    AppOption.DelErr = ignoreErrors;
    int deleted = 0;
    QString lastError;
    {
        const auto end = qScopeGuard([this] {
            if (frmMain)
                frmMain->ShowObjectCount();
            ActionsUpdate();
        });
        TdvEscapeWatch escape;
        // Five selected with three deleted leaves two for another pass, and a pass that deletes
        // none of those two ends the loop. An error rethrown by DeletePass ends the command and
        // skips the closing messages.
        int count = SelectedCount();
        while (count > 0 && !EscapePressed()) {
            DeletePass(attached, deleted, lastError);
            // Another pass over the failed ones while a pass removes something.
            const int left = SelectedCount();
            if (left == count)
                break;
            count = left;
        }
    }
    // Only what was deleted is reported; failures that stayed are shown by their error.
    if (deleted > 0)
        ShowMessageBox(kind + QStringLiteral("が削除されました。"), MB_ICONINFORMATION);
    // The last error is shown only while failed items remain selected.
    if (SelectedCount() > 0 && !lastError.isEmpty())
        ShowMessageBox(lastError, MB_ICONERROR);
}

void TfrmJobList::mnuSaveClick()
{
    TfrmObject *browser = Browser();
    if (!browser || !ActiveList()->Selected())
        return;
    const QString output = AskScriptOutput(this);
    // An empty answer cancels the output.
    if (output.isEmpty())
        return;
    TWaitCursor wait;
    const bool one = ScriptOption.OneScript;
    // In one-file mode, the existing output file is removed before writing.
    if (one)
        QFile::remove(output);
    // The target folder is the output file's folder in one-file mode, and otherwise the chosen
    // folder.
    const QDir folder(one ? QFileInfo(output).absolutePath() : output);
    const bool schedules = SchedulePage();
    const uint8_t type = schedules ? otSchedule : otJob;
    // With SubDir set, files go into a subfolder named after the object type.
    const QString typeFolder = ScriptOption.SubDir ? ObjectTypeName(type) + u'/' : QString();
    ForSelected([&](TdvListItem *item) {
        const QString id = item->SubItem(scId);
        // Schedule file names include the schedule id, so schedules with the same name get
        // separate files; jobs use only their name. In one-file mode every item goes to the same
        // output file.
        const QString fileName
            = schedules ? SafeFileName(item->Caption() + QStringLiteral("(ID_") + id + u')')
                        : SafeFileName(item->Caption());
        QFile file(one ? output : folder.filePath(typeFolder + fileName + QStringLiteral(".SQL")));
        OpenScriptStream(file, one);
        // Schedules are scripted by id, and jobs by name.
        browser->WriteObjectScript(type, QString(), ScriptOption.Drop, QString(), QString(), &file,
                                   schedules ? id : item->Caption(), QString());
    });
    // Shown even when Escape stopped the walk early.
    ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
}

void TfrmJobList::actShowHistExecute()
{
    try {
        // Opens the history window by class name for this connection, and EAbort is swallowed.
        OpenToolCommand(QStringLiteral("TfrmJobHistory"), Browser(), actShowHist);
    } catch (const EAbort &) {
    }
}

// --- Window --------------------------------------------------------------------------------------

void TfrmJobList::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // The connection list has changed, so the combo is refilled.
    RefreshConnections(cmbConnection);
}

void TfrmJobList::LoadLayout()
{
    LoadFrameLayout(QStringLiteral("JOBLIST"));
}

void TfrmJobList::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("JOBLIST"));
}

bool TfrmJobList::eventFilter(QObject *watched, QEvent *event)
{
    // Keys on either list go through RunListKey to open or delete; when it reports the key as
    // handled, the event is consumed.
    if ((watched == lstJob || watched == lstSchedule)
        && RunListKey(event, Guarded([this] { mnuOpenClick(); }),
                      Guarded([this] { mnuDelClick(); })))
        return true;
    return TdvToolForm::eventFilter(watched, event);
}
