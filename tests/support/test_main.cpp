// The main of every test binary: a QApplication on the offscreen platform and a fresh
// DVS_HOME, so that no test touches the files of the user who runs it. The core's globals
// (folders, AppRegistry) exist for every test.
#include "core/dvglobals.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/dvs-test-XXXXXX");
    if (!home.isValid())
        return 2;
    qputenv("DVS_HOME", home.path().toUtf8());
    InitializeDvsub();
    QApplication app(argc, argv);
    const int rc = RUN_ALL_TESTS();
    FinalizeDvsub();
    return rc;
}
