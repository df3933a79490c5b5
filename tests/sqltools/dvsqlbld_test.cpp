// The query designer against the demo server: boxes, aliases, links, the grid and the text
// written and read back.
#include "tests/sqltools/sqlwindow_fixture.h"

#include "controls/dvgrid.h"
#include "controls/dvmemo.h"
#include "core/dsqlserver.h"
#include "core/dvparse.h"
#include "sqltools/dvsqlbld.h"

#include <QListWidget>

#include <memory>

namespace {

// The designer, grid and memo are children of host. TearDown resets host before the base TearDown,
// so these widgets are deleted while the fixture they use still exists.
class DesignerTest : public SQLWindowTest
{
protected:
    void SetUp() override
    {
        SQLWindowTest::SetUp();
        AppOption.UserLowerName = false;
        answer = IDOK;
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        designer = new TdvSQLDesigner(host.get());
        designer->resize(800, 300);
        grid = new TdvStringGrid(host.get());
        memo = new TdvMemo(host.get());
        // The designer writes rows into the grid and text into the memo, so both must be attached
        // before any build or parse.
        designer->SetGrid(grid);
        designer->SetSQLText(memo);
    }

    void TearDown() override
    {
        host.reset();
        SQLWindowTest::TearDown();
    }

    void Connect()
    {
        // Without this step the designer has no connection, and AddTable makes boxes that carry
        // only their alias and no column list.
        window = StartDemoServer("SalesDB");
        designer->SetConnection(window->DataModule->Connection);
    }

    // Types the text and reads it back.
    void Read(const QString &text)
    {
        memo->setText(text);
        designer->ParseSQL();
    }

    QStringList Row(int row) const
    {
        QStringList cells;
        // The tests use seven columns: field, alias or value, shown flag, sort direction, sort
        // position, grouping or aggregate, and condition; row 0 is the header.
        for (int col = 0; col < 7; ++col)
            cells << grid->Cells(col, row);
        return cells;
    }

    QString Text() const
    {
        QString t = memo->text();
        // The memo text uses CRLF line ends, so they are changed to "\n" before built texts are
        // compared.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return t;
    }

    std::unique_ptr<QWidget> host;
    TdvSQLDesigner *designer = nullptr;
    TdvStringGrid *grid = nullptr;
    TdvMemo *memo = nullptr;
};

TEST(DesignerHelpers, NamesAndQualifiers)
{
    EXPECT_EQ(ApproxDistance(-3, 4), 5);
    EXPECT_EQ(UnquoteName(QStringLiteral("\"a\"\"b\"")), QStringLiteral("a\"b"));
    EXPECT_EQ(UnquoteName(QStringLiteral("ab")), QStringLiteral("ab"));
    EXPECT_EQ(UnbracketColumn(QStringLiteral("[a]]b]")), QStringLiteral("a]b"));
    EXPECT_EQ(SplitBracketedName(QStringLiteral("[sales].[dbo].[Or]]ders]")),
              (QStringList{"sales", "dbo", "Or]ders"}));
    EXPECT_EQ(SplitBracketedName(QStringLiteral("dbo.Orders")), QStringList{"dbo.Orders"});
    // Only "a." as a whole qualifier is replaced: "data.x" keeps its name although it ends in "a".
    EXPECT_EQ(ReplaceQualifier(QStringLiteral("a.[x] + (a.y) > data.x,a.z"), "a", "b"),
              QStringLiteral("b.[x] + (b.y) > data.x,b.z"));
}

TEST_F(DesignerTest, BoxesArePlacedInRowsAndNamedBySeries)
{
    // no connection: boxes with their alias only
    designer->resize(400, 300);
    // The first three boxes go in one row at x 16, 166 and 316, a step of 150 for boxes 120 wide.
    // The fourth starts a new row 176 lower, and aliases follow the order a, b, c, d.
    TdvSQLBuildTable *first = designer->AddTable("t1");
    TdvSQLBuildTable *second = designer->AddTable("t2");
    TdvSQLBuildTable *third = designer->AddTable("t3");
    EXPECT_EQ(first->geometry(), QRect(16, 16, 120, first->height()));
    EXPECT_EQ(second->pos(), QPoint(166, 16));
    EXPECT_EQ(third->pos(), QPoint(316, 16));
    TdvSQLBuildTable *fourth = designer->AddTable("t4");
    EXPECT_EQ(fourth->pos(), QPoint(16, 16 + 176));
    EXPECT_EQ(first->RefName(), "a");
    EXPECT_EQ(fourth->RefName(), "d");
    designer->ClearDiagram();

    // Once every single letter is taken the next alias is "aa", and once "aa" to "az" are taken it
    // is "aaa".
    for (char c = 'a'; c <= 'z'; ++c)
        designer->CreateTable("t", QString(QChar(c)));
    EXPECT_EQ(designer->NewAlias(), "aa");
    for (char c = 'a'; c <= 'z'; ++c)
        designer->CreateTable("t", QStringLiteral("a") + QChar(c));
    EXPECT_EQ(designer->NewAlias(), "aaa");
    designer->ClearDiagram();
    // An alias "A" does not block "a", so the check for a taken alias tells case apart.
    designer->CreateTable("t", "A");
    EXPECT_EQ(designer->NewAlias(), "a");
}

TEST_F(DesignerTest, LinkLabelsHitTestAndGeometry)
{
    TdvSQLBuildTable *left = designer->CreateTable("t1", "a");
    TdvSQLBuildTable *right = designer->CreateTable("t2", "b");
    left->ColumnList->AddColumn("id", true);
    right->ColumnList->AddColumn("id", false);
    // The link goes from right to left. Operator 1 gives " < ", and OuterJoin 1 puts "(+)" before
    // the operator while 2 puts it after.
    TdvSQLBuildConnect link(designer, right, left, "id", "id");
    link.Operator = 1;
    EXPECT_EQ(link.Label(), " < ");
    link.OuterJoin = 1;
    EXPECT_EQ(link.Label(), "(+)< ");
    link.OuterJoin = 2;
    EXPECT_EQ(link.Label(), " <(+)");
    // The link starts at the left edge of the right box, turns in a stub 16 px further left, and
    // ends at the right edge of the left box.
    link.CalcPoints();
    EXPECT_EQ(link.Points[0].x(), right->x());
    EXPECT_EQ(link.Points[1].x(), right->x() - 16);
    EXPECT_EQ(link.Points[3].x(), left->x() + left->width());
    const int y = link.Points[0].y();
    EXPECT_TRUE(link.HitTest(QPoint(link.Points[1].x() + 3, y)));
    EXPECT_TRUE(link.HitTest(QPoint(2000, y))); // the whole line through the stub
    EXPECT_FALSE(link.HitTest(QPoint(link.Points[0].x() + 5, y + 30)));
    // Constructing the link adds it to the designer's Connects; no separate add is called.
    EXPECT_EQ(designer->Connects.size(), 1);
}

TEST_F(DesignerTest, ReadsSelectIntoBoxesLinksAndRows)
{
    Connect();
    // The equality between the two tables becomes a link with Operator 0, not a grid row. The ">
    // 5" condition is attached to the a.Name row. RowCount 4 is the header, two field rows and one
    // empty row.
    Read("SELECT a.Name, b.Item FROM Customers a, Orders b "
         "WHERE a.CustomerID = b.CustomerID AND a.Name > 5");
    ASSERT_EQ(designer->Tables.size(), 2);
    EXPECT_EQ(designer->Tables[0]->TableName, "Customers");
    EXPECT_TRUE(designer->Tables[0]->ColumnList->count() > 1);
    ASSERT_EQ(designer->Connects.size(), 1);
    EXPECT_EQ(designer->Connects[0]->Operator, 0);
    EXPECT_EQ(Row(1), (QStringList{"a.Name", "", "1", "", "", "", "> 5"}));
    EXPECT_EQ(Row(2), (QStringList{"b.Item", "", "1", "", "", "", ""}));
    EXPECT_EQ(grid->RowCount(), 4);
}
} // namespace

namespace {
TEST_F(DesignerTest, ConditionsGroupsAndOrderReadBack)
{
    Connect();
    // BETWEEN stays on the a.City row. A condition on a function call gets a row with no field,
    // and its text is re-spaced to "UPPER (a.Name)".
    Read("SELECT a.Name FROM Customers a WHERE a.City BETWEEN 1 AND 5 AND UPPER(a.Name) = 1");
    EXPECT_EQ(Row(2), (QStringList{"a.City", "", "", "", "", "", "BETWEEN 1 AND 5"}));
    EXPECT_EQ(Row(3), (QStringList{"", "", "", "", "", "", "UPPER (a.Name) = 1"}));

    // COUNT(*) is shown as field "*" with COUNT in the aggregate column. The GROUP BY column and
    // the HAVING condition each get their own row, the latter with no field.
    Read("SELECT COUNT(*) FROM Customers GROUP BY City HAVING COUNT(*) > 1");
    EXPECT_EQ(Row(1).mid(0, 6), (QStringList{"*", "", "1", "", "", "COUNT"}));
    EXPECT_EQ(Row(2)[0], "City");
    EXPECT_EQ(Row(2)[5], "GROUP BY");
    EXPECT_EQ(Row(3)[0], "");
    EXPECT_EQ(Row(3)[5], "HAVING");
    EXPECT_EQ(Row(3)[6], "COUNT (*) > 1");

    // a.City comes first in ORDER BY, so it gets position 1 and descending; a.Name gets 2 and
    // ascending. a.Since is not selected, so it gets a new row with position 3, and RowCount
    // becomes 1 + 3 + 1 = 5.
    Read("SELECT a.Name, a.City FROM Customers a ORDER BY a.City DESC, a.Name, a.Since");
    EXPECT_EQ(Row(2)[3], "降順");
    EXPECT_EQ(Row(2)[4], "1");
    EXPECT_EQ(Row(1)[3], "昇順");
    EXPECT_EQ(Row(1)[4], "2");
    EXPECT_EQ(Row(3)[0], "a.Since");
    EXPECT_EQ(Row(3)[4], "3");
    EXPECT_EQ(grid->RowCount(), 5);
}

TEST_F(DesignerTest, BatchesKindsAndRefusals)
{
    Connect();
    // With two batches separated by "go", the DELETE after it is what the designer shows: type 4
    // with Orders as its only box.
    Read("SELECT a.Name FROM Customers a\ngo\nDELETE FROM Orders WHERE Item = 'x'");
    EXPECT_EQ(designer->SQLType, 4);
    ASSERT_EQ(designer->Tables.size(), 1);
    EXPECT_EQ(designer->Tables[0]->TableName, "Orders");

    // An EXEC gives type 0, with no boxes and no message.
    Read("EXEC sp_who");
    EXPECT_EQ(designer->SQLType, 0);
    EXPECT_TRUE(designer->Tables.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    designer->SetSQLType(1);
    // Text the parser cannot read leaves only the header and an empty row, and shows one message.
    Read("SELECT FROM WHERE (");
    EXPECT_TRUE(designer->Tables.isEmpty());
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(BoxTexts(), QStringList{"この SQL は、SQLビルダ上に表示する事は出来ません。"});
    // ParseSQL skips text that has not changed since the last read, so no second message appears.
    designer->ParseSQL(); // the same text is not read again
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(DesignerTest, BuildsReadsBackAndBuildsTheSameText)
{
    Connect();
    TdvSQLBuildTable *customers = designer->AddTable("Customers");
    TdvSQLBuildTable *orders = designer->AddTable("Orders");
    ASSERT_GT(orders->ColumnList->count(), 2);
    new TdvSQLBuildConnect(designer, customers, orders, "CustomerID", "CustomerID");
    grid->SetRowCount(5);
    // The City row is given the alias "town" and descending order, and the built ORDER BY uses
    // that alias, not a.City.
    grid->SetRows(1, {"a.City", "town", "1", "降順", "", "GROUP BY", ""});
    grid->SetRows(2, {"b.Amount", "", "1", "", "", "SUM", ""});
    grid->SetRows(3, {"a.Name", "", "", "", "", "", "LIKE 'A%'"});
    designer->BuildSQL();
    const QString built = Text();
    EXPECT_TRUE(built.contains("SUM(b.Amount)", Qt::CaseInsensitive)) << built.toStdString();
    EXPECT_TRUE(built.contains("a.CustomerID = b.CustomerID", Qt::CaseInsensitive)) << built.toStdString();
    EXPECT_TRUE(built.contains("ORDER BY town DESC", Qt::CaseInsensitive)) << built.toStdString();
    // every built statement passes the strict parser
    TdvParseList items, tables, orderBy;
    QStringList where, groupBy, having;
    QString view;
    // A return value of 1 means the strict parser accepted the statement.
    EXPECT_EQ(ParseSQLStatement(memo->text(), items, tables, view, "refused", having, groupBy,
                                where, orderBy),
              1);

    // Appending a space counts as a change, so ParseSQL reads the text again. Building from what
    // was read must give back exactly the first text.
    memo->setText(memo->text() + " "); // a change: read back
    designer->ParseSQL();
    EXPECT_EQ(designer->Tables.size(), 2);
    EXPECT_EQ(designer->Connects.size(), 1);
    designer->BuildSQL();
    EXPECT_EQ(Text(), built);
}

TEST_F(DesignerTest, SortPositionsAreRenumbered)
{
    Connect();
    designer->AddTable("Customers");
    grid->SetRowCount(7);
    // Explicit numbers keep their order, so Credit (1) becomes 1 and Name (3) becomes 2, and Name
    // gets ascending filled in. Rows with a direction but no digit, City and Since, take 3 and 4
    // in either order. CustomerID has neither, so it gets no position.
    grid->SetRows(1, {"a.Name", "", "1", "", "3", "", ""});
    grid->SetRows(2, {"a.City", "", "1", "昇順", "x", "", ""});
    grid->SetRows(3, {"a.Since", "", "1", "降順", "", "", ""});
    grid->SetRows(4, {"a.Credit", "", "1", "", "1", "", ""});
    grid->SetRows(5, {"a.CustomerID", "", "1", "", "y", "", ""});
    designer->BuildSQL();
    EXPECT_EQ(Row(4)[4], "1");
    EXPECT_EQ(Row(1)[4], "2");
    EXPECT_EQ(Row(1)[3], "昇順");
    EXPECT_EQ(QSet<QString>({Row(2)[4], Row(3)[4]}), QSet<QString>({"3", "4"}));
    EXPECT_EQ(Row(5)[4], ""); // no digit and no direction: left out
    EXPECT_TRUE(Text().contains("a.Since DESC", Qt::CaseInsensitive)) << Text().toStdString();
}

TEST_F(DesignerTest, KindsAliasesAndFreeingBoxes)
{
    Connect();
    TdvSQLBuildTable *box = designer->AddTable("Customers");
    // Item 0 of the column list is "*" and item 2 is Name. The double-click adds one row for each
    // selected item, qualified with the alias.
    box->ColumnList->item(0)->setSelected(true); // "*"
    box->ColumnList->item(2)->setSelected(true);
    box->ListDblClick();
    EXPECT_EQ(Row(1)[0], "a.*");
    EXPECT_EQ(Row(2)[0], "a.Name");
    grid->SetCells(6, 2, "> 'x' AND data.x = 1");
    // The rename takes effect only with the edit focused and OldRefName holding the old alias. The
    // qualifiers in the rows change from a to b, while "data.x" in the condition stays as it is.
    box->AliasEdit->setFocus();
    box->OldRefName = box->RefName();
    box->AliasEdit->setText("b");
    EXPECT_EQ(Row(2)[0], "b.Name");
    EXPECT_EQ(Row(2)[6], "> 'x' AND data.x = 1");
    EXPECT_TRUE(Text().contains("FROM Customers b", Qt::CaseInsensitive)) << Text().toStdString();

    // Freeing the box removes its rows too, leaving the header and the empty row.
    designer->FreeTable(box);
    EXPECT_TRUE(designer->Tables.isEmpty());
    EXPECT_EQ(grid->RowCount(), 2);

    // Type 3 relabels column 1 as the value column and clears the text. The built statement then
    // sets Item from column 1, and the row's condition becomes the WHERE.
    designer->SetSQLType(3);
    EXPECT_EQ(grid->Cells(1, 0), "値");
    EXPECT_TRUE(memo->text().isEmpty());
    designer->AddTable("Orders");
    grid->SetRowCount(3);
    grid->SetRows(1, {"Item", "N'x'", "", "", "", "", "= 1"});
    designer->BuildSQL();
    EXPECT_TRUE(Text().contains("UPDATE Orders", Qt::CaseInsensitive)) << Text().toStdString();
    EXPECT_TRUE(Text().contains("Item = N'x'", Qt::CaseInsensitive)) << Text().toStdString();
}
} // namespace

namespace {
TEST_F(DesignerTest, GridEditsAndColumnDropsRebuildTheText)
{
    Connect();
    host->show();
    TdvSQLBuildTable *customers = designer->AddTable("Customers");
    TdvSQLBuildTable *orders = designer->AddTable("Orders");
    // Typing a field into an empty row sets its shown flag, adds a new empty row and rebuilds the
    // text at once.
    grid->SetEditText(0, 1, "a.Name");
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Cells(2, 1), "1");
    EXPECT_TRUE(Text().contains("SELECT A.NAME", Qt::CaseInsensitive)) << Text().toStdString();

    // "*" takes part in no link; a real column does, with "="
    TListBoxEx *source = customers->ColumnList;
    TListBoxEx *target = orders->ColumnList;
    const QPoint onStar = target->visualItemRect(target->item(0)).center();
    const QPoint onCustomer = target->visualItemRect(target->item(2)).center();
    // Row 1 of the Customers list is CustomerID. Dropping it on Orders' "*" makes no link, while
    // dropping it on item 2 makes an "=" link to CustomerID.
    source->setCurrentRow(1); // CustomerID
    designer->ListDragDrop(source, target, onStar);
    EXPECT_TRUE(designer->Connects.isEmpty());
    designer->ListDragDrop(source, target, onCustomer);
    ASSERT_EQ(designer->Connects.size(), 1);
    EXPECT_EQ(designer->Connects[0]->Column2, "CustomerID");
    EXPECT_TRUE(Text().contains("A.CUSTOMERID = B.CUSTOMERID", Qt::CaseInsensitive))
        << Text().toStdString();

    // boxes are disabled while the text differs from what the designer wrote
    memo->setText(memo->text() + "x");
    EXPECT_FALSE(orders->isEnabled());
    designer->ParseSQL();
    for (const TdvSQLBuildTable *box : designer->Tables)
        EXPECT_TRUE(box->isEnabled());
}
} // namespace

namespace {
TEST_F(DesignerTest, ASubQueryBoxListsTheColumnsOfItsResultWithoutRunningIt)
{
    Connect();
    server->clearRecorded();
    // The columns of a subquery box are learned between SET FMTONLY ON and OFF, the first and last
    // batches sent. In the built text the subquery gets the alias A.
    TdvSQLBuildTable *box = designer->AddTable("(select CustomerID, Name from Customers)");
    EXPECT_EQ(box->TableName, "(select CustomerID, Name from Customers)");
    EXPECT_EQ(box->Columns(), (QStringList{"CustomerID", "Name"}));
    QStringList sent;
    for (const sample::Recorded &r : server->recorded())
        sent << r.text;
    ASSERT_GE(sent.size(), 3);
    EXPECT_TRUE(sent.first().contains("SET FMTONLY ON", Qt::CaseInsensitive));
    EXPECT_TRUE(sent.last().contains("SET FMTONLY OFF", Qt::CaseInsensitive));
    designer->BuildSQL();
    EXPECT_TRUE(Text().contains("FROM (", Qt::CaseInsensitive)) << Text().toStdString();
    EXPECT_TRUE(Text().contains("FROM CUSTOMERS) A", Qt::CaseInsensitive)) << Text().toStdString();
}
} // namespace
