/*
 * Serves the printer interface through Qt's printer. Each system printer, and the PDF printer, is
 * a TQtPrinterDriver that builds a fresh QPrinter from a device mode whenever it is asked for
 * metrics, a setup dialog or a job. A job owns that printer together with the painter open on it.
 * The installed list is one process-wide state: it is filled on first use from the print system's
 * printer names plus the PDF printer, can be reread, and can be replaced by a given list until
 * RestorePrinters.
 */
#include "printdevice.h"

#include "platform/exceptions.h"

#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// The resolution of the PDF printer: what a common laser printer has, fine enough for text.
constexpr int kPdfResolution = 600;

// A print job on Qt's printer: the printer lives as long as its painter.
class TQtPrintJob : public TPrintJob
{
public:
    // Opens the painter at once, so every job that exists is drawing. When begin fails, the
    // exception names the output file for the PDF printer (outputFile is empty for the others) and
    // otherwise names the printer.
    TQtPrintJob(std::unique_ptr<QPrinter> printer, const QString &outputFile)
        : m_printer(std::move(printer)), m_outputFile(outputFile)
    {
        if (!m_painter.begin(m_printer.get())) {
            if (!m_outputFile.isEmpty())
                throw Exception(QStringLiteral("ファイル \"%1\" に出力できません。").arg(m_outputFile));
            throw Exception(QStringLiteral("プリンタ \"%1\" で印刷を開始できません。")
                                .arg(m_printer->printerName()));
        }
    }
    // A job destroyed while its painter is still active, as when an exception leaves the drawing
    // code, is aborted, which also removes a partly written PDF file.
    ~TQtPrintJob() override
    {
        if (m_painter.isActive())
            Abort();
    }

    QPainter &Painter() override { return m_painter; }

    void NewPage() override
    {
        if (!m_printer->newPage())
            throw Exception(QStringLiteral("印刷中にエラーが発生しました。"));
    }

    void EndDoc() override
    {
        if (!m_painter.end())
            throw Exception(QStringLiteral("印刷中にエラーが発生しました。"));
    }

    void Abort() override
    {
        // The painter is ended only when still active, so calling Abort after EndDoc, or twice,
        // does not end it a second time.
        m_printer->abort();
        if (m_painter.isActive())
            m_painter.end();
        // A file cut off in the middle is no document: it goes.
        if (!m_outputFile.isEmpty())
            QFile::remove(m_outputFile);
    }

private:
    std::unique_ptr<QPrinter> m_printer;
    QString m_outputFile;
    // Declared after m_printer, so it is destroyed first, while the printer it paints on still
    // exists.
    QPainter m_painter;
};

// A printer of the print system, or (without a name) the PDF printer. The printer's information
// is asked for when needed: the list of printers lives as long as the process, longer than the
// print system's plugin.
class TQtPrinterDriver : public TPrinterDriver
{
public:
    // An empty name selects the PDF printer, and m_pdf keeps that choice for the driver's life.
    explicit TQtPrinterDriver(const QString &name) : m_name(name), m_pdf(name.isEmpty()) {}

    QString DeviceName() const override
    {
        return m_pdf ? QStringLiteral("PDF") : m_name;
    }
    QString DriverName() const override
    {
        if (m_pdf)
            return QStringLiteral("PDF");
        const QString model = QPrinterInfo::printerInfo(m_name).makeAndModel();
        return model.isEmpty() ? QStringLiteral("CUPS") : model;
    }
    QString PortName() const override
    {
        return m_pdf ? QStringLiteral("FILE:") : m_name;
    }

    // Every driver declares orientation and paper. A system printer whose QPrinter supports
    // multiple copies also declares copies and collation, and it takes the system's default page
    // size when that size is valid. The PDF printer keeps TDeviceMode's A4 portrait.
    TDeviceMode DefaultMode() const override
    {
        TDeviceMode mode;
        mode.Fields = DM_ORIENTATION | DM_PAPERSIZE;
        if (!m_pdf) {
            // The print system makes copies and collates them itself.
            const auto printer = createPrinter(mode);
            if (printer->supportsMultipleCopies())
                mode.Fields |= DM_COPIES | DM_COLLATE;
            const QPageSize size = QPrinterInfo::printerInfo(m_name).defaultPageSize();
            if (size.isValid())
                mode.PaperSize = size.id();
        }
        return mode;
    }

    // No driver here reports a maximum of copies.
    int MaxCopies() const override { return 0; }

    // Builds a printer for the mode and reads it at its own resolution: the full rect is the paper
    // and the paint rect is the area inside the minimum margins. For example, at 600 dpi A4 is
    // about 4961 by 7016 pixels, and a quarter-inch margin gives offsets of 150.
    TDeviceCaps Caps(const TDeviceMode &mode) const override
    {
        const auto printer = createPrinter(mode);
        const int resolution = printer->resolution();
        const QPageLayout layout = printer->pageLayout();
        const QRect full = layout.fullRectPixels(resolution);
        const QRect paint = layout.paintRectPixels(resolution);
        TDeviceCaps caps;
        caps.LogPixelsX = resolution;
        caps.LogPixelsY = resolution;
        caps.PhysicalWidth = full.width();
        caps.PhysicalHeight = full.height();
        caps.HorzRes = paint.width();
        caps.VertRes = paint.height();
        caps.PhysicalOffsetX = paint.left() - full.left();
        caps.PhysicalOffsetY = paint.top() - full.top();
        return caps;
    }

    bool Setup(TDeviceMode &mode, QWidget *parent, const TRunDialog &runDialog) override
    {
        auto printer = createPrinter(mode);
        QPageSetupDialog dialog(printer.get(), parent);
        // On acceptance only orientation and paper are copied back; the other fields of mode keep
        // their values.
        const int result = runDialog ? runDialog(dialog) : dialog.exec();
        if (result != QDialog::Accepted)
            return false;
        const QPageLayout layout = printer->pageLayout();
        mode.Orientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE
                                                                           : DMORIENT_PORTRAIT;
        mode.PaperSize = layout.pageSize().id();
        return true;
    }

    std::unique_ptr<TPrintJob> StartDoc(const TDeviceMode &mode, const QString &DocName,
                                        const QString &OutputFile) override
    {
        auto printer = createPrinter(mode);
        printer->setDocName(DocName);
        printer->setCreator(QStringLiteral("Dravon for SQL Server"));
        // Only the PDF printer gets an output file, so for system printers the job has no file to
        // name or remove.
        QString output;
        if (m_pdf) {
            if (OutputFile.isEmpty())
                throw Exception(QStringLiteral("出力ファイル名が指定されていません。"));
            output = OutputFile;
            printer->setOutputFileName(output);
        }
        return std::make_unique<TQtPrintJob>(std::move(printer), output);
    }

private:
    // Builds a new printer on each call. Copies and collation are applied only when the mode
    // declares them, with at least one copy.
    std::unique_ptr<QPrinter> createPrinter(const TDeviceMode &mode) const
    {
        std::unique_ptr<QPrinter> printer;
        if (m_pdf) {
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setResolution(kPdfResolution);
        } else {
            printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(m_name),
                                                 QPrinter::HighResolution);
        }
        printer->setPageSize(QPageSize(mode.PaperSize));
        printer->setPageOrientation(mode.Orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                           : QPageLayout::Portrait);
        // The origin at the printable area, as a printer's device context has it.
        printer->setFullPage(false);
        // Margins at the printer's minimum, so the paint rect that Caps reports is the largest
        // printable area.
        printer->setPageMargins(printer->pageLayout().minimumMargins(),
                                printer->pageLayout().units());
        if (mode.Fields & DM_COPIES)
            printer->setCopyCount(qMax(1, mode.Copies));
        if (mode.Fields & DM_COLLATE)
            printer->setCollateCopies(mode.Collate == DMCOLLATE_TRUE);
        return printer;
    }

    QString m_name;
    bool m_pdf;
};

// loaded tells that the list has been filled; overridden tells that the list came from
// SetInstalledPrinters and ReloadPrinters must leave it alone.
struct PrinterState
{
    bool loaded = false;
    bool overridden = false;
    TPrinterList printers;
    int defaultIndex = -1;
};

PrinterState &State()
{
    static PrinterState state;
    return state;
}

// One driver per system printer name, then the PDF printer last, so the list is never empty. When
// no name matches the system default, index 0 is the default; with no system printers that is PDF.
void LoadMachinePrinters(PrinterState &state)
{
    state.printers.clear();
    state.defaultIndex = -1;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QString &name : QPrinterInfo::availablePrinterNames()) {
        if (name == defaultName)
            state.defaultIndex = int(state.printers.size());
        state.printers << std::make_shared<TQtPrinterDriver>(name);
    }
    state.printers << CreatePdfPrinter();
    if (state.defaultIndex < 0)
        state.defaultIndex = 0;
    state.loaded = true;
}

} // namespace

// Starts from the driver's defaults and takes from mode only the declared fields, each forced into
// range. Any orientation but landscape becomes portrait, copies below 1 become 1, and any collate
// but true becomes false. For the PDF printer, Copies 5 stays 1 because copies are undeclared.
TDeviceMode TPrinterDriver::Merge(const TDeviceMode &mode) const
{
    const TDeviceMode defaults = DefaultMode();
    TDeviceMode merged = defaults;
    if (defaults.Fields & DM_ORIENTATION)
        merged.Orientation = mode.Orientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE
                                                                    : DMORIENT_PORTRAIT;
    if (defaults.Fields & DM_PAPERSIZE)
        merged.PaperSize = mode.PaperSize;
    if (defaults.Fields & DM_COPIES)
        merged.Copies = qMax(1, mode.Copies);
    if (defaults.Fields & DM_COLLATE)
        merged.Collate = mode.Collate == DMCOLLATE_TRUE ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    return merged;
}

QStringList TPrinterDriver::Fonts() const
{
    // Qt's printers embed the fonts of this machine.
    return QFontDatabase::families();
}

std::shared_ptr<TPrinterDriver> CreatePdfPrinter()
{
    return std::make_shared<TQtPrinterDriver>(QString());
}

// The machine's printers are loaded only on the first call; after that, the list changes only
// through a reload, a replacement or a restore.
const TPrinterList &InstalledPrinters()
{
    PrinterState &state = State();
    if (!state.loaded)
        LoadMachinePrinters(state);
    return state.printers;
}

int DefaultPrinterIndex()
{
    // Called for its loading side effect, so the index is never read from an unloaded state.
    InstalledPrinters();
    return State().defaultIndex;
}

void ReloadPrinters()
{
    PrinterState &state = State();
    // Does nothing while a list set by SetInstalledPrinters is in place.
    if (!state.overridden)
        LoadMachinePrinters(state);
}

void SetInstalledPrinters(const TPrinterList &printers, int defaultIndex)
{
    PrinterState &state = State();
    state.printers = printers;
    // Clamps the index into -1 to size-1: with three printers, 7 becomes 2 and -5 becomes -1. The
    // list counts as loaded, so the machine is not read until RestorePrinters.
    state.defaultIndex = printers.isEmpty() ? -1 : qBound(-1, defaultIndex, int(printers.size()) - 1);
    state.loaded = true;
    state.overridden = true;
}

void RestorePrinters()
{
    PrinterState &state = State();
    // Clears the override first, so later ReloadPrinters calls read the machine again.
    state.overridden = false;
    LoadMachinePrinters(state);
}
