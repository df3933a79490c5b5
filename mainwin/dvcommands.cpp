/*
 * Gives each action one child object named "dvCommandSlot" that holds a replaceable handler. The
 * action's triggered signal is connected once, when that slot is made, and calls whatever handler
 * is current then. Placeholders and SetCommandHandler share the same slot, so a later handler
 * replaces the placeholder's message without a second connection.
 */
#include "dvcommands.h"

#include "fmain.h"

#include "core/dvapplication.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

namespace {

// The one connection of an action to its handler; a later handler takes its place.
class TCommandSlot : public QObject
{
public:
    explicit TCommandSlot(QAction *action)
        : QObject(action)
    {
        setObjectName(QStringLiteral("dvCommandSlot"));
        connect(action, &QAction::triggered, this, [this, action] {
            if (handler)
                handler();
            else if (frmMain)
                frmMain->SetStatusText(NotAvailableText(action));
        });
    }

    std::function<void()> handler;
};

TCommandSlot *SlotOf(const QAction *action)
{
    // Only a direct child of the action counts.
    return action->findChild<TCommandSlot *>(QStringLiteral("dvCommandSlot"),
                                             Qt::FindDirectChildrenOnly);
}

} // namespace

void SetCommandHandler(QAction *action, std::function<void()> handler)
{
    TCommandSlot *slot = SlotOf(action);
    if (!slot)
        slot = new TCommandSlot(action);
    slot->handler = std::move(handler);
}

bool HasCommandHandler(const QAction *action)
{
    const TCommandSlot *slot = SlotOf(action);
    return slot && slot->handler;
}

std::function<void()> Guarded(std::function<void()> handler)
{
    return [handler = std::move(handler)] {
        try {
            handler();
        } catch (const std::exception &e) {
            ShowExceptionMessage(e);
        }
    };
}

void InstallCommandPlaceholders(const QList<QAction *> &actions)
{
    for (QAction *action : actions)
        if (action && !action->isSeparator() && !action->menu() && !SlotOf(action))
            new TCommandSlot(action);
}

QString NotAvailableText(const QAction *action)
{
    QString caption = action->text();
    // Removes an accelerator in parentheses, then any other ampersand and the dots: "ファイル(&F)..."
    // gives "ファイル".
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    caption.remove(accelerator);
    caption.remove(u'&');
    caption.remove(QStringLiteral("..."));
    return QStringLiteral("「%1」はまだ利用できません。").arg(caption.trimmed());
}
