/*
 * Builds and runs the table access matrix window. Create opens one window per connection caption
 * and seeds its start point, database and owner. The constructor builds actions, controls and
 * menus in that order, because controls and menus refer to the actions and to btnOutput. Choosing
 * a database loads its owners, and choosing an owner loads its tables below a checked "*" entry;
 * Reload checks these choices before BuildMatrix runs. BuildMatrix reads every trace file into one
 * shared duplicate-free statement list, switches the connection to the database and to
 * SHOWPLAN_ALL, plans each statement through PlanStatement, and sends showplan off from a scope
 * guard on every exit. Rows land in lstCRUD, whose row count and selection decide what
 * UpdateActions enables.
 */
#include "fsqlcrud.h"

#include "fsql.h"
#include "sqlwindowparts.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Initial window size; the splitter gives 170 of the 760 pixels to the table pane and the
// remaining 590 to the matrix.
constexpr int kDesignWidth = 760;
constexpr int kDesignHeight = 480;
constexpr int kIcon = 106;
const QString kLayoutKey = QStringLiteral("SQLCRUD");
// Text of the list entry that stands for every table; BuildMatrix tests item 0 for it.
const QString kAllTables = QStringLiteral("*");

// The database box fills its list when it drops down.
class TCrudDatabaseBox : public TdvComboBox
{
public:
    using TdvComboBox::TdvComboBox;
    // Called just before the list opens, so cmbDBNameDropDown can refill the items first.
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        TdvComboBox::showPopup();
    }
};

} // namespace

const QString TfrmSQLCRUD::Prefix = QStringLiteral("テーブルアクセス表 - ");

TfrmSQLCRUD *TfrmSQLCRUD::Create(TfrmObject *owner)
{
    // Without an object list window or its data module there is no connection to read, so the
    // silent abort ends the opening.
    if (!owner || !owner->DataModule)
        throw EAbort();
    return OpenUnique<TfrmSQLCRUD>(
        Prefix + owner->MakeConnCaption(QString(), QString(), true),
        [] { return new TfrmSQLCRUD(); },
        [owner](TfrmSQLCRUD *form) {
            // Runs only for a newly created window; the browser is set first because SetCaptions
            // and the database list read Browser().
            form->SetBrowser(owner);
            form->CreateTaskButton();
            form->SetCaptions();
            form->UpdateIcon(kIcon);
            // With no trace folder yet, the user is asked for one before anything reads files.
            if (TraceFolder().isEmpty())
                form->actSelectFolderExecute();
            // The start point defaults to midnight today.
            form->dtpFromDate->setDate(QDate::currentDate());
            form->dtpFromTime->setTime(QTime(0, 0, 0));
            // The connection's current database goes into the box, then cmbDBNameChange applies it
            // as if chosen, loading owners and tables.
            form->cmbDBName->setEditText(owner->DataModule->GetDataBase());
            form->cmbDBNameChange();
        });
}

TfrmSQLCRUD::TfrmSQLCRUD()
    : TdvForm(frmMain)
{
    setObjectName(QStringLiteral("frmSQLCRUD"));
    setWindowTitle(QStringLiteral("テーブルアクセス表"));
    SetHelpContext(this, 51300);
    qryPlan = CreateQuery("qryPlan");
    qryTrace = CreateQuery("qryTrace");
    // Actions come first because CreateControls binds buttons to them, and CreateMenus needs
    // btnOutput from CreateControls.
    CreateActions();
    CreateControls();
    CreateMenus();
    if (frmMain)
        PlaceInMainWindow(kDesignWidth, kDesignHeight);
    else
        resize(kDesignWidth, kDesignHeight);
    Setup();
    // Runs last: with the matrix still empty it disables the output, explain and copy commands.
    UpdateActions();
}

TfrmSQLCRUD::~TfrmSQLCRUD() = default;

void TfrmSQLCRUD::CreateActions()
{
    const auto makeAction = [this](const char *name, const QString &caption, const QString &hint,
                                   int image) {
        // Each action is also added to the form itself, so its shortcut works while the form has
        // focus.
        QAction *action = CreateWindowAction(this, name, caption, hint, image);
        addAction(action);
        return action;
    };
    actStartTrace = makeAction("actStartTrace", QStringLiteral("開始(&S)"),
                               QStringLiteral("トレースを開始します。"), 108);
    actEndTrace = makeAction("actEndTrace", QStringLiteral("停止(&E)"),
                             QStringLiteral("トレースを終了します。"), 109);
    actRefresh = makeAction("actRefresh", QStringLiteral("表示(&V)"),
                            QStringLiteral("トレースデータを元に、テーブル別のSQL文を表示します。"),
                            86);
    actSelectFolder = makeAction(
        "actSelectFolder", QStringLiteral("トレースフォルダ選択"),
        QStringLiteral("トレースフォルダ選択|トレースファイルが格納されているフォルダを選択します。"),
        17);
    actOutput = makeAction("actOutput", QStringLiteral("出力(&P)"),
                           QStringLiteral("表の結果を外部に出力します。"), 36);
    actExcel = makeAction("actExcel", QStringLiteral("エクセル出力"),
                          QStringLiteral("エクセル出力|実行結果をEXCELに出力します。"), 44);
    actCopy = makeAction("actCopy", QStringLiteral("クリップボード出力"),
                         QStringLiteral("クリップボード出力|実行結果をクリップボードにコピーします。"),
                         21);
    actExplan = makeAction(
        "actExplan", QStringLiteral("実行計画(&P)"),
        QStringLiteral("実行計画|トレース情報内で選択中のSQL文に対する実行計画を表示します。"), 89);
    actSQLCopy = makeAction(
        "actSQLCopy", QStringLiteral("SQL文をコピー(&C)"),
        QStringLiteral(
            "SQL文をコピー|トレース情報内で選択中のSQL文を、クリップボードにコピーします。"),
        21);
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"),
                         42);

    connect(actStartTrace, &QAction::triggered, this, [this] { actStartTraceExecute(); });
    connect(actEndTrace, &QAction::triggered, this, [this] { actEndTraceExecute(); });
    // Refresh goes through Reload, which checks the database and the table selection before
    // building.
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(actRefresh); });
    connect(actSelectFolder, &QAction::triggered, this, [this] { actSelectFolderExecute(); });
    connect(actOutput, &QAction::triggered, this, [this] { actOutputExecute(); });
    connect(actExcel, &QAction::triggered, this, [this] { actExcelExecute(); });
    connect(actCopy, &QAction::triggered, this, [this] { actCopyExecute(); });
    connect(actExplan, &QAction::triggered, this, [this] { actExplanExecute(); });
    connect(actSQLCopy, &QAction::triggered, this, [this] { actSQLCopyExecute(); });
    connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });
}

void TfrmSQLCRUD::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The commands, then the database box.
    tolCmd = CreateCommandBar();
    AddCommandButton(tolCmd, "btnStartTrace", actStartTrace);
    AddCommandButton(tolCmd, "btnEndTrace", actEndTrace);
    AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    // This button shows its own shorter text instead of the action's caption.
    AddCommandButton(tolCmd, "btnSelectFolder", actSelectFolder)->setText(QStringLiteral("選択(&D)"));
    btnOutput = AddCommandButton(tolCmd, "btnOutput", actOutput);
    AddCommandButton(tolCmd, "btnExit", actExit);
    auto *database = new TCrudDatabaseBox(this);
    database->setObjectName(QStringLiteral("cmbDBName"));
    database->setEditable(true);
    database->setMaxVisibleItems(20);
    database->setMinimumWidth(160);
    database->OnDropDown = [this] { cmbDBNameDropDown(); };
    cmbDBName = database;
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("　データベース"), cmbDBName));
    layout->addWidget(tolCmd);
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });
    // editingFinished also fires on focus loss; comparing with the value saved by the last
    // cmbDBNameChange reloads owners only when the name really changed.
    connect(cmbDBName->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (cmbDBName->Text() != cmbDBName->SavedValue())
            cmbDBNameChange();
    });

    // The start point and the literal option.
    auto *condition = new QWidget(this);
    condition->setObjectName(QStringLiteral("pnlCondition"));
    auto *row = new QHBoxLayout(condition);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(4);
    auto *lblFrom = new QLabel(QStringLiteral("対象トレースファイル更新日時"), condition);
    dtpFromDate = new QDateEdit(condition);
    dtpFromDate->setObjectName(QStringLiteral("dtpFromDate"));
    dtpFromDate->setCalendarPopup(true);
    dtpFromDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    dtpFromTime = new QTimeEdit(condition);
    dtpFromTime->setObjectName(QStringLiteral("dtpFromTime"));
    dtpFromTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lblFrom->setBuddy(dtpFromDate);
    auto *lblSession
        = new QLabel(QStringLiteral("( セッションの初回トレース開始またはセッション切断時刻 )"),
                     condition);
    chkPerseSQL = new QCheckBox(QStringLiteral("固定の数値・文字列情報を無視する"), condition);
    chkPerseSQL->setObjectName(QStringLiteral("chkPerseSQL"));
    // Literal normalisation is on by default; ReadTraceFile reads its state once per trace file.
    chkPerseSQL->setChecked(true);
    row->addWidget(lblFrom);
    row->addWidget(dtpFromDate);
    row->addWidget(dtpFromTime);
    row->addWidget(lblSession);
    row->addSpacing(12);
    row->addWidget(chkPerseSQL);
    row->addStretch(1);
    layout->addWidget(condition);

    // The owner and its tables at the left, the matrix at the right.
    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    auto *tables = new QWidget(splMain);
    tables->setObjectName(QStringLiteral("pnlTable"));
    auto *tableLayout = new QVBoxLayout(tables);
    tableLayout->setContentsMargins(2, 2, 0, 2);
    tableLayout->setSpacing(2);
    cmbOwner = new TdvComboBox(tables);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setEditable(false);
    cmbOwner->SetCharCase(ecUpperCase);
    auto *ownerRow = new QHBoxLayout;
    auto *lblOwner = new QLabel(QStringLiteral("所有者"), tables);
    lblOwner->setBuddy(cmbOwner);
    ownerRow->addWidget(lblOwner);
    ownerRow->addWidget(cmbOwner, 1);
    tableLayout->addLayout(ownerRow);
    lstTable = new QListWidget(tables);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    tableLayout->addWidget(lstTable, 1);
    connect(cmbOwner, &QComboBox::activated, this, [this] { cmbOwnerSelect(); });

    lstCRUD = new TdvListView(splMain);
    lstCRUD->setObjectName(QStringLiteral("lstCRUD"));
    lstCRUD->AddColumn(QStringLiteral("テーブル名"), 140);
    // Columns 1 to 4 hold the C, R, U and D marks and column 5 the statement, matching the five
    // sub items AddRow fills.
    for (const char *mark : {"C", "R", "U", "D"})
        lstCRUD->AddColumn(QString::fromLatin1(mark), 30, Qt::AlignHCenter);
    lstCRUD->AddColumn(QStringLiteral("SQL"), 300);
    lstCRUD->header()->setStretchLastSection(true);
    lstCRUD->setSelectionMode(QAbstractItemView::SingleSelection);
    lstCRUD->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstCRUD->SetRowSelect(true);
    lstCRUD->setContextMenuPolicy(Qt::CustomContextMenu);
    // Double-click opens the statement with its plan, the same as the context menu's explain
    // entry.
    connect(lstCRUD, &QTreeWidget::itemDoubleClicked, this, [this] { actExplanExecute(); });
    connect(lstCRUD, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(lstCRUD, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Item views report the request position in viewport coordinates, so it is mapped from the
        // viewport.
        popCRUD->popup(lstCRUD->viewport()->mapToGlobal(at));
    });
    splMain->addWidget(tables);
    splMain->addWidget(lstCRUD);
    // Only the matrix grows when the window is resized.
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({170, kDesignWidth - 170});
    layout->addWidget(splMain, 1);
}

void TfrmSQLCRUD::CreateMenus()
{
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    btnOutput->setMenu(popOutput);
    // Clicking the button runs actOutput, whose handler opens this same menu; the arrow opens it
    // directly.
    btnOutput->setPopupMode(QToolButton::MenuButtonPopup);

    popCRUD = new QMenu(this);
    popCRUD->setObjectName(QStringLiteral("popCRUD"));
    popCRUD->addAction(actExplan);
    popCRUD->addAction(actSQLCopy);

    // Created without a parent and handed to MergeMenu for the main window's menu bar.
    mnuCRUD = new QMenu(QStringLiteral("テーブルアクセス表(&O)"));
    mnuCRUD->setObjectName(QStringLiteral("mnuCRUD"));
    mnuCRUD->addAction(actStartTrace);
    mnuCRUD->addAction(actEndTrace);
    mnuCRUD->addSeparator();
    mnuCRUD->addAction(actRefresh);
    mnuCRUD->addAction(actSelectFolder);
    mnuCRUD->addSeparator();
    mnuCRUD->addAction(actExcel);
    mnuCRUD->addAction(actSQLCopy);
    MergeMenu(mnuCRUD);
}

void TfrmSQLCRUD::UpdateActions()
{
    // Output needs at least one row; explain and SQL copy need a selected row, whose fifth sub
    // item holds the statement.
    const bool filled = lstCRUD->Count() > 0;
    actOutput->setEnabled(filled);
    actExcel->setEnabled(filled);
    actCopy->setEnabled(filled);
    const bool selected = lstCRUD->Selected() != nullptr;
    actExplan->setEnabled(selected);
    actSQLCopy->setEnabled(selected);
}

void TfrmSQLCRUD::FirstShow()
{
    // Command buttons get a common minimum width once, when the window first shows.
    for (QToolButton *button : std::as_const(CommandButtons))
        button->setMinimumWidth(78);
}

void TfrmSQLCRUD::SetCaptions()
{
    TfrmObject *browser = Browser();
    // With no browser the captions keep their previous text.
    if (!browser)
        return;
    setWindowTitle(Prefix + browser->MakeConnCaption(QString(), QString(), true));
    SetTaskCaption(browser->MakeConnCaption(QString(), QString(), false));
}

// ---------------------------------------------------------------- database, owner, tables

void TfrmSQLCRUD::cmbDBNameDropDown()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    // The typed text is kept and written back after the refill, since clear() would drop it.
    const QString text = cmbDBName->Text();
    QStringList databases;
    try {
        browser->GetDatabaseList(databases);
    } catch (const Exception &) {
        // A failed list read returns before clearing, so the old items stay.
        return;
    }
    // Blocks the box's signals while the list is rebuilt, so the refill triggers no database
    // change.
    const QSignalBlocker block(cmbDBName);
    cmbDBName->clear();
    cmbDBName->addItems(databases);
    cmbDBName->setEditText(text);
}

void TfrmSQLCRUD::cmbDBNameChange()
{
    SetCaptions();
    // Saved here so the editingFinished check compares against the name just applied.
    cmbDBName->SaveValue();
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const QSignalBlocker block(cmbOwner);
    cmbOwner->clear();
    lstTable->clear();
    try {
        QStringList owners;
        browser->GetUserList(owners, cmbDBName->Text(), false);
        cmbOwner->addItems(owners);
        // findText gives -1 when there is no owner "dbo"; the box then has no current item,
        // currentText is empty and LoadTables adds nothing, leaving only the "*" entry.
        cmbOwner->setCurrentIndex(cmbOwner->findText(QStringLiteral("dbo")));
        cmbOwnerSelect();
    } catch (const Exception &) {
        // The owners and tables of a database that cannot be read stay empty.
    }
}

void TfrmSQLCRUD::cmbOwnerSelect()
{
    lstTable->clear();
    // The guard inserts the checked "*" entry at the top after LoadTables, also when LoadTables
    // throws, so the list always starts with it.
    const auto addAll = qScopeGuard([this] {
        auto *all = new QListWidgetItem(kAllTables);
        all->setFlags(all->flags() | Qt::ItemIsUserCheckable);
        all->setCheckState(Qt::Checked);
        lstTable->insertItem(0, all);
    });
    LoadTables(cmbDBName->Text(), cmbOwner->currentText());
}

void TfrmSQLCRUD::LoadTables(const QString &database, const QString &owner)
{
    TfrmObject *browser = Browser();
    // An empty owner means no current owner, so no tables are listed.
    if (!browser || owner.isEmpty())
        return;
    QStringList names;
    browser->GetObjectNameList(names, database, QStringLiteral("TABLE"), owner);
    for (const QString &name : std::as_const(names)) {
        auto *item = new QListWidgetItem(name, lstTable);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Tables start unchecked; with "*" checked by default, every table is taken.
        item->setCheckState(Qt::Unchecked);
    }
}

QStringList TfrmSQLCRUD::CheckedTables() const
{
    QStringList tables;
    // Includes "*" when it is checked, so the result is non-empty whenever "*" is on.
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->checkState() == Qt::Checked)
            tables << lstTable->item(i)->text();
    return tables;
}

// ---------------------------------------------------------------- the matrix

void TfrmSQLCRUD::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // Both checks end with the silent abort after the warning, so the matrix is neither cleared
    // nor rebuilt.
    if (cmbDBName->IsEmpty()) {
        ShowMessageBox(QStringLiteral("データベースを選択して下さい。"), MB_OK | MB_ICONWARNING);
        cmbDBName->setFocus();
        throw EAbort();
    }
    if (CheckedTables().isEmpty()) {
        ShowMessageBox(QStringLiteral("対象テーブルを選択して下さい。"), MB_OK | MB_ICONWARNING);
        throw EAbort();
    }
    TWaitCursor wait;
    // A QTimeEdit holds a full date-time; giving it the date edit's day makes its dateTime carry
    // the whole start point.
    dtpFromTime->setDate(dtpFromDate->date());
    BuildMatrix();
}

void TfrmSQLCRUD::AddRow(const TCrudRow &row)
{
    // Sub items 0 to 3 are the C, R, U and D columns and 4 the statement; only row.Column gets the
    // mark. Example: Column 2 with mark "*" gives "", "", "*", "", SQL.
    QStringList subItems{QString(), QString(), QString(), QString(), row.SQL};
    subItems[row.Column] = row.Mark;
    lstCRUD->AddItem(row.Table, -1, subItems);
}

bool TfrmSQLCRUD::PlanStatement(const QString &statement, const QStringList &selected)
{
    // The query is reused for every statement, so it is closed and reset before each one.
    qryPlan->close();
    qryPlan->setParamCheck(false);
    qryPlan->clearParams();
    qryPlan->setSQL(statement);
    try {
        qryPlan->open();
    } catch (const Exception &) {
        return true; // a statement the server cannot plan is left out
    }
    // Closes the plan result on every return path below.
    const auto close = qScopeGuard([this] { qryPlan->close(); });
    QStringList columns;
    for (int i = 0; i < qryPlan->fieldCount(); ++i)
        columns << qryPlan->field(i).fieldName();
    // The column layout is checked before any positional read; a different layout makes
    // BuildMatrix stop.
    if (!IsShowplanLayout(columns))
        return false;
    QList<TCrudPlanRow> plan;
    try {
        // PhysicalOp is read by name, the other three by their checked positions 0, 7 and 15.
        Field &physicalOp = qryPlan->fieldByName(QStringLiteral("PhysicalOp"));
        for (; !qryPlan->eof(); qryPlan->next())
            plan << TCrudPlanRow{qryPlan->field(0).asString(), physicalOp.asString(),
                                 qryPlan->field(7).asString(), qryPlan->field(15).asString()};
    } catch (const Exception &) {
        // The rows read so far count.
    }
    for (const TCrudRow &row : PlanMatrixRows(statement, plan, selected))
        AddRow(row);
    return true;
}

void TfrmSQLCRUD::SendShowplanOff()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    try {
        // Failures are ignored because this runs from BuildMatrix's exit guard, also while an
        // exception is leaving it.
        browser->ExecSQL(QStringLiteral("set showplan_all off"));
    } catch (const std::exception &) {
    }
}

void TfrmSQLCRUD::BuildMatrix()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    QStringList statements;
    // Shared by all trace files, so a statement recorded in several files is planned once.
    QSet<QString> seen;
    // Stays empty when "*" is checked, which PlanMatrixRows takes as every table.
    QStringList selected;
    const QStringList files = TraceFilesToRead();
    TWaitCursor wait;
    if (frmMain)
        frmMain->ShowProgress(0, 0);
    // Painting is off while rows are added; the guard turns it back on.
    lstCRUD->setUpdatesEnabled(false);
    lstCRUD->clear();
    TdvEscapeWatch watch;
    // Runs on every exit, aborts and errors included: repaint, command states, object count and
    // showplan off.
    const auto finish = qScopeGuard([this] {
        lstCRUD->setUpdatesEnabled(true);
        UpdateActions();
        if (frmMain)
            frmMain->ShowObjectCount();
        SendShowplanOff();
    });

    for (const QString &file : files)
        ReadTraceFile(file, statements, seen);

    // With "*" checked, the table list is reloaded and selected stays empty; otherwise only the
    // checked names are passed on.
    if (lstTable->count() > 0 && lstTable->item(0)->text() == kAllTables
        && lstTable->item(0)->checkState() == Qt::Checked)
        cmbOwnerSelect();
    else
        selected = CheckedTables();

    // The database is switched before showplan is turned on; under SHOWPLAN_ALL the server returns
    // plans instead of running statements, so planning changes no data.
    browser->ExecSQL(browser->UseDatabaseSQL(cmbDBName->Text()));
    browser->ExecSQL(QStringLiteral("set showplan_all on"));
    for (const QString &statement : std::as_const(statements)) {
        // Escape is checked before each statement; after the message and silent abort, the rows
        // added so far stay in the list.
        if (EscapePressed()) {
            ShowMessageBox(QStringLiteral("処理を中断します。"), MB_OK | MB_ICONWARNING);
            throw EAbort();
        }
        // A result that is not a plan stops the whole build with an error.
        if (!PlanStatement(statement, selected))
            throw Exception(QStringLiteral(
                "実行計画ではない結果が返されたため、テーブルアクセス表の作成を中止しました。"));
    }
    // Sorting happens only after every statement has been planned.
    lstCRUD->Sort();
}

void TfrmSQLCRUD::ReadTraceFile(const QString &path, QStringList &statements, QSet<QString> &seen)
{
    // Escape is also checked once per file, before its query runs.
    if (EscapePressed()) {
        ShowMessageBox(QStringLiteral("処理を中断します。"), MB_OK | MB_ICONWARNING);
        throw EAbort();
    }
    qryTrace->close();
    qryTrace->setParamCheck(false);
    qryTrace->clearParams();
    // The trace file is read through a server-side query built from its path and the database
    // name.
    qryTrace->setSQL(TraceStatementSQL(path, cmbDBName->Text()));
    qryTrace->open();
    const auto close = qScopeGuard([this] { qryTrace->close(); });
    // Read once, so the whole file uses one setting.
    const bool normalize = chkPerseSQL->isChecked();
    for (; !qryTrace->eof(); qryTrace->next())
        CollectStatement(statements, seen, qryTrace->field(0).asString(), normalize);
}

// ---------------------------------------------------------------- row commands

void TfrmSQLCRUD::actSQLCopyExecute()
{
    // Sub item 4 is the statement column.
    if (TdvListItem *item = lstCRUD->Selected())
        QApplication::clipboard()->setText(item->SubItem(4));
}

void TfrmSQLCRUD::actExplanExecute()
{
    TdvListItem *item = lstCRUD->Selected();
    TfrmObject *browser = Browser();
    if (!item || !browser)
        return;
    // A new SQL window on the same connection gets the statement, switches to explain mode and
    // executes, so it shows the plan.
    TfrmSQL *sql = TfrmSQL::Create(browser);
    sql->txtSQL->setText(item->SubItem(4));
    sql->btnExplan->setChecked(true);
    sql->btnExplanClick();
    sql->actExecExecute(this);
}

void TfrmSQLCRUD::actOutputExecute()
{
    // Opens the output menu under the button.
    btnOutput->showMenu();
}

void TfrmSQLCRUD::actExitExecute()
{
    // Closes the frame that holds this form, not just the form.
    Frame()->close();
}

// ---------------------------------------------------------------- window operations

void TfrmSQLCRUD::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    TfrmObject *browser = Browser();
    bool listed = false;
    // The window stays open only while its browser is still one of the main window's connection
    // entries; without a main window or browser, it closes.
    if (frmMain && browser)
        for (int i = 0; i < frmMain->cmbDBName->count(); ++i)
            listed = listed || frmMain->cmbDBName->itemData(i).value<QObject *>() == browser;
    if (!listed)
        Frame()->close();
}

void TfrmSQLCRUD::LoadLayout()
{
    // Load and save use the same key, so sizes saved on close come back on the next open.
    LoadFrameLayout(kLayoutKey);
}

void TfrmSQLCRUD::SaveLayout()
{
    SaveFrameLayout(kLayoutKey);
}
