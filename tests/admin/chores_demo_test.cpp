// The demo's administration chores as a user reaches them: the main window's commands open the
// database list, backup, restore and attach windows on the demo server, each filled from the
// demo's answers. With DVS_SCREENSHOT_DIR set, each window is saved there as a picture.
#include "chores_fixture.h"

#include "admin/fattach.h"
#include "admin/fbackup.h"
#include "admin/fdblist.h"
#include "admin/frestore.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiSubWindow>
#include <QTabWidget>

class ChoresDemoTest : public ChoresTest
{
protected:
    // Triggers the main window's action by name, then returns the first MDI child of type T, which
    // may be a window opened earlier, or null when there is none. The check is EXPECT rather than
    // ASSERT, so a disabled action is reported and still triggered.
    template<class T>
    T *OpenByCommand(const char *action)
    {
        QAction *command = frmMain->findAction(QString::fromLatin1(action));
        EXPECT_TRUE(command->isEnabled()) << action;
        command->trigger();
        for (QWidget *child : frmMain->MdiChildren())
            if (auto *form = qobject_cast<T *>(child))
                return form;
        return nullptr;
    }

    // Resizes the child's frame and lets the layout settle before the grab; without
    // DVS_SCREENSHOT_DIR, only the resize happens.
    void Shoot(QWidget *form, const QString &file, int width, int height)
    {
        form->parentWidget()->resize(width, height);
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(form->grab().save(QDir(dir).filePath(file)));
        }
    }
};

TEST_F(ChoresDemoTest, TheMainWindowsCommandsOpenTheFilledWindows)
{
    OpenAt();
    auto *list = OpenByCommand<TfrmDbList>("actAdminDatabase");
    ASSERT_NE(list, nullptr);
    // The demo's answers list seven databases. Only SalesDB is left selected, and the backup
    // window below opens on it.
    EXPECT_EQ(list->lstDataBase->Count(), 7);
    for (int i = 0; i < list->lstDataBase->Count(); ++i)
        list->lstDataBase->Item(i)->setSelected(list->lstDataBase->Item(i)->Caption() == "SalesDB");
    Shoot(list, "dblist.png", 820, 320);

    // The list's backup command opens the backup window on its selected database.
    list->actBackup->trigger();
    TfrmBackup *backup = nullptr;
    // The last backup child found is kept.
    for (QWidget *child : frmMain->MdiChildren())
        if (auto *form = qobject_cast<TfrmBackup *>(child))
            backup = form;
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->cmbDatabase->Text(), "SalesDB");
    EXPECT_EQ(backup->grdOutput->RowCount(), 2);
    Shoot(backup, "backup.png", 760, 640);
    backup->pagBackup->setCurrentWidget(backup->tabOption);
    Shoot(backup, "backup_options.png", 760, 640);
    // The statement as the preview shows it; cancelled, nothing runs.
    AppOption.ShowDDL = true;
    QString previewed;
    {
        TScopedModalDialogHook hook([&](QDialog &dialog) {
            dialog.resize(720, 300);
            previewed = dialog.findChild<TdvMemo *>()->text();
            const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
            if (!dir.isEmpty()) {
                EXPECT_TRUE(dialog.grab().save(QDir(dir).filePath("backup_preview.png")));
            }
            return int(QDialog::Rejected);
        });
        backup->Compile();
    }
    // Reset so that the option does not reach later steps.
    AppOption.ShowDDL = false;
    EXPECT_TRUE(previewed.startsWith("BACKUP DATABASE [SalesDB]")) << previewed.toStdString();
    EXPECT_TRUE(Sent("^BACKUP ").isEmpty());
    // The closed frame is deleted only when deletes are processed; after that, the command must
    // open a fresh backup window.
    backup->Frame()->close();
    ProcessDeletes();
    EXPECT_NE(OpenByCommand<TfrmBackup>("actAdminBackup"), nullptr);

    auto *restore = OpenByCommand<TfrmRestore>("actAdminRestore");
    ASSERT_NE(restore, nullptr);
    // The path is typed into the first cell, and grdBackupFileExit acts as if the cell were left,
    // which reads the file's two backup sets.
    restore->grdBackupFile->SetCells(
        0, 0, "C:\\Program Files\\Microsoft SQL Server\\MSSQL.1\\MSSQL\\Backup\\SalesDB_1.bak");
    restore->grdBackupFileExit();
    EXPECT_EQ(restore->grdBackupSet->RowCount(), 2);
    Shoot(restore, "restore.png", 560, 620);
    restore->pagRestore->setCurrentWidget(restore->tabOption);
    Shoot(restore, "restore_options.png", 560, 620);

    auto *attach = OpenByCommand<TfrmAttach>("actAdminAttach");
    ASSERT_NE(attach, nullptr);
    // The fixture's file-dialog hook returns chosenFile, so the button reads this data file and
    // lists three files.
    chosenFile = "C:\\Program Files\\Microsoft SQL Server\\MSSQL.1\\MSSQL\\Data\\SalesArchive.mdf";
    attach->btnMDFFileClick();
    EXPECT_EQ(attach->grdFile->RowCount(), 3);
    Shoot(attach, "attach.png", 720, 300);
    // No message box came up during the whole run.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}
