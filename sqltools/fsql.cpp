/*
 * Implements the SQL execution window: an editor with history, file open, save and drop, an
 * optional builder panel and bind-variable grid, and result pages that switch to an execution
 * plan. The constructor runs CreateActions before CreateControls because the buttons and the menu
 * wrap those actions; Create then shows the window and sizes its splitters. The connection combo
 * decides the connection of every query the window owns, and code assist reads the chosen
 * database's default schema through the same browser. The builder's visibility and the splitter
 * heights persist under kLayoutKey, where -1 means never saved.
 */
#include "fsql.h"

#include "dvsqlbld.h"
#include "fsqllog.h"
#include "sqlwindowparts.h"

#include "controls/dvdisplay.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvlocalshortcuts.h"
#include "controls/dvmemo.h"
#include "controls/dvmemomsg.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "mainwin/dvscriptfile.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"
#include "tables/rdata.h"
#include "tables/rexplan.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Registry key where LoadLayout and SaveLayout keep the frame size, the builder's visibility and
// the splitter heights.
const QString kLayoutKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\EXECSQL");
const QStringList kFileFilters = {QStringLiteral("SQLファイル(*.sql)"),
                                  QStringLiteral("テキストファイル(*.txt)"),
                                  QStringLiteral("すべてのファイル(*.*)")};
// Initial size when there is no main window; otherwise PlaceInMainWindow receives it.
constexpr int kDesignWidth = 760;
constexpr int kDesignHeight = 560;
// Minimum pane heights, used both as widget minimums and as clamps in ApplyHeights.
constexpr int kMinSQLHeight = 30;
constexpr int kMinResultHeight = 90;
constexpr int kMinBuildHeight = 60;

} // namespace

TfrmSQL *TfrmSQL::Create(TfrmObject *owner)
{
    // A null owner aborts with EAbort, because the constructor reads the owner's DataModule.
    if (!owner)
        throw EAbort();
    auto *form = new TfrmSQL(owner);
    // The window is no larger than the work space, and ShowInFront moves it inside.
    if (frmMain)
        if (auto *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget())) {
            // A frame larger than the MDI viewport is shrunk to fit it; an empty viewport leaves
            // the frame as it is.
            const QRect area = frmMain->mdiArea->viewport()->rect();
            if (!area.isEmpty())
                frame->resize(std::min(frame->width(), area.width()),
                              std::min(frame->height(), area.height()));
        }
    form->ShowInFront();
    // Heights are applied after showing, because QuarterHeight depends on the window's actual
    // height.
    form->ApplyHeights();
    form->txtSQL->setFocus();
    return form;
}

// Parented to the main window rather than to the owner, which is kept in m_creator.
TfrmSQL::TfrmSQL(TfrmObject *owner)
    : TdvForm(frmMain)
    , m_creator(owner)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowTitle(QStringLiteral("SQL 実行"));
    SetHelpContext(this, 30100);
    CreateActions();
    CreateControls();
    CreateDesigner();
    if (frmMain)
        PlaceInMainWindow(kDesignWidth, kDesignHeight);
    else
        resize(kDesignWidth, kDesignHeight);
    Setup();

    CreateTaskButton();
    // The title set here is replaced by cmbDBNameSelect below when the combo yields a connection.
    if (owner->DataModule) {
        TdmSQLServer *dm = owner->DataModule;
        const QString connection
            = dm->GetUserName() + QStringLiteral(" @ ") + dm->GetHostName() + u'.' + dm->GetDataBase();
        setWindowTitle(QStringLiteral("スクリプト実行 - ") + connection);
        SetTaskCaption(connection);
    }
    UpdateIcon(10);
    setAcceptDrops(true);
    // -1 means no history entry is shown yet; the history helpers step from there.
    HistoryIndex = -1;
    fraData->DataName = QStringLiteral("SQL");

    // The connection combo: the main window's entries, the creator's selected.
    FillConnectionCombo(cmbDBName, owner);
    cmbDBNameSelect();
    CreateMenu();
}

TfrmSQL::~TfrmSQL() = default;

void TfrmSQL::CreateActions()
{
    // Each action is also added to the window itself, so its shortcut is live while the window is
    // active.
    const auto makeAction = [this](const char *name, const QString &caption, const QString &hint,
                                   int image) {
        QAction *action = CreateWindowAction(this, name, caption, hint, image);
        addAction(action);
        return action;
    };
    actExec = makeAction("actExec", QStringLiteral("実行(&E)"),
                         QStringLiteral("入力したSQL文を実行します。"), 28);
    actPrev = makeAction("actPrev", QStringLiteral("前(&P)"),
                         QStringLiteral("前の履歴を表示します。|前の履歴を表示します。"), 29);
    actNext = makeAction("actNext", QStringLiteral("次(&N)"),
                         QStringLiteral("次の履歴を表示します。|次の履歴を表示します。"), 30);
    actLog = makeAction("actLog", QStringLiteral("履歴(&L)"),
                        QStringLiteral("過去に実行したSQL文を一覧表示します。|"
                                       "過去に実行したSQL文を一覧表示します。"),
                        86);
    actOpen = makeAction("actOpen", QStringLiteral("開く(&O)"),
                         QStringLiteral("開く|SQLスクリプトファイルを開きます。"), 17);
    actSave = makeAction("actSave", QStringLiteral("保存(&S)"),
                         QStringLiteral("保存|入力したSQL文をスクリプトファイルとして保存します。"), 18);
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"),
                         QStringLiteral("画面を閉じます。|画面を閉じます。"), 42);
    // A twin of actExec with no image that carries F5; both call actExecExecute with a null
    // sender.
    actExecKey = makeAction("actExecKey", QStringLiteral("実行(&E)"), QString(), -1);
    actExecKey->setShortcut(QKeySequence(Qt::Key_F5));

    connect(actExec, &QAction::triggered, this, [this] { actExecExecute(nullptr); });
    connect(actExecKey, &QAction::triggered, this, [this] { actExecExecute(nullptr); });
    connect(actPrev, &QAction::triggered, this, [this] { actPrevExecute(); });
    connect(actNext, &QAction::triggered, this, [this] { actNextExecute(); });
    connect(actLog, &QAction::triggered, this, [this] { actLogExecute(); });
    connect(actOpen, &QAction::triggered, this, [this] { actOpenExecute(); });
    connect(actSave, &QAction::triggered, this, [this] { actSaveExecute(); });
    connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });
    // F5 runs the text wherever the focus is in the window, also over the main window's key.
    new TdvLocalShortcuts(this, {actExecKey});
}

void TfrmSQL::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tool bar: the commands, the option buttons, the connection and the database.
    tolCmd = CreateCommandBar();
    const auto commandButton = [this](const char *name, QAction *action) {
        QToolButton *button = AddCommandButton(tolCmd, name, action);
        // The buttons never take focus, so clicking one leaves the caret in the editor.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    btnExec = commandButton("btnExec", actExec);
    btnPrev = commandButton("btnPrev", actPrev);
    btnNext = commandButton("btnNext", actNext);
    btnLog = commandButton("btnLog", actLog);
    btnExit = commandButton("btnExit", actExit);

    tolOption = new QToolBar(tolCmd);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setIconSize(QSize(16, 16));
    // Hints take the form tooltip|status: the text before the first bar becomes the tooltip and
    // the rest the status tip.
    const auto optionButton = [this](const char *name, const QString &hint, int image) {
        auto *button = new QToolButton(tolOption);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint.section(u'|', 0, 0));
        button->setStatusTip(hint.section(u'|', 1));
        button->setIcon(TfrmMain::imgMain(image));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        tolOption->addWidget(button);
        return button;
    };
    btnOpen = optionButton("btnOpen", QString(), 17);
    // Open and save take their state and handler from their actions, so actSaveUpdate also
    // disables the save button.
    btnOpen->setDefaultAction(actOpen);
    btnOpen->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnSave = optionButton("btnSave", QString(), 18);
    btnSave->setDefaultAction(actSave);
    btnSave->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnShowDesign = optionButton("btnShowDesign", QStringLiteral("SQLビルダ|SQLビルダを表示します。"), 45);
    btnShowDesign->setCheckable(true);
    connect(btnShowDesign, &QToolButton::clicked, this, [this] { btnShowDesignClick(); });
    btnExplan = optionButton("btnExplan", QStringLiteral("実行計画|実行計画を表示します。"), 89);
    btnExplan->setCheckable(true);
    connect(btnExplan, &QToolButton::clicked, this, [this] { btnExplanClick(); });
    tolCmd->addSeparator();
    tolCmd->addWidget(tolOption);

    layout->addWidget(tolCmd);
    pnlName = AddConnectionRow(layout, this, "cmbDBName", cmbDBName, cmbDatabase);
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameSelect(); });

    // The SQL panel: the designer's panel above the editor, the bind variables beside it.
    splSQL = new QSplitter(Qt::Vertical, this);
    // Children of the splitters cannot collapse, so the minimum heights set below always hold.
    splSQL->setObjectName(QStringLiteral("splSQL"));
    splSQL->setChildrenCollapsible(false);
    pnlSQL = new QWidget(splSQL);
    pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
    pnlSQL->setMinimumHeight(kMinSQLHeight);
    auto *sqlLayout = new QVBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    splBuild = new QSplitter(Qt::Vertical, pnlSQL);
    splBuild->setObjectName(QStringLiteral("splBuild"));
    splBuild->setChildrenCollapsible(false);
    pnlBuild = new QWidget(splBuild);
    pnlBuild->setObjectName(QStringLiteral("pnlBuild"));
    pnlBuild->setMinimumHeight(kMinBuildHeight);
    auto *buildLayout = new QVBoxLayout(pnlBuild);
    buildLayout->setContentsMargins(0, 0, 0, 0);
    pnlDesign = new QWidget(pnlBuild);
    pnlDesign->setObjectName(QStringLiteral("pnlDesign"));
    buildLayout->addWidget(pnlDesign);
    pnlBuild->setVisible(false);
    splParam = new QSplitter(Qt::Horizontal, splBuild);
    splParam->setObjectName(QStringLiteral("splParam"));
    splParam->setChildrenCollapsible(false);
    txtSQL = new TdvMemo(splParam);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    grdParam = new TdvStringGrid(splParam);
    grdParam->setObjectName(QStringLiteral("grdParam"));
    // Two columns with a fixed header row leave one data row for bind variables to start with.
    grdParam->SetColCount(2);
    grdParam->SetRowCount(2);
    grdParam->SetFixedRows(1);
    grdParam->SetFixedCols(0);
    grdParam->SetColWidths(0, 100);
    grdParam->SetOptions(goTabs);
    grdParam->setVisible(false);
    SetupBindGrid(grdParam, this);
    splParam->setStretchFactor(0, 1);
    splBuild->setStretchFactor(1, 1);
    sqlLayout->addWidget(splBuild);
    // Each edit refreshes the enabled state of run and save.
    connect(txtSQL, &QsciScintilla::textChanged, this, [this] { actExecUpdate(); actSaveUpdate(); });

    // The result pages, and the plan page in their place in plan mode.
    pnlResult = new QWidget(splSQL);
    pnlResult->setObjectName(QStringLiteral("pnlResult"));
    pnlResult->setMinimumHeight(kMinResultHeight);
    auto *resultLayout = new QVBoxLayout(pnlResult);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(0);
    pagData = new QTabWidget(pnlResult);
    pagData->setObjectName(QStringLiteral("pagData"));
    pagData->setTabPosition(QTabWidget::South);
    tabData = new QWidget(pagData);
    tabData->setObjectName(QStringLiteral("tabData"));
    auto *dataLayout = new QVBoxLayout(tabData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    fraData = new TfraData(tabData);
    // A workbook output that reads its data again runs the window's statement.
    fraData->RefreshData = [this] { actExecExecute(nullptr); };
    dataLayout->addWidget(fraData);
    pagData->addTab(tabData, QStringLiteral("結果"));
    pagExplan = new QTabWidget(pnlResult);
    pagExplan->setObjectName(QStringLiteral("pagExplan"));
    pagExplan->setTabPosition(QTabWidget::South);
    tabExplan = new QWidget(pagExplan);
    tabExplan->setObjectName(QStringLiteral("tabExplan"));
    auto *explanLayout = new QVBoxLayout(tabExplan);
    explanLayout->setContentsMargins(0, 0, 0, 0);
    fraExplan = new TfraExplan(tabExplan);
    explanLayout->addWidget(fraExplan);
    pagExplan->addTab(tabExplan, QStringLiteral("実行計画"));
    // Only one of the two result pages is visible at a time; btnExplanClick swaps them.
    pagExplan->setVisible(false);
    resultLayout->addWidget(pagData);
    resultLayout->addWidget(pagExplan);
    splSQL->setStretchFactor(1, 1);
    layout->addWidget(splSQL, 1);

    // Used for code assist, and switched to each new connection together with the frames' queries.
    qrySQL = new TdvSQLQuery(this);
    qrySQL->setObjectName(QStringLiteral("qrySQL"));
    // Called once here so that run and save start disabled for the empty editor.
    actExecUpdate();
    actSaveUpdate();
}

void TfrmSQL::CreateMenu()
{
    mnuTool = new QMenu(QStringLiteral("SQL実行(&O)"));
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addAction(actExec);
    mnuTool->addAction(actPrev);
    mnuTool->addAction(actNext);
    mnuTool->addAction(actLog);
    mnuTool->addSeparator();
    mnuTool->addAction(actOpen);
    mnuTool->addAction(actSave);
    // The menu is created without a parent and handed to MergeMenu.
    MergeMenu(mnuTool);
}

// ---------------------------------------------------------------- connection

void TfrmSQL::cmbDBNameSelect()
{
    // If the current entry has no connection, nothing changes and the previous queries and title
    // stay.
    TfrmObject *browser = SelectedConnection(cmbDBName);
    if (!browser)
        return;
    SetBrowser(browser);
    // The frames' and the window's own queries follow the chosen connection.
    for (TdvSQLQuery *query : {fraData->qryData, fraExplan->qryData, fraExplan->qryPlan, qrySQL}) {
        // Each query is closed before its connection is replaced, so no open result outlives the
        // switch.
        query->close();
        query->setConnection(browser->DataModule->Connection);
    }
    SQLDesign->SetConnection(browser->DataModule->Connection);
    const QString caption = browser->MakeConnCaption(QString(), QString(), true);
    setWindowTitle(QStringLiteral("SQL 実行 - ") + caption);
    SetTaskCaption(caption);
    cmbDBName->setToolTip(cmbDBName->currentText());
    // Refills the database list from the newly chosen connection.
    FillDatabaseCombo(cmbDatabase, browser);
}

void TfrmSQL::DBChange(QObject *sender)
{
    // Either test failing closes the frame, so a refill that no longer finds this window's browser
    // is enough.
    Q_UNUSED(sender);
    // The window's connection is gone: the window goes with it.
    if (!RefillConnectionCombo(cmbDBName, Browser()) || !Browser())
        Frame()->close();
}

// ---------------------------------------------------------------- layout

int TfrmSQL::QuarterHeight() const
{
    // With height 560, a 30-pixel tool bar and a 26-pixel connection row, this gives (560 - 30 -
    // 26) / 4 = 126.
    return (height() - tolCmd->sizeHint().height() - pnlName->sizeHint().height()) / 4;
}

void TfrmSQL::LoadLayout()
{
    // The key is opened with creation allowed, so a first run reads the defaults; only a failed
    // open skips loading.
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    LoadFrameSize();
    m_showBuild = AppRegistry->ReadBoolDef(QStringLiteral("ShowBuild"), false);
    // -1 marks a height that was never saved; ApplyHeights derives it from the window.
    m_sqlHeight = AppRegistry->ReadIntegerDef(QStringLiteral("SQLHeight"), -1);
    m_buildHeight = AppRegistry->ReadIntegerDef(QStringLiteral("BuildHeight"), -1);
    m_designHeight = AppRegistry->ReadIntegerDef(QStringLiteral("DesignHeight"), -1);
    AppRegistry->CloseKey();
    // The button's signals are blocked while its checked state is restored.
    const QSignalBlocker blocker(btnShowDesign);
    btnShowDesign->setChecked(m_showBuild);
    pnlBuild->setVisible(m_showBuild);
    // The bind grid always starts hidden, whatever else was saved.
    grdParam->setVisible(false);
    ApplyHeights();
}

void TfrmSQL::ApplyHeights()
{
    const int q = QuarterHeight();
    const int client = height() - tolCmd->sizeHint().height() - pnlName->sizeHint().height();
    // Missing build and design heights are written back to the members, so SaveLayout keeps them
    // while the builder is hidden; the SQL height is derived each time and never stored here.
    if (m_buildHeight < 0)
        m_buildHeight = 2 * q;
    if (m_designHeight < 0)
        m_designHeight = q;
    // With client 504 and q 126, no saved SQL height gives 378, clamped to 30..504; the results
    // then get 504 - 378 minus the handle width, but at least 90.
    const int sql = std::max(kMinSQLHeight, std::min(m_sqlHeight < 0 ? 3 * q : m_sqlHeight, client));
    splSQL->setSizes({sql, std::max(kMinResultHeight, client - sql - splSQL->handleWidth())});
    // The default build height of 252 is clamped between 60 and sql - 60 = 318, and the remaining
    // 126 goes to the editor row.
    const int build = std::max(kMinBuildHeight, std::min(m_buildHeight, sql - kMinBuildHeight));
    splBuild->setSizes({build, std::max(1, sql - build)});
    // The design pane gets 126 of the builder's 252 pixels, with each side kept at 30 or more.
    splDesign->setSizes({std::max(30, std::min(m_designHeight, build - 30)),
                         std::max(30, build - m_designHeight)});
}

void TfrmSQL::SaveLayout()
{
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    SaveFrameSize();
    AppRegistry->WriteBool(QStringLiteral("ShowBuild"), btnShowDesign->isChecked());
    AppRegistry->WriteInteger(QStringLiteral("SQLHeight"), pnlSQL->height());
    // While the builder is hidden, the remembered heights are written instead of the widgets'
    // current ones.
    AppRegistry->WriteInteger(QStringLiteral("BuildHeight"),
                              pnlBuild->isVisible() ? pnlBuild->height() : m_buildHeight);
    AppRegistry->WriteInteger(QStringLiteral("DesignHeight"),
                              pnlBuild->isVisible() ? pnlDesign->height() : m_designHeight);
    AppRegistry->CloseKey();
}

void TfrmSQL::FirstShow()
{
    // Applied again on first show, once the window's final height is known.
    ApplyHeights();
    txtSQL->setFocus();
}

bool TfrmSQL::OnCloseQuery()
{
    // The grids are detached from their data sources before the window goes; closing is never
    // refused.
    fraData->grdData1->SetDataSource(nullptr);
    fraData->grdData2->SetDataSource(nullptr);
    if (frmMain)
        frmMain->SetStatusText(QString());
    return true;
}

void TfrmSQL::btnExplanClick()
{
    const bool plan = btnExplan->isChecked();
    pagData->setVisible(!plan);
    pagExplan->setVisible(plan);
    txtSQL->CloseCodeAssist();
}

void TfrmSQL::actExecUpdate()
{
    const QString text = txtSQL->text();
    // Run stays disabled for empty text or a lone line break, but a line holding only spaces
    // enables it.
    actExec->setEnabled(!text.isEmpty() && text != QLatin1String("\r\n")
                        && text != QLatin1String("\n"));
}

void TfrmSQL::actSaveUpdate()
{
    // Save needs only non-empty text, so even a lone line break can be saved.
    actSave->setEnabled(!txtSQL->text().isEmpty());
}

void TfrmSQL::actExitExecute()
{
    Frame()->close();
}

// ---------------------------------------------------------------- editor, files

QStringList TfrmSQL::EditorLines() const
{
    return EditorTextLines(txtSQL);
}

void TfrmSQL::SetEditorLines(const QStringList &lines)
{
    // Lines are joined with a bare line feed, whatever endings they came with.
    txtSQL->setText(lines.join(QStringLiteral("\n")));
}

void TfrmSQL::actPrevExecute()
{
    // The builder rereads the text after each history step, so it follows the editor.
    SQLHistoryPrevious(txtSQL, HistoryIndex);
    txtSQL->CloseCodeAssist();
    DesignerReadText();
}

void TfrmSQL::actNextExecute()
{
    SQLHistoryNext(txtSQL, HistoryIndex);
    txtSQL->CloseCodeAssist();
    DesignerReadText();
}

void TfrmSQL::actLogExecute()
{
    SQLHistoryChoose(this, txtSQL, HistoryIndex);
    DesignerReadText();
}

void TfrmSQL::LoadFiles(QStringList files)
{
    // Files load in sorted path order, whatever order the dialog or the drop supplied.
    std::sort(files.begin(), files.end());
    txtSQL->setUpdatesEnabled(false);
    txtSQL->clear();
    // The editor was already cleared, and the guard turns painting back on even when a file fails
    // to open. Files read before the failure stay in the editor.
    const auto done = qScopeGuard([this] { txtSQL->setUpdatesEnabled(true); });
    for (const QString &name : std::as_const(files)) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("ファイル %1 を開けません。")
                                .arg(QDir::toNativeSeparators(name)));
        QString text = DecodeScriptText(file.readAll());
        text = SplitTextLines(text).join(QStringLiteral("\n"));
        // A line break goes between files when the text so far does not end in one, so two scripts
        // never share a line.
        if (!txtSQL->text().isEmpty() && !txtSQL->text().endsWith(u'\n'))
            txtSQL->append(QStringLiteral("\n"));
        txtSQL->append(text);
        // The script is new text to the history: only the undo list and the caret start over.
        txtSQL->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
        txtSQL->setCursorPosition(0, 0);
        txtSQL->ensureLineVisible(0);
    }
    DesignerReadText();
}

void TfrmSQL::actOpenExecute()
{
    QFileDialog dialog(this, QStringLiteral("開く"));
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(kFileFilters);
    dialog.setSizeGripEnabled(true);
    // Cancel or an empty selection leaves the editor untouched.
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadFiles(dialog.selectedFiles());
}

void TfrmSQL::actSaveExecute()
{
    QFileDialog dialog(this, QStringLiteral("名前を付けて保存"));
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(kFileFilters);
    dialog.selectFile(QStringLiteral("Script.sql"));
    dialog.setSizeGripEnabled(true);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Only the first selected file is written.
    WriteScriptFile(dialog.selectedFiles().constFirst(), EditorLines());
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmSQL::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag carrying URLs is accepted on entry; non-local URLs are filtered out only at the
    // drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmSQL::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    // With no local file, the drop is left unaccepted and the editor untouched.
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    LoadFiles(files);
}

// ---------------------------------------------------------------- completion

void TfrmSQL::WMCodeAssist(TCodeAssistEvent *event)
{
    // Accepted first, so the event is consumed even when there is no connection to complete
    // against.
    event->accept();
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    const QString database = cmbDatabase->currentText();
    QString schema;
    // The connection's own database uses the browser's default schema; any other database is
    // queried after switching to it.
    if (database == browser->DataModule->GetDataBase()) {
        schema = browser->GetDefaultSchema();
    } else {
        // Servers below version 9 read the current user as the schema; later ones read the user's
        // default schema from sys.database_principals.
        TdvSQLQuery *query = browser->OpenQuery(
            browser->UseDatabaseSQL(database)
            + (browser->ServerVersion < 9
                   ? QStringLiteral(" select user")
                   : QStringLiteral(" select default_schema_name from sys.database_principals "
                                    "where name = user_name()")));
        // An empty result or a result with no column leaves the schema empty.
        if (!query->eof() && query->fieldCount() > 0)
            schema = query->field(0).asString();
        query->close();
    }
    // Completion runs on qrySQL, so it follows the connection chosen in cmbDBName.
    RunCodeAssist(txtSQL, this, qrySQL, event->CaretY, event->CaretX, browser->ServerVersion,
                  schema, database);
}
