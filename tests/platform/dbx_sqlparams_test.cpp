// Parameter markers and the literals put in their place.
#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/sqlparams.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(sqlparams::names(sqlparams::scan(sql)), QStringList({"J", "K_1"}));
    EXPECT_EQ(sqlparams::scan(sql).size(), 3); // :J and :j are one parameter
}

TEST(DbxSqlParams, TypedLiterals)
{
    struct Case
    {
        std::function<void(Param &)> set;
        QString literal;
    };
    const QList<Case> cases = {
        {[](Param &p) { p.setAsString("O'Brien]; drop table t --"); },
         "N'O''Brien]; drop table t --'"},
        {[](Param &p) { p.setAsWideString("日本😀"); }, "N'日本😀'"},
        {[](Param &p) {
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
    Param decimal("D");
    decimal.setAsDecimal("1; drop table t");
    EXPECT_THROW(sqlparams::literal(decimal), EDatabaseError);
    Param number("N");
    number.setDataType(FieldType::Integer);
    number.setValue(QString("1 or 1=1"));
    EXPECT_THROW(sqlparams::literal(number), EDatabaseError);
    Param infinite("F");
    infinite.setAsFloat(std::numeric_limits<double>::infinity());
    EXPECT_THROW(sqlparams::literal(infinite), EDatabaseError);
}

TEST(DbxSqlParams, SubstitutionKeepsTheRestOfTheText)
{
    EXPECT_EQ(substituted("select x -:V, ':V' -- :V\n, :V",
                          [](Params &p) { p.paramByName("V").setAsInteger(-1); }),
              "select x - -1, ':V' -- :V\n, -1");
    EXPECT_THROW(substituted("select :A", [](Params &p) { p.clear(); }), EDatabaseError);
}
