// Sending 1 GB of mixed items to a stick stand-in (a folder on a tmpfs): four videos of
// 200 MB and 400 music files of 512 KB, against `cp -r` of the same files in the same
// run. Both sides include flushing: the transfer flushes every file before renaming it
// into place, and `cp -r` is followed by `sync -f` on the destination. Sources and
// destinations are on /dev/shm, so neither side waits on a disk. Counters: the time of
// each side per round and their ratio (transfer / cp), which should stay at most 1.2.

#include "core/transfer_plan.h"
#include "core/transfer_run.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvi::PlannedFile;
using korvi::PlannedItem;
using korvi::TransferPlan;

constexpr int kVideos = 4;
constexpr std::size_t kVideoBytes = 200u << 20;
constexpr int kSongs = 400;
constexpr std::size_t kSongBytes = 512u << 10;

void WriteFile(const fs::path& p, std::size_t bytes, char seed)
{
    std::string block(1 << 20, seed);
    for (std::size_t i = 0; i < block.size(); i += 4096)
        block[i] = static_cast<char>(i >> 12);
    std::ofstream out(p, std::ios::binary);
    for (std::size_t done = 0; done < bytes; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
}

class Library {
public:
    Library() : root_(fs::path("/dev/shm") / ("korvi-bench-send-" + std::to_string(::getpid())))
    {
        fs::create_directories(root_ / "src" / "videos");
        fs::create_directories(root_ / "src" / "music");
        for (int i = 0; i < kVideos; ++i) {
            fs::path p = root_ / "src" / "videos" / ("film" + std::to_string(i) + ".mp4");
            WriteFile(p, kVideoBytes, static_cast<char>('a' + i));
            PlannedItem item;
            PlannedFile f;
            f.source = p.string();
            f.deviceFolder = korvi::kDeviceVideoFolder;
            f.format = "mp4";
            item.files.push_back(f);
            items_.push_back(item);
        }
        for (int i = 0; i < kSongs; ++i) {
            fs::path p = root_ / "src" / "music" / ("song" + std::to_string(i) + ".mp3");
            WriteFile(p, kSongBytes, static_cast<char>(i));
            PlannedItem item;
            PlannedFile f;
            f.source = p.string();
            f.deviceFolder = korvi::kDeviceMusicFolder;
            f.fileName = "Artist - Song " + std::to_string(i) + ".mp3";
            item.files.push_back(f);
            items_.push_back(item);
        }
    }
    ~Library()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path stick() const { return root_ / "stick"; }
    fs::path source() const { return root_ / "src"; }

    TransferPlan plan() const
    {
        TransferPlan p;
        p.drive = stick().string();
        p.items = items_;
        return p;
    }

private:
    fs::path root_;
    std::vector<PlannedItem> items_;
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_SendMixedGigabyteVsCp(benchmark::State& state)
{
    Library lib;
    double sendTotal = 0, cpTotal = 0;
    int rounds = 0;
    const std::string cp = "cp -r '" + lib.source().string() + "' '" + lib.stick().string() +
                           "/copy' && sync -f '" + lib.stick().string() + "'";
    for (auto _ : state) {
        fs::remove_all(lib.stick());
        fs::create_directories(lib.stick());
        TransferPlan plan = lib.plan();
        korvi::TransferEvents quiet;
        auto t0 = std::chrono::steady_clock::now();
        korvi::TransferOutcome out = korvi::RunTransfer(plan, quiet);
        auto t1 = std::chrono::steady_clock::now();
        if (!out.errors.empty()) {
            state.SkipWithError("the transfer refused files");
            break;
        }
        fs::remove_all(lib.stick());
        fs::create_directories(lib.stick());
        auto t2 = std::chrono::steady_clock::now();
        if (std::system(cp.c_str()) != 0) {
            state.SkipWithError("cp -r failed");
            break;
        }
        auto t3 = std::chrono::steady_clock::now();
        sendTotal += Seconds(t1 - t0);
        cpTotal += Seconds(t3 - t2);
        ++rounds;
    }
    fs::remove_all(lib.stick());
    if (rounds) {
        state.counters["send_ms"] = sendTotal / rounds * 1000;
        state.counters["cp_ms"] = cpTotal / rounds * 1000;
        state.counters["ratio"] = sendTotal / cpTotal;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            (kVideos * kVideoBytes + kSongs * kSongBytes));
}
BENCHMARK(BM_SendMixedGigabyteVsCp)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
