/*
 * Implements the role editor window. Init sorts the role into a server, fixed or user-defined kind
 * and prepares the member, schema and permission queries for that kind. LoadDefinition then fills
 * the member grid with one tick per candidate member and snapshots it, so MakeAlterScript can
 * compare each tick with its loaded value. The create, alter and drop scripts are built from the
 * grid and the header fields. The static entry points either open one window per caption or run a
 * hidden script-mode form that writes into a stream. Leaving the database combo with a different
 * database prepares the queries again and reloads every page.
 */
#include "frole.h"

#include "dvprincipal.h"

#include "tables/rstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Member grid columns (database roles; a server role keeps the first two).
constexpr int kMemberName = 0;
constexpr int kMemberType = 1;
// A server role's two-column grid keeps its tick in column 1, not here, so every server branch
// below uses 1 where database roles use kMemberTick.
constexpr int kMemberTick = 2;
// Widths are indexed by the column constants; the two-column server grid takes entries 0 and 2
// (170 and 80).
const QList<int> kMemberWidths = {170, 129, 80};

// Pushed as a separate list entry after each statement the scripts write.
const QString kGo = QStringLiteral("go");

// Only the exact text "1" counts as ticked; an empty cell, " 1" or "0" all read as unticked,
// matching the "1" or empty values the loader stores.
bool Ticked(const QString &cell)
{
    return cell == QLatin1String("1");
}

} // namespace

// Matched case-sensitively by KindOf; the database member query excludes the same nine names from
// the listed roles.
const QStringList TfrmRole::FixedRoleNames = {
    "db_owner",         "db_accessadmin",    "db_datareader",     "db_datawriter",    "db_ddladmin",
    "db_securityadmin", "db_backupoperator", "db_denydatareader", "db_denydatawriter"};

TfrmRole::TRoleKind TfrmRole::KindOf(const QString &name, const QString &database)
{
    // An empty database decides the kind before the name is looked at, so ("db_owner", "") is a
    // server role.
    if (database.isEmpty())
        return rkServer;
    // ("db_owner", "sales") gives rkFixed, but ("DB_OWNER", "sales") gives rkUser because the
    // match is case-sensitive.
    return FixedRoleNames.contains(name, Qt::CaseSensitive) ? rkFixed : rkUser;
}

// --- Construction -----------------------------------------------------------------------------

TfrmRole::TfrmRole(QObject *owner, bool scriptMode)
    : TdvPrincipalForm(owner, QStringLiteral("ROLE"), "mnuRole")
{
    // Controls must exist before BindHandlers connects to them, and FinishConstruction runs last
    // with the script flag, object type and 760x500 size.
    CreateControls();
    BindHandlers();
    FinishConstruction(scriptMode, otRole, 760, 500);
}

QString TfrmRole::RoleCaption(const TfrmObject *browser, const QString &name,
                              const QString &database)
{
    // Create uses this caption to find an already open window, and ObjectCaption builds the same
    // text, so one role in one database maps to one window.
    return PrincipalCaption(QStringLiteral("ROLE"), browser, name, database);
}

TfrmRole *TfrmRole::Create(TfrmObject *owner, int startPage, const QString &name,
                           const QString &ownerName, const QString &database)
{
    TfrmObject *browser = BrowserOf(owner);
    // Without a browser for the owner, opening ends with the silent abort.
    if (!browser)
        throw EAbort();
    return OpenUnique<TfrmRole>(
        RoleCaption(browser, name, database), [owner] { return new TfrmRole(owner, false); },
        [&](TfrmRole *form) {
            // Init runs before Open so the kind and the prepared queries are in place when Open
            // loads the pages.
            form->Init(name, ownerName, database);
            form->Open(startPage, name.isEmpty());
        });
}

void TfrmRole::CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                            const QString &ownerName, const QString &database)
{
    // Differs from CreateGrantScript only in the grants flag passed to MakeScript.
    MakeScript(owner, stream, name, ownerName, database, false);
}

void TfrmRole::CreateGrantScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                                 const QString &ownerName, const QString &database)
{
    MakeScript(owner, stream, name, ownerName, database, true);
}

void TfrmRole::MakeScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                          const QString &ownerName, const QString &database, bool grants)
{
    if (!owner || !owner->DataModule)
        throw EAbort();
    // The unique_ptr deletes the hidden form on every exit, including the exception through which
    // script mode ends.
    const std::unique_ptr<TfrmRole> form(new TfrmRole(owner, true));
    form->Init(name, ownerName, database);
    form->WriteScriptMode(stream, grants);
}

void TfrmRole::Init(const QString &name, const QString &ownerName, const QString &database)
{
    // The three fields are set together through Quietly before the kind is worked out, because
    // KindOf reads the same name and database.
    Quietly({txtName, cmbSchema, cmbDatabase}, [&] {
        txtName->setText(name);
        cmbSchema->SetText(ownerName);
        cmbDatabase->SetText(database);
    });
    // The kind must be set before PrepareQueries, which picks the member SQL by kind.
    RoleKind = KindOf(name, database);
    // A server role has no database or owner, so both combos are disabled for it.
    cmbDatabase->setEnabled(RoleKind != rkServer);
    cmbSchema->setEnabled(RoleKind != rkServer);
    PrepareQueries();
}

void TfrmRole::CreateControls()
{
    setObjectName(QStringLiteral("frmRole"));
    // tabDefine must already carry a QVBoxLayout; the cast does not check.
    auto *define = static_cast<QVBoxLayout *>(tabDefine->layout());
    splSchema = new QSplitter(Qt::Horizontal, tabDefine);
    splSchema->setObjectName(QStringLiteral("splSchema"));
    splSchema->setChildrenCollapsible(false);
    // lblMember and grdMember are handed back through the last two arguments; the panel starts
    // with the three database-role columns.
    pnlMember
        = CreateGridPanel(splSchema, "pnlMember", QStringLiteral("ロールメンバー "), "grdMember",
                          {QStringLiteral("ユーザー/ロール名"), QStringLiteral("タイプ"),
                           QStringLiteral("有効/無効")},
                          kMemberWidths, lblMember, grdMember);
    // Member panel on the left, owned-schema panel on the right, neither collapsible.
    splSchema->addWidget(pnlMember);
    splSchema->addWidget(
        CreateSchemaPanel(splSchema, QStringLiteral("ロールに所有されているスキーマ")));
    define->addWidget(splSchema);
    CreateResourcePage(TGrantScope::Database);
    // Only created here; its SQL is given later by PrepareQueries.
    qryRole = CreateQuery("qryRole");
}

void TfrmRole::BindHandlers()
{
    grdMember->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdMemberSetEditText(col, row, value);
    };
    grdSchema->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        // The role name is read at each edit, not when the handler is bound, so renaming the role
        // before editing a schema cell is seen.
        grdSchemaSetEditText(col, row, value, RoleName());
    };
    // Any edit of the name, owner or source text marks the form changed.
    connect(txtName, &QLineEdit::textChanged, this, [this] { MarkChanged(); });
    connect(cmbSchema, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { MarkChanged(); });
    // The database combo reacts when focus leaves it, not on each keystroke, so a typed name
    // causes one reload.
    OnExit(cmbDatabase, [this] { cmbDatabaseChange(); });
    // The owner list is read from the database currently in the combo at each drop-down.
    FillOnDropDown(cmbSchema, [this] { return DatabasePrincipalNames(Browser(), DatabaseName()); });
    // Lets eventFilter re-spread the member columns whenever the grid is resized.
    grdMember->installEventFilter(this);
}

// --- Fields -----------------------------------------------------------------------------------

QString TfrmRole::RoleName() const
{
    return txtName->text();
}

QString TfrmRole::DatabaseName() const
{
    return cmbDatabase->Text();
}

QString TfrmRole::OwnerName() const
{
    // The owner is edited in the combo named cmbSchema; the form has no other owner field.
    return cmbSchema->Text();
}

// --- Queries ----------------------------------------------------------------------------------

void TfrmRole::PrepareQueries()
{
    TfrmObject *browser = Browser();
    // Without a browser the queries and m_preparedDatabase stay as they were.
    if (!browser)
        return;
    // Remembers the database the queries target; cmbDatabaseChange compares against it to skip
    // needless reloads.
    m_preparedDatabase = DatabaseName();
    const QString use = browser->UseDatabaseSQL(DatabaseName());
    // Closed before its SQL is replaced.
    qryRole->close();
    if (RoleKind == rkServer) {
        // Runs in master: sp_helpsrvrolemember fills a temporary table, and the select lists each
        // login with hasaccess = 1 (less four certificate logins) with '1' when it is a member of
        // :Name; the table is dropped in the same batch. Columns: name, flag.
        qryRole->setSQL(
            browser->UseDatabaseSQL(QStringLiteral("master"))
            + QStringLiteral(
                "set nocount on create table #SrvRoleMembertemp (ServerRole sysname NOT NULL, "
                "MemberName sysname NOT NULL, MemberSID varbinary(85) NOT NULL) insert into "
                "#SrvRoleMembertemp (ServerRole, MemberName, MemberSID) exec "
                "sp_helpsrvrolemember select distinct a.name, case when a.name = b.MemberName "
                "then '1' else '0' end as Roletype from syslogins a left outer join "
                "#SrvRoleMembertemp b on a.name = b.memberName and b.ServerRole = :Name where "
                "hasaccess = 1 and not name in (N'##MS_SQLResourceSigningCertificate##', "
                "N'##MS_SQLReplicationSigningCertificate##', "
                "N'##MS_SQLAuthenticatorCertificate##', N'##MS_AgentSigningCertificate##') "
                "order by name drop table #SrvRoleMembertemp set nocount off"));
    } else {
        // Members are the database's users (SQL Server users, Windows users and groups) and
        // its user-defined roles other than the role itself.
        qryRole->setSQL(
            use
            + QStringLiteral(
                "select a.name , issqluser, issqlrole, isntuser, isntgroup, case when "
                "user_name(groupuid) = :Name then '1' else '0' end from sysusers a left outer "
                "join sysmembers b on a.uid = b.memberuid and user_name(groupuid) = :Name where "
                "((issqluser = 1 or isntuser = 1 or isntgroup = 1) and not (name in (N'dbo', "
                "N'INFORMATION_SCHEMA', N'sys'))) or (issqlrole = 1 and not (name in "
                "(N'db_owner', N'db_accessadmin', N'db_datareader', N'db_datawriter', "
                "N'db_ddladmin', N'db_securityadmin', N'db_backupoperator', "
                "N'db_denydatareader', N'db_denydatawriter')) and not (name = :ROLE)) order by "
                "name"));
    }
    // Prepared for every kind, though LoadDefinition loads schemas only for database roles.
    qrySchema->close();
    qrySchema->setSQL(use
                      + QStringLiteral("SELECT sc.name, ow.name from sys.schemas sc inner join "
                                       "sys.database_principals ow on sc.principal_id = "
                                       "ow.principal_id"));
    // The permission frame targets the same database as the member and schema queries.
    fraResource->PrepareQueries(DatabaseName());
}

// --- Loading ----------------------------------------------------------------------------------

void TfrmRole::LoadDefinition(bool drop)
{
    const TLoadScope load(this);
    TfrmObject *browser = Browser();
    // Read once and used for the existence check, both query parameters and the schema load.
    const QString name = RoleName();

    // 1. The member grid, empty.
    grdMember->SetGridMode(geNormal);
    // Editing is switched off while rows are written.
    grdMember->SetOptions(grdMember->Options() & ~TGridOptions(goEditing));
    grdMember->Clear();

    // 2. A user-defined role must exist.
    if (!IsNew() && RoleKind == rkUser) {
        // Only a stored user-defined role is checked; fixed and server roles are never looked up.
        try {
            TdvSQLQuery *query = browser->OpenQueryParams(
                browser->UseDatabaseSQL(DatabaseName()) + QStringLiteral("EXEC sp_helprole :NAME"),
                {name});
            query->close();
        } catch (const Exception &) {
            browser->DataModule->qryGeneral->close();
            NotFound();
        }
    }

    // 3, 4. The members.
    qryRole->close();
    // :Name appears in both member queries; :ROLE only in the database one, so it is set only for
    // database roles.
    qryRole->paramByName(QStringLiteral("Name")).setAsString(name);
    if (RoleKind != rkServer)
        qryRole->paramByName(QStringLiteral("ROLE")).setAsString(name);
    {
        // Closes qryRole when the block ends, also when reading throws.
        const auto closer = qScopeGuard([this] { qryRole->close(); });
        qryRole->open();
        grdMember->setUpdatesEnabled(false);
        // Painting, switched off just above, comes back on however the block is left.
        const auto updates = qScopeGuard([this] { grdMember->setUpdatesEnabled(true); });
        // Rows are collected first and written in one pass after the row count is set.
        QList<QStringList> rows;
        if (RoleKind == rkServer) {
            grdMember->SetColCount(2);
            grdMember->SetHeader(
                {QStringLiteral("ユーザー/ロール名"), QStringLiteral("有効/無効")});
            grdMember->SetColWidths(kMemberName, kMemberWidths.at(kMemberName));
            // The server grid's tick column at index 1 takes the tick width, 80.
            grdMember->SetColWidths(1, kMemberWidths.at(kMemberTick));
            grdMember->SetColumnStyle(1, geCheckBox);
            while (!qryRole->eof()) {
                // The flag is trimmed before comparing, so ' 1' from the server becomes "1" and
                // anything else an empty cell.
                rows << QStringList{qryRole->field(0).asString(),
                                    qryRole->field(1).asString().trimmed() == QLatin1String("1")
                                        ? QStringLiteral("1")
                                        : QString()};
                qryRole->next();
            }
        } else {
            grdMember->SetColCount(3);
            grdMember->SetHeader({QStringLiteral("ユーザー/ロール名"), QStringLiteral("タイプ"),
                                  QStringLiteral("有効/無効")});
            for (int col = 0; col < 3; ++col)
                grdMember->SetColWidths(col, kMemberWidths.at(col));
            grdMember->SetColumnStyle(kMemberTick, geCheckBox);
            // Reads field n of the current row; fields 1 to 4 are the four kind flags and 5 the
            // membership flag.
            const auto flag = [this](int field) {
                return qryRole->field(field).asString().trimmed() == QLatin1String("1");
            };
            while (!qryRole->eof()) {
                QString type;
                // The first set flag wins, in the order SQL user, role, Windows user, Windows
                // group; a row with none of them gets an empty type.
                if (flag(1))
                    type = QStringLiteral("SQLServerユーザー");
                else if (flag(2))
                    type = QStringLiteral("ユーザー定義");
                else if (flag(3))
                    type = QStringLiteral("Windowsユーザー");
                else if (flag(4))
                    type = QStringLiteral("Windowsグループ");
                rows << QStringList{qryRole->field(0).asString(), type,
                                    flag(5) ? QStringLiteral("1") : QString()};
                qryRole->next();
            }
        }
        // Row 0 is the header, so three members give a row count of 4 with data in rows 1 to 3;
        // with no members the count stays as Clear left it.
        if (!rows.isEmpty())
            grdMember->SetRowCount(int(rows.size()) + 1);
        for (int i = 0; i < rows.size(); ++i)
            grdMember->SetRows(i + 1, rows.at(i));
    }

    // 5. The snapshot of the members.
    grdMember->SaveOriginal();

    // 6. The owned schemas.
    m_schemaShown = browser->ServerVersion > 8 && RoleKind != rkServer;
    if (m_schemaShown)
        LoadSchemas(name);
    pnlSchema->setVisible(m_schemaShown);

    // 7. The permission page.
    const bool resources = !IsNew() && RoleKind == rkUser && browser->ServerVersion >= 9;
    SetPageShown(tabResource, resources);
    fraResource->PageVisible = resources;
    if (resources)
        LoadResources();

    // 8. The source; then nothing is changed.
    FillSource(drop);
}

void TfrmRole::LoadResources()
{
    // Loads permissions by the role name currently in the name field.
    fraResource->LoadResources(RoleName());
}

void TfrmRole::pagObjectChange()
{
    LoadDefinition(false);
    // The create script is built here only to decide whether the source page is worth showing.
    QStringList lines;
    MakeCreateScript(lines);
    SetSourceText(lines);
    // A fixed or server role gets the source page only when its script has lines, for example a
    // server role with at least one ticked member.
    SetPageShown(tabSource, RoleKind == rkUser || !lines.isEmpty());
    // The grid may have switched between two and three columns, so widths are spread again.
    grdMemberResize();
    grdSchemaResize();
    fraResource->pnlGrantResize();
    fraResource->pnlResourceResize();
    UpdateActions();
}

bool TfrmRole::NeedsRebuild() const
{
    // True for a new user-defined role, in script mode, or on the source page; a stored role
    // compiled from the definition page gives false. CompileObject passes it to PageScript.
    return (RoleKind == rkUser && IsNew()) || ScriptMode || Page() == tabSource;
}

// --- Scripts ----------------------------------------------------------------------------------

void TfrmRole::AddRoleUse(QStringList &lines) const
{
    // Only an empty list gets the use lines, so whichever statement comes first carries them and
    // later calls add nothing.
    if (lines.isEmpty())
        AddUseLines(lines, DatabaseName());
}

void TfrmRole::MakeCreateScript(QStringList &lines) const
{
    const QString role = BracketName(RoleName());
    // With no browser, older is false and the CREATE ROLE form is written.
    const bool older = Browser() && Browser()->ServerVersion < 9;
    const QString owner = OwnerName();
    if (RoleKind == rkUser) {
        // Only a user-defined role gets a create statement; a blank owner leaves the owner part
        // out in both forms.
        AddRoleUse(lines);
        // A role without a known owner is owned by the one who creates it.
        if (older)
            lines << QStringLiteral("EXEC sp_addrole ") + role
                         + (IsBlankText(owner) ? QString()
                                               : QStringLiteral(", ") + BracketName(owner));
        else
            lines << QStringLiteral("CREATE ROLE ") + role
                         + (IsBlankText(owner)
                                ? QString()
                                : QStringLiteral(" AUTHORIZATION ") + BracketName(owner));
        lines << kGo;
    }
    // Row 0 is the header; rows without a member name are skipped.
    for (int row = 1; row < grdMember->RowCount(); ++row) {
        const QString member = grdMember->Cells(kMemberName, row);
        if (member.isEmpty())
            continue;
        if (RoleKind == rkServer) {
            // sp_addsrvrolemember takes the member first and the role second.
            if (grdMember->GetChecked(1, row))
                lines << QStringLiteral("EXEC sp_addsrvrolemember ") + BracketName(member)
                             + QStringLiteral(", ") + role
                      << kGo;
        } else if (grdMember->GetChecked(kMemberTick, row)) {
            // A fixed role writes no create statement, so its use lines come with its first ticked
            // member.
            AddRoleUse(lines);
            // sp_addrolemember takes the role first and the member second, the reverse of the
            // server procedure.
            lines << QStringLiteral("EXEC sp_addrolemember ") + role + QStringLiteral(", ")
                         + BracketName(member)
                  << kGo;
        }
    }
    // The schema script gets the same use callback so it can open the script when nothing came
    // before it.
    if (m_schemaShown)
        MakeSchemaScript(lines, RoleName(), false,
                         [this](QStringList &script) { AddRoleUse(script); });
}

void TfrmRole::MakeAlterScript(QStringList &lines) const
{
    TWaitCursor wait;
    const QString role = BracketName(RoleName());
    for (int row = 1; row < grdMember->RowCount(); ++row) {
        const QString member = grdMember->Cells(kMemberName, row);
        if (member.isEmpty())
            continue;
        // Column 1 for a server role, kMemberTick for a database role.
        const int tick = RoleKind == rkServer ? 1 : kMemberTick;
        const bool now = grdMember->GetChecked(tick, row);
        const bool was = Ticked(grdMember->GetOriginalCell(tick, row));
        // Unchanged rows write nothing; a row loaded as "1" and now unticked writes
        // sp_dropsrvrolemember or sp_droprolemember.
        if (now == was)
            continue;
        if (RoleKind == rkServer) {
            lines << (now ? QStringLiteral("EXEC sp_addsrvrolemember ")
                          : QStringLiteral("EXEC sp_dropsrvrolemember "))
                         + BracketName(member) + QStringLiteral(", ") + role
                  << kGo;
        } else {
            AddRoleUse(lines);
            lines << (now ? QStringLiteral("EXEC sp_addrolemember ")
                          : QStringLiteral("EXEC sp_droprolemember "))
                         + role + QStringLiteral(", ") + BracketName(member)
                  << kGo;
        }
    }
    // Needs a browser as well as the shown panel; the permission script always comes last.
    if (m_schemaShown && Browser() && Browser()->ServerVersion > 8)
        MakeSchemaScript(lines, RoleName(), true,
                         [this](QStringList &script) { AddRoleUse(script); });
    MakeGrantScript(lines);
}

void TfrmRole::MakeDropScript(QStringList &lines) const
{
    // Only a database role gets the use lines.
    if (RoleKind != rkServer)
        AddRoleUse(lines);
    const bool older = Browser() && Browser()->ServerVersion < 9;
    lines << (older ? QStringLiteral("EXEC sp_droprole ") : QStringLiteral("DROP ROLE "))
                 + BracketName(RoleName())
          << kGo;
}

// --- TdvForm ----------------------------------------------------------------------------------

QString TfrmRole::ObjectCaption() const
{
    return RoleCaption(Browser(), RoleName(), DatabaseName());
}

void TfrmRole::CompileObject()
{
    // Focus leaves the active control first so its exit handling, such as the database combo's,
    // has run before the fields are read.
    ExitActiveControl();
    // For a new role the owner must be filled, and this check comes before the name check.
    if (IsNew() && cmbSchema->IsEmpty())
        Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
    if (txtName->IsEmpty())
        Refuse(QStringLiteral("名前を入力して下さい。"), txtName);

    // Only a user-defined role is dropped and created again; a fixed or server role runs the
    // typed text alone.
    QStringList script
        = PageScript(!IsNew() && RoleKind == rkUser && NeedsRebuild(), NeedsRebuild());
    // The run starts in a unit of work of its own; the execution window closes it and, with
    // AutoTran, starts the next.
    RunAndReload(script, true, DatabaseName(), DatabaseName(), OwnerName());
}

// --- Handlers ---------------------------------------------------------------------------------

void TfrmRole::actDeleteExecute()
{
    // Actions are refreshed first so the enabled state checked next is current.
    UpdateActions();
    if (!Browser() || !actDelete->isEnabled())
        return;
    // The older servers drop a role by procedure, in a unit of work of its own.
    const QString role = BracketName(RoleName());
    // The third argument, given only for servers below version 9, is what the existing comment
    // above describes.
    if (Browser()->ServerVersion < 9)
        DeleteObject(DatabaseName(), QStringLiteral(" EXEC sp_droprole ") + role, true);
    else
        DeleteObject(DatabaseName(), QStringLiteral(" DROP ROLE ") + role);
}

void TfrmRole::grdMemberSetEditText(int col, int row, const QString &value)
{
    Q_UNUSED(value);
    // Edits made while loading are ignored.
    if (Loading)
        return;
    // Once changed, the form stays changed: ticking then unticking the same cell leaves
    // IsCellChanged false but Changed still true from the first edit.
    SetChanged(Changed() || grdMember->IsCellChanged(col, row));
}

void TfrmRole::cmbDatabaseChange()
{
    // Unchanged after leaving the combo means no re-prepare and no reload; PrepareQueries updates
    // m_preparedDatabase.
    if (Loading || DatabaseName() == m_preparedDatabase)
        return;
    PrepareQueries();
    pagObjectChange();
}

void TfrmRole::grdMemberResize()
{
    const int client = grdMember->width() - 2 * grdMember->frameWidth();
    if (RoleKind == rkServer) {
        // The name column takes what is left after the tick column and 20 pixels of slack, never
        // under 40.
        grdMember->SetColWidths(kMemberName, qMax(client - grdMember->ColWidths(1) - 20, 40));
        return;
    }
    // A 400-wide client with an 80-wide tick gives shared 300, split 150 and 150; at 401 wide,
    // shared is 301, split 150 and 151.
    const int shared = qMax(client - grdMember->ColWidths(kMemberTick) - 20, 80);
    grdMember->SetColWidths(kMemberName, shared / 2);
    grdMember->SetColWidths(kMemberType, shared - shared / 2);
}

bool TfrmRole::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the member grid matter, and the event always goes on to the base class.
    if (event->type() == QEvent::Resize && watched == grdMember)
        grdMemberResize();
    return TdvPrincipalForm::eventFilter(watched, event);
}
