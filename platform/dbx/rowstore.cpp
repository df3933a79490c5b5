/*
 * Stores rows of typed values as compact byte records in shared blocks. setFields() maps each kind
 * to a storage form, append() encodes a row into a scratch buffer and copies it into space from
 * reserve(), and value() decodes one column by walking the record. Each record is a null bitmap
 * followed by the non-null values back to back, so a column's position depends on the columns
 * before it. Record pointers stay valid until clear() or setFields().
 */
#include "platform/dbx/rowstore.h"

#include <QDate>
#include <QDateTime>

#include <cstring>

namespace {

// Rows over a quarter of a block (64 KiB) get their own allocation instead.
constexpr qsizetype kBlockSize = 256 * 1024;

// Seven bits a byte, low bits first, with the high bit set on all but the last byte: 300 becomes
// 0xAC 0x02.
void putVarint(std::vector<char> &out, quint64 v)
{
    while (v >= 0x80) {
        out.push_back(char(quint8(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

// Advances p past the last byte read, so the caller goes on with the data after the length.
quint64 getVarint(const char *&p)
{
    quint64 v = 0;
    int shift = 0;
    for (;;) {
        const quint8 b = quint8(*p++);
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

// memcpy permits any alignment, since values sit at arbitrary offsets in a record.
template<typename T>
void putFixed(std::vector<char> &out, T v)
{
    const size_t at = out.size();
    out.resize(at + sizeof v);
    std::memcpy(out.data() + at, &v, sizeof v);
}

template<typename T>
T getFixed(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Size (UTF-16 units, shifted) and the text: one byte a character when every character fits
// Latin-1, which holds most data at half the size.
void putText(std::vector<char> &out, const QString &s)
{
    const qsizetype n = s.size();
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    bool latin1 = true;
    for (qsizetype i = 0; i < n && latin1; ++i)
        latin1 = u[i] < 0x100;
    // The length is shifted left by one, with the Latin-1 flag in bit 0: "abc" gives 7 and three
    // bytes, while three characters with one above U+00FF give 6 and six bytes.
    putVarint(out, (quint64(n) << 1) | (latin1 ? 1 : 0));
    const size_t at = out.size();
    if (latin1) {
        out.resize(at + size_t(n));
        char *d = out.data() + at;
        for (qsizetype i = 0; i < n; ++i)
            d[i] = char(u[i]);
    } else {
        out.resize(at + size_t(n) * 2);
        std::memcpy(out.data() + at, u, size_t(n) * 2);
    }
}

QString getText(const char *p)
{
    const quint64 h = getVarint(p);
    const qsizetype n = qsizetype(h >> 1);
    if (h & 1)
        return QString::fromLatin1(p, n);
    return QString(reinterpret_cast<const QChar *>(p), n);
}

const char *skipText(const char *p)
{
    const quint64 h = getVarint(p);
    // Skips the header, then n bytes for Latin-1 or 2n for UTF-16.
    return p + qsizetype(h >> 1) * ((h & 1) ? 1 : 2);
}

void putBytes(std::vector<char> &out, const QByteArray &b)
{
    putVarint(out, quint64(b.size()));
    out.insert(out.end(), b.constData(), b.constData() + b.size());
}

QByteArray getBytes(const char *p)
{
    const qsizetype n = qsizetype(getVarint(p));
    return QByteArray(p, n);
}

const char *skipBytes(const char *p)
{
    const qsizetype n = qsizetype(getVarint(p));
    return p + n;
}

} // namespace

// The small integer kinds share Int32, byte kinds and blobs share Bytes, and every unlisted kind
// is stored as text. Old rows are cleared, as they cannot be read under a new layout.
void RowStore::setFields(const QVector<FieldKind> &kinds)
{
    clear();
    m_storage.clear();
    for (FieldKind k : kinds) {
        switch (k) {
        case FieldKind::Word:
        case FieldKind::SmallInt:
        case FieldKind::Integer:
            m_storage.push_back(Storage::Int32);
            break;
        case FieldKind::LargeInt:
            m_storage.push_back(Storage::Int64);
            break;
        case FieldKind::Boolean:
            m_storage.push_back(Storage::Bool);
            break;
        case FieldKind::Float:
            m_storage.push_back(Storage::Double);
            break;
        case FieldKind::Date:
            m_storage.push_back(Storage::Date);
            break;
        case FieldKind::DateTime:
            m_storage.push_back(Storage::DateTime);
            break;
        case FieldKind::Bytes:
        case FieldKind::VarBytes:
        case FieldKind::Blob:
            m_storage.push_back(Storage::Bytes);
            break;
        case FieldKind::Variant:
            m_storage.push_back(Storage::Variant);
            break;
        default:
            m_storage.push_back(Storage::Text);
            break;
        }
    }
}

void RowStore::clear()
{
    m_blocks.clear();
    m_big.clear();
    m_blockUsed = 0;
    m_blockSize = 0;
    m_bytes = 0;
}

// The returned bytes keep their address until clear(); m_bytes counts whole allocations, not bytes
// used.
char *RowStore::reserve(qsizetype size)
{
    if (size > kBlockSize / 4) {
        // A big row gets a block of its own; the current block stays in use.
        m_big.push_back(std::make_unique<char[]>(size_t(size)));
        m_bytes += size;
        return m_big.back().get();
    }
    // The unused tail of a block that cannot fit the row stays empty, and the row starts a new
    // block.
    if (m_blocks.empty() || m_blockUsed + size > m_blockSize) {
        m_blocks.push_back(std::make_unique<char[]>(size_t(kBlockSize)));
        m_blockSize = kBlockSize;
        m_blockUsed = 0;
        m_bytes += kBlockSize;
    }
    char *p = m_blocks.back().get() + m_blockUsed;
    m_blockUsed += size;
    return p;
}

const char *RowStore::append(const QVariant *values)
{
    const int n = columnCount();
    // Ten columns give a 2-byte bitmap; bit c%8 of byte c/8 set means column c is NULL and has no
    // bytes after the bitmap.
    const int bitmap = (n + 7) / 8;
    m_scratch.assign(size_t(bitmap), 0);
    for (int c = 0; c < n; ++c) {
        const QVariant &v = values[c];
        if (!v.isValid()) {
            m_scratch[size_t(c / 8)] = char(m_scratch[size_t(c / 8)] | (1 << (c % 8)));
            continue;
        }
        switch (m_storage[size_t(c)]) {
        case Storage::Int32:
            putFixed<qint32>(m_scratch, v.toInt());
            break;
        case Storage::Int64:
            putFixed<qint64>(m_scratch, v.toLongLong());
            break;
        case Storage::Bool:
            m_scratch.push_back(v.toBool() ? 1 : 0);
            break;
        case Storage::Double:
            putFixed<double>(m_scratch, v.toDouble());
            break;
        case Storage::Date:
            putFixed<qint32>(m_scratch, qint32(v.toDate().toJulianDay()));
            break;
        case Storage::DateTime:
            putFixed<qint64>(m_scratch, v.toDateTime().toMSecsSinceEpoch());
            break;
        case Storage::Text:
            putText(m_scratch, v.toString());
            break;
        case Storage::Bytes:
            putBytes(m_scratch, v.toByteArray());
            break;
        case Storage::Variant:
            // A tag byte, 1 for bytes and 0 for text, lets value() return a QByteArray again;
            // every other type is kept as its string form.
            if (v.typeId() == QMetaType::QByteArray) {
                m_scratch.push_back(1);
                putBytes(m_scratch, v.toByteArray());
            } else {
                m_scratch.push_back(0);
                putText(m_scratch, v.toString());
            }
            break;
        }
    }
    // Built in m_scratch first because the size is known only after encoding.
    char *row = reserve(qsizetype(m_scratch.size()));
    std::memcpy(row, m_scratch.data(), m_scratch.size());
    return row;
}

const char *RowStore::skip(const char *p, Storage s) const
{
    switch (s) {
    case Storage::Int32:
    case Storage::Date:
        return p + 4;
    case Storage::Int64:
    case Storage::Double:
    case Storage::DateTime:
        return p + 8;
    case Storage::Bool:
        return p + 1;
    case Storage::Text:
        return skipText(p);
    case Storage::Bytes:
        return skipBytes(p);
    case Storage::Variant:
        return *p ? skipBytes(p + 1) : skipText(p + 1);
    }
    return p;
}

bool RowStore::isNull(const char *row, int column) const
{
    // A null row reads as all NULL.
    return !row || (quint8(row[column / 8]) >> (column % 8)) & 1;
}

QVariant RowStore::value(const char *row, int column) const
{
    if (!row || column < 0 || column >= columnCount() || isNull(row, column))
        return {};
    // Reaching a column means skipping each earlier non-null value, so the cost grows with the
    // column index.
    const char *p = row + (columnCount() + 7) / 8;
    for (int c = 0; c < column; ++c)
        if (!isNull(row, c))
            p = skip(p, m_storage[size_t(c)]);
    switch (m_storage[size_t(column)]) {
    case Storage::Int32:
        return int(getFixed<qint32>(p));
    case Storage::Int64:
        return qlonglong(getFixed<qint64>(p));
    case Storage::Bool:
        return bool(*p);
    case Storage::Double:
        return getFixed<double>(p);
    case Storage::Date:
        return QDate::fromJulianDay(getFixed<qint32>(p));
    case Storage::DateTime:
        // Returned in UTC whatever the time spec when stored; dates keep only their Julian day.
        return QDateTime::fromMSecsSinceEpoch(getFixed<qint64>(p), Qt::UTC);
    case Storage::Text:
        return getText(p);
    case Storage::Bytes:
        return getBytes(p);
    case Storage::Variant:
        return *p ? QVariant(getBytes(p + 1)) : QVariant(getText(p + 1));
    }
    return {};
}
