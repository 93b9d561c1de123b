// The save-data manager's reading of PARAM.SFO files, counted by the kernel (inotify):
// - connecting a stick with 500 saves whose cache is current reads none of them, and
//   with an empty cache reads each once;
// - scanning a library saves folder of 2,000 saves of which 500 are known reads each
//   save once: unknown games need no comparison, and a known save found in the folder
//   the library records for it needs none either.

#include "core/library/app_state.h"
#include "core/stick/device.h"
#include "platform/volumes.h"
#include "saves/library_saves.h"
#include "saves/save_cache.h"
#include "support/format_builders.h"

#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvi::test::Bytes;

// Opens of files of one name inside the watched folders.
class OpenCounter {
public:
    OpenCounter() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenCounter()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool watch(const fs::path& folder)
    {
        return fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) >= 0;
    }

    // Opens of files named `name` since the last call.
    int take(const std::string& name)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        int n = 0;
        while (true) {
            ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (char* p = buffer; p < buffer + got;) {
                inotify_event event;
                std::memcpy(&event, p, sizeof event);
                const char* eventName = p + sizeof(inotify_event);
                if (event.mask & IN_Q_OVERFLOW)
                    lost_ = true;
                if (!(event.mask & IN_ISDIR) && event.len > 0 && name == eventName)
                    ++n;
                p += sizeof(inotify_event) + event.len;
            }
        }
        return n;
    }
    // Whether the kernel's queue overflowed, so that opens went uncounted.
    bool lost() const { return lost_; }

private:
    int fd_;
    bool lost_ = false;
};

// A folder taken as the one mounted stick.
class OneStick : public korvi::platform::VolumeSource {
public:
    explicit OneStick(std::string mountPoint) : mountPoint_(std::move(mountPoint)) {}
    std::vector<korvi::platform::Volume> mounts() override
    {
        korvi::platform::Volume v;
        v.mountPoint = mountPoint_;
        v.deviceId = 1;
        v.fsType = "vfat";
        v.removable = true;
        return {v};
    }
    void readSpace(korvi::platform::Volume& v) override
    {
        v.ready = true;
        v.freeBytes = v.totalBytes = 1ull << 30;
    }

private:
    std::string mountPoint_;
};

void WriteFile(const fs::path& file, const Bytes& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void WriteSave(const fs::path& folder, const std::string& game, int i)
{
    using korvi::test::SFOText;
    const std::string key = "ULUS" + std::to_string(10000 + i) + "DATA00";
    WriteFile(folder / "PARAM.SFO",
              korvi::test::BuildSFO({SFOText("SAVEDATA_DETAIL", "Chapter " + std::to_string(i)),
                                     SFOText("SAVEDATA_DIRECTORY", key),
                                     SFOText("SAVEDATA_TITLE", "Save " + std::to_string(i)),
                                     SFOText("TITLE", game)}));
    WriteFile(folder / "ICON0.PNG", Bytes(2000, 1));
    WriteFile(folder / "DATA.BIN", Bytes(8000, 2));
}

// A connected fake stick with `count` saves of 50 games.
struct Stick {
    explicit Stick(int count)
    {
        const std::string mountPoint = (dir.path() / "stick").string();
        fs::create_directories(mountPoint);
        app.volumes = std::make_shared<OneStick>(mountPoint);
        WriteFile(fs::path(mountPoint) / korvi::kDataFileName, {});
        korvi::ConnectPSP(app, mountPoint);
        cacheFile = fs::path(mountPoint) / korvi::kSaveCacheName;
        const fs::path saveData = fs::path(mountPoint) / "PSP" / "SAVEDATA";
        for (int i = 0; i < count; ++i) {
            fs::path folder = saveData / ("ULUS" + std::to_string(10000 + i) + "DATA00");
            WriteSave(folder, "Game " + std::to_string(i % 50), i);
            watching = counter.watch(folder) && watching;
        }
    }

    korvi::test::TempDir dir;
    korvi::AppState app;
    fs::path cacheFile;
    OpenCounter counter;
    bool watching = true;
};

// The stick's list read and taken in, as the save-data manager's job and its apply do.
void Load(korvi::AppState& app, korvi::SaveCache& cache, std::vector<korvi::SaveGame>& games)
{
    korvi::StickSaves read = korvi::ReadPSPSaves(korvi::StickRefOf(app));
    korvi::TakePSPSaves(app, read, cache, games);
}

// -1 opens: they could not be counted.
void Report(benchmark::State& state, bool counted, long opens, std::size_t games)
{
    state.counters["games"] = static_cast<double>(games);
    state.counters["PARAM.SFO opens per connection"] =
        counted ? opens / static_cast<double>(state.iterations()) : -1;
}

void BM_ConnectStickWithCurrentCache(benchmark::State& state)
{
    Stick stick(500);
    korvi::SaveCache cache;
    std::vector<korvi::SaveGame> games;
    Load(stick.app, cache, games); // builds the cache
    // The saves were written before the cache; make that plain to coarse clocks too.
    fs::last_write_time(stick.cacheFile,
                        fs::last_write_time(stick.cacheFile) + std::chrono::seconds(2));
    stick.counter.take("PARAM.SFO");
    long opens = 0;
    for (auto _ : state) {
        Load(stick.app, cache, games);
        state.PauseTiming();
        opens += stick.counter.take("PARAM.SFO");
        state.ResumeTiming();
    }
    Report(state, stick.watching && !stick.counter.lost(), opens, games.size());
}
BENCHMARK(BM_ConnectStickWithCurrentCache)->Unit(benchmark::kMillisecond);

void BM_ConnectStickWithEmptyCache(benchmark::State& state)
{
    Stick stick(500);
    korvi::SaveCache cache;
    std::vector<korvi::SaveGame> games;
    stick.counter.take("PARAM.SFO");
    long opens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(stick.cacheFile, korvi::test::B(korvi::kEmptySaveCache));
        state.ResumeTiming();
        Load(stick.app, cache, games);
        state.PauseTiming();
        opens += stick.counter.take("PARAM.SFO");
        state.ResumeTiming();
    }
    Report(state, stick.watching && !stick.counter.lost(), opens, games.size());
}
BENCHMARK(BM_ConnectStickWithEmptyCache)->Unit(benchmark::kMillisecond);

void BM_ScanLibrarySaves(benchmark::State& state)
{
    constexpr int kSaves = 2000, kKnown = 500;
    korvi::test::TempDir dir;
    korvi::AppState app;
    app.options.gDefaultDBPath = (dir.path() / "library").string();
    const fs::path saves = dir.path() / "library" / "Saves";
    OpenCounter counter;
    bool watching = true;
    std::string known = "<file><saves>";
    for (int i = 0; i < kSaves; ++i) {
        const std::string game = "Game " + std::to_string(i);
        const fs::path folder = saves / game / "Save";
        WriteSave(folder, game, i);
        watching = counter.watch(folder) && watching;
        if (i < kKnown)
            known += "<game><name>" + game + "</name><item><title>Save " + std::to_string(i) +
                     "</title><detail/><folder>x</folder><path>" + folder.string() +
                     "</path></item></game>";
    }
    known += "</saves></file>";

    long opens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app.gDBDoc.loadString(known);
        counter.take("PARAM.SFO");
        state.ResumeTiming();
        korvi::ScanSavesFolder(app);
        state.PauseTiming();
        opens += counter.take("PARAM.SFO");
        state.ResumeTiming();
    }
    state.counters["PARAM.SFO opens per scan"] =
        watching && !counter.lost() ? opens / static_cast<double>(state.iterations()) : -1;
}
BENCHMARK(BM_ScanLibrarySaves)->Unit(benchmark::kMillisecond);

} // namespace
