// The outputs of the table access matrix: a workbook of six columns under their captions, and
// the clipboard without them.
#include "fsqlcrud.h"

#include "controls/dvlistview.h"
#include "mainwin/dvlistoutput.h"

QList<QStringList> TfrmSQLCRUD::OutputRows() const
{
    QList<QStringList> rows{{QStringLiteral("テーブル名"), QStringLiteral("C"), QStringLiteral("R"),
                             QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("SQL")}};
    for (int row = 0; row < lstCRUD->Count(); ++row) {
        const TdvListItem *item = lstCRUD->Item(row);
        QStringList cells{item->Caption()};
        for (int k = 0; k < 5; ++k)
            cells << item->SubItem(k);
        rows << cells;
    }
    return rows;
}

void TfrmSQLCRUD::actExcelExecute()
{
    ExcelListOutput(this, QStringLiteral("TBLACCESS"), OutputRows());
}

void TfrmSQLCRUD::actCopyExecute()
{
    ClipboardListOutput(OutputRows(), 1);
}
