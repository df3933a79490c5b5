/*
 * Converts spreadsheet XML text between forms and re-serializes elements read from a
 * QXmlStreamReader. UTF-16 text is sized and encoded to UTF-8 in one pass. It is escaped with XML
 * entities, or with the _xHHHH_ form for characters XML cannot carry, and unescapeText turns that
 * form back into characters. The std::string appenders write into a buffer the caller owns, while
 * the QString functions return new strings. captureElement rebuilds an element's markup with the
 * attribute and namespace builders, and can also collect its visible "t" text.
 */
#include "platform/excel/xmlutil.h"

#include <charconv>
#include <cmath>

namespace excel::xml {

namespace {

const char Hex[] = "0123456789ABCDEF";

// Writes the low 16 bits of code as seven bytes, e.g. 0x1F gives "_x001F_"; higher bits are
// dropped.
void appendCodeEscape(std::string &out, unsigned code)
{
    char buf[7] = {'_',
                   'x',
                   Hex[(code >> 12) & 15],
                   Hex[(code >> 8) & 15],
                   Hex[(code >> 4) & 15],
                   Hex[code & 15],
                   '_'};
    out.append(buf, 7);
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The caller has already matched s[i] as '_'; the bounds test makes sure all seven bytes of the
// pattern exist before any of them is read.
bool looksLikeEscape(std::string_view s, size_t i)
{
    return i + 6 < s.size() && s[i + 1] == 'x' && isHex(s[i + 2]) && isHex(s[i + 3])
           && isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_';
}

// CR always becomes a reference. Quote, LF and tab become references only inside attributes, where
// a reader would otherwise normalize them away.
void appendEscapedText(QString &out, QChar c, bool attribute)
{
    switch (c.unicode()) {
    case u'&':
        out += u"&amp;";
        break;
    case u'<':
        out += u"&lt;";
        break;
    case u'>':
        out += u"&gt;";
        break;
    case u'"':
        out += attribute ? u"&quot;" : u"\"";
        break;
    case u'\r':
        out += u"&#13;";
        break;
    case u'\n':
        out += attribute ? u"&#10;" : u"\n";
        break;
    case u'\t':
        out += attribute ? u"&#9;" : u"\t";
        break;
    default:
        out += c;
    }
}

} // namespace

// Counts the bytes appendUtf8 writes: 1 below 0x80, 2 below 0x800, 4 for a valid surrogate pair
// (both units consumed), and 3 otherwise, including a lone surrogate that becomes U+FFFD.
size_t utf8Length(QStringView text)
{
    size_t n = 0;
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    for (; p < end; ++p) {
        const char16_t u = *p;
        if (u < 0x80)
            n += 1;
        else if (u < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(u) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            n += 4;
            ++p;
        } else
            n += 3;
    }
    return n;
}

void appendUtf8(std::string &out, QStringView text)
{
    const size_t start = out.size();
    // The buffer is sized once and then filled through a raw pointer, so each branch below must
    // write exactly the count utf8Length gave for it.
    out.resize(start + utf8Length(text));
    char *o = out.data() + start;
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    for (; p < end; ++p) {
        char32_t u = *p;
        if (u < 0x80) {
            *o++ = char(u);
            continue;
        }
        if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
            continue;
        }
        if (QChar::isHighSurrogate(u) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            // For example, D83D DE00 gives 0x1F600, written as F0 9F 98 80.
            u = QChar::surrogateToUcs4(char16_t(u), p[1]);
            ++p;
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
            continue;
        }
        // A lone surrogate is written as U+FFFD (EF BF BD), still three bytes as counted.
        if (QChar::isSurrogate(u))
            u = 0xFFFD;
        *o++ = char(0xE0 | (u >> 12));
        *o++ = char(0x80 | ((u >> 6) & 0x3F));
        *o++ = char(0x80 | (u & 0x3F));
    }
}

// Unchanged runs are copied in bulk and flushed only when a byte needs replacing. Control bytes
// other than tab, LF and CR become _xHHHH_. A '_' that begins such a pattern becomes _x005F_ so it
// reads back literally. The UTF-8 forms of U+FFFE and U+FFFF are also replaced.
void appendEscaped(std::string &out, std::string_view s, bool attribute)
{
    size_t plain = 0; // start of the run not yet copied
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const char *entity = nullptr;
        bool code = false;
        if (c == '&')
            entity = "&amp;";
        else if (c == '<')
            entity = "&lt;";
        else if (c == '>')
            entity = "&gt;";
        else if (c == '"' && attribute)
            entity = "&quot;";
        else if (c < 0x20) {
            // In element text, LF and tab keep a null entity and no code, so they stay in the
            // plain run.
            if (c == '\n' || c == '\t')
                entity = attribute ? (c == '\n' ? "&#10;" : "&#9;") : nullptr;
            else if (c == '\r')
                entity = "&#13;"; // a reference: XML readers turn a literal one into a line feed
            else
                code = true;
        } else if (c == '_')
            code = looksLikeEscape(s, i);
        else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF
                 && (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
            // Bytes EF BF BE or EF BF BF encode U+FFFE or U+FFFF, and the last bit picks which: EF
            // BF BF gives "_xFFFF_". All three bytes are consumed.
            out.append(s.data() + plain, i - plain);
            appendCodeEscape(out, 0xFFFE | (static_cast<unsigned char>(s[i + 2]) & 1));
            i += 2;
            plain = i + 1;
            continue;
        }
        if (!entity && !code)
            continue;
        out.append(s.data() + plain, i - plain);
        if (entity)
            out.append(entity);
        else
            appendCodeEscape(out, c);
        plain = i + 1;
    }
    out.append(s.data() + plain, s.size() - plain);
}

// This is the QString counterpart of appendEscaped. "_x0041_" becomes "_x005F_x0041_", which
// unescapeText turns back into "_x0041_" because the decoded '_' shares the following "x0041_".
QString escaped(QStringView text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t' && u != u'\r') || u == 0xFFFE || u == 0xFFFF) {
            out += QStringLiteral("_x") + QString::number(u, 16).toUpper().rightJustified(4, u'0')
                   + u'_';
        } else if (u == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            (void)text.mid(i + 2, 4).toUInt(&ok, 16);
            out += ok ? QStringView(u"_x005F_") : QStringView(u"_");
        } else {
            appendEscapedText(out, c, attribute);
        }
    }
    return out;
}

// Returns true when s starts or ends with space, tab, LF or CR, or contains any LF; empty text
// gives false.
bool needsPreserve(std::string_view s)
{
    if (s.empty())
        return false;
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    return blank(s.front()) || blank(s.back()) || s.find('\n') != std::string_view::npos;
}

// Each _xHHHH_ becomes the single UTF-16 unit HHHH, e.g. "a_x0009_b" gives "a\tb". Text without
// "_x" is returned untouched.
QString unescapeText(QString text)
{
    qsizetype i = text.indexOf(u"_x");
    if (i < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype plain = 0;
    for (; i >= 0 && i + 6 < text.size(); i = text.indexOf(u"_x", i)) {
        bool ok = false;
        const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
        if (!ok || text[i + 6] != u'_') {
            // Advancing by only two lets an overlapping pattern such as "_x_x0041_" still be found
            // at the next "_x".
            i += 2;
            continue;
        }
        out += QStringView(text).mid(plain, i - plain);
        out += QChar(char16_t(code));
        i += 7;
        plain = i;
    }
    out += QStringView(text).mid(plain);
    return out;
}

// Twenty characters cover any qint64 including its sign, so the 24-byte buffer always fits.
void appendInt(std::string &out, qint64 value)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void appendDouble(std::string &out, double value)
{
    char buf[32];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // double.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// Emits ' name="value"' for each attribute, in reader order, except those whose qualified name is
// listed in skip.
QString attributesText(const QXmlStreamAttributes &attributes,
                       std::initializer_list<QStringView> skip)
{
    QString out;
    for (const QXmlStreamAttribute &a : attributes) {
        bool skipped = false;
        for (QStringView s : skip)
            skipped = skipped || a.qualifiedName() == s;
        if (skipped)
            continue;
        out += u' ';
        out += a.qualifiedName();
        out += u"=\"";
        for (QChar c : a.value())
            appendEscapedText(out, c, true);
        out += u'"';
    }
    return out;
}

// The default namespace is written as xmlns="uri" and a prefixed one as xmlns:p="uri".
QString namespacesText(const QXmlStreamNamespaceDeclarations &declarations)
{
    QString out;
    for (const QXmlStreamNamespaceDeclaration &d : declarations) {
        if (d.prefix().isEmpty()) {
            out += u" xmlns=\"";
        } else {
            out += u" xmlns:";
            out += d.prefix();
            out += u"=\"";
        }
        out += escaped(d.namespaceUri(), true);
        out += u'"';
    }
    return out;
}

// Expects the reader on a StartElement and re-serializes that element's subtree. A start tag stays
// open, so an element with no content is closed with "/>". Tokens other than elements and
// characters are dropped. When text is given, characters inside "t" but not inside "rPh" are
// appended to it. For example, in <si><t>a</t><rPh><t>b</t></rPh></si>, only "a" is collected.
QString captureElement(QXmlStreamReader &reader, QString *text)
{
    QString out;
    int depth = 0;
    int textDepth = 0;     // depth of the "t" element being read, 0 outside
    int phoneticDepth = 0; // depth of the "rPh" element being read, 0 outside
    bool open = false;     // a start tag waits for its ">" or "/>"
    do {
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (text) {
                if (reader.name() == u"rPh" && !phoneticDepth)
                    phoneticDepth = depth + 1;
                else if (reader.name() == u"t" && !phoneticDepth)
                    textDepth = depth + 1;
            }
            if (open)
                out += u'>';
            out += u'<';
            out += reader.qualifiedName();
            out += namespacesText(reader.namespaceDeclarations());
            out += attributesText(reader.attributes());
            open = true;
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            // The depth checks happen before the decrement, because each marker was set to the
            // depth the element had after its ++depth.
            if (depth == textDepth)
                textDepth = 0;
            if (depth == phoneticDepth)
                phoneticDepth = 0;
            if (open) {
                out += u"/>";
                open = false;
            } else {
                out += u"</";
                out += reader.qualifiedName();
                out += u'>';
            }
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (open) {
                out += u'>';
                open = false;
            }
            for (QChar c : reader.text())
                appendEscapedText(out, c, false);
            if (textDepth)
                *text += reader.text();
            break;
        default:
            break;
        }
        // Stopping here leaves the reader on the element's own end tag, so the caller's next
        // readNext continues after it.
        if (depth == 0)
            break;
        reader.readNext();
    } while (!reader.atEnd());
    return out;
}

// Matches the local name only, ignoring the namespace. The first match wins, and a null view means
// no such attribute.
QStringView attribute(const QXmlStreamAttributes &attributes, QStringView localName)
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.name() == localName)
            return a.value();
    }
    return QStringView();
}

// Takes the first "id" attribute whose namespace URI contains "relationships", whatever prefix it
// uses.
QStringView relationshipId(const QXmlStreamAttributes &attributes)
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.name() == u"id" && a.namespaceUri().contains(u"relationships"))
            return a.value();
    }
    return QStringView();
}

} // namespace excel::xml
