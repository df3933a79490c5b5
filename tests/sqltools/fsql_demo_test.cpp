// The SQL window against the demo catalog and the demo tables: a SELECT with Japanese text
// fills "結果", its plan comes from the demo's plan rules, and an UPDATE is run by the store.
// With DVS_SCREENSHOT_DIR set, the window is saved there as pictures.
#include "sqlwindow_fixture.h"

#include "controls/dvtreeview.h"
#include "tables/rdata.h"
#include "tables/rexplan.h"
#include "controls/dvgrid.h"
#include "sqltools/dvsqlbld.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolButton>

class SQLDemoTest : public SQLWindowTest
{
protected:
    void StartDemo()
    {
        window = StartDemoServer("SalesDB");
        sql = TfrmSQL::Create(window);
    }

    void Shoot(const QString &file)
    {
        QWidget *frame = sql->parentWidget() ? sql->parentWidget() : sql;
        frame->resize(900, 600);
        frmMain->resize(1000, 720);
        {
            // The first show would ask for a logon: the window is logged on already.
            TScopedModalDialogHook noLogon([](QDialog &) { return int(QDialog::Rejected); });
            frmMain->show();
            QApplication::processEvents();
            // The window fitted into the work space, with the heights a window opened at that
            // size has.
            frame->resize(frame->size().boundedTo(frmMain->mdiArea->viewport()->size()));
            frame->move(0, 0);
            QApplication::processEvents();
            sql->ApplyHeights();
            QApplication::processEvents();
        }
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(frmMain->grab().save(QDir(dir).filePath(file)));
        }
    }
};

TEST_F(SQLDemoTest, ASelectItsPlanAndAnUpdateOfTheDemoTables)
{
    StartDemo();
    Run("select * from dbo.Customers\n where City = N'東京'");
    EXPECT_TRUE(boxes.isEmpty()) << BoxTexts().join(" / ").toStdString();
    EXPECT_EQ(Tabs(), QStringList{"結果"});
    ASSERT_GE(sql->fraData->cdsData->recordCount(), 1);
    EXPECT_EQ(sql->fraData->cdsData->textAt(0, 1), "山田商事");
    Shoot("sqlwindow-result.png");
    // The designer's and the plan button show.
    EXPECT_TRUE(sql->btnShowDesign->isVisible());
    EXPECT_TRUE(sql->btnExplan->isVisible());

    sql->btnExplan->setChecked(true);
    sql->btnExplanClick();
    sql->actExecExecute(nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << BoxTexts().join(" / ").toStdString();
    TdvTreeView *tree = sql->fraExplan->lstPlan;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->TopNode(0)->text(0), "SELECT STATEMENT");
    ASSERT_EQ(tree->TopNode(0)->childCount(), 1);
    EXPECT_EQ(tree->TopNode(0)->ChildNode(0)->SubItem(0),
              "([SalesDB].[dbo].[Customers].[PK_Customers])");
    EXPECT_EQ(tree->TopNode(0)->ChildNode(0)->SubItem(1), "1.6"); // a real as the server writes it
    Shoot("sqlwindow-plan.png");

    sql->btnExplan->setChecked(false);
    sql->btnExplanClick();
    Run("update dbo.Products set Stock = Stock + 1 where Stock < 20\ngo\nselect Name, Stock from dbo.Products where Stock < 21");
    ASSERT_EQ(BoxTexts(), QStringList{" SQLを実行しました。"});
    EXPECT_GE(sql->fraData->cdsData->recordCount(), 1);
}

TEST_F(SQLDemoTest, TheDesignerShowsThreeTablesTwoLinksAndTheirGrid)
{
    AppOption.UserLowerName = false;
    StartDemo();
    sql->btnShowDesign->setChecked(true);
    sql->btnShowDesignClick();
    Shoot("sqlwindow-designer-empty.png"); // shown: the boxes are placed in the laid-out diagram
    sql->splSQL->setSizes({470, 60});
    sql->splBuild->setSizes({390, 80});
    sql->splDesign->setSizes({230, 160});
    QApplication::processEvents();
    sql->txtSQL->setText("SELECT a.Name, b.Item, c.Quantity q FROM Customers a, Orders b, "
                         "OrderDetails c WHERE a.CustomerID = b.CustomerID AND b.OrderID = "
                         "c.OrderID AND b.Amount > 100 ORDER BY a.Name");
    sql->DesignerReadText();
    ASSERT_EQ(sql->SQLDesign->Tables.size(), 3);
    EXPECT_EQ(sql->SQLDesign->Connects.size(), 2);
    EXPECT_EQ(sql->grdColumn->Cells(0, 4), "b.Amount");
    EXPECT_EQ(sql->grdColumn->Cells(6, 4), "> 100");
    // a change in the grid writes the statement, which the server runs
    sql->SQLDesign->BuildSQL();
    EXPECT_TRUE(sql->txtSQL->text().contains("ORDER BY A.NAME", Qt::CaseInsensitive));
    EXPECT_TRUE(boxes.isEmpty()) << BoxTexts().join(" / ").toStdString();
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(frmMain->grab().save(QDir(dir).filePath("sqlwindow-designer.png")));
    }
    EXPECT_TRUE(sql->pnlBuild->isVisible());
    EXPECT_EQ(sql->SQLDesign->Tables[1]->pos(), QPoint(166, 16));
    EXPECT_TRUE(sql->SQLDesign->Tables[2]->isEnabled());
}
