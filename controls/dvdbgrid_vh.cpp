// The two orientations of the data grid: what TdvDBGridV and TdvDBGridH do apart.
#include "dvdbgrid_private.h"

#include "dvdisplay.h"

#include "core/dvoptions.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <mutex>

// Static, so one value is shared by every TdvDBGridV instance.
bool TdvDBGridV::AllColumnsSelected = false;
// Static, so one value is shared by every TdvDBGridH instance.
bool TdvDBGridH::AllRowsSelected = false;

namespace {

// The display options reach the data grids: the data font; the record-per-column grid's
// record width in letters "A" of that font.
bool ApplyDataGridSettings(QWidget *control)
{
    // The record-per-column grid is matched first. Returning true ends ApplyDisplaySettings for
    // this control, so no later applier or built-in case also sets its font.
    if (auto *h = qobject_cast<TdvDBGridH *>(control)) {
        h->setFont(DataDisplayFont());
        // The record width is the pixel advance of that many letters "A" in the data font. For
        // example, a setting of 12 measures "AAAAAAAAAAAA". A setting of 0 or less keeps the width
        // the grid already has.
        if (AppOption.DataColWidthH > 0)
            h->SetDefaultColWidth(QFontMetrics(h->font()).horizontalAdvance(
                QString(AppOption.DataColWidthH, u'A')));
        return true;
    }
    // The record-per-row grid takes only the data font; its column widths come from its own
    // columns.
    if (auto *v = qobject_cast<TdvDBGridV *>(control)) {
        v->setFont(DataDisplayFont());
        return true;
    }
    // False hands the control on to the next applier, or to the built-in cases.
    return false;
}

void RegisterDataGridSettings()
{
    // std::call_once appends the applier once per process, however many grids of either kind are
    // built, so the shared applier list holds it only once.
    static std::once_flag registered;
    std::call_once(registered, [] { RegisterDisplayApplier(ApplyDataGridSettings); });
}

} // namespace

// ---------------------------------------------------------------- TdvDBGridV

TdvDBGridV::TdvDBGridV(QWidget *parent)
    : TdvCustomDBGrid(false, parent)
    , m_columns(new TDBGridColumns(this))
{
    RegisterDataGridSettings();
    Initialize();
}

TdvDBGridV::~TdvDBGridV()
{
    // Finalize runs while m_columns still exists; the collection is deleted after it and the
    // pointer is then cleared.
    Finalize();
    delete m_columns;
    m_columns = nullptr;
}

// Each bound change calls InvalidateRecords, so setting both bounds invalidates twice.
void TdvDBGridV::SetColStart(int value)
{
    m_rangeStart = value;
    InvalidateRecords();
}

void TdvDBGridV::SetColEnd(int value)
{
    m_rangeEnd = value;
    InvalidateRecords();
}

// The Do* overrides connect the shared base's events to this orientation's callbacks. Each one
// does nothing while its handler is unset.
void TdvDBGridV::DoFieldEnter()
{
    if (OnColEnter)
        OnColEnter(this);
}

void TdvDBGridV::DoFieldExit()
{
    if (OnColExit)
        OnColExit(this);
}

// The item is cast to TColumn, because in this orientation the base's field items are the grid's
// columns.
void TdvDBGridV::DoCellClick(TFieldItem *item)
{
    if (OnCellClick)
        OnCellClick(this, static_cast<TColumn *>(item));
}

void TdvDBGridV::DoTitleClick(TFieldItem *item)
{
    if (OnTitleClick)
        OnTitleClick(this, static_cast<TColumn *>(item));
}

void TdvDBGridV::DoDrawCell(QPainter &canvas, const QRect &rect, int dataField, TFieldItem *item,
                            TGridDrawState state)
{
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, canvas, rect, dataField, static_cast<TColumn *>(item), state);
}

void TdvDBGridV::ApplyItemAttributes()
{
    QHeaderView *header = horizontalHeader();
    // Columns and header sections are walked in parallel up to the shorter of the two counts.
    // Hidden columns keep their header size, and a negative column width is clamped to 0.
    for (int i = 0; i < m_columns->Count() && i < header->count(); ++i) {
        const TColumn *column = m_columns->GetColumn(i);
        header->setSectionHidden(i, !column->Showing());
        if (column->Showing())
            header->resizeSection(i, std::max(0, column->GetWidth()));
    }
}

void TdvDBGridV::SectionResized(int logical, int size)
{
    // A section the user resized is written back to its column's width. Section numbers with no
    // column are ignored.
    if (logical >= 0 && logical < m_columns->Count())
        m_columns->GetColumn(logical)->SetWidth(size);
}

// ---------------------------------------------------------------- TdvDBGridH

TdvDBGridH::TdvDBGridH(QWidget *parent)
    : TdvCustomDBGrid(true, parent)
    , m_rows(new TDBGridRows(this))
{
    RegisterDataGridSettings();
    // The header's default section size is set before Initialize, so record columns are laid out
    // at m_defaultColWidth from the start.
    horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
    Initialize();
}

TdvDBGridH::~TdvDBGridH()
{
    Finalize();
    delete m_rows;
    m_rows = nullptr;
}

void TdvDBGridH::SetRowStart(int value)
{
    m_rangeStart = value;
    InvalidateRecords();
}

void TdvDBGridH::SetRowEnd(int value)
{
    m_rangeEnd = value;
    InvalidateRecords();
}

int TdvDBGridH::GetColWidth(int gridColumn) const
{
    // Grid columns below m_titleOffset form the title column. Its width is m_titleWidth with
    // dgTitles, else 0.
    if (gridColumn < m_titleOffset)
        return (m_options & dgTitles) ? m_titleWidth : 0;
    const int record = gridColumn - m_titleOffset;
    // Example: with m_titleOffset 1, grid column 3 is record 2. That record uses header section
    // 2's size when the header has at least 3 sections, and m_defaultColWidth otherwise.
    if (record < horizontalHeader()->count())
        return horizontalHeader()->sectionSize(record);
    return m_defaultColWidth;
}

void TdvDBGridH::SetDefaultColWidth(int width)
{
    // A width of 0 or less is ignored and leaves every width unchanged.
    if (width <= 0)
        return;
    m_defaultColWidth = width;
    {
        // m_layingOut is true only while the header's default size changes. The rollback puts the
        // previous value back when the block ends, including when it is left by an exception.
        const QScopedValueRollback<bool> lock(m_layingOut, true);
        horizontalHeader()->setDefaultSectionSize(width);
    }
    // The record columns have moved, so the editor is placed again and the viewport is repainted.
    PlaceEditor();
    viewport()->update();
}

void TdvDBGridH::DoFieldEnter()
{
    if (OnRowEnter)
        OnRowEnter(this);
}

void TdvDBGridH::DoFieldExit()
{
    if (OnRowExit)
        OnRowExit(this);
}

void TdvDBGridH::DoCellClick(TFieldItem *item)
{
    if (OnCellClick)
        OnCellClick(this, static_cast<TRow *>(item));
}

void TdvDBGridH::DoTitleClick(TFieldItem *item)
{
    if (OnTitleClick)
        OnTitleClick(this, static_cast<TRow *>(item));
}

void TdvDBGridH::DoDrawCell(QPainter &canvas, const QRect &rect, int dataField, TFieldItem *item,
                            TGridDrawState state)
{
    if (OnDrawRowCell)
        OnDrawRowCell(this, canvas, rect, dataField, static_cast<TRow *>(item), state);
}

void TdvDBGridH::ApplyItemAttributes()
{
    // The title column: 64 pixels, widened to the widest caption + 4.
    m_titleWidth = 64;
    // Example: if the widest caption measures 90 pixels, the title column becomes 94. Captions
    // narrower than 60 pixels leave it at 64.
    if (m_options & dgTitles) {
        const QFontMetrics metrics(TitleFont());
        for (int i = 0; i < m_rows->Count(); ++i)
            m_titleWidth = std::max(m_titleWidth,
                                    metrics.horizontalAdvance(m_rows->GetRow(i)->Title()->GetCaption())
                                        + 4);
    }
    // The vertical header takes the title width even without dgTitles. In that case it is the
    // plain 64.
    verticalHeader()->setFixedWidth(m_titleWidth);
    QHeaderView *rows = verticalHeader();
    // Rows whose item is not Showing are hidden, up to the shorter of the item count and the
    // section count.
    for (int i = 0; i < m_rows->Count() && i < rows->count(); ++i)
        rows->setSectionHidden(i, !m_rows->GetRow(i)->Showing());
    horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
}

// Every record column shares one width, so which section was resized does not matter. While
// m_titlePress is set, only the latest size is kept, and SectionResizeFinished applies it once.
void TdvDBGridH::SectionResized(int logical, int size)
{
    Q_UNUSED(logical);
    if (m_titlePress) {
        m_resizedWidth = size; // applied to every record column when the sizing ends
        return;
    }
    ApplyUniformWidth(size);
}

void TdvDBGridH::SectionResizeFinished()
{
    // std::exchange puts -1 back, so a second finish with no new sizing applies nothing.
    const int width = std::exchange(m_resizedWidth, -1);
    if (width > 0)
        ApplyUniformWidth(width);
}

void TdvDBGridH::ApplyUniformWidth(int width)
{
    // Nothing happens without an active link, for a width of 0 or less, or when the width is
    // already the default. The last check also returns early when the same width arrives again.
    if (!m_link->Active() || width <= 0 || width == m_defaultColWidth)
        return;
    SetDefaultColWidth(width);
    {
        const QScopedValueRollback<bool> lock(m_layingOut, true);
        // The row attributes are reapplied with m_layingOut held true for the duration.
        ApplyItemAttributes();
    }
    // With an always-shown editor, the editor is hidden and rebuilt so that it matches the new
    // column width.
    if (m_options & dgAlwaysShowEditor) {
        HideEditorWidget();
        UpdateEdit();
    }
}
