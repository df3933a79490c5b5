// The batch execution window: runs a generated script batch by batch on an object list
// window's connection, logs every batch and its outcome, can stop at an error and go on, and
// closes the unit of work. It is not modal; the main window is disabled while it is open.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;
class TdvCheckBox;
class TdvMemo;
class TfrmObject;

class TfrmDDLExec : public QWidget
{
    Q_OBJECT

public:
    // Opens the window and runs the script on the browser's connection. Returns, once every
    // batch has run, the number of batches that failed; the open transaction is then
    // committed and, with AutoTran, a new one started. A run stopped at an error (the stop box
    // checked) or interrupted by the user ends with the silent abort, committing nothing; the
    // window stays open until the user closes it.
    static int Execute(TfrmObject *browser, const QStringList &lines);
    // The same for a script with secrets in it: `shown` is the script as the log may show it
    // (the secrets masked), with the same batches as `lines`. Each batch of `lines` runs and
    // the log shows its counterpart of `shown`; scripts whose batches do not pair up are
    // refused before anything runs.
    static int Execute(TfrmObject *browser, const QStringList &lines, const QStringList &shown);
    // Returns once no execution window is open, processing events meanwhile.
    static void WaitClosed();
    // The open execution window, or nullptr.
    static TfrmDDLExec *OpenWindow();

    TdvMemo *txtLog = nullptr;
    TdvCheckBox *chkErrorStop = nullptr;
    QPushButton *btnOK = nullptr;     // "継続(&U)"
    QPushButton *btnCancel = nullptr; // "中止(&A)", "終了(&X)" once finished

    int ErrorCount() const { return m_errorCount; }
    bool Finished() const { return m_finished; }
    // The lines not yet run.
    QStringList WorkList() const { return m_work; }

    // Runs the work list from its front; false when the run stopped at an error or because
    // the user confirmed the stop, true when every line has run.
    bool Run();
    // "継続(&U)": runs on after an error stop.
    void btnOKClick();

    // A log editor in the editor settings with every class of text in the font colour and no
    // bracket matching: plain text (also the script runner's log).
    static void ShowPlainLog(TdvMemo *editor);

signals:
    // The window closed (it is freed afterwards).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TfrmDDLExec(TfrmObject *browser, const QStringList &lines, const QStringList &shown);
    ~TfrmDDLExec() override;

    void CreateControls();
    // Appends lines at the end of the log, moves the caret to the last line and lets pending
    // events through.
    void AddLog(const QStringList &lines);
    void FinishClose();

    QPointer<TfrmObject> m_browser;
    QStringList m_work;
    QStringList m_shownWork; // the log's text of the lines not yet run
    int m_errorCount = 0;
    bool m_finished = false;
    bool m_running = false;
    bool m_stopRequested = false; // the user confirmed the stop while a batch ran
    bool m_closed = false;
    bool m_hasLog = false;
};
