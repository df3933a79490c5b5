// The cells of one worksheet, kept compact: each row is one run of bytes holding its cells in
// column order, each cell as its column, its cell format, its kind and its value (text as
// UTF-8, whole numbers as variable-length integers). Rows live in large chunks of memory that
// are filled in the order they are written, so a sheet written row by row costs little more
// than its values; a row that grows when it is not the last one written moves to the end of
// the chunks, and the space rows leave behind is reclaimed once it outweighs the live rows.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace excel {

enum class CellKind : quint8 {
    Blank = 0,   // a cell with a format and no value
    Integer = 1, // a number without fraction
    Double = 2,
    False = 3,
    True = 4,
    String = 5,
    Error = 6,
    Rich = 7, // text with runs of their own fonts or phonetic guides, kept as XML
};

// One cell as read from the store. The views point into the store and hold until it changes.
struct CellData
{
    int column = 0;
    quint32 style = 0;
    CellKind kind = CellKind::Blank;
    double number = 0;         // Integer, Double
    std::string_view text;     // String, Error, Rich: the text (UTF-8)
    std::string_view rich;     // Rich: the content of the shared string item as XML
    std::string_view formula;  // empty when the cell holds none
    std::string_view arrayRef; // the range of an array formula
    // Where text and rich are stored with their lengths in front (see cellcodec::field).
    const char *textField = nullptr;
    const char *richField = nullptr;
    bool hasFormula = false;
    bool isArray = false;
};

namespace cellcodec {

// Appends the encoded cell.
void encode(std::string &out, const CellData &cell);
// Appends a text cell written straight from UTF-16.
void encodeText(std::string &out, int column, quint32 style, CellKind kind, QStringView text);
const char *decode(const char *p, CellData &cell);
int columnOf(const char *p);
// The bytes of a stored text from its length-prefixed field.
std::string_view field(const char *p);

} // namespace cellcodec

class CellStore
{
public:
    CellStore() = default;
    CellStore(const CellStore &other);
    CellStore &operator=(const CellStore &) = delete;

    // One past the highest row that ever held cells; rows at and below may be empty.
    int rowLimit() const { return int(m_rows.size()) + 1; }
    bool rowIsEmpty(int row) const { return row >= rowLimit() || m_rows[row - 1].length == 0; }
    int lastColumn(int row) const { return rowIsEmpty(row) ? 0 : m_rows[row - 1].last; }
    std::string_view rowBytes(int row) const;

    // Calls f(const CellData &) for each cell of the row with a column in [first, last].
    template<typename F>
    void forEach(int row, int first, int last, F &&f) const
    {
        const std::string_view bytes = rowBytes(row);
        const char *p = bytes.data();
        const char *end = p + bytes.size();
        CellData cell;
        while (p < end) {
            p = cellcodec::decode(p, cell);
            if (cell.column > last)
                break;
            if (cell.column >= first)
                f(static_cast<const CellData &>(cell));
        }
    }
    bool find(int row, int column, CellData *cell) const;

    // Replaces the cells of the row in columns [first, last] with the encoded cells, which
    // lie in that span in column order (lastEncoded is the column of the last of them, 0 for
    // none). The bytes must not point into the store.
    void replace(int row, int first, int last, std::string_view encoded, int lastEncoded);

    // Bytes held, live and left behind (for measurements).
    quint64 liveBytes() const { return m_live; }
    quint64 allocatedBytes() const;

private:
    struct RowRef
    {
        quint32 offset = 0;
        quint32 length = 0;
        quint32 capacity = 0;
        quint16 chunk = 0;
        quint16 last = 0; // column of the row's last cell
    };
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        quint32 size = 0;
        quint32 used = 0;
    };

    char *rowData(const RowRef &ref) const { return m_chunks[ref.chunk].data.get() + ref.offset; }
    // Space for capacity bytes at the end of the chunks, recorded in ref.
    char *allocate(RowRef &ref, quint32 capacity);
    void release(const RowRef &ref);
    void compact();

    std::vector<RowRef> m_rows;
    std::vector<Chunk> m_chunks;
    quint64 m_live = 0;    // capacity of the rows in use
    quint64 m_garbage = 0; // space rows left behind
};

} // namespace excel
