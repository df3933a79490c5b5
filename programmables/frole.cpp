#include "frole.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

const QString kLoadError = QStringLiteral("定義情報を読み込めませんでした。");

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

// A combo box that asks for its items each time its list drops down.
class TDropDownComboBox : public TdvComboBox
{
public:
    using TdvComboBox::TdvComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        TdvComboBox::showPopup();
    }
};

QLabel *FieldLabel(QWidget *parent, const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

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

TfrmRole::TfrmRole(TfrmObject *owner)
    : TdvPrincipalForm(owner, QStringLiteral("ROLE"))
{
    CreateControls();
}

TfrmRole *TfrmRole::Create(TfrmObject *owner, int startPage, const QString &name,
                           const QString &ownerName, const QString &database)
{
    if (!owner || !owner->DataModule)
        throw EAbort();
    TdmSQLServer *dm = owner->DataModule;
    const QString caption = QStringLiteral("ROLE - ") + name + QStringLiteral(" @ ")
                            + dm->GetHostName() + u'.'
                            + (database.isEmpty() ? dm->GetDataBase() : database);
    if (frmMain && frmMain->FindChildForm<TfrmRole>(caption, true))
        throw EAbort();

    auto *form = new TfrmRole(owner);
    try {
        form->PlaceInMainWindow(760, 500);
        form->Setup();
        form->CreateTaskButton();
        form->Init(name, ownerName, database);
        {
            const QSignalBlocker blocker(form->pagObject);
            form->pagObject->setCurrentIndex(startPage == 1 ? kPageSource : kPageDefine);
            form->m_page = form->pagObject->currentIndex();
        }
        form->SetIsNew(name.isEmpty());
        form->pagObjectChange();
    } catch (...) {
        form->Discard();
        throw;
    }
    form->ShowInFront();
    if (form->IsNew())
        form->txtName->setFocus();
    return form;
}

void TfrmRole::CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                            const QString &ownerName, const QString &database)
{
    WriteScript(owner, stream, name, ownerName, database, false);
}

void TfrmRole::CreateGrantScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                                 const QString &ownerName, const QString &database)
{
    WriteScript(owner, stream, name, ownerName, database, true);
}

void TfrmRole::WriteScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                           const QString &ownerName, const QString &database, bool grants)
{
    if (!owner || !owner->DataModule)
        throw EAbort();
    const std::unique_ptr<TfrmRole> form(new TfrmRole(owner));
    form->Setup();
    form->Init(name, ownerName, database);
    form->ScriptMode = true;
    {
        const QSignalBlocker blocker(form->pagObject);
        form->pagObject->setCurrentIndex(kPageDefine);
        form->m_page = kPageDefine;
    }
    form->LoadDefinition(grants ? false : ScriptOption.Drop);
    if (grants) {
        QStringList lines;
        form->MakeGrantScript(lines);
        form->SetSourceText(lines);
    }
    QStringList lines = form->SourceLines();
    PurgeRepeatedUse(lines);
    PurgeEmptyLines(lines);
    if (TrimBlanks(lines.join(QStringLiteral("\r\n"))).isEmpty())
        lines.clear();
    WriteScriptLines(stream, lines);
    throw EAbort();
}

void TfrmRole::Init(const QString &name, const QString &ownerName, const QString &database)
{
    SetImageIndex(otRole);
    const QSignalBlocker nameBlocker(txtName);
    const QSignalBlocker schemaBlocker(cmbSchema);
    const QSignalBlocker databaseBlocker(cmbDatabase);
    txtName->setText(name);
    cmbSchema->SetText(ownerName);
    cmbDatabase->SetText(database);
    RoleKind = KindOf(name, database);
    cmbDatabase->setEnabled(RoleKind != rkServer);
    cmbSchema->setEnabled(RoleKind != rkServer);
    PrepareQueries();
}

void TfrmRole::CreateControls()
{
    setObjectName(QStringLiteral("frmRole"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    actCompile
        = CreateAction("actCompile", QStringLiteral("作成(&C)"),
                       QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"), 15);
    actDelete = CreateAction("actDelete", QStringLiteral("削除(&D)"),
                             QStringLiteral("オブジェクトを削除します。"), 41);
    actRefresh = CreateAction("actRefresh", QStringLiteral("戻す(&R)"),
                              QStringLiteral("表示中の情報を変更前の状態に戻します。"), 16);
    actExit = CreateAction("actExit", QStringLiteral("終了(&X)"),
                           QStringLiteral("画面を閉じます。"), 42);
    connect(actCompile, &QAction::triggered, this, [this] { Compile(this); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    connect(actExit, &QAction::triggered, this, [this] { Frame()->close(); });

    tolCmd = CreateCommandBar();
    AddCommandButton(tolCmd, "btnCompile", actCompile);
    AddCommandButton(tolCmd, "btnDelete", actDelete);
    AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    AddCommandButton(tolCmd, "btnExit", actExit);
    layout->addWidget(tolCmd);

    mnuRole = new QMenu(QStringLiteral("ROLE(&O)"), this);
    mnuRole->setObjectName(QStringLiteral("mnuRole"));
    mnuRole->addAction(actCompile);
    mnuRole->addAction(actDelete);

    pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    {
        auto *box = new QHBoxLayout(pnlName);
        box->setContentsMargins(6, 4, 6, 4);
        txtName = new TdvStrEdit(pnlName);
        txtName->setObjectName(QStringLiteral("txtName"));
        auto *database = new TDropDownComboBox(pnlName);
        database->OnDropDown = [this] {
            cmbDatabaseDropDown();
        };
        cmbDatabase = database;
        cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
        cmbDatabase->setEditable(true);
        cmbDatabase->setInsertPolicy(QComboBox::NoInsert);
        auto *schema = new TDropDownComboBox(pnlName);
        schema->OnDropDown = [this] {
            cmbSchemaDropDown();
        };
        cmbSchema = schema;
        cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
        cmbSchema->setEditable(true);
        cmbSchema->setInsertPolicy(QComboBox::NoInsert);
        box->addWidget(FieldLabel(pnlName, QStringLiteral("名前"), txtName));
        box->addWidget(txtName, 3);
        box->addSpacing(8);
        box->addWidget(FieldLabel(pnlName, QStringLiteral("データベース"), cmbDatabase));
        box->addWidget(cmbDatabase, 2);
        box->addSpacing(8);
        box->addWidget(FieldLabel(pnlName, QStringLiteral("所有者"), cmbSchema));
        box->addWidget(cmbSchema, 2);
    }
    layout->addWidget(pnlName);

    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));

    tabDefine = new QWidget(pagObject);
    tabDefine->setObjectName(QStringLiteral("tabDefine"));
    {
        auto *box = new QVBoxLayout(tabDefine);
        box->setContentsMargins(4, 4, 4, 4);
        splSchema = new QSplitter(Qt::Horizontal, tabDefine);
        splSchema->setObjectName(QStringLiteral("splSchema"));
        splSchema->setChildrenCollapsible(false);

        pnlMember = CreateGridPanel(splSchema, "pnlMember", QStringLiteral("ロールメンバー "),
                                    "grdMember",
                                    {QStringLiteral("ユーザー/ロール名"), QStringLiteral("タイプ"),
                                     QStringLiteral("有効/無効")},
                                    kMemberWidths, lblMember, grdMember);
        grdMember->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
            grdMemberSetEditText(col, row, value);
        };
        splSchema->addWidget(pnlMember);
        pnlSchema = CreateGridPanel(
            splSchema, "pnlSchema", QStringLiteral("ロールに所有されているスキーマ"), "grdSchema",
            {QStringLiteral(" "), QStringLiteral("スキーマ名"), QStringLiteral("スキーマの所有者")},
            kSchemaWidths, lblSchema, grdSchema);
        grdSchema->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
            grdSchemaSetEditText(col, row, value);
        };
        splSchema->addWidget(pnlSchema);
        box->addWidget(splSchema);
    }
    pagObject->addTab(tabDefine, QStringLiteral("定義情報"));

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
    layout->addWidget(pagObject, 1);

    qryRole = new TdvSQLQuery(this);
    qryRole->setObjectName(QStringLiteral("qryRole"));
    qrySchema = new TdvSQLQuery(this);
    qrySchema->setObjectName(QStringLiteral("qrySchema"));
    qrySQL = new TdvSQLQuery(this);
    qrySQL->setObjectName(QStringLiteral("qrySQL"));

    connect(pagObject, &QTabWidget::currentChanged, this,
            [this](int index) { pagObjectCurrentChanged(index); });
    connect(txtName, &QLineEdit::textChanged, this, [this] { MarkChanged(); });
    connect(cmbSchema, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { MarkChanged(); });
    connect(cmbDatabase, &QComboBox::activated, this, [this] { cmbDatabaseChange(); });
    connect(cmbDatabase->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { cmbDatabaseChange(); });
    grdMember->installEventFilter(this);
    grdSchema->installEventFilter(this);
    MergeMenu(mnuRole);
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

QString TfrmRole::Caption(const QString &name) const
{
    TdmSQLServer *dm = Browser() ? Browser()->DataModule : nullptr;
    if (!dm)
        return QStringLiteral("ROLE - ") + name;
    const QString database = DatabaseName().isEmpty() ? dm->GetDataBase() : DatabaseName();
    return QStringLiteral("ROLE - ") + name + QStringLiteral(" @ ") + dm->GetHostName() + u'.'
           + database;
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
            if (!ScriptMode)
                ShowMessageBox(kLoadError, MB_ICONERROR);
            throw EAbort();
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
    {
        const QSignalBlocker blocker(pagObject);
        pagObject->setTabVisible(kPageResource, resources);
        if (!pagObject->isTabVisible(m_page))
            m_page = kPageDefine;
        pagObject->setCurrentIndex(m_page);
    }
    fraResource->PageVisible = resources;
    if (resources)
        LoadResources();

    // 8. The source.
    if (m_page == kPageSource || ScriptMode) {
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
    {
        const QSignalBlocker blocker(pagObject);
        pagObject->setTabVisible(kPageSource, RoleKind == rkUser || !lines.isEmpty());
        if (!pagObject->isTabVisible(m_page))
            pagObject->setCurrentIndex(kPageDefine);
        m_page = pagObject->currentIndex();
    }
    grdMemberResize();
    grdSchemaResize();
    fraResource->pnlGrantResize();
    fraResource->pnlResourceResize();
    UpdateActions();
}

void TfrmRole::pagObjectCurrentChanged(int index)
{
    if (m_switching)
        return;
    m_switching = true;
    const auto done = qScopeGuard([this] { m_switching = false; });
    if (Changed()) {
        // The question is asked on the page being left; a compile works on that page.
        pagObject->setCurrentIndex(m_page);
        if (!pagObjectChanging())
            return;
        pagObject->setCurrentIndex(index);
    }
    m_page = pagObject->currentIndex();
    pagObjectChange();
}

bool TfrmRole::pagObjectChanging()
{
    if (!Changed())
        return true;
    const int answer
        = ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                         MB_ICONQUESTION | MB_YESNOCANCEL);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES)
        Compile(this);
    else
        SetChanged(false);
    return !Changed();
}

bool TfrmRole::NeedsRebuild() const
{
    return (RoleKind == rkUser && IsNew()) || ScriptMode || m_page == kPageSource;
}

// --- Scripts ----------------------------------------------------------------------------------

void TfrmRole::AppendRoleUse(QStringList &lines) const
{
    if (lines.isEmpty())
        AppendUseLine(this, DatabaseName(), lines);
}

void TfrmRole::MakeCreateScript(QStringList &lines) const
{
    const QString role = BracketName(RoleName());
    const bool older = Browser() && Browser()->ServerVersion < 9;
    const QString owner = OwnerName();
    if (RoleKind == rkUser) {
        AppendRoleUse(lines);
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
            AppendRoleUse(lines);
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
            AppendRoleUse(lines);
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
            AppendRoleUse(lines);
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
            AppendRoleUse(lines);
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
        AppendRoleUse(lines);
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
        setWindowTitle(Caption(RoleName()));
        SetTaskCaption(RoleName());
    }
    pnlName->setEnabled(IsNew());
    if (IsNew()) {
        const QSignalBlocker blocker(pagObject);
        pagObject->setTabVisible(kPageSource, false);
        if (!pagObject->isTabVisible(m_page))
            pagObject->setCurrentIndex(kPageDefine);
        m_page = pagObject->currentIndex();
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
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    ExitActiveControl();
    if (IsNew() && cmbSchema->IsEmpty()) {
        ShowMessageBox(QStringLiteral("スキーマ名を入力して下さい。"), MB_ICONWARNING);
        cmbSchema->setFocus();
        throw EAbort();
    }
    if (txtName->IsEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        txtName->setFocus();
        throw EAbort();
    }

    QStringList script;
    // Only a user-defined role is dropped and created again; a fixed or server role runs the
    // typed text alone.
    if (!IsNew() && RoleKind == rkUser && NeedsRebuild())
        MakeDropScript(script);
    if (m_page == kPageSource)
        script << SourceLines();
    else if (m_page == kPageResource)
        MakeGrantScript(script);
    else if (NeedsRebuild())
        MakeCreateScript(script);
    else
        MakeAlterScript(script);

    if (TrimBlanks(script.join(QStringLiteral("\r\n"))).isEmpty()) {
        ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), MB_ICONWARNING);
        SetIsNew(false);
        pagObjectChange();
        return;
    }
    if (!TfrmDDLPreview::Preview(script, DatabaseName(), RoleName(), OwnerName()))
        return;
    if (!IsNew())
        browser->SaveSourceBefore(DatabaseName(), OwnerName(), otRole, RoleName());
    TdvSQLConnection *connection = browser->DataModule->Connection;
    CommitOpenTransaction(connection);
    try {
        TfrmDDLExec::Execute(browser, script);
    } catch (...) {
        TfrmDDLExec::WaitClosed();
        throw;
    }
    TfrmDDLExec::WaitClosed();
    StartAutoTransaction(connection);
    browser->SaveSourceAfter(DatabaseName(), OwnerName(), otRole, RoleName());
    SetIsNew(false);
    pagObjectChange();
}

void TfrmRole::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    if (Changed()
        && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                          MB_ICONQUESTION | MB_YESNO)
               != IDYES)
        return;
    pagObjectChange();
}

void TfrmRole::WMCodeAssist(TCodeAssistEvent *event)
{
    RunCodeAssistFor(event, txtSource, qrySQL, DatabaseName());
}

void TfrmRole::UpdateActions()
{
    actCompile->setEnabled(Changed() || m_page == kPageSource);
    actDelete->setEnabled(!IsNew() && RoleKind == rkUser);
}

// --- Handlers ---------------------------------------------------------------------------------

void TfrmRole::MarkChanged()
{
    if (m_loading)
        return;
    SetChanged(true);
    UpdateActions();
}

void TfrmRole::actDeleteExecute()
{
    UpdateActions();
    TfrmObject *browser = Browser();
    if (!browser || !actDelete->isEnabled())
        return;
    if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                       MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2)
        != IDYES)
        return;
    {
        TWaitCursor wait;
        const QString use = browser->UseDatabaseSQL(DatabaseName());
        const QString role = BracketName(RoleName());
        if (browser->ServerVersion < 9) {
            TdvSQLConnection *connection = browser->DataModule->Connection;
            CommitOpenTransaction(connection);
            browser->ExecSQL(use + QStringLiteral(" EXEC sp_droprole ") + role);
            StartAutoTransaction(connection);
        } else {
            browser->ExecSQL(use + QStringLiteral(" DROP ROLE ") + role);
        }
    }
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
    SetChanged(false);
    Frame()->close();
}

void TfrmRole::grdMemberSetEditText(int col, int row, const QString &value)
{
    Q_UNUSED(value);
    if (m_loading)
        return;
    SetChanged(Changed() || grdMember->IsCellChanged(col, row));
    UpdateActions();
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
    UpdateActions();
}

void TfrmRole::cmbDatabaseChange()
{
    if (m_loading || DatabaseName() == m_preparedDatabase)
        return;
    PrepareQueries();
    pagObjectChange();
}

void TfrmRole::cmbSchemaDropDown()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const QString text = cmbSchema->Text();
    QStringList names;
    TdvSQLQuery *query
        = browser->OpenQuery(browser->UseDatabaseSQL(DatabaseName())
                             + QStringLiteral("select name from sysusers order by name"));
    while (!query->eof()) {
        names << query->field(0).asString();
        query->next();
    }
    query->close();
    const QSignalBlocker blocker(cmbSchema);
    cmbSchema->clear();
    cmbSchema->addItems(names);
    cmbSchema->SetText(text);
}

void TfrmRole::cmbDatabaseDropDown()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const QString text = cmbDatabase->Text();
    QStringList names;
    browser->GetDatabaseList(names);
    const QSignalBlocker blocker(cmbDatabase);
    cmbDatabase->clear();
    cmbDatabase->addItems(names);
    cmbDatabase->SetText(text);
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
    return TdvPrincipalForm::eventFilter(watched, event);
}
