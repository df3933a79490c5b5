// The database list: the listing with images and user counts, the drop with its passes and the
// backup history, the login database, detach by server version, online and offline, shrink
// with its report, opening, script output and the use of the own database at close.
#include "chores_fixture.h"

#include "admin/fdb.h"
#include "admin/fdblist.h"
#include "controls/dvlistview.h"

#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QTemporaryDir>

namespace {

// Returns each row's caption in the view's row order; an empty view gives an empty list.
QStringList Captions(const TdvListView *list)
{
    QStringList names;
    for (int i = 0; i < list->Count(); ++i)
        names << list->Item(i)->Caption();
    return names;
}

// Linear search returning the first row whose caption equals the name, or nullptr when none does;
// callers dereference the result directly, so every name passed must be one the server's listing
// holds.
const TdvListItem *Named(const TdvListView *list, const QString &name)
{
    for (int i = 0; i < list->Count(); ++i)
        if (list->Item(i)->Caption() == name)
            return list->Item(i);
    return nullptr;
}

// Clears any earlier selection first, so each call leaves exactly the named rows selected; names
// with no row are ignored.
void Select(TdvListView *list, const QStringList &names)
{
    list->clearSelection();
    for (int i = 0; i < list->Count(); ++i)
        if (names.contains(list->Item(i)->Caption()))
            list->Item(i)->setSelected(true);
}

// Reads the selection through SelectedInOrder, so comparisons follow the order the view reports,
// not the order the names were selected in.
QStringList SelectedNames(const TdvListView *list)
{
    QStringList names;
    for (const TdvListItem *item : list->SelectedInOrder())
        names << item->Caption();
    return names;
}

} // namespace

class DbListTest : public ChoresTest
{
protected:
    // Opens the database list on a server reporting the given version, then clears the recorded
    // statements, so Sent() in each test holds only what that test's own actions send.
    TfrmDbList *OpenList(const QString &version = "9.00.3042.00")
    {
        TfrmObject *browser = OpenAt(version);
        TfrmDbList *form = TfrmDbList::Create(browser);
        server->clearRecorded();
        return form;
    }
};

TEST_F(DbListTest, ListsEveryDatabaseWithItsImageAndUserCount)
{
    TfrmDbList *form = OpenList();
    EXPECT_EQ(form->windowTitle(), "データベース情報 - sa @ " + Host() + ".SalesDB");
    TdvListView *list = form->lstDataBase;
    QStringList names = Captions(list);
    // Sorted by the list's own comparison of captions.
    for (int i = 1; i < list->Count(); ++i)
        EXPECT_LE(list->CompareItems(*list->Item(i - 1), *list->Item(i)), 0) << i;
    // A sorted copy is compared, so the membership check does not depend on how CompareItems
    // orders mixed-case names.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{"ArchiveDB", "HRDB", "SalesDB", "master", "model", "msdb", "tempdb"}));
    const TdvListItem *sales = Named(list, "SalesDB");
    EXPECT_EQ(sales->ImageIndex(), 116);
    // The five sub-items are "sa", a timestamp, the state, the user count and the collation, in
    // that order; the user count is index 3, as the HRDB and ArchiveDB checks read it.
    EXPECT_EQ(sales->SubItems(),
              (QStringList{"sa", "2024-04-01 10:15:00.000", "ONLINE", "4", "Japanese_CI_AS"}));
    EXPECT_EQ(Named(list, "HRDB")->ImageIndex(), 1);
    EXPECT_EQ(Named(list, "HRDB")->SubItem(3), "3");
    // An offline database: its image and no user count.
    EXPECT_EQ(Named(list, "ArchiveDB")->ImageIndex(), 118);
    EXPECT_EQ(Named(list, "ArchiveDB")->SubItem(3), "");
    // Loading must raise no message box; on failure the collected texts are printed.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    // The window is unique per connection; closing it puts the connection back.
    EXPECT_THROW(TfrmDbList::Create(form->Browser()), EAbort);
    server->clearRecorded();
    form->Frame()->close();
    // ProcessDeletes lets the closed window's deferred deletion run; after it exactly one
    // statement, the switch back to SalesDB, has been sent.
    ProcessDeletes();
    EXPECT_EQ(Sent(), QStringList{"use [SalesDB]\r\n"});
}

TEST_F(DbListTest, TheLoginDatabaseIsNeverDropped)
{
    TfrmDbList *form = OpenList();
    // Every confirmation is answered Yes, so only the login-database check can stop the drop.
    answer = IDYES;
    // Both orders are tried so the refusal does not depend on where the login database stands in
    // the selection.
    for (const QStringList &selection :
         {QStringList{"SalesDB", "HRDB"}, QStringList{"HRDB", "SalesDB"}}) {
        boxes.clear();
        Select(form->lstDataBase, selection);
        EXPECT_THROW(form->actDeleteExecute(), EAbort);
        EXPECT_EQ(boxes, (QStringList{"データベースを削除しますか？",
                                      "ログインデータベースは削除できません。"}));
    }
    // No drop or history call went out in either pass, so the check runs before the first drop.
    EXPECT_TRUE(Sent("drop database|backuphistory").isEmpty());
}

TEST_F(DbListTest, ADatabaseInUseIsRetriedAloneAndKeepsItsHistory)
{
    // Only HRDB's drop fails, with error 3702 and a message; every other drop succeeds.
    Rule(fixture::Fails("^drop database \\[HRDB\\]$", 3702,
                        "データベース 'HRDB' は現在使用中なので削除できません。"));
    TfrmDbList *form = OpenList();
    answer = IDYES;
    Select(form->lstDataBase, {"ArchiveDB", "HRDB", "model"});
    // HRDB fails in the second pass as well, and that error escapes as Exception rather than
    // EAbort; the confirmation is the only box shown.
    EXPECT_THROW(form->actDeleteExecute(), Exception);
    EXPECT_EQ(boxes, QStringList{"データベースを削除しますか？"});
    // Dropped databases leave the list, and the one that failed stays selected.
    EXPECT_EQ(SelectedNames(form->lstDataBase), QStringList{"HRDB"});
    EXPECT_FALSE(Captions(form->lstDataBase).contains("ArchiveDB"));
    EXPECT_FALSE(Captions(form->lstDataBase).contains("model"));
    // Each history goes after its drop; the one in use is tried twice and keeps its history.
    EXPECT_EQ(Sent("drop database|backuphistory"),
              (QStringList{
                  "use [master]\r\ndrop database [ArchiveDB]",
                  "exec msdb.dbo.sp_delete_database_backuphistory @database_name = N'ArchiveDB'",
                  "use [master]\r\ndrop database [HRDB]", "use [master]\r\ndrop database [model]",
                  "exec msdb.dbo.sp_delete_database_backuphistory @database_name = N'model'",
                  "use [master]\r\ndrop database [HRDB]"}));
}

TEST_F(DbListTest, TwoFailingDropsEndAfterOnePassWithTheMessage)
{
    // Both selected drops fail; unlike the single failure above, neither is retried: two drop
    // statements in all, no exception, and the closing message still shows.
    Rule(fixture::Fails("^drop database \\[(HRDB|msdb)\\]$", 3702, "使用中です。"));
    TfrmDbList *form = OpenList("8.00.2039");
    answer = IDYES;
    Select(form->lstDataBase, {"HRDB", "msdb"});
    form->actDeleteExecute();
    EXPECT_EQ(boxes.last(), "データベースが削除されました。");
    // Nothing was dropped, so both rows stay selected and no backup history is deleted.
    EXPECT_EQ(SelectedNames(form->lstDataBase), (QStringList{"HRDB", "msdb"}));
    EXPECT_EQ(Sent("drop database").size(), 2);
    EXPECT_TRUE(Sent("backuphistory").isEmpty());
    // The older server names the history's database by its older parameter.
    Select(form->lstDataBase, {"tempdb"});
    form->actDeleteExecute();
    EXPECT_EQ(Sent("backuphistory"),
              QStringList{"exec msdb.dbo.sp_delete_database_backuphistory @db_nm = N'tempdb'"});
}

TEST_F(DbListTest, DetachWritesTheParametersOfTheServerVersion)
{
    // On version 8 one flag is written, the opposite of the fourth argument, and the third is not
    // used; a ']' in the name is doubled, so "a]b" becomes [a]]b].
    EXPECT_EQ(TfrmDbList::DetachSQL(8, "a]b", false, true), "sp_detach_db [a]]b],true");
    EXPECT_EQ(TfrmDbList::DetachSQL(8, "a", true, false), "sp_detach_db [a],false");
    // From version 9 two flags are written, each the opposite of its argument: (false, false)
    // gives "true, true".
    EXPECT_EQ(TfrmDbList::DetachSQL(9, "a", false, false), "sp_detach_db [a],true, true");
    EXPECT_EQ(TfrmDbList::DetachSQL(9, "a", true, true), "sp_detach_db [a],false, false");

    TfrmDbList *form = OpenList("8.00.2039");
    QStringList checks;
    // Records each box's text and its check captions, leaves the checks as they are, and answers
    // Yes.
    SetMessageBoxAnswerer([&](const TMessageBoxCall &call) {
        boxes << call.Text;
        if (call.Checks)
            for (const TCheckEntry &check : *call.Checks)
                checks << check.Caption;
        return IDYES;
    });
    Select(form->lstDataBase, {"HRDB"});
    form->actDetachExecute();
    // A version 8 server offers a single check in the detach confirmation; left untouched, it
    // gives the flag "true".
    EXPECT_EQ(checks, QStringList{"統計情報を更新する"});
    EXPECT_EQ(Sent("sp_detach_db"), QStringList{"sp_detach_db [HRDB],true"});
    EXPECT_EQ(boxes.last(), "デタッチを実行しました。");
}

TEST_F(DbListTest, OnlineOfflineAndShrinkRunOnTheSelectedDatabases)
{
    TfrmDbList *form = OpenList();
    Select(form->lstDataBase, {"ArchiveDB", "HRDB"});
    // Passing true sets online; each selected database gets its own statement, run from master.
    form->actOnlineExecute(true);
    EXPECT_EQ(Sent("alter database"),
              (QStringList{"use [master]\r\nalter database [ArchiveDB] set online",
                           "use [master]\r\nalter database [HRDB] set online"}));

    answer = IDYES;
    boxes.clear();
    // Boxes and recording are cleared so the shrink's confirmation and report are checked alone.
    server->clearRecorded();
    Select(form->lstDataBase, {"SalesDB"});
    form->actShrinkExecute();
    // Both free-space figures come from the server's answers: the confirmation shows the current
    // space, the report the space before and after.
    EXPECT_EQ(boxes,
              (QStringList{"最適サイズに縮小しますか？\r\n\r\n(現在の空き領域：41.56 MB)",
                           "データベースを縮小しました。\r\n\r\n(空き領域：41.56 MB → 3.81 MB)"}));
    // The shrink runs inside the database itself, with no_infomsgs.
    EXPECT_EQ(Sent("shrinkdatabase"),
              QStringList{"use [SalesDB]\r\ndbcc shrinkdatabase ('SalesDB') with no_infomsgs"});
}

TEST_F(DbListTest, OpenStopsAtAWindowThatIsAlreadyOpen)
{
    TfrmDbList *form = OpenList();
    // Opens HRDB as hr_admin first, so opening HRDB from the list finds its window already there.
    Tfrmdb *hr = Tfrmdb::Create(form->Browser(), 0, "hr_admin", "HRDB");
    ASSERT_NE(hr, nullptr);
    // Titles of the open database windows, cut before " @ " so the host part does not matter.
    const auto windows = [] {
        QStringList titles;
        for (QWidget *child : frmMain->MdiChildren())
            if (qobject_cast<Tfrmdb *>(child))
                titles << child->windowTitle().section(" @ ", 0, 0);
        return titles;
    };
    // HRDB's window comes to the front; SalesDB after it is not opened and stays selected.
    Select(form->lstDataBase, {"HRDB", "SalesDB"});
    form->actOpenExecute();
    EXPECT_EQ(SelectedNames(form->lstDataBase), (QStringList{"HRDB", "SalesDB"}));
    EXPECT_EQ(windows(), QStringList{"データベース - hr_admin.HRDB"});

    // With HRDB's window closed, both selected databases open and the selection is emptied.
    hr->Frame()->close();
    ProcessDeletes();
    form->actOpenExecute();
    EXPECT_TRUE(SelectedNames(form->lstDataBase).isEmpty());
    EXPECT_EQ(windows(),
              (QStringList{"データベース - sa.SalesDB", "データベース - hr_admin.HRDB"}));
}

TEST_F(DbListTest, ScriptOutputWritesOneFilePerDatabaseUnderASafeName)
{
    EXPECT_EQ(SafeFileName("a/b\\c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
    // Dots are replaced as well: two dots and a backslash give three underscores.
    EXPECT_EQ(SafeFileName("..\\x"), "___x");
    // Non-ASCII letters and spaces are kept.
    EXPECT_EQ(SafeFileName("売上 DB"), "売上 DB");

    TfrmDbList *form = OpenList();
    QTemporaryDir dir;
    // One file per database, in a subdirectory, without grant statements.
    ScriptOption.OneScript = false;
    ScriptOption.SubDir = true;
    ScriptOption.Grant = false;
    // The folder prompt is a replaceable static; it is swapped for one returning the temporary
    // directory and put back right after the call, so later code sees the original.
    const auto previous = TfrmDbList::AskScriptOutput;
    TfrmDbList::AskScriptOutput = [&](QWidget *) {
        return dir.path();
    };
    Select(form->lstDataBase, {"HRDB", "SalesDB"});
    form->actScriptExecute();
    TfrmDbList::AskScriptOutput = previous;
    EXPECT_EQ(boxes.last(), "スクリプトが出力されました。");
    // The subdirectory is named DATABASE and holds one .SQL file per selected database, named
    // after it.
    EXPECT_EQ(QDir(dir.filePath("DATABASE")).entryList(QDir::Files),
              (QStringList{"HRDB.SQL", "SalesDB.SQL"}));
    QFile sales(dir.filePath("DATABASE/SalesDB.SQL"));
    ASSERT_TRUE(sales.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sales.readAll().contains("CREATE DATABASE [SalesDB]"));
}
