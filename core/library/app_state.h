#pragma once
// The program-wide state: one object that owns what every part of the program shares.
// Each test builds its own, with its own program folder and Host.

#include "core/library/autosave.h"
#include "core/library/database.h"
#include "core/library/host.h"
#include "core/library/jobs.h"
#include "core/library/run_log.h"
#include "platform/instance_lock.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korvi {

namespace platform {
class VolumeSource;
class VolumeProber;
} // namespace platform

// The shared style the windows apply to their controls; -1 keeps a control's colour.
struct Style {
    std::string FontName;
    std::int32_t BackColor1 = -1;
    std::int32_t BackColor2 = -1;
};

// The option values read from db.xml at start and written back at shut-down.
struct Options {
    bool gFirstTime = false;
    bool gGroupZip = false;
    bool gAutoGroup = false;
    bool gScanOnAppStart = false;
    bool gAddHiddenFiles = false;
    std::int16_t gVidThumbMode = 0;
    bool gUse280VidFolder = false;
    std::string gDefaultDBPath;

    bool operator==(const Options&) const = default;
};

struct WatchFolder {
    std::string sPath;
    std::int16_t iMusic = 0;
    std::int16_t iPhoto = 0;
    std::int16_t iVideo = 0;
};

// A volume's space as it was last read.
struct StickSpace {
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
};

// What is known of the memory stick while it is connected.
struct DeviceState {
    bool gPSPConnected = false;
    std::string gPSPDrive;     // mount point of the connected volume
    std::string gDataFilePath; // the device data file, as it is spelled on the volume
    std::string gPSPName;
    std::string gPSPFirmware;
    // Identity of the connected volume (device number), so removal can be told
    // from an empty mount folder left behind.
    std::uint64_t volumeDevice = 0;
    // The stick's space as last read, by the device poll or by a read asked for after a
    // command changed it (core/stick/device_poll.h); nullopt when it could not be read. What
    // the window shows of the space comes from here, so it never looks at the stick.
    std::optional<StickSpace> space;
    // The transfer to the stick under way (0: none); its job on the stick's queue.
    std::uint64_t transferJob = 0;
    // A poll's look at the connected stick ran over its time limit while the stick's own
    // queue was at work, and nothing was logged for it (see ApplyDeviceProbe).
    bool slowLookUnlogged = false;
};

struct AppState {
    // The program folder (AppPath without the trailing separator).
    std::filesystem::path appDir;
    Host* host = nullptr;

    std::filesystem::path gDBPath;
    Database gDBDoc;
    bool dbLoaded = false;
    // Held from start-up to the end of shut-down: one running copy per program folder.
    platform::InstanceLock instanceLock;

    RunLog log;
    bool gDebugLog = false;
    Style gStyle;
    Options options;

    std::vector<std::string> gMusicFormats;
    std::vector<std::string> gVideoFormats;
    std::vector<std::string> gPhotoFormats;

    std::vector<WatchFolder> gWatchFolders;
    bool gNoWatchFolders = true;
    std::int16_t gScanDelay = 0;
    // A watch-folder scan is running (RunBackScan's own guard).
    bool gScanning = false;

    DeviceState device;
    // Where mounted volumes come from; the real mount table unless a test sets its own.
    std::shared_ptr<platform::VolumeSource> volumes;
    // Looks at volumes with a time limit; made on first use unless a test sets its own.
    std::shared_ptr<platform::VolumeProber> volumeProber;

    // Seeded once; tests may reseed for repeatable ids.
    std::mt19937 rng{std::random_device{}()};

    // Ready once the start's clean-up of the library's folders has ended (empty when
    // none runs); jobs that write into those folders wait for it (library_cleanup.h).
    std::shared_future<void> libraryCleaned;

    // Set when shut-down has begun: a nested CloseApp returns at once.
    bool closing = false;

    // Writes db.xml a few seconds after the library changed (core/library/autosave.h).
    AutoSave autosave;

    // Runs every piece of work that may wait on a stick or the disk (core/library/jobs.h). Last,
    // so that it shuts down first: no apply reaches a half-destroyed state.
    JobRunner jobs;

    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    Host& ui() { return *host; }
};

// Writes one run-log line (category upper-cased, message cleaned) while the log is on.
void WriteLog(AppState& app, const std::string& sMessage, const std::string& sCategory);

} // namespace korvi
