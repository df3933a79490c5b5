/*
 * Builds and runs a modal string editor: a memo with OK and Cancel below it, centred on the main
 * window. On each Execute the dialog's geometry is read from a registry key and written back to
 * it. Execute copies the text in, runs the dialog, and copies the text back only when it is
 * accepted; the geometry is saved whatever the result. The first Show or WindowActivate event
 * moves the caret to the end of the text, and it does so only once.
 */
#include "fmemo.h"

#include "controls/dvdisplay.h"
#include "controls/dvimages.h"
#include "controls/dvmemo.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "mainwin/fmain.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmMemo::TfrmMemo(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMemo"));
    setWindowTitle(QStringLiteral("文字列の編集"));
    setWindowIcon(imgMain().icon(93));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    txtComment = new TdvMemo(this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter and Tab belong to the text; the buttons are pressed by the mouse or Alt keys.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(txtComment, 1);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfrmMemo::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMemo::btnCancelClick);
    resize(520, 360);
    // Centred on the main window.
    const QWidget *center = frmMain ? static_cast<QWidget *>(frmMain) : owner;
    const QRect area = center ? center->frameGeometry()
                              : QGuiApplication::primaryScreen()->availableGeometry();
    move(area.center() - rect().center());
}

QString TfrmMemo::LayoutKey()
{
    // Execute reads and writes the geometry under this same key.
    return QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\COMMENT");
}

void TfrmMemo::btnOkClick()
{
    accept();
}

void TfrmMemo::btnCancelClick()
{
    reject();
}

void TfrmMemo::FormActivate()
{
    // SCI_DOCUMENTEND puts the caret after the last character and scrolls it into view.
    txtComment->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
}

bool TfrmMemo::event(QEvent *event)
{
    // m_activated lets FormActivate run on the first of these events only. A later reactivation
    // therefore leaves the caret where the user put it.
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        && !m_activated) {
        m_activated = true;
        FormActivate();
    }
    return QDialog::event(event);
}

int TfrmMemo::Execute(QString &text)
{
    // The dialog lives on the stack for the length of the call. Its parent is the main window, or
    // the active window when there is no main window.
    TfrmMemo dialog(frmMain ? static_cast<QWidget *>(frmMain) : QApplication::activeWindow());
    TdvRegistry &registry = *AppRegistry;
    // Saved geometry is applied only when the key exists and opens read-only. Each of the four
    // values falls back to the dialog's current one when it is missing, so a partly written key
    // still gives a whole rectangle.
    if (registry.KeyExists(LayoutKey()) && registry.OpenKeyReadOnly(LayoutKey())) {
        const QRect g = dialog.geometry();
        dialog.setGeometry(registry.ReadIntegerDef(QStringLiteral("Left"), g.left()),
                           registry.ReadIntegerDef(QStringLiteral("Top"), g.top()),
                           registry.ReadIntegerDef(QStringLiteral("Width"), g.width()),
                           registry.ReadIntegerDef(QStringLiteral("Height"), g.height()));
        registry.CloseKey();
    }
    ApplyDisplaySettings(dialog.txtComment);
    dialog.txtComment->setText(text);
    const int result = ExecModalDialog(dialog);
    // On Cancel, or when the window is closed, the caller's string is left untouched.
    if (result == QDialog::Accepted)
        text = dialog.txtComment->text();
    // The geometry is written back whether or not the dialog was accepted, so the next Execute
    // opens where this one was left.
    if (registry.OpenKey(LayoutKey(), true)) {
        const QRect g = dialog.geometry();
        registry.WriteInteger(QStringLiteral("Left"), g.left());
        registry.WriteInteger(QStringLiteral("Top"), g.top());
        registry.WriteInteger(QStringLiteral("Width"), g.width());
        registry.WriteInteger(QStringLiteral("Height"), g.height());
        registry.CloseKey();
    }
    return result;
}
