// Runs the built program dvs on the offscreen platform, as a user would start and stop it.
#include "core/dvglobals.h"
#include "core/dvregistry.h"
#include "platform/registry/regfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Starts the built dvs binary with a temporary home folder, waits until it handles signals, stops
// it, and then reads the hive file it left behind.
class Program : public ::testing::Test
{
protected:
    // The program keeps the user hive under config inside the home given to it through DVS_HOME.
    QString hivePath() const { return home.path() + "/config/HKEY_CURRENT_USER.reg"; }

    QByteArray hive() const
    {
        QFile file(hivePath());
        // A missing or unreadable hive gives empty bytes rather than failing here.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Whether the process catches SIGTERM and SIGINT yet (its handlers are installed).
    static bool catchesTerm(qint64 pid)
    {
        // The SigCgt line of the process status holds, in hex, the mask of caught signals; signal
        // n is bit n-1, so SIGTERM (15) is bit 14.
        QFile status(QString("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:")) {
                const quint64 caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
                const quint64 both = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1));
                return (caught & both) == both;
            }
        return false;
    }

    // Starts dvs and stops it by a signal once it handles one.
    void runOnce(int signal = SIGTERM)
    {
        QProcess dvs;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program at the temporary home so it never touches the real user settings.
        env.insert("DVS_HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        dvs.setProcessEnvironment(env);
        dvs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dvs.start(QCoreApplication::applicationDirPath() + "/dvs", {});
        ASSERT_TRUE(dvs.waitForStarted(10000));
        QElapsedTimer timer;
        timer.start();
        // Polls every 20 ms for up to 20 seconds, and stops early if the process has already
        // exited, which the next assertion then reports.
        while (!catchesTerm(dvs.processId()) && timer.elapsed() < 20000
               && dvs.state() == QProcess::Running)
            QThread::msleep(20);
        // Sending the signal before the handlers exist would kill the process abnormally, so the
        // test waits for them before signalling.
        ASSERT_EQ(dvs.state(), QProcess::Running);
        ::kill(pid_t(dvs.processId()), signal);
        ASSERT_TRUE(dvs.waitForFinished(20000));
        // A clean stop needs both a normal exit and exit code 0.
        EXPECT_EQ(dvs.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(dvs.exitCode(), 0);
    }

    registry::Key parsedHive() const
    {
        registry::Key root;
        QString error;
        // A parse failure is reported as a test failure with the parser's error text, yet the root
        // built so far is still returned.
        EXPECT_TRUE(registry::parseRegFile(hive(), "HKEY_CURRENT_USER", root, &error))
            << error.toStdString();
        return root;
    }

    static const registry::Key *product(const registry::Key &root)
    {
        const registry::Key *k = &root;
        // Walks the three product key names and gives null as soon as one level is missing.
        for (const char *name : {"Software", "Korvane", "DVSR"})
            k = k ? k->subKey(name) : nullptr;
        return k;
    }

    // The folder and everything the program wrote in it go away with the fixture.
    QTemporaryDir home{QDir::tempPath() + "/dvs-program-XXXXXX"};
};

} // namespace

TEST_F(Program, AFirstStartLaysOutItsFoldersAndStoresEveryOptionAtTheEnd)
{
    ASSERT_TRUE(home.isValid());
    // Each signal gets a fresh, empty home so the second run is also a first start.
    for (int signal : {SIGTERM, SIGINT}) {
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        runOnce(signal);
        EXPECT_TRUE(QDir(home.path() + "/data/DVSR").exists());
        EXPECT_TRUE(QDir(home.path() + "/documents").exists());

        const registry::Key root = parsedHive();
        const registry::Key *dvsr = product(root);
        ASSERT_NE(dvsr, nullptr) << "signal " << signal;
        ASSERT_NE(dvsr->value("Version"), nullptr);
        // Version and DefTopRecord are compared as encoded dwords, matching how the parsed hive
        // stores them.
        EXPECT_EQ(dvsr->value("Version")->data, registry::encodeDword(80004));
        EXPECT_EQ(dvsr->value("DefTopRecord")->data, registry::encodeDword(1000))
            << "the options were saved at the close";
        for (const char *key : {"PRINTOPTION", "SHORTCUT", "TEXTOUT", "ATTACH", "LOADER", "TRACE",
                                "COMP", "FORMAT", "RESERVE", "EDITOR"})
            EXPECT_NE(dvsr->subKey(key), nullptr) << key;
        EXPECT_EQ(registry::decodeString(dvsr->subKey("SHORTCUT")->value("ViewSQL")->data),
                  "Ctrl+S");
    }

    // A second start reads every option back unchanged and stores the same tree.
    const QByteArray first = hive();
    runOnce();
    EXPECT_EQ(hive(), first);
}

TEST_F(Program, ADamagedHiveIsKeptAsideAndTheProgramStartsWithDefaults)
{
    ASSERT_TRUE(home.isValid());
    QDir().mkpath(home.path() + "/config");
    // The hive ends in the middle of a dword value, so it cannot be parsed.
    const QByteArray cut = "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_CURRENT_USER\\Software\\Korvane\\DVSR]\n"
                           "\"Version\"=dword:00013884\n"
                           "\"DefTopRecord\"=dword:0000";
    {
        QFile file(hivePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cut);
    }
    runOnce();

    const registry::Key *dvsr = nullptr;
    const registry::Key root = parsedHive();
    dvsr = product(root);
    ASSERT_NE(dvsr, nullptr);
    EXPECT_EQ(dvsr->value("DefTopRecord")->data, registry::encodeDword(1000));

    // The damaged file is kept under its own name plus a suffix; exactly one such file must exist,
    // with the original bytes.
    const QStringList aside
        = QDir(home.path() + "/config").entryList({"HKEY_CURRENT_USER.reg.*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(home.path() + "/config/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), cut);
}

TEST_F(Program, ASettingsFolderThatCannotBeWrittenStopsNothing)
{
    ASSERT_TRUE(home.isValid());
    {
        // A plain file where the config folder should go makes saving the settings impossible.
        QFile file(home.path() + "/config"); // a file where the folder would be
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    runOnce(); // starts, shows its window and ends normally
    // The program must not replace the file, yet it still creates its data folder.
    EXPECT_TRUE(QFileInfo(home.path() + "/config").isFile());
    EXPECT_TRUE(QDir(home.path() + "/data/DVSR").exists());
}
