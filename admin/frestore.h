// The restore window "復元": the backup sets on one or more backup files of the server (RESTORE
// HEADERONLY), the database files they hold (RESTORE FILELISTONLY) with a proposed new path for
// each, and one RESTORE DATABASE or RESTORE LOG statement per ticked set with the chosen
// recovery state, run in master through the preview and the batch execution window.
#pragma once

#include "dvtoolform.h"

#include <QList>
#include <QPair>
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

// One database file of a backup: its logical name and the physical file it goes to.
using TRestoreFile = QPair<QString, QString>;

// What the restore script is made of.
struct TRestoreSettings
{
    QString Database;          // the target database
    int RestoreType = 0;       // 0 database, 1 transaction log, 2 files and groups
    QStringList BackupFiles;   // the backup files (rows with text)
    QList<int> Positions;      // the ticked sets' positions, in grid order
    QList<TRestoreFile> Files; // the database file grid's rows with a logical name
    int RecoveryState = 0;     // 0 RECOVERY, 1 NORECOVERY, 2 STANDBY
    QString StandbyFile;
    bool Overwrite = false;
};

class TfrmRestore : public TdvToolForm
{
    Q_OBJECT

public:
    // Opens the window for the object list window's connection; an open one of the same caption
    // comes to the front and the opening ends with the silent abort.
    static TfrmRestore *Execute(TfrmObject *browser);
    // "復元 - ", followed by the connection caption.
    static const QString Prefix;

    // The BackupType of RESTORE HEADERONLY a restore type lists, and the kind shown for it.
    static int BackupTypeOf(int restoreType);
    static QString KindText(int backupType);
    // The proposed physical files of a backup's files (PhysicalName, Type) for the base name.
    static QStringList ProposedFiles(const QString &base,
                                     const QList<QPair<QString, QString>> &files);
    // The base of the proposals: the backup folder (its "\MSSQL\Backup" as "\MSSQL\Data") and the
    // target database.
    static QString ProposalBase(const QString &backupFolder, const QString &database);
    // The script, one line per entry; rows without a physical file get no MOVE.
    static QStringList RestoreScript(const TRestoreSettings &settings);

    // --- Components ----------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr;
    QToolButton *btnExit = nullptr;
    QComboBox *cmbConnection = nullptr;
    QTabWidget *pagRestore = nullptr;
    QWidget *tabSelect = nullptr;
    QWidget *tabOption = nullptr;
    TdvComboBox *cmbDatabase = nullptr;
    TdvStringGrid *grdBackupFile = nullptr;
    QToolButton *btnColInsert = nullptr;
    QToolButton *btnColDelete = nullptr;
    QButtonGroup *rdoRestoreType = nullptr;
    QGroupBox *grpBackupSet = nullptr;
    TdvStringGrid *grdBackupSet = nullptr;
    TdvCheckBox *chkOverWrite = nullptr;
    TdvStringGrid *grdDatabaseFile = nullptr;
    QButtonGroup *rdoRestoreState = nullptr;
    TdvStrEdit *txtStandbyFile = nullptr;
    QToolButton *btnStandbyFile = nullptr;

    void LoadBackupSets();
    void LoadDatabaseFiles();
    TRestoreSettings Settings() const;
    void DBChange(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;

    // Handlers.
    void btnExecClick();
    void grdBackupFileEditButtonClick();
    void grdBackupFileExit();
    void pagRestoreChange();
    void rdoRestoreTypeClick();
    void rdoRestoreStateClick();
    void btnStandbyFileClick();
    void btnColInsertClick();
    void btnColDeleteClick();
    void cmbDatabaseDropDown();
    void cmbConnectionChange();

private:
    friend class TdvToolForm;
    TfrmRestore();
    void CreateControls();
    QWidget *CreateSelectPage();
    QWidget *CreateOptionPage();
    void Start(TfrmObject *browser);
    void ClearSets();
    QString FirstSetName(const QString &file);
    // The checks of a backup file for a row: no other row holds it and its first set is the one
    // of the other rows' files; false (after the message) when refused.
    bool AcceptFile(int row, const QString &file);
    void SetLocalFiles();

    QStringList m_readRows;    // the file rows' texts when the sets were last read
    bool m_localFiles = false; // the server's files lie on this machine: the dialogs are offered
    QString StandbyProposal();
};
