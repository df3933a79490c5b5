// The permission page of the security editors: the securables and states read from the
// catalog for both scopes, the tick rules of the three boxes, the statements of every change
// and of script mode, and the "use" line.
#include "principal_fixture.h"

#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "platform/exceptions.h"

#include <QRadioButton>
#include <QVBoxLayout>

using fixture::Lit;

namespace {

// A window that holds the page, as the role, user and login windows do.
class TResourceHost : public TdvDefForm
{
public:
    // The frame is made and laid out before Setup and PrepareQueries run. PageVisible is set
    // because MakeGrantScript writes nothing for a hidden page, as ShowFilterAndExactSchemaNames
    // checks.
    TResourceHost(TfrmObject *owner, TGrantScope scope, const QString &database)
        : TdvDefForm(owner, QStringLiteral("HOST"), QStringLiteral("HOST"))
    {
        auto *layout = new QVBoxLayout(this);
        frame = new TfraResource(this, scope);
        layout->addWidget(frame);
        Setup();
        frame->PrepareQueries(database);
        frame->PageVisible = true;
    }
    void Reload(QObject *) override
    {
        // The count lets the filter test see whether clicking the "all" radio button reloaded the
        // list.
        ++reloads;
        // The grantee comes from the field that Host fills in, so a reload lists the states of the
        // same principal each time.
        frame->LoadResources(grantee);
    }
    void actDeleteExecute() override {}

    // It is made in the constructor, so it is never null once the host exists.
    TfraResource *frame = nullptr;
    // Set by ResourceTest::Host. It stays empty if the host is built some other way, and Reload
    // then loads for an empty grantee.
    QString grantee;
    int reloads = 0;
};

// Flips a box as a click does.
void Click(TfraResource *frame, int col, int row)
{
    // SetChecked goes through the frame's tick rules just as a click does. For example, flipping
    // column 3 on an "R" row yields "xx.", not ".x.".
    frame->grdGrant->SetChecked(col, row, !frame->grdGrant->GetChecked(col, row));
}

// The three boxes of a row: "x" ticked, "." not.
QString Ticks(TfraResource *frame, int row)
{
    QString text;
    // Columns 2 to 4 are the three boxes; columns 0 and 1 hold the permission name and the
    // grantor. An old "W" reads ".x.", with only the grant-option box ticked.
    for (int col = 2; col <= 4; ++col)
        text += frame->grdGrant->GetChecked(col, row) ? u'x' : u'.';
    return text;
}

void Select(TfraResource *frame, const QString &name, int grantClass)
{
    TdvListItem *item = frame->FindResource(name, grantClass);
    // ASSERT_NE returns only from this helper. A missing securable fails the test, but the caller
    // carries on with the old selection.
    ASSERT_NE(item, nullptr) << name.toStdString();
    // Clearing first leaves one selected item, so the grid shows that securable's record alone.
    frame->lstResource->clearSelection();
    item->setSelected(true);
}

QStringList Captions(const TdvListView *list)
{
    QStringList names;
    for (int i = 0; i < list->Count(); ++i)
        names << list->Item(i)->Caption() + u'/' + list->Item(i)->SubItem(0);
    return names;
}

} // namespace

class ResourceTest : public PrincipalTest
{
protected:
    TResourceHost *Host(TGrantScope scope = TGrantScope::Database,
                        const QString &database = "SalesDB", const QString &grantee = "app_reader")
    {
        // The host is built on the test's main window, with the scope and database fixed before
        // any load.
        auto *host = new TResourceHost(window, scope, database);
        // Only Reload reads this. Tests that call LoadResources directly pass the grantee
        // themselves.
        host->grantee = grantee;
        return host;
    }
};

TEST_F(ResourceTest, EveryChangeOfAStateGivesItsStatements)
{
    // A table of case k: the old state, the columns clicked in order, the boxes and the state that
    // result, and the statements expected.
    const struct
    {
        const char *old;
        QList<int> clicks; // columns, in order
        const char *ticks;
        const char *state;
        QStringList statements;
    } cases[] = {
        {"R", {2}, "x..", "G", {"GRANT ALTER ON USER::[u] TO [app_reader]"}},
        {"R", {3}, "xx.", "W", {"GRANT ALTER ON USER::[u] TO [app_reader] WITH GRANT OPTION"}},
        {"R", {4}, "..x", "D", {"DENY ALTER ON USER::[u] TO [app_reader]"}},
        {"G", {2}, "...", "R", {"REVOKE ALTER ON USER::[u] TO [app_reader]"}},
        {"G", {3}, "xx.", "W", {"GRANT ALTER ON USER::[u] TO [app_reader] WITH GRANT OPTION"}},
        {"G", {4}, "..x", "D", {"DENY ALTER ON USER::[u] TO [app_reader]"}},
        {"W", {3}, "...", "R", {"REVOKE ALTER ON USER::[u] TO [app_reader] CASCADE"}},
        {"W",
         {3, 2},
         "x..",
         "G",
         {"REVOKE ALTER ON USER::[u] TO [app_reader] CASCADE",
          "GRANT ALTER ON USER::[u] TO [app_reader]"}},
        {"W",
         {4},
         "..x",
         "D",
         {"REVOKE ALTER ON USER::[u] TO [app_reader] CASCADE",
          "DENY ALTER ON USER::[u] TO [app_reader]"}},
        {"D", {4}, "...", "R", {"REVOKE ALTER ON USER::[u] TO [app_reader]"}},
        {"D", {2}, "x..", "G", {"GRANT ALTER ON USER::[u] TO [app_reader]"}},
        {"D", {3}, "xx.", "W", {"GRANT ALTER ON USER::[u] TO [app_reader] WITH GRANT OPTION"}},
        // Ticking "許可" under the grant option keeps it; a tick taken back sends nothing.
        {"W", {2}, "xx.", "W", {}},
        {"R", {2, 2}, "...", "R", {}},
    };
    // The old state of case k is the state of user u<k>.
    QList<QStringList> users;
    // Each case gets its own user, u00 to u13 (zero padded to two digits), so every old state can
    // be read from the catalog at once.
    for (int k = 0; k < int(std::size(cases)); ++k) {
        const QString name = QStringLiteral("u%1").arg(k, 2, 10, QChar(u'0'));
        users << QStringList{name, "0", "1"};
        // An "R" user gets no state row. A securable with no catalog row shows as "R" on every
        // permission (see sx1 in ShowFilterAndExactSchemaNames).
        if (QString::fromLatin1(cases[k].old) != "R")
            StateRule("4", "app_reader", name, {{cases[k].old, "dbo", "ALTER"}});
    }
    ResourceRule("app_reader", users);
    NoStates();
    OpenAt();
    TResourceHost *host = Host();
    // Grid rows start at 1 under the header, so the ALTER row is its list index plus 1. Its state
    // sits at index alter - 1 in the record's lists.
    const int alter = int(PrincipalPermissionNames.indexOf("ALTER")) + 1;
    for (int k = 0; k < int(std::size(cases)); ++k) {
        const auto &c = cases[k];
        const QString name = QStringLiteral("u%1").arg(k, 2, 10, QChar(u'0'));
        SCOPED_TRACE(name.toStdString() + " " + c.old + " -> " + c.state);
        // One host serves every case. Reloading and clearing the changed flag keeps the clicks of
        // the earlier case out of this one.
        host->frame->LoadResources("app_reader");
        host->SetChanged(false);
        Select(host->frame, name, 0);
        // How each old state shows before any click: "G" ticks only the grant box, "W" only the
        // grant-option box, "D" only deny, and "R" ticks none.
        const QString shown = QString::fromLatin1(c.old) == "G"   ? "x.."
                              : QString::fromLatin1(c.old) == "W" ? ".x."
                              : QString::fromLatin1(c.old) == "D" ? "..x"
                                                                  : "...";
        EXPECT_EQ(Ticks(host->frame, alter), shown);
        for (int col : c.clicks)
            Click(host->frame, col, alter);
        EXPECT_EQ(Ticks(host->frame, alter), c.ticks);
        const RecGrants *record = host->frame->SelectedRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->NewStates.at(alter - 1), c.state);
        EXPECT_EQ(record->OldStates.at(alter - 1), c.old);
        // Changed follows the clicks, not just the end state. In the case "R" with clicks {2, 2},
        // the row ends at "R" with "...", yet Changed is expected true while the script stays
        // empty.
        EXPECT_EQ(record->Changed, c.clicks.size() > 1 || QString(c.old) != c.state);
        EXPECT_EQ(host->Changed(), record->Changed);

        QStringList expected;
        // The "use" line and its "go" appear only when some statement is written. The cases with
        // no statements expect an empty script.
        if (!c.statements.isEmpty())
            expected << "use [SalesDB]"
                     << "go";
        for (QString statement : c.statements)
            expected << statement.replace("[u]", "[" + name + "]") << "go";
        QStringList lines;
        host->frame->MakeGrantScript(lines);
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(ResourceTest, ExampleOfRoleAppReaderGivesItsSixLines)
{
    // The second field picks the kind: "0" is listed as a user and "1" as a schema, as the
    // captions below show.
    ResourceRule("app_reader", {{"bob", "0", "1"}, {"sales", "1", "0"}, {"dbo", "1", "0"}});
    // Granted by dbo on user bob: bob's state, with dbo as the grantor.
    StateRule("4", "app_reader", "bob", {{"W", "dbo", "alter"}, {"G", "dbo", "RECEIVE"}});
    NoStates();
    OpenAt();
    TResourceHost *host = Host(TGrantScope::Database, "shop");
    // Without the "all" option the list may hold fewer securables (see
    // ShowFilterAndExactSchemaNames). Here all three are wanted.
    host->frame->rdoall->setChecked(true);
    host->frame->LoadResources("app_reader");
    EXPECT_EQ(Captions(host->frame->lstResource),
              QStringList({"bob/ユーザー", "sales/スキーマ", "dbo/スキーマ"}));
    EXPECT_EQ(host->frame->lstResource->Item(0)->ImageIndex(), 2);
    EXPECT_EQ(host->frame->lstResource->Item(1)->ImageIndex(), 4);
    EXPECT_EQ(host->frame->lstResource->Item(1)->SubItems(),
              QStringList({"スキーマ", "1", "0", "1"}));

    // Nothing can be ticked before a securable is chosen.
    EXPECT_EQ(host->frame->grdGrant->ColumnStyle(2), geViewCheckBox);
    Select(host->frame, "bob", 0);
    EXPECT_EQ(host->frame->grdGrant->ColumnStyle(2), geCheckBox);
    TdvStringGrid *grid = host->frame->grdGrant;
    // A header row plus four user permissions. The lowercase "alter" of the catalog still lands on
    // the ALTER row in row 3.
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Header(),
              QStringList({"権限名", "権限の許可者", "許可", "許可の有無", "拒否"}));
    EXPECT_EQ(grid->Rows(3), QStringList({"ALTER", "dbo", "", "1", ""}));
    // What the catalog does not hold is granted by the connection's user.
    EXPECT_EQ(grid->Rows(1), QStringList({"CONTROL", "sa", "", "", ""}));
    // Column 3 on the "W" ALTER row takes the grant option away: "W" -> "R", which is the REVOKE
    // ... CASCADE line below.
    Click(host->frame, 3, 3);
    Select(host->frame, "sales", 1);
    // A schema has ten permissions, so the grid holds 11 rows with the header. SELECT is in row 8.
    EXPECT_EQ(grid->RowCount(), 11);
    EXPECT_EQ(grid->Cells(0, 8), "SELECT");
    Click(host->frame, 2, 8);
    // Back on bob: the edit is kept in his record.
    Select(host->frame, "bob", 0);
    EXPECT_EQ(Ticks(host->frame, 3), "...");

    // MakeGrantScript appends to the list it is given. The caller's own line stays first, and "use
    // [shop]" comes from the database given to Host.
    QStringList lines{"-- caller"};
    host->frame->MakeGrantScript(lines);
    EXPECT_EQ(lines, QStringList({"-- caller", "use [shop]", "go",
                                  "REVOKE ALTER ON USER::[bob] TO [app_reader] CASCADE", "go",
                                  "GRANT SELECT ON SCHEMA::[sales] TO [app_reader]", "go"}));

    // The statements name the securable and the grantee exactly.
    const QStringList resources = Sent("as ResName");
    // The resource list is read with a single query, even with three securables.
    ASSERT_EQ(resources.size(), 1);
    EXPECT_TRUE(resources.first().startsWith("use [shop]\r\nselect distinct cast(o.name as "
                                             "nvarchar(4000)) as ResName, '0' as ResType"));
    EXPECT_TRUE(resources.first().contains(
        "perm.major_id = o.principal_id and perm.class = 4 and (select grantee.name from "
        "sys.database_principals grantee where perm.grantee_principal_id = grantee.principal_id "
        ") = N'app_reader' where o.type in ('G', 'U', 'S')"));
    // Names are compared with "=" and N'...', never with LIKE, so "_" or "%" in a name cannot act
    // as a pattern.
    EXPECT_FALSE(resources.first().contains("like", Qt::CaseInsensitive));
    const QStringList states = Sent("^use \\[shop\\]\r\nSELECT prms\\.state");
    // One state query per listed securable: bob (class 4), then sales (class 3), then dbo.
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states.at(0),
              "use [shop]\r\nSELECT prms.state, grantor.name, prms.permission_name FROM "
              "sys.database_permissions AS prms INNER JOIN sys.database_principals AS grantor ON "
              "grantor.principal_id = prms.grantor_principal_id INNER JOIN "
              "sys.database_principals AS grantee ON grantee.principal_id = "
              "prms.grantee_principal_id left outer join sys.schemas AS s ON prms.class = 3 AND "
              "prms.major_id = s.schema_id left outer join sys.database_principals AS target ON "
              "prms.class = 4 AND prms.major_id = target.principal_id WHERE (prms.class = N'4') "
              "and (prms.minor_id = 0) and (grantee.name = N'app_reader') and "
              "(coalesce(s.name, target.name) = N'bob') order by prms.permission_name");
    EXPECT_TRUE(states.at(1).contains("(prms.class = N'3')"));
    EXPECT_TRUE(states.at(1).contains("= N'sales')"));
}

TEST_F(ResourceTest, ShowFilterAndExactSchemaNames)
{
    // "_" in a name is a name, not a pattern: sx1 gets nothing of s_1.
    ResourceRule("app_reader", {{"s_1", "1", "1"}, {"sx1", "1", "0"}, {"bob", "0", "0"}});
    // s_1 alone has a SELECT grant. The exact "=" match keeps that grant off sx1, which "s_1"
    // would match as a LIKE pattern.
    StateRule("3", "app_reader", "s_1", {{"G", "dbo", "SELECT"}});
    NoStates();
    OpenAt();
    TResourceHost *host = Host();
    // The first reload, so reloads becomes 1. Without the "all" option only s_1 is listed.
    host->Reload(host);
    EXPECT_EQ(Captions(host->frame->lstResource), QStringList({"s_1/スキーマ"}));

    // Checking "all" reloads once (reloads 2). Clicking the radio button that is already checked
    // does not toggle it, so no second reload follows.
    host->frame->rdoall->click();
    EXPECT_EQ(host->reloads, 2);
    host->frame->rdoall->click();
    EXPECT_EQ(host->reloads, 2);
    EXPECT_EQ(Captions(host->frame->lstResource),
              QStringList({"s_1/スキーマ", "sx1/スキーマ", "bob/ユーザー"}));
    const int select = int(SchemaPermissionNames.indexOf("SELECT"));
    // Grants follows the list order: s_1, sx1, bob.
    EXPECT_EQ(host->frame->Grants.at(0).OldStates.at(select), "G");
    EXPECT_EQ(host->frame->Grants.at(1).OldStates, QStringList(10, "R"));
    // sx1 has no catalog row, so each of its ten schema permissions reads "R" with the
    // connection's user as grantor.
    EXPECT_EQ(host->frame->Grants.at(1).Grantors, QStringList(10, "sa"));
    // bob is a user, so his record holds the four user permissions.
    EXPECT_EQ(host->frame->Grants.at(2).NewStates, QStringList(4, "R"));

    // A page the host does not show writes nothing.
    Select(host->frame, "sx1", 1);
    // The deny box on sx1's SELECT row turns "R" into "D", which is the DENY line expected once
    // the page is shown again.
    Click(host->frame, 4, select + 1);
    host->frame->PageVisible = false;
    QStringList lines;
    host->frame->MakeGrantScript(lines);
    EXPECT_TRUE(lines.isEmpty());
    host->frame->PageVisible = true;
    host->frame->MakeGrantScript(lines);
    EXPECT_EQ(lines, QStringList({"use [SalesDB]", "go",
                                  "DENY SELECT ON SCHEMA::[sx1] TO [app_reader]", "go"}));
}

TEST_F(ResourceTest, ScriptModeWritesEveryLoadedStateOnceAndTheUseLineByTheOption)
{
    ResourceRule("app_reader", {{"bob", "0", "1"}, {"sales", "1", "1"}});
    StateRule("4", "app_reader", "bob", {{"W", "dbo", "ALTER"}, {"D", "dbo", "IMPERSONATE"}});
    StateRule("3", "app_reader", "sales", {{"G", "dbo", "SELECT"}});
    ResourceRule("nobody", {{"bob", "0", "0"}});
    NoStates();
    OpenAt();
    TResourceHost *host = Host();
    // In script mode every loaded state that is not "R" is written, with no edit at all. Each is
    // written once, in the order listed.
    host->ScriptMode = true;
    host->frame->LoadResources("app_reader");
    const QStringList statements{"DENY IMPERSONATE ON USER::[bob] TO [app_reader]",
                                 "go",
                                 "GRANT ALTER ON USER::[bob] TO [app_reader] WITH GRANT OPTION",
                                 "go",
                                 "GRANT SELECT ON SCHEMA::[sales] TO [app_reader]",
                                 "go"};
    const struct
    {
        // The ScriptOption.Database value, the database the queries are prepared for, and whether
        // a "use" line is expected.
        int database;
        QString target;
        bool use;
    } options[] = {{0, "SalesDB", true},
                   {1, "SalesDB", false},
                   {1, "HRDB", true},
                   {2, "HRDB", false},
                   {3, "HRDB", false}};
    for (const auto &option : options) {
        SCOPED_TRACE(option.database);
        ScriptOption.Database = option.database;
        // PrepareQueries is run again so the following load and script name the new target
        // database.
        host->frame->PrepareQueries(option.target);
        host->frame->LoadResources("app_reader");
        QStringList lines;
        host->frame->MakeGrantScript(lines);
        QStringList expected;
        if (option.use)
            expected << "use [" + option.target + "]"
                     << "go";
        EXPECT_EQ(lines, expected + statements);
    }

    // All "R": nothing at all.
    host->frame->rdoall->setChecked(true);
    // nobody has only "R" states. Even in script mode the script stays empty, with no "use" line
    // either.
    host->frame->LoadResources("nobody");
    QStringList lines;
    host->frame->MakeGrantScript(lines);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ResourceTest, ServerScopeListsServerLoginsAndEndpoints)
{
    ServerResourceRule("web_login", {{"SAMPLE", "0", "1"},
                                     {"CORP\\admins", "1", "0"},
                                     {"CORP\\ann", "2", "1"},
                                     {"report_login", "3", "0"},
                                     {"TSQL Default TCP", "4", "1"}});
    // Class 101 holds login states and class 105 endpoint states. Server-wide states (class 100)
    // come from the rule that follows.
    StateRule("101", "web_login", "CORP\\ann", {{"G", "sa", "IMPERSONATE"}});
    StateRule("105", "web_login", "TSQL Default TCP", {{"G", "sa", "CONNECT"}});
    Rule(fixture::Answer("^SELECT prms\\.state.*\\(prms\\.class = N'100'\\)",
                         {fixture::Table({"state", "name", "permission_name"},
                                         {{"G", "sa", "CONNECT SQL"},
                                          {"D", "sa", "VIEW SERVER STATE"},
                                          {"G", "sa", "UNKNOWN PERMISSION"}})}));
    NoStates();
    OpenAt();
    TResourceHost *host = Host(TGrantScope::Server, QString(), "web_login");
    host->frame->rdoall->setChecked(true);
    host->frame->LoadResources("web_login");
    EXPECT_EQ(Captions(host->frame->lstResource),
              QStringList({"SAMPLE/サーバー", "CORP\\admins/Windows グループ",
                           "CORP\\ann/Windows ログイン", "report_login/SQLServer ログイン",
                           "TSQL Default TCP/エンドポイント"}));
    // The server, the three kinds of login, and the endpoint each have their own image; the
    // endpoint has none (-1). The grant classes 0, 1 and 2 are the numbers that Select takes
    // below.
    const QList<int> images{5, 120, 120, 120, -1};
    const QList<int> classes{0, 1, 1, 1, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(host->frame->lstResource->Item(i)->ImageIndex(), images.at(i));
        EXPECT_EQ(host->frame->Grants.at(i).GrantClass, classes.at(i));
    }
    // The server record holds all 25 server permissions.
    EXPECT_EQ(host->frame->Grants.at(0).Grantors.size(), 25);
    EXPECT_EQ(host->frame->Grants.at(0).OldStates.at(ServerPermissionNames.indexOf("CONNECT SQL")),
              "G");
    // Logins are matched by the securable; no "use" before the server's catalog.
    const QStringList sent = Sent("as ResName");
    ASSERT_EQ(sent.size(), 1);
    // The server query starts without a "use" line and names the server through SERVERPROPERTY.
    EXPECT_TRUE(sent.first().startsWith("select distinct cast(SERVERPROPERTY(N'servername')"));
    EXPECT_TRUE(sent.first().contains("perm.major_id = o.principal_id and perm.class = 101"));
    EXPECT_FALSE(sent.first().contains("like", Qt::CaseInsensitive));

    Select(host->frame, "SAMPLE", 0);
    // VIEW SERVER STATE was "D". Unticking deny gives "R" and a REVOKE. SHUTDOWN goes from "R" to
    // a plain GRANT.
    Click(host->frame, 4, int(ServerPermissionNames.indexOf("VIEW SERVER STATE")) + 1);
    Click(host->frame, 2, int(ServerPermissionNames.indexOf("SHUTDOWN")) + 1);
    Select(host->frame, "CORP\\ann", 1);
    // ann's IMPERSONATE was "G". The deny box moves it straight to "D", so only a DENY is written,
    // with no REVOKE first.
    Click(host->frame, 4, int(LoginPermissionNames.indexOf("IMPERSONATE")) + 1);
    Select(host->frame, "TSQL Default TCP", 2);
    // The endpoint's CONNECT was "G". The grant-option box turns it into "W": a GRANT WITH GRANT
    // OPTION.
    Click(host->frame, 3, int(EndpointPermissionNames.indexOf("CONNECT")) + 1);
    QStringList lines;
    host->frame->MakeGrantScript(lines);
    // Outside script mode, the server scope writes "use [master]". Server-wide permissions carry
    // no ON clause.
    EXPECT_EQ(lines, QStringList({"use [master]", "go", "GRANT SHUTDOWN TO [web_login]", "go",
                                  "REVOKE VIEW SERVER STATE TO [web_login]", "go",
                                  "DENY IMPERSONATE ON LOGIN::[CORP\\ann] TO [web_login]", "go",
                                  "GRANT CONNECT ON ENDPOINT::[TSQL Default TCP] TO [web_login] "
                                  "WITH GRANT OPTION",
                                  "go"}));

    // Script mode, "use" only for another database: the connection is in master.
    host->ScriptMode = true;
    ScriptOption.Database = 1;
    window->DataModule->Connection->DataBase = "master";
    host->frame->LoadResources("web_login");
    lines.clear();
    host->frame->MakeGrantScript(lines);
    // With option 1 and the connection already in master, no "use" line comes, and the script
    // starts with the catalog's own CONNECT SQL grant.
    EXPECT_EQ(lines.mid(0, 2), QStringList({"GRANT CONNECT SQL TO [web_login]", "go"}));
}

TEST_F(ResourceTest, NoSecurableAtAllIsALoadError)
{
    ResourceRule("ghost", {});
    NoStates();
    OpenAt();
    TResourceHost *host = Host();
    // An empty securable list throws EAbort after a single message box.
    EXPECT_THROW(host->frame->LoadResources("ghost"), EAbort);
    EXPECT_EQ(boxes, QStringList({"定義情報を読み込めませんでした。"}));
    host->ScriptMode = true;
    // In script mode the load throws again but adds no second message box.
    EXPECT_THROW(host->frame->LoadResources("ghost"), EAbort);
    EXPECT_EQ(boxes.size(), 1);
}
