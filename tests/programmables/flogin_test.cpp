// The login editor: the password placeholder and checks, unlock, the authentication kind that
// an existing login keeps, the user mapping, the scripts of both server generations, the
// masked password of the preview and the execution log, the source page's password clauses
// and script output with the password hash.
#include "principal_fixture.h"

#include "programmables/flogin.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "tables/rstorage.h"

#include <QAction>
#include <QBuffer>
#include <QTabWidget>
#include <QTimer>

using fixture::Lit;

namespace {

// Finds the mapping grid row whose first cell is the database name, starting from row 1. It
// returns -1 when there is none, which callers reject with ASSERT_GT.
int RowOf(TdvStringGrid *grid, const QString &database)
{
    for (int row = 1; row < grid->RowCount(); ++row)
        if (grid->Cells(0, row) == database)
            return row;
    return -1;
}

// One-row answer to a hash query; both values travel as text.
sample::ResultSet HashTable(const QString &hash, const QString &sid)
{
    sample::ResultSet set;
    set.columns << sample::Column{"password_hash", "varbinary(256)"}
                << sample::Column{"sid", "varbinary(85)"};
    set.rows << QVariantList{hash, sid};
    return set;
}

} // namespace

// Answers for four logins, their properties, the user mapping of web_login and its password
// hashes, plus acceptance of the login and user statements.
class LoginWindowTest : public PrincipalTest
{
protected:
    void SetUp() override
    {
        PrincipalTest::SetUp();
        // Logins: name, type, default database, language, disabled; policy, expiration, lock.
        const QList<QStringList> logins = {{"web_login", "2", "SalesDB", "us_english", "0"},
                                           {"locked_login", "2", "master", "", "0"},
                                           {"app_login", "2", "master", "us_english", "0"},
                                           {"CORP\\tanaka", "1", "HRDB", "us_english", "1"}};
        // Each rule is matched by the quoted login name at the end of the login query, and answers
        // with the rest of that login's fields. A login with type 1 and off flag 1 is written as a
        // Windows login followed by DISABLE in the script test.
        for (const QStringList &login : logins)
            Rule(fixture::Answer("end as logintype, .*o\\.name = " + Lit(login.at(0)) + ";$",
                                 {fixture::Table({"t", "db", "alias", "off"}, {login.mid(1)})}));
        // Any other login query gets an empty table.
        Rule(fixture::Answer("end as logintype, ",
                             {fixture::Table({"t", "db", "alias", "off"}, {})}));
        // Only locked_login reports lock 1, which makes the lock box visible. The broader rule
        // below gives every other login policy 1, which is why web_login shows CHECK_POLICY ON.
        Rule(fixture::Answer("LOGINPROPERTY\\(" + Lit("locked_login"),
                             {fixture::Table({"p", "e", "l"}, {{"0", "0", "1"}})}));
        Rule(fixture::Answer("LOGINPROPERTY\\(",
                             {fixture::Table({"p", "e", "l"}, {{"1", "0", "0"}})}));
        // The user of web_login in SalesDB.
        sample::Rule mapped = fixture::Answer(
            "SELECT u\\.name, u\\.default_schema_name .*suser_sid\\(" + Lit("web_login"),
            {fixture::Table({"name", "schema"}, {{"sales_clerk", "sales"}})});
        // Tying the rule to SalesDB leaves web_login unmapped everywhere else, so the HRDB row of
        // the grid stays empty.
        mapped.database = "SalesDB";
        Rule(mapped);
        // The sysusers form of the mapping query has no schema column, matching the three-column
        // grid of a version 8 server.
        mapped = fixture::Answer("SELECT u\\.name FROM sysusers.*suser_sid\\(" + Lit("web_login"),
                                 {fixture::Table({"name"}, {{"sales_clerk"}})});
        mapped.database = "SalesDB";
        Rule(mapped);
        // Mapping queries that the rules above do not answer return no rows.
        Rule(fixture::Answer("suser_sid\\(", {fixture::Table({"name", "schema"}, {})}));
        // sys.sql_logins gives the hash that script output writes as HASHED; the syslogins hash
        // below appears in the version 8 sp_addlogin script.
        Rule(fixture::Answer("from sys\\.sql_logins where name = " + Lit("web_login"),
                             {HashTable("0x0200ABCDEF", "0x1234")}));
        Rule(fixture::Answer("from master\\.dbo\\.syslogins where name = " + Lit("web_login"),
                             {HashTable("0x01004F", "0x1234")}));
        // For any other login, the hash read fails with error 229. This is why locked_login's
        // script marks its password as unreadable.
        Rule(fixture::Fails("from sys\\.sql_logins where name = ", 229,
                            "The SELECT permission was denied."));
        Rule(fixture::Answer("syslanguages where langid = @@default_langid$",
                             {fixture::Table({"alias"}, {{"us_english"}})}));
        // A single server resource named SAMPLE with permissions, the item that the permissions
        // page lists.
        Rule(fixture::Answer(
            "as ResName, '0' as ResType.*sys\\.server_permissions perm",
            {fixture::Table({"ResName", "ResType", "HasPerms"}, {{"SAMPLE", "0", "1"}})}));
        NoStates();
        // Statements that begin with these words are accepted by the server.
        Accepts("^(CREATE LOGIN |ALTER LOGIN |DROP LOGIN |CREATE USER |DROP USER |ALTER USER "
                "|EXEC sp_)");
    }
    // An EAbort while opening becomes nullptr. The page argument chooses the first page shown, and
    // the source page test passes 1.
    TfrmLogin *OpenLogin(const QString &name, int page = 0)
    {
        try {
            return TfrmLogin::Create(window, name, page);
        } catch (const EAbort &) {
            return nullptr;
        }
    }
    // Calls one of the const script builders through a member pointer, always with false as its
    // flag.
    static QStringList Lines(const TfrmLogin *login,
                             void (TfrmLogin::*make)(QStringList &, bool) const)
    {
        QStringList lines;
        (login->*make)(lines, false);
        return lines;
    }
    // Writes the object script of the named login into memory and decodes it as UTF-8, so
    // whole-script text can be compared.
    QString Script(const QString &name)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        window->WriteObjectScript(120, QString(), false, QString(), QString(), &buffer, name,
                                  QString());
        return QString::fromUtf8(buffer.data());
    }
    // setText does not emit textEdited, so the signal is emitted by hand to reach the handlers
    // that react to typing.
    static void Type(TdvStrEdit *edit, const QString &text)
    {
        edit->setText(text);
        emit edit->textEdited(text);
    }
};

// An untouched password of ten blanks stands for the stored one and never produces a PASSWORD
// clause.
TEST_F(LoginWindowTest, ExistingSqlLoginKeepsItsPasswordUntilOneIsTyped)
{
    OpenAt();
    TfrmLogin *login = OpenLogin("web_login");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->windowTitle(), "LOGIN - web_login @ " + Host() + ".SalesDB");
    EXPECT_EQ(login->txtPassword1->text(), QString(10, u' '));
    EXPECT_EQ(login->txtPassword2->text(), QString(10, u' '));
    EXPECT_TRUE(login->rdoSQL->isChecked());
    EXPECT_EQ(login->cmbDatabase->Text(), "SalesDB");
    EXPECT_EQ(login->cmbLanguage->Text(), "us_english");
    EXPECT_TRUE(login->chkPassPolicy->isChecked());
    // The lock box stays hidden, because web_login reports lock 0.
    EXPECT_FALSE(login->chkLock->isVisibleTo(login));
    EXPECT_FALSE(login->pnlName->isEnabled());
    EXPECT_TRUE(login->ResourcePageShown());
    EXPECT_FALSE(login->Changed());
    const int sales = RowOf(login->grdUser, "SalesDB");
    ASSERT_GT(sales, 0);
    // A grid row holds the database, the mapped tick, the user and its default schema.
    EXPECT_EQ(login->grdUser->Rows(sales), QStringList({"SalesDB", "1", "sales_clerk", "sales"}));
    EXPECT_EQ(login->grdUser->Rows(RowOf(login->grdUser, "HRDB")),
              QStringList({"HRDB", "", "", ""}));

    // The kind of authentication stays.
    login->rdoWIN->click();
    EXPECT_TRUE(login->rdoSQL->isChecked());

    // Untouched: no password line and no question.
    const QStringList restated{
        "ALTER LOGIN [web_login] WITH",         "    DEFAULT_DATABASE = [SalesDB]",
        "    ,DEFAULT_LANGUAGE = [us_english]", "    ,CHECK_POLICY     = ON",
        "    ,CHECK_EXPIRATION = OFF",          "go"};
    EXPECT_EQ(Lines(login, &TfrmLogin::MakeAlterScript), restated);
    server->clearRecorded();
    login->Compile(login);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();
    EXPECT_EQ(Sent("^ALTER LOGIN").size(), 1);
    EXPECT_FALSE(Sent("^ALTER LOGIN").first().contains("PASSWORD"));

    // Two different passwords are refused.
    Type(login->txtPassword1, "abc");
    Type(login->txtPassword2, "abd");
    EXPECT_TRUE(login->Changed());
    login->Compile(login);
    EXPECT_EQ(boxes, QStringList({"パスワードが一致しません。"}));

    // The policy box carries the expiration box with it.
    login->chkPassPolicy->click();
    EXPECT_FALSE(login->chkPassPeriod->isEnabled());
    login->chkPassPolicy->click();
    EXPECT_TRUE(login->chkPassPeriod->isEnabled());
    EXPECT_TRUE(login->chkPassPeriod->isChecked());
}

TEST_F(LoginWindowTest, UserMappingWritesTheUseLineAndTheUserStatements)
{
    OpenAt();
    TfrmLogin *login = OpenLogin("web_login");
    ASSERT_NE(login, nullptr);
    TdvStringGrid *grid = login->grdUser;
    const int hr = RowOf(grid, "HRDB");
    const int sales = RowOf(grid, "SalesDB");
    // Ticking a database proposes the login name as user and dbo as schema; unticking clears all
    // three cells.
    grid->SetChecked(1, hr, true);
    EXPECT_EQ(grid->Rows(hr), QStringList({"HRDB", "1", "web_login", "dbo"}));
    grid->SetChecked(1, sales, false);
    EXPECT_EQ(grid->Rows(sales), QStringList({"SalesDB", "", "", ""}));
    EXPECT_TRUE(login->Changed());
    QStringList lines = Lines(login, &TfrmLogin::MakeAlterScript);
    // mid(6) skips the six restated ALTER LOGIN lines of the previous test, so only the
    // per-database blocks are compared.
    EXPECT_EQ(lines.mid(6),
              QStringList({"use [HRDB]", "go",
                           "CREATE USER [web_login] FOR LOGIN [web_login] WITH "
                           "DEFAULT_SCHEMA = [dbo]",
                           "go", "use [SalesDB]", "go", "DROP USER [sales_clerk]", "go"}));

    // A renamed user of a mapped database.
    grid->SetChecked(1, hr, false);
    grid->SetChecked(1, sales, true);
    // Changing the user cell of a mapped database gives ALTER USER with NAME, instead of a drop
    // and a create.
    grid->SetCells(2, sales, "clerk");
    grid->SetCells(3, sales, "sales");
    lines = Lines(login, &TfrmLogin::MakeAlterScript);
    EXPECT_EQ(lines.mid(6), QStringList({"use [SalesDB]", "go",
                                         "ALTER USER [sales_clerk] WITH NAME = [clerk], "
                                         "DEFAULT_SCHEMA = [sales]",
                                         "go"}));
    server->clearRecorded();
    login->Compile(login);
    EXPECT_EQ(Sent("^ALTER USER"),
              QStringList({"ALTER USER [sales_clerk] WITH NAME = [clerk], DEFAULT_SCHEMA = "
                           "[sales]"}));
}

TEST_F(LoginWindowTest, TypedPasswordReachesOnlyTheServer)
{
    OpenAt();
    // ShowDDL brings up the preview dialog first. CloseDDL false keeps the execution window open,
    // so the timer can read its log.
    AppOption.ShowDDL = true;
    AppOption.CloseDDL = false;
    QString preview;
    // Each preview is accepted unchanged after its text is kept for the mask checks.
    TScopedModalDialogHook hook([&preview](QDialog &dialog) {
        if (auto *ddl = qobject_cast<TfrmDDLPreview *>(&dialog))
            preview = ddl->txtLog->text();
        return int(QDialog::Accepted);
    });
    QString log;
    // Polls every 10 ms, and once the execution window has finished, copies its log and closes it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&log] {
        if (TfrmDDLExec *exec = TfrmDDLExec::OpenWindow(); exec && exec->Finished()) {
            log = exec->txtLog->text();
            exec->close();
        }
    });
    closer.start(10);

    // An empty name opens the window for a new login.
    TfrmLogin *login = OpenLogin(QString());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->windowTitle(), "LOGIN - 新規");
    EXPECT_FALSE(login->SourcePageShown());
    EXPECT_FALSE(login->ResourcePageShown());
    EXPECT_EQ(login->cmbDatabase->Text(), "master");
    EXPECT_EQ(login->cmbLanguage->Text(), "us_english");
    Type(login->txtName, "app_login");

    // An empty password is asked about; No runs nothing.
    answers.enqueue(IDNO);
    server->clearRecorded();
    login->Compile(login);
    EXPECT_EQ(boxes, QStringList({"パスワードが空白です。\r\nこのまま実行しますか？"}));
    EXPECT_TRUE(Sent("LOGIN").isEmpty());

    // The quote in the password is doubled inside N'...' in the statement actually sent.
    Type(login->txtPassword1, "S3cret'x");
    Type(login->txtPassword2, "S3cret'x");
    server->clearRecorded();
    login->Compile(login);
    EXPECT_EQ(Sent("^CREATE LOGIN"),
              QStringList({"CREATE LOGIN [app_login] WITH\r\n    PASSWORD = N'S3cret''x'\r\n    "
                           ",DEFAULT_DATABASE = [master]\r\n    ,DEFAULT_LANGUAGE = "
                           "[us_english]\r\n    ,CHECK_POLICY     = OFF\r\n    ,CHECK_EXPIRATION "
                           "= OFF"}));
    // The preview and the log both show the masked clause, never the typed text.
    EXPECT_TRUE(preview.contains("PASSWORD = N'********'")) << preview.toStdString();
    EXPECT_TRUE(log.contains("PASSWORD = N'********'")) << log.toStdString();
    EXPECT_FALSE(preview.contains("S3cret"));
    EXPECT_FALSE(log.contains("S3cret"));
    // The window is the login it created, its password edits holding the placeholder only.
    EXPECT_FALSE(login->IsNew());
    EXPECT_EQ(login->txtPassword1->text(), QString(10, u' '));

    // A preview edited by the user runs as edited, the masked line with its real text.
    Type(login->txtPassword1, "N3w");
    Type(login->txtPassword2, "N3w");
    SetModalDialogHook([](QDialog &dialog) {
        if (auto *ddl = qobject_cast<TfrmDDLPreview *>(&dialog))
            ddl->txtLog->setText(ddl->txtLog->text().replace("[master]", "[HRDB]"));
        return int(QDialog::Accepted);
    });
    server->clearRecorded();
    login->Compile(login);
    const QStringList sent = Sent("^ALTER LOGIN");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().contains("PASSWORD = N'N3w'"));
    EXPECT_TRUE(sent.first().contains("DEFAULT_DATABASE = [HRDB]"));
}

// Ticking the lock box clears both password edits. Yes to the empty question sends PASSWORD = N''
// together with UNLOCK.
TEST_F(LoginWindowTest, UnlockAsksForANewPassword)
{
    OpenAt();
    TfrmLogin *login = OpenLogin("locked_login");
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->chkLock->isVisibleTo(login));
    EXPECT_EQ(login->cmbLanguage->Text(), "us_english");
    login->chkLock->click();
    EXPECT_EQ(login->txtPassword1->text(), "");
    EXPECT_EQ(login->txtPassword2->text(), "");
    answers.enqueue(IDYES);
    server->clearRecorded();
    login->Compile(login);
    EXPECT_EQ(boxes, QStringList({"パスワードが空白です。\r\nこのまま実行しますか？"}));
    const QStringList sent = Sent("^ALTER LOGIN");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().startsWith(
        "ALTER LOGIN [locked_login] WITH\r\n    PASSWORD = N'' UNLOCK\r\n    ,DEFAULT_DATABASE"));
}

TEST_F(LoginWindowTest, ScriptOutputRestatesThePasswordByItsHash)
{
    // With a version 9 server and SalesDB current, the script writes the hash and SID from
    // sys.sql_logins.
    OpenAt("9.00.3042.00", "SalesDB");
    ScriptOption.Database = 1;
    // The mapped user of the current database needs no use line.
    EXPECT_EQ(Script("web_login").toStdString(),
              "CREATE LOGIN [web_login] WITH\r\n    PASSWORD = 0x0200ABCDEF HASHED\r\n    ,SID = "
              "0x1234\r\n    ,DEFAULT_DATABASE = [SalesDB]\r\n    ,DEFAULT_LANGUAGE = "
              "[us_english]\r\n    ,CHECK_POLICY     = ON\r\n    ,CHECK_EXPIRATION = OFF\r\ngo\r\n"
              "CREATE USER [sales_clerk] FOR LOGIN [web_login] WITH DEFAULT_SCHEMA = "
              "[sales]\r\ngo\r\n");
    // Without a readable hash the statement does not run until a password is put in.
    const QString unreadable = Script("locked_login");
    // The script opens with a comment line and carries a placeholder in angle brackets, so it
    // cannot run as it stands.
    EXPECT_TRUE(unreadable.startsWith("-- パスワードを読み取れませんでした。"));
    EXPECT_TRUE(unreadable.contains("\r\nCREATE LOGIN [locked_login] WITH\r\n    PASSWORD = "
                                    "<パスワード>\r\n    ,DEFAULT_DATABASE = [master]"));
    EXPECT_FALSE(unreadable.contains("PASSWORD = N''"));
    // The Windows login uses FROM WINDOWS with no password, and its off flag adds ALTER LOGIN ...
    // DISABLE.
    EXPECT_TRUE(Script("CORP\\tanaka")
                    .startsWith("CREATE LOGIN [CORP\\tanaka] FROM WINDOWS WITH\r\n    "
                                "DEFAULT_DATABASE = [HRDB]\r\n    ,DEFAULT_LANGUAGE = "
                                "[us_english]\r\ngo\r\nALTER LOGIN [CORP\\tanaka] DISABLE\r\ngo"));
    // With the Drop option, DROP LOGIN comes before the CREATE. The option is set back to false
    // right after use.
    ScriptOption.Drop = true;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    window->WriteObjectScript(119, QString(), true, QString(), QString(), &buffer, "web_login",
                              QString());
    EXPECT_TRUE(buffer.data().startsWith("DROP LOGIN [web_login]\r\ngo\r\nCREATE LOGIN"));
    ScriptOption.Drop = false;
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();
}

TEST_F(LoginWindowTest, SourcePageChecksItsPasswordClausesBeforeTheDrop)
{
    OpenAt();
    TfrmLogin *login = OpenLogin("web_login", 1);
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->SourceLines().at(1).startsWith("    PASSWORD = 0x0200ABCDEF HASHED"));
    login->txtSource->setText("CREATE LOGIN [web_login] WITH PASSWORD = N''");
    // No to the empty PASSWORD clause sends nothing and reloads the login's own script.
    answers.enqueue(IDNO);
    server->clearRecorded();
    login->Compile(login);
    EXPECT_EQ(boxes,
              QStringList({"パスワード（PASSWORD句）が空白です。\r\nこのまま実行しますか？"}));
    EXPECT_TRUE(Sent("LOGIN \\[web_login\\]").isEmpty());
    // The reload brought the login's own script back.
    EXPECT_TRUE(login->SourceLines().at(1).contains("HASHED"));

    boxes.clear();
    // A source with a password runs as a DROP LOGIN followed by the edited CREATE.
    login->txtSource->setText("CREATE LOGIN [web_login] WITH PASSWORD = 'Pw1'");
    server->clearRecorded();
    login->Compile(login);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(
        Sent("LOGIN \\[web_login\\]"),
        QStringList({"DROP LOGIN [web_login]", "CREATE LOGIN [web_login] WITH PASSWORD = 'Pw1'"}));
    // Masking also covers a plain literal with a doubled quote, and keeps what follows, such as
    // UNLOCK.
    EXPECT_EQ(TfrmLogin::MaskPasswordClauses({"x PASSWORD = 'a''b' UNLOCK"}),
              QStringList({"x PASSWORD = N'********' UNLOCK"}));
}

TEST_F(LoginWindowTest, Version8UsesTheLoginProcedures)
{
    OpenAt("8.00.2039");
    TfrmLogin *login = OpenLogin("web_login");
    ASSERT_NE(login, nullptr);
    // On this version the login box and policy boxes are hidden, and the grid has no schema
    // column.
    EXPECT_FALSE(login->chkLogin->isVisibleTo(login));
    EXPECT_FALSE(login->chkPassPolicy->isVisibleTo(login));
    EXPECT_FALSE(login->ResourcePageShown());
    EXPECT_EQ(login->grdUser->ColCount(), 3);
    EXPECT_EQ(login->grdUser->Rows(RowOf(login->grdUser, "SalesDB")),
              QStringList({"SalesDB", "1", "sales_clerk"}));
    Type(login->txtPassword1, "pw");
    Type(login->txtPassword2, "pw");
    // The changes become one procedure call each, with the typed password passed as N'pw'.
    EXPECT_EQ(Lines(login, &TfrmLogin::MakeAlterScript),
              QStringList({"EXEC sp_password NULL, N'pw', [web_login]", "go",
                           "EXEC sp_defaultdb [web_login], [SalesDB]", "go",
                           "EXEC sp_defaultlanguage [web_login], [us_english]", "go"}));
    QStringList drop;
    login->MakeDropScript(drop);
    EXPECT_EQ(drop, QStringList({"EXEC sp_droplogin [web_login]", "go"}));
    // This script is an sp_addlogin that reuses the syslogins hash 0x01004F and the SID, with
    // skip_encryption.
    ScriptOption.Database = 3;
    EXPECT_TRUE(Script("web_login")
                    .startsWith("EXEC sp_addlogin N'web_login', 0x01004F, N'SalesDB', "
                                "N'us_english', 0x1234, 'skip_encryption'\r\ngo\r\n"));
}
