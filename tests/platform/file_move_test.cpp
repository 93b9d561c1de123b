/*
 * Tests for MoveFileNoReplace, which moves only regular files and refuses a destination name that
 * is already taken. Both cases leave source and target byte for byte as they were. One test runs
 * within a single temporary folder. The other moves between two file systems, where a plain rename
 * cannot work, and is skipped when no second writable one exists.
 */
#include "platform/file_move.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace korvi::platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file through its stream buffer; a file that cannot be opened gives an empty
// string here.
std::string read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A refused move must report why and leave both files untouched before the free name is tried.
TEST(MoveFileNoReplace, MovesButNeverReplaces)
{
    test::TempDir dir;
    auto from = dir.write("a.mp3", "new");
    auto taken = dir.write("b.mp3", "old");
    std::string error;
    EXPECT_FALSE(MoveFileNoReplace(from, taken, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read(taken), "old");
    EXPECT_EQ(read(from), "new");
    EXPECT_TRUE(MoveFileNoReplace(from, dir / "c.mp3"));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read(dir / "c.mp3"), "new");
    // Only regular files move: not a folder, not a link.
    fs::create_directory(dir / "folder");
    fs::create_symlink(taken, dir / "link.mp3");
    // Each of these must fail: a folder, a symbolic link to a regular file, and a source that does
    // not exist.
    EXPECT_FALSE(MoveFileNoReplace(dir / "folder", dir / "d"));
    EXPECT_FALSE(MoveFileNoReplace(dir / "link.mp3", dir / "e.mp3"));
    EXPECT_FALSE(MoveFileNoReplace(dir / "missing", dir / "f"));
}

TEST(MoveFileNoReplace, AcrossFileSystems)
{
    // /dev/shm is a memory file system on most machines: a copy, not a rename.
    struct stat a {
    }, b{};
    test::TempDir dir;
    // Equal st_dev means the temporary folder already sits on /dev/shm's file system, so nothing
    // would cross a boundary.
    if (::stat("/dev/shm", &b) != 0 || ::access("/dev/shm", W_OK) != 0 ||
        ::stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second writable file system";
    auto from = dir.write("a.mp3", std::string(100000, 'x'));
    // The temporary folder's own name keeps this path apart from that of other runs sharing
    // /dev/shm.
    const fs::path to = fs::path("/dev/shm") / ("korvi-move-" + dir.path().filename().string());
    fs::path existing = dir.write("exists", "keep");
    ASSERT_TRUE(MoveFileNoReplace(from, to));
    EXPECT_EQ(read(to).size(), 100000u);
    EXPECT_FALSE(fs::exists(from));
    // Back again onto a name that is taken: refused, both stay.
    EXPECT_FALSE(MoveFileNoReplace(to, existing));
    EXPECT_EQ(read(existing), "keep");
    EXPECT_TRUE(fs::exists(to));
    // The target lies outside the temporary folder, so it is removed here by hand.
    fs::remove(to);
}

} // namespace
} // namespace korvi::platform
