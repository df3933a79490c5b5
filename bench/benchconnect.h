// A connection of a benchmark to the sample server it started on a loopback port.
#pragma once

#include "platform/dbx/sqlconnection.h"
#include "sampleserver/sampleserver.h"

#include <QString>

#include <memory>

inline std::unique_ptr<SQLConnection> ConnectSampleServer(quint16 port)
{
    auto c = std::make_unique<SQLConnection>();
    c->params() << "User_Name=sa"
                << "Password=sa" << QStringLiteral("HostName=127.0.0.1,%1").arg(port)
                << "DataBase=master";
    c->open();
    return c;
}

// An answer of `rows` generated rows of five columns: an int, a text, a date-time, a decimal and
// a float.
inline sample::Answer GeneratedRows(qint64 rows)
{
    sample::ResultSet set;
    set.columns = {{"id", "int"},
                   {"name", "nvarchar(50)"},
                   {"stamp", "datetime"},
                   {"amount", "decimal(18,4)"},
                   {"ratio", "float"}};
    set.generateRows = rows;
    sample::Answer answer;
    answer.resultSets.append(set);
    return answer;
}
