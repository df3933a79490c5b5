/*
 * Snapshots the selected object-list rows when a tool window is constructed and gives such windows
 * a command bar of refresh, exit and an output button whose drop-down holds Excel and clipboard
 * output. Open places, sets up and loads the window, discarding it if any step throws. ExcelOutput
 * asks for a file, writes the workbook, confirms it and remembers the folder. The status count is
 * refreshed on every exit.
 */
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
    // Order follows SelectedInOrder; an empty list comes back without a browser or object list.
    for (const TdvListItem *item : browser->lstObject->SelectedInOrder()) {
        TSelectedObject object;
        object.Name = item->Caption();
        // A negative image index is clamped to 0 before being narrowed to the type code.
        object.TypeCode = uint8_t(qMax(0, item->ImageIndex()));
        object.Database = item->SubItem(0);
        object.Schema = item->SubItem(1);
        object.TypeText = item->SubItem(2);
        objects << object;
    }
    return objects;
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
    // Each handler runs through SetGuardedHandler; refresh passes its own action as the sender.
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
    // Clicking the main part runs actOutput, which pops up the same menu below the button.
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
        // The first load; it is covered by the catch, so a failing load also discards the window.
        Reload(nullptr);
    } catch (...) {
        // Discarded before the exception is rethrown; ShowInFront is reached only when every step
        // succeeded.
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
        // Refreshes the main window's object count on every exit: cancel, success or an exception.
        ~Count()
        {
            if (frmMain)
                frmMain->ShowObjectCount();
        }
    } count;
    const QString fileName = AskExcelFileName(this, baseName);
    // An empty name means the file dialog was cancelled; nothing is written.
    if (fileName.isEmpty())
        return;
    WriteWorkbook(fileName);
    ShowMessageBox(doneText, MB_OK | MB_ICONINFORMATION);
    // Reached only after the workbook was written and the message shown.
    RememberExcelFolder(fileName);
}

void TdvSelectionForm::actExitExecute()
{
    // Closes the window's frame rather than this form.
    Frame()->close();
}

QList<QStringList> TdvSelectionForm::GridRows(const TdvStringGrid *grid)
{
    QList<QStringList> rows;
    // Starts at row 0, so any fixed title row is included.
    for (int r = 0; r < grid->RowCount(); ++r)
        rows << grid->Rows(r);
    return rows;
}
