/*
 * Tests FormatSQL, which lays out SQL according to the global FORMAT options Indent, ItemReturn,
 * ReservePos, CommaPos, AndPos, ReserveTrans and ItemTrans. The Formatter fixture saves these when
 * it is constructed, sets the six layout options to 0 with Indent 4 before each test, and restores
 * the saved values afterwards, so cases may call use freely. The early tests compare exact texts
 * with CR LF line ends. The later ones check properties over many option sets: formatting twice
 * changes nothing, SqlCodeTokens sees the same tokens, and output stays bounded on malformed text.
 */
#include "core/dvformat.h"
#include "core/dvoptions.h"

#include "sqltokens.h"

#include <gtest/gtest.h>

namespace {

struct Options
{
    // The fields are in the order use assigns them, so an initialiser such as {0, 0, 1, 0, 0, 0}
    // sets CommaPos alone.
    int itemReturn, reservePos, commaPos, andPos, reserveTrans, itemTrans;
};

// Sets the FORMAT options for one test and restores them afterwards.
class Formatter : public ::testing::Test
{
protected:
    void SetUp() override { use({0, 0, 0, 0, 0, 0}); }
    void TearDown() override
    {
        Indent = saved[0];
        ItemReturn = saved[1];
        ReservePos = saved[2];
        CommaPos = saved[3];
        AndPos = saved[4];
        ReserveTrans = saved[5];
        ItemTrans = saved[6];
    }

    // Writes the globals directly; they stay set until the next use or TearDown, which is why
    // every case loop calls use before formatting.
    static void use(const Options &o, int indent = 4)
    {
        Indent = indent;
        ItemReturn = o.itemReturn;
        ReservePos = o.reservePos;
        CommaPos = o.commaPos;
        AndPos = o.andPos;
        ReserveTrans = o.reserveTrans;
        ItemTrans = o.itemTrans;
    }

    // A member initialiser runs when the fixture is constructed, before SetUp, so it captures the
    // values from before the test changed anything.
    const int saved[7]
        = {Indent, ItemReturn, ReservePos, CommaPos, AndPos, ReserveTrans, ItemTrans};
};

// Converts the UTF-8 tables below to QString for FormatSQL and the comparisons.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Combines a block comment after a comma, a line comment, CASE, an N'' string with a doubled
// quote, a bracketed name with a space, an outer join, and a sub-query inside IN.
const char *const kRich = "select o.id, /* the key */ count(*) cnt,\n"
                          "  case when o.kind = 'A' then 'Aa' else N'b''c' end as kind\n"
                          "from dbo.orders o left outer join [order lines] l on l.oid = o.id\n"
                          "where o.total > 10 -- big ones\n"
                          "and o.state in (select s.id from states s where s.name <> 'closed') or "
                          "o.total between 1 and 5\n"
                          "order by o.id desc\n";

// The commas inside 'x, y', inside getdate's call and inside the sub-query must not be treated as
// list separators.
const char *const kStatements = "insert into dbo.t (a, [b c], d) values (1, 'x, y', getdate());\n"
                                "update t set a = a + 1, b = (select max(b) from u where u.k = "
                                "t.k) where c = 2 and d is null;\n"
                                "delete from t where k in (1, 2) and name like 'a%'\n"
                                "select a, b from t1 cross join t2 group by a, b order by b, a\n";

// Nested BEGIN/END, IF/ELSE, TRY/CATCH, BEGIN TRAN and a GO between batches exercise block
// indentation; the print string holds a tab that must survive.
const char *const kProcedure = "create procedure dbo.p @a int as\n"
                               "begin\n"
                               "set nocount on\n"
                               "declare @x int\n"
                               "  if @a = 1\n"
                               "  begin\n"
                               "    select @x = count(*) from t where a = @a\n"
                               "  end\n"
                               "  else\n"
                               "    update t set a = 2 where b = 3\n"
                               "  set @x = case when @a > 1 then 1 else 0 end\n"
                               "  begin tran\n"
                               "  begin try\n"
                               "    delete t where a = 1\n"
                               "  end try\n"
                               "  begin catch\n"
                               "    print 'err\ttab'\n"
                               "  end catch\n"
                               "end\n"
                               "go\n"
                               "select 1\n";

} // namespace

TEST_F(Formatter, HouseLayoutOfASimpleQuery)
{
    const QString sql = QStringLiteral("select a, b from t where x = 1 and y = 2 order by a");
    struct Case
    {
        Options options;
        const char *expected;
    };
    // With all options 0, words are uppercased, keywords are aligned to end where SELECT ends, and
    // each later list item starts a line with a leading comma. ItemReturn 1 keeps items and
    // conditions on one line, CommaPos 1 moves commas to the line end, and ReservePos 1
    // left-aligns keywords padded to seven characters. AndPos 1 puts AND at the line end, and the
    // transform pair {1, 2} gives lowercase here.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0},
         "SELECT A\r\n      ,B\r\n  FROM T\r\n WHERE X = 1\r\n   AND Y = 2\r\n ORDER BY A"},
        {{1, 0, 0, 0, 0, 0}, "SELECT A, B\r\n  FROM T\r\n WHERE X = 1 AND Y = 2\r\n ORDER BY A"},
        {{0, 0, 1, 0, 0, 0},
         "SELECT A,\r\n       B\r\n  FROM T\r\n WHERE X = 1\r\n   AND Y = 2\r\n ORDER BY A"},
        {{0, 0, 0, 0, 1, 2},
         "select a\r\n      ,b\r\n  from t\r\n where x = 1\r\n   and y = 2\r\n order by a"},
        {{0, 1, 0, 0, 0, 0},
         "SELECT A\r\n      ,B\r\nFROM   T\r\nWHERE  X = 1\r\nAND    Y = 2\r\nORDER BY A"},
        {{0, 0, 0, 1, 0, 0},
         "SELECT A\r\n      ,B\r\n  FROM T\r\n WHERE X = 1 AND\r\n       Y = 2\r\n ORDER BY A"},
    };
    for (const Case &c : cases) {
        use(c.options);
        EXPECT_EQ(FormatSQL(sql), text(c.expected)) << c.expected;
    }
    // With both transforms at 2 the text keeps its typed case: Select, from, A and T stay as
    // written; an empty input gives an empty output.
    use({0, 0, 0, 0, 2, 2});
    EXPECT_EQ(FormatSQL(QStringLiteral("Select A from T")), QStringLiteral("Select A\r\n  from T"));
    EXPECT_EQ(FormatSQL(QString()), QString());
}

TEST_F(Formatter, ConditionsAreSpacedAroundOperators)
{
    struct Case
    {
        const char *condition;
        const char *expected;
    };
    // Operators gain one space on each side, but a unary minus stays attached and the minus of an
    // exponent is kept. A function or IN keeps its parenthesis against the name, bracketed names
    // keep their case, and BETWEEN's AND never breaks the line.
    const Case cases[] = {
        {"x=1", "X = 1"},
        {"a<=b", "A <= B"},
        {"a<>b", "A <> B"},
        {"a != b", "A != B"},
        {"f(x)=y", "F(X) = Y"},
        {"y=-2", "Y = -2"},
        {"a - -b = 0", "A - -B = 0"},
        {"n = N'x' and [s].[n]=1", "N = N'x'\r\n   AND [s].[n] = 1"},
        {"v between 1 and 10", "V BETWEEN 1 AND 10"},
        {"x = 1e-5", "X = 1E-5"},
        {"k in (1,2)", "K IN(1, 2)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatSQL(QStringLiteral("select a from t where ") + text(c.condition)),
                  QStringLiteral("SELECT A\r\n  FROM T\r\n WHERE ") + text(c.expected))
            << c.condition;
}

TEST_F(Formatter, EachOptionOnAQueryWithJoinsSubQueryCaseCommentsAndQuotes)
{
    struct Case
    {
        const char *name;
        Options options;
        const char *expected;
    };
    // The sub-query after IN( starts at the left margin on its own line with its own keyword
    // alignment, and a comment that followed a comma stays with the item before it.
    const Case cases[] = {
        {"defaults",
         {0, 0, 0, 0, 0, 0},
         "SELECT O.ID /* the key */\r\n"
         "      ,COUNT(*) CNT\r\n"
         "      ,CASE WHEN O.KIND = 'A' THEN 'Aa' ELSE N'b''c' END AS KIND\r\n"
         "  FROM DBO.ORDERS O\r\n"
         "  LEFT OUTER JOIN [order lines] L ON L.OID = O.ID\r\n"
         " WHERE O.TOTAL > 10 -- big ones\r\n"
         "   AND O.STATE IN(\r\n"
         "SELECT S.ID\r\n"
         "  FROM STATES S\r\n"
         " WHERE S.NAME <> 'closed')\r\n"
         "    OR O.TOTAL BETWEEN 1 AND 5\r\n"
         " ORDER BY O.ID DESC"},
        {"ItemReturn 1",
         {1, 0, 0, 0, 0, 0},
         "SELECT O.ID, /* the key */ COUNT(*) CNT, CASE WHEN O.KIND = 'A' THEN 'Aa' ELSE N'b''c' "
         "END AS KIND\r\n"
         "  FROM DBO.ORDERS O\r\n"
         "  LEFT OUTER JOIN [order lines] L ON L.OID = O.ID\r\n"
         " WHERE O.TOTAL > 10 -- big ones\r\n"
         "      AND O.STATE IN(\r\n"
         "SELECT S.ID\r\n"
         "  FROM STATES S\r\n"
         " WHERE S.NAME <> 'closed') OR O.TOTAL BETWEEN 1 AND 5\r\n"
         " ORDER BY O.ID DESC"},
        {"ReservePos 1",
         {0, 1, 0, 0, 0, 0},
         "SELECT O.ID /* the key */\r\n"
         "      ,COUNT(*) CNT\r\n"
         "      ,CASE WHEN O.KIND = 'A' THEN 'Aa' ELSE N'b''c' END AS KIND\r\n"
         "FROM   DBO.ORDERS O\r\n"
         "LEFT   OUTER JOIN [order lines] L ON L.OID = O.ID\r\n"
         "WHERE  O.TOTAL > 10 -- big ones\r\n"
         "AND    O.STATE IN(\r\n"
         "SELECT S.ID\r\n"
         "FROM   STATES S\r\n"
         "WHERE  S.NAME <> 'closed')\r\n"
         "OR     O.TOTAL BETWEEN 1 AND 5\r\n"
         "ORDER BY O.ID DESC"},
        {"CommaPos 1",
         {0, 0, 1, 0, 0, 0},
         "SELECT O.ID, /* the key */\r\n"
         "       COUNT(*) CNT,\r\n"
         "       CASE WHEN O.KIND = 'A' THEN 'Aa' ELSE N'b''c' END AS KIND\r\n"
         "  FROM DBO.ORDERS O\r\n"
         "  LEFT OUTER JOIN [order lines] L ON L.OID = O.ID\r\n"
         " WHERE O.TOTAL > 10 -- big ones\r\n"
         "   AND O.STATE IN(\r\n"
         "SELECT S.ID\r\n"
         "  FROM STATES S\r\n"
         " WHERE S.NAME <> 'closed')\r\n"
         "    OR O.TOTAL BETWEEN 1 AND 5\r\n"
         " ORDER BY O.ID DESC"},
        {"AndPos 1",
         {0, 0, 0, 1, 0, 0},
         "SELECT O.ID /* the key */\r\n"
         "      ,COUNT(*) CNT\r\n"
         "      ,CASE WHEN O.KIND = 'A' THEN 'Aa' ELSE N'b''c' END AS KIND\r\n"
         "  FROM DBO.ORDERS O\r\n"
         "  LEFT OUTER JOIN [order lines] L ON L.OID = O.ID\r\n"
         " WHERE O.TOTAL > 10 -- big ones\r\n"
         "       AND O.STATE IN(\r\n"
         "SELECT S.ID\r\n"
         "  FROM STATES S\r\n"
         " WHERE S.NAME <> 'closed') OR\r\n"
         "       O.TOTAL BETWEEN 1 AND 5\r\n"
         " ORDER BY O.ID DESC"},
        {"ReserveTrans 1, ItemTrans 2",
         {0, 0, 0, 0, 1, 2},
         "select o.id /* the key */\r\n"
         "      ,count(*) cnt\r\n"
         "      ,case when o.kind = 'A' then 'Aa' else N'b''c' end as kind\r\n"
         "  from dbo.orders o\r\n"
         "  left outer join [order lines] l on l.oid = o.id\r\n"
         " where o.total > 10 -- big ones\r\n"
         "   and o.state in(\r\n"
         "select s.id\r\n"
         "  from states s\r\n"
         " where s.name <> 'closed')\r\n"
         "    or o.total between 1 and 5\r\n"
         " order by o.id desc"},
        {"ReserveTrans 2, ItemTrans 1",
         {0, 0, 0, 0, 2, 1},
         "select o.id /* the key */\r\n"
         "      ,count(*) cnt\r\n"
         "      ,case when o.kind = 'A' then 'Aa' else n'b''c' end as kind\r\n"
         "  from dbo.orders o\r\n"
         "  left outer join [order lines] l on l.oid = o.id\r\n"
         " where o.total > 10 -- big ones\r\n"
         "   and o.state in(\r\n"
         "select s.id\r\n"
         "  from states s\r\n"
         " where s.name <> 'closed')\r\n"
         "    or o.total between 1 and 5\r\n"
         " order by o.id desc"},
    };
    for (const Case &c : cases) {
        use(c.options);
        EXPECT_EQ(FormatSQL(text(kRich)), text(c.expected)) << c.name;
    }
}

TEST_F(Formatter, InsertUpdateDeleteAndGrouping)
{
    // INSERT's column and value lists put each item on its own line from column seven, with a
    // leading comma. A semicolon ends a statement and the next one starts at the margin. GROUP BY
    // and ORDER BY items align after their keyword.
    EXPECT_EQ(FormatSQL(text(kStatements)), text("INSERT INTO DBO.T\r\n"
                                                 "       (A\r\n"
                                                 "       ,[b c]\r\n"
                                                 "       ,D)\r\n"
                                                 "VALUES (1\r\n"
                                                 "       ,'x, y'\r\n"
                                                 "       ,GETDATE());\r\n"
                                                 "UPDATE T\r\n"
                                                 "   SET A = A + 1\r\n"
                                                 "      ,B =(\r\n"
                                                 "SELECT MAX(B)\r\n"
                                                 "  FROM U\r\n"
                                                 " WHERE U.K = T.K)\r\n"
                                                 " WHERE C = 2\r\n"
                                                 "   AND D IS NULL;\r\n"
                                                 "DELETE\r\n"
                                                 "  FROM T\r\n"
                                                 " WHERE K IN(1, 2)\r\n"
                                                 "   AND NAME LIKE 'a%'\r\n"
                                                 "SELECT A\r\n"
                                                 "      ,B\r\n"
                                                 "  FROM T1\r\n"
                                                 " CROSS JOIN T2\r\n"
                                                 " GROUP BY A\r\n"
                                                 "         ,B\r\n"
                                                 " ORDER BY B\r\n"
                                                 "         ,A"));
}

TEST_F(Formatter, ProceduralBlocksAreIndented)
{
    // Each BEGIN raises the indent by Indent, 4 here, and END lowers it. The statement under ELSE
    // keeps ELSE's indent, BEGIN TRAN opens no block, and go keeps its typed case.
    EXPECT_EQ(FormatSQL(text(kProcedure)),
              text("CREATE PROCEDURE DBO.P @A INT AS\r\n"
                   "BEGIN\r\n"
                   "    SET NOCOUNT ON\r\n"
                   "    DECLARE @X INT\r\n"
                   "    IF @A = 1\r\n"
                   "    BEGIN\r\n"
                   "        SELECT @X = COUNT(*)\r\n"
                   "          FROM T\r\n"
                   "         WHERE A = @A\r\n"
                   "    END\r\n"
                   "    ELSE\r\n"
                   "    UPDATE T\r\n"
                   "       SET A = 2\r\n"
                   "     WHERE B = 3\r\n"
                   "    SET @X = CASE WHEN @A > 1 THEN 1 ELSE 0 END\r\n"
                   "    BEGIN TRAN\r\n"
                   "    BEGIN TRY\r\n"
                   "        DELETE T\r\n"
                   "         WHERE A = 1\r\n"
                   "    END TRY\r\n"
                   "    BEGIN CATCH\r\n"
                   "        PRINT 'err\ttab'\r\n"
                   "    END CATCH\r\n"
                   "END\r\n"
                   "go\r\n"
                   "SELECT 1"));
}

TEST_F(Formatter, CommentsQuotesAndNamesAreCopiedExactly)
{
    const QString sql = QStringLiteral(
        "select 'Tab\there  and ''quote''' x, \"Mixed Name\", [a]]b] -- Keep\tThis  \n"
        "from t /* Block\n   Comment */ where s = 'x -- not a comment'");
    const QString result = FormatSQL(sql);
    // Strings keep their tabs, doubled spaces and doubled quotes, quoted and bracketed names keep
    // their case, and comment text, including a line comment's trailing spaces, is kept unchanged.
    for (const char *piece : {"'Tab\there  and ''quote'''", "\"Mixed Name\"", "[a]]b]",
                              "-- Keep\tThis  ", "/* Block\n   Comment */", "'x -- not a comment'"})
        EXPECT_TRUE(result.contains(text(piece))) << piece << "\n" << result.toStdString();
    // Beyond the pieces above, SqlCodeTokens must see the same sequence in both its modes, so the
    // formatter moved only layout and case.
    EXPECT_EQ(SqlCodeTokens(result), SqlCodeTokens(sql));
    EXPECT_EQ(SqlCodeTokens(result, true), SqlCodeTokens(sql, true));
}

TEST_F(Formatter, GoStaysOnALineOfItsOwn)
{
    // GO counts only on a line of its own: it then stands alone, keeps its typed case and loses
    // its leading spaces, while go used as a column name is an ordinary word and is uppercased.
    EXPECT_EQ(FormatSQL(QStringLiteral("use db\ngo\nselect go from t\n  Go  \nselect 1")),
              QStringLiteral("USE DB\r\ngo\r\nSELECT GO\r\n  FROM T\r\nGo\r\nSELECT 1"));
    // A count and a comment after GO stay on its line, as typed.
    const struct
    {
        const char *sql;
        const char *expected;
    } cases[] = {
        {"select 1\ngo -- end", "SELECT 1\r\ngo -- end"},
        {"select 1\ngo 2", "SELECT 1\r\ngo 2"},
        {"select 1\n  GO  3 /* twice */\nselect 2", "SELECT 1\r\nGO  3 /* twice */\r\nSELECT 2"},
        {"select 1\ngo x", "SELECT 1 GO X"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatSQL(text(c.sql)), text(c.expected)) << c.sql;
}

TEST_F(Formatter, WordsOutsideStatementsKeepTheirLines)
{
    // Only the block words move; IS is an ordinary word.
    const struct
    {
        const char *sql;
        const char *expected;
    } cases[] = {
        {"if @a is null print 'x'", "IF @A IS NULL PRINT 'x'"},
        {"set nocount on set xact_abort on", "SET NOCOUNT ON SET XACT_ABORT ON"},
        {"while @i < 3 set @i = @i + 1\nprint @i", "WHILE @I < 3 SET @I = @I + 1\r\nPRINT @I"},
        {"if @a = 1 begin print 'a' end", "IF @A = 1\r\nBEGIN\r\n    PRINT 'a'\r\nEND"},
    };
    // Line breaks typed between statements outside a block are kept, as before PRINT @I, while a
    // BEGIN after IF gets its own line and indents what follows.
    for (const auto &c : cases)
        EXPECT_EQ(FormatSQL(text(c.sql)), text(c.expected)) << c.sql;
}

TEST_F(Formatter, TryAndCatchAreCasedAsOrdinaryWords)
{
    // With ItemTrans 1 items are lowercased while keywords stay upper; try and catch come out
    // lowercase, so they are cased as items, though BEGIN try still indents its block.
    use({0, 0, 0, 0, 0, 1});
    EXPECT_EQ(FormatSQL(QStringLiteral("begin try\nselect 1\nend try begin catch\nend catch")),
              QStringLiteral("BEGIN try\r\n    SELECT 1\r\nEND try\r\nBEGIN catch\r\nEND catch"));
}

// Formatting what the formatter wrote changes nothing, under every option.
TEST_F(Formatter, FormattingTwiceGivesWhatFormattingOnceGives)
{
    // The last three texts put line and block comments next to commas, AND, OR and a GO count, the
    // places where the options move words across lines.
    const QString texts[] = {
        text(kRich),
        text(kStatements),
        text(kProcedure),
        QStringLiteral("select a\n-- c\n, b\n/* d */\n, c from t where x = 1\n-- e\nand y = 2\n"
                       "/* f */\nor z = 3"),
        QStringLiteral("select a, -- c\n b, /* d */ c from t where x = 1 and -- e\n y = 2"),
        QStringLiteral("update t set a = 1, -- c\n b = 2 /* x */ where c = 3\ngo 2 -- twice"),
    };
    // 16 * 9 covers every combination: the low four bits set the four layout options, and options
    // / 16, from 0 to 8, gives ReserveTrans as trans % 3 and ItemTrans as trans / 3. For example,
    // options 37 gives 1, 0, 1, 0 with trans 2, so ReserveTrans is 2 and ItemTrans 0.
    for (int options = 0; options < 16 * 9; ++options) {
        const int trans = options / 16;
        use({options & 1, (options >> 1) & 1, (options >> 2) & 1, (options >> 3) & 1, trans % 3,
             trans / 3});
        for (const QString &sql : texts) {
            const QString once = FormatSQL(sql);
            EXPECT_EQ(FormatSQL(once), once) << "options " << options << "\n" << once.toStdString();
        }
    }
}

// The formatter changes layout and case only: the server reads the same tokens.
TEST_F(Formatter, KeepsTheTokensOfEveryTextUnderEveryOption)
{
    // These texts add tokens that are easy to split or merge: a line comment right after a word, a
    // unary minus after =, a block comment between = and -, a / and * apart, +=, a string followed
    // by N, OFFSET/FETCH and a window clause.
    const QString texts[] = {
        text(kRich),
        text(kStatements),
        text(kProcedure),
        QStringLiteral("select a-- c\n-b, c/ *d, e*/f from t where x=- -1 and y=/**/-1"),
        QStringLiteral("select a from t where a = 1 or (b = 2 and (c = 3)) ; select * from u"),
        QStringLiteral("insert t select * from u; update t set x += 1, y = 'a'N where z!=1"),
        QStringLiteral("select case when a then b end, cast(x as int) from t with (nolock)"),
        QStringLiteral("select a from t order by a offset 1 rows fetch next 2 rows only"),
        QStringLiteral("select row_number() over (partition by a order by b) from t"),
        QStringLiteral("if exists (select * from t) drop table t else begin print 'x' end"),
    };
    // Five option sets instead of the full grid; across them, each layout option takes both values
    // and each transform all three.
    const Options grid[] = {{0, 0, 0, 0, 0, 0},
                            {1, 1, 1, 1, 1, 1},
                            {0, 1, 1, 0, 2, 2},
                            {1, 0, 0, 1, 0, 1},
                            {0, 0, 1, 1, 1, 0}};
    for (const Options &o : grid) {
        use(o);
        for (const QString &sql : texts) {
            const QString result = FormatSQL(sql);
            EXPECT_EQ(SqlCodeTokens(result), SqlCodeTokens(sql)) << sql.toStdString() << "\n"
                                                                 << result.toStdString();
            EXPECT_EQ(SqlCodeTokens(result, true), SqlCodeTokens(sql, true)) << sql.toStdString();
        }
    }
}

TEST_F(Formatter, SurvivesHostileText)
{
    QString longLine = QStringLiteral("select ");
    // Builds a single statement of just over 1024 * 1024 characters with one long select list.
    while (longLine.size() < 1024 * 1024)
        longLine += QStringLiteral("col, f(a, 'b'), ");
    longLine += QStringLiteral("x from t where a = 1 and b = 2");
    // Unterminated quotes and comments, 100000 nested parentheses, 100000 unmatched BEGINs or
    // ENDs, control characters, a lone surrogate, and keywords in impossible orders; FormatSQL
    // must return for each and keep the tokens.
    const QString texts[] = {
        longLine,
        QStringLiteral("select 'unterminated"),
        QStringLiteral("select \"unterminated"),
        QStringLiteral("select [unterminated"),
        QStringLiteral("select /* unterminated /* nested */"),
        QStringLiteral("select a -- to the end"),
        QString(100000, u'(') + QStringLiteral("select") + QString(100000, u')'),
        QStringLiteral("begin ").repeated(100000),
        QStringLiteral("end ").repeated(100000),
        QStringLiteral("\x01\x02\x7f\r\r\n\n\t") + QChar(0xD800) + QChar(0xFFFF) + QChar(0x3000),
        QStringLiteral("insert into insert into ( ( ) values ) values ,,,"),
        QStringLiteral("group order by by having union for update set and or between and"),
        QStringLiteral("select,group by"),
        QStringLiteral("select a from b left, join c"),
        QStringLiteral("insert,/*"),
    };
    for (const QString &sql : texts) {
        const QString result = FormatSQL(sql);
        EXPECT_EQ(SqlCodeTokens(result), SqlCodeTokens(sql)) << sql.left(60).toStdString();
        // The bound allows indentation to grow the text, but for the 100000 BEGINs, indenting each
        // 4 deeper than the last would exceed it many times over.
        EXPECT_LT(result.size(), 40 * sql.size() + 100) << sql.left(60).toStdString();
    }
}
