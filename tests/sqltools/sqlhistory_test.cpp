// The SQL history: the files and the index in the work folder (owner only), the numbers taken
// and reused, a lowered SQLBuf, and the window's previous, next and list commands.
#include "sqlwindow_fixture.h"

#include "core/dvsqlhistory.h"
#include "core/dvwherehistory.h"
#include "sqltools/fsqllog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace {

// Reads the history file of that name as UTF-8, or gives an empty string when it cannot be opened,
// so a content check fails instead of throwing.
QString ReadFile(const QString &name)
{
    QFile file(SQLHistoryFilePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void WriteEntry(const QString &name, const QString &text)
{
    // Creates the work folder first, because the file is written inside it; the text goes in as
    // lines split on '\n'.
    EnsureWorkFolder();
    WriteOwnerOnlyTextFile(SQLHistoryFilePath(name), text.split(u'\n'));
}

} // namespace

class SQLHistoryTest : public SQLWindowTest
{
protected:
    void SetUp() override
    {
        SQLWindowTest::SetUp();
        // Removing the work folder makes each test start with no history files and no index, and
        // lets the first test see the folder as the code recreates it.
        QDir(AppOption.TempDir).removeRecursively();
    }
};

TEST_F(SQLHistoryTest, ARunSavesItsTextOnceWithOwnerOnlyFiles)
{
    Rule(Rows("^SELECT 1", {"a"}, {{"1"}}));
    OpenWindow();
    Run("SELECT 1\n\tgo");
    EXPECT_EQ(SQLHistory, QStringList{"SQLLOG1.SQL"});
    EXPECT_EQ(ReadFile("SQLLOG1.SQL"), "SELECT 1\r\n\tgo\r\n");
    EXPECT_EQ(sql->HistoryIndex, 0);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The mask 0x7077 keeps Qt's owner bits (0x7000), group bits (0x0070) and other bits (0x0007),
    // and drops the current-user bits (0x0700), which only mirror one of the others.
    EXPECT_EQ(QFileInfo(SQLHistoryFilePath("SQLLOG1.SQL")).permissions() & 0x7077, ownerOnly);
    EXPECT_EQ(QFileInfo(SQLHistoryIndexPath()).permissions() & 0x7077, ownerOnly);
    EXPECT_EQ(QFileInfo(AppOption.TempDir).permissions() & 0x7077,
              ownerOnly | QFileDevice::ExeOwner);
    QFile index(SQLHistoryIndexPath());
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(index.readAll(), "SQLLOG1.SQL\r\n");

    // Unchanged, the text is not saved again.
    sql->actExecExecute(nullptr);
    EXPECT_EQ(SQLHistory.size(), 1);
    // SQLBuf 0 keeps no history.
    AppOption.SQLBuf = 0;
    Run("SELECT 1");
    EXPECT_EQ(SQLHistory.size(), 1);
}

TEST_F(SQLHistoryTest, AFullHistoryDropsTheOldestAndReusesItsNumber)
{
    AppOption.SQLBuf = 3;
    for (const char *name : {"SQLLOG3.SQL", "SQLLOG2.SQL", "SQLLOG1.SQL"})
        WriteEntry(name, name);
    SQLHistory = {"SQLLOG3.SQL", "SQLLOG2.SQL", "SQLLOG1.SQL"};
    // The history is newest first and full at SQLBuf 3, so the oldest entry (SQLLOG1, at the end)
    // goes and its number is reused for the new text at the front: {1, 3, 2}.
    EXPECT_TRUE(SaveSQLHistoryEntry({"select 4"}));
    EXPECT_EQ(SQLHistory, (QStringList{"SQLLOG1.SQL", "SQLLOG3.SQL", "SQLLOG2.SQL"}));
    EXPECT_EQ(ReadFile("SQLLOG1.SQL"), "select 4\r\n");

    // A lowered SQLBuf: the oldest names go until a number of 1..SQLBuf is free.
    AppOption.SQLBuf = 2;
    SQLHistory = {"SQLLOG2.SQL", "SQLLOG1.SQL", "SQLLOG9.SQL", "SQLLOG8.SQL"};
    // With SQLBuf 2 and {2, 1, 9, 8}, names are dropped from the end: SQLLOG8 and SQLLOG9 free
    // nothing in 1..2, then SQLLOG1 does. The new entry takes 1 ahead of SQLLOG2.
    EXPECT_TRUE(SaveSQLHistoryEntry({"select 5"}));
    EXPECT_EQ(SQLHistory, (QStringList{"SQLLOG1.SQL", "SQLLOG2.SQL"}));
    EXPECT_EQ(ReadFile("SQLLOG1.SQL"), "select 5\r\n");
}

TEST_F(SQLHistoryTest, PreviousAndNextWalkTheHistory)
{
    WriteEntry("SQLLOG2.SQL", "select 'newest'");
    WriteEntry("SQLLOG1.SQL", "select 'oldest'");
    SQLHistory = {"SQLLOG2.SQL", "SQLLOG1.SQL", "SQLLOG7.SQL"}; // the last file is missing
    OpenWindow();
    // HistoryIndex -1 means the editor shows no history entry; previous moves toward the end of
    // the list, next toward -1.
    EXPECT_EQ(sql->HistoryIndex, -1);
    sql->actPrevExecute();
    EXPECT_EQ(sql->txtSQL->text(), "select 'newest'");
    EXPECT_FALSE(sql->txtSQL->isModified());
    sql->actPrevExecute();
    sql->actPrevExecute();
    EXPECT_EQ(sql->HistoryIndex, 2);
    EXPECT_EQ(sql->txtSQL->text(), ""); // a missing file loads as an empty text
    sql->actPrevExecute(); // at the oldest: nothing
    EXPECT_EQ(sql->HistoryIndex, 2);
    sql->actNextExecute();
    EXPECT_EQ(sql->txtSQL->text(), "select 'oldest'");
    sql->actNextExecute();
    sql->actNextExecute(); // from the newest: an empty editor
    EXPECT_EQ(sql->HistoryIndex, -1);
    EXPECT_EQ(sql->txtSQL->text(), "");
    // Run unchanged after a load: not saved again.
    sql->actPrevExecute();
    sql->actExecExecute(nullptr);
    EXPECT_EQ(SQLHistory.size(), 3);
}

TEST_F(SQLHistoryTest, TheListShowsFindsDeletesMovesAndChooses)
{
    WriteEntry("SQLLOG3.SQL", "select\t1\nfrom a\nwhere x\nand y\nand z\nsixth line");
    WriteEntry("SQLLOG2.SQL", "update b set c = 2");
    WriteEntry("SQLLOG1.SQL", "select 3 from b");
    SQLHistory = {"SQLLOG3.SQL", "SQLLOG2.SQL", "SQLLOG1.SQL"};
    TfrmSQLLog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "SQL 一覧");
    ASSERT_EQ(dialog.lstSQL->count(), 3);
    // A row shows the first five lines of the entry joined by single spaces, with the tab turned
    // into a blank; the sixth line is left out.
    EXPECT_EQ(dialog.lstSQL->item(0)->text(), "select 1 from a where x and y and z");

    dialog.txtFind->setText(" B");
    // An upper-case B marks both texts holding a lower-case b, so the search ignores case.
    dialog.btnFindClick();
    EXPECT_EQ(QList<bool>({dialog.IsMarked(0), dialog.IsMarked(1), dialog.IsMarked(2)}),
              QList<bool>({false, true, true}));

    dialog.lstSQL->setCurrentRow(2);
    dialog.lstSQL->item(2)->setSelected(true);
    dialog.lstSQLClick();
    EXPECT_EQ(dialog.txtSQL->text(), "select 3 from b");
    // Moving a row up reorders SQLHistory itself, and the current row follows the moved entry to
    // row 1.
    dialog.btnUpClick();
    EXPECT_EQ(SQLHistory, (QStringList{"SQLLOG3.SQL", "SQLLOG1.SQL", "SQLLOG2.SQL"}));
    EXPECT_EQ(dialog.lstSQL->currentRow(), 1);
    dialog.lstSQL->item(0)->setSelected(true);
    // More than one row is selected now, so the move is refused with a message box.
    dialog.btnDownClick();
    EXPECT_EQ(BoxTexts(),
              QStringList{"同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"});
    // Deleting removes the names of the selected rows from SQLHistory, leaving only SQLLOG2.
    dialog.btnDelClick();
    EXPECT_EQ(SQLHistory, QStringList{"SQLLOG2.SQL"});
    EXPECT_TRUE(QFileInfo::exists(SQLHistoryFilePath("SQLLOG3.SQL"))); // the files stay

    // Result stays -1 until an entry is chosen, and is then the chosen row, which is also the
    // entry's index in SQLHistory.
    EXPECT_EQ(dialog.Result(), -1);
    dialog.lstSQL->setCurrentRow(0);
    dialog.btnSelectClick();
    EXPECT_EQ(dialog.Result(), 0);
}

TEST_F(SQLHistoryTest, TheWindowsListCommandLoadsTheChosenEntry)
{
    WriteEntry("SQLLOG2.SQL", "select 'a'");
    WriteEntry("SQLLOG1.SQL", "select 'b'");
    SQLHistory = {"SQLLOG2.SQL", "SQLLOG1.SQL"};
    OpenWindow();
    // The hook answers the modal list in place of a user by choosing row 1. The window then loads
    // that entry and sets HistoryIndex to it.
    TScopedModalDialogHook hook([](QDialog &dialog) {
        auto *log = dynamic_cast<TfrmSQLLog *>(&dialog);
        EXPECT_NE(log, nullptr);
        if (!log)
            return int(QDialog::Rejected);
        log->lstSQL->setCurrentRow(1);
        log->btnSelectClick();
        return int(QDialog::Accepted);
    });
    sql->actLogExecute();
    EXPECT_EQ(sql->HistoryIndex, 1);
    EXPECT_EQ(sql->txtSQL->text(), "select 'b'");
}
