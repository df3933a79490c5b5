#include "register_admin.h"

#include "fjob.h"
#include "flock.h"
#include "fsession.h"

#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwindowtable.h"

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
    RegisterObjectWindow({97}, [](TfrmObject *owner, const TObjectWindowArgs &args) -> QWidget * {
        return TfrmJob::Create(owner, args.Name);
    });
    RegisterObjectScript({97}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmJob::CreateScript(owner, args.Stream, args.Name);
    });
}
