// The user's input while a long operation runs on the user-interface thread. The operation
// keeps the windows painted by processing events; what the user does meanwhile is held back
// and never acts in the middle of the operation:
// - key presses and releases, the text of the input method and the shortcuts the keys make are
//   kept and delivered in order when the outermost operation has ended;
// - Escape is the operation's own (it cancels) and is not delivered;
// - mouse clicks are dropped with a beep: the control they aimed at may be one the operation
//   disabled; wheel turns, drags, context menus, touches and drops are dropped too; the
//   release of a button pressed before the operation comes after it;
// - a window's close button waits until the operation has ended.
#pragma once

#include <functional>

class QObject;

// Marks a long operation (operations nest). Input held back meanwhile is delivered when the
// outermost one ends.
void BeginUserInputHold();
void EndUserInputHold();

// True when an Escape was taken (by any filter) since the outermost operation began: a loop
// whose statement Escape cancelled stops as if it had seen the Escape itself.
bool EscapeTakenInOperation();

// True while a filter holds the user's input back (an operation is processing events).
bool UserInputHeldBack();

// While it lives, the events processed on the user-interface thread are filtered as above; an
// Escape key press calls onEscape with the object it was sent to. It also marks an operation.
class UserInputFilter
{
public:
    explicit UserInputFilter(std::function<void(QObject *receiver)> onEscape);
    ~UserInputFilter();
    UserInputFilter(const UserInputFilter &) = delete;
    UserInputFilter &operator=(const UserInputFilter &) = delete;

private:
    std::function<void(QObject *)> m_previous;
};
