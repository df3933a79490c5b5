// Writing a workbook of 100,000 rows x 10 columns (numbers, texts with leading zeros,
// Japanese texts, date-times, booleans) through the workbook layer, against libxlsxwriter
// writing the same cells with the same formats in the same run. Targets: ours at most 1.5
// times libxlsxwriter's time, and our peak memory at most twice the cells' text.
//
// The memory is measured in a fresh process of this program (started with --memory=ours or
// --memory=libxlsxwriter) that makes its cells row by row as it writes them, so that only the
// writer's own memory counts: the rise of the peak resident size from before the workbook is
// made until it is saved.
#include "platform/excel/workbook.h"

#include <benchmark/benchmark.h>

#ifdef DVS_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int Columns = 10;

QString g_dir;
double g_oursSeconds = 0;
double g_theirsSeconds = 0;

// The cells of one row, as both writers take them.
struct Row
{
    double id;
    std::string code; // "000123": text, leading zeros kept
    std::string name; // "顧客 000123"
    QDateTime stamp;
    double amount;
    double quantity;
    double ratio;
    bool flag;
    const char *status;  // one of three
    std::string comment; // "注文 123 のコメント"
};

Row makeRow(int r)
{
    static const char *const statuses[] = {"出荷済", "未出荷", "保留"};
    char buf[64];
    Row row;
    row.id = r + 1;
    std::snprintf(buf, sizeof buf, "%06d", r);
    row.code = buf;
    row.name = std::string("顧客 ") + buf;
    row.stamp = QDateTime(QDate(2024, 1, 1).addDays(r % 365), QTime(r % 24, r % 60, (r * 7) % 60),
                          Qt::UTC);
    row.amount = r * 1.25 + 0.01;
    row.quantity = r % 100;
    row.ratio = r / 7.0;
    row.flag = r & 1;
    row.status = statuses[r % 3];
    std::snprintf(buf, sizeof buf, "注文 %d のコメント", r);
    row.comment = buf;
    return row;
}

// The bytes of the row's text as a sheet shows it: numbers in their shortest form, the
// date-time as "yyyy/mm/dd hh:mm:ss", booleans as TRUE or FALSE.
size_t textBytes(const Row &row)
{
    auto number = [](double v) {
        char buf[32];
        return size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
    };
    return number(row.id) + row.code.size() + row.name.size() + 19 + number(row.amount)
           + number(row.quantity) + number(row.ratio) + (row.flag ? 4 : 5) + std::strlen(row.status)
           + row.comment.size();
}

const int TextColumns[] = {2, 3, 9, 10};

void writeOurs(const QString &path, const std::vector<Row> *rows)
{
    excel::Workbook book;
    excel::Worksheet &sheet = book.activeSheet();
    // As the data output sets up its columns: widths, and the text format for text columns.
    for (int c = 1; c <= Columns; ++c)
        sheet.setColumnWidth(c, 12);
    for (int c : TextColumns)
        sheet.setColumnNumberFormat(c, QStringLiteral("@"));
    std::vector<excel::CellValue> values(Columns);
    for (int r = 0; r < Rows; ++r) {
        const Row row = rows ? Row() : makeRow(r);
        const Row &data = rows ? (*rows)[size_t(r)] : row;
        values[0] = excel::CellValue(data.id);
        values[1] = excel::CellValue(QString::fromStdString(data.code));
        values[2] = excel::CellValue(QString::fromStdString(data.name));
        values[3] = excel::CellValue(data.stamp);
        values[4] = excel::CellValue(data.amount);
        values[5] = excel::CellValue(data.quantity);
        values[6] = excel::CellValue(data.ratio);
        values[7] = excel::CellValue(data.flag);
        values[8] = excel::CellValue(QString::fromUtf8(data.status));
        values[9] = excel::CellValue(QString::fromStdString(data.comment));
        sheet.setValues(r + 1, 1, values.data(), Columns);
    }
    book.saveAs(path);
}

#ifdef DVS_HAVE_XLSXWRITER
void writeTheirs(const QString &path, const std::vector<Row> *rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format *stamp = workbook_add_format(book);
    format_set_num_format(stamp, "yyyy/mm/dd hh:mm:ss");
    for (int c = 0; c < Columns; ++c) {
        bool isText = false;
        for (int t : TextColumns)
            isText = isText || t == c + 1;
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 12, isText ? text : nullptr);
    }
    for (int r = 0; r < Rows; ++r) {
        const Row row = rows ? Row() : makeRow(r);
        const Row &d = rows ? (*rows)[size_t(r)] : row;
        const lxw_row_t x = lxw_row_t(r);
        worksheet_write_number(sheet, x, 0, d.id, nullptr);
        worksheet_write_string(sheet, x, 1, d.code.c_str(), text);
        worksheet_write_string(sheet, x, 2, d.name.c_str(), text);
        const QDate date = d.stamp.date();
        const QTime time = d.stamp.time();
        lxw_datetime dt = {date.year(), date.month(),  date.day(),
                           time.hour(), time.minute(), double(time.second())};
        worksheet_write_datetime(sheet, x, 3, &dt, stamp);
        worksheet_write_number(sheet, x, 4, d.amount, nullptr);
        worksheet_write_number(sheet, x, 5, d.quantity, nullptr);
        worksheet_write_number(sheet, x, 6, d.ratio, nullptr);
        worksheet_write_boolean(sheet, x, 7, d.flag, nullptr);
        worksheet_write_string(sheet, x, 8, d.status, text);
        worksheet_write_string(sheet, x, 9, d.comment.c_str(), text);
    }
    workbook_close(book);
}
#endif

const std::vector<Row> &rows()
{
    static const std::vector<Row> data = [] {
        std::vector<Row> v;
        v.reserve(Rows);
        for (int r = 0; r < Rows; ++r)
            v.push_back(makeRow(r));
        return v;
    }();
    return data;
}

// Times the writer over the prepared rows; the mean seconds of a run go to seconds.
void timeWriter(benchmark::State &state, void (*write)(const QString &, const std::vector<Row> *),
                const QString &file, double *seconds)
{
    const std::vector<Row> &data = rows();
    QElapsedTimer timer;
    qint64 elapsed = 0;
    int runs = 0;
    for (auto _ : state) {
        timer.start();
        write(g_dir + u'/' + file, &data);
        elapsed += timer.nsecsElapsed();
        ++runs;
    }
    *seconds = elapsed / 1e9 / runs;
    state.counters["cells_per_s"] = Rows * Columns / *seconds;
}

void BM_WorkbookLayer(benchmark::State &state)
{
    timeWriter(state, writeOurs, QStringLiteral("ours.xlsx"), &g_oursSeconds);
}

void BM_Libxlsxwriter(benchmark::State &state)
{
#ifdef DVS_HAVE_XLSXWRITER
    timeWriter(state, writeTheirs, QStringLiteral("theirs.xlsx"), &g_theirsSeconds);
#else
    state.SkipWithError("libxlsxwriter not found");
#endif
}

BENCHMARK(BM_WorkbookLayer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Libxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(3);

long statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

// In the child process: writes the workbook and prints the rise of the peak resident size.
int measureMemory(const QString &writer)
{
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts from here
    const long before = statusKilobytes("VmRSS:");
    const QString path = g_dir + QStringLiteral("/memory.xlsx");
    if (writer == u"ours")
        writeOurs(path, nullptr);
#ifdef DVS_HAVE_XLSXWRITER
    else
        writeTheirs(path, nullptr);
#endif
    const long peak = statusKilobytes("VmHWM:");
    std::printf("%ld\n", (peak - before) * 1024);
    return 0;
}

double childPeakBytes(const char *program, const QString &writer)
{
    QProcess p;
    p.start(QString::fromLocal8Bit(program),
            {QStringLiteral("--memory=") + writer, QStringLiteral("--dir=") + g_dir});
    p.waitForFinished(600000);
    return p.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = dir.path();
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(u"--dir="))
            g_dir = arg.mid(6);
    }
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(u"--memory="))
            return measureMemory(arg.mid(9));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    size_t text = 0;
    for (int r = 0; r < Rows; ++r)
        text += textBytes(makeRow(r));
    const double ours = childPeakBytes(argv[0], QStringLiteral("ours"));
    std::printf("\nWriting %d rows x %d columns:\n", Rows, Columns);
    std::printf("  workbook layer %.3f s, libxlsxwriter %.3f s, ratio %.2f (target <= 1.5)\n",
                g_oursSeconds, g_theirsSeconds,
                g_theirsSeconds > 0 ? g_oursSeconds / g_theirsSeconds : 0.0);
#ifdef DVS_HAVE_XLSXWRITER
    const double theirs = childPeakBytes(argv[0], QStringLiteral("libxlsxwriter"));
    std::printf("  peak memory: workbook layer %.1f MB, libxlsxwriter %.1f MB\n", ours / 1e6,
                theirs / 1e6);
#else
    std::printf("  peak memory: workbook layer %.1f MB\n", ours / 1e6);
#endif
    std::printf("  cells' text %.1f MB; workbook layer's peak %.2f times the text (target <= 2)\n",
                text / 1e6, ours / double(text));
    return 0;
}
