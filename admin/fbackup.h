// The backup window "バックアップ": one BACKUP DATABASE or BACKUP LOG statement for one database
// of a connection (full, differential, transaction log or chosen data files) to one or more
// disk files on the server, previewed and run through the batch execution window. The targets
// are proposed from the newest backup set msdb recorded, or else from the server's default
// backup folder.
#pragma once

#include "dvtoolform.h"

#include <QString>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QTabWidget;
class QToolBar;
class QToolButton;
class TdvCheckBox;
class TdvComboBox;
class TdvStrEdit;
class TdvStringGrid;

// What the statement is made of.
struct TBackupSettings
{
    QString Database;
    QString Name;
    QString Description;
    int BackupType = 0;      // 0 full, 1 differential, 2 transaction log, 3 data files
    int Media = 0;           // 0 append, 1 overwrite, 2 new media set
    bool CheckExpiry = true; // overwriting checks the media's expiry (NOSKIP)
    bool DeleteLog = false;  // a log backup truncates the log
    QStringList Files;       // the chosen data files of a file backup
    QStringList Targets;     // target rows, empty ones included
    bool Expiry = false;     // the backup set expires
    int ExpiryKind = 0;      // 0 after days, 1 at a date
    QString Days;
    QString Date;
};

class TfrmBackup : public TdvToolForm
{
    Q_OBJECT

public:
    // Opens the window for the object list window's connection and the database (empty: the
    // connection's database); an open one of the same caption comes to the front and the
    // opening ends with the silent abort.
    static TfrmBackup *Execute(TfrmObject *browser, const QString &database);
    // "バックアップ - ", followed by the connection caption.
    static const QString Prefix;

    // The set name's suffix of a backup type.
    static QString NameSuffix(int backupType);
    // The statement, one line per entry.
    static QStringList BackupStatement(const TBackupSettings &settings);
    // The check of the backup set just written, on its targets.
    static QStringList VerifyStatement(const TBackupSettings &settings);
    // The statement of the proposed targets (parameters DB and DBSUB).
    static QString HistorySQL();

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnExit = nullptr;
    QComboBox *cmbConnection = nullptr;
    QTabWidget *pagBackup = nullptr;
    QWidget *tabSelect = nullptr;
    QWidget *tabOption = nullptr;
    TdvComboBox *cmbDatabase = nullptr;
    TdvStrEdit *txtName = nullptr;
    TdvStrEdit *txtExplain = nullptr;
    TdvCheckBox *chkOverwrite = nullptr;
    QButtonGroup *rdoOverWrite = nullptr;
    TdvStringGrid *grdOutput = nullptr;
    QToolButton *btnColInsert = nullptr;
    QToolButton *btnColDelete = nullptr;
    QGroupBox *grpFilegroup = nullptr;
    TdvStringGrid *grdFilegroup = nullptr;
    QButtonGroup *rdoBackupType = nullptr;
    TdvCheckBox *chkDeleteTRN = nullptr;
    TdvCheckBox *chkBackupSet = nullptr;
    QButtonGroup *rdoBackupSet = nullptr;
    TdvStrEdit *txtPeriod = nullptr;
    TdvStrEdit *txtDate = nullptr;
    TdvCheckBox *chkBackupCheck = nullptr;

    // The window's settings as the statement takes them.
    TBackupSettings Settings() const;

    // The backup: checks, statement, preview, execution.
    void Compile();
    void GetBakPath();
    void GetFileGroup();
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // Handlers.
    void cmbConnectionChange();
    void cmbDatabaseChange();
    void cmbDatabaseDropDown();
    void rdoBackupTypeClick();
    void rdoOverWriteClick();
    void chkBackupSetClick();
    void rdoBackupSetClick();
    void grdOutputEditButtonClick();
    void btnColInsertClick();
    void btnColDeleteClick();

private:
    friend class TdvToolForm;
    TfrmBackup();
    void CreateControls();
    QWidget *CreateSelectPage();
    QWidget *CreateOptionPage();
    void Start(TfrmObject *browser, const QString &database);
    QString DatabaseText() const;

    bool m_filling = false;    // the program sets the database text
    bool m_localFiles = false; // the server's files lie on this machine: the dialog is offered
};
