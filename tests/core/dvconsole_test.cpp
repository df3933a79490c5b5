#include "core/dvconsole.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

QStringList memoLines(const QPlainTextEdit &memo)
{
    return memo.toPlainText().split(u'\n');
}

} // namespace

TEST(RunConsoleCommand, ShowsEveryLineOfBothChannels)
{
    QPlainTextEdit memo;
    const bool started = RunConsoleCommand(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf 'a\\r\\n'; printf 'err\\n' >&2; sleep 0.1; "
                                              "printf 'b\\nc; $HOME'")},
        &memo);
    ASSERT_TRUE(started);
    const QStringList lines = memoLines(memo);
    EXPECT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.contains(QStringLiteral("a")));
    EXPECT_TRUE(lines.contains(QStringLiteral("err")));
    EXPECT_TRUE(lines.contains(QStringLiteral("b")));
    EXPECT_TRUE(lines.contains(QStringLiteral("c; $HOME"))); // the last piece, unfinished
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(RunConsoleCommand, ArgumentsReachTheProgramUnparsed)
{
    QPlainTextEdit memo;
    ASSERT_TRUE(RunConsoleCommand(
        QStringLiteral("/bin/echo"),
        {QStringLiteral("a b"), QStringLiteral("; ls"), QStringLiteral("$(id)")}, &memo));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("a b ; ls $(id)"));
}

TEST(RunConsoleCommand, FalseWhenTheProgramCannotStart)
{
    QPlainTextEdit memo;
    EXPECT_FALSE(RunConsoleCommand(QStringLiteral("/nonexistent/program"), {}, &memo));
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
