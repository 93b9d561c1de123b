#include "core/app/app_life.h"

#include "core/archive/archive_import.h"
#include "core/library/app_state.h"
#include "core/library/file_routines.h"
#include "core/library/media_folders.h"
#include "core/library/options.h"
#include "core/scan/folder_scan.h"
#include "core/stick/stick_cleanup.h"
#include "platform/atomic_file.h"
#include "platform/end_on_signals.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvi {

bool LoadDB(AppState& app, std::string* error)
{
    DBLoadResult r = app.gDBDoc.load(app.gDBPath);
    app.dbLoaded = r.ok;
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

bool SaveDB(AppState& app, std::string* error, const std::string& logCategory)
{
    if (!app.dbLoaded) {
        // A database that failed to load is never written over.
        if (error)
            *error = "the database was not loaded";
        return false;
    }
    SaveOptions(app);
    WriteLog(app, "Options Saved", logCategory);
    // After an automatic write under way; none begun before lands after this one.
    return app.autosave.save(app, error);
}

void StartRunLog(AppState& app)
{
    pugi::xml_node e = app.gDBDoc.options().child("bdebuglog");
    bool missing = !e;
    if (missing) {
        app.gDebugLog = true;
    } else {
        // A text that is not a flag counts as missing: the log stays on.
        auto flag = ParseFlag(StoredText(e));
        missing = !flag;
        app.gDebugLog = flag.value_or(true);
    }
    if (!app.gDebugLog)
        return;
    if (!app.log.open(app.appDir / "RunLog.txt")) {
        // Without a file to write to, logging is off for the run.
        app.gDebugLog = false;
        return;
    }
    if (missing)
        WriteLog(app, "No bDebugLog element found in DB", "db error");
}

void SetupStyle(AppState& app)
{
    app.gStyle.FontName = "Verdana";
    app.gStyle.BackColor1 = -1;
    app.gStyle.BackColor2 = -1;
}

bool LockProgramFolder(AppState& app)
{
    std::filesystem::path lockFile = app.gDBPath;
    lockFile += ".lock";
    // A folder where no lock can be made (read-only, or a file system without locks)
    // does not stop the start.
    auto result = app.instanceLock.acquire(lockFile);
    // An automatic save of a run that ended (killed, say) completes under the lock: the
    // start waits for it, so that it loads the library as written.
    const auto end = std::chrono::steady_clock::now() + kWriterWait;
    while (result == platform::InstanceLock::Result::HeldElsewhere &&
           platform::InstanceLock::WriterMarked(lockFile) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        result = app.instanceLock.acquire(lockFile);
    }
    if (result == platform::InstanceLock::Result::HeldElsewhere) {
        app.ui().messageBox("Korvi is already running");
        return false;
    }
    return true;
}

namespace {

// What interrupted archive imports and save copies left in the library's folders is
// removed by a job: the library may lie on a disk that stops answering, and the window
// shows without waiting for it. The jobs that write there wait until it has ended, so
// that what it finds under TEMPUNZIP can only be an earlier run's.
void StartLibraryCleanUp(AppState& app)
{
    struct Notes {
        int imports = 0;
        std::vector<std::string> saves;
    };
    auto done = std::make_shared<std::promise<void>>();
    app.libraryCleaned = done->get_future().share();
    // Set however the job ends, also when it never runs (the program closes first).
    auto open = std::shared_ptr<void>(nullptr, [done](void*) { done->set_value(); });
    app.jobs.submitFor<Notes>(
        JobRunner::kLibraryCleanUpQueue,
        [library = LibraryFolder(app), saves = app.options.gDefaultDBPath,
         open](JobContext&) mutable {
            Notes notes;
            notes.imports = RemoveImportLeftovers(library);
            notes.saves = RecoverLibrarySaves(saves);
            open.reset();
            return notes;
        },
        [&app](Notes notes) {
            if (notes.imports > 0)
                WriteLog(app,
                         "Removed " + std::to_string(notes.imports) +
                             " unfinished archive import(s)",
                         "load");
            for (const std::string& note : notes.saves)
                WriteLog(app, note, "load");
        });
}

} // namespace

bool StartApp(AppState& app)
{
    Host& host = app.ui();
    app.gDBPath = app.appDir / "db.xml";
    // A second copy would save over the first one's changes: it leaves everything,
    // db.xml and the run log included, as it is.
    if (!LockProgramFolder(app))
        return false;
    int stale = 0;
    std::string error;
    bool loaded = false;
    {
        // Until the library is loaded there is nothing to save, and the event loop that
        // would close the program on a signal does not turn: a signal ends the start at
        // once, also while a large db.xml is read or its disk does not answer.
        const platform::EndOnSignals endOnSignals;
        stale = platform::RemoveStaleTemporaries(app.gDBPath);
        host.showSplash();
        loaded = LoadDB(app, &error);
    }
    if (!loaded) {
        host.messageBox("Korvi cannot start: its database " + app.gDBPath.string() +
                        " could not be loaded (" + error + ").\nThe file has been left as it is.");
        CloseApp(app, false);
        return false;
    }
    StartRunLog(app);
    if (stale > 0)
        WriteLog(app, "Removed " + std::to_string(stale) + " unfinished save(s) of db.xml", "load");
    WriteLog(app, "DB Loaded", "load");
    SetupStyle(app);
    WriteLog(app, "Style Setup", "load");
    LoadOptions(app);
    WriteLog(app, "Options Loaded", "load");
    // From here on a change to the library is written a few seconds after it is made;
    // on a first run, once the wizard has finished (closed before, it leaves no trace).
    if (!app.options.gFirstTime)
        app.autosave.loaded(app);
    StartLibraryCleanUp(app);
    LoadWatchFolders(app);
    WriteLog(app, "Watch Folders Loaded", "load");
    LoadSupportedFileTypes(app);
    WriteLog(app, "Supported File Types Loaded", "load");
    app.device.gPSPConnected = false;
    host.closeSplash();

    bool showMain = !app.options.gFirstTime;
    if (app.options.gFirstTime) {
        WriteLog(app, "Starting Setup Wizard", "load");
        if (!host.showStartWizard()) {
            WriteLog(app, "Setup Wizard not available", "load");
            showMain = true;
            app.autosave.loaded(app);
        }
    }
    if (showMain) {
        WriteLog(app, "Loading Main Form", "load");
        host.showMainWindow();
        // The first run scans only through the wizard, even when it cannot be shown.
        if (!app.options.gFirstTime && app.options.gScanOnAppStart) {
            WriteLog(app, "Starting Initial Background Scan", "load");
            RunBackScan(app);
        }
    }
    WriteLog(app, "Korvi Loaded Successfully", "load");
    return true;
}

namespace {

// The rest of the shut-down, once the jobs have ended or were given up on.
void EndApp(AppState& app)
{
    Host& host = app.ui();
    if (app.jobs.workerCount() > 0)
        WriteLog(app, "Jobs still running were left behind", "CLOSE APP");
    WriteLog(app, "FileSystemObject Released", "CLOSE APP");
    app.gDBDoc.clear();
    app.dbLoaded = false;
    WriteLog(app, "DB Released", "CLOSE APP");
    host.unloadAllWindows();
    WriteLog(app, "All Forms Unloaded", "CLOSE APP");
    WriteLog(app, std::string(46, '-'), "");
    WriteLog(app, "Korvi Closed at " + app.log.now(), "");
    app.log.close();
    app.instanceLock.release();
    host.quit();
}

} // namespace

void CloseApp(AppState& app, bool bSave)
{
    if (app.closing)
        return;
    app.closing = true;
    Host& host = app.ui();

    const auto start = std::chrono::steady_clock::now();
    // An automatic save under way is stopped: the close's own save writes the newest
    // state, and the jobs are not held up waiting for it.
    app.autosave.stop();
    // Running jobs are cancelled, and what they would still take into the library is
    // dropped: the library is final from here on and is saved while they end. Workers
    // that are just ending (their work done) get a moment, so that a close with nothing
    // under way ends at once.
    app.jobs.shutdown(kJobsQuickEnd);

    if (bSave) {
        host.showSaving();
        // The library stays in memory until it is saved or the user lets it go: a file
        // made read-only (or a full disk) can be put right and the save tried again.
        for (;;) {
            std::string error;
            if (SaveDB(app, &error)) {
                WriteLog(app, "DB Saved", "CLOSE APP");
                break;
            }
            WriteLog(app, "DB not saved: " + error, "ERROR");
            const MsgAnswer answer = host.messageBox(
                "The database could not be saved to " + app.gDBDoc.path().string() + " (" + error +
                    ").\nThe file on disk was left as it was. Choose Retry to try again, or "
                    "Cancel to close without saving the changes.",
                MsgButtons::RetryCancel, MsgIcon::Critical);
            if (answer != MsgAnswer::Retry || !app.dbLoaded)
                break;
        }
    }
    // The jobs get what is left of a few seconds to end (a file of a transfer under way is
    // removed); one stuck on a stick that stopped answering is left behind and never
    // holds the exit.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    host.whenIdle([&app] { return app.jobs.workerCount() == 0; },
                  std::max(kJobsShutdownWait - waited, std::chrono::milliseconds(0)),
                  [&app] { EndApp(app); });
}

} // namespace korvi
