// The value of one cell as callers write and read it: empty, text, number, boolean, date,
// date and time, time of day, or an error code ("#N/A"). Each kind is stored as its own cell
// type: text stays text whatever it looks like (a leading "=", leading zeros, a date-like
// text), numbers are numbers, and dates are serial numbers shown with a date format.
//
// Date-times are wall-clock values: the date and time of a QDateTime are taken as they
// stand, and dateTime() gives them back with the Qt::UTC spec (as the data access layer
// gives its date-times).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>
#include <vector>

namespace excel {

class CellValue
{
public:
    enum Type : quint8 { Empty, String, Number, Boolean, Date, DateTime, Time, Error };

    CellValue() = default;
    CellValue(const QString &text)
        : m_text(text)
        , m_type(String)
    {}
    CellValue(QString &&text)
        : m_text(std::move(text))
        , m_type(String)
    {}
    CellValue(const char *utf8)
        : m_text(QString::fromUtf8(utf8))
        , m_type(String)
    {}
    CellValue(double number)
        : m_number(number)
        , m_type(Number)
    {}
    CellValue(int number)
        : m_number(number)
        , m_type(Number)
    {}
    CellValue(qint64 number)
        : m_number(double(number))
        , m_type(Number)
    {}
    CellValue(long number)
        : m_number(double(number))
        , m_type(Number)
    {}
    CellValue(bool value)
        : m_number(value ? 1 : 0)
        , m_type(Boolean)
    {}
    CellValue(QDate date);
    CellValue(const QDateTime &dateTime);
    CellValue(QTime time);

    static CellValue error(const QString &code);
    // Text, numbers, booleans, dates, date-times and times by their QVariant type; an
    // invalid or null variant is empty; other types go by their text.
    static CellValue fromVariant(const QVariant &value);

    Type type() const { return m_type; }
    bool isEmpty() const { return m_type == Empty; }
    // The text of a String or an Error value; empty for the others.
    const QString &text() const { return m_text; }
    // The number of a Number; 1 or 0 for a Boolean; 0 for the others.
    double number() const { return m_type == Number || m_type == Boolean ? m_number : 0; }
    bool boolean() const { return m_type == Boolean && m_number != 0; }
    // The date of a Date or DateTime value.
    QDate date() const;
    // The time of a DateTime or Time value (midnight for a Date).
    QTime time() const;
    QDateTime dateTime() const;
    // A readable form for messages and test output: text as it stands, numbers shortest,
    // dates as "yyyy-MM-dd", date-times "yyyy-MM-dd hh:mm:ss.zzz", booleans TRUE/FALSE.
    QString toString() const;

    bool operator==(const CellValue &other) const;

private:
    QString m_text;
    double m_number = 0;
    qint64 m_julianDay = 0; // Date and DateTime
    int m_msecs = 0;        // DateTime and Time
    Type m_type = Empty;
};

// A block of values, rows by columns, counted from 0: what a range reads and writes in one
// call.
class ValueBlock
{
public:
    ValueBlock() = default;
    ValueBlock(int rows, int columns)
        : m_rows(rows)
        , m_columns(columns)
        , m_values(size_t(rows) * size_t(columns))
    {}

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    CellValue &operator()(int row, int column)
    {
        return m_values[size_t(row) * m_columns + column];
    }
    const CellValue &operator()(int row, int column) const
    {
        return m_values[size_t(row) * m_columns + column];
    }
    const CellValue *rowData(int row) const { return m_values.data() + size_t(row) * m_columns; }

private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<CellValue> m_values;
};

// Serial numbers of dates. The 1900 system counts 1 for 1900-01-01 and keeps the day 60 of
// the nonexistent 1900-02-29, so dates from 1900-03-01 on are days since 1899-12-30; the 1904
// system counts 0 for 1904-01-01. The fraction is the time of day. Dates before the system's
// first day or after 9999-12-31 have no serial number.
std::optional<double> serialOfDate(QDate date, int msecsOfDay, bool date1904);
// The date and the time of day (milliseconds, rounded) of a serial number; false when it is
// outside the dates that have one.
bool dateOfSerial(double serial, bool date1904, QDate *date, int *msecsOfDay);

} // namespace excel
