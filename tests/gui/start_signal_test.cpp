// A signal that ends the program while it is still loading db.xml (a large file, or one
// on a disk that stopped answering) ends it there and then: there is nothing to save
// yet, and the file is left as it was.

#include "program_process.h"
#include "support/fat_stick.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace korvi::guitest {
namespace {

namespace fs = std::filesystem;

// True while the process's main thread waits in the kernel for an answer from a FUSE
// file system.
bool WaitingOnFuse(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string wchan;
    in >> wchan;
    return wchan == "request_wait_answer";
}

TEST(StartSignal, ATermDuringTheLoadOfTheLibraryEndsTheProgram)
{
    test::TempDir dir;
    test::FatStick disk("KVLOADING", 8u * 1024 * 1024, dir.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.error();
    const std::string library = "<file><options><bfirsttime>0</bfirsttime><bscanonappstart>0"
                                "</bscanonappstart><bdebuglog>1</bdebuglog></options><watch/>"
                                "<saves/></file>";
    const fs::path real = fs::path(disk.path()) / "db.xml";
    std::ofstream(real, std::ios::binary) << library;
    fs::create_symlink(real, dir / "db.xml");
    std::string why;
    ASSERT_TRUE(PlaceProgram(dir.path(), &why)) << why;

    // The disk stops answering: the start waits in its load for as long as it stays so
    // (the watchdog thaws it long after the bound below, should the test fail).
    ASSERT_TRUE(disk.freeze(60s));
    ProgramProcess program(dir.path());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(WaitUntil([&] { return WaitingOnFuse(program.pid()); }, 30s));
    program.kill(SIGTERM);
    const std::optional<int> status = program.waitForExit(30s);
    ASSERT_TRUE(status) << "the program went on waiting on the disk";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);

    disk.thaw();
    std::ifstream in(real, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), library);
    EXPECT_FALSE(fs::exists(dir / "RunLog.txt"));
}

} // namespace
} // namespace korvi::guitest
