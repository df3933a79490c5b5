// The demo catalog answers every statement of the object list window: the tree and a filled
// list for each object kind of the demo databases.
#include "objectwindow_fixture.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"

#include <QBuffer>

using fixture::DemoFile;

// Both rule files are loaded into one server before it starts. Each of the eight kind nodes under
// SalesDB is listed with TreeData on and off, and must give rows whose first image matches
// NodeImage for that node, except for image 66.
TEST_F(ObjectWindowTest, DemoCatalogFillsTheTreeAndEveryKindsList)
{
    const QString catalog = DemoFile("demo-catalog.json");
    ASSERT_FALSE(catalog.isEmpty());
    server = std::make_unique<sample::SampleServer>(config);
    server->loadRulesFromJson(DemoFile("demo.json"));
    server->loadRulesFromJson(catalog);
    port = server->start();
    AppOption.TreeData = true;
    TfrmObject *window = Open("sa", "sa");
    EXPECT_EQ(window->windowTitle(), "オブジェクトリスト - sa @ " + Host() + ".SalesDB");
    QTreeWidgetItem *sales = window->lstTree->currentItem();
    ASSERT_NE(sales, nullptr);
    ASSERT_EQ(sales->text(0), "SalesDB");
    ASSERT_EQ(sales->childCount(), 8);
    for (bool details : {true, false}) {
        AppOption.TreeData = details;
        for (int k = 0; k < sales->childCount(); ++k) {
            window->lstTree->setCurrentItem(sales->child(k));
            // A failing listing is reported together with the last statement sent, and the loop
            // goes on with the next kind.
            try {
                window->ListObjects(false);
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what() << "\n" << Sent().last().toStdString();
            }
            EXPECT_GT(window->lstObject->Count(), 0) << sales->child(k)->text(0).toStdString();
            const int expected = TfrmObject::NodeImage(static_cast<TdvTreeNode *>(sales->child(k)));
            if (window->lstObject->Count() > 0 && expected != 66) {
                EXPECT_EQ(window->lstObject->Item(0)->ImageIndex(), expected);
            }
        }
    }
    // The database node itself lists the objects of all its kinds, more than twenty.
    window->lstTree->setCurrentItem(sales);
    window->ListObjects(false);
    EXPECT_GT(window->lstObject->Count(), 20);

    // The later windows' questions: object names by kind and owner, permission scripts.
    QStringList names;
    window->GetObjectNameList(names, "SalesDB", "TABLE", "dbo");
    EXPECT_EQ(names, QStringList({"Customers", "OrderDetails", "Orders", "Products"}));
    window->GetObjectNameList(names, "HRDB", "VIEW", "dbo");
    EXPECT_EQ(names, QStringList{"vEmployeeList"});
    // ScriptOption is global, so it is saved and restored; the first call writes the grants on
    // Customers, the second with an empty object name the database-level grants, both into one
    // buffer.
    const TScriptOption saved = ScriptOption;
    ScriptOption.Database = 2;
    ScriptOption.Schema = 0;
    QBuffer grants;
    grants.open(QIODevice::WriteOnly);
    window->WriteGrantScript("SalesDB", "dbo", false, &grants, "Customers");
    window->WriteGrantScript("SalesDB", "", true, &grants, "");
    EXPECT_EQ(QString::fromUtf8(grants.data()),
              "GRANT SELECT ON [dbo].[Customers] TO [report_app] WITH GRANT OPTION\r\ngo\r\n"
              "GRANT SELECT ON [dbo].[Customers] TO [sales_clerk]\r\ngo\r\n"
              "GRANT CONNECT TO [sales_clerk]\r\ngo\r\n"
              "GRANT CREATE VIEW TO [sales_clerk]\r\ngo\r\n");
    ScriptOption = saved;
}
