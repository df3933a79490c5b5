/*
 * Runs a script batch by batch through the object list window's ExecSQL and logs each batch, taken
 * from the shown copy, with its outcome. Execute checks that the real and shown scripts have the
 * same number of "go" lines, creates the window, which disables the main window, and calls Run.
 * Run takes one batch from m_work and one from m_shownWork per step; when it stops at an error,
 * the rest stays in both lists for btnOKClick to continue. closeEvent asks before stopping an
 * unfinished run, leaves the close to Run while a batch is running, and otherwise calls
 * FinishClose to re-enable the main window, save the place and free the window.
 */
#include "fddlexec.h"

#include "dvwindowplace.h"
#include "fmain.h"
#include "fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvdisplay.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

const QString LogKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\LOG");
const QString CRLF = QStringLiteral("\r\n");

// A batch ends at a line whose lower-case text is exactly "go" (blanks around it make it an
// ordinary line).
bool IsBatchEnd(const QString &line)
{
    return line.size() == 2 && line.compare(QLatin1String("go"), Qt::CaseInsensitive) == 0;
}

// The lines up to the next batch end, taken from the front of the work list (the end line
// itself is taken too).
QStringList TakeBatch(QStringList &work)
{
    QStringList batch;
    while (!work.isEmpty()) {
        // The end line is consumed but not kept; a list with no end line gives its whole rest as
        // the last batch.
        const QString line = work.takeFirst();
        if (IsBatchEnd(line))
            break;
        batch << line;
    }
    return batch;
}

qsizetype BatchEnds(const QStringList &lines)
{
    return std::count_if(lines.cbegin(), lines.cend(), IsBatchEnd);
}

bool IsBlank(const QStringList &batch)
{
    // A batch of only blank lines counts as blank, and Run skips it without executing.
    for (const QString &line : batch)
        if (!line.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

// --- Class operations ---------------------------------------------------------------------------

int TfrmDDLExec::Execute(TfrmObject *browser, const QStringList &lines)
{
    // The log shows the same text that runs.
    return Execute(browser, lines, lines);
}

int TfrmDDLExec::Execute(TfrmObject *browser, const QStringList &lines, const QStringList &shown)
{
    // Only the batch-end counts are compared: a script with 3 "go" lines against a shown copy with
    // 2 is refused before any window opens. After that, batches are paired by position.
    if (BatchEnds(SplitScriptLines(lines)) != BatchEnds(SplitScriptLines(shown)))
        throw Exception(
            QStringLiteral("表示するスクリプトと実行するスクリプトのバッチが一致しません。"));
    // The guard is needed because Run processes events, and during that time FinishClose's
    // deleteLater or the main window's destruction can free the window.
    auto *window = new TfrmDDLExec(browser, lines, shown);
    const QPointer<TfrmDDLExec> guard(window);
    window->show();
    window->raise();
    window->activateWindow();
    const bool completed = window->Run();
    // A stopped run leaves the window open and skips the transaction step below.
    if (!completed)
        throw EAbort();
    // If the window is already freed, the error count returned is 0.
    const int errors = guard ? guard->m_errorCount : 0;

    // The unit of work ends with the run; a new one starts when the option asks for it.
    if (browser && browser->DataModule) {
        TdvSQLConnection *connection = browser->DataModule->Connection;
        try {
            if (connection->inTransaction())
                connection->commit(connection->TransDesc);
        } catch (const Exception &) {
        }
        try {
            // A new transaction starts only when none is left open after the commit attempt.
            if (AppOption.AutoTran && !connection->inTransaction())
                connection->startTransaction(connection->TransDesc);
        } catch (const Exception &) {
        }
    }
    return errors;
}

TfrmDDLExec *TfrmDDLExec::OpenWindow()
{
    // A window that has passed FinishClose but is not yet deleted has m_closed set and is skipped.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TfrmDDLExec *>(widget); window && !window->m_closed)
            return window;
    return nullptr;
}

void TfrmDDLExec::WaitClosed()
{
    // After one window closes the loop looks again, so it returns only once no open window
    // remains; either the closed signal or destruction ends each wait.
    while (TfrmDDLExec *window = OpenWindow()) {
        QEventLoop loop;
        connect(window, &TfrmDDLExec::closed, &loop, &QEventLoop::quit);
        connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// --- Window -------------------------------------------------------------------------------------

TfrmDDLExec::TfrmDDLExec(TfrmObject *browser, const QStringList &lines, const QStringList &shown)
    : QWidget(nullptr, Qt::Window | Qt::Dialog)
    , m_browser(browser)
{
    // Not a child of the main window, which is disabled while this window is open.
    setObjectName(QStringLiteral("frmDDLExec"));
    // Deletion is left to FinishClose, so an ignored or deferred close never frees the window.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("スクリプト実行"));
    SetHelpContext(this, 50700);
    setWindowIcon(TfrmMain::imgMain(10));
    CreateControls();
    ShowPlainLog(txtLog);
    // Both scripts are split into single lines before TakeBatch consumes them.
    m_work = SplitScriptLines(lines);
    m_shownWork = SplitScriptLines(shown);
    LoadWindowPlace(this, LogKey);
    if (frmMain) {
        // winId creates the native window so that windowHandle exists for setTransientParent.
        winId();
        if (windowHandle() && frmMain->windowHandle())
            windowHandle()->setTransientParent(frmMain->windowHandle());
        // The main window owns the window: it goes with it.
        connect(frmMain, &QObject::destroyed, this, &QObject::deleteLater);
        // The disabled state and cursor are undone by FinishClose, or by the destructor if the
        // window goes without it.
        frmMain->setCursor(Qt::WaitCursor);
        frmMain->setEnabled(false);
    }
}

TfrmDDLExec::~TfrmDDLExec()
{
    // This covers a window freed without FinishClose, for example through the main window's
    // destroyed signal.
    if (!m_closed && frmMain) {
        frmMain->unsetCursor();
        frmMain->setEnabled(true);
    }
}

void TfrmDDLExec::CreateControls()
{
    txtLog = new TdvMemo(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);

    chkErrorStop = new TdvCheckBox(QStringLiteral("エラー発生時に処理を中断する"), this);
    chkErrorStop->setObjectName(QStringLiteral("chkErrorStop"));
    // Checked by default, so a run stops at the first failing batch.
    chkErrorStop->setChecked(true);

    btnOK = new QPushButton(QStringLiteral("継続(&U)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("中止(&A)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmDDLExec::btnOKClick);
    // Cancel goes through closeEvent and its confirmation.
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkErrorStop);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtLog, 1);
    layout->addLayout(buttons);
    resize(560, 400);
}

void TfrmDDLExec::ShowPlainLog(TdvMemo *editor)
{
    // The log shows no highlighting.
    ApplyPlainTextSettings(editor);
}

void TfrmDDLExec::AddLog(const QStringList &lines)
{
    QString text = lines.join(u'\n');
    // The first text is appended without a leading break; every later one is separated from the
    // log by one.
    if (m_hasLog)
        text.prepend(u'\n');
    m_hasLog = true;
    txtLog->append(text);
    const int last = txtLog->lines() - 1;
    txtLog->setCursorPosition(last, 0);
    txtLog->ensureLineVisible(last);
    // Processing events here lets the log repaint and lets the user press Cancel during a run;
    // this is how closeEvent can arrive while m_running is set.
    QCoreApplication::processEvents();
}

bool TfrmDDLExec::Run()
{
    // btnOK is enabled again only at an error stop.
    btnOK->setEnabled(false);
    m_running = true;
    // The guard clears m_running on every way out of Run, including an EAbort passed on from
    // ExecSQL.
    struct RunningFlag
    {
        bool &flag;
        ~RunningFlag() { flag = false; }
    } running{m_running};

    while (!m_work.isEmpty() && !m_stopRequested) {
        // Both lists move forward one batch together, so skipping a blank batch also drops its
        // shown counterpart.
        const QStringList batch = TakeBatch(m_work);
        const QStringList shown = TakeBatch(m_shownWork);
        if (IsBlank(batch))
            continue;
        AddLog(shown);
        // AddLog has just processed events, so a stop confirmed during it is caught before the
        // next batch starts.
        if (m_stopRequested)
            break;
        try {
            // m_browser is a QPointer; once the object list window is gone, every remaining batch
            // counts as an error.
            if (!m_browser)
                throw Exception(QStringLiteral("接続が閉じられています。"));
            m_browser->ExecSQL(batch.join(CRLF));
            AddLog({QStringLiteral("《正常終了》"), QString()});
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &e) {
            ++m_errorCount;
            AddLog(QStringList{QStringLiteral("《エラー》")} + SplitScriptLines({e.message()})
                   + QStringList{QString()});
            // Returning leaves the remaining batches in m_work for btnOKClick to run; Execute
            // turns the false result into EAbort.
            if (chkErrorStop->isChecked() && !m_stopRequested) {
                btnOK->setEnabled(true);
                btnOK->setFocus();
                return false;
            }
        }
    }
    if (m_stopRequested) {
        // The user confirmed the stop while a batch ran: the window closes now that none runs.
        m_running = false;
        // m_running is already false, so this close passes closeEvent and reaches FinishClose.
        close();
        return false;
    }

    AddLog({QStringLiteral("スクリプト実行が完了しました。"),
            QStringLiteral("エラー: %1 件").arg(m_errorCount)});
    btnCancel->setText(QStringLiteral("終了(&X)"));
    btnCancel->setFocus();
    m_finished = true;
    m_running = false;
    // The window closes by itself only after an error-free run with the CloseDDL option set.
    if (m_errorCount == 0 && AppOption.CloseDDL)
        close();
    return true;
}

void TfrmDDLExec::btnOKClick()
{
    // The caller of Execute has already had the silent abort of the first stop; a further
    // stop ends here.
    try {
        // This continuation runs after Execute has already returned, so Execute's commit does not
        // follow it.
        Run();
    } catch (const EAbort &) {
    }
}

void TfrmDDLExec::closeEvent(QCloseEvent *event)
{
    // A window that is already closed accepts any further close request without asking.
    if (m_closed) {
        event->accept();
        return;
    }
    if (!m_finished) {
        // No is the default button; any answer other than Yes keeps the window and the run.
        if (ShowMessageBox(QStringLiteral("処理を中断しますか？"),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
            != IDYES) {
            event->ignore();
            return;
        }
        // Set so that the close Run issues later does not ask a second time.
        m_finished = true;
    }
    if (m_running) {
        // A batch is running below this close: the run ends after it and closes the window.
        m_stopRequested = true;
        event->ignore();
        return;
    }
    event->accept();
    FinishClose();
}

void TfrmDDLExec::FinishClose()
{
    // This guard makes FinishClose run only once, whichever path reaches it first.
    if (m_closed)
        return;
    m_closed = true;
    if (frmMain) {
        frmMain->unsetCursor();
        frmMain->setEnabled(true);
    }
    SaveWindowPlace(this, LogKey);
    hide();
    // The signal wakes WaitClosed before deleteLater frees the window.
    emit closed();
    deleteLater();
}
