#include "core/autosave.h"

#include "core/app_state.h"
#include "core/jobs.h"
#include "core/options.h"

#include <mutex>

namespace korvi {

// Shared with the write jobs, which may outlive a shut-down that stopped waiting.
struct AutoSave::Writes {
    Writer writer = Database::SaveText;
    std::mutex mutex;         // held while the file is written
    std::uint64_t newest = 0; // the number of the newest write begun

    // Writes text number `order` unless a newer one was begun; the reason when it failed.
    std::string write(std::uint64_t order, const std::filesystem::path& file,
                      const std::string& text)
    {
        std::lock_guard lock(mutex);
        if (order < newest)
            return {};
        newest = order;
        std::string error;
        if (writer(file, text, &error))
            return {};
        return error.empty() ? std::string("the file could not be written") : error;
    }
};

AutoSave::AutoSave() : writes_(std::make_shared<Writes>()), seenOptions_(new Options) {}

AutoSave::~AutoSave() = default;

void AutoSave::setWriter(Writer writer)
{
    writes_->writer = std::move(writer);
}

void AutoSave::noteSaved(const AppState& app)
{
    seenChanges_ = app.gDBDoc.changeCount();
    *seenOptions_ = app.options;
    pending_ = false;
}

void AutoSave::loaded(const AppState& app)
{
    noteSaved(app);
    started_ = true;
}

void AutoSave::tick(AppState& app, Clock::time_point now)
{
    if (!started_ || !app.dbLoaded || app.closing)
        return;
    const std::uint64_t changes = app.gDBDoc.changeCount();
    if (changes != seenChanges_ || app.options != *seenOptions_) {
        seenChanges_ = changes;
        *seenOptions_ = app.options;
        if (!pending_)
            firstChange_ = now;
        lastChange_ = now;
        pending_ = true;
    }
    if (!pending_ || (now - lastChange_ < kQuiet && now - firstChange_ < kLongest))
        return;
    if (job_ != 0 && app.jobs.active(job_))
        return;
    startWrite(app);
}

void AutoSave::startWrite(AppState& app)
{
    SaveOptions(app);
    std::string text = app.gDBDoc.toString();
    const std::uint64_t order = ++issued_;
    auto report = [&app](const std::string& error) {
        WriteLog(app, "DB not saved automatically: " + error, "ERROR");
    };
    JobHooks hooks;
    hooks.failed = report;
    job_ = app.jobs.submitFor<std::string>(
        JobRunner::kLibraryQueue,
        [writes = writes_, file = app.gDBDoc.path(), text = std::move(text), order](JobContext&) {
            return writes->write(order, file, text);
        },
        [report](const std::string& error) {
            if (!error.empty())
                report(error);
        },
        std::move(hooks));
    // A failed write waits for the next change. A runner that takes no more jobs is
    // shutting down, and the close writes what is left.
    pending_ = job_ == 0;
}

bool AutoSave::save(AppState& app, std::string* error)
{
    std::lock_guard lock(writes_->mutex);
    writes_->newest = ++issued_;
    if (!app.gDBDoc.save(error))
        return false;
    noteSaved(app);
    return true;
}

} // namespace korvi
