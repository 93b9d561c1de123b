/*
 * Keeps the test's volumes in mount order in a vector and hands out copies. For a volume that is
 * not ready, list() and find() blank the free and total space, as a real readSpace would.
 */
#include "platform/volumes_fake.h"

#include <algorithm>

namespace korvi::platform {

FakeVolumeSource::FakeVolumeSource(std::filesystem::path baseDir) : baseDir_(std::move(baseDir)) {}

std::string FakeVolumeSource::mount(const std::string& name, const FakeVolumeSpec& spec)
{
    std::filesystem::path folder = baseDir_ / name;
    // A folder that already exists keeps its content, so files written before an unmount are seen
    // again on the next mount.
    std::filesystem::create_directories(folder);
    // Normalized the same way unmount() and mounted() normalize their argument, so all three
    // compare equal strings.
    std::string mountPoint = NormalizeMountPoint(folder.string());
    // Replacing an existing volume gives it a new device number, so the test sees a different
    // stick.
    unmount(mountPoint);

    Volume v;
    v.mountPoint = mountPoint;
    // Each mount takes the next number, and numbers are never reused.
    v.deviceId = nextDevice_++;
    v.fsType = spec.fsType;
    v.source = "fake:" + name;
    v.removable = spec.removable;
    v.ready = spec.ready;
    v.freeBytes = spec.freeBytes;
    v.totalBytes = spec.totalBytes;
    volumes_.push_back(std::move(v));
    return mountPoint;
}

bool FakeVolumeSource::unmount(const std::string& mountPoint)
{
    std::string wanted = NormalizeMountPoint(mountPoint);
    auto it = std::find_if(volumes_.begin(), volumes_.end(),
                           [&](const Volume& v) { return v.mountPoint == wanted; });
    if (it == volumes_.end())
        return false;
    volumes_.erase(it);
    return true;
}

// The pointer stays valid only until the next mount or unmount changes the vector.
Volume* FakeVolumeSource::mounted(const std::string& mountPoint)
{
    std::string wanted = NormalizeMountPoint(mountPoint);
    for (Volume& v : volumes_) {
        if (v.mountPoint == wanted)
            return &v;
    }
    return nullptr;
}

bool FakeVolumeSource::setSpace(const std::string& mountPoint, std::uint64_t freeBytes,
                                std::uint64_t totalBytes)
{
    Volume* v = mounted(mountPoint);
    if (!v)
        return false;
    v->freeBytes = freeBytes;
    v->totalBytes = totalBytes;
    return true;
}

bool FakeVolumeSource::setReady(const std::string& mountPoint, bool ready)
{
    Volume* v = mounted(mountPoint);
    if (!v)
        return false;
    v->ready = ready;
    return true;
}

std::vector<Volume> FakeVolumeSource::list()
{
    ++queries_;
    std::vector<Volume> out;
    for (const Volume& v : volumes_) {
        Volume copy = v;
        // Only the copy is blanked, so setReady(true) brings the stored space back.
        if (!copy.ready)
            copy.freeBytes = copy.totalBytes = 0;
        out.push_back(std::move(copy));
    }
    // Sorted by byte order of mount point, matching what the real source returns.
    std::sort(out.begin(), out.end(),
              [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
    return out;
}

std::optional<Volume> FakeVolumeSource::find(const std::string& mountPoint)
{
    ++queries_;
    Volume* v = mounted(mountPoint);
    if (!v)
        return std::nullopt;
    Volume copy = *v;
    if (!copy.ready)
        copy.freeBytes = copy.totalBytes = 0;
    return copy;
}

} // namespace korvi::platform
