/*
 * Keeps each item's image index and sub-item texts and calls emitDataChanged after each change, so
 * the owning view queries data() again and repaints.
 */
#include "dvviewitem.h"

#include "dvimages.h"

void TdvViewItem::SetImageIndex(int index)
{
    // An unchanged index causes no repaint.
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    emitDataChanged();
}

void TdvViewItem::SetSubItems(const QStringList &subItems)
{
    m_subItems = subItems;
    emitDataChanged();
}

void TdvViewItem::SetSubItem(int index, const QString &text)
{
    if (index < 0)
        return;
    // The list is padded with empty texts. For example, index 2 on an empty list gives "", "",
    // text.
    while (m_subItems.size() <= index)
        m_subItems.append(QString());
    m_subItems[index] = text;
    emitDataChanged();
}

void TdvViewItem::AddSubItem(const QString &text)
{
    m_subItems.append(text);
    emitDataChanged();
}

void TdvViewItem::ClearSubItems()
{
    m_subItems.clear();
    emitDataChanged();
}

QVariant TdvViewItem::ImageData() const
{
    return m_imageIndex >= 0 ? QVariant(imgMain().icon(m_imageIndex)) : QVariant();
}
