#include "dvselection.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvlistview.h"
#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QList<TSelectedObject> CopySelectedObjects(TfrmObject *browser)
{
    QList<TSelectedObject> objects;
    if (!browser || !browser->lstObject)
        return objects;
    for (const TdvListItem *item : browser->lstObject->SelectedInOrder()) {
        TSelectedObject object;
        object.Name = item->Caption();
        object.TypeCode = uint8_t(qMax(0, item->ImageIndex()));
        object.Database = item->SubItem(0);
        object.Schema = item->SubItem(1);
        object.TypeText = item->SubItem(2);
        objects << object;
    }
    return objects;
}

QString AskExcelFileName(QWidget *parent, const QString &baseName)
{
    QFileDialog dialog(parent, QStringLiteral("名前を付けて保存"));
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    const QStringList parts = (ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*")).split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i];
    dialog.setNameFilters(filters);
    dialog.setDirectory(AppOption.ExcelDir);
    dialog.selectFile(QFileInfo(UniqueFileName(
                                    QDir(AppOption.ExcelDir).filePath(baseName + AppOption.ExcelExt)))
                          .fileName());
    dialog.setSizeGripEnabled(true);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void RememberExcelFolder(const QString &fileName)
{
    AppOption.ExcelDir = QFileInfo(fileName).absolutePath();
}

QString OneLineCell(const QString &text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

bool AskPasteSeparator(QString &separator)
{
    bool comma = AppOption.PasteColumn == 1;
    if (AppOption.PasteDialog
        && MessageDlgWithChecks(QStringLiteral("結果をクリップボードにコピーしますか？"),
                                MB_ICONQUESTION | MB_YESNO,
                                {{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"),
                                  &comma}})
               != IDYES)
        return false;
    AppOption.PasteColumn = comma ? 1 : 0;
    separator = comma ? QStringLiteral(",") : QStringLiteral("\t");
    return true;
}

void CopyRowsToClipboard(const QList<QStringList> &rows, const QString &separator)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    QString text;
    {
        TdvEscapeWatch escape;
        for (int r = 0; r < rows.size(); ++r) {
            if (frmMain)
                frmMain->ShowProgress(r + 1, int(rows.size()));
            QStringList cells;
            for (const QString &cell : rows.at(r))
                cells << OneLineCell(cell);
            text += cells.join(separator) + QStringLiteral("\r\n");
            if (EscapePressed())
                break;
        }
    }
    clipboard->setText(text);
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
    if (frmMain)
        frmMain->ShowObjectCount();
}
