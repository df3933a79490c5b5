/*
 * Exports lists of string rows either to a workbook file or to the clipboard, and builds the
 * Output tool button with its drop-down menu. ExcelListOutput asks for a file name, writes the
 * sheet, reports and remembers the folder. ClipboardListOutput asks for the separator and copies
 * the rows from firstRow on. Every cell is flattened to one line, and both paths end by restoring
 * the main window's object count. CreateListOutputCommands returns its struct by value; the
 * actions and the menu it holds are children of the owner widget.
 */
#include "dvlistoutput.h"

#include "dvwaitcursor.h"
#include "fmain.h"

#include "core/dvescape.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "platform/excel/workbook.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

QString AskExcelFileName(QWidget *parent, const QString &baseName)
{
    QFileDialog dialog(parent, QStringLiteral("名前を付けて保存"));
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    const QStringList parts = (ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*")).split(u'|');
    // The filter string alternates a caption and a pattern. Only the captions, at even positions,
    // are kept, because each one carries its pattern in parentheses, which is the form Qt name
    // filters read.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i];
    dialog.setNameFilters(filters);
    dialog.setDirectory(AppOption.ExcelDir);
    // Suggests a name that UniqueFileName makes from baseName and the extension in the last
    // folder. Only the file name part is passed, since the directory is set separately.
    dialog.selectFile(QFileInfo(UniqueFileName(
                                    QDir(AppOption.ExcelDir).filePath(baseName + AppOption.ExcelExt)))
                          .fileName());
    dialog.setSizeGripEnabled(true);
    // Cancel or no selection gives an empty string, which the caller treats as cancel.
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
    // CRLF is replaced first, so that pair becomes one space rather than two: "a\r\nb" gives "a
    // b".
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

bool AskPasteSeparator(QString &separator)
{
    // The check box starts from the stored choice (1 means comma). Without the dialog option the
    // stored choice is used directly. Answering No copies nothing; any other answer stores the new
    // choice.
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
        // While the watch is in scope, Escape stops the loop after the current row; the rows
        // copied so far still reach the clipboard and the message is still shown.
        TdvEscapeWatch escape;
        for (int r = 0; r < rows.size(); ++r) {
            if (frmMain)
                frmMain->ShowProgress(r + 1, int(rows.size()));
            QStringList cells;
            for (const QString &cell : rows.at(r))
                cells << OneLineCell(cell);
            // Every row, the last one included, ends with CRLF.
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

void WriteListWorkbook(const QString &fileName, const QList<QStringList> &rows,
                       const TColumnWidths &widths)
{
    TWaitCursor wait;
    excel::Workbook book;
    excel::Worksheet &sheet = book.activeSheet();
    sheet.activate();
    for (const auto &[column, width] : widths)
        sheet.setColumnWidth(column, width);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            sheet.setValue(r + 1, c + 1, OneLineCell(rows.at(r).at(c)));
    // Any existing file is removed and the folder created before saving.
    QFile::remove(fileName);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    book.saveAs(fileName);
}

bool ExcelListOutput(QWidget *parent, const QString &baseName, const QList<QStringList> &rows,
                     const TColumnWidths &widths)
{
    struct Count
    {
        // The destructor restores the object count on every exit, including cancel and an
        // exception from the write.
        ~Count()
        {
            if (frmMain)
                frmMain->ShowObjectCount();
        }
    } count;
    const QString fileName = AskExcelFileName(parent, baseName);
    if (fileName.isEmpty())
        return false;
    WriteListWorkbook(fileName, rows, widths);
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
    RememberExcelFolder(fileName);
    return true;
}

bool ClipboardListOutput(const QList<QStringList> &rows, int firstRow)
{
    QString separator;
    if (!AskPasteSeparator(separator))
        return false;
    // The leading rows are skipped, for example firstRow 1 drops a header row; a firstRow past the
    // end copies an empty list.
    CopyRowsToClipboard(rows.mid(firstRow), separator);
    return true;
}

void TListOutputCommands::actOutputExecute() const
{
    if (popOutput && btnOutput)
        popOutput->popup(btnOutput->mapToGlobal(QPoint(0, btnOutput->height())));
}

TListOutputCommands CreateListOutputCommands(
    QWidget *owner, const QString &excelCaption, const QString &copyCaption,
    const std::function<QToolButton *(QAction *)> &addButton)
{
    // The actions are children of the owner, so they live as long as it does.
    const auto make = [owner](const char *name, const QString &caption, int image) {
        auto *action = new QAction(TfrmMain::imgMain(image), caption, owner);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    TListOutputCommands commands;
    commands.actOutput = make("actOutput", QStringLiteral("出力(&P)"), 36);
    commands.actExcel = make("actExcel", excelCaption, 44);
    commands.actCopy = make("actCopy", copyCaption, 21);
    commands.popOutput = new QMenu(owner);
    commands.popOutput->setObjectName(QStringLiteral("popOutput"));
    commands.popOutput->addAction(commands.actExcel);
    commands.popOutput->addAction(commands.actCopy);
    commands.btnOutput = addButton(commands.actOutput);
    commands.btnOutput->setMenu(commands.popOutput);
    // In MenuButtonPopup mode the arrow opens the menu directly, and the main part triggers
    // actOutput, which pops up the same menu.
    commands.btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
    QObject::connect(commands.actOutput, &QAction::triggered, owner,
                     [commands] { commands.actOutputExecute(); });
    return commands;
}
