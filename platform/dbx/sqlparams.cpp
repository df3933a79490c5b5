/*
 * Turns SQL text with :NAME markers into one batch that carries typed literals. scan walks the
 * text once, skipping quoted texts, bracketed names and comments, and records each marker's
 * position, length and name. names reduces those markers to distinct names, and substitute copies
 * the text between markers and puts each parameter's literal in place of its marker. literal picks
 * a helper by the parameter's declared type. Each helper either returns a value in the form it is
 * written or throws EDatabaseError through refuse. No state is kept between calls except the
 * static regular expression in decimalValue.
 */
#include "platform/dbx/sqlparams.h"

#include "platform/dbx/edatabaseerror.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace sqlparams {

namespace {

// isLetterOrNumber accepts any Unicode letter or digit, so a name such as ":p1_x" runs on through
// "p1_x" and stops at the first other character.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index just past a quoted run that starts at `start` and ends at `close`, where a doubled
// closing character stands for itself.
int skipQuoted(const QString &sql, int start, QChar close)
{
    const int n = int(sql.size());
    // The scan starts after the opening character. For "'it''s'" at 0, the doubled quote at 3–4
    // moves i to 5, and the quote at 6 has nothing after it, so the result is 7.
    int i = start + 1;
    while (i < n) {
        if (sql[i] == close) {
            if (i + 1 < n && sql[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unclosed run swallows the rest of the text, so no marker after an unclosed quote is
    // found.
    return n;
}

int skipBlockComment(const QString &sql, int start)
{
    const int n = int(sql.size());
    int depth = 0;
    int i = start;
    while (i < n) {
        if (sql[i] == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            ++depth;
            i += 2;
        } else if (sql[i] == QLatin1Char('*') && i + 1 < n && sql[i + 1] == QLatin1Char('/')) {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return n;
}

[[noreturn]] void refuse(const Param &param, const QString &why)
{
    // Every refusal in this file comes through here, so each message starts with the parameter's
    // name.
    throw EDatabaseError(QStringLiteral("パラメータ '%1' %2").arg(param.name(), why));
}

// N'...' with quotes doubled. NUL cannot stand in a batch's text (the client library ends the
// text there): each NUL becomes NCHAR(0), joined to the runs around it, and a long result is
// made nvarchar(max) first so that the joins do not cut it to 4,000 characters.
QString quoted(const QString &text)
{
    // A single N'...' literal with each quote doubled: "O'Hara" becomes N'O''Hara'.
    const auto run = [](QStringView part) {
        QString s = part.toString();
        s.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1String("N'") + s + QLatin1Char('\'');
    };
    if (!text.contains(QChar(0)))
        return run(text);
    QStringList pieces;
    qsizetype start = 0;
    // The loop goes one step past the last character so that the final run is flushed. "a\0b"
    // gives N'a' + NCHAR(0) + N'b'. The i > start test stops empty literals, so consecutive or
    // leading NULs give bare NCHAR(0) pieces.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != QChar(0))
            continue;
        if (i > start)
            pieces << run(QStringView(text).mid(start, i - start));
        if (i < text.size())
            pieces << QStringLiteral("NCHAR(0)");
        start = i + 1;
    }
    // Only the first piece is wrapped. The length tested is that of the original text in UTF-16
    // units.
    if (text.size() > 4000)
        pieces.first() = QStringLiteral("CONVERT(nvarchar(max), ") + pieces.first() + u')';
    return pieces.join(QLatin1String(" + "));
}

} // namespace

qsizetype unpairedSurrogate(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

// Strings are trimmed and parsed as whole numbers: " 42 " gives 42, but "4.0" is refused. Types
// other than double, float, unsigned 64-bit and string go through QVariant::toLongLong. A value
// whose declared type is neither SmallInt nor Integer keeps the full qint64 range.
qint64 integerValue(const Param &param)
{
    const QVariant &v = param.value();
    bool ok = false;
    qint64 n = 0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // 9223372036854775808.0 is 2^63 exactly. The upper bound is strict because qint64's
        // maximum has no exact double. So 3.0 passes, while 3.5, NaN and 2^63 are refused before
        // the cast.
        ok = std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0
             && d < 9223372036854775808.0;
        n = ok ? qint64(d) : 0;
        break;
    }
    case QMetaType::ULongLong:
        // The value is cast below even when out of range, but ok is then false and the value is
        // refused. For example, 2^63 as an unsigned value is refused.
        ok = v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
        n = qint64(v.toULongLong());
        break;
    case QMetaType::QString:
        n = v.toString().trimmed().toLongLong(&ok);
        break;
    default:
        n = v.toLongLong(&ok);
        break;
    }
    if (!ok)
        refuse(param, QStringLiteral("の値は整数ではありません。"));
    qint64 low = std::numeric_limits<qint64>::min();
    qint64 high = std::numeric_limits<qint64>::max();
    QString type = QStringLiteral("bigint");
    if (param.dataType() == FieldType::SmallInt) {
        low = -32768;
        high = 32767;
        type = QStringLiteral("smallint");
    } else if (param.dataType() == FieldType::Integer) {
        low = std::numeric_limits<qint32>::min();
        high = std::numeric_limits<qint32>::max();
        type = QStringLiteral("int");
    }
    // For example, 40000 as SmallInt is refused with the range -32768 to 32767.
    if (n < low || n > high)
        refuse(param, QStringLiteral("の値 %1 は %2 の範囲 (%3 ～ %4) を超えています。")
                          .arg(n)
                          .arg(type)
                          .arg(low)
                          .arg(high));
    return n;
}

double floatValue(const Param &param)
{
    bool ok = false;
    const QVariant &v = param.value();
    // Strings are trimmed before parsing. A parse that succeeds but gives an infinity or NaN is
    // still refused.
    const double d
        = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        refuse(param, QStringLiteral("の値は数値ではありません。"));
    return d;
}

QString decimalValue(const Param &param)
{
    // The pattern allows an optional sign and digits with an optional fraction, or a bare
    // fraction. "12", "-1." and ".5" pass; "1e3", "1,000" and "" fail. The trimmed text is sent
    // unchanged, so no digits are lost to a double.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString text = param.value().toString().trimmed();
    if (!number.match(text).hasMatch())
        refuse(param, QStringLiteral("の値は数値ではありません。"));
    return text;
}

void checkDateTime(const Param &param)
{
    const QVariant &v = param.value();
    // Only date, time and date-time values are checked here. A value of any other type passes and
    // is later sent as quoted text.
    bool valid = true;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        valid = v.toDateTime().isValid();
        break;
    case QMetaType::QDate:
        valid = v.toDate().isValid();
        break;
    case QMetaType::QTime:
        valid = v.toTime().isValid();
        break;
    default:
        break;
    }
    if (!valid)
        refuse(param, QStringLiteral("の日付・時刻の値が正しくありません。"));
}

QString textValue(const Param &param)
{
    // The reported position is 1-based, and the code unit is shown in upper-case hex.
    QString text = param.value().toString();
    const qsizetype at = unpairedSurrogate(text);
    if (at >= 0)
        refuse(param, QStringLiteral("の文字列の %1 文字目に対になっていないサロゲート文字 (U+%2) "
                                     "があるため、送信できません。")
                          .arg(at + 1)
                          .arg(QString::number(text[at].unicode(), 16).toUpper()));
    return text;
}

// Single quotes, double quotes and brackets are each skipped up to their own closing character.
// "--" skips to the end of the line. For "where a=:id and b='x:y'" the only marker is {8, 3,
// "id"}; the colon inside the quoted text is passed over.
QList<Marker> scan(const QString &sql)
{
    QList<Marker> markers;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // At the end of the text next is a null QChar, so a trailing ':' is never a marker.
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == QLatin1Char('\'')) {
            i = skipQuoted(sql, i, QLatin1Char('\''));
        } else if (c == QLatin1Char('"')) {
            i = skipQuoted(sql, i, QLatin1Char('"'));
        } else if (c == QLatin1Char('[')) {
            i = skipQuoted(sql, i, QLatin1Char(']'));
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const int eol = int(sql.indexOf(QLatin1Char('\n'), i));
            i = eol < 0 ? n : eol + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            i = skipBlockComment(sql, i);
        } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            i += 2; // a scope qualifier such as SCHEMA::name
        } else if (c == QLatin1Char(':') && !next.isNull() && isNameChar(next)) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // The length covers the ':' as well as the name, which is what substitute skips.
            markers.append({i, j - i, sql.mid(i + 1, j - i - 1)});
            i = j;
        } else {
            ++i;
        }
    }
    return markers;
}

// Names are compared case-insensitively and the first spelling wins: ":Id ... :ID" gives ["Id"].
QStringList names(const QList<Marker> &markers)
{
    QStringList result;
    for (const Marker &m : markers) {
        bool seen = false;
        for (const QString &name : result)
            seen = seen || name.compare(m.name, Qt::CaseInsensitive) == 0;
        if (!seen)
            result.append(m.name);
    }
    return result;
}

QString literal(const Param &param)
{
    // A null parameter is NULL whatever its declared type.
    if (param.isNull())
        return QStringLiteral("NULL");
    const QVariant &v = param.value();
    switch (param.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return QString::number(integerValue(param));
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Float:
        // 17 significant digits write any double in a form that reads back to the same value, e.g.
        // 0.1 becomes 0.10000000000000001.
        return QString::number(floatValue(param), 'g', 17);
    case FieldType::Decimal:
    case FieldType::Currency:
        return decimalValue(param);
    case FieldType::DateTime:
        checkDateTime(param);
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return QLatin1Char('\'')
                   + v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                   + QLatin1Char('\'');
        return quoted(textValue(param));
    case FieldType::Date:
        checkDateTime(param);
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
            return QLatin1Char('\'') + v.toDate().toString(QStringLiteral("yyyyMMdd"))
                   + QLatin1Char('\'');
        return quoted(textValue(param));
    case FieldType::Time:
        checkDateTime(param);
        // Only a QTime is formatted here. A date-time or any other type is sent as its string form
        // through textValue.
        if (v.typeId() == QMetaType::QTime)
            return QLatin1Char('\'') + v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"))
                   + QLatin1Char('\'');
        return quoted(textValue(param));
    case FieldType::Bytes:
    case FieldType::Blob:
        // The bytes are written as upper-case hex. An empty array gives just "0x".
        return QLatin1String("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    default:
        return quoted(textValue(param));
    }
}

// The markers must be in ascending order, as scan returns them. An unknown name throws before
// anything is returned. The reserve is only an estimate of the output's size.
QString substitute(const QString &sql, const QList<Marker> &markers, const Params &params)
{
    QString out;
    out.reserve(sql.size() + markers.size() * 8);
    int pos = 0;
    for (const Marker &m : markers) {
        out += QStringView(sql).mid(pos, m.start - pos);
        const Param *p = params.findParam(m.name);
        if (!p)
            throw EDatabaseError(QStringLiteral("パラメータ '%1' が見つかりません。").arg(m.name));
        const QString value = literal(*p);
        // "x -:p" with a negative value must not become the comment "x --1".
        if (value.startsWith(QLatin1Char('-')) && out.endsWith(QLatin1Char('-')))
            out += QLatin1Char(' ');
        out += value;
        pos = m.start + m.length;
    }
    // Copies the text after the last marker, or the whole text when there are no markers.
    out += QStringView(sql).mid(pos);
    return out;
}

} // namespace sqlparams
