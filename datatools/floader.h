// The bulk copy front end "BCP": exports tables and views of one connection to files (a format
// file written from the catalog and a data file per object) and imports a data file into a
// table or view, through the bulk copy utility. The commands are kept, without credentials, in
// "BCP.PRM" of the work folder; they run hidden in the background or one after the other with
// their output in the log page.
#pragma once

#include "admin/dvtoolform.h"

#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class TdvCheckBox;
class TdvComboBox;
class TdvListBox;
class TdvMemo;
class TdvNumEdit;
class TdvRadioButton;
class TdvSQLQuery;
class TdvStrEdit;
struct TBcpLogin;

class TfrmLoader : public TdvToolForm
{
    Q_OBJECT

public:
    // Opens the window of the object list window's connection with the given objects
    // (database.owner.name) chosen. An open window of the same connection caption comes to
    // the front instead and the opening ends with the silent abort.
    static TfrmLoader *Open(TfrmObject *browser, const QStringList &objects);
    // "BCP - ", followed by the connection caption.
    static const QString Prefix;
    // "BCPを完了しました。" and the background start's notice.
    static const QString DoneMessage;
    static const QString StartedMessage;

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnExit = nullptr;
    QComboBox *cmbDBName = nullptr; // connection captions
    QTabWidget *pagLoader = nullptr;
    QWidget *tabExport = nullptr; // "DB→ファイル"
    QWidget *tabImport = nullptr; // "ファイル→DB"
    QWidget *tabLog = nullptr;    // "結果ログ"
    // Export page.
    TdvStrEdit *txtSaveDir = nullptr;
    QToolButton *btnExpFile = nullptr;
    TdvCheckBox *chkCtlFile = nullptr;
    TdvCheckBox *chkDataFile = nullptr;
    QWidget *pnlSelect2 = nullptr;
    TdvListBox *lstAll = nullptr;
    TdvListBox *lstSelect = nullptr;
    QToolButton *btnInsAll = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnDelAll = nullptr;
    // Import page.
    TdvComboBox *cmbObject = nullptr;
    TdvStrEdit *txtControlFile = nullptr;
    QToolButton *btnLoadFile = nullptr;
    TdvStrEdit *txtDataFile = nullptr;
    QToolButton *btnDataFile = nullptr;
    // The settings of both directions, shown on the export and the import page.
    QWidget *pnlOption = nullptr;
    TdvStrEdit *txtLoader = nullptr;
    QToolButton *btnLoaderPgm = nullptr;
    QGroupBox *rdoUserID = nullptr;             // " 接続ユーザーID "
    TdvRadioButton *rdoCurrentUser = nullptr;   // 0 "現行ユーザーIDを使用"
    TdvRadioButton *rdoSpecifiedUser = nullptr; // 1 "ユーザーIDを指定"
    TdvCheckBox *chkSQLWindow = nullptr;
    QLabel *lblUserID = nullptr;
    TdvStrEdit *txtUserID = nullptr;
    QLabel *lblPass = nullptr;
    TdvStrEdit *txtPass = nullptr;
    TdvStrEdit *txtLogFile = nullptr;
    TdvStrEdit *txtBadFile = nullptr;
    TdvNumEdit *txtFirstRow = nullptr;
    TdvNumEdit *txtLastRow = nullptr;
    TdvNumEdit *txtErrors = nullptr;
    TdvNumEdit *txtRows = nullptr;
    TdvNumEdit *txtBindSize = nullptr;
    TdvCheckBox *chkQuoted = nullptr;
    TdvCheckBox *chkBackground = nullptr;
    // Log page.
    TdvMemo *txtLog = nullptr;
    TdvSQLQuery *qryTable = nullptr;

    // The login choice: 0 the connection's own login, 1 the login typed in the window.
    int UserIDChoice() const;
    void SetUserIDChoice(int choice);

    // --- Operations ----------------------------------------------------------------------
    // Proposes the utility found on the PATH when the tool field names no existing file.
    void FindLoaderTool();
    // The tables and views of every accessible database into the available list and the
    // import target (the chosen list is emptied).
    void LoadObjectList();
    void RunExport();
    void RunImport();

    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // --- Handlers --------------------------------------------------------------------------
    void btnExecClick();
    void btnExitClick();
    void cmbDBNameChange();
    void pagLoaderChange();
    void btnExpFileClick();
    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();
    void btnLoaderPgmClick();
    void btnLoadFileClick();
    void btnDataFileClick();
    void txtControlFileExit();
    void txtDataFileExit();
    void rdoUserIDClick();
    void chkSQLWindowClick();

    // The lines of the log page.
    QStringList LogLines() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FirstShow() override;

private:
    TfrmLoader();
    void CreateControls();
    QWidget *CreateExportPage();
    QWidget *CreateImportPage();
    QWidget *CreateOptionPanel();
    void ReadSettings();
    void WriteSettings(bool withFiles);
    void HideLineNumbers();

    // Moves the selected (or all) entries of one list to the other, both kept sorted.
    static void MoveEntries(QListWidget *from, QListWidget *to, bool all);
    // The object argument of a listed entry ("[db].[owner].[name]"), or the text as typed.
    QString ObjectArgument(const QString &entry) const;
    // The parts (database, owner, name) of a listed entry; empty for one not listed.
    QStringList EntryParts(const QString &entry) const;

    TBcpLogin Login() const;
    QStringList CommonArguments() const;
    // Writes the run's command lines to "BCP.PRM" of the work folder.
    void WriteCommandFile(const QStringList &lines);
    // Writes the format file of a listed entry from the catalog; false (with the reason in
    // `why`) when the object's columns could not be read or the file not written.
    bool WriteFormatFile(const QString &entry, const QString &path, QString &why);
    // Runs one command in the foreground, its line (without the login) and its output in the
    // log; false when it could not be started, `failed` when it ended with an error (its exit
    // code or a server error in its output). With `logFile`, its standard output went into
    // that file, whose lines then stand before the rest of its output in the log.
    bool RunCommand(const QString &tool, const QStringList &arguments, const TBcpLogin &login,
                    bool &failed, int &exitCode, const QString &logFile = QString());
    void AddLogLine(const QString &line);
    void ReportFailure(const QString &command, int exitCode);
    void WriteLogFile();
    // Shows the page; the settings panel goes with the export and the import page.
    void ShowPage(QWidget *page);
};
