// The column rules: the value of a row per rule (with a scripted random source), the NULL
// ratio, the default rules and the rules offered per column kind, the parameter text and the
// checks of a rule.
#include "datatools/dvcolparams.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <functional>

#include <deque>

namespace {

// Answers Random(k) from a script (each value taken modulo k), then `fallback` modulo k.
class ScriptedRandom : public TDataGenRandom
{
public:
    explicit ScriptedRandom(std::deque<int> script = {}, int fallback = 0)
        : m_script(std::move(script))
        , m_fallback(fallback)
    {}
    // Draws are consumed in call order. Tests that script {0, r} spend the first value on the
    // NULL-ratio draw, which the ratio test shows comes first.
    int Random(int k) override
    {
        int v = m_fallback;
        if (!m_script.empty()) {
            v = m_script.front();
            m_script.pop_front();
        }
        // A non-positive k gives 0 rather than a modulo by zero.
        return k <= 0 ? 0 : v % k;
    }
    // Fixed at 0.5, so a random time of day lands at noon.
    double RandomFloat() override { return 0.5; }

private:
    std::deque<int> m_script;
    int m_fallback;
};

// Only name, type, length and rule are set; other fields keep their defaults.
TColParams Column(const char *type, int length = 0, uint8_t rule = stNone)
{
    TColParams c;
    c.ColumnName = QStringLiteral("C");
    c.DataType = QString::fromLatin1(type);
    c.Length = length;
    c.SetType = rule;
    return c;
}

// Also expects the value to be text, not NULL or a date.
QString Text(const TColParams &c, int n, TDataGenRandom &random)
{
    const TRowValue v = ColumnValue(c, n, random);
    EXPECT_EQ(v.kind, TRowValue::Text);
    return v.text;
}

} // namespace

// Value = NumFrom + row × step, so 10 + 3 × 5 = 25 and 0.5 + 2 × 0.25 = 1. StrFull zero-fills to
// the column length, prefix included, counting bytes on CHAR, where あ takes two, and characters on
// NCHAR.
TEST(ColParams, SequencesWithPrefixAndZeroFill)
{
    struct Case
    {
        const char *type;
        int length;
        bool full;
        const char *prefix; // null: no prefix
        long double from, step;
        int row;
        const char *expected;
    } cases[] = {
        {"INT", 0, false, nullptr, 1, 1, 0, "1"},
        {"INT", 0, false, nullptr, 1, 1, 2, "3"},
        {"INT", 0, false, nullptr, 10, 5, 3, "25"},
        {"DECIMAL", 0, false, nullptr, 0.5, 0.25, 2, "1"},
        {"CHAR", 5, true, nullptr, 1, 1, 0, "00001"},
        {"NCHAR", 5, true, "A", 1, 1, 0, "A0001"},
        {"CHAR", 5, true, "あ", 1, 1, 0, "あ001"}, // the prefix counts two bytes
        {"NCHAR", 5, true, "あ", 1, 1, 0, "あ0001"},
        {"VARCHAR", 10, false, "K-", 7, 1, 0, "K-7"},
        {"CHAR", 3, true, nullptr, 1000, 1, 0, "1000"}, // as long or longer: no zeros
        {"CHAR", 3, true, nullptr, 999, 1, 0, "999"},
    };
    ScriptedRandom random;
    for (const Case &k : cases) {
        TColParams c = Column(k.type, k.length, stSequence);
        c.StrFull = k.full;
        c.FlgPrefix = k.prefix != nullptr;
        c.StrPrefix = k.prefix ? QString::fromUtf8(k.prefix) : QString();
        c.NumFrom = k.from;
        // The step from the table goes into Marume.
        c.Marume = k.step;
        EXPECT_EQ(Text(c, k.row, random), QString::fromUtf8(k.expected)) << k.type << " " << k.expected;
    }
}

TEST(ColParams, RandomNumbersStayBelowTheUpperBoundOnTheUnitGrid)
{
    TColParams c = Column("INT", 0, stRandomNumber);
    c.NumFrom = 1;
    c.NumTo = 10;
    QSet<QString> seen;
    for (int r = 0; r < 9; ++r) {
        ScriptedRandom random({0, r});
        seen << Text(c, 0, random);
    }
    // Nine draws give nine values, 1 to 9; the upper bound 10 itself is never produced.
    EXPECT_EQ(seen.size(), 9);
    EXPECT_FALSE(seen.contains("10"));
    EXPECT_TRUE(seen.contains("9"));

    c.Marume = 5;
    seen.clear();
    for (int r = 0; r < 9; ++r) {
        ScriptedRandom random({0, r});
        seen << Text(c, 0, random);
    }
    // On a unit of 5, only 1 and 6 lie below 10, so the draws fold onto those two.
    EXPECT_EQ(seen, (QSet<QString>{"1", "6"}));

    // A fractional unit spreads over the whole range on its grid.
    c.NumFrom = 0;
    c.NumTo = 100;
    c.Marume = 0.5;
    ScriptedRandom top({0, 199});
    // From 0 with unit 0.5, draw 199 gives 0 + 199 × 0.5 = 99.5 and draw 3 gives 1.5.
    EXPECT_EQ(Text(c, 0, top), "99.5");
    ScriptedRandom low({0, 3});
    EXPECT_EQ(Text(c, 0, low), "1.5");
}

TEST(ColParams, NullRatioAndRulesWithoutParameter)
{
    TDataGenRandom random(7);
    TColParams c = Column("INT", 0, stSequence);
    c.NumFrom = 1;
    c.Marume = 1;
    // A ratio of 100 makes every row NULL, whatever the seeded draws are.
    c.NullPar = 100;
    for (int n = 0; n < 50; ++n)
        EXPECT_EQ(ColumnValue(c, n, random).kind, TRowValue::Null);
    c.NullPar = 0;
    EXPECT_EQ(ColumnValue(c, 0, random).kind, TRowValue::Text);
    // A column without a rule gives NULL.
    EXPECT_EQ(ColumnValue(Column("INT", 0, stNone), 0, random).kind, TRowValue::Null);

    // NULL ratio 30: a draw below 30 gives NULL.
    c.NullPar = 30;
    ScriptedRandom below({29});
    EXPECT_EQ(ColumnValue(c, 0, below).kind, TRowValue::Null);
    ScriptedRandom above({30});
    EXPECT_EQ(ColumnValue(c, 0, above).kind, TRowValue::Text);
}

TEST(ColParams, DatesPickListsTemplatesAndSources)
{
    ScriptedRandom random({}, 0);
    TColParams seq = Column("DATETIME", 0, stDateSequence);
    seq.DateFrom = QDateTime(QDate(2024, 1, 31), QTime(13, 5));
    // One day per row from the start: row 1 crosses into February, with the time part dropped.
    EXPECT_EQ(ColumnValue(seq, 1, random), TRowValue::ofDate(WallClock(QDate(2024, 2, 1), QTime(0, 0))));

    TColParams date = Column("DATETIME", 0, stRandomDate);
    date.DateType = 1;
    date.DateFrom = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    date.DateTo = QDateTime(QDate(2024, 1, 3), QTime(0, 0));
    QSet<QDate> days;
    for (int r = 0; r < 6; ++r) {
        ScriptedRandom draw({0, r});
        days << ColumnValue(date, 0, draw).dateTime.date();
    }
    // Day draws from Jan 1 to Jan 3 only give the 1st and 2nd, so the upper day is excluded.
    EXPECT_EQ(days, (QSet<QDate>{QDate(2024, 1, 1), QDate(2024, 1, 2)}));
    date.DateTo = date.DateFrom;
    // Equal bounds give the start.
    EXPECT_EQ(ColumnValue(date, 0, random).dateTime, WallClock(QDate(2024, 1, 1), QTime(0, 0)));
    date.DateType = 0; // random time of day on DATETIME: half a day with RandomFloat 0.5
    EXPECT_EQ(ColumnValue(date, 0, random).dateTime, WallClock(QDate(2024, 1, 1), QTime(12, 0)));
    date.DataType = "DATETIME2";
    // Past the two leading zeros, 9, 8 and 7 become hour, minute and second, and 1234567 the
    // seven-digit fraction, written unpadded as text.
    ScriptedRandom clock({0, 0, 9, 8, 7, 1234567});
    EXPECT_EQ(ColumnValue(date, 0, clock).text, "2024/01/01 9:8:7.1234567");

    TColParams pick = Column("VARCHAR", 10, stPickList);
    // An empty pick list gives empty text; {0, 2} then picks the third entry.
    EXPECT_EQ(Text(pick, 0, random), "");
    pick.Variable = QStringList{"a", "b", "c"};
    ScriptedRandom second({0, 2});
    EXPECT_EQ(Text(pick, 0, second), "c");

    TColParams words = Column("VARCHAR", 5, stTemplate);
    words.Words1 = QStringList{"ABC"};
    words.Words2 = QStringList{"DEF"};
    words.TempSep = "-";
    // Words1, the separator and Words2 are joined and cut to the length: ABC-DEF cut to five gives
    // ABC-D.
    EXPECT_EQ(Text(words, 0, random), "ABC-D");
    words.Words1 = QStringList{"山田"}; // bytes count on VARCHAR, characters on NVARCHAR
    // On VARCHAR, 山田 takes four of the five bytes, leaving room only for the separator; on
    // NVARCHAR, five characters give 山田-DE.
    EXPECT_EQ(Text(words, 0, random), "山田-");
    words.DataType = "NVARCHAR";
    EXPECT_EQ(Text(words, 0, random), "山田-DE");
    words.Length = 0; // no length to cut to: the whole text
    EXPECT_EQ(Text(words, 0, random), "山田-DEF");
    words.Words1.clear();
    // Without Words1 the separator is dropped too.
    EXPECT_EQ(Text(words, 0, random), "DEF");

    TRowSources sources;
    // The lambdas echo their arguments, so the results show which query, field and column were
    // asked for.
    sources.LinkValue = [](int query, int field) { return QStringLiteral("q%1f%2").arg(query).arg(field); };
    sources.ParentValue = [](const QString &column) { return column.toLower(); };
    TColParams link = Column("INT", 0, stLink);
    link.LinkQueryIndex = 1;
    link.LinkFieldIndex = 2;
    EXPECT_EQ(ColumnValue(link, 0, random, sources).text, "q1f2");
    TColParams parent = Column("INT", 0, stParent);
    parent.LinkColumn = "ID";
    EXPECT_EQ(ColumnValue(parent, 0, random, sources).text, "id");
}

TEST(ColParams, RandomStringKinds)
{
    TDataGenRandom random(11);
    for (int i = 0; i < 200; ++i) {
        TColParams c = Column("VARCHAR", 30, stRandomString);
        c.StrType = strLetters;
        c.StrDigit = "4";
        const QString letters = RandomString(c, random);
        // StrDigit 4 caps letters at one to four upper-case characters.
        EXPECT_TRUE(letters.size() >= 1 && letters.size() <= 4) << letters.toStdString();
        EXPECT_TRUE(QRegularExpression("^[A-Z]+$").match(letters).hasMatch());

        c.StrType = strAlnum;
        c.StrFull = true;
        EXPECT_EQ(RandomString(c, random).size(), 30);
        // Reset so the following kinds run with the length limit only.
        c.StrFull = false;

        c.StrType = strUrl;
        const QString url = RandomString(c, random);
        const auto u = QRegularExpression("^www\\.([a-z]+)(\\.[a-z.]+)$").match(url);
        ASSERT_TRUE(u.hasMatch()) << url.toStdString();
        EXPECT_LE(u.captured(1).size(), 20);
        // The whole URL stays within the column length of 30.
        EXPECT_LE(url.size(), 30);

        c.StrType = strMail;
        const QString mail = RandomString(c, random);
        EXPECT_TRUE(QRegularExpression("^[a-z]{2,}@[a-z]+\\.[a-z.]+$").match(mail).hasMatch())
            << mail.toStdString();

        c.StrType = strPhone;
        EXPECT_TRUE(QRegularExpression("^0\\d{1,3}-\\d{2,4}-\\d{4}$").match(RandomString(c, random)).hasMatch());
        c.StrType = strPostal;
        EXPECT_TRUE(QRegularExpression("^\\d{3}-\\d{4}$").match(RandomString(c, random)).hasMatch());

        TColParams wide = Column("CHAR", 10, stRandomString);
        wide.StrType = strFullWidth;
        // On CHAR 10, full-width characters count two bytes each, so at most five fit.
        EXPECT_LE(RandomString(wide, random).size(), 5);
        wide.StrType = strDigits;
        wide.Length = 8000;
        wide.StrFull = true;
        // Full-length digits on a column of 8000 stop at 1024 characters.
        EXPECT_EQ(RandomString(wide, random).size(), 1024);
    }
}

TEST(ColParams, OneSeedPerRunGivesNoRepeats)
{
    TDataGenRandom random;
    TColParams c = Column("CHAR", 12, stRandomString);
    c.StrFull = true;
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i)
        seen << RandomString(c, random);
    // With one generator seeded once, 2000 full 12-character strings contain no repeats.
    EXPECT_EQ(seen.size(), 2000);
}

TEST(ColParams, DefaultRulesAndOfferedRulesPerColumnKind)
{
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
    TKeyColumns keys;
    keys.PrimaryKey = {"ID"};
    keys.Unique = {"CODE", "DAY", "STAMP"};
    // Identity gives IDENTITY only. Primary and unique key columns get a sequence, by date on date
    // types, and are offered only sequence, fixed and link. A getdate() default, trimmed of blanks
    // and line breaks, gives the fixed rule. Other NOT NULL columns get a random rule by type,
    // NVARCHAR gets a random string even when nullable, and a nullable INT gets none. The first
    // offered entry appears only for nullable columns.
    struct Case
    {
        const char *name;
        const char *type;
        bool notNull;
        bool identity;
        const char *defaultText;
        uint8_t rule;
        const char *offered;
    } cases[] = {
        {"ID", "INT", true, true, "", stIdentity, "IDENTITY"},
        {"CODE", "VARCHAR", true, false, "", stSequence, "連番,固定値,リンクテーブル値"},
        {"DAY", "DATE", true, false, "", stDateSequence, "連番(日付),固定値,リンクテーブル値"},
        {"STAMP", "DATETIME", false, false, "", stDateSequence, "未指定,連番(日付),固定値,リンクテーブル値"},
        {"MADE", "DATETIME", false, false, " \r\n getdate() ", stFixed,
         "未指定,連番(日付),固定値,乱数値(日時),選択値,テンプレート,リンクテーブル値"},
        {"NOTE", "NVARCHAR", false, false, "", stRandomString,
         "未指定,連番,固定値,乱数値(文字),選択値,テンプレート,リンクテーブル値"},
        {"QTY", "INT", false, false, "", stNone,
         "未指定,連番,固定値,乱数値(数値),選択値,テンプレート,リンクテーブル値"},
        {"PRICE", "MONEY", true, false, "", stRandomNumber, "連番,固定値,乱数値(数値),選択値,テンプレート,リンクテーブル値"},
        {"SOLD", "DATETIME2", true, false, "", stRandomDate,
         "連番(日付),固定値,乱数値(日時),選択値,テンプレート,リンクテーブル値"},
        {"DATA", "VARBINARY", true, false, "", stRandomString, "連番,固定値,乱数値(文字),選択値,テンプレート,リンクテーブル値"},
        {"VER", "TIMESTAMP", true, false, "", stRandomString, "連番,固定値,選択値,テンプレート,リンクテーブル値"},
    };
    for (const Case &k : cases) {
        TColParams c = Column(k.type);
        c.ColumnName = k.name;
        c.NotNull = k.notNull;
        c.IsIdentity = k.identity;
        c.DefaultText = k.defaultText;
        c.NullPar = 40; // replaced by the default
        SetDefaultRule(c, keys, now);
        EXPECT_EQ(c.SetType, k.rule) << k.name;
        EXPECT_EQ(c.NullPar, 0);
        EXPECT_EQ(OfferedRules(c, keys).join(','), QString::fromUtf8(k.offered)) << k.name;
        if (c.SetType == stSequence) {
            EXPECT_EQ(double(c.NumFrom), 1);
            EXPECT_EQ(double(c.Marume), 1);
            // Sequences start at 1 with step 1 and zero-fill only on non-numeric types.
            EXPECT_EQ(c.StrFull, !IsNumericType(c.DataType));
        }
        if (c.SetType == stDateSequence) {
            EXPECT_EQ(c.DateType, 1);
            // Date sequences start at now, or at its midnight on DATE columns.
            EXPECT_EQ(c.DateFrom, c.DataType == "DATE" ? QDateTime(now.date(), QTime(0, 0)) : now);
        }
    }

    // Parent-table mode: the foreign-key column takes the referenced key, a column named like
    // one of the parent's takes its own name; the parent rule is offered.
    keys.ParentMode = true;
    keys.ForeignKey = {"ORDER_ID"};
    keys.ReferencedKey = {"ID"};
    keys.ParentColumns = {"id", "code"};
    TColParams fk = Column("INT");
    fk.ColumnName = "ORDER_ID";
    SetDefaultRule(fk, keys, now);
    EXPECT_EQ(fk.SetType, stParent);
    // The foreign key takes the referenced key at the same position, so ORDER_ID maps to ID.
    EXPECT_EQ(fk.LinkColumn, "ID");
    TColParams same = Column("VARCHAR", 10);
    same.ColumnName = "CODE";
    SetDefaultRule(same, keys, now);
    EXPECT_EQ(same.SetType, stParent);
    // CODE matches the parent's code regardless of case but links under its own spelling, and the
    // parent rule comes last among those offered.
    EXPECT_EQ(same.LinkColumn, "CODE");
    EXPECT_TRUE(OfferedRules(same, keys).endsWith(SetTypeName(stParent)));
}

TEST(ColParams, ParameterTextsAndRuleChecks)
{
    TColParams c = Column("INT", 0, stRandomNumber);
    c.NumFrom = 1;
    c.NumTo = 100;
    c.Marume = 5;
    c.NullPar = 20;
    // The text shows from～to, then the unit in parentheses, then the NULL ratio.
    EXPECT_EQ(ParameterText(c), "1～100(5) NULL20%");
    TColParams s = Column("VARCHAR", 10, stSequence);
    s.FlgPrefix = true;
    s.StrPrefix = "A";
    s.NumFrom = 1;
    s.Marume = 1;
    // A prefix is shown before the start and step.
    EXPECT_EQ(ParameterText(s), "A + 1～(1)");
    TColParams l = Column("INT", 0, stLink);
    l.LinkTable = "T";
    l.LinkColumn = "C";
    EXPECT_EQ(ParameterText(l), "T.C");
    EXPECT_EQ(GeneralText(1e20L), "1E20");
    // 0.1 + 0.2 shows as 0.3, and 1e20 takes exponent form.
    EXPECT_EQ(GeneralText(0.1L + 0.2L), "0.3");
    EXPECT_EQ(GeneralText(-12.5L), "-12.5");

    // An empty message means the rule passes. On CHAR 3, the start with any prefix must fit three
    // characters, so 1000 and AB99 fail and 999 passes, while VARCHAR 3 takes 1000. A missing
    // step, an empty prefix, a digit count over the length, From after To and empty values each
    // have their own message. A date sequence on defaults passes.
    struct Case
    {
        const char *type;
        int length;
        uint8_t rule;
        std::function<void(TColParams &)> set;
        const char *message;
    } cases[] = {
        {"CHAR", 3, stSequence, [](TColParams &x) { x.NumFrom = 1000; x.Marume = 1; }, "開始値の値が大きすぎます。"},
        {"CHAR", 3, stSequence, [](TColParams &x) { x.NumFrom = 999; x.Marume = 1; }, ""},
        {"CHAR", 3, stSequence,
         [](TColParams &x) { x.NumFrom = 99; x.Marume = 1; x.FlgPrefix = true; x.StrPrefix = "AB"; },
         "開始値の値が大きすぎます。"},
        {"VARCHAR", 3, stSequence, [](TColParams &x) { x.NumFrom = 1000; x.Marume = 1; }, ""},
        {"INT", 0, stSequence, [](TColParams &x) { x.NumFrom = 1; }, "増分値が指定されていません。"},
        {"INT", 0, stRandomNumber, [](TColParams &x) { x.FlgPrefix = true; }, "接頭句が指定されていません。"},
        {"VARCHAR", 5, stRandomString, [](TColParams &x) { x.StrDigit = "6"; }, "指定した長さが列の長さを超えています。"},
        {"VARCHAR", 5, stRandomString, [](TColParams &x) { x.StrType = 8; }, "設定内容が指定されていません。"},
        {"DATETIME", 0, stRandomDate,
         [](TColParams &x) { x.DateFrom = QDateTime(QDate(2024, 2, 1), QTime()); x.DateTo = QDateTime(QDate(2024, 1, 1), QTime()); },
         "From ＞ To の指定はできません。"},
        {"INT", 0, stPickList, [](TColParams &) {}, "選択値が指定されていません。"},
        {"INT", 0, stFixed, [](TColParams &) {}, "固定値が指定されていません。"},
        {"INT", 0, stTemplate, [](TColParams &) {}, "テンプレートファイルが指定されていません。"},
        {"INT", 0, stLink, [](TColParams &) {}, "リンクテーブルが指定されていません。"},
        {"INT", 0, stLink, [](TColParams &x) { x.LinkTable = "T"; }, "リンクテーブル列が指定されていません。"},
        {"INT", 0, stParent, [](TColParams &) {}, "マスターテーブル列が指定されていません。"},
        {"INT", 0, stDateSequence, [](TColParams &) {}, ""},
    };
    for (const Case &k : cases) {
        TColParams x = Column(k.type, k.length, k.rule);
        k.set(x);
        EXPECT_EQ(RuleCheckMessage(x), QString::fromUtf8(k.message)) << k.message;
    }
}
