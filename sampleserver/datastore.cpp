/*
 * Keeps the tables and views of a sample server in one SQLite file inside a temporary folder and
 * answers single T-SQL statements against them with SQL Server–shaped rows, counts and error
 * messages. DataStore owns the file, a registry of objects keyed by lowercased
 * database.schema.name, a list of schemas per database and an id counter, all shared under one
 * mutex. addTable and addView create the SQLite objects and then rewrite the sys catalog tables of
 * their database from the registry. Each StoreSession opens its own connection through connect,
 * binding the custom SQL functions and collations to a Context that carries the session's database
 * and SCOPE_IDENTITY value. run rewrites a statement with tsql::rewrite, resolving names through
 * find, executes it, then types the result columns or turns SQLite's error text into a SQL Server
 * message number.
 */
#include "datastore.h"

#include "tdstypes.h"
#include "tsqlrewrite.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

namespace sample {

namespace {

// The creation and modification date written into every row that refreshCatalog puts into
// sys.objects and sysobjects.
const QString kCreated = QStringLiteral("2024-04-01 09:00:00");
// Busy timeout of every connection, in milliseconds: a statement blocked by another connection's
// write lock waits up to three seconds before SQLITE_BUSY, which run reports as message 1222.
constexpr int kBusyMs = 3000;

// Registry key, lowercased so that lookups ignore case: ("Sales", "dbo", "Orders") gives
// "sales.dbo.orders".
QString key(const QString &database, const QString &schema, const QString &name)
{
    return (database + '.' + schema + '.' + name).toLower();
}

// A null pointer from SQLite, as for a NULL value, gives a null QString.
QString text16(const unsigned char *p)
{
    return p ? QString::fromUtf8(reinterpret_cast<const char *>(p)) : QString();
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

// ---- the store's SQL functions and collations

StoreSession::Context *contextOf(sqlite3_context *c)
{
    return static_cast<StoreSession::Context *>(sqlite3_user_data(c));
}

// Reads with the byte count SQLite reports, so the text is taken at its full length; a NULL value
// gives an empty QString.
QString argText(sqlite3_value *v)
{
    const unsigned char *p = sqlite3_value_text(v);
    return p ? QString::fromUtf8(reinterpret_cast<const char *>(p), sqlite3_value_bytes(v))
             : QString();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before the local QByteArray is freed.
void resultText(sqlite3_context *c, const QString &s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(c, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// OBJECT_ID resolves the name in the session's current database; a NULL or missing argument, a
// context without a store, or an unknown name all give NULL.
void fnObjectId(sqlite3_context *c, int n, sqlite3_value **v)
{
    StoreSession::Context *ctx = contextOf(c);
    if (n < 1 || sqlite3_value_type(v[0]) == SQLITE_NULL || !ctx->store) {
        sqlite3_result_null(c);
        return;
    }
    const std::optional<qint64> id = ctx->store->objectId(argText(v[0]), ctx->database);
    if (id)
        sqlite3_result_int64(c, *id);
    else
        sqlite3_result_null(c);
}

// OBJECT_NAME matches the id only among objects of the session's database, and answers NULL when
// nothing matches.
void fnObjectName(sqlite3_context *c, int n, sqlite3_value **v)
{
    StoreSession::Context *ctx = contextOf(c);
    const QString name = n >= 1 && ctx->store
                             ? ctx->store->objectName(sqlite3_value_int64(v[0]), ctx->database)
                             : QString();
    if (name.isEmpty())
        sqlite3_result_null(c);
    else
        resultText(c, name);
}

// Without an argument, or without a store, the answer is 1, the id that refreshCatalog and
// schemaId give dbo; an unknown name gives NULL.
void fnSchemaId(sqlite3_context *c, int n, sqlite3_value **v)
{
    StoreSession::Context *ctx = contextOf(c);
    const std::optional<qint64> id
        = n >= 1 && ctx->store ? ctx->store->schemaId(argText(v[0]), ctx->database)
                               : std::optional<qint64>(1);
    if (id)
        sqlite3_result_int64(c, *id);
    else
        sqlite3_result_null(c);
}

// schema_name(id) and user_name(uid); without an argument the session's own, dbo.
void fnSchemaName(sqlite3_context *c, int n, sqlite3_value **v)
{
    StoreSession::Context *ctx = contextOf(c);
    // A NULL argument gives NULL; an id that names no schema comes back empty from schemaName and
    // also gives NULL.
    if (n >= 1 && sqlite3_value_type(v[0]) == SQLITE_NULL) {
        sqlite3_result_null(c);
        return;
    }
    const QString name = n < 1 ? QStringLiteral("dbo")
                         : ctx->store ? ctx->store->schemaName(sqlite3_value_int64(v[0]),
                                                               ctx->database)
                                      : QString();
    if (name.isEmpty())
        sqlite3_result_null(c);
    else
        resultText(c, name);
}

// Answers the database that run stored in the context for the statement being executed.
void fnDbName(sqlite3_context *c, int, sqlite3_value **)
{
    resultText(c, contextOf(c)->database);
}

// The identity that run records after an insert into a table with an identity column; beginBatch
// clears it, so a batch without such an insert gets NULL.
void fnScopeIdentity(sqlite3_context *c, int, sqlite3_value **)
{
    const QVariant &id = contextOf(c)->identity;
    if (id.isValid())
        sqlite3_result_int64(c, id.toLongLong());
    else
        sqlite3_result_null(c);
}

// Reads the transaction count kept in the session's Context.
void fnTranCount(sqlite3_context *c, int, sqlite3_value **)
{
    sqlite3_result_int64(c, contextOf(c)->tranCount);
}

// Reads the session id kept in the session's Context.
void fnSpid(sqlite3_context *c, int, sqlite3_value **)
{
    sqlite3_result_int64(c, contextOf(c)->spid);
}

// Bound as both GETDATE and SYSDATETIME; local time with milliseconds, the same text form
// bindValue writes for QDateTime values, so dvsdate compares the two as instants.
void fnGetDate(sqlite3_context *c, int, sqlite3_value **)
{
    resultText(c, QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Upper case without braces, the form in which bindValue stores and run returns uniqueidentifier
// values.
void fnNewId(sqlite3_context *c, int, sqlite3_value **)
{
    resultText(c, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

// LEN: characters without the trailing blanks.
void fnLen(sqlite3_context *c, int, sqlite3_value **v)
{
    // LEN(NULL) is NULL.
    if (sqlite3_value_type(v[0]) == SQLITE_NULL) {
        sqlite3_result_null(c);
        return;
    }
    QString s = argText(v[0]);
    // Only spaces are dropped, not tabs: LEN('ab  ') is 2, LEN('  ab') is 4.
    while (s.endsWith(' '))
        s.chop(1);
    sqlite3_result_int64(c, s.size());
}

// DATALENGTH: a blob reports its byte count, text two bytes per UTF-16 unit as for nvarchar, and
// any number 8; for example 'abc' gives 6.
void fnDataLength(sqlite3_context *c, int, sqlite3_value **v)
{
    switch (sqlite3_value_type(v[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(c);
        break;
    case SQLITE_BLOB:
        sqlite3_result_int64(c, sqlite3_value_bytes(v[0]));
        break;
    case SQLITE_TEXT:
        sqlite3_result_int64(c, argText(v[0]).size() * 2);
        break;
    default:
        sqlite3_result_int64(c, 8);
        break;
    }
}

// CHARINDEX(find, in[, start]): 1-based, 0 when missing, without regard to case.
void fnCharIndex(sqlite3_context *c, int n, sqlite3_value **v)
{
    // Either text argument NULL gives NULL; a NULL start is read as 0 and clamped.
    if (sqlite3_value_type(v[0]) == SQLITE_NULL || sqlite3_value_type(v[1]) == SQLITE_NULL) {
        sqlite3_result_null(c);
        return;
    }
    // A start below 1 is clamped to the first character. Example: CHARINDEX('b', 'abcb', 3)
    // searches from index 2, finds index 3 and returns 4; a missing text gives -1 + 1 = 0.
    const qsizetype from = n > 2 ? std::max<qsizetype>(0, sqlite3_value_int64(v[2]) - 1) : 0;
    sqlite3_result_int64(c, argText(v[1]).indexOf(argText(v[0]), from, Qt::CaseInsensitive) + 1);
}

// Four bytes of a generated binary value, high byte first.
void fnBe4(sqlite3_context *c, int, sqlite3_value **v)
{
    // The argument is cut to 32 bits and written high byte first: 258 gives the bytes 00 00 01 02.
    const quint32 i = quint32(sqlite3_value_int64(v[0]));
    const unsigned char b[4] = {uchar(i >> 24), uchar(i >> 16), uchar(i >> 8), uchar(i)};
    sqlite3_result_blob(c, b, 4, SQLITE_TRANSIENT);
}

// Text as SQL Server's default collation compares it: without regard to case, and with
// trailing blanks ignored.
int collateText(void *, int n1, const void *p1, int n2, const void *p2)
{
    // Registered as dvstext, the collation storageOf gives every text column that is no date or
    // uniqueidentifier.
    QString a = QString::fromUtf8(static_cast<const char *>(p1), n1);
    QString b = QString::fromUtf8(static_cast<const char *>(p2), n2);
    while (a.endsWith(' '))
        a.chop(1);
    while (b.endsWith(' '))
        b.chop(1);
    // 'ABC  ' and 'abc' compare equal; only the sign of the result matters to SQLite.
    return a.compare(b, Qt::CaseInsensitive);
}

// Date and time texts in any of their ISO forms, compared as points in time.
bool stampOf(const QString &text, long double &value)
{
    // Optional date yyyy-m-d, optional time h:mm with optional seconds and fraction, joined by T,
    // a space or nothing, and an optional Z or ±hh[:]mm zone; fraction digits past the seventh are
    // matched but dropped.
    static const QRegularExpression re(
        R"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2}))?(?:[T ]?(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7})\d*)?)?)?\s*(Z|[+-]\d{2}:?\d{2})?\s*$)");
    const auto m = re.match(text);
    // A text with neither a date nor a time, such as an empty string or "Z", is no stamp.
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty()))
        return false;
    qint64 days = 0;
    if (!m.captured(1).isEmpty()) {
        // An impossible date such as 2024-02-30 fails here, so the collation falls back to a text
        // comparison.
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid())
            return false;
        days = d.toJulianDay();
    }
    // Hours, minutes and seconds as one count; missing groups convert to 0, so "2024-04-01" alone
    // stands for midnight.
    long double seconds = m.captured(4).toLongLong() * 3600 + m.captured(5).toLongLong() * 60
                          + m.captured(6).toLongLong();
    // The fraction is padded to seven digits and scaled: ".5" becomes 5000000, that is 0.5
    // seconds.
    seconds += m.captured(7).leftJustified(7, '0').toLongLong() / 1e7L;
    const QString zone = m.captured(8);
    // Z and a missing zone are taken as offset zero.
    if (!zone.isEmpty() && zone != "Z") {
        const QString z = zone.mid(1).remove(':');
        const int minutes = z.left(2).toInt() * 60 + z.mid(2).toInt();
        // Subtracts the offset to reach UTC: "+09:00" gives 540 minutes, so 32400 seconds are
        // taken off.
        seconds -= (zone[0] == '-' ? -minutes : minutes) * 60;
    }
    // Seconds since the start of the Julian day count; a time alone has day 0.
    // "2024-01-01T00:00:00+01:00" and "2023-12-31 23:00:00" give the same value.
    value = days * 86400.0L + seconds;
    return true;
}

// Registered as dvsdate for every date and time column; values compare as instants only when both
// parse, otherwise as case-sensitive text.
int collateDate(void *, int n1, const void *p1, int n2, const void *p2)
{
    const QString a = QString::fromUtf8(static_cast<const char *>(p1), n1);
    const QString b = QString::fromUtf8(static_cast<const char *>(p2), n2);
    long double x = 0;
    long double y = 0;
    if (stampOf(a, x) && stampOf(b, y))
        return x < y ? -1 : (x > y ? 1 : 0);
    return a.compare(b);
}

// ---- types

bool isTextKind(Kind k)
{
    switch (k) {
    case Kind::Char:
    case Kind::VarChar:
    case Kind::NChar:
    case Kind::NVarChar:
    case Kind::Text:
    case Kind::NText:
    case Kind::Xml:
    case Kind::Variant:
        return true;
    default:
        return false;
    }
}

bool isDateKind(Kind k)
{
    switch (k) {
    case Kind::DateTime:
    case Kind::SmallDateTime:
    case Kind::Date:
    case Kind::Time:
    case Kind::DateTime2:
    case Kind::DateTimeOffset:
        return true;
    default:
        return false;
    }
}

bool isIntegerKind(Kind k)
{
    return k == Kind::TinyInt || k == Kind::SmallInt || k == Kind::Int || k == Kind::BigInt
           || k == Kind::Bit;
}

bool isBinaryKind(Kind k)
{
    return k == Kind::Binary || k == Kind::VarBinary || k == Kind::Image;
}

// The SQLite column declaration of a SQL Server kind: integers and bit as INTEGER, exact numerics
// as NUMERIC, dates with dvsdate, uniqueidentifier case-insensitive, everything else as text under
// dvstext.
QString storageOf(Kind k)
{
    if (isIntegerKind(k))
        return "INTEGER";
    if (k == Kind::Decimal || k == Kind::Money || k == Kind::SmallMoney)
        return "NUMERIC";
    if (k == Kind::Float || k == Kind::Real)
        return "REAL";
    if (isDateKind(k))
        return "TEXT COLLATE dvsdate";
    if (isBinaryKind(k))
        return "BLOB";
    if (k == Kind::Guid)
        return "TEXT COLLATE NOCASE";
    return "TEXT COLLATE dvstext";
}

// One row of sys.types and systypes, and the shape shapeOf gives a column of that base type.
struct SystemType
{
    const char *name;
    int systemId;
    int userId;
    int maxLength;
    int precision;
    int scale;
};

// Looked up by name in shapeOf (first match wins) and inserted in this order by refreshCatalog;
// sysname shares system type 231 with nvarchar but has user type 256.
const QList<SystemType> &systemTypes()
{
    static const QList<SystemType> types = {
        {"image", 34, 34, 16, 0, 0},          {"text", 35, 35, 16, 0, 0},
        {"uniqueidentifier", 36, 36, 16, 0, 0}, {"date", 40, 40, 3, 10, 0},
        {"time", 41, 41, 5, 16, 7},           {"datetime2", 42, 42, 8, 27, 7},
        {"datetimeoffset", 43, 43, 10, 34, 7}, {"tinyint", 48, 48, 1, 3, 0},
        {"smallint", 52, 52, 2, 5, 0},        {"int", 56, 56, 4, 10, 0},
        {"smalldatetime", 58, 58, 4, 16, 0},  {"real", 59, 59, 4, 24, 0},
        {"money", 60, 60, 8, 19, 4},          {"datetime", 61, 61, 8, 23, 3},
        {"float", 62, 62, 8, 53, 0},          {"sql_variant", 98, 98, 8016, 0, 0},
        {"ntext", 99, 99, 16, 0, 0},          {"bit", 104, 104, 1, 1, 0},
        {"decimal", 106, 106, 17, 38, 38},    {"numeric", 108, 108, 17, 38, 38},
        {"smallmoney", 122, 122, 4, 10, 4},   {"bigint", 127, 127, 8, 19, 0},
        {"varbinary", 165, 165, 8000, 0, 0},  {"varchar", 167, 167, 8000, 0, 0},
        {"binary", 173, 173, 8000, 0, 0},     {"char", 175, 175, 8000, 0, 0},
        {"timestamp", 189, 189, 8, 0, 0},     {"nvarchar", 231, 231, 8000, 0, 0},
        {"nchar", 239, 239, 8000, 0, 0},      {"xml", 241, 241, -1, 0, 0},
        {"sysname", 231, 256, 256, 0, 0},
    };
    return types;
}

// The catalog description of a column type: system and user type id, length in bytes,
// precision and scale as sys.columns shows them.
struct ColumnShape
{
    // The defaults are the shape of int, kept when the base name is not in the table or when
    // shapeOf throws in refreshCatalog.
    int systemId = 56;
    int userId = 56;
    int maxLength = 4;
    int precision = 0;
    int scale = 0;
};

// Finds the base name before any '(' in the catalog table, folding integer, character and dec to
// their catalog names, then overrides length, precision and scale from the parsed type for the
// kinds that carry them.
ColumnShape shapeOf(const QString &typeText)
{
    const TypeInfo t = parseTypeText(typeText);
    QString base = typeText.section('(', 0, 0).trimmed().toLower();
    if (base == "integer")
        base = "int";
    else if (base == "character")
        base = "char";
    else if (base == "dec")
        base = "decimal";
    else if (base == "float" && t.kind == Kind::Real)
        base = "real";
    ColumnShape s;
    for (const SystemType &st : systemTypes()) {
        if (base == QLatin1String(st.name)) {
            s = {st.systemId, st.userId, st.maxLength, st.precision, st.scale};
            break;
        }
    }
    // Only decimal, the fractional-second time kinds and the sized character and binary kinds take
    // their sizes from the parsed text; the rest keep the catalog row's values.
    switch (t.kind) {
    case Kind::Decimal:
        s.maxLength = int(t.maxLen);
        s.precision = t.precision;
        s.scale = t.scale;
        break;
    case Kind::Time:
    case Kind::DateTime2:
    case Kind::DateTimeOffset:
        s.maxLength = int(t.maxLen);
        s.scale = t.scale;
        break;
    case Kind::Char:
    case Kind::VarChar:
    case Kind::NChar:
    case Kind::NVarChar:
    case Kind::Binary:
    case Kind::VarBinary:
        // The 0xFFFF length that this file treats as (max) shows as -1, as sys.columns shows max
        // types.
        s.maxLength = t.maxLen == 0xFFFF ? -1 : int(t.maxLen);
        break;
    default:
        break;
    }
    return s;
}

// The SQLite expression that fills a column of generated rows, as result sets do.
QString generatedValue(const TableColumn &c)
{
    // An explicit generator expression on the column takes precedence over the kind's default.
    if (!c.generate.isEmpty())
        return c.generate;
    const TypeInfo t = parseTypeText(c.type);
    switch (t.kind) {
    // In the generated expressions i is the row number from insertRows' recursive series, so each
    // expression gives one value per row.
    case Kind::TinyInt:
        return "i % 256";
    case Kind::SmallInt:
        return "i % 32768";
    case Kind::Int:
        return "i % 2147483648";
    case Kind::BigInt:
    case Kind::Variant:
        return "i";
    case Kind::Bit:
        return "i % 2";
    case Kind::Decimal: {
        // The integer part cycles below 10^(precision − scale), capped at 10^18. Example
        // decimal(5,2), i = 1234: range 1000, (1234 % 1000) + 34 / 100.0 = 234.34, rounded to two
        // places.
        const qint64 range = qint64(std::pow(10.0, std::min(18, t.precision - t.scale)));
        return QStringLiteral("round((i % %1) + (i % 100) / 100.0, %2)").arg(range).arg(t.scale);
    }
    case Kind::Money:
        return "i + (i % 100) / 100.0";
    case Kind::SmallMoney:
        return "(i % 200000) + (i % 100) / 100.0";
    case Kind::Float:
    case Kind::Real:
        return "i + 0.5";
    case Kind::DateTime:
    case Kind::DateTime2:
    case Kind::DateTimeOffset:
        // Row i lies i seconds after 2000-01-01, so the values are distinct and ascend with i.
        return "strftime('%Y-%m-%d %H:%M:%S', '2000-01-01', '+' || i || ' seconds')";
    case Kind::SmallDateTime:
        return "strftime('%Y-%m-%d %H:%M:%S', '2000-01-01', '+' || i || ' minutes')";
    case Kind::Date:
        return "date('2000-01-01', '+' || i || ' days')";
    case Kind::Time:
        // Wraps every 86400 rows, so time values repeat once a day's worth of rows has been
        // generated.
        return "time(i % 86400, 'unixepoch')";
    case Kind::Binary:
    case Kind::VarBinary:
    case Kind::Image:
        // Four bytes of i through the dvs_be4 function registered in connect.
        return "dvs_be4(i)";
    case Kind::Guid:
        // The last group is i as twelve upper-case hex digits: i = 26 ends in 00000000001A.
        return "printf('00000000-0000-0000-0000-%012X', i)";
    case Kind::Xml:
        return "'<row i=\"' || i || '\"/>'";
    default: {
        // Max, text and ntext columns take the whole label; others are cut to maxLen, halved for
        // nchar and nvarchar.
        const bool isMax = t.maxLen == 0xFFFF || t.kind == Kind::Text || t.kind == Kind::NText;
        const int unit = (t.kind == Kind::NChar || t.kind == Kind::NVarChar) ? 2 : 1;
        if (isMax)
            return "'row ' || i";
        // Example varchar(5), i = 123: 'row 123' is cut to 'row 1'.
        return QStringLiteral("substr('row ' || i, 1, %1)").arg(t.maxLen / unit);
    }
    }
}

// A value of a row given in a definition, in the column's storage class.
void bindValue(sqlite3_stmt *st, int index, const TypeInfo &t, const QVariant &v)
{
    // An invalid or null QVariant binds NULL whatever the column's kind.
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    if (isIntegerKind(t.kind)) {
        // A bool binds as 0 or 1 for any integer kind.
        if (v.typeId() == QMetaType::Bool) {
            sqlite3_bind_int64(st, index, v.toBool() ? 1 : 0);
            return;
        }
        const QString s = v.toString().trimmed().toLower();
        // Only bit accepts the words true and false, in any case and with surrounding blanks.
        if (t.kind == Kind::Bit && (s == "true" || s == "false")) {
            sqlite3_bind_int64(st, index, s == "true" ? 1 : 0);
            return;
        }
        // Other values go through QVariant::toLongLong, so text that is no number binds as 0.
        sqlite3_bind_int64(st, index, v.toLongLong());
        return;
    }
    if (t.kind == Kind::Float || t.kind == Kind::Real) {
        sqlite3_bind_double(st, index, v.toDouble());
        return;
    }
    if (isBinaryKind(t.kind)) {
        QByteArray b;
        // A byte array binds as it is, text beginning 0x is decoded as hex ("0x0A0B" gives two
        // bytes), and other text binds as its UTF-8 bytes.
        if (v.typeId() == QMetaType::QByteArray)
            b = v.toByteArray();
        else if (v.toString().startsWith("0x", Qt::CaseInsensitive))
            b = QByteArray::fromHex(v.toString().mid(2).toLatin1());
        else
            b = v.toString().toUtf8();
        sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    QString s;
    // Dates and times are written in the text forms that stampOf parses, so dvsdate orders them
    // with values written by GETDATE.
    if (v.typeId() == QMetaType::QDateTime)
        s = v.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz");
    else if (v.typeId() == QMetaType::QDate)
        s = v.toDate().toString("yyyy-MM-dd");
    else if (v.typeId() == QMetaType::QTime)
        s = v.toTime().toString("HH:mm:ss.zzz");
    else
        s = v.toString();
    // uniqueidentifier text is stored in upper case, the form NEWID produces.
    if (t.kind == Kind::Guid)
        s = s.toUpper();
    const QByteArray b = s.toUtf8();
    sqlite3_bind_text(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// The type of a result column that is no column of a store table, from its values.
QString inferredType(const QList<QVariantList> &raw, int col)
{
    // Every row of raw has one entry per result column, so row[col] is in range for any column
    // index run passes.
    bool anyText = false, anyReal = false, anyInt = false, anyBlob = false, big = false;
    qsizetype longest = 0;
    for (const QVariantList &row : raw) {
        const QVariant &v = row[col];
        switch (v.typeId()) {
        case QMetaType::QString:
            anyText = true;
            longest = std::max(longest, v.toString().size());
            break;
        case QMetaType::Double:
            anyReal = true;
            break;
        case QMetaType::LongLong: {
            anyInt = true;
            const qint64 n = v.toLongLong();
            big = big || n > 2147483647LL || n < -2147483648LL;
            break;
        }
        case QMetaType::QByteArray:
            anyBlob = true;
            break;
        default:
            break;
        }
    }
    // Text wins over blob, blob over float, float over integer: a column of 1 and 3000000000 gives
    // bigint, 5000-character text gives nvarchar(max), and a column of only NULLs or no rows gives
    // int.
    if (anyText)
        return longest > 4000 ? "nvarchar(max)" : "nvarchar(4000)";
    if (anyBlob)
        return "varbinary(max)";
    if (anyReal)
        return "float";
    if (anyInt)
        return big ? "bigint" : "int";
    return "int";
}

// Maps SQLite's storage class of the current row's column to a QVariant; NULL gives an invalid
// QVariant, which the conversion loop in run skips.
QVariant rawValue(sqlite3_stmt *st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, col);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
                                 sqlite3_column_bytes(st, col));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, col)),
                          sqlite3_column_bytes(st, col));
    default:
        return {};
    }
}

// Whether a result column name can stand as a SQL Server column name: a letter, _, # or @ first,
// then those, digits or $; "count(*)" fails and run clears it.
bool plainIdentifier(const QString &s)
{
    if (s.isEmpty() || !(s[0].isLetter() || s[0] == '_' || s[0] == '#' || s[0] == '@'))
        return false;
    for (const QChar c : s)
        if (!(c.isLetterOrNumber() || c == '_' || c == '#' || c == '@' || c == '$'))
            return false;
    return true;
}

// A server message with the given number and severity and state 1.
Message message(int number, int severity, const QString &text)
{
    Message m;
    m.number = number;
    m.severity = severity;
    m.state = 1;
    m.text = text;
    return m;
}

} // namespace

// ---------------------------------------------------------------- catalog

// The catalog views of a database, as store tables: sys.* and the older system tables.
struct DataStore::Catalog
{
    // The column lists fix the order of the positional INSERT values in refreshCatalog; changing a
    // list means changing the matching INSERT there.
    static QList<Table> tables(const QString &database)
    {
        auto t = [&](const QString &name, QList<TableColumn> columns) {
            Table table;
            table.database = database;
            table.schema = "sys";
            table.name = name;
            table.columns = std::move(columns);
            return table;
        };
        auto c = [](const char *name, const char *type) {
            return TableColumn{name, type, true, false, {}, {}};
        };
        return {
            t("schemas", {c("name", "sysname"), c("schema_id", "int"), c("principal_id", "int")}),
            t("objects",
              {c("name", "sysname"), c("object_id", "int"), c("principal_id", "int"),
               c("schema_id", "int"), c("parent_object_id", "int"), c("type", "char(2)"),
               c("type_desc", "nvarchar(60)"), c("create_date", "datetime"),
               c("modify_date", "datetime"), c("is_ms_shipped", "bit")}),
            t("columns",
              {c("object_id", "int"), c("name", "sysname"), c("column_id", "int"),
               c("system_type_id", "tinyint"), c("user_type_id", "int"),
               c("max_length", "smallint"), c("precision", "tinyint"), c("scale", "tinyint"),
               c("is_nullable", "bit"), c("is_identity", "bit"), c("is_computed", "bit")}),
            t("types",
              {c("name", "sysname"), c("system_type_id", "tinyint"), c("user_type_id", "int"),
               c("schema_id", "int"), c("max_length", "smallint"), c("precision", "tinyint"),
               c("scale", "tinyint"), c("is_nullable", "bit"), c("is_user_defined", "bit")}),
            t("indexes",
              {c("object_id", "int"), c("name", "sysname"), c("index_id", "int"),
               c("type", "tinyint"), c("type_desc", "nvarchar(60)"), c("is_unique", "bit"),
               c("is_primary_key", "bit"), c("is_unique_constraint", "bit"),
               c("is_disabled", "bit")}),
            t("index_columns",
              {c("object_id", "int"), c("index_id", "int"), c("index_column_id", "int"),
               c("column_id", "int"), c("key_ordinal", "tinyint"),
               c("is_descending_key", "bit"), c("is_included_column", "bit")}),
            t("sysobjects",
              {c("name", "sysname"), c("id", "int"), c("xtype", "char(2)"), c("uid", "smallint"),
               c("parent_obj", "int"), c("crdate", "datetime"), c("type", "char(2)")}),
            t("syscolumns",
              {c("name", "sysname"), c("id", "int"), c("xtype", "tinyint"),
               c("xusertype", "smallint"), c("length", "smallint"), c("xprec", "tinyint"),
               c("xscale", "tinyint"), c("colid", "smallint"), c("prec", "smallint"),
               c("scale", "int"), c("isnullable", "int"), c("iscomputed", "int"),
               c("status", "tinyint"), c("colorder", "smallint")}),
            t("systypes",
              {c("name", "sysname"), c("xtype", "tinyint"), c("xusertype", "smallint"),
               c("length", "smallint"), c("xprec", "tinyint"), c("xscale", "tinyint")}),
            t("sysusers", {c("uid", "smallint"), c("name", "sysname")}),
            t("sysindexes",
              {c("id", "int"), c("indid", "smallint"), c("name", "sysname"), c("status", "int"),
               c("keycnt", "smallint")}),
            t("sysindexkeys",
              {c("id", "int"), c("indid", "smallint"), c("colid", "smallint"),
               c("keyno", "smallint")}),
        };
    }

    // The names that find may redirect to the sys schema, matched without regard to case.
    static bool isCatalogName(const QString &name)
    {
        static const QStringList names = {"schemas",   "objects",    "columns",   "types",
                                          "indexes",   "index_columns", "sysobjects",
                                          "syscolumns", "systypes",  "sysusers",  "sysindexes",
                                          "sysindexkeys"};
        return names.contains(name, Qt::CaseInsensitive);
    }
};

DataStore::DataStore()
{
    // The folder is created with a unique suffix so that several stores in one process do not
    // share a file.
    QTemporaryDir dir(QDir::tempPath() + "/dvs-sampleserver-XXXXXX");
    if (!dir.isValid())
        throw std::runtime_error("store: cannot make a temporary folder");
    // Kept when the QTemporaryDir goes out of scope; the destructor removes it after the
    // connection is closed.
    dir.setAutoRemove(false);
    m_dir = dir.path();
    m_path = m_dir + "/store.db";
    // The store's own connection has no session, so its functions get the static fallback context
    // of connect.
    m_db = connect(nullptr);
    // WAL lets the sessions' connections read while another one holds the write lock.
    exec("PRAGMA journal_mode=WAL");
}

DataStore::~DataStore()
{
    // Sessions hold a reference to the store and their own connections; the file is removed as
    // soon as this one is closed.
    if (m_db)
        sqlite3_close(m_db);
    QDir(m_dir).removeRecursively();
}

// Opens one more connection to the store file and registers the collations and functions on it,
// binding each function to the given context.
sqlite3 *DataStore::connect(void *context) const
{
    sqlite3 *db = nullptr;
    // NOMUTEX: SQLite does not serialize calls on the connection, so one connection is used by one
    // thread at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(utf8(m_path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open can still return a handle holding the error text; it is read and closed
        // before the exception.
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("store: " + why);
    }
    sqlite3_busy_timeout(db, kBusyMs);
    // Durability is traded for speed: the store lives only as long as its temporary folder.
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // Needed on every connection, because table columns are declared with COLLATE dvstext and
    // dvsdate and SQLite cannot use such a table without them.
    sqlite3_create_collation(db, "dvstext", SQLITE_UTF8, nullptr, collateText);
    sqlite3_create_collation(db, "dvsdate", SQLITE_UTF8, nullptr, collateDate);
    struct Fn
    {
        const char *name;
        int args;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
        bool deterministic;
    };
    // An argument count of -1 accepts any number of arguments; only functions whose result depends
    // only on their arguments are marked deterministic.
    static const Fn functions[] = {
        {"object_id", -1, fnObjectId, false},    {"object_name", -1, fnObjectName, false},
        {"schema_id", -1, fnSchemaId, false},    {"db_name", 0, fnDbName, false},
        {"schema_name", -1, fnSchemaName, false}, {"user_name", -1, fnSchemaName, false},
        {"scope_identity", 0, fnScopeIdentity, false}, {"getdate", 0, fnGetDate, false},
        {"sysdatetime", 0, fnGetDate, false},    {"newid", 0, fnNewId, false},
        {"len", 1, fnLen, true},                 {"datalength", 1, fnDataLength, true},
        {"charindex", -1, fnCharIndex, true},    {"dvs_be4", 1, fnBe4, true},
        {"dvs_trancount", 0, fnTranCount, false}, {"dvs_spid", 0, fnSpid, false},
    };
    // Shared by every connection opened with a null context.
    static StoreSession::Context none;
    for (const Fn &f : functions)
        sqlite3_create_function(db, f.name, f.args,
                                SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0),
                                context ? context : &none, f.fn, nullptr, nullptr);
    return db;
}

// Runs SQL on the store's own connection and turns a failure into std::invalid_argument carrying
// SQLite's message and the first 300 characters of the statement.
void DataStore::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, utf8(sql).constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "failed";
        sqlite3_free(error);
        throw std::invalid_argument("store: " + why + " in " + sql.left(300).toStdString());
    }
}

// Ids stay fixed per key for the life of the store, so a table dropped and added again keeps its
// id. The step of 16 leaves unused numbers after each id, where refreshCatalog and objectId place
// a primary key constraint at id + 1.
qint64 DataStore::idFor(const QString &k)
{
    auto it = m_ids.find(k);
    if (it != m_ids.end())
        return *it;
    const qint64 id = m_nextId;
    m_nextId += 16;
    m_ids.insert(k, id);
    return id;
}

// Builds the column definitions before taking the lock, so a bad type throws before anything
// changes. Then under the lock it replaces any object of the same name, adds indexes, the identity
// trigger and the given rows, registers the table and refreshes its database's catalog.
void DataStore::addTable(const Table &table, bool created)
{
    // An empty schema is allowed and becomes dbo.
    if (table.database.isEmpty() || table.name.isEmpty() || table.columns.isEmpty())
        throw std::invalid_argument("store: a table needs a database, a name and columns");
    auto object = std::make_shared<Object>();
    object->database = table.database;
    object->schema = table.schema.isEmpty() ? QStringLiteral("dbo") : table.schema;
    object->name = table.name;
    object->table = table;
    object->table.schema = object->schema;
    object->created = created;
    // A table in sys gets kind 'S', which keeps it out of the catalog rows and out of objectId.
    const bool system = object->schema.compare("sys", Qt::CaseInsensitive) == 0;
    object->kind = system ? 'S' : 'U';
    object->sqlName
        = tsql::quoteName(object->database + '.' + object->schema + '.' + object->name);

    QStringList defs;
    // If several indexes are flagged as primary key, the last one is used.
    const TableIndex *primary = nullptr;
    for (const TableIndex &ix : table.indexes)
        if (ix.primaryKey)
            primary = &ix;
    bool rowidKey = false;
    for (int i = 0; i < table.columns.size(); ++i) {
        const TableColumn &c = table.columns[i];
        const TypeInfo t = parseTypeText(c.type); // throws on an unknown type
        QString def = tsql::quoteName(c.name) + ' ';
        if (c.identity) {
            if (object->identityColumn >= 0)
                throw std::invalid_argument("store: a table has one identity column at most");
            object->identityColumn = i;
            if (!isIntegerKind(t.kind) && t.kind != Kind::Decimal)
                throw std::invalid_argument("store: an identity column is a number");
        }
        // A one-column primary key on the identity column becomes SQLite's INTEGER PRIMARY KEY, so
        // the rowid numbers it and no trigger is needed.
        if (c.identity && primary && primary->columns.size() == 1
            && primary->columns[0].compare(c.name, Qt::CaseInsensitive) == 0) {
            def += "INTEGER PRIMARY KEY";
            rowidKey = true;
        } else {
            def += storageOf(t.kind);
            // Identity columns are not declared NOT NULL, so an insert can leave them NULL for the
            // trigger to fill.
            if (!c.nullable && !c.identity)
                def += " NOT NULL";
        }
        if (!c.defaultValue.isEmpty())
            def += " DEFAULT (" + c.defaultValue + ')';
        defs << def;
    }
    // Any other primary key becomes a table constraint over its columns.
    if (primary && !rowidKey) {
        QStringList cols;
        for (const QString &c : primary->columns)
            cols << tsql::quoteName(c);
        defs << "PRIMARY KEY (" + cols.join(", ") + ')';
    }
    for (const TableCheck &ch : table.checks)
        defs << "CONSTRAINT " + tsql::quoteName(ch.name) + " CHECK (" + ch.expression + ')';

    std::lock_guard lock(m_mutex);
    const QString k = key(object->database, object->schema, object->name);
    object->id = idFor(k);
    // Checked before the schema list below is created for the database, so createCatalog runs once
    // per database.
    const bool firstOfDatabase
        = !system && !m_schemas.contains(object->database.toLower());
    // Both drops run so that a view or a table of the same name is replaced.
    exec("DROP VIEW IF EXISTS " + object->sqlName);
    exec("DROP TABLE IF EXISTS " + object->sqlName);
    exec("CREATE TABLE " + object->sqlName + " (" + defs.join(", ") + ')');
    for (const TableIndex &ix : table.indexes) {
        if (ix.primaryKey)
            continue;
        QStringList cols;
        for (const QString &c : ix.columns)
            cols << tsql::quoteName(c);
        exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                 .arg(ix.unique ? "UNIQUE " : "",
                      tsql::quoteName(object->database + '.' + object->schema + '.' + ix.name),
                      object->sqlName, cols.join(", ")));
    }
    // Example: with identity values 1, 2 and 5 present, a row inserted with NULL gets 6.
    if (object->identityColumn >= 0 && !rowidKey) {
        // The next number for an identity column that SQLite does not number itself.
        const QString col = tsql::quoteName(table.columns[object->identityColumn].name);
        exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN new.%3 IS NULL BEGIN "
                            "UPDATE %2 SET %3 = (SELECT coalesce(max(%3), 0) + 1 FROM %2) "
                            "WHERE rowid = new.rowid; END")
                 .arg(tsql::quoteName(object->database + '.' + object->schema + '.' + object->name
                                      + ".identity"),
                      object->sqlName, col));
    }
    // Registered before insertRows, so a failing row leaves the table in the registry and in the
    // file.
    m_objects[k] = object;
    QStringList &schemas = m_schemas[object->database.toLower()];
    if (!schemas.contains(object->schema, Qt::CaseInsensitive))
        schemas << object->schema;
    // Given and generated rows are inserted in one transaction of their own.
    insertRows(*object);
    if (!system) {
        // The sys tables of a database are created with its first user table or view; every
        // addition then rewrites their rows.
        if (firstOfDatabase)
            createCatalog(object->database);
        refreshCatalog(object->database);
    }
}

// Creates dbo.name in the database with the source's columns only: no indexes, checks, rows,
// defaults or generators; the identity flag of a column stays. Fails with SQL Server's text when
// any object resolves to that name.
bool DataStore::copyTableEmpty(const ObjectPtr &source, const QString &database,
                               const QString &name, QString &error)
{
    if (find({QStringLiteral("dbo"), name}, database)) {
        error = QStringLiteral("There is already an object named '%1' in the database.").arg(name);
        return false;
    }
    Table copy = source->table;
    copy.database = database;
    copy.schema = QStringLiteral("dbo");
    copy.name = name;
    copy.indexes.clear();
    copy.checks.clear();
    copy.rows.clear();
    copy.generateRows = 0;
    for (TableColumn &c : copy.columns) {
        c.defaultValue.clear();
        c.generate.clear();
    }
    addTable(copy, true);
    return true;
}

bool DataStore::dropTable(const QStringList &parts, const QString &database, QString &error)
{
    const ObjectPtr object = find(parts, database);
    // Views and catalog tables are refused with the same message as a missing table.
    if (!object || object->kind != 'U') {
        error = QStringLiteral("Cannot drop the table '%1', because it does not exist or you do "
                               "not have permission.")
                    .arg(parts.join(u'.'));
        return false;
    }
    std::lock_guard lock(m_mutex);
    exec("DROP TABLE IF EXISTS " + object->sqlName);
    // The id stays in m_ids, so a table of the same name added later gets it again.
    m_objects.erase(key(object->database, object->schema, object->name));
    refreshCatalog(object->database);
    return true;
}

void DataStore::insertRows(const Object &object)
{
    const Table &table = object.table;
    // Nothing to insert: no transaction is opened.
    if (table.rows.isEmpty() && table.generateRows <= 0)
        return;
    QList<TypeInfo> types;
    QStringList cols;
    QStringList marks;
    for (const TableColumn &c : table.columns) {
        types << parseTypeText(c.type);
        cols << tsql::quoteName(c.name);
        marks << "?";
    }
    exec("BEGIN");
    try {
        if (!table.rows.isEmpty()) {
            sqlite3_stmt *st = nullptr;
            const QByteArray sql = utf8("INSERT INTO " + object.sqlName + " (" + cols.join(", ")
                                        + ") VALUES (" + marks.join(", ") + ')');
            if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
                throw std::invalid_argument(std::string("store: ") + sqlite3_errmsg(m_db));
            for (const QVariantList &row : table.rows) {
                // Reset before each row so one prepared statement serves them all; row.value(i) of
                // a short row is invalid and binds NULL.
                sqlite3_reset(st);
                for (int i = 0; i < types.size(); ++i)
                    bindValue(st, i + 1, types[i], row.value(i));
                // The first failing row finalizes the statement and throws; the catch block rolls
                // back every row of this call.
                if (sqlite3_step(st) != SQLITE_DONE) {
                    const std::string why = sqlite3_errmsg(m_db);
                    sqlite3_finalize(st);
                    throw std::invalid_argument("store: a row of " + object.name.toStdString()
                                                + ": " + why);
                }
            }
            sqlite3_finalize(st);
        }
        if (table.generateRows > 0) {
            QStringList names;
            QStringList values;
            for (int i = 0; i < table.columns.size(); ++i) {
                const TableColumn &c = table.columns[i];
                // An identity column without a generator is left out, so the rowid or the identity
                // trigger numbers it.
                if (c.identity && c.generate.isEmpty())
                    continue; // numbered by the store
                names << tsql::quoteName(c.name);
                values << generatedValue(c);
            }
            // Numbered on from the rows given, so that generated keys do not collide.
            const qint64 first = table.rows.size() + 1;
            // Example: 3 given rows and generateRows 100 produce i = 4 to 103, one inserted row
            // per value.
            exec(QStringLiteral("WITH RECURSIVE g(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM g "
                                "WHERE i < %2) INSERT INTO %3 (%4) SELECT %5 FROM g")
                     .arg(first)
                     .arg(first + table.generateRows - 1)
                     .arg(object.sqlName, names.join(", "), values.join(", ")));
        }
        exec("COMMIT");
    } catch (...) {
        // Rolls back this call's rows and rethrows the original exception.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void DataStore::addView(const View &view)
{
    // A select of blanks only counts as missing.
    if (view.database.isEmpty() || view.name.isEmpty() || view.select.trimmed().isEmpty())
        throw std::invalid_argument("store: a view needs a database, a name and a SELECT");
    const QString schema = view.schema.isEmpty() ? QStringLiteral("dbo") : view.schema;
    const QList<tsql::Token> tokens = tsql::tokenize(view.select);
    // Rewrites the view's text for SQLite, replacing every name that find resolves in the view's
    // database with the object's quoted SQLite name.
    const tsql::Rewritten r
        = tsql::rewrite(tokens, 0, tokens.size(), [&](const QStringList &parts, bool) {
              const ObjectPtr o = find(parts, view.database);
              return o ? std::optional<QString>(o->sqlName) : std::nullopt;
          });
    // A rewrite error or any statement other than a select throws, and nothing is changed.
    if (!r.error.isEmpty() || r.verb != "select")
        throw std::invalid_argument("store: view " + view.name.toStdString() + ": "
                                    + (r.error.isEmpty() ? "not a SELECT" : r.error.toStdString()));
    auto object = std::make_shared<Object>();
    object->database = view.database;
    object->schema = schema;
    object->name = view.name;
    object->kind = 'V';
    object->table.database = view.database;
    object->table.schema = schema;
    object->table.name = view.name;
    object->sqlName = tsql::quoteName(view.database + '.' + schema + '.' + view.name);

    std::lock_guard lock(m_mutex);
    const QString k = key(view.database, schema, view.name);
    object->id = idFor(k);
    // Checked before the schema list is created, as in addTable.
    const bool firstOfDatabase = !m_schemas.contains(view.database.toLower());
    exec("DROP VIEW IF EXISTS " + object->sqlName);
    exec("DROP TABLE IF EXISTS " + object->sqlName);
    exec("CREATE VIEW " + object->sqlName + " AS " + r.sql);
    // The view's columns, for the catalog.
    sqlite3_stmt *st = nullptr;
    // Preparing without stepping is enough to read the column names and their origin tables.
    if (sqlite3_prepare_v2(m_db, utf8("SELECT * FROM " + object->sqlName).constData(), -1, &st,
                           nullptr)
        == SQLITE_OK) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            TableColumn c;
            c.name = text16(reinterpret_cast<const unsigned char *>(sqlite3_column_name(st, i)));
            // Columns that trace to no store table column, such as expressions, are described as
            // nvarchar(4000).
            c.type = "nvarchar(4000)";
            const char *table = sqlite3_column_table_name(st, i);
            const char *origin = sqlite3_column_origin_name(st, i);
            if (table && origin) {
                // The Locked variant is used because this method already holds m_mutex.
                if (const ObjectPtr base
                    = bySqlNameLocked(tsql::quoteName(QString::fromUtf8(table))))
                    for (const TableColumn &bc : base->table.columns)
                        if (bc.name.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) == 0)
                            c.type = bc.type;
            }
            object->table.columns << c;
        }
        // If the select cannot be prepared, the view is registered with no columns.
        sqlite3_finalize(st);
    }
    m_objects[k] = object;
    QStringList &schemas = m_schemas[view.database.toLower()];
    if (!schemas.contains(schema, Qt::CaseInsensitive))
        schemas << schema;
    if (firstOfDatabase)
        createCatalog(view.database);
    refreshCatalog(view.database);
}

// Creates the empty sys tables of a database and registers each as a kind 'S' object; called with
// m_mutex held.
void DataStore::createCatalog(const QString &database)
{
    for (const Table &t : Catalog::tables(database)) {
        auto object = std::make_shared<Object>();
        object->database = database;
        object->schema = "sys";
        object->name = t.name;
        object->kind = 'S';
        object->table = t;
        object->sqlName = tsql::quoteName(database + ".sys." + t.name);
        QStringList defs;
        for (const TableColumn &c : t.columns)
            defs << tsql::quoteName(c.name) + ' ' + storageOf(parseTypeText(c.type).kind);
        exec("DROP TABLE IF EXISTS " + object->sqlName);
        exec("CREATE TABLE " + object->sqlName + " (" + defs.join(", ") + ')');
        const QString k = key(database, "sys", t.name);
        // Negated, so catalog ids never equal the positive ids of tables, views and constraints.
        object->id = -idFor(k);
        m_objects[k] = object;
    }
}

// Rewrites the catalog rows of one database from the definitions.
void DataStore::refreshCatalog(const QString &database)
{
    auto name = [&](const char *table) { return tsql::quoteName(database + ".sys." + table); };
    QStringList sql;
    for (const Table &t : Catalog::tables(database))
        sql << "DELETE FROM " + tsql::quoteName(database + ".sys." + t.name);
    auto lit = [](const QString &s) {
        QString v = s;
        v.replace('\'', "''");
        return '\'' + v + '\'';
    };
    const QStringList schemas = m_schemas.value(database.toLower());
    // dbo, guest, INFORMATION_SCHEMA and sys keep ids 1 to 4; other schemas are numbered from 5 in
    // the order of m_schemas, the same order schemaId and schemaName count in, so SCHEMA_ID agrees
    // with sys.schemas.
    QHash<QString, int> schemaIds{{"dbo", 1}, {"guest", 2}, {"information_schema", 3}, {"sys", 4}};
    int nextSchema = 5;
    for (const QString &s : schemas)
        if (!schemaIds.contains(s.toLower()))
            schemaIds.insert(s.toLower(), nextSchema++);
    // QHash order is unspecified, so the schema rows are not inserted in id order.
    for (auto it = schemaIds.begin(); it != schemaIds.end(); ++it) {
        QString shown = it.key();
        // The name is shown in the case it was registered with.
        for (const QString &s : schemas)
            if (s.compare(shown, Qt::CaseInsensitive) == 0)
                shown = s;
        if (shown == "information_schema")
            shown = "INFORMATION_SCHEMA";
        // Each schema gets a sys.schemas row owned by principal 1 and a sysusers row with the same
        // id.
        sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, 1)")
                   .arg(name("schemas"), lit(shown))
                   .arg(it.value());
        sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3)")
                   .arg(name("sysusers"))
                   .arg(it.value())
                   .arg(lit(shown));
    }
    for (const SystemType &st : systemTypes()) {
        // Every type row is placed in schema 4 (sys), nullable and not user-defined.
        sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, 4, %5, %6, %7, 1, 0)")
                   .arg(name("types"), lit(st.name))
                   .arg(st.systemId)
                   .arg(st.userId)
                   .arg(st.maxLength)
                   .arg(st.precision)
                   .arg(st.scale);
        sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, %6, %7)")
                   .arg(name("systypes"), lit(st.name))
                   .arg(st.systemId)
                   .arg(st.userId)
                   .arg(st.maxLength)
                   .arg(st.precision)
                   .arg(st.scale);
    }
    for (const auto &[k, object] : m_objects) {
        // Catalog tables and objects of other databases get no rows.
        if (object->database.compare(database, Qt::CaseInsensitive) != 0 || object->kind == 'S')
            continue;
        // A schema not in the list falls back to 1, dbo.
        const int schemaId = schemaIds.value(object->schema.toLower(), 1);
        const QString type = object->kind == 'V' ? "V" : "U";
        const QString typeDesc = object->kind == 'V' ? "VIEW" : "USER_TABLE";
        // Views get type V, tables U; principal_id is NULL, parent_object_id 0 and is_ms_shipped
        // 0.
        sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, NULL, %4, 0, %5, %6, %7, %7, 0)")
                   .arg(name("objects"), lit(object->name))
                   .arg(object->id)
                   .arg(schemaId)
                   .arg(lit(type), lit(typeDesc), lit(kCreated));
        sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, 0, %6, %4)")
                   .arg(name("sysobjects"), lit(object->name))
                   .arg(object->id)
                   .arg(lit(type))
                   .arg(schemaId)
                   .arg(lit(kCreated));
        const QList<TableColumn> &columns = object->table.columns;
        for (int i = 0; i < columns.size(); ++i) {
            const TableColumn &c = columns[i];
            ColumnShape s;
            try {
                // An unparsable type keeps the int shape rather than stopping the refresh.
                s = shapeOf(c.type);
            } catch (const std::exception &) {
            }
            // Identity columns are reported as not nullable, matching their declaration in
            // addTable.
            const bool nullable = c.nullable && !c.identity;
            sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, %6, %7, %8, %9, %10, "
                                  "%11, 0)")
                       .arg(name("columns"))
                       .arg(object->id)
                       .arg(lit(c.name))
                       .arg(i + 1)
                       .arg(s.systemId)
                       .arg(s.userId)
                       .arg(s.maxLength)
                       .arg(s.precision)
                       .arg(s.scale)
                       .arg(nullable ? 1 : 0)
                       .arg(c.identity ? 1 : 0);
            // The status bits mark identity with 0x80 and nullable with 0x08: a nullable plain
            // column gets 8.
            sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, %6, %7, %8, %9, %10, "
                                  "%11, %12, 0, %13, %14)")
                       .arg(name("syscolumns"), lit(c.name))
                       .arg(object->id)
                       .arg(s.systemId)
                       .arg(s.userId)
                       .arg(s.maxLength)
                       .arg(s.precision)
                       .arg(s.scale)
                       .arg(i + 1)
                       .arg(s.precision)
                       .arg(s.scale)
                       .arg(nullable ? 1 : 0)
                       .arg((c.identity ? 0x80 : 0) | (nullable ? 0x08 : 0))
                       .arg(i + 1);
        }
        // The primary key takes index id 1 and is shown as clustered; other indexes are numbered
        // from 2 in definition order.
        int nextIndex = 2;
        for (const TableIndex &ix : object->table.indexes) {
            const int indexId = ix.primaryKey ? 1 : nextIndex++;
            const bool unique = ix.unique || ix.primaryKey;
            if (ix.primaryKey) {
                // The constraint takes the slot after the id allocated to its own name, as
                // objectId looks it up.
                const qint64 constraintId = idFor(key(database, object->schema, ix.name)) + 1;
                sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, NULL, %4, %5, 'PK', "
                                      "'PRIMARY_KEY_CONSTRAINT', %6, %6, 0)")
                           .arg(name("objects"), lit(ix.name))
                           .arg(constraintId)
                           .arg(schemaId)
                           .arg(object->id)
                           .arg(lit(kCreated));
                sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, 'K', %4, %5, %6, 'K')")
                           .arg(name("sysobjects"), lit(ix.name))
                           .arg(constraintId)
                           .arg(schemaId)
                           .arg(object->id)
                           .arg(lit(kCreated));
            }
            sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, %6, %7, %8, 0, 0)")
                       .arg(name("indexes"))
                       .arg(object->id)
                       .arg(lit(ix.name))
                       .arg(indexId)
                       .arg(indexId == 1 ? 1 : 2)
                       .arg(lit(indexId == 1 ? "CLUSTERED" : "NONCLUSTERED"))
                       .arg(unique ? 1 : 0)
                       .arg(ix.primaryKey ? 1 : 0);
            // sysindexes status: 2 for unique, 2048 for primary key, 16 for clustered; a primary
            // key gets 2066, a plain index 0.
            sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, %6)")
                       .arg(name("sysindexes"))
                       .arg(object->id)
                       .arg(indexId)
                       .arg(lit(ix.name))
                       .arg((unique ? 2 : 0) | (ix.primaryKey ? 2048 : 0)
                            | (indexId == 1 ? 16 : 0))
                       .arg(ix.columns.size());
            for (int k2 = 0; k2 < ix.columns.size(); ++k2) {
                int columnId = 0;
                // Column ids are 1-based positions; an index column not found among the table's
                // columns is recorded as 0.
                for (int i = 0; i < columns.size(); ++i)
                    if (columns[i].name.compare(ix.columns[k2], Qt::CaseInsensitive) == 0)
                        columnId = i + 1;
                sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, %6, 0, 0)")
                           .arg(name("index_columns"))
                           .arg(object->id)
                           .arg(indexId)
                           .arg(k2 + 1)
                           .arg(columnId)
                           .arg(k2 + 1);
                sql << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5)")
                           .arg(name("sysindexkeys"))
                           .arg(object->id)
                           .arg(indexId)
                           .arg(columnId)
                           .arg(k2 + 1);
            }
        }
    }
    exec("BEGIN");
    try {
        for (const QString &s : sql)
            exec(s);
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---------------------------------------------------------------- lookups

DataStore::ObjectPtr DataStore::find(const QStringList &parts, const QString &database) const
{
    // One to three name parts; with three, an empty database part, as in db..t, falls back to the
    // default database.
    if (parts.isEmpty() || parts.size() > 3)
        return nullptr;
    QString db = database;
    QString schema;
    const QString name = parts.last();
    if (parts.size() == 3) {
        db = parts[0].isEmpty() ? database : parts[0];
        schema = parts[1];
    } else if (parts.size() == 2) {
        schema = parts[0];
    }
    if (name.isEmpty())
        return nullptr;
    std::lock_guard lock(m_mutex);
    auto lookup = [&](const QString &s) -> ObjectPtr {
        const auto it = m_objects.find(key(db, s, name));
        return it == m_objects.end() ? nullptr : it->second;
    };
    // A database with no schema list is unknown, so nothing resolves in it, catalog names
    // included.
    if (!m_schemas.contains(db.toLower()))
        return nullptr;
    // The catalog views answer under sys and, for the old system tables, under any schema.
    if (Catalog::isCatalogName(name)
        && (schema.compare("sys", Qt::CaseInsensitive) == 0
            || (name.startsWith("sys", Qt::CaseInsensitive)
                && (schema.isEmpty() || schema.compare("dbo", Qt::CaseInsensitive) == 0))))
        return lookup("sys");
    // A one-part name is looked up in dbo only.
    if (schema.isEmpty())
        schema = "dbo";
    return lookup(schema);
}

// Linear scan of the registry comparing quoted SQLite names without regard to case.
DataStore::ObjectPtr DataStore::bySqlName(const QString &sqlName) const
{
    std::lock_guard lock(m_mutex);
    return bySqlNameLocked(sqlName);
}

DataStore::ObjectPtr DataStore::bySqlNameLocked(const QString &sqlName) const
{
    for (const auto &[k, object] : m_objects)
        if (object->sqlName.compare(sqlName, Qt::CaseInsensitive) == 0)
            return object;
    return nullptr;
}

std::optional<qint64> DataStore::objectId(const QString &name, const QString &database) const
{
    // Splits the name into parts; a leading or doubled dot adds an empty part, so "db..t" gives
    // [db, "", t], while a trailing dot or any other token gives no id.
    const QList<tsql::Token> tokens = tsql::tokenize(name);
    QStringList parts;
    bool dot = true;
    for (const tsql::Token &t : tokens) {
        if (t.isSymbol(".")) {
            if (dot)
                parts << QString();
            dot = true;
        } else if (t.isName() && dot) {
            parts << t.text;
            dot = false;
        } else {
            return std::nullopt;
        }
    }
    if (parts.isEmpty() || dot)
        return std::nullopt;
    // Catalog tables give no id through OBJECT_ID.
    if (const ObjectPtr o = find(parts, database); o && o->kind != 'S')
        return o->id;
    // The constraint of a primary key.
    const QString db = parts.size() == 3 && !parts[0].isEmpty() ? parts[0] : database;
    const QString schema = parts.size() >= 2 && !parts[parts.size() - 2].isEmpty()
                               ? parts[parts.size() - 2]
                               : QStringLiteral("dbo");
    std::lock_guard lock(m_mutex);
    for (const auto &[k, object] : m_objects) {
        if (object->database.compare(db, Qt::CaseInsensitive) != 0
            || object->schema.compare(schema, Qt::CaseInsensitive) != 0)
            continue;
        for (const TableIndex &ix : object->table.indexes)
            if (ix.primaryKey && ix.name.compare(parts.last(), Qt::CaseInsensitive) == 0)
                return m_ids.value(key(db, object->schema, ix.name)) + 1;
    }
    return std::nullopt;
}

// Linear scan for the id among the objects of the given database; the bare name comes back without
// its schema.
QString DataStore::objectName(qint64 id, const QString &database) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &[k, object] : m_objects)
        if (object->id == id && object->database.compare(database, Qt::CaseInsensitive) == 0)
            return object->name;
    return {};
}

// The four fixed schemas answer in every database; others count from 5 in m_schemas order,
// skipping the fixed ones, as refreshCatalog numbers them. An unknown name gives no id.
std::optional<qint64> DataStore::schemaId(const QString &name, const QString &database) const
{
    static const QHash<QString, qint64> fixed{
        {"dbo", 1}, {"guest", 2}, {"information_schema", 3}, {"sys", 4}};
    if (fixed.contains(name.toLower()))
        return fixed.value(name.toLower());
    std::lock_guard lock(m_mutex);
    qint64 next = 5;
    for (const QString &s : m_schemas.value(database.toLower())) {
        if (fixed.contains(s.toLower()))
            continue;
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return next;
        ++next;
    }
    return std::nullopt;
}

// The inverse of schemaId: ids 1 to 4 name the fixed schemas, larger ids are counted through the
// database's list; an id that matches nothing gives an empty string.
QString DataStore::schemaName(qint64 id, const QString &database) const
{
    static const QStringList fixed{"dbo", "guest", "INFORMATION_SCHEMA", "sys"};
    if (id >= 1 && id <= fixed.size())
        return fixed.at(int(id - 1));
    std::lock_guard lock(m_mutex);
    qint64 next = 5;
    for (const QString &s : m_schemas.value(database.toLower())) {
        if (s.compare("dbo", Qt::CaseInsensitive) == 0 || s.compare("guest", Qt::CaseInsensitive) == 0
            || s.compare("information_schema", Qt::CaseInsensitive) == 0
            || s.compare("sys", Qt::CaseInsensitive) == 0)
            continue;
        if (next == id)
            return s;
        ++next;
    }
    return QString();
}

// ---------------------------------------------------------------- sessions

StoreSession::StoreSession(DataStore &store)
    : m_store(store)
{
    // Set before connect, which hands the address of m_context to every registered function.
    m_context.store = &store;
    m_db = store.connect(&m_context);
}

StoreSession::~StoreSession()
{
    sqlite3_close(m_db); // an open transaction is rolled back
}

void StoreSession::beginBatch()
{
    // Called at each batch start so that SCOPE_IDENTITY answers only inserts of the current batch.
    m_context.identity = QVariant();
}

// Runs SQL on the session's connection; the error text, if asked for, is written only on failure.
bool StoreSession::execSimple(const QString &sql, QString *error)
{
    char *e = nullptr;
    const int rc = sqlite3_exec(m_db, utf8(sql).constData(), nullptr, nullptr, &e);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(e ? e : "failed");
    sqlite3_free(e);
    return rc == SQLITE_OK;
}

// BEGIN IMMEDIATE takes the write lock at once, so a conflict with another session shows here,
// after the busy timeout, rather than in the middle of a statement.
bool StoreSession::ensureWriteTransaction(QString &error)
{
    if (m_inTransaction)
        return true;
    if (!execSimple("BEGIN IMMEDIATE", &error))
        return false;
    m_inTransaction = true;
    return true;
}

void StoreSession::commit()
{
    // The savepoint list is cleared even when no SQLite transaction was open.
    if (m_inTransaction)
        execSimple("COMMIT");
    m_inTransaction = false;
    m_savepoints.clear();
}

void StoreSession::rollback()
{
    if (m_inTransaction)
        execSimple("ROLLBACK");
    m_inTransaction = false;
    m_savepoints.clear();
}

// Recorded even before the first change, when SQLite has no transaction yet; the flag tells
// rollbackTo whether SQLite holds this savepoint.
void StoreSession::savepoint(const QString &name)
{
    Savepoint s{name, m_inTransaction};
    if (m_inTransaction)
        execSimple("SAVEPOINT " + tsql::quoteName(name));
    m_savepoints << s;
}

bool StoreSession::rollbackTo(const QString &name)
{
    qsizetype at = -1;
    // Searches from the newest savepoint, so a repeated name rolls back to its latest use.
    for (qsizetype i = m_savepoints.size() - 1; i >= 0 && at < 0; --i)
        if (m_savepoints[i].name.compare(name, Qt::CaseInsensitive) == 0)
            at = i;
    if (at < 0)
        return false;
    const Savepoint s = m_savepoints[at];
    // Later savepoints are dropped and the named one is kept.
    m_savepoints.resize(at + 1);
    if (s.inSqlite) {
        execSimple("ROLLBACK TO " + tsql::quoteName(s.name));
    } else if (m_inTransaction) {
        // Taken before the first change: back to the start of the transaction.
        execSimple("ROLLBACK");
        m_inTransaction = false;
        for (Savepoint &p : m_savepoints)
            p.inSqlite = false;
    }
    return true;
}

// Decides whether the statement at pos is one the store runs: a select, insert, update or delete
// that refers to at least one object find resolves. On success end is set to the statement's end,
// past a closing semicolon.
bool StoreSession::accepts(const QString &text, qsizetype pos, const QString &database,
                           qsizetype &end)
{
    const QList<tsql::Token> tokens = tsql::tokenize(text, pos);
    if (tokens.isEmpty() || tokens[0].type != tsql::Token::Word)
        return false;
    const QString verb = tokens[0].text.toLower();
    if (verb != "select" && verb != "insert" && verb != "update" && verb != "delete")
        return false;
    const qsizetype last = tsql::statementEnd(tokens, 0);
    const tsql::Rewritten r
        = tsql::rewrite(tokens, 0, last, [&](const QStringList &parts, bool) {
              const DataStore::ObjectPtr o = m_store.find(parts, database);
              return o ? std::optional<QString>(o->sqlName) : std::nullopt;
          });
    if (r.objects.isEmpty())
        return false;
    end = last < tokens.size() ? tokens[last].begin : text.size();
    if (last < tokens.size() && tokens[last].isSymbol(";"))
        end = tokens[last].end;
    return true;
}

QList<StoreResult> StoreSession::run(const QString &statement, const QString &database,
                                     bool inTransaction, bool fmtOnly)
{
    // Set before the statement runs, so DB_NAME, OBJECT_ID and the other functions use this
    // database.
    m_context.database = database;
    QList<StoreResult> results;
    const QList<tsql::Token> tokens = tsql::tokenize(statement);
    qsizetype last = tsql::statementEnd(tokens, 0);
    const tsql::Rewritten r
        = tsql::rewrite(tokens, 0, last, [&](const QStringList &parts, bool) {
              const DataStore::ObjectPtr o = m_store.find(parts, database);
              return o ? std::optional<QString>(o->sqlName) : std::nullopt;
          });
    auto fail = [&](int number, const QString &text, bool endsBatch) {
        StoreResult e;
        e.kind = StoreResult::Error;
        e.error = message(number, 16, text);
        e.endsBatch = endsBatch;
        results << e;
        return results;
    };
    // The statement text quoted in error messages is capped at 3900 characters.
    const QString quotedBatch = statement.trimmed().left(3900);
    if (!r.error.isEmpty())
        return fail(50000,
                    QStringLiteral("The sample server cannot run this statement (%1): %2")
                        .arg(r.error, quotedBatch),
                    true);
    // Everything the rewrite reports as a verb other than select counts as a change.
    const bool changes = r.verb != "select";
    // With fmtOnly a change is not executed and reports a count of 0.
    if (changes && fmtOnly) {
        StoreResult c;
        c.count = 0;
        results << c;
        return results;
    }
    QString error;
    // Inside a client transaction the write lock is taken before the first change; outside one
    // each statement commits on its own.
    if (changes && inTransaction && !ensureWriteTransaction(error))
        return fail(1222, QStringLiteral("Lock request time out period exceeded."), false);

    sqlite3_stmt *st = nullptr;
    const QByteArray sql = utf8(r.sql);
    int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr);
    QList<QVariantList> raw;
    QList<TypeInfo> types;
    QStringList typeTexts;
    QStringList names;
    if (rc == SQLITE_OK) {
        const int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i) {
            const char *table = sqlite3_column_table_name(st, i);
            const char *origin = sqlite3_column_origin_name(st, i);
            QString name = QString::fromUtf8(sqlite3_column_name(st, i));
            QString type;
            // A column read straight from a store table takes that column's declared type; any
            // other column is typed later from its values.
            if (table && origin) {
                if (const DataStore::ObjectPtr o
                    = m_store.bySqlName(tsql::quoteName(QString::fromUtf8(table))))
                    for (const TableColumn &c : o->table.columns)
                        if (c.name.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) == 0)
                            type = c.type;
            } else if (!plainIdentifier(name)) {
                // A column that comes from no table keeps its name only if it is a plain
                // identifier.
                name.clear(); // SQL Server names no expression that has no alias
            }
            names << name;
            typeTexts << type;
        }
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row << rawValue(st, i);
            raw << row;
        }
        // Stepping to the end counts as success; any other code is handled below.
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    // Read before finalize, which can change the connection's error state.
    const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(st);

    if (rc != SQLITE_OK) {
        // The first object the rewrite found names the table in constraint messages; without it
        // those messages are not produced.
        const DataStore::ObjectPtr target
            = m_store.bySqlName(r.objects.value(0));
        const QString objectText = target ? target->schema + '.' + target->name : QString();
        const QString verbUpper = r.verb.toUpper();
        static const QRegularExpression noColumn(R"(^no such column: (.+)$)");
        static const QRegularExpression checkFailed(R"(^CHECK constraint failed: (.+)$)");
        static const QRegularExpression nullFailed(R"(^NOT NULL constraint failed: (.+)$)");
        static const QRegularExpression uniqueFailed(R"(^UNIQUE constraint failed: (.+)$)");
        QRegularExpressionMatch m;
        // Lock conflicts report message 1222 without ending the batch.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            return fail(1222, QStringLiteral("Lock request time out period exceeded."), false);
        if ((m = noColumn.match(why)).hasMatch())
            return fail(207,
                        QStringLiteral("Invalid column name '%1'.")
                            .arg(m.captured(1).section('.', -1)),
                        true);
        if ((m = checkFailed.match(why)).hasMatch() && target)
            return fail(547,
                        QStringLiteral("The %1 statement conflicted with the CHECK constraint "
                                       "\"%2\". The conflict occurred in database \"%3\", table "
                                       "\"%4\".")
                            .arg(verbUpper, m.captured(1), target->database, objectText),
                        false);
        if ((m = nullFailed.match(why)).hasMatch() && target)
            return fail(515,
                        QStringLiteral("Cannot insert the value NULL into column '%1', table "
                                       "'%2.%3'; column does not allow nulls. %4 fails.")
                            .arg(m.captured(1).section('.', -1), target->database, objectText,
                                 verbUpper),
                        false);
        // The failing columns are matched, in order and without regard to case, against each
        // index: a primary key gives 2627, another index 2601, and no match falls through to
        // message 50000.
        if ((m = uniqueFailed.match(why)).hasMatch() && target) {
            QStringList columns;
            for (const QString &c : m.captured(1).split(", "))
                columns << c.section('.', -1);
            for (const TableIndex &ix : target->table.indexes) {
                QStringList ixColumns = ix.columns;
                if (ixColumns.join(',').compare(columns.join(','), Qt::CaseInsensitive) != 0)
                    continue;
                if (ix.primaryKey)
                    return fail(2627,
                                QStringLiteral("Violation of PRIMARY KEY constraint '%1'. Cannot "
                                               "insert duplicate key in object '%2'.")
                                    .arg(ix.name, objectText),
                                false);
                return fail(2601,
                            QStringLiteral("Cannot insert duplicate key row in object '%1' with "
                                           "unique index '%2'.")
                                .arg(objectText, ix.name),
                            false);
            }
        }
        // Any other failure reports SQLite's own text and ends the batch.
        return fail(50000,
                    QStringLiteral("The sample server cannot run this statement (%1): %2")
                        .arg(why, quotedBatch),
                    true);
    }

    if (changes) {
        StoreResult c;
        // Rows changed by this statement on this session's connection.
        c.count = sqlite3_changes(m_db);
        // The identity is read back by the rowid of the connection's last insert, which covers
        // both the rowid-numbered and the trigger-numbered column.
        if (r.verb == "insert" && c.count > 0) {
            const DataStore::ObjectPtr target = m_store.bySqlName(r.insertTarget);
            if (target && target->identityColumn >= 0) {
                const QString col
                    = tsql::quoteName(target->table.columns[target->identityColumn].name);
                sqlite3_stmt *q = nullptr;
                const QByteArray s = utf8("SELECT " + col + " FROM " + target->sqlName
                                          + " WHERE rowid = last_insert_rowid()");
                if (sqlite3_prepare_v2(m_db, s.constData(), -1, &q, nullptr) == SQLITE_OK
                    && sqlite3_step(q) == SQLITE_ROW)
                    m_context.identity = qint64(sqlite3_column_int64(q, 0));
                sqlite3_finalize(q);
            }
        }
        results << c;
        return results;
    }

    StoreResult rows;
    rows.kind = StoreResult::Rows;
    for (int i = 0; i < names.size(); ++i) {
        // Columns without a declared type take the type inferred from all their values.
        if (typeTexts[i].isEmpty())
            typeTexts[i] = inferredType(raw, i);
        types << parseTypeText(typeTexts[i]);
        rows.rows.columns << Column{names[i], typeTexts[i]};
    }
    // Values in the form the wire writer takes for the column's type (decimals as text with
    // their scale...).
    for (QVariantList &row : raw) {
        for (int i = 0; i < row.size(); ++i) {
            const QVariant v = row[i];
            if (!v.isValid())
                continue;
            const TypeInfo &t = types[i];
            if (t.kind == Kind::Decimal || t.kind == Kind::Money || t.kind == Kind::SmallMoney) {
                // Money and smallmoney use scale 4. Example decimal(10,2): integer 5 becomes
                // "5.00" and double 2.5 becomes "2.50".
                const int scale = t.kind == Kind::Decimal ? t.scale : 4;
                if (v.typeId() == QMetaType::LongLong)
                    row[i] = QString::number(v.toLongLong())
                             + (scale > 0 ? '.' + QString(scale, '0') : QString());
                else if (v.typeId() == QMetaType::Double)
                    row[i] = QString::number(v.toDouble(), 'f', scale);
            } else if (isIntegerKind(t.kind) && v.typeId() == QMetaType::Double) {
                // Fractions in integer columns, as averages give, are rounded to the nearest
                // integer.
                row[i] = qint64(std::llround(v.toDouble()));
            } else if (isIntegerKind(t.kind) && v.typeId() == QMetaType::QString) {
                // Text in an integer column is converted, and becomes 0 when it is no number.
                row[i] = v.toString().trimmed().toLongLong();
            } else if ((t.kind == Kind::Float || t.kind == Kind::Real)
                       && v.typeId() != QMetaType::Double) {
                row[i] = v.toDouble();
            } else if (t.kind == Kind::Guid) {
                row[i] = v.toString().toUpper();
            } else if (isTextKind(t.kind) && v.typeId() != QMetaType::QString) {
                // Blobs in text columns are read as UTF-8; other values are converted with
                // QVariant::toString.
                row[i] = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                                                             : v.toString();
            } else if (isBinaryKind(t.kind) && v.typeId() == QMetaType::QString) {
                row[i] = v.toString().toUtf8();
            }
        }
    }
    rows.rows.rows = std::move(raw);
    results << rows;
    return results;
}

} // namespace sample
