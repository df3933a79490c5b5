// The test-data generator "データ生成ツール": a modal window for one table or view of an object
// list window's connection. Its options page chooses normal generation (a number of rows) or
// rows that depend on a parent table (a number of child rows per parent row), lists the target's
// columns with the rule of each, and edits the selected column's rule below the list; the
// result page holds the run log and the rows of a trial in the data frame. The rules live in
// ColParams (dvcolparams.h); the runs and the settings file are the engine's (dvdatagen.h).
//
// Execute opens it modally (Prepare + RunModal + Finish, which tests call one by one).
#pragma once

#include "datatools/dvcolparams.h"

#include "mainwin/dvform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QDateEdit;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class TCodeAssistEvent;
class TdvCheckBox;
class TdvComboBox;
class TdvDropDownComboBox;
class TdvListItem;
class TdvListView;
class TdvMemo;
class TdvNumEdit;
class TdvRadioButton;
class TdvSQLQuery;
class TdvStrEdit;
class TdvStringGrid;
class TdvUpDown;
class TfraData;
class TDataGenerator;
struct TDataGenSettings;

class TfrmDataGenerate : public TdvForm
{
    Q_OBJECT

public:
    // Opens the generator for the table or view `name` of `schema` in `database`, modally; the
    // window is freed when it closes. A target the catalog does not list ends it silently.
    static void Execute(TfrmObject *browser, const QString &database, const QString &name,
                        const QString &schema);
    // The steps of Execute: build and prepare the window (EAbort for a target the catalog does
    // not list, after freeing it), show it modally until it closes, then the closing steps
    // (columns emptied, size saved, link queries closed) and the window freed.
    static TfrmDataGenerate *Prepare(TfrmObject *browser, const QString &database,
                                     const QString &name, const QString &schema);
    void RunModal();
    static void Finish(TfrmDataGenerate *form);
    ~TfrmDataGenerate() override;

    // "GUI\" key of the window size.
    static const QString LayoutName;
    // Positions of the column list's columns.
    enum TColumnListColumn { lcName = 0, lcType = 1, lcNotNull = 2, lcSetType = 3, lcParams = 4 };

    // --- Components ------------------------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr; // "実行(&E)"
    QToolButton *btnTest = nullptr; // "テスト(&T)"
    QToolButton *btnExit = nullptr; // "終了(&X)"
    QWidget *pnlName = nullptr;
    TdvComboBox *cmbDatabase = nullptr;
    TdvComboBox *cmbSchema = nullptr;
    TdvStrEdit *txtName = nullptr;
    QTabWidget *pagGenerate = nullptr;
    QWidget *tabOption = nullptr; // "オプション"
    QWidget *tabLog = nullptr;    // " 結果"
    QGroupBox *grpOption = nullptr;
    TdvRadioButton *rdoNormal = nullptr;
    QLabel *lblCount = nullptr;
    TdvNumEdit *txtCount = nullptr;
    TdvRadioButton *rdoMaster = nullptr;
    QLabel *lblMaster = nullptr;
    TdvDropDownComboBox *cmbMasterSchema = nullptr;
    TdvDropDownComboBox *cmbMasterTable = nullptr;
    QLabel *lblCount2 = nullptr;
    TdvNumEdit *txtCountFrom = nullptr;
    QLabel *lblCount3 = nullptr;
    TdvNumEdit *txtCountTo = nullptr;
    TdvListView *lstColumn = nullptr;
    TdvMemo *txtLog = nullptr;
    TfraData *fraData = nullptr;

    // The rule editor.
    QWidget *pnlBottom = nullptr;
    QLabel *lblSetType = nullptr;
    TdvComboBox *cmbSetType = nullptr;
    QLabel *lblNull = nullptr;
    TdvNumEdit *txtNull = nullptr;
    TdvUpDown *updNull = nullptr;
    QStackedWidget *pagSetType = nullptr;
    QWidget *tabNone = nullptr;
    QWidget *tabNumber = nullptr;
    QLabel *lblFromTo = nullptr;
    TdvNumEdit *txtNumFrom = nullptr;
    QLabel *lblFromTo2 = nullptr;
    TdvNumEdit *txtNumTo = nullptr;
    QLabel *lblMarume = nullptr;
    TdvNumEdit *txtMarume = nullptr;
    TdvCheckBox *chkZeros = nullptr;
    TdvCheckBox *chkPrefix = nullptr;
    TdvStrEdit *txtPrefix = nullptr;
    QWidget *tabVariable = nullptr;
    TdvMemo *txtVariable = nullptr;
    QWidget *tabMasterColumn = nullptr;
    TdvComboBox *cmbColumn = nullptr;
    QWidget *tabStr = nullptr;
    TdvComboBox *cmbStrType = nullptr;
    TdvCheckBox *chkStrFull = nullptr;
    QLabel *lblStrDigit = nullptr;
    TdvNumEdit *txtStrDigit = nullptr;
    QWidget *tabDate = nullptr;
    TdvComboBox *cmbDateType = nullptr;
    QDateEdit *dtpDateFrom = nullptr;
    QLabel *lblDateRange2 = nullptr;
    QDateEdit *dtpDateTo = nullptr;
    QWidget *tabTemplate = nullptr;
    TdvComboBox *cmbTemplate1 = nullptr;
    TdvComboBox *cmbTemplate2 = nullptr;
    TdvStrEdit *txtTemplateSep = nullptr;
    QWidget *tabIn = nullptr;
    TdvStringGrid *grdIn = nullptr;
    QWidget *tabLinkColumn = nullptr;
    TdvDropDownComboBox *cmbLinkOwner = nullptr;
    TdvDropDownComboBox *cmbLinkTable = nullptr;
    TdvDropDownComboBox *cmbLinkColumn = nullptr;

    TdvSQLQuery *qryTable = nullptr;
    TdvSQLQuery *qryColumn = nullptr;
    TdvSQLQuery *qryConst1 = nullptr;
    TdvSQLQuery *qryIdxCol = nullptr;
    TdvSQLQuery *qryIndex = nullptr;
    TdvSQLQuery *qrySQL = nullptr;

    // The key columns and the parent table found when the columns were loaded, and the mode.
    TKeyColumns Keys;

    // --- Operations --------------------------------------------------------------------------
    // The catalog statements for the connection's server version.
    void PrepareQueries();
    // ColParams, the column list, the key-column lists, the parent table and the word files.
    // EAbort when the catalog does not list the target.
    void LoadColumns();
    // Frees the records of ColParams.
    static void ClearColumns();
    // The record of a list item (through its state index), or nullptr.
    TColParams *ColumnOf(const TdvListItem *item) const;
    // The record indexes of the list's items, in list order.
    QList<int> ListOrder() const;
    // The record of the selected column, or nullptr.
    TColParams *SelectedColumn() const;
    bool ParentMode() const;

    // The rule editor.
    void ShowColumnRule();
    void StoreColumnRule();
    // The checks before a run; shows the first failure and ends with the silent abort.
    void InputCheck();
    // Every column through the editor (last to first), the first column selected at the end.
    void PassColumnsThroughEditor();
    // The settings file of the table: written before every run, read (after the question)
    // at the first activation, else the default rules; then every rule through the editor.
    void SaveSettings();
    void LoadSettings();
    TDataGenSettings CurrentSettings() const;
    // Frees the link queries of the last run.
    void CloseLinkQueries();

    void WMCodeAssist(TCodeAssistEvent *event) override;

    // --- Handlers ----------------------------------------------------------------------------
    void FormActivate();
    void rdoNormalClick();
    void cmbMasterSchemaDropDown();
    void cmbMasterTableDropDown();
    void cmbMasterTableSelect();
    void txtCountChange(TdvNumEdit *edit);
    void btnExitClick();
    void btnExecClick();
    void btnTestClick();
    void lstColumnSelectItem();
    void cmbSetTypeSelect();
    void OnChange();
    void cmbDateTypeSelect();
    void txtNullChange();
    void txtStrDigitChange();
    void grdInSetEditText(int row);
    void cmbLinkOwnerDropDown();
    void cmbLinkTableDropDown();
    void cmbLinkColumnDropDown();

    // The lines of the log.
    QStringList LogLines() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FirstShow() override;

private:
    TfrmDataGenerate(TfrmObject *browser);
    void CreateControls();
    QWidget *CreateTarget();
    QWidget *CreateOptions();
    QWidget *CreateColumnList();
    QWidget *CreateRuleEditor();
    void CreateRulePages();
    void ConnectEditor();
    // Rebuilds the rule entries offered for the selected column.
    void FillSetTypes(const TColParams &column);
    void ResetEditor();
    // The checks of one column, with the message of the first failure (empty: it passes).
    QString CheckColumn(const TColParams &column);
    void FailCheck(const QString &message, QWidget *focus, TdvListItem *item = nullptr);
    // The key of the target's columns in the catalog: owner + "." + name.
    QString ColumnsParam() const;
    QStringList ParentColumnNames(const QString &schema, const QString &table);
    void ReadKeys();
    void ReadForeignKey(const QString &constraint);
    void SetDateOf(QDateEdit *picker, const QDateTime &value);
    // The engine for the window's target, mode, counts and list order.
    TDataGenerator &Generator();
    void AddLog(const QString &line);

    std::unique_ptr<TDataGenerator> m_generator;
    bool m_logStarted = false;

    bool m_showing = false;   // the guard of ShowColumnRule
    bool m_activated = false; // FormActivate ran
    bool m_closed = false;
    QString m_owner;          // the target's owner and name as the catalog gives them
    QString m_table;
};
