// What the tool windows over the selection of an object list window share: the copies of the
// selected items they work from, the file name of a workbook output and the clipboard output of
// a table of texts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;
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
