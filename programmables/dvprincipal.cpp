/*
 * Implements the shared base of the principal editors and four free helpers: a titled grid panel,
 * the principal names of a database, the grant/option/deny tick rules and splitting script text
 * into lines. The form's constructor builds the menu, the command frame and the source page, and
 * FinishConstruction ends the construction once the subclass's own controls exist. Open shows the
 * start page and triggers the first pagObjectChange. A load runs inside a TLoadScope, whose
 * Loading flag keeps edits from marking the window changed. For a compile, PageScript picks the
 * script by the page in front and RunAndReload runs it and reads the object again. The
 * owned-schema grid keeps a snapshot taken after its ticks, and the ALTER script is diffed against
 * that snapshot.
 */
#include "dvprincipal.h"

#include "tables/rstorage.h"

#include "mainwin/fobject.h"

#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Schema grid columns.
constexpr int kSchemaTick = 0;
constexpr int kSchemaName = 1;
constexpr int kSchemaOwner = 2;
// Widths in column order (tick, name, owner); grdSchemaResize later shares the remaining width
// between name and owner.
const QList<int> kSchemaWidths = {40, 160, 160};

// A check-box cell counts as ticked only when its text is exactly "1"; an empty cell or any other
// text is unticked.
bool Ticked(const QString &cell)
{
    return cell == QLatin1String("1");
}

} // namespace

// Widths are applied by index from column 0; the grid always starts with the header row plus one
// empty data row.
QWidget *CreateGridPanel(QWidget *parent, const char *panelName, const QString &title,
                         const char *gridName, const QStringList &header, const QList<int> &widths,
                         QLabel *&label, TdvStringGrid *&grid)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(panelName));
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(title, panel);
    box->addWidget(label);
    grid = new TdvStringGrid(panel);
    grid->setObjectName(QString::fromLatin1(gridName));
    grid->SetColCount(int(header.size()));
    // Two rows because the single fixed row is the header, leaving one blank data row until real
    // rows are loaded.
    grid->SetRowCount(2);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetHeader(header);
    for (int col = 0; col < widths.size(); ++col)
        grid->SetColWidths(col, widths.at(col));
    box->addWidget(grid);
    return panel;
}

// Without a browser the list is empty and no query runs; the UseDatabaseSQL prefix makes the query
// read that database's sysusers.
QStringList DatabasePrincipalNames(TfrmObject *browser, const QString &database)
{
    QStringList names;
    if (!browser)
        return names;
    TdvSQLQuery *query
        = browser->OpenQuery(browser->UseDatabaseSQL(database)
                             + QStringLiteral("select name from sysusers order by name"));
    // Closes the query on every exit, including when reading a field throws.
    const auto closer = qScopeGuard([query] { query->close(); });
    while (!query->eof()) {
        names << query->field(0).asString();
        query->next();
    }
    return names;
}

void ApplyPermissionTicks(TdvStringGrid *grid, int grantColumn, int col, int row,
                          const QString &value)
{
    // Example: grantColumn 3 gives option column 4 and deny column 5; ticking column 4 ticks 3 and
    // unticks 5.
    const int option = grantColumn + 1;
    const int deny = grantColumn + 2;
    // Writes a box only when its state differs, so unchanged boxes raise no further edit events.
    const auto set = [grid, row](int column, bool on) {
        if (grid->GetChecked(column, row) != on)
            grid->SetChecked(column, row, on);
    };
    if (value == QLatin1String("1")) {
        if (col == grantColumn) {
            set(deny, false);
        } else if (col == option) {
            set(grantColumn, true);
            set(deny, false);
        } else if (col == deny) {
            set(grantColumn, false);
            set(option, false);
        }
    } else if (col == grantColumn) {
        set(option, false);
    }
}

QStringList TextLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    // The alternation tries "\r\n" first, so a CRLF counts as one break, not two; the pattern is
    // compiled once.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // Empty parts are kept, so "a\r\nb\n" gives "a", "b" and a final empty line.
    return text.split(breaks);
}

// Example: kind "Role", name "sales", host "srv", empty database gives "Role - sales @ srv."
// followed by the connection's database; without a browser or DataModule only "Role - sales".
QString TdvPrincipalForm::PrincipalCaption(const QString &kind, const TfrmObject *browser,
                                           const QString &name, const QString &database)
{
    QString caption = kind + QStringLiteral(" - ") + name;
    if (browser && browser->DataModule)
        caption += QStringLiteral(" @ ") + browser->DataModule->GetHostName() + u'.'
                   + (database.isEmpty() ? browser->DataModule->GetDataBase() : database);
    return caption;
}

// --- Construction -----------------------------------------------------------------------------

TdvPrincipalForm::TdvPrincipalForm(QObject *owner, const QString &kind, const char *menuName)
    : TdvDefForm(owner, kind, kind)
{
    // Must come first: the menu, the hints and the frame below all use the created actions.
    CreateCommands();
    // Created without a parent; FinishConstruction either merges it or deletes it.
    mnuObject = new QMenu(kind + QStringLiteral("(&O)"));
    mnuObject->setObjectName(QString::fromLatin1(menuName));
    mnuObject->addAction(actCompile);
    mnuObject->addAction(actDelete);
    const auto hint = [](QAction *action, const QString &text) {
        action->setToolTip(text);
        action->setStatusTip(text);
    };
    hint(actCompile, QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    hint(actDelete, QStringLiteral("オブジェクトを削除します。"));
    hint(actRefresh, QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    hint(actExit, QStringLiteral("画面を閉じます。"));
    CreateFrame({actCompile, actDelete, actRefresh, actExit})->setContentsMargins(4, 4, 4, 4);

    tabSource = new QWidget(pagObject);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    auto *box = new QVBoxLayout(tabSource);
    box->setContentsMargins(0, 0, 0, 0);
    txtSource = new TdvMemo(tabSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    box->addWidget(txtSource);
    pagObject->addTab(tabSource, QStringLiteral("ソース"));

    // Page switches go through pagObjectChange, which reads the object again.
    GuardPages(pagObject, [this] { pagObjectChange(); });
    // Every state change recomputes which commands are enabled.
    connect(this, &TdvForm::StateChanged, this, [this] { UpdateActions(); });
}

void TdvPrincipalForm::FinishConstruction(bool scriptMode, uint8_t image, int clientWidth,
                                          int clientHeight)
{
    if (!scriptMode)
        PlaceInMainWindow(clientWidth, clientHeight);
    SetImageIndex(image);
    Setup();
    if (!scriptMode)
        MergeMenu(mnuObject);
    else
        delete mnuObject;
}

void TdvPrincipalForm::CreateResourcePage(TGrantScope scope)
{
    // tabResource and fraResource stay null unless this runs; ResourcePageShown, PageScript and
    // MakeGrantScript check for that.
    tabResource = new QWidget(pagObject);
    tabResource->setObjectName(QStringLiteral("tabResource"));
    auto *box = new QVBoxLayout(tabResource);
    box->setContentsMargins(0, 0, 0, 0);
    fraResource = new TfraResource(this, scope);
    box->addWidget(fraResource);
    pagObject->addTab(tabResource, QStringLiteral("リソース"));
}

QWidget *TdvPrincipalForm::CreateSchemaPanel(QWidget *parent, const QString &title)
{
    pnlSchema = CreateGridPanel(
        parent, "pnlSchema", title, "grdSchema",
        {QStringLiteral(" "), QStringLiteral("スキーマ名"), QStringLiteral("スキーマの所有者")},
        kSchemaWidths, lblSchema, grdSchema);
    // The filter sends the grid's resize events to eventFilter, which calls grdSchemaResize.
    grdSchema->installEventFilter(this);
    qrySchema = CreateQuery("qrySchema");
    return pnlSchema;
}

void TdvPrincipalForm::HideHeaderField(QWidget *field)
{
    field->hide();
    QLayout *row = pnlName->layout();
    const int at = row ? row->indexOf(field) : -1;
    // Assumes the caption label sits just before the field in the name panel's layout; at is -1
    // when the field is not in that layout, and 0 when nothing precedes it.
    if (at > 0)
        if (auto *label = qobject_cast<QLabel *>(row->itemAt(at - 1)->widget()))
            label->hide();
}

// --- Opening, loading and script mode ---------------------------------------------------------

void TdvPrincipalForm::Open(int startPage, bool isNew)
{
    CreateTaskButton();
    // Start page 1 is the source page; any other value opens the definition page.
    ShowPageQuietly(startPage == 1 ? tabSource : tabDefine);
    SetIsNew(isNew);
    // The first load; it runs regardless of which page was shown.
    pagObjectChange();
    if (IsNew())
        txtName->setFocus();
}

void TdvPrincipalForm::WriteScriptMode(QIODevice *stream, bool grants)
{
    // Set before loading so that FillSource fills the editor even though the source page is not in
    // front.
    ScriptMode = true;
    ShowPageQuietly(tabDefine);
    // For the permission script the object is loaded without the drop, and the editor text is then
    // replaced by the grant statements.
    LoadDefinition(grants ? false : ScriptOption.Drop);
    if (grants) {
        QStringList lines;
        MakeGrantScript(lines);
        SetSourceText(lines);
    }
    WriteScript(SourceLines(), stream);
    // Always ends by throwing, so the caller never returns normally.
    throw EAbort();
}

TdvPrincipalForm::TLoadScope::TLoadScope(TdvPrincipalForm *form)
    : m_form(form)
{
    // Throwing before Loading is set means the destructor never runs, so no state is reset.
    if (!form->Browser())
        throw EAbort();
    form->Loading = true;
}

TdvPrincipalForm::TLoadScope::~TLoadScope()
{
    // Also runs during unwinding after a failed load; the changed flag is cleared only after
    // Loading is off.
    m_form->Loading = false;
    for (TdvStringGrid *grid : m_form->findChildren<TdvStringGrid *>())
        grid->HideEditor();
    m_form->SetChanged(false);
    m_form->UpdateActions();
}

void TdvPrincipalForm::FillSource(bool drop)
{
    // Skips building a script when the source page is not in front and script mode is off.
    if (Page() != tabSource && !ScriptMode)
        return;
    QStringList lines;
    if (drop)
        MakeDropScript(lines);
    else
        MakeCreateScript(lines);
    SetSourceText(lines);
}

QStringList TdvPrincipalForm::PageScript(bool dropFirst, bool rebuild) const
{
    QStringList script;
    if (dropFirst)
        MakeDropScript(script);
    // Order decides: the source page's typed text is used verbatim, then the permission page, and
    // only otherwise the CREATE or ALTER script.
    if (Page() == tabSource)
        script << SourceLines();
    else if (tabResource && Page() == tabResource)
        MakeGrantScript(script);
    else if (rebuild)
        MakeCreateScript(script);
    else
        MakeAlterScript(script);
    return script;
}

bool TdvPrincipalForm::RunAndReload(QStringList &script, bool commitFirst,
                                    const QString &previewDatabase, const QString &database,
                                    const QString &owner, QStringList *shown)
{
    // On false the window is left untouched: still new or changed, with no reload.
    if (!RunScript(
            script, previewDatabase, [this] { pagObjectChange(); }, commitFirst, shown))
        return false;
    // Uses the name as typed, since the object has just been created or altered under it.
    SaveSourceAfter(database, owner, txtName->text());
    SetIsNew(false);
    pagObjectChange();
    return true;
}

void TdvPrincipalForm::MakeGrantScript(QStringList &lines) const
{
    // Without a permission page the lines are left as they are.
    if (fraResource)
        fraResource->MakeGrantScript(lines);
}

// --- Pages ------------------------------------------------------------------------------------

bool TdvPrincipalForm::SourcePageShown() const
{
    return pagObject->isTabVisible(pagObject->indexOf(tabSource));
}

bool TdvPrincipalForm::ResourcePageShown() const
{
    return tabResource && pagObject->isTabVisible(pagObject->indexOf(tabResource));
}

QWidget *TdvPrincipalForm::Page() const
{
    return pagObject->currentWidget();
}

void TdvPrincipalForm::SetPageShown(QWidget *page, bool shown)
{
    if (!page)
        return;
    QWidget *front = pagObject->currentWidget();
    {
        // Blocks the tab widget's signals so hiding the front page triggers no page change and no
        // reload.
        const QSignalBlocker blocker(pagObject);
        pagObject->setTabVisible(pagObject->indexOf(page), shown);
    }
    // The previous front page is kept if it is still visible; otherwise the definition page comes
    // to the front.
    ShowPageQuietly(pagObject->isTabVisible(pagObject->indexOf(front)) ? front : tabDefine);
}

void TdvPrincipalForm::SetSourceText(const QStringList &lines)
{
    // The previous value is restored, so a call made inside a load leaves Loading on.
    const bool loading = Loading;
    Loading = true;
    // Joined with CRLF; TextLines splits this text back into the same lines.
    txtSource->setText(lines.join(QStringLiteral("\r\n")));
    txtSource->setCursorPosition(0, 0);
    Loading = loading;
}

QStringList TdvPrincipalForm::SourceLines() const
{
    return TextLines(txtSource->text());
}

void TdvPrincipalForm::MarkChanged()
{
    if (!Loading)
        SetChanged(true);
}

// --- TdvForm ----------------------------------------------------------------------------------

void TdvPrincipalForm::ChangedIsNew()
{
    if (IsNew()) {
        setWindowTitle(Kind + QStringLiteral(" - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else {
        setWindowTitle(ObjectCaption());
        SetTaskCaption(txtName->text());
    }
    pnlName->setEnabled(IsNew());
    // The source page is hidden while the object is new and shown once it exists; SetPageShown
    // switches pages without reloading.
    SetPageShown(tabSource, !IsNew());
    if (IsNew())
        txtName->setFocus();
}

void TdvPrincipalForm::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    // Errors derived from std::exception are shown and swallowed; nothing here clears the changed
    // flag.
    try {
        if (Browser())
            CompileObject();
    } catch (const std::exception &error) {
        ShowExceptionMessage(error);
    }
}

void TdvPrincipalForm::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // Reads again only when AskRevert returns true.
    if (AskRevert())
        pagObjectChange();
}

void TdvPrincipalForm::WMCodeAssist(TCodeAssistEvent *event)
{
    RunCodeAssistFor(event, txtSource, qrySQL, CodeAssistDatabase());
}

QString TdvPrincipalForm::CodeAssistDatabase() const
{
    return cmbDatabase->Text();
}

void TdvPrincipalForm::UpdateActions()
{
    // Compile stays enabled on the source page even when unchanged, since its text is run as it
    // stands.
    actCompile->setEnabled(Changed() || Page() == tabSource);
    actDelete->setEnabled(CanDelete());
}

// --- Owned schemas ----------------------------------------------------------------------------

void TdvPrincipalForm::LoadSchemas(const QString &principal)
{
    grdSchema->setUpdatesEnabled(false);
    // Updates come back on every exit, including a failing query.
    const auto updates = qScopeGuard([this] { grdSchema->setUpdatesEnabled(true); });
    grdSchema->Clear();
    // Editing is turned off while the tick column is shown as check boxes.
    grdSchema->SetOptions(grdSchema->Options() & ~TGridOptions(goEditing));
    grdSchema->SetGridMode(geAccess);
    grdSchema->SetColumnStyle(kSchemaTick, geCheckBox);
    QList<QStringList> rows;
    {
        // All rows are read and the query is closed before the grid is filled.
        const auto closer = qScopeGuard([this] { qrySchema->close(); });
        qrySchema->close();
        qrySchema->open();
        while (!qrySchema->eof()) {
            rows << QStringList{QString(), qrySchema->field(0).asString(),
                                qrySchema->field(1).asString()};
            qrySchema->next();
        }
    }
    // With no schemas the row count is left as it is.
    if (!rows.isEmpty())
        grdSchema->SetRowCount(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        QStringList row = rows.at(i);
        // An empty principal ticks nothing, even where an owner cell is empty too.
        if (row.at(kSchemaOwner) == principal && !principal.isEmpty())
            row[kSchemaTick] = QStringLiteral("1");
        grdSchema->SetRows(i + 1, row);
    }
    // Taken after the ticks, so the current ownership counts as unchanged and the ALTER script
    // only sees later edits.
    grdSchema->SaveOriginal();
    grdSchema->HideEditor();
}

void TdvPrincipalForm::grdSchemaSetEditText(int col, int row, const QString &value,
                                            const QString &principal)
{
    if (Loading)
        return;
    // Example: for existing "dbo", unticking a schema that dbo owned and that was ticked at load
    // restores the tick and marks nothing.
    if (col == kSchemaTick && !IsNew() && principal == QLatin1String("dbo")
        && grdSchema->Cells(kSchemaOwner, row) == QLatin1String("dbo")
        && Ticked(grdSchema->GetOriginalCell(kSchemaTick, row)) && !Ticked(value)) {
        grdSchema->SetChecked(kSchemaTick, row, true);
        return;
    }
    // Once changed, the window stays changed, even if the cell is edited back.
    SetChanged(Changed() || grdSchema->IsCellChanged(col, row));
}

void TdvPrincipalForm::MakeSchemaScript(QStringList &lines, const QString &principal, bool alter,
                                        const std::function<void(QStringList &)> &use) const
{
    const QString to = BracketName(principal);
    for (int row = 1; row < grdSchema->RowCount(); ++row) {
        const QString schema = grdSchema->Cells(kSchemaName, row);
        // Skips rows with an empty schema name, such as the blank initial row.
        if (schema.isEmpty())
            continue;
        const bool now = grdSchema->GetChecked(kSchemaTick, row);
        // When creating, every ticked row is emitted; when altering, only rows whose tick differs
        // from the snapshot.
        if (alter ? now == Ticked(grdSchema->GetOriginalCell(kSchemaTick, row)) : !now)
            continue;
        // Called before each statement, so the callback can add its prefix only once, while the
        // list is empty.
        use(lines);
        // An unticked schema goes back to dbo.
        lines << QStringLiteral("ALTER AUTHORIZATION ON SCHEMA::") + BracketName(schema)
                     + QStringLiteral(" TO ") + (now ? to : BracketName(QStringLiteral("dbo")))
              << QStringLiteral("go");
    }
}

void TdvPrincipalForm::grdSchemaResize()
{
    if (!grdSchema)
        return;
    const int client = grdSchema->width() - 2 * grdSchema->frameWidth();
    // Example: client width 400 with tick width 40 leaves 340, giving 170 each; the floor of 80
    // gives at least 40 each, and an odd total puts the extra pixel in the owner column.
    const int shared = qMax(client - grdSchema->ColWidths(kSchemaTick) - 20, 80);
    grdSchema->SetColWidths(kSchemaName, shared / 2);
    grdSchema->SetColWidths(kSchemaOwner, shared - shared / 2);
}

bool TdvPrincipalForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == grdSchema)
        grdSchemaResize();
    // Always passes the event on, so the filter consumes nothing.
    return TdvDefForm::eventFilter(watched, event);
}
