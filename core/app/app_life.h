#pragma once
// The program's life cycle: start-up, the database load and save, and shut-down.

#include <chrono>
#include <string>

namespace korvi {

struct AppState;

// Runs the start-up sequence. False when the program closed during it (another copy
// running in the same folder, a database that could not be loaded): the caller then
// ends the process.
bool StartApp(AppState& app);
// How long shut-down waits in all for running jobs before it goes on without them.
inline constexpr std::chrono::milliseconds kJobsShutdownWait{5000};
// How long of that the window's thread may wait itself, for workers that are ending.
inline constexpr std::chrono::milliseconds kJobsQuickEnd{50};

// Shut-down: running jobs are cancelled and nothing more of theirs reaches the library;
// with `bSave` the options and db.xml are written at once; then the jobs' workers get
// what is left of kJobsShutdownWait to end, the windows painting meanwhile (the host's
// whenIdle), before the windows are unloaded and the event loop ends. A nested call (a
// window unloading during shut-down) returns at once.
void CloseApp(AppState& app, bool bSave);

// How long a start waits for an automatic save of an earlier run that is still
// writing under the program folder's lock.
inline constexpr std::chrono::milliseconds kWriterWait{10000};
// Takes the program folder's lock; false, after telling the user, when another copy of
// the program holds it.
bool LockProgramFolder(AppState& app);
void StartRunLog(AppState& app);
void SetupStyle(AppState& app);
// Loads db.xml from the program folder; false with `error` (line and column) when it
// is missing or broken.
bool LoadDB(AppState& app, std::string* error = nullptr);
// Writes the options into the document and saves it atomically, after an automatic
// save under way (core/library/autosave.h). False, with the old file left as it was, when the
// database was never loaded or cannot be written. Its run-log line "Options Saved" goes
// under `logCategory`: the close's, or that of whoever else saves.
bool SaveDB(AppState& app, std::string* error = nullptr,
            const std::string& logCategory = "CLOSE APP");

} // namespace korvi
