// An automatic save of the 50,000-item library: the part on the window's thread (the
// options put in and the document turned into text) and the part on a worker (the
// text written to a temporary file, flushed and renamed over db.xml).

#include "bench_library.h"
#include "core/app_state.h"
#include "core/database.h"
#include "core/options.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kItems = 50000;

const std::string& library()
{
    static const std::string text = korvi::bench::MakeBenchLibrary(
        kItems, "<?xml version=\"1.0\"?><file><options><bfirsttime>0</bfirsttime></options>"
                "<watch/><musicsupport><format>mp3</format></musicsupport><saves/>");
    return text;
}

void BM_AutoSaveWindowPart(benchmark::State& state)
{
    korvi::AppState app;
    app.gDBDoc.loadString(library());
    std::size_t bytes = 0;
    for (auto _ : state) {
        korvi::SaveOptions(app);
        bytes = app.gDBDoc.toString().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_AutoSaveWindowPart)->Unit(benchmark::kMillisecond);

void BM_AutoSaveWorkerPart(benchmark::State& state)
{
    korvi::test::TempDir dir;
    korvi::Database db;
    db.loadString(library());
    const std::string text = db.toString();
    const std::filesystem::path file = dir / "db.xml";
    for (auto _ : state) {
        if (!korvi::Database::SaveText(file, text))
            state.SkipWithError("db.xml could not be written");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AutoSaveWorkerPart)->Unit(benchmark::kMillisecond);

} // namespace
