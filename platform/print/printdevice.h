// The printers of this machine as the printing services see them: each installed printer is a
// driver with a device name, a driver name and a port, a device mode (orientation, paper, copies,
// collation) whose fields the driver declares, the metrics of its device context for a mode, an
// optional font list, a setup dialog, and print jobs (start, new page, end, abort) on a painter in
// device pixels. The printers of the print system (CUPS) are served through Qt's printer; the
// "PDF" printer, always installed, writes a PDF file whose name the job is given (its port is
// "FILE:", like a printer that prints to a file).
#pragma once

#include <QList>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QPainter;
class QWidget;

// Fields of a device mode that a driver declares.
inline constexpr unsigned DM_ORIENTATION = 0x00000001;
inline constexpr unsigned DM_PAPERSIZE = 0x00000002;
inline constexpr unsigned DM_COPIES = 0x00000100;
inline constexpr unsigned DM_COLLATE = 0x00008000;

inline constexpr int DMORIENT_PORTRAIT = 1;
inline constexpr int DMORIENT_LANDSCAPE = 2;

inline constexpr int DMCOLLATE_FALSE = 0;
inline constexpr int DMCOLLATE_TRUE = 1;

struct TDeviceMode
{
    unsigned Fields = 0; // the fields the driver declares
    int Orientation = DMORIENT_PORTRAIT;
    QPageSize::PageSizeId PaperSize = QPageSize::A4;
    int Copies = 1;
    int Collate = DMCOLLATE_FALSE;

    bool operator==(const TDeviceMode &) const = default;
};

// What the device context of a printer reports for a device mode, in device pixels.
struct TDeviceCaps
{
    int LogPixelsX = 0; // resolution, pixels per inch
    int LogPixelsY = 0;
    int PhysicalWidth = 0; // the paper
    int PhysicalHeight = 0;
    int HorzRes = 0; // the printable area
    int VertRes = 0;
    int PhysicalOffsetX = 0; // the unprintable left and top strips
    int PhysicalOffsetY = 0;
};

// One print job. The painter draws in device pixels with its origin at the printable area's
// top-left corner; failures are exceptions (Exception).
class TPrintJob
{
public:
    virtual ~TPrintJob() = default;
    virtual QPainter &Painter() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // Ends the job without completing it (nothing throws).
    virtual void Abort() = 0;
};

class TPrinterDriver
{
public:
    virtual ~TPrinterDriver() = default;

    virtual QString DeviceName() const = 0;
    virtual QString DriverName() const = 0;
    virtual QString PortName() const = 0;
    // A port of "FILE:" prints into a file that the job is given.
    bool PrintsToFile() const { return PortName() == QLatin1String("FILE:"); }

    // The driver's defaults; Fields tells which fields it declares.
    virtual TDeviceMode DefaultMode() const = 0;
    // The driver's maximum of copies when it makes copies itself; 0 when it does not report one.
    virtual int MaxCopies() const = 0;
    virtual TDeviceCaps Caps(const TDeviceMode &mode) const = 0;
    // Validates an edited device mode and merges it with the driver's own (what the driver does
    // not declare keeps its default). Throws when the driver refuses it.
    virtual TDeviceMode Merge(const TDeviceMode &mode) const;
    // The fonts the printer can print; throws when it cannot list them.
    virtual QStringList Fonts() const;

    // The printer's setup dialog (paper and orientation). RunDialog runs the built dialog
    // modally and returns its result code. True when confirmed; the mode then holds the choice.
    using TRunDialog = std::function<int(QDialog &)>;
    virtual bool Setup(TDeviceMode &mode, QWidget *parent, const TRunDialog &runDialog) = 0;

    // Starts a job named DocName. OutputFile is the file of a printer that prints to a file and
    // is ignored by the others.
    virtual std::unique_ptr<TPrintJob> StartDoc(const TDeviceMode &mode, const QString &DocName,
                                                const QString &OutputFile) = 0;
};

using TPrinterList = QList<std::shared_ptr<TPrinterDriver>>;

// The installed printers (the print system's, then "PDF") and the index of the default one
// (-1 when there is none). Read once; ReloadPrinters reads them again.
const TPrinterList &InstalledPrinters();
int DefaultPrinterIndex();
void ReloadPrinters();

// Replaces the installed printers (tests); an empty list with -1 leaves none installed.
// RestorePrinters goes back to the machine's own.
void SetInstalledPrinters(const TPrinterList &printers, int defaultIndex);
void RestorePrinters();

// The driver that prints into a PDF file (its device name is "PDF").
std::shared_ptr<TPrinterDriver> CreatePdfPrinter();
