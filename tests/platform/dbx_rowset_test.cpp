// The client data set and its provider against the sample server's store: packets,
// bookmarks, the edit buffer, the change log and its apply, keys and "where all", the
// reconcile of failed changes, and the no-result outcome.
#include "rowsetfixture.h"

#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/rowset.h"
#include "platform/dbx/rowsetprovider.h"
#include "platform/dbx/selectinfo.h"
#include "platform/dbx/sqlliteral.h"

#include <memory>

namespace {

// Counts each kind of notification the set sends. It registers itself in the constructor and
// removes itself in the destructor, so the set must outlive it.
class Counter : public RowSetListener
{
public:
    explicit Counter(RowSet &set)
        : m_set(set)
    {
        set.addListener(this);
    }
    ~Counter() override { m_set.removeListener(this); }
    void rowSetReset(RowSet &) override { ++resets; }
    void rowsAppended(RowSet &, int, int count) override { appended += count; }
    void rowInserted(RowSet &, int) override { ++inserted; }
    void rowRemoved(RowSet &, int) override { ++removed; }
    int resets = 0;
    int appended = 0;
    int inserted = 0;
    int removed = 0;

private:
    RowSet &m_set;
};

} // namespace

// Serves one database, SalesDB, and reports the server version from version. The catalog form used
// for a set depends on that version.
class DbxRowSet : public RowSetFixture
{
protected:
    sample::Config serverConfig() const override
    {
        sample::Config c;
        c.databases << "SalesDB";
        c.version = version;
        return c;
    }

    // The batches sent since the last open, the session statements left out.
    QStringList sent() const { return sentBatches(); }

    // A version-9 server. DbxRowSetOldServer sets version in its constructor, which runs before
    // SetUp reads serverConfig.
    QString version = "9.00.3042.00";
};

TEST_F(DbxRowSet, FetchesInPacketsAndBookmarksSurviveFetchingAndInserts)
{
    // The last argument generates 250 rows whose id runs from 1 up, so row 101 has id 101.
    addTable("t250", {col("id", "int", false), col("name", "nvarchar(20)")}, {"id"}, {}, 250);
    Counter counter(cds);
    // A packet size of 100 fetches 100 rows on open and leaves the rest pending.
    openSet("select * from dbo.t250", 100);
    EXPECT_EQ(cds.recordCount(), 100);
    EXPECT_FALSE(cds.allFetched());
    // setRecNo counts from 1; rowOfBookmark below counts from 0.
    cds.setRecNo(50);
    const Bookmark at50 = cds.bookmark();
    cds.setRecNo(100);
    cds.next(); // past row 100: the next packet
    EXPECT_EQ(cds.recordCount(), 200);
    EXPECT_EQ(cds.value(0).toInt(), 101);
    // last fetches the remaining packets, so counter.appended reaches 250 over three packets.
    cds.last();
    EXPECT_EQ(cds.recordCount(), 250);
    EXPECT_TRUE(cds.eof());
    EXPECT_EQ(counter.appended, 250);

    cds.first();
    // The inserted record becomes row 0 once posted.
    cds.insert(); // before row 1: every later position moves
    cds.setText(1, "new");
    cds.post();
    cds.gotoBookmark(at50);
    // The bookmark follows the record, not its position: id 50 is now at position 51.
    EXPECT_EQ(cds.recNo(), 51);
    EXPECT_EQ(cds.value(0).toInt(), 50);
    EXPECT_LT(cds.compareBookmarks(cds.bookmarkOfRow(0), at50), 0);
    // Cancelling the updates drops the insert, so the bookmark's record is back at index 49 and
    // the count is 250 again.
    cds.cancelUpdates();
    EXPECT_EQ(cds.rowOfBookmark(at50), 49);
    EXPECT_EQ(cds.recordCount(), 250);
}

TEST_F(DbxRowSet, AnEditWithAKeySendsOneUpdateByTheKey)
{
    addTable("t", {col("id", "int", false), col("name", "nvarchar(10)")}, {"id"},
             {{1, "a"}, {2, "x"}});
    openSet("select * from t");
    // The reason is printed when the set unexpectedly opens read-only.
    ASSERT_FALSE(cds.readOnly()) << cds.readOnlyReason().toStdString();
    // The key flag comes from the table's primary key.
    EXPECT_TRUE(cds.field(0).key);
    cds.edit();
    cds.setText(1, "b");
    cds.post();
    EXPECT_EQ(cds.changeCount(), 1);
    // applyUpdates returns the number of failed changes, and a clean apply empties the change log.
    EXPECT_EQ(cds.applyUpdates(0), 0);
    EXPECT_EQ(cds.changeCount(), 0);
    // The apply opens a transaction with a savepoint, sends one statement per change found by the
    // key column only, and commits.
    EXPECT_EQ(sent(), QStringList({"BEGIN TRANSACTION\r\nSAVE TRANSACTION dvs_apply",
                                   "UPDATE [dbo].[t] SET [name] = N'b' WHERE [id] = 1",
                                   "COMMIT TRANSACTION"}));
    EXPECT_EQ(readBack("select name from t order by id"), QList<QStringList>({{"b"}, {"x"}}));
    // Edited back to what was read: nothing to send.
    cds.edit();
    cds.setText(1, "c");
    cds.setText(1, "b");
    cds.post();
    EXPECT_EQ(cds.changeCount(), 0);
}

TEST_F(DbxRowSet, WithoutAKeyTheWhereListsEveryComparableOriginalValue)
{
    addTable("k",
             {col("a", "int"), col("b", "nvarchar(10)"), col("c", "text"), col("f", "float"),
              col("d", "datetime"), col("m", "nvarchar(max)"), col("p", "decimal(9,2)")},
             {}, {{1, "it's", "long", 0.1, "2024-01-02 03:04:05.123", "x", "1.50"},
                  {2, {}, {}, {}, {}, {}, {}}});
    openSet("select * from k");
    ASSERT_FALSE(cds.readOnly());
    cds.edit();
    cds.setText(0, "10");
    cds.post();
    cds.next();
    cds.deleteRecord();
    EXPECT_EQ(cds.applyUpdates(0), 0);
    // The text, nvarchar(max) and float columns cannot be compared and are left out of the WHERE.
    // Null originals become IS NULL, a quote is doubled, and datetime is written in ISO form with
    // milliseconds. The slice skips the BEGIN batch.
    EXPECT_EQ(sent().mid(1, 2),
              QStringList({"UPDATE [dbo].[k] SET [a] = 10 WHERE [a] = 1 AND [b] = N'it''s' AND "
                           "[d] = '2024-01-02T03:04:05.123' AND [p] = 1.50",
                           "DELETE FROM [dbo].[k] WHERE [a] = 2 AND [b] IS NULL AND [d] IS NULL "
                           "AND [p] IS NULL"}));
    EXPECT_EQ(readBack("select a from k"), QList<QStringList>({{"10"}}));
}

TEST_F(DbxRowSet, AChangeThatMissesItsRowRollsTheApplyBackAndStaysPending)
{
    addTable("t", {col("id", "int", false), col("name", "nvarchar(10)")}, {"id"},
             {{1, "a"}, {2, "b"}});
    openSet("select * from t");
    cds.edit();
    cds.setText(1, "a2");
    cds.post();
    cds.next();
    cds.edit();
    cds.setText(1, "b2");
    cds.post();
    // Another user deletes the first row meanwhile.
    auto other = newConnection();
    other->Logon();
    other->execute("delete from t where id = 1");
    // Clears the server's record so that sent() shows only the apply.
    server().clearRecorded();

    // Updating the deleted row affects 0 rows, which counts as a failure. The apply rolls back to
    // the savepoint, commits the empty transaction, and does not send the second update.
    EXPECT_EQ(cds.applyUpdates(0), 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].kind, ChangeKind::Modified);
    EXPECT_EQ(errors[0].row, 0);
    EXPECT_EQ(errors[0].rowsAffected, 0);
    EXPECT_EQ(errors[0].message,
              QString::fromUtf8("他のユーザーによってレコードが変更または削除されています。"));
    // The reconcile entry carries the record's new values, with "a2" in column 1.
    EXPECT_EQ(errors[0].values.value(1).toString(), "a2");
    EXPECT_EQ(sent(), QStringList({"BEGIN TRANSACTION\r\nSAVE TRANSACTION dvs_apply",
                                   "UPDATE [dbo].[t] SET [name] = N'a2' WHERE [id] = 1",
                                   "ROLLBACK TRANSACTION dvs_apply\r\nCOMMIT TRANSACTION"}));
    // Both changes stay in the log after the rollback.
    EXPECT_EQ(cds.changeCount(), 2);
    EXPECT_EQ(readBack("select name from t"), QList<QStringList>({{"b"}}));

    // A server error is reported with the server's text; the user gives the changes up.
    errors.clear();
    other->execute("insert into t values (1, 'a')");
    cds.first();
    cds.edit();
    // Changing the key to 2 collides with the other row, and the message is the server's own text.
    cds.setText(0, "2"); // the key of the other row
    cds.post();
    EXPECT_EQ(cds.applyUpdates(0), 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].message.contains("PRIMARY KEY")) << errors[0].message.toStdString();
    // Giving up the changes restores the values that were read.
    cds.cancelUpdates();
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(cds.text(1), "a");
}

TEST_F(DbxRowSet, InsertsListTheGivenColumnsAndReadTheIdentityBack)
{
    addTable("t", {col("id", "int", false, true), col("name", "nvarchar(10)"), col("n", "int")},
             {"id"}, {{1, "a", 0}, {2, "b", 0}});
    openSet("select * from t");
    // The identity column is read-only, so it is left out of the INSERT.
    EXPECT_TRUE(cds.field(0).readOnly);
    cds.append();
    cds.setText(1, "x");
    cds.post();
    ASSERT_EQ(cds.applyUpdates(0), 0);
    // Only the columns given a value are listed: n was never set, so it is absent. The new
    // identity is read back in the same batch.
    EXPECT_EQ(sent().value(1),
              "INSERT INTO [dbo].[t] ([name]) VALUES (N'x')\r\nSELECT SCOPE_IDENTITY()");
    // The identity read back becomes the record's key, 3 here, and the next update finds the
    // record by it.
    EXPECT_EQ(cds.value(0).toInt(), 3);
    cds.edit();
    cds.setText(2, "7");
    cds.post();
    ASSERT_EQ(cds.applyUpdates(0), 0);
    EXPECT_EQ(sent().last(), "COMMIT TRANSACTION");
    EXPECT_TRUE(sent().contains("UPDATE [dbo].[t] SET [n] = 7 WHERE [id] = 3"));

    // Three records deleted: three statements in one apply.
    server().clearRecorded();
    cds.first();
    for (int i = 0; i < 3; ++i)
        cds.deleteRecord();
    EXPECT_TRUE(cds.isEmpty());
    ASSERT_EQ(cds.applyUpdates(0), 0);
    EXPECT_EQ(sent(), QStringList({"BEGIN TRANSACTION\r\nSAVE TRANSACTION dvs_apply",
                                   "DELETE FROM [dbo].[t] WHERE [id] = 1",
                                   "DELETE FROM [dbo].[t] WHERE [id] = 2",
                                   "DELETE FROM [dbo].[t] WHERE [id] = 3", "COMMIT TRANSACTION"}));
}

// readOnly is true when analyzeSelect gives a reason. table is schema.name as written, with an
// empty schema when none was written, and empty when no single table was found.
TEST_F(DbxRowSet, TheSelectTextDecidesWhetherRowsCanChange)
{
    struct Case
    {
        const char *sql;
        bool readOnly;
        const char *table; // schema.name as found
    };
    const QList<Case> cases = {
        {"select * from t", false, ".t"},
        {"use [SalesDB]\r\n select top 100 [id], [name] as n from [SalesDB].[dbo].[t] t where "
         "id in (select 1) order by 1",
         false, "dbo.t"},
        {"select t.id, x = t.name from dbo.t t with (nolock)", false, "dbo.t"},
        {"select a.x, b.y from a join b on a.id = b.id", true, ".a"},
        {"select count(*) from t", true, ".t"},
        {"select * from a, b", true, ".a"},
        {"select * from (select * from t) s", true, ""},
        {"select distinct name from t", true, ".t"},
        {"select name from t group by name", true, ".t"},
        {"select id from t union select id from u", true, ".t"},
        {"select id + 1 as n from t", true, ".t"},
        {"select id from t; select 1", true, ".t"},
        {"update t set name = 'x'", true, ""},
    };
    for (const Case &c : cases) {
        const SelectInfo info = analyzeSelect(c.sql);
        EXPECT_EQ(!info.readOnlyReason.isEmpty(), c.readOnly) << c.sql;
        EXPECT_EQ(info.hasTable ? info.schema + "." + info.name : QString(), c.table) << c.sql;
    }
    addTable("t", {col("id", "int", false), col("name", "nvarchar(10)")}, {"id"}, {{1, "a"}});
    openSet("select count(*) from t");
    EXPECT_TRUE(cds.readOnly());
    // Editing a read-only set throws rather than logging a change.
    EXPECT_THROW(cds.edit(), EDatabaseError);
}

TEST_F(DbxRowSet, AUseLineMovesTheSessionAndAStatementWithoutRowsIsNoFailure)
{
    // The last argument creates the table in SalesDB instead of the default database.
    addTable("t", {col("id", "int", false), col("name", "nvarchar(10)")}, {"id"}, {{1, "a"}},
             0, "SalesDB");
    openSet("use [SalesDB]\r\nselect id, name from dbo.t");
    // The use line switches the session's database before the select runs.
    EXPECT_EQ(connection().currentDatabase(), "SalesDB");
    ASSERT_FALSE(cds.readOnly()) << cds.readOnlyReason().toStdString();
    cds.close();
    qry.setSQL("use [SalesDB]\r\nselect id, name from dbo.t");
    server().clearRecorded();
    cds.open();
    // The catalog query is qualified by the database named in the use line.
    EXPECT_TRUE(sent().value(0).contains("from [SalesDB].sys.columns c"));
    EXPECT_TRUE(sent().value(0).contains("object_id(N'[SalesDB].[dbo].[t]')"));

    cds.close();
    qry.setSQL("update dbo.t set name = 'z'");
    try {
        cds.open();
        FAIL() << "opened";
    } catch (const ENoResultSet &e) {
        // A statement without rows throws ENoResultSet carrying the affected row count, and the
        // message starts with the component name; the set stays closed.
        EXPECT_EQ(e.rowsAffected(), 1);
        EXPECT_EQ(e.kind(), EDatabaseError::Kind::NoResultSet);
        EXPECT_TRUE(e.message().startsWith("qryData: "));
    }
    EXPECT_FALSE(cds.active());
}

TEST_F(DbxRowSet, ValuesThatTryToBreakOutReachTheServerAsOneLiteral)
{
    // The column name contains a bracket, so it must be quoted with a doubled bracket.
    addTable("v", {col("id", "int", false), col("we]ird", "nvarchar(max)"), col("b", "varbinary(max)")},
             {"id"}, {});
    const QString big(1024 * 1024, QChar('x'));
    // Each value goes into both columns, as text in the wide column and as UTF-8 bytes in the
    // binary column, and must come back unchanged. The values include a quote, a bracket,
    // statement text, a NUL character, a 1 MiB string and characters outside the BMP.
    const QList<QString> values = {"a'b", "]", "x]'); drop table v; --", QString("a") + QChar(0) + "b",
                                   big, QString::fromUtf8("😀 絵文字"), QString::fromUtf8("日本語")};
    openSet("select * from v");
    for (int i = 0; i < values.size(); ++i) {
        cds.append();
        cds.setValue(0, i);
        cds.setValue(1, values[i]);
        cds.setValue(2, values[i].toUtf8());
        cds.post();
    }
    ASSERT_EQ(cds.applyUpdates(0), 0) << (errors.isEmpty() ? "" : errors[0].message.toStdString());
    TdvSQLQuery &q = query("select [we]]ird], b from v order by id");
    for (int i = 0; i < values.size(); ++i, q.next()) {
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.field(0).value().toString(), values[i]) << i;
        EXPECT_EQ(q.field(1).asBytes(), values[i].toUtf8()) << i;
    }
    // A NUL cannot sit inside a quoted literal, so it becomes a concatenated NCHAR(0).
    EXPECT_EQ(sqlLiteral(QString("a") + QChar(0), FieldKind::WideString), "N'a'+NCHAR(0)");
    EXPECT_EQ(bracketName("a]b"), "[a]]b]");
    // A BCD literal must be numeric text; anything else throws instead of being sent.
    EXPECT_THROW(sqlLiteral("1; drop", FieldKind::BCD), EDatabaseError);
}

TEST_F(DbxRowSet, InsideAnOpenTransactionTheApplyIsASavePoint)
{
    addTable("t", {col("id", "int", false), col("name", "nvarchar(10)")}, {"id"}, {{1, "a"}});
    TTransactionDesc desc;
    // With a transaction already open on the connection, the apply uses only its savepoint and
    // does not commit.
    connection().startTransaction(desc);
    openSet("select * from t");
    cds.edit();
    cds.setText(1, "b");
    cds.post();
    ASSERT_EQ(cds.applyUpdates(0), 0);
    EXPECT_TRUE(connection().inTransaction());
    auto other = newConnection();
    other->Logon();
    TdvSQLQuery look;
    look.setConnection(other.get());
    look.setSQL("select name from t");
    look.open();
    // The second connection still reads the old value, and the rollback below removes the change.
    EXPECT_EQ(look.field(0).asString(), "a"); // not committed yet
    look.close();
    connection().rollback(desc);
    EXPECT_EQ(readBack("select name from t"), QList<QStringList>({{"a"}}));
}

TEST_F(DbxRowSet, AnotherStatementOnTheConnectionLeavesTheFetchWhole)
{
    addTable("big", {col("id", "int", false), col("name", "nvarchar(20)")}, {"id"}, {}, 20000);
    openSet("select * from big", 100);
    EXPECT_EQ(cds.recordCount(), 100);
    // Runs another statement on the same connection while packets are still pending; the later
    // fetch still reaches all 20000 rows.
    connection().execute("update big set name = 'changed' where id = 1");
    cds.last();
    EXPECT_EQ(cds.recordCount(), 20000);
    EXPECT_EQ(cds.value(0).toInt(), 20000);
}

// A server of version 8: the catalog is read from the system tables.
class DbxRowSetOldServer : public DbxRowSet
{
protected:
    DbxRowSetOldServer() { version = "8.00.2039"; }
};

TEST_F(DbxRowSetOldServer, FieldKindsTextsAndTheOldCatalogForm)
{
    addTable("k",
             {col("id", "tinyint", false), col("s", "varchar(5)"), col("w", "nchar(3)"),
              col("m", "text"), col("wm", "nvarchar(max)"), col("img", "image"),
              col("vb", "varbinary(4)"), col("bn", "binary(2)"), col("d", "date"),
              col("dt", "datetime"), col("d2", "datetime2(7)"), col("g", "uniqueidentifier"),
              col("bit", "bit"), col("money", "money"), col("f", "real")},
             {"id"},
             {{1, "ab", "x", "memo", "wide", QByteArray(300, '\x1f'), QByteArray("\x01\x02", 2),
               QByteArray("\xff\x00", 2), "2024-02-29", "2024-02-29 10:11:12.500",
               "2001-02-03 04:05:06.1234567", "6F9619FF-8B86-D011-B42D-00C04FC964FF", true,
               "12.3400", 1.5}});
    openSet("select * from k");
    ASSERT_FALSE(cds.readOnly()) << cds.readOnlyReason().toStdString();
    const QList<FieldKind> kinds = {FieldKind::Word,     FieldKind::String,   FieldKind::WideString,
                                    FieldKind::Memo,     FieldKind::WideMemo, FieldKind::Blob,
                                    FieldKind::VarBytes, FieldKind::Bytes,    FieldKind::Date,
                                    FieldKind::DateTime, FieldKind::TimeStamp, FieldKind::Guid,
                                    FieldKind::Boolean,  FieldKind::BCD,      FieldKind::Float};
    ASSERT_EQ(cds.fieldCount(), kinds.size());
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(fieldKindName(cds.field(i).kind), fieldKindName(kinds[i])) << i;
    EXPECT_EQ(cds.field(1).size, 5);
    EXPECT_EQ(cds.field(2).size, 3);
    // Binary data is edited as hexadecimal text, two digits per byte: 300 bytes give 600
    // characters.
    EXPECT_EQ(cds.editText(5), QString("1F").repeated(100));
    EXPECT_EQ(cds.displayText(9), "2024/02/29 10:11:12");
    EXPECT_EQ(cds.displayText(12), "True");
    EXPECT_EQ(cds.text(13), "12.3400");
    // 256 is outside tinyint's range and February 30 is not a date; both sets throw, and cancel
    // drops the edit.
    EXPECT_THROW(cds.setText(0, "256"), EDatabaseError);
    EXPECT_THROW(cds.setText(8, "2024/02/30"), EDatabaseError);
    cds.cancel();

    cds.edit();
    cds.setText(9, "2024/03/01 00:00:00");
    cds.setText(13, "-0.5");
    cds.post();
    ASSERT_EQ(cds.applyUpdates(0), 0);
    // The datetime is sent in ISO form with milliseconds, the money value as a plain number, and
    // the row is found by its key.
    EXPECT_TRUE(sent().contains("UPDATE [dbo].[k] SET [dt] = '2024-03-01T00:00:00.000', [money] "
                                "= -0.5 WHERE [id] = 1"))
        << sent().join("\n").toStdString();
    // On this version, no recorded batch may mention sys.columns, the catalog view named in the
    // version-9 query of the use-line test.
    EXPECT_TRUE(sent().isEmpty() || !sent().join(" ").contains("sys.columns"));
}

TEST_F(DbxRowSet, DisabledControlsHearOfTheLoopOnce)
{
    addTable("t", {col("id", "int", false)}, {"id"}, {}, 30);
    openSet("select * from t", 10);
    // Created after the open, so the first packet's appends are not counted.
    Counter counter(cds);
    cds.disableControls();
    // The loop fetches the two remaining packets while controls are disabled, so no appends are
    // reported; enabling them sends a single reset instead.
    for (cds.first(); !cds.eof(); cds.next()) {
    }
    EXPECT_EQ(counter.appended, 0);
    cds.enableControls();
    EXPECT_EQ(counter.resets, 1);
    EXPECT_EQ(cds.recordCount(), 30);
}

// A control's typed text reaches the record before a move or an apply posts it; a listener
// told of new rows cannot start a second read while the first one runs.
TEST_F(DbxRowSet, ListenersWriteTheirTextBeforeAPostAndCannotFetchDuringAFetch)
{
    addTable("t", {col("id", "int", false), col("name", "nvarchar(10)")}, {"id"}, {}, 30);
    openSet("select * from t", 10);
    struct Typist : RowSetListener
    {
        QString pending;
        int fetchesRefused = 0;
        void updateRecord(RowSet &set) override
        {
            // std::exchange clears pending, so a second call writes nothing.
            if (!pending.isEmpty())
                set.setText(1, std::exchange(pending, QString()));
        }
        void rowsAppended(RowSet &set, int, int) override
        {
            // Counts a call made while a fetch is still running, that is, fetching is true and
            // canFetchMore is false, whose fetchMore returns 0 because it was refused.
            if (!set.canFetchMore() && set.fetching() && set.fetchMore() == 0)
                ++fetchesRefused;
        }
    } typist;
    cds.addListener(&typist);
    cds.edit();
    typist.pending = "typed";
    // The move posts the edit after updateRecord has written the typed text.
    cds.next();
    EXPECT_EQ(cds.statusAt(0), RowStatus::Modified);
    EXPECT_EQ(cds.textAt(0, 1), "typed");
    cds.edit();
    typist.pending = "second";
    cds.post();
    EXPECT_EQ(cds.textAt(1, 1), "second");
    // The fetch appends 10 rows, and the listener's nested fetch during it is refused once;
    // afterwards the set is no longer fetching and can fetch again.
    EXPECT_EQ(cds.fetchMore(), 10);
    EXPECT_EQ(typist.fetchesRefused, 1);
    EXPECT_FALSE(cds.fetching());
    EXPECT_TRUE(cds.canFetchMore());
    cds.removeListener(&typist);
}

// The demo tables of `make run`: an edit through the data set is read back by a new query.
class DbxRowSetDemo : public DbxRowSet
{
protected:
    void SetUp() override
    {
        DbxRowSet::SetUp();
        // Loads three rule files into the sample server; together they supply the demo tables,
        // their catalog and their rows.
        server().loadRulesFromJson(DVS_SOURCE_DIR "/sampleserver/demo.json");
        server().loadRulesFromJson(DVS_SOURCE_DIR "/sampleserver/demo-catalog.json");
        server().loadRulesFromJson(DVS_SOURCE_DIR "/sampleserver/demo-data.json");
    }
};

TEST_F(DbxRowSetDemo, AnEditOfADemoTableIsReadBack)
{
    openSet("use [SalesDB]\r\n select top 100 [CustomerID], [Name], [City], [Since], [Credit] from "
            "[SalesDB].[dbo].[Customers] order by [CustomerID]",
            100);
    ASSERT_FALSE(cds.readOnly()) << cds.readOnlyReason().toStdString();
    ASSERT_EQ(cds.recordCount(), 8);
    EXPECT_EQ(cds.text(1), QString::fromUtf8("山田商事"));
    cds.edit();
    cds.setText(2, QString::fromUtf8("千葉"));
    // The decimal is stored with two places and reads back as 1600000.50.
    cds.setText(4, "1600000.5");
    cds.post();
    cds.append();
    cds.setText(1, QString::fromUtf8("新規商会"));
    cds.post();
    ASSERT_EQ(cds.applyUpdates(0), 0);
    // The appended customer gets identity 9, following the eight rows read.
    EXPECT_EQ(cds.value(0).toInt(), 9);
    EXPECT_EQ(readBack("select City, Credit from SalesDB.dbo.Customers where CustomerID = 1"),
              QList<QStringList>({{QString::fromUtf8("千葉"), "1600000.50"}}));
    EXPECT_EQ(readBack("select Name from SalesDB.dbo.Customers where CustomerID = 9"),
              QList<QStringList>({{QString::fromUtf8("新規商会")}}));

    // A table without a key: found by every comparable value.
    cds.close();
    openSet("select * from SalesDB.dbo.OrderDetails where OrderID = 1");
    ASSERT_FALSE(cds.readOnly()) << cds.readOnlyReason().toStdString();
    ASSERT_EQ(cds.recordCount(), 2);
    cds.edit();
    // OrderDetails has no key, so the update finds its row by the comparable original values; the
    // second line is left unchanged.
    cds.setText(3, "99");
    cds.post();
    ASSERT_EQ(cds.applyUpdates(0), 0);
    EXPECT_EQ(readBack("select Quantity from SalesDB.dbo.OrderDetails where OrderID = 1 order "
                       "by LineNo"),
              QList<QStringList>({{"99"}, {"3"}}));
    // A view reads through; it cannot be changed in the store.
    EXPECT_EQ(readBack("select count(*) from SalesDB.sales.vTopProducts").value(0).value(0), "5");
}
