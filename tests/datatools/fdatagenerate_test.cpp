// The test-data generator window on the demo server (its catalog answers and its SQLite
// tables): the target's columns and keys, the parent table of a one-column foreign key, the
// default rules, the rule editor, the input checks, a run and a trial, and the modal opening
// from the tool-window table. With DVS_SCREENSHOT_DIR set, the window is saved there.
#include "tests/admin/toolwindow_fixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvgrid.h"
#include "controls/dvlistview.h"
#include "controls/dvmemo.h"
#include "controls/dvupdown.h"
#include "core/dvglobals.h"
#include "core/dvregistry.h"
#include "datatools/dvdatagenfile.h"
#include "datatools/fdatagenerate.h"
#include "datatools/register_datatools.h"
#include "tables/fview.h"
#include "tables/ftable.h"
#include "tables/rdata.h"
#include "tables/rstorage.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

// Deleter for FormPtr: each release of a FormPtr, whether at scope end or by form.reset(), goes
// through TfrmDataGenerate::Finish instead of a plain delete, so a test can drop one form and open
// the next on the same target.
struct FormCloser
{
    void operator()(TfrmDataGenerate *form) const { TfrmDataGenerate::Finish(form); }
};
using FormPtr = std::unique_ptr<TfrmDataGenerate, FormCloser>;

} // namespace

class DataGenerateTest : public ToolWindowTest
{
protected:
    // Removing the DATAGEN folder under DataDir before the demo server starts means no saved
    // generator settings exist, so an opening asks nothing until a test has run and saved.
    // clearRecorded drops what the server recorded during startup, and answer = IDYES is the reply
    // the fixture gives to a question box, which is why the second opening in the run test takes
    // the saved rules.
    void SetUp() override
    {
        ToolWindowTest::SetUp();
        QDir(DataDir + "DATAGEN").removeRecursively();
        window = StartDemoServer("SalesDB");
        server->clearRecorded();
        answer = IDYES;
    }

    // Prepare builds the form on database.schema.table and FormActivate fills in the default
    // rules; passing activate = false lets a test see what Prepare alone leaves, as the first test
    // does before it calls FormActivate itself.
    FormPtr OpenOn(const QString &table, const QString &schema = "dbo",
                   const QString &database = "SalesDB", bool activate = true)
    {
        FormPtr form(TfrmDataGenerate::Prepare(window, database, table, schema));
        if (activate)
            form->FormActivate();
        return form;
    }

    // A linear search by caption that returns null when no item matches, so callers either assert
    // on it or receive Row's placeholder.
    static TdvListItem *Item(TfrmDataGenerate *form, const QString &column)
    {
        for (int i = 0; i < form->lstColumn->Count(); ++i)
            if (form->lstColumn->Item(i)->Caption() == column)
                return form->lstColumn->Item(i);
        return nullptr;
    }

    // SubItems holds, in order, the type, the key mark, the rule name and the rule detail, so
    // mid(2) is the rule pair; the "(no column)" placeholder makes a misspelt column fail the
    // comparison with a readable value instead of dereferencing null.
    static QStringList Row(TfrmDataGenerate *form, const QString &column)
    {
        TdvListItem *item = Item(form, column);
        return item ? item->SubItems() : QStringList{"(no column)"};
    }

    // Sets both the current item and the selection, as the editor follows the selected column;
    // ASSERT_NE inside a void helper returns only from the helper, so the calling test carries on.
    static void Select(TfrmDataGenerate *form, const QString &column)
    {
        TdvListItem *item = Item(form, column);
        ASSERT_NE(item, nullptr);
        form->lstColumn->setCurrentItem(item);
        item->setSelected(true);
    }

    static QStringList Entries(const QComboBox *combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    // findText gives -1 when the rule is not offered for the selected column, and the assertion
    // then prints the rule. Setting the index from code is followed by an explicit
    // cmbSetTypeSelect, the handler that stores the rule on the column and switches the editor
    // page.
    static void Choose(TfrmDataGenerate *form, const QString &rule)
    {
        const int index = form->cmbSetType->findText(rule);
        ASSERT_GE(index, 0) << rule.toStdString();
        form->cmbSetType->setCurrentIndex(index);
        form->cmbSetTypeSelect();
    }

    // Runs a check that must fail; the message it showed.
    QString Refusal(TfrmDataGenerate *form)
    {
        // Clearing boxes first makes value(0) the message of this check alone; value(0) yields an
        // empty string when the check showed no box.
        boxes.clear();
        EXPECT_THROW(form->InputCheck(), EAbort);
        return boxes.value(0);
    }

    // Nothing happens unless DVS_SCREENSHOT_DIR is set; show() and processEvents() let the window
    // lay out and paint before grab().
    void Shoot(QWidget *form, const QString &file)
    {
        const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        form->show();
        QApplication::processEvents();
        EXPECT_TRUE(form->grab().save(QDir(dir).filePath(file)));
    }

    int Rows(const QString &table)
    {
        // The text is appended after "from" as it stands, so callers can pass a where clause with
        // the table, as the run test does.
        TdvSQLQuery *query = window->OpenQuery("use [SalesDB]\r\nselect count(*) from " + table);
        const int count = query->field(0).asInteger();
        query->close();
        return count;
    }

    // The window StartDemoServer returns; it runs the count queries and is the owner passed to
    // Prepare and to the table, view and tool-window openings.
    TfrmObject *window = nullptr;
};

TEST_F(DataGenerateTest, OpensOnTheTargetWithItsColumnsKeysParentTableAndDefaultRules)
{
    // Opened without activation, so the checks up to FormActivate cover only what Prepare read
    // from the catalog: six columns, the primary key, the unique index column and the parent
    // table.
    FormPtr form = OpenOn("Orders", "dbo", "SalesDB", false);
    EXPECT_EQ(form->windowTitle(), "データ生成ツール");
    EXPECT_EQ(form->cmbDatabase->Text(), "SalesDB");
    EXPECT_EQ(form->cmbSchema->Text(), "dbo");
    EXPECT_EQ(form->txtName->text(), "Orders");
    EXPECT_FALSE(form->pnlName->isEnabled());
    ASSERT_EQ(form->lstColumn->Count(), 6);
    EXPECT_EQ(Row(form.get(), "OrderID"), QStringList({"int", "Y", "", ""}));
    EXPECT_EQ(Row(form.get(), "Item"), QStringList({"nvarchar(50)", "", "", ""}));
    EXPECT_EQ(Row(form.get(), "Amount"), QStringList({"decimal(18,4)", "", "", ""}));
    EXPECT_EQ(Row(form.get(), "Rate"), QStringList({"float(53)", "", "", ""}));
    EXPECT_EQ(Item(form.get(), "OrderID")->ImageIndex(), 46);
    EXPECT_EQ(Item(form.get(), "Item")->ImageIndex(), -1);
    // ColumnOf maps a list item to its TColParams record; the type text "nvarchar(50)" is held as
    // DataType "NVARCHAR" and Length 50.
    const TColParams *item = form->ColumnOf(Item(form.get(), "Item"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->DataType, "NVARCHAR");
    EXPECT_EQ(item->Length, 50);
    EXPECT_FALSE(item->NotNull);
    EXPECT_EQ(form->Keys.PrimaryKey, QStringList{"OrderID"});
    EXPECT_TRUE(form->Keys.Unique.contains("CustomerID")); // key column of an index
    // The one-column foreign key presets the parent-table mode.
    EXPECT_TRUE(form->rdoMaster->isChecked());
    EXPECT_EQ(form->cmbMasterSchema->Text(), "dbo");
    EXPECT_EQ(form->cmbMasterTable->Text(), "Customers");
    EXPECT_EQ(Entries(form->cmbColumn),
              QStringList({"CUSTOMERID", "NAME", "CITY", "SINCE", "CREDIT"}));

    // Activating now fills the rules; no box appears because SetUp removed the settings folder.
    form->FormActivate();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString(); // no settings file yet
    EXPECT_EQ(Row(form.get(), "OrderID").mid(2), QStringList({"IDENTITY", ""}));
    EXPECT_EQ(Row(form.get(), "CustomerID").mid(2), QStringList({"親テーブル値", "CUSTOMERID"}));
    EXPECT_EQ(Row(form.get(), "Item").mid(2), QStringList({"乱数値(文字)", "英字のみ"}));
    EXPECT_EQ(Row(form.get(), "OrderedAt").mid(2), QStringList({"固定値", "(getdate())"}));
    EXPECT_EQ(Row(form.get(), "Amount").mid(2), QStringList({"未指定", ""}));
    // The first item is selected; in parent mode txtCount is disabled and txtCountFrom enabled,
    // and the switch to normal mode below enables txtCount.
    EXPECT_EQ(form->lstColumn->Selected(), form->lstColumn->Item(0));
    EXPECT_FALSE(form->txtCount->isEnabled());
    EXPECT_TRUE(form->txtCountFrom->isEnabled());

    // Normal mode takes the parent rule away.
    form->rdoNormal->setChecked(true);
    // The test checks the radio button and then calls rdoNormalClick itself, since the handler is
    // what clears CustomerID's parent rule and sets its SetType to stNone.
    form->rdoNormalClick();
    EXPECT_EQ(Row(form.get(), "CustomerID").mid(2), QStringList({"", ""}));
    EXPECT_EQ(form->ColumnOf(Item(form.get(), "CustomerID"))->SetType, stNone);
    EXPECT_TRUE(form->txtCount->isEnabled());
    EXPECT_FALSE(form->cmbMasterTable->isEnabled());
}

TEST_F(DataGenerateTest, TargetsWithoutParentAndMissingTargets)
{
    // Products has no foreign key: normal mode; its index column counts as unique.
    FormPtr form = OpenOn("Products");
    EXPECT_TRUE(form->rdoNormal->isChecked());
    EXPECT_EQ(Row(form.get(), "Name").mid(2), QStringList({"連番", "1～(1)"}));
    EXPECT_EQ(Row(form.get(), "ProductID").mid(2), QStringList({"乱数値(数値)", ""}));
    EXPECT_EQ(Row(form.get(), "Released").mid(2), QStringList({"未指定", ""}));
    // The Products form is finished first, so once Prepare throws EAbort on the missing table the
    // global ColParams is expected to hold no records at all.
    form.reset();
    EXPECT_THROW(TfrmDataGenerate::Prepare(window, "SalesDB", "NoSuchTable", "dbo"), EAbort);
    EXPECT_TRUE(ColParams.empty());
}

TEST_F(DataGenerateTest, EditorOffersRulesByTypeAndKeyAndStoresEveryEdit)
{
    FormPtr form = OpenOn("Orders");
    // The identity column is offered its single rule and the NULL ratio box is disabled.
    Select(form.get(), "OrderID");
    EXPECT_EQ(Entries(form->cmbSetType), QStringList{"IDENTITY"});
    EXPECT_FALSE(form->txtNull->isEnabled());
    Select(form.get(), "CustomerID"); // NOT NULL, key column of an index, parent mode
    EXPECT_EQ(Entries(form->cmbSetType),
              QStringList({"連番", "固定値", "リンクテーブル値", "親テーブル値"}));
    EXPECT_EQ(form->pagSetType->currentWidget(), form->tabMasterColumn);
    EXPECT_EQ(form->cmbColumn->currentText(), "CUSTOMERID");
    Select(form.get(), "OrderedAt");
    EXPECT_EQ(Entries(form->cmbSetType),
              QStringList({"未指定", "連番(日付)", "固定値", "乱数値(日時)", "選択値",
                           "テンプレート", "リンクテーブル値", "親テーブル値"}));
    EXPECT_EQ(form->txtVariable->text(), "(getdate())");
    Choose(form.get(), "連番(日付)");
    // A date sequence forces cmbDateType to index 1 and disables it, and the end date is hidden
    // since a sequence has only a start.
    EXPECT_EQ(form->cmbDateType->currentIndex(), 1);
    EXPECT_FALSE(form->cmbDateType->isEnabled());
    EXPECT_TRUE(form->dtpDateTo->isHidden());
    EXPECT_EQ(Row(form.get(), "OrderedAt").mid(2),
              QStringList({"連番(日付)", "日付のみ ( 時刻は 0 時固定 )"}));

    // A random number with a range, a unit and a NULL ratio.
    Select(form.get(), "Amount");
    Choose(form.get(), "乱数値(数値)");
    EXPECT_EQ(form->pagSetType->currentWidget(), form->tabNumber);
    EXPECT_EQ(form->lblMarume->text(), "丸め単位");
    form->txtNumFrom->setText("1");
    form->txtNumTo->setText("100");
    form->txtMarume->setText("5");
    form->txtNull->setText("20");
    // The detail is built as start～end(unit) followed by the NULL ratio: start 1, end 100, unit 5
    // and ratio 20 give "1～100(5) NULL20%".
    EXPECT_EQ(Row(form.get(), "Amount").mid(2),
              QStringList({"乱数値(数値)", "1～100(5) NULL20%"}));
    const TColParams *amount = form->ColumnOf(Item(form.get(), "Amount"));
    EXPECT_EQ(amount->SetType, stRandomNumber);
    EXPECT_EQ(double(amount->NumTo), 100.0);
    EXPECT_EQ(amount->NullPar, 20);
    form->txtNull->setText("300"); // the up-down keeps 0 to 100
    EXPECT_EQ(form->txtNull->text(), "100");

    // A sequence on a string column has the prefix and the zero fill; on a number it has not.
    Select(form.get(), "Item");
    Choose(form.get(), "連番");
    EXPECT_FALSE(form->chkPrefix->isHidden());
    EXPECT_TRUE(form->chkZeros->isEnabled());
    EXPECT_EQ(form->lblMarume->text(), "増分値");
    // For a sequence the label over txtMarume changes and the end box is disabled; with prefix
    // "A", start 1 and step 1 the detail reads "A + 1～(1)".
    EXPECT_FALSE(form->txtNumTo->isEnabled());
    form->chkPrefix->setChecked(true);
    form->txtPrefix->setText("A");
    form->txtNumFrom->setText("1");
    form->txtMarume->setText("1");
    EXPECT_EQ(Row(form.get(), "Item").at(3), "A + 1～(1)");
    Select(form.get(), "Rate");
    Choose(form.get(), "連番");
    EXPECT_TRUE(form->chkPrefix->isHidden());
    EXPECT_FALSE(form->chkZeros->isEnabled());

    // The pick list grows a row as its last row is typed in; no trailing empty entries.
    Choose(form.get(), "選択値");
    // Typing into the last grid row appends another, so one entry gives RowCount 2; Variable
    // stores only the filled rows, and the detail joins them with commas.
    form->grdIn->SetEditText(0, 0, "0.1");
    EXPECT_EQ(form->grdIn->RowCount(), 2);
    form->grdIn->SetEditText(0, 1, "0.2");
    EXPECT_EQ(form->ColumnOf(Item(form.get(), "Rate"))->Variable, QStringList({"0.1", "0.2"}));
    EXPECT_EQ(Row(form.get(), "Rate").at(3), "0.1,0.2");

    // A link rule: the owner defaults to the target's schema; the lists come from the catalog.
    Select(form.get(), "Item");
    Choose(form.get(), "リンクテーブル値");
    EXPECT_EQ(form->cmbLinkOwner->Text(), "dbo");
    // The drop-down handlers fill the link lists from the catalog on demand, so they are called
    // before the lists are searched.
    form->cmbLinkTableDropDown();
    EXPECT_GE(form->cmbLinkTable->findText("Products"), 0);
    form->cmbLinkTable->setEditText("Products");
    form->cmbLinkColumnDropDown();
    EXPECT_EQ(Entries(form->cmbLinkColumn),
              QStringList({"ProductID", "Name", "Price", "Stock", "Released"}));
    form->cmbLinkColumn->setEditText("Name");
    EXPECT_EQ(Row(form.get(), "Item").at(3), "dbo.Products.Name");

    // A sort by the header keeps every item on its own record; runs take the list order.
    form->lstColumn->ColumnClick(0);
    EXPECT_EQ(form->lstColumn->Item(0)->Caption(), "Amount");
    EXPECT_EQ(form->ColumnOf(form->lstColumn->Item(0))->ColumnName, "Amount");
    // ListOrder gives, in display order, each item's position in the original column order
    // OrderID, CustomerID, Item, OrderedAt, Amount, Rate; sorted by caption this is Amount 4,
    // CustomerID 1, Item 2, OrderID 0, OrderedAt 3, Rate 5.
    EXPECT_EQ(form->ListOrder(), QList<int>({4, 1, 2, 0, 3, 5}));

    // Switching columns loses nothing.
    Select(form.get(), "Amount");
    EXPECT_EQ(form->txtNumTo->text(), "100");
    // The NULL ratio shows 100 rather than 20 because the earlier 300 was held at the up-down's
    // upper bound.
    EXPECT_EQ(form->updNull->Position(), 100);
    Shoot(form.get(), "datagen-rules.png");
}

TEST_F(DataGenerateTest, InputChecksRefuseTheFirstFault)
{
    FormPtr form = OpenOn("Products");
    EXPECT_EQ(Refusal(form.get()), "作成件数を入力して下さい。");
    form->txtCount->setText("10");

    // A sequence start that does not fit a CHAR(3) column with its prefix.
    TColParams *name = form->ColumnOf(Item(form.get(), "Name"));
    name->DataType = "CHAR";
    name->Length = 3;
    name->NumFrom = 1000;
    name->Marume = 1;
    EXPECT_EQ(Refusal(form.get()), "開始値の値が大きすぎます。");
    // A refusal also selects the column at fault.
    EXPECT_EQ(form->lstColumn->Selected(), Item(form.get(), "Name"));
    name->NumFrom = 100;
    name->FlgPrefix = true;
    name->StrPrefix = "A";
    EXPECT_EQ(Refusal(form.get()), "開始値の値が大きすぎます。");
    name->FlgPrefix = false;

    // A fixed value the server cannot compile; a valid one passes.
    Select(form.get(), "Price");
    Choose(form.get(), "固定値");
    EXPECT_EQ(Refusal(form.get()), "固定値が指定されていません。");
    // Editing txtVariable updates the stored fixed value; the server rejects the name of a column
    // that does not exist and accepts the literal 100.
    form->txtVariable->setText("no_such_column");
    EXPECT_EQ(Refusal(form.get()), "固定値として設定された値が無効です。");
    form->txtVariable->setText("100");
    boxes.clear();
    // With a valid fixed value every other default rule on Products passes too, so no box at all
    // is shown.
    EXPECT_NO_THROW(form->InputCheck());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    // Nothing set at all.
    for (int i = 0; i < form->lstColumn->Count(); ++i)
        form->ColumnOf(form->lstColumn->Item(i))->SetType = stNone;
    EXPECT_EQ(Refusal(form.get()), "いずれかの項目に設定値を指定して下さい。");

    // Parent mode wants the parent table and both counts.
    form->rdoMaster->setChecked(true);
    form->rdoNormalClick();
    form->cmbMasterTable->SetText("");
    EXPECT_EQ(Refusal(form.get()), "親テーブルを指定して下さい。");
    form->cmbMasterTable->SetText("Customers");
    // With the parent table given, the check stops at the count that parent mode needs.
    EXPECT_EQ(Refusal(form.get()), "作成件数を入力して下さい。");
}

TEST_F(DataGenerateTest, RunInsertsRowsWithItsLogAndTheSettingsComeBack)
{
    const int before = Rows("dbo.Products");
    FormPtr form = OpenOn("Products");
    form->txtCount->setText("3");
    Select(form.get(), "ProductID");
    Choose(form.get(), "連番");
    form->txtNumFrom->setText("9001");
    form->txtMarume->setText("1");
    // A sequence from 9001 in steps of 1 over 3 rows inserts keys 9001 to 9003; the run switches
    // to the log page and hides fraData, the grid a trial uses.
    form->btnExecClick();
    EXPECT_EQ(form->pagGenerate->currentWidget(), form->tabLog);
    EXPECT_TRUE(form->fraData->isHidden());
    const QStringList log = form->LogLines();
    EXPECT_TRUE(log.contains("データ生成開始")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("3 件のデータを確定")) << log.join('\n').toStdString();
    EXPECT_EQ(log.last(), "データ作成処理が終了しました。");
    EXPECT_EQ(Rows("dbo.Products"), before + 3);
    EXPECT_EQ(Rows("dbo.Products where ProductID between 9001 and 9003"), 3);
    // Finishing the form leaves the settings file behind at DataGenSettingsPath.
    form.reset();

    // The next opening asks and takes the saved rules.
    EXPECT_TRUE(QFileInfo::exists(DataGenSettingsPath("Products")));
    boxes.clear();
    form = OpenOn("Products");
    EXPECT_EQ(boxes, QStringList{"前回の設定値を読み込みますか？"});
    EXPECT_EQ(form->txtCount->text(), "3");
    EXPECT_EQ(Row(form.get(), "ProductID").mid(2), QStringList({"連番", "9001～(1)"}));
}

TEST_F(DataGenerateTest, TrialShowsTheRowsAndLeavesTheTargetAlone)
{
    const int before = Rows("dbo.Products");
    FormPtr form = OpenOn("Products");
    form->txtCount->setText("1000");
    // The trial is asked for 1000 rows; the expectations below require 100 records in the grid, no
    // change to the table and no update button.
    form->btnTestClick();
    EXPECT_EQ(form->pagGenerate->currentWidget(), form->tabLog);
    EXPECT_FALSE(form->fraData->isHidden());
    EXPECT_TRUE(form->txtLog->isHidden());
    ASSERT_TRUE(form->fraData->cdsData->active());
    EXPECT_EQ(form->fraData->cdsData->recordCount(), 100);
    EXPECT_EQ(Rows("dbo.Products"), before);
    EXPECT_FALSE(form->fraData->btnUpdate->isVisibleTo(form.get()));
    Shoot(form.get(), "datagen-trial.png");
}

TEST_F(DataGenerateTest, TableAndViewWindowsOpenItOnTheirObject)
{
    RegisterDataToolsWindows();
    TfrmTable *table = TfrmTable::Create(window, "HRDB", "dbo", "Employees");
    TfrmView *view = TfrmView::Create(window, "SalesDB", "dbo", "vCustomerOrders");
    QStringList opened;
    // Each singleShot is queued just before its trigger, and the expectations after both triggers
    // rely on each trigger running an event loop, the form's own, in which closeIt finds the
    // visible form, records database, name, column count and any parent table, and then closes it.
    const auto closeIt = [&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TfrmDataGenerate *>(widget); form && form->isVisible()) {
                opened << form->cmbDatabase->Text() + "." + form->txtName->text() + " "
                              + QString::number(form->lstColumn->Count());
                if (form->rdoMaster->isChecked())
                    opened.last() += " " + form->cmbMasterTable->Text();
                Shoot(form, "datagen-" + form->txtName->text() + ".png");
                form->btnExit->click();
            }
    };
    QTimer::singleShot(0, closeIt);
    table->actDataGenerate->trigger();
    QTimer::singleShot(0, closeIt);
    view->actDataGenerate->trigger();
    // Employees gets its parent table Departments from its foreign key; the view has no parent, so
    // nothing follows its column count.
    EXPECT_EQ(opened, QStringList({"HRDB.Employees 4 Departments", "SalesDB.vCustomerOrders 4"}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(DataGenerateTest, OpensModallyFromTheToolWindowTableAndKeepsItsSize)
{
    RegisterDataToolsWindows();
    TToolWindowArgs args;
    args.Database = "SalesDB";
    args.Name = "Customers";
    args.Owner = "dbo";
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TfrmDataGenerate *>(widget); form && form->isVisible()) {
                seen = form->isModal() && form->lstColumn->Count() == 5;
                form->resize(800, 600);
                form->btnExit->click();
            }
    });
    // Opened modally through OpenToolWindow, which returns null here; the timer checks the
    // modality and the five Customers columns, resizes the form and closes it.
    EXPECT_EQ(OpenToolWindow("TfrmDataGenerate", window, args), nullptr);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ColParams.empty());
    // Closing the form saved its size under the generator's key in the application's GUI registry
    // branch, so the width read back is the 800 set before closing.
    ASSERT_TRUE(AppRegistry->OpenKey("\\Software\\Korvane\\DVSR\\GUI\\DATAGENERATE", false));
    EXPECT_EQ(AppRegistry->ReadIntegerDef("Width", 0), 800);
    AppRegistry->CloseKey();
}
