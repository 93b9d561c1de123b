// The running program keeps db.xml up to date: killed outright a few seconds after a
// change, it leaves a database that loads and holds the change.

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

} // namespace
} // namespace korvi::guitest
