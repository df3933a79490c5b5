/*
 * Runs the editor of the script name table, a user table with the columns DATABASE_NAME, OWNER,
 * OBJECT_NAME, OBJECT_TYPE and SCRIPT_NAME, whose rows are shown in a data frame. The table's
 * location is kept per host in the script options' NameTable value. Choosing a connection splits
 * that value into database, schema and name and reloads the grid. Register checks that the named
 * table exists, offers to create it and then to fill it, and writes the location back to the
 * options. Execute waits in its own event loop until the window is destroyed, and DBChange closes
 * the window once its connection has left the main window's list.
 */
#include "tables/fnametable.h"

#include "controls/dvcontrols.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "mainwin/fscriptoption.h"
#include "platform/dbx/rowset.h"
#include "tables/rdata.h"
#include "tables/rstorage.h"

#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("スクリプト名テーブル");
const QString kAllSchemas = QStringLiteral("全オブジェクトを登録する(非チェック時は所有オブジェクトのみ)");

// Both parts go through BracketName and are joined by one dot. SelectSQL, CreateSQL, the existence
// test and the initial-data insert all name the table in this form.
QString Bracketed(const QString &schema, const QString &name)
{
    return BracketName(schema, true) + u'.' + BracketName(name, true);
}

QString ErrorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
} // namespace

TfrmNameTable::TfrmNameTable(QObject *owner)
    : TdvForm(owner)
{
    setObjectName(QStringLiteral("frmNameTable"));
    setWindowTitle(kCaption);
    setWindowFlag(Qt::Window);
    // Other windows are blocked while the editor is open; Execute additionally waits on it with a
    // local loop.
    setWindowModality(Qt::ApplicationModal);
    CreateControls();
    Setup();
}

TfrmNameTable::~TfrmNameTable() = default;

void TfrmNameTable::CreateControls()
{
    resize(820, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = CreateCommandBar();
    popDataGenerate = new QMenu(this);
    popDataGenerate->setObjectName(QStringLiteral("popDataGenerate"));
    mnuInstData = popDataGenerate->addAction(TfrmMain::imgMain(39), QStringLiteral("初期データ登録"));
    mnuInstData->setObjectName(QStringLiteral("mnuInstData"));
    mnuInstData->setToolTip(QStringLiteral("初期データ登録"));
    mnuInstData->setStatusTip(QStringLiteral("初期データを登録します。"));
    btnCommit = AddCommandButton(tolCmd, "btnCommit", QStringLiteral("登録(&C)"),
                                 QStringLiteral("登録"), 15);
    btnCommit->setMenu(popDataGenerate);
    btnCommit->setPopupMode(QToolButton::MenuButtonPopup);
    // With its menu arrow the button keeps its own width; the others take the common one.
    CommandButtons.removeOne(btnCommit);
    btnExit = AddCommandButton(tolCmd, "btnExit", QStringLiteral("終了(&X)"),
                               QStringLiteral("終了"), 42);
    tolCmd->addSeparator();
    cmbConnection = new QComboBox(tolCmd);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setMinimumWidth(260);
    cmbConnection->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tolCmd->addWidget(cmbConnection);
    layout->addWidget(tolCmd);

    auto *names = new QWidget(this);
    auto *row = new QHBoxLayout(names);
    row->setContentsMargins(6, 4, 6, 4);
    cmbDatabase = new TdvComboBox(names);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setMaxVisibleItems(20);
    cmbDatabase->setMinimumWidth(140);
    cmbSchema = new TdvDropDownComboBox(names);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(true);
    cmbSchema->setMaxVisibleItems(20);
    cmbSchema->setMinimumWidth(120);
    cmbName = new TdvDropDownComboBox(names);
    cmbName->setObjectName(QStringLiteral("cmbName"));
    cmbName->setEditable(true);
    cmbName->setMaxVisibleItems(20);
    cmbName->setMinimumWidth(200);
    row->addWidget(new QLabel(QStringLiteral("データベース"), names));
    row->addWidget(cmbDatabase);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("所有者"), names));
    row->addWidget(cmbSchema);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("名前"), names));
    row->addWidget(cmbName, 1);
    layout->addWidget(names);

    fraData = new TfraData(this);
    fraData->setObjectName(QStringLiteral("fraData"));
    layout->addWidget(fraData, 1);
    qryNametbl = CreateQuery("qryNametbl");

    connect(btnCommit, &QToolButton::clicked, this, [this] { btnCommitClick(); });
    connect(mnuInstData, &QAction::triggered, this, [this] { mnuInstDataClick(); });
    connect(btnExit, &QToolButton::clicked, this, [this] { btnExitClick(); });
    connect(cmbConnection, &QComboBox::activated, this, [this] { cmbConnectionSelect(); });
    // Changing the database, schema or name only closes the grid. The newly named table is read at
    // the next Reload, which runs after choosing a connection or registering.
    connect(cmbDatabase, &QComboBox::currentIndexChanged, this, [this] { cmbSchemaChange(); });
    connect(cmbSchema, &QComboBox::editTextChanged, this, [this] { cmbSchemaChange(); });
    connect(cmbName, &QComboBox::editTextChanged, this, [this] { cmbSchemaChange(); });
    // The dropdown lists are refilled each time they open, from the current database and schema.
    cmbSchema->OnDropDown = [this] { cmbSchemaDropDown(); };
    cmbName->OnDropDown = [this] { cmbNameDropDown(); };
}

// Blocks until the form emits destroyed. The QPointer guards the final delete, so a form that is
// already gone is not deleted a second time.
void TfrmNameTable::Execute(TfrmObject *browser)
{
    TfrmNameTable *form = Prepare(browser);
    QPointer<TfrmNameTable> shown(form);
    QEventLoop loop;
    connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    form->raise();
    form->activateWindow();
    loop.exec();
    delete shown.data();
}

TfrmNameTable *TfrmNameTable::Prepare(TfrmObject *browser)
{
    // The window belongs to the main window, as the object list window does.
    auto *form = new TfrmNameTable(frmMain ? static_cast<QObject *>(frmMain) : browser);
    form->SetBrowser(browser);
    form->CreateTaskButton();
    // The connection list is copied with the browser preselected, and selecting it loads the
    // registered table. EAbort there stays silent, other errors are shown, and the window is
    // returned in every case.
    form->CopyConnections(browser);
    try {
        form->cmbConnectionSelect();
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        ShowExceptionMessage(error);
    }
    return form;
}

// Rebuilds the list item by item from the main window's database combo, keeping each item's data,
// and selects the entry whose data is the given object. With a main window but no match the index
// becomes -1. Signals are blocked so that the rebuild does not run cmbConnectionSelect.
void TfrmNameTable::CopyConnections(QObject *selected)
{
    const QSignalBlocker blocker(cmbConnection);
    cmbConnection->clear();
    int chosen = -1;
    if (frmMain) {
        const QComboBox *main = frmMain->cmbDBName;
        for (int i = 0; i < main->count(); ++i) {
            cmbConnection->addItem(main->itemText(i), main->itemData(i));
            if (main->itemData(i).value<QObject *>() == selected)
                chosen = i;
        }
    }
    if (chosen < 0 && selected && !frmMain) {
        // Without a main window (a window on its own) the one connection is the entry.
        if (auto *browser = qobject_cast<TfrmObject *>(selected)) {
            cmbConnection->addItem(browser->MakeConnCaption(QString(), QString(), true),
                                   QVariant::fromValue<QObject *>(browser));
            chosen = cmbConnection->count() - 1;
        }
    }
    cmbConnection->setCurrentIndex(chosen);
}

QString TfrmNameTable::HostName() const
{
    // Empty when no browser is set.
    return Browser() ? Browser()->DataModule->GetHostName() : QString();
}

// The last dot-separated part is always the name. One part before it is the schema, and two parts
// are the database and the schema. With none, or with three or more, database and schema keep what
// the caller passed in. Example: "Sales.dbo.NAMES" gives Sales, dbo and NAMES, while "dbo.NAMES"
// sets only schema and name.
void TfrmNameTable::SplitRegistered(const QString &value, QString &database, QString &schema,
                                    QString &name)
{
    const QStringList parts = value.split(u'.');
    name = parts.last();
    const QStringList before = parts.mid(0, parts.size() - 1);
    if (before.size() == 1) {
        schema = before.at(0);
    } else if (before.size() == 2) {
        database = before.at(0);
        schema = before.at(1);
    }
}

void TfrmNameTable::cmbConnectionSelect()
{
    // Nothing is loaded without a selection, or when the entry's data is not an object list
    // window.
    const int index = cmbConnection->currentIndex();
    if (index < 0)
        return;
    auto *browser = qobject_cast<TfrmObject *>(cmbConnection->itemData(index).value<QObject *>());
    if (!browser)
        return;
    m_connection = browser;
    SetBrowser(browser);
    const QString ownDatabase = browser->DataModule->GetDataBase();
    QStringList databases;
    browser->GetDatabaseList(databases);
    {
        const QSignalBlocker blocker(cmbDatabase);
        cmbDatabase->clear();
        cmbDatabase->addItems(databases);
        cmbDatabase->SetText(ownDatabase);
    }
    // The registered value for this host decides what the combos show. With no dot it is a table
    // in the connection's database and default schema; with one dot it is schema.table in the
    // connection's database; with two dots it names all three. Example: "dbo.NAMES" on a
    // connection to Sales shows Sales, dbo and NAMES.
    const QString value = TfrmScriptOption::NameTableOf(ScriptOption.NameTable, HostName());
    QString database = cmbDatabase->Text();
    QString schema = cmbSchema->Text();
    QString name;
    if (!value.contains(u'.')) {
        database = ownDatabase;
        schema = browser->GetDefaultSchema();
    } else if (value.count(u'.') == 1) {
        database = ownDatabase;
    }
    SplitRegistered(value, database, schema, name);
    {
        // Signals are blocked so that filling the three combos does not run cmbSchemaChange and
        // close the grid before the Reload below.
        const QSignalBlocker d(cmbDatabase);
        const QSignalBlocker s(cmbSchema);
        const QSignalBlocker n(cmbName);
        // A registered database that is missing from the connection's list is appended before it
        // is set; an empty one is not added.
        if (cmbDatabase->findText(database, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0
            && !database.isEmpty())
            cmbDatabase->addItem(database);
        cmbDatabase->SetText(database);
        cmbSchema->SetText(schema);
        cmbName->SetText(name);
    }
    setWindowTitle(QStringLiteral("スクリプト名テーブル編集 - ") + database + u'.' + schema + u'.'
                   + name + QStringLiteral(" @ ") + HostName());
    SetTaskCaption(name);
    Reload(this);
}

QString TfrmNameTable::SelectSQL(const QString &schema, const QString &name)
{
    return QStringLiteral("SELECT DATABASE_NAME, OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM ")
           + Bracketed(schema, name);
}

QString TfrmNameTable::CreateSQL(const QString &schema, const QString &name)
{
    return QStringLiteral("create table ") + Bracketed(schema, name)
           + QStringLiteral("(\r\n"
                            "  DATABASE_NAME    nvarchar(128),\r\n"
                            "  OWNER            nvarchar(128),\r\n"
                            "  OBJECT_NAME      nvarchar(128),\r\n"
                            "  OBJECT_TYPE      nvarchar(30),\r\n"
                            "  SCRIPT_NAME      nvarchar(128))");
}

// Closes the grid and reopens it on the named table only when a browser, a schema and a name are
// all present. TableReadable ends true when the select succeeded or was not attempted, and false
// when it threw; Register reads it to warn about a layout mismatch.
void TfrmNameTable::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    fraData->cdsData->close();
    fraData->qryData->close();
    TableReadable = false;
    TfrmObject *browser = Browser();
    const QString schema = cmbSchema->Text().trimmed();
    const QString name = cmbName->Text().trimmed();
    try {
        if (browser && !schema.isEmpty() && !name.isEmpty()) {
            fraData->SetSQL(browser->UseDatabaseSQL(cmbDatabase->Text()) + SelectSQL(schema, name));
            fraData->PrepareQuery();
            fraData->OpenData();
        }
        TableReadable = true;
    } catch (const std::exception &) {
        // A table that is missing or of another layout shows no rows.
        TableReadable = false;
    }
}

void TfrmNameTable::btnCommitClick()
{
    Register(true);
}

// An empty name or schema shows a warning, moves the focus to that combo and ends with the silent
// abort. The grid is reloaded before the test so that TableReadable describes the table just
// entered.
void TfrmNameTable::Register(bool fromButton)
{
    const QString name = cmbName->Text().trimmed();
    const QString schema = cmbSchema->Text().trimmed();
    if (name.isEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        cmbName->setFocus();
        throw EAbort();
    }
    if (schema.isEmpty()) {
        ShowMessageBox(QStringLiteral("スキーマ名を入力して下さい。"), MB_ICONWARNING);
        cmbSchema->setFocus();
        throw EAbort();
    }
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    const QString database = cmbDatabase->Text();
    Reload(this);

    bool exists = false;
    bool tested = true;
    // count over object_id is 1 when the bracketed schema.name resolves in that database and 0
    // otherwise, because count skips the null that object_id gives for an unknown name. If the
    // test itself fails, the error is shown and tested becomes false, so no creation is offered.
    try {
        qryNametbl->close();
        qryNametbl->setSQL(browser->UseDatabaseSQL(database)
                           + QStringLiteral("select count(object_id(:OBJName))"));
        qryNametbl->paramByName(QStringLiteral("OBJName")).setAsString(Bracketed(schema, name));
        qryNametbl->open();
        exists = !qryNametbl->eof() && qryNametbl->field(0).asInteger() > 0;
        qryNametbl->close();
    } catch (const std::exception &error) {
        qryNametbl->close();
        tested = false;
        ShowMessageBox(ErrorText(error), MB_ICONERROR);
    }

    bool registered = exists;
    bool created = false;
    // An existing table that could not be read is still registered, after the warning.
    if (exists) {
        if (!TableReadable)
            ShowMessageBox(QStringLiteral("テーブルレイアウトが一致しません。"), MB_ICONWARNING);
    } else {
        // Creation is offered only when the existence test ran. After a successful create the grid
        // is reloaded to show the empty table.
        if (tested
            && ShowMessageBox(QStringLiteral("テーブルが見つかりません。新規作成しますか？"),
                              MB_YESNO | MB_ICONQUESTION)
                   == IDYES) {
            try {
                browser->ExecSQL(browser->UseDatabaseSQL(database) + CreateSQL(schema, name));
                created = true;
            } catch (const std::exception &error) {
                ShowMessageBox(QStringLiteral("テーブルを作成できませんでした。\r\n")
                                   + ErrorText(error),
                               MB_ICONERROR);
            }
            if (created)
                Reload(this);
        }
        // Without a created table (declined, failed or not offered), the user decides whether to
        // register the missing name anyway.
        registered = created
                     || ShowMessageBox(QStringLiteral("テーブルが存在しません。このまま登録しますか？"),
                                       MB_YESNO | MB_ICONQUESTION)
                            == IDYES;
    }
    // The options store database.schema.name for this host, the three-part form that
    // cmbConnectionSelect splits back.
    if (registered) {
        ScriptOption.NameTable = TfrmScriptOption::WithNameTable(
            ScriptOption.NameTable, HostName(), database + u'.' + schema + u'.' + name);
        setWindowTitle(QStringLiteral("スクリプト名テーブル編集 - ") + database + u'.' + schema
                       + u'.' + name + QStringLiteral(" @ ") + HostName());
        SetTaskCaption(name);
    }
    // A table created by this call from the commit button is offered its initial data at once.
    if (created && fromButton)
        mnuInstDataClick();
}

// Builds a T-SQL batch that walks a cursor over the database's objects and indexes and inserts one
// row per object into the name table, with the object name plus '.sql' as SCRIPT_NAME. Example:
// table Orders of owner dbo in Sales gives (N'Sales', dbo, Orders, TABLE, Orders.sql). From server
// version 9 the owner comes from schema_name, below that from user_name.
QStringList TfrmNameTable::InitialDataScript(int serverVersion, const QString &database,
                                             const QString &schema, const QString &name,
                                             bool allSchemas)
{
    const QString owner
        = serverVersion >= 9 ? QStringLiteral("schema_name(a.uid)") : QStringLiteral("user_name(a.uid)");
    const QString where = owner + QStringLiteral(" = N") + QuoteLiteral(schema)
                          + QStringLiteral(" collate database_default");
    QStringList lines;
    lines << QStringLiteral("use ") + BracketName(database, true);
    lines << QStringLiteral("declare @OWNER nvarchar(128)")
          << QStringLiteral("declare @OBJECT_NAME nvarchar(128)")
          << QStringLiteral("declare @OBJECT_TYPE nvarchar(30)")
          << QStringLiteral("declare CDATA cursor") << QStringLiteral("for");
    lines << QStringLiteral("    select ") + owner + QStringLiteral(" as OWNER, a.name as OBJECT_NAME,")
          << QStringLiteral("        case")
          << QStringLiteral("            when a.xtype = N'U' or a.xtype = N'S' then N'TABLE'")
          << QStringLiteral("            when a.xtype = N'V' then N'VIEW'")
          << QStringLiteral("            when a.xtype = N'PK' or a.xtype = N'UQ' or a.xtype = N'F' "
                            "or a.xtype = N'C' or a.xtype = N'D' then N'CONSTRAINT'")
          << QStringLiteral("            when a.xtype = N'P' or a.xtype = N'RF' or a.xtype = N'X' "
                            "then N'PROCEDURE'")
          << QStringLiteral("            when a.xtype = N'FN' or a.xtype = N'IF' or a.xtype = N'TF' "
                            "then N'FUNCTION'")
          << QStringLiteral("            when a.xtype = N'TR' then N'TRIGGER'")
          << QStringLiteral("            when a.xtype = N'SN' then N'SYNONYM'")
          << QStringLiteral("            else N'Unknown' end") << QStringLiteral("        as OBJECT_TYPE")
          << QStringLiteral("    from dbo.sysobjects as a");
    if (serverVersion >= 9)
        lines << QStringLiteral("    left outer join sys.extended_properties as b on b.name = "
                                "N'MS_Description' and b.major_id = a.id and b.minor_id = 0 ");
    else
        lines << QStringLiteral("    left outer join sysproperties as b on b.name = "
                                "N'MS_Description' and b.id = a.id and b.smallid = 0 ");
    // Without allSchemas both halves of the union are limited to the given owner, compared under
    // the database's default collation.
    if (!allSchemas)
        lines << QStringLiteral("    where ") + where;
    // The indexes by their own names, under the owner of their table; the statistics and the
    // hypothetical indexes of the tuning tools are no scripts' objects.
    lines << QStringLiteral("    union ")
          << QStringLiteral("    select ") + owner
                 + QStringLiteral(" as OWNER, c.name as OBJECT_NAME, N'INDEX' as OBJECT_TYPE")
          << QStringLiteral("    from dbo.sysindexes as c")
          << QStringLiteral("    inner join dbo.sysobjects as a on c.id = a.id")
          << QStringLiteral("    where c.indid between 1 and 254")
          << QStringLiteral("      and indexproperty(c.id, c.name, 'IsStatistics') = 0")
          << QStringLiteral("      and indexproperty(c.id, c.name, 'IsHypothetical') = 0");
    if (!allSchemas)
        lines << QStringLiteral("      and ") + where;
    // Rows typed 'Unknown', whose xtypes the case list does not cover, are fetched but not
    // inserted.
    lines << QStringLiteral("open CDATA") << QStringLiteral("fetch next from CDATA")
          << QStringLiteral("into @OWNER, @OBJECT_NAME, @OBJECT_TYPE")
          << QStringLiteral("while @@FETCH_STATUS = 0") << QStringLiteral("    begin")
          << QStringLiteral("        if not(@OBJECT_TYPE = N'Unknown')")
          << QStringLiteral("            begin")
          << QStringLiteral("                insert into ") + Bracketed(schema, name)
          << QStringLiteral("                values (N") + QuoteLiteral(database)
                 + QStringLiteral(", @OWNER, @OBJECT_NAME, @OBJECT_TYPE, @OBJECT_NAME + '.sql')")
          << QStringLiteral("            end") << QStringLiteral("        fetch next from CDATA")
          << QStringLiteral("        into @OWNER, @OBJECT_NAME, @OBJECT_TYPE")
          << QStringLiteral("    end") << QStringLiteral("close CDATA")
          << QStringLiteral("deallocate CDATA");
    return lines;
}

// Runs only with a browser and an open grid. The question carries a check for registering all
// owners, which starts unchecked. The script is built from the current combos and run through the
// browser, then the grid is reloaded to show the new rows.
void TfrmNameTable::mnuInstDataClick()
{
    TfrmObject *browser = Browser();
    if (!browser || !fraData->cdsData->active())
        return;
    bool all = false;
    if (MessageDlgWithChecks(QStringLiteral("初期データを登録しますか？"), MB_YESNO | MB_ICONQUESTION,
                             {TCheckEntry{kAllSchemas, &all}})
        != IDYES)
        return;
    const QStringList script
        = InitialDataScript(browser->ServerVersion, cmbDatabase->Text(), cmbSchema->Text().trimmed(),
                            cmbName->Text().trimmed(), all);
    browser->ExecScript(script, false);
    Reload(this);
}

void TfrmNameTable::btnExitClick()
{
    close();
}

// Any change of database, schema or name closes the grid, so it never shows the rows of a table
// other than the one named. The initial-data command stays idle until a Reload opens the grid
// again.
void TfrmNameTable::cmbSchemaChange()
{
    fraData->cdsData->close();
    fraData->qryData->close();
}

void TfrmNameTable::cmbSchemaDropDown()
{
    if (!Browser())
        return;
    QStringList schemas;
    // Lists the owners of the selected database.
    Browser()->GetUserList(schemas, cmbDatabase->Text(), false);
    ReplaceComboItems(cmbSchema, schemas);
}

void TfrmNameTable::cmbNameDropDown()
{
    if (!Browser())
        return;
    QStringList tables;
    // Lists the tables of the selected database under the owner typed in.
    Browser()->GetObjectNameList(tables, cmbDatabase->Text(), QStringLiteral("TABLE"),
                                 cmbSchema->Text().trimmed());
    ReplaceComboItems(cmbName, tables);
}

// Rebuilds the list around the current connection. When that connection is no longer present, or
// the list is empty, the window forgets it and closes.
void TfrmNameTable::DBChange(QObject *sender)
{
    Q_UNUSED(sender);
    CopyConnections(m_connection.data());
    if (cmbConnection->count() == 0 || cmbConnection->currentIndex() < 0) {
        m_connection = nullptr;
        close();
    }
}

void TfrmNameTable::LoadLayout()
{
    // The frame layout is kept under its own NAMETABLE key, which SaveLayout writes to.
    LoadFrameLayout(QStringLiteral("NAMETABLE"));
}

void TfrmNameTable::SaveLayout()
{
    SaveFrameLayout(QStringLiteral("NAMETABLE"));
}
