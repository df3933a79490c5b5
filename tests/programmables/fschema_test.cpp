// The schema editor: the owner of an existing schema, the proposal of a new one, the create,
// alter and drop scripts, compile from both pages, delete and script output.
#include "principal_fixture.h"

#include "programmables/fschema.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "platform/exceptions.h"
#include "tables/rstorage.h"

#include <QAction>
#include <QBuffer>
#include <QTabWidget>

using fixture::Lit;

namespace {

// Collects the combo box's item texts in list order, so a whole drop-down can be checked with one
// EXPECT_EQ; an empty combo gives an empty list.
QStringList Items(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

// Fixture whose fake server knows one schema, sales, owned by app_reader, lists three users, and
// takes the schema DDL statements without a result set.
class SchemaWindowTest : public PrincipalTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the server exists before these rules are added to it.
        PrincipalTest::SetUp();
        // Anchored on the literal 'sales' and the end of the batch, so this rule answers only the
        // owner query for that one schema.
        Rule(fixture::Answer(
            "^SELECT ow\\.name from sys\\.schemas sc .*where sc\\.name = " + Lit("sales") + "$",
            {fixture::Table({"name"}, {{"app_reader"}})}));
        // Carries no schema name, so any other schema, such as gone below, gets an empty table,
        // which the editor and the script writer treat as a schema the catalog does not know.
        Rule(fixture::Answer("^SELECT ow\\.name from sys\\.schemas sc ",
                             {fixture::Table({"name"}, {})}));
        Rule(fixture::Answer("^select name from sysusers order by name$",
                             {fixture::Table({"name"}, {{"app_reader"}, {"dbo"}, {"guest"}})}));
        // The last alternative matches the delete, which sends the use line and the DROP in one
        // batch, as checked at the end of the first test.
        Accepts("^(CREATE SCHEMA |ALTER AUTHORIZATION |DROP SCHEMA |use \\[SalesDB\\]\\s+DROP "
                "SCHEMA )");
    }
    // An empty name opens the window for a new schema, and page picks its starting tab. The result
    // is null when the opener returns no window (as for gone) or a window of another type.
    TfrmSchema *OpenSchema(const QString &name, const QString &owner = QString(), int page = 0)
    {
        return qobject_cast<TfrmSchema *>(
            window->OpenObjectWindow(125, "SalesDB", 0, false, page, name, owner));
    }
    QString Script(const QString &name, bool withDrop = false)
    {
        // The buffer must be open for writing before WriteObjectScript can write to it; whatever
        // was written is decoded as UTF-8, and an empty string means nothing was written.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        window->WriteObjectScript(4, "SalesDB", withDrop, QString(), QString(), &buffer, name,
                                  QString());
        return QString::fromUtf8(buffer.data());
    }
};

TEST_F(SchemaWindowTest, ExistingSchemaShowsItsOwnerAndAlwaysAltersItsAuthorization)
{
    OpenAt();
    TfrmSchema *schema = OpenSchema("sales");
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->windowTitle(), "SCHEMA - sales @ " + Host() + ".SalesDB");
    EXPECT_EQ(schema->OwnerName(), "app_reader");
    // The name panel is disabled for an existing schema, so the name cannot be edited there.
    EXPECT_FALSE(schema->pnlName->isEnabled());
    EXPECT_FALSE(schema->cmbSchema->isVisible() && schema->cmbSchema->isVisibleTo(schema));
    // The owner query is the first batch sent, with the use line joined to it by CRLF and the name
    // passed as an N'' literal.
    EXPECT_EQ(Sent().first(), "use [SalesDB]\r\nSELECT ow.name from sys.schemas sc inner join "
                              "sys.database_principals ow on sc.principal_id = ow.principal_id "
                              "where sc.name = N'sales'");
    EXPECT_FALSE(schema->Changed());
    // Filling the owner list from sysusers leaves the window unchanged, since only picking a
    // different owner counts as a change.
    schema->cmbOwner->OnDropDown();
    EXPECT_EQ(Items(schema->cmbOwner), QStringList({"app_reader", "dbo", "guest"}));
    EXPECT_FALSE(schema->Changed());

    // The owner unchanged: the compile still hands the schema to it.
    server->clearRecorded();
    schema->Compile(schema);
    // The use line goes as its own batch, ahead of the ALTER AUTHORIZATION.
    EXPECT_EQ(Sent().mid(0, 2), QStringList({"use [SalesDB]", "ALTER AUTHORIZATION ON "
                                                              "SCHEMA::[sales] TO [app_reader]"}));
    schema->cmbOwner->SetText("dbo");
    EXPECT_TRUE(schema->Changed());
    server->clearRecorded();
    schema->Compile(schema);
    // After the owner is changed to dbo, a compile sends exactly one ALTER AUTHORIZATION, naming
    // the new owner.
    EXPECT_EQ(Sent("AUTHORIZATION").size(), 1);
    EXPECT_TRUE(Sent("AUTHORIZATION").first().endsWith("TO [dbo]"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();

    // The source page drops the schema first and runs the typed text.
    schema->pagObject->setCurrentWidget(schema->tabSource);
    // The CREATE line still names app_reader, because the owner rule from SetUp answers the same
    // owner after the ALTER.
    EXPECT_EQ(schema->SourceLines(), QStringList({"use [SalesDB]", "go",
                                                  "CREATE SCHEMA [sales] AUTHORIZATION "
                                                  "[app_reader]",
                                                  "go"}));
    EXPECT_FALSE(schema->Changed());
    EXPECT_TRUE(schema->actCompile->isEnabled());
    // Typing in the source page does not set Changed, yet the compile below still sends the typed
    // text.
    schema->txtSource->setText("CREATE SCHEMA [sales] AUTHORIZATION [guest]");
    EXPECT_FALSE(schema->Changed());
    server->clearRecorded();
    schema->Compile(schema);
    EXPECT_EQ(Sent().mid(0, 3), QStringList({"use [SalesDB]", "DROP SCHEMA [sales]",
                                             "CREATE SCHEMA [sales] AUTHORIZATION [guest]"}));

    // Delete.
    answers.enqueue(IDYES);
    server->clearRecorded();
    // The QPointer turns null once the window is destroyed; the deferred deletion only happens
    // inside ProcessDeletes.
    QPointer<TfrmSchema> guard(schema);
    schema->actDelete->trigger();
    ProcessDeletes();
    // The drop goes as one batch: the use line, CRLF, then a blank before DROP SCHEMA.
    EXPECT_EQ(Sent("DROP SCHEMA"), QStringList({"use [SalesDB]\r\n DROP SCHEMA [sales]"}));
    EXPECT_TRUE(boxes.contains("オブジェクトが削除されました。"));
    EXPECT_TRUE(guard.isNull());
}

TEST_F(SchemaWindowTest, NewSchemaProposesTheLoginAndBecomesTheSchemaItCreated)
{
    OpenAt();
    TfrmSchema *schema = OpenSchema(QString(), "dbo");
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->windowTitle(), "SCHEMA - 新規");
    // The owner argument dbo is not used: a new schema proposes the connection's login, sa here.
    EXPECT_EQ(schema->OwnerName(), "sa");
    EXPECT_TRUE(schema->pnlName->isEnabled());
    EXPECT_FALSE(schema->SourcePageShown());
    EXPECT_FALSE(schema->actDelete->isEnabled());

    // With no name, the compile stops at the name prompt.
    schema->Compile(schema);
    EXPECT_EQ(boxes, QStringList({"名前を入力して下さい。"}));
    schema->txtName->setText("audit");
    EXPECT_TRUE(schema->Changed());
    server->clearRecorded();
    schema->Compile(schema);
    EXPECT_EQ(Sent("^CREATE SCHEMA"), QStringList({"CREATE SCHEMA [audit] AUTHORIZATION [sa]"}));
    // After a successful CREATE, the window turns into an existing schema: it shows the source
    // page and a title with the host and the database.
    EXPECT_FALSE(schema->IsNew());
    EXPECT_TRUE(schema->SourcePageShown());
    EXPECT_EQ(schema->windowTitle(), "SCHEMA - audit @ " + Host() + ".SalesDB");

    // Under Windows authentication there is no login name to propose.
    window->DataModule->Connection->UserName.clear();
    TfrmSchema *fresh = OpenSchema(QString());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->OwnerName(), "");
}

TEST_F(SchemaWindowTest, ScriptOutputAndMissingSchema)
{
    OpenAt();
    // ScriptOption is shared state, so each option set here is put back right after its check, and
    // later tests see the defaults.
    ScriptOption.Database = 3;
    EXPECT_EQ(Script("sales").toStdString(),
              "CREATE SCHEMA [sales] AUTHORIZATION [app_reader]\r\ngo\r\n");
    ScriptOption.Database = 0;
    // The drop first, then the create (script option Drop).
    ScriptOption.Drop = true;
    // Each half of the drop-and-create script carries its own use line and go.
    EXPECT_EQ(Script("sales", true).toStdString(),
              "use [SalesDB]\r\ngo\r\nDROP SCHEMA [sales]\r\ngo\r\nuse [SalesDB]\r\ngo\r\n"
              "CREATE SCHEMA [sales] AUTHORIZATION [app_reader]\r\ngo\r\n");
    ScriptOption.Drop = false;
    // A schema the catalog does not know writes nothing and says nothing.
    EXPECT_EQ(Script("gone"), "");
    EXPECT_TRUE(boxes.isEmpty());

    // Opening a missing schema gives no window and shows the load-failure message, unlike script
    // mode, which stays silent.
    EXPECT_EQ(OpenSchema("gone"), nullptr);
    EXPECT_EQ(boxes, QStringList({"定義情報を読み込めませんでした。"}));
}
