/*
 * Runs real programs through RunConsoleCommand and StartDetachedCommand and checks what reaches
 * the memo, the program and the caller. RunConsoleCommand is expected to wait for the program and
 * put every output line of both stdout and stderr into the memo. It must also pass arguments
 * without a shell, feed optional input, report the exit code, and leave no override cursor behind.
 * StartDetachedCommand is checked for input delivery, for running in a session of its own, and for
 * returning false when the program cannot start.
 */
#include "core/dvconsole.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QStringList memoLines(const QPlainTextEdit &memo)
{
    // Splits on LF only, so a CR left over from CR LF output would stay in its line; expecting a
    // plain "a" shows the command removes it.
    return memo.toPlainText().split(u'\n');
}

} // namespace

TEST(RunConsoleCommand, ShowsEveryLineOfBothChannels)
{
    QPlainTextEdit memo;
    // The sleep separates the writes in time, the single quotes keep the shell from expanding
    // $HOME, and the last printf has no newline but must still appear as a line.
    const bool started = RunConsoleCommand(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf 'a\\r\\n'; printf 'err\\n' >&2; sleep 0.1; "
                                              "printf 'b\\nc; $HOME'")},
        &memo);
    ASSERT_TRUE(started);
    const QStringList lines = memoLines(memo);
    // Four lines means no empty line from the CR LF and no blank line after the unfinished piece.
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
    // A shell would split or expand these; getting them back verbatim shows each argument reaches
    // the program as one argv entry.
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("a b ; ls $(id)"));
}

TEST(RunConsoleCommand, FalseWhenTheProgramCannotStart)
{
    QPlainTextEdit memo;
    EXPECT_FALSE(RunConsoleCommand(QStringLiteral("/nonexistent/program"), {}, &memo));
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(RunConsoleCommand, InputReachesTheProgramAndTheExitCodeComesBack)
{
    QPlainTextEdit memo;
    // Starts at -2 so that the test can see the call write the value.
    int exitCode = -2;
    ASSERT_TRUE(
        RunConsoleCommand(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("read x; echo \"[$x]\"; exit 3")},
                          &memo, {QByteArray("s3cret word\n"), &exitCode}));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("[s3cret word]"));
    EXPECT_EQ(exitCode, 3);

    // A program that ends without reading its input leaves the caller unharmed.
    ASSERT_TRUE(RunConsoleCommand(QStringLiteral("/bin/true"), {}, &memo,
                                  {QByteArray(1 << 20, 'x'), &exitCode}));
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(RunConsoleCommand(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}, &memo,
                                  {{}, &exitCode}));
    // A program killed by a signal has no normal exit status, and the call reports -1 for it.
    EXPECT_EQ(exitCode, -1);
}

TEST(StartDetachedCommand, RunsOnItsOwnWithItsInput)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    // The script writes to a .tmp file and then renames it, so the polling below never reads a
    // half-written file; $0 is out, the first argument after the script.
    ASSERT_TRUE(StartDetachedCommand(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("read x; echo \"$x $(ps -o sid= -p $$ | tr -d ' ') $$\" > \"$0.tmp\"; "
                        "mv \"$0.tmp\" \"$0\""),
         out},
        QByteArray("pw\n")));
    QElapsedTimer timer;
    timer.start();
    // The detached program is not waited for, so the test polls for up to five seconds.
    while (!QFileInfo::exists(out) && timer.elapsed() < 5000)
        QThread::msleep(10);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList words = QString::fromUtf8(file.readAll()).simplified().split(u' ');
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(words[0], QStringLiteral("pw"));
    // The words are the input line, the shell's session id and its own pid.
    EXPECT_EQ(words[1], words[2]); // the leader of a session of its own
    EXPECT_FALSE(StartDetachedCommand(QStringLiteral("/nonexistent/program"), {}, {}));
}
