/*
 * Reads and writes the program's XML files in the "DVDOC" envelope and finds the data folders that
 * hold them. A reader loads a file with LoadXmlDocument, checks its root with CheckDVDOCEnvelope,
 * then takes payload elements and integer attributes from that root. A writer passes
 * WriteDVDOCFile a callback that writes the payload between the root's start and end. DataFolder
 * and DataFiles locate a folder under DataDir and list its files by extension.
 */
#include "dvdoc.h"

#include "core/dvglobals.h"
#include "platform/exceptions.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>

bool LoadXmlDocument(const QString &path, QDomDocument &document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return bool(document.setContent(&file));
}

QDomElement CheckDVDOCEnvelope(const QDomDocument &document, double missingVersion)
{
    const QDomElement root = document.documentElement();
    if (root.isNull() || root.tagName() != QLatin1String("DVDOC"))
        throw Exception(DVDOCRefusedText);
    bool numeric = false;
    // Surrounding spaces are ignored, so " 2.0" passes; a value that is not a number falls back to
    // missingVersion, which with the default 99.9 is refused.
    double version = root.attribute(QStringLiteral("DVDOC-VERSION")).trimmed().toDouble(&numeric);
    if (!numeric)
        version = missingVersion;
    if (version > 2)
        throw Exception(DVDOCRefusedText);
    return root;
}

QDomElement FirstPayload(const QDomElement &root, const QString &name)
{
    return root.firstChildElement(name);
}

int IntegerAttribute(const QDomElement &element, const QString &name, int fallback)
{
    bool numeric = false;
    const int value = element.attribute(name).trimmed().toInt(&numeric);
    return numeric ? value : fallback;
}

void WriteDVDOCFile(const QString &path, const std::function<void(QXmlStreamWriter &)> &payload)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("ファイル %1 を作成できません。").arg(QDir::toNativeSeparators(path)));
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("DVDOC"));
    xml.writeAttribute(QStringLiteral("DVDOC-VERSION"), QStringLiteral("2"));
    payload(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    // An exception from the payload callback, a writer error or a failed commit all leave the
    // target untouched, because QSaveFile replaces it only on commit.
    if (xml.hasError() || !file.commit())
        throw Exception(QStringLiteral("ファイル %1 に書き込めません。").arg(QDir::toNativeSeparators(path)));
}

QString DataFolder(const QString &name)
{
    const QDir data(DataDir);
    const QStringList entries = data.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // When several entries differ only in letter case, the first in listing order wins.
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return data.filePath(entry) + u'/';
    return data.filePath(name) + u'/';
}

QFileInfoList DataFiles(const QString &folder, const QString &extension)
{
    QFileInfoList files;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : entries)
        if (file.fileName().endsWith(extension, Qt::CaseInsensitive)
            && file.fileName().size() > extension.size())
            files << file;
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.completeBaseName().compare(b.completeBaseName(), Qt::CaseInsensitive) < 0;
    });
    return files;
}
