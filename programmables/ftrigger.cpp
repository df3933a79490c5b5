#include "ftrigger.h"

#include "dvframe.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"
#include "tables/rcross.h"

#include "controls/dvcontrols.h"
#include "core/dsqlserver.h"
#include "controls/dvhelp.h"
#include "controls/dvmemo.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmTrigger::TfrmTrigger(QObject *owner)
    : TdvModuleForm(owner, otTrigger)
{
    CreateControls();
}

void TfrmTrigger::CreateControls()
{
    setObjectName(QStringLiteral("frmTrigger"));
    qryTrigger = new TdvSQLQuery(this);
    qryTrigger->setObjectName(QStringLiteral("qryTrigger"));
    qryTable = new TdvSQLQuery(this);
    qryTable->setObjectName(QStringLiteral("qryTable"));
    TextQuery = qryTrigger;
    TableQuery = qryTable;

    actCompile = CreateAction("actCompile", QStringLiteral("作成(&C)"),
                              QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。|"
                                             "現在の設定値を元にオブジェクトを作成・修正します。"),
                              15);
    actDelete = CreateAction(
        "actDelete", QStringLiteral("削除(&D)"),
        QStringLiteral("オブジェクトを削除します。|オブジェクトを削除します。"), 41);
    actRefresh = CreateAction(
        "actRefresh", QStringLiteral("戻す(&R)"),
        QStringLiteral("表示中の情報を変更前の状態に戻します。|表示中の情報を変更前の状態に戻します。"),
        16);
    actExit = CreateAction("actExit", QStringLiteral("終了(&X)"),
                           QStringLiteral("画面を閉じます。|画面を閉じます。"), 42);
    dvframe::SetGuardedHandler(actCompile, [this] { Compile(actCompile); });
    dvframe::SetGuardedHandler(actDelete, [this] {
        const auto update = qScopeGuard([this] { UpdateActions(); });
        actDeleteExecute();
    });
    dvframe::SetGuardedHandler(actRefresh, [this] { Reload(actRefresh); });
    dvframe::SetGuardedHandler(actExit, [this] { actExitExecute(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    btnCompile = AddCommandButton(tolCmd, "btnCompile", actCompile);
    btnDelete = AddCommandButton(tolCmd, "btnDelete", actDelete);
    btnRollback = AddCommandButton(tolCmd, "btnRollback", actRefresh);
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
    layout->addWidget(tolCmd);
    layout->addWidget(CreateNamePanel(this));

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
    tabCross = new QWidget(pagObject);
    tabCross->setObjectName(QStringLiteral("tabCross"));
    auto *crossLayout = new QVBoxLayout(tabCross);
    crossLayout->setContentsMargins(0, 0, 0, 0);
    fraCross = new TfraCross(this);
    fraCross->setParent(tabCross);
    crossLayout->addWidget(fraCross);
    pagObject->addTab(tabSource, QStringLiteral("ソース"));
    pagObject->addTab(tabCross, QStringLiteral("依存関係"));
    spl1->addWidget(pagObject);
    spl1->addWidget(lstError);
    spl1->setStretchFactor(0, 1);
    layout->addWidget(spl1, 1);
    connect(pagObject, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });

    mnuObject = new QMenu(QStringLiteral("TRIGGER(&O)"));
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
    if (!owner || !owner->DataModule)
        throw EAbort();
    const QString key = WindowKey(owner, QStringLiteral("TRIGGER"), database, schema, name);
    if (frmMain && frmMain->FindChildForm<TfrmTrigger>(key, true))
        throw EAbort();
    auto *form = new TfrmTrigger(owner);
    try {
        form->Open(parentTable, page, name, schema, database);
    } catch (...) {
        form->Discard();
        throw;
    }
    dvframe::ShowInFront(form);
    return form;
}

void TfrmTrigger::Open(const QString &parentTable, int page, const QString &name,
                       const QString &schema, const QString &database)
{
    dvframe::PlaceInMainWindow(this, 720, 500);
    Setup();
    CreateTaskButton();
    SetImageIndex(otTrigger);
    SetHelpContext(this, 11200);
    MergeMenu(mnuObject);

    m_loading = true;
    cmbDatabase->SetText(database);
    cmbSchema->SetText(schema);
    txtName->setText(name);
    m_loading = false;
    HideErrorList(true);
    ErrorListHeight = 0;
    ParentTable = parentTable;
    SelectPage(page == 3 ? tabCross : tabSource);
    SetIsNew(name.isEmpty());
    LoadPage(false);
}

void TfrmTrigger::CreateScript(TfrmObject *owner, const QString &headerName,
                               const QString &headerSchema, QIODevice *stream, const QString &name,
                               const QString &schema, const QString &database)
{
    if (!owner || !owner->DataModule)
        throw EAbort();
    auto *form = new TfrmTrigger(owner);
    const auto discard = qScopeGuard([form] { form->Discard(); });
    form->Setup();
    form->SetImageIndex(otTrigger);
    form->cmbDatabase->SetText(database);
    form->cmbSchema->SetText(schema);
    form->txtName->setText(name);
    form->ScriptMode = true;
    form->SelectPage(form->tabSource);
    form->ScriptSchema = headerSchema;
    form->ScriptName = headerName;
    form->WriteScript(stream, [form](QStringList &lines) {
        if (ScriptOption.Drop)
            form->MakeDropScript(lines);
        else
            form->MakeCreateScript(lines);
    });
    throw EAbort();
}

// --- State ------------------------------------------------------------------------------------

void TfrmTrigger::ChangedIsNew()
{
    if (IsNew()) {
        setWindowTitle(QStringLiteral("TRIGGER - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else {
        setWindowTitle(QStringLiteral("TRIGGER - ") + Database() + u'.'
                       + Browser()->MakeConnCaption(Schema(), Name(), true));
        SetTaskCaption(Name());
    }
    pnlName->setEnabled(IsNew());
    pagObject->setTabVisible(pagObject->indexOf(tabCross), !IsNew());
    if (IsNew())
        txtName->setFocus();
    TdvForm::ChangedIsNew();
    UpdateActions();
}

void TfrmTrigger::UpdateActions()
{
    actCompile->setEnabled(Changed() || pagObject->currentWidget() == tabSource);
    actDelete->setEnabled(!IsNew());
}

QStringList TfrmTrigger::TemplateLines() const
{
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
    SetSourceLines(lines);
    txtSource->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    txtSource->setCursorPosition(0, 0);
    txtSource->ensureLineVisible(0);
    SetChanged(false);
    if (IsNew() && !ParentTable.isEmpty()) {
        // A new trigger of a known table starts with its CREATE and ON lines.
        SetSourceLines({QStringLiteral("CREATE TRIGGER ") + QualifySchema(Schema())
                            + BracketName(Name()),
                        QStringLiteral("ON ") + QualifySchema(Schema()) + BracketName(ParentTable)});
    }
    if (pagObject->currentWidget() == tabCross)
        fraCross->ShowDependencies(Database(), Schema(), Name());
}

// --- Compile ----------------------------------------------------------------------------------

void TfrmTrigger::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    try {
        DoCompile();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowExceptionMessage(e);
    }
    UpdateActions();
}

void TfrmTrigger::DoCompile()
{
    PrepareCompile();
    const QStringList script
        = pagObject->currentWidget() == tabSource ? SourceLines() : QStringList();
    if (ScriptIsEmpty(script))
        return;
    CompileSource(script);
}

// --- Commands ---------------------------------------------------------------------------------

void TfrmTrigger::actDeleteExecute()
{
    if (!actDelete->isEnabled())
        return;
    if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    {
        TWaitCursor wait;
        Browser()->ExecSQL(Browser()->UseDatabaseSQL(Database()) + QStringLiteral("drop trigger ")
                           + BracketName(Schema()) + u'.' + BracketName(Name()));
    }
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
    SetChanged(false);
    Frame()->close();
}

void TfrmTrigger::actExitExecute()
{
    Frame()->close();
}

// --- Layout -----------------------------------------------------------------------------------

void TfrmTrigger::LoadLayout()
{
    dvframe::LoadFrameSize(this, QStringLiteral("TRIGGER"));
}

void TfrmTrigger::SaveLayout()
{
    dvframe::SaveFrameSize(this, QStringLiteral("TRIGGER"));
}
