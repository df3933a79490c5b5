/*
 * Pins down the shared text helpers: one-based positions, trimming and matching, SQL literal and
 * identifier quoting, variant conversions with fallbacks, free file names, empty-line purging,
 * size display and ending an edit. BracketName, QuoteIdentifier and PurgeEmptyLines read global
 * option flags. The fixture copies AppOption.UserLowerName and ScriptOption.NullLine when it is
 * constructed and writes them back in TearDown, so tests can set them per case without leaking
 * into later tests.
 */
#include "core/dvoptions.h"
#include "core/dvtext.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Restores the options the text routines read.
class TextRoutines : public ::testing::Test
{
protected:
    void TearDown() override
    {
        AppOption.UserLowerName = userLowerName;
        ScriptOption.NullLine = nullLine;
    }

    // Copied when gtest constructs the fixture, before the test body changes anything.
    bool userLowerName = AppOption.UserLowerName;
    bool nullLine = ScriptOption.NullLine;
};

// An ASSERT in a void helper only returns from the helper, so a failed open does not stop the
// calling test.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST_F(TextRoutines, PositionsAreOneBased)
{
    // One-based start and inclusive end: 2..4 of abcdef is bcd. An end past the text is clipped,
    // and an end before the start or a start past the text gives an empty string.
    EXPECT_EQ(CopyRange(QStringLiteral("abcdef"), 2, 4), QStringLiteral("bcd"));
    EXPECT_EQ(CopyRange(QStringLiteral("abcdef"), 5, 99), QStringLiteral("ef"));
    EXPECT_EQ(CopyRange(QStringLiteral("abcdef"), 4, 3), QString());
    EXPECT_EQ(CopyRange(QStringLiteral("abc"), 7, 9), QString());

    struct Case
    {
        const char *sub;
        const char *text;
        int start;
        int expected;
    };
    // PosFrom returns a one-based position or 0: searching from 3, b in abcabc is at 5, and from 6
    // none is left. An empty search text gives 0, and a start of 0 searches from the beginning.
    const Case cases[] = {
        {"b", "abcabc", 1, 2}, {"b", "abcabc", 3, 5}, {"b", "abcabc", 6, 0}, {"x", "abc", 1, 0},
        {"c", "abc", 4, 0},    {"", "abc", 1, 0},     {"a", "abc", 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PosFrom(QString::fromUtf8(c.sub), QString::fromUtf8(c.text), c.start), c.expected)
            << c.sub << " in " << c.text << " from " << c.start;
    // Counted in characters: 表 is at 4 and 6, so a search from 5 returns 6.
    EXPECT_EQ(PosFrom(QStringLiteral("表"), QStringLiteral("日本の表と表"), 5), 6);
}

TEST_F(TextRoutines, TrimBlanksAndMatchesAny)
{
    EXPECT_EQ(TrimBlanks(QStringLiteral(" \t\r\n a b \n")), QStringLiteral("a b"));
    // Split so the hex escape ends before a, which would otherwise be read as another hex digit;
    // control characters that are not blanks are not trimmed.
    EXPECT_EQ(TrimBlanks(QStringLiteral("\x01"
                                        "a\x01")),
              QStringLiteral("\x01"
                             "a\x01"));
    const QStringList values{QStringLiteral("ab"), QStringLiteral("cd")};
    // False means exact, case-sensitive equality with an entry; true means containing one, so xcdx
    // matches through cd.
    EXPECT_TRUE(MatchesAny(QStringLiteral("cd"), values, false));
    EXPECT_FALSE(MatchesAny(QStringLiteral("CD"), values, false));
    EXPECT_FALSE(MatchesAny(QStringLiteral("xcdx"), values, false));
    EXPECT_TRUE(MatchesAny(QStringLiteral("xcdx"), values, true));
}

TEST_F(TextRoutines, QuoteLiteralDoublesQuotes)
{
    EXPECT_EQ(QuoteLiteral(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(QuoteLiteral(QString()), QStringLiteral("''"));
    EXPECT_EQ(QuoteLiteral(QStringLiteral("'; drop table t --")),
              QStringLiteral("'''; drop table t --'"));
}

TEST_F(TextRoutines, BracketNameKeepsCatalogNamesInsideTheirBrackets)
{
    struct Case
    {
        bool userLowerName;
        bool force;
        const char *name;
        const char *expected;
    };
    // With UserLowerName on, a name already made of bracketed parts with inner ] doubled is kept,
    // and anything else is wrapped whole with every ] doubled, so [x].y becomes [[x]].y]. With it
    // off, letters, digits and underscores not starting with a digit stay bare, while spaces,
    // dots, hyphens, @ or ] bring brackets; force brackets even a plain name.
    const Case cases[] = {
        // Brackets always.
        {true, false, "abc", "[abc]"},
        {true, false, "a]b", "[a]]b]"},
        {true, false, "[x]", "[x]"},
        {true, false, "[dbo].[t]", "[dbo].[t]"},
        {true, false, "[a]]b]", "[a]]b]"},
        {true, false, "[x]; drop table t --", "[[x]]; drop table t --]"},
        {true, false, "[x", "[[x]"},
        {true, false, "[x].y", "[[x]].y]"},
        {true, false, "[x]]", "[[x]]]]]"},
        {true, false, "表", "[表]"},
        // Brackets where needed.
        {false, false, "abc", "abc"},
        {false, false, "my table", "[my table]"},
        {false, false, "a.b", "[a.b]"},
        {false, false, "a-b", "[a-b]"},
        {false, false, "1abc", "[1abc]"},
        {false, false, "a@b", "[a@b]"},
        {false, false, "a]b", "[a]]b]"},
        {false, false, "x]; drop table t --", "[x]]; drop table t --]"},
        {false, false, "_a1", "_a1"},
        {false, false, "顧客", "顧客"},
        {false, false, "", ""},
        {false, false, "[x]", "[x]"},
        {false, true, "[x]", "[x]"},
        {false, true, "abc", "[abc]"},
    };
    for (const Case &c : cases) {
        AppOption.UserLowerName = c.userLowerName;
        EXPECT_EQ(BracketName(QString::fromUtf8(c.name), c.force), QString::fromUtf8(c.expected))
            << c.name << " UserLowerName=" << c.userLowerName << " Force=" << c.force;
    }
}

TEST_F(TextRoutines, QuoteIdentifierKeepsNamesInsideTheirQuotes)
{
    struct Case
    {
        bool userLowerName;
        const char *name;
        const char *expected;
    };
    // Off: an all-uppercase plain name stays bare, while lower case, blanks, hyphens, ASCII or
    // full-width parentheses or a double quote bring quotes, with inner quotes doubled; malformed
    // quoting is wrapped whole. On: even ABC is quoted.
    const Case cases[] = {
        {false, "ABC", "ABC"},
        {false, "abc", "\"abc\""},
        {false, " ABC", "\" ABC\""},
        {false, "A-B", "\"A-B\""},
        {false, "A(1)", "\"A(1)\""},
        {false, "A（1）", "\"A（1）\""},
        {false, "A B", "\"A B\""},
        {false, "A\"B", "\"A\"\"B\""},
        {false, "\"x\"", "\"x\""},
        {false, "\"x\".\"y\"", "\"x\".\"y\""},
        {false, "\"x\"; DROP TABLE T --", "\"\"\"x\"\"; DROP TABLE T --\""},
        {true, "ABC", "\"ABC\""},
    };
    for (const Case &c : cases) {
        AppOption.UserLowerName = c.userLowerName;
        EXPECT_EQ(QuoteIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST_F(TextRoutines, ConversionsFallBackToTheDefault)
{
    // The size argument keeps the leading zero byte, which a plain C string would end at.
    EXPECT_EQ(BytesToHex(QByteArray("\x00\x1f\xab", 3)), QStringLiteral("001FAB"));
    EXPECT_EQ(BytesToHex(QByteArray()), QString());

    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(2.5), 7), 2.5);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(QStringLiteral("1.25")), 7), 1.25);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(QStringLiteral("x")), 7), 7);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(), 7), 7);
    EXPECT_DOUBLE_EQ(VarToFloatDef(QVariant(QMetaType::fromType<double>()), 7), 7);

    EXPECT_EQ(VarToIntDef(QVariant(42), -1), 42);
    EXPECT_EQ(VarToIntDef(QVariant(QStringLiteral("17")), -1), 17);
    // Neither a fraction nor 2^40, which overflows int, yields a cut-down value; both give the
    // default.
    EXPECT_EQ(VarToIntDef(QVariant(QStringLiteral("1.5")), -1), -1);
    EXPECT_EQ(VarToIntDef(QVariant(qint64(1) << 40), -1), -1);
    EXPECT_EQ(VarToIntDef(QVariant(QMetaType::fromType<int>()), -1), -1);

    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 7));
    EXPECT_EQ(VarToDateTimeDef(QVariant(when), fallback), when);
    EXPECT_EQ(VarToDateTimeDef(QVariant(QDate(2024, 2, 29)), fallback),
              QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(VarToDateTimeDef(QVariant(QStringLiteral("2024-02-29T13:05:07")), fallback), when);
    EXPECT_EQ(VarToDateTimeDef(QVariant(QStringLiteral("tomorrow")), fallback), fallback);
    EXPECT_EQ(VarToDateTimeDef(QVariant(), fallback), fallback);
}

TEST_F(TextRoutines, UniqueFileNameCountsOnUntilAFreeName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString x = dir.filePath(QStringLiteral("x.sql"));
    EXPECT_EQ(UniqueFileName(x), x);
    touch(x);
    touch(dir.filePath(QStringLiteral("x01.sql")));
    // A two-digit counter goes before the extension, starting at 01. With x01 also taken, x02 is
    // next, and after x99 the counter grows to x100.
    EXPECT_EQ(UniqueFileName(x), dir.filePath(QStringLiteral("x02.sql")));
    for (int i = 2; i <= 99; ++i)
        touch(dir.filePath(QString::asprintf("x%02d.sql", i)));
    EXPECT_EQ(UniqueFileName(x), dir.filePath(QStringLiteral("x100.sql")));
    touch(dir.filePath(QStringLiteral("x100.sql")));
    EXPECT_EQ(UniqueFileName(x), dir.filePath(QStringLiteral("x101.sql")));

    // The extension is the one of the file, not of a folder.
    QDir(dir.path()).mkpath(QStringLiteral("a.b"));
    const QString plain = dir.filePath(QStringLiteral("a.b/readme"));
    touch(plain);
    // readme has no extension, so the counter goes at the very end.
    EXPECT_EQ(UniqueFileName(plain), dir.filePath(QStringLiteral("a.b/readme01")));
}

TEST_F(TextRoutines, PurgeEmptyLinesOnlyWhileTheOptionIsOn)
{
    const QStringList lines{QString(), QStringLiteral("a"), QString(), QStringLiteral(" "),
                            QString()};
    QStringList kept = lines;
    ScriptOption.NullLine = false;
    PurgeEmptyLines(kept);
    EXPECT_EQ(kept, lines);
    ScriptOption.NullLine = true;
    PurgeEmptyLines(kept);
    // Only empty entries go; a single space counts as content.
    EXPECT_EQ(kept, (QStringList{QStringLiteral("a"), QStringLiteral(" ")}));
}

TEST_F(TextRoutines, SizeToEditPicksTheLargestWholeUnit)
{
    QLineEdit edit;
    QComboBox combo;
    combo.addItems({QStringLiteral("MB"), QStringLiteral("KB"), QStringLiteral("B")});
    struct Case
    {
        const char *bytes;
        const char *number;
        const char *unit;
    };
    // The number is shown in the largest unit that divides the bytes whole. 3145728 = 3 × 1048576
    // gives 3 MB, while 1500 is no multiple of 1024 and stays in bytes. Zero shows as 0 MB, input
    // is trimmed, and non-numbers read as 0.
    const Case cases[] = {{"3145728", "3", "MB"}, {"2048", "2", "KB"},   {"1500", "1500", "B"},
                          {"0", "0", "MB"},       {" 1024 ", "1", "KB"}, {"abc", "0", "MB"}};
    for (const Case &c : cases) {
        SizeToEdit(QString::fromLatin1(c.bytes), &edit, &combo);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.number)) << c.bytes;
        EXPECT_EQ(combo.currentText(), QString::fromLatin1(c.unit)) << c.bytes;
    }
    // Blank input clears the edit and leaves no unit selected.
    SizeToEdit(QStringLiteral("  "), &edit, &combo);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST_F(TextRoutines, ShortPathWithDelimiterNamesExistingPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Existing folders get exactly one trailing slash; missing or empty paths give an empty
    // string.
    EXPECT_EQ(ShortPathWithDelimiter(dir.path()), dir.path() + u'/');
    EXPECT_EQ(ShortPathWithDelimiter(dir.path() + u'/'), dir.path() + u'/');
    EXPECT_EQ(ShortPathWithDelimiter(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_EQ(ShortPathWithDelimiter(QString()), QString());
}

TEST_F(TextRoutines, ExitActiveControlFinishesTheEditInProgress)
{
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QApplication::processEvents();
    // The check needs real keyboard focus, which some windowing setups never give, so the test is
    // skipped there.
    if (QApplication::focusWidget() != &edit)
        GTEST_SKIP() << "no keyboard focus on this platform";
    int finished = 0;
    QObject::connect(&edit, &QLineEdit::editingFinished, [&] { ++finished; });
    edit.setText(QStringLiteral("typed"));
    edit.setModified(true);
    ExitActiveControl();
    // One editingFinished is emitted, yet the edit keeps its focus.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(edit.hasFocus());
}
