// The role editor "ROLE": one server role, fixed database role or user-defined database role
// with its members, the schemas it owns and (user-defined roles from version 9) its
// permissions on the database's principals and schemas. Edits become the create, alter, drop
// and permission scripts, which are previewed and run in the batch execution window; every
// page switch, reload and compile reads the role from the catalog again.
#pragma once

#include "rresource.h"

#include "tables/dvdefform.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QLabel;
class QMenu;
class QSplitter;
class TdvMemo;
class TdvSQLQuery;
class TdvStringGrid;
class TCodeAssistEvent;

class TfrmRole : public TdvDefForm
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

    // --- Components (the commands, name panel and pages come with TdvDefForm) ------------
    QMenu *mnuRole = nullptr; // "ROLE(&O)"
    QWidget *tabSource = nullptr;
    QWidget *tabResource = nullptr;
    QSplitter *splSchema = nullptr;
    QWidget *pnlMember = nullptr;
    QLabel *lblMember = nullptr;
    TdvStringGrid *grdMember = nullptr;
    QWidget *pnlSchema = nullptr;
    QLabel *lblSchema = nullptr;
    TdvStringGrid *grdSchema = nullptr;
    TdvMemo *txtSource = nullptr;
    TfraResource *fraResource = nullptr;
    TdvSQLQuery *qryRole = nullptr;
    TdvSQLQuery *qrySchema = nullptr;

    // --- Fields ------------------------------------------------------------------------
    TRoleKind RoleKind = rkUser;
    QList<RecGrants> &Grants() { return fraResource->Grants; }
    QString RoleName() const;
    QString DatabaseName() const;
    QString OwnerName() const;
    bool SchemaPanelShown() const { return m_schemaShown; }
    bool ResourcePageShown() const;
    bool SourcePageShown() const;

    // --- Queries and loading -------------------------------------------------------------
    void PrepareQueries();
    void LoadDefinition(bool drop);
    void LoadSchemas();
    void LoadResources();
    void pagObjectChange();
    bool NeedsRebuild() const;

    // --- Scripts (each statement followed by "go") ---------------------------------------
    void MakeCreateScript(QStringList &lines) const;
    void MakeAlterScript(QStringList &lines) const;
    void MakeDropScript(QStringList &lines) const;
    void MakeGrantScript(QStringList &lines) const;
    // The lines of the source editor.
    QStringList SourceLines() const;

    // --- TdvForm -------------------------------------------------------------------------
    void ChangedIsNew() override;
    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void WMCodeAssist(TCodeAssistEvent *event) override;
    void UpdateActions();

    // --- Handlers ------------------------------------------------------------------------
    void actDeleteExecute() override;
    void grdMemberSetEditText(int col, int row, const QString &value);
    void grdSchemaSetEditText(int col, int row, const QString &value);
    void cmbDatabaseChange();
    // The owners a new role may get.
    QStringList OwnerNames() const;
    void grdMemberResize();
    void grdSchemaResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmRole(QObject *owner, bool scriptMode);
    void CreateControls();
    void BindHandlers();
    // The opening of a window: header, start page, the first load.
    void Open(int startPage, const QString &name, const QString &ownerName,
              const QString &database);
    // Compile's steps; errors and the silent abort propagate.
    void CompileRole();
    // The header fields, the kind and the queries.
    void Init(const QString &name, const QString &ownerName, const QString &database);
    void SetSourceText(const QStringList &lines);
    void MarkChanged();
    // The page in front: kPageDefine, kPageSource or kPageResource.
    int Page() const;
    // Shows or hides a page without the page-change question.
    void SetPageShown(int page, bool shown);
    // The "use" line before the first statement of a role script (an empty list only).
    void AddRoleUse(QStringList &lines) const;
    static void MakeScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                           const QString &ownerName, const QString &database, bool grants);

    bool m_loading = false;
    bool m_schemaShown = false;
    QString m_preparedDatabase;
};
