/*
 * Lists, reads and writes the user command files, each "<name>.cmd" in the data folder's "USERCMD"
 * folder holding one "USERCMD" element inside the envelope. ListUserCommands builds an entry from
 * each file's name, SEQ and SHORTCUT, then puts the entries in menu order with
 * SortUserCommandEntries. ReadUserCommandFile and WriteUserCommandFile move every field of a
 * TUserCommandFile between the struct and the same attribute names, so a written file reads back
 * field for field.
 */
#include "dvusercmdfile.h"

#include "dvdoc.h"

#include "platform/exceptions.h"

#include <QDomDocument>
#include <QXmlStreamWriter>

QString UserCommandFolder()
{
    return DataFolder(QStringLiteral("USERCMD"));
}

QString UserCommandPath(const QString &name)
{
    // The name is used as it stands; completeBaseName in the listing strips only the last suffix,
    // so "a.b" gives "a.b.cmd" and is listed again as "a.b".
    return UserCommandFolder() + name + QStringLiteral(".cmd");
}

void SortUserCommandEntries(QList<TUserCommandEntry> &entries)
{
    // The name order comes first, so the later pass only has to bring the sequence numbers into
    // order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TUserCommandEntry &a, const TUserCommandEntry &b) {
                         return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
                     });
    // Each position is compared with every later one and swapped when the later number is smaller.
    // For numbers 2 (a), 2 (b), 1 (c), position 0 swaps with c, giving c, b, a; position 1 then
    // finds no smaller number.
    for (qsizetype i = 0; i + 1 < entries.size(); ++i)
        for (qsizetype j = i + 1; j < entries.size(); ++j)
            if (entries.at(j).Seq < entries.at(i).Seq)
                entries.swapItemsAt(i, j);
}

QList<TUserCommandEntry> ListUserCommands(double missingVersion)
{
    QList<TUserCommandEntry> entries;
    for (const QFileInfo &file : DataFiles(UserCommandFolder(), QStringLiteral(".cmd"))) {
        TUserCommandEntry entry;
        // The command's name in the listing comes from the file name, not from the NAME attribute
        // inside the file.
        entry.Name = file.completeBaseName();
        entry.Path = file.filePath();
        // A refused envelope only affects this entry; the remaining files are still listed.
        try {
            QDomDocument document;
            // XML that is not well formed skips the attribute reads, so the entry keeps Seq and
            // Shortcut at 0.
            if (LoadXmlDocument(entry.Path, document)) {
                // The same `missingVersion` is applied to every file in the listing.
                const QDomElement command = FirstPayload(
                    CheckDVDOCEnvelope(document, missingVersion), QStringLiteral("USERCMD"));
                entry.Seq = IntegerAttribute(command, QStringLiteral("SEQ"));
                entry.Shortcut = IntegerAttribute(command, QStringLiteral("SHORTCUT"));
            }
        } catch (const Exception &) {
            // A refused file is listed with 0 and no shortcut.
        }
        entries << entry;
    }
    // Files are sorted only after all of them have been read, so the order of DataFiles does not
    // matter.
    SortUserCommandEntries(entries);
    return entries;
}

bool ReadUserCommandFile(const QString &path, TUserCommandFile &command)
{
    QDomDocument document;
    if (!LoadXmlDocument(path, document))
        return false;
    // The envelope is checked before `command` is touched, so a false return or an exception
    // leaves the caller's struct unchanged.
    const QDomElement element
        = FirstPayload(CheckDVDOCEnvelope(document), QStringLiteral("USERCMD"));
    // Reset first so that no value from the caller's earlier contents survives.
    command = TUserCommandFile();
    command.Seq = IntegerAttribute(element, QStringLiteral("SEQ"));
    command.Name = element.attribute(QStringLiteral("NAME"));
    command.Shortcut = IntegerAttribute(element, QStringLiteral("SHORTCUT"));
    command.Dialog = IntegerAttribute(element, QStringLiteral("DIALOG"));
    command.SQLWindow = IntegerAttribute(element, QStringLiteral("SQLWINDOW"));
    command.Error = IntegerAttribute(element, QStringLiteral("ERROR"));
    command.SQL = element.attribute(QStringLiteral("SQL"));
    return true;
}

void WriteUserCommandFile(const QString &path, const TUserCommandFile &command)
{
    // WriteDVDOCFile supplies the envelope; the lambda writes only the payload element.
    WriteDVDOCFile(path, [&](QXmlStreamWriter &xml) {
        xml.writeStartElement(QStringLiteral("USERCMD"));
        // Numbers are written in decimal, which IntegerAttribute reads back in ReadUserCommandFile
        // and ListUserCommands.
        xml.writeAttribute(QStringLiteral("SEQ"), QString::number(command.Seq));
        xml.writeAttribute(QStringLiteral("NAME"), command.Name);
        xml.writeAttribute(QStringLiteral("SHORTCUT"), QString::number(command.Shortcut));
        xml.writeAttribute(QStringLiteral("DIALOG"), QString::number(command.Dialog));
        xml.writeAttribute(QStringLiteral("SQLWINDOW"), QString::number(command.SQLWindow));
        xml.writeAttribute(QStringLiteral("ERROR"), QString::number(command.Error));
        xml.writeAttribute(QStringLiteral("SQL"), command.SQL);
        xml.writeEndElement();
    });
}
