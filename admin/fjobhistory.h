// The job history "ジョブ実行履歴": the SQL Server Agent run outcomes of one connection, newest
// first, optionally with the step rows of each run grouped under it, with a tinted row for every
// run still in progress; one job or all jobs; workbook and clipboard output of the rows.
#pragma once

#include "dvtoolform.h"

#include "mainwin/dvlistoutput.h"

#include <QList>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QToolBar;
class TdvStringGrid;

// One grid data row of a load.
struct RecJobHist
{
    QString JobName;
    QString Server;
    QString StepName;
    QString Message;
    QString RunDate;
    QString Duration;
    QString StepId;
    QString Severity;
    QString Retries;
    int Parent = -1;
    int RunStatus = -1;
    bool InProgress = false;
};

class TfrmJobHistory : public TdvToolForm
{
    Q_OBJECT

public:
    // Opens a new history window of the object list window's connection (several may be open).
    static TfrmJobHistory *Create(TfrmObject *browser);
    static const QString Prefix;      // "ジョブ実行履歴 - "
    static const QString EmptyText;   // "実行履歴が存在しません。"
    static const QString RunningText; // "実行中"

    QToolBar *tolCmd = nullptr;
    QComboBox *cmbJob = nullptr;
    QCheckBox *chkStepHist = nullptr;
    TdvStringGrid *grdJobHist = nullptr;
    QAction *actRefresh = nullptr;
    TListOutputCommands Output;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QAction *actExit = nullptr;

    // The history statement for a number of listed jobs; `oneJob` compares the job name.
    static QString HistorySQL(int jobCount, bool oneJob);
    // An Agent run duration (hhmmss as a number) as hh:mm:ss.
    static QString DurationText(const QString &duration);
    // The status image of a run status (-1: none).
    static int StatusImage(int runStatus);
    // Every grid row, the header first.
    QList<QStringList> GridRows() const;
    // The grid rows as clipboard text (data rows only, tab separated, CR LF ended).
    QString ClipboardText() const;

    void cmbJobDropDown();
    void ReloadHistory();
    void actExcelExecute();
    void actCopyExecute();
    const QList<RecJobHist> &Entries() const { return m_entries; }

    void LoadLayout() override;
    void SaveLayout() override;

private:
    TfrmJobHistory();
    void CreateControls();
    void ShowRow(int row, const RecJobHist &entry);

    QList<RecJobHist> m_entries;
};
