// The device data file and whole-file replacement on a real FAT stick: an image
// formatted with mkfs.vfat and mounted through FUSE (fusefat) under /media, where such
// file systems refuse fchmod and fchown. Needs /dev/fuse, the two tools and permission
// to mount; skips with the reason elsewhere.

#include "core/device.h"
#include "platform/atomic_file.h"
#include "platform/byte_source.h"
#include "platform/file_write.h"
#include "platform/ini.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace korvi {
namespace {

namespace fs = std::filesystem;

// The program on PATH (or in the system folders root's PATH has), or empty.
std::string FindTool(const std::string& name)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin";
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t colon = path.find(':', pos);
        if (colon == std::string::npos)
            colon = path.size();
        fs::path candidate = fs::path(path.substr(pos, colon - pos)) / name;
        if (colon > pos && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        pos = colon + 1;
    }
    return {};
}

// Runs the program with its output thrown away; true when it exits with 0.
bool Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An 8 MiB FAT image mounted through FUSE at /media/<name>; unmounted and removed when
// the object goes.
class FatStick {
public:
    explicit FatStick(const std::string& name)
        : image_(fs::temp_directory_path() / (name + ".img")), path_("/media/" + name)
    {
        int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            error_ = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
            return;
        }
        ::close(fuse);
        mkfs_ = FindTool("mkfs.vfat");
        fusefat_ = FindTool("fusefat");
        fusermount_ = FindTool("fusermount");
        if (fusermount_.empty())
            fusermount_ = FindTool("fusermount3");
        if (mkfs_.empty() || fusefat_.empty() || fusermount_.empty()) {
            error_ = "mkfs.vfat, fusefat or fusermount is not installed";
            return;
        }
        {
            std::ofstream(image_, std::ios::binary);
        }
        std::error_code ec;
        fs::resize_file(image_, 8u * 1024 * 1024, ec);
        if (ec || !Run({mkfs_, "-n", "KORVITEST", image_.string()})) {
            error_ = "cannot format " + image_.string();
            return;
        }
        fs::create_directories(path_, ec);
        if (!mount())
            error_ = "cannot mount " + image_.string() + " at " + path_ + " through FUSE";
    }
    ~FatStick()
    {
        unmount();
        std::error_code ec;
        fs::remove(path_, ec);
        fs::remove(image_, ec);
    }
    FatStick(const FatStick&) = delete;
    FatStick& operator=(const FatStick&) = delete;

    bool mount()
    {
        mounted_ = Run({fusefat_, "-o", "rw+", image_.string(), path_});
        return mounted_;
    }
    void unmount()
    {
        if (mounted_)
            Run({fusermount_, "-u", path_});
        mounted_ = false;
    }

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    fs::path image_;
    std::string path_;
    std::string mkfs_, fusefat_, fusermount_;
    std::string error_;
    bool mounted_ = false;
};

TEST(DeviceFatStick, DataFileAndReplacedFilesAreWrittenAndReadBack)
{
    FatStick stick("KSTICKTEST-" + std::to_string(::getpid()));
    if (!stick.mounted())
        GTEST_SKIP() << "no FAT stick through FUSE here: " << stick.error();

    test::ProgramFolder pf;
    AppState& app = pf.app;
    ASSERT_TRUE(ConnectPSP(app, stick.path()));
    ASSERT_TRUE(GetPSPVolume(app)) << "not seen as a removable volume";
    EXPECT_TRUE(GetPSPVolume(app)->removable);

    // The set-up dialog's writes: the data file made, then its values.
    std::string error;
    ASSERT_TRUE(CreatePSPDataFile(app, &error)) << error;
    EXPECT_EQ(WriteRegValue(app.device.gDataFilePath, "Data", "PSPName", "S", "Fat PSP", &error),
              kRegOk)
        << error;
    EXPECT_EQ(WriteRegValue(app.device.gDataFilePath, "Data", "FW", "S", "6.60", &error), kRegOk)
        << error;
    EXPECT_EQ(WritePSPValue(app, "video", "M4V10001", "Film"), kRegOk);

    // The tag writer's and the atomic writer's replacements of a file on the stick.
    fs::path music = fs::path(stick.path()) / "PSP" / "MUSIC";
    fs::create_directories(music);
    fs::path song = music / "song.mp3";
    ASSERT_TRUE(platform::WriteFileAtomic(song, "old-tag|audio", &error)) << error;
    {
        FileSource source(song);
        ASSERT_TRUE(source.isOpen());
        const std::string head = "new-tag";
        ASSERT_TRUE(ReplaceFile(
            song, ByteView(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()),
            {&source, 7, source.size()}));
    }

    // Everything is on the stick itself: read back after it was mounted afresh.
    stick.unmount();
    ASSERT_TRUE(stick.mount());
    ASSERT_TRUE(ConnectPSP(app, stick.path()));
    EXPECT_EQ(app.device.gPSPName, "Fat PSP");
    EXPECT_EQ(app.device.gPSPFirmware, "6.60");
    EXPECT_EQ(platform::IniRead(app.device.gDataFilePath, "video", "M4V10001"), "Film");
    EXPECT_EQ(test::ReadWholeFile(app.device.gDataFilePath),
              "[Data]\r\nPSPName=Fat PSP\r\nFW=6.60\r\n\r\n[video]\r\nM4V10001=Film\r\n");
    EXPECT_EQ(test::ReadWholeFile(song), "new-tag|audio");
    // No temporary file was left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(music))
        ++entries;
    EXPECT_EQ(entries, 1);
}

} // namespace
} // namespace korvi
