// The SQL window: an editor of SQL text run against the connection chosen in its connection
// combo, in the database chosen in its database combo. The execute command cuts the text into
// statements at lines reading "go" and runs each in a data frame of its own ("結果", "結果2",
// ...), asks for bind variables in the grid beside the editor, marks a failed statement's lines
// and shows the elapsed time; in plan mode it shows the plan of the first statement instead.
// The window keeps a place in the SQL history, opens, saves and takes dropped script files, and
// completes names in the editor from the chosen database's catalog.
//
// It belongs to the main window (so closing an object list window does not free it) and
// closes itself when its connection goes. Other parts of the program open one through the
// tool-window table ("TfrmSQL"), put a text into its published editor txtSQL and call
// actExecExecute (invokable, so they need not link this library).
#pragma once

#include "mainwin/dvform.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class Params;
class TdvMemo;
class TdvSQLBuildConnect;
class TdvSQLDesigner;
class TdvSQLQuery;
class TdvStringGrid;
class TfraData;
class TfraExplan;

// IsSelectStatement: the first token of the text (after blanks and line breaks), upper-cased,
// is SELECT. Comments are not skipped.
bool IsSelectStatement(const QString &text);

// The lines of a statement as they are sent: the leading and trailing empty and REM lines
// dropped, every other line as typed.
QStringList StatementToSend(const QStringList &lines);
// The lines of the plan statement as they are sent: as StatementToSend, cut before the first
// ";" outside quotes, bracketed names and comments.
QStringList PlanStatementToSend(const QStringList &lines);

class TfrmSQL : public TdvForm
{
    Q_OBJECT

public:
    // A new window on the object list window's connection (no search for an open one),
    // shown in front.
    static TfrmSQL *Create(TfrmObject *owner);
    ~TfrmSQL() override;

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnPrev = nullptr;
    QToolButton *btnNext = nullptr;
    QToolButton *btnLog = nullptr;
    QToolButton *btnExit = nullptr;
    QToolBar *tolOption = nullptr;
    QToolButton *btnOpen = nullptr;
    QToolButton *btnSave = nullptr;
    QToolButton *btnShowDesign = nullptr; // the query designer's button, hidden until it comes
    QToolButton *btnExplan = nullptr;
    QWidget *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;
    QComboBox *cmbDatabase = nullptr;
    QSplitter *splSQL = nullptr;   // pnlSQL above the result pages
    QWidget *pnlSQL = nullptr;
    QSplitter *splBuild = nullptr; // pnlBuild above the editor
    QWidget *pnlBuild = nullptr;   // the query designer's panel
    QWidget *pnlDesign = nullptr;
    TdvSQLDesigner *SQLDesign = nullptr; // the query designer in pnlDesign
    QToolBar *tolDesign = nullptr;
    QToolButton *btnSQLType = nullptr;
    QMenu *popSQLType = nullptr;
    QToolButton *btnInsTable = nullptr;
    QToolButton *btnDelTable = nullptr;
    QSplitter *splDesign = nullptr; // pnlDesign above the column grid
    TdvStringGrid *grdColumn = nullptr;
    QToolBar *tolColumn = nullptr;
    QAction *actInsTable = nullptr;
    QAction *actDelTable = nullptr;
    QSplitter *splParam = nullptr; // the editor beside the bind-variable grid
    TdvMemo *txtSQL = nullptr;
    TdvStringGrid *grdParam = nullptr;
    QWidget *pnlResult = nullptr;
    QTabWidget *pagData = nullptr;
    QWidget *tabData = nullptr;
    TfraData *fraData = nullptr;
    QTabWidget *pagExplan = nullptr;
    QWidget *tabExplan = nullptr;
    TfraExplan *fraExplan = nullptr;
    TdvSQLQuery *qrySQL = nullptr;
    QMenu *mnuTool = nullptr; // "SQL実行(&O)" in the main menu while the window is active
    QAction *actExec = nullptr;
    QAction *actPrev = nullptr;
    QAction *actNext = nullptr;
    QAction *actLog = nullptr;
    QAction *actOpen = nullptr;
    QAction *actSave = nullptr;
    QAction *actExit = nullptr;
    QAction *actExecKey = nullptr; // F5: the execute command whatever its enabled state

    // --- Execution state of the current run --------------------------------------------
    QList<QPointer<TfraData>> ResultFrames;
    int ResultFrameCount = 0;
    bool FirstFrameUsed = false;
    int ResultTabCount = 0;
    // The place in the SQL history; -1 when the editor shows a text that is no entry.
    int HistoryIndex = -1;

    // The state of one run, shared by the execute command and the statements it runs.
    struct TRunState
    {
        QStringList RunLines;
        QStringList StatementLines;
        int StartLine = 0;
        int EndLine = 0;
        bool NoResultDialogs = false;
        bool ContinueAfterError = false;
        QDateTime StartTime;
    };

    // --- Commands ------------------------------------------------------------------------
    // Runs the editor's text (or its selection); errors are shown in the window's boxes.
    Q_INVOKABLE void actExecExecute(QObject *sender = nullptr);
    void actExecUpdate();
    // Plan mode on or off (the button's state), as its click does.
    Q_INVOKABLE void btnExplanClick();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    void actOpenExecute();
    void actSaveExecute();
    void actSaveUpdate();
    void actExitExecute();
    // The query designer's commands.
    void actInsTableExecute();
    void actInsTableUpdate();
    void actDelTableExecute();
    void actDelTableUpdate();
    void btnShowDesignClick();
    void mnuSQLSelectClick(int kind);
    void btnInsColumnClick();
    void btnDelColumnClick();
    void btnUpColumnClick();
    void btnDownColumnClick();
    void SQLDesignConnectDblClick(TdvSQLBuildConnect *link);
    bool SQLDesignDragOver(QObject *source) const;
    void SQLDesignDragDrop(QObject *source);
    // Reads the editor's text into the designer while its panel is shown.
    void DesignerReadText();
    // Empties the editor and appends the files' texts in the order of their sorted names.
    void LoadFiles(QStringList files);

    // Runs one collected statement; true means the run stops.
    bool ExecuteStatement(TRunState &state);
    // Synchronises grdParam with the parameters and gives them the typed values; ends the
    // run silently when the user must type values first.
    void CheckBind(Params &params);

    // The editor's lines, as a text box lists them.
    QStringList EditorLines() const;
    void SetEditorLines(const QStringList &lines);

    // --- Window operations ---------------------------------------------------------------
    void cmbDBNameSelect();
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void WMCodeAssist(TCodeAssistEvent *event) override;
    // The heights of the SQL panel and the designer's panel by the stored values and the
    // window's height.
    void ApplyHeights();

protected:
    bool OnCloseQuery() override;
    void FirstShow() override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    explicit TfrmSQL(TfrmObject *owner);
    void CreateControls();
    void CreateActions();
    void CreateMenu();
    void CreateDesigner();
    int QuarterHeight() const;
    void CleanUpResults();
    TfraData *ResultFrameForSlot();
    void RunPlan(TRunState &state);
    void ShowElapsed(const QDateTime &start);
    void grdParamSelectCell(int col, int row);
    void grdParamDrawCell(int col, int row, QPainter &canvas, const QRect &rect, unsigned state);

    QPointer<TfrmObject> m_creator;
    QList<QPointer<QWidget>> m_resultTabs; // the pages a run added after the first
    bool m_showBuild = false;
    int m_sqlHeight = -1;
    int m_buildHeight = -1;
    int m_designHeight = -1;
    bool m_running = false;
};
