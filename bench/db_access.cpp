// Load and save of a 50,000-item library, with and without its indexes, against
// pugixml's own load and save of the same file, both on plain malloc and with the
// program's own page policy (the node pages of a large document in huge pages,
// core/library/xml_pages.h); start-up's load; building the indexes; lookups in
// the library.
//
// Each load and save runs in a fresh child process, so both sides start from the same
// allocator state (a process that has already grown its heap page-faults less), and
// the child's peak memory is reported per item.

#include "core/app/app_life.h"
#include "core/library/app_state.h"
#include "core/library/database.h"
#include "core/library/options.h"
#include "core/library/xml_pages.h"
#include "support/temp_dir.h"

#include "bench/median.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

using korvi::bench::Median;

constexpr int kItems = 50000;

std::string makeLibrary(int items)
{
    std::mt19937 rng(1);
    std::ostringstream ss;
    ss << "<?xml version=\"1.0\"?><file><options><bfirsttime>0</bfirsttime>"
          "<bdebuglog>0</bdebuglog></options><watch/>"
          "<musicsupport><format>mp3</format></musicsupport><saves/>";
    for (int i = 0; i < items; ++i) {
        ss << "<dbitem><id>mu_Song" << i
           << "abcde01234xyzxyzxyzxy</id><type>5</type><format>mp3</format>"
           << "<name>Song number " << i << "</name><artist>Artist " << rng() % 2000
           << "</artist><album>Album " << rng() % 5000 << "</album><musicgenre>Rock</musicgenre>"
           << "<path>/home/user/Music/Artist/Album/Song number " << i << ".mp3</path><size>"
           << 3000000 + rng() % 5000000 << "</size></dbitem>";
    }
    ss << "</file>";
    return ss.str();
}

const std::string& library()
{
    static const std::string text = makeLibrary(kItems);
    return text;
}

// A program folder holding the library as db.xml, made before any timing starts.
const korvi::test::TempDir& folder()
{
    static const korvi::test::TempDir dir;
    static const bool written = (dir.write("db.xml", library()), true);
    (void)written;
    return dir;
}
const auto& kWarm = folder();

// Runs `work` in a child process; false when it failed. `peakKB` is the child's peak
// resident memory.
bool inChild(const std::function<bool()>& work, long& peakKB)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return false;
    peakKB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peak of an empty child, taken off each figure so only the work's memory counts.
long baseKB()
{
    static const long base = [] {
        long kb = 0;
        inChild([] { return true; }, kb);
        return kb;
    }();
    return base;
}

bool fsyncFile(const std::filesystem::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The load-and-save cases, each in its own child process, run one after the other in
// every iteration so that a change in the machine's load touches all of them alike. The
// counters are medians: the time of each case and its ratio to each floor's, and its
// peak memory per item and ratio to each floor's (`_ratio` and `_memory_ratio` against
// raw, `_ratio_pages` and `_memory_ratio_pages` against raw_pages).
//   raw       pugixml: load_file, save_file (raw format), fsync, on plain malloc
//   raw_pages the same with the program's page policy for the load
//   plain     the database: load, atomic save
//   indexed   the same once the id and path indexes exist (built by a first lookup of
//             each, as the program's first queries would)
//   startup   start-up's own work before the windows: load, options, watch folders,
//             formats, and the id index
void BM_LoadAndSave(benchmark::State& state)
{
    const auto in = folder() / "db.xml", rawOut = folder() / "raw-out.xml",
               dbOut = folder() / "db-out.xml";
    struct Case {
        const char* name;
        std::function<bool()> work;
        std::vector<double> ms, peakKB;
    };
    std::vector<Case> cases;
    cases.push_back({"raw",
                     [&] {
                         pugi::xml_document doc;
                         return doc.load_file(in.c_str()) &&
                                doc.save_file(rawOut.c_str(), "", pugi::format_raw) &&
                                fsyncFile(rawOut);
                     },
                     {},
                     {}});
    cases.push_back({"raw_pages",
                     [&] {
                         pugi::xml_document doc;
                         {
                             const korvi::XmlPageScope pages;
                             if (!doc.load_file(in.c_str()))
                                 return false;
                         }
                         return doc.save_file(rawOut.c_str(), "", pugi::format_raw) &&
                                fsyncFile(rawOut);
                     },
                     {},
                     {}});
    cases.push_back({"plain",
                     [&] {
                         korvi::Database db;
                         return db.load(in).ok && db.saveAs(dbOut);
                     },
                     {},
                     {}});
    cases.push_back({"indexed",
                     [&] {
                         korvi::Database db;
                         return db.load(in).ok && !db.GetDBItemNode("mu_none") &&
                                !db.FindDBItemByPath("/none") && db.saveAs(dbOut);
                     },
                     {},
                     {}});
    cases.push_back({"startup",
                     [&] {
                         korvi::AppState app;
                         app.appDir = folder().path();
                         app.gDBPath = app.appDir / "db.xml";
                         if (!korvi::LoadDB(app))
                             return false;
                         korvi::LoadOptions(app);
                         korvi::LoadWatchFolders(app);
                         korvi::LoadSupportedFileTypes(app);
                         return !app.gDBDoc.GetDBItemNode("mu_none");
                     },
                     {},
                     {}});
    for (auto _ : state) {
        double total = 0;
        for (Case& c : cases) {
            long peak = 0;
            const auto start = std::chrono::steady_clock::now();
            if (!inChild(c.work, peak)) {
                state.SkipWithError((std::string(c.name) + " failed").c_str());
                return;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            c.ms.push_back(ms);
            c.peakKB.push_back(static_cast<double>(peak - baseKB()));
            total += ms;
        }
        state.SetIterationTime(total / 1000.0);
    }
    const double rawMs = Median(cases[0].ms), rawKB = Median(cases[0].peakKB);
    const double pagesMs = Median(cases[1].ms), pagesKB = Median(cases[1].peakKB);
    for (const Case& c : cases) {
        const std::string n = c.name;
        state.counters[n + "_ms"] = Median(c.ms);
        state.counters[n + "_peak_B_per_item"] = Median(c.peakKB) * 1024.0 / kItems;
        if (n.rfind("raw", 0) != 0) {
            state.counters[n + "_ratio"] = Median(c.ms) / rawMs;
            state.counters[n + "_memory_ratio"] = Median(c.peakKB) / rawKB;
            state.counters[n + "_ratio_pages"] = Median(c.ms) / pagesMs;
            state.counters[n + "_memory_ratio_pages"] = Median(c.peakKB) / pagesKB;
        }
    }
}
BENCHMARK(BM_LoadAndSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

// Building the id and path indexes of a loaded library, in this process.
void BM_BuildIndexes(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<korvi::Database>();
        db->loadString(library());
        state.ResumeTiming();
        benchmark::DoNotOptimize(db->GetDBItemNode("mu_none"));
        benchmark::DoNotOptimize(db->FindDBItemByPath("/none"));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildIndexes)->Unit(benchmark::kMillisecond);

void BM_LookupById(benchmark::State& state)
{
    korvi::Database db;
    db.loadString(library());
    std::vector<std::string> ids;
    for (int i = 0; i < 10000; ++i)
        ids.push_back("mu_Song" + std::to_string(i * 5) + "abcde01234xyzxyzxyzxy");
    for (auto _ : state) {
        for (const std::string& id : ids)
            benchmark::DoNotOptimize(db.GetDBItemNode(id));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(ids.size()));
}
BENCHMARK(BM_LookupById)->Unit(benchmark::kMillisecond);

void BM_DistinctArtists(benchmark::State& state)
{
    korvi::Database db;
    db.loadString(library());
    int flip = 0;
    for (auto _ : state) {
        // A change to the field makes the next list rebuild.
        db.SetDBItemElement("mu_Song0abcde01234xyzxyzxyzxy", "artist", (flip++ & 1) ? "A" : "B");
        benchmark::DoNotOptimize(db.GetDistinctElementNodes(5, "artist").size());
    }
}
BENCHMARK(BM_DistinctArtists)->Unit(benchmark::kMillisecond);

} // namespace
