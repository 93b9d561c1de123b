/*
 * Builds stick file names from tag and field text. Clean does the character work and
 * SafeNameComponent adds the fallback and device-name guard that SafeFileName builds on.
 * ListDeviceNames fills a lower-cased name set, and each GetNextFreeMP4Name call claims a name in
 * it, so successive calls never hand out the same name.
 */
#include "core/transfer_names.h"

#include "core/file_routines.h"
#include "platform/ascii.h"
#include "platform/text.h"

#include <algorithm>
#include <array>

namespace korvi {

namespace {

// Long FAT names hold at most 255 UTF-16 units; leave room for an extension and the
// temporary name of a copy under way.
constexpr std::size_t kMaxBaseChars = 180;
constexpr std::size_t kMaxExtensionChars = 16;

bool IsDosDeviceName(std::string_view base)
{
    const std::string lower = platform::ToLowerAscii(std::string(base));
    static constexpr std::array<std::string_view, 4> fixed = {"con", "prn", "aux", "nul"};
    if (std::find(fixed.begin(), fixed.end(), lower) != fixed.end())
        return true;
    // Only COM1 to COM9 and LPT1 to LPT9: "com0" fails the digit test and "com10" the length test.
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
           lower[3] >= '1' && lower[3] <= '9';
}

std::string Clean(std::string_view text, std::size_t maxChars)
{
    std::u32string in = Utf8ToCodePoints(text);
    for (char32_t& c : in) {
        if (c < 0x20 || c == 0x7f || !IsValidFileChar(c))
            c = U'_';
    }
    // A leading dot would hide the name on the stick; leading blanks are lost by some
    // FAT drivers.
    auto lead = [](char32_t c) { return c == U' ' || c == U'.'; };
    in.erase(in.begin(), std::find_if_not(in.begin(), in.end(), lead));
    // The cut counts code points, not bytes: 200 "é" keep 180 code points, 360 bytes of UTF-8.
    if (in.size() > maxChars)
        in.resize(maxChars);
    // Runs after the cut, so a dot or blank the cut leaves at the end also goes.
    while (!in.empty() && (in.back() == U'.' || in.back() == U' '))
        in.pop_back();
    std::string out;
    for (char32_t c : in)
        AppendUtf8(out, c);
    return out;
}

} // namespace

std::string SafeNameComponent(std::string_view text, std::string_view fallback)
{
    std::string out = Clean(text, kMaxBaseChars);
    if (out.empty())
        return std::string(fallback);
    const std::size_t dot = out.find('.');
    // Only the part before the first dot is checked: "nul.txt" becomes "nul_.txt", "com3" becomes
    // "com3_".
    if (IsDosDeviceName(std::string_view(out).substr(0, dot)))
        out.insert(dot == std::string::npos ? out.size() : dot, "_");
    return out;
}

std::string SafeFileName(std::string_view base, std::string_view format, std::string_view fallback)
{
    std::string name = SafeNameComponent(base, fallback);
    std::string ext = Clean(format, kMaxExtensionChars);
    if (!ext.empty())
        name += "." + ext;
    return name;
}

DeviceNameSet ListDeviceNames(const std::filesystem::path& folder)
{
    DeviceNameSet names;
    std::error_code ec;
    // A missing or unreadable folder ends the loop with no error, giving an empty or partial set.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        names.insert(platform::ToLowerAscii(it->path().filename().string()));
    return names;
}

std::string GetNextFreeMP4Name(DeviceNameSet& taken, const std::string& format)
{
    for (unsigned n = 1;; ++n) {
        std::string name = "M4V1" + PadZeros(std::to_string(n), 4) + "." + format;
        // insert succeeds only for a new lower-cased name and records it, so if "m4v10001.mp4" is
        // taken the loop goes on to number 2.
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
        // Only the root may end in an empty element; the path needs no matching separator.
        if (ri->empty() && std::next(ri) == r.end())
            break; // a trailing separator of the root
        if (pi == p.end() || *ri != *pi)
            return false;
    }
    for (; pi != p.end(); ++pi) {
        // A ".." left after normalising counts as outside: root ".." and path "../.." match on the
        // first element, then fail here.
        if (*pi == "..")
            return false;
    }
    return true;
}

} // namespace korvi
