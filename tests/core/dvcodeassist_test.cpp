// Code completion's catalog side against the sample server: the statements it sends for both
// server generations, what each dotted word lists, and the way back to the session's
// database after the lookups, also after a failure and after Escape.
#include "codeassistrules.h"

#include "core/dvcodeassist.h"
#include "platform/dbx/edatabaseerror.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The use lines of the catalog batches end in CR LF, and the expected texts must match byte for
// byte.
const QString CRLF = QStringLiteral("\r\n");

// Joins with single spaces, so a piece that already ends in a space yields two spaces in the
// expected text, as the real statements have.
QString Joined(const QStringList &pieces)
{
    return pieces.join(QLatin1Char(' '));
}

// The statements as the catalog Part gives them, with the parameters as the driver sends them.
QString UseOf(const QString &db)
{
    // Does not double a closing bracket, so it is used only with plain names; the bracket case is
    // written out literally in NamesAreParametersOrBracketed.
    return QStringLiteral("use [") + db + QStringLiteral("]") + CRLF;
}

QString DatabaseLookup(const QString &name)
{
    // %1 receives the typed word already uppercased, matching the upper(name) on the left; the
    // quote test expects X''Y here.
    return QStringLiteral("select name from master.dbo.sysdatabases where has_dbaccess(name) = 1 "
                          "and upper(name) = N'%1' ")
        .arg(name);
}

QString OwnerExpression(int version, const QString &column = QStringLiteral("uid"))
{
    // Owners are users before version 9 and schemas from 9 on: OwnerExpression(8) gives
    // upper(user_name(uid)) and OwnerExpression(9, "d.uid") gives upper(schema_name(d.uid)).
    return (version < 9 ? QStringLiteral("upper(user_name(%1))")
                        : QStringLiteral("upper(schema_name(%1))"))
        .arg(column);
}

QString TableLookup(int version, const QString &db, const QString &owner, const QString &name)
{
    // Asks whether the word names a table, system table or view of the owner; the use line in
    // front makes sysobjects refer to that database.
    return UseOf(db)
           + QStringLiteral("select name from sysobjects where xtype in (N'U', N'S', N'V') and ")
           + OwnerExpression(version)
           + QStringLiteral(" = N'%1' collate database_default and upper(name) = N'%2' ")
                 .arg(owner, name);
}

QString SynonymLookup(const QString &db, const QString &owner, const QString &name)
{
    // Expected only from version 9 on; it resolves the synonym to its base object, which must
    // itself be a table, system table or view.
    return UseOf(db)
           + Joined({"select a.base_object_name from sys.synonyms as a",
                     "inner join sys.objects as b on b.object_id = object_id(a.base_object_name)",
                     "where b.type in (N'U', N'S', N'V') and",
                     QStringLiteral("upper(schema_name(a.schema_id)) = N'%1' collate "
                                    "database_default and upper(a.name) = N'%2' ")
                         .arg(owner, name)});
}

QString SchemaLookup(int version, const QString &db, const QString &name)
{
    // Asks whether the word names an owner in the database: sysusers before version 9, sys.schemas
    // from 9.
    return UseOf(db)
           + (version < 9 ? QStringLiteral("select name from sysusers where upper(name) = N'%1' ")
                          : QStringLiteral("select name from sys.schemas where upper(name) = "
                                           "N'%1' "))
                 .arg(name);
}

QString RoutineLookup(int version, const QString &owner, const QString &name)
{
    // This batch has no use line of its own; in the expected sequence it follows SchemaLookup,
    // whose use has already switched the session to the database.
    return QStringLiteral("select name from sysobjects where xtype in (N'P', N'RF', N'X', N'FN', "
                          "N'IF', N'TF') and ")
           + OwnerExpression(version)
           + QStringLiteral(" = N'%1' collate database_default and upper(name) = N'%2' ")
                 .arg(owner, name);
}

QString ObjectsList(int version, const QString &db, const QString &owner)
{
    // The owner filter is built twice, once on sysobjects' own uid and once on d.uid for the index
    // half of the union.
    const QString first = QStringLiteral("and %1 = N'%2' collate database_default ")
                              .arg(OwnerExpression(version), owner);
    const QString second = QStringLiteral("%1 = N'%2' collate database_default ")
                               .arg(OwnerExpression(version, QStringLiteral("d.uid")), owner);
    // Rows are ordered by Sort and then by name: tables 1, views 2, indexes 3, constraints 4,
    // procedures 5, functions 6, triggers 7, synonyms 8; index names matching _WA_Sys% are left
    // out.
    return UseOf(db)
           + Joined({"select name, xtype ,", "case", "when xtype in (N'U', N'S') then 1",
                     "when xtype = N'V' then 2",
                     "when xtype in (N'PK', N'F', N'C', N'D', N'UQ') then 4",
                     "when xtype in (N'P', N'RF', N'X') then 5",
                     "when xtype in (N'FN', N'IF', N'TF') then 6", "when xtype = N'TR' then 7",
                     "when xtype = N'SN' then 8", "end as Sort", "from sysobjects",
                     QStringLiteral("where xtype in(N'U', N'S', N'V', N'PK', N'F', N'C', N'D', "
                                    "N'UQ', N'P', N'RF', N'X', N'FN', N'IF', N'TF', N'TR', "
                                    "N'SN') ")
                         + first,
                     "union ",
                     "select c.name, N'IX' as xtype, 3 as Sort from sysindexes c inner join "
                     "sysobjects d on d.id = c.id ",
                     QStringLiteral("where c.name not like N'_WA_Sys%' and ") + second,
                     "order by Sort, name "});
}

QString ColumnsList(const QString &db, const QString &owner, const QString &table)
{
    // Columns come in ORDINAL_POSITION order, which is the order in which
    // EachKindOfWordListsWhatItNames expects their types.
    return UseOf(db)
           + Joined({"select COLUMN_NAME, DATA_TYPE, CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, "
                     "NUMERIC_SCALE,",
                     "CHARACTER_MAXIMUM_LENGTH from INFORMATION_SCHEMA.COLUMNS",
                     QStringLiteral("where upper(TABLE_SCHEMA) = N'%1' and upper(TABLE_NAME) = "
                                    "N'%2' order by ORDINAL_POSITION ")
                         .arg(owner, table)});
}

QString KeyColumns(const QString &db, const QString &owner, const QString &table)
{
    // Reads the columns of the table's primary-key constraint; the completion marks these
    // candidates with their own image.
    return UseOf(db)
           + Joined({"select b.COLUMN_NAME  from sysobjects a",
                     "inner join INFORMATION_SCHEMA.KEY_COLUMN_USAGE b on a.name = "
                     "b.CONSTRAINT_NAME",
                     "inner join sysindexes c on b.CONSTRAINT_NAME  = c.name",
                     QStringLiteral("where a.xtype = N'PK' and upper(TABLE_SCHEMA) = N'%1' and "
                                    "upper(TABLE_NAME) = N'%2'")
                         .arg(owner, table)});
}

QStringList Names(const TCodeAssistResult &result)
{
    // Keeps the candidates' order, so comparing Names also checks the sort.
    QStringList names;
    for (const TCodeAssistCandidate &c : result.Candidates)
        names << c.Name;
    return names;
}

const TCodeAssistCandidate *Find(const TCodeAssistResult &result, const QString &name)
{
    // Returns a pointer into result's candidates, valid only while result lives; the match is
    // exact and case-sensitive, and nullptr means no candidate has that name.
    for (const TCodeAssistCandidate &c : result.Candidates)
        if (c.Name == name)
            return &c;
    return nullptr;
}

} // namespace

class CodeAssistCatalog : public CodeAssistServerFixture
{
protected:
    void SetUp() override
    {
        CodeAssistServerFixture::SetUp();
        dataModule(); // logged on; the record starts empty
    }

    // The default schema dbo and the database SalesDB are fixed, so the tests vary only the word,
    // the server version and the editor text.
    TCodeAssistResult Collect(const QString &word, int version,
                              const QString &editorText = QString())
    {
        TCodeAssistContext context;
        context.ServerVersion = version;
        context.DefaultSchema = QStringLiteral("dbo");
        context.Database = QStringLiteral("SalesDB");
        // The completion reads the editor text through this callable, which returns the captured
        // copy, so alias lookups see exactly the statement a test passes.
        context.EditorText = [editorText] {
            return editorText;
        };
        context.Keywords = QStringList{"SELECT", "FROM"};
        // The lookups run on qryGeneral, the same session that SessionDatabase queries afterwards.
        return CollectCodeAssist(word, *dataModule().qryGeneral, context);
    }

    QString SessionDatabase() { return query("select db_name()").field(0).asString(); }
};

// What completion sends for a schema, a table, a database, a bare prefix and a procedure, in
// order, on both generations; it begins with db_name() and ends back in master.
TEST_F(CodeAssistCatalog, StatementsMatchTheCatalogTextsOfBothGenerations)
{
    // Versions 8 and 9 stand for the two catalog generations; v9 is true for every version from 9
    // on.
    for (int version : {8, 9}) {
        const bool v9 = version >= 9;
        struct Case
        {
            QString word;
            QStringList statements;
        };
        // A word ending in a dot is tried in turn as database, table, synonym (from version 9) and
        // schema; dbo is found as a schema, so its objects are listed.
        QStringList schema = {DatabaseLookup("DBO"), TableLookup(version, "SalesDB", "DBO", "DBO")};
        if (v9)
            schema << SynonymLookup("SalesDB", "DBO", "DBO");
        schema << SchemaLookup(version, "SalesDB", "DBO") << ObjectsList(version, "SalesDB", "DBO");

        // GetOrder matches no database, table, synonym or schema, so a routine lookup follows;
        // GetOrder. is expected to list nothing even so.
        QStringList routine
            = {DatabaseLookup("GETORDER"), TableLookup(version, "SalesDB", "DBO", "GETORDER")};
        if (v9)
            routine << SynonymLookup("SalesDB", "DBO", "GETORDER");
        routine << SchemaLookup(version, "SalesDB", "GETORDER")
                << RoutineLookup(version, "DBO", "GETORDER");

        // Orders. stops at the table lookup and reads columns and key columns; SalesDB. stops at
        // the database lookup and lists schemas; Ord has no dot, sends no lookups, and lists the
        // default schema's objects and then the databases.
        const QList<Case> cases = {
            {"dbo.", schema},
            {"Orders.",
             {DatabaseLookup("ORDERS"), TableLookup(version, "SalesDB", "DBO", "ORDERS"),
              ColumnsList("SalesDB", "DBO", "ORDERS"), KeyColumns("SalesDB", "DBO", "ORDERS")}},
            {"SalesDB.",
             {DatabaseLookup("SALESDB"),
              UseOf("SalesDB")
                  + (v9 ? QStringLiteral("select name from sys.schemas order by name ")
                        : QStringLiteral("select name from sysusers order by name "))}},
            {"Ord",
             {ObjectsList(version, "SalesDB", "DBO"),
              "select name from master.dbo.sysdatabases order by name"}},
            {"GetOrder.", routine},
        };
        for (const Case &c : cases) {
            // Clearing the record before each word limits the comparison to that word's batches.
            server().clearRecorded();
            Collect(c.word, version);
            // Each run starts with db_name(), which saves the session's database, and ends with a
            // use of it; master is the session database after logon.
            const QStringList expected
                = QStringList{"select db_name()"} + c.statements + QStringList{"use [master]"};
            EXPECT_EQ(sentBatches(), expected)
                << "version " << version << ", word " << c.word.toStdString();
        }
    }
}

// The decision table: what each combination of parts lists.
TEST_F(CodeAssistCatalog, EachKindOfWordListsWhatItNames)
{
    // A blank then Ctrl+Space: the default schema's objects, then databases, then keywords.
    TCodeAssistResult r = Collect(QString(), 9);
    // Objects come in Sort order, then the databases, then the context's keywords, so
    // IX_Orders_Item falls between the view and the key constraint.
    EXPECT_EQ(Names(r),
              (QStringList{"Orders", "受注明細", "vOrders", "IX_Orders_Item", "PK_Orders",
                           "GetOrder", "SynOrd", "master", "SalesDB", "販売DB", "SELECT", "FROM"}));
    // A word without a dot is completed in prefix mode with the whole word as the prefix, here
    // empty.
    EXPECT_TRUE(r.PrefixMode);
    EXPECT_EQ(r.Prefix, QString());
    EXPECT_EQ(r.NameTitle, QStringLiteral("オブジェクト名"));
    EXPECT_EQ(r.KindTitle, QStringLiteral("タイプ"));
    EXPECT_EQ(Find(r, "Orders")->Kind, "TABLE");
    EXPECT_EQ(Find(r, "Orders")->Image, 45);
    EXPECT_EQ(Find(r, "vOrders")->Image, 47);
    EXPECT_EQ(Find(r, "IX_Orders_Item")->Kind, "INDEX");
    EXPECT_EQ(Find(r, "PK_Orders")->Kind, "CONSTRAINT");
    EXPECT_EQ(Find(r, "SynOrd")->Image, 60);
    EXPECT_EQ(Find(r, "SalesDB")->Kind, "DATABASE");
    EXPECT_EQ(Find(r, "SalesDB")->Image, 1);
    EXPECT_EQ(Find(r, "FROM")->Kind, "KEYWORD");
    EXPECT_EQ(Find(r, "FROM")->Image, 10);

    // "schema." and "schema.prefix": that schema's objects only.
    r = Collect("dbo.", 9);
    // Seven candidates: the default schema's objects without databases or keywords, and the list
    // is not in prefix mode.
    EXPECT_EQ(Names(r).size(), 7);
    EXPECT_FALSE(r.PrefixMode);
    // The part after the dot becomes the prefix, but the count stays at seven, so the candidates
    // are not filtered by it.
    r = Collect("dbo.受", 9);
    EXPECT_EQ(Names(r).size(), 7);
    EXPECT_EQ(r.Prefix, QStringLiteral("受"));
    // Brackets around the schema are removed and the prefix is uppercased: ord becomes ORD.
    r = Collect("[dbo].ord", 9);
    EXPECT_EQ(r.Prefix, "ORD");

    // "table.": columns with types and sizes, the key column marked.
    r = Collect("Orders.", 9);
    EXPECT_EQ(r.NameTitle, QStringLiteral("列名"));
    EXPECT_EQ(r.KindTitle, QStringLiteral("データ型"));
    QStringList kinds;
    for (const TCodeAssistCandidate &c : r.Candidates)
        kinds << c.Kind;
    // Sizes follow the type: nvarchar gets its length, decimal its precision and scale, float its
    // precision, and a -1 length prints as (max) on version 9.
    EXPECT_EQ(kinds, (QStringList{"int", "nvarchar(50)", "nvarchar(max)", "decimal(18,4)",
                                  "float(53)", "char(10)", "varbinary(max)", "datetime"}));
    // The column found by KeyColumns gets image 46; the other columns get -1.
    EXPECT_EQ(Find(r, "OrderID")->Image, 46);
    EXPECT_EQ(Find(r, "品名")->Image, -1);
    // Before version 9 there is no (max).
    r = Collect("Orders.", 8);
    EXPECT_EQ(Find(r, "Note")->Kind, "nvarchar(-1)");

    // "db.": the schemas, the default schema marked; "db.dbo." and "db.dbo.table.".
    r = Collect("SalesDB.", 9);
    EXPECT_EQ(Names(r), (QStringList{"dbo", "guest", "sales"}));
    EXPECT_EQ(r.NameTitle, QStringLiteral("スキーマ名"));
    // dbo, the context's DefaultSchema, gets image 3 and the other schemas get 2.
    EXPECT_EQ(Find(r, "dbo")->Image, 3);
    EXPECT_EQ(Find(r, "guest")->Image, 2);
    EXPECT_EQ(Find(r, "sales")->Kind, "SCHEMA");
    // Three parts list the dbo objects of SalesDB; four parts read the eight columns of Orders,
    // matched without regard to case, with Am as a prefix that does not shrink the count.
    EXPECT_EQ(Collect("SalesDB.dbo.", 9).Candidates.size(), 7);
    EXPECT_EQ(Collect("salesdb.dbo.orders.Am", 9).Candidates.size(), 8);

    // An alias of the statement in the editor.
    const QString statement
        = QStringLiteral("select o.OrderID\r\n  -- o is an alias\r\nfrom dbo.Orders o where o.");
    // The alias o is found in the editor text past the comment line and resolves to dbo.Orders,
    // whose eight columns are listed.
    EXPECT_EQ(Collect("o.", 9, statement).Candidates.size(), 8);
    // Alias matching ignores case: O. resolves like o., and the prefix i is uppercased.
    EXPECT_EQ(Collect("O.i", 9, statement).Prefix, "I");
    server().clearRecorded();
    // An alias of a bracketed table without a schema takes the default schema DBO in the column
    // query.
    Collect("x.", 9, QStringLiteral("select * from [受注明細] x"));
    EXPECT_TRUE(sentBatches().contains(ColumnsList("SalesDB", "DBO", QStringLiteral("受注明細"))));

    // A synonym: the columns of its base table; version 8 knows no synonyms.
    EXPECT_EQ(Collect("SynOrd.", 9).Candidates.size(), 8);
    EXPECT_TRUE(Collect("SynOrd.", 8).Candidates.isEmpty());

    // Nothing: a procedure, an unknown part, five parts, dots only.
    for (const QString &word :
         {QString("GetOrder."), QString("Nothing."), QString("dbo.Nothing."), QString("a.b.c.d.e"),
          QString("."), QString(".."), QString("SalesDB.x")})
        EXPECT_TRUE(Collect(word, 9).Candidates.isEmpty()) << word.toStdString();
}

// Five parts and dots only send nothing at all.
TEST_F(CodeAssistCatalog, WordsThatCannotNameAnythingSendNothing)
{
    server().clearRecorded();
    Collect("a.b.c.d.e", 9);
    Collect("...", 9);
    // Not even db_name() goes out, so these words are turned away before any catalog work begins.
    EXPECT_TRUE(sentBatches().isEmpty());
}

// The session goes back to the database db_name() gave: after a normal run, after a catalog
// error (which reaches the caller) and after Escape (a silent abort).
TEST_F(CodeAssistCatalog, SwitchesBackToTheSessionsDatabaseOnEveryPath)
{
    ASSERT_EQ(SessionDatabase(), "master");
    // A three-part walk switches databases with use lines; db_name() must still give master
    // afterwards.
    Collect("SalesDB.dbo.", 9);
    EXPECT_EQ(SessionDatabase(), "master");

    // The objects of sales fail after the "use" of their batch has switched the session.
    server().clearRules();
    // Added ahead of the standard catalog rules, this error takes the objects batch for the sales
    // schema, which fails after its own use line has run.
    server().addRule(SampleServerFixture::answerError("select name, xtype ,.*N'SALES'", 208,
                                                      "Invalid object name 'sysobjects'."));
    for (const sample::Rule &rule : CodeAssistServerFixture::CatalogRules())
        server().addRule(rule);
    // The error reaches the caller as EDatabaseError, yet the session is back in master.
    EXPECT_THROW(Collect("SalesDB.sales.", 9), EDatabaseError);
    EXPECT_EQ(SessionDatabase(), "master");

    // Escape while the list is read.
    server().clearRules();
    sample::Answer slow;
    // The objects query is held for 10000 ms, long enough for the Escape sent after 200 ms to
    // arrive while the list is being read.
    slow.delayMs = 10000;
    slow.rowCount = 0;
    server().addRule({"select name, xtype ,", {}, false, {slow}});
    for (const sample::Rule &rule : CodeAssistServerFixture::CatalogRules())
        server().addRule(rule);
    QPushButton target("x");
    // The timer sends a plain Escape key event to an unrelated button while the completion waits
    // on the slow batch; the completion turns it into EAbort.
    QTimer::singleShot(200, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &escape);
    });
    EXPECT_THROW(Collect("SalesDB.dbo.", 9), EAbort);
    EXPECT_EQ(SessionDatabase(), "master");
    // The use of master is the second-to-last batch; the last is the db_name() query that
    // SessionDatabase just sent.
    EXPECT_EQ(sentBatches().mid(sentBatches().size() - 2, 1), QStringList{"use [master]"});
}

// Names reach the statements as parameters or bracketed: a quote or a bracket in a typed name
// or a database name changes nothing of the statement.
TEST_F(CodeAssistCatalog, NamesAreParametersOrBracketed)
{
    server().clearRecorded();
    Collect("x'y.", 9);
    // The quote in x'y is doubled inside the N'...' literal and the word is uppercased, so the
    // database lookup compares with X''Y.
    EXPECT_TRUE(sentBatches().contains(DatabaseLookup("X''Y")));

    // Only the version and the database are set, the database name holding a closing bracket.
    TCodeAssistContext context;
    context.ServerVersion = 9;
    context.Database = QStringLiteral("we]ird");
    server().clearRecorded();
    try {
        CollectCodeAssist("t.", *dataModule().qryGeneral, context);
    } catch (const EDatabaseError &) {
        // the database does not exist on the sample server
    }
    // The third batch is the first use line, after db_name() and the database lookup for T; inside
    // the brackets the ] of the name is doubled to ]].
    ASSERT_GE(sentBatches().size(), 3);
    EXPECT_TRUE(sentBatches().at(2).startsWith("use [we]]ird]\r\n"));
}

TEST(CodeAssistNames, NormalisingAndSplitting)
{
    // A bracket pair is stripped only when both brackets are present, so [ab comes back unchanged.
    EXPECT_EQ(UnbracketName("[a b]"), "a b");
    EXPECT_EQ(UnbracketName("[ab"), "[ab");
    // NormalizeTypedName also drops a trailing semicolon and unquotes a double-quoted name,
    // turning each doubled quote into one.
    EXPECT_EQ(NormalizeTypedName("[dbo];"), "dbo");
    EXPECT_EQ(NormalizeTypedName("\"my \"\"x\"\"\""), "my \"x\"");
    EXPECT_EQ(NormalizeTypedName("Orders"), "Orders");
    QString db, schema, object;
    SplitObjectName("[SalesDB].[dbo].[Orders]", db, schema, object);
    EXPECT_EQ(db, "SalesDB");
    EXPECT_EQ(schema, "dbo");
    EXPECT_EQ(object, "Orders");
    db = schema = object = "unchanged";
    // An empty name leaves all three outputs as they were instead of clearing them.
    SplitObjectName(QString(), db, schema, object);
    EXPECT_EQ(db, "unchanged");
}
