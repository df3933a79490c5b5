/*
 * Fills the object list window's constructor tables at start-up. Each registration maps one or
 * more object type codes, or a tool window's class name, to a lambda that unpacks the args
 * structure and forwards its fields to the matching form's Create, CreateScript or Execute. Window
 * constructors return the new widget as QWidget*. Script constructors write into args.Stream and
 * return nothing. The sample sources and the matrix template are installed before any
 * registration.
 */
#include "register_programmables.h"

#include "fanalyze.h"
#include "fcomment.h"
#include "fexecprc.h"
#include "fgrant.h"
#include "fmatrix.h"
#include "flogin.h"
#include "frole.h"
#include "fsample.h"
#include "fschema.h"
#include "fsource.h"
#include "ftrigger.h"
#include "fuser.h"

#include "mainwin/dvtoolwindows.h"
#include "mainwin/dvwindowtable.h"

#include "core/dvobjtype.h"

void RegisterProgrammablesWindows()
{
    InstallSampleSources();
    InstallMatrixTemplate();

    // Type codes 51 and 52 share one source editor, and the code itself is passed on as
    // args.TypeCode.
    RegisterObjectWindow({51, 52},
                         [](TfrmObject *owner, const TObjectWindowArgs &args) -> QWidget * {
                             return TfrmSource::Create(owner, args.Page, args.TypeCode, args.Name,
                                                       args.Owner, args.Database);
                         });
    RegisterObjectScript({51, 52}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmSource::CreateScript(owner, args.NewName, args.NewOwner, args.Stream, args.TypeCode,
                                 args.Name, args.Owner, args.Database);
    });
    // A new trigger of a known table gets that table.
    RegisterObjectWindow({57}, [](TfrmObject *owner, const TObjectWindowArgs &args) -> QWidget * {
        // An empty args.Name means a new trigger, so args.TableName is passed as its table; for a
        // named trigger the table argument is an empty string.
        return TfrmTrigger::Create(owner, args.Name.isEmpty() ? args.TableName : QString(),
                                   args.Page, args.Name, args.Owner, args.Database);
    });
    RegisterObjectScript({57}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmTrigger::CreateScript(owner, args.NewName, args.NewOwner, args.Stream, args.Name,
                                  args.Owner, args.Database);
    });
    // Tool windows are keyed by a class name string instead of type codes; TfrmExecProc is the
    // only tool here that reads the object fields of its args.
    RegisterToolWindow(QStringLiteral("TfrmExecProc"),
                       [](TfrmObject *browser, const TToolWindowArgs &args) -> QWidget * {
                           return TfrmExecProc::Create(browser, args.TypeCode, args.Name,
                                                       args.Owner, args.Database);
                       });

    RegisterToolWindow(QStringLiteral("TfrmGrant"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmGrant::Create(browser);
                       });

    // The static_cast gives the lambda a QWidget* return type so it fits the window constructor
    // signature; the earlier lambdas use an explicit -> QWidget * for the same purpose.
    RegisterObjectWindow({otRole}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
        return static_cast<QWidget *>(
            TfrmRole::Create(owner, args.Page, args.Name, args.Owner, args.Database));
    });
    RegisterObjectScript({otRole}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmRole::CreateScript(owner, args.Stream, args.Name, args.Owner, args.Database);
    });
    RegisterObjectWindow({otUser, otUser2}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
        // The user form takes no owner argument: a user is identified by its name and database
        // only.
        return static_cast<QWidget *>(TfrmUser::Create(owner, args.Page, args.Name, args.Database));
    });
    RegisterObjectScript({otUser, otUser2}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmUser::CreateScript(owner, args.Stream, args.Name, args.Database);
    });
    RegisterObjectWindow(
        {otSchema, otSchema2, otSchema3}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
            return static_cast<QWidget *>(
                TfrmSchema::Create(owner, args.Page, args.Name, args.Owner, args.Database));
        });
    RegisterObjectScript(
        {otSchema, otSchema2, otSchema3}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
            TfrmSchema::CreateScript(owner, args.Stream, args.Name, args.Owner, args.Database);
        });
    // A login's window opens from the principals list; script output reaches its script here.
    RegisterObjectScript({otLogin2, otLogin}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        // Only the stream and the name reach the login script, because logins are server-level and
        // have no owner or database.
        TfrmLogin::CreateScript(owner, args.Stream, args.Name);
    });

    // The tools over the selection of an object list window.
    RegisterToolWindow(QStringLiteral("TfrmComment"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmComment::Create(browser);
                       });
    RegisterToolWindow(QStringLiteral("TfrmMatrix"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           return TfrmMatrix::Create(browser);
                       });
    RegisterToolWindow(QStringLiteral("TfrmAnalyze"),
                       [](TfrmObject *browser, const TToolWindowArgs &) -> QWidget * {
                           // TfrmAnalyze::Execute is called instead of a Create, and nullptr is
                           // returned, so this tool entry yields no window widget.
                           TfrmAnalyze::Execute(browser);
                           return nullptr;
                       });
}
