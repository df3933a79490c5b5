#include "dvconsole.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStringDecoder>

namespace {

class OverrideCursor
{
public:
    OverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor &) = delete;
    OverrideCursor &operator=(const OverrideCursor &) = delete;
};

// The output of one channel: bytes are decoded as they come; complete lines go to the memo.
class OutputChannel
{
public:
    explicit OutputChannel(QPlainTextEdit *memo)
        : m_memo(memo)
        , m_decoder(QStringDecoder::System)
    {}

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
        if (m_pending.endsWith(u'\r'))
            m_pending.chop(1);
        if (!m_pending.isEmpty())
            addLine(m_pending);
        m_pending.clear();
    }

private:
    void addLine(const QString &line)
    {
        if (!m_memo)
            return;
        m_memo->appendPlainText(line);
        m_memo->moveCursor(QTextCursor::End);
        m_memo->ensureCursorVisible();
    }

    QPlainTextEdit *m_memo;
    QStringDecoder m_decoder;
    QString m_pending;
};

} // namespace

bool RunConsoleCommand(const QString &Program, const QStringList &Arguments, QPlainTextEdit *Memo)
{
    OverrideCursor cursor;
    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    process.setStandardInputFile(QProcess::nullDevice());

    OutputChannel out(Memo);
    OutputChannel err(Memo);
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&] { out.append(process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
                     [&] { err.append(process.readAllStandardError()); });
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart || e == QProcess::Crashed) {
            ended = true;
            loop.quit();
        }
    });

    process.start();
    if (!process.waitForStarted(-1))
        return false;
    if (!ended && process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    process.waitForFinished(-1);
    out.append(process.readAllStandardOutput());
    err.append(process.readAllStandardError());
    out.finish();
    err.finish();
    return true;
}
