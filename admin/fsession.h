// The process monitor "プロセス情報": the server's processes from master..sysprocesses, read
// on the monitor connection (its own process left out), in the user, background or all view
// and optionally for one database; the last statement of the selected process (its input
// buffer); and KILL of a process on the object list window's connection.
#pragma once

#include "dvmonitor.h"

class QAction;
class QComboBox;
class QKeyEvent;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;

class TfrmSession : public TdvMonitorForm
{
    Q_OBJECT

public:
    // Opens the monitor of the object list window's connection, filtered on `database` (empty:
    // all databases). An open monitor of the same connection caption is brought to the front
    // instead and the construction ends with the silent abort.
    static TfrmSession *Create(TfrmObject *browser, const QString &database);
    // "プロセス情報 - ", followed by the connection caption.
    static const QString Prefix;

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnKill = nullptr;
    QToolButton *btnRefresh = nullptr;
    QToolButton *btnExit = nullptr;
    QToolBar *tolOption = nullptr;
    QToolButton *btnUser = nullptr;   // user processes (pressed at start)
    QToolButton *btnBG = nullptr;     // background processes
    QComboBox *cmbDBName = nullptr;   // connection captions
    QComboBox *Cmbdatabase = nullptr; // database filter (editable)
    TdvListView *lstSession = nullptr;
    QSplitter *spl1 = nullptr;
    TdvListView *lstCursor = nullptr;
    QMenu *mnuSession = nullptr; // "プロセス情報(&O)" in the main menu
    QMenu *popSession = nullptr;
    QAction *actKill = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    TdvSQLQuery *qrySession = nullptr;
    TdvSQLQuery *qryGetspid = nullptr;
    TdvSQLQuery *qryCursor = nullptr;

    // The monitor connection's own process id as of the last refresh.
    int OwnSpid() const { return m_ownSpid; }

    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void ShowInputBuffer();

    // Handlers.
    void actKillExecute();
    void actKillUpdate();
    void actExitExecute();
    void btnUserClick(QToolButton *clicked);
    void cmbDBNameChange();
    void CmbdatabaseChange();

    // The process statement of a view (user and/or background processes) for the monitor's own
    // process id and a database filter ("(すべて)": `allDatabases`).
    static QString SessionSQL(bool user, bool background, int ownSpid, bool allDatabases,
                              const QString &database);
    // The program column: the file-name part behind the last "\" or ":".
    static QString ProgramName(const QString &programName);
    // The OS user column: domain "\" user, or the user alone without a domain.
    static QString OsUserName(const QString &domain, const QString &user);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FirstShow() override;

private:
    friend class TdvMonitorForm;
    TfrmSession();
    void CreateControls();
    QList<TdvSQLQuery *> Queries() const;

    int m_ownSpid = 0;
    int m_listHeight = -1; // stored "ListHeight"; -1 none
    bool m_reloading = false;
};
