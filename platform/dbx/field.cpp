#include "platform/dbx/field.h"

#include <QLocale>

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Unknown:
        return QStringLiteral("Unknown");
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::WideString:
        return QStringLiteral("WideString");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    case FieldType::WideMemo:
        return QStringLiteral("WideMemo");
    case FieldType::Xml:
        return QStringLiteral("Xml");
    case FieldType::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::LargeInt:
        return QStringLiteral("LargeInt");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Decimal:
        return QStringLiteral("Decimal");
    case FieldType::Currency:
        return QStringLiteral("Currency");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Time:
        return QStringLiteral("Time");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::DateTime2:
        return QStringLiteral("DateTime2");
    case FieldType::DateTimeOffset:
        return QStringLiteral("DateTimeOffset");
    case FieldType::Bytes:
        return QStringLiteral("Bytes");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    case FieldType::Guid:
        return QStringLiteral("Guid");
    case FieldType::Variant:
        return QStringLiteral("Variant");
    }
    return QString();
}

QString Field::asString() const
{
    if (isNull())
        return QString();
    const QVariant &v = *m_cell;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    default:
        return v.toString();
    }
}

qint64 Field::asInt64() const
{
    if (isNull())
        return 0;
    const QVariant &v = *m_cell;
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        return text.section(QLatin1Char('.'), 0, 0).toLongLong();
    }
    return v.toLongLong();
}

double Field::asFloat() const
{
    return isNull() ? 0.0 : m_cell->toDouble();
}

bool Field::asBoolean() const
{
    return !isNull() && m_cell->toBool();
}

QString Field::asDecimalText() const
{
    if (isNull())
        return QString();
    if (m_cell->typeId() == QMetaType::Double)
        return QString::number(m_cell->toDouble(), 'g', QLocale::FloatingPointShortest);
    return m_cell->toString();
}

QDateTime Field::asDateTime() const
{
    if (isNull())
        return QDateTime();
    const QVariant &v = *m_cell;
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    QString text = v.toString().trimmed();
    if (m_info.type == FieldType::Time)
        text = QStringLiteral("1899-12-30 ") + text;
    // "yyyy-MM-dd hh:mm:ss[.fffffff][ +hh:mm]": milliseconds are what QDateTime holds.
    const QString datePart = text.left(10);
    const QString timePart = text.mid(11).section(QLatin1Char(' '), 0, 0);
    const QString offsetPart = text.mid(11).section(QLatin1Char(' '), 1, 1);
    const QDate date = QDate::fromString(datePart, Qt::ISODate);
    QString hms = timePart.section(QLatin1Char('.'), 0, 0);
    QString fraction = timePart.section(QLatin1Char('.'), 1, 1).leftJustified(3, '0').left(3);
    const QTime time
        = QTime::fromString(hms + QLatin1Char('.') + fraction, QStringLiteral("HH:mm:ss.zzz"));
    if (!offsetPart.isEmpty()) {
        const int sign = offsetPart.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int minutes = offsetPart.mid(1, 2).toInt() * 60 + offsetPart.mid(4, 2).toInt();
        return QDateTime(date, time, Qt::OffsetFromUTC, sign * minutes * 60);
    }
    return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

QByteArray Field::asBytes() const
{
    if (isNull())
        return QByteArray();
    if (m_cell->typeId() == QMetaType::QString)
        return m_cell->toString().toUtf8();
    return m_cell->toByteArray();
}
