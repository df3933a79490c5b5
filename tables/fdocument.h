// The definition documents of the table and view windows: a workbook laid out by a report
// definition of type "TABLE" or "VIEW" (the data folder's "xlsdef/" + name + ".def"), its
// header items in their cells and one body record per column (and for a table one per
// constraint or index) in the body block, which is repeated down the sheet as the records
// need.
//
// The windows hand what they show in a TDocumentData: the header values, the rows of their
// column grid and the constraint and index entries of their object tree (DocumentColumns,
// DocumentEntries). A window builds its document entries with AddDocumentMenus at the end of
// its construction and writes a document from them with DocumentMenuClick; it registers its
// script-mode document constructors for the object list window's report command with
// RegisterDocumentWindow, by its load in script mode.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QMenu;
class TfrmObject;
struct TDocumentArgs;
class QTreeWidget;
class QWidget;
class TdvStringGrid;
class TdvTreeView;
namespace excel {
class Worksheet;
}

// One row of the column grid.
struct TDocumentColumn
{
    QString Name;     // a table row with a blank name is no column
    QString DataType;
    QString Length;   // the length cell: "50", "10,2", "max", empty
    bool NotNull = false;
    QString Default;
    QString Comment;
    int KeyPosition = 0; // the column's place in the primary key, 1-based; 0 when none
};

// One entry of the object tree's first level: constraints (66) and indexes (46) are
// documented, other entries (triggers) are passed over.
struct TDocumentEntry
{
    uint8_t TypeCode = 0;
    QString Name;
    QString Value; // key columns, FOREIGN KEY reference or CHECK clause
};

struct TDocumentData
{
    bool View = false;
    QString Database;
    QString Schema;
    QString Name; // "TABLENAME" of a table, "VIEWNAME" of a view
    QString Comment;
    QString Storage; // the storage frame's storage kind (tables)
    // Asked only when the definition places them: the dependency trees as text
    // (DependencyTreeText) and the view's script.
    std::function<QString()> Cross;
    std::function<QString()> CoverCross;
    std::function<QString()> DDL;
    // The column grid's rows in order (a view without columns gives one empty row).
    QList<TDocumentColumn> Columns;
    QList<TDocumentEntry> Entries;
};

// Fills the sheet by the definition: the body block copied as often as the records need,
// the header cells, then every record's values in one assignment. Errors of the definition
// (as ReadReportDefinition raises them, a number that is no whole number, a place outside the
// sheet) reach the caller.
void FillDocumentSheet(const QString &definition, excel::Worksheet &sheet,
                       const TDocumentData &data);
// Writes the document as a workbook: the definition's template (looked up for the file's
// extension) or a new workbook, filled and saved under the file. Errors reach the caller.
void WriteDocument(const QString &definition, const QString &fileName, const TDocumentData &data);
// The file of an object's document in a folder: folder + name + ".xlsx", made unique.
QString DocumentFileName(const QString &folder, const QString &name);

// A dependency tree as the document shows it: one line per node, in tree order, indented by
// one full-width blank per level, the lines joined by LF.
QString DependencyTreeText(const QTreeWidget *tree);

// What a window shows, as a document takes it. The rows of a column grid below its title row
// (columns: name, data type, length, the required box, default, comment), each with its place
// in the primary key's columns (compared without regard to letter case).
QList<TDocumentColumn> DocumentColumns(const TdvStringGrid &grid, const QStringList &keyColumns);
// The entries of an object tree: the nodes below its top-level nodes in tree order, the type
// code their image index, the value their second sub-item (the parameter text).
QList<TDocumentEntry> DocumentEntries(const TdvTreeView &tree);

// The definitions of documents of a table (view false) or a view, in the folder's order.
QStringList DocumentDefinitionNames(bool view);
// Rebuilds the document entries at the end of each menu (the object menu, the output popup):
// the entries of an earlier run go, one entry per definition comes in the reverse of the
// folder's order, with the shortcut of the main window's report entry of that name.
void AddDocumentMenus(const QList<QMenu *> &menus, bool view,
                      const std::function<void(const QString &definition)> &click);
// A document entry chosen in a window: asks for the file (the object's name in the Excel
// folder), writes the document and says so; errors are shown. True when it was written.
bool DocumentMenuClick(QWidget *parent, const QString &definition, const QString &objectName,
                       const std::function<TDocumentData()> &data);

// Asks the lazy parts of the data (dependencies, script) that the definition places now and
// keeps their texts, the others are dropped: for data that outlives the window it was read from.
void ResolveDocumentData(TDocumentData &data, const QString &definitionName);

// What a window's script-mode load gives a document: the window built invisibly on the owner's
// connection for the object of the arguments, loaded, and its document data taken; the window
// is gone when this returns.
using TDocumentLoader = std::function<TDocumentData(TfrmObject *owner, const TDocumentArgs &args)>;
// Registers a window's two script-mode document constructors under its type code (45 the table
// window, 47 the view window) by its load: the document of the object written into the folder
// under DocumentFileName, or its sheet filled; both end with the silent abort.
void RegisterDocumentWindow(uint8_t typeCode, const TDocumentLoader &load);
