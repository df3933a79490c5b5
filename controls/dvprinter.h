// The recorded pages of a print document and the printer they are laid out for.
// TdvPrintdata records each page as a picture (TMetafileEx) in the printer's device pixels, with
// the body's top-left corner as origin; TdvPrinter holds the current printer's metrics and device
// mode (orientation, copies, collation) over the installed printers of platform/print.
#pragma once

#include "platform/exceptions.h"
#include "platform/print/printdevice.h"

#include <QFont>
#include <QObject>
#include <QPicture>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

class TdvPrintdataError : public Exception
{
public:
    using Exception::Exception;
};

// One recorded page. Drawing it turns the painter's clipping off meanwhile, so that what lies
// outside the body (the title above it, the page number below it) is not cut off, and plays it
// at the painter's device resolution (a page recorded in printer pixels lands in printer pixels).
class TMetafileEx : public QPicture
{
public:
    void Draw(QPainter &painter, const QPointF &at) const;
};

class TdvPrinter
{
public:
    // Device, driver and port of the current printer.
    QString Device;
    QString Driver;
    QString Port;
    // The device mode of the current printer; Locked while it is being edited.
    TDeviceMode DevMode;
    bool Locked = false;

    // Metrics of the current printer, device pixels (resolution in pixels per inch).
    int ResolutionX = 0;
    int ResolutionY = 0;
    int PrintableWidth = 0;
    int PrintableHeight = 0;
    int PhysicalWidth = 0;
    int PhysicalHeight = 0;
    int OffsetX = 0; // unprintable left strip
    int OffsetY = 0; // unprintable top strip
    int UnprintableRight() const { return PhysicalWidth - PrintableWidth - OffsetX; }
    int UnprintableBottom() const { return PhysicalHeight - PrintableHeight - OffsetY; }

    bool CollateSupported = false; // the device mode declares its collate field
    bool CopiesSupported = false;  // the device mode declares its copies field
    int MaxCopies = 999;           // the driver's maximum, 999 when it reports none

    // The installed printers' device names, and the index of the current one (the default
    // printer until another is selected). Throws when no printer is installed.
    QStringList PrinterNames() const;
    int PrinterIndex();
    TPrinterDriver &CurrentDriver();

    void SelectPrinter(int Index);
    // 0 portrait, 1 landscape.
    void SetOrientation(int Orientation);
    void Refresh();
    void LockDeviceMode();
    // Lets the driver validate and merge the edited device mode; the driver's error is raised.
    void ApplyDeviceMode();
    // Forgets the current printer: the next use starts again from the default printer.
    void Reset();

    int MMToPixelX(int mm) const;
    int MMToPixelY(int mm) const;
    int BodyWidth(int LeftMargin, int RightMargin) const;
    int BodyHeight(int TopMargin, int BottomMargin) const;

private:
    void ensurePrinter();
    void loadPrinter(int index);
    int m_index = -1;
    bool m_refreshed = false;

    friend class TdvPrintdata;
};

// The one printer object of the program.
TdvPrinter &GlobalPrinter();

class TdvPrintdata : public QObject
{
    Q_OBJECT

public:
    explicit TdvPrintdata(QObject *parent = nullptr);
    ~TdvPrintdata() override;

    bool Printing() const { return m_printing; }

    void BeginDoc();
    void NewPage();
    void EndDoc();
    QPainter &Canvas();
    int PageCount() const { return int(m_pages.size()); }
    const TMetafileEx &Pages(int Index) const;

    // The canvas font: Name (or the display fallback when it is not installed) at Points, for
    // the printer's vertical resolution.
    void SetFont(const QString &Name, int Points);
    // A font of that many points at the printer's vertical resolution (pixel-sized).
    QFont PointFont(const QString &Name, int Points) const;
    int PixelsPerInch() const { return m_pixelsPerInch; }

private:
    void openCanvas(TMetafileEx &page);
    void closeCanvas();

    bool m_printing = false;
    std::vector<std::unique_ptr<TMetafileEx>> m_pages;
    std::unique_ptr<QPainter> m_canvas;
    int m_pixelsPerInch = 96;
};

// The print data of the program: the pages every window prints and previews.
TdvPrintdata &MainPrintData();
