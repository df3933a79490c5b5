/*
 * Size conversions, formatting and list helpers for the storage windows. Page counts become
 * megabytes with integer arithmetic, typed megabytes become kilobytes, and byte counts are
 * formatted with a fixed English locale. The two list walkers take a snapshot of the selection and
 * report progress to the main window when it exists. They stop on a pending Escape and finish by
 * putting the object count back.
 */
#include "dvstorage.h"

#include "mainwin/fmain.h"

#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvapplication.h"
#include "core/dvescape.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"
#include "platform/exceptions.h"

#include <QLocale>
#include <QPainter>
#include <QRect>

#include <cmath>

QString PagesToMB(qint64 pages)
{
    // pages / 128 megabytes; in hundredths pages × 25 / 32, rounded half to even.
    const bool negative = pages < 0;
    // The magnitude is rounded and the sign put back afterwards, so -48 pages give "-0.38" just as
    // 48 give "0.38".
    const qint64 scaled = (negative ? -pages : pages) * 25;
    qint64 hundredths = scaled / 32;
    const qint64 rest = scaled % 32;
    // A rest of exactly 16 is a half. For 16 pages, 400/32 is 12 rest 16, kept at 12 because 12 is
    // even (0.12). For 48 pages it is 37 rest 16, raised to 38 (0.38).
    if (rest > 16 || (rest == 16 && hundredths % 2 == 1))
        ++hundredths;
    const double value = double(hundredths) / 100.0;
    return QString::number(negative ? -value : value, 'g', 15);
}

double NumberOfText(const QString &text)
{
    bool ok = false;
    // An empty or unreadable text gives 0 rather than an error.
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

QString MBToKB(const QString &megabytes)
{
    return QString::number(NumberOfText(megabytes) * 1024.0, 'g', 15);
}

TStorageUnit StorageUnitOf(const QString &caption)
{
    if (caption == QLatin1String("MB"))
        return TStorageUnit::MB;
    if (caption == QLatin1String("B"))
        return TStorageUnit::B;
    // Any caption other than "MB" and "B" falls back to kilobytes.
    return TStorageUnit::KB;
}

QString FormatStorageBytes(double bytes, TStorageUnit unit)
{
    // A fixed locale gives "," for thousands and "." for decimals on every system.
    static const QLocale numbers(QLocale::English, QLocale::UnitedStates);
    double value = bytes;
    int decimals = 1;
    switch (unit) {
    case TStorageUnit::MB:
        value /= 1048576.0;
        break;
    case TStorageUnit::KB:
        value /= 1024.0;
        break;
    case TStorageUnit::B:
        decimals = 0;
        break;
    }
    // 1536 bytes in KB give 1.5, written "1.5" and padded to "      1.5"; a longer text is not
    // cut.
    return numbers.toString(value, 'f', decimals).rightJustified(9, u' ');
}

void DrawUsageBar(QPainter &painter, const QRect &rect, int outer, int inner, int filled)
{
    painter.fillRect(rect.adjusted(0, outer, 0, -outer), QColor(Qt::magenta));
    if (filled > 0) {
        QRect bar = rect.adjusted(0, inner, 0, -inner);
        // The blue bar never runs past the rectangle's width.
        bar.setWidth(qMin(filled, rect.width()));
        painter.fillRect(bar, QColor(Qt::blue));
    }
}

void ForEachSelectedItem(TdvListView *list, const std::function<void(TdvListItem *item)> &step)
{
    TdvEscapeWatch watch;
    // The selection is taken once, so the walk covers only the items selected at its start.
    const QList<TdvListItem *> selection = list->SelectedInOrder();
    int number = 0;
    for (TdvListItem *item : selection) {
        if (EscapePressed())
            break;
        list->scrollToItem(item);
        if (frmMain)
            frmMain->ShowProgress(++number, int(selection.size()));
        step(item);
        item->setSelected(false);
    }
    if (frmMain)
        frmMain->ShowObjectCount();
}

void ShowScriptText(TdvMemo *memo, const QStringList &lines)
{
    memo->setText(lines.join(u'\n'));
    memo->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    memo->MoveCaret(0, 0);
}

bool DeleteSelectedInPasses(TdvListView *list,
                            const std::function<TDropResult(TdvListItem *item)> &drop)
{
    TdvEscapeWatch watch;
    // Whether exactly one item was selected is fixed before the first pass and decides the error
    // handling in every pass.
    const bool single = list->SelectedInOrder().size() == 1;
    int dropped = 0;
    int kept = 0;
    bool escaped = false;
    for (;;) {
        // Each pass works on a fresh snapshot, so items still selected after an error are tried
        // again.
        const QList<TdvListItem *> selection = list->SelectedInOrder();
        if (selection.isEmpty())
            break;
        int number = 0;
        for (TdvListItem *item : selection) {
            if (EscapePressed()) {
                escaped = true;
                break;
            }
            list->scrollToItem(item);
            if (frmMain)
                frmMain->ShowProgress(++number, int(selection.size()));
            try {
                if (drop(item) == TDropResult::Dropped) {
                    ++dropped;
                    delete item;
                } else {
                    ++kept;
                    item->setSelected(false);
                }
            } catch (const EAbort &) {
                // An abort passes straight through, without the closing message.
                throw;
            } catch (const std::exception &error) {
                // With several items selected and DelErr on, the error is swallowed and the item
                // stays selected for the next pass.
                if (single || !AppOption.DelErr) {
                    ShowExceptionMessage(error);
                    if (frmMain)
                        frmMain->ShowObjectCount();
                    return false;
                }
            }
        }
        const int remaining = int(list->SelectedInOrder().size());
        // A pass that changed nothing ends the run, so an item that always fails cannot loop
        // forever.
        if (escaped || remaining == 0 || remaining == int(selection.size()))
            break;
    }
    // Items still selected count as failed, including any left untried after Escape. With 5
    // selected, 3 dropped, 1 kept and 1 failing, the third message reports 3 and 2.
    const int failed = int(list->SelectedInOrder().size());
    if (dropped > 0 && failed == 0 && kept == 0)
        ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
    else if (dropped == 0)
        ShowMessageBox(QStringLiteral("オブジェクトは削除されませんでした。"), MB_ICONWARNING);
    else
        ShowMessageBox(QStringLiteral("%1 個のオブジェクトが削除されました。%2 個のオブジェクトは"
                                      "削除されませんでした。")
                           .arg(dropped)
                           .arg(failed + kept),
                       MB_ICONWARNING);
    if (frmMain)
        frmMain->ShowObjectCount();
    return true;
}
