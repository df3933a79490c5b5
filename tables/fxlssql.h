// The options of a result's output to a workbook: the file, the sheet, the template workbook,
// the start cell, the direction, the titles and whether the data is read again first. Filled
// from the options; "開始" checks the values and stores them in the options.
#pragma once

#include <QDialog>

class QButtonGroup;
class QPushButton;
class QToolButton;
class TdvCheckBox;
class TdvComboBox;
class TdvNumEdit;
class TdvRadioButton;
class TdvStrEdit;

class TfrmXlsSQL : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmXlsSQL(QWidget *owner = nullptr);

    TdvStrEdit *txtSaveFile = nullptr;
    QToolButton *btnSaveFile = nullptr;
    TdvStrEdit *txtSheet = nullptr;
    TdvStrEdit *txtFormFile = nullptr;
    QToolButton *btnFormFile = nullptr;
    TdvComboBox *cmbColumn = nullptr; // "A" .. "IV"
    TdvNumEdit *txtRow = nullptr;     // 1-based
    QButtonGroup *rdoExcel = nullptr; // 0 縦方向, 1 横方向
    QButtonGroup *rdoExcelTitle = nullptr; // 0 項目名, 1 コメント, 2 出力しない
    TdvCheckBox *chkRefresh = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    void btnOkClick();
    void btnCancelClick();
    void btnSaveFileClick();
    void btnFormFileClick();

private:
    void CreateControls();
};
