// Transfers onto a real volume: a small tmpfs mounted under /media and found through
// the real mount table. Needs permission to mount (root in CI); skips with the reason
// elsewhere.

#include "core/library/adding.h"
#include "core/stick/device.h"
#include "core/stick/transfer_plan.h"
#include "core/stick/transfer_run.h"
#include "platform/ini.h"
#include "support/format_builders.h"
#include "support/program_folder.h"

// tests/platform/real_mount.h (the tests folder is on the include path).
#include "platform/real_mount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace korvi {
namespace {

namespace fs = std::filesystem;

// Reads the whole content of every entry directly in `folder`, not below it, and sorts the
// contents. The comparison then ignores both the order the directory lists them in and the device
// names the files were given.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> contents;
    for (const auto& e : fs::directory_iterator(folder))
        contents.push_back(test::ReadWholeFile(e.path()));
    std::sort(contents.begin(), contents.end());
    return contents;
}

// Progress events carry no item number, so `item()` stores the index of the item now being sent
// and `current()` hands it to `onCurrent`. A test can then act during one given item's copy. With
// no `onCurrent` set, progress is ignored.
struct Hooks : TransferEvents {
    std::size_t index = 0;
    std::function<void(std::size_t, std::uint64_t, std::uint64_t)> onCurrent;
    // Each new item overwrites the index. The label and the flag are not needed here.
    void item(std::size_t i, const std::string&, bool) override { index = i; }
    void current(std::uint64_t v, std::uint64_t m) override
    {
        if (onCurrent)
            onCurrent(index, v, m);
    }
};

// Each test gets a fresh 64 MB tmpfs stick that holds a device data file and is connected to a
// loaded program folder. When mounting fails, `SetUp` skips before `pf_` is loaded.
class TransferRealMount : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `64ull << 20` is 67 108 864 bytes. The `ull` keeps the shift in 64 bits.
        stick_ = std::make_unique<testing_platform::TmpfsMount>("korvi-send-test", 64ull << 20);
        if (!stick_->mounted())
            GTEST_SKIP() << "mounting is not permitted here: " << stick_->error();
        // The data file has to be on the volume before `ConnectPSP`, whose success is asserted for
        // a root that holds it.
        std::ofstream(fs::path(stick_->path()) / kDataFileName) << "[Data]\r\nPSPName=Real\r\n";
        // The program folder is loaded first because `ConnectPSP` works on `pf_.app`.
        pf_.load();
        ASSERT_TRUE(ConnectPSP(pf_.app, stick_->path()));
    }

    test::ProgramFolder pf_;
    std::unique_ptr<testing_platform::TmpfsMount> stick_;
};

TEST_F(TransferRealMount, MusicADemoAndAVideoLandByteForByte)
{
    if (!test::HaveFixtures())
        GTEST_SKIP() << "no fixtures";
    AppState& app = pf_.app;
    const fs::path fixtures = test::FixturesDir();
    std::vector<std::string> ids, mp3s;
    // Each fixture is added to the library, and its raw bytes are kept so the copies on the stick
    // can be compared with it.
    for (const char* name : {"id3/id3v22-test.mp3", "id3/silence-44-s.mp3", "id3/no-tags.mp3"}) {
        ids.push_back(AddFileToDB(app, (fixtures / name).string()));
        mp3s.push_back(test::ReadWholeFile(fixtures / name));
    }
    const fs::path eboot = fixtures / "psp/PSP/GAME/HELLOPSP/EBOOT.PBP";
    ids.push_back(AddFileToDB(app, eboot.string()));
    // The film is 4096 zero bytes, then an MP4 title entry, then 9000 zero bytes.
    const test::Bytes filmBytes =
        test::Cat({test::Zeros(4096), test::MP4TitleEntry("Real Film"), test::Zeros(9000)});
    const std::string film(filmBytes.begin(), filmBytes.end());
    ids.push_back(AddFileToDB(app, pf_.dir.write("clip.mp4", film).string()));
    // `kRefused` marks an add that did not take. Every id must be real before the transfer is
    // planned from them.
    for (const std::string& id : ids)
        ASSERT_NE(id, kRefused);

    TransferEvents quiet;
    TransferOutcome out = RunTransfer(PlanTransfer(app, ids), quiet);
    EXPECT_TRUE(out.errors.empty());
    const fs::path root = stick_->path();
    // `FilesIn` sorts its result, so the expected contents are sorted the same way. File names on
    // the stick are not compared.
    std::sort(mp3s.begin(), mp3s.end());
    EXPECT_EQ(FilesIn(root / "PSP/MUSIC"), mp3s);
    // `ids[3]` is the EBOOT.PBP. Its folder on the stick is named after the item's library name.
    const std::string demoName = app.gDBDoc.GetDBItemElement(ids[3], "name");
    EXPECT_EQ(FilesIn(root / "PSP/GAME" / demoName),
              std::vector<std::string>{test::ReadWholeFile(eboot)});
    // No video is on the fresh stick, so the film takes the first device name, M4V10001.
    EXPECT_EQ(test::ReadWholeFile(root / "MP_ROOT/100MNV01/M4V10001.mp4"), film);
    // The data file's `video` section maps the device name to the library name of `ids[4]`, the
    // film.
    EXPECT_EQ(platform::IniRead(app.device.gDataFilePath, "video", "M4V10001"),
              app.gDBDoc.GetDBItemElement(ids[4], "name"));
}

TEST_F(TransferRealMount, AStickPulledMidCopyIsNotReportedAsDone)
{
    AppState& app = pf_.app;
    // Builds a library item by hand, with id, mp3 format, name and path, around a file of `bytes`
    // 'x' characters. It returns the id so the calls can fill the list directly.
    auto add = [&](const std::string& id, const std::string& file, std::size_t bytes) {
        pugi::xml_node n = app.gDBDoc.AppendDBItem();
        app.gDBDoc.SetNodeElement(n, "id", id);
        app.gDBDoc.SetNodeElement(n, "format", "mp3");
        app.gDBDoc.SetNodeElement(n, "name", id);
        app.gDBDoc.SetNodeElement(n, "path", pf_.dir.write(file, std::string(bytes, 'x')).string());
        return id;
    };
    // `40 << 20` is 41 943 040 bytes, large enough that progress is reported before the middle
    // song ends. The small songs come before and after it.
    std::vector<std::string> ids = {add("mu_1", "a.mp3", 1000), add("mu_2", "b.mp3", 40 << 20),
                                    add("mu_3", "c.mp3", 1000)};
    Hooks hooks;
    bool pulled = false;
    // The stick is pulled once, during item 1, after some bytes were copied (`v > 0`) but before
    // the end (`v < m`). `pulled` stops a second unmount.
    hooks.onCurrent = [&](std::size_t index, std::uint64_t v, std::uint64_t m) {
        if (index == 1 && v > 0 && v < m && !pulled)
            pulled = stick_->unmount(false); // the file is open: a lazy unmount
    };
    TransferOutcome out = RunTransfer(PlanTransfer(app, ids), hooks);
    // If the unmount never happened, the checks below would prove nothing.
    ASSERT_TRUE(pulled);
    EXPECT_TRUE(out.deviceGone);
    ASSERT_EQ(out.errors.size(), 2u);
    // The first song finished before the pull. The errors are the song being copied and the one
    // after it, in plan order.
    EXPECT_EQ(out.errors[0].Path, app.gDBDoc.GetDBItemElement("mu_2", "path"));
    EXPECT_EQ(out.errors[1].Path, app.gDBDoc.GetDBItemElement("mu_3", "path"));
    for (const TransferError& e : out.errors)
        EXPECT_EQ(e.Reason, TransferErrorReason::StickRemoved);
    // Nothing was written into the folder the stick left behind.
    EXPECT_TRUE(fs::is_empty(stick_->path()));
}

} // namespace
} // namespace korvi
