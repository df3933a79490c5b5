/*
 * Checks that DVS_HOME names an existing folder that is still empty when this test runs.
 */
#include <QDir>
#include <gtest/gtest.h>

TEST(TestMain, HomeIsAFreshTemporaryFolder)
{
    const QString home = qEnvironmentVariable("DVS_HOME");
    ASSERT_FALSE(home.isEmpty());
    EXPECT_TRUE(QDir(home).exists());
    EXPECT_TRUE(QDir(home).isEmpty());
}
