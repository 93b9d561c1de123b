// Tag reading of MP3 files that carry a large cover picture, against the floor of
// reading only the first 4 KiB of each file.
//
// 1,000 files, each: an ID3v2.3 tag with TIT2, TPE1, a 1 MiB APIC frame, then TALB,
// TCON and TRCK (so the reader has to get past the picture), padding, and some audio.
// The files are made once in a temporary folder and removed at exit. The ratio to
// report is ReadTags / ReadFirst4KiB; ReadTwoBlocks is the least a reader can do here
// (it must look past the picture), ReadWholeTag what reading the tag body whole costs.

#include "readers/id3.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kFiles = 1000;
constexpr std::size_t kPicture = 1 << 20;

void PutFrame(Bytes& tag, const std::string& id, const Bytes& data)
{
    tag.insert(tag.end(), id.begin(), id.end());
    for (int shift : {24, 16, 8, 0})
        tag.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    tag.push_back(0);
    tag.push_back(0);
    tag.insert(tag.end(), data.begin(), data.end());
}

Bytes Text(const std::string& s)
{
    Bytes b = {0};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

Bytes MakeFile(int n)
{
    Bytes frames;
    PutFrame(frames, "TIT2", Text("Title " + std::to_string(n)));
    PutFrame(frames, "TPE1", Text("Artist"));
    Bytes picture = {0};
    for (char c : std::string("image/jpeg"))
        picture.push_back(static_cast<std::uint8_t>(c));
    picture.insert(picture.end(), {0, 3, 0});
    picture.resize(picture.size() + kPicture, static_cast<std::uint8_t>(n));
    PutFrame(frames, "APIC", picture);
    PutFrame(frames, "TALB", Text("Album"));
    PutFrame(frames, "TCON", Text("(17)Rock"));
    PutFrame(frames, "TRCK", Text(std::to_string(n % 20 + 1)));
    frames.resize(frames.size() + 2048, 0);

    std::uint32_t size = static_cast<std::uint32_t>(frames.size());
    Bytes file = {'I', 'D', '3', 3, 0, 0};
    for (int shift : {21, 14, 7, 0})
        file.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
    file.insert(file.end(), frames.begin(), frames.end());
    file.resize(file.size() + 64 * 1024, 0x55); // audio
    return file;
}

class Library {
public:
    Library()
    {
        for (int i = 0; i < kFiles; ++i) {
            Bytes bytes = MakeFile(i);
            fs::path p = dir_ / ("song" + std::to_string(i) + ".mp3");
            std::ofstream(p, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            files_.push_back(p);
        }
    }
    const std::vector<fs::path>& files() const { return files_; }

private:
    korvi::test::TempDir dir_;
    std::vector<fs::path> files_;
};

const Library& TheLibrary()
{
    static Library library;
    return library;
}

std::size_t ReadPrefix(const fs::path& p, std::size_t length)
{
    std::vector<char> buffer(length);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::read(fd, buffer.data() + done, length - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
    return done;
}

void ReadTags(benchmark::State& state)
{
    const auto& files = TheLibrary().files();
    for (auto _ : state) {
        for (const fs::path& p : files) {
            korvi::ID3Tag tag;
            if (!korvi::ReadID3v2Tag(p, tag) || tag.Album != "Album")
                state.SkipWithError("tag not read");
            benchmark::DoNotOptimize(tag);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void ReadFirst4KiB(benchmark::State& state)
{
    const auto& files = TheLibrary().files();
    for (auto _ : state) {
        for (const fs::path& p : files)
            ReadPrefix(p, 4096);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// The least any reader pays when frames it needs lie behind the picture: the file's
// size and two 4 KiB blocks, one at the start and one just past the picture.
void ReadTwoBlocks(benchmark::State& state)
{
    const auto& files = TheLibrary().files();
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        for (const fs::path& p : files) {
            int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0 ||
                ::pread(fd, buffer.data(), buffer.size(), 0) <= 0 ||
                ::pread(fd, buffer.data(), buffer.size(), kPicture + 64) <= 0)
                std::abort();
            ::close(fd);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// What a reader that takes the whole tag body would pay.
void ReadWholeTag(benchmark::State& state)
{
    const auto& files = TheLibrary().files();
    for (auto _ : state) {
        for (const fs::path& p : files)
            ReadPrefix(p, kPicture + 4096);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

} // namespace

BENCHMARK(ReadFirst4KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTwoBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTags)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadWholeTag)->Unit(benchmark::kMillisecond);
