// Load and save of a 50,000-item library against pugixml's own load and save of the
// same file, start-up against pugixml's load alone, and lookups in the library.
//
// Each load and save runs in a fresh child process, so both sides start from the same
// allocator state (a process that has already grown its heap page-faults less), and
// the child's peak memory is reported per item.

#include "core/app_life.h"
#include "core/app_state.h"
#include "core/database.h"
#include "core/options.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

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

void report(benchmark::State& state, long peakKB)
{
    state.counters["peak_B_per_item"] = static_cast<double>(peakKB - baseKB()) * 1024.0 / kItems;
}

bool fsyncFile(const std::filesystem::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

void BM_PugixmlLoadAndSave(benchmark::State& state)
{
    const auto in = folder() / "db.xml", out = folder() / "raw-out.xml";
    long peak = 0;
    for (auto _ : state) {
        bool ok = inChild(
            [&] {
                pugi::xml_document doc;
                return doc.load_file(in.c_str()) &&
                       doc.save_file(out.c_str(), "", pugi::format_raw) && fsyncFile(out);
            },
            peak);
        if (!ok)
            state.SkipWithError("pugixml failed");
    }
    report(state, peak);
}
BENCHMARK(BM_PugixmlLoadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DatabaseLoadAndSave(benchmark::State& state)
{
    const auto in = folder() / "db.xml", out = folder() / "db-out.xml";
    long peak = 0;
    for (auto _ : state) {
        bool ok = inChild(
            [&] {
                korvi::Database db;
                // The first lookup builds the id index, as start-up's first query would.
                return db.load(in).ok && !db.GetDBItemNode("mu_none") && db.saveAs(out);
            },
            peak);
        if (!ok)
            state.SkipWithError("the database failed");
    }
    report(state, peak);
}
BENCHMARK(BM_DatabaseLoadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PugixmlLoad(benchmark::State& state)
{
    const auto in = folder() / "db.xml";
    long peak = 0;
    for (auto _ : state) {
        bool ok = inChild(
            [&] {
                pugi::xml_document doc;
                return static_cast<bool>(doc.load_file(in.c_str()));
            },
            peak);
        if (!ok)
            state.SkipWithError("pugixml failed");
    }
    report(state, peak);
}
BENCHMARK(BM_PugixmlLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up's own work before the windows take over: the load, the options, watch
// folders and formats, and the index the first lookup builds.
void BM_StartUpLoad(benchmark::State& state)
{
    long peak = 0;
    for (auto _ : state) {
        bool ok = inChild(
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
            peak);
        if (!ok)
            state.SkipWithError("start-up failed");
    }
    report(state, peak);
}
BENCHMARK(BM_StartUpLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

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
