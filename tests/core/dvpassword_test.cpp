/*
 * Tests that ScramblePassword and UnscramblePassword round-trip passwords, and that stored texts
 * stay below 0x7F and differ on each save. The key file must be 32 bytes with owner-only mode in
 * the registry config folder, and damaged or foreign stored texts must read back as an empty
 * password. The RegistryTest fixture supplies the config folder the key file lives in.
 */
#include "core/dvpassword.h"
#include "registryfixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using PasswordTest = RegistryTest;

TEST_F(PasswordTest, PasswordsRoundTripExactly)
{
    const QString passwords[] = {
        "a",
        " blanks at both ends ",
        "パスワード①",
        QString(70, 'x'),
        "tab\there\r\n",
        QString(200, QChar(0x3042)),
    };
    for (const QString &p : passwords) {
        const QString stored = ScramblePassword(p);
        EXPECT_FALSE(stored.isEmpty());
        // Short passwords are skipped because three or fewer characters could turn up in the
        // stored text by chance.
        if (p.size() > 3) {
            EXPECT_FALSE(stored.contains(p));
        }
        for (QChar c : stored)
            EXPECT_LT(c.unicode(), 0x7F);
        EXPECT_EQ(UnscramblePassword(stored), p);
    }
    EXPECT_EQ(ScramblePassword(""), "");
    EXPECT_EQ(UnscramblePassword(""), "");
}

TEST_F(PasswordTest, EverySaveLooksDifferentAndReadsBack)
{
    const QString first = ScramblePassword("secret");
    const QString second = ScramblePassword("secret");
    EXPECT_NE(first, second);
    EXPECT_EQ(UnscramblePassword(first), "secret");
    EXPECT_EQ(UnscramblePassword(second), "secret");
}

TEST_F(PasswordTest, TheKeyFileIsForItsOwnerOnly)
{
    ScramblePassword("x");
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(PasswordKeyFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(PasswordKeyFilePath()).size(), 32);
    EXPECT_EQ(QFileInfo(PasswordKeyFilePath()).path() + '/', registry::configDir());
}

TEST_F(PasswordTest, UnreadableStoredTextsGiveAnEmptyPassword)
{
    const QString good = ScramblePassword("secret");
    QString flipped = good;
    // Changes one character of a good stored text so that it still looks well formed but no longer
    // matches.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const QString unreadable[] = {
        "not base64 !", "AAAA", flipped, good.left(good.size() - 4), "パスワード",
    };
    for (const QString &s : unreadable)
        EXPECT_EQ(UnscramblePassword(s), "") << s.toStdString();

    // A new key (another user, a lost key file) cannot read what the old key protected.
    QFile::remove(PasswordKeyFilePath());
    EXPECT_EQ(UnscramblePassword(good), "");
    ScramblePassword("y");
    EXPECT_EQ(UnscramblePassword(good), "");
}
