// The main window: controls, actions and menus.
#include "fmain.h"

#include "dvcommands.h"
#include "fobject.h"

#include "controls/dvhelp.h"
#include "controls/dvimages.h"
#include "controls/dvlistview.h"
#include "controls/dvlocalshortcuts.h"
#include "controls/dvmemo.h"
#include "controls/dvstatusbar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmMain *frmMain = nullptr;

namespace {

// Tool bars, control bar and task bar share this background ($FFF1E5 as blue, green, red).
const QString BarStyle = QStringLiteral("background-color: #E5F1FF;");

} // namespace

// Static helper that returns the icon at index from the global image list. The global ::imgMain()
// is named with "::" because this member's own name would otherwise hide it.
QIcon TfrmMain::imgMain(int index)
{
    return ::imgMain().icon(index);
}

// Creates one command action owned by the window, records it in m_actions for findAction, and
// attaches it to the window. CreateActions calls it once per row of its table. An image of -1
// gives no icon, but -1 is still stored as ImageIndex.
QAction *TfrmMain::addAction(const QString &name, const QString &caption, const QString &hint,
                             const QString &shortcut, int image)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    // Without a hint of its own the caption is the hint, without its accelerator "(&X)".
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    // Example: caption "置換(&E)..." with an empty hint gives the hint "置換...". Only the bracketed
    // "(&X)" form is stripped, so a caption without it is used as it stands.
    const QString statusHint = hint.isEmpty() ? QString(caption).remove(accelerator) : hint;
    // A hint "short|long" shows the short part as tool tip and the long one in the status bar.
    const qsizetype bar = statusHint.indexOf(u'|');
    // With no '|' (bar is -1), both tips get the whole hint. For actEditSelectMode, the tool tip
    // is the text before '|' and the status tip is the text after it.
    action->setToolTip(bar >= 0 ? statusHint.left(bar) : statusHint);
    action->setStatusTip(bar >= 0 ? statusHint.mid(bar + 1) : statusHint);
    // Empty means no shortcut. PortableText parses the table's names such as "Ctrl+Z", "Shift+F3"
    // and "Del" as written.
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
    if (image >= 0)
        action->setIcon(imgMain(image));
    // Stored even when it is -1, so AddProxy can copy the index onto a proxy of this action.
    action->setProperty("ImageIndex", image);
    m_actions.append(action);
    // The base call is named explicitly because this class's five-argument addAction hides the
    // inherited overloads.
    QMainWindow::addAction(action); // shortcuts work while the window is active
    return action;
}

// Linear search by exact, case-sensitive object name, over the actions made by addAction only.
// Proxies, tool-bar buttons and menu-only items such as mnuReload are never found. Returns nullptr
// when no name matches.
QAction *TfrmMain::findAction(const QString &name) const
{
    for (QAction *action : m_actions)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

void TfrmMain::CreateActions()
{
    // One table row. Empty hint or shortcut strings mean none, and image -1 means no icon. The
    // strings are UTF-8 literals, which the loop below turns into QString.
    struct Def
    {
        const char *name;
        const char *caption;
        const char *hint;
        const char *shortcut;
        int image;
    };
    // Row order is creation order, and so also the order of m_actions that findAction searches.
    static const Def defs[] = {
        // Database and file
        {"actDBCommit", "コミット(&C)", "", "", 15},
        {"actDBRollback", "ロールバック(&R)", "", "", 16},
        {"actDBLogon", "データベース接続(&L)", "", "", 13},
        {"actDBLogoff", "データベース切断(&D)", "", "", 14},
        {"actFileExit", "終了(&X)", "", "", -1},
        // Editor commands
        {"actEditUndo", "元に戻す(&U)", "", "Ctrl+Z", 19},
        {"actEditRedo", "やり直し(&R)", "", "Ctrl+Y", -1},
        {"actEditCut", "切り取り(&T)", "", "Ctrl+X", 20},
        {"actEditCopy", "コピー(&C)", "", "Ctrl+C", 21},
        {"actEditPaste", "貼り付け(&P)", "", "Ctrl+V", 22},
        {"actEditDelete", "削除(&D)", "", "", -1},
        {"actEditSelectAll", "すべて選択(&L)", "", "Ctrl+A", -1},
        {"actEditSelectMode", "矩形選択モード(&B)",
         "矩形選択モード|エディタの文字列選択方式を、通常の方式または矩形選択方式に切り替えます。",
         "", -1},
        {"actEditFind", "検索(&F)", "", "Ctrl+F", 23},
        {"actEditFindNext", "次を検索(&S)", "", "F3", -1},
        {"actEditFindPrev", "前を検索(&P)", "", "Shift+F3", -1},
        {"actEditReplace", "置換(&E)...", "", "Ctrl+R", -1},
        {"actEditJump", "行ジャンプ(&J)...", "", "Ctrl+G", -1},
        {"actEditFormat", "SQL整形(&O)", "", "", -1},
        {"actEditUpperCase", "大文字に変更", "", "", -1},
        {"actEditLowerCase", "小文字に変更", "", "", -1},
        {"actEditIndentF", "インデント", "", "", -1},
        {"actEditIndentR", "逆インデント", "", "", -1},
        {"actEditMacroSave", "マクロ記録開始",
         "マクロ記録開始|キーボードマクロの記録を開始します。", "", -1},
        {"actEditMacroExec", "マクロ実行", "マクロ実行|キーボードマクロを実行します。", "", -1},
        {"actEditOpen", "定義情報", "定義情報|選択中の文字列を元にオブジェクト定義画面を開きます。",
         "", -1},
        // View and tools
        {"actViewSQL", "SQL実行(&S)", "", "Ctrl+S", 10},
        {"actViewScript", "スクリプト実行", "", "", 11},
        {"actViewField", "表・列", "", "Ctrl+T", 12},
        {"actViewTemplate", "SQLリファレンス", "", "Ctrl+J", -1},
        {"actViewSQLCatch", "SQLキャッチ(&C)", "データベースで実行されているSQL文を監視します。",
         "", 105},
        {"actViewSQLCRUD", "テーブルアクセス表(&A)", "", "", 106},
        {"actViewComp", "オブジェクト比較(&C)", "", "", -1},
        // Administration
        {"actAdminUser", "ユーザー情報(&U)", "", "", 3},
        {"actAdminSession", "プロセス情報(&S)", "", "", 124},
        {"actAdminLock", "ロック情報(&L)", "", "", 6},
        {"actAdminStorage", "ファイルグループ情報(&F)", "", "", 69},
        {"actAdminDatabase", "データベース情報(&D)", "", "", 116},
        {"actAdminJob", "ジョブ情報(&J)", "", "", 97},
        {"actAdminBackup", "バックアップ(&B)", "", "", 7},
        {"actAdminRestore", "復元(&R)", "", "", 8},
        {"actAdminLoad", "BCP(&O)", "", "", 9},
        {"actAdminAttach", "アタッチ(&A)", "", "", -1},
        {"actToolCommandSetup", "ユーザー定義コマンドの登録(&M)", "", "", -1},
        {"actToolReportSetup", "レポート定義の登録(&R)", "", "", -1},
        {"actToolIndexAdviser", "インデックスアドバイザ(&I)",
         "インデックスアドバイザ|インデックスアドバイザ画面を開きます。", "", -1},
        {"actToolOption", "オプション(&P)...", "", "", -1},
        {"actToolEditorOption", "エディタオプション(&E)...", "", "", -1},
        {"actToolScriptOption", "スクリプト出力オプション(&S)...", "", "", -1},
        // Windows
        {"actWindowCascade", "重ねて表示(&C)", "", "", 25},
        {"actWindowTileH", "上下に並べて表示(&H)", "", "", 26},
        {"actWindowTileV", "左右に並べて表示(&V)", "", "", 27},
        {"actWindowMinimizeAll", "全てを最小化(&M)", "", "", -1},
        {"actWindowArrange", "アイコンの整列(&A)", "", "", -1},
        {"actWindowClose", "閉じる(&L)", "", "", -1},
        // Help
        {"actHelp", "Dravon ヘルプ(&C)", "", "", -1},
        {"actHelpHomePageTop", "Dravon ホームページ(&P)", "", "", -1},
        {"actHelpHomePageTech", "Dravon 便利機能紹介(&T)", "", "", -1},
        {"actHelpHomePageFAQ", "Dravon FAQ(&F)", "", "", -1},
        {"actHelpAbout", "バージョン情報(&A)...", "", "", -1},
        {"actHelpSupport", "サポート情報(&S)...", "", "", -1},
        // Category "オブジェクトリスト": no handler here; they carry the shortcuts that the
        // object list windows copy onto their actions of the same names.
        {"actNew", "新規作成(&N)", "", "", -1},
        {"actOpen", "開く(&O)", "", "", 17},
        {"actOpenDefine", "定義情報を開く", "", "", 17},
        {"actOpenSource", "ソースを開く", "", "", -1},
        {"actOpenData", "データを開く", "", "", -1},
        {"actOpenDataTop", "データを開く(件数指定)", "", "", -1},
        {"actExec", "実行(&E)", "", "", 28},
        {"actCompile", "コンパイル", "", "", 15},
        {"actScript", "スクリプト出力(&S)", "", "", 18},
        {"actPrint", "印刷(&P)", "", "", 98},
        {"actSynonym", "シノニム作成(&Y)", "", "", 60},
        {"actCross", "依存関係 - クロスリファレンス(&F)", "", "", 92},
        {"actMatrix", "マトリックス表(&M)", "", "", -1},
        {"actGrant", "権限(&G)", "", "", 91},
        {"actAnalyze", "統計情報(&A)", "", "", -1},
        {"actDelete", "削除(&D)", "", "Del", 41},
        {"actGrep", "全文検索", "", "", 24},
        {"actExport", "エクスポート", "", "", 7},
        {"actLoad", "BCP(&L)", "", "", 9},
        {"actConstEnable", "制約を有効にする", "", "", -1},
        {"actConstDisable", "制約を無効にする", "", "", -1},
    };
    // Every row becomes an action attached to the window, including the object-list rows that the
    // next loop then detaches.
    for (const Def &def : defs)
        addAction(QString::fromUtf8(def.name), QString::fromUtf8(def.caption),
                  QString::fromUtf8(def.hint), QString::fromUtf8(def.shortcut), def.image);
    // The object-list category acts through the object list windows, never from here.
    for (const char *name :
         {"actNew",         "actOpen",  "actOpenDefine", "actOpenSource", "actOpenData",
          "actOpenDataTop", "actExec",  "actCompile",    "actScript",     "actPrint",
          "actSynonym",     "actCross", "actMatrix",     "actGrant",      "actAnalyze",
          "actDelete",      "actGrep",  "actExport",     "actLoad",       "actConstEnable",
          "actConstDisable"}) {
        // Each of these names has a row in defs above, so the lookup finds an action and the next
        // two lines never see nullptr.
        QAction *action = findAction(QString::fromLatin1(name));
        action->setProperty("Category", QStringLiteral("オブジェクトリスト"));
        // Detaches the action from the window's list only. It stays in m_actions, so findAction,
        // and through it the object list windows, can still reach it by name.
        removeAction(action); // their shortcuts belong to the object list windows
    }

    // Handlers are wired only after every table action exists and the object-list ones have been
    // set apart.
    ConnectEditCommands();
    ConnectEditorCommands();
    ConnectMainCommands();
}

QAction *TfrmMain::AddProxy(QAction *source, const QString &name)
{
    auto *proxy = new QAction(this);
    proxy->setObjectName(name);
    proxy->setProperty("ImageIndex", source->property("ImageIndex"));
    proxy->setData(QVariant::fromValue<QObject *>(source));
    m_proxies.append(proxy);
    // Synced once now and again on each changed signal of source, so later changes reach the
    // proxy. The proxy is the connection's context object, so the link ends when the proxy is
    // destroyed.
    SyncProxy(proxy);
    connect(source, &QAction::changed, proxy, [this, proxy] { SyncProxy(proxy); });
    // Triggering the proxy forwards only while the source is enabled. A proxy enabled by its own
    // rule therefore never runs a disabled command.
    SetCommandHandler(proxy, [source] {
        if (source->isEnabled())
            source->trigger();
    });
    return proxy;
}

// Builds the menu bar, the editor context menu popEditor and the tool-bar menu mnuToolBars.
// CreateToolBars adds items to mnuToolBars and CreateControls hands popEditor on, so this has to
// run before both.
void TfrmMain::CreateMenus()
{
    QMenuBar *bar = menuBar();
    const auto act = [this](const char *name) {
        return findAction(QString::fromLatin1(name));
    };
    // "-" in a name list stands for a separator. Every other entry is looked up by name among the
    // table actions.
    const auto fill = [&](QMenu *menu, std::initializer_list<const char *> names) {
        for (const char *name : names) {
            if (QByteArrayView(name) == "-")
                menu->addSeparator();
            else
                menu->addAction(act(name));
        }
    };

    QMenu *file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // The commit and rollback items have an enabling rule of their own (AutoTran).
    file->addAction(AddProxy(act("actDBCommit"), QStringLiteral("mnuDBCommit")));
    file->addAction(AddProxy(act("actDBRollback"), QStringLiteral("mnuDBRollback")));
    fill(file, {"actDBLogon", "actDBLogoff", "-", "actFileExit"});

    QMenu *edit = bar->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    // One list is shared by the edit menu and popEditor, so both show the same items in the same
    // order.
    const std::initializer_list<const char *> editItems = {"actEditUndo",
                                                           "actEditRedo",
                                                           "-",
                                                           "actEditCut",
                                                           "actEditCopy",
                                                           "actEditPaste",
                                                           "actEditDelete",
                                                           "actEditSelectAll",
                                                           "actEditSelectMode",
                                                           "-",
                                                           "actEditFind",
                                                           "actEditFindNext",
                                                           "actEditFindPrev",
                                                           "actEditReplace",
                                                           "actEditJump",
                                                           "-",
                                                           "actEditFormat",
                                                           "-",
                                                           "actEditUpperCase",
                                                           "actEditLowerCase",
                                                           "-",
                                                           "actEditIndentF",
                                                           "actEditIndentR",
                                                           "-",
                                                           "actEditMacroSave",
                                                           "actEditMacroExec",
                                                           "-",
                                                           "actEditOpen"};
    fill(edit, editItems);
    // The menu item plays the macro with Ctrl+M, whatever the command's own shortcut is.
    QAction *macroItem = AddProxy(act("actEditMacroExec"), QStringLiteral("mnuEditMacroExec"));
    // The proxy carries its own shortcut, separate from any shortcut of actEditMacroExec itself.
    macroItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // Attached to the window, so Ctrl+M works while the window is active without opening the menu.
    QMainWindow::addAction(macroItem);
    // Inserting the proxy before the original and then removing the original keeps the item's
    // place in the menu.
    edit->insertAction(act("actEditMacroExec"), macroItem);
    edit->removeAction(act("actEditMacroExec"));
    popEditor = new QMenu(this);
    popEditor->setObjectName(QStringLiteral("popEditor"));
    fill(popEditor, editItems);
    // After the shared edit items, the context menu also gets two View commands.
    fill(popEditor, {"actViewField", "actViewTemplate"});
    // The context menu's item opens the definition with Ctrl+O while an SQL editor that has
    // this menu holds the focus.
    QAction *openItem = AddProxy(act("actEditOpen"), QStringLiteral("popEditOpen"));
    openItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Same swap as in the edit menu: the proxy takes actEditOpen's place in popEditor only, and
    // the edit menu keeps the original.
    popEditor->insertAction(act("actEditOpen"), openItem);
    popEditor->removeAction(act("actEditOpen"));
    new TdvLocalShortcuts(this, {openItem}, [this](QWidget *focus) {
        // qobject_cast yields null for any focus widget that is not a TdvMemo, so the check fails
        // there.
        auto *memo = qobject_cast<TdvMemo *>(focus);
        return memo && memo->PopupMenu() == popEditor;
    });

    QMenu *view = bar->addMenu(QStringLiteral("表示(&V)"));
    view->setObjectName(QStringLiteral("mnuView"));
    fill(view, {"actViewSQL", "actViewScript", "actViewField", "actViewTemplate", "actViewSQLCatch",
                "actViewSQLCRUD", "-"});
    mnuToolBars = view->addMenu(QStringLiteral("ツールバー"));
    mnuToolBars->setObjectName(QStringLiteral("mnuToolBar"));
    mnuWorkSpace = view->addAction(QStringLiteral("ワークスペース"));
    mnuWorkSpace->setObjectName(QStringLiteral("mnuWorkSpace"));
    mnuWorkSpace->setCheckable(true);
    mnuWorkSpace->setChecked(true);
    mnuTaskBar = view->addAction(QStringLiteral("タスクバー"));
    mnuTaskBar->setObjectName(QStringLiteral("mnuTaskBar"));
    mnuTaskBar->setCheckable(true);
    mnuTaskBar->setChecked(true);
    // The handler reads the item's check state when it runs and shows or hides the task bar strip
    // to match.
    SetCommandHandler(mnuTaskBar, [this] { scrTask->setVisible(mnuTaskBar->isChecked()); });
    mnuStsbar = view->addAction(QStringLiteral("ステータスバー"));
    mnuStsbar->setObjectName(QStringLiteral("mnuStsbar"));
    mnuStsbar->setCheckable(true);
    mnuStsbar->setChecked(true);
    SetCommandHandler(mnuStsbar, [this] { stsMain->setVisible(mnuStsbar->isChecked()); });
    view->addSeparator();
    // A QActionGroup is exclusive by default, so checking one view style unchecks the other. The
    // report style starts checked.
    auto *styles = new QActionGroup(this);
    mnuDispList = view->addAction(QStringLiteral("一覧(&L)"));
    mnuDispList->setObjectName(QStringLiteral("mnuDispList"));
    mnuDispReport = view->addAction(QStringLiteral("詳細(&D)"));
    mnuDispReport->setObjectName(QStringLiteral("mnuDispReport"));
    for (QAction *style : {mnuDispList, mnuDispReport}) {
        style->setCheckable(true);
        styles->addAction(style);
    }
    mnuDispReport->setChecked(true);
    SetCommandHandler(mnuDispList, [this] { mnuDispListClick(); });
    SetCommandHandler(mnuDispReport, [this] { mnuDispReportClick(); });
    view->addSeparator();
    mnuReload = view->addAction(QStringLiteral("最新の情報に更新(&R)"));
    mnuReload->setObjectName(QStringLiteral("mnuReload"));
    mnuReload->setShortcut(QKeySequence(Qt::Key_F5));
    QMainWindow::addAction(mnuReload); // F5 wherever the focus is in the window
    // The window's event filter sees events sent to this action, which is how a key press is told
    // apart from a menu click.
    mnuReload->installEventFilter(this); // tells F5 from a click
    SetCommandHandler(mnuReload, [this] {
        // The flag is read and cleared before the call, so a later click from the menu is not
        // taken for a key press.
        const bool byKey = m_reloadByKey;
        m_reloadByKey = false;
        mnuReloadClick(byKey);
    });
    // Runs each time the View menu is about to open, before its items are drawn.
    connect(view, &QMenu::aboutToShow, this, &TfrmMain::mnuDisplayClick);

    QMenu *admin = bar->addMenu(QStringLiteral("管理(&A)"));
    admin->setObjectName(QStringLiteral("mnuAdmin"));
    fill(admin, {"actAdminUser", "actAdminSession", "actAdminLock", "actAdminStorage",
                 "actAdminDatabase", "actAdminJob", "-", "actAdminBackup", "actAdminRestore",
                 "actAdminLoad", "actAdminAttach"});

    QMenu *tool = bar->addMenu(QStringLiteral("ツール(&T)"));
    tool->setObjectName(QStringLiteral("mnuTool"));
    mnuCommand = tool->addMenu(QStringLiteral("ユーザー定義コマンド"));
    mnuCommand->setObjectName(QStringLiteral("mnuCommand"));
    // Each submenu starts with a separator, and its setup command follows that separator.
    mnuCommand->addSeparator();
    mnuCommand->addAction(act("actToolCommandSetup"));
    mnuReport = tool->addMenu(QStringLiteral("レポート出力"));
    mnuReport->setObjectName(QStringLiteral("mnuReport"));
    mnuReport->addSeparator();
    mnuReport->addAction(act("actToolReportSetup"));
    fill(tool, {"actViewComp", "actToolIndexAdviser", "-", "actToolOption", "actToolEditorOption",
                "actToolScriptOption"});

    mnuWindow = bar->addMenu(QStringLiteral("ウィンドウ(&W)"));
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    fill(mnuWindow, {"actWindowCascade", "actWindowTileH", "actWindowTileV", "actWindowMinimizeAll",
                     "actWindowArrange", "-", "actWindowClose"});
    // Kept as a member; UpdateWindowMenu runs each time the Window menu is about to open.
    m_windowListSeparator = mnuWindow->addSeparator();
    connect(mnuWindow, &QMenu::aboutToShow, this, &TfrmMain::UpdateWindowMenu);

    QMenu *help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    fill(help, {"actHelp", "-"});
    mnuHomePage = help->addMenu(QStringLiteral("ホームページを開く"));
    mnuHomePage->setObjectName(QStringLiteral("mnuHomePage"));
    fill(help, {"-", "actHelpAbout", "actHelpSupport"});
}

// Builds five tool bars, pnlDB through pnlNewObj. Each also gets a checkable item in mnuToolBars
// that shows or hides it. The bars are placed in two rows at the end.
void TfrmMain::CreateToolBars()
{
    const auto act = [this](const char *name) {
        return findAction(QString::fromLatin1(name));
    };
    const auto makeBar = [this](const char *name, const QString &title, const QString &item) {
        auto *bar = new QToolBar(title, this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setStyleSheet(QStringLiteral("QToolBar { %1 }").arg(BarStyle));
        bar->setIconSize(QSize(16, 16));
        m_bars.append(bar);
        // Relies on mnuToolBars, which CreateMenus creates.
        QAction *menuItem = mnuToolBars->addAction(item);
        menuItem->setCheckable(true);
        menuItem->setChecked(true);
        // m_bars grows before setData, so the first bar is tagged 1 and the fifth 5, never 0.
        menuItem->setData(m_bars.size()); // tag: 1 pnlDB .. 5 pnlNewObj
        // The handler captures this bar and its item, so each menu item toggles only its own bar.
        SetCommandHandler(menuItem, [bar, menuItem] { bar->setVisible(menuItem->isChecked()); });
        return bar;
    };

    pnlDB = makeBar("pnlDB", QStringLiteral("データベース"), QStringLiteral("標準"));
    pnlDB->addAction(act("actDBLogon"));
    pnlDB->addAction(act("actDBLogoff"));
    cmbDBName = new QComboBox(pnlDB);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setEditable(false);
    cmbDBName->setFixedWidth(220);
    cmbDBName->setToolTip(QStringLiteral("現行データベース"));
    pnlDB->addWidget(cmbDBName);
    // activated is emitted only on a choice by the user, not when code sets the current index.
    // Filling or switching the combo from code never calls cmbDBNameChange.
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });
    // These tool buttons are proxies of their own, separate from the File menu's mnuDBCommit and
    // mnuDBRollback.
    pnlDB->addAction(AddProxy(act("actDBCommit"), QStringLiteral("btnDBCommit")));
    pnlDB->addAction(AddProxy(act("actDBRollback"), QStringLiteral("btnDBRollback")));

    pnlEdit = makeBar("pnlEdit", QStringLiteral("編集"), QStringLiteral("編集"));
    pnlEdit->addAction(act("actEditUndo"));
    pnlEdit->addSeparator();
    pnlEdit->addAction(act("actEditCut"));
    pnlEdit->addAction(act("actEditCopy"));
    pnlEdit->addAction(act("actEditPaste"));

    pnlTool = makeBar("pnlTool", QStringLiteral("ツール"), QStringLiteral("ツール"));
    for (const char *name :
         {"actViewSQL", "actViewScript", "actViewField", "actViewSQLCatch", "actViewSQLCRUD"})
        pnlTool->addAction(act(name));

    pnlAdmin = makeBar("pnlAdmin", QStringLiteral("管理"), QStringLiteral("管理"));
    for (const char *name : {"actAdminUser", "actAdminSession", "actAdminLock", "actAdminStorage",
                             "actAdminDatabase", "actAdminJob"})
        pnlAdmin->addAction(act(name));

    pnlNewObj
        = makeBar("pnlNewObj", QStringLiteral("新規オブジェクト"), QStringLiteral("新規作成"));
    struct NewButton
    {
        const char *name;
        const char *hint;
        int image;
    };
    static const NewButton buttons[] = {
        {"btnNewTable", "新規テーブル", 45},      {"btnNewIndex", "新規インデックス", 46},
        {"btnNewView", "新規ビュー", 47},         {"btnNewProc", "新規プロシージャ", 51},
        {"btnNewFunc", "新規ファンクション", 52}, {"btnNewTrigger", "新規トリガー", 57},
        {"btnNewSynonym", "新規シノニム", 60},    {"btnNewConst", "新規制約", 66},
    };
    for (const NewButton &def : buttons) {
        // These buttons are plain tool-bar actions kept in m_newObjectButtons, not in m_actions,
        // so findAction does not see them.
        QAction *button = pnlNewObj->addAction(imgMain(def.image), QString::fromUtf8(def.hint));
        button->setObjectName(QString::fromLatin1(def.name));
        button->setProperty("ImageIndex", def.image);
        // A new object of the button's kind on the current connection.
        SetCommandHandler(button, [this, button] {
            // Does nothing when there is no current object form. Otherwise the clicked button is
            // passed along, so one handler serves all eight buttons.
            if (auto *form = CurrentObjectForm())
                form->actNewExecute(button);
        });
        m_newObjectButtons.append(button);
    }
    // The design place: row 1 pnlDB, pnlEdit; row 2 pnlTool, pnlAdmin, pnlNewObj.
    addToolBar(Qt::TopToolBarArea, pnlDB);
    addToolBar(Qt::TopToolBarArea, pnlEdit);
    // The break starts the second row of tool bars.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, pnlTool);
    addToolBar(Qt::TopToolBarArea, pnlAdmin);
    addToolBar(Qt::TopToolBarArea, pnlNewObj);
}

// Builds the central column: a vertical splitter with the MDI area above the workspace list, then
// the task bar strip. It also creates the status bar, the help object and the shared editor
// properties. It passes popEditor on, so CreateMenus must already have run.
void TfrmMain::CreateControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("pnlClient"));
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    splWorkSpace = new QSplitter(Qt::Vertical, client);
    splWorkSpace->setObjectName(QStringLiteral("splWorkSpace"));
    // Neither pane can be dragged down to zero height.
    splWorkSpace->setChildrenCollapsible(false);
    mdiArea = new QMdiArea(splWorkSpace);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setBackground(palette().brush(QPalette::Dark)); // the application work space
    lstWorkSpace = new TdvListView(splWorkSpace);
    lstWorkSpace->setObjectName(QStringLiteral("lstWorkSpace"));
    lstWorkSpace->SetViewStyle(TdvListView::vsSmallIcon);
    lstWorkSpace->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstWorkSpace->setDragEnabled(true);
    CreateWorkSpace();
    // Both widgets already have the splitter as parent. addWidget puts them at index 0 and 1 in
    // this order, which the stretch factors below refer to.
    splWorkSpace->addWidget(mdiArea);
    splWorkSpace->addWidget(lstWorkSpace);
    // On resize the MDI area takes all extra height, and the workspace list keeps its size.
    splWorkSpace->setStretchFactor(0, 1);
    splWorkSpace->setStretchFactor(1, 0);
    // An initial split of 900 to 46, which the splitter scales to its real height.
    splWorkSpace->setSizes({900, 46});
    // setSizes above does not emit this signal. m_workSpaceSize changes only after the handle is
    // moved.
    connect(splWorkSpace, &QSplitter::splitterMoved, this,
            [this] { m_workSpaceSize = WorkSpaceSize(); });
    column->addWidget(splWorkSpace, 1);

    scrTask = new QScrollArea(client);
    scrTask->setObjectName(QStringLiteral("scrTask"));
    scrTask->setFrameShape(QFrame::NoFrame);
    scrTask->setWidgetResizable(true);
    scrTask->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip stays one row high: no vertical scroll bar, and horizontal scrolling when the
    // buttons overflow.
    scrTask->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrTask->setStyleSheet(QStringLiteral("QScrollArea, QToolBar { %1 }").arg(BarStyle));
    tolTask = new QToolBar(scrTask);
    tolTask->setObjectName(QStringLiteral("tolTask"));
    tolTask->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolTask->setIconSize(QSize(16, 16));
    tolTask->setMovable(false);
    tolTask->setContextMenuPolicy(Qt::CustomContextMenu);
    scrTask->setWidget(tolTask);
    // Fixed to the tool bar's preferred height at creation, plus 2 pixels.
    scrTask->setFixedHeight(tolTask->sizeHint().height() + 2);
    column->addWidget(scrTask);
    popTask = new QMenu(this);
    popTask->setObjectName(QStringLiteral("popTask"));
    QAction *closeWindow = popTask->addAction(QStringLiteral("閉じる"));
    closeWindow->setObjectName(QStringLiteral("mnuCloseWindow"));
    closeWindow->setToolTip(QStringLiteral("閉じる"));
    closeWindow->setStatusTip(QStringLiteral("選択中のウィンドウを閉じます。"));
    // Closes the active MDI sub-window, or does nothing when none is active.
    SetCommandHandler(closeWindow, [this] {
        if (QMdiSubWindow *active = mdiArea->activeSubWindow())
            active->close();
    });
    // A right-click on the task bar goes to popTaskPopup, since the bar's context menu policy is
    // custom.
    connect(tolTask, &QWidget::customContextMenuRequested, this, &TfrmMain::popTaskPopup);

    setCentralWidget(client);

    stsMain = new TdvStatusBar(this);
    stsMain->setObjectName(QStringLiteral("stsMain"));
    setStatusBar(stsMain);
    stsMain->AddPanel(200, Qt::AlignRight);
    stsMain->AddPanel(20, Qt::AlignHCenter);
    stsMain->AddPanel(50, Qt::AlignLeft);
    stsMain->SetPanelText(2, QStringLiteral("再構築"));
    stsMain->SetAutoHintPanel(2);

    hlpMain = new THTMLHelp(this);
    hlpMain->setObjectName(QStringLiteral("hlpMain"));
    SetHelpContext(this, 100);

    prpEditor = new TdvMemoProp(this);
    prpEditor->setObjectName(QStringLiteral("prpEditor"));
    // popEditor here is the context menu built in CreateMenus.
    SetEditorEnvironment(prpEditor, popEditor);
}
