/*
 * Builds a permission page for one grantee: a list of securables above a grid of grant,
 * grant-option and deny boxes for the chosen one. In database scope the securables are database
 * principals and schemas; in server scope they are the server, server principals and endpoints.
 * PrepareQueries must run first, since it sets the SQL of both queries. LoadResources then lists
 * the securables from qryResource, keeps one RecGrants per listed row in Grants, and fills each
 * record's states from qryGrant. Ticks update the shown record's NewStates, and MakeGrantScript
 * turns every differing state into REVOKE, GRANT or DENY statements.
 */
#include "rresource.h"

#include "dvprincipal.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "tables/dvdefform.h"

#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

// The order of each list is the grid's row order. LoadStates matches catalog permission names
// against these lists in upper case, so a permission missing from a list is never shown or
// scripted.
const QStringList PrincipalPermissionNames = {"CONTROL", "IMPERSONATE", "ALTER", "VIEW DEFINITION"};
const QStringList SchemaPermissionNames
    = {"CONTROL", "TAKE OWNERSHIP", "ALTER",  "EXECUTE",    "INSERT",
       "DELETE",  "UPDATE",         "SELECT", "REFERENCES", "VIEW DEFINITION"};
const QStringList ServerPermissionNames = {"ADMINISTER BULK OPERATIONS",
                                           "ALTER ANY CONNECTION",
                                           "ALTER ANY CREDENTIAL",
                                           "ALTER ANY DATABASE",
                                           "ALTER ANY ENDPOINT",
                                           "ALTER ANY EVENT NOTIFICATION",
                                           "ALTER ANY LINKED SERVER",
                                           "ALTER ANY LOGIN",
                                           "ALTER RESOURCES",
                                           "ALTER SERVER STATE",
                                           "ALTER SETTINGS",
                                           "ALTER TRACE",
                                           "AUTHENTICATE SERVER",
                                           "CONNECT SQL",
                                           "CONTROL SERVER",
                                           "CREATE ANY DATABASE",
                                           "CREATE DDL EVENT NOTIFICATION",
                                           "CREATE ENDPOINT",
                                           "CREATE TRACE EVENT NOTIFICATION",
                                           "EXTERNAL ACCESS ASSEMBLY",
                                           "SHUTDOWN",
                                           "UNSAFE ASSEMBLY",
                                           "VIEW ANY DATABASE",
                                           "VIEW ANY DEFINITION",
                                           "VIEW SERVER STATE"};
const QStringList LoginPermissionNames = {"ALTER", "CONTROL", "IMPERSONATE", "VIEW DEFINITION"};
const QStringList EndpointPermissionNames
    = {"ALTER", "CONNECT", "CONTROL", "TAKE OWNERSHIP", "VIEW DEFINITION"};

namespace {

const QString kLoadError = QStringLiteral("定義情報を読み込めませんでした。");

// Grid columns.
constexpr int kColName = 0;
// Columns 2 to 4 are the check-box columns; SetGridEditable and grdGrantSetEditText rely on them
// running contiguously from kColGrant to kColDeny.
constexpr int kColGrantor = 1;
constexpr int kColGrant = 2;
constexpr int kColGrantOption = 3;
constexpr int kColDeny = 4;
// These are the initial widths in column order; pnlGrantResize later recomputes only the grantor
// column.
const QList<int> kGridWidths = {175, 130, 75, 75, 75};

// List sub-items: kind text, resource type, has-permissions flag, record index.
constexpr int kSubIndex = 3;

// Holds the list text, image index and grant class for one securable row. The grant class selects
// the permission name list, the catalog class and the ON clause.
struct TResourceKind
{
    QString text;
    int image;
    int grantClass;
};

// Maps a ResType from qryResource to its kind. In database scope '0' is a principal and any other
// value a schema. In server scope '0' to '3' are the server and three principal kinds, and any
// other value, '4' from the endpoint branch, falls to grant class 2.
TResourceKind KindOf(TGrantScope scope, const QString &resType)
{
    if (scope == TGrantScope::Database)
        return resType == QLatin1String("0") ? TResourceKind{QStringLiteral("ユーザー"), 2, 0}
                                             : TResourceKind{QStringLiteral("スキーマ"), 4, 1};
    if (resType == QLatin1String("0"))
        return {QStringLiteral("サーバー"), 5, 0};
    if (resType == QLatin1String("1"))
        return {QStringLiteral("Windows グループ"), 120, 1};
    if (resType == QLatin1String("2"))
        return {QStringLiteral("Windows ログイン"), 120, 1};
    if (resType == QLatin1String("3"))
        return {QStringLiteral("SQLServer ログイン"), 120, 1};
    return {QStringLiteral("エンドポイント"), -1, 2};
}

// The class number of the catalog for a record's class.
QString CatalogClass(TGrantScope scope, int grantClass)
{
    // Each value is a class the catalog stores in permission rows, matching the class filters in
    // ResourceSQL. In a database, 4 is used with principals and 3 with schemas; on the server, 100
    // is the server, 101 server principals and 105 endpoints.
    if (scope == TGrantScope::Database)
        return grantClass == 0 ? QStringLiteral("4") : QStringLiteral("3");
    switch (grantClass) {
    case 0:
        return QStringLiteral("100");
    case 1:
        return QStringLiteral("101");
    default:
        return QStringLiteral("105");
    }
}

} // namespace

// Returns a reference to one of the global lists, so callers can hold it without a copy. Any
// server grant class above 1 gets the endpoint names.
const QStringList &PermissionNamesOf(TGrantScope scope, int grantClass)
{
    if (scope == TGrantScope::Database)
        return grantClass == 0 ? PrincipalPermissionNames : SchemaPermissionNames;
    switch (grantClass) {
    case 0:
        return ServerPermissionNames;
    case 1:
        return LoginPermissionNames;
    default:
        return EndpointPermissionNames;
    }
}

// Builds the permission and securable part of a statement. For example, database scope, class 1,
// SELECT on schema dbo gives "SELECT ON SCHEMA::" followed by BracketName("dbo"). Server class 0
// returns the bare permission, because server-wide permissions take no ON clause.
QString SecurableClause(TGrantScope scope, int grantClass, const QString &permission,
                        const QString &name)
{
    QString on;
    if (scope == TGrantScope::Database)
        on = grantClass == 0 ? QStringLiteral(" ON USER::") : QStringLiteral(" ON SCHEMA::");
    else if (grantClass == 1)
        on = QStringLiteral(" ON LOGIN::");
    else if (grantClass == 2)
        on = QStringLiteral(" ON ENDPOINT::");
    else
        return permission;
    return permission + on + BracketName(name);
}

// Emits the statements that move one permission from oldState to newState, each followed by go. A
// REVOKE comes first when the new state is none, or outside script mode when the old state had the
// grant option; that option is revoked with CASCADE. Example: gsGrantOption to gsGrant in the
// editor gives REVOKE ... CASCADE, go, GRANT ..., go, while script mode writes only the GRANT.
QStringList PermissionStatements(const QString &clause, const QString &grantee,
                                 const QString &oldState, const QString &newState, bool scriptMode)
{
    const QString to = QStringLiteral(" TO ") + BracketName(grantee);
    QStringList lines;
    if (newState == gsNone || (oldState == gsGrantOption && !scriptMode))
        lines << QStringLiteral("REVOKE ") + clause + to
                     + (oldState == gsGrantOption ? QStringLiteral(" CASCADE") : QString())
              << QStringLiteral("go");
    if (newState == gsGrant || newState == gsGrantOption)
        lines << QStringLiteral("GRANT ") + clause + to
                     + (newState == gsGrantOption ? QStringLiteral(" WITH GRANT OPTION")
                                                  : QString())
              << QStringLiteral("go");
    if (newState == gsDeny)
        lines << QStringLiteral("DENY ") + clause + to << QStringLiteral("go");
    return lines;
}

// Collapses a row's three boxes into one state, with grant option ahead of grant and grant ahead
// of deny. For example, grant and deny both ticked gives gsGrant.
QString StateOfChecks(bool granted, bool withGrantOption, bool denied)
{
    if (withGrantOption)
        return gsGrantOption;
    if (granted)
        return gsGrant;
    if (denied)
        return gsDeny;
    return gsNone;
}

// --- Frame ------------------------------------------------------------------------------------

TfraResource::TfraResource(TdvDefForm *host, TGrantScope scope)
    : QWidget(host)
    , m_host(host)
    , m_scope(scope)
{
    setObjectName(QStringLiteral("fraResource"));
    CreateControls();
}

void TfraResource::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    grpShow = new QGroupBox(QStringLiteral("表示対象"), this);
    grpShow->setObjectName(QStringLiteral("grpShow"));
    {
        auto *box = new QHBoxLayout(grpShow);
        rdogrant = new QRadioButton(QStringLiteral("権限付与済みのリソースを表示"), grpShow);
        rdogrant->setObjectName(QStringLiteral("rdogrant"));
        rdoall = new QRadioButton(QStringLiteral("全ての保護可能なリソースを表示"), grpShow);
        rdoall->setObjectName(QStringLiteral("rdoall"));
        // The button group makes the two radio buttons exclusive. Both clicks go to rdograntClick,
        // which acts only when the choice differs from the one the list was loaded with.
        auto *group = new QButtonGroup(grpShow);
        group->addButton(rdogrant);
        group->addButton(rdoall);
        // The granted-only filter is the start state, so the first load lists only securables that
        // already carry permissions.
        rdogrant->setChecked(true);
        box->addWidget(rdogrant);
        box->addWidget(rdoall);
        box->addStretch(1);
        connect(rdogrant, &QRadioButton::clicked, this, [this] { rdograntClick(); });
        connect(rdoall, &QRadioButton::clicked, this, [this] { rdograntClick(); });
    }
    layout->addWidget(grpShow);

    splResource = new QSplitter(Qt::Vertical, this);
    splResource->setObjectName(QStringLiteral("splResource"));
    splResource->setChildrenCollapsible(false);

    pnlResource = new QWidget(splResource);
    pnlResource->setObjectName(QStringLiteral("pnlResource"));
    {
        auto *box = new QVBoxLayout(pnlResource);
        box->setContentsMargins(0, 0, 0, 0);
        lstResource = new TdvListView(pnlResource);
        lstResource->setObjectName(QStringLiteral("lstResource"));
        lstResource->SetViewStyle(TdvListView::vsReport);
        lstResource->SetRowSelect(true);
        lstResource->setSelectionMode(QAbstractItemView::SingleSelection);
        lstResource->setEditTriggers(QAbstractItemView::NoEditTriggers);
        lstResource->setRootIsDecorated(false);
        lstResource->AddColumn(QStringLiteral("リソース名"), 150);
        lstResource->AddColumn(QStringLiteral("種別"), 140);
        box->addWidget(lstResource);
        // itemSelectionChanged also fires when the selection empties. Only a selected item is
        // passed on, so in that case the grid keeps showing the last record.
        connect(lstResource, &QTreeWidget::itemSelectionChanged, this, [this] {
            if (TdvListItem *item = lstResource->Selected())
                lstResourceSelectItem(item, true);
        });
    }
    splResource->addWidget(pnlResource);

    pnlGrant = CreateGridPanel(splResource, "pnlGrant", QStringLiteral("明示的な権限"), "grdGrant",
                               {QStringLiteral("権限名"), QStringLiteral("権限の許可者"),
                                QStringLiteral("許可"), QStringLiteral("許可の有無"),
                                QStringLiteral("拒否")},
                               kGridWidths, lblGrant, grdGrant);
    grdGrant->SetGridMode(geNormal);
    // Cell edits reach grdGrantSetEditText, which is where the user's ticks become NewStates.
    grdGrant->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdGrantSetEditText(col, row, value);
    };
    splResource->addWidget(pnlGrant);
    // The grid pane gets twice the extra height that the list pane gets.
    splResource->setStretchFactor(0, 1);
    splResource->setStretchFactor(1, 2);
    layout->addWidget(splResource, 1);

    // eventFilter catches resize events of both panes so that their flexible columns can be
    // stretched.
    pnlGrant->installEventFilter(this);
    pnlResource->installEventFilter(this);

    qryResource = new TdvSQLQuery(this);
    qryResource->setObjectName(QStringLiteral("qryResource"));
    qryGrant = new TdvSQLQuery(this);
    qryGrant->setObjectName(QStringLiteral("qryGrant"));
    // The grid starts read-only and empty until a securable is selected.
    SetGridEditable(false);
    ClearGrid();
}

void TfraResource::ClearGrid()
{
    // The grid keeps one empty row, not shown while no securable is chosen.
    grdGrant->Clear();
    // ShowRecord shows row 0 again and fills the permissions from row 1 onward.
    grdGrant->setRowHidden(0, true);
}

bool TfraResource::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == pnlGrant)
            pnlGrantResize();
        else if (watched == pnlResource)
            pnlResourceResize();
    }
    // The event is passed on after the columns are adjusted, so normal resize handling still
    // happens.
    return QWidget::eventFilter(watched, event);
}

void TfraResource::pnlGrantResize()
{
    // The grantor column takes the width the other four leave, minus 20 and never below 40.
    // Example: a 600-pixel grid with a 2-pixel frame gives 596 - (175+75+75+75) - 20 = 176.
    const int client = grdGrant->width() - 2 * grdGrant->frameWidth();
    const int others = grdGrant->ColWidths(kColName) + grdGrant->ColWidths(kColGrant)
                       + grdGrant->ColWidths(kColGrantOption) + grdGrant->ColWidths(kColDeny);
    grdGrant->SetColWidths(kColGrantor, qMax(client - others - 20, 40));
}

void TfraResource::pnlResourceResize()
{
    const int client = lstResource->width() - 2 * lstResource->frameWidth();
    // The list uses the same scheme: the kind column fills whatever the name column leaves.
    lstResource->setColumnWidth(1, qMax(client - lstResource->columnWidth(0) - 20, 40));
}

QString TfraResource::TargetDatabase() const
{
    // Server-scope permissions are scripted against master, so the use block in MakeGrantScript
    // targets master in that scope.
    return m_scope == TGrantScope::Server ? QStringLiteral("master") : m_database;
}

// Both queries return the name, ResType and HasPerms for each securable. HasPerms is '1' when the
// grantee bound to :NAME has a permission on it.
QString TfraResource::ResourceSQL(TGrantScope scope)
{
    // The permissions on a principal are those whose securable (major_id) is the principal.
    if (scope == TGrantScope::Database)
        return QStringLiteral(
            "select distinct cast(o.name as nvarchar(4000)) as ResName, '0' as ResType, case "
            "when perm.permission_name is null then '0' else '1' end as HasPerms from "
            "sys.database_principals o left outer join sys.database_permissions perm on "
            "perm.major_id = o.principal_id and perm.class = 4 and (select grantee.name from "
            "sys.database_principals grantee where perm.grantee_principal_id = "
            "grantee.principal_id ) = :NAME where o.type in ('G', 'U', 'S') union select distinct "
            "cast(s.name as nvarchar(4000)) as ResName, '1' as ResType, case when "
            "perm.permission_name is null then '0' else '1' end as HasPerms from sys.schemas s "
            "left outer join sys.database_permissions perm on perm.major_id = s.schema_id AND "
            "perm.minor_id = 0 AND perm.class = 3 and (select grantee.name from "
            "sys.database_principals grantee where perm.grantee_principal_id = "
            "grantee.principal_id ) = :NAME order by ResName");
    return QStringLiteral(
        "select distinct cast(SERVERPROPERTY(N'servername') as nvarchar(4000)) as ResName, '0' "
        "as ResType, case when perm.permission_name is null then '0' else '1' end as HasPerms "
        "from sys.server_permissions perm inner join sys.server_principals grantee on "
        "perm.grantee_principal_id = grantee.principal_id and perm.class = 100 and "
        "grantee.name = :NAME union select distinct cast(o.name as nvarchar(4000)) as ResName, "
        "case when o.type = 'G' then '1' when o.type = 'U' then '2' when o.type = 'S' then '3' "
        "end as ResType, case when perm.permission_name is null then '0' else '1' end as "
        "HasPerms from sys.server_principals o left outer join sys.server_permissions perm on "
        "perm.major_id = o.principal_id and perm.class = 101 and (select grantee.name from "
        "sys.server_principals grantee where perm.grantee_principal_id = grantee.principal_id "
        ") = :NAME where o.type in ('G', 'U', 'S') union select cast(e.name as nvarchar(4000)) "
        "as ResName, '4' as ResType, case when perm.permission_name is null then '0' else '1' "
        "end from sys.endpoints e left outer join sys.server_permissions perm on perm.major_id "
        "= e.endpoint_id and perm.class = 105 and (select grantee.name from "
        "sys.server_principals grantee where perm.grantee_principal_id = grantee.principal_id "
        ") = :NAME order by ResName");
}

// The query binds :CLASS, :GRANTEE and :SECURABLE. The server query ignores :SECURABLE for class
// 100, since the server row needs no name.
QString TfraResource::StateSQL(TGrantScope scope)
{
    // The securable is named exactly; the second column is the real grantor.
    if (scope == TGrantScope::Database)
        return QStringLiteral(
            "SELECT prms.state, grantor.name, prms.permission_name FROM sys.database_permissions "
            "AS prms INNER JOIN sys.database_principals AS grantor ON grantor.principal_id = "
            "prms.grantor_principal_id INNER JOIN sys.database_principals AS grantee ON "
            "grantee.principal_id = prms.grantee_principal_id left outer join sys.schemas AS s "
            "ON prms.class = 3 AND prms.major_id = s.schema_id left outer join "
            "sys.database_principals AS target ON prms.class = 4 AND prms.major_id = "
            "target.principal_id WHERE (prms.class = :CLASS) and (prms.minor_id = 0) and "
            "(grantee.name = :GRANTEE) and (coalesce(s.name, target.name) = :SECURABLE) order by "
            "prms.permission_name");
    return QStringLiteral(
        "SELECT prms.state, grantor.name, prms.permission_name FROM sys.server_permissions AS "
        "prms INNER JOIN sys.server_principals AS grantor ON grantor.principal_id = "
        "prms.grantor_principal_id INNER JOIN sys.server_principals AS grantee ON "
        "grantee.principal_id = prms.grantee_principal_id LEFT OUTER JOIN sys.server_principals "
        "AS target ON prms.class = 101 AND target.principal_id = prms.major_id LEFT OUTER JOIN "
        "sys.endpoints AS endp ON prms.class = 105 AND endp.endpoint_id = prms.major_id WHERE "
        "(prms.class = :CLASS) and (grantee.name = :GRANTEE) and ((prms.class = 100) or "
        "(coalesce(target.name, endp.name) = :SECURABLE)) order by prms.permission_name");
}

void TfraResource::PrepareQueries(const QString &database)
{
    // The database is kept for TargetDatabase.
    m_database = database;
    QString use;
    // Only database scope with a host and browser prefixes the browser's use statement; server
    // queries run without a prefix.
    if (m_scope == TGrantScope::Database && m_host && m_host->Browser())
        use = m_host->Browser()->UseDatabaseSQL(database);
    qryResource->close();
    qryResource->setSQL(use + ResourceSQL(m_scope));
    qryGrant->close();
    qryGrant->setSQL(use + StateSQL(m_scope));
}

void TfraResource::SetGridEditable(bool editable)
{
    for (int col = kColGrant; col <= kColDeny; ++col)
        grdGrant->SetColumnStyle(col, editable ? geCheckBox : geViewCheckBox);
    grdGrant->SetOptions(grdGrant->Options() & ~TGridOptions(goEditing));
}

void TfraResource::LoadResources(const QString &grantee)
{
    // Setting m_shown to -1 drops the shown record, so SelectedRecord returns null until an item
    // is chosen again.
    m_grantee = grantee;
    m_shown = -1;
    const bool scriptMode = m_host && m_host->ScriptMode;
    TWaitCursor wait;

    qryResource->close();
    qryResource->paramByName(QStringLiteral("NAME")).setAsString(grantee);
    qryResource->open();
    // The guard closes the query on every exit, including the EAbort below.
    const auto closeResource = qScopeGuard([this] { qryResource->close(); });
    // An empty result is treated as a load failure. The message appears only outside script mode,
    // and EAbort ends the load in both modes.
    if (qryResource->eof()) {
        if (!scriptMode)
            ShowMessageBox(kLoadError, MB_ICONERROR);
        throw EAbort();
    }

    Grants.clear();
    {
        // Signals are blocked so that clearing and refilling the list does not fire
        // itemSelectionChanged while Grants is being rebuilt.
        const QSignalBlocker blocker(lstResource);
        lstResource->setUpdatesEnabled(false);
        const auto updates = qScopeGuard([this] { lstResource->setUpdatesEnabled(true); });
        lstResource->clear();
        ClearGrid();
        const bool all = rdoall->isChecked();
        // m_loadedAll records the filter this list was built with, for rdograntClick.
        m_loadedAll = all;
        while (!qryResource->eof()) {
            const QString name = qryResource->field(0).asString();
            const QString resType = qryResource->field(1).asString().trimmed();
            const QString hasPerms = qryResource->field(2).asString().trimmed();
            // next() is called before the filter check so that skipped rows still advance the
            // query.
            qryResource->next();
            if (!all && hasPerms != QLatin1String("1"))
                continue;
            const TResourceKind kind = KindOf(m_scope, resType);
            // The fourth sub-item is the index the record is about to get in Grants, which
            // RecordOf and FindResource read back. For example, the third kept row stores "2".
            lstResource->AddItem(name, kind.image,
                                 {kind.text, resType, hasPerms, QString::number(Grants.size())});
            RecGrants record;
            record.GrantClass = kind.grantClass;
            record.Name = name;
            Grants << record;
        }
    }
    qryResource->close();

    // States are read only after the list loop ends and qryResource is closed, with one qryGrant
    // run per record.
    for (RecGrants &record : Grants)
        LoadStates(record);
    // Nothing can be ticked until a securable is chosen.
    SetGridEditable(false);
}

// Resets the record to every permission none and unchanged, then overwrites the rows the catalog
// returns. Old and new states get the same value, so a fresh load counts as no change.
void TfraResource::LoadStates(RecGrants &record)
{
    const QStringList &names = PermissionNamesOf(m_scope, record.GrantClass);
    // Who grants what the catalog does not hold yet: the connection's user.
    QString grantor;
    if (m_host && m_host->Browser() && m_host->Browser()->DataModule)
        grantor = m_host->Browser()->DataModule->GetUserName();
    record.Changed = false;
    // Each list has one entry per permission name, so the lists line up with grid rows 1 onward.
    record.Grantors = QStringList(names.size(), grantor);
    record.OldStates = QStringList(names.size(), gsNone);
    record.NewStates = record.OldStates;

    qryGrant->close();
    qryGrant->paramByName(QStringLiteral("CLASS"))
        .setAsString(CatalogClass(m_scope, record.GrantClass));
    qryGrant->paramByName(QStringLiteral("GRANTEE")).setAsString(m_grantee);
    qryGrant->paramByName(QStringLiteral("SECURABLE")).setAsString(record.Name);
    const auto closeGrant = qScopeGuard([this] { qryGrant->close(); });
    qryGrant->open();
    while (!qryGrant->eof()) {
        const QString state = qryGrant->field(0).asString().trimmed().toUpper();
        const QString by = qryGrant->field(1).asString();
        const QString permission = qryGrant->field(2).asString().trimmed();
        qryGrant->next();
        // Permissions not in this class's list are skipped. The state is stored trimmed and
        // upper-cased, exactly as the catalog gives it.
        const int index = int(names.indexOf(permission.toUpper()));
        if (index < 0)
            continue;
        record.Grantors[index] = by;
        record.OldStates[index] = state;
        record.NewStates[index] = state;
    }
}

RecGrants *TfraResource::RecordOf(const TdvListItem *item)
{
    if (!item)
        return nullptr;
    bool ok = false;
    const int index = item->SubItem(kSubIndex).toInt(&ok);
    // A malformed or out-of-range index yields null instead of an element outside Grants.
    return ok && index >= 0 && index < Grants.size() ? &Grants[index] : nullptr;
}

RecGrants *TfraResource::SelectedRecord()
{
    return m_shown >= 0 && m_shown < Grants.size() ? &Grants[m_shown] : nullptr;
}

TdvListItem *TfraResource::FindResource(const QString &name, int grantClass) const
{
    for (int i = 0; i < lstResource->Count(); ++i) {
        TdvListItem *item = lstResource->Item(i);
        const int index = item->SubItem(kSubIndex).toInt();
        // A name can repeat across kinds, for example a schema and a principal both named dbo, so
        // the grant class must match too.
        if (item->Caption() == name && index < Grants.size()
            && Grants.at(index).GrantClass == grantClass)
            return item;
    }
    return nullptr;
}

void TfraResource::lstResourceSelectItem(TdvListItem *item, bool selected)
{
    if (!selected)
        return;
    RecGrants *record = RecordOf(item);
    if (!record)
        return;
    // The record's position in Grants comes from pointer arithmetic, which holds because RecordOf
    // returns an element of Grants.
    m_shown = int(record - Grants.data());
    ShowRecord(*record);
}

void TfraResource::ShowRecord(const RecGrants &record)
{
    const QStringList &names = PermissionNamesOf(m_scope, record.GrantClass);
    grdGrant->setUpdatesEnabled(false);
    grdGrant->Clear();
    // The grid gets one row per permission plus row 0. For example, a schema record has ten names
    // and so eleven rows.
    grdGrant->SetRowCount(int(names.size()) + 1);
    grdGrant->setRowHidden(0, false);
    // Rows become editable only once a record is shown.
    SetGridEditable(true);
    for (int i = 0; i < names.size(); ++i) {
        const int row = i + 1;
        const QString state = record.NewStates.value(i);
        grdGrant->SetCells(kColName, row, names.at(i));
        grdGrant->SetCells(kColGrantor, row, record.Grantors.value(i));
        // Each state ticks at most one of the three boxes; gsNone ticks none.
        grdGrant->SetCells(kColGrant, row, state == gsGrant ? QStringLiteral("1") : QString());
        grdGrant->SetCells(kColGrantOption, row,
                           state == gsGrantOption ? QStringLiteral("1") : QString());
        grdGrant->SetCells(kColDeny, row, state == gsDeny ? QStringLiteral("1") : QString());
    }
    grdGrant->setUpdatesEnabled(true);
    grdGrant->viewport()->update();
}

void TfraResource::grdGrantSetEditText(int col, int row, const QString &value)
{
    RecGrants *record = SelectedRecord();
    // The edit is ignored when no record is shown, outside the three box columns, or on a row
    // outside 1 to the number of states.
    if (!record || col < kColGrant || col > kColDeny || row < 1 || row > record->NewStates.size())
        return;
    // Every change of a box (also the ones made here) passes through this handler again.
    ApplyPermissionTicks(grdGrant, kColGrant, col, row, value);
    // The record may have moved while the nested changes ran: look it up again.
    record = SelectedRecord();
    if (!record)
        return;
    const QString state = StateOfChecks(grdGrant->GetChecked(kColGrant, row),
                                        grdGrant->GetChecked(kColGrantOption, row),
                                        grdGrant->GetChecked(kColDeny, row));
    // The new state is always stored. Changed is only ever set here, never cleared, so ticking
    // back to the old state keeps the record marked; MakeGrantScript still compares states for
    // each permission.
    record->NewStates[row - 1] = state;
    if (state != record->OldStates.at(row - 1)) {
        record->Changed = true;
        if (m_host)
            m_host->SetChanged(true);
    }
}

void TfraResource::rdograntClick()
{
    // A click on the filter already shown changes nothing.
    if (m_host && rdoall->isChecked() != m_loadedAll)
        m_host->Reload(this);
}

void TfraResource::MakeGrantScript(QStringList &lines) const
{
    // Nothing is written for a hidden page or when there is no host.
    if (!PageVisible || !m_host)
        return;
    const bool scriptMode = m_host->ScriptMode;
    bool used = false;
    for (const RecGrants &record : Grants) {
        // In the editor only changed records are scanned; script mode scans every record so it can
        // write the existing permissions.
        if (!record.Changed && !scriptMode)
            continue;
        const QStringList &names = PermissionNamesOf(m_scope, record.GrantClass);
        for (int i = 0; i < names.size(); ++i) {
            const QString oldState = record.OldStates.value(i, gsNone);
            const QString newState = record.NewStates.value(i, gsNone);
            // In script mode an unchanged permission that is set is written again, so the script
            // recreates the stored state. For example, an old and new gsDeny writes one DENY.
            const bool written = oldState != newState || (scriptMode && oldState != gsNone);
            if (!written)
                continue;
            // The use block is written once, before the first statement, and only if some
            // statement follows.
            if (!used) {
                m_host->AddUseLines(lines, TargetDatabase());
                used = true;
            }
            lines << PermissionStatements(
                SecurableClause(m_scope, record.GrantClass, names.at(i), record.Name), m_grantee,
                oldState, newState, scriptMode);
        }
    }
}
