// The client data set: the rows of a query's result held on the client, fetched through a
// RowSetProvider in packets, with a cursor, bookmarks, an edit buffer, and a log of changes
// that the provider applies to the server.
//
//   SQLQuery qry;  qry.setConnection(&c);  qry.setSQL("select * from dbo.t");
//   RowSetProvider dsp;  dsp.setQuery(&qry);
//   RowSet cds;  cds.setProvider(&dsp);  cds.setPacketRecords(100);
//   cds.open();                                   // the first 100 rows
//   for (cds.first(); !cds.eof(); cds.next()) {}  // the next packets as the cursor moves on
//   cds.edit();  cds.setText(1, "b");  cds.post(); // logged, not yet sent
//   cds.applyUpdates(0);                           // UPDATE [dbo].[t] SET ... WHERE [id] = 1
//
// Records are addressed two ways: the cursor (recNo() from 1, the current record's values,
// the edit buffer) and positions from 0 for reading any record without moving (valueAt(),
// displayTextAt(): what a view model reads while painting). recordCount() counts the records
// held; it grows as packets arrive, and canFetchMore()/fetchMore() let a model ask for the
// next packet as its view scrolls. A Bookmark names one record for as long as the set stays
// open: fetching, inserting and deleting other records move its position, not its identity.
//
// Listeners (RowSetListener) hear of every change to the records, the cursor and the state.
// disableControls() silences them while a loop moves the cursor; the last enableControls()
// tells them once that everything may have changed (rowSetReset).
//
// Changes: post() puts the edit buffer into the log (an UPDATE of the fields that differ, an
// INSERT of the fields given a value, a DELETE); applyUpdates() sends them in order as one
// atomic apply and calls the reconcile handler for each that failed; a failed change stays
// pending, so the user can correct it or give it up with cancelUpdates().
//
// Texts: text() is the value as text (copy, export), displayText() as shown (dates in the
// formats set), editText() as edited (a memo whole, a blob as the hex of its first 100
// bytes); setText() reads a typed text into the field's kind, an empty text being NULL for
// every kind but the strings.
#pragma once

#include "platform/dbx/rowchange.h"
#include "platform/dbx/rowfield.h"
#include "platform/dbx/rowsetprovider.h"
#include "platform/dbx/rowstore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>
#include <vector>

class RowSet;
class RowSetProvider;

enum class RowSetState { Inactive, Browse, Edit, Insert };
enum class RowStatus { Unchanged, Modified, Inserted };

using Bookmark = quint64; // 0: no record

class RowSetListener
{
public:
    virtual ~RowSetListener() = default;
    // Opened, closed, refreshed, changes cancelled or applied, controls enabled again:
    // read everything anew.
    virtual void rowSetReset(RowSet &) {}
    // count records fetched and added at the end, from position first.
    virtual void rowsAppended(RowSet &, int first, int count) {}
    virtual void rowInserted(RowSet &, int row) {}
    virtual void rowRemoved(RowSet &, int row) {}
    // A record's values or status changed (the edit buffer included).
    virtual void rowChanged(RowSet &, int row) {}
    virtual void currentChanged(RowSet &, int row) {}
    virtual void stateChanged(RowSet &) {}
    // The edit buffer is about to be posted (post(), or a move, an apply or an insert that
    // posts it): a control holding a typed text not yet written writes it now. Told also while
    // controls are disabled.
    virtual void updateRecord(RowSet &) {}
};

class RowSet : public QObject
{
    Q_OBJECT

public:
    explicit RowSet(QObject *parent = nullptr);
    ~RowSet() override;

    void setProvider(RowSetProvider *provider);
    RowSetProvider *provider() const { return m_provider.data(); }
    // Records fetched at the open and with each further packet; -1 (the default): all.
    int packetRecords() const { return m_packetRecords; }
    void setPacketRecords(int records) { m_packetRecords = records == 0 ? -1 : records; }

    void open();
    void close();
    bool active() const { return m_state != RowSetState::Inactive; }
    RowSetState state() const { return m_state; }
    // Asked to be, or the rows cannot be changed (see readOnlyReason()).
    bool readOnly() const;
    void setReadOnly(bool value) { m_readOnly = value; }
    QString readOnlyReason() const;
    bool canModify() const { return active() && !readOnly(); }

    // Fields.
    int fieldCount() const { return int(m_fields.size()); }
    const RowField &field(int index) const;
    int fieldIndex(const QString &name) const; // -1 when missing
    void setFieldReadOnly(int index, bool value);
    void setDisplayName(int index, const QString &name);
    // Date and time formats of displayText() and setText() (Qt's notation).
    void setDateTimeFormats(const QString &date, const QString &time);

    // Records.
    int recordCount() const { return int(m_order.size()); }
    bool isEmpty() const { return m_order.empty(); }
    bool allFetched() const { return m_allFetched; }
    // False also while a packet is being read: a view painted during the wait for the server
    // cannot start a second read.
    bool canFetchMore() const { return active() && !m_allFetched && !m_fetching; }
    bool fetching() const { return m_fetching; }
    int fetchMore(); // one packet; the records added
    void fetchAll();
    // Called between packets while fetching everything (last(), fetchAll()) with the count
    // held; false stops there (Escape), the rest staying to be fetched.
    void setFetchMonitor(std::function<bool(int)> monitor) { m_monitor = std::move(monitor); }

    // Cursor. Moving posts a changed edit buffer and cancels an unchanged one.
    int recNo() const { return m_current + 1; } // 0 when empty
    void setRecNo(int recNo);
    int currentRow() const { return m_current; }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void prior();
    void next();
    void last();
    int moveBy(int distance); // the distance moved

    // Bookmarks.
    Bookmark bookmark() const { return bookmarkOfRow(m_current); }
    Bookmark bookmarkOfRow(int row) const;
    bool bookmarkValid(Bookmark bookmark) const { return rowOfBookmark(bookmark) >= 0; }
    int rowOfBookmark(Bookmark bookmark) const; // -1 when the record is gone
    void gotoBookmark(Bookmark bookmark);       // throws for a record that is gone
    // Negative, 0 or positive as a stands before, at or after b; an invalid one first.
    int compareBookmarks(Bookmark a, Bookmark b) const;

    // The current record (the edit buffer while editing).
    QVariant value(int field) const;
    bool isNull(int field) const { return !value(field).isValid(); }
    QString text(int field) const;
    QString displayText(int field) const;
    QString editText(int field) const;
    // Puts the set into edit state when it browses; throws for a read-only field or set and
    // for a text the field's kind cannot read.
    void setValue(int field, const QVariant &value);
    void setText(int field, const QString &text);

    // Any record by position, without moving the cursor.
    QVariant valueAt(int row, int field) const;
    QString textAt(int row, int field) const;
    QString displayTextAt(int row, int field) const;
    QString editTextAt(int row, int field) const;
    RowStatus statusAt(int row) const;

    // Editing.
    void edit();
    void insert(); // a new record before the current one
    void append(); // a new record after the last one (everything is fetched first)
    void deleteRecord();
    void post();
    void cancel();
    bool modified() const { return m_bufferModified; }

    // Changes.
    int changeCount() const { return int(m_log.size()); }
    // Applies the pending changes; the number that failed. maxErrors as RowSetProvider.
    int applyUpdates(int maxErrors);
    void cancelUpdates();
    // Runs the query again, keeping the cursor's position; refused while changes pend.
    void refresh();
    void setReconcileHandler(std::function<void(const ReconcileError &)> handler)
    {
        m_reconcile = std::move(handler);
    }

    // Views.
    void disableControls() { ++m_disabled; }
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }
    void addListener(RowSetListener *listener);
    void removeListener(RowSetListener *listener);

    // Memory held by the records.
    qint64 memoryBytes() const;

private:
    struct Change
    {
        ChangeKind kind = ChangeKind::Modified;
        QVector<QVariant> values;
        QVector<bool> assigned;
        quint32 next = 0; // Deleted: the slot that followed it (all ones: none)
    };

    void checkActive() const;
    void checkBrowseMode();
    int fetchRows(int count);
    bool ensureRow(int row); // fetches until the row is held
    void moveTo(int row);
    int rowOfSlot(quint32 slot) const;
    QVector<QVariant> recordValues(int row) const;
    QVector<QVariant> originalValues(quint32 slot) const;
    QVariant cellAt(int row, int field) const;
    QVariant parseText(int field, const QString &text) const;
    QVariant coerce(int field, const QVariant &value) const;
    QString formatValue(const QVariant &v, const RowField &f, int purpose) const;
    QString formatAt(int row, int field, int purpose) const;
    void removeLogEntry(quint32 slot);
    void resetRows();
    template<typename F>
    void notify(F &&call);
    void notifyReset();
    void notifyUpdateRecord();

    QPointer<RowSetProvider> m_provider;
    int m_packetRecords = -1;
    bool m_readOnly = false;
    RowSetState m_state = RowSetState::Inactive;
    QVector<RowField> m_fields;
    QString m_dateFormat = QStringLiteral("yyyy/MM/dd");
    QString m_timeFormat = QStringLiteral("HH:mm:ss");

    RowStore m_store;
    std::vector<const char *> m_slots;      // a record's values as read; null: not yet applied
    std::vector<quint32> m_order;           // the slots of the records, in order
    mutable std::vector<qint32> m_rowOfSlot; // the reverse of m_order
    mutable bool m_rowsMoved = false;        // m_rowOfSlot needs a rebuild
    QHash<quint32, Change> m_changes;
    std::vector<quint32> m_log; // slots with a pending change, in the order of their changes
    bool m_allFetched = true;
    bool m_fetching = false;

    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    QVector<QVariant> m_buffer;
    QVector<bool> m_assigned;
    bool m_bufferModified = false;

    std::function<bool(int)> m_monitor;
    std::function<void(const ReconcileError &)> m_reconcile;
    int m_disabled = 0;
    bool m_missed = false; // a notification fell while controls were disabled
    QList<RowSetListener *> m_listeners;
};
