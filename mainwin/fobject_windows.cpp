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

#include <algorithm>
#include <iterator>

namespace {

// The kinds that have a window of their own, and those that have a script; other codes open
// and write nothing.
constexpr uint8_t kWindowCodes[]
    = {1, 116, 118, 2, 3, 4, 125, 126, 45, 46, 47, 51, 52, 57, 60, 66, 68, 69, 97, 117};
constexpr uint8_t kScriptCodes[]
    = {1, 2, 3, 4, 125, 126, 45, 46, 47, 51, 52, 57, 60, 66, 68, 69, 71, 97, 117, 119, 120};

template<std::size_t N>
bool Contains(const uint8_t (&codes)[N], uint8_t code)
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

bool HasObjectWindow(uint8_t code)
{
    return Contains(kWindowCodes, code);
}

bool HasObjectScript(uint8_t code)
{
    return Contains(kScriptCodes, code);
}

} // namespace

QWidget *TfrmObject::OpenObjectWindow(uint8_t typeCode, const QString &database, int recordCount,
                                      bool flag, int page, const QString &name,
                                      const QString &owner, const QString &tableName)
{
    if (!HasObjectWindow(typeCode))
        return nullptr;
    const TObjectWindowOpener opener = FindObjectWindowOpener(typeCode);
    if (!opener) {
        ShowNoWindowFor(typeCode);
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
    if (typeCode == otIndex && !tableName.isEmpty()) {
        args.TableName = tableName;
    } else if (typeCode == otIndex) {
        // The table of an index: the table-name column of the selected list row, when that
        // row is this index (it is not when the index opens from elsewhere).
        TdvListItem *item = lstObject->Selected();
        TdvTreeNode *node = SelectedNode();
        const int level = node ? NodeLevel(node) : -1;
        if (item && (level == 1 || level == 2) && item->Caption() == name
            && item->SubItem(0) == database && item->SubItem(1) == owner)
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

void TfrmObject::ShowNoWindowFor(uint8_t typeCode)
{
    const QString kind = ObjectTypeName(typeCode);
    if (frmMain)
        frmMain->SetStatusText((kind.isEmpty() ? QString::number(typeCode) : kind)
                               + QStringLiteral(" のウィンドウはまだ利用できません。"));
}

void TfrmObject::WriteObjectScript(uint8_t typeCode, const QString &database, bool withDrop,
                                   const QString &newName, const QString &newOwner,
                                   QIODevice *stream, const QString &name, const QString &owner)
{
    WriteObjectScript(typeCode, database, withDrop, newName, newOwner, stream, name, owner,
                      QString());
}

void TfrmObject::WriteObjectScript(uint8_t typeCode, const QString &database, bool withDrop,
                                   const QString &newName, const QString &newOwner,
                                   QIODevice *stream, const QString &name, const QString &owner,
                                   const QString &tableName)
{
    const TObjectScriptWriter writer
        = HasObjectScript(typeCode) ? FindObjectScriptWriter(typeCode) : TObjectScriptWriter();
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
    args.TableName = tableName;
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
