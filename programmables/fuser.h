// The database user editor "USER": one user of a database with the login it is mapped to, its
// default schema, the schemas it owns and (from version 9, for an existing user) its
// permissions on the database's principals and schemas. The built-in users dbo, sys, guest and
// INFORMATION_SCHEMA keep their login, and all but guest their default schema. Edits become
// CREATE USER / ALTER USER / DROP USER scripts (sp_grantdbaccess and sp_revokedbaccess on
// version 8), which are previewed and run in the batch execution window; every page switch,
// reload and compile reads the user from the catalog again.
#pragma once

#include "dvprincipal.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QSplitter;
class TdvDropDownComboBox;

class TfrmUser : public TdvPrincipalForm
{
    Q_OBJECT

public:
    // Opens the user's window (start page 1 the source, otherwise the definition). An open
    // window of the same caption comes to the front and the opening ends with the silent
    // abort; so does a user the catalog does not know.
    static TfrmUser *Create(TfrmObject *owner, int startPage, const QString &name,
                            const QString &database);
    // Script mode: writes the DROP script (script option Drop) or the CREATE script into the
    // stream and ends with the silent abort.
    static void CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                             const QString &database);
    // Script mode: writes the user's permission script into the stream (nothing on version 8)
    // and ends with the silent abort.
    static void CreateGrantScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                                  const QString &database);

    // "USER - " + name + " @ " + server + "." + the user's database (the connection's when
    // none is given): users of one name in two databases are two windows.
    static QString UserCaption(const TfrmObject *browser, const QString &name,
                               const QString &database);
    // The built-in users, by exact name.
    static bool IsBuiltIn(const QString &name);

    // --- Components ----------------------------------------------------------------------
    QWidget *pnlLogin = nullptr;
    TdvDropDownComboBox *cmbLogin = nullptr; // "ログイン名"
    QWidget *pnlDefSchema = nullptr;
    TdvDropDownComboBox *cmbDefSchema = nullptr; // "既定のスキーマ"
    QSplitter *splSchema = nullptr;
    QWidget *pnlRight = nullptr; // the owned-schema grid
    TdvSQLQuery *qryUser = nullptr;
    TdvSQLQuery *qryLogin = nullptr;

    QString UserName() const;
    QString DatabaseName() const;
    QString LoginName() const;
    QString DefaultSchema() const;
    bool SchemaGridShown() const { return m_schemaShown; }

    // --- Queries, loading and scripts (each statement followed by "go") -------------------
    void PrepareQueries();
    void LoadDefinition(bool drop) override;
    void pagObjectChange() override;
    bool NeedsRebuild() const;
    void MakeCreateScript(QStringList &lines) const override;
    void MakeAlterScript(QStringList &lines) const override;
    void MakeDropScript(QStringList &lines) const override;
    // The logins the login box offers.
    QStringList LoginNames() const;

    void actDeleteExecute() override;
    void cmbDatabaseChange();

protected:
    QString ObjectCaption() const override;
    void CompileObject() override;

private:
    TfrmUser(QObject *owner, bool scriptMode);
    void Init(const QString &name, const QString &database);
    // The "use" block before the first statement of the script (an empty list only).
    void AddUserUse(QStringList &lines) const;
    static void MakeScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                           const QString &database, bool grants);
    bool Older() const;

    bool m_schemaShown = false;
    QString m_preparedDatabase;
};
