/*
 * Converts between QVariant values and the wire form of each TDS column type. A TypeInfo comes
 * from SQL type text (parseTypeText) or from a TYPE_INFO in a message (readTypeInfo), and
 * writeTypeInfo writes it back. Its code byte chooses one length framing, which writeData,
 * writeNull and readValue share. writeValue and writeGenerated fill raw bytes per Kind before that
 * framing; readValue strips the framing and hands the bytes to decodeData. Decimals travel as a
 * sign and a 128-bit magnitude, and dates as days since 0001-01-01 plus 100 ns ticks.
 */
#include "tdstypes.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <cstdio>

namespace sample {

namespace {

// Magnitudes of up to 38 decimal digits fit, since 10^38 is below 2^128.
__extension__ typedef unsigned __int128 u128;

// 86,400 seconds times 10^7 ticks per second.
constexpr qint64 kTicksPerDay = 864000000000LL; // 100 ns units
const qint64 kJulianDay1 = QDate(1, 1, 1).toJulianDay();
// Day offsets from 0001-01-01: 1900-01-01 is the base of datetime and smalldatetime, and
// 2000-01-01 is the base of generated dates.
const qint64 kDays1900 = QDate(1900, 1, 1).toJulianDay() - kJulianDay1;
const qint64 kDays2000 = QDate(2000, 1, 1).toJulianDay() - kJulianDay1;

// Uses repeated multiplication; 10^38 is the largest power that fits in 128 bits.
u128 pow10(int n)
{
    u128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// ---- exact decimals ----

// "-123.4567" to a magnitude scaled by 10^scale, rounding half away from zero.
bool parseDecimal(const QString &text, int scale, bool &negative, u128 &magnitude)
{
    // Digits are gathered into one integer, and fraction tracks the point. For example, "12" at
    // scale 2 gives 1200, and "-1.235" at scale 2 gives 124, negative, because the third fraction
    // digit is 5.
    const QString s = text.trimmed();
    qsizetype i = 0;
    negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    u128 v = 0;
    int fraction = -1; // digits after the point, -1 before it
    bool any = false;
    bool roundUp = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        // Only the first point opens the fraction; a second one fails the digit test below.
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (!c.isDigit())
            return false;
        any = true;
        // Past the scale, only the first extra digit counts for rounding and the rest are skipped:
        // "0.1249" at scale 2 gives 12, and "0.125" gives 13.
        if (fraction >= 0 && fraction >= scale) {
            if (fraction == scale)
                roundUp = c.digitValue() >= 5;
            ++fraction;
            continue;
        }
        if (v < pow10(37))
            v = v * 10 + unsigned(c.digitValue());
        if (fraction >= 0)
            ++fraction;
    }
    // A sign alone, a lone point or empty text has no digit and fails.
    if (!any)
        return false;
    const int have = std::max(fraction, 0);
    // Missing fraction digits are made up by scaling: "1.5" at scale 4 gives 15 × 10^3 = 15000.
    if (have < scale)
        v *= pow10(scale - have);
    if (roundUp)
        ++v;
    magnitude = v;
    // A value that rounds to zero loses its sign: "-0.001" at scale 2 gives 0, not negative.
    if (v == 0)
        negative = false;
    return true;
}

// Doubles are formatted with exactly scale fraction digits, so QString::number does the rounding
// before parsing. Integer and bool types are scaled directly, and anything else is parsed as text.
bool decimalFromVariant(const QVariant &value, int scale, bool &negative, u128 &magnitude)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return parseDecimal(QString::number(value.toDouble(), 'f', scale), scale, negative,
                            magnitude);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: {
        const qint64 v = value.toLongLong();
        negative = v < 0;
        // -(v + 1) + 1 takes the magnitude without negating INT64_MIN: -5 gives 4, then 5 in
        // unsigned arithmetic, and INT64_MIN gives 2^63.
        magnitude = u128(v < 0 ? -(v + 1) + 1ULL : quint64(v)) * pow10(scale);
        return true;
    }
    default:
        return parseDecimal(value.toString(), scale, negative, magnitude);
    }
}

// Digits come out least significant first and are read back in reverse. Zeros are added so that at
// least one digit precedes the point: magnitude 5 at scale 2 gives "0.05", and 12345 gives
// "123.45". The 48-byte array holds the 39 digits of the largest u128, or scale + 1 digits for
// scales up to 38.
QString decimalText(bool negative, u128 magnitude, int scale)
{
    char digits[48];
    int n = 0;
    do {
        digits[n++] = char('0' + int(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    while (n < scale + 1)
        digits[n++] = '0';
    QString s;
    if (negative)
        s += '-';
    for (int i = n - 1; i >= 0; --i) {
        s += QChar(digits[i]);
        if (i == scale && scale > 0)
            s += '.';
    }
    return s;
}

// One sign byte plus 4, 8, 12 or 16 magnitude bytes, by precision: precision 18 gives 9 and
// precision 38 gives 17.
int decimalBytes(int precision)
{
    if (precision <= 9)
        return 5;
    if (precision <= 19)
        return 9;
    if (precision <= 28)
        return 13;
    return 17;
}

// ---- date and time ----

struct Stamp
{
    qint64 days = 0;  // since 0001-01-01
    qint64 ticks = 0; // 100 ns since midnight
    int offset = 0;   // minutes east of UTC
};

qint64 daysOf(const QDate &d)
{
    return d.toJulianDay() - kJulianDay1;
}
qint64 ticksOf(const QTime &t)
{
    // QTime holds milliseconds, so the four lowest tick digits are zero here.
    return qint64(t.msecsSinceStartOfDay()) * 10000;
}

// Accepts a date, a time or both, and at least one of them must be there. Each part missing from
// the text leaves its field of st as it was. Up to seven fraction digits become ticks and any
// further ones are ignored; a zone of Z or ±hh[:]mm sets the offset in minutes.
bool parseStamp(const QString &text, Stamp &st)
{
    static const QRegularExpression re(
        R"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2}))?(?:[T ]?(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7})\d*)?)?)?\s*(Z|[+-]\d{2}:?\d{2})?\s*$)");
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty()))
        return false;
    if (!m.captured(1).isEmpty()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid())
            return false;
        st.days = daysOf(d);
    }
    if (!m.captured(4).isEmpty()) {
        QString frac = m.captured(7);
        // Right-padding to seven digits makes the fraction count ticks: ".5" becomes 5000000, half
        // a second.
        frac = frac.leftJustified(7, '0');
        st.ticks = (m.captured(4).toLongLong() * 3600 + m.captured(5).toLongLong() * 60
                    + m.captured(6).toLongLong())
                       * 10000000
                   + frac.toLongLong();
    }
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone != "Z") {
        QString z = zone.mid(1).remove(':');
        // "+05:30" and "+0530" both give 330; "-01:00" gives -60.
        const int minutes = z.left(2).toInt() * 60 + z.mid(2).toInt();
        st.offset = zone[0] == '-' ? -minutes : minutes;
    }
    return true;
}

// A QDateTime fills all three fields, with its offset turned from seconds into minutes. A QDate or
// QTime fills only its own field, and anything else is parsed as text. Validity is checked after
// the fields are set, so a false result can leave st changed.
bool toStamp(const QVariant &value, Stamp &st)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        st.days = daysOf(dt.date());
        st.ticks = ticksOf(dt.time());
        st.offset = dt.offsetFromUtc() / 60;
        return dt.isValid();
    }
    case QMetaType::QDate:
        st.days = daysOf(value.toDate());
        return value.toDate().isValid();
    case QMetaType::QTime:
        st.ticks = ticksOf(value.toTime());
        return value.toTime().isValid();
    default:
        return parseStamp(value.toString(), st);
    }
}

// Moves a rounded value of a full day into the date: 23:59:59.9999999 rounded to whole seconds
// gives 86400 units, which becomes 0 on the next day. At most one day is moved per call.
void carry(Stamp &st, qint64 unitsPerDay, qint64 &units)
{
    if (units >= unitsPerDay) {
        units -= unitsPerDay;
        ++st.days;
    }
}

// Scales 0–2 need 3 bytes, 3–4 need 4, and 5–7 need 5.
int timeBytes(int scale)
{
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// Time of day in 10^-scale seconds, rounded; may roll over into the next day.
qint64 scaledTime(Stamp &st, int scale)
{
    // Rounds ticks half up to the scale's unit: at scale 3 the divisor is 10,000, so 15,000 ticks
    // (1.5 ms) become 2.
    const qint64 div = qint64(pow10(7 - scale));
    qint64 units = (st.ticks + div / 2) / div;
    carry(st, kTicksPerDay / div, units);
    return units;
}

// Writes byte by byte in little-endian order, whatever the host order; the callers here pass at
// most 8.
void putLE(std::uint8_t *p, quint64 v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

quint64 getLE(const char *p, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v |= quint64(std::uint8_t(p[i])) << (8 * i);
    return v;
}

QDate dateOfDays(qint64 days)
{
    return QDate::fromJulianDay(days + kJulianDay1);
}
// Sub-millisecond ticks are dropped.
QTime timeOfTicks(qint64 ticks)
{
    return QTime::fromMSecsSinceStartOfDay(int(ticks / 10000));
}

// ---- strings and bytes ----

QByteArray binaryOf(const QVariant &value)
{
    // A QByteArray is used as it is. Text starting with 0x is hex-decoded, so "0x0A0b" gives two
    // bytes; other text becomes its UTF-8 bytes.
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    const QString s = value.toString();
    if (s.startsWith("0x", Qt::CaseInsensitive))
        return QByteArray::fromHex(s.mid(2).toLatin1());
    return s.toUtf8();
}

// The raw UTF-16 code units in host order, two bytes each.
QByteArray utf16Of(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// The first three groups (4, 2 and 2 bytes) are reversed from the RFC 4122 big-endian order;
// guidText applies the same self-inverse swaps to go back.
QByteArray guidBytes(const QUuid &u)
{
    QByteArray b = u.toRfc4122();
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::swap(b[4], b[5]);
    std::swap(b[6], b[7]);
    return b;
}

QString guidText(const QByteArray &wire)
{
    QByteArray b = wire;
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::swap(b[4], b[5]);
    std::swap(b[6], b[7]);
    return QUuid::fromRfc4122(b).toString(QUuid::WithoutBraces).toUpper();
}

// Byte width of each fixed-length code, and 0 for the NULL type. -1 marks every code that carries
// a length, which is how isFixed tells the two apart.
int fixedSize(std::uint8_t code)
{
    switch (code) {
    case tds::Null:
        return 0;
    case tds::Int1:
    case tds::Bit:
        return 1;
    case tds::Int2:
        return 2;
    case tds::Int4:
    case tds::DateTim4:
    case tds::Flt4:
    case tds::Money4:
        return 4;
    case tds::Int8:
    case tds::Money:
    case tds::DateTime:
    case tds::Flt8:
        return 8;
    default:
        return -1;
    }
}

// Codes whose values carry a one-byte length prefix.
bool isByteLen(std::uint8_t code)
{
    switch (code) {
    case tds::Guid:
    case tds::IntN:
    case tds::DecimalLegacy:
    case tds::NumericLegacy:
    case tds::BitN:
    case tds::DecimalN:
    case tds::NumericN:
    case tds::FltN:
    case tds::MoneyN:
    case tds::DateTimN:
    case tds::DateN:
    case tds::TimeN:
    case tds::DateTime2N:
    case tds::DateTimeOffsetN:
    case tds::Char:
    case tds::VarChar:
    case tds::Binary:
    case tds::VarBinary:
        return true;
    default:
        return false;
    }
}

// Writes a value's data with the length form of its type.
void writeData(Sink &out, const TypeInfo &t, const void *data, std::size_t n, ValueContext ctx)
{
    if (t.isFixed()) {
        out.bytes(data, n);
    } else if (isByteLen(t.code)) {
        out.u8(std::uint8_t(n));
        out.bytes(data, n);
    } else if (t.isPlp()) {
        out.u64(n);
        if (n > 0) {
            out.u32(std::uint32_t(n));
            out.bytes(data, n);
        }
        out.u32(0);
    } else if (t.isTextPtr()) {
        // Only a row value carries the text pointer (a 16-byte constant here) and an eight-byte
        // timestamp before the length; a parameter has just the length.
        if (ctx == ValueContext::Row) {
            static const std::uint8_t textPtr[16]
                = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
            out.u8(16);
            out.bytes(textPtr, 16);
            out.u64(0); // timestamp
        }
        out.u32(std::uint32_t(n));
        out.bytes(data, n);
    } else if (t.code == tds::Variant) {
        out.u32(std::uint32_t(n));
        out.bytes(data, n);
    } else {
        out.u16(std::uint16_t(n));
        out.bytes(data, n);
    }
}

// The data of a character or binary value, cut or padded to the column's length.
QByteArray fitted(const TypeInfo &t, QByteArray data, char pad, int unit)
{
    // Cuts to whole units: maxLen 7 with two-byte units keeps 6 bytes.
    if (!t.isPlp() && !t.isTextPtr() && t.maxLen > 0 && std::uint32_t(data.size()) > t.maxLen)
        data.truncate(qsizetype(t.maxLen / unit * unit));
    // Fixed-length kinds are padded to maxLen one unit at a time: nchar(3) holding "a" gives a,
    // then two blanks, each followed by a zero byte.
    const bool fixed = t.kind == Kind::Char || t.kind == Kind::NChar || t.kind == Kind::Binary;
    if (fixed) {
        while (std::uint32_t(data.size()) < t.maxLen) {
            data.append(pad);
            if (unit == 2)
                data.append('\0');
        }
    }
    return data;
}

// Builds a sql_variant value: base type, count of property bytes, the properties, then the data.
// Integers within 32 bits become Int4 and larger ones Int8. Bytes are cut to 8000 and declared
// BigVarBin with a two-byte maximum of 8000. Text is cut to 4000 characters and declared NVarChar
// with seven property bytes: the collation, then the maximum length.
QByteArray variantPayload(const QVariant &value)
{
    ByteSink b;
    switch (value.typeId()) {
    case QMetaType::Bool:
        b.u8(tds::Bit);
        b.u8(0);
        b.u8(value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const qint64 v = value.toLongLong();
        if (v >= INT32_MIN && v <= INT32_MAX) {
            b.u8(tds::Int4);
            b.u8(0);
            b.u32(std::uint32_t(qint32(v)));
        } else {
            b.u8(tds::Int8);
            b.u8(0);
            b.u64(quint64(v));
        }
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        b.u8(tds::Flt8);
        b.u8(0);
        const double d = value.toDouble();
        b.bytes(&d, 8);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray().left(8000);
        b.u8(tds::BigVarBin);
        b.u8(2);
        b.u16(8000);
        b.bytes(data);
        break;
    }
    case QMetaType::QDateTime: {
        TypeInfo t = parseTypeText("datetime");
        b.u8(tds::DateTime);
        b.u8(0);
        ByteSink inner;
        writeValue(inner, t, value, ValueContext::Param);
        b.bytes(inner.data().mid(1)); // without DATETIMN's length byte
        break;
    }
    default: {
        const QString s = value.toString().left(4000);
        b.u8(tds::NVarChar);
        b.u8(7);
        b.bytes(kCollation, 5);
        b.u16(8000);
        b.ucs2(s);
        break;
    }
    }
    return b.data();
}

QVariant decodeData(const TypeInfo &t, const QByteArray &data);

// Rebuilds a TYPE_INFO from the variant's base type and properties so that readTypeInfo can read
// it. Decimals get a length of 17 ahead of their properties, time types reuse their scale, Guid
// gets 16, and fixed codes and DateN need nothing. For the other types, a collation, when present,
// precedes the two-byte maximum. readTypeInfo expects them in the other order, so the last two
// bytes are written first.
QVariant decodeVariant(const QByteArray &data)
{
    Reader in(data);
    const std::uint8_t base = in.u8();
    const std::uint8_t props = in.u8();
    const QByteArray propBytes = in.bytes(props);
    // Rebuild a TYPE_INFO from the base type and its properties and decode the rest.
    ByteSink ti;
    ti.u8(base);
    const int fixed = fixedSize(base);
    if (fixed < 0) {
        if (base == tds::DecimalN || base == tds::NumericN) {
            ti.u8(17);
            ti.bytes(propBytes);
        } else if (base == tds::TimeN || base == tds::DateTime2N || base == tds::DateTimeOffsetN) {
            ti.bytes(propBytes);
        } else if (base == tds::Guid) {
            ti.u8(16);
        } else if (base != tds::DateN) {
            ti.bytes(propBytes.right(2)); // max length, after the collation when there is one
            if (propBytes.size() > 2)
                ti.bytes(propBytes.left(5));
        }
    }
    const QByteArray tiBytes = ti.data();
    Reader tr(tiBytes);
    const TypeInfo t = readTypeInfo(tr);
    // What follows the properties is the value itself, with no length of its own.
    return decodeData(t, in.bytes(in.remaining()));
}

// Expects data long enough for the kind; readValue checks the minimum before calling.
QVariant decodeData(const TypeInfo &t, const QByteArray &data)
{
    const char *p = data.constData();
    const int n = int(data.size());
    switch (t.kind) {
    case Kind::Null:
        return {};
    case Kind::TinyInt:
        return qint64(std::uint8_t(p[0]));
    case Kind::SmallInt:
        return qint64(qint16(getLE(p, 2)));
    case Kind::Int:
        return qint64(qint32(getLE(p, 4)));
    case Kind::BigInt:
        return qint64(getLE(p, 8));
    case Kind::Bit:
        return p[0] != 0;
    case Kind::Decimal: {
        u128 mag = 0;
        // Byte 0 is the sign, 1 for positive and 0 for negative. The rest is a little-endian
        // magnitude, read from its last byte down. The result is reported negative only for a
        // non-zero magnitude.
        for (int i = n - 1; i >= 1; --i)
            mag = (mag << 8) | std::uint8_t(p[i]);
        return decimalText(p[0] == 0 && mag != 0, mag, t.scale);
    }
    case Kind::Money:
    case Kind::SmallMoney: {
        qint64 v;
        // Eight-byte money stores the high 32 bits first: high 0 and low 50000 give 5.0000.
        if (n == 8)
            v = qint64((quint64(getLE(p, 4)) << 32) | getLE(p + 4, 4));
        else
            v = qint32(getLE(p, 4));
        // 0 - quint64(v) gives the magnitude even for the most negative value.
        return decimalText(v < 0, u128(v < 0 ? 0 - quint64(v) : quint64(v)), 4);
    }
    case Kind::Float: {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
    case Kind::Real: {
        float f;
        std::memcpy(&f, p, 4);
        return double(f);
    }
    case Kind::DateTime: {
        const qint64 days = qint32(getLE(p, 4));
        // Days since 1900-01-01 are signed. The time is in 1/300 s and becomes milliseconds by
        // (t300 × 10 + 1) / 3: 1 gives 3, 2 gives 7, and 300 gives 1000.
        const qint64 t300 = qint64(getLE(p + 4, 4));
        return QDateTime(dateOfDays(kDays1900 + days),
                         QTime::fromMSecsSinceStartOfDay(int((t300 * 10 + 1) / 3)));
    }
    case Kind::SmallDateTime:
        // Unsigned days since 1900-01-01 and minutes since midnight.
        return QDateTime(dateOfDays(kDays1900 + qint64(getLE(p, 2))),
                         QTime::fromMSecsSinceStartOfDay(int(getLE(p + 2, 2)) * 60000));
    case Kind::Date:
        return dateOfDays(qint64(getLE(p, 3)));
    case Kind::Time:
    case Kind::DateTime2:
    case Kind::DateTimeOffset: {
        const int tb = timeBytes(t.scale);
        // Stored units are scaled back to ticks: 1500 units at scale 3 give 15,000,000 ticks,
        // which is 1.5 s.
        const qint64 ticks = qint64(getLE(p, tb)) * qint64(pow10(7 - t.scale));
        if (t.kind == Kind::Time)
            return timeOfTicks(ticks);
        // The stored date and time are UTC. datetime2 is returned as a local QDateTime with the
        // same date and time, and datetimeoffset is shown at its stored offset, in signed minutes.
        const QDateTime local(dateOfDays(qint64(getLE(p + tb, 3))), timeOfTicks(ticks), Qt::UTC);
        if (t.kind == Kind::DateTime2)
            return QDateTime(local.date(), local.time());
        const int offset = qint16(getLE(p + tb + 3, 2));
        return local.toOffsetFromUtc(offset * 60);
    }
    case Kind::Char:
    case Kind::VarChar:
    case Kind::Text:
        return QString::fromLatin1(data);
    case Kind::NChar:
    case Kind::NVarChar:
    case Kind::NText:
    case Kind::Xml:
        return QString(reinterpret_cast<const QChar *>(p), n / 2);
    case Kind::Binary:
    case Kind::VarBinary:
    case Kind::Image:
        return data;
    case Kind::Guid:
        return guidText(data);
    case Kind::Variant:
        return decodeVariant(data);
    }
    return {};
}

} // namespace

// 0xFFFF is the length that parseTypeText gives the (max) forms.
bool TypeInfo::isPlp() const
{
    if (code == tds::Xml)
        return true;
    switch (code) {
    case tds::BigVarBin:
    case tds::BigVarChr:
    case tds::NVarChar:
        return maxLen == 0xFFFF;
    default:
        return false;
    }
}

bool TypeInfo::isFixed() const
{
    return fixedSize(code) >= 0;
}

// Takes a case-insensitive name with an optional length, max, or precision and scale. Lengths
// become bytes: nvarchar(10) gives maxLen 20, a missing length means 1 character, sysname means
// 128 characters (256 bytes), and max stores 0xFFFF. float(n) with n up to 24 is a real. Unknown
// names and malformed text throw std::invalid_argument.
TypeInfo parseTypeText(const QString &text)
{
    static const QRegularExpression re(
        R"(^\s*([a-z0-9_]+)\s*(?:\(\s*(max|\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)",
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        throw std::invalid_argument(("unknown column type: " + text).toStdString());
    const QString name = m.captured(1).toLower();
    const bool isMax = m.captured(2).compare("max", Qt::CaseInsensitive) == 0;
    const bool hasArg = !m.captured(2).isEmpty();
    const int arg = hasArg && !isMax ? m.captured(2).toInt() : -1;
    const int arg2 = m.captured(3).isEmpty() ? -1 : m.captured(3).toInt();

    TypeInfo t;
    auto simple = [&](Kind k, std::uint8_t code, std::uint32_t len) {
        t.kind = k;
        t.code = code;
        t.maxLen = len;
    };
    auto chars = [&](Kind k, std::uint8_t code, int unit, int defaultLen) {
        t.kind = k;
        t.code = code;
        t.maxLen = isMax ? 0xFFFF : std::uint32_t((arg > 0 ? arg : defaultLen) * unit);
        // unit 1 covers char, varchar, binary and varbinary, so the binary codes are excluded
        // again; all four character kinds get the collation.
        if (unit == 1 || k == Kind::NChar || k == Kind::NVarChar)
            if (code != tds::BigBinary && code != tds::BigVarBin)
                t.collation = QByteArray(reinterpret_cast<const char *>(kCollation), 5);
    };
    if (name == "tinyint")
        simple(Kind::TinyInt, tds::IntN, 1);
    else if (name == "smallint")
        simple(Kind::SmallInt, tds::IntN, 2);
    else if (name == "int" || name == "integer")
        simple(Kind::Int, tds::IntN, 4);
    else if (name == "bigint")
        simple(Kind::BigInt, tds::IntN, 8);
    else if (name == "bit")
        simple(Kind::Bit, tds::BitN, 1);
    else if (name == "decimal" || name == "numeric" || name == "dec") {
        t.kind = Kind::Decimal;
        t.code = name == "numeric" ? tds::NumericN : tds::DecimalN;
        // Precision defaults to 18 and is clamped to 1–38; scale is clamped to 0–precision. So
        // decimal gives (18,0) in 9 bytes, and decimal(10,12) gives (10,10).
        t.precision = std::uint8_t(std::clamp(arg > 0 ? arg : 18, 1, 38));
        t.scale = std::uint8_t(std::clamp(arg2 >= 0 ? arg2 : 0, 0, int(t.precision)));
        t.maxLen = std::uint32_t(decimalBytes(t.precision));
    } else if (name == "money")
        simple(Kind::Money, tds::MoneyN, 8);
    else if (name == "smallmoney")
        simple(Kind::SmallMoney, tds::MoneyN, 4);
    else if (name == "float" && arg > 0 && arg <= 24)
        simple(Kind::Real, tds::FltN, 4);
    else if (name == "float")
        simple(Kind::Float, tds::FltN, 8);
    else if (name == "real")
        simple(Kind::Real, tds::FltN, 4);
    else if (name == "datetime")
        simple(Kind::DateTime, tds::DateTimN, 8);
    else if (name == "smalldatetime")
        simple(Kind::SmallDateTime, tds::DateTimN, 4);
    else if (name == "date")
        simple(Kind::Date, tds::DateN, 3);
    else if (name == "time" || name == "datetime2" || name == "datetimeoffset") {
        // Scale defaults to 7 and is clamped to 0–7; datetime2(3) gives 4 time bytes plus 3 date
        // bytes, maxLen 7.
        t.scale = std::uint8_t(std::clamp(arg >= 0 ? arg : 7, 0, 7));
        const int tb = timeBytes(t.scale);
        if (name == "time")
            simple(Kind::Time, tds::TimeN, std::uint32_t(tb));
        else if (name == "datetime2")
            simple(Kind::DateTime2, tds::DateTime2N, std::uint32_t(tb + 3));
        else
            simple(Kind::DateTimeOffset, tds::DateTimeOffsetN, std::uint32_t(tb + 5));
    } else if (name == "char" || name == "character")
        chars(Kind::Char, tds::BigChar, 1, 1);
    else if (name == "varchar")
        chars(Kind::VarChar, tds::BigVarChr, 1, 1);
    else if (name == "nchar")
        chars(Kind::NChar, tds::NChar, 2, 1);
    else if (name == "nvarchar")
        chars(Kind::NVarChar, tds::NVarChar, 2, 1);
    else if (name == "sysname")
        chars(Kind::NVarChar, tds::NVarChar, 2, 128);
    else if (name == "binary")
        chars(Kind::Binary, tds::BigBinary, 1, 1);
    else if (name == "varbinary")
        chars(Kind::VarBinary, tds::BigVarBin, 1, 1);
    else if (name == "text") {
        simple(Kind::Text, tds::Text, 0x7FFFFFFF);
        t.collation = QByteArray(reinterpret_cast<const char *>(kCollation), 5);
    } else if (name == "ntext") {
        simple(Kind::NText, tds::NText, 0x7FFFFFFE);
        t.collation = QByteArray(reinterpret_cast<const char *>(kCollation), 5);
    } else if (name == "image")
        simple(Kind::Image, tds::Image, 0x7FFFFFFF);
    else if (name == "uniqueidentifier")
        simple(Kind::Guid, tds::Guid, 16);
    else if (name == "xml")
        simple(Kind::Xml, tds::Xml, 0);
    else if (name == "sql_variant")
        simple(Kind::Variant, tds::Variant, 8009);
    else
        throw std::invalid_argument(("unknown column type: " + text).toStdString());
    return t;
}

// Fixed codes become their nullable counterparts, keeping kind and maxLen. The NULL type is
// declared as nvarchar(4000), and types that already carry a length are returned unchanged.
TypeInfo nullableForm(TypeInfo t)
{
    if (t.kind == Kind::Null)
        return parseTypeText("nvarchar(4000)");
    if (!t.isFixed())
        return t;
    switch (t.kind) {
    case Kind::TinyInt:
    case Kind::SmallInt:
    case Kind::Int:
    case Kind::BigInt:
        t.code = tds::IntN;
        break;
    case Kind::Bit:
        t.code = tds::BitN;
        break;
    case Kind::Float:
    case Kind::Real:
        t.code = tds::FltN;
        break;
    case Kind::Money:
    case Kind::SmallMoney:
        t.code = tds::MoneyN;
        break;
    default:
        // Reached by the fixed datetime and smalldatetime codes.
        t.code = tds::DateTimN;
        break;
    }
    return t;
}

// Mirrors readTypeInfo. Fixed codes write only themselves; decimals write length, precision and
// scale; date writes nothing more; time types write their scale; xml writes one zero byte. Text,
// ntext, image and sql_variant write a four-byte length, and the rest a one- or two-byte length.
// For these length-carrying codes, a five-byte collation follows when the TypeInfo has one.
void writeTypeInfo(Sink &out, const TypeInfo &t)
{
    out.u8(t.code);
    if (t.isFixed())
        return;
    switch (t.code) {
    case tds::DecimalN:
    case tds::NumericN:
    case tds::DecimalLegacy:
    case tds::NumericLegacy:
        out.u8(std::uint8_t(t.maxLen));
        out.u8(t.precision);
        out.u8(t.scale);
        return;
    case tds::DateN:
        return;
    case tds::TimeN:
    case tds::DateTime2N:
    case tds::DateTimeOffsetN:
        out.u8(t.scale);
        return;
    case tds::Xml:
        out.u8(0); // no schema collection
        return;
    case tds::Text:
    case tds::NText:
    case tds::Image:
    case tds::Variant:
        out.u32(t.maxLen);
        break;
    default:
        if (isByteLen(t.code))
            out.u8(std::uint8_t(t.maxLen));
        else
            out.u16(std::uint16_t(t.maxLen));
        break;
    }
    if (t.collation.size() == 5)
        out.bytes(t.collation);
}

TypeInfo readTypeInfo(Reader &in)
{
    TypeInfo t;
    t.code = in.u8();
    // Picks the kind from the length: an IntN of length 1, 2 or 4 is tinyint, smallint or int, and
    // any other length is bigint.
    auto lenKind = [&](std::uint32_t len, Kind k1, Kind k2, Kind k4, Kind k8) {
        t.maxLen = len;
        t.kind = len == 1 ? k1 : len == 2 ? k2 : len == 4 ? k4 : k8;
    };
    switch (t.code) {
    case tds::Null:
        t.kind = Kind::Null;
        break;
    case tds::Int1:
        lenKind(1, Kind::TinyInt, Kind::TinyInt, Kind::TinyInt, Kind::TinyInt);
        break;
    case tds::Int2:
        lenKind(2, Kind::SmallInt, Kind::SmallInt, Kind::SmallInt, Kind::SmallInt);
        break;
    case tds::Int4:
        lenKind(4, Kind::Int, Kind::Int, Kind::Int, Kind::Int);
        break;
    case tds::Int8:
        lenKind(8, Kind::BigInt, Kind::BigInt, Kind::BigInt, Kind::BigInt);
        break;
    case tds::Bit:
    case tds::BitN:
        t.kind = Kind::Bit;
        // Only BITN carries a length byte; BIT is one byte.
        t.maxLen = t.code == tds::BitN ? in.u8() : 1;
        break;
    case tds::Flt4:
        lenKind(4, Kind::Real, Kind::Real, Kind::Real, Kind::Float);
        break;
    case tds::Flt8:
        lenKind(8, Kind::Real, Kind::Real, Kind::Real, Kind::Float);
        break;
    case tds::Money:
        lenKind(8, Kind::SmallMoney, Kind::SmallMoney, Kind::SmallMoney, Kind::Money);
        break;
    case tds::Money4:
        lenKind(4, Kind::SmallMoney, Kind::SmallMoney, Kind::SmallMoney, Kind::Money);
        break;
    case tds::DateTime:
        lenKind(8, Kind::SmallDateTime, Kind::SmallDateTime, Kind::SmallDateTime, Kind::DateTime);
        break;
    case tds::DateTim4:
        lenKind(4, Kind::SmallDateTime, Kind::SmallDateTime, Kind::SmallDateTime, Kind::DateTime);
        break;
    case tds::IntN:
        lenKind(in.u8(), Kind::TinyInt, Kind::SmallInt, Kind::Int, Kind::BigInt);
        break;
    case tds::FltN:
        lenKind(in.u8(), Kind::Real, Kind::Real, Kind::Real, Kind::Float);
        break;
    case tds::MoneyN:
        lenKind(in.u8(), Kind::SmallMoney, Kind::SmallMoney, Kind::SmallMoney, Kind::Money);
        break;
    case tds::DateTimN:
        lenKind(in.u8(), Kind::SmallDateTime, Kind::SmallDateTime, Kind::SmallDateTime,
                Kind::DateTime);
        break;
    case tds::Guid:
        t.kind = Kind::Guid;
        t.maxLen = in.u8();
        break;
    case tds::DecimalN:
    case tds::NumericN:
    case tds::DecimalLegacy:
    case tds::NumericLegacy:
        t.kind = Kind::Decimal;
        t.maxLen = in.u8();
        t.precision = in.u8();
        t.scale = in.u8();
        if (t.scale > 38)
            throw ProtocolError("decimal scale out of range");
        break;
    case tds::DateN:
        t.kind = Kind::Date;
        t.maxLen = 3;
        break;
    case tds::TimeN:
    case tds::DateTime2N:
    case tds::DateTimeOffsetN:
        t.scale = in.u8();
        if (t.scale > 7)
            throw ProtocolError("time scale out of range");
        t.kind = t.code == tds::TimeN        ? Kind::Time
                 : t.code == tds::DateTime2N ? Kind::DateTime2
                                             : Kind::DateTimeOffset;
        // maxLen counts time, date and offset bytes: datetimeoffset(7) gives 5 + 5 = 10.
        t.maxLen = std::uint32_t(timeBytes(t.scale)
                                 + (t.kind == Kind::Time        ? 0
                                    : t.kind == Kind::DateTime2 ? 3
                                                                : 5));
        break;
    case tds::Char:
    case tds::VarChar:
    case tds::Binary:
    case tds::VarBinary:
        t.kind = t.code == tds::Char      ? Kind::Char
                 : t.code == tds::VarChar ? Kind::VarChar
                 : t.code == tds::Binary  ? Kind::Binary
                                          : Kind::VarBinary;
        t.maxLen = in.u8();
        break;
    case tds::BigChar:
    case tds::BigVarChr:
    case tds::NChar:
    case tds::NVarChar:
        t.kind = t.code == tds::BigChar     ? Kind::Char
                 : t.code == tds::BigVarChr ? Kind::VarChar
                 : t.code == tds::NChar     ? Kind::NChar
                                            : Kind::NVarChar;
        // Character types carry a two-byte maximum in bytes and a five-byte collation; binary
        // types have no collation.
        t.maxLen = in.u16();
        t.collation = in.bytes(5);
        break;
    case tds::BigBinary:
    case tds::BigVarBin:
        t.kind = t.code == tds::BigBinary ? Kind::Binary : Kind::VarBinary;
        t.maxLen = in.u16();
        break;
    case tds::Text:
    case tds::NText:
        t.kind = t.code == tds::Text ? Kind::Text : Kind::NText;
        t.maxLen = in.u32();
        t.collation = in.bytes(5);
        break;
    case tds::Image:
        t.kind = Kind::Image;
        t.maxLen = in.u32();
        break;
    case tds::Xml:
        t.kind = Kind::Xml;
        // A non-zero byte announces schema info: two one-byte-counted names and one
        // two-byte-counted name, all skipped.
        if (in.u8() != 0) {
            in.bVarchar();
            in.bVarchar();
            in.ucs2(in.u16());
        }
        break;
    case tds::Variant:
        t.kind = Kind::Variant;
        t.maxLen = in.u32();
        break;
    default:
        throw ProtocolError("unsupported parameter type " + std::to_string(t.code));
    }
    return t;
}

// Each framing has its own NULL form: zeros of full width for fixed codes, a zero length byte, an
// all-ones PLP length, a zero sql_variant length, or 0xFFFF for two-byte lengths. A text value is
// NULL in a row by a zero text-pointer length, and as a parameter by a four-byte 0xFFFFFFFF.
void writeNull(Sink &out, const TypeInfo &t, ValueContext ctx)
{
    if (t.isFixed()) {
        for (int i = fixedSize(t.code); i > 0; --i)
            out.u8(0);
    } else if (isByteLen(t.code)) {
        out.u8(0);
    } else if (t.isPlp()) {
        out.u64(~0ULL);
    } else if (t.isTextPtr()) {
        if (ctx == ValueContext::Row)
            out.u8(0);
        else
            out.u32(0xFFFFFFFF);
    } else if (t.code == tds::Variant) {
        out.u32(0);
    } else {
        out.u16(0xFFFF);
    }
}

// Invalid and null variants, and the NULL type, are written as NULL. Numeric, date, time and GUID
// kinds fill buf and reach the writeData call at the end. Character, binary and sql_variant kinds
// frame their own bytes and return. A decimal, money or date value that does not convert is also
// written as NULL.
void writeValue(Sink &out, const TypeInfo &t, const QVariant &value, ValueContext ctx)
{
    if (!value.isValid() || value.isNull() || t.kind == Kind::Null) {
        writeNull(out, t, ctx);
        return;
    }
    std::uint8_t buf[32];
    int n = 0;
    switch (t.kind) {
    case Kind::Null:
        return;
    case Kind::TinyInt:
    case Kind::SmallInt:
    case Kind::Int:
    case Kind::BigInt: {
        n = t.kind == Kind::TinyInt    ? 1
            : t.kind == Kind::SmallInt ? 2
            : t.kind == Kind::Int      ? 4
                                       : 8;
        bool ok = false;
        qint64 v = value.toLongLong(&ok);
        if (!ok)
            v = qint64(std::llround(value.toDouble()));
        putLE(buf, quint64(v), n);
        break;
    }
    case Kind::Bit: {
        const QString s = value.toString().trimmed().toLower();
        // A bool is used directly. Text is trimmed and lowered, then gives 1 for "true" or any
        // non-empty text other than "false" and "0": "2" gives 1, and " False " gives 0.
        buf[0] = value.typeId() == QMetaType::Bool
                     ? value.toBool()
                     : (s == "true" || (s != "false" && s != "0" && !s.isEmpty()));
        n = 1;
        break;
    }
    case Kind::Decimal: {
        bool negative = false;
        u128 mag = 0;
        if (!decimalFromVariant(value, t.scale, negative, mag)) {
            writeNull(out, t, ctx);
            return;
        }
        n = int(t.maxLen);
        // 1.23 at scale 2 has magnitude 123 and is written in 5 bytes as 01 7B 00 00 00.
        buf[0] = negative ? 0 : 1;
        for (int i = 1; i < n; ++i) {
            buf[i] = std::uint8_t(mag);
            mag >>= 8;
        }
        break;
    }
    case Kind::Money:
    case Kind::SmallMoney: {
        bool negative = false;
        u128 mag = 0;
        if (!decimalFromVariant(value, 4, negative, mag)) {
            writeNull(out, t, ctx);
            return;
        }
        // Two's complement in unsigned arithmetic: the money minimum's magnitude has no
        // positive qint64.
        const quint64 v = negative ? 0 - quint64(mag) : quint64(mag);
        // Eight-byte money puts the high half first: 1.0000 is 10000, written as 00 00 00 00 10 27
        // 00 00.
        if (t.kind == Kind::Money) {
            putLE(buf, v >> 32, 4);
            putLE(buf + 4, v & 0xFFFFFFFF, 4);
            n = 8;
        } else {
            putLE(buf, v, 4);
            n = 4;
        }
        break;
    }
    case Kind::Float: {
        const double d = value.toDouble();
        std::memcpy(buf, &d, 8);
        n = 8;
        break;
    }
    case Kind::Real: {
        const float f = float(value.toDouble());
        std::memcpy(buf, &f, 4);
        n = 4;
        break;
    }
    case Kind::DateTime:
    case Kind::SmallDateTime:
    case Kind::Date:
    case Kind::Time:
    case Kind::DateTime2:
    case Kind::DateTimeOffset: {
        Stamp st;
        if (!toStamp(value, st)) {
            writeNull(out, t, ctx);
            return;
        }
        if (t.kind == Kind::DateTime) {
            // Converts ticks to 1/300 s, rounded half up: 0.5 s is 5,000,000 ticks and gives
            // (15,000,000 + 50,000) / 100,000 = 150.
            qint64 t300 = (st.ticks * 3 + 50000) / 100000;
            carry(st, 300LL * 86400, t300);
            putLE(buf, quint64(st.days - kDays1900), 4);
            putLE(buf + 4, quint64(t300), 4);
            n = 8;
        } else if (t.kind == Kind::SmallDateTime) {
            // Rounds minutes half up at 30 s: 10:00:30 becomes 10:01, and 23:59:30 carries into
            // the next day.
            qint64 minutes = (st.ticks + 300000000LL) / 600000000LL;
            carry(st, 1440, minutes);
            putLE(buf, quint64(st.days - kDays1900), 2);
            putLE(buf + 2, quint64(minutes), 2);
            n = 4;
        } else if (t.kind == Kind::Date) {
            putLE(buf, quint64(st.days), 3);
            n = 3;
        } else {
            if (t.kind == Kind::DateTimeOffset) {
                // The date and time are stored in UTC with the offset alongside: 2000-01-01 01:00
                // at +02:00 is stored as 1999-12-31 23:00 with offset 120.
                qint64 total = st.days * kTicksPerDay + st.ticks - qint64(st.offset) * 600000000LL;
                st.days = total / kTicksPerDay;
                st.ticks = total % kTicksPerDay;
            }
            const int tb = timeBytes(t.scale);
            putLE(buf, quint64(scaledTime(st, t.scale)), tb);
            n = tb;
            if (t.kind != Kind::Time) {
                putLE(buf + n, quint64(st.days), 3);
                n += 3;
            }
            if (t.kind == Kind::DateTimeOffset) {
                putLE(buf + n, quint64(qint16(st.offset)), 2);
                n += 2;
            }
        }
        break;
    }
    case Kind::Guid: {
        const QUuid u = value.typeId() == QMetaType::QUuid ? value.toUuid()
                                                           : QUuid::fromString(value.toString());
        const QByteArray b = guidBytes(u);
        std::memcpy(buf, b.constData(), 16);
        n = 16;
        break;
    }
    case Kind::Char:
    case Kind::VarChar:
    case Kind::Text: {
        // fitted cuts the text to maxLen and blank-pads char; binary(n) is likewise padded below
        // with zero bytes.
        const QByteArray data = fitted(t, value.toString().toLatin1(), ' ', 1);
        writeData(out, t, data.constData(), std::size_t(data.size()), ctx);
        return;
    }
    case Kind::NChar:
    case Kind::NVarChar:
    case Kind::NText:
    case Kind::Xml: {
        const QByteArray data = fitted(t, utf16Of(value.toString()), ' ', 2);
        writeData(out, t, data.constData(), std::size_t(data.size()), ctx);
        return;
    }
    case Kind::Binary:
    case Kind::VarBinary:
    case Kind::Image: {
        const QByteArray data = fitted(t, binaryOf(value), '\0', 1);
        writeData(out, t, data.constData(), std::size_t(data.size()), ctx);
        return;
    }
    case Kind::Variant: {
        const QByteArray data = variantPayload(value);
        writeData(out, t, data.constData(), std::size_t(data.size()), ctx);
        return;
    }
    }
    writeData(out, t, buf, std::size_t(n), ctx);
}

// Produces a value for row number i of any kind without reading input, framed as a row value.
// Integer kinds wrap (smallint at 32768, int at 2^31). Decimals take i modulo their integer range
// plus i % 100 hundredths, and money takes i with i % 100 hundredths. Floats are i + 0.5. Dates
// count from 2000-01-01, with i as seconds for datetime and the time types, minutes for
// smalldatetime and days for date.
void writeGenerated(Sink &out, const TypeInfo &t, qint64 i, const QString &textPrefix)
{
    std::uint8_t buf[256];
    int n = 0;
    switch (t.kind) {
    case Kind::TinyInt:
        buf[0] = std::uint8_t(i % 256);
        n = 1;
        break;
    case Kind::SmallInt:
        putLE(buf, quint64(i % 32768), 2);
        n = 2;
        break;
    case Kind::Int:
        putLE(buf, quint64(i % 2147483648LL), 4);
        n = 4;
        break;
    case Kind::BigInt:
        putLE(buf, quint64(i), 8);
        n = 8;
        break;
    case Kind::Bit:
        buf[0] = std::uint8_t(i % 2);
        n = 1;
        break;
    case Kind::Decimal: {
        // decimal(5,2) with i = 123: the whole part is 123 % 1000 = 123 and the fraction is 23
        // hundredths, so the magnitude is 12323, which is 123.23.
        const u128 whole = u128(quint64(i)) % pow10(t.precision - t.scale);
        const u128 mag = whole * pow10(t.scale) + u128(quint64(i % 100)) * pow10(t.scale) / 100;
        u128 m = mag;
        n = int(t.maxLen);
        buf[0] = 1;
        for (int k = 1; k < n; ++k) {
            buf[k] = std::uint8_t(m);
            m >>= 8;
        }
        break;
    }
    case Kind::Money:
    case Kind::SmallMoney: {
        const qint64 whole = t.kind == Kind::SmallMoney ? i % 200000 : i;
        // i = 7 gives 70,700, that is 7.0700.
        const qint64 v = whole * 10000 + (i % 100) * 100;
        if (t.kind == Kind::Money) {
            putLE(buf, v >> 32, 4);
            putLE(buf + 4, v & 0xFFFFFFFF, 4);
            n = 8;
        } else {
            putLE(buf, v, 4);
            n = 4;
        }
        break;
    }
    case Kind::Float: {
        const double d = double(i) + 0.5;
        std::memcpy(buf, &d, 8);
        n = 8;
        break;
    }
    case Kind::Real: {
        const float f = float(i) + 0.5f;
        std::memcpy(buf, &f, 4);
        n = 4;
        break;
    }
    case Kind::DateTime:
        // Day i / 86400 after 2000-01-01, and second i % 86400 of that day, in 1/300 s.
        putLE(buf, quint64(kDays2000 - kDays1900 + i / 86400), 4);
        putLE(buf + 4, quint64(i % 86400 * 300), 4);
        n = 8;
        break;
    case Kind::SmallDateTime:
        putLE(buf, quint64(kDays2000 - kDays1900 + i / 1440), 2);
        putLE(buf + 2, quint64(i % 1440), 2);
        n = 4;
        break;
    case Kind::Date:
        putLE(buf, quint64(kDays2000 + i), 3);
        n = 3;
        break;
    case Kind::Time:
    case Kind::DateTime2:
    case Kind::DateTimeOffset: {
        const int tb = timeBytes(t.scale);
        const qint64 secs = i % 86400;
        putLE(buf, quint64(secs) * quint64(pow10(t.scale)), tb);
        n = tb;
        if (t.kind != Kind::Time) {
            putLE(buf + n, quint64(kDays2000 + i / 86400), 3);
            n += 3;
        }
        if (t.kind == Kind::DateTimeOffset) {
            putLE(buf + n, 0, 2);
            n += 2;
        }
        break;
    }
    case Kind::Char:
    case Kind::VarChar:
    case Kind::Text:
    case Kind::NChar:
    case Kind::NVarChar:
    case Kind::NText:
    case Kind::Xml: {
        // The text in UTF-16 without building a string: prefix, then the row number.
        char16_t text[128];
        int len = 0;
        char digits[32];
        // Xml gets an element holding the number and no prefix; other text is the prefix, at most
        // 96 characters, followed by the decimal number.
        const int nd = t.kind == Kind::Xml
                           ? std::snprintf(digits, sizeof digits, "<row i=\"%lld\"/>", i)
                           : std::snprintf(digits, sizeof digits, "%lld", i);
        if (t.kind != Kind::Xml) {
            for (qsizetype k = 0; k < textPrefix.size() && len < 96; ++k)
                text[len++] = textPrefix[k].unicode();
        }
        for (int k = 0; k < nd; ++k)
            text[len++] = char16_t(digits[k]);
        const bool wide = t.kind == Kind::NChar || t.kind == Kind::NVarChar || t.kind == Kind::NText
                          || t.kind == Kind::Xml;
        const int unit = wide ? 2 : 1;
        const bool limited = !t.isPlp() && !t.isTextPtr();
        // Bounded types are cut to maxLen, then char and nchar are blank-padded to it, and the
        // 256-byte buf caps the result: nchar(200) yields 128 characters.
        if (limited && std::uint32_t(len * unit) > t.maxLen)
            len = int(t.maxLen) / unit;
        int chars = len;
        if (t.kind == Kind::Char || t.kind == Kind::NChar)
            chars = int(t.maxLen) / unit; // padded with blanks
        chars = std::min(chars, int(sizeof buf) / unit);
        for (int k = 0; k < chars; ++k) {
            const char16_t c = k < len ? text[k] : u' ';
            if (wide) {
                buf[2 * k] = std::uint8_t(c);
                buf[2 * k + 1] = std::uint8_t(c >> 8);
            } else {
                // Narrow kinds store characters above 0xFF as '?'.
                buf[k] = c < 0x100 ? std::uint8_t(c) : std::uint8_t('?');
            }
        }
        n = chars * unit;
        break;
    }
    case Kind::Binary:
    case Kind::VarBinary:
    case Kind::Image: {
        // The low 32 bits of i, most significant byte first. binary is zero-padded to maxLen, up
        // to 256 bytes, and varbinary is cut to maxLen.
        n = 4;
        for (int k = 0; k < 4; ++k)
            buf[k] = std::uint8_t(quint64(i) >> (8 * (3 - k)));
        if (t.kind == Kind::Binary) {
            n = std::min(int(t.maxLen), int(sizeof buf));
            for (int k = 4; k < n; ++k)
                buf[k] = 0;
        } else if (!t.isPlp() && !t.isTextPtr()) {
            n = std::min(n, int(t.maxLen));
        }
        break;
    }
    case Kind::Guid: {
        char text[40];
        // i becomes the last twelve hex digits of the GUID text.
        std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012llx",
                      static_cast<unsigned long long>(i));
        const QByteArray b = guidBytes(QUuid::fromString(QLatin1String(text)));
        std::memcpy(buf, b.constData(), 16);
        n = 16;
        break;
    }
    case Kind::Variant:
        // Goes through writeValue, which sends i as an Int4 or Int8 sql_variant.
        writeValue(out, t, QVariant(qint64(i)));
        return;
    case Kind::Null:
        writeNull(out, t);
        return;
    }
    writeData(out, t, buf, std::size_t(n), ValueContext::Row);
}

// Reads the value's framing with the same order of cases as writeData and recognises each NULL
// form. A PLP value joins chunks until a zero-length one and ignores the total; a text type reads
// only a four-byte length. Before decoding, the data must hold the kind's width, or ProtocolError
// is thrown. With raw set, the Reader seeks back and copies every byte consumed, length prefix
// included, and ends after the value: an IntN of length 4 gives 5 raw bytes.
QVariant readValue(Reader &in, const TypeInfo &t, QByteArray *raw)
{
    const qsizetype start = in.pos();
    QVariant result;
    QByteArray data;
    bool isNull = false;
    if (t.isFixed()) {
        data = in.bytes(fixedSize(t.code));
        // Among fixed codes, only the NULL type, which reads zero bytes, counts as NULL.
        isNull = t.code == tds::Null;
    } else if (isByteLen(t.code)) {
        const int n = in.u8();
        isNull = n == 0;
        data = in.bytes(n);
    } else if (t.isPlp()) {
        const quint64 total = in.u64();
        isNull = total == ~0ULL;
        if (!isNull) {
            for (;;) {
                const quint32 chunk = in.u32();
                if (chunk == 0)
                    break;
                data += in.bytes(qsizetype(chunk));
            }
        }
    } else if (t.isTextPtr()) {
        const quint32 n = in.u32();
        isNull = n == 0xFFFFFFFF;
        if (!isNull)
            data = in.bytes(qsizetype(n));
    } else if (t.code == tds::Variant) {
        const quint32 n = in.u32();
        isNull = n == 0;
        data = in.bytes(qsizetype(n));
    } else {
        const int n = in.u16();
        isNull = n == 0xFFFF;
        if (!isNull)
            data = in.bytes(n);
    }
    if (!isNull) {
        // An IntN declared as int but sent with length 2 has 2 bytes where 4 are needed, and
        // throws.
        const int need = t.kind == Kind::TinyInt || t.kind == Kind::Bit    ? 1
                         : t.kind == Kind::SmallInt                        ? 2
                         : t.kind == Kind::Int || t.kind == Kind::Real     ? 4
                         : t.kind == Kind::BigInt || t.kind == Kind::Float ? 8
                         : t.kind == Kind::Guid                            ? 16
                                                                           : 0;
        if (data.size() < need || (t.kind == Kind::Decimal && data.isEmpty()))
            throw ProtocolError("parameter value shorter than its type");
        result = decodeData(t, data);
    }
    if (raw) {
        const qsizetype end = in.pos();
        in.seek(start);
        *raw = in.bytes(end - start);
    }
    return result;
}

} // namespace sample
