// Adding 10,000 files (tagged mp3, jpg, mp4) into an empty library and into one that
// already holds 50,000 items: the time per file must not grow with the library. The
// adding is timed whole: its plan, the job reading the files on a worker and every
// turn it takes on the window's thread, up to the last. The floor, measured over the
// same files in the same iterations, is what any adding must do: one status query, one
// open and one read of the first 4 KiB per file.

#include "core/library/adding.h"
#include "core/library/app_state.h"
#include "support/format_builders.h"
#include "support/null_host.h"

#include "bench/median.h"

#include <FreeImage.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using korvi::bench::Median;

namespace fs = std::filesystem;

using korvi::test::NullHost;

std::string mp3(int i)
{
    korvi::test::ID3v2Builder tag;
    tag.text("TIT2", "Song " + std::to_string(i))
        .text("TPE1", "Artist " + std::to_string(i % 300))
        .text("TALB", "Album " + std::to_string(i % 900))
        .text("TCON", "(17)")
        .padding(512);
    korvi::test::Bytes bytes = korvi::test::Cat({tag.build(), korvi::test::Audio(20000)});
    return std::string(bytes.begin(), bytes.end());
}

std::string smallJpeg(const fs::path& dir)
{
    FreeImage_Initialise(FALSE);
    FIBITMAP* bmp = FreeImage_Allocate(640, 480, 24);
    fs::path p = dir / "sample.jpg";
    FreeImage_Save(FIF_JPEG, bmp, p.c_str(), 0);
    FreeImage_Unload(bmp);
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    fs::remove(p);
    return ss.str();
}

struct Files {
    korvi::test::TempDir dir;
    std::vector<std::string> paths;
    Files()
    {
        const std::string jpeg = smallJpeg(dir.path());
        for (int i = 0; i < 10000; ++i) {
            fs::path p;
            std::string content;
            switch (i % 3) {
            case 0:
                p = dir / ("song" + std::to_string(i) + ".mp3");
                content = mp3(i);
                break;
            case 1:
                p = dir / ("photo" + std::to_string(i) + ".jpg");
                content = jpeg;
                break;
            default:
                p = dir / ("clip" + std::to_string(i) + ".mp4");
                content = std::string(4096, '\0');
                break;
            }
            std::ofstream(p, std::ios::binary) << content;
            paths.push_back(p.string());
        }
    }
};

const Files& files()
{
    static Files f;
    return f;
}

std::string library(int items)
{
    std::ostringstream ss;
    ss << "<file><options/><watch/><musicsupport><format>mp3</format></musicsupport>"
          "<photosupport><format>jpg</format></photosupport><videosupport><format>mp4</format></"
          "videosupport><saves/>";
    for (int i = 0; i < items; ++i)
        ss << "<dbitem><id>mu_Old" << i
           << "xxxxxxxxxxxxxxx</id><type>5</type><format>mp3</format><name>Old " << i
           << "</name><artist>A</artist><album>B</album><musicgenre>Rock</musicgenre><path>/old/"
           << i << ".mp3</path><size>1</size></dbitem>";
    ss << "</file>";
    return ss.str();
}

// One pass of the floor over the files: a status query, an open and a 4 KiB read each.
void floorPass(const Files& f)
{
    static char buffer[4096];
    for (const std::string& path : f.paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            std::abort();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, buffer, sizeof buffer) < 0)
            std::abort();
        ::close(fd);
    }
}

// Runs the window's thread's side of the adding until its job has ended, as the event
// loop would: every function the job posts, one at a time. Adds each one's time to
// `busy` and keeps the longest in `longest`; returns how many ran.
std::size_t PumpUntilEnded(korvi::JobRunner& jobs, korvi::JobId id, double& busy, double& longest)
{
    std::size_t turns = 0;
    while (jobs.active(id)) {
        if (!jobs.waitPosted(std::chrono::seconds(60)))
            continue;
        const auto start = std::chrono::steady_clock::now();
        if (jobs.runPosted(1) == 0)
            continue;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        busy += ms;
        longest = std::max(longest, ms);
        ++turns;
    }
    return turns;
}

// Each iteration runs the floor and the whole adding (from the pick until the job's last
// turn on the window's thread) over the same files, one after the other, so that the
// machine's load touches both alike. Counters, medians over the rounds: add_ms,
// floor_ms, ratio (of each round's pair); window_ms, the window's thread's share of the
// adding; turns, the functions the job ran there; longest_turn_ms, the longest of them
// over all rounds.
void BM_AddFiles(benchmark::State& state)
{
    const Files& f = files();
    const std::string xml = library(static_cast<int>(state.range(0)));
    NullHost host;
    std::vector<double> add, floor, ratio, window, turns;
    double longest = 0;
    auto ms = [](auto from) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
            .count();
    };
    for (auto _ : state) {
        auto app = std::make_unique<korvi::AppState>();
        app->host = &host;
        app->gDBDoc.loadString(xml);
        app->gMusicFormats = {"mp3"};
        app->gPhotoFormats = {"jpg"};
        app->gVideoFormats = {"mp4"};
        // The indexes are built by the first lookup after loading, once per run of the
        // program, not per added file.
        app->gDBDoc.GetDBItemNode("");
        app->gDBDoc.FindDBItemByPath("");

        auto start = std::chrono::steady_clock::now();
        floorPass(f);
        floor.push_back(ms(start));
        start = std::chrono::steady_clock::now();
        double busy = 0;
        const korvi::JobId id = korvi::AddFileListToDB(*app, f.paths);
        busy += ms(start); // the plan
        turns.push_back(static_cast<double>(PumpUntilEnded(app->jobs, id, busy, longest)));
        add.push_back(ms(start));
        window.push_back(busy);
        ratio.push_back(add.back() / floor.back());
        if (app->gDBDoc.itemCount() != static_cast<std::size_t>(state.range(0)) + f.paths.size())
            state.SkipWithError("not every file was added");
        state.SetIterationTime(add.back() / 1000.0);
        app.reset();
    }
    state.counters["add_ms"] = Median(add);
    state.counters["floor_ms"] = Median(floor);
    state.counters["ratio"] = Median(ratio);
    state.counters["window_ms"] = Median(window);
    state.counters["turns"] = Median(turns);
    state.counters["longest_turn_ms"] = longest;
    state.SetItemsProcessed(state.iterations() * static_cast<long>(f.paths.size()));
}
BENCHMARK(BM_AddFiles)
    ->Arg(0)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

} // namespace
