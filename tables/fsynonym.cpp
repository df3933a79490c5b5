/*
 * Defines a SQL Server synonym by its database, owner, type and base object, shows it as a CREATE
 * or DROP script and lists its privileges on separate tabs. Create presets the fields without
 * marking them as edits and loads the definition. LoadDefinition calls ReadSynonym, which parses
 * the bracketed base_object_name with SplitBaseName, and then fills the source text or the grant
 * frame for the page in view. BaseServer is shared between ReadSynonym and MakeCreateScript, so a
 * base object on another server is named in full when the synonym is created again. Compile builds
 * its script from the current page; an existing synonym is dropped and recreated, and the
 * privileges captured beforehand are granted again. CreateScript writes a script without showing a
 * window and always ends by throwing EAbort.
 */
#include "fsynonym.h"

#include "rgrant.h"
#include "rstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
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
#include <QBuffer>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

// The caption kind goes to the base constructor and also to CaptionKey in Create, which builds the
// key for the one window per synonym.
const QString TfrmSynonym::CaptionKind = QStringLiteral("SYNONYM");

// --- Construction --------------------------------------------------------------------------------

TfrmSynonym::TfrmSynonym(QObject *owner, bool scriptMode)
    : TdvDefForm(owner, CaptionKind, QStringLiteral("SYNONYM"))
{
    // actCompile and actDelete are added to the menu and the frame below next to actOpen, so the
    // commands are created before the menu is built.
    CreateCommands();
    actOpen = AddAction("actOpen", QStringLiteral("参照(&O)"), 60, [this] { actOpenExecute(); });
    actOpen->setToolTip(QStringLiteral("シノニムの実態を表示します。"));
    actOpen->setStatusTip(actOpen->toolTip());
    mnuSynonym = new QMenu(QStringLiteral("SYNONYM(&O)"), this);
    mnuSynonym->setObjectName(QStringLiteral("mnuSynonym"));
    mnuSynonym->addAction(actCompile);
    mnuSynonym->addAction(actOpen);
    mnuSynonym->addAction(actDelete);
    CreateControls();
    BindHandlers();
    SetImageIndex(otSynonym);
    // In script mode the window stays off the main window and its menu is never merged.
    if (!scriptMode)
        PlaceInMainWindow(620, 380);
    Setup();
    if (!scriptMode)
        MergeMenu(mnuSynonym);
}

void TfrmSynonym::CreateControls()
{
    setObjectName(QStringLiteral("frmSynonym"));
    SetHelpContext(this, 11500);
    QVBoxLayout *define = CreateFrame({actCompile, actOpen, actDelete, actRefresh, actExit});
    tabSource = new QWidget(pagObject);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    tabGrant = new QWidget(pagObject);
    tabGrant->setObjectName(QStringLiteral("tabGrant"));
    pagObject->addTab(tabSource, QStringLiteral("ソース"));
    pagObject->addTab(tabGrant, QStringLiteral("権限"));

    cmbDatabaseList = EditCombo(tabDefine, "cmbDatabaseList", 200);
    cmbTableOwner = EditCombo(tabDefine, "cmbTableOwner", 200);
    cmbType = EditCombo(tabDefine, "cmbType", 200);
    cmbType->addItems({QStringLiteral("TABLE"), QStringLiteral("VIEW"),
                       QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION")});
    // The type starts blank; ReadSynonym or Create fills it, and ReadSynonym only accepts one of
    // these four items.
    cmbType->SetText(QString());
    cmbTableName = EditCombo(tabDefine, "cmbTableName", 280);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setContentsMargins(8, 8, 8, 8);
    form->addRow(QStringLiteral("データベース"), cmbDatabaseList);
    form->addRow(QStringLiteral("所有者"), cmbTableOwner);
    form->addRow(QStringLiteral("タイプ"), cmbType);
    form->addRow(QStringLiteral("オブジェクト"), cmbTableName);
    define->addLayout(form);
    define->addStretch(1);

    auto *source = new QVBoxLayout(tabSource);
    source->setContentsMargins(0, 0, 0, 0);
    txtSource = new TdvMemo(tabSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    source->addWidget(txtSource);
    auto *grant = new QVBoxLayout(tabGrant);
    grant->setContentsMargins(0, 0, 0, 0);
    fraGrant = new TfraGrant(this);
    grant->addWidget(fraGrant);

    qrySynonym = CreateQuery("qrySynonym");
    qryObj = CreateQuery("qryObj");
}

void TfrmSynonym::BindHandlers()
{
    // Any edit in these fields, the name or the source marks the window as changed, which
    // UpdateActions reads to enable compile and disable open.
    for (TdvComboBox *combo :
         {static_cast<TdvComboBox *>(cmbTableOwner), static_cast<TdvComboBox *>(cmbType),
          static_cast<TdvComboBox *>(cmbTableName), static_cast<TdvComboBox *>(cmbDatabaseList),
          static_cast<TdvComboBox *>(cmbSchema)})
        connect(combo, &QComboBox::editTextChanged, this, [this] { SetChanged(true); });
    connect(txtName, &QLineEdit::textChanged, this, [this] { SetChanged(true); });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { SetChanged(true); });

    FillOnDropDown(cmbDatabaseList, [this] { return DatabaseNames(); });
    // Errors while listing the base object's owners and names are passed over.
    const auto quiet = [](const std::function<QStringList()> &names) {
        return [names] {
            try {
                return names();
            } catch (const Exception &) {
                return QStringList();
            }
        };
    };
    FillOnDropDown(cmbTableOwner,
                   quiet([this] { return SchemaNames(cmbDatabaseList->Text()); }));
    // Lists names of the chosen type under the chosen base database and owner; with no object list
    // window the list stays empty.
    FillOnDropDown(cmbTableName, quiet([this] {
                       QStringList names;
                       if (Browser())
                           Browser()->GetObjectNameList(names, cmbDatabaseList->Text(),
                                                        cmbType->Text(), cmbTableOwner->Text());
                       return names;
                   }));

    GuardPages(pagObject, [this] { pagObjectChange(); });
    connect(pagObject, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
    connect(this, &TdvForm::StateChanged, this, [this] { UpdateActions(); });
}

TfrmSynonym *TfrmSynonym::Create(QObject *owner, const QString &database, const QString &schema,
                                 const QString &name, int startPage, const QString &baseDatabase,
                                 const QString &baseOwner, const QString &baseName,
                                 const QString &baseKind)
{
    // A synonym window needs the object list window's connection; without one the call aborts
    // silently with EAbort.
    TfrmObject *browser = BrowserOf(owner);
    if (!browser)
        throw EAbort();
    return OpenUnique<TfrmSynonym>(
        CaptionKey(CaptionKind, browser, database, schema, name),
        [owner] { return new TfrmSynonym(owner, false); },
        [&](TfrmSynonym *form) {
            form->CreateTaskButton();
            // The texts are set with the change handlers held back, so presetting the fields does
            // not count as an edit.
            Quietly({form->cmbDatabase, form->cmbSchema, form->txtName, form->cmbDatabaseList,
                     form->cmbTableOwner, form->cmbType, form->cmbTableName},
                    [&] {
                        form->cmbDatabase->SetText(database);
                        form->cmbSchema->SetText(schema);
                        form->txtName->setText(name);
                        form->cmbDatabaseList->SetText(baseDatabase);
                        form->cmbTableOwner->SetText(baseOwner);
                        form->cmbType->SetText(baseKind);
                        form->cmbTableName->SetText(baseName);
                    });
            form->PrepareQueries();
            // An empty name opens the window for a new synonym.
            form->SetIsNew(name.isEmpty());
            // The source page is shown only for startPage 1 with a name, for example (1, "syn")
            // gives tabSource and (1, "") gives tabDefine, because ChangedIsNew hides the source
            // tab of a new synonym.
            form->ShowPageQuietly(startPage == 1 && !name.isEmpty() ? form->tabSource
                                                                    : form->tabDefine);
            // LoadDefinition clears the changed flag when it finishes, so the preset flag below
            // has to be set after it.
            form->pagObjectChange();
            // A synonym preset from the object list compiles at once.
            if (!baseName.isEmpty())
                form->SetChanged(true);
            form->UpdateActions();
        });
}

void TfrmSynonym::CreateScript(TfrmObject *owner, const QString &database, const QString &schema,
                               const QString &name, QIODevice *stream)
{
    // The unique_ptr frees the hidden window when EAbort is thrown at the end.
    std::unique_ptr<TfrmSynonym> form(new TfrmSynonym(owner, true));
    form->ScriptMode = true;
    form->cmbDatabase->SetText(database);
    form->cmbSchema->SetText(schema);
    form->txtName->setText(name);
    form->PrepareQueries();
    form->ShowPageQuietly(form->tabDefine);
    // ScriptMode makes LoadDefinition write the drop or create script into txtSource whatever page
    // is current; ScriptOption.Drop chooses which one.
    form->LoadDefinition(ScriptOption.Drop);
    WriteScript({form->txtSource->text()}, stream);
    // The script is already written; the throw ends the call, and callers have to expect EAbort
    // even on success.
    throw EAbort();
}

int TfrmSynonym::ServerVersion() const
{
    // Without an object list window the version is 0.
    return Browser() ? Browser()->ServerVersion : 0;
}

// --- TdvForm ------------------------------------------------------------------------------------

void TfrmSynonym::ChangedIsNew()
{
    ShowCaptions(cmbDatabase->Text(), cmbSchema->Text(), txtName->text());
    // The name can only be edited while the synonym is new; the source and privilege tabs stay
    // hidden until it exists.
    pnlName->setEnabled(IsNew());
    pagObject->setTabVisible(pagObject->indexOf(tabSource), !IsNew());
    pagObject->setTabVisible(pagObject->indexOf(tabGrant), !IsNew());
    if (IsNew())
        txtName->setFocus();
}

void TfrmSynonym::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    // The definition is read again only when AskRevert agrees to drop the pending edits.
    if (AskRevert())
        pagObjectChange();
}

void TfrmSynonym::WMCodeAssist(TCodeAssistEvent *event)
{
    RunCodeAssistFor(event, txtSource, qrySQL);
}

void TfrmSynonym::UpdateActions()
{
    // On the source page compile is always offered, because the text there is run as it stands.
    actCompile->setEnabled(Changed() || pagObject->currentWidget() == tabSource);
    // Matches the guard in actOpenExecute: only a saved, unchanged synonym opens its base object.
    actOpen->setEnabled(!Changed() && !IsNew());
    actDelete->setEnabled(!IsNew());
    actRefresh->setEnabled(true);
}

// --- Loading -------------------------------------------------------------------------------------

void TfrmSynonym::PrepareQueries()
{
    // Both lookups take the owner and name through quotename, so a name containing dots or spaces
    // is still found as one object.
    m_sqlSynonym = QStringLiteral("select schema_name(schema_id), base_object_name from "
                                  "sys.synonyms where object_id = object_id(quotename(:OWNER) + "
                                  "'.' + quotename(:NAME))");
    m_sqlObj = QStringLiteral("select xtype from sysobjects where id = "
                              "object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
}

// Collects the bracketed parts and skips any text between them, for example "[srv].[db].[dbo].[t]"
// gives four parts and "[a]]b].[c]" gives "a]b" and "c". Text without "[" gives an empty list, and
// a part that is never closed is dropped.
QStringList TfrmSynonym::SplitBaseName(const QString &baseName)
{
    QStringList parts;
    int at = int(baseName.indexOf(u'['));
    if (at < 0)
        return parts;
    QString part;
    for (++at; at < baseName.size(); ++at) {
        const QChar c = baseName.at(at);
        if (c != u']') {
            part += c;
            continue;
        }
        // A doubled "]" belongs to the name.
        if (at + 1 < baseName.size() && baseName.at(at + 1) == u']') {
            part += c;
            ++at;
            continue;
        }
        parts << part;
        part.clear();
        // Jumps to the next "["; the loop's ++at then steps past it to the first character of the
        // part.
        at = int(baseName.indexOf(u'[', at + 1));
        if (at < 0)
            break;
    }
    return parts;
}

void TfrmSynonym::pagObjectChange()
{
    LoadDefinition(false);
}

void TfrmSynonym::ReadSynonym()
{
    QString base;
    {
        // The guard closes the query on every exit, including an exception thrown while reading.
        const auto closer = qScopeGuard([this] { qrySynonym->close(); });
        OpenCatalog(qrySynonym, cmbDatabase->Text(), m_sqlSynonym,
                    {{QStringLiteral("OWNER"), cmbSchema->Text()},
                     {QStringLiteral("NAME"), txtName->text()}});
        if (qrySynonym->eof())
            NotFound();
        cmbTableOwner->SetText(qrySynonym->field(0).asString());
        base = qrySynonym->field(1).asString();
    }
    const QStringList parts = SplitBaseName(base);
    BaseServer.clear();
    // Two parts are owner.object in the synonym's own database.
    if (parts.size() == 2) {
        cmbDatabaseList->SetText(cmbDatabase->Text());
        cmbTableOwner->SetText(parts.at(0));
        cmbTableName->SetText(parts.at(1));
    } else if (parts.size() == 4) {
        // server.database.owner.object: the server is kept for the script.
        BaseServer = parts.at(0);
        cmbDatabaseList->SetText(parts.at(1));
        cmbTableOwner->SetText(parts.at(2));
        cmbTableName->SetText(parts.at(3));
    } else if (parts.size() == 3) {
        cmbDatabaseList->SetText(parts.at(0));
        cmbTableOwner->SetText(parts.at(1));
        cmbTableName->SetText(parts.at(2));
    } else {
        cmbDatabaseList->SetText(cmbDatabase->Text());
        cmbTableOwner->SetText(QStringLiteral("dbo"));
        cmbTableName->SetText(parts.value(0, base));
    }

    PrepareQueries();
    // A base object on another server is not looked up, so the type keeps its current text.
    if (!BaseServer.isEmpty())
        return; // the base object lives on another server
    const auto closer = qScopeGuard([this] { qryObj->close(); });
    OpenCatalog(qryObj, cmbDatabaseList->Text(), m_sqlObj,
                {{QStringLiteral("OWNER"), cmbTableOwner->Text()},
                 {QStringLiteral("NAME"), cmbTableName->Text()}});
    // The first xtype whose type name matches one of the combo's items is chosen; when none
    // matches, cmbType keeps its text.
    QStringList kinds;
    for (int i = 0; i < cmbType->count(); ++i)
        kinds << cmbType->itemText(i);
    while (!qryObj->eof()) {
        const QString kind = ObjectTypeNameOfXType(qryObj->field(0).asString().trimmed());
        if (kinds.contains(kind)) {
            cmbType->SetText(kind);
            break;
        }
        qryObj->next();
    }
}

void TfrmSynonym::LoadDefinition(bool drop)
{
    TWaitCursor wait;
    // The guard clears the changed flag on every exit, so loading never counts as an edit.
    const auto finish = qScopeGuard([this] { SetChanged(false); });
    // A new synonym has nothing to read and keeps the fields as they were preset.
    if (!IsNew())
        Quietly({cmbDatabaseList, cmbTableOwner, cmbType, cmbTableName},
                [this] { ReadSynonym(); });
    if (pagObject->currentWidget() == tabSource || ScriptMode) {
        QStringList lines;
        if (drop)
            MakeDropScript(lines);
        else
            MakeCreateScript(lines);
        // The blocker keeps the replaced text from firing the textChanged handler that marks the
        // window as changed.
        const QSignalBlocker blocker(txtSource);
        txtSource->setText(lines.join(u'\n'));
        txtSource->setCursorPosition(0, 0);
    }
    // Privileges are read only while their page is shown, and never in script mode.
    if (!ScriptMode && pagObject->currentWidget() == tabGrant)
        fraGrant->LoadGrants(cmbDatabase->Text(), cmbSchema->Text(), txtName->text());
}

// --- Scripts -------------------------------------------------------------------------------------

void TfrmSynonym::MakeCreateScript(QStringList &lines)
{
    AddUseLines(lines, cmbDatabase->Text());
    const QString baseDatabase = cmbDatabaseList->Text();
    QString base;
    // BaseServer is set only by ReadSynonym for a four-part base name.
    if (!BaseServer.isEmpty()) {
        // A base on another server is named whole.
        base = BracketName(BaseServer) + u'.' + BracketName(baseDatabase) + u'.'
               + BracketName(cmbTableOwner->Text()) + u'.';
    } else {
        // The base database is left out only where it is the synonym's own.
        const bool other = baseDatabase.trimmed().compare(cmbDatabase->Text().trimmed(),
                                                          Qt::CaseInsensitive)
                           != 0;
        // For example, with base "Hist", own database "Sales" and owner "dbo" in the same schema,
        // the database part is "[Hist]." and the owner is forced below, giving "FOR
        // [Hist].[dbo].[t]".
        const QString database = other && !baseDatabase.trimmed().isEmpty()
                                     ? BracketName(baseDatabase) + u'.'
                                     : QualifyDatabaseFor(baseDatabase, cmbDatabase->Text());
        QString owner = QualifySchemaFor(cmbTableOwner->Text(), cmbSchema->Text());
        // A database names its owner too: "[db].[name]" would read as owner and name.
        if (!database.isEmpty() && owner.isEmpty())
            owner = BracketName(cmbTableOwner->Text()) + u'.';
        base = database + owner;
    }
    lines << QStringLiteral("CREATE SYNONYM ") + QualifySchema(cmbSchema->Text())
                 + BracketName(txtName->text())
          << QStringLiteral("FOR ") + base
                 + BracketName(cmbTableName->Text())
          << QStringLiteral("go");
}

void TfrmSynonym::MakeDropScript(QStringList &lines)
{
    AddUseLines(lines, cmbDatabase->Text());
    // ByVersion chooses the owner-id function by server version; without an object list window
    // schema_id is used.
    const QString owner = Browser() ? Browser()->ByVersion(9, QStringLiteral("schema_id(N"),
                                                           QStringLiteral("user_id(N"))
                                    : QStringLiteral("schema_id(N");
    lines << QStringLiteral("IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N")
                 + QuoteLiteral(txtName->text()) + QStringLiteral(") and uid = ") + owner
                 + QuoteLiteral(cmbSchema->Text()) + QStringLiteral("))")
          << QStringLiteral("DROP SYNONYM ") + BracketName(cmbSchema->Text()) + u'.'
                 + BracketName(txtName->text())
          << QStringLiteral("go");
}

// --- Compile, open, delete -----------------------------------------------------------------------

void TfrmSynonym::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    CheckNameAndSchema();
    QWidget *page = pagObject->currentWidget();
    if (page == tabDefine && cmbTableName->IsEmpty())
        Refuse(QStringLiteral("オブジェクト名を入力して下さい。"), cmbTableName);
    if (cmbDatabase->IsEmpty())
        Refuse(QStringLiteral("データベース名を入力して下さい。"), cmbDatabase);
    if (cmbDatabaseList->IsEmpty())
        Refuse(QStringLiteral("データベース名を入力して下さい。"), cmbDatabaseList);
    if (cmbTableOwner->IsEmpty())
        Refuse(QStringLiteral("所有者を入力して下さい。"), cmbTableOwner);

    QStringList lines;
    // An existing synonym compiled from the definition or source page is dropped and created
    // again; on the privilege page only the grant statements run.
    const bool recreate = !IsNew() && page != tabGrant;
    QStringList grants;
    if (recreate) {
        // The privileges go with the dropped synonym: they are granted again.
        const TScriptOption options = ScriptOption;
        const auto restore = qScopeGuard([options] { ScriptOption = options; });
        ScriptOption.Database = 0;
        ScriptOption.Schema = 0;
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        Browser()->WriteGrantScript(cmbDatabase->Text(), cmbSchema->Text(), false, &stream,
                                    txtName->text());
        // The current grants are captured before the drop, because dropping the synonym removes
        // them.
        grants = SplitScriptLines({QString::fromUtf8(stream.data())});
        MakeDropScript(lines);
    }
    if (page == tabDefine) {
        MakeCreateScript(lines);
    } else if (page == tabSource) {
        lines << SplitScriptLines({txtSource->text()});
    } else if (page == tabGrant) {
        QStringList statements;
        fraGrant->MakeGrantScript(statements);
        // A use line is added only when there are grant statements to run.
        if (!statements.isEmpty())
            AddUseLines(lines, cmbDatabase->Text());
        lines << statements;
    }
    const auto reload = [this] {
        SetIsNew(false);
        pagObjectChange();
    };
    // The captured grants are added after a use line only when the script has text.
    if (!TrimBlanks(lines.join(u'\n')).isEmpty() && !grants.isEmpty()) {
        AddUseLines(lines, cmbDatabase->Text());
        lines << grants;
    }
    // RunScript also receives reload; when it reports failure, the source is not saved and reload
    // is not called here.
    if (!RunScript(lines, cmbDatabase->Text(), reload))
        return;
    SaveSourceAfter(cmbDatabase->Text(), cmbSchema->Text(), txtName->text());
    // After success the window stops being new and reads the synonym again, so source and
    // privilege tabs appear.
    reload();
}

void TfrmSynonym::actOpenExecute()
{
    // The same condition that disables actOpen in UpdateActions.
    if (!Browser() || Changed() || IsNew())
        return;
    // The base object's window opens by the type chosen in cmbType, in the base database and under
    // the base owner.
    Browser()->OpenObjectWindow(ObjectTypeOfName(cmbType->Text()), cmbDatabaseList->Text(), 0,
                                false, AppOption.OpenMode, cmbTableName->Text(),
                                cmbTableOwner->Text());
}

void TfrmSynonym::actDeleteExecute()
{
    // The statement names the synonym as [schema].[name] and has no existence check, unlike
    // MakeDropScript.
    DeleteObject(cmbDatabase->Text(), QStringLiteral("drop synonym ")
                                          + BracketName(cmbSchema->Text()) + u'.'
                                          + BracketName(txtName->text()));
}
