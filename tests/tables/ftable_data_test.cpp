// The table window's data page: the SELECT from the shown columns, the row count, the condition
// grid with its sort order and the free condition, the condition history, and the page's open
// on the sample server.
#include "ftable_fixture.h"

#include "tables/rdata.h"

#include "controls/dvcontrols.h"
#include "core/dvwherehistory.h"
#include "platform/dbx/rowset.h"

#include <QTabWidget>

using fixture::Answer;
using fixture::Typed;
using W = TfrmTable;

class TableDataTest : public TableTest
{
protected:
    TfrmTable *OpenData()
    {
        TableRules(IdentityColumns(), false);
        Rule(Answer("from \\[SalesDB\\]\\.\\[dbo\\]\\.\\[T\\]",
                    {Typed({"ID int", "Name nvarchar(50)", "Memo varchar(max)",
                            "Price numeric(10,2)", "Note ntext", "RefID int"},
                           {{1, "一郎", "m", 10.5, "n", 7}, {2, "二郎", QVariant(), 3, "", 8}})}));
        OpenAt("9.00.3042.00");
        SaveWhereHistory("dbo", "T", {});
        return OpenTable();
    }
    static void Set(TfrmTable *form, int col, int row, const QString &text)
    {
        form->grdWhere->SetCells(col, row, text);
    }
};

TEST_F(TableDataTest, QueryOfConditionsSortAndFreeCondition)
{
    TfrmTable *form = OpenData();
    form->pagObject->setCurrentWidget(form->tabData);
    ASSERT_EQ(form->grdWhere->RowCount(), 7);
    EXPECT_EQ(form->grdWhere->Cells(W::wcName, 5), "Note");
    EXPECT_EQ(form->ShownColumns, QStringList({"ID", "Name", "Memo", "Price", "Note", "RefID"}));
    // The page opened its rows with the default row count.
    EXPECT_EQ(form->fraData->SQLText,
              "select top 1000 [ID], [Name], [Memo], [Price], [Note], [RefID] from "
              "[SalesDB].[dbo].[T]");
    EXPECT_EQ(form->fraData->cdsData->recordCount(), 2);

    // Row 1 sorts second and descending, row 2 first; an ntext equality is a LIKE with its
    // wildcards taken literally; both bounds give one between, one bound >=.
    Set(form, W::wcSort, 1, " 2 Desc");
    Set(form, W::wcSort, 2, "1");
    Set(form, W::wcEqual, 5, "'50%_'");
    Set(form, W::wcNotEqual, 5, "'x'");
    Set(form, W::wcLower, 4, "1");
    Set(form, W::wcUpper, 4, "5");
    Set(form, W::wcLower, 6, "3");
    Set(form, W::wcLike, 2, "N'山%'");
    form->txtRecord->setText("100");
    form->cmbWhere->SetText("Memo is null");
    EXPECT_EQ(form->GetDataQuery(),
              "select top 100 [ID], [Name], [Memo], [Price], [Note], [RefID] from "
              "[SalesDB].[dbo].[T] where [Name] like N'山%' AND [Price] between 1 AND 5 AND "
              "[Note] like '50%%%_' ESCAPE '%' AND [Note] not like 'x' ESCAPE '%' AND [RefID] >= 3  "
              "and Memo is null order by [Name],[ID] desc");
    EXPECT_EQ(form->grdWhere->Cells(W::wcSort, 1), "2 desc");
    EXPECT_EQ(form->grdWhere->Cells(W::wcSort, 2), "1");

    // Only "desc" sorts first; an empty row count reads all rows.
    for (int row = 1; row < form->grdWhere->RowCount(); ++row)
        for (int col = W::wcEqual; col <= W::wcSort; ++col)
            Set(form, col, row, "");
    Set(form, W::wcSort, 3, "desc");
    Set(form, W::wcSort, 1, "1");
    form->txtRecord->setText("");
    form->cmbWhere->SetText("");
    EXPECT_EQ(form->GetDataQuery(),
              "select [ID], [Name], [Memo], [Price], [Note], [RefID] from [SalesDB].[dbo].[T] "
              "order by [Memo] desc,[ID]");

    // A row count of 0 refuses before anything is sent.
    form->txtRecord->setText("0");
    boxes.clear();
    EXPECT_THROW(form->GetDataQuery(), EAbort);
    EXPECT_EQ(boxes, QStringList{"表示件数には1以上の整数を入力して下さい。"});
    form->txtRecord->setText("");
}

TEST_F(TableDataTest, ConditionsSurviveReloadsQuotedAndTheHistoryKeepsTwentyEntries)
{
    TfrmTable *form = OpenData();
    form->pagObject->setCurrentWidget(form->tabData);
    Set(form, W::wcEqual, 1, "5");
    Set(form, W::wcLike, 2, "'a%'");
    Set(form, W::wcSort, 2, "1");
    form->ShownColumns = {"Name", "ID"};
    for (int i = 0; i < 22; ++i) {
        form->cmbWhere->SetText(QString("ID > %1").arg(i % 21));
        form->Reload(form);
    }
    // A number typed as a condition is quoted at the next load; a quoted one stays.
    EXPECT_EQ(form->grdWhere->Cells(W::wcEqual, 1), "'5'");
    EXPECT_EQ(form->grdWhere->Cells(W::wcLike, 2), "'a%'");
    EXPECT_EQ(form->fraData->SQLText,
              "select top 1000 [Name], [ID] from [SalesDB].[dbo].[T] where [ID] = '5' AND "
              "[Name] like 'a%'  and ID > 0 order by [Name]");
    // The newest first, a repeated condition moved to the top, at most 20 kept in the file.
    QStringList history;
    LoadWhereHistory("dbo", "T", history);
    ASSERT_EQ(history.size(), 20);
    EXPECT_EQ(history.at(0), "ID > 0");
    EXPECT_EQ(history.at(1), "ID > 20");
    EXPECT_EQ(history.at(19), "ID > 2");
    EXPECT_EQ(form->cmbWhere->itemText(0), "ID > 0");

    // A new window of the table lists the history in its free condition.
    form->SetChanged(false);
    form->actExit->trigger();
    ProcessDeletes();
    TfrmTable *again = OpenTable();
    ASSERT_GE(again->cmbWhere->count(), 20);
    EXPECT_EQ(again->cmbWhere->itemText(0), "ID > 0");
}
