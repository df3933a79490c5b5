/*
 * Keeps the two hives in one process-wide Store. Each hive is loaded from its .reg file the first
 * time hiveRoot asks for it, and written back by flushHives. Each HiveState holds the tree and
 * some flags: loaded gates the lazy read, changed marks what a flush must write, writable is
 * cleared while a damaged file still sits in place, and failureReported limits a failing write to
 * one report. Damaged files collect in Store::damaged, and reported counts how many the damage
 * handler has received, so files met before a handler exists are handed over once one is set.
 * While a WriteHold lives, holds stays above zero and flushes write nothing.
 */
#include "registrystore.h"

#include "regfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <array>

namespace registry {

namespace {

struct HiveState
{
    bool loaded = false;
    bool changed = false;
    bool writable = true;         // false when a damaged file could not be moved out of the way
    bool failureReported = false; // the last write failed and has been reported
    Key root;
};

struct Store
{
    // Index 0 is CurrentUser and index 1 is LocalMachine, as state() maps them.
    std::array<HiveState, 2> hives;
    QList<DamagedFile> damaged;
    // The index of the next entry of damaged that the handler has not yet received; reloadHives
    // resets it together with the list.
    int reported = 0;
    std::function<void(const DamagedFile &)> handler;
    std::function<void(const WriteFailure &)> writeFailureHandler;
    int holds = 0;
};

Store &store()
{
    static Store s;
    return s;
}

HiveState &state(Hive hive)
{
    return store().hives[hive == Hive::CurrentUser ? 0 : 1];
}

void reportPending()
{
    Store &s = store();
    // Without a handler nothing is consumed, so the entries wait for setDamageHandler, which calls
    // this again.
    while (s.handler && s.reported < s.damaged.size())
        s.handler(s.damaged[s.reported++]);
}

QString asidePath(const QString &path)
{
    // The aside name is the path plus "." and a yyyyMMdd-HHmmss stamp. If two damaged files fall
    // in the same second, the loop adds "-1", "-2" and so on until the name is free.
    const QString base = path + '.' + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString candidate = base;
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = base + '-' + QString::number(n);
    return candidate;
}

void load(Hive hive, HiveState &st)
{
    // The flags are set before the read, so a damaged or missing file still counts as loaded and
    // is not read again on the next hiveRoot.
    st.loaded = true;
    st.changed = false;
    st.writable = true;
    st.root.clear();
    const QString path = hiveFilePath(hive);
    QFile file(path);
    // A missing file is an empty hive, not damage.
    if (!file.exists())
        return;
    QString reason;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        if (parseRegFile(bytes, hiveName(hive), st.root, &reason))
            return;
    }
    DamagedFile damaged{path, asidePath(path), reason};
    // When the file cannot be moved aside, it stays where it is, and clearing writable makes
    // flushHives skip this hive so the file is never overwritten.
    if (!QFile::rename(path, damaged.movedTo)) {
        damaged.movedTo.clear();
        st.writable = false; // never overwrite what could not be kept
    }
    store().damaged.append(damaged);
    reportPending();
}

// Writes the hive's file; false (with the reason) when it cannot be written.
bool write(Hive hive, HiveState &st, QString &reason)
{
    const QString path = hiveFilePath(hive);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        return false;
    }
    // The permissions go on the temporary file before the data is written, and again on the final
    // path after commit.
    file.setPermissions(ownerOnly);
    file.write(formatRegFile(st.root, hiveName(hive)));
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    QFile::setPermissions(path, ownerOnly);
    st.changed = false;
    return true;
}

} // namespace

QString hiveName(Hive hive)
{
    return hive == Hive::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                     : QStringLiteral("HKEY_LOCAL_MACHINE");
}

QString configDir()
{
    QString dir;
    const QString home = qEnvironmentVariable("DVS_HOME");
    if (!home.isEmpty())
        dir = home + "/config/";
    else
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
              + "/Korvane/DVSR/";
    QDir().mkpath(dir);
    return dir;
}

QString hiveFilePath(Hive hive)
{
    return configDir() + hiveName(hive) + ".reg";
}

Key &hiveRoot(Hive hive)
{
    HiveState &st = state(hive);
    if (!st.loaded)
        load(hive, st);
    return st.root;
}

void markChanged(Hive hive)
{
    state(hive).changed = true;
}

void flushHives()
{
    Store &s = store();
    if (s.holds > 0)
        return;
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        HiveState &st = state(hive);
        if (!st.loaded || !st.changed || !st.writable)
            continue;
        QString reason;
        if (write(hive, st, reason)) {
            st.failureReported = false;
        } else if (!st.failureReported) {
            st.failureReported = true;
            if (s.writeFailureHandler)
                s.writeFailureHandler({hiveFilePath(hive), reason});
        }
    }
}

WriteHold::WriteHold()
{
    ++store().holds;
}

WriteHold::~WriteHold()
{
    --store().holds;
}

void setWriteFailureHandler(std::function<void(const WriteFailure &)> handler)
{
    store().writeFailureHandler = std::move(handler);
}

QList<DamagedFile> damagedFiles()
{
    return store().damaged;
}

void setDamageHandler(std::function<void(const DamagedFile &)> handler)
{
    store().handler = std::move(handler);
    reportPending();
}

void reloadHives()
{
    // writable is not touched here, but load resets it on the next use.
    Store &s = store();
    for (HiveState &st : s.hives) {
        st.loaded = false;
        st.changed = false;
        st.failureReported = false;
        st.root.clear();
    }
    s.damaged.clear();
    s.reported = 0;
}

} // namespace registry
