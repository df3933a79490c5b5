// What the procedure and function editor and the trigger editor share: the module's text read
// from the catalog, its CREATE header rebuilt with the window's own schema and name, the CREATE
// and DROP scripts with their "use" item, the script mode of the object list window's script
// output, and the compile of the source page as a drop and create inside a transaction (or a
// save point of the transaction already open), with the server's messages in an error list
// that leads to the failing line. The name boxes, the page veto, the window's menu in the
// main menu and the layout of its frame are shared as well.
#pragma once

#include "mainwin/dvform.h"

#include "controls/dvcontrols.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class QAction;
class QIODevice;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TdvListBox;
class TdvMemo;
class TdvSQLQuery;
class TfraCross;

// The database and schema boxes: a drop-down asks for its items first.
class TdvModuleCombo : public TdvComboBox
{
    Q_OBJECT

public:
    using TdvComboBox::TdvComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

namespace modulesource {

// The text with its CREATE header rebuilt: from the first CREATE that is code up to the header's
// end (procedures: the first "(", "@", standalone AS or option word WITH / FOR; functions: "(",
// "@" or RETURNS; triggers: the standalone ON), replaced by `header`. A text without such a
// CREATE or end stays as it is.
QString RebuildHeader(const QString &text, uint8_t typeCode, const QString &header);

// The text of a failed compile: each server error as "行  <line>: <text>" (the line as the
// server counts it in the batch), client errors and other failures as their text; joined by
// CR LF.
QString CompileErrorText(const std::exception &error);

// The items of the error list: the message cut at every CR LF. With `renumber`, an item that
// names a line n becomes the same item naming n + offset.
QStringList ErrorItems(const QString &message, bool renumber, int offset);

// The line an item names: its characters from the 4th up to the first ":", as a number; 0 when
// there is none.
int ItemLine(const QString &item);

} // namespace modulesource

class TdvModuleForm : public TdvForm
{
    Q_OBJECT

public:
    static const QString CannotReadMessage; // "定義情報を読み込めませんでした。"
    static const QString NoChangeMessage;   // "変更箇所が見つかりませんでした。"
    static const QString ChangedQuestion; // "情報が変更されています。コンパイルしますか？"
    // The save point of a compile inside the transaction the connection already has open.
    static const QString CompileSavePoint;

    // --- Components the editors share ------------------------------------------------------
    QToolBar *tolCmd = nullptr;
    QWidget *pnlName = nullptr;
    TdvModuleCombo *cmbDatabase = nullptr;
    TdvModuleCombo *cmbSchema = nullptr;
    TdvStrEdit *txtName = nullptr;
    QTabWidget *pagObject = nullptr;
    QWidget *tabSource = nullptr;
    TdvMemo *txtSource = nullptr;
    QSplitter *spl1 = nullptr;
    TdvListBox *lstError = nullptr;
    QWidget *tabCross = nullptr;
    TfraCross *fraCross = nullptr;
    QMenu *mnuObject = nullptr;
    QAction *actCompile = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    TdvSQLQuery *qrySQL = nullptr; // code completion

    // --- Fields ------------------------------------------------------------------------
    // The header's schema and name in script mode (used when both are set).
    QString ScriptSchema;
    QString ScriptName;
    // The error list's height when a compile began (kept when at least 1 pixel).
    int ErrorListHeight = 0;
    // The trigger's table (the trigger editor only).
    QString ParentTable;

    QString Database() const;
    QString Schema() const;
    QString Name() const;

    // --- The source engine ---------------------------------------------------------------
    // The CREATE script of an existing module: the "use" item, the text with its header
    // rebuilt, "go". A new module adds nothing (its database is still made current). Changed
    // is cleared at the end in every case.
    void MakeCreateScript(QStringList &lines);
    // The DROP script: the "use" item, the existence test, the DROP statement, "go".
    void MakeDropScript(QStringList &lines);
    // Fills the editor (and the active page); the page change, the reload and a compile run it.
    virtual void LoadPage() = 0;

    // The error list: shown with its items, or hidden (and emptied).
    void ShowErrorList(const QStringList &items);
    void HideErrorList(bool clear);
    bool ErrorListShown() const;
    // A double click on an item: the editor's caret goes to the line it names.
    void lstErrorDblClick(int row);
    // The line the last jump marked (0-based); -1 when none.
    int MarkedLine() const { return m_markedLine; }

    // The editor's lines.
    QStringList SourceLines() const;
    void SetSourceLines(const QStringList &lines);

    // The window's key "<kind> - <database>.<schema>.<name> @ <server>.<database>".
    static QString WindowKey(TfrmObject *owner, const QString &kind, const QString &database,
                             const QString &schema, const QString &name);

    void Compile(QObject *sender) override;
    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void WMCodeAssist(TCodeAssistEvent *event) override;

    // The delete command: after "オブジェクトを削除しますか？" (No preselected) the module
    // drops, "オブジェクトが削除されました。" is shown and the window closes unchanged.
    void actDeleteExecute();
    void actExitExecute();

protected:
    // The layout is kept under "GUI\" + `layoutName`.
    TdvModuleForm(QObject *owner, uint8_t typeCode, const QString &layoutName);

    bool IsTrigger() const { return m_typeCode == 57; }
    // The module's kind in captions and headers: "PROCEDURE", "FUNCTION", "TRIGGER".
    const QString Kind;
    const QString LayoutName;
    // The query of the catalog reads (qrySource, qryTrigger).
    TdvSQLQuery *TextQuery = nullptr;
    // The trigger's query of its table.
    TdvSQLQuery *TableQuery = nullptr;

    // --- Building the window ---------------------------------------------------------------
    QAction *CreateAction(const char *name, const QString &caption, const QString &hint, int image);
    // The commands of every editor: compile, delete, restore and exit.
    void CreateCommands();
    // The name panel (database, schema, name) with its exit and change handlers.
    QWidget *CreateNamePanel(QWidget *parent);
    // The source editor with its change handler; the error list with its double click.
    void CreateSourceControls(QWidget *parent);
    // A page of the page control holding one frame.
    QWidget *AddFramePage(const char *name, const QString &caption, QWidget *frame);
    // The window's actions answer their keys while the focus is inside it; F5 compiles.
    void InstallShortcuts(const QList<QAction *> &actions);
    // Enables the actions by the window's state (the Update handlers).
    virtual void UpdateActions();

    // --- Opening -----------------------------------------------------------------------------
    // Opens one editor of a module: an open one with the same key comes to the front and the
    // opening ends with the silent abort; `make` builds the window, `start` opens it.
    template<class T>
    static T *OpenEditor(TfrmObject *owner, const QString &kind, const QString &database,
                         const QString &schema, const QString &name,
                         const std::function<T *()> &make, const std::function<void(T *)> &start)
    {
        if (!owner || !owner->DataModule)
            throw EAbort();
        return OpenUnique<T>(WindowKey(owner, kind, database, schema, name), make, start);
    }
    // Places the window (client size), gives it its task button, icon, help topic and menu,
    // fills the boxes, selects the start page and loads it.
    void OpenModule(const QSize &client, int helpContext, const QString &name,
                    const QString &schema, const QString &database, QWidget *startPage);
    // Captions by IsNew; the name panel only for a new module, `existingPages` only for an
    // existing one.
    void ShowCaptions(const QList<QWidget *> &existingPages);
    // The editor holds the lines, without undo history, its caret and view on the first line.
    void FillEditor(const QStringList &lines);

    // --- The compile -----------------------------------------------------------------------
    // The compile of the active page (the checks, the script, its road); errors are shown.
    virtual void DoCompile() = 0;
    // Steps 1 to 3: the pending box input, the error list's height, the required boxes (a
    // missing one: warning, focus, silent abort).
    void PrepareCompile();
    // Step 5: a script without any line (procedure window: cannot read, unless
    // `noLineIsNoChange`) or of blanks only ("変更箇所が見つかりませんでした。", an existing
    // module reloads): true when the compile ends here.
    bool ScriptIsEmpty(const QStringList &script, bool noLineIsNoChange = false);
    // Steps 6 to 8 for the source page's script.
    void CompileSource(const QStringList &script);
    // The DROP statement the compile sends first (its errors are ignored).
    QString DropStatement() const;

    // --- Script mode -----------------------------------------------------------------------
    // The window of the module, not shown, writes its DROP or CREATE script (script option
    // Drop) into the stream, the header on headerSchema.headerName when both are given, frees
    // itself and ends with the silent abort.
    [[noreturn]] void WriteScript(QIODevice *stream, const QString &headerName,
                                  const QString &headerSchema, const QString &name,
                                  const QString &schema, const QString &database);

    // --- New modules and renames -------------------------------------------------------------
    // The exit of a name box: the template on an empty editor, else the rename in the text.
    void NameBoxExit(QWidget *box);
    virtual QStringList TemplateLines() const = 0;
    // How many lines take a schema rename (the trigger's CREATE and ON lines: 2).
    virtual int SchemaRenameCount() const { return 1; }
    // Replaces the first occurrence (any case) of `from` by `to` in the first line holding it,
    // `count` times, each search starting at the line of the last replacement.
    void RenameInText(const QString &from, const QString &to, int count);

    // --- Pages -----------------------------------------------------------------------------
    // The page change: a changed window asks to compile first; the page stays while the window
    // is still changed, otherwise the page loads.
    void PageChanged(int index);
    bool PageChanging();
    void SelectPage(QWidget *page);

    // The reading of the module text (USE of the database first).
    QString ReadModuleText();
    // The use item "use [db]" and "go", as lines, by the rule of the CREATE and DROP scripts.
    QStringList UseItem() const;

    uint8_t m_typeCode;
    int m_previousPage = 0;
    bool m_pageReverting = false;
    bool m_loading = false;
    int m_markedLine = -1;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SourceChanged();
    void ClearMark();
    void ReadSlices(QString &text);
};
