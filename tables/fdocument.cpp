/*
 * Builds a spreadsheet document of a table or view from a report definition: header items go into
 * fixed cells, and each column, constraint or index becomes one record of the repeated body block.
 * WriteDocument opens the definition's template workbook, fills its active sheet through
 * FillDocumentSheet and saves it. ResolveDocumentData runs the deferred Cross, CoverCross and DDL
 * texts only when a header places them. DocumentColumns and DocumentEntries collect the records
 * from a column grid and a tree. AddDocumentMenus and DocumentMenuClick list the TABLE or VIEW
 * definitions as menu entries and write the file that a click asks for.
 */
#include "fdocument.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvtreeview.h"
#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"
#include "mainwin/dvcommands.h"
#include "mainwin/dvdoc.h"
#include "mainwin/dvdocuments.h"
#include "mainwin/dvreportdef.h"
#include "mainwin/dvreportitems.h"
#include "mainwin/dvworkbook.h"
#include "mainwin/fmain.h"
#include "platform/excel/workbook.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The report items of the documents.
constexpr uint8_t riSeq = 5;
constexpr uint8_t riSchema = 7;
constexpr uint8_t riDatabase = 8;
constexpr uint8_t riComment = 11;
constexpr uint8_t riTableName = 12;
constexpr uint8_t riStorage = 14;
constexpr uint8_t riCross = 30;
constexpr uint8_t riCoverCross = 31;
constexpr uint8_t riViewName = 32;
constexpr uint8_t riDDL = 33;
constexpr uint8_t riColumnName = 36;
constexpr uint8_t riDataType = 37;
constexpr uint8_t riLength = 38;
constexpr uint8_t riScale = 39;
constexpr uint8_t riNotNull = 40;
constexpr uint8_t riDefault = 41;
constexpr uint8_t riKey = 42;
constexpr uint8_t riConstName = 43;
constexpr uint8_t riConstValue = 44;

// Marks the actions that AddDocumentMenus adds, so that a later call removes only those and leaves
// the menu's other actions in place.
const char *const DocumentEntryProperty = "dvDocumentEntry";

// A number where the text is a whole number ("10"), else the text ("max").
excel::CellValue NumberOrText(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool numeric = false;
    // The text is trimmed before parsing: " 12 " becomes the integer 12, while "1.5", "max" or an
    // empty text stays a text cell.
    const qlonglong number = trimmed.toLongLong(&numeric);
    return numeric ? excel::CellValue(qint64(number)) : TextCell(trimmed);
}

bool Documented(const TDocumentEntry &entry)
{
    // Only constraint and index entries get records; entries of any other type code in the tree
    // are skipped.
    return entry.TypeCode == otConstraint || entry.TypeCode == otIndex;
}

QString Lazy(const std::function<QString()> &value)
{
    // An unset function gives an empty text, so a part that ResolveDocumentData cleared leaves its
    // cell empty.
    return value ? value() : QString();
}

// Table-only items (table name, storage) give an empty value for a view, and view-only items (view
// name, DDL) give an empty value for a table.
excel::CellValue HeaderValue(uint8_t item, const TDocumentData &data)
{
    switch (item) {
    case riSchema:
        return TextCell(data.Schema);
    case riDatabase:
        return TextCell(data.Database);
    case riComment:
        return TextCell(data.Comment);
    case riTableName:
        return data.View ? excel::CellValue() : TextCell(data.Name);
    case riStorage:
        return data.View ? excel::CellValue() : TextCell(data.Storage);
    case riCross:
        return TextCell(Lazy(data.Cross));
    case riCoverCross:
        return TextCell(Lazy(data.CoverCross));
    case riViewName:
        return data.View ? TextCell(data.Name) : excel::CellValue();
    case riDDL:
        return data.View ? TextCell(Lazy(data.DDL)) : excel::CellValue();
    default:
        return excel::CellValue();
    }
}

// FillDocumentSheet writes a header item only when this returns true. An item that returns false
// leaves the template's cell untouched instead of clearing it.
bool IsHeaderItem(uint8_t item, bool view)
{
    switch (item) {
    case riSchema:
    case riDatabase:
    case riComment:
    case riCross:
    case riCoverCross:
        return true;
    case riTableName:
    case riStorage:
        return !view;
    case riViewName:
    case riDDL:
        return view;
    default:
        return false;
    }
}

excel::CellValue ColumnValue(uint8_t item, const TDocumentColumn &column, int seq, bool view)
{
    // Length may hold "precision,scale". For "18,2", riLength gives 18 and riScale gives 2.
    // Without a comma, the scale cell stays empty.
    const int comma = column.Length.indexOf(u',');
    switch (item) {
    case riSeq:
        return excel::CellValue(seq);
    case riColumnName:
        return TextCell(column.Name);
    case riDataType:
        return TextCell(column.DataType);
    case riLength:
        return NumberOrText(comma < 0 ? column.Length : column.Length.left(comma));
    case riScale:
        return comma < 0 ? excel::CellValue() : NumberOrText(column.Length.mid(comma + 1));
    case riNotNull:
        return column.NotNull ? excel::CellValue(QStringLiteral("Y")) : excel::CellValue();
    case riDefault:
        return TextCell(column.Default);
    case riComment:
        // A text cell: a comment beginning with "=" stays text.
        return TextCell(column.Comment);
    case riKey:
        // A key position is written only for a table, and only for columns that DocumentColumns
        // matched to a key (1-based).
        return !view && column.KeyPosition > 0 ? excel::CellValue(column.KeyPosition)
                                               : excel::CellValue();
    default:
        return excel::CellValue();
    }
}

excel::CellValue EntryValue(uint8_t item, const TDocumentEntry &entry, int seq)
{
    switch (item) {
    case riSeq:
        return excel::CellValue(seq);
    case riConstName:
        return TextCell(entry.Name);
    case riConstValue:
        return TextCell(entry.Value);
    default:
        return excel::CellValue();
    }
}

} // namespace

void FillDocumentSheet(const QString &definitionName, excel::Worksheet &sheet,
                       const TDocumentData &data)
{
    TWaitCursor wait;
    // 1. The definition: every section replaces the one before.
    int top = 1;
    int count = 1;
    QList<TReportDefItem> header;
    QList<TReportDefItem> body;
    QList<TReportDefItem> body2;
    // Each section overwrites the values, so only the last section's places and items are used.
    for (const TReportDefSection &section : ReadReportDefinition(ReportDefinitionPath(definitionName))) {
        top = ReportDefInteger(section.BodyTop, QStringLiteral("BODYTOP"));
        count = ReportDefInteger(section.BodyCount, QStringLiteral("BODYCOUNT"));
        header = section.Header;
        body = section.Body;
        // A view never gets the second body, so it has no constraint or index records.
        body2 = data.View ? QList<TReportDefItem>() : section.Body2;
    }
    CheckReportDefPlaces(top, count, {&header, &body, &body2});

    // 2. The width of the body rectangle and the rows of a record.
    int width = 1;
    int height = 1;
    for (const QList<TReportDefItem> *items : {&header, &body, &body2})
        for (const TReportDefItem &item : *items)
            width = std::max(width, item.Col);
    for (const QList<TReportDefItem> *items : {&body, &body2})
        for (const TReportDefItem &item : *items)
            height = std::max(height, item.Row);

    // 3. The records: the columns, then the constraints and indexes with an empty record
    // before each run of one kind.
    QList<int> columns; // positions in the grid
    // A table skips rows whose column name is blank, while a view keeps every grid row.
    for (int i = 0; i < data.Columns.size(); ++i)
        if (data.View || !IsBlankText(data.Columns.at(i).Name))
            columns << i;
    // A table whose definition has no body items gets no column records, so no body blocks are
    // copied for them.
    if (!data.View && body.isEmpty())
        columns.clear();
    QList<const TDocumentEntry *> entries;
    int runs = 0;
    if (!body2.isEmpty()) {
        for (const TDocumentEntry &entry : data.Entries) {
            if (!Documented(entry))
                continue;
            if (entries.isEmpty() || entries.last()->TypeCode != entry.TypeCode)
                ++runs;
            entries << &entry;
        }
    }
    const int records = int(columns.size()) + int(entries.size()) + runs;

    // 4. The body block repeated below itself.
    const int blockRows = count * height;
    // blocks rounds up: 10 records at 4 per block give 3 blocks. The template block stays in place
    // and 2 copies go below it. With 0 records nothing is copied.
    const int blocks = (records + count - 1) / count;
    const excel::Range block = sheet.range(top, 1, top + blockRows - 1, 255);
    // Copy p starts at row top + p × blockRows, directly under the one before, and spans columns 1
    // to 255.
    for (int p = 1; p < blocks; ++p)
        block.copyTo(sheet.cell(p * blockRows + top, 1));

    // 5. The header cells.
    for (const TReportDefItem &item : std::as_const(header))
        if (IsHeaderItem(item.Item, data.View))
            sheet.setValue(item.Row, item.Col, HeaderValue(item.Item, data));

    // 6-8. The values of every record.
    if (records > 0) {
        // Record r fills rows r × height to r × height + height − 1 of this block. An item's Row
        // and Col are 1-based within the record.
        excel::ValueBlock values(records * height, width);
        for (const TReportDefItem &item : std::as_const(body)) {
            int position = item.Row - 1;
            for (int i = 0; i < columns.size(); ++i) {
                // A view counts its grid's rows, a table its columns.
                const int seq = data.View ? columns.at(i) + 1 : i + 1;
                values(position, item.Col - 1)
                    = ColumnValue(item.Item, data.Columns.at(columns.at(i)), seq, data.View);
                position += height;
            }
        }
        for (const TReportDefItem &item : std::as_const(body2)) {
            // Entries start after the column records plus one empty record. With 5 columns and
            // height 2, an item in row 1 starts at block row 12.
            int position = item.Row - 1 + (int(columns.size()) + 1) * height;
            for (int i = 0; i < entries.size(); ++i) {
                // One more empty record at every change of kind, matching the runs counted above.
                if (i > 0 && entries.at(i)->TypeCode != entries.at(i - 1)->TypeCode)
                    position += height;
                // Entry numbers run 1, 2, … across all kinds and do not restart at each run.
                values(position, item.Col - 1) = EntryValue(item.Item, *entries.at(i), i + 1);
                position += height;
            }
        }
        // 9.
        sheet.range(top, 1, top + records * height - 1, width).setValues(values);
    }
    // Selecting A1 leaves the saved sheet showing its top.
    sheet.range(QStringLiteral("A1")).select();
}

void WriteDocument(const QString &definitionName, const QString &fileName,
                   const TDocumentData &data)
{
    TWaitCursor wait;
    const QList<TReportDefSection> sections
        = ReadReportDefinition(ReportDefinitionPath(definitionName));
    // The first section's XlsFile names the template. Without sections, the output file name is
    // passed instead.
    const QString templateName = sections.isEmpty() ? fileName : sections.first().XlsFile;
    std::unique_ptr<excel::Workbook> book
        = OpenTemplateOrNew(FindTemplateWorkbook(templateName, fileName));
    FillDocumentSheet(definitionName, book->activeSheet(), data);
    SaveOutputWorkbook(*book, fileName);
}

QString DocumentFileName(const QString &folder, const QString &name)
{
    // A trailing slash is added to the folder before the object name and the Excel extension are
    // appended. UniqueFileName receives the joined path.
    return UniqueFileName(WithTrailingSlash(folder) + name + ExcelFileExt());
}

QString DependencyTreeText(const QTreeWidget *tree)
{
    QStringList lines;
    // The lambda calls itself through the std::function it captures by reference. Each level adds
    // one QChar(0x3000) of indent, and nodes come out depth-first, one per line.
    const std::function<void(const QTreeWidgetItem *, int)> add
        = [&](const QTreeWidgetItem *node, int level) {
              lines << QString(level, QChar(0x3000)) + node->text(0);
              for (int i = 0; i < node->childCount(); ++i)
                  add(node->child(i), level + 1);
          };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        add(tree->topLevelItem(i), 0);
    return lines.join(u'\n');
}

void ResolveDocumentData(TDocumentData &data, const QString &definitionName)
{
    QList<uint8_t> placed;
    // Items placed in the header of any section count, not only the last section that
    // FillDocumentSheet uses.
    for (const TReportDefSection &section :
         ReadReportDefinition(ReportDefinitionPath(definitionName)))
        for (const TReportDefItem &item : section.Header)
            placed << item.Item;
    const std::pair<std::function<QString()> *, uint8_t> parts[] = {
        {&data.Cross, riCross}, {&data.CoverCross, riCoverCross}, {&data.DDL, riDDL}};
    for (const auto &[part, item] : parts) {
        // A part that is unset or not placed is cleared, so its text is never built.
        if (!*part || !placed.contains(item)) {
            *part = nullptr;
            continue;
        }
        // A placed part is evaluated once here and replaced by a function that returns the stored
        // text, so later reads do not run it again.
        const QString text = (*part)();
        *part = [text] { return text; };
    }
}

QList<TDocumentColumn> DocumentColumns(const TdvStringGrid &grid, const QStringList &keyColumns)
{
    QList<TDocumentColumn> columns;
    // Row 0 is the grid's heading row. Grid columns 0–5 are name, type, length, not-null check,
    // default and comment.
    for (int row = 1; row < grid.RowCount(); ++row) {
        TDocumentColumn column;
        column.Name = grid.Cells(0, row);
        column.DataType = grid.Cells(1, row);
        column.Length = grid.Cells(2, row);
        column.NotNull = grid.GetChecked(3, row);
        column.Default = grid.Cells(4, row);
        column.Comment = grid.Cells(5, row);
        const QString name = column.Name.trimmed();
        // KeyPosition is the 1-based index of the first key column that equals the name, trimmed
        // and ignoring case. Keys ("ID", "Code") and the name "code" give 2. A blank name is never
        // matched.
        for (int k = 0; k < keyColumns.size() && !name.isEmpty(); ++k)
            if (keyColumns.at(k).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                column.KeyPosition = k + 1;
                break;
            }
        columns << column;
    }
    return columns;
}

QList<TDocumentEntry> DocumentEntries(const TdvTreeView &tree)
{
    QList<TDocumentEntry> entries;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *root = tree.topLevelItem(i);
        // Only the children of top-level nodes become entries; the roots and deeper nodes do not.
        for (int j = 0; j < root->childCount(); ++j) {
            const auto *node = static_cast<const TdvTreeNode *>(root->child(j));
            TDocumentEntry entry;
            // The node's image index becomes the type code, clamped to 0–255 to fit uint8_t: −1
            // gives 0.
            entry.TypeCode = uint8_t(std::clamp(node->ImageIndex(), 0, 255));
            entry.Name = node->text(0);
            // The value is sub-item 1, or empty when the node has fewer sub-items.
            entry.Value = node->SubItems().value(1);
            entries << entry;
        }
    }
    return entries;
}

QStringList DocumentDefinitionNames(bool view)
{
    const QString type = view ? QStringLiteral("VIEW") : QStringLiteral("TABLE");
    QStringList names;
    for (const QString &name : ReportDefinitionNames()) {
        try {
            QDomDocument document;
            // A file that fails to load is skipped, as is any definition that throws a
            // std::exception below.
            if (!LoadXmlDocument(ReportDefinitionPath(name), document))
                continue;
            const QDomElement definition
                = FirstPayload(CheckDVDOCEnvelope(document), QStringLiteral("XLSDEF"));
            // Only definitions whose XLSDEF payload has the TYPE "VIEW" (view) or "TABLE" (table)
            // are listed.
            if (!definition.isNull() && definition.attribute(QStringLiteral("TYPE")) == type)
                names << name;
        } catch (const std::exception &) {
            // An unreadable definition gets no entry.
        }
    }
    return names;
}

void AddDocumentMenus(const QList<QMenu *> &menus, bool view,
                      const std::function<void(const QString &)> &click)
{
    for (QMenu *menu : menus) {
        const QList<QAction *> actions = menu->actions();
        // Entries from an earlier call are removed back to front and deleted, so repeated calls do
        // not stack entries.
        for (auto it = actions.crbegin(); it != actions.crend(); ++it)
            if ((*it)->property(DocumentEntryProperty).toBool()) {
                menu->removeAction(*it);
                delete *it;
            }
    }
    const QStringList names = DocumentDefinitionNames(view);
    // Names are appended in reverse order. Each entry takes the shortcut of the main report menu
    // action with the same text (the last match wins), or no shortcut.
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        QKeySequence shortcut;
        if (frmMain && frmMain->mnuReport)
            for (QAction *report : frmMain->mnuReport->actions())
                if (!report->isSeparator() && report->text() == *name)
                    shortcut = report->shortcut();
        for (QMenu *menu : menus) {
            QAction *entry = menu->addAction(TfrmMain::imgMain(44), *name);
            entry->setProperty(DocumentEntryProperty, true);
            entry->setShortcut(shortcut);
            const QString definition = *name;
            // Each entry keeps its own copy of the definition name. A null click function is
            // checked when the entry is clicked, so the click then does nothing.
            SetCommandHandler(entry, [click, definition] {
                if (click)
                    click(definition);
            });
        }
    }
}

bool DocumentMenuClick(QWidget *parent, const QString &definition, const QString &objectName,
                       const std::function<TDocumentData()> &data)
{
    // An empty definition, or a cancelled save dialog (an empty file name), returns false without
    // writing anything.
    if (definition.isEmpty())
        return false;
    const QString file = ExcelSaveFileName(
        parent, UniqueFileName(WithTrailingSlash(AppOption.ExcelDir) + objectName + ExcelFileExt()));
    if (file.isEmpty())
        return false;
    // Any std::exception is shown and the call returns false. The object count is shown again on
    // both the failure and the success path.
    try {
        WriteDocument(definition, file, data());
    } catch (const std::exception &e) {
        ShowExceptionMessage(e);
        if (frmMain)
            frmMain->ShowObjectCount();
        return false;
    }
    if (frmMain)
        frmMain->ShowObjectCount();
    ShowMessageBox(QStringLiteral("ファイルが出力されました。"), MB_OK | MB_ICONINFORMATION);
    // The chosen file's folder becomes the next default for the save dialog.
    AppOption.ExcelDir = FolderOfFile(file);
    return true;
}

void RegisterDocumentWindow(uint8_t typeCode, const TDocumentLoader &load)
{
    // Registers two constructors for the type code: one writes a file named after args.Name in the
    // folder, the other fills a given sheet. Both load the data first and end with EAbort once
    // done, while an exception from loading or writing propagates instead.
    RegisterDocumentConstructors(
        typeCode,
        [load](TfrmObject *owner, const TDocumentArgs &args, const QString &folder) {
            const TDocumentData data = load(owner, args);
            WriteDocument(args.Definition, DocumentFileName(folder, args.Name), data);
            throw EAbort();
        },
        [load](TfrmObject *owner, const TDocumentArgs &args, excel::Worksheet &sheet) {
            FillDocumentSheet(args.Definition, sheet, load(owner, args));
            throw EAbort();
        });
}
