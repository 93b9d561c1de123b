/*
 * Checks and writes the device set-up. CheckDeviceDrive classifies a chosen mount point,
 * FindPSPFolderDrive looks for a removable volume that has a PSP folder, and RunDeviceSetup checks
 * the drive, looks at it, creates the data file and writes the name and firmware. Every
 * file-system look here goes through the prober's time limit. The Start functions run these as
 * jobs and, on the window's thread, log their notes and, after a set-up, connect the stick through
 * ConnectPSP.
 */
#include "core/stick/device_setup.h"

#include "core/library/app_state.h"
#include "core/stick/device.h"
#include "platform/ascii.h"
#include "platform/device_path.h"
#include "platform/file_io.h"
#include "platform/ini.h"
#include "platform/volumes_probe.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace korvi {

namespace {

// An error, such as a path that does not exist, counts as "not the program folder".
bool IsProgramFolder(const std::filesystem::path& appDir, const std::string& mountPoint)
{
    std::error_code ec;
    return std::filesystem::equivalent(mountPoint, appDir, ec) && !ec;
}

} // namespace

DriveCheck CheckDeviceDrive(std::shared_ptr<platform::VolumeSource> source,
                            platform::VolumeProber& prober, const std::filesystem::path& appDir,
                            const std::string& sDrive, std::vector<std::string>& notes)
{
    // The checks run in order: empty or unmounted gives Missing, not removable or "/" gives
    // NotRemovable, the program folder gives NotRemovable, and only then is readiness tested.
    if (sDrive.empty())
        return DriveCheck::Missing;
    std::optional<platform::Volume> v = source->findMount(sDrive);
    if (!v)
        return DriveCheck::Missing;
    if (!v->removable || v->mountPoint == "/")
        return DriveCheck::NotRemovable;
    // Asking the file system whether this is the program folder waits on a hung mount
    // like any look: it goes through the time limit too.
    const std::string mount = v->mountPoint;
    auto program =
        prober.run<bool>(mount, [mount, appDir] { return IsProgramFolder(appDir, mount); });
    // A look that timed out has no value and counts as "not the program folder", so the check goes
    // on.
    if (program.value.value_or(false))
        return DriveCheck::NotRemovable;
    // The space is read on the removable entry of the mount list with this mount point; when there
    // is none, the result is Missing.
    for (const platform::Volume& listed : source->mounts()) {
        if (listed.mountPoint != mount || !listed.removable)
            continue;
        auto space = prober.run<platform::Volume>(mount, [source, listed] {
            platform::Volume read = listed;
            source->readSpace(read);
            return read;
        });
        // Only a timed-out look is noted here. A look without a value, whether timed out or
        // failed, gives NotReady.
        if (std::string note = NoAnswerNote(mount, space);
            space.status == platform::VolumeProber::Status::TimedOut && !note.empty())
            notes.push_back(std::move(note));
        return space.value && space.value->ready ? DriveCheck::Ok : DriveCheck::NotReady;
    }
    return DriveCheck::Missing;
}

std::optional<std::string> FindPSPFolderDrive(std::shared_ptr<platform::VolumeSource> source,
                                              platform::VolumeProber& prober,
                                              std::vector<std::string>& notes)
{
    // Volumes are tried in the order mounts() gives them; the first removable, non-root volume
    // that is ready and has a PSP folder in any spelling wins.
    for (const platform::Volume& listed : source->mounts()) {
        if (!listed.removable || listed.mountPoint == "/")
            continue;
        auto answer = prober.run<bool>(listed.mountPoint, [source, listed] {
            platform::Volume v = listed;
            source->readSpace(v);
            return v.ready &&
                   platform::FindEntryNoCase(v.mountPoint, "PSP", platform::EntryKind::Folder)
                       .has_value();
        });
        // Unlike CheckDeviceDrive, this notes every look that gave no answer, not only timeouts.
        if (std::string note = NoAnswerNote(listed.mountPoint, answer); !note.empty())
            notes.push_back(std::move(note));
        if (answer.value.value_or(false))
            return listed.mountPoint;
    }
    return std::nullopt;
}

JobId StartFindPSPFolderDrive(AppState& app,
                              std::function<void(const std::optional<std::string>&)> found,
                              std::function<bool()> wanted)
{
    GetVolumeSource(app);
    GetVolumeProber(app);
    struct Found {
        std::optional<std::string> drive;
        std::vector<std::string> notes;
    };
    JobHooks hooks;
    hooks.wanted = std::move(wanted);
    // The failure hook still calls `found`, with nullopt, so the caller hears back either way.
    hooks.failed = [&app, found](const std::string& error) {
        WriteLog(app, "The volumes could not be looked at: " + error, "PSP");
        found(std::nullopt);
    };
    return app.jobs.submitFor<Found>(
        JobRunner::kPool,
        [source = app.volumes, prober = app.volumeProber](JobContext&) {
            Found f;
            f.drive = FindPSPFolderDrive(source, *prober, f.notes);
            return f;
        },
        [&app, found](Found f) {
            for (const std::string& note : f.notes)
                WriteLog(app, note, "PSP");
            found(f.drive);
        },
        std::move(hooks));
}

bool WriteDeviceData(AppState& app, const std::string& sName, const std::string& sFirmware,
                     std::string* error)
{
    // CreatePSPDataFile refuses when no device is connected and points gDataFilePath at the file,
    // which WritePSPValue below writes to.
    if (!CreatePSPDataFile(app, error))
        return false;
    const std::string name(platform::Trim(sName, " "));
    const std::string firmware(platform::Trim(sFirmware, " "));
    // The name is written before the firmware; if the firmware write fails, the name has already
    // been written.
    for (auto [key, value] : {std::pair{"PSPName", &name}, std::pair{"FW", &firmware}}) {
        if (WritePSPValue(app, "Data", key, *value) != kRegOk) {
            if (error)
                *error = std::string("cannot write ") + key + " to " + app.device.gDataFilePath;
            return false;
        }
    }
    return true;
}

DeviceSetupResult RunDeviceSetup(std::shared_ptr<platform::VolumeSource> source,
                                 platform::VolumeProber& prober,
                                 const std::filesystem::path& appDir,
                                 const DeviceSetupRequest& request)
{
    DeviceSetupResult r;
    // A failed check returns with no connection and no error text; the caller reads `check`.
    r.check = CheckDeviceDrive(source, prober, appDir, request.drive, r.notes);
    if (r.check != DriveCheck::Ok)
        return r;
    std::optional<DeviceConnection> c = LookAtDrive(source, prober, request.drive, r.notes);
    if (!c)
        return r;
    // stillThere also compares deviceId, so a different stick mounted at the same point is
    // refused.
    const std::string mount = c->volume.mountPoint;
    // The mount table must still show this stick before each write, so that a mount
    // folder left behind never receives the stick's files.
    auto stillThere = [&] {
        std::optional<platform::Volume> v = source->findMount(mount);
        return v && v->deviceId == c->volume.deviceId;
    };
    if (!stillThere()) {
        r.error = "no device is connected";
        return r;
    }
    // The optional `first` step runs before the data file is touched; when it returns false,
    // set-up stops with whatever it put in r.error.
    if (request.first && !request.first(mount, &r.error))
        return r;
    // A data file that exists in any spelling is reused; otherwise the file is created under
    // kDataFileName.
    std::string path =
        FindDataFile(mount).value_or((std::filesystem::path(mount) / kDataFileName).string());
    if (!platform::IniFileExists(path) && !platform::CreateNewFile(path)) {
        r.error = "cannot create " + path + ": " + std::strerror(errno);
        return r;
    }
    const std::string name(platform::Trim(request.name, " "));
    const std::string firmware(platform::Trim(request.firmware, " "));
    for (auto [key, value] : {std::pair{"PSPName", &name}, std::pair{"FW", &firmware}}) {
        std::string why;
        // The mount is checked again before each key is written, so that a stick pulled between
        // the writes stops the set-up.
        if (!stillThere() || WriteRegValue(path, "Data", key, "S", *value, &why) != kRegOk) {
            r.error = std::string("cannot write ") + key + " to " + path +
                      (why.empty() ? std::string() : ": " + why);
            return r;
        }
    }
    // The connection carries what was just written, so ConnectPSP on the window's thread takes it
    // as it is.
    c->hasDataFile = true;
    c->dataFilePath = path;
    c->name = name;
    c->firmware = firmware;
    r.connection = std::move(c);
    return r;
}

JobId StartDeviceSetup(AppState& app, DeviceSetupRequest request,
                       std::function<void(const DeviceSetupResult&)> done,
                       std::function<bool()> wanted)
{
    GetVolumeSource(app);
    GetVolumeProber(app);
    JobHooks hooks;
    hooks.wanted = std::move(wanted);
    hooks.failed = [&app, done](const std::string& error) {
        WriteLog(app, "Device set-up not written: " + error, "PSP");
        DeviceSetupResult r;
        r.error = error;
        done(r);
    };
    // The job runs on the stick queue for the normalized mount point, so it is ordered with the
    // other jobs on that queue.
    const std::string queue = JobRunner::StickQueue(platform::NormalizeMountPoint(request.drive));
    return app.jobs.submitFor<DeviceSetupResult>(
        queue,
        [source = app.volumes, prober = app.volumeProber, appDir = app.appDir,
         request = std::move(request)](JobContext&) {
            return RunDeviceSetup(source, *prober, appDir, request);
        },
        [&app, done](DeviceSetupResult r) {
            for (const std::string& note : r.notes)
                WriteLog(app, note, "PSP");
            // A result with no connection and no error, such as a failed drive check, logs nothing
            // here; `done` gets it either way.
            if (r.connection)
                ConnectPSP(app, *r.connection);
            else if (!r.error.empty())
                WriteLog(app, "Device set-up not written: " + r.error, "PSP");
            done(r);
        },
        std::move(hooks));
}

} // namespace korvi
