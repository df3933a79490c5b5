// The object privilege window "権限付与": grants, revokes and denies the object privileges of one
// user or role of the connection's database on every object selected in the object list window,
// lists the privileges already granted on them (all grantees) and revokes listed ones.
#pragma once

#include "mainwin/dvform.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

class QAction;
class QToolBar;
class QToolButton;
class TdvListView;
class TdvStringGrid;

class TfrmGrant : public TdvForm
{
    Q_OBJECT

public:
    // Opens the window for the object list window; an open one of the same caption comes to
    // the front and the opening ends with the silent abort.
    static TfrmGrant *Create(TfrmObject *owner);
    // "権限付与 - ", followed by the connection caption.
    static const QString Prefix;

    // The privileges an object of a type code has on a server version (none for other codes).
    static QStringList PrivilegesOf(uint8_t typeCode, int serverVersion);
    // The granted-privilege statement of one object for one grantee (all grantees when
    // `oneGrantee` is off), parameters FULLNAME and USER.
    static QString GrantsSQL(int serverVersion, bool oneGrantee);
    // The state text of a state code (204, 205, 206).
    static QString StateText(int code);

    // One target object: its entry [database].[owner].[name] and its type code.
    struct TGrantObject
    {
        QString FullName;
        uint8_t TypeCode = 0;
    };
    QList<TGrantObject> Objects;
    QString DatabaseName;

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnExit = nullptr;
    QAction *actExec = nullptr;
    QAction *actExit = nullptr;
    TdvListView *lstUser = nullptr;
    TdvStringGrid *grdGrant = nullptr;
    TdvListView *lstGrant = nullptr;

    void Compile(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // Takes over the object list window's selection and reloads (every activation).
    void FormActivate();
    void CollectObjects();
    void LoadGrantees();
    void LoadGrants();
    void lstUserClick();
    void lstUserDblClick();
    void grdGrantSetEditText(int col, int row, const QString &value);
    void popRevokeClick();

    // The privilege of a grid row (1-based) and whether its state differs across the objects.
    QString RowPrivilege(int row) const;
    bool RowMixed(int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TfrmGrant(TfrmObject *owner);
    void CreateControls();
    void Start();
    // The statements that bring one object's privilege from its state to the row's ticks.
    QStringList RowStatements(int row, const TGrantObject &object, const QString &grantee) const;

    // Per grid row: the privilege, the loaded ticks, and per object entry its state letter
    // ("R", "G", "W", "D").
    struct TRowState
    {
        QString Privilege;
        bool Loaded[3] = {false, false, false};
        bool Mixed = false;
        QMap<QString, QString> States;
    };
    QList<TRowState> m_rows;
    bool m_filling = false;
};
