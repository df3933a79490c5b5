/*
 * A data-bound grid on QTableView that shows a RowSet through TGridDataLink, with records on the
 * rows, or on the columns when transposed. TdvDBGridModel only reports counts and display texts
 * and maps the records and fields onto the view's axes. The link's notifications adjust the model
 * through the Link* methods. The grid's current cell is the data set's current row plus m_field;
 * SyncCurrent mirrors it into the view's current index and leaves the view's selection empty.
 * Record marks live in TBookmarkList, and the marked fields in m_rangeStart and m_rangeEnd. Keys
 * pass through KeyDown and EditorKeyDown, and mouse input through MouseDown and MouseUp, header
 * events included. A move that changes the current record applies the data set's updates. The
 * in-place editor is shown or hidden only through UpdateEdit.
 */
#include "dvdbgrid_private.h"

#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvwaitcursor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace {

// Sets the modifiers and the Tab key of the event being handled for the scope.
class TEventState
{
public:
    // The keypad flag is stripped, so keypad keys count as plain keys for the selection logic that
    // reads m_shift.
    TEventState(Qt::KeyboardModifiers &shift, bool &tab, Qt::KeyboardModifiers value, bool tabDown)
        : m_shift(shift)
        , m_tab(tab)
        , m_oldShift(shift)
        , m_oldTab(tab)
    {
        m_shift = value & ~Qt::KeypadModifier;
        m_tab = tabDown;
    }
    // The destructor restores the old values, so nested handlers (EditorKeyDown calling KeyDown,
    // or the wheel stepping through fields) leave the outer state intact.
    ~TEventState()
    {
        m_shift = m_oldShift;
        m_tab = m_oldTab;
    }
    TEventState(const TEventState &) = delete;
    TEventState &operator=(const TEventState &) = delete;

private:
    Qt::KeyboardModifiers &m_shift;
    bool &m_tab;
    Qt::KeyboardModifiers m_oldShift;
    bool m_oldTab;
};

// Counts a lock up for a scope.
class TLock
{
public:
    // While the count is above zero, IsHighlighted shows no current-cell highlight unless row
    // selection is on. Moves made in steps therefore do not paint their intermediate cells.
    explicit TLock(int &count) : m_count(count) { ++m_count; }
    ~TLock() { --m_count; }
    TLock(const TLock &) = delete;
    TLock &operator=(const TLock &) = delete;

private:
    int &m_count;
};

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A copied value: one holding a TAB, a line end or a double quote goes in double quotes, CR
// LF and lone CRs as LF, inner quotes doubled.
QString CopyValue(QString value)
{
    // For example, a"b becomes "a""b", and x CR LF y becomes "x LF y". A value with none of these
    // characters is copied as it is.
    if (!value.contains(u'\t') && !value.contains(u'\n') && !value.contains(u'\r')
        && !value.contains(u'"'))
        return value;
    value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    value.replace(u'\r', u'\n');
    value.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + value + u'"';
}

} // namespace

// ---------------------------------------------------------------- the model

TdvDBGridModel::TdvDBGridModel(TdvCustomDBGrid *grid)
    : QAbstractTableModel(grid)
    , m_grid(grid)
{}

int TdvDBGridModel::rowCount(const QModelIndex &parent) const
{
    // The grid is flat: an index with a parent has no rows or columns. Transposed, the rows count
    // fields and the columns count records.
    return parent.isValid() ? 0 : (m_grid->Transposed() ? m_fields : m_records);
}

int TdvDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (m_grid->Transposed() ? m_records : m_fields);
}

int TdvDBGridModel::RecordOf(const QModelIndex &index) const
{
    return m_grid->Transposed() ? index.column() : index.row();
}

int TdvDBGridModel::FieldOf(const QModelIndex &index) const
{
    return m_grid->Transposed() ? index.row() : index.column();
}

QVariant TdvDBGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    RowSet *set = m_grid->DataSet();
    // The view's field position goes through the link's mapping to a data-set field. An unmapped
    // position (-1) shows as an empty cell.
    const int field = m_grid->GetFields(FieldOf(index));
    if (!set || !set->active() || field < 0)
        return {};
    return set->displayTextAt(RecordOf(index), field);
}

QVariant TdvDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // The titles lie on the horizontal header normally and on the vertical one when transposed.
    // The other axis's sections have no text.
    const bool fieldAxis = (orientation == Qt::Horizontal) != m_grid->Transposed();
    const TFieldItemCollection &items = m_grid->Items();
    if (fieldAxis && section >= 0 && section < items.Count())
        return items.Item(section)->Title()->GetCaption();
    return {};
}

Qt::ItemFlags TdvDBGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TdvDBGridModel::canFetchMore(const QModelIndex &parent) const
{
    RowSet *set = m_grid->DataSet();
    // The view asks this when it scrolls to the end. Fetching stops while the data set's controls
    // are disabled, for example during the record loops of SelectAllRecords and copy.
    return !parent.isValid() && set && m_grid->DataLink()->Active() && set->canFetchMore()
           && !set->controlsDisabled();
}

void TdvDBGridModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        m_grid->FetchMoreRecords();
}

void TdvDBGridModel::BeginInsert(int first, int last)
{
    // The record axis is the column axis when transposed, so inserts and removals are told to the
    // view on that axis.
    if (m_grid->Transposed())
        beginInsertColumns({}, first, last);
    else
        beginInsertRows({}, first, last);
}

void TdvDBGridModel::EndInsert()
{
    if (m_grid->Transposed())
        endInsertColumns();
    else
        endInsertRows();
}

void TdvDBGridModel::BeginRemove(int first, int last)
{
    if (m_grid->Transposed())
        beginRemoveColumns({}, first, last);
    else
        beginRemoveRows({}, first, last);
}

void TdvDBGridModel::EndRemove()
{
    if (m_grid->Transposed())
        endRemoveColumns();
    else
        endRemoveRows();
}

void TdvDBGridModel::Reset(int records, int fields)
{
    beginResetModel();
    // Negative counts from the link are stored as 0.
    m_records = std::max(0, records);
    m_fields = std::max(0, fields);
    endResetModel();
}

void TdvDBGridModel::SetRecordCount(int records)
{
    records = std::max(0, records);
    // For example, going from 10 to 15 records announces an insert of records 10 to 14, and going
    // back to 12 announces a removal of 12 to 14.
    if (records > m_records) {
        BeginInsert(m_records, records - 1);
        m_records = records;
        EndInsert();
    } else if (records < m_records) {
        BeginRemove(records, m_records - 1);
        m_records = records;
        EndRemove();
    }
    // Every remaining cell is announced as changed, because a refresh may have changed the texts
    // of records that kept their positions.
    if (m_records > 0 && m_fields > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TdvDBGridModel::InsertRecords(int first, int count)
{
    if (count <= 0)
        return;
    // The first row is clamped to [0, m_records], so an insert past the end becomes an append.
    first = std::clamp(first, 0, m_records);
    BeginInsert(first, first + count - 1);
    m_records += count;
    EndInsert();
}

void TdvDBGridModel::RemoveRecord(int row)
{
    if (row < 0 || row >= m_records)
        return;
    BeginRemove(row, row);
    --m_records;
    EndRemove();
}

void TdvDBGridModel::RecordChanged(int row)
{
    if (row < 0 || row >= m_records || m_fields == 0)
        return;
    // All of the record's cells are repainted: a column when transposed, a row otherwise.
    if (m_grid->Transposed())
        emit dataChanged(index(0, row), index(m_fields - 1, row));
    else
        emit dataChanged(index(row, 0), index(row, m_fields - 1));
}

// ---------------------------------------------------------------- construction

TdvCustomDBGrid::TdvCustomDBGrid(bool transposed, QWidget *parent)
    : QTableView(parent)
    , m_transposed(transposed)
{
    // The link, the bookmarks and the model are created before the headers and setModel, because
    // the model's counts read the grid's transposed flag and the link.
    m_link = new TGridDataLink(this);
    m_bookmarks = new TBookmarkList(this);
    m_model = new TdvDBGridModel(this);
    // V: titles on top, the indicator at the left; H: the indicator row on top, the titles
    // at the left.
    m_titleHeader = new TDBGridHeader(transposed ? Qt::Vertical : Qt::Horizontal,
                                      TDBGridHeader::Titles, this);
    m_indicatorHeader = new TDBGridHeader(transposed ? Qt::Horizontal : Qt::Vertical,
                                          TDBGridHeader::Indicator, this);
    // The header kinds are swapped onto the two axes, so the title header always runs along the
    // fields.
    if (transposed) {
        setHorizontalHeader(m_indicatorHeader);
        setVerticalHeader(m_titleHeader);
    } else {
        setHorizontalHeader(m_titleHeader);
        setVerticalHeader(m_indicatorHeader);
    }
    setModel(m_model);
    setItemDelegate(new TDBGridDelegate(this));
    // The grid keeps its own selection; the view's selection stays empty, and these modes
    // keep the header presses from moving the view's current cell.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setDragEnabled(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_titleFont = font();
    for (TDBGridHeader *header : {m_titleHeader, m_indicatorHeader}) {
        header->setSectionsClickable(true);
        // The header viewports' mouse events go to eventFilter and then to HeaderEvent. Presses
        // there become grid cell presses instead of plain header clicks.
        header->viewport()->installEventFilter(this);
        header->viewport()->setMouseTracking(true);
        header->setMouseTracking(true);
    }
    m_titleHeader->setFont(m_titleFont);
    // Only the untransposed grid takes title clicks from this signal. HeaderEvent lets title
    // presses reach the header only when the columns may be resized; otherwise, and when
    // transposed, MouseUp makes the title click, so no click arrives twice.
    connect(m_titleHeader, &QHeaderView::sectionClicked, this, [this](int logical) {
        const TFieldItemCollection &items = Items();
        if (logical >= 0 && logical < items.Count() && !m_transposed)
            DoTitleClick(items.Item(logical));
    });
    connect(m_titleHeader, &QHeaderView::sectionMoved, this,
            [this](int, int oldVisual, int newVisual) {
                // Moves caused by the layout or by the move-back below are ignored here.
                if (m_layingOut)
                    return;
                {
                    // The header shows the fields in their order; the move goes to the items.
                    const QScopedValueRollback<bool> lock(m_layingOut, true);
                    // The section goes back to where it was, so the header's logical order keeps
                    // matching the field positions. MoveField then reorders the items and lays out
                    // again. For example, dragging field 3 to position 1 ends as MoveField(3, 1).
                    m_titleHeader->moveSection(newVisual, oldVisual);
                }
                MoveField(oldVisual, newVisual);
            });
    // The resizable header is the title header normally and the indicator header when transposed.
    // In both cases the size is passed on, and the editor follows the resized cell.
    connect(ResizableHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (m_layingOut)
                    return;
                SectionResized(logical, size);
                PlaceEditor();
            });
    // Only the scroll bar along the records is connected: its steps move the current record as
    // well as the view.
    QScrollBar *records = m_transposed ? horizontalScrollBar() : verticalScrollBar();
    connect(records, &QAbstractSlider::actionTriggered, this,
            [this](int action) { ScrollBarAction(action); });
    // The thumb let go: the record at the top of the view when the current one went out.
    connect(records, &QAbstractSlider::sliderReleased, this,
            [this] { ScrollBarAction(QAbstractSlider::SliderMove); });
    // The connection is stored so Finalize can drop it, because the application object outlives
    // the grid. The viewport is repainted on each change in or out, because IsHighlighted depends
    // on the grid having the focus.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *old, QWidget *now) {
                               const auto inside = [this](QWidget *w) {
                                   return w && (w == this || isAncestorOf(w));
                               };
                               if (inside(old) && !inside(now))
                                   DoExit();
                               if (inside(old) != inside(now))
                                   viewport()->update();
                           });
}

void TdvCustomDBGrid::Initialize()
{
    // The options are cleared first so that SetOptions always sees a change and lays out; with
    // equal options it would return early.
    m_options = 0;
    SetOptions(kDBGridCreateOptions);
    m_rangeStart = 0;
    m_rangeEnd = 0;
    InternalLayout();
}

void TdvCustomDBGrid::Finalize()
{
    disconnect(m_focusWatch);
    // Releasing the link here comes before the bookmarks and the link are deleted in the
    // destructor.
    if (m_link)
        m_link->Release();
}

TdvCustomDBGrid::~TdvCustomDBGrid()
{
    Finalize();
    delete m_bookmarks;
    m_bookmarks = nullptr;
    delete m_link;
    m_link = nullptr;
}

// ---------------------------------------------------------------- data and options

TDataSource *TdvCustomDBGrid::GetDataSource() const
{
    return m_link->DataSource();
}

void TdvCustomDBGrid::SetDataSource(TDataSource *source)
{
    if (source == m_link->DataSource())
        return;
    // The marks belong to the old data set, so they are dropped before the switch.
    m_bookmarks->Clear();
    m_link->SetDataSource(source);
}

RowSet *TdvCustomDBGrid::DataSet() const
{
    return m_link ? m_link->DataSet() : nullptr;
}

QColor TdvCustomDBGrid::Color() const
{
    return palette().color(QPalette::Base);
}

QColor TdvCustomDBGrid::FixedColor() const
{
    return palette().color(QPalette::Button);
}

void TdvCustomDBGrid::SetOptions(TDBGridOptions value)
{
    // Row selection excludes editing. For example, dgRowSelect | dgEditing is stored as
    // dgRowSelect alone.
    if (value & dgRowSelect)
        value &= ~(dgEditing | dgAlwaysShowEditor);
    if (value == m_options)
        return;
    const TDBGridOptions old = m_options;
    m_options = value;
    // This only turns the editor mode on; clearing dgAlwaysShowEditor leaves the mode as it was.
    if (value & dgAlwaysShowEditor)
        m_editorMode = true;
    // Marks are kept only while multi-select stays on.
    if ((old & dgMultiSelect) && !(value & dgMultiSelect))
        m_bookmarks->Clear();
    const bool resize = value & dgColumnResize;
    ResizableHeader()->setSectionResizeMode(resize ? QHeaderView::Interactive
                                                   : QHeaderView::Fixed);
    m_titleHeader->setSectionsMovable(resize && !m_transposed);
    constexpr TDBGridOptions layout = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator
                                      | dgColLines | dgRowLines | dgRowSelect
                                      | dgAlwaysShowSelection;
    // A change of any bit that affects sizes, headers or the editor lays the grid out again; other
    // changes only update the editor.
    if ((old ^ value) & layout)
        InternalLayout();
    else
        UpdateEdit();
}

void TdvCustomDBGrid::SetReadOnly(bool value)
{
    if (value == m_readOnly)
        return;
    m_readOnly = value;
    UpdateEdit();
    viewport()->update();
}

void TdvCustomDBGrid::SetTitleFont(const QFont &font)
{
    m_titleFont = font;
    m_titleHeader->setFont(font);
    if (m_options & dgTitles)
        RequestLayout();
}

int TdvCustomDBGrid::GetFieldCount() const
{
    return m_link->FieldCount();
}

int TdvCustomDBGrid::GetFields(int index) const
{
    return m_link->FieldIndexAt(index);
}

int TdvCustomDBGrid::GetSelectedField() const
{
    return m_field < 0 ? -1 : m_link->FieldIndexAt(m_field);
}

void TdvCustomDBGrid::SetSelectedIndex(int index)
{
    MoveToField(index, 0);
}

QHeaderView *TdvCustomDBGrid::TitleHeader() const
{
    return m_titleHeader;
}

QHeaderView *TdvCustomDBGrid::IndicatorHeader() const
{
    return m_indicatorHeader;
}

QHeaderView *TdvCustomDBGrid::ResizableHeader() const
{
    return m_transposed ? static_cast<QHeaderView *>(m_indicatorHeader)
                        : static_cast<QHeaderView *>(m_titleHeader);
}

QModelIndex TdvCustomDBGrid::CellIndex(int record, int dataField) const
{
    return m_transposed ? m_model->index(dataField, record) : m_model->index(record, dataField);
}

int TdvCustomDBGrid::DefaultRowHeight() const
{
    // For example, a font 13 pixels high gives rows of 16 pixels, or 17 with row lines.
    return QFontMetrics(font()).height() + 3 + ((m_options & dgRowLines) ? 1 : 0);
}

int TdvCustomDBGrid::TitleRowHeight() const
{
    // The title row is tall enough for the grid's title font and for each item's title font, with
    // 4 pixels of margin.
    int height = QFontMetrics(m_titleFont).height() + 4;
    const TFieldItemCollection &items = Items();
    for (int i = 0; i < items.Count(); ++i)
        height = std::max(height, QFontMetrics(items.Item(i)->Title()->Font()).height() + 4);
    return height;
}

int TdvCustomDBGrid::VisibleRecordCount() const
{
    const int extent = m_transposed ? viewport()->width() : viewport()->height();
    const int size = m_transposed ? horizontalHeader()->defaultSectionSize()
                                  : verticalHeader()->defaultSectionSize();
    // For example, a 170-pixel viewport with 17-pixel rows gives 10 records. The result is always
    // at least 1, so page moves and scroll steps never stand still.
    return std::max(1, size > 0 ? extent / size : 1);
}

// ---------------------------------------------------------------- layout

void TdvCustomDBGrid::BuildFieldMap()
{
    TFieldItemCollection &items = Items();
    RowSet *set = m_link->Active() ? DataSet() : nullptr;
    m_link->ClearMapping();
    // In the csDefault state the items are generated from the data set's fields, and m_fieldOrder
    // keeps the user's column order across layouts for as long as the same fields come back.
    if (items.State() == csDefault) {
        m_link->SparseMap = false;
        if (!set) {
            m_fieldOrder.clear();
            items.RebuildColumns();
            return;
        }
        QList<int> order = m_fieldOrder;
        // A saved order of the wrong length belongs to other fields, so the identity order is used
        // instead and the saved order is dropped.
        if (order.size() != set->fieldCount()) {
            order.clear();
            for (int i = 0; i < set->fieldCount(); ++i)
                order << i;
            m_fieldOrder.clear();
        }
        // The items must match the data set's fields name by name in the order used. Any
        // difference rebuilds the items from the fields in data-set order.
        bool same = items.Count() == set->fieldCount();
        for (int i = 0; same && i < items.Count(); ++i)
            same = items.Item(i)->FieldName() == set->field(order.at(i)).name;
        if (!same) {
            m_fieldOrder.clear();
            order.clear();
            for (int i = 0; i < set->fieldCount(); ++i)
                order << i;
            items.RebuildColumns();
        }
        for (int i = 0; i < items.Count(); ++i) {
            // Each item is mapped by its field's name, and its stored field is updated only when
            // the mapping changed.
            const int field = m_link->AddMapping(set->field(order.at(i)).name);
            if (items.Item(i)->Field() != field)
                items.Item(i)->SetField(field);
        }
        return;
    }
    // Items in any other state are mapped by their own field names, so the map may skip some of
    // the data set's fields.
    m_link->SparseMap = true;
    for (int i = 0; i < items.Count(); ++i) {
        TFieldItem *item = items.Item(i);
        const int field = m_link->AddMapping(item->FieldName());
        if (item->Field() != field)
            item->SetField(field);
    }
}

void TdvCustomDBGrid::MoveField(int from, int to)
{
    TFieldItemCollection &items = Items();
    if (from < 0 || to < 0 || from >= items.Count() || to >= items.Count() || from == to)
        return;
    RowSet *set = m_link->Active() ? DataSet() : nullptr;
    if (items.State() == csDefault && set) {
        // The first move after a layout starts from the identity order of the data set's fields.
        if (m_fieldOrder.size() != set->fieldCount()) {
            m_fieldOrder.clear();
            for (int i = 0; i < set->fieldCount(); ++i)
                m_fieldOrder << i;
        }
        m_fieldOrder.move(from, to);
        // The items follow, widths and styles with them.
        const QScopedValueRollback<bool> lock(m_layingOut, true);
        items.Move(from, to);
    } else {
        const QScopedValueRollback<bool> lock(m_layingOut, true);
        items.Move(from, to);
    }
    // The current field follows its own item. For example, with the current field at 2, a move
    // from 0 to 3 leaves it at 1, and a move from 4 to 1 puts it at 3.
    if (m_field == from)
        m_field = to;
    else if (from < m_field && to >= m_field)
        --m_field;
    else if (from > m_field && to <= m_field)
        ++m_field;
    InternalLayout();
    // The reported positions count the indicator column. With the indicator shown, a move from 0
    // to 2 is reported as 1 to 3.
    if (auto *grid = qobject_cast<TdvDBGridV *>(this); grid && grid->OnColumnMoved)
        grid->OnColumnMoved(this, from + m_indicatorOffset, to + m_indicatorOffset);
}

void TdvCustomDBGrid::RequestLayout()
{
    if (!m_layingOut)
        InternalLayout();
}

void TdvCustomDBGrid::InternalLayout()
{
    // A layout inside another layout, or under the lock, is skipped. The flag held for the
    // duration also mutes the sectionMoved and sectionResized handlers and ItemChanged while the
    // headers change.
    if (m_layoutLock > 0 || m_layingOut)
        return;
    const QScopedValueRollback<bool> lock(m_layingOut, true);
    m_titleOffset = (m_options & dgTitles) ? 1 : 0;
    m_indicatorOffset = (m_options & dgIndicator) ? 1 : 0;
    BuildFieldMap();
    const int fields = GetFieldCount();
    // The model is reset rather than adjusted, since the fields, the count of records and the
    // orientation of the axes may all have changed.
    m_model->Reset(m_link->RecordCount(), fields);
    const int rowHeight = DefaultRowHeight();
    if (m_transposed) {
        verticalHeader()->setDefaultSectionSize(rowHeight);
        horizontalHeader()->setFixedHeight(TitleRowHeight());
    } else {
        verticalHeader()->setDefaultSectionSize(rowHeight);
        verticalHeader()->setFixedWidth(kIndicatorWidth);
        horizontalHeader()->setFixedHeight(TitleRowHeight());
    }
    m_titleHeader->setVisible(m_options & dgTitles);
    m_indicatorHeader->setVisible(m_options & dgIndicator);
    ApplyItemAttributes();
    // The current field stays within the fields, and is -1 when there are none.
    if (fields == 0)
        m_field = -1;
    else
        m_field = std::clamp(m_field, 0, fields - 1);
    // The range ends may equal the count of fields, which is what SelectAllRecords leaves.
    m_rangeStart = std::clamp(m_rangeStart, 0, std::max(0, fields));
    m_rangeEnd = std::clamp(m_rangeEnd, 0, std::max(0, fields));
    SyncCurrent();
    // The flag is cleared before UpdateEdit, because CanEditShow refuses to show the editor while
    // a layout is running. The rollback then restores the same false value.
    m_layingOut = false;
    UpdateEdit();
    viewport()->update();
}

void TdvCustomDBGrid::ItemChanged(TFieldItem *item)
{
    // Every item's attributes are applied again, whatever item changed.
    Q_UNUSED(item);
    if (m_layingOut)
        return;
    {
        const QScopedValueRollback<bool> lock(m_layingOut, true);
        // Applying the attributes resizes header sections; under the flag, those resizes do not
        // come back as SectionResized.
        ApplyItemAttributes();
    }
    viewport()->update();
    m_titleHeader->viewport()->update();
    if (EditorShowing())
        m_editor->UpdateContents();
    PlaceEditor();
}

void TdvCustomDBGrid::ItemsChanged()
{
    RequestLayout();
}

void TdvCustomDBGrid::InvalidateRecords()
{
    viewport()->update();
    m_indicatorHeader->viewport()->update();
}

void TdvCustomDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        RequestLayout();
}

// ---------------------------------------------------------------- what the link tells

void TdvCustomDBGrid::ActiveChanged(bool active)
{
    // The editor is hidden first so that it does not keep the text of a data set that has gone.
    if (!active)
        HideEditorWidget();
    m_bookmarks->LinkActive(active);
    m_selecting = false;
    InternalLayout();
    if (active && (m_options & dgAlwaysShowEditor))
        ShowEditor();
}

void TdvCustomDBGrid::LinkActiveChanged(bool active)
{
    ActiveChanged(active);
}

void TdvCustomDBGrid::LinkLayoutChanged()
{
    // The lock count is zero for this call only, so the layout runs even inside a locked section;
    // the old count comes back afterwards.
    const QScopedValueRollback<int> keep(m_layoutLock, 0);
    InternalLayout();
}

void TdvCustomDBGrid::LinkDataSetChanged()
{
    m_model->SetRecordCount(m_link->RecordCount());
    m_bookmarks->Refresh();
    SyncCurrent();
    UpdateEdit();
    InvalidateRecords();
}

void TdvCustomDBGrid::LinkRecordsAppended(int first, int count)
{
    // An append that does not start at the model's end means the counts went apart, so the whole
    // count is set again instead.
    if (first != m_model->Records()) {
        m_model->SetRecordCount(m_link->RecordCount());
        return;
    }
    m_model->InsertRecords(first, count);
}

void TdvCustomDBGrid::LinkRecordInserted(int row)
{
    m_model->InsertRecords(row, 1);
}

void TdvCustomDBGrid::LinkRecordRemoved(int row)
{
    m_model->RemoveRecord(row);
    m_bookmarks->Refresh();
}

void TdvCustomDBGrid::LinkRecordChanged(int row)
{
    m_model->RecordChanged(row);
    m_indicatorHeader->viewport()->update();
    RowSet *set = DataSet();
    // Only the current record's change can touch the editor, and only outside the link's own
    // update.
    if (!set || row != set->currentRow() || m_link->InUpdate() || !EditorShowing())
        return;
    const int field = GetSelectedField();
    const QString text = field >= 0 ? set->editText(field) : QString();
    // The editor is reloaded only when its text differs and the link holds no pending change, so
    // the user's typing is not overwritten.
    if (m_editor->text() != text && !m_link->Modified())
        m_editor->UpdateContents();
}

void TdvCustomDBGrid::LinkCurrentChanged(int row)
{
    Q_UNUSED(row);
    // A move to another record closes the editor unless it is always shown.
    if (!(m_options & dgAlwaysShowEditor))
        HideEditorWidget();
    SyncCurrent();
    UpdateEdit();
    InvalidateRecords();
}

void TdvCustomDBGrid::LinkEditingChanged()
{
    m_indicatorHeader->viewport()->update();
}

void TdvCustomDBGrid::FetchMoreRecords()
{
    if (RowSet *set = DataSet())
        set->fetchMore();
}

void TdvCustomDBGrid::SyncCurrent()
{
    RowSet *set = DataSet();
    const int row = set && m_link->Active() ? set->currentRow() : -1;
    // With no current record, no current field, or a current row the model has not reached yet,
    // the view has no current index.
    if (row < 0 || m_field < 0 || row >= m_model->Records()) {
        if (selectionModel())
            selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex index = CellIndex(row, m_field);
    // NoUpdate moves the current index without selecting anything, so the view's own selection
    // stays empty.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    PlaceEditor();
}

void TdvCustomDBGrid::ScrollRecords(int distance)
{
    QScrollBar *bar = m_transposed ? horizontalScrollBar() : verticalScrollBar();
    bar->setValue(bar->value() + distance);
}

// ---------------------------------------------------------------- editor

bool TdvCustomDBGrid::HasGridFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool TdvCustomDBGrid::CanEditShow() const
{
    RowSet *set = DataSet();
    // Editing must be on and row selection off. The editor mode must be set, no layout may be
    // running, and the current record and field must lie inside the model. The grid must have the
    // focus unless the editor is always shown.
    return (m_options & (dgEditing | dgRowSelect)) == dgEditing && m_editorMode
           && m_layoutLock == 0 && !m_layingOut && m_link->Active() && set && m_field >= 0
           && m_field < GetFieldCount() && set->currentRow() >= 0
           && set->currentRow() < m_model->Records()
           && ((m_options & dgAlwaysShowEditor) || HasGridFocus());
}

bool TdvCustomDBGrid::EditorShowing() const
{
    return m_editor && !m_editor->isHidden();
}

void TdvCustomDBGrid::SetEditorMode(bool value)
{
    if (value)
        ShowEditor();
    else
        HideEditor();
}

void TdvCustomDBGrid::ShowEditor()
{
    m_editorMode = true;
    UpdateEdit();
}

void TdvCustomDBGrid::HideEditor()
{
    m_editorMode = false;
    HideEditorWidget();
}

void TdvCustomDBGrid::HideEditorWidget()
{
    if (!EditorShowing())
        return;
    // When the editor held the focus, the focus is handed back to the grid. Otherwise hiding would
    // pass it to another widget and fire DoExit.
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    if (hadFocus)
        setFocus();
}

void TdvCustomDBGrid::UpdateEdit()
{
    if (!CanEditShow()) {
        HideEditorWidget();
        return;
    }
    // The editor is created on first use and kept for the grid's life.
    if (!m_editor)
        m_editor = new TDBGridInplaceEdit(this);
    // The focus is read before the editor is shown. Once the editor has the focus, it counts as
    // inside the grid as well.
    const bool focus = HasGridFocus();
    m_editor->UpdateContents();
    m_editor->show();
    PlaceEditor();
    if (focus)
        m_editor->setFocus();
}

void TdvCustomDBGrid::PlaceEditor()
{
    if (!EditorShowing())
        return;
    RowSet *set = DataSet();
    const int row = set ? set->currentRow() : -1;
    const QRect rect = row >= 0 && m_field >= 0 ? visualRect(CellIndex(row, m_field)) : QRect();
    // A cell without a visible rectangle, for example one scrolled out of view, moves the editor
    // off screen instead of hiding it, so EditorShowing stays true.
    if (!rect.isValid()) {
        m_editor->setGeometry(-100, -100, 10, 10);
        return;
    }
    QRect area = rect;
    // With grid lines, the editor is one pixel narrower or shorter so the cell's line stays
    // visible.
    if (m_options & dgColLines)
        area.setRight(area.right() - 1);
    if (m_options & dgRowLines)
        area.setBottom(area.bottom() - 1);
    m_editor->setGeometry(area);
}

QString TdvCustomDBGrid::GetEditText()
{
    RowSet *set = DataSet();
    const int field = GetSelectedField();
    // The text is kept in m_editText as well as returned; it is empty with no active link, no
    // current record or no mapped field.
    m_editText = m_link->Active() && set && field >= 0 && set->currentRow() >= 0
                     ? set->editText(field)
                     : QString();
    return m_editText;
}

void TdvCustomDBGrid::SetEditText(const QString &text)
{
    m_editText = text;
}

bool TdvCustomDBGrid::CanEditField() const
{
    RowSet *set = DataSet();
    const int field = GetSelectedField();
    // Each check refuses the edit: the grid's, the link's or the data set's read-only state, an
    // unmapped field, a read-only item or a read-only field.
    if (m_readOnly || !m_link->Active() || m_link->ReadOnly() || !set || !set->canModify()
        || field < 0)
        return false;
    const TFieldItemCollection &items = Items();
    if (m_field >= items.Count() || items.Item(m_field)->ReadOnly())
        return false;
    const RowField &f = set->field(field);
    if (f.readOnly)
        return false;
    // Binary values are shown as hexadecimal text and are not edited there.
    return !isBinaryKind(f.kind);
}

bool TdvCustomDBGrid::CanEditModify()
{
    if (!CanEditField())
        return false;
    // The link must enter editing before the change is marked. The result is whether the link is
    // editing after the marking.
    if (!m_link->Edit())
        return false;
    m_link->SetModified();
    return m_link->Editing();
}

TEditStyle TdvCustomDBGrid::GetEditStyle()
{
    // The lookup-list flag is reset on every call, whatever style is returned.
    if (m_editor)
        m_editor->UseLookupList = false;
    const TFieldItemCollection &items = Items();
    if (m_field < 0 || m_field >= items.Count())
        return esSimple;
    TFieldItem *item = items.Item(m_field);
    // The item's button style decides, except for cbsAuto, which falls through to the pick-list
    // rule below.
    switch (item->ButtonStyle()) {
    case cbsEllipsis:
        return esEllipsis;
    case cbsNone:
        return esSimple;
    case cbsAuto:
        break;
    }
    // The data sets have no lookup, reference or nested data-set fields: a pick list is
    // what remains of the rule.
    if (item->HasPickList() && !item->ReadOnly())
        return esPickList;
    return esSimple;
}

// ---------------------------------------------------------------- moves

bool TdvCustomDBGrid::FieldHidden(int dataField) const
{
    const TFieldItemCollection &items = Items();
    if (dataField < 0 || dataField >= items.Count())
        return true;
    if (!items.Item(dataField)->Showing())
        return true;
    const QHeaderView *header = m_transposed ? verticalHeader() : horizontalHeader();
    // A field whose section was sized down to zero counts as hidden, like one that is not showing.
    return header->sectionSize(dataField) == 0;
}

bool TdvCustomDBGrid::TabStop(int dataField) const
{
    // When transposed, every field row is a tab stop, read-only fields included.
    if (m_transposed)
        return true; // every field row is a tab stop
    const TFieldItemCollection &items = Items();
    RowSet *set = DataSet();
    if (dataField < 0 || dataField >= items.Count() || !set || !m_link->Active())
        return false;
    const TFieldItem *item = items.Item(dataField);
    const int field = m_link->FieldIndexAt(dataField);
    return item->Showing() && !item->ReadOnly() && field >= 0 && !set->field(field).readOnly;
}

void TdvCustomDBGrid::MoveToField(int dataField, int direction)
{
    // The editor's text is posted before the field changes.
    m_link->UpdateData();
    const int count = GetFieldCount();
    if (count == 0)
        return;
    int target = std::clamp(dataField, 0, count - 1);
    // With a direction, hidden fields are skipped in that direction. For example, with 5 fields, a
    // move to 3 going forward past hidden fields 3 and 4 runs off the end and nothing moves.
    // Without a direction, the target is only clamped.
    if (direction != 0) {
        while (target >= 0 && target < count && FieldHidden(target))
            target += direction;
        if (target < 0 || target >= count)
            return;
    }
    if (target != m_field) {
        // A field-exit handler may move the field itself. That nested call skips the exit, and
        // this call then gives way to it.
        if (!m_inFieldExit) {
            const int before = m_field;
            {
                const QScopedValueRollback<bool> exiting(m_inFieldExit, true);
                DoFieldExit();
            }
            if (m_field != before)
                return;
        }
        if (!(m_options & dgAlwaysShowEditor))
            HideEditorWidget();
        m_field = target;
        SyncCurrent();
        DoFieldEnter();
    }
    const bool shift = m_shift & Qt::ShiftModifier;
    const bool ctrl = m_shift & Qt::ControlModifier;
    // Shift without Tab extends the marked field range to the new field; any other move collapses
    // it onto the field.
    if (shift && !m_tabDown) {
        m_rangeEnd = m_field;
    } else {
        m_rangeStart = m_field;
        m_rangeEnd = m_field;
    }
    AllFieldsSelected() = ctrl;
    RowSet *set = DataSet();
    // The current record is marked on a field move, except with Ctrl in the untransposed grid.
    if (m_link->Active() && set && set->currentRow() >= 0)
        m_bookmarks->SetCurrentRowSelected(m_transposed || !ctrl);
    InvalidateRecords();
    UpdateEdit();
}

void TdvCustomDBGrid::MoveToRecord(int row)
{
    RowSet *set = DataSet();
    // The move is relative to the current row: from row 5, a move to row 12 is moveBy(7).
    if (set && row >= 0 && set->currentRow() >= 0)
        set->moveBy(row - set->currentRow());
}

void TdvCustomDBGrid::ClearSelection()
{
    if (!(m_options & dgMultiSelect))
        return;
    m_bookmarks->Clear();
    m_selecting = false;
}

void TdvCustomDBGrid::StepRecord(bool select, int direction)
{
    // The lock stays until the step ends, so the current cell is not highlighted between the
    // moves.
    const TLock lock(m_updateLock);
    RowSet *set = DataSet();
    if ((m_options & dgMultiSelect) && m_link->Active() && set) {
        if (select && (m_shift & Qt::ShiftModifier)) {
            // The first Shift step keeps the starting record as the anchor and marks both it and
            // the record stepped to.
            if (!m_selecting) {
                m_anchor = set->bookmark();
                m_bookmarks->SetCurrentRowSelected(true);
                m_selecting = true;
                m_link->MoveBy(direction);
                m_bookmarks->SetCurrentRowSelected(true);
            } else {
                // A step toward the anchor unmarks the record being left; a step away marks the
                // record reached. For example, with the anchor at row 3 and the current row at 5,
                // Up unmarks 5 and moves to 4, while Down moves to 6 and marks it.
                const int c = set->compareBookmarks(set->bookmark(), m_anchor);
                const bool back = (c > 0 && direction < 0) || (c < 0 && direction > 0);
                if (back) {
                    m_bookmarks->SetCurrentRowSelected(false);
                    m_link->MoveBy(direction);
                } else {
                    m_link->MoveBy(direction);
                    m_bookmarks->SetCurrentRowSelected(true);
                }
            }
            return;
        }
        // A step without Shift drops every mark.
        ClearSelection();
    }
    m_link->MoveBy(direction);
}

bool TdvCustomDBGrid::InsertingUntouched() const
{
    RowSet *set = DataSet();
    // An inserted record nobody has typed into yet is untouched when neither the data set nor the
    // link holds a change.
    return set && set->state() == RowSetState::Insert && !set->modified() && !m_link->Modified();
}

bool TdvCustomDBGrid::AtLastRecord() const
{
    RowSet *set = DataSet();
    // Only a fully fetched set can be at its last record. Before that, more records may follow.
    return set && set->allFetched() && set->currentRow() == set->recordCount() - 1;
}

int TdvCustomDBGrid::ApplyUpdates()
{
    // The flag tells KeyDown and ScrollBarAction that the updates were already applied during this
    // step.
    m_applied = true;
    RowSet *set = DataSet();
    if (!set || !set->active())
        return 0;
    return set->applyUpdates(0);
}

void TdvCustomDBGrid::NextRecord(bool select)
{
    RowSet *set = DataSet();
    if (!set || !set->active())
        return;
    // An untouched new record at the end stays put, so Down does not stack empty records. Anywhere
    // else, it is cancelled in place of the step.
    if (InsertingUntouched()) {
        if (AtLastRecord())
            return;
        set->cancel();
    } else {
        StepRecord(select, 1);
    }
    // Only a step that runs past the end may append a record, and the append happens only when
    // applying the updates reported no errors.
    const bool append = m_link->Eof() && set->canModify() && !m_readOnly
                        && (m_options & dgEditing);
    const int errors = ApplyUpdates();
    if (errors == 0 && append)
        set->append();
}

void TdvCustomDBGrid::PriorRecord(bool select)
{
    RowSet *set = DataSet();
    if (!set || !set->active())
        return;
    if (InsertingUntouched() && AtLastRecord())
        set->cancel();
    else
        StepRecord(select, -1);
    ApplyUpdates();
}

void TdvCustomDBGrid::Tab(bool forward)
{
    const int count = GetFieldCount();
    if (count == 0)
        return;
    const int original = m_field;
    int field = m_field;
    const TLock lock(m_updateLock);
    // The walk wraps past the last field to the next record, and past the first to the prior one.
    // It stops on the first tab stop or back at the starting field, and stops for good after count
    // + 2 tries. For example, with 3 fields, forward from field 2 steps to the next record and
    // tries field 0.
    for (int guard = 0; guard <= count + 1; ++guard) {
        field += forward ? 1 : -1;
        if (field >= count) {
            NextRecord(false);
            field = 0;
        } else if (field < 0) {
            PriorRecord(false);
            field = count - 1;
        }
        if (field == original)
            return;
        if (TabStop(field)) {
            MoveToField(field, 0);
            return;
        }
    }
}

bool TdvCustomDBGrid::ConfirmDelete()
{
    if (!(m_options & dgConfirmDelete))
        return true;
    // One question is asked for at most one marked record and another for several.
    const QString text = m_bookmarks->GetCount() <= 1
                             ? QStringLiteral("レコードを削除しますか？")
                             : QStringLiteral("選択されたレコードをすべて削除してよいですか？");
    return ShowMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void TdvCustomDBGrid::DeleteSelectedRecords(bool confirm)
{
    if (confirm && !ConfirmDelete())
        return;
    TWaitCursor wait;
    // The marks are cleared whether the delete succeeds or throws, and the exception is passed on.
    try {
        m_bookmarks->Delete();
    } catch (...) {
        m_bookmarks->Clear();
        throw;
    }
    m_bookmarks->Clear();
}

void TdvCustomDBGrid::DeleteRecords()
{
    RowSet *set = DataSet();
    if (m_readOnly || !set || !set->active() || set->isEmpty() || !set->canModify())
        return;
    if (!ConfirmDelete())
        return;
    // The marked records are deleted when there are any; otherwise the current record is. The
    // confirmation is not asked a second time.
    if (m_bookmarks->GetCount() > 0)
        DeleteSelectedRecords(false);
    else
        set->deleteRecord();
}

void TdvCustomDBGrid::MarkRecords(int fromRow, int toRow)
{
    RowSet *set = DataSet();
    if (!set || fromRow < 0 || toRow < 0)
        return;
    // The range is inclusive and taken in either order: MarkRecords(7, 4) marks rows 4 to 7.
    for (int row = std::min(fromRow, toRow); row <= std::max(fromRow, toRow); ++row)
        m_bookmarks->SetRowSelected(set->bookmarkOfRow(row), true);
}

void TdvCustomDBGrid::SelectAllRecords()
{
    RowSet *set = DataSet();
    if (!set || !set->active() || !m_link->Active())
        return;
    TWaitCursor wait;
    // The data set's controls are disabled for the loop so that no step reaches the grid; the loop
    // ends with the data set past its last record.
    set->disableControls();
    try {
        for (set->first(); !set->eof(); set->next())
            m_bookmarks->SetCurrentRowSelected(true);
    } catch (...) {
        set->enableControls();
        throw;
    }
    m_rangeStart = 0;
    // The field range covers every field, so a later copy takes whole records.
    m_rangeEnd = GetFieldCount();
    set->enableControls();
    InvalidateRecords();
}

void TdvCustomDBGrid::selectAll()
{
    SelectAllRecords();
}

bool TdvCustomDBGrid::IsHighlighted(int dataField, int record)
{
    RowSet *set = DataSet();
    if (!set)
        return false;
    if ((m_options & dgMultiSelect) && m_bookmarks->GetCount() > 0
        && m_bookmarks->IndexOf(set->bookmarkOfRow(record)))
        return true;
    // The current cell, or with row selection the current record's whole line, is highlighted only
    // with the focus or dgAlwaysShowSelection. During a locked step it is highlighted only with
    // row selection.
    return record == set->currentRow() && (dataField == m_field || (m_options & dgRowSelect))
           && ((m_options & dgAlwaysShowSelection) || HasGridFocus())
           && (m_updateLock == 0 || (m_options & dgRowSelect));
}

// ---------------------------------------------------------------- copy

void TdvCustomDBGrid::copy()
{
    RowSet *set = DataSet();
    if (!set || !set->active())
        return;
    // Without marks, only the current field of the current record is copied, unquoted.
    if (m_bookmarks->GetCount() == 0) {
        const int field = GetSelectedField();
        if (field >= 0 && set->currentRow() >= 0)
            QGuiApplication::clipboard()->setText(set->text(field));
        return;
    }
    TWaitCursor wait;
    set->disableControls();
    const Bookmark keep = set->bookmark();
    // The current record is restored only when its bookmark is still valid. The controls are
    // enabled again on every path.
    const auto restore = [&] {
        if (keep && set->bookmarkValid(keep))
            set->gotoBookmark(keep);
        set->enableControls();
    };
    try {
        m_bookmarks->Refresh();
        const bool all = AllFieldsSelected();
        const int low = std::min(m_rangeStart, m_rangeEnd);
        const int high = std::max(m_rangeStart, m_rangeEnd);
        const bool lines = m_bookmarks->GetCount() > 1;
        QString text;
        // Each marked record gives the fields in the range, or all fields when every field is
        // selected. For example, with the range 1 to 2 over fields a, b and c, the line is "b TAB
        // c".
        for (Bookmark bookmark : m_bookmarks->Items()) {
            set->gotoBookmark(bookmark);
            for (int i = 0; i < set->fieldCount(); ++i) {
                if (!all && (i < low || i > high))
                    continue;
                // A TAB goes before every copied field but the first of its record.
                if (all ? i > 0 : i > low)
                    text += u'\t';
                text += CopyValue(set->text(i));
            }
            // Records end in CR LF only when more than one is copied, so a single record pastes as
            // one line.
            if (lines)
                text += QLatin1String("\r\n");
        }
        QGuiApplication::clipboard()->setText(text);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// ---------------------------------------------------------------- keys

bool TdvCustomDBGrid::KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    modifiers &= ~Qt::KeypadModifier;
    if (OnKeyDown) {
        int k = key;
        // The handler may change the key, or set it to 0 to consume the event entirely.
        OnKeyDown(this, k, modifiers);
        if (k == 0)
            return true;
        key = k;
    }
    RowSet *set = DataSet();
    if (!m_link->Active() || !set)
        return false;
    // Tab and Backtab are noted so that MoveToField does not take Shift+Tab as a range extension.
    const TEventState state(m_shift, m_tabDown, modifiers,
                            key == Qt::Key_Tab || key == Qt::Key_Backtab);
    // The flag starts false for this key, so the check at the end can tell whether a step already
    // applied the updates.
    const QScopedValueRollback<bool> applied(m_applied, false);
    const Bookmark before = set->bookmark();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool rowSelect = m_options & dgRowSelect;
    // Transposed, Left and Right move across records and Up and Down move across fields. In a
    // right-to-left grid, Left and Right swap their field direction.
    int recordPrior = m_transposed ? Qt::Key_Left : Qt::Key_Up;
    int recordNext = m_transposed ? Qt::Key_Right : Qt::Key_Down;
    int fieldPrior = m_transposed ? Qt::Key_Up : Qt::Key_Left;
    int fieldNext = m_transposed ? Qt::Key_Down : Qt::Key_Right;
    if (!m_transposed && layoutDirection() == Qt::RightToLeft)
        std::swap(fieldPrior, fieldNext);
    const int count = GetFieldCount();
    bool handled = true;
    // This gives the record at the first or last visible position. When the view is not full and
    // no record lies there, it falls back to the last record or to record 0.
    const auto visibleEnd = [this, set](bool last) {
        const int extent = m_transposed ? viewport()->width() : viewport()->height();
        int row = m_transposed ? columnAt(last ? extent - 1 : 0) : rowAt(last ? extent - 1 : 0);
        if (row < 0)
            row = last ? set->recordCount() - 1 : 0;
        return row;
    };
    if (ctrl) {
        // Ctrl+Up, or Ctrl+PageUp in the untransposed grid, goes to the top visible record, and
        // the matching Down keys go to the bottom one.
        if (key == recordPrior || (key == Qt::Key_PageUp && !m_transposed)) {
            ClearSelection();
            MoveToRecord(visibleEnd(false));
        } else if (key == recordNext || (key == Qt::Key_PageDown && !m_transposed)) {
            ClearSelection();
            MoveToRecord(visibleEnd(true));
        } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            ClearSelection();
        } else if (key == fieldPrior) {
            MoveToField(0, 0);
        } else if (key == fieldNext) {
            MoveToField(count - 1, 0);
        } else if (key == Qt::Key_Home) {
            ClearSelection();
            set->first();
        } else if (key == Qt::Key_End) {
            ClearSelection();
            set->last();
        } else if (key == Qt::Key_Delete) {
            DeleteRecords();
        } else {
            handled = false;
        }
    } else if (key == recordPrior) {
        PriorRecord(true);
    } else if (key == recordNext) {
        NextRecord(true);
    } else if (key == fieldPrior) {
        if (rowSelect)
            PriorRecord(false);
        else
            MoveToField(m_field - 1, -1);
    } else if (key == fieldNext || IsEnter(key)) {
        if (rowSelect)
            NextRecord(false);
        else
            MoveToField(m_field + 1, 1);
    } else if (key == Qt::Key_Home || key == Qt::Key_End) {
        const bool end = key == Qt::Key_End;
        // With a single field or with row selection, Home and End go to the first or last record;
        // otherwise they go to the first or last field.
        if (count == 1 || rowSelect) {
            ClearSelection();
            if (end)
                set->last();
            else
                set->first();
        } else {
            MoveToField(end ? count - 1 : 0, 0);
        }
    } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        ClearSelection();
        // A page is the count of records that fit in the view.
        set->moveBy(key == Qt::Key_PageDown ? VisibleRecordCount() : -VisibleRecordCount());
    } else if ((key == Qt::Key_Tab || key == Qt::Key_Backtab)
               && !(modifiers & Qt::AltModifier)) {
        // Without dgTabs, Tab stays unhandled, so the focus chain can move on.
        if (m_options & dgTabs)
            Tab(key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        else
            handled = false;
    } else if (key == Qt::Key_Insert) {
        if (set->canModify() && !m_readOnly && (m_options & dgEditing)) {
            ClearSelection();
            set->insert();
        }
    } else if (key == Qt::Key_Escape) {
        // Escape drops the link's pending change and every cached update, then reloads the data
        // set.
        m_link->Reset();
        ClearSelection();
        set->cancelUpdates();
        set->refresh();
        if (!(m_options & dgAlwaysShowEditor))
            HideEditor();
    } else if (key == Qt::Key_F2) {
        SetEditorMode(true);
    } else {
        handled = false;
    }
    // A key that changed the current record applies the updates once, unless a step already did
    // so.
    if (handled && set->active() && !m_applied && set->bookmark() != before)
        ApplyUpdates();
    return handled;
}

void TdvCustomDBGrid::KeyPressEnter()
{
    // An always-shown editor is never toggled by Enter.
    if (m_options & dgAlwaysShowEditor)
        return;
    m_link->UpdateData();
    if (m_editorMode)
        HideEditor();
    else
        ShowEditor();
}

void TdvCustomDBGrid::keyPressEvent(QKeyEvent *event)
{
    // Copy and select-all are matched before KeyDown, which has no handling of its own for them.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (KeyDown(event->key(), event->modifiers())) {
        if (IsEnter(event->key()))
            KeyPressEnter();
        event->accept();
        return;
    }
    // A typed character opens the editor and goes into it.
    const QString text = event->text();
    // A printable character with no Ctrl or Alt opens the editor, selects its text and is resent
    // there, so the first keystroke replaces the cell's text.
    if (!text.isEmpty() && text.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && (m_options & (dgEditing | dgRowSelect)) == dgEditing && m_link->Active()) {
        ShowEditor();
        if (EditorShowing()) {
            m_editor->setFocus();
            m_editor->selectAll();
            QCoreApplication::sendEvent(m_editor, event);
            return;
        }
    }
    // Ignored keys go on to the parent widget.
    event->ignore();
}

bool TdvCustomDBGrid::EditorKeyDown(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QString text = m_editor->text();
    const int length = int(text.size());
    const bool selection = m_editor->hasSelectedText();
    const int start = selection ? m_editor->selectionStart() : m_editor->cursorPosition();
    const int end = selection ? m_editor->selectionEnd() : m_editor->cursorPosition();
    // The whole text selected, or no text: Left and Right leave the cell.
    const bool whole = length == 0 || (selection && start == 0 && end - start >= length);
    const bool leftSide = start == 0 && (end == 0 || end == length);
    const bool rightSide = (start == 0 || end == start) && end == length;
    // The editor's text is stored before the grid handles the key. The result true means the
    // editor must not handle the key.
    const auto toGrid = [&](int k) {
        SetEditText(text);
        KeyDown(k, modifiers);
        return true;
    };
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (whole || (key == Qt::Key_Left ? leftSide : rightSide))
            return toGrid(key);
        break;
    case Qt::Key_Home:
        if (leftSide)
            return toGrid(key);
        break;
    case Qt::Key_End:
        if (rightSide)
            return toGrid(key);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter always goes to the grid, then toggles the editor like Enter in the grid.
        toGrid(key);
        KeyPressEnter();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        return toGrid(key);
    case Qt::Key_Insert:
        if (modifiers == Qt::NoModifier)
            return toGrid(key);
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!(modifiers & Qt::AltModifier))
            return toGrid(key);
        break;
    case Qt::Key_Delete:
        if (modifiers & Qt::ControlModifier)
            return toGrid(key);
        break;
    default:
        break;
    }
    // Every other key: the grid's OnKeyDown sees it first.
    if (OnKeyDown) {
        int k = key;
        OnKeyDown(this, k, modifiers);
        if (k == 0)
            return true;
    }
    // False lets the editor handle the key as usual.
    return false;
}

void TdvCustomDBGrid::EditorDoubleClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

bool TdvCustomDBGrid::focusNextPrevChild(bool next)
{
    // With dgTabs, returning false keeps Tab in the grid, where KeyDown handles it.
    if (m_options & dgTabs)
        return false;
    return QTableView::focusNextPrevChild(next);
}

void TdvCustomDBGrid::DoExit()
{
    RowSet *set = DataSet();
    if (!set || !set->active())
        return;
    try {
        // Leaving the grid cancels an untouched new record when dgCancelOnExit is set; otherwise
        // it posts the editor's text.
        if ((m_options & dgCancelOnExit) && InsertingUntouched())
            set->cancel();
        else
            m_link->UpdateData();
    } catch (const EAbort &) {
        setFocus();
    } catch (const std::exception &e) {
        setFocus();
        ShowExceptionMessage(e);
    }
}

void TdvCustomDBGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // The focus moves straight on to a shown editor; otherwise the editor may be shown now.
    if (EditorShowing())
        m_editor->setFocus();
    else
        UpdateEdit();
}

// ---------------------------------------------------------------- mouse

QPoint TdvCustomDBGrid::MouseCoord(const QPoint &pos) const
{
    // The position is taken in the grid's coordinates. Points above or left of the viewport (the
    // header areas) map to fixed row or column 0. For example, in an untransposed grid with titles
    // and an indicator, record 2 of field 3 is cell (4, 3).
    const QPoint at = viewport()->mapFrom(this, pos);
    const QRect area = contentsRect();
    if (!area.contains(pos))
        return {-1, -1};
    // Grid columns and rows: the fixed ones first (V: indicator column, title row; H: title
    // column, indicator row), then the records or fields.
    const int fixedCols = m_transposed ? m_titleOffset : m_indicatorOffset;
    const int fixedRows = m_transposed ? m_indicatorOffset : m_titleOffset;
    int col = -1;
    int row = -1;
    if (at.x() < 0)
        col = fixedCols > 0 ? 0 : -1;
    else if (const int c = columnAt(at.x()); c >= 0)
        col = c + fixedCols;
    if (at.y() < 0)
        row = fixedRows > 0 ? 0 : -1;
    else if (const int r = rowAt(at.y()); r >= 0)
        row = r + fixedRows;
    return {col, row};
}

void TdvCustomDBGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                const QPoint &pos)
{
    // A mouse press never extends a range as a Tab key would.
    const TEventState eventState(m_shift, m_tabDown, modifiers, false);
    const QPoint cell = MouseCoord(pos);
    const int fixedCols = m_transposed ? m_titleOffset : m_indicatorOffset;
    const int fixedRows = m_transposed ? m_indicatorOffset : m_titleOffset;
    // The indicator is the fixed column (the fixed row when transposed), outside the title cell.
    const bool onIndicator = m_indicatorOffset > 0
                             && (m_transposed ? cell.y() == 0 && cell.x() >= fixedCols
                                              : cell.x() == 0 && cell.y() >= fixedRows);
    // 1. A right click on the indicator keeps the selection for the owner's popup menu.
    if (button == Qt::RightButton && m_bookmarks->GetCount() > 0 && onIndicator)
        return;
    // 2. The focus.
    if (!HasGridFocus())
        setFocus(Qt::MouseFocusReason);
    // 5. The pressed cell.
    DownCell = cell;
    // A press outside every cell still takes the focus but does nothing more.
    if (cell.x() < 0 || cell.y() < 0)
        return;
    const bool title = m_titleOffset > 0
                       && (m_transposed ? cell.x() == 0 && cell.y() >= fixedRows
                                        : cell.y() == 0 && cell.x() >= fixedCols);
    // 6. A title cell while the columns may be sized (the header sizes and moves).
    if (title && (m_options & dgColumnResize) && !m_transposed) {
        m_link->UpdateData();
        return;
    }
    RowSet *set = DataSet();
    if (!m_link->Active() || !set)
        return;
    // 7. Record and field.
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const int oldRow = set->currentRow();
    const Bookmark oldBookmark = set->bookmark();
    const int oldField = m_field;
    // The cell minus the fixed rows and columns gives the record and the field. A fixed cell gives
    // -1, which moves nothing on that axis.
    const int pressedRecord = m_transposed ? cell.x() - fixedCols : cell.y() - fixedRows;
    const int pressedField = m_transposed ? cell.y() - fixedRows : cell.x() - fixedCols;
    {
        // The lock holds for the record and field moves, so no intermediate cell is highlighted.
        const TLock lock(m_updateLock);
        m_link->UpdateData();
        HideEditor();
        if (pressedRecord >= 0 && oldRow >= 0)
            set->moveBy(pressedRecord - oldRow);
        if (pressedField >= 0)
            MoveToField(pressedField, 0);
        // 8. The record selection.
        if (m_options & dgMultiSelect) {
            m_selecting = false;
            // Ctrl toggles the current record's mark. Shift marks every record between the old and
            // the new current one. A plain press on the indicator marks just the current record,
            // and a plain press elsewhere clears the marks.
            if (ctrl) {
                if (set->currentRow() >= 0)
                    m_bookmarks->SetCurrentRowSelected(!m_bookmarks->CurrentRowSelected());
            } else {
                m_bookmarks->Clear();
                if (shift) {
                    MarkRecords(oldRow, set->currentRow());
                    m_rangeEnd = m_field;
                } else if (onIndicator && set->currentRow() >= 0) {
                    m_bookmarks->SetCurrentRowSelected(true);
                }
                AllFieldsSelected() = onIndicator;
            }
        }
    }
    // 9. The editor.
    const bool wasCurrent = pressedRecord == oldRow && pressedField == oldField;
    if (button == Qt::LeftButton && (wasCurrent || (m_options & dgAlwaysShowEditor)))
        ShowEditor();
    else
        UpdateEdit();
    InvalidateRecords();
    // 10. The record changed: its changes go to the server.
    if (set->active() && set->bookmark() != oldBookmark)
        ApplyUpdates();
}

void TdvCustomDBGrid::MouseUp(Qt::MouseButton button, const QPoint &pos)
{
    if (button != Qt::LeftButton)
        return;
    // A release over the shown editor belongs to the editor.
    if (EditorShowing() && m_editor->geometry().contains(viewport()->mapFrom(this, pos)))
        return;
    const QPoint cell = MouseCoord(pos);
    if (cell.x() < 0 || cell.y() < 0)
        return;
    const int fixedCols = m_transposed ? m_titleOffset : m_indicatorOffset;
    const int fixedRows = m_transposed ? m_indicatorOffset : m_titleOffset;
    const TFieldItemCollection &items = Items();
    const int field = m_transposed ? cell.y() - fixedRows : cell.x() - fixedCols;
    const bool titleCell = m_transposed ? cell.x() < fixedCols : cell.y() < fixedRows;
    if (titleCell) {
        // A title cell calls DoTitleClick for its own field. A data cell calls DoCellClick for the
        // current field, which MouseDown has already moved to the pressed one.
        if (field >= 0 && field < items.Count())
            DoTitleClick(items.Item(field));
    } else if (field >= 0 && m_field >= 0 && m_field < items.Count()
               && (m_transposed ? cell.x() >= fixedCols : cell.y() >= fixedRows)) {
        DoCellClick(items.Item(m_field));
    }
}

void TdvCustomDBGrid::mousePressEvent(QMouseEvent *event)
{
    // MouseDown works in the grid's own coordinates, like the header events, so viewport positions
    // are mapped first.
    MouseDown(event->button(), event->modifiers(),
              viewport()->mapTo(this, event->position().toPoint()));
    event->accept();
}

void TdvCustomDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    MouseUp(event->button(), viewport()->mapTo(this, event->position().toPoint()));
    event->accept();
}

void TdvCustomDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        EditorDoubleClick();
    event->accept();
}

void TdvCustomDBGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(this, event->modifiers(), viewport()->mapTo(this, event->position().toPoint()));
    event->accept();
}

void TdvCustomDBGrid::wheelEvent(QWheelEvent *event)
{
    // Each 120 units of delta is one notch. For example, -240 takes two steps down, while deltas
    // under one notch take no step.
    const int steps = event->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (m_transposed) {
            // Transposed, the wheel walks the field rows, skipping hidden ones. Otherwise each
            // notch acts as Up or Down, so record changes apply updates as the keys do.
            const TEventState state(m_shift, m_tabDown, Qt::NoModifier, false);
            MoveToField(m_field + (steps < 0 ? 1 : -1), steps < 0 ? 1 : -1);
        } else {
            KeyDown(steps < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        }
    }
    event->accept();
}

void TdvCustomDBGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu of the column (field row) under the pointer, else the grid's.
    QMenu *menu = PopupMenu;
    const QPoint cell = MouseCoord(mapFromGlobal(event->globalPos()));
    // The field is found from the fixed indicator on the record axis. The field's own menu takes
    // the place of the grid's.
    const int field = m_transposed ? cell.y() - m_indicatorOffset : cell.x() - m_indicatorOffset;
    const TFieldItemCollection &items = Items();
    if (field >= 0 && field < items.Count() && items.Item(field)->PopupMenu)
        menu = items.Item(field)->PopupMenu;
    if (menu) {
        menu->exec(event->globalPos());
        event->accept();
        return;
    }
    event->ignore();
}

void TdvCustomDBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The editor follows its cell after every resize and scroll.
    PlaceEditor();
}

void TdvCustomDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    PlaceEditor();
}

void TdvCustomDBGrid::ScrollBarAction(int action)
{
    RowSet *set = DataSet();
    if (!set || !set->active() || set->currentRow() < 0 || !m_link->Active())
        return;
    const QScrollBar *bar = m_transposed ? horizontalScrollBar() : verticalScrollBar();
    // The slider position has already moved by the action, so top is the first record shown after
    // it.
    const int top = bar->sliderPosition();
    const int visible = VisibleRecordCount();
    const Bookmark before = set->bookmark();
    const QScopedValueRollback<bool> applied(m_applied, false);
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        // A single step moves the current record only when it would leave the view. For example,
        // with top 10 and 8 records visible, a step down moves it to row 17, or to the last record
        // if that comes first.
        if (set->currentRow() < top + visible - 1)
            MoveToRecord(std::min(top + visible - 1, set->recordCount() - 1));
        break;
    case QAbstractSlider::SliderSingleStepSub:
        if (set->currentRow() > top)
            MoveToRecord(top);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        set->moveBy(visible);
        break;
    case QAbstractSlider::SliderPageStepSub:
        set->moveBy(-visible);
        break;
    case QAbstractSlider::SliderToMinimum:
        set->first();
        break;
    case QAbstractSlider::SliderToMaximum:
        set->last();
        break;
    case QAbstractSlider::SliderMove:
        // A plain move does nothing while the thumb is held. On release, through the
        // sliderReleased connection, a current record outside the view goes to the top one.
        if (!bar->isSliderDown() && (set->currentRow() < top || set->currentRow() >= top + visible))
            MoveToRecord(top);
        break;
    default:
        break;
    }
    // A change of record applies the updates unless a step already did.
    if (set->active() && set->bookmark() != before)
        ApplyUpdates();
}

bool TdvCustomDBGrid::OnHeaderHandle(QHeaderView *header, const QPoint &pos) const
{
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
    const int p = header->orientation() == Qt::Horizontal ? pos.x() : pos.y();
    const int visual = header->visualIndexAt(p);
    if (visual < 0)
        return false;
    const int logical = header->logicalIndex(visual);
    const int start = header->sectionViewportPosition(logical);
    const int end = start + header->sectionSize(logical);
    // The grip is within the margin of a section's end, or of its start unless it is the first
    // section. For example, with a margin of 4 and a section from 100 to 180, positions 102 and
    // 177 are both on a grip.
    return (p - start < grip && visual > 0) || end - p <= grip;
}

bool TdvCustomDBGrid::HeaderEvent(TDBGridHeader *header, QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint local = mouse->position().toPoint();
    const QPoint pos = header->viewport()->mapTo(this, local);
    // Only the resizable header, while dgColumnResize is set, keeps any mouse handling of its own.
    const bool sizes = header == ResizableHeader() && (m_options & dgColumnResize);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() == Qt::LeftButton && sizes) {
            const bool handle = OnHeaderHandle(header, local);
            // On the resizable header, the untransposed grid leaves every left press to the
            // header, for sizing, moving and title clicks. The transposed grid leaves only presses
            // on a grip.
            if (handle || !m_transposed) {
                // Sizing (and in TdvDBGridV moving and the title click) is the header's.
                const TEventState state(m_shift, m_tabDown, mouse->modifiers(), false);
                if (!HasGridFocus())
                    setFocus(Qt::MouseFocusReason);
                DownCell = MouseCoord(pos);
                m_link->UpdateData();
                // The flag makes the matching release go to the header as well. A press on a grip
                // also notes a resize, whose end is reported on release.
                m_titlePress = true;
                m_headerResizing = handle;
                return false;
            }
        }
        MouseDown(mouse->button(), mouse->modifiers(), pos);
        // Any other press becomes a cell press and is kept from the header.
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_titlePress) {
            m_titlePress = false;
            if (std::exchange(m_headerResizing, false))
                SectionResizeFinished();
            return false;
        }
        MouseUp(mouse->button(), pos);
        return true;
    case QEvent::MouseButtonDblClick:
        // A double click on a grip belongs to neither the header nor the grid.
        if (sizes && OnHeaderHandle(header, local))
            return true;
        if (mouse->button() == Qt::LeftButton)
            EditorDoubleClick();
        return true;
    case QEvent::MouseMove:
        if (OnMouseMove)
            OnMouseMove(this, mouse->modifiers(), pos);
        // Without sizing, drags are kept from the header, so it cannot press or move sections on
        // its own.
        return !sizes && (mouse->buttons() != Qt::NoButton);
    default:
        return false;
    }
}

bool TdvCustomDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse events on the two headers' viewports are taken; everything else goes to the base
    // filter.
    for (TDBGridHeader *header : {m_titleHeader, m_indicatorHeader}) {
        if (watched != header->viewport())
            continue;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return HeaderEvent(header, event);
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}
