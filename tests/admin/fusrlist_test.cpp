// The principals list on the demo catalog: the five pages with their rows and images, one
// database or all of them, the commands' states, the drop passes with the errors ignored or
// not, and the script output into one file or safe file names. With DVS_SCREENSHOT_DIR set,
// each page is saved there as a picture.
#include "chores_fixture.h"

#include "admin/fusrlist.h"
#include "controls/dvlistview.h"
#include "programmables/register_programmables.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// Scans the rows in order and returns the first one whose caption is the name. When a database is
// given, that row's first sub-item must also equal it. On the database pages that sub-item holds
// the database, so the same name can be told apart across databases. An empty database matches any
// row, and no match gives nullptr.
const TdvListItem *Named(const TdvListView *list, const QString &name,
                         const QString &database = QString())
{
    for (int i = 0; i < list->Count(); ++i)
        if (list->Item(i)->Caption() == name
            && (database.isEmpty() || list->Item(i)->SubItem(0) == database))
            return list->Item(i);
    return nullptr;
}

// Clears the selection first, so each call replaces it instead of adding to it. A name with no row
// is skipped silently, so a test that needs a row checks it with Named separately.
void Select(TdvListView *list, const QStringList &names, const QString &database = QString())
{
    list->clearSelection();
    for (const QString &name : names)
        if (const TdvListItem *item = Named(list, name, database))
            const_cast<TdvListItem *>(item)->setSelected(true);
}

} // namespace

// Each test opens the principals list on the demo catalog through OpenList and can save a picture
// of each page through Shoot.
class UserListTest : public ChoresTest
{
protected:
    void SetUp() override
    {
        ChoresTest::SetUp();
        RegisterProgrammablesWindows();
        // The drop tests switch DelErr on and the script test changes the script options. Both are
        // reset here so that each test starts from the same settings.
        AppOption.DelErr = false;
        ScriptOption = TScriptOption{};
    }

    // Opens an object list window and then the principals window on it, found by its class name.
    // The database goes in through the arguments, and an empty one opens on the connection's
    // current database. The recorded statements are cleared so that later calls to Sent() count
    // only what the test itself sends.
    TfrmUserList *OpenList(const QString &database = QString())
    {
        browser = OpenAt();
        TToolWindowArgs args;
        args.Database = database;
        auto *form = qobject_cast<TfrmUserList *>(
            OpenToolWindow(QStringLiteral("TfrmUserList"), browser, args));
        server->clearRecorded();
        return form;
    }

    void Shoot(TfrmUserList *form, const QString &file)
    {
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        // Without the environment variable nothing is shown or saved, so normal runs stay
        // headless.
        if (dir.isEmpty())
            return;
        // A window shown as an MDI child is framed by its parent widget, and that frame is what
        // gets captured.
        QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
        // The main window's first logon is declined: the connection is open already.
        TScopedModalDialogHook noLogon([](QDialog &) { return int(QDialog::Rejected); });
        frmMain->resize(1000, 600);
        frmMain->show();
        // The object list window is minimised so that it does not cover the window being captured.
        browser->parentWidget()->showMinimized();
        frmMain->ShowMdiChild(form);
        frame->setGeometry(10, 10, 900, 420);
        QApplication::processEvents();
        // A failed save fails the calling test, not just the picture.
        EXPECT_TRUE(frame->grab().save(QDir(dir).filePath(file)));
    }

    // Set by OpenList and used by Shoot.
    TfrmObject *browser = nullptr;
};

TEST_F(UserListTest, OpensOnTheCurrentDatabaseWithTheLoginsFirst)
{
    TfrmUserList *form = OpenList();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "ユーザー情報 - sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(form->ActivePage(), form->tabLogin);
    EXPECT_EQ(form->cmbDatabase->currentText(), "SalesDB");
    EXPECT_EQ(form->cmbDatabase->itemText(0), "(すべて)");
    TdvListView *list = form->lstObject;
    // The demo catalog has eight logins, including the certificate-mapped one.
    ASSERT_EQ(list->Count(), 8);
    EXPECT_EQ(Named(list, "sa")->ImageIndex(), 119);
    EXPECT_EQ(Named(list, "web_login")->ImageIndex(), 120);
    EXPECT_EQ(Named(list, "web_login")->SubItems(),
              (QStringList{"SQLServer ログイン", "SalesDB", "許可", "2024-04-03 11:10:00.000"}));
    EXPECT_EQ(Named(list, "report_login")->SubItem(2), "拒否");
    EXPECT_EQ(Named(list, "CORP\\tanaka")->SubItem(0), "Windows ログイン");
    EXPECT_EQ(Named(list, "CORP\\sales")->SubItem(0), "Windows グループ");
    // A certificate-mapped login has no login type.
    EXPECT_EQ(Named(list, "##MS_PolicySigningCertificate##")->SubItem(0), "");
    // Column 4 is the date column, since the caption fills column 0 and the date is the fourth
    // sub-item.
    EXPECT_EQ(list->ColumnAlignment(4) & Qt::AlignRight, Qt::AlignRight);
    Shoot(form, "userlist-login.png");

    // The user page of the chosen database: the connection's own user has its image.
    form->SetActivePage(form->tabUser);
    ASSERT_EQ(list->Count(), 7);
    EXPECT_EQ(Named(list, "dbo")->ImageIndex(), 3);
    EXPECT_EQ(Named(list, "sales_clerk")->ImageIndex(), 2);
    EXPECT_EQ(Named(list, "sales_clerk")->SubItems(),
              (QStringList{"SalesDB", "web_login", "sales", "2024-04-01 10:15:00.000"}));
    // Switching to the user page reads the chosen database with a single statement.
    EXPECT_EQ(Sent().size(), 1);
    Shoot(form, "userlist-user.png");
}

TEST_F(UserListTest, AllDatabasesReadsEveryDatabaseOnTheDatabasePagesOnly)
{
    TfrmUserList *form = OpenList("HRDB");
    EXPECT_EQ(form->cmbDatabase->currentText(), "HRDB");
    // Index 0 is the "(すべて)" entry. The change handler is called directly after the index is set.
    form->cmbDatabase->setCurrentIndex(0);
    form->cmbDatabaseChange();
    // The logins are server-wide: one read.
    EXPECT_EQ(Sent().size(), 1);
    server->clearRecorded();
    form->SetActivePage(form->tabSchema);
    // The database pages read once per listed database, which is every combo entry except "(すべて)".
    EXPECT_EQ(Sent().size(), form->cmbDatabase->count() - 1);
    TdvListView *list = form->lstObject;
    EXPECT_EQ(Named(list, "hr", "HRDB")->SubItem(1), "hr_readers");
    EXPECT_EQ(Named(list, "hr", "SalesDB")->SubItem(1), "hr_manager");
    // The same schema name shows a different image in each database.
    EXPECT_EQ(Named(list, "dbo", "SalesDB")->ImageIndex(), 125);
    EXPECT_EQ(Named(list, "dbo", "HRDB")->ImageIndex(), 126);
    Shoot(form, "userlist-schema.png");

    // Database roles: a fixed one cannot be dropped.
    form->SetActivePage(form->tabDBRole);
    Select(list, {"db_owner"}, "SalesDB");
    EXPECT_EQ(Named(list, "db_owner", "SalesDB")->SubItem(2), "固定");
    EXPECT_FALSE(form->actDelete->isEnabled());
    Select(list, {"app_reader"}, "SalesDB");
    EXPECT_EQ(Named(list, "app_reader", "SalesDB")->SubItem(2), "ユーザー定義");
    EXPECT_TRUE(form->actDelete->isEnabled());
    Shoot(form, "userlist-dbrole.png");

    // Server roles can be neither created nor dropped here.
    form->SetActivePage(form->tabSRole);
    // The demo catalog has nine server roles.
    EXPECT_EQ(list->Count(), 9);
    Select(list, {"sysadmin"});
    EXPECT_FALSE(form->actNew->isEnabled());
    EXPECT_FALSE(form->actDelete->isEnabled());
    EXPECT_TRUE(form->actOpen->isEnabled());
    Shoot(form, "userlist-srole.png");
}

TEST_F(UserListTest, DropPassesSkipFailuresWhenToldAndReportThem)
{
    // The "$" anchors make each failure apply only to that exact drop statement.
    Rule(fixture::Fails("DROP USER \\[hr_manager\\]$", 15138, "The database principal owns a schema."));
    Rule(fixture::Fails("DROP USER \\[report_app\\]$", 15284, "The principal owns objects."));
    TfrmUserList *form = OpenList();
    form->SetActivePage(form->tabUser);
    TdvListView *list = form->lstObject;
    // Answers the drop confirmation, which is always the first box of a run.
    answer = IDYES;

    // Errors ignored: the second of three fails, the first and third go, its error is shown.
    AppOption.DelErr = true;
    Select(list, {"sales_clerk", "hr_manager", "CORP\\tanaka"});
    server->clearRecorded();
    form->actDeleteExecute();
    EXPECT_EQ(Sent("DROP USER \\[sales_clerk\\]$").size(), 1);
    EXPECT_EQ(Sent("DROP USER \\[CORP\\\\tanaka\\]$").size(), 1);
    EXPECT_FALSE(Named(list, "sales_clerk"));
    EXPECT_FALSE(Named(list, "CORP\\tanaka"));
    ASSERT_TRUE(Named(list, "hr_manager"));
    EXPECT_TRUE(Named(list, "hr_manager")->isSelected());
    // Three boxes: the confirmation, the success text and the error of the one failure.
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes.at(1), "オブジェクトが削除されました。");
    EXPECT_TRUE(boxes.at(2).contains("The database principal owns a schema.")) << boxes.at(2).toStdString();

    // Every one failing: no success text, the failures told.
    boxes.clear();
    Select(list, {"hr_manager", "report_app"});
    form->actDeleteExecute();
    ASSERT_EQ(boxes.size(), 2);
    // With both drops failing, the second box begins with the count of failures and holds the
    // server's message.
    EXPECT_TRUE(boxes.at(1).startsWith("2 件のオブジェクトを削除できませんでした。"));
    EXPECT_TRUE(boxes.at(1).contains("The principal owns objects."));

    // Errors not ignored: the run ends at the first failure.
    AppOption.DelErr = false;
    boxes.clear();
    server->clearRecorded();
    Select(list, {"hr_manager", "report_app"});
    form->actDeleteExecute();
    // Only the first drop is sent, because the run stops when it fails.
    EXPECT_EQ(Sent("DROP USER").size(), 1);
    EXPECT_TRUE(Named(list, "report_app")->isSelected());
    ASSERT_EQ(boxes.size(), 2);
    // The report counts just the one failure.
    EXPECT_TRUE(boxes.at(1).startsWith("1 件"));
}

TEST_F(UserListTest, ScriptOutputWritesOneFileOrSafeFilesPerPrincipal)
{
    QTemporaryDir dir;
    TfrmUserList *form = OpenList();
    form->SetActivePage(form->tabUser);
    TdvListView *list = form->lstObject;
    // AskScriptOutput is a static hook shared by every window, so the previous one is kept and put
    // back at the end. The lambda captures output by reference, so setting output later changes
    // what it returns.
    const auto previous = TfrmUserList::AskScriptOutput;
    QString output = dir.filePath("ALL.SQL");
    TfrmUserList::AskScriptOutput = [&output](QWidget *) { return output; };

    ScriptOption.OneScript = true;
    ScriptOption.Grant = true;
    ScriptOption.GrantMode = 1;
    Select(list, {"sales_clerk", "CORP\\tanaka"});
    form->actScriptExecute();
    QFile all(output);
    ASSERT_TRUE(all.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(all.readAll());
    EXPECT_TRUE(text.contains("CREATE USER [sales_clerk]")) << text.toStdString();
    EXPECT_TRUE(text.contains("CREATE USER [CORP\\tanaka]"));
    // In one-script mode no database folder is made.
    EXPECT_FALSE(QDir(dir.filePath("SalesDB")).exists());
    EXPECT_EQ(boxes.last(), "スクリプトが出力されました。");

    // A file per principal, under the database and type folders; "DOMAIN\user" makes no folder.
    ScriptOption.OneScript = false;
    ScriptOption.SubDir = true;
    // In per-file mode the answer is a directory, not a file.
    output = dir.path();
    Select(list, {"CORP\\tanaka"});
    form->actScriptExecute();
    // The backslash in "CORP\tanaka" becomes an underscore, so the file stays in the type folder.
    // The grant script goes to its own folder.
    EXPECT_TRUE(QFile::exists(dir.filePath("SalesDB/USER/CORP_tanaka.SQL")));
    EXPECT_TRUE(QFile::exists(dir.filePath("SalesDB/GRANT/CORP_tanaka.SQL")));
    EXPECT_FALSE(QDir(dir.filePath("SalesDB/USER/CORP")).exists());
    TfrmUserList::AskScriptOutput = previous;
}
