// DeleteDeviceFiles for the transfer tests, which cannot include its header.

#include "core/stick/device_files.h"

#include <string>
#include <vector>

namespace korvi {

std::size_t DeleteDeviceVideos(const std::string& root, const std::vector<std::string>& paths,
                               const std::string& dataFile)
{
    return DeleteDeviceFiles(root, paths, true, dataFile).deleted.size();
}

} // namespace korvi
