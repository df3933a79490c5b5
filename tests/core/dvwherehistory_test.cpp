/*
 * Covers the per-table history of WHERE conditions kept as INI files in the work folder. SetUp
 * points AppOption.TempDir at a work/temp/ folder inside a QTemporaryDir that does not yet exist,
 * and TearDown restores it, so each test starts without history and writes nowhere else.
 * SaveWhereHistory writes a list for two names, LoadWhereHistory replaces the caller's list with
 * what it reads, and WhereHistoryFileName names the file both use.
 */
#include "core/dvoptions.h"
#include "core/dvwherehistory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class WhereHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = AppOption.TempDir;
        // Kept with a trailing slash, since the tests append file names to it directly.
        AppOption.TempDir = dir.path() + QStringLiteral("/work/temp/");
    }
    void TearDown() override { AppOption.TempDir = saved; }

    // Gives id = 0 up to id = count - 1, so a shorter list is a prefix of a longer one.
    QStringList conditions(int count) const
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << QStringLiteral("id = %1").arg(i);
        return list;
    }

    QTemporaryDir dir;
    QString saved;
};

} // namespace

TEST_F(WhereHistory, EmptySecondPartReadsNoFile)
{
    QStringList list{QStringLiteral("stale")};
    // The stale entry is dropped and the work folder is never created.
    LoadWhereHistory(QStringLiteral("dbo"), QString(), list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(QDir(AppOption.TempDir).exists());
}

TEST_F(WhereHistory, KeepsTheNewestTwentyAndForgetsRemovedOnes)
{
    SaveWhereHistory(QStringLiteral("dbo"), QStringLiteral("orders"), conditions(25));
    EXPECT_TRUE(QFile::exists(AppOption.TempDir + QStringLiteral("dbo.orders.ini")));
    QStringList list;
    LoadWhereHistory(QStringLiteral("dbo"), QStringLiteral("orders"), list);
    // Of 25 saved, only the first twenty in list order, ids 0 to 19, are kept.
    EXPECT_EQ(list, conditions(20));

    SaveWhereHistory(QStringLiteral("dbo"), QStringLiteral("orders"), conditions(3));
    LoadWhereHistory(QStringLiteral("dbo"), QStringLiteral("orders"), list);
    // A shorter save replaces the whole list, so ids 3 to 19 are gone.
    EXPECT_EQ(list, conditions(3));
}

TEST_F(WhereHistory, ConditionTextsComeBackExactly)
{
    const QStringList texts{QStringLiteral("name = 'a, b'"), QStringLiteral("x = 1; y = \"2\""),
                            QStringLiteral("  padded  "), QStringLiteral("名前 like N'%東京%'"),
                            QStringLiteral("a = '\\\\server\\share' or b = '#'")};
    SaveWhereHistory(QStringLiteral("sales"), QStringLiteral("顧客"), texts);
    QStringList list;
    LoadWhereHistory(QStringLiteral("sales"), QStringLiteral("顧客"), list);
    EXPECT_EQ(list, texts);
}

TEST_F(WhereHistory, TableNamesCannotLeaveTheWorkFolder)
{
    const QString first = QStringLiteral("../..");
    const QString second = QStringLiteral("x/../../escape");
    SaveWhereHistory(first, second, conditions(1));
    const QString file = WhereHistoryFileName(first, second);
    EXPECT_TRUE(QFile::exists(file));
    // TempDir ends in a slash, so its absolutePath is the temp folder itself, the same folder the
    // file lies in.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(AppOption.TempDir).absolutePath());
    QStringList list;
    LoadWhereHistory(first, second, list);
    EXPECT_EQ(list, conditions(1));
    // Names that differ only in escaped characters keep their own files.
    EXPECT_NE(WhereHistoryFileName(QStringLiteral("a"), QStringLiteral("b/c")),
              WhereHistoryFileName(QStringLiteral("a"), QStringLiteral("b%2Fc")));
}

TEST_F(WhereHistory, FilesArePlainIniTextReadAndWrittenAsTheyStand)
{
    QDir().mkpath(AppOption.TempDir);
    const QString file = WhereHistoryFileName(QStringLiteral("dbo"), QStringLiteral("t"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("; kept\r\n[OTHER]\r\nx=1\r\n[where]\r\n00=a in (1,2)\r\n01=path = 'c:\\temp'\r\n"
                  "02=\"quoted\"\r\n03 = k = 'x; y' \r\n04=名前 = N'東京'\n");
    }
    QStringList list;
    LoadWhereHistory(QStringLiteral("dbo"), QStringLiteral("t"), list);
    // Only the where section is read, its header matched in any case. Each value is everything
    // after the first =, kept raw with its backslashes, quotes and spaces, as entry 03 shows.
    EXPECT_EQ(list, (QStringList{QStringLiteral("a in (1,2)"), QStringLiteral("path = 'c:\\temp'"),
                                 QStringLiteral("\"quoted\""), QStringLiteral(" k = 'x; y' "),
                                 QStringLiteral("名前 = N'東京'")}));

    SaveWhereHistory(QStringLiteral("dbo"), QStringLiteral("t"),
                     {QStringLiteral("b = 'x, y'"), QStringLiteral("d like 'c:\\%'")});
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Saving keeps the comment and the other section, rewrites the header as [WHERE], replaces all
    // old entries and writes CRLF line ends.
    EXPECT_EQ(QString::fromUtf8(in.readAll()),
              QStringLiteral("; kept\r\n[OTHER]\r\nx=1\r\n[WHERE]\r\n00=b = 'x, y'\r\n"
                             "01=d like 'c:\\%'\r\n"));
}
