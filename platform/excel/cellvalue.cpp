/*
 * Builds and reads back the typed cell values that CellValue declares, and converts dates to and
 * from the serial numbers a workbook stores. Date-like values are kept as a Julian day number plus
 * milliseconds of the day rather than as Qt objects. Each accessor rebuilds the Qt type from those
 * fields according to m_type. serialOfDate and dateOfSerial are inverse mappings for the 1900 and
 * 1904 date systems. Both handle the 1900 system's extra day 60 the same way, so a date survives
 * the round trip.
 */
#include "platform/excel/cellvalue.h"

#include <cmath>

namespace excel {

namespace {

// Julian day numbers of the fixed dates that the serial conversion measures from or checks
// against. They are computed once, at static initialisation.
const qint64 Julian18991230 = QDate(1899, 12, 30).toJulianDay();
const qint64 Julian19000301 = QDate(1900, 3, 1).toJulianDay();
const qint64 Julian19000101 = QDate(1900, 1, 1).toJulianDay();
const qint64 Julian19040101 = QDate(1904, 1, 1).toJulianDay();
const qint64 Julian99991231 = QDate(9999, 12, 31).toJulianDay();
constexpr double MsecsPerDay = 86400000.0;

} // namespace

// An invalid date leaves m_type at its default, so the value stays Empty rather than becoming a
// broken Date.
CellValue::CellValue(QDate date)
{
    if (date.isValid()) {
        m_julianDay = date.toJulianDay();
        m_type = Date;
    }
}

// Only the date and clock fields are kept and the time spec is dropped, so a local 14:30 and a UTC
// 14:30 on the same day give equal values.
CellValue::CellValue(const QDateTime &dateTime)
{
    if (dateTime.isValid()) {
        m_julianDay = dateTime.date().toJulianDay();
        m_msecs = dateTime.time().msecsSinceStartOfDay();
        m_type = DateTime;
    }
}

CellValue::CellValue(QTime time)
{
    if (time.isValid()) {
        m_msecs = time.msecsSinceStartOfDay();
        m_type = Time;
    }
}

CellValue CellValue::error(const QString &code)
{
    CellValue v;
    v.m_text = code;
    v.m_type = Error;
    return v;
}

CellValue CellValue::fromVariant(const QVariant &value)
{
    // A null variant of any type, a null QString included, gives Empty rather than an empty
    // String.
    if (!value.isValid() || value.isNull())
        return CellValue();
    switch (value.typeId()) {
    case QMetaType::QString:
        return CellValue(value.toString());
    case QMetaType::Bool:
        return CellValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return CellValue(value.toInt());
    case QMetaType::LongLong:
    case QMetaType::Long:
        return CellValue(qint64(value.toLongLong()));
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return CellValue(value.toDouble());
    case QMetaType::QDate:
        return CellValue(value.toDate());
    case QMetaType::QDateTime:
        return CellValue(value.toDateTime());
    case QMetaType::QTime:
        return CellValue(value.toTime());
    // Any other type becomes the text QVariant::toString gives it; a type with no string
    // conversion gives an empty String value, not Empty.
    default:
        return CellValue(value.toString());
    }
}

QDate CellValue::date() const
{
    return m_type == Date || m_type == DateTime ? QDate::fromJulianDay(m_julianDay) : QDate();
}

QTime CellValue::time() const
{
    if (m_type == DateTime || m_type == Time)
        return QTime::fromMSecsSinceStartOfDay(m_msecs);
    // A Date has no stored time and reports midnight; Empty, String, Number and the other kinds
    // give an invalid QTime.
    return m_type == Date ? QTime(0, 0) : QTime();
}

QDateTime CellValue::dateTime() const
{
    // A Time alone has no day, so it gives an invalid QDateTime. Qt::UTC is used so the stored
    // wall-clock fields come back unchanged.
    if (m_type != Date && m_type != DateTime)
        return QDateTime();
    return QDateTime(date(), time(), Qt::UTC);
}

QString CellValue::toString() const
{
    switch (m_type) {
    case Empty:
        return QString();
    case String:
    case Error:
        return m_text;
    case Number:
        // Seventeen significant digits always read back as the same double; 0.1, for example,
        // prints as 0.10000000000000001.
        return QString::number(m_number, 'g', 17);
    case Boolean:
        return m_number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Date:
        return date().toString(u"yyyy-MM-dd");
    case DateTime:
        return dateTime().toString(u"yyyy-MM-dd hh:mm:ss.zzz");
    case Time:
        return time().toString(u"hh:mm:ss.zzz");
    }
    return QString();
}

bool CellValue::operator==(const CellValue &other) const
{
    // Different kinds never compare equal, so Number 1 differs from Boolean TRUE. Numbers compare
    // as doubles, which makes a NaN unequal to itself.
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Empty:
        return true;
    case String:
    case Error:
        return m_text == other.m_text;
    case Number:
    case Boolean:
        return m_number == other.m_number;
    case Date:
        return m_julianDay == other.m_julianDay;
    case DateTime:
        return m_julianDay == other.m_julianDay && m_msecs == other.m_msecs;
    case Time:
        return m_msecs == other.m_msecs;
    }
    return false;
}

std::optional<double> serialOfDate(QDate date, int msecsOfDay, bool date1904)
{
    if (!date.isValid())
        return std::nullopt;
    // Worked numbers for the 1900 system: 1900-01-01 is 2 days after 1899-12-30, less 1 gives 1.
    // 1900-02-28 gives 60 - 1 = 59, and 1900-03-01 gives 61, so serial 60 stays free. Noon adds
    // 43200000 / 86400000 = 0.5. In the 1904 system, 1904-01-02 gives 1.
    const qint64 jd = date.toJulianDay();
    if (jd > Julian99991231)
        return std::nullopt;
    double days;
    if (date1904) {
        if (jd < Julian19040101)
            return std::nullopt;
        days = double(jd - Julian19040101);
    } else {
        if (jd < Julian19000101)
            return std::nullopt;
        days = double(jd - Julian18991230);
        if (jd < Julian19000301)
            days -= 1; // before the day 60 that the 1900 system counts in February
    }
    return days + msecsOfDay / MsecsPerDay;
}

bool dateOfSerial(double serial, bool date1904, QDate *date, int *msecsOfDay)
{
    if (!std::isfinite(serial) || serial < 0)
        return false;
    double day = std::floor(serial);
    // The fraction is rounded to whole milliseconds. A fraction that rounds to a full day, such as
    // 5.9999999999, carries to midnight of day 6.
    qint64 msecs = qint64(std::llround((serial - day) * MsecsPerDay));
    if (msecs >= qint64(MsecsPerDay)) {
        day += 1;
        msecs = 0;
    }
    qint64 jd;
    if (date1904) {
        jd = Julian19040101 + qint64(day);
    } else {
        if (day < 1)
            day = 1; // serial 0 shows as 1900-01-00; take the first day
        // Below 60, serials sit one day behind the count from 1899-12-30: serial 1 gives
        // 1899-12-30 + 1 + 1 = 1900-01-01. From 61 on they match, so serial 61 is 1900-03-01.
        if (day < 60)
            jd = Julian18991230 + qint64(day) + 1;
        else if (day == 60)
            jd = Julian19000301 - 1; // 1900-02-29 does not exist: take the day before March
        else
            jd = Julian18991230 + qint64(day);
    }
    // A serial past the last supported day returns false without touching *date or *msecsOfDay.
    if (jd > Julian99991231)
        return false;
    *date = QDate::fromJulianDay(jd);
    *msecsOfDay = int(msecs);
    return true;
}

} // namespace excel
