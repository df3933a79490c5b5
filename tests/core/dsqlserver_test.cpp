/*
 * Exercises the SQL Server data module's logon and its server-version probe against the sample
 * server from SampleServerFixture. The logon tests set the credential fields on a connection and
 * call Logon. They then read back the parameter list, the transaction descriptor, the module's
 * getters, and what the sample server recorded of the session and login. The version tests set the
 * product version the server reports for each parameter, then check what GetServerVersion derives
 * from it and that it leaves qryGeneral closed.
 */
#include "sampleserverfixture.h"

#include "platform/dbx/edatabaseerror.h"

class DsqlServer : public SampleServerFixture
{};

TEST_F(DsqlServer, LogonReplacesTheParameterListWithTheFourLogonEntries)
{
    TdmSQLServer module;
    TdvSQLConnection &c = *module.Connection;
    // Checking FetchAll=True first lets the later equality show that Logon discards the earlier
    // entries instead of appending to them.
    ASSERT_TRUE(c.params().contains("FetchAll=True")); // as designed, before the logon
    c.UserName = "sa";
    c.Password = "sa";
    c.HostName = hostName();
    c.DataBase = "master";
    // Non-default values are set here so the expectations after Logon show that it resets the
    // descriptor to id 0 and ReadCommitted.
    c.TransDesc.transactionId = 7;
    c.TransDesc.isolationLevel = TransIsolationLevel::DirtyRead;
    c.Logon();
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(c.params(), QStringList({"User_Name=sa", "Password=sa", "HostName=" + hostName(),
                                       "DataBase=master"}));
    EXPECT_EQ(c.TransDesc.transactionId, 0u);
    EXPECT_EQ(c.TransDesc.isolationLevel, TransIsolationLevel::ReadCommitted);
    EXPECT_EQ(module.GetUserName(), "sa");
    EXPECT_EQ(module.GetPassword(), "sa");
    EXPECT_EQ(module.GetHostName(), hostName());
    EXPECT_EQ(module.GetDataBase(), "master");
    // The session got the settings a SQL Server client is expected to have.
    const QString settings = server().recorded().first().text;
    for (const char *set : {"SET TEXTSIZE 2147483647", "SET ANSI_NULLS ON", "SET ANSI_PADDING ON",
                            "SET ANSI_WARNINGS ON", "SET CONCAT_NULL_YIELDS_NULL ON",
                            "SET QUOTED_IDENTIFIER ON", "SET ANSI_NULL_DFLT_ON ON"})
        EXPECT_TRUE(settings.contains(set)) << set;
    // The last recorded login is the one this Logon made, so its application name is the one the
    // client sent.
    ASSERT_FALSE(server().logins().isEmpty());
    EXPECT_EQ(server().logins().last().appName, "Dravon for SQL Server");
}

TEST_F(DsqlServer, WrongPasswordFailsWithTheServersMessage)
{
    auto c = newConnection();
    c->Password = "wrong";
    try {
        c->Logon();
        FAIL() << "logon succeeded";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), "Login failed for user 'sa'.");
        // The server's error number must reach firstError() as well as the message text.
        EXPECT_EQ(e.firstError().number, 18456);
    }
    EXPECT_FALSE(c->connected());
}

TEST_F(DsqlServer, EmptyUserIsPassedAsAnEmptyLogon)
{
    auto c = newConnection();
    c->UserName = "";
    c->Password = "";
    try {
        c->Logon(); // integrated login: no Kerberos ticket here, so it may fail
    } catch (const EDatabaseError &) {
    }
    // Only the first two entries are compared because the logon may still fail after the
    // parameters are written; the empty values must appear as bare "User_Name=" and "Password=".
    EXPECT_EQ(c->params().mid(0, 2), QStringList({"User_Name=", "Password="}));
}

struct VersionCase
{
    const char *productVersion;
    int expected;
};

// Lets gtest name each parameterised case by its version string instead of printing the struct's
// bytes.
void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << c.productVersion;
}

class DsqlServerVersion :
    public SampleServerFixture,
    public ::testing::WithParamInterface<VersionCase>
{
protected:
    sample::Config serverConfig() const override
    {
        sample::Config config;
        // Each instance of the suite gets a sample server that reports its parameter's string as
        // the product version.
        config.version = GetParam().productVersion;
        return config;
    }
};

TEST_P(DsqlServerVersion, GetServerVersionTakesTheMajorVersion)
{
    EXPECT_EQ(dataModule().GetServerVersion(), GetParam().expected);
    // GetServerVersion runs its query on qryGeneral and has to close it again whatever it returns.
    EXPECT_FALSE(dataModule().qryGeneral->active());
}

// The cases trace the major-version rule: "9.00.3042.00" gives 9 and "10.50.1600.1" gives 10, the
// digits before the first dot, while "9" with no dot is expected to give 99, the same value as a
// refused query.
INSTANTIATE_TEST_SUITE_P(Versions, DsqlServerVersion,
                         ::testing::Values(VersionCase{"9.00.3042.00", 9},
                                           VersionCase{"10.50.1600.1", 10}, VersionCase{"9", 99}));

TEST_F(DsqlServer, GetServerVersionGives99WhenTheServerRefuses)
{
    // Any statement containing SERVERPROPERTY now gets error 229, so the probe fails and has to
    // fall back to 99 without throwing.
    server().addRule(answerError("SERVERPROPERTY", 229, "The SELECT permission was denied."));
    EXPECT_EQ(dataModule().GetServerVersion(), 99);
    EXPECT_FALSE(dataModule().qryGeneral->active());
    // The connection goes on.
    EXPECT_EQ(query("select db_name()").field(0).asString(), "master");
}
