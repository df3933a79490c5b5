// A test fixture with a sample server running in-process on a free loopback port, and a data
// module logged on to it through the FreeTDS driver.
//
//   class MyTest : public SampleServerFixture {};
//   TEST_F(MyTest, Lists) {
//       server().addRule(answerRows("select name from t", {{"name", "nvarchar(50)"}},
//                                   {{"a"}, {"b"}}));
//       TdvSQLQuery &q = query("select name from t");   // open on qryGeneral
//       ...
//       EXPECT_EQ(sentBatches().last(), "select name from t");
//   }
#pragma once

#include "core/dsqlserver.h"
#include "sampleserver/sampleserver.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

class SampleServerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The server's configuration; override to change user, version or databases.
    virtual sample::Config serverConfig() const { return {}; }

    sample::SampleServer &server() { return *m_server; }
    // "127.0.0.1,<port>", SQL Server's form of host and port.
    QString hostName() const;

    // The data module, logged on as the configured user to its default database on first
    // use; the server's record is cleared after the logon so that it holds what the test sent.
    TdmSQLServer &dataModule();
    TdvSQLConnection &connection() { return *dataModule().Connection; }
    // A further connection, not yet logged on, with the logon fields filled.
    std::unique_ptr<TdvSQLConnection> newConnection() const;
    // Closes the general query, sets the text and opens it.
    TdvSQLQuery &query(const QString &sql);

    // Batch texts the server received, in order (all sessions).
    QStringList sentBatches() const;

    // Rules in one line.
    static sample::Rule answerRows(const QString &pattern, const QList<sample::Column> &columns,
                                   const QList<QVariantList> &rows);
    static sample::Rule answerGenerated(const QString &pattern,
                                        const QList<sample::Column> &columns, qint64 rows);
    static sample::Rule answerError(const QString &pattern, int number, const QString &text,
                                    int line = 1, int severity = 16);
    static sample::Rule answerRowCount(const QString &pattern, qint64 rows);

private:
    std::unique_ptr<sample::SampleServer> m_server;
    std::unique_ptr<TdmSQLServer> m_module;
    quint16 m_port = 0;
};
