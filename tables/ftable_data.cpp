// The table window's data page: the shown columns, the row count, the condition grid with its
// sort order and the free condition with its history, turned into the SELECT of the data frame.
#include "ftable.h"

#include "ffldlist.h"
#include "rdata.h"

#include "mainwin/fmain.h"
#include "mainwin/fobject.h"

#include "core/dsqlserver.h"
#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvtext.h"
#include "core/dvwherehistory.h"
#include "platform/exceptions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A typed value of an equality condition on a text or ntext column as a LIKE pattern that
// matches the value itself: its wildcards are escaped with "%".
QString LiteralPattern(const QString &value)
{
    // Each character is copied in order, with a "%" put in front of every "%", "_" or "[", so the
    // value 5%_a becomes 5%%%_a, which the ESCAPE '%' clause that GetDataQuery adds reads back as
    // the literal text 5%_a.
    QString pattern;
    for (QChar c : value) {
        if (c == u'%' || c == u'_' || c == u'[')
            pattern += u'%';
        pattern += c;
    }
    return pattern;
}

} // namespace

// Builds the data page from top to bottom: a tool bar row with the execute, field list and
// condition grid buttons, the free condition box and the row count, then a vertical splitter
// holding the condition grid above the data frame.
void TfrmTable::CreateDataPage()
{
    auto *page = new QVBoxLayout(tabData);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    pnlWhere = new QWidget(tabData);
    pnlWhere->setObjectName(QStringLiteral("pnlWhere"));
    auto *bar = new QHBoxLayout(pnlWhere);
    bar->setContentsMargins(2, 1, 2, 1);
    bar->setSpacing(2);
    btnExec = ToolButton(pnlWhere, "btnExec", QStringLiteral("データを表示"), 28);
    btnField = ToolButton(pnlWhere, "btnField", QStringLiteral("表示項目の指定"), 12);
    btnWhere = ToolButton(pnlWhere, "btnWhere", QStringLiteral("抽出条件・ソート順設定"), 96);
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
    // NoInsert keeps Return from adding the typed text to the list; GetDataQuery keeps the history
    // itself and puts the condition that was run first.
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
    txtRecord->setMaxLength(9);
    txtRecord->setFixedWidth(80);
    txtRecord->setAlignment(Qt::AlignRight);
    if (AppOption.DefTopRecord > 0)
        txtRecord->setText(QString::number(AppOption.DefTopRecord));
    conditions->addSpacing(5);
    conditions->addWidget(txtRecord);
    bar->addWidget(pnlWhere3, 1);
    page->addWidget(pnlWhere);

    splWhere = new QSplitter(Qt::Vertical, tabData);
    splWhere->setObjectName(QStringLiteral("splWhere"));
    splWhere->setChildrenCollapsible(false);
    grdWhere = new TdvStringGrid(splWhere);
    grdWhere->setObjectName(QStringLiteral("grdWhere"));
    grdWhere->SetColCount(7);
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
    fraData = new TfraData(splWhere);
    splWhere->addWidget(grdWhere);
    splWhere->addWidget(fraData);
    splWhere->setStretchFactor(0, 1);
    splWhere->setStretchFactor(1, 2);
    page->addWidget(splWhere, 1);
}

void TfrmTable::BindWhereGrid()
{
    // Editing is switched on for every column but the name column, and on a name cell an open
    // editor is closed first, so the names that GetDataQuery reads cannot be typed over.
    grdWhere->OnSelectCell = [this](QObject *, int col, int, bool &) {
        const bool editable = col != wcName;
        if (!editable)
            grdWhere->SetEditorMode(false);
        grdWhere->SetOptions(editable ? grdWhere->Options() | goEditing
                                      : grdWhere->Options() & ~TGridOptions(goEditing));
    };
    grdWhere->OnDrawCell
        = [this](QObject *, int col, int row, QPainter &canvas, const QRect &rect, TGridDrawState) {
              // Only name cells below the header are drawn here, in the palette's button colours
              // with the text inset by 2 pixels; every other cell keeps the grid's own drawing.
              if (col != wcName || row < grdWhere->FixedRows())
                  return;
              canvas.fillRect(rect, grdWhere->palette().color(QPalette::Button));
              canvas.setPen(grdWhere->palette().color(QPalette::ButtonText));
              canvas.drawText(rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                              grdWhere->Cells(col, row));
          };
    connect(btnExec, &QToolButton::clicked, this, Guarded([this] { Reload(this); }));
    connect(btnField, &QToolButton::clicked, this, Guarded([this] { btnFieldClick(); }));
    connect(btnWhere, &QToolButton::clicked, this, [this] { btnWhereClick(); });
    QWidget *condition = cmbWhere->lineEdit() ? static_cast<QWidget *>(cmbWhere->lineEdit())
                                              : static_cast<QWidget *>(cmbWhere);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        OnKey(condition, key, [this] { Reload(this); });
        OnKey(txtRecord, key, [this] { Reload(this); });
    }
}

// Shows or hides the condition grid from the toggle's checked state; when shown, the grid gets a
// third of the splitter's height, taken as at least 300, so 450 pixels split 150 and 300, and 240
// pixels split 100 and 200.
void TfrmTable::btnWhereClick()
{
    const bool shown = btnWhere->isChecked();
    grdWhere->setVisible(shown);
    if (shown) {
        const int height = qMax(splWhere->height(), 300);
        splWhere->setSizes({height / 3, height - height / 3});
    }
}

void TfrmTable::btnFieldClick()
{
    // A table not created yet, or a window without a browser, has no columns to choose from;
    // otherwise the field list dialog is run on ShownColumns and the page is reloaded so the
    // SELECT is rebuilt.
    if (IsNew() || !Browser())
        return;
    TfrmFieldList::Execute(Browser(), Database(), Schema(), TableName(), ShownColumns);
    Reload(this);
}

void TfrmTable::OpenDataPage()
{
    SetChanged(false);
    fraData->DataName = Schema() + u'.' + TableName();
    fraData->SetSQL(GetDataQuery());
    if (!fraData->SQLText.isEmpty()) {
        fraData->PrepareQuery();
        fraData->OpenData();
    }
    if (grdWhere->RowCount() > 1)
        grdWhere->FocusCell(wcEqual, 1);
}

// Finds a column's type by name in the column grid, trimmed and upper-cased; rows 1 to RowCount-2
// are searched, skipping the header and the trailing blank row, and an unknown name gives an empty
// string.
QString TfrmTable::ColumnType(const QString &column) const
{
    for (int row = 1; row < grdColumn->RowCount() - 1; ++row)
        if (Cell(ccName, row) == column)
            return Cell(ccType, row).trimmed().toUpper();
    return QString();
}

// Builds the SELECT in order: TOP from the row count, the shown columns, the grid conditions and
// the free condition, then ORDER BY from the sort cells. It also changes state: the free condition
// moves to the head of its saved history and the sort cells are renumbered.
QString TfrmTable::GetDataQuery()
{
    // The row count.
    const QString count = txtRecord->text().trimmed();
    bool numeric = false;
    const qint64 top = count.toLongLong(&numeric);
    // An empty box adds no TOP; text that is not a whole number, or zero, is refused. A negative
    // number passes this check but adds no TOP either, so -5 gives a plain "select ".
    if (!count.isEmpty() && (!numeric || top == 0))
        Refuse(QStringLiteral("表示件数には1以上の整数を入力して下さい。"), txtRecord);
    QString text = numeric && top > 0 ? QStringLiteral("select top ") + count + u' '
                                      : QStringLiteral("select ");

    // The columns.
    QStringList columns;
    for (const QString &name : ShownColumns) {
        const QString bracketed = BracketName(name);
        // A sql_variant column v is selected as cast(v as VarChar(8000)) as v, with v bracketed by
        // BracketName, so it keeps its name; every other column is selected as it is.
        columns << (ColumnType(name) == QLatin1String("SQL_VARIANT")
                        ? QStringLiteral("cast(") + bracketed
                              + QStringLiteral(" as VarChar(8000)) as ") + bracketed
                        : bracketed);
    }
    text += columns.join(QStringLiteral(", "));
    text += QStringLiteral(" from ") + BracketName(Database(), true) + u'.'
            + BracketName(Schema(), true) + u'.' + BracketName(TableName(), true);

    // The conditions of the grid, in grid order.
    bool conditions = false;
    // Grid rows are read at the same row index as the column grid, whose type cell decides the
    // text and ntext handling; RebuildWhereGrid builds both grids row for row.
    for (int row = 1; row < grdWhere->RowCount(); ++row) {
        const auto cell = [this, row](int col) { return grdWhere->Cells(col, row); };
        bool filled = false;
        // A row counts only when a cell from equality to LIKE is filled; the sort cell lies
        // outside that range, so a row with only a sort number adds no condition.
        for (int col = wcEqual; col <= wcLike; ++col)
            filled = filled || !cell(col).isEmpty();
        if (!filled)
            continue;
        if (!conditions)
            text += QStringLiteral(" where ");
        conditions = true;
        const QString column = BracketName(cell(wcName));
        const QString type = Cell(ccType, row).trimmed().toUpper();
        const bool text16 = type == QLatin1String("TEXT") || type == QLatin1String("NTEXT");
        // text and ntext compare only with LIKE; the server's own ESCAPE makes "%" literal.
        if (!cell(wcEqual).isEmpty())
            text += text16 ? column + QStringLiteral(" like ") + LiteralPattern(cell(wcEqual))
                                 + QStringLiteral(" ESCAPE '%' AND ")
                           : column + QStringLiteral(" = ") + cell(wcEqual) + QStringLiteral(" AND ");
        if (!cell(wcNotEqual).isEmpty())
            text += text16 ? column + QStringLiteral(" not like ")
                                 + LiteralPattern(cell(wcNotEqual))
                                 + QStringLiteral(" ESCAPE '%' AND ")
                           : column + QStringLiteral(" <> ") + cell(wcNotEqual)
                                 + QStringLiteral(" AND ");
        // Every fragment ends with " AND ", so a row with = 5 and LIKE 'a%' on column c adds "c =
        // 5 AND c like 'a%' AND "; the values are pasted as typed, quotes included.
        if (!cell(wcLike).isEmpty())
            text += column + QStringLiteral(" like ") + cell(wcLike) + QStringLiteral(" AND ");
        // Both bounds give a between, one bound alone >= or <=, so lower 1 and upper 9 give "c
        // between 1 AND 9 AND ".
        if (!cell(wcLower).isEmpty() && !cell(wcUpper).isEmpty())
            text += column + QStringLiteral(" between ") + cell(wcLower) + QStringLiteral(" AND ")
                    + cell(wcUpper) + QStringLiteral(" AND ");
        else if (!cell(wcLower).isEmpty())
            text += column + QStringLiteral(" >= ") + cell(wcLower) + QStringLiteral(" AND ");
        else if (!cell(wcUpper).isEmpty())
            text += column + QStringLiteral(" <= ") + cell(wcUpper) + QStringLiteral(" AND ");
    }
    // The test ignores trailing spaces, then four characters are chopped from the text itself,
    // which removes "AND " from a text ending in "... AND " and leaves one space.
    QString trimmed = text;
    while (!trimmed.isEmpty() && trimmed.back().isSpace())
        trimmed.chop(1);
    if (trimmed.endsWith(QLatin1String("AND"), Qt::CaseInsensitive))
        text.chop(4);

    // The free condition, and its history.
    const QString free = cmbWhere->Text();
    // The free condition follows the grid conditions after " and ", or stands alone after " where
    // ". Its history is rebuilt with it first and any equal item dropped, so items b, a, c run
    // with a become a, b, c.
    if (!free.isEmpty()) {
        text += (conditions ? QStringLiteral(" and ") : QStringLiteral(" where ")) + free;
        QStringList history;
        for (int i = 0; i < cmbWhere->count(); ++i)
            if (cmbWhere->itemText(i) != free)
                history << cmbWhere->itemText(i);
        history.prepend(free);
        {
            const QSignalBlocker blocker(cmbWhere);
            cmbWhere->clear();
            cmbWhere->addItems(history);
            cmbWhere->setCurrentIndex(0);
        }
        SaveWhereHistory(Schema(), TableName(), history);
    }

    // The sort order: the cells' numbers give the positions, "desc" the direction.
    struct TSortKey
    {
        // The position as text, zero-padded to five characters so that string order matches number
        // order up to five digits: 2 gives 00002, which sorts before 10 as 00010.
        QString key;
        int row;
        bool descending;
    };
    QList<TSortKey> keys;
    for (int row = 1; row < grdWhere->RowCount(); ++row) {
        const QString cell = grdWhere->Cells(wcSort, row).trimmed();
        if (cell.isEmpty())
            continue;
        // Any cell containing desc sorts descending and its ASCII digits give the position, so "2
        // desc" gives 2 and a bare "desc" gives 0, which sorts ahead of numbered rows; a cell with
        // neither, such as "x", gives no key and is left cleared.
        const bool descending = cell.toLower().contains(QLatin1String("desc"));
        QString digits;
        for (QChar c : cell)
            if (c.isDigit() && c.unicode() < 0x80)
                digits += c;
        if (!digits.isEmpty() || descending)
            keys << TSortKey{QStringLiteral("%1").arg(digits.isEmpty() ? 0 : digits.toLongLong(),
                                                      5, 10, QChar(u'0')),
                             row, descending};
        grdWhere->SetCells(wcSort, row, QString());
    }
    if (!keys.isEmpty()) {
        std::stable_sort(keys.begin(), keys.end(),
                         [](const TSortKey &a, const TSortKey &b) { return a.key < b.key; });
        QStringList order;
        for (int i = 0; i < keys.size(); ++i) {
            const TSortKey &key = keys.at(i);
            order << BracketName(grdWhere->Cells(wcName, key.row))
                         + (key.descending ? QStringLiteral(" desc") : QString());
            // The cells are rewritten as 1, 2, 3 in sort order, keeping desc, so typed 5 and 10
            // desc become 1 and 2 desc.
            grdWhere->SetCells(wcSort, key.row,
                               QString::number(i + 1)
                                   + (key.descending ? QStringLiteral(" desc") : QString()));
        }
        // Keys are joined by a comma without a space, as in " order by a,b desc" with the names
        // bracketed by BracketName.
        text += QStringLiteral(" order by ") + order.join(u',');
    }
    return text;
}
