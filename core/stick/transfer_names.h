#pragma once
// The names items get on the memory stick beyond the cleaned names of
// core/library/file_names.h: the numbered device video names, and the check that a destination
// stays inside the stick.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace korvi {

// The file names of a device video folder as they are compared: lower-cased, since
// the stick's file system ignores case.
using DeviceNameSet = std::set<std::string>;
DeviceNameSet ListDeviceNames(const std::filesystem::path& folder);

// The first device video name "M4V1" & the number left-filled to four digits & "." &
// `format` that `taken` does not hold; it is added to `taken`. Only a name with the
// same extension blocks a number.
std::string GetNextFreeMP4Name(DeviceNameSet& taken, const std::string& format);

// Whether `path` lies inside `root` (or is it), judged on the paths as written after
// removing "." and ".." lexically.
bool IsInsideRoot(const std::filesystem::path& root, const std::filesystem::path& path);

} // namespace korvi
