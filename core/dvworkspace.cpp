/*
 * Loads and saves the workspace list WorkSpaces in the application registry, one subkey per entry
 * under WORKSPACE. LoadWorkspace reads the subkey names, sizes the list to their count and fills
 * each entry from its subkey. SaveWorkspace deletes the whole key and writes the entries again
 * under subkeys numbered from 0 in list order, so a later load gets the same entries back.
 */
#include "dvworkspace.h"

#include "dvglobals.h"
#include "dvobjtype.h"
#include "dvregistry.h"

static const QString WorkspaceKey = QStringLiteral("\\Software\\Korvane\\DVSR\\WORKSPACE");

void LoadWorkspace()
{
    AppRegistry->OpenKey(WorkspaceKey, true);
    const QStringList names = AppRegistry->GetKeyNames();
    AppRegistry->CloseKey();

    // The list is sized to the name count before it is filled. An entry whose subkey cannot be
    // opened keeps its defaults (type 0, empty strings) and still takes its place.
    WorkSpaces = QList<TdvWorkSpace>(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!AppRegistry->OpenKey(WorkspaceKey + '\\' + names[i], false))
            continue;
        TdvWorkSpace &w = WorkSpaces[i];
        // An entry stored without ObjectType loads as a table.
        w.ObjectType = AppRegistry->ReadIntegerDef("ObjectType", otTable);
        w.Title = AppRegistry->ReadStringDef("Title", QString());
        w.Schema = AppRegistry->ReadStringDef("Schema", QString());
        w.ObjectName = AppRegistry->ReadStringDef("ObjectName", QString());
        w.DataBase = AppRegistry->ReadStringDef("DataBase", QString());
        w.Connect = AppRegistry->ReadStringDef("Connect", QString());
        AppRegistry->CloseKey();
    }
}

void SaveWorkspace()
{
    // The key is deleted first so that subkeys beyond the new count are gone. Without this, an
    // older, longer list would bring its extra entries back on the next load.
    AppRegistry->DeleteKey(WorkspaceKey);
    for (qsizetype i = 0; i < WorkSpaces.size(); ++i) {
        const TdvWorkSpace &w = WorkSpaces[i];
        AppRegistry->OpenKey(WorkspaceKey + '\\' + QString::number(i), true);
        AppRegistry->WriteInteger("ObjectType", w.ObjectType);
        AppRegistry->WriteString("Title", w.Title);
        AppRegistry->WriteString("Schema", w.Schema);
        AppRegistry->WriteString("ObjectName", w.ObjectName);
        AppRegistry->WriteString("DataBase", w.DataBase);
        AppRegistry->WriteString("Connect", w.Connect);
        AppRegistry->CloseKey();
    }
}
