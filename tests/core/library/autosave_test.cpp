// The library written a few quiet seconds after it changed, by a child process that
// holds a copy of it, and never over a newer save.

#include "core/app/app_life.h"
#include "core/archive/archive_import.h"
#include "core/library/autosave.h"
#include "core/library/jobs.h"
#include "core/library/media_folders.h"
#include "core/scan/folder_scan.h"
#include "core/scan/watch_folders.h"
#include "platform/atomic_file.h"
#include "support/archive_builders.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <unistd.h>

namespace korvi {
namespace {

using namespace std::chrono_literals;
using Clock = AutoSave::Clock;

// Holds an automatic write in its child process until the test lets it go: the child
// says it arrived through one pipe and waits on another.
class HeldWriter {
public:
    HeldWriter()
    {
        EXPECT_EQ(::pipe2(arrived_, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(release_, O_CLOEXEC), 0);
    }
    ~HeldWriter()
    {
        for (int fd : {arrived_[0], arrived_[1], release_[0], release_[1]})
            ::close(fd);
    }

    // The writer: `before` runs, then the child waits, then writes as usual.
    AutoSave::Writer writer(std::function<void(const Database&)> before = {})
    {
        return [this, before](const Database& db, std::string* error) {
            if (before)
                before(db);
            const char byte = 1;
            [[maybe_unused]] ssize_t n = ::write(arrived_[1], &byte, 1);
            char got = 0;
            n = ::read(release_[0], &got, 1);
            return db.save(error);
        };
    }
    // True once the child is waiting (20 s only bound a hang).
    bool waitArrived()
    {
        pollfd p{arrived_[0], POLLIN, 0};
        char got = 0;
        return ::poll(&p, 1, 20000) == 1 && ::read(arrived_[0], &got, 1) == 1;
    }
    void release()
    {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(release_[1], &byte, 1);
    }

private:
    int arrived_[2] = {-1, -1};
    int release_[2] = {-1, -1};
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

TEST_F(AutoSaveTest, WrittenByAChildWhenTheLibraryHasBeenQuietAFewSeconds)
{
    // Each write notes the process that made it.
    const std::filesystem::path writers = pf.dir / "writers";
    pf.app.autosave.setWriter([&](const Database& db, std::string* error) {
        std::ofstream(writers, std::ios::app) << ::getpid() << "\n";
        return db.save(error);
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
    const std::string pids = pf.readFile("writers");
    ASSERT_FALSE(pids.empty());
    EXPECT_NE(std::stol(pids), static_cast<long>(::getpid()));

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

// A write that fails keeps the change pending: it is tried again at a later quiet tick,
// the pause doubling with each failure in a row; from the second failure in a row on the
// status line says why. Once the cause is gone, the change lands with no further change.
TEST_F(AutoSaveTest, AFailedWriteIsTriedAgainAfterAGrowingPause)
{
    const std::filesystem::path db = pf.dir / "db.xml";
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(bool)> broken; // in the test, before the child is made
        std::function<bool(const Database&, std::string*)> write;
        const char* why;
    } cases[] = {
        {"read-only file",
         [&](bool on) {
             fs::permissions(db, on ? fs::perms::owner_read
                                    : fs::perms::owner_read | fs::perms::owner_write);
         },
         [](const Database& d, std::string* error) { return d.save(error); },
         "the file is read-only"},
        // The writing process dies with its temporary file begun.
        {"writer killed",
         {},
         [](const Database& d, std::string*) {
             static platform::AtomicFile* partial = nullptr; // the child's: never committed
             partial = new platform::AtomicFile(d.path());
             partial->write("<file>", 6);
             ::raise(SIGKILL);
             return false;
         },
         "the writing process ended before it had finished"},
    };
    double at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path attempts = pf.dir / (std::string("attempts-") + c.what);
        bool broken = true; // the child sees the value it had when it was made
        pf.app.autosave.setWriter([&](const Database& d, std::string* error) {
            std::ofstream(attempts, std::ios::app) << "x";
            return broken ? c.write(d, error) : d.save(error);
        });
        auto Attempts = [&] { return pf.readFile(attempts.filename().string()).size(); };
        auto Refreshes = [&] {
            return std::count(pf.host.calls.begin(), pf.host.calls.end(),
                              std::string("refreshPSPStatus"));
        };
        if (c.broken)
            c.broken(true);
        const std::string before = Disk();
        const std::string id = std::string("f-") + c.what;
        AddItem(id);
        TickAt(at);
        TickAt(at + 3.5); // the first try
        EXPECT_EQ(Attempts(), 1u);
        EXPECT_EQ(Disk(), before);
        EXPECT_TRUE(pf.app.autosave.pending());
        EXPECT_NE(
            pf.readFile("RunLog.txt").find(std::string("DB not saved automatically: ") + c.why),
            std::string::npos);
        EXPECT_EQ(pf.app.autosave.failure(), ""); // one failure is not yet shown
        EXPECT_EQ(Refreshes(), 0);

        TickAt(at + 4); // the pause is counted from here: kQuiet
        TickAt(at + 6.9);
        EXPECT_EQ(Attempts(), 1u);
        TickAt(at + 7.1); // the second try fails too, and says so
        EXPECT_EQ(Attempts(), 2u);
        EXPECT_EQ(pf.app.autosave.failure(), c.why);
        EXPECT_EQ(Refreshes(), 1);

        TickAt(at + 7.5); // twice the pause now
        TickAt(at + 13.4);
        EXPECT_EQ(Attempts(), 2u);
        broken = false;
        if (c.broken)
            c.broken(false);
        TickAt(at + 13.6);
        EXPECT_EQ(Attempts(), 3u);
        EXPECT_TRUE(OnDisk("<id>" + id + "</id>"));
        EXPECT_FALSE(pf.app.autosave.pending());
        EXPECT_EQ(pf.app.autosave.failure(), "");
        EXPECT_EQ(Refreshes(), 2);
        // Nothing half-written is left behind.
        for (const auto& e : fs::directory_iterator(pf.dir.path()))
            EXPECT_EQ(e.path().filename().string().rfind(".db.xml", 0), std::string::npos);
        pf.host.calls.clear();
        at += 100;
    }
}

// The child holds the library as it was when the write began: what changes meanwhile
// waits for the next write.
TEST_F(AutoSaveTest, AWriteHoldsTheLibraryAsItWasWhenItBegan)
{
    HeldWriter held;
    pf.app.autosave.setWriter(held.writer());
    AddItem("a1");
    TickAt(0);
    pf.app.autosave.tick(pf.app, t0 + 4s);
    ASSERT_TRUE(held.waitArrived());
    AddItem("a2");
    held.release();
    ASSERT_TRUE(pf.app.jobs.waitIdle(20s));
    EXPECT_TRUE(OnDisk("<id>a1</id>"));
    EXPECT_FALSE(OnDisk("<id>a2</id>"));
    pf.app.autosave.setWriter([](const Database& d, std::string* error) { return d.save(error); });
    TickAt(10);
    TickAt(14);
    EXPECT_TRUE(OnDisk("<id>a2</id>"));
}

// A save (the close's, the session's end) while an automatic write is still under way
// stops that write first: its older copy never lands after the save, and what it left
// half-written is removed. The close does not wait for it either.
TEST_F(AutoSaveTest, ASaveStopsAWriteUnderWayWhichNeverLandsAfterIt)
{
    const std::filesystem::path db = pf.dir / "db.xml";
    auto temporaries = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(pf.dir.path()))
            n += e.path().filename().string().rfind(".db.xml", 0) == 0 ? 1 : 0;
        return n;
    };
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "the close" : "a save");
        HeldWriter held;
        // The child has begun its temporary file when it is held.
        pf.app.autosave.setWriter(held.writer([](const Database& d) {
            static platform::AtomicFile* partial = nullptr; // the child's: never committed
            partial = new platform::AtomicFile(d.path());
            partial->write("<file>", 6);
        }));
        const std::string id = close ? "c1" : "s1";
        AddItem(id);
        const double at = close ? 100 : 0;
        TickAt(at);
        pf.app.autosave.tick(pf.app, t0 + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(at + 4)));
        ASSERT_TRUE(held.waitArrived());
        EXPECT_EQ(temporaries(), 1);
        AddItem(id + "-later");
        if (close) {
            CloseApp(pf.app, true);
            EXPECT_EQ(pf.readFile("RunLog.txt").find("left behind"), std::string::npos);
        } else {
            ASSERT_TRUE(SaveDB(pf.app)); // as when the session ends
        }
        EXPECT_EQ(temporaries(), 0);
        held.release(); // nobody waits there any more
        ASSERT_TRUE(pf.app.jobs.waitIdle(20s) || close);
        Database onDisk;
        ASSERT_TRUE(onDisk.load(db).ok);
        EXPECT_TRUE(onDisk.GetDBItemNode(id + "-later"));
        EXPECT_FALSE(pf.app.autosave.pending());
        EXPECT_EQ(pf.readFile("RunLog.txt").find("not saved automatically"), std::string::npos);
    }
}

// writeNow starts the write at once; while one is under way, the next goes as soon as
// it has ended, without the quiet seconds.
TEST_F(AutoSaveTest, WriteNowDoesNotWaitForQuiet)
{
    HeldWriter held;
    pf.app.autosave.setWriter(held.writer());
    AddItem("n1");
    pf.app.autosave.writeNow(pf.app);
    ASSERT_TRUE(held.waitArrived());
    AddItem("n2");
    pf.app.autosave.writeNow(pf.app); // the first is still writing
    held.release();
    ASSERT_TRUE(pf.app.jobs.waitIdle(20s));
    EXPECT_TRUE(OnDisk("<id>n1</id>"));
    EXPECT_FALSE(OnDisk("<id>n2</id>"));
    pf.app.autosave.setWriter([](const Database& d, std::string* error) { return d.save(error); });
    pf.app.autosave.tick(pf.app, Clock::now());
    ASSERT_TRUE(pf.app.jobs.waitIdle(20s));
    EXPECT_TRUE(OnDisk("<id>n2</id>"));
    EXPECT_FALSE(pf.app.autosave.pending());
}

// Before loaded() (a first run whose wizard has not finished) nothing is written.
TEST(AutoSaveStart, NothingIsWrittenBeforeTheLibraryIsInUse)
{
    test::ProgramFolder pf("<file><options/><watch/><saves/></file>");
    pf.load();
    const std::string before = pf.readFile("db.xml");
    pf.app.gDBDoc.SetNodeElement(pf.app.gDBDoc.AppendDBItem(), "id", "x");
    const auto t0 = Clock::now();
    for (int s = 0; s <= 40; s += 2)
        pf.app.autosave.tick(pf.app, t0 + std::chrono::seconds(s));
    pf.app.autosave.writeNow(pf.app);
    ASSERT_TRUE(pf.app.jobs.waitIdle(20s));
    EXPECT_EQ(pf.readFile("db.xml"), before);
}

// An import puts its files into the library's folders, and a scan adds items for files
// already there: the library is written as soon as either ends, without the quiet
// seconds, so that a kill just after leaves no files without their items.
TEST(AutoSaveAtOnce, AnImportOrAScanThatAddedItemsIsWrittenAtOnce)
{
    test::ProgramFolder pf; // the shipped db.xml, with its media formats
    pf.load();
    pf.app.autosave.loaded(pf.app);
    auto Disk = [&] { return pf.readFile("db.xml"); };
    auto OnDisk = [&](const std::string& text) { return Disk().find(text) != std::string::npos; };
    ASSERT_TRUE(CreateMediaFolders(pf.app, (pf.dir / "library").string()));
    const std::filesystem::path zip = pf.dir / "in" / "Songs.zip";
    std::filesystem::create_directories(zip.parent_path());
    test::WriteZip(zip, {{"song.mp3", "zipped"}});
    const std::filesystem::path folder = pf.dir / "scanned";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "found.mp3") << "found";
    std::filesystem::create_directories(pf.dir / "empty");

    struct Case {
        const char* what;
        std::function<void()> run;
        const char* written; // on disk afterwards, no tick needed
    } cases[] = {
        {"archive import",
         [&] { StartArchiveImport(pf.app, zip.string(), ArchiveKind::Zip, false, {}); },
         "song.mp3"},
        {"scan", [&] { ScanFolder(pf.app, folder.string(), false, false, true, "", {}); },
         "found.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        ASSERT_TRUE(pf.app.jobs.waitIdle(20s));
        EXPECT_TRUE(OnDisk(c.written));
        EXPECT_FALSE(pf.app.autosave.pending());
    }
    // A scan that added nothing writes nothing.
    const std::string before = Disk();
    pf.app.options.gGroupZip = true; // a change that waits for the quiet seconds
    ScanFolder(pf.app, (pf.dir / "empty").string(), false, false, true, "", {});
    ASSERT_TRUE(pf.app.jobs.waitIdle(20s));
    EXPECT_EQ(Disk(), before);
}

} // namespace
} // namespace korvi
