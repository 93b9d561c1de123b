// Start-up of the program with a 50,000-item library, from the process start to the
// first idle turn of the event loop after the main window's first paint, against
// pugixml's load of the same db.xml.
//
// Every run is a fresh process of this program (exec'd, so both sides pay the same
// loading and linking): "--window DIR [POLICY]" runs the program's own start-up on the
// program folder DIR offscreen and, once the window has painted and the event loop has
// nothing left to do, closes without saving (a save is no part of the start, and the
// floor has none); "--pugixml-pages FILE POLICY" loads FILE with pugixml under the
// program's page policy (core/library/xml_pages.h); "--pugixml FILE" on plain malloc;
// "--nothing" ends at once, the cost of starting this process at all; "--folder DIR [N]"
// writes a program folder of N (50,000) items into DIR, also for a profiler.
//
// The two ways the program can have a large document's pages are measured side by side,
// each for the window and for its floor: `onfault` (huge pages that fault in as they are
// first written, the program's own) and `prefault` (huge pages made present in one call
// per block). Each
// round runs every case once, starting one place later than the round before, and the
// counters are medians. Per policy (suffix `_prefault`, `_onfault`):
//   window_ms, pugixml_ms        the whole-process times;
//   library_ms, document_ms,     the library's share of the start (the window's time less
//   library_ratio                its time with an empty library) against pugixml's load
//                                (its time less that of the empty process), and their ratio;
//   library_cpu_ms, ...          the same in processor time (user and system), which a
//                                busy machine disturbs less than the elapsed time;
//   library_MB, document_MB,     the memory the library costs the window (its peak less
//   memory_ratio                 the peak with an empty library) against the document's.
// `pugixml_malloc_ms` is pugixml's load on plain malloc, for reference.

#include "core/app/app_life.h"
#include "core/library/app_state.h"
#include "core/library/xml_pages.h"
#include "support/temp_dir.h"
#include "ui/dialogs/qt_host.h"
#include "ui/main_window/frm_main.h"

#include "bench/bench_library.h"
#include "bench/median.h"
#include <QAbstractEventDispatcher>
#include <QApplication>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using korvi::bench::Median;

namespace fs = std::filesystem;

constexpr int kItems = 50000;

std::string makeLibrary(int items)
{
    return korvi::bench::MakeBenchLibrary(
        items, "<?xml version=\"1.0\"?><file><options><bfirsttime>0</bfirsttime>"
               "<bscanonappstart>0</bscanonappstart><bdebuglog>0</bdebuglog></options><watch/>"
               "<musicsupport><format>mp3</format></musicsupport><photosupport><format>jpg</format>"
               "</photosupport><videosupport><format>mp4</format></videosupport><saves/>");
}

struct Run {
    double ms = 0;
    double cpuMs = 0; // user and system time: less at the mercy of the machine's load
    double peakMB = 0;
};

// Runs this program with `args`; false when it failed.
bool spawnSelf(const std::vector<std::string>& args, Run& run)
{
    std::vector<char*> argv;
    static std::string self = fs::read_symlink("/proc/self/exe").string();
    argv.push_back(self.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return false;
    run.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program folder: db.xml and the shipped text/ and UI/ folders.
void writeProgramFolder(const fs::path& dir, int items)
{
    fs::create_directories(dir);
    std::ofstream(dir / "db.xml", std::ios::binary) << makeLibrary(items);
    const fs::path resources = KORVI_RESOURCES_DIR;
    for (const char* sub : {"text", "UI"})
        fs::copy(resources / sub, dir / sub,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Written by a run of this program: a child's peak memory counts from the memory its
// parent had when it started, so the parent never holds the library itself.
struct ProgramFolder {
    explicit ProgramFolder(int items);
    korvi::test::TempDir dir;
};

// --window DIR: the program's own start-up (as its main does), closed at the first
// idle turn after the main window's first paint.
int runWindow(int argc, char** argv, const fs::path& dir)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvi"));
    QApplication::setQuitOnLastWindowClosed(false);
    korvi::AppState app;
    app.appDir = dir;
    korvi::QtHost host;
    app.host = &host;
    host.bindStyle(app.gStyle);
    host.setMainWindowFactory([&app, &host] { return new korvi::frmMain(app, host); });

    struct FirstPaint : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            painted = painted || e->type() == QEvent::Paint;
            return false;
        }
    } paint;
    qapp.installEventFilter(&paint);
    bool closing = false;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [&] {
                         if (!paint.painted || closing)
                             return;
                         closing = true;
                         QMetaObject::invokeMethod(
                             &qapp, [&app] { korvi::CloseApp(app, false); }, Qt::QueuedConnection);
                     });
    if (!korvi::StartApp(app))
        return 1;
    return QApplication::exec();
}

int runPugixml(const char* file, bool pages)
{
    pugi::xml_document doc;
    const korvi::XmlPageScope scope(pages);
    return doc.load_file(file) ? 0 : 1;
}

ProgramFolder::ProgramFolder(int items)
{
    Run run;
    if (!spawnSelf({"--folder", dir.path().string(), std::to_string(items)}, run))
        std::abort();
}

// The program's two ways of having a large document's pages, with their names in the
// counters and on the command line of a run.
// The program's own comes first.
constexpr std::pair<korvi::XmlPagePolicy, const char*> kPolicies[] = {
    {korvi::XmlPagePolicy::HugeOnFault, "onfault"},
    {korvi::XmlPagePolicy::HugePrefault, "prefault"},
};

void setPolicy(const char* name)
{
    for (const auto& [policy, n] : kPolicies)
        if (std::strcmp(name, n) == 0)
            korvi::SetXmlPagePolicy(policy);
}

void BM_StartUp(benchmark::State& state)
{
    static const ProgramFolder full(kItems), empty(0);
    const std::string db = (full.dir / "db.xml").string();
    struct Series {
        explicit Series(std::vector<std::string> a = {}) : args(std::move(a)) {}
        std::vector<std::string> args;
        std::vector<double> ms, cpuMs, peakMB;
        double ms50() const { return Median(ms); }
        double cpu50() const { return Median(cpuMs); }
        double peak50() const { return Median(peakMB); }
    };
    // Per page policy: the window and pugixml's load with that policy.
    struct PerPolicy {
        Series window, pugixml;
    };
    std::vector<PerPolicy> policies;
    std::vector<Series*> all;
    for (const auto& [policy, name] : kPolicies) {
        PerPolicy& p = policies.emplace_back();
        p.window.args = {"--window", full.dir.path().string(), name};
        p.pugixml.args = {"--pugixml-pages", db, name};
    }
    Series plain({"--pugixml", db}), nothing({"--nothing"}),
        emptyWindow({"--window", empty.dir.path().string()});
    for (PerPolicy& p : policies) {
        all.push_back(&p.window);
        all.push_back(&p.pugixml);
    }
    for (Series* s : {&plain, &nothing, &emptyWindow})
        all.push_back(s);
    std::size_t round = 0;
    for (auto _ : state) {
        // Every run starts one place later in each round: a run that follows another
        // finds the memory that one let go of, so no run always follows the same one.
        double windowMs = 0;
        for (std::size_t k = 0; k < all.size(); ++k) {
            Series& s = *all[(round + k) % all.size()];
            Run r;
            if (!spawnSelf(s.args, r)) {
                state.SkipWithError("a run failed");
                return;
            }
            s.ms.push_back(r.ms);
            s.cpuMs.push_back(r.cpuMs);
            s.peakMB.push_back(r.peakMB);
            if (&s == &policies.front().window)
                windowMs = r.ms;
        }
        state.SetIterationTime(windowMs / 1000.0);
        ++round;
    }
    state.counters["empty_window_ms"] = emptyWindow.ms50();
    state.counters["process_ms"] = nothing.ms50();
    state.counters["pugixml_malloc_ms"] = plain.ms50();
    state.counters["pugixml_malloc_cpu_ms"] = plain.cpu50();
    for (std::size_t i = 0; i < policies.size(); ++i) {
        const PerPolicy& p = policies[i];
        const std::string s = std::string("_") + kPolicies[i].second;
        const double library = p.window.ms50() - emptyWindow.ms50();
        const double document = p.pugixml.ms50() - nothing.ms50();
        const double libraryCpu = p.window.cpu50() - emptyWindow.cpu50();
        const double documentCpu = p.pugixml.cpu50() - nothing.cpu50();
        const double libraryMB = p.window.peak50() - emptyWindow.peak50();
        const double documentMB = p.pugixml.peak50() - nothing.peak50();
        state.counters["window_ms" + s] = p.window.ms50();
        state.counters["window_cpu_ms" + s] = p.window.cpu50();
        state.counters["pugixml_ms" + s] = p.pugixml.ms50();
        state.counters["pugixml_cpu_ms" + s] = p.pugixml.cpu50();
        state.counters["library_ms" + s] = library;
        state.counters["document_ms" + s] = document;
        state.counters["library_ratio" + s] = library / document;
        state.counters["library_cpu_ms" + s] = libraryCpu;
        state.counters["document_cpu_ms" + s] = documentCpu;
        state.counters["library_cpu_ratio" + s] = libraryCpu / documentCpu;
        state.counters["library_MB" + s] = libraryMB;
        state.counters["document_MB" + s] = documentMB;
        state.counters["memory_ratio" + s] = libraryMB / documentMB;
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--nothing") == 0)
        return 0;
    if (argc >= 3 && std::strcmp(argv[1], "--pugixml") == 0)
        return runPugixml(argv[2], false);
    if (argc >= 4 && std::strcmp(argv[1], "--pugixml-pages") == 0) {
        setPolicy(argv[3]);
        return runPugixml(argv[2], true);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--folder") == 0) {
        writeProgramFolder(argv[2], argc >= 4 ? std::atoi(argv[3]) : kItems);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--window") == 0) {
        if (argc >= 4)
            setPolicy(argv[3]);
        return runWindow(argc, argv, argv[2]);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
