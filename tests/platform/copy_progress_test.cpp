// File and folder copies with progress: whole or nothing, never silent.

#include "platform/copy_progress.h"

#include "platform/real_mount.h"
#include "platform/work_names.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvi::platform {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Deterministic test content; the i >> 11 term shifts the pattern every 2048 bytes, so blocks
// copied out of place do not compare equal, and seed gives distinct files.
std::string Bytes(std::size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 11)) & 0xff);
    return s;
}

std::string Read(const fs::path& p)
{
    // A missing or unreadable file yields an empty string, which the checks then compare against
    // the expected bytes.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Names in a folder other than the expected ones: left-over temporary files.
std::vector<std::string> Names(const fs::path& folder)
{
    // Sorted so results compare with a fixed expected vector; directory_iterator throws if the
    // folder is missing.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Stores every progress callback for later checks; cancelled() doubles as a counter of how often
// the copy asks.
struct Recorder : CopyProgress {
    std::uint64_t maximum = 0;
    std::vector<std::uint64_t> values;
    std::vector<std::string> files;
    int cancelAfterValues = -1; // cancel once this many values were reported
    int asked = 0;
    // Cancel once asked exceeds this: with 1, the first ask returns false and the second returns
    // true.
    int cancelAfterAsks = -1;

    void range(std::uint64_t m) override { maximum = m; }
    void value(std::uint64_t v) override { values.push_back(v); }
    void file(const fs::path& relative) override { files.push_back(relative.string()); }
    bool cancelled() override
    {
        // Counted before the check, so asked is 1 on the first call.
        ++asked;
        return (cancelAfterValues >= 0 && static_cast<int>(values.size()) >= cancelAfterValues) ||
               (cancelAfterAsks >= 0 && asked > cancelAfterAsks);
    }
};

TEST(CopyFileWithProgress, CopiesBytesExactlyAndReportsBytes)
{
    TempDir dir;
    // Sizes 0, one 2048-byte step and 3 MiB plus 7, which does not fill its last block evenly.
    for (std::size_t size : {std::size_t{0}, std::size_t{2048}, std::size_t{(3u << 20) + 7}}) {
        SCOPED_TRACE(size);
        const std::string data = Bytes(size);
        fs::path src = dir.write("src.bin", data);
        fs::create_directories(dir / "out");
        // A longer old file at the destination must be replaced entirely, not overwritten in place
        // with its tail left.
        std::ofstream(dir / "out" / "dest.bin") << "older and longer content than nothing";
        Recorder rec;
        std::string error;
        ASSERT_TRUE(CopyFileWithProgress(src, dir / "out" / "dest.bin", &rec, &error)) << error;
        EXPECT_EQ(Read(dir / "out" / "dest.bin"), data);
        EXPECT_EQ(rec.maximum, size);
        // Even a zero-byte copy must report a final value equal to the range.
        ASSERT_FALSE(rec.values.empty());
        EXPECT_EQ(rec.values.back(), size);
        EXPECT_TRUE(std::is_sorted(rec.values.begin(), rec.values.end()));
        // The temporary name used during the copy must be gone once it succeeds.
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"dest.bin"});
    }
}

TEST(CopyFileWithProgress, FailuresLeaveNothingBehindAndSayWhy)
{
    TempDir dir;
    fs::path src = dir.write("src.bin", Bytes(5000));
    fs::create_directories(dir / "out");
    std::ofstream(dir / "out" / "keep.bin") << "old";
    fs::create_directories(dir / "out" / "folder.bin");
    ::mkfifo((dir / "pipe").c_str(), 0644);

    struct Case {
        const char* what;
        fs::path source;
        fs::path destination;
    } cases[] = {
        {"missing source", dir / "nothing.bin", dir / "out" / "keep.bin"},
        {"source is a folder", dir / "out", dir / "out" / "x.bin"},
        {"source is a pipe", dir / "pipe", dir / "out" / "x.bin"},
        {"missing destination folder", src, dir / "none" / "x.bin"},
        {"destination is a folder", src, dir / "out" / "folder.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // No progress object is passed; the copy must still fail and fill in the error.
        EXPECT_FALSE(CopyFileWithProgress(c.source, c.destination, nullptr, &error));
        EXPECT_FALSE(error.empty());
        // Every failure leaves the destination folder with exactly its two prepared entries and
        // keep.bin with its old bytes.
        EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"folder.bin", "keep.bin"}));
        EXPECT_EQ(Read(dir / "out" / "keep.bin"), "old");
    }
}

TEST(CopyFileWithProgress, CancelRemovesThePartAndKeepsTheOldFile)
{
    TempDir dir;
    fs::path src = dir.write("src.bin", Bytes(40u << 20));
    fs::create_directories(dir / "out");
    std::ofstream(dir / "out" / "dest.bin") << "old";
    Recorder rec;
    // cancelled() returns true on its second call, well before 40 MiB are written.
    rec.cancelAfterAsks = 1; // after the first block
    std::string error;
    EXPECT_FALSE(CopyFileWithProgress(src, dir / "out" / "dest.bin", &rec, &error));
    // Cancellation is reported by this exact value rather than a free-text message.
    EXPECT_EQ(error, kCopyCancelled);
    EXPECT_EQ(Read(dir / "out" / "dest.bin"), "old");
    EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"dest.bin"});
}

TEST(CopyFileWithProgress, ReadOnlyFolderRefusesTheCopy)
{
    // Root ignores directory permissions, so the refusal could not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    TempDir dir;
    fs::path src = dir.write("src.bin", Bytes(100));
    fs::create_directories(dir / "out");
    // Without write permission no entry, temporary or final, can be created in out.
    fs::permissions(dir / "out", fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(CopyFileWithProgress(src, dir / "out" / "x.bin", nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Names(dir / "out").empty());
}

TEST(CopyFileWithProgress, FullDeviceFailsWithoutAPartialFile)
{
    // A 1 MiB mount cannot hold the 3 MiB file, so a write fails part way.
    testing_platform::TmpfsMount mount("korvi-send-copy", 1 << 20);
    if (!mount.mounted())
        GTEST_SKIP() << mount.error();
    TempDir dir;
    fs::path src = dir.write("big.bin", Bytes(3u << 20));
    std::string error;
    EXPECT_FALSE(CopyFileWithProgress(src, fs::path(mount.path()) / "big.bin", nullptr, &error));
    EXPECT_NE(error.find("big.bin"), std::string::npos) << error;
    EXPECT_TRUE(Names(mount.path()).empty());
}

TEST(CopyFolderWithProgress, CopiesTheTreeButNoLinkOutOfIt)
{
    TempDir dir;
    fs::path src = dir / "Game";
    dir.write("Game/EBOOT.PBP", Bytes(3000));
    dir.write("Game/data/level1.dat", Bytes(10, 2));
    dir.write("Game/data/deep/more.dat", Bytes(20, 3));
    fs::create_directories(src / "empty");
    dir.write("secret.txt", "outside");
    fs::create_symlink(src / "data" / "level1.dat", src / "inner-link.dat");
    fs::create_symlink(dir / "secret.txt", src / "outer-link.txt");
    fs::create_directory_symlink(dir.path(), src / "loop");
    ::mkfifo((src / "pipe").c_str(), 0644);

    Recorder rec;
    std::string error;
    ASSERT_TRUE(CopyFolderWithProgress(src, dir / "copy", &rec, &error)) << error;
    // Four files: EBOOT.PBP, the two under data, and inner-link.dat, whose link target lies inside
    // the tree; outer-link, loop and pipe are not counted.
    EXPECT_EQ(rec.maximum, 4u);
    EXPECT_EQ(CountFilesToCopy(src), 4u);
    EXPECT_EQ(rec.values.back(), 4u);
    // This order is not byte order, where "EBOOT.PBP" sorts before "data/..."; it matches an order
    // that ignores case.
    EXPECT_EQ(rec.files, (std::vector<std::string>{"data/deep/more.dat", "data/level1.dat",
                                                   "EBOOT.PBP", "inner-link.dat"}));
    EXPECT_EQ(Read(dir / "copy" / "EBOOT.PBP"), Bytes(3000));
    // A link inside the tree arrives as a copy of its target's bytes.
    EXPECT_EQ(Read(dir / "copy" / "inner-link.dat"), Bytes(10, 2));
    EXPECT_EQ(Read(dir / "copy" / "data" / "deep" / "more.dat"), Bytes(20, 3));
    EXPECT_TRUE(fs::is_directory(dir / "copy" / "empty"));
    EXPECT_FALSE(fs::exists(dir / "copy" / "outer-link.txt"));
    EXPECT_FALSE(fs::exists(dir / "copy" / "loop"));
    EXPECT_FALSE(fs::exists(dir / "copy" / "pipe"));

    // Into a folder whose parent is gone: refused, nothing made.
    EXPECT_FALSE(CopyFolderWithProgress(src, dir / "gone" / "copy", nullptr, &error));
    EXPECT_FALSE(error.empty());
    // The missing parent must not be created on the way to the refusal.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// The names a copy writes under before its rename, as the hook sees them.
std::vector<std::string> gWritten;
void RecordWrites(std::string_view step, const fs::path& path)
{
    // Records the name being renamed, that is, the temporary name written before the final one.
    if (step == "rename")
        gWritten.push_back(path.filename().string());
}

TEST(CopyFileWithProgress, TemporaryNamesAreShortAndNeverTheSame)
{
    TempDir dir;
    fs::path src = dir.write("song.mp3", Bytes(5000));
    fs::create_directories(dir / "stick");
    gWritten.clear();
    SetFaultHook(RecordWrites);
    // 150 copies give the temporary naming enough calls to show any repeated name.
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(CopyFileWithProgress(
            src, dir / "stick" / ("Song " + std::to_string(i) + ".mp3"), nullptr));
    SetFaultHook(nullptr);
    ASSERT_EQ(gWritten.size(), 150u);
    std::set<std::string> distinct;
    for (const std::string& name : gWritten) {
        EXPECT_TRUE(IsTemporaryName(name)) << name; // 8.3: no long-name entry
        distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), 150u);
    // All 150 copies landed under their final names, with no temporary file left.
    EXPECT_EQ(Names(dir / "stick").size(), 150u);

    // A leftover of a name the next copy would take is passed over, not replaced.
    gWritten.clear();
    SetFaultHook(RecordWrites);
    ASSERT_TRUE(CopyFileWithProgress(src, dir / "stick" / "probe.mp3", nullptr));
    SetFaultHook(nullptr);
    const std::string next = gWritten.at(0);
    char taken[16];
    // Builds the temporary name after the one just used, for example 41 becomes ~KV00042.TMP;
    // modulo 100000 keeps it to five digits.
    std::snprintf(taken, sizeof taken, "~KV%05d.TMP", (std::stoi(next.substr(3, 5)) + 1) % 100000);
    std::ofstream(dir / "stick" / taken) << "leftover";
    ASSERT_TRUE(CopyFileWithProgress(src, dir / "stick" / "next.mp3", nullptr));
    // The leftover keeps its bytes, so the next copy chose another name rather than replace it.
    EXPECT_EQ(Read(dir / "stick" / taken), "leftover");
}

// targetGone() is true only on the goneAt-th call; with goneAt 0 it never is, because asks is at
// least 1 when compared.
struct GoneAfter : CopyProgress {
    int asks = 0;
    int goneAt = 0; // the question that finds the volume gone; 0: never
    bool targetGone() override { return ++asks == goneAt; }
};

TEST(CopyFileWithProgress, APulledVolumeStopsTheCopyWithinOneChunk)
{
    TempDir dir;
    const std::string bytes = Bytes(40u << 20);
    fs::path src = dir.write("film.mp4", bytes);
    fs::create_directories(dir / "stick");

    GoneAfter whole;
    ASSERT_TRUE(CopyFileWithProgress(src, dir / "stick" / "film.mp4", &whole));
    EXPECT_EQ(whole.asks, 2); // after 16 and 32 MB

    GoneAfter pulled;
    // The volume is reported gone at the first check, after the first chunk.
    pulled.goneAt = 1;
    std::string error;
    EXPECT_FALSE(CopyFileWithProgress(src, dir / "stick" / "film2.mp4", &pulled, &error));
    EXPECT_EQ(error, kCopyTargetGone);
    EXPECT_EQ(pulled.asks, 1);
    // The failed copy leaves no temporary or final file beside the earlier one.
    EXPECT_EQ(Names(dir / "stick"), std::vector<std::string>{"film.mp4"});
}

TEST(CopyFolderWithProgress, AMarkedFolderIsMarkedUntilItsLastFileLands)
{
    TempDir dir;
    dir.write("Game/EBOOT.PBP", Bytes(3000));
    dir.write("Game/data/level.dat", Bytes(10, 2));
    dir.write("Game/~KVPART.TMP", ""); // a marker in the source is not the content
    // Static, so the lambda below needs no capture and can be passed as the hook.
    static fs::path marker;
    static int markedWrites, unmarkedWrites;
    marker = dir / "copy" / kPartialMarker;
    markedWrites = unmarkedWrites = 0;
    SetFaultHook([](std::string_view step, const fs::path&) {
        if (step == "write")
            ++(fs::exists(marker) ? markedWrites : unmarkedWrites);
    });
    std::string error;
    // With the trailing true, every write below must happen while the marker exists.
    ASSERT_TRUE(CopyFolderWithProgress(dir / "Game", dir / "copy", nullptr, &error, true)) << error;
    SetFaultHook(nullptr);
    // Two content files are written, EBOOT.PBP and data/level.dat; the source's marker-named file
    // is not one of them.
    EXPECT_GE(markedWrites, 2);
    EXPECT_EQ(unmarkedWrites, 0);
    // After success the marker is gone and the source's ~KVPART.TMP was not copied.
    EXPECT_EQ(Names(dir / "copy"), (std::vector<std::string>{"EBOOT.PBP", "data"}));

    // Cut short: the marker stays, so the folder is known to be partial.
    Recorder rec;
    // Cancels on the third ask, after some writes, so the copy stops part way.
    rec.cancelAfterAsks = 2;
    EXPECT_FALSE(CopyFolderWithProgress(dir / "Game", dir / "copy2", &rec, &error, true));
    EXPECT_TRUE(fs::exists(dir / "copy2" / kPartialMarker));
}

} // namespace
} // namespace korvi::platform
