#include "dvframe.h"

#include "mainwin/dvcommands.h"
#include "mainwin/fmain.h"

#include "core/dvapplication.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace dvframe {

void PlaceInMainWindow(QWidget *window, int clientWidth, int clientHeight)
{
    if (!frmMain) {
        window->resize(clientWidth, clientHeight);
        return;
    }
    QMdiSubWindow *frame = frmMain->AddMdiChild(window);
    QStyle *style = frame->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    frame->resize(clientWidth + 2 * border, clientHeight + title + border);
}

QWidget *Frame(QWidget *window)
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return frame;
    return window;
}

QString LayoutKey(const QString &key)
{
    return QStringLiteral("\\Software\\Korvane\\DVSR\\GUI\\") + key;
}

void LoadFrameSize(QWidget *window, const QString &key)
{
    QWidget *frame = Frame(window);
    if (frame->isMaximized() || frame->isMinimized())
        return;
    if (!AppRegistry->OpenKey(LayoutKey(key), true))
        return;
    const int width = AppRegistry->ReadIntegerDef(QStringLiteral("Width"), frame->width());
    const int height = AppRegistry->ReadIntegerDef(QStringLiteral("Height"), frame->height());
    AppRegistry->CloseKey();
    frame->resize(width, height);
}

void SaveFrameSize(QWidget *window, const QString &key)
{
    QWidget *frame = Frame(window);
    if (frame->isMaximized() || frame->isMinimized())
        return;
    if (!AppRegistry->OpenKey(LayoutKey(key), true))
        return;
    AppRegistry->WriteInteger(QStringLiteral("Width"), frame->width());
    AppRegistry->WriteInteger(QStringLiteral("Height"), frame->height());
    AppRegistry->CloseKey();
}

void ShowInFront(QWidget *window)
{
    if (frmMain)
        frmMain->ShowMdiChild(window);
    else
        window->show();
}

void Discard(QWidget *window)
{
    delete Frame(window);
}

void MergeMenu(QWidget *window, QMenu *menu)
{
    if (!frmMain)
        return;
    QMenuBar *bar = frmMain->menuBar();
    QAction *before = nullptr;
    if (auto *view = bar->findChild<QMenu *>(QStringLiteral("mnuView")))
        before = view->menuAction();
    bar->insertMenu(before, menu);
    menu->menuAction()->setVisible(false);
    QObject::connect(frmMain->mdiArea, &QMdiArea::subWindowActivated, menu,
                     [window, menu](QMdiSubWindow *frame) {
                         menu->menuAction()->setVisible(frame && frame->widget() == window);
                     });
}

QAction *CreateAction(QObject *owner, const char *name, const QString &caption,
                      const QString &hint, int image)
{
    auto *action = new QAction(TfrmMain::imgMain(image), caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint.section(u'|', 0, 0));
    action->setStatusTip(hint.section(u'|', 1));
    return action;
}

QToolButton *AddCommandButton(QToolBar *bar, const char *name, QAction *action)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

void Guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowExceptionMessage(e);
    }
}

void SetGuardedHandler(QAction *action, std::function<void()> handler)
{
    SetCommandHandler(action, [handler = std::move(handler)] { Guarded(handler); });
}

} // namespace dvframe
