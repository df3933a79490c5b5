// The database list "データベース情報": every database of one connection with owner, creation
// time, state, number of users and collation, and the chores on the selected databases: open
// or create (the database window), script output, drop (with the backup history), online,
// offline, detach, shrink and backup (the backup window).
#pragma once

#include "dvtoolform.h"

#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;
class TdvListItem;
class TdvListView;

class TfrmDbList : public TdvToolForm
{
    Q_OBJECT

public:
    // Opens the list of the object list window's connection and loads it; an open one of the
    // same caption comes to the front and the opening ends with the silent abort.
    static TfrmDbList *Create(TfrmObject *browser);
    // "データベース情報 - ", followed by the connection caption.
    static const QString Prefix;

    // The listing and the user count of a server version.
    static QString DatabaseSQL();
    static QString UserCountSQL(int serverVersion);
    // The free-space statement of a database for a server version (the "use" line first).
    static QString FreeSpaceSQL(const TfrmObject *browser, const QString &database);
    // The detach statement of a database.
    static QString DetachSQL(int serverVersion, const QString &database, bool updateStatistics,
                             bool dropFullText);

    // Asks for the output of a script run: a file when the script option OneScript is on,
    // else a folder; empty when cancelled. Tests replace it.
    static std::function<QString(QWidget *parent)> AskScriptOutput;

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnNew = nullptr;
    QToolButton *btnOpen = nullptr;
    QToolButton *btnDelete = nullptr;
    QToolButton *btnRefresh = nullptr;
    QToolButton *btnExit = nullptr;
    QComboBox *cmbConnection = nullptr;
    TdvListView *lstDataBase = nullptr;
    QMenu *mnuDataBase = nullptr; // "データベース情報(&O)" in the main menu
    QAction *actNew = nullptr;
    QAction *actOpen = nullptr;
    QAction *actScript = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QAction *actOnline = nullptr;
    QAction *actOffline = nullptr;
    QAction *actDetach = nullptr;
    QAction *actShrink = nullptr;
    QAction *actBackup = nullptr;

    void Reload(QObject *sender) override;
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // Handlers.
    void cmbConnectionChange();
    void actNewExecute();
    void actOpenExecute();
    void actScriptExecute();
    void actDeleteExecute();
    void actOnlineExecute(bool online);
    void actDetachExecute();
    void actShrinkExecute();
    void actBackupExecute();
    void ActionsUpdate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class TdvToolForm;
    TfrmDbList();
    void CreateControls();
    void Start(TfrmObject *browser);
    void SetListCaptions();
    // Visits the selected entries in list order (Escape ends it, the progress shown, each
    // finished entry deselected); `work` returns false to end the loop.
    void ForSelected(const std::function<bool(TdvListItem *)> &work);
    // The free-space text of a database ("" when it cannot be read).
    QString FreeSpace(const QString &database);
    // One pass of the drop over the selected entries; true when something was dropped.
    bool DropPass(bool deleteHistory, QString &historyError);
    int SelectedCount() const;
};
