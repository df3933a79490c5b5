// A printer for the printing tests: its metrics and declared device-mode fields are the test's,
// and its jobs record the text drawn on every page with its position in device pixels.
#pragma once

#include "controls/dvprinter.h"
#include "controls/fprint.h"
#include "core/dveditoroption.h"
#include "core/dvoptions.h"
#include "platform/print/printdevice.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <algorithm>
#include <map>
#include <memory>

// One text item drawn on a page, at its baseline position.
struct TDrawnText
{
    // Position after the painter's transform, in device pixels.
    QPointF Pos;
    QString Text;
};
using TDrawnPage = QList<TDrawnText>;

class TTextRecorderEngine : public QPaintEngine
{
public:
    // Claiming every feature makes QPainter hand drawing calls straight to this engine.
    TTextRecorderEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        // The latest transform is kept so drawTextItem can map its points to device coordinates.
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // Text drawn before any page exists starts the first page.
        if (Pages.isEmpty())
            Pages.append(TDrawnPage());
        // Text is added to the last page, which is the current one.
        Pages.last().append({m_transform.map(p), item.text()});
    }
    Type type() const override { return User; }

    // One list of drawn text per page; TFakePrintJob appends a page at start and on each NewPage.
    QList<TDrawnPage> Pages;

private:
    QTransform m_transform;
};

class TTextRecorder : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    TTextRecorderEngine &Engine() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            // 100000 pixels at 254 dpi is 100000 / 254 × 25.4 = 10000 mm, matching the millimetre
            // metrics below.
            return 100000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 10000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // Matches TFakePrinter's 254 dpi, which is ten pixels per millimetre.
            return 254;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 1 << 24;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    // Mutable because paintEngine() is const but must return a non-const engine.
    mutable TTextRecorderEngine m_engine;
};

class TFakePrintJob : public TPrintJob
{
public:
    // The painter starts at construction and the first page is created, so drawing before any
    // NewPage lands on page one.
    explicit TFakePrintJob(QList<TDrawnPage> *printed) : m_printed(printed)
    {
        m_painter.begin(&m_device);
        m_device.Engine().Pages.append(TDrawnPage());
    }
    QPainter &Painter() override { return m_painter; }
    void NewPage() override { m_device.Engine().Pages.append(TDrawnPage()); }
    // The painter ends first so all drawing is recorded, and then every page is copied to the
    // printer's list.
    void EndDoc() override
    {
        m_painter.end();
        *m_printed = m_device.Engine().Pages;
    }
    // Abort copies nothing, so the printer's Printed stays as StartDoc left it, empty.
    void Abort() override { m_painter.end(); }

private:
    // Points to TFakePrinter::Printed, so the printer must outlive the job.
    QList<TDrawnPage> *m_printed;
    TTextRecorder m_device;
    // Declared after m_device, so it is destroyed first and never outlives the device it paints
    // on.
    QPainter m_painter;
};

// 254 dpi, so that one millimetre is ten device pixels.
class TFakePrinter : public TPrinterDriver
{
public:
    // Tests may overwrite these fields before printing; Caps returns DeviceCaps whatever mode it
    // is given.
    TDeviceCaps DeviceCaps{254, 254, 2100, 2970, 2000, 2850, 50, 60};
    // DefaultMode puts these flags into an otherwise default mode.
    unsigned Fields = DM_ORIENTATION;
    int ReportedMaxCopies = 0;

    // What the last job was given and what it printed.
    TDeviceMode JobMode;
    QString JobName;
    int Jobs = 0;
    QList<TDrawnPage> Printed;

    QString DeviceName() const override { return QStringLiteral("テストプリンタ"); }
    QString DriverName() const override { return QStringLiteral("TEST"); }
    QString PortName() const override { return QStringLiteral("LPT1:"); }
    TDeviceMode DefaultMode() const override
    {
        TDeviceMode mode;
        mode.Fields = Fields;
        return mode;
    }
    int MaxCopies() const override { return ReportedMaxCopies; }
    TDeviceCaps Caps(const TDeviceMode &) const override { return DeviceCaps; }
    // Setup never shows a dialog and always returns false.
    bool Setup(TDeviceMode &, QWidget *, const TRunDialog &) override { return false; }
    // Each job records its mode and name, increments the job count and clears Printed, so Printed
    // holds only the latest job.
    std::unique_ptr<TPrintJob> StartDoc(const TDeviceMode &mode, const QString &DocName,
                                        const QString &) override
    {
        JobMode = mode;
        JobName = DocName;
        ++Jobs;
        Printed.clear();
        return std::make_unique<TFakePrintJob>(&Printed);
    }
};

// The rows of a page: text items on one baseline joined in order, top to bottom.
struct TDrawnRow
{
    qreal Y;
    qreal X;
    QString Text;
};
inline QList<TDrawnRow> RowsOf(const TDrawnPage &page)
{
    // The ordered map keyed by the rounded y sorts lines top to bottom and merges baselines that
    // differ only by a fraction of a pixel.
    std::map<qint64, QList<TDrawnText>> byLine;
    for (const TDrawnText &text : page)
        byLine[qRound64(text.Pos.y())].append(text);
    QList<TDrawnRow> rows;
    for (auto &[y, items] : byLine) {
        // Within a line, items are joined from left to right.
        std::sort(items.begin(), items.end(),
                  [](const TDrawnText &a, const TDrawnText &b) { return a.Pos.x() < b.Pos.x(); });
        // Each map entry holds at least one item, so first() is valid; the row's X is its leftmost
        // item.
        TDrawnRow row{qreal(y), items.first().Pos.x(), QString()};
        for (const TDrawnText &item : items)
            row.Text += item.Text;
        rows.append(row);
    }
    return rows;
}
