/*
 * Extended Qt input controls for data-entry forms: a line edit, a numeric edit built on it, a
 * combo box, a check box, a radio button and a list box. Each control overrides its event hooks to
 * move the focus on Return and, where WantArrow is set, on the arrow keys at the text's edges; it
 * hands Tab to its own key handler when WantTabs is set and saves its value on a real focus entry
 * when AutoSave is set. The text controls re-apply a forced letter case after every text change.
 * The numeric edit also strips its text to a number on each change, and then emits Change.
 */
#include "dvcontrols.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>

#include <cfenv>
#include <climits>
#include <cmath>

namespace {

// Return or the keypad's Enter (which carries the keypad modifier), without other modifiers.
bool IsReturnKey(const QKeyEvent *event)
{
    // Shift+Return or Ctrl+Enter do not count, so those keys keep their default handling; only the
    // keypad flag is masked off before the comparison.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A focus-in that enters the control: not the return of its window to the front nor the end
// of a popup, after which the control carries on where it was.
bool EntersControl(const QFocusEvent *event)
{
    // Without this test, switching back from another window would save the value again and
    // overwrite the baseline that IsChanged compares against.
    return event->reason() != Qt::ActiveWindowFocusReason
           && event->reason() != Qt::PopupFocusReason;
}

bool IsTabKeyPress(QEvent *event)
{
    // Only key presses count; a Tab release or a shortcut override falls through to the base
    // handler.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// The background follows the enabled state: the window colour, or the button face.
void ApplyEnabledColour(QWidget *widget)
{
    // The colour comes from the application's palette for this widget class, not from the current
    // one, so repeated enable changes do not compound. All three colour groups get it, so a
    // disabled control shows the button face and not the style's disabled base.
    QPalette palette = widget->palette();
    const QPalette standard = QApplication::palette(widget);
    const QColor colour = widget->isEnabled() ? standard.color(QPalette::Active, QPalette::Base)
                                              : standard.color(QPalette::Active, QPalette::Button);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    widget->setPalette(palette);
}

QString ApplyCase(const QString &text, int charCase)
{
    switch (charCase) {
    case ecUpperCase:
        return text.toUpper();
    case ecLowerCase:
        return text.toLower();
    default:
        return text;
    }
}

void ForceCase(QLineEdit *edit, int charCase)
{
    if (!edit || charCase == ecNormal)
        return;
    const QString converted = ApplyCase(edit->text(), charCase);
    // This early return ends the recursion: setText emits textChanged again, which calls back here
    // with text that already has the right case.
    if (converted == edit->text())
        return;
    const int cursor = edit->cursorPosition();
    edit->setText(converted);
    // The cursor is clamped to the new length, because a case change can alter the length of some
    // strings.
    edit->setCursorPosition(qMin(cursor, int(converted.size())));
}

} // namespace

bool IsBlankText(const QString &text)
{
    // Every character is tested, not only the ends: code points up to and including the space
    // count as blank, so "\t \n" is blank and " a " is not.
    for (QChar c : text)
        if (c.unicode() > u' ')
            return false;
    return true;
}

long double TextToFloatDef(const QString &S, long double Default)
{
    const QLocale locale;
    const QString text = S.trimmed();
    // For example, with a locale that groups with "," and marks decimals with ".", "1,234.5" gives
    // Default instead of 1234.5.
    if (text.contains(locale.groupSeparator()))
        return Default; // thousands separators make no number
    bool ok = false;
    // The text is read as a double, so the long double result has only double precision;
    // infinities and NaN give Default.
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return Default;
    return value;
}

// --- TdvStrEdit ---------------------------------------------------------------------------------

TdvStrEdit::TdvStrEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // This connection runs for every text change, including the ones that SetCharCase and
    // ForceCase cause themselves.
    connect(this, &QLineEdit::textChanged, this, [this] { applyCharCase(); });
}

void TdvStrEdit::SetCharCase(int charCase)
{
    m_charCase = charCase;
    applyCharCase();
}

void TdvStrEdit::applyCharCase()
{
    ForceCase(this, m_charCase);
}

bool TdvStrEdit::event(QEvent *event)
{
    if (WantTabs && IsTabKeyPress(event)) {
        // QWidget::event would otherwise use Tab to move the focus before keyPressEvent sees it.
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QLineEdit::event(event);
}

void TdvStrEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (AutoSave && EntersControl(event))
        SaveValue();
}

void TdvStrEdit::keyPressEvent(QKeyEvent *event)
{
    if (WantReturns && IsReturnKey(event)) {
        // The key is accepted and consumed, so the line edit never gets Return and returnPressed
        // is not emitted.
        focusNextPrevChild(true);
        event->accept();
        return;
    }
    if (WantArrow && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            // Left leaves only from position 0 with no selection. Right leaves only when the
            // cursor is at the end, even with a selection. In both cases the key still reaches
            // QLineEdit afterwards.
            if (cursorPosition() == 0 && !hasSelectedText())
                focusNextPrevChild(false);
            break;
        case Qt::Key_Up:
            focusNextPrevChild(false);
            break;
        case Qt::Key_Right:
            if (cursorPosition() == text().size())
                focusNextPrevChild(true);
            break;
        case Qt::Key_Down:
            focusNextPrevChild(true);
            break;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TdvStrEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        ApplyEnabledColour(this);
}

// --- TdvNumEdit ---------------------------------------------------------------------------------

TdvNumEdit::TdvNumEdit(QWidget *parent)
    : TdvStrEdit(parent)
{
    // This connection is made after the one in TdvStrEdit, so on each change the case is forced
    // first and the number filter runs next.
    connect(this, &QLineEdit::textChanged, this, [this] { filterText(); });
}

QString TdvNumEdit::FilterNumber(const QString &text, bool allowMinus)
{
    QString result;
    bool pointKept = false;
    // The scan runs from the end, so the last point typed is the one kept. For example, "1.2.3-"
    // becomes "12.3", and "-12.3" when minus signs are allowed.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9') {
            result.prepend(c);
        } else if (c == u'.' && !pointKept) {
            result.prepend(c);
            pointKept = true;
        }
    }
    if (allowMinus && text.contains(u'-'))
        result.prepend(u'-');
    return result;
}

void TdvNumEdit::filterText()
{
    // FilterNumber is a static method, so this filter needs no state of its own; the cursor is
    // clamped because the filtered text can only be shorter.
    const QString filtered = FilterNumber(text(), AllowMinus);
    if (filtered != text()) {
        const int cursor = cursorPosition();
        setText(filtered); // notifies again, with the clean text
        setCursorPosition(qMin(cursor, int(filtered.size())));
    }
    emit Change();
}

long double TdvNumEdit::GetAsFloat() const
{
    return TextToFloatDef(text(), 0);
}

int TdvNumEdit::GetAsInteger() const
{
    // The rounding mode is set to nearest for the call and then restored, so a mode left by other
    // code does not change the result: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double rounded = std::nearbyint(GetAsFloat());
    std::fesetround(saved);
    // Values beyond the int range are clamped rather than converted, so "1e20" gives INT_MAX.
    if (rounded >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<long double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

void TdvNumEdit::SetAsInteger(int Value)
{
    if (Value == 0 && text().isEmpty())
        return;
    // The setText runs through the number filter, which leaves a decimal integer unchanged.
    setText(QString::number(Value));
}

void TdvNumEdit::focusInEvent(QFocusEvent *event)
{
    TdvStrEdit::focusInEvent(event);
    // A return of the window or the end of a popup keeps the cursor and selection where they were.
    if (!EntersControl(event))
        return;
    // After the mouse press that may follow the focus.
    QTimer::singleShot(0, this, [this] {
        // The focus may have moved on before the deferred call runs, and then the selection is
        // left alone.
        if (hasFocus())
            selectAll();
    });
    selectAll();
}

// --- TdvComboBox --------------------------------------------------------------------------------

TdvComboBox::TdvComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // The drop-down list shows up to 20 items before it scrolls.
    setMaxVisibleItems(20);
    connect(this, &QComboBox::editTextChanged, this, [this] { applyCharCase(); });
}

void TdvComboBox::SetText(const QString &text)
{
    if (isEditable()) {
        setEditText(text);
        return;
    }
    // The match is exact and case-sensitive; when no item matches, findText gives -1 and the box
    // is left with no current item.
    setCurrentIndex(findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void TdvComboBox::SetCharCase(int charCase)
{
    m_charCase = charCase;
    applyCharCase();
}

void TdvComboBox::applyCharCase()
{
    ForceCase(lineEdit(), m_charCase);
}

// The edit of an editable combo box completes nothing on its own.
void TdvComboBox::prepareLineEdit()
{
    // Making the box editable can create a new line edit with a completer. Remembering which edit
    // was prepared lets a later call notice a new one and still strip its completer once.
    if (lineEdit() && lineEdit() != m_preparedEdit) {
        setCompleter(nullptr);
        m_preparedEdit = lineEdit();
    }
}

bool TdvComboBox::event(QEvent *event)
{
    if (WantTabs && IsTabKeyPress(event)) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QComboBox::event(event);
}

void TdvComboBox::showEvent(QShowEvent *event)
{
    prepareLineEdit();
    QComboBox::showEvent(event);
}

void TdvComboBox::focusInEvent(QFocusEvent *event)
{
    prepareLineEdit();
    QComboBox::focusInEvent(event);
    if (AutoSave && EntersControl(event))
        SaveValue();
}

void TdvComboBox::keyPressEvent(QKeyEvent *event)
{
    if (WantReturns && IsReturnKey(event)) {
        focusNextPrevChild(true);
        event->accept();
        return;
    }
    if (WantArrow && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A non-editable box has no cursor, so Left and Right always try to leave it.
        const QLineEdit *edit = isEditable() ? lineEdit() : nullptr;
        bool moved = false;
        if (event->key() == Qt::Key_Left
            && (!edit || (edit->cursorPosition() == 0 && !edit->hasSelectedText())))
            moved = focusNextPrevChild(false);
        else if (event->key() == Qt::Key_Right
                 && (!edit || edit->cursorPosition() == edit->text().size()))
            moved = focusNextPrevChild(true);
        if (moved) {
            // Leaving the box must not also step its list to another item.
            event->accept();
            return;
        }
    }
    // Up and Down are never taken here, so they keep stepping through the list items.
    QComboBox::keyPressEvent(event);
}

void TdvComboBox::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        ApplyEnabledColour(this);
}

// --- TdvCheckBox, TdvRadioButton ----------------------------------------------------------------

TdvCheckBox::TdvCheckBox(QWidget *parent)
    : QCheckBox(parent)
{}

// The check box and radio button share the text controls' Tab, Return and AutoSave handling but
// have no arrow handling.
TdvCheckBox::TdvCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{}

bool TdvCheckBox::event(QEvent *event)
{
    if (WantTabs && IsTabKeyPress(event)) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QCheckBox::event(event);
}

void TdvCheckBox::focusInEvent(QFocusEvent *event)
{
    QCheckBox::focusInEvent(event);
    if (AutoSave && EntersControl(event))
        SaveValue();
}

void TdvCheckBox::keyPressEvent(QKeyEvent *event)
{
    if (WantReturns && IsReturnKey(event)) {
        focusNextPrevChild(true);
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

TdvRadioButton::TdvRadioButton(QWidget *parent)
    : QRadioButton(parent)
{}

TdvRadioButton::TdvRadioButton(const QString &text, QWidget *parent)
    : QRadioButton(text, parent)
{}

bool TdvRadioButton::event(QEvent *event)
{
    if (WantTabs && IsTabKeyPress(event)) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QRadioButton::event(event);
}

void TdvRadioButton::focusInEvent(QFocusEvent *event)
{
    QRadioButton::focusInEvent(event);
    if (AutoSave && EntersControl(event))
        SaveValue();
}

void TdvRadioButton::keyPressEvent(QKeyEvent *event)
{
    if (WantReturns && IsReturnKey(event)) {
        focusNextPrevChild(true);
        event->accept();
        return;
    }
    QRadioButton::keyPressEvent(event);
}

// --- TdvListBox ---------------------------------------------------------------------------------

TdvListBox::TdvListBox(QWidget *parent)
    : QListWidget(parent)
{}

void TdvListBox::SelectText(int start, int end)
{
    // Only the select-all request (0, -1) acts; every other range is ignored, as is a
    // single-selection list.
    if (start != 0 || end != -1)
        return;
    const auto mode = selectionMode();
    if (mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection)
        selectAll();
}
