// The field definitions of a RowSet: the kind of each field as the data frame and the grids
// tell them apart, mapped from the SQL Server type (the table's declared type when the
// catalog gave it, else the driver's), with size, display name and width, and read-only.
//
// Values by kind (QVariant; NULL is an invalid QVariant):
//   String, WideString, Memo, WideMemo, BCD (exact text "-12.3400"), Time ("hh:mm:ss[.f]"),
//   TimeStamp ("yyyy-MM-dd hh:mm:ss[.fffffff][ +hh:mm]"), Guid: QString;
//   Word, SmallInt, Integer: int; LargeInt: qlonglong; Boolean: bool; Float: double;
//   Date: QDate; DateTime: QDateTime (wall clock, Qt::UTC); Bytes, VarBytes, Blob: QByteArray;
//   Variant: QString or QByteArray.
#pragma once

#include "platform/dbx/fieldtype.h"

#include <QString>

enum class FieldKind {
    String,     // char, varchar(n)
    WideString, // nchar, nvarchar(n), sysname
    Memo,       // text, varchar(max)
    WideMemo,   // ntext, nvarchar(max), xml
    Blob,       // image, varbinary(max)
    Word,       // tinyint
    SmallInt,   // smallint
    Integer,    // int
    LargeInt,   // bigint
    Float,      // float, real
    BCD,        // decimal, numeric, money, smallmoney
    Boolean,    // bit
    Date,       // date
    Time,       // time
    DateTime,   // datetime, smalldatetime
    TimeStamp,  // datetime2, datetimeoffset
    Bytes,      // binary(n), timestamp
    VarBytes,   // varbinary(n)
    Guid,       // uniqueidentifier
    Variant,    // sql_variant
};

QString fieldKindName(FieldKind kind);
// The kind of a declared SQL Server type: base name ("nvarchar"), and size in bytes (-1 for
// max). False when the type is none the server has (a CLR type).
bool fieldKindOfSqlType(const QString &baseType, int maxLength, FieldKind &kind);
// The kind of a driver type, when the catalog told nothing.
FieldKind fieldKindOfDriverType(FieldType type, int size);
bool isTextKind(FieldKind kind);   // the string and memo kinds
bool isMemoKind(FieldKind kind);   // Memo, WideMemo
bool isBinaryKind(FieldKind kind); // Bytes, VarBytes, Blob

struct RowField
{
    QString name;        // the result column's name
    QString displayName; // shown as the column title; the name unless set
    FieldKind kind = FieldKind::WideString;
    QString sqlType;     // the server's base type name ("nvarchar", "decimal"); may be empty
    int size = 0;        // characters of the string kinds, bytes of the byte kinds; -1: max
    int precision = 0;
    int scale = 0;
    int displayWidth = 10; // characters
    bool readOnly = false; // the field cannot be changed (identity, computed, expression...)
    bool required = false; // NOT NULL in the table
    bool key = false;      // a column by which a changed or deleted row is found
    bool identity = false;
    bool computed = false;
    QString baseColumn;    // the table's column behind the field; empty: none (expression)
};
