/*
 * Implements a visual query designer: tables appear as movable boxes on a scrolled layer, links
 * between their columns stand for join conditions, and a seven-column grid holds items, sorts,
 * groups and conditions. BuildSQL turns Tables, Connects and the grid into statement text in the
 * editor, and ParseSQL reads edited text back, rebuilding boxes, links and rows. Both set
 * SQLDesign for their duration so the grid, alias and box-removal handlers they trigger stand
 * aside. LastSQL remembers the text last written or read, so ParseSQL skips unchanged text and
 * UpdateBoxesEnabled disables the boxes while the editor differs from it. A connection, grid and
 * editor must all be set before either direction does anything.
 */
#include "sqltools/dvsqlbld.h"

#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvformat.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "core/dvparse.h"
#include "core/dvtext.h"
#include "core/dvwaitcursor.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// Drag format set by TListBoxEx when a column drag starts; dragEnterEvent admits only drags that
// carry it, and the dragged item's text travels in it as UTF-8.
const QString kColumnMime = QStringLiteral("application/x-dvs-designer-columns");
// The item added first to each box in SELECT and view kinds; it cannot be joined, is left out of
// Columns(), and is never passed through BracketName when written to the grid.
const QString kStar = QStringLiteral("*");
// Group-column words that send a row to GROUP BY or HAVING instead of wrapping it in an aggregate.
const QString kGroupBy = QStringLiteral("GROUP BY");
const QString kHaving = QStringLiteral("HAVING");
// Sort-column values; BuildSQL appends " DESC" only for kDescending and fills an empty sort cell
// with kAscending once the row is ordered.
const QString kAscending = QStringLiteral("昇順");
const QString kDescending = QStringLiteral("降順");
// Passed to ParseSQLStatement as its refusal text.
const QString kRefused = QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。");
// Item data role holding the key flag set by AddColumn and read by IsKey and TColumnDelegate.
constexpr int kKeyRole = Qt::UserRole + 1;

// Kinds 1 and 5 are the ones BuildSQL writes as SELECT, kind 5 with a CREATE VIEW line first.
bool IsSelectKind(int kind)
{
    return kind == 1 || kind == 5;
}

// The lines of an editor text, without the line-end characters.
QStringList TextLines(const QString &text)
{
    // Removing every carriage return first makes "\r\n" and "\n" endings split the same way.
    QString t = text;
    t.remove(QLatin1Char('\r'));
    return t.split(QLatin1Char('\n'));
}

// Only "\r\n" pairs become spaces, so "a\r\nb" gives "a b" while a lone "\n" stays in the text;
// outer blanks are trimmed.
QString OneLine(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return t.trimmed();
}

// Characters that may stand directly before a qualifier, so in "x+a.id" the "a." is recognised
// while in "ba.id" it is not.
bool IsQualifierStart(QChar c)
{
    static const QString operators = QStringLiteral("(,+-*/=<>!%&|^~");
    return c.isSpace() || operators.contains(c);
}

// Draws the column names, bold for key columns.
class TColumnDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Items without the flag read false and stay normal weight.
        option->font.setBold(index.data(kKeyRole).toBool());
    }
};

} // namespace

// Cheap length estimate: the larger side plus half the smaller, e.g. (3, -4) gives 4 + 3/2 = 5; it
// is never below the larger component.
int ApproxDistance(int a, int b)
{
    a = std::abs(a);
    b = std::abs(b);
    return std::max(a, b) + std::min(a, b) / 2;
}

QString UnquoteName(const QString &s)
{
    return UnquoteIdentifier(s);
}

// Strips one pair of outer brackets and halves doubled closing brackets, so "[a]]b]" becomes
// "a]b"; text not both starting with "[" and ending with "]" comes back unchanged.
QString UnbracketColumn(const QString &s)
{
    if (s.size() < 2 || !s.startsWith(QLatin1Char('[')) || !s.endsWith(QLatin1Char(']')))
        return s;
    QString inner = s.mid(1, s.size() - 2);
    inner.replace(QStringLiteral("]]"), QStringLiteral("]"));
    return inner;
}

// For example "[db].[o]]x].[t]" yields "db", "o]x" and "t". Characters between parts, like the
// dots, are skipped by searching for the next "["; a name with "]" but no "[" comes back whole
// because no part is collected.
QStringList SplitBracketedName(const QString &name)
{
    // Parts "[a].[b].[c]": each runs from after a "[" to the next "]" that is not doubled.
    if (!name.contains(QLatin1Char(']')))
        return {name};
    QStringList parts;
    int i = 0;
    const int n = int(name.size());
    while (i < n) {
        const int open = int(name.indexOf(QLatin1Char('['), i));
        if (open < 0)
            break;
        QString part;
        int j = open + 1;
        for (; j < n; ++j) {
            if (name[j] == QLatin1Char(']')) {
                // A doubled "]]" inside a part is one literal bracket; the second half is stepped
                // over.
                if (j + 1 < n && name[j + 1] == QLatin1Char(']')) {
                    part += QLatin1Char(']');
                    ++j;
                    continue;
                }
                break;
            }
            part += name[j];
        }
        parts << part;
        // Resume after the closing bracket; if the part was never closed, j equals n and the loop
        // ends.
        i = j + 1;
    }
    if (parts.isEmpty())
        parts << name;
    return parts;
}

// Rewrites each case-insensitive "old." that starts the text or follows a space or operator into
// "new.", copying everything else; e.g. "a.x + ba.y" with old "a" and new "c" gives "c.x + ba.y",
// since the second "a." follows "b". Quoted text gets no special treatment.
QString ReplaceQualifier(const QString &text, const QString &oldQualifier,
                         const QString &newQualifier)
{
    const QString from = oldQualifier + QLatin1Char('.');
    const QString to = newQualifier + QLatin1Char('.');
    QString result;
    int i = 0;
    while (i < text.size()) {
        if (text.mid(i, from.size()).compare(from, Qt::CaseInsensitive) == 0
            && (i == 0 || IsQualifierStart(text[i - 1]))) {
            result += to;
            i += int(from.size());
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

// --- TListBoxEx ---------------------------------------------------------------------------------

TListBoxEx::TListBoxEx(TdvSQLBuildTable *box, QWidget *parent)
    : QListWidget(parent)
    , m_box(box)
{
    // Extended selection lets several columns be picked before a double-click or a drop on the
    // grid adds them all.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setAcceptDrops(true);
    setDragEnabled(false); // drags start by hand, to carry the designer's own format
    setItemDelegate(new TColumnDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Empty over blank space; callers read an empty result as no target.
QString TListBoxEx::ItemAt(const QPoint &pos) const
{
    QListWidgetItem *it = itemAt(pos);
    return it ? it->text() : QString();
}

// Items are appended in call order, so the star added by CreateTable sits first.
void TListBoxEx::AddColumn(const QString &name, bool key)
{
    auto *it = new QListWidgetItem(name, this);
    it->setData(kKeyRole, key);
}

bool TListBoxEx::IsKey(int row) const
{
    return item(row) && item(row)->data(kKeyRole).toBool();
}

void TListBoxEx::mousePressEvent(QMouseEvent *event)
{
    // The owning box is selected before the list handles the press; the press point is kept as the
    // origin for the drag threshold.
    m_box->Designer->SelectTable(m_box);
    m_pressPos = event->position().toPoint();
    QListWidget::mousePressEvent(event);
}

void TListBoxEx::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts only once the left button has moved at least the platform drag distance from
    // the press while an item is current; exec returns when the drag ends, and the base move
    // handling is skipped for that event.
    if ((event->buttons() & Qt::LeftButton) && currentItem()
        && (event->position().toPoint() - m_pressPos).manhattanLength()
               >= QApplication::startDragDistance()) {
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setData(kColumnMime, currentItem()->text().toUtf8());
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::LinkAction);
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void TListBoxEx::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Base handling runs first so the clicked item is selected before the box adds the selected
    // items to the grid.
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        m_box->ListDblClick();
}

// A link drop needs a different list belonging to a box of the same designer that is still in its
// Tables, a current source item, and a target item under the cursor, neither of them the star.
bool TListBoxEx::AcceptsDrag(QDropEvent *event) const
{
    auto *source = qobject_cast<TListBoxEx *>(event->source());
    if (!source || source == this || source->Box()->Designer != m_box->Designer
        || !m_box->Designer->Tables.contains(source->Box()))
        return false;
    if (!source->currentItem() || source->currentItem()->text() == kStar)
        return false;
    const QString target = ItemAt(event->position().toPoint());
    return !target.isEmpty() && target != kStar;
}

void TListBoxEx::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the format is checked here; the full test runs on every move and again on the drop.
    if (event->mimeData()->hasFormat(kColumnMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TListBoxEx::dragMoveEvent(QDragMoveEvent *event)
{
    if (AcceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TListBoxEx::dropEvent(QDropEvent *event)
{
    // AcceptsDrag is repeated because the drop point may differ from the last move; ListDragDrop
    // gets the point in this list's coordinates.
    auto *source = qobject_cast<TListBoxEx *>(event->source());
    if (!AcceptsDrag(event) || !source) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_box->Designer->ListDragDrop(source, this, event->position().toPoint());
}

void TListBoxEx::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    // Clearing the selection on focus loss means a later double-click or grid drop uses only items
    // picked since the list regained focus.
    clearSelection();
}

void TListBoxEx::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    m_box->Designer->LineLayer->update(); // the links end at the visible rows
}

// --- TdvSQLBuildTable ---------------------------------------------------------------------------

TdvSQLBuildTable::TdvSQLBuildTable(TdvSQLDesigner *designer)
    : QFrame(designer->LineLayer)
    , Designer(designer)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(3);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    // Shows the qualified name; RefreshCaption sets its text and tooltip.
    CaptionPanel = new QLabel(this);
    CaptionPanel->setObjectName(QStringLiteral("CaptionPanel"));
    CaptionPanel->setAutoFillBackground(true);
    CaptionPanel->setAttribute(Qt::WA_TransparentForMouseEvents); // presses reach the box
    CaptionPanel->setFixedHeight(CaptionPanel->fontMetrics().height() + 4);
    CaptionPanel->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(CaptionPanel);
    AliasEdit = new QLineEdit(this);
    AliasEdit->setObjectName(QStringLiteral("AliasEdit"));
    // The filter records the reference name when the alias editor gains focus and selects the box
    // when the editor is clicked.
    AliasEdit->installEventFilter(this);
    // Each change of the alias text runs AliasChange, which rewrites grid qualifiers from the
    // previous reference name.
    connect(AliasEdit, &QLineEdit::textChanged, this, [this] { AliasChange(); });
    layout->addWidget(AliasEdit);
    ColumnList = new TListBoxEx(this, this);
    ColumnList->setObjectName(QStringLiteral("ColumnList"));
    layout->addWidget(ColumnList, 1);
    const int itemHeight = ColumnList->fontMetrics().height() + 2;
    // The initial height fits about five list rows plus caption, alias editor and margins; the 120
    // width is narrower than the 150-pixel step CreateTable uses to place boxes side by side.
    resize(120, 5 * itemHeight + CaptionPanel->height() + AliasEdit->sizeHint().height() + 8
                    + 2 * layout->contentsMargins().top());
    // Every box starts at (16, 16); CreateTable then shifts it clear of the others.
    move(16, 16);
    RefreshCaption();
    show();
}

TdvSQLBuildTable::~TdvSQLBuildTable() = default;

QString TdvSQLBuildTable::Alias() const
{
    return AliasEdit->text();
}

QString TdvSQLBuildTable::RefName() const
{
    // Column prefixes, FindTable, NewAlias and FreeTable's row removal all go by this name.
    return AliasEdit->text().isEmpty() ? TableName : AliasEdit->text();
}

void TdvSQLBuildTable::SetAlias(const QString &alias)
{
    // setText runs AliasChange first with the previous OldRefName; storing the new name afterwards
    // leaves the two in step.
    AliasEdit->setText(alias);
    OldRefName = RefName();
}

void TdvSQLBuildTable::SetDatabaseName(const QString &value)
{
    DatabaseName = value;
    RefreshCaption();
}

void TdvSQLBuildTable::SetOwnerName(const QString &value)
{
    OwnerName = value;
    RefreshCaption();
}

void TdvSQLBuildTable::SetTableName(const QString &value)
{
    TableName = value;
    // OldRefName follows the table name too, since with an empty alias the reference name is the
    // table name.
    OldRefName = RefName();
    RefreshCaption();
}

void TdvSQLBuildTable::RefreshCaption()
{
    QString caption;
    // e.g. database "db", owner "o", table "t" gives "db.o.t"; with no owner the caption is only
    // "t" even when a database is set; with an owner but no database it is "o.t".
    if (!DatabaseName.isEmpty() && !OwnerName.isEmpty())
        caption = DatabaseName + QLatin1Char('.') + OwnerName + QLatin1Char('.') + TableName;
    else if (OwnerName.isEmpty())
        caption = TableName;
    else
        caption = OwnerName + QLatin1Char('.') + TableName;
    CaptionPanel->setText(caption);
    CaptionPanel->setToolTip(caption);
}

namespace {
bool SameDatabase(const TdvSQLBuildTable *box)
{
    // True when the box names no database or the connection's database, compared ignoring case;
    // with no connection only an empty database counts.
    const QString db = box->DatabaseName.trimmed();
    const TdvSQLConnection *conn = box->Designer->Connection();
    return db.isEmpty() || (conn && db.compare(conn->DataBase, Qt::CaseInsensitive) == 0);
}
} // namespace

QString TdvSQLBuildTable::DatabasePrefix() const
{
    // Nothing for the connection's own database, otherwise BracketName's form of the database
    // followed by a dot.
    if (SameDatabase(this))
        return QString();
    return BracketName(DatabaseName.trimmed()) + QLatin1Char('.');
}

QString TdvSQLBuildTable::OwnerPrefix() const
{
    // Inside the connection's database an empty owner or the connection's default schema is left
    // out; outside it the owner part is always written after the database prefix.
    if (SameDatabase(this)) {
        const QString owner = OwnerName.trimmed();
        const TdvSQLConnection *conn = Designer->Connection();
        if (owner.isEmpty()
            || (conn && owner.compare(conn->DefaultSchema, Qt::CaseInsensitive) == 0))
            return QString();
    }
    return BracketName(OwnerName.trimmed()) + QLatin1Char('.');
}

QString TdvSQLBuildTable::ColumnPrefix() const
{
    // SELECT and view kinds always qualify columns with the reference name; other kinds qualify
    // only when an alias is typed, so a single-table INSERT, UPDATE or DELETE gets bare column
    // names.
    if (IsSelectKind(Designer->SQLType) || !AliasEdit->text().isEmpty())
        return RefName() + QLatin1Char('.');
    return QString();
}

bool TdvSQLBuildTable::IsSubQuery() const
{
    // A name wrapped in parentheses is a sub-query and goes into the FROM list as written.
    return TableName.startsWith(QLatin1Char('(')) && TableName.endsWith(QLatin1Char(')'));
}

QString TdvSQLBuildTable::TableReference() const
{
    // e.g. table "Orders" with alias "a" gives the prefixes, BracketName of "Orders", then " a";
    // with no alias RefName equals TableName and nothing is appended.
    QString ref = IsSubQuery() ? TableName
                               : DatabasePrefix() + OwnerPrefix() + BracketName(TableName);
    if (!RefName().isEmpty() && RefName() != TableName)
        ref += QLatin1Char(' ') + RefName();
    return ref;
}

QStringList TdvSQLBuildTable::Columns() const
{
    // Column names in list order, star excluded.
    QStringList names;
    for (int i = 0; i < ColumnList->count(); ++i)
        if (ColumnList->item(i)->text() != kStar)
            names << ColumnList->item(i)->text();
    return names;
}

void TdvSQLBuildTable::ListDblClick()
{
    // Ignored while text is being written or read, or without a grid; otherwise the selected items
    // become grid rows with their conditions kept, and the text is rebuilt.
    if (Designer->SQLDesign || !Designer->Grid())
        return;
    Designer->AddRowsFromList(this, false);
    Designer->BuildSQL();
}

void TdvSQLBuildTable::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // An 8-pixel square at the bottom-right corner starts a resize tracked in global coordinates;
    // anywhere else the box is raised and the designer starts a move from the point mapped into
    // layer coordinates.
    if (event->button() == Qt::LeftButton && pos.x() >= width() - 8 && pos.y() >= height() - 8) {
        m_resizing = true; // the frame's bottom-right corner sizes the box
        m_resizeStart = event->globalPosition().toPoint();
        m_startSize = size();
        Designer->SelectTable(this);
        return;
    }
    raise();
    Designer->BoxMouseDown(this, Designer->LineLayer->mapFrom(this, pos));
}

void TdvSQLBuildTable::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_resizing) {
        const QPoint delta = event->globalPosition().toPoint() - m_resizeStart;
        // Both sides stay at least 60 pixels; e.g. a 120-wide box dragged 80 pixels narrower would
        // be 40 and is held at 60.
        resize(std::max(60, m_startSize.width() + delta.x()),
               std::max(60, m_startSize.height() + delta.y()));
        return;
    }
    // MoveState 2 is set by BoxMouseDown; otherwise the cursor only hints at the resize corner.
    if (Designer->MoveState == 2)
        Designer->BoxMouseMove(Designer->LineLayer->mapFrom(this, pos));
    else
        setCursor(pos.x() >= width() - 8 && pos.y() >= height() - 8 ? Qt::SizeFDiagCursor
                                                                     : Qt::ArrowCursor);
}

void TdvSQLBuildTable::mouseReleaseEvent(QMouseEvent *)
{
    // Releasing ends a resize and any move, since DiagramMouseUp resets MoveState.
    m_resizing = false;
    Designer->DiagramMouseUp();
}

void TdvSQLBuildTable::moveEvent(QMoveEvent *event)
{
    QFrame::moveEvent(event);
    // Moving or resizing can extend the scrolled area and shifts link ends, so both are refreshed.
    Designer->UpdateScrollRange();
    Designer->LineLayer->update();
}

void TdvSQLBuildTable::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Designer->UpdateScrollRange();
    Designer->LineLayer->update();
}

bool TdvSQLBuildTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == AliasEdit) {
        if (event->type() == QEvent::FocusIn)
            OldRefName = RefName();
        else if (event->type() == QEvent::MouseButtonPress)
            Designer->SelectTable(this);
    }
    // The base result is returned, so the alias editor still receives every event.
    return QFrame::eventFilter(watched, event);
}

void TdvSQLBuildTable::AliasChange()
{
    // Compares with OldRefName rather than the alias text because the reference name falls back to
    // the table name: clearing alias "a" on table "Orders" rewrites "a." to "Orders." in the name
    // and condition cells. OldRefName moves first so a repeated signal sees no change; nothing is
    // rewritten while SQLDesign is set, without a grid, or when there was no previous name.
    const QString ref = RefName();
    if (ref == OldRefName)
        return;
    const QString old = OldRefName;
    OldRefName = ref;
    TdvStringGrid *grid = Designer->Grid();
    if (Designer->SQLDesign || !grid || old.isEmpty())
        return;
    // Row 0 is the grid header.
    for (int row = 1; row < grid->RowCount(); ++row)
        for (int col : {int(dcName), int(dcWhere)})
            grid->SetCells(col, row, ReplaceQualifier(grid->Cells(col, row), old, ref));
    Designer->BuildSQL();
}

// --- TdvSQLBuildConnect -------------------------------------------------------------------------

TdvSQLBuildConnect::TdvSQLBuildConnect(TdvSQLDesigner *designer, TdvSQLBuildTable *table1,
                                       TdvSQLBuildTable *table2, const QString &column1,
                                       const QString &column2)
    : Designer(designer)
    , Table1(table1)
    , Table2(table2)
    , Column1(column1)
    , Column2(column2)
{
    // Each link registers itself here and its destructor removes it, so deleting a link is all
    // FreeConnect, FreeTable and ClearDiagram need to do.
    Designer->Connects.append(this);
}

TdvSQLBuildConnect::~TdvSQLBuildConnect()
{
    Designer->Connects.removeOne(this);
}

namespace {
// The content y of a column's row in a box; false when the column is not listed.
bool RowY(const TdvSQLBuildTable *box, const QString &column, int &y)
{
    const TListBoxEx *list = box->ColumnList;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() != column)
            continue;
        // The item rectangle is clamped to the viewport, so a row scrolled out of sight ends the
        // link at the list's top or bottom edge; a row above view gives top = bottom = 0.
        const QRect r = list->visualItemRect(list->item(i));
        const int h = list->viewport()->height();
        const int top = std::clamp(r.top(), 0, h);
        const int bottom = std::clamp(r.bottom() + 1, 0, h);
        // The viewport's offset inside the box plus the box's y turn the row centre into layer
        // coordinates.
        const QPoint origin = list->viewport()->mapTo(box, QPoint(0, 0));
        y = box->y() + origin.y() + top + (bottom - top) / 2;
        return true;
    }
    return false;
}
} // namespace

void TdvSQLBuildConnect::CalcPoints()
{
    // Endpoints keep their previous y when a column is not listed. The link leaves each box from
    // the side facing the other, with 16-pixel horizontal stubs; Table1 at x 200 and Table2 at x
    // 16, 120 wide, give x 200, 184, 152, 136.
    int y1 = Points[0].y();
    int y2 = Points[3].y();
    RowY(Table1, Column1, y1);
    RowY(Table2, Column2, y2);
    int x0, x1, x2, x3;
    if (Table1->x() > Table2->x()) {
        x0 = Table1->x();
        x3 = Table2->x() + Table2->width();
        x1 = x0 - 16;
        x2 = x3 + 16;
    } else {
        x0 = Table1->x() + Table1->width();
        x3 = Table2->x();
        x1 = x0 + 16;
        x2 = x3 - 16;
    }
    Points = {QPoint(x0, y1), QPoint(x1, y1), QPoint(x2, y2), QPoint(x3, y2)};
}

QString TdvSQLBuildConnect::Label() const
{
    // Operator indexes these texts. When Table1 lies to the right the mirrored table is used, so
    // Operator 1 shows ">" left to right but "<" reversed. The "(+)" goes left for OuterJoin 2 and
    // right for OuterJoin 1 when not reversed, and the sides swap when reversed.
    static const char *const leftToRight[] = {"=", ">", ">=", "<", "<=", "!="};
    static const char *const rightToLeft[] = {"=", "<", "<=", ">", ">=", "!="};
    const bool reversed = Table1->x() > Table2->x();
    const QString op = QString::fromLatin1((reversed ? rightToLeft : leftToRight)[Operator]);
    const QString mark = QStringLiteral("(+)");
    const QString blank = QStringLiteral(" ");
    if (OuterJoin == 0)
        return blank + op + blank;
    const bool markLeft = (OuterJoin == 1) == reversed;
    return markLeft ? mark + op + blank : blank + op + mark;
}

bool TdvSQLBuildConnect::HitTest(const QPoint &p) const
{
    // For each of the three segments, the cross product of the segment with the vector from p,
    // divided by the segment length, is p's distance from the segment's line; p counts as on the
    // link when the cross product is below the length as estimated by ApproxDistance, that is
    // within about one pixel.
    for (int i = 0; i < 3; ++i) {
        const QPoint s = Points[i];
        const QPoint e = Points[i + 1];
        const int dx = e.x() - s.x();
        const int dy = e.y() - s.y();
        const int length = ApproxDistance(dx, dy);
        // 64-bit products keep large coordinates from overflowing.
        const qint64 cross = std::abs(qint64(s.x() - p.x()) * dy - qint64(s.y() - p.y()) * dx);
        if (length > cross)
            return true;
    }
    return false;
}

// --- TdvGraphicControl --------------------------------------------------------------------------

TdvGraphicControl::TdvGraphicControl(TdvSQLDesigner *designer)
    : QWidget(nullptr)
    , m_designer(designer)
{
    setObjectName(QStringLiteral("LineLayer"));
    // Mouse tracking lets DiagramMouseMove change the cursor over links with no button held.
    setMouseTracking(true);
    setAcceptDrops(true);
    setAutoFillBackground(false);
}

void TdvGraphicControl::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The background is painted first and OnPaint, set by the designer to DrawConnects, draws the
    // links over it; the boxes are child widgets painted afterwards.
    painter.fillRect(event->rect(), palette().color(QPalette::Button));
    if (OnPaint)
        OnPaint(painter);
}

void TdvGraphicControl::mousePressEvent(QMouseEvent *)
{
    m_designer->DiagramMouseDown();
}

void TdvGraphicControl::mouseMoveEvent(QMouseEvent *event)
{
    m_designer->DiagramMouseMove(event->position().toPoint());
}

void TdvGraphicControl::mouseReleaseEvent(QMouseEvent *)
{
    m_designer->DiagramMouseUp();
}

void TdvGraphicControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_designer->DiagramDblClick(event->position().toPoint());
}

void TdvGraphicControl::dragEnterEvent(QDragEnterEvent *event)
{
    // The designer decides through OnDragOver; with no handler set every drag is refused.
    if (m_designer->OnDragOver && m_designer->OnDragOver(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TdvGraphicControl::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_designer->OnDragOver && m_designer->OnDragOver(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TdvGraphicControl::dropEvent(QDropEvent *event)
{
    // A drop is taken only when OnDragOver still accepts it and an OnDragDrop handler exists.
    if (!m_designer->OnDragOver || !m_designer->OnDragOver(event) || !m_designer->OnDragDrop) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_designer->OnDragDrop(event);
}

// --- TdvSQLDesigner -----------------------------------------------------------------------------

TdvSQLDesigner::TdvSQLDesigner(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("SQLDesign"));
    // The empty first entries let a pick list clear the sort or group cell.
    SortWords = {QString(), kAscending, kDescending};
    // Beyond GROUP BY and HAVING the words are aggregate names BuildSQL wraps around the item,
    // e.g. SUM with "a.qty" gives "SUM(a.qty)".
    GroupWords = {QString(),          kGroupBy,          kHaving,
                  QStringLiteral("AVG"), QStringLiteral("COUNT"), QStringLiteral("MAX"),
                  QStringLiteral("MIN"), QStringLiteral("STDEV"), QStringLiteral("STDEVP"),
                  QStringLiteral("SUM"), QStringLiteral("VAR"),   QStringLiteral("VARP")};
    // Boxes are children of this layer, so they scroll with it; UpdateScrollRange keeps its size.
    LineLayer = new TdvGraphicControl(this);
    LineLayer->OnPaint = [this](QPainter &canvas) { DrawConnects(canvas); };
    LineLayer->resize(1024, 1024);
    setWidget(LineLayer);
    // The layer keeps its own size instead of following the viewport, so the area can scroll past
    // it.
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(32);
    verticalScrollBar()->setSingleStep(32);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

TdvSQLDesigner::~TdvSQLDesigner()
{
    // m_destroying makes FreeTable skip grid work and repaints, and UpdateBoxesEnabled do nothing,
    // while the diagram is cleared.
    m_destroying = true;
    ClearDiagram();
}

TdvSQLConnection *TdvSQLDesigner::Connection() const
{
    return m_connection.data();
}

TdvStringGrid *TdvSQLDesigner::Grid() const
{
    return m_grid.data();
}

TdvMemo *TdvSQLDesigner::SQLText() const
{
    return m_sqlText.data();
}

void TdvSQLDesigner::SetConnection(TdvSQLConnection *connection)
{
    m_connection = connection;
}

void TdvSQLDesigner::SetSQLText(TdvMemo *memo)
{
    // The old editor's connections to this designer are dropped first; each text change then
    // re-checks whether the boxes match LastSQL.
    if (m_sqlText)
        disconnect(m_sqlText, nullptr, this, nullptr);
    m_sqlText = memo;
    if (memo)
        connect(memo, &QsciScintilla::textChanged, this, [this] { UpdateBoxesEnabled(); });
}

void TdvSQLDesigner::SetGrid(TdvStringGrid *grid)
{
    // Filters on a previous grid are removed so it no longer feeds this designer.
    if (m_grid) {
        m_grid->removeEventFilter(this);
        m_grid->viewport()->removeEventFilter(this);
    }
    m_grid = grid;
    if (!grid)
        return;
    // Seven columns with one fixed header row; row 1 starts as the empty entry row that editing
    // grows from.
    grid->SetColCount(7);
    grid->SetRowCount(2);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->OnSelectCell = [this](QObject *, int col, int row, bool &canSelect) {
        GridSelectCell(col, row, canSelect);
    };
    grid->OnSetEditText = [this](QObject *, int col, int row, const QString &) {
        GridSetEditText(col, row);
    };
    grid->OnDrawCell = [this](QObject *, int col, int row, QPainter &canvas, const QRect &rect,
                              TGridDrawState) { GridDrawCell(col, row, canvas, rect); };
    grid->OnGetPickListitems = [this](int col, int row, QStringList &items) {
        GridPickList(col, row, items);
    };
    // Filters catch grid focus to read text back, and drops on the viewport to add columns.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    grid->viewport()->setAcceptDrops(true);
    grid->setAcceptDrops(true);
    grid->SaveOriginal();
}

TdvSQLBuildTable *TdvSQLDesigner::AddTable(const QString &name)
{
    // SELECT and view kinds get a generated alias; other kinds refer to their single table by
    // name.
    return CreateTable(name, IsSelectKind(SQLType) ? NewAlias() : QString());
}

QString TdvSQLDesigner::NewAlias() const
{
    // Tries "a" to "z", then "aa" to "az", then "aaa" and so on: a final "z" becomes "a" with
    // another "a" appended. The first candidate no box uses as its reference name is returned.
    QString alias = QStringLiteral("a");
    for (;;) {
        bool taken = false;
        for (const TdvSQLBuildTable *box : Tables)
            if (box->RefName() == alias) {
                taken = true;
                break;
            }
        if (!taken)
            return alias;
        if (alias.endsWith(QLatin1Char('z'))) {
            alias[alias.size() - 1] = QLatin1Char('a');
            alias += QLatin1Char('a');
        } else {
            alias[alias.size() - 1] = QChar(alias.back().unicode() + 1);
        }
    }
}

void TdvSQLDesigner::ResolveParts(const QStringList &parts, const QString &name,
                                  QString &database, QString &owner, QString &table) const
{
    // Two bracketed parts are owner and table in the connection's database, three are database,
    // owner and table. Any other count takes the first part or the whole name and splits it on
    // dots, so "Sales.Orders" is table "Orders" in the default schema when "Sales" matches the
    // connection's database, and owner "Sales" otherwise. The connection must be set.
    const TdvSQLConnection *conn = Connection();
    if (parts.size() == 2) {
        database = conn->DataBase;
        owner = parts[0];
        table = parts[1];
    } else if (parts.size() == 3) {
        database = parts[0];
        owner = parts[1];
        table = parts[2];
    } else {
        database = conn->DataBase;
        owner = conn->DefaultSchema;
        table = parts.isEmpty() ? name : parts[0];
        {
            // A dotted name dropped from an object list: "db.owner.name", "db.name" or
            // "owner.name" (with either setting of bracketed names).
            const QStringList dotted = table.split(QLatin1Char('.'));
            if (dotted.size() == 3) {
                database = dotted[0];
                owner = dotted[1];
                table = dotted[2];
            } else if (dotted.size() == 2) {
                if (dotted[0].compare(database, Qt::CaseInsensitive) == 0) {
                    table = dotted[1];
                } else {
                    owner = dotted[0];
                    table = dotted[1];
                }
            }
        }
    }
}

TdvSQLBuildTable *TdvSQLDesigner::CreateTable(const QString &rawName, const QString &alias)
{
    auto *box = new TdvSQLBuildTable(this);
    Tables.append(box);
    box->SetAlias(alias);
    // Placement: to the right of the boxes it meets, wrapping below at the designer's width.
    QRect r = box->geometry();
    for (bool moved = true; moved;) {
        moved = false;
        for (const TdvSQLBuildTable *other : Tables) {
            if (other == box || !other->geometry().intersects(r))
                continue;
            // e.g. a box at x 16 meeting another moves to 166; once its left edge passes the
            // designer's width it returns to 16 one 176-pixel band lower, and the scan starts over
            // since the new spot may meet another box.
            r.translate(150, 0);
            if (r.left() > width()) {
                r.moveLeft(16);
                r.translate(0, 176);
            }
            moved = true;
            break;
        }
    }
    box->setGeometry(r);
    UpdateScrollRange();
    // Without a connection the box stays unnamed and lists no columns.
    if (!Connection())
        return box;

    const QString name = TrimBlanks(rawName);
    if (name.startsWith(QLatin1Char('(')) && name.endsWith(QLatin1Char(')'))) {
        box->SetTableName(name);
        // The star is listed before the result's columns.
        if (IsSelectKind(SQLType))
            box->ColumnList->AddColumn(kStar, false);
        // Only the result's columns are read: the server describes the query without
        // running it, so reading a text back never changes data.
        TdvSQLQuery query;
        query.setConnection(Connection());
        query.setParamCheck(false);
        try {
            query.setSQL(QStringLiteral("SET FMTONLY ON"));
            query.execSQL();
            query.setSQL(name.mid(1, name.size() - 2));
            query.open();
            for (int i = 0; i < query.fieldCount(); ++i)
                box->ColumnList->AddColumn(query.field(i).fieldName(), false);
            query.close();
        } catch (const std::exception &) {
            // a sub-query that does not run keeps what it listed
        }
        // Switching back runs in its own try, so it is attempted even when reading the columns
        // failed; close first ends any result left open.
        try {
            query.close();
            query.setSQL(QStringLiteral("SET FMTONLY OFF"));
            query.execSQL();
        } catch (const std::exception &) {
            // the connection is gone or busy: nothing is left switched on to undo
        }
        return box;
    }

    QString database, owner, table;
    ResolveParts(SplitBracketedName(name), name, database, owner, table);
    box->SetTableName(table);
    box->SetOwnerName(owner);
    box->SetDatabaseName(database);
    // Star first, then the table's columns with their key flags.
    if (IsSelectKind(SQLType))
        box->ColumnList->AddColumn(kStar, false);
    ReadColumns(box, database, owner, table);
    return box;
}

void TdvSQLDesigner::ReadColumns(TdvSQLBuildTable *box, const QString &database,
                                 const QString &ownerName, const QString &tableName)
{
    QString db = database;
    QString owner = ownerName;
    QString table = tableName;
    // Every query runs in the table's database through a leading use line.
    const QString use = QStringLiteral("use ") + BracketName(db, true) + QStringLiteral("\r\n");
    TdvSQLQuery query;
    query.setConnection(Connection());
    // Binds OWNER and NAME from owner and table, captured by reference, so after a synonym is
    // resolved later calls bind the base object's names.
    auto run = [&](const QString &statement, const QString &useText) {
        query.close();
        query.setSQL(useText + statement);
        query.paramByName(QStringLiteral("OWNER")).setAsString(owner);
        query.paramByName(QStringLiteral("NAME")).setAsString(table);
        query.open();
    };
    QString useText = use;
    // Above server version 8 a synonym is resolved to its base object, whose database, owner and
    // table then replace the given ones, together with the use line.
    if (Connection()->ServerVersion > 8) {
        run(QStringLiteral("select base_object_name from sys.synonyms where object_id = "
                           "object_id(quotename(:OWNER) + '.' + quotename(:NAME))"),
            useText);
        if (!query.eof()) {
            const QString base = TrimBlanks(query.field(0).asString());
            ResolveParts(SplitBracketedName(base), base, db, owner, table);
            useText = QStringLiteral("use ") + BracketName(db, true) + QStringLiteral("\r\n");
        }
    }
    QStringList keys;
    query.close();
    // Primary key columns of the table, matched on upper-cased schema and name; they only mark
    // list items bold.
    query.setSQL(useText
                 + QStringLiteral("select b.COLUMN_NAME from sysobjects a "
                                  "inner join INFORMATION_SCHEMA.KEY_COLUMN_USAGE b "
                                  "on a.name = b.CONSTRAINT_NAME "
                                  "inner join sysindexes c on b.CONSTRAINT_NAME = c.name "
                                  "where a.xtype = N'PK' and upper(TABLE_SCHEMA) = :OWNER "
                                  "and upper(TABLE_NAME) = :TABLE"));
    query.paramByName(QStringLiteral("OWNER")).setAsString(owner.toUpper());
    query.paramByName(QStringLiteral("TABLE")).setAsString(table.toUpper());
    query.open();
    for (; !query.eof(); query.next())
        keys << query.field(0).asString();
    // Columns in their defined order; each is flagged as a key when its name matches a key column
    // ignoring case.
    run(QStringLiteral("select name from syscolumns where id = "
                       "object_id(quotename(:OWNER) + '.' + quotename(:NAME)) order by colorder"),
        useText);
    for (; !query.eof(); query.next()) {
        const QString column = query.field(0).asString();
        const bool key = std::any_of(keys.begin(), keys.end(), [&](const QString &k) {
            return k.compare(column, Qt::CaseInsensitive) == 0;
        });
        box->ColumnList->AddColumn(column, key);
    }
    query.close();
}

TdvSQLBuildTable *TdvSQLDesigner::FindTable(const QString &alias, const QString &column) const
{
    // Searches the newest box first and returns the first whose reference name matches alias
    // ignoring case and that lists column; an empty alias matches any box, so with two unaliased
    // boxes listing "id" the later-added one wins.
    for (auto it = Tables.rbegin(); it != Tables.rend(); ++it) {
        TdvSQLBuildTable *box = *it;
        if (!alias.isEmpty() && box->RefName().compare(alias, Qt::CaseInsensitive) != 0)
            continue;
        for (int i = 0; i < box->ColumnList->count(); ++i)
            if (box->ColumnList->item(i)->text().compare(column, Qt::CaseInsensitive) == 0)
                return box;
    }
    return nullptr;
}

void TdvSQLDesigner::SelectTable(TdvSQLBuildTable *box)
{
    if (box == SelectedTable)
        return;
    SelectedTable = box;
    // Every caption is recoloured: the selected box gets highlight colours, the others button
    // colour with black text; nullptr unhighlights all.
    for (TdvSQLBuildTable *each : Tables) {
        QPalette pal = each->CaptionPanel->palette();
        const bool selected = each == box;
        pal.setColor(QPalette::Window,
                     selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Button));
        pal.setColor(QPalette::WindowText, selected ? palette().color(QPalette::HighlightedText)
                                                    : QColor(Qt::black));
        each->CaptionPanel->setPalette(pal);
    }
}

void TdvSQLDesigner::FreeConnect(TdvSQLBuildConnect *link)
{
    delete link;
    LineLayer->update();
}

void TdvSQLDesigner::FreeTable(TdvSQLBuildTable *box)
{
    // Boxes not in Tables are ignored, so a second call does nothing.
    if (!Tables.contains(box))
        return;
    if (box == SelectedTable)
        SelectTable(nullptr);
    // Walked backwards because each delete removes the link from Connects.
    for (int i = int(Connects.size()) - 1; i >= 0; --i)
        if (Connects[i]->Table1 == box || Connects[i]->Table2 == box)
            delete Connects[i];
    Tables.removeOne(box);
    // Grid rows whose name starts with this prefix are the box's items.
    const QString prefix = box->RefName() + QLatin1Char('.');
    box->hide();
    box->deleteLater(); // the box may be the one whose event is being handled
    if (m_destroying)
        return;
    LineLayer->update();
    if (TdvStringGrid *grid = Grid(); grid && !SQLDesign) {
        // Rows go bottom-up so indexes stay valid; once only header and one row remain the row is
        // blanked instead, so the grid never drops below two rows.
        for (int row = grid->RowCount() - 1; row >= 1; --row)
            if (grid->Cells(dcName, row).trimmed().startsWith(prefix)) {
                if (grid->RowCount() > 2)
                    grid->DeleteRow(row);
                else
                    grid->SetRows(row, QStringList(7, QString()));
            }
        BuildSQL();
    }
}

void TdvSQLDesigner::ClearDiagram()
{
    const bool design = SQLDesign;
    // Links go before boxes; each delete removes the link from Connects, which ends the loop.
    // SQLDesign's earlier value is restored afterwards.
    SQLDesign = true; // the boxes leave the grid alone
    SelectTable(nullptr);
    while (!Connects.isEmpty())
        delete Connects.first();
    while (!Tables.isEmpty())
        FreeTable(Tables.first());
    SQLDesign = design;
    LineLayer->update();
}

void TdvSQLDesigner::UpdateScrollRange()
{
    // The layer covers at least the viewport and reaches every box's right and bottom edge, so
    // boxes moved outward extend the scroll range.
    int w = viewport()->width();
    int h = viewport()->height();
    for (const TdvSQLBuildTable *box : Tables) {
        w = std::max(w, box->x() + box->width());
        h = std::max(h, box->y() + box->height());
    }
    if (LineLayer->size() != QSize(w, h))
        LineLayer->resize(w, h);
}

void TdvSQLDesigner::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void TdvSQLDesigner::DrawConnects(QPainter &canvas)
{
    canvas.setPen(Qt::black);
    const QFontMetrics metrics(canvas.font());
    for (TdvSQLBuildConnect *link : Connects) {
        // Points are recomputed on every paint because box moves and list scrolling shift the
        // ends.
        link->CalcPoints();
        const auto &p = link->Points;
        canvas.setPen(Qt::black);
        canvas.drawPolyline(p.data(), 4);
        const QString label = link->Label();
        // The label is centred on the middle segment over a filled rectangle, so the line does not
        // run through the text.
        const int left = p[1].x() + (p[2].x() - p[1].x()) / 2
                         - metrics.horizontalAdvance(label) / 2;
        const int top = p[1].y() + (p[2].y() - p[1].y()) / 2 - metrics.height() / 2;
        const QRect box(left, top, metrics.horizontalAdvance(label), metrics.height());
        canvas.fillRect(box, palette().color(QPalette::Button));
        canvas.drawText(box, Qt::AlignCenter, label);
    }
}

TdvSQLBuildConnect *TdvSQLDesigner::ConnectAt(const QPoint &contentPoint) const
{
    for (TdvSQLBuildConnect *link : Connects)
        if (link->HitTest(contentPoint))
            return link;
    return nullptr;
}

void TdvSQLDesigner::DiagramMouseDown()
{
    // Taking focus runs focusInEvent, which reads edited text back before the diagram is used.
    setFocus(Qt::MouseFocusReason);
}

void TdvSQLDesigner::DiagramMouseMove(const QPoint &pos)
{
    // While a box is being moved the layer keeps moving it when the pointer leaves the box;
    // otherwise a hand cursor marks a link under the pointer.
    if (MoveState == 2) {
        BoxMouseMove(pos);
        return;
    }
    LineLayer->setCursor(ConnectAt(pos) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TdvSQLDesigner::DiagramMouseUp()
{
    MoveState = 0;
}

void TdvSQLDesigner::DiagramDblClick(const QPoint &pos)
{
    if (!OnConnectDblClick)
        return;
    // Only a hit link with a handler set leads anywhere.
    if (TdvSQLBuildConnect *link = ConnectAt(pos))
        OnConnectDblClick(this, link);
}

void TdvSQLDesigner::BoxMouseDown(TdvSQLBuildTable *box, const QPoint &pos)
{
    box->raise();
    setFocus(Qt::MouseFocusReason);
    if (!Tables.contains(box))
        return; // the text was read back and the box went with the old diagram
    // pos is in layer coordinates; MoveState stays 2 until DiagramMouseUp.
    MoveState = 2;
    SelectTable(box);
    MovePoint = pos;
}

void TdvSQLDesigner::BoxMouseMove(const QPoint &pos)
{
    if (MoveState != 2 || !SelectedTable)
        return;
    // Moves by the pointer's change since the last call, never left of or above the layer's
    // origin; a box at x 5 dragged 10 pixels left stops at 0.
    SelectedTable->move(std::max(0, SelectedTable->x() + pos.x() - MovePoint.x()),
                        std::max(0, SelectedTable->y() + pos.y() - MovePoint.y()));
    MovePoint = pos;
    if (!Connects.isEmpty())
        LineLayer->update();
}

void TdvSQLDesigner::ListDragDrop(TListBoxEx *source, TListBoxEx *target, const QPoint &pos)
{
    // The source box is found by its list and the target column is the item under the drop point.
    // A link is made only when neither column is the star; the text is rebuilt either way.
    TdvSQLBuildTable *table1 = nullptr;
    for (TdvSQLBuildTable *box : Tables)
        if (box->ColumnList == source && source->currentItem()) {
            table1 = box;
            break;
        }
    const QString column2 = target->ItemAt(pos);
    if (!table1 || column2.isEmpty())
        return;
    const QString column1 = source->currentItem()->text();
    if (!column1.isEmpty() && column1 != kStar && column2 != kStar) {
        new TdvSQLBuildConnect(this, table1, target->Box(), column1, column2);
        LineLayer->update();
    }
    BuildSQL();
}

void TdvSQLDesigner::focusInEvent(QFocusEvent *event)
{
    QScrollArea::focusInEvent(event);
    // Entering the designer reads the editor's text back, so changes typed there reach the
    // diagram.
    ParseSQL();
}

QString TdvSQLDesigner::EditorText() const
{
    return m_sqlText ? m_sqlText->text() : QString();
}

void TdvSQLDesigner::UpdateBoxesEnabled()
{
    if (m_destroying || !m_sqlText)
        return;
    // Boxes are enabled only while the editor holds exactly the text last built or read, so a
    // diagram that no longer matches the text cannot be edited; the box holding focus is left as
    // it is.
    const bool same = EditorText() == LastSQL;
    for (auto it = Tables.rbegin(); it != Tables.rend(); ++it) {
        TdvSQLBuildTable *box = *it;
        QWidget *focus = QApplication::focusWidget();
        if (focus && (focus == box || box->isAncestorOf(focus)))
            continue;
        box->setEnabled(same);
    }
}

// --- The grid -----------------------------------------------------------------------------------

bool TdvSQLDesigner::IsEditableColumn(int col) const
{
    // SELECT and view kinds edit all seven columns; kind 2 (INSERT) name and value; kind 3
    // (UPDATE) also the condition; kind 4 (DELETE) name and condition; any other kind only the
    // name.
    switch (SQLType) {
    case 1:
    case 5:
        return col >= 0 && col <= 6;
    case 2:
        return col == dcName || col == dcAlias;
    case 3:
        return col == dcName || col == dcAlias || col == dcWhere;
    case 4:
        return col == dcName || col == dcWhere;
    default:
        return col == dcName;
    }
}

void TdvSQLDesigner::ApplyColumnStyles()
{
    if (!m_grid)
        return;
    // The header changes with the kind because INSERT and UPDATE keep values in this column; the
    // show column is a plain checkbox only for SELECT and view kinds.
    m_grid->SetCells(dcAlias, 0, IsSelectKind(SQLType) ? QStringLiteral("別名") : QStringLiteral("値"));
    m_grid->SetColumnStyle(dcShow, IsSelectKind(SQLType) ? geCheckBox : geViewCheckBox);
}

void TdvSQLDesigner::GridSelectCell(int col, int, bool &canSelect)
{
    // Any cell can be selected; in-place editing is on only for editable columns other than the
    // show checkbox, and an open editor is hidden otherwise.
    canSelect = true;
    TGridOptions options = m_grid->Options();
    if (IsEditableColumn(col) && col != dcShow) {
        options |= goEditing;
    } else {
        options &= ~TGridOptions(goEditing);
        m_grid->HideEditor();
    }
    m_grid->SetOptions(options);
}

void TdvSQLDesigner::GridDrawCell(int col, int row, QPainter &canvas, const QRect &rect)
{
    // The header row and editable columns are left to the grid; other cells get the button colour,
    // the show column drawn as a checkbox.
    if (row < 1 || IsEditableColumn(col))
        return;
    canvas.fillRect(rect, palette().color(QPalette::Button));
    if (col == dcShow)
        m_grid->DrawCheckBox(canvas, col, row, false, rect);
    else
        canvas.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                        m_grid->Cells(col, row));
}

void TdvSQLDesigner::GridPickList(int col, int, QStringList &items)
{
    items.clear();
    // The name list is rebuilt from every box on each request, qualified the same way as rows
    // added from a list; sort and group lists are fixed.
    if (col == dcName) {
        ColumnNames.clear();
        for (const TdvSQLBuildTable *box : Tables)
            for (int i = 0; i < box->ColumnList->count(); ++i) {
                const QString item = box->ColumnList->item(i)->text();
                ColumnNames << box->ColumnPrefix() + (item == kStar ? item : BracketName(item));
            }
        items = ColumnNames;
    } else if (col == dcSort) {
        items = SortWords;
    } else if (col == dcGroup) {
        items = GroupWords;
    }
}

void TdvSQLDesigner::GridSetEditText(int col, int row)
{
    // Ignored while text is being written or read, or when nothing changed.
    if (SQLDesign || !m_grid->IsModified())
        return;
    // Clearing a sort direction clears its order number, and clearing the number clears the
    // direction.
    if (col == dcSort && m_grid->Cells(dcSort, row).isEmpty())
        m_grid->SetCells(dcOrder, row, QString());
    if (col == dcOrder && m_grid->Cells(dcOrder, row).isEmpty())
        m_grid->SetCells(dcSort, row, QString());
    // Giving the last row a name or alias turns it into a data row and appends a new entry row,
    // ticking show for SELECT kinds unless the show cell itself was edited.
    if (row == m_grid->RowCount() - 1
        && (!m_grid->Cells(dcName, row).isEmpty() || !m_grid->Cells(dcAlias, row).isEmpty())) {
        m_grid->SetRowCount(m_grid->RowCount() + 1);
        if (col != dcShow && IsSelectKind(SQLType))
            m_grid->SetCells(dcShow, row, QStringLiteral("1"));
    }
    BuildSQL();
    m_grid->SaveOriginal();
}

void TdvSQLDesigner::AppendEntryRow()
{
    // The new last row is the empty entry row; callers fill the row just above it.
    m_grid->SetRowCount(m_grid->RowCount() + 1);
    m_grid->SetRows(m_grid->RowCount() - 1, QStringList(7, QString()));
}

void TdvSQLDesigner::AddRowsFromList(TdvSQLBuildTable *box, bool clearConditions)
{
    // Each selected item takes over the entry row, so rows keep the list's order; in a SELECT,
    // "id" in box "a" gets "a." plus BracketName("id") and show "1".
    for (int i = 0; i < box->ColumnList->count(); ++i) {
        QListWidgetItem *item = box->ColumnList->item(i);
        if (!item->isSelected())
            continue;
        AppendEntryRow();
        const int row = m_grid->RowCount() - 2;
        const QString text = item->text();
        m_grid->SetCells(dcName, row, box->ColumnPrefix() + (text == kStar ? text : BracketName(text)));
        m_grid->SetCells(dcAlias, row, QString());
        m_grid->SetCells(dcShow, row, IsSelectKind(SQLType) ? QStringLiteral("1") : QString());
        m_grid->SetCells(dcOrder, row, QString());
        m_grid->SetCells(dcWhere, row, QString());
        // clearConditions also blanks every column from the sort column through the condition
        // column.
        if (clearConditions)
            for (int col = dcSort; col <= dcWhere; ++col)
                m_grid->SetCells(col, row, QString());
    }
}

bool TdvSQLDesigner::eventFilter(QObject *watched, QEvent *event)
{
    // Focus on the grid reads edited text back before grid editing starts.
    if (m_grid && watched == m_grid && event->type() == QEvent::FocusIn)
        ParseSQL();
    if (m_grid && watched == m_grid->viewport()) {
        const QEvent::Type type = event->type();
        // Drops accept only lists of this designer's boxes with a selection; the event is consumed
        // either way so the grid does not handle it. A drop outside SQLDesign adds the selection
        // with conditions cleared and rebuilds the text.
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            auto *source = qobject_cast<TListBoxEx *>(drop->source());
            const bool accept = source && Tables.contains(source->Box())
                                && !source->selectedItems().isEmpty();
            if (!accept) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            if (type == QEvent::Drop && !SQLDesign) {
                AddRowsFromList(source->Box(), true);
                BuildSQL();
            }
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

// --- Statement kind and text --------------------------------------------------------------------

void TdvSQLDesigner::SetSQLType(int value)
{
    if (value == SQLType)
        return;
    SQLType = value;
    // Outside text reading a new kind empties diagram, grid, editor and LastSQL, since rows mean
    // different things per kind; SQLDesign is reset if a step throws. During ParseSQL only the
    // kind and column styles change.
    if (!SQLDesign) {
        SQLDesign = true;
        try {
            ClearDiagram();
            if (m_grid)
                m_grid->Clear();
            if (m_sqlText)
                m_sqlText->clear();
            LastSQL.clear();
        } catch (...) {
            SQLDesign = false;
            throw;
        }
        SQLDesign = false;
    }
    ApplyColumnStyles();
}

void TdvSQLDesigner::BuildSQL()
{
    if (SQLDesign || !Connection() || !m_grid || !m_sqlText)
        return;
    // SQLDesign keeps the grid and alias handlers from re-entering while cells and text change.
    SQLDesign = true;
    TWaitCursor wait;
    QStringList lines;
    // Removes trailing characters from the last line: 1 for a comma, 5 for " AND ".
    auto chopLast = [&lines](int count) {
        if (!lines.isEmpty())
            lines.last().chop(count);
    };
    // Writes the text, records it as LastSQL and clears SQLDesign, also when an exception passes
    // through.
    auto finish = [this, &lines] {
        m_sqlText->setText(lines.join(QStringLiteral("\r\n")));
        m_sqlText->setCursorPosition(0, 0);
        LastSQL = EditorText();
        m_grid->SaveOriginal();
        SQLDesign = false;
        UpdateBoxesEnabled();
    };
    try {
        TdvStringGrid &g = *m_grid;
        const int rows = g.RowCount();
        auto cell = [&g](int col, int row) { return g.Cells(col, row); };
        const bool hasBox = !Tables.isEmpty();
        const bool select = IsSelectKind(SQLType);
        if (SQLType == 5)
            lines << QStringLiteral("CREATE VIEW ") + ViewName + QStringLiteral(" AS ");
        if (select) {
            // With boxes SELECT is written at once; without, the first shown item adds it.
            const int head = int(lines.size());
            if (hasBox)
                lines << QStringLiteral("SELECT");
            bool anyItem = false;
            for (int row = 1; row < rows; ++row) {
                // Only rows with a name or alias and show "1" become items.
                if ((cell(dcAlias, row).isEmpty() && cell(dcName, row).isEmpty())
                    || cell(dcShow, row) != QStringLiteral("1"))
                    continue;
                if (int(lines.size()) == head)
                    lines << QStringLiteral("SELECT");
                const QString group = cell(dcGroup, row);
                QString item = cell(dcName, row);
                // e.g. group "SUM" with item "a.qty" gives "SUM(a.qty)"; GROUP BY and HAVING rows
                // stay as written.
                if (!group.isEmpty() && group != kGroupBy && group != kHaving) {
                    // a qualified star counts rows: the server takes no "COUNT(a.*)"
                    if (item == kStar || item.endsWith(QStringLiteral(".*")))
                        item = group + QStringLiteral("(*)");
                    else
                        item = group + QLatin1Char('(') + item + QLatin1Char(')');
                }
                if (!cell(dcAlias, row).isEmpty())
                    item += QLatin1Char(' ') + cell(dcAlias, row);
                lines << QStringLiteral("  ") + item + QLatin1Char(',');
                anyItem = true;
            }
            if (anyItem)
                chopLast(1);
            if (hasBox) {
                lines << QStringLiteral("FROM");
                for (const TdvSQLBuildTable *box : Tables)
                    lines << QStringLiteral("  ") + box->TableReference() + QLatin1Char(',');
                chopLast(1);
            }
        } else if (SQLType == 2 && hasBox) {
            // INSERT, UPDATE and DELETE use only the first box. Rows with a value give the column
            // list and VALUES in row order: rows "id"/"1" and "name"/"'x'" give "(id, name)" and
            // "VALUES(1, 'x')".
            lines << QStringLiteral("INSERT INTO ") + Tables.first()->TableReference();
            QString columns, values;
            for (int row = 1; row < rows; ++row) {
                if (cell(dcAlias, row).isEmpty())
                    continue;
                if (!columns.isEmpty()) {
                    columns += QStringLiteral(", ");
                    values += QStringLiteral(", ");
                }
                columns += cell(dcName, row);
                values += cell(dcAlias, row);
            }
            if (!columns.isEmpty())
                lines << QStringLiteral("  (") + columns + QLatin1Char(')');
            if (!values.isEmpty())
                lines << QStringLiteral("  VALUES(") + values + QLatin1Char(')');
        } else if (SQLType == 3 && hasBox) {
            lines << QStringLiteral("UPDATE ") + Tables.first()->TableReference()
                         + QStringLiteral(" SET");
            // A row needs both a name and a value to become a SET pair.
            bool any = false;
            for (int row = 1; row < rows; ++row)
                if (!cell(dcAlias, row).isEmpty() && !cell(dcName, row).isEmpty()) {
                    lines << QStringLiteral("  ") + cell(dcName, row) + QStringLiteral(" = ")
                                 + cell(dcAlias, row) + QLatin1Char(',');
                    any = true;
                }
            if (any)
                chopLast(1);
        } else if (SQLType == 4 && hasBox) {
            lines << QStringLiteral("DELETE FROM ") + Tables.first()->TableReference();
        }

        // Links come first as join conditions, both sides qualified by ColumnPrefix, then each row
        // with a condition that is not a GROUP BY or HAVING row; each line ends in " AND ", cut
        // from the last one.
        if (SQLType == 1 || SQLType == 3 || SQLType == 4 || SQLType == 5) {
            // Same order as the Operator codes StoreWhere assigns.
            static const char *const operators[] = {" = ", " > ", " >= ", " < ", " <= ", " != "};
            bool where = false;
            for (const TdvSQLBuildConnect *link : Connects) {
                if (!where)
                    lines << QStringLiteral("WHERE");
                where = true;
                lines << QStringLiteral("  ") + link->Table1->ColumnPrefix()
                             + BracketName(link->Column1)
                             + QString::fromLatin1(operators[link->Operator])
                             + link->Table2->ColumnPrefix() + BracketName(link->Column2)
                             + QStringLiteral(" AND ");
            }
            for (int row = 1; row < rows; ++row) {
                const QString group = cell(dcGroup, row);
                if (cell(dcWhere, row).isEmpty() || group == kGroupBy || group == kHaving)
                    continue;
                if (!where)
                    lines << QStringLiteral("WHERE");
                where = true;
                lines << QStringLiteral("  ") + cell(dcName, row) + QLatin1Char(' ')
                             + cell(dcWhere, row) + QStringLiteral(" AND ");
            }
            if (where)
                chopLast(5);
        }
        if (select) {
            // GROUP BY lists names in row order.
            QStringList groups;
            for (int row = 1; row < rows; ++row)
                if (!cell(dcName, row).isEmpty() && cell(dcGroup, row) == kGroupBy)
                    groups << cell(dcName, row);
            if (!groups.isEmpty())
                lines << QStringLiteral("GROUP BY ") + groups.join(QLatin1Char(','));
        }
        if (SQLType == 1 || SQLType == 3 || SQLType == 4 || SQLType == 5) {
            // Rows marked GROUP BY or HAVING with a condition go here instead of WHERE.
            bool having = false;
            for (int row = 1; row < rows; ++row) {
                const QString group = cell(dcGroup, row);
                if (cell(dcWhere, row).isEmpty() || (group != kGroupBy && group != kHaving))
                    continue;
                if (!having)
                    lines << kHaving;
                having = true;
                lines << QStringLiteral("  ") + cell(dcName, row) + QLatin1Char(' ')
                             + cell(dcWhere, row) + QStringLiteral(" AND ");
            }
            if (having)
                chopLast(5);
        }
        if (select) {
            // Order numbers keep digits only, so "2." gives "2"; keys are zero-padded to five
            // digits so text order is numeric, "00002" before "00010", and a row with a direction
            // but no number gets 99999, after the rest. Every considered row's order cell is
            // cleared and refilled 1, 2, 3 in sorted order, closing gaps.
            std::vector<std::pair<QString, int>> recorded;
            for (int row = 1; row < rows; ++row) {
                if ((cell(dcName, row).isEmpty() && cell(dcAlias, row).isEmpty())
                    || (cell(dcOrder, row).isEmpty() && cell(dcSort, row).isEmpty()))
                    continue;
                QString number;
                for (QChar c : cell(dcOrder, row).trimmed())
                    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        number += c;
                if (!number.isEmpty() || !cell(dcSort, row).isEmpty()) {
                    bool ok = false;
                    const int n = number.toInt(&ok);
                    recorded.emplace_back(QString::asprintf("%.5d", ok ? n : 99999), row);
                }
                g.SetCells(dcOrder, row, QString());
            }
            if (!recorded.empty()) {
                std::sort(recorded.begin(), recorded.end(),
                          [](const auto &a, const auto &b) { return a.first < b.first; });
                QStringList items;
                int n = 0;
                for (const auto &[key, row] : recorded) {
                    // The alias is used when present, so an item is ordered by its output name.
                    QString item = cell(dcAlias, row).isEmpty() ? cell(dcName, row)
                                                                : cell(dcAlias, row);
                    if (cell(dcSort, row) == kDescending)
                        item += QStringLiteral(" DESC");
                    if (cell(dcSort, row).isEmpty())
                        g.SetCells(dcSort, row, kAscending);
                    g.SetCells(dcOrder, row, QString::number(++n));
                    items << item;
                }
                lines << QStringLiteral("ORDER BY ") + items.join(QLatin1Char(','));
            }
        }
        QString formatted;
        const QString text = lines.join(QStringLiteral("\r\n"));
        // The assembled text passes through FormatSQL and trailing empty lines are dropped before
        // finish writes it.
        FormatSQL(text, formatted);
        lines = TextLines(formatted);
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// --- Reading the text back ----------------------------------------------------------------------

int TdvSQLDesigner::FindRow(const QString &name) const
{
    // Alias matches win over name matches, both ignoring case; -1 when none matches.
    for (int row = 1; row < m_grid->RowCount(); ++row)
        if (m_grid->Cells(dcAlias, row).compare(name, Qt::CaseInsensitive) == 0)
            return row;
    for (int row = 1; row < m_grid->RowCount(); ++row)
        if (m_grid->Cells(dcName, row).compare(name, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

namespace {
const QStringList kComparisons = {QStringLiteral("="),  QStringLiteral(">"),
                                  QStringLiteral(">="), QStringLiteral("<"),
                                  QStringLiteral("<="), QStringLiteral("!="),
                                  QStringLiteral("<>")};

bool IsConditionWord(const QString &op)
{
    // Comparison symbols plus IS, IN, LIKE and BETWEEN in any case.
    static const QStringList words = kComparisons
                                     + QStringList{QStringLiteral("IS"), QStringLiteral("IN"),
                                                   QStringLiteral("LIKE"),
                                                   QStringLiteral("BETWEEN")};
    return words.contains(op.toUpper());
}

// A condition whose second token is no comparison word is kept whole as its left side.
void FoldUnknownOperator(QString &left, QString &op, QString &right)
{
    if (IsConditionWord(op))
        return;
    // e.g. "x" "+" "1" becomes left "x + 1" with empty operator and right.
    left = left + QLatin1Char(' ') + op + QLatin1Char(' ') + right;
    op.clear();
    right.clear();
}

// Splits at the first dot: text before it is the alias and text after it the column, each passed
// through UnquoteName and the column also through UnbracketColumn; without a dot the alias is
// empty.
void SplitOperand(const QString &operand, QString &alias, QString &column)
{
    const int dot = int(operand.indexOf(QLatin1Char('.')));
    if (dot < 0) {
        alias.clear();
        column = UnbracketColumn(UnquoteName(operand.trimmed()));
        return;
    }
    alias = UnquoteName(operand.left(dot).trimmed());
    column = UnbracketColumn(UnquoteName(operand.mid(dot + 1).trimmed()));
}
} // namespace

void TdvSQLDesigner::StoreWhere(const QString &leftIn, const QString &opIn,
                                const QString &rightIn, bool leftOuter, bool rightOuter)
{
    QString left = leftIn, op = opIn, right = rightIn;
    QString alias1, column1, alias2, column2;
    SplitOperand(left, alias1, column1);
    SplitOperand(right, alias2, column2);
    TdvSQLBuildTable *box1 = left.isEmpty() ? nullptr : FindTable(alias1, column1);
    TdvSQLBuildTable *box2 = right.isEmpty() ? nullptr : FindTable(alias2, column2);
    // A comparison between columns found in boxes becomes a link, "<>" taking the code of "!="; a
    // "(+)" after the left operand sets OuterJoin 2, after the right one 1.
    if (box1 && box2 && kComparisons.contains(op)) {
        auto *link = new TdvSQLBuildConnect(this, box1, box2, column1, column2);
        static const QStringList codes = {QStringLiteral("="),  QStringLiteral(">"),
                                          QStringLiteral(">="), QStringLiteral("<"),
                                          QStringLiteral("<="), QStringLiteral("!=")};
        link->Operator = op == QStringLiteral("<>") ? 5 : int(codes.indexOf(op));
        link->OuterJoin = leftOuter ? 2 : rightOuter ? 1 : 0;
        return;
    }
    // Otherwise the condition goes into the empty condition cell of the row whose alias or name
    // equals the left side, or into a new row.
    FoldUnknownOperator(left, op, right);
    const int row = FindRow(left);
    if (row >= 1 && m_grid->Cells(dcWhere, row).isEmpty()) {
        m_grid->SetCells(dcWhere, row, OneLine(op + QLatin1Char(' ') + right));
        return;
    }
    AddConditionRow(left, op, right, QString());
}

void TdvSQLDesigner::StoreHaving(const QString &leftIn, const QString &opIn,
                                 const QString &rightIn)
{
    QString left = leftIn, op = opIn, right = rightIn;
    FoldUnknownOperator(left, op, right);
    // The condition lands on a matching row without one whose group is empty or GROUP BY, an empty
    // group becoming HAVING; otherwise a new HAVING row holds it.
    const int row = FindRow(left);
    if (row >= 1 && m_grid->Cells(dcWhere, row).isEmpty()
        && (m_grid->Cells(dcGroup, row).isEmpty() || m_grid->Cells(dcGroup, row) == kGroupBy)) {
        if (m_grid->Cells(dcGroup, row).isEmpty())
            m_grid->SetCells(dcGroup, row, kHaving);
        m_grid->SetCells(dcWhere, row, OneLine(op + QLatin1Char(' ') + right));
        return;
    }
    AddConditionRow(left, op, right, kHaving);
}

void TdvSQLDesigner::AddConditionRow(const QString &left, const QString &op, const QString &right,
                                     const QString &group)
{
    // A complete condition splits into name and condition cells; an incomplete one, such as a
    // folded "x + 1", goes whole into the condition cell with an empty name.
    AppendEntryRow();
    const int entry = m_grid->RowCount() - 2;
    for (int col = dcAlias; col <= dcOrder; ++col)
        m_grid->SetCells(col, entry, QString());
    m_grid->SetCells(dcGroup, entry, group);
    if (!left.isEmpty() && !op.isEmpty() && !right.isEmpty()) {
        m_grid->SetCells(dcName, entry, OneLine(left));
        m_grid->SetCells(dcWhere, entry, OneLine(op + QLatin1Char(' ') + right));
    } else {
        m_grid->SetCells(dcName, entry, QString());
        m_grid->SetCells(dcWhere, entry,
                         OneLine(left + QLatin1Char(' ') + op + QLatin1Char(' ') + right));
    }
}

void TdvSQLDesigner::ParseSQL()
{
    // Runs only when the editor text differs from LastSQL and no other build or read is in
    // progress.
    if (SQLDesign || !Connection() || !m_grid || !m_sqlText || EditorText() == LastSQL)
        return;
    TWaitCursor wait;
    SQLDesign = true;
    // Records the text as read even when parsing throws, so the same text is not parsed again.
    auto finish = [this] {
        LastSQL = EditorText();
        m_grid->SaveOriginal();
        SQLDesign = false;
        UpdateBoxesEnabled();
    };
    try {
        ClearDiagram();
        m_grid->Clear();
        TdvParseList items, tables, orderBy;
        QStringList where, groupBy, having;
        QStringList batch;
        bool refused = false;
        // Each batch is checked after comment stripping; a non-empty one is parsed and sets the
        // kind. The lists are cleared on every call, so the diagram and grid are filled from
        // whatever the last call leaves.
        auto parseBatch = [&] {
            items.Clear();
            tables.Clear();
            orderBy.Clear();
            where.clear();
            groupBy.clear();
            having.clear();
            StripScriptComments(batch, true);
            const bool empty = batch.isEmpty()
                               || std::all_of(batch.begin(), batch.end(),
                                              [](const QString &l) { return l.trimmed().isEmpty(); });
            if (!empty) {
                ViewName.clear();
                const int kind = ParseSQLStatement(batch.join(QStringLiteral("\r\n")), items,
                                                   tables, ViewName, kRefused, having, groupBy,
                                                   where, orderBy);
                SetSQLType(kind);
            }
            batch.clear();
        };
        try {
            const QStringList lines = TextLines(EditorText());
            for (const QString &line : lines) {
                // A line reading only "go", in any case, ends a batch.
                if (line.toLower() == QStringLiteral("go"))
                    parseBatch();
                else
                    batch << line;
            }
            parseBatch();
        } catch (const ESQLParseError &error) {
            // After a parse error the message is shown and the diagram and grid stay empty.
            refused = true;
            items.Clear();
            tables.Clear();
            ShowMessageBox(error.message(), MB_ICONWARNING | MB_OK);
        }
        if (!refused) {
            for (int i = 0; i < tables.Count(); ++i) {
                // Quoted names are unquoted before CreateTable resolves their parts; the value is
                // the alias.
                QString name = tables.GetName(i);
                if (name.startsWith(QLatin1Char('"')))
                    name = UnquoteName(name);
                CreateTable(name, tables.GetValue(i));
            }
            const bool select = IsSelectKind(SQLType);
            // One row per item plus the header and the entry row, all blanked first.
            m_grid->SetRowCount(1 + items.Count() + 1);
            for (int row = 1; row < m_grid->RowCount(); ++row)
                m_grid->SetRows(row, QStringList(7, QString()));
            for (int i = 0; i < items.Count(); ++i) {
                const int row = i + 1;
                QString name = items.GetName(i);
                QString group;
                const QString upper = name.toUpper();
                // Aggregate wrappers move into the group column: "sum(a.qty)" gives name "a.qty"
                // and group "SUM". The empty first word matches any item wrapped in parentheses,
                // whose outer pair is removed with an empty group.
                for (const QString &w : GroupWords)
                    if (upper.startsWith(w + QLatin1Char('(')) && name.endsWith(QLatin1Char(')'))) {
                        name = name.mid(w.size() + 1, name.size() - w.size() - 2).trimmed();
                        group = w;
                        break;
                    }
                m_grid->SetCells(dcName, row, name);
                m_grid->SetCells(dcAlias, row, items.GetValue(i));
                m_grid->SetCells(dcShow, row, select ? QStringLiteral("1") : QString());
                m_grid->SetCells(dcGroup, row, group);
            }
            for (const QString &expression : groupBy) {
                int row = -1;
                // Only data rows are searched, ignoring case; an expression not among the items
                // gets a new GROUP BY row.
                for (int r = 1; r < m_grid->RowCount() - 1; ++r)
                    if (m_grid->Cells(dcName, r).compare(expression, Qt::CaseInsensitive) == 0) {
                        row = r;
                        break;
                    }
                if (row >= 1) {
                    m_grid->SetCells(dcGroup, row, kGroupBy);
                } else {
                    AppendEntryRow();
                    const int entry = m_grid->RowCount() - 2;
                    m_grid->SetCells(dcName, entry, expression);
                    m_grid->SetCells(dcGroup, entry, kGroupBy);
                }
            }
            // WHERE: conditions joined by AND, BETWEEN's own AND kept inside its condition.
            {
                QString left, op, right;
                bool leftOuter = false, rightOuter = false, between = false;
                QStringList tokens = where;
                // The closing "AND" stores the last condition. For "x BETWEEN 1 AND 2" the first
                // AND only clears the flag and joins the right side, giving left "x", operator
                // "BETWEEN" and right "1 AND 2".
                tokens << QStringLiteral("AND");
                for (const QString &token : tokens) {
                    const QString upper = token.toUpper();
                    if (upper == QStringLiteral("BETWEEN"))
                        between = true;
                    if (upper == QStringLiteral("AND") && !between) {
                        if (!left.isEmpty() || !op.isEmpty() || !right.isEmpty())
                            StoreWhere(left, op, right, leftOuter, rightOuter);
                        left.clear();
                        op.clear();
                        right.clear();
                        leftOuter = rightOuter = between = false;
                        continue;
                    }
                    if (upper == QStringLiteral("AND"))
                        between = false;
                    // A left side ending with a dot takes the next token too, joining "a." and
                    // "id" into "a.id".
                    if (left.isEmpty() || left.endsWith(QLatin1Char('.'))) {
                        left += token;
                    } else if (op.isEmpty()) {
                        // "(+)" before the operator marks the left side; after the right operand
                        // it marks the right side.
                        if (token == QStringLiteral("(+)"))
                            leftOuter = true;
                        else
                            op = token;
                    } else if (right.isEmpty()) {
                        right = token;
                    } else if (token == QStringLiteral("(+)")) {
                        rightOuter = true;
                    } else {
                        right += QLatin1Char(' ') + token;
                    }
                }
            }
            {
                QString left, op, right;
                bool between = false;
                // HAVING is gathered the same way, without qualifier joining or outer-join marks.
                QStringList tokens = having;
                tokens << QStringLiteral("AND");
                for (const QString &token : tokens) {
                    const QString upper = token.toUpper();
                    if (upper == QStringLiteral("BETWEEN"))
                        between = true;
                    if (upper == QStringLiteral("AND") && !between) {
                        if (!left.isEmpty() || !op.isEmpty() || !right.isEmpty())
                            StoreHaving(left, op, right);
                        left.clear();
                        op.clear();
                        right.clear();
                        between = false;
                        continue;
                    }
                    if (upper == QStringLiteral("AND"))
                        between = false;
                    if (left.isEmpty())
                        left = token;
                    else if (op.isEmpty())
                        op = token;
                    else if (right.isEmpty())
                        right = token;
                    else
                        right += QLatin1Char(' ') + token;
                }
            }
            // Position i+1 goes onto a data row found by alias or name; otherwise the entry row
            // takes the name and a new entry row is appended.
            for (int i = 0; i < orderBy.Count(); ++i) {
                const QString name = orderBy.GetName(i);
                const QString direction = orderBy.GetValue(i).compare(QStringLiteral("DESC"),
                                                                      Qt::CaseInsensitive)
                                                  == 0
                                              ? kDescending
                                              : kAscending;
                const int row = FindRow(name);
                if (row >= 1 && row < m_grid->RowCount() - 1) {
                    m_grid->SetCells(dcSort, row, direction);
                    m_grid->SetCells(dcOrder, row, QString::number(i + 1));
                } else {
                    const int entry = m_grid->RowCount() - 1;
                    m_grid->SetRows(entry, QStringList(7, QString()));
                    m_grid->SetCells(dcName, entry, name);
                    m_grid->SetCells(dcSort, entry, direction);
                    m_grid->SetCells(dcOrder, entry, QString::number(i + 1));
                    AppendEntryRow();
                }
            }
            // The last row is blanked so it ends as the empty entry row.
            m_grid->SetRows(m_grid->RowCount() - 1, QStringList(7, QString()));
        }
        LineLayer->update();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
