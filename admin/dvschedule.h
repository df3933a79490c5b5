// The encoding of SQL Server Agent schedules shared by the job editor's schedule grid and the
// schedule editor: the display texts of the frequency, subday, relative-week and relative-day
// values, the weekday mask and its text, the display forms of the Agent's integer dates
// (yyyymmdd) and times (hhmmss), the writer of the schedule parameters that follow the name of
// an msdb schedule procedure, and the reader of a schedule row of the server.
#pragma once

#include "platform/exceptions.h"

#include <QString>
#include <QStringList>

class SQLQuery;

// --- Vocabularies ---------------------------------------------------------------------------

// Frequency types, in the order offered: "1回のみ" 1, "日ごと" 4, "週ごと" 8,
// "月ごと(日付指定)" 16, "月ごと(相対指定)" 32, "SQLServerAgent起動時" 64, "CPUアイドル時" 128.
const QStringList &FrequencyTypeTexts();
// The text of a freq_type (empty for an unknown value).
QString FrequencyTypeText(int freqType);
// The freq_type of a text: 1 for "1回のみ" and any text not in the table.
int FrequencyTypeValue(const QString &text);

// Subday types in the order offered: "1回のみ" 1, "時間指定" 8, "分指定" 4.
const QStringList &SubdayTypeTexts();
// 1 "1回のみ", 4 "分指定", 8 "時間指定"; any other value gives an empty text.
QString SubdayTypeText(int subdayType);
// 0 for a text not in the table.
int SubdayTypeValue(const QString &text);

// Relative weeks in the order offered: "第1週" 1, "第2週" 2, "第3週" 4, "第4週" 8, "最終週" 16.
const QStringList &RelativeWeekTexts();
// Any value other than 1, 2, 4 and 8 reads "最終週".
QString RelativeWeekText(int relativeInterval);
int RelativeWeekValue(const QString &text);

// Relative days in the order of their values: "日曜日" 1 to "土曜日" 7, "毎日" 8, "平日" 9,
// "土日" 10 (the job editor's order).
const QStringList &RelativeDayTexts();
// The schedule editor's order: the seven days, "毎日", "土日", "平日".
const QStringList &RelativeDayEditorTexts();
// 1-7 the days, 8 "毎日", 9 "平日", any other value "土日".
QString RelativeDayText(int freqInterval);
int RelativeDayValue(const QString &text);

// Weekday mask of weekly schedules: Sunday 1, Monday 2, Tuesday 4 ... Saturday 64.
// The long names "日曜日" to "土曜日" and the short ones "日" to "土", Sunday first.
const QStringList &WeekdayLongNames();
const QStringList &WeekdayShortNames();
// The short names of the days in the mask from Sunday to Saturday joined by ", " (42 gives
// "月, 水, 金"; 0 an empty text).
QString DayMaskText(int mask);

// --- Dates and times ------------------------------------------------------------------------

// yyyymmdd as "yyyy/mm/dd" (characters 1-4, "/", 5-6, "/", 7-8 of its decimal text); an empty
// text for an empty value.
QString AgentDateText(const QString &value);
// hhmmss as "hh:mm:ss" after its decimal text is filled with leading "0" to six characters.
QString AgentTimeText(const QString &value);
// The values back: a date typed as yyyy/mm/dd (or as the eight digits) and a time typed as
// hh:mm:ss, h:mm:ss (or as up to six digits); -1 for anything that is no valid date or time.
int AgentDateValue(const QString &text);
int AgentTimeValue(const QString &text);
// A count typed into a grid or an edit: the digits alone (blanks around them allowed); -1 for
// anything else.
int AgentNumberValue(const QString &text);

// --- Schedules ------------------------------------------------------------------------------

// One schedule as the editors show it: the display texts, and the weekday mask of a weekly
// schedule. An empty text is a missing value.
struct TScheduleValues
{
    bool Enabled = true;
    QString FreqType;       // "単位"
    QString Interval;       // "間隔": days, or weeks or months for the recurrence
    QString DayOfMonth;     // "日付"
    QString RelativeWeek;   // "週"
    QString RelativeDay;    // "曜日" of a relative schedule
    int WeekdayMask = 0;    // "曜日" of a weekly schedule
    QString SubdayType;     // "頻度"
    QString SubdayInterval; // "間隔" within the day
    QString StartDate;      // yyyy/mm/dd
    QString StartTime;      // hh:mm:ss
    QString EndDate;
    QString EndTime;

    bool operator==(const TScheduleValues &) const = default;
};

// The values the writer needs as numbers, for the refusal of a text that is none.
enum class TScheduleField { Interval, DayOfMonth, SubdayInterval, StartDate, StartTime, EndDate,
                            EndTime };

// A value the writer needs is no number, date or time.
class EScheduleValue : public Exception
{
public:
    EScheduleValue(TScheduleField field, const QString &message)
        : Exception(message)
        , Field(field)
    {}
    TScheduleField Field;
};

// The parameter list of the msdb schedule procedures after `head` (the procedure with its own
// leading arguments, ending with ", "), appended to the lines: the enabled and type clause,
// the type's values, subday, start and end, and with `returnNewId` the new id's output
// parameter; the last line loses its last character. Numbers, dates and times are written as
// numbers; a text that is none raises EScheduleValue (nothing is appended then).
void MakeScheduleParams(const QString &head, const TScheduleValues &values, QStringList &lines,
                        bool returnNewId = false);

// A schedule row of the server: enabled, freq_type, freq_interval, freq_subday_type,
// freq_subday_interval, freq_relative_interval, freq_recurrence_factor, active_start_date,
// active_end_date, active_start_time, active_end_time.
struct TScheduleRow
{
    QString Enabled;
    int FreqType = 0;
    int FreqInterval = 0;
    int SubdayType = 0;
    int SubdayInterval = 0;
    int RelativeInterval = 0;
    int RecurrenceFactor = 0;
    QString StartDate;
    QString EndDate;
    QString StartTime;
    QString EndTime;
};

// The eleven columns of a schedule row from the query's current row, the first at `first`.
TScheduleRow ReadScheduleRow(SQLQuery &query, int first);
// The display values of a server row.
TScheduleValues ScheduleValuesOf(const TScheduleRow &row);
