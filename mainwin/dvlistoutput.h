// The output of a result list (the comparison list, the job history, the comment check and the
// matrix): a workbook with the list's header row and its column widths, and the clipboard
// without the header; the "出力(&P)" command that drops down both under its button.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

// The save dialog of a workbook output: it proposes a free name of the last Excel folder, the
// base name and the Excel extension. Empty when cancelled.
QString AskExcelFileName(QWidget *parent, const QString &baseName);
// After a workbook was written: its folder becomes the last Excel folder.
void RememberExcelFolder(const QString &fileName);

// The text with each CR LF (and lone CR or LF) replaced by a blank: one cell on one line.
QString OneLineCell(const QString &text);

// The clipboard question: with the option PasteDialog on, "結果をクリップボードにコピーしますか？"
// with the separator box preset from PasteColumn (false when answered No); the choice goes back
// to PasteColumn. The separator is "," or a tab.
bool AskPasteSeparator(QString &separator);

// The rows, cells joined by the separator and every row ended by CR LF, with
// progress in the status bar; Escape stops after the current row (the rows so far stay). The
// text goes to the clipboard.
void CopyRowsToClipboard(const QList<QStringList> &rows, const QString &separator);

// Sheet column (from 1) and its width in characters.
using TColumnWidths = QList<QPair<int, double>>;

// A new workbook whose active sheet holds the rows from sheet row 1 (the header row first),
// each cell on one line, the given columns widened; any earlier file is replaced.
void WriteListWorkbook(const QString &fileName, const QList<QStringList> &rows,
                       const TColumnWidths &widths = {});

// The workbook output of a list: the save dialog proposing `baseName`, the rows (header first)
// written, "ファイルに出力しました。", the folder kept; the object count goes back to the
// status bar. False when cancelled.
bool ExcelListOutput(QWidget *parent, const QString &baseName, const QList<QStringList> &rows,
                     const TColumnWidths &widths = {});
// The clipboard output of a list's rows from `firstRow` (1 leaves the header out): the
// separator question, the rows, "クリップボードに出力しました。". False when answered No.
bool ClipboardListOutput(const QList<QStringList> &rows, int firstRow = 0);

// The output commands of a list window.
struct TListOutputCommands
{
    QAction *actOutput = nullptr; // "出力(&P)": drops down popOutput under btnOutput
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QMenu *popOutput = nullptr;
    QToolButton *btnOutput = nullptr;

    void actOutputExecute() const;
};

// Creates the three actions (images 36, 44, 21) with the captions of the workbook and clipboard
// items, the drop-down menu and the output button on the bar (through `addButton`, which adds
// a command button for an action).
TListOutputCommands CreateListOutputCommands(
    QWidget *owner, const QString &excelCaption, const QString &copyCaption,
    const std::function<QToolButton *(QAction *)> &addButton);
