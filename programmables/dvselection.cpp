#include "dvselection.h"

#include "dvframe.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvgrid.h"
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
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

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

// ---- The base of the tool windows -------------------------------------------------------------

TdvSelectionForm::TdvSelectionForm(TfrmObject *owner)
    : TdvForm(owner)
    , m_objects(CopySelectedObjects(owner))
{}

void TdvSelectionForm::CreateOutputCommands(const QString &outputCaption,
                                            const QString &refreshHint, const QString &what)
{
    actRefresh = dvframe::CreateAction(this, "actRefresh", QStringLiteral("最新(&R)"),
                                       QStringLiteral("最新|") + refreshHint, 16);
    actOutput = dvframe::CreateAction(this, "actOutput", outputCaption,
                                      QStringLiteral("出力|表の結果を外部に出力します。"), 36);
    actExcel = dvframe::CreateAction(this, "actExcel", QStringLiteral("Excel出力(&E)"),
                                     QStringLiteral("Excel出力|") + what
                                         + QStringLiteral("をExcelに出力します。"),
                                     44);
    actCopy = dvframe::CreateAction(this, "actCopy", QStringLiteral("クリップボード出力(&C)"),
                                    QStringLiteral("クリップボード出力|") + what
                                        + QStringLiteral("をクリップボードに出力します。"),
                                    21);
    actExit = dvframe::CreateAction(this, "actExit", QStringLiteral("終了(&X)"),
                                    QStringLiteral("終了|画面を閉じます。"), 42);
    dvframe::SetGuardedHandler(actRefresh, [this] { Reload(actRefresh); });
    dvframe::SetGuardedHandler(actOutput, [this] { actOutputExecute(); });
    dvframe::SetGuardedHandler(actExcel, [this] { actExcelExecute(); });
    dvframe::SetGuardedHandler(actCopy, [this] { actCopyExecute(); });
    dvframe::SetGuardedHandler(actExit, [this] { actExitExecute(); });

    tolCmd = CreateCommandBar();
    btnRefresh = AddCommandButton(tolCmd, "btnRefresh", actRefresh);
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    btnOutput = AddCommandButton(tolCmd, "btnOutput", actOutput);
    btnOutput->setMenu(popOutput);
    btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
    btnExit = AddCommandButton(tolCmd, "btnExit", actExit);
}

void TdvSelectionForm::Open(int clientWidth, int clientHeight, uint8_t icon)
{
    try {
        PlaceInMainWindow(clientWidth, clientHeight);
        Setup();
        CreateTaskButton();
        UpdateIcon(icon);
        Reload(nullptr);
    } catch (...) {
        Discard();
        throw;
    }
    ShowInFront();
}

void TdvSelectionForm::actOutputExecute()
{
    popOutput->popup(btnOutput->mapToGlobal(QPoint(0, btnOutput->height())));
}

void TdvSelectionForm::ExcelOutput(const QString &baseName, const QString &doneText)
{
    struct Count
    {
        ~Count()
        {
            if (frmMain)
                frmMain->ShowObjectCount();
        }
    } count;
    const QString fileName = AskExcelFileName(this, baseName);
    if (fileName.isEmpty())
        return;
    WriteWorkbook(fileName);
    ShowMessageBox(doneText, MB_OK | MB_ICONINFORMATION);
    RememberExcelFolder(fileName);
}

void TdvSelectionForm::actExitExecute()
{
    Frame()->close();
}

QList<QStringList> TdvSelectionForm::GridRows(const TdvStringGrid *grid)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid->RowCount(); ++r)
        rows << grid->Rows(r);
    return rows;
}
