// The index and constraint windows on an object list window logged on to the sample server:
// rules in one line for their catalog reads and for the statements a compile sends, and the
// batches a compile or a delete sent.
#pragma once

#include "frames_fixture.h"

#include "tables/fconst.h"
#include "tables/findex.h"

#include "core/dvoptions.h"
#include "mainwin/fddlexec.h"

#include <QApplication>
#include <QRegularExpression>

namespace fixture {

// A result set of typed columns ("name type" each).
inline sample::ResultSet Typed(const QStringList &columns, const QList<QVariantList> &rows)
{
    sample::ResultSet set;
    for (const QString &column : columns) {
        const int blank = int(column.indexOf(u' '));
        set.columns << sample::Column{column.left(blank), column.mid(blank + 1)};
    }
    set.rows = rows;
    return set;
}

// The columns of the index query: database, table, type (or clustered), unique, disabled,
// fill factor (from version 9 also primary key and unique constraint).
inline sample::ResultSet IndexRow(const QString &database, const QString &table, int type,
                                  bool unique, bool disabled, int fillFactor)
{
    return Typed({"db nvarchar(128)", "tbl nvarchar(128)", "type int", "is_unique bit",
                  "is_disabled bit", "fill_factor int"},
                 {{database, table, type, unique, disabled, fillFactor}});
}

// The constraint row by its fields (TABLE_NAME ... UPDATE_RULE), empty texts NULL; no row for
// no values.
inline sample::ResultSet ConstRow(const QStringList &values)
{
    static const QStringList names
        = {"TABLE_NAME",        "CONSTRAINT_TYPE", "SEARCH_CONDITION", "R_OWNER",
           "R_CONSTRAINT_NAME", "DELETE_RULE",     "R_TABLE_NAME",     "DEF_COLUMN_NAME",
           "DEF_VALUE",         "STATUS",          "UPDATE_RULE"};
    sample::ResultSet set;
    QVariantList row;
    for (int i = 0; i < names.size(); ++i) {
        set.columns << sample::Column{names.at(i), i == 9 ? "int" : "nvarchar(4000)"};
        const QString value = values.value(i);
        row << (value.isEmpty() ? QVariant()
                                : (i == 9 ? QVariant(value.toInt()) : QVariant(value)));
    }
    if (!values.isEmpty())
        set.rows = {row};
    return set;
}

} // namespace fixture

class DefWindowTest : public FramesTest
{
protected:
    void SetUp() override
    {
        previousOption = AppOption;
        FramesTest::SetUp();
        AppOption.ShowDDL = false;
        AppOption.CloseDDL = true;
        AppOption.SaveBeforeSource = AppOption.SaveAfterSource = false;
        previousScriptOption = ScriptOption;
        ScriptOption = TScriptOption();
    }
    void TearDown() override
    {
        FramesTest::TearDown();
        ScriptOption = previousScriptOption;
        AppOption = previousOption;
    }

    // The statements of a compile: every one of them is answered as done.
    void DDLRules()
    {
        for (const char *pattern :
             {"^\\s*IF EXISTS \\(SELECT \\* FROM sys(indexes|constraints) ", "^\\s*CREATE ",
              "^\\s*ALTER ", "^\\s*drop index ", "^\\s*alter table "})
            Rule(fixture::Done(pattern));
    }

    // The batches a compile or a delete sent: the "use" lines and the statements, without the
    // catalog reads (which switch the session by "USE" or carry their "use" line in front).
    QStringList CompileSent() const
    {
        static const QRegularExpression ddl("^(use \\[[^\\]]*\\]$|IF EXISTS |CREATE |ALTER |DROP "
                                            "|use \\[[^\\]]*\\]\r\n(DROP|ALTER) )");
        QStringList batches;
        for (const sample::Recorded &r : server->recorded())
            if (r.kind == QLatin1String("batch") && ddl.match(r.text).hasMatch())
                batches << r.text;
        return batches;
    }

    // Lines of a script without the line ends.
    static QStringList Lines(const QString &text)
    {
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    TScriptOption previousScriptOption;
    TdvOption previousOption;
};
