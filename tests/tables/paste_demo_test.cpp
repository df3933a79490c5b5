// The demo answers a paste: two demo tables copied from the object list of SalesDB and pasted
// into HRDB under their names, with their indexes and rows, run without a failed batch; and a
// renamed copy in SalesDB under another schema, its key renamed with it.
#include "defwindow_demo_fixture.h"

#include "controls/dvinputname.h"
#include "core/dvobjtype.h"

#include <QLineEdit>

TEST_F(DefWindowsDemoTest, TwoDemoTablesPasteIntoAnotherDatabaseWithTheirRows)
{
    QTreeWidgetItem *tables = nullptr;
    for (QTreeWidgetItem *db :
         window->lstTree->findItems("SalesDB", Qt::MatchExactly | Qt::MatchRecursive))
        for (int k = 0; k < db->childCount(); ++k)
            if (TfrmObject::NodeImage(static_cast<TdvTreeNode *>(db->child(k))) == otTable)
                tables = db->child(k);
    ASSERT_NE(tables, nullptr);
    // Copies the tables of SalesDB by name from the list, then selects a database node.
    const auto copyInto = [&](const QStringList &names, const QString &database) {
        window->lstTree->setCurrentItem(tables);
        window->ListObjects(false);
        window->lstObject->clearSelection();
        for (int i = 0; i < window->lstObject->Count(); ++i)
            if (names.contains(window->lstObject->Item(i)->Caption()))
                window->lstObject->Item(i)->setSelected(true);
        window->findAction("actCopy")->trigger();
        for (QTreeWidgetItem *db :
             window->lstTree->findItems(database, Qt::MatchExactly | Qt::MatchRecursive))
            window->lstTree->setCurrentItem(db);
        return int(CopyObjects.size());
    };
    // Into HRDB; every dialog is taken as proposed, the schema "dbo" chosen.
    ASSERT_EQ(copyInto({"Customers", "Orders"}, "HRDB"), 2);
    QStringList prompts;
    QStringList answers; // name and schema of the next dialogs; none: as proposed, in dbo
    TScopedModalDialogHook hook([&prompts, &answers](QDialog &dialog) {
        auto &input = dynamic_cast<TfrmInputName &>(dialog);
        prompts << input.txtValue->text();
        if (!answers.isEmpty())
            input.txtValue->setText(answers.takeFirst());
        if (input.cmbOwner)
            input.cmbOwner->setCurrentText(answers.isEmpty() ? "dbo" : answers.takeFirst());
        return int(QDialog::Accepted);
    });
    server->clearRecorded();
    boxes.clear();
    window->mnuObjectClick();
    window->findAction("actPaste")->trigger();
    ProcessDeletes();

    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(prompts.join('|'), "Customers|PK_Customers|Orders|PK_Orders|IX_Orders_CustomerID");
    QStringList ran;
    for (const sample::Recorded &r : server->recorded())
        if (r.database == "HRDB" && !r.text.startsWith("use ", Qt::CaseInsensitive)
            && r.text.contains("Orders") && !r.text.contains("sys")
            && !r.text.contains("sp_addextendedproperty"))
            ran << r.text.section("\r\n", 0, 0);
    EXPECT_EQ(
        ran.join('\n').toStdString(),
        QStringList({"CREATE TABLE [dbo].[Orders]",
                     "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [PK_Orders]",
                     "CREATE INDEX [IX_Orders_CustomerID]", "SET IDENTITY_INSERT [dbo].[Orders] ON",
                     "INSERT INTO [dbo].[Orders]", "SET IDENTITY_INSERT [dbo].[Orders] OFF"})
            .join('\n')
            .toStdString());
    EXPECT_EQ(TfrmDDLExec::OpenWindow(), nullptr);

    // A renamed copy in the same database under another schema: its key renamed too.
    ASSERT_EQ(copyInto({"Customers"}, "SalesDB"), 1);
    answers = QStringList{"Customers2", "sales", "PK_Customers2"};
    server->clearRecorded();
    window->mnuObjectClick();
    window->findAction("actPaste")->trigger();
    ProcessDeletes();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    const QString sent = Sent().join('\n');
    EXPECT_TRUE(sent.contains("CREATE TABLE [sales].[Customers2]\r\n(")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("ALTER TABLE [sales].[Customers2] ADD CONSTRAINT [PK_Customers2]\r\n"
                              "PRIMARY KEY ([CustomerID])"));
    EXPECT_TRUE(
        sent.contains("INSERT INTO [sales].[Customers2]\r\n  ([CustomerID], [Name], [City], "
                      "[Since], [Credit])\r\n  SELECT * FROM [SalesDB].[dbo].[Customers]"));
    EXPECT_FALSE(sent.contains("[PK_Customers]"));
}
