// The demo catalog answers the database window for SalesDB and HRDB: opened from the object
// tree, every page is filled, an edit compiles without errors and the script output works.
// With DVS_SCREENSHOT_DIR set, each page of the window is saved there as a picture.
#include "fdb_fixture.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "tables/rgrant.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QMdiSubWindow>
#include <QTreeWidgetItemIterator>

class DatabaseDemoTest : public DatabaseWindowTest
{
protected:
    void StartDemo()
    {
        window = StartDemoServer("SalesDB");
        server->clearRecorded();
    }

    // Opens a database as a user does: a double click on its node of the object tree.
    Tfrmdb *OpenFromTree(const QString &database)
    {
        for (QTreeWidgetItemIterator it(window->lstTree); *it; ++it) {
            const auto *node = static_cast<TdvTreeNode *>(*it);
            if (node->text(0) == database && TfrmObject::NodeLevel(node) == 1)
                emit window->lstTree->itemDoubleClicked(*it, 0);
        }
        for (QWidget *child : frmMain->MdiChildren())
            if (auto *form = qobject_cast<Tfrmdb *>(child);
                form && form->DatabaseName() == database)
                return form;
        return nullptr;
    }

    void Shoot(Tfrmdb *form, QWidget *page, const QString &file)
    {
        form->pagObject->setCurrentWidget(page);
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(form->grab().save(QDir(dir).filePath(file)));
        }
    }
};

TEST_F(DatabaseDemoTest, EveryPageIsFilledFromTheDemoCatalog)
{
    StartDemo();
    Tfrmdb *sales = OpenFromTree("SalesDB");
    ASSERT_NE(sales, nullptr);
    sales->parentWidget()->resize(760, 600);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(sales->OwnerName, "sa");
    EXPECT_EQ(sales->cmbSyogo->Text(), "Japanese_CI_AS");
    EXPECT_TRUE(sales->chkFullTextIndex->isEnabled());
    EXPECT_EQ(sales->grdFile->RowCount(), 5);
    EXPECT_EQ(sales->grdFile->Rows(2).mid(0, 6),
              (QStringList{"SalesDB_Archive", "データ", "SALES_ARCHIVE", "10", "D:\\SQLData\\",
                           "SalesDB_Archive.ndf"}));
    EXPECT_EQ(sales->grdFileGroup->Rows(2), (QStringList{"SALES_ARCHIVE", "1", "", ""}));
    EXPECT_EQ(sales->cmbGokan->Text(), "SQL Server 2005 (90)");
    Shoot(sales, sales->tabDefine, "db_general.png");
    Shoot(sales, sales->tabFileGrp, "db_filegroups.png");
    Shoot(sales, sales->taboption, "db_options.png");
    Shoot(sales, sales->tabSource, "db_source.png");
    EXPECT_TRUE(sales->txtSource->text().startsWith("CREATE DATABASE [SalesDB] ON  PRIMARY "));
    Shoot(sales, sales->tabGrant, "db_privileges.png");
    EXPECT_GT(sales->fraGrant->lstGrant->Count(), 0);

    // An edit compiles on the demo server without an error.
    sales->pagObject->setCurrentWidget(sales->taboption);
    sales->chkAutoShrink->click();
    sales->grdFile->FocusCell(0, 2);
    sales->rdoExtMB->click();
    sales->Compile(nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(Sent("^ALTER DATABASE "),
              (QStringList{"ALTER DATABASE [SalesDB] MODIFY FILE  ( NAME = N'SalesDB_Archive', "
                           "FILEGROWTH = 1024KB)",
                           "ALTER DATABASE [SalesDB] SET AUTO_SHRINK ON"}));
    EXPECT_FALSE(sales->Changed());

    // HRDB: its own owner, collation, recovery and level.
    Tfrmdb *hr = OpenFromTree("HRDB");
    ASSERT_NE(hr, nullptr);
    EXPECT_EQ(hr->OwnerName, "hr_admin");
    EXPECT_EQ(hr->cmbSyogo->Text(), "Japanese_CS_AS");
    EXPECT_EQ(hr->cmbBkMode->Text(), "単純");
    EXPECT_EQ(hr->cmbGokan->Text(), "SQL Server 2000 (80)");
    EXPECT_TRUE(hr->chkAutoShrink->isChecked());

    // The script of a database as the script output writes it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    window->WriteObjectScript(1, "HRDB", false, QString(), QString(), &buffer, "HRDB", "hr_admin");
    const QString script = QString::fromUtf8(buffer.data());
    EXPECT_TRUE(script.contains(" COLLATE Japanese_CS_AS\r\ngo\r\n"));
    EXPECT_TRUE(script.contains("ALTER DATABASE [HRDB] SET RECOVERY SIMPLE\r\n"));
    EXPECT_TRUE(
        script.contains("EXEC dbo.sp_changedbowner @loginame = N'hr_admin', @map = false "));

    // A new database: the defaults from the demo's setup folder.
    Tfrmdb *fresh = Tfrmdb::Create(window, 0, QString(), QString());
    ASSERT_NE(fresh, nullptr);
    fresh->parentWidget()->resize(760, 600);
    fresh->txtName->setText("SalesArchive");
    EXPECT_EQ(fresh->grdFile->Cells(4, 1),
              "C:\\Program Files\\Microsoft SQL Server\\MSSQL.1\\MSSQL\\DATA\\");
    Shoot(fresh, fresh->tabDefine, "db_new.png");
}
