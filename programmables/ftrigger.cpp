/*
 * The editor of one DML trigger, built as a command bar, a name panel and a splitter: the source
 * and dependency tabs on top, the error list below both. Each load puts the trigger's CREATE
 * script, or on request its DROP script, into the editor. A new trigger whose parent table is
 * known then gets its CREATE TRIGGER and ON lines instead, and the dependency frame loads only
 * while its tab is shown. Compiling works only from the source tab and hands the editor lines to
 * the shared source compile. The form also has a table query, stored as TableQuery beside the text
 * query.
 */
#include "ftrigger.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "tables/rcross.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "platform/exceptions.h"

#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmTrigger::TfrmTrigger(QObject *owner)
    : TdvModuleForm(owner, otTrigger, QStringLiteral("TRIGGER"))
{
    CreateControls();
}

void TfrmTrigger::CreateControls()
{
    setObjectName(QStringLiteral("frmTrigger"));
    qryTrigger = CreateQuery("qryTrigger");
    qryTable = CreateQuery("qryTable");
    TextQuery = qryTrigger;
    TableQuery = qryTable;

    CreateCommands();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = CreateCommandBar();
    btnCompile = AddCommandButton(tolCmd, "btnCompile", actCompile);
    btnDelete = AddCommandButton(tolCmd, "btnDelete", actDelete);
    btnRollback = AddCommandButton(tolCmd, "btnRollback", actRefresh);
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
    layout->addWidget(tolCmd);
    layout->addWidget(CreateNamePanel(this));

    // The splitter holds the whole tab widget, so the error list stays visible under either tab.
    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    pagObject = new QTabWidget(spl1);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    tabSource = new QWidget(pagObject);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    auto *sourceLayout = new QVBoxLayout(tabSource);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    CreateSourceControls(tabSource);
    sourceLayout->addWidget(txtSource);
    pagObject->addTab(tabSource, QStringLiteral("ソース"));
    fraCross = new TfraCross(this);
    tabCross = AddFramePage("tabCross", QStringLiteral("依存関係"), fraCross);
    spl1->addWidget(pagObject);
    spl1->addWidget(lstError);
    spl1->setStretchFactor(0, 1);
    layout->addWidget(spl1, 1);
    connect(pagObject, &QTabWidget::currentChanged, this,
            [this](int index) { PageChanged(index); });

    mnuObject = new QMenu(QStringLiteral("TRIGGER(&O)"), this);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    mnuObject->addAction(actCompile);
    mnuObject->addAction(actDelete);

    InstallShortcuts({actCompile, actDelete, actRefresh, actExit});
}

// --- Opening --------------------------------------------------------------------------------

TfrmTrigger *TfrmTrigger::Create(TfrmObject *owner, const QString &parentTable, int page,
                                 const QString &name, const QString &schema,
                                 const QString &database)
{
    return OpenEditor<TfrmTrigger>(
        owner, QStringLiteral("TRIGGER"), database, schema, name,
        [owner] { return new TfrmTrigger(owner); },
        [=](TfrmTrigger *form) {
            form->ParentTable = parentTable;
            // ParentTable is assigned before OpenModule, so it is already in place for any load
            // the opening performs. Start page 3 opens the dependencies, any other value the
            // source; the initial size is 720×500.
            form->OpenModule(QSize(720, 500), 11200, name, schema, database,
                             page == 3 ? form->tabCross : form->tabSource);
        });
}

void TfrmTrigger::CreateScript(TfrmObject *owner, const QString &headerName,
                               const QString &headerSchema, QIODevice *stream, const QString &name,
                               const QString &schema, const QString &database)
{
    // Same guard as the procedure editor: without an owner holding a data module, the silent
    // EAbort ends script mode.
    if (!owner || !owner->DataModule)
        throw EAbort();
    (new TfrmTrigger(owner))->WriteScript(stream, headerName, headerSchema, name, schema, database);
}

// --- State ------------------------------------------------------------------------------------

void TfrmTrigger::ChangedIsNew()
{
    ShowCaptions({tabCross});
    TdvForm::ChangedIsNew();
    UpdateActions();
}

void TfrmTrigger::UpdateActions()
{
    // Compile is enabled on the source tab, or whenever unsaved changes exist; on the dependency
    // tab with no changes it is disabled.
    actCompile->setEnabled(Changed() || pagObject->currentWidget() == tabSource);
    actDelete->setEnabled(!IsNew());
}

QStringList TfrmTrigger::TemplateLines() const
{
    // Example: schema dbo and name T1 give "CREATE TRIGGER [dbo].[T1]" and "ON [dbo].[…]", the
    // second naming a placeholder table the user must replace.
    return {QStringLiteral("CREATE TRIGGER ") + BracketName(Schema()) + u'.' + BracketName(Name()),
            QStringLiteral("ON ") + BracketName(Schema()) + u'.'
                + BracketName(QStringLiteral("/*参照先テーブル*/"))};
}

// --- Pages ------------------------------------------------------------------------------------

void TfrmTrigger::LoadPage(bool dropScript)
{
    TWaitCursor wait;
    m_loading = true;
    const auto loaded = qScopeGuard([this] {
        m_loading = false;
        UpdateActions();
    });
    txtSource->clear();
    QStringList lines;
    if (dropScript)
        MakeDropScript(lines);
    else
        MakeCreateScript(lines);
    FillEditor(lines);
    // The changed flag is cleared before the new-trigger lines are written, so whatever state
    // SetSourceLines leaves behind is kept.
    SetChanged(false);
    // Only for a new trigger opened from a table; without a parent table the editor keeps whatever
    // FillEditor loaded.
    if (IsNew() && !ParentTable.isEmpty()) {
        // A new trigger of a known table starts with its CREATE and ON lines.
        SetSourceLines(
            {QStringLiteral("CREATE TRIGGER ") + QualifySchema(Schema()) + BracketName(Name()),
             QStringLiteral("ON ") + QualifySchema(Schema()) + BracketName(ParentTable)});
    }
    // Dependencies are fetched only while their tab is current.
    if (pagObject->currentWidget() == tabCross)
        fraCross->ShowDependencies(Database(), Schema(), Name());
}

// --- Compile ----------------------------------------------------------------------------------

void TfrmTrigger::DoCompile()
{
    PrepareCompile();
    // From the dependency tab the script is empty, so ScriptIsEmpty decides whether the compile
    // stops here.
    const QStringList script
        = pagObject->currentWidget() == tabSource ? SourceLines() : QStringList();
    if (ScriptIsEmpty(script))
        return;
    CompileSource(script);
}
