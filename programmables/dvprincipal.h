// What the security editors (roles, database users, schemas, logins) share on top of the
// definition-window base: the menu of the window, the hints of the four commands, the source
// page with its editor, the permission page, the owned-schema grid of roles and users, pages
// shown and hidden without the page-change question, the compile that keeps a refused or
// failed window as it was, the revert question, code completion in the source editor and the
// state of the commands.
#pragma once

#include "rresource.h"

#include "tables/dvdefform.h"

#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QMenu;
class TCodeAssistEvent;
class TdvMemo;
class TdvSQLQuery;
class TdvStringGrid;

// A panel of a page: its title above a grid with one fixed title row (the header given, the
// columns at the widths given) and no fixed column. Returns the panel; label and grid are set.
QWidget *CreateGridPanel(QWidget *parent, const char *panelName, const QString &title,
                         const char *gridName, const QStringList &header, const QList<int> &widths,
                         QLabel *&label, TdvStringGrid *&grid);

// The principals of a database that may own something (its users and roles, from sysusers).
QStringList DatabasePrincipalNames(TfrmObject *browser, const QString &database);

// The lines of a script text, split at any line break; none for an empty text.
QStringList TextLines(const QString &text);

class TdvPrincipalForm : public TdvDefForm
{
    Q_OBJECT

public:
    // --- Components (the commands, name panel and definition page come with TdvDefForm) --
    QMenu *mnuObject = nullptr; // Kind + "(&O)": compile and delete
    QWidget *tabSource = nullptr;
    TdvMemo *txtSource = nullptr;
    QWidget *tabResource = nullptr; // only with a permission page
    TfraResource *fraResource = nullptr;
    // The owned-schema grid of roles and users: " ", "スキーマ名", "スキーマの所有者".
    QWidget *pnlSchema = nullptr;
    QLabel *lblSchema = nullptr;
    TdvStringGrid *grdSchema = nullptr;
    TdvSQLQuery *qrySchema = nullptr;

    bool SourcePageShown() const;
    bool ResourcePageShown() const;
    QList<RecGrants> &Grants() { return fraResource->Grants; }
    // The lines of the source editor.
    QStringList SourceLines() const;

    // --- TdvForm -------------------------------------------------------------------------
    // Runs the window's compile; a refused or failed one shows its message and leaves the
    // window as it was, still changed (the close question and the page switch rely on it).
    void Compile(QObject *sender) override;
    // After "全ての変更を取り消しますか？" (or at once when unchanged) the object is read again.
    void Reload(QObject *sender) override;
    void WMCodeAssist(TCodeAssistEvent *event) override;
    // Compile while changed or on the source page; delete while CanDelete.
    void UpdateActions();

    // Every page switch, reload and compile reads the object again through this.
    virtual void pagObjectChange() = 0;

protected:
    // The frame of the window with the menu, the hints and the source page. `kind` names the
    // caption, the layout key under "GUI\" and the menu; `menuName` the menu's component name.
    TdvPrincipalForm(QObject *owner, const QString &kind, const char *menuName);
    // The end of the construction, once the window's own controls exist: placed in the main
    // window at the designed client size (not in script mode), its image, the bound queries and
    // the merged menu.
    void FinishConstruction(bool scriptMode, uint8_t image, int clientWidth, int clientHeight);

    // The permission page after the source page, in database or server scope.
    void CreateResourcePage(TGrantScope scope);
    // The owned-schema grid in a panel of the parent, titled.
    QWidget *CreateSchemaPanel(QWidget *parent, const QString &title);

    // The compile of the window; errors and the silent abort propagate.
    virtual void CompileObject() = 0;
    virtual bool CanDelete() const { return !IsNew(); }
    // The database that code completion reads (the connection's when empty).
    virtual QString CodeAssistDatabase() const;

    // Hides a field of the name panel together with its caption.
    void HideHeaderField(QWidget *field);

    // The page in front, and pages shown or hidden without the page-change question (a page
    // that goes away leaves the definition page in front).
    QWidget *Page() const;
    void SetPageShown(QWidget *page, bool shown);
    // Fills the source editor without marking the window changed; the caret goes to the top.
    void SetSourceText(const QStringList &lines);
    // An edit of a control: marks the window changed, unless a load is filling the controls.
    void MarkChanged();
    // True while a load fills the controls; edits then mark nothing.
    bool Loading = false;

    // --- The owned schemas -----------------------------------------------------------------
    // One row per schema of qrySchema with its owner, ticked where the principal owns it; the
    // snapshot is taken after the ticks.
    void LoadSchemas(const QString &principal);
    // A tick of the grid: marks the window changed, except that the existing principal "dbo"
    // keeps the schemas it owned: their tick comes back and nothing is marked.
    void grdSchemaSetEditText(int col, int row, const QString &value, const QString &principal);
    // ALTER AUTHORIZATION of every ticked schema to the principal (create), or of every schema
    // whose tick changed (alter: ticked to the principal, unticked back to dbo); `use` runs
    // before each statement (it adds the "use" block while the list is empty).
    void MakeSchemaScript(QStringList &lines, const QString &principal, bool alter,
                          const std::function<void(QStringList &)> &use) const;
    // Columns 1 and 2 share the client width less column 0 and less 20.
    void grdSchemaResize();

    bool eventFilter(QObject *watched, QEvent *event) override;
};
