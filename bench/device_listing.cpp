// Listing a music folder of 5,000 MP3s on the stick for the device view: the first
// listing reads every file's tag; a listing while the stick stays connected reads none
// (the counter "tag_reads" shows how many files were opened for their tags per
// listing: 5,000 cold, 0 cached). The files are made once in a temporary folder.

#include "core/stick/device_files.h"
#include "support/format_builders.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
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

void ListFirstTime(benchmark::State& state)
{
    const fs::path& folder = Folder().folder();
    std::uint64_t reads = 0;
    for (auto _ : state) {
        korvi::DeviceTagCache tags;
        benchmark::DoNotOptimize(korvi::ListDeviceFolder(folder, 5, kContext, tags));
        reads = tags.reads();
    }
    state.counters["tag_reads"] = static_cast<double>(reads);
}
BENCHMARK(ListFirstTime)->Unit(benchmark::kMillisecond);

void ListAgain(benchmark::State& state)
{
    const fs::path& folder = Folder().folder();
    korvi::DeviceTagCache tags;
    korvi::ListDeviceFolder(folder, 5, kContext, tags);
    const std::uint64_t before = tags.reads();
    for (auto _ : state)
        benchmark::DoNotOptimize(korvi::ListDeviceFolder(folder, 5, kContext, tags));
    state.counters["tag_reads"] = static_cast<double>(tags.reads() - before);
}
BENCHMARK(ListAgain)->Unit(benchmark::kMillisecond);

} // namespace
