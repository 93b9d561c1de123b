// The library written a few quiet seconds after it changed, off the window's thread,
// and never over a newer save.

#include "core/app_life.h"
#include "core/autosave.h"
#include "core/jobs.h"
#include "core/watch_folders.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvi {
namespace {

using namespace std::chrono_literals;
using Clock = AutoSave::Clock;

// A gate a worker waits at until the test opens it.
class Gate {
public:
    // Called by the worker: says it arrived, then waits.
    void pass()
    {
        std::unique_lock lock(m_);
        arrived_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
    }
    void waitArrived()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return arrived_; });
    }
    void open()
    {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool arrived_ = false, open_ = false;
};

class AutoSaveTest : public ::testing::Test {
protected:
    AutoSaveTest() : pf("<file><options><bgroupzip>0</bgroupzip></options><watch/><saves/></file>")
    {
        pf.load();
        pf.app.gDebugLog = pf.app.log.open(pf.dir / "RunLog.txt");
        pf.app.autosave.loaded(pf.app);
    }

    // One tick `at` seconds after the start, then the writes it started are done.
    void TickAt(double at)
    {
        pf.app.autosave.tick(pf.app, t0 + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(at)));
        ASSERT_TRUE(pf.app.jobs.waitIdle(20s));
    }
    std::string Disk() const { return pf.readFile("db.xml"); }
    bool OnDisk(const std::string& text) const { return Disk().find(text) != std::string::npos; }
    void AddItem(const std::string& id)
    {
        pugi::xml_node item = pf.app.gDBDoc.AppendDBItem();
        pf.app.gDBDoc.SetNodeElement(item, "id", id);
    }

    test::ProgramFolder pf;
    const Clock::time_point t0 = Clock::now();
};

TEST_F(AutoSaveTest, WritesOnWorkerWhenTheLibraryHasBeenQuietAFewSeconds)
{
    std::thread::id writer;
    pf.app.autosave.setWriter([&](const auto& file, std::string_view text, std::string* error) {
        writer = std::this_thread::get_id();
        return Database::SaveText(file, text, error);
    });
    const std::string before = Disk();
    TickAt(0);
    TickAt(10);
    EXPECT_EQ(Disk(), before); // nothing changed, nothing written

    // Each change starts the quiet time again.
    AddItem("a1");
    TickAt(10);
    TickAt(12);
    AddItem("a2");
    TickAt(12.5);
    TickAt(15.4);
    EXPECT_EQ(Disk(), before);
    EXPECT_TRUE(pf.app.autosave.pending());
    TickAt(15.6);
    EXPECT_FALSE(pf.app.autosave.pending());
    EXPECT_TRUE(OnDisk("<id>a1</id>"));
    EXPECT_TRUE(OnDisk("<id>a2</id>"));
    EXPECT_NE(writer, std::thread::id());
    EXPECT_NE(writer, std::this_thread::get_id());

    // Whatever part of db.xml changes is written the same way; the options as the close
    // writes them.
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* written; // then on disk (or nothing)
        const char* gone;    // then gone from the disk (or nothing)
    } changes[] = {
        {"option", [&] { pf.app.options.gGroupZip = true; }, "<bgroupzip>1</bgroupzip>", ""},
        {"watch folder", [&] { AddWatchFolder(pf.app.gDBDoc, "/music/new"); },
         "<path>/music/new</path>", ""},
        {"watch delay", [&] { SetWatchDelay(pf.app.gDBDoc, 17); }, "<delay>17</delay>", ""},
        {"item value", [&] { pf.app.gDBDoc.SetDBItemElement("a1", "title", "Renamed"); },
         "<title>Renamed</title>", ""},
        {"removed item", [&] { pf.app.gDBDoc.RemoveDBItem("a2"); }, "", "<id>a2</id>"},
    };
    double at = 20;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string old = Disk();
        c.make();
        TickAt(at);
        TickAt(at + 2.9);
        EXPECT_EQ(Disk(), old);
        TickAt(at + 3.1);
        if (*c.written) {
            EXPECT_TRUE(OnDisk(c.written));
        }
        if (*c.gone) {
            EXPECT_FALSE(OnDisk(c.gone));
        }
        at += 10;
    }

    // Setting a value it already has is no change.
    pf.app.gDBDoc.SetDBItemElement("a1", "title", "Renamed");
    TickAt(at);
    EXPECT_FALSE(pf.app.autosave.pending());

    // A library that never stays quiet for long is still written now and then.
    const double start = at + 10;
    int n = 0;
    for (double t = start; t < start + AutoSave::kLongest.count() - 0.5; t += 2) {
        AddItem("busy" + std::to_string(n++));
        TickAt(t);
    }
    EXPECT_FALSE(OnDisk("<id>busy0</id>"));
    AddItem("busy" + std::to_string(n++));
    TickAt(start + AutoSave::kLongest.count());
    EXPECT_TRUE(OnDisk("<id>busy0</id>"));
}

TEST_F(AutoSaveTest, AFailedWriteIsLoggedAndTriedAgainAtTheNextChange)
{
    const std::string before = Disk();
    // A file the user made read-only is never replaced, whatever the rights of the test.
    std::filesystem::permissions(pf.dir / "db.xml", std::filesystem::perms::owner_read);
    AddItem("a1");
    TickAt(0);
    TickAt(3.5);
    EXPECT_EQ(Disk(), before);
    EXPECT_NE(pf.readFile("RunLog.txt").find("DB not saved automatically: the file is read-only"),
              std::string::npos);

    // Put right, the file is not written until the library changes again.
    std::filesystem::permissions(pf.dir / "db.xml", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    TickAt(10);
    TickAt(20);
    EXPECT_EQ(Disk(), before);
    AddItem("a2");
    TickAt(30);
    TickAt(33.5);
    EXPECT_TRUE(OnDisk("<id>a1</id>"));
    EXPECT_TRUE(OnDisk("<id>a2</id>"));
}

// A write whose text was made before a save ran, but that reaches the file only after
// it, is dropped: the save's newer text stays.
TEST_F(AutoSaveTest, AWriteThatBeginsAfterASaveNeverLandsOverIt)
{
    Gate gate;
    pf.app.jobs.submit(JobRunner::kLibraryQueue, [&](JobContext&) { gate.pass(); });
    gate.waitArrived();
    AddItem("a1");
    pf.app.autosave.tick(pf.app, t0);
    pf.app.autosave.tick(pf.app, t0 + 4s); // the write of a1 waits behind the queue's job
    AddItem("a2");
    ASSERT_TRUE(SaveDB(pf.app)); // as when the session ends
    gate.open();
    ASSERT_TRUE(pf.app.jobs.waitIdle(20s));
    EXPECT_TRUE(OnDisk("<id>a2</id>"));
    // The save wrote it all: nothing is left to write.
    TickAt(10);
    EXPECT_FALSE(pf.app.autosave.pending());
}

// The close gives up waiting for a write stuck on the disk, and its own save waits for
// that write instead of being overwritten by it.
TEST_F(AutoSaveTest, TheCloseEndsWithTheNewestStateWhileAWriteIsUnderWay)
{
    Gate gate;
    pf.app.autosave.setWriter([&](const auto& file, std::string_view text, std::string* error) {
        gate.pass();
        return Database::SaveText(file, text, error);
    });
    AddItem("a1");
    pf.app.autosave.tick(pf.app, t0);
    pf.app.autosave.tick(pf.app, t0 + 4s);
    gate.waitArrived();
    AddItem("a2");
    // Opened once the close stopped waiting for jobs and is on its way to its save.
    std::thread opener([&] {
        while (pf.readFile("RunLog.txt").find("left behind") == std::string::npos)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(100ms);
        gate.open();
    });
    CloseApp(pf.app, true);
    opener.join();
    // The write left behind has ended too.
    for (int i = 0; i < 1000 && pf.app.jobs.workerCount() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(pf.app.jobs.workerCount(), 0u);
    const std::string log = pf.readFile("RunLog.txt");
    EXPECT_NE(log.find("DB Saved"), std::string::npos) << log;
    Database onDisk;
    ASSERT_TRUE(onDisk.load(pf.dir / "db.xml").ok);
    EXPECT_TRUE(onDisk.GetDBItemNode("a1"));
    EXPECT_TRUE(onDisk.GetDBItemNode("a2"));
}

} // namespace
} // namespace korvi
