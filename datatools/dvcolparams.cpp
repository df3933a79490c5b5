/*
 * Holds the column rules for generating test rows. SetDefaultRule picks a rule for each column
 * from its keys, default, identity and type. OfferedRules lists the rules a column may take,
 * ParameterText summarises a rule's settings, and RuleCheckMessage validates them. ColumnValue
 * produces one column's value for row n: it first draws the NULL chance, then dispatches on
 * SetType to the sequence, random, template, link or parent generators. All random draws come from
 * one TDataGenRandom, so a seeded instance repeats its values.
 */
#include "dvcolparams.h"

#include "core/dvdatetimeformat.h"
#include "core/dvtext.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

// The shared list of column rules.
TColParamsList ColParams;

namespace {

// Indexed by the set-type codes, so the order must follow those codes. SetTypeName and
// SetTypeByName read this table in both directions.
const std::array<const char *, SetTypeCount> SetTypeNameTexts = {
    "未指定", "連番", "連番(日付)", "乱数値(数値)", "乱数値(文字)", "乱数値(日時)",
    "選択値", "固定値", "テンプレート", "リンクテーブル値", "親テーブル値", "IDENTITY",
};

// The suffixes of web and mail addresses.
const std::array<const char *, 6> DomainSuffixes = {".co.jp", ".com", ".jp", ".net", ".ne.jp", ".org"};

const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString Alnum = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// Full-width digits, thirty hiragana, thirty katakana and the ideographic space.
const QString FullWidth = QStringLiteral("０１２３４５６７８９"
                                         "あいうえおかきくけこさしすせそたちつてとなにぬねのはまやらわ"
                                         "アイウエオカキクケコサシスセソタチツテトナニヌネノハマヤラワ"
                                         "\u3000");

// The limit, in ANSI bytes, that RandomString cuts its result to.
constexpr int RandomStringByteLimit = 1024;

// The comparison is exact and case-sensitive, so callers pass upper-case type names.
bool InList(const QString &value, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (value == QLatin1String(name))
            return true;
    return false;
}

bool ContainsName(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

// The longest head of S that takes at most `bytes` bytes in the ANSI code page.
QString LeftBytes(const QString &s, int bytes)
{
    // The scan stops at the first character that would overflow, so a multi-byte character is
    // never split. With bytes = 3 and a two-byte character in "aXb" (X standing for that
    // character), 1 + 2 fits and b would make 4, so "aX" is returned.
    int used = 0;
    int i = 0;
    for (; i < s.size(); ++i) {
        const int b = AnsiCharBytes(s.at(i));
        if (used + b > bytes)
            break;
        used += b;
    }
    return s.left(i);
}

// The length of the prefix as the column counts it: characters for national types, bytes
// for the other string types, nothing for the rest.
int PrefixLength(const TColParams &c)
{
    // For example, prefix "ID" counts 2 for CHAR, VARCHAR and TEXT, and for national types. It
    // counts 0 for INT.
    if (IsNationalType(c.DataType))
        return int(c.StrPrefix.size());
    if (InList(c.DataType, {"CHAR", "VARCHAR", "TEXT"}))
        return AnsiByteLength(c.StrPrefix);
    return 0;
}

QString Padded(int value, int width)
{
    // Padded(7, 3) gives "007". Wider numbers are not cut.
    return QString::number(value).rightJustified(width, u'0');
}

long double Trunc(long double v)
{
    return std::trunc(v);
}

// The draw range of a random number: Trunc(NumTo - NumFrom), or the whole integer range.
int DrawRange(const TColParams &c)
{
    // NumTo = 0 means no upper bound. For example, NumFrom 10 and NumTo 25.7 give Trunc(15.7) =
    // 15. A range of zero or less gives 0, and Random(0) then always yields 0.
    if (c.NumTo == 0)
        return std::numeric_limits<int32_t>::max();
    const long double range = Trunc(c.NumTo - c.NumFrom);
    if (range > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return range <= 0 ? 0 : int(range);
}

QDate DayOf(const QDateTime &d)
{
    // An invalid date-time counts as day zero, 1899-12-30.
    return d.isValid() ? d.date() : DateZero().date();
}

} // namespace

QString SetTypeName(int setType)
{
    // An out-of-range code gives an empty name.
    if (setType < 0 || setType >= SetTypeCount)
        return {};
    return QString::fromUtf8(SetTypeNameTexts[size_t(setType)]);
}

int SetTypeByName(const QString &name)
{
    // Exact text match. An unknown name gives -1.
    for (int i = 0; i < SetTypeCount; ++i)
        if (name == QString::fromUtf8(SetTypeNameTexts[size_t(i)]))
            return i;
    return -1;
}

const QStringList &StrTypeNames()
{
    // Indexed by StrType, both by ParameterText and by the range check in RuleCheckMessage.
    static const QStringList names = {
        QStringLiteral("英字のみ"), QStringLiteral("数字のみ"),       QStringLiteral("英数字"),
        QStringLiteral("全角文字"), QStringLiteral("URL"),            QStringLiteral("メールアドレス"),
        QStringLiteral("電話番号"), QStringLiteral("郵便番号"),
    };
    return names;
}

const QStringList &DateTypeNames()
{
    static const QStringList names = {QStringLiteral("日時 ( 時刻はランダムにセット )"),
                                      QStringLiteral("日付のみ ( 時刻は 0 時固定 )")};
    return names;
}

// Resets only the rule's settings. The column's own description (name, type, length, nullability,
// identity, default) is kept.
void TColParams::ClearRule()
{
    SetType = stNone;
    NullPar = 0;
    NumFrom = NumTo = Marume = 0;
    StrType = 0;
    StrFull = false;
    StrDigit.clear();
    StrPrefix.clear();
    FlgPrefix = false;
    DateType = 0;
    DateFrom = DateTo = QDateTime();
    Variable.clear();
    Temp1.clear();
    Words1.clear();
    Temp2.clear();
    Words2.clear();
    TempSep.clear();
    LinkOwner.clear();
    LinkTable.clear();
    LinkColumn.clear();
    LinkQueryIndex = LinkFieldIndex = 0;
}

bool IsNumericType(const QString &t)
{
    return InList(t, {"BIT", "INT", "SMALLINT", "TINYINT", "BIGINT", "DECIMAL", "NUMERIC", "FLOAT",
                      "REAL", "MONEY", "SMALLMONEY"});
}

bool IsDateType(const QString &t)
{
    return InList(t, {"DATETIME", "DATE", "DATETIME2", "SMALLDATETIME"});
}

bool IsStringType(const QString &t)
{
    return InList(t, {"CHAR", "NCHAR", "VARCHAR", "NVARCHAR", "TEXT", "NTEXT"});
}

bool IsNationalType(const QString &t)
{
    return InList(t, {"NCHAR", "NVARCHAR", "NTEXT"});
}

QDateTime WallClock(const QDate &date, const QTime &time)
{
    // The value is built in UTC, so local daylight-saving gaps cannot make a generated wall-clock
    // time invalid.
    return QDateTime(date, time, Qt::UTC);
}

QDateTime DateZero()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

bool TKeyColumns::IsKey(const QString &column) const
{
    return ContainsName(PrimaryKey, column) || ContainsName(Unique, column);
}

void SetDefaultRule(TColParams &c, const TKeyColumns &keys, const QDateTime &now)
{
    // The checks run in priority order, and the first match returns. The order is: parent-mode
    // foreign key or parent column, then a default value, then identity, then key columns, then
    // the nullable and NOT NULL fallbacks.
    c.ClearRule();
    if (keys.ParentMode) {
        for (qsizetype i = 0; i < keys.ForeignKey.size(); ++i)
            if (keys.ForeignKey.at(i).compare(c.ColumnName, Qt::CaseInsensitive) == 0) {
                c.SetType = stParent;
                // Takes the referenced column at the same index. value(i) gives an empty name when
                // ReferencedKey is shorter than ForeignKey.
                c.LinkColumn = keys.ReferencedKey.value(i);
                return;
            }
        if (ContainsName(keys.ParentColumns, c.ColumnName)) {
            c.SetType = stParent;
            c.LinkColumn = c.ColumnName;
            return;
        }
    }
    if (!TrimBlanks(c.DefaultText).isEmpty()) {
        c.SetType = stFixed;
        // A default that spans several lines becomes one fixed value per line, whatever the
        // line-end style.
        c.Variable = c.DefaultText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        return;
    }
    if (c.IsIdentity) {
        c.SetType = stIdentity;
        return;
    }
    const bool numeric = IsNumericType(c.DataType);
    const bool date = IsDateType(c.DataType);
    if (keys.IsKey(c.ColumnName)) {
        if (date) {
            c.SetType = stDateSequence;
            c.DateType = 1;
            // A date key counts up by day from now. DATE columns start at midnight, and other date
            // types start at the current time.
            c.DateFrom = c.DataType == QLatin1String("DATE") ? QDateTime(now.date(), QTime(0, 0))
                                                             : now;
        } else {
            c.SetType = stSequence;
            c.NumFrom = 1;
            c.Marume = 1;
            // Non-numeric keys are padded with zeros to the full column length (see SequenceText).
            c.StrFull = !numeric;
        }
        return;
    }
    // A nullable column gets random text only for string types. Any other nullable column keeps
    // stNone.
    if (!c.NotNull) {
        if (IsStringType(c.DataType))
            c.SetType = stRandomString;
        return;
    }
    // A NOT NULL, non-key column gets random values: numeric types get numbers, date types get
    // dates, and all others get strings.
    c.SetType = numeric ? stRandomNumber : date ? stRandomDate : stRandomString;
}

void SetDefaultRules(TColParamsList &columns, const TKeyColumns &keys, const QDateTime &now)
{
    for (TColParams &c : columns)
        SetDefaultRule(c, keys, now);
}

QStringList OfferedRules(const TColParams &c, const TKeyColumns &keys)
{
    // An identity column is offered nothing but the identity rule.
    if (c.IsIdentity)
        return {SetTypeName(stIdentity)};
    const QString &t = c.DataType;
    QStringList rules;
    if (!c.NotNull)
        rules << SetTypeName(stNone);
    rules << SetTypeName(IsDateType(t) ? stDateSequence : stSequence);
    rules << SetTypeName(stFixed);
    // Key columns are not offered random, pick-list or template values, since these could repeat.
    if (!keys.IsKey(c.ColumnName)) {
        if (IsNumericType(t))
            rules << SetTypeName(stRandomNumber);
        const bool noString
            = InList(t, {"BIT", "TINYINT", "SMALLINT", "INT", "BIGINT", "NUMERIC", "DECIMAL",
                         "FLOAT", "REAL", "DATE", "DATETIME", "DATETIME2", "SMALLDATETIME",
                         "DATETIMEOFFSET", "TIME", "SMALLMONEY", "MONEY"})
              || t.startsWith(QLatin1String("TIMESTAMP"));
        if (!noString)
            rules << SetTypeName(stRandomString);
        // This list is wider than IsDateType. DATETIMEOFFSET and TIME columns are offered random
        // dates, but they get stSequence rather than the date sequence above.
        if (InList(t, {"DATE", "DATETIME", "DATETIME2", "SMALLDATETIME", "DATETIMEOFFSET", "TIME"}))
            rules << SetTypeName(stRandomDate);
        rules << SetTypeName(stPickList) << SetTypeName(stTemplate);
    }
    rules << SetTypeName(stLink);
    if (keys.ParentMode)
        rules << SetTypeName(stParent);
    return rules;
}

QString GeneralText(long double value, int digits)
{
    // Zero, infinities and NaN all give "0".
    if (value == 0 || !std::isfinite(double(value)))
        return QStringLiteral("0");
    // Whole numbers that the digits hold exactly are written as they are.
    if (std::fabs(value) < 1e15L && digits >= 15 && std::trunc(value) == value)
        return QString::number(qint64(value));
    char buffer[64];
    // %Lg with `digits` significant digits. For example, 1e20 with 18 digits prints "1e+20", which
    // becomes "1E20" below.
    std::snprintf(buffer, sizeof buffer, "%.*Lg", digits, value);
    QString s = QString::fromLatin1(buffer);
    const qsizetype e = s.indexOf(u'e');
    if (e < 0)
        return s;
    // "1e+20" -> "1E20", "1.5e-07" -> "1.5E-7".
    QString mantissa = s.left(e);
    QString exponent = s.mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    if (exponent.startsWith(u'+') || negative)
        exponent.remove(0, 1);
    // Leading zeros of the exponent are dropped, but one digit is always kept.
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
}

QString ParameterText(const TColParams &c)
{
    QString text;
    switch (c.SetType) {
    case stSequence:
    case stRandomNumber:
        if (c.FlgPrefix && !c.StrPrefix.isEmpty())
            text += c.StrPrefix + QStringLiteral(" + ");
        // The range and the increment are shown only when non-zero, since NumberEditText writes
        // zero as empty. NumFrom 1, NumTo 0, Marume 1 gives "1～(1)".
        if (c.NumFrom != 0 || c.NumTo != 0)
            text += NumberEditText(c.NumFrom) + u'～' + NumberEditText(c.NumTo);
        if (c.Marume != 0)
            text += u'(' + NumberEditText(c.Marume) + u')';
        break;
    case stRandomString:
        text = StrTypeNames().value(c.StrType);
        break;
    case stDateSequence:
    case stRandomDate:
        text = DateTypeNames().value(c.DateType);
        break;
    case stPickList: {
        QStringList entries;
        for (const QString &entry : c.Variable)
            entries << QString(entry).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text = TrimBlanks(entries.join(u','));
        while (text.endsWith(u','))
            text.chop(1);
        break;
    }
    case stFixed:
        text = TrimBlanks(c.Variable.join(QStringLiteral(" ")));
        // Only one trailing comma is removed here, unlike the pick list.
        if (text.endsWith(u','))
            text.chop(1);
        break;
    case stTemplate:
        text = c.Temp1 + u' ' + c.Temp2;
        break;
    case stParent:
        text = c.LinkColumn;
        break;
    case stLink:
        // Empty owner or table parts are skipped, with their dots.
        if (!c.LinkOwner.isEmpty())
            text += c.LinkOwner + u'.';
        if (!c.LinkTable.isEmpty())
            text += c.LinkTable + u'.';
        text += c.LinkColumn;
        break;
    default:
        break;
    }
    // A NULL chance is appended to every rule's summary, for example " NULL10%".
    if (c.NullPar != 0)
        text += QStringLiteral(" NULL") + QString::number(c.NullPar) + u'%';
    return text;
}

QString RuleCheckMessage(const TColParams &c)
{
    // Returns the first problem found, or an empty string when the rule can be used.
    switch (c.SetType) {
    case stSequence: {
        // A fixed-length column must hold the start with its prefix.
        if (c.Length > 0 && !InList(c.DataType, {"VARCHAR", "NVARCHAR"})) {
            // For example, a CHAR(3) column with NumFrom 1000 needs 4 characters, which is more
            // than 3, so it is rejected.
            const int needed = int(GeneralText(c.NumFrom).size()) + (c.FlgPrefix ? PrefixLength(c) : 0);
            if (needed > c.Length)
                return QStringLiteral("開始値の値が大きすぎます。");
        }
        if (c.Marume == 0)
            return QStringLiteral("増分値が指定されていません。");
        if (c.FlgPrefix && c.StrPrefix.isEmpty())
            return QStringLiteral("接頭句が指定されていません。");
        break;
    }
    case stRandomNumber:
        if (c.FlgPrefix && c.StrPrefix.isEmpty())
            return QStringLiteral("接頭句が指定されていません。");
        break;
    case stRandomString:
        if (c.StrType < 0 || c.StrType >= StrTypeNames().size())
            return QStringLiteral("設定内容が指定されていません。");
        // Unless the column is a long type, the requested length may not exceed the column length.
        if (!c.IsLong && c.StrDigit.trimmed().toInt() > c.Length)
            return QStringLiteral("指定した長さが列の長さを超えています。");
        break;
    case stRandomDate:
        // When both ends are valid, the full date-times are compared. Otherwise the days are
        // compared, with a missing end counting as 1899-12-30.
        if (c.DateFrom.isValid() && c.DateTo.isValid() ? c.DateFrom > c.DateTo
                                                       : DayOf(c.DateFrom) > DayOf(c.DateTo))
            return QStringLiteral("From ＞ To の指定はできません。");
        break;
    case stPickList:
        if (c.Variable.isEmpty())
            return QStringLiteral("選択値が指定されていません。");
        break;
    case stFixed:
        if (c.Variable.isEmpty())
            return QStringLiteral("固定値が指定されていません。");
        break;
    case stTemplate:
        if (c.Temp1.isEmpty() && c.Temp2.isEmpty())
            return QStringLiteral("テンプレートファイルが指定されていません。");
        break;
    case stLink:
        if (c.LinkTable.isEmpty())
            return QStringLiteral("リンクテーブルが指定されていません。");
        if (c.LinkColumn.isEmpty())
            return QStringLiteral("リンクテーブル列が指定されていません。");
        break;
    case stParent:
        if (c.LinkColumn.isEmpty())
            return QStringLiteral("マスターテーブル列が指定されていません。");
        break;
    default:
        break;
    }
    return {};
}

// Seeded from the system's random device, so every run differs.
TDataGenRandom::TDataGenRandom()
    : m_engine(std::random_device{}())
{}

// A fixed seed repeats the same sequence of draws.
TDataGenRandom::TDataGenRandom(uint64_t seed)
    : m_engine(seed)
{}

int TDataGenRandom::Random(int k)
{
    // Returns a value from 0 to k-1. When k is 1 or less, it returns 0.
    if (k <= 1)
        return 0;
    return std::uniform_int_distribution<int>(0, k - 1)(m_engine);
}

double TDataGenRandom::RandomFloat()
{
    // A value in [0, 1).
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
}

QString RandomString(const TColParams &c, TDataGenRandom &random)
{
    if (c.StrType == strPhone) {
        // Random(n) + 1 gives 1 to n, so each group is never all zeros.
        const auto A = [&] { return Padded(random.Random(9999) + 1, 4); };
        const auto B = [&] { return Padded(random.Random(999) + 1, 3); };
        const auto C = [&] { return Padded(random.Random(99) + 1, 2); };
        switch (random.Random(5)) {
        // Each group is stored in a local before the next one is drawn, which fixes the order of
        // the draws, so a seeded run always builds the same number.
        case 0: { QString a = A(); return QStringLiteral("03-") + a + u'-' + A(); }
        case 1: { QString a = A(); return QStringLiteral("04-") + a + u'-' + A(); }
        case 2: { QString a = A(); return QStringLiteral("06-") + a + u'-' + A(); }
        case 3: { QString x = C(); QString y = B(); return u'0' + x + u'-' + y + u'-' + A(); }
        default: { QString x = B(); QString y = C(); return u'0' + x + u'-' + y + u'-' + A(); }
        }
    }
    if (c.StrType == strPostal) {
        const QString head = Padded(random.Random(999) + 1, 3);
        return head + u'-' + Padded(random.Random(9999) + 1, 4);
    }
    int length;
    const int digits = c.StrDigit.trimmed().toInt();
    // StrFull fills the whole column. Otherwise the length is drawn from 1 to StrDigit (for types
    // before strUrl, when StrDigit is set) or from 1 to the column length. A length of 0 still
    // gives 1.
    if (c.StrFull)
        length = c.Length;
    else if (digits > 0 && c.StrType < strUrl)
        length = random.Random(digits) + 1;
    else
        length = random.Random(c.Length) + 1;
    if (c.StrType == strFullWidth)
        length = std::max(length / 2, 1);
    else if (c.StrType == strUrl)
        length = length - 10 > 3 ? length - 10 : 3;
    else if (c.StrType == strMail)
        length = length - 10 > 4 ? length - 10 : 4;

    QString s;
    s.reserve(length);
    for (int i = 0; i < length; ++i) {
        switch (c.StrType) {
        case strDigits: s += QChar(u'0' + random.Random(10)); break;
        case strAlnum: s += Alnum.at(random.Random(36)); break;
        case strFullWidth: s += FullWidth.at(random.Random(int(FullWidth.size()))); break;
        // Letters are used by the alphabetic type and also by the URL and mail bodies.
        default: s += Letters.at(random.Random(26)); break;
        }
    }
    if (c.StrType == strUrl) {
        s = QStringLiteral("www.") + s.toLower()
            + QLatin1String(DomainSuffixes[size_t(random.Random(int(DomainSuffixes.size())))]);
    } else if (c.StrType == strMail) {
        const int m = length;
        const int p = random.Random(m - 1) + 2;
        s = (s.left(p) + u'@' + s.mid(p - 1)).toLower()
            + QLatin1String(DomainSuffixes[size_t(random.Random(int(DomainSuffixes.size())))]);
    }
    // The result is cut to 1024 ANSI bytes, whatever the column length.
    if (AnsiByteLength(s) > RandomStringByteLimit)
        s = LeftBytes(s, RandomStringByteLimit);
    return s;
}

namespace {

QString SequenceText(const TColParams &c, int n)
{
    // For example, NumFrom 1, Marume 1 and n = 4 give 5.
    const long double v = (long double)n * c.Marume + c.NumFrom;
    const QString s = GeneralText(v);
    const QString prefix = c.FlgPrefix ? c.StrPrefix : QString();
    if (!c.StrFull)
        return prefix + s;
    // The zeros go between the prefix and the number. For example, a CHAR(6) column with prefix
    // "ID" and value 5 gets 6 - 1 - 2 = 3 zeros, which gives "ID0005".
    const int zeros = c.Length - int(s.size()) - (c.FlgPrefix ? PrefixLength(c) : 0);
    return prefix + (zeros > 0 ? QString(zeros, u'0') : QString()) + s;
}

QString RandomNumberText(const TColParams &c, TDataGenRandom &random)
{
    const int range = DrawRange(c);
    long double v;
    const long double unit = c.Marume;
    // With a whole unit, the draw is rounded down to a multiple of it. For example, range 15 and
    // unit 5 turn a draw of 13 into 10, before NumFrom is added.
    if (unit != 0 && Trunc(unit) == unit) {
        const long long r = random.Random(range);
        const long long u = (long long)std::fabs(double(unit));
        v = (long double)((r / u) * u);
    } else if (unit != 0) {
        // A fractional unit: the grid points k * unit below the range, drawn evenly.
        const long double step = std::fabs(unit);
        // For example, range 1 and unit 0.25 give ceil(4) = 4 points: 0, 0.25, 0.5 and 0.75.
        const long double points = std::ceil((long double)range / step);
        const int count = points > std::numeric_limits<int32_t>::max()
                              ? std::numeric_limits<int32_t>::max()
                              : std::max(int(points), 1);
        v = (long double)random.Random(count) * step;
    } else {
        v = random.Random(range);
    }
    return GeneralText(v + c.NumFrom);
}

TRowValue RandomDateValue(const TColParams &c, TDataGenRandom &random)
{
    const QDate from = DayOf(c.DateFrom);
    const int days = int(from.daysTo(DayOf(c.DateTo)));
    // The day is drawn from DateFrom up to the day before DateTo. For example, Jan 1 to Jan 11
    // gives Jan 1 to Jan 10. When the span is a day or less, the day is always DateFrom.
    const QDate day = from.addDays(random.Random(days));
    // For DATE and DATETIME2, the value is text with a random time. The fraction has up to seven
    // digits and is not zero-padded.
    if (c.DateType == 0 && (c.DataType == QLatin1String("DATE") || c.DataType == QLatin1String("DATETIME2"))) {
        const QString format = ShortDateFormat.isEmpty() ? QStringLiteral("yyyy/MM/dd") : ShortDateFormat;
        QString text = day.toString(format) + u' ';
        const int h = random.Random(24);
        const int m = random.Random(60);
        const int s = random.Random(60);
        const int f = random.Random(10000000);
        text += QString::number(h) + u':' + QString::number(m) + u':' + QString::number(s) + u'.'
                + QString::number(f);
        return TRowValue::ofText(TrimBlanks(text));
    }
    if (c.DateType == 0) {
        // A random millisecond of the day, capped at the last millisecond in case rounding reaches
        // a full day.
        const qint64 ms = qint64(std::floor(random.RandomFloat() * 86400000.0));
        return TRowValue::ofDate(WallClock(day, QTime::fromMSecsSinceStartOfDay(int(std::min<qint64>(ms, 86399999)))));
    }
    return TRowValue::ofDate(WallClock(day, QTime(0, 0)));
}

QString TemplateText(const TColParams &c, TDataGenRandom &random)
{
    QString s;
    if (!c.Words1.isEmpty())
        s = c.Words1.at(random.Random(int(c.Words1.size())));
    if (!c.Words2.isEmpty()) {
        // The separator is added only when both word lists gave a word.
        if (!s.isEmpty())
            s += c.TempSep;
        s += c.Words2.at(random.Random(int(c.Words2.size())));
    }
    // Cut to what the column holds: characters for national types, bytes for the others.
    if (c.Length > 0) {
        if (IsNationalType(c.DataType)) {
            if (s.size() > c.Length)
                s = s.left(c.Length);
        } else if (AnsiByteLength(s) > c.Length) {
            s = LeftBytes(s, c.Length);
        }
    }
    return s;
}

} // namespace

TRowValue ColumnValue(const TColParams &c, int n, TDataGenRandom &random, const TRowSources &sources)
{
    if (c.SetType == stNone || c.SetType == stFixed || c.SetType == stIdentity)
        return TRowValue::null();
    // NullPar is a percentage. Random(100) gives 0 to 99, so 0 never gives NULL and 100 always
    // does. This draw is taken for every value that reaches it.
    if (random.Random(100) < c.NullPar)
        return TRowValue::null();
    switch (c.SetType) {
    case stSequence:
        return TRowValue::ofText(SequenceText(c, n));
    case stDateSequence:
        // Row n falls n days after DateFrom's day, at midnight.
        return TRowValue::ofDate(WallClock(DayOf(c.DateFrom).addDays(n), QTime(0, 0)));
    case stRandomNumber:
        return TRowValue::ofText(RandomNumberText(c, random));
    case stRandomString:
        return TRowValue::ofText(RandomString(c, random));
    case stRandomDate:
        return RandomDateValue(c, random);
    case stPickList:
        if (c.Variable.isEmpty())
            return TRowValue::ofText(QString());
        return TRowValue::ofText(c.Variable.at(random.Random(int(c.Variable.size()))));
    case stTemplate:
        return TRowValue::ofText(TemplateText(c, random));
    case stLink:
        // Link and parent values come from the caller's callbacks. When no callback is set, they
        // are empty text.
        return TRowValue::ofText(sources.LinkValue ? sources.LinkValue(c.LinkQueryIndex, c.LinkFieldIndex)
                                                   : QString());
    case stParent:
        return TRowValue::ofText(sources.ParentValue ? sources.ParentValue(c.LinkColumn) : QString());
    default:
        return TRowValue::null();
    }
}

QString NumberEditText(long double value)
{
    // Zero shows as empty. Other values are shown with 18 significant digits.
    return value == 0 ? QString() : GeneralText(value, 18);
}
