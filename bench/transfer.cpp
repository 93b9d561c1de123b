// Sending mixed items to a stick stand-in, against `cp -r` of the same files in the
// same run, each side on an empty stick (a FAT stick is formatted anew before each
// side: removing hundreds of files through FUSE takes longer than sending them). Both
// sides include flushing: the transfer flushes every file it writes, and `cp -r` is
// followed by `sync -f` on the destination. The sources are on /dev/shm. The stick is, by argument:
//   0: a folder on /dev/shm; 1: a tmpfs mounted under /media where mounting is permitted
//   (so the transfer also pays for its checks that the stick is still mounted), both
//   with 1 GB (four videos of 200 MB and 400 music files of 512 KB, in albums of 50);
//   2: a FAT image mounted through FUSE (fusefat) under /media, as a real stick is,
//   with two videos of 8 MB and 400 music files of 128 KB (66 MB: fusefat writes
//   about a megabyte a second, and what the send adds is per file, not per byte);
//   3: the same kind of FAT stick, with 300 songs of 128 KB whose names are about 90
//   characters long, all straight into PSP/MUSIC as the program lays them out (a FAT
//   folder is searched whole for every name made in it, so each file costs more the
//   fuller the folder is);
//   2 and 3 are skipped with the reason where FUSE or the tools are missing.
// Counters: the time of each side per round and their ratio (transfer / cp), which
// should stay at most 1.2 for the mixed sends and at most 1.5 for the long names.

#include "core/stick/transfer_plan.h"
#include "core/stick/transfer_run.h"
#include "platform/real_mount.h"
#include "platform/volumes.h"
#include "support/fat_stick.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvi::PlannedFile;
using korvi::PlannedItem;
using korvi::TransferPlan;

struct Load {
    int videos;
    std::size_t videoBytes;
    int songs;
    std::size_t songBytes;
    std::uint64_t bytes() const { return videos * videoBytes + songs * songBytes; }
};
constexpr Load kGigabyte{4, 200u << 20, 400, 512u << 10};
constexpr Load kFatLoad{2, 8u << 20, 400, 128u << 10};
constexpr Load kLongNamesLoad{0, 0, 300, 128u << 10};
constexpr int kSongsPerAlbum = 50;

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
    // `kind`: 0 a folder on /dev/shm, 1 a tmpfs of its own, 2 a FAT image through FUSE.
    explicit Library(int kind)
        : root_(fs::path("/dev/shm") / ("korvi-bench-send-" + std::to_string(::getpid()))),
          load_(kind == 3   ? kLongNamesLoad
                : kind == 2 ? kFatLoad
                            : kGigabyte),
          flat_(kind == 3)
    {
        if (kind == 1)
            mount_ = std::make_unique<korvi::testing_platform::TmpfsMount>("korvi-send-bench",
                                                                           3ull << 30);
        if (kind >= 2) {
            fat_ = std::make_unique<korvi::test::FatStick>(
                "KSENDBENCH-" + std::to_string(::getpid()), load_.bytes() + (160ull << 20));
            if (!fat_->mounted()) {
                skip_ = "no FAT stick through FUSE here: " + fat_->error();
                return;
            }
        }
        fs::create_directories(root_ / "src" / "videos");
        fs::create_directories(root_ / "src" / "music");
        for (int i = 0; i < load_.videos; ++i) {
            fs::path p = root_ / "src" / "videos" / ("film" + std::to_string(i) + ".mp4");
            WriteFile(p, load_.videoBytes, static_cast<char>('a' + i));
            PlannedItem item;
            PlannedFile f;
            f.source = p.string();
            f.deviceFolder = korvi::kDeviceVideoFolder;
            f.format = "mp4";
            item.files.push_back(f);
            items_.push_back(item);
        }
        for (int i = 0; i < load_.songs; ++i) {
            // Mixed: albums of 50 songs, each in a folder of its own, with the same names
            // on both sides. Flat: every song in the music folder itself, as the program
            // sends songs that are not in a playlist, under names of 90 characters.
            const std::string album =
                flat_ ? std::string() : "Album " + std::to_string(i / kSongsPerAlbum);
            const std::string number = std::to_string(1000 + i).substr(1);
            const std::string name =
                flat_ ? "The Long Named Orchestra and Friends - Collected Recordings " + number +
                            " - Movement in Several Parts.mp3"
                      : "Artist - Song " + std::to_string(i) + ".mp3";
            fs::create_directories(root_ / "src" / "music" / album);
            fs::path p = root_ / "src" / "music" / album / name;
            WriteFile(p, load_.songBytes, static_cast<char>(i));
            PlannedItem item;
            PlannedFile f;
            f.source = p.string();
            f.deviceFolder = flat_ ? std::string(korvi::kDeviceMusicFolder)
                                   : std::string(korvi::kDeviceMusicFolder) + "\\" + album;
            f.fileName = name;
            item.files.push_back(f);
            items_.push_back(item);
        }
    }
    ~Library()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The root of the stand-in stick; emptied for every round.
    fs::path stick() const
    {
        if (fat_)
            return fat_->path();
        return mounted() ? fs::path(mount_->path()) : root_ / "stick";
    }
    fs::path source() const { return root_ / "src"; }
    bool mounted() const { return (mount_ && mount_->mounted()) || (fat_ && fat_->mounted()); }
    const std::string& skip() const { return skip_; }
    const Load& load() const { return load_; }
    std::string label() const
    {
        if (fat_ && flat_)
            return "FAT image through FUSE under /media, 300 songs of 90-character names "
                   "in one folder, 38 MB";
        if (fat_)
            return "FAT image through FUSE under /media, 66 MB in 402 files";
        return mounted() ? "tmpfs mounted under /media, 1 GB" : "folder on /dev/shm, 1 GB";
    }

    TransferPlan plan() const
    {
        TransferPlan p;
        p.drive = stick().string();
        p.items = items_;
        if (mounted()) {
            p.volumes = korvi::platform::MakeMountTableVolumeSource();
            if (auto v = p.volumes->findMount(p.drive))
                p.volumeDevice = v->deviceId;
        }
        return p;
    }

    // False when a FAT stick could not be formatted and mounted again.
    bool emptyStick() const
    {
        if (fat_)
            return fat_->reformat();
        fs::create_directories(stick());
        for (const auto& e : fs::directory_iterator(stick()))
            fs::remove_all(e.path());
        return true;
    }

private:
    fs::path root_;
    Load load_;
    bool flat_;
    std::unique_ptr<korvi::testing_platform::TmpfsMount> mount_;
    std::unique_ptr<korvi::test::FatStick> fat_;
    std::string skip_;
    std::vector<PlannedItem> items_;
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_SendMixedGigabyteVsCp(benchmark::State& state)
{
    Library lib(static_cast<int>(state.range(0)));
    if (!lib.skip().empty()) {
        state.SkipWithError(lib.skip().c_str());
        return;
    }
    double sendTotal = 0, cpTotal = 0;
    int rounds = 0;
    // cp takes a fresh 128 KB buffer for every file, over glibc's threshold for a mapping
    // of its own, and gives it back after the file: two calls per file that the transfer
    // (whose buffer comes from the heap once) does not make, and on a virtual machine
    // whose page-table changes go through the hypervisor an unmap costs milliseconds
    // (400 files: a second and more, a 1 GB send then "took" a fifth of cp's time). With
    // the threshold raised, cp's buffer too comes from the heap and both sides copy alike.
    const std::string cp = "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304 cp -r '" +
                           lib.source().string() + "' '" + lib.stick().string() +
                           "/copy' && sync -f '" + lib.stick().string() + "'";
    // Each side starts on an empty stick; the order alternates between rounds, so
    // neither side always inherits the other's freed pages.
    std::string fault;
    auto timeSend = [&]() -> double {
        if (!lib.emptyStick()) {
            fault = "the FAT stick could not be formatted and mounted again";
            return -1;
        }
        TransferPlan plan = lib.plan();
        korvi::TransferEvents quiet;
        auto t0 = std::chrono::steady_clock::now();
        korvi::TransferOutcome out = korvi::RunTransfer(plan, quiet);
        auto t1 = std::chrono::steady_clock::now();
        if (!out.errors.empty())
            fault = "the transfer refused files";
        return out.errors.empty() ? Seconds(t1 - t0) : -1;
    };
    auto timeCp = [&]() -> double {
        if (!lib.emptyStick()) {
            fault = "the FAT stick could not be formatted and mounted again";
            return -1;
        }
        auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(cp.c_str());
        auto t1 = std::chrono::steady_clock::now();
        if (rc != 0)
            fault = "cp -r failed";
        return rc == 0 ? Seconds(t1 - t0) : -1;
    };
    for (auto _ : state) {
        double send = 0, copy = 0;
        if (rounds % 2 == 0) {
            send = timeSend();
            copy = timeCp();
        } else {
            copy = timeCp();
            send = timeSend();
        }
        if (send < 0 || copy < 0) {
            state.SkipWithError(fault.c_str());
            break;
        }
        sendTotal += send;
        cpTotal += copy;
        ++rounds;
    }
    lib.emptyStick();
    state.SetLabel(lib.label());
    if (rounds) {
        state.counters["send_ms"] = sendTotal / rounds * 1000;
        state.counters["cp_ms"] = cpTotal / rounds * 1000;
        state.counters["ratio"] = sendTotal / cpTotal;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(lib.load().bytes()));
}
// 0: the stick is a folder on /dev/shm, beside the sources; 1: a tmpfs of its own;
// 2: a FAT image through FUSE (fewer rounds: each takes minutes).
BENCHMARK(BM_SendMixedGigabyteVsCp)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SendMixedGigabyteVsCp)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
