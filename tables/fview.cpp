/*
 * Shows and edits one database view in a window with definition, source, data, plan, grant and
 * dependency pages. Open sets the names and the start page. Each page change goes through
 * pagObjectChange into LoadDefinition, which runs catalog queries chosen by server version (from
 * PrepareQueries) to fill the comment and the column grid. On the source page, or in script mode,
 * it also writes the CREATE or DROP script into the source editor. CreateScript and WithLoaded
 * build hidden script-mode instances for scripts and documents and free them when done. For a new
 * view, leaving the schema or name control rewrites those names in the typed CREATE VIEW text.
 */
#include "fview.h"

#include "fmemo.h"
#include "rcross.h"
#include "rdata.h"
#include "rexplan.h"
#include "rgrant.h"
#include "rstorage.h"

#include "mainwin/dvdocuments.h"
#include "mainwin/dvmessages.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "core/dvwherehistory.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

// The caption kind passed to the base form and to the caption key under which Create opens
// windows.
const QString TfrmView::CaptionKind = QStringLiteral("VIEW");

namespace {

// Keeps the text a name edit held when the focus entered it.
class TEnterHook : public QObject
{
public:
    // The hook is parented to the watched control, so it is deleted with it.
    TEnterHook(QWidget *control, std::function<void()> entered)
        : QObject(control)
        , m_entered(std::move(entered))
    {
        control->installEventFilter(this);
    }

protected:
    // The callback runs on every FocusIn, and the event is still passed on unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_entered();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_entered;
};

// True only for "true" in any case, or "1", after trimming. " True " counts, but "Y" does not,
// which is why ReadColumns tests older servers' nullable column against "Y" separately.
bool IsTrue(const QString &text)
{
    return text.trimmed().toLower() == QLatin1String("true") || text.trimmed() == QLatin1String("1");
}

} // namespace

// --- Construction --------------------------------------------------------------------------------

TfrmView::TfrmView(QObject *owner, bool scriptMode)
    : TdvDefForm(owner, CaptionKind, QStringLiteral("VIEW"))
{
    // Actions must exist before the controls, since CreateFrame places them on the toolbar, and
    // handlers are bound once the controls exist. A script-mode form is neither placed in the main
    // window nor given its menu.
    CreateActions();
    CreateControls();
    BindHandlers();
    SetImageIndex(otView);
    if (!scriptMode)
        PlaceInMainWindow(800, 560);
    Setup();
    if (!scriptMode)
        MergeMenu(mnuView);
}

void TfrmView::CreateActions()
{
    CreateCommands();
    actDataGenerate = AddAction("actDataGenerate", QStringLiteral("生成(&W)"), 103,
                                [this] { actDataGenerateExecute(); });
    // Output does nothing by itself; it only opens the print and save menu.
    actOutput = AddAction("actOutput", QStringLiteral("出力(&P)"), 36, [] {});
    actPrint = AddAction("actPrint", QStringLiteral("印刷(&P)"), 98, [this] { actPrintExecute(); });
    actSave = AddAction("actSave", QStringLiteral("ファイル保存(&S)"), 18,
                        [this] { actSaveExecute(); });
    const struct
    {
        QAction *action;
        const char *hint;
    } hints[] = {
        {actCompile, "現在の設定値を元にオブジェクトを作成・修正します。"},
        {actRefresh, "表示中の情報を変更前の状態に戻します。"},
        {actDelete, "オブジェクトを削除します。"},
        {actDataGenerate, "テーブルデータを自動生成します。"},
        {actOutput, "オブジェクトの情報を外部に出力します。"},
        {actExit, "画面を閉じます。"},
    };
    // Each hint becomes both the tooltip and the status tip; print and save are given separate
    // texts below.
    for (const auto &[action, hint] : hints) {
        action->setToolTip(QString::fromUtf8(hint));
        action->setStatusTip(QString::fromUtf8(hint));
    }
    actPrint->setToolTip(QStringLiteral("印刷"));
    actPrint->setStatusTip(QStringLiteral("オブジェクトの情報を印刷します。"));
    actSave->setToolTip(QStringLiteral("ファイル保存"));
    actSave->setStatusTip(QStringLiteral("オブジェクトの情報をファイルに保存します。"));

    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actPrint);
    popOutput->addAction(actSave);
    actOutput->setMenu(popOutput);

    mnuView = new QMenu(QStringLiteral("VIEW(&O)"), this);
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuView->addAction(actCompile);
    mnuView->addAction(actDelete);
    mnuView->addAction(actDataGenerate);
    mnuView->addSeparator();
    mnuView->addAction(actPrint);
    mnuView->addAction(actSave);
}

void TfrmView::CreateControls()
{
    setObjectName(QStringLiteral("frmView"));
    SetHelpContext(this, 10200);
    // The returned layout belongs to the definition page, so the comment row and the column grid
    // are added to it.
    QVBoxLayout *define = CreateFrame(
        {actCompile, actDataGenerate, actOutput, actDelete, actRefresh, actExit});
    const auto page = [this](const char *name, const QString &caption) {
        auto *tab = new QWidget(pagObject);
        tab->setObjectName(QString::fromLatin1(name));
        pagObject->addTab(tab, caption);
        return tab;
    };
    tabSource = page("tabSource", QStringLiteral("ソース"));
    tabData = page("tabData", QStringLiteral("データ"));
    tabExplan = page("tabExplan", QStringLiteral("実行計画"));
    tabGrant = page("tabGrant", QStringLiteral("権限"));
    tabCross = page("tabCross", QStringLiteral("依存関係"));

    // Definition page: the comment above the column grid.
    txtComment = new TdvStrEdit(tabDefine);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    QHBoxLayout *comment = LabelledRow(tabDefine, {{QStringLiteral("コメント"), txtComment}});
    comment->setStretchFactor(txtComment, 1);
    define->addLayout(comment);
    grdColumn = new TdvStringGrid(tabDefine);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    // Six columns, one fixed header row, and two rows in all, which leaves one empty data row.
    grdColumn->SetColCount(6);
    grdColumn->SetRowCount(2);
    grdColumn->SetFixedCols(0);
    grdColumn->SetFixedRows(1);
    grdColumn->SetHeader({QStringLiteral("項目名"), QStringLiteral("型"), QStringLiteral("長さ"),
                          QStringLiteral("必須"), QStringLiteral("省略時値"),
                          QStringLiteral("コメント")});
    const int widths[] = {180, 100, 100, 60, 100, 200};
    for (int col = 0; col < 6; ++col)
        grdColumn->SetColWidths(col, widths[col]);
    // The row height is at least 18 pixels, or the font height plus 4 if that is larger.
    grdColumn->SetDefaultRowHeight(qMax(18, grdColumn->fontMetrics().height() + 4));
    grdColumn->SetGridMode(geAccess);
    grdColumn->SetColumnStyle(vcNotNull, geViewCheckBox);
    grdColumn->SetColumnStyle(vcComment, geEllipsis);
    define->addWidget(grdColumn, 1);

    auto *source = new QVBoxLayout(tabSource);
    source->setContentsMargins(0, 0, 0, 0);
    txtSource = new TdvMemo(tabSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    source->addWidget(txtSource);

    CreateDataControls();

    auto *grant = new QVBoxLayout(tabGrant);
    grant->setContentsMargins(0, 0, 0, 0);
    fraGrant = new TfraGrant(this);
    grant->addWidget(fraGrant);
    auto *cross = new QVBoxLayout(tabCross);
    cross->setContentsMargins(0, 0, 0, 0);
    fraCross = new TfraCross(this);
    cross->addWidget(fraCross);

    qryView = CreateQuery("qryView");
    qryComment = CreateQuery("qryComment");
    qryColumn = CreateQuery("qryColumn");
}

void TfrmView::BindHandlers()
{
    connect(txtComment, &QLineEdit::textEdited, this, [this] { SetChanged(true); });
    // Only typing, or a text already marked modified, sets the changed state. LoadDefinition's own
    // setText is blocked and cleared of its modified flag, so loading never counts as a change.
    connect(txtSource, &QsciScintilla::textChanged, this, [this] {
        if (txtSource->hasFocus() || txtSource->isModified())
            SetChanged(true);
    });
    // On entering the name, schema or database control, the current schema and name are stored; on
    // leaving, txtNameExit compares them with the new ones.
    for (QWidget *control : {static_cast<QWidget *>(txtName), static_cast<QWidget *>(cmbSchema),
                             static_cast<QWidget *>(cmbDatabase)}) {
        new TEnterHook(control, [this] {
            m_enteredSchema = cmbSchema->Text();
            m_enteredName = txtName->text();
        });
        OnExit(control, [this, control] { txtNameExit(control); });
    }
    // Entering the source of a new view that has no name yet sends the focus back to the name.
    new TEnterHook(txtSource, [this] {
        if (txtName->IsEmpty() && txtName->isEnabled())
            txtName->setFocus();
    });

    // Only the comment column is editable; the open editor is closed on any other cell.
    grdColumn->OnSelectCell = [this](QObject *, int col, int, bool &) {
        const bool editable = col == vcComment;
        if (!editable)
            grdColumn->SetEditorMode(false);
        grdColumn->SetOptions(editable ? grdColumn->Options() | goEditing
                                       : grdColumn->Options() & ~TGridOptions(goEditing));
    };
    grdColumn->OnSetEditText = [this](QObject *, int, int, const QString &) {
        if (Changed() || grdColumn->IsModified())
            SetChanged(true);
    };
    grdColumn->OnEditButtonClick = [this](QObject *) { Guarded([this] { grdColumnEditButtonClick(); })(); };

    GuardPages(pagObject, [this] { pagObjectChange(); });
    connect(pagObject, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
    connect(this, &TdvForm::StateChanged, this, [this] { UpdateActions(); });
}

TfrmView *TfrmView::Create(QObject *owner, const QString &database, const QString &schema,
                           const QString &name, int startPage, int recordCount)
{
    // With no browser behind the owner, Create aborts silently.
    TfrmObject *browser = BrowserOf(owner);
    if (!browser)
        throw EAbort();
    // Windows are keyed by the caption built from the kind, browser, database, schema and name;
    // the factory only constructs, and Open is called on the form with the arguments.
    return OpenUnique<TfrmView>(
        CaptionKey(CaptionKind, browser, database, schema, name),
        [owner] { return new TfrmView(owner, false); },
        [&](TfrmView *form) { form->Open(database, schema, name, startPage, recordCount); });
}

void TfrmView::Open(const QString &database, const QString &schema, const QString &name,
                    int startPage, int recordCount)
{
    CreateTaskButton();
    btnWhere->setChecked(AppOption.ShowWhereGrid);
    btnWhereClick();
    cmbDatabase->SetText(database);
    cmbSchema->SetText(schema);
    txtName->setText(name);
    // Only a positive record count replaces the text in the record-count field.
    if (recordCount > 0)
        txtRecord->setText(QString::number(recordCount));
    PrepareQueries();
    // Target names are cleared, so an ordinary window scripts the view under its own names.
    TargetSchema.clear();
    TargetName.clear();
    QWidget *start = tabDefine;
    // Pages 1 to 4 are source, data, dependencies and grants; any other value opens the definition
    // page.
    switch (startPage) {
    case 1: start = tabSource; break;
    case 2: start = tabData; break;
    case 3: start = tabCross; break;
    case 4: start = tabGrant; break;
    default: break;
    }
    ShowPageQuietly(start);
    QStringList history;
    LoadWhereHistory(schema, name, history);
    cmbWhere->addItems(history);
    cmbWhere->SetText(QString());
    // An empty name makes a new view, which always starts on the source page.
    SetIsNew(name.isEmpty());
    if (IsNew())
        ShowPageQuietly(tabSource);
    // The first load runs here, once the names and the page are set.
    pagObjectChange();
    ::AddDocumentMenus({mnuView, popOutput}, true, [this](const QString &definition) {
        DocumentMenuClick(this, definition, ViewName(), [this] { return DocumentData(); });
    });
    UpdateActions();
}

TDocumentData TfrmView::DocumentData()
{
    TDocumentData data;
    data.View = true;
    data.Database = Database();
    data.Schema = Schema();
    data.Name = ViewName();
    data.Comment = txtComment->text();
    // When called, the dependency tree is shown first. The users flag picks the second tree, which
    // backs CoverCross, or the first, which backs Cross.
    const auto dependencies = [this](bool users) {
        fraCross->ShowDependencies(Database(), Schema(), ViewName());
        return DependencyTreeText(users ? fraCross->lstTree2 : fraCross->lstTree1);
    };
    data.Cross = [dependencies] { return dependencies(false); };
    data.CoverCross = [dependencies] { return dependencies(true); };
    // The DDL, like the dependency parts, is built only when asked for, through a pointer to this
    // form, so the form must still exist at that time.
    data.DDL = [this] {
        QStringList lines;
        MakeCreateScript(lines);
        return lines.join(QStringLiteral("\r\n"));
    };
    data.Columns = DocumentColumns(*grdColumn, {});
    return data;
}

TDocumentData TfrmView::LoadDocument(TfrmObject *owner, const TDocumentArgs &args)
{
    TDocumentData data;
    // The lazy parts are asked for while the window still stands.
    WithLoaded(owner, args.Database, args.Schema, args.Name, [&](TfrmView &form) {
        data = form.DocumentData();
        ResolveDocumentData(data, args.Definition);
    });
    return data;
}

// The target names are stored only when both are given. The script is the DROP script when the
// Drop option is set, and the CREATE script otherwise. The method always ends in EAbort, which
// callers must take as completion, and the form is freed as it leaves.
void TfrmView::CreateScript(TfrmObject *owner, const QString &database, const QString &schema,
                            const QString &name, QIODevice *stream, const QString &targetSchema,
                            const QString &targetName)
{
    std::unique_ptr<TfrmView> form(new TfrmView(owner, true));
    form->ScriptMode = true;
    form->cmbDatabase->SetText(database);
    form->cmbSchema->SetText(schema);
    form->txtName->setText(name);
    form->PrepareQueries();
    if (!targetSchema.isEmpty() && !targetName.isEmpty()) {
        form->TargetSchema = targetSchema;
        form->TargetName = targetName;
    }
    form->ShowPageQuietly(form->tabSource);
    form->LoadDefinition(ScriptOption.Drop);
    WriteScript({form->txtSource->text()}, stream);
    throw EAbort();
}

void TfrmView::WithLoaded(TfrmObject *owner, const QString &database, const QString &schema,
                          const QString &name, const std::function<void(TfrmView &)> &use)
{
    // The hidden form lives only while use runs and is freed after it returns or throws.
    std::unique_ptr<TfrmView> form(new TfrmView(owner, true));
    form->ScriptMode = true;
    form->cmbDatabase->SetText(database);
    form->cmbSchema->SetText(schema);
    form->txtName->setText(name);
    form->PrepareQueries();
    form->ShowPageQuietly(form->tabSource);
    form->LoadDefinition(false);
    use(*form);
}

QString TfrmView::Database() const
{
    return cmbDatabase->Text();
}

QString TfrmView::Schema() const
{
    return cmbSchema->Text();
}

QString TfrmView::ViewName() const
{
    return txtName->text();
}

int TfrmView::ServerVersion() const
{
    // With no browser the version is 0, so the older catalog queries are used.
    return Browser() ? Browser()->ServerVersion : 0;
}

bool TfrmView::SourcePageShown() const
{
    return pagObject->currentWidget() == tabSource;
}

bool TfrmView::DataPageShown() const
{
    return pagObject->currentWidget() == tabData;
}

// --- TdvForm ------------------------------------------------------------------------------------

void TfrmView::ChangedIsNew()
{
    // A new view shows only the source page, since the source tab is not in this list; the name
    // panel is editable only while the view is new.
    ShowCaptions(Database(), Schema(), ViewName());
    pnlName->setEnabled(IsNew());
    for (QWidget *page : {tabDefine, tabData, tabExplan, tabGrant, tabCross})
        pagObject->setTabVisible(pagObject->indexOf(page), !IsNew());
    if (IsNew())
        txtName->setFocus();
}

void TfrmView::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // The definition is reloaded only when AskRevert agrees.
    if (AskRevert())
        pagObjectChange();
}

void TfrmView::WMCodeAssist(TCodeAssistEvent *event)
{
    RunCodeAssistFor(event, txtSource, qrySQL);
}

bool TfrmView::OnCloseQuery()
{
    // Closes the data row set if one exists and never refuses the close.
    if (fraData && fraData->cdsData)
        fraData->cdsData->close();
    return true;
}

void TfrmView::UpdateActions()
{
    const bool exists = !IsNew();
    // Compile is available on the source page even without changes. Delete is off on the data
    // page, and the output actions need an existing view with no unsaved change.
    actCompile->setEnabled(Changed() || SourcePageShown());
    actRefresh->setEnabled(true);
    actDelete->setEnabled(exists && !DataPageShown());
    actDataGenerate->setEnabled(exists);
    const bool settled = exists && !Changed();
    actOutput->setEnabled(settled);
    actPrint->setEnabled(settled);
    actSave->setEnabled(settled);
}

// --- Loading -------------------------------------------------------------------------------------

void TfrmView::PrepareQueries()
{
    // Server version 9 or later reads sys views and extended properties, while earlier servers
    // read sysobjects, syscolumns and sysproperties. The comment query also returns IDENT_SEED and
    // IDENT_INCR for the object, which ReadColumns uses for identity columns.
    const bool newer = ServerVersion() >= 9;
    m_sqlComment
        = QStringLiteral("select cast(b.value as nvarchar(4000)) as comment, "
                         "IDENT_SEED(a.name) AS seed, IDENT_INCR(a.name) AS inc from sysobjects as a")
          + (newer ? QStringLiteral(" left outer join sys.extended_properties as b on b.name = "
                                    "N'MS_Description' and b.major_id = a.id and b.minor_id = 0")
                   : QStringLiteral(" left outer join sysproperties as b on b.name = "
                                    "N'MS_Description' and b.id = a.id and b.smallid = 0"))
          + QStringLiteral(" where ")
          + (newer ? QStringLiteral("schema_name(a.uid)") : QStringLiteral("user_name(a.uid)"))
          + QStringLiteral(" = :OWNER collate database_default and a.name = :NAME and a.xtype = "
                           "N'V'");
    // The n-types' max_length is in bytes and is halved, so nvarchar(50) reports 100 and shows 50;
    // -1 is kept for max. The older query returns nullable as 'Y' or 'N' instead.
    if (newer)
        m_sqlColumn = QStringLiteral(
            "select c.name, t.name as type_name, c.max_length as octet_length, c.precision, "
            "c.scale, case when bt.name in ('nchar', 'nvarchar') and c.max_length <> -1 then "
            "c.max_length / 2 else c.max_length end as length, c.is_nullable as nullable, "
            "i.COLUMN_DEFAULT as [default], cast(p.value as nvarchar(4000)) as comment, "
            "c.is_identity as IsIdentity from sys.all_views as v join sys.all_columns as c on "
            "c.object_id = v.object_id join sys.types as t on t.user_type_id = c.user_type_id "
            "left outer join sys.types as bt on bt.user_type_id = c.system_type_id left outer "
            "join sys.extended_properties as p on p.name = N'MS_Description' and p.major_id = "
            "c.object_id and p.minor_id = c.column_id left outer join INFORMATION_SCHEMA.COLUMNS "
            "as i on object_id(quotename(i.TABLE_SCHEMA) + '.' + quotename(i.TABLE_NAME)) = "
            "v.object_id and i.ORDINAL_POSITION = c.column_id where v.type = 'V' and v.object_id "
            "= object_id(quotename(:OWNER) + '.' + quotename(:NAME)) and v.schema_id = "
            "schema_id(:OWNER) order by c.column_id");
    else
        m_sqlColumn = QStringLiteral(
            "select col.name, typ.name as type_name, col.length as octet_length, col.xprec as "
            "precision, col.xscale as scale, case when typ.name in ('nchar', 'nvarchar') then "
            "col.length / 2 else col.length end as length, case when col.isnullable = 1 then 'Y' "
            "else 'N' end as nullable, com.text as [default], cast(prop.value as nvarchar(4000)) "
            "as comment, columnproperty(col.id, col.name, 'IsIdentity') as IsIdentity from "
            "syscolumns as col join sysobjects as obj on obj.id = col.id and obj.xtype in ('U', "
            "'V') join systypes as typ on typ.xusertype = col.xusertype left outer join "
            "syscomments as com on com.id = col.cdefault and com.colid = 1 left outer join "
            "sysproperties as prop on prop.name = N'MS_Description' and prop.id = col.id and "
            "prop.smallid = col.colid where col.id = object_id(quotename(:OWNER) + '.' + "
            "quotename(:NAME)) and permissions(obj.id, col.name) != 0 order by col.id, col.colid");
}

void TfrmView::pagObjectChange()
{
    // On the data page, a where-grid editor that has the focus is closed before the reload.
    if (DataPageShown() && grdWhere->hasFocus())
        grdWhere->SetEditorMode(false);
    // Every page change reloads the definition before any page-specific loading.
    LoadDefinition(false);
    if (pagObject->currentWidget() == tabData)
        LoadDataPage();
    else if (pagObject->currentWidget() == tabExplan)
        LoadPlanPage();
}

void TfrmView::LoadDefinition(bool drop)
{
    TWaitCursor wait;
    // Whatever path ends the load, the form is left unchanged, because the guard clears the
    // changed state.
    const auto finish = qScopeGuard([this] { SetChanged(false); });
    PrepareQueries();
    if (!IsNew()) {
        ReadComment();
        // The where-grid rows are saved before the columns are read, so RebuildWhereGrid can
        // restore them against the new column list.
        QList<QStringList> saved;
        for (int row = 1; row < grdWhere->RowCount(); ++row)
            saved << grdWhere->Rows(row);
        ReadColumns();
        RebuildWhereGrid(saved);
    }
    // The values just loaded become the baseline that later comparisons against saved or original
    // values use.
    txtComment->SaveValue();
    grdColumn->SaveOriginal();

    // A new view keeps whatever text was typed into its source; an existing one gets its script
    // only on the source page or in script mode.
    if ((SourcePageShown() || ScriptMode) && !IsNew()) {
        QStringList lines;
        if (drop)
            MakeDropScript(lines);
        else
            MakeCreateScript(lines);
        // Blocking signals keeps the textChanged handler from marking the form changed.
        const QSignalBlocker blocker(txtSource);
        txtSource->setText(lines.join(u'\n'));
        txtSource->setModified(false);
        txtSource->setCursorPosition(0, 0);
    }
    // Script-mode forms never load grants or dependencies.
    if (ScriptMode)
        return;
    if (pagObject->currentWidget() == tabGrant)
        fraGrant->LoadGrants(Database(), Schema(), ViewName());
    else if (pagObject->currentWidget() == tabCross)
        fraCross->ShowDependencies(Database(), Schema(), ViewName());
}

void TfrmView::ReadComment()
{
    const auto closer = qScopeGuard([this] { qryComment->close(); });
    OpenCatalog(qryComment, Database(), m_sqlComment,
                {{QStringLiteral("OWNER"), Schema()}, {QStringLiteral("NAME"), ViewName()}});
    // When the query returns no row, the comment is empty and the seed and increment stay empty.
    m_seed.clear();
    m_increment.clear();
    QString comment;
    if (!qryComment->eof()) {
        comment = qryComment->field(0).asString();
        m_seed = qryComment->field(1).asString();
        m_increment = qryComment->field(2).asString();
    }
    txtComment->setText(comment);
}

void TfrmView::ReadColumns()
{
    const auto closer = qScopeGuard([this] { qryColumn->close(); });
    TCatalogParams params{{QStringLiteral("OWNER"), Schema()}, {QStringLiteral("NAME"), ViewName()}};
    OpenCatalog(qryColumn, Database(), m_sqlColumn, params);
    const bool newer = ServerVersion() >= 9;
    QList<QStringList> rows;
    while (!qryColumn->eof()) {
        const QString type = qryColumn->field(1).asString();
        const QString upper = type.trimmed().toUpper();
        const int lengthField = qryColumn->field(5).asString().trimmed().toInt();
        QString length;
        // Example: nvarchar with length -1 shows "max", and varchar(20) shows "20". Decimal with
        // precision 18 and scale 2 shows "18,2", and float shows its precision. Any other type
        // gets no length.
        if (QStringList{"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "BINARY", "VARBINARY"}.contains(upper))
            length = lengthField < 0 ? QStringLiteral("max") : QString::number(lengthField);
        else if (upper == QLatin1String("NUMERIC") || upper == QLatin1String("DECIMAL"))
            length = qryColumn->field(3).asString().trimmed() + u','
                     + qryColumn->field(4).asString().trimmed();
        else if (upper == QLatin1String("FLOAT") || upper == QLatin1String("REAL"))
            length = qryColumn->field(3).asString().trimmed();
        const QString nullable = qryColumn->field(6).asString();
        // Newer servers report nullability as a bit read through IsTrue, and older ones report 'Y'
        // for nullable.
        const bool notNull = newer ? !IsTrue(nullable) : nullable.trimmed() != QLatin1String("Y");
        QString defaultText = qryColumn->field(7).asString();
        // A default that is just the text NULL, in any case, is shown as no default.
        if (defaultText.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
            defaultText.clear();
        // An identity column's default becomes IDENTITY(seed, increment) from the comment query.
        // Seed "1" and increment "1" give "IDENTITY(1, 1)"; an empty or non-numeric value becomes
        // 0.
        if (IsTrue(qryColumn->field(9).asString()))
            defaultText = QStringLiteral("IDENTITY(%1, %2)")
                              .arg(m_seed.trimmed().toLongLong())
                              .arg(m_increment.trimmed().toLongLong());
        // The not-null cell holds "1" for a checked box and stays empty otherwise.
        rows << QStringList{qryColumn->field(0).asString(), type, length,
                            notNull ? QStringLiteral("1") : QString(), defaultText,
                            qryColumn->field(8).asString()};
        qryColumn->next();
    }
    // The grid keeps at least one data row, and row 1 is blanked first, so a view with no columns
    // shows one empty row.
    grdColumn->SetRowCount(qMax(2, int(rows.size()) + 1));
    for (int col = 0; col < grdColumn->ColCount(); ++col)
        grdColumn->SetCells(col, 1, QString());
    grdColumn->SetObjects(0, 1, QVariant());
    for (int i = 0; i < rows.size(); ++i) {
        grdColumn->SetRows(i + 1, rows.at(i));
        // Each row's object holds its 1-based position in the query result.
        grdColumn->SetObjects(0, i + 1, i + 1);
    }
}

QStringList TfrmView::ColumnNames() const
{
    QStringList names;
    for (int row = 1; row < grdColumn->RowCount(); ++row) {
        const QString name = grdColumn->Cells(vcName, row);
        if (!name.trimmed().isEmpty())
            names << name;
    }
    return names;
}

// --- Handlers -----------------------------------------------------------------------------------

void TfrmView::txtNameExit(QWidget *control)
{
    // Only a new view's source is rewritten; for an existing view, leaving these controls does
    // nothing.
    if (!IsNew())
        return;
    try {
        QStringList lines = txtSource->text().split(u'\n');
        // A blank source gets a CREATE VIEW skeleton with the current names, but only once a name
        // has been entered.
        if (TrimBlanks(txtSource->text()).isEmpty()) {
            if (txtName->IsEmpty())
                return;
            txtSource->setText(QStringLiteral("CREATE VIEW ") + BracketName(Schema()) + u'.'
                               + BracketName(ViewName()) + QStringLiteral(" AS\nSELECT\n"));
            return;
        }
        QString from, to;
        // The database control and unchanged names return without touching the text.
        if (control == cmbSchema) {
            from = BracketName(m_enteredSchema) + u'.';
            to = BracketName(Schema()) + u'.';
        } else if (control == txtName) {
            from = u'.' + BracketName(m_enteredName);
            to = u'.' + BracketName(ViewName());
        } else {
            return;
        }
        if (from == to)
            return;
        // Only the first line with a case-insensitive match is changed, and only its first match.
        // Example: a name changed from V1 to V2 turns ".[V1]" into ".[V2]".
        for (QString &line : lines) {
            const int at = int(line.indexOf(from, 0, Qt::CaseInsensitive));
            if (at < 0)
                continue;
            line.replace(at, from.size(), to);
            txtSource->setText(lines.join(u'\n'));
            break;
        }
    } catch (const Exception &) {
    }
}

void TfrmView::grdColumnEditButtonClick()
{
    const int row = grdColumn->Row();
    // Row 0 is the header, so a header selection opens no editor.
    if (row < 1)
        return;
    QString text = grdColumn->Cells(vcComment, row);
    const QString before = text;
    // The cell is updated and the form marked changed only when the memo returns 1 and the text
    // differs.
    if (TfrmMemo::Execute(text) == 1 && text != before) {
        grdColumn->SetCells(vcComment, row, text);
        SetChanged(true);
    }
}
