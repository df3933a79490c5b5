// What the windows of this library share as MDI children of the main window: their place and
// frame size (kept under "GUI\" + key), showing in front or freeing a window whose opening
// failed, the window's menu in the main menu bar while it is active, its actions with their
// hints, the command buttons of its tool bar and the guard of its command handlers.
#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QToolBar;
class QToolButton;
class QWidget;

namespace dvframe {

// Adds the window to the main window's MDI area with the designed client size.
void PlaceInMainWindow(QWidget *window, int clientWidth, int clientHeight);
// The window's frame (its MDI sub-window) or the window itself.
QWidget *Frame(QWidget *window);
// "Width" and "Height" under "GUI\" + key, read and written only in the normal window state;
// a missing value keeps the current size.
void LoadFrameSize(QWidget *window, const QString &key);
void SaveFrameSize(QWidget *window, const QString &key);
// The registry path of a window's key.
QString LayoutKey(const QString &key);
void ShowInFront(QWidget *window);
// Frees a window with its frame.
void Discard(QWidget *window);
// The menu shows in the main menu bar (before the view menu) while the window is active; the
// caller frees it with the window.
void MergeMenu(QWidget *window, QMenu *menu);

// An action with the main image list's image and the hint "tool tip|status-bar text".
QAction *CreateAction(QObject *owner, const char *name, const QString &caption,
                      const QString &hint, int image);
// A command button of the tool bar (caption beside its image).
QToolButton *AddCommandButton(QToolBar *bar, const char *name, QAction *action);
// Runs a command: the silent abort ends it quietly, any other error is shown.
void Guarded(const std::function<void()> &work);
// Sets the action's handler, guarded.
void SetGuardedHandler(QAction *action, std::function<void()> handler);

} // namespace dvframe
