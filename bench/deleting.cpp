// Deleting many items from the item list ("Delete File" > "from DB", answered Yes), as
// the window's thread does it: the items leave the library and their playlists, and
// their rows leave the list, which lays itself out again.
//
// The libraries hold 200 playlists, each of 1% of the music chosen at random (every
// song is in two playlists on average). The rows deleted are chosen at random from the
// Music list in blocks of 25, 10% and 50% of the library's items, on 5,000 and 50,000
// items. The sizes are taken in turn, one deletion of each per iteration, and the
// counters are medians:
//   ms_<share>_<size>     the deletion's turn of the window's thread, on the clock;
//   cpu_<share>_<size>    the same in the thread's processor time, which a busy machine
//                         does not stretch;
//   after_<share>_<size>  the turns the command left for later (posted events);
//   growth_<share>        cpu at 50,000 items over cpu at 5,000 (linear work: about 10).
// BM_DeleteMusicOf20k deletes the first 8,585 rows of the Music list of 20,000 items (a
// whole Music list of that size) with the 200 playlists, or, at /1, with one playlist
// holding those 8,585 songs; its counters are ms, cpu_ms and after_ms as above.

#include "core/library/app_state.h"
#include "support/temp_dir.h"
#include "ui/dialogs/qt_host.h"
#include "ui/main_window/frm_main.h"
#include "ui/views/item_list_model.h"
#include "ui/views/item_list_view.h"

#include "bench/bench_library.h"
#include "bench/median.h"
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvi::bench::Median;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The processor time of the calling thread.
double ThreadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The id MakeBenchLibrary gives item `i` when it is a song.
std::string SongId(int i)
{
    return "mu_Song" + std::to_string(i) + "abcdexyzxyzxyzxy";
}

// The bench library with `playlists` more playlists of `members` songs each, drawn at
// random, or (members 0) one playlist of the first `allOf` songs.
std::string MakeLibrary(int items, int playlists, int members, int allOf = 0)
{
    std::string text = korvi::bench::MakeBenchLibrary(
        items, "<?xml version=\"1.0\"?><file><options><bfirsttime>0</bfirsttime></options><watch/>"
               "<musicsupport><format>mp3</format></musicsupport><saves/>");
    std::vector<int> songs;
    for (int i = 0; i < items; ++i)
        if (i % 10 < 8)
            songs.push_back(i);
    std::mt19937 rng(11);
    std::ostringstream ss;
    auto playlist = [&](int p, const std::vector<int>& list) {
        ss << "<dbitem><id>pl_Bench" << p << "abcdexyzxyz</id><type>8</type><name>Bench " << p
           << "</name><noitems>" << list.size() << "</noitems>";
        for (int s : list)
            ss << "<memid>" << SongId(s) << "</memid>";
        ss << "<size>1</size></dbitem>";
    };
    if (members == 0) {
        playlist(0, std::vector<int>(songs.begin(), songs.begin() + allOf));
    } else {
        for (int p = 0; p < playlists; ++p) {
            std::vector<int> list;
            for (int m = 0; m < members; ++m)
                list.push_back(songs[rng() % songs.size()]);
            playlist(p, list);
        }
    }
    text.insert(text.size() - std::string("</file>").size(), ss.str());
    return text;
}

struct Window {
    explicit Window(std::string library) : text(std::move(library))
    {
        app.appDir = dir.path();
        app.host = &host;
        host.setMessageBoxHook([](const korvi::MessageBoxRequest& r) {
            return r.buttons == korvi::MsgButtons::YesNo ? korvi::MsgAnswer::Yes
                                                         : korvi::MsgAnswer::OK;
        });
        window = std::make_unique<korvi::frmMain>(app, host);
        window->show();
    }
    ~Window() { window.reset(); }

    // The library as generated, the Music list filled and `rows` of it selected.
    void prepare(const std::vector<int>& rows)
    {
        app.gDBDoc.loadString(text);
        // Start-up's first lookup has filed the ids (and the paths and members with them).
        app.gDBDoc.GetDBItemNode("");
        window->FillList(5);
        window->grdItems()->doItemsLayout();
        korvi::ItemListModel* m = window->grdItemsModel();
        QItemSelection selection;
        for (int r : rows)
            selection.select(m->index(r, 0), m->index(r, m->columnCount() - 1));
        window->grdItems()->selectionModel()->select(selection,
                                                     QItemSelectionModel::ClearAndSelect);
        // What the filling and the selection left for later runs now, not in the command.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Milliseconds of one deletion: the command's turn of the window's thread until the
    // list is laid out again, on the clock (`wall`) and in the thread's processor time
    // (`cpu`, what a busy machine does not stretch), and the turns it left for later.
    struct Times {
        double wall = 0, cpu = 0, after = 0;
    };
    Times deleteSelected()
    {
        Times t;
        auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuMs();
        window->menuAction(QStringLiteral("mnuRemoveDB"))->trigger();
        window->grdItems()->doItemsLayout();
        t.cpu = ThreadCpuMs() - cpu;
        t.wall = MsSince(start);
        start = std::chrono::steady_clock::now();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        t.after = MsSince(start);
        return t;
    }

    korvi::test::TempDir dir;
    std::string text;
    korvi::AppState app;
    korvi::QtHost host;
    std::unique_ptr<korvi::frmMain> window;
};

// `count` rows of a list of `rows`, in blocks of 25 (as shift-clicks select them) at
// random, in list order.
std::vector<int> RandomRows(int rows, int count)
{
    constexpr int kBlock = 25;
    std::vector<int> blocks(static_cast<std::size_t>(rows / kBlock));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<int>(i);
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(5));
    blocks.resize(static_cast<std::size_t>(count / kBlock));
    std::sort(blocks.begin(), blocks.end());
    std::vector<int> out;
    for (int b : blocks)
        for (int r = 0; r < kBlock; ++r)
            out.push_back(b * kBlock + r);
    return out;
}

void BM_DeleteInTurn(benchmark::State& state)
{
    struct Case {
        int items, percent;
        std::unique_ptr<Window> window;
        std::vector<int> rows;
        std::vector<double> ms, cpu, after;
    };
    std::vector<Case> cases;
    for (int percent : {10, 50})
        for (int items : {5000, 50000})
            cases.push_back({items, percent, nullptr, {}, {}, {}, {}});
    for (Case& c : cases) {
        const int songs = c.items / 10 * 8;
        c.window = std::make_unique<Window>(MakeLibrary(c.items, 200, songs / 100));
        c.rows = RandomRows(songs, c.items * c.percent / 100);
    }
    for (auto _ : state) {
        double total = 0;
        for (Case& c : cases) {
            c.window->prepare(c.rows);
            const Window::Times t = c.window->deleteSelected();
            c.ms.push_back(t.wall);
            c.cpu.push_back(t.cpu);
            c.after.push_back(t.after);
            total += t.wall;
            if (c.window->window->grdItemsModel()->rowCount() !=
                c.items / 10 * 8 - static_cast<int>(c.rows.size()))
                state.SkipWithError("the rows were not removed");
        }
        state.SetIterationTime(total / 1000.0);
    }
    for (int percent : {10, 50}) {
        double small = 0, large = 0;
        for (const Case& c : cases) {
            if (c.percent != percent)
                continue;
            (c.items == 5000 ? small : large) = Median(c.cpu);
            const std::string name =
                std::to_string(percent) + "_" + std::to_string(c.items / 1000) + "k";
            state.counters["ms_" + name] = Median(c.ms);
            state.counters["cpu_" + name] = Median(c.cpu);
            state.counters["after_" + name] = Median(c.after);
        }
        state.counters["growth_" + std::to_string(percent)] = large / small;
    }
}
BENCHMARK(BM_DeleteInTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

void BM_DeleteMusicOf20k(benchmark::State& state)
{
    constexpr int kItems = 20000, kDeleted = 8585;
    const bool onePlaylist = state.range(0) != 0;
    Window w(onePlaylist ? MakeLibrary(kItems, 1, 0, kDeleted)
                         : MakeLibrary(kItems, 200, kItems / 10 * 8 / 100));
    std::vector<int> rows(kDeleted);
    for (int i = 0; i < kDeleted; ++i)
        rows[static_cast<std::size_t>(i)] = i;
    std::vector<double> wall, cpu, after;
    for (auto _ : state) {
        state.PauseTiming();
        w.prepare(rows);
        state.ResumeTiming();
        const Window::Times t = w.deleteSelected();
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
        after.push_back(t.after);
        state.SetIterationTime(t.wall / 1000.0);
        if (w.window->grdItemsModel()->rowCount() != kItems / 10 * 8 - kDeleted)
            state.SkipWithError("the rows were not removed");
    }
    state.counters["ms"] = Median(wall);
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["after_ms"] = Median(after);
    state.SetLabel(onePlaylist ? "one playlist of the 8,585" : "200 playlists");
}
BENCHMARK(BM_DeleteMusicOf20k)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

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
