/*
 * Provides the editor form for one table constraint (primary key, unique key, foreign key, check
 * or default) on a SQL Server database, plus static entry points that build the same form
 * off-screen only to produce scripts. The constructor builds the widgets and binds handlers; Open
 * (interactive) or PrepareScriptForm (script) then sets database, schema and name, and must call
 * PrepareQueries before LoadDefinition, because loading runs the SQL texts PrepareQueries stores.
 * LoadDefinition reads the catalog into the widgets through ReadConstraint and the column loaders.
 * MakeCreateScript and MakeDropScript turn the widgets back into ALTER TABLE statements, and
 * Compile runs drop-then-create for an existing constraint. ReadConstraint stores m_updateRule for
 * ClauseLine, and LoadTableColumns stores m_listedTable so cmbTableNameExit can skip needless
 * reloads.
 */
#include "fconst.h"

#include "rstorage.h"

#include "mainwin/dvmessages.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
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
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Used both as the form's caption kind and as part of the key Create passes to OpenUnique, so an
// already open form for the same constraint is found again.
const QString TfrmConst::CaptionKind = QStringLiteral("CONSTRAINT");

// Kind() casts the combo's current index straight to TConstKind, and ShowKindPage indexes its
// pages array with that kind, so this order must match the enum order and that array.
const QStringList TfrmConst::KindNames
    = {QStringLiteral("PRIMARY KEY"), QStringLiteral("UNIQUE KEY"), QStringLiteral("FOREIGN KEY"),
       QStringLiteral("CHECK"), QStringLiteral("DEFAULT")};

// The index of each entry is its radio button id, its clause in kDeleteClauses and the value
// DeleteActionOf returns: 0 cascade, 1 set null, 2 no action, 3 set default.
const QStringList TfrmConst::DeleteRuleNames
    = {QStringLiteral("連鎖(CASCADE)"), QStringLiteral("NULL(SET NULL)"),
       QStringLiteral("何もしない(NO ACTION)"), QStringLiteral("DEFAULT(SET DEFAULT)")};

namespace {

// The clause of each delete rule, by its index.
const char *const kDeleteClauses[] = {" ON DELETE CASCADE", " ON DELETE SET NULL",
                                      " ON DELETE NO ACTION", " ON DELETE SET DEFAULT"};

// An expression of an editor on one line: every line break becomes one blank.
QString OneLine(const QString &text)
{
    // Built once for all calls; \r\n is tried first so a CRLF pair becomes one blank rather than
    // two, e.g. "a\r\nb" gives "a b".
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\n|\\r"));
    // The parameter is const and QString::replace works in place, so the text is copied first.
    QString line = text;
    return line.replace(breaks, QStringLiteral(" "));
}

} // namespace

// --- Construction --------------------------------------------------------------------------------

TfrmConst::TfrmConst(QObject *owner, bool scriptMode)
    : TdvDefForm(owner, CaptionKind, QStringLiteral("CONST"))
{
    // The actions must exist before the menu and the frame's toolbar add them.
    CreateCommands();
    mnuConst = new QMenu(QStringLiteral("CONSTRAINT(&O)"), this);
    mnuConst->setObjectName(QStringLiteral("mnuConst"));
    mnuConst->addAction(actCompile);
    mnuConst->addAction(actDelete);
    // Widgets must exist before BindHandlers connects to them.
    CreateControls();
    BindHandlers();
    SetImageIndex(otConstraint);
    // A script-mode form is never shown: it is not placed in the main window and its menu is not
    // merged.
    if (!scriptMode)
        PlaceInMainWindow(720, 500);
    Setup();
    if (!scriptMode)
        MergeMenu(mnuConst);
}

void TfrmConst::CreateControls()
{
    setObjectName(QStringLiteral("frmConst"));
    SetHelpContext(this, 12100);
    // The returned layout is the definition page's column; the object row, the enabled box and the
    // kind pages are stacked into it below.
    QVBoxLayout *define = CreateFrame({actCompile, actDelete, actRefresh, actExit});
    // Holds the storage frame; ShowKindPage shows this tab only for primary and unique keys.
    tabStorage = new QWidget(pagObject);
    tabStorage->setObjectName(QStringLiteral("tabStorage"));
    pagObject->addTab(tabStorage, QStringLiteral("領域情報"));

    pnlObj = new QWidget(tabDefine);
    pnlObj->setObjectName(QStringLiteral("pnlObj"));
    cmbTableName = EditCombo(pnlObj, "cmbTableName", 200);
    cmbConstType = new TdvComboBox(pnlObj);
    cmbConstType->setObjectName(QStringLiteral("cmbConstType"));
    cmbConstType->setEditable(false);
    cmbConstType->addItems(KindNames);
    cmbDefDatabase = EditCombo(pnlObj, "cmbDefDatabase", 130);
    QHBoxLayout *objects = LabelledRow(pnlObj, {{QStringLiteral("テーブル"), cmbTableName},
                                                {QStringLiteral("タイプ"), cmbConstType},
                                                {QStringLiteral("データベース"), cmbDefDatabase}});
    objects->setContentsMargins(0, 0, 0, 0);
    pnlObj->setLayout(objects);
    define->addWidget(pnlObj);
    chkEnabled = new TdvCheckBox(QStringLiteral("有効"), tabDefine);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
    // Checked by default; ShowKindPage enables it only for existing foreign-key and check
    // constraints, and ReadConstraint overwrites it from the catalog.
    chkEnabled->setChecked(true);
    define->addWidget(chkEnabled);

    pagType = new QStackedWidget(tabDefine);
    pagType->setObjectName(QStringLiteral("pagType"));
    // Each kind page gets a zero-margin vertical layout, so later code can add to it through
    // layout() without creating one.
    const auto page = [this](const char *name) {
        auto *widget = new QWidget(pagType);
        widget->setObjectName(QString::fromLatin1(name));
        auto *box = new QVBoxLayout(widget);
        box->setContentsMargins(0, 0, 0, 0);
        pagType->addWidget(widget);
        return widget;
    };
    tabPrimary = page("tabPrimary");
    tabUnique = page("tabUnique");
    tabForeign = page("tabForeign");
    tabCheck = page("tabCheck");
    tabDefault = page("tabDefault");
    // One key panel serves both the primary and the unique page; it starts on the primary page and
    // ShowKindPage moves it when the kind changes.
    pnlKeys = CreateKeyPanel();
    tabPrimary->layout()->addWidget(pnlKeys);
    tabForeign->layout()->addWidget(CreateForeignPage());
    txtCheck = new TdvMemo(tabCheck);
    txtCheck->setObjectName(QStringLiteral("txtCheck"));
    tabCheck->layout()->addWidget(txtCheck);
    cmbDefColumn = EditCombo(tabDefault, "cmbDefColumn", 200);
    // layout() returns a plain QLayout, while addLayout exists only on box layouts, hence the
    // cast.
    static_cast<QVBoxLayout *>(tabDefault->layout())
        ->addLayout(LabelledRow(tabDefault, {{QStringLiteral("列"), cmbDefColumn}}));
    txtDefault = new TdvMemo(tabDefault);
    txtDefault->setObjectName(QStringLiteral("txtDefault"));
    tabDefault->layout()->addWidget(txtDefault);
    define->addWidget(pagType, 1);

    auto *storage = new QVBoxLayout(tabStorage);
    fraStorage = new TfraStorage(this);
    storage->addWidget(fraStorage);

    // qryConst reads the constraint row, qryTabCol the table's columns, and qryIdxCol key columns,
    // referenced index columns and index names.
    qryConst = CreateQuery("qryConst");
    qryTabCol = CreateQuery("qryTabCol");
    qryIdxCol = CreateQuery("qryIdxCol");
}

QWidget *TfrmConst::CreateKeyPanel()
{
    auto *panel = new QWidget(tabPrimary);
    panel->setObjectName(QStringLiteral("pnlKeys"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    // The table's columns on the left, the key's on the right: the arrows point the way a
    // column goes.
    grid->addWidget(new QLabel(QStringLiteral("テーブルの列"), panel), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("インデックスの列"), panel), 0, 2);
    // Extended selection lets the add and remove buttons move several columns at once.
    const auto makeList = [panel](const char *name) {
        auto *list = new TdvListBox(panel);
        list->setObjectName(QString::fromLatin1(name));
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return list;
    };
    lstIdxCol = makeList("lstIdxCol");
    lstTabCol = makeList("lstTabCol");
    tolInsDel = new QWidget(panel);
    tolInsDel->setObjectName(QStringLiteral("tolInsDel"));
    auto *buttons = new QVBoxLayout(tolInsDel);
    buttons->addStretch(1);
    btnInsAll = ListButton(tolInsDel, "btnInsAll", QStringLiteral("全て追加"), 31, 84);
    btnIns = ListButton(tolInsDel, "btnIns", QStringLiteral("追加"), 32, 84);
    btnDel = ListButton(tolInsDel, "btnDel", QStringLiteral("削除"), 33, 84);
    btnDelAll = ListButton(tolInsDel, "btnDelAll", QStringLiteral("全て削除"), 34, 84);
    for (QToolButton *button : {btnInsAll, btnIns, btnDel, btnDelAll})
        buttons->addWidget(button);
    buttons->addStretch(1);
    // Column 0 lists the table's columns, column 1 holds the move buttons and column 2 the key's
    // columns; only the two list columns stretch, so extra width goes to them.
    grid->addWidget(lstTabCol, 1, 0);
    grid->addWidget(tolInsDel, 1, 1);
    grid->addWidget(lstIdxCol, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    return panel;
}

QWidget *TfrmConst::CreateForeignPage()
{
    auto *panel = new QWidget(tabForeign);
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    cmbRefSchema = EditCombo(panel, "cmbRefSchema", 110);
    cmbRefTable = EditCombo(panel, "cmbRefTable", 170);
    cmbRefIndex = EditCombo(panel, "cmbRefIndex", 170);
    box->addLayout(LabelledRow(panel, {{QStringLiteral("スキーマ"), cmbRefSchema},
                                       {QStringLiteral("テーブル"), cmbRefTable},
                                       {QStringLiteral("インデックス"), cmbRefIndex}}));

    auto *lower = new QHBoxLayout;
    grdForeign = new TdvStringGrid(panel);
    grdForeign->setObjectName(QStringLiteral("grdForeign"));
    // Two columns and two rows with one fixed header row leave one empty data row; column 0 holds
    // referenced columns, column 1 this table's matching columns.
    grdForeign->SetColCount(2);
    grdForeign->SetRowCount(2);
    grdForeign->SetFixedCols(0);
    grdForeign->SetFixedRows(1);
    grdForeign->SetHeader({QStringLiteral("参照先項目名"), QStringLiteral("テーブル項目名")});
    grdForeign->SetColWidths(0, 200);
    grdForeign->SetColWidths(1, 200);
    // At least 18 pixels, else the font height plus 4; e.g. a 16-pixel font gives 20.
    grdForeign->SetDefaultRowHeight(qMax(18, grdForeign->fontMetrics().height() + 4));
    grdForeign->SetGridMode(geAccess);
    // Only the table-column side is picked from a drop list; its items come from
    // OnGetPickListitems below.
    grdForeign->SetColumnStyle(1, geDropList);
    lower->addWidget(grdForeign, 1);

    rdoDeleteAction = new QGroupBox(QStringLiteral("親の削除時のアクション"), panel);
    rdoDeleteAction->setObjectName(QStringLiteral("rdoDeleteAction"));
    // Each button's id equals its DeleteRuleNames index, so checkedId() gives the rule index
    // directly.
    grpDeleteAction = new QButtonGroup(rdoDeleteAction);
    auto *rules = new QVBoxLayout(rdoDeleteAction);
    for (int i = 0; i < DeleteRuleNames.size(); ++i) {
        auto *button = new TdvRadioButton(DeleteRuleNames.at(i), rdoDeleteAction);
        button->setObjectName(QStringLiteral("rdoDeleteAction%1").arg(i));
        grpDeleteAction->addButton(button, i);
        rules->addWidget(button);
    }
    rules->addStretch(1);
    // Checking the first rule gives a new foreign key an initial rule and keeps checkedId() from
    // being -1.
    grpDeleteAction->button(0)->setChecked(true);
    lower->addWidget(rdoDeleteAction);
    box->addLayout(lower, 1);
    return panel;
}

void TfrmConst::BindHandlers()
{
    // Every user edit marks the form changed; UpdateActions then enables Compile from Changed().
    connect(txtName, &QLineEdit::textChanged, this, [this] { SetChanged(true); });
    connect(txtCheck, &QsciScintilla::textChanged, this, [this] { SetChanged(true); });
    connect(txtDefault, &QsciScintilla::textChanged, this, [this] { SetChanged(true); });
    connect(chkEnabled, &QAbstractButton::clicked, this, [this] { SetChanged(true); });
    connect(grpDeleteAction, &QButtonGroup::idClicked, this, [this] { SetChanged(true); });
    // The cast gives the initializer list one element type, since the combos are declared with
    // different types.
    for (TdvComboBox *combo :
         {static_cast<TdvComboBox *>(cmbDatabase), static_cast<TdvComboBox *>(cmbSchema),
          static_cast<TdvComboBox *>(cmbTableName), static_cast<TdvComboBox *>(cmbDefDatabase),
          static_cast<TdvComboBox *>(cmbRefSchema), static_cast<TdvComboBox *>(cmbRefTable),
          static_cast<TdvComboBox *>(cmbRefIndex), static_cast<TdvComboBox *>(cmbDefColumn)})
        connect(combo, &QComboBox::editTextChanged, this, [this] { SetChanged(true); });
    // activated fires only on a choice by the user, so programmatic SetKind or SetText calls do
    // not trigger these handlers.
    connect(cmbConstType, &QComboBox::activated, this, Guarded([this] { cmbConstTypeChange(); }));
    connect(cmbTableName, &QComboBox::activated, this, Guarded([this] { cmbTableNameChange(); }));
    // Typing a table name and leaving the combo reloads columns, which covers names that were not
    // picked from the list.
    OnExit(cmbTableName, [this] { cmbTableNameExit(); });
    // Leaving any of these four combos refills the referenced-column side of the foreign-key grid.
    for (QWidget *combo :
         {static_cast<QWidget *>(cmbRefSchema), static_cast<QWidget *>(cmbRefTable),
          static_cast<QWidget *>(cmbRefIndex), static_cast<QWidget *>(cmbDefColumn)})
        OnExit(combo, [this] { cmbRefSchemaExit(); });

    connect(btnInsAll, &QToolButton::clicked, this, Guarded([this] { btnInsAllClick(); }));
    connect(btnIns, &QToolButton::clicked, this, Guarded([this] { btnInsClick(); }));
    connect(btnDel, &QToolButton::clicked, this, Guarded([this] { btnDelClick(); }));
    connect(btnDelAll, &QToolButton::clicked, this, Guarded([this] { btnDelAllClick(); }));
    // Double-click or Enter on the table list adds the selected columns; double-click or Delete on
    // the key list removes them.
    connect(lstTabCol, &QListWidget::itemDoubleClicked, this, [this] { btnInsClick(); });
    connect(lstIdxCol, &QListWidget::itemDoubleClicked, this, [this] { btnDelClick(); });
    OnKey(lstTabCol, Qt::Key_Return, [this] { btnInsClick(); });
    OnKey(lstTabCol, Qt::Key_Enter, [this] { btnInsClick(); });
    OnKey(lstIdxCol, Qt::Key_Delete, [this] { btnDelClick(); });

    // The drop list in the grid offers exactly the columns currently shown in the table-column
    // list.
    grdForeign->OnGetPickListitems = [this](int, int, QStringList &items) {
        items = ListItems(lstTabCol);
    };
    // A cell is editable only in column 1 and only where column 0 names a referenced column; e.g.
    // a row with a blank column 0 stays read-only. The open editor is closed before goEditing is
    // cleared.
    grdForeign->OnSelectCell = [this](QObject *, int col, int row, bool &) {
        const bool editable = col == 1 && !grdForeign->Cells(0, row).trimmed().isEmpty();
        if (!editable)
            grdForeign->SetEditorMode(false);
        grdForeign->SetOptions(editable ? grdForeign->Options() | goEditing
                                        : grdForeign->Options() & ~TGridOptions(goEditing));
    };
    grdForeign->OnSetEditText = [this](QObject *, int, int, const QString &) {
        SetChanged(true);
    };
    // Data cells of column 0 are painted in button colors to mark them as filled from the
    // referenced index; header cells and column 1 are left to the grid.
    grdForeign->OnDrawCell
        = [this](QObject *, int col, int row, QPainter &canvas, const QRect &rect, TGridDrawState) {
              if (col != 0 || row < grdForeign->FixedRows())
                  return;
              canvas.fillRect(rect, grdForeign->palette().color(QPalette::Button));
              canvas.setPen(grdForeign->palette().color(QPalette::ButtonText));
              canvas.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              grdForeign->Cells(col, row));
          };

    // Each list is filled when it drops down, from the texts of the other combos at that moment.
    FillOnDropDown(cmbDefDatabase, [this] { return DatabaseNames(); });
    FillOnDropDown(cmbRefSchema, [this] { return SchemaNames(cmbDatabase->Text()); });
    // This table's names come from cmbDefDatabase and the own schema, while referenced tables come
    // from cmbDatabase and the referenced schema.
    FillOnDropDown(cmbTableName,
                   [this] { return TableNames(cmbDefDatabase->Text(), cmbSchema->Text()); });
    FillOnDropDown(cmbRefTable,
                   [this] { return TableNames(cmbDatabase->Text(), cmbRefSchema->Text()); });
    // Index names of the referenced table; schema and table go in as bound parameters and are
    // quoted with quotename on the server.
    FillOnDropDown(cmbRefIndex, [this] {
        return ReadNames(qryIdxCol, cmbDatabase->Text(),
                         QStringLiteral("select name from sysindexes where id = "
                                        "object_id(quotename(:OWNER) + '.' + quotename(:NAME))"),
                         {{QStringLiteral("OWNER"), cmbRefSchema->Text()},
                          {QStringLiteral("NAME"), cmbRefTable->Text()}});
    });
    // Runs m_sqlTabCol, so it depends on PrepareQueries having run.
    FillOnDropDown(cmbDefColumn, [this] {
        return ReadNames(qryTabCol, cmbDefDatabase->Text(), m_sqlTabCol,
                         {{QStringLiteral("OWNER"), cmbSchema->Text()},
                          {QStringLiteral("NAME"), cmbTableName->Text()}});
    });

    // Switching the object's tab reloads the definition.
    GuardPages(pagObject, [this] { pagObjectChange(); });
    connect(this, &TdvForm::StateChanged, this, [this] { UpdateActions(); });
}

TfrmConst *TfrmConst::Create(QObject *owner, const QString &database, const QString &schema,
                             const QString &name, const QString &tableName)
{
    // Without a browser to connect through, opening is abandoned with EAbort.
    TfrmObject *browser = BrowserOf(owner);
    if (!browser)
        throw EAbort();
    // OpenUnique gets the caption key, a factory for a new interactive form and a lambda that
    // opens it on the given object.
    return OpenUnique<TfrmConst>(
        CaptionKey(CaptionKind, browser, database, schema, name),
        [owner] { return new TfrmConst(owner, false); },
        [&](TfrmConst *form) { form->Open(database, schema, name, tableName); });
}

void TfrmConst::Open(const QString &database, const QString &schema, const QString &name,
                     const QString &tableName)
{
    CreateTaskButton();
    // Both database combos start with the same database: cmbDatabase is used for reading and USE,
    // cmbDefDatabase for table lists and the script's USE lines.
    Quietly({cmbDatabase, cmbDefDatabase, cmbSchema, txtName}, [&] {
        cmbDatabase->SetText(database);
        cmbDefDatabase->SetText(database);
        cmbSchema->SetText(schema);
        txtName->setText(name);
    });
    // Must run before LoadDefinition, which uses the SQL texts prepared here.
    PrepareQueries();
    ShowPageQuietly(tabDefine);
    // An empty name means a new constraint: the table comes from the caller, the referenced schema
    // defaults to the own schema and the kind to primary key.
    SetIsNew(name.isEmpty());
    if (IsNew()) {
        Quietly({cmbTableName, cmbRefSchema}, [&] {
            cmbTableName->SetText(tableName);
            cmbRefSchema->SetText(schema);
        });
        SetKind(ckPrimary);
        ShowKindPage();
    }
    // For a new constraint this only lists the table's columns; ReadConstraint runs only for an
    // existing one.
    LoadDefinition();
    UpdateActions();
}

void TfrmConst::PrepareScriptForm(const QString &database, const QString &schema,
                                  const QString &name)
{
    // Unlike Open, values are set directly, with no task button and no page switch, since the form
    // is never shown.
    cmbDatabase->SetText(database);
    cmbDefDatabase->SetText(database);
    cmbSchema->SetText(schema);
    txtName->setText(name);
    PrepareQueries();
    LoadDefinition();
}

void TfrmConst::CreateScript(TfrmObject *owner, const QString &database, const QString &schema,
                             const QString &name, QIODevice *stream)
{
    try {
        // The unique_ptr deletes the off-screen form when the block is left, also when a step
        // throws.
        std::unique_ptr<TfrmConst> form(new TfrmConst(owner, true));
        // In script mode a primary key gets its storage clause only when ScriptOption.FileGroup is
        // set.
        form->ScriptMode = true;
        form->PrepareScriptForm(database, schema, name);
        QStringList lines;
        // ScriptOption.Drop chooses a drop script instead of a create script.
        if (ScriptOption.Drop)
            form->MakeDropScript(lines);
        else
            form->MakeCreateScript(lines);
        WriteScript(lines, stream);
    } catch (...) {
    }
    throw EAbort();
}

void TfrmConst::CreateTableScript(TdvForm *owner, const QString &database, const QString &schema,
                                  const QString &name, QStringList &lines)
{
    try {
        std::unique_ptr<TfrmConst> form(new TfrmConst(owner, true));
        // The form inherits the owner's script mode; with no owner it runs as interactive.
        form->ScriptMode = owner && owner->ScriptMode;
        form->PrepareScriptForm(database, schema, name);
        QStringList own;
        form->MakeCreateScript(own);
        // The create script is split into single lines and empty lines are removed before they are
        // appended to the caller's list.
        own = SplitScriptLines(own);
        PurgeEmptyLines(own);
        lines << own;
    } catch (...) {
    }
    throw EAbort();
}

int TfrmConst::ServerVersion() const
{
    // 0 when no browser is connected.
    return Browser() ? Browser()->ServerVersion : 0;
}

// --- TdvForm ------------------------------------------------------------------------------------

void TfrmConst::ChangedIsNew()
{
    ShowCaptions(cmbDatabase->Text(), cmbSchema->Text(), txtName->text());
    // Name, table, type and database can be changed only while the constraint is new; an existing
    // one is dropped and recreated under the same name and table.
    pnlName->setEnabled(IsNew());
    pnlObj->setEnabled(IsNew());
    if (IsNew())
        txtName->setFocus();
}

void TfrmConst::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // Reloads only when AskRevert returns true; otherwise the edits stay.
    if (AskRevert())
        LoadDefinition();
}

void TfrmConst::pagObjectChange()
{
    LoadDefinition();
}

void TfrmConst::WMCodeAssist(TCodeAssistEvent *event)
{
    // Code assist applies only to the check and default expression editors; other kinds ignore the
    // event.
    if (Kind() == ckCheck)
        RunCodeAssistFor(event, txtCheck, qrySQL, cmbDatabase->Text());
    else if (Kind() == ckDefault)
        RunCodeAssistFor(event, txtDefault, qrySQL, cmbDatabase->Text());
}

void TfrmConst::UpdateActions()
{
    // Compile needs unsaved changes, and delete needs an object that exists on the server.
    actCompile->setEnabled(Changed());
    actDelete->setEnabled(!IsNew());
    actRefresh->setEnabled(true);
}

// --- Kinds --------------------------------------------------------------------------------------

TfrmConst::TConstKind TfrmConst::Kind() const
{
    // A current index of -1 (nothing selected) is clamped to 0, so Kind() is always a valid index
    // into ShowKindPage's pages array.
    return TConstKind(qBound(0, cmbConstType->currentIndex(), 4));
}

void TfrmConst::SetKind(TConstKind kind)
{
    // Signals are blocked so setting the kind from code does not look like a user choice.
    const QSignalBlocker blocker(cmbConstType);
    cmbConstType->setCurrentIndex(int(kind));
}

int TfrmConst::DeleteAction() const
{
    // checkedId() is -1 when no button is checked; this then counts as rule 0.
    return qMax(0, grpDeleteAction->checkedId());
}

void TfrmConst::SetDeleteAction(int index)
{
    // Out-of-range indexes are clamped, e.g. 7 selects rule 3.
    if (QAbstractButton *button = grpDeleteAction->button(qBound(0, index, 3)))
        button->setChecked(true);
}

// Maps a DELETE_RULE text to its rule index: " cascade " gives 0, while "NO ACTION", an empty text
// or any unknown text gives 2.
int TfrmConst::DeleteActionOf(const QString &rule)
{
    const QString text = rule.trimmed().toUpper();
    if (text == QLatin1String("CASCADE"))
        return 0;
    if (text == QLatin1String("SET NULL"))
        return 1;
    if (text == QLatin1String("SET DEFAULT"))
        return 3;
    return 2;
}

void TfrmConst::ShowKindPage()
{
    QWidget *pages[] = {tabPrimary, tabUnique, tabForeign, tabCheck, tabDefault};
    const TConstKind kind = Kind();
    // The pages array is in kind order, so the kind indexes it directly.
    pagType->setCurrentWidget(pages[kind]);
    // The enabled box is offered only where MakeCreateScript writes a CHECK or NOCHECK CONSTRAINT
    // statement: existing foreign keys and checks.
    chkEnabled->setEnabled((kind == ckForeign || kind == ckCheck) && !IsNew());
    const bool keys = kind == ckPrimary || kind == ckUnique;
    // The shared key panel moves to the unique page or back only when it sits elsewhere; setParent
    // hides a widget, so it is shown again.
    if (keys && pnlKeys->parentWidget() != pages[kind]) {
        pnlKeys->setParent(pages[kind]);
        pages[kind]->layout()->addWidget(pnlKeys);
        pnlKeys->show();
    }
    // Storage options exist only for primary and unique keys.
    pagObject->setTabVisible(pagObject->indexOf(tabStorage), keys);
}

void TfrmConst::cmbConstTypeChange()
{
    ShowKindPage();
    // Switching to a key kind refreshes both column lists for the current table.
    if (Kind() == ckPrimary || Kind() == ckUnique) {
        LoadTableColumns();
        LoadKeyColumns();
    }
}

// --- Loading -------------------------------------------------------------------------------------

void TfrmConst::PrepareQueries()
{
    // The name of the function that turns a uid into an owner name is chosen by ByVersion from the
    // two names; with no browser schema_name is used.
    const QString owner = Browser() ? Browser()->ByVersion(9, QStringLiteral("schema_name"),
                                                           QStringLiteral("user_name"))
                                    : QStringLiteral("schema_name");
    // One row describes the constraint named by :OWNER and :NAME; left joins leave the parts of
    // other kinds NULL, so a check gives no delete rule and a key gives no default value.
    // ReadConstraint reads the fields by their aliases.
    m_sqlConst
        = QStringLiteral(
              "select object_name(a.id) TABLE_NAME, b.xtype CONSTRAINT_TYPE, c.CHECK_CLAUSE "
              "SEARCH_CONDITION, d.UNIQUE_CONSTRAINT_SCHEMA R_OWNER, d.UNIQUE_CONSTRAINT_NAME "
              "R_CONSTRAINT_NAME, d.DELETE_RULE DELETE_RULE, object_name(f.id) R_TABLE_NAME, "
              "col_name(a.id, a.colid) DEF_COLUMN_NAME, e.COLUMN_DEFAULT DEF_VALUE, "
              "objectproperty(a.constid, 'CnstIsDisabled') STATUS, d.UPDATE_RULE UPDATE_RULE "
              "from sysconstraints a left join sysobjects b on a.constid = "
              "object_id(quotename(%1(b.uid)) + '.' + quotename(b.name)) left join "
              "INFORMATION_SCHEMA.CHECK_CONSTRAINTS c on a.constid = "
              "object_id(quotename(c.CONSTRAINT_SCHEMA) + '.' + quotename(c.CONSTRAINT_NAME)) "
              "left join INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS d on a.constid = "
              "object_id(quotename(d.CONSTRAINT_SCHEMA) + '.' + quotename(d.CONSTRAINT_NAME)) "
              "left join INFORMATION_SCHEMA.COLUMNS e on a.id = "
              "object_id(quotename(e.TABLE_SCHEMA) + '.' + quotename(e.TABLE_NAME)) and "
              "e.COLUMN_NAME = col_name(a.id, a.colid) left join sysconstraints f on f.constid "
              "= object_id(quotename(d.UNIQUE_CONSTRAINT_SCHEMA) + '.' + "
              "quotename(d.UNIQUE_CONSTRAINT_NAME)) where a.constid = "
              "object_id(quotename(:OWNER) + '.' + quotename(:NAME))")
              .arg(owner);
    // Key-column SQL depends on the server version; 0 is passed when there is no browser.
    m_sqlIdxCol = KeyColumnsSQL(ServerVersion());
    m_sqlTabCol = TableColumnsSQL();
}

void TfrmConst::LoadDefinition()
{
    TWaitCursor wait;
    // The guard clears the changed flag however loading ends, including on exceptions, so freshly
    // loaded values never count as edits.
    const auto finish = qScopeGuard([this] { SetChanged(false); });
    TfrmObject *browser = Browser();
    if (!browser)
        throw Exception(QStringLiteral("データベースに接続されていません。"));
    // Switches the browser's connection to the form's database when one is named.
    if (!cmbDatabase->IsEmpty())
        browser->ExecSQL(QStringLiteral("USE ") + BracketName(cmbDatabase->Text(), true));
    fraStorage->Init(cmbDefDatabase->Text(), cmbSchema->Text(), QString(), txtName->text());
    // A new constraint has nothing on the server to read, so only the kind page and column lists
    // are prepared.
    if (!IsNew())
        ReadConstraint();
    ShowKindPage();
    LoadTableColumns();
    if (Kind() == ckPrimary || Kind() == ckUnique)
        LoadKeyColumns();
}

void TfrmConst::ReadConstraint()
{
    // Reset first, so any constraint that is not a foreign key keeps NO ACTION, which ClauseLine
    // never writes.
    m_updateRule = QStringLiteral("NO ACTION");
    QStringList row;
    {
        // The query is closed when this block is left, by any path.
        const auto closer = qScopeGuard([this] { qryConst->close(); });
        OpenCatalog(qryConst, cmbDatabase->Text(), m_sqlConst,
                    {{QStringLiteral("OWNER"), cmbSchema->Text()},
                     {QStringLiteral("NAME"), txtName->text()}});
        // No catalog row means the constraint does not exist under that schema and name.
        if (qryConst->eof())
            NotFound();
        // The row's indexes follow this list: 0 table, 1 type, 2 check text, 3 to 6 foreign-key
        // parts, 7 and 8 default parts, 9 status, 10 update rule; a missing field gives an empty
        // string.
        for (const char *field : {"TABLE_NAME", "CONSTRAINT_TYPE", "SEARCH_CONDITION", "R_OWNER",
                                  "R_CONSTRAINT_NAME", "DELETE_RULE", "R_TABLE_NAME",
                                  "DEF_COLUMN_NAME", "DEF_VALUE", "STATUS", "UPDATE_RULE"}) {
            const Field *value = qryConst->findField(QString::fromLatin1(field));
            row << (value ? value->asString() : QString());
        }
    }
    // The sysobjects xtype codes C, UQ, PK, F and D pick the kind; any other code leaves the kind
    // as it was.
    const QString type = row[1].trimmed().toUpper();
    const QList<QObject *> quiet{cmbTableName, cmbRefSchema, cmbRefTable,
                                 cmbRefIndex,  cmbDefColumn, txtCheck,
                                 txtDefault,   chkEnabled,   grpDeleteAction};
    Quietly(quiet, [&] {
        cmbTableName->SetText(row[0]);
        if (type == QLatin1String("C")) {
            SetKind(ckCheck);
            txtCheck->setText(row[2]);
        } else if (type == QLatin1String("UQ")) {
            SetKind(ckUnique);
        } else if (type == QLatin1String("PK")) {
            SetKind(ckPrimary);
        } else if (type == QLatin1String("F")) {
            SetKind(ckForeign);
            cmbRefSchema->SetText(row[3]);
            cmbRefIndex->SetText(row[4]);
            cmbRefTable->SetText(row[6]);
            SetDeleteAction(DeleteActionOf(row[5]));
            // An empty update rule counts as NO ACTION; otherwise it is kept upper-cased for
            // ClauseLine.
            m_updateRule = row[10].trimmed().isEmpty() ? QStringLiteral("NO ACTION")
                                                       : row[10].trimmed().toUpper();
        } else if (type == QLatin1String("D")) {
            SetKind(ckDefault);
            cmbDefColumn->SetText(row[7]);
            txtDefault->setText(row[8]);
        }
        // STATUS is CnstIsDisabled, so "0" checks the box and "1" clears it.
        if (Kind() == ckForeign || Kind() == ckCheck)
            chkEnabled->setChecked(row[9].trimmed() == QLatin1String("0"));
    });
    // Only keys have storage settings to load.
    if (type == QLatin1String("UQ") || type == QLatin1String("PK"))
        fraStorage->Load();
    if (type == QLatin1String("F")) {
        // Column 0 is filled from the referenced index first; the constraint's own columns then
        // fill column 1 in order. Rows are added when there are more own columns, e.g. with 2 rows
        // a second column (i = 1) raises the count to 3.
        FillReferencedColumns(cmbDatabase->Text());
        const QStringList columns = ReadNames(qryIdxCol, cmbDatabase->Text(), ConstraintColumnsSQL(),
                                              {{QStringLiteral("OWNER"), cmbSchema->Text()},
                                               {QStringLiteral("NAME"), txtName->text()}});
        for (int i = 0; i < columns.size(); ++i) {
            if (i + 1 >= grdForeign->RowCount())
                grdForeign->SetRowCount(i + 2);
            grdForeign->SetCells(1, i + 1, columns.at(i));
        }
        grdForeign->FocusCell(1, 1);
    }
}

void TfrmConst::FillReferencedColumns(const QString &database)
{
    // Reads the columns of the referenced index, named by the referenced schema, table and index
    // combos.
    const QStringList columns = ReadNames(qryIdxCol, database, m_sqlIdxCol,
                                          {{QStringLiteral("OWNER"), cmbRefSchema->Text()},
                                           {QStringLiteral("TABLENAME"), cmbRefTable->Text()},
                                           {QStringLiteral("IDXNAME"), cmbRefIndex->Text()}});
    grdForeign->Clear();
    grdForeign->FocusCell(0, 1);
    // One header row plus one per column, never under 2; e.g. 3 columns give 4 rows and none give
    // 2.
    grdForeign->SetRowCount(qMax(2, int(columns.size()) + 1));
    for (int i = 0; i < columns.size(); ++i) {
        grdForeign->SetCells(0, i + 1, columns.at(i));
        // Column 1 is cleared too, so old pairings do not survive a change of index.
        grdForeign->SetCells(1, i + 1, QString());
    }
}

void TfrmConst::LoadTableColumns()
{
    lstTabCol->clear();
    // Columns are read only when both schema and table are named; otherwise the list stays empty.
    if (!cmbSchema->IsEmpty() && !cmbTableName->IsEmpty())
        lstTabCol->addItems(ReadNames(qryTabCol, cmbDefDatabase->Text(), m_sqlTabCol,
                                      {{QStringLiteral("OWNER"), cmbSchema->Text()},
                                       {QStringLiteral("NAME"), cmbTableName->Text()}}));
    // Remembers which table was listed, so cmbTableNameExit can skip a reload for the same name.
    m_listedTable = cmbTableName->Text();
    // The default page's column combo offers the same columns.
    ReplaceComboItems(cmbDefColumn, ListItems(lstTabCol));
}

void TfrmConst::LoadKeyColumns()
{
    lstIdxCol->clear();
    // Key columns are looked up with the constraint's own name as index name, so all three names
    // are needed; otherwise the list stays empty.
    if (cmbSchema->IsEmpty() || cmbTableName->IsEmpty() || txtName->IsEmpty())
        return;
    lstIdxCol->addItems(ReadNames(qryIdxCol, cmbDatabase->Text(), m_sqlIdxCol,
                                  {{QStringLiteral("OWNER"), cmbSchema->Text()},
                                   {QStringLiteral("TABLENAME"), cmbTableName->Text()},
                                   {QStringLiteral("IDXNAME"), txtName->text()}}));
}

// --- Scripts -------------------------------------------------------------------------------------

QString TfrmConst::QualifiedTable() const
{
    return QualifySchema(cmbSchema->Text()) + BracketName(cmbTableName->Text());
}

QString TfrmConst::ClauseLine()
{
    // Returns the constraint body as one script line for the current kind.
    switch (Kind()) {
    case ckCheck:
        return QStringLiteral("CHECK (") + OneLine(txtCheck->text()) + u')';
    case ckUnique:
        return QStringLiteral("UNIQUE (") + BracketedList(ListItems(lstIdxCol)) + u')';
    case ckPrimary:
        return QStringLiteral("PRIMARY KEY (") + BracketedList(ListItems(lstIdxCol)) + u')';
    case ckForeign: {
        QStringList own, referenced;
        // Row 0 is the header; column 1 gives this table's columns, column 0 the referenced ones,
        // in matching order.
        for (int row = 1; row < grdForeign->RowCount(); ++row) {
            own << grdForeign->Cells(1, row);
            referenced << grdForeign->Cells(0, row);
        }
        QString line
            = QStringLiteral("FOREIGN KEY (") + BracketedList(own) + QStringLiteral(") REFERENCES ")
              + QualifySchemaFor(cmbRefSchema->Text(), cmbSchema->Text())
              + BracketName(cmbRefTable->Text()) + QStringLiteral(" (") + BracketedList(referenced)
              + u')' + QLatin1String(kDeleteClauses[qBound(0, DeleteAction(), 3)]);
        // The update rule read with the key stays with it.
        static const QStringList updateRules = {
            QStringLiteral("CASCADE"), QStringLiteral("SET NULL"), QStringLiteral("SET DEFAULT")};
        // NO ACTION is the server default and is never written; e.g. a stored "CASCADE" appends "
        // ON UPDATE CASCADE".
        if (updateRules.contains(m_updateRule))
            line += QStringLiteral(" ON UPDATE ") + m_updateRule;
        return line;
    }
    case ckDefault:
        // The default clause names its column after the value, as in " DEFAULT 0 FOR [Qty]".
        return QStringLiteral(" DEFAULT ") + OneLine(txtDefault->text()) + QStringLiteral(" FOR ")
               + BracketName(cmbDefColumn->Text());
    }
    // Reached only for a kind value no case above lists.
    return QString();
}

void TfrmConst::MakeCreateScript(QStringList &lines)
{
    TWaitCursor wait;
    // USE lines for cmbDefDatabase, then the ALTER TABLE head on one line and the clause on the
    // next.
    AddUseLines(lines, cmbDefDatabase->Text());
    const QString table = QualifiedTable();
    const QString name = BracketName(txtName->text());
    lines << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD CONSTRAINT ") + name;
    lines << ClauseLine();
    // A unique key always gets the storage clause; a primary key only in the interactive form or
    // when ScriptOption.FileGroup asks for it.
    if (Kind() == ckUnique || (Kind() == ckPrimary && (ScriptOption.FileGroup || !ScriptMode)))
        fraStorage->GetClause(lines);
    // For existing foreign keys and checks the enabled state is restored in its own batch after
    // the constraint is re-added.
    if (!IsNew() && (Kind() == ckForeign || Kind() == ckCheck))
        lines << QStringLiteral("go")
              << QStringLiteral("ALTER TABLE ") + table
                     + (chkEnabled->isChecked() ? QStringLiteral(" CHECK CONSTRAINT ")
                                                : QStringLiteral(" NOCHECK CONSTRAINT "))
                     + name;
    lines << QStringLiteral("go");
}

void TfrmConst::MakeDropScript(QStringList &lines)
{
    AddUseLines(lines, cmbDatabase->Text());
    // The drop runs only if a constraint with this name exists on this table, so a drop script can
    // be run when the object is already gone.
    lines << QStringLiteral("IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(")
                 + ObjectNameLiteral({cmbSchema->Text(), txtName->text()})
                 + QStringLiteral(") and id = object_id(")
                 + ObjectNameLiteral({cmbSchema->Text(), cmbTableName->Text()})
                 + QStringLiteral("))");
    // Shared with actDeleteExecute, so deleting and recompiling drop in the same way.
    lines << DropStatement() << QStringLiteral("go");
}

QString TfrmConst::DropStatement() const
{
    // The database and the schema are always named here, whatever the script options say.
    return QStringLiteral("ALTER TABLE ") + BracketName(cmbDefDatabase->Text(), true) + u'.'
           + BracketName(cmbSchema->Text(), true) + u'.' + BracketName(cmbTableName->Text(), true)
           + QStringLiteral(" DROP CONSTRAINT ") + BracketName(txtName->text(), true);
}

// --- Compile and delete ---------------------------------------------------------------------

void TfrmConst::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    // The checks run in order: name and schema, then database and table, then what the current
    // kind needs. Each failing check is reported through Refuse with the widget to focus.
    CheckNameAndSchema();
    if (cmbDefDatabase->IsEmpty())
        Refuse(QStringLiteral("データベースを入力して下さい。"), cmbDefDatabase);
    if (cmbTableName->IsEmpty())
        Refuse(QStringLiteral("テーブルを入力して下さい。"), cmbTableName);
    switch (Kind()) {
    case ckPrimary:
    case ckUnique:
        if (lstIdxCol->count() == 0)
            Refuse(QStringLiteral("列を指定して下さい。"), lstIdxCol);
        break;
    case ckForeign:
        if (cmbRefSchema->IsEmpty())
            Refuse(QStringLiteral("スキーマを入力して下さい。"), cmbRefSchema);
        if (cmbRefTable->IsEmpty())
            Refuse(QStringLiteral("親テーブルを入力して下さい。"), cmbRefTable);
        if (cmbRefIndex->IsEmpty())
            Refuse(QStringLiteral("インデックスを入力して下さい。"), cmbRefIndex);
        // Every grid row needs one of this table's columns; the first empty one is focused before
        // it is reported.
        for (int row = 1; row < grdForeign->RowCount(); ++row) {
            if (grdForeign->IsCellEmpty(1, row)) {
                grdForeign->FocusCell(1, row);
                Refuse(QStringLiteral("テーブル項目名を入力して下さい。"), grdForeign);
            }
        }
        break;
    case ckCheck:
        // TrimBlanks makes an expression of only blanks count as empty.
        if (TrimBlanks(txtCheck->text()).isEmpty())
            Refuse(QStringLiteral("式を入力して下さい。"), txtCheck);
        break;
    case ckDefault:
        if (cmbDefColumn->IsEmpty())
            Refuse(QStringLiteral("列を入力して下さい。"), cmbDefColumn);
        if (TrimBlanks(txtDefault->text()).isEmpty())
            Refuse(QStringLiteral("式を入力して下さい。"), txtDefault);
        break;
    }

    QStringList lines;
    // An existing constraint is dropped before it is re-created, since the script recreates it
    // rather than altering it.
    if (!IsNew())
        MakeDropScript(lines);
    MakeCreateScript(lines);
    // The script carries its own "use" lines: the preview adds none.
    const QString database = cmbDatabase->Text();
    // LoadDefinition is passed as a callback; if RunScript returns false nothing is saved and the
    // form keeps its state.
    if (!RunScript(lines, QString(), [this] { LoadDefinition(); }))
        return;
    SaveSourceAfter(database, cmbSchema->Text(), txtName->text());
    // After a successful run the constraint exists, so the form is no longer new and is reloaded
    // from the server.
    SetIsNew(false);
    LoadDefinition();
}

void TfrmConst::actDeleteExecute()
{
    // Runs the same fully qualified drop statement as the drop script, against cmbDatabase.
    DeleteObject(cmbDatabase->Text(), DropStatement());
}

// --- Handlers ---------------------------------------------------------------------------------

void TfrmConst::cmbTableNameChange()
{
    // A table chosen from the list refreshes the column lists and counts as an edit.
    LoadTableColumns();
    SetChanged(true);
}

void TfrmConst::cmbTableNameExit()
{
    // Leaving the combo without a new table name, e.g. tabbing through it, does not query the
    // server again.
    if (cmbSchema->IsEmpty() || cmbTableName->IsEmpty() || cmbTableName->Text() == m_listedTable)
        return;
    LoadTableColumns();
    LoadKeyColumns();
}

void TfrmConst::cmbRefSchemaExit()
{
    // Without a referenced schema and index there is no index to read.
    if (cmbRefSchema->IsEmpty() || cmbRefIndex->IsEmpty())
        return;
    FillReferencedColumns(cmbDefDatabase->Text());
}

void TfrmConst::AppendColumns(bool selectedOnly)
{
    // Columns already in the key are skipped, so no duplicates arise; new ones keep the table's
    // column order.
    const QStringList used = ListItems(lstIdxCol);
    for (int i = 0; i < lstTabCol->count(); ++i) {
        QListWidgetItem *item = lstTabCol->item(i);
        if ((selectedOnly && !item->isSelected()) || used.contains(item->text()))
            continue;
        lstIdxCol->addItem(item->text());
        // Set for each added column; if nothing is added the changed flag is left as it was.
        SetChanged(true);
    }
}

void TfrmConst::btnInsAllClick()
{
    AppendColumns(false);
}

void TfrmConst::btnInsClick()
{
    AppendColumns(true);
}

void TfrmConst::btnDelClick()
{
    // Deleting a QListWidgetItem removes it from its list.
    qDeleteAll(lstIdxCol->selectedItems());
    // Set even when nothing was selected.
    SetChanged(true);
}

void TfrmConst::btnDelAllClick()
{
    // Empties the key list entirely; it is refilled only by adding columns again.
    lstIdxCol->clear();
    SetChanged(true);
}
