// The FreeTDS db-lib session of one connection. Every call but requestCancel() blocks and
// must come from the connection's worker thread, which owns the DBPROCESS.
#pragma once

#include "platform/dbx/resultdata.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

struct tds_dblib_dbprocess;

struct ConnectParams
{
    QString user; // empty: integrated (Kerberos) login
    QString password;
    QString host; // "server", "server\instance" or "server,port"
    QString database;
    QString appName;
};

struct RpcParam
{
    QString name; // with its "@"
    FieldType type = FieldType::Unknown;
    QVariant value; // invalid: NULL
    bool output = false;
};

enum class DriverFailure {
    Logon,         // the logon failed
    Lost,          // the connection broke during a statement
    CancelIgnored, // the server did not acknowledge a cancel; the connection was closed
};

// What the user reads of a failure of the client library: one Japanese text that names the
// server as the user typed it (host and port or instance), the library's own line below it for
// support. The server's messages are kept; at logon they stand alone when the server said why.
ServerMessages describeDriverFailure(const ServerMessages &messages, const QString &host,
                                     DriverFailure failure, bool integrated = false);

class TdsSession
{
public:
    TdsSession();
    ~TdsSession();
    TdsSession(const TdsSession &) = delete;
    TdsSession &operator=(const TdsSession &) = delete;

    // Logs on and applies the session settings; throws EDatabaseError with the server's
    // messages when that fails.
    void connect(const ConnectParams &params);
    // The longest wait for a logon, in seconds (15 to begin with); the client library keeps
    // one for the process, used by the logons that follow.
    static void setLoginTimeout(int seconds);
    void disconnect();
    bool isOpen() const { return m_proc != nullptr; }
    bool isDead() const;
    int spid() const { return m_spid; }
    QString currentDatabase() const;

    // Sends a statement and waits for the first answer. Throws on cancel, on a dead
    // connection and on misuse; server errors are collected in outcome().
    void startBatch(const QString &sql);
    void startRpc(const QString &procedure, const QList<RpcParam> &params);
    // Moves to the next result set with columns (row counts and messages on the way are
    // collected); false when the statement has no more results.
    bool nextResultSet(QList<ColumnInfo> *columns);
    // Appends rows of the current result set until maxRows rows or about maxBytes of data
    // were read; false once the result set is exhausted.
    bool fetch(RowBatch &batch, int maxRows, qint64 maxBytes);
    // Reads what is left of the statement, discarding rows.
    void finish();
    // Abandons what is left of the statement (the server stops the batch); throws when the
    // connection was lost meanwhile.
    void cancelPending();
    bool pending() const { return m_state != State::Idle; }
    bool inResultSet() const { return m_state == State::InResult; }

    StatementOutcome &outcome() { return m_outcome; }

    // Any thread: asks the running statement to stop; the worker sends the cancel.
    void requestCancel();
    void clearCancel();
    bool cancelRequested() const { return m_cancel.load(); }
    // Called on the worker as a cancel goes to the server, which may never acknowledge it.
    void setCancelListener(std::function<void()> listener) { m_onCancel = std::move(listener); }
    // Any thread: breaks the connection off (a cancel the server does not acknowledge); the
    // running call fails as after a lost connection, naming the ignored cancel.
    void abortConnection();

    // Called by the db-lib handlers on the worker thread.
    void addMessage(ServerMessage message);

private:
    enum class State { Idle, Sent, InResult, BetweenResults };

    void checkUsable() const;
    void dropLeftovers();
    void waitForAnswer();
    void cancelNow();
    void sendCancel();
    void afterFailure();
    void describeColumns(QList<ColumnInfo> *columns);
    void storeCell(RowBatch &batch, int column);
    void collectReturns();
    [[noreturn]] void throwConnectionLost();

    tds_dblib_dbprocess *m_proc = nullptr;
    State m_state = State::Idle;
    StatementOutcome m_outcome;
    QList<int> m_clientTypes;         // db-lib's type of each column of the current result set
    std::vector<bool> m_libraryBytes; // keepsLibraryBytes() of each column
    std::atomic<bool> m_cancel{false};
    int m_cancelFd = -1;
    int m_spid = 0;
    bool m_lost = false;
    QString m_host; // as the user typed it, for the messages
    std::mutex m_socketMutex;
    int m_socket = -1; // the connection's socket, for abortConnection()
    std::atomic<bool> m_aborted{false};
    std::function<void()> m_onCancel;
};
