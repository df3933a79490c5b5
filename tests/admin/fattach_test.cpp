// The attach window: the database name and files read from the primary file, the statement,
// the checks and the run on the sample server.
#include "chores_fixture.h"

#include "admin/fattach.h"
#include "controls/dvgrid.h"

#include <QAction>

namespace {
const QString Data = "C:\\Program Files\\Microsoft SQL Server\\MSSQL.1\\MSSQL\\Data";
}

TEST(AttachStatement, NamesTheDatabaseAndEveryFileAsLiterals)
{
    EXPECT_EQ(TfrmAttach::AttachStatement("n", {"p1", "p2"}), "sp_attach_db 'n','p1','p2'");
    // Single quotes are doubled in the name and in each path, and an empty file still gives an
    // empty literal '' instead of being dropped.
    EXPECT_EQ(TfrmAttach::AttachStatement("o'k", {"", "c:\\a'b.ldf"}),
              "sp_attach_db 'o''k','','c:\\a''b.ldf'");
    // FileKind goes by the extension regardless of case and despite a trailing space: .mdf and
    // .ndf give DATA, .ldf gives LOG, anything else an empty kind.
    EXPECT_EQ(TfrmAttach::FileKind("x.MDF"), "DATA");
    EXPECT_EQ(TfrmAttach::FileKind("x.ndf "), "DATA");
    EXPECT_EQ(TfrmAttach::FileKind("x.Ldf"), "LOG");
    EXPECT_EQ(TfrmAttach::FileKind("x.bak"), "");
}

TEST_F(ChoresTest, ThePrimaryFileGivesTheNameAndTheFilesToAttach)
{
    TfrmObject *browser = OpenAt();
    TfrmAttach *form = TfrmAttach::Execute(browser);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "アタッチ - sa @ " + Host() + ".SalesDB");
    EXPECT_FALSE(form->actExec->isEnabled());
    // A second Execute for the same browser throws EAbort instead of opening another window.
    EXPECT_THROW(TfrmAttach::Execute(browser), EAbort);

    // Only the primary file's row: refused.
    form->txtMdfFile->setText(Data + "\\SalesArchive.mdf");
    EXPECT_TRUE(form->actExec->isEnabled());
    form->txtdatabase->setText("Kept");
    form->grdFile->SetCells(0, 1, Data + "\\SalesArchive.mdf");
    form->actExecExecute();
    EXPECT_EQ(boxes.last(), "ファイルを入力して下さい。");

    // A name that is there stays; the files come from the server.
    chosenFile = Data + "\\SalesArchive.mdf";
    // chosenFile is what the fixture's file dialog returns; the click reads the primary file on
    // the server and fills the grid from it.
    form->btnMDFFileClick();
    EXPECT_EQ(form->txtdatabase->text(), "Kept");
    form->txtdatabase->clear();
    form->btnMDFFileClick();
    EXPECT_EQ(form->txtdatabase->text(), "SalesArchive");
    ASSERT_EQ(form->grdFile->RowCount(), 3);
    EXPECT_EQ(form->grdFile->Rows(1), (QStringList{Data + "\\SalesArchive.mdf", "DATA"}));
    EXPECT_EQ(form->grdFile->Rows(2), (QStringList{Data + "\\SalesArchive_log.ldf", "LOG"}));
    EXPECT_EQ(Sent("checkprimaryfile"),
              (QStringList{"dbcc checkprimaryfile (N'" + chosenFile + "' , 3)",
                           "dbcc checkprimaryfile (N'" + chosenFile + "' , 2)",
                           "dbcc checkprimaryfile (N'" + chosenFile + "' , 3)"}));

    // Only the statements of the run are checked below.
    server->clearRecorded();
    form->actExecExecute();
    EXPECT_EQ(Sent("sp_attach_db"),
              QStringList{"sp_attach_db 'SalesArchive','" + Data + "\\SalesArchive.mdf','" + Data
                          + "\\SalesArchive_log.ldf'"});
    EXPECT_EQ(boxes.last(), "アタッチを実行しました。");
    EXPECT_EQ(AttachOption.Path, Data);

    // A missing name is refused even when the files are filled in.
    form->txtdatabase->clear();
    form->actExecExecute();
    EXPECT_EQ(boxes.last(), "データベース名を入力して下さい。");
}
