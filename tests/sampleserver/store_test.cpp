// The embedded store: statements over its tables that no rule answers run in SQLite, with
// the T-SQL forms rewritten, transactions and savepoints per session, and catalog views.

#include "serverfixture.h"

namespace {

// Each test starts with SalesDB.dbo.Items holding three rows. A nullable varbinary(max) photo
// column follows the fixture's four columns.
class StoreTest : public SampleServerTest
{
protected:
    void SetUp() override
    {
        SampleServerTest::SetUp();
        // TableColumn fields read as name, type, nullable, identity; photo is nullable and not an
        // identity. Empty braces are NULLs, so Cherry has no price, date or photo. Banana's photo
        // is the two bytes 01 02.
        addItems({{"photo", "varbinary(max)", true, false, {}, {}}},
                 {{1, "Apple", "1.50", "2024-01-02 03:04:05.000", {}},
                  {2, "banana", "20", "2024-01-03 00:00:00", QByteArray("\x01\x02", 2)},
                  {3, "Cherry", {}, {}, {}}});
    }

    // Runs sql and records a test failure with the first message's text if the batch fails. It
    // returns the first set's rows, or an empty list when there is none.
    QList<QStringList> rows(DbClient &client, const QString &sql)
    {
        const Outcome o = client.exec(sql);
        EXPECT_TRUE(o.ok) << sql.toStdString() << " "
                          << (o.messages.isEmpty() ? "" : o.messages[0].text.toStdString());
        return o.sets.value(0).rows;
    }
};

} // namespace

TEST_F(StoreTest, SelectsRunWithTheTSqlFormsRewritten)
{
    DbClient client;
    ASSERT_TRUE(client.connect(port, "sa", "sa", "SalesDB"));
    const Outcome all = client.exec("select * from Items order by id");
    ASSERT_TRUE(all.ok);
    ASSERT_EQ(all.sets.size(), 1);
    EXPECT_EQ(all.sets[0].columns, QStringList({"id", "name", "price", "since", "photo"}));
    // Apple's datetime reads back with nine fraction digits, and its empty photo reads back as
    // kNull. Banana's price "20" is stored as decimal(9,2) and reads back as "20.00".
    EXPECT_EQ(all.sets[0].rows.value(0),
              QStringList({"1", "Apple", "1.50", "2024-01-02 03:04:05.000000000", kNull}));
    EXPECT_EQ(all.sets[0].rows.value(1).value(2), "20.00");

    // TOP, N'...', bracketed three-part names, a text comparison without regard to case and
    // to trailing blanks, a date compared with its ISO text.
    EXPECT_EQ(rows(client, "select top 2 [name] from [SalesDB].[dbo].[Items] order by [id] desc"),
              QList<QStringList>({{"Cherry"}, {"banana"}}));
    // N'APPLE  ' finds "Apple" only because the comparison ignores both case and trailing blanks.
    EXPECT_EQ(rows(client, "select id from dbo.Items where name = N'APPLE  '"),
              QList<QStringList>({{"1"}}));
    // The ISO text with its 'T' separator compares equal to the stored 2024-01-02 03:04:05.000.
    EXPECT_EQ(rows(client, "select id from Items where since = '2024-01-02T03:04:05.000'"),
              QList<QStringList>({{"1"}}));
    // photo = 0x0102 matches banana and price is null matches Cherry, so the count is 2. max(name)
    // is "Cherry" rather than "banana", which shows the order ignores case. The nolock hint is
    // accepted.
    EXPECT_EQ(rows(client, "select count(*), max(name) from Items with (nolock) where photo = "
                           "0x0102 or price is null"),
              QList<QStringList>({{"2", "Cherry"}}));
    // From another database through a three-part name.
    client.exec("use master");
    // After "use master", the empty schema in SalesDB..Items still reaches the table.
    EXPECT_EQ(rows(client, "select name from SalesDB..Items where id = 3"),
              QList<QStringList>({{"Cherry"}}));
    const Outcome unknown = client.exec("select * from NoSuchTable");
    // A table the store does not hold gives an error numbered 50000.
    EXPECT_EQ(unknown.messages.value(0).number, 50000);
}

TEST_F(StoreTest, ChangesAreCountedNumberedAndReadBackByOtherSessions)
{
    DbClient a;
    DbClient b;
    ASSERT_TRUE(a.connect(port, "sa", "sa", "SalesDB"));
    ASSERT_TRUE(b.connect(port, "sa", "sa", "SalesDB"));
    // The doubled '' is one quote. The name holds I, t, ', s, blank, ], NUL and x: 8 characters at
    // 2 bytes each, so datalength gives 16. SCOPE_IDENTITY returns 4, the next id after rows 1 to
    // 3.
    Outcome o
        = a.exec("INSERT INTO [dbo].[Items] ([name], [price]) VALUES (N'It''s ]'+NCHAR(0)+N'x', "
                 "2.25)\r\nSELECT SCOPE_IDENTITY()");
    ASSERT_TRUE(o.ok) << (o.messages.isEmpty() ? "" : o.messages[0].text.toStdString());
    EXPECT_EQ(o.counts.value(0), 1);
    EXPECT_EQ(o.sets.value(0).rows, QList<QStringList>({{"4"}}));
    EXPECT_EQ(rows(b, "select datalength(name) from Items where id = 4"),
              QList<QStringList>({{"16"}}));

    // Only Apple (1.50) and the new row (2.25) are under 10; banana at 20 and Cherry's NULL are
    // not, so the count is 2.
    o = a.exec("UPDATE [dbo].[Items] SET [price] = 3 WHERE [price] < 10");
    EXPECT_EQ(o.counts.value(0), 2);
    // DELETE without FROM is accepted and removes one row, banana.
    o = a.exec("DELETE [dbo].[Items] WHERE [id] = 2");
    EXPECT_EQ(o.counts.value(0), 1);
    // Session b sees a's changes straight away because a opened no transaction. The two updated
    // prices read back as 3.00.
    EXPECT_EQ(rows(b, "select id, price from Items order by id"),
              QList<QStringList>({{"1", "3.00"}, {"3", kNull}, {"4", "3.00"}}));

    // Constraint failures read as SQL Server's errors and end only the statement.
    o = a.exec("insert into Items (name) values ('Cherry') select count(*) from Items");
    // The duplicate 'Cherry' breaks UQ_Items_name and gives 2601. Only that statement ends: the
    // select later in the batch still runs and counts 3 rows.
    EXPECT_EQ(o.messages.value(0).number, 2601);
    EXPECT_EQ(o.sets.value(0).rows, QList<QStringList>({{"3"}}));
    o = a.exec("update Items set name = null where id = 1");
    // Setting the NOT NULL name column to null gives 515.
    EXPECT_EQ(o.messages.value(0).number, 515);
    o = a.exec("update Items set nope = 1");
    // An unknown column gives 207.
    EXPECT_EQ(o.messages.value(0).number, 207);
}

TEST_F(StoreTest, TransactionsAndSavepointsBelongToTheirSession)
{
    DbClient a;
    DbClient b;
    ASSERT_TRUE(a.connect(port, "sa", "sa", "SalesDB"));
    ASSERT_TRUE(b.connect(port, "sa", "sa", "SalesDB"));
    ASSERT_TRUE(a.exec("BEGIN TRANSACTION").ok);
    // The second BEGIN raises @@trancount to 2. The savepoint is set inside that nested level, in
    // the same batch.
    ASSERT_TRUE(a.exec("BEGIN TRANSACTION\r\nSAVE TRANSACTION dvs_apply").ok);
    ASSERT_TRUE(a.exec("update Items set price = 9 where id = 1").ok);
    EXPECT_EQ(rows(a, "select price from Items where id = 1"), QList<QStringList>({{"9.00"}}));
    // Session b still reads 1.50 while a's update is uncommitted.
    EXPECT_EQ(rows(b, "select price from Items where id = 1"), QList<QStringList>({{"1.50"}}));
    // Rolling back to dvs_apply undoes the update but keeps the transaction. The COMMIT lowers
    // @@trancount from 2 to 1, as the next check reads.
    ASSERT_TRUE(a.exec("ROLLBACK TRANSACTION dvs_apply\r\nCOMMIT TRANSACTION").ok);
    EXPECT_EQ(rows(a, "select price, @@trancount from Items where id = 1"),
              QList<QStringList>({{"1.50", "1"}}));
    ASSERT_TRUE(a.exec("update Items set price = 8 where id = 1").ok);
    // This commit closes the last open level, so session b sees 8.00.
    ASSERT_TRUE(a.exec("commit").ok);
    EXPECT_EQ(rows(b, "select price from Items where id = 1"), QList<QStringList>({{"8.00"}}));

    // Saving a savepoint with no open transaction gives 628.
    EXPECT_EQ(a.exec("save transaction x").messages.value(0).number, 628);
    a.exec("begin tran");
    // An unknown savepoint name gives 6401. The delete that follows is then undone by the
    // rollback, so b still counts 3 rows.
    EXPECT_EQ(a.exec("rollback transaction nosuch").messages.value(0).number, 6401);
    a.exec("delete from Items");
    a.exec("rollback");
    EXPECT_EQ(rows(b, "select count(*) from Items"), QList<QStringList>({{"3"}}));
}

TEST_F(StoreTest, CatalogViewsDescribeTheTables)
{
    DbClient client;
    ASSERT_TRUE(client.connect(port, "sa", "sa", "master"));
    // The sizes follow SQL Server's catalog conventions. nvarchar(20) shows 40 bytes, at 2 per
    // character. varbinary(max) shows -1. decimal(9,2) shows 5 bytes with precision 9 and scale 2.
    // datetime shows 8 bytes, precision 23 and scale 3. Only id is an identity and not nullable,
    // along with name.
    EXPECT_EQ(rows(client,
                   "select c.name, bt.name, c.max_length, c.precision, c.scale, c.is_nullable, "
                   "c.is_identity from [SalesDB].sys.columns c join [SalesDB].sys.types bt on "
                   "bt.user_type_id = c.system_type_id where c.object_id = "
                   "object_id(N'[SalesDB].[dbo].[Items]') order by c.column_id"),
              QList<QStringList>({{"id", "int", "4", "10", "0", "0", "1"},
                                  {"name", "nvarchar", "40", "0", "0", "0", "0"},
                                  {"price", "decimal", "5", "9", "2", "1", "0"},
                                  {"since", "datetime", "8", "23", "3", "1", "0"},
                                  {"photo", "varbinary", "-1", "0", "0", "1", "0"}}));
    // Only the unique indexes are listed with their key column, primary key first and then by
    // index_id: PK_Items on id, then UQ_Items_name on name.
    EXPECT_EQ(rows(client, "select i.name, i.is_primary_key, c.name from [SalesDB].sys.indexes i "
                           "join [SalesDB].sys.index_columns ic on ic.object_id = i.object_id "
                           "and ic.index_id = i.index_id join [SalesDB].sys.columns c on "
                           "c.object_id = ic.object_id and c.column_id = ic.column_id where "
                           "i.is_unique = 1 order by i.is_primary_key desc, i.index_id"),
              QList<QStringList>({{"PK_Items", "1", "id"}, {"UQ_Items_name", "0", "name"}}));
    // The old catalog gives the same two indexes. Index 1 on id has the 2048 status bit and index
    // 2 on name does not, and both pass the filter on the 2 bit.
    EXPECT_EQ(rows(client, "select i.indid, (i.status & 2048) / 2048, c.name from "
                           "[SalesDB]..sysindexes i join [SalesDB]..sysindexkeys k on k.id = "
                           "i.id and k.indid = i.indid join [SalesDB]..syscolumns c on c.id = "
                           "k.id and c.colid = k.colid where (i.status & 2) <> 0 order by 1"),
              QList<QStringList>({{"1", "1", "id"}, {"2", "0", "name"}}));
    // The old catalog's owner by schema_name() or user_name(), a COLLATE, the column order.
    const QString columns = "select b.name from SalesDB.dbo.sysobjects as a inner join "
                            "SalesDB.dbo.syscolumns b on a.id = b.id where %1(a.uid) = N'dbo' "
                            "collate database_default and a.name = N'Items' order by "
                            "b.colorder desc";
    // Each function must map the table's uid to N'dbo', even with the COLLATE in the comparison.
    // Ordering by colorder descending puts the last column, photo, first.
    for (const char *f : {"schema_name", "user_name"})
        EXPECT_EQ(rows(client, columns.arg(f)).value(0), QStringList({"photo"})) << f;
}

// generateRows 2 adds rows 2 and 3 named "row n" after the given row 1 in the sales.Regions table.
// The view in the dbo schema sorts Name, so both "row" names come before "関東".
TEST_F(StoreTest, TablesAndViewsLoadFromJson)
{
    server.loadRulesFromJsonText(R"json({
      "tables": [{"database": "SalesDB", "schema": "sales", "name": "Regions",
                  "columns": [{"name": "RegionID", "type": "int", "nullable": false},
                              {"name": "Name", "type": "nvarchar(30)"}],
                  "primaryKey": {"name": "PK_Regions", "columns": ["RegionID"]},
                  "rows": [[1, "関東"]], "generateRows": 2}],
      "views": [{"database": "SalesDB", "name": "vNames",
                 "select": "select top 10 [Name] from [sales].[Regions] order by 1"}]
    })json");
    DbClient client;
    ASSERT_TRUE(client.connect(port, "sa", "sa", "SalesDB"));
    EXPECT_EQ(rows(client, "select * from sales.Regions order by RegionID"),
              QList<QStringList>({{"1", "関東"}, {"2", "row 2"}, {"3", "row 3"}}));
    EXPECT_EQ(rows(client, "select Name from dbo.vNames"),
              QList<QStringList>({{"row 2"}, {"row 3"}, {"関東"}}));
}
