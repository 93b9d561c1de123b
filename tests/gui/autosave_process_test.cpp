// The running program keeps db.xml up to date: killed outright a few seconds after a
// change, or while the write of an import is under way, it leaves a database that loads
// and holds the change.

#include "core/library/database.h"
#include "program_process.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

namespace korvi::guitest {
namespace {

TEST(AutoSaveProcess, AKillAFewSecondsAfterAChangeLosesNothing)
{
    test::TempDir dir;
    const std::filesystem::path music = dir.write("music/song.mp3", "data").parent_path();
    // The start's scan of the watch folder is the change: it adds the song.
    dir.write("db.xml", "<file><options><bfirsttime>0</bfirsttime><bscanonappstart>1"
                        "</bscanonappstart><bdebuglog>1</bdebuglog></options><watch><delay>30"
                        "</delay><folder><path>" +
                            music.string() +
                            "</path><music>1</music><video>1</video><photo>1</photo></folder>"
                            "</watch><musicsupport><format>mp3</format></musicsupport>"
                            "<photosupport/><videosupport/><saves/></file>");
    std::string why;
    ASSERT_TRUE(PlaceProgram(dir.path(), &why)) << why;

    ProgramProcess program(dir.path());
    ASSERT_TRUE(program.started());
    auto logged = [&](const char* line) {
        return test::ReadWholeFile(dir / "RunLog.txt").find(line) != std::string::npos;
    };
    ASSERT_TRUE(WaitUntil([&] { return logged("Background scan finished"); }, 60s));
    auto songOnDisk = [&] {
        Database db;
        return db.load(dir / "db.xml").ok && db.itemCount() == 1;
    };
    // Written a few seconds after the scan, while the program runs on.
    EXPECT_TRUE(WaitUntil([&] { return songOnDisk() || !program.running(); }, 30s));
    ASSERT_TRUE(program.running());
    program.kill(SIGKILL);
    ASSERT_TRUE(program.waitForExit(20s));

    Database db;
    ASSERT_TRUE(db.load(dir / "db.xml").ok);
    ASSERT_EQ(db.itemCount(), 1u);
    EXPECT_NE(db.toString().find("song.mp3"), std::string::npos);
    EXPECT_FALSE(logged("not saved"));
}

// A scan that added items is written at once. The program is killed while that write is
// under way (its temporary file is there): the write completes all the same, and a start
// made at once waits for it and finds every item.
TEST(AutoSaveProcess, AKillDuringTheWriteOfAnImportLosesNothing)
{
    test::TempDir dir;
    constexpr int kSongs = 20;
    constexpr int kLibrary = 60000; // enough for the write to take a while
    for (int i = 0; i < kSongs; ++i)
        dir.write("music/song" + std::to_string(i) + ".mp3", "data");
    const std::filesystem::path music = dir / "music";
    std::string db = "<file><options><bfirsttime>0</bfirsttime><bscanonappstart>1"
                     "</bscanonappstart><bdebuglog>1</bdebuglog></options><watch><delay>30"
                     "</delay><folder><path>" +
                     music.string() +
                     "</path><music>1</music><video>1</video><photo>1</photo></folder></watch>"
                     "<musicsupport><format>mp3</format></musicsupport><photosupport/>"
                     "<videosupport/><saves/>";
    for (int i = 0; i < kLibrary; ++i)
        db += "<dbitem><id>mu_old" + std::to_string(i) +
              "</id><type>0</type><name>A song already in the library, number " +
              std::to_string(i) + "</name><path>/elsewhere/old" + std::to_string(i) +
              ".mp3</path></dbitem>";
    dir.write("db.xml", db + "</file>");
    std::string why;
    ASSERT_TRUE(PlaceProgram(dir.path(), &why)) << why;
    auto writing = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(".db.xml.korvi-", 0) == 0)
                return true;
        return false;
    };

    {
        ProgramProcess program(dir.path());
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(WaitUntil([&] { return writing() || !program.running(); }, 120s));
        program.kill(SIGKILL);
        ASSERT_TRUE(program.waitForExit(20s));
    }
    std::filesystem::remove(dir / "RunLog.txt"); // the restart's own log tells when it has loaded
    // The restart finds nothing more to scan: whatever it has, it loaded.
    std::filesystem::rename(music, dir / "music-moved");
    ProgramProcess restart(dir.path());
    ASSERT_TRUE(restart.started());
    auto logged = [&](const char* line) {
        return test::ReadWholeFile(dir / "RunLog.txt").find(line) != std::string::npos;
    };
    ASSERT_TRUE(
        WaitUntil([&] { return logged("Korvi Loaded Successfully") || !restart.running(); }, 120s));
    ASSERT_TRUE(restart.running()) << "the restart ended before it had loaded";
    restart.kill(SIGTERM); // its close writes what it loaded
    ASSERT_TRUE(restart.waitForExit(60s));
    Database saved;
    ASSERT_TRUE(saved.load(dir / "db.xml").ok);
    EXPECT_EQ(saved.itemCount(), static_cast<std::size_t>(kLibrary + kSongs));
}

} // namespace
} // namespace korvi::guitest
