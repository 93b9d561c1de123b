#include "platform/volumes.h"

namespace korvi::platform {

std::string NormalizeMountPoint(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::optional<Volume> VolumeSource::find(const std::string& mountPoint)
{
    std::string wanted = NormalizeMountPoint(mountPoint);
    for (Volume& v : list()) {
        if (v.mountPoint == wanted)
            return std::move(v);
    }
    return std::nullopt;
}

} // namespace korvi::platform
