// Renaming an object by editing its caption in the object list: sp_rename on the object's
// database, the index rule, a refused rename.
#include "objectwindow_fixture.h"

#include "controls/dvlistview.h"
#include "core/dvmsgbox.h"

#include <QKeyEvent>
#include <QLineEdit>

using namespace fixture;

namespace {

// Builds a rule whose single answer carries one server message with the given text, attributed to
// sp_rename, so a statement matching the pattern comes back refused.
sample::Rule Refused(const QString &pattern, const QString &text)
{
    sample::Rule rule;
    rule.pattern = pattern;
    sample::Answer answer;
    answer.messages = {{15335, 1, 11, text, "sp_rename", 1, -1}};
    rule.answers = {answer};
    return rule;
}

} // namespace

class RenameTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        AppOption.UserLowerName = true;
        // Every message box is recorded in boxes and answered with IDOK, so a test can check which
        // messages appeared without a dialog blocking it.
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            boxes << call.Text;
            return IDOK;
        });
        // The pattern escapes the brackets because it is matched as a regular expression. The
        // refused-rename test expects this answer, not the general success rule below, for
        // renaming Orders to Customers.
        Rule(Refused(
            "sp_rename N'\\[dbo\\]\\.\\[Orders\\]', N'Customers'",
            "エラー: 新しい名前 'Customers' は既に オブジェクト 名として使用されています。"));
        // A successful rename still returns an informational message; the first test expects no
        // box after it, so this message alone must not show one.
        sample::Rule renamed = Done("exec sp_rename N'");
        renamed.answers[0].messages = {{15477, 1, 10,
                                        "注意: オブジェクト名の一部を変更すると、"
                                        "スクリプトが壊れる可能性があります。",
                                        "sp_rename", 1, -1}};
        Rule(renamed);
        // Only PK_Orders counts 1 here and every other count query gets 0, so the index test sees
        // PK_Orders alone as backing a constraint.
        Rule(Answer("from sysobjects where name = N'PK_Orders'", {Names("cnt", {"1"})}));
        Rule(Answer("select count\\(\\*\\) cnt from sysobjects", {Names("cnt", {"0"})}));
        Start();
        // The window opens on HRDB, yet the tests expect "use [SalesDB]": the rename takes its
        // database from the item's first sub-item, not from the connection.
        window = Open("sa", "sa", "HRDB");
        window->show();
    }
    void TearDown() override
    {
        // The answerer captures this, so it is cleared before the fixture goes away; otherwise
        // later boxes would be written into a destroyed list.
        SetMessageBoxAnswerer({});
        ObjectWindowTest::TearDown();
    }

    // F2 on the item, the new text typed, Enter.
    void Edit(TdvListItem *item, const QString &text)
    {
        window->lstObject->setCurrentItem(item);
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QCoreApplication::sendEvent(window->lstObject, &f2);
        // The in-place editor is a QLineEdit under the viewport; if F2 opened none, the fatal
        // assertion leaves Edit before any text is typed.
        auto *editor = window->lstObject->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        ProcessDeletes(); // the closed editor goes, the rename follows
        // Pending events run after the deletes so the rename and any message box finish before the
        // caller checks them.
        QCoreApplication::processEvents();
    }

    TfrmObject *window = nullptr;
    QStringList boxes;
};

TEST_F(RenameTest, AnEditedCaptionIsRenamedOnTheServer)
{
    // The sub-items are database, owner and type; the expected SQL is built from the first two.
    TdvListItem *table = window->lstObject->AddItem("Orders", 45, {"SalesDB", "dbo", "TABLE"});
    server->clearRecorded();
    Edit(table, "O'Brien");
    // The quote in O'Brien is doubled inside the N'' literal, giving N'O''Brien'.
    EXPECT_EQ(Sent("sp_rename"),
              QStringList{"use [SalesDB]\r\nexec sp_rename N'[dbo].[Orders]', N'O''Brien', "
                          "N'OBJECT'"});
    EXPECT_EQ(table->Caption(), "O'Brien");
    EXPECT_TRUE(boxes.isEmpty());

    // An unchanged caption sends nothing.
    server->clearRecorded();
    // The caption is already O'Brien, so nothing is sent to the server.
    Edit(table, "O'Brien");
    EXPECT_TRUE(Sent("sp_rename").isEmpty());
}

TEST_F(RenameTest, ARefusedRenameShowsTheServersMessageAndKeepsTheOldCaption)
{
    TdvListItem *table = window->lstObject->AddItem("Orders", 45, {"SalesDB", "dbo", "TABLE"});
    Edit(table, "Customers");
    // The server refused the rename, so the caption goes back to the old name.
    EXPECT_EQ(table->Caption(), "Orders");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("既に オブジェクト 名として使用されています"))
        << boxes[0].toStdString();
}

TEST_F(RenameTest, AnIndexIsRenamedThroughItsTableUnlessItBacksAConstraintOfThatTable)
{
    // An index item carries its table as a fourth sub-item; the checks below name that table
    // through object_id.
    TdvListItem *index = window->lstObject->AddItem("IX_Orders_CustomerID", 46,
                                                    {"SalesDB", "dbo", "INDEX", "Orders"});
    TdvListItem *key
        = window->lstObject->AddItem("PK_Orders", 46, {"SalesDB", "dbo", "INDEX", "Orders"});
    server->clearRecorded();
    // IX_Orders_CustomerID counts 0, so it is renamed through its table as [dbo].[Orders].[name]
    // with N'INDEX'. PK_Orders counts 1, so it is renamed as the object [dbo].[PK_Orders] with
    // N'OBJECT'.
    Edit(index, "IX_Orders_Customer");
    Edit(key, "PK_Order");
    // Each check uses the old index name, one per edit, in edit order.
    EXPECT_EQ(Sent("from sysobjects"),
              QStringList({"use [SalesDB]\r\nselect count(*) cnt from sysobjects where name = "
                           "N'IX_Orders_CustomerID' and xtype in (N'PK', N'UQ') and parent_obj = "
                           "object_id(N'[dbo].[Orders]')",
                           "use [SalesDB]\r\nselect count(*) cnt from sysobjects where name = "
                           "N'PK_Orders' and xtype in (N'PK', N'UQ') and parent_obj = "
                           "object_id(N'[dbo].[Orders]')"}));
    EXPECT_EQ(
        Sent("sp_rename"),
        QStringList({"use [SalesDB]\r\nexec sp_rename N'[dbo].[Orders].[IX_Orders_CustomerID]', "
                     "N'IX_Orders_Customer', N'INDEX'",
                     "use [SalesDB]\r\nexec sp_rename N'[dbo].[PK_Orders]', N'PK_Order', "
                     "N'OBJECT'"}));
    EXPECT_EQ(index->Caption(), "IX_Orders_Customer");
    EXPECT_EQ(key->Caption(), "PK_Order");
}

// Under the demo catalog a rename goes through and a rename onto a name in use is refused.
TEST_F(ObjectWindowTest, DemoCatalogAnswersRenames)
{
    QStringList boxes;
    SetMessageBoxAnswerer([&](const TMessageBoxCall &call) {
        boxes << call.Text;
        return IDOK;
    });
    // This test replaces the fixture's server with one whose rules all come from the demo files,
    // loaded before the server starts.
    server = std::make_unique<sample::SampleServer>(config);
    for (const char *file : {"demo.json", "demo-catalog.json", "demo-rename.json"})
        server->loadRulesFromJson(DemoFile(QString::fromLatin1(file)));
    port = server->start();
    AppOption.TreeData = true;
    TfrmObject *window = Open("sa", "sa");
    const auto rename
        = [&](const QString &name, int code, const QStringList &subItems, const QString &to) {
              TdvListItem *item = window->lstObject->AddItem(name, code, subItems);
              QString text = to;
              // The handler gets the text by reference; the returned text is what it left there,
              // the new name or the old one after a refusal.
              window->lstObjectEdited(item, text);
              return text;
          };
    EXPECT_EQ(rename("Customers", 45, {"SalesDB", "dbo", "TABLE"}, "Clients"), "Clients");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    // Orders already exists in the demo catalog, so the text comes back as Customers and one box
    // shows the server's message.
    EXPECT_EQ(rename("Customers", 45, {"SalesDB", "dbo", "TABLE"}, "Orders"), "Customers");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("重複は許可されていません")) << boxes[0].toStdString();
    EXPECT_EQ(rename("PK_Orders", 46, {"SalesDB", "dbo", "INDEX", "Orders"}, "PK_Order"),
              "PK_Order");
    EXPECT_EQ(Sent("sp_rename").last(),
              "use [SalesDB]\r\nexec sp_rename N'[dbo].[PK_Orders]', N'PK_Order', N'OBJECT'");
    // The answerer captures the local boxes by reference, so it has to be cleared before this test
    // returns.
    SetMessageBoxAnswerer({});
}
