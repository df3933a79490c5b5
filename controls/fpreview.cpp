/*
 * Shows the recorded print pages one at a time as a scaled image of a sheet of paper, and lets the
 * user page, zoom, print or close. Execute builds the dialog over the main window, hides that
 * window while the modal loop runs, and returns whether Print was chosen. ShowPage draws in two
 * passes: the sheet with its page is recorded as a picture in printer pixels, then played into an
 * image scaled to the screen and the zoom. Each action handler changes Page or Zoom and calls
 * ShowPage, which ends by updating which actions are enabled.
 */
#include "fpreview.h"

#include "dvhelp.h"
#include "dvimages.h"
#include "dvprinter.h"

#include "core/dvapplication.h"
#include "core/dvmsgbox.h"
#include "core/dvoptions.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kHelpContext = 12100;
constexpr int kButtonWidth = 78;
// Zoom runs from 0.5 to 2.0 in steps of 0.25. These are exact binary fractions, so repeated steps
// land exactly on the bounds that UpdateActions compares against.
constexpr double kZoomStep = 0.25;
constexpr double kZoomMin = 0.5;
constexpr double kZoomMax = 2.0;
// Around the sheet: its shadow 50 pixels down and right, and a margin of 50 pixels.
constexpr int kSheetOffset = 50;
constexpr int kShadowOffset = 100;
constexpr int kFrame = 150;

QWidget *MainWindow()
{
    // Outside a TdvApplication there is no main window, and the preview falls back to a size based
    // on the screen.
    auto *app = qobject_cast<TdvApplication *>(QCoreApplication::instance());
    return app ? app->MainWindow() : nullptr;
}

// Shows a hidden window again when the preview ends, also after an error.
class THiddenWindow
{
public:
    // Only a visible window is hidden, so a window that was already hidden stays hidden
    // afterwards.
    explicit THiddenWindow(QWidget *window) : m_window(window && window->isVisible() ? window : nullptr)
    {
        if (m_window)
            m_window->hide();
    }
    ~THiddenWindow()
    {
        if (m_window)
            m_window->show();
    }
    THiddenWindow(const THiddenWindow &) = delete;
    THiddenWindow &operator=(const THiddenWindow &) = delete;

private:
    QWidget *m_window;
};

} // namespace

TfrmPreview::TfrmPreview(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    setWindowIcon(imgMain().icon(99));
    SetHelpContext(this, kHelpContext);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setSizeGripEnabled(true);

    tolPreview = new QToolBar(this);
    tolPreview->setObjectName(QStringLiteral("tolPreview"));
    tolPreview->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tolPreview->setIconSize(QSize(22, 22));
    tolPreview->setMovable(false);

    struct ActionDef
    {
        QAction *&action;
        const char *name;
        const char *caption;
        const char *hint;
        int image;
        void (TfrmPreview::*execute)();
    };
    const ActionDef defs[] = {
        {actPrint, "actPrint", "印刷(&P)", "印刷|ダイアグラムを印刷します。", 98,
         &TfrmPreview::actPrintExecute},
        {actPrevPage, "actPrevPage", "前頁(&R)", "前頁|前のページを表示します。", 32,
         &TfrmPreview::actPrevPageExecute},
        {actNextPage, "actNextPage", "次頁(&N)", "次頁|次のページを表示します。", 33,
         &TfrmPreview::actNextPageExecute},
        {actZoomUp, "actZoomUp", "拡大(&U)", "拡大|印刷イメージを拡大します。", 100,
         &TfrmPreview::actZoomUpExecute},
        {actZoomDown, "actZoomDown", "縮小(&D)", "縮小|印刷イメージを縮小します。", 101,
         &TfrmPreview::actZoomDownExecute},
        {actExit, "actExit", "終了(&X)", "終了|プレビュー画面を閉じます。", 42,
         &TfrmPreview::actExitExecute},
    };
    for (const ActionDef &def : defs) {
        const QString caption = QString::fromUtf8(def.caption);
        // The hint's part before '|' becomes the tool tip and its part after becomes the status
        // tip. A hint without '|' gets an empty status tip.
        const QStringList hint = QString::fromUtf8(def.hint).split(u'|');
        def.action = new QAction(imgMain().icon(def.image), caption, this);
        def.action->setObjectName(QString::fromLatin1(def.name));
        def.action->setToolTip(hint.value(0));
        def.action->setStatusTip(hint.value(1));
        // The shortcut comes from the caption's mnemonic. For example, "印刷(&P)" gives Alt+P.
        def.action->setShortcut(QKeySequence::mnemonic(caption));
        def.action->setShortcutContext(Qt::WindowShortcut);
        connect(def.action, &QAction::triggered, this, def.execute);
        tolPreview->addAction(def.action);
        // Adding the action to the dialog as well keeps its WindowShortcut active anywhere in the
        // dialog.
        addAction(def.action);
    }

    // No parent is given here; setWidget below gives the scroll area ownership of the label.
    imgPreview = new QLabel;
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    scrPreview = new QScrollArea(this);
    scrPreview->setObjectName(QStringLiteral("scrPreview"));
    scrPreview->setWidget(imgPreview);
    // The label keeps the image's size, so the scroll area scrolls over a zoomed page instead of
    // shrinking it.
    scrPreview->setWidgetResizable(false);
    scrPreview->setAlignment(Qt::AlignCenter);
    scrPreview->setBackgroundRole(QPalette::Button);

    stsPreview = new QStatusBar(this);
    stsPreview->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolPreview);
    layout->addWidget(scrPreview, 1);
    layout->addWidget(stsPreview);
}

bool TfrmPreview::Execute()
{
    QWidget *main = MainWindow();
    TfrmPreview preview(main);
    preview.Page = 1;
    preview.Zoom = 1.0;
    // The first page is drawn before the dialog is shown, so it opens with the image ready.
    preview.ShowPage();
    if (main) {
        preview.setGeometry(main->geometry());
        // The preview takes the main window's place and state; a minimized state is dropped so the
        // dialog opens visible.
        preview.setWindowState(main->windowState() & ~Qt::WindowMinimized);
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        preview.resize(qMin(area.width(), 1000), qMin(area.height(), 1000));
    }
    {
        // The inner scope restores the main window as soon as the modal loop ends, before the
        // result is read.
        THiddenWindow hidden(main);
        ExecModalDialog(preview);
    }
    return preview.PrintChosen();
}

void TfrmPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Button widths are set on the first show only; later shows skip this.
    if (m_shown)
        return;
    m_shown = true;
    for (QAction *action : tolPreview->actions())
        if (QWidget *button = tolPreview->widgetForAction(action))
            button->setMinimumWidth(kButtonWidth);
}

bool TfrmPreview::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // Status tips from the toolbar actions go to the dialog's own status bar.
        stsPreview->showMessage(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void TfrmPreview::ShowPage()
{
    imgPreview->clear();
    TdvPrinter &printer = GlobalPrinter();
    printer.Refresh();
    // A margin narrower than the printer's unprintable strip is widened to that strip, matching
    // where the body can actually print.
    const int left = qMax(printer.MMToPixelX(PrintOption.LeftMargin), printer.OffsetX);
    const int top = qMax(printer.MMToPixelY(PrintOption.TopMargin), printer.OffsetY);
    const int width = printer.PhysicalWidth;
    const int height = printer.PhysicalHeight;

    // The sheet in printer pixels: the area, the shadow, the paper and the page on it.
    TMetafileEx sheet;
    {
        QPainter canvas(&sheet);
        canvas.fillRect(QRect(0, 0, width + kFrame, height + kFrame), palette().color(QPalette::Button));
        canvas.setPen(QPen(Qt::black, 0));
        canvas.setBrush(Qt::gray);
        // The shadow sits 50 pixels lower and further right than the paper. The frame of 150
        // leaves a 50-pixel margin beyond the shadow's far edge.
        canvas.drawRect(QRect(kShadowOffset, kShadowOffset, width, height));
        canvas.setBrush(Qt::white);
        canvas.drawRect(QRect(kSheetOffset, kSheetOffset, width, height));
        canvas.setBrush(Qt::NoBrush);
        const TdvPrintdata &data = MainPrintData();
        // While the data is still being recorded, or when Page is out of range, only the blank
        // paper is shown.
        if (!data.Printing() && Page >= 1 && Page <= data.PageCount())
            data.Pages(Page - 1).Draw(canvas, QPointF(left + kSheetOffset, top + kSheetOffset));
    }

    // At the paper's real size on this screen, times the zoom.
    const double resolutionX = printer.ResolutionX > 0 ? printer.ResolutionX : 96;
    const double resolutionY = printer.ResolutionY > 0 ? printer.ResolutionY : 96;
    // This converts printer pixels to screen pixels at the paper's real size, then applies the
    // zoom. For example, a width of 4960 at 600 dpi on a 96 dpi screen at zoom 1 gives (4960 +
    // 150) * 96 / 600 = 817.6, rounded to 818.
    const int shownWidth = int(std::lround((width + kFrame) * logicalDpiX() / resolutionX * Zoom));
    const int shownHeight = int(std::lround((height + kFrame) * logicalDpiY() / resolutionY * Zoom));
    const qreal ratio = devicePixelRatioF();
    // The image is allocated in physical pixels for high-DPI screens, with at least 1 pixel in
    // each direction. setDevicePixelRatio keeps its logical size at shownWidth by shownHeight.
    QImage image(qMax(1, int(shownWidth * ratio)), qMax(1, int(shownHeight * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(palette().color(QPalette::Button));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The scale maps the sheet's printer-pixel extent onto the logical image size.
        painter.scale(shownWidth / double(width + kFrame), shownHeight / double(height + kFrame));
        sheet.Draw(painter, QPointF(0, 0));
    }
    m_picture = image;
    imgPreview->setPixmap(QPixmap::fromImage(image));
    // The label is resized by hand because the scroll area does not resize its widget.
    imgPreview->resize(shownWidth, shownHeight);
    UpdateActions();
}

void TfrmPreview::UpdateActions()
{
    // While printing, the page count is taken as 0, which disables Next.
    const int pages = MainPrintData().Printing() ? 0 : MainPrintData().PageCount();
    actPrevPage->setEnabled(Page > 1);
    actNextPage->setEnabled(Page < pages);
    actZoomUp->setEnabled(Zoom < kZoomMax);
    actZoomDown->setEnabled(Zoom > kZoomMin);
}

void TfrmPreview::actPrintExecute()
{
    // PrintChosen reports this flag after the dialog closes.
    m_print = true;
    accept();
}

void TfrmPreview::actPrevPageExecute()
{
    if (Page <= 1)
        return;
    --Page;
    ShowPage();
}

void TfrmPreview::actNextPageExecute()
{
    if (Page >= MainPrintData().PageCount())
        return;
    ++Page;
    ShowPage();
}

void TfrmPreview::actZoomUpExecute()
{
    if (Zoom < kZoomMax) {
        Zoom += kZoomStep;
        ShowPage();
    }
}

void TfrmPreview::actZoomDownExecute()
{
    if (Zoom > kZoomMin) {
        Zoom -= kZoomStep;
        ShowPage();
    }
}

void TfrmPreview::actExitExecute()
{
    m_print = false;
    reject();
}
