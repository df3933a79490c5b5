// What the tool windows owned by the main window share (the administration lists, the
// monitors, the bulk copy front end): a connection combo of their own over the main window's
// connection captions, with its broadcast rule; the captions; the window's place, size and menu
// in the main window; the command tool bar.
#pragma once

#include "mainwin/dvform.h"

#include <QList>
#include <QPointer>
#include <QString>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;
class TdvSQLQuery;

class TdvToolForm : public TdvForm
{
    Q_OBJECT

public:
    // The connection caption of an object list window: user, " @ ", server, "." and database,
    // each trimmed.
    static QString ConnectionCaption(const TfrmObject *browser);

protected:
    // Owned by the main window.
    TdvToolForm();
    ~TdvToolForm() override;

    // The combo takes the main window's connection entries (caption and object list window)
    // and selects the entry of `preferred` (or else the first with `caption`).
    static void FillConnections(QComboBox *combo, const QString &caption,
                                const TfrmObject *preferred = nullptr);
    static TfrmObject *SelectedConnection(const QComboBox *combo);
    // The connection broadcast: the entries are taken again and the shown caption selected
    // again; without it (or without any connection) the window closes (false). A window whose
    // object list window has left the main combo is bound to the entry that has its caption.
    bool RefreshConnections(QComboBox *combo);
    // Caption: prefix + the connection caption with database; task bar: without it.
    void SetCaptions(const QString &prefix);

    // Controls: the command tool bar (captions beside the images), its buttons (width 78 at
    // the first show), a label before a combo box, a query of the window.
    QToolBar *CreateCommandBar();
    QToolButton *AddCommandButton(QToolBar *bar, const char *name, QAction *action);
    QToolButton *AddCommandButton(QToolBar *bar, const char *name, const QString &caption,
                                  const QString &hint, int image);
    static QWidget *LabelledBox(QWidget *parent, const QString &caption, QComboBox *combo);
    TdvSQLQuery *CreateQuery(const char *name);

    // Adds the window to the main window's MDI area, sized to the designed client size.
    void PlaceInMainWindow(int clientWidth, int clientHeight);
    // Shows the window in front, or, after a failed creation, frees it.
    void ShowInFront();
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
