#include "register_sqltools.h"

#include "fexecscript.h"
#include "ffield.h"
#include "findexadviser.h"
#include "fsql.h"
#include "ftemplate.h"
#include "fsqlcatch.h"
#include "fsqlcrud.h"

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
    // A new script file runner on the object list window's connection.
    RegisterToolWindow(QStringLiteral("TfrmExecScript"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmExecScript::ShowForm(browser);
                       });
    // A new SQL reference window (it needs no connection) searching for the text given.
    RegisterToolWindow(QStringLiteral("TfrmTemplate"),
                       [](TfrmObject *, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmTemplate::ShowForm(args.Text);
                       });
    // The statement capture of the object list window's connection (one per connection).
    RegisterToolWindow(QStringLiteral("TfrmSQLCatch"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmSQLCatch::Create(browser);
                       });
    // The table access matrix of the object list window's connection (one per connection).
    RegisterToolWindow(QStringLiteral("TfrmSQLCRUD"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmSQLCRUD::Create(browser);
                       });
}
