// The main of every test binary: a QApplication on the offscreen platform and a fresh
// DVS_HOME, so that no test touches the files of the user who runs it.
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
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
