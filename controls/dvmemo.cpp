// The SQL editor: settings, word rules, caret helpers, undo and redo, marks and ruler, and
// the editor's side of the completion popup.
//
// Word rules. Eighteen characters delimit words: blank, "(", ")", "%", ";", ".", ",", "+", "-",
// "<", ">", "{", "}", the double and the single quote, carriage return, line feed and tab.
// The word before the caret uses the same set without the dot, so that a dotted name is one
// word. Delimiters are ASCII, so a byte of a multi-byte character never delimits and every
// scan steps over whole characters.
#include "dvmemo.h"

#include "dvdisplay.h"
#include "dvwincolor.h"

#include "core/dvglobals.h"
#include "core/dvparse.h"
#include "core/dvreserved.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <mutex>

// The one macro list that ApplyEditorSettings hands to every editor it reaches, so a macro
// recorded in one editor can be played in another.
TdvMacroList GlobalMacroList;

namespace {

// Fixed settings of every editor.
constexpr int kLineNumberDigits = 5;
constexpr int kLineNumberPadding = 2; // left and right of the numbers
constexpr int kTextMargin = 2;        // left of the text
// Indicator numbers of the two layers of a search hit: a box behind the text and a text colour.
constexpr int kSearchBackIndicator = 8;
constexpr int kSearchForeIndicator = 9;

// The delimiter test of the word rules. With dotDelimits false, "a.b" stays one word; with it
// true, the dot splits it.
bool IsWordDelimiter(char c, bool dotDelimits)
{
    switch (c) {
    case ' ':
    case '(':
    case ')':
    case '%':
    case ';':
    case ',':
    case '+':
    case '-':
    case '<':
    case '>':
    case '{':
    case '}':
    case '"':
    case '\'':
    case '\r':
    case '\n':
    case '\t':
        return true;
    case '.':
        return dotDelimits;
    default:
        return false;
    }
}

// The keys that move the caret, which extend a box selection with Shift.
bool IsCaretKey(int key)
{
    // Shift with one of these keys is re-sent as a rectangular extend while box selection is on.
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// The modifier with which a mouse drag selects a rectangle in the editor component: Control
// (window managers keep Alt drags for themselves), Alt on macOS.
Qt::KeyboardModifiers RectangularModifier()
{
#if defined(Q_OS_MACOS)
    return Qt::AltModifier;
#else
    return Qt::ControlModifier;
#endif
}

// The option store's values, or the defaults before LoadOptions has run.
TdvEditorOption CurrentEditorValues()
{
    // An option set equal to a default-constructed TdvEditorOption counts as not yet loaded.
    if (EditorOption == TdvEditorOption())
        return DefaultEditorOption();
    return EditorOption;
}

QStringList CurrentKeywords()
{
    // When the reserved words are not loaded, the built-in list is built and sorted again on each
    // call.
    if (!ReservedWords.isEmpty())
        return ReservedWords;
    QStringList words;
    FillReservedWords(words);
    words.sort(Qt::CaseInsensitive);
    return words;
}

struct TEditorEnvironment
{
    // Guarded pointers: a settings holder or menu that has been deleted reads as null, and the
    // editors then fall back to their own.
    QPointer<TdvMemoProp> Settings;
    QPointer<QMenu> Menu;
};

TEditorEnvironment &Environment()
{
    static TEditorEnvironment environment;
    return environment;
}

// The settings holder of editors outside a main window (tests, tools).
TdvMemoProp &FallbackSettings()
{
    // Created on first use and never deleted, so it outlives every editor connected to it.
    static auto *settings = new TdvMemoProp;
    return *settings;
}

// The hook registered with the display settings. For a TdvMemo it applies the main window's
// settings holder (or the fallback), the shared popup menu and the global macro list, then returns
// true; for any other widget it returns false.
bool ApplyEditorSettings(QWidget *control)
{
    auto *memo = qobject_cast<TdvMemo *>(control);
    if (!memo)
        return false;
    TdvMemoProp *settings = Environment().Settings;
    (settings ? *settings : FallbackSettings()).AssignTo(memo);
    memo->SetPopupMenu(Environment().Menu);
    memo->MacroList = &GlobalMacroList;
    return true;
}

QColor ColorOr(int value, const QColor &fallback)
{
    const QColor color = WinColorToQColor(value);
    return color.isValid() ? color : fallback;
}

// The column ruler above the text: a tick per column, a number every RulerSize columns and
// the caret's column marked.
class TdvMemoRuler : public QWidget
{
public:
    // A child of the editor that fills the strip left free by the viewport's top margin.
    explicit TdvMemoRuler(TdvMemo *memo)
        : QWidget(memo)
        , m_memo(memo)
    {
        QFont small = font();
        small.setPointSize(7);
        setFont(small);
        // The ruler paints its whole area, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // One line of the ruler's 7-point font plus 6 pixels.
    int RulerHeight() const { return fontMetrics().height() + 6; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette pal = palette();
        p.fillRect(rect(), pal.color(QPalette::Button));
        // The width of "A" in the default style is used as the width of every column. A width of
        // zero or less draws only the background and the caret-free frame.
        const int charWidth = int(m_memo->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                                        QsciScintillaBase::STYLE_DEFAULT, "A"));
        if (charWidth <= 0)
            return;
        int textLeft = kTextMargin;
        for (int i = 0; i < m_memo->margins(); ++i)
            textLeft += m_memo->marginWidth(i);
        // Text starts after all margins plus the text margin. origin is where column 0 would be
        // after horizontal scrolling, so it lies left of textLeft while the text is scrolled.
        const int origin = textLeft - int(m_memo->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET));
        // Numbers are drawn every RulerSize columns, or every 10 when the setting is zero or
        // negative.
        const int range = m_memo->Settings().RulerSize > 0 ? m_memo->Settings().RulerSize : 10;
        const int bottom = height() - 1;
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(0, bottom, width(), bottom);

        // The caret's column.
        const long caret = m_memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const int caretX
            = int(m_memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, caret));
        // The caret's cell is highlighted only when it is not scrolled under the margins.
        if (caretX >= textLeft)
            p.fillRect(caretX, 2, charWidth, bottom - 2, pal.color(QPalette::Highlight));

        p.setPen(pal.color(QPalette::ButtonText));
        // Starts at the first column that the margins do not hide. With textLeft 40, origin -60
        // and a character width of 10, columns below 10 are skipped.
        const int first = origin < textLeft ? (textLeft - origin) / charWidth : 0;
        for (int column = first;; ++column) {
            const int x = origin + column * charWidth;
            if (x > width())
                break;
            if (x < textLeft)
                continue;
            int tick = 2;
            // Every range-th column gets a full-height tick and, past column 0, its number. With
            // an even range, half-way columns get a 5-pixel tick, and all others a 2-pixel tick:
            // range 10 gives full ticks at 0, 10 and 20 and 5-pixel ticks at 5 and 15.
            if (column % range == 0) {
                tick = bottom - 2;
                if (column > 0)
                    p.drawText(x + 2, 1, 40, bottom - 2, Qt::AlignLeft | Qt::AlignTop,
                               QString::number(column));
            } else if (range % 2 == 0 && column % (range / 2) == 0) {
                tick = 5;
            }
            p.drawLine(x, bottom - tick, x, bottom);
        }
    }

private:
    TdvMemo *m_memo;
};

// A line-end mark: a small arrow bending down and to the left.
void DrawReturnMark(QPainter &p, int x, int y, int lineHeight, int charWidth, const QColor &color)
{
    // The arrow is at least 6 pixels wide and spans 20% to 70% of the line height. With a
    // character width of 8, w is 7, the vertical stroke is 4.9 pixels right of left, and the head
    // is 2 pixels.
    const qreal w = qMax(6, charWidth - 1);
    const qreal left = x + 2;
    const qreal right = left + w * 0.7;
    const qreal top = y + lineHeight * 0.2;
    const qreal base = y + lineHeight * 0.7;
    const qreal head = qMax<qreal>(2, w * 0.25);
    p.setPen(QPen(color, 1));
    p.drawLine(QPointF(right, top), QPointF(right, base));
    p.drawLine(QPointF(right, base), QPointF(left, base));
    p.drawLine(QPointF(left, base), QPointF(left + head, base - head));
    p.drawLine(QPointF(left, base), QPointF(left + head, base + head));
}

} // namespace

// --- Macro list --------------------------------------------------------------------------

const TdvMacroRecord *TdvMacroList::AddMessage(const QEvent *event)
{
    TdvMacroRecord record;
    // Only key presses and committed input-method text are recorded; any other event returns
    // nullptr and adds nothing.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        record.Type = QEvent::KeyPress;
        record.Key = key->key();
        record.Modifiers = key->modifiers();
        record.Text = key->text();
        // The auto-repeat flag is kept, so the replayed key carries it too.
        record.AutoRepeat = key->isAutoRepeat();
    } else if (event->type() == QEvent::InputMethod) {
        // One record per committed string; the preedit updates before it are not input.
        const auto *im = static_cast<const QInputMethodEvent *>(event);
        if (im->commitString().isEmpty())
            return nullptr;
        record.Type = QEvent::InputMethod;
        record.Text = im->commitString();
    } else {
        return nullptr;
    }
    m_records.append(record);
    // Points into m_records, and is valid only until the list is changed again.
    return &m_records.last();
}

// --- Lexer -------------------------------------------------------------------------------

TdvSQLLexer::TdvSQLLexer(QObject *parent)
    : QsciLexerSQL(parent)
{
    // Backslashes are ordinary characters inside string literals.
    setBackslashEscapes(false);
    setHashComments(false); // "#temp" is a table
    setQuotedIdentifiers(false);
    setDottedWords(false);
    setFoldComments(false);
}

// Stores the keywords as one space-separated, lower-cased UTF-8 string. Nothing is highlighted
// anew here; ApplySettings calls setLexer after it.
void TdvSQLLexer::SetKeywords(const QStringList &words)
{
    // The lexer looks words up in lower case.
    m_keywords = words.join(QLatin1Char(' ')).toLower().toUtf8();
}

const char *TdvSQLLexer::keywords(int set) const
{
    // Only keyword set 1 is served. The pointer stays valid until the keywords are set again.
    return set == 1 ? m_keywords.constData() : nullptr;
}

// --- Editor ------------------------------------------------------------------------------

TdvMemo::TdvMemo(QWidget *parent)
    : QsciScintilla(parent)
{
    // The display-settings hook is registered once per process, by whichever editor is built
    // first.
    static std::once_flag registered;
    std::call_once(registered, [] { RegisterDisplayApplier(ApplyEditorSettings); });

    setUtf8(true);
    // New lines are inserted with CR LF.
    setEolMode(EolWindows);
    setWrapMode(WrapNone);
    setFolding(NoFoldStyle);
    // Margin 0 shows line numbers, and its width is set in ApplySettings; margins 1 and 2 get no
    // width.
    setMarginType(0, NumberMargin);
    setMarginWidth(1, 0); // no image bar
    setMarginWidth(2, 0);
    SendScintilla(SCI_SETMARGINLEFT, 0UL, long(kTextMargin));
    // The scroll width starts at 1 pixel and grows with the widest line seen, so the horizontal
    // scroll bar follows the text.
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(SCI_SETCARETSTICKY, 0UL);

    m_lexer = new TdvSQLLexer(this);
    m_ruler = new TdvMemoRuler(this);

    const auto close = [this] {
        CloseCodeAssist();
    };
    // Moving either scroll bar closes the completion popup, as do a resize, a wheel turn and a
    // mouse press.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, close);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, close);
    // The ruler repaints on every UI update, so its caret mark follows the caret and the
    // horizontal scroll.
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, m_ruler, [this] { m_ruler->update(); });
    // Any text change removes the search highlight.
    connect(this, &QsciScintilla::textChanged, this, &TdvMemo::ClearSearchMark);

    // Starts with the stored options (or the defaults) and the reserved words (or the built-in
    // list).
    SetSettings(CurrentEditorValues(), CurrentKeywords());
}

TdvMemo::~TdvMemo()
{
    // Recording or playing on the shared list is ended so that it is not left in that state after
    // this editor is gone. The popup is disabled and hidden now and deleted later.
    StopMacroRecording();
    StopMacroPlaying();
    if (m_popup) {
        m_popup->setEnabled(false);
        m_popup->hide();
        m_popup->deleteLater();
    }
}

void TdvMemo::SetSettings(const TdvEditorOption &settings, const QStringList &keywords)
{
    m_settings = settings;
    m_keywords = keywords;
    ApplySettings();
}

void TdvMemo::ApplySettings()
{
    const TdvEditorOption &s = m_settings;
    const QPalette pal = QApplication::palette();
    // ColorOr falls back to the application palette's text and base colours when a setting gives
    // no valid colour.
    const QFont font = DisplayFont(s.FontName, s.FontSize);
    const QColor fore = ColorOr(s.FontColor, pal.color(QPalette::Text));
    const QColor back = ColorOr(s.Color, pal.color(QPalette::Base));

    m_lexer->setDefaultFont(font);
    // Style -1 sets every style of the lexer; the groups below then override the comment, string
    // and keyword styles.
    m_lexer->setFont(font, -1);
    m_lexer->setDefaultColor(fore);
    m_lexer->setColor(fore, -1);
    m_lexer->setDefaultPaper(back);
    m_lexer->setPaper(back, -1);
    // A group falls back to the plain foreground and background, so an unset comment colour paints
    // comments like plain text.
    const auto style = [&](int fg, int bg, std::initializer_list<int> styles) {
        for (int st : styles) {
            m_lexer->setColor(ColorOr(fg, fore), st);
            m_lexer->setPaper(ColorOr(bg, back), st);
        }
    };
    // Line comments and "/* */" comments alike.
    style(s.CommentColor, s.CommentBkColor,
          {QsciLexerSQL::Comment, QsciLexerSQL::CommentLine, QsciLexerSQL::CommentDoc,
           QsciLexerSQL::CommentLineHash, QsciLexerSQL::CommentDocKeyword,
           QsciLexerSQL::CommentDocKeywordError, QsciLexerSQL::PlusComment});
    // "'" quotes string literals; a double-quoted text is an identifier and stays plain.
    style(s.ConstColor, s.ConstBkColor, {QsciLexerSQL::SingleQuotedString});
    // Only set-1 words, the reserved words, take the keyword colours.
    style(s.ReserveColor, s.ReserveBkColor, {QsciLexerSQL::Keyword});
    m_lexer->SetKeywords(m_keywords);
    // setLexer comes after SetKeywords, so the new keyword list takes effect.
    setLexer(m_lexer);

    setCaretForegroundColor(fore);
    setMarginsFont(font);
    setMarginsBackgroundColor(pal.color(QPalette::Button));
    setMarginsForegroundColor(pal.color(QPalette::ButtonText));
    if (s.ShowRecNo) {
        const QFontMetrics metrics(font);
        // The number margin fits five nines plus 2 pixels on each side; with 7-pixel digits that
        // is 5*7 + 4 = 39 pixels.
        setMarginWidth(0, metrics.horizontalAdvance(QString(kLineNumberDigits, QLatin1Char('9')))
                              + 2 * kLineNumberPadding);
    } else {
        setMarginWidth(0, 0);
    }

    // A tab size of zero or less becomes 8.
    setTabWidth(s.TabSize > 0 ? s.TabSize : 8);
    setIndentationsUseTabs(!s.SoftTab);
    setTabIndents(s.TabIndent);
    setBackspaceUnindents(s.BackSpaceUnIndent);
    setAutoIndent(s.AutoIndent);
    // Rectangular selections may always reach past line ends; with FreeCaret, the caret may also
    // be placed there.
    SendScintilla(
        SCI_SETVIRTUALSPACEOPTIONS,
        (unsigned long)(SCVS_RECTANGULARSELECTION | (s.FreeCaret ? SCVS_USERACCESSIBLE : 0)));

    // Search hits: background box under the text, text colour on top.
    const QColor searchBack = WinColorToQColor(s.SearchBkColor);
    // Without a valid search background colour, the box layer is hidden; full alpha makes the box
    // opaque.
    SendScintilla(SCI_INDICSETSTYLE, kSearchBackIndicator,
                  long(searchBack.isValid() ? INDIC_FULLBOX : INDIC_HIDDEN));
    if (searchBack.isValid()) {
        SendScintilla(SCI_INDICSETFORE, kSearchBackIndicator, searchBack);
        SendScintilla(SCI_INDICSETALPHA, kSearchBackIndicator, 255L);
        SendScintilla(SCI_INDICSETOUTLINEALPHA, kSearchBackIndicator, 255L);
    }
    // The box is drawn under the text, so the characters stay on top of it.
    SendScintilla(SCI_INDICSETUNDER, kSearchBackIndicator, 1L);
    const QColor searchFore = WinColorToQColor(s.SearchColor);
    SendScintilla(SCI_INDICSETSTYLE, kSearchForeIndicator,
                  long(searchFore.isValid() ? INDIC_TEXTFORE : INDIC_HIDDEN));
    if (searchFore.isValid())
        SendScintilla(SCI_INDICSETFORE, kSearchForeIndicator, searchFore);

    // The ruler's visibility and the viewport's top margin both follow ShowRuler; PlaceRuler sets
    // the margin.
    m_ruler->setVisible(s.ShowRuler);
    PlaceRuler();
    viewport()->update();
    m_ruler->update();
}

void TdvMemo::PropChanged()
{
    // Without a settings holder nothing happens. The holder's values are read again here, since
    // the signal carries none.
    if (m_prop)
        SetSettings(m_prop->Values(), m_prop->ReserveWordList());
}

void TdvMemo::PlaceRuler()
{
    auto *ruler = static_cast<TdvMemoRuler *>(m_ruler);
    // A hidden ruler gets height 0. The viewport moves down by the ruler's height, and the ruler
    // takes that strip, as wide as the viewport.
    const int height = m_settings.ShowRuler ? ruler->RulerHeight() : 0;
    setViewportMargins(0, height, 0, 0);
    const QRect area = contentsRect();
    ruler->setGeometry(area.left(), area.top(), viewport()->width(), height);
}

void TdvMemo::resizeEvent(QResizeEvent *e)
{
    // The popup closes on a resize. The ruler is placed after the base class has resized the
    // viewport, whose width it copies.
    CloseCodeAssist();
    QsciScintilla::resizeEvent(e);
    PlaceRuler();
}

// --- Word rules --------------------------------------------------------------------------

void TdvMemo::SelectWordAtPoint(const QPoint &point)
{
    // A point not near any character gives -1, and the double click's own selection stays.
    const long pos
        = SendScintilla(SCI_CHARPOSITIONFROMPOINTCLOSE, (unsigned long)point.x(), long(point.y()));
    if (pos < 0)
        return;
    const long line = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)pos);
    const long start = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)line);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)line);
    // On an empty line, or at or past the line end, the base class's selection stays as well.
    if (start == end || pos >= end)
        return;
    const auto at = [this](long p) {
        return char(SendScintilla(SCI_GETCHARAT, (unsigned long)p));
    };
    // On a delimiter, including the dot, the selection collapses to a caret at that point.
    if (IsWordDelimiter(at(pos), true)) {
        SendScintilla(SCI_SETEMPTYSELECTION, (unsigned long)pos);
        return;
    }
    // Scans outward along the line, one byte at a time, up to the nearest delimiters. In "t.col +
    // 1", a double click on "col" selects just "col".
    long first = pos;
    while (first > start && !IsWordDelimiter(at(first - 1), true))
        --first;
    long last = pos;
    while (last < end && !IsWordDelimiter(at(last), true))
        ++last;
    // The caret at the start of the run.
    SendScintilla(SCI_SETSEL, (unsigned long)last, first);
}

void TdvMemo::GetWordBeforeCaret(QString &Word) const
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)pos);
    const long start = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)line);
    // No character before the caret: at the start of the line, or in the free space behind
    // its end.
    if (pos <= start || SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL) > 0) {
        Word.clear();
        return;
    }
    const auto at = [this](long p) {
        return char(SendScintilla(SCI_GETCHARAT, (unsigned long)p));
    };
    // A dot right after a blank, a quote or another dot, as in "x ." or "..", gives the word "."
    // by itself. A dot after a name becomes part of the word.
    const char c = at(pos - 1);
    const char b = pos - 2 >= start ? at(pos - 2) : '\0';
    if (c == '.' && (b == ' ' || b == '"' || b == '\'' || b == '.')) {
        Word = QStringLiteral(".");
        return;
    }
    // Any other delimiter just before the caret gives an empty word.
    if (c != '.' && IsWordDelimiter(c, false)) {
        Word.clear();
        return;
    }
    // Scans back to the previous delimiter other than the dot, so after typing "dbo.tab" the word
    // is "dbo.tab".
    long first = pos - 1;
    while (first > start && !IsWordDelimiter(at(first - 1), false))
        --first;
    Word = text(int(first), int(pos));
}

// --- Caret and selection -----------------------------------------------------------------

void TdvMemo::SelectRange(int StartLine, int EndLine)
{
    const int last = qMax(0, lines() - 1);
    StartLine = qBound(0, StartLine, last);
    EndLine = qBound(StartLine, EndLine, last);
    // Collapses any rectangular or multiple selection to the caret before the plain selection is
    // set.
    SendScintilla(SCI_SETEMPTYSELECTION, (unsigned long)SendScintilla(SCI_GETCURRENTPOS));
    const long from = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)StartLine);
    // The selection runs from the start of the first line to the end of the last, without its line
    // break.
    const long to = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)EndLine);
    SendScintilla(SCI_SETSEL, (unsigned long)from, to);
}

void TdvMemo::MoveCaret(int Row, int Column)
{
    // Rows are 0-based; the message shows them 1-based.
    if (Row < 0 || Row >= lines())
        throw Exception(QStringLiteral("行 %1 はテキストの範囲外です。").arg(Row + 1));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)Row);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)Row);
    // The length is counted in characters, not bytes, so a multi-byte character is one column.
    const int length = int(SendScintilla(SCI_COUNTCHARACTERS, (unsigned long)start, end));
    // Columns past the line end are allowed only with FreeCaret. Column 12 on a 10-character line
    // puts the caret at 10 with 2 virtual columns.
    if (Column < 0 || (Column > length && !m_settings.FreeCaret))
        throw Exception(QStringLiteral("行 %1 の %2 桁目はテキストの範囲外です。")
                            .arg(Row + 1)
                            .arg(Column + 1));
    setCursorPosition(Row, qMin(Column, length));
    // The anchor gets the same virtual space, so no selection is opened.
    if (Column > length) {
        SendScintilla(SCI_SETSELECTIONNCARETVIRTUALSPACE, 0UL, long(Column - length));
        SendScintilla(SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0UL, long(Column - length));
    }
    ensureCursorVisible();
}

void ShowLineInContext(TdvMemo *Editor, int Line)
{
    Editor->setFocus();
    // The context below and above; rows beyond the text are skipped.
    for (int row : {Line - 1 + 10, Line - 1 - 10}) {
        // The caret moves 10 lines below and then 10 above before the target line, so the view
        // scrolls with context around it. A row outside the text throws and is skipped. The final
        // move is not guarded, so a Line outside the text throws to the caller.
        try {
            Editor->MoveCaret(row, 0);
        } catch (const Exception &) {
        }
    }
    Editor->MoveCaret(Line - 1, 0);
}

void LocateSQLError(TdvMemo *Editor, SQLQuery *Query, QObject *Owner, const QString &ErrorText,
                    int LastLine, int FirstLine)
{
    Q_UNUSED(Query);
    Q_UNUSED(Owner);
    Q_UNUSED(ErrorText);
    if (!Editor)
        return;
    // The range comes from the other LocateSQLError overload. The last line is made visible first
    // and then the first, so the start of the range is the one left in view.
    const TdvErrorRange range = LocateSQLError(Editor->hasSelectedText(), LastLine, FirstLine);
    if (!range.Valid)
        return;
    Editor->SelectRange(range.FirstLine, range.LastLine);
    Editor->ensureLineVisible(range.LastLine);
    Editor->ensureLineVisible(range.FirstLine);
}

QPoint TdvMemo::CaretPoint() const
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const int x = int(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, pos));
    // The point positions are relative to the viewport, so the viewport's offset is added to give
    // editor coordinates.
    return viewport()->geometry().topLeft() + QPoint(x, y);
}

int TdvMemo::LineHeight() const
{
    return int(SendScintilla(SCI_TEXTHEIGHT, 0UL));
}

void TdvMemo::ReplaceAroundCaret(int before, int after, const QString &text)
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)pos);
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)line);
    const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)line);
    // Steps whole characters and never leaves the caret's line. With the caret after "sel" in
    // "select", before 3 and after 3 replace "select".
    long from = pos;
    for (int i = 0; i < before && from > lineStart; ++i)
        from = SendScintilla(SCI_POSITIONBEFORE, (unsigned long)from);
    long to = pos;
    for (int i = 0; i < after && to < lineEnd; ++i)
        to = SendScintilla(SCI_POSITIONAFTER, (unsigned long)to);
    const QByteArray bytes = text.toUtf8();
    // One undo action, so a single undo restores the replaced text. The caret ends after the
    // inserted bytes.
    beginUndoAction();
    SendScintilla(SCI_SETTARGETSTART, (unsigned long)from);
    SendScintilla(SCI_SETTARGETEND, (unsigned long)to);
    SendScintilla(SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    SendScintilla(SCI_GOTOPOS, (unsigned long)(from + bytes.size()));
    endUndoAction();
}

// --- Undo, search ------------------------------------------------------------------------

void TdvMemo::WMUndo(int wParam)
{
    // wParam 1 redoes; any other value undoes.
    if (wParam == 1)
        redo();
    else
        undo();
}

void TdvMemo::undo()
{
    // A read-only editor ignores undo and redo.
    if (!isReadOnly())
        QsciScintilla::undo();
}

void TdvMemo::redo()
{
    if (!isReadOnly())
        QsciScintilla::redo();
}

bool TdvMemo::SearchText(const QString &Text, bool MatchCase, bool Backward)
{
    // An empty text is never found.
    if (Text.isEmpty())
        return false;
    const QByteArray bytes = Text.toUtf8();
    const long length = SendScintilla(SCI_GETLENGTH);
    const long selStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selEnd = SendScintilla(SCI_GETSELECTIONEND);
    SendScintilla(SCI_SETSEARCHFLAGS, (unsigned long)(MatchCase ? SCFIND_MATCHCASE : 0));
    // A forward search runs from the selection's end to the end of the text, a backward one from
    // the selection's start back to 0. So repeating the call finds the next hit, not the current
    // one.
    SendScintilla(SCI_SETTARGETSTART, (unsigned long)(Backward ? selStart : selEnd));
    SendScintilla(SCI_SETTARGETEND, (unsigned long)(Backward ? 0 : length));
    const long found
        = SendScintilla(SCI_SEARCHINTARGET, uintptr_t(bytes.size()), bytes.constData());
    if (found < 0)
        return false;
    // After a match, the target is the hit itself, so the target end is the hit's end.
    const long end = SendScintilla(SCI_GETTARGETEND);
    ClearSearchMark();
    // Both indicator layers are filled over the hit, after the previous hit's marks are cleared.
    for (int indicator : {kSearchBackIndicator, kSearchForeIndicator}) {
        SendScintilla(SCI_SETINDICATORCURRENT, (unsigned long)indicator);
        SendScintilla(SCI_INDICATORFILLRANGE, (unsigned long)found, end - found);
    }
    m_searchMarked = true;
    // A backward hit puts the caret at its start, so the next backward search starts before it.
    if (Backward)
        SendScintilla(SCI_SETSEL, (unsigned long)end, found);
    else
        SendScintilla(SCI_SETSEL, (unsigned long)found, end);
    SendScintilla(SCI_SCROLLCARET);
    return true;
}

void TdvMemo::ClearSearchMark()
{
    // The flag skips clearing the whole text when nothing is marked, which matters because this
    // runs on every text change.
    if (!m_searchMarked)
        return;
    m_searchMarked = false;
    const long length = SendScintilla(SCI_GETLENGTH);
    for (int indicator : {kSearchBackIndicator, kSearchForeIndicator}) {
        SendScintilla(SCI_SETINDICATORCURRENT, (unsigned long)indicator);
        SendScintilla(SCI_INDICATORCLEARRANGE, 0UL, length);
    }
}

// --- Input -------------------------------------------------------------------------------

void TdvMemo::RecordInput(const QEvent *e)
{
    // Events sent through SendMirroredEvent, and all events while no list is recording, are not
    // recorded.
    if (!m_mirroring && MacroList && MacroList->State == TdvMacroList::msRecording)
        MacroList->AddMessage(e);
}

void TdvMemo::keyPressEvent(QKeyEvent *e)
{
    // Every key press is recorded first, including the completion keys handled below.
    RecordInput(e);
    // The keypad flag is dropped, so keypad keys compare like the main keys.
    const Qt::KeyboardModifiers modifiers = e->modifiers() & ~Qt::KeypadModifier;
    // The completion keys.
    if (e->key() == Qt::Key_F6) {
        RequestCodeAssist();
        return;
    }
    // F6 asks for completion even in a read-only editor; Ctrl+Space does so only when the editor
    // is writable.
    if (e->key() == Qt::Key_Space && (modifiers & Qt::ControlModifier)) {
        if (!isReadOnly())
            RequestCodeAssist();
        return;
    }
    // The typed dot is inserted first and completion is asked for afterwards, so the word before
    // the caret then ends in the dot.
    if (e->text() == QLatin1String(".")) {
        if (isReadOnly())
            return;
        QsciScintilla::keyPressEvent(e);
        RequestCodeAssist();
        return;
    }
    // Without NextLine the caret stops at the end of its line.
    if (!m_settings.NextLine && !m_settings.FreeCaret && e->key() == Qt::Key_Right
        && modifiers == Qt::NoModifier) {
        const long pos = SendScintilla(SCI_GETCURRENTPOS);
        const long line = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)pos);
        // Only at the line end is the key swallowed; elsewhere it moves the caret as usual.
        if (pos >= SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)line)) {
            e->accept();
            return;
        }
    }
    // In box selection the caret keys with Shift extend a rectangle (the editor's Alt+Shift
    // keys).
    if (m_boxSelection && modifiers == Qt::ShiftModifier && IsCaretKey(e->key())) {
        // The key is re-sent with Alt+Shift, which the editor component handles as a rectangular
        // extend. The original event takes over its accepted state.
        QKeyEvent box(e->type(), e->key(), Qt::ShiftModifier | Qt::AltModifier, e->text(),
                      e->isAutoRepeat(), e->count());
        QsciScintilla::keyPressEvent(&box);
        e->setAccepted(box.isAccepted());
        return;
    }
    QsciScintilla::keyPressEvent(e);
}

void TdvMemo::inputMethodEvent(QInputMethodEvent *e)
{
    RecordInput(e);
    QsciScintilla::inputMethodEvent(e);
}

void TdvMemo::SendMirroredEvent(QEvent *event)
{
    // The previous value is restored, also when an exception passes through, so nested calls keep
    // the outer flag.
    const bool was = m_mirroring;
    m_mirroring = true;
    try {
        QCoreApplication::sendEvent(this, event);
    } catch (...) {
        m_mirroring = was;
        throw;
    }
    m_mirroring = was;
}

void TdvMemo::RequestCodeAssist()
{
    // Offers a new TCodeAssistEvent to each ancestor in turn, nearest first, with the caret's
    // position in this editor's coordinates. It stops at the first ancestor that accepts it, or at
    // the top-level window.
    const QPoint caret = CaretPoint();
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        TCodeAssistEvent event(this, caret.x(), caret.y());
        QCoreApplication::sendEvent(w, &event);
        if (event.isAccepted() || w->isWindow())
            return;
    }
}

void TdvMemo::mousePressEvent(QMouseEvent *e)
{
    CloseCodeAssist();
    // Without SelMove a press in the selection places the caret instead of dragging it.
    if (!m_settings.SelMove && e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier
        && hasSelectedText()) {
        // Without SelMove, a plain left press inside the selection first collapses it at the press
        // point, so the base class starts a new selection instead of a drag.
        const long pos
            = SendScintilla(SCI_POSITIONFROMPOINT, (unsigned long)e->pos().x(), long(e->pos().y()));
        const long from = SendScintilla(SCI_GETSELECTIONSTART);
        const long to = SendScintilla(SCI_GETSELECTIONEND);
        if (pos >= from && pos < to)
            SendScintilla(SCI_SETEMPTYSELECTION, (unsigned long)pos);
    }
    if (m_boxSelection && e->button() == Qt::LeftButton) {
        // The rectangle modifier is added to the press so that the editor component starts a
        // rectangular selection.
        QMouseEvent box(e->type(), e->position(), e->scenePosition(), e->globalPosition(),
                        e->button(), e->buttons(), e->modifiers() | RectangularModifier(),
                        e->pointingDevice());
        QsciScintilla::mousePressEvent(&box);
        e->setAccepted(box.isAccepted());
        return;
    }
    QsciScintilla::mousePressEvent(e);
}

void TdvMemo::mouseMoveEvent(QMouseEvent *e)
{
    if (m_boxSelection && (e->buttons() & Qt::LeftButton)) {
        // Moves with the left button held keep the rectangle modifier, so the box selection keeps
        // growing as a rectangle.
        QMouseEvent box(e->type(), e->position(), e->scenePosition(), e->globalPosition(),
                        e->button(), e->buttons(), e->modifiers() | RectangularModifier(),
                        e->pointingDevice());
        QsciScintilla::mouseMoveEvent(&box);
        e->setAccepted(box.isAccepted());
        return;
    }
    QsciScintilla::mouseMoveEvent(e);
}

void TdvMemo::mouseReleaseEvent(QMouseEvent *e)
{
    // A right-button release closes the popup before the context menu can open.
    if (e->button() == Qt::RightButton)
        CloseCodeAssist();
    QsciScintilla::mouseReleaseEvent(e);
}

void TdvMemo::mouseDoubleClickEvent(QMouseEvent *e)
{
    QsciScintilla::mouseDoubleClickEvent(e);
    // After the base class's own word selection, the word is chosen again by the rules here, so
    // dots and the other delimiters end it.
    if (e->button() == Qt::LeftButton)
        SelectWordAtPoint(e->pos());
}

void TdvMemo::wheelEvent(QWheelEvent *e)
{
    CloseCodeAssist();
    const int delta = e->angleDelta().y();
    // Wheel turns with Control or Shift, and purely horizontal ones, go to the base class.
    if (delta == 0 || (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        QsciScintilla::wheelEvent(e);
        return;
    }
    // One line per notch.
    m_wheelRest += delta;
    // Deltas add up until a full notch of 120 is reached. Two 60-unit steps scroll one line, and
    // any remainder waits for the next event; a positive delta scrolls up.
    const int notches = m_wheelRest / 120;
    m_wheelRest -= notches * 120;
    if (notches != 0)
        SendScintilla(SCI_LINESCROLL, 0UL, long(-notches));
    e->accept();
}

void TdvMemo::focusOutEvent(QFocusEvent *e)
{
    if (m_popup) {
        QWidget *focus = QApplication::focusWidget();
        // The popup took the focus: the caret stays shown while the user types there.
        if (focus && (focus == m_popup || m_popup->isAncestorOf(focus)))
            return;
        // The focus went elsewhere, so the popup closes without taking the focus back.
        CloseCodeAssist(false);
    }
    QsciScintilla::focusOutEvent(e);
}

void TdvMemo::contextMenuEvent(QContextMenuEvent *e)
{
    CloseCodeAssist();
    QMenu *menu = m_popupMenu;
    if (!menu) {
        // A menu of the editor's own outside a main window.
        menu = findChild<QMenu *>(QStringLiteral("popMemo"), Qt::FindDirectChildrenOnly);
        // The editor's own menu is built once and reused, and its actions are enabled again on
        // each showing. A shared menu from the environment is shown as it is.
        if (!menu) {
            menu = new QMenu(this);
            menu->setObjectName(QStringLiteral("popMemo"));
            const auto add = [&](const QString &caption, auto slot) {
                return menu->addAction(caption, this, slot);
            };
            add(QStringLiteral("元に戻す(&U)"), [this] { WMUndo(0); })->setObjectName("undo");
            add(QStringLiteral("やり直し(&R)"), [this] { WMUndo(1); })->setObjectName("redo");
            menu->addSeparator();
            add(QStringLiteral("切り取り(&T)"), [this] { cut(); })->setObjectName("cut");
            add(QStringLiteral("コピー(&C)"), [this] { copy(); })->setObjectName("copy");
            add(QStringLiteral("貼り付け(&P)"), [this] { paste(); })->setObjectName("paste");
            add(QStringLiteral("削除(&D)"), [this] {
                removeSelectedText();
            })->setObjectName("delete");
            menu->addSeparator();
            add(QStringLiteral("すべて選択(&L)"), [this] {
                selectAll(true);
            })->setObjectName("selectAll");
        }
        const bool writable = !isReadOnly();
        const bool selected = hasSelectedText();
        for (QAction *action : menu->actions()) {
            const QString name = action->objectName();
            if (name == QLatin1String("undo"))
                action->setEnabled(writable && isUndoAvailable());
            else if (name == QLatin1String("redo"))
                action->setEnabled(writable && isRedoAvailable());
            else if (name == QLatin1String("cut") || name == QLatin1String("delete"))
                action->setEnabled(writable && selected);
            else if (name == QLatin1String("copy"))
                action->setEnabled(selected);
            else if (name == QLatin1String("paste"))
                action->setEnabled(writable);
        }
    }
    menu->exec(e->globalPos());
    e->accept();
}

// --- Marks -------------------------------------------------------------------------------

void TdvMemo::paintEvent(QPaintEvent *e)
{
    QsciScintilla::paintEvent(e);
    PaintMarks();
}

void TdvMemo::PaintMarks()
{
    // Each mark is drawn only when its colour is valid; with none valid, painting stops here.
    const QColor eof = WinColorToQColor(m_settings.EOFColor);
    const QColor cr = WinColorToQColor(m_settings.CRColor);
    const QColor underline = WinColorToQColor(m_settings.ULColor);
    if (!eof.isValid() && !cr.isValid() && !underline.isValid())
        return;
    int textLeft = 0;
    for (int i = 0; i < margins(); ++i)
        textLeft += marginWidth(i);
    QPainter p(viewport());
    // Clipped to the text area, so no mark is drawn over the margins.
    p.setClipRect(QRect(textLeft, 0, viewport()->width() - textLeft, viewport()->height()));
    const int height = LineHeight();
    const int charWidth = int(SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, "A"));
    const int count = lines();
    // Covers the visible document lines plus one more than the screen holds, limited to the last
    // line.
    const int first = int(SendScintilla(SCI_DOCLINEFROMVISIBLE,
                                        (unsigned long)SendScintilla(SCI_GETFIRSTVISIBLELINE)));
    const int last = qMin(count - 1, first + int(SendScintilla(SCI_LINESONSCREEN)) + 1);
    p.setFont(m_lexer->font(QsciLexerSQL::Default));
    for (int line = first; line <= last; ++line) {
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)line);
        const int x = int(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, end));
        const int y = int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, end));
        // Every line except the last gets a line-end arrow after its end; the last line gets
        // "[EOF]" instead.
        if (line < count - 1) {
            if (cr.isValid())
                DrawReturnMark(p, x, y, height, charWidth, cr);
        } else if (eof.isValid()) {
            p.setPen(eof);
            p.drawText(QRect(x + 2, y, 10 * charWidth, height), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("[EOF]"));
        }
    }
    if (underline.isValid()) {
        const long pos = SendScintilla(SCI_GETCURRENTPOS);
        // The underline lies one pixel above the bottom of the caret's line and spans the whole
        // text area.
        const int y = int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, pos)) + height - 1;
        p.setPen(underline);
        p.drawLine(textLeft, y, viewport()->width(), y);
    }
}

// --- Popup -------------------------------------------------------------------------------

void TdvMemo::SetCodeAssistPopup(TdvCodeAssist *popup)
{
    // The popup is deleted only by CloseCodeAssist or the destructor.
    m_popup = popup;
}

void TdvMemo::CloseCodeAssist(bool refocus)
{
    if (!m_popup)
        return;
    // m_popup is cleared first, so calls made during the close, such as a focus change, find no
    // popup. The popup's size and column widths are saved in AssistSize before it goes.
    TdvCodeAssist *popup = m_popup;
    m_popup = nullptr;
    AssistSize.Width = popup->width();
    AssistSize.Height = popup->height();
    AssistSize.ColumnWidths = {popup->columnWidth(0), popup->columnWidth(1)};
    // Only a close with refocus returns the focus to the editor before the popup is hidden.
    if (refocus)
        setFocus();
    popup->setEnabled(false);
    popup->hide();
    popup->deleteLater();
    if (!refocus && !hasFocus()) {
        // The focus went elsewhere while the popup held it: the caret goes too.
        QFocusEvent leave(QEvent::FocusOut, Qt::OtherFocusReason);
        QsciScintilla::focusOutEvent(&leave);
    }
}

void TdvMemo::PopupFocusLost()
{
    // Closes without taking the focus back.
    CloseCodeAssist(false);
}

// --- Macros ------------------------------------------------------------------------------

void TdvMemo::StartMacroRecording()
{
    // Ignored without a list, or while recording or playing. Otherwise the previous macro is
    // discarded.
    if (!MacroList || MacroList->State == TdvMacroList::msRecording
        || MacroList->State == TdvMacroList::msPlaying)
        return;
    MacroList->Clear();
    MacroList->State = TdvMacroList::msRecording;
}

void TdvMemo::StopMacroRecording()
{
    // A stopped recording counts as recorded even when it is empty; PlayMacro then does nothing
    // with it.
    if (MacroList && MacroList->State == TdvMacroList::msRecording)
        MacroList->State = TdvMacroList::msRecorded;
}

void TdvMemo::CancelMacroRecording()
{
    // Cancelling drops what was recorded and leaves the list idle, so there is nothing to play.
    if (!MacroList || MacroList->State != TdvMacroList::msRecording)
        return;
    StopMacroRecording();
    MacroList->Clear();
    MacroList->State = TdvMacroList::msIdle;
}

void TdvMemo::StopMacroPlaying()
{
    // Stopping a replay returns the list to recorded, so the macro can be played again.
    if (MacroList && MacroList->State == TdvMacroList::msPlaying)
        MacroList->State = TdvMacroList::msRecorded;
}

void TdvMemo::PlayMacro()
{
    TdvMacroList *list = MacroList;
    // Plays only a finished, non-empty recording.
    if (!list || list->State != TdvMacroList::msRecorded || list->Count() == 0)
        return;
    // The records travel as events with their own modifiers; no keyboard state of the
    // system is changed, so nothing stays pressed when a handler stops the replay.
    const QList<TdvMacroRecord> records = list->Records();
    // The QPointer notices when an event handler deletes this editor, and the loop then stops.
    QPointer<TdvMemo> self(this);
    list->State = TdvMacroList::msPlaying;
    const auto finish = [list] {
        if (list->State == TdvMacroList::msPlaying)
            list->State = TdvMacroList::msRecorded;
    };
    try {
        for (const TdvMacroRecord &record : records) {
            // The loop also stops when a handler has changed the state, for example through
            // StopMacroPlaying.
            if (!self || list->State != TdvMacroList::msPlaying)
                break;
            if (record.Type == QEvent::InputMethod) {
                QInputMethodEvent event;
                event.setCommitString(record.Text);
                // Replayed events pass through keyPressEvent and inputMethodEvent, but RecordInput
                // adds nothing, because the list is playing, not recording.
                QCoreApplication::sendEvent(this, &event);
            } else {
                QKeyEvent event(QEvent::KeyPress, record.Key, record.Modifiers, record.Text,
                                record.AutoRepeat);
                QCoreApplication::sendEvent(this, &event);
            }
        }
    } catch (...) {
        // An exception still ends the playing state before it is passed on.
        finish();
        throw;
    }
    finish();
}

// --- Settings holder ---------------------------------------------------------------------

TdvMemoProp::TdvMemoProp(QObject *parent)
    : QObject(parent)
{}

TdvEditorOption TdvMemoProp::Values() const
{
    // Reads the global option store each time; the holder keeps no copy of its own.
    return CurrentEditorValues();
}

QStringList TdvMemoProp::ReserveWordList() const
{
    return CurrentKeywords();
}

void TdvMemoProp::SetValues(const TdvEditorOption &values)
{
    // Writes the global store, then tells every editor connected to this holder to reload.
    EditorOption = values;
    emit SettingsChanged();
}

void TdvMemoProp::SetReserveWordList(const QStringList &words)
{
    ReservedWords = words;
    emit SettingsChanged();
}

void TdvMemoProp::AssignTo(TdvMemo *editor)
{
    if (!editor)
        return;
    // An editor follows one holder at a time. The old holder's connections to it are dropped
    // before the new one connects, and assigning the same holder again adds no second connection.
    if (editor->m_prop != this) {
        if (editor->m_prop)
            disconnect(editor->m_prop, nullptr, editor, nullptr);
        editor->m_prop = this;
        connect(this, &TdvMemoProp::SettingsChanged, editor, &TdvMemo::PropChanged);
    }
    editor->SetSettings(Values(), ReserveWordList());
}

void TdvMemoProp::Assign(const TdvMemo *editor)
{
    if (!editor)
        return;
    // Copies the editor's settings into the global store, which every connected editor then
    // reloads.
    EditorOption = editor->Settings();
    ReservedWords = editor->ReserveWordList();
    emit SettingsChanged();
}

void SetEditorEnvironment(TdvMemoProp *settings, QMenu *popupMenu)
{
    // Takes effect for an editor the next time ApplyEditorSettings runs for it.
    Environment().Settings = settings;
    Environment().Menu = popupMenu;
}

void ApplyPlainTextSettings(TdvMemo *editor)
{
    // Display settings are applied first. Then the comment, string and keyword colours are set to
    // the plain colours and no keywords are given, so nothing is highlighted. Brace matching is
    // turned off afterwards, since SetSettings does not touch it.
    ApplyDisplaySettings(editor);
    TdvEditorOption plain = editor->Settings();
    plain.CommentColor = plain.ConstColor = plain.ReserveColor = plain.FontColor;
    plain.CommentBkColor = plain.ConstBkColor = plain.ReserveBkColor = plain.Color;
    editor->SetSettings(plain, QStringList());
    editor->setBraceMatching(QsciScintilla::NoBraceMatch);
}
