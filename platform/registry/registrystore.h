// The process-wide store of the two hives, each kept in one ".reg" file in the configuration
// folder: $DVS_HOME/config/ when DVS_HOME is set, else $XDG_CONFIG_HOME/Korvane/DVSR/. A hive is
// read once, at its first use; it is written back whole, atomically and readable by its owner
// only, when a change is flushed. A file that cannot be read is moved aside (its name plus a
// time stamp) and the hive starts empty; the damage is reported once to the handler installed
// by the application. A file that cannot be written is reported the same way, once, and the
// hive goes on in memory: its changes are written by a later flush that succeeds.
#pragma once

#include "registrytree.h"

#include <QList>
#include <QString>

#include <functional>

namespace registry {

enum class Hive { CurrentUser, LocalMachine };

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
QString hiveName(Hive hive);

// The configuration folder, ending in "/"; created when missing.
QString configDir();
// The file of a hive: configDir() + hiveName + ".reg".
QString hiveFilePath(Hive hive);

struct DamagedFile
{
    QString path;    // the file that could not be read
    QString movedTo; // where it was kept; empty when it could not be moved
    QString reason;
};

// The root key of a hive, read from its file at the first call.
Key &hiveRoot(Hive hive);
// Marks a hive as changed since it was last written.
void markChanged(Hive hive);
// Writes every changed hive to its file, unless writes are held. A file that cannot be
// written keeps its hive's changes pending and is reported to the write-failure handler.
void flushHives();

// While a hold lives (holds nest), flushes write nothing: the changes stay in memory until
// the next flush after the last hold has ended.
class WriteHold
{
public:
    WriteHold();
    ~WriteHold();
    WriteHold(const WriteHold &) = delete;
    WriteHold &operator=(const WriteHold &) = delete;
};

struct WriteFailure
{
    QString path; // the file that could not be written
    QString reason;
};
// Called when a hive's file cannot be written: once, until a write of that hive succeeds again.
void setWriteFailureHandler(std::function<void(const WriteFailure &)> handler);

// Every damaged file met since the process started (or since reloadHives).
QList<DamagedFile> damagedFiles();
// Called once for every damaged file, also for those met before the handler was installed.
void setDamageHandler(std::function<void(const DamagedFile &)> handler);

// Drops the hives in memory so that the next use reads the files again (as a new process
// would); unflushed changes are lost. For tests.
void reloadHives();

} // namespace registry
