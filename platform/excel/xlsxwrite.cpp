// Writing the model as a workbook package. Worksheets and shared strings are generated while
// the archive is compressed, a block at a time, so that writing a large sheet holds little
// more than its cells.
#include "platform/excel/workbook.h"
#include "platform/excel/xlsxpackage.h"
#include "platform/excel/xmlutil.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <cstring>
#include <deque>
#include <set>

namespace excel {

using namespace package;

namespace {

// Writes a Workbook to a spreadsheet package through libzip. Writer::run first follows the kept
// relationships to find which kept parts are still referred to, picks worksheet part names those
// parts don't use, and counts the shared strings of each sheet. It then opens the archive and adds
// the content types, relationship parts, workbook and styles as in-memory buffers. Worksheets and
// the shared string table are added as PartStream objects that libzip pulls through streamCallback
// while zip_close compresses them. Sheets and table each rerun StringNumbering from the same
// start, so cell indices match table entries without a map of texts.
const char XmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char16_t MainNs[] = u"http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char16_t RelNs[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char16_t RelTypes[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr int CompressionLevel = 6;

// Takes the tag name from after the '<' up to the first space, '>' or '/', so a prefix stays:
// "<x:worksheet xmlns:x=...>" gives "</x:worksheet>".
QString closingTag(const QString &startTag)
{
    qsizetype end = 1;
    while (end < startTag.size() && !startTag[end].isSpace() && startTag[end] != u'>'
           && startTag[end] != u'/')
        ++end;
    return QStringLiteral("</") + startTag.mid(1, end - 1) + u'>';
}

void appendUtf8(std::string &out, const QString &s)
{
    xml::appendUtf8(out, s);
}

// Numbers the texts of the cells for the shared string table, in the order the sheets hold
// them. A text that was seen a short while before gets the number it had then; the others
// get the next number, so the table holds each text once where it repeats near itself and
// may hold a text again that comes back much later, as the format allows. The cache of
// recent texts has a fixed size, so the numbering costs no memory per text, and it is a
// pure function of the cells: the sheets and the table, written apart, number alike.
class StringNumbering
{
public:
    // The slot count is a power of two (16384), so masking the hash with size minus one picks a
    // slot.
    explicit StringNumbering(quint64 first)
        : m_next(first)
        , m_slots(size_t(1) << SlotBits)
    {}

    // The number of the text in the field; added tells whether it is a new entry.
    quint64 number(const char *field, bool rich, bool *added)
    {
        // The number is found by hashing the text and looking in one slot only; a miss, or a slot
        // held by another text, takes a new number.
        const std::string_view s = cellcodec::field(field);
        const quint32 h = hashOf(s, rich);
        Slot &slot = m_slots[h & (m_slots.size() - 1)];
        // A hit needs the same hash, the same rich flag and equal bytes, so a plain and a rich
        // text with equal bytes get different numbers.
        if (slot.field && slot.hash == h && slot.rich == rich
            && cellcodec::field(slot.field) == s) {
            *added = false;
            return slot.number;
        }
        // Overwrites the slot's previous text, which then loses its number for later lookups.
        // Example from first 10: "a" gets 10, "b" 11, then "c" lands in a's slot and gets 12, so a
        // later "a" gets 13. The slot keeps the field pointer, not a copy, so the cell store must
        // not change while the numbering is in use.
        slot = {field, m_next, h, rich};
        *added = true;
        return m_next++;
    }
    quint64 next() const { return m_next; }

private:
    static constexpr int SlotBits = 14;
    struct Slot
    {
        const char *field = nullptr;
        quint64 number = 0;
        quint32 hash = 0;
        bool rich = false;
    };

    // Seeds from the length and the rich flag, mixes whole 8-byte words, then mixes the last 0 to
    // 7 bytes zero-padded into one word and returns the low 32 bits.
    static quint32 hashOf(std::string_view s, bool rich)
    {
        quint64 h
            = 0x9E3779B97F4A7C15ull ^ (s.size() * 0x100000001B3ull) ^ (rich ? 0x5bd1e995u : 0);
        const char *p = s.data();
        size_t n = s.size();
        while (n >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
            p += 8;
            n -= 8;
        }
        quint64 w = 0;
        // With no bytes left nothing is copied and w stays zero, so an empty text hashes from its
        // seed alone.
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 29;
        return quint32(h);
    }

    // The next unused number; after a sheet it tells where the following sheet's numbers start.
    quint64 m_next;
    std::vector<Slot> m_slots;
};

// Calls f(field, rich) for each text of a row that goes to the shared string table.
template<typename F>
void forEachSharedText(const CellStore &cells, int row, F &&f)
{
    // Every column of the row is offered; the order forEach gives is the order all three
    // numberings must see the texts in.
    cells.forEach(row, 1, MaxColumns, [&](const CellData &c) {
        if (c.hasFormula)
            return; // a formula's text result is written in its cell
        // Numbers, booleans, errors and blanks have no shared text and are skipped.
        if (c.kind == CellKind::String)
            f(c.textField, false);
        else if (c.kind == CellKind::Rich)
            f(c.richField, true);
    });
}

// Where each sheet's numbers start, and how many texts the table holds and the cells refer
// to.
struct StringCounts
{
    // Entry i is the first number of sheet i, i.e. the entries counted before it.
    std::vector<quint64> firstOfSheet;
    quint64 entries = 0;
    // Counts every shared-text cell, repeats included; entries counts only texts that took a new
    // number.
    quint64 references = 0;
};

// A part generated block by block while libzip reads it.
class PartStream
{
public:
    // Streams are owned through the base class in Writer::m_streams, so the destructor must be
    // virtual.
    virtual ~PartStream() = default;
    // Called on each ZIP_SOURCE_OPEN; it must restore the start state so a reread yields the same
    // bytes.
    virtual void rewind() = 0;
    // Appends the next block; false when the part is complete.
    virtual bool next(std::string &out) = 0;
    // The size libzip is told before it reads the part. libzip writes Zip64 fields, which
    // some readers of workbooks refuse, for a part of unknown size; with a size below 4 GiB it
    // writes none and records the real size afterwards (a part that turns out larger fails
    // the save). Not zero: libzip does not compress an empty part.
    virtual quint64 sizeHint() const { return 1; }

    // The current block; position is how much of it libzip has taken, done is set once next has
    // returned false.
    std::string buffer;
    size_t position = 0;
    bool done = false;
    // Reported back to libzip through ZIP_SOURCE_ERROR; initialised in addStream before the source
    // is made.
    zip_error_t error;
};

// The libzip source callback; userdata is the PartStream that addStream registered.
zip_int64_t streamCallback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t cmd)
{
    auto *s = static_cast<PartStream *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        s->rewind();
        s->buffer.clear();
        s->position = 0;
        s->done = false;
        return 0;
    // Fills up to length bytes, draining the block before asking next for another. Example: length
    // 8192 and a 70000-byte block copy 8192 bytes and leave position at 8192 for the next read. A
    // short count only happens at the end, and 0 once everything is taken, which ends the part.
    case ZIP_SOURCE_READ: {
        char *out = static_cast<char *>(data);
        zip_uint64_t given = 0;
        try {
            while (given < length) {
                if (s->position == s->buffer.size()) {
                    if (s->done)
                        break;
                    s->buffer.clear();
                    s->position = 0;
                    // next's last block, with the closing tag, is still copied: done only stops
                    // refilling after this buffer is drained.
                    s->done = !s->next(s->buffer);
                    continue;
                }
                const size_t n = std::min<size_t>(length - given, s->buffer.size() - s->position);
                std::memcpy(out + given, s->buffer.data() + s->position, n);
                s->position += n;
                given += n;
            }
        } catch (const std::bad_alloc &) {
            zip_error_set(&s->error, ZIP_ER_MEMORY, 0);
            return -1;
        }
        return zip_int64_t(given);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        // The size is only a hint from sizeHint, kept between 1 and 2^31; a hint of 0 becomes 1.
        st->size = std::clamp<quint64>(s->sizeHint(), 1, quint64(1) << 31);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Only these commands are handled; any other gets ZIP_ER_OPNOTSUPP from the default case.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Generates sharedStrings.xml by walking the sheets and rows in the same order as countStrings and
// SheetStream, writing an entry only when the numbering reports a new number, so entry k holds the
// text numbered k. It holds references to the Writer's store list and counts, which live until the
// save ends.
class SharedStringsStream : public PartStream
{
public:
    SharedStringsStream(const std::vector<const CellStore *> &sheets, const StringCounts &counts)
        : m_sheets(sheets)
        , m_counts(counts)
    {}
    void rewind() override
    {
        m_started = false;
        m_sheet = 0;
        m_row = 1;
        m_numbering.reset();
    }
    bool next(std::string &out) override
    {
        if (!m_started) {
            m_started = true;
            // The header needs both counts before any entry, which is why countStrings runs first.
            out += XmlHead;
            out += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "count=\"";
            xml::appendInt(out, qint64(m_counts.references));
            out += "\" uniqueCount=\"";
            xml::appendInt(out, qint64(m_counts.entries));
            out += "\">";
        }
        // A block ends once it reaches 64 KiB; the check is between rows, so a long row can carry
        // it past.
        while (m_sheet < m_sheets.size() && out.size() < 65536) {
            const CellStore &cells = *m_sheets[m_sheet];
            // A fresh numbering per sheet from that sheet's first number, as in countStrings and
            // SheetStream; a text used on two sheets gets an entry in each.
            if (!m_numbering)
                m_numbering = std::make_unique<StringNumbering>(m_counts.firstOfSheet[m_sheet]);
            // Rows 1 to rowLimit minus one are scanned; then the next sheet starts at row 1 with a
            // new numbering.
            if (m_row >= cells.rowLimit()) {
                ++m_sheet;
                m_row = 1;
                m_numbering.reset();
                continue;
            }
            forEachSharedText(cells, m_row++, [&](const char *field, bool rich) {
                bool added = false;
                // Numbering must happen for every text, including repeats, to keep the cache in
                // step with the sheets.
                m_numbering->number(field, rich, &added);
                if (!added)
                    return;
                const std::string_view s = cellcodec::field(field);
                // A rich field already holds the markup of its runs, so it goes into <si>
                // unescaped.
                if (rich) {
                    out += "<si>";
                    out += s;
                    out += "</si>";
                } else {
                    out += xml::needsPreserve(s) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
                    xml::appendEscaped(out, s);
                    out += "</t></si>";
                }
            });
        }
        // More sheets remain; the table is closed only in the call that finishes the last sheet.
        if (m_sheet < m_sheets.size())
            return true;
        out += "</sst>";
        return false;
    }
    // An estimate of 24 bytes per entry plus the header; it only feeds the size told to libzip.
    quint64 sizeHint() const override { return 64 + m_counts.entries * 24; }

private:
    const std::vector<const CellStore *> &m_sheets;
    const StringCounts &m_counts;
    bool m_started = false;
    size_t m_sheet = 0;
    int m_row = 1;
    std::unique_ptr<StringNumbering> m_numbering;
};

} // namespace

// Holds the state of one save: run does the whole save, and the buffers and streams kept here must
// live until zip_close has read them.
class XlsxPackage::Writer
{
public:
    Writer(const Workbook &book, const QString &path)
        : m_book(book)
        , m_path(path)
    {}
    void run();

private:
    class SheetStream;

    // Returns the lowest "rIdN" not in used and records it; with used {rId1, rId3} it gives rId2,
    // then rId4.
    QString newId(std::set<QString> &used) const
    {
        for (int n = 1;; ++n) {
            const QString id = QStringLiteral("rId%1").arg(n);
            if (used.insert(id).second)
                return id;
        }
    }
    void countStrings();
    void addSource(const QString &name, zip_source_t *source);
    // A part from bytes that stay alive until the archive is closed.
    void addBuffer(const QString &name, const QByteArray &data);
    void addBuffer(const QString &name, QByteArray &&data);
    void addStream(const QString &name, PartStream *stream);
    QByteArray workbookXml(const std::vector<QString> &sheetIds) const;
    QByteArray contentTypes(const std::vector<QString> &sheetParts, bool sharedStrings,
                            const std::set<QString> &keptParts) const;
    void reach(const QString &part, std::set<QString> &reached) const;

    const Workbook &m_book;
    QString m_path;
    // Set in run; true only when the book has macros and the target suffix allows them.
    bool m_macros = false;
    zip_t *m_zip = nullptr;
    std::vector<const CellStore *> m_cellStores;
    StringCounts m_strings;
    // A deque keeps earlier elements in place on push_back, so the data pointers handed to
    // zip_source_buffer stay valid.
    std::deque<QByteArray> m_buffers;
    std::vector<std::unique_ptr<PartStream>> m_streams;
};

// Generates one worksheet part in stages: 0 writes the head, 1 the rows in blocks, 2 the tail, 3
// is done. Shared string indices are renumbered from firstString with the same numbering as
// countStrings, so they match the table.
class XlsxPackage::Writer::SheetStream : public PartStream
{
public:
    SheetStream(const Worksheet &sheet, bool selected, quint64 firstString)
        : m_sheet(sheet)
        , m_selected(selected)
        , m_firstString(firstString)
    {}
    void rewind() override
    {
        m_stage = 0;
        m_row = 1;
        // Row formats are iterated in row order alongside the rows that hold cells.
        m_format = m_sheet.m_rowFormats.begin();
        m_strings = std::make_unique<StringNumbering>(m_firstString);
    }
    bool next(std::string &out) override;
    // An estimate of three output bytes per stored cell byte plus head and tail room; only a size
    // hint for libzip.
    quint64 sizeHint() const override { return 4096 + m_sheet.m_cells.liveBytes() * 3; }

private:
    void head(std::string &out) const;
    void tail(std::string &out) const;
    void kept(std::string &out, int from, int to) const;
    void row(std::string &out, int r, const Worksheet::RowFormat *format);

    const Worksheet &m_sheet;
    bool m_selected;
    quint64 m_firstString;
    std::unique_ptr<StringNumbering> m_strings;
    int m_stage = 0;
    int m_row = 1;
    std::map<int, Worksheet::RowFormat>::const_iterator m_format;
    // Column letters cached by column minus one, grown on demand, so each name is built once per
    // stream.
    std::vector<std::string> m_columnNames;
};

// Writes, in stored order, each kept element whose order number lies in from..to; the numbers
// place kept elements between the generated ones, e.g. 0 before <dimension>, 5 to 13 before
// <mergeCells>.
void XlsxPackage::Writer::SheetStream::kept(std::string &out, int from, int to) const
{
    for (const auto &[order, text] : m_sheet.m_kept.elements) {
        if (order >= from && order <= to)
            appendUtf8(out, text);
    }
}

void XlsxPackage::Writer::SheetStream::head(std::string &out) const
{
    const Worksheet::Kept &k = m_sheet.m_kept;
    out += XmlHead;
    appendUtf8(out, k.rootTag);
    kept(out, 0, 0);
    out += "<dimension ref=\"";
    appendUtf8(out, rangeName(m_sheet.usedRange()));
    out += "\"/>";
    kept(out, 1, 1);
    out += "<sheetViews><sheetView";
    appendUtf8(out, k.sheetViewAttributes);
    if (m_selected)
        out += " tabSelected=\"1\"";
    out += '>';
    appendUtf8(out, k.pane);
    // A changed selection replaces the kept selection elements; the pane name is taken from the
    // kept pane's activePane attribute so the new selection refers to the same pane.
    if (m_sheet.m_selectionChanged) {
        static const QRegularExpression activePane(QStringLiteral("activePane=\"(\\w+)\""));
        const QRegularExpressionMatch pane = activePane.match(k.pane);
        out += "<selection";
        if (pane.hasMatch()) {
            out += " pane=\"";
            appendUtf8(out, pane.captured(1));
            out += '"';
        }
        out += " activeCell=\"";
        appendUtf8(out, cellName(m_sheet.m_activeRow, m_sheet.m_activeColumn));
        out += "\" sqref=\"";
        appendUtf8(out, rangeName(m_sheet.m_selection));
        out += "\"/>";
    } else {
        appendUtf8(out, k.selections);
    }
    appendUtf8(out, k.viewTail);
    out += "</sheetView>";
    appendUtf8(out, k.otherViews);
    out += "</sheetViews>";
    kept(out, 2, 2);
    if (!k.sheetFormatAttributes.isEmpty()) {
        out += "<sheetFormatPr";
        appendUtf8(out, k.sheetFormatAttributes);
        out += "/>";
    }
    kept(out, 3, 3);
    // Column records, one per run of equal columns.
    const auto &cols = m_sheet.m_columns;
    bool anyColumn = false;
    // Equal neighbouring columns share one record: if columns 1 to 3 are equal, i is 0 and j is 3,
    // giving min 1 and max 3.
    for (size_t i = 0; i < cols.size();) {
        size_t j = i + 1;
        while (j < cols.size() && cols[j] == cols[i])
            ++j;
        const Worksheet::ColumnFormat &f = cols[i];
        // Runs without a present format write nothing but still advance i.
        if (f.present) {
            if (!anyColumn)
                out += "<cols>";
            anyColumn = true;
            out += "<col min=\"";
            xml::appendInt(out, qint64(i + 1));
            out += "\" max=\"";
            xml::appendInt(out, qint64(j));
            out += "\" width=\"";
            xml::appendDouble(out,
                              f.width > 0 ? double(f.width) : double(m_sheet.defaultFileWidth()));
            out += '"';
            if (f.style) {
                out += " style=\"";
                xml::appendInt(out, f.style);
                out += '"';
            }
            if (f.hidden)
                out += " hidden=\"1\"";
            if (f.bestFit)
                out += " bestFit=\"1\"";
            if (f.customWidth)
                out += " customWidth=\"1\"";
            if (f.outlineLevel) {
                out += " outlineLevel=\"";
                xml::appendInt(out, f.outlineLevel);
                out += '"';
            }
            if (f.collapsed)
                out += " collapsed=\"1\"";
            out += "/>";
        }
        i = j;
    }
    if (anyColumn)
        out += "</cols>";
    kept(out, 4, 4);
    out += "<sheetData>";
}

// Kept elements 5 to 13 go before the merged ranges and 14 to 1000 after them; the root end tag
// comes from the kept root tag.
void XlsxPackage::Writer::SheetStream::tail(std::string &out) const
{
    out += "</sheetData>";
    kept(out, 5, 13);
    if (!m_sheet.m_merges.empty()) {
        out += "<mergeCells count=\"";
        xml::appendInt(out, qint64(m_sheet.m_merges.size()));
        out += "\">";
        for (const CellRect &m : m_sheet.m_merges) {
            out += "<mergeCell ref=\"";
            appendUtf8(out, rangeName(m));
            out += "\"/>";
        }
        out += "</mergeCells>";
    }
    kept(out, 14, 1000);
    appendUtf8(out, closingTag(m_sheet.m_kept.rootTag));
}

// Writes the row's format attributes, then its cells; a row with no cells is self-closing and
// carries only its format.
void XlsxPackage::Writer::SheetStream::row(std::string &out, int r,
                                           const Worksheet::RowFormat *format)
{
    out += "<row r=\"";
    xml::appendInt(out, r);
    out += '"';
    if (format) {
        if (format->customFormat) {
            out += " s=\"";
            xml::appendInt(out, format->style);
            out += "\" customFormat=\"1\"";
        }
        if (format->height > 0) {
            out += " ht=\"";
            xml::appendDouble(out, double(format->height));
            out += '"';
        }
        if (format->customHeight)
            out += " customHeight=\"1\"";
        if (format->hidden)
            out += " hidden=\"1\"";
        if (format->outlineLevel) {
            out += " outlineLevel=\"";
            xml::appendInt(out, format->outlineLevel);
            out += '"';
        }
        if (format->collapsed)
            out += " collapsed=\"1\"";
    }
    const std::string_view bytes = m_sheet.m_cells.rowBytes(r);
    if (bytes.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    // The row number is formatted once and appended after each cell's column letters, e.g. column
    // 28 of row 5 gives "AB5".
    char rowDigits[16];
    const int rowLength = std::snprintf(rowDigits, sizeof rowDigits, "%d", r);
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    CellData c;
    while (p < end) {
        p = cellcodec::decode(p, c);
        // Grows the name cache up to this column.
        if (size_t(c.column) > m_columnNames.size()) {
            for (size_t i = m_columnNames.size() + 1; i <= size_t(c.column); ++i)
                m_columnNames.push_back(columnName(int(i)).toStdString());
        }
        out += "<c r=\"";
        out += m_columnNames[size_t(c.column) - 1];
        out.append(rowDigits, size_t(rowLength));
        out += '"';
        if (c.style) {
            out += " s=\"";
            xml::appendInt(out, c.style);
            out += '"';
        }
        switch (c.kind) {
        case CellKind::String:
        case CellKind::Rich:
            // A formula's text result is written in the cell as t="str"; a plain text becomes a
            // shared string index with t="s".
            out += c.hasFormula ? " t=\"str\"" : " t=\"s\"";
            break;
        case CellKind::True:
        case CellKind::False:
            out += " t=\"b\"";
            break;
        case CellKind::Error:
            out += " t=\"e\"";
            break;
        default:
            break;
        }
        // A blank without a formula still gets an element so its style is kept.
        if (c.kind == CellKind::Blank && !c.hasFormula) {
            out += "/>";
            continue;
        }
        out += '>';
        if (c.hasFormula) {
            // An array formula carries the range it covers in ref.
            if (c.isArray) {
                out += "<f t=\"array\" ref=\"";
                xml::appendEscaped(out, c.arrayRef, true);
                out += "\">";
            } else {
                out += "<f>";
            }
            xml::appendEscaped(out, c.formula);
            out += "</f>";
        }
        switch (c.kind) {
        case CellKind::Blank:
            break;
        case CellKind::Integer:
            out += "<v>";
            xml::appendInt(out, qint64(c.number));
            out += "</v>";
            break;
        case CellKind::Double:
            out += "<v>";
            xml::appendDouble(out, c.number);
            out += "</v>";
            break;
        case CellKind::True:
            out += "<v>1</v>";
            break;
        case CellKind::False:
            out += "<v>0</v>";
            break;
        case CellKind::Error:
            out += "<v>";
            xml::appendEscaped(out, c.text);
            out += "</v>";
            break;
        case CellKind::String:
        case CellKind::Rich:
            // Preservation only matters for inline formula text; shared texts get it in the table.
            out += c.hasFormula && xml::needsPreserve(c.text) ? "<v xml:space=\"preserve\">"
                                                              : "<v>";
            if (c.hasFormula) {
                xml::appendEscaped(out, c.text);
            } else {
                const bool rich = c.kind == CellKind::Rich;
                bool added = false;
                // added is not needed here. The index matches the table only if this sees the same
                // texts in the same order as forEachSharedText, formula cells skipped.
                xml::appendInt(
                    out, qint64(m_strings->number(rich ? c.richField : c.textField, rich, &added)));
            }
            out += "</v>";
            break;
        }
        out += "</c>";
    }
    out += "</row>";
}

bool XlsxPackage::Writer::SheetStream::next(std::string &out)
{
    if (m_stage == 0) {
        head(out);
        m_stage = 1;
    }
    const auto &formats = m_sheet.m_rowFormats;
    const int limit = m_sheet.m_cells.rowLimit();
    while (m_stage == 1 && out.size() < 65536) {
        // The next row that holds cells or has a format of its own.
        while (m_row < limit && m_sheet.m_cells.rowIsEmpty(m_row)
               && (m_format == formats.end() || m_format->first != m_row))
            ++m_row;
        // MaxRows plus one means no formats remain; the same stands in for the cells when m_row
        // reaches the limit.
        const int formatRow = m_format == formats.end() ? MaxRows + 1 : m_format->first;
        // The next row is the smaller of the next cell row and the next format row, so formatted
        // rows past the cells are still written. Example: limit 10 and a format on row 50 give r =
        // 50 after row 9.
        const int r = std::min(m_row < limit ? m_row : MaxRows + 1, formatRow);
        // Both cells and formats are used up.
        if (r > MaxRows) {
            m_stage = 2;
            break;
        }
        const Worksheet::RowFormat *format = nullptr;
        if (formatRow == r) {
            format = &m_format->second;
            ++m_format;
        }
        row(out, r, format);
        m_row = r + 1;
    }
    // The tail is appended in the same call as the last rows; false reports that this block is the
    // final one.
    if (m_stage == 2) {
        tail(out);
        m_stage = 3;
        return false;
    }
    return true;
}

// Runs the numbering once per sheet exactly as the streams will, recording each sheet's first
// number, the entry total and the reference count. Example: 3 new texts on sheet 1 give
// firstOfSheet [0] and entries 3, so sheet 2 starts at 3.
void XlsxPackage::Writer::countStrings()
{
    for (const auto &sheet : m_book.m_sheets) {
        const CellStore &cells = sheet->m_cells;
        m_cellStores.push_back(&cells);
        m_strings.firstOfSheet.push_back(m_strings.entries);
        StringNumbering numbering(m_strings.entries);
        for (int r = 1; r < cells.rowLimit(); ++r) {
            forEachSharedText(cells, r, [&](const char *field, bool rich) {
                bool added = false;
                numbering.number(field, rich, &added);
                ++m_strings.references;
            });
        }
        m_strings.entries = numbering.next();
    }
}

// A null source or a failed add throws; the source is freed here because a failed zip_file_add
// leaves it with the caller. Each part is deflated at CompressionLevel.
void XlsxPackage::Writer::addSource(const QString &name, zip_source_t *source)
{
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index
        = source ? zip_file_add(m_zip, utf8.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (source)
            zip_source_free(source);
        throw EWorkbookError(QStringLiteral("ブック「%1」を保存できません: %2")
                                 .arg(m_path, QString::fromLocal8Bit(zip_strerror(m_zip))));
    }
    zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, CompressionLevel);
}

void XlsxPackage::Writer::addBuffer(const QString &name, const QByteArray &data)
{
    addSource(name, zip_source_buffer(m_zip, data.constData(), zip_uint64_t(data.size()), 0));
}

// Stores the bytes in m_buffers first, so the buffer source points at data that outlives the call.
void XlsxPackage::Writer::addBuffer(const QString &name, QByteArray &&data)
{
    m_buffers.push_back(std::move(data));
    addBuffer(name, m_buffers.back());
}

// The error is initialised before the source exists, as the callback may set it.
void XlsxPackage::Writer::addStream(const QString &name, PartStream *stream)
{
    zip_error_init(&stream->error);
    addSource(name, zip_source_function(m_zip, streamCallback, stream));
}

// Marks a kept part and, through its relationships part, every kept internal target reachable from
// it. A target not among the kept parts is dropped; one already reached stops the recursion, so
// cycles end.
void XlsxPackage::Writer::reach(const QString &part, std::set<QString> &reached) const
{
    if (!m_book.m_kept.parts.count(part) || !reached.insert(part).second)
        return;
    const QString rels = relationshipsPart(part);
    auto it = m_book.m_kept.parts.find(rels);
    if (it == m_book.m_kept.parts.end())
        return;
    reached.insert(rels);
    for (const Relationship &rel : readRelationships(it->second.data, part)) {
        if (!rel.external)
            reach(rel.target, reached);
    }
}

// Builds workbook.xml from the kept root tag, or a default one, with generated elements placed
// among the kept ones by order number.
QByteArray XlsxPackage::Writer::workbookXml(const std::vector<QString> &sheetIds) const
{
    const Workbook::Kept &k = m_book.m_kept;
    QString relPrefix = QStringLiteral("r");
    QString root = k.rootTag.isEmpty() ? QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\">")
                                             .arg(QStringView(MainNs), QStringView(RelNs))
                                       : k.rootTag;
    static const QRegularExpression declared(QStringLiteral("xmlns:(\\w+)=\"([^\"]*)\""));
    bool haveRel = false;
    // Looks for the prefix the root binds to the relationships namespace: a root declaring xmlns:x
    // with that namespace gives the prefix x.
    for (auto m = declared.globalMatch(root); m.hasNext();) {
        const QRegularExpressionMatch d = m.next();
        if (d.captured(2) == QStringView(RelNs)) {
            relPrefix = d.captured(1);
            haveRel = true;
            break;
        }
    }
    if (!haveRel) {
        relPrefix = QStringLiteral("dvsr");
        // The declaration goes before the final character, the root tag's '>'.
        root.insert(root.size() - 1, QStringLiteral(" xmlns:dvsr=\"%1\"").arg(QStringView(RelNs)));
    }
    // Any formula on any sheet adds fullCalcOnLoad, so the cached results are computed again on
    // opening.
    bool formulas = false;
    for (const auto &s : m_book.m_sheets)
        formulas = formulas || s->m_formulaCells > 0;

    QString s = QString::fromLatin1(XmlHead) + root;
    auto kept = [&](int order) {
        for (const auto &[o, text] : k.elements) {
            if (o == order)
                s += text;
        }
    };
    // Orders 0 to 18: generated elements take orders 2, 4, 5, 8 and 9, and the kept elements of
    // each order follow them.
    for (int order = 0; order <= 18; ++order) {
        switch (order) {
        case 2:
            s += QStringLiteral("<workbookPr") + k.workbookPrAttributes
                 + (m_book.m_date1904 ? QStringLiteral(" date1904=\"1\"") : QString())
                 + QStringLiteral("/>");
            break;
        case 4:
            s += QStringLiteral("<bookViews><workbookView%1 activeTab=\"%2\"/>%3</bookViews>")
                     .arg(k.bookViewAttributes)
                     .arg(m_book.indexOf(*m_book.m_active))
                     .arg(k.otherBookViews);
            break;
        case 5:
            s += u"<sheets>";
            for (size_t i = 0; i < m_book.m_sheets.size(); ++i) {
                const Worksheet &sheet = *m_book.m_sheets[i];
                // Sheet ids follow the sheets' positions from 1; the r:id attribute uses the
                // prefix found above and the new relationship id.
                s += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\"%3 %4:id=\"%5\"/>")
                         .arg(xml::escaped(sheet.name(), true))
                         .arg(i + 1)
                         .arg(sheet.m_state.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" state=\"") + xml::escaped(sheet.m_state, true)
                                        + u'"')
                         .arg(relPrefix, sheetIds[i]);
            }
            s += u"</sheets>";
            break;
        case 8:
            if (!m_book.m_names.empty()) {
                s += u"<definedNames>";
                for (const Workbook::DefinedName &d : m_book.m_names) {
                    s += QStringLiteral("<definedName name=\"") + xml::escaped(d.name, true) + u'"';
                    if (d.sheet)
                        s += QStringLiteral(" localSheetId=\"%1\"").arg(m_book.indexOf(*d.sheet));
                    s += d.otherAttributes + u'>' + xml::escaped(d.text)
                         + QStringLiteral("</definedName>");
                }
                s += u"</definedNames>";
            }
            break;
        case 9:
            if (formulas || !k.calcPrAttributes.isEmpty())
                s += QStringLiteral("<calcPr") + k.calcPrAttributes
                     + (formulas ? QStringLiteral(" fullCalcOnLoad=\"1\"") : QString())
                     + QStringLiteral("/>");
            break;
        default:
            break;
        }
        kept(order);
    }
    s += closingTag(root);
    return s.toUtf8();
}

// Default types are chosen by extension and overrides by part name; QMap writes both sorted by
// key.
QByteArray XlsxPackage::Writer::contentTypes(const std::vector<QString> &sheetParts,
                                             bool sharedStrings,
                                             const std::set<QString> &keptParts) const
{
    const Workbook::Kept &k = m_book.m_kept;
    QMap<QString, QString> defaults;
    defaults.insert(QStringLiteral("rels"),
                    QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
    defaults.insert(QStringLiteral("xml"), QStringLiteral("application/xml"));
    QMap<QString, QString> overrides;
    overrides.insert(
        QStringLiteral("xl/workbook.xml"),
        m_macros ? QStringLiteral("application/vnd.ms-excel.sheet.macroEnabled.main+xml")
                 : QStringLiteral(
                     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"));
    for (const QString &part : sheetParts)
        overrides.insert(
            part, QStringLiteral(
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));
    overrides.insert(
        QStringLiteral("xl/styles.xml"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"));
    if (sharedStrings)
        overrides.insert(
            QStringLiteral("xl/sharedStrings.xml"),
            QStringLiteral(
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"));
    // A kept part with its own type gets an override; otherwise its extension, e.g. "png" from
    // "xl/media/image1.png", gets a default from the kept defaults or octet-stream.
    for (const QString &name : keptParts) {
        const Workbook::Part &part = k.parts.at(name);
        if (!part.contentType.isEmpty()) {
            overrides.insert(name, part.contentType);
            continue;
        }
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        // An extension that already has a default, such as rels or xml, keeps its first type.
        if (!defaults.contains(ext))
            defaults.insert(ext,
                            k.defaultTypes.value(ext, QStringLiteral("application/octet-stream")));
    }
    QString s
        = QString::fromLatin1(XmlHead)
          + QStringLiteral(
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        s += QStringLiteral("<Default Extension=\"%1\" ContentType=\"%2\"/>")
                 .arg(xml::escaped(it.key(), true), xml::escaped(it.value(), true));
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        s += QStringLiteral("<Override PartName=\"/%1\" ContentType=\"%2\"/>")
                 .arg(xml::escaped(it.key(), true), xml::escaped(it.value(), true));
    s += u"</Types>";
    return s.toUtf8();
}

void XlsxPackage::Writer::run()
{
    const Workbook::Kept &k = m_book.m_kept;
    const QString suffix = QFileInfo(m_path).suffix().toLower();
    // Without macros the vbaProject relationship is dropped from the workbook relationships, so
    // its part is not reached and not written.
    m_macros = k.macros && (suffix == u"xlsm" || suffix == u"xltm");
    auto keepRel = [&](const Relationship &rel) {
        return m_macros || typeName(rel.type) != u"vbaProject";
    };

    // The kept parts that something still refers to.
    std::set<QString> reached;
    for (const Relationship &rel : k.packageRelationships) {
        if (!rel.external)
            reach(rel.target, reached);
    }
    for (const Relationship &rel : k.relationships) {
        if (!rel.external && keepRel(rel))
            reach(rel.target, reached);
    }
    for (const auto &sheet : m_book.m_sheets) {
        for (const Relationship &rel : sheet->m_kept.relationships) {
            if (!rel.external)
                reach(rel.target, reached);
        }
    }

    std::vector<QString> sheetParts;
    // n keeps counting across sheets and skips names taken by reached kept parts: if sheet1.xml is
    // kept, sheets become sheet2.xml, sheet3.xml.
    for (size_t i = 0, n = 1; i < m_book.m_sheets.size(); ++i) {
        QString name;
        do
            name = QStringLiteral("xl/worksheets/sheet%1.xml").arg(n++);
        while (reached.count(name));
        sheetParts.push_back(name);
    }
    countStrings();
    // The table and its relationship are written only when some cell refers to it.
    const bool sharedStrings = m_strings.entries > 0;

    int error = 0;
    m_zip = zip_open(QFile::encodeName(m_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!m_zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw EWorkbookError(
            QStringLiteral("ブック「%1」を保存できません: %2").arg(m_path, reason));
    }
    try {
        addBuffer(QStringLiteral("[Content_Types].xml"),
                  contentTypes(sheetParts, sharedStrings, reached));

        std::vector<Relationship> rootRels;
        std::set<QString> ids;
        for (const Relationship &rel : k.packageRelationships) {
            ids.insert(rel.id);
            rootRels.push_back(rel);
        }
        // The workbook relationship goes first, with an id not used by the kept package
        // relationships.
        rootRels.insert(rootRels.begin(),
                        {newId(ids),
                         QString::fromUtf16(RelTypes) + QStringLiteral("officeDocument"),
                         QStringLiteral("xl/workbook.xml"), false});
        addBuffer(QStringLiteral("_rels/.rels"), writeRelationships(rootRels));

        std::vector<Relationship> bookRels;
        ids.clear();
        // Kept workbook relationships keep their ids; sheets, styles and the table get new ids
        // that avoid them.
        for (const Relationship &rel : k.relationships) {
            if (keepRel(rel)) {
                ids.insert(rel.id);
                bookRels.push_back(rel);
            }
        }
        std::vector<QString> sheetIds;
        for (const QString &part : sheetParts) {
            sheetIds.push_back(newId(ids));
            bookRels.push_back({sheetIds.back(),
                                QString::fromUtf16(RelTypes) + QStringLiteral("worksheet"), part,
                                false});
        }
        bookRels.push_back({newId(ids), QString::fromUtf16(RelTypes) + QStringLiteral("styles"),
                            QStringLiteral("xl/styles.xml"), false});
        if (sharedStrings)
            bookRels.push_back({newId(ids),
                                QString::fromUtf16(RelTypes) + QStringLiteral("sharedStrings"),
                                QStringLiteral("xl/sharedStrings.xml"), false});
        addBuffer(QStringLiteral("xl/workbook.xml"), workbookXml(sheetIds));
        addBuffer(QStringLiteral("xl/_rels/workbook.xml.rels"), writeRelationships(bookRels));
        addBuffer(QStringLiteral("xl/styles.xml"), m_book.m_styles.write());

        // The active sheet is the one written with tabSelected.
        for (size_t i = 0; i < m_book.m_sheets.size(); ++i) {
            const Worksheet &sheet = *m_book.m_sheets[i];
            m_streams.push_back(std::make_unique<SheetStream>(sheet, &sheet == m_book.m_active,
                                                              m_strings.firstOfSheet[i]));
            addStream(sheetParts[i], m_streams.back().get());
            if (!sheet.m_kept.relationships.empty())
                addBuffer(relationshipsPart(sheetParts[i]),
                          writeRelationships(sheet.m_kept.relationships));
        }
        if (sharedStrings) {
            m_streams.push_back(std::make_unique<SharedStringsStream>(m_cellStores, m_strings));
            addStream(QStringLiteral("xl/sharedStrings.xml"), m_streams.back().get());
        }
        // Kept parts are added by reference to the book's own data, which lives past zip_close.
        for (const QString &name : reached) {
            addBuffer(name, k.parts.at(name).data); // kept parts outlive the save
        }
    } catch (...) {
        // Discarding closes the archive without writing it; the error is then passed on.
        zip_discard(m_zip);
        throw;
    }
    // zip_close reads every source, so the streams generate and compress their parts here; a
    // failure discards the archive and throws.
    if (zip_close(m_zip) < 0) {
        const QString reason = QString::fromLocal8Bit(zip_strerror(m_zip));
        zip_discard(m_zip);
        throw EWorkbookError(
            QStringLiteral("ブック「%1」を保存できません: %2").arg(m_path, reason));
    }
}

void XlsxPackage::write(const Workbook &book, const QString &path)
{
    Writer writer(book, path);
    writer.run();
}

} // namespace excel
