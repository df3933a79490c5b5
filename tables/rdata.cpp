/*
 * Shows a statement's result in one of two grids bound to one data source: grdData1 lays the
 * columns out and grdData2 the rows. The data flows from qryData through the provider dspData into
 * the row set cdsData, and then through dsrTableData to both grids. PrepareQuery sets the
 * statement, the sort and the read-only state, and OpenData then reads the rows.
 * qryDataAfterOpenClose runs after each open and updates the buttons, the menus, the transaction
 * and the column widths. In update mode, pending changes are sent with applyUpdates whenever the
 * record moves, a record is inserted or records are deleted. Clicking a title reopens the data
 * ordered by that column's position. The cell-drawing handlers mark NULLs, align numbers and show
 * blob text.
 */
#include "rdata.h"

#include "fmemo.h"

#include "controls/dvdisplay.h"
#include "controls/dvimages.h"
#include "core/dvdatetimeformat.h"
#include "core/dvinifile.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvwaitcursor.h"
#include "core/dvwherehistory.h"
#include "mainwin/dvform.h"
#include "platform/dbx/rowsetprovider.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Passed to setPacketRecords before every open.
constexpr int kPacketRecords = 100;
// The tests are "< kMaxWidthColumns", so a result with 99 columns has its widths capped or
// restored and saved, and one with 100 does not.
constexpr int kMaxWidthColumns = 100; // results with this many columns keep the grid's widths
// Compared with the host form's ImageIndex in OwnerIsTableWindow.
constexpr uint8_t kTableTypeCode = 45;
// Column widths of the column grid are stored under their title captions in this section.
const QString kSectionV = QStringLiteral("COLWIDTH_V");
const QString kSectionH = QStringLiteral("COLWIDTH_H");
// The row grid keeps a single default column width, stored under this key in kSectionH.
const QString kAllKey = QStringLiteral("(ALL)");

// Fields of these kinds get an ellipsis button and can be edited in the memo dialog.
bool TextField(FieldKind kind)
{
    return kind == FieldKind::String || kind == FieldKind::Memo || kind == FieldKind::WideString
           || kind == FieldKind::WideMemo;
}

// Values of these kinds are drawn right-aligned, with "0" put before a leading dot.
bool NumberField(FieldKind kind)
{
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::Float
           || kind == FieldKind::BCD;
}

} // namespace

TfraData::TfraData(QWidget *owner)
    : QFrame(owner)
{
    setObjectName(QStringLiteral("fraData"));
    qryData = new TdvSQLQuery(this);
    qryData->setObjectName(QStringLiteral("qryData"));
    dspData = new RowSetProvider(this);
    dspData->setObjectName(QStringLiteral("dspData"));
    dspData->setQuery(qryData);
    cdsData = new RowSet(this);
    cdsData->setObjectName(QStringLiteral("cdsData"));
    cdsData->setProvider(dspData);
    // A row the server refuses when changes are applied is reported in a message box.
    cdsData->setReconcileHandler([this](const ReconcileError &e) { cdsDataReconcileError(e); });
    dsrTableData = new TDataSource(this);
    dsrTableData->setObjectName(QStringLiteral("dsrTableData"));
    dsrTableData->SetDataSet(cdsData);

    // The tool bar at the left edge, in a scroller.
    scrButton = new QScrollArea(this);
    scrButton->setObjectName(QStringLiteral("scrButton"));
    scrButton->setFocusPolicy(Qt::StrongFocus);
    scrButton->setFrameShape(QFrame::NoFrame);
    scrButton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrButton->setWidgetResizable(true);
    tolLeft = new QWidget;
    tolLeft->setObjectName(QStringLiteral("tolLeft"));
    auto *buttons = new QVBoxLayout(tolLeft);
    buttons->setContentsMargins(1, 1, 1, 1);
    buttons->setSpacing(0);
    btnUpdate = AddButton(QStringLiteral("btnUpdate"), QStringLiteral("結果を編集可能にする"), 88);
    btnUpdate->setCheckable(true);
    btnGridType = AddButton(QStringLiteral("btnGridType"), QStringLiteral("出力方向変更"), 87);
    btnExcel = AddButton(QStringLiteral("btnExcel"), QStringLiteral("結果をExcelファイルに出力する"),
                         44);
    btnCopy = AddButton(QStringLiteral("btnCopy"), QStringLiteral("結果をクリップボードに出力する"),
                        21);
    btnS1 = AddSeparator(QStringLiteral("btnS1"));
    btnIns = AddButton(QStringLiteral("btnIns"), QStringLiteral("レコードの挿入"), 39);
    btnDel = AddButton(QStringLiteral("btnDel"), QStringLiteral("レコードの削除"), 40);
    btnS2 = AddSeparator(QStringLiteral("btnS2"));
    btnFirst = AddButton(QStringLiteral("btnFirst"), QString(), 37);
    btnPrev = AddButton(QStringLiteral("btnPrev"), QString(), 35);
    btnNext = AddButton(QStringLiteral("btnNext"), QString(), 36);
    btnLast = AddButton(QStringLiteral("btnLast"), QString(), 38);
    buttons->addStretch(1);
    scrButton->setWidget(tolLeft);
    scrButton->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrButton->setFixedWidth(tolLeft->sizeHint().width());
    // The filter watches the scroller's resizes so it can widen for a vertical bar.
    scrButton->installEventFilter(this);

    connect(btnUpdate, &QToolButton::clicked, this, [this] { btnUpdateClick(); });
    connect(btnGridType, &QToolButton::clicked, this, [this] { btnGridTypeClick(btnGridType); });
    connect(btnExcel, &QToolButton::clicked, this, [this] { btnExcelClick(btnExcel); });
    connect(btnCopy, &QToolButton::clicked, this, [this] { btnCopyClick(btnCopy); });
    connect(btnIns, &QToolButton::clicked, this, [this] { btnInsClick(); });
    connect(btnDel, &QToolButton::clicked, this, [this] { btnDelClick(); });
    connect(btnFirst, &QToolButton::clicked, this, [this] { btnFirstClick(); });
    connect(btnPrev, &QToolButton::clicked, this, [this] { btnPrevClick(); });
    connect(btnNext, &QToolButton::clicked, this, [this] { btnNextClick(); });
    connect(btnLast, &QToolButton::clicked, this, [this] { btnLastClick(); });

    // The menus.
    popRecord = new QMenu(this);
    popRecord->setObjectName(QStringLiteral("popRecord"));
    mnuIns = popRecord->addAction(QStringLiteral("レコードの挿入(&I)"), this, [this] { btnInsClick(); });
    mnuCopy = popRecord->addAction(QStringLiteral("レコードのコピー(&C)"), this,
                                   [this] { mnuCopyClick(); });
    mnuPaste = popRecord->addAction(QStringLiteral("レコードの貼り付け(&V)"), this,
                                    [this] { mnuPasteClick(); });
    mnuDel = popRecord->addAction(QStringLiteral("レコードの削除(&D)"), this, [this] { btnDelClick(); });
    popColumn = new QMenu(this);
    popColumn->setObjectName(QStringLiteral("popColumn"));
    mnuSort = popColumn->addAction(QStringLiteral("並び替え(&S)"), this, [this] { mnuSortClick(); });
    mnugroup = popColumn->addMenu(QStringLiteral("集計情報を表示(&T)"));
    mnuCount = mnugroup->addAction(QStringLiteral("件数(&C)"), this, [this] { mnuCountClick(); });
    mnuSum = mnugroup->addAction(QStringLiteral("合計(&S)"), this, [this] { mnuSumClick(); });
    mnuAverage = mnugroup->addAction(QStringLiteral("平均(&A)"), this,
                                     [this] { mnuAverageClick(); });
    mnuMax = mnugroup->addAction(QStringLiteral("最大(&M)"), this, [this] { mnuMaxClick(); });
    mnuMin = mnugroup->addAction(QStringLiteral("最小(&N)"), this, [this] { mnuMinClick(); });
    connect(popColumn, &QMenu::aboutToShow, this, [this] { popColumnPopup(); });
    for (QAction *a : {mnuIns, mnuCopy, mnuPaste, mnuDel, mnuSort, mnuCount, mnuSum, mnuAverage,
                       mnuMax, mnuMin})
        a->setObjectName(a == mnuIns       ? QStringLiteral("mnuIns")
                         : a == mnuCopy    ? QStringLiteral("mnuCopy")
                         : a == mnuPaste   ? QStringLiteral("mnuPaste")
                         : a == mnuDel     ? QStringLiteral("mnuDel")
                         : a == mnuSort    ? QStringLiteral("mnuSort")
                         : a == mnuCount   ? QStringLiteral("mnuCount")
                         : a == mnuSum     ? QStringLiteral("mnuSum")
                         : a == mnuAverage ? QStringLiteral("mnuAverage")
                         : a == mnuMax     ? QStringLiteral("mnuMax")
                                           : QStringLiteral("mnuMin"));
    mnugroup->setObjectName(QStringLiteral("mnugroup"));

    // The grids.
    grdData1 = new TdvDBGridV(this);
    grdData1->setObjectName(QStringLiteral("grdData1"));
    grdData2 = new TdvDBGridH(this);
    grdData2->setObjectName(QStringLiteral("grdData2"));
    for (TdvCustomDBGrid *grid : {static_cast<TdvCustomDBGrid *>(grdData1),
                                  static_cast<TdvCustomDBGrid *>(grdData2)}) {
        // Both grids allow selecting several records, which btnDelClick deletes together. Both
        // grids send their edit-button, double-click and key events to the same handlers, and
        // those handlers act on ShownGrid.
        grid->SetOptions(kDBGridCreateOptions | dgMultiSelect);
        grid->OnEditButtonClick = [this](QObject *) { grdData1EditButtonClick(); };
        grid->OnDblClick = [this](QObject *) { grdData1DblClick(); };
        grid->OnKeyDown = [this, grid](QObject *, int &key, Qt::KeyboardModifiers shift) {
            grdDataKeyDown(grid, key, shift);
        };
    }
    grdData1->OnTitleClick = [this](QObject *, TColumn *column) { grdData1TitleClick(column); };
    grdData2->OnTitleClick = [this](QObject *, TRow *row) { grdData2TitleClick(row); };
    grdData1->OnMouseMove = [this](QObject *, Qt::KeyboardModifiers, const QPoint &pos) {
        grdData1MouseMove(pos);
    };
    grdData2->OnMouseMove = [this](QObject *, Qt::KeyboardModifiers, const QPoint &pos) {
        grdData2MouseMove(pos);
    };
    grdData1->OnDrawColumnCell = [this](QObject *, QPainter &canvas, const QRect &rect,
                                        int dataCol, TColumn *column, TGridDrawState state) {
        grdData1DrawColumnCell(canvas, rect, dataCol, column, state);
    };
    grdData2->OnDrawRowCell = [this](QObject *, QPainter &canvas, const QRect &rect, int dataRow,
                                     TRow *row, TGridDrawState state) {
        grdData2DrawRowCell(canvas, rect, dataRow, row, state);
    };

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scrButton);
    layout->addWidget(grdData1, 1);
    layout->addWidget(grdData2, 1);

    ApplyDisplaySettings(grdData1);
    ApplyDisplaySettings(grdData2);
    btnUpdate->setChecked(AppOption.UpdateMode);
    btnUpdate->setEnabled(true);
    // Toggles the direction once and binds both grids to dsrTableData. The visible grid is
    // therefore the opposite of Vertical's initial value.
    btnGridTypeClick(nullptr);
    // Runs with the data still closed: the buttons are enabled and the column menu's items are
    // disabled.
    qryDataAfterOpenClose();
}

bool TfraData::eventFilter(QObject *watched, QEvent *event)
{
    // A frame lower than its buttons scrolls them; the scroller widens by its bar.
    if (watched == scrButton && event->type() == QEvent::Resize) {
        const int buttons = tolLeft->sizeHint().width();
        const bool scrolls = tolLeft->sizeHint().height() > scrButton->height();
        // For example, buttons 26 wide in a frame lower than their height give 26 plus the bar's
        // width hint. Otherwise the width stays 26.
        const int width = buttons + (scrolls ? scrButton->verticalScrollBar()->sizeHint().width() : 0);
        if (scrButton->width() != width)
            scrButton->setFixedWidth(width);
    }
    // The event always goes on to the base class, so the scroller still handles its resize itself.
    return QFrame::eventFilter(watched, event);
}

TfraData::~TfraData()
{
    // The grids go before the data set they show.
    delete grdData1;
    grdData1 = nullptr;
    delete grdData2;
    grdData2 = nullptr;
}

QToolButton *TfraData::AddButton(const QString &name, const QString &hint, int image)
{
    auto *button = new QToolButton(tolLeft);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(imgMain().icon(image));
    button->setAutoRaise(true);
    // Without focus, a click leaves the keyboard focus in the grid. EditTarget depends on that
    // focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(24, 25);
    tolLeft->layout()->addWidget(button);
    return button;
}

QFrame *TfraData::AddSeparator(const QString &name)
{
    auto *line = new QFrame(tolLeft);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedSize(24, 8);
    tolLeft->layout()->addWidget(line);
    return line;
}

// ---------------------------------------------------------------- hosts' interface

void TfraData::SetSQL(const QString &text)
{
    // A new statement drops the previous sort, so it is not opened with an ORDER BY for another
    // column list.
    SQLText = text;
    SortColumn.clear();
    SortDescending = false;
}

void TfraData::SetEditing(bool on)
{
    for (TdvCustomDBGrid *grid : {static_cast<TdvCustomDBGrid *>(grdData1),
                                  static_cast<TdvCustomDBGrid *>(grdData2)}) {
        if (on) {
            grid->SetOptions(grid->Options() | dgEditing | dgAlwaysShowEditor);
        } else {
            // Turning editing off also ends any in-place editor that is open.
            grid->SetOptions(grid->Options() & ~(dgEditing | dgAlwaysShowEditor));
            grid->SetEditorMode(false);
        }
    }
}

void TfraData::PrepareQuery()
{
    TWaitCursor wait;
    // The row set is closed before the statement changes. A later OpenData opens it again.
    cdsData->close();
    qryData->setSQL(SQLText);
    // An ORDER BY is added only when none appears anywhere in the text, in any case. For example,
    // SortColumn "3" descending gives " ORDER BY 3 DESC".
    if (!SortColumn.isEmpty() && !SQLText.toUpper().contains(QLatin1String("ORDER BY")))
        qryData->sql().append(QStringLiteral(" ORDER BY ") + SortColumn
                              + (SortDescending ? QStringLiteral(" DESC") : QString()));
    // The read-only state follows the update button, so leaving the button off keeps every field
    // of the result from being changed.
    cdsData->setReadOnly(!btnUpdate->isChecked());
    SetEditing(!cdsData->readOnly() && btnUpdate->isChecked());
}

void TfraData::OpenData()
{
    // The failure is kept instead of thrown at once. The wait cursor then ends, and the buttons
    // and menus are brought in line with the closed data before the exception reaches the caller.
    std::exception_ptr failure;
    {
        TWaitCursor wait;
        // Both formats must be set for either to be passed on.
        if (!ShortDateFormat.isEmpty() && !ShortTimeFormat.isEmpty())
            cdsData->setDateTimeFormats(ShortDateFormat, ShortTimeFormat);
        cdsData->setPacketRecords(kPacketRecords);
        try {
            cdsData->open();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    qryDataAfterOpenClose();
    if (failure)
        std::rethrow_exception(failure);
}

bool TfraData::OwnerIsTableWindow() const
{
    // The nearest TdvForm ancestor decides, even if a farther one would be a table window.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *form = qobject_cast<TdvForm *>(w))
            return form->ImageIndex() == kTableTypeCode;
    return false;
}

QString TfraData::ColumnWidthFileName() const
{
    return WorkIniFileName(DataName);
}

bool TfraData::KeepsColumnWidths() const
{
    // Widths are saved only for table windows with a DataName and fewer than kMaxWidthColumns
    // columns.
    return OwnerIsTableWindow() && !DataName.isEmpty()
           && grdData1->Columns().Count() < kMaxWidthColumns;
}

void TfraData::qryDataAfterOpenClose()
{
    // These buttons are enabled whether or not the data is open.
    for (QToolButton *b : {btnCopy, btnIns, btnDel, btnPrev, btnNext, btnLast})
        b->setEnabled(true);
    const bool open = cdsData->active();
    for (QAction *a : popColumn->actions())
        a->setEnabled(open);
    mnuCopy->setEnabled(open);
    mnuIns->setEnabled(btnIns->isEnabled());
    mnuDel->setEnabled(btnDel->isEnabled());
    // Paste follows the delete button's state, not the insert button's.
    mnuPaste->setEnabled(btnDel->isEnabled());
    if (open) {
        // What an earlier data left pending is given up. (The data was read just now: it is
        // not read once more, which would run a statement with effects of its own again.)
        cdsData->cancelUpdates();
        // With AppOption.AutoTran, a transaction is started on the query's connection if none is
        // running, so edits stay inside it.
        if (AppOption.AutoTran) {
            auto *connection = qobject_cast<TdvSQLConnection *>(qryData->connection());
            if (connection && !connection->inTransaction())
                connection->startTransaction(connection->TransDesc);
        }
        const bool table = OwnerIsTableWindow();
        // Outside table windows, every blob field is made read-only.
        for (int i = 0; i < cdsData->fieldCount(); ++i)
            if (cdsData->field(i).kind == FieldKind::Blob && !table)
                cdsData->setFieldReadOnly(i, true);
        TDBGridColumns &columns = grdData1->Columns();
        if (grdData1->GetDataSource() && columns.Count() < kMaxWidthColumns) {
            // The cap is the width of that many "A"s in the grid font, so an option of 0 or less
            // means 30 letters.
            const int letters = AppOption.DataColWidthV > 0 ? AppOption.DataColWidthV : 30;
            const int cap = QFontMetrics(grdData1->font()).horizontalAdvance(QString(letters, u'A'));
            columns.BeginUpdate();
            if (table && !DataName.isEmpty()) {
                EnsureWorkFolder();
                const TdvIniFile ini(ColumnWidthFileName());
                // A saved width above 0 is used as it is. Otherwise the grid's own width is kept,
                // cut down to the cap.
                for (int i = columns.Count() - 1; i >= 0; --i) {
                    TColumn *column = columns[i];
                    const int w = ini.ReadString(kSectionV, column->Title()->GetCaption()).toInt();
                    column->SetWidth(w > 0 ? w : std::min(column->GetWidth(), cap));
                }
                if (grdData2->GetDataSource()) {
                    const int h = ini.ReadString(kSectionH, kAllKey).toInt();
                    if (h > 0)
                        grdData2->SetDefaultColWidth(h);
                }
            } else {
                for (int i = 0; i < columns.Count(); ++i)
                    columns[i]->SetWidth(std::min(columns[i]->GetWidth(), cap));
            }
            columns.EndUpdate();
        }
    }
    ApplyButtonStyles();
}

void TfraData::qryDataBeforeClose()
{
    TDBGridColumns &columns = grdData1->Columns();
    // Nothing is saved when widths are not kept, when there are no columns, or when the first
    // caption is empty. Columns with equal captions share one key, so the last one written wins.
    if (!KeepsColumnWidths() || columns.Count() == 0
        || columns[0]->Title()->GetCaption().isEmpty())
        return;
    EnsureWorkFolder();
    TdvIniFile ini(ColumnWidthFileName());
    for (int i = 0; i < columns.Count(); ++i)
        ini.WriteString(kSectionV, columns[i]->Title()->GetCaption(),
                        QString::number(columns[i]->GetWidth()));
    ini.WriteString(kSectionH, kAllKey, QString::number(grdData2->DefaultColWidth()));
    // A failed write of the file becomes an exception that names the file.
    if (!ini.UpdateFile())
        throw Exception(QStringLiteral("ファイル %1 に書き込めません。")
                            .arg(QDir::toNativeSeparators(ini.FileName())));
}

void TfraData::ApplyButtonStyles()
{
    if (!cdsData->active())
        return;
    const auto styleOf = [this](int field) {
        // A grid item whose field index is -1 or out of range gets no button.
        return field >= 0 && field < cdsData->fieldCount() && TextField(cdsData->field(field).kind)
                   ? cbsEllipsis
                   : cbsNone;
    };
    // Each item changes alone, so the grids keep their layout; they repaint with the styles.
    if (grdData1->GetDataSource())
        for (int i = 0; i < grdData1->Columns().Count(); ++i)
            grdData1->Columns()[i]->SetButtonStyle(styleOf(grdData1->GetFields(i)));
    if (grdData2->GetDataSource())
        for (int i = 0; i < grdData2->Rows().Count(); ++i)
            grdData2->Rows()[i]->SetButtonStyle(styleOf(grdData2->GetFields(i)));
}

void TfraData::btnGridTypeClick(QObject *sender)
{
    Q_UNUSED(sender);
    Vertical = !Vertical;
    grdData1->setVisible(Vertical);
    grdData2->setVisible(!Vertical);
    // Both grids are bound again on every toggle.
    grdData1->SetDataSource(dsrTableData);
    grdData2->SetDataSource(dsrTableData);
    ApplyButtonStyles();
}

TdvCustomDBGrid *TfraData::ShownGrid() const
{
    return Vertical ? static_cast<TdvCustomDBGrid *>(grdData1)
                    : static_cast<TdvCustomDBGrid *>(grdData2);
}

// ---------------------------------------------------------------- sorting

void TfraData::ToggleSort(int position)
{
    // Positions are 1-based, as ORDER BY ordinals are. Clicking column index 2 sorts by "3"
    // ascending, clicking it again makes it descending, and clicking another column starts
    // ascending again.
    const QString n = QString::number(position);
    if (SortColumn != n) {
        SortColumn = n;
        SortDescending = false;
    } else {
        SortDescending = !SortDescending;
    }
}

void TfraData::grdData1TitleClick(TColumn *column)
{
    if (!cdsData->active() || !column)
        return;
    // Reopening runs the statement again, with the new ORDER BY.
    ToggleSort(column->Index() + 1);
    PrepareQuery();
    OpenData();
}

void TfraData::grdData2TitleClick(TRow *row)
{
    if (!cdsData->active() || !row)
        return;
    ToggleSort(row->Index() + 1);
    // The parameter values are taken before PrepareQuery and put back by name after it, for each
    // parameter still found. The statement then opens with the same values.
    QList<QPair<QString, QVariant>> values;
    for (int i = 0; i < qryData->params().count(); ++i)
        values.append({qryData->param(i).name(), qryData->param(i).value()});
    PrepareQuery();
    try {
        for (const auto &[name, value] : values)
            if (Param *p = qryData->params().findParam(name))
                p->setValue(value);
        OpenData();
    } catch (...) {
        // A failed reopen leaves the data closed, as the user sees.
    }
}

void TfraData::popColumnPopup()
{
    if (Vertical) {
        // DownCell minus the indicator offset gives the column index. For example, cell 3 with an
        // offset of 1 gives column 2. A click outside the columns falls back to the first column,
        // or to null when there are none.
        const int column = grdData1->DownCell.x() - grdData1->IndicatorOffset();
        TDBGridColumns &columns = grdData1->Columns();
        PopupColumn = column >= 0 && column < columns.Count() ? columns[column]
                      : columns.Count() > 0                   ? columns[0]
                                                              : nullptr;
    } else {
        const int row = grdData2->DownCell.y() - grdData2->IndicatorOffset();
        TDBGridRows &rows = grdData2->Rows();
        PopupRow = row >= 0 && row < rows.Count() ? rows[row]
                   : rows.Count() > 0             ? rows[0]
                                                  : nullptr;
    }
}

void TfraData::mnuSortClick()
{
    // Sorts by the column or row remembered when the column menu opened.
    if (Vertical)
        grdData1TitleClick(PopupColumn);
    else
        grdData2TitleClick(PopupRow);
}

void TfraData::grdData1MouseMove(const QPoint &pos)
{
    if (btnUpdate->isHidden())
        return;
    const QPoint cell = grdData1->MouseCoord(pos);
    // The indicator area gets the record menu, the title area the column menu, and data cells no
    // menu. The row grid swaps the two axes.
    if (cell.x() >= 0 && cell.x() < grdData1->IndicatorOffset())
        grdData1->PopupMenu = popRecord;
    else if (cell.y() >= 0 && cell.y() < grdData1->TitleOffset())
        grdData1->PopupMenu = popColumn;
    else
        grdData1->PopupMenu = nullptr;
}

void TfraData::grdData2MouseMove(const QPoint &pos)
{
    if (btnUpdate->isHidden())
        return;
    const QPoint cell = grdData2->MouseCoord(pos);
    if (cell.y() >= 0 && cell.y() < grdData2->IndicatorOffset())
        grdData2->PopupMenu = popRecord;
    else if (cell.x() >= 0 && cell.x() < grdData2->TitleOffset())
        grdData2->PopupMenu = popColumn;
    else
        grdData2->PopupMenu = nullptr;
}

// ---------------------------------------------------------------- drawing

void TfraData::DrawCellText(QPainter &canvas, const QRect &rect, const QString &text, bool right)
{
    // The cell is filled with the painter's brush first, so the text replaces the grid's own
    // drawing.
    canvas.fillRect(rect, canvas.brush());
    const QFontMetrics metrics = canvas.fontMetrics();
    // At most 512 characters are shown. Line breaks and tabs become spaces, so the text stays on
    // one line.
    QString shown = text.left(512);
    for (QChar &c : shown)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    // Right alignment keeps a 2-pixel margin. For example, a rect from x 10 to 109 with text 40
    // wide draws at x 68.
    const int x = right ? rect.right() + 1 - 2 - metrics.horizontalAdvance(shown) : rect.left() + 2;
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    canvas.drawText(x, rect.top() + 2 + metrics.ascent(), shown);
    canvas.restore();
}

void TfraData::grdData1DrawColumnCell(QPainter &canvas, const QRect &rect, int dataCol,
                                      TColumn *column, TGridDrawState state)
{
    Q_UNUSED(column);
    Q_UNUSED(state);
    const int record = grdData1->DrawingRecord();
    const int field = grdData1->GetFields(dataCol);
    // No fields, no mapped field or no record being drawn means the grid's own drawing is left
    // alone.
    if (grdData1->GetFieldCount() == 0 || field < 0 || record < 0)
        return;
    const FieldKind kind = cdsData->field(field).kind;
    // The blob test comes before the NULL test, so a blob cell always shows its upper-cased edit
    // text.
    if (kind == FieldKind::Blob) {
        DrawCellText(canvas, rect, cdsData->editTextAt(record, field).toUpper(), false);
    } else if (AppOption.ShowNull && !cdsData->valueAt(record, field).isValid()) {
        canvas.setPen(Qt::blue);
        DrawCellText(canvas, rect, QStringLiteral("(NULL)"), false);
    } else if (NumberField(kind)) {
        QString text = cdsData->displayTextAt(record, field);
        // A value such as ".5" is drawn as "0.5".
        if (text.startsWith(u'.'))
            text.prepend(u'0');
        DrawCellText(canvas, rect, text, true);
    } else if (kind == FieldKind::Word || kind == FieldKind::Memo || kind == FieldKind::WideMemo) {
        DrawCellText(canvas, rect, cdsData->displayTextAt(record, field), false);
    }
}

void TfraData::grdData2DrawRowCell(QPainter &canvas, const QRect &rect, int dataRow, TRow *row,
                                   TGridDrawState state)
{
    Q_UNUSED(row);
    Q_UNUSED(state);
    const int record = grdData2->DrawingRecord();
    const int field = grdData2->GetFields(dataRow);
    if (grdData2->GetFieldCount() == 0 || field < 0 || record < 0)
        return;
    // The mode sets the alignment. In mode 0 only numbers are right-aligned, with "0" before a
    // leading dot. In mode 1 all text is left-aligned, and in mode 2 it is right-aligned. Blobs
    // are drawn in every mode, right-aligned from mode 2 on.
    const int mode = AppOption.DataShowMode;
    const FieldKind kind = cdsData->field(field).kind;
    const QString text = cdsData->displayTextAt(record, field);
    if (kind == FieldKind::Blob) {
        DrawCellText(canvas, rect, cdsData->editTextAt(record, field).toUpper(), mode >= 2);
        return;
    }
    if (mode > 2)
        return; // the grid's own drawing
    if (AppOption.ShowNull && !cdsData->valueAt(record, field).isValid()) {
        canvas.setPen(Qt::blue);
        DrawCellText(canvas, rect, QStringLiteral("(NULL)"), mode == 2);
    } else if (NumberField(kind)) {
        if (mode == 0)
            DrawCellText(canvas, rect, text.startsWith(u'.') ? u'0' + text : text, true);
        else
            DrawCellText(canvas, rect, text, mode == 2);
    } else if (kind == FieldKind::Word || kind == FieldKind::Memo || kind == FieldKind::WideMemo) {
        DrawCellText(canvas, rect, text, mode == 2);
    } else if (mode != 0) {
        DrawCellText(canvas, rect, text, mode == 2);
    }
}

// ---------------------------------------------------------------- editing

void TfraData::btnUpdateClick()
{
    if (!cdsData->active())
        return;
    // Reopens with the read-only state taken from the button's new state.
    cdsData->close();
    PrepareQuery();
    OpenData();
    // The row set may still be read-only after opening. The user is then told, and the button and
    // editing are turned back off.
    if (btnUpdate->isChecked() && cdsData->readOnly()) {
        ShowMessageBox(QStringLiteral("この結果セットには書き込み出来ません。"),
                       MB_OK | MB_ICONWARNING);
        btnUpdate->setChecked(false);
        SetEditing(false);
    }
}

void TfraData::grdData1EditButtonClick()
{
    if (!cdsData->active() || !btnUpdate->isChecked())
        return;
    // Acts on whichever grid is shown, not only on grdData1.
    TdvCustomDBGrid *grid = ShownGrid();
    const int field = grid->GetSelectedField();
    if (field < 0)
        return;
    // The focus leaves the grid, which ends its in-place editing.
    scrButton->setFocus();
    // The editor's text is written to the field before it is read, so the memo dialog starts from
    // the current value.
    grid->DataLink()->UpdateData();
    const FieldKind kind = cdsData->field(field).kind;
    if (TextField(kind) && cdsData->currentRow() >= 0) {
        // Memo kinds are read through text() and the other text kinds through editText().
        QString text = isMemoKind(kind) ? cdsData->text(field) : cdsData->editText(field);
        // The record changes only when the dialog is accepted with text different from the
        // field's.
        if (TfrmMemo::Execute(text) == QDialog::Accepted && text != cdsData->editText(field)) {
            cdsData->edit();
            cdsData->setText(field, text);
        }
    }
    grid->setFocus();
}

void TfraData::grdData1DblClick()
{
    if (btnUpdate->isChecked())
        grdData1EditButtonClick();
}

void TfraData::grdDataKeyDown(TdvCustomDBGrid *grid, int &key, Qt::KeyboardModifiers shift)
{
    // Ctrl+0 in update mode sets the selected field to NULL.
    if (key != Qt::Key_0 || !(shift & Qt::ControlModifier) || !btnUpdate->isChecked())
        return;
    const int field = grid->GetSelectedField();
    if (field < 0 || !cdsData->active() || cdsData->currentRow() < 0)
        return;
    // The key is cleared so the grid does not handle it as well.
    key = 0;
    cdsData->edit();
    cdsData->setValue(field, QVariant());
}

void TfraData::ClearRecordSelections()
{
    for (TdvCustomDBGrid *grid : {static_cast<TdvCustomDBGrid *>(grdData1),
                                  static_cast<TdvCustomDBGrid *>(grdData2)})
        if (!grid->isHidden())
            grid->SelectedRecords().Clear();
}

void TfraData::btnInsClick()
{
    if (!cdsData->active())
        return;
    ClearRecordSelections();
    // Pending changes are sent before the new record is inserted.
    cdsData->applyUpdates(0);
    cdsData->insert();
}

void TfraData::btnDelClick()
{
    if (!cdsData->active())
        return;
    // EAbort ends the command on an empty result.
    if (cdsData->isEmpty())
        throw EAbort();
    if (ShowMessageBox(QStringLiteral("レコードを削除しますか？"), MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    TdvCustomDBGrid *grid = ShownGrid();
    // With no records selected, only the current record is deleted, and the change is applied at
    // once.
    if (grid->SelectedRecords().GetCount() == 0) {
        cdsData->deleteRecord();
        cdsData->applyUpdates(0);
        return;
    }
    {
        TWaitCursor wait;
        // Controls are disabled while the selected records are deleted. On failure they are
        // enabled again and the selection is cleared before rethrowing.
        cdsData->disableControls();
        try {
            grid->SelectedRecords().Delete();
            cdsData->applyUpdates(0);
        } catch (...) {
            cdsData->enableControls();
            grid->SelectedRecords().Clear();
            throw;
        }
        cdsData->enableControls();
        grid->SelectedRecords().Clear();
    }
    // After a multiple delete, the data is read again.
    cdsData->close();
    OpenData();
}

void TfraData::cdsDataReconcileError(const ReconcileError &error)
{
    ShowMessageBox(error.message, MB_OK | MB_ICONWARNING);
}

// ---------------------------------------------------------------- navigation, copy, paste

void TfraData::MoveRecord(void (RowSet::*move)())
{
    if (!cdsData->active())
        return;
    ClearRecordSelections();
    const Bookmark before = cdsData->bookmark();
    (cdsData->*move)();
    // Changes are applied only when the record really moved. For example, Next on the last record
    // applies nothing. The row set is checked again after the move.
    if (cdsData->active() && cdsData->bookmark() != before)
        cdsData->applyUpdates(0);
}

void TfraData::btnFirstClick()
{
    MoveRecord(&RowSet::first);
}

void TfraData::btnPrevClick()
{
    MoveRecord(&RowSet::prior);
}

void TfraData::btnNextClick()
{
    MoveRecord(&RowSet::next);
}

void TfraData::btnLastClick()
{
    MoveRecord(&RowSet::last);
}

QObject *TfraData::EditTarget() const
{
    TdvCustomDBGrid *grid = ShownGrid();
    QWidget *focus = QApplication::focusWidget();
    // A focused widget inside the shown grid, such as its in-place editor, is used first, then a
    // showing editor, and the grid last.
    if (focus && (focus == grid || grid->isAncestorOf(focus)))
        return focus;
    if (grid->EditorShowing())
        return grid->InplaceEditor();
    return grid;
}

void TfraData::mnuCopyClick()
{
    // copy is called by name through the meta-object system. A target without such a method is
    // skipped.
    QMetaObject::invokeMethod(EditTarget(), "copy", Qt::DirectConnection);
}

void TfraData::mnuPasteClick()
{
    // Editor mode is turned on first, so an in-place editor can receive the paste. Nothing is
    // pasted when only the grid itself is found.
    ShownGrid()->SetEditorMode(true);
    QObject *target = EditTarget();
    if (target != ShownGrid())
        QMetaObject::invokeMethod(target, "paste", Qt::DirectConnection);
}
