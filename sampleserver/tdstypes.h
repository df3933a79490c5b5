#pragma once
// SQL Server data types on the wire: the type text of a column ("decimal(18,4)") to its TDS
// type description, TYPE_INFO in and out, and values in and out.

#include "tdsbytes.h"

#include <QVariant>

namespace sample {

enum class Kind {
    Null,
    TinyInt,
    SmallInt,
    Int,
    BigInt,
    Bit,
    Decimal,
    Money,
    SmallMoney,
    Float,
    Real,
    DateTime,
    SmallDateTime,
    Date,
    Time,
    DateTime2,
    DateTimeOffset,
    Char,
    VarChar,
    NChar,
    NVarChar,
    Text,
    NText,
    Image,
    Binary,
    VarBinary,
    Guid,
    Xml,
    Variant,
};

// TDS type codes.
namespace tds {
enum : std::uint8_t {
    Null = 0x1F,
    Int1 = 0x30,
    Bit = 0x32,
    Int2 = 0x34,
    Int4 = 0x38,
    DateTim4 = 0x3A,
    Flt4 = 0x3B,
    Money = 0x3C,
    DateTime = 0x3D,
    Flt8 = 0x3E,
    Money4 = 0x7A,
    Int8 = 0x7F,
    Guid = 0x24,
    IntN = 0x26,
    DecimalLegacy = 0x37,
    NumericLegacy = 0x3F,
    BitN = 0x68,
    DecimalN = 0x6A,
    NumericN = 0x6C,
    FltN = 0x6D,
    MoneyN = 0x6E,
    DateTimN = 0x6F,
    DateN = 0x28,
    TimeN = 0x29,
    DateTime2N = 0x2A,
    DateTimeOffsetN = 0x2B,
    Char = 0x2F,
    VarChar = 0x27,
    Binary = 0x2D,
    VarBinary = 0x25,
    BigVarBin = 0xA5,
    BigVarChr = 0xA7,
    BigBinary = 0xAD,
    BigChar = 0xAF,
    NVarChar = 0xE7,
    NChar = 0xEF,
    Xml = 0xF1,
    Udt = 0xF0,
    Text = 0x23,
    Image = 0x22,
    NText = 0x63,
    Variant = 0x62,
};
}

// The server's collation: SQL_Latin1_General_CP1_CI_AS (code page 1252).
inline constexpr std::uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

struct TypeInfo
{
    Kind kind = Kind::Null;
    std::uint8_t code = tds::Null; // TDS type code on the wire
    std::uint32_t maxLen = 0;      // bytes; 0xFFFF with a two-byte length means (max)
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    QByteArray collation; // five bytes for character types

    bool isPlp() const; // (max) types and xml: partially length-prefixed values
    bool isTextPtr() const { return code == tds::Text || code == tds::NText || code == tds::Image; }
    bool isFixed() const; // no length on the wire: cannot be NULL
};

// "nvarchar(50)", "decimal(18,4)", "varbinary(max)", "datetime2(7)", "sysname"...; throws
// std::invalid_argument on an unknown type.
TypeInfo parseTypeText(const QString &type);

// The type in a form that can carry NULL (INT4 becomes INTN...); an untyped NULL parameter
// becomes nvarchar(4000).
TypeInfo nullableForm(TypeInfo type);

void writeTypeInfo(Sink &out, const TypeInfo &type);
TypeInfo readTypeInfo(Reader &in);

// Values of a ROW token (text, ntext and image with their text pointer) or of a parameter and
// RETURNVALUE (text types with a plain four-byte length).
enum class ValueContext { Row, Param };
void writeValue(Sink &out, const TypeInfo &type, const QVariant &value,
                ValueContext context = ValueContext::Row);
void writeNull(Sink &out, const TypeInfo &type, ValueContext context = ValueContext::Row);
// Row i of a generated result set (see ResultSet in sampleserver.h).
// textPrefix: what stands before the number in text values.
void writeGenerated(Sink &out, const TypeInfo &type, qint64 i,
                    const QString &textPrefix = QStringLiteral("row "));
// A parameter value as the client sent it; *raw receives its bytes, length included.
QVariant readValue(Reader &in, const TypeInfo &type, QByteArray *raw = nullptr);

} // namespace sample
