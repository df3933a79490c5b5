// The object comparison on the sample server: the object statement of each side, pairing by
// key (owners apart, all owners, objects of a table with their table), the script comparison
// through the registered script writers with the script options held for the run and given
// back after it, the result filters, opening per side, and the list's workbook and clipboard.
#include "tests/admin/toolwindow_fixture.h"
#include "tests/support/xlsxcheck.h"

#include "controls/dvlistview.h"
#include "core/dvobjtype.h"
#include "datatools/fcomp.h"
#include "datatools/register_datatools.h"
#include "programmables/register_programmables.h"
#include "tables/register_tables.h"
#include "mainwin/dvwindowtable.h"
#include "mainwin/fmain.h"
#include "platform/exceptions.h"
#include "tables/rstorage.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <map>

// Lets googletest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// One catalog row of the object statement: type letters, name, owner, table.
sample::ResultSet Objects(const QList<QStringList> &rows)
{
    // The four columns match the object statement's result. value() pads short rows with empty
    // strings, so objects without a table need only three entries.
    sample::ResultSet set;
    set.columns = {{"type", "nvarchar(2)"},
                   {"name", "sysname"},
                   {"owner", "sysname"},
                   {"tbl", "sysname"}};
    for (const QStringList &row : rows)
        set.rows << QVariantList{row.value(0), row.value(1), row.value(2), row.value(3)};
    return set;
}

// The list as "name|database|owner|type|result" lines.
QStringList Items(const TdvListView *list)
{
    // Joins the caption with the first four sub-items, so each line reads name, database, owner,
    // type, result.
    QStringList items;
    for (int i = 0; i < list->Count(); ++i)
        items << (QStringList{list->Item(i)->Caption()} + list->Item(i)->SubItems().mid(0, 4))
                     .join(u'|');
    return items;
}

} // namespace

// Each test starts with a cleared window table, the data-tool windows registered, all four result
// filters on and the clipboard prompt off. The script options start at Database 1, Schema 2, Index
// and Insert on, and the checks compare against these after a run.
class CompareTest : public ToolWindowTest
{
protected:
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        ClearObjectWindowTable();
        RegisterDataToolsWindows();
        Equrl = NotEqurl = Only1 = Only2 = true;
        AppOption.ShowSysObj = false;
        AppOption.PasteDialog = false;
        AppOption.PasteColumn = 0;
        ScriptOption.Database = 1;
        ScriptOption.Schema = 2;
        ScriptOption.Index = true;
        ScriptOption.Insert = true;
        // Each script is the text kept for (database, owner, name, table); none: empty.
        RegisterObjectScript({45, 46, 47, 51, 52, 57, 60},
                             [this](TfrmObject *, const TObjectScriptArgs &a) {
                                 seen << QStringList{a.Database, a.Owner, a.Name, a.TableName}.join(
                                     u'.');
                                 options << QStringLiteral("%1%2%3%4")
                                                .arg(ScriptOption.Database)
                                                .arg(ScriptOption.Schema)
                                                .arg(int(ScriptOption.Index))
                                                .arg(int(ScriptOption.Insert));
                                 if (a.Name == "broken")
                                     throw Exception("構文エラー");
                                 if (a.Name == escapeAt)
                                     QCoreApplication::postEvent(
                                         &active, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape,
                                                                Qt::NoModifier));
                                 const auto found = scripts.find(
                                     QStringList{a.Database, a.Owner, a.Name, a.TableName}.join(
                                         u'.'));
                                 if (found != scripts.end())
                                     a.Stream->write(found->second.toUtf8());
                                 throw EAbort();
                             });
        // Opening records side "2" for the second connection's browser and "1" otherwise, and
        // creates no window.
        RegisterObjectWindow({45, 46, 47, 51, 52, 57, 60},
                             [this](TfrmObject *browser, const TObjectWindowArgs &a) -> QWidget * {
                                 opened << QStringList{browser == second ? "2" : "1", a.Database,
                                                       a.Owner, a.Name, a.TableName}
                                               .join(u'.');
                                 return nullptr;
                             });
    }

    // The object rows of a database (its object statement in that database).
    void ObjectsOf(const QString &database, const QList<QStringList> &rows)
    {
        // The answer goes only to statements ending in "ORDER BY 1, 2, 3" run in this database, so
        // each side gets its own catalog rows.
        sample::Rule rule = fixture::Answer("ORDER BY 1, 2, 3$", {Objects(rows)});
        rule.database = database;
        Rule(rule);
    }

    TfrmComp *OpenComp()
    {
        // These names answer the owner lists; "(全て)" is placed first and dbo and sales follow.
        Rule(fixture::Answer("^select sc\\.name from sys\\.schemas",
                             {fixture::Names("name", {"dbo", "sales"})}));
        browser = Connect();
        return qobject_cast<TfrmComp *>(OpenToolWindow("TfrmComp", browser));
    }

    // Side 2 on another connection to the same server, logged on to HRDB.
    void SecondConnection(TfrmComp *form)
    {
        second = Open("sa", "sa", "HRDB");
        // DBChange refreshes the connection lists so cmbConnect2 can find the new connection's
        // caption before side 2 switches to it.
        form->DBChange(nullptr);
        form->cmbConnect2->setCurrentIndex(form->cmbConnect2->findText(
            second->MakeConnCaption(QString(), QString(), true)));
        form->cmbConnect2Change();
    }

    static void Place(TfrmComp *form, int side, const QString &database, const QString &owner)
    {
        QComboBox *db = side == 1 ? form->cmbDBName1 : form->cmbDBName2;
        db->setCurrentIndex(db->findText(database));
        (side == 1 ? form->cmbSchema1 : form->cmbSchema2)->SetText(owner);
    }

    TfrmObject *browser = nullptr;
    TfrmObject *second = nullptr;
    std::map<QString, QString> scripts;
    QStringList seen;
    QStringList options;
    QStringList opened;
    QString escapeAt;
    QLineEdit active;
};

TEST(CompareQuery, TheKindsJoinedByUnionAllInEitherForm)
{
    // "Sales]DB" checks that a closing bracket is doubled inside brackets. AllOwners with an empty
    // kind list gives all seven kinds joined by six union all, with no owner filter. false in the
    // last argument keeps out _WA_Sys statistics and shipped objects.
    const QString all = TfrmComp::ObjectQuery(true, "use [Sales]]DB]\r\n", "Sales]DB",
                                              TfrmComp::AllOwners, {}, false);
    EXPECT_TRUE(all.startsWith("use [Sales]]DB]\r\nselect  a.type,a.name,schema_name(schema_id),N''"
                               "   from  [Sales]]DB].sys.objects as a "));
    EXPECT_EQ(all.count("union all"), 6);
    EXPECT_TRUE(all.endsWith("\r\nORDER BY 1, 2, 3"));
    for (const char *piece : {"(N'S',N'U')", "select N'IX', a.name, schema_name(b.uid), b.name",
                              "(N'V')", "(N'P',N'RF',N'X')", "(N'FN',N'IF',N'TF')",
                              "object_name(a.parent_object_id) from", "(N'SN')",
                              " where a.name not like N'_WA_Sys%' ", "a.is_ms_shipped <> 1"})
        EXPECT_TRUE(all.contains(piece)) << piece;
    EXPECT_FALSE(all.contains("Sales]DB.")) << "every database name is bracketed";
    EXPECT_FALSE(all.contains("schema_id(N'"));

    // One kind, one owner (its quote doubled), the old catalog, system objects shown.
    const QString view8 = TfrmComp::ObjectQuery(false, "use [HRDB]\r\n", "HRDB", "o'k", {47}, true);
    EXPECT_EQ(view8, "use [HRDB]\r\nselect  a.xtype,a.name,user_name(uid),N''   from  "
                     "[HRDB].dbo.sysobjects as a   left outer join [HRDB].dbo.sysproperties as b "
                     "on b.name = N'MS_Description' and b.id = a.id and b.smallid = 0  where  "
                     "a.xtype in (N'V') \r\n and a.uid = user_id(N'o''k')\r\nORDER BY 1, 2, 3");
    // With true first and system objects shown, sys.all_views is added by a union, and the owner
    // filter goes through schema_id.
    const QString view9 = TfrmComp::ObjectQuery(true, "use [HRDB]\r\n", "HRDB", "dbo", {47}, true);
    EXPECT_TRUE(view9.contains("\r\n union \r\nselect a.type, a.name, schema_name(a.schema_id), "
                               "N'' from [HRDB].sys.all_views as a "));
    EXPECT_TRUE(view9.contains("\r\nwhere a.schema_id =schema_id(N'dbo')\r\n"));
    // An empty use prefix leaves the catalog tables unqualified by database.
    const QString index8 = TfrmComp::ObjectQuery(false, "", "HRDB", "dbo", {46}, false);
    EXPECT_TRUE(index8.contains("user_name(b.uid), b.name  from dbo.sysindexes as a"));
    EXPECT_TRUE(index8.contains("\r\n and b.uid = user_id(N'dbo')\r\n"));
}

TEST(CompareQuery, KeysAreFixedWidthAndKeepTheTable)
{
    // 316 is 30 for the owner, 256 for the name and 30 for the type, each space-padded.
    const QString key = TfrmComp::MakeKey("dbo", "Orders", "U", "");
    ASSERT_EQ(key.size(), 316);
    EXPECT_EQ(key.mid(0, 30).trimmed(), "dbo");
    EXPECT_EQ(key.mid(30, 256).trimmed(), "Orders");
    EXPECT_EQ(key.mid(286, 30).trimmed(), "U");
    // The table is part of an index's key, so IX_Name on Orders never pairs with IX_Name on
    // Products.
    EXPECT_NE(TfrmComp::MakeKey("dbo", "IX_Name", "IX", "Orders"),
              TfrmComp::MakeKey("dbo", "IX_Name", "IX", "Products"));
    // Without fixed widths, both keys would read as 31 a's followed by b.
    EXPECT_NE(TfrmComp::MakeKey(QString(31, u'a'), "b", "U", ""),
              TfrmComp::MakeKey(QString(30, u'a'), "ab", "U", ""));

    // Side 1 from its end; an equal key takes side 2's first one left.
    const auto entries = [](const QStringList &keys) {
        QList<TCompEntry> list;
        for (const QString &key : keys)
            list << TCompEntry{key, {}, {}, {}, {}};
        return list;
    };
    using Pairs = QList<QPair<qsizetype, qsizetype>>;
    // Walking side 1 from its end: "b" at 3 takes side 2's 0, and "a" at 2 takes the first "a"
    // left, at 1. "x" finds nothing, and "a" at 0 takes the remaining "a" at 3.
    EXPECT_EQ(TfrmComp::PairEntries(entries({"a", "x", "a", "b"}), entries({"b", "a", "c", "a"})),
              (Pairs{{3, 0}, {2, 1}, {0, 3}}));
}

TEST_F(CompareTest, AllKindsPairByKeyAndTheScriptsDecide)
{
    // Pairs list in reverse side-1 order: fn_Empty, both IX_Name, Orders, Customers. vTop under
    // sales has no partner under dbo, so it joins usp_Old among side 1's singles.
    ObjectsOf("SalesDB", {{"U", "Customers", "dbo"},
                          {"U", "Orders", "dbo"},
                          {"IX", "IX_Name", "dbo", "Customers"},
                          {"IX", "IX_Name", "dbo", "Orders"},
                          {"V", "vTop", "sales"},
                          {"P", "usp_Old", "dbo"},
                          {"FN", "fn_Empty", "dbo"}});
    ObjectsOf("HRDB", {{"U", "Customers", "dbo"},
                       {"U", "Orders", "dbo"},
                       {"IX", "IX_Name", "dbo", "Orders"},
                       {"IX", "IX_Name", "dbo", "Customers"},
                       {"V", "vTop", "dbo"},
                       {"FN", "fn_Empty", "dbo"},
                       {"TR", "trg_New", "dbo", "Orders"}});
    // Customers and its index match on both sides, Orders and its index differ, and fn_Empty has
    // text only in SalesDB, which makes it not comparable.
    for (const QString db : {"SalesDB", "HRDB"}) {
        scripts[db + ".dbo.Customers."] = "CREATE TABLE Customers (id int)";
        scripts[db + ".dbo.IX_Name.Customers"] = "CREATE INDEX IX_Name ON Customers (Name)";
    }
    scripts["SalesDB.dbo.Orders."] = "CREATE TABLE Orders (id int)";
    scripts["HRDB.dbo.Orders."] = "CREATE TABLE Orders (id bigint)";
    scripts["SalesDB.dbo.IX_Name.Orders"] = "CREATE INDEX IX_Name ON Orders (Name)";
    scripts["HRDB.dbo.IX_Name.Orders"] = "CREATE INDEX IX_Name ON Orders (Name DESC)";
    scripts["SalesDB.dbo.fn_Empty."] = "CREATE FUNCTION fn_Empty() ...";
    TfrmComp *form = OpenComp();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "オブジェクト比較");
    EXPECT_EQ(form->cmbDBName1->currentText(), "SalesDB");
    EXPECT_EQ(form->cmbSchema2->Text(), "(全て)");
    // Export stays disabled until a run has filled the list.
    EXPECT_FALSE(form->Output.actExcel->isEnabled());
    Place(form, 2, "HRDB", "(全て)");
    server->clearRecorded();
    form->btnExecClick();

    // Both statements list all seven kinds, in the side's database.
    const QStringList sent = Sent("ORDER BY 1, 2, 3$");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent.at(0).startsWith("use [SalesDB]\r\n"));
    EXPECT_TRUE(sent.at(1).startsWith("use [HRDB]\r\n"));
    // With "(全て)" and no kind chosen, each side's statement carries all seven kinds.
    EXPECT_EQ(sent.at(1).count("union all"), 6);
    // The pairs in reverse order of side 1, then side 1's singles, then side 2's; the owner of
    // "(全て)" stays in the key, so the two vTop do not pair. An index pairs with its table.
    EXPECT_EQ(Items(form->lstComp),
              (QStringList{"fn_Empty|SalesDB|dbo|FUNCTION|比較不可",
                           "IX_Name|SalesDB|dbo|INDEX|内容不一致",
                           "IX_Name|SalesDB|dbo|INDEX|内容一致",
                           "Orders|SalesDB|dbo|TABLE|内容不一致",
                           "Customers|SalesDB|dbo|TABLE|内容一致",
                           "usp_Old|SalesDB|dbo|PROCEDURE|比較先１にのみ存在",
                           "vTop|SalesDB|sales|VIEW|比較先１にのみ存在",
                           "trg_New|HRDB|dbo|TRIGGER|比較先２にのみ存在",
                           "vTop|HRDB|dbo|VIEW|比較先２にのみ存在"}));
    // The Orders index is scripted with its table named in the call.
    EXPECT_TRUE(seen.contains("HRDB.dbo.IX_Name.Orders"));
    // Different databases: no database qualification, no index scripts, no data, for the run.
    EXPECT_EQ(options.value(0), "3200");
    EXPECT_EQ(ScriptOption.Database, 1);
    EXPECT_EQ(ScriptOption.Schema, 2);
    EXPECT_TRUE(ScriptOption.Index && ScriptOption.Insert);
    EXPECT_EQ(boxes.value(0), "オブジェクト比較を終了しました。");
    EXPECT_TRUE(form->Output.actExcel->isEnabled());

    // The filters: differing objects only; "比較不可" counts among them. They are kept.
    form->chkEqurl->setChecked(false);
    form->chkOnly1->setChecked(false);
    form->chkOnly2->setChecked(false);
    form->btnExecClick();
    EXPECT_EQ(Items(form->lstComp),
              (QStringList{"fn_Empty|SalesDB|dbo|FUNCTION|比較不可",
                           "IX_Name|SalesDB|dbo|INDEX|内容不一致",
                           "Orders|SalesDB|dbo|TABLE|内容不一致"}));
    EXPECT_FALSE(Equrl || Only1 || Only2);
    EXPECT_TRUE(NotEqurl);

    // Opening: both sides for a pair (the index on its table), one side for a single.
    form->lstComp->Item(1)->setSelected(true);
    form->mnuOpenClick();
    EXPECT_EQ(opened, (QStringList{"1.SalesDB.dbo.IX_Name.Orders", "1.HRDB.dbo.IX_Name.Orders"}));
    EXPECT_TRUE(form->lstComp->selectedItems().isEmpty());
}

TEST_F(CompareTest, OwnersApartPairByNameAndTypeAndOpenEachSidesOwn)
{
    ObjectsOf("SalesDB", {{"V", "vTop", "dbo"}, {"V", "vOnly", "dbo"}});
    ObjectsOf("HRDB", {{"V", "vTop", "sales"}});
    scripts["SalesDB.dbo.vTop."] = "CREATE VIEW vTop AS SELECT 1";
    scripts["HRDB.sales.vTop."] = "CREATE VIEW vTop AS SELECT 1";
    TfrmComp *form = OpenComp();
    ASSERT_NE(form, nullptr);
    SecondConnection(form);
    // Browser2 follows the connection chosen for side 2.
    EXPECT_EQ(form->Browser2, second);
    Place(form, 1, "SalesDB", "dbo");
    Place(form, 2, "HRDB", "sales");
    // btnView limits the run to views, giving one select without union all, filtered to each
    // side's own owner.
    form->btnView->setChecked(true);
    server->clearRecorded();
    form->btnExecClick();
    const QStringList sent = Sent("ORDER BY 1, 2, 3$");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(sent.at(0).contains("union all"));
    EXPECT_TRUE(sent.at(0).contains("and a.schema_id =schema_id(N'dbo')"));
    EXPECT_TRUE(sent.at(1).contains("and a.schema_id =schema_id(N'sales')"));
    // With a definite owner per side, the dbo vTop and the sales vTop pair by name and type.
    EXPECT_EQ(Items(form->lstComp), (QStringList{"vTop|SalesDB|dbo|VIEW|内容一致",
                                                 "vOnly|SalesDB|dbo|VIEW|比較先１にのみ存在"}));
    // With the owners differing, the writers saw "3300"; Schema is back at 2 afterwards.
    EXPECT_EQ(options.value(0), "3300");
    EXPECT_EQ(ScriptOption.Schema, 2);

    form->lstComp->Item(0)->setSelected(true);
    form->lstComp->Item(1)->setSelected(true);
    // mnuOpen2Click opens side 2 of the selected pairs only; vOnly exists only on side 1 and opens
    // nothing.
    form->mnuOpen2Click();
    EXPECT_EQ(opened, (QStringList{"2.HRDB.sales.vTop."}));

    // Closing the connection of side 2 closes the window.
    QPointer<TfrmComp> alive(form);
    // Closing side 2's connection closes the form. ProcessDeletes runs the deferred deletion so
    // the QPointer turns null.
    CloseWindow(second);
    ProcessDeletes();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(CompareTest, TheChecksBeforeARun)
{
    TfrmComp *form = OpenComp();
    ASSERT_NE(form, nullptr);
    // The changes accumulate. The third case leaves both owners blank yet reports side 1, so side
    // 1 is checked first. The fourth reports the filters while both owners are still blank, so the
    // filter check comes before the owner checks.
    const struct
    {
        std::function<void()> change;
        const char *message;
    } cases[] = {
        {[&] {}, "比較先が同一の場所を示しています。"},
        {[&] { form->cmbSchema2->SetText(" "); }, "比較先２のスキーマを指定して下さい。"},
        {[&] { form->cmbSchema1->SetText(""); }, "比較先１のスキーマを指定して下さい。"},
        {[&] {
             for (QCheckBox *box :
                  {form->chkEqurl, form->chkNotEqurl, form->chkOnly1, form->chkOnly2})
                 box->setChecked(false);
         },
         "表示するオブジェクト条件を指定して下さい。"},
    };
    server->clearRecorded();
    for (const auto &c : cases) {
        c.change();
        boxes.clear();
        form->btnExecClick();
        EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.message)});
    }
    // None of the refused runs sent the object statement.
    EXPECT_TRUE(Sent("ORDER BY 1, 2, 3$").isEmpty());

    // The owners of a side's database, "(全て)" first.
    form->cmbSchema1DropDown();
    // The owner list begins with "(全て)", followed by dbo and sales.
    EXPECT_EQ(form->cmbSchema1->itemText(0), "(全て)");
    EXPECT_EQ(form->cmbSchema1->itemText(2), "sales");
}

TEST_F(CompareTest, EscapeAndErrorsGiveTheScriptOptionsBack)
{
    // Pairs are handled in reverse side-1 order: p2, then p1, then broken.
    ObjectsOf("SalesDB", {{"P", "broken", "dbo"}, {"P", "p1", "dbo"}, {"P", "p2", "dbo"}});
    ObjectsOf("HRDB", {{"P", "broken", "dbo"}, {"P", "p1", "dbo"}, {"P", "p2", "dbo"}});
    for (const QString db : {"SalesDB", "HRDB"})
        for (const QString name : {"p1", "p2"})
            scripts[db + ".dbo." + name + "."] = "CREATE PROCEDURE " + name;
    TfrmComp *form = OpenComp();
    ASSERT_NE(form, nullptr);
    Place(form, 2, "HRDB", "(全て)");

    // Escape while p2 is scripted: p2 is listed, the run ends there without a message.
    escapeAt = "p2";
    form->btnExecClick();
    EXPECT_EQ(Items(form->lstComp), QStringList{"p2|SalesDB|dbo|PROCEDURE|内容一致"});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(ScriptOption.Database, 1);
    EXPECT_TRUE(ScriptOption.Index && ScriptOption.Insert);

    // A failing script ends the run with its message; the options are back.
    escapeAt.clear();
    // With Escape cleared, p2 and p1 pass, and broken throws. Its message is the only box, and
    // options.last() is the snapshot from that failing call.
    form->actExec->trigger();
    EXPECT_EQ(boxes, QStringList{"構文エラー"});
    EXPECT_EQ(options.last(), "3200");
    EXPECT_EQ(ScriptOption.Database, 1);
    EXPECT_EQ(ScriptOption.Schema, 2);
    EXPECT_TRUE(ScriptOption.Index && ScriptOption.Insert);
}

TEST_F(CompareTest, TheListGoesToAWorkbookWithItsHeaderAndToTheClipboardWithout)
{
    ObjectsOf("SalesDB", {{"U", "Customers", "dbo"}, {"V", "vTop", "sales"}});
    ObjectsOf("HRDB", {{"U", "Customers", "dbo"}});
    scripts["SalesDB.dbo.Customers."] = "CREATE TABLE a";
    scripts["HRDB.dbo.Customers."] = "CREATE TABLE b";
    TfrmComp *form = OpenComp();
    ASSERT_NE(form, nullptr);
    Place(form, 2, "HRDB", "(全て)");
    form->btnExecClick();
    ASSERT_EQ(form->lstComp->Count(), 2);

    QTemporaryDir dir;
    AppOption.ExcelDir = dir.path();
    AppOption.ExcelExt = ".xlsx";
    QString proposed;
    // The hook notes the proposed file name, then chooses a file in subfolder "out". The workbook
    // is read back from there, and ExcelDir moves to that folder.
    TScopedModalDialogHook hook([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
        files->selectFile(dir.filePath("out/list.xlsx"));
        return int(QDialog::Accepted);
    });
    boxes.clear();
    form->Output.actExcel->trigger();
    EXPECT_EQ(proposed, "OBJECTCOMP.xlsx");
    EXPECT_EQ(boxes, QStringList{"ファイルに出力しました。"});
    EXPECT_EQ(QDir(AppOption.ExcelDir).absolutePath(), QDir(dir.filePath("out")).absolutePath());
    const QJsonObject read = xlsxcheck::readWithOpenpyxl(dir.filePath("out/list.xlsx"));
    const QJsonObject cells = read["cells"].toObject()["Sheet1"].toObject();
    const auto cell = [&](const char *ref) { return cells[ref].toObject()["v"].toString(); };
    // Row 1 holds the header, rows 2 and 3 the two items, and row 4 is empty.
    EXPECT_EQ(cell("A1"), "オブジェクト名");
    EXPECT_EQ(cell("E1"), "比較結果");
    EXPECT_EQ(cell("A2"), "Customers");
    EXPECT_EQ(cell("E2"), "内容不一致");
    EXPECT_EQ(cell("C3"), "sales");
    EXPECT_EQ(cell("E3"), "比較先１にのみ存在");
    EXPECT_TRUE(cell("A4").isEmpty());

    // The clipboard: no header; the question's box chooses commas and is kept.
    AppOption.PasteDialog = true;
    // The answerer says yes and ticks the question's first check box, which chooses commas;
    // PasteColumn then holds 1.
    SetMessageBoxAnswerer([this](const TMessageBoxCall &call) {
        boxes << call.Text;
        if (call.Checks && !call.Checks->isEmpty())
            *call.Checks->first().Checked = true;
        return IDYES;
    });
    boxes.clear();
    form->Output.actCopy->trigger();
    // No header here, and every row, the last included, ends with CR LF.
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Customers,SalesDB,dbo,TABLE,内容不一致\r\nvTop,SalesDB,sales,VIEW,比較先１にのみ存在\r\n");
    EXPECT_EQ(AppOption.PasteColumn, 1);
    EXPECT_EQ(boxes, (QStringList{"結果をクリップボードにコピーしますか？",
                                  "クリップボードに出力しました。"}));
}

// The demo: SalesDB against HRDB on the demo server with the real script writers.
class CompareDemoTest : public ToolWindowTest
{};

TEST_F(CompareDemoTest, SalesDBAgainstHRDB)
{
    RegisterTablesWindows();
    RegisterProgrammablesWindows();
    RegisterDataToolsWindows();
    TfrmObject *window = StartDemoServer("SalesDB");
    // The main window's command opens it for the current connection.
    frmMain->findAction("actViewComp")->trigger();
    TfrmComp *form = nullptr;
    // Takes the first TfrmComp among the MDI children.
    for (QWidget *child : frmMain->MdiChildren())
        form = form ? form : qobject_cast<TfrmComp *>(child);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Browser(), window);
    form->Frame()->resize(900, 560);
    // Side 2 moves to HRDB while side 1 stays on the connection's database, SalesDB.
    form->cmbDBName2->setCurrentIndex(form->cmbDBName2->findText("HRDB"));
    form->btnExecClick();
    // usp_AddOrder has no readable source in HRDB: its editor says so, and it is listed as
    // not comparable.
    EXPECT_EQ(boxes, (QStringList{"定義情報を読み込めませんでした。",
                                  "オブジェクト比較を終了しました。"}));
    const QStringList items = Items(form->lstComp);
    EXPECT_EQ(items.size(), 25) << items.join('\n').toStdString();
    for (const char *item : {"fn_OrderTotal|SalesDB|dbo|FUNCTION|内容不一致",
                             "usp_GetCustomer|SalesDB|dbo|PROCEDURE|内容一致",
                             "usp_AddOrder|SalesDB|dbo|PROCEDURE|比較不可",
                             "IX_Orders_CustomerID|SalesDB|dbo|INDEX|比較先１にのみ存在",
                             "vTopProducts|SalesDB|sales|VIEW|比較先１にのみ存在",
                             "trg_Employees_Upd|HRDB|dbo|TRIGGER|比較先２にのみ存在"})
        EXPECT_TRUE(items.contains(QString::fromUtf8(item))) << item;

    // One kind: the procedures.
    boxes.clear();
    // btnProc limits the run to procedures; only the HRDB-only procedure is added as a single.
    form->btnProc->setChecked(true);
    form->btnExecClick();
    EXPECT_EQ(Items(form->lstComp),
              (QStringList{"usp_GetCustomer|SalesDB|dbo|PROCEDURE|内容一致",
                           "usp_AddOrder|SalesDB|dbo|PROCEDURE|比較不可",
                           "usp_Hire|HRDB|dbo|PROCEDURE|比較先２にのみ存在"}));
    // Unchecking the kind goes back to all kinds before the screenshot.
    form->btnProc->setChecked(false);
    form->btnExecClick();
    form->lstComp->scrollToTop();

    // An index's script read for its known table.
    QBuffer script;
    script.open(QIODevice::WriteOnly);
    server->clearRecorded();
    // Given table Orders, the script lookup uses the three-part name in object_id.
    window->WriteObjectScript(otIndex, "SalesDB", false, {}, {}, &script, "IX_Orders_CustomerID",
                              "dbo", "Orders");
    EXPECT_TRUE(script.data().startsWith("CREATE INDEX [IX_Orders_CustomerID]\r\nON [Orders]"));
    EXPECT_FALSE(Sent("object_id\\(N'\\[SalesDB\\]\\.\\[dbo\\]\\.\\[Orders\\]'\\)").isEmpty());
    // The screenshot is saved only when DVS_SCREENSHOT_DIR is set.
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(form->Frame()->grab().save(QDir(dir).filePath("comp_result.png")));
    }
}
