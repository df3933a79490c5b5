// The workspace: the user's favourite objects of every connection, kept under "WORKSPACE".
#pragma once

#include <QString>

struct TdvWorkSpace
{
    int ObjectType = 0; // object-type code (dvobjtype.h)
    QString Title;      // caption in the workspace list
    QString Schema;     // owner of the object
    QString ObjectName;
    QString DataBase;
    QString Connect; // connection caption: user " @ " server "." database

    bool operator==(const TdvWorkSpace &) const = default;
};

// Replaces WorkSpaces (dvglobals.h) by the stored entries, in the order the store lists them.
void LoadWorkspace();
// Replaces the stored entries by WorkSpaces.
void SaveWorkspace();
