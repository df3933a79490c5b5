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

    // The store table SalesDB.dbo.Items (an identity key, a unique name, a price and a date,
    // and `more` columns after them) with the given rows; SalesDB joins the databases.
    void addItems(const QList<sample::TableColumn> &more, const QList<QVariantList> &rows)
    {
        server.setConfig([this] {
            sample::Config c = server.config();
            c.databases << "SalesDB";
            return c;
        }());
        sample::Table t;
        t.database = "SalesDB";
        t.name = "Items";
        t.columns = QList<sample::TableColumn>{{"id", "int", false, true, {}, {}},
                                               {"name", "nvarchar(20)", false, false, {}, {}},
                                               {"price", "decimal(9,2)", true, false, {}, {}},
                                               {"since", "datetime", true, false, {}, {}}}
                    + more;
        t.indexes = {{"PK_Items", {"id"}, true, true}, {"UQ_Items_name", {"name"}, true, false}};
        t.rows = rows;
        server.addTable(t);
    }

    sample::SampleServer server;
    quint16 port = 0;
};
