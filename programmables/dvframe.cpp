/*
 * Builds the actions shared by the library's windows and wraps their command handlers, so that a
 * failing command ends in a shown message.
 */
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

QAction *CreateAction(QObject *owner, const char *name, const QString &caption, const QString &hint,
                      int image)
{
    auto *action = new QAction(TfrmMain::imgMain(image), caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    // The hint "Open|Opens it" gives the tool tip "Open" and the status tip "Opens it". Without a
    // "|", the status tip is empty.
    action->setToolTip(hint.section(u'|', 0, 0));
    action->setStatusTip(hint.section(u'|', 1));
    return action;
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
