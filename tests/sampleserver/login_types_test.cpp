// Login and the values of every column type, read back through FreeTDS db-lib.

#include "serverfixture.h"

#include <QDateTime>

using sample::Column;

// The user name is matched without regard to case, so "SA" logs in. The password is matched with
// case, so "SA" is refused. An unknown database also refuses the login.
TEST_F(SampleServerTest, LoginChecksUserPasswordAndDatabase)
{
    struct Case
    {
        QString user, password, database;
        bool ok;
        QList<int> numbers; // messages of a failed login
    };
    const QList<Case> cases = {
        {"sa", "sa", "", true, {}},
        {"SA", "sa", "msdb", true, {}},
        {"sa", "SA", "", false, {18456}},
        {"bob", "sa", "", false, {18456}},
        {"sa", "sa", "NoSuchDb", false, {4060, 18456}},
    };
    for (const Case &c : cases) {
        DbClient client;
        const bool ok = client.connect(port, c.user, c.password, c.database);
        EXPECT_EQ(ok, c.ok) << c.user.toStdString() << "/" << c.password.toStdString();
        if (!ok) {
            QList<int> numbers;
            // lastMessages holds the messages gathered during the failed connect, in the order
            // they arrived.
            for (const ClientMessage &m : client.lastMessages())
                numbers << m.number;
            // Order counts here: a bad database gives 4060 first and then the 18456 login failure.
            EXPECT_EQ(numbers, c.numbers);
            // The final message quotes the user name exactly as the client sent it, e.g. 'bob' or
            // 'sa'.
            EXPECT_EQ(client.lastMessages().last().text,
                      QStringLiteral("Login failed for user '%1'.").arg(c.user));
            EXPECT_EQ(client.lastMessages().last().severity, 14);
        }
    }
    // Every attempt is logged once, accepted or refused, so the list has one entry per case in
    // case order. Index 1 is the accepted "SA" login and index 2 the refused password.
    const QList<sample::Login> logins = server.logins();
    ASSERT_EQ(logins.size(), cases.size());
    EXPECT_EQ(logins[0].appName, "sampleserver test");
    EXPECT_EQ(logins[0].tdsVersion, 0x74000004u);
    EXPECT_TRUE(logins[1].accepted);
    EXPECT_FALSE(logins[2].accepted);
}

// Every type gets one column, with a row of values and a row of NULLs. Each value must read back
// through db-lib's string conversion as the expected text.
TEST_F(SampleServerTest, EveryTypeRoundTripsThroughFreeTds)
{
    struct Case
    {
        QString type;
        QVariant value;
        QString expected;
    };
    const QString nonBmp = QString::fromUtf8("日本語\xF0\x9F\x98\x80");
    // Several expectations show conversion by the column type. numeric(5,2) cuts 3.14159 to 3.14.
    // smalldatetime rounds 13:45:40 up to 13:46:00. datetime2(2) turns 678 ms into .68. time
    // values read back on 1900-01-01. datetimeoffset shows the +09:00 offset as +540 minutes.
    // char(5) and nchar(3) pad with blanks. binary(4) pads 0x01 with zero bytes to 0x01000000.
    const QList<Case> cases = {
        {"int", qint64(-2147483647 - 1), "-2147483648"},
        {"bigint", qint64(9223372036854775807LL), "9223372036854775807"},
        {"smallint", qint64(-5), "-5"},
        {"tinyint", qint64(255), "255"},
        {"bit", true, "1"},
        {"decimal(38,10)", "-1234567890123456789012345678.0123456789",
         "-1234567890123456789012345678.0123456789"},
        {"decimal(18,4)", 12.5, "12.5000"},
        {"numeric(5,2)", "3.14159", "3.14"},
        {"money", "922337203685477.5807", "922337203685477.5807"},
        {"smallmoney", "-214748.3648", "-214748.3648"},
        {"float", -2.5, "-2.5"},
        {"real", 0.25, "0.25"},
        {"datetime", "2024-02-29 13:45:10.997", "2024-02-29 13:45:10.997000000"},
        {"smalldatetime", "2024-02-29 13:45:40", "2024-02-29 13:46:00.000000000"},
        {"date", QDate(1, 1, 1), "0001-01-01 00:00:00.000000000"},
        {"time(7)", "23:59:59.9999999", "1900-01-01 23:59:59.999999900"},
        {"time(0)", QTime(8, 30, 15), "1900-01-01 08:30:15.000000000"},
        {"datetime2(7)", "2024-01-02 03:04:05.1234567", "2024-01-02 03:04:05.123456700"},
        {"datetime2(2)", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678)),
         "2024-01-02 03:04:05.680000000"},
        {"datetimeoffset(3)", "2024-01-02 03:04:05.123+09:00",
         "2024-01-02 03:04:05.123000000 +540"},
        {"char(5)", "ab", "ab   "},
        {"varchar(10)", QString::fromUtf8("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9")},
        {"nchar(3)", QString::fromUtf8("日"), QString::fromUtf8("日  ")},
        {"nvarchar(20)", nonBmp, nonBmp},
        {"nvarchar(20)", "", ""},
        {"nvarchar(max)", nonBmp, nonBmp},
        {"varchar(max)", "plain", "plain"},
        {"text", "some text", "some text"},
        {"ntext", nonBmp, nonBmp},
        {"image", "0x0102", "0x0102"},
        {"binary(4)", "0x01", "0x01000000"},
        {"varbinary(10)", QByteArray("\x00\xff", 2), "0x00FF"},
        {"varbinary(max)", QByteArray("abc"), "0x616263"},
        {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
         "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"xml", QString::fromUtf8("<a>日本</a>"), QString::fromUtf8("<a>日本</a>")},
        // db-lib hands out the base type's data as it is: no conversion of variants.
        {"sql_variant", qint64(7), "variant 0x07000000"},
        {"sql_variant", "abc", "variant 0x616263"},
    };
    // Columns are named c0, c1, … by position. Each case adds its value to the first row and a
    // NULL to the second.
    QList<Column> columns;
    QVariantList values, nulls;
    for (const Case &c : cases) {
        columns << Column{"c" + QString::number(columns.size()), c.type};
        values << c.value;
        nulls << QVariant();
    }
    answer("^select everything$", columns, {values, nulls});

    DbClient client;
    connect(client);
    // The text size is raised first so the (max), text, ntext and image values are not cut; the
    // large-values test shows the limit cuts them otherwise.
    client.exec("set textsize 2147483647");
    const Outcome o = client.exec("select everything");
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.sets.size(), 1);
    ASSERT_EQ(o.sets[0].rows.size(), 2);
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(o.sets[0].rows[0][i], cases[i].expected) << cases[i].type.toStdString();
        EXPECT_EQ(o.sets[0].rows[1][i], kNull) << cases[i].type.toStdString();
        EXPECT_EQ(o.sets[0].columns[i], columns[i].name);
    }
    // One done count is expected, covering the single set's two rows.
    EXPECT_EQ(o.counts, QList<qint64>{2});
}

// The rule gives no rows but asks for 100000, so the server generates them. Row n (1-based) holds
// n in int and guid, "row n" in text, and 2000-01-01 plus n seconds in datetime. The date column
// gets 2000-01-01 plus n days. Row 7 thus has 7.07 in decimal, "row" cut to char(3), and
// 0x00000007 in varbinary.
TEST_F(SampleServerTest, GeneratedRowsFollowTheDocumentedPattern)
{
    sample::Answer a;
    // The ResultSet's third field is 0 in the fixture's answer(), which uses the given rows. Here
    // it asks for 100000 generated rows.
    a.resultSets << sample::ResultSet{{{"id", "int"},
                                       {"name", "nvarchar(50)"},
                                       {"at", "datetime"},
                                       {"amount", "decimal(18,4)"},
                                       {"ratio", "float"},
                                       {"code", "char(3)"},
                                       {"day", "date"},
                                       {"guid", "uniqueidentifier"},
                                       {"bin", "varbinary(8)"}},
                                      {},
                                      100000};
    // The pattern "generated" has no anchors, so it matches anywhere in "select * from generated".
    // false marks the rule as one for batches rather than RPCs.
    server.addRule({"generated", {}, false, {a}});
    DbClient client;
    connect(client);
    const Outcome o = client.exec("select * from generated");
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.sets.size(), 1);
    ASSERT_EQ(o.sets[0].rows.size(), 100000);
    EXPECT_EQ(o.counts, QList<qint64>{100000});
    EXPECT_EQ(o.sets[0].rows[6],
              (QStringList{"7", "row 7", "2000-01-01 00:00:07.000000000", "7.0700", "7.5", "row",
                           "2000-01-08 00:00:00.000000000", "00000000-0000-0000-0000-000000000007",
                           "0x00000007"}));
    EXPECT_EQ(o.sets[0].rows[99999][1], "row 100000");
    // 100000 seconds after 2000-01-01 00:00:00 is 1 day, 3 h, 46 min and 40 s, which gives
    // 2000-01-02 03:46:40.
    EXPECT_EQ(o.sets[0].rows[99999][2], "2000-01-02 03:46:40.000000000");
}

TEST_F(SampleServerTest, LargeValuesArriveWholeUnderTextSize)
{
    // Both values are far larger than the text size a fresh connection has, so the first read must
    // come back shorter.
    const QString big(1024 * 1024, QChar(0x3042)); // 1 Mi characters
    const QByteArray blob(1024 * 1024, '\x5A');
    answer("^select big$", {{"s", "nvarchar(max)"}, {"b", "varbinary(max)"}}, {{big, blob}});

    DbClient client;
    connect(client);
    // No SET TEXTSIZE has been sent on this connection yet, so the default limit applies to the
    // nvarchar(max) value.
    const Outcome cut = client.exec("select big");
    ASSERT_TRUE(cut.ok);
    EXPECT_LT(cut.sets[0].rows[0][0].size(), big.size()) << "TEXTSIZE must limit (max) values";

    client.exec("SET TEXTSIZE 2147483647");
    const Outcome whole = client.exec("select big");
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.sets[0].rows[0][0], big);
    // Each byte 0x5A becomes "5A", so the expected text is "0x" followed by 2 Mi hex digits.
    EXPECT_EQ(whole.sets[0].rows[0][1], "0x" + QString("5A").repeated(blob.size()));
}

// For each packet size, the client must report the same size back. The server's login record must
// also hold it. A generated set of 20000 rows must arrive whole, so it spans many packets of that
// size.
TEST_F(SampleServerTest, HonoursTheRequestedPacketSize)
{
    sample::Answer a;
    a.resultSets << sample::ResultSet{{{"name", "nvarchar(50)"}}, {}, 20000};
    server.addRule({"generated", {}, false, {a}});
    for (int size : {4096, 8192, 32767}) {
        DbClient client;
        ASSERT_TRUE(client.connect(port, "sa", "sa", {}, size));
        EXPECT_EQ(dbgetpacket(client.proc()), size);
        EXPECT_EQ(server.logins().last().packetSize, size);
        const Outcome o = client.exec("select generated");
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.sets[0].rows.size(), 20000);
        EXPECT_EQ(o.sets[0].rows.last()[0], "row 20000");
    }
}
