/*
 * Finds and tracks the memory stick, and reads and writes text values in its INI data file.
 * Volumes come lazily from GetVolumeSource. PollPSP decides the state: it connects through
 * FindPSPDrive and ConnectPSP, and disconnects when IsPSPStillConnected fails. Every writer checks
 * GetPSPVolume first, which compares the stored device id so that a different stick at the same
 * mount point is refused. The device state lives in app.device, which all these functions share.
 */
#include "core/device.h"

#include "platform/device_path.h"
#include "platform/file_io.h"
#include "platform/ini.h"

#include <cerrno>
#include <cstring>

namespace korvi {

namespace {

bool IsTextType(const std::string& sValueType)
{
    return sValueType == "S" || sValueType == "s";
}

} // namespace

platform::VolumeSource& GetVolumeSource(AppState& app)
{
    // Created on first use only, so a source set in advance (a test source, for example) is kept.
    if (!app.volumes)
        app.volumes = platform::MakeMountTableVolumeSource();
    return *app.volumes;
}

std::optional<std::string> FindDataFile(const std::string& sDrive)
{
    std::optional<std::filesystem::path> found =
        platform::FindEntryNoCase(platform::NormalizeMountPoint(sDrive), kDataFileName);
    // A name match alone is not enough: the entry must also exist as an INI file.
    if (!found || !platform::IniFileExists(*found))
        return std::nullopt;
    return found->string();
}

bool FindPSPDrive(AppState& app, std::string& sDrive)
{
    std::vector<platform::Volume> volumes;
    try {
        // A failed listing means no device this step, not an error for the caller.
        volumes = GetVolumeSource(app).list();
    } catch (...) {
        return false;
    }
    for (const platform::Volume& v : volumes) {
        try {
            if (!v.removable || !v.ready || !FindDataFile(v.mountPoint))
                continue;
        } catch (...) {
            continue; // a volume that fails while it is examined is skipped
        }
        // `sDrive` is written only here, so it stays unchanged on every false return.
        sDrive = v.mountPoint;
        return true;
    }
    return false;
}

bool ConnectPSP(AppState& app, const std::string& sDrive)
{
    std::optional<platform::Volume> v = GetVolumeSource(app).find(sDrive);
    if (!v)
        return false;
    DeviceState& d = app.device;
    d.gPSPConnected = true;
    d.gPSPDrive = v->mountPoint;
    d.volumeDevice = v->deviceId;
    std::optional<std::string> dataFile = FindDataFile(d.gPSPDrive);
    // With no data file yet, the path still points where CreatePSPDataFile would make one.
    d.gDataFilePath =
        dataFile ? *dataFile : (std::filesystem::path(d.gPSPDrive) / kDataFileName).string();
    // With no data file, ReadRegValue returns kRegNoFile and the name and firmware both become
    // "PSP".
    ReadRegValue(d.gDataFilePath, "data", "pspname", "S", "PSP", d.gPSPName);
    ReadRegValue(d.gDataFilePath, "data", "fw", "S", "PSP", d.gPSPFirmware);
    WriteLog(app, "PSP Found on drive " + d.gPSPDrive, "PSP");
    return true;
}

std::optional<platform::Volume> GetPSPVolume(AppState& app)
{
    const DeviceState& d = app.device;
    if (!d.gPSPConnected)
        return std::nullopt;
    std::optional<platform::Volume> v = GetVolumeSource(app).find(d.gPSPDrive);
    // A matching mount point with a different device id means another volume now sits there.
    if (!v || v->deviceId != d.volumeDevice)
        return std::nullopt;
    return v;
}

bool IsPSPStillConnected(AppState& app)
{
    try {
        // The data file is checked again, so deleting it counts as a removal.
        return GetPSPVolume(app) && FindDataFile(app.device.gPSPDrive);
    } catch (...) {
        return false;
    }
}

void DisconnectPSP(AppState& app)
{
    // gPSPDrive and gDataFilePath keep their old values. Only the flag and the device id say the
    // device is gone.
    app.device.gPSPConnected = false;
    app.device.volumeDevice = 0;
}

DevicePoll PollPSP(AppState& app)
{
    if (app.device.gPSPConnected) {
        if (IsPSPStillConnected(app))
            return DevicePoll::None;
        DisconnectPSP(app);
        return DevicePoll::Disconnected;
    }
    std::string drive;
    // ConnectPSP can still fail if the volume is unmounted between the two calls; the poll then
    // reports None.
    if (FindPSPDrive(app, drive) && ConnectPSP(app, drive))
        return DevicePoll::Connected;
    return DevicePoll::None;
}

std::vector<platform::Volume> ListRemovableVolumes(AppState& app)
{
    std::vector<platform::Volume> out;
    for (platform::Volume& v : GetVolumeSource(app).list()) {
        if (v.removable)
            out.push_back(std::move(v));
    }
    return out;
}

bool CreatePSPDataFile(AppState& app, std::string* error)
{
    if (!GetPSPVolume(app)) {
        if (error)
            *error = "no device is connected";
        return false;
    }
    DeviceState& d = app.device;
    // An existing file in any spelling is reused rather than made a second time.
    if (std::optional<std::string> existing = FindDataFile(d.gPSPDrive)) {
        d.gDataFilePath = *existing;
        return true;
    }
    std::string path = (std::filesystem::path(d.gPSPDrive) / kDataFileName).string();
    // errno is read right after the failed call, before anything else can change it.
    if (!platform::CreateNewFile(path)) {
        if (error)
            *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    d.gDataFilePath = path;
    return true;
}

std::optional<std::filesystem::path> ResolvePSPPath(AppState& app, std::string_view devicePath,
                                                    bool createFolders)
{
    if (!GetPSPVolume(app))
        return std::nullopt;
    return platform::ResolveDevicePath(app.device.gPSPDrive, devicePath, createFolders);
}

bool GetRootKey(const std::string& sFilePath)
{
    return !sFilePath.empty() && platform::IniFileExists(sFilePath);
}

int ReadRegValue(const std::string& sFilePath, const std::string& sSection, const std::string& sKey,
                 const std::string& sValueType, const std::string& sDefault, std::string& sResult)
{
    // The default is set first, so every return path, kRegBadType included, leaves a defined
    // result.
    sResult = sDefault;
    try {
        // The type is checked before the file, so a bad type reports kRegBadType even when the
        // file is missing.
        if (!IsTextType(sValueType))
            return kRegBadType;
        if (!GetRootKey(sFilePath))
            return kRegNoFile;
        if (std::optional<std::string> v = platform::IniRead(sFilePath, sSection, sKey))
            sResult = std::move(*v);
        return kRegOk;
    } catch (...) {
        sResult = sDefault;
        return kRegFailed;
    }
}

int WriteRegValue(const std::string& sFilePath, const std::string& sSection,
                  const std::string& sKey, const std::string& sValueType, const std::string& sValue)
{
    try {
        if (!IsTextType(sValueType))
            return kRegBadType;
        if (!GetRootKey(sFilePath))
            return kRegNoFile;
        switch (platform::IniWrite(sFilePath, sSection, sKey, sValue)) {
        case platform::IniStatus::Ok:
            return kRegOk;
        case platform::IniStatus::NoFile:
            return kRegNoFile;
        case platform::IniStatus::BadName:
            return kRegBadName;
        case platform::IniStatus::ReadFailed:
        case platform::IniStatus::WriteFailed:
            return kRegFailed;
        }
        // Reached only for a status outside the listed cases.
        return kRegFailed;
    } catch (...) {
        return kRegFailed;
    }
}

int WritePSPValue(AppState& app, const std::string& sSection, const std::string& sKey,
                  const std::string& sValue)
{
    // Refusing here keeps values from going into a mount folder left behind after the stick is
    // removed.
    if (!GetPSPVolume(app))
        return kRegNoFile;
    return WriteRegValue(app.device.gDataFilePath, sSection, sKey, "S", sValue);
}

} // namespace korvi
