#include "register_sqltools.h"

#include "ffield.h"
#include "findexadviser.h"
#include "fsql.h"

#include "mainwin/dvtoolwindows.h"

void RegisterSqlToolsWindows()
{
    // A new SQL window on the object list window's connection. Callers that run a text in it
    // put the text into its editor "txtSQL" and invoke its "actExecExecute".
    RegisterToolWindow(QStringLiteral("TfrmSQL"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmSQL::Create(browser);
                       });
    // A new index adviser on the object list window's connection. The statement capture puts
    // a statement into its editor "txtSQL" and invokes its "actExecExecute".
    RegisterToolWindow(QStringLiteral("TfrmIndexAdviser"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmIndexAdviser::Create(browser);
                       });
    // The table and column browser of the object list window (one per connection), at the
    // database, owner and table (Name) given.
    RegisterToolWindow(QStringLiteral("TfrmField"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmField::ShowForm(browser, args.Database, args.Owner,
                                                      args.Name);
                       });
}
