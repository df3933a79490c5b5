#include "platform/dbx/edatabaseerror.h"

#include <QStringList>

EDatabaseError::EDatabaseError(QString message, Kind kind)
    : Exception(message)
    , m_kind(kind)
{
    ServerMessage m;
    m.severity = 16;
    m.text = message;
    m.fromClient = true;
    m_messages.append(m);
}

namespace {

// A lost connection is said first; what the server said before it follows.
QString describeLoss(const ServerMessages &messages)
{
    QStringList client;
    QStringList server;
    for (const ServerMessage &m : messages)
        if (m.isError())
            (m.fromClient ? client : server).append(m.text);
    return (client + server).join(QLatin1Char('\n'));
}

} // namespace

EDatabaseError::EDatabaseError(ServerMessages messages, Kind kind)
    : Exception(kind == Kind::Disconnected ? describeLoss(messages) : describe(messages))
    , m_messages(std::move(messages))
    , m_kind(kind)
{}

ServerMessage EDatabaseError::firstError() const
{
    for (const ServerMessage &m : m_messages)
        if (m.isError())
            return m;
    return {};
}

QString EDatabaseError::describe(const ServerMessages &messages)
{
    QStringList server;
    QStringList client;
    for (const ServerMessage &m : messages) {
        if (!m.isError())
            continue;
        (m.fromClient ? client : server).append(m.text);
    }
    // The client library's texts only repeat what the server said when the server spoke.
    if (!server.isEmpty())
        return server.join(QLatin1Char('\n'));
    return client.join(QLatin1Char('\n'));
}
