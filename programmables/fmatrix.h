// The reference matrix over the objects selected in an object list window: which objects each
// one refers to ("OBJECT＼参照"), which refer to it ("OBJECT＼被参照"), and which columns each
// table, view or index has ("項目＼表", key columns "◎"). The grid shows the related objects
// and the objects' databases in rotated headings with their icons; the matrix goes to a
// workbook laid out by a template, replicated page by page, or to the clipboard.
#pragma once

#include "dvselection.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class TdvStringGrid;
class TdvSQLQuery;

namespace excel {
class Worksheet;
}

// Copies the matrix template that ships beside the program ("xlsdef/dvmatrix.xlsx") into the
// data folder, where the option ExcelFormMatrix looks for it, unless one is there.
void InstallMatrixTemplate();

class TfrmMatrix : public TdvSelectionForm
{
    Q_OBJECT

public:
    static TfrmMatrix *Create(TfrmObject *owner);

    enum TPage { pgReferenced, pgReferencing, pgField };

    QTabWidget *pagMatrix = nullptr;
    QWidget *tabObject2 = nullptr; // "OBJECT＼被参照"
    QWidget *tabObject1 = nullptr; // "OBJECT＼参照"
    QWidget *tabField = nullptr;   // "項目＼表"
    TdvStringGrid *grdMatrix = nullptr;
    QMenu *mnuObject = nullptr;
    TdvSQLQuery *qryObject = nullptr;
    TdvSQLQuery *qryTable = nullptr;
    TdvSQLQuery *qryIndex = nullptr;

    TPage Page() const;
    // The active page's caption.
    QString PageCaption() const;

    // --- The statements (without the "use" prefix) ------------------------------------------
    // The relation query of one object: its references (referencing page) or what refers to
    // it, by its type letters; parameters OWNER and NAME.
    static QString RelationSQL(bool referencing, const QString &xtype, const QString &schema,
                               const QString &name, int serverVersion);
    static QString TypeLettersSQL();
    static QString PrimaryKeySQL();
    static QString ColumnsSQL(uint8_t typeCode);
    // The type text of a column: "varchar(20)", "varchar(max)", "decimal(10,2)", "int".
    static QString ColumnTypeText(const QString &dataType, const QString &octetLength,
                                  const QString &precision, const QString &scale,
                                  const QString &maxLength, int serverVersion);

    // --- Building -----------------------------------------------------------------------------
    // The column of a related object (database, name, type code), found or inserted in order;
    // its index.
    int ColumnOf(const QString &database, const QString &name, int typeCode);
    // The row of a column name and type text, found or inserted in order; its index.
    int RowOf(const QString &column, const QString &typeText);

    void Reload(QObject *sender) override;
    void LoadLayout() override;
    void SaveLayout() override;
    void pagMatrixChange();

    void actExcelExecute() override;
    // The workbook output into `fileName` (after the save dialog).
    void WriteWorkbook(const QString &fileName) override;
    // The template's first page repeated for `rows` × `columns` grid cells, R rows and C
    // columns per page (the two heading rows and columns stay once).
    static void ReplicateTemplate(excel::Worksheet &sheet, int rows, int columns, int pageRows,
                                  int pageColumns);
    void actCopyExecute() override;

protected:
    explicit TfrmMatrix(TfrmObject *owner);

private:
    void CreateControls();
    void BuildObjectRow(const TSelectedObject &object, bool referencing);
    void BuildFieldColumn(const TSelectedObject &object);
    void FitHeadings();

    class TMatrixHeader *m_columnHeader = nullptr;
    class TMatrixHeader *m_rowHeader = nullptr;
};
