// A parameter of a query or stored procedure, and the list of them.
#pragma once

#include "platform/dbx/fieldtype.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// The direction of a parameter; the constructor defaults to Input.
enum class ParamType { Unknown, Input, Output, InputOutput, Result };

class Param
{
public:
    explicit Param(QString name, ParamType paramType = ParamType::Input)
        : m_name(std::move(name))
        , m_paramType(paramType)
    {}

    const QString &name() const { return m_name; }
    FieldType dataType() const { return m_dataType; }
    // Changing the type leaves the stored value as it is; nothing converts it.
    void setDataType(FieldType type) { m_dataType = type; }
    ParamType paramType() const { return m_paramType; }
    void setParamType(ParamType type) { m_paramType = type; }

    // Each setAs... call sets both the data type and the value, so it overrides a type set
    // earlier, unlike setValue.
    void setAsString(const QString &value) { set(FieldType::String, value); }
    void setAsWideString(const QString &value) { set(FieldType::WideString, value); }
    void setAsInteger(int value) { set(FieldType::Integer, value); }
    // Stored as qlonglong so that the QVariant's type is LongLong.
    void setAsLargeInt(qint64 value) { set(FieldType::LargeInt, qlonglong(value)); }
    void setAsFloat(double value) { set(FieldType::Float, value); }
    void setAsBoolean(bool value) { set(FieldType::Boolean, value); }
    // Exact decimal text such as "-12.3400".
    void setAsDecimal(const QString &value) { set(FieldType::Decimal, value); }
    void setAsDateTime(const QDateTime &value) { set(FieldType::DateTime, value); }
    void setAsDate(const QDate &value) { set(FieldType::Date, value); }
    void setAsBytes(const QByteArray &value) { set(FieldType::Bytes, value); }
    // NULL of the current data type.
    void setNull() { m_value = QVariant(); }
    // Takes the data type from the value's own type when none was set.
    void setValue(const QVariant &value);
    // The same as setNull(): the value becomes invalid and the data type stays.
    void clear() { m_value = QVariant(); }

    // True for an invalid QVariant and for one that QVariant::isNull() reports as null.
    bool isNull() const { return !m_value.isValid() || m_value.isNull(); }
    const QVariant &value() const { return m_value; }
    // Conversions follow QVariant's rules; a NULL value reads as an empty string, 0 or 0.0.
    QString asString() const { return m_value.toString(); }
    int asInteger() const { return m_value.toInt(); }
    double asFloat() const { return m_value.toDouble(); }

private:
    // Shared by the typed setters, so type and value always change together.
    void set(FieldType type, const QVariant &value)
    {
        m_dataType = type;
        m_value = value;
    }

    QString m_name;
    // Unknown until a setter or setDataType chooses a type; setValue infers a type only in this
    // state.
    FieldType m_dataType = FieldType::Unknown;
    ParamType m_paramType;
    QVariant m_value;
};

class Params
{
public:
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    // Throws EDatabaseError for an index out of range.
    Param &operator[](int index);
    const Param &operator[](int index) const;
    Param *findParam(const QString &name); // case-insensitive; nullptr when missing
    const Param *findParam(const QString &name) const;
    // Throws EDatabaseError when missing.
    Param &paramByName(const QString &name);
    // Appends without checking names; with a duplicate name, findParam finds only the earlier
    // entry.
    Param &add(const QString &name, ParamType type = ParamType::Input);
    void clear() { m_items.clear(); }

private:
    // unique_ptr keeps each Param at a fixed address while the vector grows.
    std::vector<std::unique_ptr<Param>> m_items;
};
