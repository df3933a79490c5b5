// What the tool windows over the selection of an object list window share: the copies of the
// selected items they work from and the output commands of their tables.
#pragma once

#include "mainwin/dvform.h"
#include "mainwin/dvlistoutput.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class TdvStringGrid;
class TfrmObject;

// One selected item of an object list, copied when a window starts, so that a refresh of the
// list does not touch the window.
struct TSelectedObject
{
    QString Name;
    uint8_t TypeCode = 0;
    QString Database;
    QString Schema;
    QString TypeText; // the list's kind column
};

// The selected items of the browser's object list in list order.
QList<TSelectedObject> CopySelectedObjects(TfrmObject *browser);

// The base of the tool windows that stay open over a copy of the selection: the copies, the
// commands refresh, output (a drop-down of workbook and clipboard output) and exit on a tool
// bar, and the workbook output's road.
class TdvSelectionForm : public TdvForm
{
    Q_OBJECT

public:
    QToolBar *tolCmd = nullptr;
    QToolButton *btnRefresh = nullptr;
    QToolButton *btnOutput = nullptr;
    QToolButton *btnExit = nullptr;
    QMenu *popOutput = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QAction *actExit = nullptr;

    const QList<TSelectedObject> &Objects() const { return m_objects; }

    void actOutputExecute();
    // The save dialog proposing `baseName`, the workbook written by WriteWorkbook, `doneText`,
    // the folder kept; the object count goes back to the status bar.
    void ExcelOutput(const QString &baseName, const QString &doneText);
    virtual void WriteWorkbook(const QString &fileName) = 0;
    virtual void actExcelExecute() = 0;
    virtual void actCopyExecute() = 0;
    void actExitExecute();

    // Every row of the grid as texts, the fixed rows first.
    static QList<QStringList> GridRows(const TdvStringGrid *grid);

protected:
    // Copies the owner's selection.
    explicit TdvSelectionForm(TfrmObject *owner);
    // The commands and the tool bar (added to `layout`); `outputCaption` names the output
    // command, `what` what refresh and output work on ("一覧", "表").
    void CreateOutputCommands(const QString &outputCaption, const QString &refreshHint,
                              const QString &what);
    // Places, sets up and builds the window, or frees it again when that fails.
    void Open(int clientWidth, int clientHeight, uint8_t icon);

    QList<TSelectedObject> m_objects;
};
