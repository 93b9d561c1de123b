#pragma once
// Device detection and the device data file.
//
// The memory stick is a removable volume (platform/volumes.h) whose root holds the data
// file KorviDataFile.korvi; the drive is named by the volume's mount point
// ("/media/user/STICK"), and device paths below it are resolved without regard to case
// (platform/device_path.h). The device state lives in AppState::device; volumes come
// from AppState::volumes (the real mount table when it is null).
//
// Every look at a volume itself (its space, its root folder, the data file) goes
// through the program's VolumeProber (platform/volumes_probe.h), so that a hung mount
// costs at most its time limit: a volume that does not answer in time is passed over
// as one that cannot be read.
//
// The main window's one-second poll runs the looks off the GUI thread
// (core/stick/device_poll.h) and hands the result back.
//
// Writers on the stick (transfer, save-data manager, set-up dialog) reach it through
// `ResolvePSPPath` / `WritePSPValue` / `CreatePSPDataFile`, which refuse when the mount
// table no longer shows the connected volume, so that a mount folder left behind never
// receives the stick's files.

#include "core/library/app_state.h"
#include "platform/volumes.h"
#include "platform/volumes_probe.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi {

// The device data file at the root of the stick, in the spelling new files get.
inline constexpr const char* kDataFileName = "KorviDataFile.korvi";

// Status codes of ReadRegValue and WriteRegValue.
inline constexpr int kRegOk = 0;
inline constexpr int kRegBadType = 1; // the value type is not "S"
inline constexpr int kRegFailed = 2;  // the file could not be read or written
inline constexpr int kRegBadName = 3; // the section or key cannot stand in an INI file
inline constexpr int kRegNoFile = 99; // the file does not exist: nothing read or written

// How long one look at a volume may take before it is passed over.
inline constexpr std::chrono::milliseconds kVolumeAnswerLimit{500};

// The volume source of the program: `app.volumes`, made from the real mount table on
// first use when it is null.
platform::VolumeSource& GetVolumeSource(AppState& app);
// The prober of the program: `app.volumeProber`, made on first use with
// kVolumeAnswerLimit when it is null.
platform::VolumeProber& GetVolumeProber(AppState& app);

// The run-log line for a look at the volume at `mountPoint` that gave no answer; empty
// for one that did and for a volume already known to be hanging (Busy), so that a hung
// volume is logged once, not every second.
std::string NoAnswerNote(const std::string& mountPoint, platform::VolumeProber::Status status,
                         const std::string& error);
// The same for a prober's answer; also empty for a volume that ran over before and has
// not answered in time since: it was logged then, and a volume kept busy by another
// program is logged once, not at every look.
template <class T>
std::string NoAnswerNote(const std::string& mountPoint, const platform::VolumeProber::Answer<T>& a)
{
    return a.overdueBefore ? std::string() : NoAnswerNote(mountPoint, a.status, a.error);
}

// The data file on the volume at `sDrive` as it is spelled there (matched without
// regard to case); nullopt when the volume's root holds no file of the name.
std::optional<std::string> FindDataFile(const std::string& sDrive);

// A stick as ConnectPSP takes it: the volume, the data file as spelled there (or
// "<mount point>/KorviDataFile.korvi" while there is none), and the name and firmware
// from Data/PSPName and Data/FW (default "PSP" each).
struct DeviceConnection {
    platform::Volume volume;
    bool hasDataFile = false;
    std::string dataFilePath;
    std::string name;
    std::string firmware;
};

enum class DevicePoll { None, Connected, Disconnected };

// What one step of the device poll starts from: the device state it is meant for.
struct DevicePollStart {
    bool connected = false;
    std::string drive;
    std::uint64_t volumeDevice = 0;
    bool operator==(const DevicePollStart&) const = default;
};
DevicePollStart DevicePollStartOf(const AppState& app);

// What one step of the device poll found.
struct DevicePollResult {
    DevicePollStart start;
    bool gone = false; // connected at the start: the volume is gone or replaced, or its
                       // data file is; a volume that gave no answer is not gone
    std::optional<DeviceConnection> found; // not connected at the start: the stick to take
    std::vector<std::string> notes;        // for the run log: volumes that gave no answer
    // Connected at the start and the volume answered: it as looked at, with its space.
    std::optional<platform::Volume> connectedVolume;
    // Connected at the start and still mounted: how the look at it went.
    std::optional<platform::VolumeProber::Status> connectedLook;
    // The connected stick's own queue had work when the step started (a transfer).
    bool stickBusy = false;
};

// The looks of one poll step: while connected, whether the connected volume is gone;
// while not, the first removable volume, in mount-point order, that is ready and holds
// the data file. Touches no program state, so it may run on any thread.
DevicePollResult ProbeDevice(std::shared_ptr<platform::VolumeSource> source,
                             platform::VolumeProber& prober, const DevicePollStart& start);

// Takes a poll step's result into the state: logs its notes, then DisconnectPSP when
// the connected volume is gone (Disconnected), ConnectPSP with the stick found
// (Connected), or takes the space of the connected volume (TakeStickSpace; None). A
// result made for another state than the present one (the state moved on meanwhile)
// changes nothing (None). A connected stick that is busy with its own queue (at the
// step's start or now) answers slowly without being hung: its look running over the time
// limit is not logged then; should the look still be running once the queue is idle, the
// stick did stop answering, and that is logged once.
DevicePoll ApplyDeviceProbe(AppState& app, const DevicePollResult& r);
// Takes the space read by a step made for the present state into `app.device.space`
// (nullopt when the volume answered that it cannot be read); a volume that gave no
// answer leaves the space as it was. True when the space was taken.
bool TakeStickSpace(AppState& app, const DevicePollResult& r);

// ProbeDevice's look while no stick is connected: the first removable volume, in
// mount-point order, that is ready and holds the data file, looked at through `prober`;
// nullopt when there is none. A volume that fails while it is examined, or does not
// answer in time, is skipped (a line for the run log in `notes`). What interrupted work
// left on the stick found is put right before it is given back. Any thread.
std::optional<DeviceConnection> FindPSPDrive(std::shared_ptr<platform::VolumeSource> source,
                                             platform::VolumeProber& prober,
                                             std::vector<std::string>& notes);

// Takes the volume mounted at `sDrive` (a mount point as FindPSPDrive gives it or as
// chosen in a dialog) as the connected device: gPSPConnected, gPSPDrive (the mount
// point), volumeDevice, the space, gDataFilePath, gPSPName and gPSPFirmware (see
// DeviceConnection), and the log line "PSP Found on drive <mount point>", category
// "PSP". The data file need not exist. False, and the state unchanged, when no volume
// is mounted at `sDrive` or it does not answer in time.
bool ConnectPSP(AppState& app, const std::string& sDrive);
// The same with a connection already read.
void ConnectPSP(AppState& app, const DeviceConnection& c);

// ConnectPSP's look on any thread (touches no program state): the volume mounted at
// `sDrive` with its space, its data file, name and firmware, looked at through
// `prober`; nullopt when no volume is mounted there or it gave no answer in time (a
// line for the run log in `notes` then).
std::optional<DeviceConnection> LookAtDrive(std::shared_ptr<platform::VolumeSource> source,
                                            platform::VolumeProber& prober,
                                            const std::string& sDrive,
                                            std::vector<std::string>& notes);

// The poll noticed the removal: gPSPConnected, volumeDevice and the space are
// cleared; the rest of the device state is left as it is.
void DisconnectPSP(AppState& app);

// The removable volumes in mount-point order, for the device set-up dialog and the
// wizard to choose from; one that does not answer in time is listed as not ready.
std::vector<platform::Volume> ListRemovableVolumes(AppState& app);

// Creates the data file, empty, on the connected volume when it holds none in any
// spelling (replacing nothing), and points gDataFilePath at the data file. False
// (with `error` when given) when no device is connected, its volume is gone, or the
// file cannot be made.
bool CreatePSPDataFile(AppState& app, std::string* error = nullptr);

// A device path ("\PSP\SAVEDATA") on the connected volume, resolved as
// platform::ResolveDevicePath does (creating missing folders when `createFolders`);
// nullopt when no device is connected or its volume is gone or replaced.
std::optional<std::filesystem::path> ResolvePSPPath(AppState& app, std::string_view devicePath,
                                                    bool createFolders);

// modRegistry: single values of an INI file (platform/ini.h). The value type is "S"
// (any case); the values are texts.
// `sResult` receives the value, or `sDefault` when the file, the section or the key is
// missing. Never creates the file. Returns kRegOk, or kRegNoFile / kRegBadType /
// kRegFailed; on kRegFailed `error` (when given) says why.
int ReadRegValue(const std::string& sFilePath, const std::string& sSection, const std::string& sKey,
                 const std::string& sValueType, const std::string& sDefault, std::string& sResult,
                 std::string* error = nullptr);
// Writes the value into the section (both created when missing; an existing value is
// replaced). Does nothing when the file does not exist (kRegNoFile). On kRegFailed
// `error` (when given) says why.
int WriteRegValue(const std::string& sFilePath, const std::string& sSection,
                  const std::string& sKey, const std::string& sValueType, const std::string& sValue,
                  std::string* error = nullptr);
// Whether `sFilePath` names an existing file.
bool GetRootKey(const std::string& sFilePath);

// WriteRegValue on the connected device's data file (gDataFilePath), refusing
// (kRegNoFile) when no device is connected or its volume is gone or replaced. A write
// that fails is logged (category "PSP").
int WritePSPValue(AppState& app, const std::string& sSection, const std::string& sKey,
                  const std::string& sValue);

} // namespace korvi
