#include "core/library/autosave.h"

#include "core/library/app_state.h"
#include "core/library/jobs.h"
#include "core/library/options.h"
#include "platform/atomic_file.h"
#include "platform/instance_lock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korvi {

namespace {

// The first byte of a child's report: the file is in place, or it is not (the reason
// follows). A report that ends before its first byte is a child that died.
constexpr char kWritten = 'W';
constexpr char kFailed = 'F';

// In the child: writes, reports, and ends without running anything of the parent's
// (no exit handlers, no buffers flushed).
[[noreturn]] void RunChild(const AutoSave::Writer& writer, const Database& db, int report, int lock,
                           const std::filesystem::path& lockFile)
{
    // Signals meant for the whole program (a terminal's Ctrl+C, a session that ends) do
    // not cut the write short: only the program stops it, with SIGKILL.
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::signal(s, SIG_IGN);
    // The report and the lock move to the lowest descriptors: a child that dies closes
    // them first, before any file it inherited on a stick that may not answer.
    if (report != STDIN_FILENO) {
        ::dup2(report, STDIN_FILENO);
        ::close(report);
        report = STDIN_FILENO;
    }
    if (lock >= 0 && lock != STDOUT_FILENO) {
        ::dup2(lock, STDOUT_FILENO);
        ::close(lock);
        lock = STDOUT_FILENO;
    }
    const int mark = lock >= 0 ? platform::InstanceLock::MarkWriter(lockFile) : -1;
    std::string error;
    std::string message(1, kWritten);
    if (!writer(db, &error))
        message = kFailed + (error.empty() ? std::string("the file could not be written") : error);
    [[maybe_unused]] const ssize_t n = ::write(report, message.data(), message.size());
    // The lock before the mark: a new start that finds the lock held and no mark takes
    // the holder for a running copy.
    ::close(report);
    if (lock >= 0)
        ::close(lock);
    if (mark >= 0)
        ::close(mark);
    ::_exit(message[0] == kWritten ? 0 : 1);
}

// The system calls themselves: the C library's declarations of them lack C linkage.
int PidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
void PidfdKill(int pidfd)
{
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

// A descriptor closed with the job that owns it (also one that never ran): the read
// end of a child's report, the job's own pidfd of the child.
struct OwnedFd {
    explicit OwnedFd(int fd) : fd(fd) {}
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int fd;
};

// Whether the process behind `pidfd` ends within `limit`.
bool EndsWithin(int pidfd, std::chrono::milliseconds limit)
{
    pollfd p{pidfd, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (r != 0 || left.count() <= 0)
            return r > 0;
    }
}

} // namespace

// The child writing now, shared with the job that reads its report (which may outlive
// a shut-down that stopped waiting). The child is signalled through a pidfd, which
// never names another process once the child has been reaped.
struct AutoSave::Child {
    std::mutex mutex;
    std::uint64_t current = 0; // the number of the child writing now; 0: none
    std::uint64_t numbered = 0;
    int pidfd = -1;
    std::filesystem::path file;
    // Children that had not ended when their report was read, tried again by each later
    // report's job.
    std::mutex reapMutex;
    std::vector<pid_t> unreaped;

    // With the mutex held: takes on a new child; returns its number.
    std::uint64_t start(int fd, std::filesystem::path written)
    {
        forget(); // a child whose report nobody read (its job was cancelled) is left to end
        pidfd = fd;
        file = std::move(written);
        return current = ++numbered;
    }
    // With the mutex held: stops the child and gives it a short moment to end, then
    // removes what it may have left half-written. A child that has not ended by then is
    // one the kernel holds in a close that waits on a stick: it writes nothing more.
    void stop()
    {
        if (current == 0)
            return;
        if (pidfd >= 0) {
            PidfdKill(pidfd);
            EndsWithin(pidfd, kStopMoment);
        }
        forget();
        platform::RemoveStaleTemporaries(file);
    }
    void forget()
    {
        if (pidfd >= 0)
            ::close(pidfd);
        pidfd = -1;
        current = 0;
    }

    // On a worker: reads the report of child number `mine`; why it failed, or empty
    // (also when it was stopped on purpose).
    std::string wait(std::uint64_t mine, int report)
    {
        std::string text;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(report, buf, sizeof buf);
            if (n > 0)
                text.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                break; // the report is closed: written, failed or died
        }
        std::lock_guard lock(mutex);
        if (current != mine)
            return {};
        forget();
        if (!text.empty() && text[0] == kWritten)
            return {};
        if (text.size() > 1)
            return text.substr(1);
        platform::RemoveStaleTemporaries(file);
        return "the writing process ended before it had finished";
    }

    // On a worker, once the report of child `pid` is read: reaps it when it ends within
    // a moment, else leaves it to a later job, as it may be held for as long as a stick
    // does not answer. Reaps what earlier jobs left and has ended since.
    void reap(pid_t pid, int ownPidfd)
    {
        if (ownPidfd >= 0)
            EndsWithin(ownPidfd, kReapMoment);
        std::lock_guard lock(reapMutex);
        unreaped.push_back(pid);
        std::erase_if(unreaped, [](pid_t p) {
            int status = 0;
            pid_t r;
            while ((r = ::waitpid(p, &status, WNOHANG)) < 0 && errno == EINTR) {
            }
            return r != 0; // reaped, or not ours to reap any more
        });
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
    if (failures_ > 0) {
        if (!retryTimed_) {
            retryTimed_ = true;
            const int doublings = std::min(failures_ - 1, 10);
            retryAt_ = now + std::min<Clock::duration>(kQuiet * (1 << doublings), kLongestRetry);
        }
        if (now < retryAt_)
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

void AutoSave::writeFailed(AppState& app, const std::string& error)
{
    WriteLog(app, "DB not saved automatically: " + error, "ERROR");
    // The change stays to be written, after a pause counted from the next tick.
    pending_ = true;
    ++failures_;
    retryTimed_ = false;
    if (failures_ >= 2) {
        const bool shown = !failure_.empty();
        failure_ = error;
        if (!shown)
            app.ui().refreshPSPStatus();
    }
}

void AutoSave::writeDone(AppState& app)
{
    failures_ = 0;
    if (!failure_.empty()) {
        failure_.clear();
        app.ui().refreshPSPStatus();
    }
}

void AutoSave::startWrite(AppState& app)
{
    SaveOptions(app);
    pending_ = false;
    urgent_ = false;
    const std::string lockFile = app.instanceLock.held() ? app.gDBPath.string() + ".lock" : "";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        writeFailed(app, std::string("the writing process could not be started: ") +
                             std::strerror(errno));
        return;
    }
    auto pipe = std::make_shared<OwnedFd>(fds[0]);
    const pid_t pid = ::fork();
    if (pid == 0)
        RunChild(writer_, app.gDBDoc, fds[1], app.instanceLock.fd(), lockFile);
    const int forkError = errno;
    ::close(fds[1]);
    if (pid < 0) {
        writeFailed(app, std::string("the writing process could not be started: ") +
                             std::strerror(forkError));
        return;
    }
    const int pidfd = PidfdOpen(pid);
    auto ownPidfd = std::make_shared<OwnedFd>(pidfd >= 0 ? ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0) : -1);
    std::uint64_t mine = 0;
    {
        std::lock_guard lock(child_->mutex);
        mine = child_->start(pidfd, app.gDBDoc.path());
    }
    // What became of the write, once known; a job that never read the report keeps the
    // change pending.
    auto outcome = std::make_shared<std::optional<std::string>>();
    JobHooks hooks;
    hooks.failed = [outcome](const std::string& error) { *outcome = error; };
    hooks.ended = [this, &app, outcome] {
        if (!*outcome)
            pending_ = true;
        else if ((*outcome)->empty())
            writeDone(app);
        else
            writeFailed(app, **outcome);
    };
    job_ = app.jobs.submitFor<std::string>(
        JobRunner::kLibraryQueue,
        [child = child_, mine, pipe, pid, ownPidfd](JobContext&) {
            std::string error = child->wait(mine, pipe->fd);
            child->reap(pid, ownPidfd->fd);
            return error;
        },
        [outcome](std::string error) { *outcome = std::move(error); }, std::move(hooks));
    if (job_ == 0) {
        // The runner is shutting down: nobody would read the report, and the close
        // writes what is left.
        std::lock_guard lock(child_->mutex);
        child_->stop();
    }
}

bool AutoSave::save(AppState& app, std::string* error)
{
    std::lock_guard lock(child_->mutex);
    child_->stop();
    if (!app.gDBDoc.save(error)) {
        // What the stopped child was writing is still to be written.
        pending_ = true;
        return false;
    }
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
