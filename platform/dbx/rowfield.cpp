/*
 * Maps a SQL Server type to the FieldKind of a RowSet field. The mapping starts from the table's
 * declared base type or, when the catalog gave none, from the driver's FieldType.
 * fieldKindOfSqlType reports an unrecognized name through its return value. fieldKindOfDriverType
 * always yields a kind and falls back to WideString. The two mappings part where the driver type
 * is coarser: binary and timestamp read as Bytes from the catalog but as VarBytes from the driver.
 */
#include "platform/dbx/rowfield.h"

// Returns the enumerator's own name; a value outside the enum falls out of the switch to an empty
// string.
QString fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String:
        return QStringLiteral("String");
    case FieldKind::WideString:
        return QStringLiteral("WideString");
    case FieldKind::Memo:
        return QStringLiteral("Memo");
    case FieldKind::WideMemo:
        return QStringLiteral("WideMemo");
    case FieldKind::Blob:
        return QStringLiteral("Blob");
    case FieldKind::Word:
        return QStringLiteral("Word");
    case FieldKind::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldKind::Integer:
        return QStringLiteral("Integer");
    case FieldKind::LargeInt:
        return QStringLiteral("LargeInt");
    case FieldKind::Float:
        return QStringLiteral("Float");
    case FieldKind::BCD:
        return QStringLiteral("BCD");
    case FieldKind::Boolean:
        return QStringLiteral("Boolean");
    case FieldKind::Date:
        return QStringLiteral("Date");
    case FieldKind::Time:
        return QStringLiteral("Time");
    case FieldKind::DateTime:
        return QStringLiteral("DateTime");
    case FieldKind::TimeStamp:
        return QStringLiteral("TimeStamp");
    case FieldKind::Bytes:
        return QStringLiteral("Bytes");
    case FieldKind::VarBytes:
        return QStringLiteral("VarBytes");
    case FieldKind::Guid:
        return QStringLiteral("Guid");
    case FieldKind::Variant:
        return QStringLiteral("Variant");
    }
    return QString();
}

bool fieldKindOfSqlType(const QString &baseType, int maxLength, FieldKind &kind)
{
    // Matching ignores surrounding blanks and case, so " NVarChar " is found as nvarchar.
    const QString t = baseType.trimmed().toLower();
    // Only -1 means max; any other length, 0 included, gives the sized kind. For example, varchar
    // with -1 gives Memo and with 50 gives String.
    const bool isMax = maxLength == -1;
    if (t == QLatin1String("char") || t == QLatin1String("varchar"))
        kind = isMax ? FieldKind::Memo : FieldKind::String;
    else if (t == QLatin1String("text"))
        kind = FieldKind::Memo;
    else if (t == QLatin1String("nchar") || t == QLatin1String("nvarchar")
             || t == QLatin1String("sysname"))
        kind = isMax ? FieldKind::WideMemo : FieldKind::WideString;
    else if (t == QLatin1String("ntext") || t == QLatin1String("xml"))
        kind = FieldKind::WideMemo;
    else if (t == QLatin1String("image"))
        kind = FieldKind::Blob;
    else if (t == QLatin1String("varbinary"))
        kind = isMax ? FieldKind::Blob : FieldKind::VarBytes;
    else if (t == QLatin1String("binary") || t == QLatin1String("timestamp")
             || t == QLatin1String("rowversion"))
        kind = FieldKind::Bytes;
    else if (t == QLatin1String("tinyint"))
        kind = FieldKind::Word;
    else if (t == QLatin1String("smallint"))
        kind = FieldKind::SmallInt;
    else if (t == QLatin1String("int"))
        kind = FieldKind::Integer;
    else if (t == QLatin1String("bigint"))
        kind = FieldKind::LargeInt;
    else if (t == QLatin1String("float") || t == QLatin1String("real"))
        kind = FieldKind::Float;
    else if (t == QLatin1String("decimal") || t == QLatin1String("numeric")
             || t == QLatin1String("money") || t == QLatin1String("smallmoney"))
        kind = FieldKind::BCD;
    else if (t == QLatin1String("bit"))
        kind = FieldKind::Boolean;
    else if (t == QLatin1String("date"))
        kind = FieldKind::Date;
    else if (t == QLatin1String("time"))
        kind = FieldKind::Time;
    else if (t == QLatin1String("datetime") || t == QLatin1String("smalldatetime"))
        kind = FieldKind::DateTime;
    else if (t == QLatin1String("datetime2") || t == QLatin1String("datetimeoffset"))
        kind = FieldKind::TimeStamp;
    else if (t == QLatin1String("uniqueidentifier"))
        kind = FieldKind::Guid;
    else if (t == QLatin1String("sql_variant"))
        kind = FieldKind::Variant;
    else
        return false;
    // Reached only for a recognized name. An unrecognized one returned false above without writing
    // kind, so a caller may read kind only after true.
    return true;
}

// size tells tinyint from smallint, which share the driver's SmallInt type: a size of 1 gives
// Word, any other size SmallInt.
FieldKind fieldKindOfDriverType(FieldType type, int size)
{
    switch (type) {
    case FieldType::String:
        return FieldKind::String;
    case FieldType::Memo:
        return FieldKind::Memo;
    case FieldType::WideMemo:
    case FieldType::Xml:
        return FieldKind::WideMemo;
    case FieldType::SmallInt:
        return size == 1 ? FieldKind::Word : FieldKind::SmallInt;
    case FieldType::Integer:
        return FieldKind::Integer;
    case FieldType::LargeInt:
        return FieldKind::LargeInt;
    case FieldType::Boolean:
        return FieldKind::Boolean;
    case FieldType::Float:
        return FieldKind::Float;
    case FieldType::Decimal:
    case FieldType::Currency:
        return FieldKind::BCD;
    case FieldType::Date:
        return FieldKind::Date;
    case FieldType::Time:
        return FieldKind::Time;
    case FieldType::DateTime:
        return FieldKind::DateTime;
    case FieldType::DateTime2:
    case FieldType::DateTimeOffset:
        return FieldKind::TimeStamp;
    // The driver's Bytes covers binary, varbinary(n) and timestamp alike, so all of them read as
    // VarBytes here, never as the fixed-length Bytes kind.
    case FieldType::Bytes:
        return FieldKind::VarBytes;
    case FieldType::Blob:
        return FieldKind::Blob;
    case FieldType::Guid:
        return FieldKind::Guid;
    case FieldType::Variant:
        return FieldKind::Variant;
    // WideString and Unknown share the fallback after the switch, as does any value outside the
    // enum.
    case FieldType::WideString:
    case FieldType::Unknown:
        break;
    }
    return FieldKind::WideString;
}

// xml counts as text through WideMemo; Variant does not, though RowSet::parseText also takes
// Variant input unchanged.
bool isTextKind(FieldKind kind)
{
    return kind == FieldKind::String || kind == FieldKind::WideString || kind == FieldKind::Memo
           || kind == FieldKind::WideMemo;
}

// The memo kinds are a subset of the text kinds.
bool isMemoKind(FieldKind kind)
{
    return kind == FieldKind::Memo || kind == FieldKind::WideMemo;
}

bool isBinaryKind(FieldKind kind)
{
    // Blob counts as binary here as well as being the large kind, so checks for bytes cover image
    // and varbinary(max) too.
    return kind == FieldKind::Bytes || kind == FieldKind::VarBytes || kind == FieldKind::Blob;
}
