// The database definition window "データベース": one database of a connection, or a database
// still to be created, with its files and their growth, its filegroups, options, collation,
// compatibility level, owner, CREATE script and database-level privileges. Compiling writes
// the CREATE DATABASE script of a new database or the ALTER DATABASE statements of what
// differs from the last load, and runs it through the DDL preview and the batch execution
// window. A script-mode constructor writes the CREATE or DROP script of a database.
#pragma once

#include "mainwin/dvform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QGroupBox;
class QIODevice;
class QMenu;
class QTabWidget;
class QToolButton;
class TdvCheckBox;
class TdvComboBox;
class TdvMemo;
class TdvNumEdit;
class TdvRadioButton;
class TdvStrEdit;
class TdvStringGrid;
class TfraGrant;

class Tfrmdb : public TdvForm
{
    Q_OBJECT

public:
    // The opening constructor: the database `name` of the object list window's server, owned
    // by the login `ownerName` (read from the catalog when empty); an empty name opens a new
    // database. The start page is not used. A window of the same caption is brought to the
    // front instead and the opening ends with the silent abort; so does a database that cannot
    // be read.
    static Tfrmdb *Create(TfrmObject *browser, int page, const QString &ownerName,
                          const QString &name);
    // The script-mode constructor: writes the database's DROP script (script option Drop) or
    // CREATE script into the stream, without showing a window, and always ends with the silent
    // abort.
    static void CreateScript(TfrmObject *browser, QIODevice *stream, const QString &name,
                             const QString &ownerName);

    // The folder dialog of the path column: the parent, its caption and the folder it starts
    // from; the chosen folder, or an empty text when cancelled. Tests replace it.
    static std::function<QString(QWidget *, const QString &, const QString &)> SelectFolder;

    // --- Components ----------------------------------------------------------------------
    QWidget *tolCmd = nullptr; // the command bar; it wraps in a narrow window
    QToolButton *btnCompile = nullptr;
    QToolButton *btnRefresh = nullptr;
    QToolButton *btnExit = nullptr;
    QWidget *pnlUser = nullptr;
    TdvComboBox *cmbUser = nullptr; // owner login: sorted, editable
    QWidget *pnlName = nullptr;
    TdvStrEdit *txtName = nullptr;
    QTabWidget *pagObject = nullptr;
    QWidget *tabDefine = nullptr;  // "全般"
    QWidget *tabFileGrp = nullptr; // "ファイルグループ"
    QWidget *taboption = nullptr;  // "オプション"
    QWidget *tabSource = nullptr;  // "ソース"
    QWidget *tabGrant = nullptr;   // "権限"

    TdvComboBox *cmbSyogo = nullptr; // collation
    QGroupBox *grpFile = nullptr;
    TdvStringGrid *grdFile = nullptr;
    QToolButton *btnFileDel = nullptr;
    TdvCheckBox *chkAutoExt = nullptr;
    QWidget *pnlAutoExt = nullptr;
    QGroupBox *rdgrpExt = nullptr;
    TdvRadioButton *rdoExtPercent = nullptr; // "比率(%)"
    TdvRadioButton *rdoExtMB = nullptr;      // "MB単位"
    TdvNumEdit *txtPersentSize = nullptr;
    TdvNumEdit *txtMbSize = nullptr;
    QGroupBox *rdgrpfileMax = nullptr;
    TdvRadioButton *rdoMaxLimited = nullptr;   // "ファイル拡張の制限(MB)"
    TdvRadioButton *rdoMaxUnlimited = nullptr; // "ファイルを無制限に拡張"
    TdvNumEdit *txtMaxsize = nullptr;
    TdvCheckBox *chkFullTextIndex = nullptr;

    TdvStringGrid *grdFileGroup = nullptr;
    QToolButton *Btngrpdel = nullptr;

    TdvCheckBox *chkReadOnly = nullptr;
    TdvComboBox *cmbBkMode = nullptr; // recovery model
    QGroupBox *grpSetting = nullptr;
    TdvCheckBox *chkAnsiNull = nullptr;
    TdvCheckBox *chkTrigger = nullptr;
    TdvCheckBox *chkAutoUpdate = nullptr;
    TdvCheckBox *chkPageVerify = nullptr;
    TdvCheckBox *chkAutoShrink = nullptr;
    TdvCheckBox *chkAutoCreate = nullptr;
    TdvCheckBox *chkAutoClose = nullptr;
    TdvCheckBox *chkQuote = nullptr;
    TdvComboBox *cmbGokan = nullptr; // compatibility level; item data = the level
    TdvCheckBox *ChkAccess = nullptr;
    TdvRadioButton *radbtndbowner = nullptr;
    TdvRadioButton *radbtnsingle = nullptr;

    TdvMemo *txtSource = nullptr;
    TfraGrant *fraGrant = nullptr;

    QMenu *mnuDatabase = nullptr; // "データベース(&O)" in the main menu
    QAction *actCompile = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;

    TdvSQLQuery *qrySyogo = nullptr;
    TdvSQLQuery *qryDataFile = nullptr;
    TdvSQLQuery *qryfilegroup = nullptr;
    TdvSQLQuery *qryOption = nullptr;
    TdvSQLQuery *qryRootDir = nullptr;
    TdvSQLQuery *qrySQL = nullptr;

    // --- Fields --------------------------------------------------------------------------
    QString OwnerName;     // the owner login given at opening (or written by the CREATE script)
    QString RootDir;       // the server's setup folder
    int LoadedGroups = 0;  // filegroup rows 1 to LoadedGroups exist on the server
    int ServerVersion = 0; // the connection's major version when the window was built

    // --- The window's operations ----------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    void PrepareQueries();
    void LoadDefinition(bool drop);
    // The growth columns of a file row into the auto-extend controls, and back; StoreGrowth
    // tells whether a cell changed.
    void ShowGrowth(int row);
    bool StoreGrowth(int row);
    bool IsCreateMode() const;

    // The script builders: each appends its lines.
    void MakeCreateScript(QStringList &lines);
    void MakeAlterScript(QStringList &lines);
    void MakeDropScript(QStringList &lines);

    // The database's name as the window holds it.
    QString DatabaseName() const;

    // --- Compatibility levels -------------------------------------------------------------
    struct TCompatibilityEntry
    {
        QString Caption;
        int Level;
    };
    // The list of a server major version and its default position.
    static QList<TCompatibilityEntry> CompatibilityList(int serverVersion);
    static int CompatibilityDefault(int serverVersion);
    // "SQL Server 2000 (80)", or "(n)" for a level without a product name.
    static QString CompatibilityCaption(int level);
    // The chosen level (0 when none).
    int CompatibilityLevel() const;
    // Selects the entry of a level; a level not in the list gets an entry of its own.
    void SelectCompatibilityLevel(int level);

    // --- Handlers -------------------------------------------------------------------------
    void actCompileUpdate();
    void grdFileSelectCell(int col, int row);
    void grdFileSetEditText(int col, int row, const QString &value);
    void grdFileGetPickListItems(int col, int row, QStringList &items);
    void grdFileEditButtonClick();
    void grdFileGroupSelectCell(int col, int row);
    void grdFileGroupSetEditText(int col, int row, const QString &value);
    void btnFileDelClick();
    void BtngrpdelClick();
    void chkAutoExtClick();
    void rdgrpExtClick();
    void rdgrpfileMaxClick();
    void GrowthEditChange();
    // Leaving one of the three growth edits: false (after the warning) when its value is no
    // positive integer.
    bool GrowthEditExit(TdvNumEdit *edit);
    void ChkAccessClick();
    void txtNameChange();
    void pagObjectChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void FirstShow() override;

private:
    explicit Tfrmdb(TfrmObject *browser);
    void CreateControls();
    QWidget *CreateGeneralPage();
    QWidget *CreateFileGroupPage();
    QWidget *CreateOptionsPage();
    void Open(const QString &ownerName, const QString &name);
    // The owner, collation, compatibility and recovery lists and the full-text state.
    void FillLists(bool selectServerCollation);
    void SetGridDefaults();
    void SetOptionDefaults();
    void ReadFiles();
    void ReadFileGroups();
    void ReadOptions();
    void TakeSnapshot();
    void FillSource(bool drop);
    void LoadGrantsLocked();
    // The input checks of a compile; each failure ends with the silent abort.
    void CheckFiles();
    void FileWarning(const QString &text, int col, int row);
    void MarkChanged();
    void UpdateFileDelete(int row);
    void UpdateGroupReadOnly(int row);
    void SetGrowthEdits();
    // A privilege of the privileges page differs from what was loaded.
    bool GrantsChanged() const;
    QStringList SourceLines() const;

    // Builder parts.
    QString FileSpec(int row, bool primaryFile);
    QString OptionClause(const TdvCheckBox *box) const;
    QString AccessClause() const;
    QString PageVerifyClause() const;
    QString RecoveryClause() const;
    QString ReadOnlyClause() const;
    QStringList FullTextLines() const;
    QString CompatibilityLine() const;
    bool ProbeReadOnly(const QString &group);

    bool m_loading = false;    // controls are filled by the program, not by the user
    int m_growthRow = -1;      // the file row the auto-extend controls show
    QStringList m_scriptLines; // what the last load gave the source editor
};
