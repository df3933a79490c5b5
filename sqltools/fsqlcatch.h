// The statement capture "SQLキャッチ": the user starts a server-side trace on the window's
// connection, works with the applications to be watched, and lists the events of the trace
// files written since a chosen date and time (one row per event, sixteen trace columns). A
// listed statement is copied, planned in an SQL window or analysed in the index adviser; the
// whole list goes to a workbook or to the clipboard. One window per connection; it belongs to
// the main window, closes when its connection goes and stops its running trace when it closes.
#pragma once

#include "dvtrace.h"

#include "mainwin/dvform.h"

#include <QStringList>

class QAction;
class QComboBox;
class QDateEdit;
class QMenu;
class QTimeEdit;
class QToolBar;
class QToolButton;
class TdvListItem;
class TdvListView;

class TfrmSQLCatch : public TdvForm
{
    Q_OBJECT

public:
    // The window of the object list window's connection: an open one comes to the front and
    // the opening ends with the silent abort; otherwise a new one is shown.
    static TfrmSQLCatch *Create(TfrmObject *owner);
    static const QString Prefix; // "SQLキャッチ - "
    // The column captions of the list, in order.
    static const QStringList &ColumnCaptions();
    // The text shown for a trace column value: "0 - OK" for an Error of "0".
    static QString ErrorText(const QString &error);

    // --- Components ------------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolBar *tolList = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *popTrace = nullptr;
    QMenu *mnuSQLCatch = nullptr;
    QDateEdit *dtpFromDate = nullptr;
    QTimeEdit *dtpFromTime = nullptr;
    QComboBox *cmbDBName = nullptr;
    TdvListView *lstTrace = nullptr;
    QAction *actStartTrace = nullptr;
    QAction *actEndTrace = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actSelectFolder = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QAction *actExplan = nullptr;
    QAction *actSQLCopy = nullptr;
    QAction *actIndexAdviser = nullptr;
    QAction *actExit = nullptr;

    // This window's trace.
    TdvTrace Trace;

    // --- Commands --------------------------------------------------------------------------
    void actStartTraceExecute();
    void frmdebu(); // stop
    void actSelectFolderExecute();
    void actSQLCopyExecute();
    void actExplanExecute();
    void actIndexAdviserExecute();
    void actOutputExecute();
    void actExcelExecute();
    void actCopyExecute();
    void actExitExecute();
    void cmbDBNameChange();
    // The enabled states of the commands.
    void UpdateActions();

    // Lists the trace files from the start point.
    void LoadTrace();
    // Appends the events of one trace file (its path for the server).
    void LoadTraceFile(const QString &serverPath);
    // The list as text: caption and sub-items joined by the separator, line breaks turned into
    // blanks, CR LF after each row; stops at a pending Escape.
    QString ListText(const QString &separator) const;

    void Reload(QObject *sender) override;
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TfrmSQLCatch();
    void CreateActions();
    void CreateControls();
    void SetCaptions();
    void FormClose();
    QString SelectedText() const;
};
