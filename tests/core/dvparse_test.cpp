/*
 * Tests the SQL helpers declared in core/dvparse.h: the name/value list TdvParseList, comment
 * stripping for scripts, the statement parser, identifier normalizing and error-range location.
 * Each parse goes through the Parsed helper, which owns one set of output lists, so every case
 * starts from empty lists and a view name that must be overwritten. A non-empty message selects
 * the strict form, which throws ESQLParseError carrying that message. An empty message selects the
 * tolerant form, which accepts more text and collects tables across several statements.
 */
#include "core/dvparse.h"

#include <gtest/gtest.h>

namespace {

using Pairs = QList<QPair<QString, QString>>;

// Flattens a list through Count, GetName and GetValue so that a whole result can be compared with
// one EXPECT_EQ.
Pairs pairs(const TdvParseList &list)
{
    Pairs result;
    for (int i = 0; i < list.Count(); ++i)
        result.append({list.GetName(i), list.GetValue(i)});
    return result;
}

// The value defaults to empty because an item with no alias, or a table with no alias, comes back
// with an empty value.
QPair<QString, QString> p(const char *name, const char *value = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(value)};
}

QStringList words(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *w : list)
        result << QString::fromUtf8(w);
    return result;
}

// Passed as the message to run the strict form; the refusal tests require the thrown error to
// carry exactly this text.
const QString kRefusal = QStringLiteral("この SQL を解析することは出来ません。");

// All results of one parse.
struct Parsed
{
    int kind = 0;
    TdvParseList items, tables, orderBy;
    // Starts non-empty so the checks prove the parser clears the view name when the statement is
    // not a view.
    QString viewName = QStringLiteral("stale");
    QStringList having, groupBy, where;

    // Passes the outputs in the order ParseSQLStatement takes them, and keeps the returned kind so
    // it can still be checked after the call.
    int run(const QString &text, const QString &message)
    {
        kind = ParseSQLStatement(text, items, tables, viewName, message, having, groupBy, where,
                                 orderBy);
        return kind;
    }
};

} // namespace

// Add returns the new index (0, then 1), and Insert at 1 moves "c" to index 2, which is why
// SetValue(2) changes the value of "c".
TEST(TdvParseList, AddsInsertsAndRefusesBadIndexes)
{
    TdvParseList list;
    EXPECT_EQ(list.Add(QStringLiteral("a"), QStringLiteral("1")), 0);
    EXPECT_EQ(list.Add(QStringLiteral("c"), QStringLiteral("3")), 1);
    list.Insert(1, QStringLiteral("b"), QStringLiteral("2"));
    list.SetValue(2, QStringLiteral("three"));
    list.SetName(0, QStringLiteral("A"));
    EXPECT_EQ(pairs(list), (Pairs{p("A", "1"), p("b", "2"), p("c", "three")}));
    // -1 and 3 bracket the valid range 0..2; 3 equals Count, so the upper check is strict.
    for (int bad : {-1, 3}) {
        try {
            list.GetName(bad);
            // Reached only if GetName did not throw for the bad index.
            FAIL() << bad;
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(bad));
        }
        EXPECT_THROW(list.GetValue(bad), Exception);
        EXPECT_THROW(list.SetName(bad, QString()), Exception);
        EXPECT_THROW(list.SetValue(bad, QString()), Exception);
    }
    // Growing past the first allocation shows that Capacity keeps up with Count, and that Clear
    // releases the storage as well as the items.
    for (int i = 0; i < 100; ++i)
        list.Add(QString::number(i), QString());
    EXPECT_GE(list.Capacity(), list.Count());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(StripScriptComments, RemovesRemarksCommentsAndTheRestAfterASemicolon)
{
    struct Case
    {
        QStringList lines;
        bool cut;
        QStringList expected;
    };
    // With cut set, the first semicolon outside quotes ends the text (case 1, and case 7 where the
    // semicolon inside 'a;b' does not count). Remark lines and the blank line in case 4 disappear.
    // Lines there are trimmed before a -- comment is cut, leaving "select a ". Lines emptied by a
    // block comment stay as empty strings, so the line count holds.
    const Case cases[] = {
        {words({"select 1; select 2"}), true, words({"select 1"})},
        {words({"select 1; select 2", "select 3"}), false,
         words({"select 1; select 2", "select 3"})},
        {words({"select 1 /* a", "b", "c */ from t"}), false, words({"select 1 ", "", " from t"})},
        {words({"rem first", "", "  select a -- note", "  from t  ", "REMARK", "rem"}), false,
         words({"select a ", "from t"})},
        {words({"remove from t"}), false, words({"remove from t"})},
        {words({"select '--x', \"/*y*/\" -- z"}), false, words({"select '--x', \"/*y*/\" "})},
        {words({"select 'a;b' ; x"}), true, words({"select 'a;b' "})},
        {words({"select 'it''s' -- c"}), false, words({"select 'it''s' "})},
        {words({"select 1 /* c */ + 2 /* d */"}), false, words({"select 1  + 2 "})},
        {words({"x-/**/-y"}), false, words({"x"})},
        {words({"x//**/*y*/z"}), false, words({"xz"})},
        {words({"select 'open", "still -- open' -- closed"}), false,
         words({"select 'open", "still -- open' "})},
        {words({"/* only", "comment */"}), true, words({"", ""})},
        {QStringList(), true, QStringList()},
    };
    // Each case gets its own copy because StripScriptComments changes the list in place.
    for (const Case &c : cases) {
        QStringList lines = c.lines;
        StripScriptComments(lines, c.cut);
        EXPECT_EQ(lines, c.expected) << c.lines.join(u'|').toStdString();
    }
}

TEST(ParseSQLStatement, SelectWithJoinConditionsAndOrder)
{
    // The join and its ON condition come first, so the condition words land in where before the
    // WHERE clause's own words.
    const QString sql = QStringLiteral("select a.id x, count(*) from dbo.t1 a inner join t2 b on "
                                       "a.id = b.id where a.n > 1 order by 1 desc");
    // The strict and tolerant forms must give the same result for a statement both accept.
    for (const QString &message : {kRefusal, QString()}) {
        Parsed r;
        EXPECT_EQ(r.run(sql, message), skSelect);
        EXPECT_EQ(pairs(r.items), (Pairs{p("a.id", "x"), p("count(*)")}));
        EXPECT_EQ(pairs(r.tables), (Pairs{p("dbo.t1", "a"), p("t2", "b")}));
        EXPECT_EQ(r.where, words({"a.id", "=", "b.id", "a.n", ">", "1"}));
        EXPECT_EQ(pairs(r.orderBy), (Pairs{p("1", "desc")}));
        EXPECT_TRUE(r.viewName.isEmpty());
    }
}

TEST(ParseSQLStatement, ExamplesOfEachStatementKind)
{
    {
        Parsed r;
        r.run(QStringLiteral("select a + b from t"), kRefusal);
        // The last word of an item becomes its alias, so "a + b" splits into name "a +" and value
        // "b".
        EXPECT_EQ(pairs(r.items), (Pairs{p("a +", "b")}));
    }
    {
        Parsed r;
        EXPECT_EQ(r.run(QStringLiteral("update t set c = 1, d = 'x y' where k = 2"), kRefusal),
                  skUpdate);
        EXPECT_EQ(pairs(r.tables), (Pairs{p("t")}));
        // A quoted value is kept whole, quotes and space included.
        EXPECT_EQ(pairs(r.items), (Pairs{p("c", "1"), p("d", "'x y'")}));
        EXPECT_EQ(r.where, words({"k", "=", "2"}));
    }
    {
        Parsed r;
        EXPECT_EQ(r.run(QStringLiteral("insert into t (a, b) values (1, 2)"), kRefusal), skInsert);
        EXPECT_EQ(pairs(r.tables), (Pairs{p("t")}));
        EXPECT_EQ(pairs(r.items), (Pairs{p("a", "1"), p("b", "2")}));
    }
    {
        Parsed r;
        r.run(QStringLiteral("insert into t values ('x', f(1, 2))"), kRefusal);
        // Without a column list the names stay empty; the parenthesized call is one value despite
        // its inner comma.
        EXPECT_EQ(pairs(r.items), (Pairs{p("", "'x'"), p("", "f(1, 2)")}));
    }
    {
        Parsed r;
        EXPECT_EQ(r.run(QStringLiteral("create view dbo.v as select a from t"), kRefusal),
                  skCreateView);
        EXPECT_EQ(r.viewName, QStringLiteral("dbo.v"));
        EXPECT_EQ(pairs(r.items), (Pairs{p("a")}));
        EXPECT_EQ(pairs(r.tables), (Pairs{p("t")}));
    }
    {
        Parsed r;
        EXPECT_EQ(r.run(QStringLiteral("delete from t where a = 'x' and (b < 2)"), kRefusal),
                  skDelete);
        EXPECT_EQ(pairs(r.tables), (Pairs{p("t")}));
        // A parenthesized group stays one word, while comparison operators outside it are separate
        // words.
        EXPECT_EQ(r.where, words({"a", "=", "'x'", "and", "(b < 2)"}));
    }
    {
        Parsed r;
        r.run(QStringLiteral("select a, sum(b) s from t left outer join u on u.k = t.k group by "
                             "a, c having sum(b) > 3 order by a asc, s"),
              kRefusal);
        EXPECT_EQ(pairs(r.items), (Pairs{p("a"), p("sum(b)", "s")}));
        EXPECT_EQ(pairs(r.tables), (Pairs{p("t"), p("u")}));
        EXPECT_EQ(r.where, words({"u.k", "=", "t.k"}));
        EXPECT_EQ(r.groupBy, words({"a", "c"}));
        // Unlike in the item list, HAVING splits a function name from its parenthesized argument.
        EXPECT_EQ(r.having, words({"sum", "(b)", ">", "3"}));
        EXPECT_EQ(pairs(r.orderBy), (Pairs{p("a", "asc"), p("s")}));
    }
    {
        Parsed r;
        // Text that is only a comment gives skNone and leaves the lists empty.
        EXPECT_EQ(r.run(QStringLiteral("-- no statement here"), kRefusal), skNone);
        EXPECT_EQ(r.items.Count() + r.tables.Count(), 0);
    }
}

TEST(ParseSQLStatement, StrictFormRefusesWithTheCallersMessage)
{
    // Each text breaks one strict rule: no FROM, UNION, FOR XML, more values than columns, an
    // unclosed parenthesis or quote, a stray closing parenthesis, a comma in WHERE, or HAVING
    // without FROM.
    const char *refused[] = {
        "select a where b = 1",
        "select a from t union select b from u",
        "select a from t for xml auto",
        "insert into t (a, b) values (1, 2, 3)",
        "select a from t where x in (1, 2",
        "select a from t where x = 'open",
        "select a from t where x = 1)",
        "select a from t where x = 1, y = 2",
        "select a having x > 1",
    };
    for (const char *sql : refused) {
        Parsed r;
        try {
            r.run(QString::fromUtf8(sql), kRefusal);
            // ADD_FAILURE rather than FAIL lets the loop go on to the remaining texts.
            ADD_FAILURE() << sql;
        } catch (const ESQLParseError &e) {
            EXPECT_EQ(e.message(), kRefusal) << sql;
        }
    }
    // The tolerant form lets an open parenthesis and a list without FROM pass.
    Parsed open;
    EXPECT_NO_THROW(open.run(QStringLiteral("select a from t where x = f(1"), QString()));
    Parsed noFrom;
    EXPECT_NO_THROW(noFrom.run(QStringLiteral("select a where b = 1"), QString()));
}

TEST(ParseSQLStatement, TolerantFormCollectsTheTablesOfEveryStatement)
{
    Parsed r;
    // The statement kind is that of the first statement, while tables from all three statements
    // are gathered into one list.
    r.run(QStringLiteral("select a from t1 where b = 1\nselect c from t2 x\nupdate t3 set d = 1"),
          QString());
    EXPECT_EQ(r.kind, skSelect);
    EXPECT_EQ(pairs(r.tables), (Pairs{p("t1"), p("t2", "x"), p("t3")}));

    Parsed sub;
    // A subquery still throws in the tolerant form, but the tables found before the throw stay in
    // the list.
    EXPECT_THROW(
        sub.run(QStringLiteral("select a from t1 where b in ( select c from t2 )"), QString()),
        ESQLParseError);
    EXPECT_EQ(pairs(sub.tables), (Pairs{p("t1"), p("t2")}));
}

TEST(ParseSQLStatement, SurvivesHostileText)
{
    QString longLine = QStringLiteral("select ");
    for (int i = 0; i < 100000; ++i)
        longLine += QStringLiteral("c%1, ").arg(i);
    longLine += QStringLiteral("x from t");
    // Only termination matters here; ESQLParseError is allowed, and any other exception fails the
    // test.
    const QString texts[] = {
        longLine,
        QString(200000, u'('),
        QString(200000, u')'),
        QStringLiteral("select ") + QString(100000, u'\''),
        QStringLiteral("select select select select update insert delete"),
        QStringLiteral("create view"),
        QStringLiteral("insert into"),
        QStringLiteral("select \x01\x02 from ") + QChar(0xD800) + QChar(0xFFFE) + u'"',
        QStringLiteral("select ").repeated(50000),
    };
    for (const QString &text : texts) {
        for (const QString &message : {kRefusal, QString()}) {
            Parsed r;
            try {
                r.run(text, message);
            } catch (const ESQLParseError &) {
            }
        }
    }
    Parsed r;
    r.run(longLine, kRefusal);
    // 100000 generated columns plus the final x give 100001 items, and index 99999 holds the last
    // generated one, c99999.
    EXPECT_EQ(r.items.Count(), 100001);
    EXPECT_EQ(r.items.GetName(99999), QStringLiteral("c99999"));
}

TEST(Identifiers, NormalizeAndUnquote)
{
    struct Case
    {
        const char *name;
        const char *normalized;
    };
    // Unquoted names are uppercased and lose a trailing semicolon. Quoted names keep their case,
    // with a doubled quote read as one. An unclosed quote is dropped, and for "x".y only the first
    // part is kept.
    const Case cases[] = {
        {"orders", "ORDERS"},
        {"orders;", "ORDERS"},
        {"\"Mixed\"", "Mixed"},
        {"\"a\"\"b\";", "a\"b"},
        {"\"open", "open"},
        {"\"x\".y", "x"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.normalized))
            << c.name;
    EXPECT_EQ(UnquoteIdentifier(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(UnquoteIdentifier(QStringLiteral("\"\"\"\"")), QStringLiteral("\""));
}

TEST(LocateSQLError, LeavesASelectionAlone)
{
    // With false the two line numbers come back as a valid range, smaller first (3..7); with true
    // no valid range comes back.
    const TdvErrorRange lines = LocateSQLError(false, 7, 3);
    EXPECT_TRUE(lines.Valid);
    EXPECT_EQ(lines.FirstLine, 3);
    EXPECT_EQ(lines.LastLine, 7);
    EXPECT_FALSE(LocateSQLError(true, 7, 3).Valid);
}
