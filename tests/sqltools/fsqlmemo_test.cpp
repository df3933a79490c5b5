// The job-step SQL editor: the batches of the check, the text OK gives back, and the check on
// the sample server (the step's database or master, NOEXEC on around the batches and off on
// every path, the first refused batch reported).
#include "tests/mainwin/objectwindow_fixture.h"

#include "controls/dvmemo.h"
#include "core/dvmsgbox.h"
#include "sqltools/fsqlmemo.h"

#include <QDialog>

TEST(SqlMemoText, BatchesAndTheTextOfOk)
{
    const struct
    {
        const char *text;
        QStringList batches;
    } cases[] = {
        {"select 1\r\nselect 2", {"select 1\r\nselect 2"}},
        {"select 1\r\nGO\r\n\r\ngo \t\nselect 2\ngo", {"select 1", "", "select 2"}},
        {"  go\r\nprint 1", {"  go\r\nprint 1"}}, // leading blanks: no separator
        {"go\r\ngo", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfrmSqlMemo::Batches(QString::fromUtf8(c.text)), c.batches) << c.text;

    EXPECT_EQ(TfrmSqlMemo::OkText("a\nGO\r\n  go\r\ngo \rGo"), "a\r\ngo \r\n  go\r\ngo \r\ngo ");
}

class SqlMemoTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer({});
        ObjectWindowTest::TearDown();
    }

    // The statements of the check as the server received them (the logon's left out).
    QStringList Check(TfrmObject *list, const QString &database, const QString &command)
    {
        server->clearRecorded();
        boxes.clear();
        TfrmSqlMemo dialog(frmMain, list, database);
        dialog.txtComment->setText(command);
        try {
            dialog.btnAnalyzeClick();
        } catch (const std::exception &error) {
            boxes << QStringLiteral("raised: ") + QString::fromUtf8(error.what());
        }
        return Sent();
    }

    QStringList boxes;
};

TEST_F(SqlMemoTest, TheCheckRunsTheBatchesWithoutExecutingThem)
{
    Start();
    server->addRule(fixture::Done("^SET NOEXEC (ON|OFF)$"));
    server->addRule(fixture::Done("^select (1|2)$"));
    sample::Rule refused;
    refused.pattern = "^selec 3$";
    sample::Answer error;
    error.messages = {sample::Message{102, 1, 15, "Incorrect syntax near 'selec'.", {}, 1, -1}};
    refused.answers = {error};
    server->addRule(refused);
    TfrmObject *list = Open();

    // Without a database the check runs in master; the last batch needs no go line.
    EXPECT_EQ(Check(list, "", "select 1\r\ngo\r\nselect 2"),
              (QStringList{"USE [master]", "SET NOEXEC ON", "select 1", "select 2",
                           "SET NOEXEC OFF"}));
    EXPECT_EQ(boxes, QStringList{"コマンドが正常に解析されました。"});

    // The refused batch ends the check with its message; NOEXEC goes off all the same.
    EXPECT_EQ(Check(list, "SalesDB", "select 1\r\ngo\r\nselec 3\r\ngo\r\nselect 2"),
              (QStringList{"USE [SalesDB]", "SET NOEXEC ON", "select 1", "selec 3",
                           "SET NOEXEC OFF"}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains("Incorrect syntax near 'selec'.")) << boxes.first().toStdString();

    // A refused USE propagates after NOEXEC went off; no success message.
    const QStringList sent = Check(list, "Gone]", "select 1");
    EXPECT_EQ(sent.first(), "USE [Gone]]]");
    EXPECT_EQ(sent.last(), "SET NOEXEC OFF");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith("raised: ")) << boxes.first().toStdString();
}

TEST_F(SqlMemoTest, ExecuteGivesTheTextBackOnlyOnOk)
{
    Start();
    TfrmObject *list = Open();
    QString command = "select 1";
    {
        TScopedModalDialogHook hook([](QDialog &dialog) {
            auto *memo = dialog.findChild<TdvMemo *>("txtComment");
            EXPECT_EQ(static_cast<TfrmSqlMemo &>(dialog).JobDatabase(), "master");
            memo->setText("select 1\nGO\nselect 2");
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(TfrmSqlMemo::Execute(list, "", command), 2);
        EXPECT_EQ(command, "select 1");
    }
    TScopedModalDialogHook hook([](QDialog &dialog) {
        auto *memo = dialog.findChild<TdvMemo *>("txtComment");
        EXPECT_EQ(dialog.windowTitle(), "SQLコマンドの編集");
        memo->setText(memo->text() + "\nGO\nselect 2");
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(TfrmSqlMemo::Execute(list, "SalesDB", command), 1);
    EXPECT_EQ(command, "select 1\r\ngo \r\nselect 2");
}
