/*
 * Builds and runs the modal dialog that generates test data for one table or view. Prepare creates
 * the window, fills the read-only target row, writes the catalog statements, reads the columns
 * into the class-wide ColParams and the key columns into Keys, and Execute runs it in a local
 * event loop. Closing only hides the window and raises m_closed, and Finish then saves the layout,
 * closes the link queries and frees the window. Each list row stores its index into ColParams, so
 * the rows can be sorted freely. A one-column foreign key found while reading keys switches the
 * dialog to parent mode and loads the parent table's columns.
 */
#include "fdatagenerate.h"
#include "fdatagenerate_parts.h"

#include "datatools/dvdatagen.h"
#include "datatools/dvdatagenfile.h"

#include "mainwin/dvcommands.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvdisplay.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "controls/dvmemomsg.h"
#include "controls/dvupdown.h"
#include "core/dsqlserver.h"
#include "core/dvglobals.h"
#include "core/dvobjtype.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "platform/exceptions.h"
#include "tables/rdata.h"
#include "tables/rstorage.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

const QString TfrmDataGenerate::LayoutName = QStringLiteral("DATAGENERATE");

// --- Opening and closing ---------------------------------------------------------------------

void TfrmDataGenerate::Execute(TfrmObject *browser, const QString &database, const QString &name,
                               const QString &schema)
{
    // Prepare throws before any window exists, so nothing needs freeing if it fails. The QPointer
    // becomes null if the window is destroyed during the run, and Finish is then skipped.
    TfrmDataGenerate *form = Prepare(browser, database, name, schema);
    const QPointer<TfrmDataGenerate> guard(form);
    try {
        form->RunModal();
    } catch (...) {
        // When the run throws, the closing steps still run on a live window before the exception
        // goes on to the caller.
        if (guard)
            Finish(guard);
        throw;
    }
    if (guard)
        Finish(guard);
}

// Fills the window in the order its steps need. The database and owner texts must be set before
// PrepareQueries and LoadColumns, because both read them. Any failure clears the shared column
// list and deletes the half-built window before rethrowing.
TfrmDataGenerate *TfrmDataGenerate::Prepare(TfrmObject *browser, const QString &database,
                                            const QString &name, const QString &schema)
{
    // Without a browser or its data module there is no connection to read from, so the call aborts
    // quietly.
    if (!browser || !browser->DataModule)
        throw EAbort();
    auto *form = new TfrmDataGenerate(browser);
    try {
        form->cmbDatabase->SetText(database);
        form->cmbSchema->SetText(schema);
        form->txtName->setText(name);
        form->cmbMasterSchema->SetText(schema);
        form->pagGenerate->setCurrentWidget(form->tabOption);
        // The statements embed the database chosen in cmbDatabase, so they are built only after
        // its text is set.
        form->PrepareQueries();
        const QDate today = QDate::currentDate();
        form->dtpDateFrom->setDate(today);
        form->dtpDateTo->setDate(today);
        // Throws EAbort when the owner and name match no table or view, and the catch below then
        // undoes the setup.
        form->LoadColumns();
        form->grdIn->Clear();
        // The pick grid starts with one empty row.
        form->grdIn->SetRowCount(1);
        form->LoadFrameLayout(LayoutName);
    } catch (...) {
        ClearColumns();
        delete form;
        throw;
    }
    return form;
}

void TfrmDataGenerate::RunModal()
{
    if (frmMain) {
        // winId forces a native window, so windowHandle() is not null when the main window is made
        // its transient parent.
        winId();
        if (windowHandle() && frmMain->windowHandle())
            windowHandle()->setTransientParent(frmMain->windowHandle());
        // Centred on the main window.
        const QRect main = frmMain->frameGeometry();
        // Centres the dialog on the main window: with a main frame spanning x 0 to 1000 (centre
        // 500) and a width of 720, the left edge lands at 500 − 360 = 140.
        move(main.center() - QPoint(width() / 2, height() / 2));
    }
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // If the window was already closed while it was being shown, StateChanged has already been
    // emitted and would never quit the loop, so the loop is not entered at all.
    if (m_closed)
        return;
    QEventLoop loop;
    // The loop ends when the window is destroyed or when it reports itself closed. The caller then
    // runs Finish.
    connect(this, &TfrmDataGenerate::destroyed, &loop, &QEventLoop::quit);
    connect(this, &TfrmDataGenerate::StateChanged, &loop, [this, &loop] {
        if (m_closed)
            loop.quit();
    });
    loop.exec();
}

// Clears the shared column list first, then saves the layout and closes the link queries while the
// window still exists, and only then deletes it.
void TfrmDataGenerate::Finish(TfrmDataGenerate *form)
{
    ClearColumns();
    form->SaveFrameLayout(LayoutName);
    form->CloseLinkQueries();
    delete form;
}

void TfrmDataGenerate::closeEvent(QCloseEvent *event)
{
    // The window is freed by the one who opened it, after the closing steps.
    event->accept();
    // Hiding rather than deleting keeps the window alive for Finish. The flag and the signal end
    // the loop in RunModal.
    hide();
    m_closed = true;
    emit StateChanged();
}

void TfrmDataGenerate::showEvent(QShowEvent *event)
{
    TdvForm::showEvent(event);
    // FormActivate is queued so that it runs after the window is actually on screen. It is skipped
    // once m_activated is set.
    if (!m_activated)
        QMetaObject::invokeMethod(this, [this] { Guarded([this] { FormActivate(); })(); },
                                  Qt::QueuedConnection);
}

// Buttons whose caption fits keep their width. A wider hint, for example 92 in a larger font,
// becomes that button's fixed width.
void TfrmDataGenerate::FirstShow()
{
    // The buttons take the width 78, or what their caption needs in a wider font.
    for (QToolButton *button : CommandButtons)
        if (button->sizeHint().width() > 78)
            button->setFixedWidth(button->sizeHint().width());
}

// The resize is handled later through a queued call, so the grid's viewport already has its new
// width. The column never goes below 40.
bool TfrmDataGenerate::eventFilter(QObject *watched, QEvent *event)
{
    // The pick list's one column fills the grid.
    if (watched == pagSetType && event->type() == QEvent::Resize && grdIn)
        QMetaObject::invokeMethod(
            this, [this] { grdIn->SetColWidths(0, qMax(40, grdIn->viewport()->width())); },
            Qt::QueuedConnection);
    return TdvForm::eventFilter(watched, event);
}

TfrmDataGenerate::TfrmDataGenerate(TfrmObject *browser)
    : TdvForm(browser)
{
    // A top-level dialog window rather than a child of the browser's layout.
    setWindowFlags(Qt::Window | Qt::Dialog);
    setWindowTitle(QStringLiteral("データ生成ツール"));
    setWindowIcon(TfrmMain::imgMain(103));
    CreateControls();
    resize(720, 640);
    Setup();

    // The data frame shows the rows of a trial only.
    fraData->DataName = QStringLiteral("DATAGEN");
    // The embedded data frame is reused only to show trial rows. Its query is closed, its editing,
    // export and switching buttons are hidden, and the empty title-click handlers stop header
    // clicks from doing anything.
    fraData->qryData->close();
    for (QWidget *button : {static_cast<QWidget *>(fraData->btnUpdate),
                            static_cast<QWidget *>(fraData->btnExcel),
                            static_cast<QWidget *>(fraData->btnCopy),
                            static_cast<QWidget *>(fraData->btnIns),
                            static_cast<QWidget *>(fraData->btnDel),
                            static_cast<QWidget *>(fraData->btnS1),
                            static_cast<QWidget *>(fraData->btnS2)})
        button->hide();
    fraData->grdData1->OnTitleClick = [](QObject *, TColumn *) {};
    fraData->grdData2->OnTitleClick = [](QObject *, TRow *) {};
    // The log and the data frame share the result tab. The log shows by default and the frame
    // stays hidden until a trial fills it.
    txtLog->show();
    fraData->hide();

    // The log shows plain text; the fixed-value editor has no left bar.
    ApplyDisplaySettings(txtVariable);
    ApplyDisplaySettings(grdIn);
    ApplyPlainTextSettings(txtLog);
    // Margin 0 is set to width 0 so the read-only log has no left bar.
    txtLog->setMarginWidth(0, 0);
    txtVariable->setMarginWidth(0, 0);
    txtVariable->setMarginWidth(1, 0);
    // The fixed-value editor never scrolls sideways but always shows its vertical scroll bar.
    txtVariable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtVariable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// --- Controls ----------------------------------------------------------------------------------

void TfrmDataGenerate::CreateControls()
{
    setObjectName(QStringLiteral("frmDataGenerate"));
    SetHelpContext(this, 21200);
    // The designed font where the system has it; the desktop's font elsewhere.
    if (QFontDatabase::hasFamily(QStringLiteral("ＭＳ ゴシック"))) {
        QFont font(QStringLiteral("ＭＳ ゴシック"));
        font.setPointSize(this->font().pointSize());
        setFont(font);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The command bar holds run, trial and exit, in that order.
    tolCmd = CreateCommandBar();
    btnExec = AddCommandButton(tolCmd, "btnExec", QStringLiteral("実行(&E)"),
                               QStringLiteral("データを生成します。"), 28);
    btnTest = AddCommandButton(tolCmd, "btnTest", QStringLiteral("テスト(&T)"),
                               QStringLiteral("生成されるデータを表示します。"), 43);
    btnExit = AddCommandButton(tolCmd, "btnExit", QStringLiteral("終了(&X)"),
                               QStringLiteral("画面を閉じます。"), 42);
    layout->addWidget(tolCmd);
    // The target row, then the tabs below it, which take all the remaining height.
    layout->addWidget(CreateTarget());

    pagGenerate = Named(new QTabWidget(this), "pagGenerate");
    tabOption = Named(new QWidget(pagGenerate), "tabOption");
    auto *options = new QVBoxLayout(tabOption);
    options->setContentsMargins(4, 4, 4, 4);
    options->addWidget(CreateOptions());
    // The column list and the rule editor share the space in a 3:2 ratio, for example 300 and 200
    // pixels of a 500-pixel splitter. Neither pane can be collapsed to zero.
    auto *split = Named(new QSplitter(Qt::Vertical, tabOption), "splColumn");
    split->addWidget(CreateColumnList());
    split->addWidget(CreateRuleEditor());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    options->addWidget(split, 1);

    tabLog = Named(new QWidget(pagGenerate), "tabLog");
    auto *logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(2, 2, 2, 2);
    txtLog = Named(new TdvMemo(tabLog), "txtLog");
    txtLog->setReadOnly(true);
    logLayout->addWidget(txtLog);
    fraData = Named(new TfraData(tabLog), "fraData");
    logLayout->addWidget(fraData);
    pagGenerate->addTab(tabOption, QStringLiteral("オプション"));
    pagGenerate->addTab(tabLog, QStringLiteral(" 結果"));
    layout->addWidget(pagGenerate, 1);

    // The queries are created empty here. Their SQL is written later by PrepareQueries, once the
    // database is known.
    qryTable = CreateQuery("qryTable");
    qryColumn = CreateQuery("qryColumn");
    qryConst1 = CreateQuery("qryConst1");
    qryIdxCol = CreateQuery("qryIdxCol");
    qryIndex = CreateQuery("qryIndex");
    qrySQL = CreateQuery("qrySQL");

    // Each handler is wrapped by Guarded, so errors are handled there instead of escaping into the
    // Qt signal.
    connect(btnExec, &QToolButton::clicked, this, Guarded([this] { btnExecClick(); }));
    connect(btnTest, &QToolButton::clicked, this, Guarded([this] { btnTestClick(); }));
    connect(btnExit, &QToolButton::clicked, this, Guarded([this] { btnExitClick(); }));
    ConnectEditor();
}

QWidget *TfrmDataGenerate::CreateTarget()
{
    // The whole target panel is disabled, so it only displays the database, owner and name.
    pnlName = Named(new QWidget(this), "pnlName");
    auto *row = new QHBoxLayout(pnlName);
    row->setContentsMargins(6, 2, 6, 2);
    cmbDatabase = Named(new TdvComboBox(pnlName), "cmbDatabase");
    cmbDatabase->setEditable(true);
    cmbDatabase->setMinimumWidth(140);
    cmbSchema = Named(new TdvComboBox(pnlName), "cmbSchema");
    cmbSchema->setEditable(true);
    cmbSchema->setMinimumWidth(100);
    txtName = Named(new TdvStrEdit(pnlName), "txtName");
    txtName->setReadOnly(true);
    txtName->setMinimumWidth(180);
    row->addWidget(Label(pnlName, "lblDatabase", QStringLiteral("データベース")));
    row->addWidget(cmbDatabase);
    row->addSpacing(8);
    row->addWidget(Label(pnlName, "lblOwner", QStringLiteral("所有者")));
    row->addWidget(cmbSchema);
    row->addSpacing(8);
    row->addWidget(Label(pnlName, "lblName", QStringLiteral("名前")));
    row->addWidget(txtName, 1);
    pnlName->setEnabled(false);
    return pnlName;
}

QWidget *TfrmDataGenerate::CreateOptions()
{
    grpOption = Named(new QGroupBox(QStringLiteral(" データ生成方法 "), tabOption), "grpOption");
    auto *grid = new QGridLayout(grpOption);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(4);
    rdoNormal = Named(new TdvRadioButton(QStringLiteral("通常のデータ生成"), grpOption),
                      "rdoNormal");
    rdoNormal->setChecked(true);
    lblCount = Label(grpOption, "lblCount", QStringLiteral("作成件数"));
    txtCount = Named(new TdvNumEdit(grpOption), "txtCount");
    // Up to nine digits, so at most 999,999,999 rows.
    txtCount->setMaxLength(9);
    txtCount->setFixedWidth(90);
    rdoMaster = Named(
        new TdvRadioButton(QStringLiteral("親テーブルのデータに従属するデータを作成"), grpOption),
        "rdoMaster");
    lblMaster = Label(grpOption, "lblMaster", QStringLiteral("親テーブル名"));
    cmbMasterSchema = Named(new TdvDropDownComboBox(grpOption), "cmbMasterSchema");
    cmbMasterSchema->setMinimumWidth(110);
    cmbMasterTable = Named(new TdvDropDownComboBox(grpOption), "cmbMasterTable");
    cmbMasterTable->setMinimumWidth(180);
    for (TdvDropDownComboBox *combo : {cmbMasterSchema, cmbMasterTable}) {
        combo->setEditable(true);
        // With NoInsert, typed owner or table names are not added to the drop-down lists.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    lblCount2 = Label(grpOption, "lblCount2",
                      QStringLiteral("親テーブル１件あたりの子テーブルの件数"));
    txtCountFrom = Named(new TdvNumEdit(grpOption), "txtCountFrom");
    // The per-parent child counts allow up to six digits each, so at most 999,999.
    txtCountFrom->setMaxLength(6);
    txtCountFrom->setFixedWidth(60);
    lblCount3 = Label(grpOption, "lblCount3", QStringLiteral("～"));
    txtCountTo = Named(new TdvNumEdit(grpOption), "txtCountTo");
    txtCountTo->setMaxLength(6);
    txtCountTo->setFixedWidth(60);

    auto *normal = new QHBoxLayout;
    normal->setSpacing(6);
    normal->addWidget(lblCount);
    normal->addWidget(txtCount);
    normal->addStretch(1);
    auto *master = new QHBoxLayout;
    master->setSpacing(6);
    master->addWidget(lblMaster);
    master->addWidget(cmbMasterSchema);
    master->addWidget(cmbMasterTable, 1);
    auto *counts = new QHBoxLayout;
    counts->setSpacing(6);
    counts->addWidget(lblCount2);
    counts->addWidget(txtCountFrom);
    counts->addWidget(lblCount3);
    counts->addWidget(txtCountTo);
    counts->addStretch(1);
    grid->addWidget(rdoNormal, 0, 0);
    grid->addLayout(normal, 0, 1);
    grid->addWidget(rdoMaster, 1, 0, 1, 2);
    grid->addLayout(master, 2, 1);
    grid->addLayout(counts, 3, 1);
    grid->setColumnMinimumWidth(0, 150);
    grid->setColumnStretch(1, 1);

    // Both radio buttons call the same handler, which reads rdoMaster to decide the mode.
    connect(rdoNormal, &QRadioButton::clicked, this, Guarded([this] { rdoNormalClick(); }));
    connect(rdoMaster, &QRadioButton::clicked, this, Guarded([this] { rdoNormalClick(); }));
    cmbMasterSchema->OnDropDown = Guarded([this] { cmbMasterSchemaDropDown(); });
    cmbMasterTable->OnDropDown = Guarded([this] { cmbMasterTableDropDown(); });
    // Choosing an entry in either parent combo reloads the parent column list.
    for (TdvDropDownComboBox *combo : {cmbMasterSchema, cmbMasterTable})
        connect(combo, &QComboBox::activated, this, Guarded([this] { cmbMasterTableSelect(); }));
    for (TdvNumEdit *edit : {txtCount, txtCountFrom, txtCountTo})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { txtCountChange(edit); });
    return grpOption;
}

QWidget *TfrmDataGenerate::CreateColumnList()
{
    // Five columns. The caption holds the name, and the sub-items hold type, required, set value
    // and parameters; lcSetType and lcParams index these columns.
    lstColumn = Named(new TdvListView(tabOption), "lstColumn");
    lstColumn->AddColumn(QStringLiteral("項目名"), 160);
    lstColumn->AddColumn(QStringLiteral("データ型"), 120);
    lstColumn->AddColumn(QStringLiteral("必須"), 40, Qt::AlignHCenter);
    lstColumn->AddColumn(QStringLiteral("設定値"), 140);
    lstColumn->AddColumn(QStringLiteral("パラメータ"), 200);
    lstColumn->header()->setStretchLastSection(true);
    lstColumn->setSelectionMode(QAbstractItemView::SingleSelection);
    lstColumn->SetRowSelect(true);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting by name separates the display order from the ColParams order. The index stored in
    // UserRole links each row back to its column.
    lstColumn->SetSortColumn(0);
    connect(lstColumn, &QTreeWidget::itemSelectionChanged, this,
            Guarded([this] { lstColumnSelectItem(); }));
    return lstColumn;
}

// --- Catalog -----------------------------------------------------------------------------------

void TfrmDataGenerate::PrepareQueries()
{
    // Every statement begins with the database switch from UseDatabaseSQL. ByVersion picks between
    // two forms of a text by the server version, with 9 as the dividing point.
    TfrmObject *b = Browser();
    const QString use = b->UseDatabaseSQL(cmbDatabase->Text());
    const QString owner = b->ByVersion(9, QStringLiteral("schema_name(a.uid)"),
                                       QStringLiteral("user_name(a.uid)"));
    // Returns owner, name, description and identity seed and increment for OWNER and NAME, limited
    // to tables (U) and views (V). An empty result means the target does not exist.
    qryTable->setSQL(
        use + QStringLiteral("select ") + owner
        + QStringLiteral(", object_name(a.id), cast(b.value as varchar(7500)) as comment, "
                         " IDENT_SEED(a.name) AS seed, IDENT_INCR(a.name) AS inc "
                         " from dbo.sysobjects as a")
        + b->ByVersion(9,
                       QStringLiteral(" left outer join sys.extended_properties as b on b.name = "
                                      "N'MS_Description' and b.major_id = a.id and b.minor_id = 0"),
                       QStringLiteral(" left outer join dbo.sysproperties as b on b.name = "
                                      "N'MS_Description' and b.id = a.id and b.smallid = 0"))
        + QStringLiteral(" where ") + owner
        + QStringLiteral(" = :OWNER collate database_default"
                         " and a.name = :NAME"
                         " and (a.xtype = N'U' or a.xtype = N'V')"));
    // Takes one positional parameter, the owner-qualified name. LoadColumns reads fields 0 name, 1
    // type, 3 precision, 4 scale, 5 maximum length, 6 nullable as Y or N, 7 default and 9 identity
    // flag, so both forms must keep this field order.
    qryColumn->setSQL(
        use
        + b->ByVersion(
            9,
            QStringLiteral(
                "select cols.COLUMN_NAME, cols.DATA_TYPE, cols.CHARACTER_OCTET_LENGTH, "
                "cols.NUMERIC_PRECISION, cols.NUMERIC_SCALE, cols.CHARACTER_MAXIMUM_LENGTH, CASE "
                "cols.IS_NULLABLE WHEN N'YES' THEN N'Y' ELSE N'N' END AS IS_NULLABLE, "
                "cols.COLUMN_DEFAULT ,cast(prop.value as varchar(7500)) as comment  "
                ",COLUMNPROPERTY(col.id, col.name, N'IsIdentity') as isIdentity  from "
                "INFORMATION_SCHEMA.COLUMNS cols inner join dbo.syscolumns col on "
                "OBJECT_ID(cols.TABLE_SCHEMA + N'.' + cols.TABLE_NAME) = col.id and "
                "COLUMNPROPERTY(OBJECT_ID(cols.TABLE_SCHEMA + N'.' + cols.TABLE_NAME), "
                "cols.COLUMN_NAME, N'ColumnID') = col.colid left outer join "
                "sys.extended_properties prop on prop.name = N'MS_Description' and "
                "prop.major_id = col.id and prop.minor_id = col.colid where col.id = "
                "object_id(:name) order by col.id, col.colid"),
            QStringLiteral(
                "select col.name      as COLUMN_NAME ,spt_dtp.LOCAL_TYPE_NAME  as DATA_TYPE "
                ",convert(int, spt_dtp.charbin +    case when spt_dtp.LOCAL_TYPE_NAME in "
                "(N'nchar', N'nvarchar', N'ntext')   then  2*OdbcPrec(col.xtype, col.length, "
                "col.xprec)   else  OdbcPrec(col.xtype, col.length, col.xprec)    end)       as "
                "CHARACTER_OCTET_LENGTH ,nullif(col.xprec, 0)   as NUMERIC_PRECISION ,col.scale  "
                "    as NUMERIC_SCALE ,convert(int,    OdbcPrec(col.xtype, col.length, "
                "col.xprec)    + spt_dtp.charbin)   as CHARACTER_MAXIMUM_LENGTH ,case "
                "col.isnullable  when 1 then N'Y'  else        N'N' end        as IS_NULLABLE "
                ",com.text      as COLUMN_DEFAULT  ,cast(prop.value as varchar(7500)) as comment "
                " , COLUMNPROPERTY(col.id, col.name, N'IsIdentity') as isIdentity  FROM "
                "sysobjects obj, master.dbo.spt_datatype_info spt_dtp, systypes typ, syscolumns "
                "col left outer join syscomments com on col.cdefault = com.id AND com.colid = 1 "
                "left outer join sysproperties prop on prop.name = N'MS_Description' and prop.id "
                "= col.id and prop.smallid = col.colid, master.dbo.syscharsets  a_cha WHERE "
                "obj.id = object_id(:NAME) AND permissions(obj.id, col.name) != 0 AND obj.id = "
                "col.id AND typ.xtype = spt_dtp.ss_dtype AND (spt_dtp.ODBCVer is null or "
                "spt_dtp.ODBCVer = 2) AND obj.xtype in (N'U', N'V') AND col.xusertype = "
                "typ.xusertype AND (spt_dtp.AUTO_INCREMENT is null or spt_dtp.AUTO_INCREMENT = "
                "0) AND a_cha.id = isnull(convert(tinyint, "
                "CollationPropertyFromID(col.collationid, N'sqlcharset')),   convert(tinyint, "
                "ServerProperty(N'sqlcharset'))) ORDER BY col.id, col.colid")));
    // Lists every constraint of OWNER.TABLENAME with the object type letters of that constraint,
    // which ReadKeys uses to tell PK, UQ and F apart.
    qryConst1->setSQL(use
                      + QStringLiteral("select object_name(a.constid), b.xtype from sysconstraints a"
                                       " left outer join sysobjects b "
                                       " on a.constid = object_id(b.name) "
                                       " where a.id = object_id(:OWNER + N'.' + :TABLENAME)"));
    // Returns the column names of the index or key named IDXNAME on the table.
    qryIdxCol->setSQL(
        use
        + b->ByVersion(9,
                       QStringLiteral("select b.name from sys.index_columns a ,sys.columns b , "
                                      "sys.indexes c"
                                      " where a.object_id = b.object_id"
                                      "   and b.object_id = c.object_id"
                                      "   and a.column_id = b.column_id"
                                      "   and a.index_id  = c.index_id"
                                      "   and a.object_id = object_id(:OWNER + N'.' + :TABLENAME)"
                                      "   and c.name      = :IDXNAME"),
                       QStringLiteral("select b.name from sysindexes a, syscolumns b, "
                                      "sysindexkeys c"
                                      " where a.id    = b.id"
                                      "   and b.id    = c.id"
                                      "   and a.indid = c.indid"
                                      "   and b.colid = c.colid"
                                      "   and b.id    = object_id(:OWNER + N'.' + :TABLENAME)"
                                      "   and a.name  = :IDXNAME")));
    // Returns the key columns of every index of the table without naming the index. ReadKeys adds
    // them all to the unique list.
    qryIndex->setSQL(use
                     + QStringLiteral("select d.name "
                                      "  from sysindexes a "
                                      "inner join sysobjects b "
                                      "   on a.id = b.id "
                                      "inner join sysindexkeys c "
                                      "   on a.indid = c.indid and b.id = c.id "
                                      "inner join syscolumns d "
                                      "   on c.colid = d.colid and a.id = d.id "
                                      "where a.id = object_id(:OWNER + N'.' + :TABLENAME) "));
}

void TfrmDataGenerate::ClearColumns()
{
    ColParams.clear();
}

// For owner dbo and table Sales this gives "dbo.Sales", the form that object_id() in qryColumn
// expects.
QString TfrmDataGenerate::ColumnsParam() const
{
    return m_owner + u'.' + m_table;
}

void TfrmDataGenerate::LoadColumns()
{
    // The scope guard turns list updates back on even when the lookup below throws.
    TWaitCursor wait;
    ClearColumns();
    lstColumn->setUpdatesEnabled(false);
    const auto updates = qScopeGuard([this] { lstColumn->setUpdatesEnabled(true); });
    lstColumn->clear();

    qryTable->close();
    qryTable->paramByName(QStringLiteral("OWNER")).setAsWideString(cmbSchema->Text());
    qryTable->paramByName(QStringLiteral("NAME")).setAsWideString(txtName->text());
    qryTable->open();
    // No table or view of that owner and name: the query is closed and the load aborts quietly.
    if (qryTable->eof()) {
        qryTable->close();
        throw EAbort();
    }
    // Owner and name are kept as the catalog spells them, not as they were typed.
    m_owner = qryTable->field(0).asString();
    m_table = qryTable->field(1).asString();
    qryTable->close();

    const bool newer = Browser()->ServerVersion > 8;
    qryColumn->close();
    qryColumn->param(0).setAsWideString(ColumnsParam());
    qryColumn->open();
    // The counter i follows the rows, so it always equals the position of the column just pushed
    // into ColParams.
    for (int i = 0; !qryColumn->eof(); qryColumn->next(), ++i) {
        TColParams column;
        column.ColumnName = qryColumn->field(0).asString();
        const QString typeText = qryColumn->field(1).asString();
        column.DataType = typeText.toUpper();
        const QString maxLength = qryColumn->field(5).asString().trimmed();
        const int length = maxLength.toInt();
        const QString &type = column.DataType;
        // A variable-length column reporting length −1 (the max form) gets Length 8000 and is also
        // marked long. For example, varchar(max) gives Length 8000 and IsLong true, while
        // varchar(20) gives Length 20.
        if (IsOneOf(type, {"CHAR", "NCHAR", "BINARY"}))
            column.Length = length;
        else if (IsOneOf(type, {"VARCHAR", "NVARCHAR", "VARBINARY"}))
            column.Length = length < 0 ? 8000 : length;
        column.IsLong = IsOneOf(type, {"TEXT", "NTEXT"})
                        || (IsOneOf(type, {"VARCHAR", "NVARCHAR"}) && length < 0);
        // Anything other than Y counts as NOT NULL.
        column.NotNull = qryColumn->field(6).asString().trimmed() != QLatin1String("Y");
        column.DefaultText = qryColumn->field(7).asString();
        column.IsIdentity = qryColumn->field(9).asString().trimmed() == QLatin1String("1");
        ColParams.push_back(column);

        QString size;
        // The size shown in brackets depends on the type. For example, decimal with precision 10
        // and scale 2 shows "decimal(10,2)", and nvarchar with −1 on a newer server shows
        // "nvarchar(max)". Other types show the bare type text in the catalog's spelling.
        if (IsOneOf(type, {"CHAR", "NCHAR", "BINARY"}))
            size = maxLength;
        else if (IsOneOf(type, {"VARCHAR", "NVARCHAR", "VARBINARY"}))
            size = newer && maxLength == QLatin1String("-1") ? QStringLiteral("max") : maxLength;
        else if (IsOneOf(type, {"NUMERIC", "DECIMAL"}))
            size = qryColumn->field(3).asString().trimmed() + u','
                   + qryColumn->field(4).asString().trimmed();
        else if (IsOneOf(type, {"FLOAT", "REAL"}))
            size = qryColumn->field(3).asString().trimmed();
        // The set-value and parameter sub-items start empty until a rule is assigned.
        TdvListItem *item = lstColumn->AddItem(
            column.ColumnName, -1,
            {size.isEmpty() ? typeText : typeText + u'(' + size + u')',
             column.NotNull ? QStringLiteral("Y") : QString(), QString(), QString()});
        item->setData(0, Qt::UserRole, i);
    }
    qryColumn->close();
    lstColumn->setUpdatesEnabled(true);

    // Keys are read only after the list is filled, because primary-key columns are marked on its
    // items.
    ReadKeys();

    // The word files of the template rule.
    const QStringList words = DataGenWordFiles();
    for (TdvComboBox *combo : {cmbTemplate1, cmbTemplate2}) {
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItem(QString());
        combo->addItems(words);
    }
}

// Walks the table's constraints. PK columns come from qryIdxCol, and UQ and F columns come from
// INFORMATION_SCHEMA. A foreign key is read only while parent mode is off, so once one switches
// the mode on, later foreign keys are skipped.
void TfrmDataGenerate::ReadKeys()
{
    qryConst1->close();
    qryConst1->paramByName(QStringLiteral("OWNER")).setAsWideString(cmbSchema->Text());
    qryConst1->paramByName(QStringLiteral("TABLENAME")).setAsWideString(txtName->text());
    qryConst1->open();
    const auto close = qScopeGuard([this] { qryConst1->close(); });
    const QString keyColumns = Browser()->UseDatabaseSQL(cmbDatabase->Text())
                               + QStringLiteral("select COLUMN_NAME from "
                                                "INFORMATION_SCHEMA.KEY_COLUMN_USAGE "
                                                "where TABLE_SCHEMA = :OWNER AND TABLE_NAME = "
                                                ":NAME AND CONSTRAINT_NAME = :CONST ORDER BY "
                                                "ORDINAL_POSITION");
    // Collects field 0 of every row and closes the query afterwards, even if reading fails.
    const auto names = [this](TdvSQLQuery *query) {
        QStringList list;
        const auto done = qScopeGuard([query] { query->close(); });
        for (; !query->eof(); query->next())
            list << query->field(0).asString();
        return list;
    };
    for (; !qryConst1->eof(); qryConst1->next()) {
        const QString constraint = qryConst1->field(0).asString();
        const QString kind = qryConst1->field(1).asString().trimmed().toUpper();
        if (kind == QLatin1String("PK")) {
            qryIdxCol->close();
            qryIdxCol->paramByName(QStringLiteral("OWNER")).setAsWideString(cmbSchema->Text());
            qryIdxCol->paramByName(QStringLiteral("TABLENAME")).setAsWideString(txtName->text());
            qryIdxCol->paramByName(QStringLiteral("IDXNAME")).setAsWideString(constraint);
            qryIdxCol->open();
            Keys.PrimaryKey = names(qryIdxCol);
            // Every list row whose name is a primary-key column gets the key image.
            for (int i = 0; i < lstColumn->Count(); ++i)
                if (Keys.PrimaryKey.contains(lstColumn->Item(i)->Caption()))
                    lstColumn->Item(i)->SetImageIndex(46);
        } else if (kind == QLatin1String("UQ")) {
            Keys.Unique = names(Browser()->OpenQueryParams(
                keyColumns, {cmbSchema->Text(), txtName->text(), constraint}));
        } else if (kind == QLatin1String("F") && !rdoMaster->isChecked()) {
            Keys.ForeignKey = names(Browser()->OpenQueryParams(
                keyColumns, {cmbSchema->Text(), txtName->text(), constraint}));
            ReadForeignKey(constraint);
        }
    }
    qryConst1->close();

    qryIndex->close();
    qryIndex->paramByName(QStringLiteral("OWNER")).setAsWideString(cmbSchema->Text());
    qryIndex->paramByName(QStringLiteral("TABLENAME")).setAsWideString(txtName->text());
    qryIndex->open();
    // Adds each index column to the unique list unless it is already there.
    for (const QString &name : names(qryIndex))
        if (!Keys.Unique.contains(name))
            Keys.Unique << name;
}

// Finds the unique key that the foreign key references, then that key's table and columns. Only
// the first row of the second query is read, so ReferencedKey holds one column. A one-column
// foreign key therefore switches to parent mode, while a two-column key (2 against 1) is
// discarded.
void TfrmDataGenerate::ReadForeignKey(const QString &constraint)
{
    const QString use = Browser()->UseDatabaseSQL(cmbDatabase->Text());
    Keys.ReferencedKey.clear();
    QString keySchema, keyName;
    {
        TdvSQLQuery *query = Browser()->OpenQueryParams(
            use
                + QStringLiteral(
                    "select d.UNIQUE_CONSTRAINT_SCHEMA, d.UNIQUE_CONSTRAINT_NAME "
                    "from sysconstraints a                                                    "
                    "       "
                    "inner join INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS d                  "
                    "       "
                    "    on a.constid = object_id(d.UNIQUE_CONSTRAINT_NAME)                   "
                    "       "
                    "where d.CONSTRAINT_NAME = :CONSTNAME"),
            {constraint});
        const auto close = qScopeGuard([query] { query->close(); });
        // When the constraint is not found, schema and name stay empty and the second query is run
        // with them.
        if (!query->eof()) {
            keySchema = query->field(0).asString();
            keyName = query->field(1).asString();
        }
    }
    {
        TdvSQLQuery *query = Browser()->OpenQueryParams(
            use
                + QStringLiteral("select TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME "
                                 "from INFORMATION_SCHEMA.KEY_COLUMN_USAGE     "
                                 "where TABLE_SCHEMA = :OWNER AND CONSTRAINT_NAME = :NAME ORDER "
                                 "BY ORDINAL_POSITION"),
            {keySchema, keyName});
        const auto close = qScopeGuard([query] { query->close(); });
        if (!query->eof()) {
            cmbMasterSchema->SetText(query->field(0).asString());
            cmbMasterTable->SetText(query->field(1).asString());
            Keys.ReferencedKey << query->field(2).asString();
        }
    }
    // Parent mode is chosen only when the foreign and referenced columns pair one to one.
    // Otherwise both lists are cleared so no half key remains.
    if (!Keys.ForeignKey.isEmpty() && Keys.ForeignKey.size() == Keys.ReferencedKey.size()) {
        rdoMaster->setChecked(true);
        // Loads the parent table's columns into the parent-column combo.
        cmbMasterTableSelect();
    } else {
        Keys.ForeignKey.clear();
        Keys.ReferencedKey.clear();
    }
}

// --- The list ----------------------------------------------------------------------------------

TColParams *TfrmDataGenerate::ColumnOf(const TdvListItem *item) const
{
    // Returns null for no item or for a stored index outside ColParams, so callers must check the
    // result.
    if (!item)
        return nullptr;
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= int(ColParams.size()))
        return nullptr;
    return &ColParams[size_t(index)];
}

// The ColParams indexes in the list's current display order.
QList<int> TfrmDataGenerate::ListOrder() const
{
    QList<int> order;
    for (int i = 0; i < lstColumn->Count(); ++i)
        order << lstColumn->Item(i)->data(0, Qt::UserRole).toInt();
    return order;
}

TColParams *TfrmDataGenerate::SelectedColumn() const
{
    return ColumnOf(lstColumn->Selected());
}

bool TfrmDataGenerate::ParentMode() const
{
    return rdoMaster->isChecked();
}

// --- Mode and parent table ---------------------------------------------------------------------

void TfrmDataGenerate::rdoNormalClick()
{
    const bool master = rdoMaster->isChecked();
    // The mode is copied into Keys, and the count controls are enabled for one mode and disabled
    // for the other.
    Keys.ParentMode = master;
    lblCount->setEnabled(!master);
    txtCount->setEnabled(!master);
    for (QWidget *control : {static_cast<QWidget *>(lblMaster),
                             static_cast<QWidget *>(cmbMasterSchema),
                             static_cast<QWidget *>(cmbMasterTable),
                             static_cast<QWidget *>(lblCount2), static_cast<QWidget *>(lblCount3),
                             static_cast<QWidget *>(txtCountFrom),
                             static_cast<QWidget *>(txtCountTo)})
        control->setEnabled(master);
    // Entering parent mode changes nothing else. Only leaving it clears the parent rules.
    if (master)
        return;
    // Each column set to the parent rule loses it: both sub-items are blanked and the rule is
    // cleared. The sub-item index is one less than the column, because column 0 is the caption.
    for (int i = 0; i < lstColumn->Count(); ++i) {
        TdvListItem *item = lstColumn->Item(i);
        TColParams *column = ColumnOf(item);
        if (!column || column->SetType != stParent)
            continue;
        item->SetSubItem(lcSetType - 1, QString());
        item->SetSubItem(lcParams - 1, QString());
        column->ClearRule();
    }
    // The selected column's editor follows (its entries lose the parent rule).
    if (lstColumn->Selected())
        lstColumnSelectItem();
}

// Each drop-down reloads the owners of the chosen database, replacing the combo's items.
void TfrmDataGenerate::cmbMasterSchemaDropDown()
{
    QStringList names;
    Browser()->GetUserList(names, cmbDatabase->Text(), false);
    ReplaceComboItems(cmbMasterSchema, names);
}

void TfrmDataGenerate::cmbMasterTableDropDown()
{
    QStringList names;
    // Reloads the table names of the parent owner currently typed or chosen.
    Browser()->GetObjectNameList(names, QString(), ObjectTypeName(otTable),
                                 cmbMasterSchema->Text());
    ReplaceComboItems(cmbMasterTable, names);
}

// Reuses qryColumn with "schema.table" and closes it afterwards. The call therefore needs
// qryColumn to be free, not open elsewhere.
QStringList TfrmDataGenerate::ParentColumnNames(const QString &schema, const QString &table)
{
    QStringList names;
    qryColumn->close();
    qryColumn->param(0).setAsWideString(schema + u'.' + table);
    qryColumn->open();
    const auto close = qScopeGuard([this] { qryColumn->close(); });
    for (; !qryColumn->eof(); qryColumn->next())
        names << qryColumn->field(0).asString();
    return names;
}

// Clears the previous parent columns first, so an empty table name leaves none. The names go in
// upper case and none is selected.
void TfrmDataGenerate::cmbMasterTableSelect()
{
    cmbColumn->clear();
    Keys.ParentColumns.clear();
    if (cmbMasterTable->Text().trimmed().isEmpty())
        return;
    Keys.ParentColumns = ParentColumnNames(cmbMasterSchema->Text(), cmbMasterTable->Text());
    for (const QString &name : Keys.ParentColumns)
        cmbColumn->addItem(name.toUpper());
    cmbColumn->setCurrentIndex(-1);
}

// Strips one leading minus as it is typed, for example "-5" becomes "5". Blocking signals keeps
// setText from calling this handler again.
void TfrmDataGenerate::txtCountChange(TdvNumEdit *edit)
{
    const QString text = edit->text();
    if (!text.startsWith(u'-'))
        return;
    const QSignalBlocker block(edit);
    edit->setText(text.mid(1));
}

// An error while closing the trial query is ignored, so the window still closes.
void TfrmDataGenerate::btnExitClick()
{
    try {
        fraData->qryData->close();
    } catch (const Exception &) {
    }
    close();
}

// --- Code completion and log ---------------------------------------------------------------------

void TfrmDataGenerate::WMCodeAssist(TCodeAssistEvent *event)
{
    // Code assist in the fixed-value editor runs against qrySQL.
    RunCodeAssistFor(event, txtVariable, qrySQL);
}

// Splits the log into lines, drops the carriage return that ends each line, and removes the empty
// entry after a final newline. For example, "a\r\nb\r\n" gives ["a", "b"].
QStringList TfrmDataGenerate::LogLines() const
{
    QStringList lines = txtLog->text().split(QStringLiteral("\n"));
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
