/*
 * Implements the application object: termination signals reach the event loop through a self-pipe,
 * settings-store failures are queued as notices and shown in warning boxes, and exceptions
 * escaping event delivery are shown instead of leaving the event loop. The signal handler only
 * writes one byte to the pipe; the socket notifier then runs onTerminationSignal on the main
 * thread, which sets Terminating and closes modal dialogs and the main window. Notices queued
 * before ShowSettingsNotices first runs wait for it; later ones are shown through a zero-delay
 * timer.
 */
#include "dvapplication.h"
#include "dvmsgbox.h"

#include "platform/exceptions.h"
#include "platform/registry/registrystore.h"

#include <QDialog>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read end [0] and write end [1] of the self-pipe; -1 while no pipe is open, which also means only
// the first application object creates it.
int SignalPipe[2] = {-1, -1};

extern "C" void onSignal(int)
{
    const char byte = 1;
    // Only write() is called here, which is allowed in a signal handler; the pipe is non-blocking,
    // so a full pipe drops the byte instead of blocking, and the bytes already in it still wake
    // the notifier.
    [[maybe_unused]] ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

void installSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal restart rather than fail.
    action.sa_flags = SA_RESTART;
    // SIGTERM last: whoever sees it caught (the program test) may rely on SIGINT being caught too.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Terminating = false;

struct Notices
{
    bool startDone = false; // ShowSettingsNotices has run once
    // Set while a zero-delay show is queued, so several notices in one turn of the event loop
    // cause a single ShowSettingsNotices call.
    bool showQueued = false;
    QStringList pending;
};

Notices &notices()
{
    static Notices n;
    return n;
}

void addNotice(const QString &text)
{
    Notices &n = notices();
    n.pending.append(text);
    // Before the first ShowSettingsNotices, or without an application object, the text only waits
    // in pending.
    if (n.startDone && !n.showQueued && QCoreApplication::instance()) {
        n.showQueued = true;
        QTimer::singleShot(0, qApp, [] {
            notices().showQueued = false;
            ShowSettingsNotices();
        });
    }
}

void damagedFileNotice(const registry::DamagedFile &damaged)
{
    QString text
        = QStringLiteral("設定ファイル「%1」を読み込めなかったため、既定の設定で起動しました。")
              .arg(QDir::toNativeSeparators(damaged.path));
    if (!damaged.movedTo.isEmpty())
        text += QStringLiteral("\n読み込めなかったファイルは「%1」として残してあります。")
                    .arg(QDir::toNativeSeparators(damaged.movedTo));
    else
        text += QStringLiteral("\nファイルを移動できなかったため、設定の変更は保存されません。");
    addNotice(text);
}

void writeFailureNotice(const registry::WriteFailure &failure)
{
    QString text = QStringLiteral("設定ファイル「%1」に書き込めませんでした。\n"
                                  "現在の設定のまま続けますが、設定の変更は保存されません。")
                       .arg(QDir::toNativeSeparators(failure.path));
    if (!failure.reason.isEmpty())
        text += QStringLiteral("\n\n") + failure.reason;
    addNotice(text);
}

} // namespace

void InstallSettingsNotices()
{
    registry::setDamageHandler(damagedFileNotice);
    registry::setWriteFailureHandler(writeFailureNotice);
}

void RemoveSettingsNotices()
{
    registry::setDamageHandler(nullptr);
    registry::setWriteFailureHandler(nullptr);
    // Resets the queue and startDone, so notices met after a later install wait again for the next
    // show.
    notices() = Notices();
}

void ShowSettingsNotices()
{
    Notices &n = notices();
    n.startDone = true;
    // Takes one text at a time: a message box runs a nested event loop, in which a new notice may
    // be appended, and this loop then shows it as well.
    while (!n.pending.isEmpty()) {
        const QString text = n.pending.takeFirst();
        // While ending on a signal nothing may wait for the user, so the texts go to stderr.
        if (Terminating)
            fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        else
            ShowMessageBox(text, MB_OK | MB_ICONWARNING);
    }
}

bool ApplicationTerminating()
{
    return Terminating;
}

QString ApplicationTitle()
{
    return QStringLiteral("Dravon for SQL Server");
}

void ShowExceptionMessage(const std::exception &e)
{
    if (dynamic_cast<const EAbort *>(&e))
        return; // the silent abort
    const auto *ex = dynamic_cast<const Exception *>(&e);
    // The program's Exception supplies its own message; any other std::exception shows its what()
    // text, decoded from the local 8-bit encoding.
    const QString text = ex ? ex->message() : QString::fromLocal8Bit(e.what());
    ShowMessageBox(text, MB_OK | MB_ICONERROR);
}

void ConfigureApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("dvs"));
    // No display name: the platform would append it to every window title, and the titles are
    // the windows' own captions (the main window's names the program).
    QGuiApplication::setApplicationDisplayName(QString());
}

TdvApplication::TdvApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    ConfigureApplication();

    // The pipe is created once; if pipe2 fails, no notifier exists and no handlers are installed,
    // so both signals keep their default action.
    if (SignalPipe[0] < 0 && ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_signalNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this,
                &TdvApplication::onTerminationSignal);
        installSignalHandlers();
    }
    InstallSettingsNotices();
}

TdvApplication::~TdvApplication()
{
    RemoveSettingsNotices();
    if (m_signalNotifier) {
        // Handlers go back to default before the pipe is closed, so a late signal cannot write to
        // a closed descriptor.
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        ::close(SignalPipe[0]);
        ::close(SignalPipe[1]);
        SignalPipe[0] = SignalPipe[1] = -1;
    }
}

bool TdvApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        // Every exception out of event delivery is caught here, so none leaves the event loop; the
        // event then counts as not handled (false).
        return QApplication::notify(receiver, event);
    } catch (const EAbort &) {
        // the silent abort
    } catch (const std::exception &e) {
        ShowExceptionMessage(e);
    } catch (...) {
        ShowExceptionMessage(Exception(QStringLiteral("予期しないエラーが発生しました。")));
    }
    return false;
}

void TdvApplication::onTerminationSignal()
{
    char buffer[16];
    // Drains every byte, since several signals may have arrived before the notifier ran; the
    // non-blocking read end ends the loop at an empty pipe.
    while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    Terminating = true;
    // Modal dialogs (the logon dialog at start, a question) are cancelled first, so that their
    // loops unwind; the main window then closes as on the user's close, which may still refuse
    // (and then the program goes on).
    bool closedModal = false;
    // At most 16 rounds, in case a modal widget does not go away when rejected or closed and would
    // be found again.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_mainWindow)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        closedModal = true;
    }
    auto closeMain = [this] {
        // A main window already destroyed (the QPointer is null) or one that accepts the close
        // ends the event loop with quit(); a refused close leaves the program running.
        if (!m_mainWindow || m_mainWindow->close())
            quit();
    };
    // After a modal was closed, the main window is closed from a zero-delay timer rather than from
    // inside the dialogs' nested loops.
    if (closedModal)
        QTimer::singleShot(0, this, closeMain);
    else
        closeMain();
}
