// Rows packed into large memory blocks: per row a NULL bitmap, then each non-NULL value in its
// field's storage class (fixed-size numbers and dates, texts as Latin-1 when they fit, else
// UTF-16, bytes as they are, each with a variable-length size). A row's address stays valid
// until clear(), so a RowSet keeps only pointers to its rows.
#pragma once

#include "platform/dbx/rowfield.h"

#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

class RowStore
{
public:
    void setFields(const QVector<FieldKind> &kinds);
    int columnCount() const { return int(m_storage.size()); }

    // Packs one row of columnCount() values; the address of the packed row.
    const char *append(const QVariant *values);
    QVariant value(const char *row, int column) const;
    bool isNull(const char *row, int column) const;
    void clear();

    // Memory held by the packed rows.
    qint64 bytes() const { return m_bytes; }

private:
    enum class Storage : quint8 { Int32, Int64, Bool, Double, Date, DateTime, Text, Bytes, Variant };

    char *reserve(qsizetype size);
    const char *skip(const char *p, Storage s) const;

    std::vector<Storage> m_storage;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::unique_ptr<char[]>> m_big; // rows too big to share a block
    qsizetype m_blockUsed = 0;
    qsizetype m_blockSize = 0;
    qint64 m_bytes = 0;
    std::vector<char> m_scratch;
};
