// What the filegroup and file window and the storage space list share: the file sizes of the
// catalog (pages of 8,192 bytes) in megabytes and in the list's units, the usage bars, the unit
// of work around statements that must run outside a transaction, and the deletion of the
// selected items of a list in passes.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QPainter;
class QRect;
class TdvListItem;
class TdvListView;
class TdvMemo;
class TdvSQLConnection;

// Pages in megabytes: pages × 8192 / 1048576 rounded to two decimals (half to even), written
// with the general format ("20", "2.5", "0.01").
QString PagesToMB(qint64 pages);
// Megabytes as typed in a grid as kilobytes, with the general format: "2.5" → "2560". An empty
// or unreadable text counts as 0.
QString MBToKB(const QString &megabytes);
// The number of a text, 0 when it is none.
double NumberOfText(const QString &text);

// The units of the storage space list.
enum class TStorageUnit { MB, KB, B };
TStorageUnit StorageUnitOf(const QString &caption);
// Bytes in a unit, as Format("%9.1n") or ("%9.0n") writes them: thousands separators, one
// decimal for MB and KB, none for B, blanks on the left up to nine characters.
QString FormatStorageBytes(double bytes, TStorageUnit unit);

// The usage bar: a fuchsia bar over the rectangle less `outer` pixels at top and bottom, and a
// blue bar less `inner` pixels from the left edge for `filled` pixels (none when 0 or less).
void DrawUsageBar(QPainter &painter, const QRect &rect, int outer, int inner, int filled);

// For each selected item of a list, in list order, until Escape is pending: made visible, the
// progress with the item number and the count, `step`, and the item deselected. Then the object
// count returns to the status bar. Errors of a step end the walk and propagate.
void ForEachSelectedItem(TdvListView *list, const std::function<void(TdvListItem *item)> &step);

// A generated script into an editor: the lines, no undo history, the caret at the top.
void ShowScriptText(TdvMemo *memo, const QStringList &lines);

// What a drop of one list item did.
enum class TDropResult {
    Dropped, // the object is gone: the item leaves the list
    Kept,    // there is no statement for the object: the item stays, deselected
};

// Deletes the selected items of a list in passes, after the caller's question. For each selected
// item until Escape is pending: made visible, the progress with the item number and the count,
// then `drop`. An error leaves the item selected in the list; with one item selected or the
// option DelErr off it is shown and the run ends there (false, no closing message); otherwise
// the run goes on. A pass that ends with items still selected, fewer than at its start, is
// followed by a pass over them. At the end the outcome is reported: "オブジェクトが削除されま
// した。" only when every item tried was dropped, the counts when some failed or were kept, and
// that nothing was deleted when nothing was; true. The object count returns to the status bar.
bool DeleteSelectedInPasses(TdvListView *list,
                            const std::function<TDropResult(TdvListItem *item)> &drop);
