/*
 * Extends the tree widget so that each node's columns after the first read and write the node's
 * sub-item list instead of the item's own column texts. Each column's alignment comes from the
 * header sections the view holds. TdvTreeNode::data and setData do the mapping, the view supplies
 * SectionAlignment, and the delegate draws those cells, giving OnCustomDrawSubItem the first
 * chance at each one. Because alignment lives in the view rather than in the items,
 * SetHeaderSections repaints the viewport itself.
 */
#include "dvtreeview.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

constexpr int kCellMargin = 5;

// Draws the sub-item cells: the tree's custom-draw handler first, then (unless it cleared
// DefaultDraw) the text with the section's alignment and margins of 5 pixels.
class TSubItemDelegate : public QStyledItemDelegate
{
public:
    explicit TSubItemDelegate(TdvTreeView *tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The node column keeps the standard drawing, including the icon that data() supplies from
        // the image index.
        if (index.column() == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The handler gets the sub-item number, one less than the column. For example, column 2
        // passes index 1.
        auto *node = static_cast<TdvTreeNode *>(m_tree->itemFromIndex(index));
        bool defaultDraw = true;
        // Only the cells of sub-items the node has reach the handler; the others stay empty.
        if (m_tree->OnCustomDrawSubItem && node && index.column() - 1 < node->SubItems().size())
            m_tree->OnCustomDrawSubItem(m_tree, node, index.column() - 1, painter, option.rect,
                                        option.state, defaultDraw);
        if (defaultDraw) {
            // The margins apply only to default drawing; a handler that draws the cell itself
            // receives the full rectangle.
            QStyleOptionViewItem inset = option;
            inset.rect.adjust(kCellMargin, 0, -kCellMargin, 0);
            QStyledItemDelegate::paint(painter, inset, index);
        }
    }

private:
    TdvTreeView *m_tree;
};

} // namespace

// --- TdvTreeNode --------------------------------------------------------------------------------

TdvTreeNode::TdvTreeNode(TdvTreeView *tree)
    : TdvViewItem(tree, QTreeWidgetItem::UserType)
{}

TdvTreeNode::TdvTreeNode(TdvTreeNode *parent)
    : TdvViewItem(parent, QTreeWidgetItem::UserType)
{}

TdvTreeNode::TdvTreeNode()
    : TdvViewItem(QTreeWidgetItem::UserType)
{}

QVariant TdvTreeNode::data(int column, int role) const
{
    if (column == 0) {
        // Without an image index (-1), the base item's own decoration is used.
        if (role == Qt::DecorationRole && ImageIndex() >= 0)
            return ImageData();
        return QTreeWidgetItem::data(column, role);
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A column beyond the node's sub-items shows an empty text, because SubItem uses
        // QStringList::value.
        return SubItem(column - 1);
    case Qt::TextAlignmentRole:
        if (const auto *tree = qobject_cast<const TdvTreeView *>(treeWidget()))
            return QVariant::fromValue(tree->SectionAlignment(column) | Qt::AlignVCenter);
        return {};
    default:
        return QTreeWidgetItem::data(column, role);
    }
}

void TdvTreeNode::setData(int column, int role, const QVariant &value)
{
    // setText on column 1 or later comes through here too, so such texts go into the sub-item list
    // and the base item's column storage is never used for them.
    if (column > 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        SetSubItem(column - 1, value.toString());
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

// --- TdvTreeView --------------------------------------------------------------------------------

TdvTreeView::TdvTreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    // With no sections bound, the tree has just the node column and no header.
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new TSubItemDelegate(this));
    // Both scroll bars feed the one Scrolled signal.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TdvTreeView::Scrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TdvTreeView::Scrolled);
}

void TdvTreeView::SetHeaderSections(const QList<TdvHeaderSection> &sections)
{
    m_sections = sections;
    // The empty case goes back to the constructor's single, headerless column.
    if (sections.isEmpty()) {
        setColumnCount(1);
        setHeaderHidden(true);
        viewport()->update();
        return;
    }
    // The column count must be set before the labels, alignments and widths can be applied to each
    // column.
    setColumnCount(int(sections.size()));
    QStringList captions;
    for (const TdvHeaderSection &section : sections)
        captions << section.Text;
    setHeaderLabels(captions);
    for (int i = 0; i < sections.size(); ++i) {
        headerItem()->setTextAlignment(i, sections.at(i).Alignment | Qt::AlignVCenter);
        setColumnWidth(i, sections.at(i).Width);
    }
    setHeaderHidden(false);
    // Cell alignment comes from m_sections through data() without any item changing, so the cells
    // are repainted explicitly.
    viewport()->update();
}

Qt::Alignment TdvTreeView::SectionAlignment(int section) const
{
    return section >= 0 && section < m_sections.size() ? m_sections.at(section).Alignment
                                                       : Qt::AlignLeft;
}

TdvTreeNode *TdvTreeView::AddNode(TdvTreeNode *parent, const QString &text, int imageIndex)
{
    // A null parent makes a top-level node.
    auto *node = parent ? new TdvTreeNode(parent) : new TdvTreeNode(this);
    node->setText(0, text);
    node->SetImageIndex(imageIndex);
    return node;
}

void TdvTreeView::mousePressEvent(QMouseEvent *event)
{
    // The base class handles the press first; then a press of any button, including the right one,
    // moves the current item to the node under the cursor.
    QTreeWidget::mousePressEvent(event);
    // The node under the cursor becomes the selected one, whichever button was pressed.
    if (QTreeWidgetItem *item = itemAt(event->position().toPoint()))
        setCurrentItem(item);
}
