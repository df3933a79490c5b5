/*
 * Translates between SQL Server Agent schedule values and the texts of a schedule editor. Code
 * tables pair each offered text with its agent number, and the Texts, Text and Value functions
 * read them. The Agent functions turn agent dates and times, held as yyyymmdd and hhmmss digits,
 * into edit texts and back. ReadScheduleRow takes eleven schedule columns from a query, and
 * ScheduleValuesOf turns such a row into editor values. MakeScheduleParams goes the other way: it
 * writes one parameter line per filled value under a given head and throws EScheduleValue, naming
 * the field, for text that is not a number, date or time.
 */
#include "dvschedule.h"

#include "platform/dbx/sqlquery.h"

#include <QDate>
#include <QRegularExpression>

#include <iterator>
#include <utility>

namespace {

// One entry of a code table: the text offered and the agent's number for it.
struct TCode
{
    const char *Text;
    int Value;
};

// The frequency types and the other tables, in the order offered.
constexpr TCode FrequencyTypes[] = {
    {"1回のみ", 1},          {"日ごと", 4},  {"週ごと", 8}, {"月ごと(日付指定)", 16},
    {"月ごと(相対指定)", 32}, {"SQLServerAgent起動時", 64}, {"CPUアイドル時", 128},
};
// The offered order (once, hours, minutes) differs from the numeric order 1, 8, 4.
constexpr TCode SubdayTypes[] = {{"1回のみ", 1}, {"時間指定", 8}, {"分指定", 4}};
// Week values are single bits from 1 to 16.
constexpr TCode RelativeWeeks[] = {
    {"第1週", 1}, {"第2週", 2}, {"第3週", 4}, {"第4週", 8}, {"最終週", 16}};
// Values 1 to 7 are the weekdays starting with Sunday; 8 to 10 are the grouped choices.
constexpr TCode RelativeDays[] = {
    {"日曜日", 1}, {"月曜日", 2}, {"火曜日", 3}, {"水曜日", 4}, {"木曜日", 5},
    {"金曜日", 6}, {"土曜日", 7}, {"毎日", 8},   {"平日", 9},   {"土日", 10},
};

template<std::size_t N>
QStringList TextsOf(const TCode (&table)[N])
{
    QStringList texts;
    for (const TCode &code : table)
        texts << QString::fromUtf8(code.Text);
    return texts;
}

template<std::size_t N>
QString TextOf(const TCode (&table)[N], int value)
{
    // An empty string for a value not in the table; each caller chooses its own fallback.
    for (const TCode &code : table)
        if (code.Value == value)
            return QString::fromUtf8(code.Text);
    return QString();
}

// 0 for a text not in the table.
template<std::size_t N>
int ValueOf(const TCode (&table)[N], const QString &text)
{
    // Texts compare exactly, without trimming, so a padded text gives 0.
    for (const TCode &code : table)
        if (text == QString::fromUtf8(code.Text))
            return code.Value;
    return 0;
}

// The frequency type numbers as in FrequencyTypes, used by the switches below.
enum : int { Once = 1, Daily = 4, Weekly = 8, Monthly = 16, Relative = 32, AgentStart = 64,
             CpuIdle = 128 };

// The value of a field the writer needs as a number, refused when it is none.
int Required(int value, TScheduleField field, const QString &caption, const char *form)
{
    // Each Agent value parser returns -1 for unusable text, so a negative value is the refusal.
    // The message names the field's caption and the expected form.
    if (value < 0)
        throw EScheduleValue(field, QStringLiteral("「%1」には%2を入力して下さい。")
                                        .arg(caption, QString::fromUtf8(form)));
    return value;
}

int NumberOf(const QString &text, TScheduleField field, const QString &caption)
{
    return Required(AgentNumberValue(text), field, caption, "数値");
}

int DateOf(const QString &text, TScheduleField field, const QString &caption)
{
    return Required(AgentDateValue(text), field, caption, "日付(yyyy/mm/dd)");
}

int TimeOf(const QString &text, TScheduleField field, const QString &caption)
{
    return Required(AgentTimeValue(text), field, caption, "時刻(hh:mm:ss)");
}

} // namespace

// --- Vocabularies -------------------------------------------------------------------------------

const QStringList &FrequencyTypeTexts()
{
    // Built once, on first use, and shared; the returned reference stays valid for the rest of the
    // run.
    static const QStringList texts = TextsOf(FrequencyTypes);
    return texts;
}

QString FrequencyTypeText(int freqType)
{
    return TextOf(FrequencyTypes, freqType);
}

int FrequencyTypeValue(const QString &text)
{
    const int value = ValueOf(FrequencyTypes, text);
    // An unknown or empty text falls back to once (1), so the writer always has a frequency type.
    return value == 0 ? Once : value;
}

const QStringList &SubdayTypeTexts()
{
    static const QStringList texts = TextsOf(SubdayTypes);
    return texts;
}

QString SubdayTypeText(int subdayType)
{
    return TextOf(SubdayTypes, subdayType);
}

int SubdayTypeValue(const QString &text)
{
    return ValueOf(SubdayTypes, text);
}

const QStringList &RelativeWeekTexts()
{
    static const QStringList texts = TextsOf(RelativeWeeks);
    return texts;
}

QString RelativeWeekText(int relativeInterval)
{
    const QString text = TextOf(RelativeWeeks, relativeInterval);
    // An interval not in the table, such as 0, shows the text of value 16.
    return text.isEmpty() ? QStringLiteral("最終週") : text;
}

int RelativeWeekValue(const QString &text)
{
    return ValueOf(RelativeWeeks, text);
}

const QStringList &RelativeDayTexts()
{
    static const QStringList texts = TextsOf(RelativeDays);
    return texts;
}

const QStringList &RelativeDayEditorTexts()
{
    static const QStringList texts = [] {
        // Takes entries 0 to 7 (the weekdays and the every-day choice), then the table's last two
        // entries in reverse order.
        QStringList list = TextsOf(RelativeDays).mid(0, 8);
        list << QStringLiteral("土日") << QStringLiteral("平日");
        return list;
    }();
    return texts;
}

QString RelativeDayText(int freqInterval)
{
    // Values 1 to 9 are looked up. Value 10 and anything out of range, such as 0, show the text of
    // value 10.
    return freqInterval >= 1 && freqInterval <= 9 ? TextOf(RelativeDays, freqInterval)
                                                  : QStringLiteral("土日");
}

int RelativeDayValue(const QString &text)
{
    return ValueOf(RelativeDays, text);
}

const QStringList &WeekdayLongNames()
{
    // The first seven entries, values 1 to 7, are the weekday names, Sunday first.
    static const QStringList names = TextsOf(RelativeDays).mid(0, 7);
    return names;
}

const QStringList &WeekdayShortNames()
{
    static const QStringList names = {QStringLiteral("日"), QStringLiteral("月"),
                                      QStringLiteral("火"), QStringLiteral("水"),
                                      QStringLiteral("木"), QStringLiteral("金"),
                                      QStringLiteral("土")};
    return names;
}

QString DayMaskText(int mask)
{
    // Saturday down to Sunday, each found name put in front.
    QString text;
    // Bit n is day n, with Sunday at bit 0. Mask 34 sets bits 5 and 1, so Friday is put in first
    // and Monday in front of it, giving "月, 金, " before the trailing separator goes.
    for (int day = 6; day >= 0; --day)
        if (mask & (1 << day))
            text.prepend(WeekdayShortNames().at(day) + QStringLiteral(", "));
    // A zero mask leaves the text empty, and chopping an empty string keeps it empty.
    text.chop(2);
    return text;
}

// --- Dates and times ----------------------------------------------------------------------------

QString AgentDateText(const QString &value)
{
    const QString digits = value.trimmed();
    if (digits.isEmpty())
        return QString();
    // The agent date is yyyymmdd, cut into four digits, slash, two digits, slash, two digits.
    return digits.mid(0, 4) + u'/' + digits.mid(4, 2) + u'/' + digits.mid(6, 2);
}

QString AgentTimeText(const QString &value)
{
    const QString digits = value.trimmed();
    if (digits.isEmpty())
        return QString();
    // Times before ten o'clock come with fewer digits, so they are padded to six: "93000" gives
    // "09:30:00".
    const QString six = digits.rightJustified(6, u'0');
    return six.mid(0, 2) + u':' + six.mid(2, 2) + u':' + six.mid(4, 2);
}

int AgentDateValue(const QString &text)
{
    static const QRegularExpression slashed(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = text.trimmed();
    // The slashed form is tried first, then eight bare digits. Year 2000, month 1, day 2 gives
    // 20000102 in either form.
    QRegularExpressionMatch m = slashed.match(t);
    if (!m.hasMatch())
        m = digits.match(t);
    if (!m.hasMatch())
        return -1;
    const int y = m.captured(1).toInt();
    const int mo = m.captured(2).toInt();
    const int d = m.captured(3).toInt();
    // QDate refuses impossible dates such as month 13 or February 30.
    if (!QDate(y, mo, d).isValid())
        return -1;
    return y * 10000 + mo * 100 + d;
}

int AgentTimeValue(const QString &text)
{
    static const QRegularExpression coloned(
        QStringLiteral("^(\\d{1,2}):(\\d{1,2}):(\\d{1,2})$"));
    static const QRegularExpression digits(QStringLiteral("^\\d{1,6}$"));
    const QString t = text.trimmed();
    int h = 0;
    int mi = 0;
    int s = 0;
    if (const QRegularExpressionMatch m = coloned.match(t); m.hasMatch()) {
        h = m.captured(1).toInt();
        mi = m.captured(2).toInt();
        s = m.captured(3).toInt();
    } else if (digits.match(t).hasMatch()) {
        // Bare digits are read as hhmmss from the right: "930" gives 0 h 9 min 30 s, and "123456"
        // gives 12:34:56.
        const int v = t.toInt();
        h = v / 10000;
        mi = v / 100 % 100;
        s = v % 100;
    } else {
        return -1;
    }
    // Both forms refuse hours above 23 and minutes or seconds above 59. The result is the hhmmss
    // integer, so 9:5:3 gives 90503.
    if (h > 23 || mi > 59 || s > 59)
        return -1;
    return h * 10000 + mi * 100 + s;
}

int AgentNumberValue(const QString &text)
{
    // At most nine digits keeps toInt within int range; signs, inner blanks and decimals are
    // refused.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    const QString t = text.trimmed();
    return digits.match(t).hasMatch() ? t.toInt() : -1;
}

// --- Schedules ----------------------------------------------------------------------------------

void MakeScheduleParams(const QString &head, const TScheduleValues &values, QStringList &lines,
                        bool returnNewId)
{
    const int type = FrequencyTypeValue(values.FreqType);
    // Only these four repeating types take values within the day and an end.
    const bool recurring
        = type == Daily || type == Weekly || type == Monthly || type == Relative;
    QStringList added;
    // The head starts the statement. Every line ends with a comma, and the last line loses its
    // comma at the end.
    added << head + (values.Enabled ? QStringLiteral("@enabled = 1, ") : QStringLiteral("@enabled = 0, "))
                 + QStringLiteral("@freq_type = %1,").arg(type);
    const auto add = [&added](const char *name, int value) {
        added << QString::fromLatin1(name) + QString::number(value) + u',';
    };
    // An empty edit text writes no parameter. A non-empty one must parse, or the whole build stops
    // with EScheduleValue.
    const auto number = [&](const char *name, const QString &text, TScheduleField field,
                            const char *caption) {
        if (!text.isEmpty())
            add(name, NumberOf(text, field, QString::fromUtf8(caption)));
    };

    // The values of the type.
    switch (type) {
    case Daily:
        number("    @freq_interval          = ", values.Interval, TScheduleField::Interval,
               "間隔");
        break;
    case Weekly:
        // Weekly puts the day mask into freq_interval and the week interval into
        // freq_recurrence_factor; a zero mask writes no days.
        if (values.WeekdayMask > 0)
            add("    @freq_interval          = ", values.WeekdayMask);
        number("    @freq_recurrence_factor = ", values.Interval, TScheduleField::Interval,
               "間隔");
        break;
    case Monthly:
        number("    @freq_interval          = ", values.DayOfMonth, TScheduleField::DayOfMonth,
               "日付");
        number("    @freq_recurrence_factor = ", values.Interval, TScheduleField::Interval,
               "間隔");
        break;
    case Relative:
        // RelativeDayValue and RelativeWeekValue give 0 for a text outside their tables, and 0
        // writes no line.
        if (const int day = RelativeDayValue(values.RelativeDay); day > 0)
            add("    @freq_interval          = ", day);
        if (const int week = RelativeWeekValue(values.RelativeWeek); week > 0)
            add("    @freq_relative_interval = ", week);
        number("    @freq_recurrence_factor = ", values.Interval, TScheduleField::Interval,
               "間隔");
        break;
    default:
        break;
    }

    // Within the day.
    const int subday = SubdayTypeValue(values.SubdayType);
    // Once, agent start and CPU idle schedules never write subday values, whatever the editor
    // holds.
    if (recurring) {
        if (subday > 0)
            add("    @freq_subday_type       = ", subday);
        number("    @freq_subday_interval   = ", values.SubdayInterval,
               TScheduleField::SubdayInterval, "間隔");
    }

    // Start and end.
    if (type != AgentStart && type != CpuIdle) {
        if (!values.StartDate.isEmpty())
            add("    @active_start_date      = ",
                DateOf(values.StartDate, TScheduleField::StartDate, QStringLiteral("開始日")));
        if (!values.StartTime.isEmpty())
            add("    @active_start_time      = ",
                TimeOf(values.StartTime, TScheduleField::StartTime, QStringLiteral("開始時間")));
    }
    // End values are written only when the schedule repeats within the day (minutes 4 or hours 8);
    // otherwise filled-in end values are dropped.
    if (recurring && (subday == 4 || subday == 8)) {
        if (!values.EndDate.isEmpty())
            add("    @active_end_date        = ",
                DateOf(values.EndDate, TScheduleField::EndDate, QStringLiteral("終了日")));
        if (!values.EndTime.isEmpty())
            add("    @active_end_time        = ",
                TimeOf(values.EndTime, TScheduleField::EndTime, QStringLiteral("終了時間")));
    }

    // The output parameter hands the new schedule's id to a variable @NewId that the statement
    // must declare.
    if (returnNewId)
        added << QStringLiteral("    @schedule_id            = @NewId output,");
    // `added` always holds at least the head line, so last() is valid; its trailing comma goes
    // here.
    added.last().chop(1);
    lines << added;
}

TScheduleRow ReadScheduleRow(SQLQuery &query, int first)
{
    TScheduleRow row;
    // The eleven columns are read from `first` on: enabled, type, interval, subday type, subday
    // interval, relative interval, recurrence factor, start and end dates, then start and end
    // times.
    const auto integer = [&](int offset) { return query.field(first + offset).asInteger(); };
    const auto text = [&](int offset) { return query.field(first + offset).asString().trimmed(); };
    row.Enabled = text(0);
    row.FreqType = integer(1);
    row.FreqInterval = integer(2);
    row.SubdayType = integer(3);
    row.SubdayInterval = integer(4);
    row.RelativeInterval = integer(5);
    row.RecurrenceFactor = integer(6);
    row.StartDate = text(7);
    row.EndDate = text(8);
    row.StartTime = text(9);
    row.EndTime = text(10);
    return row;
}

TScheduleValues ScheduleValuesOf(const TScheduleRow &row)
{
    TScheduleValues values;
    // Only the text "1", already trimmed by ReadScheduleRow, counts as enabled.
    values.Enabled = row.Enabled == QLatin1String("1");
    values.FreqType = FrequencyTypeText(row.FreqType);
    // freq_interval means something different per type: the daily interval, the weekly day mask,
    // the monthly day, or the relative weekday.
    switch (row.FreqType) {
    case Daily:
        values.Interval = QString::number(row.FreqInterval);
        break;
    case Weekly:
        values.Interval = QString::number(row.RecurrenceFactor);
        values.WeekdayMask = row.FreqInterval;
        break;
    case Monthly:
        values.Interval = QString::number(row.RecurrenceFactor);
        values.DayOfMonth = QString::number(row.FreqInterval);
        break;
    case Relative:
        values.Interval = QString::number(row.RecurrenceFactor);
        values.RelativeWeek = RelativeWeekText(row.RelativeInterval);
        values.RelativeDay = RelativeDayText(row.FreqInterval);
        break;
    default:
        break;
    }
    values.SubdayType = SubdayTypeText(row.SubdayType);
    // Only minute (4) or hour (8) repetition has an interval; otherwise the field stays empty and
    // MakeScheduleParams writes none.
    if (row.SubdayType == 4 || row.SubdayType == 8)
        values.SubdayInterval = QString::number(row.SubdayInterval);
    // Empty agent dates and times become empty texts.
    values.StartDate = AgentDateText(row.StartDate);
    values.EndDate = AgentDateText(row.EndDate);
    values.StartTime = AgentTimeText(row.StartTime);
    values.EndTime = AgentTimeText(row.EndTime);
    return values;
}
