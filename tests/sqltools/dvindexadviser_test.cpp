// The index adviser's analysis rules without a server: names read from plan rows, table
// references, condition tokens and their OR groups, rotated candidates, names and cost texts.
#include "sqltools/dvindexadviser.h"

#include <gtest/gtest.h>

namespace {

// Passed wherever the adviser asks for a database's default owner. It prefixes "sch_", so a result
// such as "sch_Chosen" shows the default was used.
QString Schema(const QString &database)
{
    return QStringLiteral("sch_") + database;
}

} // namespace

TEST(IndexAdviserRules, PlanArgumentNamesTheIndexByItsBracketedNames)
{
    struct Case
    {
        QString argument;
        bool found;
        QString database, owner, index;
    };
    // The expected values show how the names are read: four names give database, owner and index.
    // With three names the first two are database and owner. Two names are taken as owner and
    // index, with the chosen database. One name gets the chosen database and its default owner.
    // Text without OBJECT: is not found.
    const QList<Case> cases = {
        {"OBJECT:([db].[dbo].[t].[ix] AS [a]), SEEK:([a].[k]=(1))", true, "db", "dbo", "ix"},
        {"OBJECT:([t].[ix]), SEEK:([t].[k]=[@1])", true, "Chosen", "t", "ix"},
        {"OBJECT:([db].[dbo].[ix])", true, "db", "dbo", "ix"},
        {"OBJECT:([ix])", true, "Chosen", "sch_Chosen", "ix"},
        {"SEEK:(k=1)", false, "", "", ""},
    };
    for (const Case &c : cases) {
        TdvIndexList index;
        EXPECT_EQ(PlanIndexOf(c.argument, "Chosen", Schema, index), c.found) << c.argument.toStdString();
        // The index fields are only compared when the argument was found.
        if (!c.found)
            continue;
        EXPECT_EQ(index.Database, c.database) << c.argument.toStdString();
        EXPECT_EQ(index.Owner, c.owner) << c.argument.toStdString();
        EXPECT_EQ(index.IndexName, c.index) << c.argument.toStdString();
    }
    // Names stop at the first ")" of the text.
    EXPECT_EQ(PlanObjectNames("OBJECT:([a].[b]) WHERE:([c].[d])"), (QStringList{"a", "b"}));
}

TEST(IndexAdviserRules, TableReferencesAndNamesLoseQuotesAndBrackets)
{
    // Brackets and a trailing ";" are removed, and a quoted name has its doubled quotes collapsed
    // to one.
    EXPECT_EQ(EraseStr("[Orders];"), "Orders");
    EXPECT_EQ(EraseStr("\"my \"\"t\"\"\""), "my \"t\"");
    EXPECT_EQ(ExtractDQuote("plain"), "plain");
    // A missing database is filled with the chosen one, and a missing owner with Schema of that
    // database.
    const TdvTableReference three = SplitTableReference("[db].dbo.[t]", "Chosen", Schema);
    EXPECT_EQ(QStringList({three.Database, three.Owner, three.Table}), QStringList({"db", "dbo", "t"}));
    const TdvTableReference two = SplitTableReference("s.t", "Chosen", Schema);
    EXPECT_EQ(QStringList({two.Database, two.Owner, two.Table}), QStringList({"Chosen", "s", "t"}));
    const TdvTableReference one = SplitTableReference("[t]", "Chosen", Schema);
    EXPECT_EQ(QStringList({one.Database, one.Owner, one.Table}),
              QStringList({"Chosen", "sch_Chosen", "t"}));
    // A qualified reference keeps its text as written; a lone bracketed name loses its brackets.
    EXPECT_EQ(TableNodeText("db.dbo.t", three), "db.dbo.t");
    EXPECT_EQ(TableNodeText("s.t", two), "s.t");
    EXPECT_EQ(TableNodeText("[t]", one), "t");
}

TEST(IndexAdviserRules, ConditionTokensTakeQualifiersAndOrGroups)
{
    // One entry comes out per token, nine for nine. A qualified name keeps only its last two
    // parts, so "db.dbo.t.b" gives table t and column b. Each "or", in either case, raises the
    // group number, and the "or" token at index 3 already carries group 1.
    const QList<TdvNewIndexList> tokens
        = ConditionTokens({"o.[City]", "=", "1", "or", "db.dbo.t.b", "<", "2", "OR", "s.t.c"});
    ASSERT_EQ(tokens.size(), 9);
    EXPECT_EQ(tokens[0].TableName, "o");
    EXPECT_EQ(tokens[0].ColumnName, "City");
    EXPECT_EQ(tokens[0].GroupNo, 0);
    EXPECT_EQ(tokens[3].GroupNo, 1);
    EXPECT_EQ(tokens[4].TableName, "t");
    EXPECT_EQ(tokens[4].ColumnName, "b");
    EXPECT_EQ(tokens[8].TableName, "t");
    EXPECT_EQ(tokens[8].ColumnName, "c");
    EXPECT_EQ(tokens[8].GroupNo, 2);
    // Operators and literals get no table name and are not marked as matched.
    EXPECT_TRUE(tokens[1].TableName.isEmpty());
    EXPECT_FALSE(tokens[1].Matched);
}

TEST(IndexAdviserRules, CandidatesRotateUnderTheColumnLimit)
{
    // One candidate starts at each column and wraps around, and each is cut to the limit. A limit
    // above the column count gives full-length rotations, and no columns give no candidates.
    EXPECT_EQ(RotatedCandidates({"a", "b", "c"}, 2),
              (QList<QStringList>{{"a", "b"}, {"b", "c"}, {"c", "a"}}));
    EXPECT_EQ(RotatedCandidates({"a", "b"}, 1), (QList<QStringList>{{"a"}, {"b"}}));
    EXPECT_EQ(RotatedCandidates({"a", "b"}, 5), (QList<QStringList>{{"a", "b"}, {"b", "a"}}));
    EXPECT_TRUE(RotatedCandidates({}, 2).isEmpty());
    const QStringList taken = {"idx_t", "idx_t2"};
    // Names are tried as "idx_" plus the table, then with 2, 3 and so on; with idx_t and idx_t2
    // taken, t gets idx_t3.
    EXPECT_EQ(CandidateIndexName("t", [&](const QString &n) { return taken.contains(n); }), "idx_t3");
    EXPECT_EQ(CandidateIndexName("u", [&](const QString &n) { return taken.contains(n); }), "idx_u");
    // An empty or zero limit gives 0, and leading spaces are ignored, so " 3" gives 3.
    EXPECT_EQ(ColumnLimitOf(""), 0);
    EXPECT_EQ(ColumnLimitOf("0"), 0);
    EXPECT_EQ(ColumnLimitOf(" 3"), 3);
}

TEST(IndexAdviserRules, CostDifferenceAndTheDropOfATestIndex)
{
    // The text shows the second cost minus the first, with its sign: 0.25 - 0.5 = -0.25 and 0.35 -
    // 0.3 = +0.05. Equal costs give " ±0".
    EXPECT_EQ(CostDifferenceText("0.5", "0.25"), "-0.25");
    EXPECT_EQ(CostDifferenceText("0.0032908", "0.0032908"), " ±0");
    EXPECT_EQ(CostDifferenceText("0.3", "0.35"), "+0.05");
    EXPECT_TRUE(CostTestResultText("0.5", "0.25").contains("[　 　 　結果      　] 　-0.25\r\n"));
    // The first argument picks the statement form: 9 gives "DROP INDEX ... ON owner.table" and 8
    // gives the owner.table.index form.
    EXPECT_EQ(DropIndexSQL(9, "dbo", "Orders", "idx_Orders"),
              "DROP INDEX [idx_Orders] ON [dbo].[Orders]");
    EXPECT_EQ(DropIndexSQL(8, "dbo", "Orders", "idx_Orders"),
              "DROP INDEX [dbo].[Orders].[idx_Orders]");
}
