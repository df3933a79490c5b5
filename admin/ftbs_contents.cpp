// The stored-objects page of the filegroup window: the objects with storage in the filegroup
// and its indexes, each table with its constraints, dependent objects and triggers, sorted and
// merged; opening and dropping them.
#include "ftbs.h"

#include "dvstorage.h"

#include "mainwin/dvwaitcursor.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QScopeGuard>

// Builds the stored-objects statement into m_contentsSQL and sets the SQL of the three per-table
// queries. LoadContents opens these queries, so they are prepared here first. The catalog tables
// and owner function depend on the server version and on the ShowSysObj option read at this
// moment.
void TfrmTBS::PrepareContentsQueries()
{
    // Without a browser, or with ServerVersion below 9 (for example 8), the sysobjects and
    // user_name form is used; from 9 up it is sys.objects with schema_name.
    const bool old = !Browser() || Browser()->ServerVersion < 9;
    const bool system = AppOption.ShowSysObj;
    QString text;
    if (old) {
        text = QStringLiteral(
            "select distinct a.name, user_name(a.uid), a.xtype from sysobjects a left outer join "
            "sysindexes b on a.id = b.id where b.groupid = filegroup_id(:FILEGROUP)");
        // With system objects hidden, this drops S objects and dtproperties, plus views,
        // procedures and functions that are marked as shipped or as system tables. Each
        // objectproperty result is checked for null before it is compared.
        if (!system)
            text += QStringLiteral(
                " and a.xtype <> N'S' and a.name <> N'dtproperties' and not(a.xtype in (N'V', "
                "N'P',N'RF',N'X', N'FN', N'IF', N'TF') and (objectproperty(a.id, N'IsMSShipped') "
                "is not null and objectproperty(a.id, N'IsMSShipped') = 1 or objectproperty(a.id, "
                "N'IsSystemTable') is not null and objectproperty(a.id, N'IsSystemTable') = 1)) ");
    } else {
        // In this form, objects of type S or U are kept only when sys.tables lists them, and IT
        // objects are always left out.
        text = QStringLiteral(
            "select distinct a.name, schema_name(a.schema_id), a.type from sys.objects as a left "
            "outer join sysindexes b on a.object_id = b.id where (a.type not in(N'S',N'U') or "
            "a.object_id in (select object_id from sys.tables))  and a.type not in(N'IT')  and "
            "b.groupid = filegroup_id(:FILEGROUP)");
        // This hides shipped objects and any object that carries the
        // microsoft_database_tools_support extended property at class 1, minor_id 0.
        if (!system)
            text += QStringLiteral(
                " and a.type <> N'S' and a.name <> N'dtproperties' and (a.is_ms_shipped <> 1 and "
                "(select major_id from sys.extended_properties where major_id = a.object_id and "
                "minor_id = 0 and class = 1 and name = N'microsoft_database_tools_support') is "
                "null) ");
    }
    // The same owner function is used in the union and in all three per-table queries, so every
    // row's owner column follows one convention.
    const QString owner = old ? QStringLiteral("user_name") : QStringLiteral("schema_name");
    // The union adds the filegroup's indexes as rows of the fixed kind 'IX'. Union also removes
    // duplicate rows across both parts.
    text += QStringLiteral(" union ") + QStringLiteral("select c.name, ") + owner
            + QStringLiteral("(d.uid)") + QStringLiteral(" owner, N'IX' xtype ")
            + QStringLiteral(" from dbo.sysindexes c ")
            + QStringLiteral("inner join dbo.sysobjects d on d.id = c.id ");
    // This filter is appended before the where clause, so it joins the ON condition of the inner
    // join. An index on a hidden table then has no partner and drops out.
    if (!system)
        text += QStringLiteral(" and d.xtype <> N'S' and d.name <> N'dtproperties' ");
    // In LIKE the leading underscore matches any single character, so names such as _WA_Sys... are
    // excluded.
    text += QStringLiteral(" where c.groupid = filegroup_id(:FILEGROUP)")
            + QStringLiteral(" and c.name not like N'_WA_Sys%'");
    qryContents->close();
    m_contentsSQL = text;

    qryConst1->close();
    // Constraints whose parent is the table named by :OWNER + '.' + :TABLENAME.
    qryConst1->setSQL(QStringLiteral("select b.name, ") + owner
                      + QStringLiteral("(b.uid), b.xtype from sysconstraints a inner join "
                                       "sysobjects b on a.constid = b.id where b.parent_obj = "
                                       "object_id(:OWNER + '.' + :TABLENAME)"));
    qryConst2->close();
    // Objects that sysdepends records as depending on the table, each listed once.
    qryConst2->setSQL(QStringLiteral("select distinct object_name(a.id), ") + owner
                      + QStringLiteral("(b.uid), b.xtype from sysdepends a join sysobjects b on "
                                       "a.id = b.id where a.depid = object_id(:OWNER + '.' + "
                                       ":TABLENAME) "));
    qryConst3->close();
    // Triggers of the table.
    qryConst3->setSQL(QStringLiteral("select name, ") + owner
                      + QStringLiteral("(uid), xtype from sysobjects where parent_obj = "
                                       "object_id(:OWNER + '.' + :TABLENAME) and xtype = 'TR' "));
}

// Fills lstObject with the objects stored in the filegroup named by txtName, then adds each
// table's constraints, dependents and triggers. Pressing Escape stops each reading loop early.
void TfrmTBS::LoadContents()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    TWaitCursor wait;
    TdvEscapeWatch watch;
    if (frmMain)
        frmMain->ShowProgress(0, 0);
    lstObject->clear();
    // With Progress off, painting is suspended for the whole fill. With it on, every added item
    // repaints the viewport.
    const bool suspended = !AppOption.Progress;
    if (suspended)
        lstObject->setUpdatesEnabled(false);
    // The guard runs on every exit, including exceptions. It closes all four queries, restores
    // painting and shows the object count.
    const auto done = qScopeGuard([&] {
        for (TdvSQLQuery *query : {qryContents, qryConst1, qryConst2, qryConst3})
            query->close();
        if (suspended)
            lstObject->setUpdatesEnabled(true);
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    // Columns are 0 name, 1 owner and 2 xtype letters. The letters give both the image index
    // (object type) and the type-name subitem.
    const auto add = [this](TdvSQLQuery *query) {
        const QString letters = query->field(2).asString();
        lstObject->AddItem(query->field(0).asString(), ObjectTypeOfXType(letters),
                           {query->field(1).asString(), ObjectTypeNameOfXType(letters)});
        if (AppOption.Progress)
            lstObject->viewport()->repaint();
    };
    // The per-table queries read the rows of the stored-objects query first: one statement at
    // a time on the connection.
    struct TRow
    {
        QString name, owner, letters;
    };
    QList<TRow> rows;
    {
        OpenCatalog(qryContents, DatabaseName(), m_contentsSQL,
                    TCatalogParams{{QStringLiteral("FILEGROUP"), txtName->text()}});
        while (!qryContents->eof() && !EscapePressed()) {
            add(qryContents);
            rows << TRow{qryContents->field(0).asString(), qryContents->field(1).asString(),
                         qryContents->field(2).asString()};
            qryContents->next();
        }
    }
    // Only rows whose letters map to otTable get the three per-table queries. Each query is
    // closed, given the row's owner and name, and read to the end.
    for (const TRow &row : rows) {
        if (ObjectTypeOfXType(row.letters) != otTable)
            continue;
        for (TdvSQLQuery *query : {qryConst1, qryConst2, qryConst3}) {
            query->close();
            query->setParamCheck(true);
            query->paramByName(QStringLiteral("OWNER")).setAsString(row.owner);
            query->paramByName(QStringLiteral("TABLENAME")).setAsString(row.name);
            query->open();
            while (!query->eof() && !EscapePressed()) {
                add(query);
                query->next();
            }
            query->close();
        }
    }
    // Sorted, then equal neighbours (name, owner and kind) merged.
    lstObject->Sort();
    // Each item is compared with its left neighbour. Deleting the item shifts the next one into
    // the same index, so index advances only when nothing was deleted. For example, the sorted
    // list A, A, B deletes the second A and then compares B with A, still at index 1.
    int index = 1;
    while (index < lstObject->Count()) {
        const TdvListItem *before = lstObject->Item(index - 1);
        const TdvListItem *item = lstObject->Item(index);
        // Captions and owners are compared trimmed, and kinds by image index. Two xtypes that map
        // to one object type therefore merge.
        if (item->Caption().trimmed() == before->Caption().trimmed()
            && item->SubItem(0).trimmed() == before->SubItem(0).trimmed()
            && item->ImageIndex() == before->ImageIndex())
            delete item;
        else
            ++index;
    }
}

// Opens a window for each selected item, passing the image index as the type code, the caption as
// the name and subitem 0 as the owner. An EAbort is swallowed so the remaining items still open.
void TfrmTBS::popOpenClick()
{
    TfrmObject *browser = Browser();
    if (!browser)
        return;
    ForEachSelectedItem(lstObject, [&](TdvListItem *item) {
        try {
            browser->OpenObjectWindow(uint8_t(item->ImageIndex()), DatabaseName(), 0, false,
                                      AppOption.OpenMode, item->Caption(), item->SubItem(0));
        } catch (const EAbort &) {
            // A window of that object was open already.
        }
    });
}

void TfrmTBS::popDelClick()
{
    TfrmObject *browser = Browser();
    if (!browser || lstObject->SelectedInOrder().isEmpty())
        return;
    bool ignoreErrors = AppOption.DelErr;
    // The dialog defaults to No. The checkbox starts from DelErr and is written back only after
    // Yes.
    if (MessageDlgWithChecks(QStringLiteral("オブジェクトを削除しますか？"),
                             MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2,
                             {{QStringLiteral("削除時のエラーを無視する"), &ignoreErrors}})
        != IDYES)
        return;
    AppOption.DelErr = ignoreErrors;
    const QString use = browser->UseDatabaseSQL(DatabaseName());
    // The table an index or a constraint belongs to; empty when the catalog names none.
    const auto tableOf = [&](const QString &statement, const QStringList &values) {
        TdvSQLQuery *query = browser->OpenQueryParams(use + statement, values);
        const QString table = query->eof() ? QString() : query->field(0).asString().trimmed();
        query->close();
        return table;
    };
    DeleteSelectedInPasses(lstObject, [&](TdvListItem *item) {
        // Every statement addresses the object as [owner].[name].
        const QString owner = BracketName(item->SubItem(0), true);
        const QString name = owner + u'.' + BracketName(item->Caption(), true);
        QString statement;
        switch (item->ImageIndex()) {
        case otTable:
            statement = QStringLiteral("DROP TABLE ") + name;
            break;
        case otView:
            statement = QStringLiteral("DROP VIEW ") + name;
            break;
        case otProcedure:
            statement = QStringLiteral("DROP PROCEDURE ") + name;
            break;
        case otFunction:
            statement = QStringLiteral("DROP FUNCTION ") + name;
            break;
        case otTrigger:
            statement = QStringLiteral("DROP TRIGGER ") + name;
            break;
        case otIndex: {
            // An index row carries no table: the filegroup's catalog names it.
            const QString table = tableOf(
                QStringLiteral("select object_name(id) from sysindexes where name = :NAME and "
                               "groupid = filegroup_id(:FILEGROUP)"),
                {item->Caption(), txtName->text()});
            // When no index of that name is found in the filegroup, the item is kept and nothing
            // is executed.
            if (table.isEmpty())
                return TDropResult::Kept;
            // The owner here is the table's owner, because the index rows take it from the table's
            // uid.
            const QString qualified = owner + u'.' + BracketName(table, true);
            // From version 9 up the form is DROP INDEX [ix] ON [dbo].[t]; before that it is DROP
            // INDEX [dbo].[t].[ix].
            statement = browser->ServerVersion >= 9
                            ? QStringLiteral("DROP INDEX ") + BracketName(item->Caption(), true)
                                  + QStringLiteral(" ON ") + qualified
                            : QStringLiteral("DROP INDEX ") + qualified + u'.'
                                  + BracketName(item->Caption(), true);
            break;
        }
        case otConstraint: {
            // The constraint's parent table is found through object_id of the qualified constraint
            // name.
            const QString table = tableOf(
                QStringLiteral("select object_name(parent_obj) from sysobjects where id = "
                               "object_id(:NAME)"),
                {name});
            if (table.isEmpty())
                return TDropResult::Kept;
            statement = QStringLiteral("ALTER TABLE ") + owner + u'.' + BracketName(table, true)
                        + QStringLiteral(" DROP CONSTRAINT ") + BracketName(item->Caption(), true);
            break;
        }
        // Any other kind is kept without running a statement.
        default:
            return TDropResult::Kept;
        }
        // The statement runs prefixed with the use SQL for DatabaseName(), and the item is then
        // reported as dropped.
        browser->ExecSQL(use + statement);
        return TDropResult::Dropped;
    });
}
