/*
 * Keeps the rows read through a RowSetProvider, a cursor over them and an edit buffer, and
 * collects changes until applyUpdates sends them through the provider. Rows come from the
 * provider's query in packets into m_store. m_slots maps a slot number (a bookmark minus one) to
 * its stored row, and m_order lists the slots in display order, so inserts and deletes only move
 * slot numbers in m_order. edit() and insert() fill m_buffer; post() moves it into m_changes,
 * keyed by slot, and logs the slot in m_log. cellAt reads the buffer first, then a posted change,
 * then the store. Listeners hear of resets, row, cursor and state changes; while m_disabled is
 * above zero these notices are only remembered, and enableControls() replaces them with one reset.
 */
#include "platform/dbx/rowset.h"

#include "platform/dbx/edatabaseerror.h"
#include "platform/dbx/rowsetprovider.h"
#include "platform/dbx/sqlquery.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Marks a deleted record that had no follower, so cancelUpdates() puts it back at the end.
constexpr quint32 kNoSlot = 0xFFFFFFFFu;
constexpr int kBlobEditBytes = 100; // the edit text of a blob: the hex of its first bytes
constexpr int kFetchAllRows = 4096; // rows per step while fetching everything

// kText shows a blob whole, while kDisplay and kEdit show only its first kBlobEditBytes bytes.
// kDisplay rounds a float to 15 significant digits; the others give the shortest text that reads
// back exactly. For example, 0.1+0.2 displays as 0.3 but edits as 0.30000000000000004.
enum Purpose { kText, kDisplay, kEdit };

QString hexOf(const QByteArray &bytes)
{
    // Upper-case hex with no prefix; for example, bytes 0A and FF give "0AFF". parseText reads
    // this back with or without 0x.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

[[noreturn]] void refuse(const QString &text)
{
    // Raises the EDatabaseError used for every rejection in this file.
    throw EDatabaseError(text);
}

} // namespace

RowSet::RowSet(QObject *parent)
    : QObject(parent)
{}

// close() can throw through the provider; a destructor must not let the exception escape, so it is
// swallowed.
RowSet::~RowSet()
{
    try {
        close();
    } catch (...) {
    }
}

void RowSet::setProvider(RowSetProvider *provider)
{
    // The same provider keeps the set open; a different one first closes the set with the old
    // provider.
    if (provider == m_provider)
        return;
    close();
    m_provider = provider;
}

bool RowSet::readOnly() const
{
    // An open set is also read-only when it has no provider or the provider cannot update; a
    // closed set reports only the owner's flag.
    return m_readOnly || (active() && (!m_provider || !m_provider->updatable()));
}

QString RowSet::readOnlyReason() const
{
    if (m_readOnly)
        return QStringLiteral("読み取り専用です");
    // The owner's flag has its own reason; otherwise the provider explains, and with no provider
    // the reason is empty.
    return m_provider ? m_provider->readOnlyReason() : QString();
}

const RowField &RowSet::field(int index) const
{
    // Throws for an index out of range; the setters below call this only for that check.
    if (index < 0 || index >= fieldCount())
        refuse(QStringLiteral("フィールド %1 がありません。").arg(index));
    return m_fields[index];
}

int RowSet::fieldIndex(const QString &name) const
{
    // The first case-insensitive match, or -1 when there is none, where field() would throw.
    for (int i = 0; i < fieldCount(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RowSet::setFieldReadOnly(int index, bool value)
{
    // Called only for its range check, which throws before the write below.
    field(index);
    m_fields[index].readOnly = value;
}

void RowSet::setDisplayName(int index, const QString &name)
{
    field(index);
    m_fields[index].displayName = name;
}

void RowSet::setDateTimeFormats(const QString &date, const QString &time)
{
    m_dateFormat = date;
    m_timeFormat = time;
    // Every Date and DateTime text depends on these formats, so listeners reread everything.
    notifyReset();
}

void RowSet::checkActive() const
{
    if (!active())
        refuse(QStringLiteral("データセットは閉じているため, この操作は実行できません"));
}

// ---------------------------------------------------------------- notifications

template<typename F>
void RowSet::notify(F &&call)
{
    // While notices are held back, this one is dropped and only remembered; enableControls() makes
    // up for all of them with one reset.
    if (m_disabled > 0) {
        m_missed = true;
        return;
    }
    // Iterates over a copy, so a listener may add or remove listeners in its callback; a listener
    // removed meanwhile is skipped by the contains check.
    const QList<RowSetListener *> listeners = m_listeners;
    for (RowSetListener *l : listeners)
        if (m_listeners.contains(l))
            call(*l);
}

void RowSet::notifyReset()
{
    notify([this](RowSetListener &l) { l.rowSetReset(*this); });
}

void RowSet::notifyUpdateRecord()
{
    // Unlike notify(), this ignores m_disabled. post() and checkBrowseMode() call it right before
    // they read the buffer, so listeners can store their values even while notices are held back.
    const QList<RowSetListener *> listeners = m_listeners;
    for (RowSetListener *l : listeners)
        if (m_listeners.contains(l))
            l->updateRecord(*this);
}

void RowSet::enableControls()
{
    // Returns at once when nothing is held back, when an outer hold is still in force, or when no
    // notice was missed. After two holds, for example, the first call only lowers the count to 1.
    if (m_disabled == 0 || --m_disabled > 0 || !m_missed)
        return;
    m_missed = false;
    // One reset stands for any number of missed row notices; the cursor notice follows in case
    // moveTo's notice was among them.
    notifyReset();
    notify([this](RowSetListener &l) { l.currentChanged(*this, m_current); });
}

void RowSet::addListener(RowSetListener *listener)
{
    // Null and duplicate listeners are ignored, so each listener hears each notice once.
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void RowSet::removeListener(RowSetListener *listener)
{
    m_listeners.removeAll(listener);
}

// ---------------------------------------------------------------- open, fetch, close

void RowSet::resetRows()
{
    // m_store, m_slots, m_order and m_rowOfSlot index one another by slot and position, so they
    // are cleared together with the changes, cursor and buffer. Fields and state are left to the
    // caller.
    m_store.clear();
    m_slots.clear();
    m_order.clear();
    m_rowOfSlot.clear();
    // With no moves recorded, fetchRows can again extend m_rowOfSlot directly.
    m_rowsMoved = false;
    m_changes.clear();
    m_log.clear();
    m_current = -1;
    m_bof = true;
    m_eof = true;
    m_buffer.clear();
    m_assigned.clear();
    m_bufferModified = false;
}

void RowSet::open()
{
    // Reopening starts from a closed set, so pending changes are dropped without being applied.
    close();
    if (!m_provider)
        refuse(QStringLiteral("データセットにプロバイダが設定されていません。"));
    // Asks for an updatable read unless the owner made the set read-only.
    const QList<RowField> fields = m_provider->open(!m_readOnly);
    m_fields = QVector<RowField>(fields.begin(), fields.end());
    QVector<FieldKind> kinds;
    for (const RowField &f : fields)
        kinds << f.kind;
    // The store lays out its rows by these kinds, so they must be set before any row is fetched.
    m_store.setFields(kinds);
    m_allFetched = false;
    m_state = RowSetState::Browse;
    // Runs after the first fetch whether it succeeded or threw, so the cursor and the listeners
    // see the rows that did arrive.
    auto settle = [this] {
        m_current = isEmpty() ? -1 : 0;
        m_bof = true;
        m_eof = isEmpty();
        notifyReset();
    };
    try {
        // A positive packet size limits the first read; 0 or less reads every row now.
        fetchRows(m_packetRecords > 0 ? m_packetRecords : INT_MAX);
    } catch (...) {
        settle(); // the rows read so far stay
        throw;
    }
    settle();
}

void RowSet::close()
{
    if (!active())
        return;
    // The state becomes Inactive first, so the set is already closed when the provider closes and
    // when listeners get the reset.
    m_state = RowSetState::Inactive;
    resetRows();
    m_fields.clear();
    // Marks nothing left to fetch, so fetchRows() returns 0 while the set is closed.
    m_allFetched = true;
    if (m_provider)
        m_provider->close();
    notifyReset();
}

int RowSet::fetchRows(int count)
{
    // The rows come from the provider's query; with no provider or no query, nothing is fetched.
    SQLQuery *q = m_provider ? m_provider->query() : nullptr;
    // m_fetching blocks re-entry, for example a rowsAppended listener asking for more rows during
    // this loop.
    if (m_allFetched || m_fetching || !q || count <= 0)
        return 0;
    m_fetching = true;
    // Done clears m_fetching on every exit, whether the function returns or throws.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_fetching};
    // New rows take the positions from the current count upward, which is what rowsAppended
    // reports.
    const int first = recordCount();
    const int n = fieldCount();
    int added = 0;
    QVector<QVariant> row(n);
    auto appended = [&] {
        if (added > 0)
            notify([&](RowSetListener &l) { l.rowsAppended(*this, first, added); });
    };
    try {
        while (added < count && !q->eof()) {
            for (int c = 0; c < n; ++c)
                row[c] = q->field(c).value();
            // A new slot number is the next index of m_slots, so slot numbers are never reused
            // while the set is open.
            const quint32 slot = quint32(m_slots.size());
            m_slots.push_back(m_store.append(row.constData()));
            // While no insert or delete has shifted positions, a fetched row's position is the
            // size of m_order. Once rows have moved, rowOfSlot() rebuilds the whole table, so it
            // is not extended here.
            if (!m_rowsMoved)
                m_rowOfSlot.push_back(qint32(m_order.size()));
            m_order.push_back(slot);
            ++added;
            // Advancing only after the row is stored keeps the query's current row as the first
            // one not yet fetched.
            q->next();
        }
        if (q->eof())
            m_allFetched = true;
    } catch (...) {
        m_allFetched = true; // what the server still held is gone
        // Rows stored before the failure are announced before the error goes on.
        appended();
        throw;
    }
    appended();
    return added;
}

int RowSet::fetchMore()
{
    if (!canFetchMore())
        return 0;
    // The same packet rule as open(): a size of 0 or less fetches all the rest in one call.
    return fetchRows(m_packetRecords > 0 ? m_packetRecords : INT_MAX);
}

void RowSet::fetchAll()
{
    while (canFetchMore()) {
        // Reads at least kFetchAllRows rows per step, so with a packet size of 100 it still reads
        // 4096 at a time; the monitor runs between steps.
        fetchRows(std::max(m_packetRecords, kFetchAllRows));
        // A monitor that returns false stops the fetch; the remaining rows stay unread for later
        // calls.
        if (m_monitor && !m_allFetched && !m_monitor(recordCount()))
            return;
    }
}

bool RowSet::ensureRow(int row)
{
    // Fetches packet by packet until the row exists or nothing is left, then tells whether the row
    // now exists.
    while (row >= recordCount() && canFetchMore())
        fetchRows(m_packetRecords > 0 ? m_packetRecords : INT_MAX);
    return row < recordCount();
}

// ---------------------------------------------------------------- cursor

void RowSet::checkBrowseMode()
{
    // Leaving a record posts the edit when the buffer changed and drops it otherwise. For example,
    // moving away from a new record with no value written removes that record.
    if (m_state == RowSetState::Edit || m_state == RowSetState::Insert) {
        notifyUpdateRecord();
        if (m_bufferModified)
            post();
        else
            cancel();
    }
}

void RowSet::moveTo(int row)
{
    // No notice is sent when the cursor stays; the callers still set bof and eof.
    if (row == m_current)
        return;
    m_current = row;
    notify([this](RowSetListener &l) { l.currentChanged(*this, m_current); });
}

void RowSet::first()
{
    checkActive();
    checkBrowseMode();
    // An empty set leaves the cursor at -1 with both bof and eof set.
    moveTo(isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = isEmpty();
}

void RowSet::next()
{
    checkActive();
    checkBrowseMode();
    // Fetches the next row when needed; at the end the cursor stays and only eof is raised.
    if (ensureRow(m_current + 1)) {
        moveTo(m_current + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void RowSet::prior()
{
    checkActive();
    checkBrowseMode();
    // At the first row the cursor stays and only bof is raised.
    if (m_current > 0) {
        moveTo(m_current - 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void RowSet::last()
{
    checkActive();
    checkBrowseMode();
    // Finding the last row requires reading every row, unless the monitor stops the fetch.
    fetchAll();
    moveTo(recordCount() - 1);
    m_bof = isEmpty();
    // eof stays false when the monitor stopped fetchAll early, since more rows may follow.
    m_eof = m_allFetched || isEmpty();
}

int RowSet::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    if (isEmpty())
        return 0;
    const int from = m_current;
    int target = m_current + distance;
    // A forward move past the fetched rows fetches as far as needed, and lands on the last row
    // when the rows run out.
    if (distance > 0 && !ensureRow(target))
        target = recordCount() - 1;
    target = std::clamp(target, 0, recordCount() - 1);
    moveTo(target);
    // bof or eof is set only when the move fell short in its direction. For example, moveBy(5)
    // from row 8 of 10 rows reaches row 9, moves 1 and sets eof.
    m_bof = distance < 0 && target - from > distance;
    m_eof = distance > 0 && target - from < distance;
    return target - from;
}

void RowSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    if (isEmpty())
        return;
    // recNo counts from 1. A number past the rows fetches up to it and then clamps to the last
    // row; 0 or less goes to the first row.
    ensureRow(recNo - 1);
    moveTo(std::clamp(recNo - 1, 0, recordCount() - 1));
    m_bof = false;
    m_eof = false;
}

// ---------------------------------------------------------------- bookmarks

Bookmark RowSet::bookmarkOfRow(int row) const
{
    if (row < 0 || row >= recordCount())
        return 0;
    // A bookmark is the slot plus one, so 0 means no record. It outlives inserts and deletes
    // because a record's slot never changes.
    return Bookmark(m_order[size_t(row)]) + 1;
}

int RowSet::rowOfSlot(quint32 slot) const
{
    // After an insert, delete or restore, the position of every slot is recomputed from m_order in
    // one pass. Slots not in m_order, such as deleted ones, map to -1.
    if (m_rowsMoved) {
        m_rowOfSlot.assign(m_slots.size(), -1);
        for (size_t p = 0; p < m_order.size(); ++p)
            m_rowOfSlot[m_order[p]] = qint32(p);
        m_rowsMoved = false;
    }
    // A slot beyond the rebuilt table has no row.
    return slot < m_rowOfSlot.size() ? m_rowOfSlot[slot] : -1;
}

int RowSet::rowOfBookmark(Bookmark bookmark) const
{
    // 0, and any number past every slot handed out, is not a bookmark.
    if (bookmark == 0 || bookmark > m_slots.size())
        return -1;
    return rowOfSlot(quint32(bookmark - 1));
}

void RowSet::gotoBookmark(Bookmark bookmark)
{
    checkActive();
    checkBrowseMode();
    const int row = rowOfBookmark(bookmark);
    // A deleted record's bookmark has no row, so going to it throws.
    if (row < 0)
        refuse(QStringLiteral("レコードが見つかりません。"));
    moveTo(row);
    m_bof = false;
    m_eof = false;
}

int RowSet::compareBookmarks(Bookmark a, Bookmark b) const
{
    const int ra = rowOfBookmark(a);
    const int rb = rowOfBookmark(b);
    // An unknown bookmark counts as row -1, so it sorts before every record.
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// ---------------------------------------------------------------- values

QVariant RowSet::cellAt(int row, int field) const
{
    // An out-of-range row or field gives an invalid QVariant, the same as NULL.
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount())
        return {};
    // The record under edit or insertion is read from the buffer, so listeners see values that are
    // not yet posted.
    if (row == m_current && (m_state == RowSetState::Edit || m_state == RowSetState::Insert))
        return m_buffer.value(field);
    const quint32 slot = m_order[size_t(row)];
    // A posted change overrides the stored row. A deletion has empty values, so a lookup of its
    // slot would fall through to the store.
    if (!m_changes.isEmpty()) {
        const auto it = m_changes.constFind(slot);
        if (it != m_changes.constEnd() && !it->values.isEmpty())
            return it->values.value(field);
    }
    // The values as fetched, or as the last applyUpdates left them.
    return m_store.value(m_slots[slot], field);
}

QVector<QVariant> RowSet::recordValues(int row) const
{
    QVector<QVariant> values(fieldCount());
    for (int i = 0; i < fieldCount(); ++i)
        values[i] = cellAt(row, i);
    return values;
}

QVector<QVariant> RowSet::originalValues(quint32 slot) const
{
    QVector<QVariant> values(fieldCount());
    // Reads the store directly, past any change or buffer: the record as read from the server.
    for (int i = 0; i < fieldCount(); ++i)
        values[i] = m_store.value(m_slots[slot], i);
    return values;
}

QVariant RowSet::value(int field) const
{
    // Called only for its range check: a bad field throws here, while valueAt() returns an invalid
    // value instead.
    this->field(field);
    return cellAt(m_current, field);
}

QVariant RowSet::valueAt(int row, int field) const
{
    return cellAt(row, field);
}

RowStatus RowSet::statusAt(int row) const
{
    if (row < 0 || row >= recordCount())
        return RowStatus::Unchanged;
    // A record being inserted shows as Inserted at once; a record being edited keeps its earlier
    // status until post().
    if (row == m_current && m_state == RowSetState::Insert)
        return RowStatus::Inserted;
    const auto it = m_changes.constFind(m_order[size_t(row)]);
    if (it == m_changes.constEnd())
        return RowStatus::Unchanged;
    // A deleted record has no row, so a change found here is either Inserted or Modified.
    return it->kind == ChangeKind::Inserted ? RowStatus::Inserted : RowStatus::Modified;
}

QString RowSet::formatValue(const QVariant &v, const RowField &f, int purpose) const
{
    // NULL has an empty text for every purpose.
    if (!v.isValid())
        return QString();
    switch (f.kind) {
    case FieldKind::Blob: {
        const QByteArray b = v.toByteArray();
        return hexOf(purpose == kText ? b : b.left(kBlobEditBytes));
    }
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        return hexOf(v.toByteArray());
    case FieldKind::Variant:
        // A Variant cell can hold bytes, shown as hex, or text.
        return v.typeId() == QMetaType::QByteArray ? hexOf(v.toByteArray()) : v.toString();
    case FieldKind::Boolean:
        // Fixed English words, which parseText reads back in any case.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Float:
        return purpose == kDisplay
                   ? QString::number(v.toDouble(), 'g', 15)
                   : QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldKind::Word:
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::LargeInt:
        return QString::number(v.toLongLong());
    case FieldKind::Date:
        return v.toDate().toString(m_dateFormat);
    case FieldKind::DateTime: {
        const QDateTime dt = v.toDateTime();
        // The date and the time are joined by one blank, which parseText splits on to read the
        // text back.
        return dt.date().toString(m_dateFormat) + QLatin1Char(' ') + dt.time().toString(m_timeFormat);
    }
    default:
        return v.toString();
    }
}

QString RowSet::text(int field) const
{
    return formatValue(value(field), this->field(field), kText);
}

QString RowSet::displayText(int field) const
{
    return formatValue(value(field), this->field(field), kDisplay);
}

QString RowSet::editText(int field) const
{
    return formatValue(value(field), this->field(field), kEdit);
}

QString RowSet::formatAt(int row, int field, int purpose) const
{
    // Unlike text(), a bad field gives an empty text instead of throwing; a bad row also gives an
    // empty text, through cellAt.
    return field < 0 || field >= fieldCount()
               ? QString()
               : formatValue(cellAt(row, field), m_fields[field], purpose);
}

QString RowSet::textAt(int row, int field) const
{
    return formatAt(row, field, kText);
}

QString RowSet::displayTextAt(int row, int field) const
{
    return formatAt(row, field, kDisplay);
}

QString RowSet::editTextAt(int row, int field) const
{
    return formatAt(row, field, kEdit);
}

// A typed text in the field's kind; throws when the kind cannot read it.
QVariant RowSet::parseText(int index, const QString &text) const
{
    const RowField &f = field(index);
    // Text kinds take the text unchanged, blanks included. All other kinds are trimmed first, and
    // a blank text means NULL.
    if (isTextKind(f.kind) || f.kind == FieldKind::Variant)
        return text;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    // refuse() never returns, so bad() always throws; its QVariant return type only lets each case
    // write return bad().
    auto bad = [&]() -> QVariant {
        refuse(QStringLiteral("'%1' はフィールド '%2' の値として正しくありません。")
                   .arg(text.left(50), f.name));
    };
    switch (f.kind) {
    case FieldKind::Word:
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::LargeInt: {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        // The range of each integer kind. For example, "300" for a Word (tinyint) field fails
        // because it exceeds 255.
        const qlonglong low = f.kind == FieldKind::Word       ? 0
                              : f.kind == FieldKind::SmallInt ? -32768
                              : f.kind == FieldKind::Integer  ? qlonglong(INT_MIN)
                                                              : LLONG_MIN;
        const qlonglong high = f.kind == FieldKind::Word       ? 255
                               : f.kind == FieldKind::SmallInt ? 32767
                               : f.kind == FieldKind::Integer  ? qlonglong(INT_MAX)
                                                               : LLONG_MAX;
        if (!ok || n < low || n > high)
            return bad();
        // LargeInt keeps a qlonglong; the smaller kinds are stored as int, as rowfield.h lists
        // them.
        return f.kind == FieldKind::LargeInt ? QVariant(n) : QVariant(int(n));
    }
    case FieldKind::Float: {
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return bad();
        return d;
    }
    case FieldKind::BCD: {
        // Digits with an optional sign and point; no exponent. The result drops a plus sign and
        // keeps trailing zeros: "+12.50" gives "12.50" and "-.5" gives "-.5".
        static const QRegularExpression number(QStringLiteral("^([+-]?)(\\d+(\\.\\d*)?|\\.\\d+)$"));
        const auto m = number.match(t);
        if (!m.hasMatch())
            return bad();
        return (m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString())
               + m.captured(2);
    }
    case FieldKind::Boolean: {
        const QString b = t.toLower();
        // Accepts true/false, 1/0 and yes/no in any case.
        if (b == QLatin1String("true") || b == QLatin1String("1") || b == QLatin1String("yes"))
            return true;
        if (b == QLatin1String("false") || b == QLatin1String("0") || b == QLatin1String("no"))
            return false;
        return bad();
    }
    case FieldKind::Date: {
        // The owner's date format is tried first, then yyyy-MM-dd, yyyyMMdd and yyyy/M/d.
        for (const QString &format : {m_dateFormat, QStringLiteral("yyyy-MM-dd"),
                                      QStringLiteral("yyyyMMdd"), QStringLiteral("yyyy/M/d")}) {
            const QDate d = QDate::fromString(t, format);
            if (d.isValid())
                return d;
        }
        return bad();
    }
    case FieldKind::DateTime: {
        // The date ends at the first blank or T; the rest, if any, is the time.
        const QString datePart = t.section(QRegularExpression(QStringLiteral("[ T]")), 0, 0);
        const QString timePart = t.mid(datePart.size() + 1).trimmed();
        QDate d;
        for (const QString &format : {m_dateFormat, QStringLiteral("yyyy-MM-dd"),
                                      QStringLiteral("yyyyMMdd"), QStringLiteral("yyyy/M/d")}) {
            d = QDate::fromString(datePart, format);
            if (d.isValid())
                break;
        }
        // A date alone means midnight.
        QTime time(0, 0);
        if (!timePart.isEmpty()) {
            time = QTime();
            for (const QString &format :
                 {m_timeFormat, QStringLiteral("HH:mm:ss.zzz"), QStringLiteral("HH:mm:ss.z"),
                  QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
                time = QTime::fromString(timePart, format);
                if (time.isValid())
                    break;
            }
        }
        if (!d.isValid() || !time.isValid())
            return bad();
        // Kept as a wall-clock value with the Qt::UTC spec, the form rowfield.h gives for
        // DateTime.
        return QDateTime(d, time, Qt::UTC);
    }
    case FieldKind::Time: {
        static const QRegularExpression re(
            QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,7}))?)?$"));
        const auto m = re.match(t);
        // Hours run 0 to 23, minutes and seconds 0 to 59, with up to seven fraction digits.
        if (!m.hasMatch() || m.captured(1).toInt() > 23 || m.captured(2).toInt() > 59
            || m.captured(3).toInt() > 59)
            return bad();
        // Normalized to hh:mm:ss. For example, "9:05" gives "09:05:00" and "9:05:07.5" gives
        // "09:05:07.5".
        QString s = m.captured(1).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':')
                    + m.captured(2) + QLatin1Char(':')
                    + (m.captured(3).isEmpty() ? QStringLiteral("00") : m.captured(3));
        if (!m.captured(4).isEmpty())
            s += QLatin1Char('.') + m.captured(4);
        return s;
    }
    case FieldKind::TimeStamp: {
        static const QRegularExpression re(QStringLiteral(
            "^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{"
            "1,7}))?)?)?\\s*([+-]\\d{2}:\\d{2})?$"));
        const auto m = re.match(t);
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!m.hasMatch() || !d.isValid() || m.captured(4).toInt() > 23
            || m.captured(5).toInt() > 59 || m.captured(6).toInt() > 59)
            return bad();
        // Missing time parts become 00 and the hour is padded to two digits. The fraction and the
        // offset are kept as typed, the offset after one blank.
        QString s = d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                    + (m.captured(4).isEmpty() ? QStringLiteral("00")
                                               : m.captured(4).rightJustified(2, QLatin1Char('0')))
                    + QLatin1Char(':')
                    + (m.captured(5).isEmpty() ? QStringLiteral("00") : m.captured(5))
                    + QLatin1Char(':')
                    + (m.captured(6).isEmpty() ? QStringLiteral("00") : m.captured(6));
        if (!m.captured(7).isEmpty())
            s += QLatin1Char('.') + m.captured(7);
        if (!m.captured(8).isEmpty())
            s += QLatin1Char(' ') + m.captured(8);
        return s;
    }
    case FieldKind::Guid: {
        static const QRegularExpression re(QStringLiteral(
            "^\\{?([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})\\}?$"));
        const auto m = re.match(t);
        if (!m.hasMatch())
            return bad();
        // Braces are dropped and the hex digits upper-cased.
        return m.captured(1).toUpper();
    }
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
    case FieldKind::Blob: {
        QString hex = t;
        // An optional 0x prefix is dropped; then an even count of hex digits is required, so
        // "0x0aF", with three digits, fails.
        if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            hex = hex.mid(2);
        static const QRegularExpression re(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        if (!re.match(hex).hasMatch())
            return bad();
        return QByteArray::fromHex(hex.toLatin1());
    }
    default:
        return text;
    }
}

// A value in the form of the field's kind (see rowfield.h); texts are read as setText() reads
// them.
QVariant RowSet::coerce(int index, const QVariant &value) const
{
    const RowField &f = field(index);
    // NULL of any kind stays NULL.
    if (!value.isValid() || value.isNull())
        return QVariant();
    // Text goes through parseText, so setValue and setText accept the same strings. The binary
    // kinds instead take a string's bytes through QVariant's conversion.
    if (value.typeId() == QMetaType::QString && !isBinaryKind(f.kind))
        return parseText(index, value.toString());
    switch (f.kind) {
    case FieldKind::Word:
    case FieldKind::SmallInt:
    case FieldKind::Integer:
        return parseText(index, QString::number(value.toLongLong())); // checks the range
    case FieldKind::LargeInt:
        return value.toLongLong();
    case FieldKind::Float:
        return value.toDouble();
    case FieldKind::BCD:
        return parseText(index, value.toString());
    case FieldKind::Boolean:
        return value.toBool();
    case FieldKind::Date:
        return value.toDate();
    case FieldKind::DateTime: {
        const QDateTime dt = value.toDateTime();
        // The date and time are kept and the spec becomes Qt::UTC, so a local time keeps its
        // wall-clock reading; an invalid date-time becomes NULL.
        return dt.isValid() ? QVariant(QDateTime(dt.date(), dt.time(), Qt::UTC)) : QVariant();
    }
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
    case FieldKind::Blob:
        return value.toByteArray();
    case FieldKind::Variant:
        return value.typeId() == QMetaType::QByteArray ? value : QVariant(value.toString());
    default:
        return value.toString();
    }
}

void RowSet::setText(int field, const QString &text)
{
    // parseText throws for a bad text before setValue checks read-only or starts an edit.
    setValue(field, parseText(field, text));
}

void RowSet::setValue(int index, const QVariant &value)
{
    checkActive();
    const RowField &f = field(index);
    // A read-only field is refused before any edit starts, so a refused write leaves the state as
    // it was.
    if (f.readOnly)
        refuse(QStringLiteral("フィールド '%1' は変更できません。").arg(f.name));
    // Writing to a browsed record starts an edit, or an insert when the set is empty.
    if (m_state == RowSetState::Browse)
        edit();
    // coerce may throw after edit() began; the edit then stays open with its buffer unchanged.
    const QVariant v = coerce(index, value);
    m_buffer[index] = v;
    // The marks reach the provider as RowChange::assigned when the record is new.
    m_assigned[index] = true;
    m_bufferModified = true;
    notify([this](RowSetListener &l) { l.rowChanged(*this, m_current); });
}

// ---------------------------------------------------------------- editing

void RowSet::edit()
{
    checkActive();
    if (m_state == RowSetState::Edit || m_state == RowSetState::Insert)
        return;
    if (!canModify())
        refuse(QStringLiteral("この結果セットには書き込み出来ません。"));
    // Editing an empty set inserts a new record instead.
    if (isEmpty()) {
        insert();
        return;
    }
    m_buffer = recordValues(m_current);
    const auto it = m_changes.constFind(m_order[size_t(m_current)]);
    // A new, already posted record edited again keeps the marks of the fields written so far; any
    // other record starts with none.
    m_assigned = it != m_changes.constEnd() && it->kind == ChangeKind::Inserted
                     ? it->assigned
                     : QVector<bool>(fieldCount(), false);
    // An edit that writes nothing is dropped by checkBrowseMode(), not posted.
    m_bufferModified = false;
    m_state = RowSetState::Edit;
    notify([this](RowSetListener &l) { l.stateChanged(*this); });
}

void RowSet::insert()
{
    checkActive();
    if (!canModify())
        refuse(QStringLiteral("この結果セットには書き込み出来ません。"));
    // A pending edit elsewhere is posted or dropped before the new record takes its place.
    checkBrowseMode();
    // The new record goes before the current one, or first in an empty set; append() moves the
    // cursor past the end so the record lands last.
    const int row = std::max(m_current, 0);
    const quint32 slot = quint32(m_slots.size());
    // No stored row: the record exists only in the buffer and, after post(), in m_changes.
    m_slots.push_back(nullptr);
    m_order.insert(m_order.begin() + row, slot);
    // The positions after the new record shift, so rowOfSlot must rebuild its table.
    m_rowsMoved = true;
    m_current = row;
    m_buffer = QVector<QVariant>(fieldCount());
    m_assigned = QVector<bool>(fieldCount(), false);
    m_bufferModified = false;
    m_state = RowSetState::Insert;
    m_bof = false;
    m_eof = false;
    notify([&](RowSetListener &l) { l.rowInserted(*this, row); });
    notify([this](RowSetListener &l) { l.currentChanged(*this, m_current); });
    notify([this](RowSetListener &l) { l.stateChanged(*this); });
}

void RowSet::append()
{
    checkActive();
    if (!canModify())
        refuse(QStringLiteral("この結果セットには書き込み出来ません。"));
    checkBrowseMode();
    // Every row is fetched first, so no later fetch can place rows after the appended one.
    fetchAll();
    const int previous = m_current;
    m_current = recordCount(); // insert() puts the record here, after the last one
    try {
        insert();
    } catch (...) {
        // A refused insert restores the cursor that was moved past the end.
        m_current = previous;
        throw;
    }
}

void RowSet::post()
{
    if (m_state != RowSetState::Edit && m_state != RowSetState::Insert)
        return;
    // Listeners store their pending values in the buffer; the state is checked again because one
    // of them may have ended the edit.
    notifyUpdateRecord();
    if (m_state != RowSetState::Edit && m_state != RowSetState::Insert)
        return;
    const quint32 slot = m_order[size_t(m_current)];
    if (m_state == RowSetState::Insert) {
        // A posted insertion is a change of its own; its slot still has no stored row.
        m_changes.insert(slot, Change{ChangeKind::Inserted, m_buffer, m_assigned, 0});
        m_log.push_back(slot);
    } else {
        const auto it = m_changes.find(slot);
        if (it != m_changes.end()) {
            it->values = m_buffer;
            // A new record merges its new marks with the earlier ones, so fields 1 and 3, written
            // in two separate edits, are both sent.
            if (it->kind == ChangeKind::Inserted) {
                for (int i = 0; i < fieldCount(); ++i)
                    it->assigned[i] = it->assigned.value(i) || m_assigned.value(i);
            } else if (m_buffer == originalValues(slot)) {
                m_changes.erase(it); // edited back to the values read
                removeLogEntry(slot);
            }
        } else if (m_buffer != originalValues(slot)) {
            m_changes.insert(slot, Change{ChangeKind::Modified, m_buffer, {}, 0});
            m_log.push_back(slot);
        }
    }
    m_state = RowSetState::Browse;
    m_buffer.clear();
    m_assigned.clear();
    m_bufferModified = false;
    notify([this](RowSetListener &l) { l.rowChanged(*this, m_current); });
    notify([this](RowSetListener &l) { l.stateChanged(*this); });
}

void RowSet::cancel()
{
    // For an edit, only the buffer is dropped; the record keeps the values it had before.
    if (m_state == RowSetState::Edit) {
        m_state = RowSetState::Browse;
        m_buffer.clear();
        m_assigned.clear();
        m_bufferModified = false;
        notify([this](RowSetListener &l) { l.rowChanged(*this, m_current); });
        notify([this](RowSetListener &l) { l.stateChanged(*this); });
    } else if (m_state == RowSetState::Insert) {
        // For an insert, the slot leaves m_order, but its number stays used in m_slots, so no
        // bookmark is reused.
        const int row = m_current;
        m_order.erase(m_order.begin() + row);
        m_rowsMoved = true;
        m_state = RowSetState::Browse;
        m_buffer.clear();
        m_assigned.clear();
        m_bufferModified = false;
        // The cursor keeps its position, which now holds the following record, or moves to the
        // last record; it is -1 when the set is empty.
        m_current = std::min(row, recordCount() - 1);
        m_eof = isEmpty();
        notify([&](RowSetListener &l) { l.rowRemoved(*this, row); });
        notify([this](RowSetListener &l) { l.currentChanged(*this, m_current); });
        notify([this](RowSetListener &l) { l.stateChanged(*this); });
    }
}

void RowSet::deleteRecord()
{
    checkActive();
    if (!canModify())
        refuse(QStringLiteral("この結果セットには書き込み出来ません。"));
    if (m_state == RowSetState::Insert) {
        cancel(); // a record never posted goes as it came
        return;
    }
    // An open edit is dropped, not posted, before its record is deleted.
    if (m_state == RowSetState::Edit)
        cancel();
    if (isEmpty())
        refuse(QStringLiteral("削除するレコードがありません。"));
    const int row = m_current;
    const quint32 slot = m_order[size_t(row)];
    const auto it = m_changes.find(slot);
    if (it != m_changes.end() && it->kind == ChangeKind::Inserted) {
        m_changes.erase(it); // never sent: nothing to delete on the server
        removeLogEntry(slot);
    } else {
        Change c;
        c.kind = ChangeKind::Deleted;
        // The follower, so that cancelUpdates() can put the record back in its place.
        c.next = row + 1 < recordCount() ? m_order[size_t(row) + 1] : kNoSlot;
        // A modified record becomes a deletion and keeps its place in the log. Its new values are
        // dropped, since applyUpdates sends only the original values for a deletion.
        if (it != m_changes.end()) {
            it->kind = ChangeKind::Deleted;
            it->values.clear();
            it->next = c.next;
        } else {
            m_changes.insert(slot, c);
            m_log.push_back(slot);
        }
    }
    // The record leaves m_order but keeps its slot and stored row, from which applyUpdates reads
    // the original values.
    m_order.erase(m_order.begin() + row);
    m_rowsMoved = true;
    m_current = std::min(row, recordCount() - 1);
    m_eof = isEmpty();
    notify([&](RowSetListener &l) { l.rowRemoved(*this, row); });
    notify([this](RowSetListener &l) { l.currentChanged(*this, m_current); });
}

void RowSet::removeLogEntry(quint32 slot)
{
    // Each slot is logged at most once, so removing the first match removes that slot's entry.
    const auto it = std::find(m_log.begin(), m_log.end(), slot);
    if (it != m_log.end())
        m_log.erase(it);
}

// ---------------------------------------------------------------- changes

int RowSet::applyUpdates(int maxErrors)
{
    checkActive();
    checkBrowseMode();
    // With nothing logged there is no provider call and no error.
    if (m_log.empty())
        return 0;
    if (!m_provider)
        refuse(QStringLiteral("データセットにプロバイダが設定されていません。"));
    QList<RowChange> changes;
    // A copy of the log: the provider's change index i refers to this order, while removeLogEntry
    // below changes m_log.
    const std::vector<quint32> logged = m_log;
    for (quint32 slot : logged) {
        const Change &c = m_changes[slot];
        RowChange rc;
        rc.kind = c.kind;
        // Deletions and modifications carry the stored values, by which the provider finds the
        // row; insertions and modifications carry the new values.
        if (c.kind != ChangeKind::Inserted)
            rc.original = originalValues(slot);
        if (c.kind != ChangeKind::Deleted) {
            rc.values = c.values;
            rc.assigned = c.assigned;
        }
        changes << rc;
    }
    const RowSetProvider::ApplyOutcome out
        = m_provider->apply(changes, maxErrors, [&](int i, ReconcileError &e) {
              const bool deleted = changes[i].kind == ChangeKind::Deleted;
              // A deleted record has no position in the set, hence -1.
              e.row = deleted ? -1 : rowOfSlot(logged[size_t(i)]);
              e.values = deleted ? changes[i].original : changes[i].values;
              e.original = changes[i].original;
              if (m_reconcile)
                  m_reconcile(e);
          });
    // Without a commit nothing here changes: every change stays logged for another try or for
    // cancelUpdates(), and the error count is returned.
    if (!out.committed)
        return out.errors;
    QList<int> changedRows;
    // Only the applied changes leave the log; failed ones stay pending.
    for (int i : out.applied) {
        const quint32 slot = logged[size_t(i)];
        Change c = m_changes.take(slot);
        removeLogEntry(slot);
        if (c.kind == ChangeKind::Deleted)
            continue;
        QVector<QVariant> values = c.values;
        // An identity value returned by the server replaces the value of every identity field,
        // converted to that field's kind.
        if (out.identities.contains(i)) {
            for (int f = 0; f < fieldCount(); ++f) {
                if (!m_fields[f].identity)
                    continue;
                const QVariant id = out.identities.value(i);
                values[f] = m_fields[f].kind == FieldKind::LargeInt ? QVariant(id.toLongLong())
                            : m_fields[f].kind == FieldKind::BCD    ? QVariant(id.toString())
                                                                    : QVariant(id.toInt());
            }
        }
        // What the server now holds becomes the record's values as read.
        m_slots[slot] = m_store.append(values.constData());
        // Positions are gathered first and announced only after every applied change is settled.
        changedRows << rowOfSlot(slot);
    }
    for (int row : changedRows)
        notify([&](RowSetListener &l) { l.rowChanged(*this, row); });
    return out.errors;
}

void RowSet::cancelUpdates()
{
    checkActive();
    if (m_state == RowSetState::Edit || m_state == RowSetState::Insert)
        cancel();
    if (m_log.empty())
        return;
    // Undone from the last change to the first, so that each record goes back where it was.
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        const quint32 slot = *it;
        const Change c = m_changes.value(slot);
        // An inserted record is simply removed from the order.
        if (c.kind == ChangeKind::Inserted) {
            const auto at = std::find(m_order.begin(), m_order.end(), slot);
            if (at != m_order.end())
                m_order.erase(at);
        } else if (c.kind == ChangeKind::Deleted) {
            // A deleted record goes back before its follower. When the follower is itself deleted
            // and not yet restored, that record's own follower is tried; with none left, the
            // record goes to the end.
            quint32 next = c.next;
            auto at = m_order.end();
            while (next != kNoSlot) {
                at = std::find(m_order.begin(), m_order.end(), next);
                if (at != m_order.end())
                    break;
                const auto follower = m_changes.constFind(next);
                next = follower != m_changes.constEnd() && follower->kind == ChangeKind::Deleted
                           ? follower->next
                           : kNoSlot;
            }
            m_order.insert(next == kNoSlot ? m_order.end() : at, slot);
        }
    }
    m_changes.clear();
    m_log.clear();
    // Positions changed, so the slot-to-row table is rebuilt on its next use.
    m_rowsMoved = true;
    // The cursor keeps its position as far as the set still has it, and is -1 when the set is
    // empty.
    m_current = std::min(std::max(m_current, 0), recordCount() - 1);
    m_bof = m_current <= 0;
    m_eof = isEmpty();
    notifyReset();
    notify([this](RowSetListener &l) { l.currentChanged(*this, m_current); });
}

void RowSet::refresh()
{
    checkActive();
    checkBrowseMode();
    // A new read would drop pending changes, so refreshing requires an empty log.
    if (!m_log.empty())
        refuse(QStringLiteral("適用されていない変更があります。適用するか取り消してから更新して"
                              "ください。"));
    const int keep = m_current;
    const QVector<RowField> before = m_fields;
    // The provider reopens before the rows are dropped, so an open that throws leaves the old rows
    // in place.
    const QList<RowField> fields = m_provider->open(!m_readOnly);
    resetRows();
    m_fields = QVector<RowField>(fields.begin(), fields.end());
    // What the owner set on the fields survives the new read.
    if (before.size() == m_fields.size()) {
        for (int i = 0; i < m_fields.size(); ++i) {
            // A field keeps its settings only when the field count is unchanged and the same name
            // sits at the same position. A field made read-only stays read-only even if the new
            // read allows writing.
            if (before[i].name != m_fields[i].name)
                continue;
            m_fields[i].readOnly = m_fields[i].readOnly || before[i].readOnly;
            m_fields[i].displayName = before[i].displayName;
        }
    }
    QVector<FieldKind> kinds;
    for (const RowField &f : std::as_const(m_fields))
        kinds << f.kind;
    m_store.setFields(kinds);
    m_allFetched = false;
    auto settle = [&] {
        // The cursor returns to its former position, clamped to the rows now read: row 500 in a
        // set that now has 120 rows lands on row 119.
        m_current = isEmpty() ? -1 : std::clamp(keep, 0, recordCount() - 1);
        m_bof = m_current <= 0;
        m_eof = isEmpty();
        notifyReset();
        notify([this](RowSetListener &l) { l.currentChanged(*this, m_current); });
    };
    try {
        fetchRows(m_packetRecords > 0 ? m_packetRecords : INT_MAX);
        // Fetches beyond the first packet as far as the former cursor row.
        ensureRow(keep);
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

qint64 RowSet::memoryBytes() const
{
    // An estimate: the store's own count plus the capacities of the slot, order and position
    // tables.
    return m_store.bytes() + qint64(m_slots.capacity() * sizeof(const char *))
           + qint64(m_order.capacity() * sizeof(quint32))
           + qint64(m_rowOfSlot.capacity() * sizeof(qint32));
}
