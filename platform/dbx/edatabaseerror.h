// The error of a failed statement: every message of that run, in the order received.
#pragma once

#include "platform/dbx/servermessage.h"
#include "platform/exceptions.h"

class EDatabaseError : public Exception
{
public:
    enum class Kind { Server, Cancelled, Busy, Disconnected, Usage, NoResultSet };

    explicit EDatabaseError(QString message, Kind kind = Kind::Usage);
    EDatabaseError(ServerMessages messages, Kind kind = Kind::Server);

    const ServerMessages &messages() const noexcept { return m_messages; }
    Kind kind() const noexcept { return m_kind; }
    bool cancelled() const noexcept { return m_kind == Kind::Cancelled; }
    // The first error among the messages (number 0 when there is none).
    ServerMessage firstError() const;

    // The text shown to the user: the error texts, one a line, server errors before the
    // client library's own.
    static QString describe(const ServerMessages &messages);

private:
    ServerMessages m_messages;
    Kind m_kind;
};

// A statement that was to give a result set and ran without one (an UPDATE opened as a
// query): not a failure, so a caller can tell it apart without reading the text. The message
// names the query component ("qryData: ...").
class ENoResultSet : public EDatabaseError
{
public:
    ENoResultSet(const QString &component, qint64 rowsAffected, ServerMessages messages)
        : EDatabaseError(component + QStringLiteral(": この文は結果セットを返しませんでした。"),
                         Kind::NoResultSet)
        , m_rowsAffected(rowsAffected)
        , m_serverMessages(std::move(messages))
    {}

    // The count of rows the statement affected; -1 when the server reported none.
    qint64 rowsAffected() const noexcept { return m_rowsAffected; }
    // What the server said while the statement ran (PRINT texts...).
    const ServerMessages &serverMessages() const noexcept { return m_serverMessages; }

private:
    qint64 m_rowsAffected;
    ServerMessages m_serverMessages;
};
