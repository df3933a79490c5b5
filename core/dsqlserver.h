// The program's connection and query types, and the data module that holds one connection
// with its general-purpose query.
#pragma once

#include "platform/dbx/sqlconnection.h"
#include "platform/dbx/sqlquery.h"
#include "platform/dbx/transactiondesc.h"

#include <QObject>
#include <QString>

class TdvSQLConnection : public SQLConnection
{
    Q_OBJECT

public:
    explicit TdvSQLConnection(QObject *parent = nullptr)
        : SQLConnection(parent)
    {}

    QString UserName; // empty: Windows authentication
    QString Password;
    QString HostName;
    QString DataBase;
    QString DefaultSchema;
    QString DBUserName;
    int ServerVersion = 0;
    bool WindowsAuth = false;
    TTransactionDesc TransDesc;

    // Connects with the four logon fields; errors propagate.
    void Logon();
};

class TdvSQLQuery : public SQLQuery
{
    Q_OBJECT

public:
    explicit TdvSQLQuery(QObject *parent = nullptr)
        : SQLQuery(parent)
    {}
};

class TdmSQLServer : public QObject
{
    Q_OBJECT

public:
    explicit TdmSQLServer(QObject *parent = nullptr);

    TdvSQLConnection *Connection;
    TdvSQLQuery *qryGeneral;

    // The server's major version; 99 when it cannot be read. Never raises.
    int GetServerVersion();
    QString GetUserName() const { return Connection->UserName; }
    QString GetPassword() const { return Connection->Password; }
    QString GetHostName() const { return Connection->HostName; }
    QString GetDataBase() const { return Connection->DataBase; }
};
