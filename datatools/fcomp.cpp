/*
 * Implements the object comparison window. The user picks a connection, database and schema for
 * each of two sides, presses object-kind buttons and result filters, and starts a run. Compare
 * reads each side's objects through ReadEntries and ObjectQuery, pairs them by the MakeKey key
 * through PairEntries, and compares the scripts ScriptOf generates for each pair. It then lists
 * the unpaired objects as present on one side only. Side 1's browser is bound through SetBrowser
 * and side 2's is kept in Browser2, and DBChange keeps both in step. The result list feeds opening
 * objects from its context menu and the Excel and clipboard output.
 */
#include "fcomp.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "platform/exceptions.h"
#include "programmables/dvframe.h"
#include "tables/rstorage.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Line separator of the generated SQL batch.
const QString CRLF = QStringLiteral("\r\n");

// The kinds in the order of the statement, with their buttons' names and captions.
const struct
{
    // Passed to TfrmMain::imgMain for the button icon; it is also the value PressedKinds collects
    // and ObjectQuery switches on.
    uint8_t code;
    const char *name;
    const char *caption;
} Kinds[] = {{45, "btnTable", "テーブル"},     {46, "btnIndex", "インデックス"},
             {47, "btnView", "ビュー"},        {51, "btnProc", "プロシージャ"},
             {52, "btnFunc", "ファンクション"}, {57, "btnTrigger", "トリガー"},
             {60, "btnSynonym", "シノニム"}};

// Result list columns with caption and initial width; the first holds the item caption and the
// others sub-items 0 to 3.
const struct
{
    const char *caption;
    int width;
} Columns[] = {{"オブジェクト名", 200},
               {"データベース", 120},
               {"スキーマ", 120},
               {"タイプ", 120},
               {"比較結果", 120}};

// The sub-item that keeps the table of an index or trigger (not shown).
constexpr int TableSubItem = 4;

// Prefixes N so the quoted owner name becomes a Unicode literal in the SQL.
QString Literal(const QString &text)
{
    return u'N' + QuoteLiteral(text);
}

} // namespace

// Schema-box text meaning no owner filter; OwnersApart, ObjectQuery and SchemaDropDown all compare
// against it by text.
const QString TfrmComp::AllOwners = QStringLiteral("(全て)");
// Result texts are stored in sub-item 3 and read back by OpenSelected to decide which sides hold
// the object, so a change here affects both.
const QString TfrmComp::ResultEqual = QStringLiteral("内容一致");
const QString TfrmComp::ResultDiffer = QStringLiteral("内容不一致");
const QString TfrmComp::ResultNotComparable = QStringLiteral("比較不可");
const QString TfrmComp::ResultOnly1 = QStringLiteral("比較先１にのみ存在");
const QString TfrmComp::ResultOnly2 = QStringLiteral("比較先２にのみ存在");

// Throws EAbort when there is no browser or no main window. Both sides start on the same browser,
// and the two cmbConnect*Change calls then fill each side's database list. Any failure discards
// the half-built form and rethrows, so the caller never receives it.
TfrmComp *TfrmComp::Create(TfrmObject *browser)
{
    if (!browser || !frmMain)
        throw EAbort();
    auto *form = new TfrmComp();
    try {
        form->SetBrowser(browser);
        form->Browser2 = browser;
        form->CreateTaskButton();
        form->UpdateIcon(1);
        form->SetTaskCaption(browser->MakeConnCaption(QString(), QString(), true));
        const QString caption = ConnectionCaption(browser);
        FillConnections(form->cmbConnect1, caption, browser);
        FillConnections(form->cmbConnect2, caption, browser);
        form->cmbConnect1Change();
        form->cmbConnect2Change();
    } catch (...) {
        form->Discard();
        throw;
    }
    form->ShowInFront();
    return form;
}

TfrmComp::TfrmComp()
{
    CreateControls();
    PlaceInMainWindow(780, 460);
    Setup();
}

void TfrmComp::CreateControls()
{
    setObjectName(QStringLiteral("frmComp"));
    setWindowTitle(QStringLiteral("オブジェクト比較"));
    SetHelpContext(this, 50600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    actExec = dvframe::CreateAction(this, "actExec", QStringLiteral("実行(&E)"),
                                    QStringLiteral("実行|オブジェクトを比較します。"), 28);
    actExit = dvframe::CreateAction(this, "actExit", QStringLiteral("終了(&X)"),
                                    QStringLiteral("終了|画面を閉じます。"), 42);
    tolCmd = CreateCommandBar();
    btnExec = AddCommandButton(tolCmd, "btnExec", actExec);
    // The output helper creates its actions and lets the lambda place each button on the command
    // bar, between Exec and Exit.
    Output = CreateListOutputCommands(this, QStringLiteral("Excel出力"),
                                      QStringLiteral("クリップボード出力"), [this](QAction *action) {
                                          return AddCommandButton(tolCmd, "btnOutput", action);
                                      });
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
    layout->addWidget(tolCmd);

    pnlNewObj = new QToolBar(this);
    pnlNewObj->setObjectName(QStringLiteral("pnlNewObj"));
    pnlNewObj->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pnlNewObj->setIconSize(QSize(16, 16));
    // Slots in the same order as Kinds, so index i binds the button made for Kinds[i]; a new kind
    // needs a matching slot here and in PressedKinds.
    QToolButton **buttons[] = {&btnTable, &btnIndex,   &btnView,   &btnProc,
                               &btnFunc,  &btnTrigger, &btnSynonym};
    for (std::size_t i = 0; i < std::size(Kinds); ++i) {
        auto *button = new QToolButton(pnlNewObj);
        button->setObjectName(QString::fromLatin1(Kinds[i].name));
        button->setText(QString::fromUtf8(Kinds[i].caption));
        button->setIcon(TfrmMain::imgMain(Kinds[i].code));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        pnlNewObj->addWidget(button);
        *buttons[i] = button;
    }
    layout->addWidget(pnlNewObj);

    pnlComp = new QWidget(this);
    pnlComp->setObjectName(QStringLiteral("pnlComp"));
    auto *compLayout = new QHBoxLayout(pnlComp);
    compLayout->setContentsMargins(4, 2, 4, 2);
    // Builds one side's group. The combo pointers are passed by reference so the members get set,
    // and side only numbers the object names.
    const auto makeSide = [this](const QString &title, QComboBox *&connect, QComboBox *&database,
                                 TdvDropDownComboBox *&schema, int side) {
        auto *group = new QGroupBox(title, pnlComp);
        group->setObjectName(QStringLiteral("grpComp%1").arg(side));
        auto *grid = new QGridLayout(group);
        grid->setContentsMargins(6, 4, 6, 4);
        grid->setVerticalSpacing(3);
        connect = new QComboBox(group);
        connect->setObjectName(QStringLiteral("cmbConnect%1").arg(side));
        database = new QComboBox(group);
        database->setObjectName(QStringLiteral("cmbDBName%1").arg(side));
        schema = new TdvDropDownComboBox(group);
        schema->setObjectName(QStringLiteral("cmbSchema%1").arg(side));
        schema->setEditable(true);
        schema->setMaxVisibleItems(20);
        schema->setInsertPolicy(QComboBox::NoInsert);
        const QString labels[] = {QStringLiteral("接続先"), QStringLiteral("データベース"),
                                  QStringLiteral("スキーマ")};
        // Labels and boxes are paired by index, one grid row each.
        QComboBox *boxes[] = {connect, database, schema};
        for (int row = 0; row < 3; ++row) {
            grid->addWidget(new QLabel(labels[row], group), row, 0);
            boxes[row]->setMinimumWidth(120);
            boxes[row]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            grid->addWidget(boxes[row], row, 1);
        }
        grid->setColumnStretch(1, 1);
        return group;
    };
    grpComp1 = makeSide(QStringLiteral("比較先１"), cmbConnect1, cmbDBName1, cmbSchema1, 1);
    grpComp2 = makeSide(QStringLiteral("比較先２"), cmbConnect2, cmbDBName2, cmbSchema2, 2);
    grpFilter = new QGroupBox(QStringLiteral(" 表示するオブジェクトの条件 "), pnlComp);
    grpFilter->setObjectName(QStringLiteral("grpFilter"));
    auto *filterLayout = new QVBoxLayout(grpFilter);
    filterLayout->setContentsMargins(6, 4, 6, 4);
    filterLayout->setSpacing(2);
    // Each box starts from the matching member flag, which Compare refreshes from the boxes on
    // every run.
    const auto makeCheck = [this, filterLayout](const char *name, const QString &caption,
                                                bool value) {
        auto *check = new QCheckBox(caption, grpFilter);
        check->setObjectName(QString::fromLatin1(name));
        check->setChecked(value);
        filterLayout->addWidget(check);
        return check;
    };
    chkEqurl = makeCheck("chkEqurl", QStringLiteral("内容一致"), Equrl);
    chkNotEqurl = makeCheck("chkNotEqurl", QStringLiteral("内容不一致"), NotEqurl);
    chkOnly1 = makeCheck("chkOnly1", QStringLiteral("比較先１にのみ存在する"), Only1);
    chkOnly2 = makeCheck("chkOnly2", QStringLiteral("比較先２にのみ存在する"), Only2);
    // Side 1 takes what side 2 and the filters leave; side 2 half of the rest.
    compLayout->addWidget(grpComp1, 1);
    compLayout->addWidget(grpComp2, 1);
    compLayout->addWidget(grpFilter, 0);
    layout->addWidget(pnlComp);

    lstComp = new TdvListView(this);
    lstComp->setObjectName(QStringLiteral("lstComp"));
    lstComp->SetRowSelect(true);
    lstComp->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstComp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstComp->SetSortColumn(0);
    for (const auto &column : Columns)
        lstComp->AddColumn(QString::fromUtf8(column.caption), column.width);
    lstComp->header()->setStretchLastSection(true);
    layout->addWidget(lstComp, 1);

    popObject = new QMenu(this);
    popObject->setObjectName(QStringLiteral("popObject"));
    mnuOpen = popObject->addAction(QStringLiteral("開く(&O)"));
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    mnuOpen1 = popObject->addAction(QStringLiteral("比較先１のオブジェクトを開く"));
    mnuOpen1->setObjectName(QStringLiteral("mnuOpen1"));
    mnuOpen2 = popObject->addAction(QStringLiteral("比較先２のオブジェクトを開く"));
    mnuOpen2->setObjectName(QStringLiteral("mnuOpen2"));
    lstComp->setContextMenuPolicy(Qt::CustomContextMenu);
    // The open entries are enabled only while rows are selected; the menu pops up at the click
    // point mapped from the viewport.
    connect(lstComp, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const bool any = !lstComp->selectedItems().isEmpty();
        for (QAction *action : {mnuOpen, mnuOpen1, mnuOpen2})
            action->setEnabled(any);
        popObject->popup(lstComp->viewport()->mapToGlobal(at));
    });

    // A failing command shows its error; the silent abort ends it quietly.
    const auto guarded = [](const std::function<void()> &work) {
        return [work] { dvframe::Guarded(work); };
    };
    connect(actExec, &QAction::triggered, this, guarded([this] { btnExecClick(); }));
    connect(actExit, &QAction::triggered, this, [this] { Frame()->close(); });
    connect(Output.actExcel, &QAction::triggered, this, guarded([this] { actExcelExecute(); }));
    connect(Output.actCopy, &QAction::triggered, this, guarded([this] { actCopyExecute(); }));
    connect(mnuOpen, &QAction::triggered, this, [this] { mnuOpenClick(); });
    connect(mnuOpen1, &QAction::triggered, this, [this] { mnuOpen1Click(); });
    connect(mnuOpen2, &QAction::triggered, this, [this] { mnuOpen2Click(); });
    // A double-click opens the selected rows on both sides, like the Open entry.
    connect(lstComp, &QTreeWidget::itemDoubleClicked, this, [this] { mnuOpenClick(); });
    connect(cmbConnect1, &QComboBox::activated, this, guarded([this] { cmbConnect1Change(); }));
    connect(cmbConnect2, &QComboBox::activated, this, guarded([this] { cmbConnect2Change(); }));
    // Owners are loaded when a schema list drops down, for the database chosen at that moment.
    cmbSchema1->OnDropDown = guarded([this] { cmbSchema1DropDown(); });
    cmbSchema2->OnDropDown = guarded([this] { cmbSchema2DropDown(); });
    // Output starts disabled because the list is empty.
    UpdateOutputActions();
}

void TfrmComp::UpdateOutputActions()
{
    // Output is enabled only while the list has rows; Compare calls this after clearing the list
    // and on every exit.
    const bool any = lstComp->Count() > 0;
    for (QAction *action : {Output.actOutput, Output.actExcel, Output.actCopy})
        action->setEnabled(any);
}

// Collects the codes of pressed buttons in Kinds order. With none pressed the list is empty, which
// ObjectQuery treats as every kind.
QList<uint8_t> TfrmComp::PressedKinds() const
{
    const QToolButton *buttons[] = {btnTable, btnIndex,   btnView,   btnProc,
                                    btnFunc,  btnTrigger, btnSynonym};
    QList<uint8_t> kinds;
    for (std::size_t i = 0; i < std::size(Kinds); ++i)
        if (buttons[i]->isChecked())
            kinds << Kinds[i].code;
    return kinds;
}

// --- Sides ----------------------------------------------------------------------------------

QString TfrmComp::SideDatabase(int side) const
{
    // Any side other than 1 selects side 2's box; the other side helpers follow the same rule.
    return (side == 1 ? cmbDBName1 : cmbDBName2)->currentText();
}

QString TfrmComp::SideOwner(int side) const
{
    // The text is trimmed, so surrounding spaces do not make two owners differ.
    return (side == 1 ? cmbSchema1 : cmbSchema2)->Text().trimmed();
}

// True only when both sides name a specific and different schema: "dbo" against "sales" gives
// true, while AllOwners on either side, or the same name on both, gives false. When true, keys
// ignore the owner, and scripts and opening use each side's own schema.
bool TfrmComp::OwnersApart() const
{
    const QString owner1 = SideOwner(1);
    const QString owner2 = SideOwner(2);
    return owner1 != AllOwners && owner2 != AllOwners && owner1 != owner2;
}

// Returns early when the selection maps to no browser. Otherwise it binds the side to that browser
// and refills its databases with signals blocked, so no change handler runs mid-fill. It selects
// the browser's current database (none when that database is absent, since indexOf gives -1) and
// resets the schema to AllOwners.
void TfrmComp::ConnectChange(int side)
{
    QComboBox *connection = side == 1 ? cmbConnect1 : cmbConnect2;
    TfrmObject *browser = SelectedConnection(connection);
    if (!browser)
        return;
    if (side == 1)
        SetBrowser(browser);
    else
        Browser2 = browser;
    connection->setToolTip(connection->currentText());
    QComboBox *database = side == 1 ? cmbDBName1 : cmbDBName2;
    QStringList names;
    browser->GetDatabaseList(names);
    const QSignalBlocker block(database);
    database->clear();
    database->addItems(names);
    database->setCurrentIndex(
        int(names.indexOf(browser->DataModule ? browser->DataModule->GetDataBase().trimmed()
                                               : QString())));
    (side == 1 ? cmbSchema1 : cmbSchema2)->SetText(AllOwners);
}

void TfrmComp::cmbConnect1Change()
{
    ConnectChange(1);
}

void TfrmComp::cmbConnect2Change()
{
    ConnectChange(2);
}

void TfrmComp::SchemaDropDown(int side)
{
    // Leaves the list unchanged while no browser is bound to the side.
    TfrmObject *browser = Side(side);
    if (!browser)
        return;
    QStringList owners;
    browser->GetUserList(owners, SideDatabase(side), false);
    // AllOwners always heads the list so the unfiltered choice stays available.
    owners.prepend(AllOwners);
    ReplaceComboItems(side == 1 ? cmbSchema1 : cmbSchema2, owners);
}

void TfrmComp::cmbSchema1DropDown()
{
    SchemaDropDown(1);
}

void TfrmComp::cmbSchema2DropDown()
{
    SchemaDropDown(2);
}

// Re-syncs both connection boxes. When RefreshConnections reports false nothing else happens.
// Otherwise side 2 is refilled keeping its shown caption, and the window closes if side 2 was
// blank or no entry ends up selected.
void TfrmComp::DBChange(QObject *)
{
    const QString shown2 = cmbConnect2->currentText();
    TfrmObject *side2 = Browser2;
    if (!RefreshConnections(cmbConnect1))
        return;
    FillConnections(cmbConnect2, shown2, side2);
    if (cmbConnect2->currentIndex() < 0 || shown2.isEmpty()) {
        Frame()->close();
        return;
    }
    // If the old side-2 browser is gone from the box, Browser2 follows whatever the box now
    // selects.
    bool listed = false;
    for (int i = 0; i < cmbConnect2->count(); ++i)
        listed = listed || cmbConnect2->itemData(i).value<QObject *>() == side2;
    if (!listed)
        Browser2 = SelectedConnection(cmbConnect2);
}

// --- The statement ---------------------------------------------------------------------------

QString TfrmComp::MakeKey(const QString &owner, const QString &name, const QString &type,
                          const QString &table)
{
    // Each part is left-padded with spaces to a fixed width so the parts line up in the joined
    // key: owner "dbo" becomes 27 spaces followed by "dbo", and longer parts are not cut. The
    // table part is added only when non-empty, which the query produces for indexes and triggers.
    QString key = owner.rightJustified(30) + name.rightJustified(256) + type.rightJustified(30);
    if (!table.isEmpty())
        key += table.rightJustified(256);
    return key;
}

// Indexes side 2 by key so each lookup is a hash find, then walks side 1 from its end. With side-1
// keys [A, A] and side-2 keys [A], index 1 pairs with 0 and index 0 stays unpaired; each side-2
// entry is used at most once.
QList<QPair<qsizetype, qsizetype>> TfrmComp::PairEntries(const QList<TCompEntry> &side1,
                                                         const QList<TCompEntry> &side2)
{
    // The entries of side 2 by key, in list order; a pair takes the first one left.
    QHash<QString, QList<qsizetype>> byKey;
    for (qsizetype j = 0; j < side2.size(); ++j)
        byKey[side2.at(j).Key] << j;
    QList<QPair<qsizetype, qsizetype>> pairs;
    // Pairs come out in reverse side-1 order, and Compare adds its rows in that order.
    for (qsizetype i = side1.size() - 1; i >= 0; --i) {
        const auto found = byKey.find(side1.at(i).Key);
        if (found == byKey.end() || found->isEmpty())
            continue;
        pairs << qMakePair(i, found->takeFirst());
    }
    return pairs;
}

// Builds one batch: the use-database line, then one select per chosen kind joined by union all,
// each returning type, name, owner and table columns, then ORDER BY 1, 2, 3. newer selects the sys
// catalog views; otherwise dbo.sysobjects and user_name are used.
QString TfrmComp::ObjectQuery(bool newer, const QString &useLine, const QString &database,
                              const QString &owner, const QList<uint8_t> &kinds, bool showSystem)
{
    // Bracketed database name that prefixes every catalog reference below.
    const QString d = BracketName(database, true);
    const bool allOwners = owner == AllOwners;
    const QString literal = Literal(owner);
    // Outer joins on the MS_Description property, one for the older catalog and one for the newer.
    const QString description8 = QStringLiteral("left outer join ") + d
                                 + QStringLiteral(".dbo.sysproperties as b on b.name = "
                                                  "N'MS_Description' and b.id = a.id and "
                                                  "b.smallid = 0 ");
    const QString description9 = QStringLiteral("left outer join ") + d
                                 + QStringLiteral(".sys.extended_properties as b on b.name = "
                                                  "N'MS_Description' and b.major_id = "
                                                  "a.object_id and b.minor_id = 0 ");
    // Keeps type U and S rows only when they appear in sys.tables; other types pass.
    const QString tablesOnly9 = QStringLiteral("(a.type not in(N'S',N'U') or a.object_id in "
                                               "(select object_id from ")
                                + d + QStringLiteral(".sys.tables))");
    // Conditions that drop system and shipped objects, appended to each kind's select when
    // showSystem is false.
    const QString system8 = QStringLiteral(
        " and a.xtype <> N'S' and a.name <> N'dtproperties' and not(a.xtype in (N'V', "
        "N'P',N'RF',N'X', N'FN', N'IF', N'TF') and (objectproperty(a.id, N'IsMSShipped') is not "
        "null and objectproperty(a.id, N'IsMSShipped') = 1 or objectproperty(a.id, "
        "N'IsSystemTable') is not null and objectproperty(a.id, N'IsSystemTable') = 1)) ");
    const QString system9 = QStringLiteral(
        " and a.type <> N'S' and a.name <> N'dtproperties' and (a.is_ms_shipped <> 1 and "
        "(select major_id from sys.extended_properties where major_id = a.object_id and "
        "minor_id = 0 and class = 1 and name = N'microsoft_database_tools_support') is null) ");

    QStringList lines;
    for (const auto &kind : Kinds) {
        // An empty kinds list keeps every kind; otherwise unpressed kinds are skipped, so the
        // selects always follow the Kinds order.
        if (!kinds.isEmpty() && !kinds.contains(kind.code))
            continue;
        // The first select is preceded by the trimmed use-database line; later ones are joined
        // with union all.
        if (lines.isEmpty())
            lines << useLine.trimmed();
        else
            lines << QStringLiteral("union all");
        // Name of the type column used in the where clause of the default branch.
        const QString letters = newer ? QStringLiteral("a.type") : QStringLiteral("a.xtype");
        switch (kind.code) {
        case 45:
        case 47: {
            const QString types = kind.code == 45 ? QStringLiteral("(N'S',N'U')")
                                                  : QStringLiteral("(N'V')");
            if (newer)
                lines << QStringLiteral("select  a.type,a.name,schema_name(schema_id),N''   from  ")
                             + d + QStringLiteral(".sys.objects as a ") + QStringLiteral("  ") + description9
                             + QStringLiteral(" where  a.type in ") + types + u' '
                             + (kind.code == 45 ? QStringLiteral("   and  ") + tablesOnly9
                                                : QStringLiteral("   and  (a.type not in(N'U', "
                                                                 "N'S') or a.object_id in "
                                                                 "(select object_id from ")
                                                      + d + QStringLiteral(".sys.tables))"));
            else
                lines << QStringLiteral("select  a.xtype,a.name,user_name(uid),N''   from  ") + d
                             + QStringLiteral(".dbo.sysobjects as a ") + QStringLiteral("  ") + description8
                             + QStringLiteral(" where  a.xtype in ") + types + u' ';
            break;
        }
        // The index select reads dbo.sysindexes joined to dbo.sysobjects with indid > 0 and puts
        // the owning table's name in the fourth column.
        case 46:
            lines << QStringLiteral("select N'IX', a.name, ")
                         + (newer ? QStringLiteral("schema_name(b.uid)")
                                  : QStringLiteral("user_name(b.uid)"))
                         + QStringLiteral(", b.name  from dbo.sysindexes as a inner join "
                                          "dbo.sysobjects as b on b.id = a.id and a.indid > 0");
            break;
        // The remaining kinds share one select; only code 57, the trigger button's kind, fills the
        // table column with the parent object's name.
        default: {
            const QString table
                = kind.code == 57
                      ? (newer ? QStringLiteral("object_name(a.parent_object_id)")
                               : QStringLiteral("object_name(a.parent_obj)"))
                      : QStringLiteral("N''");
            if (newer)
                lines << QStringLiteral("select a.type, a.name,  schema_name(a.schema_id), ")
                             + table + QStringLiteral(" from ") + d
                             + QStringLiteral(".sys.objects as a ") + description9
                             + QStringLiteral("and ") + tablesOnly9 + u' ';
            else
                lines << QStringLiteral("select a.xtype, a.name, user_name(a.uid), ") + table
                             + QStringLiteral(" from ") + d
                             + QStringLiteral(".dbo.sysobjects as a ") + description8;
            const QString types = kind.code == 51   ? QStringLiteral("(N'P',N'RF',N'X')")
                                  : kind.code == 52 ? QStringLiteral("(N'FN',N'IF',N'TF')")
                                  : kind.code == 57 ? QStringLiteral("(N'TR')")
                                                    : QStringLiteral("(N'SN')");
            lines << QStringLiteral(" where ") + letters + QStringLiteral(" in ") + types;
            break;
        }
        }
        if (!showSystem) {
            if (kind.code == 46)
                lines << QStringLiteral(" and b.xtype <> N'S' and b.name <> N'dtproperties' ")
                      << QStringLiteral(" where a.name not like N'_WA_Sys%' ");
            else
                lines << (newer ? system9 : system8);
        }
        // For indexes the owner filter applies to the table's owner, for other kinds to the
        // object's own; the owner goes in as an N literal.
        if (!allOwners) {
            if (kind.code == 46)
                lines << (newer ? QStringLiteral("and b.uid =schema_id(")
                                : QStringLiteral(" and b.uid = user_id("))
                                + literal + u')';
            else
                lines << (newer ? QStringLiteral("and a.schema_id =schema_id(")
                                : QStringLiteral(" and a.uid = user_id("))
                                + literal + u')';
        }
        // With system objects shown on the newer catalog, views also take rows from sys.all_views,
        // joined by union rather than union all.
        if (kind.code == 47 && newer && showSystem) {
            lines << QStringLiteral(" union ")
                  << QStringLiteral("select a.type, a.name, schema_name(a.schema_id), N'' from ")
                         + d + QStringLiteral(".sys.all_views as a ") + description9;
            if (!allOwners)
                lines << QStringLiteral("where a.schema_id =schema_id(") + literal + u')';
        }
    }
    // Sorting by type, name and owner gives each side's list a stable order.
    lines << QStringLiteral("ORDER BY 1, 2, 3");
    return lines.join(CRLF);
}

// --- The run ---------------------------------------------------------------------------------

void TfrmComp::btnExecClick()
{
    // Shows the warning, moves focus to the control at fault and lets the caller return.
    const auto warn = [](const QString &text, QWidget *focus) {
        ShowMessageBox(text, MB_ICONWARNING);
        focus->setFocus();
    };
    // Checks in order: at least one filter set, both schemas given, and the two sides not naming
    // the same connection, database and schema. The first failure stops the run.
    if (!chkEqurl->isChecked() && !chkNotEqurl->isChecked() && !chkOnly1->isChecked()
        && !chkOnly2->isChecked())
        return warn(QStringLiteral("表示するオブジェクト条件を指定して下さい。"), chkEqurl);
    if (cmbSchema1->IsEmpty())
        return warn(QStringLiteral("比較先１のスキーマを指定して下さい。"), cmbSchema1);
    if (cmbSchema2->IsEmpty())
        return warn(QStringLiteral("比較先２のスキーマを指定して下さい。"), cmbSchema2);
    if (cmbConnect1->currentText() == cmbConnect2->currentText()
        && SideDatabase(1) == SideDatabase(2) && SideOwner(1) == SideOwner(2))
        return warn(QStringLiteral("比較先が同一の場所を示しています。"), cmbSchema1);
    Compare();
}

QList<TCompEntry> TfrmComp::ReadEntries(int side, bool &stopped)
{
    TfrmObject *browser = Side(side);
    const QString database = SideDatabase(side);
    const QString owner = SideOwner(side);
    const bool apart = OwnersApart();
    // Server version 9 and later gets the newer catalog query; the system-object choice comes from
    // the global options.
    const QString sql = ObjectQuery(browser->ServerVersion >= 9, browser->UseDatabaseSQL(database),
                                    database, owner, PressedKinds(), AppOption.ShowSysObj);
    QList<TCompEntry> entries;
    TdvSQLQuery *query = browser->OpenQuery(sql);
    // The query is closed on every exit, including the escape break and exceptions.
    const auto close = qScopeGuard([query] { query->close(); });
    for (; !query->eof(); query->next()) {
        // Escape sets stopped and returns what was read so far; Compare then discards it.
        if (EscapePressed()) {
            stopped = true;
            break;
        }
        TCompEntry entry;
        entry.Type = query->field(0).asString().trimmed();
        entry.Name = query->field(1).asString().trimmed();
        entry.Owner = query->field(2).asString().trimmed();
        entry.Table = query->field(3).asString().trimmed();
        // With owners apart the key drops the owner, so dbo.T on side 1 pairs with sales.T on side
        // 2.
        entry.Key = MakeKey(apart ? QString() : entry.Owner, entry.Name, entry.Type, entry.Table);
        entries << entry;
    }
    return entries;
}

QString TfrmComp::EntryOwner(int side, const TCompEntry &entry) const
{
    // With owners apart each side uses its own schema box; otherwise the row's owner is used.
    return OwnersApart() ? SideOwner(side) : entry.Owner;
}

QString TfrmComp::ScriptOf(int side, const TCompEntry &entry, uint8_t code)
{
    // The script is written into an in-memory buffer and decoded as UTF-8; an empty result marks
    // the pair as not comparable.
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    Side(side)->WriteObjectScript(code, SideDatabase(side), false, QString(), QString(), &stream,
                                  entry.Name, EntryOwner(side, entry), entry.Table);
    return QString::fromUtf8(stream.data());
}

void TfrmComp::AddItem(int side, const TCompEntry &entry, const QString &result)
{
    // The icon follows the object type derived from the type letters. The sub-items are database,
    // schema, type name and result, and the table goes into the hidden sub-item 4.
    const QString typeName = ObjectTypeNameOfXType(entry.Type);
    TdvListItem *item
        = lstComp->AddItem(entry.Name, ObjectTypeOfName(typeName),
                           {SideDatabase(side), EntryOwner(side, entry), typeName, result});
    item->SetSubItem(TableSubItem, entry.Table);
    // Scrolls to each new row so progress stays visible during a long run.
    lstComp->scrollToItem(item);
}

void TfrmComp::Compare()
{
    // Filter states are kept in members, the values CreateControls uses for the checkboxes.
    Equrl = chkEqurl->isChecked();
    NotEqurl = chkNotEqurl->isChecked();
    Only1 = chkOnly1->isChecked();
    Only2 = chkOnly2->isChecked();

    // ScriptOption is global. The four fields changed below are restored on every exit by this
    // guard, which also refreshes the object count.
    const TScriptOption kept = ScriptOption;
    const auto restore = qScopeGuard([kept] {
        ScriptOption.Database = kept.Database;
        ScriptOption.Schema = kept.Schema;
        ScriptOption.Index = kept.Index;
        ScriptOption.Insert = kept.Insert;
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    TWaitCursor wait;
    TdvEscapeWatch escape;
    if (frmMain)
        frmMain->SetStatusText(
            QStringLiteral(" 比較中... [ESC]キーを押すと処理を中断します。"));

    // Both sides are read before the list is cleared, so stopping during the reads keeps the
    // previous results.
    bool stopped = false;
    const QList<TCompEntry> list1 = ReadEntries(1, stopped);
    if (stopped)
        return;
    const QList<TCompEntry> list2 = ReadEntries(2, stopped);
    if (stopped)
        return;

    // Database and Schema get 3 only when the sides differ there, and index and insert output are
    // turned off for the compared scripts.
    if (SideDatabase(1) != SideDatabase(2))
        ScriptOption.Database = 3;
    if (OwnersApart())
        ScriptOption.Schema = 3;
    ScriptOption.Index = false;
    ScriptOption.Insert = false;

    lstComp->clear();
    UpdateOutputActions();
    // From here on, every exit, escape included, refreshes the output actions.
    const auto updateOutput = qScopeGuard([this] { UpdateOutputActions(); });
    QList<bool> paired1(list1.size(), false);
    QList<bool> paired2(list2.size(), false);
    for (const auto &[i, j] : PairEntries(list1, list2)) {
        if (EscapePressed())
            return;
        const TCompEntry &entry1 = list1.at(i);
        // One type code from side 1 scripts both entries; the type is equal within a pair because
        // the key includes it.
        const uint8_t code = ObjectTypeOfName(ObjectTypeNameOfXType(entry1.Type));
        const QString script2 = ScriptOf(2, list2.at(j), code);
        const QString script1 = ScriptOf(1, entry1, code);
        // An empty script on either side counts as not comparable and is listed only under the
        // mismatch filter.
        if (script1.isEmpty() || script2.isEmpty()) {
            if (chkNotEqurl->isChecked())
                AddItem(1, entry1, ResultNotComparable);
        } else if (script1 == script2) {
            if (chkEqurl->isChecked())
                AddItem(1, entry1, ResultEqual);
        } else if (chkNotEqurl->isChecked()) {
            AddItem(1, entry1, ResultDiffer);
        }
        // Both entries are marked as paired even when filtered out, so they are not listed later
        // as one-sided.
        paired1[i] = paired2[j] = true;
    }
    // Lists the unpaired entries of one side, walking from the end; it returns false when escape
    // stops it.
    const auto singles = [this](int side, const QList<TCompEntry> &list, const QList<bool> &paired,
                                const QString &result) {
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (EscapePressed())
                return false;
            if (!paired.at(i))
                AddItem(side, list.at(i), result);
        }
        return true;
    };
    // Escape during either pass ends the run without the completion message.
    if (chkOnly1->isChecked() && !singles(1, list1, paired1, ResultOnly1))
        return;
    if (chkOnly2->isChecked() && !singles(2, list2, paired2, ResultOnly2))
        return;
    UpdateOutputActions();
    ShowMessageBox(QStringLiteral("オブジェクト比較を終了しました。"), MB_ICONINFORMATION);
}

// --- Opening and output ----------------------------------------------------------------------

void TfrmComp::OpenSelected(bool side1, bool side2)
{
    // Items come in selection order. Each one is deselected after it is handled, so a run stopped
    // by escape leaves the remaining rows selected.
    const QList<TdvListItem *> items = lstComp->SelectedInOrder();
    const bool apart = OwnersApart();
    {
        TdvEscapeWatch escape;
        for (int n = 0; n < items.size(); ++n) {
            if (EscapePressed())
                break;
            if (frmMain)
                frmMain->ShowProgress(n + 1, int(items.size()));
            TdvListItem *item = items.at(n);
            const QString result = item->SubItem(3);
            // Rows listed as present on one side only are opened only on that side; every other
            // result opens on each requested side.
            const bool both = result != ResultOnly1 && result != ResultOnly2;
            // The row's image index is the object type code; a negative index is clamped to 0.
            const uint8_t code = uint8_t(qMax(0, item->ImageIndex()));
            for (int side : {1, 2}) {
                const bool wanted = side == 1 ? side1 : side2;
                const bool there = both || result == (side == 1 ? ResultOnly1 : ResultOnly2);
                if (!wanted || !there || !Side(side))
                    continue;
                // With owners apart the side's own schema box gives the owner, because the row
                // shows only side 1's schema.
                Side(side)->OpenObjectWindow(code, SideDatabase(side), 0, false,
                                             AppOption.OpenMode, item->Caption(),
                                             apart ? SideOwner(side) : item->SubItem(1),
                                             item->SubItem(TableSubItem));
            }
            item->setSelected(false);
        }
    }
    if (frmMain)
        frmMain->ShowObjectCount();
}

void TfrmComp::mnuOpenClick()
{
    OpenSelected(true, true);
}

void TfrmComp::mnuOpen1Click()
{
    OpenSelected(true, false);
}

void TfrmComp::mnuOpen2Click()
{
    OpenSelected(false, true);
}

// Header from the column captions, then each row's caption and sub-items 0 to 3 (five columns, so
// four sub-items); the hidden table sub-item is left out.
QList<QStringList> TfrmComp::ListRows() const
{
    QList<QStringList> rows;
    QStringList header;
    for (const auto &column : Columns)
        header << QString::fromUtf8(column.caption);
    rows << header;
    for (int i = 0; i < lstComp->Count(); ++i) {
        const TdvListItem *item = lstComp->Item(i);
        QStringList cells{item->Caption()};
        for (int c = 0; c + 1 < int(std::size(Columns)); ++c)
            cells << item->SubItem(c);
        rows << cells;
    }
    return rows;
}

void TfrmComp::actExcelExecute()
{
    ExcelListOutput(this, QStringLiteral("OBJECTCOMP"), ListRows());
}

void TfrmComp::actCopyExecute()
{
    ClipboardListOutput(ListRows(), 1);
}

void TfrmComp::LoadLayout()
{
    // The layout is stored under the key COMP; LoadLayout and SaveLayout must use the same key.
    LoadFrameLayout(QStringLiteral("COMP"));
}

void TfrmComp::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("COMP"));
}
