/*
 * Builds and runs the application's message boxes from Windows-style flags, and maps the pressed
 * button back to a Windows button id. ShowMessageBox and MessageDlgWithChecks both flush pending
 * events first. They then either hand the request to the answerer set by SetMessageBoxAnswerer, or
 * build their widget (a QMessageBox, or a QDialog with check boxes) and run it through
 * ExecModalDialog, where a set dialog hook takes the place of exec. Button ids, standard buttons
 * and captions come from one table, read in both directions. The answerer and the hook are
 * function-local statics shared by every call and swapped through their setters.
 */
#include "dvmsgbox.h"

#include "dvapplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// One answerer for the whole program, created on first use; while it holds an empty function,
// boxes are really shown.
TMessageBoxAnswerer &Answerer()
{
    static TMessageBoxAnswerer answerer;
    return answerer;
}

// The hook ExecModalDialog calls instead of exec while it holds a function; created on first use
// like the answerer.
TModalDialogHook &DialogHook()
{
    static TModalDialogHook hook;
    return hook;
}

// Ties a Windows button id to the QMessageBox standard button used by CreateMessageBox and to the
// caption both dialogs show; text is UTF-8.
struct ButtonDef
{
    int id;
    QMessageBox::StandardButton standard;
    const char *text;
};

// Each id and each standard button appears once, so the table can be searched by either one;
// kButtons[0] is the OK entry that ButtonOf falls back on.
const ButtonDef kButtons[] = {
    {IDOK, QMessageBox::Ok, "OK"},
    {IDCANCEL, QMessageBox::Cancel, "キャンセル"},
    {IDABORT, QMessageBox::Abort, "中止(&A)"},
    {IDRETRY, QMessageBox::Retry, "再試行(&R)"},
    {IDIGNORE, QMessageBox::Ignore, "無視(&I)"},
    {IDYES, QMessageBox::Yes, "はい(&Y)"},
    {IDNO, QMessageBox::No, "いいえ(&N)"},
};

// Linear search by id; an id not in kButtons gives the OK entry rather than failing.
const ButtonDef &ButtonOf(int id)
{
    for (const ButtonDef &def : kButtons)
        if (def.id == id)
            return def;
    return kButtons[0];
}

// The buttons of the flags, in the order the box shows them.
QList<int> ButtonIds(unsigned flags)
{
    // Only the low four bits choose the buttons; any value without a case, including 6 to 15,
    // shows OK alone, the same as MB_OK.
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

// 0-based index of the default button (0 when the flags name none).
int DefaultButtonIndex(unsigned flags)
{
    // The default-button field sits in bits 8 to 11, so MB_DEFBUTTON3 (0x200) gives 2; callers
    // must check the index against the button count, since MB_DEFBUTTON4 can point past a
    // two-button set.
    return int((flags & MB_DEFMASK) >> 8);
}

// Adds the standard button so the box reports it through standardButton, then replaces Qt's
// caption with the table's text.
QPushButton *AddBoxButton(QMessageBox &box, int id)
{
    const ButtonDef &def = ButtonOf(id);
    QPushButton *button = box.addButton(def.standard);
    button->setText(QString::fromUtf8(def.text));
    return button;
}

void ProcessPendingEvents()
{
    // Lets queued events run before a modal box opens; skipped while no application object exists.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QWidget *DefaultParent()
{
    // Null when no window of the application is active, which gives a top-level box.
    return QApplication::activeWindow();
}

} // namespace

QSize GetAveCharSize(const QFont &font)
{
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QChar(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QChar(c);
    const QFontMetrics metrics(font);
    // Integer division of the summed advance: letters 520 pixels wide give 10; the height is the
    // font's full line height.
    return QSize(metrics.horizontalAdvance(letters) / 52, metrics.height());
}

// Walks Format once, copying plain characters, turning "%%" into "%" and replacing each other
// conversion with the next Arg in order. A conversion with no Arg left gets an empty QVariant, so
// it prints 0, 0.00 or nothing.
QString FormatMessageText(const QString &Format, const QVariantList &Args)
{
    QString result;
    int next = 0;
    for (qsizetype i = 0; i < Format.size(); ++i) {
        const QChar c = Format.at(i);
        // A lone "%" as the last character is copied as is.
        if (c != u'%' || i + 1 >= Format.size()) {
            result += c;
            continue;
        }
        if (Format.at(i + 1) == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        // %[-][width][.precision]type
        qsizetype j = i + 1;
        const bool left = j < Format.size() && Format.at(j) == u'-';
        if (left)
            ++j;
        // Width and precision are plain decimal digits; a "*" is taken as the type letter and
        // prints the argument as text.
        int width = 0;
        while (j < Format.size() && Format.at(j).isDigit())
            width = width * 10 + Format.at(j++).digitValue();
        int precision = -1;
        if (j < Format.size() && Format.at(j) == u'.') {
            precision = 0;
            ++j;
            while (j < Format.size() && Format.at(j).isDigit())
                precision = precision * 10 + Format.at(j++).digitValue();
        }
        // A spec cut off by the end of Format, such as a trailing "%-5", is copied literally and
        // consumes no argument.
        if (j >= Format.size()) {
            result += Format.mid(i);
            break;
        }
        const QVariant arg = next < Args.size() ? Args.at(next) : QVariant();
        // Every conversion, whatever its letter, consumes one argument.
        ++next;
        QString text;
        // The letter is lowered, so "%D" and "%X" work too; 'u' prints through the same signed
        // conversion as 'd'.
        switch (Format.at(j).toLower().unicode()) {
        case 'd':
        case 'u':
            text = QString::number(arg.toLongLong());
            break;
        case 'x':
            // Hex digits are upper-cased: 255 gives "FF".
            text = QString::number(arg.toLongLong(), 16).toUpper();
            break;
        case 'f':
        case 'n':
            // 'n' formats like 'f', with no grouping; without a precision two decimals are used,
            // so 3.14159 gives "3.14", and "%5.1f" gives "  3.1".
            text = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
            break;
        case 'e':
            text = QString::number(arg.toDouble(), 'e', precision < 0 ? 6 : precision);
            break;
        case 'g':
            text = QString::number(arg.toDouble(), 'g', precision < 0 ? 15 : precision);
            break;
        default: // 's' and anything else
            // Precision cuts text: "%.3s" of "abcdef" gives "abc".
            text = arg.toString();
            if (precision >= 0)
                text.truncate(precision);
            break;
        }
        // Width only pads with blanks and never cuts: "%-5d" of 42 gives "42   ", "%5d" gives "
        // 42"; a longer text stays whole.
        if (text.size() < width)
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        result += text;
        i = j;
    }
    return result;
}

// The caller owns the returned box. Plain-text format makes markup in a message show literally.
QMessageBox *CreateMessageBox(const QString &Text, unsigned Flags, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setWindowTitle(ApplicationTitle());
    box->setText(Text);
    box->setTextFormat(Qt::PlainText);
    // Only the icon bits decide; a value without a case, 0 included, shows no icon.
    switch (Flags & MB_ICONMASK) {
    case MB_ICONERROR:
        box->setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box->setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box->setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    const QList<int> ids = ButtonIds(Flags);
    QList<QPushButton *> buttons;
    for (int id : ids)
        buttons << AddBoxButton(*box, id);
    const int defaultIndex = DefaultButtonIndex(Flags);
    // A default index past the button list falls back to the first button: MB_DEFBUTTON3 with
    // MB_YESNO gives Yes.
    box->setDefaultButton(buttons.value(defaultIndex < buttons.size() ? defaultIndex : 0));
    // Escape answers Cancel when there is one, or the single button of an OK box; Yes/No and
    // Abort/Retry/Ignore get no escape button from here.
    if (ids.contains(IDCANCEL))
        box->setEscapeButton(buttons.at(ids.indexOf(IDCANCEL)));
    else if (ids.size() == 1)
        box->setEscapeButton(buttons.first());
    return box;
}

int MessageBoxResult(const QMessageBox &box)
{
    QAbstractButton *clicked = box.clickedButton();
    // A box closed without a pressed button counts as Cancel.
    if (!clicked)
        return IDCANCEL;
    const QMessageBox::StandardButton standard = box.standardButton(clicked);
    // Reverse lookup through kButtons; a standard button not in the table also gives IDCANCEL.
    for (const ButtonDef &def : kButtons)
        if (def.standard == standard)
            return def.id;
    return IDCANCEL;
}

int ShowMessageBox(const QString &Text, unsigned Flags)
{
    ProcessPendingEvents();
    // With an answerer set nothing is shown; its answer is returned as given, and the call carries
    // no check entries.
    if (Answerer())
        return Answerer()({Text, Flags, ApplicationTitle(), nullptr});
    QMessageBox *box = CreateMessageBox(Text, Flags, DefaultParent());
    ExecModalDialog(*box);
    const int result = MessageBoxResult(*box);
    // Deleted only after MessageBoxResult has read the clicked button.
    delete box;
    return result;
}

int ShowMessageFmt(const QString &Format, const QVariantList &Args, unsigned Flags)
{
    return ShowMessageBox(FormatMessageText(Format, Args), Flags);
}

namespace {

// The dialog of MessageDlgWithChecks; it changes only how reject behaves, using the escape button
// that CreateCheckMessageDialog sets once the buttons exist.
class TCheckMessageDialog : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // QDialog::closeEvent calls reject; the flag tells reject that the call comes from closing
        // the window, not from Escape, and it is cleared again afterwards.
        m_closing = true;
        QDialog::closeEvent(event);
        m_closing = false;
    }
    void reject() override
    {
        // Escape presses the cancel button (or no, or OK, as a message dialog does); closing by
        // the window's close button counts as Cancel.
        if (escape && !m_closing) {
            escape->click();
            return;
        }
        // With no escape button, as for Abort/Retry/Ignore, Escape also ends with IDCANCEL.
        done(IDCANCEL);
    }

private:
    bool m_closing = false;

public:
    // Null until CreateCheckMessageDialog picks one.
    QPushButton *escape = nullptr;
};

} // namespace

// The caller owns the dialog. Object names Image, Message and CheckN, and the ButtonId and
// DialogType properties, let callers and hooks find the parts. MessageDlgWithChecks reads the
// boxes back by the CheckN names, so the two must stay in step.
QDialog *CreateCheckMessageDialog(const QString &Text, unsigned Flags, const TCheckEntries &Checks,
                                  QWidget *parent)
{
    auto *dialog = new TCheckMessageDialog(parent);
    dialog->setWindowTitle(ApplicationTitle());
    dialog->setModal(true);
    auto *layout = new QGridLayout(dialog);

    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    QString iconName = QStringLiteral("information");
    // Unlike the message box, a missing or unknown icon flag shows the information icon here.
    switch (Flags & MB_ICONMASK) {
    case MB_ICONWARNING:
        pixmap = QStyle::SP_MessageBoxWarning;
        iconName = QStringLiteral("warning");
        break;
    case MB_ICONERROR:
        pixmap = QStyle::SP_MessageBoxCritical;
        iconName = QStringLiteral("error");
        break;
    case MB_ICONQUESTION:
        pixmap = QStyle::SP_MessageBoxQuestion;
        iconName = QStringLiteral("confirmation");
        break;
    default:
        break;
    }
    auto *icon = new QLabel(dialog);
    icon->setObjectName(QStringLiteral("Image"));
    icon->setProperty("DialogType", iconName);
    const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog->style()->standardIcon(pixmap).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    // The icon spans the text row and every check-box row; the buttons take the row after the last
    // check box.
    layout->addWidget(icon, 0, 0, 1 + int(Checks.size()), 1);

    auto *message = new QLabel(Text, dialog);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(false);
    layout->addWidget(message, 0, 1);

    for (qsizetype n = 0; n < Checks.size(); ++n) {
        auto *box = new QCheckBox(Checks.at(n).Caption, dialog);
        box->setObjectName(QStringLiteral("Check%1").arg(n));
        // An entry with a null Checked pointer starts unchecked.
        box->setChecked(Checks.at(n).Checked && *Checks.at(n).Checked);
        layout->addWidget(box, int(1 + n), 1);
    }

    auto *buttonBox = new QDialogButtonBox(dialog);
    const QList<int> ids = ButtonIds(Flags);
    QList<QPushButton *> buttons;
    for (int id : ids) {
        auto *button = new QPushButton(QString::fromUtf8(ButtonOf(id).text), buttonBox);
        button->setProperty("ButtonId", id);
        // With autoDefault off, Enter presses only the button marked default below, not whichever
        // button has focus.
        button->setAutoDefault(false);
        buttonBox->addButton(button, QDialogButtonBox::ActionRole);
        // Every button ends the dialog with its own id as the result code.
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, id] { dialog->done(id); });
        buttons << button;
    }
    layout->addWidget(buttonBox, int(1 + Checks.size()), 0, 1, 2, Qt::AlignCenter);

    // Escape goes to the first of Cancel, No and OK that the dialog has, so Yes/No answers No on
    // Escape.
    for (int candidate : {IDCANCEL, IDNO, IDOK})
        if (ids.contains(candidate)) {
            dialog->escape = buttons.at(ids.indexOf(candidate));
            break;
        }

    const int defaultIndex = DefaultButtonIndex(Flags);
    // Index 0 and an index past the buttons both take the else branch, making the first button
    // default.
    if (defaultIndex > 0 && defaultIndex < buttons.size()) {
        // The default button comes first in tab order, the buttons before it move behind.
        QPushButton *def = buttons.at(defaultIndex);
        def->setDefault(true);
        QWidget *previous = def;
        // For Yes/No/Cancel with MB_DEFBUTTON2 the tab order becomes No, Cancel, Yes.
        for (qsizetype i = defaultIndex + 1; i < buttons.size(); ++i) {
            QWidget::setTabOrder(previous, buttons.at(i));
            previous = buttons.at(i);
        }
        for (qsizetype i = 0; i < defaultIndex; ++i) {
            QWidget::setTabOrder(previous, buttons.at(i));
            previous = buttons.at(i);
        }
        def->setFocus();
    } else {
        buttons.first()->setDefault(true);
        buttons.first()->setFocus();
    }
    return dialog;
}

int MessageDlgWithChecks(const QString &Text, unsigned Flags, const TCheckEntries &Checks)
{
    ProcessPendingEvents();
    // The answerer gets the entries themselves and may write through their Checked pointers; the
    // read-back below does not run then.
    if (Answerer())
        return Answerer()({Text, Flags, ApplicationTitle(), &Checks});
    QDialog *dialog = CreateCheckMessageDialog(Text, Flags, Checks, DefaultParent());
    // Sized before it is shown so that it can be centred on the primary screen's available area.
    dialog->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    int result = ExecModalDialog(*dialog);
    // A result outside IDOK..IDNO, such as 0 returned by a dialog hook, becomes IDCLOSE.
    if (result < IDOK || result > IDNO)
        result = IDCLOSE;
    // States are written back only for entries with a Checked pointer, whichever button ended the
    // dialog, Cancel included.
    for (qsizetype n = 0; n < Checks.size(); ++n) {
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("Check%1").arg(n));
        if (box && Checks.at(n).Checked)
            *Checks.at(n).Checked = box->isChecked();
    }
    delete dialog;
    return result;
}

// Moves the current answerer out and installs the new one; an empty function turns answering off.
// TScopedMessageBoxAnswerer restores the returned one.
TMessageBoxAnswerer SetMessageBoxAnswerer(TMessageBoxAnswerer answerer)
{
    TMessageBoxAnswerer previous = std::move(Answerer());
    Answerer() = std::move(answerer);
    return previous;
}

int ExecModalDialog(QDialog &dialog)
{
    // A set hook replaces exec entirely; the dialog is not shown by this call, and the hook's
    // return is the result code.
    if (DialogHook())
        return DialogHook()(dialog);
    return dialog.exec();
}

TModalDialogHook SetModalDialogHook(TModalDialogHook hook)
{
    TModalDialogHook previous = std::move(DialogHook());
    DialogHook() = std::move(hook);
    return previous;
}
