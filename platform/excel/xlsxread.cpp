// Reading a workbook package into the model.
#include "platform/excel/formula.h"
#include "platform/excel/workbook.h"
#include "platform/excel/xlsxpackage.h"
#include "platform/excel/xmlutil.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

#include <set>

namespace excel {

using namespace package;

namespace {

// Positions of a worksheet's elements in the order the file format prescribes.
const char16_t *const SheetOrder[] = {u"sheetPr",
                                      u"dimension",
                                      u"sheetViews",
                                      u"sheetFormatPr",
                                      u"cols",
                                      u"sheetData",
                                      u"sheetCalcPr",
                                      u"sheetProtection",
                                      u"protectedRanges",
                                      u"scenarios",
                                      u"autoFilter",
                                      u"sortState",
                                      u"dataConsolidate",
                                      u"customSheetViews",
                                      u"mergeCells",
                                      u"phoneticPr",
                                      u"conditionalFormatting",
                                      u"dataValidations",
                                      u"hyperlinks",
                                      u"printOptions",
                                      u"pageMargins",
                                      u"pageSetup",
                                      u"headerFooter",
                                      u"rowBreaks",
                                      u"colBreaks",
                                      u"customProperties",
                                      u"cellWatches",
                                      u"ignoredErrors",
                                      u"smartTags",
                                      u"drawing",
                                      u"legacyDrawing",
                                      u"legacyDrawingHF",
                                      u"drawingHF",
                                      u"picture",
                                      u"oleObjects",
                                      u"controls",
                                      u"webPublishItems",
                                      u"tableParts",
                                      u"extLst"};

// Positions of the workbook part's elements in the order the file format prescribes.
// readWorkbookPart tags each kept element with its position here.
const char16_t *const BookOrder[] = {u"fileVersion",    u"fileSharing",
                                     u"workbookPr",     u"workbookProtection",
                                     u"bookViews",      u"sheets",
                                     u"functionGroups", u"externalReferences",
                                     u"definedNames",   u"calcPr",
                                     u"oleSize",        u"customWorkbookViews",
                                     u"pivotCaches",    u"smartTagPr",
                                     u"smartTagTypes",  u"webPublishing",
                                     u"fileRecoveryPr", u"webPublishObjects",
                                     u"extLst"};

// Returns the name's index in the table by linear search. For a name the table lacks it returns
// previous. So an unknown element right after "cols" (4) in a sheet is tagged 4 and stays behind
// it.
template<size_t N>
int orderOf(const char16_t *const (&table)[N], QStringView name, int previous)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == QStringView(table[i]))
            return int(i);
    }
    return previous; // an element the format does not name stays after the one before it
}

// One entry of a zip archive, read as a stream.
class ZipEntryDevice : public QIODevice
{
public:
    // Takes an entry already opened by zip_fopen_index and opens the device read-only at once, so
    // callers can read from it straight away.
    explicit ZipEntryDevice(zip_file_t *file)
        : m_file(file)
    {
        open(QIODevice::ReadOnly);
    }
    // The zip entry is closed with the device, so the device owns it for its whole life.
    ~ZipEntryDevice() override { zip_fclose(m_file); }
    // Entries are decompressed as a stream and cannot be sought.
    bool isSequential() const override { return true; }

protected:
    // Forwards to zip_fread. A negative libzip result becomes -1, QIODevice's read error, and 0
    // marks the end of the entry.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        return n < 0 ? -1 : n;
    }
    // Writing is refused; the device is only ever opened read-only.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
};

// A read-only view of a zip archive that indexes its entries by lower-cased name. This lets part
// names from relationships and content types match entries regardless of letter case.
class ZipArchive
{
public:
    explicit ZipArchive(const QString &path)
        : m_path(path)
    {
        int error = 0;
        // On failure libzip leaves its error code in error, which decides the message below.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!m_zip) {
            // A file that is not a zip archive, or whose structure is inconsistent, is reported as
            // not being an .xlsx workbook. Any other failure is reported with libzip's own message
            // text.
            if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)
                throw EWorkbookError(
                    QStringLiteral("「%1」は Excel ブック (.xlsx) の形式ではありません。")
                        .arg(path));
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const QString reason = QString::fromLocal8Bit(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            throw EWorkbookError(QStringLiteral("ブック「%1」を開けません: %2").arg(path, reason));
        }
        const zip_int64_t n = zip_get_num_entries(m_zip, 0);
        // Entries whose name libzip cannot give are skipped. ZIP_FL_ENC_GUESS lets libzip choose
        // the name encoding, and the result is taken as UTF-8. Among names that differ only in
        // case, the later entry replaces the earlier one in the index.
        for (zip_int64_t i = 0; i < n; ++i) {
            const char *name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            if (!name)
                continue;
            const QString part = QString::fromUtf8(name);
            m_names.append(part);
            m_index.insert(part.toLower(), i);
        }
    }
    // zip_discard closes the archive without writing anything back to the file.
    ~ZipArchive() { zip_discard(m_zip); }

    const QStringList &names() const { return m_names; }
    // Part names compare without regard to letter case.
    bool contains(const QString &name) const { return m_index.contains(name.toLower()); }
    // Returns an empty string when nothing matches; callers test for that to detect missing parts.
    QString nameOf(const QString &name) const
    {
        auto it = m_index.constFind(name.toLower());
        return it == m_index.constEnd() ? QString() : m_names[qsizetype(*it)];
    }

    // A missing entry, or one libzip cannot open, raises EWorkbookError naming the workbook and
    // the part. The returned device owns the open entry.
    std::unique_ptr<QIODevice> open(const QString &name) const
    {
        auto it = m_index.constFind(name.toLower());
        if (it == m_index.constEnd())
            throw EWorkbookError(
                QStringLiteral("ブック「%1」に「%2」がありません。").arg(m_path, name));
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(*it), 0);
        if (!file)
            throw EWorkbookError(
                QStringLiteral("ブック「%1」の「%2」を読み込めません: %3")
                    .arg(m_path, name, QString::fromLocal8Bit(zip_strerror(m_zip))));
        return std::make_unique<ZipEntryDevice>(file);
    }
    // Reads the whole entry into memory. It is used for content types, relationships and kept
    // parts, while the workbook, styles, shared strings and sheets are parsed from open's stream.
    QByteArray read(const QString &name) const
    {
        std::unique_ptr<QIODevice> device = open(name);
        QByteArray data = device->readAll();
        return data;
    }

private:
    QString m_path;
    zip_t *m_zip = nullptr;
    QStringList m_names;
    QHash<QString, zip_int64_t> m_index;
};

// One shared-string item. text is its plain text in UTF-8; rich is the item's XML in UTF-8 when it
// is more than a single leading text element.
struct SharedString
{
    std::string text;
    std::string rich; // empty for plain text
};

// A sheet as the workbook part lists it: its name, its visibility state as written, and the
// relationship id that leads to its part.
struct SheetEntry
{
    QString name;
    QString state;
    QString relationshipId;
};

} // namespace

// Reads one package into a workbook in a single run. Parts the model rebuilds are parsed and
// marked consumed; every other part is stored as raw bytes.
class XlsxPackage::Reader
{
public:
    // The archive is opened in the member initializer, so a missing or broken zip throws before
    // run is called.
    Reader(Workbook &book, const QString &path)
        : m_book(book)
        , m_path(path)
        , m_zip(path)
    {}
    void run();

private:
    // Turns a failed parse of a part into EWorkbookError carrying the reader's error text and line
    // number.
    [[noreturn]] void fail(const QString &part, const QXmlStreamReader &r) const
    {
        throw EWorkbookError(QStringLiteral("ブック「%1」の「%2」を読み込めません: %3 (%4 行目)")
                                 .arg(m_path, part, r.errorString())
                                 .arg(r.lineNumber()));
    }
    // Names are lower-cased so the final pass can compare them with archive names without regard
    // to case.
    void consume(const QString &part) { m_consumed.insert(part.toLower()); }
    void readContentTypes();
    void readWorkbookPart(const QString &part, std::vector<SheetEntry> &sheets, int &activeTab);
    void readSharedStrings(const QString &part);
    SharedString readStringItem(QXmlStreamReader &r);
    void readWorksheet(const QString &part, Worksheet &sheet);
    void readSheetViews(QXmlStreamReader &r, Worksheet &sheet);
    void readColumns(QXmlStreamReader &r, Worksheet &sheet);
    void readSheetData(QXmlStreamReader &r, Worksheet &sheet);

    Workbook &m_book;
    QString m_path;
    ZipArchive m_zip;
    // Keys are root-relative part names, as resolveTarget produces them from each Override's
    // PartName.
    QMap<QString, QString> m_overrides; // content type by part name
    std::vector<SharedString> m_strings;
    std::set<QString> m_consumed;                        // lower-case part names the model rebuilds
    // Defined names are held raw until all sheets are read, since only then can localSheetId be
    // mapped to a sheet. The first of each pair packs name, localSheetId and the other attributes,
    // joined by newlines.
    std::vector<std::pair<QString, QString>> m_rawNames; // name element attributes and text
};

// Default entries go to the workbook's kept default types, keyed by lower-cased extension;
// Override entries fill m_overrides. The part is marked consumed, so it is not stored as a raw
// part.
void XlsxPackage::Reader::readContentTypes()
{
    const QString part = QStringLiteral("[Content_Types].xml");
    consume(part);
    QXmlStreamReader r(m_zip.read(part));
    if (!r.readNextStartElement())
        fail(part, r);
    // Children of the root are read one level deep, and any element other than Default or Override
    // is skipped.
    while (r.readNextStartElement()) {
        const QXmlStreamAttributes a = r.attributes();
        if (r.name() == u"Default")
            m_book.m_kept.defaultTypes.insert(xml::attribute(a, u"Extension").toString().toLower(),
                                              xml::attribute(a, u"ContentType").toString());
        else if (r.name() == u"Override")
            m_overrides.insert(resolveTarget(QString(), xml::attribute(a, u"PartName").toString()),
                               xml::attribute(a, u"ContentType").toString());
        r.skipCurrentElement();
    }
    if (r.hasError())
        fail(part, r);
}

// Parses the workbook part. It keeps the root tag and unhandled elements, and records the 1904
// date flag, the first view's active tab, the sheet list and the raw defined names.
void XlsxPackage::Reader::readWorkbookPart(const QString &part, std::vector<SheetEntry> &sheets,
                                           int &activeTab)
{
    std::unique_ptr<QIODevice> device = m_zip.open(part);
    QXmlStreamReader r(device.get());
    if (!r.readNextStartElement())
        fail(part, r);
    Workbook::Kept &kept = m_book.m_kept;
    // The root tag is rebuilt from its qualified name, namespace declarations and attributes, so
    // prefixes and extra namespaces survive.
    kept.rootTag = u'<' + r.qualifiedName().toString()
                   + xml::namespacesText(r.namespaceDeclarations())
                   + xml::attributesText(r.attributes()) + u'>';
    int order = 0;
    bool firstView = true;
    while (r.readNextStartElement()) {
        const QStringView name = r.name();
        // order advances before the branches, so each kept element carries its place in BookOrder.
        order = orderOf(BookOrder, name, order);
        const QXmlStreamAttributes a = r.attributes();
        // date1904 is true for "1" or "true". It is removed from the kept attributes, as are
        // activeTab, firstSheet and fullCalcOnLoad below, so none of them travels with the kept
        // text.
        if (name == u"workbookPr") {
            const QStringView d = xml::attribute(a, u"date1904");
            m_book.m_date1904 = d == u"1" || d == u"true";
            kept.workbookPrAttributes = xml::attributesText(a, {u"date1904"});
            r.skipCurrentElement();
        } else if (name == u"bookViews") {
            while (r.readNextStartElement()) {
                // Only the first workbookView gives the active tab, and a missing or unreadable
                // activeTab reads as 0. Every later view is kept verbatim.
                if (firstView && r.name() == u"workbookView") {
                    firstView = false;
                    activeTab = xml::attribute(r.attributes(), u"activeTab").toInt();
                    kept.bookViewAttributes
                        = xml::attributesText(r.attributes(), {u"activeTab", u"firstSheet"});
                    r.skipCurrentElement();
                } else {
                    kept.otherBookViews += xml::captureElement(r);
                }
            }
        } else if (name == u"sheets") {
            // Each sheet element yields one entry, in file order. Its relationship id is looked up
            // later among the workbook's relationships.
            while (r.readNextStartElement()) {
                if (r.name() == u"sheet") {
                    const QXmlStreamAttributes s = r.attributes();
                    sheets.push_back({xml::attribute(s, u"name").toString(),
                                      xml::attribute(s, u"state").toString(),
                                      xml::relationshipId(s).toString()});
                }
                r.skipCurrentElement();
            }
        } else if (name == u"definedNames") {
            // readElementText takes the name's formula text and moves past the element. Children
            // other than definedName are skipped.
            while (r.readNextStartElement()) {
                if (r.name() == u"definedName") {
                    const QString attributes
                        = xml::attributesText(r.attributes(), {u"name", u"localSheetId"});
                    const QString nameText = xml::attribute(r.attributes(), u"name").toString();
                    const QString local
                        = xml::attribute(r.attributes(), u"localSheetId").toString();
                    const QString text = r.readElementText();
                    // Example: a name "Print_Area" local to the second sheet gives the head
                    // "Print_Area\n1\n" followed by its other attributes. Without localSheetId the
                    // middle field is empty.
                    m_rawNames.emplace_back(nameText + u'\n' + local + u'\n' + attributes, text);
                } else {
                    r.skipCurrentElement();
                }
            }
        } else if (name == u"calcPr") {
            kept.calcPrAttributes = xml::attributesText(a, {u"fullCalcOnLoad"});
            r.skipCurrentElement();
        } else {
            // Every element not handled above, unknown ones included, is captured as XML with its
            // position.
            kept.elements.emplace_back(order, xml::captureElement(r));
        }
    }
    if (r.hasError())
        fail(part, r);
}

SharedString XlsxPackage::Reader::readStringItem(QXmlStreamReader &r)
{
    // A plain item holds one "t"; any other item is kept as XML with its plain text beside.
    QString plain;
    QString rich;
    int children = 0;
    bool onlyText = true;
    while (r.readNextStartElement()) {
        ++children;
        // A "t" counts as plain only when it is the first child. Its text is also written into
        // rich as an escaped, space-preserving element, in case the item turns out to be rich.
        if (r.name() == u"t" && children == 1) {
            const QString t = r.readElementText();
            plain += t;
            rich += QStringLiteral("<t xml:space=\"preserve\">") + xml::escaped(t)
                    + QStringLiteral("</t>");
            continue;
        }
        onlyText = false;
        // Any other child makes the item rich. captureElement appends that child's XML to rich and
        // is handed plain so the child's text joins the plain text.
        rich += xml::captureElement(r, &plain);
    }
    SharedString s;
    xml::appendUtf8(s.text, xml::unescapeText(plain));
    // rich stays empty only when the item has no child, or a single child that is a "t". A run or
    // any second element makes it rich.
    if (!(onlyText && children <= 1))
        xml::appendUtf8(s.rich, rich);
    return s;
}

// Reads each "si" item into m_strings in order, so a cell's "s" value is an index into it.
void XlsxPackage::Reader::readSharedStrings(const QString &part)
{
    std::unique_ptr<QIODevice> device = m_zip.open(part);
    QXmlStreamReader r(device.get());
    if (!r.readNextStartElement())
        fail(part, r);
    const qint64 unique = xml::attribute(r.attributes(), u"uniqueCount").toLongLong();
    // The declared uniqueCount only pre-sizes the vector, and only below 2^24 entries, so a wrong
    // or huge count cannot force a large allocation up front. The items actually read decide the
    // size.
    if (unique > 0 && unique < (1 << 24))
        m_strings.reserve(size_t(unique));
    while (r.readNextStartElement()) {
        if (r.name() == u"si")
            m_strings.push_back(readStringItem(r));
        else
            r.skipCurrentElement();
    }
    if (r.hasError())
        fail(part, r);
}

// Only the first sheetView is parsed, and its attributes are kept without tabSelected. Its pane,
// selections and remaining children are captured separately, while later views go to otherViews
// whole.
void XlsxPackage::Reader::readSheetViews(QXmlStreamReader &r, Worksheet &sheet)
{
    Worksheet::Kept &kept = sheet.m_kept;
    bool first = true;
    while (r.readNextStartElement()) {
        if (!first || r.name() != u"sheetView") {
            kept.otherViews += xml::captureElement(r);
            continue;
        }
        first = false;
        kept.sheetViewAttributes = xml::attributesText(r.attributes(), {u"tabSelected"});
        bool firstSelection = true;
        while (r.readNextStartElement()) {
            if (r.name() == u"pane") {
                kept.pane = xml::captureElement(r);
            } else if (r.name() == u"selection") {
                // The first selection sets the active cell and the selection. Every selection, the
                // first included, is also kept as XML.
                if (firstSelection) {
                    firstSelection = false;
                    const QXmlStreamAttributes a = r.attributes();
                    int row, column;
                    // An activeCell that does not parse leaves the active cell as it was.
                    if (parseCellName(xml::attribute(a, u"activeCell"), &row, &column)) {
                        sheet.m_activeRow = row;
                        sheet.m_activeColumn = column;
                    }
                    CellRect rect;
                    const QStringView sqref = xml::attribute(a, u"sqref");
                    // sqref may list several ranges separated by spaces, and only the first is
                    // used: "B2:C4 E5" selects B2:C4. With no space, indexOf gives -1 and left
                    // keeps the whole text. If even that fails to parse, the selection is the
                    // active cell alone.
                    if (parseRangeName(sqref.left(sqref.indexOf(u' ')), &rect))
                        sheet.m_selection = rect;
                    else
                        sheet.m_selection = CellRect::cell(sheet.m_activeRow, sheet.m_activeColumn);
                }
                kept.selections += xml::captureElement(r);
            } else {
                kept.viewTail += xml::captureElement(r);
            }
        }
    }
}

// Each col element applies one format to every column from min to max.
void XlsxPackage::Reader::readColumns(QXmlStreamReader &r, Worksheet &sheet)
{
    while (r.readNextStartElement()) {
        if (r.name() != u"col") {
            r.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes a = r.attributes();
        auto flag = [&](QStringView n) {
            const QStringView v = xml::attribute(a, n);
            return v == u"1" || v == u"true";
        };
        Worksheet::ColumnFormat f;
        f.present = true;
        f.width = xml::attribute(a, u"width").toFloat();
        f.style = xml::attribute(a, u"style").toUInt();
        f.customWidth = flag(u"customWidth");
        f.hidden = flag(u"hidden");
        f.bestFit = flag(u"bestFit");
        f.collapsed = flag(u"collapsed");
        f.outlineLevel = quint8(xml::attribute(a, u"outlineLevel").toUInt());
        // min is raised to at least 1 and max capped at MaxColumns. A col whose max is below min
        // is ignored, and a missing max reads as 0. Example: min 2, max 4, width 12 sets entries 1
        // to 3 of m_columns.
        const int min = std::max(1, xml::attribute(a, u"min").toInt());
        const int max = std::min(MaxColumns, xml::attribute(a, u"max").toInt());
        if (max >= min) {
            // m_columns only grows, to the highest column listed. Gaps are filled with default
            // formats that are not marked present.
            if (sheet.m_columns.size() < size_t(max))
                sheet.m_columns.resize(size_t(max));
            for (int c = min; c <= max; ++c)
                sheet.m_columns[c - 1] = f;
        }
        r.skipCurrentElement();
    }
}

// Parses rows and cells into the sheet's cell store, resolving shared formulas and mapping each
// cell type to a CellKind.
void XlsxPackage::Reader::readSheetData(QXmlStreamReader &r, Worksheet &sheet)
{
    struct Master
    {
        int row, column;
        QString formula;
    };
    // Keyed by the si attribute. A master is a shared formula that carries text, and later cells
    // with an empty shared f of the same si are rebuilt from it.
    QHash<QString, Master> shared; // shared formulas by their index
    // Buffers reused across cells and rows. Each cell is encoded, into cells or straight into the
    // store, before text and rich are cleared for the next one.
    std::string cells, text, rich, formula, arrayRef;
    int nextRow = 1;
    auto flag = [](QStringView v) {
        return v == u"1" || v == u"true";
    };
    while (r.readNextStartElement()) {
        if (r.name() != u"row") {
            r.skipCurrentElement();
            continue;
        }
        QXmlStreamAttributes a = r.attributes();
        // A missing or out-of-range row number falls back to the row after the previous one.
        // Example: rows with r 3, none and 7 are placed at 3, 4 and 7.
        int row = xml::attribute(a, u"r").toInt();
        if (row < 1 || row > MaxRows)
            row = nextRow;
        nextRow = row + 1;
        Worksheet::RowFormat format;
        format.height = xml::attribute(a, u"ht").toFloat();
        format.customHeight = flag(xml::attribute(a, u"customHeight"));
        format.customFormat = flag(xml::attribute(a, u"customFormat"));
        // The row's s counts only when customFormat is set; otherwise the row has no style of its
        // own.
        format.style = format.customFormat ? xml::attribute(a, u"s").toUInt() : 0;
        format.hidden = flag(xml::attribute(a, u"hidden"));
        format.collapsed = flag(xml::attribute(a, u"collapsed"));
        format.outlineLevel = quint8(xml::attribute(a, u"outlineLevel").toUInt());
        // Only rows whose format differs from the default are stored, so rows that just hold cells
        // add no entry.
        if (!(format == Worksheet::RowFormat()))
            sheet.m_rowFormats[row] = format;

        cells.clear();
        // nextColumn places cells that have no usable reference. last is the highest column
        // encoded into cells, and direct records that this row has switched to writing cells one
        // by one.
        int nextColumn = 1;
        int last = 0;
        bool direct = false;
        while (r.readNextStartElement()) {
            if (r.name() != u"c") {
                r.skipCurrentElement();
                continue;
            }
            a = r.attributes();
            int cellRow = row, column = nextColumn;
            const QStringView ref = xml::attribute(a, u"r");
            // A reference that does not parse, or that names another row, is ignored, and the cell
            // takes the next column. Example: after C5, a cell in row 5 with no r goes to column
            // D.
            if (!ref.isEmpty() && (!parseCellName(ref, &cellRow, &column) || cellRow != row))
                column = nextColumn;
            nextColumn = column + 1;
            const QString type = xml::attribute(a, u"t").toString();
            CellData cell;
            cell.column = column;
            cell.style = xml::attribute(a, u"s").toUInt();
            // A style index the style table rejects is replaced by 0.
            if (!sheet.styles().isValid(cell.style))
                cell.style = 0;
            QString value;
            bool haveValue = false;
            SharedString inlineString;
            bool haveInline = false;
            while (r.readNextStartElement()) {
                const QStringView name = r.name();
                if (name == u"v") {
                    value = r.readElementText();
                    haveValue = true;
                } else if (name == u"is") {
                    inlineString = readStringItem(r);
                    haveInline = true;
                } else if (name == u"f") {
                    const QXmlStreamAttributes fa = r.attributes();
                    const QString kind = xml::attribute(fa, u"t").toString();
                    const QString si = xml::attribute(fa, u"si").toString();
                    const QString fref = xml::attribute(fa, u"ref").toString();
                    QString f = r.readElementText();
                    // A shared formula with text becomes the master for its si; one without text
                    // is rebuilt from the master, shifted by its offset. Example: a master at row
                    // 2, column 3 and a cell at row 5, column 4 give a shift of 3 rows and 1
                    // column. With no known master, the empty text leaves the cell without a
                    // formula.
                    if (kind == u"shared") {
                        if (!f.isEmpty()) {
                            shared.insert(si, {row, column, f});
                        } else if (auto m = shared.constFind(si); m != shared.constEnd()) {
                            FormulaEdit shift;
                            shift.rows = row - m->row;
                            shift.columns = column - m->column;
                            f = editFormula(m->formula, shift);
                        }
                    }
                    // Data-table formulas and empty formulas are not stored, so the cell keeps
                    // only its value.
                    if (kind != u"dataTable" && !f.isEmpty()) {
                        formula.clear();
                        xml::appendUtf8(formula, f);
                        cell.formula = formula;
                        cell.hasFormula = true;
                        // An array formula also keeps its ref attribute.
                        if (kind == u"array") {
                            arrayRef.clear();
                            xml::appendUtf8(arrayRef, fref);
                            cell.arrayRef = arrayRef;
                            cell.isArray = true;
                        }
                    }
                } else {
                    r.skipCurrentElement();
                }
            }
            text.clear();
            rich.clear();
            // An inline string counts only when the type is inlineStr and an "is" element was
            // read. Rich text makes the kind Rich.
            if (type == u"inlineStr" && haveInline) {
                text = inlineString.text;
                rich = inlineString.rich;
                cell.kind = rich.empty() ? CellKind::String : CellKind::Rich;
            } else if (haveValue) {
                if (type == u"s") {
                    // A shared-string index outside the table leaves text and rich empty, so the
                    // cell becomes an empty String instead of failing.
                    const qsizetype index = value.toLongLong();
                    if (index >= 0 && size_t(index) < m_strings.size()) {
                        text = m_strings[size_t(index)].text;
                        rich = m_strings[size_t(index)].rich;
                    }
                    cell.kind = rich.empty() ? CellKind::String : CellKind::Rich;
                } else if (type == u"str") {
                    xml::appendUtf8(text, xml::unescapeText(value));
                    cell.kind = CellKind::String;
                } else if (type == u"b") {
                    // A boolean value of "1" or "true", after trimming, is True; anything else,
                    // "0" included, is False.
                    cell.kind = flag(value.trimmed()) ? CellKind::True : CellKind::False;
                } else if (type == u"e") {
                    xml::appendUtf8(text, value);
                    cell.kind = CellKind::Error;
                } else if (type == u"d") {
                    // An ISO date, with optional milliseconds, becomes a serial number in the
                    // workbook's date system. It gets a date style, or a date-time style when the
                    // time of day is not midnight. A value that does not parse, or for which
                    // serialOfDate gives no value, is kept as its text.
                    const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
                    std::optional<double> serial;
                    if (dt.isValid())
                        serial = serialOfDate(dt.date(), dt.time().msecsSinceStartOfDay(),
                                              m_book.m_date1904);
                    if (serial) {
                        cell.kind = CellKind::Double;
                        cell.number = *serial;
                        cell.style = sheet.dateStyle(cell.style, dt.time().msecsSinceStartOfDay()
                                                                     ? DateKind::DateTime
                                                                     : DateKind::Date);
                    } else {
                        xml::appendUtf8(text, value);
                        cell.kind = CellKind::String;
                    }
                } else {
                    bool ok = false;
                    cell.number = value.trimmed().toDouble(&ok);
                    // Cells of any other type are read as numbers, and a value that does not parse
                    // leaves the cell Blank.
                    cell.kind = ok ? CellKind::Double : CellKind::Blank;
                }
            }
            cell.text = text;
            cell.rich = rich;
            // A cell with no value, no formula and style 0 carries nothing and is dropped. A blank
            // cell with a style is kept for its format.
            if (cell.kind == CellKind::Blank && !cell.hasFormula && cell.style == 0)
                continue;
            sheet.m_formulaCells += cell.hasFormula;
            // Cells in rising column order are appended to the row buffer. The first cell always
            // qualifies, since last starts at 0.
            if (!direct && column > last) {
                cellcodec::encode(cells, cell);
                last = column;
                continue;
            }
            // Out of column order: put the row in place so far, then each cell on its own.
            if (!direct) {
                // Example: cells at columns 1, 3, 2. Columns 1 and 3 are written as the row;
                // column 2 then arrives out of order, and from then on each cell replaces only its
                // own column.
                sheet.m_cells.replace(row, 1, MaxColumns, cells, last);
                direct = true;
            }
            std::string one;
            cellcodec::encode(one, cell);
            sheet.m_cells.replace(row, column, column, one, column);
        }
        // A row that stayed in order is written with one replace over columns 1 to MaxColumns. A
        // row whose cells were all dropped writes nothing.
        if (!direct && !cells.empty())
            sheet.m_cells.replace(row, 1, MaxColumns, cells, last);
    }
}

// Reads one worksheet part into the sheet. Root tag, views, default sizes, columns, cells and
// merges are parsed, and every other element is kept with its position in SheetOrder.
void XlsxPackage::Reader::readWorksheet(const QString &part, Worksheet &sheet)
{
    std::unique_ptr<QIODevice> device = m_zip.open(part);
    QXmlStreamReader r(device.get());
    if (!r.readNextStartElement())
        fail(part, r);
    Worksheet::Kept &kept = sheet.m_kept;
    QString attributes;
    // Attributes are copied one at a time so that uid is left out of the kept root tag.
    for (const QXmlStreamAttribute &a : r.attributes()) {
        if (a.name() != u"uid") // revision ids, unique per sheet
        {
            QXmlStreamAttributes one;
            one.append(a);
            attributes += xml::attributesText(one);
        }
    }
    kept.rootTag = u'<' + r.qualifiedName().toString()
                   + xml::namespacesText(r.namespaceDeclarations()) + attributes + u'>';
    // Kept fields are reset before reading. The default row height starts at 15 and stays there
    // when sheetFormatPr gives none.
    kept.elements.clear();
    kept.sheetFormatAttributes.clear();
    kept.defaultRowHeight = 15;
    int order = 0;
    while (r.readNextStartElement()) {
        const QStringView name = r.name();
        order = orderOf(SheetOrder, name, order);
        // The dimension element is dropped rather than kept.
        if (name == u"dimension") {
            r.skipCurrentElement();
        } else if (name == u"sheetViews") {
            readSheetViews(r, sheet);
        } else if (name == u"sheetFormatPr") {
            const QXmlStreamAttributes a = r.attributes();
            kept.sheetFormatAttributes = xml::attributesText(a);
            // All sheetFormatPr attributes are kept as text. defaultColWidth reads 0 when absent,
            // while baseColWidth and defaultRowHeight change only when present.
            kept.defaultColumnWidth = xml::attribute(a, u"defaultColWidth").toDouble();
            if (const QStringView base = xml::attribute(a, u"baseColWidth"); !base.isEmpty())
                kept.baseColumnWidth = base.toDouble();
            if (const QStringView height = xml::attribute(a, u"defaultRowHeight");
                !height.isEmpty())
                kept.defaultRowHeight = height.toDouble();
            r.skipCurrentElement();
        } else if (name == u"cols") {
            readColumns(r, sheet);
        } else if (name == u"sheetData") {
            readSheetData(r, sheet);
        } else if (name == u"mergeCells") {
            // Only merge references that parse and span more than one cell are kept; a single-cell
            // merge is ignored.
            while (r.readNextStartElement()) {
                CellRect rect;
                if (r.name() == u"mergeCell"
                    && parseRangeName(xml::attribute(r.attributes(), u"ref"), &rect)
                    && (rect.rowCount() > 1 || rect.columnCount() > 1))
                    sheet.m_merges.push_back(rect);
                r.skipCurrentElement();
            }
        } else {
            // Every other element is captured as XML with its place in SheetOrder.
            kept.elements.emplace_back(order, xml::captureElement(r));
        }
    }
    if (r.hasError())
        fail(part, r);
}

// Reads in a fixed order: content types, root relationships, the workbook's relationships and the
// workbook part itself. Then come styles and shared strings, each sheet, defined names, and last
// every part not consumed on the way.
void XlsxPackage::Reader::run()
{
    readContentTypes();
    const QString rootRels = QStringLiteral("_rels/.rels");
    consume(rootRels);
    QString bookPart;
    // Root relationships resolve against the package root. An internal officeDocument relationship
    // names the workbook part, taken with its name as stored in the archive.
    for (const Relationship &rel : readRelationships(m_zip.read(rootRels), QString())) {
        const QStringView type = typeName(rel.type);
        if (type == u"officeDocument" && !rel.external) {
            bookPart = m_zip.nameOf(rel.target);
        } else if (type == u"extended-properties") {
            consume(rel.target); // names the old sheets; not written back
        } else {
            // All remaining root relationships are kept, external ones included.
            m_book.m_kept.packageRelationships.push_back(rel);
        }
    }
    // Without a workbook part, the file is rejected as not being an .xlsx workbook.
    if (bookPart.isEmpty())
        throw EWorkbookError(
            QStringLiteral("「%1」は Excel ブック (.xlsx) の形式ではありません。").arg(m_path));
    consume(bookPart);
    // A macro-enabled workbook is recognised by its workbook part's override content type,
    // compared without regard to case. A part without an override reads as not macro-enabled.
    m_book.m_kept.macros
        = m_overrides.value(bookPart).contains(u"macroEnabled", Qt::CaseInsensitive);

    // The workbook's relationships are optional. Without them bookRels stays empty, and any listed
    // sheet then fails to be found below.
    std::vector<Relationship> bookRels;
    const QString bookRelsPart = relationshipsPart(bookPart);
    if (m_zip.contains(bookRelsPart)) {
        consume(bookRelsPart);
        bookRels = readRelationships(m_zip.read(m_zip.nameOf(bookRelsPart)), bookPart);
    }
    std::vector<SheetEntry> sheets;
    int activeTab = 0;
    // The workbook part is parsed before its related parts, so the sheet list and active tab are
    // ready for the sheet loop.
    readWorkbookPart(bookPart, sheets, activeTab);

    // byId holds every workbook relationship, external ones included, so a sheet that points at an
    // external target is found and then rejected.
    QMap<QString, Relationship> byId;
    for (const Relationship &rel : bookRels) {
        byId.insert(rel.id, rel);
        const QStringView type = typeName(rel.type);
        if (rel.external) {
            m_book.m_kept.relationships.push_back(rel);
            continue;
        }
        const QString target = m_zip.nameOf(rel.target);
        // Styles and shared strings are read here, before the sheet loop, because readSheetData
        // checks each cell's style index and looks shared strings up by index. A styles or
        // shared-strings relationship whose target is missing from the archive falls through and
        // is kept like any other.
        if (type == u"styles" && !target.isEmpty()) {
            consume(target);
            std::unique_ptr<QIODevice> device = m_zip.open(target);
            QXmlStreamReader r(device.get());
            if (!r.readNextStartElement())
                fail(target, r);
            m_book.m_styles.read(r);
        } else if (type == u"sharedStrings" && !target.isEmpty()) {
            consume(target);
            readSharedStrings(target);
        } else if (type == u"calcChain") {
            consume(rel.target); // rebuilt by the reader's Excel
        } else if (type != u"worksheet" && type != u"chartsheet" && type != u"dialogsheet"
                   && type != u"xlMacrosheet" && type != u"xlIntlMacrosheet") {
            m_book.m_kept.relationships.push_back(rel);
        }
    }

    // Each listed sheet must lead through its relationship id to an internal worksheet part
    // present in the archive. A chart sheet, dialog sheet or macro sheet fails the whole read.
    for (const SheetEntry &entry : sheets) {
        auto it = byId.constFind(entry.relationshipId);
        if (it == byId.constEnd() || it->external)
            throw EWorkbookError(QStringLiteral("ブック「%1」のシート「%2」が見つかりません。")
                                     .arg(m_path, entry.name));
        if (typeName(it->type) != u"worksheet")
            throw EWorkbookError(
                QStringLiteral("ブック「%1」のシート「%2」はワークシートではありません。"
                               "グラフシートやマクロシートを含むブックには対応していません。")
                    .arg(m_path, entry.name));
        const QString part = m_zip.nameOf(it->target);
        if (part.isEmpty())
            throw EWorkbookError(QStringLiteral("ブック「%1」のシート「%2」が見つかりません。")
                                     .arg(m_path, entry.name));
        consume(part);
        // Sheets are appended in workbook order, so a sheet's place in m_sheets matches the
        // localSheetId values its names use.
        auto sheet = std::unique_ptr<Worksheet>(new Worksheet(m_book, entry.name));
        // A "visible" state is stored as empty, the same as no state.
        sheet->m_state = entry.state == u"visible" ? QString() : entry.state;
        readWorksheet(part, *sheet);
        // The sheet's own relationships, if any, are kept whole, with targets resolved against the
        // sheet part.
        const QString rels = relationshipsPart(part);
        if (m_zip.contains(rels)) {
            consume(rels);
            sheet->m_kept.relationships = readRelationships(m_zip.read(m_zip.nameOf(rels)), part);
        }
        m_book.m_sheets.push_back(std::move(sheet));
    }
    if (m_book.m_sheets.empty())
        throw EWorkbookError(
            QStringLiteral("ブック「%1」にワークシートがありません。").arg(m_path));
    // The check above ensures at least one sheet, so the clamp is well formed. With 3 sheets, a
    // stored 5 becomes 2 and -1 becomes 0.
    activeTab = std::clamp(activeTab, 0, int(m_book.m_sheets.size()) - 1);
    m_book.m_active = m_book.m_sheets[size_t(activeTab)].get();

    // Defined names are resolved now that all sheets exist; each head is split back into name,
    // localSheetId and other attributes.
    for (const auto &[head, text] : m_rawNames) {
        const QStringList fields = head.split(u'\n');
        Workbook::DefinedName d;
        d.name = fields.value(0);
        bool local = false;
        // An empty or non-numeric localSheetId fails toInt and makes the name global to the
        // workbook.
        const int index = fields.value(1).toInt(&local);
        if (local) {
            if (index < 0 || size_t(index) >= m_book.m_sheets.size())
                continue; // a name of a sheet the workbook does not have
            d.sheet = m_book.m_sheets[size_t(index)].get();
        }
        d.otherAttributes = fields.value(2);
        d.text = text;
        m_book.m_names.push_back(d);
    }

    // Every other part is kept as it is.
    for (const QString &name : m_zip.names()) {
        // Directory entries and consumed parts are skipped. Every other entry is stored raw under
        // its archive name with its override content type, which is empty when only a Default
        // covers it.
        if (name.endsWith(u'/') || m_consumed.count(name.toLower()))
            continue;
        Workbook::Part part;
        part.data = m_zip.read(name);
        part.contentType = m_overrides.value(name);
        m_book.m_kept.parts.emplace(name, std::move(part));
    }
}

// Rejects a path that is not an existing regular file. The workbook's sheets are cleared before
// reading, since run appends the sheets it reads.
void XlsxPackage::read(Workbook &book, const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw EWorkbookError(QStringLiteral("ブック「%1」が見つかりません。").arg(path));
    book.m_sheets.clear();
    Reader reader(book, path);
    reader.run();
}

} // namespace excel
