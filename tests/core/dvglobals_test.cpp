/*
 * Checks the globals that start-up fills: the program, document and data folders, which are
 * derived from the executable's folder and the DVS_HOME variable, the registry object rooted at
 * the current-user hive, and the kernel type; it also checks that a second initialization keeps
 * these globals.
 */
#include "core/dvglobals.h"
#include "core/dvregistry.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

TEST(Globals, FoldersLieBelowDvsHomeAndExist)
{
    const QString home = qEnvironmentVariable("DVS_HOME");
    EXPECT_EQ(AppDir, QCoreApplication::applicationDirPath() + '/');
    EXPECT_EQ(DocDir, home + "/documents/");
    EXPECT_EQ(DataDir, home + "/data/DVSR/");
    for (const QString &dir : {AppDir, DocDir, DataDir})
        EXPECT_TRUE(QDir(dir).exists()) << dir.toStdString();
    ASSERT_NE(AppRegistry, nullptr);
    EXPECT_EQ(AppRegistry->RootKey(), HKEY_CURRENT_USER);
    EXPECT_FALSE(WinVersionInfo.KernelType.isEmpty());
}

TEST(Globals, ASecondInitializationChangesNothing)
{
    TdvRegistry *registry = AppRegistry;
    // A marker value that a second initialization would have to overwrite if it reset the history.
    SQLHistory = QStringList{"kept"};
    InitializeDvsub();
    EXPECT_EQ(AppRegistry, registry);
    EXPECT_EQ(SQLHistory, QStringList{"kept"});
    FinalizeDvsub(); // balances the second call; the globals stay for the other tests
    EXPECT_EQ(AppRegistry, registry);
    SQLHistory.clear();
}
