#pragma once
// The job runner: every piece of work that may wait on a stick, a mount or a long walk
// of the disk runs here, never on the window's thread. A job has three steps:
//
//   plan   the caller, on the window's thread, before submitting: reads the state, asks
//          its questions, and captures by value (or shared) what the run needs;
//   run    on a worker: touches no AppState; gets a JobContext with the cancel flag, a
//          progress sink and an ordered way to hand partial results back;
//   apply  posted back to the window's thread: takes the result into the state. It is
//          dropped when the job's `wanted` check says the state has moved on, and once
//          the runner is shutting down.
//
// Where jobs run:
//   - a serial queue per key (JobRunner::StickQueue(mount point), kLibraryQueue, or
//     any other name): jobs of one key run one after another in the order submitted,
//     never side by side, so two writers of one stick never overlap;
//   - kPool (the empty key): a few workers for independent reads (pictures, tag lists).
// A worker thread exists only while its queue has work.
//
// Posting back: what a worker hands to the window's thread waits in the runner's
// mailbox (guarded by the runner's own mutex, so the hand-over is visible to race
// checkers) until the owning thread calls runPosted(). The GUI gives the runner a
// `wake` that asks the event loop for a turn that runs the next waiting function (and
// asks again while more wait), so input and painting come between any two; tests pump
// the mailbox themselves.
// Everything posted is posted in order: a job's progress, its posted parts and its
// apply reach the window's thread in the order the worker made them.
//
// Cancel: cancel(id), cancelQueue(key) and cancelAll() set the jobs' cancel flags; a
// job cancelled before it started never runs (its `ended` still comes). A running job
// sees the flag and ends early; its apply still runs (the result says what was done).
//
// Shut-down: shutdown(limit) refuses new jobs, cancels all, and waits at most `limit`
// in total for the running ones. A worker still running then (one stuck in the kernel
// on a dead stick) is left to end by itself: it owns only what its job captured and
// the runner's shared state, and its result is dropped. After shutdown nothing more is
// posted to the window's thread.
//
// setWaker, shutdown, runPosted and waitIdle are for the owning (window's) thread;
// submit, cancel*() and the queries may be called from any thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace korvi {

using JobId = std::uint64_t; // 0: no job

// What a progress window shows; the worker changes it through its JobContext, the
// window's thread sees the latest state (intermediate states may be skipped).
struct JobProgress {
    std::string text;    // e.g. the item under way
    std::string subText; // e.g. the member or file of the item under way
    std::uint64_t current = 0, currentMax = 0;
    std::uint64_t total = 0, totalMax = 0;
};

class JobContext {
public:
    virtual ~JobContext() = default;

    bool cancelled() const { return cancelFlag().load(std::memory_order_relaxed); }
    // For routines that poll a flag of their own.
    virtual const std::atomic<bool>& cancelFlag() const = 0;

    // Changes the job's progress; the window's thread is told soon, at most one update
    // waiting at a time, so a fast loop never floods it.
    virtual void progress(const std::function<void(JobProgress&)>& edit) = 0;
    void setText(std::string text)
    {
        progress([&](JobProgress& p) { p.text = std::move(text); });
    }
    void setSubText(std::string text)
    {
        progress([&](JobProgress& p) { p.subText = std::move(text); });
    }
    void setCurrent(std::uint64_t value, std::uint64_t max)
    {
        progress([&](JobProgress& p) { p.current = value, p.currentMax = max; });
    }
    void setTotal(std::uint64_t value, std::uint64_t max)
    {
        progress([&](JobProgress& p) { p.total = value, p.totalMax = max; });
    }

    // Runs `part` on the window's thread, in order with the job's other posts and
    // before its apply, under the same `wanted` check (a batch of a long job's results).
    virtual void post(std::function<void()> part) = 0;
};

// The window's-thread side of a job, besides its apply.
struct JobHooks {
    // Asked on the window's thread before each posted part and the apply; false drops
    // them (the stick was pulled, a newer request was made). Empty: always wanted.
    std::function<bool()> wanted;
    // The latest progress, on the window's thread.
    std::function<void(const JobProgress&)> progress;
    // The run threw: what() of the exception, instead of the apply (also under `wanted`).
    std::function<void(const std::string&)> failed;
    // Always last, once per job, whether it was applied, dropped, failed or cancelled
    // before it ran (not after shutdown): clears a "running" mark, enables menus.
    std::function<void()> ended;
};

// Hands out tokens so that an apply can tell it belongs to the latest request: take
// next() in the plan and check isCurrent() in `wanted`. Window's thread only.
class JobGeneration {
public:
    std::uint64_t next() { return ++current_; }
    bool isCurrent(std::uint64_t token) const { return token == current_; }
    // Makes every token handed out so far stale.
    void invalidate() { ++current_; }

private:
    std::uint64_t current_ = 0;
};

class JobRunner {
public:
    using WakeFn = std::function<void()>;

    // Every queue the program uses, named here only.
    static constexpr const char* kPool = "";
    // Writes to the library's folders (deleted files and saves, db.xml's automatic save).
    static constexpr const char* kLibraryQueue = "library";
    // The start's clean-up of the library's folders (library_cleanup.h): apart from the
    // library's queue, so that the automatic save's writer is never queued behind a
    // library disk that stopped answering.
    static constexpr const char* kLibraryCleanUpQueue = "library-cleanup";
    // Reading picked files to add them; the folder scans; archive imports.
    static constexpr const char* kAddFilesQueue = "add-files";
    static constexpr const char* kFolderScanQueue = "folder-scan";
    static constexpr const char* kArchiveQueue = "archive-import";
    // The once-a-second look for a stick.
    static constexpr const char* kDevicePollQueue = "device-poll";
    // The stick mounted at `mountPoint`: every job that writes to it, and its reads that
    // must see those writes in order.
    static std::string StickQueue(const std::string& mountPoint) { return "stick:" + mountPoint; }
    // Reads of a stick for the device views, one after another apart from its writers:
    // a listing need not wait for a transfer, and a stick that stopped answering holds
    // one worker.
    static std::string StickReadQueue(const std::string& mountPoint)
    {
        return "read:" + StickQueue(mountPoint);
    }
    // The look at one volume's space, under a time limit.
    static std::string VolumeQueue(const std::string& mountPoint) { return "volume:" + mountPoint; }

    explicit JobRunner(std::size_t poolSize = 4);
    // Shuts down with no wait: running workers are left to end by themselves.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Called from any thread when the mailbox gets its first waiting function; it must
    // make the owning thread call runPosted(1) soon. Set before the first job, or at once
    // when functions already wait (a job of the start made before its window).
    void setWaker(WakeFn wake);

    // Queues a job that returns nothing to apply. 0 when the runner is shutting down
    // (or no worker could be made); then nothing of the job runs, `ended` neither.
    // May be called from any thread (a job may start a helper job of its own).
    JobId submit(const std::string& queue, std::function<void(JobContext&)> run,
                 std::function<void()> apply = {}, JobHooks hooks = {});

    // Queues a job whose run makes a value the apply takes.
    template <class Result, class Run, class Apply>
    JobId submitFor(const std::string& queue, Run run, Apply apply, JobHooks hooks = {})
    {
        auto slot = std::make_shared<std::optional<Result>>();
        return submit(
            queue,
            [slot, run = std::move(run)](JobContext& ctx) mutable { slot->emplace(run(ctx)); },
            [slot, apply = std::move(apply)]() mutable {
                if (*slot)
                    apply(std::move(**slot));
            },
            std::move(hooks));
    }

    // submit() for code that may outlive the runner (a worker left behind by shutdown):
    // it holds only the runner's shared state and refuses (0) once the runner is shut
    // down or gone.
    using Submitter =
        std::function<JobId(const std::string& queue, std::function<void(JobContext&)> run)>;
    Submitter submitter() const;

    void cancel(JobId id);
    void cancelQueue(const std::string& queue);
    void cancelAll();

    // Cancels all, refuses new jobs, and waits at most `limit` in total for running
    // workers. True when every worker ended in time. Nothing is posted afterwards.
    bool shutdown(std::chrono::milliseconds limit);
    bool shuttingDown() const;

    // The job is queued or running, or its apply has not yet run.
    bool active(JobId id) const;
    // The job is active and has been cancelled: its posted parts, which run on the
    // window's thread, ask this to stop early.
    bool cancelled(JobId id) const;
    // A job of the queue is queued, running or waiting for its apply.
    bool busy(const std::string& queue) const;
    // Jobs queued, running or waiting for their apply, over all queues.
    std::size_t activeCount() const;
    // Worker threads now alive (those left behind by shutdown included).
    std::size_t workerCount() const;

    // runPosted(1) for as long as the runner lives, for a waker that may outlive it;
    // returns false, doing nothing, once the runner is gone.
    std::function<bool()> drainer() const;

    // Runs what is waiting in the runner's mailbox, in order, `most` functions at most.
    // Returns how many ran.
    std::size_t runPosted(std::size_t most = SIZE_MAX);
    // Pumps the mailbox until no job is active or `limit` has passed; true when idle.
    // For tests and for code without an event loop.
    bool waitIdle(std::chrono::milliseconds limit);
    // Pumps the mailbox until `done` (asked after each pump), `limit` has passed, or no
    // job is left that could post; returns done(). Sleeps while nothing arrives.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Sleeps until something waits in the mailbox, no job is left that could post, or
    // `limit` has passed; true when something waits. Runs nothing: for a caller that
    // times each function it runs.
    bool waitPosted(std::chrono::milliseconds limit);
    // Waits at most `limit` for the worker threads (those left behind by shutdown too)
    // to end; true when none is left.
    bool waitForWorkers(std::chrono::milliseconds limit);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace korvi
