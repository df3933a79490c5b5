// The job run monitor "ジョブ実行": starts one SQL Server Agent job, optionally at a chosen
// step, and follows its run: once a second it reads the new rows of the job's history from
// msdb into a log until the Agent reports the job idle again.
#pragma once

#include "mainwin/dvform.h"

#include <QString>

class QComboBox;
class QTimer;
class QToolBar;
class QToolButton;
class TdvMemo;
class TdvStrEdit;

class TfrmExecJOB : public TdvForm
{
    Q_OBJECT

public:
    // Opens the monitor of the job on the object list window's connection, or brings the open
    // one to the front and ends with the silent abort. A job that cannot be read and an Agent
    // that is not running show their messages and open nothing (silent abort).
    static TfrmExecJOB *Create(TfrmObject *owner, const QString &jobName);
    // "ジョブ実行 - " + job name + " @ " + server + "." + database.
    static QString KeyCaption(const TfrmObject *owner, const QString &jobName);

    // --- Components ------------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr; // "実行(&E)"
    QToolButton *btnExit = nullptr; // "終了(&X)"
    QWidget *Panel1 = nullptr;
    TdvStrEdit *txtName = nullptr;
    QWidget *pnlName = nullptr;
    QComboBox *cmbstep = nullptr;
    TdvMemo *txtLog = nullptr;
    TdvSQLQuery *qryStep = nullptr;
    TdvSQLQuery *qryRunhist = nullptr;
    QTimer *tmrEXEC = nullptr;

    // --- Fields ----------------------------------------------------------------------------
    QString JobId;
    int StartDate = 0;        // yyyymmdd of the server at the start
    int StartTime = 0;        // hhmmss of the server at the start
    int LastInstanceId = -1;  // instance_id of the last history row written

    // The text of a history run_status.
    static QString RunStatusText(int status);
    // The four log lines of one history row.
    static QStringList HistoryLines(const QString &runDate, const QString &runTime,
                                    const QString &runDuration, const QString &stepName,
                                    int runStatus, const QString &message);

    void btnExecClick();
    void tmrEXECTimer();
    void btnExitClick();

    void LoadLayout() override;
    void SaveLayout() override;

protected:
    // During a run: "実行を中断しますか？" each time; Yes stops the job and closes, No closes
    // and leaves the job running, Cancel keeps the window.
    bool OnCloseQuery() override;

private:
    TfrmExecJOB(TfrmObject *owner, const QString &jobName);
    void CreateControls();
    void PrepareQueries();
    void Open();
    void StopPolling();
    void AddLog(const QStringList &lines);

    QString m_jobName;
};
