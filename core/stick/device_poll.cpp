/*
 * Runs the device poll and stick space reads as jobs. The probing runs on a worker with shared
 * handles to the volume source and prober, and the result comes back on the window's thread. Poll
 * steps share one queue and are refused while a step is busy; space reads go on the connected
 * stick's own queue, behind the writes already queued there.
 */
#include "core/stick/device_poll.h"

#include "core/library/app_state.h"

#include <memory>
#include <string>
#include <utility>

namespace korvi {

bool StartDevicePoll(AppState& app, std::function<void(const DevicePollResult&)> apply)
{
    // While the poll queue is busy a new step is refused, which keeps it to one step at a time.
    if (app.closing || app.jobs.busy(JobRunner::kDevicePollQueue))
        return false;
    // These create app.volumes and app.volumeProber when they are null; the lambdas below capture
    // them, and the worker dereferences the prober.
    GetVolumeSource(app);
    GetVolumeProber(app);
    JobHooks hooks;
    // A step that failed decides nothing; the log says why and the next tick tries again.
    hooks.failed = [&app](const std::string& error) {
        WriteLog(app, "The device poll failed: " + error, "PSP");
    };
    // This is read on the window's thread when the step starts, so the apply step can tell a look
    // slowed by a transfer from a hung one.
    const bool stickBusy =
        app.device.gPSPConnected && app.jobs.busy(JobRunner::StickQueue(app.device.gPSPDrive));
    return app.jobs.submitFor<DevicePollResult>(
               JobRunner::kDevicePollQueue,
               [source = app.volumes, prober = app.volumeProber, from = DevicePollStartOf(app),
                stickBusy](JobContext&) {
                   DevicePollResult r = ProbeDevice(source, *prober, from);
                   r.stickBusy = stickBusy;
                   return r;
               },
               [apply = std::move(apply)](DevicePollResult r) { apply(r); }, std::move(hooks)) != 0;
}

bool StartStickSpaceRead(AppState& app, std::function<void()> applied)
{
    if (app.closing || !app.device.gPSPConnected)
        return false;
    GetVolumeSource(app);
    GetVolumeProber(app);
    return app.jobs.submitFor<DevicePollResult>(
               JobRunner::StickQueue(app.device.gPSPDrive),
               [source = app.volumes, prober = app.volumeProber, from = DevicePollStartOf(app)](
                   JobContext&) { return ProbeDevice(source, *prober, from); },
               [&app, applied = std::move(applied)](DevicePollResult r) {
                   for (const std::string& note : r.notes)
                       WriteLog(app, note, "PSP");
                   TakeStickSpace(app, r);
                   if (applied)
                       applied();
               }) != 0;
}

} // namespace korvi
