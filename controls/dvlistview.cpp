/*
 * Implements the report-style list on top of QTreeWidget, using only top-level items as rows.
 * TdvListItem keeps its caption in its own field and answers the display, edit and alignment roles
 * itself, taking the alignment from its view; TdvListView keeps one alignment per added column and
 * a signed, 1-based sort column. A header click goes through ColumnClick to Sort, which may first
 * parse a numeric key into each item. sortItems then calls each item's operator<, which asks the
 * view's CompareItems. The copy and select-all keys are caught in keyPressEvent, except while a
 * caption is being edited.
 */
#include "dvlistview.h"

#include "dvcontrols.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

#include <cfenv>
#include <cmath>

// --- TdvListItem --------------------------------------------------------------------------------

TdvListItem::TdvListItem(const QString &caption, int imageIndex)
    : TdvViewItem(QTreeWidgetItem::UserType)
    , m_caption(caption)
{
    SetImageIndex(imageIndex);
}

void TdvListItem::SetCaption(const QString &caption)
{
    // An unchanged caption returns early, so no data-changed notification or repaint follows.
    if (caption == m_caption)
        return;
    m_caption = caption;
    emitDataChanged();
}

QVariant TdvListItem::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        // The tooltip role shares this case only to return an empty variant, so the rows show no
        // tooltips.
        if (role == Qt::ToolTipRole)
            return {};
        // Column 0 is the caption, and column n > 0 reads sub-item n-1; for example, column 2
        // shows SubItem(1).
        return column == 0 ? m_caption : SubItem(column - 1);
    case Qt::DecorationRole:
        return column == 0 ? ImageData() : QVariant();
    case Qt::TextAlignmentRole:
        // The alignment comes from the view's stored column alignments, combined with vertical
        // centring. An item that is not in a TdvListView gives no alignment.
        if (const auto *view = qobject_cast<const TdvListView *>(treeWidget()))
            return QVariant::fromValue(view->ColumnAlignment(column) | Qt::AlignVCenter);
        return {};
    default:
        return QTreeWidgetItem::data(column, role);
    }
}

void TdvListItem::setData(int column, int role, const QVariant &value)
{
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        auto *view = qobject_cast<TdvListView *>(treeWidget());
        // An edit goes through OnEdited only when it is to column 0 and the view has a handler.
        // The handler gets the text by reference, and whatever it leaves there becomes the
        // caption.
        if (column == 0 && role == Qt::EditRole && view && view->OnEdited) {
            // The user's edit of the caption.
            QString text = value.toString();
            view->OnEdited(this, text);
            SetCaption(text);
        } else if (column == 0)
            SetCaption(value.toString());
        else if (column > 0)
            SetSubItem(column - 1, value.toString());
        // Display and edit data never reach QTreeWidgetItem's own storage; captions and sub-items
        // live only in this item.
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

bool TdvListItem::operator<(const QTreeWidgetItem &other) const
{
    const auto *view = qobject_cast<const TdvListView *>(treeWidget());
    // The base comparison applies when the other item is of another type or the item is not in a
    // TdvListView.
    if (!view || other.type() != QTreeWidgetItem::UserType)
        return QTreeWidgetItem::operator<(other);
    // sortItems always sorts ascending. The direction is applied inside CompareItems, which swaps
    // its operands when SortColumn is negative.
    return view->CompareItems(*this, static_cast<const TdvListItem &>(other)) < 0;
}

// --- TdvListView --------------------------------------------------------------------------------

TdvListView::TdvListView(QWidget *parent)
    : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    // With the default single selection, SelectText does nothing; select-all works only after the
    // mode is changed to multi or extended selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnCount(1);
    // One empty header label gives the header a column before any AddColumn call.
    setHeaderLabels({QString()});
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    // A click on 0-based header section k goes to ColumnClick(k).
    connect(header(), &QHeaderView::sectionClicked, this, [this](int k) { ColumnClick(k); });
}

int TdvListView::AddColumn(const QString &caption, int width, Qt::Alignment alignment)
{
    // The first AddColumn reuses the column made by the constructor instead of adding one. So the
    // n-th call returns n-1, and m_alignments stays index-aligned with the columns.
    const bool first = m_alignments.isEmpty();
    const int column = first ? 0 : columnCount();
    if (!first)
        setColumnCount(column + 1);
    headerItem()->setText(column, caption);
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    m_alignments.append(alignment);
    setColumnWidth(column, width);
    // The view style is applied again so that a new column stays hidden unless the style is
    // vsReport.
    applyViewStyle();
    return column;
}

void TdvListView::ClearColumns()
{
    // Goes back to one empty column, as after construction, so the next AddColumn takes column 0
    // again.
    m_alignments.clear();
    setColumnCount(1);
    headerItem()->setText(0, QString());
}

Qt::Alignment TdvListView::ColumnAlignment(int column) const
{
    // A column without a stored alignment, for example one beyond the added columns, counts as
    // left-aligned.
    return m_alignments.value(column, Qt::AlignLeft);
}

void TdvListView::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    // An index outside the added columns is ignored.
    if (column < 0 || column >= m_alignments.size())
        return;
    m_alignments[column] = alignment;
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    viewport()->update();
}

TdvListItem *TdvListView::AddItem(const QString &caption, int imageIndex,
                                  const QStringList &subItems)
{
    auto *item = new TdvListItem(caption, imageIndex);
    if (!subItems.isEmpty())
        item->SetSubItems(subItems);
    addTopLevelItem(item);
    return item;
}

TdvListItem *TdvListView::Item(int index) const
{
    return static_cast<TdvListItem *>(topLevelItem(index));
}

QList<TdvListItem *> TdvListView::SelectedInOrder() const
{
    QList<TdvListItem *> result;
    const int count = topLevelItemCount();
    // Walks the rows instead of using selectedItems, so the result follows the list's current row
    // order, not the order in which items were selected.
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        if (item->isSelected())
            result << static_cast<TdvListItem *>(item);
    }
    return result;
}

TdvListItem *TdvListView::ItemFocused() const
{
    return static_cast<TdvListItem *>(currentItem());
}

TdvListItem *TdvListView::Selected() const
{
    const QList<TdvListItem *> selected = SelectedInOrder();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TdvListView::SetSortColumn(int column)
{
    m_sortColumn = column;
    updateSortIndicator();
}

void TdvListView::ColumnClick(int column)
{
    // The stored value is 1-based. Clicking 0-based column 2 while SortColumn is 3 gives -3
    // (descending), and clicking it again gives 3. Clicking column 0 while SortColumn is 3 gives
    // 1.
    if (std::abs(m_sortColumn) == column + 1)
        m_sortColumn = -m_sortColumn;
    else
        m_sortColumn = column + 1;
    Sort();
}

void TdvListView::Sort()
{
    const int column = std::abs(m_sortColumn);
    // No sort runs when the list is unsorted, when the sort column is beyond the columns, or when
    // there are fewer than two rows; the header indicator is updated in every case.
    if (m_sortColumn != 0 && column <= columnCount() && topLevelItemCount() > 1) {
        // A numeric column parses each text once, not at every comparison.
        const bool numeric = ColumnAlignment(column - 1) & Qt::AlignRight;
        if (numeric) {
            const int count = topLevelItemCount();
            for (int i = 0; i < count; ++i) {
                TdvListItem *item = Item(i);
                // Sort column 1 reads the caption; sort column n > 1 reads sub-item n-2.
                item->m_sortKey
                    = NumberOf(column == 1 ? item->Caption() : item->SubItem(column - 2));
            }
        }
        // m_keysReady is true only while sortItems runs, so CompareItems uses the parsed keys
        // inside this sort and parses the texts again at any other time.
        m_keysReady = numeric;
        sortItems(0, Qt::AscendingOrder); // the items' operator< applies SortColumn
        m_keysReady = false;
    }
    updateSortIndicator();
}

void TdvListView::updateSortIndicator()
{
    // Turns the 1-based sort column into the header's 0-based section; for example, SortColumn -2
    // shows a descending indicator on section 1.
    const int column = std::abs(m_sortColumn) - 1;
    if (m_sortColumn == 0 || column >= columnCount()) {
        header()->setSortIndicatorShown(false);
        return;
    }
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, m_sortColumn > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

long double TdvListView::NumberOf(const QString &text)
{
    // The commas are removed before parsing, so "1,234.5" reads as 1234.5. Text that
    // TextToFloatDef cannot read gives its default, 0.
    return TextToFloatDef(QString(text).remove(u','), 0);
}

namespace {

// The sign of the difference rounded to hundredths.
int CompareHundredths(long double first, long double second)
{
    // The rounding mode is saved and restored, so nearbyint rounds to nearest here without
    // changing the mode for the rest of the thread.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // Works on the difference in hundredths: 1.004 against 1.000 is 0.4, which rounds to 0, so
    // they compare equal; 1.006 against 1.000 rounds to 1.
    const long double hundredths = std::nearbyint((first - second) * 100);
    std::fesetround(saved);
    if (hundredths < 0)
        return -1;
    return hundredths == 0 ? 0 : 1;
}

} // namespace

int TdvListView::CompareNumbers(const QString &a, const QString &b)
{
    return CompareHundredths(NumberOf(a), NumberOf(b));
}

int TdvListView::CompareItems(const TdvListItem &a, const TdvListItem &b) const
{
    const int column = std::abs(m_sortColumn);
    if (m_sortColumn == 0 || column > columnCount())
        return 0;
    // With parsed keys, the direction is applied by swapping the arguments.
    if (m_keysReady)
        return m_sortColumn > 0 ? CompareHundredths(a.m_sortKey, b.m_sortKey)
                                : CompareHundredths(b.m_sortKey, a.m_sortKey);
    QString first = column == 1 ? a.Caption() : a.SubItem(column - 2);
    QString second = column == 1 ? b.Caption() : b.SubItem(column - 2);
    // A descending sort swaps the two texts, so the same ascending comparisons below give the
    // reverse order.
    if (m_sortColumn < 0)
        std::swap(first, second);
    // Without parsed keys, a numeric column parses both texts on every comparison.
    if (ColumnAlignment(column - 1) & Qt::AlignRight)
        return CompareNumbers(first, second);
    // Text columns compare in the user's locale order.
    return QString::localeAwareCompare(first, second);
}

QString TdvListView::SelectedCaptionsText() const
{
    QStringList captions;
    for (const TdvListItem *item : SelectedInOrder())
        captions << item->Caption();
    // Only the captions are copied, one per line, with CR LF between them and none after the last.
    return captions.join(QStringLiteral("\r\n"));
}

void TdvListView::CopyToClipboard()
{
    // During a caption edit, or with nothing selected, the clipboard keeps its contents.
    if (state() == QAbstractItemView::EditingState)
        return;
    const QList<TdvListItem *> selected = SelectedInOrder();
    if (selected.isEmpty())
        return;
    QApplication::clipboard()->setText(SelectedCaptionsText());
}

void TdvListView::SelectText(int, int)
{
    if (state() == QAbstractItemView::EditingState)
        return;
    // The start and end arguments are not used; only the selection mode and the editing state
    // decide what happens.
    const auto mode = selectionMode();
    if (mode != QAbstractItemView::MultiSelection && mode != QAbstractItemView::ExtendedSelection)
        return;
    // Repaints are suspended while every row is selected, and enabled again afterwards.
    setUpdatesEnabled(false);
    selectAll();
    setUpdatesEnabled(true);
}

void TdvListView::keyPressEvent(QKeyEvent *event)
{
    // While a caption is being edited, these keys go to the base class and so to the editor.
    if (state() != QAbstractItemView::EditingState) {
        if (event->matches(QKeySequence::Copy)) {
            CopyToClipboard();
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::SelectAll)) {
            SelectText(0, -1);
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void TdvListView::startDrag(Qt::DropActions supportedActions)
{
    // Dragging shows the cursor only: no picture of the items.
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    // The model's MIME data for the selected indexes; when there is none, no drag starts.
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // The drag is parented to the view, and exec returns only when the drop is over.
    drag->exec(supportedActions, defaultDropAction());
}

void TdvListView::SetViewStyle(TViewStyle style)
{
    m_viewStyle = style;
    applyViewStyle();
}

void TdvListView::applyViewStyle()
{
    // Only vsReport shows the header and the columns after the first; the other three styles show
    // only column 0, the caption.
    const bool report = m_viewStyle == vsReport;
    setHeaderHidden(!report);
    for (int column = 1; column < columnCount(); ++column)
        setColumnHidden(column, !report);
}

void TdvListView::SetRowSelect(bool on)
{
    // An item is selected as a whole either way; the option decides whether the highlight
    // spans the row.
    m_rowSelect = on;
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The only thing the option changes is whether the focus frame spans all columns.
    setAllColumnsShowFocus(on);
}
