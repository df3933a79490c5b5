/*
 * Encodes cells into compact byte records and keeps each worksheet row as one run of them in
 * chunked memory. A record is a varint column, a head byte with the kind in its low four bits and
 * flags for style, formula and array, then the style, the formula texts and the value, each only
 * when present. CellStore gives rows space at the end of the last chunk, rewrites a column span of
 * a row through replace, and counts space left behind as garbage that compact reclaims by
 * repacking every row.
 */
#include "platform/excel/cellstore.h"

#include "platform/excel/xmlutil.h"

#include <cmath>
#include <cstring>

namespace excel {

namespace {

constexpr quint32 ChunkSize = 1u << 20;
constexpr quint8 HasStyle = 0x10;
constexpr quint8 HasFormula = 0x20;
constexpr quint8 IsArray = 0x40;

// Seven bits per byte, lowest first, with the high bit set on every byte but the last: 300 becomes
// 0xAC 0x02. Ten bytes hold any 64-bit value.
inline void putVarint(std::string &out, quint64 v)
{
    char buf[10];
    int n = 0;
    while (v >= 0x80) {
        buf[n++] = char(v | 0x80);
        v >>= 7;
    }
    buf[n++] = char(v);
    out.append(buf, n);
}

inline const char *getVarint(const char *p, quint64 &v)
{
    quint64 r = 0;
    int shift = 0;
    quint8 b;
    do {
        b = quint8(*p++);
        r |= quint64(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    v = r;
    return p;
}

inline void putBytes(std::string &out, std::string_view s)
{
    putVarint(out, s.size());
    out.append(s);
}

inline const char *getBytes(const char *p, std::string_view &s)
{
    quint64 n;
    p = getVarint(p, n);
    s = std::string_view(p, size_t(n));
    return p + n;
}

inline bool isWholeNumber(double v)
{
    // Whole values below 2^53 in magnitude, where every integer is exact in a double, may go as
    // Integer; negative zero stays Double so that its sign survives the round trip.
    return v == std::trunc(v) && std::fabs(v) < 9007199254740992.0 && !(v == 0 && std::signbit(v));
}

void putHead(std::string &out, int column, quint32 style, CellKind kind, quint8 flags)
{
    putVarint(out, quint64(column));
    // A style of 0 is left out entirely; decode reads a missing style back as 0.
    out.push_back(char(quint8(kind) | flags | (style ? HasStyle : 0)));
    if (style)
        putVarint(out, style);
}

} // namespace

namespace cellcodec {

void encode(std::string &out, const CellData &c)
{
    CellKind kind = c.kind;
    if (kind == CellKind::Integer || kind == CellKind::Double)
        kind = isWholeNumber(c.number) ? CellKind::Integer : CellKind::Double;
    quint8 flags = 0;
    if (c.hasFormula)
        flags |= HasFormula | (c.isArray ? IsArray : 0);
    putHead(out, c.column, c.style, kind, flags);
    if (c.hasFormula) {
        putBytes(out, c.formula);
        if (c.isArray)
            putBytes(out, c.arrayRef);
    }
    switch (kind) {
    case CellKind::Integer: {
        const qint64 n = qint64(c.number);
        // Zigzag form keeps small negatives short: 0, -1, 1, -2 become 0, 1, 2, 3, with the sign
        // in the lowest bit.
        putVarint(out, (quint64(n) << 1) ^ quint64(n >> 63));
        break;
    }
    case CellKind::Double: {
        char buf[8];
        std::memcpy(buf, &c.number, 8);
        out.append(buf, 8);
        break;
    }
    case CellKind::String:
    case CellKind::Error:
        putBytes(out, c.text);
        break;
    case CellKind::Rich:
        putBytes(out, c.text);
        putBytes(out, c.rich);
        break;
    default:
        break;
    }
}

void encodeText(std::string &out, int column, quint32 style, CellKind kind, QStringView text)
{
    putHead(out, column, style, kind, 0);
    putVarint(out, xml::utf8Length(text));
    xml::appendUtf8(out, text);
}

const char *decode(const char *p, CellData &c)
{
    quint64 v;
    p = getVarint(p, v);
    c.column = int(v);
    const quint8 head = quint8(*p++);
    c.kind = CellKind(head & 0x0F);
    c.style = 0;
    if (head & HasStyle) {
        p = getVarint(p, v);
        c.style = quint32(v);
    }
    c.hasFormula = head & HasFormula;
    c.isArray = head & IsArray;
    c.formula = std::string_view();
    c.arrayRef = std::string_view();
    if (c.hasFormula) {
        p = getBytes(p, c.formula);
        if (c.isArray)
            p = getBytes(p, c.arrayRef);
    }
    switch (c.kind) {
    case CellKind::Integer:
        p = getVarint(p, v);
        // Undoes the zigzag: v = 3 gives 1 ^ -1 = -2.
        c.number = double(qint64(v >> 1) ^ -qint64(v & 1));
        break;
    case CellKind::Double:
        std::memcpy(&c.number, p, 8);
        p += 8;
        break;
    case CellKind::String:
    case CellKind::Error:
        // The position of the length prefix is kept so that field() can rebuild the view from that
        // pointer alone.
        c.textField = p;
        p = getBytes(p, c.text);
        break;
    case CellKind::Rich:
        c.textField = p;
        p = getBytes(p, c.text);
        c.richField = p;
        p = getBytes(p, c.rich);
        break;
    default:
        break;
    }
    return p;
}

std::string_view field(const char *p)
{
    std::string_view s;
    getBytes(p, s);
    return s;
}

int columnOf(const char *p)
{
    quint64 v;
    getVarint(p, v);
    return int(v);
}

} // namespace cellcodec

CellStore::CellStore(const CellStore &other)
{
    m_rows.resize(other.m_rows.size());
    for (size_t i = 0; i < other.m_rows.size(); ++i) {
        const RowRef &src = other.m_rows[i];
        if (src.length == 0)
            continue;
        RowRef &dst = m_rows[i];
        char *p = allocate(dst, src.length);
        std::memcpy(p, other.rowData(src), src.length);
        dst.length = src.length;
        dst.last = src.last;
    }
}

std::string_view CellStore::rowBytes(int row) const
{
    if (rowIsEmpty(row))
        return std::string_view();
    const RowRef &ref = m_rows[row - 1];
    return std::string_view(rowData(ref), ref.length);
}

bool CellStore::find(int row, int column, CellData *cell) const
{
    // The row's last column rejects columns beyond its final cell without decoding anything.
    if (rowIsEmpty(row) || m_rows[row - 1].last < column)
        return false;
    bool found = false;
    forEach(row, column, column, [&](const CellData &c) {
        *cell = c;
        found = true;
    });
    return found;
}

quint64 CellStore::allocatedBytes() const
{
    quint64 n = 0;
    for (const Chunk &c : m_chunks)
        n += c.size;
    return n + m_rows.capacity() * sizeof(RowRef);
}

char *CellStore::allocate(RowRef &ref, quint32 capacity)
{
    // When the last chunk lacks room, its unused tail becomes garbage and a new chunk of at least
    // ChunkSize (1 MiB) is started; a larger row gets a chunk of exactly its size.
    if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < capacity) {
        if (!m_chunks.empty())
            m_garbage += m_chunks.back().size - m_chunks.back().used;
        Chunk c;
        c.size = std::max(ChunkSize, capacity);
        c.data.reset(new char[c.size]);
        m_chunks.push_back(std::move(c));
    }
    Chunk &c = m_chunks.back();
    ref.chunk = quint16(m_chunks.size() - 1);
    ref.offset = c.used;
    ref.capacity = capacity;
    c.used += capacity;
    m_live += capacity;
    return c.data.get() + ref.offset;
}

void CellStore::release(const RowRef &ref)
{
    m_live -= ref.capacity;
    m_garbage += ref.capacity;
}

void CellStore::replace(int row, int first, int last, std::string_view enc, int lastEncoded)
{
    // Rows past the table are empty, so removing cells there changes nothing and the table is not
    // grown.
    if (size_t(row) > m_rows.size()) {
        if (enc.empty())
            return;
        m_rows.resize(size_t(row));
    }
    RowRef &ref = m_rows[row - 1];
    char *base = ref.length ? rowData(ref) : nullptr;

    // The bytes [a, b) of the cells in the span, and the column of the last cell before it.
    quint32 a = ref.length, b = ref.length;
    int lastBefore = 0;
    // Cells before the span are decoded one by one to find a, then cells up to column last are
    // skipped to find b. When the row's last cell precedes first, the span is empty at the row's
    // end.
    if (ref.length && ref.last >= first) {
        const char *p = base;
        const char *end = base + ref.length;
        CellData cell;
        while (p < end) {
            const char *next = cellcodec::decode(p, cell);
            if (cell.column >= first)
                break;
            lastBefore = cell.column;
            p = next;
        }
        a = quint32(p - base);
        while (p < end && cellcodec::columnOf(p) <= last)
            p = cellcodec::decode(p, cell);
        b = quint32(p - base);
    } else {
        lastBefore = ref.length ? ref.last : 0;
    }
    if (a == b && enc.empty())
        return;
    const quint32 newLength = ref.length - (b - a) + quint32(enc.size());
    // When cells remain after the span, the row's last column stays; otherwise it is the last new
    // cell, or the last cell before the span. With cells in columns 1, 3 and 5, clearing [5, 5]
    // gives 3 and clearing [3, 3] keeps 5.
    const int newLast = b == ref.length ? (lastEncoded ? lastEncoded : lastBefore) : ref.last;

    if (newLength > ref.capacity && ref.capacity) {
        // The last row written can grow where it is.
        Chunk &c = m_chunks[ref.chunk];
        const quint32 extra = newLength - ref.capacity;
        if (ref.chunk == m_chunks.size() - 1 && ref.offset + ref.capacity == c.used
            && c.size - c.used >= extra) {
            c.used += extra;
            ref.capacity += extra;
            m_live += extra;
        }
    }
    if (newLength <= ref.capacity) {
        // memmove because the tail shifts within the same buffer, left when the row shrinks and
        // right when it grows, and it must move before the new cells overwrite its old place.
        std::memmove(base + a + enc.size(), base + b, ref.length - b);
        std::memcpy(base + a, enc.data(), enc.size());
        ref.length = newLength;
        ref.last = quint16(newLast);
    } else {
        // Move the row to the end. A row that grows again and again gets room to spare, so
        // that writing a sheet column by column stays linear.
        const RowRef old = ref;
        // A row that already held cells gets half again the room it needs, so 100 bytes needed
        // gives 150; a new row gets exactly its length.
        const quint32 capacity = old.length ? newLength + newLength / 2 : newLength;
        RowRef moved;
        char *p = allocate(moved, capacity);
        if (old.length) {
            const char *src = rowData(old);
            std::memcpy(p, src, a);
            std::memcpy(p + a + enc.size(), src + b, old.length - b);
            release(old);
        }
        std::memcpy(p + a, enc.data(), enc.size());
        moved.length = newLength;
        moved.last = quint16(newLast);
        m_rows[row - 1] = moved;
    }
    // An emptied row gives its whole capacity back as garbage and resets to an empty RowRef, so no
    // space stays recorded against it.
    if (m_rows[row - 1].length == 0) {
        RowRef &emptied = m_rows[row - 1];
        release(emptied);
        emptied = RowRef();
    }
    // Repacking runs only once more than 16 MiB lies unused and that exceeds the live bytes.
    if (m_garbage > (16u << 20) && m_garbage > m_live)
        compact();
}

void CellStore::compact()
{
    std::vector<Chunk> old;
    // The old chunks stay alive in old until every row has been copied out of them. Each row gets
    // capacity equal to its length, so the spare room of growing rows is given up too.
    old.swap(m_chunks);
    m_live = 0;
    m_garbage = 0;
    for (RowRef &ref : m_rows) {
        if (ref.length == 0) {
            ref = RowRef();
            continue;
        }
        const char *src = old[ref.chunk].data.get() + ref.offset;
        const RowRef was = ref;
        char *p = allocate(ref, was.length);
        std::memcpy(p, src, was.length);
        ref.length = was.length;
        ref.last = was.last;
    }
}

} // namespace excel
