// The database definition window against the sample server: a new database and its CREATE
// script and run, the load of an existing database, the ALTER statements of each kind of edit,
// the editing rules of the grids and growth controls, the compile checks, the script-mode
// constructor, the compatibility lists and the opening rules.
#include "fdb_fixture.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "mainwin/fddlpreview.h"
#include "tables/rgrant.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QPointer>
#include <QTreeWidgetItemIterator>

using dbfixture::Database;

namespace {

// Folder that the sample server puts new files in: the window's RootDir, checked below as
// C:\SQL\MSSQL, plus DATA and a trailing separator. Expected FILENAME values are built by
// appending the file name straight onto it.
const QString Root = QStringLiteral("C:\\SQL\\MSSQL\\DATA\\");

// The option statements of a new database with the window's defaults.
QStringList DefaultOptions(const QString &db,
                           const QString &pageVerify = " SET  TORN_PAGE_DETECTION ON")
{
    // Each clause becomes its own statement, "ALTER DATABASE <db><clause>", followed by a "go"
    // line. The clauses are compared exactly, so the double spaces in " SET  READ_WRITE" and " SET
    // MULTI_USER" must stay as they are.
    QStringList lines;
    for (const char *clause :
         {" SET ANSI_NULL_DEFAULT OFF", " SET AUTO_CLOSE OFF", " SET AUTO_CREATE_STATISTICS ON",
          " SET AUTO_SHRINK OFF", " SET AUTO_UPDATE_STATISTICS ON", " SET QUOTED_IDENTIFIER OFF",
          " SET RECURSIVE_TRIGGERS OFF", " SET  READ_WRITE", " SET RECOVERY FULL",
          " SET  MULTI_USER"})
        lines << "ALTER DATABASE " + db + clause << "go";
    // The page-verify statement comes after the ten fixed options. The default is the wording for
    // a 9.00 server with page verify ticked; a caller passes the wording its case expects.
    lines << "ALTER DATABASE " + db + pageVerify << "go";
    return lines;
}

} // namespace

// --- A new database
// -------------------------------------------------------------------------------

TEST_F(DatabaseWindowTest, ANewDatabaseGivesTheCreateScriptAndRunsIt)
{
    // The sample database is named "sales" so that, after the run, the window reads back a catalog
    // entry under the name typed into it.
    config.databases << "sales";
    Database sales = dbfixture::SalesDB();
    sales.name = "sales";
    // The growth and maximum columns of the grid show how these values are read. Pages of growth
    // 128 with kind 1 become FILEGROWTH = 1024KB, since 128 pages × 8 KB = 1024 KB. Growth 10 with
    // kind 2 becomes 10%. A maximum of -1 becomes UNLIMITED.
    sales.files = {{"PRIMARY", 128, -1, 128, 1, "sales", Root + "sales.mdf"},
                   {"", 128, -1, 10, 2, "sales_log", Root + "sales_log.ldf", true}};
    sales.groups = {{"PRIMARY", true, false, 1}};
    // The version string picks the compatibility list. On 9.00, a new database shows SQL Server
    // 2005 (90) and gets @new_cmptlevel=90.
    ConnectAt("9.00.3042.00", {sales});

    // An empty name opens the window for a new database rather than reading one from the catalog.
    Tfrmdb *form = OpenDatabase(QString());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "データベース - 新規");
    EXPECT_TRUE(form->IsNew());
    EXPECT_TRUE(form->IsCreateMode());
    // Tabs 3 and 4 stay hidden while the database does not exist yet; tab 3 appears after the run.
    EXPECT_FALSE(form->pagObject->isTabVisible(3));
    EXPECT_FALSE(form->pagObject->isTabVisible(4));
    EXPECT_EQ(form->RootDir, "C:\\SQL\\MSSQL");
    EXPECT_EQ(form->cmbSyogo->Text(), "Japanese_CI_AS");
    EXPECT_EQ(form->cmbUser->Text(), "sa");
    EXPECT_EQ(form->cmbGokan->Text(), "SQL Server 2005 (90)");
    // Grid rows are read by row index; row 0 is the header. The name and file-name cells are blank
    // until a name is typed. The hidden columns 6 to 8 hold growth 128, kind 1 and maximum -1,
    // which is the 1 MB unlimited growth checked below.
    EXPECT_EQ(form->grdFile->Rows(1),
              (QStringList{"", "データ", "PRIMARY", "", Root, "", "128", "1", "-1"}));
    EXPECT_EQ(form->grdFile->Rows(2),
              (QStringList{"_log", "ログ", "適用なし", "", Root, "", "10", "2", "-1"}));
    // Four rows: the header, the data row, the log row and one empty row for typing a new file.
    // Typing into the last row adds another empty row, as the 5 checked in the next test shows.
    EXPECT_EQ(form->grdFile->RowCount(), 4);
    EXPECT_EQ(form->grdFileGroup->Rows(1), (QStringList{"PRIMARY", "1", "", "1"}));
    // Row 1 grows by 1 MB without limit.
    EXPECT_TRUE(form->chkAutoExt->isChecked());
    EXPECT_TRUE(form->rdoExtMB->isChecked());
    EXPECT_EQ(form->txtMbSize->text(), "1");
    EXPECT_TRUE(form->rdoMaxUnlimited->isChecked());
    EXPECT_FALSE(form->txtMaxsize->isEnabled());
    // Row 1 is focused, and the primary data file can never be deleted.
    EXPECT_FALSE(form->btnFileDel->isEnabled());
    // The template values do not count as an edit, so a window that is only opened has nothing to
    // compile.
    EXPECT_FALSE(form->Changed());

    // The files follow the name.
    form->txtName->setText("sales");
    // Cells takes the column first and then the row. The log row's logical name is the database
    // name plus its "_log" suffix.
    EXPECT_EQ(form->grdFile->Cells(0, 1), "sales");
    EXPECT_EQ(form->grdFile->Cells(0, 2), "sales_log");
    EXPECT_TRUE(form->Changed());

    // Without a size the compile stops at the first file.
    server->clearRecorded();
    // Compile reports the first failing check in a message box, which the fixture records in
    // boxes, and then aborts with EAbort.
    EXPECT_THROW(form->Compile(nullptr), EAbort);
    EXPECT_EQ(boxes, QStringList{"初期サイズを指定して下さい。"});
    // The focus is moved to the cell at fault: column 3 is the size, row 1 is the data file.
    EXPECT_EQ(form->grdFile->Col(), 3);
    EXPECT_EQ(form->grdFile->Row(), 1);
    EXPECT_TRUE(ScriptBatches().isEmpty());
    boxes.clear();

    // Type(grid, col, row, text) enters a cell as an edit. Sizes are in megabytes, so "1" becomes
    // SIZE = 1024KB.
    Type(form->grdFile, 3, 1, "1");
    Type(form->grdFile, 3, 2, "1");
    // The order is the CREATE statement, then the compatibility level, then full text turned off,
    // then the default options. The primary filegroup is made the default last, after USE, because
    // that probe reads sysfilegroups of the new database itself. The last data file before LOG ON
    // carries no trailing comma.
    const QStringList expected
        = QStringList{"CREATE DATABASE [sales] ON  PRIMARY ",
                      "( NAME = N'sales', FILENAME = N'" + Root
                          + "sales.mdf', SIZE = 1024KB, MAXSIZE = UNLIMITED, FILEGROWTH = 1024KB) ",
                      " LOG ON",
                      "( NAME = N'sales_log', FILENAME = N'" + Root
                          + "sales_log.ldf', SIZE = 1024KB, MAXSIZE = UNLIMITED, FILEGROWTH = "
                            "10%) ",
                      " COLLATE Japanese_CI_AS",
                      "go",
                      "EXEC dbo.sp_dbcmptlevel @dbname=N'sales', @new_cmptlevel=90",
                      "go",
                      "IF (1 = FULLTEXTSERVICEPROPERTY('IsFullTextInstalled'))",
                      "begin",
                      "EXEC [sales].[dbo].[sp_fulltext_database] @action = 'disable'",
                      "end",
                      "go"}
          + DefaultOptions("[sales]")
          + QStringList{"USE [sales]", "go",
                        "IF NOT EXISTS (SELECT groupname FROM dbo.sysfilegroups WHERE (status & "
                        "0x10) != 0 AND groupname = N'PRIMARY') ALTER DATABASE [sales] MODIFY "
                        "FILEGROUP [PRIMARY] DEFAULT",
                        "go"};
    // Lines collects what MakeCreateScript appends, without sending anything to the server.
    EXPECT_EQ(Lines([&](QStringList &l) { form->MakeCreateScript(l); }), expected);

    // The run: one batch per "go", then the window shows the created database.
    form->Compile(nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // The expected batches are rebuilt by splitting at each "go" and joining the lines between
    // with CRLF. For example, the IF, begin, EXEC and end lines arrive as one batch.
    QStringList batches;
    QStringList batch;
    for (const QString &line : expected) {
        if (line == "go") {
            batches << batch.join("\r\n");
            batch.clear();
        } else {
            batch << line;
        }
    }
    const QStringList sent = ScriptBatches();
    EXPECT_EQ(sent, batches);
    // After a successful run, the window changes to an existing database. The title now carries
    // the owner and the server's catalog name.
    EXPECT_FALSE(form->IsNew());
    EXPECT_FALSE(form->Changed());
    EXPECT_EQ(form->windowTitle().toStdString(),
              ("データベース - sa.sales @ " + Host() + ".SalesDB").toStdString());
    EXPECT_TRUE(form->pagObject->isTabVisible(3));
    // The name can no longer be edited once the database exists.
    EXPECT_FALSE(form->pnlName->isEnabled());
    // Row 1 is now read from the catalog. The size cell shows 1 MB, the name is filled, and the
    // file name is split from its folder.
    EXPECT_EQ(form->grdFile->Rows(1), (QStringList{"sales", "データ", "PRIMARY", "1", Root,
                                                   "sales.mdf", "128", "1", "-1"}));
    // The object tree was built again.
    EXPECT_FALSE(Sent("has_dbaccess").isEmpty());
}

TEST_F(DatabaseWindowTest, CreateScriptOwnerFilegroupsGrowthAndQuoting)
{
    ConnectAt("9.00.3042.00");
    // The script below shows the primary file at 2048KB, the size the helper was given.
    Tfrmdb *form = NewDatabase("o'k]db", "2");
    ASSERT_NE(form, nullptr);
    // A data file on a filegroup of its own, growing by nothing, limited to 100 MB.
    Type(form->grdFile, 0, 3, "arc");
    EXPECT_EQ(form->grdFile->RowCount(), 5);
    Type(form->grdFile, 1, 3, "データ");
    Type(form->grdFile, 2, 3, "FG2");
    // A value set this way is not checked by the key filter; 1.5 MB comes out as SIZE = 1536KB.
    Type(form->grdFile, 3, 3, "1.5");
    Type(form->grdFile, 4, 3, "D:\\data");
    // SetRows replaces the whole row, hidden growth columns included. Growth 0 gives FILEGROWTH =
    // 0, and a maximum of 12800 pages gives 12800 × 8 = 102400KB. The folder has no trailing
    // separator on purpose.
    form->grdFile->SetRows(3, {"arc", "データ", "FG2", "1.5", "D:\\data", "", "0", "1", "12800"});
    // FG2 is read-only; FG1 has no file; FG1 is the default.
    Type(form->grdFileGroup, 0, 2, "FG2");
    Type(form->grdFileGroup, 0, 3, "FG1");
    form->grdFileGroup->FocusCell(2, 2);
    form->grdFileGroup->SetChecked(2, 2, true);
    // Ticking the default box of FG1 clears the default box of PRIMARY, so only one filegroup is
    // ever the default.
    form->grdFileGroup->SetChecked(3, 3, true);
    EXPECT_FALSE(form->grdFileGroup->GetChecked(3, 1)); // one default filegroup
    form->cmbUser->SetText("app_owner");

    const QStringList lines = Lines([&](QStringList &l) { form->MakeCreateScript(l); });
    // Inside brackets a ] is doubled, and inside N'...' literals a ' is doubled. So o'k]db appears
    // as [o'k]]db] in identifiers and as N'o''k]db' in strings.
    const QString db = "[o'k]]db]";
    // The file on FG2 is listed in the CREATE statement under its own FILEGROUP clause, after the
    // primary file, which therefore ends in a comma.
    EXPECT_EQ(
        lines.mid(0, 6),
        (QStringList{
            "CREATE DATABASE " + db + " ON  PRIMARY ",
            "( NAME = N'o''k]db', FILENAME = N'" + Root
                + "o''k]db.mdf', SIZE = 2048KB, MAXSIZE = UNLIMITED, FILEGROWTH = 1024KB) ,",
            " FILEGROUP [FG2]",
            "( NAME = N'arc', FILENAME = N'D:\\data\\arc.ndf', SIZE = 1536KB, "
            "MAXSIZE = 102400KB, FILEGROWTH = 0) ",
            " LOG ON",
            "( NAME = N'o''k]db_log', FILENAME = N'" + Root
                + "o''k]db_log.ldf', SIZE = 1024KB, MAXSIZE = UNLIMITED, FILEGROWTH = 10%) "}));
    EXPECT_EQ(form->grdFile->Cells(4, 3), "D:\\data\\"); // the folder now ends in its separator
    // Index 6 is the COLLATE line. FG1 has no file, so it cannot appear in the CREATE statement
    // and is added by its own ALTER right after it.
    EXPECT_EQ(lines.mid(7, 4),
              (QStringList{"go", "ALTER DATABASE " + db + " ADD FILEGROUP [FG1]", "go",
                           "EXEC dbo.sp_dbcmptlevel @dbname=N'o''k]db', @new_cmptlevel=90"}));
    EXPECT_TRUE(lines.contains("EXEC " + db + ".[dbo].[sp_fulltext_database] @action = 'disable'"));
    // Statements that must run inside the new database follow USE. These are the default
    // filegroup, the read-only flag and the owner change.
    const int use = int(lines.indexOf("USE " + db));
    ASSERT_GT(use, 0);
    // The owner change appears because the owner is app_owner. The first test, with owner sa, ends
    // without it.
    EXPECT_EQ(
        lines.mid(use + 2),
        (QStringList{"IF NOT EXISTS (SELECT groupname FROM dbo.sysfilegroups WHERE (status & "
                     "0x10) != 0 AND groupname = N'FG1') ALTER DATABASE "
                         + db + " MODIFY FILEGROUP [FG1] DEFAULT",
                     "go", "ALTER DATABASE " + db + " MODIFY FILEGROUP [FG2] READONLY", "go",
                     "EXEC dbo.sp_changedbowner @loginame = N'app_owner', @map = false ", "go"}));
    // Building the script also stores the chosen owner in the window.
    EXPECT_EQ(form->OwnerName, "app_owner");
}

TEST_F(DatabaseWindowTest, CompileChecksTheFileRows)
{
    ConnectAt("9.00.3042.00");
    Tfrmdb *form = OpenDatabase(QString());
    ASSERT_NE(form, nullptr);
    // The name is checked before any file row.
    EXPECT_THROW(form->Compile(nullptr), EAbort);
    EXPECT_EQ(boxes, QStringList{"名前を入力して下さい。"});

    form->txtName->setText("x");
    Type(form->grdFile, 3, 1, "1");
    // Row 2 is made valid, so each case below fails on row 2 only because of the cell it blanks.
    Type(form->grdFile, 3, 2, "1"); // the checks of each column follow
    // Each case gives the column to blank, the message expected and the column that must receive
    // focus. The logical name is checked last, after the kind, group and path.
    const struct
    {
        int col;
        const char *text;
        const char *message;
        int focusCol;
    } cases[] = {{1, "", "ファイルの種類を指定して下さい。", 1},
                 {2, "", "ファイルグループを指定して下さい。", 2},
                 {4, "", "パスを指定して下さい。", 4},
                 {0, "", "論理名を指定して下さい。", 0}};
    for (const auto &c : cases) {
        const QStringList saved = form->grdFile->Rows(2);
        form->grdFile->SetCells(c.col, 2, c.text);
        boxes.clear();
        // The options tab is shown first, which proves the compile switches back to the definition
        // tab to show the fault.
        form->pagObject->setCurrentWidget(form->taboption);
        EXPECT_THROW(form->Compile(nullptr), EAbort);
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(form->pagObject->currentWidget(), form->tabDefine);
        EXPECT_EQ(form->grdFile->Col(), c.focusCol);
        EXPECT_EQ(form->grdFile->Row(), 2);
        // The row is restored so that the next case fails on its own column only.
        form->grdFile->SetRows(2, saved);
    }
    // No named row at all.
    for (int row = 1; row < form->grdFile->RowCount(); ++row)
        form->grdFile->SetRows(row, {});
    boxes.clear();
    EXPECT_THROW(form->Compile(nullptr), EAbort);
    EXPECT_EQ(boxes, QStringList{"項目列を１つ以上指定して下さい。"});
    EXPECT_TRUE(ScriptBatches().isEmpty());
}

TEST_F(DatabaseWindowTest, CancelledPreviewRunsNothingAndRebuildsTheTree)
{
    ConnectAt("9.00.3042.00");
    Tfrmdb *form = NewDatabase("sales");
    ASSERT_NE(form, nullptr);
    // With ShowDDL on, Compile shows the statements in a dialog before running them. The hook
    // rejects that dialog.
    AppOption.ShowDDL = true;
    QString caption;
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        caption = dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    server->clearRecorded();
    form->Compile(nullptr);
    // The preview caption is owner.name followed by the compile suffix.
    EXPECT_EQ(caption, "sa.sales のコンパイル");
    EXPECT_TRUE(ScriptBatches().isEmpty());
    // A rejected preview sends no batch, yet the object tree is still queried again.
    EXPECT_FALSE(Sent("has_dbaccess").isEmpty());
    EXPECT_TRUE(form->Changed());
    EXPECT_TRUE(form->IsNew());
}

// --- An existing database
// -------------------------------------------------------------------------

TEST_F(DatabaseWindowTest, AnExistingDatabaseIsReadFromTheCatalog)
{
    Database db = dbfixture::SalesDB();
    // A collation unknown to the server, and non-default recovery, access and quoted-identifier
    // values, test how each option control is filled.
    db.collation = "Unknown_CI_AS";
    db.options.recovery = 3;
    // Access 1 checks the restricted box with single user chosen; access 2 chooses the db-owner
    // button, as a later test shows.
    db.options.access = 1;
    db.options.quoted = 1;
    ConnectAt("9.00.3042.00", {db});
    Tfrmdb *form = OpenDatabase("SalesDB");
    ASSERT_NE(form, nullptr);
    // The owner comes from the catalog when the opener gives none.
    EXPECT_EQ(form->OwnerName, "sa");
    EXPECT_EQ(form->windowTitle(), "データベース - sa.SalesDB @ " + Host() + ".SalesDB");
    EXPECT_EQ(form->cmbUser->Text(), "sa");
    EXPECT_FALSE(form->pnlUser->isEnabled());
    EXPECT_FALSE(form->pnlName->isEnabled());
    EXPECT_FALSE(form->IsCreateMode());
    // Image index 1 marks an existing database.
    EXPECT_EQ(form->ImageIndex(), 1);
    // A collation the server does not list selects the first one.
    EXPECT_EQ(form->cmbSyogo->currentIndex(), 0);
    // Three files from the catalog, between the header and the empty row.
    EXPECT_EQ(form->grdFile->RowCount(), 5);
    EXPECT_EQ(form->grdFile->Rows(1), (QStringList{"SalesDB", "データ", "PRIMARY", "10",
                                                   "C:\\Data\\", "SalesDB.mdf", "128", "1", "-1"}));
    EXPECT_EQ(form->grdFile->Rows(2),
              (QStringList{"SalesDB_arc", "データ", "FG_ARCHIVE", "2", "D:\\Data\\",
                           "SalesDB_arc.ndf", "10", "2", "1280"}));
    EXPECT_EQ(form->grdFile->Rows(3).mid(0, 3), (QStringList{"SalesDB_log", "ログ", "適用なし"}));
    // QStringList(9) holds nine empty strings: the blank row for a new file.
    EXPECT_EQ(form->grdFile->Rows(4), QStringList(9));
    EXPECT_EQ(form->grdFileGroup->Rows(1), (QStringList{"PRIMARY", "1", "", "1"}));
    EXPECT_EQ(form->grdFileGroup->Rows(3), (QStringList{"FG_EMPTY", "0", "", ""}));
    // Three filegroups were read from the catalog, matching the three filled rows of the group
    // grid.
    EXPECT_EQ(form->LoadedGroups, 3);
    EXPECT_EQ(form->cmbBkMode->Text(), "単純");
    EXPECT_TRUE(form->ChkAccess->isChecked());
    EXPECT_TRUE(form->radbtnsingle->isChecked());
    EXPECT_TRUE(form->radbtnsingle->isEnabled());
    EXPECT_TRUE(form->chkQuote->isChecked());
    EXPECT_TRUE(form->chkPageVerify->isChecked());
    EXPECT_FALSE(form->Changed());

    // Growth shown by row: 1 MB of pages; 10 % up to 1280 pages = 10 MB.
    EXPECT_TRUE(form->rdoExtMB->isChecked());
    EXPECT_EQ(form->txtMbSize->text(), "1");
    form->grdFile->FocusCell(0, 2);
    EXPECT_TRUE(form->rdoExtPercent->isChecked());
    EXPECT_EQ(form->txtPersentSize->text(), "10");
    EXPECT_FALSE(form->txtMbSize->isEnabled());
    EXPECT_TRUE(form->rdoMaxLimited->isChecked());
    EXPECT_EQ(form->txtMaxsize->text(), "10");

    // Nothing changed: the compile says so, runs nothing and reads the database again.
    server->clearRecorded();
    // With nothing changed, the compile reports it, runs nothing, and still reads the files again,
    // as the sysfiles query shows.
    form->Compile(nullptr);
    EXPECT_EQ(boxes, QStringList{"変更箇所が見つかりませんでした。"});
    EXPECT_TRUE(ScriptBatches().isEmpty());
    EXPECT_FALSE(Sent("from sysfiles$").isEmpty());

    // The same database opens once; its window comes to the front.
    EXPECT_EQ(OpenDatabase("SalesDB"), nullptr);
    EXPECT_EQ(OpenDatabase("SalesDB", "sa"), nullptr);
    // Two new databases are two windows.
    Tfrmdb *first = OpenDatabase(QString());
    // New databases have no name to match on yet, so each open makes its own window.
    Tfrmdb *second = OpenDatabase(QString());
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second);
}

TEST_F(DatabaseWindowTest, AMissingDatabaseCannotBeOpened)
{
    ConnectAt("9.00.3042.00");
    // A database the catalog does not have yields no window, one message, and no database window
    // left among the MDI children.
    EXPECT_EQ(OpenDatabase("Gone", "sa"), nullptr);
    EXPECT_EQ(boxes, QStringList{"定義情報を読み込めませんでした。"});
    for (QWidget *child : frmMain->MdiChildren())
        EXPECT_EQ(qobject_cast<Tfrmdb *>(child), nullptr);
}

TEST_F(DatabaseWindowTest, FileEditsGiveTheirAlterStatements)
{
    ConnectAt("9.00.3042.00", {dbfixture::SalesDB()});
    Tfrmdb *form = OpenDatabase("SalesDB");
    ASSERT_NE(form, nullptr);
    // Each call builds the ALTER script from the window's current state, so it can be repeated
    // after each edit.
    const auto alter = [form] {
        return Lines([&](QStringList &l) { form->MakeAlterScript(l); });
    };

    // A logical rename alone.
    Type(form->grdFile, 0, 2, "Archive");
    EXPECT_TRUE(form->Changed());
    EXPECT_EQ(alter(), (QStringList{"ALTER DATABASE [SalesDB] MODIFY FILE (NAME=N'SalesDB_arc', "
                                    "NEWNAME=N'Archive')",
                                    "go"}));
    // Reload discards grid edits without asking. The privileges test shows a Reload that does ask.
    form->Reload(nullptr);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(form->Changed());
    EXPECT_EQ(form->grdFile->Cells(0, 2), "SalesDB_arc");

    // Auto-extend cleared on the archive file: no growth, no limit.
    form->grdFile->FocusCell(0, 2);
    // Clearing auto-extend writes growth 0, kind 1 and maximum -1 into the hidden columns. The
    // statement then carries only MAXSIZE and FILEGROWTH, because the size did not change.
    form->chkAutoExt->click();
    EXPECT_FALSE(form->pnlAutoExt->isEnabled());
    EXPECT_EQ(form->grdFile->Rows(2).mid(6), (QStringList{"0", "1", "-1"}));
    EXPECT_EQ(alter(), (QStringList{"ALTER DATABASE [SalesDB] MODIFY FILE  ( NAME = N'SalesDB_arc'"
                                    ", MAXSIZE = UNLIMITED, FILEGROWTH = 0)",
                                    "go"}));
    // Ticked again: 1 MB steps (the choice it shows), a size, a limit of 20 MB.
    form->chkAutoExt->click();
    form->rdoExtMB->click();
    EXPECT_EQ(form->txtMbSize->text(), "1");
    EXPECT_FALSE(form->txtPersentSize->isEnabled());
    // Choosing a limit proposes 100 MB.
    form->rdoMaxLimited->click();
    EXPECT_EQ(form->txtMaxsize->text(), "100");
    form->txtMaxsize->setText("20");
    // Stores the typed limit in the row: 20 MB becomes 20 × 1024 = 20480KB.
    form->GrowthEditChange();
    // Only the changed parts are listed, here SIZE, MAXSIZE and FILEGROWTH together in one MODIFY
    // FILE.
    Type(form->grdFile, 3, 2, "4");
    EXPECT_EQ(alter(), (QStringList{"ALTER DATABASE [SalesDB] MODIFY FILE  ( NAME = N'SalesDB_arc'"
                                    ", SIZE = 4096KB, MAXSIZE = 20480KB, FILEGROWTH = 1024KB)",
                                    "go"}));
    form->Reload(nullptr);

    // The log may grow to 2 TB: outside the primary filegroup the value is 32-bit.
    form->grdFile->FocusCell(0, 3);
    form->rdoExtMB->click();
    EXPECT_EQ(alter(), (QStringList{"ALTER DATABASE [SalesDB] MODIFY FILE  ( NAME = N'SalesDB_log'"
                                    ", FILEGROWTH = 1024KB)",
                                    "go"}));
    // 268435457 pages × 8 KB = 2147483656 KB, more than the 32-bit limit. The statement therefore
    // shows 2147483647KB.
    form->grdFile->SetCells(8, 3, "268435457");
    EXPECT_TRUE(alter().first().contains(", MAXSIZE = 2147483647KB"));
    form->Reload(nullptr);

    // Deleting the archive file: it goes under its former name, in the database.
    form->grdFile->FocusCell(0, 2);
    EXPECT_TRUE(form->btnFileDel->isEnabled());
    // Deleting the row removes it from the grid, leaving 4 rows.
    form->btnFileDel->click();
    EXPECT_EQ(form->grdFile->RowCount(), 4);
    // REMOVE FILE runs after USE [SalesDB], under the file's loaded name.
    EXPECT_EQ(alter(), (QStringList{"USE [SalesDB]", "go",
                                    "ALTER DATABASE [SalesDB]  REMOVE FILE [SalesDB_arc]", "go"}));
    form->Reload(nullptr);

    // New files: a data file on a filegroup and a second log file; then an option back in master.
    Type(form->grdFile, 0, 4, "more");
    Type(form->grdFile, 1, 4, "データ");
    Type(form->grdFile, 2, 4, "FG_ARCHIVE");
    Type(form->grdFile, 3, 4, "1");
    Type(form->grdFile, 4, 4, "E:\\x");
    form->grdFile->SetRows(4, {"more", "データ", "FG_ARCHIVE", "1", "E:\\x", "", "10", "2", "-1"});
    // A second log file: size 2 MB, growth 128 pages = 1024KB, maximum 1280 pages = 10240KB. Its
    // folder already ends in a separator, while E:\x gets one added.
    form->grdFile->SetRows(
        5, {"more_log", "ログ", "適用なし", "2", "E:\\x\\", "", "128", "1", "1280"});
    // Seven rows keep one empty row after the two new ones, as the grid normally does.
    form->grdFile->SetRowCount(7);
    // A data file is added TO FILEGROUP with a .ndf name. A log file uses ADD LOG FILE with a .ldf
    // name and no filegroup.
    EXPECT_EQ(alter(),
              (QStringList{"ALTER DATABASE [SalesDB] ADD FILE  ( NAME = N'more', FILENAME = "
                           "N'E:\\x\\more.ndf', SIZE = 1024KB, MAXSIZE = UNLIMITED, FILEGROWTH = "
                           "10%) TO FILEGROUP [FG_ARCHIVE]",
                           "go",
                           "ALTER DATABASE [SalesDB] ADD LOG FILE ( NAME = N'more_log', FILENAME = "
                           "N'E:\\x\\more_log.ldf', SIZE = 2048KB, MAXSIZE = 10240KB, FILEGROWTH = "
                           "1024KB)",
                           "go"}));
    // The delete button: never on row 1, nor on the only log row.
    form->Reload(nullptr);
    // Row 1 is the primary data file. After the reload, row 3 is the only log file.
    form->grdFile->FocusCell(0, 1);
    EXPECT_FALSE(form->btnFileDel->isEnabled());
    form->grdFile->FocusCell(0, 3);
    EXPECT_FALSE(form->btnFileDel->isEnabled());
    // A size that is no number ends the script with an error.
    form->grdFile->SetCells(3, 2, "abc");
    EXPECT_THROW(alter(), Exception);
}

TEST_F(DatabaseWindowTest, FilegroupEditsAndTheReadOnlyProbe)
{
    Database db = dbfixture::SalesDB();
    ConnectAt("9.00.3042.00", {db});
    // The server already reports FG_ARCHIVE read-only; FG_EMPTY is not.
    Rule(fixture::Answer("^SELECT convert\\(bit, \\(status & 0x08\\)\\) FROM \\[SalesDB\\]\\.dbo\\."
                         "sysfilegroups WHERE groupname=N'FG_ARCHIVE'$",
                         {fixture::Names("ro", {"1"})}));
    Rule(fixture::Answer("^SELECT convert\\(bit, \\(status & 0x08\\)\\) FROM ",
                         {fixture::Names("ro", {"0"})}));
    Tfrmdb *form = OpenDatabase("SalesDB");
    ASSERT_NE(form, nullptr);
    const auto alter = [form] {
        return Lines([&](QStringList &l) { form->MakeAlterScript(l); });
    };

    // Row 1 stays; an existing name is not typed; the read-only box of the default is view-only.
    form->grdFileGroup->FocusCell(0, 1);
    EXPECT_FALSE(form->Btngrpdel->isEnabled());
    EXPECT_EQ(form->grdFileGroup->ColumnStyle(2), geViewCheckBox);
    form->grdFileGroup->FocusCell(0, 2);
    EXPECT_TRUE(form->Btngrpdel->isEnabled());
    EXPECT_FALSE(form->grdFileGroup->Options() & goEditing);
    EXPECT_EQ(form->grdFileGroup->ColumnStyle(2), geCheckBox);
    form->grdFileGroup->FocusCell(0, 4);
    EXPECT_TRUE(form->grdFileGroup->Options() & goEditing);

    // Read-only ticked where the server already has it: nothing; elsewhere the statement, whose
    // probe names the database.
    form->grdFileGroup->FocusCell(2, 2);
    form->grdFileGroup->SetChecked(2, 2, true);
    server->clearRecorded();
    EXPECT_TRUE(alter().isEmpty());
    EXPECT_EQ(Sent("status & 0x08"),
              QStringList{"SELECT convert(bit, (status & 0x08)) FROM [SalesDB].dbo.sysfilegroups "
                          "WHERE groupname=N'FG_ARCHIVE'"});
    // FG_EMPTY reports 0, so ticking its read-only box does give a READONLY statement.
    form->grdFileGroup->SetChecked(2, 3, true);
    // A new default, and a new filegroup.
    form->grdFileGroup->SetChecked(3, 2, true);
    EXPECT_FALSE(form->grdFileGroup->GetChecked(2, 2)); // the default is not read-only
    EXPECT_FALSE(form->grdFileGroup->GetChecked(3, 1));
    Type(form->grdFileGroup, 0, 4, "FG_NEW");
    // Header, three loaded groups, FG_NEW and a new empty row: six.
    EXPECT_EQ(form->grdFileGroup->RowCount(), 6);
    // Defaults come first, then read-only flags, then new groups, each as its own batch.
    EXPECT_EQ(alter(),
              (QStringList{"ALTER DATABASE [SalesDB] MODIFY FILEGROUP [FG_ARCHIVE] DEFAULT", "go",
                           "ALTER DATABASE [SalesDB] MODIFY FILEGROUP [FG_EMPTY] READONLY", "go",
                           "ALTER DATABASE [SalesDB] ADD FILEGROUP [FG_NEW]", "go"}));
    form->Reload(nullptr);

    // A deleted filegroup goes with its files, then an option change back in master.
    form->grdFileGroup->FocusCell(0, 2);
    form->Btngrpdel->click();
    form->chkAutoShrink->click();
    EXPECT_EQ(
        alter(),
        (QStringList{"USE [SalesDB]", "go", "ALTER DATABASE [SalesDB]  REMOVE FILE [SalesDB_arc]",
                     "go", "ALTER DATABASE [SalesDB]  REMOVE FILEGROUP [FG_ARCHIVE]", "go",
                     "USE [master]", "go", "ALTER DATABASE [SalesDB] SET AUTO_SHRINK ON", "go"}));
}

TEST_F(DatabaseWindowTest, OptionEditsAndTheDatabaseBlock)
{
    Database db = dbfixture::SalesDB();
    db.options.access = 2;
    ConnectAt("9.00.3042.00", {db});
    Tfrmdb *form = OpenDatabase("SalesDB");
    ASSERT_NE(form, nullptr);
    const auto alter = [form] {
        return Lines([&](QStringList &l) { form->MakeAlterScript(l); });
    };
    EXPECT_TRUE(form->radbtndbowner->isChecked());

    // Only the access choice: the statement runs with what follows it.
    form->radbtnsingle->click();
    EXPECT_EQ(alter(), QStringList{"ALTER DATABASE [SalesDB] SET  SINGLE_USER"});
    // Page verify cleared; read-only set comes last.
    form->chkPageVerify->click();
    form->chkReadOnly->click();
    // Index 1 of the recovery list is BULK_LOGGED.
    form->cmbBkMode->setCurrentIndex(1);
    // SINGLE_USER shares a batch with the page-verify statement, and READ_ONLY comes last in its
    // own batch.
    EXPECT_EQ(alter(), (QStringList{"ALTER DATABASE [SalesDB] SET RECOVERY BULK_LOGGED", "go",
                                    "ALTER DATABASE [SalesDB] SET  SINGLE_USER",
                                    "ALTER DATABASE [SalesDB] SET PAGE_VERIFY NONE", "go",
                                    "ALTER DATABASE [SalesDB] SET  READ_ONLY ", "go"}));
    form->Reload(nullptr);
    // Clearing restricted access gives MULTI_USER and disables the access choices.
    form->ChkAccess->click();
    EXPECT_FALSE(form->radbtnsingle->isEnabled());
    EXPECT_EQ(alter(), (QStringList{"ALTER DATABASE [SalesDB] SET  MULTI_USER", "go"}));
    form->Reload(nullptr);

    // Collation, full-text and level in master.
    form->cmbSyogo->setCurrentIndex(2);
    form->chkFullTextIndex->setChecked(true);
    form->cmbGokan->setCurrentIndex(0);
    EXPECT_EQ(
        alter(),
        (QStringList{"USE [master]", "go", "ALTER DATABASE [SalesDB] COLLATE Latin1_General_CI_AS",
                     "go", "IF (1 = FULLTEXTSERVICEPROPERTY('IsFullTextInstalled'))", "begin",
                     "EXEC [SalesDB].[dbo].[sp_fulltext_database] @action = 'enable'", "end", "go",
                     "EXEC dbo.sp_dbcmptlevel @dbname=N'SalesDB', @new_cmptlevel=70", "go"}));

    // The run: what the server receives, then the window reads the database again.
    server->clearRecorded();
    form->Compile(nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(
        ScriptBatches(),
        (QStringList{"USE [master]", "ALTER DATABASE [SalesDB] COLLATE Latin1_General_CI_AS",
                     "IF (1 = FULLTEXTSERVICEPROPERTY('IsFullTextInstalled'))\r\nbegin\r\nEXEC "
                     "[SalesDB].[dbo].[sp_fulltext_database] @action = 'enable'\r\nend",
                     "EXEC dbo.sp_dbcmptlevel @dbname=N'SalesDB', @new_cmptlevel=70"}));
    EXPECT_FALSE(form->Changed());
}

TEST_F(DatabaseWindowTest, PageVerifyAndCompatibilityByServerVersion)
{
    // For each version, the table gives the level list, the level shown for a new database, and
    // the statement that clears page verify. A 8.00 server turns torn page detection off, while
    // later versions use PAGE_VERIFY NONE.
    const struct
    {
        const char *version;
        QStringList levels;
        const char *shown;
        const char *cleared;
    } cases[] = {
        {"8.00.2039",
         {"SQL Server 7.0 (70)", "SQL Server 2000 (80)"},
         "SQL Server 2000 (80)",
         " SET TORN_PAGE_DETECTION OFF"},
        {"9.00.3042.00",
         {"SQL Server 7.0 (70)", "SQL Server 2000 (80)", "SQL Server 2005 (90)"},
         "SQL Server 2005 (90)",
         " SET PAGE_VERIFY NONE"},
        {"10.50.1600.1",
         {"SQL Server 2000 (80)", "SQL Server 2005 (90)", "SQL Server 2008 (100)"},
         "SQL Server 2008 (100)",
         " SET PAGE_VERIFY NONE"},
    };
    // SCOPED_TRACE names the version in any failure message. At the end of each pass, the windows
    // are closed and the server is dropped, so the next ConnectAt starts fresh.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        ConnectAt(c.version, {dbfixture::SalesDB()});
        Tfrmdb *form = OpenDatabase(QString());
        ASSERT_NE(form, nullptr);
        QStringList levels;
        for (int i = 0; i < form->cmbGokan->count(); ++i)
            levels << form->cmbGokan->itemText(i);
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(form->cmbGokan->Text(), c.shown);
        // SetCells writes the sizes directly, enough for MakeCreateScript to get past its size
        // check.
        form->txtName->setText("n");
        form->grdFile->SetCells(3, 1, "1");
        form->grdFile->SetCells(3, 2, "1");
        form->chkPageVerify->setChecked(false);
        EXPECT_TRUE(Lines([&](QStringList &l) {
                        form->MakeCreateScript(l);
                    }).contains(QString("ALTER DATABASE [n]") + c.cleared));
        // The same page-verify change on an existing database gives a single statement and a "go".
        Tfrmdb *existing = OpenDatabase("SalesDB");
        ASSERT_NE(existing, nullptr);
        existing->chkPageVerify->click();
        EXPECT_EQ(Lines([&](QStringList &l) { existing->MakeAlterScript(l); }),
                  (QStringList{QString("ALTER DATABASE [SalesDB]") + c.cleared, "go"}));
        CloseAll();
        server.reset();
    }
}

TEST_F(DatabaseWindowTest, ALevelOutsideTheListKeepsAnEntryOfItsOwn)
{
    Database db = dbfixture::SalesDB();
    // Level 70 is not in the 10.50 list, which starts at SQL Server 2000 (80).
    db.options.level = 70;
    ConnectAt("10.50.1600.1", {db});
    Tfrmdb *form = OpenDatabase("SalesDB");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cmbGokan->Text(), "SQL Server 7.0 (70)");
    // The database's own level gets an entry of its own, making four.
    EXPECT_EQ(form->cmbGokan->count(), 4);
    EXPECT_EQ(form->CompatibilityLevel(), 70);
    EXPECT_TRUE(Lines([&](QStringList &l) {
                    form->MakeCreateScript(l);
                }).contains("EXEC dbo.sp_dbcmptlevel @dbname=N'SalesDB', @new_cmptlevel=70"));
    // Keeping the shown level is no change, so the ALTER script stays empty.
    EXPECT_TRUE(Lines([&](QStringList &l) { form->MakeAlterScript(l); }).isEmpty());
    EXPECT_EQ(Tfrmdb::CompatibilityCaption(150), "SQL Server 2019 (150)");
    // A level with no known caption is shown as the bare number in parentheses.
    EXPECT_EQ(Tfrmdb::CompatibilityCaption(75), "(75)");
}

// --- Editing rules
// --------------------------------------------------------------------------------

TEST_F(DatabaseWindowTest, FileGridEditingRules)
{
    ConnectAt("9.00.3042.00", {dbfixture::SalesDB()});
    Tfrmdb *form = OpenDatabase("SalesDB");
    ASSERT_NE(form, nullptr);
    TdvStringGrid *grid = form->grdFile;
    // An existing file: its name and size only.
    for (int col = 0; col < 6; ++col) {
        grid->FocusCell(col, 2);
        EXPECT_EQ(bool(grid->Options() & goEditing), col == 0 || col == 3) << col;
    }
    // A new row: columns 0 to 4.
    for (int col = 0; col < 6; ++col) {
        grid->FocusCell(col, 4);
        EXPECT_EQ(bool(grid->Options() & goEditing), col <= 4) << col;
    }
    // The hidden growth columns are not reached with Tab.
    grid->FocusCell(5, 2);
    // Tab from column 5 of row 2 skips the hidden columns 6 to 8 and wraps to column 0 of row 3.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(grid, &tab);
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_TRUE(grid->isColumnHidden(6) && grid->isColumnHidden(7) && grid->isColumnHidden(8));

    // Whole megabytes: "." is refused in the size column.
    grid->FocusCell(3, 4);
    grid->ShowEditor();
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    // The keys 5, . and 5 go to the in-place editor; the period is refused, leaving "55".
    for (const QString &key : {QString("5"), QString("."), QString("5")}) {
        QKeyEvent press(QEvent::KeyPress, key == "." ? Qt::Key_Period : Qt::Key_5, Qt::NoModifier,
                        key);
        QApplication::sendEvent(grid->InplaceEditor(), &press);
    }
    EXPECT_EQ(grid->Cells(3, 4), "55");
    EXPECT_EQ(grid->RowCount(), 6); // the last row took text: a new empty row follows

    // Pick lists: the kinds, and the filegroups of the data row.
    QStringList items;
    // Column 1 lists the two file kinds.
    grid->OnGetPickListitems(1, 4, items);
    EXPECT_EQ(items, (QStringList{"データ", "ログ"}));
    items.clear();
    // Column 2 of a row with no kind offers only the no-filegroup entry. Once the row is a data
    // file, the filegroups are queried from sysfilegroups in SalesDB.
    grid->OnGetPickListitems(2, 4, items);
    EXPECT_EQ(items, QStringList{"適用なし"});
    sample::Rule groups = fixture::Answer("^select groupname from sysfilegroups$",
                                          {fixture::Names("groupname", {"PRIMARY", "FG_ARCHIVE"})});
    groups.database = "SalesDB";
    Rule(groups);
    grid->SetCells(1, 4, "データ");
    items.clear();
    grid->OnGetPickListitems(2, 4, items);
    EXPECT_EQ(items, (QStringList{"PRIMARY", "FG_ARCHIVE"}));

    // The folder dialog fills the path.
    QString started;
    // SelectFolder is a replaceable function that shows the folder dialog. It is swapped for a
    // stub here and put back at the end, so other tests get the real dialog.
    const auto dialog = Tfrmdb::SelectFolder;
    Tfrmdb::SelectFolder = [&](QWidget *, const QString &caption, const QString &start) {
        EXPECT_EQ(caption, "作業ファイル作成先を選択して下さい。");
        started = start;
        return QStringLiteral("F:\\db");
    };
    // The dialog starts from the cell's current path, and its answer replaces the cell.
    grid->SetCells(4, 4, "E:\\");
    grid->FocusCell(4, 4);
    grid->OnEditButtonClick(grid);
    EXPECT_EQ(started, "E:\\");
    EXPECT_EQ(grid->Cells(4, 4), "F:\\db");
    Tfrmdb::SelectFolder = dialog;
}

TEST_F(DatabaseWindowTest, GrowthControlsValidateAndStore)
{
    ConnectAt("9.00.3042.00");
    Tfrmdb *form = OpenDatabase(QString());
    ASSERT_NE(form, nullptr);
    // Row 2 grows by 10 %.
    form->grdFile->FocusCell(0, 2);
    EXPECT_TRUE(form->rdoExtPercent->isChecked());
    EXPECT_EQ(form->txtPersentSize->text(), "10");
    // Switching to megabytes proposes 1 and clears the percent box. The hidden columns become 128
    // pages, kind 1, no maximum.
    form->rdoExtMB->click();
    EXPECT_EQ(form->txtMbSize->text(), "1");
    EXPECT_EQ(form->txtPersentSize->text(), "");
    EXPECT_EQ(form->grdFile->Rows(2).mid(6), (QStringList{"128", "1", "-1"}));
    // A value that is no positive integer is refused when the edit is left.
    form->txtMbSize->setText("0");
    // On leaving the box, 0 is refused with a message and the edit returns false.
    EXPECT_FALSE(form->GrowthEditExit(form->txtMbSize));
    EXPECT_EQ(boxes, QStringList{"値を入力してください。"});
    form->txtMbSize->setText("3");
    // 3 MB is stored as 3 × 128 = 384 pages in column 6.
    EXPECT_TRUE(form->GrowthEditExit(form->txtMbSize));
    EXPECT_EQ(form->grdFile->Cells(6, 2), "384");
    // A new row without growth takes the controls' values at the compile.
    form->txtName->setText("g");
    Type(form->grdFile, 3, 1, "1");
    Type(form->grdFile, 3, 2, "1");
    // Row 3 is given only the visible columns, so its growth cells stay empty.
    form->grdFile->SetRows(3, {"g2", "データ", "PRIMARY", "1", "C:\\d\\"});
    form->grdFile->SetRowCount(5);
    // Focus goes to row 1, so the growth controls show its 1 MB unlimited growth. Those values
    // fill row 3 during the compile.
    form->grdFile->FocusCell(0, 1);
    AppOption.ShowDDL = true;
    // The preview is rejected, so nothing runs; the row was already filled before the preview.
    TScopedModalDialogHook hook([](QDialog &) { return int(QDialog::Rejected); });
    form->Compile(nullptr);
    EXPECT_EQ(form->grdFile->Rows(3).mid(6), (QStringList{"128", "1", "-1"}));
}

// --- Script mode, source and privileges pages, opening from the tree -----------------------------

TEST_F(DatabaseWindowTest, ScriptModeWritesTheCreateOrDropScriptOnly)
{
    ConnectAt("9.00.3042.00", {dbfixture::SalesDB()});
    // The lambda sets the script options, writes the database object's script into a buffer, and
    // resets Drop afterwards so later calls start from false.
    const auto script = [this](bool drop, int database, const QString &name = "SalesDB") {
        ScriptOption.Drop = drop;
        ScriptOption.Database = database;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        window->WriteObjectScript(1, "SalesDB", false, QString(), QString(), &buffer, name, "sa");
        ScriptOption.Drop = false;
        return QString::fromUtf8(buffer.data());
    };
    const int windows = int(frmMain->MdiChildren().size());
    // WriteObjectScript writes the CREATE script, with Drop turned off for it.
    const QString create = script(true, 3);
    EXPECT_TRUE(
        create.startsWith("CREATE DATABASE [SalesDB] ON  PRIMARY \r\n( NAME = N'SalesDB', "
                          "FILENAME = N'C:\\Data\\SalesDB.mdf', SIZE = 10240KB, MAXSIZE = "
                          "UNLIMITED, FILEGROWTH = 1024KB) ,\r\n FILEGROUP [FG_ARCHIVE]\r\n"))
        << create.toStdString();
    EXPECT_TRUE(create.contains(" COLLATE Japanese_CI_AS\r\ngo\r\n"));
    EXPECT_TRUE(create.endsWith("MODIFY FILEGROUP [PRIMARY] DEFAULT\r\ngo\r\n"));

    // The drop script, directly through the script constructor.
    const auto drop = [this](int database, const QString &name) {
        ScriptOption.Drop = true;
        ScriptOption.Database = database;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(Tfrmdb::CreateScript(window, &buffer, name, "sa"), EAbort);
        ScriptOption.Drop = false;
        return QString::fromUtf8(buffer.data());
    };
    EXPECT_EQ(drop(3, "SalesDB"), "DROP DATABASE [SalesDB]\r\ngo\r\n");
    EXPECT_EQ(drop(2, "SalesDB"), "DROP DATABASE [SalesDB]\r\ngo\r\n");
    // Database option 0 switches to master before dropping; options 2 and 3 do not.
    EXPECT_EQ(drop(0, "SalesDB"), "use [master]\r\ngo\r\nDROP DATABASE [SalesDB]\r\ngo\r\n");
    // A database that is not there writes nothing and says nothing.
    EXPECT_EQ(drop(0, "Gone"), "");
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(frmMain->MdiChildren().size(), windows);
}

TEST_F(DatabaseWindowTest, SourceAndPrivilegesPages)
{
    ConnectAt("9.00.3042.00", {dbfixture::SalesDB()});
    using fixture::Answer;
    // These rules stand in for the principals and user lookups, the database permissions list
    // (clerk holding CONNECT), and an acknowledgement for any GRANT or REVOKE sent.
    Rule(Answer("^select name from sys\\.database_principals where",
                {fixture::Names("name", {"clerk", "dbo"})}));
    Rule(Answer("^select issqluser from sysusers where", {fixture::Names("issqluser", {"1"})}));
    sample::ResultSet grants;
    grants.columns
        = {{"GRANTEE", "nvarchar(128)"}, {"PRIVILEGE", "nvarchar(60)"}, {"PRIVTYPE", "int"}};
    grants.rows = {{"clerk", "CONNECT", 205}};
    Rule(Answer("PRIVTYPE from sys\\.database_permissions b where class_desc = N'DATABASE'$",
                {grants}));
    Rule(fixture::Done("^GRANT |^REVOKE "));
    Tfrmdb *form = OpenDatabase("SalesDB");
    ASSERT_NE(form, nullptr);

    // The source page shows the CREATE script; compiling there runs the editor's text.
    form->pagObject->setCurrentWidget(form->tabSource);
    // Showing the source page is no edit, yet compile stays available there.
    EXPECT_FALSE(form->Changed());
    EXPECT_TRUE(form->actCompile->isEnabled());
    // The editor shows the CREATE script with "\n" line ends.
    EXPECT_TRUE(form->txtSource->text().startsWith("CREATE DATABASE [SalesDB] ON  PRIMARY \n"));
    form->txtSource->setText("ALTER DATABASE [SalesDB] SET AUTO_CLOSE ON\ngo");
    EXPECT_TRUE(form->Changed());
    server->clearRecorded();
    // On the source page, the compile runs the editor's own text, split at "go", and leaves the
    // window unchanged afterwards.
    form->Compile(nullptr);
    EXPECT_EQ(ScriptBatches(), QStringList{"ALTER DATABASE [SalesDB] SET AUTO_CLOSE ON"});
    EXPECT_FALSE(form->Changed());

    // The privileges page: the database's grantees, and their changes as statements.
    form->pagObject->setCurrentWidget(form->tabGrant);
    TfraGrant *frame = form->fraGrant;
    ASSERT_EQ(frame->lstGrant->Count(), 1);
    EXPECT_EQ(frame->lstGrant->Item(0)->Caption(), "clerk");
    frame->lstGrant->Item(0)->setSelected(true);
    // The grant grid's check column for a permission is one past its position in Permissions().
    const int connect = int(frame->Permissions().indexOf("CONNECT")) + 1;
    frame->grdGrant->SetChecked(1, connect, false);
    EXPECT_TRUE(form->Changed());
    // Discarding a privilege edit asks first.
    answer = IDNO;
    form->Reload(nullptr);
    EXPECT_EQ(boxes, QStringList{"全ての変更を取り消しますか？"});
    EXPECT_TRUE(form->Changed());
    server->clearRecorded();
    // The revoke is sent as its own statement rather than as a script batch.
    form->Compile(nullptr);
    EXPECT_EQ(ScriptBatches().size(), 0);
    EXPECT_EQ(Sent("^REVOKE "), QStringList{"REVOKE CONNECT FROM [clerk]"});
    EXPECT_FALSE(form->Changed());
}

TEST_F(DatabaseWindowTest, ADatabaseNodeOfTheTreeOpensItsWindow)
{
    ConnectAt("9.00.3042.00", {dbfixture::SalesDB()});
    TdvTreeNode *node = nullptr;
    // Walk every node of the object tree to find the one captioned SalesDB.
    for (QTreeWidgetItemIterator it(window->lstTree); *it; ++it)
        if ((*it)->text(0) == "SalesDB")
            node = static_cast<TdvTreeNode *>(*it);
    ASSERT_NE(node, nullptr);
    // A double-click on the database node opens its window, found by title. The window keeps the
    // browser it came from and the owner from the catalog.
    emit window->lstTree->itemDoubleClicked(node, 0);
    auto *form = frmMain->FindChildForm<Tfrmdb>(
        "データベース - sa.SalesDB @ " + Host() + ".SalesDB", false);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Browser(), window);
    EXPECT_EQ(form->OwnerName, "sa");
    EXPECT_EQ(form->ImageIndex(), 1);
}

TEST_F(DatabaseWindowTest, AFailedCompileFromTheCloseQuestionKeepsTheWindow)
{
    ConnectAt("9.00.3042.00");
    Tfrmdb *form = OpenDatabase(QString());
    ASSERT_NE(form, nullptr);
    // Only a name is given, so the compile stops at the size check.
    form->txtName->setText("sales"); // no sizes: the compile stops
    // IDYES answers the close question with a compile. When that compile fails, the close is
    // cancelled.
    answer = IDYES;
    QPointer<Tfrmdb> guard(form);
    form->parentWidget()->close();
    // Pending deletions are processed, so a closed window would really be gone before the guard is
    // checked.
    ProcessDeletes();
    ASSERT_TRUE(guard);
    // The close question is asked first; the compile's size message follows it.
    EXPECT_EQ(boxes, (QStringList{"情報が変更されています。コンパイルしますか？",
                                  "初期サイズを指定して下さい。"}));
    EXPECT_TRUE(form->Changed());
    // No discards the edit.
    answer = IDNO;
    // With answer IDNO, the close goes ahead without compiling and the window is deleted.
    form->parentWidget()->close();
    ProcessDeletes();
    EXPECT_FALSE(guard);
}
