// The demo catalog answers the table window: a demo table opens from the object list with its
// columns, constraints, indexes, rows, storage, privileges and dependencies, and an edit of it
// compiles. With DVS_SCREENSHOT_DIR set, each page is saved there as a picture.
#include "ftable_fixture.h"

#include "tables/fdocument.h"
#include "tables/register_tables.h"
#include "tables/rdata.h"

#include "controls/dvcontrols.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dvobjtype.h"
#include "mainwin/dvdocuments.h"
#include "mainwin/dvreportdef.h"
#include "platform/excel/workbook.h"
#include "platform/dbx/rowset.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QTabWidget>

// Unlike the rule-driven table tests, each test here gets its catalog answers from the demo
// started in SetUp and reaches its table through the object list.
class TableDemoTest : public TableTest
{
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        // The tests below need a table opener and a table document creator for otTable, and the
        // document test asserts that FindDocumentCreator finds one.
        RegisterTablesWindows();
        AppOption.TreeData = true;
        StartDemo();
    }

    // Opens a table as the object list does: the tables node of its database, its row in the
    // list, then the window opener of its type code.
    TfrmTable *OpenFromList(const QString &database, const QString &name)
    {
        // Every tree item whose text is exactly the database name is searched, at any depth. Among
        // its children, each table-kind node is made current in turn, so with several the last one
        // stays current.
        for (QTreeWidgetItem *db :
             window->lstTree->findItems(database, Qt::MatchExactly | Qt::MatchRecursive))
            for (int k = 0; k < db->childCount(); ++k)
                if (TfrmObject::NodeImage(static_cast<TdvTreeNode *>(db->child(k))) == otTable)
                    window->lstTree->setCurrentItem(db->child(k));
        // The object list is filled from whichever tree node is current now; if no tables node was
        // found, it shows the previous node's objects and the name search below fails.
        window->ListObjects(false);
        for (int i = 0; i < window->lstObject->Count(); ++i) {
            TdvListItem *row = window->lstObject->Item(i);
            // The caption must match exactly, and the first matching row is the one opened.
            if (row->Caption() != name)
                continue;
            window->lstObject->clearSelection();
            row->setSelected(true);
            // The recorded batches and collected boxes are cleared just before opening, so a test
            // sees only what the opening itself sent and showed.
            server->clearRecorded();
            boxes.clear();
            return qobject_cast<TfrmTable *>(window->OpenObjectWindow(
                otTable, database, 0, false, 0, name, row->SubItem(1)));
        }
        // The failure does not stop the test by itself; the caller's ASSERT_NE on the nullptr
        // does.
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return nullptr;
    }

    void Shoot(TfrmTable *form, const QString &file, QWidget *page)
    {
        form->pagObject->setCurrentWidget(page);
        // An embedded form is sized through its parent frame, so the grab has the frame's 900 by
        // 620 layout; a form without a parent is sized itself.
        QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
        frame->resize(900, 620);
        frame->show();
        // Pending layout and paint events run before the grab. The page switch and show happen
        // even without the variable, so every page is still shown in a plain run.
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            // A failed save counts as a test failure only when a folder was given.
            EXPECT_TRUE(form->grab().save(QDir(dir).filePath(file)));
        }
    }

};

TEST_F(TableDemoTest, ADemoTableOpensFromTheObjectListWithEveryPageFilled)
{
    TfrmTable *form = OpenFromList("SalesDB", "Orders");
    ASSERT_NE(form, nullptr);
    // Any message box raised while opening lands in boxes through the fixture's answerer, so an
    // empty list means the opening showed none.
    EXPECT_TRUE(boxes.isEmpty()) << J(boxes);
    EXPECT_EQ(form->txtComment->text(), "受注");
    EXPECT_EQ(Row(form, 1), QStringList({"OrderID", "int", "", "1", "IDENTITY(1, 1)", "受注番号"}));
    EXPECT_EQ(Row(form, 4), QStringList({"OrderedAt", "datetime", "", "", "(getdate())", "受注日時"}));
    EXPECT_EQ(Row(form, 5), QStringList({"Amount", "decimal", "18,4", "", "", "金額"}));
    EXPECT_EQ(form->KeyColumns, QStringList{"OrderID"});
    // The top nodes hold constraints, indexes and triggers in that order. The index node's text
    // below is "CustomerID(OrderedAt, Amount)" and the trigger node's is "AFTER INSERT, UPDATE".
    TdvTreeNode *constraints = form->lstConst->TopNode(0);
    ASSERT_EQ(constraints->childCount(), 3);
    EXPECT_EQ(constraints->ChildNode(1)->SubItem(1),
              "([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID])");
    ASSERT_EQ(form->lstConst->TopNode(1)->childCount(), 1);
    EXPECT_EQ(form->lstConst->TopNode(1)->ChildNode(0)->SubItem(1), "CustomerID(OrderedAt, Amount)");
    ASSERT_EQ(form->lstConst->TopNode(2)->childCount(), 1);
    EXPECT_EQ(form->lstConst->TopNode(2)->ChildNode(0)->SubItem(1), "AFTER INSERT, UPDATE");
    Shoot(form, "table.png", form->tabDefine);

    Shoot(form, "table-source.png", form->tabSource);
    EXPECT_TRUE(form->txtSource->text().contains("ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers]"));
    Shoot(form, "table-data.png", form->tabData);
    // The first packet of the rows.
    EXPECT_GT(form->fraData->cdsData->recordCount(), 0);
    for (const auto &[page, file] : QList<QPair<QWidget *, QString>>{
             {form->tabStorage, "table-storage.png"},
             {form->tabGrant, "table-grant.png"},
             {form->tabCross, "table-cross.png"}}) {
        // The list is cleared for each page, so a failure points at the page whose first showing
        // raised the box.
        boxes.clear();
        Shoot(form, file, page);
        EXPECT_TRUE(boxes.isEmpty()) << J(boxes);
    }
    form->pagObject->setCurrentWidget(form->tabDefine);
    EXPECT_TRUE(boxes.isEmpty()) << J(boxes);
}

TEST_F(TableDemoTest, ADemoTableIsAlteredAndRebuiltWithItsRowsKept)
{
    TfrmTable *form = OpenFromList("SalesDB", "Products");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(Row(form, 4), QStringList({"Stock", "int", "", "", "", "在庫数"}));
    // Row 4 is Stock, and row 3 is Price, the column the expected ALTER COLUMN makes NOT NULL. A
    // comment change and a required flag compile in place, with no rebuild.
    form->grdColumn->SetEditText(TfrmTable::ccComment, 4, "在庫");
    form->grdColumn->SetChecked(TfrmTable::ccRequired, 3, true);
    EXPECT_FALSE(form->NeedsRebuild());
    // Clearing after the edits means Executed holds only the compile's batches.
    server->clearRecorded();
    form->Compile(form);
    EXPECT_TRUE(boxes.isEmpty()) << J(boxes);
    EXPECT_EQ(J(Executed()),
              J({"use [SalesDB]", "ALTER TABLE [dbo].[Products]\r\nALTER COLUMN  [Price]                         money NOT NULL",
                 "EXEC sp_updateextendedproperty N'MS_Description', N'在庫', N'schema', N'dbo', N'table', N'Products', N'column', N'Stock'"}));

    // A removed column: the table is recreated, its rows kept through the backup table.
    form->grdColumn->FocusCell(TfrmTable::ccName, 5);
    // Deleting the focused row 5 leaves ProductID, Name, Price and Stock, which is the list the
    // restoring INSERT must name.
    form->btnColDeleteClick();
    ASSERT_TRUE(form->NeedsRebuild());
    server->clearRecorded();
    form->Compile(form);
    EXPECT_TRUE(boxes.isEmpty()) << J(boxes);
    const QStringList batches = Executed();
    const int restore = IndexOf(batches, "INSERT INTO \\[dbo\\]\\.\\[Products\\]\r\n  \\(\\[ProductID\\], \\[Name\\], \\[Price\\], \\[Stock\\]\\)");
    // The backup SELECT INTO must come before the new CREATE TABLE, or the rows would be gone
    // before they are copied.
    EXPECT_GT(IndexOf(batches, "^CREATE TABLE \\[dbo\\]\\.\\[Products\\]"), IndexOf(batches, "^SELECT \\* INTO "));
    EXPECT_GT(restore, 0) << J(batches);
    // The unique index is rebuilt only after the rows are back in the table.
    EXPECT_GT(IndexOf(batches, "^CREATE UNIQUE INDEX \\[IX_Products_Name\\]"), restore) << J(batches);
    // The backup table, named Products_ followed by ten digits, is dropped in the very last batch,
    // after everything else has succeeded.
    EXPECT_EQ(IndexOf(batches, "^use \\[SalesDB\\]\r\nDROP TABLE \\[dbo\\]\\.\\[Products_\\d{10}\\]$"),
              batches.size() - 1) << J(batches);
    EXPECT_FALSE(form->Changed());
}

TEST_F(TableDemoTest, TheShippedTableDocumentOfADemoTable)
{
    // The definition folder is removed and refilled, so the shipped definitions are used rather
    // than any left from an earlier run.
    QDir(ReportDefinitionFolder()).removeRecursively();
    InstallDefaultReportDefinitions();
    QTemporaryDir out;
    // Through the report command's constructor: the window in script mode, gone again.
    const TDocumentCreator document = FindDocumentCreator(otTable);
    ASSERT_TRUE(document);
    // The script-mode run ends by throwing EAbort, so the throw is the expected way for it to
    // finish.
    EXPECT_THROW(document(window, {"テーブル定義書", "SalesDB", "dbo", "Orders"}, out.path() + "/"),
                 EAbort);
    EXPECT_TRUE(boxes.isEmpty()) << J(boxes);
    {
        excel::Workbook book(out.filePath("Orders.xlsx"));
        excel::Worksheet &sheet = book.activeSheet();
        const struct
        {
            int row, col;
            excel::CellValue value;
        } cells[] = {
            {2, 2, "SalesDB"}, {2, 5, "dbo"}, {3, 2, "Orders"}, {4, 2, "受注"},
            {7, 1, 1}, {7, 2, "OrderID"}, {7, 3, "int"}, {7, 6, "Y"}, {7, 8, 1},
            {7, 9, "受注番号"}, {10, 7, "(getdate())"}, {11, 2, "Amount"}, {11, 4, 18},
            {11, 5, 4}, {11, 8, excel::CellValue()},
        };
        for (const auto &c : cells)
            EXPECT_EQ(sheet.value(c.row, c.col), c.value) << c.row << "," << c.col;
        // After the columns one empty record, the three constraints, one empty record, the
        // index; the trigger is not documented.
        int last = 7;
        // Starting at row 7, which holds OrderID, the scan stops at the first row with an empty
        // column 2. That row, last + 1, is the empty record after the columns.
        while (!sheet.value(last + 1, 2).isEmpty())
            ++last;
        EXPECT_TRUE(sheet.value(last + 1, 2).isEmpty());
        // Trace: the constraints sit at last + 2, + 3 and + 4, so the foreign key, numbered 2, is
        // at last + 3. The empty record is at last + 5, the index at last + 6, and last + 7 stays
        // empty because the trigger is not written.
        EXPECT_EQ(sheet.value(last + 3, 1), excel::CellValue(2));
        EXPECT_EQ(sheet.value(last + 3, 3),
                  excel::CellValue("([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID])"));
        EXPECT_TRUE(sheet.value(last + 5, 2).isEmpty());
        EXPECT_EQ(sheet.value(last + 6, 3), excel::CellValue("CustomerID(OrderedAt, Amount)"));
        EXPECT_TRUE(sheet.value(last + 7, 2).isEmpty());
    }
    // The window opened for script mode is closed again by the end of the run.
    EXPECT_TRUE(window->findChildren<TfrmTable *>().isEmpty());

    // From the window's own menus: the table documents only.
    TfrmTable *form = OpenFromList("SalesDB", "Orders");
    ASSERT_NE(form, nullptr);
    QStringList entries;
    for (QAction *a : form->popOutput->actions())
        entries << a->text();
    EXPECT_TRUE(entries.contains("テーブル定義書"));
    EXPECT_FALSE(entries.contains("ビュー定義書"));
    EXPECT_FALSE(entries.contains("オブジェクト一覧"));
    AppOption.ExcelDir = out.path() + "/";
    // Only file dialogs are answered, with menu.xlsx in the temporary folder; any other modal
    // dialog is rejected.
    const TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(out.filePath("menu.xlsx"));
        return int(QDialog::Accepted);
    });
    for (QAction *a : form->popOutput->actions())
        if (a->text() == "テーブル定義書")
            a->trigger();
    EXPECT_EQ(boxes.value(0), "ファイルが出力されました。") << J(boxes);
    EXPECT_EQ(excel::Workbook(out.filePath("menu.xlsx")).activeSheet().value(7, 2),
              excel::CellValue("OrderID"));
}
