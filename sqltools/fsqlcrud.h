// The table access matrix "テーブルアクセス表": the distinct statements that the trace files of
// the trace folder recorded for one database since a start point are planned under
// SHOWPLAN_ALL (nothing of them runs), and the statement's type and its plan rows become one
// matrix row per table and kind of access: C (insert, create), R (read; "F" for a full table
// scan), U (update) and D (delete). A row's statement is copied or shown with its plan in an
// SQL window; the matrix goes to a workbook or to the clipboard. The window starts and stops
// a server-side trace and chooses the trace folder as the statement capture does.
//
// One window per connection, owned by the main window; it closes when its connection goes.
// The main window opens it through the tool-window table ("TfrmSQLCRUD").
#pragma once

#include "dvtrace.h"

#include "mainwin/dvform.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QAction;
class QCheckBox;
class QDateEdit;
class QListWidget;
class QMenu;
class QSplitter;
class QTimeEdit;
class QToolBar;
class QToolButton;
class TdvComboBox;
class TdvListView;
class TdvSQLQuery;

// One row of a SHOWPLAN_ALL result, the columns the matrix reads.
struct TCrudPlanRow
{
    QString StmtText;
    QString PhysicalOp;
    QString DefinedValues;
    QString Type;
};

// One matrix row: the table (upper case), the column of its one mark (0 C, 1 R, 2 U, 3 D),
// the mark ("*", or "F" for a full scan) and the statement.
struct TCrudRow
{
    QString Table;
    int Column = 0;
    QString Mark;
    QString SQL;

    bool operator==(const TCrudRow &) const = default;
};

class TfrmSQLCRUD : public TdvForm
{
    Q_OBJECT

public:
    // The window of the object list window's connection: an open one with the same caption
    // comes to the front and the opening ends with the silent abort; otherwise the window is
    // created on the connection's database and shown.
    static TfrmSQLCRUD *Create(TfrmObject *owner);
    ~TfrmSQLCRUD() override;
    static const QString Prefix; // "テーブルアクセス表 - "

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnOutput = nullptr;
    TdvComboBox *cmbDBName = nullptr;
    TdvComboBox *cmbOwner = nullptr;
    QListWidget *lstTable = nullptr;
    QDateEdit *dtpFromDate = nullptr;
    QTimeEdit *dtpFromTime = nullptr;
    QCheckBox *chkPerseSQL = nullptr;
    QSplitter *splMain = nullptr;
    TdvListView *lstCRUD = nullptr;
    QMenu *mnuCRUD = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *popCRUD = nullptr;
    TdvSQLQuery *qryPlan = nullptr;
    TdvSQLQuery *qryTrace = nullptr;
    QAction *actStartTrace = nullptr;
    QAction *actEndTrace = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actSelectFolder = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QAction *actExplan = nullptr;
    QAction *actSQLCopy = nullptr;
    QAction *actExit = nullptr;

    // --- Trace of this window -------------------------------------------------------------
    TdvTrace Trace;

    // --- The analysis, without a window ---------------------------------------------------
    // Replaces every numeric literal by "0" and empties every single-quoted string; comments
    // and double-quoted names stay.
    static void NormalizeLiterals(QString &text);
    // The table a statement names for the Type of its plan's first row: the name after INTO
    // (INSERT), TABLE (CREATE TABLE), UPDATE (UPDATE) or FROM (any other type) in the upper-case
    // text, without its owner part and double quotes. An INSERT or DELETE written without INTO
    // or FROM names its table after the verb; any other statement without its keyword names
    // none.
    static QString StatementTableName(const QString &statement, const QString &type);
    // The matrix rows of one statement from its plan rows; `selected` holds the checked tables
    // (empty: every table).
    static QList<TCrudRow> PlanMatrixRows(const QString &statement,
                                          const QList<TCrudPlanRow> &plan,
                                          const QStringList &selected);
    // Whether the column names are those of a SHOWPLAN_ALL result.
    static bool IsShowplanLayout(const QStringList &columns);
    // Adds a recorded text to the statement list: only CREATE, SELECT, INSERT, UPDATE and
    // DELETE statements, their literals normalised when `normalize` and the text has a WHERE,
    // each text once (without regard to case; `seen` holds the case-folded texts taken).
    static void CollectStatement(QStringList &statements, QSet<QString> &seen, QString text,
                                 bool normalize);

    // --- Commands ------------------------------------------------------------------------
    void actStartTraceExecute();
    void actEndTraceExecute();
    void actSelectFolderExecute();
    void cmbDBNameDropDown();
    void cmbDBNameChange();
    void cmbOwnerSelect();
    void actSQLCopyExecute();
    void actExplanExecute();
    void actOutputExecute();
    void actExcelExecute();
    void actCopyExecute();
    void actExitExecute();
    // The rows of the outputs: the column captions, then caption and the five sub items of
    // every matrix row.
    QList<QStringList> OutputRows() const;

    // --- Window operations ---------------------------------------------------------------
    void Reload(QObject *sender) override;
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    void LoadTables(const QString &database, const QString &owner);
    void BuildMatrix();
    void ReadTraceFile(const QString &path, QStringList &statements, QSet<QString> &seen);

protected:
    void FirstShow() override;
    void closeEvent(QCloseEvent *event) override;

private:
    TfrmSQLCRUD();
    void CreateActions();
    void CreateControls();
    void CreateMenus();
    void UpdateActions();
    void SetCaptions();
    void AddRow(const TCrudRow &row);
    QStringList CheckedTables() const;
    // The trace files at or after the start point, by the server's path (the folder asked for
    // when it does not exist here; the silent abort when that is cancelled).
    QStringList TraceFilesToRead();
    // The plan of one statement into the matrix; false when the result is no plan.
    bool PlanStatement(const QString &statement, const QStringList &selected);
    void SendShowplanOff();
};
