// An automatic save of the 50,000-item library, side by side with pugixml's own save of
// the same document to memory, one of each per iteration (counters are medians):
//   window_ms    what the window's thread spends on one automatic save (the options put
//                in, the change noted, the writing process started);
//   pugixml_ms   pugixml saving the document into a string, the least a save on the
//                window's thread would cost;
//   written_ms   from the start until db.xml has been replaced (off the window's thread);
//   ratio        window_ms / pugixml_ms.
// The library is loaded from a file, with its indexes built, as in the running program.

#include "bench/bench_library.h"
#include "bench/median.h"
#include "core/library/app_state.h"
#include "core/library/database.h"
#include "support/null_host.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using korvi::bench::Median;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kItems = 50000;

const std::string& library()
{
    static const std::string text = korvi::bench::MakeBenchLibrary(
        kItems, "<?xml version=\"1.0\"?><file><options><bfirsttime>0</bfirsttime></options>"
                "<watch/><musicsupport><format>mp3</format></musicsupport><saves/>");
    return text;
}

class StringWriter final : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

void BM_AutoSave(benchmark::State& state)
{
    korvi::test::TempDir dir;
    korvi::test::NullHost host;
    korvi::AppState app;
    app.host = &host;
    app.gDBDoc.loadString(library()); // only to save the file it then loads
    app.gDBDoc.saveAs(dir / "db.xml");
    app.gDBDoc.load(dir / "db.xml");
    app.dbLoaded = true;
    app.gDBDoc.GetDBItemNode("mu_none");
    app.gDBDoc.FindDBItemByPath("/none");
    app.autosave.loaded(app);
    pugi::xml_document plain;
    plain.load_file((dir / "db.xml").c_str());

    std::vector<double> window, pugixml, written;
    int n = 0;
    for (auto _ : state) {
        app.gDBDoc.SetDBItemElement("mu_Song0abcdexyzxyzxyzxy", "name",
                                    "Song " + std::to_string(n++));
        const auto start = std::chrono::steady_clock::now();
        app.autosave.writeNow(app);
        const auto started = std::chrono::steady_clock::now();
        if (!app.jobs.waitIdle(std::chrono::minutes(1)) || app.autosave.pending()) {
            state.SkipWithError("the automatic save did not end");
            return;
        }
        const auto landed = std::chrono::steady_clock::now();
        StringWriter out;
        plain.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        benchmark::DoNotOptimize(out.text.data());
        const auto saved = std::chrono::steady_clock::now();
        window.push_back(Ms(started - start).count());
        written.push_back(Ms(landed - start).count());
        pugixml.push_back(Ms(saved - landed).count());
        state.SetIterationTime(window.back() / 1000.0);
    }
    state.counters["window_ms"] = Median(window);
    state.counters["pugixml_ms"] = Median(pugixml);
    state.counters["written_ms"] = Median(written);
    state.counters["ratio"] = Median(window) / Median(pugixml);
}
BENCHMARK(BM_AutoSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

} // namespace
