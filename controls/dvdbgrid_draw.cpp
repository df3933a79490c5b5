// Drawing of the data grids: cell texts, data cells, titles and the indicator glyphs.
#include "dvdbgrid_private.h"

#include <QPainter>
#include <QPainterPath>
#include <qdrawutil.h>

#include <algorithm>

namespace {

// The glyphs of the indicator, drawn 6 x 11 pixels (a quarter turned, 11 x 6, in the
// record-per-column grid), black on the fixed colour.
enum TIndicatorGlyph { igArrow, igEdit, igInsert, igMultiDot, igMultiArrow };
// The glyph box of the upright indicator; the turned glyph swaps the two sizes, so in the
// record-per-column grid the box is 11 wide and 6 high.
constexpr int kGlyphWidth = 6;
constexpr int kGlyphHeight = 11;
// Longest part of a cell's text that is measured and drawn.
constexpr int kMaxDrawnChars = 512;
// Colour of the one-pixel grid lines that PaintCell draws on a cell's right and bottom edges.
const QColor kGridLineColor(192, 192, 192);

// Draws one indicator glyph with its top-left corner at topLeft, in glyph coordinates. The painter
// state is saved and restored, so the caller's pen, brush, transform and antialiasing are left as
// they were.
void DrawGlyph(QPainter &painter, TIndicatorGlyph glyph, const QPoint &topLeft, bool turned)
{
    painter.save();
    painter.translate(topLeft);
    if (turned) {
        // (x, y) -> (10 - y, x): the arrow points down, the I-beam lies.
        painter.translate(kGlyphHeight - 1, 0);
        painter.rotate(90);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    // With antialiasing off, the small shapes stay on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A right-pointing triangle whose height is rounded down to an even number: height 7 gives
    // half 3 and the points (1,2), (4,5), (1,8); height 5 gives (0,1), (2,3), (0,5).
    const auto arrow = [&painter](int left, int top, int height) {
        QPolygon p;
        const int half = height / 2;
        p << QPoint(left, top) << QPoint(left + half, top + half) << QPoint(left, top + 2 * half);
        painter.drawPolygon(p);
    };
    switch (glyph) {
    case igArrow:
        arrow(1, 2, 7);
        break;
    case igEdit:
        painter.drawLine(1, 1, 4, 1);
        painter.drawLine(2, 1, 2, 9);
        painter.drawLine(3, 1, 3, 9);
        painter.drawLine(1, 9, 4, 9);
        break;
    case igInsert:
        painter.drawLine(0, 5, 5, 5);
        painter.drawLine(2, 2, 2, 8);
        painter.drawLine(3, 2, 3, 8);
        painter.drawLine(0, 3, 5, 7);
        painter.drawLine(0, 7, 5, 3);
        break;
    case igMultiDot:
        painter.drawEllipse(QRect(1, 4, 3, 3));
        break;
    case igMultiArrow:
        arrow(0, 1, 5);
        painter.drawEllipse(QRect(2, 7, 3, 3));
        break;
    }
    painter.restore();
}

// Prepares a value for one-line drawing: at most kMaxDrawnChars characters are kept, and every CR,
// LF and TAB becomes a blank, so a multi-line value shows as one line.
QString DrawnText(const QString &text)
{
    QString t = text.size() > kMaxDrawnChars ? text.left(kMaxDrawnChars) : text;
    for (QChar &c : t)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return t;
}

} // namespace

// Draws the text once, on one baseline, clipped to rect. Left-aligned text starts dx pixels in,
// right-aligned text ends 3 pixels before the right edge, and centred text is centred on the full
// width. The baseline is dy plus the font ascent below the top.
void WriteCellText(QPainter &canvas, const QRect &rect, int dx, int dy, const QString &text,
                   Qt::Alignment alignment, bool rightToLeft)
{
    if (text.isEmpty())
        return;
    const QString t = DrawnText(text);
    Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    // In right-to-left layout the horizontal sides swap: right or trailing becomes left, and left
    // or no horizontal flag becomes right; centred stays centred.
    if (rightToLeft) {
        if (h & (Qt::AlignRight | Qt::AlignTrailing))
            h = Qt::AlignLeft;
        else if (!(h & Qt::AlignHCenter))
            h = Qt::AlignRight;
    }
    const QFontMetrics metrics = canvas.fontMetrics();
    int x = rect.left() + dx;
    // Example: a rect from x 10 to 109 (width 100) and text 40 pixels wide. Right gives x = 110 -
    // 3 - 40 = 67, centre gives x = 10 + 60 / 2 = 40, and left with dx 2 gives 12.
    if (h & (Qt::AlignRight | Qt::AlignTrailing))
        x = rect.right() + 1 - 3 - metrics.horizontalAdvance(t);
    else if (h & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - metrics.horizontalAdvance(t)) / 2;
    canvas.save();
    // IntersectClip keeps any clip the caller already set, so the text stays inside both the cell
    // and the caller's area.
    canvas.setClipRect(rect, Qt::IntersectClip);
    canvas.drawText(x, rect.top() + dy + metrics.ascent(), t);
    canvas.restore();
}

// ---------------------------------------------------------------- headers and delegate

TDBGridHeader::TDBGridHeader(Qt::Orientation orientation, Kind kind, TdvCustomDBGrid *grid)
    : QHeaderView(orientation, grid)
    , m_grid(grid)
    , m_kind(kind)
{
    // A minimum section size of 0 lets a column or row be shrunk to nothing.
    setMinimumSectionSize(0);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Drawing is handed to the grid: an indicator header passes its section as a record, and a title
// header passes it as a data field index.
void TDBGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    if (m_kind == Indicator)
        m_grid->PaintIndicator(*painter, rect, logicalIndex);
    else
        m_grid->PaintTitle(*painter, rect, logicalIndex);
}

// In the transposed grid, model rows are data fields and model columns are records, so the index
// is swapped before PaintCell receives the record and the data field.
void TDBGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const bool turned = m_grid->Transposed();
    m_grid->PaintCell(*painter, option.rect, turned ? index.column() : index.row(),
                      turned ? index.row() : index.column());
}

// ---------------------------------------------------------------- the grid's drawing

void TdvCustomDBGrid::PaintTitle(QPainter &painter, const QRect &rect, int dataField)
{
    // A section outside the item list still gets the fixed-colour panel, but no caption.
    const TFieldItemCollection &items = Items();
    const TFieldItem *item = dataField >= 0 && dataField < items.Count() ? items.Item(dataField)
                                                                         : nullptr;
    painter.fillRect(rect, item ? item->Title()->Color() : FixedColor());
    qDrawShadePanel(&painter, rect, palette(), false, 1);
    if (!item)
        return;
    painter.save();
    painter.setFont(item->Title()->Font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   QPalette::ButtonText));
    // Centres the title font vertically, at least 1 pixel from the top: a 24-pixel section with a
    // 16-pixel font gives dy 4, and a font taller than the section gives 1.
    const int dy = std::max(1, (rect.height() - painter.fontMetrics().height()) / 2);
    // The text area is inset one pixel on each side to stay inside the shaded frame, and the text
    // is then indented 2 pixels.
    WriteCellText(painter, rect.adjusted(1, 0, -1, 0), 2, dy, item->Title()->GetCaption(),
                  item->Title()->Alignment(), layoutDirection() == Qt::RightToLeft);
    painter.restore();
}

void TdvCustomDBGrid::PaintIndicator(QPainter &painter, const QRect &rect, int record)
{
    painter.fillRect(rect, FixedColor());
    qDrawShadePanel(&painter, rect, palette(), false, 1);
    RowSet *set = DataSet();
    // Without an active link and a record in range, the section stays an empty panel.
    if (!m_link->Active() || !set || record < 0 || record >= set->recordCount())
        return;
    // Only the current record and records whose bookmark is in the selection get a glyph.
    const bool current = record == set->currentRow();
    const bool selected = m_bookmarks->GetCount() > 0
                          && m_bookmarks->IndexOf(set->bookmarkOfRow(record));
    if (!current && !selected)
        return;
    // The current record shows the edit or insert glyph when the set is in that state. Otherwise
    // it shows an arrow, with a dot under it when the record is also selected. A selected record
    // that is not current shows only the dot.
    TIndicatorGlyph glyph = igArrow;
    if (current && set->state() == RowSetState::Edit)
        glyph = igEdit;
    else if (current && set->state() == RowSetState::Insert)
        glyph = igInsert;
    else if (current)
        glyph = selected ? igMultiArrow : igArrow;
    else
        glyph = igMultiDot;
    // The shaded panel is one pixel wide, and the glyph is kept inside it.
    constexpr int frame = 1;
    QPoint at;
    if (m_transposed) {
        // Above each record column: 2 pixels from the left edge, centred vertically.
        at = QPoint(rect.left() + 2 - frame, rect.top() + (rect.height() - kGlyphWidth) / 2);
    } else {
        // Upright, the glyph sits against the right frame and is centred vertically: a section 20
        // wide and 18 high at 0,0 puts it at (13, 3).
        at = QPoint(rect.right() + 1 - kGlyphWidth - frame,
                    rect.top() + (rect.height() - kGlyphHeight) / 2);
    }
    DrawGlyph(painter, glyph, at, m_transposed);
}

// Paints one data cell in this order: background, default text, the DoDrawCell hook, the focus
// rectangle and the grid lines. Each later step draws over the earlier ones.
void TdvCustomDBGrid::PaintCell(QPainter &painter, const QRect &cell, int record, int dataField)
{
    const TFieldItemCollection &items = Items();
    if (dataField < 0 || dataField >= items.Count())
        return;
    TFieldItem *item = items.Item(dataField);
    QRect rect = cell;
    // With grid lines on, the content area loses its last column or row of pixels; the lines,
    // drawn from the full cell, then occupy those pixels.
    if (m_options & dgColLines)
        rect.setRight(rect.right() - 1);
    if (m_options & dgRowLines)
        rect.setBottom(rect.bottom() - 1);
    RowSet *set = DataSet();
    if (!m_link->Active() || !set) {
        painter.fillRect(rect, Color());
    } else {
        const int field = m_link->FieldIndexAt(dataField);
        const bool all = AllFieldsSelected();
        const int low = std::min(m_rangeStart, m_rangeEnd);
        const int high = std::max(m_rangeStart, m_rangeEnd);
        // A cell is highlighted only when IsHighlighted says so and its field lies in the selected
        // field range, taken in either direction: a range from 5 to 2 covers fields 2 to 5.
        // Selecting all fields lifts the range test.
        const bool highlighted = IsHighlighted(dataField, record)
                                 && (all || (dataField >= low && dataField <= high));
        const bool focused = HasGridFocus();
        const QColor background = highlighted ? palette().color(QPalette::Highlight)
                                              : item->Color();
        QColor text = highlighted ? palette().color(QPalette::HighlightedText)
                                  : palette().color(QPalette::Text);
        if (!isEnabled())
            text = palette().color(QPalette::Disabled, QPalette::Text);
        painter.save();
        painter.fillRect(rect, background);
        painter.setFont(item->Font());
        painter.setPen(text);
        painter.setBrush(background);
        // A grid item that maps to no field (field -1) gets its background but no text.
        if (DefaultDrawing && field >= 0)
            WriteCellText(painter, rect, 2, 2, set->displayTextAt(record, field),
                          item->Alignment(), layoutDirection() == Qt::RightToLeft);
        TGridDrawState state = 0;
        if (highlighted)
            state |= gdSelected;
        const bool selectedCell = record == set->currentRow() && dataField == m_field;
        if (selectedCell && focused)
            state |= gdFocused;
        // m_drawingRecord names the record being drawn only while DoDrawCell runs, and is -1
        // otherwise.
        m_drawingRecord = record;
        DoDrawCell(painter, rect, dataField, item, state);
        m_drawingRecord = -1;
        painter.restore();
        // The dotted focus rectangle is drawn after the painter state is restored and after
        // DoDrawCell, so it lies on top of any custom drawing. It is drawn only for the current
        // cell, and only when no update lock is held, the editor is hidden and whole rows are not
        // selected.
        if (DefaultDrawing && selectedCell && ((m_options & dgAlwaysShowSelection) || focused)
            && !(m_options & dgRowSelect) && m_updateLock == 0 && !EditorShowing()) {
            painter.save();
            painter.setPen(QPen(text, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.restore();
        }
    }
    if (m_options & (dgColLines | dgRowLines)) {
        painter.save();
        painter.setPen(kGridLineColor);
        if (m_options & dgColLines)
            painter.drawLine(cell.topRight(), cell.bottomRight());
        if (m_options & dgRowLines)
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        painter.restore();
    }
}
