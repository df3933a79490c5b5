/*
 * Tests TdvRegistry against a hive file written by the RegistryTest fixture. SetUp writes one key
 * holding dword, string and binary values and opens it, so each test starts with reg on that key.
 * The tests check typed reads with defaults, writes that reach the file once the key is closed and
 * the hives are reloaded, key creation, listing and deletion, and the separation of the two root
 * keys.
 */
#include "core/dvregistry.h"
#include "platform/exceptions.h"
#include "registryfixture.h"

#include <gtest/gtest.h>

namespace {

class TdvRegistryTest : public RegistryTest
{
protected:
    // A key holding one value of each stored form.
    void SetUp() override
    {
        RegistryTest::SetUp();
        // The values cover each stored form: dwords including zero and all ones, a text, an empty
        // text, digits stored as text, an eight-byte binary and a four-byte binary.
        WriteHiveFile(HKEY_CURRENT_USER, "Windows Registry Editor Version 5.00\n\n"
                                         "[HKEY_CURRENT_USER\\Software\\Korvane\\DVSR\\T]\n"
                                         "\"One\"=dword:00000001\n"
                                         "\"Two\"=dword:00000002\n"
                                         "\"Zero\"=dword:00000000\n"
                                         "\"Minus\"=dword:ffffffff\n"
                                         "\"Text\"=\"abc\"\n"
                                         "\"Empty\"=\"\"\n"
                                         "\"Digits\"=\"12\"\n"
                                         "\"Double\"=hex:00,00,00,00,00,00,f8,3f\n"
                                         "\"Short\"=hex:00,00,f8,3f\n");
        // Opening with false must succeed because the key was just written; every test relies on
        // reg being open here.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\DVSR\\T", false));
    }

    TdvRegistry reg;
};

} // namespace

TEST_F(TdvRegistryTest, TypedReadsFallBackToTheirDefaults)
{
    struct Case
    {
        const char *name;
        bool boolDef, boolResult;
        int intDef, intResult;
    };
    // Any non-zero dword reads as true, and all ones reads as -1. A string, even of digits, and a
    // binary fall back to the default. Names match without regard to case, so "missing" behaves
    // like "Missing".
    const Case cases[] = {
        {"One", false, true, 7, 1},      {"Two", false, true, 7, 2},
        {"Zero", true, false, 7, 0},     {"Minus", false, true, 7, -1},
        {"Text", true, true, 7, 7},      {"Digits", false, false, 7, 7},
        {"Double", true, true, 7, 7},    {"Missing", true, true, 7, 7},
        {"missing", false, false, 7, 7},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(reg.ReadBoolDef(c.name, c.boolDef), c.boolResult) << c.name;
        EXPECT_EQ(reg.ReadIntegerDef(c.name, c.intDef), c.intResult) << c.name;
    }

    struct StringCase
    {
        const char *name;
        const char *result;
    };
    // An empty string counts as missing, and a value of another type gives the default rather than
    // an error.
    for (const StringCase &c : {StringCase{"Text", "abc"},
                                {"TEXT", "abc"},
                                {"Empty", "def"},
                                {"Missing", "def"},
                                {"One", "def"},
                                {"Double", "def"}})
        EXPECT_EQ(reg.ReadStringDef(c.name, "def"), QString(c.result)) << c.name;

    // Only the eight-byte binary reads as a float (1.5); the four-byte binary, a dword and a
    // string all give the default 9.0.
    EXPECT_EQ(reg.ReadFloatDef("Double", 9.0), 1.5);
    EXPECT_EQ(reg.ReadFloatDef("double", 9.0), 1.5);
    for (const char *name : {"Short", "One", "Text", "Missing"})
        EXPECT_EQ(reg.ReadFloatDef(name, 9.0), 9.0) << name;

    // Without a default, a missing string reads as empty, while a wrong type or a missing integer
    // throws.
    EXPECT_EQ(reg.ReadString("Missing"), QString());
    EXPECT_THROW(reg.ReadString("One"), Exception);
    EXPECT_THROW(reg.ReadInteger("Missing"), Exception);
}

TEST_F(TdvRegistryTest, WritesReachTheFileWhenTheKeyIsClosed)
{
    reg.WriteBool("Flag", true);
    reg.WriteInteger("Number", -5);
    reg.WriteFloat("Ratio", -0.25);
    reg.WriteString("Lines", "a\r\nb");
    reg.WriteString("text", "replaced");
    // Closing the key is what writes the file; after that no key is open, so the next write
    // throws.
    reg.CloseKey();
    EXPECT_THROW(reg.WriteInteger("NoKey", 1), Exception);

    registry::reloadHives();
    TdvRegistry again;
    // The path is opened in another case than it was written, which shows key lookup ignores case.
    ASSERT_TRUE(again.OpenKey("\\SOFTWARE\\korvane\\dvsr\\t", false));
    EXPECT_TRUE(again.ReadBoolDef("Flag", false));
    EXPECT_EQ(again.ReadIntegerDef("Number", 0), -5);
    EXPECT_EQ(again.ReadFloatDef("Ratio", 0), -0.25);
    EXPECT_EQ(again.ReadStringDef("Lines", ""), "a\r\nb");
    EXPECT_EQ(again.ReadStringDef("Text", ""), "replaced");
    // Writing "text" over the existing "Text" replaced the value but kept the stored name "Text".
    EXPECT_TRUE(again.GetValueNames().contains("Text")) << "the first case of the name stays";
}

TEST_F(TdvRegistryTest, OpensCreatesListsAndDeletesKeys)
{
    reg.CloseKey();
    // Opening with false never creates, so neither the key nor its parent exists yet; opening with
    // true then creates both levels.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Korvane\\DVSR\\GUI\\MAIN", false));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Korvane\\DVSR\\GUI"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\DVSR\\GUI\\MAIN", true));
    EXPECT_EQ(reg.CurrentPath(), "\\Software\\Korvane\\DVSR\\GUI\\MAIN");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\DVSR\\GUI\\OBJECT", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\DVSR", false));
    ASSERT_TRUE(reg.OpenKey("GUI", false)) << "a relative path starts at the open key";
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"MAIN", "OBJECT"}));

    // Deleting removes the subkeys as well; a second delete of the same path returns false.
    EXPECT_TRUE(reg.DeleteKey("\\Software\\Korvane\\DVSR\\GUI"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Korvane\\DVSR\\GUI"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Korvane\\DVSR\\GUI\\MAIN"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Korvane\\DVSR\\T"));
    EXPECT_TRUE(reg.GetKeyNames().isEmpty()) << "the open key was deleted";

    registry::reloadHives();
    EXPECT_FALSE(reg.KeyExists("\\Software\\Korvane\\DVSR\\GUI"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Korvane\\DVSR\\T"));
}

// A registry set to the machine root writes its own hive file and does not see, or show, keys of
// the user root.
TEST_F(TdvRegistryTest, TheTwoRootKeysAreSeparate)
{
    TdvRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.KeyExists("\\Software\\Korvane\\DVSR\\T"));
    ASSERT_TRUE(machine.OpenKey("\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\90", true));
    machine.WriteString("VerSpecificRootDir", "/opt/mssql-tools/");
    machine.CloseKey();
    EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\Microsoft"));
    EXPECT_TRUE(
        ReadHiveFile(HKEY_LOCAL_MACHINE).contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft"));
}
