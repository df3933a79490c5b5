// Catalog answers for code completion: a database SalesDB with the schemas dbo and sales, the
// tables Orders (columns with every size form) and 受注明細, a view, an index, a procedure
// GetOrder and a synonym SynOrd over dbo.Orders. The patterns match the statements of both
// server generations; a lookup that names nothing gets an empty result.
#pragma once

#include "sampleserverfixture.h"

#include <QList>
#include <QString>
#include <QVariantList>

// A sample server with the databases SalesDB and 販売DB and the catalog rules.
class CodeAssistServerFixture : public SampleServerFixture
{
public:
    // The rules, first match wins: specific answers before the empty ones.
    static QList<sample::Rule> CatalogRules()
    {
        const QList<sample::Column> name{{"name", "nvarchar(128)"}};
        QList<sample::Rule> rules;
        // Databases.
        rules << answerRows("has_dbaccess\\(name\\) = 1 and upper\\(name\\) = N'SALESDB'", name,
                            {{"SalesDB"}})
              << answerRows("has_dbaccess\\(name\\) = 1 and upper\\(name\\) = ", name, {});
        // Tables and views of dbo.
        rules << answerRows(
            "xtype in \\(N'U', N'S', N'V'\\) and upper\\((schema|user)_name\\(uid\\)\\) "
            "= N'DBO' collate database_default and upper\\(name\\) = N'(ORDERS|受注明細)'",
            name, {{"Orders"}})
              << answerRows("xtype in \\(N'U', N'S', N'V'\\) and ", name, {});
        // Synonyms.
        rules << answerRows("from sys\\.synonyms as a.*upper\\(a\\.name\\) = N'SYNORD'",
                            {{"base_object_name", "nvarchar(1035)"}},
                            {{"[SalesDB].[dbo].[Orders]"}})
              << answerRows("from sys\\.synonyms as a", {{"base_object_name", "nvarchar(1035)"}},
                            {});
        // Schemas (users before version 9).
        rules << answerRows("from (sys\\.schemas|sysusers) where upper\\(name\\) = N'(DBO|SALES)'",
                            name, {{"dbo"}})
              << answerRows("from (sys\\.schemas|sysusers) where upper\\(name\\) = ", name, {});
        // Procedures and functions.
        rules << answerRows(
            "xtype in \\(N'P', N'RF', N'X', N'FN', N'IF', N'TF'\\) and .*upper\\(name\\) "
            "= N'GETORDER'",
            name, {{"GetOrder"}})
              << answerRows("xtype in \\(N'P', N'RF', N'X', N'FN', N'IF', N'TF'\\) and ", name, {});
        // Objects of dbo.
        rules << answerRows("select name, xtype ,.*= N'DBO' collate database_default",
                            {{"name", "nvarchar(128)"}, {"xtype", "char(2)"}, {"Sort", "int"}},
                            {{"Orders", "U ", 1},
                             {"受注明細", "U ", 1},
                             {"vOrders", "V ", 2},
                             {"IX_Orders_Item", "IX", 3},
                             {"PK_Orders", "PK", 4},
                             {"GetOrder", "P ", 5},
                             {"SynOrd", "SN", 8}})
              << answerRows("select name, xtype ,",
                            {{"name", "nvarchar(128)"}, {"xtype", "char(2)"}, {"Sort", "int"}}, {});
        rules << answerRows("^select name from master\\.dbo\\.sysdatabases order by name$", name,
                            {{"master"}, {"SalesDB"}, {"販売DB"}});
        // Columns of dbo.Orders.
        const QList<sample::Column> columns{
            {"COLUMN_NAME", "nvarchar(128)"},  {"DATA_TYPE", "nvarchar(128)"},
            {"CHARACTER_OCTET_LENGTH", "int"}, {"NUMERIC_PRECISION", "tinyint"},
            {"NUMERIC_SCALE", "int"},          {"CHARACTER_MAXIMUM_LENGTH", "int"}};
        rules << answerRows("INFORMATION_SCHEMA\\.COLUMNS.*= N'DBO' and .*= N'ORDERS'", columns,
                            {{"OrderID", "int", {}, 10, 0, {}},
                             {"品名", "nvarchar", 100, {}, {}, 50},
                             {"Note", "nvarchar", -1, {}, {}, -1},
                             {"Amount", "decimal", {}, 18, 4, {}},
                             {"Rate", "float", {}, 53, {}, {}},
                             {"Code", "char", 10, {}, {}, 10},
                             {"Image", "varbinary", -1, {}, {}, -1},
                             {"Stamp", "datetime", {}, {}, {}, {}}})
              << answerRows("INFORMATION_SCHEMA\\.COLUMNS", columns, {});
        rules << answerRows("KEY_COLUMN_USAGE.*= N'DBO' and .*= N'ORDERS'",
                            {{"COLUMN_NAME", "nvarchar(128)"}}, {{"OrderID"}})
              << answerRows("KEY_COLUMN_USAGE", {{"COLUMN_NAME", "nvarchar(128)"}}, {});
        // Schemas of a database.
        rules << answerRows("select name from (sys\\.schemas|sysusers) order by name", name,
                            {{"dbo"}, {"guest"}, {"sales"}});
        return rules;
    }

protected:
    sample::Config serverConfig() const override
    {
        sample::Config config;
        config.databases << "SalesDB"
                         << "販売DB";
        return config;
    }

    void SetUp() override
    {
        SampleServerFixture::SetUp();
        for (const sample::Rule &rule : CatalogRules())
            server().addRule(rule);
    }
};
