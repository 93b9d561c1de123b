// ID3 writing on a temporary copy of the input: the writer either refuses and leaves
// the file as it was, or writes a tag that reads back and keeps every byte after the
// old tag.

#include "fuzz_check.h"

#include "readers/id3_internal.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace korvi;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Trimmed(const std::string& s)
{
    std::size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Bytes input(data, data + size);
    const fs::path path = fuzz::WorkDir() / "song.mp3";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    // The record as the program would have it: read from the file, one field edited.
    platform::MemorySource source{platform::ByteView(input)};
    ID3Tag tag;
    if (!id3::ReadID3v2Tag(source, tag))
        id3::ReadID3v1Tag(source, tag);
    tag.Title = size % 3 == 0 ? "Fuzz \xE2\x9C\x93" : "Fuzz title";
    ID3WriteOptions options;
    options.version24 = size % 2 == 1;
    options.dropOldFrames = size % 5 == 0;
    const auto oldSize = id3::GetID3v2TagSize(source);

    const bool written = WriteID3v2Tag(path, tag, options);
    const Bytes after = ReadAll(path);
    if (!written) {
        fuzz::Check(after == input, "a refused write changed the file");
        return 0;
    }
    fuzz::Check(oldSize.has_value(), "wrote over a tag it should have refused");
    fuzz::Check(after.size() >= 10 && platform::ByteView(after).matches(0, "ID3"),
                "no tag at the start");
    const std::uint64_t newSize =
        10 + id3::ReadBigEndianLong(platform::ByteView(after).mid(6, 4), true);
    fuzz::Check(newSize >= *oldSize && newSize <= after.size(), "tag size");
    fuzz::Check(Bytes(after.begin() + static_cast<std::ptrdiff_t>(newSize), after.end()) ==
                    Bytes(input.begin() + static_cast<std::ptrdiff_t>(*oldSize), input.end()),
                "the bytes after the tag changed");

    ID3Tag back;
    fuzz::Check(ReadID3v2Tag(path, back), "the written tag does not read");
    fuzz::Check(back.Title == tag.Title, "title does not read back");
    for (auto field : {&ID3Tag::Artist, &ID3Tag::Album, &ID3Tag::Track}) {
        if (!Trimmed(tag.*field).empty())
            fuzz::Check(back.*field == tag.*field, "field does not read back");
    }
    return 0;
}
