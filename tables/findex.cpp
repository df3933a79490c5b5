/*
 * Shows and edits one index of a table: its table, the unique, clustered, enabled and fill-factor
 * options, its key columns and its included columns, with a source page holding the script and a
 * storage page run by TfraStorage. PrepareQueries chooses the catalog queries by server version,
 * with 9 as the boundary. LoadDefinition resets the controls, reads the index, the table's columns
 * and the index's columns, snapshots the loaded state with StoreOriginal, and builds the script
 * when the source page is shown or in script mode. Compile checks the input, drops an existing
 * index, runs the source text or a freshly generated CREATE script, and reloads. The snapshot
 * feeds IsStructureChanged, which decides whether an enabled index is followed by a REBUILD.
 */
#include "findex.h"

#include "rstorage.h"

#include "mainwin/dvmessages.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Used both as the form kind and in the caption key that Create uses to look up an already open
// window.
const QString TfrmIndex::CaptionKind = QStringLiteral("INDEX");

namespace {

// A titled list with its buttons before it.
QWidget *ListPanel(QWidget *parent, const QString &title, TdvListBox *list,
                   const QList<QToolButton *> &buttons)
{
    // The buttons are moved to the panel and stacked between two stretches, so they sit centred
    // beside the list. With no buttons, no bar is added and the titled list fills the panel.
    auto *panel = new QWidget(parent);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (!buttons.isEmpty()) {
        auto *bar = new QVBoxLayout;
        bar->addStretch(1);
        for (QToolButton *button : buttons) {
            button->setParent(panel);
            bar->addWidget(button);
        }
        bar->addStretch(1);
        row->addLayout(bar);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new QLabel(title, panel));
    list->setParent(panel);
    column->addWidget(list, 1);
    row->addLayout(column, 1);
    return panel;
}

// Made without a parent; ListPanel reparents it. Extended selection lets one click move several
// columns.
TdvListBox *ColumnList(const char *name)
{
    auto *list = new TdvListBox;
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

} // namespace

// --- Construction --------------------------------------------------------------------------------

TfrmIndex::TfrmIndex(QObject *owner, bool scriptMode)
    : TdvDefForm(owner, CaptionKind, QStringLiteral("INDEX"))
{
    // Actions come first because CreateFrame puts them on the frame, and handlers are bound only
    // after all controls exist. In script mode the form is never placed in the main window and its
    // menu is never merged.
    CreateActions();
    CreateControls();
    BindHandlers();
    SetImageIndex(otIndex);
    if (!scriptMode)
        PlaceInMainWindow(760, 520);
    Setup();
    if (!scriptMode)
        MergeMenu(mnuIndex);
}

void TfrmIndex::CreateActions()
{
    CreateCommands();
    // Has no action of its own: it only opens popOutput, which holds print and save.
    actOutput = AddAction("actOutput", QStringLiteral("出力(&P)"), 36, [] {});
    actPrint = AddAction("actPrint", QStringLiteral("印刷(&P)"), 98, [this] { actPrintExecute(); });
    actSave = AddAction("actSave", QStringLiteral("ファイル保存(&S)"), 18,
                        [this] { actSaveExecute(); });

    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actPrint);
    popOutput->addAction(actSave);
    actOutput->setMenu(popOutput);

    // The window's menu, merged into the main window only when the form is interactive.
    mnuIndex = new QMenu(QStringLiteral("INDEX(&O)"), this);
    mnuIndex->setObjectName(QStringLiteral("mnuIndex"));
    mnuIndex->addAction(actCompile);
    mnuIndex->addAction(actDelete);
    mnuIndex->addSeparator();
    mnuIndex->addAction(actPrint);
    mnuIndex->addAction(actSave);
}

void TfrmIndex::CreateControls()
{
    setObjectName(QStringLiteral("frmIndex"));
    SetHelpContext(this, 10300);
    // CreateFrame takes the frame's actions and returns the layout that the definition page's
    // parts are added to.
    QVBoxLayout *define = CreateFrame({actCompile, actOutput, actDelete, actRefresh, actExit});
    tabSource = new QWidget(pagObject);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    tabStorage = new QWidget(pagObject);
    tabStorage->setObjectName(QStringLiteral("tabStorage"));
    pagObject->addTab(tabSource, QStringLiteral("ソース"));
    pagObject->addTab(tabStorage, QStringLiteral("領域情報"));

    // Definition page: the table and the options above, the column lists below.
    pnlBody1 = new QWidget(tabDefine);
    pnlBody1->setObjectName(QStringLiteral("pnlBody1"));
    auto *rows = new QVBoxLayout(pnlBody1);
    rows->setContentsMargins(0, 0, 0, 0);
    lblTableName = new QLabel(QStringLiteral("テーブル"), pnlBody1);
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    cmbTableOwner = EditCombo(pnlBody1, "cmbTableOwner", 120);
    cmbTableName = EditCombo(pnlBody1, "cmbTableName", 220);
    rows->addLayout(LabelledRow(pnlBody1, {{QString(), lblTableName},
                                           {QString(), cmbTableOwner},
                                           {QStringLiteral("."), cmbTableName}}));
    chkUnique = new TdvCheckBox(QStringLiteral("一意"), pnlBody1);
    chkUnique->setObjectName(QStringLiteral("chkUnique"));
    chkCluster = new TdvCheckBox(QStringLiteral("クラスタ"), pnlBody1);
    chkCluster->setObjectName(QStringLiteral("chkCluster"));
    chkEnable = new TdvCheckBox(QStringLiteral("有効"), pnlBody1);
    chkEnable->setObjectName(QStringLiteral("chkEnable"));
    // An index starts enabled; LoadDefinition sets this again on every load.
    chkEnable->setChecked(true);
    chkFillFactor = new TdvCheckBox(QStringLiteral("FillFactorを設定する"), pnlBody1);
    chkFillFactor->setObjectName(QStringLiteral("chkFillFactor"));
    txtFillFactorPercent = new TdvNumEdit(pnlBody1);
    txtFillFactorPercent->setObjectName(QStringLiteral("txtFillFactorPercent"));
    // Up to three digits; Compile also refuses values above 100.
    txtFillFactorPercent->setMaxLength(3);
    txtFillFactorPercent->setFixedWidth(48);
    txtFillFactorPercent->setAlignment(Qt::AlignRight);
    lblPercent = new QLabel(QStringLiteral("%"), pnlBody1);
    chkAddColumn = new TdvCheckBox(QStringLiteral("付加列"), pnlBody1);
    chkAddColumn->setObjectName(QStringLiteral("chkAddColumn"));
    rows->addLayout(LabelledRow(pnlBody1, {{QString(), chkUnique},
                                           {QString(), chkCluster},
                                           {QString(), chkEnable},
                                           {QString(), chkFillFactor},
                                           {QString(), txtFillFactorPercent},
                                           {QString(), lblPercent},
                                           {QString(), chkAddColumn}}));
    define->addWidget(pnlBody1);

    lstIdxCol = ColumnList("lstIdxCol");
    lstAddColumn = ColumnList("lstAddColumn");
    lstTabCol = ColumnList("lstTabCol");
    PnlBody2 = new QWidget(tabDefine);
    PnlBody2->setObjectName(QStringLiteral("PnlBody2"));
    auto *side = new QVBoxLayout(PnlBody2);
    side->setContentsMargins(0, 0, 0, 0);
    btnIns = ListButton(PnlBody2, "btnIns", QStringLiteral("追加"), 32, 72);
    btnDel = ListButton(PnlBody2, "btnDel", QStringLiteral("削除"), 33, 72);
    btnIns2 = ListButton(PnlBody2, "btnIns2", QStringLiteral("追加"), 32, 72);
    btnDel2 = ListButton(PnlBody2, "btnDel2", QStringLiteral("削除"), 33, 72);
    pnlIdxColumn
        = ListPanel(PnlBody2, QStringLiteral("インデックスの列"), lstIdxCol, {btnIns, btnDel});
    pnlIdxColumn->setObjectName(QStringLiteral("pnlIdxColumn"));
    pnlGeneralAddColumn
        = ListPanel(PnlBody2, QStringLiteral("付加列"), lstAddColumn, {btnIns2, btnDel2});
    pnlGeneralAddColumn->setObjectName(QStringLiteral("pnlGeneralAddColumn"));
    side->addWidget(pnlIdxColumn, 1);
    side->addWidget(pnlGeneralAddColumn, 1);
    PnlBody3 = ListPanel(tabDefine, QStringLiteral("テーブルの列"), lstTabCol, {});
    PnlBody3->setObjectName(QStringLiteral("PnlBody3"));
    // The table's columns on the left, the index's on the right: the arrows point the way a
    // column goes.
    auto *body = new QHBoxLayout;
    body->addWidget(PnlBody3, 1);
    body->addWidget(PnlBody2, 1);
    define->addLayout(body, 1);

    auto *source = new QVBoxLayout(tabSource);
    source->setContentsMargins(0, 0, 0, 0);
    txtSource = new TdvMemo(tabSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    source->addWidget(txtSource);

    auto *storage = new QVBoxLayout(tabStorage);
    fraStorage = new TfraStorage(this);
    storage->addWidget(fraStorage);

    qryIndex = CreateQuery("qryIndex");
    qryIdxCol = CreateQuery("qryIdxCol");
    QryIdxAddCols = CreateQuery("QryIdxAddCols");
    qryTabCol = CreateQuery("qryTabCol");

    // The starting view: the percent field stays hidden until the fill-factor box is checked, and
    // the included-column panel stays hidden until its box is checked.
    ShowFillFactor();
    ShowIncluded();
}

void TfrmIndex::BindHandlers()
{
    // The casts give the initializer list one element type. Editing the text of any of these
    // combos marks the window changed.
    for (TdvComboBox *combo :
         {static_cast<TdvComboBox *>(cmbTableOwner), static_cast<TdvComboBox *>(cmbTableName),
          static_cast<TdvComboBox *>(cmbSchema), static_cast<TdvComboBox *>(cmbDatabase)})
        connect(combo, &QComboBox::editTextChanged, this, [this] { OnChange(); });
    connect(txtName, &QLineEdit::textChanged, this, [this] { OnChange(); });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { OnChange(); });
    connect(chkUnique, &QAbstractButton::clicked, this, [this] { SetChanged(true); });
    connect(chkEnable, &QAbstractButton::clicked, this, [this] { SetChanged(true); });
    connect(chkCluster, &QAbstractButton::clicked, this, [this] { chkClusterClick(); });
    connect(chkFillFactor, &QAbstractButton::clicked, this, [this] { chkFillFactorClick(); });
    connect(chkAddColumn, &QAbstractButton::clicked, this, [this] { chkAddColumnClick(); });
    connect(txtFillFactorPercent, &TdvNumEdit::Change, this, [this] { SetChanged(true); });

    // Double-clicks and the Return, Enter and Delete keys share the handlers of the arrow buttons,
    // so each list can be edited from the keyboard or the mouse as well.
    connect(btnIns, &QToolButton::clicked, this, Guarded([this] { btnInsClick(); }));
    connect(btnDel, &QToolButton::clicked, this, Guarded([this] { btnDelClick(); }));
    connect(btnIns2, &QToolButton::clicked, this, Guarded([this] { btnIns2Click(); }));
    connect(btnDel2, &QToolButton::clicked, this, Guarded([this] { btnDel2Click(); }));
    connect(lstTabCol, &QListWidget::itemDoubleClicked, this, [this] { btnInsClick(); });
    connect(lstIdxCol, &QListWidget::itemDoubleClicked, this, [this] { btnDelClick(); });
    connect(lstAddColumn, &QListWidget::itemDoubleClicked, this, [this] { btnDel2Click(); });
    OnKey(lstTabCol, Qt::Key_Return, [this] { btnInsClick(); });
    OnKey(lstTabCol, Qt::Key_Enter, [this] { btnInsClick(); });
    OnKey(lstIdxCol, Qt::Key_Delete, [this] { btnDelClick(); });
    OnKey(lstAddColumn, Qt::Key_Delete, [this] { btnDel2Click(); });

    // Leaving either table combo may reload the table's column list; see cmbTableNameExit and
    // cmbTableOwnerExit.
    OnExit(cmbTableName, [this] { cmbTableNameExit(); });
    OnExit(cmbTableOwner, [this] { cmbTableOwnerExit(); });
    // The drop-downs are filled on demand from the catalog: the schemas of the chosen database,
    // then the tables of the chosen owner.
    FillOnDropDown(cmbTableOwner, [this] { return SchemaNames(cmbDatabase->Text()); });
    FillOnDropDown(cmbTableName,
                   [this] { return TableNames(cmbDatabase->Text(), cmbTableOwner->Text()); });

    // A page change reloads the definition through pagObjectChange, so the source page always
    // shows a script built from the current load.
    GuardPages(pagObject, [this] { pagObjectChange(); });
    connect(pagObject, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
    connect(this, &TdvForm::StateChanged, this, [this] { UpdateActions(); });
}

TfrmIndex *TfrmIndex::Create(QObject *owner, const QString &database, const QString &schema,
                             const QString &name, int startPage, const QString &tableName)
{
    // Without an object list window there is no connection to work through, so the call ends with
    // the silent abort.
    TfrmObject *browser = BrowserOf(owner);
    if (!browser)
        throw EAbort();
    // OpenUnique takes a key built from the kind, the object list window and the object's names, a
    // maker for a new interactive form, and the step that opens the form on the arguments.
    return OpenUnique<TfrmIndex>(
        CaptionKey(CaptionKind, browser, database, schema, name),
        [owner] { return new TfrmIndex(owner, false); },
        [&](TfrmIndex *form) { form->Open(database, schema, name, startPage, tableName); });
}

void TfrmIndex::Open(const QString &database, const QString &schema, const QString &name,
                     int startPage, const QString &tableName)
{
    CreateTaskButton();
    // Included columns need server version 9 or later.
    chkAddColumn->setEnabled(ServerVersion() >= 9);
    cmbDatabase->SetText(database);
    cmbSchema->SetText(schema);
    txtName->setText(name);
    m_tableName = tableName;
    PrepareQueries();
    // An empty name opens the window on a new index.
    SetIsNew(name.isEmpty());
    // Page 1 selects the source page, but only for an existing index, because a new one has its
    // source page hidden.
    ShowPageQuietly(startPage == 1 && !IsNew() ? tabSource : tabDefine);
    fraStorage->Init(database, schema, tableName, name);
    pagObjectChange();
    // When no table was given, the table read with the index becomes the window's table, for the
    // storage frame and for later loads.
    if (tableName.trimmed().isEmpty()) {
        m_tableName = cmbTableName->Text();
        fraStorage->TableName = m_tableName;
    }
    UpdateActions();
}

void TfrmIndex::CreateScript(TfrmObject *owner, const QString &database, const QString &schema,
                             const QString &name, QIODevice *stream, const QString &tableName)
{
    // Builds the form invisibly and in script mode, so that LoadDefinition produces the script
    // whatever page is shown. The drop option selects the drop script instead of the CREATE
    // script. The form is freed by the unique_ptr as the abort unwinds, and every path through
    // here ends with the abort.
    std::unique_ptr<TfrmIndex> form(new TfrmIndex(owner, true));
    form->ScriptMode = true;
    form->cmbDatabase->SetText(database);
    form->cmbSchema->SetText(schema);
    form->txtName->setText(name);
    form->m_tableName = tableName;
    form->PrepareQueries();
    form->ShowPageQuietly(form->tabDefine);
    form->fraStorage->Init(database, schema, tableName, name);
    form->LoadDefinition(ScriptOption.Drop);
    WriteScript({form->txtSource->text()}, stream);
    throw EAbort();
}

int TfrmIndex::ServerVersion() const
{
    // Without an object list window this gives 0, which every version test treats as older than 9.
    return Browser() ? Browser()->ServerVersion : 0;
}

bool TfrmIndex::SourcePageShown() const
{
    return pagObject->currentWidget() == tabSource;
}

// --- TdvForm ------------------------------------------------------------------------------------

void TfrmIndex::ChangedIsNew()
{
    // The name can be edited only on a new index. A new index has no source page, since there is
    // nothing to read yet.
    ShowCaptions(cmbDatabase->Text(), cmbSchema->Text(), txtName->text());
    pnlName->setEnabled(IsNew());
    pagObject->setTabVisible(pagObject->indexOf(tabSource), !IsNew());
    if (IsNew())
        txtName->setFocus();
}

void TfrmIndex::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // The definition is reloaded only when AskRevert agrees to drop the edits.
    if (AskRevert())
        pagObjectChange();
}

void TfrmIndex::WMCodeAssist(TCodeAssistEvent *event)
{
    RunCodeAssistFor(event, txtSource, qrySQL);
}

void TfrmIndex::UpdateActions()
{
    // Compile is available with edits, or on the source page, where it runs the edited text.
    actCompile->setEnabled(Changed() || SourcePageShown());
    actDelete->setEnabled(!IsNew());
    // Print, save and output need an existing index with no pending edits, so that they show what
    // the server holds.
    const bool settled = !Changed() && !IsNew();
    actOutput->setEnabled(settled);
    actPrint->setEnabled(settled);
    actSave->setEnabled(settled);
    actRefresh->setEnabled(true);
}

// --- Loading -------------------------------------------------------------------------------------

void TfrmIndex::PrepareQueries()
{
    // Both index queries give the same first six columns: database, table name, clustered, unique,
    // disabled and fill factor. On 9 and later the clustered column is sys.indexes.type, where 1
    // means clustered, so ReadIndex can test column 2 for "1" either way. The primary-key and
    // unique-constraint columns of the newer query are not read. Included columns exist only on 9
    // and later.
    const bool newer = ServerVersion() >= 9;
    m_sqlIndex
        = newer ? QStringLiteral("select db_name(), object_name(a.object_id) , a.type , "
                                 "a.is_unique , a.is_disabled , a.fill_factor, a.is_primary_key, "
                                 "a.is_unique_constraint from sys.indexes a inner join "
                                 "sysobjects b on a.object_id = b.id where a.name = :NAME and "
                                 "b.uid = schema_id(:OWNER)")
                : QStringLiteral("select db_name(), object_name(a.id), indexproperty(a.id, "
                                 "a.name, 'IsClustered'), indexproperty(a.id, a.name, "
                                 "'IsUnique'), indexproperty(a.id, a.name, 'IsDisabled'), "
                                 "indexproperty(a.id, a.name, 'IndexFillFactor') from sysindexes "
                                 "a inner join sysobjects b on a.id = b.id where a.name = :NAME "
                                 "and b.uid = user_id(:OWNER) ");
    m_sqlIdxCol = KeyColumnsSQL(ServerVersion());
    m_sqlAddCols = newer ? IncludedColumnsSQL() : QString();
    m_sqlTabCol = TableColumnsSQL();
}

void TfrmIndex::pagObjectChange()
{
    LoadDefinition(false);
}

void TfrmIndex::LoadDefinition(bool drop)
{
    TWaitCursor wait;
    // The window is left unchanged at the end of every load, even one that throws. This also
    // undoes the SetChanged(true) that cmbTableNameExit makes for a new index.
    const auto finish = qScopeGuard([this] { SetChanged(false); });
    PrepareQueries();
    const bool newer = ServerVersion() >= 9;
    // The table owner starts as the window's schema, and the table starts as the one the window
    // was opened for. The listed combos and the box are set without their change handlers firing.
    Quietly({cmbTableOwner, cmbTableName, chkAddColumn}, [&] {
        chkCluster->setChecked(false);
        chkUnique->setChecked(false);
        chkEnable->setChecked(true);
        chkEnable->setEnabled(newer);
        chkFillFactor->setChecked(false);
        cmbTableOwner->SetText(cmbSchema->Text());
        cmbTableName->SetText(m_tableName);
        lstIdxCol->clear();
        lstAddColumn->clear();
        chkAddColumn->setChecked(false);
    });
    ShowFillFactor();
    ShowIncluded();

    if (IsNew()) {
        // A new index has nothing to read. Only the table's columns are listed, and only if the
        // table is filled in.
        cmbTableNameExit();
    } else {
        // ReadIndex may fix the database and the table from the catalog row, so the table's
        // columns are listed afterwards.
        ReadIndex();
        LoadTableColumns();
        const TCatalogParams keys{{QStringLiteral("OWNER"), cmbSchema->Text()},
                                  {QStringLiteral("TABLENAME"), cmbTableName->Text()},
                                  {QStringLiteral("IDXNAME"), txtName->text()}};
        // This must come after LoadTableColumns, because that call empties lstIdxCol.
        lstIdxCol->addItems(ReadNames(qryIdxCol, cmbDatabase->Text(), m_sqlIdxCol, keys));
        if (newer) {
            const QStringList included
                = ReadNames(QryIdxAddCols, cmbDatabase->Text(), m_sqlAddCols, keys);
            if (!included.isEmpty()) {
                // Signals are blocked while the box is checked, so no handler reacts before the
                // included list is filled.
                const QSignalBlocker blocker(chkAddColumn);
                chkAddColumn->setChecked(true);
                lstAddColumn->addItems(included);
            }
            ShowIncluded();
        }
        // A clustered index has no included columns, which matches chkClusterClick.
        chkAddColumn->setEnabled(newer && !chkCluster->isChecked());
    }
    // The snapshot is taken after loading, so IsStructureChanged compares later edits against what
    // was read.
    StoreOriginal();

    txtSource->clear();
    // The script is built only when it can be seen or is wanted for output, because building it
    // reads the storage clause and the options again.
    if (SourcePageShown() || ScriptMode) {
        QStringList lines;
        if (drop)
            MakeDropScript(lines);
        else
            MakeCreateScript(lines);
        txtSource->setText(lines.join(u'\n'));
        txtSource->setCursorPosition(0, 0);
    }
}

void TfrmIndex::ReadIndex()
{
    const bool newer = ServerVersion() >= 9;
    QString statement = m_sqlIndex;
    // When the table is known, the search is narrowed to that table by object id; on 9 and later
    // the column is object_id, on older servers id. The literal names database.owner.table.
    if (!m_tableName.trimmed().isEmpty())
        statement += (newer ? QStringLiteral(" and a.object_id = object_id(")
                            : QStringLiteral(" and a.id = object_id("))
                     + ObjectNameLiteral({cmbDatabase->Text(), cmbTableOwner->Text(), m_tableName})
                     + u')';
    QStringList row;
    bool several = false;
    {
        // The query is closed on every way out of this block, including NotFound and a throwing
        // read.
        const auto closer = qScopeGuard([this] { qryIndex->close(); });
        OpenCatalog(qryIndex, cmbDatabase->Text(), statement,
                    {{QStringLiteral("NAME"), txtName->text()},
                     {QStringLiteral("OWNER"), cmbTableOwner->Text()}});
        // NotFound handles the case where no index of this name and owner exists.
        if (qryIndex->eof())
            NotFound();
        for (int i = 0; i < 6; ++i)
            row << qryIndex->field(i).asString();
        // The newer query returns the unique and disabled flags as booleans. They are written as
        // "1" or "0" so that the tests below match the older query's indexproperty values.
        if (newer) {
            row[3] = qryIndex->field(3).asBoolean() ? QStringLiteral("1") : QStringLiteral("0");
            row[4] = qryIndex->field(4).asBoolean() ? QStringLiteral("1") : QStringLiteral("0");
        }
        qryIndex->next();
        // A second row means the name was found on more than one table.
        several = !qryIndex->eof();
    }
    if (several) {
        // Without its table an index name may stand for several indexes: none is taken.
        const QString message = QStringLiteral("インデックス ") + txtName->text()
                                + QStringLiteral(" は複数のテーブルにあります。テーブルを指定して"
                                                 "開いて下さい。");
        // Script mode raises a visible error; the interactive window warns the user and then ends
        // with the silent abort.
        if (ScriptMode)
            throw Exception(message);
        ShowMessageBox(message, MB_ICONWARNING);
        throw EAbort();
    }
    fraStorage->Load();
    Quietly({cmbDatabase, cmbTableName}, [&] {
        cmbDatabase->SetText(row[0]);
        cmbTableName->SetText(row[1]);
    });
    // The table the index was read from is kept for dropping it, even if the table combo is edited
    // afterwards.
    m_loadedTable = row[1];
    chkCluster->setChecked(row[2].trimmed() == QLatin1String("1"));
    chkUnique->setChecked(row[3].trimmed() == QLatin1String("1"));
    // The catalog gives "disabled", and the box shows "enabled", hence the inverted test.
    chkEnable->setChecked(row[4].trimmed() != QLatin1String("1"));
    // A fill factor of 0, or a value that is not a number, means none: the box stays unchecked and
    // the field empty. For example, "80" checks the box and shows 80.
    bool numeric = false;
    const int fillFactor = row[5].trimmed().toInt(&numeric);
    chkFillFactor->setChecked(numeric && fillFactor > 0);
    txtFillFactorPercent->setText(chkFillFactor->isChecked() ? QString::number(fillFactor)
                                                             : QString());
    ShowFillFactor();
}

void TfrmIndex::LoadTableColumns()
{
    // Lists the columns of owner.table and records which table was listed, so leaving a combo
    // without changing the table does not list it again. The key columns are cleared because they
    // belonged to the table listed before.
    lstTabCol->clear();
    lstTabCol->addItems(ReadNames(qryTabCol, cmbDatabase->Text(), m_sqlTabCol,
                                  {{QStringLiteral("OWNER"), cmbTableOwner->Text()},
                                   {QStringLiteral("NAME"), cmbTableName->Text()}}));
    m_listedOwner = cmbTableOwner->Text();
    m_listedTable = cmbTableName->Text();
    lstIdxCol->clear();
}

void TfrmIndex::StoreOriginal()
{
    // Snapshots the loaded values that the IsChanged tests compare against. The key columns are
    // kept as one joined text, so both their order and their content count.
    chkCluster->SaveValue();
    chkUnique->SaveValue();
    chkFillFactor->SaveValue();
    txtFillFactorPercent->SaveValue();
    cmbDatabase->SaveValue();
    cmbTableOwner->SaveValue();
    cmbTableName->SaveValue();
    fraStorage->StoreOriginal();
    m_savedKeyColumns = ListItems(lstIdxCol).join(u'\n');
}

bool TfrmIndex::IsStructureChanged() const
{
    // True for a new index, in script mode, on the source page, or when the storage, the clustered
    // or unique option, the table owner or name, or the key columns differ from the snapshot. Fill
    // factor, the enabled box and the included columns are not among these tests.
    return IsNew() || ScriptMode || SourcePageShown() || fraStorage->IsChanged()
           || chkCluster->IsChanged() || chkUnique->IsChanged() || cmbTableOwner->IsChanged()
           || cmbTableName->IsChanged() || ListItems(lstIdxCol).join(u'\n') != m_savedKeyColumns;
}

// --- Scripts -------------------------------------------------------------------------------------

QString TfrmIndex::QualifiedTable() const
{
    // The owner, as QualifySchemaFor gives it against the window's schema, followed by the
    // bracketed table name.
    return QualifySchemaFor(cmbTableOwner->Text(), cmbSchema->Text())
           + BracketName(cmbTableName->Text());
}

void TfrmIndex::MakeCreateScript(QStringList &lines)
{
    TWaitCursor wait;
    // The script starts with the use lines for the database, then gives, in order: CREATE with the
    // optional UNIQUE and CLUSTERED, the ON table line, the key column list, INCLUDE when included
    // columns exist, and WITH FILLFACTOR when the box is checked.
    AddUseLines(lines, cmbDatabase->Text());
    const QString name = BracketName(txtName->text());
    lines << QStringLiteral("CREATE ") + (chkUnique->isChecked() ? QStringLiteral("UNIQUE ") : "")
                 + (chkCluster->isChecked() ? QStringLiteral("CLUSTERED ") : "")
                 + QStringLiteral("INDEX ") + name;
    const QString table = QualifiedTable();
    lines << QStringLiteral("ON ") + table;
    lines << u'(' + BracketedList(ListItems(lstIdxCol)) + u')';
    if (lstAddColumn->count() > 0)
        lines << QStringLiteral("INCLUDE(") + BracketedList(ListItems(lstAddColumn)) + u')';
    if (chkFillFactor->isChecked())
        lines << QStringLiteral("WITH FILLFACTOR = ")
                     + QString::number(txtFillFactorPercent->GetAsInteger());
    // The storage clause is always written in the window, but in script mode only when the
    // file-group option asks for it.
    if (ScriptOption.FileGroup || !ScriptMode)
        fraStorage->GetClause(lines);
    lines << QStringLiteral("go");
    // After the "go", a disabled index gets ALTER INDEX … DISABLE. Otherwise, on 9 and later, an
    // index whose structure is unchanged gets a REBUILD. Since IsStructureChanged holds in script
    // mode and on the source page, the REBUILD appears only for edits made on the other pages.
    if (!chkEnable->isChecked())
        lines << QStringLiteral("ALTER INDEX ") + name + QStringLiteral(" ON ") + table
                     + QStringLiteral(" DISABLE");
    else if (ServerVersion() >= 9 && !IsStructureChanged())
        lines << QStringLiteral("ALTER INDEX ") + name + QStringLiteral(" ON ") + table
                     + QStringLiteral(" REBUILD");
}

QString TfrmIndex::DropIndexStatement(const QString &schema, const QString &table,
                                      const QString &name) const
{
    // On 9 and later the index is named ON schema.table; older servers name it as
    // schema.table.index.
    const QString qualified = BracketName(schema, true) + u'.' + BracketName(table, true);
    if (ServerVersion() >= 9)
        return QStringLiteral("DROP INDEX ") + BracketName(name, true) + QStringLiteral(" ON ")
               + qualified;
    return QStringLiteral("DROP INDEX ") + qualified + u'.' + BracketName(name, true);
}

void TfrmIndex::MakeDropScript(QStringList &lines)
{
    // The index is dropped where it was read, whatever table the window names now.
    const QString table = m_loadedTable.isEmpty() ? cmbTableName->Text() : m_loadedTable;
    // The IF EXISTS guard looks the index up in sysindexes by name and table id, so the drop is
    // skipped when the index is already gone.
    AddUseLines(lines, cmbDatabase->Text());
    lines << QStringLiteral("IF EXISTS (SELECT * FROM sysindexes WHERE name = N")
                 + QuoteLiteral(txtName->text()) + QStringLiteral(" and id = object_id(")
                 + ObjectNameLiteral({cmbSchema->Text(), table}) + QStringLiteral("))");
    lines << DropIndexStatement(cmbSchema->Text(), table, txtName->text());
    lines << QStringLiteral("go");
}

// --- Compile, delete, print, save ---------------------------------------------------------------

void TfrmIndex::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    CheckNameAndSchema();
    // The table and the key columns are checked only on the definition page. On the source page
    // the edited text stands for them.
    if (pagObject->currentWidget() == tabDefine) {
        if (cmbTableName->IsEmpty())
            Refuse(lblTableName->text() + QStringLiteral("名を入力して下さい。"), cmbTableName);
        if (lstIdxCol->count() == 0)
            Refuse(QStringLiteral("インデックス列を指定して下さい。"), lstIdxCol);
    }
    // Included columns, when switched on, must not be empty. A fill factor must be given and must
    // be at most 100; only the upper limit is checked here.
    if (chkAddColumn->isChecked() && lstAddColumn->count() == 0)
        Refuse(QStringLiteral("付加列インデックス列を指定して下さい。"), lstAddColumn);
    if (chkFillFactor->isChecked() && txtFillFactorPercent->IsEmpty())
        Refuse(QStringLiteral("数値を入力して下さい。"), txtFillFactorPercent);
    if (chkFillFactor->isChecked() && txtFillFactorPercent->GetAsInteger() > 100)
        Refuse(QStringLiteral("100%以内の数値を入力して下さい。"), txtFillFactorPercent);
    // The storage settings are validated only while their page is shown.
    if (pagObject->currentWidget() == tabStorage)
        fraStorage->Validate();

    QStringList lines;
    // An existing index is dropped first, so that CREATE can make it again under the edited
    // definition.
    if (!IsNew())
        MakeDropScript(lines);
    if (SourcePageShown())
        lines << SplitScriptLines({txtSource->text()});
    else
        MakeCreateScript(lines);
    const QString database = cmbDatabase->Text();
    // When the script fails, Compile stops here and leaves the window as it is; the reload
    // callback is handed to RunScript.
    if (!RunScript(lines, database, [this] { pagObjectChange(); }))
        return;
    // An index belongs to the schema of its table.
    if (cmbSchema->Text().trimmed() != cmbTableOwner->Text().trimmed())
        cmbSchema->SetText(cmbTableOwner->Text());
    // The saved source, the new-index state and the storage frame all follow the table just
    // compiled, and the final reload shows the index as the server now holds it.
    SaveSourceAfter(database, cmbSchema->Text(), txtName->text());
    m_tableName = cmbTableName->Text();
    SetIsNew(false);
    fraStorage->Init(database, cmbSchema->Text(), m_tableName, txtName->text());
    pagObjectChange();
}

void TfrmIndex::actDeleteExecute()
{
    // The index is dropped on the table it was read from, like in MakeDropScript.
    const QString table = m_loadedTable.isEmpty() ? cmbTableName->Text() : m_loadedTable;
    DeleteObject(cmbDatabase->Text(),
                 DropIndexStatement(cmbSchema->Text(), table, txtName->text()));
}

void TfrmIndex::actPrintExecute()
{
    QStringList lines;
    // Prints a freshly built CREATE script, titled database.schema.name.
    MakeCreateScript(lines);
    PrintScript(cmbDatabase->Text() + u'.' + cmbSchema->Text() + u'.' + txtName->text(), lines);
}

void TfrmIndex::actSaveExecute()
{
    // This repeats UpdateActions' rule, so a call that gets past a disabled action still writes
    // nothing for an unsaved or edited index.
    if (Changed() || IsNew())
        return;
    QStringList lines;
    MakeCreateScript(lines);
    SaveScriptFile(cmbSchema->Text(), txtName->text(), lines);
}

// --- Handlers ---------------------------------------------------------------------------------

void TfrmIndex::OnChange()
{
    SetChanged(true);
}

void TfrmIndex::cmbTableNameExit()
{
    // Lists the columns again only when the table differs from the one already listed and both the
    // owner and the table are filled in. Leaving the combo always marks the window changed.
    if (cmbTableName->Text() != m_listedTable && !cmbTableOwner->IsEmpty()
        && !cmbTableName->IsEmpty())
        LoadTableColumns();
    SetChanged(true);
}

void TfrmIndex::cmbTableOwnerExit()
{
    // Lists the columns again only when the owner differs from the one listed, the owner is filled
    // in, and the table name is empty.
    if (cmbTableOwner->Text() != m_listedOwner && !cmbTableOwner->IsEmpty()
        && cmbTableName->IsEmpty())
        LoadTableColumns();
    SetChanged(true);
}

void TfrmIndex::chkClusterClick()
{
    SetChanged(true);
    // A clustered index, or a server older than 9, has no included columns: the box is unchecked
    // (which also clears the list and hides the panel) and then disabled.
    if (chkCluster->isChecked() || ServerVersion() < 9) {
        if (chkAddColumn->isChecked()) {
            chkAddColumn->setChecked(false);
            chkAddColumnClick();
        }
        chkAddColumn->setEnabled(false);
    } else {
        chkAddColumn->setEnabled(true);
    }
}

void TfrmIndex::chkFillFactorClick()
{
    SetChanged(true);
    ShowFillFactor();
}

void TfrmIndex::ShowFillFactor()
{
    // The percent field and its label follow the box for both visibility and enabled state.
    const bool shown = chkFillFactor->isChecked();
    txtFillFactorPercent->setVisible(shown);
    txtFillFactorPercent->setEnabled(shown);
    lblPercent->setVisible(shown);
    lblPercent->setEnabled(shown);
}

void TfrmIndex::chkAddColumnClick()
{
    // Unchecking the box throws the included columns away, so checking it again starts with an
    // empty list.
    if (!chkAddColumn->isChecked())
        lstAddColumn->clear();
    ShowIncluded();
    SetChanged(true);
}

void TfrmIndex::ShowIncluded()
{
    pnlGeneralAddColumn->setVisible(chkAddColumn->isChecked());
}

void TfrmIndex::AppendColumns(TdvListBox *target)
{
    // A column already in the key list or the included list is not added again. For example, with
    // A in the key list and A and B selected, only B is appended. The columns are appended in
    // table order, and the window is marked changed only when something is added.
    const QStringList used = ListItems(lstIdxCol) + ListItems(lstAddColumn);
    for (int i = 0; i < lstTabCol->count(); ++i) {
        QListWidgetItem *item = lstTabCol->item(i);
        if (!item->isSelected() || used.contains(item->text()))
            continue;
        target->addItem(item->text());
        SetChanged(true);
    }
}

void TfrmIndex::btnInsClick()
{
    AppendColumns(lstIdxCol);
}

void TfrmIndex::btnIns2Click()
{
    // Ignored while included columns are switched off, even though the button stays visible.
    if (chkAddColumn->isChecked())
        AppendColumns(lstAddColumn);
}

void TfrmIndex::btnDelClick()
{
    // Deleting the items removes them from the list. The window is marked changed even when
    // nothing was selected.
    qDeleteAll(lstIdxCol->selectedItems());
    SetChanged(true);
}

void TfrmIndex::btnDel2Click()
{
    qDeleteAll(lstAddColumn->selectedItems());
    SetChanged(true);
}
