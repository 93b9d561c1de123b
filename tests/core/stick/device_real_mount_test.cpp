// Device detection on the real mount table: a small tmpfs mounted under /media with the
// data file is found, connected with its free and total space, and its removal is
// noticed while the empty mount folder stays behind. Needs permission to mount (root
// in CI); skips with the reason elsewhere.

#include "core/stick/device.h"
#include "platform/ini.h"
#include "support/device_jobs.h"
#include "support/program_folder.h"

// tests/platform/real_mount.h (the tests folder is on the include path).
#include "platform/real_mount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSize = 4ull * 1024 * 1024;

TEST(DeviceRealMount, StickUnderMediaIsFoundConnectedAndLost)
{
    testing_platform::TmpfsMount stick("korvi-core-test", kSize);
    if (!stick.mounted())
        GTEST_SKIP() << "mounting is not permitted here: " << stick.error();
    std::ofstream(fs::path(stick.path()) / "korvidatafile.korvi", std::ios::binary)
        << "[Data]\r\nPSPName=Real\r\nFW=6.61\r\n";

    test::ProgramFolder pf;
    AppState& app = pf.app;
    ASSERT_EQ(app.volumes, nullptr); // the real mount table, made on first use

    std::string drive;
    ASSERT_TRUE(test::FindStick(app, drive));
    if (drive != stick.path()) {
        ASSERT_LT(drive, stick.path());
        GTEST_SKIP() << "another marked removable volume comes first: " << drive;
    }
    ASSERT_TRUE(ConnectPSP(app, drive));
    EXPECT_EQ(app.device.gPSPDrive, stick.path());
    EXPECT_EQ(app.device.gDataFilePath, stick.path() + "/korvidatafile.korvi");
    EXPECT_EQ(app.device.gPSPName, "Real");
    EXPECT_EQ(app.device.gPSPFirmware, "6.61");

    std::optional<platform::Volume> v = test::ConnectedVolume(app);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->removable);
    EXPECT_EQ(v->totalBytes, kSize);
    struct statvfs st {};
    ASSERT_EQ(::statvfs(stick.path().c_str(), &st), 0);
    EXPECT_EQ(v->freeBytes, static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize);
    EXPECT_GT(v->freeBytes, 0u);
    EXPECT_LT(v->freeBytes, kSize);

    EXPECT_EQ(WritePSPValue(app, "video", "M4V10001", "Film"), kRegOk);
    EXPECT_EQ(platform::IniRead(app.device.gDataFilePath, "VIDEO", "m4v10001"), "Film");
    EXPECT_EQ(test::PollPSP(app), DevicePoll::None);

    // Pulled out; the empty mount folder stays behind.
    ASSERT_TRUE(stick.unmount(false));
    ASSERT_TRUE(fs::is_directory(stick.path()));
    EXPECT_FALSE(test::StickStillThere(app));
    EXPECT_EQ(test::PollPSP(app), DevicePoll::Disconnected);
    EXPECT_EQ(WritePSPValue(app, "video", "M4V10002", "Other"), kRegNoFile);
    EXPECT_EQ(ResolvePSPPath(app, "\\PSP\\MUSIC", true), std::nullopt);
    EXPECT_TRUE(fs::is_empty(stick.path()));
}

} // namespace
} // namespace korvi
