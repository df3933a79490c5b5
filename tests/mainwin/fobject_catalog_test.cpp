// The catalog services of the object list window: scripts in batches, the "use" prefix, the
// version choice, principal, schema and object-name lists, permission scripts and the saving
// of sources; and the constructor table behind the window opener and the script writer.
#include "objectwindow_fixture.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "mainwin/dvwindowtable.h"
#include "platform/exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace fixture;

namespace {

// Builds a rule whose single answer is one error message with the text boom, so any matching batch
// fails.
sample::Rule Fails(const QString &pattern)
{
    sample::Rule rule;
    rule.pattern = pattern;
    sample::Answer answer;
    answer.messages = {{50000, 1, 16, "boom", "", 1, -1}};
    rule.answers = {answer};
    return rule;
}

// Builds a result set shaped like the permission query's output: grantee, privilege, grantable and
// object. A "<null>" cell becomes a null value, as in the audit row further down.
sample::ResultSet Grants(const QList<QStringList> &rows)
{
    sample::ResultSet set;
    set.columns = {{"GRANTEE", "nvarchar(128)"},
                   {"PRIVILEGE", "nvarchar(60)"},
                   {"GRANTABLE", "varchar(3)"},
                   {"OBJ", "nvarchar(128)"}};
    for (const QStringList &row : rows) {
        QVariantList values;
        for (const QString &v : row)
            values << (v == "<null>" ? QVariant() : QVariant(v));
        set.rows << values;
    }
    return set;
}

} // namespace

class CatalogTest : public ObjectWindowTest
{
protected:
    // Lower-case names and hidden system objects are set for every test. ScriptOption is saved
    // because the tests change its Drop, Database and Schema fields, and TearDown puts it back.
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.UserLowerName = true;
        AppOption.ShowSysObj = false;
        savedScript = ScriptOption;
        ClearObjectWindowTable();
    }
    void TearDown() override
    {
        ScriptOption = savedScript;
        ClearObjectWindowTable();
        ObjectWindowTest::TearDown();
    }
    TScriptOption savedScript;
};

TEST_F(CatalogTest, ExecScriptRunsBatchesEndedByGoLines)
{
    // A, B and C complete, while BAD fails with an error.
    Rule(Done("^(A|B|C)$"));
    Rule(Fails("^BAD$"));
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // Forgets the statements sent while connecting, so Sent holds only the script.
    server->clearRecorded();
    // A go line ends a batch whatever its case and surrounding spaces. The trailing empty line
    // adds no batch, so exactly A and B are sent.
    window->ExecScript({"A", "  Go  ", "B", "GO", ""}, false);
    EXPECT_EQ(Sent(), QStringList({"A", "B"}));

    server->clearRecorded();
    // Batches made only of empty or blank lines are not sent.
    window->ExecScript({"", "go", "  ", "GO"}, false);
    EXPECT_TRUE(Sent().isEmpty());

    // A failing batch stops the script unless errors are ignored.
    server->clearRecorded();
    // Without ignoring errors, the failing batch throws and C is never sent. With true, the error
    // is passed over and C runs.
    EXPECT_THROW(window->ExecScript({"A", "go", "BAD", "go", "C"}, false), Exception);
    EXPECT_EQ(Sent(), QStringList({"A", "BAD"}));
    server->clearRecorded();
    window->ExecScript({"A", "go", "BAD", "go", "C"}, true);
    EXPECT_EQ(Sent(), QStringList({"A", "BAD", "C"}));
}

TEST_F(CatalogTest, UsePrefixAndVersionChoice)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // An empty database name gives no prefix. Otherwise the name is bracketed with any ] doubled,
    // so a]b becomes [a]]b], followed by CRLF.
    EXPECT_EQ(window->UseDatabaseSQL(""), "");
    EXPECT_EQ(window->UseDatabaseSQL("Sales DB"), "use [Sales DB]\r\n");
    EXPECT_EQ(window->UseDatabaseSQL("a]b"), "use [a]]b]\r\n");
    // ByVersion picks its second argument on the sample server, and its third once ServerVersion
    // is 8.
    EXPECT_EQ(window->ByVersion(9, "new", "old"), "new");
    window->ServerVersion = 8;
    EXPECT_EQ(window->ByVersion(9, "new", "old"), "old");
    QStringList list{"stale"};
    // The stale entry is removed and the list stays empty.
    window->GetTablespaceList(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(CatalogTest, PrincipalAndSchemaListsPerServerGeneration)
{
    Rule(
        Answer("from sys\\.database_principals where", {Names("name", {"guest", "Clerk", "app"})}));
    Rule(Answer("from sys\\.schemas sc", {Names("name", {"sales", "dbo", "HR"})}));
    Rule(Answer("from sysusers", {Names("name", {"dbo", "b"})}));
    // A database name with a space checks the bracketing in the use prefix.
    config.databases << "Sales DB";
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    QStringList list;
    server->clearRecorded();
    // True lists principals and false lists schemas. Both results come back sorted without regard
    // to case, as in app, Clerk, guest.
    window->GetUserList(list, "Sales DB", true);
    EXPECT_EQ(list, QStringList({"app", "Clerk", "guest"}));
    EXPECT_EQ(Sent().value(0),
              "use [Sales DB]\r\nselect name from sys.database_principals where (type in ('U', "
              "'S', 'G', 'C', 'K') and (principal_id >= 5 and principal_id not in (16382, 16383) "
              "or name = N'guest')) or (type = 'R' and principal_id not between 16384 and 16399) "
              "or type = 'A' order by name");
    server->clearRecorded();
    window->GetUserList(list, "Sales DB", false);
    EXPECT_EQ(list, QStringList({"dbo", "HR", "sales"}));
    EXPECT_EQ(Sent().value(0), "use [Sales DB] select sc.name from sys.schemas sc inner join "
                               "sys.database_principals ow on sc.principal_id = ow.principal_id "
                               "order by sc.name");

    // Version 8 reads both lists from sysusers.
    window->ServerVersion = 8;
    server->clearRecorded();
    window->GetUserList(list, "HRDB", false);
    EXPECT_EQ(Sent().value(0), "use [HRDB] select name from sysusers order by name");
    server->clearRecorded();
    window->GetUserList(list, "HRDB", true);
    EXPECT_EQ(Sent().value(0),
              "use [HRDB]\r\nselect name from sysusers where ((issqlrole = 0 and isapprole = 0 "
              "or sid = 0x00) and isaliased = 0 and hasdbaccess = 1 and (uid not in (1, 16382, "
              "16383) or name = N'guest')) or (issqlrole = 1 and uid not between 16384 and "
              "16399) or isapprole = 1 order by name");
}

TEST_F(CatalogTest, ObjectNameListsPassTheOwnerAsAParameter)
{
    // Answers any object-name query with two names out of order.
    Rule(Answer("select a\\.name from", {Names("name", {"zeta", "Alpha"})}));
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    QStringList list{"old"};
    server->clearRecorded();
    // The stale entry is replaced. The owner goes into the query as an N'' literal with its quote
    // doubled, so d'bo becomes N'd''bo'.
    window->GetObjectNameList(list, "HRDB", "TABLE", "d'bo");
    EXPECT_EQ(list, QStringList({"Alpha", "zeta"}));
    EXPECT_EQ(Sent().value(0),
              "use [HRDB]\r\nselect a.name from sys.objects a left outer join "
              "sys.extended_properties b on b.name = N'MS_Description' and b.major_id = "
              "a.object_id and b.minor_id = 0 where a.type in (N'S',N'U') and (a.type not in "
              "(N'S',N'U') or a.object_id in (select object_id from sys.tables))"
                  + SystemObjectCondition(9) + " and a.schema_id = schema_id(N'd''bo') ");

    // With system objects shown, the view query adds a union over sys.all_views, and an empty
    // owner becomes the % pattern.
    AppOption.ShowSysObj = true;
    server->clearRecorded();
    window->GetObjectNameList(list, "HRDB", "VIEW", "");
    EXPECT_TRUE(Sent().value(0).endsWith(
        "where a.type in (N'V') and (a.type not in (N'S',N'U') or a.object_id in (select "
        "object_id from sys.tables)) and a.schema_id = schema_id(N'%') union select a.name from "
        "sys.all_views a where a.schema_id = schema_id(N'%') "));

    // Version 8 queries sysobjects and sysproperties and matches the owner through user_id.
    window->ServerVersion = 8;
    AppOption.ShowSysObj = false;
    server->clearRecorded();
    window->GetObjectNameList(list, "HRDB", "FUNCTION", "dbo");
    EXPECT_EQ(Sent().value(0),
              "use [HRDB]\r\nselect a.name from dbo.sysobjects a left outer join "
              "dbo.sysproperties b on b.name = N'MS_Description' and b.id = a.id and b.smallid "
              "= 0 where a.xtype in (N'FN',N'IF',N'TF')"
                  + SystemObjectCondition(8) + " and a.uid = user_id(N'dbo') ");
    // Kinds without a form list nothing and send nothing.
    server->clearRecorded();
    window->GetObjectNameList(list, "HRDB", "TRIGGER", "dbo");
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(CatalogTest, PermissionStatementsOfBothGenerations)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // The object query takes :OWNER and :NAME parameters and leaves DENY rows out.
    const QString newerObject = window->GrantScriptSQL(false);
    EXPECT_TRUE(newerObject.contains(
        "where (b.minor_id = 0) and (a.object_id = object_id(quotename(:OWNER) + '.' + "
        "quotename(:NAME))) and b.state_desc <> N'DENY'"));
    EXPECT_TRUE(
        newerObject.startsWith("select d.name GRANTEE, case b.type when 'AL' then 'ALTER'"));
    const QString newerDatabase = window->GrantScriptSQL(true);
    EXPECT_TRUE(
        newerDatabase.contains("when 'VWDS' then 'VIEW DATABASE STATE' else NULL end PRIVILEGE"));
    // The database query spells out 64 permission codes, each in its own when clause.
    EXPECT_EQ(newerDatabase.count(" when '"), 64); // every code the catalog view knows
    EXPECT_TRUE(
        newerDatabase.contains("from sys.database_permissions b where class_desc = N'DATABASE'"));
    window->ServerVersion = 8;
    // The older object query compares owner and name with equality, not with like.
    const QString olderObject = window->GrantScriptSQL(false);
    EXPECT_TRUE(olderObject.contains("where user_name(c.uid) = :OWNER collate database_default and "
                                     "object_name(a.id) = :NAME "));
    EXPECT_FALSE(olderObject.contains("like"));
    EXPECT_TRUE(olderObject.contains("when 236 then 'CREATE RULE' else NULL end PRIVILEGE"));
    EXPECT_TRUE(window->GrantScriptSQL(true).contains(
        "from sysprotects b inner join syspermissions a on a.id = b.id where a.id = 0"));
}

TEST_F(CatalogTest, ObjectPermissionScriptSendsNamesAsLiterals)
{
    // The first row's privilege has a trailing space and a grant option, the second row has a null
    // privilege, and the object name holds a ].
    Rule(Answer("GRANTEE", {Grants({{"clerk", "SELECT ", "YES", "Or]ders"},
                                    {"audit", "<null>", "NO", "Or]ders"},
                                    {"boss", "UPDATE", "NO", "Or]ders"}})}));
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // Mode 0 for both database and schema writes a use line and puts the owner in every statement.
    ScriptOption.Database = 0;
    ScriptOption.Schema = 0;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    server->clearRecorded();
    // Owner and name are written into the query as N'' literals, not bound. The null-privilege row
    // writes nothing and the trailing space of SELECT is trimmed, while GRANTABLE YES adds WITH
    // GRANT OPTION.
    window->WriteGrantScript("SalesDB", "sa'les", false, &buffer, "Or]ders");
    const QString sent = Sent("GRANTEE").value(0);
    EXPECT_TRUE(sent.startsWith("use [SalesDB]\r\nselect d.name GRANTEE"));
    EXPECT_TRUE(sent.contains("object_id(quotename(N'sa''les') + '.' + quotename(N'Or]ders'))"));
    EXPECT_TRUE(sent.endsWith(" ORDER BY 1, 2, 3"));
    EXPECT_EQ(QString::fromUtf8(buffer.data()),
              "use [SalesDB]\r\ngo\r\n"
              "GRANT SELECT ON [sa'les].[Or]]ders] TO [clerk] WITH GRANT OPTION\r\ngo\r\n"
              "GRANT UPDATE ON [sa'les].[Or]]ders] TO [boss]\r\ngo\r\n");

    // Schema mode 1 leaves the default schema out; database mode 1 the connection's database.
    ScriptOption.Schema = 1;
    ScriptOption.Database = 1;
    QBuffer second;
    second.open(QIODevice::WriteOnly);
    // HRDB is the connection's database and dbo its default schema, so under mode 1 neither the
    // use line nor the owner is written.
    window->WriteGrantScript("HRDB", "dbo", false, &second, "Or]ders");
    EXPECT_TRUE(
        QString::fromUtf8(second.data()).startsWith("GRANT SELECT ON [Or]]ders] TO [clerk]"));
}

TEST_F(CatalogTest, DatabasePermissionScriptGrantsOnlyToListedPrincipals)
{
    // Clerk is the only listed principal.
    Rule(Answer("from sys\\.database_principals where", {Names("name", {"Clerk"})}));
    // Of the three grantees only Clerk matches exactly. The lower-case clerk and the unlisted
    // ghost are dropped.
    Rule(Answer("GRANTEE", {Grants({{"Clerk", "CREATE TABLE", "NO", "HRDB"},
                                    {"clerk", "CREATE VIEW", "NO", "HRDB"},
                                    {"ghost", "BACKUP LOG", "YES", "HRDB"}})}));
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    ScriptOption.Database = 0;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    window->WriteGrantScript("HRDB", "", true, &buffer, "");
    EXPECT_EQ(QString::fromUtf8(buffer.data()),
              "use [HRDB]\r\ngo\r\nGRANT CREATE TABLE TO [Clerk]\r\ngo\r\n");

    // Only unlisted grantees: the "use" line alone, or nothing when the database is the
    // connection's own under mode 1.
    server->clearRules();
    Rule(Answer("from sys\\.database_principals where", {Names("name", {"Clerk"})}));
    Rule(Answer("GRANTEE", {Grants({{"ghost", "BACKUP LOG", "YES", "HRDB"}})}));
    QBuffer onlyUse;
    onlyUse.open(QIODevice::WriteOnly);
    window->WriteGrantScript("HRDB", "", true, &onlyUse, "");
    EXPECT_EQ(QString::fromUtf8(onlyUse.data()), "use [HRDB]\r\ngo\r\n");
    ScriptOption.Database = 1;
    QBuffer empty;
    empty.open(QIODevice::WriteOnly);
    // Under database mode 1, with the connection's own database and no grant left, the buffer
    // stays empty.
    window->WriteGrantScript("HRDB", "", true, &empty, "");
    EXPECT_TRUE(empty.data().isEmpty());
}

TEST_F(CatalogTest, SaveSourceBeforeTakesTheFirstFreeNumberAndWritesItsHeader)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // Writes DROP text while Drop is set and CREATE text otherwise, so the saved file shows which
    // pass was kept. The silent abort ends the writer.
    RegisterObjectScript({45}, [](TfrmObject *, const TObjectScriptArgs &args) {
        args.Stream->write(QByteArray(ScriptOption.Drop ? "DROP TABLE x" : "CREATE TABLE [")
                           + args.Owner.toUtf8() + "].[" + args.Name.toUtf8() + "]\r\n");
        throw EAbort();
    });
    QTemporaryDir dir;
    AppOption.SaveBeforeSource = true;
    AppOption.SaveBeforeSrcDialog = false;
    AppOption.SaveBeforeSrcRenum = true;
    AppOption.SaveBeforeSrcHead = true;
    // Sources are saved into owner and type-name folders under this directory.
    AppOption.SaveBeforeSrcDir = dir.path() + "/";
    ScriptOption.Drop = true;
    const QString folder = dir.path() + "/dbo/TABLE/";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Empty files numbered 00 to 02 already exist, so the next free number is 03.
    for (const char *n : {"00", "01", "02"}) {
        QFile f(folder + "Orders_" + n + ".SQL");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Saves the CREATE script even though Drop is set when the call is made, and Drop is set again
    // afterwards.
    window->SaveSourceBefore("HRDB", "dbo", 45, "Orders");
    QFile saved(folder + "Orders_03.SQL");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(saved.readAll()).split("\r\n");
    ASSERT_GE(lines.size(), 2);
    // The first line is a comment header ending with the before-source label, and the script
    // follows on the next line.
    EXPECT_TRUE(lines.at(0).startsWith("-- "));
    EXPECT_TRUE(lines.at(0).endsWith(" 変更前ソース"));
    EXPECT_EQ(lines.at(1), "CREATE TABLE [dbo].[Orders]");
    EXPECT_TRUE(ScriptOption.Drop);

    // Names never leave the chosen folder.
    window->SaveSourceBefore("HRDB", "../up", 45, "a/../../b");
    EXPECT_TRUE(QFile::exists(dir.path() + "/.._up/TABLE/a_.._.._b_00.SQL"));
    // Nothing is saved while the option is off.
    AppOption.SaveAfterSource = false;
    window->SaveSourceAfter("HRDB", "dbo", 45, "Other");
    EXPECT_FALSE(QFile::exists(dir.path() + "/dbo/TABLE/Other_00.SQL"));
}

TEST_F(CatalogTest, WindowOpenerAbsorbsOnlyTheSilentAbort)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    QStringList shown;
    TScopedMessageBoxAnswerer answerer([&](const TMessageBoxCall &call) {
        shown << call.Text;
        return IDOK;
    });
    // A kind whose window has not landed: nothing opens, the status bar says so.
    EXPECT_EQ(window->OpenObjectWindow(45, "HRDB", 0, false, 0, "Orders", "dbo"), nullptr);
    EXPECT_EQ(frmMain->StatusText(), "TABLE のウィンドウはまだ利用できません。");

    TObjectWindowArgs received;
    // The silent abort is absorbed: null comes back and no box is shown.
    RegisterObjectWindow({47}, [&](TfrmObject *, const TObjectWindowArgs &args) -> QWidget * {
        received = args;
        throw EAbort();
    });
    EXPECT_EQ(window->OpenObjectWindow(47, "HRDB", 10, false, 2, "vStaff", "hr"), nullptr);
    EXPECT_EQ(received.Name, "vStaff");
    EXPECT_EQ(received.Owner, "hr");
    EXPECT_EQ(received.Page, 2);
    EXPECT_EQ(received.RecordCount, 10);
    EXPECT_TRUE(shown.isEmpty());

    // Any other exception is shown in a message box, and null is still returned.
    RegisterObjectWindow({51, 52}, [](TfrmObject *, const TObjectWindowArgs &) -> QWidget * {
        throw Exception("カタログを読めません。");
    });
    EXPECT_EQ(window->OpenObjectWindow(52, "HRDB", 0, false, 1, "f", "dbo"), nullptr);
    EXPECT_EQ(shown, QStringList{"カタログを読めません。"});

    // A code that has no window at all opens nothing and says nothing.
    frmMain->SetStatusText(QString());
    EXPECT_EQ(window->OpenObjectWindow(5, "HRDB", 0, false, 0, "SAMPLE", ""), nullptr);
    EXPECT_EQ(frmMain->StatusText(), "");

    // An index window gets the table of the list's selected row (when that row is the index)
    // while a database or kind node is selected.
    QString table = "unset";
    RegisterObjectWindow({46}, [&](TfrmObject *, const TObjectWindowArgs &args) -> QWidget * {
        table = args.TableName;
        throw EAbort();
    });
    // IX_b is selected while IX_a becomes the current item without a selection change, so the
    // table must come from the selected row, Pay.
    window->lstObject->AddItem("IX_a", 46, {"HRDB", "dbo", "INDEX", "Staff"});
    TdvListItem *second = window->lstObject->AddItem("IX_b", 46, {"HRDB", "dbo", "INDEX", "Pay"});
    window->lstObject->setCurrentItem(second);
    window->lstObject->setCurrentItem(window->lstObject->Item(0), 0, QItemSelectionModel::NoUpdate);
    window->OpenObjectWindow(46, "HRDB", 0, false, 0, "IX_b", "dbo");
    EXPECT_EQ(table, "Pay");
    // Another index (opened from elsewhere) does not take the selected row's table.
    window->OpenObjectWindow(46, "HRDB", 0, false, 0, "IX_z", "dbo");
    EXPECT_EQ(table, "");
    // Selecting the tree's top-level item also leaves the table name empty, even for IX_b.
    window->lstTree->setCurrentItem(window->lstTree->topLevelItem(0));
    window->OpenObjectWindow(46, "HRDB", 0, false, 0, "IX_b", "dbo");
    EXPECT_EQ(table, "");

    auto *opened = new QWidget;
    // Whatever widget the opener returns is handed back to the caller.
    RegisterObjectWindow({66}, [&](TfrmObject *, const TObjectWindowArgs &) { return opened; });
    EXPECT_EQ(window->OpenObjectWindow(66, "HRDB", 0, false, 0, "PK_x", "dbo"), opened);
    delete opened;
}

TEST_F(CatalogTest, ScriptWriterRunsDropThenCreateAndPassesRealErrors)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    QStringList passes;
    RegisterObjectScript({57}, [&](TfrmObject *, const TObjectScriptArgs &args) {
        // Records each pass with the Drop state in force and the new name.
        passes << (ScriptOption.Drop ? "DROP " : "CREATE ") + args.Name + "/" + args.NewName;
        args.Stream->write(passes.last().toUtf8() + "\r\n");
        throw EAbort();
    });
    ScriptOption.Drop = true;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // With Drop set, the writer runs the drop pass and then the create pass, each with the new
    // name copy, and sets Drop back afterwards.
    window->WriteObjectScript(57, "HRDB", true, "copy", "dbo", &buffer, "trg", "dbo");
    EXPECT_EQ(passes, QStringList({"DROP trg/copy", "CREATE trg/copy"}));
    EXPECT_TRUE(ScriptOption.Drop);

    // A code without a script writer writes nothing.
    QBuffer nothing;
    nothing.open(QIODevice::WriteOnly);
    // Code 97 has no writer, so the buffer stays empty.
    window->WriteObjectScript(97, "HRDB", false, "", "", &nothing, "job", "");
    EXPECT_TRUE(nothing.data().isEmpty());

    // A catalog failure is no empty success: it reaches the caller, and Drop is restored.
    RegisterObjectScript({45}, [](TfrmObject *, const TObjectScriptArgs &) {
        throw Exception("Invalid object name 'sys.columns'.");
    });
    // An Exception from the writer reaches the caller, and Drop is still true afterwards.
    EXPECT_THROW(window->WriteObjectScript(45, "HRDB", false, "", "", &buffer, "t", "dbo"),
                 Exception);
    EXPECT_TRUE(ScriptOption.Drop);
}
