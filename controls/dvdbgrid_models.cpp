/*
 * Holds the data side of the grids: a data source that names a row set, a link that follows that
 * set, the selection of records by bookmark, and the field items (columns or rows) with their
 * titles. TDataSource signals when its set changes or is destroyed. TGridDataLink then re-attaches
 * as the set's listener and, while active, passes each set callback on to the grid's Link methods;
 * it tells a change of field layout from a change of data by a signature of field names and kinds.
 * Item and title properties return their own value only once assigned, and otherwise come from the
 * field or the grid. Collections own their items and hold back change notices between BeginUpdate
 * and the outermost EndUpdate.
 */
#include "dvdbgrid.h"

#include "core/dvdatetimeformat.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <algorithm>

namespace {

const char *const kClosedDataSet = "データセットは閉じているため, この操作は実行できません";
const char *const kMapLimit = "グリッドの 256 カラム数の限界を超えました";

// A field's own alignment: numbers to the right, everything else to the left.
Qt::Alignment FieldAlignment(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Word:
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::Float:
    case FieldKind::BCD:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// The width in characters a field is shown with: a date-time field of the default width 18
// takes the short date format, a blank and the short time format.
int FieldDisplayWidth(const RowField &f)
{
    // Example with the default formats: 10 characters of yyyy/MM/dd, a blank and 8 of HH:mm:ss
    // give 19.
    if (f.kind == FieldKind::DateTime && f.displayWidth == 18) {
        const QString date = ShortDateFormat.isEmpty() ? QStringLiteral("yyyy/MM/dd")
                                                       : ShortDateFormat;
        const QString time = ShortTimeFormat.isEmpty() ? QStringLiteral("HH:mm:ss")
                                                       : ShortTimeFormat;
        return int(date.size() + 1 + time.size());
    }
    return f.displayWidth;
}

// Returns the grid's data set only while it is active. No grid, no set or a closed set give
// nullptr, so the property getters below fall back to their defaults.
RowSet *ActiveSet(const TdvCustomDBGrid *grid)
{
    RowSet *set = grid ? grid->DataSet() : nullptr;
    return set && set->active() ? set : nullptr;
}

} // namespace

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(QObject *parent)
    : QObject(parent)
{}

void TDataSource::SetDataSet(RowSet *dataSet)
{
    // Setting the same set again emits nothing.
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    // Destruction of the set is reported through the same DataSetChanged signal.
    if (m_dataSet)
        connect(m_dataSet, &QObject::destroyed, this, &TDataSource::DataSetChanged);
    emit DataSetChanged();
}

// ---------------------------------------------------------------- TGridDataLink

TGridDataLink::TGridDataLink(TdvCustomDBGrid *grid)
    : QObject(nullptr)
    , m_grid(grid)
{}

TGridDataLink::~TGridDataLink()
{
    // Unregisters from the set that is still attached, so that set no longer calls back into this
    // link.
    if (m_attached)
        m_attached->removeListener(this);
    ClearMapping();
}

void TGridDataLink::SetDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::DataSetChanged, this, &TGridDataLink::Attach);
        // A destroyed source makes the grid drop its data source altogether.
        connect(m_source, &QObject::destroyed, this, [this] { m_grid->SetDataSource(nullptr); });
    }
    // Also called when the source is null, which detaches the link from the old set.
    Attach();
}

// Unlike Detach, Release also forgets the source and marks the link inactive, without telling the
// grid.
void TGridDataLink::Release()
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = nullptr;
    Detach();
    m_active = false;
}

void TGridDataLink::Detach()
{
    if (m_attached) {
        m_attached->removeListener(this);
        disconnect(m_attached, nullptr, this, nullptr);
    }
    m_attached = nullptr;
}

void TGridDataLink::Attach()
{
    RowSet *set = m_source ? m_source->DataSet() : nullptr;
    // The listener is moved only when the source now names another set.
    if (set != m_attached) {
        Detach();
        m_attached = set;
        if (set) {
            set->addListener(this);
            // A data set destroyed under the link leaves it inactive.
            connect(set, &QObject::destroyed, this, [this] {
                m_attached = nullptr;
                if (m_active) {
                    m_active = false;
                    m_modified = false;
                    m_grid->LinkActiveChanged(false);
                }
            });
        }
    }
    // A change of activity goes to LinkActiveChanged. A link that stays active recomputes the
    // signature and reports a layout change, even for the same set.
    const bool active = set && set->active();
    if (active != m_active) {
        m_active = active;
        m_modified = false;
        m_signature = active ? FieldsSignature() : QString();
        m_grid->LinkActiveChanged(active);
    } else if (active) {
        m_signature = FieldsSignature();
        m_grid->LinkLayoutChanged();
    }
}

// Each field adds its name, a unit separator, its kind as a number and a record separator. A
// rename, a kind change, an added or removed field, or a new order therefore all change the
// string.
QString TGridDataLink::FieldsSignature() const
{
    QString s;
    if (!m_attached)
        return s;
    for (int i = 0; i < m_attached->fieldCount(); ++i) {
        const RowField &f = m_attached->field(i);
        s += f.name + QLatin1Char('\x1F') + QString::number(int(f.kind)) + QLatin1Char('\x1E');
    }
    return s;
}

bool TGridDataLink::Editing() const
{
    return m_attached
           && (m_attached->state() == RowSetState::Edit
               || m_attached->state() == RowSetState::Insert);
}

// A browsing set is put into edit only when it can be modified. A set already in edit or insert
// counts as success; any other state counts as failure.
bool TGridDataLink::Edit()
{
    if (!m_active || !m_attached || m_readOnly)
        return false;
    if (m_attached->state() == RowSetState::Browse) {
        if (!m_attached->canModify())
            return false;
        m_attached->edit();
    }
    return Editing();
}

int TGridDataLink::ActiveRecord() const
{
    return m_attached ? m_attached->currentRow() : -1;
}

int TGridDataLink::RecordCount() const
{
    return m_active && m_attached ? m_attached->recordCount() : 0;
}

bool TGridDataLink::Eof() const
{
    return !m_attached || m_attached->eof();
}

int TGridDataLink::MoveBy(int distance)
{
    return m_attached ? m_attached->moveBy(distance) : 0;
}

void TGridDataLink::ClearMapping()
{
    m_map.clear();
    m_fieldCount = 0;
}

// Appends the field index for the next grid item. A name the set lacks throws unless SparseMap is
// on, in which case -1 is stored. The array grows from 8 slots by doubling, capped at kMaxMapSize,
// and new slots are set to -1. m_fieldCount counts the slots in use, so with 8 used the next call
// grows the array to 16 and writes slot 8.
int TGridDataLink::AddMapping(const QString &fieldName)
{
    const int field = m_attached ? m_attached->fieldIndex(fieldName) : -1;
    if (field < 0 && !SparseMap)
        throw Exception(QStringLiteral("フィールド '%1' が見つかりません。").arg(fieldName));
    if (m_fieldCount == m_map.size()) {
        const size_t needed = m_fieldCount + 1;
        if (needed > size_t(kMaxMapSize))
            throw EInvalidGridOperation(QString::fromUtf8(kMapLimit));
        size_t capacity = m_map.empty() ? 8 : m_map.size() * 2;
        capacity = std::min(std::max(capacity, needed), size_t(kMaxMapSize));
        m_map.resize(capacity, -1);
    }
    m_map[m_fieldCount++] = field;
    return field;
}

// Returns -1 for an index outside the slots in use, or for a slot whose name was not found.
int TGridDataLink::FieldIndexAt(int index) const
{
    if (index < 0 || size_t(index) >= m_fieldCount)
        return -1;
    return m_map[size_t(index)];
}

// Without SparseMap no slot can hold -1, because AddMapping throws instead. With it, the map is
// default only when every slot names a field.
bool TGridDataLink::DefaultFields() const
{
    if (!SparseMap)
        return true;
    for (size_t i = 0; i < m_fieldCount; ++i)
        if (m_map[i] < 0)
            return false;
    return true;
}

// Writes the editor's text into the selected field of the record being edited, and only when the
// grid has marked it modified.
void TGridDataLink::UpdateData()
{
    if (!m_modified || !m_attached)
        return;
    const int field = m_grid->GetSelectedField();
    if (field >= 0 && Editing()) {
        const QString text = m_grid->EditText();
        // Only a text that differs is written: a value shown rounded (a time without its
        // milliseconds) stays as it was read.
        if (text != m_attached->editText(field)) {
            // m_inUpdate marks the set's own change notice as caused by this write, so rowChanged
            // keeps the modified flag. If setText throws, m_inUpdate is cleared and the modified
            // flag stays set.
            m_inUpdate = true;
            try {
                m_attached->setText(field, text);
            } catch (...) {
                m_inUpdate = false;
                throw;
            }
            m_inUpdate = false;
        }
    }
    m_modified = false;
}

// A pending edit is thrown away by redrawing the current record from the set. With no pending
// edit, an edit or insert in the set is cancelled.
void TGridDataLink::Reset()
{
    if (m_modified) {
        m_modified = false;
        m_grid->LinkRecordChanged(ActiveRecord());
    } else if (Editing()) {
        m_attached->cancel();
    }
}

// There are four outcomes: activity changed; still inactive (nothing happens); field signature
// changed (layout change); or only the data changed. A pending edit is dropped in the last two.
void TGridDataLink::rowSetReset(RowSet &set)
{
    const bool active = set.active();
    if (active != m_active) {
        m_active = active;
        m_modified = false;
        m_signature = active ? FieldsSignature() : QString();
        m_grid->LinkActiveChanged(active);
        return;
    }
    if (!active)
        return;
    m_modified = false;
    const QString signature = FieldsSignature();
    if (signature != m_signature) {
        m_signature = signature;
        m_grid->LinkLayoutChanged();
        return;
    }
    m_grid->LinkDataSetChanged();
}

void TGridDataLink::rowsAppended(RowSet &, int first, int count)
{
    if (m_active)
        m_grid->LinkRecordsAppended(first, count);
}

void TGridDataLink::rowInserted(RowSet &, int row)
{
    if (m_active)
        m_grid->LinkRecordInserted(row);
}

void TGridDataLink::rowRemoved(RowSet &, int row)
{
    if (m_active)
        m_grid->LinkRecordRemoved(row);
}

void TGridDataLink::rowChanged(RowSet &set, int row)
{
    if (!m_active)
        return;
    if (!m_inUpdate && row == set.currentRow())
        m_modified = false;
    m_grid->LinkRecordChanged(row);
}

void TGridDataLink::currentChanged(RowSet &, int row)
{
    if (m_active)
        m_grid->LinkCurrentChanged(row);
}

void TGridDataLink::stateChanged(RowSet &)
{
    if (m_active)
        m_grid->LinkEditingChanged();
}

// Called before the set posts, so the editor's pending text is written first.
void TGridDataLink::updateRecord(RowSet &)
{
    UpdateData();
}

// ---------------------------------------------------------------- TBookmarkList

TBookmarkList::TBookmarkList(TdvCustomDBGrid *grid)
    : m_grid(grid)
{}

TBookmarkList::~TBookmarkList()
{
    m_list.clear();
}

// Drops the one-entry lookup cache. Every change to the list calls it, so Find never reuses an
// index from before the change.
void TBookmarkList::Changed()
{
    m_cacheBookmark = 0;
    m_cacheIndex = -1;
    m_cacheFound = false;
}

void TBookmarkList::Clear()
{
    if (m_list.isEmpty())
        return;
    m_list.clear();
    Changed();
    m_grid->InvalidateRecords();
}

Bookmark TBookmarkList::GetItem(int index) const
{
    if (index < 0 || index >= m_list.size())
        throw Exception(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
    return m_list.at(index);
}

Bookmark TBookmarkList::CurrentRow() const
{
    RowSet *set = m_grid->DataSet();
    // Throws the closed-data-set error unless the link is active and the set is open.
    if (!m_linkActive || !set || !set->active())
        throw EInvalidGridOperation(QString::fromUtf8(kClosedDataSet));
    return set->bookmark();
}

// Binary search in the order that compareBookmarks gives. A match ends the search with index at
// the match; otherwise index is where the bookmark would be inserted. In a list whose entries
// compare as A < B < C, a bookmark between B and C gives index 2 and false. A repeated search for
// the same nonzero bookmark returns the cached answer. With no data set the list is not searched,
// and the answer is index 0 and false.
bool TBookmarkList::Find(Bookmark bookmark, int &index) const
{
    if (bookmark != 0 && bookmark == m_cacheBookmark && m_cacheIndex >= 0) {
        index = m_cacheIndex;
        return m_cacheFound;
    }
    RowSet *set = m_grid->DataSet();
    int low = 0;
    int high = int(m_list.size()) - 1;
    bool found = false;
    while (set && low <= high) {
        const int mid = (low + high) / 2;
        const int c = set->compareBookmarks(m_list.at(mid), bookmark);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                low = mid;
            }
        }
    }
    index = low;
    m_cacheBookmark = bookmark;
    m_cacheIndex = low;
    m_cacheFound = found;
    return found;
}

// True when the bookmark is in the list; a zero bookmark is never in it.
bool TBookmarkList::IndexOf(Bookmark bookmark) const
{
    int index = 0;
    return bookmark != 0 && Find(bookmark, index);
}

bool TBookmarkList::CurrentRowSelected() const
{
    return IndexOf(CurrentRow());
}

void TBookmarkList::SetCurrentRowSelected(bool value)
{
    SetRowSelected(CurrentRow(), value);
}

void TBookmarkList::SetRowSelected(Bookmark bookmark, bool value)
{
    if (bookmark == 0)
        return;
    int index = 0;
    // Nothing changes when the row is already in the wanted state. Otherwise the index from Find
    // keeps the list sorted on insert and points at the entry on removal.
    if (Find(bookmark, index) == value)
        return;
    if (value)
        m_list.insert(index, bookmark);
    else
        m_list.removeAt(index);
    Changed();
    m_grid->InvalidateRecords();
}

bool TBookmarkList::Refresh()
{
    RowSet *set = m_grid->DataSet();
    const qsizetype before = m_list.size();
    // With no data set, every bookmark is dropped. The return value tells whether anything was
    // removed.
    m_list.removeIf([set](Bookmark b) { return !set || !set->bookmarkValid(b); });
    if (m_list.size() == before)
        return false;
    Changed();
    m_grid->InvalidateRecords();
    return true;
}

void TBookmarkList::Delete()
{
    RowSet *set = m_grid->DataSet();
    if (!set)
        return;
    Refresh();
    set->disableControls();
    try {
        // Deletes from the last entry back, so removing entry i leaves the earlier indexes valid;
        // each record is reached by its bookmark first. Controls are enabled again even when a
        // step throws.
        for (qsizetype i = m_list.size() - 1; i >= 0; --i) {
            set->gotoBookmark(m_list.at(i));
            set->deleteRecord();
            m_list.removeAt(i);
            Changed();
        }
    } catch (...) {
        set->enableControls();
        throw;
    }
    set->enableControls();
}

void TBookmarkList::LinkActive(bool value)
{
    // Any change of the link's activity empties the selection.
    Clear();
    m_linkActive = value;
}

// ---------------------------------------------------------------- titles

Qt::Alignment TFieldItemTitle::Alignment() const
{
    // Title properties use their own value only once set; the setters mark them assigned and
    // report the change through the item.
    return (m_item->AssignedValues() & cvTitleAlignment) ? m_alignment : Qt::AlignLeft;
}

void TFieldItemTitle::SetAlignment(Qt::Alignment value)
{
    m_alignment = value;
    m_item->m_assigned |= cvTitleAlignment;
    m_item->Changed();
}

QString TFieldItemTitle::GetCaption() const
{
    // Without an own caption, the title uses the field's display name while the set is active, and
    // otherwise the stored field name.
    if (m_item->AssignedValues() & cvTitleCaption)
        return m_caption;
    const RowSet *set = ActiveSet(m_item->Grid());
    const int field = m_item->Field();
    if (set && field >= 0 && field < set->fieldCount())
        return set->field(field).displayName;
    return m_item->FieldName();
}

void TFieldItemTitle::SetCaption(const QString &value)
{
    m_caption = value;
    m_item->m_assigned |= cvTitleCaption;
    m_item->Changed();
}

QColor TFieldItemTitle::Color() const
{
    if (m_item->AssignedValues() & cvTitleColor)
        return m_color;
    // Falls back to the grid's fixed colour, and without a grid to the application's button
    // colour.
    if (const TdvCustomDBGrid *grid = m_item->Grid())
        return grid->FixedColor();
    return QApplication::palette().color(QPalette::Button);
}

void TFieldItemTitle::SetColor(const QColor &value)
{
    m_color = value;
    m_item->m_assigned |= cvTitleColor;
    m_item->Changed();
}

QFont TFieldItemTitle::Font() const
{
    if (m_item->AssignedValues() & cvTitleFont)
        return m_font;
    // Falls back to the grid's title font, and without a grid to the item's own font.
    if (const TdvCustomDBGrid *grid = m_item->Grid())
        return grid->TitleFont();
    return m_item->Font();
}

void TFieldItemTitle::SetFont(const QFont &value)
{
    m_font = value;
    m_item->m_assigned |= cvTitleFont;
    m_item->Changed();
}

void TFieldItemTitle::RestoreDefaults()
{
    // Clears only the title flags and sends no notice; TFieldItem::RestoreDefaults sends it.
    m_item->m_assigned &= ~(cvTitleColor | cvTitleCaption | cvTitleAlignment | cvTitleFont);
    m_caption.clear();
}

// ---------------------------------------------------------------- items

TFieldItem::TFieldItem(TFieldItemCollection *collection)
    : m_collection(collection)
{}

TFieldItem::~TFieldItem() = default;

TdvCustomDBGrid *TFieldItem::Grid() const
{
    return m_collection ? m_collection->Grid() : nullptr;
}

int TFieldItem::Index() const
{
    return m_collection ? m_collection->IndexOf(this) : -1;
}

void TFieldItem::Changed()
{
    if (m_collection)
        m_collection->ItemChanged(this);
}

Qt::Alignment TFieldItem::Alignment() const
{
    if (m_assigned & cvAlignment)
        return m_alignment;
    // An unassigned alignment follows the field's kind: numeric kinds align right and others left.
    // With no active set, the alignment is left.
    const RowSet *set = ActiveSet(Grid());
    if (set && m_field >= 0 && m_field < set->fieldCount())
        return FieldAlignment(set->field(m_field).kind);
    return Qt::AlignLeft;
}

void TFieldItem::SetAlignment(Qt::Alignment value)
{
    m_alignment = value;
    m_assigned |= cvAlignment;
    Changed();
}

void TFieldItem::SetButtonStyle(TColumnButtonStyle value)
{
    if (value == m_buttonStyle)
        return;
    m_buttonStyle = value;
    Changed();
}

QColor TFieldItem::Color() const
{
    if (m_assigned & cvColor)
        return m_color;
    if (const TdvCustomDBGrid *grid = Grid())
        return grid->Color();
    return QApplication::palette().color(QPalette::Base);
}

void TFieldItem::SetColor(const QColor &value)
{
    m_color = value;
    m_assigned |= cvColor;
    Changed();
}

void TFieldItem::SetFieldName(const QString &value)
{
    m_fieldName = value;
    const RowSet *set = ActiveSet(Grid());
    // The name is resolved against the active set at once; with no active set, or a name the set
    // lacks, the index is -1.
    m_field = set ? set->fieldIndex(value) : -1;
    Changed();
}

int TFieldItem::Field() const
{
    const RowSet *set = ActiveSet(Grid());
    // An index kept from an earlier set is returned only while it is below the active set's field
    // count; no active set gives -1.
    return set && m_field < set->fieldCount() ? m_field : -1;
}

void TFieldItem::SetField(int field)
{
    const RowSet *set = ActiveSet(Grid());
    // An index out of range, or no active set, gives -1 and keeps the old name. An item that is
    // not stored (built from the fields) also loses its assigned properties.
    m_field = set && field >= 0 && field < set->fieldCount() ? field : -1;
    if (m_field >= 0)
        m_fieldName = set->field(m_field).name;
    if (!m_stored)
        RestoreDefaults();
}

QFont TFieldItem::Font() const
{
    if (m_assigned & cvFont)
        return m_font;
    if (const TdvCustomDBGrid *grid = Grid())
        return grid->font();
    return QApplication::font();
}

void TFieldItem::SetFont(const QFont &value)
{
    m_font = value;
    m_assigned |= cvFont;
    Changed();
}

void TFieldItem::SetImeMode(int value)
{
    // IME mode and name are marked assigned but send no change notice.
    m_imeMode = value;
    m_assigned |= cvImeMode;
}

void TFieldItem::SetImeName(const QString &value)
{
    m_imeName = value;
    m_assigned |= cvImeName;
}

QStringList &TFieldItem::PickList()
{
    // Created on first use and kept, so callers always get the same list to fill.
    if (!m_pickList)
        m_pickList = std::make_unique<QStringList>();
    return *m_pickList;
}

bool TFieldItem::ReadOnly() const
{
    // Checked in this order: the item's own value, then the grid's read-only state, then the
    // field's flag. No active set or no field gives false.
    if (m_assigned & cvReadOnly)
        return m_readOnly;
    const TdvCustomDBGrid *grid = Grid();
    if (grid && grid->ReadOnly())
        return true;
    const RowSet *set = ActiveSet(grid);
    return set && m_field >= 0 && m_field < set->fieldCount() && set->field(m_field).readOnly;
}

void TFieldItem::SetReadOnly(bool value)
{
    m_readOnly = value;
    m_assigned |= cvReadOnly;
    Changed();
}

void TFieldItem::SetVisible(bool value)
{
    if (value == m_visible)
        return;
    m_visible = value;
    // Visibility changes the layout, so the whole collection is reported changed rather than the
    // single item.
    if (m_collection)
        m_collection->Changed();
}

void TFieldItem::RestoreDefaults()
{
    m_assigned = 0;
    if (m_title)
        m_title->RestoreDefaults();
    Changed();
}

int TColumn::GetWidth() const
{
    // A hidden column reports -1.
    if (!Showing())
        return -1;
    return (m_assigned & cvWidth) ? m_width : DefaultWidth();
}

int TColumn::DefaultWidth() const
{
    constexpr int kDefault = 64;
    const TdvCustomDBGrid *grid = Grid();
    if (!grid)
        return kDefault;
    const RowSet *set = ActiveSet(grid);
    if (!set || m_field < 0 || m_field >= set->fieldCount())
        return kDefault;
    // The default is the display width in characters times the width of '0', plus 4. With titles
    // shown, it is at least the caption's width plus 4. A 10-character field with a 7-pixel '0'
    // gives 74.
    const QFontMetrics metrics(Font());
    int width = FieldDisplayWidth(set->field(m_field)) * metrics.horizontalAdvance(QLatin1Char('0'))
                + 4;
    if (grid->Options() & dgTitles) {
        const QFontMetrics title(Title()->Font());
        width = std::max(width, title.horizontalAdvance(Title()->GetCaption()) + 4);
    }
    return width;
}

void TColumn::SetWidth(int value)
{
    if (value < 0)
        return;
    // A width equal to the default is not stored while no width is assigned, so the column keeps
    // following its default. Once a width is assigned, every later width is kept.
    if ((m_assigned & cvWidth) || value != DefaultWidth()) {
        m_width = value;
        m_assigned |= cvWidth;
    }
    Changed();
}

void TColumn::RestoreDefaults()
{
    m_width = -1;
    TFieldItem::RestoreDefaults();
}

std::unique_ptr<TFieldItemTitle> TColumn::CreateTitle()
{
    return std::make_unique<TColumnTitle>(this);
}

std::unique_ptr<TFieldItemTitle> TRow::CreateTitle()
{
    return std::make_unique<TRowTitle>(this);
}

// ---------------------------------------------------------------- collections

TFieldItemCollection::~TFieldItemCollection()
{
    qDeleteAll(m_items);
}

TFieldItem *TFieldItemCollection::Item(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw Exception(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
    return m_items.at(index);
}

TFieldItem *TFieldItemCollection::AddItem()
{
    TFieldItem *item = CreateItem();
    item->MakeTitle();
    item->m_stored = true;
    m_items.append(item);
    Changed();
    return item;
}

void TFieldItemCollection::Clear()
{
    if (m_items.isEmpty())
        return;
    qDeleteAll(m_items);
    m_items.clear();
    Changed();
}

void TFieldItemCollection::Delete(int index)
{
    delete Item(index);
    m_items.removeAt(index);
    Changed();
}

void TFieldItemCollection::Move(int from, int to)
{
    // Both indexes are checked first; Item throws for either one out of range.
    Item(from);
    Item(to);
    if (from == to)
        return;
    m_items.move(from, to);
    Changed();
}

TDBGridColumnsState TFieldItemCollection::State() const
{
    // The state is customized when the first item is stored, that is, added by AddItem or marked
    // by SetState; items built by RebuildColumns are not stored.
    return !m_items.isEmpty() && m_items.first()->Stored() ? csCustomized : csDefault;
}

void TFieldItemCollection::SetState(TDBGridColumnsState value)
{
    if (value == State())
        return;
    if (value == csDefault) {
        Clear();
    } else {
        // Switching to customized keeps the current items and marks each one as stored.
        for (TFieldItem *item : std::as_const(m_items))
            item->m_stored = true;
        Changed();
    }
}

// Rebuilds one unstored item per field of the active set, or none when the set is closed. The
// changed flag is forced, so EndUpdate reports even an empty result.
void TFieldItemCollection::RebuildColumns()
{
    BeginUpdate();
    qDeleteAll(m_items);
    m_items.clear();
    if (RowSet *set = ActiveSet(m_grid)) {
        for (int i = 0; i < set->fieldCount(); ++i) {
            TFieldItem *item = CreateItem();
            item->MakeTitle();
            item->m_stored = false;
            item->m_field = i;
            item->m_fieldName = set->field(i).name;
            m_items.append(item);
        }
    }
    m_changedDuringUpdate = true;
    EndUpdate();
}

void TFieldItemCollection::RestoreDefaults()
{
    BeginUpdate();
    for (TFieldItem *item : std::as_const(m_items))
        item->RestoreDefaults();
    EndUpdate();
}

void TFieldItemCollection::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored. Only the outermost call sends the
    // held-back notice, and only once.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_changedDuringUpdate) {
        m_changedDuringUpdate = false;
        Changed();
    }
}

void TFieldItemCollection::ItemChanged(TFieldItem *item)
{
    // During an update, a single item's change is merged into the one full Changed that EndUpdate
    // sends.
    if (m_updateCount > 0) {
        m_changedDuringUpdate = true;
        return;
    }
    if (m_grid)
        m_grid->ItemChanged(item);
}

void TFieldItemCollection::Changed()
{
    if (m_updateCount > 0) {
        m_changedDuringUpdate = true;
        return;
    }
    if (m_grid)
        m_grid->ItemsChanged();
}
