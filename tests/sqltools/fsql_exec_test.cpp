// The execute command of the SQL window against the sample server: the statements that reach
// the server (as typed), the result pages, statements without a result set, bind variables,
// errors with the continue box and the marked lines, and the plan mode.
#include "sqlwindow_fixture.h"

#include "controls/dvgrid.h"
#include "controls/dvtreeview.h"
#include "mainwin/fmain.h"
#include "tables/rdata.h"
#include "tables/rexplan.h"

#include <QToolButton>

namespace {

// Each run sends this first, and the window's database is framed in brackets with CRLF, so every
// Sent() list below starts with it; after a switch to HRDB it reads "use [HRDB]".
const QString kUse = QStringLiteral("use [SalesDB]\r\n");

} // namespace

class SQLExecTest : public SQLWindowTest
{
};

// A GO line, in any case and with blanks around it, ends a statement and is never sent itself;
// each result set gets its own page, named 結果, then 結果2.
TEST_F(SQLExecTest, GoLinesSplitTheTextIntoStatementsEachOnItsOwnPage)
{
    // Rules answer by regular expression on the start of the sent text; t1 yields two rows, which
    // is why the first page counts 2.
    Rule(Rows("^SELECT a FROM t1", {"a"}, {{"東京"}, {"大阪"}}));
    Rule(Rows("^SELECT b FROM t2", {"b"}, {{"x"}}));
    OpenWindow();
    // The final " go " line, with blanks on both sides, still counts as a separator and adds no
    // empty statement.
    Run("SELECT a FROM t1\nGO\nSELECT b FROM t2\n go ");

    // The LF line ends typed in the editor reach the server as CRLF, and every statement ends with
    // one.
    EXPECT_EQ(Sent(), (QStringList{kUse, "SELECT a FROM t1\r\n", "SELECT b FROM t2\r\n"}));
    EXPECT_EQ(Tabs(), (QStringList{"結果", "結果2"}));
    EXPECT_EQ(sql->fraData->cdsData->recordCount(), 2);
    EXPECT_EQ(sql->fraData->cdsData->textAt(0, 0), "東京");
    // fraData shows the first page only, so the second page's frame is searched for under its tab
    // widget.
    auto *second = sql->pagData->widget(1)->findChild<TfraData *>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->cdsData->textAt(0, 0), "x");
    // The count is of statements run, not of pages: the test below reaches 3 with only two pages.
    EXPECT_EQ(sql->ResultFrameCount, 2);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(frmMain->StatusText().startsWith("処理時間："));

    // The next run frees the pages of the last one.
    Run("SELECT a FROM t1");
    // A new run starts again from a single page, even though the previous one left two.
    EXPECT_EQ(Tabs(), (QStringList{"結果"}));
}

// A GO followed by a count does not split the text: it stays inside the sent statement, as "go
// 5\r\n".
TEST_F(SQLExecTest, GoWithACountAndTheStatementsIndentationReachTheServerAsTyped)
{
    // The pattern demands leading blanks, so it only matches if the statement's indentation
    // survives.
    Rule(Count("^\\s+update t set a = 1", 1));
    Rule(Rows("^SELECT '  first", {"s"}, {{"x"}}));
    OpenWindow();
    // The REM line and the blank lines are dropped, while the trailing "--" comment is kept.
    Run("REM the first lines\n\n    update t set a = 1 -- one row\ngo 5\n\n");
    EXPECT_EQ(Sent(), (QStringList{kUse, "    update t set a = 1 -- one row\r\ngo 5\r\n"}));

    // A string literal over several lines keeps its blanks.
    server->clearRecorded();
    // The literal's inner LF becomes CRLF, but the blanks at both ends of each of its lines stay.
    Run("SELECT '  first  \n    second  '");
    EXPECT_EQ(Sent(), (QStringList{kUse, "SELECT '  first  \r\n    second  '\r\n"}));
}

TEST_F(SQLExecTest, AStatementWithoutResultSetSaysSoAndTakesNoPage)
{
    Rule(Rows("^SELECT a FROM t1", {"a"}, {{"1"}}));
    // A count answer has no result set; 3 is the number of rows the rule reports.
    Rule(Count("^UPDATE t SET", 3));
    Rule(Rows("^SELECT b FROM t2", {"b"}, {{"2"}}));
    OpenWindow();
    Run("SELECT a FROM t1\ngo\nUPDATE t SET a = 1\ngo\nSELECT b FROM t2");

    // Only the UPDATE brings up a box; the two SELECTs show their results without one.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, " SQLを実行しました。");
    EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONINFORMATION);
    // The check box ("do not show later result dialogs") is offered because statements still
    // follow the UPDATE.
    EXPECT_EQ(boxes[0].Checks, QStringList{"以降の結果ダイアログを表示しない"});
    EXPECT_EQ(Tabs(), (QStringList{"結果", "結果2"}));
    EXPECT_EQ(sql->pagData->widget(1)->findChild<TfraData *>()->cdsData->textAt(0, 0), "2");
    // Three statements ran, but the UPDATE took no page, so only two tabs exist.
    EXPECT_EQ(sql->ResultFrameCount, 3);

    // Two in a row: twice, unless the box is ticked the first time; the last one carries no
    // box since nothing follows it.
    boxes.clear();
    // Without the box ticked each UPDATE shows its own box, and the last one has no check box.
    Run("UPDATE t SET a = 1\ngo\nUPDATE t SET a = 2");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].Checks.isEmpty());
    boxes.clear();
    // With tick naming that check box, the first box is answered ticked, so the second UPDATE
    // shows none.
    tick = {"以降の結果ダイアログを表示しない"};
    Run("UPDATE t SET a = 1\ngo\nUPDATE t SET a = 2\ngo\nSELECT a FROM t1");
    EXPECT_EQ(boxes.size(), 1);
    // The first page stayed free for the SELECT.
    EXPECT_EQ(Tabs(), (QStringList{"結果"}));
    // The SELECT after the two UPDATEs lands on the first page, since neither UPDATE used it.
    EXPECT_EQ(sql->fraData->cdsData->textAt(0, 0), "1");
}

TEST_F(SQLExecTest, CommentsAloneRunNothing)
{
    OpenWindow();
    // Line comments, a block comment and GO make up the whole text, so after the "use" there is
    // nothing to send, no frame and no box.
    Run("-- nothing here\n/* nor\n here */\ngo\n\n");
    EXPECT_EQ(Sent(), QStringList{kUse});
    EXPECT_EQ(sql->ResultFrameCount, 0);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SQLExecTest, BindVariablesAreAskedForThenSent)
{
    // :p appears twice and takes the same value both times, as an N'' literal; the unset :q
    // becomes N''.
    Rule(Rows("^SELECT \\* FROM t WHERE a = N'東京' AND b = N'' AND c = N'東京'", {"a"}, {{"1"}}));
    OpenWindow();
    const QString text = "SELECT * FROM t WHERE a = :p AND b = :q AND c = :p";
    // The first run finds parameters, so it stops after the "use" and asks for their values.
    Run(text);
    EXPECT_EQ(Sent(), QStringList{kUse});
    EXPECT_TRUE(sql->grdParam->isVisible() || !sql->grdParam->isHidden());
    // Three rows are the header plus p and q: a name used twice gets one row.
    EXPECT_EQ(sql->grdParam->RowCount(), 3);
    EXPECT_EQ(sql->grdParam->Cols(0), (QStringList{"バインド変数名", "p", "q"}));
    EXPECT_EQ(sql->grdParam->Cells(1, 1), "");
    // The status line asks the user to enter the bind variable values.
    EXPECT_EQ(frmMain->StatusText(), "バインド変数値を入力して下さい。");
    EXPECT_TRUE(boxes.isEmpty());

    sql->grdParam->SetCells(1, 1, "東京");
    sql->actExecExecute(nullptr);
    // The server was not cleared, so mid(2) skips the "use" of each of the two runs.
    EXPECT_EQ(Sent().mid(2),
              QStringList{"SELECT * FROM t WHERE a = N'東京' AND b = N'' AND c = N'東京'\r\n"});
    EXPECT_EQ(sql->fraData->cdsData->recordCount(), 1);

    // Other names: asked again, the changed row's value emptied.
    server->clearRecorded();
    // p keeps its entered value; the row whose name changed from q to r is emptied.
    Run("SELECT * FROM t WHERE a = :p AND b = :r");
    EXPECT_EQ(Sent(), QStringList{kUse});
    EXPECT_EQ(sql->grdParam->Cells(1, 1), "東京");
    EXPECT_EQ(sql->grdParam->Cells(0, 2), "r");
    EXPECT_EQ(sql->grdParam->Cells(1, 2), "");

    // Without parameters the grid goes.
    Run("SELECT * FROM t WHERE a = N'東京' AND b = N'' AND c = N'東京'");
    // A statement with no colon names hides the grid again.
    EXPECT_TRUE(sql->grdParam->isHidden());
}

TEST_F(SQLExecTest, ACreateStatementsColonsAreNoParameters)
{
    // A count of 0 still ends in the "executed" box shown below.
    Rule(Count("CREATE PROCEDURE", 0));
    OpenWindow();
    // Inside a CREATE statement neither ':x' in quotes nor :y outside them is taken as a
    // parameter; the text is sent whole, leading blanks included.
    const QString text = "  CREATE PROCEDURE dbo.p AS\n    SELECT ':x' AS a, 1 AS :y\n";
    Run(text);
    EXPECT_EQ(Sent(), (QStringList{kUse, "  CREATE PROCEDURE dbo.p AS\r\n    SELECT ':x' AS a, 1 AS :y\r\n"}));
    EXPECT_TRUE(sql->grdParam->isHidden());
    EXPECT_EQ(BoxTexts(), QStringList{" SQLを実行しました。"});
}

TEST_F(SQLExecTest, AnErrorMarksItsLinesAndStopsUnlessTheUserGoesOn)
{
    Rule(Rows("^SELECT 1", {"a"}, {{"1"}}));
    // The rule answers with error number 207 and its message text.
    Rule(Error("^SELECT bad", 207, "列名 'bad' が無効です。"));
    Rule(Rows("^SELECT 3", {"c"}, {{"3"}}));
    OpenWindow();
    const QString text = "SELECT 1\ngo\nSELECT bad\n  FROM t\ngo\nSELECT 3";
    Run(text);
    // The failing statement is sent with both of its lines, and the third is never sent.
    EXPECT_EQ(Sent(), (QStringList{kUse, "SELECT 1\r\n", "SELECT bad\r\n  FROM t\r\n"}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].Text.contains("列名 'bad' が無効です。"));
    EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONWARNING);
    // The warning box offers "continue processing" as its check box.
    EXPECT_EQ(boxes[0].Checks, QStringList{"処理を続行する"});
    int fromLine, fromIndex, toLine, toIndex;
    sql->txtSQL->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    EXPECT_EQ(fromLine, 2);
    EXPECT_TRUE(toLine == 4 || (toLine == 5 && toIndex == 0)) << toLine;
    EXPECT_EQ(Tabs(), QStringList{"結果"}); // the first result stays

    // With the box ticked the third statement runs; its result takes the next page.
    server->clearRecorded();
    boxes.clear();
    // Ticking continue lets SELECT 3 run after the error.
    tick = {"処理を続行する"};
    Run(text);
    EXPECT_EQ(Sent().last(), "SELECT 3\r\n");
    // The failed statement takes no page, so SELECT 3 fills 結果2.
    EXPECT_EQ(Tabs(), (QStringList{"結果", "結果2"}));
}

TEST_F(SQLExecTest, OnlyTheSelectionRunsAndStaysSelectedAfterAnError)
{
    Rule(Error("^SELECT bad", 207, "列名 'bad' が無効です。"));
    OpenWindow();
    sql->txtSQL->setText("SELECT 1\nSELECT bad\nSELECT 3");
    sql->txtSQL->setSelection(1, 0, 1, 10);
    sql->actExecExecute(nullptr);
    EXPECT_EQ(Sent(), (QStringList{kUse, "SELECT bad\r\n"}));
    int fromLine, fromIndex, toLine, toIndex;
    sql->txtSQL->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    // After the error the user's own selection is left unchanged and is not replaced by the marked
    // lines.
    EXPECT_EQ(QList<int>({fromLine, fromIndex, toLine, toIndex}), QList<int>({1, 0, 1, 10}));
}

TEST_F(SQLExecTest, PlanModeShowsThePlanOfTheFirstStatementAndAlwaysSwitchesShowplanOff)
{
    // The rule is built by hand because its answer carries the sixteen SHOWPLAN_ALL columns.
    sample::Rule plan;
    plan.pattern = "^SELECT a FROM t1\\s*$";
    plan.showplan = true;
    sample::ResultSet rows;
    for (const char *name : {"StmtText", "StmtId", "NodeId", "Parent", "PhysicalOp", "LogicalOp",
                             "Argument", "DefinedValues", "EstimateRows", "EstimateIO",
                             "EstimateCPU", "AvgRowSize", "TotalSubtreeCost", "OutputList",
                             "Warnings", "Type"})
        rows.columns << sample::Column{name, "nvarchar(200)"};
    // Two rows: the statement (Parent 0) and the scan under it (NodeId 2, Parent 1).
    rows.rows = {
        {"SELECT a FROM t1", "1", "1", "0", {}, {}, {}, {}, "8", {}, {}, {}, "0.0032908", {}, {}, "SELECT"},
        {"|--Table Scan", "1", "2", "1", "Table Scan", "Table Scan",
         "OBJECT:([SalesDB].[dbo].[t1]), WHERE:(x)", {}, "8", "0.003", "0.0001", "11",
         "0.0032908", {}, {}, "PLAN_ROW"},
    };
    sample::Answer answer;
    answer.resultSets = {rows};
    plan.answers = {answer};
    Rule(plan);
    // The rule answers "set showplan_all on" without a result set.
    Rule(fixture::Done("^\\s*set showplan_all on\\s*$"));
    OpenWindow();
    sql->btnExplan->setChecked(true);
    sql->btnExplanClick();
    // In plan mode the result pages are hidden.
    EXPECT_TRUE(sql->pagData->isHidden());
    Run("SELECT a FROM t1; SELECT b FROM t2\n/\nSELECT c");
    // Only the text up to the first ";" is sent, between showplan on and showplan off.
    EXPECT_EQ(Sent(), (QStringList{kUse, "set showplan_all on", "SELECT a FROM t1\r\n",
                                   "set showplan_all off"}));
    TdvTreeView *tree = sql->fraExplan->lstPlan;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->TopNode(0)->text(0), "SELECT STATEMENT");
    ASSERT_EQ(tree->TopNode(0)->childCount(), 1);
    TdvTreeNode *scan = tree->TopNode(0)->ChildNode(0);
    EXPECT_EQ(scan->text(0), "Table Scan");
    // The items are the object from Argument, EstimateRows 8, AvgRowSize 11, then TotalSubtreeCost
    // 0.0032908 rounded to six places as 0.003291, then 100% and NodeId 2.
    EXPECT_EQ(scan->SubItems(),
              (QStringList{"([SalesDB].[dbo].[t1])", "8", "11", "0.003291", "100%", "2"}));
    EXPECT_EQ(scan->foreground(0).color(), QColor(Qt::red));
    EXPECT_TRUE(frmMain->StatusText().startsWith("処理時間："));

    // A plan that fails: the error in a plain box, the lines marked, showplan off again.
    server->clearRecorded();
    // No rule matches, so the plan fails: the box is a plain error box, not the warning with
    // "continue", and the tree is emptied.
    Run("SELECT nothing");
    EXPECT_EQ(Sent().last(), "set showplan_all off");
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().Flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(SQLExecTest, F5RunsTheTextFromAnywhereInTheWindow)
{
    Rule(Rows("^SELECT 1", {"a"}, {{"1"}}));
    OpenWindow();
    sql->txtSQL->setText("SELECT 1");
    EXPECT_TRUE(sql->actExec->isEnabled());
    // actExecKey is the F5 action, separate from actExec.
    sql->actExecKey->trigger();
    EXPECT_EQ(Sent(), (QStringList{kUse, "SELECT 1\r\n"}));
    // An empty editor disables the command; F5 still runs the "use".
    sql->txtSQL->setText("");
    // An empty editor disables actExec, but the key action below still runs.
    EXPECT_FALSE(sql->actExec->isEnabled());
    server->clearRecorded();
    sql->actExecKey->trigger();
    EXPECT_EQ(Sent(), QStringList{kUse});
}

TEST(SQLStatementKinds, IsSelectStatementReadsTheFirstToken)
{
    // Each case pairs a text with whether IsSelectStatement should be true for it.
    const struct
    {
        const char *text;
        bool select;
    } cases[] = {
        {"select * from t", true}, {"  \r\n\tSELECT", true},  {"SELECT(1)", true},
        {"selectx from t", false}, {"(select 1)", false},     {"with a as (select 1) select *", false},
        {"exec p", false},         {"'select'", false},       {";select 1", false},
        {"", false},               {"Select\n*", true},       {"update t set a = 1", false},
    };
    // Only "select" as the first token, after blanks, CR, LF or tab and in any case, counts;
    // "selectx", a leading "(", quote or ";", WITH and "" are false.
    for (const auto &c : cases)
        EXPECT_EQ(IsSelectStatement(QString::fromUtf8(c.text)), c.select) << c.text;
}

TEST(SQLStatementKinds, ThePlanStatementEndsAtTheFirstSemicolonOutsideQuotesAndComments)
{
    EXPECT_EQ(PlanStatementToSend({"", "select 'a;b', [c;d] -- e;f", "  from t; select 2", "x"}),
              (QStringList{"select 'a;b', [c;d] -- e;f", "  from t"}));
    // The "rem" line after the statement is not sent.
    EXPECT_EQ(PlanStatementToSend({"select /* ; */ 1", "rem done"}), QStringList{"select /* ; */ 1"});
}
