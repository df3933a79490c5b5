/*
 * Tests that FillReservedWords appends a fixed, alphabetically sorted keyword list of 398 entries
 * after what the list already holds. The host-language names sit at their alphabetical places, and
 * no word appears twice.
 */
#include "core/dvreserved.h"

#include <gtest/gtest.h>

TEST(FillReservedWords, AppendsTheSortedKeywordListWithTheHostLanguageNames)
{
    QStringList list{QStringLiteral("FIRST")};
    FillReservedWords(list);
    // The existing first entry must stay, so the words are appended rather than replacing the
    // list.
    ASSERT_EQ(list.size(), 1 + 398);
    EXPECT_EQ(list.first(), QStringLiteral("FIRST"));
    const QStringList words = list.mid(1);
    EXPECT_EQ(words.first(), QStringLiteral("ABSOLUTE"));
    EXPECT_EQ(words.last(), QStringLiteral("ZONE"));
    // The host-language names stand at their alphabetical places.
    const char *const neighbours[][3] = {
        {"ACTION", "ADA", "ADD"}, {"FOREIGN", "FORTRAN", "FOUND"}, {"PARTIAL", "PASCAL", "PATH"}};
    for (const auto &n : neighbours) {
        const qsizetype at = words.indexOf(QString::fromLatin1(n[1]));
        ASSERT_GT(at, 0) << n[1];
        EXPECT_EQ(words[at - 1], QString::fromLatin1(n[0]));
        EXPECT_EQ(words[at + 1], QString::fromLatin1(n[2]));
    }
    for (const char *word : {"END-EXEC", "SELECT", "TABLESAMPLE", "CHAR_LENGTH"})
        EXPECT_TRUE(words.contains(QString::fromLatin1(word))) << word;
    QStringList sorted = words;
    // removeDuplicates returns how many it removed, so 0 means every word is unique.
    EXPECT_EQ(sorted.removeDuplicates(), 0);
}
