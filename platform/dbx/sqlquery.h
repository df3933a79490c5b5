// A query on an SQLConnection: SQL text with :NAME parameters, its result sets read row by
// row, and the messages of its last run.
//
// Parameters are put into the text on the client as typed literals (see sqlparams.h), so a
// batch keeps its meaning ("use" in it switches the session). Rows arrive from the
// connection's worker in batches and the next batch is read ahead while the caller works.
// When another statement runs on the connection while this query still has unread results,
// they are read into memory first. Closing a query in the middle of a result set cancels
// the rest of its batch.
//
// Server errors are raised as EDatabaseError when they come before the first result set,
// and otherwise when the last result set has been passed (nextResultSet() returning false
// raises them); messages() holds every message received so far.
#pragma once

#include "platform/dbx/field.h"
#include "platform/dbx/param.h"
#include "platform/dbx/resultdata.h"
#include "platform/dbx/sqlconnection.h"
#include "platform/dbx/sqlparams.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TdsSession;
class WorkerTask;

class SQLQuery : public QObject
{
    Q_OBJECT

public:
    explicit SQLQuery(QObject *parent = nullptr);
    ~SQLQuery() override;

    void setConnection(SQLConnection *connection);
    SQLConnection *connection() const { return m_connection.data(); }

    // The SQL text, one line per entry (joined by CR-LF when sent).
    QStringList &sql() { return m_sql; }
    const QStringList &sql() const { return m_sql; }
    void setSQL(const QString &text);
    QString sqlText() const { return m_sql.join(QStringLiteral("\r\n")); }

    // On: ":NAME" markers in the text are parameters (the default). Off: the text is sent
    // as it stands.
    bool paramCheck() const { return m_paramCheck; }
    void setParamCheck(bool on) { m_paramCheck = on; }
    // The parameters of the text, one per distinct name in order of first appearance;
    // every occurrence of a name takes its value.
    Params &params();
    Param &paramByName(const QString &name) { return params().paramByName(name); }
    Param &param(int index) { return params()[index]; }
    void clearParams();

    void open();
    void close();
    // Runs the text, discarding any rows; the rows affected, -1 when none reported.
    qint64 execSQL();
    bool active() const { return m_active; }
    bool eof() const { return m_eof; }
    void next();

    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index);
    QList<Field *> fields() const;
    Field &fieldByName(const QString &name); // throws EDatabaseError when missing
    Field *findField(const QString &name);

    // Moves to the next result set of the batch; false when there is none.
    bool nextResultSet();

    const ServerMessages &messages() const { return m_outcome.messages; }
    qint64 rowsAffected() const { return m_outcome.rowsAffected; }
    std::optional<int> returnStatus() const { return m_outcome.returnStatus; }

protected:
    // What the statement sends, built on the caller's thread and run on the worker.
    virtual std::function<void(TdsSession &)> makeSender();
    virtual void applyOutcome(const StatementOutcome &) {}
    void checkConnection() const;

private:
    friend class SQLConnection;
    struct ReadAhead;

    void parseParams();
    void resetResults();
    void enterResultSet(const QList<ColumnInfo> &columns);
    void showBatch(RowBatch batch);
    void bindFields();
    bool takeBatch(RowBatch &batch);
    void startReadAhead();
    void finishReadAhead();
    void setOutcome(const StatementOutcome &outcome);
    void raiseIfFailed();
    // Called by the connection before another statement runs on it. When that fails (a
    // cancel, no memory left, a lost connection) the rows read so far stay and the failure is
    // raised again when the reader reaches their end.
    void readRemaining();
    void raiseCutShort();
    // Called by the connection when it closes: forget what the server still holds.
    void dropResults();

    QPointer<SQLConnection> m_connection;
    QStringList m_sql;
    bool m_paramCheck = true;
    Params m_params;
    QString m_parsedText;
    QList<sqlparams::Marker> m_markers;
    bool m_parsed = false;

    bool m_active = false;
    bool m_eof = true;
    bool m_live = false; // the session still holds unread results of this query
    bool m_failureRaised = false;
    std::deque<ResultSetData> m_sets; // front: the current result set
    std::vector<std::unique_ptr<Field>> m_fields;
    RowBatch m_current;
    int m_row = -1;
    RowCursor m_cursor; // what the fields read
    std::shared_ptr<ReadAhead> m_readAhead;
    StatementOutcome m_outcome;
    std::exception_ptr m_cutShort; // the failure that ended a read of the rest
};
