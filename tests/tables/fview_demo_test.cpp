// The demo catalog answers the view and synonym windows: each demo view opens from the object
// list with its comment, columns and CREATE text, shows its rows and the plan of the same
// statement, compiles a comment change and its source; the demo synonym opens with its base
// object, recompiles and writes its script. With DVS_SCREENSHOT_DIR set, the windows are saved
// there as pictures.
#include "defwindow_demo_fixture.h"

#include "tables/fsynonym.h"
#include "tables/fview.h"
#include "tables/rdata.h"
#include "tables/rexplan.h"

#include "tables/fdocument.h"

#include "core/dvobjtype.h"
#include "mainwin/dvdocuments.h"
#include "mainwin/dvreportdef.h"
#include "platform/dbx/rowset.h"
#include "platform/excel/workbook.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

TEST_F(DefWindowsDemoTest, EveryDemoViewOpensWithItsDefinitionDataAndPlan)
{
    // Each entry gives the database, schema, view name and number of columns expected in its grid.
    const QList<std::tuple<QString, QString, QString, int>> views
        = {{"SalesDB", "dbo", "vCustomerOrders", 4},
           {"SalesDB", "sales", "vTopProducts", 3},
           {"HRDB", "dbo", "vEmployeeList", 4}};
    for (const auto &[database, schema, name, columns] : views) {
        SCOPED_TRACE(name.toStdString());
        auto *form = OpenFromList<TfrmView>(database, 47, name);
        ASSERT_NE(form, nullptr);
        // The view grid has one header row and one row for each column, with no trailing empty row
        // like the table grid's.
        EXPECT_EQ(form->grdColumn->RowCount(), columns + 1);
        EXPECT_EQ(form->cmbSchema->Text(), schema);
        form->pagObject->setCurrentWidget(form->tabSource);
        EXPECT_TRUE(form->txtSource->text().contains(
            "CREATE VIEW [" + schema + "].[" + name + "]\n    ("))
            << form->txtSource->text().toStdString();
        // Opening the data page loads the view's rows.
        form->pagObject->setCurrentWidget(form->tabData);
        EXPECT_EQ(form->fraData->cdsData->recordCount() > 0, true);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    }

    auto *form = qobject_cast<TfrmView *>(frmMain->FindChildForm<TfrmView>(
        TdvDefForm::CaptionKey("VIEW", window, "SalesDB", "dbo", "vCustomerOrders"), true));
    ASSERT_NE(form, nullptr);
    form->pagObject->setCurrentWidget(form->tabDefine);
    EXPECT_EQ(form->txtComment->text(), "顧客別の注文件数と合計金額");
    EXPECT_EQ(form->grdColumn->Rows(4),
              QStringList({"Total", "decimal", "38,4", "", "", "合計金額"}));
    EXPECT_EQ(form->grdColumn->Cells(3, 1), "1");
    Shoot(form, "view.png", form->tabDefine);
    Shoot(form, "view-source.png", form->tabSource);
    // A lower bound of 2 on the first where row becomes where [CustomerID] >= '2' in the plan's
    // statement, with the value written in quotes.
    form->grdWhere->SetCells(TfrmView::wcLower, 1, "2");
    Shoot(form, "view-data.png", form->tabData);
    EXPECT_EQ(form->fraData->cdsData->recordCount() > 0, true);
    Shoot(form, "view-plan.png", form->tabExplan);
    EXPECT_EQ(form->fraExplan->PlanSQL.trimmed(),
              "use [SalesDB]\r\nselect [CustomerID], [Name], [Orders], [Total] from "
              "[dbo].[vCustomerOrders] where [CustomerID] >= '2'")
        << form->fraExplan->PlanSQL.toStdString();
    Shoot(form, "view-grant.png", form->tabGrant);
    Shoot(form, "view-cross.png", form->tabCross);

    // A comment change compiles to its extended-property statements alone.
    form->pagObject->setCurrentWidget(form->tabDefine);
    // This edits the comment of the third column, Orders. Only the EXEC sp_ batches are kept
    // below, so the compile sends a single update of that column's extended property and leaves
    // the window unchanged.
    form->grdColumn->SetCells(5, 3, "注文の件数");
    form->SetChanged(true);
    server->clearRecorded();
    form->Compile(form);
    QStringList sent;
    for (const sample::Recorded &r : server->recorded())
        if (r.kind == QLatin1String("batch") && r.text.startsWith("EXEC sp_"))
            sent << r.text;
    EXPECT_EQ(sent, QStringList({"EXEC sp_updateextendedproperty N'MS_Description', N'注文の件数' , "
                                 "N'schema', 'dbo', N'view', 'vCustomerOrders', N'column', "
                                 "N'Orders'"}));
    EXPECT_FALSE(form->Changed());
}

TEST_F(DefWindowsDemoTest, TheDemoViewRecompilesItsSourceAndWritesItsScript)
{
    auto *form = OpenFromList<TfrmView>("SalesDB", 47, "vTopProducts");
    ASSERT_NE(form, nullptr);
    form->pagObject->setCurrentWidget(form->tabSource);
    const QString source = form->txtSource->text();
    // The source page joins lines with LF, while the batches sent and the written script use CRLF.
    EXPECT_TRUE(source.contains("CREATE VIEW [sales].[vTopProducts]\n    ([Name], [Price], "
                                "[Stock])\nWITH SCHEMABINDING\nAS\n"))
        << source.toStdString();
    server->clearRecorded();
    form->Compile(form);
    const QStringList sent = CompileSent();
    ASSERT_GE(sent.size(), 2);
    // The compile drops the view under an IF EXISTS guard by name and schema, then creates it
    // again.
    EXPECT_TRUE(sent.at(1).startsWith("IF EXISTS (SELECT * FROM sysobjects WHERE id = "
                                      "object_id(N'vTopProducts') and uid = schema_id(N'sales'))"
                                      "\r\nDROP VIEW [sales].[vTopProducts]"));
    EXPECT_TRUE(sent.join('\n').contains("CREATE VIEW [sales].[vTopProducts]"));

    // With ViewCol set, the written script keeps the view's column list after its name.
    ScriptOption.ViewCol = true;
    const QString script = WrittenScript(47, "SalesDB", "vTopProducts", "sales");
    EXPECT_TRUE(script.contains("DROP VIEW [sales].[vTopProducts]\r\ngo\r\n"));
    EXPECT_TRUE(script.contains("CREATE VIEW [sales].[vTopProducts]\r\n    ([Name], [Price], [Stock])\r\n"
                                "WITH SCHEMABINDING\r\n"))
        << script.toStdString();
    EXPECT_TRUE(script.contains("EXEC sp_addextendedproperty 'MS_Description', N'価格の高い上位5商品'"));
}

TEST_F(DefWindowsDemoTest, TheDemoSynonymOpensWithItsBaseObjectAndRecompiles)
{
    auto *form = OpenFromList<TfrmSynonym>("SalesDB", 60, "syn_Employees");
    ASSERT_NE(form, nullptr);
    // The synonym's base object is in another database, HRDB, which the window loads into its
    // database, owner, name and type fields.
    EXPECT_EQ(form->cmbDatabaseList->Text(), "HRDB");
    EXPECT_EQ(form->cmbTableOwner->Text(), "dbo");
    EXPECT_EQ(form->cmbTableName->Text(), "Employees");
    EXPECT_EQ(form->cmbType->Text(), "TABLE");
    Shoot(form, "synonym.png", form->tabDefine);
    Shoot(form, "synonym-source.png", form->tabSource);
    EXPECT_TRUE(form->txtSource->text().contains(
        "CREATE SYNONYM [dbo].[syn_Employees]\nFOR [HRDB].[dbo].[Employees]"));
    Shoot(form, "synonym-grant.png", form->tabGrant);
    form->pagObject->setCurrentWidget(form->tabDefine);
    // Marking the window changed without editing it makes Compile drop the synonym and create it
    // again.
    form->SetChanged(true);
    server->clearRecorded();
    form->Compile(form);
    const QStringList sent = CompileSent();
    EXPECT_TRUE(sent.join('\n').contains("DROP SYNONYM [dbo].[syn_Employees]"));
    EXPECT_TRUE(sent.join('\n').contains("CREATE SYNONYM [dbo].[syn_Employees]\r\nFOR "
                                         "[HRDB].[dbo].[Employees]"));

    const QString script = WrittenScript(60, "SalesDB", "syn_Employees");
    EXPECT_TRUE(script.contains("CREATE SYNONYM [dbo].[syn_Employees]\r\nFOR [HRDB].[dbo].[Employees]"))
        << script.toStdString();
}

TEST_F(DefWindowsDemoTest, TheDefinitionDocumentOfADemoViewWithItsScript)
{
    // Starts from the default definitions only, then writes a second definition that also places
    // the view's DDL and its dependencies.
    QDir(ReportDefinitionFolder()).removeRecursively();
    InstallDefaultReportDefinitions();
    // A definition of our own that places the script and the dependencies as well: both are
    // read while the script-mode window stands, after it is gone the workbook is written.
    QFile own(ReportDefinitionPath("ビュー台帳"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<DVDOC DVDOC-VERSION="2">
    <XLSDEF XLSFILE="" BODYTOP="5" BODYCOUNT="1" OUTPUTTYPE="0" TYPE="VIEW">
        <HEADER NAME="VIEWNAME" ROW="1" COL="1"/>
        <HEADER NAME="DDL" ROW="2" COL="1"/>
        <HEADER NAME="CROSS" ROW="3" COL="1"/>
        <BODY NAME="SEQ" ROW="1" COL="1"/>
        <BODY NAME="COLUMNNAME" ROW="1" COL="2"/>
    </XLSDEF>
</DVDOC>
)");
    own.close();
    QTemporaryDir out;
    const TDocumentCreator document = FindDocumentCreator(otView);
    ASSERT_TRUE(document);
    // The document creator ends with EAbort, yet the workbook has been written by then and is read
    // below.
    EXPECT_THROW(document(window, {"ビュー定義書", "SalesDB", "dbo", "vCustomerOrders"},
                          out.path() + "/"),
                 EAbort);
    {
        excel::Workbook book(out.filePath("vCustomerOrders.xlsx"));
        excel::Worksheet &sheet = book.activeSheet();
        // The default definition puts the database, view name and comment in column 2 of rows 2 to
        // 4, and the first body row, row 7, starts with sequence 1.
        EXPECT_EQ(sheet.value(2, 2), excel::CellValue("SalesDB"));
        EXPECT_EQ(sheet.value(3, 2), excel::CellValue("vCustomerOrders"));
        EXPECT_EQ(sheet.value(4, 2), excel::CellValue("顧客別の注文件数と合計金額"));
        EXPECT_EQ(sheet.value(7, 1), excel::CellValue(1));
        EXPECT_FALSE(sheet.value(7, 2).isEmpty());
    }
    QTemporaryDir out2;
    EXPECT_THROW(document(window, {"ビュー台帳", "SalesDB", "dbo", "vCustomerOrders"},
                          out2.path() + "/"),
                 EAbort);
    excel::Workbook book(out2.filePath("vCustomerOrders.xlsx"));
    // The definition written above puts the view name in cell 1,1 and the DDL, with its CREATE
    // VIEW text, in 2,1.
    EXPECT_EQ(book.activeSheet().value(1, 1), excel::CellValue("vCustomerOrders"));
    EXPECT_TRUE(book.activeSheet().value(2, 1).toString().contains(
        "\r\nCREATE VIEW [dbo].[vCustomerOrders]\r\nAS\r\n"))
        << book.activeSheet().value(2, 1).toString().toStdString();
    // No view window is left open once the document is written.
    EXPECT_TRUE(window->findChildren<TfrmView *>().isEmpty());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    // The window's own menus offer the view documents only.
    auto *form = OpenFromList<TfrmView>("SalesDB", 47, "vCustomerOrders");
    ASSERT_NE(form, nullptr);
    QStringList entries;
    for (QAction *a : form->popOutput->actions())
        entries << a->text();
    // The output menu of a view window has no table document among its entries.
    EXPECT_FALSE(entries.contains("テーブル定義書")) << entries.join(',').toStdString();
}
