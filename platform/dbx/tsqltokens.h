// The tokens of T-SQL text: words, [bracketed] and "quoted" names, '...' and N'...' texts,
// numbers, 0x... binary, @variables and symbols; comments and white space are dropped.
// Header-only, so that the sample server reads statements as the client writes them.
#pragma once

#include <QList>
#include <QString>

namespace tsql {

struct Token
{
    enum Type {
        Word,     // keyword, identifier or function name as written
        Quoted,   // [name] or "name": text is the name itself
        String,   // '...': text is the value
        NString,  // N'...': text is the value
        Number,   // 12, 1.5, 2e3
        Binary,   // 0x...: text is the hex digits
        Variable, // @x, @@identity
        Symbol,   // operators and punctuation
    };
    Type type = Symbol;
    QString text;
    qsizetype begin = 0; // position in the source text
    qsizetype end = 0;

    bool isWord(const char *word) const
    {
        return type == Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char *symbol) const
    {
        return type == Symbol && text == QLatin1String(symbol);
    }
    bool isName() const { return type == Word || type == Quoted; }
};

namespace detail {

inline bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#';
}

inline bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'@' || c == u'$';
}

inline bool isHex(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Index just past a delimited run opened at `start`, the doubled closer standing for itself;
// `value` receives the text between the delimiters.
inline qsizetype readDelimited(const QString &text, qsizetype start, qsizetype to, QChar close,
                               QString &value)
{
    qsizetype i = start + 1;
    value.clear();
    while (i < to) {
        if (text[i] == close) {
            if (i + 1 < to && text[i + 1] == close) {
                value += close;
                i += 2;
                continue;
            }
            return i + 1;
        }
        value += text[i];
        ++i;
    }
    return to;
}

} // namespace detail

// The tokens of text[from, to). An unterminated literal, name or comment ends the text.
inline QList<Token> tokenize(const QString &text, qsizetype from = 0, qsizetype to = -1)
{
    using namespace detail;
    if (to < 0 || to > text.size())
        to = text.size();
    QList<Token> tokens;
    qsizetype i = from;
    while (i < to) {
        const QChar c = text[i];
        const QChar next = i + 1 < to ? text[i + 1] : QChar();
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && next == u'-') {
            while (i < to && text[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && next == u'*') {
            int depth = 0;
            while (i < to) {
                if (text[i] == u'/' && i + 1 < to && text[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (text[i] == u'*' && i + 1 < to && text[i + 1] == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            continue;
        }
        Token t;
        t.begin = i;
        if ((c == u'N' || c == u'n') && next == u'\'') {
            t.type = Token::NString;
            i = readDelimited(text, i + 1, to, u'\'', t.text);
        } else if (c == u'\'') {
            t.type = Token::String;
            i = readDelimited(text, i, to, u'\'', t.text);
        } else if (c == u'[') {
            t.type = Token::Quoted;
            i = readDelimited(text, i, to, u']', t.text);
        } else if (c == u'"') {
            t.type = Token::Quoted;
            i = readDelimited(text, i, to, u'"', t.text);
        } else if (c == u'0' && (next == u'x' || next == u'X')) {
            t.type = Token::Binary;
            i += 2;
            while (i < to && isHex(text[i]))
                t.text += text[i++];
        } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
            t.type = Token::Number;
            while (i < to && text[i].isDigit())
                ++i;
            if (i < to && text[i] == u'.') {
                ++i;
                while (i < to && text[i].isDigit())
                    ++i;
            }
            if (i + 1 < to && (text[i] == u'e' || text[i] == u'E')
                && (text[i + 1].isDigit()
                    || ((text[i + 1] == u'+' || text[i + 1] == u'-') && i + 2 < to
                        && text[i + 2].isDigit()))) {
                i += 2;
                while (i < to && text[i].isDigit())
                    ++i;
            }
            t.text = text.mid(t.begin, i - t.begin);
        } else if (c == u'@') {
            t.type = Token::Variable;
            ++i;
            if (i < to && text[i] == u'@')
                ++i;
            while (i < to && isWordChar(text[i]))
                ++i;
            t.text = text.mid(t.begin, i - t.begin);
        } else if (isWordStart(c)) {
            t.type = Token::Word;
            while (i < to && isWordChar(text[i]))
                ++i;
            t.text = text.mid(t.begin, i - t.begin);
        } else {
            t.type = Token::Symbol;
            static const char *const pairs[] = {"<>", "!=", "<=", ">=", "!<", "!>", "||", "::"};
            t.text = c;
            for (const char *p : pairs) {
                if (c == QLatin1Char(p[0]) && next == QLatin1Char(p[1])) {
                    t.text = QLatin1String(p);
                    break;
                }
            }
            i += t.text.size();
        }
        t.end = i;
        tokens << t;
    }
    return tokens;
}

} // namespace tsql
