/*
 * Defines the window that loads, edits and scripts one server login, either in the modern
 * CREATE/ALTER LOGIN syntax or, when the server version is below 9, through the older system
 * procedures. Init sets the name and gives the queries their SQL. LoadDefinition then reads the
 * login row, the policy and lock flags, the per-database user mapping and the server permissions,
 * and saves every loaded value as the original. MakeAlterScript and AddUserMapping compare against
 * those originals, while MakeCreateScript rebuilds everything. CompileObject checks the passwords,
 * builds the script to run, builds a second copy with the typed passwords masked for display, and
 * hands both to RunAndReload.
 */
#include "flogin.h"

#include "tables/rstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// Ends every statement group in the generated scripts as the batch separator line.
const QString kGo = QStringLiteral("go");

// User mapping grid columns.
constexpr int kMapDatabase = 0;
constexpr int kMapTick = 1;
constexpr int kMapUser = 2;
// The schema column exists only on the four-column grid LoadUserMapping builds for server version
// 9 or later; older servers get three columns and never read it.
constexpr int kMapSchema = 3;

// What the CREATE script of an existing SQL Server login holds when its hash cannot be read:
// a clause that does not run until a password is put in its place.
const QString kPasswordToSet = QStringLiteral("<パスワード>");
// Written as its own line above the statement that carries kPasswordToSet; it starts with "--", so
// the script keeps it as a T-SQL comment.
const QString kPasswordComment = QStringLiteral("-- パスワードを読み取れませんでした。")
                                 + kPasswordToSet
                                 + QStringLiteral(" にパスワードを指定してから実行して下さい。");

// Only "1" or "true" in any case, with spaces around it ignored, counts as on; " True " gives
// true, while "0", "yes" and an empty string give false.
bool Truthy(const QString &value)
{
    const QString upper = value.trimmed().toUpper();
    return upper == QLatin1String("1") || upper == QLatin1String("TRUE");
}

QString OnOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// Prefixes N to whatever QuoteLiteral returns, so the value goes out as a Unicode literal.
QString Literal(const QString &text)
{
    return u'N' + QuoteLiteral(text);
}

// The "use" prefix of one database of the mapping grid, the name always bracketed.
QString BracketedUse(const QString &database)
{
    // The name is copied so its closing brackets can be doubled; "a]b" gives "use [a]]b] ", which
    // keeps the name inside one bracketed identifier.
    QString name = database;
    return QStringLiteral("use [") + name.replace(u']', QStringLiteral("]]"))
           + QStringLiteral("] ");
}

QString HexText(const QByteArray &bytes)
{
    // Uppercase hex behind 0x, one pair of digits per byte: bytes 1A 2B give "0x1A2B". An empty
    // array gives just "0x", so callers test for emptiness first.
    return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
}

// The text of a password clause as the source check reads it: quotes (and the N of a
// Unicode literal) removed, trimmed.
QString ClauseText(QString text)
{
    // Example: " N'abc' " is trimmed, loses its leading N, then loses every quote, giving "abc";
    // "N''" gives an empty string.
    text = text.trimmed();
    if (text.startsWith(QLatin1String("N'"), Qt::CaseInsensitive))
        text.remove(0, 1);
    return text.remove(u'\'').trimmed();
}

} // namespace

// Ten spaces put into both password edits of an existing SQL Server login, so the edits look
// filled without holding the password; SaveValue records them as the loaded value.
const QString TfrmLogin::PasswordPlaceholder = QString(10, u' ');
// Replaces each quoted password literal in text that is shown rather than run.
const QString TfrmLogin::MaskedPassword = QStringLiteral("N'********'");

QStringList TfrmLogin::MaskPasswordClauses(const QStringList &lines)
{
    // Group 1 keeps "PASSWORD =" with its spacing; the quoted part allows doubled quotes inside,
    // so "PASSWORD = 'a''b'" becomes "PASSWORD = N'********'". A hex hash after PASSWORD has no
    // quotes and stays as it is.
    static const QRegularExpression clause(QStringLiteral("(PASSWORD\\s*=\\s*)N?'(?:[^']|'')*'"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList masked;
    // Each line is taken by value, so replace edits the copy and the caller's list is left
    // unchanged.
    for (QString line : lines)
        masked << line.replace(clause, QStringLiteral("\\1") + MaskedPassword);
    return masked;
}

// --- Construction -----------------------------------------------------------------------------

TfrmLogin::TfrmLogin(QObject *owner, bool scriptMode)
    : TdvPrincipalForm(owner, QStringLiteral("LOGIN"), "mnuLogin")
{
    // Controls must exist before BindHandlers connects to them, and both must come before
    // FinishConstruction.
    setObjectName(QStringLiteral("frmLogin"));
    SetHelpContext(this, 40200);
    CreateControls();
    BindHandlers();
    FinishConstruction(scriptMode, otLogin2, 866, 512);
}

// Builds the left panel: authentication choice, two password edits, policy and expiry boxes,
// default database and language, and the deny and unlock boxes. Beside it sits the user mapping
// grid, then the server-scope resource page and the four queries.
void TfrmLogin::CreateControls()
{
    // The name panel holds the name alone; its database box is the default database.
    HideHeaderField(cmbSchema);
    // cmbDatabase leaves the header row here; below it is re-parented into the define page as the
    // default database box.
    HideHeaderField(cmbDatabase);
    pnlName->layout()->removeWidget(cmbDatabase);

    auto *define = static_cast<QVBoxLayout *>(tabDefine->layout());
    define->setContentsMargins(4, 4, 4, 4);
    auto *split = new QSplitter(Qt::Horizontal, tabDefine);
    split->setObjectName(QStringLiteral("splUser"));
    split->setChildrenCollapsible(false);

    auto *left = new QWidget(split);
    left->setObjectName(QStringLiteral("pnlLeft"));
    auto *grid = new QGridLayout(left);
    grid->setContentsMargins(0, 0, 4, 0);
    grpAuth = new QGroupBox(QStringLiteral("認証方法"), left);
    grpAuth->setObjectName(QStringLiteral("grpAuth"));
    rdoSQL = new TdvRadioButton(QStringLiteral("SQLServer認証"), grpAuth);
    rdoSQL->setObjectName(QStringLiteral("rdoSQL"));
    // A new login starts with SQL Server authentication.
    rdoSQL->setChecked(true);
    rdoWIN = new TdvRadioButton(QStringLiteral("Windows認証"), grpAuth);
    rdoWIN->setObjectName(QStringLiteral("rdoWIN"));
    auto *auth = new QHBoxLayout(grpAuth);
    auth->addWidget(rdoSQL);
    auth->addWidget(rdoWIN);
    auth->addStretch(1);
    grid->addWidget(grpAuth, 0, 0, 1, 2);

    // Builds a masked, 200-pixel-wide edit owned by the left panel.
    const auto password = [left](const char *name) {
        auto *edit = new TdvStrEdit(left);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumWidth(200);
        return edit;
    };
    txtPassword1 = password("txtPassword1");
    txtPassword2 = password("txtPassword2");
    grid->addWidget(new QLabel(QStringLiteral("パスワード"), left), 1, 0);
    grid->addWidget(txtPassword1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("(確認入力)"), left), 2, 0);
    grid->addWidget(txtPassword2, 2, 1);
    chkPassPolicy = new TdvCheckBox(QStringLiteral("パスワードポリシーを適用する"), left);
    chkPassPolicy->setObjectName(QStringLiteral("chkPassPolicy"));
    grid->addWidget(chkPassPolicy, 3, 1);
    chkPassPeriod = new TdvCheckBox(QStringLiteral("パスワードの期限を適用する"), left);
    chkPassPeriod->setObjectName(QStringLiteral("chkPassPeriod"));
    // Stays disabled until rdoPassClick or OnChange finds SQL authentication with the policy box
    // ticked.
    chkPassPeriod->setEnabled(false);
    grid->addWidget(chkPassPeriod, 4, 1);

    cmbDatabase->setParent(left);
    cmbDatabase->setMinimumWidth(200);
    cmbDatabase->show();
    grid->addWidget(new QLabel(QStringLiteral("既定データベース"), left), 5, 0);
    grid->addWidget(cmbDatabase, 5, 1);
    cmbLanguage = EditCombo(left, "cmbLanguage", 200);
    grid->addWidget(new QLabel(QStringLiteral("既定言語"), left), 6, 0);
    grid->addWidget(cmbLanguage, 6, 1);
    chkLogin = new TdvCheckBox(QStringLiteral("ログインを拒否する"), left);
    chkLogin->setObjectName(QStringLiteral("chkLogin"));
    grid->addWidget(chkLogin, 7, 1);
    chkLock = new TdvCheckBox(QStringLiteral("ログインのロックアウトを解除する"), left);
    chkLock->setObjectName(QStringLiteral("chkLock"));
    // Hidden and disabled until LoadDefinition finds the login locked on the server.
    chkLock->setEnabled(false);
    chkLock->hide();
    grid->addWidget(chkLock, 8, 1);
    // The stretch in the row under the last control keeps the controls packed at the top.
    grid->setRowStretch(9, 1);
    split->addWidget(left);

    pnlRight = CreateGridPanel(split, "pnlRight", QStringLiteral("ユーザー割当"), "grdUser",
                               {QStringLiteral("データベース"), QStringLiteral("割当"),
                                QStringLiteral("ユーザー"), QStringLiteral("既定のスキーマ")},
                               {200, 40, 130, 130}, lblUser, grdUser);
    split->addWidget(pnlRight);
    // The mapping panel takes the extra width when the splitter grows.
    split->setStretchFactor(1, 1);
    define->addWidget(split);
    CreateResourcePage(TGrantScope::Server);

    // These four queries get their SQL only in PrepareQueries, once a browser and its server
    // version are known.
    qryLogin = CreateQuery("qryLogin");
    qryLoginOpt = CreateQuery("qryLoginOpt");
    qryUser = CreateQuery("qryUser");
    qryHash = CreateQuery("qryHash");
}

// Each password edit, the name edit, the check boxes, the combos and the source editor route their
// changes to OnChange, which marks the form changed. The language combo fills itself from
// syslanguages only when dropped down. The grid's callbacks and its resize events drive the
// mapping column.
void TfrmLogin::BindHandlers()
{
    // The casts give the initializer list a single element type.
    for (QLineEdit *edit :
         {static_cast<QLineEdit *>(txtPassword1), static_cast<QLineEdit *>(txtPassword2),
          static_cast<QLineEdit *>(txtName)})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { OnChange(edit); });
    for (TdvCheckBox *box : {chkPassPolicy, chkPassPeriod, chkLogin})
        connect(box, &QCheckBox::clicked, this, [this, box] { OnChange(box); });
    for (QComboBox *combo :
         {static_cast<QComboBox *>(cmbDatabase), static_cast<QComboBox *>(cmbLanguage)})
        connect(combo, &QComboBox::editTextChanged, this, [this, combo] { OnChange(combo); });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { OnChange(txtSource); });
    connect(rdoSQL, &QRadioButton::clicked, this, Guarded([this] { rdoPassClick(); }));
    connect(rdoWIN, &QRadioButton::clicked, this, Guarded([this] { rdoPassClick(); }));
    connect(chkLock, &QCheckBox::clicked, this, [this] { chkLockClick(); });
    // Returns an empty list when there is no browser; the scope guard closes the query even if
    // reading a row throws.
    FillOnDropDown(cmbLanguage, [this] {
        QStringList names;
        if (!Browser())
            return names;
        TdvSQLQuery *query
            = Browser()->OpenQuery(QStringLiteral("select alias from master.dbo.syslanguages"));
        const auto closer = qScopeGuard([query] { query->close(); });
        while (!query->eof()) {
            names << query->field(0).asString();
            query->next();
        }
        return names;
    });
    grdUser->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdUserSetEditText(col, row, value);
    };
    grdUser->OnSelectCell = [this](QObject *, int col, int row, bool &canSelect) {
        grdUserSelectCell(col, row, canSelect);
    };
    grdUser->OnGetPickListitems = [this](int col, int row, QStringList &items) {
        grdUserGetPickListitems(col, row, items);
    };
    // Lets eventFilter catch the grid's resize and spread its column widths again.
    grdUser->installEventFilter(this);
}

QString TfrmLogin::LoginCaption(const TfrmObject *browser, const QString &name)
{
    // Builds the caption that Create uses to find an open window, with "LOGIN" as the kind and no
    // extra part.
    return PrincipalCaption(QStringLiteral("LOGIN"), browser, name, QString());
}

TfrmLogin *TfrmLogin::Create(TfrmObject *owner, const QString &name, int startPage)
{
    // Without a browser for the owner the opening ends with the silent EAbort.
    TfrmObject *browser = BrowserOf(owner);
    if (!browser)
        throw EAbort();
    // Keyed by caption, so one login has at most one window; the setup callback sets the name,
    // prepares the queries and opens at startPage, and also passes whether the name is empty.
    return OpenUnique<TfrmLogin>(
        LoginCaption(browser, name), [owner] { return new TfrmLogin(owner, false); },
        [&](TfrmLogin *form) {
            form->Init(name);
            form->Open(startPage, name.isEmpty());
        });
}

void TfrmLogin::CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name)
{
    // Same as CreateGrantScript except that grants is off.
    MakeScript(owner, stream, name, false);
}

void TfrmLogin::CreateGrantScript(TfrmObject *owner, QIODevice *stream, const QString &name)
{
    MakeScript(owner, stream, name, true);
}

void TfrmLogin::MakeScript(TfrmObject *owner, QIODevice *stream, const QString &name, bool grants)
{
    // Needs an owner with a data module; otherwise it ends with EAbort before any form is built.
    if (!owner || !owner->DataModule)
        throw EAbort();
    // A temporary script-mode form owned by the unique_ptr, so it is deleted after writing, also
    // when writing throws.
    const std::unique_ptr<TfrmLogin> form(new TfrmLogin(owner, true));
    form->Init(name);
    form->WriteScriptMode(stream, grants);
}

void TfrmLogin::Init(const QString &name)
{
    // The name goes in first, because every later query binds it through LoginName.
    Quietly({txtName}, [&] { txtName->setText(name); });
    // Only the SQL is set here; without a browser PrepareQueries leaves the queries as they were.
    PrepareQueries();
}

QString TfrmLogin::LoginName() const
{
    return txtName->text();
}

bool TfrmLogin::SqlAuthentication() const
{
    return rdoSQL->isChecked();
}

bool TfrmLogin::PasswordChanged() const
{
    // True once either edit differs from the value saved at the end of LoadDefinition, which for
    // an existing SQL login is the blank placeholder.
    return txtPassword1->IsChanged() || txtPassword2->IsChanged();
}

bool TfrmLogin::Older() const
{
    // False without a browser, so the modern syntax is the default.
    return Browser() && Browser()->ServerVersion < 9;
}

// --- Queries ----------------------------------------------------------------------------------

void TfrmLogin::PrepareQueries()
{
    // Each query is closed before its SQL is replaced. The login queries run behind the browser's
    // "use master" prefix. The user query gets no prefix here, because LoadUserMapping adds one
    // per database.
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const QString master = browser->UseDatabaseSQL(QStringLiteral("master"));
    qryLogin->close();
    // Both branches encode the login kind the same way: '0' for a Windows group, '1' for a Windows
    // user, '2' for a SQL Server login. The language joins by alias or name, and a NULL language
    // falls back to the server's default language.
    if (Older())
        qryLogin->setSQL(
            master
            + QStringLiteral(
                "select case when o.isntname = '1' and o.isntgroup = '1' then '0' when "
                "o.isntname = '1' and o.isntgroup = '0' then '1' when o.isntname = '0' and "
                "o.isntgroup = '0' then '2' end as logintype, o.dbname, l.alias , o.denylogin "
                "from syslogins o, syslanguages l where ((o.language like l.alias or o.language "
                "like l.name) or (o.language is NULL and l.langid = @@default_langid)) and "
                "o.name = :Name;"));
    else
        qryLogin->setSQL(
            master
            + QStringLiteral(
                "select case when o.type = 'G' then '0' when o.type = 'U' then '1' when o.type "
                "= 'S' then '2' end as logintype, o.default_database_name, l.alias , "
                "is_disabled from sys.server_principals o, syslanguages l where "
                "((o.default_language_name like l.alias or o.default_language_name like l.name) "
                "or (o.default_language_name is NULL and l.langid = @@default_langid)) and "
                "o.name = :Name;"));
    qryLoginOpt->close();
    // Read only for SQL Server logins on version 9 or later; the third column is the IsLocked
    // login property.
    qryLoginOpt->setSQL(master
                        + QStringLiteral("select is_policy_checked, is_expiration_checked, "
                                         "LOGINPROPERTY(:NAME, 'IsLocked') from sys.sql_logins "
                                         "where name = :NAME"));
    qryUser->close();
    // Matches users by suser_sid of the login name. The older form leaves out roles and
    // application roles (except sid 0x00), aliased users and users without database access; the
    // newer form keeps only the listed principal types and also reads the default schema.
    qryUser->setSQL(
        Older() ? QStringLiteral("SELECT u.name FROM sysusers AS u WHERE (((u.issqlrole != 1 and "
                                 "u.isapprole != 1 ) or (u.sid=0x00)) and u.isaliased != 1 and "
                                 "u.hasdbaccess != 0) and (u.sid = suser_sid(:NAME))")
                : QStringLiteral("SELECT u.name, u.default_schema_name FROM "
                                 "sys.database_principals AS u WHERE (u.type in ('U', 'S', 'G', "
                                 "'C', 'K')) and (u.sid = suser_sid(:NAME))"));
    qryHash->close();
    // Returns the stored hash and SID of a SQL Server login; ReadStoredPassword puts them back
    // into CREATE scripts.
    qryHash->setSQL(Older() ? QStringLiteral("select password, sid from master.dbo.syslogins "
                                             "where name = :NAME")
                            : master
                                  + QStringLiteral("select password_hash, sid from "
                                                   "sys.sql_logins where name = :NAME"));
    fraResource->PrepareQueries(QString());
}

// --- Loading ----------------------------------------------------------------------------------

void TfrmLogin::LoadDefinition(bool drop)
{
    // Loading order: the login row, then policy and lock, then defaults, mapping and permissions.
    // SaveOriginal and SaveValue run after all of these, so every later IsChanged compares against
    // loaded values.
    const TLoadScope load(this);
    TfrmObject *browser = Browser();
    const bool older = Older();
    const QString name = LoginName();

    // 2, 3. The login's row.
    if (!IsNew()) {
        {
            // Registered before the query opens, so qryLogin is closed when the block ends, also
            // if a later call throws.
            const auto closer = qScopeGuard([this] { qryLogin->close(); });
            qryLogin->close();
            qryLogin->paramByName(QStringLiteral("Name")).setAsString(name);
            qryLogin->open();
            if (qryLogin->eof())
                NotFound();
            // Only login kind '2' counts as SQL authentication; both Windows kinds clear the
            // password edits.
            const bool sql = qryLogin->field(0).asString().trimmed() == QLatin1String("2");
            if (sql) {
                // The placeholder becomes the saved value at step 8, so PasswordChanged stays
                // false until the user edits a box.
                txtPassword1->setText(PasswordPlaceholder);
                txtPassword2->setText(PasswordPlaceholder);
            } else {
                txtPassword1->clear();
                txtPassword2->clear();
            }
            // Remembered so rdoPassClick can undo a click that tries to switch an existing login's
            // authentication.
            m_savedSql = sql;
            rdoSQL->setChecked(sql);
            rdoWIN->setChecked(!sql);
            cmbDatabase->SetText(qryLogin->field(1).asString());
            cmbLanguage->SetText(qryLogin->field(2).asString());
            chkLogin->setChecked(Truthy(qryLogin->field(3).asString()));
        }
        // 4. The policy and the lock of a SQL Server login.
        chkLock->setChecked(false);
        chkLock->setEnabled(false);
        chkLock->hide();
        // sys.sql_logins holds only SQL Server logins, and qryLoginOpt exists only for version 9
        // and later.
        if (!older && SqlAuthentication()) {
            const auto closer = qScopeGuard([this] { qryLoginOpt->close(); });
            qryLoginOpt->close();
            qryLoginOpt->paramByName(QStringLiteral("NAME")).setAsString(name);
            qryLoginOpt->open();
            if (qryLoginOpt->eof())
                NotFound();
            chkPassPolicy->setChecked(Truthy(qryLoginOpt->field(0).asString()));
            chkPassPeriod->setChecked(Truthy(qryLoginOpt->field(1).asString()));
            // Locked only when the value is exactly "1" after trimming; only then can the unlock
            // box be seen and ticked.
            const bool locked = qryLoginOpt->field(2).asString().trimmed() == QLatin1String("1");
            chkLock->setEnabled(locked);
            chkLock->setVisible(locked);
        }
    }
    // Applies the enabling rules to the loaded values; for a new login it also marks the form
    // changed.
    rdoPassClick();

    // 5. Defaults of the database and the language.
    if (cmbDatabase->Text().isEmpty())
        cmbDatabase->SetText(QStringLiteral("master"));
    if (cmbLanguage->Text().isEmpty()) {
        // An empty language takes the alias of the server's default language; when no row comes
        // back the box stays empty.
        TdvSQLQuery *query = browser->OpenQuery(QStringLiteral(
            "select alias from master.dbo.syslanguages where langid = @@default_langid"));
        const auto closer = qScopeGuard([query] { query->close(); });
        if (!query->eof())
            cmbLanguage->SetText(query->field(0).asString());
    }

    // 6. The user of every database.
    LoadUserMapping();

    // 7. The server permissions of an existing login.
    const bool resources = !IsNew() && !older;
    SetPageShown(tabResource, resources);
    fraResource->PageVisible = resources;
    if (resources)
        fraResource->LoadResources(name);

    // 8. The loaded state.
    grdUser->SaveOriginal();
    for (TdvStrEdit *edit : {txtPassword1, txtPassword2})
        edit->SaveValue();
    for (TdvCheckBox *box : {chkPassPolicy, chkPassPeriod, chkLogin, chkLock})
        box->SaveValue();
    // The policy boxes are shown only from version 9 on; older scripts never write CHECK_POLICY or
    // CHECK_EXPIRATION.
    chkPassPolicy->setVisible(!older);
    chkPassPeriod->setVisible(!older);

    // 9. The source.
    FillSource(drop);
}

void TfrmLogin::LoadUserMapping()
{
    // Builds one row per database, sorted without regard to case, under a header row. Editing
    // stays off until grdUserSelectCell turns it on for a cell.
    TfrmObject *browser = Browser();
    const bool older = Older();
    QStringList databases;
    browser->GetDatabaseList(databases);
    databases.sort(Qt::CaseInsensitive);
    grdUser->setUpdatesEnabled(false);
    const auto updates = qScopeGuard([this] { grdUser->setUpdatesEnabled(true); });
    grdUser->Clear();
    grdUser->SetOptions(grdUser->Options() & ~TGridOptions(goEditing));
    grdUser->SetGridMode(geAccess);
    grdUser->SetColCount(older ? 3 : 4);
    grdUser->SetColumnStyle(kMapTick, geCheckBox);
    if (!older)
        grdUser->SetColumnStyle(kMapSchema, gePickList);
    // At least two rows, so with no databases one empty row remains; AddUserMapping skips rows
    // with an empty database cell.
    grdUser->SetRowCount(qMax(2, int(databases.size()) + 1));
    // The bare SQL is kept so each database gets its own prefix on the same text; the guard below
    // restores it after every row, even on failure.
    const QString unprefixed = qryUser->sqlText();
    // A new login runs no query; its rows hold only database names, unticked.
    for (int i = 0; i < databases.size(); ++i) {
        const int row = i + 1;
        QStringList cells(older ? 3 : 4);
        cells[kMapDatabase] = databases.at(i);
        if (!IsNew()) {
            qryUser->close();
            // Database "Sales" runs "use [Sales] " followed by the user query, so suser_sid
            // matches inside that database.
            qryUser->setSQL(BracketedUse(databases.at(i)) + unprefixed);
            const auto restore = qScopeGuard([this, &unprefixed] {
                qryUser->close();
                qryUser->setSQL(unprefixed);
            });
            try {
                qryUser->paramByName(QStringLiteral("NAME")).setAsString(LoginName());
                qryUser->open();
                if (!qryUser->eof()) {
                    // A found user ticks the row and fills the user and, on newer servers, the
                    // default schema; with no row found the cells stay empty.
                    cells[kMapTick] = QStringLiteral("1");
                    cells[kMapUser] = qryUser->field(0).asString();
                    if (!older)
                        cells[kMapSchema] = qryUser->field(1).asString();
                }
            } catch (const Exception &) {
                // A database this connection may not enter shows no user.
            }
        }
        grdUser->SetRows(row, cells);
    }
}

void TfrmLogin::pagObjectChange()
{
    // Reloads the whole definition, including the source, then spreads the grid widths again for
    // the reloaded column count.
    LoadDefinition(false);
    pnlRightResize();
    fraResource->pnlGrantResize();
    fraResource->pnlResourceResize();
}

bool TfrmLogin::NeedsRebuild() const
{
    // In these cases the full CREATE script is built instead of the ALTER of changes only.
    return IsNew() || ScriptMode || Page() == tabSource;
}

// --- Scripts ----------------------------------------------------------------------------------

QString TfrmLogin::PasswordLiteral(const QString &password, bool masked)
{
    // An empty password is no secret: it shows as it is.
    return masked && !password.isEmpty() ? MaskedPassword : Literal(password);
}

bool TfrmLogin::ReadStoredPassword(QByteArray &hash, QByteArray &sid) const
{
    // Cleared first, so a failed or empty read leaves both outputs empty.
    hash.clear();
    sid.clear();
    try {
        const auto closer = qScopeGuard([this] { qryHash->close(); });
        qryHash->close();
        qryHash->paramByName(QStringLiteral("NAME")).setAsString(LoginName());
        qryHash->open();
        if (!qryHash->eof()) {
            hash = qryHash->field(0).asBytes();
            sid = qryHash->field(1).asBytes();
        }
    } catch (const Exception &) {
        // Reading the hash needs a right the connection may lack.
    }
    // True only when a hash was read; the SID may still be empty.
    return !hash.isEmpty();
}

// Expects the last line of lines to be the "CREATE LOGIN ... WITH" header. It takes that line off
// so the warning comment can go above it, then adds it back.
void TfrmLogin::AddStoredPassword(QStringList &lines) const
{
    QByteArray hash;
    QByteArray sid;
    ReadStoredPassword(hash, sid);
    const QString first = lines.takeLast();
    if (hash.isEmpty()) {
        // Without a hash the password clause holds kPasswordToSet, which cannot run until someone
        // replaces it.
        lines << kPasswordComment << first << QStringLiteral("    PASSWORD = ") + kPasswordToSet;
        return;
    }
    // With a hash the clause writes it as HASHED, and the SID follows when one was read, so the
    // recreated login keeps its password and its SID.
    lines << first << QStringLiteral("    PASSWORD = ") + HexText(hash) + QStringLiteral(" HASHED");
    if (!sid.isEmpty())
        lines << QStringLiteral("    ,SID = ") + HexText(sid);
}

// Three shapes: CREATE LOGIN with options on version 9 and later; sp_addlogin for older SQL Server
// logins; sp_grantlogin or sp_denylogin with the default procedures for older Windows logins. The
// users of the ticked mapping rows follow in every case.
void TfrmLogin::MakeCreateScript(QStringList &lines, bool masked) const
{
    const QString login = BracketName(LoginName());
    const bool sql = SqlAuthentication();
    if (!Older()) {
        lines << QStringLiteral("CREATE LOGIN ") + login
                     + (sql ? QString() : QStringLiteral(" FROM WINDOWS"))
                     + QStringLiteral(" WITH");
        // The first option line has no comma and later ones lead with one. A new SQL login gives
        // "WITH", then "PASSWORD = N'..'", then ",DEFAULT_DATABASE = ..."; a Windows login starts
        // directly with "DEFAULT_DATABASE".
        QString lead = QStringLiteral("    ");
        if (sql) {
            // An existing login keeps its password by its hash; it is never written empty.
            if (IsNew())
                lines << QStringLiteral("    PASSWORD = ")
                             + PasswordLiteral(txtPassword1->text(), masked);
            else
                AddStoredPassword(lines);
            lead = QStringLiteral("    ,");
        }
        AddLoginOptions(lines, lead);
        // Disabling is a separate ALTER LOGIN after the options batch.
        if (chkLogin->isChecked())
            lines << QStringLiteral("ALTER LOGIN ") + login + QStringLiteral(" DISABLE") << kGo;
    } else if (sql) {
        // Default database and language trail sp_addlogin as Unicode literals.
        const QString tail = QStringLiteral(", ") + Literal(cmbDatabase->Text())
                             + QStringLiteral(", ") + Literal(cmbLanguage->Text());
        if (IsNew()) {
            lines << QStringLiteral("EXEC sp_addlogin ") + Literal(LoginName())
                         + QStringLiteral(", ") + PasswordLiteral(txtPassword1->text(), masked)
                         + tail;
        } else {
            // The stored password goes back by its hash and SID, unencrypted again.
            QByteArray hash;
            QByteArray sid;
            ReadStoredPassword(hash, sid);
            if (hash.isEmpty())
                lines << kPasswordComment
                      << QStringLiteral("EXEC sp_addlogin ") + Literal(LoginName())
                             + QStringLiteral(", ") + kPasswordToSet + tail;
            else
                lines << QStringLiteral("EXEC sp_addlogin ") + Literal(LoginName())
                             + QStringLiteral(", ") + HexText(hash) + tail + QStringLiteral(", ")
                             + (sid.isEmpty() ? QStringLiteral("NULL") : HexText(sid))
                             + QStringLiteral(", 'skip_encryption'");
        }
        lines << kGo;
    } else {
        // The deny box picks sp_denylogin; otherwise sp_grantlogin grants the Windows login.
        lines << (chkLogin->isChecked() ? QStringLiteral("EXEC sp_denylogin ")
                                        : QStringLiteral("EXEC sp_grantlogin "))
                     + login
              << kGo;
        AddDefaultProcedures(lines);
    }
    AddUserMapping(lines, false);
}

void TfrmLogin::MakeAlterScript(QStringList &lines, bool masked) const
{
    const QString login = BracketName(LoginName());
    const bool sql = SqlAuthentication();
    // A new password counts only under SQL authentication, with both edits equal and at least one
    // edited away from its loaded value.
    const bool newPassword
        = sql && txtPassword1->text() == txtPassword2->text() && PasswordChanged();
    if (!Older()) {
        lines << QStringLiteral("ALTER LOGIN ") + login + QStringLiteral(" WITH");
        QString lead = QStringLiteral("    ");
        // The unlock option rides on a PASSWORD clause, so the line is also written when only the
        // unlock box is ticked; it carries the current text of the first edit.
        if (newPassword || chkLock->isChecked()) {
            lines << QStringLiteral("    PASSWORD = ")
                         + PasswordLiteral(txtPassword1->text(), masked)
                         + (chkLock->isChecked() ? QStringLiteral(" UNLOCK") : QString());
            lead = QStringLiteral("    ,");
        }
        AddLoginOptions(lines, lead);
        // ENABLE or DISABLE is written only when the deny box differs from its loaded state.
        if (chkLogin->IsChanged())
            lines << QStringLiteral("ALTER LOGIN ") + login
                         + (chkLogin->isChecked() ? QStringLiteral(" DISABLE")
                                                  : QStringLiteral(" ENABLE"))
                  << kGo;
    } else {
        // sp_password with NULL as the old password sets the new one for the named login.
        if (newPassword)
            lines << QStringLiteral("EXEC sp_password NULL, ")
                         + PasswordLiteral(txtPassword1->text(), masked) + QStringLiteral(", ")
                         + login
                  << kGo;
        // The default database and language are always sent again on older servers.
        AddDefaultProcedures(lines);
        if (chkLogin->IsChanged())
            lines << (chkLogin->isChecked() ? QStringLiteral("EXEC sp_denylogin ")
                                            : QStringLiteral("EXEC sp_grantlogin "))
                         + login
                  << kGo;
    }
    AddUserMapping(lines, true);
}

void TfrmLogin::AddLoginOptions(QStringList &lines, const QString &lead) const
{
    // lead is "    " when no password line came before, otherwise "    ,", which keeps the WITH
    // list well formed.
    lines << lead + QStringLiteral("DEFAULT_DATABASE = ") + BracketName(cmbDatabase->Text())
          << QStringLiteral("    ,DEFAULT_LANGUAGE = ") + BracketName(cmbLanguage->Text());
    // The policy options apply only to SQL Server logins.
    if (SqlAuthentication())
        lines << QStringLiteral("    ,CHECK_POLICY     = ") + OnOff(chkPassPolicy->isChecked())
              << QStringLiteral("    ,CHECK_EXPIRATION = ") + OnOff(chkPassPeriod->isChecked());
    lines << kGo;
}

void TfrmLogin::AddDefaultProcedures(QStringList &lines) const
{
    const QString login = BracketName(LoginName());
    lines << QStringLiteral("EXEC sp_defaultdb ") + login + QStringLiteral(", ")
                 + BracketName(cmbDatabase->Text())
          << kGo;
    lines << QStringLiteral("EXEC sp_defaultlanguage ") + login + QStringLiteral(", ")
                 + BracketName(cmbLanguage->Text())
          << kGo;
}

// With alter off, each ticked row gets a user. With alter on, a changed tick creates the user or
// drops the loaded one; an unchanged tick on a ticked row whose user or schema changed renames it.
// Rows with nothing changed write nothing.
void TfrmLogin::AddUserMapping(QStringList &lines, bool alter) const
{
    const QString login = BracketName(LoginName());
    const bool older = Older();
    for (int row = 1; row < grdUser->RowCount(); ++row) {
        const QString database = grdUser->Cells(kMapDatabase, row);
        if (database.isEmpty())
            continue;
        const bool ticked = grdUser->GetChecked(kMapTick, row);
        const QString user = BracketName(grdUser->Cells(kMapUser, row));
        const QString schema = older ? QString() : grdUser->Cells(kMapSchema, row);
        // Older servers grant database access under the user name; newer ones create the user for
        // the login and add the schema only when it is not blank.
        const auto create = [&] {
            if (older)
                return QStringLiteral("EXEC sp_grantdbaccess ") + login + QStringLiteral(", ")
                       + user;
            QString line
                = QStringLiteral("CREATE USER ") + user + QStringLiteral(" FOR LOGIN ") + login;
            if (!IsBlankText(schema))
                line += QStringLiteral(" WITH DEFAULT_SCHEMA = ") + BracketName(schema);
            return line;
        };
        if (!alter) {
            if (!ticked)
                continue;
            AddUseLines(lines, database);
            lines << create() << kGo;
            continue;
        }
        // The existing user is addressed by its loaded name, because the user cell may already
        // hold a new one.
        const QString loadedUser = BracketName(grdUser->GetOriginalCell(kMapUser, row));
        if (grdUser->IsCellChanged(kMapTick, row)) {
            AddUseLines(lines, database);
            if (ticked)
                lines << create();
            else
                lines << (older ? QStringLiteral("EXEC sp_revokedbaccess ")
                                : QStringLiteral("DROP USER "))
                             + loadedUser;
            lines << kGo;
        } else if (ticked
                   && (grdUser->IsCellChanged(kMapUser, row)
                       || (!older && grdUser->IsCellChanged(kMapSchema, row)))) {
            AddUseLines(lines, database);
            // Older servers have no rename here, so access is revoked under the old name and
            // granted under the new one.
            if (older) {
                lines << QStringLiteral("EXEC sp_revokedbaccess ") + loadedUser << kGo
                      << QStringLiteral("EXEC sp_grantdbaccess ") + login + QStringLiteral(", ")
                             + user
                      << kGo;
            } else {
                QString line = QStringLiteral("ALTER USER ") + loadedUser
                               + QStringLiteral(" WITH NAME = ") + user;
                if (!IsBlankText(schema))
                    line += QStringLiteral(", DEFAULT_SCHEMA = ") + BracketName(schema);
                lines << line << kGo;
            }
        }
    }
}

void TfrmLogin::MakeDropScript(QStringList &lines) const
{
    const QString login = BracketName(LoginName());
    // Version 9 and later drop any login the same way; older servers pick the procedure by
    // authentication.
    if (!Older())
        lines << QStringLiteral("DROP LOGIN ") + login;
    else
        lines << (SqlAuthentication() ? QStringLiteral("EXEC sp_droplogin ")
                                      : QStringLiteral("EXEC sp_revokelogin "))
                     + login;
    lines << kGo;
}

// --- Compile ----------------------------------------------------------------------------------

bool TfrmLogin::CheckSourcePasswords(const QStringList &lines)
{
    // Looks in each source line for a password clause and asks whether to go on when it is empty
    // or still kPasswordToSet; answering no stops at that line and returns false. On older servers
    // the second comma-separated part after "EXEC sp_addlogin" counts, so "EXEC sp_addlogin N'x',
    // N'', N'master'" yields " N''", which becomes empty. On newer servers the text after
    // "PASSWORD =" up to the end of the line counts.
    for (const QString &line : lines) {
        QString text;
        bool clause = false;
        if (Older()) {
            const int at = line.indexOf(QLatin1String("EXEC sp_addlogin "), 0, Qt::CaseInsensitive);
            if (at >= 0) {
                clause = true;
                const QStringList parts = line.mid(at).split(u',');
                text = parts.size() > 1 ? parts.at(1) : QString();
            }
        } else {
            static const QRegularExpression password(QStringLiteral("PASSWORD\\s*="),
                                                     QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = password.match(line);
            if (match.hasMatch()) {
                clause = true;
                text = line.mid(match.capturedEnd());
            }
        }
        if (!clause)
            continue;
        text = ClauseText(text);
        // The stand-in of a password that could not be read counts as none.
        if (text.isEmpty() || text == kPasswordToSet)
            if (ShowMessageBox(
                    QStringLiteral(
                        "パスワード（PASSWORD句）が空白です。\r\nこのまま実行しますか？"),
                    MB_ICONQUESTION | MB_YESNO)
                != IDYES)
                return false;
    }
    return true;
}

void TfrmLogin::CompileObject()
{
    // Each Refuse and the EAbort below end the compile before any script is built.
    ExitActiveControl();
    if (txtName->IsEmpty())
        Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
    // The typed passwords are checked only on the define page, under SQL authentication, and for a
    // new login or a changed password.
    if (Page() == tabDefine && SqlAuthentication() && (IsNew() || PasswordChanged())) {
        if (txtPassword1->text() != txtPassword2->text())
            Refuse(QStringLiteral("パスワードが一致しません。"), txtPassword2);
        if (txtPassword1->IsEmpty() && txtPassword2->IsEmpty()
            && ShowMessageBox(QStringLiteral("パスワードが空白です。\r\nこのまま実行しますか？"),
                              MB_ICONQUESTION | MB_YESNO)
                   != IDYES) {
            txtPassword1->setFocus();
            throw EAbort();
        }
    }

    // When the user declines an empty password in the source, the definition and source are
    // reloaded and nothing runs.
    if (Page() == tabSource && !CheckSourcePasswords(SourceLines())) {
        pagObjectChange();
        return;
    }
    // This is the script that runs; the masked copy for the preview and the log is built
    // separately below.
    QStringList script = PageScript(!IsNew() && NeedsRebuild(), NeedsRebuild());
    // What the preview and the log show: every typed password masked.
    QStringList shown;
    // The source page masks every quoted password clause. The resource page carries no password
    // and is shown as it is. The define page rebuilds the same CREATE or ALTER with masked
    // literals.
    if (Page() == tabSource)
        shown = MaskPasswordClauses(script);
    else if (Page() == tabResource)
        shown = script;
    else if (NeedsRebuild())
        MakeCreateScript(shown, true);
    else
        MakeAlterScript(shown, true);
    // The run starts in a unit of work of its own; the execution window closes it and, with
    // AutoTran, starts the next. The reload puts the placeholder (or nothing) into the
    // password edits, so the typed password is gone once it served.
    RunAndReload(script, true, QString(), QString(), QString(), &shown);
}

// --- TdvForm and handlers ---------------------------------------------------------------------

QString TfrmLogin::ObjectCaption() const
{
    // Uses the same caption that Create uses to find the window.
    return LoginCaption(Browser(), LoginName());
}

void TfrmLogin::actDeleteExecute()
{
    // Without a browser nothing happens; otherwise the drop statement matches MakeDropScript.
    if (!Browser())
        return;
    const QString login = BracketName(LoginName());
    if (!Older())
        DeleteObject(QString(), QStringLiteral("DROP LOGIN ") + login);
    else
        DeleteObject(QString(),
                     (SqlAuthentication() ? QStringLiteral("EXEC sp_droplogin ")
                                          : QStringLiteral("EXEC sp_revokelogin "))
                         + login,
                     true);
}

// Enables the password edits and the policy box only under SQL authentication; the expiry box also
// needs the policy box ticked. On older servers the deny box is disabled for SQL logins and hidden
// for existing ones, because sp_addlogin has no deny.
void TfrmLogin::rdoPassClick()
{
    // Restoring m_savedSql undoes any click, since an existing login cannot change its
    // authentication.
    if (!IsNew()) {
        // An existing login keeps its kind of authentication.
        rdoSQL->setChecked(m_savedSql);
        rdoWIN->setChecked(!m_savedSql);
    }
    const bool sql = SqlAuthentication();
    const bool older = Older();
    txtPassword1->setEnabled(sql);
    txtPassword2->setEnabled(sql);
    chkPassPolicy->setEnabled(sql);
    chkPassPeriod->setEnabled(sql && chkPassPolicy->isChecked());
    chkLogin->setEnabled(!(sql && older));
    chkLogin->setVisible(!(sql && older && !IsNew()));
    if (IsNew())
        MarkChanged();
}

void TfrmLogin::OnChange(QObject *sender)
{
    // The expiry box follows the policy box: ticking the policy ticks and enables it, and
    // unticking unticks and disables it.
    if (sender == chkPassPolicy) {
        chkPassPeriod->setEnabled(SqlAuthentication() && chkPassPolicy->isChecked());
        chkPassPeriod->setChecked(chkPassPolicy->isChecked());
    }
    MarkChanged();
}

// Clears both edits unless both were already edited, so the unlock sends the password typed
// afterwards and not the placeholder.
void TfrmLogin::chkLockClick()
{
    // Unlocking asks for a new password.
    if (!txtPassword1->IsChanged() || !txtPassword2->IsChanged()) {
        txtPassword1->clear();
        txtPassword2->clear();
    }
    MarkChanged();
}

void TfrmLogin::grdUserSetEditText(int col, int row, const QString &value)
{
    // Skipped while loading, so filling the rows neither fills cells nor marks the form changed.
    if (Loading)
        return;
    // Ticking a database fills the user with the login name and, on newer servers, the schema with
    // "dbo"; unticking clears both.
    if (col == kMapTick) {
        const bool ticked = value == QLatin1String("1");
        grdUser->SetCells(kMapUser, row, ticked ? LoginName() : QString());
        if (!Older())
            grdUser->SetCells(kMapSchema, row, ticked ? QStringLiteral("dbo") : QString());
    }
    MarkChanged();
}

void TfrmLogin::grdUserSelectCell(int col, int row, bool &canSelect)
{
    Q_UNUSED(canSelect);
    // Only the user and schema cells of a ticked data row can be edited. Elsewhere the editor
    // closes and editing is turned off, so database names stay fixed.
    const bool editable
        = (col == kMapUser || col == kMapSchema) && row > 0 && grdUser->GetChecked(kMapTick, row);
    if (editable) {
        grdUser->SetOptions(grdUser->Options() | goEditing);
    } else {
        grdUser->HideEditor();
        grdUser->SetOptions(grdUser->Options() & ~TGridOptions(goEditing));
    }
}

void TfrmLogin::grdUserGetPickListitems(int col, int row, QStringList &items)
{
    // The schema pick list offers the schemas of the row's database.
    if (col == kMapSchema)
        items = SchemaNames(grdUser->Cells(kMapDatabase, row));
}

void TfrmLogin::pnlRightResize()
{
    const bool older = Older();
    // Example on a newer server: a 500-pixel grid with frame 1 leaves 498. Minus tick 40 and
    // database 200 gives 258. The user column gets max(40, round(129) - 20) = 109 and the schema
    // gets max(40, 258 - 109 - 20) = 129. On older servers the database and user columns share the
    // width beside the tick.
    const int client = grdUser->width() - 2 * grdUser->frameWidth();
    const int width
        = client - grdUser->ColWidths(kMapTick) - (older ? 0 : grdUser->ColWidths(kMapDatabase));
    const int first = older ? kMapDatabase : kMapUser;
    const int last = older ? kMapUser : kMapSchema;
    const int shared = qMax(40, int(std::nearbyint(width / 2.0)) - 20);
    grdUser->SetColWidths(first, shared);
    grdUser->SetColWidths(last, qMax(40, width - shared - 20));
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    // Every resize of the grid spreads its columns again before the base class sees the event.
    if (event->type() == QEvent::Resize && watched == grdUser)
        pnlRightResize();
    return TdvPrincipalForm::eventFilter(watched, event);
}
