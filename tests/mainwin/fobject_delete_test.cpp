// Dropping the selected objects (statements per kind, passes over dependencies, the
// ignore-errors box) and detaching a database, against the sample server.
#include "objectwindow_fixture.h"

#include "controls/dvlistview.h"
#include "controls/dvtreeview.h"
#include "core/dvmsgbox.h"

#include <QAction>

using namespace fixture;

// Scripts every message box the delete and detach commands raise: each box's text goes to boxes,
// and when a box carries tick-boxes their captions replace checks and each is set to tick, so
// checks only ever holds the captions of the last box that had any.
class DeleteObjectsTest : public ObjectWindowTest
{
protected:
    // The progress display is off, and the ignore-errors option starts false, so each test decides
    // through tick whether the box gets ticked; AReferencedTableGoesInASecondPass expects the
    // option true afterwards.
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.Progress = false;
        AppOption.DelErr = false;
        // Every box, the question as well as the closing notice or an error, gets the same answer,
        // so a test that sets answer to IDNO declines the very first question.
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            if (call.Checks) {
                checks.clear();
                for (const TCheckEntry &entry : *call.Checks) {
                    checks << entry.Caption;
                    *entry.Checked = tick;
                }
            }
            return answer;
        });
    }
    void TearDown() override
    {
        // The answerer captures this, so it is removed before the base teardown and cannot outlive
        // the fixture.
        SetMessageBoxAnswerer({});
        ObjectWindowTest::TearDown();
    }

    // Each row is a caption, an image index and column values: database, owner, kind, then the
    // table for an index, or an empty field and the table for a constraint. Every row is selected
    // before mnuObjectClick runs.
    void Fill(TfrmObject *window, const QList<QPair<QString, QPair<int, QStringList>>> &rows)
    {
        window->lstObject->clear();
        for (const auto &row : rows)
            window->lstObject->AddItem(row.first, row.second.first, row.second.second)
                ->setSelected(true);
        window->mnuObjectClick();
    }

    // Names left in the list, in list order; an empty result means every selected object was
    // removed.
    QStringList Captions(TfrmObject *window) const
    {
        QStringList names;
        for (int i = 0; i < window->lstObject->Count(); ++i)
            names << window->lstObject->Item(i)->Caption();
        return names;
    }

    QStringList boxes;
    QStringList checks;
    // By default the ignore-errors box stays unticked and the confirming question is answered yes.
    bool tick = false;
    int answer = IDYES;
};

// Nine objects of eight kinds; each statement starts with use on the row's database, an index is
// dropped ON its owner and the table from the fourth column, and a constraint through alter table
// on the table from the fifth column.
TEST_F(DeleteObjectsTest, EveryKindHasItsStatementOnItsDatabase)
{
    Rule(Done("drop |alter table"));
    TfrmObject *window = Connect();
    Fill(window, {{"Orders", {45, {"SalesDB", "dbo", "TABLE"}}},
                  {"IX_Date", {46, {"SalesDB", "sales", "INDEX", "Orders"}}},
                  {"vOrders", {47, {"SalesDB", "dbo", "VIEW"}}},
                  {"pAdd", {51, {"SalesDB", "dbo", "PROCEDURE"}}},
                  {"fTax", {52, {"SalesDB", "dbo", "FUNCTION"}}},
                  {"trOrders", {57, {"SalesDB", "dbo", "TRIGGER"}}},
                  {"sOrders", {60, {"SalesDB", "dbo", "SYNONYM"}}},
                  {"FK_Items", {66, {"SalesDB", "dbo", "CONSTRAINT", "", "Items"}}},
                  {"O'Brien", {45, {"SalesDB", "dbo", "TABLE"}}}});
    window->findAction("actDelete")->trigger();
    // Only the confirming question carries a tick-box, and a clean run ends with exactly one
    // closing notice.
    EXPECT_EQ(checks, QStringList({"削除時のエラーを無視する"}));
    EXPECT_EQ(boxes, QStringList({"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}))
        << boxes.join("|").toStdString();
    // The joined form shows the whole statement sequence when one statement differs; the quote in
    // O'Brien stays as it is inside brackets.
    EXPECT_EQ(Sent("^use \\[SalesDB\\]").join("|").toStdString(),
              QStringList({"use [SalesDB]\r\ndrop table [dbo].[Orders]",
                           "use [SalesDB]\r\nDROP INDEX [IX_Date] ON [sales].[Orders]",
                           "use [SalesDB]\r\ndrop view [dbo].[vOrders]",
                           "use [SalesDB]\r\ndrop procedure [dbo].[pAdd]",
                           "use [SalesDB]\r\ndrop function [dbo].[fTax]",
                           "use [SalesDB]\r\ndrop trigger [dbo].[trOrders]",
                           "use [SalesDB]\r\ndrop synonym [dbo].[sOrders]",
                           "use [SalesDB]\r\nalter table [dbo].[Items] DROP CONSTRAINT [FK_Items]",
                           "use [SalesDB]\r\ndrop table [dbo].[O'Brien]"})
                  .join("|")
                  .toStdString());
    EXPECT_TRUE(Captions(window).isEmpty());
    // Below version 9 an index is named through its schema and table.
    EXPECT_EQ(window->DeleteSQL(46, "sales", "IX_Date", "Orders"),
              "DROP INDEX [IX_Date] ON [sales].[Orders]");
}

// Three tables with Parent failing once: the first pass sends three drops and the retry of Parent
// a fourth, which the extra answer on its rule lets succeed, so the list ends empty.
TEST_F(DeleteObjectsTest, AReferencedTableGoesInASecondPass)
{
    // The referenced table fails while the referencing one exists, then goes.
    sample::Rule parent = Fails("drop table \\[dbo\\]\\.\\[Parent\\]", 3726,
                                "オブジェクト 'dbo.Parent' は FOREIGN KEY 制約で参照されています。");
    parent.answers << sample::Answer{};
    Rule(parent);
    Rule(Done("drop table"));
    TfrmObject *window = Connect();
    Fill(window, {{"Parent", {45, {"SalesDB", "dbo", "TABLE"}}},
                  {"Child", {45, {"SalesDB", "dbo", "TABLE"}}},
                  {"Other", {45, {"SalesDB", "dbo", "TABLE"}}}});
    tick = true;
    window->findAction("actDelete")->trigger();
    EXPECT_TRUE(AppOption.DelErr);
    EXPECT_EQ(boxes.last(), "オブジェクトが削除されました。");
    EXPECT_EQ(Sent("drop table").size(), 4);
    EXPECT_TRUE(Captions(window).isEmpty());
}

// With one object the failure is shown as the second box and no closing notice follows, and the
// object stays in the list.
TEST_F(DeleteObjectsTest, AnErrorWithoutTheBoxOrOnTheLastObjectIsShownOnce)
{
    Rule(Fails("drop table \\[dbo\\]\\.\\[Locked\\]", 3701, "テーブル 'Locked' を削除できません。"));
    Rule(Done("drop "));
    TfrmObject *window = Connect();
    Fill(window, {{"Locked", {45, {"SalesDB", "dbo", "TABLE"}}}});
    window->findAction("actDelete")->trigger();
    EXPECT_TRUE(checks.isEmpty() || boxes.size() > 0);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.at(1).contains("テーブル 'Locked' を削除できません。"));
    EXPECT_EQ(Captions(window), QStringList({"Locked"}));

    // Two objects with the box: the other one goes; the failing one, left alone in the next
    // pass, shows its error and no closing word follows.
    boxes.clear();
    // With the box ticked, Free goes in the first pass, Locked fails again alone in the next pass,
    // and still only the question and one error are shown.
    tick = true;
    Fill(window, {{"Locked", {45, {"SalesDB", "dbo", "TABLE"}}},
                  {"Free", {45, {"SalesDB", "dbo", "TABLE"}}}});
    window->findAction("actDelete")->trigger();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.at(1).contains("テーブル 'Locked' を削除できません。"));
    EXPECT_EQ(Captions(window), QStringList({"Locked"}));

    // No keeps everything.
    boxes.clear();
    // Answering no leaves the question as the only box and the list unchanged.
    answer = IDNO;
    window->findAction("actDelete")->trigger();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(Captions(window), QStringList({"Locked"}));
}

// Each version gets a fresh server and window; version 8 sends two arguments and shows one
// tick-box, version 9 sends three and shows two.
TEST_F(DeleteObjectsTest, DetachHasTwoArgumentsOnVersionEightAndThreeFromNine)
{
    Rule(Done("^sp_detach_db "));
    for (const QString version : {"8.00.2039", "9.00.5000"}) {
        config.version = version;
        TfrmObject *window = Connect();
        // PopupNode is the node the detach command acts on; here the HRDB database under the
        // server node.
        QTreeWidgetItem *root = window->lstTree->topLevelItem(0);
        TdvTreeNode *sales = nullptr;
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == "HRDB")
                sales = static_cast<TdvTreeNode *>(root->child(i));
        ASSERT_NE(sales, nullptr);
        window->PopupNode = sales;
        boxes.clear();
        tick = true;
        window->findAction("actDetach")->trigger();
        const QStringList sent = Sent("^sp_detach_db ");
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first(), version.startsWith("8") ? "sp_detach_db [HRDB],false"
                                                        : "sp_detach_db [HRDB],false, false");
        EXPECT_EQ(checks.size(), version.startsWith("8") ? 1 : 2);
        EXPECT_EQ(boxes.last(), "デタッチを実行しました。");
        // A kind node under a database is no database under the server.
        server->clearRecorded();
        // The first child of the first database is a kind node, so detach must send nothing for
        // it.
        window->PopupNode = static_cast<TdvTreeNode *>(
            window->lstTree->topLevelItem(0)->child(0)->child(0));
        window->findAction("actDetach")->trigger();
        EXPECT_TRUE(Sent("^sp_detach_db ").isEmpty());
        // Replacing the server clears its recorded statements and rules, so the detach rule is
        // added again for the next version.
        CloseWindow(window);
        server.reset();
        server = std::make_unique<sample::SampleServer>(config);
        Rule(Done("^sp_detach_db "));
    }
}
