// The item list and the library tree on generated libraries of 5,000 and 50,000 items:
// filling the list with every music item, rebuilding the tree's value and group nodes,
// and, for comparison, loading the same database. Filling must stay below the load, and
// both must grow linearly with the library. Scrolling asks only for the rows on screen:
// "a page" works out 40 rows somewhere in the middle of a freshly filled list.

#include "core/app_state.h"
#include "support/temp_dir.h"
#include "ui/frm_main.h"
#include "ui/item_list_model.h"
#include "ui/item_list_view.h"
#include "ui/qt_host.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace {

// Music with about one artist per 25 songs and one album per 10, some photos, videos and
// playlists: the distinct values grow with the library, as they do in real ones.
std::string MakeLibrary(int items)
{
    std::mt19937 rng(7);
    std::ostringstream ss;
    ss << "<?xml version=\"1.0\"?><file><options><bfirsttime>0</bfirsttime></options><watch/>"
          "<musicsupport><format>mp3</format></musicsupport><saves/>";
    const int artists = items / 25 + 1, albums = items / 10 + 1;
    for (int i = 0; i < items; ++i) {
        const int kind = i % 10;
        if (kind < 8) {
            ss << "<dbitem><id>mu_Song" << i << "abcdexyzxyzxyzxy</id><type>5</type>"
               << "<format>mp3</format><name>Song number " << i << "</name><artist>Artist "
               << rng() % artists << "</artist><album>Album " << rng() % albums
               << "</album><musicgenre>Genre " << rng() % 60 << "</musicgenre>"
               << "<path>/home/user/Music/Song number " << i << ".mp3</path><size>"
               << 3000000 + rng() % 5000000 << "</size></dbitem>";
        } else if (kind == 8) {
            ss << "<dbitem><id>ph_Pic" << i << "abcdexyzxyzxyzxy</id><type>0</type>"
               << "<format>jpg</format><path>/home/user/Pictures/" << i << ".jpg</path><size>"
               << 2000000 + rng() % 2000000 << "</size><name>Pic " << i
               << "</name><sizeh>480</sizeh><sizew>640</sizew><photogenre>Genre " << rng() % 30
               << "</photogenre><magname></magname><issue></issue></dbitem>";
        } else {
            ss << "<dbitem><id>vd_Clip" << i << "abcdexyzxyzxyzxy</id><type>3</type>"
               << "<format>mp4</format><path>/home/user/Videos/" << i << ".mp4</path><size>"
               << 20000000 + rng() % 9000000 << "</size><name>Clip " << i
               << "</name><thumbpath></thumbpath><vidgenre>Genre " << rng() % 20
               << "</vidgenre><series>Series " << rng() % (items / 200 + 1) << "</series></dbitem>";
        }
    }
    for (int g = 0; g < items / 500 + 1; ++g) {
        ss << "<dbitem><id>pl_List" << g << "abcdexyzxyz</id><type>8</type><name>Playlist " << g
           << "</name><noitems>10</noitems>";
        for (int m = 0; m < 10; ++m)
            ss << "<memid>mu_Song" << (g * 10 + m) * 10 % items << "abcdexyzxyzxyzxy</memid>";
        ss << "<size>40000000</size></dbitem>";
    }
    ss << "</file>";
    return ss.str();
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
