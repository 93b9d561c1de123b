// Start-up of the program with a 50,000-item library, from the process start to the
// first idle turn of the event loop after the main window's first paint, then closing
// with the save, against pugixml's load of the same db.xml.
//
// Every run is a fresh process of this program (exec'd, so both sides pay the same
// loading and linking): "--window DIR" runs the program's own start-up on the program
// folder DIR offscreen and closes as the close box would once the window has painted
// and the event loop has nothing left to do; "--pugixml FILE" loads FILE with pugixml on
// plain malloc, "--pugixml-pages FILE" with the program's own page policy (the node
// pages of a large document in huge pages made present at once, core/library/xml_pages.h);
// "--nothing" ends at once, the cost of starting this process at all; "--folder DIR [N]"
// writes a program folder of N (50,000) items into DIR, also for a profiler. The runs are
// interleaved, one of each per iteration, and the counters are their medians. Each
// figure against pugixml comes twice: against the floor on plain malloc, and (`_pages`)
// against the floor with the program's page policy.
//   window_ms / pugixml_ms    the whole-process times, and their ratio `ratio`;
//   *_cpu_ms, cpu_ratio       the same in processor time (user and system), which a
//                             busy machine disturbs less than the elapsed time;
//   library_ms, library_ratio the library's share of the start (the window's time less
//                             its time with an empty library) against pugixml's load
//                             (its time less that of the empty process);
//   *_peak_MB                 the peak resident memory of each process;
//   library_MB                the memory the library costs the window (its peak less
//                             the peak with an empty library), against the document's
//                             (pugixml's peak less that of the empty process):
//                             `memory_ratio`.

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
                             &qapp, [&app] { korvi::CloseApp(app, true); }, Qt::QueuedConnection);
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

void BM_StartUp(benchmark::State& state)
{
    static const ProgramFolder full(kItems), empty(0);
    const std::string db = (full.dir / "db.xml").string();
    struct Series {
        std::vector<double> ms, cpuMs, peakMB;
        void add(const Run& r)
        {
            ms.push_back(r.ms);
            cpuMs.push_back(r.cpuMs);
            peakMB.push_back(r.peakMB);
        }
    } window, emptyWindow, pugixml, pages, nothing;
    for (auto _ : state) {
        Run w, e, p, pp, n;
        const bool ok = spawnSelf({"--pugixml", db}, p) &&
                        spawnSelf({"--window", full.dir.path().string()}, w) &&
                        spawnSelf({"--pugixml-pages", db}, pp) && spawnSelf({"--nothing"}, n) &&
                        spawnSelf({"--window", empty.dir.path().string()}, e);
        if (!ok) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(w.ms / 1000.0);
        window.add(w);
        emptyWindow.add(e);
        pugixml.add(p);
        pages.add(pp);
        nothing.add(n);
    }
    state.counters["window_ms"] = Median(window.ms);
    state.counters["empty_window_ms"] = Median(emptyWindow.ms);
    state.counters["process_ms"] = Median(nothing.ms);
    state.counters["window_cpu_ms"] = Median(window.cpuMs);
    state.counters["window_peak_MB"] = Median(window.peakMB);
    const double libraryMs = Median(window.ms) - Median(emptyWindow.ms);
    const double library = Median(window.peakMB) - Median(emptyWindow.peakMB);
    state.counters["library_ms"] = libraryMs;
    state.counters["library_MB"] = library;
    for (const auto& [floor, suffix] : {std::pair{&pugixml, ""}, std::pair{&pages, "_pages"}}) {
        const std::string s = suffix;
        const std::string name = s.empty() ? "pugixml" : "pugixml_pages";
        state.counters[name + "_ms"] = Median(floor->ms);
        state.counters["ratio" + s] = Median(window.ms) / Median(floor->ms);
        state.counters[name + "_cpu_ms"] = Median(floor->cpuMs);
        state.counters["cpu_ratio" + s] = Median(window.cpuMs) / Median(floor->cpuMs);
        state.counters["library_ratio" + s] = libraryMs / (Median(floor->ms) - Median(nothing.ms));
        state.counters[name + "_peak_MB"] = Median(floor->peakMB);
        const double document = Median(floor->peakMB) - Median(nothing.peakMB);
        state.counters["document" + s + "_MB"] = document;
        state.counters["memory_ratio" + s] = library / document;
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
    if (argc >= 3 && std::strcmp(argv[1], "--pugixml-pages") == 0)
        return runPugixml(argv[2], true);
    if (argc >= 3 && std::strcmp(argv[1], "--folder") == 0) {
        writeProgramFolder(argv[2], argc >= 4 ? std::atoi(argv[3]) : kItems);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv, argv[2]);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
