/*
 * Puts the constructors of the loader and comparison windows into the tool window table under
 * their class names; the loader receives the objects passed in the arguments, while the comparison
 * window ignores them.
 */
#include "register_datatools.h"

#include "fcomp.h"
#include "floader.h"

#include "mainwin/dvtoolwindows.h"

void RegisterDataToolsWindows()
{
    RegisterToolWindow(QStringLiteral("TfrmLoader"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmLoader::Open(browser, args.Objects);
                       });
    RegisterToolWindow(QStringLiteral("TfrmComp"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmComp::Create(browser);
                       });
}
