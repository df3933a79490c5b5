#pragma once
// The embedded store of the sample server: the rows of its tables in one SQLite database (a
// file in a temporary folder, in WAL mode, so that every session has a connection of its
// own), the catalog views that describe them, and the statements a session runs on them.
//
// T-SQL transactions map onto SQLite's: a session's transaction takes SQLite's write lock at
// its first change (reads before it see what others committed), SAVE TRANSACTION is a
// savepoint, and COMMIT or ROLLBACK of the outermost level ends it.

#include "sampleserver.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;

namespace sample {

// What one statement of the store gave.
struct StoreResult
{
    enum Kind { Rows, Count, Error } kind = Count;
    ResultSet rows;
    qint64 count = 0;
    Message error;
    bool endsBatch = false; // an error that stops the rest of the batch (as a compile error)
};

class DataStore
{
public:
    DataStore();
    ~DataStore();
    DataStore(const DataStore &) = delete;
    DataStore &operator=(const DataStore &) = delete;

    void addTable(const Table &table, bool created = false);
    void addView(const View &view);

    struct Object
    {
        qint64 id = 0;
        QString database;
        QString schema;
        QString name;
        QString sqlName;         // quoted SQLite name
        char kind = 'U';         // 'U' table, 'V' view, 'S' catalog view
        Table table;             // columns, indexes, checks (views: columns unknown)
        int identityColumn = -1; // index into table.columns
        bool created = false;    // made by a statement (SELECT INTO), not by the catalog
    };
    using ObjectPtr = std::shared_ptr<const Object>;

    // SELECT TOP 0 * INTO: a new empty table `name` (schema dbo of `database`) with the
    // columns of `source`; false with `error` when the name is taken.
    bool copyTableEmpty(const ObjectPtr &source, const QString &database, const QString &name,
                        QString &error);
    // DROP TABLE of a table of the store (the session drops only copies it made); false with
    // `error` when there is none.
    bool dropTable(const QStringList &parts, const QString &database, QString &error);

    // A store object by the parts of its name as written (see tsql::Resolver), with
    // `database` as the session's database.
    ObjectPtr find(const QStringList &parts, const QString &database) const;
    ObjectPtr bySqlName(const QString &sqlName) const;
    // object_id(): user objects and the constraints of their keys.
    std::optional<qint64> objectId(const QString &name, const QString &database) const;
    QString objectName(qint64 id, const QString &database) const;
    std::optional<qint64> schemaId(const QString &name, const QString &database) const;
    // schema_name(), and user_name() of an old catalog's uid: the schema of an id; empty
    // when there is none.
    QString schemaName(qint64 id, const QString &database) const;

    // A new connection to the store's database with the store's functions and collations.
    sqlite3 *connect(void *context) const;
    QString filePath() const { return m_path; }

private:
    struct Catalog;
    void createCatalog(const QString &database);
    void refreshCatalog(const QString &database);
    void exec(const QString &sql);
    void insertRows(const Object &object);
    qint64 idFor(const QString &key);
    ObjectPtr bySqlNameLocked(const QString &sqlName) const;

    QString m_dir;
    QString m_path;
    sqlite3 *m_db = nullptr; // definitions and loading; used under m_mutex
    mutable std::mutex m_mutex;
    std::map<QString, ObjectPtr> m_objects;  // by lower-case "db.schema.name"
    QHash<QString, QStringList> m_schemas;   // database (lower case) -> schema names
    QHash<QString, qint64> m_ids;            // stable object ids by lower-case key
    qint64 m_nextId = 245575913;
};

// One session's connection to the store.
class StoreSession
{
public:
    explicit StoreSession(DataStore &store);
    ~StoreSession();
    StoreSession(const StoreSession &) = delete;
    StoreSession &operator=(const StoreSession &) = delete;

    // Whether the text at `pos` starts a SELECT, INSERT, UPDATE or DELETE that names a store
    // object in `database`; `end` receives the position after the statement.
    bool accepts(const QString &text, qsizetype pos, const QString &database, qsizetype &end);
    // Runs one statement (as accepted); inTransaction: the session has BEGIN TRAN open.
    QList<StoreResult> run(const QString &statement, const QString &database, bool inTransaction,
                           bool fmtOnly);

    void beginBatch(); // SCOPE_IDENTITY() starts empty in every batch
    QVariant identity() const { return m_context.identity; }
    void setSessionValues(int spid, int tranCount)
    {
        m_context.spid = spid;
        m_context.tranCount = tranCount;
    }
    void commit();
    void rollback();
    void savepoint(const QString &name);
    bool rollbackTo(const QString &name); // false: no savepoint of that name

    struct Context
    {
        DataStore *store = nullptr;
        QString database;
        QVariant identity;
        int spid = 0;
        int tranCount = 0;
    };

private:
    bool ensureWriteTransaction(QString &error);
    bool execSimple(const QString &sql, QString *error = nullptr);

    DataStore &m_store;
    sqlite3 *m_db = nullptr;
    Context m_context;
    bool m_inTransaction = false; // SQLite's transaction is open
    struct Savepoint
    {
        QString name;
        bool inSqlite = false; // false: taken before the first change, so at the start
    };
    QList<Savepoint> m_savepoints;
};

} // namespace sample
