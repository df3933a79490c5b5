// What a row of a list view and a node of a tree view share: the image index of the main image
// list, the sub-items shown in the columns after the first, and a pointer the caller attaches.
// Every change repaints the item.
#pragma once

#include <QStringList>
#include <QTreeWidgetItem>

class TdvViewItem : public QTreeWidgetItem
{
public:
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    const QStringList &SubItems() const { return m_subItems; }
    QString SubItem(int index) const { return m_subItems.value(index); }
    void SetSubItems(const QStringList &subItems);
    // Sets sub-item index, growing the list with empty texts when needed.
    void SetSubItem(int index, const QString &text);
    void AddSubItem(const QString &text);
    void ClearSubItems();
    // Any object the caller attaches to the item.
    void *Data = nullptr;

protected:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The icon of the image index, for column 0; an empty value without one.
    QVariant ImageData() const;

private:
    int m_imageIndex = -1;
    QStringList m_subItems;
};
