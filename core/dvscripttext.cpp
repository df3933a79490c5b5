#include "dvscripttext.h"

#include "dvtext.h"

#include <QIODevice>

#include <vector>

namespace {

bool isUseLine(const QString &line)
{
    return line.size() >= 4 && QStringView(line).left(4).compare(u"USE ", Qt::CaseInsensitive) == 0;
}

bool isGoLine(const QString &line)
{
    return line.compare(u"GO", Qt::CaseInsensitive) == 0;
}

} // namespace

void PurgeRepeatedUse(QStringList &Script)
{
    // A "use" line is repeated when it equals the "use" line before it (other lines between
    // them do not matter).
    const qsizetype n = Script.size();
    std::vector<bool> marked(size_t(n), false);
    const QString *previousUse = nullptr;
    for (qsizetype k = 0; k < n; ++k) {
        const QString &line = Script[k];
        if (!isUseLine(line))
            continue;
        if (previousUse && *previousUse == line) {
            marked[size_t(k)] = true;
            if (k + 1 < n && (isGoLine(Script[k + 1]) || Script[k + 1].isEmpty())) {
                marked[size_t(k + 1)] = true;
                if (isGoLine(Script[k + 1]) && k + 2 < n && Script[k + 2].isEmpty())
                    marked[size_t(k + 2)] = true;
            }
        }
        previousUse = &line;
    }
    QStringList kept;
    kept.reserve(n);
    for (qsizetype k = 0; k < n; ++k) {
        if (!marked[size_t(k)])
            kept.append(Script[k]);
    }
    if (kept.size() != n)
        Script = kept;
}

namespace {

// The words that count only where they stand alone (the header ends of a module's text).
bool IsStandaloneWord(QStringView word)
{
    for (const char16_t *w : {u"AS", u"RETURNS", u"ON", u"WITH", u"FOR"})
        if (word.compare(QStringView(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The word at p (its length n) stands alone: a tab, line break, blank, double quote, "]" or
// the end of a block comment (or the text's start) before it, and a tab, line break, blank,
// double quote, "[" or the start of a comment (or the text's end) after it.
bool StandsAlone(const QString &text, qsizetype p, qsizetype n)
{
    const qsizetype size = text.size();
    if (p > 0) {
        const QChar before = text[p - 1];
        const bool delimited = before == u'\t' || before == u'\n' || before == u'\r'
                               || before == u' ' || before == u'"' || before == u']'
                               || (p >= 2 && text[p - 2] == u'*' && before == u'/');
        if (!delimited)
            return false;
    }
    const qsizetype after = p + n;
    if (after >= size)
        return true;
    const QChar a = text[after];
    const QChar b = after + 1 < size ? text[after + 1] : QChar();
    return a == u'\t' || a == u'\r' || a == u'\n' || a == u' ' || a == u'"' || a == u'['
           || (a == u'/' && b == u'*') || (a == u'-' && b == u'-');
}

} // namespace

bool IsBodyKeywordAt(const QString &Text, const QString &Keyword, int Position)
{
    const qsizetype n = Text.size();
    if (Position < 1 || Position > n)
        return false;
    const qsizetype p = Position - 1;
    if (IsStandaloneWord(Keyword) && !StandsAlone(Text, p, Keyword.size()))
        return false;

    // Walk the text up to the keyword, stepping over literals, names and comments; any of
    // them that reaches the keyword's position hides it.
    qsizetype i = 0;
    auto closing = [&](QChar close, qsizetype from) -> qsizetype {
        for (qsizetype j = from; j < n; ++j) {
            if (Text[j] == close) {
                if (close == u']' && j + 1 < n && Text[j + 1] == u']') {
                    ++j; // "]]" inside a bracketed name
                    continue;
                }
                return j;
            }
        }
        return -1;
    };
    while (i < p) {
        const QChar c = Text[i];
        const QChar next = i + 1 < n ? Text[i + 1] : QChar();
        if (c == u'\'' || c == u'"' || c == u'[') {
            const qsizetype end = closing(c == u'[' ? QChar(u']') : c, i + 1);
            if (end < 0 || end >= p)
                return false;
            i = end + 1;
        } else if (c == u'-' && next == u'-') {
            const qsizetype end = Text.indexOf(u'\n', i + 2);
            if (end < 0 || end >= p)
                return false;
            i = end + 1;
        } else if (c == u'/' && next == u'*') {
            int level = 0;
            qsizetype j = i;
            while (j < n) {
                if (Text[j] == u'/' && j + 1 < n && Text[j + 1] == u'*') {
                    ++level;
                    j += 2;
                } else if (Text[j] == u'*' && j + 1 < n && Text[j + 1] == u'/') {
                    j += 2;
                    if (--level == 0)
                        break;
                } else {
                    ++j;
                }
            }
            if (level != 0 || j > p)
                return false;
            i = j;
        } else {
            ++i;
        }
    }
    return true;
}

QStringList SplitScriptLines(const QStringList &Script)
{
    QStringList lines;
    lines.reserve(Script.size());
    for (const QString &entry : Script) {
        qsizetype start = 0;
        const qsizetype n = entry.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = entry.at(i);
            if (c != u'\r' && c != u'\n')
                continue;
            lines.append(entry.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && entry.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
        if (start < n || start == 0)
            lines.append(entry.mid(start));
    }
    return lines;
}

void WriteScriptLines(QStringList lines, QIODevice *stream)
{
    lines = SplitScriptLines(lines);
    PurgeRepeatedUse(lines);
    PurgeEmptyLines(lines);
    if (!stream || lines.isEmpty())
        return;
    stream->write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}
