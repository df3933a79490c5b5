#include "register_programmables.h"

#include "frole.h"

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
}
