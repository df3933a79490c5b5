// The object list: the listing statements per layout, server version and ShowSysObj, the rows
// turned into items, the database filters, the find box and the stored column widths.
#include "objectwindow_fixture.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dsqlserver.h"
#include "core/dvregistry.h"
#include "mainwin/fobject_keys.h"
#include "platform/dbx/edatabaseerror.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

using namespace fixture;

namespace {

// The node of a kind below a database in the database-first tree.
QTreeWidgetItem *KindNode(TfrmObject *window, const QString &database, const QString &kind)
{
    // This walks the server node, then the matching database, then its kinds by caption text. It
    // returns null if there is no root or no match.
    QTreeWidgetItem *root = window->lstTree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == database)
            for (int k = 0; k < root->child(i)->childCount(); ++k)
                if (root->child(i)->child(k)->text(0) == kind)
                    return root->child(i)->child(k);
    return nullptr;
}

void List(TfrmObject *window, QTreeWidgetItem *node)
{
    window->lstTree->setCurrentItem(node);
    // false selects the ordinary listing. The find test shows that true, the full-text path,
    // ignores the find box.
    window->ListObjects(false);
}

// Blank header texts are skipped, so a header with only empty columns counts as no columns.
QStringList Headers(TdvListView *list)
{
    QStringList texts;
    for (int i = 0; i < list->columnCount(); ++i)
        if (!list->headerItem()->text(i).isEmpty())
            texts << list->headerItem()->text(i);
    return texts;
}

} // namespace

// Each test starts with details in the tree, system objects hidden, the find box off, no progress
// and lower-case user names. Tests change these options before opening or listing.
class ObjectListTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.TreeData = true;
        AppOption.ShowSysObj = false;
        AppOption.Find = AppOption.FindAuto = false;
        AppOption.Progress = false;
        AppOption.UserLowerName = true;
    }
};

// Table-driven: each case names a server version, a kind node and two options. The single listing
// statement that mentions N'HRDB' must contain every `present` fragment and none of the `absent`
// ones. Versions starting 9 use schema_name and sys.* catalogs; those starting 8 use user_name and
// dbo.sys* tables.
TEST_F(ObjectListTest, ListingStatementsFollowLayoutVersionAndSystemObjects)
{
    const struct
    {
        // The version string the sample server reports, set before the server is started.
        const char *version;
        const char *kind;
        bool treeData;
        bool showSys;
        // Fragments that must all appear in the listing statement.
        QStringList present;
        // Fragments that must not appear.
        QStringList absent;
    } cases[] = {
        {"9.00.3042.00",
         "TABLE",
         true,
         false,
         {"use [HRDB]\r\nselect distinct xtype, a.name, N'HRDB', schema_name(a.uid) owner",
          "inner join sys.tables as e on e.object_id = a.id ",
          "where a.name like N'%' and a.xtype in (N'U') ",
          "\r\n and (select major_id from sys.extended_properties where major_id = a.id and "
          "minor_id = 0 and class = 1 and name = N'microsoft_database_tools_support') is null "},
         {"N'S',N'U'"}},
        {"8.00.2039",
         "TABLE",
         true,
         true,
         {"select distinct xtype, a.name, N'HRDB', user_name(a.uid) owner",
          "isnull(filegroup_name(f.groupid), N'(NONE)') , ",
          "left outer join dbo.sysproperties as b", "a.xtype in (N'S',N'U') "},
         {"dtproperties", "sys.tables"}},
        {"9.00.3042.00",
         "INDEX",
         true,
         false,
         {"from sys.indexes as a ", "inner join sys.objects as b on b.object_id = a.object_id "
                                    "\r\nand b.type <> N'S' \r\nwhere a.name like N'%'\r\nand "
                                    "a.name not like N'_WA_Sys%' "},
         {}},
        {"8.00.2039",
         "INDEX",
         false,
         false,
         {"select N'IX' xtype , c.name, N'HRDB',user_name(d.uid) owner, N'IX' object_type, "
          "d.name table_name, d.crdate, '' comment from [HRDB].dbo.sysindexes c inner join "
          "[HRDB].dbo.sysobjects d on d.id = c.id and c.indid > 0 and c.indid <> 255\r\nand "
          "d.xtype <> N'S' and d.name <> N'dtproperties' \r\nwhere c.name like N'%'"},
         {}},
        {"9.00.3042.00",
         "VIEW",
         true,
         true,
         {"from [HRDB].sys.objects as a ", "where a.name like '%'and (a.type not in(N'S',N'U')",
          "\r\n and a.type in (N'V')",
          "\r\n union select a.type, a.name, N'HRDB', schema_name(a.schema_id) owner, a.type, "
          "a.create_date, cast(b.value as varchar(7500)) as comment from [HRDB].sys.all_views "
          "as a "},
         {"is_ms_shipped"}},
        {"8.00.2039",
         "PROCEDURE",
         true,
         false,
         {"from [HRDB].dbo.sysobjects as a ", "\r\n and a.xtype in (N'P',N'RF',N'X')",
          "objectproperty(a.id, N'IsMSShipped')"},
         {"union"}},
        {"9.00.3042.00",
         "SYNONYM",
         true,
         false,
         {"select N'SN', name, N'HRDB', schema_name(schema_id), N'SN' xtype, base_object_name   "
          "from sys.synonyms where name like N'%'"},
         {}},
        {"9.00.3042.00", "SYNONYM", false, false, {"from [HRDB].sys.objects as a ", "(N'SN')"}, {}},
        {"8.00.2039",
         "CONSTRAINT",
         true,
         false,
         {"select N'PK', object_name(a.constid), N'HRDB', user_name(b.uid) owner",
          "from dbo.sysconstraints as a inner join dbo.sysobjects as b on b.id = a.constid\r\n "
          "inner join sysobjects as c on c.id = a.id and c.xtype = N'U' and c.name <> "
          "N'dtproperties'\r\nwhere b.name like N'%'"},
         {}},
    };
    for (const auto &c : cases) {
        config.version = c.version;
        // The previous server is dropped so that Start builds one that reports this case's
        // version.
        server.reset();
        Start();
        // The options are set after Start but before Open, and the window reads them when it
        // lists.
        AppOption.TreeData = c.treeData;
        AppOption.ShowSysObj = c.showSys;
        TfrmObject *window = Open("sa", "sa", "HRDB");
        QTreeWidgetItem *node = KindNode(window, "HRDB", c.kind);
        // A missing kind node is recorded as a failure, and the remaining cases still run.
        if (!node) {
            ADD_FAILURE() << c.kind << " " << c.version;
            continue;
        }
        // The logon and tree statements are discarded, so exactly one statement naming HRDB is
        // expected.
        server->clearRecorded();
        List(window, node);
        const QStringList listing = Sent("N'HRDB'");
        ASSERT_EQ(listing.size(), 1) << c.kind << " " << c.version;
        for (const QString &text : c.present)
            EXPECT_TRUE(listing.first().contains(text)) << c.kind << " " << c.version << "\n"
                                                        << text.toStdString() << "\nin\n"
                                                        << listing.first().toStdString();
        for (const QString &text : c.absent)
            EXPECT_FALSE(listing.first().contains(text)) << c.kind << " " << text.toStdString();
        // All windows are closed so the next case opens against its own server.
        CloseAll();
    }
}

TEST_F(ObjectListTest, RowsBecomeSortedItemsWithTypeCodesAndSubItems)
{
    // For HRDB this rule returns a view row and a procedure row. SalesDB returns no rows, master
    // fails, and the last pattern also matches the listing of every other database.
    Rule(Answer("select a\\.type, a\\.name, N'HRDB'",
                {ListingRows({{"V", "vStaff", "HRDB", "dbo", "V", "2024-01-02", "staff view"},
                              {"P", "Approve", "HRDB", "hr", "P", "2024-01-03", ""}},
                             2)}));
    Rule(Answer("select a\\.type, a\\.name, N'SalesDB'", {}));
    // A database whose listing fails lists nothing; the others still list.
    sample::Rule failing;
    failing.pattern = "select a\\.type, a\\.name, N'master'";
    sample::Answer error;
    error.messages = {{208, 1, 16, "Invalid object name 'sys.objects'.", "", 1, -1}};
    failing.answers = {error};
    Rule(failing);
    Rule(Answer("select a\\.type, a\\.name, N'", {}));
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // The HRDB database node, current after the logon, is listed with the database-wide statement.
    List(window, window->lstTree->currentItem()); // the HRDB database node
    ASSERT_EQ(window->lstObject->Count(), 2);
    TdvListItem *first = window->lstObject->Item(0);
    // Items are sorted by caption, so Approve comes before vStaff whatever the row order.
    EXPECT_EQ(first->Caption(), "Approve");
    EXPECT_EQ(first->ImageIndex(), 51);
    // The row's database, owner, type, date and comment become the sub-items, with the type code
    // "P" shown as PROCEDURE.
    EXPECT_EQ(first->SubItems(), QStringList({"HRDB", "hr", "PROCEDURE", "2024-01-03", ""}));
    EXPECT_EQ(window->lstObject->Item(1)->ImageIndex(), 47);
    // The database node uses the SOURCE layout, whose six headers follow.
    EXPECT_EQ(window->ListLayoutKey, "SOURCE");
    EXPECT_EQ(Headers(window->lstObject), QStringList({"オブジェクト名", "データベース名", "所有者",
                                                       "タイプ", "作成日時", "コメント"}));
    EXPECT_EQ(frmMain->StatusText(), "2個のオブジェクトがあります。");

    // The server node lists every database, each with its own statement.
    server->clearRecorded();
    // One statement is sent per accessible database. Master's error does not stop the others, and
    // only HRDB's two rows arrive.
    List(window, window->lstTree->topLevelItem(0));
    EXPECT_EQ(Sent("select a\\.type, a\\.name, N'").size(), accessible.size());
    EXPECT_EQ(window->lstObject->Count(), 2);
}

// Escape while one database's statement runs cancels it and ends the listing: the remaining
// databases add nothing.
TEST_F(ObjectListTest, EscapeDuringOneDatabasesStatementStopsTheWholeListing)
{
    // Master's listing is held for 5000 ms. The Escape queued at 300 ms arrives while the window
    // waits on it.
    sample::Rule slow = Answer("select a\\.type, a\\.name, N'master'", {ListingRows({}, 2)});
    slow.answers[0].delayMs = 5000;
    Rule(slow);
    Rule(Answer("select a\\.type, a\\.name, N'",
                {ListingRows({{"U", "Staff", "x", "dbo", "U", "2024-01-02", ""}}, 2)}));
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    server->clearRecorded();
    // The timer fires inside the wait that List runs, which is why a single-shot timer can deliver
    // the key during the statement.
    QTimer::singleShot(300, window, [window] {
        auto *escape = new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::postEvent(window->lstObject, escape);
    });
    List(window, window->lstTree->topLevelItem(0));
    // Only master's statement was sent, so the databases after it were never listed, although the
    // catch-all rule would have returned a row for each.
    EXPECT_EQ(Sent("select a\\.type, a\\.name, N'").size(), 1) << "no database after master";
    EXPECT_EQ(window->lstObject->Count(), 0);
    EXPECT_EQ(frmMain->StatusText(), "0個のオブジェクトがあります。");
}

TEST_F(ObjectListTest, ServerNodeWithoutShowLevel0ListsNothingAndHasNoColumns)
{
    AppOption.ShowLevel0 = false;
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // A kind node is listed first, so the list has headers before the server node is tried.
    List(window, KindNode(window, "HRDB", "TABLE"));
    EXPECT_FALSE(Headers(window->lstObject).isEmpty());
    server->clearRecorded();
    List(window, window->lstTree->topLevelItem(0));
    EXPECT_EQ(window->lstObject->Count(), 0);
    EXPECT_TRUE(Headers(window->lstObject).isEmpty());
    // No listing statement (none containing N'%') is sent for the server node.
    EXPECT_TRUE(Sent("N'%'").isEmpty());
}

TEST_F(ObjectListTest, ChosenModeListsOnlyTheChosenDatabasesFromTheServerNode)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    ASSERT_TRUE(AppRegistry->OpenKey(ObjectTreeKey(Host()), true));
    // The chosen databases are stored as one CRLF-separated string under "DataBase" in the
    // server's tree key.
    AppRegistry->WriteString("DataBase", "SalesDB\r\nmodel");
    AppRegistry->CloseKey();
    window->TreeMode = 2;
    // The tree is rebuilt after the mode change, so the server node lists only the chosen
    // databases.
    window->BuildTree();
    server->clearRecorded();
    List(window, window->lstTree->topLevelItem(0));
    const QStringList listed = Sent("select a\\.type, a\\.name, N'");
    ASSERT_EQ(listed.size(), 2);
    // The statements go out as model, then SalesDB, not in the stored order.
    EXPECT_TRUE(listed.at(0).contains("N'model'"));
    EXPECT_TRUE(listed.at(1).contains("N'SalesDB'"));
}

TEST_F(ObjectListTest, FindBoxFiltersByNameAndRemembersTheText)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    QTreeWidgetItem *views = KindNode(window, "HRDB", "VIEW");
    // Returns the view listing sent with the given find text, or an empty string if none was sent.
    const auto filterSent = [&](const QString &text) {
        server->clearRecorded();
        window->cmbFind->setEditText(text);
        List(window, views);
        const QStringList listing = Sent("N'HRDB'");
        return listing.isEmpty() ? QString() : listing.first();
    };
    // With Find off the box is ignored.
    EXPECT_TRUE(filterSent("Cust").contains("where a.name like '%'"));

    AppOption.Find = true;
    // The box takes its text in upper case.
    EXPECT_TRUE(filterSent("  Cust ").contains("where a.name like 'CUST'"));
    AppOption.FindAuto = true;
    // FindAuto wraps the text in % only when it has none of its own: "C%t" is sent as 'C%T'. A
    // quote is doubled: O'Brien becomes '%O''BRIEN%'.
    EXPECT_TRUE(filterSent("Cust").contains("where a.name like '%CUST%'"));
    EXPECT_TRUE(filterSent("C%t").contains("where a.name like 'C%T'"));
    EXPECT_TRUE(filterSent("O'Brien").contains("where a.name like '%O''BRIEN%'"));
    // The history was filled by the earlier texts; this one repeats CUST.
    filterSent("Cust");
    QStringList items;
    for (int i = 0; i < window->cmbFind->count(); ++i)
        items << window->cmbFind->itemText(i);
    // The history holds each text once, newest first, upper-cased and without the doubled quote.
    // The repeated CUST moves to the front instead of being added again.
    EXPECT_EQ(items, QStringList({"CUST", "O'BRIEN", "C%T"}));

    // The full-text search lists without the box.
    server->clearRecorded();
    // Find is still on and the box still holds a text, yet the full-text listing sends '%'.
    window->ListObjects(true);
    EXPECT_TRUE(Sent("N'HRDB'").value(0).contains("where a.name like '%'"));
}

TEST_F(ObjectListTest, ColumnWidthsSurviveLayoutSwitchesAndTheClose)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    List(window, KindNode(window, "HRDB", "TABLE"));
    ASSERT_EQ(window->ListLayoutKey, "TABLE");
    // 200 is the first column's width in a layout with nothing stored.
    EXPECT_EQ(window->lstObject->columnWidth(0), 200);
    window->lstObject->setColumnWidth(0, 333);
    window->lstObject->setColumnWidth(6, 77);

    // Switching to the SOURCE layout keeps TABLE's changed widths apart, so column 0 starts at 200
    // here.
    List(window, KindNode(window, "HRDB", "VIEW"));
    EXPECT_EQ(window->ListLayoutKey, "SOURCE");
    EXPECT_EQ(window->lstObject->columnWidth(0), 200);
    window->lstObject->setColumnWidth(1, 155);

    List(window, KindNode(window, "HRDB", "TABLE"));
    // Back on TABLE, the widths set before the switch return.
    EXPECT_EQ(window->lstObject->columnWidth(0), 333);
    EXPECT_EQ(window->lstObject->columnWidth(6), 77);
    window->lstObject->setColumnWidth(2, 99);
    CloseWindow(window);

    // After the close a new window reads all widths back, including 99, set just before the close,
    // and VIEW's 155.
    TfrmObject *again = Open("sa", "sa", "HRDB");
    List(again, KindNode(again, "HRDB", "TABLE"));
    EXPECT_EQ(again->lstObject->columnWidth(0), 333);
    EXPECT_EQ(again->lstObject->columnWidth(2), 99);
    List(again, KindNode(again, "HRDB", "VIEW"));
    EXPECT_EQ(again->lstObject->columnWidth(1), 155);
    // The index layout without details keeps its widths under names of its own.
    AppOption.TreeData = false;
    List(again, KindNode(again, "HRDB", "INDEX"));
    // Without details the index layout key is INDEX2_. Its widths are stored as the key plus the
    // column number, e.g. column 5 under "INDEX2_5".
    EXPECT_EQ(again->ListLayoutKey, "INDEX2_");
    again->lstObject->setColumnWidth(5, 61);
    List(again, KindNode(again, "HRDB", "VIEW"));
    // The width is read after switching away from the index layout, and by then it is in the
    // registry under INDEX2_5 while INDEX5 stays unset.
    ASSERT_TRUE(AppRegistry->OpenKey(ObjectLayoutKey(), false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("INDEX2_5", 0), 61);
    EXPECT_EQ(AppRegistry->ReadIntegerDef("INDEX5", 0), 0);
    AppRegistry->CloseKey();
}

TEST_F(ObjectListTest, OnlyTablesIndexesSynonymsAndConstraintsMayBeRenamedInPlace)
{
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    // lstObjectEditing returns true only for these four codes among those tried.
    for (int code : {45, 46, 60, 66})
        EXPECT_TRUE(window->lstObjectEditing(code)) << code;
    for (int code : {47, 51, 52, 57, 1})
        EXPECT_FALSE(window->lstObjectEditing(code)) << code;

    // F2 on the selected item edits a table's caption; a view's stays as it is.
    window->show();
    TdvListItem *view = window->lstObject->AddItem("vStaff", 47, {"HRDB", "dbo", "VIEW"});
    TdvListItem *table = window->lstObject->AddItem("Staff", 45, {"HRDB", "dbo", "TABLE"});
    // The key is sent synchronously. A line edit inside the viewport shows that in-place editing
    // started.
    const auto pressF2 = [&] {
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QCoreApplication::sendEvent(window->lstObject, &f2);
        return window->lstObject->viewport()->findChild<QLineEdit *>() != nullptr;
    };
    window->lstObject->setCurrentItem(view);
    // The view's caption (code 47) opens no editor, while the table's (code 45) does.
    EXPECT_FALSE(pressF2());
    window->lstObject->setCurrentItem(table);
    EXPECT_TRUE(pressF2());
}

TEST_F(ObjectListTest, AListingWhoseCancelIsIgnoredEndsAsAfterALostConnection)
{
    // Master returns one row at once. Model's statement never answers within the test. The last
    // rule matches the remaining databases.
    Rule(Answer("select a\\.type, a\\.name, N'master'",
                {ListingRows({{"U", "Settings", "master", "dbo", "U"}}, 0)}));
    sample::Rule hung;
    hung.pattern = "select a\\.type, a\\.name, N'model'";
    sample::Answer never;
    never.delayMs = 30000;
    hung.answers = {never};
    Rule(hung);
    Rule(Answer("select a\\.type, a\\.name, N'", {}));
    // The server ignores cancel requests, so the second Escape finds the first cancel unanswered.
    config.ignoreCancel = true;
    Start();
    TfrmObject *window = Open("sa", "sa", "HRDB");
    server->clearRecorded();
    // Escape, and Escape again while the server ignores the cancel.
    const auto escape = [window] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key synchronously to the window itself, from inside the wait on
        // model's statement.
        QCoreApplication::sendEvent(window, &key);
    };
    QTimer::singleShot(200, escape);
    QTimer::singleShot(500, escape);
    try {
        List(window, window->lstTree->topLevelItem(0));
        // Reaching this line means List returned normally, which counts as a failure.
        FAIL() << "the lost connection was not reported";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), EDatabaseError::Kind::Disconnected);
        // The message starts with the host inserted into the text; anything after that is not
        // checked.
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("サーバー「%1」がキャンセルに応答しないため、接続を閉じました。")
                .arg(Host())))
            << e.message().toStdString();
    }
    // The rows read before stay; no database after the lost one was tried.
    EXPECT_EQ(window->lstObject->Count(), 1);
    // Sent takes a regular expression, so this single call checks all three databases after model.
    EXPECT_TRUE(Sent("N'SalesDB'|N'HRDB'|N'tempdb'").isEmpty());
    // The connection is left closed after the listing is given up.
    EXPECT_FALSE(window->DataModule->Connection->connected());
}
