// The tile grid with 2,000 homebrew items: filling it (Clear, AddItem for each,
// RefreshGrid) and scrolling through it page by page with every page painted. The
// tiles are painted rather than made of widgets, so the widget count stays that of an
// empty grid whatever the number of items.

#include "ui/views/hb_grid.h"
#include "core/library/app_state.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kTiles = 2000;

korvi::HBGrid& Grid()
{
    // Made once and left to the end of the process: it must not outlive the application
    // object in a static destructor.
    static korvi::HBGrid* grid = [] {
        auto* g = new korvi::HBGrid(*new korvi::AppState);
        g->resize(640, 480);
        g->show();
        return g;
    }();
    return *grid;
}

void Fill(korvi::HBGrid& g)
{
    g.Clear();
    for (int i = 0; i < kTiles; ++i) {
        const std::string n = std::to_string(i);
        g.AddItem("hb_" + n, "/games/" + n, "Game number " + n, "1.5", "1234kb",
                  "/games/" + n + "/icon.jpg", "/games/" + n + "/back.jpg");
    }
    g.RefreshGrid();
}

void BM_Fill2000(benchmark::State& state)
{
    korvi::HBGrid& g = Grid();
    for (auto _ : state) {
        Fill(g);
        benchmark::DoNotOptimize(g.tileCount());
    }
    state.counters["widgets"] = static_cast<double>(g.findChildren<QWidget*>().size());
}
BENCHMARK(BM_Fill2000)->Unit(benchmark::kMillisecond);

void BM_ScrollThrough2000(benchmark::State& state)
{
    korvi::HBGrid& g = Grid();
    Fill(g);
    QScrollBar* bar = g.verticalScrollBar();
    int pages = 0;
    for (auto _ : state) {
        for (int v = 0; v <= bar->maximum(); v += g.viewport()->height(), ++pages) {
            bar->setValue(v);
            g.viewport()->repaint();
        }
        // The pictures asked for come back through the event loop.
        QCoreApplication::processEvents();
    }
    state.counters["pages"] = benchmark::Counter(pages, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollThrough2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
