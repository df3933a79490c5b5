// The demo catalog answers the index and constraint windows: each demo index and each kind of
// demo constraint opens from the object list filled, compiles with the scripts it should send,
// and writes its script for script output. With DVS_SCREENSHOT_DIR set, the windows are saved
// there as pictures.
#include "defwindow_demo_fixture.h"

// The loop checks that each demo index opens with its fields loaded; the second half edits the
// fill factor of one index and checks that the compile drops it, creates it again and then
// rebuilds it.
TEST_F(DefWindowsDemoTest, EveryDemoIndexOpensAndItsFillFactorRecompilesWithRebuild)
{
    // These are pairs of database and index name, and each pair must be in the demo catalog. The
    // ASSERT in the loop ends the whole test at the first pair whose window fails to open.
    const QList<QPair<QString, QString>> indexes = {{"SalesDB", "PK_Customers"},
                                                    {"SalesDB", "PK_Orders"},
                                                    {"SalesDB", "IX_Orders_CustomerID"},
                                                    {"SalesDB", "IX_Products_Name"},
                                                    {"HRDB", "PK_Employees"},
                                                    {"HRDB", "IX_Employees_Dept"}};
    for (const auto &[database, name] : indexes) {
        // SCOPED_TRACE adds the index name to every failure inside this pass, so a failure shows
        // which pair of the list broke.
        SCOPED_TRACE(name.toStdString());
        // Every index here is opened with the code 46, and WrittenScript below takes the same
        // code. The constraint test uses 66 for its constraints.
        auto *form = OpenFromList<TfrmIndex>(database, 46, name);
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->cmbTableName->IsEmpty());
        EXPECT_GT(form->lstIdxCol->count(), 0);
        EXPECT_GT(form->lstTabCol->count(), 0);
        // Every demo index is expected on the PRIMARY file group, and the compiled script below
        // ends with ON [PRIMARY] to match.
        EXPECT_EQ(form->fraStorage->cmbFileGroup->Text(), "PRIMARY");
    }

    // The window opened by the loop is found again by its caption key, built from the type text,
    // the connection window, the database, the schema and the name, so no second window is opened.
    auto *form = qobject_cast<TfrmIndex *>(frmMain->FindChildForm<TfrmIndex>(
        TdvDefForm::CaptionKey("INDEX", window, "SalesDB", "dbo", "IX_Orders_CustomerID"), true));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cmbTableName->Text(), "Orders");
    EXPECT_EQ(form->txtFillFactorPercent->text(), "90");
    // The two included columns are the ones that appear as INCLUDE([OrderedAt], [Amount]) in the
    // compiled script below.
    EXPECT_EQ(form->lstAddColumn->count(), 2);
    Shoot(form, "index.png", form->tabDefine);
    Shoot(form, "index-storage.png", form->tabStorage);
    // The define tab is put in front again after the two pictures, so the fill factor edit and the
    // compile start from that tab.
    form->pagObject->setCurrentWidget(form->tabDefine);

    // Changing the fill factor from 90 to 75 is the only edit. Clearing the recorded batches next
    // means CompileSent returns only what this compile sends.
    form->txtFillFactorPercent->setText("75");
    server->clearRecorded();
    form->Compile(form);
    // The expected batches come in this order: a "use" line, a drop if the index exists, another
    // "use", the CREATE with FILLFACTOR = 75 and ON [PRIMARY], and last ALTER INDEX ... REBUILD.
    EXPECT_EQ(CompileSent(),
              QStringList({"use [SalesDB]",
                           "IF EXISTS (SELECT * FROM sysindexes WHERE name = "
                           "N'IX_Orders_CustomerID' and id = object_id(N'[dbo].[Orders]'))\r\nDROP "
                           "INDEX [IX_Orders_CustomerID] ON [dbo].[Orders]",
                           "use [SalesDB]",
                           "CREATE INDEX [IX_Orders_CustomerID]\r\nON [dbo].[Orders]\r\n"
                           "([CustomerID])\r\nINCLUDE([OrderedAt], [Amount])\r\nWITH FILLFACTOR = "
                           "75\r\nON [PRIMARY]",
                           "ALTER INDEX [IX_Orders_CustomerID] ON [dbo].[Orders] REBUILD"}));
    // A compile that succeeds clears the changed mark.
    EXPECT_FALSE(form->Changed());

    form->pagObject->setCurrentWidget(form->tabSource);
    EXPECT_TRUE(form->txtSource->text().contains("CREATE INDEX [IX_Orders_CustomerID]"));
    Shoot(form, "index-source.png", form->tabSource);

    // The HRDB index has fill factor 80 and no INCLUDE clause. Its written script holds the drop
    // and the create, each line ending in CRLF.
    const QString script = WrittenScript(46, "HRDB", "IX_Employees_Dept");
    EXPECT_TRUE(script.contains("DROP INDEX [IX_Employees_Dept] ON [dbo].[Employees]\r\n"));
    EXPECT_TRUE(script.contains("CREATE INDEX [IX_Employees_Dept]\r\nON [dbo].[Employees]\r\n"
                                "([Dept])\r\nWITH FILLFACTOR = 80\r\n"));
}

TEST_F(DefWindowsDemoTest, EveryKindOfDemoConstraintOpensAndRecompiles)
{
    auto *pk = OpenFromList<TfrmConst>("SalesDB", 66, "PK_Customers");
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->Kind(), TfrmConst::ckPrimary);
    // Item 0 of lstIdxCol is the single key column. lstTabCol is expected to hold five entries.
    EXPECT_EQ(pk->lstIdxCol->item(0)->text(), "CustomerID");
    EXPECT_EQ(pk->lstTabCol->count(), 5);
    Shoot(pk, "const-primary.png", pk->tabDefine);

    auto *check = OpenFromList<TfrmConst>("SalesDB", 66, "CK_Orders_Amount");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->Kind(), TfrmConst::ckCheck);
    // The check text is kept as the catalog stores it, with the parentheses the server adds.
    EXPECT_EQ(check->txtCheck->text(), "([Amount]>=(0))");
    Shoot(check, "const-check.png", check->tabDefine);

    auto *def = OpenFromList<TfrmConst>("SalesDB", 66, "DF_Orders_OrderedAt");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Kind(), TfrmConst::ckDefault);
    EXPECT_EQ(def->cmbDefColumn->Text(), "OrderedAt");
    EXPECT_EQ(def->txtDefault->text(), "(getdate())");
    Shoot(def, "const-default.png", def->tabDefine);

    auto *fk = OpenFromList<TfrmConst>("SalesDB", 66, "FK_Orders_Customers");
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->Kind(), TfrmConst::ckForeign);
    // Grid row 1 holds the pair for the first key column: the referenced column, then the column
    // of this table.
    EXPECT_EQ(fk->grdForeign->Rows(1), QStringList({"CustomerID", "CustomerID"}));
    EXPECT_EQ(fk->UpdateRule(), "CASCADE");
    Shoot(fk, "const-foreign.png", fk->tabDefine);
    // Button 0 of the delete action group is CASCADE, which is index 0 in DeleteActionOf, so the
    // compile below says ON DELETE CASCADE.
    fk->grpDeleteAction->button(0)->click();
    server->clearRecorded();
    fk->Compile(fk);
    // The drop names the table by three parts. The add keeps the loaded ON UPDATE CASCADE, and
    // CHECK CONSTRAINT follows because this key is enabled.
    EXPECT_EQ(CompileSent(),
              QStringList({"use [SalesDB]",
                           "IF EXISTS (SELECT * FROM sysconstraints WHERE constid = "
                           "object_id(N'[dbo].[FK_Orders_Customers]') and id = "
                           "object_id(N'[dbo].[Orders]'))\r\nALTER TABLE [SalesDB].[dbo].[Orders] "
                           "DROP CONSTRAINT [FK_Orders_Customers]",
                           "use [SalesDB]",
                           "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_Orders_Customers]\r\n"
                           "FOREIGN KEY ([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID])"
                           " ON DELETE CASCADE ON UPDATE CASCADE",
                           "ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT [FK_Orders_Customers]"}));

    // The disabled key of HRDB.
    auto *hr = OpenFromList<TfrmConst>("HRDB", 66, "FK_Employees_Departments");
    ASSERT_NE(hr, nullptr);
    EXPECT_FALSE(hr->chkEnabled->isChecked());
    // A delete action of 0 is CASCADE.
    EXPECT_EQ(hr->DeleteAction(), 0);
    // The pair shows that the referenced column (DeptName) and the table's own column (Dept) may
    // have different names.
    EXPECT_EQ(hr->grdForeign->Rows(1), QStringList({"DeptName", "Dept"}));

    // The default constraint's written script drops it by its three-part table name, then adds
    // DEFAULT (getdate()) FOR [OrderedAt] and ends the batch with "go".
    const QString script = WrittenScript(66, "SalesDB", "DF_Orders_OrderedAt");
    EXPECT_TRUE(script.contains("ALTER TABLE [SalesDB].[dbo].[Orders] DROP CONSTRAINT "
                                "[DF_Orders_OrderedAt]\r\n"));
    EXPECT_TRUE(script.contains("ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [DF_Orders_OrderedAt]"
                                "\r\n DEFAULT (getdate()) FOR [OrderedAt]\r\ngo\r\n"));
}
