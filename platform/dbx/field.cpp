/*
 * Turns the raw cell bytes of a fetched row batch into Qt values and into text in SQL Server's own
 * layout. kindOf sorts each client type into a CellKind. decodeValue returns native QVariants for
 * integers, floats, bits, legacy date-times, dates, bytes and variants. It sends money, decimals,
 * GUIDs and the TDS 7.3 date-times to decodeText, which builds exact text with the allocation-free
 * Text helper. Each Field accessor first finds its cell in the cursor's current batch through
 * cell(), yields null, zero or empty when that cell is absent or NULL, and otherwise converts from
 * value() or the decoded text.
 */
#include "platform/dbx/field.h"

#include <QLocale>
#include <QStringDecoder>

#include <sybdb.h>
#include <sybfront.h> // must precede sybdb.h

#include <array>
#include <charconv>
#include <cstring>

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
    // An enum value outside the listed cases gives an empty name.
    return QString();
}

namespace {

// How a cell of a client type reads.
enum class CellKind {
    Text, // UTF-8 text: every character type, text, ntext, xml
    Int1,
    Int2,
    Int4,
    Int8,
    Bit,
    Real,
    Float,
    Money,          // money and smallmoney
    LegacyDateTime, // datetime and smalldatetime
    Date,
    DateTimeAll, // time, datetime2 and datetimeoffset
    Numeric,
    Guid,
    Bytes,
    Variant,
    LibraryText, // anything else: the client library's text of the value
};

CellKind kindOf(int clientType)
{
    switch (clientType) {
    case SYBCHAR:
    case SYBVARCHAR:
    case SYBTEXT:
    case SYBNTEXT:
    case SYBNVARCHAR:
    case wiretype::BigChar:
    case wiretype::BigVarChar:
    case wiretype::NChar:
    case wiretype::NVarChar:
    case wiretype::Xml:
        return CellKind::Text;
    case SYBINT1:
        return CellKind::Int1;
    case SYBINT2:
        return CellKind::Int2;
    case SYBINT4:
        return CellKind::Int4;
    case SYBINT8:
        return CellKind::Int8;
    case SYBBIT:
    case SYBBITN:
        return CellKind::Bit;
    case SYBREAL:
        return CellKind::Real;
    case SYBFLT8:
        return CellKind::Float;
    case SYBMONEY:
    case SYBMONEY4:
        return CellKind::Money;
    case SYBDATETIME:
    case SYBDATETIME4:
        return CellKind::LegacyDateTime;
    case SYBMSDATE:
        return CellKind::Date;
    case SYBMSTIME:
    case SYBMSDATETIME2:
    case SYBMSDATETIMEOFFSET:
        return CellKind::DateTimeAll;
    case SYBDECIMAL:
    case SYBNUMERIC:
        return CellKind::Numeric;
    case wiretype::Guid:
        return CellKind::Guid;
    case SYBBINARY:
    case SYBVARBINARY:
    case SYBIMAGE:
    case wiretype::BigBinary:
    case wiretype::BigVarBinary:
    case wiretype::Udt:
        return CellKind::Bytes;
    case wiretype::Variant:
        return CellKind::Variant;
    default:
        // Only this kind is left to the client library's own text; keepsLibraryBytes depends on
        // that split.
        return CellKind::LibraryText;
    }
}

} // namespace

bool keepsLibraryBytes(int clientType)
{
    // True for every type this file decodes from its binary form; only LibraryText cells arrive as
    // text.
    return kindOf(clientType) != CellKind::LibraryText;
}

namespace {

__extension__ typedef unsigned __int128 u128; // holds the 38 digits of a decimal

constexpr qint64 kTicksPerSecond = 10000000LL; // the 100 ns units of the TDS 7.3 date-times
constexpr qint64 kTicksPerDay = 86400LL * kTicksPerSecond;

template<typename T>
T load(const char *p, int len)
{
    T v{};
    // The target starts zeroed and at most sizeof(T) bytes are copied. A shorter cell fills only
    // the low bytes, so a 2-byte cell read as qint32 keeps zeros in the remaining bytes.
    std::memcpy(&v, p, std::min(sizeof v, size_t(len)));
    return v;
}

// A short text built in place, without an allocation until it becomes a QString.
class Text
{
public:
    // The buffer has a fixed 96 characters and put does no bounds check, so callers keep their
    // texts short: dates, times, numbers and GUIDs.
    void put(char16_t c) { m_buf[m_n++] = c; }
    void put(const char *s)
    {
        while (*s)
            put(char16_t(*s++));
    }
    // n with at least `width` digits (zeros before).
    void number(quint64 n, int width = 1)
    {
        char16_t digits[24];
        int k = 0;
        // The do-while writes at least one digit, so 0 gives "0". Digits are gathered least
        // significant first and then emitted in reverse, with zero padding for width: number(7, 2)
        // gives "07".
        do {
            digits[k++] = char16_t(u'0' + n % 10);
            n /= 10;
        } while (n);
        for (; k < width; ++k)
            digits[k] = u'0';
        while (k)
            put(digits[--k]);
    }
    QString str() const { return QString(reinterpret_cast<const QChar *>(m_buf), m_n); }

private:
    char16_t m_buf[96];
    int m_n = 0;
};

// Days since 1900-01-01 as year, month and day of the proleptic Gregorian calendar.
void civilFromDays(qint64 days, qint64 &year, unsigned &month, unsigned &day)
{
    // Worked example: days 0 gives z 693901, era 4, doe 109513, yoe 299, doy 306, mp 10, so day 1,
    // month 1 and year 299 + 1600 + 1 = 1900, which is 1900-01-01.
    const qint64 z = days + 693901; // days since 0000-03-01
    // The offset before dividing makes the division floor for negative z, so dates before the era
    // base still land in the right era.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = qint64(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

void putDate(Text &t, qint64 days)
{
    qint64 year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    // Years before zero are written with a leading minus sign and the magnitude padded to four
    // digits.
    if (year < 0) {
        t.put(u'-');
        year = -year;
    }
    t.number(quint64(year), 4);
    t.put(u'-');
    t.number(month, 2);
    t.put(u'-');
    t.number(day, 2);
}

void putTime(Text &t, qint64 seconds)
{
    // Hours are not reduced modulo 24; callers pass a time already within one day.
    t.number(quint64(seconds / 3600), 2);
    t.put(u':');
    t.number(quint64(seconds / 60 % 60), 2);
    t.put(u':');
    t.number(quint64(seconds % 60), 2);
}

QDate dateOf(qint64 days)
{
    // Day 0 is 1900-01-01, the same base that civilFromDays uses.
    return QDate(1900, 1, 1).addDays(days);
}

// A date/time value of the TDS 7.3 kinds in SQL Server's own layout.
QString dateTimeAllText(const DBDATETIMEALL &v, int type)
{
    qint64 time = qint64(v.time);
    qint64 days = v.date;
    if (type == SYBMSDATETIMEOFFSET) {
        // The wire carries UTC; SQL Server shows the local time at the offset.
        time += qint64(v.offset) * 60 * kTicksPerSecond;
        // Example: 23:00 UTC at offset +120 minutes gives 25:00 in ticks. The second loop
        // subtracts one day and advances the date, giving 01:00 on the next day.
        while (time < 0) {
            time += kTicksPerDay;
            --days;
        }
        while (time >= kTicksPerDay) {
            time -= kTicksPerDay;
            ++days;
        }
    }
    Text t;
    // date holds only the day count, so its text never carries a time. time carries a date only
    // when the library flags has_date.
    const bool date
        = v.has_date || type == SYBMSDATE || type == SYBMSDATETIME2 || type == SYBMSDATETIMEOFFSET;
    if (date)
        putDate(t, days);
    if (type != SYBMSDATE) {
        if (date)
            t.put(u' ');
        putTime(t, time / kTicksPerSecond);
        if (const int prec = v.time_prec; prec > 0) {
            t.put(u'.');
            quint64 fraction = quint64(time % kTicksPerSecond);
            // Ticks have 7 decimal places, and the loop drops the digits beyond the column's
            // precision. With precision 3, a fraction of 1234567 ticks becomes 123, written as
            // ".123". With precision 1, 5000000 becomes 5, written as ".5".
            for (int k = prec; k < 7; ++k)
                fraction /= 10;
            t.number(fraction, prec);
        }
    }
    if (type == SYBMSDATETIMEOFFSET) {
        const int off = v.offset;
        t.put(u' ');
        t.put(off < 0 ? u'-' : u'+');
        // The offset is shown as its absolute hours and minutes after the sign: -330 minutes
        // becomes "-05:30".
        t.number(quint64(std::abs(off) / 60), 2);
        t.put(u':');
        t.number(quint64(std::abs(off) % 60), 2);
    }
    return t.str();
}

// datetime and smalldatetime as days and milliseconds.
void legacyParts(int type, const char *p, int len, qint64 &days, qint64 &msecs)
{
    if (type == SYBDATETIME) {
        const auto d = load<DBDATETIME>(p, len);
        days = d.dtdays;
        // dttime counts 1/300 s. The +1 and the division by 3 round to the nearest millisecond: 1
        // gives 3 ms, 2 gives 7 ms, and 300 gives exactly 1000 ms.
        msecs = (qint64(d.dttime) * 10 + 1) / 3; // 1/300 s
    } else {
        const auto d = load<DBDATETIME4>(p, len);
        days = d.days;
        // smalldatetime has whole minutes only, so its milliseconds are always a multiple of
        // 60000.
        msecs = qint64(d.minutes) * 60000;
    }
}

QString legacyText(qint64 days, qint64 msecs)
{
    Text t;
    putDate(t, days);
    t.put(u' ');
    putTime(t, msecs / 1000);
    t.put(u'.');
    // Legacy date-times always show three decimal places, even when they are zero.
    t.number(quint64(msecs % 1000), 3);
    return t.str();
}

// "-123.4500": digits of the magnitude with the scale's decimals.
QString scaledText(u128 magnitude, bool negative, int scale)
{
    char16_t digits[48];
    int n = 0;
    // Most values fit 64 bits, whose division is much cheaper.
    while (magnitude >> 64) {
        digits[n++] = char16_t(u'0' + unsigned(magnitude % 10));
        magnitude /= 10;
    }
    auto small = quint64(magnitude);
    do {
        digits[n++] = char16_t(u'0' + unsigned(small % 10));
        small /= 10;
    } while (small);
    // Zeros are padded until there is one more digit than the scale, which gives a leading "0".
    // Magnitude 5 at scale 2 becomes digits 5, 0, 0, written as "0.05".
    while (n <= scale)
        digits[n++] = u'0';
    Text t;
    if (negative)
        t.put(u'-');
    for (int k = n - 1; k >= 0; --k) {
        t.put(digits[k]);
        // The point goes right after the digit at position scale, counted from the right.
        // Magnitude 1234500 at scale 4 gives "123.4500". Scale 0 never adds a point.
        if (k == scale && scale > 0)
            t.put(u'.');
    }
    return t.str();
}

QString moneyText(qint64 scaled)
{
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic also handles the smallest qint64, which has no positive
    // counterpart.
    const quint64 magnitude = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    // Money is stored as an integer scaled by 10^4, so 12345 is shown as "1.2345".
    return scaledText(magnitude, negative, 4);
}

qint64 moneyValue(int type, const char *p, int len)
{
    if (type == SYBMONEY4)
        return load<DBMONEY4>(p, len).mny4;
    const auto m = load<DBMONEY>(p, len);
    // mnyhigh goes through quint32 so that its sign does not spread into the low 32 bits before
    // the two halves are joined.
    return qint64((quint64(quint32(m.mnyhigh)) << 32) | m.mnylow);
}

// Bytes of the magnitude of a decimal of the given precision.
int magnitudeBytes(int precision)
{
    static const std::array<int, 39> table = [] {
        std::array<int, 39> bytes{};
        u128 limit = 1;
        for (int p = 1; p <= 38; ++p) {
            limit *= 10; // 10^p; the largest magnitude is limit - 1
            int n = 1;
            // The loop counts the bytes that the largest magnitude of precision p needs. Precision
            // 2 needs 1 byte, since 99 fits in 8 bits. Precision 9 needs 4 bytes, since 999999999
            // >> 32 is 0.
            while (n < 16 && (limit - 1) >> (8 * n) != 0)
                ++n;
            bytes[size_t(p)] = n;
        }
        return bytes;
    }();
    // A precision outside 1 to 38 reads the full 16 bytes.
    return precision >= 1 && precision <= 38 ? table[size_t(precision)] : 16;
}

// decimal and numeric: precision, scale, sign (1: negative), magnitude high byte first.
QString numericText(const char *p, int len)
{
    const auto n = load<DBNUMERIC>(p, len);
    const int bytes = magnitudeBytes(n.precision);
    u128 magnitude = 0;
    for (int k = 0; k < bytes; ++k)
        magnitude = (magnitude << 8) | n.array[1 + k];
    // A negative zero has no minus sign, because negative also requires a nonzero magnitude.
    return scaledText(magnitude, n.array[0] == 1 && magnitude != 0, n.scale);
}

QString hexText(const char *p, int len, bool prefix)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    // The string is allocated uninitialized at its exact final length, and every character is
    // written below. Bytes 0x0A and 0xFF with the prefix give "0x0AFF".
    QString s(qsizetype(len) * 2 + (prefix ? 2 : 0), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    if (prefix) {
        *out++ = u'0';
        *out++ = u'x';
    }
    for (int i = 0; i < len; ++i) {
        const auto b = uchar(p[i]);
        *out++ = hex[b >> 4];
        *out++ = hex[b & 15];
    }
    return s;
}

// uniqueidentifier as SQL Server writes it: the first three groups are little-endian.
QString guidText(const char *p, int len)
{
    if (len < 16)
        return hexText(p, len, false);
    const auto u = reinterpret_cast<const uchar *>(p);
    // Each index picks a byte and -1 writes a dash. Bytes 0 to 3 are reversed, then 4 and 5, then
    // 6 and 7, while bytes 8 to 15 keep their order. This gives the 8-4-4-4-12 layout.
    const int order[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    static const char16_t hex[] = u"0123456789ABCDEF";
    Text t;
    for (int k : order) {
        if (k < 0) {
            t.put(u'-');
            continue;
        }
        t.put(hex[u[k] >> 4]);
        t.put(hex[u[k] & 15]);
    }
    return t.str();
}

// The client library hands a sql_variant over as its base value's bytes without the base
// type: character values as UTF-8 text, others in their binary form. Text is taken for text
// when it reads as such (SERVERPROPERTY and extended properties are text); anything else
// stays bytes.
QVariant variantValue(const char *p, int len)
{
    const QByteArray bytes(p, len);
    // An empty value never counts as text and stays an empty QByteArray.
    bool text = !bytes.isEmpty();
    for (char ch : bytes)
        text = text && (uchar(ch) >= 0x20 || ch == '\t' || ch == '\r' || ch == '\n');
    if (text) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString s = decoder(bytes);
        // Bytes that look printable but are not valid UTF-8 also stay bytes.
        if (!decoder.hasError())
            return s;
    }
    return bytes;
}

QString doubleText(double d)
{
    // FloatingPointShortest gives the shortest text that reads back to the same double.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// A real as its own shortest text (1.6, not the 1.60000002384186 of its double).
QString realText(float f)
{
    char buffer[48];
    // std::to_chars on a float writes the shortest text that round-trips at float precision, which
    // is why a real is not widened to double first here.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, f);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

} // namespace

QVariant Field::decodeValue(int type, const char *p, int len)
{
    switch (kindOf(type)) {
    case CellKind::Text:
    case CellKind::LibraryText:
        return QString::fromUtf8(p, len);
    case CellKind::Int1:
        // tinyint is read as unsigned, so its range is 0 to 255.
        return int(load<quint8>(p, len));
    case CellKind::Int2:
        return int(load<qint16>(p, len));
    case CellKind::Int4:
        return int(load<qint32>(p, len));
    case CellKind::Int8:
        return qlonglong(load<qint64>(p, len));
    case CellKind::Bit:
        return len > 0 && *p != 0;
    case CellKind::Real:
        // A real becomes a double here, so it carries the double's digits. Only decodeText keeps
        // its float text.
        return double(load<float>(p, len));
    case CellKind::Float:
        return load<double>(p, len);
    case CellKind::LegacyDateTime: {
        qint64 days = 0;
        qint64 msecs = 0;
        legacyParts(type, p, len, days, msecs);
        // Legacy date-times carry no zone, and the value is built as UTC so that no local-time
        // shift applies.
        return QDateTime(dateOf(days), QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::UTC);
    }
    case CellKind::Date:
        // Only the day count of a date cell is used, and it becomes a QDate on the 1900 base.
        return dateOf(load<DBDATETIMEALL>(p, len).date);
    case CellKind::Bytes:
        return QByteArray(p, len);
    case CellKind::Variant:
        return variantValue(p, len);
    case CellKind::Money:
    case CellKind::DateTimeAll:
    case CellKind::Numeric:
    case CellKind::Guid:
        break;
    }
    // The exact numbers and the TDS 7.3 date-times are texts.
    return decodeText(type, p, len);
}

QString Field::decodeText(int type, const char *p, int len)
{
    switch (kindOf(type)) {
    case CellKind::Text:
    case CellKind::LibraryText:
        return QString::fromUtf8(p, len);
    case CellKind::Int1:
        return QString::number(load<quint8>(p, len));
    case CellKind::Int2:
        return QString::number(load<qint16>(p, len));
    case CellKind::Int4:
        return QString::number(load<qint32>(p, len));
    case CellKind::Int8:
        return QString::number(load<qint64>(p, len));
    case CellKind::Bit:
        return len > 0 && *p != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case CellKind::Real:
        return realText(load<float>(p, len));
    case CellKind::Float:
        return doubleText(load<double>(p, len));
    case CellKind::Money:
        return moneyText(moneyValue(type, p, len));
    case CellKind::LegacyDateTime: {
        qint64 days = 0;
        qint64 msecs = 0;
        legacyParts(type, p, len, days, msecs);
        return legacyText(days, msecs);
    }
    case CellKind::Date:
    case CellKind::DateTimeAll:
        return dateTimeAllText(load<DBDATETIMEALL>(p, len), type);
    case CellKind::Numeric:
        return numericText(p, len);
    case CellKind::Guid:
        return guidText(p, len);
    case CellKind::Bytes:
        return hexText(p, len, true);
    case CellKind::Variant: {
        const QVariant v = variantValue(p, len);
        // A variant that did not read as text is shown in the same "0x..." form as other binary
        // cells.
        return v.typeId() == QMetaType::QByteArray ? hexText(p, len, true) : v.toString();
    }
    }
    return QString();
}

const char *Field::cell(int &len) const
{
    if (!m_cursor || !m_cursor->batch || m_cursor->row < 0)
        return nullptr;
    const RowBatch &b = *m_cursor->batch;
    // Cells are laid out row by row: at row 2 of a 5-column batch, column 1 is cell 11.
    const size_t at = size_t(m_cursor->row) * size_t(b.columnCount) + size_t(m_index);
    if (at >= b.cells.size())
        return nullptr;
    const RowBatch::Cell &c = b.cells[at];
    // A negative length marks SQL NULL, and it is reported like a missing cell.
    if (c.length < 0)
        return nullptr;
    len = c.length;
    return b.data.constData() + c.offset;
}

bool Field::isNull() const
{
    int len = 0;
    return cell(len) == nullptr;
}

QVariant Field::value() const
{
    int len = 0;
    const char *p = cell(len);
    return p ? decodeValue(m_info.clientType, p, len) : QVariant();
}

QString Field::asString() const
{
    int len = 0;
    const char *p = cell(len);
    return p ? decodeText(m_info.clientType, p, len) : QString();
}

qint64 Field::asInt64() const
{
    int len = 0;
    const char *p = cell(len);
    if (!p)
        return 0;
    switch (kindOf(m_info.clientType)) {
    case CellKind::Int1:
        return load<quint8>(p, len);
    case CellKind::Int2:
        return load<qint16>(p, len);
    case CellKind::Int4:
        return load<qint32>(p, len);
    case CellKind::Int8:
        return load<qint64>(p, len);
    default:
        break;
    }
    // Values other than the integer kinds are converted from their decoded value.
    const QVariant v = decodeValue(m_info.clientType, p, len);
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        // Exact numeric text that fails as a whole number falls back to its integer part:
        // "123.4500" gives 123. Text without a leading number gives 0.
        return text.section(QLatin1Char('.'), 0, 0).toLongLong();
    }
    return v.toLongLong();
}

double Field::asFloat() const
{
    // NULL gives 0.0 rather than an invalid variant's conversion.
    return isNull() ? 0.0 : value().toDouble();
}

bool Field::asBoolean() const
{
    // NULL reads as false.
    return !isNull() && value().toBool();
}

QString Field::asDecimalText() const
{
    const QVariant v = value();
    if (!v.isValid())
        return QString();
    // Doubles use the shortest round-trip text, not the variant's default conversion. Decimal and
    // money values are already exact text.
    if (v.typeId() == QMetaType::Double)
        return doubleText(v.toDouble());
    return v.toString();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return QDateTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    QString text = v.toString().trimmed();
    // A time alone gets the day base 1899-12-30, so the same parsing applies to it.
    if (m_info.type == FieldType::Time)
        text = QStringLiteral("1899-12-30 ") + text;
    // "yyyy-MM-dd hh:mm:ss[.fffffff][ +hh:mm]": milliseconds are what QDateTime holds.
    const QString datePart = text.left(10);
    const QString timePart = text.mid(11).section(QLatin1Char(' '), 0, 0);
    const QString offsetPart = text.mid(11).section(QLatin1Char(' '), 1, 1);
    const QDate date = QDate::fromString(datePart, Qt::ISODate);
    QString hms = timePart.section(QLatin1Char('.'), 0, 0);
    // The fraction is cut or padded to milliseconds: "1234567" becomes 123 and "5" becomes 500.
    QString fraction = timePart.section(QLatin1Char('.'), 1, 1).leftJustified(3, '0').left(3);
    const QTime time
        = QTime::fromString(hms + QLatin1Char('.') + fraction, QStringLiteral("HH:mm:ss.zzz"));
    if (!offsetPart.isEmpty()) {
        const int sign = offsetPart.startsWith(QLatin1Char('-')) ? -1 : 1;
        // The offset text "+09:00" gives 9 * 60 + 0 = 540 minutes. The sign is taken from the
        // first character.
        const int minutes = offsetPart.mid(1, 2).toInt() * 60 + offsetPart.mid(4, 2).toInt();
        return QDateTime(date, time, Qt::OffsetFromUTC, sign * minutes * 60);
    }
    // An unparsable time part falls back to midnight. Texts without an offset are taken as UTC.
    return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (!v.isValid())
        return QByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}
