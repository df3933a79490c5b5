/*
 * The editor of one database user: a definition tab holding the mapped login, the default schema
 * and a grid of owned schemas, a permission tab and the source tab. Every query is prepared for
 * the chosen database behind a USE prefix. Servers whose version is below 9 use sysusers,
 * syslogins, sp_grantdbaccess and sp_revokedbaccess; newer ones use the catalog views and CREATE,
 * ALTER and DROP USER. A load reads the login and schema, decides which fields may change, loads
 * the schemas and permissions of an existing user and rebuilds the source. A compile builds the
 * current tab's script and runs it through RunAndReload, and changing the database prepares the
 * queries again and reloads.
 */
#include "fuser.h"

#include "tables/rstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kGo = QStringLiteral("go");

} // namespace

// Case-sensitive: "DBO" does not count as built-in, while "dbo" does.
bool TfrmUser::IsBuiltIn(const QString &name)
{
    static const QStringList names = {"dbo", "sys", "guest", "INFORMATION_SCHEMA"};
    return names.contains(name, Qt::CaseSensitive);
}

// --- Construction -----------------------------------------------------------------------------

TfrmUser::TfrmUser(QObject *owner, bool scriptMode)
    : TdvPrincipalForm(owner, QStringLiteral("USER"), "mnuUser")
{
    setObjectName(QStringLiteral("frmUser"));
    HideHeaderField(cmbSchema);
    // Relies on the base form giving the definition tab a QVBoxLayout.
    auto *define = static_cast<QVBoxLayout *>(tabDefine->layout());
    define->setContentsMargins(4, 4, 4, 4);
    splSchema = new QSplitter(Qt::Horizontal, tabDefine);
    splSchema->setObjectName(QStringLiteral("splSchema"));
    splSchema->setChildrenCollapsible(false);

    auto *left = new QWidget(splSchema);
    left->setObjectName(QStringLiteral("pnlLeft"));
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 4, 0);
    pnlLogin = new QWidget(left);
    pnlLogin->setObjectName(QStringLiteral("pnlLogin"));
    cmbLogin = EditCombo(pnlLogin, "cmbLogin", 200);
    auto *loginRow = LabelledRow(pnlLogin, {{QStringLiteral("ログイン名"), cmbLogin}});
    loginRow->setContentsMargins(0, 0, 0, 0);
    pnlLogin->setLayout(loginRow);
    column->addWidget(pnlLogin);
    pnlDefSchema = new QWidget(left);
    pnlDefSchema->setObjectName(QStringLiteral("pnlDefSchema"));
    cmbDefSchema = EditCombo(pnlDefSchema, "cmbDefSchema", 200);
    auto *schemaRow = LabelledRow(pnlDefSchema, {{QStringLiteral("既定のスキーマ"), cmbDefSchema}});
    schemaRow->setContentsMargins(0, 0, 0, 0);
    pnlDefSchema->setLayout(schemaRow);
    column->addWidget(pnlDefSchema);
    column->addStretch(1);
    splSchema->addWidget(left);
    pnlRight = CreateSchemaPanel(splSchema, QStringLiteral("ユーザーに所有されているスキーマ"));
    splSchema->addWidget(pnlRight);
    splSchema->setStretchFactor(1, 1);
    define->addWidget(splSchema);
    // The permission tab is created with database scope.
    CreateResourcePage(TGrantScope::Database);

    qryUser = CreateQuery("qryUser");
    qryLogin = CreateQuery("qryLogin");

    // Each grid edit is passed along with the user name as it reads at that moment.
    grdSchema->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdSchemaSetEditText(col, row, value, UserName());
    };
    connect(txtName, &QLineEdit::textChanged, this, [this] { MarkChanged(); });
    connect(cmbLogin, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
    connect(cmbDefSchema, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { MarkChanged(); });
    // A database change is handled only when the combo loses focus, not on every keystroke.
    OnExit(cmbDatabase, [this] { cmbDatabaseChange(); });
    // The lists are filled each time they drop down: logins from master, schemas from the database
    // currently chosen.
    FillOnDropDown(cmbLogin, [this] { return LoginNames(); });
    FillOnDropDown(cmbDefSchema, [this] { return SchemaNames(DatabaseName()); });
    // Called last, once every control and query exists, with otUser2 and an initial size of
    // 760×480.
    FinishConstruction(scriptMode, otUser2, 760, 480);
}

QString TfrmUser::UserCaption(const TfrmObject *browser, const QString &name,
                              const QString &database)
{
    return PrincipalCaption(QStringLiteral("USER"), browser, name, database);
}

TfrmUser *TfrmUser::Create(TfrmObject *owner, int startPage, const QString &name,
                           const QString &database)
{
    TfrmObject *browser = BrowserOf(owner);
    if (!browser)
        throw EAbort();
    // Keyed by the caption, so one user name in two databases opens two windows; an empty name
    // opens a new user.
    return OpenUnique<TfrmUser>(
        UserCaption(browser, name, database), [owner] { return new TfrmUser(owner, false); },
        [&](TfrmUser *form) {
            form->Init(name, database);
            form->Open(startPage, name.isEmpty());
        });
}

void TfrmUser::CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                            const QString &database)
{
    MakeScript(owner, stream, name, database, false);
}

void TfrmUser::CreateGrantScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                                 const QString &database)
{
    MakeScript(owner, stream, name, database, true);
}

void TfrmUser::MakeScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                          const QString &database, bool grants)
{
    if (!owner || !owner->DataModule)
        throw EAbort();
    // The unique_ptr deletes the script-mode form when MakeScript returns or throws.
    const std::unique_ptr<TfrmUser> form(new TfrmUser(owner, true));
    form->Init(name, database);
    form->WriteScriptMode(stream, grants);
}

void TfrmUser::Init(const QString &name, const QString &database)
{
    // PrepareQueries reads DatabaseName(), so the database combo must already hold its value when
    // that call runs.
    Quietly({txtName, cmbDatabase}, [&] {
        txtName->setText(name);
        cmbDatabase->SetText(database);
    });
    PrepareQueries();
}

QString TfrmUser::UserName() const
{
    return txtName->text();
}

QString TfrmUser::DatabaseName() const
{
    return cmbDatabase->Text();
}

QString TfrmUser::LoginName() const
{
    return cmbLogin->Text();
}

QString TfrmUser::DefaultSchema() const
{
    return cmbDefSchema->Text();
}

bool TfrmUser::Older() const
{
    // Without a browser this is false, so the newer queries and scripts are used.
    return Browser() && Browser()->ServerVersion < 9;
}

// --- Queries ----------------------------------------------------------------------------------

void TfrmUser::PrepareQueries()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    // Remembered so that cmbDatabaseChange can skip preparing again for the same database.
    m_preparedDatabase = DatabaseName();
    const QString use = browser->UseDatabaseSQL(DatabaseName());
    qryUser->close();
    // The older query returns an empty second column, keeping two fields in both forms;
    // LoadDefinition reads field 1 only on newer servers.
    if (Older())
        qryUser->setSQL(use
                        + QStringLiteral("SELECT suser_sname(u.sid), '' FROM sysusers AS u WHERE "
                                         "(((u.issqlrole != 1 and u.isapprole != 1 ) or "
                                         "(u.sid=0x00)) and u.isaliased != 1 and u.hasdbaccess "
                                         "!= 0) and u.name = :NAME"));
    else
        qryUser->setSQL(use
                        + QStringLiteral("select suser_sname(u.sid), u.default_schema_name FROM "
                                         "sys.database_principals AS u WHERE u.type in ('U', "
                                         "'S', 'G', 'C', 'K') and u.name = :NAME"));
    qryLogin->close();
    // Logins always come from master, leaving out the named certificate logins; the newer query
    // also skips principal ids 101 to 255.
    qryLogin->setSQL(
        browser->UseDatabaseSQL(QStringLiteral("master"))
        + (Older() ? QStringLiteral(
               "select o.loginname from syslogins as o where not o.name in "
               "(N'##MS_SQLResourceSigningCertificate##', "
               "N'##MS_SQLReplicationSigningCertificate##', "
               "N'##MS_SQLAuthenticatorCertificate##', N'##MS_AgentSigningCertificate##') order "
               "by o.loginname")
                   : QStringLiteral("select o.name from sys.server_principals o where o.type in "
                                    "('U', 'G', 'S', 'C', 'K') AND o.principal_id not between "
                                    "101 and 255 AND o.name <> N'##MS_AgentSigningCertificate##' "
                                    "order by o.name")));
    qrySchema->close();
    qrySchema->setSQL(use
                      + QStringLiteral("SELECT sc.name, ow.name from sys.schemas sc inner join "
                                       "sys.database_principals ow on sc.principal_id = "
                                       "ow.principal_id"));
    fraResource->PrepareQueries(DatabaseName());
}

QStringList TfrmUser::LoginNames() const
{
    QStringList names;
    TWaitCursor wait;
    // The guard closes the query even if reading throws; closing before opening makes every
    // drop-down fetch a fresh list.
    const auto closer = qScopeGuard([this] { qryLogin->close(); });
    qryLogin->close();
    qryLogin->open();
    while (!qryLogin->eof()) {
        names << qryLogin->field(0).asString();
        qryLogin->next();
    }
    return names;
}

// --- Loading ----------------------------------------------------------------------------------

void TfrmUser::LoadDefinition(bool drop)
{
    const TLoadScope load(this);
    const QString name = UserName();
    const bool older = Older();

    // 1. The mapped login and the default schema.
    if (!IsNew()) {
        const auto closer = qScopeGuard([this] { qryUser->close(); });
        qryUser->close();
        qryUser->paramByName(QStringLiteral("NAME")).setAsString(name);
        qryUser->open();
        // An existing user missing from the database goes to NotFound before any field is read.
        if (qryUser->eof())
            NotFound();
        cmbLogin->SetText(qryUser->field(0).asString());
        if (!older)
            cmbDefSchema->SetText(qryUser->field(1).asString());
    }

    // 2. What may change.
    pnlLogin->setEnabled(IsNew() || (LoginName().isEmpty() && !IsBuiltIn(name)));
    // The default schema is fixed only for dbo, sys and INFORMATION_SCHEMA; unlike IsBuiltIn, this
    // list leaves guest editable.
    pnlDefSchema->setEnabled(IsNew()
                             || !(name == QLatin1String("dbo") || name == QLatin1String("sys")
                                  || name == QLatin1String("INFORMATION_SCHEMA")));
    // m_schemaShown later decides whether the create and alter scripts include the schema part.
    m_schemaShown = !older;
    pnlDefSchema->setVisible(!older);
    pnlRight->setVisible(!older);

    // 3. The owned schemas and the permissions of an existing user.
    const bool resources = !IsNew() && !older;
    // The permission tab and the owned schemas load only for an existing user on a newer server;
    // otherwise the grid is emptied and that empty grid saved as its original.
    SetPageShown(tabResource, resources);
    fraResource->PageVisible = resources;
    if (resources) {
        LoadSchemas(name);
        fraResource->LoadResources(name);
    } else {
        grdSchema->Clear();
        grdSchema->SaveOriginal();
    }

    // 4. The source.
    FillSource(drop);
}

void TfrmUser::pagObjectChange()
{
    // A tab switch reloads the whole definition, then resizes the grid and the permission panels
    // to fit.
    LoadDefinition(false);
    grdSchemaResize();
    fraResource->pnlGrantResize();
    fraResource->pnlResourceResize();
}

bool TfrmUser::NeedsRebuild() const
{
    // The script is rebuilt for a new user, in script mode, or when compiling from the source tab.
    return IsNew() || ScriptMode || Page() == tabSource;
}

// --- Scripts ----------------------------------------------------------------------------------

void TfrmUser::AddUserUse(QStringList &lines) const
{
    // The USE lines go only at the head of an empty script, so repeated calls add them once.
    if (lines.isEmpty())
        AddUseLines(lines, DatabaseName());
}

void TfrmUser::MakeCreateScript(QStringList &lines) const
{
    const QString user = BracketName(UserName());
    // An existing built-in user gets no create statement, only the schema part: editing dbo never
    // emits CREATE USER.
    if (IsNew() || !IsBuiltIn(UserName())) {
        AddUserUse(lines);
        const QString login = LoginName();
        // Older servers get "EXEC sp_grantdbaccess [login], [user]".
        if (Older()) {
            lines << QStringLiteral("EXEC sp_grantdbaccess ") + BracketName(login)
                         + QStringLiteral(", ") + user;
        } else {
            // A user without a login (an orphan, or one made so) is created without one; an
            // empty default schema is left to the server.
            QString line
                = QStringLiteral("CREATE USER ") + user
                  + (IsBlankText(login) ? QStringLiteral(" WITHOUT LOGIN")
                                        : QStringLiteral(" FOR LOGIN ") + BracketName(login));
            // Example: user app, a blank login and schema sales give "CREATE USER [app] WITHOUT
            // LOGIN WITH DEFAULT_SCHEMA = [sales]".
            if (!IsBlankText(DefaultSchema()))
                line += QStringLiteral(" WITH DEFAULT_SCHEMA = ") + BracketName(DefaultSchema());
            lines << line;
        }
        lines << kGo;
    }
    if (m_schemaShown)
        MakeSchemaScript(lines, UserName(), false,
                         [this](QStringList &script) { AddUserUse(script); });
}

void TfrmUser::MakeAlterScript(QStringList &lines) const
{
    // Unlike AddUserUse, this adds the browser's trimmed USE statement and a go, and only when the
    // script is still empty and a browser exists.
    const auto use = [this](QStringList &script) {
        if (script.isEmpty() && Browser())
            script << Browser()->UseDatabaseSQL(DatabaseName()).trimmed() << kGo;
    };
    const QString user = BracketName(UserName());
    // Only while the login panel is enabled, meaning a user with no mapped login, and a login has
    // been entered.
    if (!IsNew() && pnlLogin->isEnabled() && !IsBlankText(LoginName())) {
        // An orphaned user is mapped to its login again.
        use(lines);
        lines << QStringLiteral("EXEC sp_change_users_login update_one, ") + user
                     + QStringLiteral(", ") + BracketName(LoginName())
              << kGo;
    }
    if (!Older() && pnlDefSchema->isEnabled() && !IsBlankText(DefaultSchema())) {
        // Restated at every compile of the definition page.
        use(lines);
        lines << QStringLiteral("ALTER USER ") + user + QStringLiteral(" WITH DEFAULT_SCHEMA = ")
                     + BracketName(DefaultSchema())
              << kGo;
    }
    // The schema part is built in alter form, with the USE lines added by the lambda above.
    if (m_schemaShown)
        MakeSchemaScript(lines, UserName(), true, use);
}

void TfrmUser::MakeDropScript(QStringList &lines) const
{
    AddUseLines(lines, DatabaseName());
    // Example for user app: "DROP USER [app]", or "EXEC sp_revokedbaccess [app]" on an older
    // server, after the USE lines and followed by go.
    lines << (Older() ? QStringLiteral("EXEC sp_revokedbaccess ") : QStringLiteral("DROP USER "))
                 + BracketName(UserName())
          << kGo;
}

// --- TdvForm ----------------------------------------------------------------------------------

QString TfrmUser::ObjectCaption() const
{
    return UserCaption(Browser(), UserName(), DatabaseName());
}

void TfrmUser::CompileObject()
{
    // Leaving the active control first lets its exit handler, such as a database change, run
    // before the fields are read.
    ExitActiveControl();
    if (txtName->IsEmpty())
        Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
    const QString name = UserName();
    // A login is required for every user except sys, guest and INFORMATION_SCHEMA; dbo still needs
    // one.
    if (cmbLogin->IsEmpty() && name != QLatin1String("sys") && name != QLatin1String("guest")
        && name != QLatin1String("INFORMATION_SCHEMA"))
        Refuse(QStringLiteral("ログイン名を入力して下さい。"), cmbLogin);

    // The first flag is set only for an existing user whose script is rebuilt, for example one
    // compiled from the source tab: that gives (true, true), a new user (false, true), and an
    // existing user on the definition tab (false, false).
    QStringList script = PageScript(!IsNew() && NeedsRebuild(), NeedsRebuild());
    // The run starts in a unit of work of its own; the execution window closes it and, with
    // AutoTran, starts the next.
    RunAndReload(script, true, QString(), DatabaseName(), QString());
}

void TfrmUser::actDeleteExecute()
{
    // Without a browser, deleting does nothing.
    if (!Browser())
        return;
    const QString user = BracketName(UserName());
    // The older servers drop a user by procedure, in a unit of work of its own.
    if (Older())
        DeleteObject(DatabaseName(), QStringLiteral(" EXEC sp_revokedbaccess ") + user, true);
    else
        DeleteObject(DatabaseName(), QStringLiteral(" DROP USER ") + user);
}

void TfrmUser::cmbDatabaseChange()
{
    // Skipped while loading and when the database is the one already prepared, so leaving the
    // combo unchanged reloads nothing.
    if (Loading || DatabaseName() == m_preparedDatabase)
        return;
    PrepareQueries();
    pagObjectChange();
}
