// The object privilege window on the demo catalog: grantees by kind, the granted list, the ticks
// of a grantee merged over the selected objects (a differing state shown as mixed), the
// statements of changed rows only and only for the objects that have the privilege, the tick
// rules and the revoke from the granted list. With DVS_SCREENSHOT_DIR set, the window is saved
// there as a picture.
#include "principal_fixture.h"

#include "programmables/fgrant.h"

#include "controls/dvgrid.h"
#include "controls/dvlistview.h"

class GrantTest : public PrincipalDemoTest
{
protected:
    // The demo's rules after the test's own, an object list window on SalesDB whose list holds
    // the objects (name, type code) of the schema dbo, all selected in order.
    TfrmGrant *OpenGrant(const QList<QPair<QString, int>> &objects)
    {
        if (!server)
            server = std::make_unique<sample::SampleServer>(config);
        fixture::LoadDemoRules(*server);
        OpenAt();
        window->lstObject->clear();
        for (const auto &[name, code] : objects)
            window->lstObject->AddItem(name, code, {"SalesDB", "dbo"})->setSelected(true);
        TfrmGrant *form = TfrmGrant::Create(window);
        server->clearRecorded();
        return form;
    }

    static void ChooseGrantee(TfrmGrant *form, const QString &name)
    {
        form->lstUser->clearSelection();
        for (int i = 0; i < form->lstUser->Count(); ++i)
            if (form->lstUser->Item(i)->Caption() == name)
                form->lstUser->Item(i)->setSelected(true);
    }

    static int RowOf(const TfrmGrant *form, const QString &privilege)
    {
        for (int row = 1; row < form->grdGrant->RowCount(); ++row)
            if (form->RowPrivilege(row) == privilege)
                return row;
        return -1;
    }

    QStringList Statements() const { return Sent("^use \\[SalesDB\\]\\s*(GRANT|REVOKE|DENY) "); }
};

TEST_F(GrantTest, ListsGranteesByKindAndEveryGrantOnTheObjects)
{
    // A Windows user is a user.
    Rule(fixture::Answer(
        "^select issqluser, isntuser, isntgroup from sysusers where name = N'guest'$",
        {fixture::Table({"issqluser", "isntuser", "isntgroup"}, {{"0", "1", "0"}})}));
    TfrmGrant *form = OpenGrant({{"Customers", 45}});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "権限付与 - sa @ " + Host() + ".SalesDB");
    EXPECT_EQ(form->DatabaseName, "SalesDB");
    ASSERT_EQ(form->Objects.size(), 1);
    EXPECT_EQ(form->Objects.at(0).FullName, "[SalesDB].[dbo].[Customers]");
    QMap<QString, QString> kinds;
    for (int i = 0; i < form->lstUser->Count(); ++i)
        kinds[form->lstUser->Item(i)->Caption()] = form->lstUser->Item(i)->SubItem(0);
    EXPECT_EQ(kinds.value("guest"), "USER");
    EXPECT_EQ(kinds.value("sales_clerk"), "USER");
    EXPECT_EQ(kinds.value("db_owner"), "ROLE");
    // Granted list: sorted by grantee, every row with its state.
    ASSERT_EQ(form->lstGrant->Count(), 4);
    EXPECT_EQ(form->lstGrant->Item(0)->Caption(), "guest");
    EXPECT_EQ(form->lstGrant->Item(0)->SubItems(),
              (QStringList{"DELETE", "拒否", "[SalesDB].[dbo].[Customers]"}));
    // No grantee: the grid is off and the command too.
    EXPECT_FALSE(form->grdGrant->isEnabled());
    EXPECT_FALSE(form->actExec->isEnabled());
    EXPECT_EQ(form->grdGrant->RowCount(), 10);

    ChooseGrantee(form, "report_app");
    EXPECT_TRUE(form->grdGrant->isEnabled());
    const int select = RowOf(form, "SELECT");
    EXPECT_TRUE(form->grdGrant->GetChecked(1, select));
    EXPECT_TRUE(form->grdGrant->GetChecked(2, select));
    EXPECT_FALSE(form->grdGrant->GetChecked(3, select));
    Shoot(form, "grant.png");

    // Revoking a listed deny.
    answers.enqueue(IDYES);
    form->lstGrant->Item(0)->setSelected(true);
    form->popRevokeClick();
    EXPECT_EQ(Statements().size(), 1);
    EXPECT_EQ(Sent("^use \\[SalesDB\\]\\s*REVOKE DELETE ON \\[SalesDB\\]\\.\\[dbo\\]\\.\\[Customers\\] "
                   "FROM \\[guest\\] CASCADE$")
                  .size(),
              1);
    EXPECT_EQ(boxes.last(), "権限を取り消しました。");
}

TEST_F(GrantTest, SendsOnlyTheChangedRowsToTheObjectsThatHaveThem)
{
    TfrmGrant *form = OpenGrant({{"Customers", 45}, {"usp_AddOrder", 51}});
    ChooseGrantee(form, "hr_manager");
    // The rows of both kinds.
    EXPECT_GT(RowOf(form, "SELECT"), 0);
    EXPECT_GT(RowOf(form, "EXECUTE"), 0);
    form->grdGrant->SetChecked(1, RowOf(form, "SELECT"), true);
    answers.enqueue(IDYES);
    form->Compile(form);
    EXPECT_EQ(Statements(),
              (QStringList{"use [SalesDB]\r\nREVOKE SELECT ON [SalesDB].[dbo].[Customers] TO "
                           "[hr_manager] CASCADE",
                           "use [SalesDB]\r\nGRANT SELECT ON [SalesDB].[dbo].[Customers] TO "
                           "[hr_manager]"}));
    EXPECT_EQ(boxes.last(), "権限を付与しました。");

    // Granted with grant option, then "許可" alone: revoked with CASCADE and granted again.
    server->clearRecorded();
    ChooseGrantee(form, "report_app");
    form->grdGrant->SetChecked(2, RowOf(form, "SELECT"), false);
    answers.enqueue(IDYES);
    form->Compile(form);
    EXPECT_EQ(Statements(),
              (QStringList{"use [SalesDB]\r\nREVOKE SELECT ON [SalesDB].[dbo].[Customers] TO "
                           "[report_app] CASCADE",
                           "use [SalesDB]\r\nGRANT SELECT ON [SalesDB].[dbo].[Customers] TO "
                           "[report_app]"}));
}

TEST_F(GrantTest, MergesTheStatesAndRevokesOnlyWhereGranted)
{
    TfrmGrant *form = OpenGrant({{"Customers", 45}, {"Orders", 45}, {"usp_AddOrder", 51}});
    ChooseGrantee(form, "sales_clerk");
    const int select = RowOf(form, "SELECT");
    const int insert = RowOf(form, "INSERT");
    const int execute = RowOf(form, "EXECUTE");
    EXPECT_TRUE(form->grdGrant->GetChecked(1, select));
    EXPECT_FALSE(form->RowMixed(select));
    EXPECT_TRUE(form->RowMixed(insert));
    EXPECT_FALSE(form->grdGrant->GetChecked(1, insert));
    EXPECT_EQ(form->grdGrant->Cells(0, insert), "INSERT (混在)");
    EXPECT_TRUE(form->grdGrant->GetChecked(1, execute));

    // The tick rules.
    const int update = RowOf(form, "UPDATE");
    form->grdGrant->SetChecked(3, update, true);
    form->grdGrant->SetChecked(2, update, true);
    EXPECT_TRUE(form->grdGrant->GetChecked(1, update));
    EXPECT_FALSE(form->grdGrant->GetChecked(3, update));
    form->grdGrant->SetChecked(3, update, true);
    EXPECT_FALSE(form->grdGrant->GetChecked(1, update));
    EXPECT_FALSE(form->grdGrant->GetChecked(2, update));
    form->grdGrant->SetChecked(3, update, false);

    // Unticking EXECUTE revokes it from the procedure alone; a mixed row ticked grants it
    // where it was missing.
    form->grdGrant->SetChecked(1, execute, false);
    form->grdGrant->SetChecked(1, insert, true);
    answers.enqueue(IDYES);
    form->Compile(form);
    EXPECT_EQ(Statements(),
              (QStringList{"use [SalesDB]\r\nREVOKE INSERT ON [SalesDB].[dbo].[Orders] TO "
                           "[sales_clerk] CASCADE",
                           "use [SalesDB]\r\nGRANT INSERT ON [SalesDB].[dbo].[Orders] TO "
                           "[sales_clerk]",
                           "use [SalesDB]\r\nREVOKE EXECUTE ON [SalesDB].[dbo].[usp_AddOrder] TO "
                           "[sales_clerk] CASCADE"}));
}

TEST_F(GrantTest, WithoutAGranteeTheRunIsRefused)
{
    TfrmGrant *form = OpenGrant({{"Customers", 45}});
    EXPECT_THROW(form->Compile(form), EAbort);
    EXPECT_EQ(boxes.last(), "ユーザーを選択して下さい。");
    EXPECT_TRUE(Statements().isEmpty());
}
