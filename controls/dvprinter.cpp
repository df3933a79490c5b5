/*
 * Keeps the printer the program prints to and records print output page by page. TdvPrinter, one
 * per program through GlobalPrinter, holds the chosen installed printer, its device mode and the
 * capabilities Refresh reads, and turns millimetres into printer pixels. TdvPrintdata draws into
 * one TMetafileEx per page through a QPainter canvas; BeginDoc, NewPage and EndDoc must come in
 * that order, and pages can be read only after EndDoc. Font pixel sizes come from the printer's
 * vertical resolution, and TMetafileEx::Draw replays a page with its recorded device pixels
 * unscaled.
 */
#include "dvprinter.h"

#include "dvdisplay.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Round(a * b / c), a half away from zero, as the font height of a point size is computed.
int MulDiv(int a, int b, int c)
{
    // The product is taken in 64 bits, so a * b cannot overflow int. Example: MulDiv(10, 600, 72)
    // = (6000 + 36) / 72 = 83.
    const long long product = (long long)a * b;
    const long long half = c / 2;
    return int(product >= 0 ? (product + half) / c : (product - half) / c);
}

// To the nearest integer, a half to the even neighbour.
int RoundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, by default to nearest with halves to even: 2.5
    // gives 2, 3.5 gives 4.
    return int(std::nearbyint(value));
}

// The point size every new canvas starts with.
constexpr int kCanvasPoints = 9;

} // namespace

// --- TMetafileEx ------------------------------------------------------------------------------

void TMetafileEx::Draw(QPainter &painter, const QPointF &at) const
{
    painter.save();
    // The caller's clip would otherwise cut the page; save and restore give the painter back
    // unchanged.
    painter.setClipping(false);
    painter.translate(at);
    // A picture plays itself scaled from its own resolution to the device's: undo that, so that
    // the recorded device pixels stay device pixels.
    if (const QPaintDevice *device = painter.device()) {
        const qreal sx = qreal(logicalDpiX()) / qreal(device->logicalDpiX());
        const qreal sy = qreal(logicalDpiY()) / qreal(device->logicalDpiY());
        painter.scale(sx, sy);
    }
    painter.drawPicture(QPointF(0, 0), *this);
    painter.restore();
}

// --- TdvPrinter -------------------------------------------------------------------------------

TdvPrinter &GlobalPrinter()
{
    // Built on first use and kept for the life of the program.
    static TdvPrinter printer;
    return printer;
}

QStringList TdvPrinter::PrinterNames() const
{
    QStringList names;
    for (const auto &driver : InstalledPrinters())
        names << driver->DeviceName();
    return names;
}

void TdvPrinter::ensurePrinter()
{
    const TPrinterList &printers = InstalledPrinters();
    // An index still inside the installed list is kept; otherwise the default printer is loaded,
    // and without one an Exception is raised.
    if (m_index >= 0 && m_index < printers.size())
        return;
    const int index = DefaultPrinterIndex();
    if (index < 0 || index >= printers.size())
        throw Exception(QStringLiteral("既定のプリンタが選択されていません。"));
    loadPrinter(index);
}

void TdvPrinter::loadPrinter(int index)
{
    m_index = index;
    TPrinterDriver &driver = *InstalledPrinters().at(index);
    Device = driver.DeviceName();
    Driver = driver.DriverName();
    Port = driver.PortName();
    // Loading a printer drops any lock and marks the capabilities stale, so the next page runs
    // Refresh again.
    DevMode = driver.DefaultMode(); // the driver's defaults
    Locked = false;
    m_refreshed = false;
}

int TdvPrinter::PrinterIndex()
{
    ensurePrinter();
    return m_index;
}

TPrinterDriver &TdvPrinter::CurrentDriver()
{
    ensurePrinter();
    return *InstalledPrinters().at(m_index);
}

void TdvPrinter::SelectPrinter(int Index)
{
    ensurePrinter();
    // Choosing the current printer again keeps the changes made to DevMode.
    if (Index == m_index)
        return;
    if (Index < 0 || Index >= InstalledPrinters().size())
        throw Exception(QStringLiteral("プリンタの番号が範囲を超えています (%1)").arg(Index));
    loadPrinter(Index);
}

void TdvPrinter::SetOrientation(int Orientation)
{
    ensurePrinter();
    // 1 is landscape; any other value gives portrait.
    DevMode.Orientation = Orientation == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

void TdvPrinter::Refresh()
{
    TPrinterDriver &driver = CurrentDriver();
    const TDeviceCaps caps = driver.Caps(DevMode);
    ResolutionX = caps.LogPixelsX;
    ResolutionY = caps.LogPixelsY;
    PrintableWidth = caps.HorzRes;
    PrintableHeight = caps.VertRes;
    PhysicalWidth = caps.PhysicalWidth;
    PhysicalHeight = caps.PhysicalHeight;
    OffsetX = caps.PhysicalOffsetX;
    OffsetY = caps.PhysicalOffsetY;
    CollateSupported = (DevMode.Fields & DM_COLLATE) != 0;
    CopiesSupported = (DevMode.Fields & DM_COPIES) != 0;
    const int reported = driver.MaxCopies();
    // With no copies field, or a count of zero or less from the driver, 999 is used.
    MaxCopies = CopiesSupported && reported > 0 ? reported : 999;
    m_refreshed = true;
}

void TdvPrinter::LockDeviceMode()
{
    TPrinterDriver &driver = CurrentDriver();
    Device = driver.DeviceName();
    Driver = driver.DriverName();
    Port = driver.PortName();
    Locked = true;
}

void TdvPrinter::ApplyDeviceMode()
{
    Locked = false;
    // The driver merges the edited device mode into a full one; the capabilities then have to be
    // read again.
    DevMode = CurrentDriver().Merge(DevMode);
    m_refreshed = false;
}

void TdvPrinter::Reset()
{
    // The next access loads the default printer again.
    m_index = -1;
    m_refreshed = false;
    Locked = false;
}

int TdvPrinter::MMToPixelX(int mm) const
{
    // Example: at 600 dots per inch, 25 mm is 590.55 pixels, rounded to 591.
    return RoundHalfEven(ResolutionX * double(mm) / 25.4);
}

int TdvPrinter::MMToPixelY(int mm) const
{
    return RoundHalfEven(ResolutionY * double(mm) / 25.4);
}

int TdvPrinter::BodyWidth(int LeftMargin, int RightMargin) const
{
    // Each margin is at least the unprintable strip on its side. Example: 4960 wide at 600 dpi,
    // left 20 mm = 472 against OffsetX 100, right 10 mm = 236 against 120: 4960 - 472 - 236 =
    // 4252.
    return PhysicalWidth - qMax(MMToPixelX(LeftMargin), OffsetX)
           - qMax(MMToPixelX(RightMargin), UnprintableRight());
}

int TdvPrinter::BodyHeight(int TopMargin, int BottomMargin) const
{
    return PhysicalHeight - qMax(MMToPixelY(TopMargin), OffsetY)
           - qMax(MMToPixelY(BottomMargin), UnprintableBottom());
}

// --- TdvPrintdata -----------------------------------------------------------------------------

TdvPrintdata &MainPrintData()
{
    static TdvPrintdata data;
    return data;
}

TdvPrintdata::TdvPrintdata(QObject *parent)
    : QObject(parent)
{}

TdvPrintdata::~TdvPrintdata()
{
    closeCanvas();
}

void TdvPrintdata::BeginDoc()
{
    if (m_printing)
        throw TdvPrintdataError(QStringLiteral("既に印刷が開始されています。"));
    // Pages of an earlier document are dropped here, and the first page is opened at once.
    closeCanvas();
    m_pages.clear();
    m_printing = true;
    NewPage();
}

void TdvPrintdata::NewPage()
{
    if (!m_printing)
        throw TdvPrintdataError(QStringLiteral("印刷が開始されていません。"));
    TdvPrinter &printer = GlobalPrinter();
    // The capabilities are read only when stale; a resolution of 0 or less falls back to 96.
    if (!printer.m_refreshed)
        printer.Refresh();
    m_pixelsPerInch = printer.ResolutionY > 0 ? printer.ResolutionY : 96;

    m_pages.push_back(std::make_unique<TMetafileEx>());
    // The old painter is kept until the new canvas has its font, pen, brush, composition mode and
    // direction, so drawing state goes on across pages; ending it then completes that page.
    std::unique_ptr<QPainter> previous = std::move(m_canvas);
    openCanvas(*m_pages.back());
    if (previous) {
        m_canvas->setFont(previous->font());
        m_canvas->setPen(previous->pen());
        m_canvas->setBrush(previous->brush());
        m_canvas->setCompositionMode(previous->compositionMode());
        m_canvas->setLayoutDirection(previous->layoutDirection());
        previous->end(); // completes the previous page
    }
}

void TdvPrintdata::EndDoc()
{
    if (!m_printing)
        throw TdvPrintdataError(QStringLiteral("印刷が開始されていません。"));
    // Ends the last page's painter, so its picture is complete.
    closeCanvas();
    m_printing = false;
}

QPainter &TdvPrintdata::Canvas()
{
    if (!m_printing || !m_canvas)
        throw TdvPrintdataError(QStringLiteral("印刷が開始されていません。"));
    return *m_canvas;
}

const TMetafileEx &TdvPrintdata::Pages(int Index) const
{
    if (m_printing)
        throw TdvPrintdataError(QStringLiteral("印刷が完了していません。"));
    if (Index < 0 || Index >= PageCount())
        throw Exception(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Index));
    return *m_pages.at(size_t(Index));
}

QFont TdvPrintdata::PointFont(const QString &Name, int Points) const
{
    QFont font(DisplayFont(Name, Points).family());
    // Example: 9 points at 600 dpi is MulDiv(9, 600, 72) = 5436 / 72 = 75 pixels; sizes below 1
    // point use 10, and at least 1 pixel.
    font.setPixelSize(qMax(1, MulDiv(Points >= 1 ? Points : 10, m_pixelsPerInch, 72)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void TdvPrintdata::SetFont(const QString &Name, int Points)
{
    Canvas().setFont(PointFont(Name, Points));
}

void TdvPrintdata::openCanvas(TMetafileEx &page)
{
    m_canvas = std::make_unique<QPainter>(&page);
    // NewPage replaces this default font with the previous page's font when there is one.
    m_canvas->setFont(PointFont(QString(), kCanvasPoints));
}

void TdvPrintdata::closeCanvas()
{
    // Only an active painter is ended; the canvas is released either way.
    if (m_canvas && m_canvas->isActive())
        m_canvas->end();
    m_canvas.reset();
}
