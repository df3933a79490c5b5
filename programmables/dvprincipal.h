// What the editors of security principals (roles, database users, logins, schemas) share: an
// MDI child of the main window with a command tool bar whose buttons show their captions
// (width 78 from the first show), a menu of its own in the main menu bar while it is active,
// its size under "GUI\" plus its key, and the "use" line of their scripts.
#pragma once

#include "mainwin/dvform.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

// Appends "use [database]" and "go" to the script by the rule of the "use" line: always
// outside script mode; in script mode by the script option Database (0 always, 1 only for a
// database other than the connection's, 2 and 3 never). Nothing for an empty database.
void AppendUseLine(const TdvForm *form, const QString &database, QStringList &lines);

// The bytes a script constructor writes: the lines joined by CR LF, each ended by CR LF.
void WriteScriptLines(QIODevice *stream, const QStringList &lines);

class TdvPrincipalForm : public TdvForm
{
    Q_OBJECT

public:
    // The layout key below "GUI\" ("ROLE", "USER", ...).
    const QString LayoutKey;

    void LoadLayout() override;
    void SaveLayout() override;

    // Enables the commands by the window's state; runs after every edit and on a short timer.
    virtual void UpdateActions() {}

protected:
    TdvPrincipalForm(QObject *owner, const QString &layoutKey);
    ~TdvPrincipalForm() override;

    // An action of the window: caption, hint (short and long) and image of the main image list.
    QAction *CreateAction(const char *name, const QString &caption, const QString &hint, int image);
    QToolBar *CreateCommandBar();
    QToolButton *AddCommandButton(QToolBar *bar, QAction *action);

    // Adds the window to the main window's MDI area at a designed client size; frees it there
    // again after a failed construction.
    void PlaceInMainWindow(int clientWidth, int clientHeight);
    void ShowInFront();
    void Discard();
    QWidget *Frame();

    // The window's menu in the main menu bar, visible while the window is active.
    void MergeMenu(QMenu *menu);

    void showEvent(QShowEvent *event) override;

    QList<QToolButton *> CommandButtons;

private:
    QPointer<QMenu> m_menu;
    QTimer *m_updateTimer = nullptr;
    bool m_shown = false;
};
