/*
 * Writes a key tree as registry export text and reads such text back into a tree. formatRegFile
 * writes the header, then each key depth first as a bracketed path starting at hiveName, with one
 * name=data line per value; the root's own section is omitted when it has no values. parseRegFile
 * decodes the bytes, checks the header and applies the lines in order to root. A bracketed line
 * selects or creates a key, "[-" removes one, and a value line sets a value, or removes it with
 * "-", under the last selected key. Any error clears root.
 */
#include "regfile.h"

#include <QStringDecoder>
#include <QStringList>

namespace registry {

namespace {

// C0 controls and DEL force hex output, so a line break inside a string cannot split the
// line-based text.
bool hasControlCharacters(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// Escapes only backslash and quote, the two characters parseQuoted undoes: a"b becomes "a\"b".
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += '"';
    for (QChar c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

QString hexList(const QByteArray &data)
{
    QString out;
    out.reserve(data.size() * 3);
    // Writes lowercase two-digit bytes joined by commas on one line: bytes 0x01 0xAB give 01,ab.
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i)
            out += ',';
        out += QString::asprintf("%02x", uchar(data[i]));
    }
    return out;
}

// Picks the most readable form the data allows. A four-byte REG_DWORD is read little-endian: bytes
// 78 56 34 12 give dword:12345678. A REG_SZ of even length that ends in two zero bytes and has no
// controls is quoted. Anything else, including a DWORD of another length, becomes hex(type): with
// the type in hex.
QString formatValue(const Value &v)
{
    // An empty name is the key's default value, written as @.
    QString line = v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name);
    line += '=';
    if (v.type == REG_DWORD && v.data.size() == 4) {
        quint32 n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | uchar(v.data[i]);
        line += QString::asprintf("dword:%08x", n);
    } else if (v.type == REG_SZ && v.data.size() % 2 == 0 && v.data.endsWith(QByteArray(2, '\0'))
               && !hasControlCharacters(decodeString(v.data))) {
        line += quoted(decodeString(v.data));
    } else if (v.type == REG_BINARY) {
        line += "hex:" + hexList(v.data);
    } else {
        line += QString::asprintf("hex(%x):", v.type) + hexList(v.data);
    }
    return line;
}

void formatKey(const Key &key, const QString &path, bool isRoot, QString &out)
{
    // Every subkey gets a header even with no values, so an empty key reads back as created.
    if (!isRoot || !key.values().empty()) {
        out += '[' + path + "]\n";
        for (const Value &v : key.values())
            out += formatValue(v) + '\n';
        out += '\n';
    }
    for (const auto &sub : key.subKeys())
        formatKey(*sub, path + '\\' + sub->name(), false, out);
}

// Parses a quoted text starting at pos (at the opening quote); pos ends after the closing one.
bool parseQuoted(const QString &line, qsizetype &pos, QString &text)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    text.clear();
    while (pos < line.size()) {
        QChar c = line[pos++];
        if (c == '"')
            return true;
        // A backslash escapes only a backslash or a quote; before any other character it is kept,
        // so C:\dir reads as written.
        if (c == '\\' && pos < line.size() && (line[pos] == '\\' || line[pos] == '"'))
            c = line[pos++];
        text += c;
    }
    return false;
}

bool parseHexList(QStringView text, QByteArray &data)
{
    data.clear();
    // Blank means no bytes. Otherwise each comma-separated part must be exactly two hex digits:
    // 1,ff fails, and a trailing comma fails.
    if (text.trimmed().isEmpty())
        return true;
    for (QStringView part : text.split(u',')) {
        part = part.trimmed();
        bool ok = false;
        if (part.size() != 2)
            return false;
        int byte = part.toInt(&ok, 16);
        if (!ok)
            return false;
        data.append(char(byte));
    }
    return true;
}

bool parseData(QStringView text, int &type, QByteArray &data)
{
    if (text.startsWith(u'"')) {
        QString s = text.toString(), value;
        qsizetype pos = 0;
        // Nothing but blanks may follow the closing quote.
        if (!parseQuoted(s, pos, value) || !QStringView(s).mid(pos).trimmed().isEmpty())
            return false;
        type = REG_SZ;
        data = encodeString(value);
        return true;
    }
    if (text.startsWith(u"dword:", Qt::CaseInsensitive)) {
        QStringView digits = text.mid(6).trimmed();
        bool ok = false;
        quint32 n = digits.toUInt(&ok, 16);
        // Exactly eight hex digits: dword:1 fails, dword:00000001 gives 1.
        if (!ok || digits.size() != 8)
            return false;
        type = REG_DWORD;
        data = encodeDword(n);
        return true;
    }
    if (text.startsWith(u"hex:", Qt::CaseInsensitive)) {
        type = REG_BINARY;
        return parseHexList(text.mid(4), data);
    }
    if (text.startsWith(u"hex(", Qt::CaseInsensitive)) {
        qsizetype close = text.indexOf(u"):");
        if (close < 0)
            return false;
        bool ok = false;
        // The type is read in hex, as formatValue writes it: hex(a): is type 10.
        type = text.mid(4, close - 4).toInt(&ok, 16);
        return ok && parseHexList(text.mid(close + 2), data);
    }
    return false;
}

} // namespace

QByteArray formatRegFile(const Key &root, const QString &hiveName)
{
    QString out = QString::fromLatin1(RegFileHeader) + "\n\n";
    formatKey(root, hiveName, true, out);
    return out.toUtf8();
}

bool parseRegFile(const QByteArray &bytes, const QString &hiveName, Key &root, QString *error)
{
    root.clear();
    // Clears root so no half-applied tree remains, and prefixes the 1-based line number when there
    // is one.
    auto fail = [&](int lineNo, const QString &why) {
        root.clear();
        if (error)
            *error = lineNo > 0 ? QStringLiteral("line %1: %2").arg(lineNo).arg(why) : why;
        return false;
    };

    QString text;
    // A UTF-16 little-endian byte order mark selects UTF-16. Otherwise the text must be UTF-8, and
    // a UTF-8 byte order mark is skipped.
    if (bytes.startsWith("\xFF\xFE")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16LE);
        text = decode(bytes.mid(2));
        if (decode.hasError())
            return fail(0, "invalid UTF-16");
    } else {
        auto decode = QStringDecoder(QStringDecoder::Utf8);
        text = decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
        if (decode.hasError())
            return fail(0, "invalid UTF-8");
    }
    // An empty text, or one without a final line break, is taken as cut short.
    if (!text.endsWith('\n'))
        return fail(0, "the last line is cut short");

    QStringList lines = text.split('\n');
    lines.removeLast(); // after the final line end
    if (lines.isEmpty() || lines[0].trimmed() != QLatin1String(RegFileHeader))
        return fail(1, "not a registry file");

    Key *current = nullptr;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int lineNo = int(i + 1);
        QString line = lines[i];
        while (line.endsWith('\r'))
            line.chop(1);
        // Hex data may go on over several lines, each but the last ending in a backslash.
        while (line.trimmed().endsWith('\\') && !line.trimmed().startsWith('[')) {
            if (++i >= lines.size())
                return fail(lineNo, "continuation line missing");
            line = line.trimmed();
            line.chop(1);
            QString next = lines[i];
            while (next.endsWith('\r'))
                next.chop(1);
            line += next.trimmed();
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;

        if (trimmed.startsWith('[')) {
            if (!trimmed.endsWith(']'))
                return fail(lineNo, "unterminated key name");
            QString path = trimmed.mid(1, trimmed.size() - 2);
            const bool remove = path.startsWith('-');
            if (remove)
                path.remove(0, 1);
            // The first part must match hiveName; the rest is the path below root, and [hiveName]
            // alone selects root.
            QStringList parts = path.split('\\', Qt::SkipEmptyParts);
            if (parts.isEmpty() || !sameName(parts[0], hiveName))
                return fail(lineNo, "key outside " + hiveName);
            parts.removeFirst();
            // Removal walks existing keys only, so a missing parent removes nothing. No key stays
            // selected, so following values fail until the next key line.
            if (remove) {
                Key *parent = &root;
                for (qsizetype p = 0; parent && p + 1 < parts.size(); ++p)
                    parent = parent->subKey(parts[p]);
                if (parent && !parts.isEmpty())
                    parent->removeSubKey(parts.last());
                current = nullptr;
                continue;
            }
            current = &root;
            for (const QString &part : parts)
                current = current->createSubKey(part);
            continue;
        }

        if (!current)
            return fail(lineNo, "value outside a key");
        QString name;
        qsizetype pos = 0;
        if (trimmed.startsWith('@')) {
            pos = 1;
        } else if (!parseQuoted(trimmed, pos, name)) {
            return fail(lineNo, "malformed value name");
        }
        while (pos < trimmed.size() && trimmed[pos].isSpace())
            ++pos;
        if (pos >= trimmed.size() || trimmed[pos] != '=')
            return fail(lineNo, "missing '='");
        QStringView data = QStringView(trimmed).mid(pos + 1).trimmed();
        // For an @ line the name is empty, so "@=-" removes the default value.
        if (data == u"-") {
            current->removeValue(name);
            continue;
        }
        int type = REG_NONE;
        QByteArray raw;
        if (!parseData(data, type, raw))
            return fail(lineNo, "malformed value data");
        current->setValue(name, type, raw);
    }
    return true;
}

} // namespace registry
