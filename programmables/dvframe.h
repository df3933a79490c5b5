// What the windows of this library share besides the window parts of TdvForm: their actions
// with the main image list's images and their hints, and the guard of their command handlers.
#pragma once

#include <QString>

#include <functional>

class QAction;
class QObject;

namespace dvframe {

// An action with the main image list's image and the hint "tool tip|status-bar text".
QAction *CreateAction(QObject *owner, const char *name, const QString &caption, const QString &hint,
                      int image);
// Runs a command: the silent abort ends it quietly, any other error is shown.
void Guarded(const std::function<void()> &work);
// Sets the action's handler, guarded.
void SetGuardedHandler(QAction *action, std::function<void()> handler);

} // namespace dvframe
