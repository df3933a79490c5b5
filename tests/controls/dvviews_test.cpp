/*
 * Exercises the list view, tree view and status bar wrappers. The list tests fill a TdvListView,
 * drive sorting through ColumnClick, copy to the clipboard and store sub-items, and Captions reads
 * the row order back. The tree test uses OnCustomDrawSubItem to see which sub-item cells are
 * painted under the header sections. A list row and a tree node are then driven through the shared
 * TdvViewItem interface. The status bar tests send QStatusTipEvent to a main window to see where
 * hints land.
 */
#include "controls/dvlistview.h"
#include "controls/dvstatusbar.h"
#include "controls/dvtreeview.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QStatusTipEvent>

#include <gtest/gtest.h>

namespace {

// Captions in the current display order, so sort results can be compared as a list.
QStringList Captions(const TdvListView &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result << list.Item(i)->Caption();
    return result;
}

} // namespace

TEST(ListView, HeaderClicksSortAndFlip)
{
    TdvListView list;
    list.AddColumn(QStringLiteral("名前"), 100);
    list.AddColumn(QStringLiteral("所有者"), 100);
    list.AddItem(QStringLiteral("b"), 45, {QStringLiteral("y")});
    list.AddItem(QStringLiteral("c"), 45, {QStringLiteral("x")});
    list.AddItem(QStringLiteral("a"), 45, {QStringLiteral("z")});
    // SortColumn is signed and 1-based: column c sorts by ±(c + 1), so column 0 ascending is 1 and
    // descending is -1.
    EXPECT_EQ(list.SortColumn(), 1);
    list.Sort();
    EXPECT_EQ(Captions(list), (QStringList{"a", "b", "c"}));
    // Clicking the column that is already the sort key flips the sign, here from 1 to -1.
    list.ColumnClick(0);
    EXPECT_EQ(list.SortColumn(), -1);
    EXPECT_EQ(Captions(list), (QStringList{"c", "b", "a"}));
    list.ColumnClick(0);
    EXPECT_EQ(Captions(list), (QStringList{"a", "b", "c"}));
    // A click on a different column starts ascending on it: 1 + 1 = 2.
    list.ColumnClick(1);
    EXPECT_EQ(list.SortColumn(), 2);
    EXPECT_EQ(Captions(list), (QStringList{"c", "b", "a"})); // by x, y, z
}

TEST(ListView, RightAlignedColumnsSortAsNumbers)
{
    TdvListView list;
    list.AddColumn(QStringLiteral("名前"), 100);
    // A right-aligned column is compared numerically instead of as text.
    list.AddColumn(QStringLiteral("行数"), 100, Qt::AlignRight);
    list.AddItem(QStringLiteral("big"), -1, {QStringLiteral("1,200")});
    list.AddItem(QStringLiteral("huge"), -1, {QStringLiteral("30,000,000")});
    list.AddItem(QStringLiteral("small"), -1, {QStringLiteral("950")});
    list.AddItem(QStringLiteral("text"), -1, {QStringLiteral("n/a")});
    list.AddItem(QStringLiteral("zero"), -1, {QStringLiteral("0")});
    // Thousands separators are ignored, giving 950 < 1,200 < 30,000,000.
    list.ColumnClick(1);
    // "n/a" counts as 0 and equals "0": the stable sort keeps their order.
    EXPECT_EQ(Captions(list), (QStringList{"text", "zero", "small", "big", "huge"}));

    // Values that differ by 0.003 compare equal, while a difference of 0.01 does not.
    EXPECT_EQ(TdvListView::CompareNumbers(QStringLiteral("2.004"), QStringLiteral("2.001")), 0);
    EXPECT_LT(TdvListView::CompareNumbers(QStringLiteral("2.00"), QStringLiteral("2.01")), 0);
    // Very large magnitudes of opposite sign still order by sign.
    EXPECT_GT(TdvListView::CompareNumbers(QStringLiteral("9e300"), QStringLiteral("-9e300")), 0);
}

TEST(ListView, CopyPutsSelectedCaptionsInListOrder)
{
    TdvListView list;
    list.AddColumn(QStringLiteral("名前"), 100);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char *name : {"t1", "t2", "t3", "t4"})
        list.AddItem(QString::fromLatin1(name));
    // The clipboard is preset so the first copy, made with nothing selected, can be seen to leave
    // it untouched.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    list.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // Rows are selected in the order 3, 0, 1, yet they are copied in list order, joined by CRLF,
    // with no trailing separator.
    list.Item(3)->setSelected(true);
    list.Item(0)->setSelected(true);
    list.Item(1)->setSelected(true);
    list.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("t1\r\nt2\r\nt4"));

    // SelectText selects all four rows.
    list.SelectText();
    EXPECT_EQ(list.SelectedInOrder().size(), 4);
}

TEST(ListView, SubItemsBeyondTheColumnsAreKept)
{
    TdvListView list;
    list.AddColumn(QStringLiteral("名前"), 100);
    list.AddColumn(QStringLiteral("DB"), 100);
    TdvListItem *item
        = list.AddItem(QStringLiteral("PK_T"), 66, {"db", "dbo", "CONSTRAINT", "PK", "T"});
    EXPECT_EQ(item->SubItem(4), QStringLiteral("T"));
    EXPECT_EQ(item->text(1), QStringLiteral("db"));
    EXPECT_EQ(list.columnCount(), 2);
}

TEST(TreeView, SubItemsShowOnlyUnderHeaderSections)
{
    TdvTreeView tree;
    tree.resize(400, 200);
    // The name column plus two columns for sub-items 0 and 1.
    tree.SetHeaderSections({{QStringLiteral("名前"), 150, Qt::AlignLeft},
                            {QStringLiteral("型"), 100, Qt::AlignLeft},
                            {QStringLiteral("件数"), 100, Qt::AlignRight}});
    TdvTreeNode *node = tree.AddNode(nullptr, QStringLiteral("T1"), 45);
    // The third sub-item has no section; T2 below has a single sub-item.
    node->SetSubItems({QStringLiteral("U"), QStringLiteral("10"), QStringLiteral("extra")});
    TdvTreeNode *shorter = tree.AddNode(nullptr, QStringLiteral("T2"), 45);
    shorter->SetSubItems({QStringLiteral("V")});
    EXPECT_EQ(tree.columnCount(), 3);

    // The handler sees each cell of a sub-item the node has and a header section shows.
    QList<QPair<QString, int>> drawn;
    // The handler records node and index and clears defaultDraw so no default painting follows.
    tree.OnCustomDrawSubItem = [&](TdvTreeView *, TdvTreeNode *n, int index, QPainter *,
                                   const QRect &, QStyle::State, bool &defaultDraw) {
        EXPECT_LT(index, n->SubItems().size());
        drawn << qMakePair(n->text(0), index);
        defaultDraw = false;
    };
    tree.show();
    // grab forces a paint, which runs the handler.
    tree.grab();
    // A paint may visit the same cell more than once, so duplicates are removed before comparing.
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    // T1 gets indexes 0 and 1 but not 2, which has no section; T2 gets only 0, the only sub-item
    // it has.
    EXPECT_EQ(drawn, (QList<QPair<QString, int>>{{"T1", 0}, {"T1", 1}, {"T2", 0}}));
    // The section's right alignment is carried into the item's column 2.
    EXPECT_EQ(node->data(2, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    // Clearing the sections leaves only the name column and hides the header.
    tree.SetHeaderSections({});
    EXPECT_EQ(tree.columnCount(), 1);
    EXPECT_TRUE(tree.isHeaderHidden());
}

// A list row and a tree node are the same kind of item: image index, sub-items in the columns
// after the first, and the caller's data.
TEST(ViewItems, ListRowsAndTreeNodesShareOneItemBase)
{
    TdvListView list;
    list.AddColumn(QStringLiteral("名前"), 100);
    list.AddColumn(QStringLiteral("所有者"), 100);
    TdvTreeView tree;
    tree.SetHeaderSections({{QStringLiteral("名前")}, {QStringLiteral("所有者")}});
    int attached = 0;
    // A list row and a tree node, both used only through TdvViewItem.
    const QList<TdvViewItem *> items
        = {list.AddItem(QStringLiteral("Orders")), tree.AddNode(nullptr, QStringLiteral("Orders"))};
    for (TdvViewItem *item : items) {
        item->SetImageIndex(45);
        // Index 1 is set first on an empty list, and the result is still ordered by index, not by
        // call order.
        item->SetSubItem(1, QStringLiteral("TABLE"));
        item->SetSubItem(0, QStringLiteral("dbo"));
        item->Data = &attached;
        EXPECT_EQ(item->SubItems(), QStringList({QStringLiteral("dbo"), QStringLiteral("TABLE")}));
        // Sub-item 0 shows in column 1, while column 0 is the caption.
        EXPECT_EQ(item->data(1, Qt::DisplayRole).toString(), QStringLiteral("dbo"));
        EXPECT_EQ(item->data(0, Qt::DisplayRole).toString(), QStringLiteral("Orders"));
        // The image index supplies the decoration.
        EXPECT_FALSE(item->data(0, Qt::DecorationRole).isNull());
        // Clearing sub-items leaves Data untouched.
        item->ClearSubItems();
        EXPECT_TRUE(item->SubItems().isEmpty());
        EXPECT_EQ(item->Data, &attached);
    }
}

TEST(StatusBar, HintsGoToTheLastPanelOnly)
{
    QMainWindow window;
    auto *bar = new TdvStatusBar;
    window.setStatusBar(bar);
    bar->AddPanel(200, Qt::AlignRight);
    bar->AddPanel(20, Qt::AlignHCenter);
    bar->AddPanel(50);
    bar->SetPanelText(0, QStringLiteral("10 / 20"));
    // Only the part after '|' reaches the last panel, and panel 0 keeps its own text.
    QStatusTipEvent tip(QStringLiteral("SQL実行|SQL実行画面を開きます。"));
    QCoreApplication::sendEvent(&window, &tip);
    EXPECT_EQ(bar->PanelText(0), QStringLiteral("10 / 20"));
    EXPECT_EQ(bar->PanelText(2), QStringLiteral("SQL実行画面を開きます。"));

    // With AutoHint off, tips are ignored: the last panel keeps the earlier hint and no temporary
    // message is shown.
    bar->AutoHint = false;
    QStatusTipEvent other(QStringLiteral("other"));
    QCoreApplication::sendEvent(&window, &other);
    EXPECT_EQ(bar->PanelText(2), QStringLiteral("SQL実行画面を開きます。"));
    EXPECT_TRUE(bar->currentMessage().isEmpty()); // no temporary message over the panels
}

TEST(StatusBar, WithoutPanelsHintBecomesSimpleText)
{
    QMainWindow window;
    auto *bar = new TdvStatusBar;
    window.setStatusBar(bar);
    // With no panels, the hint goes to the simple text instead.
    QStatusTipEvent tip(QStringLiteral("ヒント"));
    QCoreApplication::sendEvent(&window, &tip);
    EXPECT_EQ(bar->SimpleText(), QStringLiteral("ヒント"));
}
