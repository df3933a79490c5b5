// The "リソース" page of the role, database user and login editors: the securables on which
// one principal (the grantee) holds permissions, the state of every permission of the chosen
// securable as three check boxes (granted, with grant option, denied), a record per securable
// with its loaded and edited states, and the REVOKE, GRANT and DENY statements that turn the
// loaded states into the edited ones (or, in script mode, that recreate every loaded state).
//
// Database scope: the users and the schemas of one database. Server scope: the server itself,
// the logins and the endpoints. The host window (a definition window) places the frame on its
// page, points its queries at a database (PrepareQueries), loads it for the principal it edits
// (LoadResources) and appends MakeGrantScript to its compile script; the filter buttons reload
// the host (TdvForm::Reload), ticks mark it changed (TdvForm::SetChanged), and the host's
// "use" rule (TdvDefForm::AddUseLines) heads the statements.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QGroupBox;
class QLabel;
class QRadioButton;
class QSplitter;
class TdvDefForm;
class TdvListItem;
class TdvListView;
class TdvSQLQuery;
class TdvStringGrid;

// Permission states, as the catalog column `state` gives them.
inline const QString gsNone = QStringLiteral("R");
inline const QString gsGrant = QStringLiteral("G");
inline const QString gsGrantOption = QStringLiteral("W");
inline const QString gsDeny = QStringLiteral("D");

// The permissions of one securable: element i of the three lists belongs to permission i of
// the class's name table (grid row i + 1).
struct RecGrants
{
    int GrantClass = 0;   // database: 0 principal, 1 schema; server: 0 server, 1 login, 2 endpoint
    bool Changed = false; // an edit gave a permission a state other than its loaded one
    QString Name;
    QStringList Grantors;
    QStringList NewStates;
    QStringList OldStates;
};

enum class TGrantScope { Database, Server };

extern const QStringList PrincipalPermissionNames;
extern const QStringList SchemaPermissionNames;
extern const QStringList ServerPermissionNames;
extern const QStringList LoginPermissionNames;
extern const QStringList EndpointPermissionNames;

// The name table of a class of securables.
const QStringList &PermissionNamesOf(TGrantScope scope, int grantClass);

// The securable clause of a permission: "ALTER ON USER::[bob]", "SELECT ON SCHEMA::[s]",
// "VIEW SERVER STATE", "CONTROL ON LOGIN::[l]", "CONNECT ON ENDPOINT::[e]".
QString SecurableClause(TGrantScope scope, int grantClass, const QString &permission,
                        const QString &name);

// The statements (each followed by "go") that take one permission from its loaded state to
// its new one for the grantee; in script mode the loaded state is written as it stands.
QStringList PermissionStatements(const QString &clause, const QString &grantee,
                                 const QString &oldState, const QString &newState, bool scriptMode);

// The state that the three boxes of a grid row stand for.
QString StateOfChecks(bool granted, bool withGrantOption, bool denied);

class TfraResource : public QWidget
{
    Q_OBJECT

public:
    TfraResource(TdvDefForm *host, TGrantScope scope);

    // --- Components --------------------------------------------------------------------
    QGroupBox *grpShow = nullptr; // "表示対象"
    QRadioButton *rdogrant = nullptr;
    QRadioButton *rdoall = nullptr;
    QSplitter *splResource = nullptr;
    QWidget *pnlResource = nullptr;
    TdvListView *lstResource = nullptr;
    QWidget *pnlGrant = nullptr;
    QLabel *lblGrant = nullptr; // "明示的な権限"
    TdvStringGrid *grdGrant = nullptr;
    TdvSQLQuery *qryResource = nullptr;
    TdvSQLQuery *qryGrant = nullptr;

    // --- Fields ------------------------------------------------------------------------
    // One record per item of the list, in list order; rebuilt by every load.
    QList<RecGrants> Grants;
    // The host shows the page: only then MakeGrantScript writes anything.
    bool PageVisible = false;

    TGrantScope Scope() const { return m_scope; }
    // The grantee of the last load.
    QString Grantee() const { return m_grantee; }
    // The database of the use line: the prepared database, or "master" in server scope.
    QString TargetDatabase() const;

    // The statement texts, with the use line of the database in database scope.
    void PrepareQueries(const QString &database);
    static QString ResourceSQL(TGrantScope scope);
    static QString StateSQL(TGrantScope scope);

    // Fills the list and the records for the grantee. Without any securable: the load error
    // (not in script mode) and the silent abort.
    void LoadResources(const QString &grantee);
    // The record of a list item (sub-item 3), or nullptr.
    RecGrants *RecordOf(const TdvListItem *item);
    // The record of the selected item, or nullptr.
    RecGrants *SelectedRecord();
    TdvListItem *FindResource(const QString &name, int grantClass) const;

    // Appends the statements of every changed permission (script mode: of every loaded one).
    void MakeGrantScript(QStringList &lines) const;

    // --- Handlers ------------------------------------------------------------------------
    void lstResourceSelectItem(TdvListItem *item, bool selected);
    void grdGrantSetEditText(int col, int row, const QString &value);
    void rdograntClick();
    void pnlGrantResize();
    void pnlResourceResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void SetGridEditable(bool editable);
    void ClearGrid();
    void ShowRecord(const RecGrants &record);
    void LoadStates(RecGrants &record);

    QPointer<TdvDefForm> m_host;
    TGrantScope m_scope;
    QString m_database;
    QString m_grantee;
    int m_shown = -1;         // the record the grid shows
    bool m_loadedAll = false; // the filter of the last load: every securable
};
