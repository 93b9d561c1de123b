/*
 * Checks which removable volume may hold the device files, and writes the name and firmware into
 * them. CheckDeviceDrive rejects the system disk, fixed disks and the program folder.
 * WriteDeviceData creates the data file before writing, because WritePSPValue never creates one.
 */
#include "core/device_setup.h"

#include "core/app_state.h"
#include "core/device.h"
#include "platform/ascii.h"
#include "platform/device_path.h"

#include <filesystem>
#include <system_error>

namespace korvi {

namespace {

bool IsProgramFolder(const AppState& app, const std::string& mountPoint)
{
    std::error_code ec;
    // If the comparison fails (for example, one path is missing), `ec` is set and the volume is
    // not taken as the program folder.
    return std::filesystem::equivalent(mountPoint, app.appDir, ec) && !ec;
}

} // namespace

DriveCheck CheckDeviceDrive(AppState& app, const std::string& sDrive)
{
    if (sDrive.empty())
        return DriveCheck::Missing;
    std::optional<platform::Volume> v = GetVolumeSource(app).findMount(sDrive);
    if (!v)
        return DriveCheck::Missing;
    if (!v->removable || v->mountPoint == "/" || IsProgramFolder(app, v->mountPoint))
        return DriveCheck::NotRemovable;
    // Readiness is known only from the removable list. A volume mounted but absent from that list
    // counts as Missing.
    for (const platform::Volume& listed : ListRemovableVolumes(app)) {
        if (listed.mountPoint == v->mountPoint)
            return listed.ready ? DriveCheck::Ok : DriveCheck::NotReady;
    }
    return DriveCheck::Missing;
}

std::optional<std::string> FindPSPFolderDrive(AppState& app)
{
    for (const platform::Volume& v : ListRemovableVolumes(app)) {
        if (!v.ready || v.mountPoint == "/")
            continue;
        const std::string mount = v.mountPoint;
        // `mount` is captured by value, so the probe owns its own copy of the path.
        auto answer = GetVolumeProber(app).run<bool>(mount, [mount] {
            return platform::FindEntryNoCase(mount, "PSP", platform::EntryKind::Folder).has_value();
        });
        // An empty answer counts the same as no "PSP" folder, and the search moves on to the next
        // volume.
        if (answer.value.value_or(false))
            return mount;
    }
    return std::nullopt;
}

bool WriteDeviceData(AppState& app, const std::string& sName, const std::string& sFirmware,
                     std::string* error)
{
    if (!CreatePSPDataFile(app, error))
        return false;
    const std::string name(platform::Trim(sName, " "));
    const std::string firmware(platform::Trim(sFirmware, " "));
    // PSPName is written before FW, and the loop stops at the first failure. A failed FW write can
    // leave the new name already stored.
    for (auto [key, value] : {std::pair{"PSPName", &name}, std::pair{"FW", &firmware}}) {
        if (WritePSPValue(app, "Data", key, *value) != kRegOk) {
            if (error)
                *error = std::string("cannot write ") + key + " to " + app.device.gDataFilePath;
            return false;
        }
    }
    return true;
}

} // namespace korvi
