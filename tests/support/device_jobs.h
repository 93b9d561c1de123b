#pragma once
// The device routines as the main window reaches them, for tests: each look at the
// volumes is a job on the program's runner whose result is taken on this thread; these
// wait until it has been.

#include "core/library/app_state.h"
#include "core/library/jobs.h"
#include "core/stick/device.h"
#include "core/stick/device_poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvi::test {

// Runs what the jobs post to this thread until `done`; false when it never came (a bound
// for a hang only, 30 s).
inline bool PumpUntil(AppState& app, const std::function<bool()>& done)
{
    return app.jobs.waitUntil(done, std::chrono::seconds(30));
}

// A poll step's result, not taken into the state.
inline std::optional<DevicePollResult> ProbeStep(AppState& app)
{
    std::optional<DevicePollResult> result;
    EXPECT_TRUE(StartDevicePoll(app, [&result](const DevicePollResult& r) { result = r; }));
    EXPECT_TRUE(PumpUntil(app, [&result] { return result.has_value(); }));
    return result;
}

// One step of the device poll: StartDevicePoll, then ApplyDeviceProbe on this thread.
inline DevicePoll PollPSP(AppState& app)
{
    std::optional<DevicePollResult> r = ProbeStep(app);
    return r ? ApplyDeviceProbe(app, *r) : DevicePoll::None;
}

// While a stick is connected: whether a poll step finds it still there (the step is not
// taken into the state). False when none is connected.
inline bool StickStillThere(AppState& app)
{
    if (!app.device.gPSPConnected)
        return false;
    std::optional<DevicePollResult> r = ProbeStep(app);
    return r && !r->gone;
}

// The connected volume with its space as a poll step reads it (the data file is not
// required); nullopt when no stick is connected, its volume is gone or replaced, or it
// gave no answer in time.
inline std::optional<platform::Volume> ConnectedVolume(AppState& app)
{
    if (!app.device.gPSPConnected)
        return std::nullopt;
    std::optional<DevicePollResult> r = ProbeStep(app);
    return r ? r->connectedVolume : std::nullopt;
}

// The stick a poll step would connect, looked for as a job on the poll's queue whether
// or not a stick is connected now; its notes are logged as the poll's apply logs them.
// True and its mount point in `drive`, or false and `drive` unchanged.
inline bool FindStick(AppState& app, std::string& drive)
{
    GetVolumeSource(app);
    GetVolumeProber(app);
    struct Found {
        std::optional<DeviceConnection> stick;
        std::vector<std::string> notes;
    };
    std::optional<Found> found;
    EXPECT_NE(app.jobs.submitFor<Found>(
                  JobRunner::kDevicePollQueue,
                  [source = app.volumes, prober = app.volumeProber](JobContext&) {
                      Found f;
                      f.stick = FindPSPDrive(source, *prober, f.notes);
                      return f;
                  },
                  [&found](Found f) { found = std::move(f); }),
              0u);
    EXPECT_TRUE(PumpUntil(app, [&found] { return found.has_value(); }));
    if (!found)
        return false;
    for (const std::string& note : found->notes)
        WriteLog(app, note, "PSP");
    if (!found->stick)
        return false;
    drive = found->stick->volume.mountPoint;
    return true;
}

} // namespace korvi::test
