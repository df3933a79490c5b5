// Pasting copied objects as new objects against the sample server: the target by the tree
// node, the name and index dialogs, the rewritten CREATE script with the rows copied along,
// one preview and one execution per object, and the ways a paste ends early.
#include "objectwindow_fixture.h"

#include "controls/dvinputname.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "controls/dvtreeview.h"
#include "core/dvmsgbox.h"
#include "core/dvobjtype.h"
#include "mainwin/dvwindowtable.h"
#include "mainwin/fddlexec.h"
#include "mainwin/fddlpreview.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace fixture;

namespace {

// A table script in the shape of the table window's: the "use" block, the CREATE TABLE head
// line, its key as ALTER TABLE, and with indexes an index script.
QString TableScript(const QString &owner, const QString &name, bool withIndex)
{
    QString script
        = "use [SalesDB]\r\ngo\r\nCREATE TABLE [" + owner + "].[" + name
          + "]\r\n(\r\n"
            "  [OrderID] int IDENTITY(1,1) NOT NULL,\r\n  [Item] nvarchar(40) NULL\r\n)\r\n"
            "go\r\nALTER TABLE ["
          + owner + "].[" + name + "] ADD CONSTRAINT [PK_" + name
          + "] PRIMARY KEY ([OrderID])\r\ngo\r\n";
    if (withIndex)
        script += "CREATE INDEX [IX_" + name + "_Item]\r\nON [" + owner + "].[" + name
                  + "]\r\n([Item])\r\ngo\r\n";
    return script;
}

} // namespace

class PasteObjectsTest : public ObjectWindowTest
{
protected:
    void SetUp() override
    {
        ObjectWindowTest::SetUp();
        ClearObjectWindowTable();
        ClearCopyObjectList();
        AppOption.ShowDDL = true;
        AppOption.CloseDDL = true;
        SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
            if (call.Text == "処理を中断しますか？")
                return IDYES;
            boxes << call.Text;
            return IDOK;
        });
        RegisterObjectScript({otTable, otIndex}, [this](TfrmObject *, const TObjectScriptArgs &a) {
            seen << QStringLiteral("%1 %2.%3 as %4.%5 index=%6 insert=%7 db=%8 schema=%9")
                        .arg(a.TypeCode)
                        .arg(a.Owner, a.Name, a.NewOwner, a.NewName)
                        .arg(a.WithIndex)
                        .arg(ScriptOption.Insert)
                        .arg(ScriptOption.Database)
                        .arg(ScriptOption.Schema);
            if (a.Name == "broken")
                throw Exception("構文エラー");
            if (a.TypeCode == otIndex)
                a.Stream->write(("use [SalesDB]\r\ngo\r\nCREATE INDEX [" + a.Name + "]\r\nON ["
                                 + a.Owner + "].[Orders]\r\n([Item])\r\ngo\r\n")
                                    .toUtf8());
            else
                a.Stream->write(TableScript(a.Owner, a.Name, a.WithIndex).toUtf8());
            throw EAbort();
        });
        // A run that failed keeps its log open (stopped at the error): it is closed then.
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            TfrmDDLExec *exec = TfrmDDLExec::OpenWindow();
            if (exec && (exec->Finished() || exec->btnOK->isEnabled())) {
                logs << exec->txtLog->text();
                exec->close();
            }
        });
        closer.start();
    }
    void TearDown() override
    {
        closer.stop();
        SetMessageBoxAnswerer({});
        ClearObjectWindowTable();
        ClearCopyObjectList();
        ObjectWindowTest::TearDown();
    }

    TfrmObject *Connect()
    {
        Rule(Answer("from sys\\.schemas", {Names("name", {"dbo", "hr"})}));
        sample::ResultSet indexes;
        indexes.columns = {{"name", "nvarchar(128)"}, {"xtype", "nchar(2)"}};
        indexes.rows << QVariantList{"PK_Orders", "PK"}
                     << QVariantList{"IX_Orders_Item", QVariant()};
        Rule(Answer("from sysindexes as a", {indexes}));
        sample::ResultSet columns;
        columns.columns = {{"name", "nvarchar(128)"}, {"id", "int"}};
        columns.rows << QVariantList{"OrderID", 1} << QVariantList{"Item", 0};
        Rule(Answer("COLUMNPROPERTY\\(id, name, 'IsIdentity'\\)", {columns}));
        Rule(Fails("CREATE TABLE \\[dbo\\]\\.\\[Orders\\]", 2714,
                   "データベースに 'Orders' という名前のオブジェクトが既に存在します。"));
        Rule(Done("^(CREATE|ALTER|SET IDENTITY_INSERT|INSERT INTO)"));
        TfrmObject *window = ObjectWindowTest::Connect();
        return window;
    }

    // Selects the node of a database (databases first) or, with a kind, its kind node.
    void SelectNode(TfrmObject *window, const QString &database, int kind = -1)
    {
        QTreeWidgetItem *root = window->lstTree->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem *node = root->child(i);
            if (node->text(0) != database)
                continue;
            if (kind < 0) {
                window->lstTree->setCurrentItem(node);
                return;
            }
            for (int k = 0; k < node->childCount(); ++k)
                if (TfrmObject::NodeImage(static_cast<TdvTreeNode *>(node->child(k))) == kind)
                    window->lstTree->setCurrentItem(node->child(k));
            return;
        }
        ADD_FAILURE() << "no node " << database.toStdString();
    }

    // Pastes; each name dialog is answered by the next entry of `names` (name, owner, then
    // the boxes' states as "1"/"0"; an empty entry cancels), each preview is recorded and
    // started.
    void Paste(TfrmObject *window)
    {
        TScopedModalDialogHook hook([this](QDialog &dialog) {
            if (auto *preview = qobject_cast<TfrmDDLPreview *>(&dialog)) {
                previews << preview->txtLog->text();
                return int(QDialog::Accepted);
            }
            auto &input = dynamic_cast<TfrmInputName &>(dialog);
            prompts << input.findChild<QLabel *>("lblPrompt")->text();
            if (input.cmbOwner)
                offered << input.cmbOwner->currentText();
            if (answers.isEmpty() || answers.first().isEmpty()) {
                if (!answers.isEmpty())
                    answers.removeFirst();
                return int(QDialog::Rejected);
            }
            const QStringList answer = answers.takeFirst();
            input.txtValue->setText(answer.value(0));
            if (input.cmbOwner && answer.size() > 1)
                input.cmbOwner->setCurrentText(answer.at(1));
            for (int n = 0; n < input.chkOptions.size() && n + 2 < answer.size(); ++n)
                static_cast<QCheckBox *>(input.chkOptions.at(n))
                    ->setChecked(answer.at(n + 2) == "1");
            return int(QDialog::Accepted);
        });
        window->mnuObjectClick(); // the command is enabled by the copied objects
        window->findAction("actPaste")->trigger();
    }

    QTimer closer;
    QStringList boxes;
    QStringList seen;
    QStringList prompts;
    QStringList offered;
    QStringList previews;
    QStringList logs;
    QList<QStringList> answers;
};

TEST_F(PasteObjectsTest, TwoTablesIntoAnotherDatabaseGetTheirDialogsAndOnePreviewEach)
{
    TfrmObject *window = Connect();
    CopyObjects << TCopyObjectList{"SalesDB", "dbo", "Orders", otTable}
                << TCopyObjectList{"SalesDB", "dbo", "Items", otTable};
    SelectNode(window, "HRDB", otTable);
    ScriptOption.Insert = true;
    ScriptOption.Database = 3;
    ScriptOption.Index = false;
    answers = {{"Orders2", "hr", "1", "1"},
               {"PK_Orders2"},
               {"IX_Orders2_Item"},
               {"Items2", "hr", "0", "1"}};
    Paste(window);

    EXPECT_EQ(prompts, QStringList({"新規オブジェクト名", "新規インデックス名",
                                    "新規インデックス名", "新規オブジェクト名"}));
    // Another database's node proposes no schema.
    EXPECT_EQ(offered, QStringList({"", ""}));
    EXPECT_EQ(seen, QStringList({"45 dbo.Orders as hr.Orders2 index=1 insert=0 db=0 schema=0",
                                 "45 dbo.Items as hr.Items2 index=0 insert=0 db=0 schema=0"}));
    // The options are back as they were.
    EXPECT_TRUE(ScriptOption.Insert);
    EXPECT_EQ(ScriptOption.Database, 3);
    EXPECT_FALSE(ScriptOption.Index);

    ASSERT_EQ(previews.size(), 2);
    EXPECT_EQ(previews.at(0).split('\n'),
              QStringList({"use [HRDB]",
                           "go",
                           "CREATE TABLE [hr].[Orders2]",
                           "(",
                           "  [OrderID] int IDENTITY(1,1) NOT NULL,",
                           "  [Item] nvarchar(40) NULL",
                           ")",
                           "go",
                           "ALTER TABLE [hr].[Orders2] ADD CONSTRAINT [PK_Orders2] PRIMARY KEY "
                           "([OrderID])",
                           "go",
                           "CREATE INDEX [IX_Orders2_Item]",
                           "ON [hr].[Orders2]",
                           "([Item])",
                           "go",
                           "SET IDENTITY_INSERT [hr].[Orders2] ON",
                           "go",
                           "INSERT INTO [hr].[Orders2]",
                           "  ([OrderID], [Item])",
                           "  SELECT * FROM [SalesDB].[dbo].[Orders]",
                           "go",
                           "SET IDENTITY_INSERT [hr].[Orders2] OFF",
                           "go"}));
    EXPECT_TRUE(previews.at(1).contains("CREATE TABLE [hr].[Items2]"));
    EXPECT_FALSE(previews.at(1).contains("CREATE INDEX"));

    // The index list was asked of the source table only, with its owner and name.
    const QStringList indexQueries = Sent("from sysindexes as a");
    ASSERT_EQ(indexQueries.size(), 1);
    EXPECT_TRUE(indexQueries.first().startsWith(
        "use [SalesDB]\r\nselect a.name, xtype from sysindexes as a\r\n"));
    EXPECT_TRUE(indexQueries.first().contains("object_id(N'dbo' + N'.' + N'Orders')"));
    EXPECT_EQ(Sent("COLUMNPROPERTY").size(), 2);
    // What the server ran: both copies with their rows, in the target database.
    EXPECT_EQ(Sent("CREATE TABLE \\[hr\\]").size(), 2);
    EXPECT_EQ(Sent("^INSERT INTO \\[hr\\]\\.\\[Orders2\\]\r\n  \\(\\[OrderID\\], \\[Item\\]\\)\r\n"
                   "  SELECT \\* FROM \\[SalesDB\\]\\.\\[dbo\\]\\.\\[Orders\\]$")
                  .size(),
              1);
    EXPECT_EQ(Sent("^SET IDENTITY_INSERT \\[hr\\]\\.\\[Orders2\\] (ON|OFF)$").size(), 2);
    EXPECT_TRUE(logs.isEmpty()) << logs.join("\n").toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

TEST_F(PasteObjectsTest, ASameNamePasteFailsInTheLogAndTheNextObjectFollows)
{
    TfrmObject *window = Connect();
    CopyObjects << TCopyObjectList{"SalesDB", "dbo", "Orders", otTable}
                << TCopyObjectList{"SalesDB", "dbo", "IX_Orders_Item", otIndex};
    // The connection's own database proposes the default schema.
    SelectNode(window, "SalesDB");
    answers = {{"Orders", "dbo", "0", "0"}, {"IX_Copy", "hr"}};
    Paste(window);
    EXPECT_EQ(offered, QStringList({"dbo", "dbo"}));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs.first().contains("'Orders' という名前のオブジェクトが既に存在します。"));
    ASSERT_EQ(previews.size(), 2);
    EXPECT_FALSE(previews.at(0).contains("INSERT INTO"));
    // An index is renamed and moves to the new schema.
    EXPECT_EQ(previews.at(1).split('\n').mid(0, 5),
              QStringList({"use [SalesDB]", "go", "CREATE INDEX [IX_Copy]", "ON [hr].[Orders]",
                           "([Item])"}));
    EXPECT_EQ(Sent("^CREATE INDEX \\[IX_Copy\\]").size(), 1);
}

TEST_F(PasteObjectsTest, CancelAnEmptySchemaAndAScriptErrorEndThePaste)
{
    TfrmObject *window = Connect();
    CopyObjects << TCopyObjectList{"SalesDB", "dbo", "Orders", otTable}
                << TCopyObjectList{"SalesDB", "dbo", "Items", otTable};
    SelectNode(window, "HRDB");
    ScriptOption.Database = 2;

    // Cancel of the first name dialog: nothing else is asked.
    answers = {{}};
    Paste(window);
    EXPECT_EQ(prompts.size(), 1);
    // Cancel of an index name.
    prompts.clear();
    answers = {{"Orders2", "hr", "1", "0"}, {"PK_Orders2"}, {}};
    Paste(window);
    EXPECT_EQ(prompts.size(), 3);
    // No schema chosen.
    prompts.clear();
    answers = {{"Orders2", "", "0", "0"}};
    Paste(window);
    EXPECT_EQ(boxes, QStringList{"コピー先のスキーマを選択してください。"});
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_TRUE(seen.isEmpty());

    // A script that cannot be built ends the paste with its error; the options come back.
    boxes.clear();
    prompts.clear();
    ClearCopyObjectList();
    CopyObjects << TCopyObjectList{"SalesDB", "dbo", "broken", otTable}
                << TCopyObjectList{"SalesDB", "dbo", "Items", otTable};
    answers = {{"b2", "hr", "0", "0"}, {"Items2", "hr", "0", "0"}};
    Paste(window);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains("構文エラー"));
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(ScriptOption.Database, 2);
    EXPECT_TRUE(Sent("^CREATE ").isEmpty());
}

TEST_F(PasteObjectsTest, TheTargetFollowsTheTreeNode)
{
    TfrmObject *window = Connect();
    QString database;
    QString schema;
    const auto target = [&] {
        window->PasteTarget(database, schema);
        return database + "|" + schema;
    };
    SelectNode(window, "SalesDB");
    EXPECT_EQ(target(), "SalesDB|dbo");
    SelectNode(window, "HRDB");
    EXPECT_EQ(target(), "HRDB|");
    SelectNode(window, "HRDB", otView);
    EXPECT_EQ(target(), "HRDB|");
    SelectNode(window, "SalesDB", otView);
    EXPECT_EQ(target(), "SalesDB|dbo");
    // The server node: the connection's database.
    window->lstTree->setCurrentItem(window->lstTree->topLevelItem(0));
    EXPECT_EQ(target(), "SalesDB|dbo");

    // Kinds first: a database node is still its database; a kind node, the connection's.
    window->btnTree2->click();
    QTreeWidgetItem *kind = window->lstTree->topLevelItem(0)->child(0);
    window->lstTree->setCurrentItem(kind);
    EXPECT_EQ(target(), "SalesDB|dbo");
    for (int i = 0; i < kind->childCount(); ++i)
        if (kind->child(i)->text(0) == "HRDB")
            window->lstTree->setCurrentItem(kind->child(i));
    EXPECT_EQ(target(), "HRDB|");
}

TEST(PasteScript, HeaderLinesAndNamesAreRewrittenForTheCopy)
{
    struct Case
    {
        uint8_t code;
        QStringList lines;
        QStringList expected;
    };
    const QList<QPair<QString, QString>> none;
    const QList<Case> cases = {
        // A synonym keeps its FOR line; a quote and a bracket in a name stay one name.
        {otSynonym,
         {"use [SalesDB]", "go", "CREATE SYNONYM [dbo].[s]", "FOR [SalesDB].[dbo].[T]"},
         {"use [HR DB]", "go", "CREATE SYNONYM [o'n].[a]]b]", "FOR [SalesDB].[dbo].[T]"}},
        {otConstraint,
         {"use [SalesDB]", "go", "ALTER TABLE [dbo].[T] ADD CONSTRAINT [s] CHECK ([A] > 0)", "go"},
         {"use [HR DB]", "go", "ALTER TABLE [o'n].[T] ADD CONSTRAINT [a]]b] CHECK ([A] > 0)",
          "go"}},
        // Other kinds come named by their script: only the database changes; a repeated use
        // block goes.
        {otView,
         {"use [SalesDB]", "go", "use [SalesDB]", "go", "CREATE VIEW [o'n].[a]]b]", "AS",
          "select 1"},
         {"use [HR DB]", "go", "CREATE VIEW [o'n].[a]]b]", "AS", "select 1"}},
        // A script without its use block gets one.
        {otIndex,
         {"CREATE INDEX [s]", "ON [dbo].[T]", "([A])"},
         {"use [HR DB]", "go", "CREATE INDEX [a]]b]", "ON [o'n].[T]", "([A])"}},
    };
    for (const Case &c : cases) {
        QStringList lines = c.lines;
        TfrmObject::RewritePasteScript(lines, c.code, "HR DB", "dbo", "s", "o'n", "a]b", none);
        EXPECT_EQ(lines, c.expected) << int(c.code) << " " << lines.join("|").toStdString();
    }
    QStringList empty;
    TfrmObject::RewritePasteScript(empty, otTable, "HR DB", "dbo", "s", "o'n", "a]b", none);
    EXPECT_TRUE(empty.isEmpty());

    // Data lines: no identity, no SET lines; no columns, no lines.
    EXPECT_EQ(TfrmObject::PasteDataLines({"A", "B]"}, false, "S", "dbo", "T", "hr", "T2"),
              QStringList({"INSERT INTO [hr].[T2]", "  ([A], [B]]])",
                           "  SELECT * FROM [S].[dbo].[T]", "go"}));
    EXPECT_TRUE(TfrmObject::PasteDataLines({}, true, "S", "dbo", "T", "hr", "T2").isEmpty());
}
