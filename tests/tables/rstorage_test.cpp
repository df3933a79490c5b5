// The storage frame: the offered types by kind and version, the catalog reads of both server
// generations, temporary tables, the ON clause, the warnings and the change tracking.
#include "frames_fixture.h"

#include "platform/exceptions.h"

#include <QStackedWidget>

using fixture::Answer;
using fixture::Names;
using fixture::Rows;

namespace {

// The exact data-space type query the frame sends on version 9 for the table Orders in dbo; the
// Customers test reuses it by swapping the quoted name, so the text must match character for
// character.
const QString kTypeOfOrders = QStringLiteral(
    "select dsidx.type from sys.tables as tbl inner join sys.indexes as idx on idx.object_id = "
    "tbl.object_id left outer join sys.data_spaces as dsidx on dsidx.data_space_id = "
    "idx.data_space_id where schema_name(tbl.schema_id) = N'dbo' collate database_default and "
    "tbl.name = N'Orders'");

// The expected partition query, doubled spaces included, since `Sent()` is compared by plain
// string equality and any change in spacing fails the test.
const QString kPartitionOfOrders = QStringLiteral(
    "select dsidx.name, c.name from sys.tables as tbl  inner join sys.indexes as idx on "
    "idx.object_id = tbl.object_id  inner join sys.index_columns ic on (ic.partition_ordinal > "
    "0) and (ic.index_id=idx.index_id and ic.object_id=cast(tbl.object_id as int))  inner join "
    "sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id  left outer join "
    "sys.data_spaces as dstext  on tbl.lob_data_space_id = dstext.data_space_id  left outer join "
    "sys.data_spaces as dsidx on dsidx.data_space_id = idx.data_space_id  where "
    "schema_name(tbl.schema_id) = N'dbo'  collate database_default and tbl.name = N'Orders'");

// Builds the expected filegroup query for a table in the dbo schema by splicing the name into both
// quotename calls, e.g. "Orders" gives `quotename(N'Orders')`.
QString FileGroupOfTable(const QString &name)
{
    return "select filegroup_name(i.groupid) from dbo.sysindexes i where i.id = "
           "object_id(quotename(N'dbo') + '.' + quotename(N'"
           + name + "'))";
}

} // namespace

// Fixture that installs the catalog answers, opens one frame per host window and reads back the
// offered storage types.
class StorageTest : public FramesTest
{
protected:
    // Orders lies on a partition scheme, every other table on its filegroup.
    void CatalogRules()
    {
        // The $ anchor limits this rule to the Orders query, which the catch-all rule on the next
        // line would also match.
        Rule(Answer("select dsidx\\.type from .*tbl\\.name = N'Orders'$", {Names("type", {"PS"})}));
        Rule(Answer("select dsidx\\.type from ", {Names("type", {"FG"})}));
        Rule(Answer("filegroup_name\\(i\\.groupid\\).*quotename\\(N'Customers'\\)",
                    {Names("fg", {"FG_DATA"})}));
        // [ia] matches both the table form (i.groupid) and the index form (a.groupid), so any
        // object not named Customers answers PRIMARY.
        Rule(Answer("filegroup_name\\([ia]\\.groupid\\)", {Names("fg", {"PRIMARY"})}));
        Rule(Answer("^select dsidx\\.name, c\\.name from sys\\.tables",
                    {Rows({"name", "col"}, {{"psOrderYear", "OrderedAt"}})}));
        Rule(Answer("^select groupname from sysfilegroups order by groupid asc$",
                    {Names("groupname", {"PRIMARY", "FG_DATA", "FG_INDEX"})}));
        // Only the name column is read into the scheme list; data_space_id just fills the row.
        Rule(Answer("^select \\* from sys\\.partition_schemes$",
                    {Rows({"name", "data_space_id"}, {{"psOrderYear", "65601"}})}));
        Rule(Answer("^select name from syscolumns where id = object_id\\(quotename\\(N'dbo'\\) "
                    "\\+ '\\.' \\+ quotename\\(N'Orders'\\)\\)$",
                    {Names("name", {"OrderID", "OrderedAt"})}));
    }

    // A frame of a new host window, bound to the object (a table passes no table).
    TfraStorage *Frame(uint8_t kind, const QString &name, const QString &table = QString(),
                       const QString &schema = "dbo", const QString &database = "SalesDB")
    {
        // The host is kept so tests can reset and read its changed flag after the frame reports
        // edits.
        LastHost = Host(kind);
        // Init takes database, schema, table and name in that order, the reverse of this helper's
        // parameters.
        LastHost->fraStorage->Init(database, schema, table, name);
        return LastHost->fraStorage;
    }
    TFrameHost *LastHost = nullptr;

    // Returns the combo's item texts in list order, so tests compare both the set of types and
    // their order.
    QStringList TypeTexts(TfraStorage *frame) const
    {
        QStringList texts;
        for (int i = 0; i < frame->cmbStorageType->count(); ++i)
            texts << frame->cmbStorageType->itemText(i);
        return texts;
    }
};

TEST_F(StorageTest, TableOnTheOlderServerReadsItsFilegroupOnly)
{
    CatalogRules();
    OpenAt("8.00.2039");
    TfraStorage *frame = Frame(45, "Orders");
    // The older server offers no partition type, only the first two.
    EXPECT_EQ(TypeTexts(frame), QStringList({"標準", "一時表"}));
    frame->Load();
    EXPECT_EQ(frame->GetStorageKind(), 0);
    EXPECT_EQ(frame->pgcStorage->currentWidget(), frame->tabFileGroup);
    EXPECT_EQ(frame->cmbFileGroup->Text(), "PRIMARY");
    // On the older server the data-space type query is skipped, so the filegroup query is the only
    // one sent.
    EXPECT_EQ(Sent(), QStringList{FileGroupOfTable("Orders")});

    // An index's filegroup on the older server: its owner by user_id and its table.
    TfraStorage *index = Frame(46, "IX_Orders_CustomerID", "Orders");
    // Kind 46 offers only the first type, with neither temporary nor partition.
    EXPECT_EQ(TypeTexts(index), QStringList{"標準"});
    // Recorded queries are cleared so `Sent()` shows only what this second frame's Load sends.
    server->clearRecorded();
    index->Load();
    // The owner is matched by user_id and the name after a double space; both are checked
    // literally.
    EXPECT_EQ(Sent(), QStringList{
                          "select filegroup_name(a.groupid) from dbo.sysindexes a, dbo.sysobjects "
                          "b where a.id = b.id and b.uid = user_id(N'dbo') and a.name =  "
                          "N'IX_Orders_CustomerID' and a.id = object_id(quotename(N'dbo') + '.' + "
                          "quotename(N'Orders'))"});
}

TEST_F(StorageTest, TableOnVersion9ReadsItsDataSpaceTypeThenFilegroupOrPartition)
{
    CatalogRules();
    OpenAt("9.00.3042.00");
    TfraStorage *frame = Frame(45, "Customers");
    // Version 9 adds the partition type as the third entry.
    EXPECT_EQ(TypeTexts(frame), QStringList({"標準", "一時表", "パーティション"}));
    frame->Load();
    EXPECT_EQ(frame->GetStorageKind(), 0);
    EXPECT_EQ(frame->cmbFileGroup->Text(), "FG_DATA");
    const QStringList sent = Sent();
    ASSERT_EQ(sent.size(), 2);
    // Customers gets "FG" from the catch-all type rule, so the filegroup query follows, answered
    // FG_DATA by its own rule.
    EXPECT_EQ(sent.at(0), QString(kTypeOfOrders).replace("N'Orders'", "N'Customers'"));
    EXPECT_EQ(sent.at(1), FileGroupOfTable("Customers"));

    // The partitioned table: scheme and column, and the clause of both, bracketed.
    TfraStorage *orders = Frame(45, "Orders");
    server->clearRecorded();
    orders->Load();
    // Orders gets "PS", so the partition query replaces the filegroup query and no filegroup read
    // happens.
    EXPECT_EQ(Sent(), QStringList({kTypeOfOrders, kPartitionOfOrders}));
    // Kind 2 goes with the partition page, kind 0 with the filegroup page in the tests above.
    EXPECT_EQ(orders->GetStorageKind(), 2);
    EXPECT_EQ(orders->pgcStorage->currentWidget(), orders->tabPartition);
    EXPECT_EQ(orders->cmbPartition->Text(), "psOrderYear");
    EXPECT_EQ(orders->cmbPartItem->Text(), "OrderedAt");
    // GetClause appends its line after the existing statement lines, so only the last entry is
    // checked.
    QStringList lines{"CREATE TABLE [dbo].[Orders] (", ")"};
    orders->GetClause(lines);
    EXPECT_EQ(lines.last(), "ON [psOrderYear]([OrderedAt])");
}

TEST_F(StorageTest, IndexOnVersion9IsFoundBySchemaIdAndItsTable)
{
    CatalogRules();
    OpenAt("9.00.3042.00");
    TfraStorage *frame = Frame(46, "IX_Regions_Name", "Regions", "sales");
    // This kind on version 9 offers partition but not temporary.
    EXPECT_EQ(TypeTexts(frame), QStringList({"標準", "パーティション"}));
    frame->Load();
    EXPECT_EQ(frame->cmbFileGroup->Text(), "PRIMARY");
    // Version 9 matches the owner by schema_id rather than user_id, and the type query narrows by
    // idx.name and the owning table's object_id.
    EXPECT_EQ(Sent(),
              QStringList(
                  {"select dsidx.type from sys.tables as tbl inner join sys.indexes as idx on "
                   "idx.object_id = tbl.object_id left outer join sys.data_spaces as dsidx on "
                   "dsidx.data_space_id = idx.data_space_id where schema_name(tbl.schema_id) = "
                   "N'sales' collate database_default and idx.name = N'IX_Regions_Name' and "
                   "tbl.object_id = object_id(quotename(N'sales') + '.' + quotename(N'Regions'))",
                   "select filegroup_name(a.groupid) from dbo.sysindexes a, dbo.sysobjects b "
                   "where a.id = b.id and b.uid = schema_id(N'sales') and a.name =  "
                   "N'IX_Regions_Name' and a.id = object_id(quotename(N'sales') + '.' + "
                   "quotename(N'Regions'))"}));
}

TEST_F(StorageTest, TempdbTablesAreTemporaryByTheirPrefix)
{
    CatalogRules();
    // The database passed here must be tempdb for the prefix rule to apply.
    OpenAt("9.00.3042.00", "tempdb");
    const struct
    {
        const char *name;
        bool global;
    } cases[] = {{"##shared", true}, {"#mine", false}};
    for (const auto &c : cases) {
        TfraStorage *frame = Frame(45, c.name, "", "dbo", "tempdb");
        frame->Load();
        EXPECT_EQ(frame->cmbStorageType->Text(), "一時表") << c.name;
        EXPECT_EQ(frame->pgcStorage->currentWidget(), frame->tabTemporary);
        EXPECT_EQ(frame->rdoGlobal->isChecked(), c.global) << c.name;
        EXPECT_EQ(frame->rdoLocal->isChecked(), !c.global) << c.name;
        QStringList lines;
        frame->GetClause(lines);
        // A temporary table writes no ON clause and passes validation with no filegroup set.
        EXPECT_TRUE(lines.isEmpty());
        EXPECT_NO_THROW(frame->Validate());
    }
    // Temporary scope comes from the name prefix alone, so Load sends no catalog query.
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(StorageTest, ValidateNamesTheMissingField)
{
    CatalogRules();
    OpenAt("9.00.3042.00");
    TfraStorage *frame = Frame(45, "Products");
    frame->Load();
    // A case with no warning must validate cleanly; otherwise Validate must abort with that one
    // message.
    const struct
    {
        const char *type;
        const char *fileGroup;
        const char *scheme;
        const char *column;
        const char *warning; // nullptr: complete
    } cases[] = {
        {"標準", " ", "", "", "ファイルグループを指定して下さい。"},
        {"標準", "PRIMARY", "", "", nullptr},
        {"パーティション", "", "", "OrderedAt", "パーティション名を指定して下さい。"},
        {"パーティション", "", "psOrderYear", "", "パーティション列名を指定して下さい。"},
        {"パーティション", "", "psOrderYear", "OrderedAt", nullptr},
    };
    for (const auto &c : cases) {
        // Messages are cleared per case so each case sees only its own box.
        boxes.clear();
        frame->cmbStorageType->SetText(c.type);
        frame->cmbFileGroup->SetText(c.fileGroup);
        frame->cmbPartition->SetText(c.scheme);
        frame->cmbPartItem->SetText(c.column);
        if (c.warning) {
            EXPECT_THROW(frame->Validate(), EAbort) << c.warning;
            EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.warning)});
        } else {
            EXPECT_NO_THROW(frame->Validate());
            EXPECT_TRUE(boxes.isEmpty());
        }
    }
}

TEST_F(StorageTest, IsChangedFollowsEveryStoredValue)
{
    CatalogRules();
    OpenAt("9.00.3042.00");
    TfraStorage *frame = Frame(45, "Products");
    TFrameHost *host = LastHost;
    // Each entry edits exactly one stored value, so a missed comparison in IsChanged shows up
    // under that entry's label.
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"type", [&] { frame->cmbStorageType->SetText("パーティション"); }},
        {"filegroup", [&] { frame->cmbFileGroup->SetText("FG_DATA"); }},
        {"scheme", [&] { frame->cmbPartition->SetText("psOrderYear"); }},
        {"column", [&] { frame->cmbPartItem->SetText("OrderedAt"); }},
        {"scope", [&] { frame->rdoGlobal->click(); }},
    };
    for (const auto &[what, change] : changes) {
        // Reload, snapshot and reset the host before every change, so each edit is measured
        // against a fresh baseline.
        frame->Load();
        frame->StoreOriginal();
        host->SetChanged(false);
        EXPECT_FALSE(frame->IsChanged()) << what;
        change();
        EXPECT_TRUE(frame->IsChanged()) << what;
        // Changes must also reach the host's flag, not only the frame's own comparison.
        EXPECT_TRUE(host->Changed()) << what;
    }
}

TEST_F(StorageTest, DropDownListsReadTheCatalogAndKeepTheTypedText)
{
    CatalogRules();
    OpenAt("9.00.3042.00");
    TfraStorage *frame = Frame(45, "Orders");
    TFrameHost *host = LastHost;
    // Typed text set before the lists are filled, to check that filling keeps it.
    frame->cmbFileGroup->SetText("FG_INDEX");
    // Reset after the typed edit, so only the fills are checked for marking the host changed.
    host->SetChanged(false);
    frame->cmbFileGroupDropDown();
    frame->FillPartitionSchemes();
    frame->FillPartitionColumns();
    const auto items = [](QComboBox *combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    };
    EXPECT_EQ(items(frame->cmbFileGroup), QStringList({"PRIMARY", "FG_DATA", "FG_INDEX"}));
    // The list is filled from the catalog while the typed FG_INDEX stays as the current text.
    EXPECT_EQ(frame->cmbFileGroup->Text(), "FG_INDEX");
    EXPECT_EQ(items(frame->cmbPartition), QStringList{"psOrderYear"});
    EXPECT_EQ(items(frame->cmbPartItem), QStringList({"OrderID", "OrderedAt"}));
    // Filling the lists does not mark the host changed.
    EXPECT_FALSE(host->Changed());
    // Three queries in call order; the column query names Orders because a table frame passes its
    // own name and no table.
    EXPECT_EQ(Sent(), QStringList({"select groupname from sysfilegroups order by groupid asc",
                                   "select * from sys.partition_schemes",
                                   "select name from syscolumns where id = "
                                   "object_id(quotename(N'dbo') + '.' + quotename(N'Orders'))"}));
}

// Runs without the fixture: a host with a null parent and no server, so only clause building is
// exercised.
TEST(StorageClauseTest, NamesAreBracketedSafelyAndOnlyWhenAsked)
{
    // Global options are changed here and set to true again at the end, so later tests start from
    // the same state.
    AppOption.UserLowerName = false;
    TFrameHost host(nullptr, 45);
    TfraStorage *frame = host.fraStorage;
    frame->Init("SalesDB", "dbo", "", "T");
    const struct
    {
        const char *fileGroup;
        const char *clause;
    } cases[] = {
        {"PRIMARY", "ON [PRIMARY]"},
        {"file group", "ON [file group]"},
        {"a]b", "ON [a]]b]"},
        {"[FG_DATA]", "ON [FG_DATA]"},
    };
    AppOption.ShowStorageSource = true;
    for (const auto &c : cases) {
        frame->cmbFileGroup->SetText(c.fileGroup);
        QStringList lines;
        frame->GetClause(lines);
        EXPECT_EQ(lines, QStringList{c.clause}) << c.fileGroup;
    }

    // Without the option only script output writes the clause.
    AppOption.ShowStorageSource = false;
    frame->cmbFileGroup->SetText("PRIMARY");
    QStringList lines;
    frame->GetClause(lines);
    EXPECT_TRUE(lines.isEmpty());
    host.ScriptMode = true;
    // The same list, still empty from the previous call, receives the clause once ScriptMode is
    // set.
    frame->GetClause(lines);
    EXPECT_EQ(lines, QStringList{"ON [PRIMARY]"});
    AppOption.ShowStorageSource = true;
    AppOption.UserLowerName = true;
}
