// The data outputs of the SQL window's result frames: a workbook output that reads the data
// again runs the window's statement.
#include "sqlwindow_fixture.h"

#include "core/dvmsgbox.h"
#include "platform/excel/workbook.h"
#include "tables/fxlssql.h"
#include "tables/rdata.h"

#include "controls/dvcontrols.h"
#include "platform/dbx/rowset.h"

#include <QTemporaryDir>

TEST_F(SQLWindowTest, AWorkbookOutputThatRefreshesRunsTheStatementAgain)
{
    Rule(Rows("^select \\* from dbo\\.Regions", {"code", "name"},
              {{"001", "北海道"}, {"013", "東京"}}));
    OpenWindow();
    Run("select * from dbo.Regions");
    ASSERT_EQ(sql->fraData->cdsData->recordCount(), 2) << BoxTexts().join(" / ").toStdString();
    // The data set is closed and the recording cleared, so the one match at the Sent check can
    // only come from the output reading the data again.
    sql->fraData->cdsData->close();
    server->clearRecorded();
    QTemporaryDir out;
    const QString file = out.filePath("regions.xlsx");
    // The hook fills in the output dialog's file and presses OK; any other dialog is rejected.
    const TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto *options = dynamic_cast<TfrmXlsSQL *>(&dialog);
        if (!options)
            return int(QDialog::Rejected);
        options->txtSaveFile->setText(file);
        options->btnOkClick();
        return options->result();
    });
    sql->fraData->btnExcelClick();
    EXPECT_EQ(Sent("^select \\* from dbo\\.Regions").size(), 1);
    EXPECT_EQ(BoxTexts().last(), "ファイルに出力しました。");
    excel::Workbook book(file);
    // The first record sits in row 2 and the second in row 3, each with its code in column 1 and
    // its name in column 2.
    EXPECT_EQ(book.sheet(0).value(2, 1), excel::CellValue("001"));
    EXPECT_EQ(book.sheet(0).value(3, 2), excel::CellValue("東京"));
}
