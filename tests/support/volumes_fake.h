#pragma once
// A volume source for tests: "volumes" are folders under a base folder the test owns,
// with the free and total space the test sets. Mounting gives the volume a new device
// number; unmounting leaves its folder behind (as an empty mount folder is left behind
// when a stick is pulled out), so a later mount of the same name is another stick.
// A volume can be made to hang: reading its space then waits until it is let go, as
// statvfs waits on a stopped FUSE daemon. Safe to use from several threads.

#include "platform/volumes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace korvi::test {

struct FakeVolumeSpec {
    bool removable = true;
    bool ready = true; // false: listed, but its space cannot be read (no medium, I/O error)
    std::uint64_t freeBytes = 512ull * 1024 * 1024;
    std::uint64_t totalBytes = 1024ull * 1024 * 1024;
    std::string fsType = "vfat";
};

class FakeVolumeSource : public platform::VolumeSource {
public:
    explicit FakeVolumeSource(std::filesystem::path baseDir);

    // Mounts a volume at `baseDir`/`name` (the folder is created when missing and its
    // content is kept) and returns its mount point. A volume already mounted there is
    // unmounted first.
    std::string mount(const std::string& name, const FakeVolumeSpec& spec = {});
    // Unmounts the volume at the mount point; its folder stays. False when none is there.
    bool unmount(const std::string& mountPoint);

    // Changes a mounted volume; false when none is mounted there.
    bool setSpace(const std::string& mountPoint, std::uint64_t freeBytes, std::uint64_t totalBytes);
    bool setReady(const std::string& mountPoint, bool ready);

    // While hung, reading the space of the volume at `mountPoint` does not return.
    void setHung(const std::string& mountPoint, bool hung);
    // How many space reads are waiting on a hung volume now.
    int waitingReads() const;
    // Waits until a space read waits on a hung volume; false when none did within
    // `limit` (a bound for a hang only).
    bool waitForWaitingRead(std::chrono::milliseconds limit);

    const std::filesystem::path& baseDir() const { return baseDir_; }

    // How often the volumes have been listed or looked up, so tests can see the polling.
    int queries() const;

    std::vector<platform::Volume> mounts() override;
    void readSpace(platform::Volume& v) override;

private:
    platform::Volume* mounted(const std::string& mountPoint);

    const std::filesystem::path baseDir_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable readWaits_;
    std::vector<platform::Volume> volumes_; // with their space
    std::set<std::string> hung_;
    int waiting_ = 0;
    std::uint64_t nextDevice_ = 0xF00001;
    int queries_ = 0;
};

} // namespace korvi::test
