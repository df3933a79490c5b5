// The view window's data and plan pages: the shown columns, the row count, the condition grid
// with its sort order and the free condition with its history, turned into the SELECT that the
// data frame opens and whose plan the plan frame shows; and the window's commands delete, test
// data, print and save.
#include "fview.h"

#include "ffldlist.h"
#include "rdata.h"
#include "rexplan.h"

#include "mainwin/dvtoolwindows.h"
#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "core/dsqlserver.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwherehistory.h"
#include "platform/exceptions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds a flat (auto-raised) tool button for the data bar with its object name, tooltip and the
// main window's image at index `image`.
QToolButton *DataButton(QWidget *parent, const char *name, const QString &hint, int image)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(TfrmMain::imgMain(image));
    button->setAutoRaise(true);
    return button;
}

// Gives the page a margin-free vertical layout holding one vertical splitter, whose children
// cannot be collapsed to zero height, and returns that splitter for the caller to fill.
QSplitter *PageSplitter(QWidget *page, const char *name)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Vertical, page);
    splitter->setObjectName(QString::fromLatin1(name));
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);
    return splitter;
}

} // namespace

// Builds the condition panel once, on the data page. The plan page's splitter starts with only the
// plan frame and gets the panel from PlaceWherePanel when that page loads.
void TfrmView::CreateDataControls()
{
    pnlWhere = new QWidget(tabData);
    pnlWhere->setObjectName(QStringLiteral("pnlWhere"));
    auto *panel = new QVBoxLayout(pnlWhere);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(2, 1, 2, 1);
    bar->setSpacing(2);
    btnExec = DataButton(pnlWhere, "btnExec", QStringLiteral("データを表示"), 28);
    btnField = DataButton(pnlWhere, "btnField", QStringLiteral("表示項目の指定"), 12);
    btnWhere = DataButton(pnlWhere, "btnWhere", QStringLiteral("抽出条件・ソート順設定"), 96);
    // Checkable, so its state records whether the condition grid is shown; btnWhereClick reads it
    // each time the panel is placed.
    btnWhere->setCheckable(true);
    bar->addWidget(btnExec);
    bar->addWidget(btnField);
    bar->addWidget(btnWhere);
    pnlWhere3 = new QWidget(pnlWhere);
    pnlWhere3->setObjectName(QStringLiteral("pnlWhere3"));
    auto *conditions = new QHBoxLayout(pnlWhere3);
    conditions->setContentsMargins(4, 0, 0, 0);
    conditions->addWidget(new QLabel(QStringLiteral(" 条件"), pnlWhere3));
    cmbWhere = new TdvComboBox(pnlWhere3);
    cmbWhere->setObjectName(QStringLiteral("cmbWhere"));
    cmbWhere->setEditable(true);
    // Entered text is not added as an item. GetDataQuery rebuilds the item list itself as a
    // history of at most 20 entries, and this visible count matches that limit.
    cmbWhere->setInsertPolicy(QComboBox::NoInsert);
    cmbWhere->setMaxVisibleItems(20);
    cmbWhere->WantReturns = false;
    conditions->addWidget(cmbWhere, 1);
    lblRecord = new QLabel(QStringLiteral("表示件数"), pnlWhere3);
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    conditions->addSpacing(8);
    conditions->addWidget(lblRecord);
    txtRecord = new TdvNumEdit(pnlWhere3);
    txtRecord->setObjectName(QStringLiteral("txtRecord"));
    // Nine digits keep the row count well within the 64-bit parse in GetDataQuery.
    txtRecord->setMaxLength(9);
    txtRecord->setFixedWidth(80);
    txtRecord->setAlignment(Qt::AlignRight);
    conditions->addSpacing(5);
    conditions->addWidget(txtRecord);
    bar->addWidget(pnlWhere3, 1);
    panel->addLayout(bar);

    grdWhere = new TdvStringGrid(pnlWhere);
    grdWhere->setObjectName(QStringLiteral("grdWhere"));
    grdWhere->SetColCount(7);
    // One fixed header row plus one body row; RebuildWhereGrid later gives the grid as many rows
    // as the column grid.
    grdWhere->SetRowCount(2);
    grdWhere->SetFixedCols(0);
    grdWhere->SetFixedRows(1);
    grdWhere->SetHeader({QStringLiteral("項目名"), QStringLiteral("＝(一致)"),
                         QStringLiteral("＜＞(不一致)"), QStringLiteral("≦(下限値)"),
                         QStringLiteral("≧(上限値)"), QStringLiteral("LIKE(部分一致)"),
                         QStringLiteral("ソート順序")});
    const int widths[] = {200, 120, 120, 120, 120, 120, 80};
    for (int col = 0; col < 7; ++col)
        grdWhere->SetColWidths(col, widths[col]);
    grdWhere->SetDefaultRowHeight(qMax(18, grdWhere->fontMetrics().height() + 4));
    grdWhere->SetGridMode(geAccess);
    panel->addWidget(grdWhere, 1);

    splData = PageSplitter(tabData, "splData");
    fraData = new TfraData(tabData);
    splData->addWidget(pnlWhere);
    splData->addWidget(fraData);
    splData->setStretchFactor(1, 1);
    splExplan = PageSplitter(tabExplan, "splExplan");
    fraExplan = new TfraExplan(tabExplan);
    splExplan->addWidget(fraExplan);
    splExplan->setStretchFactor(1, 1);

    // Only the condition columns are editable. Selecting a name cell closes any open editor and
    // clears goEditing; selecting any other cell sets goEditing again.
    grdWhere->OnSelectCell = [this](QObject *, int col, int, bool &) {
        const bool editable = col != wcName;
        if (!editable)
            grdWhere->SetEditorMode(false);
        grdWhere->SetOptions(editable ? grdWhere->Options() | goEditing
                                      : grdWhere->Options() & ~TGridOptions(goEditing));
    };
    // Body cells of the name column are painted in the button colour so they look like fixed
    // cells; header rows and the other columns keep the default drawing.
    grdWhere->OnDrawCell
        = [this](QObject *, int col, int row, QPainter &canvas, const QRect &rect, TGridDrawState) {
              if (col != wcName || row < grdWhere->FixedRows())
                  return;
              canvas.fillRect(rect, grdWhere->palette().color(QPalette::Button));
              canvas.setPen(grdWhere->palette().color(QPalette::WindowText));
              canvas.drawText(rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                              grdWhere->Cells(col, row));
          };
    connect(btnExec, &QToolButton::clicked, this, Guarded([this] { Reload(this); }));
    connect(btnField, &QToolButton::clicked, this, Guarded([this] { btnFieldClick(); }));
    // Not wrapped in Guarded like the other two, since it only shows or hides the grid and runs no
    // query.
    connect(btnWhere, &QToolButton::clicked, this, [this] { btnWhereClick(); });
    // The combo box is editable, so its line edit receives the keys; the box itself is only the
    // fallback.
    QWidget *condition = cmbWhere->lineEdit() ? static_cast<QWidget *>(cmbWhere->lineEdit())
                                              : static_cast<QWidget *>(cmbWhere);
    // Return or Enter in the free condition or in the row count reruns the query, as the exec
    // button does.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        OnKey(condition, key, [this] { Reload(this); });
        OnKey(txtRecord, key, [this] { Reload(this); });
    }
}

// Rows 1 to count-1 mirror the same rows of the column grid, with row 0 as each grid's header.
// `saved` holds the former rows. A column keeps the cells of the first saved row with the same
// name, so conditions survive a reload and dropped columns lose theirs.
void TfrmView::RebuildWhereGrid(const QList<QStringList> &saved)
{
    const int count = grdColumn->RowCount();
    grdWhere->SetRowCount(count);
    for (int row = 1; row < count; ++row) {
        const QString name = grdColumn->Cells(vcName, row);
        QStringList cells(7);
        cells[wcName] = name;
        // An empty name matches nothing, so an unnamed column never inherits a condition.
        for (const QStringList &old : saved)
            if (!name.isEmpty() && old.value(wcName) == name) {
                for (int col = wcEqual; col <= wcSort; ++col)
                    cells[col] = old.value(col);
                break;
            }
        // With auto quoting on, each filled cell from equal to LIKE that does not start with a
        // quote goes through QuoteLiteral. Cells already quoted stay as they are, so repeated
        // rebuilds do not quote twice. The sort cell is never quoted.
        if (AppOption.WhereAutoQuote)
            for (int col = wcEqual; col <= wcLike; ++col)
                if (!cells.at(col).isEmpty() && !cells.at(col).startsWith(u'\''))
                    cells[col] = QuoteLiteral(cells.at(col));
        grdWhere->SetRows(row, cells);
    }
    // Drops shown columns the view no longer has. When none remain, every column is shown, in grid
    // order.
    const QStringList names = ColumnNames();
    ShownColumns.erase(std::remove_if(ShownColumns.begin(), ShownColumns.end(),
                                      [&names](const QString &n) { return !names.contains(n); }),
                       ShownColumns.end());
    if (ShownColumns.isEmpty())
        ShownColumns = names;
}

// Moves the single condition panel to the top of the given page's splitter (insertWidget reparents
// it), then applies the toggle state to that splitter.
void TfrmView::PlaceWherePanel(QSplitter *splitter)
{
    if (pnlWhere->parentWidget() != splitter)
        splitter->insertWidget(0, pnlWhere);
    btnWhereClick();
}

void TfrmView::btnWhereClick()
{
    // Only the grid follows the toggle; the bar with the buttons, the free condition and the row
    // count stays visible.
    const bool shown = btnWhere->isChecked();
    grdWhere->setVisible(shown);
    auto *splitter = qobject_cast<QSplitter *>(pnlWhere->parentWidget());
    // Without a splitter holding both the panel and a frame, there is no handle to hide and no
    // sizes to set.
    if (!splitter || splitter->count() < 2)
        return;
    splitter->handle(1)->setVisible(shown);
    if (shown) {
        pnlWhere->setMaximumHeight(QWIDGETSIZE_MAX);
        // The panel gets a third of the splitter: 600 gives 200 and 400. A splitter shorter than
        // 300 is sized as 300, giving 100 and 200.
        const int height = qMax(splitter->height(), 300);
        splitter->setSizes({height / 3, height - height / 3});
    } else {
        // When collapsed, the panel is capped at the bar's height plus 2, and at least 24, so only
        // the bar shows.
        pnlWhere->setMaximumHeight(qMax(24, pnlWhere3->sizeHint().height() + 2));
    }
}

void TfrmView::btnFieldClick()
{
    // A new view has no catalog columns to choose from.
    if (IsNew() || !Browser())
        return;
    // The field list is given ShownColumns; the reload then selects the columns it holds
    // afterwards.
    TfrmFieldList::Execute(Browser(), Database(), Schema(), ViewName(), ShownColumns);
    Reload(this);
}

void TfrmView::LoadDataPage()
{
    // The changed flag is cleared before the query is built and opened.
    SetChanged(false);
    PlaceWherePanel(splData);
    fraData->DataName = Schema() + u'.' + ViewName();
    fraData->SetSQL(GetDataQuery());
    // The frame opens only when it holds a non-empty SQL text after SetSQL.
    if (!fraData->SQLText.isEmpty()) {
        fraData->PrepareQuery();
        fraData->OpenData();
    }
}

void TfrmView::LoadPlanPage()
{
    SetChanged(false);
    PlaceWherePanel(splExplan);
    fraExplan->SetSQL(GetDataQuery());
    if (!fraExplan->PlanSQL.isEmpty())
        fraExplan->Execute();
}

// Builds, in this order: the browser's use-database prefix (empty without a browser), select with
// an optional top, the shown columns, from schema.view, the grid conditions, the free condition
// and the order by. It also fills the history and renumbers the sort cells, so each call changes
// the window.
QString TfrmView::GetDataQuery()
{
    // The row count.
    const QString count = txtRecord->text().trimmed();
    bool numeric = false;
    const qint64 top = count.toLongLong(&numeric);
    // An empty count means no top. Any other count must parse as a positive integer, or Refuse is
    // called with the focus on the edit. For example, "100" gives "select top 100 ".
    if (!count.isEmpty() && (!numeric || top <= 0))
        Refuse(QStringLiteral("表示件数には1以上の整数を入力して下さい。"), txtRecord);
    QString text = (Browser() ? Browser()->UseDatabaseSQL(Database()) : QString())
                   + (numeric && top > 0 ? QStringLiteral("select top ") + count + u' '
                                         : QStringLiteral("select "));

    // The columns, as they are: a view's columns are not cast.
    text += BracketedList(ShownColumns);
    text += QStringLiteral(" from ") + BracketName(Schema()) + u'.' + BracketName(ViewName());

    // The conditions of the grid, in grid order; a view's equality stays "=" for every type.
    bool conditions = false;
    // Row 0 is the header. A row takes part only if one of its cells from equal to LIKE is filled,
    // and each of its conditions is appended with a trailing " AND ".
    for (int row = 1; row < grdWhere->RowCount(); ++row) {
        const auto cell = [this, row](int col) { return grdWhere->Cells(col, row); };
        bool filled = false;
        for (int col = wcEqual; col <= wcLike; ++col)
            filled = filled || !cell(col).isEmpty();
        if (!filled)
            continue;
        if (!conditions)
            text += QStringLiteral(" where ");
        conditions = true;
        const QString column = BracketName(cell(wcName));
        if (!cell(wcEqual).isEmpty())
            text += column + QStringLiteral(" = ") + cell(wcEqual) + QStringLiteral(" AND ");
        if (!cell(wcNotEqual).isEmpty())
            text += column + QStringLiteral(" <> ") + cell(wcNotEqual) + QStringLiteral(" AND ");
        if (!cell(wcLike).isEmpty())
            text += column + QStringLiteral(" like ") + cell(wcLike) + QStringLiteral(" AND ");
        // Both bounds give between; a single bound gives >= for the lower or <= for the upper.
        if (!cell(wcLower).isEmpty() && !cell(wcUpper).isEmpty())
            text += column + QStringLiteral(" between ") + cell(wcLower) + QStringLiteral(" and ")
                    + cell(wcUpper) + QStringLiteral(" AND ");
        else if (!cell(wcLower).isEmpty())
            text += column + QStringLiteral(" >= ") + cell(wcLower) + QStringLiteral(" AND ");
        else if (!cell(wcUpper).isEmpty())
            text += column + QStringLiteral(" <= ") + cell(wcUpper) + QStringLiteral(" AND ");
    }
    // Strips the last " AND ": trailing blanks go first, then chopped(4) removes the blank and
    // AND. For example, "where [Price] = 10 AND " becomes "where [Price] = 10".
    QString trimmed = text;
    while (!trimmed.isEmpty() && trimmed.back().isSpace())
        trimmed.chop(1);
    if (trimmed.endsWith(QLatin1String("AND"), Qt::CaseInsensitive))
        text = trimmed.chopped(4);

    // The free condition, and its history.
    const QString free = cmbWhere->Text();
    // The free text is appended as typed, joined with and to the grid conditions, or opening the
    // where clause itself.
    if (!free.isEmpty()) {
        text += (conditions ? QStringLiteral(" and ") : QStringLiteral(" where ")) + free;
        // The history puts the used condition first, removes its earlier copy and keeps 20
        // entries. Items a, b, c with b used become b, a, c.
        QStringList history;
        for (int i = 0; i < cmbWhere->count(); ++i)
            if (cmbWhere->itemText(i) != free)
                history << cmbWhere->itemText(i);
        history.prepend(free);
        while (history.size() > 20)
            history.removeLast();
        {
            // The box's signals are blocked while its items are replaced, so the rebuild fires
            // none of its change signals.
            const QSignalBlocker blocker(cmbWhere);
            cmbWhere->clear();
            cmbWhere->addItems(history);
            cmbWhere->setCurrentIndex(0);
        }
        // The history is stored per schema and view name.
        SaveWhereHistory(Schema(), ViewName(), history);
    }

    // The sort order: the cells' numbers give the positions, "desc" the direction.
    struct TSortKey
    {
        QString key;
        int row;
        bool descending;
    };
    QList<TSortKey> keys;
    for (int row = 1; row < grdWhere->RowCount(); ++row) {
        const QString cell = grdWhere->Cells(wcSort, row).trimmed();
        if (cell.isEmpty())
            continue;
        // "desc" in any letter case marks the key as descending. Only ASCII digits count, and the
        // number is zero-padded to five places so that text comparison orders it: "2 desc" gives
        // the key "00002".
        const bool descending = cell.toLower().contains(QLatin1String("desc"));
        QString digits;
        for (QChar c : cell)
            if (c.isDigit() && c.unicode() < 0x80)
                digits += c;
        // A cell with neither digits nor desc adds no key. Every sort cell is cleared here, and
        // only keyed rows get a number back.
        if (!digits.isEmpty() || descending)
            keys << TSortKey{QStringLiteral("%1").arg(digits.isEmpty() ? 0 : digits.toLongLong(),
                                                      5, 10, QChar(u'0')),
                             row, descending};
        grdWhere->SetCells(wcSort, row, QString());
    }
    if (!keys.isEmpty()) {
        // The stable sort keeps grid order between equal numbers, and a bare "desc" counts as 0.
        // For example, A "2", B "desc" and C "1" give order by [B] desc,[C],[A], and the cells
        // become "3", "1 desc" and "2".
        std::stable_sort(keys.begin(), keys.end(),
                         [](const TSortKey &a, const TSortKey &b) { return a.key < b.key; });
        QStringList order;
        for (int i = 0; i < keys.size(); ++i) {
            const TSortKey &key = keys.at(i);
            order << BracketName(grdWhere->Cells(wcName, key.row))
                         + (key.descending ? QStringLiteral(" desc") : QString());
            grdWhere->SetCells(wcSort, key.row,
                               QString::number(i + 1)
                                   + (key.descending ? QStringLiteral(" desc") : QString()));
        }
        text += QStringLiteral(" order by ") + order.join(u',');
    }
    return text;
}

// --- Commands ----------------------------------------------------------------------------------

void TfrmView::actDeleteExecute()
{
    // On the data page this command does nothing; on other pages the view is dropped with DROP
    // VIEW through DeleteObject.
    if (DataPageShown())
        return;
    DeleteObject(Database(),
                 QStringLiteral("DROP VIEW ") + BracketName(Schema()) + u'.' + BracketName(ViewName()));
}

void TfrmView::actDataGenerateExecute()
{
    if (IsNew() || !Browser())
        return;
    // Opens the test-data tool window for this view with its database, schema, name and the view
    // type code.
    TToolWindowArgs args;
    args.Database = Database();
    args.TypeCode = otView;
    args.Name = ViewName();
    args.Owner = Schema();
    OpenToolWindow(QStringLiteral("TfrmDataGenerate"), Browser(), args);
}

void TfrmView::actPrintExecute()
{
    // Only a saved view with no pending changes is printed. The lines come from MakeCreateScript,
    // whose content depends on the page shown.
    if (IsNew() || Changed())
        return;
    QStringList lines;
    MakeCreateScript(lines);
    PrintScript(Database() + u'.' + Schema() + u'.' + ViewName(), lines);
}

void TfrmView::actSaveExecute()
{
    // Same condition as printing; SaveScriptFile gets the schema, the view name and the script
    // lines.
    if (IsNew() || Changed())
        return;
    QStringList lines;
    MakeCreateScript(lines);
    SaveScriptFile(Schema(), ViewName(), lines);
}
