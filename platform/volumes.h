#pragma once
// Mounted volumes in place of the drive letters B: to Z:. A volume is named by its
// mount point (the drive letter's replacement); volumes are listed in the byte order
// of their mount points. The program reaches them through a VolumeSource: the real one
// reads the mount table; tests give their own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::platform {

struct Volume {
    std::string mountPoint;       // absolute, without a trailing "/" (but for "/" itself)
    std::uint64_t deviceId = 0;   // the mounted file system's device number (st_dev)
    std::string fsType;           // "vfat", "exfat", "tmpfs", "fuse.fusefat", ...
    std::string source;           // what is mounted, such as "/dev/sdb1"; for information
    bool removable = false;       // a removable medium (see MountTableVolumeSource)
    bool ready = false;           // its space could be read; a volume that is not ready
                                  // is not examined further
    std::uint64_t freeBytes = 0;  // space available to the program's user
    std::uint64_t totalBytes = 0; // size of the file system
};

// A source may be used from several threads at once.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // Every mounted volume, ordered by mount point, as the mount table knows it: the
    // volumes themselves are not touched, so this never waits on a hung mount. Their
    // space is not read (`ready` false).
    virtual std::vector<Volume> mounts() = 0;
    // Reads the space of `v` now, setting `ready`, `freeBytes` and `totalBytes`. This
    // asks the file system itself and waits as long as it takes to answer.
    virtual void readSpace(Volume& v) = 0;

    // Every mounted volume, ordered by mount point, with its space read now.
    std::vector<Volume> list();
    // The volume mounted at exactly `mountPoint` (a trailing "/" is ignored), with its
    // space read now; nullopt when no volume is mounted there.
    std::optional<Volume> find(const std::string& mountPoint);
    // The same without reading the space, so never waiting on a hung mount. The
    // default looks through mounts().
    virtual std::optional<Volume> findMount(const std::string& mountPoint);
};

// `p` without trailing "/" characters, "/" staying "/".
std::string NormalizeMountPoint(std::string p);

// --- The real source: the mount table of this process ---

// One line of /proc/self/mountinfo.
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;       // the folder of the file system that is mounted ("/" for all)
    std::string mountPoint; // octal escapes (\040 and the like) decoded
    std::string fsType;     // with its subtype: "fuse.sshfs"
    std::string source;
};

// The lines of a mountinfo text in their order; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// File systems that hold no files of the user (proc, sysfs, cgroup, autofs, ...).
bool IsPseudoFileSystem(std::string_view fsType);
// File systems reached over a network (nfs, cifs, sshfs, ...), also recognised by a
// source such as "host:/path" or "//server/share".
bool IsNetworkFileSystem(std::string_view fsType, std::string_view source);
// A mount point strictly under /media/ or /run/media/, where desktop systems mount
// sticks and cards.
bool IsUnderMediaFolder(std::string_view mountPoint);
// The block device major:minor, or its parent disk when the device is a partition,
// reports removable in sysfs (`sysRoot` is normally "/sys"). Anonymous devices
// (major 0: tmpfs, FUSE, ...) are never removable this way.
bool SysfsRemovable(const std::filesystem::path& sysRoot, unsigned major, unsigned minor);

struct SpaceInfo {
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
};

// Reads the mount table at every call:
// - pseudo and network file systems, and mounts under a network mount, are left out
//   and never examined (a hung network mount cannot freeze the one-second poll): the
//   mount table is read, not the mounts;
// - of several mounts at one mount point only the last (the one on top) counts;
// - mounts of one device (bind mounts) are one volume: the one that mounts the whole
//   file system (root "/") before one that mounts a folder of it, then the first mount
//   point in order;
// - removable: SysfsRemovable for the device, or a mount point of the device lies
//   under /media/ or /run/media/;
// - free and total space from statvfs (free = blocks available to unprivileged users);
//   a volume whose statvfs fails is listed with `ready` false.
// The kernel's mount table is kept open and read again only after it changed (a copy
// asks whether the stick is still mounted before every file); a table file of another
// kind is read at every call.
class MountTableVolumeSource : public VolumeSource {
public:
    struct Options {
        std::filesystem::path mountInfo = "/proc/self/mountinfo";
        std::filesystem::path sysRoot = "/sys";
        // How space is read; statvfs unless a test sets its own. nullopt: not ready.
        std::function<std::optional<SpaceInfo>(const std::string& mountPoint)> space;
    };

    MountTableVolumeSource();
    explicit MountTableVolumeSource(Options options);
    ~MountTableVolumeSource() override;
    MountTableVolumeSource(const MountTableVolumeSource&) = delete;
    MountTableVolumeSource& operator=(const MountTableVolumeSource&) = delete;

    std::vector<Volume> mounts() override;
    void readSpace(Volume& v) override;
    // Any mount point of a volume is found, also one that mounts() leaves out as a
    // second mount (a bind mount) of the same device.
    std::optional<Volume> findMount(const std::string& mountPoint) override;

private:
    // The mount table's text as it is now.
    std::string table();

    Options options_;
    std::mutex tableMutex_;
    int tableFd_ = -1;
    bool tableRead_ = false;
    std::string tableText_;
};

// statvfs of `path`; nullopt when it fails.
std::optional<SpaceInfo> ReadSpace(const std::string& path);

// The source of the real mount table.
std::shared_ptr<VolumeSource> MakeMountTableVolumeSource();

} // namespace korvi::platform
