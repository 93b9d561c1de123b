#pragma once
// The library saved as it changes: a few quiet seconds after the last change, db.xml
// is written as the close writes it (the options included), so that a crash, a power
// cut or a kill loses at most those seconds. The document is turned into text on the
// window's thread; the file is written and renamed on the job runner's library queue,
// so the window never waits on the disk.
//
// A change is seen through the database's change count and the option values. A
// library that keeps changing (a long scan) is still written every kLongest. A failed
// write is logged and not repeated on its own: the next change tries again.
//
// Writes are ordered: each gets a number when its text is made, and a write never
// replaces the file with text older than what is already there. The close (and the
// session's end) write on the window's thread through save(), which waits for an
// automatic write under way and makes every older one that has not begun a no-op.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvi {

struct AppState;
struct Options;

class AutoSave {
public:
    using Clock = std::chrono::steady_clock;
    // How long the library must stay unchanged before it is written.
    static constexpr std::chrono::seconds kQuiet{3};
    // How long a change waits at most while the library keeps changing.
    static constexpr std::chrono::seconds kLongest{30};

    // Replaces the file with the text; false with the reason. Runs on a worker.
    using Writer = std::function<bool(const std::filesystem::path& file, std::string_view text,
                                      std::string* error)>;

    AutoSave();
    ~AutoSave();
    AutoSave(const AutoSave&) = delete;
    AutoSave& operator=(const AutoSave&) = delete;

    // The library as loaded counts as saved; no automatic write happens before this.
    void loaded(const AppState& app);
    // Called on the window's thread every second or so: notes a change and, once the
    // library has been quiet for kQuiet, starts a write unless one is under way (the
    // newest state then goes at the next tick after it).
    void tick(AppState& app, Clock::time_point now);
    // Writes the document to its file now, on the calling (window's) thread, after an
    // automatic write under way. On failure the old file stays and `error` says why.
    bool save(AppState& app, std::string* error);

    // A change waits to be written.
    bool pending() const { return pending_; }
    // Replaces Database::SaveText for the automatic writes (tests hold or fail them).
    // Set it before the first tick.
    void setWriter(Writer writer);

private:
    struct Writes;

    void startWrite(AppState& app);
    void noteSaved(const AppState& app);

    std::shared_ptr<Writes> writes_;
    bool started_ = false;
    std::uint64_t issued_ = 0; // the number of the newest text handed out for writing
    std::uint64_t seenChanges_ = 0;
    std::unique_ptr<Options> seenOptions_;
    Clock::time_point firstChange_{}; // of those not yet written
    Clock::time_point lastChange_{};
    bool pending_ = false;
    std::uint64_t job_ = 0; // the automatic write under way, if any
};

} // namespace korvi
