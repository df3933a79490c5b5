// The job editor "JOB": the definition window of one SQL Server Agent job (owner login,
// category, description, enabled flag, start step, its steps and schedules) on the connection
// of an object list window. Changes are applied as scripts of msdb Agent procedures through
// the DDL preview and the batch execution; the window also deletes the job and opens the run
// monitor. From server version 9 schedules are shared objects with an id that are attached
// to jobs; on version 8 each schedule belongs to its job.
#pragma once

#include "dvschedule.h"
#include "mainwin/dvform.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QIODevice;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TdvCheckBox;
class TdvDropDownComboBox;
class TdvMemo;
class TdvStrEdit;
class TdvStringGrid;

// A grid cell whose text a script needs as a number, date or time and that holds none.
class EJobCellValue : public Exception
{
public:
    EJobCellValue(TdvStringGrid *grid, int col, int row, const QString &message)
        : Exception(message)
        , Grid(grid)
        , Col(col)
        , Row(row)
    {}
    TdvStringGrid *Grid;
    int Col;
    int Row;
};

class TfrmJob : public TdvForm
{
    Q_OBJECT

public:
    // Opens the job's window (an empty name: a new job), or brings the open window of the same
    // job on the same connection to the front and ends with the silent abort. A job that cannot
    // be read shows "定義情報を読み込めませんでした。" and opens nothing (silent abort).
    static TfrmJob *Create(TfrmObject *owner, const QString &jobName);
    // Script mode: writes the job's CREATE script (DROP with the script option Drop) into the
    // stream and ends with the silent abort.
    static void CreateScript(TfrmObject *owner, QIODevice *stream, const QString &jobName);

    // Columns of the step grid.
    enum TStepColumn {
        scNumber, scName, scSubsystem, scDatabase, scUser, scCommand, scSuccess, scSuccessStep,
        scFail, scFailStep, scRetryAttempts, scRetryInterval, scCount
    };
    // Columns of the schedule grid.
    enum TScheduleColumn {
        hcId, hcName, hcType, hcInterval, hcDay, hcWeek, hcWeekday, hcSubdayInterval,
        hcSubdayType, hcStartDate, hcStartTime, hcEndDate, hcEndTime, hcEnabled, hcCount
    };

    // --- Components ------------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QAction *actCompile = nullptr; // "作成(&C)"
    QAction *actRun = nullptr;     // "実行(&R)"
    QAction *actDelete = nullptr;  // "削除(&D)"
    QAction *actRefresh = nullptr; // "戻す(&R)"
    QAction *actExit = nullptr;    // "終了(&X)"
    QWidget *pnlLogin = nullptr;
    TdvDropDownComboBox *cmbLogin = nullptr;
    QWidget *pnlName = nullptr;
    TdvStrEdit *txtName = nullptr;
    QTabWidget *pagObject = nullptr;
    QWidget *tabDefine = nullptr; // "定義情報"
    QWidget *tabSource = nullptr; // "ソース"
    TdvDropDownComboBox *cmbCategory = nullptr;
    TdvStrEdit *txtDescription = nullptr;
    TdvCheckBox *chkEnabled = nullptr;
    TdvDropDownComboBox *cmbStartStep = nullptr;
    QToolBar *tlbStep = nullptr;
    QToolButton *btnColInsert = nullptr;
    QToolButton *btnColDelete = nullptr;
    QToolButton *btnUP = nullptr;
    QToolButton *btnDown = nullptr;
    TdvStringGrid *grdStep = nullptr;
    QSplitter *splGrid = nullptr;
    QToolBar *tlbSchedule = nullptr;
    QToolButton *btnInsSchedule = nullptr;
    QToolButton *btnDelSchedule = nullptr;
    TdvStringGrid *grdSchedule = nullptr;
    TdvMemo *txtSource = nullptr;
    QMenu *mnuTool = nullptr; // "JOB(&O)"
    TdvSQLQuery *qryLogin = nullptr;
    TdvSQLQuery *qryJob = nullptr;
    TdvSQLQuery *qrySQL = nullptr;
    TdvSQLQuery *qryStep = nullptr;
    TdvSQLQuery *qryStep2 = nullptr;
    TdvSQLQuery *qrySchedule = nullptr;
    TdvSQLQuery *qrySchedule2 = nullptr;

    // --- Vocabularies ----------------------------------------------------------------------
    // The shown text of a server category name and back (exact comparison; other names pass
    // unchanged).
    static QString CategoryToLocal(const QString &serverName);
    static QString CategoryToServer(const QString &localName);
    // 1 "成功を報告して終了", 2 "失敗を報告して終了", 3 "次のステップに進む",
    // 4 "指定ステップに進む"; the pick list order is 3, 1, 2, 4.
    static QString StepActionText(int code);
    static QStringList StepActionTexts();
    static QString DayMaskText(int mask) { return ::DayMaskText(mask); }

    // The caption of an existing job's window: "JOB - " + owner + "." + name + " @ " + the
    // connection's server and database.
    static QString JobCaption(const TfrmObject *browser, const QString &owner,
                              const QString &name);

    // --- Scripts (each appends lines) -------------------------------------------------------
    void MakeCreateScript(QStringList &lines);
    void MakeStepScript(QStringList &lines);
    void MakeScheduleScript(QStringList &lines);
    // Alter keeps the steps the grid still holds (updated by id), adds the new ones, deletes
    // the removed ones, detaches or deletes the removed schedules, attaches or adds the current
    // ones and updates the job, all in one batch inside one transaction that is rolled back at
    // the first failing procedure.
    void MakeAlterScript(QStringList &lines);
    void MakeDropScript(QStringList &lines);
    // The schedule writer applied to one schedule grid row.
    void MakeScheduleParams(const QString &head, int row, QStringList &lines);

    // --- Loading ---------------------------------------------------------------------------
    void LoadDefinition(bool drop);
    void LoadSteps();
    void LoadSchedules();
    // New, script mode, or the source page active.
    bool NeedsRebuild() const;

    // --- TdvForm -----------------------------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    // --- Commands and handlers ---------------------------------------------------------------
    void actRunExecute();
    void actDeleteExecute();
    void btnColInsertClick();
    void btnColDeleteClick();
    void btnUPClick();
    void btnDownClick();
    void btnInsScheduleClick();
    void btnDelScheduleClick();
    // The ellipsis of the step grid's command column and of the schedule grid's weekday column.
    void grdStepEditButtonClick();
    void grdScheduleEditButtonClick();
    // The weekday dialog of a weekly schedule row.
    void EditWeekdays(int row);
    // Fills a schedule row from the shared schedule with the id (version 9 and later).
    void FillSharedSchedule(int row, const QString &id);
    bool StepCellEditable(int col, int row) const;
    bool ScheduleCellEditable(int col, int row) const;

    // The job name of the window (as loaded or typed).
    QString JobName() const;
    // The data rows of a grid (the title row and the blank last row left out).
    static int DataRows(const TdvStringGrid *grid);

private:
    TfrmJob(TfrmObject *owner, bool scriptMode);
    void CreateControls();
    void CreateStepGrid(QWidget *parent);
    void CreateScheduleGrid(QWidget *parent);
    void PrepareQueries();
    void ConnectHandlers();
    void UpdateActions();
    void MarkChanged(bool value);
    void ShowCaptions();
    void pagObjectChange();
    void RebuildStartSteps();
    void RenumberSteps();
    void SwapSteps(int a, int b);
    void SetScheduleRow(int row, const QString &id, const QString &name,
                        const TScheduleValues &values);
    TScheduleValues ScheduleValuesAt(int row) const;
    void CheckInput();
    int StartStep() const;
    QString DescriptionArgument(bool emptyAsNull) const;
    QString JobUpdateStatement() const;

    // A step as loaded: its id, the texts of the grid columns from the name on, and what the
    // grid does not show.
    struct TLoadedStep
    {
        int Id = 0;
        QStringList Cells;
        int Flags = 0;
        int CmdExecSuccessCode = 0;
        int OsRunPriority = 0;
        QString Server;
        QString OutputFileName;
        QString ProxyId;
    };
    // One statement of a script: the lines that set its command variable, then the EXEC.
    struct TStatement
    {
        QStringList Setup;
        QStringList Exec;
    };
    // A step row as the scripts write it: action codes and numbers (-1: none).
    struct TStepValues
    {
        QString Name;
        QString Subsystem;
        QString Command;
        QString Database;
        QString User;
        int SuccessAction = 1;
        int SuccessStep = -1;
        int FailAction = 2;
        int FailStep = -1;
        int RetryAttempts = -1;
        int RetryInterval = -1;
    };
    // The row's values; `cells` (the loaded texts, from the name column on) instead of the
    // grid's when given. A number that is none is refused.
    TStepValues StepValuesAt(int row, const QStringList *cells = nullptr) const;
    TStatement AddStepStatement(const TStepValues &values, int insertAt,
                                const TLoadedStep *hidden) const;
    TStatement UpdateStepStatement(int stepId, const TStepValues &now,
                                   const TStepValues &before) const;
    // The command as an argument: its literal, or "@command" set by `setup` when one of its
    // lines would be taken for a line of the script (a "go", an empty or a "use" line).
    QString CommandArgument(const QString &command, QStringList &setup) const;
    QList<TStatement> StepStatements();
    QList<TStatement> ScheduleStatements();
    QList<TStatement> AlterStepStatements();
    QList<TStatement> RemovedScheduleStatements();

    QList<TLoadedStep> m_loadedSteps;
    int m_loadedScheduleCount = 0; // data rows of the schedule grid's snapshot
    QString m_oldStepText;
    int m_page = 0;
    bool m_loading = false;
    bool m_paging = false;
};
