// The editor of the report definitions: one tab per definition file of the data folder's
// "xlsdef/", and for the selected definition its type, name, template workbook, first body
// row, records per body block, the output of several objects and the items of its three
// sections (header, first and second body) in three grids. The grids' last row is always the
// empty row of a new item; only rows with an item count.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>

class QAction;
class QButtonGroup;
class QGroupBox;
class QTabBar;
class QToolBar;
class QToolButton;
class TdvComboBox;
class TdvNumEdit;
class TdvRadioButton;
class TdvStrEdit;
class TdvStringGrid;
class TfrmMain;

class TfrmXLSSetup : public QDialog
{
    Q_OBJECT

public:
    // The modal editor, owned by the main window; the main window's report menu is rebuilt
    // afterwards in every case.
    static void Execute();

    explicit TfrmXLSSetup(QWidget *owner = nullptr);
    ~TfrmXLSSetup() override;

    // --- Components ------------------------------------------------------------------------
    QToolBar *tolMain = nullptr;
    QAction *actOk = nullptr;
    QAction *actAdd = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QTabBar *tabReport = nullptr;
    QWidget *pnlReport = nullptr;
    TdvComboBox *cmbDataType = nullptr;
    TdvStrEdit *txtName = nullptr;
    TdvStrEdit *txtXlsFile = nullptr;
    QToolButton *btnXLSFile = nullptr;
    TdvNumEdit *txtBodyTop = nullptr;
    TdvNumEdit *txtBodyCount = nullptr;
    QGroupBox *rdoOutputType = nullptr;
    QButtonGroup *grpOutputType = nullptr;
    TdvRadioButton *rdoOutputFile = nullptr;  // "別ファイル" (0)
    TdvRadioButton *rdoOutputSheet = nullptr; // "別シート" (1)
    QGroupBox *grpHeader = nullptr;
    QWidget *pnlBody = nullptr;
    QGroupBox *grpBody1 = nullptr;
    QGroupBox *grpBody2 = nullptr;
    TdvStringGrid *grdHeaderCol = nullptr;
    TdvStringGrid *grdBodyCol1 = nullptr;
    TdvStringGrid *grdBodyCol2 = nullptr;
    // Row commands of each grid: [0] header, [1] first body, [2] second body.
    QAction *actRowAdd[3] = {};
    QAction *actRowDelete[3] = {};
    QAction *actRowUp[3] = {};
    QAction *actRowDown[3] = {};

    // The shown definition has edits not yet saved.
    bool Changed = false;

    // --- Interfaces --------------------------------------------------------------------------
    void LoadTabs();
    void LoadDefinition();
    // Validation before a save: a warning, the focus on the field and the silent abort.
    void CheckInput();
    void SaveDefinition();
    void LoadLayout();
    void SaveLayout();
    // The enabled state of every command, as the idle update sets it.
    void UpdateActions();

    // --- Handlers ----------------------------------------------------------------------------
    void actOkExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    void cmbDataTypeSelect();
    void btnXLSFileClick();
    void RowAdd(int section);
    void RowDelete(int section);
    void RowUp(int section);
    void RowDown(int section);
    // The tab row asks to show another tab.
    void tabReportChange(int index);
    // The close question; false keeps the dialog open. accepted: close with OK.
    bool FormCloseQuery(bool &accepted);

    // The grid of a section (0 header, 1 first body, 2 second body).
    TdvStringGrid *Grid(int section) const;
    // The captions a section's pick list offers for the selected type, in report-item order.
    QStringList AllowedItems(int section) const;
    // The current type's report-item row; -1 when none is selected.
    int SelectedType() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    QGroupBox *CreateSection(int section, const QString &caption);
    void SetChanged();
    void ClearGrids();
    void ProposeName();
    void ShowTab(int index);
    void SelectGridCell(TdvStringGrid *grid, int col, int row);

    bool m_loading = false;
    bool m_switching = false;
    int m_shownTab = -1;
};

// Sets the main window's command "レポート定義の登録(&R)" to open the editor.
void ConnectReportSetupCommand(TfrmMain *main);
