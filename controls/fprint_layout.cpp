// The page layout of printed texts: BeginPrint, PrintText and EndPrint on the program's print
// data. A text's lines fill the body of a page (the paper within the margins, never nearer the
// edge than the printer can print), wrapped at word boundaries (anywhere in a word longer than
// the body, and between Japanese characters) with tabs expanded; a line that does not fit is cut
// where the page ends and goes on at the top of the next page. The title is printed above the
// body and the page number below it.
#include "fprint.h"

#include "dvprinter.h"

#include "core/dveditoroption.h"
#include "core/dvoptions.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultTabSize = 8;

// One line of a page, laid out in the body's width.
struct TLaidLine
{
    QString Text;
    std::unique_ptr<QTextLayout> Layout;
    qreal Height = 0;
};

class TTextPager
{
public:
    TTextPager(const QFont &font, const QSizeF &body, int tabSize)
        : m_font(font), m_body(body)
    {
        m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_option.setUseDesignMetrics(true);
        // A tab stop every tabSize widths of an average (half-width) character.
        m_option.setTabStopDistance(qMax(1, tabSize) * QFontMetricsF(font).horizontalAdvance(u'x'));
    }

    // Flush receives the lines of one full page, in order.
    template<typename Flush>
    void Add(const QString &line, Flush &&flush)
    {
        // An empty first line of a page is dropped: a page never starts with an empty line.
        if (m_lines.size() == 1 && m_lines.front().Text.isEmpty()) {
            m_lines.clear();
            m_used = 0;
        }
        QString rest = line;
        for (;;) {
            TLaidLine laid = layOut(rest);
            if (m_used + laid.Height <= m_body.height()) {
                m_used += laid.Height;
                m_lines.push_back(std::move(laid));
                return;
            }
            // The page ends inside this line: what still fits stays, the rest goes on at the top
            // of the next page (and over as many pages as it needs).
            int cut = fittingPrefix(rest, *laid.Layout, m_body.height() - m_used);
            if (cut == 0 && m_lines.empty())
                cut = firstRowLength(rest, *laid.Layout); // a body lower than one row
            if (cut > 0)
                m_lines.push_back(layOut(rest.left(cut)));
            flush(m_lines);
            m_lines.clear();
            m_used = 0;
            rest = rest.mid(cut);
            if (rest.isEmpty())
                return;
        }
    }

    template<typename Flush>
    void Finish(Flush &&flush)
    {
        if (m_lines.empty() || (m_lines.size() == 1 && m_lines.front().Text.isEmpty()))
            return;
        flush(m_lines);
        m_lines.clear();
        m_used = 0;
    }

private:
    TLaidLine layOut(const QString &text) const
    {
        TLaidLine laid;
        laid.Text = text;
        laid.Layout = std::make_unique<QTextLayout>(text, m_font);
        laid.Layout->setTextOption(m_option);
        laid.Layout->setCacheEnabled(true);
        laid.Layout->beginLayout();
        qreal y = 0;
        for (;;) {
            QTextLine row = laid.Layout->createLine();
            if (!row.isValid())
                break;
            row.setLeadingIncluded(true);
            row.setLineWidth(m_body.width());
            row.setPosition(QPointF(0, y));
            y += row.height();
        }
        laid.Layout->endLayout();
        laid.Height = y;
        return laid;
    }

    // The longest prefix of text whose wrapped height stays within available. Rows before the
    // first row that passes the bottom fit as they are; a prefix ending inside that row may
    // still fit (its last word, cut, can be shorter), so the cut is searched within that row.
    int fittingPrefix(const QString &text, const QTextLayout &layout, qreal available) const
    {
        qreal bottom = 0;
        int row = 0;
        for (; row < layout.lineCount(); ++row) {
            bottom += layout.lineAt(row).height();
            if (bottom > available)
                break;
        }
        if (row == 0 || row >= layout.lineCount())
            return row == 0 ? 0 : int(text.size());
        int lo = layout.lineAt(row).textStart(); // fits
        int hi = row + 1 < layout.lineCount() ? layout.lineAt(row + 1).textStart()
                                              : int(text.size()); // does not fit
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (layOut(text.left(mid)).Height <= available)
                lo = mid;
            else
                hi = mid;
        }
        // A surrogate pair stays whole.
        if (lo > 0 && lo < text.size() && text.at(lo).isLowSurrogate())
            --lo;
        return lo;
    }

    static int firstRowLength(const QString &text, const QTextLayout &layout)
    {
        if (layout.lineCount() > 1)
            return qMax(1, layout.lineAt(1).textStart());
        return int(text.size());
    }

    QFont m_font;
    QSizeF m_body;
    QTextOption m_option;
    std::vector<TLaidLine> m_lines;
    qreal m_used = 0;
};

} // namespace

void TfrmPrint::BeginPrint()
{
    MainPrintData().BeginDoc();
    FirstPagePending = true;
}

void TfrmPrint::EndPrint()
{
    MainPrintData().EndDoc();
}

void TfrmPrint::PrintText(const QString &Title, const QStringList &Lines, bool NewNumbering)
{
    TdvPrintdata &data = MainPrintData();
    data.Canvas(); // raises when printing has not begun
    const int base = NewNumbering && !FirstPagePending ? data.PageCount() : 0;

    TdvPrinter &printer = GlobalPrinter();
    const QRectF body(0, 0, printer.BodyWidth(PrintOption.LeftMargin, PrintOption.RightMargin),
                      printer.BodyHeight(PrintOption.TopMargin, PrintOption.BottomMargin));
    data.SetFont(PrintOption.FontName, PrintOption.FontSize);
    const QFont font = data.Canvas().font();
    const int tabSize = EditorOption.TabSize > 0 ? EditorOption.TabSize : kDefaultTabSize;

    const auto flushPage = [&](const std::vector<TLaidLine> &lines) {
        if (FirstPagePending)
            FirstPagePending = false; // the page opened by the begin
        else
            data.NewPage();
        QPainter &canvas = data.Canvas();
        canvas.setFont(font);
        const qreal h = QFontMetricsF(font).height();
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
        canvas.drawText(QRectF(body.left(), body.top() - 2 * h, body.width(), 2 * h), flags, Title);
        canvas.drawText(QRectF(body.left(), body.bottom(), body.width(), 2 * h), flags,
                        QString::number(data.PageCount() - base));
        canvas.save();
        canvas.setClipRect(body);
        qreal y = body.top();
        for (const TLaidLine &line : lines) {
            line.Layout->draw(&canvas, QPointF(body.left(), y));
            y += line.Height;
        }
        canvas.restore();
    };

    TTextPager pager(font, body.size(), tabSize);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : Lines) {
        if (line.contains(u'\n') || line.contains(u'\r')) {
            for (const QString &part : line.split(lineBreak))
                pager.Add(part, flushPage);
        } else {
            pager.Add(line, flushPage);
        }
    }
    pager.Finish(flushPage);
}
