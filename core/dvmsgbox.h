// The message boxes of dvs. Every question, warning and notice goes through these routines, so
// that each box carries the application title as its caption. They take the Windows
// message-box flags (buttons, icon, default button) and return the Windows button ids.
#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QVariantList>

#include <functional>

class QDialog;
class QFont;
class QMessageBox;
class QWidget;

// Buttons (the low four bits).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
// Default button.
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFBUTTON4 = 0x300;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Button ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8; // the dialog with check boxes ended in any other way

// One check box of a dialog: its caption and the caller's variable that gives its first state
// and receives its final state.
struct TCheckEntry
{
    QString Caption;
    bool *Checked = nullptr;
};
using TCheckEntries = QList<TCheckEntry>;

// Shows Text in the message box titled with the application title; returns the pressed button.
int ShowMessageBox(const QString &Text, unsigned Flags);
// ShowMessageBox of Format with "%s", "%d" (and the other conversions) replaced by Args in order.
int ShowMessageFmt(const QString &Format, const QVariantList &Args, unsigned Flags);
// The message dialog with one check box per entry of Checks below the text. Returns the pressed
// button (IDOK .. IDNO; IDCLOSE for any other close) and writes the boxes' states back.
int MessageDlgWithChecks(const QString &Text, unsigned Flags, const TCheckEntries &Checks);

// Average width of the 52 letters A-Z, a-z and the line height of a font (dialog units).
QSize GetAveCharSize(const QFont &font);

// The formatting of ShowMessageFmt.
QString FormatMessageText(const QString &Format, const QVariantList &Args);

// --- Building blocks, also used by the tests --------------------------------------------------

// The message box ShowMessageBox shows (Japanese button texts, caption, icon, default button).
QMessageBox *CreateMessageBox(const QString &Text, unsigned Flags, QWidget *parent = nullptr);
// The button id of a closed box (IDCANCEL when it was closed without a button).
int MessageBoxResult(const QMessageBox &box);
// The dialog of MessageDlgWithChecks; its result code is the button id.
QDialog *CreateCheckMessageDialog(const QString &Text, unsigned Flags, const TCheckEntries &Checks,
                                  QWidget *parent = nullptr);

// --- Test hooks: tests never block on a modal box ---------------------------------------------

// What a box was asked to show.
struct TMessageBoxCall
{
    QString Text;
    unsigned Flags = 0;
    QString Caption;
    const TCheckEntries *Checks = nullptr; // MessageDlgWithChecks only; the answerer may tick them
};
using TMessageBoxAnswerer = std::function<int(const TMessageBoxCall &)>;
// While an answerer is set, ShowMessageBox and MessageDlgWithChecks show nothing and return its
// answer. Returns the previous answerer.
TMessageBoxAnswerer SetMessageBoxAnswerer(TMessageBoxAnswerer answerer);

// Runs a modal dialog: dialog.exec(), or the dialog hook when one is set (the hook gets the
// built dialog, may fill it and returns the result code). Every modal dialog of the controls
// goes through here.
int ExecModalDialog(QDialog &dialog);
using TModalDialogHook = std::function<int(QDialog &)>;
TModalDialogHook SetModalDialogHook(TModalDialogHook hook);

// Sets a hook for the lifetime of a scope and restores the previous one.
class TScopedMessageBoxAnswerer
{
public:
    explicit TScopedMessageBoxAnswerer(TMessageBoxAnswerer answerer)
        : m_previous(SetMessageBoxAnswerer(std::move(answerer)))
    {}
    ~TScopedMessageBoxAnswerer() { SetMessageBoxAnswerer(std::move(m_previous)); }
    TScopedMessageBoxAnswerer(const TScopedMessageBoxAnswerer &) = delete;
    TScopedMessageBoxAnswerer &operator=(const TScopedMessageBoxAnswerer &) = delete;

private:
    TMessageBoxAnswerer m_previous;
};

class TScopedModalDialogHook
{
public:
    explicit TScopedModalDialogHook(TModalDialogHook hook)
        : m_previous(SetModalDialogHook(std::move(hook)))
    {}
    ~TScopedModalDialogHook() { SetModalDialogHook(std::move(m_previous)); }
    TScopedModalDialogHook(const TScopedModalDialogHook &) = delete;
    TScopedModalDialogHook &operator=(const TScopedModalDialogHook &) = delete;

private:
    TModalDialogHook m_previous;
};
