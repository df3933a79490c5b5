// The table window: the catalog load of both server generations into the column grid and the
// tree, the CREATE and DROP scripts, the rebuild decision and the ALTER script, and the tree's
// commands.
#include "ftable_fixture.h"

#include "tables/rstorage.h"

#include "controls/dvcontrols.h"
#include "controls/dvmemo.h"
#include "core/dvobjtype.h"

#include <QTabWidget>

using fixture::Answer;
using fixture::Names;

TEST_F(TableTest, LoadsColumnsKeyAndTreeOnBothServerGenerations)
{
    // Each pass runs the whole load against one server generation; newer is true only for the
    // version that starts with 9, and it picks the expected text wherever the two generations
    // differ.
    for (const char *version : {"9.00.3042.00", "8.00.2039"}) {
        SCOPED_TRACE(version);
        const bool newer = QString(version).startsWith('9');
        TableRules(IdentityColumns());
        OpenAt(version);
        TfrmTable *form = OpenTable();

        EXPECT_EQ(form->windowTitle(),
                  "TABLE - SalesDB.dbo.T @ 127.0.0.1," + QString::number(port) + ".SalesDB");
        EXPECT_EQ(form->txtComment->text(), "テーブルのコメント");
        EXPECT_FALSE(form->pnlName->isEnabled());
        EXPECT_FALSE(form->Changed());
        // Row 6 holds RefID, which this test does not check; row 7 is the trailing empty row that
        // new columns are typed into.
        ASSERT_EQ(form->grdColumn->RowCount(), 8); // header, six columns, the empty row
        EXPECT_EQ(Row(form, 1), QStringList({"ID", "int", "", "1", "IDENTITY(1, 1)", ""}));
        EXPECT_EQ(Row(form, 2), QStringList({"Name", "nvarchar", "50", "1", "(N'x')", ""}));
        // varchar(max) reads "max" only from version 9; below it the length stands as read.
        EXPECT_EQ(Row(form, 3),
                  QStringList({"Memo", "varchar", newer ? "max" : "-1", "", "", "メモ"}));
        EXPECT_EQ(Row(form, 4), QStringList({"Price", "numeric", "10,2", "", "", ""}));
        EXPECT_EQ(Row(form, 5), QStringList({"Note", "ntext", "", "", "", ""}));
        EXPECT_EQ(Row(form, 7), QStringList(6, QString()));
        // LoadedRow maps a grid row to the position the column had when it was loaded, so the
        // empty row, which was never loaded, gives 0.
        EXPECT_EQ(form->LoadedRow(3), 3);
        EXPECT_EQ(form->LoadedRow(7), 0);
        EXPECT_EQ(form->KeyColumns, QStringList{"ID"});

        // The key's index is listed only with its constraint; the default is not listed.
        ASSERT_EQ(form->lstConst->topLevelItemCount(), 3);
        TdvTreeNode *constraints = form->lstConst->TopNode(0);
        ASSERT_EQ(constraints->childCount(), 3);
        EXPECT_EQ(constraints->ChildNode(0)->text(0), "PK_T");
        EXPECT_EQ(constraints->ChildNode(0)->SubItems(),
                  QStringList({"PRIMARY KEY", "([ID])", "ENABLED", "dbo"}));
        EXPECT_EQ(constraints->ChildNode(1)->SubItems(),
                  QStringList({"FOREIGN KEY", "([RefID]) REFERENCES [dbo].[R] ([ID])", "DISABLED",
                               "dbo"}));
        EXPECT_EQ(constraints->ChildNode(2)->SubItems(),
                  QStringList({"CHECK", "([Price]>=(0))", "ENABLED", "dbo"}));
        TdvTreeNode *indexes = form->lstConst->TopNode(1);
        ASSERT_EQ(indexes->childCount(), 1); // the heap's entry has no key columns
        EXPECT_EQ(indexes->ChildNode(0)->text(0), "IX_T_Name");
        EXPECT_EQ(indexes->ChildNode(0)->SubItems(),
                  QStringList({"NONUNIQUE INDEX", newer ? "Name(Memo)" : "Name", "ENABLED", "dbo"}));
        TdvTreeNode *triggers = form->lstConst->TopNode(2);
        ASSERT_EQ(triggers->childCount(), 1);
        EXPECT_EQ(triggers->ChildNode(0)->SubItems(),
                  QStringList({"TRIGGER", "AFTER INSERT, UPDATE", "DISABLED", "dbo"}));

        // A second open of the same table brings the first to the front.
        EXPECT_THROW(OpenTable(), EAbort);
        // Closing every window and dropping the server is needed: otherwise the next pass's
        // OpenTable would find this window still open and abort, as the line above shows.
        CloseAll();
        server.reset();
    }
}

TEST_F(TableTest, ATableNotInTheCatalogIsRefusedAndANewOneStartsEmpty)
{
    // The catalog lookup for Gone answers with an empty set of ids, so the load finds no object
    // and the open is refused with a message box.
    Rule(Answer("collate database_default and a\\.name = N'Gone'$", {Names("id", {})}));
    OpenAt("9.00.3042.00");
    EXPECT_THROW(OpenTable("Gone"), EAbort);
    EXPECT_EQ(boxes, QStringList{"定義情報を読み込めませんでした。"});

    // An empty name opens a window for a new table, with the name panel enabled and only the
    // header and the empty row in the grid.
    TfrmTable *form = OpenTable("");
    EXPECT_EQ(form->windowTitle(), "TABLE - 新規");
    EXPECT_TRUE(form->pnlName->isEnabled());
    EXPECT_EQ(form->grdColumn->RowCount(), 2);
    EXPECT_EQ(form->lstConst->topLevelItemCount(), 3);
    for (QWidget *page : {form->tabSource, form->tabData, form->tabGrant, form->tabCross})
        EXPECT_FALSE(form->pagObject->isTabVisible(form->pagObject->indexOf(page)));
    EXPECT_TRUE(form->pagObject->isTabVisible(form->pagObject->indexOf(form->tabStorage)));

    // The checks of a compile, each refusing before anything is sent.
    struct Case
    {
        const char *message;
        std::function<void(TfrmTable *)> edit;
    };
    // The edits build on each other: each one fixes the fault the previous case was refused for,
    // so the checks run in the order name, schema, at least one column, column name, column type,
    // and reordering the cases would break them.
    const QList<Case> cases = {
        {"名前を入力して下さい。", [](TfrmTable *f) { f->cmbSchema->SetText(""); }},
        {"スキーマ名を入力して下さい。", [](TfrmTable *f) { f->txtName->setText("N"); }},
        {"項目列を１つ以上指定して下さい。", [](TfrmTable *f) { f->cmbSchema->SetText("dbo"); }},
        {"列の名前を指定して下さい。",
         [](TfrmTable *f) { f->grdColumn->SetEditText(TfrmTable::ccType, 1, "int"); }},
        {"列の型を指定して下さい。",
         [](TfrmTable *f) {
             f->grdColumn->SetEditText(TfrmTable::ccName, 1, "A");
             f->grdColumn->SetEditText(TfrmTable::ccType, 1, "");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        c.edit(form);
        boxes.clear();
        server->clearRecorded();
        // Each refusal throws EAbort after one message box, and Executed stays empty, so a failed
        // check never sends a statement.
        EXPECT_THROW(form->Compile(form), EAbort);
        EXPECT_EQ(boxes, QStringList{c.message});
        EXPECT_TRUE(Executed().isEmpty());
    }
    // Typing into the last row appended a new empty one.
    EXPECT_EQ(form->grdColumn->RowCount(), 3);
    // Clears the changed flag the edits set, leaving the window unchanged when the test ends.
    form->SetChanged(false);
}

TEST_F(TableTest, CreateAndDropScriptsNameTheTableWithItsSchema)
{
    TableRules(IdentityColumns());
    OpenAt("9.00.3042.00");
    TfrmTable *form = OpenTable();
    QStringList create;
    form->MakeCreateScript(create);
    // The first twelve lines are use, go, the CREATE line, the open parenthesis, one line for each
    // of the six columns, the close parenthesis and the filegroup, ON [PRIMARY].
    const QStringList head = create.mid(0, 12);
    // Names are padded to a fixed width; an identity follows the type, a default comes before the
    // nullability, a required column gets NOT NULL, Memo's max length becomes varchar(max), and
    // ntext gets no length.
    EXPECT_EQ(J(head), J(QStringList({"use [SalesDB]", "go", "CREATE TABLE [dbo].[T]", "(",
                                 "    [ID]                           int IDENTITY(1, 1) NOT NULL,",
                                 "    [Name]                         nvarchar(50) DEFAULT (N'x') "
                                 "NOT NULL,",
                                 "    [Memo]                         varchar(max) NULL,",
                                 "    [Price]                        numeric(10,2) NULL,",
                                 "    [Note]                         ntext NULL,",
                                 "    [RefID]                        int NULL", ")",
                                 "ON [PRIMARY]"})));
    const QString text = create.join('\n');
    // An unchanged table's script drops its comments before it adds them again.
    EXPECT_TRUE(text.contains(
        "EXEC sp_dropextendedproperty N'MS_Description', N'schema', N'dbo', N'table', N'T'\ngo\n"
        "EXEC sp_addextendedproperty N'MS_Description', N'テーブルのコメント', N'schema', "
        "N'dbo', N'table', N'T'\ngo"));
    EXPECT_TRUE(text.contains("EXEC sp_addextendedproperty N'MS_Description', N'メモ', "
                              "N'schema', N'dbo', N'table', N'T', N'column', N'Memo'"));
    // The constraints follow, as their windows write them; the repeated "use" lines are gone.
    EXPECT_TRUE(text.contains("ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T]\nPRIMARY KEY ([ID])"));
    EXPECT_TRUE(text.contains("ALTER TABLE [dbo].[T] ADD CONSTRAINT [FK_T_R]\nFOREIGN KEY"));
    EXPECT_TRUE(text.contains("ALTER TABLE [dbo].[T] ADD CONSTRAINT [CK_T_Price]\nCHECK"));
    // Appending each constraint's script would bring its own use line, but only the one at the
    // head remains.
    EXPECT_EQ(create.count("use [SalesDB]"), 1);
    // The key is created before the foreign key, in the order the constraints are listed in the
    // tree.
    EXPECT_LT(text.indexOf("PK_T"), text.indexOf("FK_T_R"));

    QStringList drop;
    form->MakeDropScript(drop);
    // The drop is guarded by IF EXISTS on the object id and the schema, so running it for an
    // absent table does nothing.
    EXPECT_EQ(drop, QStringList({"use [SalesDB]", "go",
                                 "IF EXISTS (SELECT * FROM sysobjects WHERE id = "
                                 "object_id(N'[dbo].[T]') and uid = schema_id(N'dbo'))",
                                 "DROP TABLE [dbo].[T]", "go"}));

    // The source page shows the CREATE script.
    form->pagObject->setCurrentWidget(form->tabSource);
    EXPECT_TRUE(form->txtSource->text().startsWith("use [SalesDB]\ngo\nCREATE TABLE [dbo].[T]"));
    // Compile is enabled on the source page even though nothing was edited; on the definition page
    // an unchanged window keeps it disabled.
    EXPECT_TRUE(form->actCompile->isEnabled());
}

TEST_F(TableTest, TemporaryTablesAreCreatedWithTheirPrefixAndWithoutComments)
{
    TableRules(PlainColumns(), false, "dbo", "#tmp");
    OpenAt("9.00.3042.00");
    // The window is created in tempdb with a name that starts with #, which makes the storage
    // frame report kind 1.
    TfrmTable *form = TfrmTable::Create(window, "tempdb", "dbo", "#tmp", 0, 0);
    EXPECT_EQ(form->fraStorage->GetStorageKind(), 1);
    // The catalog query for a temporary table matches every name that begins with the given one
    // instead of the exact name.
    EXPECT_TRUE(form->TableSQL().endsWith(" and a.name like :NAME + N'%'"));
    QStringList create;
    form->MakeCreateScript(create);
    EXPECT_TRUE(create.contains("CREATE TABLE [dbo].[#tmp]"));
    EXPECT_FALSE(create.join('\n').contains("extendedproperty"));

    // A global temporary table gets "##"; a plain name typed anew gets its prefix.
    form->fraStorage->rdoGlobal->setChecked(true);
    create.clear();
    form->MakeCreateScript(create);
    EXPECT_TRUE(create.contains("CREATE TABLE [dbo].[##tmp]"));
    form->SetChanged(false);
}

// Edits of a table without an identity column, each applied with ALTER statements.
TEST_F(TableTest, AlterScriptOfEachKindOfEdit)
{
    TableRules(PlainColumns(), false);
    OpenAt("9.00.3042.00");
    TfrmTable *form = OpenTable();
    using T = TfrmTable;
    // Most of the expected scripts begin with this use line and ALTER TABLE head, joined by CRLF;
    // rename and added column build their own heads.
    const QString use = "use [SalesDB]\r\ngo\r\nALTER TABLE [dbo].[T]\r\n";
    struct Case
    {
        const char *name;
        std::function<void(TdvStringGrid *)> edit;
        QStringList expected;
    };
    // Row 2 is B, which has the default DF_T_Name; row 3 is C, a nullable char(5) with no default;
    // row 4 is the empty row. Each kind of edit maps to its own statement: sp_rename, ALTER
    // COLUMN, DROP and ADD of a default, ADD of a column, or sp_updateextendedproperty.
    const QList<Case> cases = {
        {"rename only",
         [](TdvStringGrid *g) { g->SetEditText(T::ccName, 2, "B2"); },
         {"use [SalesDB]\r\ngo\r\nExec dbo.sp_rename @objname=N'[dbo].[T].[B]', @newname=N'B2', "
          "@objtype=N'COLUMN'",
          "go"}},
        {"required only",
         [](TdvStringGrid *g) { g->SetChecked(T::ccRequired, 3, true); },
         {use + "ALTER COLUMN  [C]                             char(5) NOT NULL", "go"}},
        {"type only keeps the nullability",
         [](TdvStringGrid *g) { g->SetEditText(T::ccLength, 3, "8"); },
         {use + "ALTER COLUMN  [C]                             char(8) NULL", "go"}},
        {"default replaced",
         [](TdvStringGrid *g) { g->SetEditText(T::ccDefault, 2, "('c')"); },
         {use + " DROP CONSTRAINT [DF_T_Name]", "go", use + "  ADD DEFAULT ('c') FOR [B]", "go"}},
        {"default set where there was none",
         [](TdvStringGrid *g) { g->SetEditText(T::ccDefault, 3, "('z')"); },
         {use + "  ADD DEFAULT ('z') FOR [C]", "go"}},
        {"added column",
         [](TdvStringGrid *g) {
             g->SetEditText(T::ccName, 4, "D");
             g->SetEditText(T::ccType, 4, "int");
         },
         {"use [SalesDB]\r\nALTER TABLE [SalesDB].[dbo].[T]\r\nADD [D]                            "
          " int NULL",
          "go"}},
        {"comment of the table only",
         [](TdvStringGrid *) {},
         {"EXEC sp_updateextendedproperty N'MS_Description', N'新しいコメント', N'schema', "
          "N'dbo', N'table', N'T'",
          "go"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading discards the previous case's edit, so each script reflects one edit made to
        // the loaded table alone.
        form->Reload(form);
        c.edit(form->grdColumn);
        if (QString(c.name).startsWith("comment"))
            form->txtComment->setText("新しいコメント");
        EXPECT_TRUE(form->Changed());
        // None of these edits needs a rebuild; the next test shows the edits that do.
        EXPECT_FALSE(form->NeedsRebuild());
        QStringList lines;
        form->MakeAlterScript(lines);
        EXPECT_EQ(J(lines), J(c.expected));
    }

    // The default lookup names the table with its schema and the column in brackets.
    const QStringList lookups = Sent("select object_name\\(a\\.constid\\)");
    ASSERT_FALSE(lookups.isEmpty());
    EXPECT_TRUE(lookups.last().endsWith("where a.id = object_id(N'[dbo].[T]') and b.name = N'B'"));

    // A column inserted above the loaded ones shifts none of them: only the new one is added.
    form->Reload(form);
    // The new row goes in above the loaded A, yet LoadedRow keeps every loaded column matched to
    // its loaded position, so only Z is added; a real reorder of loaded columns needs a rebuild.
    form->grdColumn->FocusCell(T::ccName, 1);
    form->btnColInsertClick();
    form->grdColumn->SetEditText(T::ccName, 1, "Z");
    form->grdColumn->SetEditText(T::ccType, 1, "bit");
    EXPECT_FALSE(form->NeedsRebuild());
    QStringList lines;
    form->MakeAlterScript(lines);
    // The two lines are the ADD statement and its go.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.first().endsWith("ADD [Z]                             bit NULL"));

    // Nothing changed: nothing to run.
    form->Reload(form);
    boxes.clear();
    // With nothing changed Compile does not throw: it shows one message and sends nothing, unlike
    // the refused checks.
    form->Compile(form);
    EXPECT_EQ(boxes, QStringList{"変更箇所が見つかりませんでした。"});
    EXPECT_TRUE(Executed().isEmpty());
}

TEST_F(TableTest, EditsThatOnlyARebuildCanApply)
{
    using T = TfrmTable;
    struct Case
    {
        const char *name;
        bool identity;
        std::function<void(TfrmTable *)> edit;
        bool rebuild;
    };
    // On a table with an identity column, a table comment alone is still applied in place, but any
    // grid edit, even a column comment, needs a rebuild. An added column with a default needs one
    // too, while the same column without a default was added with ALTER in the test above.
    const QList<Case> cases = {
        {"a comment of the table with an identity column", true,
         [](TfrmTable *f) { f->txtComment->setText("x"); }, false},
        {"any grid edit of a table with an identity column", true,
         [](TfrmTable *f) { f->grdColumn->SetEditText(T::ccComment, 5, "x"); }, true},
        {"an added column with a default", false,
         [](TfrmTable *f) {
             f->grdColumn->SetEditText(T::ccName, 4, "D");
             f->grdColumn->SetEditText(T::ccType, 4, "int");
             f->grdColumn->SetEditText(T::ccDefault, 4, "(0)");
         },
         true},
        {"a removed column", false,
         [](TfrmTable *f) {
             f->grdColumn->FocusCell(T::ccName, 2);
             f->btnColDeleteClick();
         },
         true},
        {"reordered columns", false,
         [](TfrmTable *f) { f->grdColumn->MoveRow(3, 1); }, true},
        {"another filegroup", false,
         [](TfrmTable *f) { f->fraStorage->cmbFileGroup->SetText("FG2"); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads its own table on a fresh server and closes it afterwards, so edits from
        // one case never reach the next.
        TableRules(c.identity ? IdentityColumns() : PlainColumns(), false);
        OpenAt("9.00.3042.00");
        TfrmTable *form = OpenTable();
        c.edit(form);
        EXPECT_EQ(form->NeedsRebuild(), c.rebuild);
        form->SetChanged(false);
        CloseAll();
        server.reset();
    }
}

TEST_F(TableTest, BackupNameAndAutoQuotedDefaults)
{
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The suffix is ten digits of month, day, hour, minute and second; a long plain name is cut to
    // 19 characters, so 19 plus the 11-character suffix is 30.
    EXPECT_EQ(TfrmTable::BackupTableName("Orders", at), "Orders_0305140709");
    EXPECT_EQ(TfrmTable::BackupTableName("ABCDEFGHIJKLMNOPQRSTUVWXYZ", at),
              "ABCDEFGHIJKLMNOPQRS_0305140709");
    // Ten double-byte characters: nine of them fit in 19 bytes; the tenth is not split.
    const QString backup = TfrmTable::BackupTableName("受注明細テーブル履歴情報", at);
    // Each double-byte character counts as two bytes: nine of them take 18 bytes and fit in 19,
    // while ten would take 20, so the name is cut at nine and the whole is 18 + 11 = 29 bytes.
    EXPECT_EQ(backup, "受注明細テーブル履_0305140709");
    EXPECT_EQ(TdvForm::AnsiLeft(backup, 100).size(), backup.size());
    int bytes = 0;
    for (QChar c : backup)
        bytes += c.unicode() < 0x80 ? 1 : 2;
    EXPECT_LE(bytes, 30);

    // Numbers, function calls, expressions in parentheses and already quoted text are kept as
    // typed.
    for (const char *kept : {"0", "1.5", "-3", "getdate()", "IDENTITY(1, 1)", "'a'", "N'a'", "((0))"})
        EXPECT_EQ(TfrmTable::AutoQuotedDefault(kept), kept) << kept;
    EXPECT_EQ(TfrmTable::AutoQuotedDefault("abc"), "'abc'");
    // Plain text is wrapped in single quotes and each quote inside it is doubled, so it's becomes
    // 'it''s'.
    EXPECT_EQ(TfrmTable::AutoQuotedDefault("it's"), "'it''s'");
}

TEST_F(TableTest, TreeMenuOffersWhatEachEntryAllows)
{
    for (const char *version : {"9.00.3042.00", "8.00.2039"}) {
        SCOPED_TRACE(version);
        const bool newer = QString(version).startsWith('9');
        TableRules(IdentityColumns());
        TableDDLRules();
        OpenAt(version);
        TfrmTable *form = OpenTable();
        struct Case
        {
            int root, child;
            bool enable, disable;
        };
        // PK_T enabled, FK_T_R disabled, CK_T_Price enabled; the index enabled; the trigger
        // disabled.
        const QList<Case> cases = {{0, 0, false, false}, {0, 1, true, false}, {0, 2, false, true},
                                   {1, 0, false, newer}, {2, 0, newer, false}};
        for (const Case &c : cases) {
            form->lstConst->setCurrentItem(form->lstConst->TopNode(c.root)->ChildNode(c.child));
            form->popConstPopup();
            EXPECT_TRUE(form->mnuConstOpen->isEnabled());
            EXPECT_TRUE(form->mnuConstDelete->isEnabled());
            EXPECT_TRUE(form->mnuConstNew->isEnabled());
            EXPECT_EQ(form->mnuConstEnable->isEnabled(), c.enable) << c.root << c.child;
            EXPECT_EQ(form->mnuConstDisable->isEnabled(), c.disable) << c.root << c.child;
        }
        // On a root node there is no entry to open, but New is still offered.
        form->lstConst->setCurrentItem(form->lstConst->TopNode(2));
        form->popConstPopup();
        EXPECT_FALSE(form->mnuConstOpen->isEnabled());
        EXPECT_TRUE(form->mnuConstNew->isEnabled());
        CloseAll();
        server.reset();
    }
}

TEST_F(TableTest, TreeCommandsSendTheirStatementsAndOpenTheEntriesWindows)
{
    TableRules(IdentityColumns());
    TableDDLRules();
    OpenAt("9.00.3042.00");
    TfrmTable *form = OpenTable();
    const auto select = [form](int root, int child) {
        form->lstConst->setCurrentItem(form->lstConst->TopNode(root)->ChildNode(child));
    };
    select(1, 0);
    form->mnuConstDeleteClick();
    select(0, 1);
    form->mnuConstEnableClick();
    select(2, 0);
    form->mnuConstEnableClick();
    // The index drop is sent as two batches, a use and the drop; the foreign key is enabled with
    // check constraint, and the trigger with ENABLE TRIGGER naming the table by database, schema
    // and name.
    EXPECT_EQ(J(Executed()),
              J({"use [SalesDB]", "drop index [dbo].[T].[IX_T_Name]",
                 "use [SalesDB]\r\nalter table [dbo].[T] check constraint [FK_T_R]",
                 "ENABLE TRIGGER [dbo].[trg_T] on [SalesDB].[dbo].[T]"}));
    // Deleting the index asks for confirmation first and then reports the deletion.
    EXPECT_TRUE(boxes.contains("インデックスを削除しますか？"));
    EXPECT_TRUE(boxes.contains("インデックスが削除されました。"));

    // A new trigger on the TRIGGER node opens through the constructor table for this table.
    TObjectWindowArgs opened;
    // The registered constructor records the arguments and returns null, so the trigger commands
    // can be checked without a trigger window being built.
    RegisterObjectWindow({otTrigger}, [&](TfrmObject *, const TObjectWindowArgs &args) {
        opened = args;
        return static_cast<QWidget *>(nullptr);
    });
    form->lstConst->setCurrentItem(form->lstConst->TopNode(2));
    form->mnuConstNewClick();
    // New on the root passes an empty name and this table's name; Open on an entry passes the
    // trigger's name and leaves the table name empty.
    EXPECT_EQ(opened.Name, "");
    EXPECT_EQ(opened.TableName, "T");
    EXPECT_EQ(opened.Database, "SalesDB");
    select(2, 0);
    form->mnuConstOpenClick();
    EXPECT_EQ(opened.Name, "trg_T");
    EXPECT_EQ(opened.TableName, "");

    // The index entry opens the index window on this table.
    select(1, 0);
    form->mnuConstOpenClick();
    // The index entry opens a real index window, found by its caption key, with this table already
    // chosen.
    auto *index = frmMain->FindChildForm<TfrmIndex>(
        TdvDefForm::CaptionKey("INDEX", window, "SalesDB", "dbo", "IX_T_Name"), false);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(static_cast<TfrmIndex *>(index)->cmbTableName->Text(), "T");
}

TEST_F(TableTest, CommandsFollowThePageAndTheState)
{
    TableRules(PlainColumns(), false);
    OpenAt("9.00.3042.00");
    TfrmTable *form = OpenTable();
    // On an unchanged window Compile is disabled while Print, Save and Delete are enabled; any
    // edit reverses all of these and also disables Output.
    EXPECT_FALSE(form->actCompile->isEnabled());
    EXPECT_TRUE(form->actPrint->isEnabled());
    EXPECT_TRUE(form->actSave->isEnabled());
    EXPECT_TRUE(form->actDelete->isEnabled());
    form->txtComment->setText("x");
    EXPECT_TRUE(form->actCompile->isEnabled());
    EXPECT_FALSE(form->actPrint->isEnabled());
    EXPECT_FALSE(form->actSave->isEnabled());
    EXPECT_FALSE(form->actOutput->isEnabled());
    form->SetChanged(false);
    form->pagObject->setCurrentWidget(form->tabData);
    // On the data page Delete is disabled.
    EXPECT_FALSE(form->actDelete->isEnabled());
    // Without the data tools registered (this test binary), the command says so.
    form->actDataGenerate->trigger();
    EXPECT_EQ(frmMain->StatusText(), "「生成」はまだ利用できません。");
}

TEST_F(TableTest, ColumnGridTakesTextWhereTheTypeAllowsAndOffersItsDefaults)
{
    TableRules(IdentityColumns(), false);
    OpenAt("9.00.3042.00");
    TfrmTable *form = OpenTable();
    TdvStringGrid *grid = form->grdColumn;
    // ID int, Name nvarchar, Memo varchar, Price numeric, Note ntext; then a datetime column.
    grid->SetEditText(TfrmTable::ccName, 7, "At");
    grid->SetEditText(TfrmTable::ccType, 7, "datetime");
    struct Case
    {
        int col, row;
        bool editable;
        TdvGridEditStyle defaultStyle;
        QStringList picks;
    };
    // Length takes text for nvarchar and numeric but not for int. The default cell becomes a pick
    // list offering IDENTITY(1, 1) for int and getdate() for datetime, and stays simple text for
    // nvarchar.
    const QList<Case> cases = {
        {TfrmTable::ccLength, 1, false, geSimple, {}},
        {TfrmTable::ccLength, 2, true, geSimple, {}},
        {TfrmTable::ccLength, 4, true, geSimple, {}},
        {TfrmTable::ccRequired, 2, false, geSimple, {}},
        {TfrmTable::ccType, 8, false, geSimple, {}}, // the empty row has no name yet
        {TfrmTable::ccDefault, 1, true, gePickList, {"IDENTITY(1, 1)"}},
        {TfrmTable::ccDefault, 7, true, gePickList, {"getdate()"}},
        {TfrmTable::ccDefault, 2, true, geSimple, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
        grid->FocusCell(c.col, c.row);
        EXPECT_EQ(bool(grid->Options() & goEditing), c.editable);
        if (c.col == TfrmTable::ccDefault) {
            EXPECT_EQ(grid->ColumnStyle(TfrmTable::ccDefault), c.defaultStyle);
            QStringList items;
            grid->OnGetPickListitems(c.col, c.row, items);
            EXPECT_EQ(items, c.picks);
        }
    }
    // Typing into the last row appended an empty one; the edit marks the window changed.
    EXPECT_EQ(grid->RowCount(), 9);
    EXPECT_TRUE(form->Changed());
    form->SetChanged(false);
}
