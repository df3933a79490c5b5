// The object list window's window opener and script writer: both reach the windows of later
// libraries through the constructor table.
#include "fobject.h"

#include "dvwindowtable.h"
#include "fmain.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "core/dvoptions.h"
#include "platform/exceptions.h"

QWidget *TfrmObject::OpenObjectWindow(uint8_t typeCode, const QString &database, int recordCount,
                                      bool flag, int page, const QString &name,
                                      const QString &owner)
{
    const TObjectWindowOpener opener = FindObjectWindowOpener(typeCode);
    if (!opener) {
        const QString kind = ObjectTypeName(typeCode);
        if (frmMain)
            frmMain->SetStatusText((kind.isEmpty() ? QString::number(typeCode) : kind)
                                   + QStringLiteral(" のウィンドウはまだ利用できません。"));
        return nullptr;
    }
    TObjectWindowArgs args;
    args.TypeCode = typeCode;
    args.Database = database;
    args.RecordCount = recordCount;
    args.Flag = flag;
    args.Page = page;
    args.Name = name;
    args.Owner = owner;
    if (typeCode == otIndex) {
        // The table of an index: the table-name column of the selected list row.
        TdvListItem *item = lstObject->ItemFocused();
        TdvTreeNode *node = SelectedNode();
        const int level = node ? NodeLevel(node) : -1;
        if (item && item->isSelected() && (level == 1 || level == 2))
            args.TableName = item->SubItem(3);
    }
    try {
        return opener(this, args);
    } catch (const EAbort &) {
        // A duplicate window was brought to the front.
        return nullptr;
    } catch (const Exception &error) {
        ShowMessageBox(error.message(), MB_ICONERROR);
        return nullptr;
    }
}

void TfrmObject::WriteObjectScript(uint8_t typeCode, const QString &database, bool withDrop,
                                   const QString &newName, const QString &newOwner,
                                   QIODevice *stream, const QString &name, const QString &owner)
{
    const TObjectScriptWriter writer = FindObjectScriptWriter(typeCode);
    if (!writer)
        return;
    TObjectScriptArgs args;
    args.TypeCode = typeCode;
    args.Database = database;
    args.NewName = newName;
    args.NewOwner = newOwner;
    args.Stream = stream;
    args.Name = name;
    args.Owner = owner;
    args.WithIndex = ScriptOption.Index;
    // A script constructor ends with the silent abort; any other error reaches the caller.
    if (withDrop) {
        try {
            writer(this, args);
        } catch (const EAbort &) {
        }
    }
    const bool drop = ScriptOption.Drop;
    ScriptOption.Drop = false;
    struct RestoreDrop
    {
        bool value;
        ~RestoreDrop() { ScriptOption.Drop = value; }
    } restore{drop};
    try {
        writer(this, args);
    } catch (const EAbort &) {
    }
}
