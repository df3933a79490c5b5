// A tree whose nodes carry further texts shown in columns under a header (the execution plan
// display, the dependency trees and the options dialog). Header section 0 is the node column,
// section i shows the node's SubItems[i-1].
#pragma once

#include "dvviewitem.h"

#include <QStringList>
#include <QStyle>
#include <QTreeWidget>

#include <functional>

class TdvTreeView;

// A node: its text (column 0), an image index and the texts of the columns 1, 2, ...
// (TdvViewItem).
class TdvTreeNode : public TdvViewItem
{
public:
    explicit TdvTreeNode(TdvTreeView *tree);
    explicit TdvTreeNode(TdvTreeNode *parent);
    TdvTreeNode();

    TdvTreeNode *ParentNode() const { return static_cast<TdvTreeNode *>(parent()); }
    TdvTreeNode *ChildNode(int index) const { return static_cast<TdvTreeNode *>(child(index)); }

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;
};

// One section of the header: caption, width and the alignment of its column's texts.
struct TdvHeaderSection
{
    QString Text;
    int Width = 100;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

class TdvTreeView : public QTreeWidget
{
    Q_OBJECT

public:
    // Draws a sub-item cell itself; Index is the 0-based sub-item number. Clearing DefaultDraw
    // leaves the cell to the handler; otherwise the text is drawn as usual.
    using TCustomDrawSubItem
        = std::function<void(TdvTreeView *sender, TdvTreeNode *node, int index, QPainter *painter,
                             const QRect &rect, QStyle::State state, bool &defaultDraw)>;

    explicit TdvTreeView(QWidget *parent = nullptr);

    // Binds the header: its sections give the columns. An empty list leaves the tree without
    // columns (the node column only, no header shown).
    void SetHeaderSections(const QList<TdvHeaderSection> &sections);
    const QList<TdvHeaderSection> &HeaderSections() const { return m_sections; }
    bool HasHeader() const { return !m_sections.isEmpty(); }
    Qt::Alignment SectionAlignment(int section) const;

    TdvTreeNode *AddNode(TdvTreeNode *parent, const QString &text, int imageIndex = -1);
    TdvTreeNode *Selected() const { return static_cast<TdvTreeNode *>(currentItem()); }
    TdvTreeNode *TopNode(int index) const
    {
        return static_cast<TdvTreeNode *>(topLevelItem(index));
    }

    TCustomDrawSubItem OnCustomDrawSubItem;

signals:
    // After every horizontal or vertical scroll.
    void Scrolled();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<TdvHeaderSection> m_sections;
};
