#pragma once
// The job runner's way back to the window's thread: a queued call on the application
// object, so that a job's progress, posted parts and apply run in the event loop.

namespace korvi {

class JobRunner;

// Makes `runner` post to the Qt event loop of the thread that owns the application
// object. Called at start-up (and by each main window, so tests get it too).
void PostJobsToEventLoop(JobRunner& runner);

} // namespace korvi
