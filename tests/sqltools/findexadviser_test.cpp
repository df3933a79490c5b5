// The index adviser against the sample server and the demo's rules: used and unused indexes,
// candidates by the column limit, a candidate equal to an existing index, the messages for
// views and other statements, the cost test with its drop, creation through the execution
// window. With DVS_SCREENSHOT_DIR set, the window is saved there as a picture.
#include "sqlwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "core/dvregistry.h"
#include "controls/dvtreeview.h"
#include "mainwin/fddlexec.h"
#include "sqltools/findexadviser.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>

namespace {

// A plan whose first row costs `cost` and whose second row is the operator on the object.
sample::Rule PlanRule(const QString &pattern, const QList<QStringList> &answers)
{
    // Each entry of answers is one reply: a[0] the operator, a[1] its argument, a[2] the cost,
    // which goes on both rows.
    sample::Rule plan;
    plan.pattern = pattern;
    plan.showplan = true;
    for (const QStringList &a : answers) {
        sample::ResultSet rows;
        // Every plan column is typed nvarchar(200), so all values go out as text.
        for (const char *name : {"StmtText", "StmtId", "NodeId", "Parent", "PhysicalOp",
                                 "LogicalOp", "Argument", "DefinedValues", "EstimateRows",
                                 "EstimateIO", "EstimateCPU", "AvgRowSize", "TotalSubtreeCost"})
            rows.columns << sample::Column{name, "nvarchar(200)"};
        // The statement row is node 1 under parent 0, and the operator row is node 2 under it.
        rows.rows = {{"stmt", "1", "1", "0", {}, {}, {}, {}, "1", {}, {}, {}, a[2]},
                     {"op", "1", "2", "1", a[0], a[0], a[1], {}, "1", {}, {}, "1", a[2]}};
        sample::Answer answer;
        // An operator of fails gives an error message with number 50000 and severity 16 instead of
        // a result set.
        if (a[0] == "fails") {
            sample::Message message;
            message.number = 50000;
            message.severity = 16;
            message.text = "plan failed";
            answer.messages = {message};
        } else {
            answer.resultSets = {rows};
        }
        // Replies are added in the order given; the cost test lists one reply for each plan it
        // expects the adviser to request.
        plan.answers << answer;
    }
    return plan;
}

} // namespace

class IndexAdviserTest : public SQLWindowTest
{
protected:
    // The demo's rules after the test's own; an adviser on SalesDB.
    void StartAdviser(const QList<sample::Rule> &rules = {})
    {
        // Built here instead of through Start() so the test's rules are added before the demo
        // rules are loaded.
        server = std::make_unique<sample::SampleServer>(config);
        for (const sample::Rule &rule : rules)
            server->addRule(rule);
        fixture::LoadDemoRules(*server);
        port = server->start();
        window = Open("sa", "sa", "SalesDB");
        adviser = TfrmIndexAdviser::Create(window);
        server->clearRecorded();
    }

    void Analyse(const QString &text, const QString &limit = "2")
    {
        // The column limit is a text field; a value of 0 triggers the warning tested below.
        adviser->txtColCount->setText(limit);
        adviser->txtSQL->setText(text);
        // The text is flagged as modified, as typing would do, before the analysis runs.
        adviser->txtSQL->setModified(true);
        // Only EAbort is caught and noted in aborted; any other exception reaches the test.
        try {
            adviser->actExecExecute(adviser);
        } catch (const EAbort &) {
            aborted = true;
        }
    }

    // "table: node | type | columns | mark" lines of a list.
    static QStringList Rows(TdvTreeView *tree)
    {
        QStringList rows;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            TdvTreeNode *table = tree->TopNode(i);
            for (int j = 0; j < table->childCount(); ++j) {
                auto *node = static_cast<TdvTreeNode *>(table->child(j));
                rows << table->text(0) + ": " + node->text(0) + " | " + node->SubItem(0) + " | "
                            + node->SubItem(1) + " | " + node->SubItem(2);
            }
        }
        return rows;
    }

    // Every exact match anywhere in the tree is made current in turn, so the last one found stays
    // current.
    void Select(TdvTreeView *tree, const QString &name)
    {
        for (QTreeWidgetItem *item : tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive))
            tree->setCurrentItem(item);
    }

    TfrmIndexAdviser *adviser = nullptr;
    bool aborted = false;
};

TEST_F(IndexAdviserTest, UsedIndexesAndRotatedCandidatesOfTheDemoOrders)
{
    StartAdviser();
    EXPECT_EQ(adviser->windowTitle(), "インデックスアドバイザ - sa @ 127.0.0.1,"
                                          + QString::number(port));
    Analyse("select * from Orders where CustomerID = 3 and OrderedAt >= '2024-04-01'");
    EXPECT_TRUE(boxes.isEmpty()) << BoxTexts().join(" / ").toStdString();
    EXPECT_EQ(Rows(adviser->lstIndex),
              (QStringList{"Orders: PK_Orders | UNIQUE INDEX | OrderID | 使用",
                           "Orders: IX_Orders_CustomerID | NONUNIQUE INDEX | CustomerID | 使用"}));
    // With a limit of 2 both orders of the two WHERE columns become candidates, and the second
    // takes the name with 2 appended.
    EXPECT_EQ(Rows(adviser->lstNewIndex),
              (QStringList{"Orders: idx_Orders | NONUNIQUE INDEX | CustomerID, OrderedAt | 未作成",
                           "Orders: idx_Orders2 | NONUNIQUE INDEX | OrderedAt, CustomerID | 未作成"}));
    // Held as text and rounded to six decimals.
    EXPECT_EQ(adviser->PlanCost, "0.00657"); // rounded to six decimals
    // The statements of the plan run: the database, the plan switched on and off again.
    const QStringList sent = Sent();
    ASSERT_GE(sent.size(), 4);
    EXPECT_EQ(sent.mid(0, 3), (QStringList{"use [SalesDB]\r\n", "set showplan_all on",
                                            "select * from Orders where CustomerID = 3 and "
                                            "OrderedAt >= '2024-04-01'\r\n"}));
    EXPECT_EQ(sent[3], "set showplan_all off");
    // The analysed statement is saved once in the SQL history, and the adviser points at that
    // first entry.
    EXPECT_EQ(SQLHistory.size(), 1);
    EXPECT_EQ(adviser->HistoryIndex, 0);

    // One column each: the candidate on CustomerID is the existing index.
    Analyse("select * from Orders where CustomerID = 3 and OrderedAt >= '2024-04-01'", "1");
    EXPECT_EQ(Rows(adviser->lstNewIndex),
              (QStringList{"Orders: IX_Orders_CustomerID | NONUNIQUE INDEX | CustomerID | 作成済",
                           "Orders: idx_Orders | NONUNIQUE INDEX | OrderedAt | 未作成"}));

    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // Any modal dialog opened while the main window is shown is rejected at once.
        TScopedModalDialogHook noLogon([](QDialog &) { return int(QDialog::Rejected); });
        frmMain->resize(1000, 720);
        frmMain->show();
        // Shrunk to fit the MDI viewport before the grab.
        adviser->Frame()->resize(adviser->Frame()->size().boundedTo(
            frmMain->mdiArea->viewport()->size()));
        adviser->Frame()->move(0, 0);
        QApplication::processEvents();
        Select(adviser->lstNewIndex, "idx_Orders");
        QApplication::processEvents();
        EXPECT_TRUE(frmMain->grab().save(QDir(dir).filePath("indexadviser.png")));
    }
}

TEST_F(IndexAdviserTest, OrGroupsViewsOtherStatementsAndTheColumnLimit)
{
    // Each rule answers its statement with one plan whose operator names the object and cost
    // given.
    StartAdviser({PlanRule("^select \\* from Customers where City = 1 or Name = 2", {{"Clustered Index Scan", "OBJECT:([SalesDB].[dbo].[Customers].[PK_Customers])", "0.5"}}),
                  PlanRule("^select \\* from vCustomerOrders", {{"Clustered Index Scan", "OBJECT:([SalesDB].[dbo].[Orders].[PK_Orders])", "0.5"}}),
                  PlanRule("^insert into Orders", {{"Clustered Index Insert", "OBJECT:([SalesDB].[dbo].[Orders].[PK_Orders])", "0.01"}})});
    // a OR b: one candidate each, whatever the limit; columns not of the table are no candidates.
    Analyse("select * from Customers where City = 1 or Name = 2 and Nope = 3", "3");
    EXPECT_EQ(Rows(adviser->lstNewIndex),
              (QStringList{"Customers: idx_Customers | NONUNIQUE INDEX | City | 未作成",
                           "Customers: idx_Customers2 | NONUNIQUE INDEX | Name | 未作成"}));
    EXPECT_EQ(Rows(adviser->lstIndex),
              (QStringList{"Customers: PK_Customers | UNIQUE INDEX | CustomerID | 使用"}));
    // A view only: no table, the message, the lists emptied.
    boxes.clear();
    // The view's plan names only Orders' index, yet the message says no target table was found and
    // both lists are cleared.
    Analyse("select * from vCustomerOrders where Total > 1");
    EXPECT_EQ(BoxTexts(), QStringList{"対象のテーブルが見つかりません。"});
    EXPECT_TRUE(Rows(adviser->lstNewIndex).isEmpty());
    EXPECT_EQ(adviser->lstIndex->topLevelItemCount(), 0);
    // An INSERT: planned, then refused; the lists keep what they had.
    boxes.clear();
    // The INSERT is planned first, as Sent shows, and only then refused.
    Analyse("insert into Orders (OrderID) values (1)");
    EXPECT_EQ(BoxTexts(), QStringList{"この SQL を解析することが出来ません。"});
    EXPECT_FALSE(Sent("^insert into Orders").isEmpty());
    // A limit of 0 warns and ends silently, nothing sent.
    boxes.clear();
    server->clearRecorded();
    // A limit of 0 aborts before anything is sent.
    Analyse("select * from Customers where City = 1 or Name = 2", "0");
    EXPECT_TRUE(aborted);
    EXPECT_EQ(BoxTexts(),
              QStringList{"作成するインデックス列の上限数は1以上の整数で入力して下さい。"});
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(IndexAdviserTest, TheCostTestCreatesComparesAndAlwaysDropsItsIndex)
{
    // Five replies in order: the analysis, then the first test's cost before and after the index
    // (0.5 then 0.25, a change of -0.25), then the second test's two costs (0.5 and 0.5, so ±0).
    StartAdviser({PlanRule("^select \\* from OrderDetails where Quantity > 1",
                           {{"Clustered Index Scan", "OBJECT:([SalesDB].[dbo].[OrderDetails].[PK_OrderDetails])", "0.5"},
                            {"Clustered Index Scan", "OBJECT:([SalesDB].[dbo].[OrderDetails].[PK_OrderDetails])", "0.5"},
                            {"Index Seek", "OBJECT:([SalesDB].[dbo].[OrderDetails].[idx_OrderDetails])", "0.25"},
                            {"Clustered Index Scan", "OBJECT:([SalesDB].[dbo].[OrderDetails].[PK_OrderDetails])", "0.5"},
                            {"Clustered Index Scan", "OBJECT:([SalesDB].[dbo].[OrderDetails].[PK_OrderDetails])", "0.5"}}),
                  PlanRule("^select \\* from OrderDetails where Quantity > 2",
                           {{"Clustered Index Scan", "OBJECT:([t].[PK_OrderDetails])", "0.5"},
                            {"Clustered Index Scan", "OBJECT:([t].[PK_OrderDetails])", "0.5"},
                            {"fails", "", ""},
                            {"Clustered Index Scan", "OBJECT:([t].[PK_OrderDetails])", "0.5"}})});
    Analyse("select * from OrderDetails where Quantity > 1");
    Select(adviser->lstNewIndex, "idx_OrderDetails");
    // Checks that the candidate commands are available for the selected candidate before the test
    // runs.
    ASSERT_TRUE(adviser->CandidateCommandsEnabled(false));
    answer = IDYES;
    boxes.clear();
    server->clearRecorded();
    adviser->actTestExecute();
    // Two boxes: the yes-answered question and the cost comparison.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].Text, CostTestResultText("0.5", "0.25"));
    EXPECT_TRUE(boxes[1].Text.contains("] 　-0.25\r\n"));
    // The index is created on the candidate's column and dropped again, each after a use statement
    // for the database.
    EXPECT_EQ(Sent("create index|drop index"),
              (QStringList{"use [SalesDB]\r\n\r\ncreate index [idx_OrderDetails]\r\non "
                           "[dbo].[OrderDetails]([Quantity])",
                           "use [SalesDB]\r\nDROP INDEX [idx_OrderDetails] ON [dbo].[OrderDetails]"}));
    // Unchanged cost: " ±0".
    boxes.clear();
    adviser->actTestExecute();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].Text.contains("] 　 ±0\r\n"));

    // A second plan that fails: the error shown, no result, the index dropped all the same.
    Analyse("select * from OrderDetails where Quantity > 2");
    Select(adviser->lstNewIndex, "idx_OrderDetails");
    server->clearRecorded();
    boxes.clear();
    adviser->actTestExecute();
    // The index is still dropped once although the plan with it failed.
    EXPECT_EQ(Sent("drop index").size(), 1);
    EXPECT_EQ(BoxTexts().size(), 2); // the question and the plan's error
    EXPECT_TRUE(BoxTexts().value(1).contains("plan failed"));
}

TEST_F(IndexAdviserTest, CreatingACandidateRunsItsScriptAndAnalysesAgain)
{
    StartAdviser({PlanRule("^select \\* from OrderDetails d where",
                           {{"Clustered Index Scan", "OBJECT:([SalesDB].[dbo].[OrderDetails].[PK_OrderDetails])", "0.5"}})});
    AppOption.ShowDDL = false;
    AppOption.CloseDDL = true;
    // The alias d is stripped, so the candidate lists Quantity and Remark.
    Analyse("select * from OrderDetails d where d.Quantity > 1 and d.Remark = 'x'");
    Select(adviser->lstNewIndex, "idx_OrderDetails");
    EXPECT_EQ(Rows(adviser->lstNewIndex).value(0),
              "OrderDetails: idx_OrderDetails | NONUNIQUE INDEX | Quantity, Remark | 未作成");
    server->clearRecorded();
    adviser->actCreateExecute();
    // The script sent through the execution window uses upper-case keywords, unlike the cost
    // test's create.
    const QStringList created = Sent("CREATE INDEX");
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created[0].contains("CREATE INDEX [idx_OrderDetails]\r\nON [dbo].[OrderDetails]([Quantity], [Remark])"))
        << created[0].toStdString();
    // After creating, the statement is analysed again, which switches the plan on once more.
    EXPECT_FALSE(Sent("set showplan_all on").isEmpty()); // analysed again
}

TEST_F(IndexAdviserTest, AStoredLimitBelowOneLoadsAsOneAndATypedZeroWarns)
{
    // The second argument creates the key if it is missing.
    ASSERT_TRUE(AppRegistry->OpenKey("\\Software\\Korvane\\DVSR\\GUI\\INDEXADVISER", true));
    AppRegistry->WriteInteger("ColCount", 0);
    AppRegistry->CloseKey();
    StartAdviser();
    // A stored limit below 1 loads as 1.
    EXPECT_EQ(adviser->txtColCount->text(), "1");
    adviser->txtColCount->setText("0");
    // Calls the change handler directly, as editing would, so the typed 0 brings the warning.
    adviser->txtColCountChange();
    EXPECT_EQ(BoxTexts(),
              QStringList{"作成するインデックス列の上限数は1以上の整数で入力して下さい。"});
}
