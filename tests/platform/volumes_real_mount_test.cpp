// The real volume source against a real mount: a tmpfs under /media is a removable
// volume with the data file on it and the space statvfs reports. Needs permission to
// mount (root in CI); skips with the reason elsewhere.

#include "platform/device_path.h"
#include "platform/volumes.h"

#include "real_mount.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace korvi::platform {
namespace {

using testing_platform::TmpfsMount;

constexpr std::uint64_t kSize = 4ull * 1024 * 1024;

TEST(RealVolumes, TmpfsUnderMediaIsARemovableVolume)
{
    // The source has read the table before the mount and sees both it and the unmount.
    std::shared_ptr<VolumeSource> source = MakeMountTableVolumeSource();
    source->mounts();
    TmpfsMount stick("korvi-platform-test", kSize);
    if (!stick.mounted())
        GTEST_SKIP() << "mounting is not permitted here: " << stick.error();

    // The data file, spelled as a user might have, and 64 KiB of media.
    std::ofstream(stick.path() + "/korvidatafile.KORVI", std::ios::binary) << "[Data]\r\n";
    {
        std::ofstream media(stick.path() + "/song.mp3", std::ios::binary);
        media << std::string(64 * 1024, 'x');
    }

    std::optional<Volume> v = source->find(stick.path());
    ASSERT_TRUE(v) << stick.path() << " is not in the mount table";
    EXPECT_EQ(v->mountPoint, stick.path());
    EXPECT_EQ(v->fsType, "tmpfs");
    EXPECT_TRUE(v->removable);
    EXPECT_TRUE(v->ready);
    EXPECT_EQ(v->totalBytes, kSize);
    EXPECT_LE(v->freeBytes, kSize - 64 * 1024);
    EXPECT_GT(v->freeBytes, kSize / 2);
    std::optional<SpaceInfo> direct = ReadSpace(stick.path());
    ASSERT_TRUE(direct);
    EXPECT_EQ(v->freeBytes, direct->freeBytes);

    struct stat st {};
    ASSERT_EQ(::stat(stick.path().c_str(), &st), 0);
    EXPECT_EQ(v->deviceId, static_cast<std::uint64_t>(st.st_dev));

    EXPECT_EQ(FindEntryNoCase(stick.path(), "KorviDataFile.korvi"),
              std::filesystem::path(stick.path()) / "korvidatafile.KORVI");

    // The mount table lists it. Only its own space is read: another test's stopped FUSE
    // stick would hold list(), which reads every volume's.
    bool listed = false;
    for (Volume x : source->mounts()) {
        if (x.mountPoint == stick.path()) {
            listed = true;
            EXPECT_TRUE(x.removable);
            source->readSpace(x);
            EXPECT_EQ(x.totalBytes, kSize);
        }
    }
    EXPECT_TRUE(listed);

    ASSERT_TRUE(stick.unmount(false));
    // The folder is still there, but it is no volume any more.
    EXPECT_TRUE(std::filesystem::is_directory(stick.path()));
    EXPECT_EQ(source->find(stick.path()), std::nullopt);
}

} // namespace
} // namespace korvi::platform
