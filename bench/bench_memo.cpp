// Loading a 10 MB SQL script into the SQL editor with colouring on and painting it once,
// against a bare QsciScintilla with the same lexer, keywords and font on the same text in the
// same run. Target: the editor at 1.2 times the bare widget's time or less.
#include "benchratio.h"

#include "controls/dvdisplay.h"
#include "controls/dvmemo.h"

#include "core/dveditoroption.h"
#include "core/dvreserved.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

// The script is built once and shared by both benchmarks. Numbered blocks are appended until the
// UTF-8 size reaches 10 MiB, so the text ends up just over that size.
const QString &Script()
{
    static const QString script = [] {
        QString text;
        const QString block
            = QStringLiteral("-- 受注の集計 %1\r\n"
                             "select o.OrderID, o.Item, sum(o.Amount) as 合計, c.Name\r\n"
                             "  from dbo.Orders o\r\n"
                             " inner join dbo.Customers c on c.CustomerID = o.CustomerID\r\n"
                             " where o.Item like N'%商品%' and o.Rate > 1.5 /* 注釈 */\r\n"
                             " group by o.OrderID, o.Item, c.Name\r\n"
                             " order by 3 desc\r\n"
                             "go\r\n");
        qsizetype bytes = 0;
        for (int i = 0; bytes < 10 * 1024 * 1024; ++i) {
            const QString piece = block.arg(i);
            // UTF-8 bytes are counted, not QChars, because each Japanese character here takes
            // three bytes.
            bytes += piece.toUtf8().size();
            text += piece;
        }
        return text;
    }();
    return script;
}

// Both editors get the same reserved-word list.
QStringList Keywords()
{
    QStringList words;
    FillReservedWords(words);
    return words;
}

// The widget is shown and events are processed before timing starts. Each iteration times setText
// and one grab. Clearing the text and emptying Scintilla's undo buffer are left outside the
// timing, so every iteration starts from an empty editor.
void LoadAndPaint(QsciScintilla &editor, benchmark::State &state)
{
    editor.resize(900, 700);
    editor.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        editor.setText(Script());
        const QPixmap painted = editor.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        editor.clear();
        editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        state.ResumeTiming();
    }
    // The counter reports the script's size in MiB.
    state.counters["MB"] = double(Script().toUtf8().size()) / (1024 * 1024);
}

// The bare widget is set up like the editor: UTF-8, the same lexer type, font and keywords, and a
// 50-pixel line-number margin.
void BM_BareScintilla(benchmark::State &state)
{
    QsciScintilla editor;
    editor.setUtf8(true);
    TdvSQLLexer lexer;
    const QFont font = DisplayFont(QStringLiteral("FixedSys"), 10);
    lexer.setDefaultFont(font);
    // A style number of -1 applies the font to every style of the lexer.
    lexer.setFont(font, -1);
    lexer.SetKeywords(Keywords());
    editor.setLexer(&lexer);
    editor.setMarginType(0, QsciScintilla::NumberMargin);
    editor.setMarginWidth(0, 50);
    LoadAndPaint(editor, state);
}

void BM_TdvMemo(benchmark::State &state)
{
    TdvMemo editor;
    editor.SetSettings(DefaultEditorOption(), Keywords());
    LoadAndPaint(editor, state);
}

// Each benchmark repeats for at least two seconds, so the few 10 MB loads are averaged.
BENCHMARK(BM_BareScintilla)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TdvMemo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RunBenchmarks(argc, argv, [](const TRatioReporter &times) {
        times.PrintRatio("TdvMemo / QsciScintilla, 10 MB load and paint", "BM_TdvMemo",
                         "BM_BareScintilla", 1.2);
    });
    return 0;
}
