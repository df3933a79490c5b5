// The error of a failed statement: every message of that run, in the order received.
#pragma once

#include "platform/dbx/servermessage.h"
#include "platform/exceptions.h"

class EDatabaseError : public Exception
{
public:
    enum class Kind { Server, Cancelled, Busy, Disconnected, Usage };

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
