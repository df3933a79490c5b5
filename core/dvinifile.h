// Plain INI text files: "[section]" lines and "key=value" lines, read and written as they
// stand (UTF-8, lines ended by CR LF). A value is the text after the first "=" of its line, not
// unquoted nor unescaped; section and key names are compared without regard to case, as the
// system's profile routines do. Lines of other kinds (comments, blank lines) are kept as they
// are when the file is written back.
#pragma once

#include <QString>
#include <QStringList>

class TdvIniFile
{
public:
    // Reads the file; a missing or unreadable file gives an empty one.
    explicit TdvIniFile(const QString &fileName);

    QString FileName() const { return m_fileName; }

    // The value of key in section; def when there is none.
    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    // Sets the value (a line break in it becomes a blank: a value is one line).
    void WriteString(const QString &section, const QString &key, const QString &value);
    // Removes the section with every key in it.
    void EraseSection(const QString &section);

    // Writes the file whole, atomically; false when it cannot be written.
    bool UpdateFile() const;

private:
    qsizetype sectionLine(const QString &section) const;
    // The line after the section's last key line (or after its header).
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype keyLine(qsizetype header, const QString &key) const;

    QString m_fileName;
    QStringList m_lines;
};
