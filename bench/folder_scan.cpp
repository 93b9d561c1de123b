// Scanning a tree of 20,000 files in 500 folders (tagged mp3, jpg, mp4 and one
// EBOOT.PBP per folder) into a library of 50,000 items, as the watch-folder scan does
// (auto-grouping on). BM_Floor walks the same tree in the same run doing what any scan
// must: one status query, one open and one read of the first 4 KiB per file; compare
// the items_per_second of BM_Scan with it. BM_Rescan scans the tree again once its
// files are in the library: it adds nothing, and its time is to be set against
// BM_Scan's. All three are timed by the clock on the wall: the scan runs on the job
// runner's workers while this thread only waits, so its processor time says nothing.

#include "core/scan/folder_scan.h"
#include "core/library/app_state.h"
#include "support/format_builders.h"
#include "support/null_host.h"
#include "support/temp_dir.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <chrono>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace test = korvi::test;

constexpr int kTop = 20, kSub = 25, kPerFolder = 40; // 500 folders, 20,000 files

std::string Mp3(int i)
{
    test::ID3v2Builder tag;
    tag.text("TIT2", "Song " + std::to_string(i))
        .text("TPE1", "Artist " + std::to_string(i % 300))
        .text("TALB", "Album " + std::to_string(i % 900))
        .padding(512);
    test::Bytes b = test::Cat({tag.build(), test::Audio(8000)});
    return std::string(b.begin(), b.end());
}

std::string Jpeg(const fs::path& dir)
{
    FreeImage_Initialise(FALSE);
    FIBITMAP* bmp = FreeImage_Allocate(320, 240, 24);
    const fs::path p = dir / "sample.jpg";
    FreeImage_Save(FIF_JPEG, bmp, p.c_str(), 0);
    FreeImage_Unload(bmp);
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    fs::remove(p);
    return ss.str();
}

std::string Pbp(int i)
{
    test::Bytes b = test::BuildPBP(
        {test::BuildSFO({test::SFOText("TITLE", "Demo " + std::to_string(i))}), test::Zeros(6000)});
    return std::string(b.begin(), b.end());
}

struct Tree {
    test::TempDir dir;
    fs::path root;
    int files = 0;
    Tree() : root(dir / "media")
    {
        const std::string jpeg = Jpeg(dir.path());
        const std::string mp4 = std::string(6000, '\0');
        int n = 0;
        for (int t = 0; t < kTop; ++t) {
            for (int s = 0; s < kSub; ++s) {
                const fs::path folder =
                    root / ("top" + std::to_string(t)) / ("folder" + std::to_string(s));
                fs::create_directories(folder);
                for (int k = 0; k < kPerFolder; ++k, ++n) {
                    if (k == 0) {
                        std::ofstream(folder / "EBOOT.PBP", std::ios::binary) << Pbp(n);
                        continue;
                    }
                    // A folder of one kind (grouped) or of mixed kinds.
                    const int kind = (s % 4 == 3) ? k % 3 : s % 3;
                    const std::string name = std::to_string(n);
                    if (kind == 0)
                        std::ofstream(folder / (name + ".mp3"), std::ios::binary) << Mp3(n);
                    else if (kind == 1)
                        std::ofstream(folder / (name + ".jpg"), std::ios::binary) << jpeg;
                    else
                        std::ofstream(folder / (name + ".mp4"), std::ios::binary) << mp4;
                }
            }
        }
        files = n;
    }
};

const Tree& tree()
{
    static Tree t;
    return t;
}

std::string Library(int items)
{
    std::ostringstream ss;
    ss << "<file><options/><watch/><musicsupport><format>mp3</format></musicsupport>"
          "<photosupport><format>jpg</format></photosupport><videosupport><format>mp4</format>"
          "</videosupport><saves/>";
    for (int i = 0; i < items; ++i)
        ss << "<dbitem><id>mu_Old" << i
           << "xxxxxxxxxxxxxxx</id><type>5</type><format>mp3</format><name>Old " << i
           << "</name><artist>A</artist><album>B</album><musicgenre>Rock</musicgenre><path>/old/"
           << i << ".mp3</path><size>1</size></dbitem>";
    ss << "</file>";
    return ss.str();
}

std::unique_ptr<korvi::AppState> Loaded(korvi::test::NullHost& host, const std::string& xml)
{
    auto app = std::make_unique<korvi::AppState>();
    app->host = &host;
    app->gDBDoc.loadString(xml);
    app->gMusicFormats = {"mp3"};
    app->gPhotoFormats = {"jpg"};
    app->gVideoFormats = {"mp4"};
    app->options.gAutoGroup = true;
    app->gWatchFolders = {{tree().root.string(), 1, 1, 1}};
    app->gNoWatchFolders = false;
    // The indexes are built by the first lookups after loading, once per run of the
    // program, not per scanned file.
    app->gDBDoc.GetDBItemNode("");
    app->gDBDoc.FindDBItemByPath("");
    return app;
}

void BM_Scan(benchmark::State& state)
{
    const Tree& t = tree();
    const std::string xml = Library(50000);
    korvi::test::NullHost host;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = Loaded(host, xml);
        state.ResumeTiming();
        korvi::RunBackScan(*app);
        app->jobs.waitIdle(std::chrono::minutes(10));
        state.PauseTiming();
        if (app->gDBDoc.itemCount() < 50000u + static_cast<unsigned>(t.files))
            state.SkipWithError("files were not added");
        app.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * t.files);
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Rescan(benchmark::State& state)
{
    const Tree& t = tree();
    korvi::test::NullHost host;
    auto app = Loaded(host, Library(50000));
    korvi::RunBackScan(*app);
    app->jobs.waitIdle(std::chrono::minutes(10));
    const std::size_t items = app->gDBDoc.itemCount();
    for (auto _ : state) {
        korvi::RunBackScan(*app);
        app->jobs.waitIdle(std::chrono::minutes(10));
    }
    if (app->gDBDoc.itemCount() != items)
        state.SkipWithError("a second scan added items");
    state.SetItemsProcessed(state.iterations() * t.files);
}
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Floor(benchmark::State& state)
{
    const Tree& t = tree();
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        int n = 0;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(t.root)) {
            if (!e.is_regular_file())
                continue;
            const std::string path = e.path().string();
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0)
                std::abort();
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) < 0)
                std::abort();
            ::close(fd);
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * t.files);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
