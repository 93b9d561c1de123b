/*
 * Holds the name helpers for stick transfers. ListDeviceNames gathers a folder's names in lower
 * case, and GetNextFreeMP4Name claims the lowest free numbered video name in that set.
 * IsInsideRoot checks a destination by comparing path components alone.
 */
#include "core/stick/transfer_names.h"

#include "core/library/file_routines.h"
#include "platform/ascii.h"

namespace korvi {

DeviceNameSet ListDeviceNames(const std::filesystem::path& folder)
{
    DeviceNameSet names;
    std::error_code ec;
    // A read error ends the loop quietly and returns the names gathered so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        names.insert(platform::ToLowerAscii(it->path().filename().string()));
    return names;
}

std::string GetNextFreeMP4Name(DeviceNameSet& taken, const std::string& format)
{
    for (unsigned n = 1;; ++n) {
        // For n = 7 and format "mp4" the name is "M4V10007.mp4". insert fails for a name already
        // held, and the loop then tries the next number.
        std::string name = "M4V1" + PadZeros(std::to_string(n), 4) + "." + format;
        if (taken.insert(platform::ToLowerAscii(name)).second)
            return name;
    }
}

bool IsInsideRoot(const std::filesystem::path& root, const std::filesystem::path& path)
{
    const std::filesystem::path r = root.lexically_normal();
    const std::filesystem::path p = path.lexically_normal();
    auto ri = r.begin();
    auto pi = p.begin();
    for (; ri != r.end(); ++ri, ++pi) {
        // A root written with a trailing separator ends in an empty component, which matches
        // anything.
        if (ri->empty() && std::next(ri) == r.end())
            break; // a trailing separator of the root
        if (pi == p.end() || *ri != *pi)
            return false;
    }
    // After lexical normalising, a ".." left in the rest of the path climbs out of the root.
    for (; pi != p.end(); ++pi) {
        if (*pi == "..")
            return false;
    }
    return true;
}

} // namespace korvi
