/*
 * Turns a stored font name and size into a fixed-pitch font, and keeps one process-wide list of
 * display appliers. ApplyDisplaySettings tries the registered appliers in order, then its own
 * cases for text editors and table widgets.
 */
#include "dvdisplay.h"

#include "core/dveditoroption.h"
#include "core/dvoptions.h"

#include <QFontDatabase>
#include <QList>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextEdit>

namespace {

QList<TDisplayApplier> &Appliers()
{
    // The function-local static is built on first use, so an applier registered from any
    // constructor finds the list ready.
    static QList<TDisplayApplier> appliers;
    return appliers;
}

constexpr int kDefaultSize = 10;
const char *const kFallbackFamily = "Noto Sans Mono CJK JP";

} // namespace

QFont DisplayFont(const QString &name, int size)
{
    // An empty name and a family that is not installed both fall back to the fixed fallback
    // family.
    const QString family = !name.isEmpty() && QFontDatabase::hasFamily(name)
                               ? name
                               : QString::fromLatin1(kFallbackFamily);
    // A size of 0 or a negative size gives kDefaultSize. For example, DisplayFont(name, 0) is a
    // 10-point font.
    QFont font(family, size >= 1 ? size : kDefaultSize);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QFont EditorDisplayFont()
{
    return DisplayFont(EditorOption.FontName, EditorOption.FontSize);
}

QFont DataDisplayFont()
{
    return DisplayFont(AppOption.DataFontName, AppOption.DataFontSize);
}

void RegisterDisplayApplier(TDisplayApplier applier)
{
    Appliers().append(std::move(applier));
}

void ApplyDisplaySettings(QWidget *control)
{
    if (!control)
        return;
    // The first applier that returns true ends the call. A control that no applier handles and no
    // built-in case matches is left unchanged.
    for (const TDisplayApplier &applier : Appliers())
        if (applier(control))
            return;
    if (qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QTextEdit *>(control)) {
        control->setFont(EditorDisplayFont());
        return;
    }
    if (qobject_cast<QTableWidget *>(control)) {
        control->setFont(DataDisplayFont());
        return;
    }
}
