#pragma once
// The library saved as it changes: a few quiet seconds after the last change, db.xml
// is written as the close writes it (the options included), so that a crash, a power
// cut or a kill loses at most those seconds.
//
// The window's thread only puts the options into the document and forks: the child
// process holds a copy of the document as it was at that instant, whatever the window
// changes afterwards, and writes it to db.xml atomically (a temporary file renamed over
// it) while the window goes on. A job on the library queue reads the child's report and
// hands a failure back to the window's thread. Only one child writes at a time.
//
// The child holds up nothing. It reports as soon as its file is in place, and the job
// that read the report reaps it if it ends within a moment, else a later job does: a
// child may be unable to end for as long as a stopped stick does not answer (ending
// closes the files it inherited, and the kernel waits for the stick on each). Neither
// the window's thread nor the next write waits for that.
// It outlives the program when that is killed, so that a write under way completes;
// until it has, it keeps the program folder's lock and marks it as a writer's, and a
// new start waits for it (platform/instance_lock.h).
//
// A change is seen through the database's change count and the option values. A
// library that keeps changing (a long scan) is still written every kLongest. A failed
// write keeps the change pending: it is tried again at a later quiet tick, after a
// pause that grows with each failure in a row; from the second failure in a row on,
// failure() says why for the main window's status line. The old db.xml stays as it
// was.
//
// The close's save (and any other save through save()) is never overtaken: it first
// stops a child still writing, gives it a short moment to end and removes what it left
// half-written, then writes on the calling thread. Shut-down calls stop() before it
// waits for the jobs.
//
// Nothing is written before loaded() (the first run's wizard calls it when it
// finishes): an unfinished first run leaves db.xml as it was shipped.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvi {

struct AppState;
struct Options;
class Database;

class AutoSave {
public:
    using Clock = std::chrono::steady_clock;
    // How long the library must stay unchanged before it is written.
    static constexpr std::chrono::seconds kQuiet{3};
    // How long a change waits at most while the library keeps changing.
    static constexpr std::chrono::seconds kLongest{30};
    // The pause before a failed write is tried again doubles with each failure in a
    // row, from kQuiet up to this.
    static constexpr std::chrono::seconds kLongestRetry{120};
    // How long a stopped child is given to end before the caller goes on without it
    // (one the kernel holds closing a file on a stopped stick does not end in time).
    static constexpr std::chrono::milliseconds kStopMoment{200};
    // How long the job that read a child's report waits for the child to end before it
    // leaves it to be reaped by a later one.
    static constexpr std::chrono::milliseconds kReapMoment{1000};

    // Writes the document to its file; false with the reason. Runs in the child.
    using Writer = std::function<bool(const Database& db, std::string* error)>;

    AutoSave();
    // Stops a child still writing.
    ~AutoSave();
    AutoSave(const AutoSave&) = delete;
    AutoSave& operator=(const AutoSave&) = delete;

    // The library as it is now counts as saved, and automatic writes begin.
    void loaded(const AppState& app);
    // Called on the window's thread every second or so: notes a change and, once the
    // library has been quiet for kQuiet, starts a write unless one is under way (the
    // newest state then goes at the next tick after it).
    void tick(AppState& app, Clock::time_point now);
    // Starts an automatic write of the changes now, without waiting for the library to
    // be quiet (after an import or a scan that added items). With a write under way,
    // the newest state goes at the first tick after it.
    void writeNow(AppState& app);
    // Writes the document to its file now, on the calling (window's) thread, after
    // stopping an automatic write under way. On failure the old file stays and `error`
    // says why.
    bool save(AppState& app, std::string* error);
    // Stops an automatic write under way (its copy of the library does not land) and
    // starts no more.
    void stop();

    // A change waits to be written.
    bool pending() const { return pending_; }
    // Why the automatic writes fail, once two or more in a row have; empty otherwise.
    const std::string& failure() const { return failure_; }
    // Replaces Database::save for the automatic writes (tests hold or fail them).
    void setWriter(Writer writer);

private:
    struct Child;

    void startWrite(AppState& app);
    void noteSaved(const AppState& app);
    // The write just made (or not made) failed with `error`.
    void writeFailed(AppState& app, const std::string& error);
    void writeDone(AppState& app);

    std::shared_ptr<Child> child_;
    Writer writer_;
    bool started_ = false;
    bool urgent_ = false; // writeNow() asked for the next write not to wait
    std::uint64_t seenChanges_ = 0;
    std::unique_ptr<Options> seenOptions_;
    Clock::time_point firstChange_{}; // of those not yet written
    Clock::time_point lastChange_{};
    bool pending_ = false;
    std::uint64_t job_ = 0;  // reads the report of the child under way, if any
    int failures_ = 0;       // automatic writes that failed in a row
    bool retryTimed_ = true; // retryAt_ counts from the tick after the last failure
    Clock::time_point retryAt_{};
    std::string failure_;
};

} // namespace korvi
