// The database user editor: the locking rules of the built-in users, the orphan repair, the
// create, alter and drop scripts of both server generations, compile, delete and script
// output.
#include "principal_fixture.h"

#include "programmables/fuser.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "tables/rstorage.h"

#include <QAction>
#include <QBuffer>
#include <QTabWidget>

using fixture::Lit;

// Test fixture for the user window on SalesDB, with catalog rules for six users, the schemas, the
// server logins, one user's permissions and the statements a compile or delete sends. Its helpers
// open a user window, build a script through a member pointer, and write the object script of a
// user to a buffer.
class UserWindowTest : public PrincipalTest
{
protected:
    // The users of SalesDB (name, login, default schema); the schemas and their owners.
    void SetUp() override
    {
        // The base setup must run first: it registers the windows and the message box answerer
        // that the rules and tests below rely on.
        PrincipalTest::SetUp();
        // Each row holds a user name, its login and its default schema. An empty login marks a
        // user without one (orphan, guest, sys), and sys and INFORMATION_SCHEMA also have no
        // default schema.
        const QList<QStringList> users = {{"report_app", "report_login", "sales"},
                                          {"orphan", "", "dbo"},
                                          {"dbo", "sa", "dbo"},
                                          {"guest", "", "guest"},
                                          {"sys", "", ""},
                                          {"INFORMATION_SCHEMA", "", ""}};
        // Each pattern ends with "$" right after the quoted name, so a row answers only the read
        // of that exact user.
        for (const QStringList &user : users)
            Rule(
                fixture::Answer("FROM (sys\\.database_principals|sysusers) AS u WHERE .*u\\.name = "
                                    + Lit(user.at(0)) + "$",
                                {fixture::Table({"login", "schema"}, {user.mid(1)})}));
        // A name not in the list gets an empty table, which is the case of the new user opened
        // with an empty name.
        Rule(fixture::Answer("FROM (sys\\.database_principals|sysusers) AS u WHERE .*u\\.name = ",
                             {fixture::Table({"login", "schema"}, {})}));
        // dbo owns dbo and sales, and report_app owns reports; these ownerships decide the ticked
        // schema rows and the ALTER AUTHORIZATION lines expected later.
        Rule(fixture::Answer(
            "^SELECT sc\\.name, ow\\.name from sys\\.schemas sc ",
            {fixture::Table({"name", "name"},
                            {{"dbo", "dbo"}, {"reports", "report_app"}, {"sales", "dbo"}})}));
        // Two logins, which is what the login box counts after its drop-down.
        Rule(fixture::Answer("^select o\\.(login)?name from (sys\\.server_principals|syslogins)",
                             {fixture::Table({"name"}, {{"report_login"}, {"sa"}})}));
        ResourceRule("report_app", {{"sales", "1", "1"}});
        // This pattern names no grantee, so it answers any other principal with sales and a
        // has-permissions flag of 0.
        Rule(fixture::Answer(
            "as ResName, '0' as ResType.*sys\\.database_principals o ",
            {fixture::Table({"ResName", "ResType", "HasPerms"}, {{"sales", "1", "0"}})}));
        // This is the one permission row of report_app on sales; the grant script test turns it
        // into GRANT SELECT ON SCHEMA::[sales].
        StateRule("3", "report_app", "sales", {{"G", "dbo", "SELECT"}});
        NoStates();
        // These statements are answered as done. The last alternative covers the single batches
        // that delete sends, "use [SalesDB]" followed by the drop or the revoke.
        Accepts("^(CREATE USER |ALTER USER |DROP USER |EXEC sp_|ALTER AUTHORIZATION |GRANT "
                "|use \\[SalesDB\\]\\s+(DROP USER|EXEC sp_revokedbaccess))");
    }
    // Opens through the object list window with type code 3; an empty name opens a new user, and
    // page picks the starting tab.
    TfrmUser *OpenUser(const QString &name, int page = 0)
    {
        return qobject_cast<TfrmUser *>(
            window->OpenObjectWindow(3, "SalesDB", 0, false, page, name, QString()));
    }
    // Calls one of the const script builders (create, alter, drop) into a fresh list, so each call
    // starts empty.
    static QStringList Lines(const TfrmUser *user, void (TfrmUser::*make)(QStringList &) const)
    {
        QStringList lines;
        (user->*make)(lines);
        return lines;
    }
    // The result depends on the global ScriptOption at the time of the call; it is empty when
    // nothing is written.
    QString Script(const QString &name)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        window->WriteObjectScript(3, "SalesDB", false, QString(), QString(), &buffer, name,
                                  QString());
        return QString::fromUtf8(buffer.data());
    }
};

TEST_F(UserWindowTest, UserShowsItsLoginSchemasAndPermissionsAndAltersThem)
{
    OpenAt();
    TfrmUser *user = OpenUser("report_app");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->windowTitle(), "USER - report_app @ " + Host() + ".SalesDB");
    // The default version is 9, so the read goes to sys.database_principals with the name as an N
    // literal.
    EXPECT_EQ(Sent().first(),
              "use [SalesDB]\r\nselect suser_sname(u.sid), u.default_schema_name FROM "
              "sys.database_principals AS u WHERE u.type in ('U', 'S', 'G', 'C', 'K') and u.name "
              "= N'report_app'");
    EXPECT_EQ(user->LoginName(), "report_login");
    EXPECT_EQ(user->DefaultSchema(), "sales");
    // An existing user that has a login cannot change it, while its default schema stays editable.
    EXPECT_FALSE(user->pnlLogin->isEnabled());
    EXPECT_TRUE(user->pnlDefSchema->isEnabled());
    EXPECT_TRUE(user->ResourcePageShown());
    EXPECT_TRUE(user->SourcePageShown());
    // Row 2 is reports, ticked because report_app owns it; rows follow the schema order dbo,
    // reports, sales.
    EXPECT_EQ(user->grdSchema->Rows(2), QStringList({"1", "reports", "report_app"}));
    EXPECT_EQ(user->Grants().size(), 1);
    EXPECT_FALSE(user->Changed());

    // The login box offers the server's logins.
    server->clearRecorded();
    user->cmbLogin->OnDropDown();
    EXPECT_EQ(user->cmbLogin->count(), 2);
    EXPECT_EQ(Sent().first(), "use [master]\r\nselect o.name from sys.server_principals o where "
                              "o.type in ('U', 'G', 'S', 'C', 'K') AND o.principal_id not "
                              "between 101 and 255 AND o.name <> N'##MS_AgentSigningCertificate##' "
                              "order by o.name");

    // The default schema is restated at every compile; a schema ticked away goes to dbo.
    EXPECT_EQ(Lines(user, &TfrmUser::MakeAlterScript),
              QStringList({"use [SalesDB]", "go",
                           "ALTER USER [report_app] WITH DEFAULT_SCHEMA = [sales]", "go"}));
    // Column 0 is the tick: reports (row 2) is given up and sales (row 3) is taken.
    user->grdSchema->SetChecked(0, 2, false);
    user->grdSchema->SetChecked(0, 3, true);
    EXPECT_TRUE(user->Changed());
    server->clearRecorded();
    user->Compile(user);
    // A schema given up goes back to dbo, and a schema taken is handed to this user.
    EXPECT_EQ(Sent().mid(0, 4),
              QStringList({"use [SalesDB]", "ALTER USER [report_app] WITH DEFAULT_SCHEMA = [sales]",
                           "ALTER AUTHORIZATION ON SCHEMA::[reports] TO [dbo]",
                           "ALTER AUTHORIZATION ON SCHEMA::[sales] TO [report_app]"}));
    // The answerer records every box, so an empty list means the compile showed none.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();

    // The create script of the source page; compiling there drops the user first.
    user->pagObject->setCurrentWidget(user->tabSource);
    EXPECT_EQ(
        user->SourceLines(),
        QStringList({"use [SalesDB]", "go",
                     "CREATE USER [report_app] FOR LOGIN [report_login] WITH "
                     "DEFAULT_SCHEMA = [sales]",
                     "go", "ALTER AUTHORIZATION ON SCHEMA::[reports] TO [report_app]", "go"}));
    server->clearRecorded();
    user->Compile(user);
    // The second "use" starts the create script that follows the drop.
    EXPECT_EQ(Sent().mid(0, 3),
              QStringList({"use [SalesDB]", "DROP USER [report_app]", "use [SalesDB]"}));

    // Delete.
    answers.enqueue(IDYES);
    server->clearRecorded();
    user->actDelete->trigger();
    ProcessDeletes();
    // Only batches containing the text are kept; use and drop travel in one batch joined by CR LF.
    EXPECT_EQ(Sent("DROP USER"), QStringList({"use [SalesDB]\r\n DROP USER [report_app]"}));
}

TEST_F(UserWindowTest, BuiltInUsersKeepTheirLoginAndMostTheirDefaultSchema)
{
    OpenAt();
    // For each built-in user and the orphan, this says whether the login panel and the default
    // schema panel may be edited.
    const struct
    {
        const char *name;
        bool login;
        bool schema;
    } cases[] = {{"dbo", false, false},
                 {"guest", false, true},
                 {"sys", false, false},
                 {"INFORMATION_SCHEMA", false, false},
                 {"orphan", true, true}};
    for (const auto &c : cases) {
        TfrmUser *user = OpenUser(c.name);
        ASSERT_NE(user, nullptr) << c.name;
        EXPECT_EQ(user->pnlLogin->isEnabled(), c.login) << c.name;
        EXPECT_EQ(user->pnlDefSchema->isEnabled(), c.schema) << c.name;
        // The frame around the form is closed, and pending deletions are processed before the next
        // window opens.
        user->parentWidget()->close();
        ProcessDeletes();
    }

    // dbo's create script only hands out its schemas.
    TfrmUser *dbo = OpenUser("dbo");
    ASSERT_NE(dbo, nullptr);
    // dbo gets no CREATE USER line, only the authorization of the two schemas rule 41 gives it.
    EXPECT_EQ(Lines(dbo, &TfrmUser::MakeCreateScript),
              QStringList({"use [SalesDB]", "go", "ALTER AUTHORIZATION ON SCHEMA::[dbo] TO [dbo]",
                           "go", "ALTER AUTHORIZATION ON SCHEMA::[sales] TO [dbo]", "go"}));
    // dbo keeps the schemas it owns.
    dbo->grdSchema->SetChecked(0, 1, false);
    EXPECT_TRUE(dbo->grdSchema->GetChecked(0, 1));
    EXPECT_FALSE(dbo->Changed());

    // An orphaned user gets its login back.
    TfrmUser *orphan = OpenUser("orphan");
    ASSERT_NE(orphan, nullptr);
    // With no login chosen, the compile stops at the box asking for a login name.
    orphan->Compile(orphan);
    EXPECT_EQ(boxes, QStringList({"ログイン名を入力して下さい。"}));
    orphan->cmbLogin->SetText("report_login");
    // A login picked for an orphan is linked with sp_change_users_login update_one before the
    // default schema is restated.
    EXPECT_EQ(Lines(orphan, &TfrmUser::MakeAlterScript),
              QStringList({"use [SalesDB]", "go",
                           "EXEC sp_change_users_login update_one, [orphan], [report_login]", "go",
                           "ALTER USER [orphan] WITH DEFAULT_SCHEMA = [dbo]", "go"}));
    // Its script has no login to name; an empty default schema is left out.
    ScriptOption.Database = 3;
    // The orphan's empty login turns into WITHOUT LOGIN in its script.
    EXPECT_EQ(Script("orphan").toStdString(),
              "CREATE USER [orphan] WITHOUT LOGIN WITH DEFAULT_SCHEMA = [dbo]\r\ngo\r\n");
    EXPECT_EQ(Script("sys").toStdString(), "");
    // The permission script of a user.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The grant line is written to the buffer before EAbort is thrown, so the content is checked
    // after the throw.
    EXPECT_THROW(TfrmUser::CreateGrantScript(window, &buffer, "report_app", "SalesDB"), EAbort);
    EXPECT_EQ(buffer.data().toStdString(),
              "GRANT SELECT ON SCHEMA::[sales] TO [report_app]\r\ngo\r\n");
}

TEST_F(UserWindowTest, NewUserIsCreatedForItsLogin)
{
    OpenAt();
    // An empty name opens a new user: its login is editable, and the resource and source pages are
    // hidden.
    TfrmUser *user = OpenUser(QString());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->windowTitle(), "USER - 新規");
    EXPECT_TRUE(user->pnlLogin->isEnabled());
    EXPECT_FALSE(user->ResourcePageShown());
    EXPECT_FALSE(user->SourcePageShown());
    EXPECT_EQ(user->grdSchema->RowCount(), 2);
    user->txtName->setText("auditor");
    user->Compile(user);
    EXPECT_EQ(boxes, QStringList({"ログイン名を入力して下さい。"}));
    user->cmbLogin->SetText("report_login");
    // No default schema: the server's default.
    EXPECT_EQ(Lines(user, &TfrmUser::MakeCreateScript),
              QStringList(
                  {"use [SalesDB]", "go", "CREATE USER [auditor] FOR LOGIN [report_login]", "go"}));
    user->cmbDefSchema->SetText("sales");
    server->clearRecorded();
    user->Compile(user);
    EXPECT_EQ(Sent("CREATE USER"), QStringList({"CREATE USER [auditor] FOR LOGIN [report_login] "
                                                "WITH DEFAULT_SCHEMA = [sales]"}));
    // After a successful create, the window treats the user as existing.
    EXPECT_FALSE(user->IsNew());
}

TEST_F(UserWindowTest, Version8GrantsAndRevokesDatabaseAccess)
{
    // A version 8 server reads sysusers and hides the default schema and right-hand panels.
    OpenAt("8.00.2039");
    TfrmUser *user = OpenUser("report_app");
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(Sent().first().contains("FROM sysusers AS u"));
    EXPECT_FALSE(user->pnlDefSchema->isVisibleTo(user));
    EXPECT_FALSE(user->pnlRight->isVisibleTo(user));
    EXPECT_FALSE(user->ResourcePageShown());
    EXPECT_EQ(Lines(user, &TfrmUser::MakeCreateScript),
              QStringList({"use [SalesDB]", "go",
                           "EXEC sp_grantdbaccess [report_login], [report_app]", "go"}));
    EXPECT_EQ(Lines(user, &TfrmUser::MakeDropScript),
              QStringList({"use [SalesDB]", "go", "EXEC sp_revokedbaccess [report_app]", "go"}));
    // There is nothing to alter on version 8, so the alter script is empty.
    EXPECT_TRUE(Lines(user, &TfrmUser::MakeAlterScript).isEmpty());
    answers.enqueue(IDYES);
    server->clearRecorded();
    user->actDelete->trigger();
    ProcessDeletes();
    // On version 8, delete revokes database access instead of sending DROP USER.
    EXPECT_EQ(Sent("sp_revokedbaccess"),
              QStringList({"use [SalesDB]\r\n EXEC sp_revokedbaccess [report_app]"}));
}
