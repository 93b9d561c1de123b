#pragma once
// Naming a memory stick as the device: what the device set-up dialog and the first-run
// wizard share. The device files are written only to a removable volume the user chose:
// never to the volume mounted at "/" (the system disk) nor into the program folder.

#include <optional>
#include <string>

namespace korvi {

struct AppState;

enum class DriveCheck {
    Ok,
    Missing,      // no volume is mounted there (any more)
    NotRemovable, // a fixed disk, the system disk or the program folder
    NotReady,     // removable, but its space cannot be read (no medium) in time
};

// Whether the volume mounted at `sDrive` may take the device files.
DriveCheck CheckDeviceDrive(AppState& app, const std::string& sDrive);

// The first removable volume, in mount-point order, that is ready and has a folder
// "PSP" (any case) at its root: where the wizard looks for a stick that has no data
// file yet. nullopt when there is none.
std::optional<std::string> FindPSPFolderDrive(AppState& app);

// On the connected device: creates the data file when it is missing, then writes
// Data/PSPName and Data/FW, both trimmed. False (with `error`) when the device is gone
// or the file cannot be made or written.
bool WriteDeviceData(AppState& app, const std::string& sName, const std::string& sFirmware,
                     std::string* error = nullptr);

} // namespace korvi
