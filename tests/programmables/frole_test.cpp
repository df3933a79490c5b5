// The role editor: the three kinds, the member and schema grids, the create, alter, drop and
// permission scripts of both server generations, compile with its transaction handling,
// the source page, delete, the page switch question and the script constructors.
#include "principal_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"
#include "mainwin/fddlexec.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QBuffer>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>

using fixture::Lit;

namespace {

// Each row is a name followed by five flags in the order the member query selects them: issqluser,
// issqlrole, isntuser, isntgroup, and whether the name already belongs to the role. Rows are
// already in name order, so a row's grid index is its position plus one; for example, guest sits
// at grid row 3.
const QList<QStringList> kMembers
    = {{"CORP\\dev", "0", "0", "1", "0", "1"},   {"CORP\\staff", "0", "0", "0", "1", "0"},
       {"guest", "1", "0", "0", "0", "0"},       {"hr_manager", "1", "0", "0", "0", "0"},
       {"order_entry", "0", "1", "0", "0", "0"}, {"sales_clerk", "1", "0", "0", "0", "1"}};
// Pairs of schema name and owner name, as the sys.schemas query returns them. Only sales is owned
// by app_reader, so only its tick is set when app_reader is opened.
const QList<QStringList> kSchemas = {{"dbo", "dbo"}, {"hr", "dbo"}, {"sales", "app_reader"}};

// Scans data rows from 1 because row 0 is the header. The first match wins, and -1 is returned
// when no cell in the column equals the text.
int RowOf(TdvStringGrid *grid, int col, const QString &text)
{
    for (int row = 1; row < grid->RowCount(); ++row)
        if (grid->Cells(col, row) == text)
            return row;
    return -1;
}

// Toggles through SetChecked rather than writing the cell text, and the tests then expect
// Changed() to turn true after it.
void Flip(TdvStringGrid *grid, int col, int row)
{
    grid->SetChecked(col, row, !grid->GetChecked(col, row));
}

// The script constructors end by throwing EAbort, which the expectation requires. Whatever they
// wrote to the in-memory buffer before the throw is returned as UTF-8, and an empty string means
// nothing was written.
QString Script(const std::function<void(QIODevice *)> &write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_THROW(write(&buffer), EAbort);
    return QString::fromUtf8(buffer.data());
}

} // namespace

// Adds the shared app_reader setup and a helper that runs the script-building members on an open
// window.
class RoleWindowTest : public RoleTest
{
protected:
    // The user-defined role app_reader of SalesDB with members, an owned schema and
    // permissions on a user and a schema.
    void AppReader()
    {
        // Answers the role, member and schema queries with the shared tables above.
        RoleRules("app_reader", kMembers, kSchemas);
        // Lists the two objects app_reader holds permissions on, the user sales_clerk and the
        // schema sales. The permission page shows them in this order, so its item 1 is the schema.
        ResourceRule("app_reader", {{"sales_clerk", "0", "1"}, {"sales", "1", "1"}});
        // A W state on ALTER comes out as GRANT … WITH GRANT OPTION in the permission script,
        // while the G state on SELECT below comes out as a plain GRANT.
        StateRule("4", "app_reader", "sales_clerk", {{"W", "dbo", "ALTER"}});
        StateRule("3", "app_reader", "sales", {{"G", "dbo", "SELECT"}});
        NoStates();
        // Prefixes of every statement the user-role scripts send when compiled: the member and
        // role procedures, CREATE and DROP ROLE, schema authorization, and the three permission
        // verbs.
        Accepts("^(EXEC sp_(add|drop)(srv)?role(member)? |CREATE ROLE |DROP ROLE |ALTER "
                "AUTHORIZATION ON SCHEMA::|GRANT |REVOKE |DENY )");
    }

    // Calls a const script builder through a member pointer, so one helper serves MakeAlterScript
    // and any other builder with the same signature.
    QStringList Lines(TfrmRole *role, void (TfrmRole::*make)(QStringList &) const)
    {
        QStringList lines;
        (role->*make)(lines);
        return lines;
    }
};

TEST_F(RoleWindowTest, UserDefinedRoleOpensWithMembersSchemasAndPermissions)
{
    AppReader();
    OpenAt();
    TfrmRole *role = OpenRole("app_reader");
    ASSERT_NE(role, nullptr);
    // The title joins the role name with the host and the database.
    EXPECT_EQ(role->windowTitle(), "ROLE - app_reader @ " + Host() + ".SalesDB");
    // The frame shows the role's icon.
    EXPECT_EQ(role->parentWidget()->windowIcon().pixmap(16).toImage(),
              TfrmMain::imgMain(68).pixmap(16).toImage());
    // app_reader is neither a fixed database role nor a server role, so it is user-defined. Its
    // name panel is locked because the role already exists; a new role has it enabled.
    EXPECT_EQ(role->RoleKind, TfrmRole::rkUser);
    EXPECT_FALSE(role->pnlName->isEnabled());
    EXPECT_TRUE(role->SourcePageShown());
    EXPECT_TRUE(role->ResourcePageShown());
    EXPECT_TRUE(role->SchemaPanelShown());
    EXPECT_TRUE(role->actDelete->isEnabled());
    // On the member page, compile stays off until something is edited. When the window opens on
    // the source page, compile is on without any edit.
    EXPECT_FALSE(role->actCompile->isEnabled());
    EXPECT_FALSE(role->Changed());

    TdvStringGrid *members = role->grdMember;
    EXPECT_EQ(members->Header(), QStringList({"ユーザー/ロール名", "タイプ", "有効/無効"}));
    // Seven rows: the header plus the six rows of kMembers.
    ASSERT_EQ(members->RowCount(), 7);
    // The type text comes from whichever flag is set. CORP\dev has isntuser, CORP\staff isntgroup,
    // hr_manager issqluser, and order_entry issqlrole, which shows as user-defined. The last flag
    // becomes the tick "1", or an empty cell when it is 0.
    EXPECT_EQ(members->Rows(1), QStringList({"CORP\\dev", "Windowsユーザー", "1"}));
    EXPECT_EQ(members->Rows(2), QStringList({"CORP\\staff", "Windowsグループ", ""}));
    EXPECT_EQ(members->Rows(4), QStringList({"hr_manager", "SQLServerユーザー", ""}));
    EXPECT_EQ(members->Rows(5), QStringList({"order_entry", "ユーザー定義", ""}));
    EXPECT_EQ(members->Rows(6), QStringList({"sales_clerk", "SQLServerユーザー", "1"}));
    // Schema columns are tick, schema and owner. sales, owned by app_reader, is ticked; dbo, owned
    // by dbo, is not.
    EXPECT_EQ(role->grdSchema->Rows(3), QStringList({"1", "sales", "app_reader"}));
    EXPECT_EQ(role->grdSchema->Rows(1), QStringList({"", "dbo", "dbo"}));
    // One grant per resource. The first is sales_clerk, whose state rule supplied the W.
    EXPECT_EQ(role->Grants().size(), 2);
    EXPECT_EQ(role->Grants().at(0).OldStates.at(2), "W");

    // What it read, in order.
    const QStringList sent = Sent();
    ASSERT_GE(sent.size(), 5);
    // The reads come in this order: sp_helprole, then the member query, the schema query, and the
    // permission query.
    EXPECT_EQ(sent.at(0), "use [SalesDB]\r\nEXEC sp_helprole N'app_reader'");
    // Members are limited to users, Windows logins, groups and roles. dbo, INFORMATION_SCHEMA,
    // sys, the fixed database roles and app_reader itself are excluded, so a role is never offered
    // as its own member.
    EXPECT_EQ(sent.at(1),
              "use [SalesDB]\r\nselect a.name , issqluser, issqlrole, isntuser, isntgroup, case "
              "when user_name(groupuid) = N'app_reader' then '1' else '0' end from sysusers a "
              "left outer join sysmembers b on a.uid = b.memberuid and user_name(groupuid) = "
              "N'app_reader' where ((issqluser = 1 or isntuser = 1 or isntgroup = 1) and not "
              "(name in (N'dbo', N'INFORMATION_SCHEMA', N'sys'))) or (issqlrole = 1 and not "
              "(name in (N'db_owner', N'db_accessadmin', N'db_datareader', N'db_datawriter', "
              "N'db_ddladmin', N'db_securityadmin', N'db_backupoperator', N'db_denydatareader', "
              "N'db_denydatawriter')) and not (name = N'app_reader')) order by name");
    EXPECT_EQ(sent.at(2), "use [SalesDB]\r\nSELECT sc.name, ow.name from sys.schemas sc inner "
                          "join sys.database_principals ow on sc.principal_id = ow.principal_id");
    EXPECT_TRUE(sent.at(3).startsWith("use [SalesDB]\r\nselect distinct cast(o.name"));

    // The create script of the source page.
    EXPECT_EQ(role->SourceLines(),
              QStringList({"use [SalesDB]", "go", "CREATE ROLE [app_reader] AUTHORIZATION [dbo]",
                           "go", "EXEC sp_addrolemember [app_reader], [CORP\\dev]", "go",
                           "EXEC sp_addrolemember [app_reader], [sales_clerk]", "go",
                           "ALTER AUTHORIZATION ON SCHEMA::[sales] TO [app_reader]", "go"}));

    // Opening it again brings this window to the front.
    EXPECT_EQ(OpenRole("app_reader"), nullptr);
    EXPECT_EQ(frmMain->ActiveMdiChild(), role);
    int windows = 0;
    // Counting the role windows shows that the second open created no duplicate.
    for (QWidget *child : frmMain->MdiChildren())
        windows += qobject_cast<TfrmRole *>(child) ? 1 : 0;
    EXPECT_EQ(windows, 1);
}

TEST_F(RoleWindowTest, TicksGiveTheAlterScriptAndCompileRunsItInItsOwnUnitOfWork)
{
    AppReader();
    OpenAt();
    TfrmRole *role = OpenRole("app_reader");
    ASSERT_NE(role, nullptr);
    TdvStringGrid *members = role->grdMember;
    TdvStringGrid *schemas = role->grdSchema;
    // Column 2 of the member grid is the membership tick.
    Flip(members, 2, RowOf(members, 0, "hr_manager"));
    EXPECT_TRUE(role->Changed());
    Flip(members, 2, RowOf(members, 0, "CORP\\dev"));
    Flip(schemas, 0, RowOf(schemas, 1, "sales"));
    Flip(schemas, 0, RowOf(schemas, 1, "hr"));
    // Member changes follow grid order, so CORP\dev (row 1, now dropped) comes before hr_manager
    // (row 4, now added). Schema changes also follow grid order: the newly ticked hr is handed to
    // app_reader, and the unticked sales goes to dbo.
    const QStringList expected{"use [SalesDB]",
                               "go",
                               "EXEC sp_droprolemember [app_reader], [CORP\\dev]",
                               "go",
                               "EXEC sp_addrolemember [app_reader], [hr_manager]",
                               "go",
                               "ALTER AUTHORIZATION ON SCHEMA::[hr] TO [app_reader]",
                               "go",
                               "ALTER AUTHORIZATION ON SCHEMA::[sales] TO [dbo]",
                               "go"};
    EXPECT_EQ(Lines(role, &TfrmRole::MakeAlterScript), expected);

    // An open unit of work is committed first; AutoTran starts the next one.
    TdvSQLConnection *connection = window->DataModule->Connection;
    // Opens a transaction so the compile has one to commit before it runs.
    connection->startTransaction(connection->TransDesc);
    AppOption.AutoTran = true;
    server->clearRecorded();
    // Each go-separated batch is sent on its own, without the go lines. COMMIT comes first because
    // a transaction was open, and BEGIN comes last because AutoTran is on.
    role->Compile(role);
    QStringList sent = Sent();
    ASSERT_GE(sent.size(), 7);
    EXPECT_EQ(sent.mid(0, 7), QStringList({"COMMIT TRANSACTION", "use [SalesDB]",
                                           "EXEC sp_droprolemember [app_reader], [CORP\\dev]",
                                           "EXEC sp_addrolemember [app_reader], [hr_manager]",
                                           "ALTER AUTHORIZATION ON SCHEMA::[hr] TO [app_reader]",
                                           "ALTER AUTHORIZATION ON SCHEMA::[sales] TO [dbo]",
                                           "BEGIN TRANSACTION"}));
    EXPECT_TRUE(connection->inTransaction());
    // The window reads the role again.
    EXPECT_EQ(sent.at(7), "use [SalesDB]\r\nEXEC sp_helprole N'app_reader'");
    EXPECT_FALSE(role->Changed());

    // Nothing changed: the notice and a reload, nothing run.
    server->clearRecorded();
    boxes.clear();
    role->Compile(role);
    EXPECT_EQ(boxes, QStringList({"変更箇所が見つかりませんでした。"}));
    sent = Sent();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), "use [SalesDB]\r\nEXEC sp_helprole N'app_reader'");
}

TEST_F(RoleWindowTest, FailedRunLeavesTheWindowAsItWas)
{
    // Makes adding guest fail with error 15410. Every other accepted statement still succeeds.
    Rule(fixture::Fails("^EXEC sp_addrolemember \\[app_reader\\], \\[guest\\]$", 15410,
                        "User or role 'guest' does not exist in this database."));
    AppReader();
    OpenAt();
    TfrmRole *role = OpenRole("app_reader");
    ASSERT_NE(role, nullptr);
    Flip(role->grdMember, 2, RowOf(role->grdMember, 0, "guest"));
    // The execution window stops at the error and stays until it is closed.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (TfrmDDLExec *log = TfrmDDLExec::OpenWindow())
            log->close();
    });
    closer.start(20);
    server->clearRecorded();
    role->Compile(role);
    // After the failure there is no reload, so the edit survives: guest is still at row 3 and
    // still ticked.
    EXPECT_TRUE(role->Changed());
    EXPECT_TRUE(Sent("sp_helprole").isEmpty());
    EXPECT_EQ(RowOf(role->grdMember, 0, "guest"), 3);
    EXPECT_TRUE(role->grdMember->GetChecked(2, 3));
    // Closing asks, compiles again, fails again and keeps the window.
    QPointer<TfrmRole> guard(role);
    // Closing a changed window asks first. Yes compiles again; that compile fails again, so the
    // close is refused and the window outlives the deferred deletes.
    answers.enqueue(IDYES);
    role->parentWidget()->close();
    ProcessDeletes();
    EXPECT_FALSE(guard.isNull());
}

TEST_F(RoleWindowTest, PermissionPageCompilesItsStatementsAlone)
{
    AppReader();
    OpenAt();
    TfrmRole *role = OpenRole("app_reader");
    ASSERT_NE(role, nullptr);
    // Page 2 is the permission page.
    role->pagObject->setCurrentIndex(2);
    TfraResource *page = role->fraResource;
    page->lstResource->Item(1)->setSelected(true); // the schema sales
    // Grant rows follow SchemaPermissionNames, shifted by one for the header row.
    const int select = int(SchemaPermissionNames.indexOf("SELECT")) + 1;
    // Ticking column 4 in the SELECT row for the schema yields the DENY below.
    Flip(page->grdGrant, 4, select);
    EXPECT_TRUE(role->Changed());
    // A member tick is not part of this page's script.
    server->clearRecorded();
    role->Compile(role);
    EXPECT_EQ(Sent().mid(0, 2),
              QStringList({"use [SalesDB]", "DENY SELECT ON SCHEMA::[sales] TO [app_reader]"}));
    // Compiling does not move the window off the page it compiled.
    EXPECT_EQ(role->pagObject->currentIndex(), 2);
}

TEST_F(RoleWindowTest, SourcePageDropsAndCreatesOnlyAUserDefinedRole)
{
    AppReader();
    RoleRules("db_datareader", {{"report_app", "1", "0", "0", "0", "1"}}, kSchemas);
    OpenAt();
    // A fourth argument of 1 opens the window on the source page, index 1.
    TfrmRole *role = OpenRole("app_reader", "SalesDB", "dbo", 1);
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->pagObject->currentIndex(), 1);
    EXPECT_TRUE(role->actCompile->isEnabled());
    // The typed text replaces the generated script. For a user-defined role, compile first drops
    // the role and then runs the text.
    role->txtSource->setText("EXEC sp_addrolemember [app_reader], [guest]");
    EXPECT_TRUE(role->Changed());
    server->clearRecorded();
    role->Compile(role);
    EXPECT_EQ(Sent().mid(0, 3), QStringList({"use [SalesDB]", "DROP ROLE [app_reader]",
                                             "EXEC sp_addrolemember [app_reader], [guest]"}));

    TfrmRole *fixed = OpenRole("db_datareader", "SalesDB", "dbo", 1);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->RoleKind, TfrmRole::rkFixed);
    EXPECT_EQ(fixed->SourceLines(),
              QStringList({"use [SalesDB]", "go",
                           "EXEC sp_addrolemember [db_datareader], [report_app]", "go"}));
    // For a fixed role, the typed text runs on its own: no DROP ROLE is sent and no use line comes
    // before it.
    fixed->txtSource->setText("EXEC sp_droprolemember [db_datareader], [report_app]");
    server->clearRecorded();
    fixed->Compile(fixed);
    const QStringList sent = Sent();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), "EXEC sp_droprolemember [db_datareader], [report_app]");
    EXPECT_TRUE(Sent("DROP ROLE").isEmpty());
}

TEST_F(RoleWindowTest, FixedRolesAndCaseOfTheirNames)
{
    // Fixed roles are recognised by exact case. db_ddladmin is fixed, DB_OWNER counts as
    // user-defined, and an empty database gives a server role.
    EXPECT_EQ(TfrmRole::KindOf("db_ddladmin", "SalesDB"), TfrmRole::rkFixed);
    EXPECT_EQ(TfrmRole::KindOf("DB_OWNER", "SalesDB"), TfrmRole::rkUser);
    EXPECT_EQ(TfrmRole::KindOf("sysadmin", ""), TfrmRole::rkServer);

    RoleRules("db_ddladmin", {{"hr_manager", "1", "0", "0", "0", "1"}}, kSchemas);
    MemberRule("db_accessadmin", {{"sales_clerk", "1", "0", "0", "0", "1"}});
    RoleRules("DB_OWNER", {}, kSchemas);
    ResourceRule("DB_OWNER", {{"dbo", "1", "0"}});
    NoStates();
    OpenAt();
    TfrmRole *fixed = OpenRole("db_ddladmin");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->RoleKind, TfrmRole::rkFixed);
    EXPECT_FALSE(fixed->ResourcePageShown());
    EXPECT_FALSE(fixed->actDelete->isEnabled());
    // A fixed role is never read with sp_helprole.
    EXPECT_TRUE(Sent("sp_helprole").isEmpty());
    QStringList lines;
    // A fixed role's create script holds only member adds, and its grant script is empty.
    fixed->MakeCreateScript(lines);
    EXPECT_EQ(lines, QStringList({"use [SalesDB]", "go",
                                  "EXEC sp_addrolemember [db_ddladmin], [hr_manager]", "go"}));
    lines.clear();
    fixed->MakeGrantScript(lines);
    EXPECT_TRUE(lines.isEmpty());

    // The script constructor treats them alike: no CREATE ROLE.
    const QString script = Script([&](QIODevice *stream) {
        TfrmRole::CreateScript(window, stream, "db_accessadmin", "dbo", "SalesDB");
    });
    EXPECT_EQ(script, "use [SalesDB]\r\ngo\r\nEXEC sp_addrolemember [db_accessadmin], "
                      "[sales_clerk]\r\ngo\r\n");

    TfrmRole *user = OpenRole("DB_OWNER");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->RoleKind, TfrmRole::rkUser);
    EXPECT_TRUE(user->ResourcePageShown());
    // DB_OWNER is read like any user-defined role, with sp_helprole once and the permission page
    // shown.
    EXPECT_EQ(Sent("sp_helprole").size(), 1);
    EXPECT_EQ(user->grdSchema->Rows(3), QStringList({"", "sales", "app_reader"}));
}

TEST_F(RoleWindowTest, ServerRoleHasLoginsOnlyAndNoUseLine)
{
    ServerRoleRule("sysadmin", {{"BUILTIN\\Administrators", "1"}, {"sa", "1"}, {"web_login", "0"}});
    Accepts("^EXEC sp_(add|drop)srvrolemember ");
    OpenAt();
    TfrmRole *role = OpenRole("sysadmin", "", "");
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->RoleKind, TfrmRole::rkServer);
    EXPECT_EQ(role->windowTitle(), "ROLE - sysadmin @ " + Host() + ".SalesDB");
    // A server role's member grid has only name and tick columns.
    EXPECT_EQ(role->grdMember->ColCount(), 2);
    EXPECT_EQ(role->grdMember->Header(), QStringList({"ユーザー/ロール名", "有効/無効"}));
    EXPECT_EQ(role->grdMember->ColWidths(1), 80);
    EXPECT_EQ(role->grdMember->Rows(3), QStringList({"web_login", ""}));
    EXPECT_FALSE(role->SchemaPanelShown());
    EXPECT_TRUE(role->pnlSchema->isHidden());
    EXPECT_FALSE(role->ResourcePageShown());
    EXPECT_FALSE(role->actDelete->isEnabled());
    EXPECT_FALSE(role->cmbDatabase->isEnabled());
    // Server role members are read once, from master, through a temp table; sp_helprole is never
    // sent.
    const QStringList sent = Sent("#SrvRoleMembertemp");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().startsWith("use [master]\r\nset nocount on create table "
                                        "#SrvRoleMembertemp (ServerRole sysname NOT NULL"));
    EXPECT_TRUE(Sent("sp_helprole").isEmpty());

    // sp_addsrvrolemember takes the login first and the role second, the reverse of
    // sp_addrolemember. No use line is written.
    EXPECT_EQ(role->SourceLines(),
              QStringList({"EXEC sp_addsrvrolemember [BUILTIN\\Administrators], [sysadmin]", "go",
                           "EXEC sp_addsrvrolemember [sa], [sysadmin]", "go"}));
    // Ticks web_login (row 3) and unticks BUILTIN\Administrators (row 1). The script still follows
    // grid order, so the drop comes first.
    Flip(role->grdMember, 1, 3);
    Flip(role->grdMember, 1, 1);
    QStringList lines;
    role->MakeAlterScript(lines);
    EXPECT_EQ(lines, QStringList({"EXEC sp_dropsrvrolemember [BUILTIN\\Administrators], [sysadmin]",
                                  "go", "EXEC sp_addsrvrolemember [web_login], [sysadmin]", "go"}));
    server->clearRecorded();
    role->Compile(role);
    EXPECT_EQ(Sent().mid(0, 2),
              QStringList({"EXEC sp_dropsrvrolemember [BUILTIN\\Administrators], [sysadmin]",
                           "EXEC sp_addsrvrolemember [web_login], [sysadmin]"}));
}

TEST_F(RoleWindowTest, NewRoleNeedsOwnerAndNameAndBecomesTheRoleItCreated)
{
    // Supplies the member list read for a role with an empty name.
    MemberRule("", {{"guest", "1", "0", "0", "0", "0"}, {"sales_clerk", "1", "0", "0", "0", "0"}});
    AppReader();
    OpenAt();
    // An empty name opens a new-role window.
    TfrmRole *role = OpenRole("", "SalesDB", "");
    ASSERT_NE(role, nullptr);
    EXPECT_TRUE(role->IsNew());
    EXPECT_EQ(role->windowTitle(), "ROLE - 新規");
    EXPECT_TRUE(role->pnlName->isEnabled());
    EXPECT_FALSE(role->ResourcePageShown());
    EXPECT_FALSE(role->actDelete->isEnabled());
    EXPECT_EQ(role->grdSchema->Rows(3), QStringList({"", "sales", "app_reader"}));

    server->clearRecorded();
    // Compile checks the owner field before the name. Neither check sends anything, and the role
    // stays new.
    role->Compile(role);
    EXPECT_EQ(boxes.last(), "スキーマ名を入力して下さい。");
    // The text of this field becomes the AUTHORIZATION owner in CREATE ROLE.
    role->cmbSchema->SetText("dbo");
    role->Compile(role);
    EXPECT_EQ(boxes.last(), "名前を入力して下さい。");
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_TRUE(role->IsNew());

    role->txtName->setText("app_reader");
    Flip(role->grdMember, 2, RowOf(role->grdMember, 0, "sales_clerk"));
    Flip(role->grdSchema, 0, RowOf(role->grdSchema, 1, "hr"));
    EXPECT_TRUE(role->Changed());
    server->clearRecorded();
    // The create runs as one unit: CREATE ROLE, then the ticked member, then the ticked schema.
    role->Compile(role);
    EXPECT_EQ(Sent().mid(0, 4),
              QStringList({"use [SalesDB]", "CREATE ROLE [app_reader] AUTHORIZATION [dbo]",
                           "EXEC sp_addrolemember [app_reader], [sales_clerk]",
                           "ALTER AUTHORIZATION ON SCHEMA::[hr] TO [app_reader]"}));
    // After a successful create, the window becomes the created role: its title, a locked name,
    // the permission page and delete.
    EXPECT_FALSE(role->IsNew());
    EXPECT_EQ(role->windowTitle(), "ROLE - app_reader @ " + Host() + ".SalesDB");
    EXPECT_FALSE(role->pnlName->isEnabled());
    EXPECT_TRUE(role->ResourcePageShown());
    EXPECT_TRUE(role->actDelete->isEnabled());
}

TEST_F(RoleWindowTest, LeavingAChangedPageAsksFirst)
{
    AppReader();
    OpenAt();
    TfrmRole *role = OpenRole("app_reader");
    ASSERT_NE(role, nullptr);
    const int guest = RowOf(role->grdMember, 0, "guest");
    Flip(role->grdMember, 2, guest);

    // Cancel refuses the switch, leaving the window on page 0 with the edit kept.
    answers.enqueue(IDCANCEL);
    role->pagObject->setCurrentIndex(1);
    EXPECT_EQ(boxes.last(), "情報が変更されています。コンパイルしますか？");
    EXPECT_EQ(role->pagObject->currentIndex(), 0);
    EXPECT_TRUE(role->Changed());

    // Yes compiles the page being left, then the switch goes on.
    server->clearRecorded();
    // Yes compiles the page being left before switching.
    answers.enqueue(IDYES);
    role->pagObject->setCurrentIndex(1);
    EXPECT_EQ(role->pagObject->currentIndex(), 1);
    EXPECT_FALSE(Sent("^EXEC sp_addrolemember \\[app_reader\\], \\[guest\\]$").isEmpty());

    // No discards the edit.
    role->txtSource->setText("-- typed");
    server->clearRecorded();
    // No discards the edit and switches without running the typed text.
    answers.enqueue(IDNO);
    role->pagObject->setCurrentIndex(0);
    EXPECT_EQ(role->pagObject->currentIndex(), 0);
    EXPECT_FALSE(role->Changed());
    EXPECT_TRUE(Sent("typed").isEmpty());

    // The reload question: No keeps the edit.
    Flip(role->grdMember, 2, guest);
    // A reload with pending edits asks first. No keeps the edit; Yes reloads and clears it.
    answers.enqueue(IDNO);
    role->Reload(role);
    EXPECT_EQ(boxes.last(), "全ての変更を取り消しますか？");
    EXPECT_TRUE(role->Changed());
    answers.enqueue(IDYES);
    role->Reload(role);
    EXPECT_FALSE(role->Changed());
}

TEST_F(RoleWindowTest, DeleteDropsTheRoleAndClosesTheWindow)
{
    AppReader();
    OpenAt();
    TfrmRole *role = OpenRole("app_reader");
    ASSERT_NE(role, nullptr);
    QPointer<TfrmRole> guard(role);
    // No at the delete question sends nothing.
    answers.enqueue(IDNO);
    role->actDelete->trigger();
    EXPECT_TRUE(Sent("DROP ROLE").isEmpty());
    server->clearRecorded();
    boxes.clear();
    answers.enqueue(IDYES);
    role->actDelete->trigger();
    // Yes sends the drop as one batch with the use line, shows the done notice, and the window is
    // deleted once deferred deletes run.
    EXPECT_EQ(Sent(), QStringList({"use [SalesDB]\r\n DROP ROLE [app_reader]"}));
    EXPECT_EQ(boxes,
              QStringList({"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}));
    ProcessDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(RoleWindowTest, MissingRoleEndsTheOpeningWithTheLoadError)
{
    // Makes the first read of the role fail with error 15014.
    Rule(fixture::Fails("^EXEC sp_helprole ", 15014,
                        "The role 'gone' does not exist in the current database."));
    OpenAt();
    // The failed read ends the opening: it returns null, shows one message, and leaves no role
    // window open.
    EXPECT_EQ(OpenRole("gone"), nullptr);
    EXPECT_EQ(boxes, QStringList({"定義情報を読み込めませんでした。"}));
    for (QWidget *child : frmMain->MdiChildren())
        EXPECT_EQ(qobject_cast<TfrmRole *>(child), nullptr);
    // In script mode silently, with nothing written.
    boxes.clear();
    // In script mode the same failure writes nothing and shows no message.
    EXPECT_EQ(Script([&](QIODevice *stream) {
                  TfrmRole::CreateScript(window, stream, "gone", "dbo", "SalesDB");
              }),
              QString());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(RoleWindowTest, ScriptConstructorsWriteCreateDropAndPermissionScripts)
{
    AppReader();
    OpenAt();
    const auto create = [&](const QString &name, const QString &database) {
        return Script([&](QIODevice *stream) {
            TfrmRole::CreateScript(window, stream, name, "dbo", database);
        });
    };
    const auto grants = [&](const QString &name, const QString &database) {
        return Script([&](QIODevice *stream) {
            TfrmRole::CreateGrantScript(window, stream, name, "dbo", database);
        });
    };
    // Database option 0 writes the use line even for the connection's own database.
    ScriptOption.Database = 0;
    EXPECT_EQ(create("app_reader", "SalesDB"),
              "use [SalesDB]\r\ngo\r\nCREATE ROLE [app_reader] AUTHORIZATION [dbo]\r\ngo\r\n"
              "EXEC sp_addrolemember [app_reader], [CORP\\dev]\r\ngo\r\n"
              "EXEC sp_addrolemember [app_reader], [sales_clerk]\r\ngo\r\n"
              "ALTER AUTHORIZATION ON SCHEMA::[sales] TO [app_reader]\r\ngo\r\n");
    // With Drop set, CreateScript writes only the drop, without the create.
    ScriptOption.Drop = true;
    EXPECT_EQ(create("app_reader", "SalesDB"),
              "use [SalesDB]\r\ngo\r\nDROP ROLE [app_reader]\r\ngo\r\n");
    // The connection's own database needs no "use" under option 1.
    ScriptOption.Database = 1;
    EXPECT_EQ(create("app_reader", "SalesDB"), "DROP ROLE [app_reader]\r\ngo\r\n");
    ScriptOption.Drop = false;
    // Option 3 writes the permission script without a use line. The W and G states become a grant
    // with and without grant option.
    ScriptOption.Database = 3;
    EXPECT_EQ(grants("app_reader", "SalesDB"),
              "GRANT ALTER ON USER::[sales_clerk] TO [app_reader] WITH GRANT OPTION\r\ngo\r\n"
              "GRANT SELECT ON SCHEMA::[sales] TO [app_reader]\r\ngo\r\n");

    // Through the object list window's script writer, drop first.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ScriptOption.Drop = true;
    // The object-list writer with drop writes the drop and then the create, and it leaves
    // ScriptOption.Drop as it found it.
    window->WriteObjectScript(68, "SalesDB", true, QString(), QString(), &buffer, "app_reader",
                              "dbo");
    EXPECT_TRUE(QString::fromUtf8(buffer.data())
                    .startsWith("DROP ROLE [app_reader]\r\ngo\r\nCREATE ROLE [app_reader]"));
    EXPECT_TRUE(ScriptOption.Drop);
}

TEST_F(RoleWindowTest, Version8UsesTheRoleProceduresAndHasNoSchemasOrPermissions)
{
    RoleRules("app_reader", kMembers, {});
    Accepts("^(EXEC sp_droprole |COMMIT)");
    // On this older server version there are no schemas, and roles are made with the role
    // procedures.
    OpenAt("8.00.2039");
    TfrmRole *role = OpenRole("app_reader");
    ASSERT_NE(role, nullptr);
    EXPECT_FALSE(role->SchemaPanelShown());
    EXPECT_FALSE(role->ResourcePageShown());
    // The schema query is never sent, so the schema panel stays hidden.
    EXPECT_TRUE(Sent("sys\\.schemas").isEmpty());
    // sp_addrole takes the role name first and the owner second.
    EXPECT_EQ(role->SourceLines().mid(0, 4),
              QStringList({"use [SalesDB]", "go", "EXEC sp_addrole [app_reader], [dbo]", "go"}));
    // The permission script is empty on this server version.
    EXPECT_EQ(Script([&](QIODevice *stream) {
                  TfrmRole::CreateGrantScript(window, stream, "app_reader", "dbo", "SalesDB");
              }),
              QString());
    // Option 2 with Drop gives sp_droprole without a use line.
    ScriptOption.Database = 2;
    ScriptOption.Drop = true;
    EXPECT_EQ(Script([&](QIODevice *stream) {
                  TfrmRole::CreateScript(window, stream, "app_reader", "dbo", "SalesDB");
              }),
              "EXEC sp_droprole [app_reader]\r\ngo\r\n");

    // Delete: the unit of work is closed around sp_droprole.
    TdvSQLConnection *connection = window->DataModule->Connection;
    // Opens a transaction so that delete commits before the drop and, with AutoTran, starts a new
    // one after it.
    connection->startTransaction(connection->TransDesc);
    AppOption.AutoTran = true;
    server->clearRecorded();
    answers.enqueue(IDYES);
    role->actDeleteExecute();
    EXPECT_EQ(Sent(),
              QStringList({"COMMIT TRANSACTION", "use [SalesDB]\r\n EXEC sp_droprole [app_reader]",
                           "BEGIN TRANSACTION"}));
}

TEST_F(RoleWindowTest, WindowSizeIsKeptUnderGuiRole)
{
    AppReader();
    OpenAt();
    TfrmRole *role = OpenRole("app_reader");
    ASSERT_NE(role, nullptr);
    QWidget *frame = role->parentWidget();
    ASSERT_NE(frame, nullptr);
    // Closing the frame stores its size under the GUI ROLE registry key, and the next window
    // opened for the role gets that size back.
    frame->resize(700, 430);
    frame->close();
    ProcessDeletes();
    ASSERT_TRUE(AppRegistry->OpenKey("\\Software\\Korvane\\DVSR\\GUI\\ROLE", false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("Width", 0), 700);
    EXPECT_EQ(AppRegistry->ReadIntegerDef("Height", 0), 430);
    AppRegistry->CloseKey();
    role = OpenRole("app_reader");
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->parentWidget()->size(), QSize(700, 430));
}
