/*
 * Helpers for the Excel outputs: turning the "text|patterns" filter notation into file dialog name
 * filters, the save and folder dialogs, finding a template, and opening and saving excel::Workbook
 * objects. FindTemplateWorkbook returns an empty path when no template exists, and
 * OpenTemplateOrNew turns that empty path into a new workbook. SaveOutputWorkbook creates the
 * output folder before saving.
 */
#include "dvworkbook.h"

#include "dvdoc.h"

#include "core/dvglobals.h"
#include "core/dvmsgbox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QString ExcelFileExt()
{
    return QStringLiteral(".xlsx");
}

QStringList FileDialogNameFilters(const QString &filter)
{
    // Elements are taken in pairs; a trailing element without a partner is dropped.
    // "Excel(*.xlsx)|*.xlsx|Text|*.txt;*.csv" gives "Excel(*.xlsx)" and "Text(*.txt *.csv)".
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString text = parts.at(i);
        const QString patterns = parts.at(i + 1);
        // A text that shows its patterns is a name filter as it stands.
        filters << (text.contains(u'(') ? text
                                        : text + u'(' + QString(patterns).replace(u';', u' ') + u')');
    }
    return filters;
}

QStringList ExcelNameFilters()
{
    // An empty ExcelFilter option falls back to the built-in .xlsx entry; the all-files pair is
    // appended in both cases.
    const QString excel = ExcelFilter.isEmpty() ? QStringLiteral("Excelファイル(*.xlsx)|*.xlsx")
                                                : ExcelFilter;
    return FileDialogNameFilters(excel + QStringLiteral("|すべてのファイル(*.*)|*.*"));
}

QString WithTrailingSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString FolderOfFile(const QString &path)
{
    // "/out/a.xlsx" gives "/out/", a path that file names can be appended to directly.
    return WithTrailingSlash(QFileInfo(path).absolutePath());
}

QString ExcelSaveFileName(QWidget *parent, const QString &proposed)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(ExcelNameFilters());
    // The leading dot is dropped, so a typed name without a suffix gets "xlsx".
    dialog.setDefaultSuffix(ExcelFileExt().mid(1));
    const QFileInfo file(proposed);
    // The dialog opens in the proposed file's folder with that file name filled in.
    dialog.setDirectory(file.absolutePath());
    dialog.selectFile(file.fileName());
    dialog.setSizeGripEnabled(true);
    // Both a cancelled dialog and an accepted one with no file give an empty result.
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString ExcelOutputFolder(QWidget *parent, const QString &title, const QString &start)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("dlgFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDirectory(start);
    dialog.setSizeGripEnabled(true);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // The slash is added so that callers can append a file name to the folder.
    return WithTrailingSlash(dialog.selectedFiles().constFirst());
}

QString FindTemplateWorkbook(const QString &stored, const QString &outputFile)
{
    // Backslashes become slashes first, so a stored name containing only backslashes still counts
    // as having a folder below.
    QString path = QString(stored).replace(u'\\', u'/').trimmed();
    if (path.isEmpty())
        return QString();
    // A bare file name is looked up in the data folder's "xlsdef".
    if (!path.contains(u'/'))
        path = DataFolder(QStringLiteral("xlsdef")) + path;
    const QFileInfo file(path);
    const QString suffix = QFileInfo(outputFile).suffix();
    // base is the path without its last suffix. For "report.xls" and output "out.xlsx" the first
    // try is "<xlsdef>report.xlsx", then "<xlsdef>report.xls"; an output without a suffix tries
    // the base name alone.
    const QString base = file.suffix().isEmpty() ? path : path.left(path.size() - file.suffix().size() - 1);
    const QString sameExtension = suffix.isEmpty() ? base : base + u'.' + suffix;
    if (QFileInfo(sameExtension).isFile())
        return sameExtension;
    if (file.isFile())
        return path;
    return QString();
}

std::unique_ptr<excel::Workbook> OpenTemplateOrNew(const QString &templatePath)
{
    // An empty path, which is what FindTemplateWorkbook returns when it finds nothing, gives a new
    // workbook.
    if (templatePath.isEmpty())
        return std::make_unique<excel::Workbook>();
    return std::make_unique<excel::Workbook>(templatePath);
}

void SaveOutputWorkbook(excel::Workbook &book, const QString &path)
{
    // The whole missing folder chain is created before the save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    book.saveAs(path);
}

excel::CellValue TextCell(const QString &text)
{
    // An empty text gives a default CellValue instead of a cell holding an empty string.
    return text.isEmpty() ? excel::CellValue() : excel::CellValue(text);
}
