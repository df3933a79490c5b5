// The table and column browser over the demo catalog: one window per connection placed by each
// call, the fallback to the connection's database and default schema, the columns of one or
// several tables with their types and key marks, and the generated names and statements.
#include "tests/sqltools/sqlwindow_fixture.h"

#include "controls/dvlistview.h"
#include "core/dsqlserver.h"
#include "core/dvformat.h"
#include "sqltools/ffield.h"
#include "tables/rstorage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

namespace {

class FieldBrowserTest : public SQLWindowTest
{
protected:
    void SetUp() override
    {
        SQLWindowTest::SetUp();
        // Kept so TearDown can put the hook back for later tests.
        previousAsk = TfrmField::AskAlias;
        // Each alias question records its table and takes the next queued alias; an empty queue
        // returns false, as if the box were cancelled.
        TfrmField::AskAlias = [this](QWidget *, const QString &table, QString &alias) {
            asked << table;
            if (aliases.isEmpty())
                return false;
            alias = aliases.takeFirst();
            return true;
        };
        AppOption.UserLowerName = true;
    }
    void TearDown() override
    {
        TfrmField::AskAlias = previousAsk;
        SQLWindowTest::TearDown();
    }

    static QStringList Tables(const TfrmField *form)
    {
        QStringList names;
        for (int i = 0; i < form->lstTable->count(); ++i)
            names << form->lstTable->item(i)->text();
        return names;
    }
    // One row per column: the caption, a star when the item's image index is 46, a space and the
    // first sub-item, e.g. OrderID* int.
    static QStringList Columns(const TfrmField *form)
    {
        QStringList rows;
        for (int i = 0; i < form->lstColumn->Count(); ++i) {
            const TdvListItem *item = form->lstColumn->Item(i);
            rows << item->Caption() + (item->ImageIndex() == 46 ? "*" : "") + " " + item->SubItem(0);
        }
        return rows;
    }
    // Exact text match; FillColumnList is called directly so the column list matches the new
    // selection before the test reads it.
    static void SelectTables(TfrmField *form, const QStringList &names)
    {
        form->lstTable->clearSelection();
        for (const QString &name : names)
            form->lstTable->findItems(name, Qt::MatchExactly).first()->setSelected(true);
        form->FillColumnList();
    }
    // Matches whole captions, which carry the table prefix, such as Customers.Name, once several
    // tables are selected.
    static void SelectColumns(TfrmField *form, const QStringList &captions)
    {
        form->lstColumn->clearSelection();
        for (int i = 0; i < form->lstColumn->Count(); ++i)
            if (captions.contains(form->lstColumn->Item(i)->Caption()))
                form->lstColumn->Item(i)->setSelected(true);
    }

    // Tables the alias hook was asked about, in order of asking.
    QStringList asked;
    // Aliases the hook hands out, first in first out.
    QStringList aliases;
    std::function<bool(QWidget *, const QString &, QString &)> previousAsk;
};

TEST_F(FieldBrowserTest, OneWindowPerConnectionPlacedByEveryCall)
{
    window = StartDemoServer("SalesDB");
    QWidget *opened = OpenToolWindow("TfrmField", window, {"SalesDB", {}, 0, "orders", "dbo", {}});
    auto *form = qobject_cast<TfrmField *>(opened);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(TfrmField::FieldWindow(window), form);
    EXPECT_EQ(form->windowTitle(), "表・列 - sa @ " + Host() + ".SalesDB");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // Tables, the synonym and the views share one list in name order.
    EXPECT_EQ(Tables(form), QStringList({"Customers", "OrderDetails", "Orders", "Products",
                                         "syn_Employees", "vCustomerOrders"}));
    // The table is found without regard to case and its columns are listed in their order.
    EXPECT_EQ(form->SelectedTables(), QStringList{"Orders"});
    EXPECT_EQ(Columns(form), QStringList({"OrderID* int", "CustomerID int", "Item nvarchar(50)",
                                          "OrderedAt datetime", "Amount decimal(18,4)",
                                          "Rate float(53)"}));
    EXPECT_EQ(form->lstColumn->Item(2)->SubItem(1), "品目");

    // The second call moves the same window; an owner the database lacks falls back to the
    // connection's database and default schema.
    EXPECT_EQ(TfrmField::ShowForm(window, "SalesDB", "sales", "Regions"), form);
    EXPECT_EQ(form->cmbOwner->Text(), "sales");
    EXPECT_EQ(Tables(form), QStringList({"Regions", "vTopProducts"}));
    EXPECT_EQ(form->SelectedTables(), QStringList{"Regions"});
    // An unknown database and owner fall back to SalesDB and dbo, and an empty table name selects
    // nothing.
    EXPECT_EQ(TfrmField::ShowForm(window, "NoSuchDB", "nobody", ""), form);
    EXPECT_EQ(form->cmbDatabase->Text(), "SalesDB");
    EXPECT_EQ(form->cmbOwner->Text(), "dbo");
    EXPECT_TRUE(form->SelectedTables().isEmpty());
    // Exactly one browser window exists as a child of the connection window.
    EXPECT_EQ(window->findChildren<TfrmField *>().size(), 1);

    // The kinds: views off leaves no view, and the last kind cannot be raised.
    form->btnView->click();
    EXPECT_FALSE(Tables(form).contains("vCustomerOrders"));
    EXPECT_TRUE(Tables(form).contains("Orders"));
    form->btnTable->click();
    // Views and tables are now off, so this click on the only kind left does not uncheck it, and
    // the list holds just the synonym.
    form->btnSynonym->click();
    EXPECT_TRUE(form->btnSynonym->isChecked());
    EXPECT_EQ(Tables(form), QStringList{"syn_Employees"});
    // The search text is case-sensitive.
    form->btnTable->click();
    form->txtFindTable->setText("Order");
    // FillTableList is called directly after the text changes so the list is refreshed before it
    // is read.
    form->FillTableList();
    EXPECT_EQ(Tables(form), QStringList({"OrderDetails", "Orders"}));
    form->txtFindTable->setText("order");
    form->FillTableList();
    EXPECT_TRUE(Tables(form).isEmpty());

    // Exit hides the window; the object list window keeps it for the next call.
    form->txtFindTable->clear();
    form->btnExit->click();
    EXPECT_FALSE(form->isVisible());
    // The hidden window is shown again for another database, and its first column carries the
    // star.
    EXPECT_EQ(TfrmField::ShowForm(window, "HRDB", "dbo", "Employees"), form);
    EXPECT_TRUE(form->isVisible());
    ASSERT_FALSE(Columns(form).isEmpty());
    EXPECT_EQ(Columns(form).first(), "EmployeeID* int");
}

TEST_F(FieldBrowserTest, SeveralTablesCaptionTheirColumnsAndAskAliases)
{
    window = StartDemoServer("SalesDB");
    TfrmField *form = TfrmField::ShowForm(window, "SalesDB", "dbo", "");
    // Selected as Orders then Customers, but the columns follow list order, so Customers comes
    // first.
    SelectTables(form, {"Orders", "Customers"});
    const QStringList columns = Columns(form);
    EXPECT_EQ(columns.mid(0, 2), QStringList({"Customers.CustomerID* int", "Customers.Name nvarchar(50)"}));
    // A key column of a table listed before marks the same name in the next one.
    EXPECT_TRUE(columns.contains("Orders.OrderID* int"));
    // Orders.CustomerID has a star because CustomerID is starred in Customers, which is listed
    // first.
    EXPECT_TRUE(columns.contains("Orders.CustomerID* int"));
    // INSERT and UPDATE copies are disabled with more than one table selected.
    EXPECT_FALSE(form->mnuCopyInsert->isEnabled());
    EXPECT_FALSE(form->mnuCopyUpdate->isEnabled());

    SelectColumns(form, {"Customers.Name", "Orders.Amount"});
    QString text;
    // The first alias has surrounding spaces and a tab, which are trimmed to c in the text below.
    aliases = {" c\t", "o"};
    ASSERT_TRUE(form->SelectText(text));
    EXPECT_EQ(asked, QStringList({"Customers", "Orders"}));
    EXPECT_EQ(text, "SELECT c.[Name],o.[Amount] FROM [Customers] c,[Orders] o");
    // An empty alias leaves Customers unqualified, so Name has no prefix while Amount is written
    // as [o].[Amount].
    aliases = {"", "o"};
    ASSERT_TRUE(form->CopyText(true, text));
    EXPECT_EQ(text, "[Name],[o].[Amount]");
    // The alias hook is asked again on each call, so the table copy takes the next queued alias.
    ASSERT_TRUE(form->CopyText(false, text));
    EXPECT_EQ(text, "[Customers],[Orders]");

    // Cancelling the second alias box leaves the clipboard as it was.
    QApplication::clipboard()->setText("before");
    // One alias is queued for two questions; the second returns false and the clipboard keeps its
    // text.
    aliases = {"c"};
    form->mnuCopySelectClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(FieldBrowserTest, StatementsOfOneTableOfAnotherOwner)
{
    window = StartDemoServer("SalesDB");
    TfrmField *form = TfrmField::ShowForm(window, "SalesDB", "sales", "Regions");
    EXPECT_TRUE(form->mnuCopyInsert->isEnabled());
    SelectColumns(form, {"RegionID", "Name"});
    QString text;
    ASSERT_TRUE(form->SelectText(text));
    // With one table selected no alias is asked, and the sales schema prefixes the table name.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(text, "SELECT [RegionID],[Name] FROM [sales].[Regions]");
    EXPECT_EQ(form->InsertText(), "INSERT INTO [sales].[Regions] ([RegionID],[Name]) VALUES()");
    // Each column is quoted, followed by an equals sign and a space, one per line, and the lines
    // are joined by a comma and CRLF.
    EXPECT_EQ(form->UpdateText(), "UPDATE [sales].[Regions] SET\r\n\"RegionID\"= ,\r\n\"Name\"= ");
    form->mnuCopySelectClick();
    // The copy commands put the formatted statement on the clipboard, not the raw text.
    EXPECT_EQ(QApplication::clipboard()->text(), FormatSQL(text));
    form->mnuCopyInsertClick();
    EXPECT_EQ(QApplication::clipboard()->text(), FormatSQL(form->InsertText()));

    // No column chosen selects every column; the default schema is no prefix.
    form->lstColumn->clearSelection();
    ASSERT_TRUE(form->SelectText(text));
    EXPECT_EQ(text, "SELECT * FROM [sales].[Regions]");
    EXPECT_EQ(form->InsertText(), "INSERT INTO [sales].[Regions] VALUES()");
    // dbo is the default schema and gets no prefix.
    TfrmField::ShowForm(window, "SalesDB", "dbo", "Products");
    ASSERT_TRUE(form->SelectText(text));
    EXPECT_EQ(text, "SELECT * FROM [Products]");
}

// Screenshots of one table's columns, of two tables and of the copy menu, written when
// DVS_SCREENSHOT_DIR names a folder.
TEST_F(FieldBrowserTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("DVS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "DVS_SCREENSHOT_DIR not set";
    window = StartDemoServer("SalesDB");
    TfrmField *form = TfrmField::ShowForm(window, "SalesDB", "dbo", "Orders");
    form->resize(460, 420);
    // Events are processed before each grab so the window is laid out and painted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->grab().save(dir + "/field-one.png"));
    SelectTables(form, {"Orders", "Customers"});
    SelectColumns(form, {"Customers.CustomerID", "Customers.Name", "Orders.Amount"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->grab().save(dir + "/field-two.png"));
    form->popField->popup(form->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->popField->grab().save(dir + "/field-menu.png"));
    // Hidden so the menu does not stay open after the test.
    form->popField->hide();
}

TEST(FieldTypeText, SizesByType)
{
    struct Case
    {
        int version;
        const char *type;
        const char *length;
        const char *precision;
        const char *scale;
        const char *text;
    };
    // Version 9 writes a length of -1 as max and version 8 keeps -1; the type name keeps its case;
    // numeric gets precision and scale, real its precision, and int and datetime no size.
    const Case cases[] = {
        {9, "varchar", "-1", "", "", "varchar(max)"},
        {8, "varchar", "-1", "", "", "varchar(-1)"},
        {9, "NVARCHAR", "40", "", "", "NVARCHAR(40)"},
        {9, "nchar", "10", "", "", "nchar(10)"},
        {9, "numeric", "", "10", "2", "numeric(10,2)"},
        {9, "real", "", "24", "", "real(24)"},
        {9, "int", "", "10", "0", "int"},
        {9, "datetime", "", "", "", "datetime"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TfrmField::TypeText(c.version, c.type, c.length, c.precision, c.scale), c.text)
            << c.type;
}

} // namespace
