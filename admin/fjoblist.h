// The jobs and schedules list "ジョブ情報": the SQL Server Agent jobs and schedules of one
// connection on two pages, with new, open, run, enable, disable, delete (with its passes over
// the failed items), script output and the run history; a connection combo of its own.
#pragma once

#include "dvtoolform.h"

#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;
class QToolBar;
class TdvListItem;
class TdvListView;

class TfrmJobList : public TdvToolForm
{
    Q_OBJECT

public:
    // Opens the list of the object list window's connection and loads it; an open one of the
    // same connection comes to the front and the opening ends with the silent abort.
    static TfrmJobList *Create(TfrmObject *browser);
    // "ジョブ情報 - ", followed by the connection caption.
    static const QString Prefix;

    // The job listing; the schedule listing of a server version (below 9 per job, :JOBNAME).
    static QString JobSQL();
    static QString ScheduleSQL(int serverVersion);
    // A job's last run as "yyyy/mm/dd hh:mm:ss": empty unless the date has eight characters;
    // the time is filled with leading "0" to six.
    static QString LastRunText(const QString &date, const QString &time);

    // Asks for the output of a script run: a file when the script option OneScript is on,
    // else a folder; empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *parent)> AskScriptOutput;

    // Sub-items of the job list and of the schedule list.
    enum TJobColumn { jcOwner, jcCategory, jcState, jcCreated, jcLastRun, jcDescription, jcId };
    enum TScheduleColumn { scId, scCreated, scState, scJobs, scJobId };

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QComboBox *cmbConnection = nullptr;
    QTabWidget *pagJobList = nullptr;
    QWidget *tabJob = nullptr;      // "ジョブ"
    QWidget *tabSchedule = nullptr; // "スケジュール"
    TdvListView *lstJob = nullptr;
    TdvListView *lstSchedule = nullptr;
    QMenu *popObject = nullptr;
    QAction *actNew = nullptr;
    QAction *actOpen = nullptr;
    QAction *actScript = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actEnabled = nullptr;
    QAction *actDisabled = nullptr;
    QAction *actRun = nullptr;
    QAction *actShowHist = nullptr;
    QAction *actExit = nullptr;

    void Reload(QObject *sender) override;
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // Handlers.
    void cmbConnectionChange();
    void mnuNewClick();
    void mnuOpenClick();
    void mnuRunClick();
    // Enables (true) or disables the selected items of the active page.
    void SetEnabledState(bool enabled);
    void mnuDelClick();
    void mnuSaveClick();
    void actShowHistExecute();
    void ActionsUpdate();

    // The list of the active page, and whether it is the schedule page.
    TdvListView *ActiveList() const;
    bool SchedulePage() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TdvToolForm;
    TfrmJobList();
    void CreateControls();
    void Start(TfrmObject *browser);
    void SetListCaptions();
    void LoadJobs();
    void LoadSchedules();
    // Visits the selected items of the active list in list order (Escape ends it, the progress
    // shown, each finished item deselected).
    void ForSelected(const std::function<void(TdvListItem *)> &work);
    // The delete statement of an item of the active list.
    QString DeleteStatement(const TdvListItem *item, bool attached) const;
    // One pass of the deletion; counts the items removed and keeps the last error.
    void DeletePass(bool attached, int &deleted, QString &lastError);
    int SelectedCount() const;
};
