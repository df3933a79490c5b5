// The object list window: one MDI child per open connection. It owns the connection (through
// its data module), shows the server's databases and object kinds in a tree and the objects of
// the chosen node in a list, and is the owner and the catalog service of every window opened
// from it.
#pragma once

#include "fobject_catalog.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TdvListItem;
class TdvListView;
class TdvTreeNode;
class TdvTreeView;
class TfrmMain;

// One copied object of the copy command; the list is shared by every object list window.
struct TCopyObjectList
{
    QString Database;
    QString Owner;
    QString Name;
    uint8_t ImageIndex = 0;
};
extern QList<TCopyObjectList> CopyObjects;
void ClearCopyObjectList();

class TfrmObject : public QWidget, public TObjectCatalog
{
    Q_OBJECT
    Q_PROPERTY(int ServerVersion READ serverVersion)

public:
    // Connects (database "master" when none is given), registers the window in the main
    // window's connection combo and task bar, builds the tree and shows the window. A failed
    // logon raises the connection's exception; nothing is registered then.
    TfrmObject(TfrmMain *owner, const QString &server, const QString &password,
               const QString &userName, const QString &database);
    ~TfrmObject() override;

    // --- Components --------------------------------------------------------------------
    QWidget *pnlTree = nullptr;
    QToolBar *pnlTool = nullptr;
    QToolButton *btnTree1 = nullptr;
    QToolButton *btnTree2 = nullptr;
    QToolButton *btnLevel0 = nullptr;
    QToolButton *btnLevel1 = nullptr;
    QLabel *lblTree = nullptr;
    QComboBox *cmbTree = nullptr;
    TdvTreeView *lstTree = nullptr;
    QSplitter *spl1 = nullptr;
    QWidget *pnlObject = nullptr;
    QWidget *pnlFind = nullptr;
    QToolButton *btnWhere = nullptr;
    QToolButton *btnGrep = nullptr;
    QComboBox *cmbFind = nullptr;
    TdvListView *lstObject = nullptr;
    QMenu *popTree = nullptr;
    QMenu *mnuObject = nullptr;
    QMenu *mnuNew1 = nullptr;
    QMenu *mnuReport = nullptr;
    QMenu *mnuCommand = nullptr;
    QAction *mnuTB1 = nullptr;
    QAction *mnuTB2 = nullptr;
    TdvSQLQuery *qryObject = nullptr;
    // The object actions by name ("actNew", "actOpen", ...); nullptr for an unknown name.
    QAction *findAction(const QString &name) const;

    // --- Fields ------------------------------------------------------------------------
    int SPID = 0;
    int TreeMode = 0; // 0 all databases, 1 the login database, 2 the chosen databases
    QToolButton *TaskButton = nullptr;
    TdvTreeNode *PopupNode = nullptr;
    QString ListLayoutKey;
    int serverVersion() const { return ServerVersion; }

    // The task-bar text of a connection: user + "@" + server, more than 12 characters cut to
    // 10 and "…".
    static QString TaskButtonText(const QString &user, const QString &server);

    // Caption of the connection (owner or name empty) or of an object on it.
    QString MakeConnCaption(const QString &owner, const QString &name, bool withDatabase) const;

    // --- Tree ----------------------------------------------------------------------------
    void BuildTree();
    void popTreePopup();
    void btnTreeClick();
    void btnLevel0Click();
    void btnLevel1Click();
    void lstTreeChange();
    void cmbTreeChange();
    // The chosen databases ("DataBase" under "OBJECTTREE\<server>"); empty when none.
    QStringList ChosenDatabases() const;
    // The tree's selected node (nullptr when none) and its level (0 root).
    TdvTreeNode *SelectedNode() const;
    static int NodeLevel(const TdvTreeNode *node);
    static int NodeImage(const TdvTreeNode *node);

    // --- List ----------------------------------------------------------------------------
    void ListObjects(bool ignoreFind = false);
    // The listing statement of one database for a layout and a type filter.
    QString ListingSQL(const QString &layout, const QString &database, const QString &typeName,
                       const QString &filter) const;
    void lstObjectChange();
    void lstObjectClick();
    bool lstObjectEditing(int imageIndex) const;
    // The rename of an edited caption: sp_rename on the object's database. A refused rename
    // shows the server's message and puts the old caption back into text.
    void lstObjectEdited(TdvListItem *item, QString &text);
    // The rename of the item's object from its old name to text (put back to the old name when
    // refused).
    void RenameObject(TdvListItem *item, const QString &old, QString &text);
    // The statements of a rename (tests read them): the check whether an index is a primary
    // key or unique constraint of its table, and the call of sp_rename.
    static QString IndexConstraintCheckSQL(const QString &table, const QString &owner,
                                           const QString &index);
    static QString RenameSQL(const QString &currentName, const QString &newName, bool asObject);
    void btnWhereClick();
    void txtFindKeyPress();
    void cmbFindEnter();
    void lstObjectEnter();
    // Copy: the selected objects into the copied-object list, their names on the clipboard.
    void actCopyExecute();

    // --- Window opener and scripts -------------------------------------------------------
    // Opens the object's window (the constructor table); nullptr when none opened.
    // An index opens on `tableName` when given, else on the table of the selected list row.
    QWidget *OpenObjectWindow(uint8_t typeCode, const QString &database, int recordCount, bool flag,
                              int page, const QString &name, const QString &owner,
                              const QString &tableName = QString());
    void WriteObjectScript(uint8_t typeCode, const QString &database, bool withDrop,
                           const QString &newName, const QString &newOwner, QIODevice *stream,
                           const QString &name, const QString &owner) override;
    // The same for an object of a table (an index) whose table is known.
    void WriteObjectScript(uint8_t typeCode, const QString &database, bool withDrop,
                           const QString &newName, const QString &newOwner, QIODevice *stream,
                           const QString &name, const QString &owner, const QString &tableName);
    // The status bar's word that the window of a kind has not come with this program yet.
    static void ShowNoWindowFor(uint8_t typeCode);

    // --- Object actions ------------------------------------------------------------------
    // The state of the object menu (also the list's context menu) by the selection and the
    // tree's selected node; run when the menu opens and on every click in the list.
    void mnuObjectClick();
    // The new-object submenu: the synonym item from server version 9 on.
    void mnuNew1Click();
    // The kind of object a new object of a tree node is: the node's kind, or in the
    // kinds-first tree the kind above a database node; -1 for a node of no kind.
    static int NewObjectKind(const TdvTreeNode *node);
    // The loop of every command over the selected objects: one item at a time in list order,
    // progress in the status bar, stopped by Escape after the current item, each finished
    // item unselected (what stays selected is what is left). Items given: those, in order.
    void ForEachSelected(const std::function<void(TdvListItem *)> &work, bool scroll,
                         const QList<TdvListItem *> &items = {});
    // The same loop; an item whose work answers false stays selected.
    void ForEachSelectedUntil(const std::function<bool(TdvListItem *)> &work, bool scroll,
                              const QList<TdvListItem *> &items = {});
    // The same loop by what the work made of each item: done (unselected), kept (stays
    // selected) or removed (the loop takes it out of the list and frees it).
    enum class TItemOutcome { Done, Kept, Removed };
    void ForEachSelectedItem(const std::function<TItemOutcome(TdvListItem *)> &work, bool scroll,
                             const QList<TdvListItem *> &items = {});

    void actOpenExecute();
    void actOpenDefineExecute();
    void actOpenSourceExecute();
    void actOpenDataExecute();
    void actOpenDataTopExecute();
    // The record count typed for a counted open: empty counts as 0; a text that is no integer
    // is warned about (false then).
    static bool ReadRecordCount(const QString &answer, int &count);
    // The type code is the sender's image index (an action of this window or a new-object
    // button of the main window).
    void actNewExecute(QObject *sender);
    void actExecExecute();
    void actSynonymExecute();
    void actCrossExecute();
    void actPrintExecute();
    // The print callback: the CREATE scripts of the objects being printed, one per page run.
    void PrintObjects();
    void actMatrixExecute();
    void actGrantExecute();
    void actAnalyzeExecute();
    void actCommentExecute();
    void actLoadExecute();
    void actUserExecute();
    void actStorageExecute();
    void actSessionExecute();
    void actLockExecute();
    void actBackUpExecute();
    void actJobExecute();
    void actDatabaseExecute();
    void actLogonExecute();
    void actAddWorkSpaceExecute();
    void actConstEnableExecute();
    void actConstDisableExecute();

    // --- Script output, delete, detach, paste, user commands, search -------------------------
    // The scripts of the selected objects into files, by the script options dialog.
    void actScriptExecute();
    // The statement that looks an object's file name up in a script name table.
    static QString ScriptNameLookupSQL(const QString &nameTable);
    // Whether an index backs a PRIMARY KEY or UNIQUE constraint (script output skips it).
    bool IsConstraintIndex(const QString &database, const QString &owner, const QString &name);
    // Drops the selected objects, again over what is left while a pass drops anything.
    void actDeleteExecute();
    // The statement that drops an object of a kind (after the "use" line); empty for a kind
    // without one. table: the table of an index or constraint.
    QString DeleteSQL(uint8_t typeCode, const QString &owner, const QString &name,
                      const QString &table) const;
    // Pastes the copied objects as new objects: per object the target (from the tree node),
    // the name dialog, the new index names of a table, its CREATE script rewritten for the
    // target, optionally its rows, then preview and execution. A cancelled dialog ends it.
    void actPasteExecute();
    // The target database and proposed schema of a paste by the tree's selected node.
    void PasteTarget(QString &database, QString &schema) const;
    // The CREATE script of a pasted object made to create the copy: the "use" line of the
    // target database, the object's name and schema in its header lines and, for a table, its
    // index and constraint names (old, new pairs).
    static void RewritePasteScript(QStringList &lines, uint8_t typeCode,
                                   const QString &database, const QString &oldOwner,
                                   const QString &oldName, const QString &newOwner,
                                   const QString &newName,
                                   const QList<QPair<QString, QString>> &indexNames);
    // The lines that copy a table's rows into its copy; empty without columns.
    static QStringList PasteDataLines(const QStringList &columns, bool identity,
                                      const QString &database, const QString &owner,
                                      const QString &name, const QString &newOwner,
                                      const QString &newName);
    // Detaches the database of the popup node (a database under the server).
    void actDetachExecute();
    QString DetachSQL(const QString &database, bool updateStatistics, bool dropFullText) const;
    // A user command file (the data folder's "USERCMD/<name>.cmd"): false when it cannot be
    // read, is no XML or its envelope is refused (the command then runs nothing).
    struct TUserCommand
    {
        bool Dialog = false;
        QString SQL;
        bool IgnoreErrors = false;
        bool SQLWindow = false;
    };
    static bool ReadUserCommand(const QString &name, TUserCommand &command);
    // The command named by the item's caption: once, or with "&" once per selected object.
    void RunUserCommand(QAction *item);
    // The command text for one object: "&NAME", "&DATABASE", "&OWNER", "&TYPE", "&0", then
    // "&n" for the sub-items from the last down to 1, in any letter case.
    static QString SubstituteUserCommand(const QString &sql, const TdvListItem *item);

    // Searches the scripts of the objects of a scope (the search dialog) for a word; the list
    // keeps the objects whose script holds it.
    void actGrepExecute();

    // --- Reports ---------------------------------------------------------------------------
    // Runs the report definition the item names (its text) on the selected objects, by the
    // output kind of its data: 0 an object list into one workbook, 1 a definition document
    // per table or view into a chosen folder, 2 one sheet per table or view in one workbook.
    // Nothing happens for an item that is not visible or without a selection.
    void RunReport(QAction *sender);
    // The object list report of the selected objects into the file. Errors of the definition
    // and of the workbook are shown here; the objects whose lookups failed are added to
    // failures ("name: message"). False when no workbook was written.
    bool RunExcelReport(const QString &definition, const QString &fileName,
                        QStringList *failures = nullptr);
    // The catalog statements of a report's lookups (without the "use" line): an object's
    // creation and modification dates by its type name (empty when the type has none), and
    // its comment.
    QString ReportDatesSQL(const QString &typeName) const;
    QString ReportCommentSQL() const;

    // --- Windows opened from this one ----------------------------------------------------
    // Every object window whose owner is this window (freed with it).
    void AddOwnedWindow(QWidget *window);
    QList<QWidget *> OwnedWindows() const;

    // --- Layout and menus ----------------------------------------------------------------
    void LoadLayout();
    void SaveLayout();
    void SaveListColumnWidths();
    void CopyCommandMenu();
    void CopyReportMenu();
    void CopyShortcuts();

    // The close road (also run by closeEvent): the close query and the close.
    Q_INVOKABLE bool FormCloseQuery();
    void FormClose();
    void FormActivate();

signals:
    // A user command of the copied menu was chosen (its index).
    void userCommandRequested(int index);
    // A click in the list: the object menu follows the selection.
    void objectMenuUpdateRequested();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void CreateActions();
    void ConnectActions();
    void ConnectObjectActions();
    void SwitchConstraints(bool enable);
    void RunUserCommandText(const QString &sql, bool sqlWindow);
    QWidget *OpenDatabaseToolWindow(const QString &className, const QString &actionName);
    void Connect(const QString &server, const QString &password, const QString &userName,
                 const QString &database);
    void RegisterInMainWindow();
    void ShowOwnObjectMenu();
    void BuildTreeNodes(const QStringList &databases, const QString &loginDatabase);
    void BuildListColumns(const QString &layout);
    void ListObjectsOnce(bool ignoreFind);
    QString LoginDatabase() const;
    QString TreeKey() const;

    QList<QAction *> m_actions;
    QList<TdvListItem *> m_printItems; // the objects of the running print command
    QList<QPointer<QWidget>> m_ownedWindows;
    QTimer *m_treeChangeTimer = nullptr;
    bool m_treeChangeAttached = true;
    bool m_listChangeAttached = true;
    bool m_closed = false;
    bool m_listing = false;
    bool m_relist = false;
    int m_previousTreeMode = 0;
};
