// What a SELECT text tells the provider: the one table or view it reads (leading "use" lines
// skipped, two- and three-part names kept), the table column behind each item of its select
// list, and why its rows cannot be changed when they cannot (a join, a comma list, a
// sub-query in FROM, DISTINCT, GROUP BY, UNION, an expression column, several statements).
#pragma once

#include <QList>
#include <QString>

struct SelectItem
{
    QString field;    // the result column's name (the alias, else the column)
    QString column;   // the table's column; empty for * (see star)
    bool star = false;
};

struct SelectInfo
{
    QString useDatabase; // the database of the last leading "use"; empty: none
    bool hasTable = false;
    QString database;    // of the table as written; empty when not written
    QString schema;
    QString name;
    int nameParts = 0;   // 1 to 3 as written
    QList<SelectItem> items;
    QString readOnlyReason; // empty: the rows can be changed
};

SelectInfo analyzeSelect(const QString &sql);
