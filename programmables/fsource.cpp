/*
 * The editor of one stored procedure or function, built as a command bar, a name panel and three
 * tabs: the source with its error list, the privileges and the dependencies. Opening and every
 * reload put the module's CREATE script into the editor and load only the frame of the tab now
 * shown. Compiling the source tab hands the editor lines to the shared source compile. Compiling
 * the privilege tab previews the grant script, then runs it in the batch window between the
 * browser's before and after source saves, and reloads. Every command runs through a guarded
 * handler that recomputes which actions are enabled once it ends.
 */
#include "fsource.h"

#include "dvframe.h"
#include "fexecprc.h"
#include "fsample.h"

#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "tables/rcross.h"
#include "tables/rgrant.h"

#include "controls/dvmemo.h"
#include "controls/fprint.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Windows line ends for the saved .sql file: put between lines and also after the last one.
const QString CRLF = QStringLiteral("\r\n");

// Default for SaveFileDialog, with an empty caption; Qt returns an empty string when the user
// cancels.
QString DefaultSaveDialog(QWidget *parent, const QString &proposed, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, QString(), proposed, filter);
}

} // namespace

// A static, replaceable hook, so actSaveExecute can run without a real dialog; any replacement
// must return the chosen path, or an empty string for a cancel.
std::function<QString(QWidget *, const QString &, const QString &)> TfrmSource::SaveFileDialog
    = DefaultSaveDialog;

// The type code stays in m_typeCode and picks between procedure and function: the RETURNS line of
// the template, the number handed to OpenModule, and what the execution and sample windows are
// given.
TfrmSource::TfrmSource(QObject *owner, uint8_t typeCode)
    : TdvModuleForm(owner, typeCode, QStringLiteral("SOURCE"))
{
    CreateControls();
}

void TfrmSource::CreateControls()
{
    setObjectName(QStringLiteral("frmSource"));
    qrySource = CreateQuery("qrySource");
    TextQuery = qrySource;

    CreateCommands();
    actExec = CreateAction("actExec", QStringLiteral("実行(&E)"),
                           QStringLiteral("プログラムを実行します。|プログラムを実行します。"), 28);
    actOutput = CreateAction(
        "actOutput", QStringLiteral("出力(&P)"),
        QStringLiteral("プログラムの内容を外部に出力します。|プログラムの内容を外部に出力します。"),
        36);
    actPrint = CreateAction("actPrint", QStringLiteral("印刷(&P)"),
                            QStringLiteral("印刷|オブジェクトの情報を印刷します。"), 98);
    actSave
        = CreateAction("actSave", QStringLiteral("ファイル保存(&S)"),
                       QStringLiteral("ファイル保存|プログラムソースをファイルに保存します。"), 18);
    actSample = CreateAction(
        "actSample", QStringLiteral("サンプル"),
        QStringLiteral("サンプルコードを表示します。|サンプルコードを表示します。"), 99);
    // Wraps each handler in SetGuardedHandler and adds a scope guard, so UpdateActions runs
    // whether the handler returns or throws; after a save or a failed run the buttons therefore
    // match the new state.
    const auto handle = [this](QAction *action, void (TfrmSource::*handler)()) {
        dvframe::SetGuardedHandler(action, [this, handler] {
            const auto update = qScopeGuard([this] { UpdateActions(); });
            (this->*handler)();
        });
    };
    handle(actExec, &TfrmSource::actExecExecute);
    handle(actOutput, &TfrmSource::actOutputExecute);
    handle(actPrint, &TfrmSource::actPrintExecute);
    handle(actSave, &TfrmSource::actSaveExecute);
    handle(actSample, &TfrmSource::actSampleExecute);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = CreateCommandBar();
    btnCompile = AddCommandButton(tolCmd, "btnCompile", actCompile);
    btnExec = AddCommandButton(tolCmd, "btnExec", actExec);
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actPrint);
    popOutput->addAction(actSave);
    // With MenuButtonPopup the arrow opens popOutput directly, while the main part fires
    // actOutput, which pops the same menu up below the button.
    btnOutput = AddCommandButton(tolCmd, "btnOutput", actOutput);
    btnOutput->setMenu(popOutput);
    btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
    btnDelete = AddCommandButton(tolCmd, "btnDelete", actDelete);
    btnRollback = AddCommandButton(tolCmd, "btnRollback", actRefresh);
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
    btnSep2 = tolCmd->addSeparator();
    btnSep2->setObjectName(QStringLiteral("btnSep2"));
    // The sample button is added as a plain text-only widget after the separator, not through
    // AddCommandButton like the command buttons.
    btnSample = new QToolButton(tolCmd);
    btnSample->setObjectName(QStringLiteral("btnSample"));
    btnSample->setDefaultAction(actSample);
    btnSample->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnSample->setAutoRaise(true);
    tolCmd->addWidget(btnSample);
    layout->addWidget(tolCmd);
    layout->addWidget(CreateNamePanel(this));

    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    tabSource = new QWidget(pagObject);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    auto *sourceLayout = new QVBoxLayout(tabSource);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    // The splitter puts the editor above the error list; stretch factor 1 on index 0 hands extra
    // height to the editor, and the list may be collapsed.
    spl1 = new QSplitter(Qt::Vertical, tabSource);
    spl1->setObjectName(QStringLiteral("spl1"));
    // txtSource and lstError are added to the splitter right after this call, so they must exist
    // once CreateSourceControls returns.
    CreateSourceControls(spl1);
    spl1->addWidget(txtSource);
    spl1->addWidget(lstError);
    spl1->setStretchFactor(0, 1);
    spl1->setChildrenCollapsible(true);
    sourceLayout->addWidget(spl1);
    pagObject->addTab(tabSource, QStringLiteral("ソース"));
    fraGrant = new TfraGrant(this);
    tabGrant = AddFramePage("tabGrant", QStringLiteral("権限"), fraGrant);
    fraCross = new TfraCross(this);
    tabCross = AddFramePage("tabCross", QStringLiteral("依存関係"), fraCross);
    layout->addWidget(pagObject, 1);
    // Every tab switch goes through PageChanged, which decides what the newly shown tab loads.
    connect(pagObject, &QTabWidget::currentChanged, this,
            [this](int index) { PageChanged(index); });

    mnuObject = new QMenu(QStringLiteral("(&O)"), this);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    mnuObject->addAction(actCompile);
    mnuObject->addAction(actDelete);
    mnuObject->addSeparator();
    mnuObject->addAction(actPrint);
    mnuObject->addAction(actSave);

    InstallShortcuts({actCompile, actExec, actOutput, actPrint, actSave, actDelete, actRefresh,
                      actExit, actSample});
}

// --- Opening --------------------------------------------------------------------------------

TfrmSource *TfrmSource::Create(TfrmObject *owner, int page, uint8_t typeCode, const QString &name,
                               const QString &schema, const QString &database)
{
    // Start page 3 opens the dependencies and 4 the privileges; any other value, 0 included, opens
    // the source. A procedure passes 10800 to OpenModule and a function 10900, both at an initial
    // size of 760×520.
    return OpenEditor<TfrmSource>(
        owner, ObjectTypeName(typeCode), database, schema, name,
        [owner, typeCode] { return new TfrmSource(owner, typeCode); },
        [=](TfrmSource *form) {
            form->OpenModule(QSize(760, 520), typeCode == otProcedure ? 10800 : 10900, name, schema,
                             database,
                             page == 3   ? form->tabCross
                             : page == 4 ? form->tabGrant
                                         : form->tabSource);
        });
}

void TfrmSource::CreateScript(TfrmObject *owner, const QString &headerName,
                              const QString &headerSchema, QIODevice *stream, uint8_t typeCode,
                              const QString &name, const QString &schema, const QString &database)
{
    // Script mode needs an owner with a data module; without one it stops with the silent EAbort.
    // The form is created on the heap, and no pointer to it is kept here once WriteScript is
    // called.
    if (!owner || !owner->DataModule)
        throw EAbort();
    (new TfrmSource(owner, typeCode))
        ->WriteScript(stream, headerName, headerSchema, name, schema, database);
}

// --- State ------------------------------------------------------------------------------------

void TfrmSource::ChangedIsNew()
{
    // When the form switches between new and existing, the privilege and dependency tab captions
    // are refreshed first, then the base form reacts, and the action states follow last.
    ShowCaptions({tabGrant, tabCross});
    TdvForm::ChangedIsNew();
    UpdateActions();
}

void TfrmSource::UpdateActions()
{
    // Running needs saved edits, an existing module and an empty error list; output, print and
    // save need only the first two, and delete needs only an existing module. Example: an existing
    // module with an unsaved edit keeps just delete enabled.
    const bool unchanged = !Changed();
    const bool existing = !IsNew();
    actExec->setEnabled(unchanged && existing && lstError->count() == 0);
    actOutput->setEnabled(unchanged && existing);
    actPrint->setEnabled(unchanged && existing);
    actSave->setEnabled(unchanged && existing);
    actDelete->setEnabled(existing);
}

QStringList TfrmSource::TemplateLines() const
{
    const QString head = QStringLiteral("CREATE ") + Kind + u' ' + BracketName(Schema()) + u'.'
                         + BracketName(Name()) + QStringLiteral(" /* (@引数, @引数...) */");
    QStringList lines{head};
    if (m_typeCode == otFunction)
        lines << QStringLiteral("RETURNS -- 戻り値のデータ型");
    lines << QStringLiteral("AS") << QStringLiteral("BEGIN") << QStringLiteral("  NULL;")
          << QStringLiteral("END ") << QStringLiteral("go");
    return lines;
}

// --- Pages ------------------------------------------------------------------------------------

void TfrmSource::LoadPage()
{
    // m_loading stays set for the whole load; the scope guard clears it and updates the actions
    // even if a query throws partway through.
    TWaitCursor wait;
    m_loading = true;
    const auto loaded = qScopeGuard([this] {
        m_loading = false;
        UpdateActions();
    });
    txtSource->clear();
    QStringList lines;
    // The editor is refilled with the CREATE script whichever tab is shown; the privilege and
    // dependency frames load only when their tab is current.
    MakeCreateScript(lines);
    FillEditor(lines);
    QWidget *page = pagObject->currentWidget();
    if (page == tabGrant)
        fraGrant->LoadGrants(Database(), Schema(), Name());
    else if (page == tabCross)
        fraCross->ShowDependencies(Database(), Schema(), Name());
    // Cleared last, so that filling the editor and the frames does not leave the form marked as
    // changed.
    SetChanged(false);
}

// --- Compile ----------------------------------------------------------------------------------

void TfrmSource::DoCompile()
{
    // The source tab compiles the editor lines and the privilege tab its grant script; from the
    // dependency tab the script stays empty. ScriptIsEmpty is told whether the lines are a grant
    // script.
    PrepareCompile();
    QWidget *page = pagObject->currentWidget();
    QStringList script;
    if (page == tabSource)
        script = SourceLines();
    else if (page == tabGrant)
        fraGrant->MakeGrantScript(script);
    if (ScriptIsEmpty(script, page == tabGrant))
        return;
    if (page == tabSource) {
        CompileSource(script);
        return;
    }
    // Grants are run only for a module that already exists; on a new module the privilege tab
    // compiles nothing.
    if (page != tabGrant || IsNew())
        return;
    // A preview the user declines ends the compile with nothing run.
    if (!TfrmDDLPreview::Preview(script, Database(), Name(), Schema()))
        return;
    TfrmObject *browser = Browser();
    // The browser saves the module's source before the run and again after it succeeds; after a
    // failure the second save and the reload are skipped.
    browser->SaveSourceBefore(Database(), Schema(), m_typeCode, Name());
    try {
        TfrmDDLExec::Execute(browser, script);
    } catch (...) {
        TfrmDDLExec::WaitClosed();
        throw;
    }
    TfrmDDLExec::WaitClosed();
    browser->SaveSourceAfter(Database(), Schema(), m_typeCode, Name());
    // Once the grants have run, the module counts as existing and every tab is reloaded from the
    // server.
    SetIsNew(false);
    LoadPage();
}

// --- Commands ---------------------------------------------------------------------------------

void TfrmSource::actExecExecute()
{
    TfrmExecProc::Create(Browser(), m_typeCode, Name(), Schema(), Database());
}

void TfrmSource::actOutputExecute()
{
    // Pops the menu up at the button's lower left corner, mapped to screen coordinates.
    popOutput->popup(btnOutput->mapToGlobal(QPoint(0, btnOutput->height())));
}

void TfrmSource::actPrintExecute()
{
    // Example: database Sales, schema dbo and module GetOrders give the title
    // "Sales.dbo.GetOrders". The title and lines are captured by value, so the print callback
    // works on a snapshot taken now.
    const QString title = Database() + u'.' + Schema() + u'.' + Name();
    const QStringList lines = SourceLines();
    TfrmPrint::ExecutePrint(title, [title, lines] {
        TfrmPrint::BeginPrint();
        // EndPrint is paired with BeginPrint even when PrintText throws.
        const auto end = qScopeGuard([] { TfrmPrint::EndPrint(); });
        TfrmPrint::PrintText(title, lines, true);
    });
}

void TfrmSource::actSaveExecute()
{
    // A folder lacking a trailing slash gets one; an empty folder leaves the proposal as a bare
    // name such as "dbo.GetOrders.sql".
    QString folder = AppOption.FileDir;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    const QString proposed = folder + Schema() + u'.' + Name() + QStringLiteral(".sql");
    const QString file = SaveFileDialog(
        this, proposed, QStringLiteral("SQLファイル(*.sql);;すべてのファイル(*.*)"));
    if (file.isEmpty())
        return;
    QFile out(file);
    // A failed open or a short write throws, naming the native path together with the device's
    // error string.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("ファイル %1 を作成できません。%2")
                            .arg(QDir::toNativeSeparators(file), out.errorString()));
    // UTF-8 text with CRLF after every line, the last included: ["A", "go"] becomes "A\r\ngo\r\n".
    const QByteArray data = (SourceLines().join(CRLF) + CRLF).toUtf8();
    if (out.write(data) != data.size())
        throw Exception(QStringLiteral("ファイル %1 に書き込めません。%2")
                            .arg(QDir::toNativeSeparators(file), out.errorString()));
    out.close();
    ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
    // The remembered folder is updated only after a full write, because each failure above throws
    // before reaching this point.
    AppOption.FileDir = QFileInfo(file).absolutePath() + u'/';
}

void TfrmSource::actSampleExecute()
{
    TfrmSample::ShowSample(this, m_typeCode);
}
