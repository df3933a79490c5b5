// The dependency frame: both walks over a small catalog, the depth limit, the kind filter, a
// trigger's table, references into another database and opening the object of a node.
#include "frames_fixture.h"

#include "controls/dvtreeview.h"
#include "platform/exceptions.h"

#include <QMap>
#include <QRegularExpression>

using fixture::Answer;
using fixture::InDatabase;
using fixture::Names;
using fixture::Rows;

namespace {

// Escapes text for a rule pattern, so brackets and dots in object names match literally.
QString Esc(const QString &text)
{
    return QRegularExpression::escape(text);
}

// One object of the demo graph: its type letters, what it refers to and who refers to it by
// sysdepends, by foreign keys and as its triggers.
struct TObject
{
    // The xtype letters the catalog reports for the object, e.g. "U" or "TR".
    QString type;
    // Objects this one refers to, answered by its referred-to query.
    QStringList refers;
    // Objects that refer to it through sysdepends; only these are filtered by kind.
    QStringList dependents;
    // Tables that refer to it by a foreign key, returned with or without the kind filter.
    QStringList fkTables;
    // Its triggers, also returned whatever the filter.
    QStringList triggers;
};

// The tree as indented texts, one line per node.
void Dump(QTreeWidgetItem *item, int level, QStringList &lines)
{
    // Two blanks per level before the node text, so a child of the root reads "  dbo.Orders".
    lines << QString(level * 2, u' ') + item->text(0);
    for (int i = 0; i < item->childCount(); ++i)
        Dump(item->child(i), level + 1, lines);
}

QStringList Dump(TdvTreeView *tree)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        Dump(tree->topLevelItem(i), 0, lines);
    return lines;
}

} // namespace

// Fixture for the dependency frame over a six-object graph; the helpers turn the graph into rules
// and show both trees for one object.
class CrossTest : public FramesTest
{
protected:
    // Customers is referred to by uspA and by the foreign key of Orders; Orders refers to
    // Customers and Products and has the trigger trg; vOrders reads Orders; uspA reads vOrders and
    // Orders.
    QMap<QString, TObject> graph{
        {"Customers", {"U", {}, {"uspA"}, {"Orders"}, {}}},
        {"Orders", {"U", {"Customers", "Products"}, {"vOrders", "uspA"}, {}, {"trg"}}},
        {"Products", {"U", {}, {"trg"}, {}, {}}},
        {"trg", {"TR", {"Orders"}, {}, {}, {}}},
        {"vOrders", {"V", {"Orders"}, {"uspA"}, {}, {}}},
        {"uspA", {"P", {"vOrders", "Orders"}, {}, {}, {}}},
    };

    QString TypeOf(const QString &name) const { return graph.value(name).type; }

    // The catalog of SalesDB as rules: type lookups, referred-to rows, referring rows with and
    // without the type filter of the deeper levels; empty answers for everything else.
    void GraphRules()
    {
        // Three kinds of rule per object; e.g. the referred-to rule of Orders answers Customers
        // and Products with type U and SalesDB as database.
        for (auto it = graph.cbegin(); it != graph.cend(); ++it) {
            const QString object = Esc("'[dbo].[" + it.key() + "]'");
            Rule(Answer("select xtype from sysobjects where id = object_id\\(quotename\\(N'dbo'\\) "
                        "\\+ '\\.' \\+ quotename\\(N'"
                            + Esc(it.key()) + "'\\)\\)$",
                        {Names("xtype", {it->type})}));
            QList<QVariantList> referred;
            for (const QString &name : it->refers)
                referred << QVariantList{"dbo", name, TypeOf(name), "SalesDB"};
            // The pattern takes depid or parent_obj, so the same rule answers the table lookup of
            // a trigger in TriggerLeftTreeStartsWithItsTable.
            Rule(Answer("object_name\\(a\\.(depid|parent_obj)\\), b\\.xtype, 'SalesDB'.*where "
                        "a\\.id = object_id\\("
                            + object + "\\)",
                        {Rows({"s", "n", "t", "d"}, referred)}));
            // Two referring rules per object, first filtered on the object's own type, then
            // unfiltered; the unfiltered pattern has no end anchor, so it would also match a
            // filtered statement. For Orders with filter U, vOrders and uspA drop out and only trg
            // stays; unfiltered gives vOrders, uspA and trg.
            for (const QString &filter : QStringList{it->type, QString()}) {
                QList<QVariantList> referring;
                for (const QString &name : it->dependents)
                    if (filter.isEmpty() || TypeOf(name) == filter)
                        referring << QVariantList{"dbo", name, TypeOf(name)};
                for (const QString &name : it->fkTables + it->triggers)
                    referring << QVariantList{"dbo", name, TypeOf(name)};
                Rule(Answer("object_name\\(a\\.id\\), b\\.xtype from sysdepends a join sysobjects "
                            "b on a\\.id = b\\.id where a\\.depid = object_id\\("
                                + object + "\\)"
                                + (filter.isEmpty() ? QString()
                                                    : ".* and b\\.xtype = N'" + filter + "'"),
                            {Rows({"s", "n", "t"}, referring)}));
            }
        }
        FallbackRules();
    }

    // Empty type, referred-to and referring answers for any object the graph's rules do not name.
    void FallbackRules()
    {
        Rule(Answer("select xtype from sysobjects where id = ", {Names("xtype", {})}));
        Rule(Answer("object_name\\(a\\.(depid|parent_obj)\\), b\\.xtype, ",
                    {Rows({"s", "n", "t", "d"}, {})}));
        Rule(Answer("object_name\\(a\\.id\\), b\\.xtype from sysdepends", {Rows({"s", "n", "t"}, {})}));
    }

    // Opens a frame host for the kind and shows the dependencies of dbo.name in SalesDB.
    TFrameHost *Show(uint8_t kind, const QString &name)
    {
        TFrameHost *host = Host(kind);
        host->fraCross->ShowDependencies("SalesDB", "dbo", name);
        return host;
    }
};

// With CrossLevel 1 the left tree of vOrders stops at Orders, one level, while the right tree of
// Customers goes two: uspA and Orders, then trg under Orders.
TEST_F(CrossTest, CrossLevelLimitsTheLeftTreeToNAndTheRightToNPlusOne)
{
    GraphRules();
    OpenAt("9.00.3042.00");
    AppOption.CrossLevel = 1;
    TFrameHost *view = Show(47, "vOrders");
    EXPECT_EQ(Dump(view->fraCross->lstTree1), QStringList({"dbo.vOrders", "  dbo.Orders"}));
    TFrameHost *table = Show(45, "Customers");
    EXPECT_EQ(Dump(table->fraCross->lstTree2),
              QStringList({"dbo.Customers", "  dbo.uspA", "  dbo.Orders", "    dbo.trg"}));
    // Nothing is asked below the deepest level.
    EXPECT_TRUE(Sent("a\\.depid = object_id\\('\\[dbo\\]\\.\\[trg\\]'\\)").isEmpty());
    // The root of the left tree is shown expanded.
    EXPECT_TRUE(table->fraCross->lstTree1->topLevelItem(0)->isExpanded());

    // At level 2 the tables Orders refers to, Customers and Products, form the second level on the
    // left.
    AppOption.CrossLevel = 2;
    server->clearRecorded();
    view = Show(47, "vOrders");
    EXPECT_EQ(Dump(view->fraCross->lstTree1),
              QStringList({"dbo.vOrders", "  dbo.Orders", "    dbo.Customers", "    dbo.Products"}));
    // Below the root each walk leaves out the node itself.
    EXPECT_EQ(Sent("and a\\.depid <> object_id\\(N'\\[dbo\\]\\.\\[Orders\\]'\\)").size(), 1);
    // The uspA node of the right tree is asked with the filter of its own type P and without
    // itself.
    EXPECT_EQ(Sent("and b\\.xtype = N'P' and a\\.id <> object_id\\(N'\\[dbo\\]\\.\\[uspA\\]'\\)")
                  .size(),
              1);
}

// With the view kind button up, vOrders is left out of both trees and, as the last check shows, no
// statement at all is sent about it.
TEST_F(CrossTest, KindButtonUpHidesThatKindAndStopsTheWalkBelowIt)
{
    GraphRules();
    OpenAt("9.00.3042.00");
    TFrameHost *host = Host(51);
    host->fraCross->btnTree1View->setChecked(false);
    host->fraCross->ShowDependencies("SalesDB", "dbo", "uspA");
    EXPECT_EQ(Dump(host->fraCross->lstTree1),
              QStringList({"dbo.uspA", "  dbo.Orders", "    dbo.Customers", "    dbo.Products"}));
    TFrameHost *table = Host(45);
    table->fraCross->btnTree1View->setChecked(false);
    table->fraCross->ShowDependencies("SalesDB", "dbo", "Orders");
    EXPECT_EQ(Dump(table->fraCross->lstTree2), QStringList({"dbo.Orders", "  dbo.uspA", "  dbo.trg"}));
    EXPECT_TRUE(Sent("object_id\\('\\[dbo\\]\\.\\[vOrders\\]'\\)").isEmpty());
}

// The left tree of a trigger has its table Orders under it, found by the parent_obj form of the
// referred-to query; image 57 marks the trigger node, 45 the table.
TEST_F(CrossTest, TriggerLeftTreeStartsWithItsTable)
{
    GraphRules();
    OpenAt("9.00.3042.00");
    AppOption.CrossLevel = 2;
    TFrameHost *host = Show(57, "trg");
    EXPECT_EQ(Dump(host->fraCross->lstTree1),
              QStringList({"dbo.trg", "  dbo.Orders", "    dbo.Customers", "    dbo.Products"}));
    const QStringList sent = Sent("object_name\\(a\\.parent_obj\\)");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().contains("where a.id = object_id('[dbo].[trg]')"));
    EXPECT_EQ(host->fraCross->lstTree1->TopNode(0)->ImageIndex(), 57);
    EXPECT_EQ(host->fraCross->lstTree1->TopNode(0)->ChildNode(0)->ImageIndex(), 45);
}

// Version 8 uses user_name for the schema; the left query adds what the table's triggers depend on
// and the tables its foreign keys point to, and the right query leaves out the constraint kinds
// and adds referencing foreign-key tables and the table's triggers.
TEST_F(CrossTest, StatementsOfVersion8)
{
    GraphRules();
    OpenAt("8.00.2039");
    AppOption.CrossLevel = 1;
    Show(45, "Orders");
    const QStringList sent = Sent();
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.at(0), "use [SalesDB]\r\nselect xtype from sysobjects where id = "
                          "object_id(quotename(N'dbo') + '.' + quotename(N'Orders'))");
    EXPECT_EQ(sent.at(1),
              "use [SalesDB]\r\nselect distinct user_name(b.uid), object_name(a.depid), b.xtype, "
              "'SalesDB'from sysdepends a       join sysobjects b       on a.depid = b.id       "
              "where a.id = object_id('[dbo].[Orders]')union select user_name(c.uid), "
              "object_name(a.depid), c.xtype, 'SalesDB' from sysdepends a inner join sysobjects b "
              "on a.id = b.id inner join sysobjects c on a.depid = c.id where b.xtype = 'TR' and "
              "b.parent_obj = object_id('[dbo].[Orders]')union select user_name(c.uid), "
              "object_name(a.rkeyid), c.xtype, 'SalesDB' from sysreferences a inner join "
              "sysconstraints b on a.constid = b.constid inner join sysobjects c on a.rkeyid = "
              "c.id where b.id = object_id('[dbo].[Orders]')");
    EXPECT_EQ(sent.at(2),
              "use [SalesDB]\r\nselect distinct user_name(b.uid), object_name(a.id), b.xtype from "
              "sysdepends a join sysobjects b on a.id = b.id where a.depid = "
              "object_id('[dbo].[Orders]') and b.xtype not in ('PK', 'UQ', 'F', 'D', 'C')\r\n"
              "union select user_name(b.uid), object_name(a.fkeyid), b.xtype from sysreferences "
              "a inner join sysobjects b on a.fkeyid = b.id where a.rkeyid = "
              "object_id('[dbo].[Orders]') union select user_name(c.uid), c.name, c.xtype from "
              "sysobjects c inner join sysobjects d on c.parent_obj = d.id and c.xtype = 'TR' "
              "where c.parent_obj = object_id('[dbo].[Orders]')");
}

// A view on version 9: no trigger or key unions on the left, synonyms on the right.
TEST_F(CrossTest, StatementsOfVersion9)
{
    GraphRules();
    OpenAt("9.00.3042.00");
    AppOption.CrossLevel = 1;
    Show(47, "vOrders");
    EXPECT_EQ(Sent("object_name\\(a\\.depid\\)").first(),
              "use [SalesDB]\r\nselect distinct schema_name(b.uid), object_name(a.depid), "
              "b.xtype, 'SalesDB'from sysdepends a       join sysobjects b       on a.depid = "
              "b.id       where a.id = object_id('[dbo].[vOrders]')");
    EXPECT_TRUE(Sent("object_name\\(a\\.id\\)").first().endsWith(
        "where c.parent_obj = object_id('[dbo].[vOrders]')\r\nunion select schema_name(f.uid), "
        "e.name, f.xtype from sys.synonyms e inner join sysobjects f on e.object_id = f.id where "
        "object_id(e.base_object_name) = object_id('[dbo].[vOrders]')"));
}

// Version 10 adds sys.sql_expression_dependencies, whose rows carry a blank type and a database;
// each rule here answers only in the database InDatabase names.
TEST_F(CrossTest, Version10ShowsAndOpensReferencesIntoAnotherDatabase)
{
    // The type comes with a trailing blank, "P ", and still marks a procedure.
    Rule(InDatabase(Answer("select xtype from sysobjects where id = object_id\\(quotename\\(N'dbo'"
                           "\\) \\+ '\\.' \\+ quotename\\(N'uspB'\\)\\)$",
                           {Names("xtype", {"P "})}),
                    "SalesDB"));
    // Customers comes twice, from sysdepends with type U and from the expression dependencies with
    // a blank type and no database, yet shows once; Employees comes with HRDB.
    Rule(InDatabase(Answer("object_name\\(a\\.depid\\), b\\.xtype, 'SalesDB'.*"
                           "object_id\\('\\[dbo\\]\\.\\[uspB\\]'\\)",
                           {Rows({"s", "n", "t", "d"}, {{"dbo", "Customers", "U", "SalesDB"},
                                                        {"dbo", "Customers", " ", QVariant()},
                                                        {"dbo", "Employees", " ", "HRDB"}})}),
                    "SalesDB"));
    // The blank type of Employees is looked up in HRDB, where "U " marks it as a table for the
    // later open.
    Rule(InDatabase(Answer("^select xtype from sysobjects where id = "
                           "object_id\\('\\[dbo\\]\\.\\[Employees\\]'\\)$",
                           {Names("xtype", {"U "})}),
                    "HRDB"));
    // HRDB's own walk below Employees, which refers to Departments.
    Rule(InDatabase(Answer("quotename\\(N'(Employees|Departments)'\\)\\)$", {Names("xtype", {"U"})}),
                    "HRDB"));
    Rule(InDatabase(Answer("b\\.xtype, 'HRDB'.*object_id\\('\\[dbo\\]\\.\\[Employees\\]'\\)",
                           {Rows({"s", "n", "t", "d"}, {{"dbo", "Departments", "U", "HRDB"}})}),
                    "HRDB"));
    FallbackRules();
    OpenAt("10.50.1600.1");
    QList<TObjectWindowArgs> opened;
    // Opening a table or procedure window records its arguments and throws EAbort, so no window is
    // built.
    RegisterObjectWindow({45, 51}, [&](TfrmObject *, const TObjectWindowArgs &args) -> QWidget * {
        opened << args;
        throw EAbort();
    });

    TFrameHost *host = Show(51, "uspB");
    TfraCross *frame = host->fraCross;
    EXPECT_EQ(Dump(frame->lstTree1),
              QStringList({"dbo.uspB", "  dbo.Customers", "  HRDB.dbo.Employees",
                           "    HRDB.dbo.Departments"}));
    EXPECT_EQ(Sent("object_name\\(a\\.depid\\)").first(),
              "use [SalesDB]\r\nselect distinct schema_name(b.uid), object_name(a.depid), "
              "b.xtype, 'SalesDB' from sysdepends a       join sysobjects b       on a.depid = "
              "b.id       where a.id = object_id('[dbo].[uspB]') and b.xtype <> 'V' union select "
              "schema_name(c.uid), object_name(a.depid), c.xtype, 'SalesDB' from sysdepends a "
              "inner join sysobjects b on a.id = b.id inner join sysobjects c on a.depid = c.id "
              "where b.xtype = 'TR' and b.parent_obj = object_id('[dbo].[uspB]') union select "
              "schema_name(c.uid), object_name(a.rkeyid), c.xtype, 'SalesDB' from sysreferences "
              "a inner join sysconstraints b on a.constid = b.constid inner join sysobjects c on "
              "a.rkeyid = c.id where b.id = object_id('[dbo].[uspB]') union select "
              "referenced_schema_name, referenced_entity_name, ' ', referenced_database_name "
              "from sys.sql_expression_dependencies where referencing_id = "
              "object_id('[dbo].[uspB]')");
    // The walk below the other database's object runs there.
    EXPECT_EQ(Sent("^use \\[HRDB\\]\r\nselect distinct schema_name\\(b\\.uid\\).*'HRDB' from "
                   "sysdepends.*object_id\\('\\[dbo\\]\\.\\[Departments\\]'\\)")
                  .size(),
              1);

    // Child 1 of the root is HRDB.dbo.Employees, the second referred-to node.
    QTreeWidgetItem *employees = frame->lstTree1->topLevelItem(0)->child(1);
    frame->lstTree1->setCurrentItem(employees);
    // The open uses the node's own database, HRDB, not the frame's SalesDB.
    emit frame->lstTree1->itemDoubleClicked(employees, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).TypeCode, 45);
    EXPECT_EQ(opened.at(0).Database, "HRDB");
    EXPECT_EQ(opened.at(0).Owner, "dbo");
    EXPECT_EQ(opened.at(0).Name, "Employees");

    // The root of the right tree is the object itself.
    AppOption.OpenMode = 1;
    // With OpenMode 1 the open asks for page 1, as the last check shows.
    QTreeWidgetItem *root = frame->lstTree2->topLevelItem(0);
    frame->lstTree2->setCurrentItem(root);
    emit frame->lstTree2->itemDoubleClicked(root, 0);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(1).TypeCode, 51);
    EXPECT_EQ(opened.at(1).Database, "SalesDB");
    EXPECT_EQ(opened.at(1).Name, "uspB");
    EXPECT_EQ(opened.at(1).Page, 1);
}
