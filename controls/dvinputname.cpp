/*
 * Builds and runs the small value-entry dialog. The constructor places a prompt, an edit, an
 * optional owner combo box, one check box per option and the OK and Cancel buttons from top to
 * bottom, moving a running y position down and then sizing the dialog to what it placed.
 * InputNameDialog creates the dialog on the stack, runs it modally and, only on acceptance, copies
 * the edit text, the chosen owner and each option box's state back into the caller's variables.
 * The option boxes are kept in chkOptions in the order of Options, and the copy-back relies on
 * that order to pair box n with entry n.
 */
#include "dvinputname.h"

#include "dvcontrols.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Both are in horizontal dialog units: the dialog's minimum width and the width of the prompt,
// edit, combo box and check boxes. At an average character width of 8 pixels, 164 units are
// 164*8/4 = 328 pixels.
constexpr int kFormUnits = 180;
constexpr int kEditUnits = 164;

} // namespace

// Laid out in dialog units of the form font: a horizontal unit is a quarter of the average
// character width, a vertical unit an eighth of the character height.
TfrmInputName::TfrmInputName(const QString &Caption, const QString &Prompt, const QString &Value,
                             bool Numeric, const QString &Owner, const QStringList &Owners,
                             const TCheckEntries &Options, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // GetAveCharSize gives the average character size of the dialog's font. hx and vy divide with
    // integers, so with a character height of 16 pixels vy(8) is 16 and vy(4) is 8.
    const QSize unit = GetAveCharSize(font());
    const auto hx = [&](int units) {
        return units * unit.width() / 4;
    };
    const auto vy = [&](int units) {
        return units * unit.height() / 8;
    };

    const int left = hx(8);
    const int editWidth = hx(kEditUnits);
    int top = vy(8);

    auto *prompt = new QLabel(Prompt, this);
    prompt->setObjectName(QStringLiteral("lblPrompt"));
    prompt->setWordWrap(true);
    // The width is fixed before adjustSize so that the word-wrapped label takes the height its
    // wrapped lines need; the running top then adds that height.
    prompt->setFixedWidth(editWidth);
    prompt->adjustSize();
    prompt->move(left, top);
    top += prompt->height() + 5;

    if (Numeric) {
        auto *edit = new TdvNumEdit(this);
        // At most nine characters, so an all-digit entry stays below 1,000,000,000.
        edit->setMaxLength(9);
        txtValue = edit;
    } else {
        // A plain edit: Enter presses OK.
        txtValue = new QLineEdit(this);
        // A plain value may have up to 255 characters.
        txtValue->setMaxLength(255);
    }
    txtValue->setObjectName(QStringLiteral("txtValue"));
    txtValue->setText(Value);
    txtValue->selectAll();
    // The edit is at least 20 pixels high, even when the style's size hint is smaller.
    txtValue->setGeometry(left, top, editWidth, qMax(20, txtValue->sizeHint().height()));
    top += txtValue->height() + vy(4);

    if (!Owners.isEmpty()) {
        auto *label = new QLabel(QStringLiteral("コピー先所有者"), this);
        label->adjustSize();
        label->move(left, top);
        top += label->height() + 3;
        auto *owners = new QComboBox(this);
        owners->setObjectName(QStringLiteral("cmbOwner"));
        owners->addItems(Owners);
        const int current = int(Owners.indexOf(Owner));
        owners->setCurrentIndex(current); // -1 (nothing chosen) when the list lacks it
        owners->setGeometry(left, top, editWidth, owners->sizeHint().height());
        top += owners->height() + vy(4);
        cmbOwner = owners;
    }

    for (qsizetype n = 0; n < Options.size(); ++n) {
        auto *box = new QCheckBox(Options.at(n).Caption, this);
        // The object names Check0, Check1, ... follow the index into Options.
        box->setObjectName(QStringLiteral("Check%1").arg(n));
        // An entry with a null Checked pointer starts unchecked, and InputNameDialog skips it when
        // it copies the results back.
        box->setChecked(Options.at(n).Checked && *Options.at(n).Checked);
        box->setGeometry(left, top, editWidth, box->sizeHint().height());
        top += box->height() + vy(2);
        chkOptions << box;
    }

    top += vy(4);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Both buttons are at least 50 units wide and 14 units high, and wider when a label needs it;
    // Cancel also widens to fit its own label.
    const int buttonWidth = qMax(hx(50), ok->sizeHint().width());
    const int buttonHeight = qMax(vy(14), ok->sizeHint().height());
    // OK starts at 38 units and Cancel at 92, which leaves a 4-unit gap at the 50-unit minimum
    // width (38 + 50 = 88).
    ok->setGeometry(hx(38), top, buttonWidth, buttonHeight);
    cancel->setGeometry(hx(92), top, qMax(buttonWidth, cancel->sizeHint().width()), buttonHeight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    top += buttonHeight + vy(8);

    // The width is the larger of 180 units and Cancel's right edge plus an 8-unit margin. The
    // height is the running top, so the form grows with the prompt's wrapped lines and with the
    // number of options.
    setFixedSize(qMax(hx(kFormUnits), cancel->geometry().right() + hx(8)), top);
    // The dialog is centred on the primary screen's available area, not on its parent.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The value was selected above, so the user's first keystroke replaces it.
    txtValue->setFocus();
}

bool InputNameDialog(const QString &Caption, const QString &Prompt, QString &Value, bool Numeric,
                     QString &Owner, const QStringList &Owners, const TCheckEntries &Options)
{
    // The dialog lives on the stack, with the active window, if any, as its parent.
    TfrmInputName dialog(Caption, Prompt, Value, Numeric, Owner, Owners, Options,
                         QApplication::activeWindow());
    // Any result other than Accepted returns false before any of the caller's variables are
    // written.
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return false;
    Value = dialog.txtValue->text();
    // With no owners, cmbOwner is null and Owner keeps its value. With owners but none chosen,
    // currentText is empty, so Owner becomes empty.
    if (dialog.cmbOwner)
        Owner = dialog.cmbOwner->currentText();
    for (qsizetype n = 0; n < Options.size(); ++n)
        if (Options.at(n).Checked)
            *Options.at(n).Checked = static_cast<QCheckBox *>(dialog.chkOptions.at(n))->isChecked();
    return true;
}
