#include "platform/dbx/sqlparams.h"

#include "platform/dbx/edatabaseerror.h"

#include <QRegularExpression>

#include <cmath>

namespace sqlparams {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index just past a quoted run that starts at `start` and ends at `close`, where a doubled
// closing character stands for itself.
int skipQuoted(const QString &sql, int start, QChar close)
{
    const int n = int(sql.size());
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

QString quoted(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1String("N'") + s + QLatin1Char('\'');
}

QString integerLiteral(const Param &param)
{
    bool ok = false;
    const qlonglong v = param.value().toLongLong(&ok);
    if (!ok)
        throw EDatabaseError(
            QStringLiteral("パラメータ '%1' の値は整数ではありません。").arg(param.name()));
    return QString::number(v);
}

} // namespace

QList<Marker> scan(const QString &sql)
{
    QList<Marker> markers;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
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
            markers.append({i, j - i, sql.mid(i + 1, j - i - 1)});
            i = j;
        } else {
            ++i;
        }
    }
    return markers;
}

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
    if (param.isNull())
        return QStringLiteral("NULL");
    const QVariant &v = param.value();
    switch (param.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return integerLiteral(param);
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Float: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw EDatabaseError(
                QStringLiteral("パラメータ '%1' の値は数値ではありません。").arg(param.name()));
        QString text = QString::number(d, 'g', 17);
        return text;
    }
    case FieldType::Decimal:
    case FieldType::Currency: {
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
        const QString text = v.toString().trimmed();
        if (!number.match(text).hasMatch())
            throw EDatabaseError(
                QStringLiteral("パラメータ '%1' の値は数値ではありません。").arg(param.name()));
        return text;
    }
    case FieldType::DateTime:
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid())
                return QStringLiteral("NULL");
            return QLatin1Char('\'') + dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                   + QLatin1Char('\'');
        }
        return quoted(v.toString());
    case FieldType::Date:
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
            return QLatin1Char('\'') + v.toDate().toString(QStringLiteral("yyyyMMdd"))
                   + QLatin1Char('\'');
        return quoted(v.toString());
    case FieldType::Time:
        if (v.typeId() == QMetaType::QTime)
            return QLatin1Char('\'') + v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"))
                   + QLatin1Char('\'');
        return quoted(v.toString());
    case FieldType::Bytes:
    case FieldType::Blob:
        return QLatin1String("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    default:
        return quoted(v.toString());
    }
}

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
    out += QStringView(sql).mid(pos);
    return out;
}

} // namespace sqlparams
