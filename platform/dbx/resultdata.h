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
#include <vector>

// Wire types of TDS 7 that the client library's header does not name.
namespace wiretype {
constexpr int Guid = 36;
constexpr int Variant = 98;
constexpr int BigVarBinary = 165;
constexpr int BigVarChar = 167;
constexpr int BigBinary = 173;
constexpr int BigChar = 175;
constexpr int NVarChar = 231;
constexpr int NChar = 239;
constexpr int Udt = 240;
constexpr int Xml = 241;
} // namespace wiretype

struct ColumnInfo
{
    QString name;
    FieldType type = FieldType::Unknown;
    QString typeName; // the server's type name: "nvarchar", "decimal", ...
    int size = 0;     // characters or bytes; -1 for (max), text, ntext, image and xml
    int precision = 0;
    int scale = 0;
    int clientType = 0; // the client library's type of the column: how its cells' bytes read
};

// True when a cell of the client library's type is kept as the library gave its bytes; any
// other type is kept as the library's text of the value (UTF-8).
bool keepsLibraryBytes(int clientType);

// Rows of one result set, row-major. The cells' bytes lie one after another in `data`, as the
// client library gave them (see keepsLibraryBytes); a Field reads them. One buffer per batch
// keeps the allocations few, wherever the batch is read and freed.
struct RowBatch
{
    struct Cell
    {
        quint32 offset = 0;
        qint32 length = -1; // below 0: NULL
    };
    int columnCount = 0;
    std::vector<Cell> cells; // cells[row * columnCount + column]
    QByteArray data;

    int rowCount() const { return columnCount ? int(cells.size() / size_t(columnCount)) : 0; }
    // What the batch holds in memory, about.
    qint64 memoryBytes() const
    {
        return qint64(data.capacity()) + qint64(cells.capacity() * sizeof(Cell)) + 64;
    }
};

// The row that a query's fields read: a row of the query's current batch, or none.
struct RowCursor
{
    const RowBatch *batch = nullptr;
    int row = -1;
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
