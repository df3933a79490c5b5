#include "dvescape.h"
#include "platform/userinput.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace {

int watchDepth = 0;
bool polling = false;
bool seen = false;

// An Escape counts when it is aimed at the active window.
bool inActiveWindow(QObject *receiver)
{
    if (auto *widget = qobject_cast<QWidget *>(receiver))
        return widget->window() == QApplication::activeWindow();
    if (auto *window = qobject_cast<QWindow *>(receiver))
        return window == QGuiApplication::focusWindow();
    return false;
}

} // namespace

void BeginEscapeWatch()
{
    if (watchDepth++ == 0)
        seen = false;
    // What the user types during the operation arrives when it has ended.
    BeginUserInputHold();
}

void EndEscapeWatch()
{
    if (watchDepth == 0)
        return;
    if (--watchDepth == 0)
        seen = false;
    EndUserInputHold();
}

bool EscapePressed()
{
    if (watchDepth == 0)
        seen = false;
    if (QCoreApplication::instance() && !polling) {
        polling = true;
        {
            UserInputFilter filter([](QObject *receiver) {
                if (inActiveWindow(receiver))
                    seen = true;
            });
            QCoreApplication::processEvents();
        }
        polling = false;
    }
    // An Escape that cancelled a statement of the operation stops the operation too.
    if (watchDepth > 0 && EscapeTakenInOperation())
        seen = true;
    return seen;
}
