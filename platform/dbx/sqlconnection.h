// A connection to SQL Server through the FreeTDS driver. Calls are synchronous for the caller;
// each runs on the connection's own worker thread while the calling (user-interface) thread
// waits in an event loop that keeps windows painted and drops user input except Escape,
// which cancels the statement. One statement at a time: a call made while another one runs
// (a timer firing during the wait) is refused with EDatabaseError of kind Busy.
#pragma once

#include "platform/dbx/transactiondesc.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class ConnectionWorker;
class SQLQuery;
class TdsSession;
class WorkerTask;

class SQLConnection : public QObject
{
    Q_OBJECT

public:
    explicit SQLConnection(QObject *parent = nullptr);
    ~SQLConnection() override;

    // "User_Name=", "Password=", "HostName=", "DataBase=" and any others (ignored).
    QStringList &params() { return m_params; }
    const QStringList &params() const { return m_params; }
    QString paramValue(const QString &name) const;

    // Logs on with the parameter list; throws EDatabaseError with the server's messages.
    void open();
    void close();
    bool connected() const;
    void setConnected(bool value);

    void startTransaction(TTransactionDesc &desc);
    void commit(TTransactionDesc &desc);
    void rollback(TTransactionDesc &desc);
    bool inTransaction() const { return m_tranCount > 0; }

    // Runs a statement without a result set; the rows affected, -1 when none reported.
    qint64 execute(const QString &sql);

    // Asks the running statement to stop (any thread); its caller gets EDatabaseError of
    // kind Cancelled and the connection stays usable. A cancel that the server does not
    // acknowledge within cancelTimeout() milliseconds, or a second Escape meanwhile, closes
    // the connection: the caller gets EDatabaseError of kind Disconnected that says so.
    void cancel();
    bool busy() const { return m_busy; }
    int cancelTimeout() const { return m_cancelTimeout; }
    void setCancelTimeout(int ms) { m_cancelTimeout = ms; }

    // The most memory, in bytes, that the unread rows of a query may take when another
    // statement needs the connection and they are read into memory first (a quarter of the
    // physical memory to begin with). Beyond it the query's rest is dropped and the statement
    // fails as out of memory.
    qint64 heldRowsLimit() const { return m_heldRowsLimit; }
    void setHeldRowsLimit(qint64 bytes) { m_heldRowsLimit = bytes; }

    // The longest wait for a logon, in seconds (15 to begin with), for every connection.
    static void setLoginTimeout(int seconds);

    int spid() const { return m_spid; }
    // The session's database as of the last statement ("use" changes it).
    QString currentDatabase() const { return m_database; }

signals:
    void afterConnect();
    void afterDisconnect();

private:
    friend class SQLQuery;
    friend class RowSetProvider; // reads the catalog in one task on the worker

    // Runs work on the worker and waits for it. The requester's own pending results are its
    // business; any other query's are read into that query's memory first.
    void run(const std::function<void(TdsSession &)> &work, SQLQuery *requester = nullptr);
    // Posts work without waiting (a query's read-ahead); never refused.
    std::shared_ptr<WorkerTask> post(std::function<void(TdsSession &)> work);
    void wait(const std::shared_ptr<WorkerTask> &task);
    void checkOpen() const;
    void escapePressed();
    void watchCancel();
    void setLiveQuery(SQLQuery *query);
    SQLQuery *liveQuery() const;
    void noteLost();

    QStringList m_params;
    std::unique_ptr<TdsSession> m_session;
    std::unique_ptr<ConnectionWorker> m_worker;
    bool m_connected = false;
    bool m_busy = false;
    int m_tranCount = 0;
    int m_spid = 0;
    QString m_database;
    TransIsolationLevel m_isolation = TransIsolationLevel::ReadCommitted;
    QPointer<SQLQuery> m_liveQuery;
    int m_cancelTimeout = 5000;
    qint64 m_heldRowsLimit;
    int m_waiting = 0;            // waits in progress on this thread
    bool m_cancelPending = false; // a cancel was asked during the current wait
    QTimer *m_cancelWatch;        // closes the connection when the cancel is not answered
};
