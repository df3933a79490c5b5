// A plain SQL lexer for checks on the formatter: the tokens of a text with white space dropped,
// words upper-cased, quoted texts and comments exact ("W:", "D:", "Q:" and "C:" in front). Two
// texts whose code tokens and comments match mean the same to the server.
#pragma once

#include <QString>
#include <QStringList>

inline QStringList SqlTokens(const QString &s)
{
    QStringList tokens;
    const qsizetype n = s.size();
    auto isSpace = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    };
    auto isDelim = [&](QChar c) {
        return isSpace(c) || QStringLiteral("\"'()*,-/;<=>]").contains(c);
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        const qsizetype b = i;
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == u'-' && next == u'-') {
            while (i < n && s[i] != u'\r' && s[i] != u'\n')
                ++i;
            tokens << QStringLiteral("C:") + s.mid(b, i - b);
        } else if (c == u'/' && next == u'*') {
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
            tokens << QStringLiteral("C:") + s.mid(b, i - b);
        } else if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    if (i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens << QStringLiteral("Q:") + s.mid(b, i - b);
        } else if (isDelim(c)) {
            ++i;
            tokens << QStringLiteral("D:") + QString(c);
        } else {
            while (i < n && !isDelim(s[i]) && s[i] != u'[')
                ++i;
            tokens << QStringLiteral("W:") + s.mid(b, i - b).toUpper();
        }
    }
    return tokens;
}

// The tokens of a text without its comments, or only its comments.
inline QStringList SqlCodeTokens(const QString &s, bool comments = false)
{
    QStringList result;
    for (const QString &token : SqlTokens(s)) {
        if (token.startsWith(u'C') == comments)
            result << token;
    }
    return result;
}
