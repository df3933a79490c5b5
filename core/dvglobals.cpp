/*
 * Sets up and tears down the process-wide state declared in dvglobals.h under a reference count.
 * The first InitializeDvsub call clears the lists, creates the settings store, fixes the
 * executable, documents and data folders and reads the kernel version; later calls only raise the
 * count. FinalizeDvsub lowers the count and, when it reaches zero, frees the store and clears the
 * lists and folder names. Each initialize call should be matched by one finalize call.
 */
#include "dvglobals.h"

#include "dvoptions.h"
#include "dvregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

TdvRegistry *AppRegistry = nullptr;
QString AppDir;
QString DocDir;
QString DataDir;
QStringList SQLHistory;
QStringList ReservedWords;
QList<TdvWorkSpace> WorkSpaces;
QString ExcelFilter;
QString SQLServerRootDir;
int ForcedServerVersion = 0;
TdvWinVersionInfo WinVersionInfo;

// Number of InitializeDvsub calls not yet matched by FinalizeDvsub; only the first call does the
// setup, and only the call that brings it back to zero does the teardown.
static int InitCount = 0;

// Takes the folder by value and adds a slash only when one is missing: "/home/u" gives "/home/u/",
// while "/home/u/" comes back unchanged.
static QString withSlash(QString dir)
{
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

static QString executableDir()
{
    // Without an application object, the Linux /proc/self/exe link is resolved to the running
    // executable's file and its folder is used.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
}

static void fillVersionInfo()
{
    TdvWinVersionInfo info;
    info.ProductName = QSysInfo::prettyProductName();
    info.ProductVersion = QSysInfo::productVersion();
    info.KernelType = QSysInfo::kernelType();
    info.KernelVersion = QSysInfo::kernelVersion();
    // The part of the kernel version before the first "-" is split at dots, so "6.1.0-18-amd64"
    // gives 6, 1 and 0; missing or non-numeric parts become 0 through value() and toInt().
    const QStringList numbers = info.KernelVersion.section('-', 0, 0).split('.');
    info.MajorVersion = numbers.value(0).toInt();
    info.MinorVersion = numbers.value(1).toInt();
    info.BuildNumber = numbers.value(2).toInt();
    WinVersionInfo = info;
}

void InitializeDvsub()
{
    // The count rises even when the call returns early, so a repeated call needs its own
    // FinalizeDvsub before the teardown runs.
    if (InitCount++ > 0)
        return;

    SQLHistory.clear();
    ReservedWords.clear();
    ScriptOption.NameTable.clear();
    TrcOption.Path.clear();
    TrcOption.LocalPath.clear();

    AppRegistry = new TdvRegistry;
    AppRegistry->SetRootKey(HKEY_CURRENT_USER);

    AppDir = withSlash(executableDir());

    // When DVS_HOME is set, both folders go under that one root: "/opt/x" gives
    // "/opt/x/documents/" and "/opt/x/data/DVSR/".
    const QString home = qEnvironmentVariable("DVS_HOME");
    if (!home.isEmpty()) {
        DocDir = withSlash(home) + "documents/";
        DataDir = withSlash(home) + "data/DVSR/";
    } else {
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // If the platform reports no location, the executable's folder is used, and for the data
        // folder no "DVSR/" is appended in that case.
        DocDir = docs.isEmpty() ? AppDir : withSlash(docs);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        DataDir = data.isEmpty() ? AppDir : withSlash(data) + "DVSR/";
    }
    // A folder that cannot be created is not reported here: the first write there fails.
    QDir().mkpath(DocDir);
    QDir().mkpath(DataDir);

    fillVersionInfo();
}

void FinalizeDvsub()
{
    // A call without a matching initialize returns at once, so the count never goes below zero.
    if (InitCount == 0 || --InitCount > 0)
        return;
    delete AppRegistry;
    AppRegistry = nullptr;
    SQLHistory.clear();
    ReservedWords.clear();
    ScriptOption.NameTable.clear();
    TrcOption.Path.clear();
    TrcOption.LocalPath.clear();
    WorkSpaces.clear();
    AppDir.clear();
    DocDir.clear();
    DataDir.clear();
    ExcelFilter.clear();
}
