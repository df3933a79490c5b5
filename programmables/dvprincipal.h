// What the security editors (roles, database users, schemas, logins) share on top of the
// definition-window base: the menu of the window, the hints of the four commands, the source
// page with its editor, the permission page, the owned-schema grid of roles and users, pages
// shown and hidden without the page-change question, the compile that keeps a refused or
// failed window as it was, the revert question, code completion in the source editor and the
// state of the commands.
#pragma once

#include "rresource.h"

#include "tables/dvdefform.h"

#include "core/dvwaitcursor.h"

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;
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

// The rules of the three permission ticks of a grid row whose "許可", "許可の付与" and "拒否"
// boxes stand in the columns grantColumn, grantColumn + 1 and grantColumn + 2, after the box
// of `col` became `value` ("1" ticked): a grant unticks the deny, a grant option ticks the
// grant and unticks the deny, a deny unticks both grants, an unticked grant unticks its option.
// The boxes set here pass through the grid's edit event again.
void ApplyPermissionTicks(TdvStringGrid *grid, int grantColumn, int col, int row,
                          const QString &value);

// The lines of a script text, split at any line break; none for an empty text.
QStringList TextLines(const QString &text);

class TdvPrincipalForm : public TdvDefForm
{
    Q_OBJECT

public:
    // Kind + " - " + name + " @ " + server + "." + the database (the connection's when none is
    // given): the caption of an open window of that principal or schema.
    static QString PrincipalCaption(const QString &kind, const TfrmObject *browser,
                                    const QString &name, const QString &database);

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

    // --- Loading and scripts (each statement followed by "go") ---------------------------
    // Reads the object from the catalog into the controls; on the source page and in script
    // mode the source editor gets the DROP (drop set) or the CREATE script.
    virtual void LoadDefinition(bool drop) = 0;
    virtual void MakeCreateScript(QStringList &lines) const = 0;
    virtual void MakeDropScript(QStringList &lines) const = 0;
    virtual void MakeAlterScript(QStringList &lines) const = 0;
    // The statements of the page "リソース" (none without the page).
    virtual void MakeGrantScript(QStringList &lines) const;

    // --- TdvForm -------------------------------------------------------------------------
    // New: Kind + " - 新規" and "新規" on the task bar, the name panel open, no source page,
    // the focus on the name; existing: ObjectCaption and the name, the name panel closed.
    void ChangedIsNew() override;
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

    // The caption of the existing object's window.
    virtual QString ObjectCaption() const = 0;
    // The opening of a window whose header is set: its task-bar button, the start page (1 the
    // source, otherwise the definition), IsNew and the first load.
    void Open(int startPage, bool isNew);
    // Script mode on a form whose header is set: loads it (with the script option Drop, or
    // without for the permission script), writes the DROP, CREATE or permission script into
    // the stream and ends with the silent abort.
    [[noreturn]] void WriteScriptMode(QIODevice *stream, bool grants);
    // One load: the wait cursor and Loading while it runs; at its end, also after an error, the
    // grids' editors close, the window is unchanged and the commands follow. Without an object
    // list window the load ends with the silent abort.
    class TLoadScope
    {
    public:
        explicit TLoadScope(TdvPrincipalForm *form);
        ~TLoadScope();
        TLoadScope(const TLoadScope &) = delete;
        TLoadScope &operator=(const TLoadScope &) = delete;

    private:
        TdvPrincipalForm *m_form;
        TWaitCursor m_wait;
    };
    // The end of a load: the source editor's script when the source page is in front or in
    // script mode (the DROP script with `drop`, else the CREATE script).
    void FillSource(bool drop);

    // The script of a compile by the page in front: the typed lines of the source page, the
    // statements of the page "リソース", or on the definition page the CREATE script (with
    // `rebuild`) or the ALTER script; with `dropFirst` the DROP script before them.
    QStringList PageScript(bool dropFirst, bool rebuild) const;
    // The end of a compile: the compile road (RunScript with the "use" block of
    // previewDatabase when given; the preview and the log show `shown` when given), then the
    // source after the change of the object in database and owner, the object no longer new
    // and read again. False when nothing ran.
    bool RunAndReload(QStringList &script, bool commitFirst, const QString &previewDatabase,
                      const QString &database, const QString &owner, QStringList *shown = nullptr);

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
