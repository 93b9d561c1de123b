// Listing a music folder of 5,000 MP3s on the stick for the device view: the first
// listing reads every file's tag; a listing while the stick stays connected reads none.
// Each round does both, one after the other; the counters are the medians of each side
// (`first_ms`, `again_ms`) and how many files each opened for their tags (5,000 first,
// 0 again). The files are made once in a temporary folder.

#include "core/stick/device_files.h"
#include "support/format_builders.h"
#include "support/temp_dir.h"

#include "bench/median.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvi::bench::Median;
constexpr int kFiles = 5000;

class MusicFolder {
public:
    MusicFolder()
    {
        folder_ = dir_ / "PSP/MUSIC";
        fs::create_directories(folder_);
        for (int i = 0; i < kFiles; ++i) {
            korvi::test::Bytes bytes =
                korvi::test::Cat({korvi::test::ID3v2Builder(3)
                                      .text("TIT2", "Title " + std::to_string(i))
                                      .text("TPE1", "Artist " + std::to_string(i % 50))
                                      .text("TALB", "Album " + std::to_string(i % 400))
                                      .padding(1024)
                                      .build(),
                                  korvi::test::Audio(16 * 1024)});
            std::ofstream(folder_ / ("track" + std::to_string(i) + ".mp3"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }
    const fs::path& folder() const { return folder_; }

private:
    korvi::test::TempDir dir_;
    fs::path folder_;
};

const MusicFolder& Folder()
{
    static MusicFolder folder;
    return folder;
}

const korvi::DeviceListContext kContext{{"mp3"}, {"mp4"}, {"jpg"}, {}};

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Each round lists the folder first with an empty tag cache and then again with the
// cache that listing filled, so both sides share the machine's state of that moment.
void BM_ListFirstTimeAndAgain(benchmark::State& state)
{
    const fs::path& folder = Folder().folder();
    std::vector<double> first, again;
    std::uint64_t firstReads = 0, againReads = 0;
    for (auto _ : state) {
        korvi::DeviceTagCache tags;
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(korvi::ListDeviceFolder(folder, 5, kContext, tags));
        first.push_back(MsSince(start));
        firstReads = tags.reads();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(korvi::ListDeviceFolder(folder, 5, kContext, tags));
        again.push_back(MsSince(start));
        againReads = tags.reads() - firstReads;
    }
    state.counters["first_ms"] = Median(first);
    state.counters["again_ms"] = Median(again);
    state.counters["again_ratio"] = Median(again) / Median(first);
    state.counters["first_tag_reads"] = static_cast<double>(firstReads);
    state.counters["again_tag_reads"] = static_cast<double>(againReads);
}
BENCHMARK(BM_ListFirstTimeAndAgain)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
