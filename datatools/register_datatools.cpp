#include "register_datatools.h"

#include "dvdatagenfile.h"
#include "fcomp.h"
#include "fdatagenerate.h"
#include "floader.h"

#include "mainwin/dvtoolwindows.h"

void RegisterDataToolsWindows()
{
    InstallDataGenWordFiles();
    RegisterToolWindow(QStringLiteral("TfrmLoader"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmLoader::Open(browser, args.Objects);
                       });
    // Modal: the opener returns when the window has closed.
    RegisterToolWindow(QStringLiteral("TfrmDataGenerate"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           TfrmDataGenerate::Execute(browser, args.Database, args.Name,
                                                     args.Owner);
                           return nullptr;
                       });
    RegisterToolWindow(QStringLiteral("TfrmComp"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmComp::Create(browser);
                       });
}
