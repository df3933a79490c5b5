// The provider between a query and a RowSet: opens the query, tells the RowSet its fields,
// and turns the RowSet's changes into UPDATE, INSERT and DELETE statements on the one table
// or view the SELECT reads.
//
// The target and whether its rows can be changed come from the SELECT text (selectinfo.h).
// When the RowSet wants to change rows, the table's columns and keys are read from the
// catalog once per open, before the query runs: the primary key, else a unique index whose
// columns are all NOT NULL, finds a changed or deleted row; a table with neither (or a
// result that lacks a key column) is matched on every original value that compares exactly
// (not text, ntext, image, xml, the (max) types, sql_variant, float or real), NULL as IS NULL.
//
// An apply is atomic: BEGIN TRANSACTION and SAVE TRANSACTION, so that inside a transaction
// already open (AutoTran's) it is only a save point; a change that fails or affects other
// than exactly one row rolls the whole apply back once more errors than allowed occurred.
#pragma once

#include "platform/dbx/rowchange.h"
#include "platform/dbx/rowfield.h"
#include "platform/dbx/selectinfo.h"
#include "platform/dbx/sqlquery.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class SQLConnection;
class SQLQuery;

class RowSetProvider : public QObject
{
    Q_OBJECT

public:
    explicit RowSetProvider(QObject *parent = nullptr);
    ~RowSetProvider() override;

    void setQuery(SQLQuery *query) { m_query = query; }
    SQLQuery *query() const { return m_query.data(); }

    // The server's major version, which chooses the form of the catalog query (8: the system
    // tables, 9 and later: the catalog views); 0, the default, asks the server once per
    // connection.
    void setServerVersion(int major) { m_serverVersion = major; }

    // --- used by RowSet

    // Opens the query (after the catalog read, when forUpdate) and describes its fields.
    // Throws ENoResultSet for a statement without a result set, EDatabaseError otherwise.
    QList<RowField> open(bool forUpdate);
    void close();
    bool updatable() const { return m_updatable; }
    // Why the rows cannot be changed; empty when they can (or were not asked to be).
    QString readOnlyReason() const { return m_readOnlyReason; }

    // The statement that applies a change; throws EDatabaseError when a value has no literal
    // or the record cannot be identified.
    QString statement(const RowChange &change) const;

    struct ApplyOutcome
    {
        int errors = 0;
        bool committed = false;         // false: nothing of the apply stays
        QList<int> applied;             // indexes into the changes
        QHash<int, QVariant> identities; // inserted: the identity value the server gave
    };
    // Applies the changes in order. onError gets the index of each failed change and its
    // report (row and values left for the caller). maxErrors: the errors tolerated before
    // the apply stops and is rolled back (0: none; -1: any number).
    ApplyOutcome apply(const QList<RowChange> &changes, int maxErrors,
                       const std::function<void(int, ReconcileError &)> &onError);

private:
    struct CatalogColumn
    {
        QString type;
        int maxLength = 0;
        int precision = 0;
        int scale = 0;
        bool nullable = true;
        bool identity = false;
        bool computed = false;
    };

    bool readCatalog(QString &why);
    int serverVersion();
    QString tableText() const;
    QString whereClause(const QVector<QVariant> &original) const;
    bool comparable(const RowField &f) const;
    qint64 run(const QString &sql, QVariant *identity, bool *failed, ServerMessages *messages);
    void rollbackApply();

    QPointer<SQLQuery> m_query;
    std::unique_ptr<SQLQuery> m_work; // catalog reads and applies
    int m_serverVersion = 0;
    QPointer<SQLConnection> m_versionOf;
    int m_versionSpid = 0;
    int m_knownVersion = 0;

    SelectInfo m_select;
    QString m_database;      // where the target lives
    QString m_schema;        // its schema, from the catalog
    QString m_openDatabase;  // the session's database after the open
    QHash<QString, CatalogColumn> m_columns; // by lower-case name
    QStringList m_keyColumns;
    QList<RowField> m_fields;
    bool m_updatable = false;
    QString m_readOnlyReason;
    bool m_identityField = false;
};
