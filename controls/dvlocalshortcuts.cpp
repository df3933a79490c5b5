#include "dvlocalshortcuts.h"

#include "platform/userinput.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

TdvLocalShortcuts::TdvLocalShortcuts(QWidget *window, QList<QAction *> actions,
                                     std::function<bool(QWidget *focus)> owns)
    : QObject(window)
    , m_window(window)
    , m_owns(std::move(owns))
{
    for (QAction *action : actions) {
        // Qt matches such a shortcut only while its menu bar has the keyboard focus; the keys
        // are answered below.
        action->setShortcutContext(Qt::WidgetShortcut);
        m_actions << action;
    }
    if (!m_owns)
        m_owns = [this](QWidget *focus) {
            return m_window && (focus == m_window || m_window->isAncestorOf(focus));
        };
    QCoreApplication::instance()->installEventFilter(this);
}

TdvLocalShortcuts::~TdvLocalShortcuts()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

QAction *TdvLocalShortcuts::ActionOf(const QKeyEvent *event, QObject *receiver) const
{
    auto *focus = qobject_cast<QWidget *>(receiver);
    if (!focus || focus != QApplication::focusWidget() || !m_owns(focus))
        return nullptr;
    if (event->key() == Qt::Key_unknown || event->key() == 0)
        return nullptr;
    const QKeySequence key(event->keyCombination());
    for (const QPointer<QAction> &action : m_actions)
        if (action && action->isEnabled() && !action->shortcut().isEmpty()
            && action->shortcut().matches(key) == QKeySequence::ExactMatch)
            return action;
    return nullptr;
}

bool TdvLocalShortcuts::eventFilter(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    QAction *action = ActionOf(static_cast<QKeyEvent *>(event), receiver);
    if (!action)
        return false;
    if (type == QEvent::ShortcutOverride) {
        event->accept(); // the key press comes to the focused widget, and so here
        return true;
    }
    // While an operation holds the user's input back, the key waits for its turn.
    if (UserInputHeldBack())
        return false;
    action->trigger();
    return true;
}
