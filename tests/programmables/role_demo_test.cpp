// The demo catalog answers the role window for its demo roles: each opens filled, its edits
// compile without an error, and the permission page shows the demo permissions. With
// DVS_SCREENSHOT_DIR set, the windows are saved there as pictures.
#include "principal_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "mainwin/fddlexec.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiSubWindow>
#include <QTabWidget>

class RoleDemoTest : public PrincipalDemoTest
{
protected:
    TfrmRole *OpenRole(const QString &name, const QString &database = "SalesDB",
                       const QString &owner = "dbo")
    {
        return qobject_cast<TfrmRole *>(
            window->OpenObjectWindow(68, database, 0, false, 0, name, owner));
    }
};

TEST_F(RoleDemoTest, DemoRolesOpenFilledAndCompile)
{
    StartDemo();
    TfrmRole *reader = OpenRole("app_reader");
    ASSERT_NE(reader, nullptr);
    EXPECT_GE(reader->grdMember->RowCount(), 8);
    int members = 0;
    for (int row = 1; row < reader->grdMember->RowCount(); ++row)
        members += reader->grdMember->GetChecked(2, row) ? 1 : 0;
    EXPECT_EQ(members, 3);
    EXPECT_TRUE(reader->ResourcePageShown());
    Shoot(reader, "role-members.png");

    reader->pagObject->setCurrentIndex(2);
    TfraResource *page = reader->fraResource;
    ASSERT_EQ(page->lstResource->Count(), 3);
    TdvListItem *clerk = page->FindResource("sales_clerk", 0);
    ASSERT_NE(clerk, nullptr);
    page->lstResource->clearSelection();
    clerk->setSelected(true);
    EXPECT_EQ(page->grdGrant->Rows(3), QStringList({"ALTER", "dbo", "", "1", ""}));
    Shoot(reader, "role-permissions.png");
    page->lstResource->clearSelection();
    page->FindResource("sales", 1)->setSelected(true);
    Shoot(reader, "role-permissions-schema.png");

    // An edit of each page runs without an error.
    page->grdGrant->SetChecked(2, int(SchemaPermissionNames.indexOf("UPDATE")) + 1, true);
    reader->Compile(reader);
    EXPECT_EQ(TfrmDDLExec::OpenWindow(), nullptr);
    EXPECT_EQ(Sent("^GRANT UPDATE ON SCHEMA::\\[sales\\] TO \\[app_reader\\]$").size(), 1);
    reader->pagObject->setCurrentIndex(0);
    reader->grdMember->SetChecked(2, 4, true);
    reader->Compile(reader);
    EXPECT_EQ(TfrmDDLExec::OpenWindow(), nullptr);
    EXPECT_EQ(Sent("^EXEC sp_addrolemember \\[app_reader\\], ").size(), 1);

    TfrmRole *fixed = OpenRole("db_datareader");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->RoleKind, TfrmRole::rkFixed);
    EXPECT_GE(fixed->SourceLines().size(), 4);

    TfrmRole *hr = OpenRole("hr_readers", "HRDB");
    ASSERT_NE(hr, nullptr);
    EXPECT_EQ(hr->fraResource->lstResource->Count(), 1);

    TfrmRole *sysadmin = OpenRole("sysadmin", "", "");
    ASSERT_NE(sysadmin, nullptr);
    EXPECT_EQ(sysadmin->SourceLines().size(), 4);
    Shoot(sysadmin, "role-server.png");

    // A new role is created and then shown as the role it became.
    TfrmRole *fresh = OpenRole("", "SalesDB", "");
    ASSERT_NE(fresh, nullptr);
    fresh->txtName->setText("auditors");
    fresh->cmbSchema->SetText("dbo");
    fresh->Compile(fresh);
    EXPECT_EQ(Sent("^CREATE ROLE \\[auditors\\] AUTHORIZATION \\[dbo\\]$").size(), 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();
}
