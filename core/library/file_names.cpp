/*
 * Builds file and folder names from free text for two targets. MakeSafeFileName with
 * IsValidFileChar is the general rule that the save-folder names build on. CleanForStick replaces
 * bad characters and trims dots and blanks for FAT names; StickNameComponent adds the device-name
 * and fallback checks, and StickFileName joins a cleaned extension. ComputerFileName decodes
 * bytes, replaces "/" and controls, and cuts long names with CutUtf8 while keeping the extension.
 */
#include "core/library/file_names.h"

#include "platform/ascii.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace korvi {

bool IsValidFileChar(char32_t c)
{
    switch (c) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
    case U'\n':
        return false;
    default:
        return true;
    }
}

std::string MakeSafeFileName(const std::string& s)
{
    std::u32string in = platform::Utf8ToCodePoints(s);
    // Cut to 31 code points before filtering, so dropped characters shorten the result below 31
    // rather than letting later characters in.
    if (in.size() > 31)
        in.resize(31);
    std::string out;
    for (char32_t c : in) {
        if (c == U'\n')
            out += ' ';
        else if (IsValidFileChar(c))
            platform::AppendUtf8(out, c);
    }
    // Only one trailing blank goes: "ab  " becomes "ab ".
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

namespace {

// Long FAT names hold at most 255 UTF-16 units; leave room for an extension and the
// temporary name of a copy under way.
constexpr std::size_t kMaxStickBaseChars = 180;
constexpr std::size_t kMaxStickExtensionChars = 16;

bool IsDosDeviceName(std::string_view base)
{
    const std::string lower = platform::ToLowerAscii(std::string(base));
    static constexpr std::array<std::string_view, 4> fixed = {"con", "prn", "aux", "nul"};
    if (std::find(fixed.begin(), fixed.end(), lower) != fixed.end())
        return true;
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
           lower[3] >= '1' && lower[3] <= '9';
}

std::string CleanForStick(std::string_view text, std::size_t maxChars)
{
    std::u32string in = platform::Utf8ToCodePoints(text);
    for (char32_t& c : in) {
        // Line feeds and the other refused characters become "_" here instead of being dropped as
        // in MakeSafeFileName.
        if (c < 0x20 || c == 0x7f || !IsValidFileChar(c))
            c = U'_';
    }
    // A leading dot would hide the name on the stick; leading blanks are lost by some
    // FAT drivers.
    auto lead = [](char32_t c) { return c == U' ' || c == U'.'; };
    // Leading blanks and dots go before the cut and trailing ones after it, so a cut that ends on
    // a dot or blank is trimmed too.
    in.erase(in.begin(), std::find_if_not(in.begin(), in.end(), lead));
    if (in.size() > maxChars)
        in.resize(maxChars);
    while (!in.empty() && (in.back() == U'.' || in.back() == U' '))
        in.pop_back();
    std::string out;
    for (char32_t c : in)
        platform::AppendUtf8(out, c);
    return out;
}

} // namespace

std::string StickNameComponent(std::string_view text, std::string_view fallback)
{
    std::string out = CleanForStick(text, kMaxStickBaseChars);
    if (out.empty())
        return std::string(fallback);
    const std::size_t dot = out.find('.');
    // Only the part before the first dot is tested, ignoring case, and the original case is kept:
    // "Con.txt" becomes "Con_.txt" and "lpt3" becomes "lpt3_".
    if (IsDosDeviceName(std::string_view(out).substr(0, dot)))
        out.insert(dot == std::string::npos ? out.size() : dot, "_");
    return out;
}

std::string StickFileName(std::string_view base, std::string_view format, std::string_view fallback)
{
    std::string name = StickNameComponent(base, fallback);
    std::string ext = CleanForStick(format, kMaxStickExtensionChars);
    if (!ext.empty())
        name += "." + ext;
    return name;
}

std::string CutUtf8(std::string s, std::size_t bytes)
{
    if (s.size() <= bytes)
        return s;
    std::size_t end = bytes;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a character's
    // first byte; cutting "aé" (3 bytes) to 2 keeps "a".
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    s.resize(end);
    return s;
}

std::string ComputerFileName(std::string_view name)
{
    const std::string text = platform::Utf8OrLatin1(
        platform::ByteView(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        out += (c == '/' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F) ? '_' : c;
    if (out.size() > kMaxComputerNameBytes) {
        // The extension says what the file is: the stem gives way.
        const std::size_t dot = out.rfind('.');
        // The kept extension includes its dot and is at most 16 bytes; a dot at the start is not
        // an extension. Example: a 300-byte name ending in ".flac" keeps ".flac" and cuts the stem
        // to 250 bytes.
        const bool keepExt = dot != std::string::npos && dot > 0 && out.size() - dot <= 16;
        const std::string ext = keepExt ? out.substr(dot) : std::string();
        out = CutUtf8(keepExt ? out.substr(0, dot) : std::move(out),
                      kMaxComputerNameBytes - ext.size()) +
              ext;
    }
    if (out.empty() || out == "." || out == "..")
        out = "_";
    return out;
}

std::string ComputerSaveNamePart(const std::string& s)
{
    std::string plain;
    for (char32_t c : platform::Utf8ToCodePoints(s)) {
        if (c == U'\r' || c == U'\n')
            platform::AppendUtf8(plain, U' ');
        else if (c >= 0x20 && (c < 0x7f || c > 0x9f)) // C0, DEL and C1 controls are dropped
            platform::AppendUtf8(plain, c);
    }
    std::string name = MakeSafeFileName(plain);
    // A leading dot would hide the folder, and the scans pass hidden folders over.
    name.erase(0, name.find_first_not_of('.'));
    return name;
}

std::string ComputerSaveFolderName(const std::string& s)
{
    std::string name = ComputerSaveNamePart(s);
    // Leading dots are already gone, so in practice only an empty part falls back to "_".
    if (name.empty() || name == "." || name == "..")
        return "_";
    return name;
}

} // namespace korvi
