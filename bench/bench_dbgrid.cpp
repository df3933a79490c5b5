// Paging through 100,000 rows with PageDown, each page painted: the record-per-row data grid
// over the client data set against a plain QTableView over an in-memory model of the same
// rows, in the same run. Target: the grid within 1.5 times the plain view, both with the rows
// already held and with the grid's data set fetching its packets of 100 as it pages. Memory:
// the data set's rows and what the grid adds while paging, against the data set's own (target:
// the two together within twice the data set's).
#include "benchratio.h"

#include "controls/dvdbgrid.h"
#include "benchconnect.h"
#include "platform/dbx/rowset.h"
#include "platform/dbx/rowsetprovider.h"
#include "platform/dbx/sqlconnection.h"
#include "platform/dbx/sqlquery.h"
#include "sampleserver/sampleserver.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QWindow>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 100000;
const char *const kStatement = "select * from bench_grid";

std::unique_ptr<sample::SampleServer> g_server;
quint16 g_port = 0;
std::vector<std::vector<QVariant>> g_rows; // the same rows, for the plain view
double g_dataBytes = 0;
double g_gridBytes = 0;
double g_plainBytes = 0;

void StartServer()
{
    g_server = std::make_unique<sample::SampleServer>();
    const sample::Answer answer = GeneratedRows(kRows);
    g_server->addRule({"^select \\* from bench_grid$", {}, false, {answer}});
    g_port = g_server->start(0);
}


// The data set of the grid, read-only as the SQL window opens a result.
struct DataSet
{
    DataSet()
        : connection(ConnectSampleServer(g_port))
    {
        query.setConnection(connection.get());
        query.setSQL(kStatement);
        provider.setQuery(&query);
        set.setProvider(&provider);
        set.setReadOnly(true);
        set.setPacketRecords(100);
        source.SetDataSet(&set);
    }

    std::unique_ptr<SQLConnection> connection;
    SQLQuery query;
    RowSetProvider provider;
    RowSet set;
    TDataSource source;
};

class PlainModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(g_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || g_rows.empty() ? 0 : int(g_rows.front().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return g_rows[size_t(index.row())][size_t(index.column())];
    }
};

void PageDown(QWidget *target)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &key);
}

// Shows a widget and waits until its window is exposed, so that repaint() really paints.
void ShowExposed(QWidget &widget)
{
    widget.show();
    for (int i = 0; i < 1000 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

void LoadRows()
{
    DataSet d;
    d.set.open();
    d.set.fetchAll();
    g_rows.resize(size_t(d.set.recordCount()));
    for (int r = 0; r < d.set.recordCount(); ++r) {
        g_rows[size_t(r)].resize(size_t(d.set.fieldCount()));
        for (int f = 0; f < d.set.fieldCount(); ++f)
            g_rows[size_t(r)][size_t(f)] = d.set.valueAt(r, f);
    }
}

void BM_PlainTableView(benchmark::State &state)
{
    PlainModel model;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        QTableView view;
        view.setModel(&model);
        view.resize(800, 600);
        ShowExposed(view);
        view.setCurrentIndex(model.index(0, 0));
        view.setFocus();
        while (view.currentIndex().row() < kRows - 1) {
            PageDown(&view);
            view.viewport()->repaint();
        }
        g_plainBytes = double(HeapInUse() - before);
    }
}

// held: the data set has read every row before the paging starts.
void BM_TdvDBGridV(benchmark::State &state)
{
    const bool held = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<DataSet>();
        data->set.open();
        if (held)
            data->set.fetchAll();
        const size_t before = HeapInUse();
        state.ResumeTiming();
        TdvDBGridV grid;
        grid.SetOptions((kDBGridCreateOptions & ~(dgEditing | dgAlwaysShowEditor)) | dgMultiSelect);
        grid.SetDataSource(&data->source);
        grid.resize(800, 600);
        ShowExposed(grid);
        grid.setFocus();
        while (data->set.currentRow() < kRows - 1) {
            PageDown(&grid);
            grid.viewport()->repaint();
        }
        state.PauseTiming();
        if (held) {
            g_dataBytes = double(data->set.memoryBytes());
            g_gridBytes = double(HeapInUse() - before);
        }
        if (grid.model()->rowCount() != kRows)
            state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PlainTableView)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TdvDBGridV)->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StartServer();
    LoadRows();
    RunBenchmarks(argc, argv, [](const TRatioReporter &r) {
        r.PrintRatio("PageDown through 100,000 rows, rows held / QTableView", "BM_TdvDBGridV/1",
                     "BM_PlainTableView", 1.5);
        r.PrintRatio("PageDown through 100,000 rows, fetching packets / QTableView",
                     "BM_TdvDBGridV/0", "BM_PlainTableView", 1.5);
        if (g_dataBytes > 0)
            std::printf("memory: data set %.1f MB, the grid adds %.1f MB (the plain view %.1f MB): "
                        "(data + grid) / data = %.2f (target 2.00 or less): %s\n",
                        g_dataBytes / 1e6, g_gridBytes / 1e6, g_plainBytes / 1e6,
                        (g_dataBytes + g_gridBytes) / g_dataBytes,
                        (g_dataBytes + g_gridBytes) / g_dataBytes <= 2.0 ? "met" : "MISSED");
    });
    g_server.reset();
    return 0;
}
