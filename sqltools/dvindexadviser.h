// The analysis rules of the index adviser that need no window: reading object names out of a
// plan row's Argument, splitting the table references and condition tokens of a statement,
// rotating a table's condition columns into candidate indexes, naming them, and the texts of
// the cost test. The adviser window (findexadviser.h) runs the queries around them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One index the plan uses.
struct TdvIndexList
{
    QString Database;
    QString Owner;
    QString IndexName;
};

// One token of the statement's conditions: the qualifier written before the column (a table
// or an alias; empty when unqualified), its OR group and whether a table has claimed it.
struct TdvNewIndexList
{
    QString TableName;
    int GroupNo = 0;
    QString ColumnName;
    bool Matched = false;
};

// A table reference of the statement cut into its parts.
struct TdvTableReference
{
    QString Database;
    QString Owner;
    QString Table;
};

// The number of "." characters.
int CountDots(const QString &text);
// A text in double quotes unquoted (doubled quotes made single); any other text unchanged.
QString ExtractDQuote(const QString &text);
// One trailing ";" dropped, a double-quoted text unquoted, every "[" and "]" removed.
QString EraseStr(const QString &text);

// The bracketed names of the object reference in a plan row's Argument: from the first "["
// on, up to four names written "[a].[b]...", ending before the first ")".
QStringList PlanObjectNames(const QString &argument);
// The index a plan row's Argument names (false without any bracketed name): four names give
// database, owner and index from names 1, 2 and 4; three the database and owner from names 1
// and 2; two the chosen database and the owner from name 1; one the chosen database and its
// default schema. The index is always the last name.
bool PlanIndexOf(const QString &argument, const QString &chosenDatabase,
                 const std::function<QString(const QString &)> &defaultSchema, TdvIndexList &index);

// A statement's table reference: "db.owner.table", "owner.table" (the chosen database), or
// the whole text as the table of the chosen database and its default schema. Every part goes
// through EraseStr.
TdvTableReference SplitTableReference(const QString &reference, const QString &chosenDatabase,
                                      const std::function<QString(const QString &)> &defaultSchema);

// The condition tokens with their qualifiers and OR groups (a token "OR" opens the next group).
QList<TdvNewIndexList> ConditionTokens(const QStringList &where);

// The candidates of n columns under the column limit: candidate k takes min(limit, n)
// columns from column k on, going round to the first column after the last.
QList<QStringList> RotatedCandidates(const QStringList &columns, int limit);

// "idx_" + table, else "idx_" + table + 2, 3, ... while `taken` says a name is in use.
QString CandidateIndexName(const QString &table, const std::function<bool(const QString &)> &taken);

// A table node's text of a reference: db.owner.table with two or more dots, the table alone
// without one, else owner.table.
QString TableNodeText(const QString &reference, const TdvTableReference &parts);

// The column limit typed: its integer value, 0 for an empty or unreadable text.
int ColumnLimitOf(const QString &text);

// DROP INDEX of an index with its table's schema: "DROP INDEX [ix] ON [schema].[table]" from
// server version 9, "DROP INDEX [schema].[table].[ix]" before.
QString DropIndexSQL(int serverVersion, const QString &owner, const QString &table,
                     const QString &index);

// The cost difference of the test: "-" + d when the index made the plan cheaper by d,
// " ±0" when equal, "+" + d when dearer; the costs are the plan's texts.
QString CostDifferenceText(const QString &before, const QString &after);
// The whole text of the test result box.
QString CostTestResultText(const QString &before, const QString &after);
