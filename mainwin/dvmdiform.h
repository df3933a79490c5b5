// The base of the windows that live as MDI children of the main window with a command tool bar
// and a menu of their own (definition and administration windows): the place and size of their
// frame (the size kept under a "GUI\" key), showing in front or discarding a window whose
// opening failed, their menu merged into the main menu while they are active, and the command
// tool bar whose buttons show their captions (width 78 from the first show).
#pragma once

#include "dvform.h"

#include <QList>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

class TdvMdiForm : public TdvForm
{
    Q_OBJECT

protected:
    explicit TdvMdiForm(QObject *owner);
    ~TdvMdiForm() override;

    // An action of the window: caption, hint (short and long) and image of the main image list.
    QAction *CreateAction(const char *name, const QString &caption, const QString &hint, int image);
    // The command tool bar (captions beside the images) and a button for an action.
    QToolBar *CreateCommandBar();
    QToolButton *AddCommandButton(QToolBar *bar, QAction *action);

    // Adds the window to the main window's MDI area at a designed client size.
    void PlaceInMainWindow(int clientWidth, int clientHeight);
    // Shows the window in front, moved into the work space.
    void ShowInFront();
    // Frees a window whose opening failed, with its frame.
    void Discard();
    // The window's frame (the MDI sub-window) or the window itself.
    QWidget *Frame();
    // "Width" and "Height" under "GUI\" + key, read and written in the normal window state only.
    void LoadFrameLayout(const QString &key);
    void SaveFrameLayout(const QString &key);

    // The window's menu in the main menu bar, visible while the window is active.
    void MergeMenu(QMenu *menu);

    void showEvent(QShowEvent *event) override;
    // Runs once, at the first show, when the window has its size.
    virtual void FirstShow() {}

    QList<QToolButton *> CommandButtons;

private:
    QPointer<QMenu> m_menu;
    bool m_shown = false;
};
