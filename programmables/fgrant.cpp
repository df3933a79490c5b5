/*
 * Edits the object permissions of the objects selected in the browser, for one grantee at a time.
 * Create reuses one window per connection caption, and Start loads the grantee list once. Each
 * activation re-reads the browser's selection and reloads the list of all existing grants, plus a
 * grid with one row per privilege any selected object supports. Choosing a grantee records that
 * grantee's state letter per object in m_rows and shows it as ticks. Compile compares the ticks
 * with the loaded state and sends GRANT, DENY or REVOKE statements per object and row, then
 * reloads.
 */
#include "fgrant.h"

#include "dvframe.h"
#include "dvprincipal.h"
#include "frole.h"
#include "fuser.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Grid columns 1 to 3 are the ticks; column 0 holds the privilege name. Loaded[col - 1] holds the
// loaded tick for column col.
constexpr int ColGrant = 1;
constexpr int ColGrantOption = 2;
constexpr int ColDeny = 3;

// The state letter of a tick set.
QString StateOfTicks(bool grant, bool option, bool deny)
{
    if (deny)
        return QStringLiteral("D");
    if (grant && option)
        return QStringLiteral("W");
    if (grant)
        return QStringLiteral("G");
    return QStringLiteral("R");
}

// Reparents body under a new panel with the title label above it; body takes all extra height.
QWidget *TitledPanel(QWidget *parent, const QString &title, QWidget *body)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *label = new QLabel(title, panel);
    label->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(label);
    body->setParent(panel);
    layout->addWidget(body, 1);
    return panel;
}

// Commits an open transaction; errors are ignored.
void CommitOpen(TdvSQLConnection *connection)
{
    // Uses the connection's own TransDesc, as StartAuto does below.
    try {
        if (connection->inTransaction())
            connection->commit(connection->TransDesc);
    } catch (const Exception &) {
    }
}

// Starts a transaction when AutoTran is on and none is open; errors are ignored.
void StartAuto(TdvSQLConnection *connection)
{
    try {
        if (AppOption.AutoTran && !connection->inTransaction())
            connection->startTransaction(connection->TransDesc);
    } catch (const Exception &) {
    }
}

} // namespace

const QString TfrmGrant::Prefix = QStringLiteral("権限付与 - ");

// The type code comes from the object's image index in CollectObjects. Codes other than 45, 47,
// 51, 52 and 60, and code 60 before version 9, give no privileges. Such objects add no grid rows,
// and RowStatements skips them.
QStringList TfrmGrant::PrivilegesOf(uint8_t typeCode, int serverVersion)
{
    const bool newer = serverVersion >= 9;
    switch (typeCode) {
    case 45:
    case 47:
        return newer ? QStringList{"ALTER", "CONTROL", "DELETE", "INSERT", "REFERENCES", "SELECT",
                                   "TAKE OWNERSHIP", "UPDATE", "VIEW DEFINITION"}
                     : QStringList{"DELETE", "INSERT", "REFERENCES", "SELECT", "UPDATE"};
    case 51:
        return newer ? QStringList{"ALTER", "CONTROL", "EXECUTE", "TAKE OWNERSHIP",
                                   "VIEW DEFINITION"}
                     : QStringList{"EXECUTE"};
    case 52:
        return newer ? QStringList{"ALTER", "CONTROL", "EXECUTE", "REFERENCES", "TAKE OWNERSHIP",
                                   "VIEW DEFINITION"}
                     : QStringList{"EXECUTE", "REFERENCES"};
    case 60:
        return newer ? QStringList{"CONTROL", "DELETE", "EXECUTE", "INSERT", "SELECT",
                                   "TAKE OWNERSHIP", "UPDATE", "VIEW DEFINITION"}
                     : QStringList{};
    default:
        return {};
    }
}

// From version 9 the query reads sys.database_permissions for the object itself (minor_id 0) and
// maps its state to 204, 205 or 206, with REVOKE giving NULL. Before 9 it reads sysprotects, whose
// protecttype is used as the code. Both bind :FULLNAME and then, optionally, :USER, in the order
// the callers pass them.
QString TfrmGrant::GrantsSQL(int serverVersion, bool oneGrantee)
{
    if (serverVersion >= 9)
        return QStringLiteral(
                   "select d.name GRANTEE                                                    ,case "
                   "                                                                 when b.type "
                   "= 'AL' then 'ALTER'                                when b.type = 'CL' then "
                   "'CONTROL'                              when b.type = 'DL' then 'DELETE'      "
                   "                         when b.type = 'EX' then 'EXECUTE'                   "
                   "           when b.type = 'IN' then 'INSERT'                               when "
                   "b.type = 'RF' then 'REFERENCES'                           when b.type = 'SL' "
                   "then 'SELECT'                               when b.type = 'TO' then 'TAKE "
                   "OWNERSHIP'                       when b.type = 'UP' then 'UPDATE'            "
                   "                   when b.type = 'VW' then 'VIEW DEFINITION'                 "
                   "  end PRIVILEGE                                                     ,case    "
                   "                                                              when "
                   "b.state_desc = 'GRANT_WITH_GRANT_OPTION' then 204           when "
                   "b.state_desc = 'GRANT'                   then 205           when b.state_desc "
                   "= 'DENY'                    then 206           when b.state_desc = 'REVOKE'  "
                   "                then NULL       end PRIVTYPE                                 "
                   "                 from sys.objects as a                                       "
                   "      inner join sys.database_permissions as b                              "
                   "on b.major_id=a.object_id                                         and "
                   "b.minor_id = 0                                                 and b.class = "
                   "1                                                  inner join "
                   "sys.database_principals as c                               on c.principal_id "
                   "= b.grantor_principal_id                      inner join "
                   "sys.database_principals as d                               on d.principal_id "
                   "= b.grantee_principal_id                      where (b.minor_id = 0)         "
                   "                                      and (a.object_id = "
                   "object_id(:FULLNAME))                           ")
               + (oneGrantee ? QStringLiteral("and (d.name = :USER)") : QString());
    return QStringLiteral(
               "select user_name(uid) GRANTEE, case when action = 26 then 'REFERENCES' when "
               "action = 178 then 'CREATE FUNCTION' when action = 193 then 'SELECT' when action "
               "= 195 then 'INSERT' when action = 196 then 'DELETE' when action = 197 then "
               "'UPDATE' when action = 198 then 'CREATE TABLE' when action = 203 then 'CREATE "
               "DATABASE' when action = 207 then 'CREATE VIEW' when action = 222 then 'CREATE "
               "PROCEDURE' when action = 224 then 'EXECUTE' when action = 228 then 'BACKUP "
               "DATABASE' when action = 233 then 'CREATE DEFAULT' when action = 235 then 'BACKUP "
               "LOG' when action = 236 then 'CREATE RULE' else NULL end PRIVILEGE, protecttype "
               "PRIVTYPE from sysprotects where id = object_id(:FULLNAME)")
           + (oneGrantee ? QStringLiteral(" and uid = user_id(:USER)") : QString());
}

// Any other code, including the 0 that a NULL state reads as, gives an empty text.
QString TfrmGrant::StateText(int code)
{
    switch (code) {
    case 204:
        return QStringLiteral("許可/許可の付与");
    case 205:
        return QStringLiteral("許可");
    case 206:
        return QStringLiteral("拒否");
    default:
        return QString();
    }
}

// The caption names the connection, so each connection has at most one grant window.
TfrmGrant *TfrmGrant::Create(TfrmObject *owner)
{
    if (!owner || !owner->DataModule)
        throw EAbort();
    const QString caption = Prefix + owner->MakeConnCaption(QString(), QString(), true);
    return OpenUnique<TfrmGrant>(
        caption, [owner] { return new TfrmGrant(owner); },
        [caption](TfrmGrant *form) {
            form->setWindowTitle(caption);
            form->Start();
        });
}

// Builds and places the window; loading waits for Start, which Create's setup lambda calls.
TfrmGrant::TfrmGrant(TfrmObject *owner)
    : TdvForm(owner)
{
    CreateControls();
    PlaceInMainWindow(760, 460);
    Setup();
}

void TfrmGrant::CreateControls()
{
    setObjectName(QStringLiteral("frmGrant"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    actExec = dvframe::CreateAction(this, "actExec", QStringLiteral("実行(&E)"),
                                    QStringLiteral("実行|権限の付与を行います。"), 28);
    actExit = dvframe::CreateAction(this, "actExit", QStringLiteral("終了(&X)"),
                                    QStringLiteral("終了|画面を閉じます。"), 42);
    dvframe::SetGuardedHandler(actExec, [this] { Compile(this); });
    dvframe::SetGuardedHandler(actExit, [this] { Frame()->close(); });
    tolCmd = CreateCommandBar();
    btnExec = AddCommandButton(tolCmd, "btnExec", actExec);
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
    layout->addWidget(tolCmd);

    // The window's menu is merged into the main window's menu bar.
    auto *menu = new QMenu(QStringLiteral("権限付与(&O)"), this);
    menu->setObjectName(QStringLiteral("mnuObject"));
    menu->addAction(actExec);
    menu->addAction(actExit);
    MergeMenu(menu);

    lstUser = new TdvListView(this);
    lstUser->setObjectName(QStringLiteral("lstUser"));
    lstUser->SetViewStyle(TdvListView::vsReport);
    lstUser->SetRowSelect(true);
    lstUser->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUser->AddColumn(QStringLiteral("名前"), 150);
    lstUser->AddColumn(QStringLiteral("タイプ"), 60);

    grdGrant = new TdvStringGrid(this);
    grdGrant->setObjectName(QStringLiteral("grdGrant"));
    grdGrant->SetColCount(4);
    // Starts with one empty body row under the fixed header, so the grid keeps a body row even
    // with no privileges.
    grdGrant->SetRowCount(2);
    grdGrant->SetFixedRows(1);
    grdGrant->SetFixedCols(0);
    grdGrant->SetHeader({QStringLiteral("権限"), QStringLiteral("許可"),
                         QStringLiteral("許可の付与"), QStringLiteral("拒否")});
    const int widths[] = {174, 75, 75, 75};
    for (int col = 0; col < 4; ++col)
        grdGrant->SetColWidths(col, widths[col]);
    grdGrant->SetGridMode(geAccess);
    for (int col = ColGrant; col <= ColDeny; ++col)
        grdGrant->SetColumnStyle(col, geCheckBox);
    // Direct text editing is switched off; tick changes reach grdGrantSetEditText through
    // OnSetEditText.
    grdGrant->SetOptions(grdGrant->Options() & ~TGridOptions(goEditing));
    grdGrant->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdGrantSetEditText(col, row, value);
    };

    lstGrant = new TdvListView(this);
    lstGrant->setObjectName(QStringLiteral("lstGrant"));
    lstGrant->SetViewStyle(TdvListView::vsReport);
    lstGrant->SetRowSelect(true);
    lstGrant->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGrant->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstGrant->AddColumn(QStringLiteral("権限付与先"), 140);
    lstGrant->AddColumn(QStringLiteral("権限名"), 120);
    lstGrant->AddColumn(QStringLiteral("状態"), 124);
    lstGrant->AddColumn(QStringLiteral("オブジェクト名"), 260);
    // The filter turns the Delete key in this list into a revoke.
    lstGrant->installEventFilter(this);
    auto *popGrant = new QMenu(this);
    QAction *revoke = popGrant->addAction(QStringLiteral("権限の取消(&R)"));
    revoke->setObjectName(QStringLiteral("popRevoke"));
    dvframe::SetGuardedHandler(revoke, [this] { popRevokeClick(); });
    lstGrant->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstGrant, &QWidget::customContextMenuRequested, this, [this, popGrant](const QPoint &pos) {
        popGrant->popup(lstGrant->viewport()->mapToGlobal(pos));
    });

    auto *top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(TitledPanel(top, QStringLiteral(" ユーザー一覧"), lstUser));
    top->addWidget(TitledPanel(top, QStringLiteral(" 権限一覧"), grdGrant));
    top->setStretchFactor(1, 1);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(top);
    split->addWidget(TitledPanel(split, QStringLiteral(" 付与済みの権限"), lstGrant));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(lstUser, &QTreeWidget::itemSelectionChanged, this, [this] {
        dvframe::Guarded([this] { lstUserClick(); });
    });
    connect(lstUser, &QTreeWidget::itemDoubleClicked, this, [this] {
        dvframe::Guarded([this] { lstUserDblClick(); });
    });
    // Activating this frame re-reads the browser's selection, so returning to the window after
    // selecting other objects shows their grants.
    if (frmMain && frmMain->mdiArea)
        connect(frmMain->mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow *frame) {
                    if (frame && frame->widget() == this)
                        dvframe::Guarded([this] { FormActivate(); });
                });
}

// DatabaseName is fixed here from the browser's data module, and every later statement uses it.
// Grantees are loaded once; objects and grants are loaded through FormActivate.
void TfrmGrant::Start()
{
    TfrmObject *browser = Browser();
    CreateTaskButton();
    UpdateIcon(91);
    DatabaseName = browser->DataModule->GetDataBase();
    SetTaskCaption(browser->MakeConnCaption(QString(), QString(), true));
    LoadGrantees();
    FormActivate();
}

void TfrmGrant::FormActivate()
{
    CollectObjects();
    LoadGrants();
}

// Each object is recorded as three bracketed parts: column 0, column 1 and the caption, joined by
// dots. Its type code is the item's image index.
void TfrmGrant::CollectObjects()
{
    TfrmObject *browser = Browser();
    if (!browser || !browser->lstObject)
        return;
    const QList<TdvListItem *> items = browser->lstObject->SelectedInOrder();
    // Without a selection (the object list moved on) the window keeps its objects.
    if (items.isEmpty())
        return;
    Objects.clear();
    for (const TdvListItem *item : items)
        Objects << TGrantObject{BracketName(item->SubItem(0).trimmed()) + u'.'
                                    + BracketName(item->SubItem(1).trimmed()) + u'.'
                                    + BracketName(item->Caption().trimmed()),
                                uint8_t(item->ImageIndex())};
}

// A name counts as a user if any of issqluser, isntuser or isntgroup reads "1". A name with no
// sysusers row counts as a role. lstUserDblClick depends on the image numbers set here.
void TfrmGrant::LoadGrantees()
{
    TfrmObject *browser = Browser();
    lstUser->clear();
    QStringList names;
    browser->GetUserList(names, DatabaseName, true);
    const QString statement = browser->UseDatabaseSQL(DatabaseName)
                              + QStringLiteral("select issqluser, isntuser, isntgroup from "
                                               "sysusers where name = :NAME");
    for (const QString &name : names) {
        // Windows users and groups are users as much as the server's own.
        bool user = false;
        TdvSQLQuery *query = browser->OpenQueryParams(statement, {name});
        if (!query->eof())
            for (int col = 0; col < query->fieldCount(); ++col)
                user = user || query->field(col).asString().trimmed() == QLatin1String("1");
        query->close();
        lstUser->AddItem(name, user ? 2 : 68,
                         {user ? QStringLiteral("USER") : QStringLiteral("ROLE")});
    }
}

// Reloads the lower list with every grant on each object and builds the grid rows from the union
// of the objects' privileges. m_filling suppresses tick callbacks while cells are reset. The list
// is then sorted by privilege, and lstUserClick reloads the ticks for the current grantee.
void TfrmGrant::LoadGrants()
{
    TfrmObject *browser = Browser();
    TWaitCursor wait;
    lstGrant->setUpdatesEnabled(false);
    const auto end = qScopeGuard([this] { lstGrant->setUpdatesEnabled(true); });
    lstGrant->clear();
    grdGrant->HideEditor();
    const int version = browser->ServerVersion;
    QStringList privileges;
    for (const TGrantObject &object : Objects) {
        TdvSQLQuery *query = browser->OpenQueryParams(GrantsSQL(version, false), {object.FullName});
        while (!query->eof()) {
            const QString privilege = query->fieldByName(QStringLiteral("PRIVILEGE")).asString();
            // A NULL PRIVTYPE reads as empty text, whose toInt is 0, and StateText shows nothing
            // for it.
            const int code = query->fieldByName(QStringLiteral("PRIVTYPE")).asString().toInt();
            lstGrant->AddItem(query->fieldByName(QStringLiteral("GRANTEE")).asString(), -1,
                              {privilege, StateText(code), object.FullName});
            query->next();
        }
        query->close();
        for (const QString &privilege : PrivilegesOf(object.TypeCode, version))
            if (!privileges.contains(privilege))
                privileges << privilege;
    }
    // Every privilege of any selected object has its row, in the order of the names.
    privileges.sort();
    m_rows.clear();
    for (const QString &privilege : privileges)
        m_rows << TRowState{privilege};
    m_filling = true;
    // At least two rows are kept, so with no privileges the single body row has an empty name from
    // RowPrivilege.
    grdGrant->SetRowCount(qMax(2, int(m_rows.size()) + 1));
    for (int row = 1; row < grdGrant->RowCount(); ++row) {
        grdGrant->SetCells(0, row, RowPrivilege(row));
        for (int col = ColGrant; col <= ColDeny; ++col)
            grdGrant->SetCells(col, row, QString());
    }
    m_filling = false;
    lstGrant->SetSortColumn(1);
    lstGrant->Sort();
    lstUserClick();
}

QString TfrmGrant::RowPrivilege(int row) const
{
    // Grid row 1 is m_rows[0]; a row outside that range gives an empty name.
    return row >= 1 && row <= m_rows.size() ? m_rows.at(row - 1).Privilege : QString();
}

bool TfrmGrant::RowMixed(int row) const
{
    return row >= 1 && row <= m_rows.size() && m_rows.at(row - 1).Mixed;
}

// The scope guard clears m_filling and the changed flag after filling, so loading ticks never
// counts as an edit. Exec is enabled only while a grantee is selected.
void TfrmGrant::lstUserClick()
{
    TfrmObject *browser = Browser();
    const TdvListItem *grantee = lstUser->Selected();
    actExec->setEnabled(grantee != nullptr);
    m_filling = true;
    const auto end = qScopeGuard([this] {
        m_filling = false;
        grdGrant->HideEditor();
        SetChanged(false);
    });
    for (TRowState &state : m_rows) {
        state.States.clear();
        state.Mixed = false;
        for (bool &tick : state.Loaded)
            tick = false;
    }
    for (int row = 1; row < grdGrant->RowCount(); ++row)
        for (int col = ColGrant; col <= ColDeny; ++col)
            grdGrant->SetCells(col, row, QString());
    grdGrant->setEnabled(grantee != nullptr && !m_rows.isEmpty());
    if (!grantee)
        return;
    const int version = browser->ServerVersion;
    for (const TGrantObject &object : Objects) {
        // Each row the object supports starts as R for that object, and the grantee's grants
        // overwrite it. Rows the object lacks get no entry, which RowStatements treats as nothing
        // to send.
        const QStringList own = PrivilegesOf(object.TypeCode, version);
        for (TRowState &state : m_rows)
            if (own.contains(state.Privilege))
                state.States.insert(object.FullName, QStringLiteral("R"));
        TdvSQLQuery *query = browser->OpenQueryParams(GrantsSQL(version, true),
                                                      {object.FullName, grantee->Caption()});
        while (!query->eof()) {
            const QString privilege = query->fieldByName(QStringLiteral("PRIVILEGE")).asString().trimmed();
            const int code = query->fieldByName(QStringLiteral("PRIVTYPE")).asString().toInt();
            for (TRowState &state : m_rows)
                if (state.Privilege == privilege && state.States.contains(object.FullName))
                    state.States[object.FullName] = code == 204   ? QStringLiteral("W")
                                                    : code == 205 ? QStringLiteral("G")
                                                    : code == 206 ? QStringLiteral("D")
                                                                  : QStringLiteral("R");
            query->next();
        }
        query->close();
    }
    // A row shows the state its objects share; one that differs shows as mixed, unticked.
    for (int i = 0; i < m_rows.size(); ++i) {
        TRowState &state = m_rows[i];
        const QStringList letters = state.States.values();
        const QString first = letters.value(0, QStringLiteral("R"));
        state.Mixed = letters.count(first) != letters.size();
        const QString shown = state.Mixed ? QStringLiteral("R") : first;
        state.Loaded[0] = shown == QLatin1String("G") || shown == QLatin1String("W");
        state.Loaded[1] = shown == QLatin1String("W");
        state.Loaded[2] = shown == QLatin1String("D");
        grdGrant->SetCells(0, i + 1,
                           state.Privilege + (state.Mixed ? QStringLiteral(" (混在)") : QString()));
        for (int col = ColGrant; col <= ColDeny; ++col)
            grdGrant->SetChecked(col, i + 1, state.Loaded[col - 1]);
    }
}

// Ignores callbacks during filling and any cell outside the tick columns or the privilege rows.
// ApplyPermissionTicks handles the tick change itself.
void TfrmGrant::grdGrantSetEditText(int col, int row, const QString &value)
{
    if (m_filling || col < ColGrant || col > ColDeny || row < 1 || row > m_rows.size())
        return;
    ApplyPermissionTicks(grdGrant, ColGrant, col, row, value);
    SetChanged(true);
}

// Nothing is sent if the row's ticks equal the loaded ones, even when its objects differ; if the
// object lacks the privilege; or if the object is already in the wanted state. For example, loaded
// G with grant and option ticked gives "GRANT SELECT ON [..] TO [user] WITH GRANT OPTION".
QStringList TfrmGrant::RowStatements(int row, const TGrantObject &object,
                                     const QString &grantee) const
{
    const TRowState &state = m_rows.at(row - 1);
    const bool grant = grdGrant->GetChecked(ColGrant, row);
    const bool option = grdGrant->GetChecked(ColGrantOption, row);
    const bool deny = grdGrant->GetChecked(ColDeny, row);
    // A row the user left as it was loaded sends nothing, nor does an object without it.
    if (grant == state.Loaded[0] && option == state.Loaded[1] && deny == state.Loaded[2])
        return {};
    if (!state.States.contains(object.FullName))
        return {};
    const QString current = state.States.value(object.FullName);
    const QString wanted = StateOfTicks(grant, option, deny);
    if (current == wanted)
        return {};
    const QString on = state.Privilege + QStringLiteral(" ON ") + object.FullName
                       + QStringLiteral(" TO ") + grantee;
    if (wanted == QLatin1String("W"))
        return {QStringLiteral("GRANT ") + on + QStringLiteral(" WITH GRANT OPTION")};
    if (wanted == QLatin1String("G"))
        return {QStringLiteral("REVOKE ") + on + QStringLiteral(" CASCADE"),
                QStringLiteral("GRANT ") + on};
    if (wanted == QLatin1String("D"))
        return {QStringLiteral("DENY ") + on + QStringLiteral(" CASCADE")};
    return {QStringLiteral("REVOKE ") + on + QStringLiteral(" CASCADE")};
}

// Needs a selected grantee, else it warns and aborts, and then a yes to the question. Any open
// transaction is committed before each row's statements, and a new one is started after them when
// AutoTran is on. Escape stops the loop between objects. The scope guard restores the object count
// display on every exit, and the window reloads afterwards.
void TfrmGrant::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    TfrmObject *browser = Browser();
    grdGrant->HideEditor();
    const TdvListItem *selected = lstUser->Selected();
    if (!selected) {
        ShowMessageBox(QStringLiteral("ユーザーを選択して下さい。"), MB_ICONWARNING);
        throw EAbort();
    }
    if (ShowMessageBox(QStringLiteral("権限を付与しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const QString grantee = BracketName(selected->Caption());
    const QString use = browser->UseDatabaseSQL(DatabaseName);
    TdvSQLConnection *connection = browser->DataModule->Connection;
    {
        const auto end = qScopeGuard([] {
            if (frmMain)
                frmMain->ShowObjectCount();
        });
        TdvEscapeWatch escape;
        for (int i = 0; i < Objects.size(); ++i) {
            if (EscapePressed())
                break;
            if (frmMain)
                frmMain->ShowProgress(i + 1, int(Objects.size()));
            for (int row = 1; row <= m_rows.size(); ++row) {
                const QStringList statements = RowStatements(row, Objects.at(i), grantee);
                if (statements.isEmpty())
                    continue;
                CommitOpen(connection);
                for (const QString &statement : statements)
                    browser->ExecSQL(use + statement);
                StartAuto(connection);
            }
        }
    }
    LoadGrants();
    ShowMessageBox(QStringLiteral("権限を付与しました。"), MB_ICONINFORMATION);
}

// For each selected grant, revokes its privilege (column 1) on its full object name (column 3)
// from its grantee, and removes the item right after its statement. The grid ticks are then
// reloaded.
void TfrmGrant::popRevokeClick()
{
    TfrmObject *browser = Browser();
    const QList<TdvListItem *> items = lstGrant->SelectedInOrder();
    if (items.isEmpty())
        return;
    if (MessageDlgWithChecks(QStringLiteral("オブジェクト権限を取り消しますか？"),
                             MB_YESNO | MB_ICONQUESTION, {})
        != IDYES)
        return;
    const QString use = browser->UseDatabaseSQL(DatabaseName);
    for (TdvListItem *item : items) {
        browser->ExecSQL(use + QStringLiteral("REVOKE ") + item->SubItem(0).trimmed()
                         + QStringLiteral(" ON ") + item->SubItem(2).trimmed()
                         + QStringLiteral(" FROM ") + BracketName(item->Caption())
                         + QStringLiteral(" CASCADE"));
        delete item;
    }
    ShowMessageBox(QStringLiteral("権限を取り消しました。"), MB_ICONINFORMATION);
    lstUserClick();
}

void TfrmGrant::lstUserDblClick()
{
    const TdvListItem *item = lstUser->Selected();
    if (!item)
        return;
    const int page = AppOption.OpenMode;
    // Image 2 or 3 opens the user window and 68 opens the role window, on the page set by
    // AppOption.OpenMode.
    if (item->ImageIndex() == 2 || item->ImageIndex() == 3)
        TfrmUser::Create(Browser(), page, item->Caption(), QString());
    else if (item->ImageIndex() == 68)
        TfrmRole::Create(Browser(), page, item->Caption(), QString(), DatabaseName);
}

void TfrmGrant::LoadLayout()
{
    // Frame layout is stored under "GRANT", which SaveLayout writes to.
    LoadFrameLayout(QStringLiteral("GRANT"));
}

void TfrmGrant::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("GRANT"));
}

bool TfrmGrant::eventFilter(QObject *watched, QEvent *event)
{
    // Delete on the grant list revokes the selected grants and is consumed, so the list itself
    // never handles it.
    if (watched == lstGrant && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        dvframe::Guarded([this] { popRevokeClick(); });
        return true;
    }
    return TdvForm::eventFilter(watched, event);
}
