#pragma once
// The names items get on the memory stick: file-name components made safe for the
// stick's FAT file system from names taken from tags and item fields, the numbered
// device video names, and the check that a destination stays inside the stick.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace korvi {

// `text` as one file-name component for a FAT file system: "/", "\", ":", "*", "?",
// "\"", "<", ">", "|" and control characters become "_"; leading and trailing dots
// and blanks go; a DOS device name (CON, NUL, COM1, ...) gets a "_" after it; the
// result is cut to a length every FAT file system takes. When nothing usable is left
// (empty, ".", "..", only dots) the result is `fallback`, which must itself be safe.
std::string SafeNameComponent(std::string_view text, std::string_view fallback);

// `base` & "." & `format` as a safe file name; the extension is made safe too and left
// out when empty.
std::string SafeFileName(std::string_view base, std::string_view format, std::string_view fallback);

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
