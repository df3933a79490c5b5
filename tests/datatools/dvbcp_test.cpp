// The commands of the bulk copy utility: switches, login, names, the format file and the
// display form.
#include "datatools/dvbcp.h"

#include <gtest/gtest.h>

TEST(BcpCommandTest, CommonSwitchesInOrderOnlyWhenGiven)
{
    TBcpSwitches defaults;
    defaults.Errors = "50";
    defaults.PacketSize = "4096";
    defaults.Server = " 127.0.0.1:1433 ";
    // Only switches with a value appear, in a fixed order; -T 2147483647 is present in both calls,
    // and the server is trimmed.
    EXPECT_EQ(BcpCommonArguments(defaults),
              (QStringList{"-m", "50", "-A", "4096", "-T", "2147483647", "-S", "127.0.0.1:1433"}));

    // The fields run in this order: error file, first row, last row, max errors, batch size,
    // packet size, server, as the output below shows.
    TBcpSwitches all{"/tmp/bad file.txt", "2", "10", "5", "100", "8192", "srv"};
    EXPECT_EQ(BcpCommonArguments(all),
              (QStringList{"-e", "/tmp/bad file.txt", "-F", "2", "-L", "10", "-m", "5", "-b", "100",
                           "-A", "8192", "-T", "2147483647", "-S", "srv"}));

    // A comma before the port becomes a colon; a backslash instance name stays as it is.
    EXPECT_EQ(BcpServerName(" db1,1433 "), "db1:1433");
    EXPECT_EQ(BcpServerName("db1\\SQL2005"), "db1\\SQL2005");
}

TEST(BcpCommandTest, LoginPutsThePasswordOnStandardInputOnly)
{
    // The password goes to standard input with a newline after -P -, so it never appears among the
    // arguments.
    const TBcpLogin login = BcpLogin(false, " sa ", "p w;$(x)");
    EXPECT_EQ(login.Arguments, (QStringList{"-U", "sa", "-P", "-"}));
    EXPECT_EQ(login.Input, QByteArray("p w;$(x)\n"));
    // Integrated login, or a blank user, gives neither arguments nor input.
    for (const TBcpLogin &integrated : {BcpLogin(true, "sa", "pw"), BcpLogin(false, "  ", "pw")}) {
        EXPECT_TRUE(integrated.Arguments.isEmpty());
        EXPECT_TRUE(integrated.Input.isEmpty());
    }
}

TEST(BcpCommandTest, NamesStayWholeAndFilesStayInTheirFolder)
{
    // Each part is bracketed with inner ] doubled, and spaces are kept.
    EXPECT_EQ(BcpObjectName({"Sales DB", "dbo", "Order ]Details"}),
              "[Sales DB].[dbo].[Order ]]Details]");
    // Slashes become underscores, so the dots cannot lead out of the folder.
    EXPECT_EQ(BcpFileName("SalesDB.dbo.../../x"), "SalesDB.dbo..._.._x");
    // Arguments with spaces, brackets or quotes are single-quoted, with a quote written as '\'';
    // plain arguments stay bare.
    EXPECT_EQ(
        BcpCommandText("/usr/bin/freebcp", {"[S].[dbo].[a b]", "out", "/tmp/it's.dat", "-m", "50"}),
        "/usr/bin/freebcp '[S].[dbo].[a b]' out '/tmp/it'\\''s.dat' -m 50");
}

TEST(BcpCommandTest, ServerErrorsInTheOutputCountAsFailure)
{
    // A Msg line at Level 0 is informational; Level 16 marks the run as failed.
    EXPECT_FALSE(BcpOutputFailed({"Starting copy...", "8 rows copied.", "Msg 5701, Level 0"}));
    EXPECT_TRUE(BcpOutputFailed({"2 rows copied.", "Msg 2601, Level 16, State 1"}));
}

TEST(BcpFormatFileTest, NativeOnlyWhereNeverNullOrEmptyTextElsewhere)
{
    const QList<TBcpColumn> columns = {
        {"id", "int", 4, 10, 0, false},
        {"total", "decimal", 9, 18, 4, false},
        {"at", "datetime", 8, 23, 3, false},
        {"flag", "bit", 1, 1, 0, false},
        {"qty", "smallint", 2, 5, 0, true},
        {"price", "money", 8, 19, 4, true},
        {"name", "nvarchar", 100, 0, 0, false},
        {"code", "char", 8, 0, 0, true},
        {"photo", "varbinary", -1, 0, 0, true},
        {"hash", "binary", 16, 0, 0, false},
        {"memo", "nvarchar", -1, 0, 0, true},
        {"day", "date", 3, 10, 0, false},
        {"first name", "varchar", 20, 0, 0, true},
        {"shape", "geometry", -1, 0, 0, true},
    };
    // Non-null int, decimal, datetime and bit go native, decimal with a one-byte prefix and length
    // 19. Everything else is SYBCHAR with a \0 terminator: 64 for numbers and dates, three per
    // unit for text (24 for char 8, 60 for varchar 20), 32 for binary 16 and -1 for max types.
    // Spaces in names become underscores.
    EXPECT_EQ(BcpFormatFile(columns, 9), "9.0\n"
                                         "14\n"
                                         "1\tSYBINT4\t0\t4\t\"\"\t1\tid\t\"\"\n"
                                         "2\tSYBDECIMAL\t1\t19\t\"\"\t2\ttotal\t\"\"\n"
                                         "3\tSYBDATETIME\t0\t8\t\"\"\t3\tat\t\"\"\n"
                                         "4\tSYBBIT\t0\t1\t\"\"\t4\tflag\t\"\"\n"
                                         "5\tSYBCHAR\t0\t64\t\"\\0\"\t5\tqty\t\"\"\n"
                                         "6\tSYBCHAR\t0\t64\t\"\\0\"\t6\tprice\t\"\"\n"
                                         "7\tSYBCHAR\t0\t150\t\"\\0\"\t7\tname\t\"\"\n"
                                         "8\tSYBCHAR\t0\t24\t\"\\0\"\t8\tcode\t\"\"\n"
                                         "9\tSYBCHAR\t0\t-1\t\"\\0\"\t9\tphoto\t\"\"\n"
                                         "10\tSYBCHAR\t0\t32\t\"\\0\"\t10\thash\t\"\"\n"
                                         "11\tSYBCHAR\t0\t-1\t\"\\0\"\t11\tmemo\t\"\"\n"
                                         "12\tSYBCHAR\t0\t64\t\"\\0\"\t12\tday\t\"\"\n"
                                         "13\tSYBCHAR\t0\t60\t\"\\0\"\t13\tfirst_name\t\"\"\n"
                                         "14\tSYBCHAR\t0\t-1\t\"\\0\"\t14\tshape\t\"\"\n");
    EXPECT_TRUE(BcpFormatFile({}, 8).startsWith("8.0\n0\n"));
    // The name is bracketed and quoted inside N'…' with ' and ] doubled; version 8 reads
    // dbo.syscolumns instead.
    EXPECT_EQ(BcpColumnsSQL("dbo", "O'Brien]s", 9).section("object_id(", 1),
              "N'[dbo].[O''Brien]]s]') order by c.column_id");
    EXPECT_TRUE(BcpColumnsSQL("dbo", "t", 8).contains("from dbo.syscolumns as c"));
}
