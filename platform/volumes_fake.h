#pragma once
// A volume source for tests: "volumes" are folders under a base folder the test owns,
// with the free and total space the test sets. Mounting gives the volume a new device
// number; unmounting leaves its folder behind (as an empty mount folder is left behind
// when a stick is pulled out), so a later mount of the same name is another stick.

#include "platform/volumes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvi::platform {

struct FakeVolumeSpec {
    bool removable = true;
    bool ready = true; // false: listed, but its space cannot be read (no medium, I/O error)
    std::uint64_t freeBytes = 512ull * 1024 * 1024;
    std::uint64_t totalBytes = 1024ull * 1024 * 1024;
    std::string fsType = "vfat";
};

class FakeVolumeSource : public VolumeSource {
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

    const std::filesystem::path& baseDir() const { return baseDir_; }

    // How often list() and find() have been called, so tests can see the polling.
    int queries() const { return queries_; }

    std::vector<Volume> list() override;
    std::optional<Volume> find(const std::string& mountPoint) override;

private:
    Volume* mounted(const std::string& mountPoint);

    std::filesystem::path baseDir_;
    std::vector<Volume> volumes_;
    std::uint64_t nextDevice_ = 0xF00001;
    int queries_ = 0;
};

} // namespace korvi::platform
