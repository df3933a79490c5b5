// The report-style list of the object lists, the workspace list, the logon dialog's connection
// list and many other windows. Its columns sort by a click on their header (numerically when the
// column is right-aligned), Ctrl+C copies the captions of the selected items and the select-all
// command selects every item.
#pragma once

#include "dvviewitem.h"

#include <QStringList>
#include <QTreeWidget>

#include <functional>

class TdvListView;

// One row: a caption (column 0), an image index of the main image list and the sub-items shown
// in the columns 1, 2, ... (TdvViewItem). An item may hold more sub-items than the list has
// columns.
class TdvListItem : public TdvViewItem
{
public:
    explicit TdvListItem(const QString &caption = QString(), int imageIndex = -1);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    friend class TdvListView;
    QString m_caption;
    long double m_sortKey = 0; // the parsed number of the sort column, while a sort runs
};

class TdvListView : public QTreeWidget
{
    Q_OBJECT
    Q_PROPERTY(int SortColumn READ SortColumn WRITE SetSortColumn)

public:
    enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

    explicit TdvListView(QWidget *parent = nullptr);

    // Columns: caption, width in pixels, alignment of the column's texts.
    int AddColumn(const QString &caption, int width, Qt::Alignment alignment = Qt::AlignLeft);
    void ClearColumns();
    Qt::Alignment ColumnAlignment(int column) const;
    void SetColumnAlignment(int column, Qt::Alignment alignment);

    TdvListItem *AddItem(const QString &caption, int imageIndex = -1,
                         const QStringList &subItems = {});
    int Count() const { return topLevelItemCount(); }
    TdvListItem *Item(int index) const;
    // The selected items in list order.
    QList<TdvListItem *> SelectedInOrder() const;
    // The focused item (the current one), or nullptr.
    TdvListItem *ItemFocused() const;
    // The first selected item in list order, or nullptr.
    TdvListItem *Selected() const;

    // 0 unsorted; otherwise |SortColumn| is the 1-based column (1 the caption, n > 1 the
    // sub-item n-2) and its sign the direction.
    int SortColumn() const { return m_sortColumn; }
    void SetSortColumn(int column);
    // Sorts the items by SortColumn (a stable sort: equal items keep their order).
    void Sort();
    // What a header click on the 0-based column does: flip the direction, or sort that column.
    void ColumnClick(int column);
    // The comparison of the sort: negative, zero or positive.
    int CompareItems(const TdvListItem &a, const TdvListItem &b) const;
    // Numeric comparison of a right-aligned column's texts (commas removed, no number is 0,
    // equal within hundredths).
    static int CompareNumbers(const QString &a, const QString &b);
    static long double NumberOf(const QString &text);

    // The copy command: the captions of the selected items, in list order, joined by CR LF,
    // put on the clipboard (which keeps its contents when nothing is selected).
    void CopyToClipboard();
    QString SelectedCaptionsText() const;
    // The select-text request of the select-all command: every item, when several may be
    // selected and no caption is being edited.
    void SelectText(int start = 0, int end = -1);

    // Called when the user has edited an item's caption, before the caption takes the text;
    // the handler may change the text (to the old caption, to refuse it).
    std::function<void(TdvListItem *item, QString &text)> OnEdited;

    // Whether a caption is being edited.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    TViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle style);
    void SetRowSelect(bool on);
    bool RowSelect() const { return m_rowSelect; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void applyViewStyle();
    void updateSortIndicator();

    QList<Qt::Alignment> m_alignments;
    int m_sortColumn = 1;
    bool m_keysReady = false; // the items' sort keys hold the numbers of the sort column
    TViewStyle m_viewStyle = vsReport;
    bool m_rowSelect = true;
};
