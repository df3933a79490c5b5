// A test whose settings hives start empty: the configuration folder below DVS_HOME is wiped
// and the hives are read afresh, as at the first start of a new user.
#pragma once

#include "platform/registry/registrystore.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

inline void ResetRegistry()
{
    QDir(registry::configDir()).removeRecursively();
    registry::reloadHives();
}

// Replaces the file of a hive and makes the next use read it, as a new process would.
inline void WriteHiveFile(registry::Hive hive, const QByteArray &text)
{
    QFile file(registry::hiveFilePath(hive));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
    file.close();
    registry::reloadHives();
}

inline QByteArray ReadHiveFile(registry::Hive hive)
{
    QFile file(registry::hiveFilePath(hive));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetRegistry(); }
    void TearDown() override { ResetRegistry(); }
};
