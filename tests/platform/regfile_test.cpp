/*
 * Tests the text form of registry files, the case rules of the Key tree, and the hive store that
 * keeps each hive as a file in the config folder. parseRegFile fills a Key tree from text for one
 * named hive root, and formatRegFile writes a tree back as text. The HiveStore tests build on the
 * RegistryTest fixture and follow one order of calls: change a tree through hiveRoot, flag it with
 * markChanged, write it with flushHives, and read it again with reloadHives. A hive file that
 * cannot be parsed is moved aside, listed by damagedFiles and passed to the damage handler.
 */
#include "platform/registry/regfile.h"
#include "platform/registry/registrystore.h"
#include "registryfixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace registry;

namespace {

// Holds one value of each form. The formatted tree must equal this text byte for byte, so it is
// written exactly as the writer writes: LF line ends, a blank line after the header and after each
// key, the parent key listed on its own, and the string with CR LF kept in hex(1) form.
const QByteArray Sample = "Windows Registry Editor Version 5.00\n"
                          "\n"
                          "[HKEY_CURRENT_USER\\Software]\n"
                          "\n"
                          "[HKEY_CURRENT_USER\\Software\\Korvane]\n"
                          "\"Number\"=dword:0000000a\n"
                          "\"Path\"=\"C:\\\\dir\\\\ \\\"q\\\" ＭＳ ゴシック\"\n"
                          "\"Lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\n"
                          "\"Float\"=hex:00,00,00,00,00,00,f8,3f\n"
                          "\"Multi\"=hex(7):61,00,00,00,00,00\n"
                          "@=\"default\"\n"
                          "\n";

// Gives "<missing>" when the key or the value is absent, so a failed lookup shows up as a wrong
// string rather than a null dereference.
QString stringOf(const Key *key, const char *name)
{
    const Value *v = key ? key->value(name) : nullptr;
    return v ? decodeString(v->data) : QStringLiteral("<missing>");
}

} // namespace

TEST(RegFile, ReadsEveryValueFormAndWritesTheSameText)
{
    Key root;
    QString error;
    ASSERT_TRUE(parseRegFile(Sample, "HKEY_CURRENT_USER", root, &error)) << error.toStdString();
    // The lookups use a different case from the text ("software", "KORVANE", and later "number"
    // and "PATH"), so each lookup also checks that names match without regard to case.
    const Key *k = root.subKey("software") ? root.subKey("software")->subKey("KORVANE") : nullptr;
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->value("number")->type, REG_DWORD);
    EXPECT_EQ(k->value("number")->data, encodeDword(10));
    // The doubled backslashes and the escaped quotes in the file become single characters in the
    // value, and the full-width characters pass through as UTF-8.
    EXPECT_EQ(stringOf(k, "PATH"), QStringLiteral("C:\\dir\\ \"q\" ＭＳ ゴシック"));
    // The hex(1) bytes decode as a string with its CR LF kept, and the closing terminator is not
    // part of the decoded text.
    EXPECT_EQ(stringOf(k, "Lines"), QStringLiteral("a\r\nb"));
    EXPECT_EQ(k->value("Float")->type, REG_BINARY);
    EXPECT_EQ(k->value("Float")->data, QByteArray::fromHex("000000000000f83f"));
    EXPECT_EQ(k->value("Multi")->type, 7);
    // The empty name reaches the default value that the text writes as @.
    EXPECT_EQ(stringOf(k, ""), QStringLiteral("default"));
    // Formatting the parsed tree must give back the input exactly, which checks order, escaping
    // and the form chosen for each type.
    EXPECT_EQ(formatRegFile(root, "HKEY_CURRENT_USER"), Sample);
}

TEST(RegFile, NamesCompareWithoutCaseAndKeepTheirFirstCase)
{
    Key root;
    Key *a = root.createSubKey("DataBase");
    // Asking for a key whose name differs only in case returns the key that already exists, not a
    // second one.
    EXPECT_EQ(root.createSubKey("DATABASE"), a);
    a->setValue("UserName", REG_SZ, encodeString("x"));
    // This replaces the data of the value made on the line before. The name keeps its first
    // spelling "UserName", and the data becomes "y".
    a->setValue("USERNAME", REG_SZ, encodeString("y"));
    EXPECT_EQ(a->valueNames(), QStringList{"UserName"});
    EXPECT_EQ(stringOf(a, "username"), "y");
    EXPECT_EQ(root.subKeyNames(), QStringList{"DataBase"});
}

TEST(RegFile, SubKeysAreListedInTextualOrder)
{
    Key root;
    for (const char *name : {"2", "10", "b", "A", "0", "1"})
        root.createSubKey(name);
    // The order is textual, not numeric: "10" comes before "2", and digits come before letters.
    EXPECT_EQ(root.subKeyNames(), (QStringList{"0", "1", "10", "2", "A", "b"}));
}

TEST(RegFile, HexDataMayContinueOverLines)
{
    // A backslash at the end of a hex list carries it onto the next line, which may start with
    // spaces, and CR LF line ends are accepted.
    const QByteArray text = "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\K]\r\n"
                            "\"Bin\"=hex:01,02,\\\r\n"
                            "  03,04\r\n";
    Key root;
    QString error;
    ASSERT_TRUE(parseRegFile(text, "HKEY_CURRENT_USER", root, &error)) << error.toStdString();
    EXPECT_EQ(root.subKey("K")->value("Bin")->data, QByteArray::fromHex("01020304"));
}

TEST(RegFile, RefusesDamagedText)
{
    const QByteArray head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n";
    // Each text must be refused. An empty input and the older REGEDIT4 header are refused just as
    // broken values are.
    const QList<QByteArray> damaged = {
        "",
        "REGEDIT4\n",
        head + "\"Name\"=dword:0000000",                            // cut without line end
        head + "\"Name\"=dword:0000\n",                             // too few digits
        head + "\"Name\"=\"text\n",                                 // unterminated string
        head + "\"Na\n",                                            // cut in the name
        head + "\"Name\"=hex:01,0\n",                               // half a byte
        head + "\"Name\"=hex:01,\n",                                // trailing comma
        head + "\"Name\"\n",                                        // no data
        head + "[HKEY_CURRENT_USER\\Soft\n",                        // unterminated key
        head + "[HKEY_LOCAL_MACHINE\\Software]\n",                  // another hive
        "Windows Registry Editor Version 5.00\n\n\"Name\"=\"x\"\n", // value outside a key
        head + "\"Name\"=hex:01,\\\n",                              // continuation missing
        head + "\"Name\"=\"\xff\xfe\"\n",                           // not UTF-8
    };
    for (const QByteArray &text : damaged) {
        Key root;
        QString error;
        EXPECT_FALSE(parseRegFile(text, "HKEY_CURRENT_USER", root, &error)) << text.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // Keys parsed before the fault must not remain, so a failed parse leaves the tree as empty
        // as it was given.
        EXPECT_TRUE(root.subKeyNames().isEmpty());
    }
}

class HiveStore : public RegistryTest
{};

TEST_F(HiveStore, FlushWritesTheFileAtomicallyForTheOwnerOnly)
{
    Key &root = hiveRoot(Hive::CurrentUser);
    root.createSubKey("Software")->setValue("V", REG_DWORD, encodeDword(1));
    markChanged(Hive::CurrentUser);
    // Only CurrentUser is flagged, so only its file may be written. LocalMachine must stay without
    // a file.
    flushHives();

    const QString path = hiveFilePath(Hive::CurrentUser);
    struct stat st = {};
    // QFile::encodeName turns the path into the local 8-bit form that stat expects.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the owner may read or write the hive file, whatever the process umask allows.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(configDir()).entryList(QDir::Files), QStringList{"HKEY_CURRENT_USER.reg"})
        << "no temporary file is left behind";
    EXPECT_FALSE(QFileInfo::exists(hiveFilePath(Hive::LocalMachine)));

    // Rereads the hive from the file just written, so the value found below comes from disk.
    reloadHives();
    const Key *software = hiveRoot(Hive::CurrentUser).subKey("software");
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(software->value("v")->data, encodeDword(1));
}

TEST_F(HiveStore, ADamagedFileIsKeptAsideAndTheHiveStartsEmpty)
{
    // The dword has four digits and no line end, so parsing the file fails.
    const QByteArray cut = "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_CURRENT_USER\\Software\\Korvane\\DVSR]\n"
                           "\"Version\"=dword:0001";
    WriteHiveFile(Hive::CurrentUser, cut);
    QList<DamagedFile> reported;
    // The handler keeps every report it gets, and the test expects exactly one.
    setDamageHandler([&](const DamagedFile &d) { reported.append(d); });

    EXPECT_TRUE(hiveRoot(Hive::CurrentUser).subKeyNames().isEmpty());
    ASSERT_EQ(damagedFiles().size(), 1);
    const DamagedFile d = damagedFiles().first();
    EXPECT_EQ(d.path, hiveFilePath(Hive::CurrentUser));
    // The kept copy sits beside the original under the same name plus a dot and a suffix. The
    // original path is then gone, and the copy holds the damaged bytes unchanged.
    EXPECT_TRUE(d.movedTo.startsWith(d.path + '.'));
    EXPECT_FALSE(QFileInfo::exists(d.path));
    QFile aside(d.movedTo);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), cut);

    // Reported once, and the next write does not touch the kept file.
    hiveRoot(Hive::CurrentUser);
    hiveRoot(Hive::CurrentUser).createSubKey("New");
    markChanged(Hive::CurrentUser);
    flushHives();
    EXPECT_EQ(reported.size(), 1);
    // Clears the handler before the test ends, so the lambda that holds a reference to the local
    // list is not called after that list is destroyed.
    setDamageHandler(nullptr);
    EXPECT_TRUE(QFileInfo::exists(d.movedTo));
    // The flush writes a new file at the original path and leaves the kept copy where it is.
    EXPECT_TRUE(QFileInfo::exists(d.path));
}

TEST_F(HiveStore, ConfigFolderIsBelowDvsHome)
{
    // configDir ends with a slash, so a hive file path is configDir followed directly by the hive
    // name and ".reg".
    EXPECT_EQ(configDir(), qEnvironmentVariable("DVS_HOME") + "/config/");
    EXPECT_EQ(hiveFilePath(Hive::LocalMachine), configDir() + "HKEY_LOCAL_MACHINE.reg");
}
