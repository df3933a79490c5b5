/*
 * Implements the schema editor: a name, a database and an owner combo. An existing schema's owner
 * is read from sys.schemas. The form scripts CREATE SCHEMA, ALTER AUTHORIZATION and DROP SCHEMA,
 * and each compile runs the script and reloads. Create opens one window per caption; CreateScript
 * runs a hidden script-mode form that writes into a stream.
 */
#include "fschema.h"

#include "tables/rstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "core/dsqlserver.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kGo = QStringLiteral("go");

} // namespace

TfrmSchema::TfrmSchema(QObject *owner, bool scriptMode)
    : TdvPrincipalForm(owner, QStringLiteral("SCHEMA"), "mnuSchema")
{
    setObjectName(QStringLiteral("frmSchema"));
    // The header's owner field is hidden; the owner is edited in cmbOwner instead.
    HideHeaderField(cmbSchema);
    auto *define = static_cast<QVBoxLayout *>(tabDefine->layout());
    cmbOwner = EditCombo(tabDefine, "cmbOwner", 200);
    define->addLayout(LabelledRow(tabDefine, {{QStringLiteral("スキーマの所有者"), cmbOwner}}));
    define->addStretch(1);
    // Given its SQL only at load time through OpenCatalog.
    qrySchema = CreateQuery("qrySchema");

    connect(txtName, &QLineEdit::textChanged, this, [this] { MarkChanged(); });
    connect(cmbOwner, &QComboBox::editTextChanged, this, [this] { MarkChanged(); });
    FillOnDropDown(cmbOwner, [this] { return DatabasePrincipalNames(Browser(), DatabaseName()); });
    // The object type differs between script mode and the window.
    FinishConstruction(scriptMode, scriptMode ? otSchema : otSchema2, 520, 300);
}

QString TfrmSchema::SchemaCaption(const TfrmObject *browser, const QString &name,
                                  const QString &database)
{
    return PrincipalCaption(QStringLiteral("SCHEMA"), browser, name, database);
}

TfrmSchema *TfrmSchema::Create(TfrmObject *owner, int startPage, const QString &name,
                               const QString &ownerName, const QString &database)
{
    TfrmObject *browser = BrowserOf(owner);
    if (!browser)
        throw EAbort();
    return OpenUnique<TfrmSchema>(
        SchemaCaption(browser, name, database), [owner] { return new TfrmSchema(owner, false); },
        [&](TfrmSchema *form) {
            form->Init(name, ownerName, database);
            form->Open(startPage, name.isEmpty());
        });
}

void TfrmSchema::CreateScript(TfrmObject *owner, QIODevice *stream, const QString &name,
                              const QString &ownerName, const QString &database)
{
    if (!owner || !owner->DataModule)
        throw EAbort();
    // The unique_ptr deletes the hidden form on every exit, including the exception through which
    // script mode ends.
    const std::unique_ptr<TfrmSchema> form(new TfrmSchema(owner, true));
    form->Init(name, ownerName, database);
    form->WriteScriptMode(stream, false);
}

void TfrmSchema::Init(const QString &name, const QString &ownerName, const QString &database)
{
    // The owner set here is replaced by LoadDefinition, which reads it from the catalog or the
    // connection.
    Quietly({txtName, cmbDatabase, cmbOwner}, [&] {
        txtName->setText(name);
        cmbDatabase->SetText(database);
        cmbOwner->SetText(ownerName);
    });
}

QString TfrmSchema::SchemaName() const
{
    return txtName->text();
}

QString TfrmSchema::DatabaseName() const
{
    return cmbDatabase->Text();
}

QString TfrmSchema::OwnerName() const
{
    return cmbOwner->Text();
}

// --- Loading ----------------------------------------------------------------------------------

void TfrmSchema::LoadDefinition(bool drop)
{
    const TLoadScope load(this);
    TfrmObject *browser = Browser();
    if (IsNew()) {
        // A new schema is proposed to the one who logged on (nobody under Windows
        // authentication).
        cmbOwner->SetText(browser->DataModule->Connection->UserName);
    } else {
        // Closes the query on every exit from this branch.
        const auto closer = qScopeGuard([this] { qrySchema->close(); });
        OpenCatalog(qrySchema, DatabaseName(),
                    QStringLiteral("SELECT ow.name from sys.schemas sc inner join "
                                   "sys.database_principals ow on sc.principal_id = "
                                   "ow.principal_id where sc.name = :NAME"),
                    {{QStringLiteral("NAME"), SchemaName()}});
        // No row means no such schema; otherwise field 0 is the owner's name.
        if (qrySchema->eof())
            NotFound();
        cmbOwner->SetText(qrySchema->field(0).asString());
    }
    FillSource(drop);
}

void TfrmSchema::pagObjectChange()
{
    // A page switch only reloads; unlike the role editor there is no column resizing.
    LoadDefinition(false);
}

bool TfrmSchema::NeedsRebuild() const
{
    // Unlike the role editor, every new schema counts as a rebuild.
    return IsNew() || ScriptMode || Page() == tabSource;
}

// --- Scripts ----------------------------------------------------------------------------------

void TfrmSchema::MakeCreateScript(QStringList &lines) const
{
    // The use lines are added without checking whether the list is empty.
    AddUseLines(lines, DatabaseName());
    lines << QStringLiteral("CREATE SCHEMA ") + BracketName(SchemaName())
                 + QStringLiteral(" AUTHORIZATION ") + BracketName(OwnerName())
          << kGo;
}

void TfrmSchema::MakeAlterScript(QStringList &lines) const
{
    // Written at every compile of the definition page, the owner changed or not.
    if (Browser())
        lines << Browser()->UseDatabaseSQL(DatabaseName()).trimmed() << kGo;
    lines << QStringLiteral("ALTER AUTHORIZATION ON SCHEMA::") + BracketName(SchemaName())
                 + QStringLiteral(" TO ") + BracketName(OwnerName())
          << kGo;
}

void TfrmSchema::MakeDropScript(QStringList &lines) const
{
    AddUseLines(lines, DatabaseName());
    lines << QStringLiteral("DROP SCHEMA ") + BracketName(SchemaName()) << kGo;
}

// --- TdvForm ----------------------------------------------------------------------------------

QString TfrmSchema::ObjectCaption() const
{
    return SchemaCaption(Browser(), SchemaName(), DatabaseName());
}

void TfrmSchema::CompileObject()
{
    ExitActiveControl();
    if (txtName->IsEmpty())
        Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
    // The first argument is true only for a stored schema that needs a rebuild; the second is the
    // rebuild test itself.
    QStringList script = PageScript(!IsNew() && NeedsRebuild(), NeedsRebuild());
    // No unit of work of its own: the statements run in whatever AutoTran keeps open.
    RunAndReload(script, false, QString(), DatabaseName(), QString());
}

void TfrmSchema::actDeleteExecute()
{
    if (!Browser())
        return;
    // Called without the third argument that the role editor passes for older servers.
    DeleteObject(DatabaseName(), QStringLiteral(" DROP SCHEMA ") + BracketName(SchemaName()));
}
