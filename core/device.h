#pragma once
// Device detection and the device data file.
//
// The memory stick is a removable volume (platform/volumes.h) whose root holds the data
// file KorviDataFile.korvi; the drive letter of the original is the volume's mount
// point ("/media/user/STICK"), and device paths below it are resolved without regard
// to case (platform/device_path.h). The device state lives in AppState::device;
// volumes come from AppState::volumes (the real mount table when it is null).
//
// The main window's one-second poll:
//     switch (PollPSP(app)) {
//     case DevicePoll::Connected:    RefreshPSPStatus, ShowPSPCats(true), RefreshPSPCats,
//                                    LoadPSPSaves ...; break;
//     case DevicePoll::Disconnected: RefreshPSPStatus, ShowPSPCats(false); break;
//     case DevicePoll::None:         break;
//     }
// or the same by hand: while connected, `IsPSPStillConnected` and on false
// `DisconnectPSP`; while not, `FindPSPDrive` and on true `ConnectPSP`.
//
// Writers on the stick (transfer, save-data manager, set-up dialog) reach it through
// `GetPSPVolume` / `ResolvePSPPath` / `WritePSPValue`, which refuse when the connected
// volume is gone, so that a mount folder left behind never receives the stick's files.

#include "core/app_state.h"
#include "platform/volumes.h"

#include <filesystem>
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

// The volume source of the program: `app.volumes`, made from the real mount table on
// first use when it is null.
platform::VolumeSource& GetVolumeSource(AppState& app);

// The data file on the volume at `sDrive` as it is spelled there (matched without
// regard to case); nullopt when the volume's root holds none.
std::optional<std::string> FindDataFile(const std::string& sDrive);

// The first removable volume, in mount-point order, that is ready and holds the data
// file: true and its mount point in `sDrive`; false and `sDrive` unchanged when there
// is none. A volume that fails while it is examined is skipped.
bool FindPSPDrive(AppState& app, std::string& sDrive);

// Takes the volume mounted at `sDrive` (a mount point as FindPSPDrive gives it or as
// chosen in a dialog) as the connected device: gPSPConnected, gPSPDrive (the mount
// point), volumeDevice, gDataFilePath (the data file as spelled on the volume, or
// "<mount point>/KorviDataFile.korvi" while there is none), gPSPName and gPSPFirmware
// from Data/PSPName and Data/FW (default "PSP" each), and the log line
// "PSP Found on drive <mount point>", category "PSP". The data file need not exist.
// False, and the state unchanged, when no volume is mounted at `sDrive`.
bool ConnectPSP(AppState& app, const std::string& sDrive);

// While a device is connected: is the connected volume itself still there — still
// mounted at gPSPDrive, the same device (not another stick mounted in its place), and
// still holding the data file? False when no device is connected.
bool IsPSPStillConnected(AppState& app);

// The poll noticed the removal: gPSPConnected and volumeDevice are cleared; the rest
// of the device state is left as it is.
void DisconnectPSP(AppState& app);

enum class DevicePoll { None, Connected, Disconnected };

// One step of the main window's one-second poll: while connected, DisconnectPSP when
// IsPSPStillConnected says no (Disconnected); while not, FindPSPDrive and ConnectPSP
// (Connected). A stick swapped for another within one second is Disconnected at one
// step and Connected at the next.
DevicePoll PollPSP(AppState& app);

// The connected volume with its free and total space read now; nullopt when no device
// is connected or its volume is gone or replaced. (The data file is not required.)
std::optional<platform::Volume> GetPSPVolume(AppState& app);

// The removable volumes in mount-point order, for the device set-up dialog and the
// wizard to choose from.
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
// missing. Never creates the file. Returns kRegOk, or kRegNoFile / kRegBadType.
int ReadRegValue(const std::string& sFilePath, const std::string& sSection, const std::string& sKey,
                 const std::string& sValueType, const std::string& sDefault, std::string& sResult);
// Writes the value into the section (both created when missing; an existing value is
// replaced). Does nothing when the file does not exist (kRegNoFile).
int WriteRegValue(const std::string& sFilePath, const std::string& sSection,
                  const std::string& sKey, const std::string& sValueType,
                  const std::string& sValue);
// Whether `sFilePath` names an existing file.
bool GetRootKey(const std::string& sFilePath);

// WriteRegValue on the connected device's data file (gDataFilePath), refusing
// (kRegNoFile) when no device is connected or its volume is gone or replaced.
int WritePSPValue(AppState& app, const std::string& sSection, const std::string& sKey,
                  const std::string& sValue);

} // namespace korvi
