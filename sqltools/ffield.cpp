/*
 * Builds and drives the table-and-column window. The constructor creates and wires the widgets and
 * restores the stored layout, and ShowForm places the window at a database, owner and table.
 * PrepareQuery rebuilds the four catalog statements from the chosen database, server version and
 * kind buttons, then FillTableList runs the table query. Selecting tables runs FillColumnList,
 * which resolves synonyms, gathers primary-key columns and lists each column with its type text.
 * The copy commands read the selected tables and columns, ask aliases when several tables are
 * selected, and put names or a generated statement on the clipboard; m_activeList decides whether
 * copy works on tables or columns.
 */
#include "sqltools/ffield.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvformat.h"
#include "core/dvglobals.h"
#include "core/dvobjtype.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/dvmessages.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "tables/rstorage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Registry key of the window layout, opened by both LoadLayout and SaveLayout.
const QString kLayoutKey = QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\FIELD");
// Smallest width in pixels of the table pane; LoadLayout raises a smaller stored width to this
// value.
constexpr int kMinTableWidth = 30;
// Line break placed after SET and between the entries of a generated UPDATE statement.
const QString CRLF = QStringLiteral("\r\n");

// Adds a tool button to the bar. Checkable buttons start checked and show only their icon; the
// others show their text beside the icon. An empty hint makes the tooltip fall back to the text.
QToolButton *BarButton(QToolBar *bar, const char *name, const QString &text, const QString &hint,
                       int image, bool checkable)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(hint.isEmpty() ? text : hint);
    button->setIcon(TfrmMain::imgMain(image));
    button->setCheckable(checkable);
    button->setChecked(checkable);
    button->setAutoRaise(true);
    button->setToolButtonStyle(checkable ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    bar->addWidget(button);
    return button;
}

// The fixed horizontal policy keeps the caption at its text width, so the combo or edit beside it
// takes the stretch.
QLabel *Label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

// The search rule of both lists: a blank search text passes everything, any other must occur
// in the name as typed (case-sensitive).
bool PassesSearch(const QString &name, const QString &search)
{
    return search.trimmed().isEmpty() || name.contains(search, Qt::CaseSensitive);
}

// Left outer join to the description property of an object (minor 0) or of a column (minor =
// ordinal position), so rows without a description still come back with a null value. Version 9
// and later read sys.extended_properties by major_id and minor_id; older servers read
// sysproperties by id and smallid.
QString DescriptionJoin(int version, const QString &id, const QString &minor)
{
    if (version >= 9)
        return QStringLiteral("left outer join sys.extended_properties as b on b.name = "
                              "N'MS_Description' and b.major_id = %1 and b.minor_id = %2 ")
            .arg(id, minor);
    return QStringLiteral("left outer join sysproperties as b on b.name = N'MS_Description' "
                          "and b.id = %1 and b.smallid = %2 ")
        .arg(id, minor);
}

// Strips spaces, tabs, CR and LF from both ends only; an all-blank alias becomes empty, and
// statements then carry no alias for that table.
QString TrimAlias(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

// Default alias box, prefilled with the current alias. On cancel the alias is left unchanged and
// false is returned, which abandons the whole copy or SELECT command.
std::function<bool(QWidget *, const QString &, QString &)> TfrmField::AskAlias =
    [](QWidget *parent, const QString &table, QString &alias) {
        bool ok = false;
        const QString answer = QInputDialog::getText(
            parent, QStringLiteral("別名の指定"), table + QStringLiteral(" の別名を指定して下さい。"),
            QLineEdit::Normal, alias, &ok);
        if (ok)
            alias = answer;
        return ok;
    };

// The window is a top-most tool window parented to the object list window, which is how
// FieldWindow finds it again.
TfrmField::TfrmField(TfrmObject *browser)
    : QWidget(browser, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_browser(browser)
{
    setObjectName(QStringLiteral("frmField"));
    // Closing only hides the window, so it survives and ShowForm can reuse it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    CreateControls();
    SetHelpContext(this, 30300);
    TdmSQLServer *module = browser->DataModule;
    setWindowTitle(QStringLiteral("表・列 - ") + module->GetUserName() + QStringLiteral(" @ ")
                   + module->GetHostName() + u'.' + module->GetDataBase());
    setWindowIcon(TfrmMain::imgMain(12));
    // When the main window exists and has an actEditCopy action, the copy item takes that action's
    // shortcut.
    if (frmMain)
        if (QAction *copy = frmMain->findAction(QStringLiteral("actEditCopy")))
            mnuCopy->setShortcut(copy->shortcut());
    // All four queries run on the object list window's connection.
    for (TdvSQLQuery *query : {qryTable, qryColumn, qryIndex, qrySynonym})
        query->setConnection(module->Connection);
    // Servers before version 9 have no synonyms. The synonym kind is hidden and unchecked there,
    // and table and view are both forced on so that the table list is never left empty.
    if (browser->ServerVersion < 9) {
        btnSynonym->setVisible(false);
        btnSynonym->setChecked(false);
        if (!btnTable->isChecked() || !btnView->isChecked()) {
            btnTable->setChecked(true);
            btnView->setChecked(true);
        }
    }
    // Loaded after the controls exist, because the layout also sizes the splitter.
    LoadLayout();
}

// Saving here stores the layout once, when the window object is destroyed; hiding the window does
// not save it.
TfrmField::~TfrmField()
{
    SaveLayout();
}

void TfrmField::CreateControls()
{
    resize(420, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    popField = new QMenu(this);
    popField->setObjectName(QStringLiteral("popField"));
    mnuCopy = popField->addAction(TfrmMain::imgMain(21), QStringLiteral("コピー(&C)"));
    mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
    mnuCopy->setStatusTip(QStringLiteral("コピー"));
    // The window shortcut context, together with adding the action to the window itself, lets the
    // copy key work anywhere in this window and not only while the menu is open.
    mnuCopy->setShortcutContext(Qt::WindowShortcut);
    addAction(mnuCopy);
    popField->addSeparator();
    mnuCopySelect = popField->addAction(QStringLiteral("SELECT文生成"));
    mnuCopySelect->setObjectName(QStringLiteral("mnuCopySelect"));
    mnuCopyInsert = popField->addAction(QStringLiteral("INSERT文生成"));
    mnuCopyInsert->setObjectName(QStringLiteral("mnuCopyInsert"));
    mnuCopyUpdate = popField->addAction(QStringLiteral("UPDATE文生成"));
    mnuCopyUpdate->setObjectName(QStringLiteral("mnuCopyUpdate"));

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setIconSize(QSize(16, 16));
    // Clicking the button copies at once; its arrow opens popField with the statement generators.
    btnCopy = BarButton(bar, "btnCopy", QStringLiteral("コピー(&C)"), QString(), 21, false);
    btnCopy->setMenu(popField);
    btnCopy->setPopupMode(QToolButton::MenuButtonPopup);
    btnExit = BarButton(bar, "btnExit", QStringLiteral("終了(&X)"), QString(), 42, false);
    bar->addSeparator();
    btnTable = BarButton(bar, "btnTable", QString(), QStringLiteral("テーブル表示"), 45, true);
    btnView = BarButton(bar, "btnView", QString(), QStringLiteral("ビュー表示"), 47, true);
    btnSynonym = BarButton(bar, "btnSynonym", QString(), QStringLiteral("シノニム表示"), 60, true);
    layout->addWidget(bar);

    auto *names = new QHBoxLayout;
    cmbDatabase = new TdvComboBox(this);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setMaxVisibleItems(20);
    cmbDatabase->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbOwner = new TdvDropDownComboBox(this);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setMaxVisibleItems(20);
    cmbOwner->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    names->addWidget(Label(QStringLiteral("データベース"), this));
    names->addWidget(cmbDatabase, 1);
    names->addWidget(Label(QStringLiteral("所有者"), this));
    names->addWidget(cmbOwner, 1);
    layout->addLayout(names);

    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    auto *pnlTable = new QWidget(spl1);
    auto *tableColumn = new QVBoxLayout(pnlTable);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(2);
    auto *findTable = new QHBoxLayout;
    txtFindTable = new TdvStrEdit(pnlTable);
    txtFindTable->setObjectName(QStringLiteral("txtFindTable"));
    findTable->addWidget(Label(QStringLiteral("検索"), pnlTable));
    findTable->addWidget(txtFindTable, 1);
    tableColumn->addLayout(findTable);
    lstTable = new QListWidget(pnlTable);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The table list sorts its items by name as they are added.
    lstTable->setSortingEnabled(true);
    lstTable->setIconSize(QSize(16, 16));
    lstTable->setUniformItemSizes(true);
    lstTable->setContextMenuPolicy(Qt::CustomContextMenu);
    tableColumn->addWidget(lstTable, 1);
    pnlTable->setMinimumWidth(kMinTableWidth);

    pnlColumn = new QWidget(spl1);
    pnlColumn->setObjectName(QStringLiteral("pnlColumn"));
    auto *columnColumn = new QVBoxLayout(pnlColumn);
    columnColumn->setContentsMargins(0, 0, 0, 0);
    columnColumn->setSpacing(2);
    txtFindColumn = new TdvStrEdit(pnlColumn);
    txtFindColumn->setObjectName(QStringLiteral("txtFindColumn"));
    columnColumn->addWidget(txtFindColumn);
    lstColumn = new TdvListView(pnlColumn);
    lstColumn->setObjectName(QStringLiteral("lstColumn"));
    lstColumn->AddColumn(QStringLiteral("名前"), 111);
    lstColumn->AddColumn(QStringLiteral("型"), 112);
    lstColumn->SetSortColumn(0);
    // Sorting stays off, so the columns keep the ordinal order that the column query returns.
    lstColumn->setSortingEnabled(false);
    lstColumn->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstColumn->SetRowSelect(true);
    lstColumn->setIconSize(QSize(16, 16));
    lstColumn->setContextMenuPolicy(Qt::CustomContextMenu);
    columnColumn->addWidget(lstColumn, 1);
    spl1->addWidget(pnlTable);
    spl1->addWidget(pnlColumn);
    // Extra width goes to the column pane; the table pane keeps its size on resize.
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({150, 260});
    layout->addWidget(spl1, 1);

    qryTable = new TdvSQLQuery(this);
    qryColumn = new TdvSQLQuery(this);
    qryIndex = new TdvSQLQuery(this);
    qrySynonym = new TdvSQLQuery(this);

    // The filter tracks which list last got focus, and that list becomes the copy target.
    lstTable->installEventFilter(this);
    lstColumn->installEventFilter(this);
    m_activeList = lstTable;

    connect(btnCopy, &QToolButton::clicked, this, [this] { mnuCopyClick(); });
    connect(mnuCopy, &QAction::triggered, this, [this] { mnuCopyClick(); });
    connect(mnuCopySelect, &QAction::triggered, this, [this] { mnuCopySelectClick(); });
    connect(mnuCopyInsert, &QAction::triggered, this, [this] { mnuCopyInsertClick(); });
    connect(mnuCopyUpdate, &QAction::triggered, this, [this] { mnuCopyUpdateClick(); });
    connect(btnExit, &QToolButton::clicked, this, [this] { btnExitClick(); });
    for (QToolButton *kind : {btnTable, btnView, btnSynonym})
        connect(kind, &QToolButton::clicked, this, [this, kind] { KindClicked(kind); });
    // Choosing a database or an owner rebuilds all the queries and refills the table list.
    connect(cmbDatabase, &QComboBox::activated, this, [this] { PrepareQuery(); });
    connect(cmbOwner, &QComboBox::activated, this, [this] { PrepareQuery(); });
    // The owner list is fetched again on each drop-down, for whatever database is shown at that
    // moment.
    cmbOwner->OnDropDown = [this] {
        QStringList owners;
        m_browser->GetUserList(owners, cmbDatabase->Text(), false);
        ReplaceComboItems(cmbOwner, owners);
    };
    connect(txtFindTable, &QLineEdit::returnPressed, this, [this] { FillTableList(); });
    connect(txtFindColumn, &QLineEdit::returnPressed, this, [this] { FillColumnList(); });
    // A click on a table refills the columns for the whole current selection, not only for the
    // clicked item.
    connect(lstTable, &QListWidget::itemClicked, this, [this] { FillColumnList(); });
    connect(lstColumn, &QTreeWidget::itemClicked, this, [this] { lstColumnClick(); });
    // A right click also makes the clicked list the copy target before the menu opens.
    for (QWidget *list : {static_cast<QWidget *>(lstTable), static_cast<QWidget *>(lstColumn)})
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &at) {
            m_activeList = list;
            popField->popup(list->mapToGlobal(at));
        });
}

// Looks only at direct children of the object list window, which is where the constructor puts the
// form.
TfrmField *TfrmField::FieldWindow(const TfrmObject *browser)
{
    return browser ? browser->findChild<TfrmField *>(QString(), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

// The wait cursor lasts through the whole placement, including the catalog queries.
TfrmField *TfrmField::ShowForm(TfrmObject *browser, const QString &database, const QString &owner,
                               const QString &tableName)
{
    TWaitCursor wait;
    TfrmField *form = FieldWindow(browser);
    if (!form)
        form = new TfrmField(browser);
    form->Place(database, owner, tableName);
    return form;
}

void TfrmField::Place(const QString &database, const QString &owner, const QString &tableName)
{
    // Set first, so the combos show the requested names even if fetching the lists below throws.
    cmbDatabase->SetText(database);
    cmbOwner->SetText(owner);
    try {
        QStringList databases;
        m_browser->GetDatabaseList(databases);
        ReplaceComboItems(cmbDatabase, databases);
        const QString ownDatabase = m_browser->DataModule->GetDataBase();
        const bool databaseFound = databases.contains(database);
        // An unknown database falls back to the connection's own database.
        cmbDatabase->SetText(databaseFound ? database : ownDatabase);
        QStringList owners;
        m_browser->GetUserList(owners, cmbDatabase->Text(), false);
        ReplaceComboItems(cmbOwner, owners);
        const bool ownerFound = owners.contains(owner);
        cmbOwner->SetText(owner);
        // When the database or the owner was not found, the connection's own database and its
        // default schema are shown instead.
        if (!databaseFound || !ownerFound) {
            if (cmbDatabase->Text() != ownDatabase) {
                cmbDatabase->SetText(ownDatabase);
                m_browser->GetUserList(owners, ownDatabase, false);
                ReplaceComboItems(cmbOwner, owners);
            }
            cmbOwner->SetText(m_browser->GetDefaultSchema());
        }
    } catch (...) {
        // The combos keep what they hold.
    }
    // The table list is filled here, so the loop below can search it for the requested table.
    PrepareQuery();
    // Names are matched case-insensitively; when no item matches, no row is selected.
    if (!tableName.isEmpty())
        for (int i = 0; i < lstTable->count(); ++i)
            if (lstTable->item(i)->text().compare(tableName, Qt::CaseInsensitive) == 0) {
                lstTable->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
                break;
            }
    show();
    raise();
    activateWindow();
    lstTable->setFocus();
    m_activeList = lstTable;
    // Columns are loaded only when a row is current; the item is selected explicitly first, so
    // FillColumnList finds a selection.
    if (lstTable->count() > 0 && lstTable->currentRow() >= 0) {
        lstTable->currentItem()->setSelected(true);
        FillColumnList();
    }
}

// Lists the objects of the kinds in kindFilter that belong to the :OWNER parameter, with their
// descriptions. The owner comes from schema_name on version 9 and later and from user_name before
// that. The collate clause compares the parameter in the database's own collation. kindFilter is
// inserted as text, as built by PrepareQuery.
QString TfrmField::TableListSQL(int version, const QString &kindFilter)
{
    return QStringLiteral(" select a.name, a.xtype, convert(nvarchar(4000), b.value) as value "
                          "from sysobjects as a ")
           + DescriptionJoin(version, QStringLiteral("a.id"), QStringLiteral("0"))
           + QStringLiteral("where a.xtype in (") + kindFilter + QStringLiteral(") and ")
           + (version >= 9 ? QStringLiteral("schema_name(a.uid)") : QStringLiteral("user_name(a.uid)"))
           + QStringLiteral(" = :OWNER collate database_default ");
}

// Reads the columns of :OWNER.:NAME in ordinal order. Fields used: 0 name, 1 data type, 3
// precision, 4 scale, 5 character maximum length, 6 description. Each column's description is
// joined through the object id of the quoted schema and table and the column's ordinal position.
QString TfrmField::ColumnSQL(int version)
{
    return QStringLiteral("select distinct a.COLUMN_NAME, a.DATA_TYPE, a.CHARACTER_OCTET_LENGTH, "
                          "a.NUMERIC_PRECISION, a.NUMERIC_SCALE, a.CHARACTER_MAXIMUM_LENGTH, "
                          "convert(nvarchar(4000), b.value) as DESCRIPTION, a.ORDINAL_POSITION "
                          "from INFORMATION_SCHEMA.COLUMNS as a ")
           + DescriptionJoin(version,
                             QStringLiteral("object_id(quotename(a.TABLE_SCHEMA) + N'.' + "
                                            "quotename(a.TABLE_NAME))"),
                             QStringLiteral("a.ORDINAL_POSITION"))
           + QStringLiteral("where a.TABLE_SCHEMA = :OWNER and a.TABLE_NAME = :NAME "
                            "order by a.ORDINAL_POSITION");
}

// Returns the columns of the table's PK constraint. The constraint must appear in sysobjects as a
// PK whose parent is the table, and an index with the constraint's name must exist on that table.
QString TfrmField::KeyColumnSQL()
{
    return QStringLiteral(
        "select a.COLUMN_NAME from INFORMATION_SCHEMA.KEY_COLUMN_USAGE as a "
        "inner join sysobjects as b on b.name = a.CONSTRAINT_NAME and b.xtype = N'PK' "
        "and b.parent_obj = object_id(quotename(a.TABLE_SCHEMA) + N'.' + quotename(a.TABLE_NAME)) "
        "where a.TABLE_SCHEMA = :TableSchema and a.TABLE_NAME = :TableName "
        "and exists (select * from sysindexes as c where c.id = b.parent_obj and c.name = b.name)");
}

// Resolves a synonym of :OWNER named :NAME to the schema and name of its base object. No row comes
// back when the base object cannot be found.
QString TfrmField::SynonymSQL()
{
    return QStringLiteral("select schema_name(b.uid) as SCHEMA_NAME, b.name from sys.synonyms as a "
                          "inner join sysobjects as b on b.id = object_id(a.base_object_name) "
                          "where schema_name(a.schema_id) = :OWNER collate database_default "
                          "and a.name = :NAME");
}

// Sizes are added only for the types tested here, with case-insensitive matching. For example,
// varchar with length -1 gives "varchar(max)" from version 9 on but "varchar(-1)" before; decimal
// with precision 10 and scale 2 gives "decimal(10,2)"; int stays "int".
QString TfrmField::TypeText(int version, const QString &dataType, const QString &maxLength,
                            const QString &precision, const QString &scale)
{
    const QString upper = dataType.toUpper();
    if (upper == QLatin1String("CHAR") || upper == QLatin1String("NCHAR")
        || upper == QLatin1String("BINARY"))
        return dataType + u'(' + maxLength + u')';
    if (upper == QLatin1String("VARCHAR") || upper == QLatin1String("NVARCHAR")
        || upper == QLatin1String("VARBINARY"))
        return dataType + u'('
               + (version > 8 && maxLength == QLatin1String("-1") ? QStringLiteral("max") : maxLength)
               + u')';
    if (upper == QLatin1String("NUMERIC") || upper == QLatin1String("DECIMAL"))
        return dataType + u'(' + precision + u',' + scale + u')';
    if (upper == QLatin1String("FLOAT") || upper == QLatin1String("REAL"))
        return dataType + u'(' + precision + u')';
    return dataType;
}

// At least one kind stays checked: unchecking the last one checks it again before the queries are
// rebuilt.
void TfrmField::KindClicked(QToolButton *button)
{
    if (!btnTable->isChecked() && !btnView->isChecked() && !btnSynonym->isChecked())
        button->setChecked(true);
    PrepareQuery();
}

void TfrmField::PrepareQuery()
{
    // Each statement is prefixed with the use-database text of the chosen database, so it runs in
    // that database.
    const QString use = m_browser->UseDatabaseSQL(cmbDatabase->Text());
    const int version = m_browser->ServerVersion;
    qrySynonym->close();
    qrySynonym->setSQL(use + SynonymSQL());
    qryColumn->close();
    qryColumn->setSQL(use + ColumnSQL(version));
    qryIndex->close();
    qryIndex->setSQL(use + KeyColumnSQL());
    QString filter;
    if (btnTable->isChecked())
        filter += QStringLiteral(", 'U', 'S'");
    if (btnView->isChecked())
        filter += QStringLiteral(",'V'");
    // Synonyms are offered only from version 9 on, even if the button is checked.
    if (btnSynonym->isChecked() && version >= 9)
        filter += QStringLiteral(",'SN'");
    // Each part starts with a comma, and mid(1) drops the first one. With table and view checked
    // the filter is ", 'U', 'S','V'", which becomes " 'U', 'S','V'". With no kind checked the SQL
    // is empty and the list stays empty.
    m_tableSQL = filter.isEmpty() ? QString() : use + TableListSQL(version, filter.mid(1));
    FillTableList();
}

// Rebuilds the table list from m_tableSQL, keeping only names that pass the table search. The
// column list is cleared too, because its rows belonged to the old tables.
void TfrmField::FillTableList()
{
    TWaitCursor wait;
    // Blocks the list's signals while it is cleared and rebuilt.
    const QSignalBlocker tables(lstTable);
    lstTable->setUpdatesEnabled(false);
    lstColumn->setUpdatesEnabled(false);
    lstTable->clear();
    lstColumn->clear();
    // Runs on both the normal and the failing path: it closes the query and turns repainting back
    // on. A failure is then rethrown to the caller.
    const auto finish = [this] {
        qryTable->close();
        lstTable->setUpdatesEnabled(true);
        lstColumn->setUpdatesEnabled(true);
    };
    try {
        qryTable->close();
        qryTable->setSQL(m_tableSQL);
        // The owner parameter is bound here and not in PrepareQuery, so a reload uses the owner
        // shown at that moment.
        if (!m_tableSQL.isEmpty()) {
            qryTable->paramByName(QStringLiteral("OWNER")).setAsString(cmbOwner->Text());
            qryTable->open();
            const QString search = txtFindTable->text();
            for (; !qryTable->eof(); qryTable->next()) {
                const QString name = qryTable->field(0).asString();
                if (!PassesSearch(name, search))
                    continue;
                // The trimmed xtype becomes an object-type code. That code serves as the icon
                // index and is kept in Qt::UserRole, where FillColumnList reads it to spot
                // synonyms.
                const int type = int(ObjectTypeOfXType(qryTable->field(1).asString().trimmed()));
                auto *item = new QListWidgetItem(TfrmMain::imgMain(type), name, lstTable);
                item->setData(Qt::UserRole, type);
                item->setToolTip(qryTable->field(2).asString());
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

QStringList TfrmField::SelectedTables() const
{
    QStringList names;
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            names << lstTable->item(i)->text();
    return names;
}

// Lists the columns of every selected table in list order, keeping only names that pass the column
// search. Each row carries the type text, the description, and a key image when the column name is
// in m_keys.
void TfrmField::FillColumnList()
{
    QList<QListWidgetItem *> tables;
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            tables << lstTable->item(i);
    if (tables.isEmpty())
        return;
    TWaitCursor wait;
    // m_keys is built per fill and cleared again in finish, so it only holds keys during this
    // call.
    m_keys.clear();
    lstColumn->setUpdatesEnabled(false);
    lstColumn->clear();
    const auto finish = [this] {
        qrySynonym->close();
        qryIndex->close();
        qryColumn->close();
        lstColumn->setUpdatesEnabled(true);
        m_keys.clear();
    };
    // With several tables, each caption becomes "table.column", using the list name;
    // ColumnReference later looks that name up among the selected tables.
    const bool several = tables.size() > 1;
    const int version = m_browser->ServerVersion;
    const QString owner = cmbOwner->Text();
    const QString search = txtFindColumn->text();
    try {
        for (QListWidgetItem *table : tables) {
            QString schema = owner;
            QString name = table->text();
            // A synonym is replaced by the schema and name of its base object. A synonym that
            // cannot be resolved is skipped without an error.
            if (table->data(Qt::UserRole).toInt() == otSynonym) {
                qrySynonym->close();
                qrySynonym->paramByName(QStringLiteral("OWNER")).setAsString(owner);
                qrySynonym->paramByName(QStringLiteral("NAME")).setAsString(name);
                qrySynonym->open();
                if (qrySynonym->eof()) {
                    qrySynonym->close();
                    continue;
                }
                schema = qrySynonym->field(0).asString();
                name = qrySynonym->field(1).asString();
                qrySynonym->close();
            }
            // Keys are gathered before the columns are read, so each column can be marked as it is
            // added.
            qryIndex->close();
            qryIndex->paramByName(QStringLiteral("TableSchema")).setAsString(schema);
            qryIndex->paramByName(QStringLiteral("TableName")).setAsString(name);
            qryIndex->open();
            for (; !qryIndex->eof(); qryIndex->next())
                m_keys << qryIndex->field(0).asString();
            qryIndex->close();

            qryColumn->close();
            qryColumn->paramByName(QStringLiteral("OWNER")).setAsString(schema);
            qryColumn->paramByName(QStringLiteral("NAME")).setAsString(name);
            qryColumn->open();
            for (; !qryColumn->eof(); qryColumn->next()) {
                const QString column = qryColumn->field(0).asString();
                if (!PassesSearch(column, search))
                    continue;
                // Key names are matched case-insensitively.
                const bool key = m_keys.contains(column, Qt::CaseInsensitive);
                const QString type = TypeText(version, qryColumn->field(1).asString(),
                                              qryColumn->field(5).asString(),
                                              qryColumn->field(3).asString(),
                                              qryColumn->field(4).asString());
                // Key columns get image 46 and the others -1.
                lstColumn->AddItem(several ? table->text() + u'.' + column : column,
                                   key ? 46 : -1, {type, qryColumn->field(6).asString()});
            }
            qryColumn->close();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // INSERT and UPDATE work on exactly one table, so they are disabled when several tables are
    // listed.
    mnuCopyInsert->setEnabled(!several);
    mnuCopyUpdate->setEnabled(!several);
}

// Shows the focused column's description as the list tooltip, or clears it when no item has focus.
void TfrmField::lstColumnClick()
{
    const TdvListItem *item = lstColumn->ItemFocused();
    lstColumn->setToolTip(item ? item->SubItem(1) : QString());
}

// Captions of the selected columns in the order SelectedInOrder gives them; with several tables
// these are "table.column".
QStringList TfrmField::SelectedColumns() const
{
    QStringList captions;
    for (const TdvListItem *item : lstColumn->SelectedInOrder())
        captions << item->Caption();
    return captions;
}

// Fills tables with the selected names. Aliases stay empty, and no box appears, unless at least
// two tables are selected. Then each table is asked in turn with its own name as the default, and
// one cancel aborts.
bool TfrmField::AskAliases(QStringList &tables, QStringList &aliases)
{
    tables = SelectedTables();
    aliases.clear();
    if (tables.size() < 2)
        return true;
    for (const QString &table : tables) {
        QString alias = table;
        if (!AskAlias(this, table, alias))
            return false;
        aliases << TrimAlias(alias);
    }
    return true;
}

// Example: caption "Orders.Id", tables ["Customers","Orders"], aliases ["c","o"] gives "o." plus
// BracketName("Id"), with the alias bracketed as well when bracketAlias is set. An empty alias
// drops the prefix. A caption without a dot, a leading dot, an unknown table or empty aliases
// bracket the whole caption.
QString TfrmField::ColumnReference(const QString &caption, const QStringList &tables,
                                   const QStringList &aliases, bool bracketAlias)
{
    const qsizetype dot = caption.indexOf(u'.');
    if (dot > 0 && !aliases.isEmpty()) {
        const qsizetype index = tables.indexOf(caption.left(dot));
        if (index >= 0 && index < aliases.size()) {
            const QString &alias = aliases.at(index);
            QString prefix;
            if (!alias.isEmpty())
                prefix = (bracketAlias ? BracketName(alias) : alias) + u'.';
            return prefix + BracketName(caption.mid(dot + 1));
        }
    }
    return BracketName(caption);
}

// The comparison is exact, so an owner that differs from the default schema only in case still
// gets a prefix.
QString TfrmField::OwnerPrefix() const
{
    const QString owner = cmbOwner->Text();
    if (owner == m_browser->GetDefaultSchema())
        return QString();
    return BracketName(owner) + u'.';
}

// For tables, the bracketed selected names are joined by commas without spaces, and no alias box
// appears. For columns, the column references are joined the same way, after any alias questions.
bool TfrmField::CopyText(bool columns, QString &text)
{
    QStringList names;
    if (!columns) {
        for (const QString &table : SelectedTables())
            names << BracketName(table);
        text = names.join(u',');
        return true;
    }
    QStringList tables;
    QStringList aliases;
    if (!AskAliases(tables, aliases))
        return false;
    for (const QString &caption : SelectedColumns())
        names << ColumnReference(caption, tables, aliases, true);
    text = names.join(u',');
    return true;
}

// The FROM part lists each table with the owner prefix and, when present, its alias after a space.
// No selected columns give "SELECT *".
bool TfrmField::SelectText(QString &text)
{
    QStringList tables;
    QStringList aliases;
    if (!AskAliases(tables, aliases))
        return false;
    const QString prefix = OwnerPrefix();
    QStringList from;
    for (int i = 0; i < tables.size(); ++i) {
        QString part = prefix + BracketName(tables.at(i));
        if (i < aliases.size() && !aliases.at(i).isEmpty())
            part += u' ' + aliases.at(i);
        from << part;
    }
    QStringList columns;
    for (const QString &caption : SelectedColumns())
        columns << ColumnReference(caption, tables, aliases, false);
    text = QStringLiteral("SELECT ") + (columns.isEmpty() ? QStringLiteral("*") : columns.join(u','))
           + QStringLiteral(" FROM ") + from.join(u',');
    return true;
}

// Gives an empty text unless exactly one table is selected. The column list is omitted when no
// columns are selected, and " VALUES()" is left empty for the user to complete.
QString TfrmField::InsertText() const
{
    const QStringList tables = SelectedTables();
    if (tables.size() != 1)
        return QString();
    QStringList columns;
    for (const QString &caption : SelectedColumns())
        columns << BracketName(caption);
    const QString part
        = columns.isEmpty() ? QString() : QStringLiteral(" (") + columns.join(u',') + u')';
    return QStringLiteral("INSERT INTO ") + OwnerPrefix() + BracketName(tables.first()) + part
           + QStringLiteral(" VALUES()");
}

// Produces "UPDATE <table> SET", then one "column= " entry per selected column, each on its own
// line after a comma; no columns leave the SET empty. Empty unless exactly one table is selected.
QString TfrmField::UpdateText() const
{
    const QStringList tables = SelectedTables();
    if (tables.size() != 1)
        return QString();
    QStringList entries;
    for (const QString &caption : SelectedColumns())
        entries << QuoteIdentifier(caption) + QStringLiteral("= ");
    return QStringLiteral("UPDATE ") + OwnerPrefix() + BracketName(tables.first())
           + QStringLiteral(" SET") + CRLF + entries.join(QStringLiteral(",") + CRLF);
}

// Copies names from whichever list was last the copy target; a cancelled alias box leaves the
// clipboard untouched.
void TfrmField::mnuCopyClick()
{
    QString text;
    if (CopyText(m_activeList == lstColumn, text))
        QApplication::clipboard()->setText(text);
}

// Does nothing without a selected table; otherwise the generated SELECT goes through FormatSQL
// before reaching the clipboard.
void TfrmField::mnuCopySelectClick()
{
    if (SelectedTables().isEmpty())
        return;
    QString text;
    if (SelectText(text))
        QApplication::clipboard()->setText(FormatSQL(text));
}

// Repeats the one-table check, because InsertText gives empty text otherwise.
void TfrmField::mnuCopyInsertClick()
{
    if (SelectedTables().size() == 1)
        QApplication::clipboard()->setText(FormatSQL(InsertText()));
}

void TfrmField::mnuCopyUpdateClick()
{
    if (SelectedTables().size() == 1)
        QApplication::clipboard()->setText(FormatSQL(UpdateText()));
}

// Only hides the window; the object stays for later ShowForm calls.
void TfrmField::btnExitClick()
{
    hide();
}

// A WM_RELOAD event refills the table list with the current statements and owner, without
// rebuilding the queries.
bool TfrmField::event(QEvent *event)
{
    if (event->type() == WM_RELOAD) {
        FillTableList();
        return true;
    }
    return QWidget::event(event);
}

// Only focus changes are tracked; the event itself is passed on unchanged.
bool TfrmField::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && (watched == lstTable || watched == lstColumn))
        m_activeList = static_cast<QWidget *>(watched);
    return QWidget::eventFilter(watched, event);
}

void TfrmField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The splitter has its width only once shown: the table list takes its stored width then.
    if (!m_shown) {
        m_shown = true;
        spl1->setSizes({m_tableWidth, qMax(1, spl1->width() - m_tableWidth)});
    }
}

// The name column takes the viewport width left after the type column. For example, a viewport of
// 300 and a type column of 112 make the name column 188; when 20 pixels or fewer remain, the width
// is left as it is.
void TfrmField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int rest = lstColumn->viewport()->width() - lstColumn->header()->sectionSize(1);
    if (rest > 20)
        lstColumn->header()->resizeSection(0, rest);
}

// Restores size, window state and table pane width from the registry. The window is placed near
// the mouse cursor, not at a stored position. If the key cannot be opened, the defaults stay.
void TfrmField::LoadLayout()
{
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    int state = AppRegistry->ReadIntegerDef(QStringLiteral("WindowState"), 0);
    // A stored 1 is treated as 0; any other nonzero value maximizes the window.
    if (state == 1)
        state = 0;
    if (state == 0) {
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // Offsets the top-left corner by one title-bar height on each axis from the cursor.
        move(QCursor::pos() - QPoint(caption, caption));
        resize(AppRegistry->ReadIntegerDef(QStringLiteral("Width"), width()),
               AppRegistry->ReadIntegerDef(QStringLiteral("Height"), height()));
    } else {
        setWindowState(Qt::WindowMaximized);
    }
    // A stored width below kMinTableWidth is raised to it; for example, 10 becomes 30.
    m_tableWidth = qMax(kMinTableWidth,
                        AppRegistry->ReadIntegerDef(QStringLiteral("TableWidth"), m_tableWidth));
    // A first split based on the current window width; showEvent sets it again once the splitter
    // has its real width.
    spl1->setSizes({m_tableWidth, qMax(1, width() - m_tableWidth)});
    AppRegistry->CloseKey();
}

// Writes the maximized flag as 2 or 0 and, when not maximized, the geometry, followed by the
// current table pane width.
void TfrmField::SaveLayout()
{
    if (!AppRegistry->OpenKey(kLayoutKey, true))
        return;
    const bool maximized = windowState() & Qt::WindowMaximized;
    AppRegistry->WriteInteger(QStringLiteral("WindowState"), maximized ? 2 : 0);
    if (!maximized) {
        AppRegistry->WriteInteger(QStringLiteral("Left"), x());
        AppRegistry->WriteInteger(QStringLiteral("Top"), y());
        AppRegistry->WriteInteger(QStringLiteral("Width"), width());
        AppRegistry->WriteInteger(QStringLiteral("Height"), height());
    }
    // value(0) gives 0 when the splitter has no sizes; LoadLayout later raises such a value to the
    // minimum.
    AppRegistry->WriteInteger(QStringLiteral("TableWidth"), spl1->sizes().value(0));
    AppRegistry->CloseKey();
}
