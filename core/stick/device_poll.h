#pragma once
// The device poll as a job: the main window starts a step every second; ProbeDevice runs
// on a worker and the result reaches the window's thread through the job runner, so
// that a volume that hangs never holds up the window. One step runs at a time: while a
// step has not ended (its apply included), a further start is refused, so a poll held
// up by the mount table never piles up work.

#include "core/stick/device.h"

#include <functional>

namespace korvi {

// Starts a poll step for the present device state; `apply` gets the result on the
// window's thread (ApplyDeviceProbe is the caller's to call). False, and nothing
// started, while the step before has not ended or the program is closing.
bool StartDevicePoll(AppState& app, std::function<void(const DevicePollResult&)> apply);

// Reads the connected stick's space again, for a command that changed it: a job on the
// stick's queue, so that it comes after the writes queued there before it, whose look
// goes through the volumes' time limit. On the window's thread the space is taken into
// the state (TakeStickSpace) and `applied` runs, whether or not the stick answered.
// False, and nothing started, when no stick is connected or the program is closing.
bool StartStickSpaceRead(AppState& app, std::function<void()> applied);

} // namespace korvi
