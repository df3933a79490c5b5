// The catalog services of an object list window: statements, scripts in batches, general
// queries, lists of databases, principals, schemas, filegroups, types and object names, the
// "use" prefix, the choice of a catalog query by server version, permission scripts and the
// saving of object sources before and after a change. TfrmObject derives from this class and
// supplies the object-script writer; every window opened from it calls these through it.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QIODevice;
class TdmSQLServer;
class TdvSQLQuery;

class TObjectCatalog
{
public:
    TObjectCatalog() = default;
    virtual ~TObjectCatalog() = default;
    TObjectCatalog(const TObjectCatalog &) = delete;
    TObjectCatalog &operator=(const TObjectCatalog &) = delete;

    // The connection's data module (owned by the main window) and the statement query.
    TdmSQLServer *DataModule = nullptr;
    TdvSQLQuery *qryExec = nullptr;
    // Server major version; below 9 every catalog query takes its older form.
    int ServerVersion = 0;

    // Executes one statement on qryExec; errors propagate unchanged.
    void ExecSQL(const QString &statement);
    // Executes the lines in batches ended by lines reading "go" (any case, blanks around).
    // When a batch fails (and errors are not ignored), failedBatchLine receives the 0-based
    // index of its first line, from which the server counts the lines of its messages.
    void ExecScript(const QStringList &lines, bool ignoreErrors, int *failedBatchLine = nullptr);
    // The connection's general query, opened on the statement (parameters by position).
    TdvSQLQuery *OpenQuery(const QString &statement);
    TdvSQLQuery *OpenQueryParams(const QString &statement, const QStringList &values);

    void GetDatabaseList(QStringList &list);
    // Principals (principals on) or schemas (off) of a database, sorted without regard to case.
    void GetUserList(QStringList &list, const QString &database, bool principals);
    QString GetDefaultSchema() const;
    void GetFileGroupList(QStringList &list);
    void GetTypeList(QStringList &list);
    // SQL Server has no tablespaces: always an empty list.
    void GetTablespaceList(QStringList &list);
    // Names of one kind ("TABLE", "VIEW", "PROCEDURE", "FUNCTION") of an owner in a database.
    void GetObjectNameList(QStringList &list, const QString &database, const QString &typeName,
                           const QString &owner);

    // "use [db]" + CR-LF, or empty for an empty name.
    QString UseDatabaseSQL(const QString &database) const;
    QString ByVersion(int minVersion, const QString &newerText, const QString &olderText) const;

    // The statement that GetObjectNameList sends (without the "use" prefix).
    QString ObjectNameListSQL(const QString &typeName) const;
    // The statement of a permission script (without the "use" prefix and the ORDER BY).
    QString GrantScriptSQL(bool databaseLevel) const;

    // GRANT statements of a database (database level) or of one object, into the stream.
    void WriteGrantScript(const QString &database, const QString &owner, bool databaseLevel,
                          QIODevice *stream, const QString &name);

    // Writes the object's script into the stream (DROP first when withDrop, then CREATE).
    virtual void WriteObjectScript(uint8_t typeCode, const QString &database, bool withDrop,
                                   const QString &newName, const QString &newOwner,
                                   QIODevice *stream, const QString &name, const QString &owner)
        = 0;

    // Save the object's CREATE script to a file before / after a change, by the options.
    void SaveSourceBefore(const QString &database, const QString &owner, uint8_t typeCode,
                          const QString &name);
    void SaveSourceAfter(const QString &database, const QString &owner, uint8_t typeCode,
                         const QString &name);

protected:
    // The folder of a saved source; the file is chosen, created and written here.
    void SaveSource(bool before, const QString &database, const QString &owner, uint8_t typeCode,
                    const QString &name);
    // The save dialog of a saved source; empty when cancelled. Tests replace it.
    virtual QString AskSourceFileName(const QString &title, const QString &proposed);
};

// The permission keyword of a permission row, as the column PRIVILEGE: older servers by the
// action number in `column`, newer ones by the type code of sys.database_permissions b at
// database or object level.
QString OlderPrivilegeCase(const QString &column);
QString NewerDatabasePrivilegeCase();
QString NewerObjectPrivilegeCase();

// The system-object condition of the object name list (and of the source listing).
QString SystemObjectCondition(int serverVersion);
