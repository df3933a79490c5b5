// The files of the program's Excel outputs: the extension of the workbooks written, the filters
// and the save dialog of an output file, the lookup of a template workbook, and opening and
// saving a workbook for an output.
//
// Workbooks are written as .xlsx whatever the option ExcelExt says (".XLS" or ".XLSX"): the
// older binary format is not written, and a template or option naming an ".xls" file finds the
// ".xlsx" of the same name first.
#pragma once

#include "platform/excel/workbook.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// The extension of every workbook written: ".xlsx".
QString ExcelFileExt();

// The filter of the Excel file dialogs (ExcelFilter) followed by the all-files entry, as the
// name filters of a file dialog: "Excelファイル(*.xlsx)", "すべてのファイル(*.*)".
QStringList ExcelNameFilters();
// A filter in the "text|patterns|text|patterns" notation as name filters.
QStringList FileDialogNameFilters(const QString &filter);

// The folder with "/" at its end (empty stays empty).
QString WithTrailingSlash(const QString &folder);
// The folder of a file, with "/" at its end.
QString FolderOfFile(const QString &path);

// The save dialog of an output workbook: starts at the proposed file, asks before replacing
// one, keeps the program's current folder, can be resized. Empty when cancelled.
QString ExcelSaveFileName(QWidget *parent, const QString &proposed);
// The folder dialog of outputs of one file per object, with its title; the chosen folder with
// "/" at its end, empty when cancelled.
QString ExcelOutputFolder(QWidget *parent, const QString &title, const QString &start);

// A text as a string cell, or an empty cell for an empty text.
excel::CellValue TextCell(const QString &text);

// The template workbook named by a report definition or an option, for an output file: a name
// without a folder is taken from the data folder's "xlsdef"; the name with the output file's
// extension first, then the name as stored. Empty when neither exists or nothing is named.
QString FindTemplateWorkbook(const QString &stored, const QString &outputFile);

// The template opened, or a new workbook of one sheet when the path is empty.
std::unique_ptr<excel::Workbook> OpenTemplateOrNew(const QString &templatePath);

// Saves the workbook under the output file, its folder created when missing. The file is
// replaced only once the new one is complete.
void SaveOutputWorkbook(excel::Workbook &book, const QString &path);
