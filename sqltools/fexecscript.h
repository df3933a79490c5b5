// The script file runner "スクリプト実行": a list of script files, built from the folder
// browser beside it or from files dropped on the window, run one after another on the chosen
// connection and database, batch by batch at lines reading "go", with a log of every batch's
// outcome (the failing batch's text and error). Files that ran without error can leave the
// list afterwards; a run can stop at the first error, and Escape interrupts it.
//
// It belongs to the main window (closing an object list window does not free it) and closes
// itself when its connection goes. The main window opens it through the tool-window table
// ("TfrmExecScript").
#pragma once

#include "mainwin/dvform.h"

#include <QSet>
#include <QStringList>

class QAction;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeView;
class TdvMemo;
class TdvSQLQuery;

class TfrmExecScript : public TdvForm
{
    Q_OBJECT

public:
    // A new runner (no search for an open one) on the object list window's connection,
    // shown in front.
    static TfrmExecScript *ShowForm(TfrmObject *browser);
    ~TfrmExecScript() override;

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnExit = nullptr;
    QToolButton *btnUp = nullptr;
    QToolButton *btnDown = nullptr;
    QToolButton *btnDel = nullptr;
    QWidget *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;
    QComboBox *cmbDatabase = nullptr;
    QSplitter *spl1 = nullptr; // pnlHeader above the log
    QWidget *pnlHeader = nullptr;
    QSplitter *spl2 = nullptr; // the run list beside pnlFile
    QListWidget *lstScript = nullptr;
    QWidget *pnlFile = nullptr;
    QPushButton *btnSelect = nullptr;
    QComboBox *cmbFolder = nullptr;
    QTreeView *lstFile = nullptr;
    QFileSystemModel *FileModel = nullptr;
    TdvMemo *txtLog = nullptr;
    TdvSQLQuery *qryExec = nullptr;
    QMenu *mnuScript = nullptr; // "スクリプト実行(&O)" in the main menu while the window is active
    QAction *actExec = nullptr;
    QAction *actSelect = nullptr;
    QAction *actUp = nullptr;
    QAction *actDown = nullptr;
    QAction *actDelete = nullptr;
    QAction *actExit = nullptr;

    // The files of the run list, in order.
    QStringList Scripts() const;
    // Appends files (sorted) to the run list.
    void AddScripts(QStringList files);
    // The folder lstFile shows.
    QString Folder() const { return m_folder; }
    // Shows a folder in cmbFolder and lstFile; false (nothing changes) when it does not exist.
    bool SetFolder(const QString &folder);

    // The run: asks, runs the "use" of the chosen database, then every file of the list.
    void actExecExecute();
    // Runs one collected batch (REM and empty lines at its ends dropped) and logs its
    // outcome; false when the server refused it.
    bool ExecuteBatch(const QStringList &batch);
    // The log of a failed batch: all of it up to 4 lines, else its first 3 lines, the
    // elision line and its last line.
    static QStringList BatchExcerpt(const QStringList &batch);

    void actSelectExecute();
    void actUpExecute();
    void actDownExecute();
    void actDeleteExecute();
    void lstScriptDblClick();
    void lstFileDblClick();
    void cmbDBNameChange();
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

protected:
    void FirstShow() override;
    bool OnCloseQuery() override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TfrmExecScript(TfrmObject *browser);

    // How the run of one file ended.
    enum TRunOutcome { roCompleted, roFailed, roStopped, roInterrupted };
    // Runs the file of the run list's row batch by batch; an unreadable file raises.
    TRunOutcome RunScriptFile(int index, int total);

    void CreateActions();
    void CreateControls();
    void CreateMenu();
    void UpdateActions();
    // Moves the one selected run-list item by a row up (-1) or down (1).
    void MoveSelected(int step);
    void AddLog(const QStringList &lines);
    void FillFolderCombo();
    void ShowCaret();

    QString m_folder;
    int m_headerHeight = -1;
    int m_listWidth = -1;
    bool m_running = false;
    int m_errorCount = 0;
};
