// The base of the windows that live as MDI children of the main window with a command tool bar
// and a menu of their own (definition, security and administration windows): the place and
// size of their frame (the size kept under a "GUI\" key), showing in front or discarding a
// window whose opening failed, their menu merged into the main menu while they are active, and
// the command tool bar whose buttons show their captions (width 78 from the first show).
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
    // The command tool bar (captions beside the images) and its buttons, for an action or
    // with a caption, hint and image of their own.
    QToolBar *CreateCommandBar();
    QToolButton *AddCommandButton(QToolBar *bar, const char *name, QAction *action);
    QToolButton *AddCommandButton(QToolBar *bar, const char *name, const QString &caption,
                                  const QString &hint, int image);

    // Adds the window to the main window's MDI area, sized to the designed client size.
    void PlaceInMainWindow(int clientWidth, int clientHeight);
    // Shows the window in front, moved into the work space.
    void ShowInFront();
    // Frees a window whose opening failed, with its frame.
    void Discard();
    // The window's frame (the MDI sub-window) or the window itself.
    QWidget *Frame();
    // "Width" and "Height" of the open layout key, only in the normal window state.
    void LoadFrameSize();
    void SaveFrameSize();
    static QString LayoutKey(const QString &key);
    // The frame size alone under "GUI\" + key.
    void LoadFrameLayout(const QString &key);
    void SaveFrameLayout(const QString &key);

    // The window's menu in the main menu bar, visible while the window is active.
    void MergeMenu(QMenu *menu);

    // The command buttons take the width 78 at the first show.
    QList<QToolButton *> CommandButtons;
    void showEvent(QShowEvent *event) override;
    // Runs once, at the first show, when the window has its size.
    virtual void FirstShow() {}

private:
    QPointer<QMenu> m_menu;
    bool m_shown = false;
};
