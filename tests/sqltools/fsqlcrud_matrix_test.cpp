// The analysis of the table access matrix without a window: literals made equal, the table a
// statement names, the matrix rows of plans, the plan layout check and the statement list.
#include "sqltools/fsqlcrud.h"

#include <gtest/gtest.h>

namespace {

// NormalizeLiterals edits its argument in place, so the text is taken by value and the edited copy
// is returned for comparison.
QString Normalized(QString text)
{
    TfrmSQLCRUD::NormalizeLiterals(text);
    return text;
}

// The four values fill TCrudPlanRow in aggregate order: statement text, physical operator, defined
// values, then the row type such as "SELECT" or "PLAN_ROW".
TCrudPlanRow Plan(const QString &stmt, const QString &op, const QString &defined,
                  const QString &type)
{
    return TCrudPlanRow{stmt, op, defined, type};
}

// Each matrix row becomes "TABLE letter=mark", where the letter is the character at index Column
// of "CRUD"; for example Table ORDERS, Column 1 and Mark F give "ORDERS R=F".
QStringList Marks(const QList<TCrudRow> &rows)
{
    QStringList marks;
    for (const TCrudRow &row : rows)
        marks << row.Table + QStringLiteral(" ") + QStringLiteral("CRUD").at(row.Column) + u'='
                     + row.Mark;
    return marks;
}

} // namespace

// Numbers become 0, a decimal keeps its point (1.5 gives 0.0), and each quoted string becomes ''.
// Digits inside names (col1, c2x), comments, quoted identifiers and an unclosed string are left as
// they were.
TEST(CrudNormalize, NumbersAndStringsBecomeEqualCommentsAndNamesStay)
{
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"select * from t where a =123", "select * from t where a =0"},
        {"select * from t where a =123 and b = 45", "select * from t where a =0 and b = 0"},
        {"select * from t where name = 'abc'", "select * from t where name = ''"},
        {"select * from t where name = 'it''s' and x=1", "select * from t where name = '''' and x=0"},
        {"select col1 from t1 where c2x = 7", "select col1 from t1 where c2x = 0"},
        {"select * from t where a = 1.5", "select * from t where a = 0.0"},
        {"select * from t -- 42 here\r\nwhere a = 42", "select * from t -- 42 here\r\nwhere a = 0"},
        {"select * from t /* 'x' 9 */ where a = 9", "select * from t /* 'x' 9 */ where a = 0"},
        {"select \"col 3\" from t where a = 3", "select \"col 3\" from t where a = 0"},
        {"select * from t where a='x'+3", "select * from t where a=''+0"},
        {"select * from t where 名前 = '日本語' and n=12", "select * from t where 名前 = '' and n=0"},
        {"select * from t where a = '未閉", "select * from t where a = '未閉"},
        {"select 99", "select 0"},
    };
    // The raw case text is streamed into the failure message, so a failing row names its own
    // input.
    for (const auto &c : cases)
        EXPECT_EQ(Normalized(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

// The expected name is the last dotted part after the keyword of the type, in upper case, with
// brackets or quotes removed and a doubled "]]" read as one "]". An unclosed bracket or a
// statement without a table gives an empty name, and "fromdate" does not count as FROM.
TEST(CrudTableName, TheNameAfterTheKeywordOfTheType)
{
    const struct
    {
        const char *statement;
        const char *type;
        const char *expected;
    } cases[] = {
        {"select * from dbo.Orders where OrderID = 0", "SELECT", "ORDERS"},
        // Bracketed and quoted parts come without their marks, blanks and all.
        {"select * from [dbo].[Orders]", "PLAN_ROW", "ORDERS"},
        {"insert into [dbo].[Order Details] (a) values (1)", "INSERT", "ORDER DETAILS"},
        {"select * from \"dbo\".\"Order Details\" x", "SELECT", "ORDER DETAILS"},
        {"select * from SalesDB.dbo.Orders", "SELECT", "ORDERS"},
        {"select * from [a]]b]", "SELECT", "A]B"},
        {"select * from [Orders", "SELECT", ""},
        {"select * from \"Orders\"", "SELECT", "ORDERS"},
        {"select *\r\nfrom\r\n\tCustomers\r\nwhere a = 0", "SELECT", "CUSTOMERS"},
        {"insert into dbo.Orders(OrderID) select 1", "INSERT", "ORDERS"},
        {"insert Orders values (1)", "INSERT", "ORDERS"},
        {"create table Work (a int)", "CREATE TABLE", "WORK"},
        {"update Products set Price = 0", "UPDATE", "PRODUCTS"},
        {"delete from Products where ProductID = 0", "DELETE", "PRODUCTS"},
        {"delete Products where ProductID = 0", "DELETE", "PRODUCTS"},
        {"select fromdate from Calendar", "SELECT", "CALENDAR"},
        {"select 1", "SELECT", ""},
    };
    // Both inputs go through fromUtf8, so the statement and the type arrive as QString just as the
    // window would pass them.
    for (const auto &c : cases)
        EXPECT_EQ(TfrmSQLCRUD::StatementTableName(QString::fromUtf8(c.statement),
                                                  QString::fromUtf8(c.type)),
                  QString::fromUtf8(c.expected))
            << c.statement;
}

// For an INSERT only the target after INTO is marked C; the scan of the source table Archive adds
// no read row.
TEST(CrudPlanRows, InsertSelectUpdateDeleteAndScans)
{
    const QString insert = "insert into Orders(OrderID) select OrderID from Archive";
    EXPECT_EQ(Marks(TfrmSQLCRUD::PlanMatrixRows(
                  insert,
                  {Plan(insert, "", "", "INSERT"),
                   Plan("|--Table Insert(OBJECT:([SalesDB].[dbo].[Orders]))", "Table Insert",
                        "[x]", "PLAN_ROW"),
                   Plan("|--Table Scan(OBJECT:([SalesDB].[dbo].[Archive]))", "Table Scan", "[y]",
                        "PLAN_ROW")},
                  {})),
              QStringList{"ORDERS C=*"});

    // A bracketed target passes a check of the table by its plain name.
    const QString bracketed = "insert into [dbo].[Orders] (OrderID) values (1)";
    // The check list holds the plain name "Orders", and it still matches the target written as
    // [dbo].[Orders].
    EXPECT_EQ(Marks(TfrmSQLCRUD::PlanMatrixRows(bracketed, {Plan(bracketed, "", "", "INSERT")},
                                                {"Orders"})),
              QStringList{"ORDERS C=*"});

    // An UPDATE is marked U on its target table, and the row keeps the full statement in its SQL
    // field.
    const QString update = "update dbo.Products set Price = 0 where ProductID = 0";
    const QList<TCrudRow> updated = TfrmSQLCRUD::PlanMatrixRows(
        update,
        {Plan(update, "", "", "UPDATE"),
         Plan("|--Clustered Index Update(OBJECT:([SalesDB].[dbo].[Products]))",
              "Clustered Index Update", "[Price]", "PLAN_ROW")},
        {});
    EXPECT_EQ(Marks(updated), QStringList{"PRODUCTS U=*"});
    EXPECT_EQ(updated.first().SQL, update);

    const QString remove = "delete from Products where ProductID = 0";
    // A DELETE gets its D mark from the statement row alone, with no plan rows.
    EXPECT_EQ(Marks(TfrmSQLCRUD::PlanMatrixRows(remove, {Plan(remove, "", "", "DELETE")}, {})),
              QStringList{"PRODUCTS D=*"});

    // A SELECT reads: every plan row with defined values, "F" for a table scan; with "*"
    // every read is filed under the first table after FROM.
    const QString join = "select * from Orders o join Customers c on o.CustomerID = c.CustomerID";
    // The Hash Match row has no defined values, so only the two scan rows can add reads.
    const QList<TCrudPlanRow> joinPlan{
        Plan(join, "", "", "SELECT"),
        Plan("|--Hash Match(Inner Join)", "Hash Match", "", "PLAN_ROW"),
        Plan("|--Table Scan(OBJECT:([SalesDB].[dbo].[Orders] AS [o]))", "Table Scan", "[o].[a]",
             "PLAN_ROW"),
        Plan("|--Clustered Index Scan(OBJECT:([SalesDB].[dbo].[Customers].[PK_Customers] AS [c]))",
             "Clustered Index Scan", "[c].[b]", "PLAN_ROW")};
    // With no tables checked, the Table Scan adds an F read and the clustered index scan adds a *
    // read, and both are filed under ORDERS, the first table after FROM.
    EXPECT_EQ(Marks(TfrmSQLCRUD::PlanMatrixRows(join, joinPlan, {})),
              (QStringList{"ORDERS R=F", "ORDERS R=*"}));
    // With single tables checked each plan row is filed under the first checked table whose
    // bracketed name it holds; tables not checked are left out.
    EXPECT_EQ(Marks(TfrmSQLCRUD::PlanMatrixRows(join, joinPlan, {"Customers", "Orders"})),
              (QStringList{"ORDERS R=F", "CUSTOMERS R=*"}));
    // With only Customers checked, the Orders scan row is left out of the result.
    EXPECT_EQ(Marks(TfrmSQLCRUD::PlanMatrixRows(join, joinPlan, {"Customers"})),
              QStringList{"CUSTOMERS R=*"});
    // A plan row of a statement that names no table adds nothing.
    EXPECT_TRUE(TfrmSQLCRUD::PlanMatrixRows("select 1", {Plan("select 1", "", "", "SELECT"),
                                                          Plan("|--Constant Scan", "Constant Scan",
                                                               "[Expr1]", "PLAN_ROW")},
                                            {})
                    .isEmpty());
}

// IsShowplanLayout accepts only the full SHOWPLAN_ALL column list. Another column set, an empty
// list or the first fifteen columns alone are rejected.
TEST(CrudPlanRows, TheLayoutOfAPlanAndTheStatementList)
{
    const QStringList plan{"StmtText", "StmtId", "NodeId", "Parent", "PhysicalOp", "LogicalOp",
                           "Argument", "DefinedValues", "EstimateRows", "EstimateIO",
                           "EstimateCPU", "AvgRowSize", "TotalSubtreeCost", "OutputList",
                           "Warnings", "Type", "Parallel", "EstimateExecutions"};
    EXPECT_TRUE(TfrmSQLCRUD::IsShowplanLayout(plan));
    EXPECT_FALSE(TfrmSQLCRUD::IsShowplanLayout({"OrderID", "CustomerID"}));
    EXPECT_FALSE(TfrmSQLCRUD::IsShowplanLayout({}));
    EXPECT_FALSE(TfrmSQLCRUD::IsShowplanLayout(plan.mid(0, 15)));

    // Both statements and seen carry state across calls, so a repeat is found by looking it up in
    // seen.
    QStringList statements;
    QSet<QString> seen;
    // "exec sp_who" and the indented "select 1" are left out, and the upper-case SELECT with 11
    // normalises to the same statement as the one with 10. The INSERT and the UPDATE keep their
    // literals because they have no WHERE clause.
    for (const char *text : {"select * from Orders where OrderID = 10", "SELECT * FROM ORDERS WHERE ORDERID = 11",
                             "select * from Orders where OrderID = 10", "exec sp_who",
                             "  select 1", "insert into Orders values (5)", "Update t set a = 'x'"})
        TfrmSQLCRUD::CollectStatement(statements, seen, QString::fromUtf8(text), true);
    // Distinct in the order first met; literals normalised only with a WHERE clause.
    EXPECT_EQ(statements, (QStringList{"select * from Orders where OrderID = 0",
                                       "insert into Orders values (5)", "Update t set a = 'x'"}));
    // Both containers are cleared, so the second round starts with no earlier statements and no
    // keys.
    statements.clear();
    seen.clear();
    for (const char *text : {"select * from Orders where OrderID = 10",
                             "select * from Orders where OrderID = 11"})
        TfrmSQLCRUD::CollectStatement(statements, seen, QString::fromUtf8(text), false);
    // With normalisation off, the literals 10 and 11 keep the two statements apart.
    EXPECT_EQ(statements.size(), 2);
}
