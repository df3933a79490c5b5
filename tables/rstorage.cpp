/*
 * Builds a storage-type combo over a stack of three pages (filegroup, temporary table, partition
 * scheme) and keeps it in step with the catalog. Init binds the two catalog queries to the
 * browser's connection on every call, but only the first call fixes the object kind, the offered
 * types and the query texts, so the queries Load opens have text only after an Init. Load decides
 * the kind from the catalog, fills that page's fields and shows it, and StoreOriginal then
 * snapshots the values that IsChanged compares. Validate and GetClause look only at the visible
 * page, and the three editable combos refill their lists from the catalog just before they drop
 * down.
 */
#include "rstorage.h"

#include "mainwin/dvform.h"
#include "mainwin/dvwaitcursor.h"
#include "mainwin/fobject.h"

#include "core/dsqlserver.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

// The position of each text is the storage kind: 0 filegroup, 1 temporary table, 2 partition.
// GetStorageKind, ShowPage and Load rely on this order, and the stack's pages are added in it.
const QStringList StorageTypeNames
    = {QStringLiteral("標準"), QStringLiteral("一時表"), QStringLiteral("パーティション")};

namespace {

// Gives the filegroup of the table's sysindexes rows, and Load reads only the first row. quotename
// brackets schema and name before object_id resolves them.
const QString kFileGroupOfTable = QStringLiteral(
    "select filegroup_name(i.groupid) from dbo.sysindexes i where i.id = "
    "object_id(quotename(:OWNER) + '.' + quotename(:NAME))");

// Not a full statement: it ends in "and ", and Init appends the condition on the table or index
// name. Field 0 is the index's data space (the partition scheme), field 1 a column with
// partition_ordinal above 0, that is a partitioning column; Load takes the first row.
const QString kPartitionSelect = QStringLiteral(
    "select dsidx.name, c.name from sys.tables as tbl  inner join sys.indexes as idx on "
    "idx.object_id = tbl.object_id  inner join sys.index_columns ic on (ic.partition_ordinal > "
    "0) and (ic.index_id=idx.index_id and ic.object_id=cast(tbl.object_id as int))  inner join "
    "sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id  left outer join "
    "sys.data_spaces as dstext  on tbl.lob_data_space_id = dstext.data_space_id  left outer join "
    "sys.data_spaces as dsidx on dsidx.data_space_id = idx.data_space_id  where "
    "schema_name(tbl.schema_id) = :OWNER  collate database_default and ");

// Also a prefix ending in "and ", completed by DataSpaceTypeSQL; Load compares its first value
// with "PS".
const QString kDataSpaceType = QStringLiteral(
    "select dsidx.type from sys.tables as tbl inner join sys.indexes as idx on idx.object_id = "
    "tbl.object_id left outer join sys.data_spaces as dsidx on dsidx.data_space_id = "
    "idx.data_space_id where schema_name(tbl.schema_id) = :OWNER collate database_default and ");

// Lists every column of the table named by :OWNER and :NAME; FillPartitionColumns passes the
// schema and TableName for them, so an index lists its table's columns.
const QString kPartitionColumns = QStringLiteral(
    "select name from syscolumns where id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))");

// Collects field 0 from the current row to the end and leaves the query at eof; closing it is the
// caller's task.
QStringList FirstColumnOf(TdvSQLQuery *query)
{
    QStringList names;
    while (!query->eof()) {
        names << query->field(0).asString();
        query->next();
    }
    return names;
}

// Closes a query when the scope ends, also after an error.
auto ClosingAtEnd(TdvSQLQuery *query)
{
    // The guard must be kept in a named local, as every caller does; a discarded return value
    // would be destroyed at once and close the query before it is read.
    return qScopeGuard([query] { query->close(); });
}

} // namespace

// The callback runs first so the list is refilled before the popup shows it; with no callback set,
// the popup opens on the old list.
void TdvDropDownComboBox::showPopup()
{
    if (OnDropDown)
        OnDropDown();
    TdvComboBox::showPopup();
}

// Signals are connected only at the end, so the initial check of rdoLocal and the page setup mark
// nothing as changed.
TfraStorage::TfraStorage(QWidget *owner)
    : QWidget(owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("fraStorage"));
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *typeLabel = new QLabel(QStringLiteral("格納方法"), this);
    cmbStorageType = new TdvComboBox(this);
    cmbStorageType->setObjectName(QStringLiteral("cmbStorageType"));
    cmbStorageType->setEditable(false);
    cmbStorageType->setMinimumWidth(180);
    typeLabel->setBuddy(cmbStorageType);
    top->addWidget(typeLabel);
    top->addWidget(cmbStorageType);
    top->addStretch(1);
    layout->addLayout(top);

    // Editable with NoInsert: the typed text is the value and is never added to the list, which
    // only the drop-down callbacks fill.
    const auto makeCombo = [this](const char *name) {
        auto *combo = new TdvDropDownComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setEditable(true);
        combo->setMaxVisibleItems(20);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(260);
        return combo;
    };

    pgcStorage = new QStackedWidget(this);
    pgcStorage->setObjectName(QStringLiteral("pgcStorage"));

    tabFileGroup = new QGroupBox(QStringLiteral("格納領域"), pgcStorage);
    tabFileGroup->setObjectName(QStringLiteral("tabFileGroup"));
    {
        auto *form = new QFormLayout(tabFileGroup);
        cmbFileGroup = makeCombo("cmbFileGroup");
        form->addRow(QStringLiteral("ファイルグループ"), cmbFileGroup);
    }
    tabTemporary = new QGroupBox(QStringLiteral("使用方法"), pgcStorage);
    tabTemporary->setObjectName(QStringLiteral("tabTemporary"));
    {
        auto *box = new QVBoxLayout(tabTemporary);
        rdoLocal = new TdvRadioButton(QStringLiteral("作成したセッションのみ使用可能"), tabTemporary);
        rdoLocal->setObjectName(QStringLiteral("rdoLocal"));
        rdoGlobal
            = new TdvRadioButton(QStringLiteral("すべてのセッションで使用可能"), tabTemporary);
        rdoGlobal->setObjectName(QStringLiteral("rdoGlobal"));
        rdoLocal->setChecked(true);
        box->addWidget(rdoLocal);
        box->addWidget(rdoGlobal);
        box->addStretch(1);
    }
    tabPartition = new QGroupBox(QStringLiteral("パーティション"), pgcStorage);
    tabPartition->setObjectName(QStringLiteral("tabPartition"));
    {
        auto *form = new QFormLayout(tabPartition);
        cmbPartition = makeCombo("cmbPartition");
        cmbPartItem = makeCombo("cmbPartItem");
        cmbPartItem->SetCharCase(ecUpperCase);
        form->addRow(QStringLiteral("パーティション名"), cmbPartition);
        form->addRow(QStringLiteral("パーティション列名"), cmbPartItem);
    }
    // The pages go in at indexes 0, 1 and 2, the order of StorageTypeNames that ShowPage assumes.
    pgcStorage->addWidget(tabFileGroup);
    pgcStorage->addWidget(tabTemporary);
    pgcStorage->addWidget(tabPartition);
    pgcStorage->setCurrentWidget(tabFileGroup);
    layout->addWidget(pgcStorage);
    layout->addStretch(1);

    qryFileGroup = new TdvSQLQuery(this);
    qryFileGroup->setObjectName(QStringLiteral("qryFileGroup"));
    qryPartition = new TdvSQLQuery(this);
    qryPartition->setObjectName(QStringLiteral("qryPartition"));

    connect(cmbStorageType, &QComboBox::currentIndexChanged, this,
            [this] { cmbStorageTypeChange(); });
    cmbFileGroup->OnDropDown = [this] { cmbFileGroupDropDown(); };
    cmbPartition->OnDropDown = [this] { cmbPartitionDropDown(); };
    cmbPartItem->OnDropDown = [this] { cmbPartItemDropDown(); };
    // Typing in any of the three combos, or clicking either radio button, marks the host window
    // changed.
    for (TdvComboBox *combo : {static_cast<TdvComboBox *>(cmbFileGroup),
                               static_cast<TdvComboBox *>(cmbPartition),
                               static_cast<TdvComboBox *>(cmbPartItem)})
        connect(combo, &QComboBox::editTextChanged, this, [this] { OnChange(); });
    connect(rdoLocal, &QAbstractButton::clicked, this, [this] { OnChange(); });
    connect(rdoGlobal, &QAbstractButton::clicked, this, [this] { OnChange(); });
}

// Null once the owner is destroyed (the QPointer clears) or when it is no TdvForm; every caller
// checks the result.
TdvForm *TfraStorage::Host() const
{
    return qobject_cast<TdvForm *>(m_owner.data());
}

TfrmObject *TfraStorage::Browser() const
{
    TdvForm *host = Host();
    return host ? host->Browser() : nullptr;
}

void TfraStorage::Init(const QString &database, const QString &schema, const QString &table,
                       const QString &name)
{
    // Done on every call, so a reused frame follows the browser's current connection; each query
    // is closed before its connection changes.
    TfrmObject *browser = Browser();
    if (browser && browser->DataModule) {
        for (TdvSQLQuery *query : {qryFileGroup, qryPartition}) {
            query->close();
            query->setConnection(browser->DataModule->Connection);
        }
    }
    DatabaseName = database;
    SchemaName = schema;
    ObjectName = name;
    // ObjectKind starts at -1 and is set just below, so only the first call takes this branch.
    const bool first = ObjectKind < 0;
    if (first) {
        TdvForm *host = Host();
        // The host's image index serves as the object-type code; without a host the frame acts for
        // a table.
        ObjectKind = host ? host->ImageIndex() : otTable;
    }
    // A table partitions on its own columns, while an index or constraint uses the table its
    // caller passed.
    TableName = ObjectKind == otTable ? name : table;
    // Later calls refresh only the names and the connection; the offered types, the query texts
    // and m_withTable stay as the first call left them.
    if (!first)
        return;

    // The first call: the storage types and the catalog queries for the frame's lifetime.
    const int version = browser ? browser->ServerVersion : 0;
    // The standard type is always offered, the temporary type only for tables, and partition only
    // from version 9. An index on version 9 thus lists [標準, パーティション] with partition at index 1;
    // GetStorageKind looks the text up, so the kind is still 2.
    QStringList types{StorageTypeNames.at(0)};
    if (ObjectKind == otTable)
        types << StorageTypeNames.at(1);
    if (version >= 9)
        types << StorageTypeNames.at(2);
    {
        // Blocked so that adding and selecting items does not call the handler; it runs once
        // below, after the list is complete, and marks the host changed.
        const QSignalBlocker blocker(cmbStorageType);
        cmbStorageType->addItems(types);
        cmbStorageType->setCurrentIndex(0);
    }
    cmbStorageTypeChange();

    if (ObjectKind == otTable) {
        qryFileGroup->setSQL(kFileGroupOfTable);
        // Before version 9 the partition query has no text; Load opens it only for kind 2, which
        // it reaches only from version 9.
        qryPartition->setSQL(version >= 9 ? kPartitionSelect + QStringLiteral("tbl.name = :NAME")
                                          : QString());
        return;
    }
    // An index name is unique on its table only: the table, when known, finds the right one.
    m_withTable = !TableName.trimmed().isEmpty();
    // The owner is matched as a schema from version 9 and as a user before it. With a table known,
    // the text ends in " and a.name =  :NAME and a.id = object_id(...)", which picks that table's
    // index only.
    qryFileGroup->setSQL(
        QStringLiteral("select filegroup_name(a.groupid) from dbo.sysindexes a, dbo.sysobjects b "
                       "where a.id = b.id and b.uid = ")
        + (version >= 9 ? QStringLiteral("schema_id(:OWNER)") : QStringLiteral("user_id(:OWNER)"))
        + QStringLiteral(" and a.name =  :NAME") + TableCondition(QStringLiteral("a.id")));
    qryPartition->setSQL(version >= 9 ? kPartitionSelect + QStringLiteral("idx.name = :NAME")
                                            + TableCondition(QStringLiteral("tbl.object_id"))
                                      : QString());
}

// For "a.id" with a table this gives " and a.id = object_id(quotename(:OWNER) + '.' +
// quotename(:TABLE))"; without a table the text is empty, and the statement has no :TABLE
// parameter.
QString TfraStorage::TableCondition(const QString &column) const
{
    if (!m_withTable)
        return QString();
    return QStringLiteral(" and ") + column
           + QStringLiteral(" = object_id(quotename(:OWNER) + '.' + quotename(:TABLE))");
}

// Object kinds 46 and 66 look the index up by name, and by its table when one is known; any other
// kind looks the table up by name.
QString TfraStorage::DataSpaceTypeSQL() const
{
    if (IsIndexLike())
        return kDataSpaceType + QStringLiteral("idx.name = :NAME")
               + TableCondition(QStringLiteral("tbl.object_id"));
    return kDataSpaceType + QStringLiteral("tbl.name = :NAME");
}

// The values in parameter order: schema, then name, then the table only when the statement
// contains :TABLE. A table's lookup thus gets two values, and an index's lookup with a table gets
// three.
QStringList TfraStorage::LookupValues(const QString &statement) const
{
    QStringList values{SchemaName, ObjectName};
    if (statement.contains(QLatin1String(":TABLE")))
        values << TableName;
    return values;
}

// Parameters are set by name, and a name the statement lacks is skipped, so one routine serves
// both queries and every object kind. The query is closed first so it can be reopened with the new
// values.
void TfraStorage::BindParams(TdvSQLQuery *query) const
{
    query->close();
    query->setParamCheck(true);
    if (Param *p = query->params().findParam(QStringLiteral("OWNER")))
        p->setAsString(SchemaName);
    if (Param *p = query->params().findParam(QStringLiteral("NAME")))
        p->setAsString(ObjectName);
    if (Param *p = query->params().findParam(QStringLiteral("TABLE")))
        p->setAsString(TableName);
}

void TfraStorage::Load()
{
    TWaitCursor wait;
    TfrmObject *browser = Browser();
    const int version = browser ? browser->ServerVersion : 0;
    {
        // Cleared under signal blockers so that emptying the fields does not run OnChange.
        const QSignalBlocker b1(cmbFileGroup);
        const QSignalBlocker b2(cmbPartition);
        const QSignalBlocker b3(cmbPartItem);
        cmbFileGroup->SetText(QString());
        cmbPartition->SetText(QString());
        cmbPartItem->SetText(QString());
    }
    rdoLocal->setChecked(true);

    // Kind 1 is any table in tempdb, and kind 2 is a data space type that reads "PS" (which needs
    // version 9 and a browser); anything else stays 0.
    int kind = 0;
    if (ObjectKind == otTable && DatabaseName == QLatin1String("tempdb")) {
        kind = 1;
        // A name beginning with "##" is a global temporary table, usable by all sessions; any
        // other tempdb table is taken as local.
        if (ObjectName.startsWith(QLatin1String("##")))
            rdoGlobal->setChecked(true);
        else
            rdoLocal->setChecked(true);
    } else if (version >= 9 && browser) {
        const QString statement = DataSpaceTypeSQL();
        TdvSQLQuery *query = browser->OpenQueryParams(statement, LookupValues(statement));
        const auto closer = ClosingAtEnd(query);
        if (!query->eof() && query->field(0).asString().trimmed() == QLatin1String("PS"))
            kind = 2;
    }

    // Kind 0 reads the filegroup and kind 2 the scheme and column; kind 1 reads nothing, since the
    // radio buttons are already set. An empty result leaves the cleared fields empty.
    if (kind == 0 && browser) {
        BindParams(qryFileGroup);
        qryFileGroup->open();
        const auto closer = ClosingAtEnd(qryFileGroup);
        if (!qryFileGroup->eof())
            cmbFileGroup->SetText(qryFileGroup->field(0).asString());
    } else if (kind == 2) {
        BindParams(qryPartition);
        qryPartition->open();
        const auto closer = ClosingAtEnd(qryPartition);
        if (!qryPartition->eof()) {
            cmbPartition->SetText(qryPartition->field(0).asString());
            cmbPartItem->SetText(qryPartition->field(1).asString());
        }
    }
    {
        const QSignalBlocker blocker(cmbStorageType);
        // Selected by text, because the combo may lack the temporary entry, and then the list
        // index is not the kind.
        cmbStorageType->SetText(StorageTypeNames.at(kind));
    }
    // Called explicitly because the blocker above kept the combo from calling it; it shows the
    // page and marks the host changed.
    cmbStorageTypeChange();
}

// The snapshot that IsChanged compares with; it must be taken after Load, or the loaded values
// count as edits.
void TfraStorage::StoreOriginal()
{
    cmbStorageType->SaveValue();
    cmbFileGroup->SaveValue();
    cmbPartition->SaveValue();
    cmbPartItem->SaveValue();
    rdoLocal->SaveValue();
    rdoGlobal->SaveValue();
}

bool TfraStorage::IsChanged() const
{
    return cmbStorageType->IsChanged() || cmbFileGroup->IsChanged() || cmbPartition->IsChanged()
           || cmbPartItem->IsChanged() || rdoLocal->IsChanged() || rdoGlobal->IsChanged();
}

int TfraStorage::GetStorageKind() const
{
    // An unknown or empty text gives indexOf -1, which qMax turns into 0, the filegroup kind.
    return qMax(0, StorageTypeNames.indexOf(cmbStorageType->Text()));
}

void TfraStorage::ShowPage(int kind)
{
    QWidget *pages[] = {tabFileGroup, tabTemporary, tabPartition};
    // qBound keeps an out-of-range kind from indexing past the three pages.
    pgcStorage->setCurrentWidget(pages[qBound(0, kind, 2)]);
}

void TfraStorage::cmbStorageTypeChange()
{
    ShowPage(GetStorageKind());
    if (TdvForm *host = Host())
        host->SetChanged(true);
}

void TfraStorage::OnChange()
{
    if (TdvForm *host = Host())
        host->SetChanged(true);
}

// Only the visible page is checked, and the temporary page never fails. The first empty field gets
// the warning and the focus, and EAbort ends the call.
void TfraStorage::Validate()
{
    const auto refuse = [](const QString &message, QWidget *field) {
        ShowMessageBox(message, MB_ICONWARNING);
        field->setFocus();
        throw EAbort();
    };
    QWidget *page = pgcStorage->currentWidget();
    if (page == tabFileGroup && cmbFileGroup->IsEmpty())
        refuse(QStringLiteral("ファイルグループを指定して下さい。"), cmbFileGroup);
    if (page == tabPartition) {
        if (cmbPartition->IsEmpty())
            refuse(QStringLiteral("パーティション名を指定して下さい。"), cmbPartition);
        if (cmbPartItem->IsEmpty())
            refuse(QStringLiteral("パーティション列名を指定して下さい。"), cmbPartItem);
    }
}

void TfraStorage::GetClause(QStringList &lines)
{
    TdvForm *host = Host();
    // Without script mode on the host and without the option, nothing is appended.
    if (!(host && host->ScriptMode) && !AppOption.ShowStorageSource)
        return;
    TWaitCursor wait;
    QWidget *page = pgcStorage->currentWidget();
    // A filegroup gives "ON " with the trimmed, bracketed name, and a partition gives "ON
    // scheme(column)" with both parts trimmed and bracketed. The temporary page, and a partition
    // page with either field empty, append nothing.
    if (page == tabFileGroup && !cmbFileGroup->IsEmpty()) {
        lines << QStringLiteral("ON ") + BracketName(TrimBlanks(cmbFileGroup->Text()), true);
    } else if (page == tabPartition && !cmbPartition->IsEmpty() && !cmbPartItem->IsEmpty()) {
        lines << QStringLiteral("ON ") + BracketName(TrimBlanks(cmbPartition->Text()))
                     + QStringLiteral("(") + BracketName(TrimBlanks(cmbPartItem->Text()))
                     + QStringLiteral(")");
    }
}

void ReplaceComboItems(TdvComboBox *combo, const QStringList &items)
{
    // The typed text stays; refilling the list is no change of the value.
    const QString text = combo->Text();
    const QSignalBlocker blocker(combo);
    // Painting is held off during the clear and refill, so the emptied combo is never drawn.
    combo->setUpdatesEnabled(false);
    combo->clear();
    combo->addItems(items);
    combo->SetText(text);
    combo->setUpdatesEnabled(true);
}

void TfraStorage::cmbFileGroupDropDown()
{
    TfrmObject *browser = Browser();
    // Without a browser the list stays as it was.
    if (!browser)
        return;
    TWaitCursor wait;
    QStringList names;
    browser->GetFileGroupList(names);
    ReplaceComboItems(cmbFileGroup, names);
}

void TfraStorage::FillPartitionSchemes()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    TWaitCursor wait;
    // Field 0 of each row of sys.partition_schemes becomes a list item.
    TdvSQLQuery *query = browser->OpenQuery(QStringLiteral("select * from sys.partition_schemes"));
    const auto closer = ClosingAtEnd(query);
    ReplaceComboItems(cmbPartition, FirstColumnOf(query));
}

void TfraStorage::FillPartitionColumns()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    TWaitCursor wait;
    // Uses TableName, not ObjectName, so for an index the list shows its table's columns.
    TdvSQLQuery *query = browser->OpenQueryParams(kPartitionColumns, {SchemaName, TableName});
    const auto closer = ClosingAtEnd(query);
    ReplaceComboItems(cmbPartItem, FirstColumnOf(query));
}
