/*
 * Runs console programs in two ways: waiting for them while passing on their output line by line,
 * or starting them detached. RunConsoleCommand starts a QProcess and feeds standard output and
 * standard error through two OutputChannel objects. Each channel decodes bytes and hands complete
 * lines to the sink. A local event loop that excludes user input runs until the process ends. The
 * remaining output is then drained and any unterminated last lines are flushed.
 * StartDetachedCommand preloads a pipe with the input and spawns the program with posix_spawnp in
 * a new session, and a detached thread reaps it.
 */
#include "dvconsole.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStringDecoder>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

extern char **environ;

namespace {

// Sets the wait cursor for the length of one RunConsoleCommand call and restores it on every
// return path, including the early false.
class OverrideCursor
{
public:
    OverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor &) = delete;
    OverrideCursor &operator=(const OverrideCursor &) = delete;
};

// The output of one channel: bytes are decoded as they come; complete lines go to the sink.
class OutputChannel
{
public:
    explicit OutputChannel(const TConsoleLineSink &sink)
        : m_sink(sink)
        , m_decoder(QStringDecoder::System)
    {}

    // m_pending holds decoded text not yet ended by a line feed; each LF-terminated piece becomes
    // one line with a single trailing CR removed, e.g. pending "a\r\nb" gives the line "a" and
    // keeps "b" for the next call.
    void append(const QByteArray &bytes)
    {
        m_pending += m_decoder.decode(bytes);
        qsizetype start = 0;
        for (;;) {
            const qsizetype lf = m_pending.indexOf(u'\n', start);
            if (lf < 0)
                break;
            qsizetype end = lf;
            if (end > start && m_pending[end - 1] == u'\r')
                --end;
            addLine(m_pending.mid(start, end - start));
            start = lf + 1;
        }
        m_pending.remove(0, start);
    }

    // A last piece without a line end is shown too.
    void finish()
    {
        m_pending += m_decoder.decode(QByteArray());
        // A CR left over from a CRLF split at the very end is dropped, so the last line never ends
        // in '\r'.
        if (m_pending.endsWith(u'\r'))
            m_pending.chop(1);
        if (!m_pending.isEmpty())
            addLine(m_pending);
        m_pending.clear();
    }

private:
    void addLine(const QString &line)
    {
        if (m_sink)
            m_sink(line);
    }

    // A reference: the sink must outlive the channel, which holds here because both live in
    // RunConsoleCommand's frame.
    const TConsoleLineSink &m_sink;
    QStringDecoder m_decoder;
    QString m_pending;
};

} // namespace

bool RunConsoleCommand(const QString &Program, const QStringList &Arguments,
                       const TConsoleLineSink &Sink, const TConsoleRun &Run)
{
    OverrideCursor cursor;
    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    // With no input, standard input is the null device, so the program sees end of input at once;
    // otherwise the input is written after the start.
    if (Run.Input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());

    OutputChannel out(Sink);
    // The two channels share one sink but have separate buffers and decoders, so a partial stdout
    // line and a partial stderr line never merge.
    OutputChannel err(Sink);
    QEventLoop loop;
    // Set by the handlers below; the check before loop.exec needs it because a quit() issued
    // before exec() starts would be lost.
    bool ended = false;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&] { out.append(process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
                     [&] { err.append(process.readAllStandardError()); });
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // Only FailedToStart and Crashed end the loop here; other process errors leave it waiting for
    // finished.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart || e == QProcess::Crashed) {
            ended = true;
            loop.quit();
        }
    });

    process.start();
    // Waits without a timeout; on failure returns false and leaves *Run.ExitCode untouched.
    if (!process.waitForStarted(-1))
        return false;
    if (!Run.Input.isEmpty()) {
        // Closing the write channel after the input gives the program end of input.
        process.write(Run.Input);
        process.closeWriteChannel();
    }
    if (!ended && process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Output can still be buffered after the last readyRead, or the loop may not have run at all,
    // so both channels are read once more before flushing.
    process.waitForFinished(-1);
    out.append(process.readAllStandardOutput());
    err.append(process.readAllStandardError());
    out.finish();
    err.finish();
    if (Run.ExitCode)
        *Run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return true;
}

bool RunConsoleCommand(const QString &Program, const QStringList &Arguments, QPlainTextEdit *Memo,
                       const TConsoleRun &Run)
{
    // Memo is captured by value; a null Memo discards every line while the program still runs.
    const TConsoleLineSink sink = [Memo](const QString &line) {
        if (!Memo)
            return;
        Memo->appendPlainText(line);
        Memo->moveCursor(QTextCursor::End);
        Memo->ensureCursorVisible();
    };
    return RunConsoleCommand(Program, Arguments, sink, Run);
}

bool StartDetachedCommand(const QString &Program, const QStringList &Arguments,
                          const QByteArray &Input)
{
    // The input waits in a pipe whose only reader is the program; it must fit in the pipe.
    int fds[2];
    // Both ends are close-on-exec so they do not leak into other children; the child gets the
    // reader through dup2, and the duplicate does not inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const int reader = fds[0];
    const int writer = fds[1];
    ::fcntl(writer, F_SETFL, O_NONBLOCK);
    const bool written
        = Input.isEmpty()
          || ::write(writer, Input.constData(), size_t(Input.size())) == ssize_t(Input.size());
    ::close(writer);
    if (!written) {
        ::close(reader);
        return false;
    }

    const QByteArray program = QFile::encodeName(Program);
    // args owns the bytes that argv points into and must live until posix_spawnp has run.
    std::vector<QByteArray> args;
    args.push_back(program);
    for (const QString &argument : Arguments)
        args.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reader, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, instead of
    // inheriting the parent's mask and dispositions.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed
        = posix_spawnp(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(reader);
    if (failed != 0)
        return false;
    // Nobody waits for the program's result; its end is collected so that it leaves no trace.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
