/*
 * Connects the program's SQL connection with its logon fields and reads the server's major version
 * through the data module's general query. Logon replaces the whole parameter list with the four
 * logon fields before opening. GetServerVersion parses the text before the first dot of the
 * product version and returns 99 on any failure.
 */
#include "dsqlserver.h"

#include "platform/dbx/field.h"

void TdvSQLConnection::Logon()
{
    // Clearing first keeps each logon from adding to the previous list, so only the four fields
    // below are in it when open() runs.
    params().clear();
    params() << QStringLiteral("User_Name=") + UserName << QStringLiteral("Password=") + Password
             << QStringLiteral("HostName=") + HostName << QStringLiteral("DataBase=") + DataBase;
    open();
    // Reached only after open() succeeds; if open() raises, the transaction descriptor keeps its
    // old values.
    TransDesc.transactionId = 0;
    TransDesc.isolationLevel = TransIsolationLevel::ReadCommitted;
}

TdmSQLServer::TdmSQLServer(QObject *parent)
    : QObject(parent)
    , Connection(new TdvSQLConnection(this))
    , qryGeneral(new TdvSQLQuery(this))
{
    Connection->setObjectName(QStringLiteral("SQLServerConnection"));
    Connection->params() << QStringLiteral("BlobSize=-1") << QStringLiteral("HostName=")
                         << QStringLiteral("DataBase=") << QStringLiteral("DriverName=SQLServer")
                         << QStringLiteral("User_Name=sa") << QStringLiteral("Password=")
                         << QStringLiteral("LongStrings=True") << QStringLiteral("EnableBCD=True")
                         << QStringLiteral("FetchAll=True");
    qryGeneral->setObjectName(QStringLiteral("qryGeneral"));
    qryGeneral->setConnection(Connection);
}

int TdmSQLServer::GetServerVersion()
{
    // 99 is the result of every failure: an exception from the query, no row, no dot in the text,
    // or a non-number before the dot.
    int version = 99;
    try {
        qryGeneral->close();
        qryGeneral->setSQL(QStringLiteral("select SERVERPROPERTY('productversion')"));
        qryGeneral->open();
        QString text;
        if (qryGeneral->fieldCount() > 0 && !qryGeneral->eof())
            text = qryGeneral->field(0).asString();
        // E.g. "15.0.2000.5" gives dot 2 and major 15; a text without a dot leaves ok false.
        const int dot = int(text.indexOf(QLatin1Char('.')));
        bool ok = false;
        const int major = dot >= 0 ? text.left(dot).trimmed().toInt(&ok) : 0;
        version = ok ? major : 99;
    } catch (...) {
        version = 99;
    }
    // Closed again in its own try, so the version is returned even when closing raises.
    try {
        qryGeneral->close();
    } catch (...) {
    }
    return version;
}
