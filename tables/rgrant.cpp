/*
 * Lets the user view and edit which users and roles of a database hold which permissions on one
 * object or on the database itself, and turns the edits into a script of GRANT, DENY and REVOKE
 * statements. LoadGrants lists every grantee in lstGrant with one column per permission, and fills
 * each item's current states and a second, loaded copy from the catalog query that SetQueries
 * builds. Selecting grantees makes lstGrantSelectItem summarize their states in grdGrant's check
 * boxes. Changing a box runs grdGrantSetEditText, which writes that row's state into every
 * selected item. MakeGrantScript then writes statements only where an item's current state differs
 * from its loaded copy; a state is "*" (grant), "G" (grant with grant option), "D" (deny) or
 * empty.
 */
#include "rgrant.h"

#include "mainwin/dvform.h"
#include "mainwin/dvmessages.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvobjtype.h"
#include "core/dvtext.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The item's marker of a grantee with at least one permission read from the catalog.
constexpr int kStateRole = Qt::UserRole + 17;

// The permissions of a database on servers of version 9 or later, in the order of the list's
// columns and of the grid's rows.
const char *const kDatabasePermissions[] = {
    "ALTER ANY APPLICATION ROLE",
    "ALTER ANY ASSEMBLY",
    "ALTER ANY ASYMMETRIC KEY",
    "ALTER ANY CERTIFICATE",
    "ALTER ANY CONTRACT",
    "ALTER ANY DATABASE DDL TRIGGER",
    "ALTER ANY DATABASE EVENT NOTIFICATION",
    "ALTER ANY DATASPACE",
    "ALTER ANY FULLTEXT CATALOG",
    "ALTER ANY MESSAGE TYPE",
    "ALTER ANY REMOTE SERVICE BINDING",
    "ALTER ANY ROLE",
    "ALTER ANY ROUTE",
    "ALTER ANY SCHEMA",
    "ALTER ANY SERVICE",
    "ALTER ANY SYMMETRIC KEY",
    "ALTER ANY USER",
    "ALTER",
    "AUTHENTICATE",
    "BACKUP DATABASE",
    "BACKUP LOG",
    "CHECKPOINT",
    "CONNECT REPLICATION",
    "CONNECT",
    "CONTROL",
    "CREATE AGGREGATE",
    "CREATE ASSEMBLY",
    "CREATE ASYMMETRIC KEY",
    "CREATE CERTIFICATE",
    "CREATE CONTRACT",
    "CREATE DATABASE DDL EVENT NOTIFICATION",
    "CREATE DEFAULT",
    "CREATE FULLTEXT CATALOG",
    "CREATE FUNCTION",
    "CREATE MESSAGE TYPE",
    "CREATE PROCEDURE",
    "CREATE QUEUE",
    "CREATE REMOTE SERVICE BINDING",
    "CREATE ROLE",
    "CREATE ROUTE",
    "CREATE RULE",
    "CREATE SCHEMA",
    "CREATE SERVICE",
    "CREATE SYMMETRIC KEY",
    "CREATE SYNONYM",
    "CREATE TABLE",
    "CREATE TYPE",
    "CREATE VIEW",
    "CREATE XML SCHEMA COLLECTION",
    "DELETE",
    "EXECUTE",
    "INSERT",
    "REFERENCES",
    "SELECT",
    "SHOWPLAN",
    "SUBSCRIBE QUERY NOTIFICATIONS",
    "TAKE OWNERSHIP",
    "UPDATE",
    "VIEW DATABASE STATE",
    "VIEW DEFINITION",
};

// Converts the Latin-1 literals into a QStringList, keeping their order.
QStringList Words(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *word : words)
        list << QString::fromLatin1(word);
    return list;
}

// The state that a grid row's check boxes stand for.
QString StateOfRow(const TdvStringGrid *grid, int row)
{
    // Deny wins over grant option and grant option wins over grant, so a row with several boxes
    // checked still yields one state; a row with no box checked yields the empty state, which
    // MakeGrantScript turns into a REVOKE.
    if (grid->GetChecked(3, row))
        return QStringLiteral("D");
    if (grid->GetChecked(2, row))
        return QStringLiteral("G");
    if (grid->GetChecked(1, row))
        return QStringLiteral("*");
    return QString();
}

// Maps state_desc to the codes that LoadGrants decodes for both catalog queries: 204 is grant with
// grant option, 205 is grant and 206 is deny.
const QString kNewerPrivType = QStringLiteral(
    "case b.state_desc when N'GRANT_WITH_GRANT_OPTION' then 204 when N'GRANT' then 205 "
    "when N'DENY' then 206 else NULL end PRIVTYPE");

} // namespace

TfraGrant::TfraGrant(QWidget *owner)
    : QWidget(owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("fraGrant"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    pnlTop = new QWidget(this);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    rdoShowMode = new QGroupBox(QStringLiteral(" 表示対象 "), pnlTop);
    rdoShowMode->setObjectName(QStringLiteral("rdoShowMode"));
    {
        auto *box = new QVBoxLayout(rdoShowMode);
        rdoShowGranted = new QRadioButton(QStringLiteral("権限付与済みのユーザーのみ表示"), rdoShowMode);
        rdoShowAll = new QRadioButton(QStringLiteral("全てのユーザーを表示"), rdoShowMode);
        auto *group = new QButtonGroup(rdoShowMode);
        // The ids 0 and 1 are the values ShowMode returns and SetShowMode takes.
        group->addButton(rdoShowGranted, 0);
        group->addButton(rdoShowAll, 1);
        rdoShowGranted->setChecked(true);
        box->addWidget(rdoShowGranted);
        box->addWidget(rdoShowAll);
        connect(group, &QButtonGroup::idClicked, this, [this] { rdoShowModeClick(); });
    }
    left->addWidget(rdoShowMode);
    lblComment = new QLabel(QStringLiteral("　* : 許可　G : 許可/許可の付与　D : 拒否"), pnlTop);
    left->addWidget(lblComment);
    left->addStretch(1);
    top->addLayout(left);

    grpGrantOption = new QGroupBox(QStringLiteral(" 選択したユーザーの権限"), pnlTop);
    {
        auto *box = new QVBoxLayout(grpGrantOption);
        grdGrant = new TdvStringGrid(grpGrantOption);
        grdGrant->setObjectName(QStringLiteral("grdGrant"));
        grdGrant->SetColCount(4);
        // Row 0 is the fixed header; BuildPermissions later sets one row per permission.
        grdGrant->SetRowCount(2);
        grdGrant->SetFixedCols(0);
        grdGrant->SetFixedRows(1);
        grdGrant->SetHeader({QStringLiteral("権限"), QStringLiteral("許可"),
                             QStringLiteral("許可の付与"), QStringLiteral("拒否")});
        const int widths[] = {284, 75, 75, 75};
        for (int col = 0; col < 4; ++col)
            grdGrant->SetColWidths(col, widths[col]);
        grdGrant->SetGridMode(geAccess);
        for (int col = 1; col <= 3; ++col)
            grdGrant->SetColumnStyle(col, geViewCheckBox);
        // Text editing is turned off; the boxes change through the check-box column style, which
        // lstGrantSelectItem switches between view-only and checkable.
        grdGrant->SetOptions(grdGrant->Options() & ~TGridOptions(goEditing));
        // Stays disabled until at least one grantee is selected.
        grdGrant->setEnabled(false);
        // The four column widths plus a vertical scroll bar and both frame edges, so all four
        // columns fit without a horizontal scroll.
        grdGrant->setFixedWidth(284 + 3 * 75 + grdGrant->verticalScrollBar()->sizeHint().width()
                                + 2 * grdGrant->frameWidth());
        // Each check-box change arrives here as edit text; this is how a grid change reaches the
        // selected grantees.
        grdGrant->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
            grdGrantSetEditText(col, row, value);
        };
        grdGrant->OnDrawCell = [this](QObject *, int col, int row, QPainter &canvas,
                                      const QRect &rect, TGridDrawState) {
            DrawGrantCell(col, row, canvas, rect);
        };
        box->addWidget(grdGrant);
    }
    top->addWidget(grpGrantOption);
    top->addStretch(1);
    pnlTop->setMinimumHeight(220);
    layout->addWidget(pnlTop);

    lstGrant = new TdvListView(this);
    lstGrant->setObjectName(QStringLiteral("lstGrant"));
    lstGrant->SetViewStyle(TdvListView::vsReport);
    lstGrant->SetRowSelect(true);
    // Several grantees can be selected, so one change in the grid applies to all of them.
    lstGrant->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGrant->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstGrant->AddColumn(QStringLiteral("ユーザー名"), 200);
    connect(lstGrant, &QTreeWidget::itemSelectionChanged, this, [this] { lstGrantSelectItem(); });
    layout->addWidget(lstGrant, 1);

    qryGrant = new TdvSQLQuery(this);
    qryGrant->setObjectName(QStringLiteral("qryGrant"));
    qryGrantDB = new TdvSQLQuery(this);
    qryGrantDB->setObjectName(QStringLiteral("qryGrantDB"));
}

int TfraGrant::ShowMode() const
{
    // 0 shows only grantees with at least one permission read from the catalog; 1 shows every user
    // and role of the database.
    return rdoShowAll->isChecked() ? 1 : 0;
}

void TfraGrant::SetShowMode(int index)
{
    (index == 1 ? rdoShowAll : rdoShowGranted)->setChecked(true);
}

QStringList TfraGrant::PermissionsOf(int kind, int serverVersion)
{
    // From version 9 on the server has the sys catalog views and the larger permission set; older
    // servers get the short lists.
    const bool newer = serverVersion >= 9;
    switch (kind) {
    case otTable:
    case otView:
        return newer ? Words({"ALTER", "CONTROL", "DELETE", "INSERT", "REFERENCES", "SELECT",
                              "TAKE OWNERSHIP", "UPDATE", "VIEW DEFINITION"})
                     : Words({"DELETE", "INSERT", "REFERENCES", "SELECT", "UPDATE"});
    case otProcedure:
        return newer ? Words({"ALTER", "CONTROL", "EXECUTE", "TAKE OWNERSHIP", "VIEW DEFINITION"})
                     : Words({"EXECUTE"});
    case otFunction:
        return newer ? Words({"ALTER", "CONTROL", "EXECUTE", "REFERENCES", "TAKE OWNERSHIP",
                              "VIEW DEFINITION"})
                     : Words({"EXECUTE", "REFERENCES"});
    // Older servers get no synonym permissions, so the page shows no permission columns or rows.
    case otSynonym:
        return newer ? Words({"CONTROL", "DELETE", "EXECUTE", "INSERT", "SELECT",
                              "TAKE OWNERSHIP", "UPDATE", "VIEW DEFINITION"})
                     : QStringList();
    case otDatabase: {
        if (!newer)
            return Words({"BACKUP DATABASE", "BACKUP LOG", "CREATE DEFAULT", "CREATE FUNCTION",
                          "CREATE PROCEDURE", "CREATE RULE", "CREATE TABLE", "CREATE VIEW"});
        QStringList list;
        for (const char *word : kDatabasePermissions)
            list << QString::fromLatin1(word);
        return list;
    }
    default:
        return QStringList();
    }
}

QStringList TfraGrant::PermissionRowTexts(int kind, int serverVersion)
{
    // Only tables and views on older servers get descriptive row labels. The script keeps using
    // PermissionsOf's bare keywords, so both lists must keep the same order and length.
    if ((kind == otTable || kind == otView) && serverVersion < 9)
        return {QStringLiteral("DELETE(データ削除権)"), QStringLiteral("INSERT(データ追加権)"),
                QStringLiteral("REFERENCES(制約作成権)"), QStringLiteral("SELECT(データ問合せ権)"),
                QStringLiteral("UPDATE(データ更新権)")};
    return PermissionsOf(kind, serverVersion);
}

void TfraGrant::BuildPermissions(int serverVersion)
{
    // m_permissions fixes the order: permission p, counting from 1, is list column p, grid row p,
    // current-state subitem p-1 and loaded-state subitem p+PermissionCount().
    m_permissions = PermissionsOf(ObjectKind, serverVersion);
    const QStringList rows = PermissionRowTexts(ObjectKind, serverVersion);
    const int count = int(m_permissions.size());

    lstGrant->setUpdatesEnabled(false);
    // The columns follow the user-name column, so permission p lands in list column p.
    for (const QString &permission : m_permissions)
        lstGrant->AddColumn(permission, 90, Qt::AlignHCenter);
    // The database's permissions are many: the list shows the names, the grid the states.
    if (ObjectKind == otDatabase)
        for (int column = 1; column <= count; ++column)
            lstGrant->setColumnHidden(column, true);
    lstGrant->setUpdatesEnabled(true);

    grdGrant->setUpdatesEnabled(false);
    // A kind without permissions keeps one hidden row under the header.
    grdGrant->SetRowCount(qMax(count, 1) + 1);
    grdGrant->setRowHidden(0, count == 0);
    for (int row = 1; row <= count; ++row)
        grdGrant->SetCells(0, row, rows.value(row - 1));
    // Clears every check cell, the spare row included, so the grid starts with no box checked.
    for (int row = 1; row < grdGrant->RowCount(); ++row)
        for (int col = 1; col <= 3; ++col)
            grdGrant->SetCells(col, row, QString());
    grdGrant->HideEditor();
    grdGrant->setUpdatesEnabled(true);
}

QString TfraGrant::CurrentState(const TdvListItem *item, int permission)
{
    // Subitem p-1 is shown under permission column p; both the catalog load and grid edits write
    // here.
    return item->SubItem(permission - 1);
}

QString TfraGrant::LoadedState(const TdvListItem *item, int permission) const
{
    // The loaded copy sits past the permission columns, at subitem p+PermissionCount(). LoadGrants
    // writes it from the catalog, and MakeGrantScript compares the current state against it.
    return item->SubItem(permission + PermissionCount());
}

bool TfraGrant::HasLoadedState(const TdvListItem *item)
{
    // LoadGrants sets this to 1 for each grantee that got at least one catalog row; the
    // granted-only mode removes items without it.
    return item->data(0, kStateRole).toInt() == 1;
}

TdvListItem *TfraGrant::FindGrantee(const QString &name) const
{
    // Linear search by caption. The first item with that name is returned, or nullptr when none
    // has it.
    for (int i = 0; i < lstGrant->Count(); ++i)
        if (lstGrant->Item(i)->Caption() == name)
            return lstGrant->Item(i);
    return nullptr;
}

void TfraGrant::SetQueries()
{
    // Without a Browser, the older catalog queries are built.
    const bool newer = Browser && Browser->ServerVersion >= 9;
    // LoadGrants binds :DB, :OWNER and :NAME by name; quotename brackets each part before
    // object_id resolves the three-part name.
    const QString object = QStringLiteral(
        "object_id(quotename(:DB) + '.' + quotename(:OWNER) + '.' + quotename(:NAME))");
    if (newer) {
        // minor_id = 0 keeps permissions on the whole object rather than on single columns, and
        // class = 1 limits the rows to object permissions.
        qryGrant->setSQL(QStringLiteral("select c.name GRANTEE, ") + NewerObjectPrivilegeCase()
                         + QStringLiteral(", ") + kNewerPrivType
                         + QStringLiteral(
                             " from sys.objects a inner join sys.database_permissions b on "
                             "b.major_id = a.object_id and b.minor_id = 0 and b.class = 1 inner "
                             "join sys.database_principals d on d.principal_id = "
                             "b.grantor_principal_id inner join sys.database_principals c on "
                             "c.principal_id = b.grantee_principal_id where a.object_id = ")
                         + object);
        // Database-wide permissions have class_desc DATABASE; user_name turns the grantee's
        // principal id into its name.
        qryGrantDB->setSQL(QStringLiteral("select user_name(b.grantee_principal_id) GRANTEE, ")
                           + NewerDatabasePrivilegeCase() + QStringLiteral(", ") + kNewerPrivType
                           + QStringLiteral(" from sys.database_permissions b where class_desc "
                                            "= N'DATABASE'"));
    } else {
        qryGrant->setSQL(QStringLiteral("select user_name(a.grantee) GRANTEE, ")
                         + OlderPrivilegeCase(QStringLiteral("b.action"))
                         + QStringLiteral(", b.protecttype PRIVTYPE from syspermissions a inner "
                                          "join sysprotects b on a.id = b.id and b.uid = "
                                          "a.grantee where a.id = ")
                         + object);
        // On older servers, id 0 selects the rows held for the database itself rather than for an
        // object.
        qryGrantDB->setSQL(QStringLiteral("select user_name(uid) GRANTEE, ")
                           + OlderPrivilegeCase(QStringLiteral("b.action"))
                           + QStringLiteral(", b.protecttype PRIVTYPE from sysprotects b inner "
                                            "join syspermissions a on a.id = b.id where a.id = 0"));
    }
}

void TfraGrant::LoadGrants(const QString &database, const QString &owner, const QString &object)
{
    // Does nothing unless the owner is a TdvForm. The browser and the three names are stored
    // before the Browser check, and rdoShowModeClick reloads the database page with these names.
    auto *host = qobject_cast<TdvForm *>(m_owner.data());
    if (!host)
        return;
    Browser = host->Browser();
    DatabaseName = database;
    OwnerName = owner;
    ObjectName = object;
    if (!Browser)
        return;

    grdGrant->SetColCount(4);
    // ObjectKind is set on the first load only. An empty owner and object mean the database page;
    // otherwise the host's image index gives the kind. The permission columns are built once for
    // that kind.
    if (ObjectKind == 0) {
        ObjectKind = owner.isEmpty() && object.isEmpty() ? int(otDatabase) : host->ImageIndex();
        BuildPermissions(Browser->ServerVersion);
    }
    const int count = PermissionCount();

    TWaitCursor wait;
    lstGrant->setUpdatesEnabled(false);
    // Turns painting back on at every return from here on.
    const auto update = qScopeGuard([this] { lstGrant->setUpdatesEnabled(true); });
    {
        // Cleared with signals blocked, so itemSelectionChanged does not fire for each removed
        // item; the next call then resets the grid to its no-selection look once.
        const QSignalBlocker blocker(lstGrant);
        lstGrant->clear();
    }
    lstGrantSelectItem();
    // Rebuilt on each load because the use-database prefix is added to the query text below;
    // without a fresh text, the prefix would pile up across reloads.
    SetQueries();

    QStringList grantees;
    Browser->GetUserList(grantees, database, true);
    const QString use = Browser->UseDatabaseSQL(database);
    for (const QString &name : grantees) {
        // Each item gets 2*count+2 empty subitems, so both the current states and the loaded
        // copies have slots.
        TdvListItem *item = lstGrant->AddItem(name, -1, QStringList(2 * count + 2));
        // One query per grantee. A row with issqluser 1 gives the user image; anything else,
        // including no row, gives the role image.
        TdvSQLQuery *query = Browser->OpenQueryParams(
            use + QStringLiteral("select issqluser from sysusers where name = :NAME"), {name});
        const bool user = !query->eof() && query->field(0).asInteger() == 1;
        query->close();
        item->SetImageIndex(user ? otUser : otRole);
    }

    TdvSQLQuery *query = ObjectKind == otDatabase ? qryGrantDB : qryGrant;
    query->close();
    // Prefixed with the statement that switches to the database, so the catalog views and
    // object_id resolve there.
    query->setSQL(use + query->sqlText());
    // A value is bound only where the text has that parameter; the database queries have none.
    for (const auto &[name, value] : {std::pair{"DB", database}, std::pair{"OWNER", owner},
                                      std::pair{"NAME", object}})
        if (Param *param = query->params().findParam(QString::fromLatin1(name)))
            param->setAsString(value);
    query->open();
    const auto closer = qScopeGuard([query] { query->close(); });
    while (!query->eof()) {
        const QString grantee = query->fieldByName(QStringLiteral("GRANTEE")).asString();
        const QString privilege = query->fieldByName(QStringLiteral("PRIVILEGE")).asString();
        const int type = query->fieldByName(QStringLiteral("PRIVTYPE")).asInteger();
        // Moves to the next row before the skip below, so the continue cannot read the same row
        // forever.
        query->next();
        TdvListItem *item = FindGrantee(grantee);
        // indexOf gives -1 for a privilege without a column, which makes column 0.
        const int column = int(m_permissions.indexOf(privilege)) + 1;
        // Rows of grantees not listed (a fixed role) or of permissions without a column.
        if (!item || column < 1)
            continue;
        // Any other code leaves the state as it was. When a grantee has several rows for one
        // permission, the last row read wins.
        if (type == 204)
            item->SetSubItem(column - 1, QStringLiteral("G"));
        else if (type == 205)
            item->SetSubItem(column - 1, QStringLiteral("*"));
        else if (type == 206)
            item->SetSubItem(column - 1, QStringLiteral("D"));
        // The loaded copy mirrors the state, so MakeGrantScript sees no change until the user
        // edits. The marker is set even when the code set no state.
        item->SetSubItem(column + count, item->SubItem(column - 1));
        item->setData(0, kStateRole, 1);
    }

    // Removes items from the end so the indexes still to visit stay valid.
    if (ShowMode() == 0)
        for (int i = lstGrant->Count() - 1; i >= 0; --i)
            if (!HasLoadedState(lstGrant->Item(i)))
                delete lstGrant->takeTopLevelItem(i);
}

void TfraGrant::lstGrantSelectItem()
{
    // For each permission, a box is checked when any selected grantee has that state: "*" counts
    // as grant, "G" as grant and grant option, "D" as deny. Example: two grantees holding "G" and
    // "D" on SELECT check all three boxes of that row.
    const QList<TdvListItem *> selected = lstGrant->SelectedInOrder();
    m_hasSelection = !selected.isEmpty();
    grdGrant->setUpdatesEnabled(false);
    grdGrant->setEnabled(m_hasSelection);
    for (int col = 1; col <= 3; ++col)
        grdGrant->SetColumnStyle(col, m_hasSelection ? geCheckBox : geViewCheckBox);
    QPalette palette = grdGrant->palette();
    palette.setColor(QPalette::Base, m_hasSelection ? QColor(Qt::white)
                                                    : QApplication::palette().color(QPalette::Button));
    grdGrant->setPalette(palette);
    const int count = PermissionCount();
    for (int row = 1; row <= count; ++row) {
        int grant = 0;
        int option = 0;
        int deny = 0;
        for (const TdvListItem *item : selected) {
            const QString state = CurrentState(item, row);
            if (state == QLatin1String("*")) {
                ++grant;
            } else if (state == QLatin1String("G")) {
                ++grant;
                ++option;
            } else if (state == QLatin1String("D")) {
                ++deny;
            }
        }
        // Shown only: no grantee's state changes and the window stays unchanged.
        grdGrant->SetCells(1, row, grant > 0 ? QStringLiteral("1") : QString());
        grdGrant->SetCells(2, row, option > 0 ? QStringLiteral("1") : QString());
        grdGrant->SetCells(3, row, deny > 0 ? QStringLiteral("1") : QString());
    }
    grdGrant->setUpdatesEnabled(true);
    grdGrant->viewport()->update();
}

void TfraGrant::grdGrantSetEditText(int col, int row, const QString &value)
{
    // Ignores the name column, the header and the spare row kept for a kind without permissions.
    if (col < 1 || col > 3 || row < 1 || row > PermissionCount())
        return;
    // Marks the host form as changed.
    if (auto *host = qobject_cast<TdvForm *>(m_owner.data()))
        host->SetChanged(true);
    // Only the edited permission changes, for every selected grantee; their other
    // permissions keep their own states.
    const QString state = StateOfRow(grdGrant, row);
    for (TdvListItem *item : lstGrant->SelectedInOrder())
        item->SetSubItem(row - 1, state);

    // The row's boxes stay consistent; each change runs this path again.
    const bool checked = value == QLatin1String("1");
    const auto set = [this, row](int column, bool on) {
        // SetChecked is called only for a real change, which ends the chain of passes.
        if (grdGrant->GetChecked(column, row) != on)
            grdGrant->SetChecked(column, row, on);
    };
    // Checking grant clears deny. Grant option implies grant, deny clears grant and grant option,
    // and clearing grant clears grant option.
    if (col == 1 && checked) {
        set(3, false);
    } else if (col == 2 && checked) {
        set(1, true);
        set(3, false);
    } else if (col == 3 && checked) {
        set(1, false);
        set(2, false);
    } else if (col == 1 && !checked) {
        set(2, false);
    }
}

void TfraGrant::DrawGrantCell(int col, int row, QPainter &canvas, const QRect &rect)
{
    // With a selection, or for the header, this returns without painting.
    if (m_hasSelection || row < 1)
        return;
    // Without a grantee the grid shows the permission names on the button face only.
    canvas.save();
    // The button colour covers the whole cell, so the boxes of columns 1 to 3 are hidden; only
    // column 0 gets its name drawn back.
    canvas.fillRect(rect, QApplication::palette().color(QPalette::Button));
    canvas.setPen(QApplication::palette().color(QPalette::ButtonText));
    if (col == 0)
        canvas.drawText(rect.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        grdGrant->Cells(col, row));
    canvas.restore();
}

void TfraGrant::rdoShowModeClick()
{
    // The database page reloads itself with the names stored by the last load.
    if (ObjectKind == otDatabase) {
        LoadGrants(DatabaseName, OwnerName, ObjectName);
        return;
    }
    // An object's page is reloaded by its window.
    if (QObject *host = m_owner.data()) {
        // sendEvent delivers WM_RELOAD to the owner at once, before this returns.
        QEvent reload(WM_RELOAD);
        QCoreApplication::sendEvent(host, &reload);
    }
}

void TfraGrant::MakeGrantScript(QStringList &lines) const
{
    // The database's permissions take no ON clause; an object's take ON owner.name, with both
    // parts passed through BracketName.
    const QString target = ObjectKind == otDatabase
                               ? QString()
                               : QStringLiteral(" ON ") + BracketName(OwnerName) + u'.'
                                     + BracketName(ObjectName);
    const int count = PermissionCount();
    for (int i = 0; i < lstGrant->Count(); ++i) {
        const TdvListItem *item = lstGrant->Item(i);
        const QString grantee = BracketName(item->Caption());
        for (int permission = 1; permission <= count; ++permission) {
            const QString current = CurrentState(item, permission);
            const QString loaded = LoadedState(item, permission);
            // An unchanged permission writes nothing; each changed one ends with a go line.
            if (current == loaded)
                continue;
            // Uses the bare keyword from m_permissions, not the grid's row label.
            const QString keyword = TrimBlanks(m_permissions.at(permission - 1));
            // A loaded grant option is revoked with CASCADE first, which also removes what the
            // grantee granted on, before the new state is set.
            if (loaded == QLatin1String("G"))
                lines << QStringLiteral("REVOKE GRANT OPTION FOR ") + keyword + target
                             + QStringLiteral(" TO ") + grantee + QStringLiteral(" CASCADE")
                      << QStringLiteral("go");
            // Example: loaded "G" and current "*" on SELECT give REVOKE GRANT OPTION FOR SELECT …
            // CASCADE, go, GRANT SELECT … TO grantee, go. Loaded "*" and current empty give REVOKE
            // SELECT … FROM grantee, go.
            if (current == QLatin1String("G"))
                lines << QStringLiteral("GRANT ") + keyword + target + QStringLiteral(" TO ")
                             + grantee + QStringLiteral(" WITH GRANT OPTION");
            else if (current == QLatin1String("*"))
                lines << QStringLiteral("GRANT ") + keyword + target + QStringLiteral(" TO ")
                             + grantee;
            else if (current == QLatin1String("D"))
                lines << QStringLiteral("DENY ") + keyword + target + QStringLiteral(" TO ")
                             + grantee;
            else
                lines << QStringLiteral("REVOKE ") + keyword + target + QStringLiteral(" FROM ")
                             + grantee;
            lines << QStringLiteral("go");
        }
    }
}
