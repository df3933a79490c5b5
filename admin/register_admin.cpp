#include "register_admin.h"

#include "flock.h"
#include "fsession.h"

#include "mainwin/dvtoolwindows.h"

void RegisterAdminWindows()
{
    RegisterToolWindow(QStringLiteral("TfrmSession"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmSession::Create(browser, args.Database);
                       });
    RegisterToolWindow(QStringLiteral("TfrmLock"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmLock::Create(browser, args.Database);
                       });
}
