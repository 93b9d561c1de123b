/*
 * Adds the shared behaviour of every volume source on top of its mounts() and readSpace(). list()
 * and find() read space, so they may wait on a slow file system, while findMount() never does.
 */
#include "platform/volumes.h"

namespace korvi::platform {

std::string NormalizeMountPoint(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::vector<Volume> VolumeSource::list()
{
    // One readSpace call per volume; each call may block.
    std::vector<Volume> volumes = mounts();
    for (Volume& v : volumes)
        readSpace(v);
    return volumes;
}

std::optional<Volume> VolumeSource::findMount(const std::string& mountPoint)
{
    std::string wanted = NormalizeMountPoint(mountPoint);
    // mounts() returns a fresh vector, so the first match can be moved out of it.
    for (Volume& v : mounts()) {
        if (v.mountPoint == wanted)
            return std::move(v);
    }
    return std::nullopt;
}

std::optional<Volume> VolumeSource::find(const std::string& mountPoint)
{
    std::optional<Volume> v = findMount(mountPoint);
    if (v)
        readSpace(*v);
    return v;
}

} // namespace korvi::platform
