/*
 * A dialog that collects the settings for writing a SQL result to Excel: the save file, the sheet,
 * a template form file, the start cell, the output direction, the column titles and whether to
 * re-read the data first. The constructor builds the controls and fills them from AppOption.
 * btnOkClick validates the row, the form file and overwriting, then writes every choice back to
 * AppOption and accepts. AppOption stores the row 0-based but the dialog shows it 1-based. Cancel
 * rejects without touching AppOption.
 */
#include "fxlssql.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "mainwin/dvworkbook.h"
#include "platform/excel/cellref.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Combo index 0 is column 1, and the last index is 255.
constexpr int ColumnChoices = 256; // "A" to "IV"

// Lays the captions out as radio buttons inside box, with ids 0, 1, ... in caption order, so
// checkedId maps straight to the stored option value.
QButtonGroup *RadioGroup(QGroupBox *box, const QStringList &captions, QObject *owner,
                         Qt::Orientation orientation)
{
    auto *group = new QButtonGroup(owner);
    QBoxLayout *layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(box))
                                                       : new QVBoxLayout(box);
    layout->setContentsMargins(8, 4, 8, 6);
    for (int i = 0; i < captions.size(); ++i) {
        auto *button = new TdvRadioButton(captions.at(i), box);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    return group;
}

// Checks the button with the stored id. An id with no button, such as an out-of-range saved value,
// falls back to the first button.
void Check(QButtonGroup *group, int id)
{
    if (QAbstractButton *button = group->button(id))
        button->setChecked(true);
    else if (QAbstractButton *first = group->button(0))
        first->setChecked(true);
}

} // namespace

TfrmXlsSQL::TfrmXlsSQL(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmXlsSQL"));
    setWindowTitle(QStringLiteral("EXCEL出力(SQL結果)"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    SetHelpContext(this, 21400);
    CreateControls();

    // 1. The options.
    txtSheet->setText(AppOption.ExcelSheet);
    txtFormFile->setText(AppOption.ExcelForm);
    Check(rdoExcel, AppOption.ExcelMode);
    Check(rdoExcelTitle, AppOption.ExcelTitle);
    chkRefresh->setChecked(AppOption.ExcelRefresh);
    // The stored row is 0-based, so ExcelTop 0 shows as row 1.
    txtRow->setText(QString::number(AppOption.ExcelTop + 1));
    // The saved column is clamped to the 256 combo entries.
    cmbColumn->setCurrentIndex(qBound(0, AppOption.ExcelLeft, ColumnChoices - 1));

    // Sizes the dialog to its contents, then centres it on the primary screen when one exists.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmXlsSQL::CreateControls()
{
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    const auto fileButton = [this](const char *name) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QStringLiteral("..."));
        return button;
    };
    txtSaveFile = new TdvStrEdit(this);
    txtSaveFile->setObjectName(QStringLiteral("txtSaveFile"));
    txtSaveFile->setMinimumWidth(320);
    btnSaveFile = fileButton("btnSaveFile");
    txtSheet = new TdvStrEdit(this);
    txtSheet->setObjectName(QStringLiteral("txtSheet"));
    txtFormFile = new TdvStrEdit(this);
    txtFormFile->setObjectName(QStringLiteral("txtFormFile"));
    btnFormFile = fileButton("btnFormFile");

    auto *grpStart = new QGroupBox(QStringLiteral("開始位置"), this);
    grpStart->setObjectName(QStringLiteral("grpStart"));
    cmbColumn = new TdvComboBox(grpStart);
    cmbColumn->setObjectName(QStringLiteral("cmbColumn"));
    cmbColumn->setEditable(false);
    // Item i holds the name of column i + 1, so the combo index is the 0-based column stored in
    // ExcelLeft.
    for (int column = 1; column <= ColumnChoices; ++column)
        cmbColumn->addItem(excel::columnName(column));
    txtRow = new TdvNumEdit(grpStart);
    txtRow->setObjectName(QStringLiteral("txtRow"));
    txtRow->setMaximumWidth(80);
    auto *start = new QHBoxLayout(grpStart);
    start->setContentsMargins(8, 4, 8, 6);
    start->addWidget(new QLabel(QStringLiteral("桁"), grpStart));
    start->addWidget(cmbColumn);
    start->addSpacing(12);
    start->addWidget(new QLabel(QStringLiteral("行"), grpStart));
    start->addWidget(txtRow);
    start->addStretch(1);

    auto *boxExcel = new QGroupBox(QStringLiteral("出力方向"), this);
    boxExcel->setObjectName(QStringLiteral("rdoExcel"));
    rdoExcel = RadioGroup(boxExcel, {QStringLiteral("縦方向"), QStringLiteral("横方向")}, this,
                          Qt::Vertical);
    auto *boxTitle = new QGroupBox(QStringLiteral(" 列タイトル出力 "), this);
    boxTitle->setObjectName(QStringLiteral("rdoExcelTitle"));
    rdoExcelTitle = RadioGroup(boxTitle,
                               {QStringLiteral("項目名を使用"), QStringLiteral("コメントを使用"),
                                QStringLiteral("出力しない")},
                               this, Qt::Vertical);
    chkRefresh = new TdvCheckBox(QStringLiteral("最新のデータを読み直してから出力する"), this);
    chkRefresh->setObjectName(QStringLiteral("chkRefresh"));

    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &TfrmXlsSQL::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmXlsSQL::btnCancelClick);
    connect(btnSaveFile, &QToolButton::clicked, this, &TfrmXlsSQL::btnSaveFileClick);
    connect(btnFormFile, &QToolButton::clicked, this, &TfrmXlsSQL::btnFormFileClick);

    auto *files = new QGridLayout;
    files->addWidget(label(QStringLiteral("保存ファイル名"), txtSaveFile), 0, 0);
    files->addWidget(txtSaveFile, 0, 1);
    files->addWidget(btnSaveFile, 0, 2);
    files->addWidget(label(QStringLiteral("シート名"), txtSheet), 1, 0);
    files->addWidget(txtSheet, 1, 1);
    files->addWidget(label(QStringLiteral("フォームファイル"), txtFormFile), 2, 0);
    files->addWidget(txtFormFile, 2, 1);
    files->addWidget(btnFormFile, 2, 2);
    files->setColumnStretch(1, 1);

    auto *groups = new QHBoxLayout;
    groups->addWidget(boxExcel);
    groups->addWidget(boxTitle);
    groups->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(files);
    layout->addWidget(grpStart);
    layout->addLayout(groups);
    layout->addWidget(chkRefresh);
    layout->addLayout(buttons);
}

void TfrmXlsSQL::btnOkClick()
{
    const int row = txtRow->GetAsInteger();
    // Rows outside 1 to 65536 are refused, and focus returns to the row field.
    if (row < 1 || row > 65536) {
        ShowMessageBox(QStringLiteral("行は 1 ～ 65536 の範囲で指定して下さい。"), MB_OK | MB_ICONWARNING);
        txtRow->setFocus();
        return;
    }
    const QString form = txtFormFile->text().trimmed();
    // The form file is checked only when given. FindTemplateWorkbook is passed the save file too,
    // and an empty result means it was not found.
    if (!form.isEmpty() && FindTemplateWorkbook(form, txtSaveFile->text()).isEmpty()) {
        ShowMessageBox(form + QStringLiteral(" が存在しません。"), MB_OK | MB_ICONWARNING);
        txtFormFile->setFocus();
        return;
    }
    const QString file = txtSaveFile->text();
    // An existing file proceeds only on Yes. No is the default button.
    if (QFileInfo::exists(file)
        && ShowMessageBox(file + QStringLiteral(" はすでに存在します。\r\n上書きしますか？"),
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
               != IDYES)
        return;
    AppOption.ExcelSheet = txtSheet->text();
    AppOption.ExcelForm = txtFormFile->text();
    // checkedId is -1 when nothing is checked, and that is stored as 0.
    AppOption.ExcelMode = qMax(0, rdoExcel->checkedId());
    AppOption.ExcelTitle = uint8_t(qMax(0, rdoExcelTitle->checkedId()));
    AppOption.ExcelRefresh = chkRefresh->isChecked();
    // Converted back to the 0-based row, so row 1 is stored as 0.
    AppOption.ExcelTop = row - 1;
    AppOption.ExcelLeft = cmbColumn->currentIndex();
    accept();
}

void TfrmXlsSQL::btnCancelClick()
{
    reject();
}

void TfrmXlsSQL::btnSaveFileClick()
{
    QString start = txtSaveFile->text();
    // A trailing separator is dropped before the text is used as the dialog's start.
    if (start.endsWith(u'/') || start.endsWith(u'\\'))
        start.chop(1);
    const QString file = ExcelSaveFileName(this, start);
    if (!file.isEmpty())
        txtSaveFile->setText(file);
}

void TfrmXlsSQL::btnFormFileClick()
{
    QString start = txtFormFile->text();
    if (start.endsWith(u'/') || start.endsWith(u'\\'))
        start.chop(1);
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgFormFile"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Uses Qt's own dialog rather than the platform's.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(ExcelNameFilters());
    // Opens in the folder of the current text and preselects its file name.
    if (!start.isEmpty()) {
        const QFileInfo file(start);
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
    }
    dialog.setSizeGripEnabled(true);
    // The field changes only when the dialog is accepted with a file selected.
    if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        txtFormFile->setText(dialog.selectedFiles().constFirst());
}
