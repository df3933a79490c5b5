// The Agent schedule encoding: the parameter writer by frequency type, the row reader, the
// vocabularies both ways, the display forms of dates and times and the weekday mask.
#include "admin/dvschedule.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The prefix handed to the writer: the first written line is this text followed by @enabled and
// @freq_type.
const QString Head = QStringLiteral("EXEC msdb.dbo.sp_add_jobschedule @job_name = N'j', @name = N's', ");

// A full set of values in which each case changes only what it tests. Mask 42 is 2 + 8 + 32, the
// bits read below as Monday, Wednesday and Friday.
TScheduleValues Values(const QString &type)
{
    TScheduleValues v;
    v.FreqType = type;
    v.Interval = "2";
    v.DayOfMonth = "15";
    v.RelativeWeek = "第2週";
    v.RelativeDay = "平日";
    v.WeekdayMask = 42;
    v.SubdayType = "1回のみ";
    v.SubdayInterval = "";
    v.StartDate = "2024/04/01";
    v.StartTime = "09:05:00";
    v.EndDate = "2024/12/31";
    v.EndTime = "23:59:59";
    return v;
}

// Writes into a fresh list, so each case compares every line written.
QStringList Written(const TScheduleValues &v, bool newId = false)
{
    QStringList lines;
    MakeScheduleParams(Head, v, lines, newId);
    return lines;
}

} // namespace

// Every line but the last ends in a comma. The end date and time appear only in the case with a
// subday interval, which also gives the start time its comma. Weekly writes the mask as
// @freq_interval and Interval as the recurrence factor, and a zero mask drops that line. Relative
// weeks map 第2週 to 2 and 最終週 to 16, and days map 平日 to 9 and 土日 to 10. An unknown type is written
// as once, and with no start time the date line comes last.
TEST(ScheduleWriterTest, ParametersByFrequencyType)
{
    const QString start = "    @active_start_date      = 20240401,";
    const QString startTime = "    @active_start_time      = 90500";
    struct Case
    {
        const char *name;
        TScheduleValues values;
        bool newId;
        QStringList expected;
    };
    TScheduleValues agent = Values("SQLServerAgent起動時");
    TScheduleValues idle = Values("CPUアイドル時");
    idle.Enabled = false;
    TScheduleValues dailyMinutes = Values("日ごと");
    dailyMinutes.SubdayType = "分指定";
    dailyMinutes.SubdayInterval = "30";
    TScheduleValues weeklyNoDays = Values("週ごと");
    weeklyNoDays.WeekdayMask = 0;
    TScheduleValues relativeWeekend = Values("月ごと(相対指定)");
    relativeWeekend.RelativeDay = "土日";
    relativeWeekend.RelativeWeek = "最終週";
    TScheduleValues unknown = Values("毎年");
    unknown.StartTime = "";
    const Case cases[] = {
        {"agent start: one line, no comma", agent, false,
         {Head + "@enabled = 1, @freq_type = 64"}},
        {"cpu idle, disabled", idle, false, {Head + "@enabled = 0, @freq_type = 128"}},
        {"once: start only, the end is not written", Values("1回のみ"), false,
         {Head + "@enabled = 1, @freq_type = 1,", start, startTime}},
        {"daily once a day: no end", Values("日ごと"), false,
         {Head + "@enabled = 1, @freq_type = 4,", "    @freq_interval          = 2,",
          "    @freq_subday_type       = 1,", start, startTime}},
        {"daily every 30 minutes: the end", dailyMinutes, false,
         {Head + "@enabled = 1, @freq_type = 4,", "    @freq_interval          = 2,",
          "    @freq_subday_type       = 4,", "    @freq_subday_interval   = 30,", start,
          startTime + ",", "    @active_end_date        = 20241231,",
          "    @active_end_time        = 235959"}},
        {"weekly", Values("週ごと"), false,
         {Head + "@enabled = 1, @freq_type = 8,", "    @freq_interval          = 42,",
          "    @freq_recurrence_factor = 2,", "    @freq_subday_type       = 1,", start,
          startTime}},
        {"weekly without days: no freq_interval", weeklyNoDays, false,
         {Head + "@enabled = 1, @freq_type = 8,", "    @freq_recurrence_factor = 2,",
          "    @freq_subday_type       = 1,", start, startTime}},
        {"monthly", Values("月ごと(日付指定)"), false,
         {Head + "@enabled = 1, @freq_type = 16,", "    @freq_interval          = 15,",
          "    @freq_recurrence_factor = 2,", "    @freq_subday_type       = 1,", start,
          startTime}},
        {"relative on weekdays writes 9", Values("月ごと(相対指定)"), false,
         {Head + "@enabled = 1, @freq_type = 32,", "    @freq_interval          = 9,",
          "    @freq_relative_interval = 2,", "    @freq_recurrence_factor = 2,",
          "    @freq_subday_type       = 1,", start, startTime}},
        {"relative on weekend days writes 10", relativeWeekend, false,
         {Head + "@enabled = 1, @freq_type = 32,", "    @freq_interval          = 10,",
          "    @freq_relative_interval = 16,", "    @freq_recurrence_factor = 2,",
          "    @freq_subday_type       = 1,", start, startTime}},
        {"an unknown type is once; a missing time is not written", unknown, false,
         {Head + "@enabled = 1, @freq_type = 1,", "    @active_start_date      = 20240401"}},
        {"the new id last", Values("1回のみ"), true,
         {Head + "@enabled = 1, @freq_type = 1,", start, startTime + ",",
          "    @schedule_id            = @NewId output"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Written(c.values, c.newId), c.expected) << c.name;
}

// Each spoiled value throws EScheduleValue naming its field, and the list keeps only its earlier
// "before" line, so a failed write appends nothing. The bad forms are trailing text, a unit, a
// negative number, 30 February and hour 25.
TEST(ScheduleWriterTest, NumbersAreRefusedWhenTheyAreNone)
{
    struct Case
    {
        const char *type;
        void (*spoil)(TScheduleValues &);
        TScheduleField field;
    };
    const Case cases[] = {
        {"日ごと", [](TScheduleValues &v) { v.Interval = "1; DROP TABLE x"; },
         TScheduleField::Interval},
        {"月ごと(日付指定)", [](TScheduleValues &v) { v.DayOfMonth = "15日"; },
         TScheduleField::DayOfMonth},
        {"日ごと", [](TScheduleValues &v) { v.SubdayInterval = "-5"; },
         TScheduleField::SubdayInterval},
        {"1回のみ", [](TScheduleValues &v) { v.StartDate = "2024/02/30"; },
         TScheduleField::StartDate},
        {"1回のみ", [](TScheduleValues &v) { v.StartTime = "25:00:00"; },
         TScheduleField::StartTime},
        {"日ごと",
         [](TScheduleValues &v) {
             // A repeating subday type makes the end get written, so the bad end date is checked.
             v.SubdayType = "時間指定";
             v.EndDate = "明日";
         },
         TScheduleField::EndDate},
    };
    for (const Case &c : cases) {
        TScheduleValues v = Values(c.type);
        c.spoil(v);
        QStringList lines{"before"};
        try {
            MakeScheduleParams(Head, v, lines);
            ADD_FAILURE() << c.type << " was written: " << lines.join('|').toStdString();
        } catch (const EScheduleValue &error) {
            EXPECT_EQ(error.Field, c.field) << c.type;
            EXPECT_EQ(lines, QStringList{"before"}) << "nothing is appended";
        }
    }
    // A value the type does not write is not looked at.
    TScheduleValues once = Values("1回のみ");
    once.EndDate = "いつか";
    once.Interval = "x";
    EXPECT_NO_THROW(Written(once));
}

// Each server row reads back to the values the writer takes. Weekly takes its mask from the
// interval and its Interval from the recurrence factor, and monthly takes the day of the month
// from the interval. Subday 8 reads as 時間指定, 4 as 分指定, 1 as once and 0 as empty; relative 16 reads
// as 最終週 and 4 as 第3週.
TEST(ScheduleReaderTest, ServerRowsReadAsTheyAreWritten)
{
    struct Case
    {
        TScheduleRow row;
        TScheduleValues expected;
    };
    const auto values = [](const char *type, const char *interval, int mask, const char *day,
                           const char *week, const char *relDay, const char *subday,
                           const char *subdayInterval) {
        TScheduleValues v;
        v.FreqType = QString::fromUtf8(type);
        v.Interval = interval;
        v.WeekdayMask = mask;
        v.DayOfMonth = day;
        v.RelativeWeek = QString::fromUtf8(week);
        v.RelativeDay = QString::fromUtf8(relDay);
        v.SubdayType = QString::fromUtf8(subday);
        v.SubdayInterval = subdayInterval;
        v.StartDate = "2024/04/01";
        v.StartTime = "09:05:00";
        v.EndDate = "9999/12/31";
        v.EndTime = "23:59:59";
        return v;
    };
    // Positions: enabled, type, interval, subday type, subday interval, relative interval,
    // recurrence factor, start date, end date, start time, end time.
    const auto row = [](int type, int interval, int subday, int subdayInterval, int relative,
                        int factor) {
        return TScheduleRow{"1",        type,       interval, subday, subdayInterval,
                            relative,   factor,     "20240401", "99991231", "90500", "235959"};
    };
    // Values outside the tables read as listed here: relative 3 as 最終週 and day 77 as 土日. Type 64
    // leaves every field but the dates and times empty. A date such as 20240401 reads as
    // 2024/04/01, and a time such as 90500 as 09:05:00.
    const Case cases[] = {
        {row(4, 3, 8, 2, 0, 0), values("日ごと", "3", 0, "", "", "", "時間指定", "2")},
        {row(8, 42, 1, 0, 0, 2), values("週ごと", "2", 42, "", "", "", "1回のみ", "")},
        {row(16, 15, 4, 30, 0, 1), values("月ごと(日付指定)", "1", 0, "15", "", "", "分指定", "30")},
        {row(32, 9, 1, 0, 16, 1), values("月ごと(相対指定)", "1", 0, "", "最終週", "平日", "1回のみ", "")},
        {row(32, 10, 1, 0, 4, 3), values("月ごと(相対指定)", "3", 0, "", "第3週", "土日", "1回のみ", "")},
        {row(32, 77, 0, 0, 3, 1), values("月ごと(相対指定)", "1", 0, "", "最終週", "土日", "", "")},
        {row(64, 0, 0, 0, 0, 0), values("SQLServerAgent起動時", "", 0, "", "", "", "", "")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScheduleValuesOf(c.row), c.expected) << c.row.FreqType << " " << c.row.FreqInterval;
    // Enabled is read from the text "0" as false.
    TScheduleRow disabled = cases[0].row;
    disabled.Enabled = "0";
    EXPECT_FALSE(ScheduleValuesOf(disabled).Enabled);
}

// The text lists come in a fixed order, and each frequency text survives the trip to its value and
// back.
TEST(ScheduleVocabularyTest, TablesBothWaysAndInTheirOrder)
{
    EXPECT_EQ(FrequencyTypeTexts(),
              QStringList({"1回のみ", "日ごと", "週ごと", "月ごと(日付指定)", "月ごと(相対指定)",
                           "SQLServerAgent起動時", "CPUアイドル時"}));
    for (const QString &text : FrequencyTypeTexts())
        EXPECT_EQ(FrequencyTypeText(FrequencyTypeValue(text)), text);
    EXPECT_EQ(SubdayTypeTexts(), QStringList({"1回のみ", "時間指定", "分指定"}));
    EXPECT_EQ(SubdayTypeValue("時間指定"), 8);
    EXPECT_EQ(SubdayTypeValue("分指定"), 4);
    EXPECT_EQ(RelativeWeekTexts(), QStringList({"第1週", "第2週", "第3週", "第4週", "最終週"}));
    EXPECT_EQ(RelativeWeekValue("第3週"), 4);
    // The relative-day list starts with seven single days (1 reads as 日曜日). The reading list puts
    // 平日 before 土日 and the editor list puts 土日 first, while the values stay 9 and 10.
    EXPECT_EQ(RelativeDayTexts().mid(7), QStringList({"毎日", "平日", "土日"}));
    EXPECT_EQ(RelativeDayEditorTexts().mid(7), QStringList({"毎日", "土日", "平日"}));
    EXPECT_EQ(RelativeDayText(9), "平日");
    EXPECT_EQ(RelativeDayText(10), "土日");
    EXPECT_EQ(RelativeDayText(1), "日曜日");
    EXPECT_EQ(RelativeDayValue("平日"), 9);
    EXPECT_EQ(RelativeDayValue("土日"), 10);
    EXPECT_EQ(RelativeWeekText(16), "最終週");
    // Relative week 3 is outside the table and reads as 最終週, as 16 does.
    EXPECT_EQ(RelativeWeekText(3), "最終週");
}

TEST(ScheduleVocabularyTest, WeekdayMaskAndDisplayForms)
{
    // Bit 1 is Sunday, up to bit 64 for Saturday: 42 lists Monday, Wednesday and Friday, and 127
    // lists all seven, joined by ", ".
    EXPECT_EQ(DayMaskText(42), "月, 水, 金");
    EXPECT_EQ(DayMaskText(127), "日, 月, 火, 水, 木, 金, 土");
    EXPECT_EQ(DayMaskText(1), "日");
    EXPECT_EQ(DayMaskText(0), "");
    // Agent times are packed hhmmss numbers: 90500 pads to 09:05:00, and 0 to midnight.
    EXPECT_EQ(AgentTimeText("90500"), "09:05:00");
    EXPECT_EQ(AgentTimeText("0"), "00:00:00");
    EXPECT_EQ(AgentDateText("20240401"), "2024/04/01");
    EXPECT_EQ(AgentDateText(""), "");
    // Dates accept single-digit parts and the undivided yyyymmdd form; 29 February 2023 is no date
    // and gives -1.
    EXPECT_EQ(AgentDateValue("2024/4/1"), 20240401);
    EXPECT_EQ(AgentDateValue("99991231"), 99991231);
    EXPECT_EQ(AgentDateValue("2023/02/29"), -1);
    // Times accept a one-digit hour or the packed form; minute 60 gives -1.
    EXPECT_EQ(AgentTimeValue("9:05:00"), 90500);
    EXPECT_EQ(AgentTimeValue("090500"), 90500);
    EXPECT_EQ(AgentTimeValue("12:60:00"), -1);
    // Numbers are trimmed before parsing; exponent notation and empty text give -1.
    EXPECT_EQ(AgentNumberValue(" 12 "), 12);
    EXPECT_EQ(AgentNumberValue("1e3"), -1);
    EXPECT_EQ(AgentNumberValue(""), -1);
}
