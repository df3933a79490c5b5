// The restore window: the proposed physical files, the sets of the chosen restore type read
// from the first backup file, the statements of the ticked sets with MOVE, the checks, and the
// run in master on the sample server.
#include "chores_fixture.h"

#include "admin/frestore.h"
#include "controls/dvgrid.h"

#include <QButtonGroup>
#include <QTabWidget>

namespace {

// The server's default folder. Proposals sit in its Data subfolder, and the file dialog starts in
// its Backup subfolder.
const QString Folder = "C:\\Program Files\\Microsoft SQL Server\\MSSQL.1\\MSSQL";

class RestoreScript : public ::testing::Test
{
protected:
    void SetUp() override { AppOption.UserLowerName = true; }
};

} // namespace

TEST(RestoreProposals, FilesAreNamedAfterTheTargetInTheDataFolder)
{
    // Inside a ...\MSSQL\Backup folder the base moves to the sibling Data folder and takes the
    // target's name. The target name is trimmed, so " sales " becomes sales.
    EXPECT_EQ(TfrmRestore::ProposalBase(Folder + "\\Backup", "sales"), Folder + "\\Data\\sales");
    // Outside a "\MSSQL\Backup" folder the proposals lie in the backup folder itself.
    EXPECT_EQ(TfrmRestore::ProposalBase("E:\\Backups", " sales "), "E:\\Backups\\sales");
    // A path with forward slashes keeps that separator.
    EXPECT_EQ(TfrmRestore::ProposalBase("/var/opt/mssql/data", "sales"),
              "/var/opt/mssql/data/sales");
    // The first data file gets the base name with its extension in lower case. Further data files
    // and log files are numbered from 0 in their own series, and type F gets no proposal.
    EXPECT_EQ(TfrmRestore::ProposedFiles("base", {{"D:\\x\\A.MDF", "D"},
                                                  {"D:\\x\\b.ndf", "D"},
                                                  {"D:\\x\\c.ndf", "D"},
                                                  {"E:\\l\\a_log.LDF", "L"},
                                                  {"E:\\l\\b_log.ldf", "L"},
                                                  {"F:\\ft\\catalog", "F"}}),
              (QStringList{"base.mdf", "base_0.ndf", "base_1.ndf", "base_log_0.ldf",
                           "base_log_1.ldf", ""}));
}

TEST_F(RestoreScript, OneFullSetWithRecoveryAndOverwriteIsEightLines)
{
    // Only database, file, position, target files and overwrite are set, so the restore type and
    // recovery state keep their defaults.
    TRestoreSettings s;
    s.Database = "d";
    s.BackupFiles = {"C:\\b\\d.bak"};
    s.Positions = {1};
    s.Files = {{"d_Data", "C:\\data\\d.mdf"}, {"d_Log", "C:\\data\\d_log_0.ldf"}};
    s.Overwrite = true;
    // The statement runs from use [master]. Overwrite adds REPLACE, and each file gets a MOVE.
    EXPECT_EQ(
        TfrmRestore::RestoreScript(s),
        (QStringList{"use [master]", "go", "RESTORE DATABASE [d]", "FROM DISK = N'C:\\b\\d.bak'",
                     "WITH FILE = 1, RECOVERY, REPLACE, MOVE N'd_Data' TO N'C:\\data\\d.mdf', "
                     "MOVE N'd_Log' TO N'C:\\data\\d_log_0.ldf', NOUNLOAD, STATS = 10",
                     "go"}));
}

TEST_F(RestoreScript, EverySetGetsItsStatementAndTheStateAppliesToAll)
{
    TRestoreSettings s;
    s.Database = "d";
    // Type 2 lists the logical files after the database name.
    s.RestoreType = 2;
    s.BackupFiles = {"a.bak", "b.bak"};
    s.Positions = {2, 5};
    s.Files = {{"f1", "p1"}, {"f2", ""}};
    s.RecoveryState = 1;
    const QString with = ", NORECOVERY, MOVE N'f1' TO N'p1', NOUNLOAD, STATS = 10";
    // Each position gets its own statement naming all backup files. A file with an empty physical
    // path stays in the FILE list but gets no MOVE. mid(2) skips use [master] and its go.
    EXPECT_EQ(TfrmRestore::RestoreScript(s).mid(2),
              (QStringList{"RESTORE DATABASE [d]", "FILE = N'f1', FILE = N'f2'",
                           "FROM DISK = N'a.bak', DISK = N'b.bak'", "WITH FILE = 2" + with, "go",
                           "RESTORE DATABASE [d]", "FILE = N'f1', FILE = N'f2'",
                           "FROM DISK = N'a.bak', DISK = N'b.bak'", "WITH FILE = 5" + with, "go"}));
    // Type 1 restores the log with no file list. State 2 writes STANDBY, doubling the quote in the
    // path.
    s.RestoreType = 1;
    s.RecoveryState = 2;
    s.StandbyFile = "C:\\u'.bak";
    s.Files.clear();
    EXPECT_EQ(TfrmRestore::RestoreScript(s).mid(2, 3),
              (QStringList{"RESTORE LOG [d]", "FROM DISK = N'a.bak', DISK = N'b.bak'",
                           "WITH FILE = 2,  STANDBY = N'C:\\u''.bak', NOUNLOAD, STATS = 10"}));
}

TEST_F(ChoresTest, TheSetsAndFilesOfABackupAreReadAndRestored)
{
    TfrmObject *browser = OpenAt();
    TfrmRestore *form = TfrmRestore::Execute(browser);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "復元 - sa @ " + Host() + ".SalesDB");

    // Nothing to restore yet.
    EXPECT_THROW(form->btnExecClick(), EAbort);
    EXPECT_EQ(boxes.last(), "バックアップファイルを1つ以上指定してください。");

    // The sample dialog returns this file. The dialog opens in the default Backup folder with a
    // .bak filter.
    chosenFile = "D:\\bak\\SalesDB.bak";
    form->grdBackupFileEditButtonClick();
    EXPECT_EQ(dialogs.last(), "復元対象ファイルの選択|" + Folder + "\\Backup\\.bak");
    EXPECT_EQ(form->grdBackupFile->Cells(0, 0), chosenFile);
    // The database type lists the full set only, ticked; the target is its database.
    ASSERT_EQ(form->grdBackupSet->RowCount(), 2);
    EXPECT_EQ(
        form->grdBackupSet->Rows(1).mid(1),
        (QStringList{"SalesDB-完全 データベース バックアップ", "データベース", "SalesDB", "1"}));
    EXPECT_TRUE(form->grdBackupSet->GetChecked(0, 1));
    EXPECT_EQ(form->cmbDatabase->Text(), "SalesDB");
    // The files are proposed in the Data folder, named after the target database.
    EXPECT_EQ(form->grdDatabaseFile->Rows(1),
              (QStringList{"SalesDB", Folder + "\\Data\\SalesDB.mdf"}));
    EXPECT_EQ(form->grdDatabaseFile->Rows(2),
              (QStringList{"SalesDB_Archive", Folder + "\\Data\\SalesDB_0.ndf"}));
    EXPECT_EQ(form->grdDatabaseFile->Rows(3),
              (QStringList{"SalesDB_log", Folder + "\\Data\\SalesDB_log_0.ldf"}));

    // The log type lists the log set; a file that another row has is refused.
    form->rdoRestoreType->button(1)->click();
    EXPECT_EQ(form->grdBackupSet->Cells(2, 1), "トランザクション ログ");
    EXPECT_EQ(form->grdBackupSet->Cells(4, 1), "3");
    // A new file row chosen with the file already in row 0 is refused, and the cell is cleared.
    form->btnColInsertClick();
    form->grdBackupFile->FocusCell(0, 1);
    form->grdBackupFileEditButtonClick();
    EXPECT_EQ(boxes.last(), "同一ファイルを指定することはできません。");
    EXPECT_EQ(form->grdBackupFile->Cells(0, 1), "");

    // The file type refuses the standby state.
    form->rdoRestoreType->button(2)->click();
    // Button 2 is the file type. Standby is refused there, and the state falls back to 0.
    form->rdoRestoreState->button(2)->click();
    EXPECT_EQ(boxes.last(),
              "ファイル・グループの復元において、このオプションを指定することはできません。");
    EXPECT_EQ(form->rdoRestoreState->checkedId(), 0);

    form->rdoRestoreType->button(0)->click();
    form->rdoRestoreState->button(2)->click();
    // Standby proposes an undo file in the Backup folder named after the database, and leaving
    // standby clears it.
    EXPECT_EQ(form->txtStandbyFile->text(), Folder + "\\Backup\\ROLLBACK_UNDO_SalesDB.bak");
    form->rdoRestoreState->button(1)->click();
    EXPECT_EQ(form->txtStandbyFile->text(), "");
    form->chkOverWrite->setChecked(true);
    form->cmbDatabase->SetText("SalesCopy");
    // Clearing row 1's physical path leaves SalesDB_Archive unmoved.
    form->grdDatabaseFile->SetCells(1, 2, "");
    server->clearRecorded();
    form->btnExecClick();
    // The row without a physical file is not moved, and the user is told.
    EXPECT_EQ(
        boxes.last(),
        "物理ファイルが指定されていない次のファイルは移動されません。\r\n\r\nSalesDB_Archive");
    // The use [master] line is not sent as text. Instead the statement itself runs in master, as
    // the recorded database shows.
    const QStringList sent = Sent("^RESTORE DATABASE");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first(),
              "RESTORE DATABASE [SalesCopy]\r\nFROM DISK = N'D:\\bak\\SalesDB.bak'\r\n"
              "WITH FILE = 1, NORECOVERY, REPLACE, MOVE N'SalesDB' TO N'"
                  + Folder + "\\Data\\SalesDB.mdf', MOVE N'SalesDB_log' TO N'" + Folder
                  + "\\Data\\SalesDB_log_0.ldf', NOUNLOAD, STATS = 10");
    // Keeps the last recorded RESTORE to read its database.
    const sample::Recorded *restore = nullptr;
    for (const sample::Recorded &r : server->recorded())
        if (r.text.startsWith("RESTORE"))
            restore = &r;
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->database, "master");
}

TEST_F(ChoresTest, TwoTickedSetsRunTwoStatements)
{
    sample::ResultSet sets;
    for (const char *column : {"BackupName", "BackupDescription"})
        sets.columns << sample::Column{column, "nvarchar(128)"};
    sets.columns << sample::Column{"BackupType", "smallint"}
                 << sample::Column{"ExpirationDate", "datetime"}
                 << sample::Column{"Compressed", "tinyint"}
                 << sample::Column{"Position", "smallint"}
                 << sample::Column{"DeviceType", "tinyint"}
                 << sample::Column{"UserName", "nvarchar(128)"}
                 << sample::Column{"ServerName", "nvarchar(128)"}
                 << sample::Column{"DatabaseName", "nvarchar(128)"};
    sets.rows << QVariantList{"full 1", "", 1, QVariant(), 0, 1, 2, "sa", "S", "HRDB"}
              << QVariantList{"full 2", "", 1, QVariant(), 0, 4, 2, "sa", "S", "HRDB"};
    // The header-only answer applies only to this file. It lists two full sets of HRDB at
    // positions 1 and 4.
    Rule(fixture::Answer("^restore headeronly from disk = N'D:\\\\hr\\.bak'$", {sets}));
    TfrmObject *browser = OpenAt();
    TfrmRestore *form = TfrmRestore::Execute(browser);
    form->grdBackupFile->SetCells(0, 0, "D:\\hr.bak");
    // Leaving the cell reads the sets of the typed file.
    form->grdBackupFileExit();
    ASSERT_EQ(form->grdBackupSet->RowCount(), 3);
    // The target becomes the sets' DatabaseName.
    EXPECT_EQ(form->cmbDatabase->Text(), "HRDB");
    server->clearRecorded();
    form->btnExecClick();
    const QStringList sent = Sent("^RESTORE");
    ASSERT_EQ(sent.size(), 2);
    // The logical name comes from the sample file list, while the proposed path is named after
    // HRDB.
    EXPECT_TRUE(sent.at(0).contains("WITH FILE = 1, RECOVERY, MOVE N'SalesDB' TO N'" + Folder
                                    + "\\Data\\HRDB.mdf'"));
    EXPECT_TRUE(sent.at(1).contains("WITH FILE = 4, RECOVERY"));

    // No set ticked.
    form->grdBackupSet->SetChecked(0, 1, false);
    form->grdBackupSet->SetChecked(0, 2, false);
    EXPECT_THROW(form->btnExecClick(), EAbort);
    EXPECT_EQ(boxes.last(), "復元するバックアップセットを1つ以上指定して下さい。");
}

TEST_F(ChoresTest, TypedFilesGetTheDialogsChecksAndDialogsOnlyBrowseALocalServer)
{
    TfrmObject *browser = OpenAt();
    TfrmRestore *form = TfrmRestore::Execute(browser);
    // A Windows server's paths cannot be browsed here.
    EXPECT_TRUE(form->btnStandbyFile->isHidden());
    // A plain column: the file is typed, not chosen.
    EXPECT_EQ(form->grdBackupFile->ColumnStyle(0), geSimple);

    form->grdBackupFile->SetCells(0, 0, "D:\\a.bak");
    form->grdBackupFileExit();
    // A typed file is read on leaving the cell. Repeating it in a second row is refused, as with
    // the dialog.
    EXPECT_EQ(form->grdBackupSet->RowCount(), 2);
    form->btnColInsertClick();
    form->grdBackupFile->SetCells(0, 1, "D:\\a.bak");
    form->grdBackupFileExit();
    EXPECT_EQ(boxes.last(), "同一ファイルを指定することはできません。");
    EXPECT_EQ(form->grdBackupFile->Cells(0, 1), "");
}

TEST_F(ChoresTest, AServerOnThisMachineOffersTheFileDialogs)
{
    // A backup folder answered as a slash path makes the form show the standby button and an
    // ellipsis column for backup files.
    Rule(fixture::Answer("N'BackupDirectory'", {fixture::Names("d", {"/var/opt/mssql/data"})}));
    TfrmObject *browser = OpenAt();
    TfrmRestore *form = TfrmRestore::Execute(browser);
    EXPECT_FALSE(form->btnStandbyFile->isHidden());
    EXPECT_EQ(form->grdBackupFile->ColumnStyle(0), geEllipsis);
}
