// Naming a stick as the device: which volumes may take the device files, the search
// for a stick with a PSP folder, and the Data section written.

#include "core/stick/device.h"
#include "core/stick/device_setup.h"
#include "support/program_folder.h"
#include "support/volumes_fake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::FakeVolumeSource;
using test::FakeVolumeSpec;

// Each test runs against fake volumes mounted under the program folder's "volumes" directory, in
// place of the real mount table.
class DeviceSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_ = std::make_shared<FakeVolumeSource>(pf_.dir.path() / "volumes");
        pf_.app.volumes = fake_;
        pf_.app.volumeProber = std::make_shared<platform::VolumeProber>(std::chrono::seconds(10));
    }

    // The check the set-up job makes before it writes anything.
    DriveCheck Check(const std::string& drive)
    {
        // Notes the check may add are collected and dropped here.
        std::vector<std::string> notes;
        return CheckDeviceDrive(pf_.app.volumes, GetVolumeProber(pf_.app), pf_.app.appDir, drive,
                                notes);
    }

    test::ProgramFolder pf_;
    std::shared_ptr<FakeVolumeSource> fake_;
};

TEST_F(DeviceSetup, OnlyARemovableVolumeThatIsThereAndReadyIsAccepted)
{
    const std::string stick = fake_->mount("STICK");
    FakeVolumeSpec fixed;
    fixed.removable = false;
    const std::string disk = fake_->mount("DISK", fixed);
    FakeVolumeSpec empty;
    empty.ready = false;
    const std::string reader = fake_->mount("READER", empty);
    EXPECT_EQ(Check(stick), DriveCheck::Ok);
    EXPECT_EQ(Check(disk), DriveCheck::NotRemovable);
    EXPECT_EQ(Check(reader), DriveCheck::NotReady);
    // An empty drive string is reported as Missing, like a path that was never mounted.
    EXPECT_EQ(Check(""), DriveCheck::Missing);
    EXPECT_EQ(Check((pf_.dir.path() / "nowhere").string()), DriveCheck::Missing);
    fake_->unmount(stick);
    // A volume once accepted becomes Missing as soon as it is unmounted.
    EXPECT_EQ(Check(stick), DriveCheck::Missing);

    // A removable volume mounted on the program folder itself.
    auto around = std::make_shared<FakeVolumeSource>(pf_.app.appDir.parent_path());
    // A source rooted at the program folder's parent, so a volume can be mounted on the program
    // folder itself.
    pf_.app.volumes = around;
    const std::string program = around->mount(pf_.app.appDir.filename().string());
    // The fake volume is removable by default, yet holding the program folder makes it
    // NotRemovable.
    EXPECT_EQ(Check(program), DriveCheck::NotRemovable);
}

TEST_F(DeviceSetup, SearchFindsTheFirstReadyRemovableVolumeWithAPSPFolder)
{
    FakeVolumeSpec fixed;
    fixed.removable = false;
    const std::string disk = fake_->mount("A_DISK", fixed);
    fs::create_directory(fs::path(disk) / "PSP");
    const std::string bare = fake_->mount("B_BARE");
    const std::string stick = fake_->mount("C_STICK");
    fs::create_directory(fs::path(stick) / "psp"); // any case
    const std::string second = fake_->mount("D_STICK");
    fs::create_directory(fs::path(second) / "PSP");
    std::ofstream(fs::path(bare) / "PSP") << "a file, not the folder";

    std::vector<std::string> notes;
    auto find = [&] { return FindPSPFolderDrive(fake_, GetVolumeProber(pf_.app), notes); };
    // A_DISK is skipped as fixed although it has PSP, and B_BARE because its PSP is a plain file.
    // C_STICK, with a lower-case psp folder, is the result.
    EXPECT_EQ(find(), stick);
    fake_->unmount(stick);
    // With C_STICK gone, the next candidate D_STICK is found, and after that none.
    EXPECT_EQ(find(), second);
    fake_->unmount(second);
    EXPECT_FALSE(find());
    EXPECT_TRUE(notes.empty());
}

TEST_F(DeviceSetup, DataSectionWrittenAndOtherSectionsKept)
{
    const std::string stick = fake_->mount("STICK");
    // The stick must be connected before WriteDeviceData; the drive it writes to comes from that
    // connection.
    ASSERT_TRUE(ConnectPSP(pf_.app, stick));
    // New file: created with the two values, trimmed.
    ASSERT_TRUE(WriteDeviceData(pf_.app, "  Kitchen PSP ", " 6.61 "));
    const fs::path file = fs::path(stick) / kDataFileName;
    std::string name, fw;
    // Section and key are given in lower case here, so the lookup must not depend on case.
    ReadRegValue(file.string(), "data", "pspname", "S", "", name);
    ReadRegValue(file.string(), "data", "fw", "S", "", fw);
    EXPECT_EQ(name, "Kitchen PSP");
    EXPECT_EQ(fw, "6.61");

    // An existing file in another spelling keeps its video section.
    fs::remove(file);
    const fs::path lower = fs::path(stick) / "korvidatafile.korvi";
    std::ofstream(lower, std::ios::binary)
        << "[video]\r\nM4V10001=Holiday\r\n[Data]\r\nFW=2.50\r\n";
    // The existing lower-case file is updated in place and no file under kDataFileName is made. FW
    // is replaced where it stood, PSPName is added at the end of [Data], and [video] is kept ahead
    // of it.
    ASSERT_TRUE(WriteDeviceData(pf_.app, "PSP 2", "2.80"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(test::ReadWholeFile(lower),
              "[video]\r\nM4V10001=Holiday\r\n[Data]\r\nFW=2.80\r\nPSPName=PSP 2\r\n");

    // The stick gone: nothing is written anywhere.
    fake_->unmount(stick);
    std::string error;
    // With the stick unmounted the write fails and fills the error text.
    EXPECT_FALSE(WriteDeviceData(pf_.app, "X", "1.00", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace korvi
