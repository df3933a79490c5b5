#include "register_programmables.h"

#include "flogin.h"
#include "frole.h"
#include "fschema.h"
#include "fuser.h"

#include "mainwin/dvwindowtable.h"

#include "core/dvobjtype.h"

void RegisterProgrammablesWindows()
{
    RegisterObjectWindow({otRole}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
        return static_cast<QWidget *>(
            TfrmRole::Create(owner, args.Page, args.Name, args.Owner, args.Database));
    });
    RegisterObjectScript({otRole}, [](TfrmObject *owner, const TObjectScriptArgs &args) {
        TfrmRole::CreateScript(owner, args.Stream, args.Name, args.Owner, args.Database);
    });
    RegisterObjectWindow({otUser, otUser2}, [](TfrmObject *owner, const TObjectWindowArgs &args) {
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
        TfrmLogin::CreateScript(owner, args.Stream, args.Name);
    });
}
