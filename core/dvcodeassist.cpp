/*
 * Builds the candidate list for completing a dotted SQL Server name typed in the editor.
 * CollectCodeAssist splits the word into at most four parts; TCodeAssistRun::Classify asks the
 * server what each part names (database, table or view, synonym, alias from the editor's
 * statements, schema, routine, or the trailing prefix), Decide maps the pattern of kinds to a
 * listing of schemas, objects or columns, and the List functions fill the result. All statements
 * go through one TAssistSession on the host's query; lookups are prefixed with "use [db]" and so
 * change the session's database, which Restore switches back, also after an error.
 */
#include "dvcodeassist.h"

#include "dsqlserver.h"
#include "dvobjtype.h"
#include "dvparse.h"
#include "dvtext.h"
#include "platform/dbx/edatabaseerror.h"

#include <QHash>
#include <QPair>

#include <functional>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// One part of the dotted word and what it names.
struct TPart
{
    QString Text; // normalised; for an alias the aliased table's name
    int Kind = -1;
};

// Statements of one completion run on the host's query, and the way back to the database the
// session was in when the run began.
class TAssistSession
{
public:
    explicit TAssistSession(TdvSQLQuery &query)
        : m_query(query)
    {}

    void Begin()
    {
        // Records the database current before any "use" is sent; an empty name makes Restore do
        // nothing.
        const QList<QStringList> rows = Rows(QStringLiteral("select db_name()"), {}, 1);
        m_original = rows.isEmpty() ? QString() : rows.first().value(0);
    }

    // Switches back when a "use" was sent. Errors propagate.
    void Restore()
    {
        // Nothing to undo when no "use" was prefixed or the starting database is unknown.
        if (!m_switched || m_original.isEmpty())
            return;
        // Cleared before executing, so a failed switch back is not retried by a later Restore
        // call.
        m_switched = false;
        m_query.close();
        // The switch has no parameters, so checking is off for it and on again after; if execSQL
        // raises, it stays off until the next ForEachRow sets it.
        m_query.setParamCheck(false);
        m_query.setSQL(QStringLiteral("use ") + BracketName(m_original, true));
        m_query.execSQL();
        m_query.setParamCheck(true);
    }

    // "use [database]" + CR-LF: the prefix of the statements that run in the current database.
    QString Use(const QString &database)
    {
        // Only marks the switch: the statement runs when the returned text is prefixed to a query,
        // so Restore switches back even if that query then fails.
        m_switched = true;
        return QStringLiteral("use ") + BracketName(database, true) + CRLF;
    }

    // Runs a statement and calls `row` for each row of its result. Parameters are set by
    // position, all as strings.
    void ForEachRow(const QString &sql, const QStringList &params,
                    const std::function<void(TdvSQLQuery &)> &row)
    {
        // Closes any earlier result first, since the one query object serves every statement of
        // the run.
        m_query.close();
        m_query.setParamCheck(true);
        m_query.setSQL(sql);
        // Parameters are bound by index in the order they appear, e.g. {owner, name} to :OWNER
        // then :NAME.
        for (int i = 0; i < params.size(); ++i)
            m_query.param(i).setAsString(params.at(i));
        m_query.open();
        for (; !m_query.eof(); m_query.next())
            row(m_query);
        m_query.close();
    }

    // The rows of a statement, the first `columns` fields of each as text.
    QList<QStringList> Rows(const QString &sql, const QStringList &params, int columns)
    {
        QList<QStringList> rows;
        ForEachRow(sql, params, [&](TdvSQLQuery &q) {
            QStringList row;
            // A result with fewer fields than `columns` gives shorter rows; callers read fields
            // with value() or at() by index.
            const int n = qMin(columns, q.fieldCount());
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row << q.field(i).asString();
            rows << row;
        });
        return rows;
    }

    bool Found(const QString &sql, const QStringList &params)
    {
        return !Rows(sql, params, 1).isEmpty();
    }

    TdvSQLQuery &Query() { return m_query; }

private:
    TdvSQLQuery &m_query;
    QString m_original;
    bool m_switched = false;
};

// Major versions below 9 read the owner through user_name, later ones through schema_name;
// upper-cased to match the upper-cased parameters.
QString OwnerExpression(int version, const QString &uidColumn)
{
    return version < 9 ? QStringLiteral("upper(user_name(%1))").arg(uidColumn)
                       : QStringLiteral("upper(schema_name(%1))").arg(uidColumn);
}

// Finds a synonym whose base object has one of the types N'U', N'S' or N'V'; object_id resolves
// the base name in the current database, so the result depends on the preceding use.
QString SynonymSQL()
{
    return QStringList{QStringLiteral("select a.base_object_name from sys.synonyms as a"),
                       QStringLiteral("inner join sys.objects as b on b.object_id = "
                                      "object_id(a.base_object_name)"),
                       QStringLiteral("where b.type in (N'U', N'S', N'V') and"),
                       QStringLiteral("upper(schema_name(a.schema_id)) = :OWNER collate "
                                      "database_default and upper(a.name) = :NAME ")}
        .join(QLatin1Char(' '));
}

// The table list of the statements in the editor (comments stripped, tolerant parse; what was
// collected before a parse error counts).
TdvParseList EditorTables(const QString &text)
{
    // Line breaks are unified to "\n" before splitting, so CR-LF, CR and LF texts give the same
    // lines; the statement is rejoined with CR-LF.
    QString plain = text;
    plain.replace(CRLF, QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = plain.split(QLatin1Char('\n'));
    StripScriptComments(lines, false);
    TdvParseList items, tables, orderBy;
    QString viewName;
    QStringList having, groupBy, where;
    try {
        ParseSQLStatement(lines.join(CRLF), items, tables, viewName, QString(), having, groupBy,
                          where, orderBy);
    } catch (const ESQLParseError &) {
        // what was collected so far is used
    }
    // Returns the collected table list even after a parse error.
    return tables;
}

// What the decision table lists, and where.
struct TListing
{
    // None leaves the result without candidates.
    enum What { None, Schemas, Objects, Columns } List = None;
    QString Database;
    QString Owner;
    QString Table;
    // Adds every database in the server's list and the context's keywords after the objects.
    bool WithDatabasesAndKeywords = false;
};

class TCodeAssistRun
{
public:
    TCodeAssistRun(TAssistSession &session, const TCodeAssistContext &context)
        : m_session(session)
        , m_context(context)
        , m_version(context.ServerVersion)
    {}

    // Step 5: the kind of each part; false when a part names nothing known.
    bool Classify(QList<TPart> &parts, bool prefixMode)
    {
        // Each part is looked up in the database named by the last part that matched a database;
        // it starts as the host's database.
        m_database = m_context.Database;
        for (int i = 0; i < parts.size(); ++i) {
            TPart &part = parts[i];
            // In prefix mode the last part is what the user is still typing, so it is not looked
            // up and the loop ends.
            if (i == parts.size() - 1 && prefixMode) {
                part.Kind = akPrefix;
                break;
            }
            if (part.Text.isEmpty())
                return false; // an empty part names nothing
            // The owner of part i is the part before it, upper-cased, or the default schema for
            // the first part; e.g. "dbo.Orders" checks ORDERS with owner DBO.
            const QString owner
                = i == 0 ? m_context.DefaultSchema.toUpper() : parts.at(i - 1).Text.toUpper();
            const QString name = part.Text.toUpper();

            // The checks run in a fixed order and the first match decides the kind: database,
            // table or view, synonym, editor alias (first part only), schema, routine. A part that
            // names both a database and a table is therefore taken as a database.
            const QList<QStringList> databases
                = m_session.Rows(QStringLiteral("select name from master.dbo.sysdatabases where "
                                                "has_dbaccess(name) = 1 and upper(name) = :NAME "),
                                 {name}, 1);
            // A database match switches m_database, so the following parts are looked up there.
            if (!databases.isEmpty()) {
                m_database = databases.first().value(0);
                part.Kind = akDatabase;
                continue;
            }
            if (m_session.Found(m_session.Use(m_database)
                                    + ObjectLookupSQL(QStringLiteral("N'U', N'S', N'V'")),
                                {owner, name})) {
                part.Kind = akTable;
                continue;
            }
            // Synonyms are looked up only for major version 9 and later.
            if (m_version >= 9) {
                QString base;
                // Marks the switch so Restore returns to the starting database; ResolveSynonymBase
                // sends its use through a session of its own, which this session would not know
                // of.
                m_session.Use(m_database); // the lookup runs in that database
                // Errors other than a cancel leave base empty, so the part falls through to the
                // next checks.
                ResolveSynonymBase(m_session.Query(), m_database, owner, part.Text, base);
                if (!base.isEmpty()) {
                    m_synonymBase = base;
                    m_synonymOwner = owner;
                    part.Kind = akSynonym;
                    continue;
                }
            }
            // Aliases come from the editor text; a match replaces the part's Text with the aliased
            // table's name.
            if (i == 0 && AliasTable(part)) {
                part.Kind = akAlias;
                continue;
            }
            if (m_session.Found(m_session.Use(m_database)
                                    + (m_version < 9 ? QStringLiteral("select name from sysusers "
                                                                      "where upper(name) = :NAME ")
                                                     : QStringLiteral("select name from "
                                                                      "sys.schemas where "
                                                                      "upper(name) = :NAME ")),
                                {name})) {
                part.Kind = akSchema;
                continue;
            }
            // (In the database the last "use" made current.)
            if (m_session.Found(
                    ObjectLookupSQL(QStringLiteral("N'P', N'RF', N'X', N'FN', N'IF', N'TF'")),
                    {owner, name})) {
                part.Kind = akRoutine;
                continue;
            }
            // A part matching nothing ends the run with no candidates.
            return false;
        }
        return true;
    }

    // Step 6: the decision table.
    TListing Decide(const QList<TPart> &parts) const
    {
        // The kind codes index this string, and the letters joined with dots form the pattern
        // compared below, e.g. "S.T.P" lists the columns of table text(1) owned by text(0) in the
        // host database.
        static const char letters[] = "DSTAYRP"; // by kind code
        QString pattern;
        for (const TPart &part : parts) {
            if (!pattern.isEmpty())
                pattern += QLatin1Char('.');
            pattern += QLatin1Char(letters[part.Kind]);
        }
        const QString host = m_context.Database;
        const QString schema = m_context.DefaultSchema.toUpper();
        const auto text = [&](int i) {
            return parts.at(i).Text.toUpper();
        };
        TListing l;
        const auto objects = [&](const QString &db, const QString &owner) {
            l.List = TListing::Objects;
            l.Database = db;
            l.Owner = owner;
        };
        const auto columns = [&](const QString &db, const QString &owner, const QString &table) {
            l.List = TListing::Columns;
            l.Database = db;
            l.Owner = owner;
            l.Table = table;
        };
        // A trailing ".P" lists the same as the pattern without it; the prefix itself goes back in
        // result.Prefix.
        if (pattern == QLatin1String("S") || pattern == QLatin1String("S.P")) {
            objects(host, text(0));
        } else if (pattern == QLatin1String("P")) {
            // A bare prefix lists the default schema's objects in the host database, plus
            // databases and keywords.
            objects(host, schema);
            l.WithDatabasesAndKeywords = true;
        } else if (pattern == QLatin1String("T") || pattern == QLatin1String("T.P")) {
            columns(host, schema, text(0));
        } else if (pattern == QLatin1String("A") || pattern == QLatin1String("A.P")) {
            AliasColumns(parts.at(0).Text, l);
        } else if (pattern == QLatin1String("D")) {
            l.List = TListing::Schemas;
            l.Database = parts.at(0).Text;
        } else if (pattern == QLatin1String("D.S") || pattern == QLatin1String("D.S.P")) {
            objects(parts.at(0).Text, text(1));
        } else if (pattern == QLatin1String("S.T") || pattern == QLatin1String("S.T.P")) {
            columns(host, text(0), text(1));
        } else if (pattern == QLatin1String("D.S.T") || pattern == QLatin1String("D.S.T.P")) {
            columns(parts.at(0).Text, text(1), text(2));
        } else if (pattern == QLatin1String("Y") || pattern == QLatin1String("Y.P")
                   || pattern == QLatin1String("S.Y") || pattern == QLatin1String("S.Y.P")
                   || pattern == QLatin1String("D.S.Y") || pattern == QLatin1String("D.S.Y.P")) {
            SynonymColumns(l);
        }
        // Any pattern not matched above returns List None, so nothing is listed.
        return l;
    }

private:
    // An object of the given type letters by owner and name.
    QString ObjectLookupSQL(const QString &letters) const
    {
        // Owner and name are compared upper-cased; collate database_default gives the owner
        // expression the current database's collation for the comparison.
        return QStringLiteral("select name from sysobjects where xtype in (") + letters
               + QStringLiteral(") and ") + OwnerExpression(m_version, QStringLiteral("uid"))
               + QStringLiteral(" = :OWNER collate database_default and upper(name) = :NAME ");
    }

    bool AliasTable(TPart &part)
    {
        // The editor text is parsed on the first alias check only; an unset EditorText parses an
        // empty text.
        if (!m_aliasesRead) {
            m_aliasesRead = true;
            m_tables = EditorTables(m_context.EditorText ? m_context.EditorText() : QString());
        }
        for (int i = 0; i < m_tables.Count(); ++i) {
            const QString alias = m_tables.GetValue(i);
            // Entries without an alias are skipped; the first alias equal to the part, ignoring
            // case, wins.
            if (!alias.isEmpty() && alias.compare(part.Text, Qt::CaseInsensitive) == 0) {
                part.Text = m_tables.GetName(i);
                return true;
            }
        }
        return false;
    }

    // The aliased table's name: owner and table split at the first "."; a name of three parts
    // also names its database.
    void AliasColumns(const QString &tableName, TListing &l) const
    {
        l.List = TListing::Columns;
        l.Database = m_context.Database;
        // E.g. "sales.dbo.Orders" gives database sales, owner DBO and table ORDERS; "dbo.Orders"
        // keeps the host database; "Orders" takes the default schema.
        const int first = tableName.indexOf(QLatin1Char('.'));
        if (first < 0) {
            l.Owner = m_context.DefaultSchema.toUpper();
            l.Table = NormalizeTypedName(tableName).toUpper();
            return;
        }
        QString rest = tableName.mid(first + 1);
        QString owner = tableName.left(first);
        const int second = rest.indexOf(QLatin1Char('.'));
        // The database keeps its case; owner and table are upper-cased for the upper-cased
        // comparisons of ListColumns.
        if (second >= 0) {
            l.Database = NormalizeTypedName(owner);
            owner = rest.left(second);
            rest = rest.mid(second + 1);
        }
        l.Owner = NormalizeTypedName(owner).toUpper();
        l.Table = NormalizeTypedName(rest).toUpper();
    }

    // The synonym's base name in its three parts. A base of one or two parts lies in the
    // synonym's own database (and, with one part, its schema); a base on a linked server has
    // no catalog here and lists nothing.
    void SynonymColumns(TListing &l) const
    {
        // E.g. "[db].[dbo].[T]" has three pieces; a base of four or more pieces reaches default
        // and leaves List at None.
        const QStringList pieces = m_synonymBase.split(QLatin1Char('.'));
        QString database = m_database;
        QString schema = m_synonymOwner;
        QString object;
        switch (pieces.size()) {
        case 1:
            object = UnbracketName(pieces.at(0));
            break;
        case 2:
            schema = UnbracketName(pieces.at(0));
            object = UnbracketName(pieces.at(1));
            break;
        case 3:
            // Three pieces go through SplitObjectName, which also strips the brackets of each
            // piece.
            SplitObjectName(m_synonymBase, database, schema, object);
            break;
        default:
            return;
        }
        l.List = TListing::Columns;
        l.Database = database;
        l.Owner = schema.toUpper();
        l.Table = object.toUpper();
    }

    TAssistSession &m_session;
    const TCodeAssistContext &m_context;
    const int m_version;
    QString m_database;
    QString m_synonymBase;
    QString m_synonymOwner;
    bool m_aliasesRead = false;
    TdvParseList m_tables;
};

void ListSchemas(TAssistSession &session, const TCodeAssistContext &context,
                 const QString &database, TCodeAssistResult &result)
{
    // Schemas are read from the given database: from sysusers below major version 9, otherwise
    // from sys.schemas.
    const QList<QStringList> rows
        = session.Rows(session.Use(database)
                           + (context.ServerVersion < 9
                                  ? QStringLiteral("select name from sysusers order by name ")
                                  : QStringLiteral("select name from sys.schemas order "
                                                   "by name ")),
                       {}, 1);
    result.NameTitle = QStringLiteral("スキーマ名");
    result.KindTitle = QStringLiteral("タイプ");
    for (const QStringList &row : rows) {
        const QString &name = row.at(0);
        // The third field is 3 for the default schema and 2 for any other; the name comparison is
        // case-sensitive.
        result.Candidates.append(
            {name, QStringLiteral("SCHEMA"), name == context.DefaultSchema ? 3 : 2});
    }
}

QString ObjectsSQL(int version)
{
    const bool old = version < 9;
    // Rows are ordered by the Sort group number, then by name; index names from sysindexes form
    // group 3, and names starting with _WA_Sys are left out.
    QStringList pieces{
        QStringLiteral("select name, xtype ,"),
        QStringLiteral("case"),
        QStringLiteral("when xtype in (N'U', N'S') then 1"),
        QStringLiteral("when xtype = N'V' then 2"),
        QStringLiteral("when xtype in (N'PK', N'F', N'C', N'D', N'UQ') then 4"),
        QStringLiteral("when xtype in (N'P', N'RF', N'X') then 5"),
        QStringLiteral("when xtype in (N'FN', N'IF', N'TF') then 6"),
        QStringLiteral("when xtype = N'TR' then 7"),
        QStringLiteral("when xtype = N'SN' then 8"),
        QStringLiteral("end as Sort"),
        QStringLiteral("from sysobjects"),
        QStringLiteral("where xtype in(N'U', N'S', N'V', N'PK', N'F', N'C', N'D', N'UQ', N'P', "
                       "N'RF', N'X', N'FN', N'IF', N'TF', N'TR', N'SN') ")
            + (old ? QStringLiteral("and upper(user_name(uid)) = :OWNER collate database_default ")
                   : QStringLiteral("and upper(schema_name(uid)) = :OWNER collate "
                                    "database_default ")),
        QStringLiteral("union "),
        QStringLiteral("select c.name, N'IX' as xtype, 3 as Sort from sysindexes c inner join "
                       "sysobjects d on d.id = c.id "),
        QStringLiteral("where c.name not like N'_WA_Sys%' and ")
            + (old ? QStringLiteral("upper(user_name(d.uid)) = :OWNER collate database_default ")
                   : QStringLiteral("upper(schema_name(d.uid)) = :OWNER collate "
                                    "database_default ")),
        QStringLiteral("order by Sort, name "),
    };
    return pieces.join(QLatin1Char(' '));
}

void ListObjects(TAssistSession &session, const TCodeAssistContext &context,
                 const TListing &listing, TCodeAssistResult &result)
{
    result.NameTitle = QStringLiteral("オブジェクト名");
    result.KindTitle = QStringLiteral("タイプ");
    // Kind text and image once per type letters.
    QHash<QString, QPair<QString, int>> kinds;
    session.ForEachRow(
        session.Use(listing.Database) + ObjectsSQL(context.ServerVersion), {listing.Owner},
        [&](TdvSQLQuery &q) {
            // The type name and image are looked up once per distinct xtype and reused for later
            // rows.
            const QString xtype = q.field(1).asString();
            auto kind = kinds.find(xtype);
            if (kind == kinds.end())
                kind = kinds.insert(xtype,
                                    {ObjectTypeNameOfXType(xtype), int(ObjectTypeOfXType(xtype))});
            result.Candidates.append({q.field(0).asString(), kind->first, kind->second});
        });
    if (!listing.WithDatabasesAndKeywords)
        return;
    // Databases follow the objects with third field 1, then keywords with 10.
    for (const QStringList &row : session.Rows(
             QStringLiteral("select name from master.dbo.sysdatabases order by name"), {}, 1))
        result.Candidates.append({row.at(0), QStringLiteral("DATABASE"), 1});
    for (const QString &word : context.Keywords)
        result.Candidates.append({word, QStringLiteral("KEYWORD"), 10});
}

// The data type with its size: "varchar(50)", "decimal(12,2)", "nvarchar(max)".
QString ColumnTypeText(const QStringList &row, int version)
{
    // Fields are in the order of ListColumns' select: 1 type, 3 precision, 4 scale, 5 maximum
    // length.
    const QString type = row.at(1);
    const QString upper = type.toUpper();
    const QString length = row.at(5);
    QString size;
    if (upper == QLatin1String("CHAR") || upper == QLatin1String("NCHAR")
        || upper == QLatin1String("BINARY")) {
        size = length;
    } else if (upper == QLatin1String("VARCHAR") || upper == QLatin1String("NVARCHAR")
               || upper == QLatin1String("VARBINARY")) {
        // From major version 9 a length of -1 prints as max, e.g. nvarchar with -1 gives
        // "nvarchar(max)".
        size = version >= 9 && length == QLatin1String("-1") ? QStringLiteral("max") : length;
    } else if (upper == QLatin1String("NUMERIC") || upper == QLatin1String("DECIMAL")) {
        // E.g. precision 12 and scale 2 give "decimal(12,2)"; an empty precision keeps the bare
        // type.
        if (!row.at(3).isEmpty())
            size = row.at(3) + QLatin1Char(',') + row.at(4);
    } else if (upper == QLatin1String("FLOAT") || upper == QLatin1String("REAL")) {
        size = row.at(3);
    }
    return size.isEmpty() ? type : type + QLatin1Char('(') + size + QLatin1Char(')');
}

void ListColumns(TAssistSession &session, const TCodeAssistContext &context,
                 const TListing &listing, TCodeAssistResult &result)
{
    // The same use prefix serves the column query and the key query.
    const QString use = session.Use(listing.Database);
    const QList<QStringList> rows = session.Rows(
        use
            + QStringList{QStringLiteral("select COLUMN_NAME, DATA_TYPE, CHARACTER_OCTET_LENGTH, "
                                         "NUMERIC_PRECISION, NUMERIC_SCALE,"),
                          QStringLiteral(
                              "CHARACTER_MAXIMUM_LENGTH from INFORMATION_SCHEMA.COLUMNS"),
                          QStringLiteral("where upper(TABLE_SCHEMA) = :OWNER and upper(TABLE_NAME) "
                                         "= :TABLENAME order by ORDINAL_POSITION ")}
                  .join(QLatin1Char(' ')),
        {listing.Owner, listing.Table}, 6);
    // No columns: the result stays empty, titles included, and no key query runs.
    if (rows.isEmpty())
        return;
    result.NameTitle = QStringLiteral("列名");
    result.KindTitle = QStringLiteral("データ型");

    // The key columns, through a query of its own on the same connection.
    TdvSQLQuery keys;
    keys.setConnection(session.Query().connection());
    keys.setParamCheck(true);
    keys.setSQL(use
                + QStringList{QStringLiteral("select b.COLUMN_NAME  from sysobjects a"),
                              QStringLiteral("inner join INFORMATION_SCHEMA.KEY_COLUMN_USAGE b "
                                             "on a.name = b.CONSTRAINT_NAME"),
                              QStringLiteral("inner join sysindexes c on b.CONSTRAINT_NAME  = "
                                             "c.name"),
                              QStringLiteral("where a.xtype = N'PK' and upper(TABLE_SCHEMA) = "
                                             ":OWNER and upper(TABLE_NAME) = :TableNae")}
                      .join(QLatin1Char(' ')));
    keys.param(0).setAsString(listing.Owner);
    keys.param(1).setAsString(listing.Table);
    keys.open();
    QStringList keyColumns;
    for (; !keys.eof(); keys.next())
        keyColumns << keys.field(0).asString();
    keys.close();

    result.Candidates.reserve(rows.size());
    // Key columns get the index image, all others -1; matching is by exact name.
    for (const QStringList &row : rows)
        result.Candidates.append({row.at(0), ColumnTypeText(row, context.ServerVersion),
                                  keyColumns.contains(row.at(0)) ? int(otIndex) : -1});
}

} // namespace

QString UnbracketName(const QString &Name)
{
    // Only a name both starting with [ and ending with ] is stripped; "[x" is returned as is.
    if (Name.size() >= 2 && Name.startsWith(QLatin1Char('[')) && Name.endsWith(QLatin1Char(']')))
        return Name.mid(1, Name.size() - 2);
    return Name;
}

QString NormalizeTypedName(const QString &Name)
{
    QString name = Name;
    // A trailing ; is dropped first, e.g. "[Orders];" gives Orders.
    if (name.endsWith(QLatin1Char(';')))
        name.chop(1);
    if (name.startsWith(QLatin1Char('"')))
        return UnquoteIdentifier(name);
    if (name.startsWith(QLatin1Char('[')))
        return UnbracketName(name);
    return name;
}

void SplitObjectName(const QString &Name, QString &Database, QString &Schema, QString &Object)
{
    // An empty name leaves all three outputs untouched.
    if (Name.isEmpty())
        return;
    const int first = Name.indexOf(QLatin1Char('.'));
    // E.g. "a.b.c" gives Database a, Schema b, Object c; "a.b" gives a and b with Object empty;
    // "a" sets only Database; everything after the second dot goes to Object.
    const int second = first < 0 ? -1 : Name.indexOf(QLatin1Char('.'), first + 1);
    Database = UnbracketName(first < 0 ? Name : Name.left(first));
    Schema = first < 0 ? QString()
                       : UnbracketName(second < 0 ? Name.mid(first + 1)
                                                  : Name.mid(first + 1, second - first - 1));
    Object = second < 0 ? QString() : UnbracketName(Name.mid(second + 1));
}

void ResolveSynonymBase(TdvSQLQuery &Query, const QString &Database, const QString &Owner,
                        const QString &Name, QString &Base)
{
    // Cleared first, so any failure leaves Base empty.
    Base.clear();
    try {
        // A session of its own, so its use is not recorded in a caller's session.
        TAssistSession session(Query);
        const QList<QStringList> rows = session.Rows(session.Use(Database) + SynonymSQL(),
                                                     {Owner.toUpper(), Name.toUpper()}, 1);
        if (!rows.isEmpty())
            Base = rows.first().value(0);
    } catch (const Exception &e) {
        // Only a cancelled database error propagates; any other Exception is swallowed and Base
        // stays empty.
        if (const auto *error = dynamic_cast<const EDatabaseError *>(&e);
            error && error->cancelled())
            throw;
        Base.clear();
    }
}

TCodeAssistResult CollectCodeAssist(const QString &Word, TdvSQLQuery &Query,
                                    const TCodeAssistContext &Context)
{
    TCodeAssistResult result;
    // Step 2: a word that does not end with "." ends with a prefix.
    QString word = Word;
    // E.g. "dbo.Or" is prefix mode with parts dbo and Or; "dbo." drops the dot and keeps the
    // single part dbo.
    result.PrefixMode = !word.endsWith(QLatin1Char('.'));
    if (!result.PrefixMode)
        word.chop(1);
    // Step 3: dots only.
    if (!Word.isEmpty() && QString(Word).remove(QLatin1Char('.')).isEmpty())
        return result;
    // Step 4: at most four parts.
    const QStringList texts = word.split(QLatin1Char('.'));
    // More than four parts gives an empty result, e.g. "a.b.c.d.e"; "a.b.c.d." still has four.
    if (texts.size() > 4)
        return result;
    QList<TPart> parts;
    for (const QString &text : texts)
        parts.append({NormalizeTypedName(text), -1});

    // The session lives outside run, so the handlers below can switch back.
    TAssistSession session(Query);
    const auto run = [&] {
        session.Begin();
        TCodeAssistRun assist(session, Context);
        if (!assist.Classify(parts, result.PrefixMode))
            return;
        const TListing listing = assist.Decide(parts);
        switch (listing.List) {
        case TListing::Schemas:
            ListSchemas(session, Context, listing.Database, result);
            break;
        case TListing::Objects:
            ListObjects(session, Context, listing, result);
            break;
        case TListing::Columns:
            ListColumns(session, Context, listing, result);
            break;
        case TListing::None:
            break;
        }
    };
    try {
        run();
    } catch (const EDatabaseError &e) {
        // Restore's own failure is swallowed so the original error propagates.
        try {
            session.Restore();
        } catch (const std::exception &) {
            // the first error is the one to report
        }
        // A cancelled database error becomes EAbort, which the application object drops without a
        // message.
        if (e.cancelled())
            throw EAbort();
        throw;
    } catch (...) {
        try {
            session.Restore();
        } catch (const std::exception &) {
        }
        throw;
    }
    // Restore after success runs outside the try, so its errors reach the caller.
    session.Restore();
    // The prefix is returned upper-cased, e.g. "Or" gives "OR".
    if (result.PrefixMode)
        result.Prefix = parts.last().Text.toUpper();
    return result;
}
