/*
 * Checks that the global WorkSpaces list survives SaveWorkspace and LoadWorkspace through
 * AppRegistry. The fixture wraps RegistryTest, calling its SetUp first and its TearDown last, and
 * empties WorkSpaces on both sides so no entries carry over between tests. Entries are stored
 * under numbered sub-keys of the WORKSPACE key.
 */
#include "core/dvglobals.h"
#include "core/dvregistry.h"
#include "core/dvworkspace.h"
#include "registryfixture.h"

#include <gtest/gtest.h>

namespace {

const QString Key = QStringLiteral("\\Software\\Korvane\\DVSR\\WORKSPACE");

class Workspace : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        WorkSpaces.clear();
    }
    void TearDown() override
    {
        WorkSpaces.clear();
        RegistryTest::TearDown();
    }
};

TdvWorkSpace entry(int n)
{
    // The number cycles through 45, 46 and 47, so entries differ in more than their texts.
    return TdvWorkSpace{45 + n % 3,   QString("表 %1").arg(n), "dbo", QString("T%1").arg(n), "db",
                        "sa @ srv.db"};
}

} // namespace

TEST_F(Workspace, EntriesComeBackInTheStoresTextualOrder)
{
    for (int n = 0; n < 12; ++n)
        WorkSpaces.append(entry(n));
    SaveWorkspace();
    WorkSpaces.clear();
    LoadWorkspace();

    // The sub-keys "0".."11" are listed as 0, 1, 10, 11, 2, ... 9.
    const int order[] = {0, 1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(WorkSpaces.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(WorkSpaces[i], entry(order[i])) << i;
}

TEST_F(Workspace, SavingAnEmptyListDeletesTheKey)
{
    WorkSpaces = {entry(1), entry(2)};
    SaveWorkspace();
    WorkSpaces.clear();
    SaveWorkspace();
    EXPECT_FALSE(AppRegistry->KeyExists(Key));
    LoadWorkspace();
    EXPECT_TRUE(WorkSpaces.isEmpty());
    EXPECT_TRUE(AppRegistry->KeyExists(Key)) << "loading creates the key";
}

TEST_F(Workspace, MissingValuesTakeTheirDefaults)
{
    ASSERT_TRUE(AppRegistry->OpenKey(Key + "\\0", true));
    AppRegistry->WriteString("Title", "t");
    AppRegistry->WriteString("ObjectName", "");
    AppRegistry->CloseKey();
    LoadWorkspace();
    ASSERT_EQ(WorkSpaces.size(), 1);
    // Only two values were written; the rest come back as 45 and empty texts.
    EXPECT_EQ(WorkSpaces[0], (TdvWorkSpace{45, "t", "", "", "", ""}));
}
