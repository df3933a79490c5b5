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

// Pages of pagObject.
constexpr int kPageDefine = 0;
constexpr int kPageSource = 1;
constexpr int kPageResource = 2;

// Member grid columns (database roles; a server role keeps the first two).
constexpr int kMemberName = 0;
constexpr int kMemberType = 1;
constexpr int kMemberTick = 2;
const QList<int> kMemberWidths = {170, 129, 80};

// Schema grid columns.
constexpr int kSchemaTick = 0;
constexpr int kSchemaName = 1;
constexpr int kSchemaOwner = 2;
const QList<int> kSchemaWidths = {40, 160, 160};

const QString kGo = QStringLiteral("go");

bool Ticked(const QString &cell)
{
    return cell == QLatin1String("1");
}

} // namespace

const QStringList TfrmRole::FixedRoleNames = {
    "db_owner",         "db_accessadmin",    "db_datareader",     "db_datawriter",    "db_ddladmin",
    "db_securityadmin", "db_backupoperator", "db_denydatareader", "db_denydatawriter"};

TfrmRole::TRoleKind TfrmRole::KindOf(const QString &name, const QString &database)
{
    if (database.isEmpty())
        return rkServer;
    return FixedRoleNames.contains(name, Qt::CaseSensitive) ? rkFixed : rkUser;
}

// --- Construction -----------------------------------------------------------------------------

TfrmRole::TfrmRole(QObject *owner, bool scriptMode)
    : TdvDefForm(owner, QStringLiteral("ROLE"), QStringLiteral("ROLE"))
{
    CreateCommands();
    mnuRole = new QMenu(QStringLiteral("ROLE(&O)"));
    mnuRole->setObjectName(QStringLiteral("mnuRole"));
    mnuRole->addAction(actCompile);
    mnuRole->addAction(actDelete);
    CreateControls();
    BindHandlers();
    if (!scriptMode)
        PlaceInMainWindow(760, 500);
    SetImageIndex(otRole);
    Setup();
    if (!scriptMode)
        MergeMenu(mnuRole);
    else
        delete mnuRole;
}

QString TfrmRole::RoleCaption(const TfrmObject *browser, const QString &name,
                              const QString &database)
{
    QString caption = QStringLiteral("ROLE - ") + name;
    if (browser && browser->DataModule)
        caption += QStringLiteral(" @ ") + browser->DataModule->GetHostName() + u'.'
                   + (database.isEmpty() ? browser->DataModule->GetDataBase() : database);
    return caption;
}

TfrmRole *TfrmRole::Create(TfrmObject *owner, int startPage, const QString &name,
                           const QString &ownerName, const QString &database)
{
    TfrmObject *browser = BrowserOf(owner);
    if (!browser)
        throw EAbort();
    return OpenUnique<TfrmRole>(
        RoleCaption(browser, name, database), [owner] { return new TfrmRole(owner, false); },
        [&](TfrmRole *form) { form->Open(startPage, name, ownerName, database); });
}

void TfrmRole::Open(int startPage, const QString &name, const QString &ownerName,
                    const QString &database)
{
    CreateTaskButton();
    Init(name, ownerName, database);
    ShowPageQuietly(startPage == 1 ? tabSource : tabDefine);
    SetIsNew(name.isEmpty());
    pagObjectChange();
    if (IsNew())
        txtName->setFocus();
}

void TfrmRole::CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                            const QString &ownerName, const QString &database)
{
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
    const std::unique_ptr<TfrmRole> form(new TfrmRole(owner, true));
    form->Init(name, ownerName, database);
    form->ScriptMode = true;
    form->ShowPageQuietly(form->tabDefine);
    form->LoadDefinition(grants ? false : ScriptOption.Drop);
    if (grants) {
        QStringList lines;
        form->MakeGrantScript(lines);
        form->SetSourceText(lines);
    }
    WriteScript(form->SourceLines(), stream);
    throw EAbort();
}

void TfrmRole::Init(const QString &name, const QString &ownerName, const QString &database)
{
    Quietly({txtName, cmbSchema, cmbDatabase}, [&] {
        txtName->setText(name);
        cmbSchema->SetText(ownerName);
        cmbDatabase->SetText(database);
    });
    RoleKind = KindOf(name, database);
    cmbDatabase->setEnabled(RoleKind != rkServer);
    cmbSchema->setEnabled(RoleKind != rkServer);
    PrepareQueries();
}

void TfrmRole::CreateControls()
{
    setObjectName(QStringLiteral("frmRole"));
    const auto hint = [](QAction *action, const QString &text) {
        action->setToolTip(text);
        action->setStatusTip(text);
    };
    hint(actCompile, QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    hint(actDelete, QStringLiteral("オブジェクトを削除します。"));
    hint(actRefresh, QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    hint(actExit, QStringLiteral("画面を閉じます。"));
    QVBoxLayout *define = CreateFrame({actCompile, actDelete, actRefresh, actExit});
    define->setContentsMargins(4, 4, 4, 4);

    splSchema = new QSplitter(Qt::Horizontal, tabDefine);
    splSchema->setObjectName(QStringLiteral("splSchema"));
    splSchema->setChildrenCollapsible(false);
    pnlMember
        = CreateGridPanel(splSchema, "pnlMember", QStringLiteral("ロールメンバー "), "grdMember",
                          {QStringLiteral("ユーザー/ロール名"), QStringLiteral("タイプ"),
                           QStringLiteral("有効/無効")},
                          kMemberWidths, lblMember, grdMember);
    splSchema->addWidget(pnlMember);
    pnlSchema = CreateGridPanel(
        splSchema, "pnlSchema", QStringLiteral("ロールに所有されているスキーマ"), "grdSchema",
        {QStringLiteral(" "), QStringLiteral("スキーマ名"), QStringLiteral("スキーマの所有者")},
        kSchemaWidths, lblSchema, grdSchema);
    splSchema->addWidget(pnlSchema);
    define->addWidget(splSchema);

    tabSource = new QWidget(pagObject);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    {
        auto *box = new QVBoxLayout(tabSource);
        box->setContentsMargins(0, 0, 0, 0);
        txtSource = new TdvMemo(tabSource);
        txtSource->setObjectName(QStringLiteral("txtSource"));
        box->addWidget(txtSource);
    }
    pagObject->addTab(tabSource, QStringLiteral("ソース"));

    tabResource = new QWidget(pagObject);
    tabResource->setObjectName(QStringLiteral("tabResource"));
    {
        auto *box = new QVBoxLayout(tabResource);
        box->setContentsMargins(0, 0, 0, 0);
        fraResource = new TfraResource(this, TGrantScope::Database);
        box->addWidget(fraResource);
    }
    pagObject->addTab(tabResource, QStringLiteral("リソース"));

    qryRole = CreateQuery("qryRole");
    qrySchema = CreateQuery("qrySchema");
}

void TfrmRole::BindHandlers()
{
    grdMember->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdMemberSetEditText(col, row, value);
    };
    grdSchema->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdSchemaSetEditText(col, row, value);
    };
    connect(txtName, &QLineEdit::textChanged, this, [this] { MarkChanged(); });
    connect(cmbSchema, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { MarkChanged(); });
    OnExit(cmbDatabase, [this] { cmbDatabaseChange(); });
    FillOnDropDown(cmbSchema, [this] { return OwnerNames(); });
    grdMember->installEventFilter(this);
    grdSchema->installEventFilter(this);
    GuardPages(pagObject, [this] { pagObjectChange(); });
    connect(this, &TdvForm::StateChanged, this, [this] { UpdateActions(); });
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
    return cmbSchema->Text();
}

bool TfrmRole::ResourcePageShown() const
{
    return pagObject->isTabVisible(kPageResource);
}

bool TfrmRole::SourcePageShown() const
{
    return pagObject->isTabVisible(kPageSource);
}

// --- Queries ----------------------------------------------------------------------------------

void TfrmRole::PrepareQueries()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    m_preparedDatabase = DatabaseName();
    const QString use = browser->UseDatabaseSQL(DatabaseName());
    qryRole->close();
    if (RoleKind == rkServer) {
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
    qrySchema->close();
    qrySchema->setSQL(use
                      + QStringLiteral("SELECT sc.name, ow.name from sys.schemas sc inner join "
                                       "sys.database_principals ow on sc.principal_id = "
                                       "ow.principal_id"));
    fraResource->PrepareQueries(DatabaseName());
}

// --- Loading ----------------------------------------------------------------------------------

void TfrmRole::LoadDefinition(bool drop)
{
    TfrmObject *browser = Browser();
    if (!browser)
        throw EAbort();
    TWaitCursor wait;
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    const QString name = RoleName();

    // 1. The member grid, empty.
    grdMember->SetGridMode(geNormal);
    grdMember->SetOptions(grdMember->Options() & ~TGridOptions(goEditing));
    grdMember->Clear();

    // 2. A user-defined role must exist.
    if (!IsNew() && RoleKind == rkUser) {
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
    qryRole->paramByName(QStringLiteral("Name")).setAsString(name);
    if (RoleKind != rkServer)
        qryRole->paramByName(QStringLiteral("ROLE")).setAsString(name);
    {
        const auto closer = qScopeGuard([this] { qryRole->close(); });
        qryRole->open();
        grdMember->setUpdatesEnabled(false);
        const auto updates = qScopeGuard([this] { grdMember->setUpdatesEnabled(true); });
        QList<QStringList> rows;
        if (RoleKind == rkServer) {
            grdMember->SetColCount(2);
            grdMember->SetHeader(
                {QStringLiteral("ユーザー/ロール名"), QStringLiteral("有効/無効")});
            grdMember->SetColWidths(kMemberName, kMemberWidths.at(kMemberName));
            grdMember->SetColWidths(1, kMemberWidths.at(kMemberTick));
            grdMember->SetColumnStyle(1, geCheckBox);
            while (!qryRole->eof()) {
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
            const auto flag = [this](int field) {
                return qryRole->field(field).asString().trimmed() == QLatin1String("1");
            };
            while (!qryRole->eof()) {
                QString type;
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
        LoadSchemas();
    pnlSchema->setVisible(m_schemaShown);

    // 7. The permission page.
    const bool resources = !IsNew() && RoleKind == rkUser && browser->ServerVersion >= 9;
    SetPageShown(kPageResource, resources);
    fraResource->PageVisible = resources;
    if (resources)
        LoadResources();

    // 8. The source.
    if (Page() == kPageSource || ScriptMode) {
        QStringList lines;
        if (drop)
            MakeDropScript(lines);
        else
            MakeCreateScript(lines);
        SetSourceText(lines);
    }

    // 9. Nothing is changed now.
    grdMember->HideEditor();
    fraResource->grdGrant->HideEditor();
    SetChanged(false);
    UpdateActions();
}

void TfrmRole::LoadSchemas()
{
    grdSchema->setUpdatesEnabled(false);
    const auto updates = qScopeGuard([this] { grdSchema->setUpdatesEnabled(true); });
    grdSchema->Clear();
    grdSchema->SetOptions(grdSchema->Options() & ~TGridOptions(goEditing));
    grdSchema->SetGridMode(geAccess);
    grdSchema->SetColumnStyle(kSchemaTick, geCheckBox);
    QList<QStringList> rows;
    {
        const auto closer = qScopeGuard([this] { qrySchema->close(); });
        qrySchema->close();
        qrySchema->open();
        while (!qrySchema->eof()) {
            rows << QStringList{QString(), qrySchema->field(0).asString(),
                                qrySchema->field(1).asString()};
            qrySchema->next();
        }
    }
    if (!rows.isEmpty())
        grdSchema->SetRowCount(int(rows.size()) + 1);
    const QString name = RoleName();
    for (int i = 0; i < rows.size(); ++i) {
        QStringList row = rows.at(i);
        if (row.at(kSchemaOwner) == name && !name.isEmpty())
            row[kSchemaTick] = QStringLiteral("1");
        grdSchema->SetRows(i + 1, row);
    }
    grdSchema->SaveOriginal();
    grdSchema->HideEditor();
}

void TfrmRole::LoadResources()
{
    fraResource->LoadResources(RoleName());
}

void TfrmRole::SetSourceText(const QStringList &lines)
{
    const bool loading = m_loading;
    m_loading = true;
    txtSource->setText(lines.join(QStringLiteral("\r\n")));
    txtSource->setCursorPosition(0, 0);
    m_loading = loading;
}

QStringList TfrmRole::SourceLines() const
{
    const QString text = txtSource->text();
    if (text.isEmpty())
        return {};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

void TfrmRole::pagObjectChange()
{
    LoadDefinition(false);
    QStringList lines;
    MakeCreateScript(lines);
    SetSourceText(lines);
    SetPageShown(kPageSource, RoleKind == rkUser || !lines.isEmpty());
    grdMemberResize();
    grdSchemaResize();
    fraResource->pnlGrantResize();
    fraResource->pnlResourceResize();
    UpdateActions();
}

int TfrmRole::Page() const
{
    return pagObject->currentIndex();
}

void TfrmRole::SetPageShown(int page, bool shown)
{
    QWidget *front = pagObject->currentWidget();
    {
        const QSignalBlocker blocker(pagObject);
        pagObject->setTabVisible(page, shown);
    }
    // A page that went away leaves the definition page in front.
    ShowPageQuietly(pagObject->isTabVisible(pagObject->indexOf(front)) ? front : tabDefine);
}

bool TfrmRole::NeedsRebuild() const
{
    return (RoleKind == rkUser && IsNew()) || ScriptMode || Page() == kPageSource;
}

// --- Scripts ----------------------------------------------------------------------------------

void TfrmRole::AddRoleUse(QStringList &lines) const
{
    if (lines.isEmpty())
        AddUseLines(lines, DatabaseName());
}

void TfrmRole::MakeCreateScript(QStringList &lines) const
{
    const QString role = BracketName(RoleName());
    const bool older = Browser() && Browser()->ServerVersion < 9;
    const QString owner = OwnerName();
    if (RoleKind == rkUser) {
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
    for (int row = 1; row < grdMember->RowCount(); ++row) {
        const QString member = grdMember->Cells(kMemberName, row);
        if (member.isEmpty())
            continue;
        if (RoleKind == rkServer) {
            if (grdMember->GetChecked(1, row))
                lines << QStringLiteral("EXEC sp_addsrvrolemember ") + BracketName(member)
                             + QStringLiteral(", ") + role
                      << kGo;
        } else if (grdMember->GetChecked(kMemberTick, row)) {
            AddRoleUse(lines);
            lines << QStringLiteral("EXEC sp_addrolemember ") + role + QStringLiteral(", ")
                         + BracketName(member)
                  << kGo;
        }
    }
    if (m_schemaShown)
        for (int row = 1; row < grdSchema->RowCount(); ++row) {
            if (!grdSchema->GetChecked(kSchemaTick, row)
                || grdSchema->Cells(kSchemaName, row).isEmpty())
                continue;
            AddRoleUse(lines);
            lines << QStringLiteral("ALTER AUTHORIZATION ON SCHEMA::")
                         + BracketName(grdSchema->Cells(kSchemaName, row)) + QStringLiteral(" TO ")
                         + role
                  << kGo;
        }
}

void TfrmRole::MakeAlterScript(QStringList &lines) const
{
    TWaitCursor wait;
    const QString role = BracketName(RoleName());
    for (int row = 1; row < grdMember->RowCount(); ++row) {
        const QString member = grdMember->Cells(kMemberName, row);
        if (member.isEmpty())
            continue;
        const int tick = RoleKind == rkServer ? 1 : kMemberTick;
        const bool now = grdMember->GetChecked(tick, row);
        const bool was = Ticked(grdMember->GetOriginalCell(tick, row));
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
    if (m_schemaShown && Browser() && Browser()->ServerVersion > 8)
        for (int row = 1; row < grdSchema->RowCount(); ++row) {
            const QString schema = grdSchema->Cells(kSchemaName, row);
            if (schema.isEmpty())
                continue;
            const bool now = grdSchema->GetChecked(kSchemaTick, row);
            if (now == Ticked(grdSchema->GetOriginalCell(kSchemaTick, row)))
                continue;
            AddRoleUse(lines);
            // An unticked schema goes back to dbo.
            lines << QStringLiteral("ALTER AUTHORIZATION ON SCHEMA::") + BracketName(schema)
                         + QStringLiteral(" TO ")
                         + (now ? role : BracketName(QStringLiteral("dbo")))
                  << kGo;
        }
    MakeGrantScript(lines);
}

void TfrmRole::MakeDropScript(QStringList &lines) const
{
    if (RoleKind != rkServer)
        AddRoleUse(lines);
    const bool older = Browser() && Browser()->ServerVersion < 9;
    lines << (older ? QStringLiteral("EXEC sp_droprole ") : QStringLiteral("DROP ROLE "))
                 + BracketName(RoleName())
          << kGo;
}

void TfrmRole::MakeGrantScript(QStringList &lines) const
{
    fraResource->MakeGrantScript(lines);
}

// --- TdvForm ----------------------------------------------------------------------------------

void TfrmRole::ChangedIsNew()
{
    if (IsNew()) {
        setWindowTitle(QStringLiteral("ROLE - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else {
        setWindowTitle(RoleCaption(Browser(), RoleName(), DatabaseName()));
        SetTaskCaption(RoleName());
    }
    pnlName->setEnabled(IsNew());
    if (IsNew()) {
        SetPageShown(kPageSource, false);
        txtName->setFocus();
    }
}

void TfrmRole::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    // A failed or refused compile leaves the window as it was, still changed; the close
    // question and the page switch rely on that flag.
    try {
        CompileRole();
    } catch (const std::exception &error) {
        ShowExceptionMessage(error);
    }
}

void TfrmRole::CompileRole()
{
    if (!Browser())
        return;
    ExitActiveControl();
    if (IsNew() && cmbSchema->IsEmpty())
        Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
    if (txtName->IsEmpty())
        Refuse(QStringLiteral("名前を入力して下さい。"), txtName);

    QStringList script;
    // Only a user-defined role is dropped and created again; a fixed or server role runs the
    // typed text alone.
    if (!IsNew() && RoleKind == rkUser && NeedsRebuild())
        MakeDropScript(script);
    if (Page() == kPageSource)
        script << SourceLines();
    else if (Page() == kPageResource)
        MakeGrantScript(script);
    else if (NeedsRebuild())
        MakeCreateScript(script);
    else
        MakeAlterScript(script);

    // The run starts in a unit of work of its own; the execution window closes it and, with
    // AutoTran, starts the next.
    if (!RunScript(
            script, DatabaseName(), [this] { pagObjectChange(); }, true))
        return;
    SaveSourceAfter(DatabaseName(), OwnerName(), RoleName());
    SetIsNew(false);
    pagObjectChange();
}

void TfrmRole::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    if (AskRevert())
        pagObjectChange();
}

void TfrmRole::WMCodeAssist(TCodeAssistEvent *event)
{
    RunCodeAssistFor(event, txtSource, qrySQL, DatabaseName());
}

void TfrmRole::UpdateActions()
{
    actCompile->setEnabled(Changed() || Page() == kPageSource);
    actDelete->setEnabled(!IsNew() && RoleKind == rkUser);
}

// --- Handlers ---------------------------------------------------------------------------------

void TfrmRole::MarkChanged()
{
    if (!m_loading)
        SetChanged(true);
}

void TfrmRole::actDeleteExecute()
{
    UpdateActions();
    if (!Browser() || !actDelete->isEnabled())
        return;
    // The older servers drop a role by procedure, in a unit of work of its own.
    const QString role = BracketName(RoleName());
    if (Browser()->ServerVersion < 9)
        DeleteObject(DatabaseName(), QStringLiteral(" EXEC sp_droprole ") + role, true);
    else
        DeleteObject(DatabaseName(), QStringLiteral(" DROP ROLE ") + role);
}

void TfrmRole::grdMemberSetEditText(int col, int row, const QString &value)
{
    Q_UNUSED(value);
    if (m_loading)
        return;
    SetChanged(Changed() || grdMember->IsCellChanged(col, row));
}

void TfrmRole::grdSchemaSetEditText(int col, int row, const QString &value)
{
    if (m_loading)
        return;
    // dbo keeps the schemas it owns.
    if (col == kSchemaTick && !IsNew() && RoleName() == QLatin1String("dbo")
        && grdSchema->Cells(kSchemaOwner, row) == QLatin1String("dbo")
        && Ticked(grdSchema->GetOriginalCell(kSchemaTick, row)) && !Ticked(value)) {
        grdSchema->SetChecked(kSchemaTick, row, true);
        return;
    }
    SetChanged(Changed() || grdSchema->IsCellChanged(col, row));
}

void TfrmRole::cmbDatabaseChange()
{
    if (m_loading || DatabaseName() == m_preparedDatabase)
        return;
    PrepareQueries();
    pagObjectChange();
}

QStringList TfrmRole::OwnerNames() const
{
    QStringList names;
    TfrmObject *browser = Browser();
    if (!browser)
        return names;
    TdvSQLQuery *query
        = browser->OpenQuery(browser->UseDatabaseSQL(DatabaseName())
                             + QStringLiteral("select name from sysusers order by name"));
    const auto closer = qScopeGuard([query] { query->close(); });
    while (!query->eof()) {
        names << query->field(0).asString();
        query->next();
    }
    return names;
}

void TfrmRole::grdMemberResize()
{
    const int client = grdMember->width() - 2 * grdMember->frameWidth();
    if (RoleKind == rkServer) {
        grdMember->SetColWidths(kMemberName, qMax(client - grdMember->ColWidths(1) - 20, 40));
        return;
    }
    const int shared = qMax(client - grdMember->ColWidths(kMemberTick) - 20, 80);
    grdMember->SetColWidths(kMemberName, shared / 2);
    grdMember->SetColWidths(kMemberType, shared - shared / 2);
}

void TfrmRole::grdSchemaResize()
{
    const int client = grdSchema->width() - 2 * grdSchema->frameWidth();
    const int shared = qMax(client - grdSchema->ColWidths(kSchemaTick) - 20, 80);
    grdSchema->SetColWidths(kSchemaName, shared / 2);
    grdSchema->SetColWidths(kSchemaOwner, shared - shared / 2);
}

bool TfrmRole::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == grdMember)
            grdMemberResize();
        else if (watched == grdSchema)
            grdSchemaResize();
    }
    return TdvDefForm::eventFilter(watched, event);
}
