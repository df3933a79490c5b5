// A column of a query's current result set, reading the current row. A field belongs to its
// result set: nextResultSet(), close() and open() replace the query's fields.
#pragma once

#include "platform/dbx/resultdata.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

class Field
{
public:
    Field(ColumnInfo info, int index)
        : m_info(std::move(info))
        , m_index(index)
    {}

    const QString &fieldName() const { return m_info.name; }
    FieldType dataType() const { return m_info.type; }
    const QString &typeName() const { return m_info.typeName; }
    int size() const { return m_info.size; }
    int precision() const { return m_info.precision; }
    int scale() const { return m_info.scale; }
    int index() const { return m_index; }

    bool isNull() const { return !m_cell || !m_cell->isValid(); }
    // The value as the driver gives it (see FieldType); invalid for NULL.
    QVariant value() const { return m_cell ? *m_cell : QVariant(); }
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

private:
    friend class SQLQuery;
    ColumnInfo m_info;
    int m_index;
    const QVariant *m_cell = nullptr;
};
