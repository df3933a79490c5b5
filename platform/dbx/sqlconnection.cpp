/*
 * Runs every TdsSession call on the ConnectionWorker thread while the caller waits. run() refuses
 * a call made during another one, reads any other live query's pending rows first, then posts the
 * work and waits through wait(). wait() counts nested waits and turns Escape into cancel(). A
 * cancel starts m_cancelWatch through watchCancel(), and if a wait is still going when the watch
 * fires, the connection is aborted. The object also keeps its own view of the session: the
 * connected flag, spid, the database after each run, the transaction nesting count and the
 * isolation level last set.
 */
#include "platform/dbx/sqlconnection.h"

#include "platform/dbx/connectionworker.h"
#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/sqlquery.h"
#include "platform/dbx/tdssession.h"

#include <QScopeGuard>

#include <unistd.h>

namespace {

const QString kAppName = QStringLiteral("Dravon for SQL Server");

// Custom gives no text, so startTransaction sends no SET for it and leaves m_isolation as it is.
QString isolationText(TransIsolationLevel level)
{
    switch (level) {
    case TransIsolationLevel::ReadCommitted:
        return QStringLiteral("READ COMMITTED");
    case TransIsolationLevel::RepeatableRead:
        return QStringLiteral("REPEATABLE READ");
    case TransIsolationLevel::DirtyRead:
        return QStringLiteral("READ UNCOMMITTED");
    case TransIsolationLevel::Custom:
        break;
    }
    return QString();
}

// Returns a quarter of physical memory, but at least 256 MiB. For example, 8 GiB gives 2 GiB, and
// a failed sysconf gives the 256 MiB floor.
qint64 defaultHeldRowsLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const qint64 physical = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
    return qMax<qint64>(physical / 4, 256LL * 1024 * 1024);
}

// True when any of the error's messages has number 3902 or 3903. commit and rollback then set the
// nesting count to zero before rethrowing.
bool noTransactionError(const EDatabaseError &e)
{
    for (const ServerMessage &m : e.messages())
        if (m.number == 3902 || m.number == 3903)
            return true;
    return false;
}

} // namespace

SQLConnection::SQLConnection(QObject *parent)
    : QObject(parent)
    , m_session(std::make_unique<TdsSession>())
    , m_worker(std::make_unique<ConnectionWorker>())
    , m_heldRowsLimit(defaultHeldRowsLimit())
    , m_cancelWatch(new QTimer(this))
{
    m_cancelWatch->setSingleShot(true);
    // Every cancel that goes to the server is watched, also one that abandons unread rows.
    m_session->setCancelListener([this] {
        // The call is queued, so watchCancel runs on this object's thread whichever thread calls
        // the listener.
        QMetaObject::invokeMethod(this, &SQLConnection::watchCancel, Qt::QueuedConnection);
    });
    connect(m_cancelWatch, &QTimer::timeout, this, [this] {
        // The watch only acts if a wait is still in progress when it fires. In that case the
        // connection is aborted instead of waiting further.
        if (m_waiting > 0)
            m_session->abortConnection();
    });
}

void SQLConnection::setLoginTimeout(int seconds)
{
    TdsSession::setLoginTimeout(seconds);
}

SQLConnection::~SQLConnection()
{
    // The live query's unread results are dropped before the session is handed off.
    if (SQLQuery *q = m_liveQuery.data())
        q->dropResults();
    // A read still running would keep the end waiting on a server that may never answer.
    if (!m_worker->idle()) {
        m_session->requestCancel();
        m_session->abortConnection();
    }
    // The session is closed on the thread that owns it; the worker then ends.
    TdsSession *session = m_session.release();
    m_worker->post([session] { delete session; });
    m_worker.reset();
}

QString SQLConnection::paramValue(const QString &name) const
{
    // Names match without regard to case, and the first match wins. For example, HostName matches
    // entry "hostname=srv" and gives srv. A missing name gives an empty string.
    const QString prefix = name + QLatin1Char('=');
    for (const QString &entry : m_params)
        if (entry.startsWith(prefix, Qt::CaseInsensitive))
            return entry.mid(prefix.size());
    return QString();
}

void SQLConnection::open()
{
    if (m_connected)
        return;
    ConnectParams p;
    p.user = paramValue(QStringLiteral("User_Name"));
    p.password = paramValue(QStringLiteral("Password"));
    p.host = paramValue(QStringLiteral("HostName"));
    p.database = paramValue(QStringLiteral("DataBase"));
    p.appName = kAppName;
    int spid = 0;
    // spid is read on the worker and copied after run returns. If connect throws, the flags below
    // stay unchanged.
    run([&](TdsSession &s) {
        s.connect(p);
        spid = s.spid();
    });
    m_spid = spid;
    m_connected = true;
    m_tranCount = 0;
    // The level is reset on every logon, so startTransaction sends SET only for a level other than
    // READ COMMITTED.
    m_isolation = TransIsolationLevel::ReadCommitted;
    emit afterConnect();
}

void SQLConnection::close()
{
    if (SQLQuery *q = m_liveQuery.data())
        q->dropResults();
    m_liveQuery = nullptr;
    const bool was = m_connected;
    m_connected = false;
    m_tranCount = 0;
    m_spid = 0;
    m_database.clear();
    if (m_busy) {
        // Called from inside a wait (a window closing): stop the statement; the session is
        // closed when the next call or the destructor comes.
        cancel();
    } else {
        // The disconnect runs on the worker and any error it raises is swallowed. close therefore
        // always resets the state and can still signal.
        auto task = m_worker->post([s = m_session.get()] { s->disconnect(); });
        try {
            wait(task);
        } catch (...) {
        }
    }
    // afterDisconnect is emitted only when the connection had been open.
    if (was)
        emit afterDisconnect();
}

bool SQLConnection::connected() const
{
    return m_connected;
}

void SQLConnection::setConnected(bool value)
{
    if (value)
        open();
    else
        close();
}

void SQLConnection::checkOpen() const
{
    if (!m_connected)
        throw EDatabaseError(QStringLiteral("データベースに接続されていません。"),
                             EDatabaseError::Kind::Disconnected);
}

void SQLConnection::setLiveQuery(SQLQuery *query)
{
    m_liveQuery = query;
}

SQLQuery *SQLConnection::liveQuery() const
{
    return m_liveQuery.data();
}

// Called when a wait fails with Disconnected. Only the flags change; the session is not touched.
void SQLConnection::noteLost()
{
    m_connected = false;
    m_tranCount = 0;
}

void SQLConnection::run(const std::function<void(TdsSession &)> &work, SQLQuery *requester)
{
    if (m_busy)
        throw EDatabaseError(
            QStringLiteral("この接続では前の処理がまだ実行中です。終わってから実行してください。"),
            EDatabaseError::Kind::Busy);
    // The busy check comes before the flag is set, so a refused call leaves the running call's
    // flag alone. The scope guard clears it even when work throws.
    m_busy = true;
    auto idle = qScopeGuard([this] { m_busy = false; });
    // Another query's pending rows are read into that query's memory before the work starts. That
    // query stops being the live one; the requester's own results stay as they are.
    if (SQLQuery *q = m_liveQuery.data(); q && q != requester) {
        m_liveQuery = nullptr;
        q->readRemaining();
    }
    m_session->clearCancel();
    QString database;
    auto task = m_worker->post([&work, &database, s = m_session.get()] {
        work(*s);
        // The database is read after each work, so a "use" inside it shows in currentDatabase().
        // An empty value keeps the previous one.
        database = s->currentDatabase();
    });
    wait(task);
    if (!database.isEmpty())
        m_database = database;
}

std::shared_ptr<WorkerTask> SQLConnection::post(std::function<void(TdsSession &)> work)
{
    return m_worker->post([work = std::move(work), s = m_session.get()] { work(*s); });
}

void SQLConnection::wait(const std::shared_ptr<WorkerTask> &task)
{
    // m_waiting counts nested waits, such as a wait entered from another wait's event loop. Only
    // the outermost wait resets m_cancelPending at its start and stops the watch at its end.
    if (m_waiting++ == 0)
        m_cancelPending = false;
    auto done = qScopeGuard([this] {
        if (--m_waiting == 0) {
            m_cancelWatch->stop();
            m_cancelPending = false;
        }
    });
    try {
        m_worker->wait(task, [this] { escapePressed(); });
    } catch (const EDatabaseError &e) {
        // A Disconnected error marks the connection lost before it is rethrown.
        if (e.kind() == EDatabaseError::Kind::Disconnected)
            noteLost();
        throw;
    }
}

void SQLConnection::escapePressed()
{
    // A second Escape does not wait for the server any longer.
    if (m_cancelPending)
        m_session->abortConnection();
    else
        cancel();
}

void SQLConnection::cancel()
{
    m_session->requestCancel();
    // AutoConnection calls watchCancel at once on this object's thread and queues it from any
    // other thread.
    QMetaObject::invokeMethod(this, &SQLConnection::watchCancel, Qt::AutoConnection);
}

void SQLConnection::watchCancel()
{
    // Only the first cancel within a wait starts the watch. A cancel made outside any wait starts
    // nothing.
    if (m_waiting == 0 || m_cancelPending)
        return;
    m_cancelPending = true;
    m_cancelWatch->start(m_cancelTimeout);
}

qint64 SQLConnection::execute(const QString &sql)
{
    checkOpen();
    StatementOutcome outcome;
    // startBatch and finish run in one task. A failed outcome is thrown with all its messages once
    // the worker is done.
    run([&](TdsSession &s) {
        s.startBatch(sql);
        s.finish();
        outcome = s.outcome();
    });
    if (outcome.failed)
        throw EDatabaseError(outcome.messages);
    return outcome.rowsAffected;
}

void SQLConnection::startTransaction(TTransactionDesc &desc)
{
    checkOpen();
    QString sql;
    // For example, RepeatableRead while m_isolation is ReadCommitted sends SET TRANSACTION
    // ISOLATION LEVEL REPEATABLE READ and BEGIN TRANSACTION in one batch. The same level again
    // sends BEGIN TRANSACTION alone. The level and count change only if the batch succeeds.
    const QString level = isolationText(desc.isolationLevel);
    if (!level.isEmpty() && desc.isolationLevel != m_isolation)
        sql = QStringLiteral("SET TRANSACTION ISOLATION LEVEL ") + level + QStringLiteral("\r\n");
    execute(sql + QStringLiteral("BEGIN TRANSACTION"));
    if (!level.isEmpty())
        m_isolation = desc.isolationLevel;
    ++m_tranCount;
}

void SQLConnection::commit(TTransactionDesc &)
{
    checkOpen();
    try {
        execute(QStringLiteral("COMMIT TRANSACTION"));
    } catch (const EDatabaseError &e) {
        if (noTransactionError(e))
            m_tranCount = 0;
        throw;
    }
    // A commit lowers the nesting by one, never below zero.
    m_tranCount = qMax(0, m_tranCount - 1);
}

void SQLConnection::rollback(TTransactionDesc &)
{
    checkOpen();
    try {
        execute(QStringLiteral("ROLLBACK TRANSACTION"));
    } catch (const EDatabaseError &e) {
        if (noTransactionError(e))
            m_tranCount = 0;
        throw;
    }
    // A rollback ends every nested level.
    m_tranCount = 0;
}
