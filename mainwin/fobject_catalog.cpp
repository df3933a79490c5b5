/*
 * Builds catalog SQL for SQL Server, runs it, and turns the results into lists, GRANT scripts and
 * saved source files. Each catalog text has two forms, picked by ServerVersion: below 9 it uses
 * sysobjects, sysusers and sysprotects, and from 9 on it uses the sys.* views. The list readers
 * run on the shared DataModule->qryGeneral through OpenQuery or OpenQueryParams, copy the first
 * column with FirstColumn, and close the query before they return. Scripts are split into batches
 * at "go" lines and run through ExecSQL on qryExec. SaveSource writes an object's script to a
 * folder per owner and type, and a per-server name table can supply the file name.
 */
#include "fobject_catalog.h"

#include "dvscriptfile.h"
#include "dvwaitcursor.h"

#include "core/dsqlserver.h"
#include "core/dvdatetimeformat.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIODevice>

namespace {

// Joins script lines and batches, so every script this code writes or runs uses CR LF line ends.
const QString CRLF = QStringLiteral("\r\n");

void SortNoCase(QStringList &list)
{
    // Ignores case, so "beta", "Alpha" and "alpha2" sort as Alpha, alpha2, beta.
    list.sort(Qt::CaseInsensitive);
}

// Reads the first column of every row of an open query.
QStringList FirstColumn(TdvSQLQuery *query)
{
    // Starts from the query's current row and reads to eof, so the query is left open at eof and
    // the caller has to close it.
    QStringList names;
    while (!query->eof()) {
        names << query->field(0).asString();
        query->next();
    }
    return names;
}

} // namespace

// The privilege names of the older permission tables, by action number.
QString OlderPrivilegeCase(const QString &column)
{
    // The %1 argument is a column expression such as "b.action". Action numbers not listed give a
    // NULL PRIVILEGE, and WriteGrantScript skips those rows.
    return QStringLiteral("case %1 when 26 then 'REFERENCES' when 178 then 'CREATE FUNCTION' "
                          "when 193 then 'SELECT' when 195 then 'INSERT' when 196 then 'DELETE' "
                          "when 197 then 'UPDATE' when 198 then 'CREATE TABLE' "
                          "when 203 then 'CREATE DATABASE' when 207 then 'CREATE VIEW' "
                          "when 222 then 'CREATE PROCEDURE' when 224 then 'EXECUTE' "
                          "when 228 then 'BACKUP DATABASE' when 233 then 'CREATE DEFAULT' "
                          "when 235 then 'BACKUP LOG' when 236 then 'CREATE RULE' "
                          "else NULL end PRIVILEGE")
        .arg(column);
}

// The permission names of sys.database_permissions at database level, by type code.
QString NewerDatabasePrivilegeCase()
{
    // Each pair becomes one "when" branch in the order listed. The code and the name are pasted
    // between single quotes without escaping, so neither may contain a quote.
    static const char *const names[][2] = {
        {"AL", "ALTER"},
        {"ALAK", "ALTER ANY ASYMMETRIC KEY"},
        {"ALAR", "ALTER ANY APPLICATION ROLE"},
        {"ALAS", "ALTER ANY ASSEMBLY"},
        {"ALCF", "ALTER ANY CERTIFICATE"},
        {"ALDS", "ALTER ANY DATASPACE"},
        {"ALED", "ALTER ANY DATABASE EVENT NOTIFICATION"},
        {"ALFT", "ALTER ANY FULLTEXT CATALOG"},
        {"ALMT", "ALTER ANY MESSAGE TYPE"},
        {"ALRL", "ALTER ANY ROLE"},
        {"ALRT", "ALTER ANY ROUTE"},
        {"ALSB", "ALTER ANY REMOTE SERVICE BINDING"},
        {"ALSC", "ALTER ANY CONTRACT"},
        {"ALSK", "ALTER ANY SYMMETRIC KEY"},
        {"ALSM", "ALTER ANY SCHEMA"},
        {"ALSV", "ALTER ANY SERVICE"},
        {"ALTG", "ALTER ANY DATABASE DDL TRIGGER"},
        {"ALUS", "ALTER ANY USER"},
        {"AUTH", "AUTHENTICATE"},
        {"BADB", "BACKUP DATABASE"},
        {"BALO", "BACKUP LOG"},
        {"CL", "CONTROL"},
        {"CO", "CONNECT"},
        {"CORP", "CONNECT REPLICATION"},
        {"CP", "CHECKPOINT"},
        {"CRAG", "CREATE AGGREGATE"},
        {"CRAK", "CREATE ASYMMETRIC KEY"},
        {"CRAS", "CREATE ASSEMBLY"},
        {"CRCF", "CREATE CERTIFICATE"},
        {"CRDB", "CREATE DATABASE"},
        {"CRDF", "CREATE DEFAULT"},
        {"CRED", "CREATE DATABASE DDL EVENT NOTIFICATION"},
        {"CRFN", "CREATE FUNCTION"},
        {"CRFT", "CREATE FULLTEXT CATALOG"},
        {"CRMT", "CREATE MESSAGE TYPE"},
        {"CRPR", "CREATE PROCEDURE"},
        {"CRQU", "CREATE QUEUE"},
        {"CRRL", "CREATE ROLE"},
        {"CRRT", "CREATE ROUTE"},
        {"CRRU", "CREATE RULE"},
        {"CRSB", "CREATE REMOTE SERVICE BINDING"},
        {"CRSC", "CREATE CONTRACT"},
        {"CRSK", "CREATE SYMMETRIC KEY"},
        {"CRSM", "CREATE SCHEMA"},
        {"CRSN", "CREATE SYNONYM"},
        {"CRSV", "CREATE SERVICE"},
        {"CRTB", "CREATE TABLE"},
        {"CRTY", "CREATE TYPE"},
        {"CRVW", "CREATE VIEW"},
        {"CRXS", "CREATE XML SCHEMA COLLECTION"},
        {"DL", "DELETE"},
        {"EX", "EXECUTE"},
        {"IM", "IMPERSONATE"},
        {"IN", "INSERT"},
        {"RC", "RECEIVE"},
        {"RF", "REFERENCES"},
        {"SL", "SELECT"},
        {"SN", "SEND"},
        {"SPLN", "SHOWPLAN"},
        {"SUQN", "SUBSCRIBE QUERY NOTIFICATIONS"},
        {"TO", "TAKE OWNERSHIP"},
        {"UP", "UPDATE"},
        {"VW", "VIEW DEFINITION"},
        {"VWDS", "VIEW DATABASE STATE"},
    };
    // For the first pair the text grows to "case b.type when 'AL' then 'ALTER'". The ending " else
    // NULL end PRIVILEGE" names the column that WriteGrantScript reads second.
    QString text = QStringLiteral("case b.type");
    for (const auto &entry : names)
        text += QStringLiteral(" when '%1' then '%2'")
                    .arg(QLatin1String(entry[0]), QLatin1String(entry[1]));
    return text + QStringLiteral(" else NULL end PRIVILEGE");
}

// Covers only the object-level permission codes and aliases them PRIVILEGE, like the
// database-level case.
QString NewerObjectPrivilegeCase()
{
    return QStringLiteral(
        "case b.type when 'AL' then 'ALTER' when 'CL' then 'CONTROL' when 'DL' then 'DELETE' "
        "when 'EX' then 'EXECUTE' when 'IN' then 'INSERT' when 'RF' then 'REFERENCES' "
        "when 'SL' then 'SELECT' when 'TO' then 'TAKE OWNERSHIP' when 'UP' then 'UPDATE' "
        "when 'VW' then 'VIEW DEFINITION' else NULL end PRIVILEGE");
}

namespace {

// The process's default date and time format (date, blank, time).
QString DefaultDateTimeFormat()
{
    // Falls back to a fixed format if either process-wide format is empty, so a header date always
    // has both a date and a time.
    if (ShortDateFormat.isEmpty() || LongTimeFormat.isEmpty())
        return QStringLiteral("yyyy/MM/dd HH:mm:ss");
    return ShortDateFormat + u' ' + LongTimeFormat;
}

// A table name of the script name table ("db.owner.table", parts possibly in brackets) as a
// bracketed multi-part name.
QString BracketMultiPartName(const QString &name)
{
    // Splits on dots outside brackets. Inside brackets a dot is kept and "]]" stands for one "]".
    // For example "[my.db].dbo.[a]]b]" gives the parts "my.db", "dbo" and "a]b". An empty part
    // stays empty, so "db..t" keeps its empty middle part between two dots.
    QStringList parts;
    QString part;
    bool inBracket = false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (inBracket) {
            // A doubled "]" inside a bracket adds one "]" and skips the second character, and the
            // bracket stays open.
            if (c == u']' && i + 1 < name.size() && name.at(i + 1) == u']') {
                part += c;
                ++i;
            } else if (c == u']') {
                inBracket = false;
            } else {
                part += c;
            }
        } else if (c == u'[') {
            // The bracket characters are never added to the part. Only their contents are.
            inBracket = true;
        } else if (c == u'.') {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no dot after it, so it is added here. A trailing dot adds an empty last
    // part.
    parts << part;
    QStringList bracketed;
    for (const QString &p : parts)
        bracketed << (p.trimmed().isEmpty() ? QString() : BracketName(p.trimmed(), true));
    return bracketed.join(u'.');
}

} // namespace

// Returns a clause starting with " and" that refers to alias a, for appending after a where
// clause. Below 9 it filters on xtype and objectproperty. From 9 on it drops objects that are
// is_ms_shipped or carry the microsoft_database_tools_support extended property.
QString SystemObjectCondition(int serverVersion)
{
    if (serverVersion < 9)
        return QStringLiteral(
            " and a.xtype <> N'S' and a.name <> N'dtproperties' and not(a.xtype in (N'V', "
            "N'P',N'RF',N'X', N'FN', N'IF', N'TF') and (objectproperty(a.id, N'IsMSShipped') "
            "is not null and objectproperty(a.id, N'IsMSShipped') = 1 or objectproperty(a.id, "
            "N'IsSystemTable') is not null and objectproperty(a.id, N'IsSystemTable') = 1)) ");
    return QStringLiteral(
        " and a.type <> N'S' and a.name <> N'dtproperties' and (a.is_ms_shipped <> 1 and "
        "(select major_id from sys.extended_properties where major_id = a.object_id and "
        "minor_id = 0 and class = 1 and name = N'microsoft_database_tools_support') is null) ");
}

// Turns parameter checking off so a colon in the statement text is not parsed as a parameter.
// qryExec is closed on success and on failure, and the exception is rethrown.
void TObjectCatalog::ExecSQL(const QString &statement)
{
    TWaitCursor wait;
    qryExec->close();
    qryExec->setParamCheck(false);
    qryExec->clearParams();
    qryExec->setSQL(statement);
    try {
        qryExec->execSQL();
    } catch (...) {
        qryExec->close();
        throw;
    }
    qryExec->close();
}

// A line whose trimmed, lower-cased text is "go" ends a batch and is not sent. For example
// ["select 1", "go", "", "GO ", "select 2"] runs "select 1" (start 0), skips the blank batch
// ending at "GO ", then runs "select 2" (start 4).
void TObjectCatalog::ExecScript(const QStringList &lines, bool ignoreErrors, int *failedBatchLine)
{
    TWaitCursor wait;
    QStringList batch;
    int batchStart = 0;
    // The argument is the index of the first line of the next batch. The start of the current
    // batch is saved before batchStart moves on, so a failure reports where this batch began.
    const auto runBatch = [&](int next) {
        const QString text = batch.join(CRLF);
        const int start = batchStart;
        batch.clear();
        batchStart = next;
        // A batch of only blanks is not sent, so consecutive "go" lines or a trailing "go" cause
        // no empty execution.
        if (text.trimmed().isEmpty())
            return;
        try {
            ExecSQL(text);
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &) {
            // With ignoreErrors, a failed batch is dropped and the next one runs. Without it, the
            // zero-based start line is stored (if a pointer was given) and the error propagates.
            if (!ignoreErrors) {
                if (failedBatchLine)
                    *failedBatchLine = start;
                throw;
            }
        }
    };
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().toLower() == QLatin1String("go"))
            runBatch(i + 1);
        else
            batch << lines.at(i);
    }
    // Runs any lines left after the last "go". Passing lines.size() as the next start keeps the
    // index in range.
    runBatch(int(lines.size()));
}

// Every caller shares DataModule->qryGeneral, so opening a query closes the previous one. Results
// must be read before the next OpenQuery or OpenQueryParams call.
TdvSQLQuery *TObjectCatalog::OpenQuery(const QString &statement)
{
    TdvSQLQuery *query = DataModule->qryGeneral;
    query->close();
    query->clearParams();
    query->setSQL(statement);
    query->open();
    return query;
}

// Parameter checking is on so ":NAME" markers are parsed. values are bound by position, index 0
// first, in the order the markers appear in the statement.
TdvSQLQuery *TObjectCatalog::OpenQueryParams(const QString &statement, const QStringList &values)
{
    TdvSQLQuery *query = DataModule->qryGeneral;
    query->close();
    query->setParamCheck(true);
    query->setSQL(statement);
    for (int i = 0; i < values.size(); ++i)
        query->param(i).setAsString(values.at(i));
    query->open();
    return query;
}

// has_dbaccess keeps only the databases the login can use. The server order is replaced by a
// case-insensitive sort.
void TObjectCatalog::GetDatabaseList(QStringList &list)
{
    TWaitCursor wait;
    TdvSQLQuery *query = OpenQuery(
        QStringLiteral("select name from master.dbo.sysdatabases where has_dbaccess(name) = 1"));
    QStringList names = FirstColumn(query);
    query->close();
    SortNoCase(names);
    list = names;
}

// With principals set, lists database users and roles of the given database. Otherwise it lists
// schemas from version 9 on, or users below it. Both result lists are re-sorted without case.
void TObjectCatalog::GetUserList(QStringList &list, const QString &database, bool principals)
{
    QString statement;
    if (principals) {
        statement
            = UseDatabaseSQL(database)
              + ByVersion(
                  9,
                  QStringLiteral("select name from sys.database_principals where "
                                 "(type in ('U', 'S', 'G', 'C', 'K') and (principal_id >= 5 "
                                 "and principal_id not in (16382, 16383) or name = N'guest')) "
                                 "or (type = 'R' and principal_id not between 16384 and "
                                 "16399) or type = 'A' order by name"),
                  QStringLiteral("select name from sysusers where ((issqlrole = 0 and "
                                 "isapprole = 0 or sid = 0x00) and isaliased = 0 and "
                                 "hasdbaccess = 1 and (uid not in (1, 16382, 16383) or "
                                 "name = N'guest')) or (issqlrole = 1 and uid not between "
                                 "16384 and 16399) or isapprole = 1 order by name"));
    } else {
        // An empty database leaves the session's database as it is.
        if (!database.trimmed().isEmpty())
            statement = QStringLiteral("use ") + BracketName(database) + QStringLiteral(" ");
        // ByVersion with 9 picks sys.schemas on newer servers and sysusers on older ones.
        statement += ByVersion(9,
                               QStringLiteral("select sc.name from sys.schemas sc inner join "
                                              "sys.database_principals ow on sc.principal_id = "
                                              "ow.principal_id order by sc.name"),
                               QStringLiteral("select name from sysusers order by name"));
    }
    TdvSQLQuery *query = OpenQuery(statement);
    QStringList names = FirstColumn(query);
    query->close();
    SortNoCase(names);
    list = names;
}

QString TObjectCatalog::GetDefaultSchema() const
{
    // The connection's default schema. WriteGrantScript compares it with the owner when deciding
    // whether to qualify object names.
    return DataModule->Connection->DefaultSchema;
}

void TObjectCatalog::GetFileGroupList(QStringList &list)
{
    // Kept in groupid order and not re-sorted, unlike the other lists.
    TdvSQLQuery *query
        = OpenQuery(QStringLiteral("select groupname from sysfilegroups order by groupid asc"));
    QStringList names = FirstColumn(query);
    query->close();
    list = names;
}

void TObjectCatalog::GetTypeList(QStringList &list)
{
    TdvSQLQuery *query = OpenQuery(QStringLiteral("select name from systypes order by name"));
    QStringList names = FirstColumn(query);
    query->close();
    list = names;
}

void TObjectCatalog::GetTablespaceList(QStringList &list)
{
    // Always returns an empty list.
    list.clear();
}

// Expects the type name in upper case and knows only TABLE, VIEW, PROCEDURE and FUNCTION. Any
// other name gives an empty string, which GetObjectNameList treats as nothing to list. The
// description join adds no selected column. Only a.name is returned.
QString TObjectCatalog::ObjectNameListSQL(const QString &typeName) const
{
    const bool newer = ServerVersion >= 9;
    const QString description
        = newer
              ? QStringLiteral(" left outer join sys.extended_properties b on b.name = "
                               "N'MS_Description' and b.major_id = a.object_id and b.minor_id = 0")
              : QStringLiteral(" left outer join dbo.sysproperties b on b.name = "
                               "N'MS_Description' and b.id = a.id and b.smallid = 0");
    const QString from = (newer ? QStringLiteral("select a.name from sys.objects a")
                                : QStringLiteral("select a.name from dbo.sysobjects a"))
                         + description;
    // Appended only from version 9 on. It keeps S and U objects only when they appear in
    // sys.tables, and lets the other types through.
    const QString tablesCondition = QStringLiteral(
        " and (a.type not in (N'S',N'U') or a.object_id in (select object_id from sys.tables))");
    QString letters;
    if (typeName == QLatin1String("TABLE"))
        letters = QStringLiteral("N'S',N'U'");
    else if (typeName == QLatin1String("VIEW"))
        letters = QStringLiteral("N'V'");
    else if (typeName == QLatin1String("PROCEDURE"))
        letters = QStringLiteral("N'P',N'RF',N'X'");
    else if (typeName == QLatin1String("FUNCTION"))
        letters = QStringLiteral("N'FN',N'IF',N'TF'");
    else
        return QString();

    // The single :OWNER marker is bound by OpenQueryParams. The clause ends with a blank so a
    // following "union" joins cleanly.
    const QString ownerCondition = newer ? QStringLiteral(" and a.schema_id = schema_id(:OWNER) ")
                                         : QStringLiteral(" and a.uid = user_id(:OWNER) ");
    QString sql = from + QStringLiteral(" where ")
                  + (newer ? QStringLiteral("a.type in (") : QStringLiteral("a.xtype in ("))
                  + letters + QStringLiteral(")");
    if (newer)
        sql += tablesCondition;
    if (!AppOption.ShowSysObj)
        sql += SystemObjectCondition(ServerVersion);
    sql += ownerCondition;
    // System views are added through a union only from version 9 on and only when system objects
    // are shown. Otherwise the filter above hides them.
    if (newer && typeName == QLatin1String("VIEW") && AppOption.ShowSysObj)
        sql += QStringLiteral("union select a.name from sys.all_views a where "
                              "a.schema_id = schema_id(:OWNER) ");
    return sql;
}

void TObjectCatalog::GetObjectNameList(QStringList &list, const QString &database,
                                       const QString &typeName, const QString &owner)
{
    TWaitCursor wait;
    list.clear();
    // A blank type becomes "%", which matches none of the known names, so the list stays empty. A
    // blank owner becomes "%", which is passed on to the query.
    const QString type = typeName.trimmed().isEmpty() ? QStringLiteral("%") : typeName.trimmed();
    const QString ownerValue = owner.trimmed().isEmpty() ? QStringLiteral("%") : owner;
    // Upper-casing lets "view" or "Table" match the known names.
    const QString form = ObjectNameListSQL(type.toUpper());
    if (form.isEmpty())
        return;
    // One parameter, OWNER (the union's second use takes the same value).
    TdvSQLQuery *query = OpenQueryParams(UseDatabaseSQL(database) + form, {ownerValue});
    QStringList names = FirstColumn(query);
    query->close();
    SortNoCase(names);
    list << names;
}

// Only an exactly empty name skips the use statement, so a blank-only name still produces one. The
// CR LF keeps the use on its own line.
QString TObjectCatalog::UseDatabaseSQL(const QString &database) const
{
    if (database.isEmpty())
        return QString();
    return QStringLiteral("use ") + BracketName(database) + CRLF;
}

// For example, ServerVersion 8 with minVersion 9 gives olderText, and 9 or above gives newerText.
QString TObjectCatalog::ByVersion(int minVersion, const QString &newerText,
                                  const QString &olderText) const
{
    return ServerVersion < minVersion ? olderText : newerText;
}

// Every form returns four columns in the same order: grantee, privilege, YES/NO grantable, and the
// database or object name. WriteGrantScript reads them by index. The newer forms leave out DENY
// states. The older forms leave out protecttype 206 and treat 204 as grantable.
QString TObjectCatalog::GrantScriptSQL(bool databaseLevel) const
{
    if (databaseLevel)
        return ByVersion(
            9,
            QStringLiteral("select user_name(b.grantee_principal_id) GRANTEE, ")
                + NewerDatabasePrivilegeCase()
                + QStringLiteral(", case when b.state_desc = N'GRANT_WITH_GRANT_OPTION' then "
                                 "'YES' else 'NO' end GRANTABLE, db_name() from "
                                 "sys.database_permissions b where class_desc = N'DATABASE' "
                                 "and b.state_desc <> N'DENY'"),
            QStringLiteral("select user_name(uid) GRANTEE, ") + OlderPrivilegeCase("b.action")
                + QStringLiteral(", case when b.protecttype = 204 then 'YES' else 'NO' end "
                                 "GRANTABLE, db_name() from sysprotects b inner join "
                                 "syspermissions a on a.id = b.id where a.id = 0 and "
                                 "b.protecttype <> 206"));
    return ByVersion(
        9,
        QStringLiteral("select d.name GRANTEE, ") + NewerObjectPrivilegeCase()
            + QStringLiteral(
                ", case when b.state_desc = N'GRANT_WITH_GRANT_OPTION' then 'YES' else 'NO' "
                "end GRANTABLE, a.name from sys.objects a inner join sys.database_permissions b "
                "on b.major_id = a.object_id and b.minor_id = 0 and b.class = 1 inner join "
                "sys.database_principals c on c.principal_id = b.grantor_principal_id inner "
                "join sys.database_principals d on d.principal_id = b.grantee_principal_id "
                "where (b.minor_id = 0) and (a.object_id = object_id(quotename(:OWNER) + '.' + "
                "quotename(:NAME))) and b.state_desc <> N'DENY'"),
        QStringLiteral("select user_name(a.grantee) GRANTEE, ") + OlderPrivilegeCase("b.action")
            + QStringLiteral(
                ", case when b.protecttype = 204 then 'YES' else 'NO' end GRANTABLE, "
                "object_name(b.id) from syspermissions a join sysprotects b on a.id = b.id and "
                "b.uid = a.grantee join sysobjects c on a.id = c.id where user_name(c.uid) = "
                ":OWNER collate database_default and object_name(a.id) = :NAME and "
                "b.protecttype <> 206 "));
}

// Writes one GRANT line and one "go" per row, optionally after a use statement, then writes the
// text as UTF-8 with a trailing CR LF.
void TObjectCatalog::WriteGrantScript(const QString &database, const QString &owner,
                                      bool databaseLevel, QIODevice *stream, const QString &name)
{
    QStringList principals;
    TdvSQLQuery *query = nullptr;
    // ORDER BY 1, 2, 3 sorts by grantee, then privilege, then grantable, so the script comes out
    // in a stable order.
    const QString statement = UseDatabaseSQL(database) + GrantScriptSQL(databaseLevel)
                              + QStringLiteral(" ORDER BY 1, 2, 3");
    if (databaseLevel) {
        // The principal list is read first because GetUserList uses the same qryGeneral. Reading
        // it after OpenQuery would close the grant query.
        GetUserList(principals, database, true);
        query = OpenQuery(statement);
    } else {
        query = OpenQueryParams(statement, {owner, name});
    }

    QStringList lines;
    // Checked before the loop. With Database option 0, the use line is written only when there is
    // at least one permission row.
    const bool hasRows = !query->eof();
    const QString connectionDatabase = DataModule->Connection->DataBase;
    // Option 0 writes the use statement when rows exist. Option 1 writes it when the trimmed
    // database differs from the connection's database. Any other value writes none.
    const bool writeUse
        = (ScriptOption.Database == 0 && hasRows)
          || (ScriptOption.Database == 1 && database.trimmed() != connectionDatabase);
    const QString use = UseDatabaseSQL(database);
    // trimmed() drops the CR LF from UseDatabaseSQL so the line joins like the others.
    if (writeUse && !use.isEmpty())
        lines << use.trimmed() << QStringLiteral("go");

    // Schema option 0 always qualifies with the owner. Option 1 qualifies only when the owner is
    // not the default schema. Other values leave object names bare.
    const bool qualify
        = ScriptOption.Schema == 0 || (ScriptOption.Schema == 1 && owner != GetDefaultSchema());
    while (!query->eof()) {
        const QString grantee = query->field(0).asString();
        const QString privilege = query->field(1).asString().trimmed();
        const bool grantable = query->field(2).asString() == QLatin1String("YES");
        const QString object = query->field(3).asString();
        // The query moves on before any skip, so the continue statements below still advance the
        // loop.
        query->next();
        // A permission the statement cannot name (an unknown code) cannot be scripted.
        if (privilege.isEmpty())
            continue;
        QString line;
        if (databaseLevel) {
            // Grantees missing from the principal list, compared case-sensitively, get no line.
            if (!principals.contains(grantee, Qt::CaseSensitive))
                continue;
            line = QStringLiteral("GRANT ") + privilege + QStringLiteral(" TO ")
                   + BracketName(grantee);
        } else {
            const QString target
                = qualify ? BracketName(owner) + u'.' + BracketName(object) : BracketName(object);
            line = QStringLiteral("GRANT ") + privilege + QStringLiteral(" ON ") + target
                   + QStringLiteral(" TO ") + BracketName(grantee);
        }
        if (grantable)
            line += QStringLiteral(" WITH GRANT OPTION");
        lines << line << QStringLiteral("go");
    }
    query->close();
    // No file output at all when there were no rows or every row was skipped.
    if (!lines.isEmpty())
        stream->write((lines.join(CRLF) + CRLF).toUtf8());
}

void TObjectCatalog::SaveSourceBefore(const QString &database, const QString &owner,
                                      uint8_t typeCode, const QString &name)
{
    // Runs only when the before-change option is set. SaveSourceAfter does the same for the
    // after-change option.
    if (AppOption.SaveBeforeSource)
        SaveSource(true, database, owner, typeCode, name);
}

void TObjectCatalog::SaveSourceAfter(const QString &database, const QString &owner,
                                     uint8_t typeCode, const QString &name)
{
    if (AppOption.SaveAfterSource)
        SaveSource(false, database, owner, typeCode, name);
}

QString TObjectCatalog::AskSourceFileName(const QString &title, const QString &proposed)
{
    // Returns an empty string when the dialog is cancelled. SaveSource then writes nothing.
    return QFileDialog::getSaveFileName(
        nullptr, title, proposed,
        QStringLiteral("SQLファイル(*.sql);;テキストファイル(*.txt);;すべてのファイル(*.*)"));
}

void TObjectCatalog::SaveSource(bool before, const QString &database, const QString &owner,
                                uint8_t typeCode, const QString &name)
{
    // The four options are taken from the before or after set, so one routine serves both cases.
    const QString dirOption = before ? AppOption.SaveBeforeSrcDir : AppOption.SaveAfterSrcDir;
    const bool dialog = before ? AppOption.SaveBeforeSrcDialog : AppOption.SaveAfterSrcDialog;
    const bool renumber = before ? AppOption.SaveBeforeSrcRenum : AppOption.SaveAfterSrcRenum;
    const bool head = before ? AppOption.SaveBeforeSrcHead : AppOption.SaveAfterSrcHead;
    const QString typeName = ObjectTypeName(typeCode);

    QString folder = QDir::fromNativeSeparators(dirOption);
    // A slash is added only to a non-empty folder, so an empty option gives a path relative to the
    // current directory.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    folder += SafePathComponent(owner) + u'/' + SafePathComponent(typeName);
    // Creates the owner and type folders as needed and throws if that fails, before any file name
    // is chosen.
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("フォルダを作成できません: ") + folder);

    QString base = name;
    const QString server = DataModule->Connection->HostName;
    // Entries have the form "server=table" and match the connection host without case. Entries
    // with no "=" or a leading "=" are skipped.
    for (const QString &entry : ScriptOption.NameTable) {
        const int eq = entry.indexOf(u'=');
        if (eq <= 0 || entry.left(eq).compare(server, Qt::CaseInsensitive) != 0)
            continue;
        const QString table = entry.mid(eq + 1).trimmed();
        // The first matching entry with an empty table ends the search and keeps the object's own
        // name.
        if (table.isEmpty())
            break;
        TdvSQLQuery *query = OpenQueryParams(
            QStringLiteral("SELECT SCRIPT_NAME FROM ") + BracketMultiPartName(table)
                + QStringLiteral(" WHERE OWNER = :OWNER AND OBJECT_NAME = :OBJECT_NAME AND "
                                 "OBJECT_TYPE = :OBJECT_TYPE"),
            {owner, name, typeName});
        // An object with no row gives an empty value, which keeps the default name and shows no
        // message.
        const QString value = query->eof() ? QString() : query->field(0).asString();
        query->close();
        // Only a plain file name is taken; a folder, ".." or a drive keeps the default name.
        if (IsPlainFileName(value))
            base = value.trimmed();
        else if (!value.isEmpty())
            ShowMessageBox(QStringLiteral("名前TBLのスクリプト名が無効なため既定の名前で保存します: ")
                               + value,
                           MB_ICONWARNING);
        // Only the first matching entry is used.
        break;
    }
    // Applied to both the default name and a name taken from the table.
    base = SafePathComponent(base);

    QString fileName;
    // Uses the first free two-digit number. For example, with P_00.SQL and P_01.SQL present it
    // picks P_02.SQL. When 00 through 99 all exist, the name ends in _100.
    if (renumber) {
        int number = 0;
        for (; number < 100; ++number) {
            fileName = folder + u'/' + base + u'_'
                       + QStringLiteral("%1").arg(number, 2, 10, QChar(u'0'))
                       + QStringLiteral(".SQL");
            if (!QFile::exists(fileName))
                break;
        }
        if (number == 100)
            fileName = folder + u'/' + base + QStringLiteral("_100.SQL");
    } else {
        fileName = folder + u'/' + base + QStringLiteral(".SQL");
    }

    // The computed name is only proposed in the dialog. The user may pick another path, and
    // cancelling skips the save.
    if (dialog) {
        fileName = AskSourceFileName(before ? QStringLiteral("変更前ソースの保存")
                                            : QStringLiteral("変更後ソースの保存"),
                                     fileName);
        if (fileName.isEmpty())
            return;
    }

    QFile file(fileName);
    // Truncate replaces the contents of an existing file with the same name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("ファイルを作成できません: ") + fileName);
    // The optional header is a SQL comment line with the current time and a before or after label,
    // followed by CR LF.
    if (head)
        file.write(
            (QStringLiteral("-- ") + QDateTime::currentDateTime().toString(DefaultDateTimeFormat())
             + (before ? QStringLiteral(" 変更前ソース") : QStringLiteral(" 変更後ソース")) + CRLF)
                .toUtf8());
    // The object's script is written into the open file after the optional header.
    WriteObjectScript(typeCode, database, false, QString(), QString(), &file, name, owner);
    file.close();
}
