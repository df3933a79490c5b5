/*
 * A modal dialog edits one join link between two designer tables. Execute builds the dialog, Load
 * fills each side's group title and column combo from the link's tables and checks the operator
 * radio, and exec runs it. Store writes the columns and operator back only after the dialog is
 * accepted. Delete frees the link through its designer, clears Connect so that the following Store
 * returns at once, and then accepts, so Execute still returns true.
 */
#include "sqltools/fsqlbldc.h"

#include "controls/dvhelp.h"
#include "sqltools/dvsqlbld.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kHelpContext = 51100;

QComboBox *ColumnCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setMaxVisibleItems(20);
    combo->setMinimumWidth(160);
    return combo;
}

void FillColumns(QComboBox *combo, const TdvSQLBuildTable *box, const QString &column)
{
    combo->clear();
    combo->addItems(box->Columns());
    // indexOf gives -1 when the stored column is not among the table's columns, which leaves the
    // combo with no current item; Store then writes an empty string for that side.
    combo->setCurrentIndex(int(box->Columns().indexOf(column)));
}
} // namespace

TfrmSQLBldConnect::TfrmSQLBldConnect(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSQLBldConnect"));
    setWindowTitle(QStringLiteral("結合"));
    auto *layout = new QVBoxLayout(this);
    auto *sides = new QHBoxLayout;
    grpTable1 = new QGroupBox(this);
    cmbColumn1 = ColumnCombo(grpTable1);
    (new QVBoxLayout(grpTable1))->addWidget(cmbColumn1);
    rdoConnectType = new QGroupBox(QStringLiteral(" 結合条件 "), this);
    connectTypes = new QButtonGroup(this);
    auto *types = new QVBoxLayout(rdoConnectType);
    const QStringList captions = {QStringLiteral("＝"), QStringLiteral("＞"), QStringLiteral(">="),
                                  QStringLiteral("＜"), QStringLiteral("<="), QStringLiteral("!=")};
    for (int i = 0; i < captions.size(); ++i) {
        auto *radio = new QRadioButton(captions[i], rdoConnectType);
        // The button ids 0 to 5 are the operator values kept in the link, so the caption order
        // fixes the numbering; for example ">=" is id 2.
        connectTypes->addButton(radio, i);
        types->addWidget(radio);
    }
    grpTable2 = new QGroupBox(this);
    cmbColumn2 = ColumnCombo(grpTable2);
    (new QVBoxLayout(grpTable2))->addWidget(cmbColumn2);
    sides->addWidget(grpTable1, 1, Qt::AlignTop);
    sides->addWidget(rdoConnectType);
    sides->addWidget(grpTable2, 1, Qt::AlignTop);
    layout->addLayout(sides);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnDelete = new QPushButton(QStringLiteral("削除"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    for (QPushButton *button : {btnOk, btnDelete, btnCancel, btnHelp})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
}

void TfrmSQLBldConnect::Load(TdvSQLBuildConnect *link)
{
    Connect = link;
    grpTable1->setTitle(QStringLiteral(" ") + link->Table1->TableName + QStringLiteral(" の列選択 "));
    grpTable2->setTitle(QStringLiteral(" ") + link->Table2->TableName + QStringLiteral(" の列選択 "));
    FillColumns(cmbColumn1, link->Table1, link->Column1);
    FillColumns(cmbColumn2, link->Table2, link->Column2);
    // button() returns null for an operator outside 0 to 5, which leaves every radio unchecked.
    if (QAbstractButton *button = connectTypes->button(link->Operator))
        button->setChecked(true);
}

void TfrmSQLBldConnect::Store()
{
    if (!Connect)
        return;
    Connect->Column1 = cmbColumn1->currentText();
    Connect->Column2 = cmbColumn2->currentText();
    // checkedId is -1 when no radio is checked; max turns that into 0, the "＝" operator.
    Connect->Operator = std::max(0, connectTypes->checkedId());
    Connect->OuterJoin = 0;
}

void TfrmSQLBldConnect::btnDeleteClick()
{
    if (Connect)
        Connect->Designer->FreeConnect(Connect);
    // Clearing Connect turns the Store that Execute runs after accept into a no-op, so the freed
    // link is never written to.
    Connect = nullptr;
    accept();
}

bool TfrmSQLBldConnect::Execute(TdvSQLBuildConnect *link, QWidget *owner)
{
    TfrmSQLBldConnect dialog(owner);
    dialog.Load(link);
    // On cancel or any other reject, the link is left exactly as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.Store();
    return true;
}
