/*
 * Writes values as T-SQL literal text and names in brackets. sqlLiteral picks the form from the
 * field kind: integers, booleans, floats and decimal text are written bare, dates and date-times
 * as quoted ISO text, and binary as 0x hex. Everything else becomes an N'...' Unicode string
 * through unicodeLiteral. A value that cannot be written for its kind throws EDatabaseError.
 */
#include "platform/dbx/sqlliteral.h"

#include "platform/dbx/edatabaseerror.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace {

// Literals longer than this are nvarchar(max) by themselves; shorter ones joined by "+" are
// not, and the server would cut their sum at this length.
constexpr qsizetype kLiteralChars = 4000;

// Doubles each quote, so it's becomes N'it''s'.
QString quotedPart(QStringView s)
{
    QString v = s.toString();
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1String("N'") + v + QLatin1Char('\'');
}

// NUL characters are written as NCHAR(0) between quoted pieces, with no empty pieces. For example,
// a, NUL, b gives N'a'+NCHAR(0)+N'b'. For text over kLiteralChars characters, a leading CAST to
// nvarchar(max) makes the whole sum nvarchar(max).
QString unicodeLiteral(const QString &s)
{
    if (!s.contains(QChar(0)))
        return quotedPart(s);
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != QChar(0))
            continue;
        if (i > start)
            parts << quotedPart(QStringView(s).mid(start, i - start));
        if (i < s.size())
            parts << QStringLiteral("NCHAR(0)");
        start = i + 1;
    }
    if (s.size() > kLiteralChars)
        parts.prepend(QStringLiteral("CAST(N'' AS nvarchar(max))"));
    return parts.join(QLatin1Char('+'));
}

[[noreturn]] void invalid(const QVariant &value)
{
    // The value's text is cut to 100 characters in the message.
    throw EDatabaseError(
        QStringLiteral("'%1' は SQL の値として書けません。").arg(value.toString().left(100)));
}

} // namespace

QString bracketName(const QString &name)
{
    QString s = name;
    // Closing brackets are doubled, so a]b becomes [a]]b].
    s.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + s + QLatin1Char(']');
}

QString qualifiedName(const QStringList &parts)
{
    QStringList out;
    // Empty parts are left out before the remaining parts are joined with dots.
    for (const QString &p : parts)
        if (!p.isEmpty())
            out << bracketName(p);
    return out.join(QLatin1Char('.'));
}

QString sqlLiteral(const QVariant &value, FieldKind kind)
{
    // An invalid QVariant gives NULL for every kind.
    if (!value.isValid())
        return QStringLiteral("NULL");
    switch (kind) {
    case FieldKind::Word:
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::LargeInt: {
        bool ok = false;
        // Any value that converts to a 64-bit integer is accepted. For example, the string "42"
        // gives 42, while "x" throws.
        const qlonglong n = value.toLongLong(&ok);
        if (!ok)
            invalid(value);
        return QString::number(n);
    }
    case FieldKind::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldKind::Float: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // NaN and infinities have no literal and throw. Seventeen significant digits keep the
        // double exact when it is read back.
        if (!ok || !std::isfinite(d))
            invalid(value);
        return QString::number(d, 'g', 17);
    }
    case FieldKind::BCD: {
        // The text is passed through only as a plain decimal: an optional sign, then digits with
        // an optional point, or a point and digits. For example, " -1.50 " gives -1.50, while 1e3
        // throws.
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
        const QString text = value.toString().trimmed();
        if (!number.match(text).hasMatch())
            invalid(value);
        return text;
    }
    case FieldKind::Date:
        // Date and date-time values give a quoted yyyy-MM-dd. Any other value, such as text, is
        // sent as a Unicode string.
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
            const QDate d = value.toDate();
            if (!d.isValid())
                invalid(value);
            return QLatin1Char('\'') + d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
        }
        return unicodeLiteral(value.toString());
    case FieldKind::DateTime:
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid())
                invalid(value);
            return QLatin1Char('\'') + dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                   + QLatin1Char('\'');
        }
        return unicodeLiteral(value.toString());
    case FieldKind::TimeStamp: {
        // "yyyy-MM-dd hh:mm:ss.fffffff +hh:mm" in ISO 8601, which no date format setting
        // of the session reads otherwise.
        static const QRegularExpression stamp(
            QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) (\\d{2}:\\d{2}:\\d{2}(?:\\.\\d{1,7})?)(?: "
                           "?([+-]\\d{2}:\\d{2}))?$"));
        const QString text = value.toString().trimmed();
        // A match is rewritten with T in place of the space, and the offset follows with no space.
        // Text that does not match goes as a Unicode string.
        const auto m = stamp.match(text);
        if (m.hasMatch())
            return QLatin1Char('\'') + m.captured(1) + QLatin1Char('T') + m.captured(2)
                   + m.captured(3) + QLatin1Char('\'');
        return unicodeLiteral(text);
    }
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
    case FieldKind::Blob:
        // Bytes are written as uppercase hex after 0x; an empty array gives just 0x.
        return QLatin1String("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    case FieldKind::Variant:
        // A Variant holding a byte array is written as hex. Any other Variant is written as its
        // text.
        if (value.typeId() == QMetaType::QByteArray)
            return QLatin1String("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
        return unicodeLiteral(value.toString());
    default:
        return unicodeLiteral(value.toString());
    }
}
