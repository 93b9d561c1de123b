/*
 * Finds, connects and watches the removable volume that holds the stick's data file, and reads and
 * writes that file's section and key values. Each look at a volume goes through a shared prober
 * that runs it on that volume's own job queue and returns a status with an optional
 * DeviceConnection. A poll is split in three: DevicePollStartOf takes a snapshot of the
 * connection, ProbeDevice does the slow looks away from the window's thread, and ApplyDeviceProbe
 * applies the result only while the snapshot still matches, then connects, disconnects or
 * refreshes the space. Writers check that the connected volume is still mounted as the same device
 * before touching the stick.
 */
#include "core/stick/device.h"

#include "core/stick/stick_cleanup.h"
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
    // Made on first use and kept in AppState, so every later caller shares one source.
    if (!app.volumes)
        app.volumes = platform::MakeMountTableVolumeSource();
    return *app.volumes;
}

platform::VolumeProber& GetVolumeProber(AppState& app)
{
    // The launcher is attached separately below, so a prober that already exists without one also
    // gets it.
    if (!app.volumeProber)
        app.volumeProber = std::make_shared<platform::VolumeProber>(kVolumeAnswerLimit);
    if (!app.volumeProber->hasLauncher()) {
        // Each volume's looks run on a queue of their own: a hung volume holds one
        // worker, and the prober refuses further looks at it while that one runs.
        app.volumeProber->setLauncher([submit = app.jobs.submitter()](const std::string& mountPoint,
                                                                      std::function<void()> look) {
            // The look counts as launched only when submit returns a non-zero job id.
            return submit(JobRunner::VolumeQueue(mountPoint),
                          [look = std::move(look)](JobContext&) { look(); }) != 0;
        });
    }
    return *app.volumeProber;
}

std::optional<std::string> FindDataFile(const std::string& sDrive)
{
    // The name is matched without regard to letter case, so a data file written in other case is
    // still found.
    std::optional<std::filesystem::path> found = platform::FindEntryNoCase(
        platform::NormalizeMountPoint(sDrive), kDataFileName, platform::EntryKind::File);
    if (!found)
        return std::nullopt;
    return found->string();
}

namespace {

// One look at the volume `v` through the prober (so it may run on another thread): its
// space, the data file and, with `readNames`, the name and firmware. `source` is shared
// because the look may outlive the call.
platform::VolumeProber::Answer<DeviceConnection>
LookAtVolume(platform::VolumeProber& prober, std::shared_ptr<platform::VolumeSource> source,
             const platform::Volume& v, bool readNames)
{
    return prober.run<DeviceConnection>(v.mountPoint, [source = std::move(source), v, readNames] {
        DeviceConnection c;
        c.volume = v;
        source->readSpace(c.volume);
        std::optional<std::string> dataFile = FindDataFile(v.mountPoint);
        c.hasDataFile = dataFile.has_value();
        // Without a data file, the path where it would be created is kept, so callers have a
        // target either way.
        c.dataFilePath =
            dataFile ? *dataFile : (std::filesystem::path(v.mountPoint) / kDataFileName).string();
        if (readNames) {
            // ReadRegValue sets the default first, so a missing file or key leaves "PSP" as the
            // name or firmware.
            ReadRegValue(c.dataFilePath, "data", "pspname", "S", "PSP", c.name);
            ReadRegValue(c.dataFilePath, "data", "fw", "S", "PSP", c.firmware);
        }
        return c;
    });
}

} // namespace

std::string NoAnswerNote(const std::string& mountPoint, platform::VolumeProber::Status status,
                         const std::string& error)
{
    // Only a timeout or a failure yields a note; Done and Busy give an empty string, which callers
    // take as nothing to log.
    switch (status) {
    case platform::VolumeProber::Status::TimedOut:
        return "Volume " + mountPoint + " did not answer in time and is skipped";
    case platform::VolumeProber::Status::Failed:
        return "Volume " + mountPoint + " could not be examined: " + error;
    case platform::VolumeProber::Status::Done:
    case platform::VolumeProber::Status::Busy:
        break;
    }
    return {};
}

namespace {

// The volume source as a shared pointer, made on first use.
std::shared_ptr<platform::VolumeSource> SharedSource(AppState& app)
{
    // Called for its effect of making the source before the shared pointer is copied out.
    GetVolumeSource(app);
    return app.volumes;
}

void LogNoAnswer(AppState& app, const std::string& mountPoint,
                 const platform::VolumeProber::Answer<DeviceConnection>& a)
{
    std::string note = NoAnswerNote(mountPoint, a);
    if (!note.empty())
        WriteLog(app, note, "PSP");
}

// The connected volume is still mounted at gPSPDrive as the same device. Only the
// mount table is read: the writers that ask go on to the stick itself anyway, and a
// look still running from the poll must not turn their write away.
bool ConnectedVolumeMounted(AppState& app)
{
    const DeviceState& d = app.device;
    if (!d.gPSPConnected)
        return false;
    std::optional<platform::Volume> v = GetVolumeSource(app).findMount(d.gPSPDrive);
    // The device id is compared too, so another volume mounted at the same place counts as not
    // connected.
    return v && v->deviceId == d.volumeDevice;
}

} // namespace

DevicePollStart DevicePollStartOf(const AppState& app)
{
    return {app.device.gPSPConnected, app.device.gPSPDrive, app.device.volumeDevice};
}

DevicePollResult ProbeDevice(std::shared_ptr<platform::VolumeSource> source,
                             platform::VolumeProber& prober, const DevicePollStart& start)
{
    DevicePollResult r;
    r.start = start;
    if (start.connected) {
        std::optional<platform::Volume> v = source->findMount(start.drive);
        // A missing mount, or another device at it, means the stick was removed or swapped; no
        // look is needed.
        if (!v || v->deviceId != start.volumeDevice) {
            r.gone = true;
            return r;
        }
        // Names are not read again for a connected stick; only its space and the data file are
        // needed here.
        auto answer = LookAtVolume(prober, source, *v, false);
        r.connectedLook = answer.status;
        if (std::string note = NoAnswerNote(v->mountPoint, answer); !note.empty())
            r.notes.push_back(std::move(note));
        std::optional<DeviceConnection>& c = answer.value;
        // A look that gave no value (timed out, busy or failed) does not count as gone; only an
        // answered look without the data file disconnects.
        r.gone = c && !c->hasDataFile;
        if (c)
            r.connectedVolume = c->volume;
        return r;
    }
    r.found = FindPSPDrive(std::move(source), prober, r.notes);
    return r;
}

std::optional<DeviceConnection> FindPSPDrive(std::shared_ptr<platform::VolumeSource> source,
                                             platform::VolumeProber& prober,
                                             std::vector<std::string>& notes)
{
    for (const platform::Volume& v : source->mounts()) {
        // Fixed volumes are never considered.
        if (!v.removable)
            continue;
        // Connecting needs the name and the firmware.
        auto answer = LookAtVolume(prober, source, v, true);
        if (std::string note = NoAnswerNote(v.mountPoint, answer); !note.empty())
            notes.push_back(std::move(note));
        std::optional<DeviceConnection>& c = answer.value;
        // The first ready removable volume with the data file wins, in mount-table order; the
        // volumes after it are not looked at.
        if (c && c->volume.ready && c->hasDataFile) {
            // Before anything is written to the stick found: what interrupted work left.
            for (std::string& note : CleanUpStickAtConnection(c->volume.mountPoint))
                notes.push_back(std::move(note));
            return std::move(c);
        }
    }
    return std::nullopt;
}

namespace {

// The notes of a step for the connected stick that are to be logged now (see
// ApplyDeviceProbe), keeping `slowLookUnlogged` up to date.
std::vector<std::string> ConnectedNotes(AppState& app, const DevicePollResult& r)
{
    using Status = platform::VolumeProber::Status;
    bool& unlogged = app.device.slowLookUnlogged;
    // Without a look at the connected stick (a search for one, or a stick already gone), the notes
    // pass through unchanged.
    if (!r.connectedLook)
        return r.notes;
    const bool busy = r.stickBusy || app.jobs.busy(JobRunner::StickQueue(r.start.drive));
    switch (*r.connectedLook) {
    case Status::TimedOut:
    case Status::Busy:
        // Late while its queue works: not logged yet. A look that ran over earlier is
        // still running, or the stick is late again, with the queue idle: it is hung.
        if (busy) {
            // Remembers that a late note was held back, so one timeout is logged once the queue is
            // idle. Example: a look times out during a copy and is held; the next look is still
            // Busy with the queue idle, so one timeout note is logged.
            unlogged = unlogged || !r.notes.empty();
            return {};
        }
        if (unlogged) {
            unlogged = false;
            // The held-back delay is logged as one timeout note for the drive, in place of this
            // step's own notes.
            return {NoAnswerNote(r.start.drive, Status::TimedOut, {})};
        }
        return r.notes;
    case Status::Done:
    case Status::Failed:
        unlogged = false;
        return r.notes;
    }
    return r.notes;
}

} // namespace

DevicePoll ApplyDeviceProbe(AppState& app, const DevicePollResult& r)
{
    if (r.start != DevicePollStartOf(app)) {
        // A stale result's notes are still logged, without the slow-look filtering.
        for (const std::string& note : r.notes)
            WriteLog(app, note, "PSP");
        return DevicePoll::None; // the state moved on while the volumes were looked at
    }
    for (const std::string& note : ConnectedNotes(app, r))
        WriteLog(app, note, "PSP");
    if (r.start.connected) {
        if (!r.gone) {
            // A stick still present only has its space refreshed.
            TakeStickSpace(app, r);
            return DevicePoll::None;
        }
        DisconnectPSP(app);
        return DevicePoll::Disconnected;
    }
    if (!r.found)
        return DevicePoll::None;
    ConnectPSP(app, *r.found);
    return DevicePoll::Connected;
}

bool TakeStickSpace(AppState& app, const DevicePollResult& r)
{
    // The checks are repeated, so a result applied outside ApplyDeviceProbe is also dropped when
    // stale, gone or without a volume.
    if (!r.start.connected || r.gone || !r.connectedVolume || r.start != DevicePollStartOf(app))
        return false;
    const platform::Volume& v = *r.connectedVolume;
    // A volume that is not ready leaves the space unknown rather than zero.
    app.device.space =
        v.ready ? std::optional<StickSpace>({v.freeBytes, v.totalBytes}) : std::nullopt;
    return true;
}

void ConnectPSP(AppState& app, const DeviceConnection& c)
{
    DeviceState& d = app.device;
    d.gPSPConnected = true;
    // A fresh connection starts with no held-back slow-look note.
    d.slowLookUnlogged = false;
    d.gPSPDrive = c.volume.mountPoint;
    d.volumeDevice = c.volume.deviceId;
    d.gDataFilePath = c.dataFilePath;
    d.gPSPName = c.name;
    d.gPSPFirmware = c.firmware;
    d.space = c.volume.ready ? std::optional<StickSpace>({c.volume.freeBytes, c.volume.totalBytes})
                             : std::nullopt;
    WriteLog(app, "PSP Found on drive " + d.gPSPDrive, "PSP");
}

std::optional<DeviceConnection> LookAtDrive(std::shared_ptr<platform::VolumeSource> source,
                                            platform::VolumeProber& prober,
                                            const std::string& sDrive,
                                            std::vector<std::string>& notes)
{
    std::optional<platform::Volume> v = source->findMount(sDrive);
    if (!v)
        return std::nullopt;
    // Unlike FindPSPDrive, this takes the volume at the named mount with no removable or ready
    // check and returns it whether or not it has the data file.
    auto answer = LookAtVolume(prober, std::move(source), *v, true);
    if (std::string note = NoAnswerNote(v->mountPoint, answer); !note.empty())
        notes.push_back(std::move(note));
    return std::move(answer.value);
}

bool ConnectPSP(AppState& app, const std::string& sDrive)
{
    std::vector<std::string> notes;
    std::optional<DeviceConnection> c =
        LookAtDrive(SharedSource(app), GetVolumeProber(app), sDrive, notes);
    for (const std::string& note : notes)
        WriteLog(app, note, "PSP");
    if (!c)
        return false;
    ConnectPSP(app, *c);
    return true;
}

void DisconnectPSP(AppState& app)
{
    app.device.slowLookUnlogged = false;
    // The drive, data file path, name and firmware are left as they were; only the flag, the
    // device id and the space are cleared.
    app.device.gPSPConnected = false;
    app.device.volumeDevice = 0;
    app.device.space.reset();
}

std::vector<platform::Volume> ListRemovableVolumes(AppState& app)
{
    std::shared_ptr<platform::VolumeSource> source = SharedSource(app);
    std::vector<platform::Volume> out;
    for (const platform::Volume& v : source->mounts()) {
        if (!v.removable)
            continue;
        auto answer = LookAtVolume(GetVolumeProber(app), source, v, false);
        LogNoAnswer(app, v.mountPoint, answer);
        // A volume whose look gave no value is listed with the mount table's own data.
        out.push_back(answer.value ? answer.value->volume : v);
    }
    return out;
}

bool CreatePSPDataFile(AppState& app, std::string* error)
{
    if (!ConnectedVolumeMounted(app)) {
        if (error)
            *error = "no device is connected";
        return false;
    }
    DeviceState& d = app.device;
    // An existing data file in any letter case is reused instead of a second one being created.
    if (std::optional<std::string> existing = FindDataFile(d.gPSPDrive)) {
        d.gDataFilePath = *existing;
        return true;
    }
    std::string path = (std::filesystem::path(d.gPSPDrive) / kDataFileName).string();
    if (!platform::CreateNewFile(path)) {
        // The reason is taken from errno right after the failed create.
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
    if (!ConnectedVolumeMounted(app))
        return std::nullopt;
    return platform::ResolveDevicePath(app.device.gPSPDrive, devicePath, createFolders);
}

bool GetRootKey(const std::string& sFilePath)
{
    return !sFilePath.empty() && platform::IniFileExists(sFilePath);
}

int ReadRegValue(const std::string& sFilePath, const std::string& sSection, const std::string& sKey,
                 const std::string& sValueType, const std::string& sDefault, std::string& sResult,
                 std::string* error)
{
    // The default is set before any check, so every failure return leaves it in `sResult`.
    sResult = sDefault;
    try {
        // Only text values ("S" or "s") are handled; any other type returns kRegBadType.
        if (!IsTextType(sValueType))
            return kRegBadType;
        if (!GetRootKey(sFilePath))
            return kRegNoFile;
        // A missing key leaves the default and still returns kRegOk.
        if (std::optional<std::string> v = platform::IniRead(sFilePath, sSection, sKey))
            sResult = std::move(*v);
        return kRegOk;
    } catch (const std::exception& e) {
        sResult = sDefault;
        if (error)
            *error = e.what();
        return kRegFailed;
    }
}

int WriteRegValue(const std::string& sFilePath, const std::string& sSection,
                  const std::string& sKey, const std::string& sValueType, const std::string& sValue,
                  std::string* error)
{
    try {
        if (!IsTextType(sValueType))
            return kRegBadType;
        if (!GetRootKey(sFilePath))
            return kRegNoFile;
        // The INI layer's statuses map onto the reg codes; read and write failures both become
        // kRegFailed.
        switch (platform::IniWrite(sFilePath, sSection, sKey, sValue, error)) {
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
        return kRegFailed;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return kRegFailed;
    }
}

int WritePSPValue(AppState& app, const std::string& sSection, const std::string& sKey,
                  const std::string& sValue)
{
    // Nothing is written to a stick that was unplugged or replaced since it was connected.
    if (!ConnectedVolumeMounted(app))
        return kRegNoFile;
    std::string error;
    int status = WriteRegValue(app.device.gDataFilePath, sSection, sKey, "S", sValue, &error);
    // Only failures and bad names are logged; a missing file is just returned to the caller.
    if (status == kRegFailed || status == kRegBadName)
        WriteLog(app,
                 "Cannot write " + sSection + "/" + sKey + " to " + app.device.gDataFilePath +
                     (error.empty() ? "" : ": " + error),
                 "PSP");
    return status;
}

} // namespace korvi
