// The process-wide state of the core services: the settings store, the program's folders and
// the global lists. They exist from InitializeDvsub() on; the option records (dvoptions.h) hold
// their values from LoadOptions() on.
#pragma once

#include "dvworkspace.h"

#include <QList>
#include <QString>
#include <QStringList>

class TdvRegistry;

// What this platform reports about the operating system.
struct TdvWinVersionInfo
{
    int MajorVersion = 0; // of the kernel ("6.1.0" gives 6, 1, 0)
    int MinorVersion = 0;
    int BuildNumber = 0;
    int PlatformId = 0;
    QString CSDVersion;  // service level; empty here
    QString ProductName; // e.g. "Debian GNU/Linux 12 (bookworm)"
    QString ProductVersion;
    QString KernelType;
    QString KernelVersion;
};

extern TdvRegistry *AppRegistry;  // root key HKEY_CURRENT_USER
extern QString AppDir;            // folder of the executable, ending in "/"
extern QString DocDir;            // the user's documents folder, ending in "/"
extern QString DataDir;           // the user's data folder + "DVSR/"
extern QStringList SQLHistory;    // file names of the SQL history, newest first
extern QStringList ReservedWords; // sorted; filled by LoadOptions
extern QList<TdvWorkSpace> WorkSpaces;
extern QString ExcelFilter;
extern QString SQLServerRootDir;
extern int ForcedServerVersion; // 0 = ask the server
extern TdvWinVersionInfo WinVersionInfo;

// Creates the globals and fixes the folders (creating them with their parents); a second call
// does nothing.
void InitializeDvsub();
// Frees what InitializeDvsub created.
void FinalizeDvsub();
