// The privileges page of the table, view, synonym, procedure, function and database windows:
// the grantees of one database (users and roles) with their state for each permission of one
// securable, set for one or several grantees at once in a grid of check boxes, and written as
// the GRANT, REVOKE and DENY statements that turn the loaded states into the edited ones.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QGroupBox;
class QLabel;
class QRadioButton;
class TdvListItem;
class TdvListView;
class TdvSQLQuery;
class TdvStringGrid;
class TfrmObject;

class TfraGrant : public QWidget
{
    Q_OBJECT

public:
    // The owner is the host window (a TdvForm); the frame is its child.
    explicit TfraGrant(QWidget *owner);

    // --- Components --------------------------------------------------------------------
    QWidget *pnlTop = nullptr;
    QGroupBox *rdoShowMode = nullptr; // " 表示対象 ": granted grantees only (0) or all (1)
    QRadioButton *rdoShowGranted = nullptr;
    QRadioButton *rdoShowAll = nullptr;
    QGroupBox *grpGrantOption = nullptr;
    TdvStringGrid *grdGrant = nullptr;
    QLabel *lblComment = nullptr;
    TdvListView *lstGrant = nullptr;
    TdvSQLQuery *qryGrant = nullptr;
    TdvSQLQuery *qryGrantDB = nullptr;

    // --- Fields ------------------------------------------------------------------------
    int ObjectKind = 0; // 1 the database, else the host's object-type code; 0 before a load
    QPointer<TfrmObject> Browser;
    QString DatabaseName;
    QString OwnerName;
    QString ObjectName;

    int ShowMode() const;
    void SetShowMode(int index);
    // The permission keywords, in list-column and grid-row order.
    const QStringList &Permissions() const { return m_permissions; }
    int PermissionCount() const { return int(m_permissions.size()); }

    // Loads the grantees and their states; empty owner and object mean the database.
    void LoadGrants(const QString &database, const QString &owner, const QString &object);
    // Appends the statements of every changed state, each followed by "go".
    void MakeGrantScript(QStringList &lines) const;
    void SetQueries();

    // The states of one grantee's permission (1-based), as shown and as loaded.
    static QString CurrentState(const TdvListItem *item, int permission);
    QString LoadedState(const TdvListItem *item, int permission) const;
    // The grantee's item, or nullptr.
    TdvListItem *FindGrantee(const QString &name) const;
    // At least one permission of the grantee was read from the catalog.
    static bool HasLoadedState(const TdvListItem *item);

    // --- Handlers ------------------------------------------------------------------------
    void lstGrantSelectItem();
    void grdGrantSetEditText(int col, int row, const QString &value);
    void rdoShowModeClick();

    // The permission keywords of a kind on a server version, and the grid rows' texts.
    static QStringList PermissionsOf(int kind, int serverVersion);
    static QStringList PermissionRowTexts(int kind, int serverVersion);

private:
    void BuildPermissions(int serverVersion);
    void DrawGrantCell(int col, int row, QPainter &canvas, const QRect &rect);

    QPointer<QObject> m_owner;
    QStringList m_permissions;
    bool m_hasSelection = false;
};
