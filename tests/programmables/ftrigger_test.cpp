// The trigger editor against the sample server: the text with its header up to ON and its
// table, a trigger without text, the lines of a new trigger with and without its table, the
// double schema rename, the error list as the server numbers it, and the scripts.
#include "module_fixture.h"

#include "programmables/ftrigger.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "platform/exceptions.h"

#include <QBuffer>
#include <QFocusEvent>
#include <QListWidget>

using namespace fixture;

// Fixture for the trigger editor. The trigger's table is answered by a rule of its own, and focus
// moves go straight to the boxes.
class TriggerTest : public ModuleTest
{
protected:
    // Calls TfrmTrigger::Create directly, with an optional table for a new trigger. An EAbort from
    // it becomes nullptr, so a refused opening can be checked with EXPECT_FALSE.
    TfrmTrigger *OpenTrigger(const QString &name, const QString &table = QString())
    {
        try {
            return TfrmTrigger::Create(window, table, 0, name, "dbo", "SalesDB");
        } catch (const EAbort &) {
            return nullptr;
        }
    }

    void ParentOf(const QString &name, const QString &table)
    {
        // Answers the parent-table query for one trigger in SalesDB with the given table. The
        // pattern keeps the two blanks after sysobjects, as the query is sent.
        server->addRule(Rows(QStringLiteral("select object_name\\(parent_obj\\) from sysobjects  "
                                            "where xtype = 'TR' and id = ")
                                 + TargetPattern("dbo", name),
                             {{"t", "nvarchar(128)"}}, {{table}}, "SalesDB"));
    }

    static void Leave(QWidget *box)
    {
        // Sent synchronously, so the editor's focus-out work is done before Leave returns.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &out);
    }
    static void Enter(QWidget *box)
    {
        // The focus-in lets the editor note the box's value before an edit, for the rename on the
        // following Leave.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &in);
    }
};

TEST_F(TriggerTest, TheHeaderEndsAtTheKeywordOn)
{
    OpenAt();
    ModuleText("dbo", "trgPerson", "CREATE TRIGGER dbo.trgPerson ON dbo.Person FOR INSERT AS\r\nselect 1\r\n");
    ParentOf("trgPerson", "Person");
    TfrmTrigger *form = OpenTrigger("trgPerson");
    ASSERT_TRUE(form);
    // Only the part up to the keyword ON is rebuilt. The ON clause moves to its own line,
    // unchanged, with its unbracketed table name.
    EXPECT_EQ(form->SourceLines(),
              (QStringList{"use [SalesDB]", "go", "CREATE TRIGGER [dbo].[trgPerson]",
                           "ON dbo.Person FOR INSERT AS", "select 1", "go"}));
    // ParentTable is filled from the answer to the parent query.
    EXPECT_EQ(form->ParentTable, "Person");
    EXPECT_EQ(Sent("parent_obj"),
              QStringList{"use [SalesDB]\r\nselect object_name(parent_obj) from sysobjects  where "
                          "xtype = 'TR' and id = object_id(quotename(N'dbo') + '.' + "
                          "quotename(N'trgPerson'))"});
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("TRIGGER - SalesDB.dbo.trgPerson @ %1.SalesDB").arg(Host()));
    // A second opening of the same trigger gives no window.
    EXPECT_FALSE(OpenTrigger("trgPerson"));
}

TEST_F(TriggerTest, ATriggerWithoutTextLoadsEmpty)
{
    OpenAt();
    server->addRule(Rows("from sys\\.sql_modules", {{"definition", "nvarchar(max)"}}, {}));
    ParentOf("t", "Orders");
    TfrmTrigger *form = OpenTrigger("t");
    ASSERT_TRUE(form);
    // A trigger without text opens with an empty line between the use/go lines and the final go,
    // and shows no message.
    EXPECT_EQ(form->SourceLines(), (QStringList{"use [SalesDB]", "go", "", "go"}));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(TriggerTest, ANewTriggerOfATableStartsWithItsLines)
{
    OpenAt();
    TfrmTrigger *form = OpenTrigger(QString(), "Orders");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "TRIGGER - 新規");
    // A new trigger on a table starts with the CREATE and ON lines but is not counted as changed
    // until a box is edited.
    EXPECT_EQ(form->SourceLines(), (QStringList{"CREATE TRIGGER [dbo].[]", "ON [dbo].[Orders]"}));
    EXPECT_FALSE(form->Changed());
    Enter(form->txtName);
    form->txtName->setText("trgNew");
    Leave(form->txtName);
    // The schema renames in both lines.
    Enter(form->cmbSchema);
    form->cmbSchema->SetText("sales");
    Leave(form->cmbSchema);
    // The schema change rewrites the schema in both the CREATE and the ON line.
    EXPECT_EQ(form->SourceLines(),
              (QStringList{"CREATE TRIGGER [sales].[trgNew]", "ON [sales].[Orders]"}));
    EXPECT_TRUE(form->Changed());
}

TEST_F(TriggerTest, ANewTriggerWithoutTableNamesAPlaceholder)
{
    OpenAt();
    TfrmTrigger *form = OpenTrigger(QString());
    ASSERT_TRUE(form);
    // With no table, the text stays empty until a box is left.
    EXPECT_TRUE(form->txtSource->text().isEmpty());
    // Leaving the database box writes the lines too.
    Leave(form->cmbDatabase);
    EXPECT_EQ(form->SourceLines(),
              (QStringList{"CREATE TRIGGER [dbo].[]", "ON [dbo].[/*参照先テーブル*/]"}));
}

TEST_F(TriggerTest, TheErrorListShowsTheServersLines)
{
    OpenAt();
    ModuleText("dbo", "t", "CREATE TRIGGER dbo.t ON dbo.Orders FOR INSERT AS\r\nSELEC 1\r\n");
    ParentOf("t", "Orders");
    server->addRule(Done("^\\s*drop trigger "));
    server->addRule(Error("^\\s*CREATE TRIGGER", 102, "'SELEC' 付近に不適切な構文があります。", 3));
    TfrmTrigger *form = OpenTrigger("t");
    ASSERT_TRUE(form);
    form->show();
    // The error list stays hidden until a compile reports errors.
    EXPECT_TRUE(form->lstError->isHidden());
    form->SetChanged(true);
    server->clearRecorded();
    form->Compile(form);
    EXPECT_EQ(Batches().mid(0, 2),
              (QStringList{"begin transaction", "use [SalesDB]\r\ndrop trigger [dbo].[t]"}));
    EXPECT_EQ(Batches().last(), "rollback transaction");
    ASSERT_EQ(form->lstError->count(), 1);
    EXPECT_FALSE(form->lstError->isHidden());
    EXPECT_EQ(form->lstError->item(0)->text(), "行  3: 'SELEC' 付近に不適切な構文があります。");
    form->lstErrorDblClick(0);
    EXPECT_EQ(form->MarkedLine(), 2);
}

TEST_F(TriggerTest, ScriptModeWritesTheDropScript)
{
    OpenAt();
    ScriptOption.Drop = true;
    // The trigger's drop script tests the owner with schema_id, as the procedure script does on
    // newer servers.
    EXPECT_EQ(Script(57, "t", "dbo"),
              "use [SalesDB]\r\ngo\r\nIF EXISTS (SELECT * FROM sysobjects WHERE id = "
              "object_id(N'[dbo].[t]') and uid = schema_id(N'dbo'))\r\nDROP TRIGGER "
              "[dbo].[t]\r\ngo\r\n");
}
