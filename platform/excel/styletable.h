// The cell formats of a workbook (the "cellXfs" of its style sheet) with their number
// formats. Fonts, fills, borders, named styles and everything else of a template's style sheet
// are kept as they were read and written back unchanged; a cell format is changed only by
// deriving a new one with another number format, so every cell that shares the old one keeps
// its look.
#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QXmlStreamReader>

#include <vector>

namespace excel {

// What a number format shows of a serial number.
enum class DateKind : quint8 { None, Date, DateTime, Time };

// The kind of a format code: "yyyy/mm/dd" a date, "h:mm" a time, "0.00" none.
DateKind dateKindOfFormat(QStringView code);

class StyleTable
{
public:
    // The style sheet of a new workbook: one font, one cell format.
    StyleTable();

    // Reads a style sheet ("xl/styles.xml"); the reader stands at its root element.
    void read(QXmlStreamReader &reader);
    QByteArray write() const;

    int count() const { return int(m_xfs.size()); }
    bool isValid(quint32 xf) const { return xf < m_xfs.size(); }

    // The number format code of a cell format ("General", "@", "yyyy/mm/dd").
    QString numberFormat(quint32 xf) const;
    DateKind dateKind(quint32 xf) const;
    // The cell format that is xf with the number format code; an existing equal one is reused.
    quint32 withNumberFormat(quint32 xf, const QString &code);

private:
    struct Xf
    {
        quint32 numFmtId = 0, fontId = 0, fillId = 0, borderId = 0, xfId = 0;
        bool applyNumberFormat = false;
        QString otherAttributes; // as written, each with a leading blank
        QString children;        // alignment, protection
    };

    QString xfText(const Xf &xf) const;
    quint32 addXf(const Xf &xf);
    int formatId(const QString &code);
    QString formatCode(quint32 id) const;

    QString m_rootTag; // the start tag of the style sheet with its namespaces
    // The sections other than numFmts and cellXfs, by local name, in file order.
    std::vector<std::pair<QString, QString>> m_sections;
    std::vector<Xf> m_xfs;
    QHash<QString, quint32> m_xfIndex;
    QMap<quint32, QString> m_formats;       // custom number formats, id >= 164
    mutable std::vector<qint8> m_dateKinds; // cache per cell format, -1 not yet known
};

} // namespace excel
