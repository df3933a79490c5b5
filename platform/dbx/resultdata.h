// Result data passed from a connection's worker to the query that reads it.
#pragma once

#include "platform/dbx/fieldtype.h"
#include "platform/dbx/servermessage.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

#include <deque>
#include <optional>

struct ColumnInfo
{
    QString name;
    FieldType type = FieldType::Unknown;
    QString typeName; // the server's type name: "nvarchar", "decimal", ...
    int size = 0;     // characters or bytes; -1 for (max), text, ntext, image and xml
    int precision = 0;
    int scale = 0;
};

// Rows of one result set, row-major: cells[row * columnCount + column].
struct RowBatch
{
    int columnCount = 0;
    QVector<QVariant> cells;

    int rowCount() const { return columnCount ? int(cells.size() / columnCount) : 0; }
};

// One result set as far as it was read.
struct ResultSetData
{
    QList<ColumnInfo> columns;
    std::deque<RowBatch> batches;
    bool complete = false; // every row is in `batches`
};

// What a statement gave besides its result sets.
struct StatementOutcome
{
    ServerMessages messages;
    qint64 rowsAffected = -1; // count of the last statement without a result set
    std::optional<int> returnStatus;
    QList<QPair<QString, QVariant>> outputs; // output parameters by name ("@x")
    bool cancelled = false;
    bool failed = false; // an error was reported
};
