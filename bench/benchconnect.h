// A connection of a benchmark to the sample server it started on a loopback port.
#pragma once

#include "platform/dbx/sqlconnection.h"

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
