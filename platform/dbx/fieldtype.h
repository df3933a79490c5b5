// The kinds of values a field or parameter holds. A field's value() is a QVariant of the
// type given beside each kind; a null value is an invalid QVariant.
#pragma once

#include <QString>

enum class FieldType {
    Unknown,
    String,         // char, varchar: QString
    WideString,     // nchar, nvarchar: QString
    Memo,           // text, varchar(max): QString
    WideMemo,       // ntext, nvarchar(max): QString
    Xml,            // xml: QString
    SmallInt,       // tinyint, smallint: int
    Integer,        // int: int
    LargeInt,       // bigint: qlonglong
    Boolean,        // bit: bool
    Float,          // float, real: double
    Decimal,        // decimal, numeric: QString, exact ("-123.4500")
    Currency,       // money, smallmoney: QString, exact with four decimals
    Date,           // date: QDate
    Time,           // time: QString "hh:mm:ss[.fffffff]"
    DateTime,       // datetime, smalldatetime: QDateTime (a wall-clock value, Qt::UTC spec)
    DateTime2,      // datetime2: QString "yyyy-MM-dd hh:mm:ss[.fffffff]"
    DateTimeOffset, // datetimeoffset: QString "yyyy-MM-dd hh:mm:ss[.fffffff] +hh:mm"
    Bytes,          // binary, varbinary(n), timestamp: QByteArray
    Blob,           // image, varbinary(max): QByteArray
    Guid,           // uniqueidentifier: QString "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"
    Variant,        // sql_variant: QString
};

QString fieldTypeName(FieldType type);
