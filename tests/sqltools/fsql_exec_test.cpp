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

const QString kUse = QStringLiteral("use [SalesDB]\r\n");

} // namespace

class SQLExecTest : public SQLWindowTest
{
};

TEST_F(SQLExecTest, GoLinesSplitTheTextIntoStatementsEachOnItsOwnPage)
{
    Rule(Rows("^SELECT a FROM t1", {"a"}, {{"東京"}, {"大阪"}}));
    Rule(Rows("^SELECT b FROM t2", {"b"}, {{"x"}}));
    OpenWindow();
    Run("SELECT a FROM t1\nGO\nSELECT b FROM t2\n go ");

    EXPECT_EQ(Sent(), (QStringList{kUse, "SELECT a FROM t1\r\n", "SELECT b FROM t2\r\n"}));
    EXPECT_EQ(Tabs(), (QStringList{"結果", "結果2"}));
    EXPECT_EQ(sql->fraData->cdsData->recordCount(), 2);
    EXPECT_EQ(sql->fraData->cdsData->textAt(0, 0), "東京");
    auto *second = sql->pagData->widget(1)->findChild<TfraData *>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->cdsData->textAt(0, 0), "x");
    EXPECT_EQ(sql->ResultFrameCount, 2);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(frmMain->StatusText().startsWith("処理時間："));

    // The next run frees the pages of the last one.
    Run("SELECT a FROM t1");
    EXPECT_EQ(Tabs(), (QStringList{"結果"}));
}
