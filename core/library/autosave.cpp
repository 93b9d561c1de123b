#include "core/library/autosave.h"

#include "core/library/app_state.h"
#include "core/library/jobs.h"
#include "core/library/options.h"
#include "platform/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvi {

namespace {

// In the child: writes, tells the parent why it failed through `report`, and ends
// without running anything of the parent's (no exit handlers, no buffers flushed).
[[noreturn]] void RunChild(const AutoSave::Writer& writer, const Database& db, int report,
                           pid_t parent)
{
    // It ends with the program, and the program's shut-down signals are not its own.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(2);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::signal(s, SIG_DFL);
    std::string error;
    const bool ok = writer(db, &error);
    if (!ok) {
        if (error.empty())
            error = "the file could not be written";
        [[maybe_unused]] const ssize_t n = ::write(report, error.data(), error.size());
    }
    ::_exit(ok ? 0 : 1);
}

// The read end of a child's report, closed with the job that owns it (also one that
// never ran).
struct ReportPipe {
    explicit ReportPipe(int fd) : fd(fd) {}
    ~ReportPipe() { ::close(fd); }
    ReportPipe(const ReportPipe&) = delete;
    ReportPipe& operator=(const ReportPipe&) = delete;
    int fd;
};

void Reap(pid_t pid, int* status)
{
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

// The child writing now, shared with the job that waits for it (which may outlive a
// shut-down that stopped waiting). Whoever reaps the child clears `pid` under the
// mutex, so a pid is only ever signalled while it still names an unreaped child.
struct AutoSave::Child {
    std::mutex mutex;
    pid_t pid = 0; // 0: none
    std::filesystem::path file;

    // With the mutex held: stops the child and waits until it has ended, then removes
    // what it may have left half-written.
    void stop()
    {
        if (pid == 0)
            return;
        ::kill(pid, SIGKILL);
        int status = 0;
        Reap(pid, &status);
        pid = 0;
        platform::RemoveStaleTemporaries(file);
    }

    // On a worker: waits for child `which` to end; why it failed, or empty (also when
    // it was stopped on purpose).
    std::string wait(pid_t which, int report)
    {
        std::string error;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(report, buf, sizeof buf);
            if (n > 0)
                error.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                break; // the child has ended
        }
        std::lock_guard lock(mutex);
        if (pid != which)
            return {};
        int status = 0;
        Reap(which, &status);
        pid = 0;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return {};
        if (WIFEXITED(status) && !error.empty())
            return error;
        platform::RemoveStaleTemporaries(file);
        return "the writing process ended before it had finished";
    }
};

AutoSave::AutoSave()
    : child_(std::make_shared<Child>()),
      writer_([](const Database& db, std::string* error) { return db.save(error); }),
      seenOptions_(new Options)
{}

AutoSave::~AutoSave()
{
    stop();
}

void AutoSave::setWriter(Writer writer)
{
    writer_ = std::move(writer);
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
    if (!pending_) {
        urgent_ = false;
        return;
    }
    if (!urgent_ && now - lastChange_ < kQuiet && now - firstChange_ < kLongest)
        return;
    if (job_ != 0 && app.jobs.active(job_))
        return;
    startWrite(app);
}

void AutoSave::writeNow(AppState& app)
{
    urgent_ = true;
    tick(app, Clock::now());
}

void AutoSave::startWrite(AppState& app)
{
    SaveOptions(app);
    // A failed start waits for the next change, as a failed write does.
    pending_ = false;
    urgent_ = false;
    auto report = [&app](const std::string& error) {
        WriteLog(app, "DB not saved automatically: " + error, "ERROR");
    };
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        report(std::string("the writing process could not be started: ") + std::strerror(errno));
        return;
    }
    auto pipe = std::make_shared<ReportPipe>(fds[0]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        RunChild(writer_, app.gDBDoc, fds[1], parent);
    const int forkError = errno;
    ::close(fds[1]);
    if (pid < 0) {
        report(std::string("the writing process could not be started: ") +
               std::strerror(forkError));
        return;
    }
    {
        std::lock_guard lock(child_->mutex);
        child_->pid = pid;
        child_->file = app.gDBDoc.path();
    }
    JobHooks hooks;
    hooks.failed = report;
    job_ = app.jobs.submitFor<std::string>(
        JobRunner::kLibraryQueue,
        [child = child_, pid, pipe](JobContext&) { return child->wait(pid, pipe->fd); },
        [report](const std::string& error) {
            if (!error.empty())
                report(error);
        },
        std::move(hooks));
    if (job_ == 0) {
        // The runner is shutting down: nobody would wait for the child, and the close
        // writes what is left.
        std::lock_guard lock(child_->mutex);
        child_->stop();
    }
}

bool AutoSave::save(AppState& app, std::string* error)
{
    std::lock_guard lock(child_->mutex);
    child_->stop();
    if (!app.gDBDoc.save(error))
        return false;
    noteSaved(app);
    return true;
}

void AutoSave::stop()
{
    started_ = false;
    std::lock_guard lock(child_->mutex);
    child_->stop();
}

} // namespace korvi
