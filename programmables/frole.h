// The role editor "ROLE": one server role, fixed database role or user-defined database role
// with its members, the schemas it owns and (user-defined roles from version 9) its
// permissions on the database's principals and schemas. Edits become the create, alter, drop
// and permission scripts, which are previewed and run in the batch execution window; every
// page switch, reload and compile reads the role from the catalog again.
#pragma once

#include "dvprincipal.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QSplitter;

class TfrmRole : public TdvPrincipalForm
{
    Q_OBJECT

public:
    // The three kinds of role.
    enum TRoleKind { rkServer = 0, rkFixed = 1, rkUser = 2 };

    // Opens the role's window for the object list window (start page 0 and 2 the definition,
    // 1 the source). An open window of the same caption comes to the front and the opening
    // ends with the silent abort; so does a user-defined role the catalog does not know.
    static TfrmRole *Create(TfrmObject *owner, int startPage, const QString &name,
                            const QString &ownerName, const QString &database);
    // Script mode: writes the DROP script (script option Drop) or the CREATE script of the
    // role into the stream and ends with the silent abort.
    static void CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                             const QString &ownerName, const QString &database);
    // Script mode: writes the role's permission script into the stream and ends with the
    // silent abort (nothing for roles without a permission page).
    static void CreateGrantScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                                  const QString &ownerName, const QString &database);

    // The kind of a role by its database and name: a server role without a database, a fixed
    // role for one of the fixed names (exact case), otherwise user-defined.
    static TRoleKind KindOf(const QString &name, const QString &database);
    static const QStringList FixedRoleNames;

    // The caption of the role's window: "ROLE - " + name + " @ " + server + "." + the role's
    // database (the connection's for a server role).
    static QString RoleCaption(const TfrmObject *browser, const QString &name,
                               const QString &database);

    // --- Components (the commands, name panel, pages, menu "ROLE(&O)" and the owned-schema
    // grid come with TdvPrincipalForm) ------------------------------------------------------
    QSplitter *splSchema = nullptr;
    QWidget *pnlMember = nullptr;
    QLabel *lblMember = nullptr;
    TdvStringGrid *grdMember = nullptr;
    TdvSQLQuery *qryRole = nullptr;

    // --- Fields ------------------------------------------------------------------------
    TRoleKind RoleKind = rkUser;
    QString RoleName() const;
    QString DatabaseName() const;
    QString OwnerName() const;
    bool SchemaPanelShown() const { return m_schemaShown; }

    // --- Queries and loading -------------------------------------------------------------
    void PrepareQueries();
    void LoadDefinition(bool drop) override;
    void LoadResources();
    void pagObjectChange() override;
    bool NeedsRebuild() const;

    // --- Scripts (each statement followed by "go") ---------------------------------------
    void MakeCreateScript(QStringList &lines) const override;
    void MakeAlterScript(QStringList &lines) const override;
    void MakeDropScript(QStringList &lines) const override;

    // --- Handlers ------------------------------------------------------------------------
    void actDeleteExecute() override;
    void grdMemberSetEditText(int col, int row, const QString &value);
    void cmbDatabaseChange();
    void grdMemberResize();

protected:
    QString ObjectCaption() const override;
    // Compile's steps; errors and the silent abort propagate.
    void CompileObject() override;
    // Only a user-defined role can be dropped.
    bool CanDelete() const override { return !IsNew() && RoleKind == rkUser; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmRole(QObject *owner, bool scriptMode);
    void CreateControls();
    void BindHandlers();
    // The header fields, the kind and the queries.
    void Init(const QString &name, const QString &ownerName, const QString &database);
    // The "use" line before the first statement of a role script (an empty list only).
    void AddRoleUse(QStringList &lines) const;
    static void MakeScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                           const QString &ownerName, const QString &database, bool grants);

    bool m_schemaShown = false;
    QString m_preparedDatabase;
};
