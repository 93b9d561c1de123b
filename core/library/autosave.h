#pragma once
// The library saved as it changes: a few quiet seconds after the last change, db.xml
// is written as the close writes it (the options included), so that a crash, a power
// cut or a kill loses at most those seconds.
//
// The window's thread only puts the options into the document and forks: the child
// process holds a copy of the document as it was at that instant, whatever the window
// changes afterwards, and writes it to db.xml atomically (a temporary file renamed over
// it) while the window goes on. A job on the library queue waits for the child and
// reports a failure. Only one child writes at a time.
//
// A change is seen through the database's change count and the option values. A
// library that keeps changing (a long scan) is still written every kLongest. A failed
// write is logged and not repeated on its own: the next change tries again; the old
// db.xml stays as it was.
//
// The close's save (and any other save through save()) is never overtaken: it first
// stops a child still writing and waits until that child has ended, so nothing written
// before lands after it, then writes on the calling thread. Shut-down calls stop()
// before it waits for the jobs.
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
    // Replaces Database::save for the automatic writes (tests hold or fail them).
    void setWriter(Writer writer);

private:
    struct Child;

    void startWrite(AppState& app);
    void noteSaved(const AppState& app);

    std::shared_ptr<Child> child_;
    Writer writer_;
    bool started_ = false;
    bool urgent_ = false; // writeNow() asked for the next write not to wait
    std::uint64_t seenChanges_ = 0;
    std::unique_ptr<Options> seenOptions_;
    Clock::time_point firstChange_{}; // of those not yet written
    Clock::time_point lastChange_{};
    bool pending_ = false;
    std::uint64_t job_ = 0; // waits for the child under way, if any
};

} // namespace korvi
