/*
 * Drives an updatable SQL Server result set. open() parses the SELECT text and picks the database
 * that holds the target; when changes are wanted, it reads the target's columns and unique keys
 * from the catalog before running the query. It then builds one RowField per result column from
 * catalog data, or from driver data when there is none. statement() turns a RowChange into UPDATE,
 * DELETE or INSERT text through tableText() and whereClause(), and apply() sends these one by one
 * inside a transaction with a save point. The state open() fills (m_select, m_columns,
 * m_keyColumns, m_fields, m_updatable) is what statement() reads, so open() must come before any
 * apply, and close() clears it. m_work is a second query on the same connection, used for the
 * version probe and for inserts whose identity value is read back.
 */
#include "platform/dbx/rowsetprovider.h"

#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/field.h"
#include "platform/dbx/sqlconnection.h"
#include "platform/dbx/sqlliteral.h"
#include "platform/dbx/sqlquery.h"
#include "platform/dbx/tdssession.h"

namespace {

// Message given to a failed change that has no server message, which in apply() means a row count
// other than one.
const QString kChangedByOther
    = QStringLiteral("他のユーザーによってレコードが変更または削除されています。");
// Save point set at the start of each apply; rollbackApply() returns to it to undo the whole
// apply.
const QString kSavepoint = QStringLiteral("dvs_apply");
// Save point set before each statement when errors are tolerated, so that a statement that reached
// several rows can be undone alone.
const QString kChangeSavepoint = QStringLiteral("dvs_change");
// Appended to an INSERT to read back the identity value; apply() recognises identity inserts by
// this exact suffix, so statement() must add it last.
const QString kIdentityQuery = QStringLiteral("\r\nSELECT SCOPE_IDENTITY()");

// Display width in characters by kind. Text uses its declared size, bytes twice their size (16
// gives 32), and BCD its precision plus two (18 gives 20); a zero size and any unlisted kind fall
// back to 10.
int displayWidthOf(const RowField &f)
{
    switch (f.kind) {
    case FieldKind::String:
    case FieldKind::WideString:
        return f.size > 0 ? f.size : 10;
    case FieldKind::Word:
        return 5;
    case FieldKind::SmallInt:
        return 6;
    case FieldKind::Integer:
        return 11;
    case FieldKind::LargeInt:
        return 20;
    case FieldKind::BCD:
        return f.precision > 0 ? f.precision + 2 : 20;
    case FieldKind::Boolean:
        return 5;
    case FieldKind::Date:
    case FieldKind::Time:
        return 10;
    case FieldKind::DateTime:
        return 18;
    case FieldKind::TimeStamp:
        return 27;
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        return f.size > 0 ? f.size * 2 : 10;
    case FieldKind::Guid:
        return 38;
    default:
        return 10;
    }
}

} // namespace

// m_work is owned here and lives as long as the provider; m_query is only observed through a
// QPointer and must be set by setQuery() before open().
RowSetProvider::RowSetProvider(QObject *parent)
    : QObject(parent)
    , m_work(std::make_unique<SQLQuery>())
{
    m_work->setParamCheck(false);
    m_work->setObjectName(QStringLiteral("dspWork"));
}

RowSetProvider::~RowSetProvider() = default;

// Takes a fixed value from setServerVersion() if one is set, else a cached one for the same
// connection and session id, else asks the server; a new connection or spid asks again.
int RowSetProvider::serverVersion()
{
    if (m_serverVersion > 0)
        return m_serverVersion;
    SQLConnection *c = m_query->connection();
    if (m_versionOf == c && c && m_versionSpid == c->spid() && m_knownVersion > 0)
        return m_knownVersion;
    // A probe that fails with an ordinary server error falls back to 9, the catalog-view form; a
    // cancelled or disconnected probe is rethrown and caches nothing.
    int major = 9;
    try {
        m_work->setConnection(c);
        m_work->setSQL(QStringLiteral("select serverproperty('ProductVersion')"));
        m_work->open();
        // ProductVersion is dotted, and the part before the first dot is the major version:
        // "15.0.2000.5" gives 15. A missing or non-numeric part gives 0, which keeps the default.
        const int v = m_work->fieldCount() > 0
                          ? m_work->field(0).asString().section(QLatin1Char('.'), 0, 0).toInt()
                          : 0;
        m_work->close();
        if (v > 0)
            major = v;
    } catch (const EDatabaseError &e) {
        m_work->close();
        if (e.cancelled() || e.kind() == EDatabaseError::Kind::Disconnected)
            throw;
    }
    // The fallback is cached too, so a failing probe is not repeated for the same connection and
    // spid.
    m_versionOf = c;
    m_versionSpid = c ? c->spid() : 0;
    m_knownVersion = major;
    return major;
}

// Columns and keys of the target from the catalog, in the form of the server's version.
bool RowSetProvider::readCatalog(QString &why)
{
    // The bracketed database, or empty; it prefixes both the object name and the catalog tables,
    // so the catalog of the target's database is read rather than that of the session's.
    const QString db = m_database.isEmpty() ? QString() : bracketName(m_database);
    // "db..t" and "t" alike: the schema part stays empty, so that the server resolves it.
    QString objectName = m_database.isEmpty() ? QString() : bracketName(m_database) + '.';
    objectName += (m_select.schema.isEmpty() ? QString() : bracketName(m_select.schema));
    if (!m_database.isEmpty() || !m_select.schema.isEmpty())
        objectName += '.';
    objectName += bracketName(m_select.name);
    // object_id() yields NULL for an unknown name, which leaves the first result set empty and
    // ends in the not-found reason below.
    const QString object = QStringLiteral("object_id(") + sqlLiteral(objectName, FieldKind::WideString)
                           + QLatin1Char(')');
    QString sql;
    // Version 9 and later use the sys catalog views, older servers the system tables with
    // expressions on status in place of the flag columns. Both forms return the same nine column
    // values, then the same four key values, ordered primary key first, then by index id and key
    // position.
    if (serverVersion() >= 9) {
        const QString sys = db.isEmpty() ? QStringLiteral("sys.") : db + QStringLiteral(".sys.");
        sql = QStringLiteral(
                  "select c.name, bt.name, c.max_length, c.precision, c.scale, c.is_nullable, "
                  "c.is_identity, c.is_computed, s.name\r\n"
                  "from %1columns c\r\n"
                  "join %1objects o on o.object_id = c.object_id\r\n"
                  "join %1schemas s on s.schema_id = o.schema_id\r\n"
                  "left join %1types bt on bt.user_type_id = c.system_type_id\r\n"
                  "where c.object_id = %2\r\n"
                  "order by c.column_id\r\n"
                  "select i.index_id, i.is_primary_key, c.name, c.is_nullable\r\n"
                  "from %1indexes i\r\n"
                  "join %1index_columns ic on ic.object_id = i.object_id and ic.index_id = "
                  "i.index_id\r\n"
                  "join %1columns c on c.object_id = ic.object_id and c.column_id = "
                  "ic.column_id\r\n"
                  "where i.object_id = %2 and i.is_unique = 1 and ic.is_included_column = 0\r\n"
                  "order by i.is_primary_key desc, i.index_id, ic.key_ordinal")
                  .arg(sys, object);
    } else {
        const QString tables = db.isEmpty() ? QString() : db + QStringLiteral("..");
        sql = QStringLiteral(
                  "select c.name, t.name, c.length, c.xprec, c.xscale, c.isnullable, "
                  "case when (c.status & 128) = 128 then 1 else 0 end, c.iscomputed, u.name\r\n"
                  "from %1syscolumns c\r\n"
                  "join %1sysobjects o on o.id = c.id\r\n"
                  "join %1sysusers u on u.uid = o.uid\r\n"
                  "left join %1systypes t on t.xusertype = c.xtype\r\n"
                  "where c.id = %2\r\n"
                  "order by c.colid\r\n"
                  "select i.indid, case when (i.status & 2048) <> 0 then 1 else 0 end, c.name, "
                  "c.isnullable\r\n"
                  "from %1sysindexes i\r\n"
                  "join %1sysindexkeys k on k.id = i.id and k.indid = i.indid\r\n"
                  "join %1syscolumns c on c.id = k.id and c.colid = k.colid\r\n"
                  "where i.id = %2 and (i.status & 2) <> 0 and i.indid between 1 and 254\r\n"
                  "order by 2 desc, i.indid, k.keyno")
                  .arg(tables, object);
    }
    // One row of the second result set: one key column of a unique index.
    struct KeyRow
    {
        int index;
        bool primary;
        QString column;
        bool nullable;
    };
    QList<KeyRow> keys;
    // Both result sets in one task on the connection's worker: the open waits once.
    QList<RowBatch> sets;
    QList<QList<ColumnInfo>> setColumns;
    StatementOutcome outcome;
    try {
        // The batch runs as one task on the connection: each result set is fetched to the end and
        // kept with its column descriptions, and the outcome is read after the last set.
        m_query->connection()->run([&](TdsSession &s) {
            s.startBatch(sql);
            QList<ColumnInfo> columns;
            while (s.nextResultSet(&columns)) {
                RowBatch rows;
                while (s.fetch(rows, 4096, qint64(1) << 24)) {
                }
                rows.columnCount = int(columns.size());
                sets.append(std::move(rows));
                setColumns.append(columns);
            }
            outcome = s.outcome();
        });
    } catch (const EDatabaseError &e) {
        // Only server errors become a read-only reason; cancellation, disconnection and other
        // kinds leave open() as exceptions.
        if (e.kind() != EDatabaseError::Kind::Server)
            throw;
        outcome.failed = true;
        outcome.messages = e.messages();
    }
    // Anything but two result sets of at least nine and four columns counts as failure, and the
    // server's messages form the reason, so the rows stay read-only.
    if (outcome.failed || sets.size() != 2 || sets[0].columnCount < 9 || sets[1].columnCount < 4) {
        why = QStringLiteral("表の定義を読めません: ") + EDatabaseError::describe(outcome.messages);
        return false;
    }
    // Cells are stored row by row: in a set of 9 columns, row 2, column 3 is cell 21. A negative
    // length marks NULL, returned as an invalid QVariant that converts to 0 or an empty string.
    auto cell = [&](int set, int row, int column) -> QVariant {
        const RowBatch &b = sets.at(set);
        const RowBatch::Cell &c = b.cells[size_t(row) * size_t(b.columnCount) + size_t(column)];
        if (c.length < 0)
            return QVariant();
        return Field::decodeValue(setColumns.at(set).at(column).clientType,
                                  b.data.constData() + c.offset, c.length);
    };
    const RowBatch &columns = sets[0];
    for (int r = 0; r < columns.rowCount(); ++r) {
        CatalogColumn c;
        c.type = cell(0, r, 1).toString();
        c.maxLength = cell(0, r, 2).toInt();
        c.precision = cell(0, r, 3).toInt();
        c.scale = cell(0, r, 4).toInt();
        c.nullable = cell(0, r, 5).toInt() != 0;
        c.identity = cell(0, r, 6).toInt() != 0;
        c.computed = cell(0, r, 7).toInt() != 0;
        // All rows belong to one object and carry the same schema; the last row's value stands.
        m_schema = cell(0, r, 8).toString();
        // Keyed by lower-case name so that lookups from result column names ignore case.
        m_columns.insert(cell(0, r, 0).toString().toLower(), c);
    }
    const RowBatch &indexes = sets[1];
    for (int r = 0; r < indexes.rowCount(); ++r)
        keys.append({cell(1, r, 0).toInt(), cell(1, r, 1).toInt() != 0,
                     cell(1, r, 2).toString(), cell(1, r, 3).toInt() != 0});
    // No catalog rows means the object was not found; this gives a read-only reason, not an error.
    if (m_columns.isEmpty()) {
        why = QStringLiteral("表が見つかりません");
        return false;
    }
    // The primary key, else the first unique index whose columns are all NOT NULL.
    for (qsizetype i = 0; i < keys.size() && m_keyColumns.isEmpty();) {
        // Rows of one index are adjacent because of the query's order, and j runs to the end of
        // the group at i. Example: with no primary key, index 2 on a nullable column and index 3
        // on b and c, both NOT NULL, group 2 is passed over and group 3 gives [b, c] and ends the
        // loop.
        qsizetype j = i;
        bool anyNullable = false;
        QStringList columns;
        while (j < keys.size() && keys[j].index == keys[i].index) {
            anyNullable = anyNullable || keys[j].nullable;
            columns << keys[j].column;
            ++j;
        }
        if (keys[i].primary || !anyNullable)
            m_keyColumns = columns;
        i = j;
    }
    // True even when no key was found; whereClause() then matches on comparable values.
    return true;
}

// The list is kept in m_fields as well, and statement() indexes it in the same order as the
// RowChange values.
QList<RowField> RowSetProvider::open(bool forUpdate)
{
    if (!m_query)
        throw EDatabaseError(QStringLiteral("プロバイダにクエリが設定されていません。"));
    // Clears the whole previous open, including its catalog data, before anything is read anew.
    close();
    SQLConnection *connection = m_query->connection();
    m_select = analyzeSelect(m_query->sqlText());
    // The target's database, by precedence: a three-part name, tempdb for a name starting with #,
    // a USE in the query text, then the session's current database. It stays empty with no
    // connection.
    if (m_select.nameParts == 3 && !m_select.database.isEmpty())
        m_database = m_select.database;
    else if (m_select.name.startsWith(QLatin1Char('#')))
        m_database = QStringLiteral("tempdb");
    else if (!m_select.useDatabase.isEmpty())
        m_database = m_select.useDatabase;
    else if (connection)
        m_database = connection->currentDatabase();

    // Becomes true only when the catalog read succeeds; each failure sets m_readOnlyReason and
    // leaves the rows read-only without failing the open.
    bool catalog = false;
    if (forUpdate) {
        if (!m_select.readOnlyReason.isEmpty())
            m_readOnlyReason = m_select.readOnlyReason;
        else if (!m_select.hasTable)
            m_readOnlyReason = QStringLiteral("表がありません");
        else
            catalog = readCatalog(m_readOnlyReason);
    }

    m_query->open();
    // Row count and messages are read before close() so that the exception can carry them.
    if (m_query->fieldCount() == 0) {
        const qint64 rows = m_query->rowsAffected();
        const ServerMessages messages = m_query->messages();
        m_query->close();
        const QString name = m_query->objectName().isEmpty() ? QStringLiteral("query")
                                                              : m_query->objectName();
        throw ENoResultSet(name, rows, messages);
    }
    // Compared by tableText() with the session's later database to detect a change of database
    // since the open.
    m_openDatabase = connection ? connection->currentDatabase() : QString();

    // The table column behind each result column.
    bool star = false;
    // Maps a result name, in lower case, to the table column the select list names for it.
    QHash<QString, QString> baseOf;
    for (const SelectItem &item : m_select.items) {
        if (item.star)
            star = true;
        else
            baseOf.insert(item.field.toLower(), item.column);
    }
    bool allBased = true;
    for (int i = 0; i < m_query->fieldCount(); ++i) {
        const Field &q = m_query->field(i);
        RowField f;
        f.name = q.fieldName();
        f.displayName = f.name;
        f.baseColumn = baseOf.value(f.name.toLower());
        // Under a star, a result column not in the select list is taken as a table column of the
        // same name. After a catalog read, this applies only if the catalog has that column, so an
        // expression beside the star gets none.
        if (f.baseColumn.isEmpty() && star && (!catalog || m_columns.contains(f.name.toLower())))
            f.baseColumn = f.name;
        const auto cat = m_columns.constFind(f.baseColumn.toLower());
        FieldKind kind;
        if (cat != m_columns.constEnd() && fieldKindOfSqlType(cat->type, cat->maxLength, kind)) {
            f.kind = kind;
            f.sqlType = cat->type;
            f.precision = cat->precision;
            f.scale = cat->scale;
            const QString t = cat->type.toLower();
            const bool wide = t == QLatin1String("nchar") || t == QLatin1String("nvarchar")
                              || t == QLatin1String("sysname");
            // A max_length of -1 marks a (max) type, and memo and blob kinds are unsized too, both
            // given -1. Wide types count bytes in the catalog: nvarchar(50), max_length 100, gives
            // size 50.
            if (cat->maxLength == -1 || isMemoKind(kind) || kind == FieldKind::Blob)
                f.size = -1;
            else
                f.size = wide ? cat->maxLength / 2 : cat->maxLength;
            f.required = !cat->nullable;
            f.identity = cat->identity;
            f.computed = cat->computed;
            // Identity, computed and rowversion columns are never written; statement() leaves them
            // out of SET and INSERT lists.
            f.readOnly = cat->identity || cat->computed || t == QLatin1String("timestamp")
                         || t == QLatin1String("rowversion");
        } else {
            // With no catalog entry or no FieldKind for the type, the driver's description is
            // used. After a catalog read, such a column makes the whole result read-only.
            f.kind = fieldKindOfDriverType(q.dataType(), q.size());
            f.sqlType = q.typeName();
            f.size = q.size();
            f.precision = q.precision();
            f.scale = q.scale();
            if (catalog)
                allBased = false;
        }
        f.displayWidth = displayWidthOf(f);
        m_fields.append(f);
    }
    // A reason already set is kept, so the first cause is the one reported.
    if (catalog && !allBased && m_readOnlyReason.isEmpty())
        m_readOnlyReason = QStringLiteral("表の列でない列があります");
    m_updatable = catalog && m_readOnlyReason.isEmpty();
    if (m_updatable) {
        // The key finds rows only when the result holds all of its columns.
        int found = 0;
        // Each key column counts once, however many result columns map to it. If the result lacks
        // a key column, the key is dropped: with key [id, line] and only id in the result, found
        // is 1, and whereClause() then matches on comparable values.
        for (const QString &k : m_keyColumns)
            for (const RowField &f : m_fields)
                if (f.baseColumn.compare(k, Qt::CaseInsensitive) == 0) {
                    ++found;
                    break;
                }
        if (found != m_keyColumns.size())
            m_keyColumns.clear();
        // Marks the fields in the key, ignoring case as the catalog lookup does.
        for (RowField &f : m_fields) {
            for (const QString &k : m_keyColumns)
                f.key = f.key || f.baseColumn.compare(k, Qt::CaseInsensitive) == 0;
            m_identityField = m_identityField || f.identity;
        }
    }
    return m_fields;
}

// Leaves m_query and the version cache as they are and clears only the state of the current open.
void RowSetProvider::close()
{
    if (m_query)
        m_query->close();
    m_select = {};
    m_database.clear();
    m_schema.clear();
    m_openDatabase.clear();
    m_columns.clear();
    m_keyColumns.clear();
    m_fields.clear();
    m_updatable = false;
    m_readOnlyReason.clear();
    m_identityField = false;
}

// Qualifies the target with the schema from the query or the catalog. The database is added only
// for a three-part name, or when the session has left the database it was in at the open.
QString RowSetProvider::tableText() const
{
    const QString schema = m_select.schema.isEmpty() ? m_schema : m_select.schema;
    QString database;
    if (m_select.nameParts == 3)
        database = m_database;
    // A session moved to another database since the open still changes the table it read.
    const SQLConnection *c = m_query ? m_query->connection() : nullptr;
    // Example: opened while in Sales, then the session moved elsewhere; the name takes m_database,
    // or Sales when no target database was set.
    if (database.isEmpty() && c && !m_openDatabase.isEmpty()
        && c->currentDatabase().compare(m_openDatabase, Qt::CaseInsensitive) != 0)
        database = m_database.isEmpty() ? m_openDatabase : m_database;
    return qualifiedName({database, schema, m_select.name});
}

// Whether a column can be matched on equality with its original value. Float, variant, memo and
// blob kinds never can, and text kinds only with a fixed size: nvarchar(50) qualifies, while
// nvarchar(max), size -1, does not.
bool RowSetProvider::comparable(const RowField &f) const
{
    if (isMemoKind(f.kind) || f.kind == FieldKind::Blob || f.kind == FieldKind::Float
        || f.kind == FieldKind::Variant)
        return false;
    return f.size != -1 || !isTextKind(f.kind);
}

// Matches on the key columns when there is a key, else on every comparable column. An invalid or
// missing original value becomes IS NULL, since = NULL never matches.
QString RowSetProvider::whereClause(const QVector<QVariant> &original) const
{
    QStringList terms;
    for (int i = 0; i < m_fields.size(); ++i) {
        const RowField &f = m_fields[i];
        if (m_keyColumns.isEmpty() ? !comparable(f) : !f.key)
            continue;
        const QVariant &v = original.value(i);
        terms << (v.isValid() ? bracketName(f.baseColumn) + QStringLiteral(" = ") + sqlLiteral(v, f.kind)
                              : bracketName(f.baseColumn) + QStringLiteral(" IS NULL"));
    }
    // With no usable column the change fails rather than reaching rows without restriction.
    if (terms.isEmpty())
        throw EDatabaseError(QStringLiteral("レコードを特定できる列がありません。"));
    return terms.join(QStringLiteral(" AND "));
}

QString RowSetProvider::statement(const RowChange &change) const
{
    // apply() catches this and counts the change as failed with this message.
    if (!m_updatable)
        throw EDatabaseError(QStringLiteral("この結果セットには書き込み出来ません。"));
    switch (change.kind) {
    case ChangeKind::Modified: {
        QStringList sets;
        for (int i = 0; i < m_fields.size(); ++i) {
            const RowField &f = m_fields[i];
            const QVariant &now = change.values.value(i);
            const QVariant &was = change.original.value(i);
            // Skips read-only fields and unchanged values. Two NULLs count as equal, while NULL
            // against a value counts as a change.
            if (f.readOnly || (now.isValid() == was.isValid() && (!now.isValid() || now == was)))
                continue;
            sets << bracketName(f.baseColumn) + QStringLiteral(" = ") + sqlLiteral(now, f.kind);
        }
        // Nothing changed: an empty statement, which apply() records as applied without sending
        // anything.
        if (sets.isEmpty())
            return QString();
        return QStringLiteral("UPDATE ") + tableText() + QStringLiteral(" SET ")
               + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
               + whereClause(change.original);
    }
    case ChangeKind::Deleted:
        return QStringLiteral("DELETE FROM ") + tableText() + QStringLiteral(" WHERE ")
               + whereClause(change.original);
    case ChangeKind::Inserted: {
        QStringList columns;
        QStringList values;
        bool identityLeft = false;
        for (int i = 0; i < m_fields.size(); ++i) {
            const RowField &f = m_fields[i];
            // Only the values the caller assigned are sent, and the rest take the column default.
            // Identity fields are always read-only, so an identity column is always left to the
            // server and triggers the identity query.
            const bool given = change.assigned.value(i) && !f.readOnly;
            identityLeft = identityLeft || (f.identity && !given);
            if (!given)
                continue;
            columns << bracketName(f.baseColumn);
            values << sqlLiteral(change.values.value(i), f.kind);
        }
        QString sql = QStringLiteral("INSERT INTO ") + tableText();
        // With no column given, the row is built wholly from defaults.
        if (columns.isEmpty())
            sql += QStringLiteral(" DEFAULT VALUES");
        else
            sql += QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                   + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", "))
                   + QLatin1Char(')');
        // The number the server gave the record, so that the record can be changed again.
        if (identityLeft)
            sql += kIdentityQuery;
        return sql;
    }
    }
    // A kind the switch does not list yields an empty statement.
    return QString();
}

// Without identity, the statement runs through the connection and returns its row count. With
// identity, it opens m_work so the trailing SELECT can be read, taking rowsAffected() and the
// first value of the first row. A server error sets failed and messages and returns -1.
qint64 RowSetProvider::run(const QString &sql, QVariant *identity, bool *failed,
                           ServerMessages *messages)
{
    SQLConnection *c = m_query->connection();
    try {
        if (!identity)
            return c->execute(sql);
        m_work->setConnection(c);
        m_work->setSQL(sql);
        m_work->open();
        const qint64 rows = m_work->rowsAffected();
        if (m_work->fieldCount() > 0 && !m_work->eof())
            *identity = m_work->field(0).value();
        m_work->close();
        return rows;
    } catch (const EDatabaseError &e) {
        // The work query is closed on every error path, so the next use starts from a closed
        // query.
        m_work->close();
        if (e.kind() != EDatabaseError::Kind::Server)
            throw; // cancelled, busy, disconnected: the apply ends here
        *failed = true;
        *messages = e.messages();
        return -1;
    }
}

// First returns to the apply's save point and commits, which ends the BEGIN of apply() and keeps
// any outer transaction open. Errors are swallowed at every step because this runs while another
// failure is being handled.
void RowSetProvider::rollbackApply()
{
    SQLConnection *c = m_query ? m_query->connection() : nullptr;
    // With no live connection there is nothing to undo on the server.
    if (!c || !c->connected())
        return;
    try {
        c->execute(QStringLiteral("ROLLBACK TRANSACTION ") + kSavepoint
                   + QStringLiteral("\r\nCOMMIT TRANSACTION"));
        return;
    } catch (const EDatabaseError &) {
    }
    // The transaction was lost or cannot go back to the save point: end it whole.
    try {
        // Reached when the save point rollback threw; rolls back every open level, the outer one
        // included.
        c->execute(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"));
    } catch (const EDatabaseError &) {
    }
    // A transaction the connection still records as open is ended through the connection too.
    if (c->inTransaction()) {
        TTransactionDesc desc;
        try {
            c->rollback(desc);
        } catch (const EDatabaseError &) {
        }
    }
}

// Each change that fails to build, fails on the server or reaches other than one row counts as an
// error. Once errors pass maxErrors (never with -1), everything is rolled back, applied and
// identities are emptied, and committed stays false; otherwise the apply commits. onError gets the
// failures in change order, only after the transaction has ended either way.
RowSetProvider::ApplyOutcome
RowSetProvider::apply(const QList<RowChange> &changes, int maxErrors,
                      const std::function<void(int, ReconcileError &)> &onError)
{
    if (!m_query || !m_query->connection())
        throw EDatabaseError(QStringLiteral("クエリに接続が設定されていません。"));
    SQLConnection *c = m_query->connection();
    ApplyOutcome out;
    QList<QPair<int, ReconcileError>> failures;
    auto report = [&] {
        for (auto &[index, error] : failures)
            if (onError)
                onError(index, error);
    };
    c->execute(QStringLiteral("BEGIN TRANSACTION\r\nSAVE TRANSACTION ") + kSavepoint);
    try {
        for (int i = 0; i < changes.size(); ++i) {
            ReconcileError error;
            error.kind = changes[i].kind;
            bool failed = false;
            qint64 rows = -1;
            QVariant identity;
            QString sql;
            try {
                // A build error fails this change only, and nothing is sent for it.
                sql = statement(changes[i]);
            } catch (const EDatabaseError &e) {
                failed = true;
                error.message = e.message();
            }
            if (!failed && sql.isEmpty()) {
                out.applied << i; // nothing to send: the values are those read
                continue;
            }
            if (!failed) {
                const bool readsIdentity = sql.endsWith(kIdentityQuery);
                // The per-change save point is needed only when errors are tolerated: with
                // maxErrors 0 the first error rolls back the whole apply anyway.
                const QString sent = maxErrors != 0 ? QStringLiteral("SAVE TRANSACTION ")
                                                          + kChangeSavepoint
                                                          + QStringLiteral("\r\n") + sql
                                                    : sql;
                error.statement = sql;
                rows = run(sent, readsIdentity ? &identity : nullptr, &failed, &error.messages);
                // A server error takes its message from the server's messages. Any other count
                // than one is a failure, 0 when the WHERE matched nothing, and a failure with no
                // message gets kChangedByOther.
                if (failed)
                    error.message = EDatabaseError::describe(error.messages);
                else if (rows != 1)
                    failed = true;
                if (failed && error.message.isEmpty())
                    error.message = kChangedByOther;
            }
            if (!failed) {
                out.applied << i;
                if (identity.isValid())
                    out.identities.insert(i, identity);
                continue;
            }
            // -1 after a server or build failure, else the count the statement reached.
            error.rowsAffected = rows;
            ++out.errors;
            failures.append({i, error});
            // Example with maxErrors 1: the first failure makes errors 1 and the apply goes on;
            // the second makes 2 > 1 and ends it.
            if (maxErrors >= 0 && out.errors > maxErrors) {
                rollbackApply();
                out.applied.clear();
                out.identities.clear();
                report();
                return out;
            }
            // Going on: a change that reached several rows is undone alone.
            if (rows > 1)
                c->execute(QStringLiteral("ROLLBACK TRANSACTION ") + kChangeSavepoint);
        }
        // Reached when errors stayed within the limit: the successful changes are committed
        // together.
        c->execute(QStringLiteral("COMMIT TRANSACTION"));
    } catch (...) {
        // Any exception, including cancellation or disconnection from run(), undoes the whole
        // apply before it propagates.
        rollbackApply();
        throw;
    }
    out.committed = true;
    report();
    return out;
}
