#pragma once
// A library folder and a connected fake stick with a save-data folder, for the tests of
// the save commands and of the save-data manager, and a way to compare folder trees
// byte for byte.

#include "save_folders.h"
#include "saves/save_cache.h"

#include "core/library/jobs.h"
#include "core/stick/device.h"
#include "support/volumes_fake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvi::test {

inline const char* const kFixtureSaves[] = {"UCES00995_DATA00", "ULJM05681MAIN00",
                                            "ULUS10450STORE.000"};

struct SaveStick {
    // The stick's volume folder lies under `volumesDir` (the program folder's "volumes"
    // when empty) and reports the space of `spec`.
    explicit SaveStick(AppState& app, const std::filesystem::path& programDir,
                       const FakeVolumeSpec& spec = {},
                       const std::filesystem::path& volumesDir = {})
    {
        namespace fs = std::filesystem;
        library = programDir / "library";
        saves = library / "Saves";
        fs::create_directories(saves);
        app.options.gDefaultDBPath = library.string();
        fake = std::make_shared<FakeVolumeSource>(volumesDir.empty() ? programDir / "volumes"
                                                                     : volumesDir);
        app.volumes = fake;
        stick = fake->mount("stick", spec);
        WriteBytes(fs::path(stick) / kDataFileName, {});
        connected = ConnectPSP(app, stick);
        saveData = fs::path(stick) / "PSP" / "SAVEDATA";
        fs::create_directories(saveData);
        WriteBytes(fs::path(stick) / kSaveCacheName, B(kEmptySaveCache));
    }

    // The fixture saves copied onto the stick.
    void putFixtureSaves() const
    {
        for (const char* name : kFixtureSaves)
            CopyWritable(FixtureSaveData() / name, saveData / name);
    }

    std::filesystem::path library, saves, saveData;
    std::string stick;
    std::shared_ptr<FakeVolumeSource> fake;
    bool connected = false;
};

// Runs a job on `queue` of the program's runner as the windows do and waits until its
// result has been applied on this thread.
template <class Result, class Run, class Apply>
void RunJob(AppState& app, const std::string& queue, Run run, Apply apply)
{
    EXPECT_NE(app.jobs.submitFor<Result>(queue, std::move(run), std::move(apply)), 0u);
    EXPECT_TRUE(app.jobs.waitIdle(std::chrono::seconds(20)));
}

// The stick's list as the save-data manager takes it: `read` (ReadPSPSaves or
// ReadPSPSavesAfter with the stick) runs as a job on the stick's queue, and its result is
// taken in by the apply. False when the stick was not there.
template <class Read>
bool TakeStickSaves(AppState& app, SaveCache& cache, std::vector<SaveGame>& games, Read read)
{
    const StickRef stick = StickRefOf(app);
    bool taken = false;
    RunJob<std::shared_ptr<StickSaves>>(
        app, JobRunner::StickQueue(stick.drive),
        [stick, read](JobContext&) { return std::make_shared<StickSaves>(read(stick)); },
        [&](std::shared_ptr<StickSaves> r) { taken = TakePSPSaves(app, *r, cache, games); });
    return taken;
}
inline bool LoadStickSaves(AppState& app, SaveCache& cache, std::vector<SaveGame>& games,
                           bool bSkipCacheCheck = false)
{
    return TakeStickSaves(app, cache, games, [bSkipCacheCheck](const StickRef& stick) {
        return ReadPSPSaves(stick, bSkipCacheCheck);
    });
}

// Every file below `root` by its path relative to `root`, with its bytes.
inline std::map<std::string, std::string> TreeContent(const std::filesystem::path& root)
{
    std::map<std::string, std::string> out;
    if (!std::filesystem::is_directory(root))
        return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            out[e.path().lexically_relative(root).string()] = ReadWholeFile(e.path());
    }
    return out;
}

} // namespace korvi::test
