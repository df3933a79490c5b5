/*
 * Holds a workbook's style sheet part. Cell formats (xf entries) and custom number formats are
 * parsed into structures the workbook edits, while every other section is kept as raw XML text and
 * written back in the order read. Cell formats are deduplicated by their serialized text through
 * m_xfIndex, so asking for an existing combination returns its index. Number format codes map to
 * ids through the custom table and the built-in list. dateKind classifies a cell format as date,
 * time, date-time or none and caches the answer per index. read replaces all this state, and write
 * rebuilds the part from it.
 */
#include "platform/excel/styletable.h"

#include "platform/excel/excelerror.h"
#include "platform/excel/xmlutil.h"

namespace excel {

namespace {

const char16_t MainNamespace[] = u"http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The built-in number formats (ids below 164) that carry a fixed code.
struct BuiltinFormat
{
    quint32 id;
    const char16_t *code;
    DateKind kind;
};

// Searched linearly by id or by code. Ids absent here fall through to localeFormatKind, or read as
// General in formatCode.
const BuiltinFormat Builtins[] = {
    {0, u"General", DateKind::None},
    {1, u"0", DateKind::None},
    {2, u"0.00", DateKind::None},
    {3, u"#,##0", DateKind::None},
    {4, u"#,##0.00", DateKind::None},
    {9, u"0%", DateKind::None},
    {10, u"0.00%", DateKind::None},
    {11, u"0.00E+00", DateKind::None},
    {12, u"# ?/?", DateKind::None},
    {13, u"# ?\?/??", DateKind::None},
    {14, u"mm-dd-yy", DateKind::Date},
    {15, u"d-mmm-yy", DateKind::Date},
    {16, u"d-mmm", DateKind::Date},
    {17, u"mmm-yy", DateKind::Date},
    {18, u"h:mm AM/PM", DateKind::Time},
    {19, u"h:mm:ss AM/PM", DateKind::Time},
    {20, u"h:mm", DateKind::Time},
    {21, u"h:mm:ss", DateKind::Time},
    {22, u"m/d/yy h:mm", DateKind::DateTime},
    {37, u"#,##0 ;(#,##0)", DateKind::None},
    {38, u"#,##0 ;[Red](#,##0)", DateKind::None},
    {39, u"#,##0.00;(#,##0.00)", DateKind::None},
    {40, u"#,##0.00;[Red](#,##0.00)", DateKind::None},
    {45, u"mm:ss", DateKind::Time},
    {46, u"[h]:mm:ss", DateKind::Time},
    {47, u"mmss.0", DateKind::Time},
    {48, u"##0.0E+0", DateKind::None},
    {49, u"@", DateKind::None},
};

// Ids whose code depends on the language of the reader's Excel: the Japanese dates, eras and
// times.
DateKind localeFormatKind(quint32 id)
{
    if ((id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return DateKind::Date;
    if (id == 32 || id == 33)
        return DateKind::Time;
    return DateKind::None;
}

const BuiltinFormat *builtin(quint32 id)
{
    for (const BuiltinFormat &b : Builtins) {
        if (b.id == id)
            return &b;
    }
    return nullptr;
}

} // namespace

DateKind dateKindOfFormat(QStringView code)
{
    // Only the first section is scanned for date and time letters; quoted text, escaped
    // characters, bracketed parts and exponents are skipped. Examples: "yyyy/mm/dd" is Date.
    // "h:mm" is Time because of the "h". "0.00E+00" is None, since "E+" is an exponent. "[Red]0.0"
    // is None because the bracket starts with "r". "[h]:mm" is Time.
    if (code.compare(u"General", Qt::CaseInsensitive) == 0 || code == u"@")
        return DateKind::None;
    bool date = false, month = false, time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t u = code[i].toLower().unicode();
        if (u == u';')
            break; // the first section decides
        if (u == u'"') {
            const qsizetype e = code.indexOf(u'"', i + 1);
            // An unterminated quote ends the scan.
            i = e < 0 ? code.size() : e;
        } else if (u == u'\\' || u == u'_' || u == u'*') {
            // The next character is consumed as well, so "\d" is a literal letter and not a day.
            ++i; // an escaped, spaced or repeated character
        } else if (u == u'[') {
            const qsizetype e = code.indexOf(u']', i + 1);
            const QStringView inner = code.mid(i + 1, (e < 0 ? code.size() : e) - i - 1);
            if (!inner.isEmpty()) {
                const char16_t f = inner[0].toLower().unicode();
                if (f == u'h' || f == u'm' || f == u's')
                    time = true; // elapsed time [h], [mm], [ss]
            }
            i = e < 0 ? code.size() : e;
        } else if (u == u'e' && i + 1 < code.size()
                   && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
            ++i; // an exponent
        } else if (u == u'y' || u == u'd' || u == u'g' || u == u'e') {
            date = true;
        } else if (u == u'm') {
            month = true;
        } else if (u == u'h' || u == u's') {
            time = true;
        } else if (u == u'a'
                   && (code.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0
                       || code.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0)) {
            time = true;
            i += 2;
        }
    }
    // An "m" beside hours or seconds counts minutes: "h:mm" and "mm:ss" are times.
    if (time)
        return date ? DateKind::DateTime : DateKind::Time;
    return date || month ? DateKind::Date : DateKind::None;
}

StyleTable::StyleTable()
{
    // A new workbook gets a minimal style sheet: one font, two fills, one border, one cell style
    // format and one cell style. The cellXfs entry is left empty because write generates that
    // section from m_xfs.
    m_rootTag = QStringLiteral("<styleSheet xmlns=\"%1\">").arg(QStringView(MainNamespace));
    m_sections = {
        {QStringLiteral("fonts"),
         QStringLiteral("<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"游ゴシック\"/>"
                        "<family val=\"3\"/><charset val=\"128\"/></font></fonts>")},
        {QStringLiteral("fills"),
         QStringLiteral("<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                        "<fill><patternFill patternType=\"gray125\"/></fill></fills>")},
        {QStringLiteral("borders"),
         QStringLiteral("<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
                        "</border></borders>")},
        {QStringLiteral("cellStyleXfs"),
         QStringLiteral("<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                        "borderId=\"0\"/></cellStyleXfs>")},
        {QStringLiteral("cellXfs"), QString()},
        {QStringLiteral("cellStyles"),
         QStringLiteral("<cellStyles count=\"1\"><cellStyle name=\"標準\" xfId=\"0\" "
                        "builtinId=\"0\"/></cellStyles>")},
    };
    // Index 0 is the default cell format; withNumberFormat falls back to it for an index out of
    // range.
    addXf(Xf());
}

void StyleTable::read(QXmlStreamReader &r)
{
    // The root's own tag, with its namespace declarations and attributes, is kept so that write
    // reproduces it.
    m_rootTag = u'<' + r.qualifiedName().toString() + xml::namespacesText(r.namespaceDeclarations())
                + xml::attributesText(r.attributes()) + u'>';
    m_sections.clear();
    m_xfs.clear();
    m_xfIndex.clear();
    m_formats.clear();
    // The date-kind cache is indexed by xf, so it is cleared together with the formats.
    m_dateKinds.clear();
    bool haveXfs = false;
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        // numFmts is not kept as a raw section. write regenerates it from m_formats directly after
        // the root tag.
        if (name == u"numFmts") {
            while (r.readNextStartElement()) {
                if (r.name() == u"numFmt") {
                    const quint32 id = xml::attribute(r.attributes(), u"numFmtId").toUInt();
                    m_formats.insert(id, xml::attribute(r.attributes(), u"formatCode").toString());
                }
                r.skipCurrentElement();
            }
        } else if (name == u"cellXfs") {
            haveXfs = true;
            // An empty placeholder marks where cellXfs sits among the kept sections.
            m_sections.emplace_back(name, QString());
            while (r.readNextStartElement()) {
                if (r.name() != u"xf") {
                    r.skipCurrentElement();
                    continue;
                }
                Xf xf;
                const QXmlStreamAttributes a = r.attributes();
                xf.numFmtId = xml::attribute(a, u"numFmtId").toUInt();
                xf.fontId = xml::attribute(a, u"fontId").toUInt();
                xf.fillId = xml::attribute(a, u"fillId").toUInt();
                xf.borderId = xml::attribute(a, u"borderId").toUInt();
                xf.xfId = xml::attribute(a, u"xfId").toUInt();
                const QStringView apply = xml::attribute(a, u"applyNumberFormat");
                xf.applyNumberFormat = apply == u"1" || apply == u"true";
                xf.otherAttributes
                    = xml::attributesText(a, {u"numFmtId", u"fontId", u"fillId", u"borderId",
                                              u"xfId", u"applyNumberFormat"});
                while (r.readNextStartElement())
                    xf.children += xml::captureElement(r);
                // Every cell format keeps its own index, equal ones included, so that the
                // cells of the template keep the indexes they were read with.
                const quint32 index = quint32(m_xfs.size());
                m_xfs.push_back(xf);
                // For equal entries the map ends up pointing at the last one read, and addXf
                // reuses that index.
                m_xfIndex.insert(xfText(xf), index);
            }
        } else {
            // Any other section, known or not, is kept verbatim.
            m_sections.emplace_back(name, xml::captureElement(r));
        }
    }
    // The exception leaves the table partly filled.
    if (r.hasError())
        throw EWorkbookError(QStringLiteral("スタイルを読み込めません: %1").arg(r.errorString()));
    if (!haveXfs) {
        // A style sheet without cell formats: add the section in its place.
        static const char16_t *before[]
            = {u"cellStyles", u"dxfs", u"tableStyles", u"colors", u"extLst"};
        // The section goes before the first of these names that is present, or at the end when
        // none is.
        auto at = m_sections.end();
        for (auto it = m_sections.begin(); it != m_sections.end() && at == m_sections.end(); ++it) {
            for (const char16_t *b : before) {
                if (it->first == QStringView(b))
                    at = it;
            }
        }
        m_sections.insert(at, {QStringLiteral("cellXfs"), QString()});
    }
    // Index 0 exists even when the part declared no xf entries.
    if (m_xfs.empty())
        addXf(Xf());
}

QString StyleTable::xfText(const Xf &xf) const
{
    // The serialized text doubles as the deduplication key. Two formats are equal only if every
    // attribute and every child matches as text, including the order of otherAttributes.
    QString s = QStringLiteral(
                    "<xf numFmtId=\"%1\" fontId=\"%2\" fillId=\"%3\" borderId=\"%4\" xfId=\"%5\"")
                    .arg(xf.numFmtId)
                    .arg(xf.fontId)
                    .arg(xf.fillId)
                    .arg(xf.borderId)
                    .arg(xf.xfId);
    if (xf.applyNumberFormat)
        s += QStringLiteral(" applyNumberFormat=\"1\"");
    s += xf.otherAttributes;
    if (xf.children.isEmpty())
        return s + QStringLiteral("/>");
    return s + u'>' + xf.children + QStringLiteral("</xf>");
}

quint32 StyleTable::addXf(const Xf &xf)
{
    const QString key = xfText(xf);
    // Entries are only appended, so an index handed out never changes meaning.
    auto it = m_xfIndex.constFind(key);
    if (it != m_xfIndex.constEnd())
        return *it;
    const quint32 index = quint32(m_xfs.size());
    m_xfs.push_back(xf);
    m_xfIndex.insert(key, index);
    return index;
}

QByteArray StyleTable::write() const
{
    // The order is: root tag, the generated numFmts, then the kept sections in order, with cellXfs
    // expanded from m_xfs.
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    s += m_rootTag;
    if (!m_formats.isEmpty()) {
        s += QStringLiteral("<numFmts count=\"%1\">").arg(m_formats.size());
        for (auto it = m_formats.cbegin(); it != m_formats.cend(); ++it)
            s += QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"%2\"/>")
                     .arg(it.key())
                     .arg(xml::escaped(it.value(), true));
        s += u"</numFmts>";
    }
    for (const auto &[name, text] : m_sections) {
        if (name != u"cellXfs") {
            s += text;
            continue;
        }
        s += QStringLiteral("<cellXfs count=\"%1\">").arg(m_xfs.size());
        for (const Xf &xf : m_xfs)
            s += xfText(xf);
        s += u"</cellXfs>";
    }
    const qsizetype space = m_rootTag.indexOf(u' ');
    const qsizetype close = m_rootTag.indexOf(u'>');
    // The closing tag uses the text between "<" and the first space, or up to ">" when no space
    // comes first; "<x:styleSheet xmlns:x=...>" closes with "</x:styleSheet>".
    s += QStringLiteral("</") + m_rootTag.mid(1, (space > 0 && space < close ? space : close) - 1)
         + u'>';
    return s.toUtf8();
}

QString StyleTable::formatCode(quint32 id) const
{
    // A custom code overrides a built-in with the same id. Unknown ids, the language-dependent
    // ones included, read as General.
    if (auto it = m_formats.constFind(id); it != m_formats.constEnd())
        return *it;
    if (const BuiltinFormat *b = builtin(id))
        return QString::fromUtf16(b->code);
    return QStringLiteral("General");
}

int StyleTable::formatId(const QString &code)
{
    // Codes match exactly and case-sensitively against custom codes first, then built-ins.
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0)
        return 0;
    for (auto it = m_formats.cbegin(); it != m_formats.cend(); ++it) {
        if (it.value() == code)
            return int(it.key());
    }
    for (const BuiltinFormat &b : Builtins) {
        if (code == QStringView(b.code))
            return int(b.id);
    }
    // A new code gets one past the highest custom id, but never below 164; with customs at 164 and
    // 170 the next is 171. The insertion changes what write produces.
    quint32 id = 164;
    if (!m_formats.isEmpty())
        id = std::max<quint32>(id, m_formats.lastKey() + 1);
    m_formats.insert(id, code);
    return int(id);
}

QString StyleTable::numberFormat(quint32 xf) const
{
    return xf < m_xfs.size() ? formatCode(m_xfs[xf].numFmtId) : QStringLiteral("General");
}

DateKind StyleTable::dateKind(quint32 xf) const
{
    if (xf >= m_xfs.size())
        return DateKind::None;
    // The cache grows lazily to the current xf count, with -1 meaning not yet computed, so entries
    // appended by addXf are classified on first use. It is mutable state behind a const method.
    if (m_dateKinds.size() < m_xfs.size())
        m_dateKinds.resize(m_xfs.size(), -1);
    if (m_dateKinds[xf] < 0) {
        const quint32 id = m_xfs[xf].numFmtId;
        DateKind kind;
        // Custom codes are classified by scanning, built-ins by their table entry, and any other
        // id by localeFormatKind.
        if (m_formats.contains(id))
            kind = dateKindOfFormat(m_formats.value(id));
        else if (const BuiltinFormat *b = builtin(id))
            kind = b->kind;
        else
            kind = localeFormatKind(id);
        m_dateKinds[xf] = qint8(kind);
    }
    return DateKind(m_dateKinds[xf]);
}

quint32 StyleTable::withNumberFormat(quint32 xf, const QString &code)
{
    // The result differs from xf only in its number format, so font, fill and border stay. An xf
    // out of range starts from entry 0. formatId may register the code even when xf is returned
    // unchanged. Otherwise addXf reuses an equal entry, so repeating the same pair returns the
    // same index.
    Xf derived = xf < m_xfs.size() ? m_xfs[xf] : m_xfs[0];
    const quint32 id = quint32(formatId(code));
    if (derived.numFmtId == id && xf < m_xfs.size())
        return xf;
    derived.numFmtId = id;
    derived.applyNumberFormat = true;
    return addXf(derived);
}

} // namespace excel
