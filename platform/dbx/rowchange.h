// A pending change of a RowSet as its provider applies it, and the report of one that failed.
#pragma once

#include "platform/dbx/servermessage.h"

#include <QString>
#include <QVariant>
#include <QVector>

enum class ChangeKind { Modified, Inserted, Deleted };

struct RowChange
{
    ChangeKind kind = ChangeKind::Modified;
    QVector<QVariant> original; // Modified, Deleted: the values as read from the server
    QVector<QVariant> values;   // Modified, Inserted: the values now
    QVector<bool> assigned;     // Inserted: the fields that were given a value
};

struct ReconcileError
{
    ChangeKind kind = ChangeKind::Modified;
    int row = -1;               // the record's position in the set; -1 for a deleted record
    QVector<QVariant> values;   // the record as changed (a deleted record: as read)
    QVector<QVariant> original; // as read; empty for an inserted record
    QString statement;          // what was sent; empty when nothing was
    ServerMessages messages;    // the server's messages
    QString message;            // the text to show the user
    qint64 rowsAffected = -1;
};
