// A column of a query's current result set, reading the current row. A field belongs to its
// result set: nextResultSet(), close() and open() replace the query's fields.
//
// The cells hold the client library's bytes; a field turns them into a value or a text when
// it is read, on the reading thread.
#pragma once

#include "platform/dbx/resultdata.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

class Field
{
public:
    Field(ColumnInfo info, int index, const RowCursor *cursor = nullptr)
        : m_info(std::move(info))
        , m_index(index)
        , m_cursor(cursor)
    {}

    const QString &fieldName() const { return m_info.name; }
    FieldType dataType() const { return m_info.type; }
    const QString &typeName() const { return m_info.typeName; }
    int size() const { return m_info.size; }
    int precision() const { return m_info.precision; }
    int scale() const { return m_info.scale; }
    int index() const { return m_index; }

    bool isNull() const;
    // The value as the driver gives it (see FieldType); invalid for NULL.
    QVariant value() const;
    // The value as SQL Server's tools show it: date-times as "yyyy-MM-dd hh:mm:ss.fff",
    // bytes as "0x...", bit as "1" or "0"; empty for NULL.
    QString asString() const;
    int asInteger() const { return int(asInt64()); }
    qint64 asInt64() const;
    double asFloat() const;
    bool asBoolean() const;
    // Exact decimal text for decimal, numeric and money; the number's text otherwise.
    QString asDecimalText() const;
    // Date-times as wall-clock values (Qt::UTC spec); a time alone lies on 1899-12-30.
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // A cell's value and text from the client library's bytes (len >= 0).
    static QVariant decodeValue(int clientType, const char *data, int len);
    static QString decodeText(int clientType, const char *data, int len);

private:
    // The bytes of the current row's cell; nullptr for NULL or when there is no row.
    const char *cell(int &len) const;

    ColumnInfo m_info;
    int m_index;
    const RowCursor *m_cursor;
};
