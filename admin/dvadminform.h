// What the administration windows share as MDI children of the main window: the place and
// size of their frame (the size kept under a "GUI\" key), showing in front or discarding a
// window whose opening failed, their menu merged into the main menu while they are active,
// and the command tool bar with its buttons (width 78 from the first show), labelled boxes,
// actions and queries.
#pragma once

#include "mainwin/dvform.h"

#include <QList>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TdvSQLQuery;

class TdvAdminForm : public TdvForm
{
    Q_OBJECT

protected:
    explicit TdvAdminForm(QObject *owner);
    ~TdvAdminForm() override;

    // Controls: the command tool bar (captions beside the images), its buttons (width 78 at
    // the first show), a label before a box, an action with its hint, a query of the window.
    QToolBar *CreateCommandBar();
    QToolButton *AddCommandButton(QToolBar *bar, const char *name, QAction *action);
    QToolButton *AddCommandButton(QToolBar *bar, const char *name, const QString &caption,
                                  const QString &hint, int image);
    static QWidget *LabelledBox(QWidget *parent, const QString &caption, QWidget *box);
    QAction *CreateAction(const char *name, const QString &caption, const QString &hint, int image);
    TdvSQLQuery *CreateQuery(const char *name);

    // Adds the window to the main window's MDI area, sized to the designed client size.
    void PlaceInMainWindow(int clientWidth, int clientHeight);
    // Shows the window in front, moved into the work space.
    void ShowInFront();
    // Frees a window whose opening failed (with its frame).
    void Discard();
    // The window's frame (the MDI sub-window) or the window itself.
    QWidget *Frame();
    // "Width" and "Height" of the open layout key, only in the normal window state.
    void LoadFrameSize();
    void SaveFrameSize();
    static QString LayoutKey(const QString &key);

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
