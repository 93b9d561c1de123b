// The item list and the library tree on generated libraries of 5,000 and 50,000 items:
// filling the list with every music item, rebuilding the tree's value and group nodes,
// and, for comparison, loading the same database. Filling must stay below the load, and
// both must grow linearly with the library. Scrolling asks only for the rows on screen:
// "a page" works out 40 rows somewhere in the middle of a freshly filled list. The last
// case takes the two sizes in turn, for the growth a user sees.

#include "core/library/app_state.h"
#include "support/temp_dir.h"
#include "ui/dialogs/qt_host.h"
#include "ui/main_window/frm_main.h"
#include "ui/views/item_list_model.h"
#include "ui/views/item_list_view.h"

#include "bench/bench_library.h"
#include "bench/median.h"
#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace {

using korvi::bench::Median;

std::string MakeLibrary(int items)
{
    return korvi::bench::MakeBenchLibrary(
        items, "<?xml version=\"1.0\"?><file><options><bfirsttime>0</bfirsttime></options><watch/>"
               "<musicsupport><format>mp3</format></musicsupport><saves/>");
}

struct Window {
    explicit Window(int items) : text(MakeLibrary(items))
    {
        app.appDir = dir.path();
        app.host = &host;
        app.gDBDoc.loadString(text);
        window = std::make_unique<korvi::frmMain>(app, host);
    }
    ~Window() { window.reset(); }

    korvi::test::TempDir dir;
    std::string text;
    korvi::AppState app;
    korvi::QtHost host;
    std::unique_ptr<korvi::frmMain> window;
};

Window& Library(int items)
{
    static std::map<int, std::unique_ptr<Window>> made;
    auto& w = made[items];
    if (!w)
        w = std::make_unique<Window>(items);
    return *w;
}

void BM_LoadDatabase(benchmark::State& state)
{
    const std::string& text = Library(static_cast<int>(state.range(0))).text;
    for (auto _ : state) {
        korvi::Database db;
        db.loadString(text);
        benchmark::DoNotOptimize(db.GetDBItemNode("mu_none"));
    }
}
BENCHMARK(BM_LoadDatabase)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_FillListAllMusic(benchmark::State& state)
{
    korvi::frmMain& w = *Library(static_cast<int>(state.range(0))).window;
    for (auto _ : state) {
        w.FillList(5);
        // The view lays out its rows once the event loop runs: that belongs to a fill.
        w.grdItems()->doItemsLayout();
        benchmark::DoNotOptimize(w.grdItemsModel()->rowCount());
    }
}
BENCHMARK(BM_FillListAllMusic)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_FillListAndOnePage(benchmark::State& state)
{
    korvi::frmMain& w = *Library(static_cast<int>(state.range(0))).window;
    for (auto _ : state) {
        w.FillList(5);
        korvi::ItemListModel* m = w.grdItemsModel();
        const int first = m->rowCount() / 2;
        for (int r = first; r < first + 40; ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                benchmark::DoNotOptimize(m->text(r, c));
    }
}
BENCHMARK(BM_FillListAndOnePage)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_RefreshCats(benchmark::State& state)
{
    Window& lib = Library(static_cast<int>(state.range(0)));
    int flip = 0;
    for (auto _ : state) {
        // A changed value makes the distinct lists be worked out again, as after an edit.
        lib.app.gDBDoc.SetDBItemElement("mu_Song0abcdexyzxyzxyzxy", "artist",
                                        (flip++ & 1) ? "Artist A" : "Artist B");
        lib.window->RefreshCats();
    }
}
BENCHMARK(BM_RefreshCats)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The two libraries taken in turn, one fill and one tree refresh each per iteration, as
// a user meets them: once after other work, not a thousand times in a row with the
// smaller library kept in the processor's caches. Counters: the medians of each size
// and `growth`, their ratio.
void BM_FillAndRefreshInTurn(benchmark::State& state)
{
    Window& small = Library(5000);
    Window& large = Library(50000);
    std::vector<double> smallMs, largeMs;
    int flip = 0;
    auto once = [&flip](Window& lib) {
        const auto start = std::chrono::steady_clock::now();
        lib.window->FillList(5);
        lib.window->grdItems()->doItemsLayout();
        lib.app.gDBDoc.SetDBItemElement("mu_Song0abcdexyzxyzxyzxy", "artist",
                                        (flip++ & 2) ? "Artist A" : "Artist B");
        lib.window->RefreshCats();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    for (auto _ : state) {
        smallMs.push_back(once(small));
        largeMs.push_back(once(large));
    }
    state.counters["ms_5k"] = Median(smallMs);
    state.counters["ms_50k"] = Median(largeMs);
    state.counters["growth"] = Median(largeMs) / Median(smallMs);
}
BENCHMARK(BM_FillAndRefreshInTurn)->Unit(benchmark::kMillisecond);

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
