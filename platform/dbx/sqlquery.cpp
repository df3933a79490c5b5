/*
 * Runs the query's text on the connection's worker and keeps its results as a deque of result
 * sets, whose front is the current one. open and nextResultSet fetch a small first batch through
 * run, then post a read-ahead for the next batch. next steps through the current batch and calls
 * takeBatch for more; takeBatch waits for the read-ahead and posts another while the session still
 * holds rows (m_live). The connection calls readRemaining before another statement and dropResults
 * when it closes. A failure met after rows were read is kept in m_cutShort and rethrown once the
 * reader passes the rows that were kept.
 */
#include "platform/dbx/sqlquery.h"

#include "platform/dbx/connectionworker.h"
#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/sqlconnection.h"
#include "platform/dbx/tdssession.h"

#include <QScopeGuard>

#include <new>
#include <utility>

namespace {

// The first batch is small so that the first rows show at once; later ones are larger.
constexpr int kFirstBatchRows = 256;
constexpr int kBatchRows = 4096;
// Big values end a batch early so that a read-ahead holds a bounded amount of memory.
constexpr qint64 kBatchBytes = 8 * 1024 * 1024;

// Reads up to one batch; false when the result set is exhausted.
bool fetchBatch(TdsSession &s, RowBatch &batch, int maxRows)
{
    // Every fetch is bounded by both a row count and kBatchBytes, so a batch can end with fewer
    // rows than asked.
    return s.fetch(batch, maxRows, kBatchBytes);
}

// The query as its messages name it: the start of its text on one line.
QString queryName(const QString &sql)
{
    // simplified collapses all whitespace and line breaks into single spaces. Longer texts become
    // 79 characters plus an ellipsis, so a name is at most 80 characters.
    QString text = sql.simplified();
    if (text.size() > 80)
        text = text.left(79) + QChar(0x2026);
    return text;
}

EDatabaseError outOfMemory(const QString &name)
{
    return EDatabaseError(
        QStringLiteral("メモリが足りないため、クエリ「%1」の結果を最後まで読めませんでした。"
                       "読めなかった結果は破棄しました。")
            .arg(name));
}

// Runs a read of rows on the worker. Running out of memory (or over the limit of rows held)
// ends the statement, whose rest is cancelled so that the connection stays usable, and fails
// as a database error that names the query.
template<typename Read>
void readRows(TdsSession &s, const QString &name, Read &&read)
{
    // Only std::bad_alloc is translated. Any other exception, EDatabaseError included, passes
    // through unchanged. cancelPending runs before the throw, while the session is still at hand.
    try {
        read();
    } catch (const std::bad_alloc &) {
        s.cancelPending();
        throw outOfMemory(name);
    }
}

} // namespace

// The posted task and the query share this object through shared_ptr. The task can therefore still
// write into it after the query has dropped its own reference.
struct SQLQuery::ReadAhead
{
    std::shared_ptr<WorkerTask> task;
    RowBatch batch;
    bool more = false;
    StatementOutcome outcome;
};

SQLQuery::SQLQuery(QObject *parent)
    : QObject(parent)
{}

SQLQuery::~SQLQuery()
{
    // A destructor must not throw, so any failure of close is swallowed here.
    try {
        close();
    } catch (...) {
    }
}

void SQLQuery::setConnection(SQLConnection *connection)
{
    // Closing before the switch keeps results of the old connection from being read through the
    // new one.
    if (connection == m_connection)
        return;
    close();
    m_connection = connection;
}

void SQLQuery::setSQL(const QString &text)
{
    // Lines are stored without a trailing CR, so "a\r\nb" becomes ["a","b"] and sqlText joins it
    // back into the same text.
    m_sql = text.split(QLatin1Char('\n'));
    for (QString &line : m_sql)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    m_parsed = false;
}

void SQLQuery::parseParams()
{
    const QString text = sqlText();
    // The text is compared as well as the flag, because edits made through the sql() reference do
    // not clear m_parsed.
    if (m_parsed && text == m_parsedText)
        return;
    m_parsedText = text;
    m_parsed = true;
    m_markers = sqlparams::scan(text);
    // Values set before the text changed stay with their names.
    Params old;
    // Only dataType and value are carried across, matched by name. Going from ":a,:b" to ":b,:c"
    // keeps b's value, adds an empty c and drops a.
    for (int i = 0; i < m_params.count(); ++i) {
        Param &p = old.add(m_params[i].name(), m_params[i].paramType());
        p.setDataType(m_params[i].dataType());
        p.setValue(m_params[i].value());
    }
    m_params.clear();
    for (const QString &name : sqlparams::names(m_markers)) {
        Param &p = m_params.add(name);
        if (const Param *was = old.findParam(name)) {
            p.setDataType(was->dataType());
            p.setValue(was->value());
        }
    }
}

Params &SQLQuery::params()
{
    // With paramCheck off, the parameters are returned as they stand, without parsing.
    if (m_paramCheck)
        parseParams();
    return m_params;
}

void SQLQuery::clearParams()
{
    m_params.clear();
    m_parsed = false;
}

void SQLQuery::checkConnection() const
{
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("クエリに接続が設定されていません。"));
    m_connection->checkOpen();
}

std::function<void(TdsSession &)> SQLQuery::makeSender()
{
    // Substitution runs here on the caller's thread, so a rejected value throws before anything is
    // sent. The lambda holds its own copy of the finished text.
    QString text = sqlText();
    if (m_paramCheck) {
        parseParams();
        if (!m_markers.isEmpty())
            text = sqlparams::substitute(text, m_markers, m_params);
    }
    return [text](TdsSession &s) {
        s.startBatch(text);
    };
}

void SQLQuery::resetResults()
{
    m_active = false;
    m_eof = true;
    m_live = false;
    m_failureRaised = false;
    m_sets.clear();
    m_fields.clear();
    m_current = {};
    m_row = -1;
    m_cursor = {};
    // This drops only the query's reference. A task that is still running keeps its ReadAhead
    // alive through its own copy.
    m_readAhead.reset();
    m_cutShort = nullptr;
}

void SQLQuery::setOutcome(const StatementOutcome &outcome)
{
    m_outcome = outcome;
    applyOutcome(outcome);
}

void SQLQuery::raiseIfFailed()
{
    // m_failureRaised makes one outcome throw at most once.
    if (m_outcome.failed && !m_failureRaised) {
        m_failureRaised = true;
        throw EDatabaseError(m_outcome.messages);
    }
}

void SQLQuery::open()
{
    // Closing first cancels or finishes whatever a previous run left in the session.
    close();
    checkConnection();
    auto send = makeSender();
    QList<ColumnInfo> columns;
    RowBatch first;
    bool hasSet = false;
    bool more = false;
    bool pending = false;
    StatementOutcome outcome;
    m_outcome = {};
    const QString name = queryName(sqlText());
    m_connection->run(
        [&](TdsSession &s) {
            send(s);
            hasSet = s.nextResultSet(&columns);
            if (s.outcome().failed) {
                // An error before the first result set fails the statement.
                s.finish();
                // The failed statement's set is not shown.
                hasSet = false;
            } else if (hasSet) {
                readRows(s, name, [&] { more = fetchBatch(s, first, kFirstBatchRows); });
            }
            pending = s.pending();
            outcome = s.outcome();
        },
        this);
    setOutcome(outcome);
    if (outcome.failed) {
        // The failure is marked as raised so that a later nextResultSet does not throw it a second
        // time.
        m_failureRaised = true;
        throw EDatabaseError(outcome.messages);
    }
    m_active = true;
    m_live = pending;
    // While the session still holds results, the connection knows this query, so it can call
    // readRemaining before another statement runs.
    if (m_live)
        m_connection->setLiveQuery(this);
    if (!hasSet)
        return;
    ResultSetData set;
    set.columns = columns;
    // When the first batch emptied the set, the set is complete and no read-ahead is started.
    set.complete = !more;
    m_sets.push_back(std::move(set));
    enterResultSet(columns);
    showBatch(std::move(first));
    if (more)
        startReadAhead();
}

void SQLQuery::enterResultSet(const QList<ColumnInfo> &columns)
{
    m_fields.clear();
    for (int i = 0; i < columns.size(); ++i)
        m_fields.push_back(std::make_unique<Field>(columns[i], i, &m_cursor));
}

void SQLQuery::showBatch(RowBatch batch)
{
    m_current = std::move(batch);
    m_row = 0;
    m_eof = m_current.rowCount() == 0;
    // An empty batch does not yet mean the end while the set is incomplete. The next batch is
    // taken, recursively, until one has rows or the set runs out.
    if (m_eof && !m_sets.empty() && !m_sets.front().complete) {
        RowBatch more;
        if (takeBatch(more)) {
            showBatch(std::move(more));
            return;
        }
    }
    bindFields();
}

void SQLQuery::bindFields()
{
    // The fields read a row only when m_row lies inside the current batch; otherwise the cursor
    // points at no batch.
    const bool onRow = m_row >= 0 && m_row < m_current.rowCount();
    m_cursor.batch = onRow ? &m_current : nullptr;
    m_cursor.row = onRow ? m_row : -1;
}

void SQLQuery::startReadAhead()
{
    auto ahead = std::make_shared<ReadAhead>();
    // The task captures the ReadAhead and a copy of the name, not the query, so it never touches
    // the query itself.
    ahead->task = m_connection->post([ahead, name = queryName(sqlText())](TdsSession &s) {
        readRows(s, name, [&] { ahead->more = fetchBatch(s, ahead->batch, kBatchRows); });
        ahead->outcome = s.outcome();
    });
    m_readAhead = ahead;
}

void SQLQuery::raiseCutShort()
{
    if (m_cutShort)
        std::rethrow_exception(std::exchange(m_cutShort, nullptr));
}

// Waits for the read-ahead and files its rows under the current result set.
void SQLQuery::finishReadAhead()
{
    if (!m_readAhead)
        return;
    // m_readAhead is empty from here on, even if the wait throws, so a failed read-ahead is never
    // waited on twice.
    auto ahead = std::move(m_readAhead);
    m_readAhead.reset();
    SQLConnection *c = m_connection.data();
    if (!c)
        return;
    // Nothing else may start on the connection while this wait lets events through.
    const bool wasBusy = c->m_busy;
    c->m_busy = true;
    // The guard restores the busy flag on every exit, including a throw.
    auto restore = qScopeGuard([c, wasBusy] { c->m_busy = wasBusy; });
    try {
        c->wait(ahead->task);
    } catch (...) {
        // After a failed read-ahead the set counts as complete, so takeBatch does not start
        // another read on the session.
        m_live = false;
        if (!m_sets.empty())
            m_sets.front().complete = true;
        throw;
    }
    setOutcome(ahead->outcome);
    if (m_sets.empty())
        return;
    ResultSetData &set = m_sets.front();
    // Empty batches are not filed.
    if (ahead->batch.rowCount() > 0)
        set.batches.push_back(std::move(ahead->batch));
    if (!ahead->more)
        set.complete = true;
}

// The next batch of the current result set; false when there is none.
bool SQLQuery::takeBatch(RowBatch &batch)
{
    if (m_sets.empty())
        return false;
    // Each pass first takes a stored batch, starting the next read-ahead if the session is still
    // live. If the set is complete, it ends, rethrowing any cut-short failure. Otherwise it waits
    // for a read-ahead, starting one if needed, and looks again.
    for (;;) {
        ResultSetData &set = m_sets.front();
        if (!set.batches.empty()) {
            batch = std::move(set.batches.front());
            set.batches.pop_front();
            if (!set.complete && !m_readAhead && m_live)
                startReadAhead();
            return true;
        }
        if (set.complete) {
            raiseCutShort();
            return false;
        }
        if (!m_readAhead) {
            if (!m_live) {
                raiseCutShort();
                return false;
            }
            startReadAhead();
        }
        // finishReadAhead marks the connection busy while it waits, so a call made from an event
        // during that wait throws Busy instead of starting a second wait.
        if (m_connection && m_connection->busy())
            throw EDatabaseError(
                QStringLiteral(
                    "この接続では前の処理がまだ実行中です。終わってから実行してください。"),
                EDatabaseError::Kind::Busy);
        finishReadAhead();
    }
}

void SQLQuery::next()
{
    if (!m_active || m_eof)
        return;
    if (m_row + 1 < m_current.rowCount()) {
        ++m_row;
        bindFields();
        return;
    }
    RowBatch batch;
    // A taken batch with no rows also ends the set.
    if (takeBatch(batch) && batch.rowCount() > 0) {
        m_current = std::move(batch);
        m_row = 0;
        bindFields();
        return;
    }
    m_eof = true; // the fields keep showing the last row
}

Field &SQLQuery::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw EDatabaseError(QStringLiteral("フィールド %1 がありません。").arg(index));
    // Checked against fieldCount above, so a bad index throws instead of reaching the vector.
    return *m_fields[size_t(index)];
}

QList<Field *> SQLQuery::fields() const
{
    QList<Field *> list;
    for (const auto &f : m_fields)
        list.append(f.get());
    return list;
}

Field *SQLQuery::findField(const QString &name)
{
    // The match is case-insensitive and the first column wins when names repeat.
    for (const auto &f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field &SQLQuery::fieldByName(const QString &name)
{
    if (Field *f = findField(name))
        return *f;
    throw EDatabaseError(QStringLiteral("フィールド '%1' が見つかりません。").arg(name));
}

bool SQLQuery::nextResultSet()
{
    if (!m_active)
        return false;
    // Busy matters only when something still has to be read from the session.
    if ((m_readAhead || m_live) && m_connection && m_connection->busy())
        throw EDatabaseError(
            QStringLiteral("この接続では前の処理がまだ実行中です。終わってから実行してください。"),
            EDatabaseError::Kind::Busy);
    finishReadAhead();
    // A cut-short failure is raised before the current set is discarded, so it is not lost with
    // that set.
    raiseCutShort();
    if (!m_sets.empty())
        m_sets.pop_front();
    m_fields.clear();
    m_current = {};
    m_row = -1;
    m_cursor = {};
    m_eof = true;
    // Sets already held in memory, such as those filed by readRemaining, are entered without
    // touching the session.
    if (!m_sets.empty()) {
        enterResultSet(m_sets.front().columns);
        RowBatch batch;
        takeBatch(batch);
        showBatch(std::move(batch));
        return true;
    }
    if (!m_live) {
        // With the batch over, server errors that came after the first result set are raised here.
        raiseIfFailed();
        return false;
    }
    QList<ColumnInfo> columns;
    RowBatch first;
    bool hasSet = false;
    bool more = false;
    bool pending = false;
    StatementOutcome outcome;
    const QString name = queryName(sqlText());
    try {
        m_connection->run(
            [&](TdsSession &s) {
                hasSet = s.nextResultSet(&columns);
                if (hasSet)
                    readRows(s, name, [&] { more = fetchBatch(s, first, kFirstBatchRows); });
                pending = s.pending();
                outcome = s.outcome();
            },
            this);
    } catch (...) {
        // After a failed read, the query no longer holds results in the session, and the
        // connection forgets it.
        m_live = false;
        m_connection->setLiveQuery(nullptr);
        throw;
    }
    setOutcome(outcome);
    m_live = pending;
    if (!m_live)
        m_connection->setLiveQuery(nullptr);
    if (!hasSet) {
        raiseIfFailed();
        return false;
    }
    ResultSetData set;
    set.columns = columns;
    set.complete = !more;
    m_sets.push_back(std::move(set));
    enterResultSet(columns);
    showBatch(std::move(first));
    if (more)
        startReadAhead();
    return true;
}

void SQLQuery::readRemaining()
{
    // The rows read before a failure stay; the reader meets the failure after them, never a
    // short result that looks whole.
    const auto cutShort = [this] {
        m_cutShort = std::current_exception();
        for (ResultSetData &set : m_sets)
            set.complete = true;
    };
    try {
        finishReadAhead();
    } catch (const EDatabaseError &) {
        cutShort();
        throw;
    }
    if (!m_live)
        return;
    // m_live is cleared before reading, so even a failed read leaves the query no longer live.
    m_live = false;
    // Worked out on the caller's thread before posting, so the task does not read m_sets.
    const bool currentComplete = m_sets.empty() || m_sets.front().complete;
    std::deque<RowBatch> rest;
    std::deque<ResultSetData> later;
    StatementOutcome outcome;
    const qint64 limit = m_connection->heldRowsLimit();
    const QString name = queryName(sqlText());
    auto task = m_connection->post([&](TdsSession &s) {
        qint64 held = 0;
        const auto keep = [&](std::deque<RowBatch> &batches, RowBatch &batch) {
            held += batch.memoryBytes();
            // Going over the limit throws bad_alloc, which readRows turns into the same
            // out-of-memory error as real exhaustion, after cancelling the rest. With a limit of
            // 100 MB and 150 MB of rows, the read stops once the count passes 100 MB.
            if (held > limit)
                throw std::bad_alloc();
            if (batch.rowCount() > 0)
                batches.push_back(std::move(batch));
        };
        try {
            readRows(s, name, [&] {
                if (!currentComplete) {
                    for (;;) {
                        RowBatch batch;
                        const bool more = fetchBatch(s, batch, kBatchRows);
                        keep(rest, batch);
                        if (!more)
                            break;
                    }
                }
                QList<ColumnInfo> columns;
                while (s.nextResultSet(&columns)) {
                    ResultSetData set;
                    set.columns = columns;
                    for (;;) {
                        RowBatch batch;
                        const bool more = fetchBatch(s, batch, kBatchRows);
                        keep(set.batches, batch);
                        if (!more)
                            break;
                    }
                    set.complete = true;
                    later.push_back(std::move(set));
                }
            });
        } catch (const EDatabaseError &e) {
            // Out of memory: what was read goes, to give the memory back.
            if (e.kind() != EDatabaseError::Kind::Cancelled
                && e.kind() != EDatabaseError::Kind::Disconnected) {
                rest.clear();
                later.clear();
            }
            throw;
        }
        outcome = s.outcome();
    });
    // The rest of the current set joins its batches and later sets follow it. This runs on both
    // the success and the failure path.
    const auto fileRows = [&] {
        if (!m_sets.empty()) {
            ResultSetData &set = m_sets.front();
            for (RowBatch &b : rest)
                set.batches.push_back(std::move(b));
            set.complete = true;
        }
        for (ResultSetData &set : later)
            m_sets.push_back(std::move(set));
    };
    try {
        m_connection->wait(task);
    } catch (const EDatabaseError &) {
        fileRows();
        // The failure is stored and every set is marked complete, so the reader meets it after the
        // last kept row.
        cutShort();
        throw;
    }
    fileRows();
    setOutcome(outcome);
}

void SQLQuery::dropResults()
{
    // Rows already held stay readable. The session's remaining rows are simply forgotten, and no
    // read is started for them.
    m_live = false;
    m_readAhead.reset();
    for (ResultSetData &set : m_sets)
        set.complete = true;
}

void SQLQuery::close()
{
    // An inactive query with no read-ahead has nothing to release.
    if (!m_active && !m_readAhead)
        return;
    SQLConnection *c = m_connection.data();
    if (c && c->liveQuery() == this)
        c->setLiveQuery(nullptr);
    // The session is touched only when it still holds this query's results, is connected and is
    // not busy; otherwise only the query's own state is reset.
    if (c && m_live && c->connected() && !c->busy()) {
        try {
            finishReadAhead();
            // Inside an unfinished set the rest is cancelled; between sets, finish reads what
            // remains.
            const bool midSet = !m_sets.empty() && !m_sets.front().complete;
            c->run(
                [midSet](TdsSession &s) {
                    if (midSet)
                        s.cancelPending();
                    else
                        s.finish();
                },
                this);
        } catch (...) {
            // Closing never fails; the session reads what is left before its next statement.
        }
    }
    // Runs on every path, whether or not the session could be reached.
    resetResults();
}

qint64 SQLQuery::execSQL()
{
    close();
    checkConnection();
    auto send = makeSender();
    StatementOutcome outcome;
    m_outcome = {};
    // The statement is sent and finished in one worker call, so any rows it returns are discarded.
    m_connection->run(
        [&](TdsSession &s) {
            send(s);
            s.finish();
            outcome = s.outcome();
        },
        this);
    setOutcome(outcome);
    if (outcome.failed) {
        m_failureRaised = true;
        throw EDatabaseError(outcome.messages);
    }
    return outcome.rowsAffected;
}
