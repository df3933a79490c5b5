// The outputs of the table access matrix: a workbook of six columns and the clipboard text.
#include "fsqlcrud.h"

#include "controls/dvlistview.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/dvworkbook.h"
#include "mainwin/fmain.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QScopeGuard>

namespace {

constexpr int kSubItems = 5;

// A line break (CR LF, or a lone CR or LF) becomes a blank.
QString OneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

void TfrmSQLCRUD::actExcelExecute()
{
    const QString proposed = UniqueFileName(
        QDir(AppOption.ExcelDir).filePath(QStringLiteral("TBLACCESS") + ExcelFileExt()));
    const QString fileName = ExcelSaveFileName(this, proposed);
    if (fileName.isEmpty())
        return;
    const auto restore = qScopeGuard([] {
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    {
        TWaitCursor wait;
        excel::Workbook book;
        excel::Worksheet &sheet = book.activeSheet();
        const char *const captions[] = {"テーブル名", "C", "R", "U", "D", "SQL"};
        for (int col = 0; col < 6; ++col)
            sheet.setValue(1, col + 1, QString::fromUtf8(captions[col]));
        for (int row = 0; row < lstCRUD->Count(); ++row) {
            const TdvListItem *item = lstCRUD->Item(row);
            sheet.setValue(row + 2, 1, TextCell(OneLine(item->Caption())));
            for (int k = 0; k < kSubItems; ++k)
                sheet.setValue(row + 2, k + 2, TextCell(OneLine(item->SubItem(k))));
        }
        SaveOutputWorkbook(book, fileName);
    }
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

QString TfrmSQLCRUD::ClipboardText(const QString &separator)
{
    QString text;
    const int count = lstCRUD->Count();
    for (int row = 0; row < count; ++row) {
        if (EscapePressed())
            break;
        if (frmMain)
            frmMain->ShowProgress(row, count);
        const TdvListItem *item = lstCRUD->Item(row);
        text += OneLine(item->Caption());
        for (int k = 0; k < kSubItems; ++k)
            text += separator + OneLine(item->SubItem(k));
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TfrmSQLCRUD::actCopyExecute()
{
    bool comma = AppOption.PasteColumn == 1;
    if (AppOption.PasteDialog) {
        const int answer = MessageDlgWithChecks(
            QStringLiteral("結果をクリップボードにコピーしますか？"), MB_ICONQUESTION | MB_YESNO,
            {{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}});
        if (answer != IDYES)
            return;
    }
    AppOption.PasteColumn = comma ? 1 : 0;
    const auto restore = qScopeGuard([] {
        if (frmMain)
            frmMain->ShowObjectCount();
    });
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    QString text;
    {
        TdvEscapeWatch watch;
        text = ClipboardText(comma ? QStringLiteral(",") : QStringLiteral("\t"));
    }
    clipboard->setText(text);
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}
