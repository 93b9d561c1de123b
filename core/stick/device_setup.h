#pragma once
// Naming a memory stick as the device: what the device set-up dialog and the first-run
// wizard share. The device files are written only to a removable volume the user chose:
// never to the volume mounted at "/" (the system disk) nor into the program folder.

#include "core/library/jobs.h"
#include "core/stick/device.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvi {

struct AppState;

enum class DriveCheck {
    Ok,
    Missing,      // no volume is mounted there (any more)
    NotRemovable, // a fixed disk, the system disk or the program folder
    NotReady,     // removable, but its space cannot be read (no medium) in time
};

// Whether the volume mounted at `sDrive` may take the device files; any thread (touches
// no program state): only the chosen volume is looked at, through `prober`; run-log
// lines go to `notes`.
DriveCheck CheckDeviceDrive(std::shared_ptr<platform::VolumeSource> source,
                            platform::VolumeProber& prober, const std::filesystem::path& appDir,
                            const std::string& sDrive, std::vector<std::string>& notes);

// The first removable volume, in mount-point order, that is ready and has a folder
// "PSP" (any case) at its root: where the wizard looks for a stick that has no data
// file yet. nullopt when there is none. Any thread (touches no program state): each
// volume is looked at through `prober`; run-log lines go to `notes`.
std::optional<std::string> FindPSPFolderDrive(std::shared_ptr<platform::VolumeSource> source,
                                              platform::VolumeProber& prober,
                                              std::vector<std::string>& notes);
// FindPSPFolderDrive as a job, so that the window's thread never waits on a volume: the
// notes are logged and `found` gets the drive (nullopt when the look failed) on the
// window's thread; with `wanted` false by then, nothing of it is taken. 0 when the
// program is closing.
JobId StartFindPSPFolderDrive(AppState& app,
                              std::function<void(const std::optional<std::string>&)> found,
                              std::function<bool()> wanted = {});

// On the connected device: creates the data file when it is missing, then writes
// Data/PSPName and Data/FW, both trimmed. False (with `error`) when the device is gone
// or the file cannot be made or written.
bool WriteDeviceData(AppState& app, const std::string& sName, const std::string& sFirmware,
                     std::string* error = nullptr);

// The set-up of a stick as a job, so that the window's thread never waits on it: the
// check, the connecting look and the writes run on the stick's queue (every write of the
// data file goes through that queue); the result is taken on the window's thread.
struct DeviceSetupRequest {
    std::string drive; // the mount point chosen
    std::string name;
    std::string firmware;
    // Run on the worker before the data file is written, with the stick's mount point
    // (the wizard starts the stick's save cache); false, with `error`, stops the set-up.
    std::function<bool(const std::string& mountPoint, std::string* error)> first;
};
struct DeviceSetupResult {
    DriveCheck check = DriveCheck::Missing;
    // Written: the stick as ConnectPSP takes it, with the values written.
    std::optional<DeviceConnection> connection;
    std::string error;              // not written: why, for the run log (may be empty)
    std::vector<std::string> notes; // for the run log: volumes that gave no answer
};
// The job's run: checks the drive, looks at it, runs `first`, creates the data file when
// it is missing and writes Data/PSPName and Data/FW, both trimmed. Any thread.
DeviceSetupResult RunDeviceSetup(std::shared_ptr<platform::VolumeSource> source,
                                 platform::VolumeProber& prober,
                                 const std::filesystem::path& appDir,
                                 const DeviceSetupRequest& request);
// Queues the set-up on the chosen stick's queue. On the window's thread the notes and a
// failure are logged, a written stick is connected (ConnectPSP), then `done` runs; with
// `wanted` false by then (the window went), nothing of it is taken. 0 when the program
// is closing.
JobId StartDeviceSetup(AppState& app, DeviceSetupRequest request,
                       std::function<void(const DeviceSetupResult&)> done,
                       std::function<bool()> wanted = {});

} // namespace korvi
