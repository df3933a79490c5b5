// The data frame: the rows of one SELECT in a record-per-row grid (grdData1) or, switched by
// a button, in the transposed record-per-column grid (grdData2), both over one client data set
// (cdsData) that reads through a provider (dspData) from the query (qryData) in packets of
// 100 as the grid scrolls. The user sorts by a clicked title, edits, inserts and deletes
// records while editing is on (btnUpdate down), and the changes go to the server as soon as
// the current record changes; a change the server refuses shows its message and stays pending.
//
// Hosts drive the frame through DataName, SetSQL, PrepareQuery and OpenData, and reach its
// components directly:
//   1. table and view windows: DataName := schema + "." + name; SetSQL(select); PrepareQuery;
//      OpenData (the table window's data also keeps its column widths in the work folder);
//   2. the script name table window: SetSQL, PrepareQuery, OpenData on every reload;
//   3. a table's script of INSERT statements: btnUpdate released, SetSQL, PrepareQuery,
//      OpenData, then the rows read from cdsData;
//   4. the SQL window: DataName := "SQL"; the statement put into qryData, SetSQL with it,
//      cdsData read-only and the grids without editing (SetEditing(false)), OpenData; a
//      statement without rows raises ENoResultSet naming "qryData";
//   5. the test-data generator: DataName := "DATAGEN"; the edit, output, insert and delete
//      buttons and both separators hidden; its own text in qryData, SetEditing(false), OpenData
//      and its own title-click handlers on both grids.
#pragma once

#include "controls/dvdbgrid.h"
#include "core/dsqlserver.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QScrollArea;
class QToolButton;
class RowSetProvider;

class TfraData : public QFrame
{
    Q_OBJECT

public:
    // Builds the frame: display settings on both grids, the buttons' images, editing on by
    // the option UpdateMode, grdData1 shown, the after-open handling with the data closed.
    explicit TfraData(QWidget *owner = nullptr);
    ~TfraData() override;

    // --- Components ----------------------------------------------------------------------
    TdvSQLQuery *qryData = nullptr;
    RowSetProvider *dspData = nullptr;
    RowSet *cdsData = nullptr;
    TDataSource *dsrTableData = nullptr;
    TdvDBGridV *grdData1 = nullptr;
    TdvDBGridH *grdData2 = nullptr;
    QScrollArea *scrButton = nullptr;
    QWidget *tolLeft = nullptr;
    QToolButton *btnUpdate = nullptr;
    QToolButton *btnGridType = nullptr;
    QToolButton *btnExcel = nullptr;
    QToolButton *btnCopy = nullptr;
    QFrame *btnS1 = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QFrame *btnS2 = nullptr;
    QToolButton *btnFirst = nullptr;
    QToolButton *btnPrev = nullptr;
    QToolButton *btnNext = nullptr;
    QToolButton *btnLast = nullptr;
    QMenu *popRecord = nullptr;
    QAction *mnuIns = nullptr;
    QAction *mnuCopy = nullptr;
    QAction *mnuPaste = nullptr;
    QAction *mnuDel = nullptr;
    QMenu *popColumn = nullptr;
    QAction *mnuSort = nullptr;
    QMenu *mnugroup = nullptr;
    QAction *mnuCount = nullptr;
    QAction *mnuSum = nullptr;
    QAction *mnuAverage = nullptr;
    QAction *mnuMax = nullptr;
    QAction *mnuMin = nullptr;

    // --- Fields --------------------------------------------------------------------------
    QString SQLText;
    QString DataName;
    QString SortColumn; // 1-based position of the sort column as text; empty: no sort
    bool SortDescending = false;
    bool Vertical = false; // grdData1 shown
    TColumn *PopupColumn = nullptr;
    TRow *PopupRow = nullptr;

    // --- Interfaces ----------------------------------------------------------------------
    void SetSQL(const QString &text);
    // Closes the data, puts SQLText with the sort clause into qryData, and sets read-only and
    // editing from btnUpdate.
    void PrepareQuery();
    // Opens the data in packets of 100 and runs the after-open handling, also when the open
    // fails (the error then reaches the caller).
    void OpenData();
    void qryDataAfterOpenClose();
    // Saves the column widths of a table window's data (its exit calls it).
    void qryDataBeforeClose();
    void btnGridTypeClick(QObject *sender = nullptr);
    void btnExcelClick(QObject *sender = nullptr);
    void btnCopyClick(QObject *sender = nullptr);
    // Editing on or off in both grids (steps of PrepareQuery that hosts also take).
    void SetEditing(bool on);

    // --- Output ----------------------------------------------------------------------------
    // Reads the data again before a workbook output (refresh on, or the data closed); the SQL
    // window sets its execute command here. Unset, the owner window gets WM_RELOAD.
    std::function<void()> RefreshData;
    // The title of a field (position in the result) as the outputs write it: mode 0 its
    // display name; mode 1 the comment of its row in the owner's column grid ("grdColumn",
    // table and view windows), or the display name when there is none.
    QString OutputTitle(int field, int mode) const;
    // The result into the sheet of a workbook: the template (or a new workbook), the sheet
    // found or added by name, the titles and records from the start cell (0-based r0, c0) in
    // the direction and title mode of the options, saved under the file. False when Escape
    // ended the records early (the records written so far are saved).
    bool WriteResultWorkbook(const QString &fileName, const QString &sheetName,
                             const QString &templateFile, int r0, int c0);
    // The statement of an aggregate over the frame's text: its leading "use" line stays in
    // front, a trailing ORDER BY of a statement without TOP goes, the column is bracketed.
    static QString AggregateSQL(const QString &function, const QString &column,
                                const QString &sqlText);
    // A value of the clipboard copy: quoted when it holds a tab, a line break, a double quote
    // or (comma-separated) a comma, its line breaks made LF.
    static QString CopyValue(const QString &text, bool comma);

    // --- Handlers ------------------------------------------------------------------------
    void btnUpdateClick();
    void btnInsClick();
    void btnDelClick();
    void btnFirstClick();
    void btnPrevClick();
    void btnNextClick();
    void btnLastClick();
    void mnuCopyClick();
    void mnuPasteClick();
    void mnuSortClick();
    void popColumnPopup();
    void mnuCountClick();
    void mnuSumClick();
    void mnuAverageClick();
    void mnuMaxClick();
    void mnuMinClick();
    void grdData1TitleClick(TColumn *column);
    void grdData2TitleClick(TRow *row);
    void grdData1EditButtonClick();
    void grdData1DblClick();
    void grdDataKeyDown(TdvCustomDBGrid *grid, int &key, Qt::KeyboardModifiers shift);
    void grdData1MouseMove(const QPoint &pos);
    void grdData2MouseMove(const QPoint &pos);
    void grdData1DrawColumnCell(QPainter &canvas, const QRect &rect, int dataCol,
                                TColumn *column, TGridDrawState state);
    void grdData2DrawRowCell(QPainter &canvas, const QRect &rect, int dataRow, TRow *row,
                             TGridDrawState state);
    void cdsDataReconcileError(const ReconcileError &error);
    void ApplyButtonStyles();

    // The grid shown now.
    TdvCustomDBGrid *ShownGrid() const;
    // The frame belongs to a table window (object-type code 45).
    bool OwnerIsTableWindow() const;
    // The column-width file: the work folder + DataName + ".ini".
    QString ColumnWidthFileName() const;
    // The column-width file is read and written (table window, a name, under 100 columns).
    bool KeepsColumnWidths() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *AddButton(const QString &name, const QString &hint, int image);
    QFrame *AddSeparator(const QString &name);
    void ClearRecordSelections();
    // A title click's sort: that 1-based position ascending, or the other direction when it
    // is the sort column already.
    void ToggleSort(int position);
    void MoveRecord(void (RowSet::*move)());
    void DrawCellText(QPainter &canvas, const QRect &rect, const QString &text, bool right);
    // The fields shown, in the grid's column order.
    QList<int> VisibleFields() const;
    // Fetches every record for an output (Escape stops it); the records held.
    int FetchAllForOutput();
    // The aggregate of the column menu's column: 0 count, 1 sum, 2 average, 3 max, 4 min.
    void ShowAggregate(int function);
    QObject *EditTarget() const;
};
