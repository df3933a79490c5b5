// The commands of the bulk copy utility (FreeTDS's freebcp): argument vectors, never command
// strings, so that object names and paths stay single arguments; the login, whose password
// goes to the utility's standard input only; the format file written from the catalog in the
// form freebcp reads; and the display form of a command, which holds no credentials.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The name of the utility looked up on the PATH.
inline constexpr const char *BcpToolName = "freebcp";

// One column of a table or view as the catalog describes it.
struct TBcpColumn
{
    QString Name;
    QString Type;      // the base type's name ("int", "nvarchar", ...)
    int MaxLength = 0; // bytes; -1 for (max)
    int Precision = 0;
    int Scale = 0;
    bool Nullable = true;
};

// How one column is held in the data file: the host type, the length prefix (bytes), the
// length and the terminator as the format file writes it.
struct TBcpHostField
{
    QString Type;
    int Prefix = 0;
    int Length = 0;
    QString Terminator;
};

// Numbers, date-times and bits that are never NULL are kept in their native form (decimals
// behind a one-byte length); every other value as text in the client's character set (binary
// values as hexadecimal digits), ended by a NUL byte, an empty text standing for NULL.
TBcpHostField BcpHostField(const TBcpColumn &column);
// The format file: the version line ("9.0", or "8.0" below version 9), the column count and
// one line per column (host column, host type, prefix, length, terminator, server column,
// name, collation).
QString BcpFormatFile(const QList<TBcpColumn> &columns, int serverVersion);

// The catalog statement of an object's columns (name, type, length, precision, scale,
// nullable, in column order) for the server version, after a "use" of its database.
QString BcpColumnsSQL(const QString &owner, const QString &name, int serverVersion);

// The object as freebcp takes it: "[db].[owner].[name]" (inner "]" doubled).
QString BcpObjectName(const QStringList &parts);
// The name of an object's files: the listed name, with every character that would lead
// into another folder ("/") or end the name (NUL) as "_".
QString BcpFileName(const QString &object);
// The server as freebcp takes it: SQL Server's "host,port" as "host:port".
QString BcpServerName(const QString &host);

// The switches both directions take, each only when its text is not empty: bad file (-e),
// first row (-F), last row (-L), allowed errors (-m), rows per commit (-b), packet size (-A);
// then the text size of the whole values (-T) and the server (-S).
struct TBcpSwitches
{
    QString BadFile;
    QString FirstRow;
    QString LastRow;
    QString Errors;
    QString Rows;
    QString PacketSize;
    QString Server;
};
QStringList BcpCommonArguments(const TBcpSwitches &switches);

// The login of a command: its switches and what the utility reads on its standard input.
struct TBcpLogin
{
    QStringList Arguments; // "-U", user, "-P", "-"; empty for an integrated login
    QByteArray Input;      // the password and a line end; empty for an integrated login
};
// An integrated login when `integrated` or without a user name; otherwise the user and the
// password on standard input.
TBcpLogin BcpLogin(bool integrated, const QString &user, const QString &password);

// A command as a line of text (for the command file, the log and messages): the program and
// its arguments, an argument quoted as a shell reads it when it holds anything but plain
// characters. The login's arguments are never passed here.
QString BcpCommandText(const QString &program, const QStringList &arguments);

// True when the utility's output reports a server error (severity above 10): freebcp ends
// with exit code 0 after a load that the server refused.
bool BcpOutputFailed(const QStringList &lines);
