#include "platform/userinput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The user's input that an operation holds back or drops.
bool IsHeldBackUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

struct HeldEvent
{
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

// The application-wide filter of the operations' event loops and their held input.
class InputHold : public QObject
{
public:
    int operations = 0; // open operations (BeginUserInputHold and filters)
    int filters = 0;    // filters alive
    std::function<void(QObject *)> onEscape;
    std::vector<HeldEvent> held;
    bool escapeDown = false;         // an Escape press was taken; its release is dropped
    bool escapeTaken = false;        // since the outermost operation began
    Qt::MouseButtons droppedButtons; // presses dropped whose releases are still to come

    void deliver()
    {
        std::vector<HeldEvent> events = std::move(held);
        held.clear();
        for (HeldEvent &h : events)
            if (h.receiver)
                QCoreApplication::postEvent(h.receiver, h.event.release());
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (filters == 0)
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Escape reaches the operation as a key press, whatever shortcut it could make;
            // other keys ask the focus widget as usual whether it takes them itself.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                escapeDown = true;
                escapeTaken = true;
                if (onEscape)
                    onEscape(receiver);
                return true;
            }
            hold(receiver, event);
            return true;
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && escapeDown) {
                escapeDown = false;
                return true;
            }
            hold(receiver, event);
            return true;
        case QEvent::Shortcut:
        case QEvent::InputMethod:
            hold(receiver, event);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Once per click: a press reaches the window first, then its widget.
            if (receiver->isWindowType()) {
                QApplication::beep();
                droppedButtons |= static_cast<QMouseEvent *>(event)->button();
            }
            return true;
        case QEvent::MouseButtonRelease: {
            // The release of a press that was dropped goes with it; the release of a press
            // made before the operation comes after it, so that the widget that took the
            // press (and holds the mouse until the release) gets it.
            const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
            if (droppedButtons & button) {
                if (receiver->isWindowType())
                    droppedButtons &= ~button;
                return true;
            }
            if (receiver->isWindowType())
                hold(receiver, event);
            return true;
        }
        case QEvent::MouseMove:
            // Moves with a button down would drag in the middle of the operation.
            return static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
        case QEvent::Close:
            return event->spontaneous();
        default:
            return IsHeldBackUserInput(event->type());
        }
    }

private:
    void hold(QObject *receiver, const QEvent *event)
    {
        held.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone())});
    }
};

InputHold *inputHold()
{
    // Lives as long as the application object; made again for a later one.
    static QPointer<InputHold> instance;
    static InputHold orphan; // used while there is no application object
    if (!QCoreApplication::instance())
        return &orphan;
    if (!instance) {
        instance = new InputHold;
        instance->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(instance);
    }
    return instance;
}

} // namespace

void BeginUserInputHold()
{
    InputHold *hold = inputHold();
    if (hold->operations++ == 0)
        hold->escapeTaken = false;
}

void EndUserInputHold()
{
    InputHold *hold = inputHold();
    if (hold->operations > 0 && --hold->operations == 0) {
        hold->escapeTaken = false;
        hold->deliver();
    }
}

bool UserInputHeldBack()
{
    return inputHold()->filters > 0;
}

bool EscapeTakenInOperation()
{
    return inputHold()->escapeTaken;
}

UserInputFilter::UserInputFilter(std::function<void(QObject *receiver)> onEscape)
{
    InputHold *hold = inputHold();
    BeginUserInputHold();
    ++hold->filters;
    m_previous = std::exchange(hold->onEscape, std::move(onEscape));
}

UserInputFilter::~UserInputFilter()
{
    InputHold *hold = inputHold();
    hold->onEscape = std::move(m_previous);
    --hold->filters;
    EndUserInputHold();
}
