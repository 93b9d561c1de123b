/*
 * Keeps the fake volumes in one list guarded by mutex_, each entry holding the space the test set.
 * mounts() hands out copies with that space blanked and readSpace fills it back in from the list,
 * so a caller lists first and then reads each volume's space. A hung mount point makes readSpace
 * block on released_ until setHung lets it go, and waiting_ with readWaits_ lets a test wait for
 * such a blocked read. Each mount takes a fresh device number, which is how a read on an old
 * listing tells a remounted volume from the one it listed.
 */
#include "support/volumes_fake.h"

#include <algorithm>

namespace korvi::test {

using platform::NormalizeMountPoint;
using platform::Volume;

FakeVolumeSource::FakeVolumeSource(std::filesystem::path baseDir) : baseDir_(std::move(baseDir)) {}

std::string FakeVolumeSource::mount(const std::string& name, const FakeVolumeSpec& spec)
{
    std::filesystem::path folder = baseDir_ / name;
    std::filesystem::create_directories(folder);
    std::string mountPoint = NormalizeMountPoint(folder.string());
    // Called before mutex_ is taken, because unmount takes the lock itself; a volume already at
    // this point is dropped so the new one replaces it.
    unmount(mountPoint);

    Volume v;
    v.mountPoint = mountPoint;
    v.fsType = spec.fsType;
    v.source = "fake:" + name;
    v.removable = spec.removable;
    v.ready = spec.ready;
    v.freeBytes = spec.freeBytes;
    v.totalBytes = spec.totalBytes;
    std::lock_guard lock(mutex_);
    // Each mount takes the next number from the counter, so mounting "stick", unmounting it and
    // mounting "stick" again gives one mount point two different device ids.
    v.deviceId = nextDevice_++;
    volumes_.push_back(std::move(v));
    return mountPoint;
}

bool FakeVolumeSource::unmount(const std::string& mountPoint)
{
    std::string wanted = NormalizeMountPoint(mountPoint);
    std::lock_guard lock(mutex_);
    auto it = std::find_if(volumes_.begin(), volumes_.end(),
                           [&](const Volume& v) { return v.mountPoint == wanted; });
    if (it == volumes_.end())
        return false;
    volumes_.erase(it);
    return true;
}

// Takes no lock: every caller must already hold mutex_, and the returned pointer is good only
// while the lock is held and volumes_ is unchanged.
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
    std::lock_guard lock(mutex_);
    Volume* v = mounted(mountPoint);
    if (!v)
        return false;
    v->freeBytes = freeBytes;
    v->totalBytes = totalBytes;
    return true;
}

bool FakeVolumeSource::setReady(const std::string& mountPoint, bool ready)
{
    std::lock_guard lock(mutex_);
    Volume* v = mounted(mountPoint);
    if (!v)
        return false;
    v->ready = ready;
    return true;
}

void FakeVolumeSource::setHung(const std::string& mountPoint, bool hung)
{
    std::lock_guard lock(mutex_);
    if (hung)
        hung_.insert(NormalizeMountPoint(mountPoint));
    else
        hung_.erase(NormalizeMountPoint(mountPoint));
    released_.notify_all();
}

int FakeVolumeSource::waitingReads() const
{
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool FakeVolumeSource::waitForWaitingRead(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return readWaits_.wait_for(lock, limit, [this] { return waiting_ > 0; });
}

int FakeVolumeSource::queries() const
{
    std::lock_guard lock(mutex_);
    return queries_;
}

std::vector<Volume> FakeVolumeSource::mounts()
{
    std::lock_guard lock(mutex_);
    ++queries_;
    std::vector<Volume> out;
    for (const Volume& v : volumes_) {
        Volume copy = v;
        // Readiness and space are left out of the listing; only readSpace supplies them.
        copy.ready = false;
        copy.freeBytes = copy.totalBytes = 0;
        out.push_back(std::move(copy));
    }
    std::sort(out.begin(), out.end(),
              [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
    return out;
}

void FakeVolumeSource::readSpace(Volume& v)
{
    std::unique_lock lock(mutex_);
    ++waiting_;
    readWaits_.notify_all();
    // Blocks while the mount point is in hung_, and setHung's notify_all wakes it; waiting_ counts
    // the reads parked here for waitingReads and waitForWaitingRead.
    released_.wait(lock, [&] { return hung_.count(v.mountPoint) == 0; });
    --waiting_;
    const Volume* known = mounted(v.mountPoint);
    // Ready only when the same mount is still there: after an unmount and a remount the device id
    // differs, so a Volume from the earlier listing reads as not ready, with zero space.
    v.ready = known && known->deviceId == v.deviceId && known->ready;
    v.freeBytes = v.ready ? known->freeBytes : 0;
    v.totalBytes = v.ready ? known->totalBytes : 0;
}

} // namespace korvi::test
