// The main window of dvs: the MDI frame with its tool bars, connection combo, task bar,
// workspace area and status bar, and the services every other window uses (finding an open
// child window, the current connection, progress and object counts in the status bar).
#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QDropEvent;
class QKeyEvent;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class QWidget;

class THTMLHelp;
class TdvFindDialog;
class TdvListItem;
class TdvListView;
class TdvMemo;
class TdvMemoProp;
class TdvSQLQuery;
class TdvStatusBar;
class TfrmObject; // mainwin/fobject.h

// The command line of dvs: "/U=user/password@server" and "/V=major version". Switches are
// recognised in any letter case; their values keep theirs.
struct TdvCommandLine
{
    bool HasUser = false; // a non-empty user was given
    QString UserID;
    QString Password;
    QString Server;
    int ForcedVersion = 0; // 0: not forced (also for a value that is not a number)
    bool VersionGiven = false;
};
TdvCommandLine ParseCommandLine(const QStringList &arguments); // arguments without the program

class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    // Start-up: options, date formats, SQL history index, layout, menus. The window is not
    // shown; the first paint (after show()) runs the command line and the first logon.
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // --- Controls -------------------------------------------------------------------------
    QToolBar *pnlDB = nullptr;   // "データベース": logon, logoff, cmbDBName, commit, rollback
    QToolBar *pnlEdit = nullptr; // "編集"
    QToolBar *pnlTool = nullptr; // "ツール"
    QToolBar *pnlAdmin = nullptr;  // "管理"
    QToolBar *pnlNewObj = nullptr; // "新規オブジェクト"
    // One entry per open object list window: text = its connection caption, item data =
    // QVariant::fromValue<QObject *>(the window). Add and remove entries through
    // AddConnection / RemoveConnection so that the selection rules hold.
    QComboBox *cmbDBName = nullptr;
    QMdiArea *mdiArea = nullptr;       // the MDI client; children are the inner widgets
    QSplitter *splWorkSpace = nullptr; // holds mdiArea and lstWorkSpace
    TdvListView *lstWorkSpace = nullptr;
    QScrollArea *scrTask = nullptr;
    QToolBar *tolTask = nullptr; // task bar: one check button per window, see AddTaskButton
    QMenu *popTask = nullptr;
    TdvStatusBar *stsMain = nullptr; // panels 0, 1 empty; panel 2 the message panel
    // The settings of every SQL editor.
    TdvMemoProp *prpEditor = nullptr;
    QMenu *popEditor = nullptr;      // context menu of every SQL editor
    THTMLHelp *hlpMain = nullptr;    // help routing of the whole program
    TdvFindDialog *dlgFind = nullptr;    // the edit menu's find dialog (modeless)
    TdvFindDialog *dlgReplace = nullptr; // and its replace dialog
    QMenu *popWorkSpace = nullptr;       // context menu of the workspace list
    // The query of the commands that read the catalog for the main window (the definition of
    // the selected object); it works on the current connection.
    TdvSQLQuery *qryMain = nullptr;

    // Menus other windows copy from.
    QMenu *mnuWindow = nullptr;
    QMenu *mnuCommand = nullptr;      // "ユーザー定義コマンド": items, separator, setup
    QMenu *mnuReport = nullptr;       // "レポート出力": items, separator, setup
    QMenu *mnuToolBars = nullptr;     // "ツールバー"
    QAction *mnuDispList = nullptr;   // "一覧(&L)" (checkable)
    QAction *mnuDispReport = nullptr; // "詳細(&D)" (checkable, checked at start)
    QAction *mnuWorkSpace = nullptr;  // "ワークスペース"
    QAction *mnuTaskBar = nullptr;    // "タスクバー"
    QAction *mnuStsbar = nullptr;     // "ステータスバー"
    QAction *mnuReload = nullptr;     // "最新の情報に更新(&R)"
    QMenu *mnuHomePage = nullptr;     // "ホームページを開く"
    // The addresses of the three home pages (top, useful functions, FAQ); an empty address
    // has no item. The program ships none.
    QStringList HomePages{QString(), QString(), QString()};

    // Every action of the main window, objectName = its name ("actDBLogon", "actEditCopy",
    // "actOpen" ...). nullptr when there is no such action.
    QAction *findAction(const QString &name) const;
    QList<QAction *> actions() const { return m_actions; }

    // The program's icons by image index (an object-type code is its icon index).
    static QIcon imgMain(int index);

    // --- Services -------------------------------------------------------------------------
    // The object list window of the selected combo entry; nullptr when none is selected.
    // Instantiated where TfrmObject is complete (include "fobject.h" before calling).
    template<class T = TfrmObject>
    T *CurrentObjectForm() const
    {
        return qobject_cast<T *>(CurrentObjectWindow());
    }
    QObject *CurrentObjectWindow() const;

    // The current object list window when its connection caption (with database) equals
    // `caption` exactly, else the last object list window in MDI order with that caption.
    template<class T = TfrmObject>
    T *FindObjectForm(const QString &caption) const
    {
        const auto captionOf = [](QObject *o) -> QString {
            auto *form = qobject_cast<T *>(o);
            return form ? form->MakeConnCaption(QString(), QString(), true) : QString();
        };
        return qobject_cast<T *>(FindObjectWindow(caption, captionOf));
    }
    QObject *FindObjectWindow(const QString &caption,
                              const std::function<QString(QObject *)> &captionOf) const;

    // Searches the MDI children (inner widgets) from the last in MDI order to the first for a
    // window of the class (or a subclass) whose caption (windowTitle) equals `caption`
    // exactly; brings it to front when `show`. nullptr when there is none.
    QWidget *FindChildForm(const QMetaObject *windowClass, const QString &caption, bool show) const;
    template<class T>
    T *FindChildForm(const QString &caption, bool show) const
    {
        return static_cast<T *>(FindChildForm(&T::staticMetaObject, caption, show));
    }

    // The MDI children (inner widgets) in MDI order: the front-most first.
    QList<QWidget *> MdiChildren() const;
    // The open object list windows, in MDI order.
    QList<TfrmObject *> ObjectForms() const;
    // Adds a window as an MDI child and returns its frame (not shown yet).
    QMdiSubWindow *AddMdiChild(QWidget *window);
    // Brings an MDI child (inner widget) to front and activates it.
    void ShowMdiChild(QWidget *window);
    QWidget *ActiveMdiChild() const;

    // Panel 2: "<c>個のオブジェクトがあります。" or "<c>個中 <s>個のオブジェクトを選択中。"
    // from the current object list window's object list.
    void ShowObjectCount();
    // Panel 2: progress text of long loops, painted at once.
    void ShowProgress(int n, int total);
    // Panel 2 of the status bar.
    void SetStatusText(const QString &text);
    QString StatusText() const;

    // Enables the commands by the connections, brings the current one to front, sets the
    // combo's hint. Also the combo's change handler.
    void cmbDBNameChange();

    // Connection combo entries. AddConnection appends an entry for `form` and selects it
    // (call cmbDBNameChange afterwards); RemoveConnection removes the entry of `form`, then
    // selects the last remaining entry or clears the combo.
    void AddConnection(QObject *form, const QString &caption);
    void RemoveConnection(QObject *form);
    // Selects the entry of `form` (entries belong to their windows: two windows on the same
    // connection have equal texts); false when it has none.
    bool SelectConnection(QObject *form);

    // Task bar. AddTaskButton places a grouped check button last on tolTask, pressed, and
    // scrolls to it; its click shows `window` (an MDI child). The button goes with the
    // window when the window is destroyed; RemoveTaskButton removes it earlier.
    QToolButton *AddTaskButton(QWidget *window, const QString &caption, int imageIndex,
                               const QString &hint);
    void RemoveTaskButton(QWidget *window);
    QToolButton *TaskButtonOf(QWidget *window) const;

    // --- Workspace list -----------------------------------------------------------------
    // Refills the list from the stored workspace: the entries of the open connections, except
    // those of `excluded` (an object list window that is closing), sorted by title.
    void RefreshWorkSpace(QObject *excluded = nullptr);
    // Adds the objects (list items of an object list window) on that window's connection,
    // leaving out those already there; stores and refreshes when one was added.
    bool AddToWorkSpace(TfrmObject *source, const QList<TdvListItem *> &items);
    // Opens the selected entries, each on its own connection: page 0 definition, 1 source,
    // 2 data, -1 the page of the option OpenMode.
    void OpenWorkSpaceItems(int page);
    void mnuWorkSpaceOpenDataTopRecordClick();
    void mnuWorkSpaceExecClick();
    void mnuWorkSpaceRenameClick();
    void mnuWorkSpaceDeleteClick();
    void lstWorkSpaceEdited(TdvListItem *item, QString &text);
    // A drag is taken only from the object list of an open object list window; the drop adds
    // that list's selected objects.
    bool lstWorkSpaceDragOver(const QObject *source) const;
    void lstWorkSpaceDragDrop(const QObject *source);
    // The list's side: 1 top, 2 bottom, 3 left, 4 right (nothing while the list is hidden).
    void mnuWorkSpaceSideClick(int align);
    int WorkSpaceAlign() const { return m_workSpaceAlign; }
    void mnuWorkSpaceIconClick();
    void mnuWorkSpaceListClick();
    // The display menu's "ワークスペース": shows or hides the list.
    void mnuWorkSpaceClick();
    void popWorkSpacePopup();

    // --- Menus built from files, shortcuts -------------------------------------------------
    // "ユーザー定義コマンド": one item per command file, by sequence number.
    void BuildUserCommandMenu();
    // "レポート出力": one item per report definition, by name; tag = output kind.
    void BuildReportMenu();
    // "ホームページを開く": one item per address of HomePages that is not empty.
    void BuildHomePageMenu();
    // Copies the shortcuts onto every open object list window's actions.
    void ApplyShortcuts();
    // Runs the clicked item in the current object list window (its own item of that menu).
    void mnuUserCommandClick(QAction *item);
    void mnuReportClick(QAction *item);

    // The update handlers of the commands (edit commands, commit and rollback items, report
    // items); they run whenever the application is idle.
    void UpdateCommands();

    // Commands.
    void actDBLogonExecute();
    void actDBLogoffExecute();
    void actFileExitExecute();
    // Commit or roll back the current connection's transaction; the server's error is shown
    // and nothing is claimed after one. A new transaction starts while AutoTran is on.
    void actDBCommitExecute();
    void actDBRollbackExecute();
    // The program's name and version in a message box.
    void actHelpAboutExecute();

    // --- Editor commands (on the focused control) -----------------------------------------
    // The control the edit commands act on: the focused one, or the last one focused while a
    // find dialog or a menu has the focus.
    QWidget *FocusedControl() const;
    // The focused control when it is an SQL editor.
    TdvMemo *FocusedEditor() const;
    void actEditSelectAllExecute();
    void actEditFindExecute();
    // Searches on with the text and case setting of `sender` (the find dialog when none).
    void actEditFindNextExecute(TdvFindDialog *sender = nullptr);
    void actEditFindPrevExecute();
    void actEditReplaceExecute();
    void dlgReplaceReplace(bool all);
    void actEditFormatExecute();
    void actEditCaseExecute(bool upper);
    void actEditIndentExecute(bool forward);
    void actEditJumpExecute();
    void actEditMacroSaveExecute();
    void actEditMacroExecExecute();
    void actEditOpenExecute();
    void actViewFieldExecute();
    void actViewTemplateExecute();
    void mnuTaskBarClick();
    void mnuStsbarClick();
    // "一覧(&L)" and "詳細(&D)": the view style of every object list window's list.
    void mnuDispListClick();
    void mnuDispReportClick();
    // "最新の情報に更新(&R)": the active window refreshes itself (WM_RELOAD); F5 in an SQL
    // editor runs the editor's window's command instead (`byKey`: the command came from F5).
    void mnuReloadClick(bool byKey = false);

    // Layout under "GUI\MAIN".
    void LoadLayout();
    void SaveLayout();

    // Whether the first paint (command line, first logon) has run.
    bool FirstPaintDone() const { return m_firstPaintDone; }
    // The command line read at the first paint (defaults to the application's arguments).
    void SetCommandLine(const QStringList &arguments) { m_arguments = arguments; }
    // Errors of the last shut-down sequence (empty when every step succeeded).
    QStringList ShutdownErrors() const { return m_shutdownErrors; }

    // The window's own steps, public for tests and for the program start.
    void FormPaint();
    void FormCloseQuery(bool &canClose);
    void FormClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The right click on the tool bar area: the "ツールバー" menu.
    QMenu *createPopupMenu() override;

private:
    void CreateControls();
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void ApplyShortcutOptions();
    void ReadShortcutOptions();
    void LoadToolBarLayout(QToolBar *bar);
    void SaveToolBarLayout(QToolBar *bar);
    void FloatToolBar(QToolBar *bar, const QRect &rect);
    void PlaceDockedToolBars();
    QByteArray ReadBinaryValue(const QString &name) const;
    int ClientHeight() const;
    int ClientWidth() const;
    int WorkSpaceSize() const;
    void SetWorkSpaceSize(int size);
    void ApplyWorkSpaceSize();
    void TileMdiChildren(Qt::Orientation stacking);
    void MinimizeAllMdiChildren();
    void ArrangeMdiIcons();
    void mnuDisplayClick();
    void ConnectEditCommands();
    void ConnectEditorCommands();
    void ConnectMainCommands();
    void CreateWorkSpace();
    void lstWorkSpaceKeyDown(QKeyEvent *event, bool &handled);
    // A menu item or tool button that stands for an action: its text, icon and hints, and its
    // click triggers the action.
    QAction *AddProxy(QAction *source, const QString &name);
    void SyncProxy(QAction *proxy);
    void UpdateEditCommands();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FindSQLServerRootDir();
    void LoadSQLHistory();
    void SaveSQLHistory();
    void UpdateWindowMenu();
    void SetWorkSpaceAlign(int align);
    void popTaskPopup(const QPoint &pos);
    QAction *addAction(const QString &name, const QString &caption, const QString &hint,
                       const QString &shortcut, int image);

    QList<QAction *> m_actions;
    QList<QAction *> m_proxies;
    QPointer<QWidget> m_lastFocus;
    bool m_clipboardHasText = false;
    bool m_reloadByKey = false;
    bool m_updating = false;
    QList<QToolBar *> m_bars;
    QList<QAction *> m_newObjectButtons;
    QList<QAction *> m_windowListActions;
    QAction *m_windowListSeparator = nullptr;
    QStringList m_arguments;
    QStringList m_shutdownErrors;
    bool m_firstPaintDone = false;
    bool m_firstPaintQueued = false;
    bool m_closing = false;
    bool m_closed = false;
    int m_workSpaceAlign = 2;
    int m_storedWorkSpaceSize = -1; // until the first show; -1 none
    int m_workSpaceSize = 46;       // the list's size, also while it is hidden
    int m_workSpaceCrossSize = 200; // its size the other way (left or right against top or bottom)
    struct TaskEntry
    {
        QPointer<QWidget> window;
        QPointer<QToolButton> button;
    };
    QList<TaskEntry> m_taskButtons;
    struct BarPlace
    {
        QToolBar *bar;
        QRect rect;
    };
    QList<BarPlace> m_barPlaces;
};

// The single main window; nullptr until it is created and after it is destroyed.
extern TfrmMain *frmMain;
