// The options dialog "オプション": the application options on eight pages, the formatter's
// options with a live sample, and the shortcut keys of the main window's commands. OK checks
// the numbers, stores every value in the option records and passes the shortcuts, the tree
// order and two display options on to the open object list windows.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <array>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class TdvCheckBox;
class TdvComboBox;
class TdvMemo;
class TdvNumEdit;
class TdvRadioGroup;
class TdvStrEdit;
class TdvTreeNode;
class TdvTreeView;
class TfrmObject;

class TfrmOption : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmOption(QWidget *owner);
    ~TfrmOption() override;

    // Shows the dialog modally (owner: the main window); true when it closed with OK, after the
    // values have been stored.
    static bool Execute();

    // The object list window that was current when the dialog opened (may be none).
    TfrmObject *Browser() const { return m_browser; }

    // Fills the controls from the option records.
    void ShowOptions();
    // Writes the controls into the option records (after OK).
    void StoreOptions();
    // The checks of OK; the dialog closes with OK when they all pass.
    void btnOKClick();

    // The text formatted into the sample editor of the formatting page.
    QString SampleSQL;
    // The indent last applied to the sample.
    int LastIndent = 0;

    // --- Pages ------------------------------------------------------------------------------
    QTabWidget *pgcOption = nullptr;

    // "オブジェクトリスト"
    TdvCheckBox *chkTreeData = nullptr;
    TdvCheckBox *chkRowSelect = nullptr;
    TdvCheckBox *chkDelErr = nullptr;
    TdvCheckBox *chkFind = nullptr;
    TdvCheckBox *chkFindAuto = nullptr;
    // Tables, indexes, views, procedures, functions, triggers, synonyms, constraints.
    std::array<QToolButton *, 8> btnType{};
    TdvCheckBox *chkProgress = nullptr;
    TdvCheckBox *chkUserFirst = nullptr;
    TdvRadioGroup *rdgTreeSort = nullptr;
    TdvCheckBox *chkShowSysObj = nullptr;

    // "定義情報"
    TdvComboBox *cmbOpenMode = nullptr;
    TdvCheckBox *chkShowDDL = nullptr;
    TdvCheckBox *chkShowStorageSource = nullptr;
    TdvCheckBox *chkCloseDDL = nullptr;
    TdvCheckBox *chkSaveBeforeSource = nullptr;
    TdvCheckBox *chkSaveBeforeSrcDialog = nullptr;
    TdvCheckBox *chkSaveBeforeSrcRenum = nullptr;
    TdvCheckBox *chkSaveBeforeSrcHead = nullptr;
    TdvStrEdit *txtSaveBeforeSrcDir = nullptr;
    QPushButton *btnSaveBeforeSrcDir = nullptr;
    TdvCheckBox *chkSaveAfterSource = nullptr;
    TdvCheckBox *chkSaveAfterSrcDialog = nullptr;
    TdvCheckBox *chkSaveAfterSrcRenum = nullptr;
    TdvCheckBox *chkSaveAfterSrcHead = nullptr;
    TdvStrEdit *txtSaveAfterSrcDir = nullptr;
    QPushButton *btnSaveAfterSrcDir = nullptr;
    TdvCheckBox *chkBackupData = nullptr;
    TdvCheckBox *chkDefaultAutoQuote = nullptr;
    TdvCheckBox *chkShowColumnSource = nullptr;

    // "SQL実行"
    QListWidget *lstDiagramFont = nullptr;
    TdvNumEdit *txtDiagramFontSize = nullptr;
    QLabel *lblDiagramSample = nullptr;
    QListWidget *lstGridFont = nullptr;
    TdvNumEdit *txtGridFontSize = nullptr;
    QLabel *lblGridSample = nullptr;
    TdvNumEdit *txtSQLBuf = nullptr;
    TdvCheckBox *chkUsePartial = nullptr;

    // "データ"
    TdvNumEdit *txtDefTopRecord = nullptr;
    QListWidget *lstDataFont = nullptr;
    TdvNumEdit *txtDataFontSize = nullptr;
    QLabel *lblDataSample = nullptr;
    TdvRadioGroup *rdgDataShowMode = nullptr;
    TdvNumEdit *txtDataColWidthH = nullptr;
    TdvNumEdit *txtDataColWidthV = nullptr;
    TdvCheckBox *chkShowWhereGrid = nullptr;
    TdvCheckBox *chkWhereAutoQuote = nullptr;
    TdvCheckBox *chkUpdateMode = nullptr;
    TdvCheckBox *chkShowNull = nullptr;

    // "整形出力"
    TdvNumEdit *txtIndent = nullptr;
    TdvRadioGroup *rdgItemReturn = nullptr;
    TdvRadioGroup *rdgReserveTrans = nullptr;
    TdvRadioGroup *rdgItemTrans = nullptr;
    TdvRadioGroup *rdgCommaPos = nullptr;
    TdvRadioGroup *rdgAndPos = nullptr;
    TdvRadioGroup *rdgReservePos = nullptr;
    TdvMemo *txtSample = nullptr;

    // "キー操作": one top-level node per menu, one child per command (SubItem 0 = its
    // shortcut as text, Data = the QAction).
    TdvTreeView *tvwShortcut = nullptr;

    // "外部出力"
    TdvStrEdit *txtExcelDir = nullptr;
    QPushButton *btnExcelDir = nullptr;
    TdvRadioGroup *rdgExcelMode = nullptr;
    TdvCheckBox *chkExcelDialog = nullptr;
    TdvStrEdit *txtExcelFormMatrix = nullptr;
    QPushButton *btnExcelFormMatrix = nullptr;
    TdvNumEdit *txtExcelMatrixRow = nullptr;
    TdvNumEdit *txtExcelMatrixCol = nullptr;
    TdvStrEdit *txtExcelForm = nullptr;
    QPushButton *btnExcelForm = nullptr;
    TdvNumEdit *txtExcelTop = nullptr;
    TdvComboBox *cmbExcelLeft = nullptr;
    TdvCheckBox *chkExcelRefresh = nullptr;
    TdvRadioGroup *rdgExcelTitle = nullptr;
    TdvRadioGroup *rdgPasteColumn = nullptr;
    TdvCheckBox *chkPasteDialog = nullptr;
    TdvRadioGroup *rdgPasteTitle = nullptr;
    TdvStrEdit *txtFileDir = nullptr;
    QPushButton *btnFileDir = nullptr;

    // "詳細設定"
    TdvNumEdit *txtCrossLevel = nullptr;
    TdvNumEdit *txtDataGenCommit = nullptr;
    TdvCheckBox *chkAutoTran = nullptr;
    TdvCheckBox *chkUserLowerName = nullptr;
    TdvCheckBox *chkCodeAssist = nullptr;
    TdvStrEdit *txtTempDir = nullptr;
    QPushButton *btnTempDir = nullptr;

    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    // Shortcut page: the key released in the tree (Qt key and modifiers).
    void tvwShortcutKeyUp(int key, Qt::KeyboardModifiers modifiers);
    // Formatting page: formats SampleSQL with the page's current values.
    void FormatSample();
    // The result font's size handler (run when one of several edits is left).
    void txtDataFontSizeExit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TFontPart
    {
        QListWidget *List;
        TdvNumEdit *Size;
        QLabel *Sample;
    };

    void CreateControls();
    QWidget *CreateObjectListPage();
    QWidget *CreateDefinitionPage();
    QWidget *CreateSQLPage();
    QWidget *CreateDataPage();
    QWidget *CreateFormatPage();
    QWidget *CreateShortcutPage();
    QWidget *CreateExternalPage();
    QWidget *CreateDetailPage();
    QWidget *CreateFontPart(QWidget *parent, TFontPart &part);
    void BindFontPart(const TFontPart &part);
    void ShowFont(const TFontPart &part, const QString &name, int size);
    void FontSizeExit(const TFontPart &part);
    void BuildShortcutTree();
    void ConnectFolderButton(QPushButton *button, TdvStrEdit *edit, const QString &caption);
    void ConnectFileButton(QPushButton *button, TdvStrEdit *edit);
    void UpdateDependentControls();
    void txtIndentChange();
    // The page, the warning and the focus of a failed check.
    void Refuse(QWidget *page, const QString &message, QWidget *focus);

    QPointer<TfrmObject> m_browser;
    TFontPart m_diagram{};
    TFontPart m_grid{};
    TFontPart m_data{};
    QWidget *m_pageObjectList = nullptr;
    QWidget *m_pageDefinition = nullptr;
    QWidget *m_pageSQL = nullptr;
    QWidget *m_pageData = nullptr;
    QWidget *m_pageFormat = nullptr;
    QWidget *m_pageShortcut = nullptr;
    QWidget *m_pageExternal = nullptr;
    QWidget *m_pageDetail = nullptr;
    bool m_helpOff = false; // the application is watched while the shortcut tree has the focus
};
