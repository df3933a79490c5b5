// The column rules of the test-data generator.
//
// Every column of the target table carries one TColParams record: what the catalog says of the
// column (name, type, length, nullability, identity, default) and the rule that produces its
// value in every generated row, with the rule's parameters. ColParams holds one record per
// column in catalog order; the generator window's column list keeps each record's index.
//
// API:
// - TSetType: the twelve rule kinds; SetTypeName/SetTypeByName convert to and from the names
//   the rule editor lists. StrTypeNames (eight random-string kinds) and DateTypeNames (the two
//   date kinds) are the entries of the editor's lists, by index.
// - TColParams: one column; ClearRule() resets every rule field (what storing a new rule starts
//   from), keeping the catalog fields.
// - Type groups: IsNumericType, IsDateType, IsStringType, IsNationalType (exact upper-case
//   names, as DataType holds them).
// - TKeyColumns + SetDefaultRules: the default rule of every record (the first matching line:
//   parent column, default text, identity, key column, nullable, NOT NULL).
// - OfferedRules: the rule names the editor offers for a column, in list order.
// - GeneralText: a number in general format (up to `digits` significant digits, no exponent for
//   ordinary numbers), as values, the settings file and the editor write them.
// - ParameterText: the "パラメータ" cell of the column list for a record.
// - RuleCheckMessage: the message of the first failed check of one record's rule, empty when
//   it passes (the fixed-value trial on the server is dvdatagen.h's CheckFixedValue).
// - TDataGenRandom: the random source of one run, seeded once; tests pass a scripted one.
// - TRowValue + ColumnValue: the value of one column in row n (rules 1 to 6 and 8; rules 9 and
//   10 through TRowSources, which the run supplies), NullPar included.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

enum TSetType : uint8_t {
    stNone = 0,          // "未指定": NULL
    stSequence = 1,      // "連番"
    stDateSequence = 2,  // "連番(日付)"
    stRandomNumber = 3,  // "乱数値(数値)"
    stRandomString = 4,  // "乱数値(文字)"
    stRandomDate = 5,    // "乱数値(日時)"
    stPickList = 6,      // "選択値"
    stFixed = 7,         // "固定値": SQL text written into the INSERT itself
    stTemplate = 8,      // "テンプレート": words of two word files
    stLink = 9,          // "リンクテーブル値"
    stParent = 10,       // "親テーブル値"
    stIdentity = 11,     // "IDENTITY": left out of the INSERT
};
inline constexpr int SetTypeCount = 12;

// The name of a rule kind; empty for a value outside 0..11.
QString SetTypeName(int setType);
// The kind of a name; -1 for an unknown name.
int SetTypeByName(const QString &name);

// Kinds of random string (StrType), as the editor lists them.
enum TStrType : int32_t {
    strLetters = 0,   // "英字のみ"
    strDigits = 1,    // "数字のみ"
    strAlnum = 2,     // "英数字"
    strFullWidth = 3, // "全角文字"
    strUrl = 4,       // "URL"
    strMail = 5,      // "メールアドレス"
    strPhone = 6,     // "電話番号"
    strPostal = 7,    // "郵便番号"
};
const QStringList &StrTypeNames();
// DateType 0 "日時 ( 時刻はランダムにセット )", 1 "日付のみ ( 時刻は 0 時固定 )".
const QStringList &DateTypeNames();

struct TColParams
{
    // From the catalog.
    QString ColumnName;      // "NAME"
    QString DataType;        // upper case
    int32_t Length = 0;      // CHAR/NCHAR/BINARY/VARCHAR/NVARCHAR/VARBINARY; 8000 for (max)
    bool IsLong = false;     // TEXT, NTEXT, VARCHAR(max), NVARCHAR(max)
    bool NotNull = false;
    bool IsIdentity = false;
    QString DefaultText;

    // The rule (settings-file attribute in quotes).
    uint8_t SetType = stNone;   // "SETTYPE"
    int32_t NullPar = 0;        // "NULLPAR", percent 0..100
    long double NumFrom = 0;    // "NUMFROM": sequence start; random lower bound
    long double NumTo = 0;      // "NUMTO": random upper bound (never drawn); 0 = none
    long double Marume = 0;     // "MARUME": sequence increment; random rounding unit; 0 = none
    int32_t StrType = 0;        // "STRTYPE"
    bool StrFull = false;       // "STRFULL": sequence zero fill; random string of full length
    QString StrDigit;           // "STRDIGIT": maximum random-string length as typed
    QString StrPrefix;          // "STRPREFIX"
    bool FlgPrefix = false;     // "FLGPREFIX"
    int32_t DateType = 0;       // "DATETYPE": 0 random time of day, 1 date only
    QDateTime DateFrom;         // "DATEFROM"; a null QDateTime is the date 0
    QDateTime DateTo;           // "DATETO"
    QStringList Variable;       // "VARIABLE": fixed-value lines or pick-list entries
    QString Temp1;              // "TEMP1": first word file (no folder, no extension)
    QStringList Words1;         //   its words, read when the INSERT is built
    QString Temp2;              // "TEMP2"
    QStringList Words2;
    QString TempSep;            // "TEMPSEP"
    QString LinkOwner;          // "LINKOWNER"
    QString LinkTable;          // "LINKTABLE"
    QString LinkColumn;         // "LINKCOLUMN": link column; for rule 10 the parent's column
    int32_t LinkQueryIndex = 0; // set by the link cursors
    int32_t LinkFieldIndex = 0;

    // Every rule field back to 0, off or empty (the catalog fields stay).
    void ClearRule();
};

using TColParamsList = std::vector<TColParams>;

// The records of the generator window's target, in catalog order.
extern TColParamsList ColParams;

bool IsNumericType(const QString &dataType); // BIT INT SMALLINT TINYINT BIGINT DECIMAL NUMERIC
                                             // FLOAT REAL MONEY SMALLMONEY
bool IsDateType(const QString &dataType);    // DATETIME DATE DATETIME2 SMALLDATETIME
bool IsStringType(const QString &dataType);  // CHAR NCHAR VARCHAR NVARCHAR TEXT NTEXT
bool IsNationalType(const QString &dataType); // NCHAR NVARCHAR NTEXT

// What the default rules and the rule offer depend on besides the record.
struct TKeyColumns
{
    bool ParentMode = false;
    QStringList PrimaryKey;       // primary-key columns
    QStringList Unique;           // unique-constraint and index key columns
    QStringList ForeignKey;       // the one-column foreign key that found the parent table
    QStringList ReferencedKey;    // the parent's referenced key column
    QStringList ParentColumns;    // the parent table's columns
    bool IsKey(const QString &column) const; // primary key or unique
};

// Gives every record its default rule. `now` is the start date of date sequences.
void SetDefaultRules(TColParamsList &columns, const TKeyColumns &keys, const QDateTime &now);
void SetDefaultRule(TColParams &column, const TKeyColumns &keys, const QDateTime &now);

// The rule names offered for the column, in the order of the editor's list.
QStringList OfferedRules(const TColParams &column, const TKeyColumns &keys);

// A number in general format with at most `digits` significant digits ("1", "0.5", "1E20").
QString GeneralText(long double value, int digits = 15);
// A number as the rule editor's number edits and the parameter text show it: general format
// with up to 18 significant digits, empty for 0.
QString NumberEditText(long double value);

// The "パラメータ" text of a record ("1～100(5) NULL20%", "A + 1(1)", "英字のみ").
QString ParameterText(const TColParams &column);

// The first failed check of the record's rule (a message of the rule editor), or empty.
QString RuleCheckMessage(const TColParams &column);

// The random source of one run: seeded once when it is made, never per value.
class TDataGenRandom
{
public:
    TDataGenRandom();
    explicit TDataGenRandom(uint64_t seed);
    virtual ~TDataGenRandom() = default;
    // 0 .. k-1; 0 for k <= 0.
    virtual int Random(int k);
    // [0, 1).
    virtual double RandomFloat();

private:
    std::mt19937_64 m_engine;
};

// The date 0 of the records (30 December 1899), what a null DateFrom or DateTo stands for.
QDateTime DateZero();

// A date and time of a generated row as it is written (held without a time zone, so that
// making one costs no time-zone lookup).
QDateTime WallClock(const QDate &date, const QTime &time);

// One value of a row: NULL (bound as an integer NULL), a text or a date-time (a WallClock).
struct TRowValue
{
    enum Kind { Null, Text, DateTime };
    Kind kind = Null;
    QString text;
    QDateTime dateTime;
    static TRowValue null() { return {}; }
    static TRowValue ofText(const QString &t) { return {Text, t, {}}; }
    static TRowValue ofDate(const QDateTime &d) { return {DateTime, {}, d}; }
    bool operator==(const TRowValue &o) const = default;
};

// Where rules 9 and 10 read their values.
struct TRowSources
{
    // Field `field` of link query `query` in its current row; empty for an empty link table.
    std::function<QString(int query, int field)> LinkValue;
    // The current parent row's value of the parent column `column`.
    std::function<QString(const QString &column)> ParentValue;
};

// The value of the column for row n (from 0), NULL ratio included. Rules 7 and 11 have no
// parameter and give Null; callers skip them.
TRowValue ColumnValue(const TColParams &column, int n, TDataGenRandom &random,
                      const TRowSources &sources = {});
// The value of rule 4 (a random string of the record's kind).
QString RandomString(const TColParams &column, TDataGenRandom &random);
