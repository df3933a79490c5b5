/*
 * Each tool window is looked up by its class name and each object window or script by a type code.
 * Every entry is a lambda that receives the object list window and an argument bundle, and passes
 * on only the fields its form's factory takes. One lambda may cover several type codes, so the
 * form gets the same arguments whatever the code. Nothing is opened here; the tables are only
 * filled.
 */
#include "register_admin.h"

#include "fattach.h"
#include "fbackup.h"
#include "fdb.h"
#include "fdblist.h"
#include "fjob.h"
#include "fjobhistory.h"
#include "fjoblist.h"
#include "fjobschedule.h"
#include "flock.h"
#include "frestore.h"
#include "fsession.h"
#include "fstorage.h"
#include "ftbs.h"
#include "fusrlist.h"

#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwindowtable.h"

// Must run before any of these windows is asked for; main calls it before the application object
// and the main window exist.
void RegisterAdminWindows()
{
    // Session, Lock, Backup, Storage and UserList get the database from the arguments; Restore,
    // Attach and DbList ignore the arguments entirely.
    RegisterToolWindow(QStringLiteral("TfrmSession"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmSession::Create(browser, args.Database);
                       });
    RegisterToolWindow(QStringLiteral("TfrmLock"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmLock::Create(browser, args.Database);
                       });
    RegisterToolWindow(QStringLiteral("TfrmBackup"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           // Backup, Restore and Attach go through Execute rather than Create; the
                           // widget Execute returns is what the table hands back.
                           return TfrmBackup::Execute(browser, args.Database);
                       });
    RegisterToolWindow(QStringLiteral("TfrmRestore"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmRestore::Execute(browser);
                       });
    RegisterToolWindow(QStringLiteral("TfrmAttach"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmAttach::Execute(browser);
                       });
    RegisterToolWindow(QStringLiteral("TfrmDbList"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmDbList::Create(browser);
                       });
    RegisterToolWindow(QStringLiteral("TfrmUserList"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmUserList::Create(browser, args.Database);
                       });
    // A database, the connection's own database and an offline database open one window.
    RegisterObjectWindow({1, 116, 118},
                         [](TfrmObject *browser, const TObjectWindowArgs &args) -> QWidget * {
                             return Tfrmdb::Create(browser, args.Page, args.Owner, args.Name);
                         });
    RegisterObjectScript({1, 116, 118}, [](TfrmObject *browser, const TObjectScriptArgs &args) {
        // Argument order differs from the window: CreateScript takes the name before the owner,
        // while Create at the line above takes the owner before the name. Swapping them when
        // editing would still compile, since both are QString.
        Tfrmdb::CreateScript(browser, args.Stream, args.Name, args.Owner);
    });
    RegisterObjectWindow({97}, [](TfrmObject *browser, const TObjectWindowArgs &args) -> QWidget * {
        // A job opens by name alone; the page and owner in the arguments are not used.
        return TfrmJob::Create(browser, args.Name);
    });
    RegisterObjectScript({97}, [](TfrmObject *browser, const TObjectScriptArgs &args) {
        TfrmJob::CreateScript(browser, args.Stream, args.Name);
    });
    RegisterToolWindow(QStringLiteral("TfrmJobList"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmJobList::Create(browser);
                       });
    RegisterToolWindow(QStringLiteral("TfrmJobHistory"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmJobHistory::Create(browser);
                       });
    // A schedule opens by its name with its id as the owner (no id: a new schedule); its script
    // is written by the id.
    RegisterObjectWindow({117}, [](TfrmObject *browser, const TObjectWindowArgs &args) -> QWidget * {
        // Create takes the name first and the owner (the id) second.
        return Tfrmjobschedule::Create(browser, args.Name, args.Owner);
    });
    RegisterObjectScript({117}, [](TfrmObject *browser, const TObjectScriptArgs &args) {
        Tfrmjobschedule::CreateScript(browser, args.Stream, args.Name);
    });
    RegisterToolWindow(QStringLiteral("TfrmStorage"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmStorage::Create(browser, args.Database);
                       });
    // Filegroups open from the object list; files and filegroups write their scripts.
    RegisterObjectWindow({69}, [](TfrmObject *browser, const TObjectWindowArgs &args) -> QWidget * {
        // The window arguments carry no type code here, so 69 is passed as a literal and this
        // window opens only for that code.
        return TfrmTBS::Create(browser, args.Page, 69, args.Name, args.Database);
    });
    RegisterObjectScript({69, 71}, [](TfrmObject *browser, const TObjectScriptArgs &args) {
        // One lambda serves both 69 and 71, so TfrmTBS::CreateScript tells them apart by
        // args.TypeCode.
        TfrmTBS::CreateScript(browser, args.Stream, args.TypeCode, args.Name, args.Database);
    });
}
