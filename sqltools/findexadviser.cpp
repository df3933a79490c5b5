/*
 * Builds and runs the index adviser window: it creates the actions, lays out the controls,
 * connects the connection and database combos, and stores the layout and column limit in the
 * registry. It also walks the SQL history and answers code-completion requests. Create checks the
 * owner before it builds the window. The constructor creates the actions before the controls,
 * because the controls take their icons, captions and buttons from those actions. Then it picks
 * the owner's connection, and cmbConnectionChange points the shared query qrySQL at that
 * connection. The analysis methods later reuse that query. HistoryIndex is shared with the history
 * helpers, which move it by reference.
 */
#include "findexadviser.h"

#include "fsqllog.h"
#include "sqlwindowparts.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvinputname.h"
#include "controls/dvlocalshortcuts.h"
#include "controls/dvmemo.h"
#include "controls/dvmemomsg.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvparse.h"
#include "core/dvregistry.h"
#include "core/dvsqlhistory.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"
#include "tables/findex.h"
#include "tables/rexplan.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Registry key under which LoadLayout and SaveLayout keep the frame size and the "ColCount" column
// limit.
const QString kLayoutKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\INDEXADVISER");
// Warning that txtColCountChange shows when the limit field holds exactly "0".
const QString kLimitWarning
    = QStringLiteral("作成するインデックス列の上限数は1以上の整数で入力して下さい。");
// Size the window takes, either placed inside the main window or resized on its own.
constexpr int kDesignWidth = 720;
constexpr int kDesignHeight = 560;
constexpr int kIndexImage = 46;

} // namespace

// Throws EAbort when there is no owner, so a window always starts with a connection to pick. The
// editor gets the focus only after the window is shown in front.
TfrmIndexAdviser *TfrmIndexAdviser::Create(TfrmObject *owner)
{
    if (!owner)
        throw EAbort();
    auto *form = new TfrmIndexAdviser(owner);
    form->ShowInFront();
    form->txtSQL->setFocus();
    return form;
}

// The Qt parent is frmMain, not the owner; the owner is used only to choose the connection.
// CreateActions must run before CreateControls, because CreateControls copies the icons, texts and
// tooltips of actCreate and actTest and makes command buttons from the other actions.
TfrmIndexAdviser::TfrmIndexAdviser(TfrmObject *owner)
    : TdvForm(frmMain)
{
    setObjectName(QStringLiteral("frmIndexAdviser"));
    setWindowTitle(QStringLiteral("インデックスアドバイザ"));
    SetHelpContext(this, 30100);
    CreateActions();
    CreateControls();
    if (frmMain)
        PlaceInMainWindow(kDesignWidth, kDesignHeight);
    else
        resize(kDesignWidth, kDesignHeight);
    Setup();
    CreateTaskButton();
    UpdateIcon(kIndexImage);
    // -1 means no history entry is shown yet; actExecExecute sets it to 0 after it saves an entry.
    HistoryIndex = -1;

    // The connection combo: the main window's entries, the creator's selected.
    if (FillConnectionCombo(cmbConnection, owner) < 0) {
        // A negative result means the owner was not among the main window's entries. The owner is
        // then appended with its caption, carries its own pointer as item data, and is selected.
        cmbConnection->addItem(owner->MakeConnCaption(QString(), QString(), true),
                               QVariant::fromValue<QObject *>(owner));
        cmbConnection->setCurrentIndex(cmbConnection->count() - 1);
    }
    // Called explicitly because QComboBox::activated fires only on user choices, not on
    // setCurrentIndex.
    cmbConnectionChange();
}

TfrmIndexAdviser::~TfrmIndexAdviser() = default;

// Each action is added to the form itself, so its shortcut works while any child control has the
// focus.
void TfrmIndexAdviser::CreateActions()
{
    const auto makeAction = [this](const char *name, const QString &caption, const QString &hint,
                                   int image) {
        QAction *action = CreateWindowAction(this, name, caption, hint, image);
        addAction(action);
        return action;
    };
    actExec = makeAction("actExec", QStringLiteral("解析(&E)"),
                         QStringLiteral("解析|入力したSQL文を解析します。"), 28);
    actPrev = makeAction("actPrev", QStringLiteral("前(&P)"),
                         QStringLiteral("前の履歴|過去に実行したSQL文を呼び出します。"), 29);
    actNext = makeAction("actNext", QStringLiteral("次(&N)"),
                         QStringLiteral("次の履歴|過去に実行したSQL文を呼び出します。"), 30);
    actLog = makeAction("actLog", QStringLiteral("履歴(&L)"),
                        QStringLiteral("履歴|過去に実行したSQL文を一覧表示します。"), 86);
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"),
                         QStringLiteral("終了|画面を閉じます。"), 42);
    actCreate = makeAction("actCreate", QStringLiteral("作成"),
                           QStringLiteral("作成|インデックスを作成します。"), 15);
    actTest = makeAction("actTest", QStringLiteral("テスト"),
                         QStringLiteral("テスト|インデックス作成前と作成後の、それぞれの実行コストを計測します。"),
                         43);
    actNameChange = makeAction("actNameChange", QStringLiteral("名前の変更"),
                               QStringLiteral("名前の変更|インデックス名を変更します。"), -1);
    // A second, iconless action that carries F5 and is registered with TdvLocalShortcuts; it runs
    // the same handler as actExec.
    actExecKey = makeAction("actExecKey", QStringLiteral("解析(&E)"), QString(), -1);
    actExecKey->setShortcut(QKeySequence(Qt::Key_F5));

    // actExecExecute ignores its sender argument.
    connect(actExec, &QAction::triggered, this, [this] { actExecExecute(this); });
    connect(actExecKey, &QAction::triggered, this, [this] { actExecExecute(this); });
    connect(actPrev, &QAction::triggered, this, [this] { actPrevExecute(); });
    connect(actNext, &QAction::triggered, this, [this] { actNextExecute(); });
    connect(actLog, &QAction::triggered, this, [this] { actLogExecute(); });
    connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });
    connect(actCreate, &QAction::triggered, this, [this] { actCreateExecute(); });
    connect(actTest, &QAction::triggered, this, [this] { actTestExecute(); });
    connect(actNameChange, &QAction::triggered, this, [this] { actNameChangeExecute(); });
    new TdvLocalShortcuts(this, {actExecKey});
}

// Makes a read-only, row-selecting tree with four fixed-width columns; only the parameter column
// (index 2) stretches. captions must hold at least four entries. The zero-margin QVBoxLayout
// placed on the panel is the one that CreateControls later fetches to add the button row. The
// event filter lets eventFilter see the tree's keys.
TdvTreeView *TfrmIndexAdviser::CreateList(QWidget *panel, const char *name,
                                          const QStringList &captions)
{
    auto *tree = new TdvTreeView(panel);
    tree->setObjectName(QString::fromLatin1(name));
    tree->SetHeaderSections({{captions[0], 220, Qt::AlignLeft},
                             {captions[1], 140, Qt::AlignLeft},
                             {captions[2], 200, Qt::AlignLeft},
                             {captions[3], 110, Qt::AlignLeft}});
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->installEventFilter(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree);
    return tree;
}

void TfrmIndexAdviser::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = CreateCommandBar();
    for (auto [name, action] : {std::pair{"btnExec", actExec}, std::pair{"btnPrev", actPrev},
                                std::pair{"btnNext", actNext}, std::pair{"btnLog", actLog},
                                std::pair{"btnExit", actExit}})
        AddCommandButton(tolCmd, name, action)->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(tolCmd);

    // The connection, the database and the column limit under the commands.
    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 1, 2, 3);
    barLayout->setSpacing(4);
    // Fills cmbConnection and cmbDatabase through its reference arguments and returns the panel
    // that holds them.
    pnlName = CreateConnectionPanel(bar, "cmbConnection", cmbConnection, cmbDatabase);
    connect(cmbConnection, &QComboBox::activated, this, [this] { cmbConnectionChange(); });
    pnlColCount = new QWidget(bar);
    pnlColCount->setObjectName(QStringLiteral("pnlColCount"));
    auto *colCount = new QHBoxLayout(pnlColCount);
    colCount->setContentsMargins(12, 0, 0, 0);
    auto *lblColCount = new QLabel(QStringLiteral("作成するインデックス列の上限数"), pnlColCount);
    txtColCount = new TdvNumEdit(pnlColCount);
    txtColCount->setObjectName(QStringLiteral("txtColCount"));
    // The default limit of 2 matches the default that LoadLayout reads.
    txtColCount->setText(QStringLiteral("2"));
    txtColCount->setMaximumWidth(40);
    lblColCount->setBuddy(txtColCount);
    colCount->addWidget(lblColCount);
    colCount->addWidget(txtColCount);
    // textEdited fires only for user edits, so the setText in LoadLayout does not raise the
    // warning.
    connect(txtColCount, &QLineEdit::textEdited, this, [this] { txtColCountChange(); });
    barLayout->addWidget(pnlName);
    barLayout->addWidget(pnlColCount);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    splMain = new QSplitter(Qt::Vertical, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setChildrenCollapsible(false);
    pnlSQL = new QWidget(splMain);
    pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
    auto *sqlLayout = new QVBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    splParam = new QSplitter(Qt::Horizontal, pnlSQL);
    splParam->setObjectName(QStringLiteral("splParam"));
    splParam->setChildrenCollapsible(false);
    txtSQL = new TdvMemo(splParam);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    grdParam = new TdvStringGrid(splParam);
    grdParam->setObjectName(QStringLiteral("grdParam"));
    // A two-column grid with one fixed header row and one data row, hidden at first. CheckBind
    // passes it with splParam and pnlSQL to CheckBindGrid.
    grdParam->SetColCount(2);
    grdParam->SetRowCount(2);
    grdParam->SetFixedRows(1);
    grdParam->SetFixedCols(0);
    grdParam->SetColWidths(0, 120);
    grdParam->SetColWidths(1, 134);
    grdParam->SetOptions(goTabs);
    grdParam->setVisible(false);
    SetupBindGrid(grdParam, this);
    // The editor takes the extra width of the splitter.
    splParam->setStretchFactor(0, 1);
    sqlLayout->addWidget(splParam);
    // Every edit re-evaluates whether actExec is enabled.
    connect(txtSQL, &QsciScintilla::textChanged, this, [this] { actExecUpdate(); });

    pnlIndex = new QWidget(splMain);
    pnlIndex->setObjectName(QStringLiteral("pnlIndex"));
    lstIndex = CreateList(pnlIndex, "lstIndex",
                          {QStringLiteral("現在のインデックス"), QStringLiteral("タイプ"),
                           QStringLiteral("パラメータ"), QStringLiteral("使用 / 未使用")});
    pnlNewIndex = new QWidget(splMain);
    pnlNewIndex->setObjectName(QStringLiteral("pnlNewIndex"));
    lstNewIndex = CreateList(pnlNewIndex, "lstNewIndex",
                             {QStringLiteral("作成するインデックス"), QStringLiteral("タイプ"),
                              QStringLiteral("パラメータ"), QStringLiteral("未作成/作成済")});
    pnlButton = new QWidget(pnlNewIndex);
    pnlButton->setObjectName(QStringLiteral("pnlButton"));
    auto *buttons = new QHBoxLayout(pnlButton);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addStretch(1);
    btnCreate = new QPushButton(actCreate->icon(), actCreate->text(), pnlButton);
    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    btnTest = new QPushButton(actTest->icon(), actTest->text(), pnlButton);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnCreate->setToolTip(actCreate->toolTip());
    btnTest->setToolTip(actTest->toolTip());
    buttons->addWidget(btnCreate);
    buttons->addWidget(btnTest);
    // The cast relies on CreateList having installed a QVBoxLayout on pnlNewIndex; the button row
    // goes below lstNewIndex.
    static_cast<QVBoxLayout *>(pnlNewIndex->layout())->addWidget(pnlButton);
    // The buttons trigger the actions, so a click, the menu and the shortcut all run the same
    // handler.
    connect(btnCreate, &QPushButton::clicked, this, [this] { actCreate->trigger(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { actTest->trigger(); });
    // The SQL pane, the index list and the candidate list share the height equally.
    splMain->setStretchFactor(0, 2);
    splMain->setStretchFactor(1, 2);
    splMain->setStretchFactor(2, 2);
    layout->addWidget(splMain, 1);

    popIndex = new QMenu(this);
    popIndex->setObjectName(QStringLiteral("popIndex"));
    mnuIndexOpen = popIndex->addAction(TfrmMain::imgMain(17), QStringLiteral("開く(&O)"));
    mnuIndexOpen->setObjectName(QStringLiteral("mnuIndexOpen"));
    mnuIndexDelete = popIndex->addAction(TfrmMain::imgMain(41), QStringLiteral("削除(&D)"));
    mnuIndexDelete->setObjectName(QStringLiteral("mnuIndexDelete"));
    connect(mnuIndexOpen, &QAction::triggered, this, [this] { mnuIndexOpenClick(); });
    connect(mnuIndexDelete, &QAction::triggered, this, [this] { mnuIndexDeleteClick(); });
    popNewIndex = new QMenu(this);
    popNewIndex->setObjectName(QStringLiteral("popNewIndex"));
    popNewIndex->addAction(actCreate);
    popNewIndex->addAction(actTest);
    popNewIndex->addAction(actNameChange);

    // A right-click first selects the row under the cursor, so the menu acts on it. Open and
    // delete are enabled only when SelectedIndexNode finds a node.
    connect(lstIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QTreeWidgetItem *item = lstIndex->itemAt(at))
            lstIndex->setCurrentItem(item);
        const bool enabled = SelectedIndexNode() != nullptr;
        mnuIndexOpen->setEnabled(enabled);
        mnuIndexDelete->setEnabled(enabled);
        popIndex->popup(lstIndex->viewport()->mapToGlobal(at));
    });
    connect(lstNewIndex, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QTreeWidgetItem *item = lstNewIndex->itemAt(at))
            lstNewIndex->setCurrentItem(item);
        // With false there is no focus rule: the candidate commands are enabled for any selected
        // candidate marked "未作成", while the menu is open.
        const bool enabled = CandidateCommandsEnabled(false);
        for (QAction *action : {actCreate, actTest, actNameChange})
            action->setEnabled(enabled);
        popNewIndex->popup(lstNewIndex->viewport()->mapToGlobal(at));
    });
    connect(lstIndex, &QTreeWidget::itemDoubleClicked, this, [this] { mnuIndexOpenClick(); });
    connect(lstNewIndex, &QTreeWidget::itemDoubleClicked, this, [this] { actNameChangeExecute(); });
    // State is recomputed on every selection change and on every focus change in the application,
    // because CandidateCommandsEnabled(true) depends on where the focus is.
    connect(lstNewIndex, &QTreeWidget::currentItemChanged, this, [this] { UpdateCandidateActions(); });
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateCandidateActions(); });

    // The one query this form keeps; cmbConnectionChange binds it, and the plan and the catalog
    // lookups of the analysis reuse it.
    qrySQL = new TdvSQLQuery(this);
    qrySQL->setObjectName(QStringLiteral("qrySQL"));
    // With the editor still empty this leaves actExec disabled.
    actExecUpdate();
    UpdateCandidateActions();
}

// Only lstIndex keys are handled. Return or Enter opens the index and Delete drops it; both events
// are consumed. All other events go to TdvForm.
bool TfrmIndexAdviser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == lstIndex && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            mnuIndexOpenClick();
            return true;
        }
        if (watched == lstIndex && key->key() == Qt::Key_Delete) {
            mnuIndexDeleteClick();
            return true;
        }
    }
    return TdvForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- connection, layout

QString TfrmIndexAdviser::ChosenDatabase() const
{
    // May be empty when no database is chosen.
    return cmbDatabase->currentText();
}

// Does nothing when no connection is selected. qrySQL is closed before it is rebound, so no result
// set stays open on the old connection. The database combo is refilled last, from the new browser.
void TfrmIndexAdviser::cmbConnectionChange()
{
    TfrmObject *browser = SelectedConnection(cmbConnection);
    if (!browser)
        return;
    SetBrowser(browser);
    qrySQL->close();
    qrySQL->setConnection(browser->DataModule->Connection);
    const QString caption = browser->MakeConnCaption(QString(), QString(), false);
    setWindowTitle(QStringLiteral("インデックスアドバイザ - ") + caption);
    SetTaskCaption(caption);
    FillDatabaseCombo(cmbDatabase, browser);
}

void TfrmIndexAdviser::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // Closes the window when the connection combo cannot be refilled, or when no browser remains
    // after the refill.
    if (!RefillConnectionCombo(cmbConnection, Browser()) || !Browser())
        Frame()->close();
}

// A stored limit below 1 is raised to 1; for example, a stored -3 shows as "1". The parameter grid
// is hidden even when the key cannot be opened.
void TfrmIndexAdviser::LoadLayout()
{
    if (AppRegistry->OpenKey(kLayoutKey, true)) {
        LoadFrameSize();
        const int limit = AppRegistry->ReadIntegerDef(QStringLiteral("ColCount"), 2);
        txtColCount->setText(QString::number(std::max(1, limit)));
        AppRegistry->CloseKey();
    }
    grdParam->setVisible(false);
}

void TfrmIndexAdviser::SaveLayout()
{
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    SaveFrameSize();
    // The limit is written as ColumnLimitOf reads it from the field's current text.
    AppRegistry->WriteInteger(QStringLiteral("ColCount"), ColumnLimitOf(txtColCount->text()));
    AppRegistry->CloseKey();
}

void TfrmIndexAdviser::FirstShow()
{
    txtSQL->setFocus();
}

// Disabled for empty text or a lone line break ("\n" or "\r\n"). Text of spaces or two line breaks
// still enables it.
void TfrmIndexAdviser::actExecUpdate()
{
    const QString text = txtSQL->text();
    actExec->setEnabled(!text.isEmpty() && text != QLatin1String("\r\n")
                        && text != QLatin1String("\n"));
}

void TfrmIndexAdviser::actExitExecute()
{
    Frame()->close();
}

void TfrmIndexAdviser::txtColCountChange()
{
    // Only the exact text "0" warns here. actExecExecute checks every other value below 1 before
    // it runs.
    if (txtColCount->text() != QLatin1String("0"))
        return;
    ShowMessageBox(kLimitWarning, MB_OK | MB_ICONWARNING);
    txtColCount->setFocus();
    txtColCount->selectAll();
}

QStringList TfrmIndexAdviser::EditorLines() const
{
    return EditorTextLines(txtSQL);
}

// ---------------------------------------------------------------- history

void TfrmIndexAdviser::actPrevExecute()
{
    // The history helpers move HistoryIndex through the reference and load the entry into txtSQL.
    SQLHistoryPrevious(txtSQL, HistoryIndex);
}

void TfrmIndexAdviser::actNextExecute()
{
    SQLHistoryNext(txtSQL, HistoryIndex);
}

void TfrmIndexAdviser::actLogExecute()
{
    SQLHistoryChoose(this, txtSQL, HistoryIndex);
}

// ---------------------------------------------------------------- completion

QString TfrmIndexAdviser::GetDefaultSchema(const QString &database)
{
    // With no browser or data module the schema is empty.
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return QString();
    QString schema = browser->GetDefaultSchema();
    // With no database, or the connection's own database, the connection's default schema is used
    // without a query.
    if (database.isEmpty() || database == browser->DataModule->GetDataBase())
        return schema;
    try {
        // Switches to the chosen database and asks for the user's default schema; ByVersion
        // chooses between the two queries by server version.
        TdvSQLQuery *query = browser->OpenQuery(
            browser->UseDatabaseSQL(ChosenDatabase())
            + browser->ByVersion(9,
                                 QStringLiteral(" select default_schema_name from "
                                                "sys.database_principals where name = user_name()"),
                                 QStringLiteral(" select user")));
        // Only the first field of a returned row replaces the schema. With no row, or on any
        // exception, the connection's default schema stays.
        if (!query->eof() && query->fieldCount() > 0)
            schema = query->field(0).asString();
        query->close();
    } catch (const std::exception &) {
        // The connection's default schema stays.
    }
    return schema;
}

void TfrmIndexAdviser::WMCodeAssist(TCodeAssistEvent *event)
{
    // The event is accepted before the checks, so it counts as handled even when there is no
    // connection.
    event->accept();
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    // Completion is given the chosen database and its default schema, so unqualified names resolve
    // there.
    const QString database = ChosenDatabase();
    const QString schema = GetDefaultSchema(database);
    RunCodeAssist(txtSQL, this, qrySQL, event->CaretY, event->CaretX, browser->ServerVersion,
                  schema, database);
}
