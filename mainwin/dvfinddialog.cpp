/*
 * Builds the modeless find dialog or replace dialog, chosen by the kind passed in. In the find
 * dialog the replace box and the two replace buttons are never created, so their pointers stay
 * null and every accessor checks them. The buttons only emit Find or Replace(all). The caller then
 * reads FindText, ReplaceText, MatchCase and Down and does the search itself. Cancel only hides
 * the window, so the same instance is reused through Execute. Find next and both replace buttons
 * stay disabled while the find box is empty.
 */
#include "dvfinddialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TdvFindDialog::TdvFindDialog(TKind kind, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
{
    const bool replace = kind == fdReplace;
    setObjectName(replace ? QStringLiteral("dlgReplace") : QStringLiteral("dlgFind"));
    setWindowTitle(replace ? QStringLiteral("置換") : QStringLiteral("検索"));
    // Non-modal, so the dialog stays open beside the editor and Execute can bring the same window
    // back instead of building a new one.
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *fields = new QGridLayout;
    auto *findLabel = new QLabel(QStringLiteral("検索する文字列(&N):"), this);
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setMinimumWidth(220);
    findLabel->setBuddy(txtFind);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(txtFind, 0, 1);
    if (replace) {
        auto *replaceLabel = new QLabel(QStringLiteral("置換後の文字列(&P):"), this);
        txtReplace = new QLineEdit(this);
        txtReplace->setObjectName(QStringLiteral("txtReplace"));
        replaceLabel->setBuddy(txtReplace);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(txtReplace, 1, 1);
    }

    chkWholeWord = new QCheckBox(QStringLiteral("単語単位で探す(&W)"), this);
    chkWholeWord->setObjectName(QStringLiteral("chkWholeWord"));
    // The whole-word box and the direction group are built but hidden, so the user cannot change
    // them; Down() therefore reports the starting downward choice.
    chkWholeWord->hide();
    chkMatchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), this);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    grpDirection = new QGroupBox(QStringLiteral("検索する方向"), this);
    grpDirection->setObjectName(QStringLiteral("grpDirection"));
    rdoUp = new QRadioButton(QStringLiteral("上へ(&U)"), grpDirection);
    rdoDown = new QRadioButton(QStringLiteral("下へ(&D)"), grpDirection);
    rdoDown->setChecked(true);
    auto *directions = new QHBoxLayout(grpDirection);
    directions->addWidget(rdoUp);
    directions->addWidget(rdoDown);
    grpDirection->hide();

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(chkWholeWord);
    left->addWidget(chkMatchCase);
    left->addWidget(grpDirection);
    left->addStretch(1);

    auto *buttons = new QVBoxLayout;
    btnFindNext = new QPushButton(QStringLiteral("次を検索(&F)"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    // As the default button, Enter in either text box presses Find next.
    btnFindNext->setDefault(true);
    buttons->addWidget(btnFindNext);
    connect(btnFindNext, &QPushButton::clicked, this, &TdvFindDialog::Find);
    if (replace) {
        btnReplace = new QPushButton(QStringLiteral("置換して次に(&R)"), this);
        btnReplace->setObjectName(QStringLiteral("btnReplace"));
        btnReplaceAll = new QPushButton(QStringLiteral("すべて置換(&A)"), this);
        btnReplaceAll->setObjectName(QStringLiteral("btnReplaceAll"));
        buttons->addWidget(btnReplace);
        buttons->addWidget(btnReplaceAll);
        // Both clicks become the one Replace signal: false for replace-and-next, true for
        // replace-all.
        connect(btnReplace, &QPushButton::clicked, this, [this] { emit Replace(false); });
        connect(btnReplaceAll, &QPushButton::clicked, this, [this] { emit Replace(true); });
    }
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    // Hiding instead of closing keeps the texts and check states for the next Execute.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::hide);

    auto *row = new QHBoxLayout(this);
    row->addLayout(left, 1);
    row->addLayout(buttons);

    connect(txtFind, &QLineEdit::textChanged, this, &TdvFindDialog::UpdateButtons);
    // Called once here because no textChanged fires for the initial empty text, so the buttons
    // start disabled.
    UpdateButtons();
    // Fixed after the layout is complete, so the replace dialog, with its extra row and buttons,
    // comes out larger than the find dialog.
    setFixedSize(sizeHint());
}

QString TdvFindDialog::FindText() const
{
    return txtFind->text();
}

void TdvFindDialog::SetFindText(const QString &text)
{
    txtFind->setText(text);
}

QString TdvFindDialog::ReplaceText() const
{
    // The find dialog has no replace box; it returns an empty string, and the setter below does
    // nothing.
    return txtReplace ? txtReplace->text() : QString();
}

void TdvFindDialog::SetReplaceText(const QString &text)
{
    if (txtReplace)
        txtReplace->setText(text);
}

bool TdvFindDialog::MatchCase() const
{
    return chkMatchCase->isChecked();
}

void TdvFindDialog::SetMatchCase(bool on)
{
    chkMatchCase->setChecked(on);
}

bool TdvFindDialog::Down() const
{
    return rdoDown->isChecked();
}

void TdvFindDialog::Execute()
{
    show();
    // raise and activateWindow bring an already visible dialog forward; selecting the old text
    // lets new typing replace it.
    raise();
    activateWindow();
    txtFind->setFocus();
    txtFind->selectAll();
}

void TdvFindDialog::UpdateButtons()
{
    // Nothing to find, nothing to press (as the system's dialogs do).
    const bool any = !txtFind->text().isEmpty();
    // The replace buttons exist only in the replace dialog, hence the null checks below.
    btnFindNext->setEnabled(any);
    if (btnReplace)
        btnReplace->setEnabled(any);
    if (btnReplaceAll)
        btnReplaceAll->setEnabled(any);
}
