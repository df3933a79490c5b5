// The SQL window around its execution: the main window's command, captions and combos, the
// choice of another connection, closing with its connection, files, completion's schema and
// the layout values.
#include "sqlwindow_fixture.h"

#include "controls/dvmemomsg.h"
#include "core/dvregistry.h"
#include "mainwin/fmain.h"
#include "tables/rdata.h"
#include "tables/rexplan.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSplitter>
#include <QTemporaryDir>

class SQLWindowOpenTest : public SQLWindowTest
{
};

TEST_F(SQLWindowOpenTest, TheMainWindowsCommandOpensANewWindowOnTheCurrentConnection)
{
    Start();
    window = Open("sa", "sa", "SalesDB");
    QAction *command = frmMain->findAction("actViewSQL");
    ASSERT_NE(command, nullptr);
    // Triggered twice, the command opens a second window rather than raising the first.
    command->trigger();
    command->trigger();
    QList<TfrmSQL *> windows;
    for (QWidget *child : frmMain->MdiChildren())
        if (auto *form = qobject_cast<TfrmSQL *>(child))
            windows << form;
    ASSERT_EQ(windows.size(), 2); // a new one every time
    sql = windows.first();
    // The caption reads "SQL 実行 - user @ host.database", the same text the connection combo shows.
    EXPECT_EQ(sql->windowTitle(), "SQL 実行 - sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(sql->Browser(), window);
    EXPECT_EQ(sql->cmbDBName->currentText(), "sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(sql->cmbDatabase->currentText(), "SalesDB");
    EXPECT_TRUE(sql->cmbDatabase->findText("HRDB") >= 0);
    EXPECT_EQ(sql->fraData->DataName, "SQL");
    // The data query runs on the connection of the window the SQL window was opened from.
    EXPECT_EQ(sql->fraData->qryData->connection(), window->DataModule->Connection);

    // Separate texts and history places.
    windows[0]->txtSQL->setText("select 1");
    // A history place set in one window must not reach the other, whose index keeps -1.
    windows[1]->txtSQL->setText("select 2");
    windows[1]->HistoryIndex = 3;
    EXPECT_EQ(windows[0]->txtSQL->text(), "select 1");
    EXPECT_EQ(windows[0]->HistoryIndex, -1);
}

TEST_F(SQLWindowOpenTest, AnotherConnectionRebindsTheWindowAndItsLossClosesIt)
{
    Rule(Rows("^SELECT 1", {"a"}, {{"1"}}));
    OpenWindow();
    TfrmObject *second = Open("sa", "sa", "HRDB");
    // Posted events deliver the news of the new connection, so the combo lists it.
    QCoreApplication::sendPostedEvents();
    // Opened after the window: listed in its combo.
    ASSERT_EQ(sql->cmbDBName->count(), 2);
    sql->cmbDBName->setCurrentIndex(sql->cmbDBName->findText("sa @ " + Host() + ".HRDB"));
    // Selecting the connection rebinds the browser, the caption, the database combo and the plan
    // query.
    sql->cmbDBNameSelect();
    EXPECT_EQ(sql->Browser(), second);
    EXPECT_EQ(sql->windowTitle(), "SQL 実行 - sa @ " + Host() + ".HRDB");
    EXPECT_EQ(sql->cmbDatabase->currentText(), "HRDB");
    EXPECT_EQ(sql->fraExplan->qryPlan->connection(), second->DataModule->Connection);
    server->clearRecorded();
    Run("SELECT 1\ngo\nSELECT 1");
    // After the switch the "use" names the new connection's database.
    EXPECT_EQ(Sent().first(), "use [HRDB]\r\n");
    ASSERT_EQ(sql->pagData->count(), 2);

    // The pages of a run go with the connection's window; the first page stays.
    QPointer<TfrmSQL> alive = sql;
    // The window goes back to SalesDB first, so closing HRDB only drops the pages that run made.
    sql->cmbDBName->setCurrentIndex(sql->cmbDBName->findText("sa @ " + Host() + ".SalesDB"));
    sql->cmbDBNameSelect();
    CloseWindow(second);
    ASSERT_TRUE(alive);
    // The first page stays, and a new run fills it again.
    EXPECT_EQ(sql->pagData->count(), 1);
    Run("SELECT 1");
    EXPECT_EQ(Tabs(), QStringList{"結果"});

    // Its own connection closed: the window closes.
    CloseWindow(window);
    // Deletion is deferred, so the QPointer only goes null once deletes are processed.
    ProcessDeletes();
    EXPECT_FALSE(alive);
}

TEST_F(SQLWindowOpenTest, FilesOpenInTheOrderOfTheirNames)
{
    OpenWindow();
    QTemporaryDir dir;
    for (const char *name : {"b.sql", "a.sql", "c.sql"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("select '") + name + "'\r\n");
    }
    // The names are given out of order; the loaded lines follow their sorted names.
    sql->LoadFiles({dir.filePath("b.sql"), dir.filePath("a.sql"), dir.filePath("c.sql")});
    EXPECT_EQ(sql->EditorLines(),
              (QStringList{"select 'a.sql'", "select 'b.sql'", "select 'c.sql'"}));
    EXPECT_TRUE(sql->txtSQL->isModified()); // a run keeps the opened script in the history

    // Save writes the lines.
    const QString saved = dir.filePath("Script.sql");
    // The hook answers the save dialog with the chosen path.
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto *files = dynamic_cast<QFileDialog *>(&dialog);
        EXPECT_NE(files, nullptr);
        if (files)
            files->selectFile(saved);
        return int(QDialog::Accepted);
    });
    sql->actSaveExecute();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines are joined with CRLF, with no break after the last one.
    EXPECT_EQ(file.readAll(), "select 'a.sql'\r\nselect 'b.sql'\r\nselect 'c.sql'");
    EXPECT_EQ(BoxTexts(), QStringList{"ファイルに出力しました。"});
}

TEST_F(SQLWindowOpenTest, CompletionInAnotherDatabaseReadsThatDatabasesDefaultSchema)
{
    sample::Rule schema = Rows("select default_schema_name", {"s"}, {{"hr"}});
    // The rule only answers when the session is in HRDB, which the "use" sent before it ensures.
    schema.database = "HRDB"; // the "use" in front of it switched the session
    Rule(schema);
    Rule(Rows("master\\.dbo\\.sysdatabases order by name", {"name"}, {{"HRDB"}}));
    // The default schema "hr" appears as N'HR' in the listing query.
    Rule(Rows("N'HR' collate database_default", {"name", "xtype", "Sort"}, {{"Staff", "U", "1"}}));
    OpenWindow();
    sql->cmbDatabase->setCurrentIndex(sql->cmbDatabase->findText("HRDB"));
    sql->txtSQL->setText("select * from ");
    TCodeAssistEvent event(sql->txtSQL, 0, 0);
    QCoreApplication::sendEvent(sql, &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(Sent("default_schema_name").size(), 1);
    EXPECT_EQ(Sent("N'HR' collate database_default").size(), 1); // the list of that schema
}

TEST_F(SQLWindowOpenTest, TheLayoutKeepsItsValues)
{
    OpenWindow();
    // Values written before LoadLayout must survive a load followed by a save.
    AppRegistry->OpenKey("\\Software\\Korvane\\DVSR\\GUI\\EXECSQL", true);
    AppRegistry->WriteBool("ShowBuild", true);
    AppRegistry->WriteInteger("BuildHeight", 77);
    AppRegistry->WriteInteger("DesignHeight", 33);
    AppRegistry->CloseKey();
    sql->LoadLayout();
    sql->SaveLayout();
    AppRegistry->OpenKey("\\Software\\Korvane\\DVSR\\GUI\\EXECSQL", true);
    EXPECT_TRUE(AppRegistry->ReadBoolDef("ShowBuild", false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("BuildHeight", 0), 77);
    EXPECT_EQ(AppRegistry->ReadIntegerDef("DesignHeight", 0), 33);
    // Heights not written beforehand are saved from the window's own sizes, so they come out
    // positive.
    EXPECT_GT(AppRegistry->ReadIntegerDef("SQLHeight", 0), 0);
    EXPECT_GT(AppRegistry->ReadIntegerDef("Width", 0), 0);
    AppRegistry->CloseKey();
    EXPECT_FALSE(sql->pnlBuild->isHidden()); // "ShowBuild" shows the designer's panel
    EXPECT_TRUE(sql->grdParam->isHidden());
}
