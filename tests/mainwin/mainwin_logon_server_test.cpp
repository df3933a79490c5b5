// Logging on through the dialog to the in-process sample server: the connection shows in the
// connection combo and the task bar; a wrong password is reported and offered again.
#include "sampleserverfixture.h"

#include "controls/dvcontrols.h"
#include "core/dvglobals.h"
#include "core/dvmsgbox.h"
#include "core/dvregistry.h"
#include "mainwin/flogon.h"
#include "mainwin/fmain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// Logs on against the in-process sample server. Its rules answer the queries that the object list
// window sends when it opens after a logon.
class LogonServerTest : public SampleServerFixture
{
protected:
    void SetUp() override
    {
        SampleServerFixture::SetUp();
        // What the object list window asks when it opens.
        const QList<sample::Column> name = {{"name", "nvarchar(128)"}};
        // Each rule matches the SQL by regular expression and answers with rows of one name
        // column, here the single database "master".
        server().addRule(answerRows("has_dbaccess\\(name\\) = 1", name, {{"master"}}));
        server().addRule(answerRows("from master\\.dbo\\.syslogins", name, {{"master"}}));
        server().addRule(answerRows("^\\s*select user_name\\(\\)\\s*$", name, {{"dbo"}}));
        server().addRule(answerRows("default_schema_name", name, {{"dbo"}}));
        // The showplan-off statement is answered with a row count of zero.
        server().addRule(answerRowCount("^\\s*set showplan_\\w+ off\\s*$", 0));
        // The saved settings are removed so no earlier connection fills the dialog and the saved
        // list starts empty.
        AppRegistry->DeleteKey(QStringLiteral("\\Software\\Korvane\\DVSR"));
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes.append(call.Text);
            return IDOK;
        });
        main = std::make_unique<TfrmMain>();
        main->SetCommandLine({});
    }
    void TearDown() override
    {
        main.reset();
        SetMessageBoxAnswerer({});
        SetModalDialogHook({});
        SampleServerFixture::TearDown();
    }

    // Answers each logon dialog with the next password; cancels when none is left.
    void TypePasswords(QStringList passwords)
    {
        // `mutable` lets `takeFirst` consume the captured copy, so each dialog gets the next
        // password. Once the list is empty the next dialog is rejected, which ends the retry after
        // a wrong password. The cast throws if any other dialog appears.
        SetModalDialogHook([this, passwords](QDialog &dialog) mutable {
            auto &logon = dynamic_cast<TfrmLogon &>(dialog);
            if (passwords.isEmpty())
                return int(QDialog::Rejected);
            logon.txtUserID->setText("sa");
            logon.txtPassword->setText(passwords.takeFirst());
            logon.txtServer->setText(hostName());
            logon.chkSave->setChecked(true);
            // The dialog's result tells `ExecuteLogon` whether the logon went through.
            logon.actOkExecute();
            return logon.result();
        });
    }

    std::unique_ptr<TfrmMain> main;
    QStringList boxes;
};

} // namespace

TEST_F(LogonServerTest, ConfirmedLogonShowsTheConnection)
{
    TypePasswords({"sa"});
    ASSERT_TRUE(ExecuteLogon({}, {}, false, {}, {})) << boxes.join('\n').toStdString();
    ASSERT_EQ(main->cmbDBName->count(), 1);
    // The combo shows "user @ server.database"; "master" comes from the database rule.
    EXPECT_EQ(main->cmbDBName->currentText(), "sa @ " + hostName() + ".master");
    auto *window = qobject_cast<QWidget *>(main->CurrentObjectWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_NE(main->TaskButtonOf(window), nullptr);
    EXPECT_EQ(main->MdiChildren(), QList<QWidget *>{window});
    EXPECT_TRUE(main->findAction("actDBLogoff")->isEnabled());
    EXPECT_EQ(ReadConnectionList().size(), 1);

    // Logging off removes windows through deferred deletion, so those events are run before the
    // combo is checked.
    main->actDBLogoffExecute();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main->cmbDBName->count(), 0);
    EXPECT_FALSE(main->findAction("actDBLogoff")->isEnabled());
}

TEST_F(LogonServerTest, WrongPasswordIsReportedAndOfferedAgain)
{
    TypePasswords({"wrong"});
    // A wrong password gives one box that names the user, and nothing is saved even though save is
    // checked.
    EXPECT_FALSE(ExecuteLogon({}, {}, false, {}, {}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("sa")) << boxes[0].toStdString();
    EXPECT_EQ(main->cmbDBName->count(), 0);
    EXPECT_FALSE(AppRegistry->KeyExists(QStringLiteral("\\Software\\Korvane\\DVSR\\DATABASE")));
}
