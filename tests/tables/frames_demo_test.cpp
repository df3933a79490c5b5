// The demo catalog answers every statement of the storage, dependency and privileges frames:
// each frame is filled for the demo objects. With DVS_SCREENSHOT_DIR set, the filled frames
// are saved there as pictures.
#include "frames_fixture.h"

#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

namespace {

// Collects column 0 of every item in depth-first pre-order: items are pushed in reverse and popped
// from the end, so a parent comes before its children and siblings keep their order. For top items
// A (children B, C) and D, the result is A, B, C, D; an empty tree gives an empty list.
QStringList Texts(QTreeWidget *tree)
{
    QStringList texts;
    QList<QTreeWidgetItem *> pending;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        pending << tree->topLevelItem(i);
    while (!pending.isEmpty()) {
        QTreeWidgetItem *item = pending.takeLast();
        texts << item->text(0);
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending << item->child(i);
    }
    return texts;
}

} // namespace

class FramesDemoTest : public FramesTest
{
protected:
    // Shows the host on the frame's page and saves its picture when asked to.
    void Shoot(TFrameHost *host, QWidget *frame, const QString &file,
               const std::function<void()> &shown = {})
    {
        // Finds the page control by type; the frame passed in must be one of its pages, as the
        // three frames are in TFrameHost.
        auto *pages = host->findChild<QTabWidget *>();
        pages->setCurrentWidget(frame);
        host->resize(1000, 620);
        host->show();
        // Lets the shown window lay itself out and paint before anything reads or grabs it.
        QApplication::processEvents();
        // The callback runs only after the host is shown and laid out, and the second event pass
        // lets its effect be drawn before the grab.
        if (shown) {
            shown();
            QApplication::processEvents();
        }
        // With the variable unset the pages are still shown, but no picture is saved; a failed
        // save fails the test.
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(host->grab().save(QDir(dir).filePath(file)));
        }
    }
};

TEST_F(FramesDemoTest, EveryFrameIsFilledFromTheDemoCatalog)
{
    // Every demo rule file answers here, so the expected values below come from the demo catalog.
    StartDemo();
    AppOption.CrossLevel = 3;

    // The partitioned table, and its neighbour on the primary filegroup.
    TFrameHost *orders = Host(45);
    orders->setWindowTitle("テーブル - dbo.Orders");
    orders->fraStorage->Init("SalesDB", "dbo", "", "Orders");
    orders->fraStorage->Load();
    // Load reads the table's storage from the catalog, so these combos show the partition scheme
    // and its column before any list is filled.
    EXPECT_EQ(orders->fraStorage->cmbStorageType->Text(), "パーティション");
    EXPECT_EQ(orders->fraStorage->cmbPartition->Text(), "psOrderYear");
    EXPECT_EQ(orders->fraStorage->cmbPartItem->Text(), "OrderedAt");
    // Filling the lists replaces the combos' items; the demo catalog has one partition scheme and
    // six candidate columns for Orders.
    orders->fraStorage->FillPartitionSchemes();
    orders->fraStorage->FillPartitionColumns();
    EXPECT_EQ(orders->fraStorage->cmbPartition->count(), 1);
    EXPECT_EQ(orders->fraStorage->cmbPartItem->count(), 6);
    Shoot(orders, orders->fraStorage, "storage.png");

    TFrameHost *customers = Host(45);
    customers->fraStorage->Init("SalesDB", "dbo", "", "Customers");
    customers->fraStorage->Load();
    EXPECT_EQ(customers->fraStorage->cmbFileGroup->Text(), "PRIMARY");
    // The filegroup list is filled only by its drop-down handler, which finds one filegroup in the
    // demo catalog.
    customers->fraStorage->cmbFileGroupDropDown();
    EXPECT_EQ(customers->fraStorage->cmbFileGroup->count(), 1);

    // Dependencies both ways, three levels down.
    orders->fraCross->ShowDependencies("SalesDB", "dbo", "Orders");
    // Texts walks in pre-order, so this checks the exact order of the objects Orders uses,
    // starting with Orders itself.
    EXPECT_EQ(Texts(orders->fraCross->lstTree1),
              QStringList({"dbo.Orders", "dbo.Customers", "dbo.OrderDetails"}));
    // For the referring objects only presence is checked, not their order or depth.
    const QStringList referring = Texts(orders->fraCross->lstTree2);
    for (const char *name : {"dbo.vCustomerOrders", "dbo.usp_AddOrder", "dbo.fn_CustomerOrders",
                             "dbo.trg_Orders_Audit"})
        EXPECT_TRUE(referring.contains(name)) << name;
    Shoot(orders, orders->fraCross, "cross.png");

    TFrameHost *procedure = Host(51);
    procedure->fraCross->ShowDependencies("SalesDB", "dbo", "usp_AddOrder");
    const QStringList used = Texts(procedure->fraCross->lstTree1);
    for (const char *name : {"dbo.Orders", "dbo.OrderDetails", "dbo.Products", "dbo.fn_OrderTotal",
                             "dbo.Customers"})
        EXPECT_TRUE(used.contains(name)) << name;

    // Privileges of the table and of the database.
    orders->database = "SalesDB";
    orders->schema = "dbo";
    orders->name = "Orders";
    orders->fraGrant->LoadGrants("SalesDB", "dbo", "Orders");
    TfraGrant *grant = orders->fraGrant;
    ASSERT_NE(grant->FindGrantee("sales_clerk"), nullptr);
    EXPECT_EQ(grant->lstGrant->Count(), 3);
    // Adding one to an index from Permissions() gives that permission's column for CurrentState.
    EXPECT_EQ(TfraGrant::CurrentState(grant->FindGrantee("sales_clerk"),
                                      int(grant->Permissions().indexOf("INSERT")) + 1),
              "*");
    EXPECT_EQ(TfraGrant::CurrentState(grant->FindGrantee("guest"),
                                      int(grant->Permissions().indexOf("SELECT")) + 1),
              "D");
    // Showing all principals lists seven grantees instead of the three that hold privileges on
    // Orders.
    grant->rdoShowAll->click();
    EXPECT_EQ(grant->lstGrant->Count(), 7);
    EXPECT_EQ(grant->FindGrantee("db_owner")->ImageIndex(), 68);
    Shoot(orders, orders->fraGrant, "grant-none.png");
    // The grid stays disabled until a grantee is selected; the picture before this line shows that
    // state.
    EXPECT_FALSE(grant->grdGrant->isEnabled());
    grant->FindGrantee("sales_clerk")->setSelected(true);
    Shoot(orders, orders->fraGrant, "grant.png");

    TFrameHost *database = Host(116);
    // Empty schema and name load the database's own privileges rather than an object's.
    database->fraGrant->LoadGrants("SalesDB", "", "");
    ASSERT_NE(database->fraGrant->FindGrantee("sales_clerk"), nullptr);
    database->fraGrant->FindGrantee("sales_clerk")->setSelected(true);
    const int connect = int(database->fraGrant->Permissions().indexOf("CONNECT")) + 1;
    EXPECT_TRUE(database->fraGrant->grdGrant->GetChecked(1, connect));
    // The scroll happens inside the callback so it acts on the laid-out grid just before the
    // picture is taken.
    Shoot(database, database->fraGrant, "grant-database.png",
          [&] { database->fraGrant->grdGrant->SetTopRow(connect - 2); });
}
