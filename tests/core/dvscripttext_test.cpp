/*
 * Tests three script-text helpers and a line splitter. PurgeRepeatedUse drops a repeated use of
 * the database already in use, together with its go and blank line. IsBodyKeywordAt decides
 * whether a keyword at a one-based position is real code rather than text inside comments, strings
 * or brackets. SplitScriptLines breaks list entries at every line break.
 */
#include "core/dvscripttext.h"

#include <gtest/gtest.h>

namespace {

QStringList lines(const char *text)
{
    // Splitting on '|' lets a case write several lines in one literal; an empty literal gives one
    // empty line.
    return QString::fromUtf8(text).split(u'|');
}

} // namespace

TEST(PurgeRepeatedUse, NamesEachDatabaseOncePerRun)
{
    struct Case
    {
        const char *script;
        const char *expected;
    };
    // The go match ignores case, while the use line is compared exactly. "USE [a]" therefore
    // counts as a switch, and the following "use [a]" stays too. A repeated use without go loses
    // the blank line after it. "go " with a trailing space is not treated as go and survives.
    const Case cases[] = {
        {"use [a]|go|create table x|use [a]|go|create table y|use [a]|go|create table z",
         "use [a]|go|create table x|create table y|create table z"},
        {"use [a]|go||t1|use [a]|go||t2", "use [a]|go||t1|t2"},
        {"use [a]|go|t1|use [b]|go|t2|use [a]|go|t3", "use [a]|go|t1|use [b]|go|t2|use [a]|go|t3"},
        {"use [a]|go|t1|USE [a]|go|t2|use [a]|go|t3", "use [a]|go|t1|USE [a]|go|t2|use [a]|go|t3"},
        {"use [a]|t1|use [a]||t2|use [a]", "use [a]|t1|t2"},
        {"use [a]|go|t1|use [a]|GO|t2|use [a]|t3", "use [a]|go|t1|t2|t3"},
        {"use [a]|go|t1|use [a]|go |t2", "use [a]|go|t1|go |t2"},
        {"usedb|usedb", "usedb|usedb"},
        {"", ""},
    };
    for (const Case &c : cases) {
        QStringList script = lines(c.script);
        PurgeRepeatedUse(script);
        EXPECT_EQ(script, lines(c.expected)) << c.script;
    }
}

TEST(PurgeRepeatedUse, LongScriptsOfOneDatabase)
{
    QStringList script;
    for (int i = 0; i < 100000; ++i)
        script << QStringLiteral("use [db]") << QStringLiteral("go") << QString()
               << QStringLiteral("create table t%1 (a int)").arg(i);
    PurgeRepeatedUse(script);
    // Each of the 100000 blocks adds a table line, and only the first block keeps its three use,
    // go and blank lines.
    ASSERT_EQ(script.size(), 3 + 100000);
    EXPECT_EQ(script.mid(0, 4),
              (QStringList{QStringLiteral("use [db]"), QStringLiteral("go"), QString(),
                           QStringLiteral("create table t0 (a int)")}));
    EXPECT_EQ(script.last(), QStringLiteral("create table t99999 (a int)"));
}

TEST(IsBodyKeywordAt, OnlyRealCodeCounts)
{
    struct Case
    {
        const char *text;
        const char *keyword;
        bool expected;
    };
    // The keyword is found at its last occurrence in the text.
    const Case cases[] = {
        {"CREATE PROCEDURE p", "CREATE", true},
        {"/* CREATE */ CREATE", "CREATE", true},
        {"/* x CREATE", "CREATE", false},
        {"/* a /* b */ CREATE */ x", "CREATE", false},
        {"/* a /* b */ c */ CREATE", "CREATE", true},
        {"-- CREATE", "CREATE", false},
        {"-- note\r\nCREATE", "CREATE", true},
        {"select 'CREATE", "CREATE", false},
        {"select 'it''s' + 'CREATE' CREATE", "CREATE", true},
        {"select 'x' CREATE", "CREATE", true},
        {"[CREATE", "CREATE", false},
        {"[a]]CREATE]", "CREATE", false},
        {"[a] CREATE", "CREATE", true},
        {"\"CREATE", "CREATE", false},
        {"x - y / z CREATE", "CREATE", true},
        {"view v ]AS", "AS", true},
        {"view v\nAS", "AS", true},
        {"view vAS", "AS", false},
        {"view v/**/AS select", "AS", true},
        {"view v/**/AS--x", "AS", true},
        {"view v/**/ASx", "AS", false},
        {"f() RETURNS int", "RETURNS", true},
        {"f()RETURNS int", "RETURNS", false},
        {"proc p ASCII", "AS", false},
        {"proc p AS\nBEGIN", "AS", true},
        {"TRIGGER TRGPERSON ON", "ON", true},
        {"TRIGGER TRGPERSON", "ON", false},
        {"TRIGGER [T] ON[DBO]", "ON", true},
        {"TRIGGER T ONE", "ON", false},
        {"PROC P WITH RECOMPILE", "WITH", true},
        {"PROC WITHX", "WITH", false},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString keyword = QString::fromUtf8(c.keyword);
        // Positions are one-based, so lastIndexOf's zero-based index is raised by one.
        const int position = int(text.lastIndexOf(keyword)) + 1;
        EXPECT_EQ(IsBodyKeywordAt(text, keyword, position), c.expected) << c.text;
    }
    // Position 0 and a position past the text are both refused; for "AS x", position 1 is
    // accepted.
    EXPECT_FALSE(IsBodyKeywordAt(QStringLiteral("AS"), QStringLiteral("AS"), 0));
    EXPECT_FALSE(IsBodyKeywordAt(QStringLiteral("AS"), QStringLiteral("AS"), 3));
    EXPECT_TRUE(IsBodyKeywordAt(QStringLiteral("AS x"), QStringLiteral("AS"), 1));
}

TEST(SplitScriptLines, EveryLineBreakMakesALine)
{
    struct Case
    {
        QStringList script;
        QStringList expected;
    };
    // A break at the end of an entry adds no empty line, while an entry that is only a break gives
    // one empty line.
    const Case cases[] = {
        {{"a\r\ngo\r\nb"}, {"a", "go", "b"}},
        {{"a\ngo", "b\rc"}, {"a", "go", "b", "c"}},
        {{"a\r\n", "b"}, {"a", "b"}},
        {{"", "\r\n", "x"}, {"", "", "x"}},
        {{"a\r\n\r\nb"}, {"a", "", "b"}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitScriptLines(c.script), c.expected) << c.script.join(u'|').toStdString();
}
