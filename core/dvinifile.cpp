/*
 * Holds an INI file as a list of text lines read once in the constructor, so lookups and edits
 * work in memory and keep comments, blank lines and line order; nothing reaches the disk until
 * UpdateFile. Section and key names match without regard to case, and only the first matching
 * section or key is used. Reads and writes go through sectionLine to find the "[name]" header and
 * keyLine to scan the lines up to the next header.
 */
#include "dvinifile.h"

#include <QFile>
#include <QSaveFile>

namespace {

// The section named by a "[name]" line; empty for other lines.
QString SectionOf(const QString &line)
{
    // "[ a ]" gives "a", and "[]" gives an empty name.
    const QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return QString();
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool IsSectionLine(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

// The key of a "key=value" line; empty for other lines.
QString KeyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    // A line starting with ";" is a comment, and an "=" in the first position gives no key, so
    // "=x" is never matched.
    if (eq <= 0 || line.startsWith(u';'))
        return QString();
    return line.left(eq).trimmed();
}

} // namespace

TdvIniFile::TdvIniFile(const QString &fileName)
    : m_fileName(fileName)
{
    QFile file(fileName);
    // A missing or unreadable file leaves the list empty, so every read returns its default and
    // the first UpdateFile creates the file.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(file.readAll());
    // A leading byte-order mark is dropped so it does not become part of the first line; CRLF and
    // lone CR endings are turned into LF before splitting.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    m_lines = text.split(u'\n');
    // split leaves an empty last item when the text ends with a line break; dropping it keeps
    // UpdateFile from adding a blank line on each save.
    if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
        m_lines.removeLast();
}

qsizetype TdvIniFile::sectionLine(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (IsSectionLine(m_lines.at(i))
            && SectionOf(m_lines.at(i)).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qsizetype TdvIniFile::sectionEnd(qsizetype header) const
{
    // The end is one past the last key line, so a new key goes before trailing blanks and
    // comments: with the header at 0, keys at 1 and 2, a blank at 3 and the next header at 4, the
    // end is 3.
    qsizetype end = header + 1;
    for (qsizetype i = header + 1; i < m_lines.size() && !IsSectionLine(m_lines.at(i)); ++i)
        if (!KeyOf(m_lines.at(i)).isEmpty())
            end = i + 1;
    return end;
}

qsizetype TdvIniFile::keyLine(qsizetype header, const QString &key) const
{
    for (qsizetype i = header + 1; i < m_lines.size() && !IsSectionLine(m_lines.at(i)); ++i)
        if (KeyOf(m_lines.at(i)).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TdvIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const qsizetype header = sectionLine(section);
    const qsizetype line = header < 0 ? -1 : keyLine(header, key);
    if (line < 0)
        return def;
    const QString &text = m_lines.at(line);
    // Everything after the first "=" is returned untrimmed, so "Key = v " gives " v ".
    return text.mid(text.indexOf(u'=') + 1);
}

void TdvIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Line breaks in the value become spaces so the entry stays on one line.
    QString oneLine = value;
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    oneLine.replace(u'\r', u' ');
    oneLine.replace(u'\n', u' ');
    const QString text = key + u'=' + oneLine;
    qsizetype header = sectionLine(section);
    if (header < 0) {
        m_lines << u'[' + section + u']';
        header = m_lines.size() - 1;
    }
    const qsizetype line = keyLine(header, key);
    if (line >= 0)
        m_lines[line] = text;
    else
        m_lines.insert(sectionEnd(header), text);
}

void TdvIniFile::EraseSection(const QString &section)
{
    const qsizetype header = sectionLine(section);
    if (header < 0)
        return;
    qsizetype end = header + 1;
    while (end < m_lines.size() && !IsSectionLine(m_lines.at(end)))
        ++end;
    // The comments and blank lines that follow the header up to the next header are removed with
    // it.
    m_lines.remove(header, end - header);
}

bool TdvIniFile::UpdateFile() const
{
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (const QString &line : m_lines)
        bytes += line.toUtf8() + "\r\n";
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file in
    // place; lines are saved in UTF-8 with CRLF endings and no byte-order mark.
    file.write(bytes);
    return file.commit();
}
