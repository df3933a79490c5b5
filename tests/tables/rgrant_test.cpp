// The privileges frame: the grantees and their states from the catalog of both server
// generations, the show modes, the grid of one or several grantees and the statements of an
// edit.
#include "frames_fixture.h"

#include "controls/dvgrid.h"
#include "controls/dvlistview.h"

#include <QHeaderView>

using fixture::Answer;
using fixture::Names;

namespace {

// One permission row of a fake catalog answer. The type is the PRIVTYPE code; the sent version 9
// query maps it as 204 for grant with grant option, 205 for grant and 206 for deny.
struct TGrantRow
{
    const char *grantee;
    const char *privilege;
    int type;
};

// Builds a three-column result set in the order GRANTEE, PRIVILEGE, PRIVTYPE. An empty list gives
// the columns with no rows.
sample::ResultSet GrantRows(const QList<TGrantRow> &rows)
{
    sample::ResultSet set;
    set.columns = {{"GRANTEE", "nvarchar(128)"}, {"PRIVILEGE", "nvarchar(60)"},
                   {"PRIVTYPE", "int"}};
    for (const TGrantRow &row : rows)
        set.rows << QVariantList{row.grantee, row.privilege, row.type};
    return set;
}

} // namespace

class GrantTest : public FramesTest
{
protected:
    // The grantees and their kinds; no permissions for a securable without a rule of its own
    // (add those first).
    void PrincipalRules()
    {
        // The same three principals answer either catalog table, so this one rule serves both
        // server generations.
        Rule(Answer("^select name from (sys\\.database_principals|sysusers) where",
                    {Names("name", {"u1", "u2", "r1"})}));
        // u1 and u2 report issqluser 1. This rule comes before the catch-all below, which answers
        // 0 for any other name, such as r1.
        Rule(Answer("^select issqluser from sysusers where name = N'u[12]'$",
                    {Names("issqluser", {"1"})}));
        Rule(Answer("^select issqluser from sysusers where", {Names("issqluser", {"0"})}));
        // Catch-all empty permission answer for any PRIVTYPE query that no earlier rule matched.
        // This is why securable rules must be added first.
        Rule(Answer("PRIVTYPE from ", {GrantRows({})}));
    }

    // The permissions of one table (version 9 and older).
    void ObjectRule(const QString &name, const QList<TGrantRow> &rows)
    {
        // Matches only the object query that ends with this name in quotename, against either
        // catalog table, so each table gets its own rows.
        Rule(Answer("PRIVTYPE from (sys\\.objects|syspermissions) a .*quotename\\(N'" + name
                        + "'\\)\\)$",
                    {GrantRows(rows)}));
    }

    // Puts the host on SalesDB, with schema dbo only when a name is given, and loads the grants.
    // It then clears the changed flag, so a test sees only the changes from its own edits.
    TFrameHost *Load(uint8_t kind, const QString &name)
    {
        TFrameHost *host = Host(kind);
        host->database = "SalesDB";
        host->schema = name.isEmpty() ? QString() : QStringLiteral("dbo");
        host->name = name;
        host->fraGrant->LoadGrants(host->database, host->schema, host->name);
        host->SetChanged(false);
        return host;
    }

    // Grid row of a permission: its index in Permissions() plus one. The first permission is row
    // 1, and an unknown permission gives 0.
    static int Row(TfraGrant *frame, const QString &permission)
    {
        return int(frame->Permissions().indexOf(permission)) + 1;
    }

    // Clears the selection, then selects each named grantee that is found. Names not in the list
    // are skipped, and an empty list leaves nothing selected.
    static void Select(TfraGrant *frame, const QStringList &grantees)
    {
        frame->lstGrant->clearSelection();
        for (const QString &name : grantees)
            if (TdvListItem *item = frame->FindGrantee(name))
                item->setSelected(true);
    }

    // Reads grid columns 1 to 3 of a row as 'x' when checked and '.' otherwise. The cases use
    // column 1 for grant, 2 for grant option and 3 for deny.
    static QString Checks(TfraGrant *frame, int row)
    {
        QString text;
        for (int col = 1; col <= 3; ++col)
            text += frame->grdGrant->GetChecked(col, row) ? u'x' : u'.';
        return text;
    }
};

TEST_F(GrantTest, FirstShowModeListsOnlyTheGranteesTheCatalogNames)
{
    // db_owner is not among the loaded principals and RECEIVE is not in the table's permission
    // list, so u1, through its SELECT row, is the only grantee expected.
    ObjectRule("T", {{"u1", "SELECT", 205}, {"db_owner", "SELECT", 205}, {"u1", "RECEIVE", 205}});
    PrincipalRules();
    OpenAt("9.00.3042.00");
    TFrameHost *host = Load(45, "T");
    TfraGrant *frame = host->fraGrant;
    EXPECT_EQ(frame->Permissions(),
              QStringList({"ALTER", "CONTROL", "DELETE", "INSERT", "REFERENCES", "SELECT",
                           "TAKE OWNERSHIP", "UPDATE", "VIEW DEFINITION"}));
    // Column 0 of the list is the grantee and column n is permission n, so SELECT, the sixth
    // permission, sits in column 6.
    EXPECT_EQ(frame->lstGrant->headerItem()->text(0), "ユーザー名");
    EXPECT_EQ(frame->lstGrant->headerItem()->text(6), "SELECT");
    ASSERT_EQ(frame->lstGrant->Count(), 1);
    TdvListItem *u1 = frame->lstGrant->Item(0);
    EXPECT_EQ(u1->Caption(), "u1");
    EXPECT_EQ(u1->ImageIndex(), 2);
    // u1's SELECT grant (205) shows as "*" in its permission column.
    EXPECT_EQ(u1->text(6), "*");
    EXPECT_EQ(frame->grdGrant->Cells(0, Row(frame, "SELECT")), "SELECT");
    // No grantee is selected yet, so the grid is disabled.
    EXPECT_FALSE(frame->grdGrant->isEnabled());

    const QStringList sent = Sent("PRIVTYPE");
    ASSERT_EQ(sent.size(), 1);
    // The version 9 query reads sys.objects and sys.database_permissions and maps state_desc to
    // the PRIVTYPE codes. The object is named by quotename of database, schema and name.
    EXPECT_TRUE(sent.first().startsWith(
        "use [SalesDB]\r\nselect c.name GRANTEE, case b.type when 'AL' then 'ALTER' when 'CL' "
        "then 'CONTROL'"));
    EXPECT_TRUE(sent.first().endsWith(
        ", case b.state_desc when N'GRANT_WITH_GRANT_OPTION' then 204 when N'GRANT' then 205 "
        "when N'DENY' then 206 else NULL end PRIVTYPE from sys.objects a inner join "
        "sys.database_permissions b on b.major_id = a.object_id and b.minor_id = 0 and b.class "
        "= 1 inner join sys.database_principals d on d.principal_id = b.grantor_principal_id "
        "inner join sys.database_principals c on c.principal_id = b.grantee_principal_id where "
        "a.object_id = object_id(quotename(N'SalesDB') + '.' + quotename(N'dbo') + '.' + "
        "quotename(N'T'))"));
    // One issqluser query is sent per principal, three in all.
    EXPECT_EQ(Sent("^use \\[SalesDB\\]\r\nselect issqluser from sysusers where name = N'").size(), 3);

    // The other show mode reloads the page through its window: every grantee.
    frame->rdoShowAll->click();
    // The host counts the reload it was asked for. Afterwards all three principals are listed,
    // with r1 first.
    EXPECT_EQ(host->reloads, 1);
    ASSERT_EQ(frame->lstGrant->Count(), 3);
    TdvListItem *role = frame->lstGrant->Item(0);
    EXPECT_EQ(role->Caption(), "r1");
    EXPECT_EQ(role->ImageIndex(), 68);
    // r1 has no permission row, so it has no loaded state, while u1 has one. Switching the show
    // mode alone writes no script lines.
    EXPECT_FALSE(TfraGrant::HasLoadedState(role));
    EXPECT_TRUE(TfraGrant::HasLoadedState(frame->FindGrantee("u1")));
    QStringList lines;
    frame->MakeGrantScript(lines);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(GrantTest, EditsOfOneOrSeveralGranteesGiveTheirStatements)
{
    // Each table has its own rule so that each case loads its own permission rows. All of them are
    // added before PrincipalRules' catch-all.
    ObjectRule("T1", {{"u1", "SELECT", 204}});
    ObjectRule("T2", {{"u2", "SELECT", 206}});
    ObjectRule("T3", {{"u1", "SELECT", 204}});
    ObjectRule("T4", {{"u1", "SELECT", 205}, {"u2", "SELECT", 206}});
    ObjectRule("T5", {{"u1", "INSERT", 205}});
    PrincipalRules();
    OpenAt("9.00.3042.00");
    struct TEdit
    {
        const char *permission;
        int col;
        bool on;
    };
    const struct
    {
        const char *table;
        QStringList selected;
        QList<TEdit> edits;
        const char *selectChecks; // the SELECT row after the edits
        QStringList lines;
    } cases[] = {
        // Grant with grant option becomes a plain grant.
        {"T1", {"u1"}, {{"SELECT", 2, false}}, "x..",
         {"REVOKE GRANT OPTION FOR SELECT ON [dbo].[T1] TO [u1] CASCADE", "go",
          "GRANT SELECT ON [dbo].[T1] TO [u1]", "go"}},
        // Removing a deny revokes it.
        {"T2", {"u2"}, {{"SELECT", 3, false}}, "...", {"REVOKE SELECT ON [dbo].[T2] FROM [u2]", "go"}},
        // Checking deny unchecks grant and grant option.
        {"T3", {"u1"}, {{"SELECT", 3, true}}, "..x",
         {"REVOKE GRANT OPTION FOR SELECT ON [dbo].[T3] TO [u1] CASCADE", "go",
          "DENY SELECT ON [dbo].[T3] TO [u1]", "go"}},
        // Two grantees: both states show, none changes until its own permission is edited.
        {"T4", {"u1", "u2"}, {}, "x.x", {}},
        {"T4", {"u1", "u2"}, {{"INSERT", 1, true}}, "x.x",
         {"GRANT INSERT ON [dbo].[T4] TO [u1]", "go", "GRANT INSERT ON [dbo].[T4] TO [u2]", "go"}},
        // Grant option checks grant; unchecking grant unchecks grant option.
        {"T5", {"u2"}, {{"SELECT", 2, true}}, "xx.",
         {"GRANT SELECT ON [dbo].[T5] TO [u2] WITH GRANT OPTION", "go"}},
        {"T5", {"u1"}, {{"INSERT", 2, true}, {"INSERT", 1, false}}, "...",
         {"REVOKE INSERT ON [dbo].[T5] FROM [u1]", "go"}},
    };
    // Every case loads afresh in show mode 1, selects its grantees and checks that loading alone
    // leaves the host unchanged.
    for (const auto &c : cases) {
        TFrameHost *host = Load(45, c.table);
        TfraGrant *frame = host->fraGrant;
        frame->SetShowMode(1);
        frame->LoadGrants("SalesDB", "dbo", c.table);
        Select(frame, c.selected);
        EXPECT_TRUE(frame->grdGrant->isEnabled());
        EXPECT_FALSE(host->Changed()) << c.table;
        // Saved so that the T4 case can check that selecting two grantees does not alter u1's list
        // text.
        const QString before4 = frame->FindGrantee("u1")->text(Row(frame, "SELECT"));
        for (const TEdit &edit : c.edits)
            frame->grdGrant->SetChecked(edit.col, Row(frame, edit.permission), edit.on);
        EXPECT_EQ(host->Changed(), !c.edits.isEmpty()) << c.table;
        // In T4, u1 has a grant (205) and u2 a deny (206), so the SELECT row shows both states as
        // "x.x" while both grantees are selected.
        EXPECT_EQ(Checks(frame, Row(frame, "SELECT")), c.selectChecks) << c.table;
        QStringList lines;
        frame->MakeGrantScript(lines);
        // Every statement is followed by "go". With two grantees, one GRANT is written for each of
        // them, u1 first.
        EXPECT_EQ(lines, c.lines) << c.table;
        if (QString(c.table) == "T4") {
            EXPECT_EQ(frame->FindGrantee("u1")->text(Row(frame, "SELECT")), before4);
            // u2's deny shows as "D" in its list column.
            EXPECT_EQ(frame->FindGrantee("u2")->text(Row(frame, "SELECT")), "D");
        }
    }

    // Without a selection the grid is off and shows no checks.
    TFrameHost *host = Load(45, "T4");
    Select(host->fraGrant, {"u1", "u2"});
    Select(host->fraGrant, {});
    // Selecting and then clearing the grantees leaves the grid disabled and all three SELECT cells
    // unchecked.
    EXPECT_FALSE(host->fraGrant->grdGrant->isEnabled());
    EXPECT_EQ(Checks(host->fraGrant, Row(host->fraGrant, "SELECT")), "...");
}

TEST_F(GrantTest, DatabasePermissionsHaveNoTargetAndShowInTheGridOnly)
{
    Rule(Answer("PRIVTYPE from sys\\.database_permissions b where class_desc = N'DATABASE'$",
                {GrantRows({{"u1", "SHOWPLAN", 205}, {"u1", "CONNECT", 205}})}));
    PrincipalRules();
    OpenAt("9.00.3042.00");
    TFrameHost *host = Load(1, "");
    TfraGrant *frame = host->fraGrant;
    EXPECT_EQ(frame->ObjectKind, 1);
    // The database frame has 60 permissions. Every permission column of the list is hidden, so
    // states appear in the grid only.
    ASSERT_EQ(frame->PermissionCount(), 60);
    EXPECT_EQ(frame->Permissions().first(), "ALTER ANY APPLICATION ROLE");
    EXPECT_EQ(frame->Permissions().last(), "VIEW DEFINITION");
    for (int col = 1; col <= 60; ++col)
        EXPECT_TRUE(frame->lstGrant->isColumnHidden(col)) << col;
    const QStringList sent = Sent("PRIVTYPE");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().startsWith("use [SalesDB]\r\nselect user_name(b.grantee_principal_id) "
                                        "GRANTEE, case b.type when 'AL' then 'ALTER' when 'ALAK' "
                                        "then 'ALTER ANY ASYMMETRIC KEY'"));

    Select(frame, {"u1"});
    EXPECT_EQ(Checks(frame, Row(frame, "SHOWPLAN")), "x..");
    frame->grdGrant->SetChecked(1, Row(frame, "CREATE TABLE"), true);
    frame->grdGrant->SetChecked(1, Row(frame, "SHOWPLAN"), false);
    QStringList lines;
    frame->MakeGrantScript(lines);
    // Database-level statements have no ON clause: "GRANT CREATE TABLE TO [u1]" and "REVOKE
    // SHOWPLAN FROM [u1]".
    EXPECT_EQ(lines, QStringList({"GRANT CREATE TABLE TO [u1]", "go", "REVOKE SHOWPLAN FROM [u1]",
                                  "go"}));

    // The database's frame reloads itself on the other show mode.
    server->clearRecorded();
    frame->rdoShowAll->click();
    // Unlike the table frame, the database frame reloads itself without asking the host. It lists
    // all three grantees after sending one new PRIVTYPE query.
    EXPECT_EQ(host->reloads, 0);
    EXPECT_EQ(frame->lstGrant->Count(), 3);
    EXPECT_EQ(Sent("PRIVTYPE").size(), 1);
}

TEST_F(GrantTest, OlderServersUseTheirPermissionTablesAndKeywords)
{
    ObjectRule("T", {{"u2", "SELECT", 205}, {"u2", "CREATE TABLE", 205}});
    // On version 8, database-level permissions come from sysprotects joined to syspermissions with
    // id 0.
    Rule(Answer("PRIVTYPE from sysprotects b inner join syspermissions a on a\\.id = b\\.id "
                "where a\\.id = 0$",
                {GrantRows({{"u1", "CREATE VIEW", 206}})}));
    PrincipalRules();
    OpenAt("8.00.2039");
    TFrameHost *host = Load(45, "T");
    TfraGrant *frame = host->fraGrant;
    EXPECT_EQ(frame->Permissions(),
              QStringList({"DELETE", "INSERT", "REFERENCES", "SELECT", "UPDATE"}));
    // On version 8, the grid caption carries text after the permission keyword.
    EXPECT_EQ(frame->grdGrant->Cells(0, 4), "SELECT(データ問合せ権)");
    ASSERT_EQ(frame->lstGrant->Count(), 1);
    EXPECT_EQ(frame->lstGrant->Item(0)->text(4), "*");
    const QStringList sent = Sent("PRIVTYPE");
    ASSERT_EQ(sent.size(), 1);
    // The version 8 query maps b.action numbers to keywords and takes b.protecttype directly as
    // PRIVTYPE.
    EXPECT_TRUE(sent.first().startsWith("use [SalesDB]\r\nselect user_name(a.grantee) GRANTEE, "
                                        "case b.action when 26 then 'REFERENCES'"));
    EXPECT_TRUE(sent.first().endsWith(
        "else NULL end PRIVILEGE, b.protecttype PRIVTYPE from syspermissions a inner join "
        "sysprotects b on a.id = b.id and b.uid = a.grantee where a.id = "
        "object_id(quotename(N'SalesDB') + '.' + quotename(N'dbo') + '.' + quotename(N'T'))"));
    Select(frame, {"u2"});
    // Column 3 is deny and row 4 is SELECT, the fourth of the five permissions.
    frame->grdGrant->SetChecked(3, 4, true);
    QStringList lines;
    frame->MakeGrantScript(lines);
    EXPECT_EQ(lines, QStringList({"DENY SELECT ON [dbo].[T] TO [u2]", "go"}));

    TFrameHost *database = Load(1, "");
    EXPECT_EQ(database->fraGrant->PermissionCount(), 8);
    ASSERT_EQ(database->fraGrant->lstGrant->Count(), 1);
    // The database-level deny (206) reads back as "D" for CREATE VIEW.
    EXPECT_EQ(TfraGrant::CurrentState(database->fraGrant->lstGrant->Item(0),
                                      Row(database->fraGrant, "CREATE VIEW")),
              "D");

    // Synonyms have no permissions before version 9.
    TFrameHost *synonym = Load(60, "S");
    EXPECT_EQ(synonym->fraGrant->PermissionCount(), 0);
    // With no permissions, only the grantee column is left.
    EXPECT_EQ(synonym->fraGrant->lstGrant->columnCount(), 1);

    // A frame outside a definition window loads nothing.
    server->clearRecorded();
    QWidget plain;
    // Parented to a plain widget rather than a definition window, the frame lists no grantee and
    // sends no query.
    TfraGrant loose(&plain);
    loose.LoadGrants("SalesDB", "dbo", "T");
    EXPECT_EQ(loose.lstGrant->Count(), 0);
    EXPECT_TRUE(Sent().isEmpty());
}
