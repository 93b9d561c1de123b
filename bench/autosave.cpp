// An automatic save of the 50,000-item library, side by side with pugixml's own save of
// the same document to memory, one of each per iteration. Edits keep coming while the
// writing process works (one every few milliseconds, as a scan makes them), so each save
// starts from a library the window has just changed (counters are medians unless said):
//   window_ms      what the window's thread spends on one automatic save (the options put
//                  in, the change noted, the writing process started);
//   window_p90_ms  the same, the 90th percentile;
//   pugixml_ms     pugixml saving the document into a string, the least a save on the
//                  window's thread would cost;
//   written_ms     from the start until db.xml has been replaced (off the window's thread);
//   ratio          window_ms / pugixml_ms.
// The library is loaded from a file, with its indexes built, as in the running program.

#include "bench/bench_library.h"
#include "bench/median.h"
#include "core/library/app_state.h"
#include "core/library/database.h"
#include "core/library/xml_pages.h"
#include "support/null_host.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <malloc.h>

namespace {

using korvi::bench::Median;

// The value below which 90% of `v` lie.
double P90(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 9 / 10)];
}
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kItems = 50000;

// The library's text, written to `file` and let go of: the process holds what the
// running program would, the loaded library and little else.
void WriteLibrary(const std::filesystem::path& file)
{
    const std::string text = korvi::bench::MakeBenchLibrary(
        kItems, "<?xml version=\"1.0\"?><file><options><bfirsttime>0</bfirsttime></options>"
                "<watch/><musicsupport><format>mp3</format></musicsupport><saves/>");
    std::ofstream(file, std::ios::binary) << text;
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
    WriteLibrary(dir / "db.xml");
    app.gDBDoc.load(dir / "db.xml");
    app.dbLoaded = true;
    app.gDBDoc.GetDBItemNode("mu_none");
    app.gDBDoc.FindDBItemByPath("/none");
    app.autosave.loaded(app);
    // The floor's document in memory as the program keeps its own.
    pugi::xml_document plain;
    {
        const korvi::XmlPageScope pages;
        plain.load_file((dir / "db.xml").c_str());
    }
    // What the set-up freed goes back, as it would not be there in the program.
    ::malloc_trim(0);

    std::vector<double> window, pugixml, written;
    int n = 0;
    for (auto _ : state) {
        app.gDBDoc.SetDBItemElement("mu_Song0abcdexyzxyzxyzxy", "name",
                                    "Song " + std::to_string(n++));
        const auto start = std::chrono::steady_clock::now();
        app.autosave.writeNow(app);
        const auto started = std::chrono::steady_clock::now();
        // The window goes on changing the library while the write is under way.
        const auto limit = started + std::chrono::minutes(1);
        int edits = 0;
        while (app.jobs.activeCount() > 0 && std::chrono::steady_clock::now() < limit) {
            app.jobs.waitIdle(std::chrono::milliseconds(3));
            app.gDBDoc.SetDBItemElement("mu_Song1abcdexyzxyzxyzxy", "name",
                                        "Edit " + std::to_string(edits++));
        }
        if (app.jobs.activeCount() > 0) {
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
    state.counters["window_p90_ms"] = P90(window);
    state.counters["pugixml_ms"] = Median(pugixml);
    state.counters["written_ms"] = Median(written);
    state.counters["ratio"] = Median(window) / Median(pugixml);
}
BENCHMARK(BM_AutoSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);

} // namespace
