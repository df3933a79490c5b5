/*
 * Implements the grid's in-place line editor and the parser for pasted multi-record text. The
 * editor loads its text, style, read-only state and font from the grid in UpdateContents and hands
 * each user edit back through SetEditText. Every path that changes text (keys, input method,
 * paste, cut, delete) first asks the grid's CanEditModify. Keys reach the grid's EditorKeyDown
 * before the line edit sees them, and Tab is caught in event() so that it takes the same path.
 * Clipboard commands act on the grid's selected records when there are any, and text separated by
 * TAB or CR LF is pasted as new records through ParsePastedRecords.
 */
#include "dvdbgrid.h"

#include "core/dvwaitcursor.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>

#include <algorithm>

// Example: the text a, TAB, "b TAB c", CR LF, d gives two records: [a, b TAB c] and [d]. The
// missing CR LF after d is added first, so the last record is closed like the others.
QList<QStringList> ParsePastedRecords(const QString &input)
{
    QString text = input;
    if (!text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    const qsizetype length = text.size();
    // A value [begin, end): a quoted one is read up to its closing quote, doubled quotes as
    // one; any other as it stands.
    const auto valueOf = [&text](qsizetype begin, qsizetype end) {
        if (end <= begin || text.at(begin) != u'"')
            return text.mid(begin, end - begin);
        QString value;
        for (qsizetype i = begin + 1; i < end; ++i) {
            if (text.at(i) == u'"') {
                if (i + 1 < end && text.at(i + 1) == u'"') {
                    value += u'"';
                    ++i;
                    continue;
                }
                break;
            }
            value += text.at(i);
        }
        return value;
    };
    QList<QStringList> records;
    QStringList record;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            if (!quoted) {
                // A quote opens a quoted value only as the first character of a value; anywhere
                // else it is kept as an ordinary character.
                quoted = i == start;
            } else if (i + 1 < length && text.at(i + 1) == u'"') {
                ++i; // a doubled quote inside the value
            } else {
                quoted = false;
            }
            continue;
        }
        if (quoted)
            continue;
        if (c == u'\t') {
            record << valueOf(start, i);
            start = i + 1;
        } else if (c == u'\n') {
            // The CR before the LF is left out of the value. A lone LF also ends the record, and
            // an empty value before it yields an empty string.
            const qsizetype end = i > start && text.at(i - 1) == u'\r' ? i - 1 : i;
            record << valueOf(start, end);
            records << record;
            record.clear();
            start = i + 1;
        }
    }
    return records;
}

// ---------------------------------------------------------------- TDBGridInplaceEdit

TDBGridInplaceEdit::TDBGridInplaceEdit(TdvCustomDBGrid *grid)
    : QLineEdit(grid->viewport())
    , m_grid(grid)
{
    setObjectName(QStringLiteral("InplaceEditor"));
    setFrame(false);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // A right click belongs to the grid's popup menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    // The parts get two callbacks: their button calls EditButtonClick, and their list calls
    // CloseUp with whether the choice is accepted.
    m_parts = new TInplaceEditParts(this, [this] { EditButtonClick(); },
                                    [this](bool accept) { CloseUp(accept); });
    // m_loading is set while UpdateContents loads the grid's own text, and while it is set nothing
    // is written back to the grid.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_loading)
            m_grid->SetEditText(text);
    });
}

TDBGridInplaceEdit::~TDBGridInplaceEdit() = default;

void TDBGridInplaceEdit::SetEditStyle(TEditStyle style)
{
    m_editStyle = style;
    m_parts->SetStyle(style);
    // Leaving the pick-list style closes an open list without taking its entry.
    if (style != esPickList && ListVisible())
        CloseUp(false);
}

void TDBGridInplaceEdit::resizeEvent(QResizeEvent *event)
{
    // The base resize runs first, so the button is placed against the new size.
    QLineEdit::resizeEvent(event);
    m_parts->PlaceButton();
}

void TDBGridInplaceEdit::UpdateContents()
{
    m_loading = true;
    setText(m_grid->GetEditText());
    m_loading = false;
    SetEditStyle(m_grid->GetEditStyle());
    setReadOnly(!m_grid->CanEditField());
    // An index outside the items leaves the alignment and DropDownRows as they were and only
    // applies the grid's font.
    const int index = m_grid->GetSelectedIndex();
    const TFieldItemCollection &items = m_grid->Items();
    if (index >= 0 && index < items.Count()) {
        const TFieldItem *item = items.Item(index);
        setFont(item->Font());
        setAlignment(item->Alignment() | Qt::AlignVCenter);
        DropDownRows = item->DropDownRows;
    } else {
        setFont(m_grid->font());
    }
}

bool TDBGridInplaceEdit::ListVisible() const
{
    return m_parts->ListVisible();
}

void TDBGridInplaceEdit::DropDown()
{
    if (ListVisible())
        return;
    const int index = m_grid->GetSelectedIndex();
    TFieldItemCollection &items = m_grid->Items();
    if (index < 0 || index >= items.Count())
        return;
    const QStringList entries = items.Item(index)->PickList();
    // The entry equal to the current text is preselected; the index is -1 when no entry matches.
    m_parts->ShowList(entries, int(entries.indexOf(text())), DropDownRows);
}

void TDBGridInplaceEdit::CloseUp(bool accept)
{
    int index = -1;
    // Nothing happens unless the parts report that a list was hidden; index then holds the chosen
    // row.
    if (!m_parts->HideList(index))
        return;
    QListWidget *list = m_parts->List();
    // An entry is taken only when accepted, in range, and the field may be modified. It is then
    // written to the grid and selected.
    if (accept && index >= 0 && index < list->count() && m_grid->CanEditModify()) {
        setText(list->item(index)->text());
        m_grid->SetEditText(text());
        selectAll();
    }
    if (isVisible())
        setFocus();
}

void TDBGridInplaceEdit::EditButtonClick()
{
    // In pick-list style the button toggles the list; in any other style it raises the grid's
    // OnEditButtonClick, if one is set.
    if (m_editStyle == esPickList) {
        if (ListVisible())
            CloseUp(false);
        else
            DropDown();
        return;
    }
    if (m_grid->OnEditButtonClick)
        m_grid->OnEditButtonClick(m_grid);
}

bool TDBGridInplaceEdit::event(QEvent *event)
{
    // Tab belongs to the grid, not to the focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // QWidget::event would use Tab and Backtab to move focus. Calling keyPressEvent directly
        // lets the grid's EditorKeyDown take them instead.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

// Counts as modifying: Backspace, Delete, undo, redo, and any key whose text starts with a
// printable character without Ctrl or Alt. Typing a modifies; Ctrl+C does not.
bool TDBGridInplaceEdit::Modifies(const QKeyEvent *event) const
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    // While the pick list is open, the editor ignores keys.
    if (ListVisible())
        return;
    if (m_editStyle == esPickList && event->key() == Qt::Key_Down
        && (event->modifiers() & Qt::AltModifier)) {
        DropDown();
        return;
    }
    // The grid gets each key before the line edit does; a key the grid handles goes no further.
    if (m_grid->EditorKeyDown(event)) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (Modifies(event) && !m_grid->CanEditModify()) {
        event->accept();
    } else {
        // Returns before the final accept, so the base class decides whether the event is
        // accepted.
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TDBGridInplaceEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Composing or committing text is dropped when the field may not be modified; an event with
    // neither string passes through.
    if ((!event->commitString().isEmpty() || !event->preeditString().isEmpty())
        && !m_grid->CanEditModify()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TDBGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    // With an OnDblClick handler set, the double click goes to the grid instead of selecting a
    // word.
    if (m_grid->OnDblClick) {
        m_grid->EditorDoubleClick();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void TDBGridInplaceEdit::copy()
{
    // With selected records, the grid copies those records; otherwise the editor's selected text
    // is copied.
    if (m_grid->SelectedRecords().GetCount() > 0)
        m_grid->copy();
    else
        QLineEdit::copy();
}

void TDBGridInplaceEdit::paste()
{
    if (!m_grid->CanEditModify())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    // Text holding CR LF or a TAB is taken as records. Any other text is pasted into the editor,
    // and the result is written to the grid.
    if (!text.contains(QLatin1String("\r\n")) && !text.contains(u'\t')) {
        QLineEdit::paste();
        m_grid->SetEditText(this->text());
        return;
    }
    PasteRecords(text);
}

void TDBGridInplaceEdit::cut()
{
    if (!m_grid->CanEditModify())
        return;
    QLineEdit::cut();
    m_grid->SetEditText(text());
}

void TDBGridInplaceEdit::removeSelectedText()
{
    if (!m_grid->CanEditModify())
        return;
    // With selected records, delete removes those records instead of text.
    if (m_grid->SelectedRecords().GetCount() > 0) {
        ClearRecords();
        return;
    }
    if (hasSelectedText()) {
        del();
        m_grid->SetEditText(text());
    }
}

void TDBGridInplaceEdit::selectAll()
{
    // With no text selected and the cursor at the end (which is always so for empty text), select
    // all selects every record; otherwise it selects the editor's text.
    if (!hasSelectedText() && cursorPosition() == text().size())
        m_grid->SelectAllRecords();
    else
        QLineEdit::selectAll();
}

void TDBGridInplaceEdit::PasteRecords(const QString &text)
{
    RowSet *set = m_grid->DataSet();
    if (!set)
        return;
    const QList<QStringList> records = ParsePastedRecords(text);
    // The wait cursor lasts until the method ends. Controls stay disabled during the inserts and
    // are enabled again whether or not a step throws.
    TWaitCursor wait;
    set->disableControls();
    try {
        set->insert();
        for (const QStringList &record : records) {
            // Values go to fields by position: extra values are dropped, and fields beyond the
            // values are left as they are. A record of 3 values in a 2-field set fills only fields
            // 0 and 1.
            const int count = std::min(int(record.size()), set->fieldCount());
            for (int i = 0; i < count; ++i)
                set->setText(i, record.at(i));
            set->insert(); // posts the record before it
        }
    } catch (...) {
        set->enableControls();
        throw;
    }
    set->enableControls();
}

void TDBGridInplaceEdit::ClearRecords()
{
    m_grid->DeleteSelectedRecords(true);
}
