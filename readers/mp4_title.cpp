#include "readers/mp4_title.h"

#include "platform/byte_source.h"
#include "platform/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace korvi {

namespace {

constexpr std::string_view kTitleMarker("\x00\x01\x2A\x0E\x00\x01", 6);
constexpr std::string_view kEndMarker("\x00\x03\x55\xC4\x00\x01", 6);
// The title marker is sought in the last 500 bytes of the file.
constexpr std::size_t kSearchSpan = 500;

bool IsControl(std::uint8_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

std::string GetMP4TitleFromTail(platform::ByteView tail)
{
    if (tail.size() < kTitleMarker.size())
        return {};
    // Scan backwards: the marker nearest the end wins. Tails hold long zero runs, so
    // the places are found by the marker's third byte, a byte search, before the whole
    // marker is compared.
    const std::size_t lowest = tail.size() > kSearchSpan ? tail.size() - kSearchSpan : 0;
    const auto key = static_cast<unsigned char>(kTitleMarker[2]);
    std::size_t start = platform::ByteView::npos;
    // The marker may begin before `end`.
    for (std::size_t end = tail.size() - kTitleMarker.size() + 1; end > lowest;) {
        const void* hit = ::memrchr(tail.data() + lowest + 2, key, end - lowest);
        if (!hit)
            break;
        const std::size_t i =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - tail.data()) - 2;
        if (tail.matches(i, kTitleMarker)) {
            start = i + kTitleMarker.size();
            break;
        }
        end = i;
    }
    if (start == platform::ByteView::npos)
        return {};

    // The low bytes of the units up to the end marker, which must follow at an even
    // distance from the start.
    std::vector<std::uint8_t> units;
    std::size_t i = start;
    for (; tail.has(i, 2); i += 2) {
        if (tail.matches(i, kEndMarker))
            break;
        units.push_back(tail.at(i + 1));
    }
    if (!tail.matches(i, kEndMarker) || units.size() < 3)
        return {};
    units.resize(units.size() - 3); // the three units between the title and the end marker

    std::vector<std::uint8_t> text;
    std::copy_if(units.begin(), units.end(), std::back_inserter(text),
                 [](std::uint8_t c) { return !IsControl(c); });
    return platform::Latin1ToUtf8(platform::ByteView(text));
}

std::string GetMP4Title(const std::filesystem::path& path)
{
    platform::FileSource file(path);
    if (!file.isOpen())
        return {};
    return GetMP4Title(file);
}

std::vector<std::uint8_t> ReadMP4Tail(const platform::ByteSource& file)
{
    const std::uint64_t size = file.size();
    const std::uint64_t from = size > kMP4TailSize ? size - kMP4TailSize : 0;
    return file.read(from, kMP4TailSize);
}

std::string GetMP4Title(const platform::ByteSource& file)
{
    const std::vector<std::uint8_t> tail = ReadMP4Tail(file);
    return GetMP4TitleFromTail(platform::ByteView(tail));
}

} // namespace korvi
