// The plan frame: the cost and share texts, the object column, the tree built from SHOWPLAN_ALL
// rows (parents, the root from the first shown row, rows left out), the SET statements around
// the plan on every path, and the copy as indented text.
#include "frames_fixture.h"

#include "controls/dvtreeview.h"
#include "core/dvglobals.h"
#include "platform/exceptions.h"
#include "platform/excel/workbook.h"
#include "tables/rexplan.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QTemporaryDir>

#include <functional>

namespace {

// Column order of a SHOWPLAN_ALL result as the fake server returns it. PlanRow fills values by
// position in this list, so reordering it shifts every value of every row.
const QStringList kColumns = {"StmtText", "StmtId",     "NodeId",     "Parent",
                              "PhysicalOp", "LogicalOp", "Argument",   "DefinedValues",
                              "EstimateRows", "EstimateIO", "EstimateCPU", "AvgRowSize",
                              "TotalSubtreeCost", "OutputList", "Warnings", "Type"};

// One SHOWPLAN_ALL row: StmtText, NodeId, Parent, PhysicalOp, Argument, EstimateRows,
// AvgRowSize, TotalSubtreeCost, Type.
QVariantList PlanRow(const QString &stmt, const QString &node, const QString &parent,
                     const QString &op, const QString &argument, const QString &rows,
                     const QString &size, const QString &cost, const QString &type)
{
    // Empty text becomes a null variant, so an empty operator, argument, row count, size or cost
    // reaches the frame as NULL rather than as an empty string.
    const auto value = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    // Values follow the kColumns order. StmtId is always "1", PhysicalOp and LogicalOp both take
    // op, and DefinedValues, EstimateIO, EstimateCPU, OutputList and Warnings stay null.
    return {stmt,         "1",     node,        parent,      value(op), value(op), value(argument),
            {},           value(rows), {},        {},          value(size), value(cost), {},
            {},           type};
}

// Wraps the rows in one result set with the SHOWPLAN_ALL columns and sets the rule's showplan
// flag.
sample::Rule PlanRule(const QString &pattern, const QList<QVariantList> &rows)
{
    sample::Rule rule = fixture::Answer(pattern, {fixture::Rows(kColumns, rows)});
    rule.showplan = true;
    return rule;
}

} // namespace

TEST(PlanTexts, CostsAreRoundedToSixDecimalsWithoutExponent)
{
    const struct
    {
        const char *total;
        const char *text;
    } cases[] = {
        {"", "0"},           {"0.0000004", "0"},     {"0.000003", "0.000003"},
        {"0.0000031", "0.000003"}, {"0.00000951", "0.00001"}, {"0.0032908", "0.003291"},
        {"12.5", "12.5"},    {"1E-05", "0.00001"},   {"0.1186421", "0.118642"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfraExplan::CostText(c.total), QString::fromUtf8(c.text)) << c.total;
    // ShareText takes a cost and the total. A zero total gives "0%". 1 of 3 is 33.33%, shown to
    // one decimal as "33.3%".
    EXPECT_EQ(TfraExplan::ShareText(0.5, 0), "0%");
    EXPECT_EQ(TfraExplan::ShareText(0.003291, 0.003291), "100%");
    EXPECT_EQ(TfraExplan::ShareText(1, 3), "33.3%");
}

TEST(PlanTexts, TheObjectOfAScanOrSeekComesFromItsArgument)
{
    // For a scan or seek the object is the OBJECT:(...) bracket without its prefix, ending before
    // ", WHERE". A Constant Scan keeps its VALUES:(...) text with the prefix, and a Hash Match
    // gets no object.
    EXPECT_EQ(TfraExplan::ObjectText(
                  "Clustered Index Scan",
                  "OBJECT:([SalesDB].[dbo].[Customers].[PK_Customers]), WHERE:([City]=[@1])"),
              "([SalesDB].[dbo].[Customers].[PK_Customers])");
    EXPECT_EQ(TfraExplan::ObjectText("Constant Scan", "VALUES:(((1))), x"), "VALUES:(((1)))");
    EXPECT_EQ(TfraExplan::ObjectText("Index Seek", "OBJECT:([a].[b])"), "([a].[b])");
    EXPECT_EQ(TfraExplan::ObjectText("Hash Match", "HASH:([a]), RESIDUAL:(x)"), "");
}

class PlanFrameTest : public FramesTest
{
protected:
    // Hosts the frame and points both its data query and its plan query at the window's
    // connection, so Execute reaches the fake server.
    TfraExplan *Frame()
    {
        auto *host = Host(47);
        auto *frame = new TfraExplan(host);
        frame->qryData->setConnection(window->DataModule->Connection);
        frame->qryPlan->setConnection(window->DataModule->Connection);
        return frame;
    }

    // Flattens the tree depth-first into lines, with one '>' per level before the first column's
    // text, so a whole tree compares as a single string list.
    static QStringList Tree(const TdvTreeView *tree)
    {
        QStringList lines;
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int level) {
            lines << QString(level, u'>') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), level + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return lines;
    }
};

// The USE DATABASE row is left out, and the SELECT row, the first shown row, becomes the root
// "SELECT STATEMENT". Row 5 has no operator and is expected to be absent from the tree.
TEST_F(PlanFrameTest, TheTreeFollowsTheParentsOfTheShownRows)
{
    Rule(PlanRule("^select \\* from o join c", {
        PlanRow("use x", "0", "0", "", "", "", "", "", "USE DATABASE"),
        PlanRow("select * from o join c", "1", "0", "", "", "10", "", "0.1186421", "SELECT"),
        PlanRow("|--Hash", "2", "1", "Hash Match", "HASH:([c].[id])", "10", "219", "0.1186421", "PLAN_ROW"),
        PlanRow("|--Scan c", "3", "2", "Clustered Index Scan", "OBJECT:([db].[dbo].[c].[PK]) AS [c]", "8", "153", "0.0032908", "PLAN_ROW"),
        PlanRow("|--Scan o", "4", "2", "Table Scan", "OBJECT:([db].[dbo].[o])", "10", "74", "0.053457", "PLAN_ROW"),
        PlanRow("hidden", "5", "4", "", "", "", "", "", "PLAN_ROW"),
    }));
    // Only the on statement has a rule here, yet the Sent check below still expects the off
    // statement after the plan.
    Rule(fixture::Done("^\\s*set showplan_all on\\s*$"));
    OpenAt("9.00.3042.00");
    TfraExplan *frame = Frame();
    // The trailing CRLF stays in the text sent to the server, as the Sent list below shows.
    frame->SetSQL("select * from o join c\r\n");
    frame->Execute();
    EXPECT_EQ(Tree(frame->lstPlan), (QStringList{"SELECT STATEMENT", ">Hash Match",
                                                 ">>Clustered Index Scan", ">>Table Scan"}));
    const TdvTreeNode *scan = frame->lstPlan->TopNode(0)->ChildNode(0)->ChildNode(1);
    // The Table Scan's sub-items are object, rows, size, cost, share and node id. Its share is
    // 0.053457 / 0.1186421 = 45.06%, shown as "45.1%".
    EXPECT_EQ(scan->SubItems(), (QStringList{"([db].[dbo].[o])", "10", "74", "0.053457", "45.1%", "4"}));
    EXPECT_EQ(scan->foreground(0).color(), QColor(Qt::red));
    EXPECT_NE(frame->lstPlan->TopNode(0)->ChildNode(0)->ChildNode(0)->foreground(0).color(),
              QColor(Qt::red));
    // The plan statement is sent between the on and off SET statements, in that order.
    EXPECT_EQ(Sent(), (QStringList{"set showplan_all on", "select * from o join c\r\n",
                                   "set showplan_all off"}));

    // The copy: two blanks per level and "┗" before a node below the root, tab-separated.
    AppOption.PasteDialog = false;
    AppOption.PasteColumn = 0;
    // With the paste dialog off and column 0, the copy goes straight to the clipboard. The lines
    // are split on CRLF.
    frame->btnCopyClick();
    const QStringList lines = QApplication::clipboard()->text().split("\r\n");
    // The root has no object and no size. Its cost of 0.1186421 rounds to 0.118642, and its share
    // is 100%.
    EXPECT_EQ(lines.value(0), "SELECT STATEMENT\t\t10\t\t0.118642\t100%");
    // The index scan is two levels deep, so it gets four blanks and "┗". Its cost of 0.0032908
    // shows as 0.003291, and its share of 0.0032908 / 0.1186421 = 2.77% shows as "2.8%".
    EXPECT_EQ(lines.value(2), "    ┗Clustered Index Scan\t([db].[dbo].[c].[PK]) AS [c]\t8\t153\t0.003291\t2.8%");
    EXPECT_EQ(boxes.last(), "クリップボードに出力しました。");

    // The workbook: the header texts in row 1, a row per node below, indented as the copy.
    QTemporaryDir dir;
    AppOption.ExcelDir = dir.path();
    AppOption.ExcelExt = ".xlsx";
    const QString file = dir.filePath("sub/EXECUTEPLAN.xlsx");
    // Answers the save dialog in place of a user: it chooses a file in a subfolder and returns
    // Accepted. A dialog of any other type fails the test.
    TScopedModalDialogHook save([&](QDialog &dialog) {
        auto *files = dynamic_cast<QFileDialog *>(&dialog);
        EXPECT_NE(files, nullptr);
        if (files)
            files->selectFile(file);
        return int(QDialog::Accepted);
    });
    frame->btnExcelClick();
    EXPECT_EQ(boxes.last(), "ファイルに出力しました。");
    // After the save, ExcelDir is expected to follow the folder of the chosen file.
    EXPECT_EQ(AppOption.ExcelDir, dir.filePath("sub"));
    // Reads the saved workbook back. value(row, col) counts from 1, so row 1 holds the headers,
    // row 2 the root, row 4 the index scan and row 5 the table scan.
    excel::Workbook book(file);
    const excel::Worksheet &sheet = book.activeSheet();
    EXPECT_EQ(sheet.value(1, 2).toString(), "オブジェクト");
    EXPECT_EQ(sheet.value(1, 6).toString(), "COST(%)");
    EXPECT_EQ(sheet.value(2, 1).toString(), "SELECT STATEMENT");
    EXPECT_EQ(sheet.value(4, 1).toString(), "    ┗Clustered Index Scan");
    EXPECT_EQ(sheet.value(5, 2).toString(), "([db].[dbo].[o])");
    EXPECT_EQ(sheet.value(5, 6).toString(), "45.1%");
}

// A failing plan statement (error 208) surfaces as Exception, yet the off statement is still sent
// and the tree stays empty.
TEST_F(PlanFrameTest, ShowplanIsSwitchedOffAfterAFailingPlanAndAfterARefusal)
{
    Rule(fixture::Fails("^select broken", 208, "オブジェクト名 'broken' が無効です。"));
    Rule(fixture::Done("^\\s*set showplan_all on\\s*$"));
    OpenAt("9.00.3042.00");
    TfraExplan *frame = Frame();
    frame->SetSQL("select broken");
    EXPECT_THROW(frame->Execute(), Exception);
    EXPECT_EQ(Sent(), (QStringList{"set showplan_all on", "select broken\r\n", "set showplan_all off"}));
    EXPECT_EQ(frame->lstPlan->topLevelItemCount(), 0);
}

// When the on statement itself fails, Execute does not throw. It shows exactly one message box,
// skips the plan statement and still sends the off statement.
TEST_F(PlanFrameTest, ARefusedShowplanSaysThePlanIsNotAvailable)
{
    Rule(fixture::Fails("^\\s*set showplan_all on", 262, "SHOWPLAN permission denied"));
    OpenAt("9.00.3042.00");
    TfraExplan *frame = Frame();
    frame->SetSQL("select 1");
    frame->Execute();
    EXPECT_EQ(boxes, QStringList{"実行計画を使用できません。"});
    EXPECT_EQ(Sent(), (QStringList{"set showplan_all on", "set showplan_all off"}));
}

// The rule only matches when the sent text carries N'x' in place of :a, so a single tree root
// shows the bound value reached the plan query.
TEST_F(PlanFrameTest, BindValuesReachThePlanAndCreateTextsHaveNoParameters)
{
    Rule(PlanRule("^select \\* from t where a = N'x'", {
        PlanRow("select", "1", "0", "", "", "1", "", "0.01", "SELECT"),
    }));
    Rule(fixture::Done("^\\s*set showplan_all on\\s*$"));
    OpenAt("9.00.3042.00");
    TfraExplan *frame = Frame();
    frame->SetSQL("select * from t where a = :a");
    ASSERT_EQ(frame->qryData->params().count(), 1);
    frame->qryData->param(0).setAsString("x");
    frame->Execute();
    EXPECT_EQ(frame->lstPlan->topLevelItemCount(), 1);
    // CREATE texts take no parameters, even with ':a' in a literal, or after a comment line and
    // leading blanks.
    frame->SetSQL("CREATE VIEW v AS SELECT ':a' AS x, 1 AS :b");
    EXPECT_EQ(frame->qryData->params().count(), 0);
    frame->SetSQL("-- the view\r\n  create view v as select 1 as :b");
    EXPECT_EQ(frame->qryData->params().count(), 0);
}
