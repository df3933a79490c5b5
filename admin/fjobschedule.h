// The schedule editor "SCHEDULE": the definition window of one SQL Server Agent schedule and
// of the jobs it is attached to. From server version 9 a schedule is a shared object with an
// id that any number of jobs use; on version 8 it belongs to the one job ticked in its job
// list. Changes are applied as scripts of msdb Agent procedures through the DDL preview and
// the batch execution; the window also deletes the schedule.
#pragma once

#include "dvschedule.h"
#include "mainwin/dvform.h"

#include <QString>
#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolBar;
class TdvCheckBox;
class TdvMemo;
class TdvStrEdit;
class TdvStringGrid;

class Tfrmjobschedule : public TdvForm
{
    Q_OBJECT

public:
    // Opens the schedule's window (no id: a new schedule), or brings the open window of the
    // same schedule on the same connection to the front and ends with the silent abort.
    static Tfrmjobschedule *Create(TfrmObject *owner, const QString &name, const QString &id);
    // Script mode: writes the schedule's CREATE script (DROP first with the script option Drop)
    // into the stream and ends with the silent abort; the name is read from the server.
    static void CreateScript(TfrmObject *owner, QIODevice *stream, const QString &id);
    // "SCHEDULE - " + name + "(ID:" + id + ") @ " + server + "." + database.
    static QString ScheduleCaption(const TfrmObject *owner, const QString &name,
                                   const QString &id);

    // --- Components ------------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QAction *actCompile = nullptr; // "作成(&C)"
    QAction *actDelete = nullptr;  // "削除(&D)"
    QAction *actRefresh = nullptr; // "戻す(&R)"
    QAction *actExit = nullptr;    // "終了(&X)"
    QWidget *pnlID = nullptr;
    TdvStrEdit *txtID = nullptr;
    QWidget *pnlName = nullptr;
    TdvStrEdit *txtName = nullptr;
    QTabWidget *pagObject = nullptr;
    QWidget *tabDefine = nullptr; // "定義情報"
    QWidget *tabSource = nullptr; // "ソース"
    QComboBox *cmbType = nullptr;
    QSpinBox *spnInterval = nullptr;
    QLabel *lblExec = nullptr;
    QGroupBox *grpWeek = nullptr;
    // Sunday to Saturday.
    QCheckBox *chkDays[7] = {};
    QGroupBox *grpMoonth1 = nullptr;
    QSpinBox *spnDay = nullptr;
    QGroupBox *grpMoonth2 = nullptr;
    QComboBox *cmbWeek = nullptr;
    QComboBox *cmbDay = nullptr;
    QComboBox *cmbSubdayType = nullptr;
    QSpinBox *spnSubdayInterval = nullptr;
    QLabel *lblSubdayExec = nullptr;
    QDateEdit *dtpStartDay = nullptr;
    QTimeEdit *dtpStartTime = nullptr;
    QDateEdit *dtpEndDay = nullptr;
    QTimeEdit *dtpEndTime = nullptr;
    TdvCheckBox *chkEnabled = nullptr;
    QWidget *pnlRight = nullptr; // "ジョブ割当"
    TdvStringGrid *grdJob = nullptr;
    TdvMemo *txtSource = nullptr;
    QMenu *mnuTool = nullptr; // "SCHEDULE(&O)"
    TdvSQLQuery *qrySQL = nullptr;
    TdvSQLQuery *qrySchedule = nullptr;
    TdvSQLQuery *qryJob = nullptr;

    // --- Scripts (each appends lines) -------------------------------------------------------
    void MakeCreateScript(QStringList &lines);
    void MakeAlterScript(QStringList &lines);
    void MakeDropScript(QStringList &lines);
    // The schedule writer over the controls.
    void MakeScheduleParams(const QString &head, QStringList &lines, bool returnNewId);
    // The schedule as the controls hold it.
    TScheduleValues Values() const;

    // --- Loading ---------------------------------------------------------------------------
    void LoadDefinition(bool drop);
    void ReadSchedule();
    // New, script mode, or the source page active.
    bool NeedsRebuild() const;
    // On version 8 the first ticked job from the top (empty when none is).
    QString AssignedJob() const;
    QString ScheduleId() const;
    QString ScheduleName() const;

    // --- TdvForm ---------------------------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    // --- Handlers --------------------------------------------------------------------------
    void actDeleteExecute();
    void cmbTypeChange();
    void cmbSubdayTypeChange();
    void chkDayofWeekClick(int day);
    void grdJobSetEditText(int row);

protected:
    // The job column follows the grid's width.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Tfrmjobschedule(TfrmObject *owner, bool scriptMode);
    void CreateControls();
    QWidget *CreateSchedulePanel(QWidget *parent);
    void ConnectHandlers();
    void PrepareQueries();
    void MarkChanged(bool value);
    void UpdateActions();
    void ShowCaptions();
    void pagObjectChange();
    void FitJobColumn();
    bool Older() const;
    // The statement that reads the id of the schedule just created back.
    QString NewIdSQL() const;

    QString m_loadedName;
    int m_page = 0;
    bool m_loading = false;
};
