// Importing a 200 MB zip of 2,000 MP3s (extraction, adding, moving into the media
// folders) against `bsdtar -xf` of the same archive, both on a memory file system
// (/dev/shm). BM_ImportZipAgainstBsdtar runs one of each per iteration, in turn, so that
// the machine's load touches both alike (run one after the other, minutes apart, their
// ratio said more about the load than about the import); the counters are medians:
// import_ms, bsdtar_ms and their ratio. Without bsdtar (Debian package
// libarchive-tools) only the import is timed.
//
// BM_ImportNames/0 and /1: 20,000 small entries of distinct names, and 20,000 entries
// that all have one name (each then needs a free name, both in the extraction folder
// and in the music folder). The second should stay within 2x of the first.

#include "core/archive/archive_import.h"
#include "core/library/app_state.h"
#include "core/library/media_folders.h"
#include "support/archive_builders.h"
#include "support/format_builders.h"
#include "support/null_host.h"

#include "bench/median.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 100 * 1000;

// The folder the archive and both extractions live in: a memory file system when
// there is one, so that the disk does not decide the figures.
struct Scratch {
    fs::path dir;
    Scratch()
    {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("korvi-bench-archive-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const fs::path& Root()
{
    static const Scratch scratch;
    return scratch.dir;
}

// 2,000 tagged MP3s of 100 kB of noise (which does not compress, as real audio), stored.
const fs::path& Archive()
{
    static const fs::path zip = [] {
        std::mt19937 rng(7);
        std::vector<korvi::test::ArchiveItem> items;
        for (int i = 0; i < kFiles; ++i) {
            korvi::test::ID3v2Builder tag;
            tag.text("TIT2", "Song " + std::to_string(i)).text("TPE1", "Artist").padding(256);
            korvi::test::Bytes head = tag.build();
            std::string data(head.begin(), head.end());
            data.resize(kFileSize);
            for (std::size_t k = head.size(); k < data.size(); ++k)
                data[k] = static_cast<char>(rng());
            items.push_back(
                {"Album " + std::to_string(i / 100) + "/track" + std::to_string(i) + ".mp3",
                 std::move(data)});
        }
        fs::path p = Root() / "music.zip";
        korvi::test::WriteZip(p, items, {true, nullptr});
        return p;
    }();
    return zip;
}

// One import of the zip into a fresh library; milliseconds, or a negative number when
// it failed.
double ImportOnce(korvi::test::NullHost& host)
{
    const fs::path library = Root() / "library";
    auto app = std::make_unique<korvi::AppState>();
    app->host = &host;
    app->gDBDoc.loadString("<file><options/><watch/><saves/></file>");
    app->gMusicFormats = {"mp3"};
    app->appDir = Root();
    korvi::CreateMediaFolders(*app, library.string());
    const auto start = std::chrono::steady_clock::now();
    const bool ok = korvi::ImportArchive(*app, Archive().string(), korvi::ArchiveKind::Zip, true);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool all = app->gDBDoc.itemCount() == kFiles + 1;
    app.reset();
    fs::remove_all(library);
    return ok && all ? ms : -1;
}

// One `bsdtar -xf` of the zip into an empty folder; milliseconds, or negative.
double BsdtarOnce()
{
    const fs::path out = Root() / "bsdtar";
    fs::create_directories(out);
    const std::string command = "bsdtar -xf '" + Archive().string() + "' -C '" + out.string() + "'";
    const auto start = std::chrono::steady_clock::now();
    const bool ok = std::system(command.c_str()) == 0;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    fs::remove_all(out);
    return ok ? ms : -1;
}

void BM_ImportZipAgainstBsdtar(benchmark::State& state)
{
    const bool bsdtar = std::system("command -v bsdtar >/dev/null 2>&1") == 0;
    korvi::test::NullHost host;
    std::vector<double> import, tar;
    for (auto _ : state) {
        const double i = ImportOnce(host);
        const double t = bsdtar ? BsdtarOnce() : 0;
        if (i < 0 || t < 0) {
            state.SkipWithError(i < 0 ? "the import failed" : "bsdtar failed");
            return;
        }
        import.push_back(i);
        tar.push_back(t);
        state.SetIterationTime(i / 1000.0);
    }
    state.counters["import_ms"] = korvi::bench::Median(import);
    if (bsdtar) {
        state.counters["bsdtar_ms"] = korvi::bench::Median(tar);
        state.counters["ratio"] = korvi::bench::Median(import) / korvi::bench::Median(tar);
    } else {
        state.SetLabel("bsdtar is not installed (package libarchive-tools)");
    }
}
BENCHMARK(BM_ImportZipAgainstBsdtar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

// 20,000 entries of 64 bytes, all named "song.mp3" or each named after its number.
const fs::path& NamesArchive(bool same)
{
    static fs::path zips[2];
    fs::path& zip = zips[same ? 1 : 0];
    if (zip.empty()) {
        std::vector<korvi::test::ArchiveItem> items;
        for (int i = 0; i < 20000; ++i)
            items.push_back({same ? std::string("song.mp3") : "song" + std::to_string(i) + ".mp3",
                             std::string(64, static_cast<char>('a' + i % 26))});
        zip = Root() / (same ? "same.zip" : "distinct.zip");
        korvi::test::WriteZip(zip, items, {true, nullptr});
    }
    return zip;
}

void BM_ImportNames(benchmark::State& state)
{
    const bool same = state.range(0) != 0;
    const fs::path& zip = NamesArchive(same);
    korvi::test::NullHost host;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path library = Root() / "library";
        auto app = std::make_unique<korvi::AppState>();
        app->host = &host;
        app->gDBDoc.loadString("<file><options/><watch/><saves/></file>");
        app->gMusicFormats = {"mp3"};
        app->appDir = Root();
        korvi::CreateMediaFolders(*app, library.string());
        state.ResumeTiming();
        if (!korvi::ImportArchive(*app, zip.string(), korvi::ArchiveKind::Zip, false))
            state.SkipWithError("the import failed");
        state.PauseTiming();
        if (app->gDBDoc.itemCount() != 20000)
            state.SkipWithError("not every file was added");
        app.reset();
        fs::remove_all(library);
        state.ResumeTiming();
    }
    state.SetLabel(same ? "one name" : "distinct names");
}
BENCHMARK(BM_ImportNames)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace
