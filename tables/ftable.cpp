// The table window: its construction, pages and layout, the TdvForm operations and the
// commands of the window and of its constraint, index and trigger tree.
#include "ftable.h"

#include "fconst.h"
#include "findex.h"
#include "rcross.h"
#include "rdata.h"
#include "rgrant.h"
#include "rstorage.h"

#include "mainwin/dvcommands.h"
#include "mainwin/dvmessages.h"
#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/dvwindowtable.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "core/dvwherehistory.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Window-lookup keys for tables are built from this kind: it is passed both to the base
// constructor and to CaptionKey in Create.
const QString TfrmTable::CaptionKind = QStringLiteral("TABLE");

// Builds a flat (auto-raised) tool button whose icon comes from the main image list. The parent
// widget passed in owns the button, so callers never delete it.
QToolButton *TfrmTable::ToolButton(QWidget *parent, const char *name, const QString &hint,
                                   int image)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    button->setAutoRaise(true);
    return button;
}

namespace {

// The kinds of the tree's entries by their image.
constexpr int kConstraintImage = otConstraint;
// Together with kConstraintImage, these let the tree's image index stand for an entry's kind.
// EntryKind returns ImageIndex, and OpenEntry, mnuConstDeleteClick, SwitchEntry and popConstPopup
// all switch on these values.
constexpr int kIndexImage = otIndex;
constexpr int kTriggerImage = otTrigger;


} // namespace

// --- Construction --------------------------------------------------------------------------------

TfrmTable::TfrmTable(QObject *owner, bool scriptMode)
    : TdvDefForm(owner, CaptionKind, QStringLiteral("TABLE"))
{
    // The order matters: CreateControls hands actions to CreateFrame, and BindHandlers connects
    // widgets that CreateControls makes. In script mode (LoadDocument) the window is neither
    // placed in the main window nor merges its menu.
    CreateActions();
    CreateControls();
    BindHandlers();
    SetImageIndex(otTable);
    if (!scriptMode)
        PlaceInMainWindow(780, 560);
    Setup();
    if (!scriptMode)
        MergeMenu(mnuTable);
}

void TfrmTable::CreateActions()
{
    // Runs before the hints, frame and menus, which also use actCompile, actRefresh, actDelete and
    // actExit besides the actions made in this method.
    CreateCommands();
    // Made directly rather than through AddAction, because its handler is chosen below by whether
    // the generator's window can be opened.
    actDataGenerate = new QAction(TfrmMain::imgMain(103), QStringLiteral("生成(&W)"), this);
    actDataGenerate->setObjectName(QStringLiteral("actDataGenerate"));
    // The handler does nothing; the action only carries popOutput as its drop-down menu.
    actOutput = AddAction("actOutput", QStringLiteral("出力(&P)"), 36, [] {});
    actPrint = AddAction("actPrint", QStringLiteral("印刷(&P)"), 98, [this] { actPrintExecute(); });
    actSave = AddAction("actSave", QStringLiteral("ファイル保存(&S)"), 18,
                        [this] { actSaveExecute(); });
    const QList<QPair<QAction *, QString>> hints = {
        {actCompile, QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。")},
        {actRefresh, QStringLiteral("表示中の情報を変更前の状態に戻します。")},
        {actDelete, QStringLiteral("オブジェクトを削除します。")},
        {actDataGenerate, QStringLiteral("テーブルデータを自動生成します。")},
        {actOutput, QStringLiteral("オブジェクトの情報を外部に出力します。")},
        {actPrint, QStringLiteral("オブジェクトの情報を印刷します。")},
        {actSave, QStringLiteral("オブジェクトの情報をファイルに保存します。")},
        {actExit, QStringLiteral("画面を閉じます。")}};
    // Each listed action gets its text as a status tip; the pairs are unpacked with a structured
    // binding.
    for (const auto &[action, hint] : hints)
        action->setStatusTip(hint);

    // The test-data generator comes with a library of its own: its window opens through the
    // tool-window table; until one is registered the command says it is not available yet.
    if (FindToolWindowOpener(QStringLiteral("TfrmDataGenerate")))
        SetCommandHandler(actDataGenerate, Guarded([this] { actDataGenerateExecute(); }));
    else
        InstallCommandPlaceholders({actDataGenerate});

    // Print and Save are reached through the Output button's menu and also through mnuTable.
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actPrint);
    popOutput->addAction(actSave);
    actOutput->setMenu(popOutput);

    // This is the menu merged into the main window outside script mode; AddDocumentMenus later
    // adds document entries to it and to popOutput.
    mnuTable = new QMenu(QStringLiteral("TABLE(&O)"), this);
    mnuTable->setObjectName(QStringLiteral("mnuTable"));
    mnuTable->addAction(actCompile);
    mnuTable->addAction(actDelete);
    mnuTable->addAction(actDataGenerate);
    mnuTable->addSeparator();
    mnuTable->addAction(actPrint);
}

void TfrmTable::CreateControls()
{
    setObjectName(QStringLiteral("frmTable"));
    SetHelpContext(this, 10100);
    // The toolbar shows these actions in this order; the returned layout holds the definition page
    // at zero margins.
    QVBoxLayout *define = CreateFrame(
        {actCompile, actDataGenerate, actOutput, actDelete, actRefresh, actExit});
    define->setContentsMargins(0, 0, 0, 0);
    define->addWidget(CreateDefinePage(), 1);

    // Tabs are appended to pagObject in call order. The startPage numbers in Open do not follow
    // this order: 3 means tabCross and 4 means tabGrant.
    const auto page = [this](const char *name, const QString &caption) {
        auto *widget = new QWidget(pagObject);
        widget->setObjectName(QString::fromLatin1(name));
        pagObject->addTab(widget, caption);
        return widget;
    };
    tabSource = page("tabSource", QStringLiteral("ソース"));
    tabData = page("tabData", QStringLiteral("データ"));
    tabStorage = page("tabStorage", QStringLiteral("領域情報"));
    tabGrant = page("tabGrant", QStringLiteral("権限"));
    tabCross = page("tabCross", QStringLiteral("依存関係"));

    auto *source = new QVBoxLayout(tabSource);
    source->setContentsMargins(0, 0, 0, 0);
    txtSource = new TdvMemo(tabSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    source->addWidget(txtSource);

    CreateDataPage();

    // Fills a tab with one frame at zero margins, so the storage, privilege and dependency frames
    // take the whole page.
    const auto framePage = [](QWidget *tab, QWidget *frame) {
        auto *box = new QVBoxLayout(tab);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(frame);
    };
    fraStorage = new TfraStorage(this);
    framePage(tabStorage, fraStorage);
    fraGrant = new TfraGrant(this);
    framePage(tabGrant, fraGrant);
    fraCross = new TfraCross(this);
    framePage(tabCross, fraCross);

    // The five queries are only created here; Open and LoadDocument call PrepareQueries once the
    // database, schema and name are set.
    qryTable = CreateQuery("qryTable");
    qryColumn = CreateQuery("qryColumn");
    qryConst1 = CreateQuery("qryConst1");
    qryConst2 = CreateQuery("qryConst2");
    qryConst3 = CreateQuery("qryConst3");
}

QWidget *TfrmTable::CreateDefinePage()
{
    // Children can't collapse, so neither the column part nor the tree can be dragged down to zero
    // height.
    spl1 = new QSplitter(Qt::Vertical, tabDefine);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);

    // The comment and the column buttons above the column grid.
    auto *columns = new QWidget(spl1);
    columns->setObjectName(QStringLiteral("pnlColumn"));
    auto *box = new QVBoxLayout(columns);
    box->setContentsMargins(2, 2, 2, 0);
    box->setSpacing(2);
    txtComment = new TdvStrEdit(columns);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    btnColInsert = ToolButton(columns, "btnColInsert", QStringLiteral("列の追加"), 39);
    btnColDelete = ToolButton(columns, "btnColDelete", QStringLiteral("列の削除"), 40);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("コメント"), columns));
    top->addWidget(txtComment, 1);
    top->addSpacing(8);
    top->addWidget(btnColInsert);
    top->addWidget(btnColDelete);
    box->addLayout(top);

    // The grid starts with six columns and two rows, one of them a fixed header row, which leaves
    // a single empty data row.
    grdColumn = new TdvStringGrid(columns);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    // The filter on the viewport lets eventFilter resize the comment column whenever the grid's
    // size changes.
    grdColumn->viewport()->installEventFilter(this);
    grdColumn->SetColCount(6);
    grdColumn->SetRowCount(2);
    grdColumn->SetFixedCols(0);
    grdColumn->SetFixedRows(1);
    grdColumn->SetHeader({QStringLiteral("項目名"), QStringLiteral("型"), QStringLiteral("長さ"),
                          QStringLiteral("必須"), QStringLiteral("省略時値"),
                          QStringLiteral("コメント")});
    // The last width is only a starting value; eventFilter recomputes the comment column from the
    // viewport width.
    const int widths[] = {180, 100, 100, 60, 100, 107};
    for (int col = 0; col < 6; ++col)
        grdColumn->SetColWidths(col, widths[col]);
    // Rows are at least 18 pixels tall, or the font height plus 4 when that is larger.
    grdColumn->SetDefaultRowHeight(qMax(18, grdColumn->fontMetrics().height() + 4));
    grdColumn->SetGridMode(geAccess);
    // These are per-column editors: a pick list for the type, a check box for the required flag,
    // and an ellipsis button for the comment.
    grdColumn->SetColumnStyle(ccType, gePickList);
    grdColumn->SetColumnStyle(ccRequired, geCheckBox);
    grdColumn->SetColumnStyle(ccComment, geEllipsis);
    box->addWidget(grdColumn, 1);

    // The constraints, indexes and triggers below.
    pnlConst = new QWidget(spl1);
    pnlConst->setObjectName(QStringLiteral("pnlConst"));
    auto *tree = new QVBoxLayout(pnlConst);
    tree->setContentsMargins(0, 0, 0, 0);
    lstConst = new TdvTreeView(pnlConst);
    lstConst->setObjectName(QStringLiteral("lstConst"));
    // Per row, text(0) is the name, SubItem(0) the type and SubItem(2) the state, as popConstPopup
    // reads them. The delete and switch statements use SubItem(3) as the trigger's owner.
    lstConst->SetHeaderSections({{QStringLiteral("名前"), 180, Qt::AlignLeft},
                                 {QStringLiteral("タイプ"), 120, Qt::AlignLeft},
                                 {QStringLiteral("パラメータ"), 755, Qt::AlignLeft},
                                 {QStringLiteral("状態"), 80, Qt::AlignLeft}});
    // Entries can't be edited in place; the custom context menu is wired in BindHandlers.
    lstConst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstConst->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->addWidget(lstConst);
    CreateTreeMenu();

    spl1->addWidget(columns);
    spl1->addWidget(pnlConst);
    // The column part gets twice the tree's share of the height at first; LoadLayout then sets
    // explicit sizes.
    spl1->setStretchFactor(0, 2);
    spl1->setStretchFactor(1, 1);
    return spl1;
}

void TfrmTable::CreateTreeMenu()
{
    popConst = new QMenu(this);
    popConst->setObjectName(QStringLiteral("popConst"));
    // Adds an action to popConst, gives it an icon only when image is 0 or more, and runs its
    // handler through Guarded.
    const auto entry = [this](const char *name, const QString &caption, int image,
                              const std::function<void()> &handler) {
        QAction *action = popConst->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (image >= 0)
            action->setIcon(TfrmMain::imgMain(image));
        connect(action, &QAction::triggered, this, Guarded(handler));
        return action;
    };
    mnuConstOpen = entry("mnuConstOpen", QStringLiteral("開く(&O)"), 17,
                         [this] { mnuConstOpenClick(); });
    mnuConstDelete = entry("mnuConstDelete", QStringLiteral("削除(&D)"), 41,
                           [this] { mnuConstDeleteClick(); });
    // Made without an icon; popConstPopup sets the icon from the selected node's image each time
    // the menu opens.
    mnuConstNew = entry("mnuConstNew", QStringLiteral("新規作成(&N)"), -1,
                        [this] { mnuConstNewClick(); });
    mnuConstEnable = entry("mnuConstEnable", QStringLiteral("有効にする(&E)"), -1,
                           [this] { mnuConstEnableClick(); });
    mnuConstDisable = entry("mnuConstDisable", QStringLiteral("無効にする(&S)"), -1,
                            [this] { mnuConstDisableClick(); });
}

void TfrmTable::BindHandlers()
{
    // Every editable field of the definition funnels into OnChange, which marks the window
    // changed.
    connect(txtName, &QLineEdit::textChanged, this, [this] { OnChange(); });
    connect(txtComment, &QLineEdit::textChanged, this, [this] { OnChange(); });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { OnChange(); });
    // The casts give the initializer list one common element type, so a single loop can connect
    // both combo boxes.
    for (TdvComboBox *combo :
         {static_cast<TdvComboBox *>(cmbSchema), static_cast<TdvComboBox *>(cmbDatabase)})
        connect(combo, &QComboBox::editTextChanged, this, [this] { OnChange(); });
    connect(btnColInsert, &QToolButton::clicked, this, Guarded([this] { btnColInsertClick(); }));
    connect(btnColDelete, &QToolButton::clicked, this, Guarded([this] { btnColDeleteClick(); }));
    BindColumnGrid();
    BindWhereGrid();

    // Right-clicking an item selects it first, so popConstPopup and the menu handlers act on it.
    // Clicking empty space leaves the earlier selection in place.
    connect(lstConst, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QTreeWidgetItem *item = lstConst->itemAt(pos))
            lstConst->setCurrentItem(item);
        popConstPopup();
        popConst->popup(lstConst->viewport()->mapToGlobal(pos));
    });
    connect(lstConst, &QTreeWidget::itemDoubleClicked, this,
            Guarded([this] { mnuConstOpenClick(); }));
    // Return and Enter open the selected entry and Delete drops it, just as double-click and the
    // menu do.
    OnKey(lstConst, Qt::Key_Return, [this] { mnuConstOpenClick(); });
    OnKey(lstConst, Qt::Key_Enter, [this] { mnuConstOpenClick(); });
    OnKey(lstConst, Qt::Key_Delete, [this] { mnuConstDeleteClick(); });

    // A tab change loads that page through pagObjectChange. It also reruns UpdateActions, since
    // Compile and Delete depend on the active page.
    GuardPages(pagObject, [this] { pagObjectChange(); });
    connect(pagObject, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
    connect(this, &TdvForm::StateChanged, this, [this] { UpdateActions(); });
}

TfrmTable *TfrmTable::Create(QObject *owner, const QString &database, const QString &schema,
                             const QString &name, int startPage, int recordCount)
{
    // With no owning browser there is no connection, so the call ends with the silent abort.
    TfrmObject *browser = BrowserOf(owner);
    if (!browser)
        throw EAbort();
    // OpenUnique gets the caption key, a factory and an initializer. The initializer captures the
    // arguments by reference, so it must run within this call.
    return OpenUnique<TfrmTable>(
        CaptionKey(CaptionKind, browser, database, schema, name),
        [owner] { return new TfrmTable(owner, false); },
        [&](TfrmTable *form) { form->Open(database, schema, name, startPage, recordCount); });
}

void TfrmTable::Open(const QString &database, const QString &schema, const QString &name,
                     int startPage, int recordCount)
{
    CreateTaskButton();
    btnWhere->setChecked(AppOption.ShowWhereGrid);
    btnWhereClick();
    // The three names are set through Quietly with the widgets listed, each of which is bound to
    // OnChange in BindHandlers.
    Quietly({cmbDatabase, cmbSchema, txtName}, [&] {
        cmbDatabase->SetText(database);
        cmbSchema->SetText(schema);
        txtName->setText(name);
    });
    // The record count is shown only when it is positive; 0 or less leaves txtRecord as it was.
    if (recordCount > 0)
        txtRecord->setText(QString::number(recordCount));
    PrepareQueries();
    TargetSchema.clear();
    TargetName.clear();
    // A new table (empty name) always starts on the definition page, since ChangedIsNew hides the
    // other pages. For example, startPage 3 with name "T1" opens tabCross, while startPage 7 falls
    // back to tabDefine.
    QWidget *start = tabDefine;
    if (!name.isEmpty()) {
        switch (startPage) {
        case 1: start = tabSource; break;
        case 2: start = tabData; break;
        case 3: start = tabCross; break;
        case 4: start = tabGrant; break;
        default: break;
        }
    }
    ShowPageQuietly(start);
    // The combo box is filled with the saved where-history for this schema and table, with no item
    // chosen and an empty text.
    QStringList history;
    LoadWhereHistory(schema, name, history);
    cmbWhere->clear();
    cmbWhere->addItems(history);
    cmbWhere->setCurrentIndex(-1);
    cmbWhere->SetText(QString());
    SetIsNew(name.isEmpty());
    // Loads the contents of whatever page is current now that the names, queries and new-state are
    // set.
    pagObjectChange();
    AddDocumentMenus();
    UpdateActions();
}

// A click on a document entry passes that definition to DocumentMenuClick; the data is built only
// then, through DocumentData.
void TfrmTable::AddDocumentMenus()
{
    ::AddDocumentMenus({mnuTable, popOutput}, false, [this](const QString &definition) {
        DocumentMenuClick(this, definition, TableName(), [this] { return DocumentData(); });
    });
}

// Cross and CoverCross are lambdas that capture this. Each call reruns ShowDependencies and reads
// lstTree1 (false) or lstTree2 (true), so they must be called while the form exists.
TDocumentData TfrmTable::DocumentData()
{
    TDocumentData data;
    data.Database = Database();
    data.Schema = Schema();
    data.Name = TableName();
    data.Comment = txtComment->text();
    data.Storage = fraStorage->cmbStorageType->Text();
    // The dependency trees are read only when the definition places them.
    const auto dependencies = [this](bool users) {
        fraCross->ShowDependencies(Database(), Schema(), TableName());
        return DependencyTreeText(users ? fraCross->lstTree2 : fraCross->lstTree1);
    };
    data.Cross = [dependencies] { return dependencies(false); };
    data.CoverCross = [dependencies] { return dependencies(true); };
    data.Columns = DocumentColumns(*grdColumn, KeyColumns);
    data.Entries = DocumentEntries(*lstConst);
    return data;
}

TDocumentData TfrmTable::LoadDocument(TfrmObject *owner, const TDocumentArgs &args)
{
    // The unique_ptr destroys the form when this returns. ResolveDocumentData therefore has to run
    // first, while the lazy lambdas in data still point at a living form.
    std::unique_ptr<TfrmTable> form(new TfrmTable(owner, true));
    form->fraData->btnUpdate->setChecked(false);
    Quietly({form->cmbDatabase, form->cmbSchema, form->txtName}, [&] {
        form->cmbDatabase->SetText(args.Database);
        form->cmbSchema->SetText(args.Schema);
        form->txtName->setText(args.Name);
    });
    form->PrepareQueries();
    // The flag is set after PrepareQueries and before the definition is loaded, with the data
    // page's update button already off.
    form->ScriptMode = true;
    form->ShowPageQuietly(form->tabDefine);
    form->LoadDefinition(false);
    // The lazy parts are asked for while the window still stands.
    TDocumentData data = form->DocumentData();
    ResolveDocumentData(data, args.Definition);
    return data;
}

int TfrmTable::ServerVersion() const
{
    // With no browser the version is 0, so every version check of 9 or more fails.
    return Browser() ? Browser()->ServerVersion : 0;
}

QString TfrmTable::Database() const
{
    return cmbDatabase->Text();
}

QString TfrmTable::Schema() const
{
    return cmbSchema->Text();
}

QString TfrmTable::TableName() const
{
    return txtName->text();
}

QWidget *TfrmTable::ActivePage() const
{
    return pagObject->currentWidget();
}

// --- TdvForm ------------------------------------------------------------------------------------

void TfrmTable::ChangedIsNew()
{
    // The name panel is editable only for a new table. The source, data, privilege and dependency
    // pages are hidden for a new table, while the storage page stays visible.
    ShowCaptions(Database(), Schema(), TableName());
    pnlName->setEnabled(IsNew());
    for (QWidget *page : {tabSource, tabData, tabGrant, tabCross})
        pagObject->setTabVisible(pagObject->indexOf(page), !IsNew());
    if (IsNew())
        txtName->setFocus();
}

void TfrmTable::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    if (AskRevert())
        pagObjectChange();
}

// The saved ConstHeight is the tree panel's height. The total is taken as at least 300 and the
// upper part kept at least 60. For example, total 600 with nothing saved gives {400, 200}, and a
// saved 550 gives {60, 550}.
void TfrmTable::LoadLayout()
{
    TdvDefForm::LoadLayout();
    if (!AppRegistry->OpenKey(LayoutKey(LayoutName), true))
        return;
    m_constHeight = AppRegistry->ReadIntegerDef(QStringLiteral("ConstHeight"), -1);
    AppRegistry->CloseKey();
    // A third of the definition page by default; the splitter sits right above the panel.
    const int total = qMax(spl1->height(), 300);
    const int height = m_constHeight > 0 ? m_constHeight : total / 3;
    spl1->setSizes({qMax(total - height, 60), height});
}

void TfrmTable::SaveLayout()
{
    TdvDefForm::SaveLayout();
    if (!AppRegistry->OpenKey(LayoutKey(LayoutName), true))
        return;
    // This stores the tree panel's current height, which LoadLayout reads back as ConstHeight.
    AppRegistry->WriteInteger(QStringLiteral("ConstHeight"), pnlConst->height());
    AppRegistry->CloseKey();
}

void TfrmTable::WMCodeAssist(TCodeAssistEvent *event)
{
    RunCodeAssistFor(event, txtSource, qrySQL);
}

// Compile works on the source page even without changes, since that page can run its own text.
// Delete is off on the data page. Output, Print and Save need an existing, unchanged table, the
// same guard actPrintExecute and actSaveExecute repeat.
void TfrmTable::UpdateActions()
{
    const bool existing = !IsNew();
    const bool settled = existing && !Changed();
    actCompile->setEnabled(Changed() || ActivePage() == tabSource);
    actRefresh->setEnabled(true);
    actDelete->setEnabled(existing && ActivePage() != tabData);
    actDataGenerate->setEnabled(existing);
    actOutput->setEnabled(settled);
    actPrint->setEnabled(settled);
    actSave->setEnabled(settled);
    actExit->setEnabled(true);
}

// The columns from ccName up to (but not including) ccComment are summed, and the comment column
// gets the rest less 5, with a floor of 60. For example, others of 540 with a 700-pixel viewport
// give 155, while a 580-pixel viewport gives 60 rather than 35.
bool TfrmTable::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's own size, once the layout has given it: the comment column takes the rest.
    if (watched == grdColumn->viewport() && event->type() == QEvent::Resize) {
        int others = 0;
        for (int col = ccName; col < ccComment; ++col)
            others += grdColumn->ColWidths(col);
        grdColumn->SetColWidths(ccComment, qMax(60, grdColumn->viewport()->width() - others - 5));
    }
    return TdvDefForm::eventFilter(watched, event);
}

void TfrmTable::OnChange()
{
    SetChanged(true);
}

// --- Commands ------------------------------------------------------------------------------------

void TfrmTable::actDeleteExecute()
{
    // DeleteObject receives the database and a "drop table [schema].[name]" statement built with
    // bracketed names.
    DeleteObject(Database(), QStringLiteral("drop table ") + BracketName(Schema()) + u'.'
                                 + BracketName(TableName()));
}

void TfrmTable::actDataGenerateExecute()
{
    // Needs an existing table and a browser; the generator window is opened by name through the
    // tool-window table.
    if (IsNew() || !Browser())
        return;
    TToolWindowArgs args;
    args.Database = Database();
    args.TypeCode = otTable;
    args.Name = TableName();
    args.Owner = Schema();
    OpenToolWindow(QStringLiteral("TfrmDataGenerate"), Browser(), args);
}

void TfrmTable::actPrintExecute()
{
    // Prints the CREATE script titled database.schema.name, and only for an existing, unchanged
    // table.
    if (IsNew() || Changed())
        return;
    QStringList lines;
    MakeCreateScript(lines);
    PrintScript(Database() + u'.' + Schema() + u'.' + TableName(), lines);
}

void TfrmTable::actSaveExecute()
{
    if (IsNew() || Changed())
        return;
    QStringList lines;
    MakeCreateScript(lines);
    SaveScriptFile(Schema(), TableName(), lines);
}

void TfrmTable::actExitExecute()
{
    // The data frame's query gets its before-close handling first, then the base class closes the
    // window.
    fraData->qryDataBeforeClose();
    TdvDefForm::actExitExecute();
}

// --- Tree menu -----------------------------------------------------------------------------------

TdvTreeNode *TfrmTable::SelectedEntry() const
{
    // Top-level nodes give null, so only child nodes count as entries for opening, deleting and
    // switching.
    TdvTreeNode *node = lstConst->Selected();
    return node && node->ParentNode() ? node : nullptr;
}

int TfrmTable::EntryKind(const TdvTreeNode *node) const
{
    // A null node gives -1, which matches none of the kind values, so callers fall to their
    // default case.
    return node ? node->ImageIndex() : -1;
}

void TfrmTable::popConstPopup()
{
    for (QAction *action :
         {mnuConstOpen, mnuConstDelete, mnuConstNew, mnuConstEnable, mnuConstDisable})
        action->setEnabled(false);
    mnuConstNew->setIcon(QIcon());
    TdvTreeNode *node = lstConst->Selected();
    // For a new table or with nothing selected, every entry stays disabled.
    if (IsNew() || !node)
        return;
    if (TdvTreeNode *entry = SelectedEntry()) {
        mnuConstOpen->setEnabled(true);
        mnuConstDelete->setEnabled(true);
        const int kind = EntryKind(entry);
        const QString type = entry->SubItem(0);
        const QString state = entry->SubItem(2);
        // Indexes and triggers can be switched only on server version 9 or later, while CHECK and
        // FOREIGN KEY constraints can be switched on any version. For example, a CHECK constraint
        // whose state is "DISABLED" gets Enable on and Disable off.
        const bool switchable
            = ((kind == kIndexImage || kind == kTriggerImage) && ServerVersion() >= 9)
              || (kind == kConstraintImage
                  && (type == QLatin1String("CHECK") || type == QLatin1String("FOREIGN KEY")));
        if (switchable) {
            mnuConstEnable->setEnabled(state != QLatin1String("ENABLED"));
            mnuConstDisable->setEnabled(state != QLatin1String("DISABLED"));
        }
    }
    // New works on any selected node, top-level ones included, and borrows that node's image,
    // which OpenEntry also uses to pick the kind.
    mnuConstNew->setEnabled(true);
    mnuConstNew->setIcon(TfrmMain::imgMain(node->ImageIndex()));
}

void TfrmTable::OpenTrigger(const QString &name, int page, const QString &parentTable)
{
    // The trigger window comes with a library of its own: it opens through the constructor
    // table, which also passes the table of a new trigger.
    const TObjectWindowOpener opener = FindObjectWindowOpener(otTrigger);
    if (!opener) {
        TfrmObject::ShowNoWindowFor(otTrigger);
        return;
    }
    TObjectWindowArgs args;
    args.TypeCode = otTrigger;
    args.Database = Database();
    args.Page = page;
    args.Name = name;
    args.Owner = Schema();
    args.TableName = parentTable;
    try {
        opener(Browser(), args);
    } catch (const EAbort &) {
        // An open window of the trigger came to the front.
    }
}

void TfrmTable::OpenEntry(bool asNew)
{
    if (IsNew() || !Browser())
        return;
    // For a new entry, any selected node's image chooses the kind, with an empty name and page 0.
    // An existing entry opens on AppOption.OpenMode. The index window always gets the table name;
    // the trigger and constraint windows get it only for a new entry.
    TdvTreeNode *node = asNew ? lstConst->Selected() : SelectedEntry();
    if (!node)
        return;
    const QString name = asNew ? QString() : node->text(0);
    const int page = asNew ? 0 : AppOption.OpenMode;
    try {
        switch (node->ImageIndex()) {
        case kIndexImage:
            TfrmIndex::Create(this, Database(), Schema(), name, page, TableName());
            break;
        case kTriggerImage:
            OpenTrigger(name, page, asNew ? TableName() : QString());
            break;
        case kConstraintImage:
            TfrmConst::Create(this, Database(), Schema(), name, asNew ? TableName() : QString());
            break;
        default:
            break;
        }
    } catch (const EAbort &) {
        // A window of the entry was open already: it came to the front.
    }
}

void TfrmTable::mnuConstOpenClick()
{
    OpenEntry(false);
}

void TfrmTable::mnuConstNewClick()
{
    OpenEntry(true);
}

void TfrmTable::mnuConstDeleteClick()
{
    TdvTreeNode *entry = SelectedEntry();
    if (IsNew() || !entry || !Browser())
        return;
    // Each kind sets its confirmation, its statement and its success message; any other kind
    // returns before asking anything.
    QString question, statement, message;
    const QString name = entry->text(0);
    const QString table = BracketName(Schema()) + u'.' + BracketName(TableName());
    switch (EntryKind(entry)) {
    case kIndexImage:
        question = QStringLiteral("インデックスを削除しますか？");
        statement = QStringLiteral("drop index ") + table + u'.' + BracketName(name);
        message = QStringLiteral("インデックスが削除されました。");
        break;
    case kTriggerImage:
        question = QStringLiteral("トリガーを削除しますか？");
        // The trigger is dropped by owner and name, with the owner taken from SubItem(3).
        statement = QStringLiteral("DROP TRIGGER ") + BracketName(entry->SubItem(3)) + u'.'
                    + BracketName(name);
        message = QStringLiteral("トリガーが削除されました。");
        break;
    case kConstraintImage:
        question = QStringLiteral("制約を削除しますか？");
        statement = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP CONSTRAINT ")
                    + QuoteIdentifier(name);
        message = QStringLiteral("制約が削除されました。");
        break;
    default:
        return;
    }
    // MB_DEFBUTTON2 makes "No" the default, so pressing Enter does not drop anything.
    if (ShowMessageBox(question, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    {
        TWaitCursor wait;
        // The statements carry no database name, so the database is selected first on the same
        // browser connection.
        Browser()->ExecSQL(QStringLiteral("use ") + BracketName(Database(), true));
        Browser()->ExecSQL(statement);
    }
    ShowMessageBox(message, MB_ICONINFORMATION);
    // The tree is reloaded only after the statement has run and the success message is dismissed.
    LoadObjectTree();
}

void TfrmTable::SwitchEntry(bool enable)
{
    TdvTreeNode *entry = SelectedEntry();
    if (IsNew() || !entry || !Browser())
        return;
    // Indexes and constraints are prefixed with the browser's database-selection SQL. The trigger
    // statement instead qualifies the table with the database. For example, enabling index IX1 on
    // dbo.T runs that prefix followed by "alter index [IX1] on [dbo].[T] REBUILD".
    const QString name = BracketName(entry->text(0));
    const QString table = BracketName(Schema()) + u'.' + BracketName(TableName());
    const QString use = Browser()->UseDatabaseSQL(Database());
    QString question, statement;
    switch (EntryKind(entry)) {
    case kIndexImage:
        question = enable ? QStringLiteral("インデックスを有効にしますか？")
                          : QStringLiteral("インデックスを無効にしますか？");
        statement = use + QStringLiteral("alter index ") + name + QStringLiteral(" on ") + table
                    + (enable ? QStringLiteral(" REBUILD") : QStringLiteral(" DISABLE"));
        break;
    case kTriggerImage:
        question = enable ? QStringLiteral("トリガーを有効にしますか？")
                          : QStringLiteral("トリガーを無効にしますか？");
        statement = (enable ? QStringLiteral("ENABLE TRIGGER ") : QStringLiteral("DISABLE trigger "))
                    + BracketName(entry->SubItem(3)) + u'.' + name + QStringLiteral(" on ")
                    + BracketName(Database()) + u'.' + table;
        break;
    case kConstraintImage:
        question = enable ? QStringLiteral("制約を有効にしますか？")
                          : QStringLiteral("制約を無効にしますか？");
        statement = use + QStringLiteral("alter table ") + table + u' '
                    + (enable ? QStringLiteral("check constraint ")
                              : QStringLiteral("nocheck constraint "))
                    + name;
        break;
    default:
        return;
    }
    // Unlike deletion, this confirmation keeps the default button, and success shows no message.
    if (ShowMessageBox(question, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    {
        TWaitCursor wait;
        Browser()->ExecSQL(statement);
    }
    // Reloading the tree refreshes the state column that popConstPopup reads when deciding between
    // Enable and Disable.
    LoadObjectTree();
}

void TfrmTable::mnuConstEnableClick()
{
    SwitchEntry(true);
}

void TfrmTable::mnuConstDisableClick()
{
    SwitchEntry(false);
}
