/*
 * A window drives a server-side trace and lists its events. Create opens the window for an object
 * list window's connection, binds it to that browser and sets the start point to today at
 * midnight. Start and stop go to the Trace member with the current browser, and an accepted close
 * stops the trace silently. Reload lists the trace files updated since the pickers' date and time
 * and runs one event query per file into lstTrace. The selected row's TextData feeds the clipboard
 * copy, the SQL window's plan run and the index adviser, while the whole list goes to a workbook
 * or to clipboard text.
 */
#include "fsqlcatch.h"

#include "sqlwindowparts.h"

#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/dvlistoutput.h"
#include "mainwin/dvtoolwindows.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QScopeGuard>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kLayoutKey = QStringLiteral("SQLCATCH");
constexpr int kIcon = 105;

// Each entry gives a list column's caption, its pixel width and whether it aligns right.
// LoadTraceFile places query fields 1 to 16 under these columns by position, so this order must
// match the event query's column order.
const struct
{
    const char *caption;
    int width;
    bool right;
} kColumns[] = {{"EventClass", 150, false},     {"TextData", 250, false},
                {"ApplicationName", 120, false}, {"NTUserName", 90, false},
                {"LoginName", 80, false},       {"CPU", 50, true},
                {"Reads", 50, true},            {"Writes", 70, true},
                {"Duration", 80, true},         {"ClientProcessID", 130, true},
                {"SPID", 60, true},             {"Error", 70, false},
                {"DataBaseName", 120, false},   {"StartTime", 70, false},
                {"EndTime", 70, false},         {"BinaryData", 120, false}};
// The count is 16, so each row has a caption and fifteen sub-items. Error is entry 11 here and
// sub-item 10, because the caption takes column 0.
constexpr int kColumnCount = int(std::size(kColumns));
// The sub-item of the Error column (the caption is column 0).
constexpr int kErrorSubItem = 10;

} // namespace

const QString TfrmSQLCatch::Prefix = QStringLiteral("SQLキャッチ - ");

const QStringList &TfrmSQLCatch::ColumnCaptions()
{
    // The list is built once, on the first call, and every later caller shares it.
    static const QStringList captions = [] {
        QStringList list;
        for (const auto &column : kColumns)
            list << QString::fromLatin1(column.caption);
        return list;
    }();
    return captions;
}

QString TfrmSQLCatch::ErrorText(const QString &error)
{
    // Only the exact text "0" is replaced; a value such as "00" or " 0" passes through unchanged.
    return error == QLatin1String("0") ? QStringLiteral("0 - OK") : error;
}

TfrmSQLCatch *TfrmSQLCatch::Create(TfrmObject *owner)
{
    // Without an object window that has a data module there is no connection to trace, so the
    // opening is aborted.
    if (!owner || !owner->DataModule)
        throw EAbort();
    return OpenUnique<TfrmSQLCatch>(
        Prefix + owner->MakeConnCaption(QString(), QString(), true),
        [] { return new TfrmSQLCatch(); },
        [owner](TfrmSQLCatch *form) {
            form->SetBrowser(owner);
            form->CreateTaskButton();
            form->SetCaptions();
            form->UpdateIcon(kIcon);
            // The folder selection runs here only while no trace folder is set.
            if (TraceFolder().isEmpty())
                SelectTraceFolder(form);
            form->dtpFromDate->setDate(QDate::currentDate());
            // Today at 00:00:00 is the default start point, so the first listing covers the files
            // updated today.
            form->dtpFromTime->setTime(QTime(0, 0));
            FillConnectionCombo(form->cmbDBName, owner);
            // This applies the combo's selected connection at once, rebinding the browser and the
            // captions; with no selection it returns and keeps the owner.
            form->cmbDBNameChange();
            form->Trace.TraceStatus = 0;
        });
}

TfrmSQLCatch::TfrmSQLCatch()
    : TdvForm(frmMain)
{
    setObjectName(QStringLiteral("frmSQLCatch"));
    setWindowTitle(QStringLiteral("SQLキャッチ"));
    SetHelpContext(this, 51200);
    // CreateControls places these action pointers on the toolbars and menus, so the actions must
    // exist first; in the reverse order the controls would be given null pointers.
    CreateActions();
    CreateControls();
    if (frmMain)
        PlaceInMainWindow(780, 420);
    else
        resize(780, 420);
    Setup();
    // The list is still empty here, so the output and statement commands start disabled.
    UpdateActions();
}

void TfrmSQLCatch::CreateActions()
{
    const auto makeAction = [this](const char *name, const QString &caption, const QString &hint,
                                   int image) {
        return CreateWindowAction(this, name, caption, hint, image);
    };
    actStartTrace = makeAction("actStartTrace", QStringLiteral("開始(&S)"),
                               QStringLiteral("トレースを開始します。"), 108);
    actEndTrace = makeAction("actEndTrace", QStringLiteral("停止(&E)"),
                             QStringLiteral("トレースを終了します。"), 109);
    actRefresh = makeAction("actRefresh", QStringLiteral("表示(&V)"),
                            QStringLiteral("トレース結果を表示します。"), 86);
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
        QStringLiteral("SQL文をコピー|トレース情報内で選択中のSQL文を、クリップボードにコピーします。"),
        21);
    actIndexAdviser = makeAction(
        "actIndexAdviser", QStringLiteral("インデックスアドバイザ(&I)"),
        QStringLiteral("インデックスアドバイザ|使用されているインデックスを調べ、最適なインデックスを作成します。"),
        -1);
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"),
                         42);

    connect(actStartTrace, &QAction::triggered, this, [this] { actStartTraceExecute(); });
    // The stop command runs frmdebu, which stops the trace.
    connect(actEndTrace, &QAction::triggered, this, [this] { frmdebu(); });
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    connect(actSelectFolder, &QAction::triggered, this, [this] { actSelectFolderExecute(); });
    connect(actOutput, &QAction::triggered, this, [this] { actOutputExecute(); });
    connect(actExcel, &QAction::triggered, this, [this] { actExcelExecute(); });
    connect(actCopy, &QAction::triggered, this, [this] { actCopyExecute(); });
    connect(actExplan, &QAction::triggered, this, [this] { actExplanExecute(); });
    connect(actSQLCopy, &QAction::triggered, this, [this] { actSQLCopyExecute(); });
    connect(actIndexAdviser, &QAction::triggered, this, [this] { actIndexAdviserExecute(); });
    connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });
}

void TfrmSQLCatch::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);

    tolCmd = CreateCommandBar();
    AddCommandButton(tolCmd, "btnStartTrace", actStartTrace);
    AddCommandButton(tolCmd, "btnEndTrace", actEndTrace);
    AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    // The folder button shows its own shorter text instead of the action's caption.
    AddCommandButton(tolCmd, "btnSelectFolder", actSelectFolder)
        ->setText(QStringLiteral("選択(&D)"));
    btnOutput = AddCommandButton(tolCmd, "btnOutput", actOutput);
    btnOutput->setMenu(popOutput);
    // Clicking the main part of the button triggers actOutput, which opens the same menu below the
    // button; the arrow opens popOutput directly.
    btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
    AddCommandButton(tolCmd, "btnExit", actExit);
    layout->addWidget(tolCmd);

    // The start point of the listing.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlFrom"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 3, 2, 3);
    barLayout->setSpacing(4);
    auto *label = new QLabel(QStringLiteral("対象トレースファイル更新日時"), bar);
    dtpFromDate = new QDateEdit(bar);
    dtpFromDate->setObjectName(QStringLiteral("dtpFromDate"));
    dtpFromDate->setCalendarPopup(true);
    dtpFromDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    dtpFromTime = new QTimeEdit(bar);
    dtpFromTime->setObjectName(QStringLiteral("dtpFromTime"));
    dtpFromTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    label->setBuddy(dtpFromDate);
    cmbDBName = new QComboBox(bar);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    // The combo stays hidden, but it still holds the connection list that cmbDBNameChange and
    // DBChange read.
    cmbDBName->setVisible(false);
    // activated fires only on a user's choice and not on index changes made in code, so Create
    // calls cmbDBNameChange itself after filling the combo.
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });
    barLayout->addWidget(label);
    barLayout->addWidget(dtpFromDate);
    barLayout->addWidget(dtpFromTime);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    auto *body = new QWidget(this);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    tolList = new QToolBar(body);
    tolList->setObjectName(QStringLiteral("tolList"));
    tolList->setOrientation(Qt::Vertical);
    tolList->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tolList->addAction(actExplan);
    tolList->addAction(actSQLCopy);
    bodyLayout->addWidget(tolList);

    lstTrace = new TdvListView(body);
    lstTrace->setObjectName(QStringLiteral("lstTrace"));
    // List column i holds kColumns[i]: the item caption is column 0, and sub-item n is column n+1.
    for (const auto &column : kColumns)
        lstTrace->AddColumn(QString::fromLatin1(column.caption), column.width,
                            column.right ? Qt::AlignRight : Qt::AlignLeft);
    lstTrace->SetRowSelect(true);
    lstTrace->SetSortColumn(0);
    lstTrace->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With single selection, Selected() yields at most the one row that the statement commands act
    // on.
    lstTrace->setSelectionMode(QAbstractItemView::SingleSelection);
    lstTrace->setContextMenuPolicy(Qt::CustomContextMenu);
    popTrace = new QMenu(this);
    popTrace->setObjectName(QStringLiteral("popTrace"));
    popTrace->addAction(actExplan);
    popTrace->addAction(actSQLCopy);
    popTrace->addAction(actIndexAdviser);
    connect(lstTrace, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        // Refreshing the states before the popup keeps the plan and copy entries in step with the
        // current selection.
        UpdateActions();
        popTrace->popup(lstTrace->viewport()->mapToGlobal(point));
    });
    // Double-clicking a row plans its statement, the same as the plan command.
    connect(lstTrace, &QTreeWidget::itemDoubleClicked, this, [this] { actExplanExecute(); });
    connect(lstTrace, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    bodyLayout->addWidget(lstTrace, 1);
    layout->addWidget(body, 1);

    mnuSQLCatch = new QMenu(QStringLiteral("SQLキャッチ(&O)"), this);
    mnuSQLCatch->setObjectName(QStringLiteral("mnuSQLCatch"));
    mnuSQLCatch->addAction(actStartTrace);
    mnuSQLCatch->addAction(actEndTrace);
    mnuSQLCatch->addSeparator();
    mnuSQLCatch->addAction(actRefresh);
    mnuSQLCatch->addAction(actSelectFolder);
    mnuSQLCatch->addSeparator();
    mnuSQLCatch->addAction(actSQLCopy);
    MergeMenu(mnuSQLCatch);
}

void TfrmSQLCatch::SetCaptions()
{
    TfrmObject *browser = Browser();
    // Without a connection the captions are left unchanged.
    if (!browser || !browser->DataModule)
        return;
    setWindowTitle(Prefix + browser->MakeConnCaption(QString(), QString(), true));
    SetTaskCaption(browser->MakeConnCaption(QString(), QString(), false));
}

void TfrmSQLCatch::UpdateActions()
{
    const bool rows = lstTrace->Count() > 0;
    const bool selected = lstTrace->Selected() != nullptr;
    actOutput->setEnabled(rows);
    actExcel->setEnabled(rows);
    actCopy->setEnabled(rows);
    actExplan->setEnabled(selected);
    actSQLCopy->setEnabled(selected);
}

void TfrmSQLCatch::cmbDBNameChange()
{
    // A null result means no usable selection; the window then keeps its current connection.
    TfrmObject *browser = SelectedConnection(cmbDBName);
    if (!browser)
        return;
    SetBrowser(browser);
    SetCaptions();
}

void TfrmSQLCatch::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    // When the refill fails, Browser() is not checked; either failure closes the window's frame,
    // so the window does not outlive its connection.
    if (!RefillConnectionCombo(cmbDBName, Browser()) || !Browser())
        Frame()->close();
}

void TfrmSQLCatch::LoadLayout()
{
    // Loading and saving use the same key, so a saved layout is found again on the next load.
    LoadFrameLayout(kLayoutKey);
}

void TfrmSQLCatch::SaveLayout()
{
    SaveFrameLayout(kLayoutKey);
}

// --- Trace -----------------------------------------------------------------------------------

void TfrmSQLCatch::actStartTraceExecute()
{
    Trace.Start(Browser());
}

void TfrmSQLCatch::frmdebu()
{
    Trace.Stop(Browser());
}

void TfrmSQLCatch::actSelectFolderExecute()
{
    SelectTraceFolder(this);
}

void TfrmSQLCatch::closeEvent(QCloseEvent *event)
{
    // The base handler decides first, and the trace is stopped only when the close was accepted; a
    // refused close leaves the trace running.
    TdvForm::closeEvent(event);
    if (event->isAccepted())
        FormClose();
}

void TfrmSQLCatch::FormClose()
{
    Trace.StopSilently(Browser());
}

// --- Listing ---------------------------------------------------------------------------------

void TfrmSQLCatch::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // The wait object lives until LoadTrace returns.
    TWaitCursor wait;
    LoadTrace();
}

void TfrmSQLCatch::LoadTrace()
{
    // The guard refreshes the command states and the main window's count on every exit, including
    // the early return when nothing is found and an exception thrown by a file's query.
    const auto restore = qScopeGuard([this] {
        UpdateActions();
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    // The start point: the date picker's date at the time picker's time of day.
    const TdvTraceListing listing = ListTraceFiles(
        this, TraceStartPoint(dtpFromDate->date(), dtpFromTime->time()));
    // When no files are found, the list keeps its previous rows.
    if (!listing.Found)
        return;
    lstTrace->setUpdatesEnabled(false);
    // This guard is created only after painting is turned off, and it turns painting back on even
    // if a query throws part way through.
    const auto update = qScopeGuard([this] { lstTrace->setUpdatesEnabled(true); });
    // The list is cleared only after the listing succeeds; rows from all files then accumulate in
    // the order of listing.Files.
    lstTrace->clear();
    for (const TdvTraceFile &file : listing.Files)
        LoadTraceFile(file.ServerPath);
}

void TfrmSQLCatch::LoadTraceFile(const QString &serverPath)
{
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    TdvSQLQuery query;
    query.setConnection(browser->DataModule->Connection);
    query.setParamCheck(false);
    query.setSQL(TraceEventListSQL(serverPath, browser->ServerVersion));
    query.open();
    // The query is closed on every exit from the loop, including one caused by an exception.
    const auto close = qScopeGuard([&query] { query.close(); });
    for (; !query.eof(); query.next()) {
        // Column 0 is the event id, 1 its name, then the trace columns from TextData on.
        QStringList subItems;
        // Fields 2 to 16 give fifteen sub-items from TextData to BinaryData; for example, field 2
        // becomes sub-item 0, the statement that SelectedText returns.
        for (int i = 2; i <= kColumnCount; ++i)
            subItems << query.field(i).asString();
        // Sub-item 10 comes from field 12, the Error column, so a value of "0" is shown as "0 -
        // OK".
        subItems[kErrorSubItem] = ErrorText(subItems[kErrorSubItem]);
        // Field 1, the event name, becomes the caption in the EventClass column.
        lstTrace->AddItem(query.field(1).asString(), -1, subItems);
    }
}

// --- Statement commands ------------------------------------------------------------------------

QString TfrmSQLCatch::SelectedText() const
{
    const TdvListItem *item = lstTrace->Selected();
    // Sub-item 0 is the TextData column; the result is empty when no row is selected.
    return item ? item->SubItem(0) : QString();
}

void TfrmSQLCatch::actSQLCopyExecute()
{
    if (!lstTrace->Selected())
        return;
    QApplication::clipboard()->setText(SelectedText());
}

void TfrmSQLCatch::actExplanExecute()
{
    if (!lstTrace->Selected())
        return;
    // When the SQL window cannot be opened, nothing happens.
    QWidget *window = OpenToolWindow(QStringLiteral("TfrmSQL"), Browser());
    if (!window)
        return;
    auto *editor = window->findChild<TdvMemo *>(QStringLiteral("txtSQL"));
    auto *plan = window->findChild<QToolButton *>(QStringLiteral("btnExplan"));
    // The children are found by object name, so if those names change in the SQL window, this
    // command quietly does nothing.
    if (!editor || !plan)
        return;
    editor->setText(SelectedText());
    // The statement is set and the plan button checked before the two slots are invoked by name,
    // so the run that follows uses plan mode on this text. If a slot of that name does not exist,
    // invokeMethod returns false and the step is skipped.
    plan->setChecked(true);
    QMetaObject::invokeMethod(window, "btnExplanClick");
    QMetaObject::invokeMethod(window, "actExecExecute", Q_ARG(QObject *, this));
}

void TfrmSQLCatch::actIndexAdviserExecute()
{
    if (!lstTrace->Selected())
        return;
    QWidget *window = OpenToolWindow(QStringLiteral("TfrmIndexAdviser"), Browser());
    if (!window)
        return;
    auto *editor = window->findChild<TdvMemo *>(QStringLiteral("txtSQL"));
    // The statement is handed over only when the adviser window has a txtSQL editor; otherwise
    // nothing runs.
    if (!editor)
        return;
    editor->setText(SelectedText());
    QMetaObject::invokeMethod(window, "actExecExecute", Q_ARG(QObject *, this));
}

// --- Outputs -----------------------------------------------------------------------------------

void TfrmSQLCatch::actOutputExecute()
{
    // This also guards direct calls made while the list is empty.
    if (!actOutput->isEnabled())
        return;
    // The menu opens at the bottom-left corner of the output button.
    popOutput->popup(btnOutput->mapToGlobal(QPoint(0, btnOutput->height())));
}

QString TfrmSQLCatch::ListText(const QString &separator) const
{
    QString text;
    const int count = lstTrace->Count();
    for (int row = 0; row < count; ++row) {
        // A pending Escape ends the loop, and the rows built so far are returned; actCopyExecute
        // then puts that partial text on the clipboard.
        if (EscapePressed())
            break;
        if (frmMain)
            frmMain->ShowProgress(row, count);
        const TdvListItem *item = lstTrace->Item(row);
        text += OneLineCell(item->Caption());
        // For each row, kColumnCount - 1 = 15 sub-items follow the caption, giving 16 cells joined
        // by 15 separators.
        for (int i = 0; i < kColumnCount - 1; ++i)
            text += separator + OneLineCell(item->SubItem(i));
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TfrmSQLCatch::actCopyExecute()
{
    QString separator;
    // If the separator question is cancelled, nothing is copied and the clipboard is left
    // untouched.
    if (!AskPasteSeparator(separator))
        return;
    const auto status = qScopeGuard([] {
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    QClipboard *clipboard = QApplication::clipboard();
    // The clipboard stays empty while the text is built, and it holds only the partial text if
    // Escape stops the build.
    clipboard->clear();
    QString text;
    {
        // The watch lives only while the text is built; it ends before the clipboard is written
        // and the message is shown.
        TdvEscapeWatch watch;
        text = ListText(separator);
    }
    clipboard->setText(text);
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmSQLCatch::actExcelExecute()
{
    // The first row holds the captions. mid(0, 15) yields fewer cells for a row with fewer
    // sub-items. Unlike ListText, this loop has no Escape check and shows no progress.
    QList<QStringList> rows{ColumnCaptions()};
    for (int row = 0; row < lstTrace->Count(); ++row) {
        const TdvListItem *item = lstTrace->Item(row);
        rows << (QStringList{item->Caption()} + item->SubItems().mid(0, kColumnCount - 1));
    }
    ExcelListOutput(this, QStringLiteral("SQLCATCH"), rows);
}

void TfrmSQLCatch::actExitExecute()
{
    // This closes the frame, just as DBChange does when the connection goes.
    Frame()->close();
}
