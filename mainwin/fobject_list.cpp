// The object list window's list: the filters taken from the tree node and the find box, the
// column layouts with their stored widths, the listing statements and the list handlers.
#include "fobject.h"

#include "dvwaitcursor.h"
#include "fmain.h"
#include "fobject_keys.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvregistry.h"
#include "core/dvtext.h"
#include "core/dvwherehistory.h"
#include "platform/dbx/edatabaseerror.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <exception>
#include <utility>

namespace {

// Line separator for the listing statements and for the names copied to the clipboard.
const QString CRLF = QStringLiteral("\r\n");
// The minimum time between two Escape polls while rows are read, unless progress display makes
// every row poll.
constexpr qint64 kEscapePollMs = 15;

struct ColumnEntry
{
    // The caption is UTF-8 text, which BuildListColumns decodes with fromUtf8.
    const char *caption;
    // The default width, used when no stored width exists.
    int width;
};

// The column layouts: value-name prefix and columns (caption, default width).
struct LayoutEntry
{
    // Prefix of the stored width value names. The value name is the prefix plus the column index,
    // so TABLE's columns are stored as "TABLE0" to "TABLE6".
    const char *key;
    QList<ColumnEntry> columns;
};

// Built once on first use. SOURCE stays last because LayoutOf falls back to the last entry.
const QList<LayoutEntry> &Layouts()
{
    static const QList<LayoutEntry> layouts = {
        {"TABLE",
         {{"オブジェクト名", 200},
          {"データベース名", 120},
          {"所有者", 120},
          {"タイプ", 100},
          {"作成日時", 150},
          {"ファイルグループ名", 160},
          {"コメント", 140}}},
        {"INDEX",
         {{"オブジェクト名", 200},
          {"データベース名", 120},
          {"所有者", 120},
          {"タイプ", 100},
          {"テーブル名", 160},
          {"ファイルグループ名", 100}}},
        {"INDEX2_",
         {{"オブジェクト名", 200},
          {"データベース名", 120},
          {"所有者", 120},
          {"タイプ", 100},
          {"テーブル名", 160},
          {"作成日時", 160},
          {"コメント", 200}}},
        {"SYNONYM",
         {{"オブジェクト名", 200},
          {"データベース名", 120},
          {"所有者", 120},
          {"タイプ", 100},
          {"親オブジェクト名", 300}}},
        {"CONSTRAINT",
         {{"オブジェクト名", 200},
          {"データベース名", 120},
          {"所有者", 120},
          {"タイプ", 100},
          {"制約タイプ", 90},
          {"テーブル名", 140}}},
        {"SOURCE",
         {{"オブジェクト名", 200},
          {"データベース名", 120},
          {"所有者", 100},
          {"タイプ", 140},
          {"作成日時", 160},
          {"コメント", 200}}},
    };
    return layouts;
}

const LayoutEntry &LayoutOf(const QString &key)
{
    for (const LayoutEntry &layout : Layouts())
        if (key == QLatin1String(layout.key))
            return layout;
    // An unknown key gets the SOURCE layout.
    return Layouts().last();
}

// The catalog type letters of a kind in the listing statements.
QString TypeLetters(const QString &typeName)
{
    if (typeName == QLatin1String("TABLE"))
        return AppOption.ShowSysObj ? QStringLiteral("N'S',N'U'") : QStringLiteral("N'U'");
    if (typeName == QLatin1String("INDEX"))
        return QStringLiteral("N'IX'");
    if (typeName == QLatin1String("VIEW"))
        return QStringLiteral("N'V'");
    if (typeName == QLatin1String("CONSTRAINT"))
        return QStringLiteral("N'PK',N'F',N'C',N'D', N'UQ'");
    if (typeName == QLatin1String("PROCEDURE"))
        return QStringLiteral("N'P',N'RF',N'X'");
    if (typeName == QLatin1String("FUNCTION"))
        return QStringLiteral("N'FN',N'IF',N'TF'");
    if (typeName == QLatin1String("TRIGGER"))
        return QStringLiteral("N'TR'");
    if (typeName == QLatin1String("SYNONYM"))
        return QStringLiteral("N'SN'");
    // "%" and unknown kinds have no letters, so the SOURCE statement then adds no type condition.
    return QString();
}

// The layout of a kind.
QString LayoutKeyOf(const QString &typeName)
{
    // TABLE and SYNONYM have their own layouts only with AppOption.TreeData; otherwise they fall
    // through to SOURCE.
    if (typeName == QLatin1String("TABLE") && AppOption.TreeData)
        return QStringLiteral("TABLE");
    if (typeName == QLatin1String("INDEX"))
        return AppOption.TreeData ? QStringLiteral("INDEX") : QStringLiteral("INDEX2_");
    if (typeName == QLatin1String("SYNONYM") && AppOption.TreeData)
        return QStringLiteral("SYNONYM");
    if (typeName == QLatin1String("CONSTRAINT"))
        return QStringLiteral("CONSTRAINT");
    // Every other kind, and "%" for all kinds, uses SOURCE.
    return QStringLiteral("SOURCE");
}

} // namespace

// Builds one database's listing statement from lines joined by CR-LF. Every select returns the
// type code first and the name second, then the database, the owner and the type code again,
// followed by the layout's own columns. ListObjectsOnce turns field 0 into the image index, field
// 1 into the caption and fields 2 onwards into sub-items. Version 9 and later use schema names and
// sys views; older servers use user names and dbo.sysproperties.
QString TfrmObject::ListingSQL(const QString &layout, const QString &database,
                               const QString &typeName, const QString &filter) const
{
    const bool newer = ServerVersion >= 9;
    const bool sys = AppOption.ShowSysObj;
    const QString use = UseDatabaseSQL(database);
    // The database appears as a literal in the result column and, bracketed, as a qualifier in the
    // FROM clauses.
    const QString dbLit = QuoteLiteral(database);
    const QString flt = QuoteLiteral(filter);
    const QString db = BracketName(database);
    const QString letters = TypeLetters(typeName);
    QStringList lines;

    if (layout == QLatin1String("TABLE")) {
        // A table's filegroup comes from the data space of its heap or clustered index (index_id
        // below 2), else from sysindexes. The comment comes from its MS_Description property.
        lines << use + QStringLiteral("select distinct xtype, a.name, N") + dbLit
                     + QStringLiteral(", ")
                     + (newer ? QStringLiteral("schema_name(a.uid)")
                              : QStringLiteral("user_name(a.uid)"))
                     + QStringLiteral(" owner, a.xtype, crdate, ")
                     + (newer ? QStringLiteral("case when d.name is not null then d.name when "
                                               "filegroup_name(f.groupid) is not null then "
                                               "filegroup_name(f.groupid) else N'(NONE)' end, ")
                              : QStringLiteral("isnull(filegroup_name(f.groupid), N'(NONE)') , "))
                     + QStringLiteral(" cast(b.value as varchar(7500)) as comment ")
                     + QStringLiteral("from dbo.sysobjects as a ")
                     + (newer ? QStringLiteral(
                            "left outer join sys.extended_properties as b on b.name = "
                            "N'MS_Description' and b.major_id = a.id and b.minor_id = 0 "
                            "left outer join sys.indexes as c on c.object_id = a.id and "
                            "c.index_id < 2 left outer join sys.data_spaces as d on "
                            "d.data_space_id = c.data_space_id inner join sys.tables as "
                            "e on e.object_id = a.id ")
                              : QStringLiteral("left outer join dbo.sysproperties as b on b.name "
                                               "= N'MS_Description' and b.id = a.id and b.smallid "
                                               "= 0 "))
                     + QStringLiteral("left outer join dbo.sysindexes as f on f.id = a.id ")
                     + QStringLiteral("where a.name like N") + flt
                     + QStringLiteral(" and a.xtype in (") + letters + QStringLiteral(") ");
        // Without system objects, tables marked with the microsoft_database_tools_support property
        // are hidden on newer servers, and dtproperties is hidden on older ones.
        if (!sys)
            lines << (newer ? QStringLiteral(" and (select major_id from sys.extended_properties "
                                             "where major_id = a.id and minor_id = 0 and class = "
                                             "1 and name = N'microsoft_database_tools_support') "
                                             "is null ")
                            : QStringLiteral(" and a.name <> N'dtproperties'"));
    } else if (layout == QLatin1String("INDEX")) {
        // Each index row carries its table name as field 5 and its filegroup or "(NONE)" as field
        // 6.
        if (newer)
            lines << use + QStringLiteral("select N'IX', a.name, N") + dbLit
                         + QStringLiteral(", schema_name(b.schema_id) owner, N'IX' xtype, "
                                          "object_name(a.object_id), ")
                         + QStringLiteral("case when c.name is not null then c.name when "
                                          "filegroup_name(a.data_space_id) is not null then "
                                          "filegroup_name(a.data_space_id) else N'(NONE)' end ")
                         + QStringLiteral("from sys.indexes as a ")
                         + QStringLiteral("left outer join sys.data_spaces as c on "
                                          "c.data_space_id = a.data_space_id ")
                         + QStringLiteral("inner join sys.objects as b on b.object_id = "
                                          "a.object_id ");
        else
            lines << use + QStringLiteral("select N'IX', a.name, N") + dbLit
                         + QStringLiteral(", user_name(b.uid) owner, N'IX' xtype, "
                                          "object_name(a.id), ")
                         + QStringLiteral("isnull(filegroup_name(a.groupid), N'(NONE)') ")
                         + QStringLiteral("from dbo.sysindexes as a ")
                         + QStringLiteral("inner join dbo.sysobjects as b on b.id = a.id ")
                         + QStringLiteral(" and a.indid > 0 and a.indid <> 255");
        // This line comes before the WHERE, so it extends the join condition on the owning object.
        if (!sys)
            lines << (newer ? QStringLiteral("and b.type <> N'S' ")
                            : QStringLiteral("and b.xtype <> N'S' and b.name <> N'dtproperties' "));
        // Names beginning like automatically created statistics ("_WA_Sys") are left out.
        lines << QStringLiteral("where a.name like N") + flt
              << QStringLiteral("and a.name not like N'_WA_Sys%' ");
    } else if (layout == QLatin1String("INDEX2_")) {
        // The "use" prefix makes the owner names resolve in the listed database.
        lines << use + QStringLiteral("select N'IX' xtype , c.name, N") + dbLit
                     + QStringLiteral(",")
                     + (newer ? QStringLiteral("schema_name(d.uid)")
                              : QStringLiteral("user_name(d.uid)"))
                     + QStringLiteral(" owner, N'IX' object_type, d.name table_name, d.crdate, '' "
                                      "comment")
                     + QStringLiteral(" from ") + db + QStringLiteral(".dbo.sysindexes c ")
                     + QStringLiteral("inner join ") + db
                     + QStringLiteral(".dbo.sysobjects d on d.id = c.id and c.indid > 0 and "
                                      "c.indid <> 255");
        // As in the INDEX layout, the system-object condition joins the ON clause ahead of the
        // WHERE.
        if (!sys)
            lines << (newer ? QStringLiteral("and d.type <> N'S' ")
                            : QStringLiteral("and d.xtype <> N'S' and d.name <> N'dtproperties' "));
        lines << QStringLiteral("where c.name like N") + flt
              << QStringLiteral("and c.name not like N'_WA_Sys%' ");
    } else if (layout == QLatin1String("SYNONYM")) {
        // Synonyms come only from sys.synonyms, with their base object name as the last field.
        lines << use + QStringLiteral("select N'SN', name, N") + dbLit
                     + QStringLiteral(", schema_name(schema_id), N'SN' xtype, base_object_name ")
                     + QStringLiteral("  from sys.synonyms ") + QStringLiteral("where name like N")
                     + flt;
    } else if (layout == QLatin1String("CONSTRAINT")) {
        // Every constraint row carries 'PK' as its code in fields 0 and 4. The constraint's real
        // type (b.xtype) is field 5 and its table is field 6.
        lines << use + QStringLiteral("select N'PK', object_name(a.constid), N") + dbLit
                     + QStringLiteral(", ")
                     + (newer ? QStringLiteral("schema_name(b.uid)")
                              : QStringLiteral("user_name(b.uid)"))
                     + QStringLiteral(" owner, N'PK' xtype, b.xtype, object_name(a.id) ")
                     + QStringLiteral("from dbo.sysconstraints as a")
                     + QStringLiteral(" inner join dbo.sysobjects as b on b.id = a.constid");
        // Without system objects, only constraints on user tables other than dtproperties are
        // listed.
        if (!sys)
            lines << QStringLiteral(" inner join sysobjects as c on c.id = a.id and c.xtype = "
                                    "N'U' and c.name <> N'dtproperties'");
        lines << QStringLiteral("where b.name like N") + flt;
    } else {
        // For newer servers, tables ('S', 'U') are kept only when sys.tables holds them; every
        // other type passes.
        if (newer)
            lines << use + QStringLiteral("select a.type, a.name, N") + dbLit
                         + QStringLiteral(", schema_name(a.schema_id) owner, a.type, "
                                          "a.create_date, cast(b.value as varchar(7500)) as "
                                          "comment ")
                         + QStringLiteral("from ") + db + QStringLiteral(".sys.objects as a ")
                         + QStringLiteral("left outer join ") + db
                         + QStringLiteral(".sys.extended_properties as b on b.name = "
                                          "N'MS_Description' and b.major_id = a.object_id and "
                                          "b.minor_id = 0 ")
                         + QStringLiteral("where a.name like ") + flt
                         + QStringLiteral("and (a.type not in(N'S',N'U') or a.object_id in "
                                          "(select object_id from ")
                         + db + QStringLiteral(".sys.tables)) ");
        else
            lines << use + QStringLiteral("select a.xtype, a.name, N") + dbLit
                         + QStringLiteral(", user_name(a.uid) owner, a.xtype, a.crdate, "
                                          "cast(b.value as varchar(7500)) as comment ")
                         + QStringLiteral("from ") + db + QStringLiteral(".dbo.sysobjects as a ")
                         + QStringLiteral("left outer join ") + db
                         + QStringLiteral(".dbo.sysproperties as b on b.name = N'MS_Description' "
                                          "and b.id = a.id and b.smallid = 0 ")
                         + QStringLiteral("where a.name like ") + flt;
        if (!letters.isEmpty())
            lines << (newer ? QStringLiteral(" and a.type in (")
                            : QStringLiteral(" and a.xtype in ("))
                         + letters + QStringLiteral(")");
        if (!sys)
            lines << SystemObjectCondition(ServerVersion);
        // For "%" (all kinds) indexes are added by a union, since the object catalog lists them
        // only through sysindexes.
        if (typeName == QLatin1String("%")) {
            lines << QStringLiteral(" union select N'IX' xtype , c.name, N") + dbLit
                         + QStringLiteral(",")
                         + (newer ? QStringLiteral("schema_name(d.uid)")
                                  : QStringLiteral("user_name(d.uid)"))
                         + QStringLiteral(" owner, N'IX' object_type, d.crdate, '' comment ")
                         + QStringLiteral(" from ") + db + QStringLiteral(".dbo.sysindexes c ")
                         + QStringLiteral("inner join ") + db
                         + QStringLiteral(".dbo.sysobjects d on d.id = c.id and c.indid > 0 ");
            if (!sys)
                lines << QStringLiteral(" and d.xtype <> N'S' and d.name <> N'dtproperties' ");
            lines << QStringLiteral("where c.name like ") + flt
                  << QStringLiteral("  and c.name not like N'_WA_Sys%' ")
                  << QStringLiteral("  and c.indid > 0 and c.indid <> 255 ");
        }
        // System views are added from sys.all_views only on newer servers with system objects
        // shown, for VIEW or for all kinds.
        if (newer && sys && (typeName == QLatin1String("VIEW") || typeName == QLatin1String("%")))
            lines << QStringLiteral(" union select a.type, a.name, N") + dbLit
                         + QStringLiteral(", schema_name(a.schema_id) owner, a.type, "
                                          "a.create_date, cast(b.value as varchar(7500)) as "
                                          "comment ")
                         + QStringLiteral("from ") + db + QStringLiteral(".sys.all_views as a ")
                         + QStringLiteral("left outer join ") + db
                         + QStringLiteral(".sys.extended_properties as b on b.name = "
                                          "N'MS_Description' and b.major_id = a.object_id and "
                                          "b.minor_id = 0 ")
                         + QStringLiteral("where a.name like ") + flt;
    }
    return lines.join(CRLF);
}

// Stores each column's width as ListLayoutKey plus the column index. A cleared list has no key, so
// a list without layout never overwrites stored widths.
void TfrmObject::SaveListColumnWidths()
{
    if (ListLayoutKey.isEmpty() || lstObject->columnCount() == 0)
        return;
    if (!AppRegistry->OpenKey(ObjectLayoutKey(), true))
        return;
    for (int i = 0; i < lstObject->columnCount(); ++i)
        AppRegistry->WriteInteger(ListLayoutKey + QString::number(i), lstObject->columnWidth(i));
    AppRegistry->CloseKey();
}

void TfrmObject::BuildListColumns(const QString &layout)
{
    const LayoutEntry &entry = LayoutOf(layout);
    // The key is set before the widths are read, so the next SaveListColumnWidths writes back
    // under the same names.
    ListLayoutKey = QString::fromLatin1(entry.key);
    const bool open = AppRegistry->OpenKey(ObjectLayoutKey(), true);
    lstObject->ClearColumns();
    for (int i = 0; i < entry.columns.size(); ++i) {
        // A layout's default width is used when the key cannot be opened or the value is absent.
        const int width = open ? AppRegistry->ReadIntegerDef(ListLayoutKey + QString::number(i),
                                                             entry.columns.at(i).width)
                               : entry.columns.at(i).width;
        lstObject->AddColumn(QString::fromUtf8(entry.columns.at(i).caption), width);
    }
    if (open)
        AppRegistry->CloseKey();
}

void TfrmObject::ListObjects(bool ignoreFind)
{
    // The listing processes events while it polls Escape: a tree change arriving then is
    // listed after this listing, never inside it (the listing query is in use).
    if (m_listing) {
        // The running listing sees this flag and lists once more after its current pass.
        m_relist = true;
        return;
    }
    m_listing = true;
    // A pending tree change is dropped, since this listing already follows the current node.
    m_treeChangeTimer->stop();
    // Clears m_listing on every exit, including the rethrown connection loss.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_listing};
    // Each pass reads the node selected at that moment, so the last change made during a listing
    // wins.
    do {
        m_relist = false;
        ListObjectsOnce(ignoreFind);
    } while (m_relist);
}

void TfrmObject::ListObjectsOnce(bool ignoreFind)
{
    TWaitCursor wait;
    // 1. No showplan mode may stay on for the listing query.
    for (const char *statement :
         {"set showplan_text off", "set showplan_all off", "set showplan_parsing off"}) {
        // A mode the server refuses to switch off is ignored here.
        try {
            ExecSQL(QString::fromLatin1(statement));
        } catch (const Exception &) {
        }
    }

    // 2. Widths of the current layout; an empty list without columns.
    SaveListColumnWidths();
    // The list change handler stays detached while the list is cleared and filled. Reattach
    // restores it on every return, the early ones and thrown errors included.
    m_listChangeAttached = false;
    struct Reattach
    {
        bool &flag;
        ~Reattach() { flag = true; }
    } reattach{m_listChangeAttached};
    qryObject->close();
    qryObject->setSQL(QString());
    lstObject->clear();
    lstObject->ClearColumns();
    // Cleared so that a return before BuildListColumns leaves no layout whose widths could be
    // saved.
    ListLayoutKey.clear();

    // 3. The filters of the selected node.
    TdvTreeNode *node = SelectedNode();
    if (!node)
        return;
    // When checked, the tree's first level holds databases with kinds beneath them; otherwise
    // kinds come first.
    const bool databaseFirst = btnTree1->isChecked();
    const QString connectionDatabase = DataModule->Connection->DataBase;
    // TreeMode 1 restricts "all databases" to the connection's database.
    const QString allDatabases = TreeMode == 1 ? connectionDatabase : QStringLiteral("%");
    QString typeName;
    QString databaseFilter;
    // For example, with databases first and the node "VIEW" under "Sales", level 2 gives typeName
    // "VIEW" and databaseFilter "Sales". The server node (level 0) lists all kinds of all
    // databases when ShowLevel0 allows.
    switch (NodeLevel(node)) {
    case 0:
        if (!AppOption.ShowLevel0)
            return;
        typeName = QStringLiteral("%");
        databaseFilter = allDatabases;
        break;
    case 1:
        if (!AppOption.ShowLevel1)
            return;
        if (databaseFirst) {
            typeName = QStringLiteral("%");
            databaseFilter = node->text(0);
        } else {
            typeName = node->text(0);
            databaseFilter = allDatabases;
        }
        break;
    default:
        if (databaseFirst) {
            typeName = node->text(0);
            databaseFilter = node->parent()->text(0);
        } else {
            typeName = node->parent()->text(0);
            databaseFilter = node->text(0);
        }
        break;
    }
    const QStringList chosen = ChosenDatabases();

    // 4. The name filter of the find box.
    QString filter = QStringLiteral("%");
    const QString findText = cmbFind->currentText().trimmed();
    if (AppOption.Find && !findText.isEmpty() && !ignoreFind) {
        filter = findText;
        // With FindAuto, "ord" becomes "%ord%", while "ord%" stays as typed.
        if (AppOption.FindAuto && !findText.contains(u'%'))
            filter = u'%' + findText + u'%';
        QStringList history;
        for (int i = 0; i < cmbFind->count(); ++i)
            history << cmbFind->itemText(i);
        // The text moves to the top of the history with no duplicate left below.
        history.removeAll(findText);
        history.prepend(findText);
        {
            // Blocks the combo's signals so rebuilding it fires no change handlers.
            const QSignalBlocker blocker(cmbFind);
            cmbFind->clear();
            cmbFind->addItems(history);
            cmbFind->setCurrentIndex(0);
        }
        SaveWhereHistory(QStringLiteral("%"), QStringLiteral("%"), history);
    }

    // 5, 6. Layout and columns.
    const QString layout = LayoutKeyOf(typeName);
    BuildListColumns(layout);

    // 7. Every accessible database that passes the filters, in the server's order.
    QStringList databases;
    {
        // Only databases the login can access are listed.
        TdvSQLQuery *query = OpenQuery(QStringLiteral(
            "select name from master.dbo.sysdatabases where has_dbaccess(name) = 1"));
        while (!query->eof()) {
            databases << query->field(0).asString();
            query->next();
        }
        query->close();
    }
    const bool progress = AppOption.Progress;
    // Without progress display, repainting is off and each database's rows are added in one call.
    if (!progress)
        lstObject->setUpdatesEnabled(false);
    TdvEscapeWatch escapeWatch;
    // Escape is polled between rows, at most every few milliseconds: a poll processes the
    // pending events, which would otherwise cost more than reading the row.
    QElapsedTimer escapePoll;
    escapePoll.start();
    bool stopped = false;
    // A lost connection ends the listing: the rows read so far stay, the loss is reported once
    // when the list is complete.
    std::exception_ptr lost;
    for (const QString &database : std::as_const(databases)) {
        if (stopped || lost)
            break;
        // For example, with TreeMode 2, filter "%" and chosen {A, B}, databases A and B are listed
        // and C is skipped. In TreeMode 1 only an exact name match passes.
        const bool listed = (TreeMode == 0 && databaseFilter == QLatin1String("%"))
                            || database == databaseFilter
                            || (TreeMode == 2 && databaseFilter == QLatin1String("%")
                                && chosen.contains(database));
        if (!listed)
            continue;
        qryObject->setSQL(ListingSQL(layout, database, typeName, filter));
        QList<QTreeWidgetItem *> rows;
        try {
            qryObject->open();
            const int fields = qryObject->fieldCount();
            while (!qryObject->eof()) {
                // A poll runs at most every kEscapePollMs milliseconds, or on every row when
                // progress is shown.
                if (escapePoll.hasExpired(kEscapePollMs) || progress) {
                    escapePoll.restart();
                    if (EscapePressed()) {
                        stopped = true;
                        break;
                    }
                }
                QStringList subItems;
                // Fields 0 and 1 become the image index and the caption, so two fewer sub-items
                // are needed.
                subItems.reserve(fields - 2);
                for (int i = 2; i < fields; ++i) {
                    const QString value = qryObject->field(i).asString();
                    // Field 4, the type code, is shown as a type name in sub-item 2.
                    subItems << (i == 4 ? ObjectTypeNameOfXType(value) : value);
                }
                // The image index made from the code is the kind that delete, rename and copy read
                // back.
                auto *item = new TdvListItem(qryObject->field(1).asString(),
                                             ObjectTypeOfXType(qryObject->field(0).asString()));
                item->SetSubItems(subItems);
                if (lstObjectEditing(item->ImageIndex()))
                    item->setFlags(item->flags() | Qt::ItemIsEditable);
                // Progress display adds and repaints each row as it is read.
                if (progress) {
                    lstObject->addTopLevelItem(item);
                    lstObject->repaint();
                } else {
                    rows << item;
                }
                qryObject->next();
            }
        } catch (const EDatabaseError &e) {
            // A database whose listing fails lists what was read; Escape, which cancels the
            // statement, stops the whole listing, and so does a lost connection.
            qryObject->close();
            // The loss is kept and rethrown after the list is sorted and counted.
            if (e.kind() == EDatabaseError::Kind::Disconnected)
                lost = std::current_exception();
            else if (EscapePressed())
                stopped = true;
        } catch (const Exception &) {
            // Any other listing error closes the query and moves on to the next database unless
            // Escape was pressed.
            qryObject->close();
            if (EscapePressed())
                stopped = true;
        }
        // Rows read before an Escape stay listed.
        lstObject->addTopLevelItems(rows);
        qryObject->close();
    }
    if (!progress)
        lstObject->setUpdatesEnabled(true);

    // 8. Sorted by the list's own order; the count in the status bar.
    lstObject->Sort();
    qryObject->close();
    if (frmMain)
        frmMain->ShowObjectCount();
    // m_listing is cleared by ListObjects' guard as this propagates.
    if (lost)
        std::rethrow_exception(lost);
}

// ---- Handlers ------------------------------------------------------------------------------

void TfrmObject::lstObjectChange()
{
    if (frmMain)
        frmMain->ShowObjectCount();
}

// Asks for the object menu to be updated for the new selection.
void TfrmObject::lstObjectClick()
{
    emit objectMenuUpdateRequested();
}

// The renameable kinds. This test decides both the editable flag set while listing and the F2
// handling.
bool TfrmObject::lstObjectEditing(int imageIndex) const
{
    return imageIndex == otTable || imageIndex == otIndex || imageIndex == otSynonym
           || imageIndex == otConstraint;
}

// Counts primary key and unique constraint objects with the index's name whose parent is the given
// table. RenameObject reads the count to choose the rename form.
QString TfrmObject::IndexConstraintCheckSQL(const QString &table, const QString &owner,
                                            const QString &index)
{
    // Only a constraint of the index's own table makes it one that is renamed as an object.
    return QStringLiteral("select count(*) cnt from sysobjects where name = N")
           + QuoteLiteral(index)
           + QStringLiteral(" and xtype in (N'PK', N'UQ') and parent_obj = object_id(N")
           + QuoteLiteral(BracketName(owner, true) + u'.' + BracketName(table, true))
           + QStringLiteral(")");
}

// Calls sp_rename with the class OBJECT for a constraint-backed index or another object, and INDEX
// otherwise.
QString TfrmObject::RenameSQL(const QString &currentName, const QString &newName, bool asObject)
{
    return QStringLiteral("exec sp_rename N") + QuoteLiteral(currentName) + QStringLiteral(", N")
           + QuoteLiteral(newName)
           + (asObject ? QStringLiteral(", N'OBJECT'") : QStringLiteral(", N'INDEX'"));
}

// `text` is in and out: it is unchanged after a rename and reset to the old caption on a no-op or
// failure, so the list shows what the server holds.
void TfrmObject::lstObjectEdited(TdvListItem *item, QString &text)
{
    RenameObject(item, item->Caption(), text);
}

void TfrmObject::RenameObject(TdvListItem *item, const QString &old, QString &text)
{
    // An unchanged or blank name restores the caption and sends nothing.
    if (text == old || text.trimmed().isEmpty()) {
        text = old;
        return;
    }
    const QString database = item->SubItem(0);
    const QString owner = item->SubItem(1);
    const QString use = UseDatabaseSQL(database);
    try {
        bool asObject = true;
        QString current = BracketName(owner, true) + u'.' + BracketName(old, true);
        if (item->ImageIndex() == otIndex) {
            // A primary key's or unique constraint's index goes by the constraint's name;
            // any other index is found through its table.
            const QString table = item->SubItem(3);
            TdvSQLQuery *query = OpenQuery(use + IndexConstraintCheckSQL(table, owner, old));
            // An empty result counts as "not a constraint", giving the owner.table.index form.
            asObject = !query->eof() && query->field(0).asInteger() > 0;
            query->close();
            if (!asObject)
                current = BracketName(owner, true) + u'.' + BracketName(table, true) + u'.'
                          + BracketName(old, true);
        }
        ExecSQL(use + RenameSQL(current, text, asObject));
    } catch (const EAbort &) {
        text = old;
    } catch (const Exception &error) {
        // Any other error reverts the caption and shows the server's message.
        text = old;
        ShowMessageBox(error.message(), MB_OK | MB_ICONERROR);
    }
}

void TfrmObject::btnWhereClick()
{
    // Relists with the find box's filter applied.
    ListObjects(false);
}

void TfrmObject::txtFindKeyPress()
{
    ListObjects(false);
}

// Clears the window's copy and paste shortcuts while the find box has focus, so those keys edit
// its text instead of copying objects.
void TfrmObject::cmbFindEnter()
{
    findAction(QStringLiteral("actCopy"))->setShortcut(QKeySequence());
    findAction(QStringLiteral("actPaste"))->setShortcut(QKeySequence());
}

// Restores the shortcuts from the main window's edit actions when the list gains focus. This is
// skipped when either shortcut is already set or there is no main window.
void TfrmObject::lstObjectEnter()
{
    QAction *copy = findAction(QStringLiteral("actCopy"));
    QAction *paste = findAction(QStringLiteral("actPaste"));
    if (!frmMain || !copy->shortcut().isEmpty() || !paste->shortcut().isEmpty())
        return;
    if (QAction *source = frmMain->findAction(QStringLiteral("actEditCopy")))
        copy->setShortcut(source->shortcut());
    if (QAction *source = frmMain->findAction(QStringLiteral("actEditPaste")))
        paste->setShortcut(source->shortcut());
}

void TfrmObject::actCopyExecute()
{
    // CopyObjects gets database, owner, name and kind of each selected row in order, and the
    // clipboard gets the names one per line.
    ClearCopyObjectList();
    QStringList names;
    for (const TdvListItem *item : lstObject->SelectedInOrder()) {
        CopyObjects.append(
            {item->SubItem(0), item->SubItem(1), item->Caption(), uint8_t(item->ImageIndex())});
        names << item->Caption();
    }
    QApplication::clipboard()->setText(names.join(CRLF));
}

bool TfrmObject::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cmbFind || watched == cmbFind->lineEdit()) {
        if (event->type() == QEvent::FocusIn)
            cmbFindEnter();
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter in the find box relists and is consumed.
                txtFindKeyPress();
                return true;
            }
        }
    } else if (watched == lstObject) {
        if (event->type() == QEvent::FocusIn)
            lstObjectEnter();
        // While a caption is being edited its keys belong to the editor (they reach the list
        // only when the editor leaves them).
        QWidget *focus = QApplication::focusWidget();
        const bool editing = focus && focus != lstObject && lstObject->isAncestorOf(focus);
        if (event->type() == QEvent::KeyPress && !editing) {
            auto *key = static_cast<QKeyEvent *>(event);
            TdvListItem *item = lstObject->Selected();
            // F2 is consumed even for kinds that cannot be renamed.
            if (key->key() == Qt::Key_F2 && item) {
                // Only the kinds that may be renamed become editable, and only here.
                if (lstObjectEditing(item->ImageIndex())) {
                    item->setFlags(item->flags() | Qt::ItemIsEditable);
                    lstObject->editItem(item, 0);
                }
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter opens the selection and Delete drops it. Both are consumed so the list
                // does not handle them again.
                findAction(QStringLiteral("actOpen"))->trigger();
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                findAction(QStringLiteral("actDelete"))->trigger();
                return true;
            }
        }
    }
    // Other events continue to the base filter.
    return QWidget::eventFilter(watched, event);
}
