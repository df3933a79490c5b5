/*
 * The filegroup information window. Two tabs, filegroups and files, share one list view that moves
 * to the active page, and each page keeps its own column definitions, whose widths and visibility
 * are stored in the registry. Reload rebuilds the columns from the active definitions and records
 * in m_shownRows which definition each shown column came from. It then reads the rows, storing
 * each row's full value list on its item so that commands can read values whose columns are
 * hidden. The default, read-only, online, offline, shrink and delete commands commit any open
 * transaction, run their statements, restart the automatic transaction through a scope guard and
 * reload. Create and open go to TfrmTBS windows.
 */
#include "fstorage.h"

#include "dvmonitor.h"
#include "dvservertask.h"
#include "dvstorage.h"
#include "ftbs.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "mainwin/fscriptoption.h"

#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Definition indexes of the "使用率" column: 4 among the nine filegroup definitions and 7 among the
// ten file definitions. Reload marks the header of that column for bar drawing.
constexpr int UsageRowGroups = 4;
constexpr int UsageRowFiles = 7;
// In ReadGroups' value list, index 6 is the default mark and index 7 the IsReadOnly mark, "*" or
// empty.
constexpr int ReadOnlyRow = 7; // of the filegroup values
// ValuesRole holds the full value list on column 0 of an item. UsageRole, on the header, flags the
// bar column.
constexpr int ValuesRole = Qt::UserRole + 1;
constexpr int UsageRole = Qt::UserRole + 2; // a list column's value: the ratio of a bar

// The cells of the list as the monitors draw them; the usage column as a bar.
class TStorageItemDelegate : public TMonitorItemDelegate
{
public:
    using TMonitorItemDelegate::TMonitorItemDelegate;
    // Column 0 goes to the plain styled delegate, and unflagged columns go to the monitor
    // delegate. A flagged cell parses its ratio from the display text. Example: ratio 0.25 in a
    // cell 200 wide fills trunc(50.0) = 50 pixels, and text that does not parse fills 0.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const auto *list = qobject_cast<const TdvListView *>(parent());
        if (index.column() == 0) {
            // The caption beside its image.
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        if (!list || !list->headerItem()->data(index.column(), UsageRole).toBool()) {
            TMonitorItemDelegate::paint(painter, option, index);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect,
                          option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        bool ok = false;
        const double ratio = index.data(Qt::DisplayRole).toString().toDouble(&ok);
        const int filled = ok ? int(std::trunc(ratio * option.rect.width())) : 0;
        DrawUsageBar(*painter, option.rect, 2, 4, filled);
    }
};

// Maps a definition's alignment code: 1 right (the sizes), 2 centred (the marks), and anything
// else left.
Qt::Alignment AlignmentOf(int align)
{
    return align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

void ShowError(const std::exception &error)
{
    ShowExceptionMessage(error);
}

} // namespace

const QString TfrmStorage::Prefix = QStringLiteral("ファイルグループ情報 - ");

// The nine definitions follow the order of the nine values that ReadGroups passes to AddRow. Each
// gives a caption, a width, an alignment code and visibility.
const QList<TdvListColumn> TfrmStorage::FileGroupColumns = {
    {QStringLiteral("ファイルグループ名"), 160, 0, true},
    {QStringLiteral("サイズ"), 90, 1, true},
    {QStringLiteral("最大値"), 90, 1, true},
    {QStringLiteral("使用済"), 90, 1, true},
    {QStringLiteral("使用率"), 200, 1, true},
    {QStringLiteral("未使用"), 90, 1, true},
    {QStringLiteral("既定値"), 90, 2, true},
    {QStringLiteral("読取専用"), 90, 2, true},
    {QStringLiteral("ファイル数"), 90, 1, true},
};

// The ten definitions follow the order of the ten values that ReadFiles passes to AddRow.
const QList<TdvListColumn> TfrmStorage::FileColumns = {
    {QStringLiteral("論理名"), 110, 0, true},
    {QStringLiteral("ファイル名"), 200, 0, true},
    {QStringLiteral("種類"), 110, 0, true},
    {QStringLiteral("ファイルグループ名"), 110, 0, true},
    {QStringLiteral("サイズ"), 90, 1, true},
    {QStringLiteral("最大値"), 90, 1, true},
    {QStringLiteral("使用済"), 90, 1, true},
    {QStringLiteral("使用率"), 200, 1, true},
    {QStringLiteral("未使用"), 90, 1, true},
    {QStringLiteral("状態"), 80, 0, true},
};

// Returns empty, which aborts the script, when the parent is not this window, has no browser, or
// the option dialog is refused. In per-object mode the path is a folder and gets a trailing "/" so
// file names can be appended. In one-script mode it names the file itself.
std::function<QString(QWidget *)> TfrmStorage::AskScriptTarget = [](QWidget *parent) {
    auto *list = qobject_cast<TfrmStorage *>(parent);
    QString path;
    QString nameTable;
    if (!list || !list->Browser() || !TfrmScriptOption::Execute(list->Browser(), path, nameTable))
        return QString();
    if (!ScriptOption.OneScript && !path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
};

// --- Construction --------------------------------------------------------------------------------

TfrmStorage::TfrmStorage()
    : GroupColumns(FileGroupColumns)
    , FileColumnDefs(FileColumns)
{
    // GroupColumns and FileColumnDefs start as copies of the static definitions, so this window's
    // widths and visibility change only those copies.
    CreateControls();
    PlaceInMainWindow(932, 238);
    Setup();
    MergeMenu(mnuStorage);
}

// Without a browser, its data module or the main window, the opening ends with the silent abort.
// Otherwise one window per connection caption is opened and started on the given database.
TfrmStorage *TfrmStorage::Create(TfrmObject *browser, const QString &database)
{
    if (!browser || !browser->DataModule || !frmMain)
        throw EAbort();
    return OpenUnique<TfrmStorage>(
        Prefix + ConnectionCaption(browser), [] { return new TfrmStorage(); },
        [&](TfrmStorage *form) { form->Start(browser, database); });
}

void TfrmStorage::CreateControls()
{
    setObjectName(QStringLiteral("frmStorage"));
    setWindowTitle(QStringLiteral("ファイルグループ情報"));
    SetHelpContext(this, 40500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // An image of -1 gives an action without an icon. Each handler runs in a wrapper that drops
    // EAbort silently and shows any other std::exception as a message.
    const auto makeAction = [this](const char *name, const QString &caption, int image,
                                   const std::function<void()> &handler) {
        auto *action = image >= 0 ? new QAction(TfrmMain::imgMain(image), caption, this)
                                  : new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [handler] {
            try {
                handler();
            } catch (const EAbort &) {
            } catch (const std::exception &error) {
                ShowError(error);
            }
        });
        return action;
    };
    actNew = makeAction("actNew", QStringLiteral("新規(&N)"), 69, [this] { actNewExecute(); });
    actOpen = makeAction("actOpen", QStringLiteral("開く(&O)"), 17, [this] { actOpenExecute(); });
    actScript = makeAction("actScript", QStringLiteral("スクリプト出力(&S)"), 18,
                           [this] { actScriptExecute(); });
    actOnline = makeAction("actOnline", QStringLiteral("オンラインに構成変更"), -1,
                           [this] { actOnlineExecute(true); });
    actOffline = makeAction("actOffline", QStringLiteral("オフラインに構成変更"), -1,
                            [this] { actOnlineExecute(false); });
    actShrink = makeAction("actShrink", QStringLiteral("最適サイズに縮小"), -1,
                           [this] { actShrinkExecute(); });
    actRefresh = makeAction("actRefresh", QStringLiteral("最新(&R)"), 16, [this] { Reload(this); });
    actDelete = makeAction("actDelete", QStringLiteral("削除(&D)"), 41,
                           [this] { actDeleteExecute(); });
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"), 42, [this] { Frame()->close(); });
    actDefault = makeAction("actDefault", QStringLiteral("既定ファイルグループに設定"), -1,
                            [this] { actDefaultExecute(); });
    actReadOnly = makeAction("actReadOnly", QStringLiteral("読取専用に設定"), -1,
                             [this] { actReadOnlyExecute(); });

    tolCmd = CreateCommandBar();
    AddCommandButton(tolCmd, "btnNew", actNew);
    AddCommandButton(tolCmd, "btnOpen", actOpen);
    AddCommandButton(tolCmd, "btnDelete", actDelete);
    AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    AddCommandButton(tolCmd, "btnExit", actExit);
    cmbConnection = new QComboBox(this);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setFixedWidth(190);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("接続"), cmbConnection));
    cmbDatabase = new QComboBox(this);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setFixedWidth(130);
    cmbDatabase->setMaxVisibleItems(20);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("データベース"), cmbDatabase));
    // The unit text is passed to StorageUnitOf for every size column. KB is selected at start.
    cmbSize = new QComboBox(this);
    cmbSize->setObjectName(QStringLiteral("cmbSize"));
    cmbSize->addItems({QStringLiteral("MB"), QStringLiteral("KB"), QStringLiteral("B")});
    cmbSize->setCurrentIndex(1);
    cmbSize->setFixedWidth(60);
    tolCmd->addWidget(LabelledBox(tolCmd, QStringLiteral("サイズ"), cmbSize));
    layout->addWidget(tolCmd);

    pagStorage = new QTabWidget(this);
    pagStorage->setObjectName(QStringLiteral("pagStorage"));
    // Each page carries its object type code in the "TypeCode" property, which PageTypeCode reads
    // back.
    tabTBS = new QWidget(pagStorage);
    tabTBS->setObjectName(QStringLiteral("tabTBS"));
    tabTBS->setProperty("TypeCode", int(otFileGroup));
    tabFile = new QWidget(pagStorage);
    tabFile->setObjectName(QStringLiteral("tabFile"));
    tabFile->setProperty("TypeCode", int(otFile));
    for (QWidget *page : {tabTBS, tabFile}) {
        auto *box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
    }
    pagStorage->addTab(tabTBS, QStringLiteral("ファイルグループ"));
    pagStorage->addTab(tabFile, QStringLiteral("ファイル"));
    layout->addWidget(pagStorage, 1);
    PageControl = pagStorage;

    // The single list starts on the filegroup page. m_page tracks the page that currently holds
    // it.
    lstObject = new TdvListView(tabTBS);
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->SetViewStyle(TdvListView::vsReport);
    lstObject->SetRowSelect(true);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstObject->setItemDelegate(new TStorageItemDelegate(lstObject));
    tabTBS->layout()->addWidget(lstObject);
    m_page = tabTBS;

    // One menu serves as both the main-menu entry and the list's context menu. UpdateActions runs
    // before each popup so the enabled states and the read-only caption match the selection.
    mnuStorage = new QMenu(QStringLiteral("ファイルグループ情報(&O)"), this);
    mnuStorage->setObjectName(QStringLiteral("mnuStorage"));
    for (QAction *action : {actNew, actOpen, actScript, actOnline, actOffline, actDefault,
                            actReadOnly, actShrink, actDelete})
        mnuStorage->addAction(action);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        UpdateActions();
        mnuStorage->popup(lstObject->viewport()->mapToGlobal(pos));
    });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, actOpen, &QAction::trigger);
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    lstObject->installEventFilter(this);

    qryObject = CreateQuery("qryObject");
    qrySQL = CreateQuery("qrySQL");

    connect(cmbConnection, &QComboBox::activated, this, [this] {
        try {
            cmbConnectionChange();
        } catch (const EAbort &) {
        } catch (const std::exception &error) {
            ShowError(error);
        }
    });
    // Skipped while a load is running, so a signal raised during Reload doesn't start a nested
    // one. EAbort is dropped and other errors are shown.
    const auto reload = [this] {
        if (m_loading)
            return;
        try {
            Reload(this);
        } catch (const EAbort &) {
        } catch (const std::exception &error) {
            ShowError(error);
        }
    };
    connect(cmbDatabase, &QComboBox::activated, this, reload);
    connect(cmbSize, &QComboBox::currentIndexChanged, this, reload);
    // TakeColumnWidths must run before m_page changes, because it uses m_page and m_shownRows to
    // write the widths back to the page being left. The reload then builds the new page's columns.
    connect(pagStorage, &QTabWidget::currentChanged, this, [this, reload] {
        // The widths of the page left stay with its definitions; the list moves on.
        TakeColumnWidths();
        m_page = pagStorage->currentWidget();
        m_page->layout()->addWidget(lstObject);
        reload();
    });
}

// With no database given, the connection's current database is chosen through cmbConnectionChange.
// Otherwise the given name is selected and loaded.
void TfrmStorage::Start(TfrmObject *browser, const QString &database)
{
    CreateTaskButton();
    SetImageIndex(otFileGroup);
    FillConnections(cmbConnection, ConnectionCaption(browser), browser);
    SetBrowser(browser);
    if (database.trimmed().isEmpty()) {
        cmbConnectionChange();
        return;
    }
    FillDatabases(database);
    Reload(this);
}

// The browser changes only when the combo resolves to a connection. The database list is then
// refilled with that connection's current database selected.
void TfrmStorage::cmbConnectionChange()
{
    if (TfrmObject *browser = SelectedConnection(cmbConnection))
        SetBrowser(browser);
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    FillDatabases(browser->DataModule->GetDataBase().trimmed());
    Reload(this);
}

// The blocker keeps the refill from firing the reload. A name that is not in the list gives index
// -1, which leaves the non-editable combo blank, so the next Reload asks for a database and
// aborts.
void TfrmStorage::FillDatabases(const QString &database)
{
    const QSignalBlocker blocker(cmbDatabase);
    QStringList names;
    if (Browser())
        Browser()->GetDatabaseList(names);
    cmbDatabase->clear();
    cmbDatabase->addItems(names);
    cmbDatabase->setCurrentIndex(int(names.indexOf(database.trimmed())));
}

void TfrmStorage::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    RefreshConnections(cmbConnection);
}

uint8_t TfrmStorage::PageTypeCode() const
{
    return uint8_t(pagStorage->currentWidget()->property("TypeCode").toInt());
}

// Chosen by the visible page. TakeColumnWidths uses m_page instead, because during a tab change
// the two differ.
QList<TdvListColumn> &TfrmStorage::ActiveColumns()
{
    return PageTypeCode() == otFileGroup ? GroupColumns : FileColumnDefs;
}

// m_shownRows[col] is the definition index of shown column col. Example: with filegroup definition
// 2 hidden, the shown rows are 0, 1, 3, and so on, so the width of list column 2 goes to
// definition 3.
void TfrmStorage::TakeColumnWidths()
{
    QList<TdvListColumn> &columns
        = m_page == tabTBS ? GroupColumns : FileColumnDefs;
    for (int col = 0; col < m_shownRows.size() && col < lstObject->columnCount(); ++col)
        if (m_shownRows[col] < columns.size())
            columns[m_shownRows[col]].Width = lstObject->columnWidth(col);
}

// --- Values --------------------------------------------------------------------------------------

QStringList TfrmStorage::ItemValues(const TdvListItem *item)
{
    // Returns an empty list for a null item, so later value(n) calls yield empty strings.
    return item ? item->data(0, ValuesRole).toStringList() : QStringList();
}

// Equal to used / size. Example: size 100 and used 25 give 1 - 75/100 = 0.25. A size of 0 gives 0
// and avoids the division.
double TfrmStorage::UsageRatio(double size, double used)
{
    return size == 0 ? 0.0 : 1.0 - (size - used) / size;
}

// A negative page count shows as UNLIMITED. Otherwise the larger of the current size and maxPages
// × 8192 bytes is shown. Example: 10 MB in use with maxPages 0 shows 10 MB.
QString TfrmStorage::MaximumText(double sizeBytes, qint64 maxPages, const QString &unit)
{
    if (maxPages < 0)
        return QStringLiteral("UNLIMITED");
    return FormatStorageBytes(qMax(sizeBytes, double(maxPages) * 8192.0), StorageUnitOf(unit));
}

// --- Load ----------------------------------------------------------------------------------------

void TfrmStorage::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    TfrmObject *browser = Browser();
    if (!browser || !browser->DataModule)
        return;
    // With no database chosen, a message is shown, the connection's database is reselected and the
    // silent abort ends the load before anything is cleared.
    if (cmbDatabase->currentText().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("データベースを指定してください。"), MB_ICONERROR);
        cmbDatabase->setCurrentIndex(
            cmbDatabase->findText(browser->DataModule->GetDataBase().trimmed()));
        cmbDatabase->setFocus();
        throw EAbort();
    }
    TWaitCursor wait;
    TdvEscapeWatch watch;
    // The flag stays set until the scope guard below clears it, along with restoring painting,
    // closing the query, updating the object count and refreshing the actions.
    m_loading = true;
    SetCaptions(Prefix);
    lstObject->clear();
    lstObject->ClearColumns();
    m_shownRows.clear();
    const QList<TdvListColumn> &columns = ActiveColumns();
    const int usageRow = PageTypeCode() == otFileGroup ? UsageRowGroups : UsageRowFiles;
    for (int row = 0; row < columns.size(); ++row) {
        // Definition 0 is always shown, even when marked hidden, because it supplies the item
        // caption.
        if (row > 0 && !columns[row].Visible)
            continue;
        const int col = lstObject->AddColumn(columns[row].Caption, columns[row].Width,
                                             AlignmentOf(columns[row].Align));
        lstObject->headerItem()->setData(col, UsageRole, row == usageRow);
        m_shownRows << row;
    }
    if (frmMain)
        frmMain->ShowProgress(0, 0);
    // Painting is suspended only when the progress option is off. With it on, AddRow repaints
    // after every row instead.
    const bool suspended = !AppOption.Progress;
    if (suspended)
        lstObject->setUpdatesEnabled(false);
    const auto done = qScopeGuard([&] {
        if (suspended)
            lstObject->setUpdatesEnabled(true);
        qryObject->close();
        m_loading = false;
        if (frmMain)
            frmMain->ShowObjectCount();
        UpdateActions();
    });
    // EAbort passes on to the caller's wrapper. Any other Exception, for example missing rights,
    // becomes a warning, and the rows read so far stay.
    try {
        if (PageTypeCode() == otFileGroup)
            ReadGroups(cmbSize->currentText());
        else
            ReadFiles(cmbSize->currentText());
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &) {
        ShowMessageBox(TdvMonitorForm::NoRightsMessage, MB_ICONWARNING);
    }
}

// Values are indexed by definition, not by column. The caption is value 0, and each later shown
// column takes the value of its definition, or empty when the list is shorter. The full list is
// kept on the item.
void TfrmStorage::AddRow(int image, const QStringList &values)
{
    QStringList subItems;
    for (int col = 1; col < m_shownRows.size(); ++col)
        subItems << values.value(m_shownRows[col]);
    TdvListItem *item = lstObject->AddItem(values.value(0), image, subItems);
    item->setData(0, ValuesRole, values);
    if (AppOption.Progress)
        lstObject->viewport()->repaint();
}

// One row per filegroup, with its files' page counts summed and converted at 8192 bytes per page.
// The left join keeps groups without files, and their file count is 0.
void TfrmStorage::ReadGroups(const QString &unit)
{
    TfrmObject *browser = Browser();
    const QString database = cmbDatabase->currentText();
    const TStorageUnit u = StorageUnitOf(unit);
    qryObject->close();
    qryObject->setParamCheck(false);
    qryObject->setSQL(
        browser->UseDatabaseSQL(database)
        + QStringLiteral(
            "select min(b.fileid), a.groupid, sum(b.size), sum(fileproperty(b.name, "
            "'SpaceUsed')), filegroup_name(a.groupid), filegroupproperty(filegroup_name(a.groupid), "
            "'IsDefault'), filegroupproperty(filegroup_name(a.groupid), 'IsReadOnly'), "
            "count(b.groupid) from sysfilegroups a left outer join sysfiles b on a.groupid = "
            "b.groupid group by a.groupid order by a.groupid"));
    qryObject->open();
    // Escape stops the loop, and the rows read so far stay in the list.
    while (!qryObject->eof() && !EscapePressed()) {
        const QString groupId = qryObject->field(1).asString().trimmed();
        const double size = double(qryObject->field(2).asInt64()) * 8192.0;
        const double used = double(qryObject->field(3).asInt64()) * 8192.0;
        const QString name = qryObject->field(4).asString().trimmed();
        qint64 maxPages = 0;
        {
            // A second query per group reads the maxsize of the group's files. Only the first
            // returned row is taken.
            TdvSQLQuery *query = browser->OpenQueryParams(
                browser->UseDatabaseSQL(database)
                    + QStringLiteral("select filegroup_name(groupid), maxsize from sysfiles "
                                     "where groupid = :ID"),
                {groupId});
            if (!query->eof())
                maxPages = query->field(1).asInt64();
            query->close();
        }
        // "1" becomes "*" and anything else becomes empty. The read-only mark at index 7 later
        // decides the direction of actReadOnlyExecute.
        const auto mark = [](const QString &text) {
            return text.trimmed() == QLatin1String("1") ? QStringLiteral("*") : QString();
        };
        AddRow(otFileGroup,
               {name, FormatStorageBytes(size, u), MaximumText(size, maxPages, unit),
                FormatStorageBytes(used, u), QString::number(UsageRatio(size, used), 'g', 15),
                FormatStorageBytes(size - used, u), mark(qryObject->field(5).asString()),
                mark(qryObject->field(6).asString()), qryObject->field(7).asString().trimmed()});
        qryObject->next();
    }
}

void TfrmStorage::ReadFiles(const QString &unit)
{
    TfrmObject *browser = Browser();
    const QString database = cmbDatabase->currentText();
    const TStorageUnit u = StorageUnitOf(unit);
    qryObject->close();
    // Servers before version 9 read sysfiles of the database, and every file is shown as ONLINE.
    // Newer ones read master.sys.master_files with the database bound as the :DB parameter, so
    // only that branch turns parameter checking on.
    if (browser->ServerVersion < 9) {
        qryObject->setParamCheck(false);
        qryObject->setSQL(browser->UseDatabaseSQL(database)
                          + QStringLiteral("select name, filename, filegroup_name(groupid), size, "
                                           "maxsize, fileproperty(name, 'SpaceUsed'), 'ONLINE', "
                                           "fileproperty(name, 'IsLogFile') from sysfiles order "
                                           "by groupid"));
    } else {
        qryObject->setParamCheck(true);
        qryObject->setSQL(
            browser->UseDatabaseSQL(database)
            + QStringLiteral("select name, physical_name, filegroup_name(data_space_id), size, "
                             "max_size, fileproperty(name, 'SpaceUsed'), state_desc, "
                             "fileproperty(name, 'IsLogFile'), is_percent_growth from "
                             "master.sys.master_files where database_id = db_id(:DB) order by "
                             "type asc, data_space_id asc"));
        qryObject->paramByName(QStringLiteral("DB")).setAsString(database);
    }
    qryObject->open();
    while (!qryObject->eof() && !EscapePressed()) {
        const double size = double(qryObject->field(3).asInt64()) * 8192.0;
        const double used = double(qryObject->field(5).asInt64()) * 8192.0;
        // Log files show an empty filegroup column, whatever the query returned for them.
        const bool log = qryObject->field(7).asString().trimmed() == QLatin1String("1");
        AddRow(otFile, {qryObject->field(0).asString().trimmed(),
                        qryObject->field(1).asString().trimmed(),
                        log ? QStringLiteral("ログ") : QStringLiteral("データ"),
                        log ? QString() : qryObject->field(2).asString().trimmed(),
                        FormatStorageBytes(size, u),
                        MaximumText(size, qryObject->field(4).asInt64(), unit),
                        FormatStorageBytes(used, u),
                        QString::number(UsageRatio(size, used), 'g', 15),
                        FormatStorageBytes(size - used, u),
                        qryObject->field(6).asString().trimmed()});
        qryObject->next();
    }
}

// --- Layout --------------------------------------------------------------------------------------

void TfrmStorage::LoadLayout()
{
    // Widths and visibility are read per definition index under TBSSize n, TBSVisible n, FILESize
    // n and FILEVisible n, and the current values act as defaults.
    if (!AppRegistry->OpenKey(LayoutKey(QStringLiteral("STORAGE")), true))
        return;
    LoadFrameSize();
    for (int n = 0; n < GroupColumns.size(); ++n) {
        GroupColumns[n].Width = AppRegistry->ReadIntegerDef(QStringLiteral("TBSSize%1").arg(n),
                                                            GroupColumns[n].Width);
        GroupColumns[n].Visible = AppRegistry->ReadBoolDef(
            QStringLiteral("TBSVisible%1").arg(n), GroupColumns[n].Visible);
    }
    for (int n = 0; n < FileColumnDefs.size(); ++n) {
        FileColumnDefs[n].Width = AppRegistry->ReadIntegerDef(
            QStringLiteral("FILESize%1").arg(n), FileColumnDefs[n].Width);
        FileColumnDefs[n].Visible = AppRegistry->ReadBoolDef(
            QStringLiteral("FILEVisible%1").arg(n), FileColumnDefs[n].Visible);
    }
    AppRegistry->CloseKey();
}

void TfrmStorage::SaveLayout()
{
    // Collects the shown page's live widths first, so the stored widths are the ones on screen.
    TakeColumnWidths();
    if (!AppRegistry->OpenKey(LayoutKey(QStringLiteral("STORAGE")), true))
        return;
    SaveFrameSize();
    for (int n = 0; n < GroupColumns.size(); ++n) {
        AppRegistry->WriteInteger(QStringLiteral("TBSSize%1").arg(n), GroupColumns[n].Width);
        AppRegistry->WriteBool(QStringLiteral("TBSVisible%1").arg(n), GroupColumns[n].Visible);
    }
    for (int n = 0; n < FileColumnDefs.size(); ++n) {
        AppRegistry->WriteInteger(QStringLiteral("FILESize%1").arg(n), FileColumnDefs[n].Width);
        AppRegistry->WriteBool(QStringLiteral("FILEVisible%1").arg(n), FileColumnDefs[n].Visible);
    }
    AppRegistry->CloseKey();
}

// --- Commands ------------------------------------------------------------------------------------

void TfrmStorage::UpdateActions()
{
    // Online and offline need the file page on a version 9 server. Default and read-only need
    // exactly one selected filegroup, and shrink works only on files. The New icon follows the
    // page's type code.
    const int selected = int(lstObject->selectedItems().size());
    const bool files = PageTypeCode() == otFile;
    const bool version9 = Browser() && Browser()->ServerVersion >= 9;
    actNew->setIcon(TfrmMain::imgMain(PageTypeCode()));
    actOpen->setEnabled(selected > 0);
    actScript->setEnabled(selected > 0);
    actOnline->setEnabled(selected > 0 && files && version9);
    actOffline->setEnabled(selected > 0 && files && version9);
    actShrink->setEnabled(selected > 0 && files);
    actDelete->setEnabled(selected > 0);
    actDefault->setEnabled(selected == 1 && !files);
    actReadOnly->setEnabled(selected == 1 && !files);
    // The direction comes from the row's own read-only mark, not from a shown column.
    const bool readOnly = selected == 1 && !files
                          && ItemValues(lstObject->Selected()).value(ReadOnlyRow) == u'*';
    actReadOnly->setText(readOnly ? QStringLiteral("読取/書込可能に設定")
                                  : QStringLiteral("読取専用に設定"));
}

void TfrmStorage::actNewExecute()
{
    // Opens an empty object window of the page's type, using mode 0, for the chosen database.
    TfrmTBS::Create(Browser(), 0, PageTypeCode(), QString(), cmbDatabase->currentText());
}

void TfrmStorage::actOpenExecute()
{
    // Each selected object opens its own window. An abort for one item is dropped, so the rest
    // still open.
    ForEachSelectedItem(lstObject, [this](TdvListItem *item) {
        try {
            TfrmTBS::Create(Browser(), AppOption.OpenMode, PageTypeCode(), item->Caption(),
                            cmbDatabase->currentText());
        } catch (const EAbort &) {
            // That window was open already and came to the front.
        }
    });
}

void TfrmStorage::actScriptExecute()
{
    TfrmObject *browser = Browser();
    if (!browser || lstObject->SelectedInOrder().isEmpty())
        return;
    const QString target = AskScriptTarget(this);
    if (target.isEmpty())
        return;
    TWaitCursor wait;
    const QString database = cmbDatabase->currentText();
    const uint8_t code = PageTypeCode();
    // In one-script mode the file is removed once and every object is appended to it. Otherwise
    // each object gets a truncated file of its own, named from the safe caption plus ".SQL",
    // optionally under database and type subfolders.
    if (ScriptOption.OneScript)
        QFile::remove(target);
    ForEachSelectedItem(lstObject, [&](TdvListItem *item) {
        QString fileName = target;
        if (!ScriptOption.OneScript) {
            QString folder = target;
            if (ScriptOption.SubDir)
                folder += SafeFileName(database) + u'/' + ObjectTypeName(code) + u'/';
            QDir().mkpath(folder);
            fileName = folder + SafeFileName(item->Caption()) + QStringLiteral(".SQL");
        }
        QFile file(fileName);
        const QIODevice::OpenMode mode = ScriptOption.OneScript
                                             ? QIODevice::ReadWrite | QIODevice::Append
                                             : QIODevice::WriteOnly | QIODevice::Truncate;
        // A file that can't be opened throws, which stops the remaining objects. The action
        // wrapper then shows the message.
        if (!file.open(mode))
            throw Exception(QStringLiteral("ファイル %1 に書き込めません。").arg(fileName));
        browser->WriteObjectScript(code, database, ScriptOption.Drop, QString(), QString(), &file,
                                   item->Caption(), QString());
        file.close();
    });
    ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
    if (frmMain)
        frmMain->ShowObjectCount();
}

// The guard restarts the automatic transaction even when the statement throws. The reload then
// runs only after a successful statement, because an exception propagates out past it.
void TfrmStorage::ExecOwnUnit(const QString &statement)
{
    TfrmObject *browser = Browser();
    TdvSQLConnection *connection = browser->DataModule->Connection;
    {
        TWaitCursor wait;
        CommitOpenTransaction(connection);
        const auto restart = qScopeGuard([connection] { StartAutoTransaction(connection); });
        browser->ExecSQL(statement);
    }
    Reload(this);
}

void TfrmStorage::actDefaultExecute()
{
    TfrmObject *browser = Browser();
    const TdvListItem *item = lstObject->Selected();
    if (!browser || !item || PageTypeCode() != otFileGroup)
        return;
    const QString database = cmbDatabase->currentText();
    // The success message is reached only when the statement did not throw.
    ExecOwnUnit(browser->UseDatabaseSQL(database) + QStringLiteral("alter database ")
                + BracketName(database) + QStringLiteral(" modify filegroup ")
                + BracketName(item->Caption()) + QStringLiteral(" default"));
    ShowMessageBox(QStringLiteral("既定のファイルグループを変更しました。"), MB_ICONINFORMATION);
}

void TfrmStorage::actReadOnlyExecute()
{
    TfrmObject *browser = Browser();
    const TdvListItem *item = lstObject->Selected();
    if (!browser || !item || PageTypeCode() != otFileGroup)
        return;
    // The direction comes from the stored mark: "*" means make the group writable. Version 9
    // servers get read_write or read_only, and older ones readwrite or readonly.
    const bool readOnly = ItemValues(item).value(ReadOnlyRow) == u'*';
    const bool version9 = browser->ServerVersion >= 9;
    const QString tail = readOnly ? (version9 ? QStringLiteral(" read_write")
                                              : QStringLiteral(" readwrite"))
                                  : (version9 ? QStringLiteral(" read_only")
                                              : QStringLiteral(" readonly"));
    const QString database = cmbDatabase->currentText();
    ExecOwnUnit(browser->UseDatabaseSQL(database) + QStringLiteral("alter database ")
                + BracketName(database) + QStringLiteral(" modify filegroup ")
                + BracketName(item->Caption()) + tail);
}

void TfrmStorage::actOnlineExecute(bool online)
{
    TfrmObject *browser = Browser();
    if (!browser || PageTypeCode() != otFile || browser->ServerVersion < 9)
        return;
    TdvSQLConnection *connection = browser->DataModule->Connection;
    const QString database = cmbDatabase->currentText();
    const QString master = browser->UseDatabaseSQL(QStringLiteral("master"));
    // Each file gets its own commit and restart. Online restores the file, by logical name (value
    // 0) and filegroup (value 3), with recovery in master, and offline alters the file to OFFLINE.
    ForEachSelectedItem(lstObject, [&](TdvListItem *item) {
        const QStringList values = ItemValues(item);
        CommitOpenTransaction(connection);
        const auto restart = qScopeGuard([connection] { StartAutoTransaction(connection); });
        if (online)
            browser->ExecSQL(master + QStringLiteral("restore database ") + BracketName(database)
                             + QStringLiteral(" file = N") + QuoteLiteral(values.value(0))
                             + QStringLiteral(", filegroup = N") + QuoteLiteral(values.value(3))
                             + QStringLiteral(" with recovery"));
        else
            browser->ExecSQL(master + QStringLiteral("alter database ") + BracketName(database)
                             + QStringLiteral(" modify file (name = ")
                             + BracketName(values.value(0)) + QStringLiteral(", OFFLINE)"));
    });
    Reload(this);
}

void TfrmStorage::actShrinkExecute()
{
    TfrmObject *browser = Browser();
    if (!browser || PageTypeCode() != otFile || lstObject->SelectedInOrder().isEmpty())
        return;
    if (ShowMessageBox(QStringLiteral("最適サイズに縮小しますか？"), MB_ICONQUESTION | MB_YESNO)
        != IDYES)
        return;
    TdvSQLConnection *connection = browser->DataModule->Connection;
    const QString use = browser->UseDatabaseSQL(cmbDatabase->currentText());
    // Unlike the per-file commands, the commit and the restart happen once around all the shrinks,
    // by logical name.
    CommitOpenTransaction(connection);
    {
        const auto restart = qScopeGuard([connection] { StartAutoTransaction(connection); });
        ForEachSelectedItem(lstObject, [&](TdvListItem *item) {
            browser->ExecSQL(use + QStringLiteral("dbcc shrinkfile (N")
                             + QuoteLiteral(item->Caption()) + QStringLiteral(") with no_infomsgs"));
        });
    }
    Reload(this);
}

void TfrmStorage::actDeleteExecute()
{
    TfrmObject *browser = Browser();
    if (!browser || lstObject->SelectedInOrder().isEmpty())
        return;
    const bool groups = PageTypeCode() == otFileGroup;
    bool withFiles = false;
    TCheckEntries checks;
    if (groups)
        checks << TCheckEntry{QStringLiteral("データファイルも同時に削除する"), &withFiles};
    // The default button is No. For filegroups, the check box decides whether the group's files
    // are removed first.
    if (MessageDlgWithChecks(QStringLiteral("オブジェクトを削除しますか？"),
                             MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2, checks)
        != IDYES)
        return;
    TdvSQLConnection *connection = browser->DataModule->Connection;
    const QString database = cmbDatabase->currentText();
    const QString alter = QStringLiteral("alter database ") + BracketName(database);
    DeleteSelectedInPasses(lstObject, [&](TdvListItem *item) {
        CommitOpenTransaction(connection);
        const auto restart = qScopeGuard([connection] { StartAutoTransaction(connection); });
        const QString name = item->Caption();
        if (groups) {
            if (withFiles) {
                QStringList files;
                // The file names are read completely and the query is closed before any ALTER
                // runs. Each file is then removed before its filegroup.
                TdvSQLQuery *query = browser->OpenQuery(
                    browser->UseDatabaseSQL(database)
                    + QStringLiteral("select name from sysfiles where groupid = filegroup_id(N")
                    + QuoteLiteral(name) + u')');
                while (!query->eof()) {
                    files << query->field(0).asString().trimmed();
                    query->next();
                }
                query->close();
                for (const QString &file : files)
                    browser->ExecSQL(alter + QStringLiteral(" remove file ") + BracketName(file));
            }
            browser->ExecSQL(alter + QStringLiteral(" remove filegroup ") + BracketName(name));
        } else {
            browser->ExecSQL(alter + QStringLiteral(" remove file ") + BracketName(name));
        }
        return TDropResult::Dropped;
    });
}

bool TfrmStorage::eventFilter(QObject *watched, QEvent *event)
{
    // Return or Enter triggers Open and Delete triggers Delete. Both go through the actions, so
    // their error wrappers apply, and the key is consumed.
    if (watched == lstObject && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            actOpen->trigger();
            return true;
        }
        if (key == Qt::Key_Delete) {
            actDelete->trigger();
            return true;
        }
    }
    return TdvToolForm::eventFilter(watched, event);
}
