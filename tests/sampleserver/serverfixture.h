#pragma once
// A sample server on a free port per test, and helpers to build rules.

#include "dblibclient.h"
#include "sampleserver/sampleserver.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class SampleServerTest : public ::testing::Test
{
protected:
    void SetUp() override { port = server.start(); }

    // One rule answering `pattern` with one result set (in `database` only, when given).
    void answer(const QString &pattern, QList<sample::Column> columns, QList<QVariantList> rows,
                const QString &database = {})
    {
        sample::Answer a;
        a.resultSets << sample::ResultSet{std::move(columns), std::move(rows), 0};
        server.addRule({pattern, database, false, {a}});
    }

    void connect(DbClient &client) { ASSERT_TRUE(client.connect(port)) << "login failed"; }

    sample::SampleServer server;
    quint16 port = 0;
};
