// The demo catalog answers the user, schema and login windows for their demo principals: each
// opens filled and its edits compile without an error; the login's typed password reaches the
// server only. With DVS_SCREENSHOT_DIR set, the windows are saved there as pictures.
#include "principal_fixture.h"

#include "programmables/flogin.h"
#include "programmables/fschema.h"
#include "programmables/fuser.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "mainwin/fddlexec.h"
#include "tables/rstorage.h"

#include <QBuffer>
#include <QTabWidget>

class AccountsDemoTest : public PrincipalDemoTest
{};

TEST_F(AccountsDemoTest, DemoUsersSchemasAndLoginsOpenFilledAndCompile)
{
    StartDemo();
    auto *user = qobject_cast<TfrmUser *>(
        window->OpenObjectWindow(2, "SalesDB", 0, false, 0, "sales_clerk", QString()));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->LoginName(), "web_login");
    EXPECT_EQ(user->DefaultSchema(), "sales");
    EXPECT_GE(user->grdSchema->RowCount(), 6);
    Shoot(user, "user-define.png");
    user->pagObject->setCurrentWidget(user->tabResource);
    Shoot(user, "user-permissions.png");
    user->pagObject->setCurrentWidget(user->tabDefine);
    user->cmbDefSchema->SetText("dbo");
    user->Compile(user);
    EXPECT_EQ(Sent("^ALTER USER \\[sales_clerk\\] WITH DEFAULT_SCHEMA = \\[dbo\\]$").size(), 1);

    auto *schema = qobject_cast<TfrmSchema *>(
        window->OpenObjectWindow(125, "SalesDB", 0, false, 0, "hr", QString()));
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->OwnerName(), "hr_manager");
    Shoot(schema, "schema-define.png");
    schema->Compile(schema);
    EXPECT_EQ(Sent("^ALTER AUTHORIZATION ON SCHEMA::\\[hr\\] TO \\[hr_manager\\]$").size(), 1);

    TfrmLogin *login = TfrmLogin::Create(window, "web_login", 0);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->cmbDatabase->Text(), "SalesDB");
    EXPECT_EQ(login->txtPassword1->text(), TfrmLogin::PasswordPlaceholder);
    Shoot(login, "login-define.png");
    login->pagObject->setCurrentWidget(login->tabResource);
    TdvListItem *serverItem = login->fraResource->FindResource("SAMPLE", 0);
    ASSERT_NE(serverItem, nullptr);
    serverItem->setSelected(true);
    Shoot(login, "login-permissions.png");
    login->pagObject->setCurrentWidget(login->tabSource);
    EXPECT_TRUE(login->SourceLines().join("\n").contains(" HASHED"));
    Shoot(login, "login-source.png");
    login->pagObject->setCurrentWidget(login->tabDefine);
    login->txtPassword1->setText("Demo#2026");
    emit login->txtPassword1->textEdited("Demo#2026");
    login->txtPassword2->setText("Demo#2026");
    emit login->txtPassword2->textEdited("Demo#2026");
    login->Compile(login);
    EXPECT_EQ(Sent("PASSWORD = N'Demo#2026'").size(), 1);

    // A new login: its window, then the creation.
    TfrmLogin *fresh = TfrmLogin::Create(window, QString(), 0);
    ASSERT_NE(fresh, nullptr);
    Shoot(fresh, "login-new.png");

    // Script output of a login whose hash cannot be read.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    window->WriteObjectScript(120, QString(), false, QString(), QString(), &buffer, "hr_login",
                              QString());
    EXPECT_TRUE(buffer.data().contains("PASSWORD = <"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();
}
