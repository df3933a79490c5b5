/*
 * The shared base of the object definition windows, with helpers for their catalog SQL and
 * quoting. The form builds its frame from the commands that CreateCommands made, so that call must
 * come before CreateFrame. Drop-down lists and catalog reads go through Browser(), and each gives
 * an empty result or an error when no connection window is present. A generated script moves
 * through RunScript, which shows the preview, saves the source of an existing object, runs the
 * batches and waits for the execution window. GuardPages and ShowPageQuietly share m_page, the
 * last accepted page, and m_paging, which turns the page guard off.
 */
#include "dvdefform.h"

#include "rstorage.h"

#include "mainwin/dvscriptfile.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/fprint.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIODevice>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The copy is needed because replace works in place and `part` is const. For example, "dbo" gives
// "[dbo]" and "x]y" gives "[x]]y]".
QString Bracketed(const QString &part)
{
    QString text = part;
    return u'[' + text.replace(u']', QStringLiteral("]]")) + u']';
}

// Runs handlers for events of one control.
class TControlHook : public QObject
{
public:
    // The hook is a child of the control, so it is deleted with it. A key of 0 means the handler
    // runs on focus loss; any other value is a Qt key code to catch.
    TControlHook(QWidget *control, int key, std::function<void()> handler)
        : QObject(control)
        , m_key(key)
        , m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    // A focus loss is passed on, and it is ignored when another window was activated or a popup
    // took the focus. A matching key press is used up here, so the control never sees it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_key == 0 && event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_handler();
        } else if (m_key != 0 && event->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(event)->key() == m_key) {
            m_handler();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_key;
    std::function<void()> m_handler;
};

// The unit of work around a statement run on its own; errors of both are ignored.
void CommitOpenTransaction(TdvSQLConnection *connection)
{
    // Only Exception is caught, so any other exception type still propagates. The commit uses the
    // connection's own TransDesc.
    try {
        if (connection->inTransaction())
            connection->commit(connection->TransDesc);
    } catch (const Exception &) {
    }
}

void StartAutoTransaction(TdvSQLConnection *connection)
{
    // A new transaction starts only with the AutoTran option on and none already open.
    try {
        if (AppOption.AutoTran && !connection->inTransaction())
            connection->startTransaction(connection->TransDesc);
    } catch (const Exception &) {
    }
}

} // namespace

QString KeyColumnsSQL(int serverVersion)
{
    // Below version 9 the old system tables are read and ordered by keyno. From 9 on, the sys
    // views are read with included columns left out. Both forms find the table through quotename
    // of owner and name, so names that contain dots or brackets still resolve.
    if (serverVersion < 9)
        return QStringLiteral(
            "select b.name from sysindexes a, syscolumns b, sysindexkeys c where a.id = c.id "
            "and a.indid = c.indid and b.id = c.id and b.colid = c.colid and b.id = "
            "object_id(quotename(:OWNER) + '.' + quotename(:TABLENAME)) and a.name = :IDXNAME "
            "order by c.keyno");
    return QStringLiteral(
        "select b.name from sys.index_columns a, sys.columns b, sys.indexes c where "
        "a.object_id = b.object_id and a.column_id = b.column_id and a.object_id = c.object_id "
        "and a.index_id = c.index_id and a.object_id = object_id(quotename(:OWNER) + '.' + "
        "quotename(:TABLENAME)) and c.name = :IDXNAME and a.is_included_column = 0 order by "
        "a.key_ordinal");
}

QString IncludedColumnsSQL()
{
    return QStringLiteral(
        "select b.name from sys.index_columns a, sys.columns b, sys.indexes c where "
        "a.object_id = b.object_id and a.column_id = b.column_id and a.object_id = c.object_id "
        "and a.index_id = c.index_id and a.object_id = object_id(quotename(:OWNER) + '.' + "
        "quotename(:TABLENAME)) and c.name = :IDXNAME and a.is_included_column = 1 order by "
        "a.index_column_id");
}

// This statement binds :NAME rather than :TABLENAME.
QString TableColumnsSQL()
{
    return QStringLiteral("select name from syscolumns where id = object_id(quotename(:OWNER) "
                          "+ '.' + quotename(:NAME)) order by colorder");
}

QString ConstraintColumnsSQL()
{
    return QStringLiteral("select COLUMN_NAME from INFORMATION_SCHEMA.KEY_COLUMN_USAGE where "
                          "CONSTRAINT_SCHEMA = :OWNER and CONSTRAINT_NAME = :NAME order by "
                          "ORDINAL_POSITION");
}

QStringList ListItems(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

QString BracketedList(const QStringList &names)
{
    QStringList bracketed;
    for (const QString &name : names)
        bracketed << BracketName(name);
    return bracketed.join(QStringLiteral(", "));
}

// For example, the parts "dbo" and "a]b" become "[dbo].[a]]b]" before QuoteLiteral and the N
// prefix are applied.
QString ObjectNameLiteral(const QStringList &parts)
{
    QStringList bracketed;
    for (const QString &part : parts)
        bracketed << Bracketed(part);
    return u'N' + QuoteLiteral(bracketed.join(u'.'));
}

TdvDefForm::TdvDefForm(QObject *owner, const QString &kind, const QString &layoutName)
    : TdvForm(owner)
    , Kind(kind)
    , LayoutName(layoutName)
{}

void TdvDefForm::CreateCommands()
{
    // The numbers are image indexes in the main image list. Compile and Reload get this form, and
    // AddAction wraps each handler in Guarded.
    actCompile = AddAction("actCompile", QStringLiteral("作成(&C)"), 15, [this] { Compile(this); });
    actDelete
        = AddAction("actDelete", QStringLiteral("削除(&D)"), 41, [this] { actDeleteExecute(); });
    actRefresh = AddAction("actRefresh", QStringLiteral("戻す(&R)"), 16, [this] { Reload(this); });
    actExit = AddAction("actExit", QStringLiteral("終了(&X)"), 42, [this] { actExitExecute(); });
}

void TdvDefForm::actExitExecute()
{
    Frame()->close();
}

QVBoxLayout *TdvDefForm::CreateFrame(const QList<QAction *> &commands)
{
    // With no margins or spacing, the tool bar, name panel and pages sit edge to edge.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = CreateCommandBar();
    for (QAction *command : commands) {
        // The button name drops the first three characters of the action name, so "actCompile"
        // gives "btnCompile".
        const QByteArray name = "btn" + command->objectName().mid(3).toLatin1();
        QToolButton *button = AddCommandButton(tolCmd, name.constData(), command);
        // A command that has a menu opens it on a plain click rather than through a separate
        // arrow.
        if (command->menu())
            button->setPopupMode(QToolButton::InstantPopup);
    }
    layout->addWidget(tolCmd);

    pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    cmbDatabase = EditCombo(pnlName, "cmbDatabase", 140);
    cmbSchema = EditCombo(pnlName, "cmbSchema", 140);
    txtName = new TdvStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setMinimumWidth(220);
    QHBoxLayout *row = LabelledRow(pnlName, {{QStringLiteral("データベース"), cmbDatabase},
                                             {QStringLiteral("所有者"), cmbSchema},
                                             {QStringLiteral("名前"), txtName}});
    // The name field gets the same stretch factor as the stretch that closes the row, so the two
    // share the spare width.
    row->setStretchFactor(txtName, 1);
    row->setContentsMargins(4, 2, 4, 2);
    pnlName->setLayout(row);
    layout->addWidget(pnlName);

    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    tabDefine = new QWidget(pagObject);
    tabDefine->setObjectName(QStringLiteral("tabDefine"));
    pagObject->addTab(tabDefine, QStringLiteral("定義情報"));
    // A stretch of 1 gives the pages all the height that is left.
    layout->addWidget(pagObject, 1);

    qrySQL = CreateQuery("qrySQL");
    FillOnDropDown(cmbDatabase, [this] { return DatabaseNames(); });
    // The database text is read each time the list drops down, so a newly chosen database changes
    // the schemas on the next drop.
    FillOnDropDown(cmbSchema, [this] { return SchemaNames(cmbDatabase->Text()); });
    // The layout is installed on the definition page, and callers add their controls to it.
    return new QVBoxLayout(tabDefine);
}

QHBoxLayout *TdvDefForm::LabelledRow(QWidget *parent, const QList<QPair<QString, QWidget *>> &items)
{
    auto *row = new QHBoxLayout;
    for (const auto &[caption, control] : items) {
        if (!caption.isEmpty())
            row->addWidget(new QLabel(caption, parent));
        row->addWidget(control);
    }
    row->addStretch(1);
    return row;
}

TdvDropDownComboBox *TdvDefForm::EditCombo(QWidget *parent, const char *name, int width)
{
    auto *combo = new TdvDropDownComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(20);
    combo->setMinimumWidth(width);
    return combo;
}

QToolButton *TdvDefForm::ListButton(QWidget *parent, const char *name, const QString &caption,
                                    int image, int width)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setIcon(TfrmMain::imgMain(image));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedWidth(width);
    return button;
}

void TdvDefForm::FillOnDropDown(TdvDropDownComboBox *combo,
                                const std::function<QStringList()> &names)
{
    // Guarded turns a failed catalog read during the drop-down into a message. The names function
    // is copied into the closure.
    combo->OnDropDown = Guarded([combo, names] { ReplaceComboItems(combo, names()); });
}

// Without a connection window these lists stay empty, so the drop-down opens with nothing in it.
QStringList TdvDefForm::DatabaseNames() const
{
    QStringList names;
    if (Browser())
        Browser()->GetDatabaseList(names);
    return names;
}

QStringList TdvDefForm::SchemaNames(const QString &database) const
{
    QStringList names;
    if (Browser())
        Browser()->GetUserList(names, database, false);
    return names;
}

QStringList TdvDefForm::TableNames(const QString &database, const QString &owner) const
{
    QStringList names;
    if (Browser())
        Browser()->GetObjectNameList(names, database, QStringLiteral("TABLE"), owner);
    return names;
}

QString TdvDefForm::CaptionKey(const QString &kind, const TfrmObject *browser,
                               const QString &database, const QString &schema, const QString &name)
{
    // For example, "INDEX", "db", "dbo" and "ix" on host "srv" with database "main" give "INDEX -
    // db.dbo.ix @ srv.main". Without a data module the part from " @ " on is left out.
    QString key = kind + QStringLiteral(" - ") + database + u'.' + schema + u'.' + name;
    if (browser && browser->DataModule)
        key += QStringLiteral(" @ ") + browser->DataModule->GetHostName() + u'.'
               + browser->DataModule->GetDataBase();
    return key;
}

void TdvDefForm::ShowCaptions(const QString &database, const QString &schema, const QString &name)
{
    if (IsNew()) {
        setWindowTitle(Kind + QStringLiteral(" - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
        return;
    }
    // Without a connection window the caption falls back to schema.name.
    const QString object
        = Browser() ? Browser()->MakeConnCaption(schema, name, true) : schema + u'.' + name;
    setWindowTitle(Kind + QStringLiteral(" - ") + database + u'.' + object);
    SetTaskCaption(name);
}

QAction *TdvDefForm::AddAction(const char *name, const QString &caption, int image,
                               const std::function<void()> &handler)
{
    auto *action = new QAction(TfrmMain::imgMain(image), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    // The action is a child of the form, and its handler is wrapped so that exceptions become
    // messages.
    connect(action, &QAction::triggered, this, Guarded(handler));
    return action;
}

void TdvDefForm::LoadLayout()
{
    LoadFrameLayout(LayoutName);
}

void TdvDefForm::SaveLayout()
{
    SaveFrameLayout(LayoutName);
}

void TdvDefForm::GuardPages(QTabWidget *pages, const std::function<void()> &changed)
{
    // m_page is the last accepted page, which the guard restores when a change of page is refused.
    m_page = pages->currentIndex();
    // currentChanged fires after the tab has already changed. The old page is therefore put back
    // before the question, and a signal blocker keeps this handler from running again.
    connect(pages, &QTabWidget::currentChanged, this, [this, pages, changed](int target) {
        // Set while ShowPageQuietly runs, so a page shown by code skips the question and
        // `changed`.
        if (m_paging)
            return;
        try {
            if (Changed()) {
                // The page that is left stays in front while the question is open.
                {
                    const QSignalBlocker blocker(pages);
                    pages->setCurrentIndex(m_page);
                }
                const int answer
                    = ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                                     MB_ICONQUESTION | MB_YESNOCANCEL);
                // On Cancel the old page stays and m_page is left as it was.
                if (answer == IDCANCEL)
                    return;
                if (answer == IDYES)
                    Compile(this);
                else
                    SetChanged(false);
                // If the window still counts as changed after Yes, the old page stays.
                if (Changed())
                    return;
                const QSignalBlocker blocker(pages);
                pages->setCurrentIndex(target);
            }
            // This point is reached directly for an unchanged window, or after the question once
            // the window is unchanged.
            m_page = target;
            changed();
        } catch (const std::exception &error) {
            ShowExceptionMessage(error);
        }
    });
}

void TdvDefForm::ShowPageQuietly(QWidget *page)
{
    // This works on PageControl and does nothing for a page that is not in it.
    auto *pages = PageControl;
    if (!pages || pages->indexOf(page) < 0)
        return;
    m_paging = true;
    // The scope guard clears m_paging even if the page switch throws.
    const auto restore = qScopeGuard([this] { m_paging = false; });
    pages->setCurrentWidget(page);
    // Updating m_page lets a later guarded change restore this page.
    m_page = pages->currentIndex();
}

void TdvDefForm::OpenCatalog(TdvSQLQuery *query, const QString &database, const QString &statement,
                             const TCatalogParams &params) const
{
    TfrmObject *browser = Browser();
    if (!browser)
        throw Exception(QStringLiteral("データベースに接続されていません。"));
    // Closing first lets the same query object be opened again. The "use" statement of the
    // database is put in front of the catalog text.
    query->close();
    query->setParamCheck(true);
    query->setSQL(browser->UseDatabaseSQL(database) + statement);
    for (const auto &[name, value] : params)
        query->paramByName(name).setAsString(value);
    query->open();
}

QStringList TdvDefForm::ReadNames(TdvSQLQuery *query, const QString &database,
                                  const QString &statement, const TCatalogParams &params) const
{
    TWaitCursor wait;
    // The query is closed when the read ends, also when the open or the read throws.
    const auto closer = qScopeGuard([query] { query->close(); });
    OpenCatalog(query, database, statement, params);
    QStringList names;
    while (!query->eof()) {
        names << query->field(0).asString();
        query->next();
    }
    return names;
}

void TdvDefForm::AddUseLines(QStringList &lines, const QString &database) const
{
    // With a blank database or no connection window, no "use" block is added.
    if (database.trimmed().isEmpty() || !Browser())
        return;
    if (ScriptMode) {
        switch (ScriptOption.Database) {
        case 0:
            break;
        case 1:
            // For example, with option 1 and the connection on "sales", the database " sales "
            // adds nothing, while "hr" adds "use" and "go".
            if (Browser()->DataModule && database.trimmed() == Browser()->DataModule->GetDataBase())
                return;
            break;
        default:
            return;
        }
    }
    // The "go" line ends the "use" statement's batch, so the script that follows runs in that
    // database.
    lines << Browser()->UseDatabaseSQL(database).trimmed() << QStringLiteral("go");
}

void TdvDefForm::CheckNameAndSchema()
{
    // The name is checked first, and Refuse throws, so only the first failing check is reported.
    ExitActiveControl();
    if (txtName->IsEmpty())
        Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
    if (cmbSchema->IsEmpty())
        Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
}

bool TdvDefForm::RunScript(QStringList &lines, const QString &previewDatabase,
                           const std::function<void()> &reload, bool commitFirst,
                           QStringList *shown, int *failedBatches)
{
    // A script of only blanks counts as empty. The object then stops being new and is reloaded
    // even though nothing ran.
    if (TrimBlanks(lines.join(u'\n')).isEmpty()) {
        ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), MB_ICONWARNING);
        SetIsNew(false);
        reload();
        return false;
    }
    const bool started = shown ? TfrmDDLPreview::Preview(lines, *shown, previewDatabase,
                                                         txtName->text(), cmbSchema->Text())
                               : TfrmDDLPreview::Preview(lines, previewDatabase, txtName->text(),
                                                         cmbSchema->Text());
    if (!started)
        return false;
    TfrmObject *browser = Browser();
    if (!browser)
        throw Exception(QStringLiteral("データベースに接続されていません。"));
    // The source before the change is saved only for an existing object, keyed by the window's
    // image index.
    if (!IsNew())
        browser->SaveSourceBefore(cmbDatabase->Text(), cmbSchema->Text(), ImageIndex(),
                                  txtName->text());
    if (commitFirst)
        CommitOpenTransaction(browser->DataModule->Connection);
    // WaitClosed runs both after a normal run and when Execute throws.
    const auto wait = qScopeGuard([] { TfrmDDLExec::WaitClosed(); });
    // -1 is set before Execute, so when Execute throws the caller is left with -1.
    if (failedBatches)
        *failedBatches = -1;
    const int failed =
        shown ? TfrmDDLExec::Execute(browser, lines, *shown) : TfrmDDLExec::Execute(browser, lines);
    if (failedBatches)
        *failedBatches = failed;
    return true;
}

void TdvDefForm::DeleteObject(const QString &database, const QString &statement, bool ownUnitOfWork)
{
    // For a new object the method returns before the question. Any answer other than Yes also ends
    // it.
    if (IsNew()
        || ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                          MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2)
               != IDYES)
        return;
    {
        // The wait cursor ends with this block, before the message box appears.
        TWaitCursor wait;
        TdvSQLConnection *connection = Browser()->DataModule->Connection;
        if (ownUnitOfWork)
            CommitOpenTransaction(connection);
        Browser()->ExecSQL(Browser()->UseDatabaseSQL(database) + statement);
        if (ownUnitOfWork)
            StartAutoTransaction(connection);
    }
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
    // The changed flag is cleared before the close, so the closing window does not count as
    // changed.
    SetChanged(false);
    Frame()->close();
}

void TdvDefForm::SaveSourceAfter(const QString &database, const QString &schema,
                                 const QString &name)
{
    if (Browser())
        Browser()->SaveSourceAfter(database, schema, ImageIndex(), name);
}

std::function<void()> TdvDefForm::Guarded(const std::function<void()> &handler)
{
    // The handler is copied into the closure. Only exceptions derived from std::exception are
    // caught.
    return [handler] {
        try {
            handler();
        } catch (const std::exception &error) {
            ShowExceptionMessage(error);
        }
    };
}

void TdvDefForm::OnExit(QWidget *control, const std::function<void()> &handler)
{
    // For a combo box, choosing an item runs the handler without waiting for focus loss, so one
    // choice may run it twice: on activation and again on focus loss.
    new TControlHook(control, 0, Guarded(handler));
    if (auto *combo = qobject_cast<QComboBox *>(control))
        connect(combo, &QComboBox::activated, this, Guarded(handler));
}

void TdvDefForm::OnKey(QWidget *control, int key, const std::function<void()> &handler)
{
    // Each call adds another hook, so one control can have handlers for several keys.
    new TControlHook(control, key, Guarded(handler));
}

bool TdvDefForm::AskRevert() const
{
    // When the window is unchanged, no question is shown.
    return !Changed()
           || ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                             MB_ICONQUESTION | MB_YESNO)
                  == IDYES;
}

void TdvDefForm::Refuse(const QString &message, QWidget *focus)
{
    ShowMessageBox(message, MB_ICONWARNING);
    // A disabled control does not get the focus, but the abort still follows.
    if (focus && focus->isEnabled())
        focus->setFocus();
    throw EAbort();
}

void TdvDefForm::NotFound() const
{
    // In script mode there is no message, but the run still aborts.
    if (!ScriptMode)
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
    throw EAbort();
}

void TdvDefForm::WriteScript(QStringList lines, QIODevice *stream)
{
    WriteScriptLines(std::move(lines), stream);
}

void TdvDefForm::PrintScript(const QString &title, const QStringList &lines)
{
    // The lambda takes `lines` by reference, which stays valid only while PrintScript runs. The
    // scope guard pairs EndPrint with BeginPrint even if printing throws.
    TfrmPrint::ExecutePrint(title, [&] {
        TfrmPrint::BeginPrint();
        const auto end = qScopeGuard([] { TfrmPrint::EndPrint(); });
        TfrmPrint::PrintText(title, lines, true);
    });
}

void TdvDefForm::SaveScriptFile(const QString &schema, const QString &name,
                                const QStringList &lines)
{
    // For example, FileDir "C:/work/" with "dbo" and "T" proposes "C:/work/dbo.T.sql".
    const QString proposed
        = QDir(AppOption.FileDir).filePath(schema + u'.' + name + QStringLiteral(".sql"));
    const QString fileName = AskScriptFileName(this, QStringLiteral("ファイル保存"), proposed);
    // An empty file name means the dialog was cancelled, so nothing is written and FileDir stays
    // as it was.
    if (fileName.isEmpty())
        return;
    WriteScriptFile(fileName, lines);
    ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION);
    // The folder is stored with a trailing "/", the same form as the proposed path is built from.
    AppOption.FileDir = QFileInfo(fileName).absolutePath() + u'/';
}

void TdvDefForm::Quietly(const QList<QObject *> &blocked, const std::function<void()> &step)
{
    // Each blocker lives until the function ends, so signals stay blocked through `step`, even
    // when it throws, and the earlier state comes back afterwards.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject *object : blocked)
        blockers.push_back(std::make_unique<QSignalBlocker>(object));
    step();
}
