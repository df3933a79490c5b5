/*
 * Provides the edit window of a server module (a procedure, function or trigger) and the text
 * services it uses. It reads the module's definition from the server, replaces its CREATE header
 * with the names currently shown, and compiles the editor's script inside a transaction or a save
 * point. Compile errors appear in a list whose items jump to the matching editor line. The name
 * boxes, editor and error list must be built before OpenModule, which writes to them. m_loading
 * stops programmatic field changes from marking the window changed, and m_pageReverting stops
 * PageChanged from reacting to tab moves the code makes itself.
 */
#include "dvmodule.h"

#include "dvframe.h"

#include "mainwin/dvmessages.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvhelp.h"
#include "controls/dvlocalshortcuts.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvscripttext.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "platform/dbx/edatabaseerror.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Editor lines are joined with CRLF, and error messages are joined and split on it.
const QString CRLF = QStringLiteral("\r\n");
// The marker of the line the last jump went to.
constexpr int kErrorMarker = 1;

// The text upper-cased character by character, so that positions stay where they were.
QString UpperKeepingPositions(const QString &text)
{
    // Each character is upper-cased on its own, because a whole-string upper-casing can change the
    // length (ß becomes SS). That would shift the positions that RebuildHeader cuts at.
    QString upper = text;
    for (QChar &c : upper)
        c = c.toUpper();
    return upper;
}

// The first position of `word` at or after `from` that is code; 0 when there is none.
int FindCode(const QString &upper, const QString &word, int from)
{
    // Positions are 1-based and 0 means not found. Occurrences that IsBodyKeywordAt rejects are
    // skipped by searching again just behind them.
    int at = PosFrom(word, upper, from);
    while (at > 0 && !IsBodyKeywordAt(upper, word, at))
        at = PosFrom(word, upper, at + int(word.size()));
    return at;
}

// The end of a procedure's or function's header: the earliest of the candidates; a candidate
// that is no code moves the search behind it.
int FindHeaderEnd(const QString &upper, const QStringList &candidates, int from)
{
    // For example, if "(" is earliest at 30 but rejected, and "AS" is earliest behind it at 40 and
    // accepted, the result is 40.
    int q = from;
    while (q > 0) {
        int best = 0;
        QString word;
        for (const QString &candidate : candidates) {
            const int at = PosFrom(candidate, upper, q);
            if (at > 0 && (best == 0 || at < best)) {
                best = at;
                word = candidate;
            }
        }
        if (best == 0)
            return 0;
        if (IsBodyKeywordAt(upper, word, best))
            return best;
        q = best + int(word.size());
    }
    return 0;
}

// Blanks and control characters off both ends.
QString TrimControls(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Anything up to 0x20 is trimmed, which covers space, tab, CR, LF and the other C0 controls.
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

} // namespace

// --- TdvModuleCombo --------------------------------------------------------------------------

void TdvModuleCombo::showPopup()
{
    // The items are refilled before the list opens, so it shows current names. An error in the
    // refill is shown, and the popup still opens.
    if (OnDropDown)
        dvframe::Guarded(OnDropDown);
    TdvComboBox::showPopup();
}

// --- The text services -----------------------------------------------------------------------

namespace modulesource {

// The text from CREATE up to the header's end is replaced by header. For "CREATE PROCEDURE x.y AS
// select 1", p is 1 and AS is found at 22, so the result is header + "AS select 1".
QString RebuildHeader(const QString &text, uint8_t typeCode, const QString &header)
{
    const QString upper = UpperKeepingPositions(text);
    const int p = FindCode(upper, QStringLiteral("CREATE"), 1);
    if (p <= 0)
        return text;
    int e = 0;
    if (typeCode == otTrigger) {
        // A trigger's header ends at ON, where its table clause starts.
        e = FindCode(upper, QStringLiteral("ON"), p);
    } else {
        QStringList candidates = {QStringLiteral("("), QStringLiteral("@")};
        if (typeCode == otProcedure)
            candidates << QStringLiteral("AS") << QStringLiteral("WITH") << QStringLiteral("FOR");
        else
            candidates << QStringLiteral("RETURNS");
        e = FindHeaderEnd(upper, candidates, p);
    }
    // Without CREATE, or without an end after it, the text is returned unchanged.
    if (!(p < e))
        return text;
    return text.left(p - 1) + header + text.mid(e - 1);
}

QString CompileErrorText(const std::exception &error)
{
    // Server errors are preferred and client errors are used only when there are none. Server
    // messages with a line number get the prefix that ItemLine later reads.
    if (const auto *failure = dynamic_cast<const EDatabaseError *>(&error)) {
        QStringList server;
        QStringList client;
        for (const ServerMessage &m : failure->messages()) {
            if (!m.isError())
                continue;
            if (m.fromClient)
                client << m.text;
            else if (m.line > 0)
                server << QStringLiteral("行  %1: %2").arg(m.line).arg(m.text);
            else
                server << m.text;
        }
        const QStringList lines = server.isEmpty() ? client : server;
        if (!lines.isEmpty())
            return lines.join(CRLF);
    }
    // Other errors fall back to the library message, then to what().
    if (const auto *failure = dynamic_cast<const Exception *>(&error))
        return failure->message();
    return QString::fromUtf8(error.what());
}

// The characters from the fourth one up to the colon are read as a number. The result is 0 when
// there is no colon or the text is not a number.
int ItemLine(const QString &item)
{
    const int colon = int(item.indexOf(u':'));
    if (colon < 0)
        return 0;
    return CopyRange(item, 4, colon).trimmed().toInt();
}

// For example, with offset 10, an item whose line is 3 is rebuilt as its three-character prefix,
// then 13, then the text from the colon on. Items without a line number stay as they are.
QStringList ErrorItems(const QString &message, bool renumber, int offset)
{
    QStringList items = message.split(CRLF);
    if (!renumber)
        return items;
    for (QString &item : items) {
        const int n = ItemLine(item.trimmed());
        if (n == 0)
            continue;
        const QString trimmed = item.trimmed();
        item = (trimmed.left(3) + QString::number(n + offset) + trimmed.mid(trimmed.indexOf(u':')))
                   .trimmed();
    }
    return items;
}

} // namespace modulesource

// --- TdvModuleForm ---------------------------------------------------------------------------

const QString TdvModuleForm::CannotReadMessage = QStringLiteral("定義情報を読み込めませんでした。");
const QString TdvModuleForm::NoChangeMessage = QStringLiteral("変更箇所が見つかりませんでした。");
const QString TdvModuleForm::ChangedQuestion
    = QStringLiteral("情報が変更されています。コンパイルしますか？");
// The save point name used when a compile runs inside a transaction that is already open.
const QString TdvModuleForm::CompileSavePoint = QStringLiteral("dvs_compile");

TdvModuleForm::TdvModuleForm(QObject *owner, uint8_t typeCode, const QString &layoutName)
    : TdvForm(owner)
    , Kind(ObjectTypeName(typeCode))
    , LayoutName(layoutName)
    , m_typeCode(typeCode)
{
    // The query that code assist runs (see WMCodeAssist).
    qrySQL = CreateQuery("qrySQL");
}

QString TdvModuleForm::Database() const
{
    return cmbDatabase->Text();
}

QString TdvModuleForm::Schema() const
{
    return cmbSchema->Text();
}

QString TdvModuleForm::Name() const
{
    return txtName->text();
}

QString TdvModuleForm::WindowKey(TfrmObject *owner, const QString &kind, const QString &database,
                                 const QString &schema, const QString &name)
{
    // With no owner or no data module, the host and database parts are empty.
    TdmSQLServer *dm = owner ? owner->DataModule : nullptr;
    return kind + QStringLiteral(" - ") + database + u'.' + schema + u'.' + name
           + QStringLiteral(" @ ") + (dm ? dm->GetHostName() : QString()) + u'.'
           + (dm ? dm->GetDataBase() : QString());
}

// --- Building ----------------------------------------------------------------------------------

QAction *TdvModuleForm::CreateAction(const char *name, const QString &caption, const QString &hint,
                                     int image)
{
    return dvframe::CreateAction(this, name, caption, hint, image);
}

void TdvModuleForm::CreateCommands()
{
    actCompile = CreateAction("actCompile", QStringLiteral("作成(&C)"),
                              QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。|"
                                             "現在の設定値を元にオブジェクトを作成・修正します。"),
                              15);
    actDelete
        = CreateAction("actDelete", QStringLiteral("削除(&D)"),
                       QStringLiteral("オブジェクトを削除します。|オブジェクトを削除します。"), 41);
    actRefresh = CreateAction(
        "actRefresh", QStringLiteral("戻す(&R)"),
        QStringLiteral(
            "表示中の情報を変更前の状態に戻します。|表示中の情報を変更前の状態に戻します。"),
        16);
    actExit = CreateAction("actExit", QStringLiteral("終了(&X)"),
                           QStringLiteral("画面を閉じます。|画面を閉じます。"), 42);
    dvframe::SetGuardedHandler(actCompile, [this] { Compile(actCompile); });
    // The scope guard refreshes the actions after a delete, also when it throws or aborts.
    dvframe::SetGuardedHandler(actDelete, [this] {
        const auto update = qScopeGuard([this] { UpdateActions(); });
        actDeleteExecute();
    });
    dvframe::SetGuardedHandler(actRefresh, [this] { Reload(actRefresh); });
    dvframe::SetGuardedHandler(actExit, [this] { actExitExecute(); });
}

QWidget *TdvModuleForm::AddFramePage(const char *name, const QString &caption, QWidget *frame)
{
    auto *page = new QWidget(pagObject);
    page->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    frame->setParent(page);
    layout->addWidget(frame);
    pagObject->addTab(page, caption);
    return page;
}

// The database and schema boxes are editable with NoInsert, so typed text is not added to their
// lists. Any edit in the three boxes marks the window changed through SourceChanged.
QWidget *TdvModuleForm::CreateNamePanel(QWidget *parent)
{
    pnlName = new QWidget(parent);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *row = new QHBoxLayout(pnlName);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    cmbDatabase = new TdvModuleCombo(pnlName);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbSchema = new TdvModuleCombo(pnlName);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    txtName = new TdvStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    for (TdvModuleCombo *combo : {cmbDatabase, cmbSchema}) {
        combo->setEditable(true);
        combo->AutoSave = true;
        combo->setMinimumContentsLength(12);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    txtName->AutoSave = true;
    txtName->setMinimumWidth(180);
    const auto label = [this](const QString &text) {
        auto *caption = new QLabel(text, pnlName);
        return caption;
    };
    row->addWidget(label(QStringLiteral("データベース")));
    row->addWidget(cmbDatabase);
    row->addWidget(label(QStringLiteral("所有者")));
    row->addWidget(cmbSchema);
    row->addWidget(label(QStringLiteral("名前")));
    row->addWidget(txtName, 1);

    // Blocking signals keeps clear and addItems from firing editTextChanged, which would mark the
    // window changed. The typed text is put back after the refill.
    cmbDatabase->OnDropDown = [this] {
        QStringList names;
        Browser()->GetDatabaseList(names);
        const QString text = cmbDatabase->Text();
        const QSignalBlocker block(cmbDatabase);
        cmbDatabase->clear();
        cmbDatabase->addItems(names);
        cmbDatabase->SetText(text);
    };
    cmbSchema->OnDropDown = [this] {
        QStringList names;
        Browser()->GetUserList(names, Database(), false);
        const QString text = cmbSchema->Text();
        const QSignalBlocker block(cmbSchema);
        cmbSchema->clear();
        cmbSchema->addItems(names);
        cmbSchema->SetText(text);
    };
    connect(cmbDatabase, &QComboBox::editTextChanged, this, [this] { SourceChanged(); });
    connect(cmbSchema, &QComboBox::editTextChanged, this, [this] { SourceChanged(); });
    connect(txtName, &QLineEdit::textChanged, this, [this] { SourceChanged(); });
    // The form filters these boxes to see their focus-out (see eventFilter).
    for (QWidget *box : {static_cast<QWidget *>(cmbDatabase), static_cast<QWidget *>(cmbSchema),
                         static_cast<QWidget *>(txtName)})
        box->installEventFilter(this);
    return pnlName;
}

void TdvModuleForm::CreateSourceControls(QWidget *parent)
{
    txtSource = new TdvMemo(parent);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    // The error marker colours the whole background of the line a double click jumps to.
    txtSource->markerDefine(QsciScintilla::Background, kErrorMarker);
    txtSource->setMarkerBackgroundColor(QColor(255, 214, 214), kErrorMarker);
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { SourceChanged(); });
    lstError = new TdvListBox(parent);
    lstError->setObjectName(QStringLiteral("lstError"));
    connect(lstError, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        dvframe::Guarded([this, item] { lstErrorDblClick(lstError->row(item)); });
    });
}

void TdvModuleForm::InstallShortcuts(const QList<QAction *> &actions)
{
    actCompile->setShortcut(QKeySequence(Qt::Key_F5));
    new TdvLocalShortcuts(this, actions);
    // The actions are added to the form so their shortcuts, F5 for compile among them, work
    // anywhere in the window.
    for (QAction *action : actions)
        addAction(action);
}

void TdvModuleForm::UpdateActions() {}

void TdvModuleForm::SourceChanged()
{
    // Changes that the code itself makes while loading are not edits.
    if (m_loading)
        return;
    SetChanged(true);
    UpdateActions();
}

// --- Opening ----------------------------------------------------------------------------------

void TdvModuleForm::OpenModule(const QSize &client, int helpContext, const QString &name,
                               const QString &schema, const QString &database, QWidget *startPage)
{
    PlaceInMainWindow(client.width(), client.height());
    Setup();
    CreateTaskButton();
    SetImageIndex(m_typeCode);
    mnuObject->setTitle(Kind + QStringLiteral("(&O)"));
    SetHelpContext(this, helpContext);
    MergeMenu(mnuObject);

    // m_loading covers the field writes, so opening does not mark the window changed. An empty
    // name opens the window as a new module.
    m_loading = true;
    HideErrorList(true);
    ErrorListHeight = 0;
    cmbDatabase->SetText(database);
    cmbSchema->SetText(schema);
    txtName->setText(name);
    m_loading = false;
    SelectPage(startPage);
    SetIsNew(name.isEmpty());
    LoadPage();
}

void TdvModuleForm::ShowCaptions(const QList<QWidget *> &existingPages)
{
    if (IsNew()) {
        setWindowTitle(Kind + QStringLiteral(" - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else {
        setWindowTitle(Kind + QStringLiteral(" - ") + Database() + u'.'
                       + Browser()->MakeConnCaption(Schema(), Name(), true));
        SetTaskCaption(Name());
    }
    // The names can be edited only for a new module. Pages that need the module to exist on the
    // server are hidden for a new one.
    pnlName->setEnabled(IsNew());
    for (QWidget *page : existingPages)
        pagObject->setTabVisible(pagObject->indexOf(page), !IsNew());
    if (IsNew())
        txtName->setFocus();
}

void TdvModuleForm::FillEditor(const QStringList &lines)
{
    SetSourceLines(lines);
    // Emptying the undo buffer stops undo from going back past the loaded text.
    txtSource->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    txtSource->setCursorPosition(0, 0);
    txtSource->ensureLineVisible(0);
}

bool TdvModuleForm::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving a name box runs NameBoxExit, guarded. The event always passes on to TdvForm.
    if (event->type() == QEvent::FocusOut
        && (watched == cmbDatabase || watched == cmbSchema || watched == txtName)) {
        auto *box = static_cast<QWidget *>(watched);
        dvframe::Guarded([this, box] { NameBoxExit(box); });
    }
    return TdvForm::eventFilter(watched, event);
}

// --- Lines of the editor ------------------------------------------------------------------------

QStringList TdvModuleForm::SourceLines() const
{
    return SplitScriptLines({txtSource->text()});
}

void TdvModuleForm::SetSourceLines(const QStringList &lines)
{
    txtSource->setText(lines.join(CRLF));
}

// --- Reading ----------------------------------------------------------------------------------

QStringList TdvModuleForm::UseItem() const
{
    // In script mode, Database option 0 always writes USE, option 1 writes it only when the
    // database differs from the connection's current one, and any other option never writes it.
    // Outside script mode USE is always written. There is nothing to write when no USE text comes
    // back.
    bool write = true;
    if (ScriptMode) {
        switch (ScriptOption.Database) {
        case 0:
            write = true;
            break;
        case 1:
            write = Database().trimmed() != Browser()->DataModule->GetDataBase();
            break;
        default:
            write = false;
            break;
        }
    }
    const QString use = Browser()->UseDatabaseSQL(Database()).trimmed();
    if (!write || use.isEmpty())
        return {};
    return {use, QStringLiteral("go")};
}

QString TdvModuleForm::ReadModuleText()
{
    TfrmObject *browser = Browser();
    // The connection is switched to the module's database first.
    browser->ExecSQL(QStringLiteral("USE ") + BracketName(Database()));
    TWaitCursor wait;
    const QString use = browser->UseDatabaseSQL(Database());
    const QString target = QStringLiteral("object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
    TdvSQLQuery *query = TextQuery;
    const auto open = [&](const QString &statement, int row = 0) {
        query->close();
        query->clearParams();
        query->setParamCheck(true);
        query->setSQL(use + statement);
        query->paramByName(QStringLiteral("OWNER")).setAsString(Schema());
        query->paramByName(QStringLiteral("NAME")).setAsString(Name());
        if (row > 0)
            query->paramByName(QStringLiteral("ROW")).setAsInteger(row);
        query->open();
    };
    // The message is shown except in script mode with showInScriptMode false. The read always ends
    // with EAbort.
    const auto cannotRead = [this](bool showInScriptMode) {
        if (!ScriptMode || showInScriptMode)
            ShowMessageBox(CannotReadMessage, MB_ICONERROR);
        throw EAbort();
    };
    // The closer shuts whichever query is current on every way out; it follows the switch to
    // TableQuery below.
    struct CloseQuery
    {
        TdvSQLQuery *query;
        ~CloseQuery() { query->close(); }
    } closing{query};

    QString text;
    // From server version 9 the definition is read whole. Older servers keep it in syscomments
    // rows by colid.
    if (browser->ServerVersion >= 9) {
        // The text whole, as nvarchar.
        open(QStringLiteral("select definition from sys.sql_modules where object_id = ") + target);
        const bool found = !query->eof() && !query->field(0).isNull();
        // A trigger without text is not an error here; its parent table is still read below.
        if (!found && !IsTrigger())
            cannotRead(true);
        if (found)
            text = query->field(0).asString();
    } else {
        open(QStringLiteral("select max(colid) from syscomments where id = ") + target);
        const int rows
            = (query->eof() || query->field(0).isNull()) ? 0 : query->field(0).asInteger();
        if (rows == 0 && !IsTrigger())
            cannotRead(true);
        for (int row = 1; row <= rows; ++row) {
            // The row's length in characters, trailing blanks included.
            open(QStringLiteral("select datalength(text) / 2 from syscomments where id = ") + target
                     + QStringLiteral(" and colid = :ROW"),
                 row);
            const int length = query->eof() ? 0 : query->field(0).asInteger();
            // The row is read in 100-character pieces. For example, a row of 250 characters is
            // read from 1, 101 and 201.
            for (int i = 1; i <= length; i += 100) {
                open(QStringLiteral("select substring(text, %1, 100) from syscomments where id = ")
                             .arg(i)
                         + target + QStringLiteral(" and colid = :ROW"),
                     row);
                if (query->eof())
                    cannotRead(false);
                text += query->field(0).asString();
            }
        }
    }
    if (IsTrigger()) {
        // The parent lookup uses TableQuery when there is one and it differs from the text query,
        // closing the text query first.
        if (TableQuery && TableQuery != query) {
            query->close();
            query = closing.query = TableQuery;
        }
        open(QStringLiteral("select object_name(parent_obj) from sysobjects  where xtype = 'TR' "
                            "and id = ")
             + target);
        if (!query->eof())
            ParentTable = query->field(0).asString();
    }
    return text;
}

void TdvModuleForm::MakeCreateScript(QStringList &lines)
{
    // The guard clears the changed flag on every way out, including aborts.
    struct Unchanged
    {
        TdvModuleForm *form;
        ~Unchanged() { form->SetChanged(false); }
    } unchanged{this};
    // A new module only switches the database and adds no lines.
    if (IsNew()) {
        Browser()->ExecSQL(QStringLiteral("USE ") + BracketName(Database()));
        return;
    }
    QString text = ReadModuleText();
    // WriteScript sets both names, which then replace the shown schema and name in the header.
    const bool scripted = !ScriptSchema.isEmpty() && !ScriptName.isEmpty();
    const QString schema = scripted ? ScriptSchema : Schema();
    const QString name = scripted ? ScriptName : Name();
    const QString header = QStringLiteral("CREATE ") + Kind + u' ' + QualifySchema(schema)
                           + BracketName(name) + CRLF;
    text = modulesource::RebuildHeader(text, m_typeCode, header);
    if (!IsTrigger())
        text = TrimControls(text);
    lines << UseItem() << SplitScriptLines({text}) << QStringLiteral("go");
}

void TdvModuleForm::MakeDropScript(QStringList &lines)
{
    lines << UseItem();
    const QString schemaLiteral = QStringLiteral("N") + QuoteLiteral(Schema());
    // The owner test is the schema_id form or the user_id form, as Browser()->ByVersion picks with
    // 9.
    const QString ownerTest
        = Browser()->ByVersion(9, QStringLiteral("schema_id(") + schemaLiteral + u')',
                               QStringLiteral("user_id(") + schemaLiteral + u')');
    const QString qualified = BracketName(Schema(), true) + u'.' + BracketName(Name(), true);
    lines << QStringLiteral("IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N")
                 + QuoteLiteral(qualified) + QStringLiteral(") and uid = ") + ownerTest + u')';
    const QString kind = IsTrigger()                 ? QStringLiteral("TRIGGER")
                         : m_typeCode == otProcedure ? QStringLiteral("PROCEDURE")
                                                     : QStringLiteral("FUNCTION");
    lines << QStringLiteral("DROP ") + kind + u' ' + BracketName(Schema()) + u'.'
                 + BracketName(Name());
    lines << QStringLiteral("go");
}

void TdvModuleForm::WriteScript(QIODevice *stream, const QString &headerName,
                                const QString &headerSchema, const QString &name,
                                const QString &schema, const QString &database)
{
    // Discard runs on every way out. The method always ends by throwing EAbort after the lines are
    // written, so callers must catch it.
    const auto discard = qScopeGuard([this] { Discard(); });
    Setup();
    SetImageIndex(m_typeCode);
    cmbDatabase->SetText(database);
    cmbSchema->SetText(schema);
    txtName->setText(name);
    ScriptMode = true;
    SelectPage(tabSource);
    ScriptSchema = headerSchema;
    ScriptName = headerName;
    QStringList lines;
    if (ScriptOption.Drop)
        MakeDropScript(lines);
    else
        MakeCreateScript(lines);
    WriteScriptLines(lines, stream);
    SetChanged(false);
    throw EAbort();
}

// --- Error list ---------------------------------------------------------------------------------

bool TdvModuleForm::ErrorListShown() const
{
    // The list counts as shown only when it is visible and its splitter pane has a height.
    return !lstError->isHidden() && spl1->sizes().value(1) > 0;
}

void TdvModuleForm::ShowErrorList(const QStringList &items)
{
    ClearMark();
    lstError->clear();
    lstError->addItems(items);
    lstError->show();
    spl1->handle(1)->setEnabled(true);
    const int total = qMax(0, spl1->height() - spl1->handleWidth());
    // The height remembered by PrepareCompile is used again; otherwise the list takes half. For a
    // 400-pixel splitter with a 4-pixel handle, total is 396 and the sizes are 198 and 198.
    const int height = ErrorListHeight > 0 ? ErrorListHeight : total / 2;
    spl1->setSizes({qMax(0, total - height), height});
    UpdateActions();
}

void TdvModuleForm::HideErrorList(bool clear)
{
    ClearMark();
    spl1->setSizes({qMax(0, spl1->height() - spl1->handleWidth()), 0});
    lstError->hide();
    // The handle is disabled so the empty pane cannot be dragged open.
    spl1->handle(1)->setEnabled(false);
    if (clear)
        lstError->clear();
    UpdateActions();
}

void TdvModuleForm::lstErrorDblClick(int row)
{
    QListWidgetItem *item = lstError->item(row);
    if (!item)
        return;
    const int last = qMax(0, txtSource->lines() - 1);
    const int line = qBound(0, modulesource::ItemLine(item->text().trimmed()) - 1, last);
    txtSource->setFocus();
    txtSource->MoveCaret(line, 0);
    ClearMark();
    txtSource->markerAdd(line, kErrorMarker);
    m_markedLine = line;
}

void TdvModuleForm::ClearMark()
{
    // Markers are deleted only when a line was marked.
    if (m_markedLine >= 0)
        txtSource->markerDeleteAll(kErrorMarker);
    m_markedLine = -1;
}

// --- Compile ------------------------------------------------------------------------------------

void TdvModuleForm::PrepareCompile()
{
    // Leaving the active control first runs its focus-out work, such as a rename in NameBoxExit,
    // before the script is built.
    ExitActiveControl();
    const int height = lstError->isHidden() ? 0 : spl1->sizes().value(1);
    // The list's current height is kept for the next ShowErrorList.
    if (height >= 1)
        ErrorListHeight = height;
    spl1->setSizes({qMax(0, spl1->height() - spl1->handleWidth()), 0});
    const auto require = [](QWidget *box, bool empty, const QString &message) {
        if (!empty)
            return;
        ShowMessageBox(message, MB_ICONWARNING);
        box->setFocus();
        throw EAbort();
    };
    // The fields are checked in the order database, name, schema. The first empty one gets the
    // focus and the compile aborts.
    require(cmbDatabase, cmbDatabase->IsEmpty(),
            QStringLiteral("データベース名を入力して下さい。"));
    require(txtName, txtName->IsEmpty(), QStringLiteral("名前を入力して下さい。"));
    require(cmbSchema, cmbSchema->IsEmpty(), QStringLiteral("スキーマ名を入力して下さい。"));
}

bool TdvModuleForm::ScriptIsEmpty(const QStringList &script, bool noLineIsNoChange)
{
    // An empty script for a module other than a trigger means the text could not be read, unless
    // the caller counts no lines as no change.
    if (script.isEmpty() && !IsTrigger() && !noLineIsNoChange) {
        ShowMessageBox(CannotReadMessage, MB_ICONERROR);
        throw EAbort();
    }
    if (!script.isEmpty() && !TrimBlanks(script.join(CRLF)).isEmpty())
        return false;
    ShowMessageBox(NoChangeMessage, MB_ICONWARNING);
    // A module not yet on the server stays new: there is nothing to read back.
    if (!IsNew()) {
        SetIsNew(false);
        LoadPage();
    }
    return true;
}

QString TdvModuleForm::DropStatement() const
{
    QString kind;
    if (IsTrigger())
        kind = QStringLiteral("drop trigger ");
    else if (m_typeCode == otProcedure)
        kind = QStringLiteral("drop procedure ");
    else if (m_typeCode == otFunction)
        kind = QStringLiteral("drop function ");
    else
        return QString();
    return Browser()->UseDatabaseSQL(Database()) + kind + BracketName(Schema()) + u'.'
           + BracketName(Name());
}

void TdvModuleForm::CompileSource(const QStringList &script)
{
    TfrmObject *browser = Browser();
    if (!IsNew())
        browser->SaveSourceBefore(Database(), Schema(), m_typeCode, Name());
    bool failed = false;
    try {
        // Inside a transaction the connection keeps open, the compile is undone to its own save
        // point only, so that the earlier work of that transaction stays.
        const bool nested = browser->DataModule->Connection->inTransaction();
        // A nested compile only sets a save point. Otherwise it opens its own transaction, which
        // commits only when the script succeeds.
        browser->ExecSQL(nested ? QStringLiteral("save transaction ") + CompileSavePoint
                                : QStringLiteral("begin transaction"));
        const QString drop = DropStatement();
        // The drop runs inside the transaction, so a failed compile's rollback brings the old
        // module back. A drop error, for example because the module does not exist yet, is
        // ignored.
        if (!drop.isEmpty()) {
            try {
                browser->ExecSQL(drop);
            } catch (const EAbort &) {
                throw;
            } catch (const Exception &) {
            }
        }
        int failedLine = 0;
        try {
            // failedLine becomes the offset that shifts the error items' line numbers into editor
            // lines. Trigger items are not renumbered.
            browser->ExecScript(script, false, &failedLine);
            if (!nested)
                browser->ExecSQL(QStringLiteral("commit transaction"));
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &error) {
            ShowErrorList(modulesource::ErrorItems(modulesource::CompileErrorText(error),
                                                   !IsTrigger(), failedLine));
            failed = true;
            browser->ExecSQL(nested ? QStringLiteral("rollback transaction ") + CompileSavePoint
                                    : QStringLiteral("rollback transaction"));
        }
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &error) {
        ShowExceptionMessage(error);
        return;
    }
    if (failed) {
        ShowMessageBox(QStringLiteral("コンパイルエラーが発生しました。"), MB_ICONWARNING);
        return;
    }
    // On success a trigger keeps its error list items hidden rather than cleared. The module then
    // counts as existing, and its page is reloaded from the server.
    HideErrorList(!IsTrigger());
    ShowMessageBox(QStringLiteral("コンパイルは正常に終了しました。"), MB_ICONINFORMATION);
    browser->SaveSourceAfter(Database(), Schema(), m_typeCode, Name());
    SetIsNew(false);
    LoadPage();
}

// --- New modules and renames ---------------------------------------------------------------------

void TdvModuleForm::NameBoxExit(QWidget *box)
{
    // Renames follow the name boxes only in interactive editing. The database box matters only for
    // triggers.
    if (m_loading || ScriptMode)
        return;
    if (box == cmbDatabase && !IsTrigger())
        return;
    // Empty source gets the template, which is built from the new names, and no rename is needed.
    if (TrimBlanks(txtSource->text()).isEmpty()) {
        SetSourceLines(TemplateLines());
        return;
    }
    // The schema prefix "[old]." is replaced SchemaRenameCount times and the name ".[old]" once.
    // SaveValue makes the new text the base for the next rename.
    if (box == cmbSchema && cmbSchema->SavedValue() != cmbSchema->Text()) {
        RenameInText(BracketName(cmbSchema->SavedValue()) + u'.',
                     BracketName(cmbSchema->Text()) + u'.', SchemaRenameCount());
        cmbSchema->SaveValue();
    } else if (box == txtName && txtName->SavedValue() != txtName->text()) {
        RenameInText(u'.' + BracketName(txtName->SavedValue()), u'.' + BracketName(txtName->text()),
                     1);
        txtName->SaveValue();
    }
}

void TdvModuleForm::RenameInText(const QString &from, const QString &to, int count)
{
    QStringList lines = SourceLines();
    int start = 0;
    bool changed = false;
    for (int k = 0; k < count; ++k) {
        bool found = false;
        for (int i = start; i < lines.size(); ++i) {
            // The search is case-insensitive and restarts on the line of the last replacement. For
            // example, with count 2, two occurrences on one line are both replaced. The search
            // stops as soon as one is missing.
            const qsizetype at = lines[i].indexOf(from, 0, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            lines[i].replace(at, from.size(), to);
            start = i;
            found = changed = true;
            break;
        }
        if (!found)
            break;
    }
    if (changed)
        SetSourceLines(lines);
}

// --- Pages
// ----------------------------------------------------------------------------------------

void TdvModuleForm::SelectPage(QWidget *page)
{
    // The flag keeps PageChanged from handling this change, and the index is recorded as the page
    // to return to.
    m_pageReverting = true;
    pagObject->setCurrentWidget(page);
    m_pageReverting = false;
    m_previousPage = pagObject->currentIndex();
}

bool TdvModuleForm::PageChanging()
{
    if (!Changed())
        return true;
    const int answer = ShowMessageBox(ChangedQuestion, MB_ICONQUESTION | MB_YESNOCANCEL);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES) {
        Compile(this);
    } else {
        SetChanged(false);
        UpdateActions();
    }
    // A failed compile leaves the window changed, so this returns false and the page stays.
    return !Changed();
}

void TdvModuleForm::PageChanged(int index)
{
    // PageChanged runs after the tab has moved, so it moves back to ask on the page that was
    // shown. If the user declines, it stays there; otherwise it moves again.
    if (m_pageReverting)
        return;
    dvframe::Guarded([this, index] {
        if (Changed()) {
            // The question and a compile belong to the page that was shown.
            m_pageReverting = true;
            pagObject->setCurrentIndex(m_previousPage);
            m_pageReverting = false;
            if (!PageChanging())
                return;
            m_pageReverting = true;
            pagObject->setCurrentIndex(index);
            m_pageReverting = false;
        }
        m_previousPage = index;
        LoadPage();
        UpdateActions();
    });
}

// --- Messages
// -------------------------------------------------------------------------------------

void TdvModuleForm::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    try {
        // An abort ends the compile silently and other errors are shown. The actions are refreshed
        // either way.
        DoCompile();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowExceptionMessage(e);
    }
    UpdateActions();
}

void TdvModuleForm::actDeleteExecute()
{
    if (!actDelete->isEnabled())
        return;
    // The default button is No.
    if (MessageDlgWithChecks(QStringLiteral("オブジェクトを削除しますか？"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {})
        != IDYES)
        return;
    {
        TWaitCursor wait;
        Browser()->ExecSQL(DropStatement());
    }
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
    // The changed flag is cleared before the frame closes.
    SetChanged(false);
    Frame()->close();
}

void TdvModuleForm::actExitExecute()
{
    Frame()->close();
}

void TdvModuleForm::LoadLayout()
{
    LoadFrameLayout(LayoutName);
}

void TdvModuleForm::SaveLayout()
{
    SaveFrameLayout(LayoutName);
}

void TdvModuleForm::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // The user is asked only when there are changes; otherwise the page simply reloads.
    if (Changed()
        && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"),
                          MB_ICONQUESTION | MB_YESNO)
               != IDYES)
        return;
    LoadPage();
    UpdateActions();
}

void TdvModuleForm::WMCodeAssist(TCodeAssistEvent *event)
{
    RunCodeAssistFor(event, txtSource, qrySQL);
}
