// The lock monitor "ロック情報": the locks of the server from master.dbo.syslockinfo joined to
// the processes that hold or request them, grouped per process, object, type, mode and
// database, optionally for one database, read on the monitor connection (its own locks left
// out); and the last statement of the process of the selected row. It changes nothing.
#pragma once

#include "dvmonitor.h"

class QComboBox;
class QSplitter;
class QToolBar;
class QToolButton;

class TfrmLock : public TdvMonitorForm
{
    Q_OBJECT

public:
    // Opens the monitor of the object list window's server, filtered on `database` (empty:
    // all databases); brings an open one of the same connection caption to the front and ends
    // with the silent abort instead. A failed logon of the monitor connection ends the
    // construction with the driver's error.
    static TfrmLock *Create(TfrmObject *browser, const QString &database);
    // "ロック情報 - ", followed by the connection caption.
    static const QString Prefix;

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnRollback = nullptr; // "最新(&R)"
    QToolButton *btnExit = nullptr;
    QComboBox *cmbConnection = nullptr;
    QComboBox *cmbDatabase = nullptr; // database filter (a drop-down list)
    QWidget *pnlLock = nullptr;
    TdvListView *lstLock = nullptr;
    QSplitter *spl1 = nullptr;
    TdvListView *lstCursor = nullptr;
    TdvSQLQuery *qryLock = nullptr;
    TdvSQLQuery *qryGetspid = nullptr;
    TdvSQLQuery *qryCursor = nullptr;

    // The column of the requested mode, drawn in red.
    static constexpr int RequestColumn = 7;

    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // Handlers.
    void cmbConnectionChange();
    void cmbDatabaseChange();
    void btnExitClick();
    // The input buffer of a row whose selection changed (selected or not).
    void lstLockSelectItem(const TdvListItem *item);

    // The lock statement for a server version, with or without the database filter.
    static QString LockSQL(int serverVersion, bool filtered);
    // The texts of the resource type and lock mode codes; other codes as decimal text.
    static QString ResourceTypeText(int code);
    static QString LockModeText(int code);

private:
    friend class TdvMonitorForm;
    TfrmLock();
    void CreateControls();
    QList<TdvSQLQuery *> Queries() const;

    bool m_reloading = false;
};
