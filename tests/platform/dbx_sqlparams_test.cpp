// Parameter markers and the literals put in their place.
#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/sqlparams.h"

#include <gtest/gtest.h>

namespace {

// Creates one parameter per distinct marker name, lets fill set the values, then rebuilds the text
// with literals.
QString substituted(const QString &sql, const std::function<void(Params &)> &fill)
{
    const QList<sqlparams::Marker> markers = sqlparams::scan(sql);
    Params params;
    for (const QString &name : sqlparams::names(markers))
        params.add(name);
    fill(params);
    return sqlparams::substitute(sql, markers, params);
}

} // namespace

TEST(DbxSqlParams, MarkersOutsideQuotesBracketsAndComments)
{
    const QString sql = "select ':A', N'it''s :B', \"q:C\", [x:D], [a]]:E] -- :F\n"
                        "/* :G /* :H */ :I */ GRANT SELECT ON SCHEMA::dbo, :J, :j, :K_1";
    // Names match case-insensitively, and the first spelling, J, is kept.
    EXPECT_EQ(sqlparams::names(sqlparams::scan(sql)), QStringList({"J", "K_1"}));
    // scan gives one marker per occurrence, while names gives one per parameter.
    EXPECT_EQ(sqlparams::scan(sql).size(), 3); // :J and :j are one parameter
}

TEST(DbxSqlParams, TypedLiterals)
{
    struct Case
    {
        std::function<void(Param &)> set;
        QString literal;
    };
    // Strings become N'…' with quotes doubled, so injected text stays inside the literal. Floats
    // keep 17 significant digits (0.1 gives 0.10000000000000001), and bytes become 0x hex.
    const QList<Case> cases = {
        {[](Param &p) { p.setAsString("O'Brien]; drop table t --"); },
         "N'O''Brien]; drop table t --'"},
        {[](Param &p) { p.setAsWideString("日本😀"); }, "N'日本😀'"},
        {[](Param &p) {
             // setNull after a value gives NULL, whatever was set before.
             p.setAsString("x");
             p.setNull();
         },
         "NULL"},
        {[](Param &p) { p.setAsInteger(-42); }, "-42"},
        {[](Param &p) { p.setAsLargeInt(9223372036854775807LL); }, "9223372036854775807"},
        {[](Param &p) { p.setAsBoolean(true); }, "1"},
        {[](Param &p) { p.setAsFloat(0.1); }, "0.10000000000000001"},
        {[](Param &p) { p.setAsDecimal("-12345678901234567890.0123456789"); },
         "-12345678901234567890.0123456789"},
        {[](Param &p) { p.setAsDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6))); },
         "'2024-01-02T03:04:05.006'"},
        {[](Param &p) { p.setAsDate(QDate(2024, 12, 31)); }, "'20241231'"},
        {[](Param &p) { p.setAsBytes(QByteArray("\x01\xAB", 2)); }, "0x01AB"},
        {[](Param &p) { p.setValue(QVariant(qint64(5))); }, "5"},
        {[](Param &p) { p.setValue(QVariant(QString("a'b"))); }, "N'a''b'"},
        // NUL cannot stand in the batch text: it is joined in as NCHAR(0).
        {[](Param &p) { p.setAsWideString(QString::fromUtf16(u"ab\0c'd", 6)); },
         "N'ab' + NCHAR(0) + N'c''d'"},
        {[](Param &p) { p.setAsWideString(QString::fromUtf16(u"\0\0x\0", 4)); },
         "NCHAR(0) + NCHAR(0) + N'x' + NCHAR(0)"},
        {[](Param &p) { p.setValue(QVariant(QString(1, QChar(0)))); }, "NCHAR(0)"},
        {[](Param &p) { p.setAsWideString(QString()); }, "N''"},
    };
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Param p("P");
        cases[i].set(p);
        EXPECT_EQ(sqlparams::literal(p), cases[i].literal);
    }
}

TEST(DbxSqlParams, ValuesWithoutASafeLiteralAreRefused)
{
    // The explicit data type decides how literal checks and formats the value.
    const auto typed = [](FieldType type, const QVariant &value) {
        Param p("P");
        p.setDataType(type);
        p.setValue(value);
        return p;
    };
    // Refused cases: text that is not a number, infinity, values out of range (2^40 for a 32-bit
    // int, 40000 above smallint's 32767, twenty nines above the 64-bit maximum), a fraction for an
    // integer, invalid dates and times, and lone surrogates.
    const QList<Param> refused = {
        typed(FieldType::Decimal, QString("1; drop table t")),
        typed(FieldType::Integer, QString("1 or 1=1")),
        typed(FieldType::Float, std::numeric_limits<double>::infinity()),
        typed(FieldType::Float, QString("abc")),
        typed(FieldType::Integer, qint64(1) << 40), // int is 32 bits
        typed(FieldType::SmallInt, 40000),
        typed(FieldType::LargeInt, QString("99999999999999999999")),
        typed(FieldType::Integer, 1.5),
        typed(FieldType::DateTime, QDateTime(QDate(2023, 2, 30), QTime(0, 0))),
        typed(FieldType::Date, QDate(2023, 13, 1)),
        typed(FieldType::Time, QTime(25, 0)),
        typed(FieldType::WideString, QString(1, QChar(0xD800)) + "x"), // lone high surrogate
        typed(FieldType::String, QString("a") + QChar(0xDC00)),        // lone low surrogate
    };
    for (int i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(sqlparams::literal(refused[i]), EDatabaseError);
    }
    // Within range and paired: accepted.
    EXPECT_EQ(sqlparams::literal(typed(FieldType::Integer, qint64(-2147483648LL))), "-2147483648");
    // Surrounding spaces are trimmed, and -32768 is smallint's minimum.
    EXPECT_EQ(sqlparams::literal(typed(FieldType::SmallInt, QString(" -32768 "))), "-32768");
    EXPECT_EQ(sqlparams::literal(typed(FieldType::WideString, QString::fromUtf8("😀"))),
              QString::fromUtf8("N'😀'"));
}

TEST(DbxSqlParams, SubstitutionKeepsTheRestOfTheText)
{
    // The space added in "x - -1" keeps the minus sign and the negative literal from forming a --
    // comment. The quoted and commented :V stay as they are.
    EXPECT_EQ(substituted("select x -:V, ':V' -- :V\n, :V",
                          [](Params &p) { p.paramByName("V").setAsInteger(-1); }),
              "select x - -1, ':V' -- :V\n, -1");
    // After clear, :A has no parameter, so substitute throws.
    EXPECT_THROW(substituted("select :A", [](Params &p) { p.clear(); }), EDatabaseError);
}
