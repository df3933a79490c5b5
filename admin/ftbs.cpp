// The filegroup and file window: its controls and column layouts, the opening and script-mode
// constructors, captions and layout, the page change, the load of the file rows and the editing
// rules and drawing of the file grid.
#include "ftbs.h"

#include "dvstorage.h"
#include "fdb.h"

#include "tables/rstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvobjtype.h"
#include "core/dvglobals.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvscripttext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// The texts of the kind column. ReadFiles writes LogKind when the IsLogFile field reads "1", and
// the drawing, the pick lists and the editing rules compare cells against these two values.
const QString DataKind = QStringLiteral("データ");
const QString LogKind = QStringLiteral("ログ");

// One logical column of the grid with its position and width in each mode. A position of -1 leaves
// the column out of that mode.
struct TColumnDef
{
    const char *header;
    int groupPos, groupWidth; // filegroup mode (-1: removed)
    int filePos, fileWidth;   // file mode
};

// One row for each TFileColumn value up to fcCount. The table gives 8 columns in filegroup mode,
// which has no kind or filegroup column, and 9 in file mode, which drops the data-file name.
const TColumnDef ColumnDefs[TfrmTBS::fcCount] = {
    {"データファイル名", 0, 150, -1, 0}, {"ファイルパス", 1, 400, 0, 400},
    {"種類", -1, 0, 1, 60},               {"ファイルグループ", -1, 0, 2, 120},
    {"サイズ(M)", 2, 100, 3, 100},        {"増分値", 3, 70, 4, 70},
    {"増分単位", 4, 70, 5, 70},           {"最大(M)", 5, 100, 6, 100},
    {"使用済(M)", 6, 100, 7, 100},        {"使用率", 7, 150, 8, 150},
};

// Turns the goEditing flag on or off and keeps every other option. SetOptions is called only when
// the flag actually changes.
void SetEditing(TdvStringGrid *grid, bool editable)
{
    const TGridOptions options = grid->Options();
    const TGridOptions wanted = editable ? options | goEditing : options & ~TGridOptions(goEditing);
    if (wanted != options)
        grid->SetOptions(wanted);
}

// Reads a flag field: "1" or "true" in any case, after trimming, counts as set. Anything else,
// including an empty text, is unset.
bool IsSet(const QString &text)
{
    const QString t = text.trimmed();
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

// --- Construction ------------------------------------------------------------------------------

TfrmTBS::TfrmTBS(TfrmObject *browser, uint8_t typeCode)
    : TdvDefForm(browser, typeCode == otFileGroup ? QStringLiteral("FILEGROUP")
                                                  : QStringLiteral("FILE"),
                 QStringLiteral("TBS"))
    , m_typeCode(typeCode == otFileGroup ? otFileGroup : otFile)
{
    // m_columns maps each logical column to its grid position in the mode this window was built
    // for, or to -1. Column() and Cell() rely on this map.
    for (int c = 0; c < fcCount; ++c)
        m_columns[c] = FileGroupMode() ? ColumnDefs[c].groupPos : ColumnDefs[c].filePos;
    CreateControls();
    SetImageIndex(m_typeCode);
}

void TfrmTBS::CreateControls()
{
    setObjectName(QStringLiteral("frmTBS"));
    setWindowTitle(QStringLiteral("ファイル - 新規"));
    SetHelpContext(this, 40600);
    CreateCommands();
    // The frame carries the compile, delete, refresh and exit commands and returns the layout of
    // the definition page, which the grid is added to below.
    QVBoxLayout *define = CreateFrame({actCompile, actDelete, actRefresh, actExit});
    // The window names no schema.
    for (QLabel *label : pnlName->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("所有者"))
            delete label;
    cmbSchema->hide();
    cmbDatabase->setMaxVisibleItems(20);
    txtName->setMaxLength(128);

    grdFile = new TdvStringGrid(tabDefine);
    grdFile->setObjectName(QStringLiteral("grdFile"));
    define->setContentsMargins(2, 2, 2, 2);
    define->addWidget(grdFile);

    // The source page holds the generated script. ChangedIsNew hides it while the object is new.
    tabSource = new QWidget(pagObject);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    auto *source = new QVBoxLayout(tabSource);
    source->setContentsMargins(2, 2, 2, 2);
    txtSource = new TdvMemo(tabSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    source->addWidget(txtSource);
    pagObject->addTab(tabSource, QStringLiteral("ソース"));

    // The page of stored objects. ChangedIsNew shows it only for an existing filegroup.
    tabContents = new QWidget(pagObject);
    tabContents->setObjectName(QStringLiteral("tabContents"));
    auto *contents = new QVBoxLayout(tabContents);
    contents->setContentsMargins(2, 2, 2, 2);
    lstObject = new TdvListView(tabContents);
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstObject->AddColumn(QStringLiteral("オブジェクト名"), 200);
    lstObject->AddColumn(QStringLiteral("所有者"), 100);
    lstObject->AddColumn(QStringLiteral("タイプ"), 120);
    contents->addWidget(lstObject);
    pagObject->addTab(tabContents, QStringLiteral("格納オブジェクト"));

    popOpen = AddAction("popOpen", QStringLiteral("開く(&O)"), 17, [this] { popOpenClick(); });
    popDel = AddAction("popDel", QStringLiteral("削除(&D)"), 41, [this] { popDelClick(); });
    mnuContents = new QMenu(this);
    mnuContents->setObjectName(QStringLiteral("mnuContents"));
    mnuContents->addAction(popOpen);
    mnuContents->addAction(popDel);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstObject, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { mnuContents->popup(lstObject->viewport()->mapToGlobal(pos)); });
    // A double click opens the selected entry through Guarded, like the Return key in eventFilter.
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, Guarded([this] { popOpenClick(); }));
    // Installed so that eventFilter can turn Return/Enter and Delete on the list into the open and
    // delete commands.
    lstObject->installEventFilter(this);

    mnuFile = new QMenu(QStringLiteral("ファイル情報(&O)"), this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addAction(actCompile);
    mnuFile->addAction(actDelete);

    qryFile = CreateQuery("qryFile");
    qryContents = CreateQuery("qryContents");
    qryConst1 = CreateQuery("qryConst1");
    qryConst2 = CreateQuery("qryConst2");
    qryConst3 = CreateQuery("qryConst3");

    SetColumns();
    // Each cell selection recomputes whether the grid may edit, because editability depends on the
    // row, the column and the kind of file in that row.
    grdFile->OnSelectCell = [this](QObject *, int col, int row, bool &) {
        grdFileSelectCell(col, row);
    };
    grdFile->OnSetEditText = [this](QObject *, int col, int row, const QString &value) {
        grdFileSetEditText(col, row, value);
    };
    // The list is emptied first, so an exception caught by Guarded leaves no stale choices behind.
    grdFile->OnGetPickListitems = [this](int col, int row, QStringList &items) {
        items.clear();
        Guarded([&] { grdFileGetPickListItems(col, row, items); })();
    };
    grdFile->OnEditButtonClick = [this](QObject *) { Guarded([this] { grdFileEditButtonClick(); })(); };
    // The in-place editor gets this window's filter so that the dot key can be blocked while
    // typing. Removing it first keeps a single registration when the same editor is shown again.
    grdFile->OnShowEditor = [this](TdvStringGrid *, int, int, TdvInplaceEditor *editor) {
        editor->removeEventFilter(this);
        editor->installEventFilter(this);
    };
    // The header row is left to the grid. A log file's filegroup cell is shaded with the button
    // colour because log files belong to no filegroup. The usage cell becomes a bar.
    grdFile->OnDrawCell = [this](QObject *, int col, int row, QPainter &canvas, const QRect &rect,
                                 TGridDrawState) {
        if (row < 1)
            return;
        if (col == Column(fcGroup) && Cell(fcKind, row) == LogKind) {
            canvas.fillRect(rect, palette().color(QPalette::Button));
        } else if (col == Column(fcUsage) && !Cell(fcPath, row).isEmpty()) {
            canvas.fillRect(rect, grdFile->palette().color(QPalette::Base));
            // The usage cell holds thousandths of the size. For example, 250 in a 150-pixel cell
            // gives lround(250 × 150 / 1000) = lround(37.5) = 38 pixels of bar.
            const double value = NumberOfText(Cell(fcUsage, row));
            const QRect bar(rect.left(), rect.top() + 2, rect.width(), 12);
            DrawUsageBar(canvas, bar, 0, 2,
                         value > 0 ? int(std::lround(value * rect.width() / 1000.0)) : 0);
        }
    };
    grdFile->installEventFilter(this);

    // Only user edits of the name count as a change, because textEdited does not fire for setText.
    connect(txtName, &QLineEdit::textEdited, this, [this] { SetChanged(true); });
    // A database switch counts as a change only for a new object, and never while Start is filling
    // the combo.
    connect(cmbDatabase, &QComboBox::currentTextChanged, this, [this] {
        if (!m_loading && IsNew())
            SetChanged(true);
    });
    // Opening the database list offers the accessible databases and empties the name.
    cmbDatabase->OnDropDown = Guarded([this] {
        ReplaceComboItems(cmbDatabase, DatabaseNames());
        txtName->clear();
    });
    // FillSource raises m_loading around its own text, so only user edits mark the window changed.
    connect(txtSource, &QsciScintilla::textChanged, this, [this] {
        if (!m_loading)
            SetChanged(true);
    });
    GuardPages(pagObject, [this] { pagObjectChange(); });
    connect(pagObject, &QTabWidget::currentChanged, this, [this] { actCompileUpdate(); });
    connect(this, &TdvForm::StateChanged, this, [this] { actCompileUpdate(); });
}

// Builds the grid from m_columns: one fixed header row, plus one data row so a new object starts
// with a blank line. The widths come from ColumnDefs for the current mode.
void TfrmTBS::SetColumns()
{
    int count = 0;
    for (int c = 0; c < fcCount; ++c)
        if (m_columns[c] >= 0)
            ++count;
    grdFile->SetColCount(count);
    grdFile->SetFixedCols(0);
    grdFile->SetFixedRows(1);
    grdFile->SetRowCount(2);
    // The header is filled by grid position, not by logical column, so a column left out in this
    // mode leaves no gap.
    QStringList header(count);
    for (int c = 0; c < fcCount; ++c) {
        const int pos = m_columns[c];
        if (pos < 0)
            continue;
        header[pos] = QString::fromUtf8(ColumnDefs[c].header);
        grdFile->SetColWidths(pos, FileGroupMode() ? ColumnDefs[c].groupWidth
                                                   : ColumnDefs[c].fileWidth);
        grdFile->SetColumnStyle(pos, geSimple);
    }
    grdFile->SetHeader(header);
    grdFile->SetColumnStyle(Column(fcPath), geEllipsis);
    // The kind and filegroup columns are checked for -1 because they do not exist in filegroup
    // mode. The other styled columns are used as they are.
    if (Column(fcKind) >= 0)
        grdFile->SetColumnStyle(Column(fcKind), geDropList);
    if (Column(fcGroup) >= 0)
        grdFile->SetColumnStyle(Column(fcGroup), gePickList);
    grdFile->SetColumnStyle(Column(fcUnit), geDropList);
    grdFile->SetOptions(goEditing | goTabs);
    grdFile->SetGridMode(geAccess);
}

// For a column absent in this mode, the result is an empty string. In filegroup mode, for
// instance, Cell(fcKind, row) is empty and so never equals LogKind.
QString TfrmTBS::Cell(TFileColumn column, int row) const
{
    const int pos = m_columns[column];
    return pos < 0 ? QString() : grdFile->Cells(pos, row);
}

QString TfrmTBS::DatabaseName() const
{
    return cmbDatabase->Text();
}

// Without an object list window or its data module the opening ends with the silent abort. The
// caption uses the format of Caption(true), and OpenUnique takes it as the key for an already open
// window.
TfrmTBS *TfrmTBS::Create(TfrmObject *browser, int page, uint8_t typeCode, const QString &name,
                         const QString &database)
{
    if (!browser || !browser->DataModule)
        throw EAbort();
    const QString kind = typeCode == otFileGroup ? QStringLiteral("FILEGROUP")
                                                 : QStringLiteral("FILE");
    const QString caption = kind + QStringLiteral(" - ") + database + u'.' + name.trimmed()
                            + QStringLiteral(" @ ") + browser->DataModule->GetHostName() + u'.'
                            + browser->DataModule->GetDataBase();
    return OpenUnique<TfrmTBS>(
        caption,
        [browser, typeCode] {
            auto *form = new TfrmTBS(browser, typeCode);
            form->PlaceInMainWindow(1035, 359);
            form->Setup();
            // The grid columns are built again after Setup, before the menu is merged.
            form->SetColumns();
            form->MergeMenu(form->mnuFile);
            return form;
        },
        [&](TfrmTBS *form) {
            form->CreateTaskButton();
            form->Start(page, name, database);
        });
}

// m_loading covers only the database and name assignments, so the combo signal does not mark the
// window changed. An empty name makes the object new. Page 1 opens the source only for an existing
// object; pagObjectChange then loads the content.
void TfrmTBS::Start(int page, const QString &name, const QString &database)
{
    m_loading = true;
    cmbDatabase->SetText(database);
    txtName->setText(name.trimmed());
    m_loading = false;
    PrepareQueries();
    SetIsNew(name.trimmed().isEmpty());
    ShowPageQuietly(page == 1 && !IsNew() ? tabSource : tabDefine);
    pagObjectChange();
}

// Builds an unshown window in script mode. LoadDefinition then fills m_scriptLines with the drop
// or create script, as ScriptOption.Drop chooses, and the lines are written to the stream. The
// function always ends by throwing EAbort, and the unique_ptr deletes the window as the exception
// leaves.
void TfrmTBS::CreateScript(TfrmObject *browser, QIODevice *stream, uint8_t typeCode,
                           const QString &name, const QString &database)
{
    if (!browser || !browser->DataModule)
        throw EAbort();
    std::unique_ptr<TfrmTBS> form(new TfrmTBS(browser, typeCode));
    form->Setup();
    form->SetColumns();
    form->ScriptMode = true;
    form->cmbDatabase->SetText(database);
    form->txtName->setText(name.trimmed());
    form->PrepareQueries();
    form->ShowPageQuietly(form->tabDefine);
    form->LoadDefinition(ScriptOption.Drop);
    WriteScript(form->m_scriptLines, stream);
    throw EAbort();
}

// --- TdvForm -------------------------------------------------------------------------------------

QString TfrmTBS::Caption(bool withConnection) const
{
    // The same text as the one Create uses for matching windows, when withConnection is true and
    // the connection is known.
    QString caption = Kind + QStringLiteral(" - ") + DatabaseName() + u'.' + txtName->text();
    if (withConnection && Browser() && Browser()->DataModule)
        caption += QStringLiteral(" @ ") + Browser()->DataModule->GetHostName() + u'.'
                   + Browser()->DataModule->GetDataBase();
    return caption;
}

// The name and database can be entered only while the object is new. The source page appears only
// once the object exists, and the contents page only for an existing filegroup.
void TfrmTBS::ChangedIsNew()
{
    if (IsNew()) {
        setWindowTitle(Kind + QStringLiteral(" - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else {
        setWindowTitle(Caption(true));
        SetTaskCaption(txtName->text());
    }
    pnlName->setEnabled(IsNew());
    pagObject->setTabVisible(pagObject->indexOf(tabSource), !IsNew());
    pagObject->setTabVisible(pagObject->indexOf(tabContents), FileGroupMode() && !IsNew());
}

// A script is wanted for a new object, in script mode, or whenever the source page is showing.
bool TfrmTBS::IsCreateMode() const
{
    return IsNew() || ScriptMode || pagObject->currentWidget() == tabSource;
}

// Column widths live under COL0, COL1 and so on, in the window's layout key. A missing value keeps
// the current width, and a key that cannot be opened leaves the layout unchanged.
void TfrmTBS::LoadLayout()
{
    if (!AppRegistry->OpenKey(LayoutKey(LayoutName), true))
        return;
    LoadFrameSize();
    for (int col = 0; col < grdFile->ColCount(); ++col)
        grdFile->SetColWidths(col, AppRegistry->ReadIntegerDef(QStringLiteral("COL%1").arg(col),
                                                               grdFile->ColWidths(col)));
    AppRegistry->CloseKey();
}

void TfrmTBS::SaveLayout()
{
    if (!AppRegistry->OpenKey(LayoutKey(LayoutName), true))
        return;
    SaveFrameSize();
    for (int col = 0; col < grdFile->ColCount(); ++col)
        AppRegistry->WriteInteger(QStringLiteral("COL%1").arg(col), grdFile->ColWidths(col));
    AppRegistry->CloseKey();
}

void TfrmTBS::FirstShow()
{
    actCompileUpdate();
}

void TfrmTBS::WMCodeAssist(TCodeAssistEvent *event)
{
    RunCodeAssistFor(event, txtSource, qrySQL, DatabaseName());
}

// Compile is offered once something has changed, or on the source page where the shown script can
// be run as it stands. Delete needs an existing object.
void TfrmTBS::actCompileUpdate()
{
    actCompile->setEnabled(Changed() || pagObject->currentWidget() == tabSource);
    actDelete->setEnabled(!IsNew());
}

// The list is read again only when AskRevert agrees, so unsaved edits are not thrown away
// silently.
void TfrmTBS::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    if (AskRevert())
        pagObjectChange();
}

// Every page change reloads the definition, and LoadDefinition clears the changed flag. The
// contents page also loads its list and clears the flag again.
void TfrmTBS::pagObjectChange()
{
    LoadDefinition(false);
    if (pagObject->currentWidget() == tabContents) {
        SetChanged(false);
        LoadContents();
    }
    actCompileUpdate();
}

// --- Load ----------------------------------------------------------------------------------------

void TfrmTBS::PrepareQueries()
{
    // Older servers, or a window without an object list window, read sysfiles in the current
    // database. Newer ones read master.sys.master_files, filtered by database_id. Both selects
    // return the same ten fields in the same order: name, path, filegroup, size, growth, maximum,
    // used, state, percent-growth flag and log flag. ReadFiles reads them by these positions.
    const bool old = !Browser() || Browser()->ServerVersion < 9;
    QString select;
    if (old)
        select = QStringLiteral(
            "select name, filename, filegroup_name(groupid), size, growth, maxsize, "
            "fileproperty(name, 'SpaceUsed'), 'ONLINE', case when (status & 0x100000) <> 0 then "
            "1 else 0 end is_percent_growth, fileproperty(name, 'IsLogFile') from sysfiles ");
    else
        select = QStringLiteral(
            "select name, physical_name, filegroup_name(data_space_id), size, growth, max_size, "
            "fileproperty(name, 'SpaceUsed'), state_desc, is_percent_growth, "
            "fileproperty(name, 'IsLogFile') from master.sys.master_files ");
    if (FileGroupMode())
        select += old ? QStringLiteral("where filegroup_name(groupid) = :FILEGROUP")
                      : QStringLiteral("where filegroup_name(data_space_id) = :FILEGROUP ");
    else
        select += QStringLiteral("where name = :FILE");
    if (!old)
        select += QStringLiteral(" and database_id = db_id(:DATABASE)");
    qryFile->close();
    // Only the text is kept here. ReadFiles opens it with the parameters it binds.
    m_fileSQL = select;
    PrepareContentsQueries();
}

// Done runs on every exit, including an exception, to lower m_loading and clear the changed flag.
// The header is saved and restored because Clear wipes it. m_loadedRows marks where newly added
// rows begin for CellEditable. SaveOriginal sets the baseline for GetOriginalCell and IsModified.
void TfrmTBS::LoadDefinition(bool drop)
{
    TWaitCursor wait;
    m_loading = true;
    struct Done
    {
        TfrmTBS *form;
        ~Done()
        {
            form->m_loading = false;
            form->SetChanged(false);
        }
    } done{this};
    const QStringList header = grdFile->Header();
    grdFile->Clear();
    grdFile->SetRowCount(2);
    grdFile->SetHeader(header);
    if (!IsNew())
        ReadFiles();
    m_loadedRows = grdFile->RowCount();
    grdFile->FocusCell(0, 1);
    // Selecting the first data cell by hand sets the grid's editing flag for it, as a user
    // selection would.
    grdFileSelectCell(0, 1);
    grdFile->SaveOriginal();
    if (pagObject->currentWidget() == tabSource || ScriptMode)
        FillSource(drop);
}

// Rows start at 1, below the header. Sizes, growth and used space go through PagesToMB. Percent
// growth is shown as it stands with the unit "%". A maximum of -1 is shown as UNLIMITED.
void TfrmTBS::ReadFiles()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const auto closer = qScopeGuard([this] { qryFile->close(); });
    TCatalogParams params{{FileGroupMode() ? QStringLiteral("FILEGROUP") : QStringLiteral("FILE"),
                           txtName->text().trimmed()}};
    // Only the newer catalog query has the :DATABASE parameter.
    if (browser->ServerVersion >= 9)
        params << qMakePair(QStringLiteral("DATABASE"), DatabaseName());
    int row = 0;
    {
        OpenCatalog(qryFile, DatabaseName(), m_fileSQL, params);
        while (!qryFile->eof()) {
            ++row;
            grdFile->SetRowCount(row + 1);
            const auto text = [this](int field) { return qryFile->field(field).asString(); };
            const auto set = [this, row](TFileColumn column, const QString &value) {
                if (Column(column) >= 0)
                    grdFile->SetCells(Column(column), row, value);
            };
            if (FileGroupMode())
                set(fcName, text(0).trimmed());
            set(fcPath, text(1).trimmed());
            if (!FileGroupMode()) {
                set(fcKind, text(9).trimmed() == QLatin1String("1") ? LogKind : DataKind);
                set(fcGroup, text(2).trimmed());
            }
            const qint64 size = qryFile->field(3).asInt64();
            set(fcSize, PagesToMB(size));
            if (IsSet(text(8))) {
                set(fcGrowth, text(4).trimmed());
                set(fcUnit, QStringLiteral("%"));
            } else {
                set(fcGrowth, PagesToMB(qryFile->field(4).asInt64()));
                set(fcUnit, QStringLiteral("MB"));
            }
            set(fcMax, text(5).trimmed() == QLatin1String("-1")
                           ? QStringLiteral("UNLIMITED")
                           : PagesToMB(qryFile->field(5).asInt64()));
            // Usage is stored in thousandths. For example, used 300 and size 1200 give
            // nearbyint(0.25 × 1000) = 250. A size of zero gives "0" and so avoids dividing by
            // zero.
            const qint64 used = qryFile->field(6).asInt64();
            set(fcUsed, PagesToMB(used));
            set(fcUsage, text(3).trimmed() != QLatin1String("0") && size != 0
                             ? QString::number(qint64(std::nearbyint(double(used) / double(size)
                                                                     * 1000.0)))
                             : QStringLiteral("0"));
            qryFile->next();
        }
    }
    // In file mode an object with no rows is reported through NotFound. A filegroup may have none.
    if (!FileGroupMode() && row == 0)
        NotFound();
    // A filegroup's grid ends with an empty row for a new file.
    if (FileGroupMode())
        grdFile->SetRowCount(row + 2);
    else
        grdFile->SetRowCount(row + 1);
}

// The script is kept in m_scriptLines for CreateScript. Script mode stops before touching the
// editor. Otherwise the previous m_loading is restored, because LoadDefinition calls this while
// already loading.
void TfrmTBS::FillSource(bool drop)
{
    QStringList lines;
    if (drop)
        MakeDropScript(lines);
    else
        MakeCreateScript(lines);
    m_scriptLines = lines;
    if (ScriptMode)
        return;
    const bool loading = m_loading;
    m_loading = true;
    ShowScriptText(txtSource, lines);
    m_loading = loading;
}

// --- Grid editing --------------------------------------------------------------------------------

bool TfrmTBS::CellEditable(int col, int row) const
{
    if (row < 1)
        return false;
    const bool newRow = FileGroupMode() ? row >= m_loadedRows - 1 : IsNew();
    if (col == Column(fcName) || col == Column(fcPath))
        return newRow;
    // The kind can be chosen only on a new row whose loaded kind was blank. The filegroup can be
    // chosen only for a new data file. Size, growth, unit and maximum stay editable on every data
    // row.
    if (col == Column(fcKind))
        return newRow && grdFile->GetOriginalCell(col, row).trimmed().isEmpty();
    if (col == Column(fcGroup))
        return newRow && Cell(fcKind, row) == DataKind;
    return col == Column(fcSize) || col == Column(fcGrowth) || col == Column(fcUnit)
           || col == Column(fcMax);
}

void TfrmTBS::grdFileSelectCell(int col, int row)
{
    SetEditing(grdFile, CellEditable(col, row));
}

// Typing a non-blank value in the last row of a filegroup appends another empty row, so a spare
// row always remains. Setting a row to log clears its filegroup. A kind change re-evaluates
// editability, because the filegroup column depends on it.
void TfrmTBS::grdFileSetEditText(int col, int row, const QString &value)
{
    if (m_loading)
        return;
    if (FileGroupMode() && row == grdFile->RowCount() - 1 && !value.trimmed().isEmpty())
        grdFile->SetRowCount(grdFile->RowCount() + 1);
    if (Cell(fcKind, row) == LogKind && !Cell(fcGroup, row).isEmpty())
        grdFile->SetCells(Column(fcGroup), row, QString());
    if (col == Column(fcKind))
        grdFileSelectCell(grdFile->Col(), grdFile->Row());
    grdFile->viewport()->update();
    // The changed flag stays set once raised, even if the grid later matches its original.
    SetChanged(Changed() || grdFile->IsModified());
}

// The filegroup names are read once per window and kept in m_groups for later pick lists.
QStringList TfrmTBS::FileGroupNames()
{
    if (!m_groupsRead && Browser()) {
        m_groups = ReadNames(qrySQL, DatabaseName(),
                             QStringLiteral("select groupname from sysfilegroups order by groupid "
                                            "asc"),
                             {});
        for (QString &name : m_groups)
            name = name.trimmed();
        m_groupsRead = true;
    }
    return m_groups;
}

void TfrmTBS::grdFileGetPickListItems(int col, int row, QStringList &items)
{
    Q_UNUSED(row);
    if (col == Column(fcKind))
        items = {DataKind, LogKind};
    else if (col == Column(fcGroup))
        items = FileGroupNames();
    else if (col == Column(fcUnit))
        items = {QStringLiteral("%"), QStringLiteral("MB")};
}

// Acts only on an editable cell. The start folder is the cell's current text, or else the SQLPath
// value the server reads from its setup registry key.
void TfrmTBS::grdFileEditButtonClick()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const int col = grdFile->Col();
    const int row = grdFile->Row();
    if (!CellEditable(col, row))
        return;
    QString root;
    {
        TdvSQLQuery *query = browser->OpenQuery(QStringLiteral(
            "declare @SmoRoot nvarchar(512)\r\nexec master.dbo.xp_instance_regread "
            "N'HKEY_LOCAL_MACHINE', N'SOFTWARE\\Microsoft\\MSSQLServer\\Setup', N'SQLPath', "
            "@SmoRoot OUTPUT\r\nselect @Smoroot"));
        if (!query->eof())
            root = query->field(0).asString().trimmed();
        query->close();
    }
    const QString start = grdFile->Cells(col, row).isEmpty() ? root : grdFile->Cells(col, row);
    QString folder = Tfrmdb::SelectFolder(this, QStringLiteral("作業ファイル作成先を選択して下さい。"),
                                          start);
    if (folder.isEmpty())
        return;
    // Trailing separators are stripped before a name is appended. For example, folder "D:\Data\"
    // and file name "Sales2" in filegroup mode give "D:\Data\Sales2.ndf". In file mode the
    // window's name gets ".mdf" or ".ldf" by kind. Without a name, the folder alone is used.
    while (folder.endsWith(u'\\') || folder.endsWith(u'/'))
        folder.chop(1);
    QString path = folder;
    if (FileGroupMode()) {
        const QString name = Cell(fcName, row).trimmed();
        if (!name.isEmpty())
            path = folder + u'\\' + name + QStringLiteral(".ndf");
    } else if (!txtName->text().trimmed().isEmpty()) {
        const QString kind = Cell(fcKind, row);
        path = folder + u'\\' + txtName->text().trimmed()
               + (kind == DataKind  ? QStringLiteral(".mdf")
                  : kind == LogKind ? QStringLiteral(".ldf")
                                    : QString());
    }
    grdFile->SetEditText(col, row, path);
    // The open editor is refreshed so that it shows the path just set.
    if (grdFile->EditorShowing())
        grdFile->InplaceEditor()->UpdateContents();
}

// In the size and growth columns a dot typed into the grid or its editor is swallowed.
bool TfrmTBS::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && (watched == grdFile || watched == grdFile->InplaceEditor())
        && (grdFile->Col() == Column(fcSize) || grdFile->Col() == Column(fcGrowth))) {
        // Sizes and growth take whole megabytes.
        if (static_cast<QKeyEvent *>(event)->text() == QLatin1String("."))
            return true;
    }
    // On the contents list, Return or Enter opens and Delete removes the selection, unless an
    // editor is open on the current item. Other events go to TdvDefForm.
    if (event->type() == QEvent::KeyPress && watched == lstObject && !lstObject->isPersistentEditorOpen(lstObject->currentIndex())) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { popOpenClick(); })();
            return true;
        }
        if (key == Qt::Key_Delete) {
            Guarded([this] { popDelClick(); })();
            return true;
        }
    }
    return TdvDefForm::eventFilter(watched, event);
}
