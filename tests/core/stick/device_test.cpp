// Device detection and the device data file on the fake volume source.

#include "core/library/jobs.h"
#include "core/stick/device.h"
#include "core/stick/device_poll.h"
#include "support/device_jobs.h"
#include "support/program_folder.h"
#include "support/volumes_fake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::FakeVolumeSource;
using test::FakeVolumeSpec;

class Device : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_ = std::make_shared<FakeVolumeSource>(pf_.dir.path() / "volumes");
        pf_.app.volumes = fake_;
        // A loaded test machine must not make a volume miss its time limit.
        pf_.app.volumeProber = std::make_shared<platform::VolumeProber>(std::chrono::seconds(10));
        pf_.app.gDebugLog = true;
        ASSERT_TRUE(pf_.app.log.open(pf_.dir.path() / "RunLog.txt"));
    }

    // Puts a data file with `content` at the root of the volume.
    static fs::path Mark(const std::string& mountPoint, const std::string& content = "",
                         const std::string& name = kDataFileName)
    {
        fs::path p = fs::path(mountPoint) / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    static std::string Read(const fs::path& p) { return test::ReadWholeFile(p); }

    static int EntriesIn(const fs::path& folder)
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
            ++n;
        return n;
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    }

    std::string Log()
    {
        pf_.app.log.close();
        return pf_.readFile("RunLog.txt");
    }

    test::ProgramFolder pf_;
    std::shared_ptr<FakeVolumeSource> fake_;
    AppState& app_ = pf_.app;
};

TEST_F(Device, FindsTheFirstRemovableMarkedVolumeInMountPointOrder)
{
    Mark(fake_->mount("a-fixed", {.removable = false}));
    fake_->mount("b-unmarked");
    std::string c = fake_->mount("c-stick");
    std::string d = fake_->mount("d-stick");
    Mark(d);
    Mark(c);

    std::string drive = "unchanged";
    ASSERT_TRUE(test::FindStick(app_, drive));
    EXPECT_EQ(drive, c); // both c and d hold the file: the earlier mount point wins

    fake_->unmount(c);
    ASSERT_TRUE(test::FindStick(app_, drive));
    EXPECT_EQ(drive, d);
}

TEST_F(Device, SkipsVolumesThatAreNotRemovableOrCannotBeRead)
{
    Mark(fake_->mount("a-fixed", {.removable = false}));
    Mark(fake_->mount("b-no-medium", {.ready = false}));
    std::string gone = fake_->mount("c-gone");
    Mark(gone);
    fs::remove_all(gone); // its root cannot be read any more
    std::string folderNamed = fake_->mount("d-folder");
    fs::create_directory(fs::path(folderNamed) / kDataFileName); // a folder is no mark

    std::string drive = "unchanged";
    EXPECT_FALSE(test::FindStick(app_, drive));
    EXPECT_EQ(drive, "unchanged");

    std::string e = fake_->mount("e-stick");
    Mark(e);
    ASSERT_TRUE(test::FindStick(app_, drive));
    EXPECT_EQ(drive, e);
}

TEST_F(Device, NothingMountedFindsNothing)
{
    std::string drive = "unchanged";
    EXPECT_FALSE(test::FindStick(app_, drive));
    EXPECT_EQ(drive, "unchanged");
}

TEST_F(Device, DataFileInAnyLetterCase)
{
    for (const char* name : {"korvidatafile.korvi", "KORVIDATAFILE.KORVI", "KorviDataFile.Korvi"}) {
        SCOPED_TRACE(name);
        std::string stick = fake_->mount(std::string("stick-") + name);
        fs::path file = Mark(stick, "[data]\r\npspname=Lower\r\nfw=6.60\r\n", name);

        std::string drive;
        ASSERT_TRUE(test::FindStick(app_, drive));
        EXPECT_EQ(drive, stick);
        ASSERT_TRUE(ConnectPSP(app_, drive));
        EXPECT_EQ(app_.device.gDataFilePath, file.string());
        EXPECT_EQ(app_.device.gPSPName, "Lower");
        EXPECT_EQ(app_.device.gPSPFirmware, "6.60");

        // Writes reach the same file; no second spelling appears, nor any other file.
        EXPECT_EQ(WritePSPValue(app_, "video", "M4V10001", "Film"), kRegOk);
        EXPECT_EQ(EntriesIn(stick), 1);
        EXPECT_NE(Read(file).find("M4V10001=Film\r\n"), std::string::npos);

        fake_->unmount(stick);
        DisconnectPSP(app_);
    }
}

TEST_F(Device, ConnectReadsNameAndFirmwareAndLogs)
{
    std::string stick = fake_->mount("stick");
    Mark(stick, "; mine\r\n[Data]\r\nPSPName=Kid's PSP\r\nFW=5.00 M33\r\n");
    ASSERT_TRUE(ConnectPSP(app_, stick + "/"));
    const DeviceState& d = app_.device;
    EXPECT_TRUE(d.gPSPConnected);
    EXPECT_EQ(d.gPSPDrive, stick);
    EXPECT_EQ(d.gDataFilePath, (fs::path(stick) / kDataFileName).string());
    EXPECT_EQ(d.gPSPName, "Kid's PSP");
    EXPECT_EQ(d.gPSPFirmware, "5.00 M33");
    EXPECT_EQ(d.volumeDevice, fake_->find(stick)->deviceId);
    EXPECT_NE(Log().find("\tPSP\tPSP Found on drive " + stick + "\r\n"), std::string::npos);
}

TEST_F(Device, DataFileWithoutDataSectionReadsDefaults)
{
    std::string stick = fake_->mount("stick");
    Mark(stick, "[video]\r\nM4V10001=Film\r\n");
    ASSERT_TRUE(ConnectPSP(app_, stick));
    EXPECT_EQ(app_.device.gPSPName, "PSP");
    EXPECT_EQ(app_.device.gPSPFirmware, "PSP");

    std::string title;
    ReadRegValue(app_.device.gDataFilePath, "video", "M4V10002", "s", "####", title);
    EXPECT_EQ(title, "####");
    ReadRegValue(app_.device.gDataFilePath, "video", "m4v10001", "s", "####", title);
    EXPECT_EQ(title, "Film");
}

TEST_F(Device, ConnectToSomethingNotMountedChangesNothing)
{
    std::string stick = fake_->mount("stick");
    Mark(stick);
    ASSERT_TRUE(ConnectPSP(app_, stick));
    DeviceState before = app_.device;
    EXPECT_FALSE(ConnectPSP(app_, (pf_.dir.path() / "volumes" / "nothing").string()));
    EXPECT_EQ(app_.device.gPSPDrive, before.gPSPDrive);
    EXPECT_EQ(app_.device.volumeDevice, before.volumeDevice);
    EXPECT_TRUE(app_.device.gPSPConnected);
}

TEST_F(Device, ArrivalAndRemoval)
{
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::None);
    EXPECT_FALSE(app_.device.gPSPConnected);
    EXPECT_FALSE(test::StickStillThere(app_));

    std::string stick = fake_->mount("stick");
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::None); // not marked yet
    Mark(stick, "[Data]\r\nPSPName=Mine\r\n");
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    EXPECT_TRUE(app_.device.gPSPConnected);
    EXPECT_EQ(app_.device.gPSPDrive, stick);
    EXPECT_EQ(app_.device.gPSPName, "Mine");
    EXPECT_TRUE(test::StickStillThere(app_));
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::None);

    fake_->unmount(stick); // pulled out: the empty mount folder stays behind
    fs::remove(fs::path(stick) / kDataFileName);
    EXPECT_FALSE(test::StickStillThere(app_));
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::Disconnected);
    EXPECT_FALSE(app_.device.gPSPConnected);
    // The rest of the state stays as it was.
    EXPECT_EQ(app_.device.gPSPDrive, stick);
    EXPECT_EQ(app_.device.gPSPName, "Mine");
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::None);

    // Nothing meant for the stick reaches the folder left behind.
    EXPECT_EQ(WritePSPValue(app_, "video", "M4V10001", "Film"), kRegNoFile);
    EXPECT_EQ(WriteRegValue(app_.device.gDataFilePath, "video", "M4V10001", "S", "Film"),
              kRegNoFile);
    EXPECT_EQ(ResolvePSPPath(app_, "\\PSP\\MUSIC", true), std::nullopt);
    EXPECT_FALSE(CreatePSPDataFile(app_));
    EXPECT_EQ(test::ConnectedVolume(app_), std::nullopt);
    EXPECT_TRUE(fs::is_empty(stick));
}

TEST_F(Device, RemovalIsNoticedWhileAnotherMarkedStickStays)
{
    std::string a = fake_->mount("a");
    std::string b = fake_->mount("b");
    Mark(a, "[Data]\r\nPSPName=A\r\n");
    Mark(b, "[Data]\r\nPSPName=B\r\n");
    ASSERT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    EXPECT_EQ(app_.device.gPSPDrive, a);

    fake_->unmount(a); // its folder still holds the file, but nothing is mounted there
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::Disconnected);
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    EXPECT_EQ(app_.device.gPSPDrive, b);
    EXPECT_EQ(app_.device.gPSPName, "B");
}

TEST_F(Device, SwappedForAnotherStickAtTheSameMountPoint)
{
    std::string stick = fake_->mount("stick");
    Mark(stick, "[Data]\r\nPSPName=First\r\n");
    ASSERT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    std::uint64_t first = app_.device.volumeDevice;

    // Within one second the stick is pulled and another is mounted in its place.
    fake_->unmount(stick);
    Mark(stick, "[Data]\r\nPSPName=Second\r\n");
    fake_->mount("stick");
    EXPECT_FALSE(test::StickStillThere(app_));
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::Disconnected);
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    EXPECT_EQ(app_.device.gPSPName, "Second");
    EXPECT_NE(app_.device.volumeDevice, first);
    EXPECT_TRUE(test::StickStillThere(app_));
}

TEST_F(Device, DataFileRemovedFromTheConnectedStick)
{
    std::string stick = fake_->mount("stick");
    fs::path file = Mark(stick);
    ASSERT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    fs::remove(file);
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::Disconnected);
}

TEST_F(Device, SpaceOfTheConnectedVolume)
{
    std::string stick = fake_->mount("stick", {.freeBytes = 1000000, .totalBytes = 4000000});
    Mark(stick);
    EXPECT_EQ(test::ConnectedVolume(app_), std::nullopt); // not connected yet
    ASSERT_TRUE(ConnectPSP(app_, stick));
    std::optional<platform::Volume> v = test::ConnectedVolume(app_);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->mountPoint, stick);
    EXPECT_EQ(v->freeBytes, 1000000u);
    EXPECT_EQ(v->totalBytes, 4000000u);
    fake_->setSpace(stick, 10, 4000000);
    EXPECT_EQ(test::ConnectedVolume(app_)->freeBytes, 10u);
}

TEST_F(Device, SetUpOfANewStick)
{
    fake_->mount("a-fixed", {.removable = false});
    std::string stick = fake_->mount("b-new");
    std::string card = fake_->mount("c-card");
    std::vector<platform::Volume> choices = ListRemovableVolumes(app_);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].mountPoint, stick);
    EXPECT_EQ(choices[1].mountPoint, card);

    // The dialog: ConnectPSP, create the data file when missing, write Data.
    ASSERT_TRUE(ConnectPSP(app_, stick));
    EXPECT_EQ(app_.device.gDataFilePath, (fs::path(stick) / kDataFileName).string());
    EXPECT_EQ(app_.device.gPSPName, "PSP");
    EXPECT_FALSE(fs::exists(app_.device.gDataFilePath));
    // Writing before the file exists does nothing.
    EXPECT_EQ(WriteRegValue(app_.device.gDataFilePath, "Data", "PSPName", "S", "x"), kRegNoFile);
    EXPECT_FALSE(fs::exists(app_.device.gDataFilePath));
    // The poll would not keep an unmarked volume connected.
    EXPECT_FALSE(test::StickStillThere(app_));

    ASSERT_TRUE(CreatePSPDataFile(app_));
    EXPECT_EQ(Read(app_.device.gDataFilePath), "");
    EXPECT_EQ(WriteRegValue(app_.device.gDataFilePath, "Data", "PSPName", "S", "My PSP"), kRegOk);
    EXPECT_EQ(WriteRegValue(app_.device.gDataFilePath, "Data", "FW", "S", "6.60"), kRegOk);
    EXPECT_EQ(Read(app_.device.gDataFilePath), "[Data]\r\nPSPName=My PSP\r\nFW=6.60\r\n");
    EXPECT_TRUE(test::StickStillThere(app_));
    // The dialog connects again so the state takes what was written.
    ASSERT_TRUE(ConnectPSP(app_, stick));
    EXPECT_EQ(app_.device.gPSPName, "My PSP");
    EXPECT_EQ(app_.device.gPSPFirmware, "6.60");
}

TEST_F(Device, CreateDataFileKeepsTheOneThatIsThere)
{
    std::string stick = fake_->mount("stick");
    fs::path existing = Mark(stick, "[video]\r\nM4V10001=Film\r\n", "korvidatafile.korvi");
    ASSERT_TRUE(ConnectPSP(app_, stick));
    ASSERT_TRUE(CreatePSPDataFile(app_));
    EXPECT_EQ(app_.device.gDataFilePath, existing.string());
    EXPECT_EQ(EntriesIn(stick), 1);
    EXPECT_EQ(WriteRegValue(app_.device.gDataFilePath, "Data", "PSPName", "S", "N"), kRegOk);
    // The other section is kept as it was.
    EXPECT_EQ(Read(existing), "[video]\r\nM4V10001=Film\r\n\r\n[Data]\r\nPSPName=N\r\n");
}

TEST_F(Device, CreateDataFileNeedsAConnectedStick)
{
    std::string error;
    EXPECT_FALSE(CreatePSPDataFile(app_, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(Device, ValueRoutines)
{
    std::string stick = fake_->mount("stick");
    fs::path file = Mark(stick, "[Data]\r\nFW=1\r\n");
    std::string result;

    EXPECT_EQ(ReadRegValue(file.string(), "DATA", "fw", "S", "PSP", result), kRegOk);
    EXPECT_EQ(result, "1");
    EXPECT_EQ(ReadRegValue(file.string(), "data", "pspname", "s", "PSP", result), kRegOk);
    EXPECT_EQ(result, "PSP");
    EXPECT_EQ(ReadRegValue(file.string(), "data", "fw", "X", "dflt", result), kRegBadType);
    EXPECT_EQ(result, "dflt");
    EXPECT_EQ(WriteRegValue(file.string(), "data", "fw", "X", "2"), kRegBadType);
    EXPECT_EQ(WriteRegValue(file.string(), "data", "a=b", "S", "2"), kRegBadName);
    EXPECT_EQ(Read(file), "[Data]\r\nFW=1\r\n");

    // A missing file gives the default and is not created by reading or writing.
    fs::path missing = fs::path(stick) / "none.korvi";
    EXPECT_EQ(ReadRegValue(missing.string(), "Data", "FW", "S", "PSP", result), kRegNoFile);
    EXPECT_EQ(result, "PSP");
    EXPECT_EQ(WriteRegValue(missing.string(), "Data", "FW", "S", "2"), kRegNoFile);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(GetRootKey(missing.string()));
    EXPECT_FALSE(GetRootKey(""));
    EXPECT_FALSE(GetRootKey(stick));
    EXPECT_TRUE(GetRootKey(file.string()));

    // A value of 300 characters reads back cut to 254.
    std::string longName(300, 'n');
    EXPECT_EQ(WriteRegValue(file.string(), "video", "M4V10001", "S", longName), kRegOk);
    EXPECT_EQ(ReadRegValue(file.string(), "video", "M4V10001", "S", "####", result), kRegOk);
    EXPECT_EQ(result, std::string(254, 'n'));

    // Line breaks in a name cannot break the file.
    EXPECT_EQ(WriteRegValue(file.string(), "video", "M4V10002", "S", "Two\r\n[Data]\r\nFW=x"),
              kRegOk);
    EXPECT_EQ(ReadRegValue(file.string(), "Data", "FW", "S", "", result), kRegOk);
    EXPECT_EQ(result, "1");
}

TEST_F(Device, ResolvesPathsOnTheConnectedStick)
{
    std::string stick = fake_->mount("stick");
    Mark(stick);
    fs::create_directories(fs::path(stick) / "psp" / "Music");
    EXPECT_EQ(ResolvePSPPath(app_, "\\PSP\\MUSIC", false), std::nullopt); // not connected
    ASSERT_TRUE(ConnectPSP(app_, stick));
    EXPECT_EQ(ResolvePSPPath(app_, "\\PSP\\MUSIC", false), fs::path(stick) / "psp" / "Music");
    std::optional<fs::path> saves = ResolvePSPPath(app_, "\\PSP\\SAVEDATA", true);
    ASSERT_TRUE(saves);
    EXPECT_EQ(*saves, fs::path(stick) / "psp" / "SAVEDATA");
    EXPECT_TRUE(fs::is_directory(*saves));
}

TEST_F(Device, DataFileFoundBesideAFolderOfTheExactName)
{
    // A case-sensitive stick: a folder in the program's spelling, the file in another.
    std::string stick = fake_->mount("stick");
    fs::create_directory(fs::path(stick) / kDataFileName);
    fs::path file = Mark(stick, "[Data]\r\nPSPName=Mine\r\n", "korvidatafile.korvi");
    EXPECT_EQ(FindDataFile(stick), file.string());
    ASSERT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    EXPECT_EQ(app_.device.gDataFilePath, file.string());
    EXPECT_EQ(app_.device.gPSPName, "Mine");
    EXPECT_TRUE(test::StickStillThere(app_));
}

TEST_F(Device, AFailedWriteToTheDataFileIsLogged)
{
    std::string stick = fake_->mount("stick");
    fs::path file = Mark(stick);
    ASSERT_TRUE(ConnectPSP(app_, stick));
    fs::resize_file(file, 17u * 1024 * 1024); // more than a data file can be
    std::string error;
    EXPECT_EQ(WriteRegValue(file.string(), "video", "M4V10001", "S", "Film", &error), kRegFailed);
    EXPECT_NE(error.find(file.string()), std::string::npos);
    EXPECT_EQ(WritePSPValue(app_, "video", "M4V10001", "Film"), kRegFailed);
    EXPECT_NE(Log().find("\tPSP\tCannot write video/M4V10001 to " + file.string() + ": " + error),
              std::string::npos);
}

// A volume whose space cannot be read any more, as with a stopped FUSE daemon: it hangs
// until the test lets it go. The time limit only bounds the wait for it; it is long
// enough that a volume that answers, however loaded the machine, never reaches it.
class HungDevice : public Device {
protected:
    void SetUp() override
    {
        Device::SetUp();
        app_.volumeProber = std::make_shared<platform::VolumeProber>(kLimit);
    }
    static constexpr std::chrono::seconds kLimit{5};
    void TearDown() override
    {
        for (const std::string& mp : hung_)
            fake_->setHung(mp, false);
    }
    std::string MountHung(const std::string& name)
    {
        std::string mp = fake_->mount(name);
        Mark(mp);
        fake_->setHung(mp, true);
        hung_.push_back(mp);
        return mp;
    }
    std::vector<std::string> hung_;
};

TEST_F(HungDevice, AHungVolumeIsSkippedOnceAskedAndNeverAskedTwice)
{
    std::string a = MountHung("a-hung");
    std::string b = fake_->mount("b-stick");
    Mark(b, "[Data]\r\nPSPName=B\r\n");

    std::string drive;
    ASSERT_TRUE(test::FindStick(app_, drive));
    EXPECT_EQ(drive, b);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(test::FindStick(app_, drive));
    ASSERT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    EXPECT_EQ(app_.device.gPSPName, "B");
    EXPECT_EQ(fake_->waitingReads(), 1);

    // Listed for the set-up dialog, but not ready.
    std::vector<platform::Volume> choices = ListRemovableVolumes(app_);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_FALSE(choices[0].ready);
    EXPECT_TRUE(choices[1].ready);
    EXPECT_EQ(Count(Log(), "\tPSP\tVolume " + a + " did not answer in time and is skipped"), 1);
}

// A volume that is not the stick, kept busy by another program: every look at it ends,
// but late. It is logged once, and again only after it has answered in time.
TEST_F(HungDevice, AVolumeLateAtEveryLookIsLoggedOnceUntilItAnswers)
{
    const std::string busy = fake_->mount("busy");
    const std::string note = "\tPSP\tVolume " + busy + " did not answer in time and is skipped";
    auto lateStep = [&] {
        fake_->setHung(busy, true);
        EXPECT_EQ(test::PollPSP(app_), DevicePoll::None);
        fake_->setHung(busy, false); // the look ends after all, after the step
        EXPECT_TRUE(test::PumpUntil(app_, [&] { return app_.volumeProber->running() == 0; }));
    };
    lateStep();
    lateStep();
    EXPECT_EQ(Count(Log(), note), 1);
    ASSERT_TRUE(pf_.app.log.open(pf_.dir.path() / "RunLog.txt")); // anew: Log() closed it

    EXPECT_EQ(test::PollPSP(app_), DevicePoll::None); // it answers in time
    lateStep();
    EXPECT_EQ(Count(Log(), note), 1); // logged anew
}

TEST_F(HungDevice, AConnectedStickThatHangsIsNotTakenForRemoved)
{
    std::string stick = fake_->mount("stick");
    Mark(stick);
    ASSERT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    fake_->setHung(stick, true);
    hung_.push_back(stick);
    EXPECT_TRUE(test::StickStillThere(app_));
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::None);
    EXPECT_EQ(test::ConnectedVolume(app_), std::nullopt); // no space to show
    // Writers check the mount table only: a look still running does not refuse them.
    EXPECT_EQ(WritePSPValue(app_, "video", "M4V10001", "Film"), kRegOk);
    // Pulled out: the mount table says so without asking the volume.
    fake_->unmount(stick);
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::Disconnected);
}

// A stick busy with its own queue (a transfer writing to it) may answer the poll late:
// that is no hang and is not logged. Still not answering once its queue is idle, it has
// stopped answering, and the log says so once.
TEST_F(HungDevice, AStickBusyWithItsOwnQueueIsNotLoggedAsHung)
{
    const std::string stick = fake_->mount("stick");
    Mark(stick);
    ASSERT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    const std::string queue = JobRunner::StickQueue(stick);
    std::mutex mutex;
    std::condition_variable ended;
    bool endTransfer = false;
    ASSERT_NE(app_.jobs.submit(queue,
                               [&](JobContext&) {
                                   std::unique_lock lock(mutex);
                                   ended.wait(lock, [&] { return endTransfer; });
                               }),
              0u);
    fake_->setHung(stick, true);
    hung_.push_back(stick);

    auto pump = [&](const std::function<bool()>& done) { return test::PumpUntil(app_, done); };
    auto step = [&] {
        int applied = 0;
        EXPECT_TRUE(StartDevicePoll(app_, [&](const DevicePollResult& r) {
            ApplyDeviceProbe(app_, r);
            ++applied;
        }));
        EXPECT_TRUE(pump([&] { return applied == 1; }));
    };
    const std::string note = "\tPSP\tVolume " + stick + " did not answer in time and is skipped";
    for (int i = 0; i < 3; ++i)
        step(); // the first runs over the time limit; the others find the look running
    EXPECT_EQ(Count(Log(), note), 0);
    EXPECT_TRUE(app_.device.gPSPConnected);
    ASSERT_TRUE(pf_.app.log.open(pf_.dir.path() / "RunLog.txt")); // anew: Log() closed it

    {
        std::lock_guard lock(mutex);
        endTransfer = true;
    }
    ended.notify_all();
    ASSERT_TRUE(pump([&] { return !app_.jobs.busy(queue); }));
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_EQ(Count(Log(), note), 1);
    EXPECT_TRUE(app_.device.gPSPConnected);
}

TEST_F(HungDevice, ThePollRunsOneStepAtATimeAndHandsTheResultOver)
{
    // A prober that waits long enough for the step to be seen running.
    app_.volumeProber = std::make_shared<platform::VolumeProber>(std::chrono::seconds(30));
    std::string a = MountHung("a-hung");
    std::string b = fake_->mount("b-stick");
    Mark(b);

    std::vector<DevicePollResult> results;
    auto apply = [&](const DevicePollResult& r) { results.push_back(r); };
    ASSERT_TRUE(StartDevicePoll(app_, apply));
    ASSERT_TRUE(fake_->waitForWaitingRead(std::chrono::seconds(30)));
    EXPECT_TRUE(app_.jobs.busy(JobRunner::kDevicePollQueue));
    EXPECT_FALSE(StartDevicePoll(app_, apply));
    EXPECT_EQ(fake_->waitingReads(), 1);

    fake_->setHung(a, false);
    ASSERT_TRUE(app_.jobs.waitIdle(std::chrono::seconds(20)));
    ASSERT_EQ(results.size(), 1u);
    DevicePollResult r = results.front();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.found->volume.mountPoint, a); // it answered: the first marked volume
    EXPECT_EQ(ApplyDeviceProbe(app_, r), DevicePoll::Connected);
    EXPECT_EQ(app_.device.gPSPDrive, a);
    // A result made for a state that has moved on changes nothing.
    EXPECT_EQ(ApplyDeviceProbe(app_, r), DevicePoll::None);
    EXPECT_TRUE(StartDevicePoll(app_, apply)) << "the step has ended: the next may start";
}

TEST_F(HungDevice, NoResultOnceTheJobsAreShutDown)
{
    const std::string a = MountHung("a-hung");
    int called = 0;
    ASSERT_TRUE(StartDevicePoll(app_, [&](const DevicePollResult&) { ++called; }));
    ASSERT_TRUE(fake_->waitForWaitingRead(std::chrono::seconds(30)));
    // Shut down while the step waits on the hung volume: the step and the look are left
    // running, and once they end, nothing of them reaches the window's thread.
    EXPECT_FALSE(app_.jobs.shutdown(std::chrono::seconds(5)));
    EXPECT_FALSE(StartDevicePoll(app_, [&](const DevicePollResult&) { ++called; }));
    fake_->setHung(a, false);
    EXPECT_TRUE(app_.jobs.waitForWorkers(std::chrono::seconds(30)));
    EXPECT_EQ(app_.jobs.workerCount(), 0u);
    EXPECT_EQ(app_.jobs.runPosted(), 0u);
    EXPECT_EQ(called, 0);
}

TEST_F(HungDevice, TheSpaceShownIsTheLastOneRead)
{
    using Space = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    auto space = [this]() -> Space {
        if (!app_.device.space)
            return std::nullopt;
        return std::pair(app_.device.space->freeBytes, app_.device.space->totalBytes);
    };
    std::string stick = fake_->mount("stick", {.freeBytes = 1000, .totalBytes = 4000});
    Mark(stick);
    EXPECT_FALSE(StartStickSpaceRead(app_, {})) << "no stick connected";
    ASSERT_EQ(test::PollPSP(app_), DevicePoll::Connected);
    EXPECT_EQ(space(), Space({1000, 4000})); // read by the connecting look

    // Each poll step and each read asked for takes what it read; one that got no answer
    // keeps what was known; one of an unreadable volume forgets it.
    int applied = 0;
    auto read = [&] {
        const int before = applied;
        ASSERT_TRUE(StartStickSpaceRead(app_, [&] { ++applied; }));
        test::PumpUntil(app_, [&] { return applied != before; });
        ASSERT_EQ(applied, before + 1);
    };
    fake_->setSpace(stick, 900, 4000);
    EXPECT_EQ(test::PollPSP(app_), DevicePoll::None);
    EXPECT_EQ(space(), Space({900, 4000}));
    fake_->setSpace(stick, 800, 4000);
    read();
    EXPECT_EQ(space(), Space({800, 4000}));
    fake_->setSpace(stick, 700, 4000);
    fake_->setHung(stick, true);
    hung_.push_back(stick);
    read();
    EXPECT_EQ(space(), Space({800, 4000}));
    fake_->setHung(stick, false);
    ASSERT_TRUE(app_.jobs.waitIdle(std::chrono::seconds(10)));
    fake_->setReady(stick, false);
    read();
    EXPECT_EQ(space(), std::nullopt);
    EXPECT_EQ(applied, 3);
    EXPECT_TRUE(app_.device.gPSPConnected);
    DisconnectPSP(app_);
    EXPECT_EQ(space(), std::nullopt);
}

TEST(DeviceSource, RealMountTableWhenNoneIsSet)
{
    test::ProgramFolder pf;
    EXPECT_EQ(pf.app.volumes, nullptr);
    platform::VolumeSource& source = GetVolumeSource(pf.app);
    ASSERT_NE(pf.app.volumes, nullptr);
    EXPECT_EQ(&source, pf.app.volumes.get());
    EXPECT_NE(dynamic_cast<platform::MountTableVolumeSource*>(&source), nullptr);
    EXPECT_EQ(&GetVolumeSource(pf.app), &source); // made once
}

} // namespace
} // namespace korvi
