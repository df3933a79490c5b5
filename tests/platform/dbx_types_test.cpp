// Every SQL Server type through the FreeTDS driver: the field kind and the value as read.
// db-lib delivers every character type as UTF-8 text without telling narrow from wide, and
// xml like text, so those share the wide kinds.
#include "sampleserverfixture.h"

#include "platform/dbx/field.h"

namespace {

// One column of the all-types row: the SQL type text, the value the sample server sends, the field
// kind expected and the text asString() must return.
struct TypeCase
{
    // Used both as the column type of the answer and as the trace label of a failing case.
    const char *type;
    QVariant sent;
    // Compared by name through fieldTypeName.
    FieldType kind;
    QString text; // asString()
};

} // namespace

// Adds nothing to SampleServerFixture.
class DbxTypes : public SampleServerFixture
{};

TEST_F(DbxTypes, EachTypeMapsToItsKindAndKeepsItsValue)
{
    // Notable reads: tinyint and smallint both give SmallInt, char(3) pads "ab" to "ab ",
    // smalldatetime gains ".000", datetimeoffset gets a space before its offset, and bytes read as
    // 0x plus upper-case hex. The int minimum is written as -2147483647 - 1 because 2147483648
    // alone does not fit an int.
    const QList<TypeCase> cases = {
        {"tinyint", qint64(255), FieldType::SmallInt, "255"},
        {"smallint", qint64(-32768), FieldType::SmallInt, "-32768"},
        {"int", qint64(-2147483647 - 1), FieldType::Integer, "-2147483648"},
        {"bigint", qint64(9223372036854775807LL), FieldType::LargeInt, "9223372036854775807"},
        {"bit", qint64(1), FieldType::Boolean, "1"},
        {"float", 0.1, FieldType::Float, "0.1"},
        {"real", 1.5, FieldType::Float, "1.5"},
        {"decimal(38,10)", QString("-1234567890123456789012345678.0123456789"), FieldType::Decimal,
         "-1234567890123456789012345678.0123456789"},
        {"numeric(5,2)", QString("123.40"), FieldType::Decimal, "123.40"},
        {"decimal(10,0)", QString("-42"), FieldType::Decimal, "-42"},
        {"numeric(5,4)", QString("-0.0500"), FieldType::Decimal, "-0.0500"},
        {"money", QString("-922337203685477.5808"), FieldType::Currency, "-922337203685477.5808"},
        {"smallmoney", QString("12.3400"), FieldType::Currency, "12.3400"},
        {"datetime", QString("2024-02-29 23:59:59.997"), FieldType::DateTime,
         "2024-02-29 23:59:59.997"},
        {"smalldatetime", QString("2024-02-29 10:11:00"), FieldType::DateTime,
         "2024-02-29 10:11:00.000"},
        {"date", QString("0001-01-01"), FieldType::Date, "0001-01-01"},
        {"date", QString("9999-12-31"), FieldType::Date, "9999-12-31"},
        {"datetime", QString("1753-01-01 00:00:00.000"), FieldType::DateTime,
         "1753-01-01 00:00:00.000"},
        {"time(7)", QString("12:34:56.1234567"), FieldType::Time, "12:34:56.1234567"},
        {"datetime2(7)", QString("9999-12-31 23:59:59.9999999"), FieldType::DateTime2,
         "9999-12-31 23:59:59.9999999"},
        {"datetime2(3)", QString("2001-02-03 04:05:06.789"), FieldType::DateTime2,
         "2001-02-03 04:05:06.789"},
        {"datetimeoffset(7)", QString("2024-01-02 03:04:05.1234567+09:00"),
         FieldType::DateTimeOffset, "2024-01-02 03:04:05.1234567 +09:00"},
        {"datetimeoffset(0)", QString("2024-03-01 00:30:00-05:00"), FieldType::DateTimeOffset,
         "2024-03-01 00:30:00 -05:00"},
        {"char(3)", QString("ab"), FieldType::WideString, "ab "},
        {"varchar(20)", QString("plain"), FieldType::WideString, "plain"},
        {"nchar(2)", QString("日本"), FieldType::WideString, "日本"},
        {"nvarchar(20)", QString("日本語😀"), FieldType::WideString, "日本語😀"},
        {"varchar(max)", QString("long"), FieldType::WideMemo, "long"},
        {"nvarchar(max)", QString("長い"), FieldType::WideMemo, "長い"},
        {"text", QString("t"), FieldType::WideMemo, "t"},
        {"ntext", QString("ｎ"), FieldType::WideMemo, "ｎ"},
        {"xml", QString("<a b=\"1\"/>"), FieldType::WideMemo, "<a b=\"1\"/>"},
        {"binary(2)", QByteArray("\x01\x02", 2), FieldType::Bytes, "0x0102"},
        {"varbinary(10)", QByteArray("\xAB", 1), FieldType::Bytes, "0xAB"},
        {"varbinary(max)", QByteArray("\x00\xFF", 2), FieldType::Blob, "0x00FF"},
        {"image", QByteArray("\x10", 1), FieldType::Blob, "0x10"},
        {"uniqueidentifier", QString("6F9619FF-8B86-D011-B42D-00C04FC964FF"), FieldType::Guid,
         "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        // A sql_variant arrives without its base type: text reads as text.
        {"sql_variant", QString("9.00.3042.00"), FieldType::Variant, "9.00.3042.00"},
    };
    QList<sample::Column> columns;
    QVariantList row;
    // Case i becomes column c{i} of one row, so a single query covers every type and field i
    // matches case i.
    for (int i = 0; i < cases.size(); ++i) {
        columns.append({QStringLiteral("c%1").arg(i), QString::fromLatin1(cases[i].type)});
        row.append(cases[i].sent);
    }
    server().addRule(answerRows("select all_types", columns, {row}));
    TdvSQLQuery &q = query("select all_types");
    ASSERT_EQ(q.fieldCount(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].type);
        const Field &f = q.field(i);
        // Comparing names makes a mismatch print names instead of enum values.
        EXPECT_EQ(fieldTypeName(f.dataType()), fieldTypeName(cases[i].kind));
        EXPECT_FALSE(f.isNull());
        EXPECT_EQ(f.asString(), cases[i].text);
    }
}

TEST_F(DbxTypes, NullIsToldFromEmpty)
{
    // Row one holds empty text, empty bytes and zero; row two holds only nulls.
    server().addRule(answerRows("select nulls",
                                {{"a", "nvarchar(10)"},
                                 {"b", "varchar(10)"},
                                 {"c", "varbinary(10)"},
                                 {"d", "int"},
                                 {"e", "nvarchar(max)"}},
                                {{QString(""), QString(""), QByteArray(""), qint64(0), QString("")},
                                 {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}}));
    TdvSQLQuery &q = query("select nulls");
    for (int i = 0; i < q.fieldCount(); ++i) {
        SCOPED_TRACE(i);
        // Empty and zero values are real values, not null.
        EXPECT_FALSE(q.field(i).isNull());
        EXPECT_TRUE(q.field(i).value().isValid());
    }
    EXPECT_EQ(q.field(0).value().toString(), "");
    q.next();
    for (int i = 0; i < q.fieldCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(q.field(i).isNull());
        // A null reads as "" just like an empty value, so only isNull() tells them apart.
        EXPECT_EQ(q.field(i).asString(), "");
    }
}

TEST_F(DbxTypes, ExactValuesStayExact)
{
    // 38 digits exceed what a double keeps, and -9007199254740993 is -(2^53 + 1), one past the
    // integers a double holds exactly.
    server().addRule(answerRows(
        "select exact", {{"d", "decimal(38,10)"}, {"t", "datetime2(7)"}, {"b", "bigint"}},
        {{QString("1234567890123456789012345678.9999999999"),
          QString("2024-01-02 03:04:05.1234567"), qint64(-9007199254740993LL)}}));
    TdvSQLQuery &q = query("select exact");
    // asDecimalText keeps every digit, scale included.
    EXPECT_EQ(q.fieldByName("d").asDecimalText(), "1234567890123456789012345678.9999999999");
    EXPECT_EQ(q.fieldByName("d").precision(), 38);
    EXPECT_EQ(q.fieldByName("d").scale(), 10);
    EXPECT_EQ(q.fieldByName("t").asString(), "2024-01-02 03:04:05.1234567");
    // asDateTime keeps only milliseconds, so .1234567 becomes 123 ms, while asString above keeps
    // all seven digits.
    EXPECT_EQ(q.fieldByName("t").asDateTime(),
              QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 123), Qt::UTC));
    EXPECT_EQ(q.fieldByName("b").asInt64(), -9007199254740993LL);
}

TEST_F(DbxTypes, OneMegabyteValuesArriveWhole)
{
    QString text;
    // 524288 characters cycling through 80 code points from あ.
    for (int i = 0; i < 1024 * 1024 / 2; ++i)
        text.append(QChar(u'あ' + i % 80));
    // The emoji adds a surrogate pair, so the text ends outside the BMP at 524290 UTF-16 units.
    text.append(QString::fromUtf8("😀"));
    QByteArray bytes(1024 * 1024, '\0');
    // With a pattern of period 251, a chunk lost or shifted by a power of two would not compare
    // equal.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    server().addRule(answerRows("select big", {{"t", "nvarchar(max)"}, {"b", "varbinary(max)"}},
                                {{text, bytes}}));
    TdvSQLQuery &q = query("select big");
    // Sizes are checked first, so a cut value fails showing its length.
    EXPECT_EQ(q.field(0).asString().size(), text.size());
    EXPECT_TRUE(q.field(0).asString() == text);
    EXPECT_EQ(q.field(1).asBytes().size(), bytes.size());
    EXPECT_TRUE(q.field(1).asBytes() == bytes);
}
