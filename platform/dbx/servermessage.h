// One message of a statement's run: a server message (PRINT, RAISERROR, an error) or an error
// of the client library. Severity above 10 is an error.
#pragma once

#include <QList>
#include <QString>

struct ServerMessage
{
    int number = 0;
    int severity = 0;
    int state = 0;
    QString procedure;
    int line = 0;
    QString text;
    bool fromClient = false; // raised by the client library, not sent by the server
    int osError = 0;         // the operating system's error number behind a client error

    bool isError() const { return severity > 10; }
};

using ServerMessages = QList<ServerMessage>;
