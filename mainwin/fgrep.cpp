/*
 * Runs the GREP options dialog and returns its choices. Execute presets the word and the scope on
 * a dialog owned by the main window and shows it modally. Only after acceptance does it read back
 * the case box, the word and the scope. btnOkClick refuses to accept while the word is blank, so
 * an accepted dialog always carries a word with some non-space text. showEvent centres the dialog
 * and selects the word, so typing replaces the preset.
 */
#include "fgrep.h"

#include "fmain.h"
#include "foption_controls.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "core/dvmsgbox.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

// The word, scope and case flag are written back only on acceptance; on cancel they keep the
// caller's values and false comes back.
bool TfrmGrep::Execute(QString &word, int &scope, bool &caseSensitive)
{
    TfrmGrep dialog(frmMain);
    dialog.txtGrepWord->setText(word);
    dialog.rdoObject->SetItemIndex(scope);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return false;
    caseSensitive = dialog.chkCharCase->isChecked();
    // Without case sensitivity the word comes back upper-cased, e.g. "select" becomes "SELECT";
    // the word is not trimmed, even though btnOkClick checked its trimmed form.
    word = caseSensitive ? dialog.txtGrepWord->text() : dialog.txtGrepWord->text().toUpper();
    scope = dialog.rdoObject->ItemIndex();
    return true;
}

TfrmGrep::TfrmGrep(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmGrep"));
    setWindowTitle(QStringLiteral("GREP"));
    // The stay-on-top hint keeps the dialog above other windows while it is open.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    SetHelpContext(this, 21100);

    auto *label = new QLabel(QStringLiteral("検索文字列"), this);
    txtGrepWord = new TdvStrEdit(this);
    txtGrepWord->setObjectName(QStringLiteral("txtGrepWord"));
    txtGrepWord->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtGrepWord->setMinimumWidth(320);
    label->setBuddy(txtGrepWord);
    rdoObject = new TdvRadioGroup(QStringLiteral(" 対象オブジェクト "),
                                  {QStringLiteral("現在選択中のオブジェクト"),
                                   QStringLiteral("現在一覧表示されているオブジェクト"),
                                   QStringLiteral("現在選択中の所有者、タイプで再検索したオブジェクト"),
                                   QStringLiteral("全てのオブジェクト")},
                                  this);
    rdoObject->setObjectName(QStringLiteral("rdoObject"));
    // Scope 0 is only the default for a bare dialog; Execute overrides it with the caller's scope.
    rdoObject->SetItemIndex(0);
    chkCharCase = new QCheckBox(QStringLiteral("大文字小文字を区別する"), this);
    chkCharCase->setObjectName(QStringLiteral("chkCharCase"));
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // As the default button, Enter also runs btnOkClick and so the same blank-word check.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &TfrmGrep::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *word = new QHBoxLayout;
    word->addWidget(label);
    word->addWidget(txtGrepWord, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkCharCase);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(word);
    layout->addWidget(rdoObject);
    layout->addLayout(buttons);
}

void TfrmGrep::showEvent(QShowEvent *event)
{
    // The base handler runs first; the move then happens on every show, so the dialog is
    // re-centred each time.
    QDialog::showEvent(event);
    // Centred on the screen, not on the owner.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    txtGrepWord->setFocus();
    txtGrepWord->selectAll();
}

void TfrmGrep::btnOkClick()
{
    // Whitespace-only input counts as empty; the dialog stays open and the focus goes back to the
    // word.
    if (txtGrepWord->text().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("検索する文字列を指定して下さい。"), MB_ICONWARNING);
        txtGrepWord->setFocus();
        return;
    }
    accept();
}
