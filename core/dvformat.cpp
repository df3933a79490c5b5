/*
 * Reformats SQL text into a fixed layout and answers whether a word is a built-in keyword.
 * FormatSQL runs a Formatter, which reads one token at a time through lexAt. Outside statements it
 * copies text and indents procedural blocks (BEGIN, END, THEN, GO lines). Inside SELECT, INSERT,
 * UPDATE and DELETE it places each clause keyword in a column and lays out list items and
 * conditions. The option globals ReserveTrans, ItemTrans, ReservePos, CommaPos, AndPos, ItemReturn
 * and Indent choose the case, comma and AND placement and the indent width. Separators between
 * items wait in sep until the next item shows where they go.
 */
#include "dvformat.h"

#include "dvoptions.h"
#include "dvreserved.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Whether an upper-cased word is one of the built-in keywords.
bool isReservedUpper(const QString &upper)
{
    // Built once, on first use, from FillReservedWords; lookups pass upper-cased text, so only
    // upper-case entries can match.
    static const QSet<QString> words = [] {
        QStringList list;
        FillReservedWords(list);
        return QSet<QString>(list.begin(), list.end());
    }();
    return words.contains(upper);
}

} // namespace

bool IsReservedWord(QStringView Word)
{
    return isReservedUpper(Word.toString().toUpper());
}

namespace {

// Deepest indent of procedural blocks, in columns: keeps the output linear in the input.
const int kMaxIndent = 80;

// Bracket is [...], DQuote "...", SQuote '...', Delim one delimiter character, Blank a run of
// spaces and tabs, Break one line end (CRLF counts once).
enum class T { Word, Bracket, DQuote, SQuote, LineComment, BlockComment, Delim, Blank, Break };

// Half-open range [begin, end) in the source text.
struct Token
{
    T type;
    qsizetype begin;
    qsizetype end;
};

// Characters that end a word. '.' and '+' are absent, so "dbo.t" and "a+b" each lex as one Word;
// '[' is handled separately.
bool isDelimiter(QChar c)
{
    switch (c.unicode()) {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '"':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ',':
    case '-':
    case '/':
    case ';':
    case '<':
    case '=':
    case '>':
    case ']':
        return true;
    default:
        return false;
    }
}

// The text upper-cased; ASCII text is mapped directly, without the general case tables.
QString upperCased(QStringView text)
{
    // Uninitialized is safe because each index is written before the return, or the buffer is
    // dropped at the first non-ASCII character.
    QString result(text.size(), Qt::Uninitialized);
    QChar *to = result.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80)
            return text.toString().toUpper();
        to[i] = QChar(u >= 'a' && u <= 'z' ? char16_t(u - 'a' + 'A') : u);
    }
    return result;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A number such as 1.5e that continues with a signed exponent.
bool isExponentStart(QStringView word)
{
    // For example "1.5e", "1e" and "1.e" qualify; "e" (too short), "x1e" (no leading digit) and
    // "1.5" (no final e) do not.
    if (word.size() < 2 || !(word.back() == u'e' || word.back() == u'E') || !isDigit(word[0]))
        return false;
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        if (!isDigit(word[i]) && word[i] != u'.')
            return false;
    }
    return true;
}

// The token that starts at position i (< the text's length). Tokens depend on their start
// only, so the formatter reads them one at a time instead of holding a list of all of them.
Token lexAt(const QString &s, qsizetype i)
{
    const qsizetype n = s.size();
    // Returns the index after the closing character. A doubled closer is an escaped one: 'it''s'
    // is one token, and so is [a]]b]. An unterminated quote runs to the end of the text.
    auto closeQuoted = [&](QChar close, qsizetype from) {
        qsizetype j = from;
        while (j < n) {
            if (s[j] == close) {
                if (j + 1 < n && s[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        const qsizetype b = i;
        T type;
        if (c == u' ' || c == u'\t') {
            while (i < n && (s[i] == u' ' || s[i] == u'\t'))
                ++i;
            type = T::Blank;
        } else if (c == u'\r') {
            // CRLF forms one Break of length 2; a lone CR or LF forms one of length 1.
            i += next == u'\n' ? 2 : 1;
            type = T::Break;
        } else if (c == u'\n') {
            ++i;
            type = T::Break;
        } else if (c == u'-' && next == u'-') {
            // The line end is left out of the comment, so it becomes the next Break token.
            while (i < n && s[i] != u'\r' && s[i] != u'\n')
                ++i;
            type = T::LineComment;
        } else if (c == u'/' && next == u'*') {
            // Block comments nest, as the server reads them.
            int level = 0;
            while (i < n) {
                if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
                    ++level;
                    i += 2;
                } else if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
                    i += 2;
                    if (--level == 0)
                        break;
                } else {
                    ++i;
                }
            }
            type = T::BlockComment;
        } else if (c == u'\'') {
            i = closeQuoted(u'\'', i + 1);
            type = T::SQuote;
        } else if (c == u'"') {
            i = closeQuoted(u'"', i + 1);
            type = T::DQuote;
        } else if (c == u'[') {
            i = closeQuoted(u']', i + 1);
            type = T::Bracket;
        } else if (isDelimiter(c)) {
            ++i;
            type = T::Delim;
        } else {
            // '-' is a delimiter, so an exponent sign needs the check below. For "1.5e-3", when i
            // reaches '-' the text so far is "1.5e" and a digit follows, so i jumps past "-3" and
            // the word is "1.5e-3".
            while (i < n && !isDelimiter(s[i]) && s[i] != u'[') {
                ++i;
                if (i + 1 < n && s[i] == u'-' && isDigit(s[i + 1])
                    && isExponentStart(QStringView(s).mid(b, i - b)))
                    i += 2;
            }
            type = T::Word;
        }
        return {type, b, i};
    }
}

// None means the formatter is outside any statement it lays out.
enum class Mode { None, Select, Insert, Update, Delete };
enum class Section {
    None,
    SelectList,
    SetList,
    InsertColumns,
    Values,
    Tables,
    Condition,
    GroupBy,
    Having,
    OrderBy,
    Other
};
// The separator still owed before the next list item: Inline means the comma is written and the
// item follows on the same line; CommaAfter means the comma is written and the item goes on a new
// line; CommaBefore means the comma starts the next line; AndAfter means AND/OR is written and the
// item goes on a new line.
enum class Sep { None, Inline, CommaAfter, CommaBefore, AndAfter };
// How a token takes part in the spacing of conditions and SET lists.
enum class Kind { None, WordLike, Literal, Open, Close, Delim };

class Formatter
{
public:
    explicit Formatter(const QString &text)
        : s(text)
        , n(text.size())
    {
        // For example, Indent 100 gives 80 and Indent -2 gives 0.
        indentStep = std::clamp(Indent, 0, kMaxIndent);
    }

    QString run()
    {
        out.reserve(s.size() + s.size() / 4 + 16);
        // pos follows cur.end rather than t.end because handlers that look ahead (takeNextWord,
        // goLine) move cur past the words they consume.
        for (qsizetype pos = 0; pos < n; pos = cur.end) {
            advance(lex(pos));
            // The token as it was read: a handler may move on to a later word.
            const Token t = cur;
            // White space only copies text or records gap/sawBreak; those flags are left set for
            // the next real token to read.
            if (t.type == T::Blank || t.type == T::Break) {
                whitespace(t);
                continue;
            }
            if (mode == Mode::None)
                outside(t);
            else
                inStatement(t);
            // After a real token, gap and sawBreak start afresh for the white space before the
            // next one.
            gap = false;
            sawBreak = false;
            // A line break after a comment concerns only the token that follows the comment.
            if (t.type != T::LineComment && t.type != T::BlockComment)
                breakPending = false;
            // prevWord and prevComma let startsStatement see trigger and referential contexts such
            // as "AFTER INSERT".
            if (t.type == T::Word)
                prevWord = upper(t);
            prevComma = t.type == T::Delim && s[t.begin] == u',';
        }
        // A trailing CommaBefore still writes its comma before the final trim.
        resolveSep();
        trimEnd();
        return out;
    }

private:
    // --- text of tokens -----------------------------------------------------------------------

    QStringView view(const Token &t) const { return QStringView(s).mid(t.begin, t.end - t.begin); }

    // The token upper-cased; the last one is kept, as a word is asked for several times.
    QString upper(const Token &t) const
    {
        // The cache is keyed by both ends of the token; looking up the same word again costs no
        // new upper-casing.
        if (t.begin != upperAt || t.end != upperEnd) {
            upperText = upperCased(view(t));
            upperAt = t.begin;
            upperEnd = t.end;
        }
        return upperText;
    }

    QString cased(const Token &t, bool keyword) const
    {
        // 0 gives upper case, 1 gives lower case, and any other value keeps the word as typed;
        // ReserveTrans governs keywords and ItemTrans all other words.
        const int trans = keyword ? ReserveTrans : ItemTrans;
        if (trans == 0)
            return upper(t);
        if (trans == 1)
            return view(t).toString().toLower();
        return view(t).toString();
    }

    QString wordText(const Token &t) const
    {
        if (t.type != T::Word)
            return view(t).toString();
        // Only Word tokens are recased; quoted and bracketed text keeps its case.
        return cased(t, isReservedUpper(upper(t)));
    }

    static bool isWhite(const Token &t) { return t.type == T::Blank || t.type == T::Break; }

    // The token at pos; a token found by looking ahead is not read twice.
    Token lex(qsizetype pos) const
    {
        // ahead.end > pos keeps the initial empty token {Break,0,0} from ever matching.
        if (ahead.begin == pos && ahead.end > pos)
            return ahead;
        return lexAt(s, pos);
    }

    // Makes next the token at hand, keeping the types of the two before it.
    void advance(const Token &next)
    {
        // before1 and before2 let goLineEnd tell whether GO starts a line.
        before2 = before1;
        before1 = cur.type;
        cur = next;
    }

    // The next token after the one at hand that is not white space, or null.
    const Token *nextToken() const
    {
        for (qsizetype pos = cur.end; pos < n;) {
            const Token t = lex(pos);
            if (!isWhite(t)) {
                // The pointer refers to the mutable ahead member and stays valid until the next
                // lookahead; lex() then returns this token without lexing it again.
                ahead = t;
                return &ahead;
            }
            pos = t.end;
        }
        return nullptr;
    }

    bool nextWordIs(std::initializer_list<QStringView> words) const
    {
        const Token *t = nextToken();
        if (!t || t->type != T::Word)
            return false;
        const QString w = upper(*t);
        return std::find(words.begin(), words.end(), QStringView(w)) != words.end();
    }

    // Moves past the next word, returning its text in keyword case, or in the case of its
    // kind when it is no clause keyword.
    QString takeNextWord(bool clauseKeyword = true)
    {
        // White space skipped here never passes through whitespace(), so gap and sawBreak stay as
        // they were.
        do
            advance(lex(cur.end));
        while (isWhite(cur));
        return clauseKeyword ? cased(cur, true) : wordText(cur);
    }

    // Where a line that is GO ends: GO (any case) at the start of a line, followed only by
    // blanks, a count and a comment. -1 when the word at hand makes no such line.
    qsizetype goLineEnd() const
    {
        const Token &t = cur;
        if (t.type != T::Word || t.end - t.begin != 2
            || view(t).compare(u"GO", Qt::CaseInsensitive) != 0)
            return -1;
        // The start of the text counts as a line break.
        if (before1 == T::Blank ? before2 != T::Break : before1 != T::Break)
            return -1;
        qsizetype pos = t.end;
        const auto skipBlank = [&] {
            if (pos < n && lex(pos).type == T::Blank)
                pos = lex(pos).end;
        };
        skipBlank();
        if (pos < n) {
            const Token count = lex(pos);
            // An optional repeat count made of digits only, e.g. "GO 5".
            if (count.type == T::Word
                && std::all_of(s.begin() + count.begin, s.begin() + count.end, isDigit)) {
                pos = count.end;
                skipBlank();
            }
        }
        if (pos < n) {
            const Token comment = lex(pos);
            if (comment.type == T::LineComment || comment.type == T::BlockComment) {
                pos = comment.end;
                skipBlank();
            }
        }
        // Returns the position of the line end itself, not the position after it. "GO -- done"
        // qualifies; "GO x" gives -1.
        return pos >= n || lex(pos).type == T::Break ? pos : -1;
    }

    bool isGoAlone() const { return goLineEnd() >= 0; }

    // Copies the GO line as typed, up to its end.
    void goLine()
    {
        // Computed before cur moves on, since goLineEnd reads cur and before1.
        const qsizetype end = goLineEnd();
        newLine();
        // GO resets the block level and the CASE nesting.
        level = 0;
        caseDepth = 0;
        put(view(cur));
        // Blanks are copied by length, and other tokens are put exact so trimming cannot remove
        // them.
        while (cur.end < end) {
            advance(lex(cur.end));
            if (cur.type == T::Blank)
                pad(cur.end - cur.begin);
            else
                put(view(cur), true);
        }
        newLine();
        // The formatter has already ended the line, so the source's line end after GO is swallowed
        // in whitespace().
        skipBreak = true;
    }

    // --- output -------------------------------------------------------------------------------

    int blockIndent() const { return std::min(level * indentStep, kMaxIndent); }

    // Blanks under the keyword column on a continuation line of the current section.
    int continuation() const
    {
        // The column where a continuation line starts, counted against the 7 columns keyword()
        // fills. For a SELECT list with CommaPos 1, "SELECT a," is followed by 7 blanks and "b",
        // which puts b under a. Otherwise 6 blanks, then the comma and b with no blank (noSpace),
        // also put b under a. GROUP BY/ORDER BY needs 8, plus 1 for the leading blank when
        // ReservePos is 0.
        switch (section) {
        case Section::InsertColumns:
        case Section::Values:
            return 7 + (CommaPos == 1 ? 1 : 0);
        case Section::GroupBy:
        case Section::OrderBy:
            return 8 + (ReservePos == 0 ? 1 : 0) + (CommaPos == 1 ? 1 : 0);
        case Section::Condition:
        case Section::Having:
            return 6 + (AndPos != 0 ? 1 : 0);
        case Section::SelectList:
        case Section::SetList:
        case Section::Tables:
            return 6 + (CommaPos == 1 ? 1 : 0);
        default:
            return 6;
        }
    }

    void pad(qsizetype count)
    {
        if (count > 0)
            out.resize(out.size() + count, u' ');
    }

    void trimBlanks()
    {
        // Never trims below kept, so blanks at the end of copied comments or quoted text survive.
        while (out.size() > kept && out.back() == u' ')
            out.chop(1);
    }

    void rawNewLine()
    {
        trimBlanks();
        // Output lines always end in CRLF, whatever the source used.
        out += QStringLiteral("\r\n");
        lineEmpty = true;
    }

    void newLine()
    {
        // newLine never produces an empty line; rawNewLine always breaks, to copy the source's
        // line breaks outside statements.
        if (!lineEmpty)
            rawNewLine();
    }

    void startLine(int extra)
    {
        // A comma still waiting for the next item stays at the end of this line.
        if (sep == Sep::CommaBefore) {
            ensureStarted();
            out += u',';
        }
        sep = Sep::None;
        newLine();
        // Marking the line started keeps ensureStarted from padding a second time.
        pad(blockIndent() + extra);
        lineEmpty = false;
    }

    void ensureStarted()
    {
        if (lineEmpty) {
            // The continuation indent applies only inside a statement.
            pad(blockIndent() + (mode != Mode::None ? continuation() : 0));
            lineEmpty = false;
        }
    }

    void space()
    {
        // Adds no blank at the start of a line or after a blank already written.
        if (!lineEmpty && !out.isEmpty() && out.back() != u' ')
            out += u' ';
    }

    // Appends text; a blank keeps "-" "-", "/" "*" and "*" "/" from meeting as a comment mark.
    void put(QStringView text, bool exact = false)
    {
        ensureStarted();
        if (!text.isEmpty() && !out.isEmpty()) {
            const QChar a = out.back();
            const QChar b = text[0];
            if ((a == u'-' && b == u'-') || (a == u'/' && b == u'*') || (a == u'*' && b == u'/'))
                out += u' ';
        }
        out += text;
        // Moving kept past copied text keeps trimBlanks and trimEnd out of it.
        if (exact)
            kept = out.size();
    }

    void keyword(const QString &word)
    {
        startLine(0);
        // The keyword column is 6 wide: with ReservePos 0 the word is right-aligned ("  FROM "),
        // otherwise left-aligned ("FROM   "). Longer words get no fill, since pad ignores a
        // negative count.
        const qsizetype fill = 6 - word.size();
        if (ReservePos == 0)
            pad(fill);
        out += word;
        if (ReservePos != 0)
            pad(fill);
        out += u' ';
    }

    void trimEnd()
    {
        while (out.size() > kept
               && (out.back() == u' ' || out.back() == u'\r' || out.back() == u'\n'))
            out.chop(1);
    }

    // --- white space and comments -------------------------------------------------------------

    void whitespace(const Token &t)
    {
        // Inside a statement the source's white space is not copied. Only gap and sawBreak are
        // recorded, for item() and comment() to decide blanks and line breaks.
        if (mode != Mode::None) {
            gap = true;
            if (t.type == T::Break)
                sawBreak = true;
            return;
        }
        if (t.type == T::Break) {
            // Swallows the source line end that follows one the formatter has just written itself.
            if (skipBreak)
                skipBreak = false;
            else
                rawNewLine();
            return;
        }
        // Blanks are copied between tokens but dropped at a line start, where the next put pads
        // the block indent instead.
        if (!lineEmpty)
            pad(t.end - t.begin);
    }

    void comment(const Token &t)
    {
        // An open comment runs to the end of the text: nothing may follow it.
        if (t.end == n && t.type == T::BlockComment && sep == Sep::CommaBefore) {
            ensureStarted();
            out += u',';
            sep = Sep::None;
        }
        // A comment that began on a source line of its own keeps a line of its own.
        if (sawBreak)
            newLine();
        if (!lineEmpty)
            space();
        put(view(t), true);
        // After a line comment the next token must start a new line, or it would be commented out.
        if (t.type == T::LineComment)
            newLine();
        else
            breakPending = sawBreak;
    }

    // --- outside statements -------------------------------------------------------------------

    bool startsStatement(const QString &w) const
    {
        if (w == "SELECT"_L1)
            return true;
        if (w != "INSERT"_L1 && w != "UPDATE"_L1 && w != "DELETE"_L1)
            return false;
        // Trigger events and referential actions name these words without a statement.
        return !(prevWord == "FOR"_L1 || prevWord == "AFTER"_L1 || prevWord == "OF"_L1
                 || prevWord == "ON"_L1 || prevComma);
    }

    void outside(const Token &t)
    {
        skipBreak = false;
        if (t.type != T::Word) {
            // Comments and quoted text are copied exact; a lone delimiter may still be trimmed at
            // a line end.
            put(view(t), t.type != T::Delim);
            return;
        }
        const QString w = upper(t);
        if (isGoAlone()) {
            goLine();
            return;
        }
        if (startsStatement(w)) {
            beginStatement(t, w);
            return;
        }
        if (w == "CASE"_L1) {
            // caseDepth keeps the END, ELSE and THEN of CASE expressions from acting as block
            // words.
            ++caseDepth;
        } else if ((w == "END"_L1 || w == "ELSE"_L1 || w == "THEN"_L1) && caseDepth > 0) {
            if (w == "END"_L1)
                --caseDepth;
        } else if (w == "CREATE"_L1) {
            // CREATE starts a new object definition at indent 0 on a fresh line.
            level = 0;
            caseDepth = 0;
            startLine(0);
        } else if (w == "BEGIN"_L1) {
            startLine(0);
            // BEGIN TRAN, TRANSACTION or DISTRIBUTED is no block; it falls through to be written
            // as a word.
            if (!nextWordIs({u"TRAN", u"TRANSACTION", u"DISTRIBUTED"})) {
                out += cased(t, true);
                if (nextWordIs({u"TRY", u"CATCH"}))
                    out += u' ' + takeNextWord(false); // TRY, CATCH: cased as after END
                // The body starts on the next line, one indent step deeper.
                ++level;
                newLine();
                skipBreak = true;
                return;
            }
        } else if (w == "END"_L1) {
            // END drops one level (never below 0) before it is written, so it lines up with its
            // BEGIN.
            level = std::max(0, level - 1);
            startLine(0);
        } else if (w == "ELSE"_L1) {
            startLine(0);
            out += cased(t, true);
            newLine();
            skipBreak = true;
            return;
        } else if (w == "THEN"_L1) {
            put(cased(t, true));
            // THEN outside a CASE opens a level just as BEGIN does.
            ++level;
            newLine();
            skipBreak = true;
            return;
        } else if (w == "IF"_L1 || w == "DECLARE"_L1) {
            startLine(0);
        }
        // Every other word is written in place, in keyword case when it is reserved.
        put(wordText(t));
    }

    // --- statements ---------------------------------------------------------------------------

    void beginStatement(const Token &t, const QString &w)
    {
        // Also runs for a statement that starts inside another one, such as a SELECT after INSERT.
        depth = 0;
        joinLine = false;
        between = false;
        breakPending = false;
        afterComma = false;
        if (w == "SELECT"_L1) {
            mode = Mode::Select;
            // SELECT, UPDATE and DELETE go in the keyword column; INSERT (with INTO) starts the
            // line unpadded.
            keyword(cased(t, true));
            section = Section::SelectList;
        } else if (w == "INSERT"_L1) {
            mode = Mode::Insert;
            startLine(0);
            out += cased(t, true);
            if (nextWordIs({u"INTO"}))
                out += u' ' + takeNextWord();
            out += u' ';
            section = Section::Tables;
        } else {
            mode = w == "UPDATE"_L1 ? Mode::Update : Mode::Delete;
            keyword(cased(t, true));
            section = Section::Tables;
        }
        prevKind = Kind::None;
    }

    void endStatement()
    {
        // Flushes a pending separator, then returns to outside mode on a fresh line.
        resolveSep();
        mode = Mode::None;
        section = Section::None;
        sep = Sep::None;
        depth = 0;
        newLine();
    }

    void clause(const Token &t, Section next)
    {
        keyword(cased(t, true));
        section = next;
        joinLine = false;
        sep = Sep::None;
        prevKind = Kind::None;
    }

    // Words that begin a statement of their own, so they end a statement that has no ";".
    bool endsStatement(const QString &w) const
    {
        static const QSet<QString> words
            = {QStringLiteral("PRINT"),    QStringLiteral("RETURN"),   QStringLiteral("RAISERROR"),
               QStringLiteral("COMMIT"),   QStringLiteral("ROLLBACK"), QStringLiteral("TRUNCATE"),
               QStringLiteral("DROP"),     QStringLiteral("ALTER"),    QStringLiteral("GRANT"),
               QStringLiteral("REVOKE"),   QStringLiteral("DENY"),     QStringLiteral("DEALLOCATE"),
               QStringLiteral("USE"),      QStringLiteral("WAITFOR"),  QStringLiteral("BREAK"),
               QStringLiteral("CONTINUE"), QStringLiteral("GOTO"),     QStringLiteral("THROW")};
        // Right after UPDATE's table, SET opens the SET clause (handled below); anywhere else it
        // begins a SET statement.
        if (w == "SET"_L1)
            return !(mode == Mode::Update && section == Section::Tables);
        // INSERT ... EXEC keeps EXEC inside the INSERT.
        if (w == "EXEC"_L1 || w == "EXECUTE"_L1)
            return mode != Mode::Insert;
        return words.contains(w);
    }

    bool isJoinWord(const QString &w) const
    {
        return w == "LEFT"_L1 || w == "RIGHT"_L1 || w == "INNER"_L1 || w == "OUTER"_L1
               || w == "JOIN"_L1 || w == "CROSS"_L1 || w == "FULL"_L1;
    }

    void inStatement(const Token &t)
    {
        if (t.type == T::LineComment || t.type == T::BlockComment) {
            comment(t);
            return;
        }
        if (t.type == T::Delim) {
            delimiter(t);
            return;
        }
        if (t.type != T::Word) {
            item(t);
            return;
        }
        const QString w = upper(t);
        // The statement kinds that take FROM, WHERE, joins and OR conditions.
        const bool query = mode == Mode::Select || mode == Mode::Update || mode == Mode::Delete;
        if (isGoAlone()) {
            endStatement();
            outside(t);
            return;
        }
        if (w == "CASE"_L1) {
            ++caseDepth;
            item(t);
            return;
        }
        // The END and ELSE of a CASE are plain items inside a statement.
        if ((w == "END"_L1 || w == "ELSE"_L1) && caseDepth > 0) {
            if (w == "END"_L1)
                --caseDepth;
            item(t);
            return;
        }
        // Inside parentheses these words are treated as items.
        if (depth == 0
            && (w == "CREATE"_L1 || w == "BEGIN"_L1 || w == "END"_L1 || w == "IF"_L1
                || w == "ELSE"_L1 || w == "WHILE"_L1 || w == "DECLARE"_L1)) {
            endStatement();
            outside(t);
            return;
        }
        if (depth == 0 && endsStatement(w)) {
            endStatement();
            outside(t);
            return;
        }
        // "FOR UPDATE" is a clause, not a new statement.
        if (startsStatement(w) && !(w == "UPDATE"_L1 && prevWord == "FOR"_L1)) {
            beginStatement(t, w);
            return;
        }
        // joinLine is true right after a join word other than JOIN, so that "LEFT OUTER JOIN"
        // stays on one line.
        const bool wasJoin = joinLine;
        joinLine = false;
        if (depth == 0) {
            if (w == "FROM"_L1 && query) {
                clause(t, Section::Tables);
                return;
            }
            if (w == "WHERE"_L1 && query) {
                clause(t, Section::Condition);
                return;
            }
            if ((w == "GROUP"_L1 || w == "ORDER"_L1) && mode == Mode::Select
                && nextWordIs({u"BY"})) {
                startLine(0);
                // With ReservePos 0 the line starts with one blank (" GROUP BY "); otherwise it
                // starts flush ("GROUP BY ").
                if (ReservePos == 0)
                    out += u' ';
                out += cased(t, true) + u' ' + takeNextWord() + u' ';
                section = w == "GROUP"_L1 ? Section::GroupBy : Section::OrderBy;
                sep = Sep::None;
                prevKind = Kind::None;
                return;
            }
            if (mode == Mode::Select && (w == "HAVING"_L1)) {
                clause(t, Section::Having);
                return;
            }
            if (mode == Mode::Select
                && (w == "UNION"_L1 || w == "EXCEPT"_L1 || w == "INTERSECT"_L1 || w == "FOR"_L1)) {
                clause(t, Section::Other);
                return;
            }
            if (isJoinWord(w) && query
                && (section == Section::Tables || section == Section::Condition)) {
                const Token *next = nextToken();
                // A join word followed by "(" is a function call such as LEFT(x, 1) and is written
                // as an item.
                const bool call = next && next->type == T::Delim && s[next->begin] == u'(';
                if (!call) {
                    if (wasJoin) {
                        resolveSep();
                        space();
                        put(cased(t, true));
                    } else {
                        clause(t, Section::Tables);
                        // Drops the trailing blank keyword() added; the line below adds one blank
                        // for both branches.
                        out.chop(1);
                    }
                    out += u' ';
                    joinLine = w != "JOIN"_L1;
                    section = Section::Tables;
                    return;
                }
            }
            if (w == "VALUES"_L1 && mode == Mode::Insert) {
                clause(t, Section::Values);
                return;
            }
            if (w == "SET"_L1 && mode == Mode::Update) {
                clause(t, Section::SetList);
                return;
            }
        }
        // AND is always a condition joiner; OR only counts in query statements.
        if (w == "AND"_L1 || (w == "OR"_L1 && query)) {
            andOr(t);
            return;
        }
        // Marks the next AND as the middle of the range.
        if (w == "BETWEEN"_L1)
            between = true;
        item(t);
    }

    void andOr(const Token &t)
    {
        // In "x BETWEEN 1 AND 5" the AND stays inline.
        if (section == Section::Condition && between && upper(t) == "AND"_L1) {
            between = false;
            item(t);
            return;
        }
        resolveSep();
        // An AND in a join's ON clause switches from Tables to Condition spacing; HAVING keeps its
        // own section.
        section = section == Section::Having ? Section::Having : Section::Condition;
        const QString word = cased(t, true);
        // ItemReturn 1 keeps conditions on one line. With AndPos set, the line ends in AND/OR and
        // the next condition follows on a continuation line. Otherwise AND/OR starts a line in the
        // keyword column.
        if (ItemReturn == 1) {
            space();
            put(word + u' ');
        } else if (AndPos != 0) {
            // After a comment the word already stands at the start of a line.
            const bool lineStart = lineEmpty;
            space();
            put(word);
            if (lineStart)
                out += u' ';
            else
                sep = Sep::AndAfter;
        } else {
            keyword(word);
        }
        prevKind = Kind::None;
        // The blank after the word is already written, so the next item adds none.
        noSpace = true;
    }

    void delimiter(const Token &t)
    {
        const QChar c = s[t.begin];
        // ";" closes the statement without a line break; the next token is read in outside mode.
        if (c == u';') {
            resolveSep();
            put(QStringLiteral(";"));
            mode = Mode::None;
            section = Section::None;
            return;
        }
        if (c == u'(') {
            // INSERT's column list opens with "(" on its own line at column 7, and inside it the
            // depth is 1.
            if (mode == Mode::Insert && section == Section::Tables && depth == 0) {
                startLine(7);
                out += u'(';
                section = Section::InsertColumns;
                depth = 1;
                prevKind = Kind::Open;
                return;
            }
            ++depth;
            item(t);
            return;
        }
        if (c == u')') {
            if (depth > 0)
                --depth;
            item(t);
            // After the column list closes, VALUES or a SELECT starts a new line.
            if (section == Section::InsertColumns && depth == 0) {
                newLine();
                section = Section::Other;
            }
            return;
        }
        if (c == u',') {
            const bool list = section == Section::SelectList || section == Section::Tables
                              || section == Section::GroupBy || section == Section::OrderBy
                              || section == Section::SetList || section == Section::Values;
            const bool inserted = section == Section::InsertColumns || section == Section::Values;
            // List commas are those at depth 0 in list sections, and those at depth 1 inside
            // INSERT's column or value parentheses. In "VALUES (1, f(2, 3))" only the first comma
            // splits.
            if ((depth == 0 && list) || (depth == 1 && inserted)) {
                resolveSep();
                if (ItemReturn == 1) {
                    put(QStringLiteral(","));
                    sep = Sep::Inline;
                } else if (CommaPos == 1) {
                    put(QStringLiteral(","));
                    sep = Sep::CommaAfter;
                } else {
                    // The comma is deferred and written at the start of the next line.
                    sep = Sep::CommaBefore;
                }
                prevKind = Kind::None;
                return;
            }
            // Any other comma is written inline, and the next item gets a blank.
            resolveSep();
            put(QStringLiteral(","));
            afterComma = true;
            prevKind = Kind::Delim;
            return;
        }
        item(t);
    }

    void resolveSep()
    {
        switch (sep) {
        case Sep::None:
            return;
        case Sep::Inline:
            // An Inline separator needs only a blank, or the padding when the line is new.
            if (lineEmpty)
                ensureStarted();
            else
                space();
            break;
        case Sep::CommaAfter:
        case Sep::AndAfter:
            newLine();
            ensureStarted();
            break;
        case Sep::CommaBefore:
            newLine();
            ensureStarted();
            out += u',';
            break;
        }
        sep = Sep::None;
        // Stops item() from adding a blank right after the separator.
        noSpace = true;
    }

    // True when the "-" that ends the output follows an operator or an opening parenthesis.
    bool isUnaryMinus() const
    {
        // Starts at size()-2 to skip the "-" itself.
        qsizetype j = out.size() - 2;
        while (j >= 0 && out[j] == u' ')
            --j;
        // A minus at the start of the output counts as unary.
        if (j < 0)
            return true;
        const QChar c = out[j];
        return QStringLiteral("=<>(,!-+*/%\n").contains(c);
    }

    Kind kindOf(const Token &t) const
    {
        switch (t.type) {
        case T::Word:
        case T::Bracket:
        case T::DQuote:
            return Kind::WordLike;
        case T::SQuote:
            return Kind::Literal;
        default:
            break;
        }
        const QChar c = s[t.begin];
        // Parentheses get their own kinds; every other delimiter is Delim.
        return c == u'(' ? Kind::Open : c == u')' ? Kind::Close : Kind::Delim;
    }

    // Whether a blank goes before a token in a condition or a SET list.
    bool blankBefore(const Token &t, Kind kind, bool glued, bool setList) const
    {
        if (out.isEmpty())
            return false;
        const QChar last = out.back();
        const bool wordish = kind == Kind::WordLike || kind == Kind::Literal;
        const bool prevWordish = prevKind == Kind::WordLike || prevKind == Kind::Literal;
        // Without this, glued pieces such as N'text' or [dbo].name would be split apart.
        if (glued && wordish && prevWordish)
            return false; // N'text', [schema].name
        if (last == u' ')
            return false;
        if (kind == Kind::Close)
            return false;
        // A blank always follows a comma, except before ")".
        if (afterComma)
            return true;
        if (kind == Kind::Open)
            return false;
        if (last == u'(')
            return false;
        if (kind == Kind::WordLike || kind == Kind::Literal) {
            // Keeps a sign on its number: "= -1", not "= - 1".
            if (last == u'-' && glued && isUnaryMinus())
                return false; // = -1
            if (setList)
                return !(last == u'-' || last == u'/' || last == u'<' || last == u'>');
            return last != u')';
        }
        // A delimiter character or a quoted text.
        const QChar c = s[t.begin];
        // For example, "a=b" gives "a = b", while "!=" and ">=" stay together.
        if (glued && (c == u'=' || c == u'<' || c == u'>')
            && QStringLiteral("!<>=+-*/%&|^").contains(last))
            return false; // !=, >=, +=, ...
        if (setList)
            return true;
        return !(last == u'-' || last == u'/' || last == u'<' || last == u'>' || last == u'!');
    }

    void item(const Token &t)
    {
        resolveSep();
        // A block comment that sat on its own line pushes the token after it onto a new line when
        // a line break followed the comment too.
        if (breakPending && sawBreak)
            newLine();
        breakPending = false;
        const Kind kind = kindOf(t);
        // glued means the source had no white space before this token.
        const bool glued = !gap;
        const bool exact = t.type != T::Word && t.type != T::Delim;
        const QString word = t.type == T::Word ? wordText(t) : QString();
        const QStringView text = t.type == T::Word ? QStringView(word) : view(t);
        ensureStarted();
        // Conditions and SET lists follow blankBefore. Other sections add a blank only where the
        // source had white space or after a comma, and never before ")".
        if (section == Section::Condition || section == Section::Having
            || section == Section::SetList) {
            if (!noSpace && blankBefore(t, kind, glued, section == Section::SetList))
                out += u' ';
        } else if (!noSpace && kind != Kind::Close && (!glued || afterComma)) {
            space();
        }
        put(text, exact);
        noSpace = false;
        afterComma = false;
        prevKind = kind;
    }

    // --- state --------------------------------------------------------------------------------

    const QString &s;
    const qsizetype n;
    // The token at hand and the types of the two before it; the start of the text reads as
    // line breaks.
    Token cur{T::Break, 0, 0};
    T before1 = T::Break;
    T before2 = T::Break;
    // Lookahead cache shared by nextToken and lex; mutable so const lookups can fill it.
    mutable Token ahead{T::Break, 0, 0};
    // Cache of the last upper-cased token and its range.
    mutable QString upperText;
    mutable qsizetype upperAt = -1;
    mutable qsizetype upperEnd = -1;
    QString out;
    qsizetype kept = 0; // output up to here is copied text that trimming must not touch
    // True while nothing has been written on the current output line, including its indent.
    bool lineEmpty = true;
    // Replaced in the constructor by the clamped Indent option.
    int indentStep = 4;
    // Block nesting outside statements, in indent steps.
    int level = 0;
    Mode mode = Mode::None;
    Section section = Section::None;
    // Parenthesis depth within the current statement.
    int depth = 0;
    int caseDepth = 0;
    bool joinLine = false;
    bool between = false;
    Sep sep = Sep::None;
    // Whether white space came before the token now being handled.
    bool gap = false;
    // Whether that white space held a line end.
    bool sawBreak = false;
    // Set after a separator or AND/OR so that the next item adds no blank of its own.
    bool noSpace = false;
    // Set after an inline comma; the next item always gets a blank.
    bool afterComma = false;
    // Set when the formatter ended a line itself, so the source's next line end is dropped.
    bool skipBreak = false;
    // Set by a block comment that followed a line break; carries that break to the token after the
    // comment.
    bool breakPending = false;
    bool prevComma = false;
    // Kind of the last item written in a statement, for blankBefore.
    Kind prevKind = Kind::None;
    // The last word read, upper-cased.
    QString prevWord;
};

} // namespace

void FormatSQL(const QString &Text, QString &Result)
{
    // Result is replaced entirely; an empty Text gives an empty Result.
    Result = Formatter(Text).run();
}

QString FormatSQL(const QString &Text)
{
    QString result;
    FormatSQL(Text, result);
    return result;
}
