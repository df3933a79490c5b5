// The logon dialog with the saved connection list (key "DATABASE"), and ExecuteLogon, the one
// road by which a connection is opened.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class TdvCheckBox;
class TdvListView;
class TdvStrEdit;

// One row of the saved connection list.
struct TLogonEntry
{
    QString UserID;
    QString Display;  // server, or server "." database
    QString Password; // in clear, only in memory
    QString Server;
    QString DataBase;
    QString Windows = QStringLiteral("0"); // "-1" or "0"; any text but "0" means Windows
    QString KeyName;                       // "DB000" ...
};

// The saved entries of "DATABASE" in list order: the names of "Sort" that still exist, then the
// sub-keys "Sort" does not name.
QList<TLogonEntry> ReadConnectionList();
// The first name "DB000", "DB001" ... not among `existing` (compared without regard to case).
QString NextConnectionKeyName(const QStringList &existing);

class TfrmLogon : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLogon(QWidget *owner);
    ~TfrmLogon() override;

    TdvCheckBox *chkSQLWindow = nullptr;
    TdvStrEdit *txtUserID = nullptr;
    TdvStrEdit *txtPassword = nullptr;
    TdvStrEdit *txtServer = nullptr;
    TdvStrEdit *cmbDataBase = nullptr;
    TdvCheckBox *chkSave = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    TdvListView *lstUserID = nullptr;
    QToolButton *btnUp = nullptr;
    QToolButton *btnDown = nullptr;
    QToolButton *btnDel = nullptr;
    QAction *actOk = nullptr;
    QAction *actCancel = nullptr;
    QAction *actUp = nullptr;
    QAction *actDown = nullptr;
    QAction *actDel = nullptr;

    // The rows of lstUserID, in list order.
    QList<TLogonEntry> Entries() const { return m_entries; }
    int SelectedRow() const;
    void SelectRow(int row);

    void LoadConnectionList();
    void SaveConnectionList();
    void LoadLogonLayout();
    void SaveLogonLayout();

    void actOkExecute();
    void actOkUpdate();
    void actCancelExecute();
    void actUpExecute();
    void actUpUpdate();
    void actDownExecute();
    void actDownUpdate();
    void actDelExecute();
    void actDelUpdate();
    void chkSQLWindowClick();
    void lstUserIDSelectItem();

    // Updates every action's enabled state (run at idle time and after each change).
    void UpdateActions();

    // The focus at the start: the first empty field of user (unless Windows authentication),
    // password and server; the connect button when none is empty.
    void SetStartFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Shown centred on the main window, the focus where typing begins.
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void CentreOnOwner();
    void FillList();
    void FollowListOrder();
    void MoveSelected(int delta);

    QList<TLogonEntry> m_entries;
    bool m_placed = false;
};

// Shows the logon dialog, pre-filled from the arguments (UserID given) or from the last logon,
// and opens the connection window of a confirmed logon. A failed logon shows its error and
// offers the dialog again with what was typed. AutoConnect skips the dialog on the first try.
// True when a connection window was opened.
bool ExecuteLogon(const QString &DataBase, const QString &UserID, bool AutoConnect,
                  const QString &Server, const QString &Password);

// Opens the connection window of a confirmed logon (the object list window); throws on a
// failed logon, EAbort for a silent one.
// A server "host,port" names a port of 1 to 65535; a server without a port is valid.
bool IsValidServerPort(const QString &server);

void OpenConnectionWindow(const QString &server, const QString &password, const QString &user,
                          const QString &database);

// The real opener: creates the object list window of the connection.
void OpenObjectListWindow(const QString &server, const QString &password, const QString &user,
                          const QString &database);

// For tests: an opener in place of the object list window (empty = the real one). The dialog's
// modal loop goes through ExecModalDialog, whose hook tests set.
extern std::function<void(const QString &server, const QString &password, const QString &user,
                          const QString &database)>
    ConnectionOpener;
