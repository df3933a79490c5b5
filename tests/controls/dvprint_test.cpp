/*
 * Tests the text printing path against a fake printer that SetUp installs as the only printer.
 * TfrmPrint's static BeginPrint, PrintText and EndPrint lay text out into MainPrintData. Those
 * pages are replayed onto a TTextRecorder so each drawn row can be read back with its text and
 * position. Dialog tests install a modal dialog hook that sends every TfrmPrint or TfrmPreview
 * through RunScripted, where a TDialogScript decides which buttons are pressed; the test then
 * inspects what the fake printer received. PrintOption, EditorOption and GlobalPrinter are shared
 * globals, so the fixture resets them around every test.
 */
#include "printfixture.h"

#include "controls/dvcontrols.h"
#include "controls/dvupdown.h"
#include "controls/fpreview.h"
#include "core/dvmsgbox.h"

#include <QAction>
#include <QButtonGroup>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Each test starts with a fresh TFakePrinter and a reset global printer, so device caps or
// capability bits changed by one test never reach the next.
class Printing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        printer = std::make_shared<TFakePrinter>();
        SetInstalledPrinters({printer}, 0);
        // Reset comes after SetInstalledPrinters, so the global printer starts from the list just
        // installed.
        GlobalPrinter().Reset();
        // Options are rewritten every test because tests change LeftMargin and the dialog flow
        // stores its values back into PrintOption (checked in DialogPreviewAndCancelFlow).
        PrintOption = TdvPrintOption{0, 20, 20, 20, 20, QString(), 10};
        EditorOption.TabSize = 8;
    }
    void TearDown() override
    {
        // The real printer list is restored first, then the global printer is reset against it,
        // mirroring the order used in SetUp.
        RestorePrinters();
        GlobalPrinter().Reset();
    }

    // Produces one complete document. newNumbering goes straight to PrintText and decides whether
    // this text's page numbers restart at 1 or continue from the previous text.
    static void Print(const QString &title, const QStringList &lines, bool newNumbering = true)
    {
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintText(title, lines, newNumbering);
        TfrmPrint::EndPrint();
    }

    // The recorded pages as their rows: title first, page number last, body between.
    static QList<QList<TDrawnRow>> RecordedPages()
    {
        QList<QList<TDrawnRow>> pages;
        for (int i = 0; i < MainPrintData().PageCount(); ++i) {
            // Each page gets its own fresh recorder and is drawn at the origin, so only the
            // recorder's first page is read and every Y is relative to its own page.
            TTextRecorder device;
            QPainter painter(&device);
            MainPrintData().Pages(i).Draw(painter, QPointF(0, 0));
            painter.end();
            pages << RowsOf(device.Engine().Pages.value(0));
        }
        return pages;
    }

    // Skips index 0 (the title) and the last row (the page number). A page with fewer than three
    // rows gives an empty list.
    static QStringList BodyTexts(const QList<TDrawnRow> &page)
    {
        QStringList texts;
        for (int i = 1; i + 1 < page.size(); ++i)
            texts << page.at(i).Text;
        return texts;
    }

    // Numbers run from 1 to count, so the default format gives "行 1" … "行 count"; a count of 0
    // gives an empty list.
    static QStringList Lines(int count, const QString &format = QStringLiteral("行 %1"))
    {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << format.arg(i);
        return lines;
    }

    // The height of one row of the layout, measured on a printed probe.
    qreal RowHeight()
    {
        Print(QStringLiteral("T"), {QStringLiteral("a"), QStringLiteral("b")});
        const QList<TDrawnRow> page = RecordedPages().value(0);
        // The gap between the first two body rows. This needs at least two body lines, hence the
        // two-line probe. Because it prints, it overwrites MainPrintData and must run before the
        // print being tested.
        return page.at(2).Y - page.at(1).Y;
    }

    // The same object held in the installed printer list. Tests change its Fields, DeviceCaps and
    // ReportedMaxCopies, and read Printed, Jobs, JobMode and JobName.
    std::shared_ptr<TFakePrinter> printer;
};

// Runs the print dialog through the hook: Prepare fills it, then its print button is pressed.
struct TDialogScript
{
    std::function<void(TfrmPrint &)> Prepare;
    std::function<bool(TfrmPreview &)> Preview; // true: print from the preview
    // RunScripted increments these counters before calling the script, so Prepare can tell the
    // first dialog from a later one by PrintDialogs.
    int PrintDialogs = 0;
    int Previews = 0;
    QStringList Messages;
};

// Returns the dialog's own result after the script has acted. With no Prepare, print is pressed
// directly; with no Preview, or if Preview returns false, the preview exits. Any other dialog
// counts as rejected.
int RunScripted(QDialog &dialog, TDialogScript &script)
{
    if (auto *print = qobject_cast<TfrmPrint *>(&dialog)) {
        ++script.PrintDialogs;
        if (script.Prepare)
            script.Prepare(*print);
        else
            print->btnPrint->click();
        // The result is read after the clicks, so a Prepare that presses cancel makes ExecutePrint
        // see a rejected dialog.
        return print->result();
    }
    if (auto *preview = qobject_cast<TfrmPreview *>(&dialog)) {
        ++script.Previews;
        if (script.Preview && script.Preview(*preview))
            preview->actPrint->trigger();
        else
            preview->actExit->trigger();
        return preview->result();
    }
    return QDialog::Rejected;
}

// A printed page's number is the text of its last drawn row, in the order the pages reached the
// printer.
QStringList PageNumbersOf(const QList<TDrawnPage> &printed)
{
    QStringList numbers;
    for (const TDrawnPage &page : printed)
        numbers << RowsOf(page).last().Text;
    return numbers;
}

} // namespace

TEST_F(Printing, PrintDataRefusesCallsOutOfOrder)
{
    TdvPrintdata data;
    // Returns the Exception's message, or an empty string when the call does not throw, so a
    // missing refusal shows up as a mismatch against the expected text.
    const auto messageOf = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const Exception &e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf([&] { data.NewPage(); }), QStringLiteral("印刷が開始されていません。"));
    EXPECT_EQ(messageOf([&] { data.EndDoc(); }), QStringLiteral("印刷が開始されていません。"));
    data.BeginDoc();
    EXPECT_EQ(messageOf([&] { data.BeginDoc(); }), QStringLiteral("既に印刷が開始されています。"));
    EXPECT_EQ(messageOf([&] { data.Pages(0); }), QStringLiteral("印刷が完了していません。"));
    // BeginDoc already opened the first page, so one NewPage makes two, and index 2 is the first
    // one out of range.
    data.NewPage();
    data.EndDoc();
    EXPECT_EQ(data.PageCount(), 2);
    EXPECT_EQ(messageOf([&] { data.Pages(2); }),
              QStringLiteral("リストのインデックスが範囲を超えています (2)"));
    // After EndDoc the canvas is refused with the same "not started" message used before BeginDoc.
    EXPECT_EQ(messageOf([&] { data.Canvas(); }), QStringLiteral("印刷が開始されていません。"));
}

TEST_F(Printing, EveryTextStartsAPageAndNumbersItsOwnPages)
{
    // Eighty lines per text fill two pages each, which is why four pages are asserted.
    const QStringList a = Lines(80, QStringLiteral("A %1"));
    const QStringList b = Lines(80, QStringLiteral("B %1"));
    // Runs both modes on the same input. Without new numbering the second text continues at 3 and
    // 4 instead of restarting.
    for (const bool newNumbering : {true, false}) {
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintText(QStringLiteral("表題A"), a, newNumbering);
        TfrmPrint::PrintText(QStringLiteral("表題B"), b, newNumbering);
        TfrmPrint::EndPrint();
        const auto pages = RecordedPages();
        ASSERT_EQ(pages.size(), 4);
        QStringList titles, numbers, body;
        for (const auto &page : pages) {
            titles << page.first().Text;
            numbers << page.last().Text;
            body << BodyTexts(page);
            EXPECT_LT(page.first().Y, 0);    // above the body
            EXPECT_GT(page.last().Y, 2570); // below it (body height 2970 - 200 - 200)
        }
        EXPECT_EQ(titles, (QStringList{"表題A", "表題A", "表題B", "表題B"}));
        const QStringList expected = newNumbering ? QStringList{"1", "2", "1", "2"}
                                                  : QStringList{"1", "2", "3", "4"};
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(body, a + b);
        // The second text starts at the top of page 3 rather than filling the rest of page 2.
        EXPECT_EQ(BodyTexts(pages.at(2)).first(), QStringLiteral("B 1"));
    }
}

TEST_F(Printing, PageBreaksKeepEveryCharacterOnce)
{
    // The row height is measured rather than assumed, so the page height below fits exactly ten
    // rows with any font. For example, a row of 47.25 gives ceil(472.5) = 473 and a physical
    // height of 873.
    const qreal row = RowHeight();
    ASSERT_GT(row, 10);
    // A body of exactly ten rows.
    printer->DeviceCaps.PhysicalHeight = 400 + int(std::ceil(row * 10));
    // The printable height is 120 less than the paper, matching the 60-pixel strip top and bottom
    // that BodyHeight shows below. Refresh makes the global printer re-read these caps.
    printer->DeviceCaps.VertRes = printer->DeviceCaps.PhysicalHeight - 120;
    GlobalPrinter().Refresh();

    Print(QStringLiteral("T"), Lines(10));
    ASSERT_EQ(RecordedPages().size(), 1); // the tenth row ends on the bottom: it stays

    Print(QStringLiteral("T"), Lines(11));
    auto pages = RecordedPages();
    ASSERT_EQ(pages.size(), 2);
    // A break at a line end: the next page starts with the next line, on its first row.
    EXPECT_EQ(pages.at(1).at(1).Text, QStringLiteral("行 11"));
    // The carried line sits on the same Y as page 0's first body row, so no blank row is left at
    // the top.
    EXPECT_DOUBLE_EQ(pages.at(1).at(1).Y, pages.at(0).at(1).Y);

    // A break inside a line: the line goes on at the top of the next page.
    QString longLine;
    // Builds 120 fixed-width tokens ("顧客000 ", "顧客001 ", …), far wider than one row, so the line
    // must wrap and cross the page break.
    for (int i = 0; i < 120; ++i)
        longLine += QStringLiteral("顧客%1 ").arg(i, 3, 10, QChar(u'0'));
    Print(QStringLiteral("T"), Lines(9) << longLine << QStringLiteral("最後の行"));
    pages = RecordedPages();
    ASSERT_GE(pages.size(), 2);
    QStringList body;
    for (const auto &page : pages)
        body << BodyTexts(page);
    // Nine short lines plus the first row of the long line fill the ten-row body exactly.
    EXPECT_EQ(BodyTexts(pages.at(0)).size(), 10);
    EXPECT_TRUE(longLine.startsWith(BodyTexts(pages.at(0)).last()));
    // (The blanks where a row wraps are not drawn.)
    const auto solid = [](QString text) { return text.remove(u' '); };
    // Dropping the nine short lines and the last line leaves only the long line's pieces across
    // all pages. Joined without blanks, they must equal the original: nothing lost or doubled at
    // the break.
    EXPECT_EQ(solid(body.mid(9, body.size() - 10).join(QString())), solid(longLine));
    EXPECT_EQ(body.last(), QStringLiteral("最後の行"));

    // A remainder of several pages after the last line is printed whole.
    const QString remainder = longLine.repeated(5);
    Print(QStringLiteral("T"), {remainder});
    pages = RecordedPages();
    // A single line five times as long, with nothing after it, still prints to its end over more
    // than three pages.
    EXPECT_GT(pages.size(), 3);
    body.clear();
    for (const auto &page : pages)
        body << BodyTexts(page);
    EXPECT_EQ(solid(body.join(QString())), solid(remainder));
}

TEST_F(Printing, BodyNeverNearerTheEdgeThanTheUnprintableStrip)
{
    TdvPrinter &device = GlobalPrinter();
    device.Refresh();
    // At 10 pixels per millimetre, a 20 mm margin is 200 pixels. A 2 mm margin (20 pixels) lies
    // inside the 50-pixel horizontal strip, so the strip wins. Vertically the strip is 60, so
    // margins of 20 and 30 both give 60.
    EXPECT_EQ(device.BodyWidth(20, 20), 2100 - 200 - 200);
    EXPECT_EQ(device.BodyWidth(2, 2), 2100 - 50 - 50);
    EXPECT_EQ(device.BodyHeight(2, 3), 2970 - 60 - 60);
    EXPECT_EQ(device.MMToPixelX(1), 10);

    for (const int left : {2, 20}) {
        PrintOption.LeftMargin = left;
        TDialogScript script;
        TScopedModalDialogHook hook([&](QDialog &d) { return RunScripted(d, script); });
        TfrmPrint::ExecutePrint(QStringLiteral("dbo.顧客"),
                                [] { Print(QStringLiteral("dbo.顧客"), {QStringLiteral("SELECT 1")}); });
        ASSERT_EQ(printer->Printed.size(), 1);
        // The printer's origin is the printable area's corner, 50 pixels in from the paper's.
        const TDrawnRow body = RowsOf(printer->Printed.first()).at(1);
        // Printer X is measured from the printable corner: a left margin of 2 puts the body at 0,
        // and a margin of 20 puts it at 200 − 50 = 150, within 12 pixels.
        EXPECT_NEAR(body.X, left == 2 ? 0 : 200 - 50, 12) << left;
        // The job name is the title with a fixed prefix.
        EXPECT_EQ(printer->JobName, QStringLiteral("DVSR - dbo.顧客"));
    }
}

TEST_F(Printing, CopiesAndCollationFallBackToWhatTheDriverCan)
{
    // fields simulates the driver's capability bits. driverCopies is checked only when DM_COPIES
    // is set.
    struct Case
    {
        unsigned fields;
        bool collate;
        QStringList pages;
        int driverCopies;
    };
    const Case cases[] = {
        {0, true, {"1", "2", "1", "2", "1", "2"}, 1},          // we collate: three passes
        {0, false, {"1", "1", "1", "2", "2", "2"}, 1},         // we copy each page
        {DM_COPIES, false, {"1", "2"}, 3},                     // the driver copies
        {DM_COPIES, true, {"1", "2", "1", "2", "1", "2"}, 1},  // we collate, the driver once
        {DM_COPIES | DM_COLLATE, true, {"1", "2"}, 3},         // the driver does both
    };
    for (const Case &c : cases) {
        printer->Fields = c.fields;
        // Reset after changing Fields, so the capabilities are read again for this case.
        GlobalPrinter().Reset();
        TDialogScript script;
        script.Prepare = [&](TfrmPrint &dialog) {
            dialog.txtCopies->setText(QStringLiteral("3"));
            // Collation can be chosen in every case, even when the driver supports neither copies
            // nor collation.
            EXPECT_TRUE(dialog.chkCollate->isEnabled());
            dialog.chkCollate->setChecked(c.collate);
            dialog.btnPrint->click();
        };
        TScopedModalDialogHook hook([&](QDialog &d) { return RunScripted(d, script); });
        // Eighty lines give two pages, and the dialog asks for three copies.
        TfrmPrint::ExecutePrint(QStringLiteral("T"), [] { Print(QStringLiteral("T"), Lines(80)); });
        EXPECT_EQ(PageNumbersOf(printer->Printed), c.pages) << c.fields << c.collate;
        if (c.fields & DM_COPIES) {
            EXPECT_EQ(printer->JobMode.Copies, c.driverCopies) << c.fields << c.collate;
        }
        if (c.fields & DM_COLLATE) {
            EXPECT_EQ(printer->JobMode.Collate, DMCOLLATE_TRUE);
        }
    }
}

TEST_F(Printing, PageRangeAndTooManyCopies)
{
    struct Case
    {
        QString from;
        QString to;
        QStringList pages;
    };
    const Case cases[] = {
        {"2", "", {"2", "3"}},
        {"", "", {"1", "2", "3"}},
        {"", "2", {"1", "2"}},
        {"3", "3", {"3"}},
    };
    // 130 lines give three pages. An empty "from" means page 1 and an empty "to" means the last
    // page.
    const auto render = [] { Print(QStringLiteral("T"), Lines(130)); };
    for (const Case &c : cases) {
        TDialogScript script;
        script.Prepare = [&](TfrmPrint &dialog) {
            // The range fields stay disabled until the pages option is chosen.
            EXPECT_FALSE(dialog.txtFrom->isEnabled());
            dialog.rdoPages->setChecked(true);
            EXPECT_TRUE(dialog.txtFrom->isEnabled());
            dialog.txtFrom->setText(c.from);
            dialog.txtTo->setText(c.to);
            dialog.btnPrint->click();
        };
        TScopedModalDialogHook hook([&](QDialog &d) { return RunScripted(d, script); });
        TfrmPrint::ExecutePrint(QStringLiteral("T"), render);
        EXPECT_EQ(PageNumbersOf(printer->Printed), c.pages) << c.from.toStdString() << "-"
                                                            << c.to.toStdString();
    }

    // A driver that copies up to 10: 11 copies are refused, the dialog stays open.
    printer->Fields = DM_COPIES;
    printer->ReportedMaxCopies = 10;
    GlobalPrinter().Reset();
    TDialogScript script;
    QStringList warnings;
    TScopedMessageBoxAnswerer answerer([&](const TMessageBoxCall &call) {
        warnings << call.Text;
        // The refusal must use a warning icon. IDOK lets the dialog go on.
        EXPECT_EQ(call.Flags & MB_ICONMASK, MB_ICONWARNING);
        return IDOK;
    });
    script.Prepare = [&](TfrmPrint &dialog) {
        EXPECT_EQ(dialog.udCopies->Max(), 10);
        dialog.txtCopies->setText(QStringLiteral("11"));
        dialog.btnPrint->click();
        // The refused click leaves the dialog unaccepted; the second click, with 10 copies, is
        // accepted.
        EXPECT_TRUE(warnings.size() == 1 && dialog.result() != QDialog::Accepted);
        dialog.txtCopies->setText(QStringLiteral("10"));
        dialog.btnPrint->click();
    };
    TScopedModalDialogHook hook([&](QDialog &d) { return RunScripted(d, script); });
    // Cleared here so only this run's jobs are counted. The refused attempt must not start a job.
    printer->Jobs = 0;
    TfrmPrint::ExecutePrint(QStringLiteral("T"), render);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("印刷部数の値を小さくして下さい。")});
    EXPECT_EQ(printer->Jobs, 1);
    EXPECT_EQ(printer->JobMode.Copies, 10);
}

TEST_F(Printing, DialogPreviewAndCancelFlow)
{
    int renders = 0;
    const auto render = [&] {
        ++renders;
        Print(QStringLiteral("T"), Lines(130));
    };

    // Cancel: nothing is rendered.
    {
        TDialogScript script;
        script.Prepare = [](TfrmPrint &dialog) { dialog.btnCancel->click(); };
        TScopedModalDialogHook hook([&](QDialog &d) { return RunScripted(d, script); });
        TfrmPrint::ExecutePrint(QStringLiteral("T"), render);
        EXPECT_EQ(renders, 0);
        EXPECT_EQ(printer->Jobs, 0);
    }
    // Preview, print from it: the dialog comes again and prints.
    TDialogScript script;
    script.Prepare = [&](TfrmPrint &dialog) {
        // On the first pass, landscape (button id 1) and a left margin of 15 are chosen, then
        // preview is pressed. On the second pass, those choices must still be shown.
        if (script.PrintDialogs == 1) {
            dialog.grpOrientationButtons->button(1)->click();
            dialog.txtLeft->setText(QStringLiteral("15"));
            dialog.btnPreview->click();
        } else {
            EXPECT_EQ(dialog.grpOrientationButtons->checkedId(), 1); // the stored options
            EXPECT_EQ(dialog.txtLeft->text(), QStringLiteral("15"));
            dialog.btnPrint->click();
        }
    };
    script.Preview = [&](TfrmPreview &preview) {
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("印刷プレビュー"));
        // Page is 1-based. The three pages of 130 lines leave Next enabled until page 3.
        EXPECT_EQ(preview.Page, 1);
        EXPECT_FALSE(preview.actPrevPage->isEnabled());
        EXPECT_TRUE(preview.actNextPage->isEnabled());
        preview.actNextPage->trigger();
        preview.actNextPage->trigger();
        EXPECT_EQ(preview.Page, 3);
        EXPECT_FALSE(preview.actNextPage->isEnabled()); // the last page
        const QSize normal = preview.Picture().size();
        // Six zoom-up steps are enough to reach the 2.0 cap, which then disables zoom-up. Eight
        // steps down from there reach the 0.5 floor.
        for (int i = 0; i < 6; ++i)
            preview.actZoomUp->trigger();
        EXPECT_DOUBLE_EQ(preview.Zoom, 2.0);
        EXPECT_FALSE(preview.actZoomUp->isEnabled());
        // The picture is rendered at device pixels, so its width scales with devicePixelRatioF as
        // well as with the zoom.
        EXPECT_NEAR(preview.Picture().width(), normal.width() * 2 * preview.devicePixelRatioF(), 2);
        for (int i = 0; i < 8; ++i)
            preview.actZoomDown->trigger();
        EXPECT_DOUBLE_EQ(preview.Zoom, 0.5);
        EXPECT_FALSE(preview.actZoomDown->isEnabled());
        EXPECT_EQ(preview.actPrint->statusTip(), QStringLiteral("ダイアグラムを印刷します。"));
        return true;
    };
    TScopedModalDialogHook hook([&](QDialog &d) { return RunScripted(d, script); });
    TfrmPrint::ExecutePrint(QStringLiteral("T"), render);
    EXPECT_EQ(script.PrintDialogs, 2);
    EXPECT_EQ(script.Previews, 1);
    EXPECT_EQ(renders, 2); // once for the preview, once for the print
    EXPECT_EQ(printer->Jobs, 1);
    EXPECT_EQ(printer->JobMode.Orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(PrintOption.LeftMargin, 15);
    // Print state is back to 0 once the whole dialog, preview and print flow has finished.
    EXPECT_EQ(TfrmPrint::PrintState, 0);
}

TEST_F(Printing, PreviewPlacesTheBodyAtTheStripLikeThePrint)
{
    // The left edge of the first body row in the preview, in paper pixels.
    const auto bodyLeft = [&](int leftMargin) {
        PrintOption.LeftMargin = leftMargin;
        // A row of full block characters gives solid dark pixels to find. The empty title keeps
        // the band above clear.
        Print(QStringLiteral(""), {QStringLiteral("█████")});
        TfrmPreview preview;
        preview.ShowPage();
        const QImage image = preview.Picture().convertToFormat(QImage::Format_RGB32);
        // Converts between image pixels and paper pixels, taking the image width as 2100 + 150
        // paper pixels.
        const double scale = image.width() / double(2100 + 150);
        const int top = int((200 + 50) * scale);
        const int sheet = int((50 + 6) * scale) + 2;
        // The scan looks for the first dark pixel, left to right, in a band 60 paper pixels tall
        // starting at y = 250. The hit is converted back to paper pixels less 50, the same origin
        // the print test uses; −1 means nothing dark was found.
        for (int x = sheet; x < image.width(); ++x)
            for (int y = top; y < top + int(60 * scale); ++y)
                if (qGray(image.pixel(x, y)) < 100)
                    return x / scale - 50;
        return -1.0;
    };
    EXPECT_NEAR(bodyLeft(2), 50, 8);   // the strip, not the 20 pixels of the margin
    EXPECT_NEAR(bodyLeft(20), 200, 8); // the margin
}

TEST_F(Printing, PdfOfAJapaneseScriptHasTitlesNumbersAndEveryLineOnce)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // A PDF printer replaces the fake one, so real output is written and read back.
    SetInstalledPrinters({CreatePdfPrinter()}, 0);
    GlobalPrinter().Reset();

    QStringList script;
    for (int i = 1; i <= 500; ++i)
        script << QStringLiteral("SELECT 顧客番号, 氏名 FROM dbo.顧客 WHERE 区分 = N'個人' -- 第%1行")
                      .arg(i);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("顧客.pdf"));
    TDialogScript dialogs;
    // The save dialog is accepted with a path in a temporary directory. Every other dialog goes
    // through an empty script, so print is pressed directly.
    TScopedModalDialogHook hook([&](QDialog &d) {
        if (auto *save = qobject_cast<QFileDialog *>(&d)) {
            EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
            save->selectFile(file);
            return int(QDialog::Accepted);
        }
        return RunScripted(d, dialogs);
    });
    TfrmPrint::ExecutePrint(QStringLiteral("dbo.顧客"),
                            [&] { Print(QStringLiteral("dbo.顧客 の定義"), script); });
    ASSERT_TRUE(QFileInfo::exists(file));

    QProcess process;
    process.start(pdftotext, {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    // Some kanji come back as the Kangxi radicals of the same glyph: NFKC gives the kanji.
    const QString text = QString::fromUtf8(process.readAllStandardOutput())
                             .normalized(QString::NormalizationForm_KC);
    // pdftotext separates pages with form feeds. Trailing blank pieces after the last page are
    // dropped.
    QStringList pages = text.split(u'\f');
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_GT(pages.size(), 5);
    QStringList body;
    for (int p = 0; p < pages.size(); ++p) {
        QStringList rows;
        // Blank lines are ignored and spacing is collapsed, so -layout padding does not matter
        // when comparing rows.
        for (const QString &line : pages.at(p).split(u'\n'))
            if (!line.trimmed().isEmpty())
                rows << line.simplified();
        ASSERT_GE(rows.size(), 3);
        EXPECT_EQ(rows.first(), QStringLiteral("dbo.顧客 の定義")) << p;
        // On every page the title is the first row and the 1-based page number is the last.
        // Everything between is body.
        EXPECT_EQ(rows.last(), QString::number(p + 1)) << p;
        body << rows.mid(1, rows.size() - 2);
    }
    // The body gathered from all pages must equal the 500 script lines in order, each exactly once
    // across the page breaks.
    EXPECT_EQ(body, script);
}
