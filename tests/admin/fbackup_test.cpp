// The backup window: the statement of every backup type, media choice and expiry, the targets
// proposed from msdb's history or the server's backup folder, the checks, and the backup run
// on the sample server.
#include "chores_fixture.h"

#include "admin/fbackup.h"
#include "controls/dvgrid.h"

#include <QButtonGroup>
#include <QComboBox>

#include "core/dvoptions.h"

namespace {

// The sample server's backup folder: a database without backup history gets its target proposed
// here, as the database name plus .bak.
const QString Backup = "C:\\Program Files\\Microsoft SQL Server\\MSSQL.1\\MSSQL\\Backup";

// A full backup, with the name the window gives type 0 and a single disk target; each case then
// changes one field of it.
TBackupSettings FullOf(const QString &database)
{
    TBackupSettings s;
    s.Database = database;
    s.Name = database + TfrmBackup::NameSuffix(0);
    s.Targets = {"C:\\bak\\" + database + ".bak"};
    return s;
}

// The statements as the window writes them with the option UserLowerName on.
class BackupStatement : public ::testing::Test
{
protected:
    void SetUp() override { AppOption.UserLowerName = true; }
};

} // namespace

TEST_F(BackupStatement, TheFullBackupWithTheWindowsDefaultsIsThreeLines)
{
    // The defaults shown are NOINIT, NOFORMAT, SKIP, NOREWIND, NOUNLOAD and STATS = 10, with the
    // name as an N'' literal.
    EXPECT_EQ(
        TfrmBackup::BackupStatement(FullOf("d")),
        (QStringList{"BACKUP DATABASE [d]", "TO DISK = N'C:\\bak\\d.bak'",
                     "WITH NAME = N'd-完全 データベース バックアップ', NOINIT, NOFORMAT, SKIP, "
                     "NOREWIND, NOUNLOAD, STATS = 10"}));
}

TEST_F(BackupStatement, TypesMediaAndExpiryWriteTheirClauses)
{
    struct Case
    {
        const char *what;
        std::function<void(TBackupSettings &)> set;
        QString with; // the WITH line after "WITH NAME = N'n'"
    };
    // From these cases the WITH order is: DIFFERENTIAL, NO_TRUNCATE or DESCRIPTION first, then
    // INIT or NOINIT, FORMAT or NOFORMAT, RETAINDAYS or EXPIREDATE, and SKIP or NOSKIP last.
    const QList<Case> cases = {
        {"differential", [](TBackupSettings &s) { s.BackupType = 1; },
         ", DIFFERENTIAL, NOINIT, NOFORMAT, SKIP"},
        {"log keeps the log", [](TBackupSettings &s) { s.BackupType = 2; },
         ", NO_TRUNCATE, NOINIT, NOFORMAT, SKIP"},
        {"log truncates",
         [](TBackupSettings &s) {
             s.BackupType = 2;
             // DeleteLog drops NO_TRUNCATE, so the log backup keeps only the media clauses.
             s.DeleteLog = true;
         },
         ", NOINIT, NOFORMAT, SKIP"},
        {"overwrite checks expiry", [](TBackupSettings &s) { s.Media = 1; },
         ", INIT, NOFORMAT, NOSKIP"},
        {"overwrite unchecked",
         [](TBackupSettings &s) {
             s.Media = 1;
             // Overwriting writes NOSKIP only while CheckExpiry is true; unchecked it falls back
             // to SKIP.
             s.CheckExpiry = false;
         },
         ", INIT, NOFORMAT, SKIP"},
        {"new media set", [](TBackupSettings &s) { s.Media = 2; }, ", INIT, FORMAT, SKIP"},
        {"description", [](TBackupSettings &s) { s.Description = "月末's"; },
         ", DESCRIPTION = N'月末''s', NOINIT, NOFORMAT, SKIP"},
        {"days",
         [](TBackupSettings &s) {
             s.Expiry = true;
             // Days is trimmed and read as a number, so " 07" gives RETAINDAYS = 7; zero, a
             // non-number or Expiry off write no clause, as the next cases show.
             s.Days = " 07";
         },
         ", NOINIT, NOFORMAT, RETAINDAYS = 7, SKIP"},
        {"days 0",
         [](TBackupSettings &s) {
             s.Expiry = true;
             s.Days = "0";
         },
         ", NOINIT, NOFORMAT, SKIP"},
        {"days not a number",
         [](TBackupSettings &s) {
             s.Expiry = true;
             s.Days = "x";
         },
         ", NOINIT, NOFORMAT, SKIP"},
        {"days but expiry off", [](TBackupSettings &s) { s.Days = "30"; },
         ", NOINIT, NOFORMAT, SKIP"},
        {"date",
         [](TBackupSettings &s) {
             s.Expiry = true;
             s.ExpiryKind = 1;
             // ExpiryKind 1 writes Date unchanged as the EXPIREDATE literal instead of a day
             // count.
             s.Date = "2027/01/31";
         },
         ", NOINIT, NOFORMAT, EXPIREDATE = N'2027/01/31', SKIP"},
    };
    // Each case starts from a fresh full backup named "n", so only its own change shows, and its
    // label is added to the failure message.
    for (const Case &c : cases) {
        TBackupSettings s = FullOf("d");
        s.Name = "n";
        c.set(s);
        EXPECT_EQ(TfrmBackup::BackupStatement(s).last(),
                  "WITH NAME = N'n'" + c.with + ", NOREWIND, NOUNLOAD, STATS = 10")
            << c.what;
    }
}

TEST_F(BackupStatement, TargetsSkipEmptyRowsAndFileBackupsNameTheirFiles)
{
    // A closing bracket in the name is doubled inside the brackets: sales]x becomes [sales]]x].
    TBackupSettings s = FullOf("sales]x");
    s.BackupType = 3;
    s.Files = {"f1", "f'2"};
    // Targets are trimmed and blank or space-only rows are skipped, so the four rows give two DISK
    // entries.
    s.Targets = {"  ", " C:\\a.bak ", "", "D:\\b.bak"};
    const QStringList lines = TfrmBackup::BackupStatement(s);
    EXPECT_EQ(lines.mid(0, 3),
              (QStringList{"BACKUP DATABASE [sales]]x]", "FILE = N'f1', FILE = N'f''2'",
                           "TO DISK = N'C:\\a.bak', DISK = N'D:\\b.bak'"}));
    // Type 2 only swaps the first line to BACKUP LOG, keeping the same bracketed name.
    s.BackupType = 2;
    EXPECT_EQ(TfrmBackup::BackupStatement(s).first(), "BACKUP LOG [sales]]x]");
}

TEST_F(ChoresTest, TargetsComeFromTheNewestBackupSetOrTheBackupFolder)
{
    TfrmObject *browser = OpenAt();
    // An empty database name takes the browser's database, SalesDB.
    TfrmBackup *form = TfrmBackup::Execute(browser, QString());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "バックアップ - sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(form->cmbDatabase->Text(), "SalesDB");
    EXPECT_EQ(form->txtName->text(), "SalesDB-完全 データベース バックアップ");
    // SalesDB's newest set was striped over two devices.
    EXPECT_EQ(form->grdOutput->Cols(0),
              (QStringList{Backup + "\\SalesDB_1.bak", Backup + "\\SalesDB_2.bak"}));
    // The history is read once at opening and filtered on the database name as an N'' literal.
    EXPECT_EQ(Sent("backupmediafamily").size(), 1);
    EXPECT_TRUE(Sent("backupmediafamily").first().contains("where b.database_name = N'SalesDB'"));

    // HRDB was never backed up.
    form->cmbDatabase->setEditText("HRDB");
    EXPECT_EQ(form->grdOutput->Cols(0), QStringList{Backup + "\\HRDB.bak"});
    EXPECT_EQ(form->txtName->text(), "HRDB-完全 データベース バックアップ");

    // A second opening for the connection fronts the window.
    EXPECT_THROW(TfrmBackup::Execute(browser, "HRDB"), EAbort);
}

TEST_F(ChoresTest, ALinuxServersFolderIsJoinedWithItsOwnSeparator)
{
    sample::ResultSet folder = fixture::Names("d", {"/var/opt/mssql/data"});
    // The backup folder read is answered with a path that uses forward slashes, so the target is
    // joined to it with "/" instead of "\".
    Rule(fixture::Answer("N'BackupDirectory'", {folder}));
    TfrmObject *browser = OpenAt();
    TfrmBackup *form = TfrmBackup::Execute(browser, "HRDB");
    EXPECT_EQ(form->grdOutput->Cols(0), QStringList{"/var/opt/mssql/data/HRDB.bak"});
}

TEST_F(ChoresTest, TheBackupRunsTheStatementAndChecksItsInput)
{
    TfrmObject *browser = OpenAt();
    TfrmBackup *form = TfrmBackup::Execute(browser, "SalesDB");
    // The file backup lists the data files; none ticked is refused.
    form->rdoBackupType->button(3)->click();
    EXPECT_EQ(form->txtName->text(), "SalesDB-ファイル グループ バックアップ");
    ASSERT_EQ(form->grdFilegroup->RowCount(), 3);
    EXPECT_EQ(form->grdFilegroup->Rows(2),
              (QStringList{"", "SalesDB", "SALES_ARCHIVE", "SalesDB_Archive"}));
    EXPECT_THROW(form->Compile(), EAbort);
    EXPECT_EQ(boxes.last(), "ファイルを1つ以上選択して下さい。");
    form->grdFilegroup->SetChecked(0, 2, true);

    form->grdOutput->SetRowCount(1);
    // A row holding only a space counts as no target, since targets are trimmed.
    form->grdOutput->SetCells(0, 0, " ");
    EXPECT_THROW(form->Compile(), EAbort);
    EXPECT_EQ(boxes.last(), "出力先を1つ以上指定してください。");
    EXPECT_TRUE(Sent("^BACKUP ").isEmpty());

    form->grdOutput->SetCells(0, 0, "D:\\bak\\archive.bak");
    // The lines of the statement are joined with CRLF and sent as one batch.
    form->Compile();
    EXPECT_EQ(
        Sent("^BACKUP"),
        QStringList{"BACKUP DATABASE [SalesDB]\r\nFILE = N'SalesDB_Archive'\r\n"
                    "TO DISK = N'D:\\bak\\archive.bak'\r\nWITH NAME = N'SalesDB-ファイル グループ "
                    "バックアップ', NOINIT, NOFORMAT, SKIP, NOREWIND, NOUNLOAD, STATS = 10"});

    // The ticked check reads the set back from its targets.
    EXPECT_EQ(
        Sent("VERIFYONLY"),
        QStringList{"declare @position int\r\nselect @position = position from msdb.dbo.backupset "
                    "where backup_set_id = (select max(backup_set_id) from msdb.dbo.backupset "
                    "where database_name = N'SalesDB')\r\nRESTORE VERIFYONLY FROM DISK = "
                    "N'D:\\bak\\archive.bak'\r\nWITH FILE = @position, NOUNLOAD"});
    // Only the statements of the second run are checked below.
    server->clearRecorded();
    form->chkBackupCheck->setChecked(false);
    form->Compile();
    EXPECT_EQ(Sent("^BACKUP ").size(), 1);
    EXPECT_TRUE(Sent("VERIFYONLY").isEmpty());

    // The dialog of a target refuses a file another row has.
    form->btnColInsertClick();
    chosenFile = "D:\\bak\\archive.bak";
    form->grdOutputEditButtonClick();
    EXPECT_EQ(boxes.last(), "同一ファイルを指定することはできません。");
    EXPECT_EQ(form->grdOutput->Cells(0, 1), "");
    // The dialog is recorded as title and initial file; the proposal is the backup folder plus the
    // database name and .bak.
    EXPECT_EQ(dialogs.last(), "出力ファイルの追加|" + Backup + "\\SalesDB.bak");
}
