/*
 * Provides SQL text tools: a growable list of name/value pairs, a cleaner that strips REM lines
 * and comments from script lines, a statement parser and identifier helpers. ParseSQLStatement
 * builds a StatementParser that walks the text once per statement. It tracks the current clause,
 * any open quote and the bracket depth, and at each separator flushes the pending item into the
 * caller's lists. A non-empty error message selects strict mode: bracketed text stays whole, and
 * malformed clauses throw ESQLParseError with that message. In lenient mode the parser splits at
 * every depth and ends a statement at the next statement keyword, so several statements are read
 * in turn.
 */
#include "dvparse.h"

#include "dvtext.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Letters, digits, "_", "#", "$" and every character outside ASCII.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
           || u == '#' || u == '$' || u >= 0x80;
}

bool isOperatorChar(QChar c)
{
    return c == u'!' || c == u'<' || c == u'=' || c == u'>';
}

// The longest word that the statement parser treats as a keyword.
constexpr qsizetype kLongestKeyword = 6;

// The word upper-cased, as far as it can be a keyword. An ASCII word is upper-cased into
// buffer without allocating, and one longer than any keyword gives an empty text (no keyword
// is empty); a word with other characters goes through the full case mapping into folded.
QStringView upperWord(QStringView word, char16_t (&buffer)[kLongestKeyword], QString &folded)
{
    bool ascii = true;
    for (const QChar c : word)
        ascii = ascii && c.unicode() < 0x80;
    if (!ascii) {
        folded = word.toString().toUpper();
        return folded;
    }
    // Only ASCII words get here. VALUES fills the six slots exactly, while DISTINCT gives an empty
    // view that equals no keyword.
    if (word.size() > kLongestKeyword)
        return QStringView();
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t u = word[i].unicode();
        buffer[i] = u >= 'a' && u <= 'z' ? char16_t(u - 'a' + 'A') : u;
    }
    return QStringView(buffer, word.size());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TdvParseList

int TdvParseList::Add(const QString &Name, const QString &Value)
{
    // m_capacity is a logical limit kept apart from the vector's own capacity; Grow raises it only
    // when the list is full.
    if (Count() == m_capacity)
        Grow();
    m_items.push_back({Name, Value});
    return Count() - 1;
}

void TdvParseList::Insert(int Index, const QString &Name, const QString &Value)
{
    // Index may equal Count(), which appends; anything outside 0..Count() throws before the
    // capacity changes.
    if (Index < 0 || Index > Count())
        throw Exception(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Index));
    if (Count() == m_capacity)
        Grow();
    m_items.insert(m_items.begin() + Index, TdvParseItem{Name, Value});
}

void TdvParseList::check(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Index));
}

QString TdvParseList::GetName(int Index) const
{
    check(Index);
    return m_items[Index].Name;
}

QString TdvParseList::GetValue(int Index) const
{
    check(Index);
    return m_items[Index].Value;
}

void TdvParseList::SetName(int Index, const QString &Text)
{
    check(Index);
    m_items[Index].Name = Text;
}

void TdvParseList::SetValue(int Index, const QString &Text)
{
    check(Index);
    m_items[Index].Value = Text;
}

void TdvParseList::Clear()
{
    // Swapping with an empty vector frees the storage, which clear() alone would keep; with the
    // logical capacity back at zero, the next Add grows it to 4.
    std::vector<TdvParseItem>().swap(m_items);
    m_capacity = 0;
}

void TdvParseList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < Count())
        throw Exception(
            QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(NewCapacity));
    m_capacity = NewCapacity;
    // The storage at least doubles, so that a long list is not moved at every small step of
    // the capacity.
    if (size_t(NewCapacity) > m_items.capacity())
        m_items.reserve(std::max(size_t(NewCapacity), 2 * m_items.capacity()));
}

void TdvParseList::Grow()
{
    // Small lists grow by 4, lists above 8 by 16 and lists above 64 by a quarter, so from empty
    // the limit runs 4, 8, 12, 28, 44, 60, 76, 95.
    const int delta = m_capacity > 64 ? m_capacity / 4 : (m_capacity > 8 ? 16 : 4);
    SetCapacity(m_capacity + delta);
}

// ---------------------------------------------------------------------------------------------
// StripScriptComments

namespace {

bool isRemarkLine(const QString &line)
{
    // The test ignores case and treats blank lines as remarks: "rem x" and "REMARK" match, while
    // "REMARKS" and "REMOVE" do not. A text that starts with the word but differs from it is
    // longer, so the index at word.size() is in range.
    const QString text = TrimBlanks(line).toUpper();
    if (text.isEmpty())
        return true;
    for (const QLatin1StringView word : {QLatin1StringView("REMARK"), QLatin1StringView("REM")}) {
        if (text == word)
            return true;
        if (text.startsWith(word) && isBlank(text[word.size()]))
            return true;
    }
    return false;
}

} // namespace

void DropRemarkLines(QStringList &Lines)
{
    // Only the leading and trailing runs go. For example [REM a, SELECT 1, rem b, SELECT 2, empty]
    // becomes [SELECT 1, rem b, SELECT 2].
    qsizetype first = 0;
    while (first < Lines.size() && isRemarkLine(Lines[first]))
        ++first;
    Lines.remove(0, first);
    qsizetype last = Lines.size();
    while (last > 0 && isRemarkLine(Lines[last - 1]))
        --last;
    Lines.remove(last, Lines.size() - last);
}

void StripScriptComments(QStringList &Lines, bool CutAtSemicolon)
{
    DropRemarkLines(Lines);

    // These states live outside the line loop, so a string or block comment that spans lines
    // carries over; a line wholly inside a block comment stays as an empty line.
    bool inDouble = false;
    bool inSingle = false;
    bool inBlock = false;
    for (qsizetype li = 0; li < Lines.size(); ++li) {
        const QString line = TrimBlanks(Lines[li]);
        const qsizetype n = line.size();
        QString out;
        out.reserve(n);
        // Set right after a block comment was removed: the text on both sides now meets, and
        // may form a comment opener of its own.
        bool afterComment = false;
        qsizetype i = 0;
        while (i < n) {
            const QChar c = line[i];
            const QChar next = i + 1 < n ? line[i + 1] : QChar();
            if (inBlock) {
                if (c == u'*' && next == u'/') {
                    inBlock = false;
                    afterComment = true;
                    i += 2;
                } else {
                    ++i;
                }
                continue;
            }
            if (inDouble || inSingle) {
                // Only the opening quote character closes the string; a doubled quote as in
                // 'it''s' closes and reopens at once, keeping every character.
                if ((inDouble && c == u'"') || (inSingle && c == u'\''))
                    inDouble = inSingle = false;
                out += c;
                ++i;
                continue;
            }
            if (afterComment && !out.isEmpty()) {
                const QChar before = out.back();
                if (before == u'-' && c == u'-') {
                    out.chop(1);
                    break;
                }
                if (before == u'/' && c == u'*') {
                    out.chop(1);
                    inBlock = true;
                    afterComment = false;
                    ++i;
                    continue;
                }
            }
            afterComment = false;
            if (c == u'"') {
                inDouble = true;
            } else if (c == u'\'') {
                inSingle = true;
            } else if (c == u'-' && next == u'-') {
                break;
            } else if (c == u'/' && next == u'*') {
                inBlock = true;
                i += 2;
                continue;
            } else if (c == u';' && CutAtSemicolon) {
                Lines[li] = out;
                Lines.remove(li + 1, Lines.size() - li - 1);
                return;
            }
            out += c;
            ++i;
        }
        Lines[li] = out;
    }
}

// ---------------------------------------------------------------------------------------------
// ParseSQLStatement

namespace {

enum class Section {
    Select,
    Set,
    InsertColumns,
    Values,
    Tables,
    Condition,
    GroupBy,
    Having,
    OrderBy
};

class StatementParser
{
public:
    // A non-empty errorMessage selects strict mode and is the text of every ESQLParseError thrown.
    StatementParser(const QString &text, TdvParseList &items, TdvParseList &tables,
                    QString &viewName, const QString &errorMessage, QStringList &having,
                    QStringList &groupBy, QStringList &where, TdvParseList &orderBy)
        : s(text)
        , n(text.size())
        , items(items)
        , tables(tables)
        , viewName(viewName)
        , message(errorMessage)
        , strict(!errorMessage.isEmpty())
        , having(having)
        , groupBy(groupBy)
        , where(where)
        , orderBy(orderBy)
    {}

    // Only the first statement's kind is returned. In strict mode the first statement runs to the
    // end of the text. In lenient mode a later SELECT, INSERT, UPDATE or DELETE word sets from,
    // and the next pass appends to the same lists.
    int run()
    {
        viewName.clear();
        int result = skNone;
        qsizetype from = 0;
        while (from >= 0 && from < n) {
            const int kind = parseStatement(from);
            if (result == skNone)
                result = kind;
            if (kind == skNone)
                break;
        }
        return result;
    }

private:
    [[noreturn]] void fail() { throw ESQLParseError(message); }

    // The text from `from` to before `to`, trimmed of blanks, tabs and line breaks.
    QString text(qsizetype from, qsizetype to) const
    {
        if (from < 0)
            from = 0;
        if (to > n)
            to = n;
        while (from < to && isBlank(s[from]))
            ++from;
        while (to > from && isBlank(s[to - 1]))
            --to;
        return from < to ? s.mid(from, to - from) : QString();
    }

    bool matchAt(qsizetype p, QLatin1StringView word) const
    {
        return p + word.size() <= n
               && QStringView(s).mid(p, word.size()).compare(word, Qt::CaseInsensitive) == 0;
    }

    // Finds the first statement keyword at or after from; sets pos behind it.
    int findStatement(qsizetype from, qsizetype &pos) const
    {
        static const QLatin1StringView words[]
            = {QLatin1StringView("SELECT"), QLatin1StringView("INSERT"),
               QLatin1StringView("UPDATE"), QLatin1StringView("DELETE")};
        // The match ignores case and word edges. At each position the four six-letter words are
        // tried before "CREATE VIEW"; the result is the word's index plus one.
        for (qsizetype p = from; p < n; ++p) {
            for (int k = 0; k < 4; ++k) {
                if (matchAt(p, words[k])) {
                    pos = p + 6;
                    return k + 1;
                }
            }
            if (matchAt(p, QLatin1StringView("CREATE VIEW"))) {
                pos = p + 12;
                return skCreateView;
            }
        }
        return skNone;
    }

    // The item from start to end split into its text and its last word (the alias).
    void splitItem(qsizetype end, QString &name, QString &value) const
    {
        // lastWord marks the last word that followed a blank in this item. SUM(x) total gives name
        // SUM(x) and value total. A lone a first gives an empty name, so the word moves into name
        // and value stays empty.
        if (lastWord <= start || lastWord > end) {
            name = text(start, end);
            value.clear();
        } else {
            name = text(start, lastWord);
            value = text(lastWord, end);
        }
        if (name.isEmpty()) {
            name = value;
            value.clear();
        }
    }

    void addToken(qsizetype end)
    {
        const QString token = text(start, end);
        if (!token.isEmpty())
            (section == Section::Having ? having : where).append(token);
        start = end;
    }

    void flush(qsizetype end)
    {
        QString name;
        QString value;
        switch (section) {
        case Section::Select:
        case Section::OrderBy:
            splitItem(end, name, value);
            if (!name.isEmpty())
                (section == Section::Select ? items : orderBy).Add(name, value);
            break;
        case Section::Tables:
            splitItem(end, name, value);
            // When no alias was split off, a table text that holds a blank is split at its first
            // blank into name and alias.
            if (value.isEmpty()) {
                for (qsizetype i = 0; i < name.size(); ++i) {
                    if (isBlank(name[i])) {
                        value = TrimBlanks(name.mid(i + 1));
                        name = name.left(i);
                        break;
                    }
                }
            }
            if (!name.isEmpty())
                tables.Add(name, value);
            break;
        case Section::Set:
            // Only the first "=" splits, so a = b = c gives name a and value b = c; without one,
            // the whole text becomes the name.
            if (assignment > start && assignment < end) {
                name = text(start, assignment);
                value = text(assignment + 1, end);
            } else {
                name = text(start, end);
            }
            if (!name.isEmpty())
                items.Add(name, value);
            break;
        case Section::InsertColumns:
            name = text(start, end);
            if (!name.isEmpty())
                items.Add(name, QString());
            break;
        case Section::Values:
            value = text(start, end);
            if (!value.isEmpty())
                values.append(value);
            break;
        case Section::Condition:
        case Section::Having:
            addToken(end);
            break;
        case Section::GroupBy:
            name = text(start, end);
            if (!name.isEmpty())
                groupBy.append(name);
            break;
        }
        start = end;
        lastWord = -1;
        assignment = -1;
    }

    void beginItem(qsizetype at)
    {
        start = at;
        lastWord = -1;
        assignment = -1;
    }

    void enter(Section next, qsizetype at)
    {
        section = next;
        beginItem(at);
    }

    // Handles the word s[ws, we) read after blanks. Returns false when the scan stops here for
    // a statement of its own.
    bool onWord(qsizetype ws, qsizetype we)
    {
        char16_t buffer[kLongestKeyword];
        QString folded;
        const QStringView word = upperWord(QStringView(s).mid(ws, we - ws), buffer, folded);
        const bool inTables = section == Section::Tables;
        // Only blanks between the item start and the word. Scanning back from the word stops
        // at the first text, so that a run of such words stays linear.
        auto nothingPending = [&] {
            for (qsizetype i = std::min(ws, n) - 1; i >= std::max(start, qsizetype(0)); --i) {
                if (!isBlank(s[i]))
                    return false;
            }
            return true;
        };

        if (word == "FROM"_L1) {
            flush(ws);
            enter(Section::Tables, we);
            leftRight = inner = outer = join = false;
        } else if (inTables && (word == "LEFT"_L1 || word == "RIGHT"_L1)) {
            flush(ws);
            leftRight = true;
            beginItem(we);
        } else if (inTables && (word == "INNER"_L1 || word == "OUTER"_L1)) {
            if (!leftRight)
                flush(ws);
            (word == "INNER"_L1 ? inner : outer) = true;
            beginItem(we);
        } else if (inTables && word == "JOIN"_L1) {
            if (!(leftRight || inner || outer))
                flush(ws);
            join = true;
            beginItem(we);
        } else if (inTables && join && word == "ON"_L1) {
            flush(ws);
            enter(Section::Condition, we);
            leftRight = inner = outer = join = false;
        } else if (word == "WHERE"_L1 || word == "GROUP"_L1 || word == "ORDER"_L1) {
            // In strict mode, WHERE, GROUP or ORDER met while still in the select list (a SELECT
            // with no FROM) throws.
            if (strict && section == Section::Select)
                fail();
            flush(ws);
            enter(word == "WHERE"_L1   ? Section::Condition
                  : word == "GROUP"_L1 ? Section::GroupBy
                                       : Section::OrderBy,
                  we);
        } else if (word == "HAVING"_L1) {
            if (strict && (section == Section::Select || section == Section::OrderBy))
                fail();
            flush(ws);
            enter(Section::Having, we);
        } else if (word == "SET"_L1 && kind == skUpdate && inTables) {
            flush(ws);
            enter(Section::Set, we);
        } else if (word == "INTO"_L1 || word == "BY"_L1) {
            if (nothingPending())
                beginItem(we);
        } else if (word == "VALUES"_L1 && kind == skInsert) {
            if (inTables)
                flush(ws);
            enter(Section::Values, we);
        } else if (word == "AS"_L1 && kind == skCreateView && inTables && !viewNameKnown) {
            viewName = text(start, ws);
            viewNameKnown = true;
            beginItem(we);
        } else if (word == "SELECT"_L1 && kind == skCreateView && viewNameKnown && inTables) {
            enter(Section::Select, we);
        } else if (word == "UNION"_L1 || word == "FOR"_L1) {
            fail();
        } else if (word == "SELECT"_L1 || word == "INSERT"_L1 || word == "UPDATE"_L1
                   || word == "DELETE"_L1) {
            // Strict mode ignores these words. Lenient mode stops the scan before them so run can
            // parse a new statement there.
            if (!strict)
                return false;
        } else {
            // Any other word, including an empty one read at a quote or bracket, becomes the
            // possible alias of the item.
            lastWord = ws;
        }
        return true;
    }

    void finish(qsizetype end)
    {
        if (!quote.isNull())
            fail();
        if (strict && depth > 0)
            fail();
        // The INSERT lists were flushed at their closing brackets, so only other clauses flush
        // their last item here.
        if (section != Section::InsertColumns && section != Section::Values)
            flush(end);
        if (kind != skInsert)
            return;
        // items may already hold earlier statements' items, so this statement's columns start at
        // itemsBase. INSERT INTO t (a, b) VALUES (1, 2) turns (a,""),(b,"") into (a,"1"),(b,"2");
        // a count mismatch throws.
        if (hasColumnList) {
            if (values.size() != items.Count() - itemsBase)
                fail();
            for (int i = 0; i < values.size(); ++i)
                items.SetValue(itemsBase + i, values[i]);
        } else {
            for (const QString &value : values)
                items.Add(QString(), value);
        }
    }

    // Parses one statement from `from`; sets `from` to where the next one starts, or -1.
    int parseStatement(qsizetype &from)
    {
        qsizetype pos = 0;
        // Per-statement state is reset here but the caller's lists are not; from stays -1 unless
        // another statement keyword stops the scan.
        kind = findStatement(from, pos);
        from = -1;
        if (kind == skNone)
            return skNone;
        // Only a SELECT starts in its select list; other kinds start in Tables, and INTO, FROM,
        // SET or VALUES move them on.
        section = kind == skSelect ? Section::Select : Section::Tables;
        quote = QChar();
        depth = 0;
        leftRight = inner = outer = join = false;
        viewNameKnown = false;
        hasColumnList = false;
        values.clear();
        itemsBase = items.Count();
        beginItem(pos);

        qsizetype end = n;
        while (pos < n) {
            const QChar c = s[pos];
            // Inside a quote only the matching character counts. At top level of a condition the
            // quoted text, quotes included, becomes one token.
            if (!quote.isNull()) {
                if (c == quote) {
                    quote = QChar();
                    if ((section == Section::Condition || section == Section::Having) && depth == 0)
                        addToken(pos + 1);
                }
                ++pos;
                continue;
            }
            // In strict mode blanks, operators and most commas inside brackets are plain text, so
            // f(a, b) stays one item; in lenient mode they split at any depth.
            const bool active = depth == 0 || !strict;
            // Keywords are recognised only after a run of blanks, so in )WHERE the word is plain
            // text; in a condition the blank also ends the current token.
            if (isBlank(c) && active) {
                if (section == Section::Condition || section == Section::Having)
                    addToken(pos);
                while (pos < n && isBlank(s[pos]))
                    ++pos;
                if (pos >= n)
                    break;
                const qsizetype ws = pos;
                while (pos < n && isWordChar(s[pos]))
                    ++pos;
                if (!onWord(ws, pos)) {
                    end = ws;
                    from = ws;
                    break;
                }
                continue;
            }
            // For example, a>=1 AND b='x y' yields the tokens a, >=, 1, AND, b, = and 'x y'.
            if (isOperatorChar(c) && active) {
                if (section == Section::Condition || section == Section::Having) {
                    addToken(pos);
                    qsizetype run = pos;
                    while (run < n && isOperatorChar(s[run]))
                        ++run;
                    addToken(run);
                    pos = run;
                    continue;
                }
                if (c == u'=' && section == Section::Set && assignment < start)
                    assignment = pos;
                ++pos;
                continue;
            }
            if (c == u'"' || c == u'\'') {
                // Before the view name is known, a double quote is plain text, so a quoted view
                // name keeps its quotes in viewName.
                if (!(c == u'"' && kind == skCreateView && !viewNameKnown)) {
                    quote = c;
                    if ((section == Section::Condition || section == Section::Having) && depth == 0)
                        addToken(pos);
                }
                ++pos;
                continue;
            }
            if (c == u'(') {
                if (depth == 0) {
                    // At top level a bracket after an INSERT's table opens its column list. In
                    // VALUES each bracket restarts the row, so only the last row remains. In a
                    // strict-mode condition, IN (1, 2) gives the token (1, 2) when it closes.
                    if (kind == skInsert && section == Section::Tables) {
                        flush(pos);
                        hasColumnList = true;
                        enter(Section::InsertColumns, pos + 1);
                    } else if (section == Section::Values) {
                        values.clear();
                        beginItem(pos + 1);
                    } else if (section == Section::Condition || section == Section::Having) {
                        addToken(pos);
                    }
                }
                ++depth;
                ++pos;
                continue;
            }
            if (c == u')') {
                // A closing bracket with none open throws in both modes; lenient mode first stores
                // the pending item.
                if (--depth < 0) {
                    if (!strict)
                        flush(pos);
                    fail();
                }
                if (depth == 0) {
                    if (section == Section::Condition || section == Section::Having) {
                        addToken(pos + 1);
                    } else if (section == Section::InsertColumns) {
                        flush(pos);
                        enter(Section::Values, pos + 1);
                    } else if (section == Section::Values) {
                        flush(pos);
                        beginItem(pos + 1);
                    }
                }
                ++pos;
                continue;
            }
            if (c == u',') {
                const bool list = section == Section::InsertColumns || section == Section::Values;
                // A comma separates items at top level, inside INSERT's column and value lists, or
                // anywhere in lenient mode; such a comma in WHERE, ON or HAVING throws.
                if (depth == 0 || (depth == 1 && list) || !strict) {
                    if (section == Section::Condition || section == Section::Having)
                        fail();
                    flush(pos);
                    beginItem(pos + 1);
                }
                ++pos;
                continue;
            }
            ++pos;
        }
        finish(end);
        return kind;
    }

    const QString &s;
    const qsizetype n;
    TdvParseList &items;
    TdvParseList &tables;
    QString &viewName;
    const QString message;
    const bool strict;
    QStringList &having;
    QStringList &groupBy;
    QStringList &where;
    TdvParseList &orderBy;

    int kind = skNone;
    Section section = Section::Select;
    QChar quote = QChar(0);
    int depth = 0;
    // Position where the pending item begins; lastWord and assignment are positions inside it, -1
    // when unset.
    qsizetype start = 0;
    qsizetype lastWord = -1;
    qsizetype assignment = -1;
    // Join flags decide whether a later join word still has a table to flush.
    bool leftRight = false;
    bool inner = false;
    bool outer = false;
    bool join = false;
    bool viewNameKnown = false;
    bool hasColumnList = false;
    // The current VALUES row and items.Count() at the statement's start, matched up in finish.
    QStringList values;
    int itemsBase = 0;
};

} // namespace

// Returns the first statement's kind, or skNone when the text has no statement keyword; results
// are appended to the given lists.
int ParseSQLStatement(const QString &Text, TdvParseList &Items, TdvParseList &Tables,
                      QString &ViewName, const QString &ErrorMessage, QStringList &Having,
                      QStringList &GroupBy, QStringList &Where, TdvParseList &OrderBy)
{
    StatementParser parser(Text, Items, Tables, ViewName, ErrorMessage, Having, GroupBy, Where,
                           OrderBy);
    return parser.run();
}

QString UnquoteIdentifier(const QString &Name)
{
    // Only a name that begins with a double quote changes: doubled quotes become one and the first
    // lone quote ends it, so "a""b"x gives a"b.
    if (!Name.startsWith(u'"'))
        return Name;
    QString result;
    for (qsizetype i = 1; i < Name.size(); ++i) {
        if (Name[i] == u'"') {
            if (i + 1 < Name.size() && Name[i + 1] == u'"') {
                result += u'"';
                ++i;
                continue;
            }
            break;
        }
        result += Name[i];
    }
    return result;
}

QString NormalizeIdentifier(const QString &Name)
{
    // The name loses one trailing semicolon. A quoted name is then unquoted and keeps its case,
    // any other is upper-cased: abc; gives ABC and "Ab"; gives Ab.
    QString name = Name;
    if (name.endsWith(u';'))
        name.chop(1);
    if (name.startsWith(u'"'))
        return UnquoteIdentifier(name);
    return name.toUpper();
}

// With selected text the range is returned as default-constructed; otherwise it is marked valid.
// LastLine comes before FirstLine in the arguments.
TdvErrorRange LocateSQLError(bool HasSelectedText, int LastLine, int FirstLine)
{
    TdvErrorRange range;
    if (HasSelectedText)
        return range;
    range.Valid = true;
    range.FirstLine = FirstLine;
    range.LastLine = LastLine;
    return range;
}
