// The user's own commands on the object list window against the sample server: run once or
// per selected object, the placeholders, the confirmation, errors, and unreadable files.
#include "objectwindow_fixture.h"

#include "controls/dvlistview.h"
#include "core/dvmsgbox.h"
#include "mainwin/dvdoc.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>

using namespace fixture;

class UserCommandTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.Progress = false;
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxAnswerer({});
        ObjectWindowTest::TearDown();
    }

    // Writes a command file; `version` empty leaves the version out.
    static void WriteCommand(const QString &name, const QString &sql, const QString &extra = {},
                             const QString &version = "2")
    {
        const QString folder = DataFolder("USERCMD");
        QDir().mkpath(folder);
        QFile file(folder + name + ".cmd");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QString escaped = sql.toHtmlEscaped();
        file.write(("<DVDOC" + (version.isEmpty() ? QString() : " DVDOC-VERSION=\"" + version + "\"")
                    + "><USERCMD SEQ=\"1\" NAME=\"" + name + "\" " + extra + " SQL=\"" + escaped
                    + "\"/></DVDOC>")
                       .toUtf8());
    }

    void RunCommand(TfrmObject *window, const QString &name)
    {
        QAction item(name);
        window->RunUserCommand(&item);
    }

    void Fill(TfrmObject *window, const QList<QStringList> &rows)
    {
        window->lstObject->clear();
        for (const QStringList &row : rows)
            window->lstObject->AddItem(row.first(), 45, row.mid(1))->setSelected(true);
    }

    QStringList boxes;
    int answer = IDYES;
};

TEST_F(UserCommandTest, OnceWithoutPlaceholdersAndPerObjectWithThem)
{
    Rule(Done("^exec sp_updatestats$"));
    Rule(Done("^select '"));
    TfrmObject *window = Connect();
    WriteCommand("統計更新", "exec sp_updatestats");
    RunCommand(window, "統計更新");
    EXPECT_EQ(Sent("sp_updatestats").size(), 1);
    EXPECT_EQ(boxes, QStringList({"コマンドを実行しました。"}));

    // "&OWNER.&NAME" over two schemas runs twice with the two names.
    boxes.clear();
    WriteCommand("名前", "select '&OWNER.&NAME'");
    Fill(window, {{"Orders", "SalesDB", "dbo", "TABLE"}, {"Orders", "SalesDB", "sales", "TABLE"}});
    RunCommand(window, "名前");
    EXPECT_EQ(Sent("^select '"), QStringList({"select 'dbo.Orders'", "select 'sales.Orders'"}));
    EXPECT_EQ(boxes, QStringList({"コマンドを実行しました。"}));
    EXPECT_TRUE(window->lstObject->selectedItems().isEmpty());

    // "&" only inside a literal still makes a per-object command: nothing without a selection.
    server->clearRecorded();
    boxes.clear();
    WriteCommand("記号", "select 'A&B'");
    RunCommand(window, "記号");
    EXPECT_TRUE(Sent("^select '").isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(UserCommandTest, PlaceholdersOfTenAndMoreAreReplacedBeforeOne)
{
    QStringList subItems;
    for (int i = 0; i < 11; ++i)
        subItems << QStringLiteral("s%1").arg(i);
    TdvListView list;
    TdvListItem *item = list.AddItem("T", 45, subItems);
    EXPECT_EQ(TfrmObject::SubstituteUserCommand("&10|&11|&1|&0|&TYPE|&NAME", item),
              "s9|s10|s0|T|TABLE|T");
    // The placeholders are found in any letter case.
    EXPECT_EQ(TfrmObject::SubstituteUserCommand("&owner.&Name", item), "s1.T");
}

TEST_F(UserCommandTest, ConfirmationErrorsAndUnreadableFiles)
{
    Rule(Fails("^drop table \\[dbo\\]\\.\\[A\\]$", 3701, "テーブル 'A' を削除できません。"));
    Rule(Done("^drop table "));
    TfrmObject *window = Connect();
    // No at the confirmation runs nothing.
    WriteCommand("削除", "drop table [&OWNER].[&NAME]", "DIALOG=\"1\"");
    Fill(window, {{"A", "SalesDB", "dbo"}, {"B", "SalesDB", "dbo"}});
    answer = IDNO;
    RunCommand(window, "削除");
    EXPECT_EQ(boxes, QStringList({"削除 を実行しますか？"}));
    EXPECT_TRUE(Sent("drop table").isEmpty());

    // An error ends the command with the message and the text; the object stays selected.
    answer = IDYES;
    boxes.clear();
    RunCommand(window, "削除");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.at(1).contains("テーブル 'A' を削除できません。\r\n\r\ndrop table [dbo].[A]"));
    EXPECT_EQ(Sent("drop table").size(), 1);
    EXPECT_EQ(window->lstObject->selectedItems().size(), 2);

    // With ERROR the loop goes on and the failed object stays selected.
    WriteCommand("削除", "drop table [&OWNER].[&NAME]", "ERROR=\"1\"");
    boxes.clear();
    RunCommand(window, "削除");
    EXPECT_EQ(boxes, QStringList({"コマンドを実行しました。"}));
    ASSERT_EQ(window->lstObject->selectedItems().size(), 1);
    EXPECT_EQ(window->lstObject->SelectedInOrder().first()->Caption(), "A");

    // A file without the version, or none at all, does nothing visible.
    server->clearRecorded();
    boxes.clear();
    WriteCommand("古い", "exec sp_who", {}, {});
    RunCommand(window, "古い");
    RunCommand(window, "ない");
    EXPECT_TRUE(Sent("sp_who").isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}
