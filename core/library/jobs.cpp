/*
 * Runs jobs on detached worker threads, one set of workers per named queue, and hands their
 * results back to the owning thread through a mailbox. Core holds the shared state under `mutex`:
 * pending jobs per queue, the active map from submit to finish, and worker counts. The mailbox has
 * its own `mailMutex`, which is only ever taken inside `mutex`, never the other way round. submit
 * queues a job and may spawn a worker; work takes jobs until its queue is empty and posts finish,
 * which applies or reports failure, removes the job from active and calls `ended`. Workers and
 * posted closures hold Core through shared_ptr, so it outlives the JobRunner.
 */
#include "core/library/jobs.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace korvi {

namespace {

// Shared by the worker and the window's thread through shared_ptr; `cancel` may be set from any
// thread while the job waits or runs.
struct Job {
    JobId id = 0;
    std::string queue;
    std::function<void(JobContext&)> run;
    std::function<void()> apply;
    JobHooks hooks;
    std::atomic<bool> cancel{false};

    // Set by the worker before it posts the finish; read on the window's thread after.
    bool skipped = false; // cancelled before it ran
    bool failed = false;
    std::string error;

    // Guards `progress` and `progressPending`. `progressPending` stays true while one update is
    // posted but has not yet run.
    std::mutex progressMutex;
    JobProgress progress;
    bool progressPending = false;
};

struct Queue {
    std::deque<std::shared_ptr<Job>> pending;
    // For the pool key up to poolSize.
    std::size_t workers = 0; // serial queues: 0 or 1
};

} // namespace

struct JobRunner::Core : std::enable_shared_from_this<JobRunner::Core> {
    // A pool size of 0 is raised to 1, so the pool queue can always get a worker.
    explicit Core(std::size_t pool) : poolSize(pool == 0 ? 1 : pool) {}

    const std::size_t poolSize;

    mutable std::mutex mutex;
    std::condition_variable workersChanged;
    WakeFn wake; // set on the owning thread, under `mutex`
    bool closing = false;
    JobId nextId = 1;
    std::map<std::string, Queue> queues;
    // Every job from submit until its finish ran on the window's thread.
    std::unordered_map<JobId, std::shared_ptr<Job>> active;
    // active.size(), readable without the lock: waitIdle() tests it while holding
    // mailMutex, which must never be held while taking `mutex`.
    std::atomic<std::size_t> activeCount{0};
    // All worker threads alive, those left running after shutdown included; shutdown and
    // waitForWorkers wait on `workersChanged` for it to reach 0.
    std::size_t workers = 0;

    std::mutex mailMutex;
    std::condition_variable mailArrived;
    std::deque<std::function<void()>> mail;

    // Hands `fn` to the window's thread unless shut-down has begun. Under the lock, so
    // that nothing is posted once shutdown() has returned.
    void postBack(std::function<void()> fn)
    {
        std::lock_guard lock(mutex);
        if (closing)
            return;
        bool first = false;
        {
            std::lock_guard mailLock(mailMutex);
            first = mail.empty();
            mail.push_back(std::move(fn));
            // Wakes waitUntil and waitPosted, which sleep on `mailArrived`.
            mailArrived.notify_all();
        }
        // A wake only for the first: while more wait, each turn asks for the next.
        if (first && wake)
            wake();
    }

    bool isClosing() const
    {
        std::lock_guard lock(mutex);
        return closing;
    }

    // Takes the next job of `queue` for a worker; null (and the worker counted out)
    // when the queue is empty.
    std::shared_ptr<Job> take(const std::string& queue)
    {
        std::lock_guard lock(mutex);
        auto it = queues.find(queue);
        if (it != queues.end() && !it->second.pending.empty()) {
            auto job = std::move(it->second.pending.front());
            it->second.pending.pop_front();
            return job;
        }
        // A worker that finds its queue empty counts itself out in the same lock; the last one
        // erases the entry. The next submit to that key then sees no workers and spawns a new one.
        if (it != queues.end() && --it->second.workers == 0 && it->second.pending.empty())
            queues.erase(it);
        --workers;
        workersChanged.notify_all();
        return nullptr;
    }

    // Starts a worker for `queue`; the caller holds the lock. False when no thread
    // could be made.
    bool spawn(const std::string& queue)
    {
        try {
            // The thread holds a shared_ptr to Core, so Core lives while any worker runs, even
            // after the JobRunner is gone.
            std::thread([self = shared_from_this(), queue] { self->work(queue); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        // Counted only once the thread exists. The new thread's take() blocks on `mutex`, which
        // the caller holds, until these counts are in.
        ++queues[queue].workers;
        ++workers;
        return true;
    }

    JobId submit(std::shared_ptr<Job> job);
    std::size_t runPosted(std::size_t most);
    void work(const std::string& queue);
    void finish(const std::shared_ptr<Job>& job);
};

namespace {

class Context final : public JobContext {
public:
    Context(std::shared_ptr<JobRunner::Core> core, std::shared_ptr<Job> job)
        : core_(std::move(core)), job_(std::move(job))
    {}

    const std::atomic<bool>& cancelFlag() const override { return job_->cancel; }

    void progress(const std::function<void(JobProgress&)>& edit) override
    {
        {
            std::lock_guard lock(job_->progressMutex);
            edit(job_->progress);
            // The edit is always applied, but a post is made only when none is waiting and a
            // progress hook exists. The posted closure reads the state at its own turn, so edits
            // in between are merged into one update.
            if (job_->progressPending || !job_->hooks.progress)
                return;
            job_->progressPending = true;
        }
        core_->postBack([core = core_, job = job_] {
            JobProgress shown;
            {
                std::lock_guard lock(job->progressMutex);
                // Cleared before the hook runs, so an edit made after this point posts a new
                // update.
                job->progressPending = false;
                shown = job->progress;
            }
            if (core->isClosing() || (job->hooks.wanted && !job->hooks.wanted()))
                return;
            job->hooks.progress(shown);
        });
    }

    void post(std::function<void()> part) override
    {
        core_->postBack([core = core_, job = job_, part = std::move(part)] {
            if (core->isClosing() || (job->hooks.wanted && !job->hooks.wanted()))
                return;
            part();
        });
    }

private:
    std::shared_ptr<JobRunner::Core> core_;
    std::shared_ptr<Job> job_;
};

} // namespace

void JobRunner::Core::work(const std::string& queue)
{
    auto self = shared_from_this();
    while (auto job = take(queue)) {
        // A job cancelled before its turn is marked skipped and never run; finish still calls
        // `ended` for it.
        if (job->cancel.load()) {
            job->skipped = true;
        } else {
            Context ctx(self, job);
            try {
                // Exceptions are caught, so a throwing run never ends the worker thread; the
                // message goes to the `failed` hook.
                job->run(ctx);
            } catch (const std::exception& e) {
                job->failed = true;
                job->error = e.what();
            } catch (...) {
                job->failed = true;
                job->error = "unknown error";
            }
        }
        job->run = nullptr; // what the run captured goes with the run
        const JobHooks& h = job->hooks;
        // A job with no apply and no hooks needs nothing on the window's thread, so it leaves
        // `active` here. The notify is made under `mailMutex`, so a waiter between its predicate
        // check and its sleep cannot miss the new count.
        if (!job->apply && !h.wanted && !h.progress && !h.failed && !h.ended) {
            // Nothing to do on the window's thread; waitIdle() is woken all the same.
            {
                std::lock_guard lock(mutex);
                active.erase(job->id);
                activeCount = active.size();
            }
            std::lock_guard mailLock(mailMutex);
            mailArrived.notify_all();
            continue;
        }
        postBack([self, job] { self->finish(job); });
    }
}

void JobRunner::Core::finish(const std::shared_ptr<Job>& job)
{
    // After shutdown, `active` has already been cleared and no hook runs.
    if (isClosing())
        return;
    // `wanted` is asked once and covers both the failure report and the apply; skipped jobs get
    // neither.
    if (!job->skipped && (!job->hooks.wanted || job->hooks.wanted())) {
        if (job->failed) {
            if (job->hooks.failed)
                job->hooks.failed(job->error);
        } else if (job->apply) {
            job->apply();
        }
    }
    {
        std::lock_guard lock(mutex);
        active.erase(job->id);
        activeCount = active.size();
    }
    // `ended` runs after the job has left `active`, so active(id) and busy() already report it as
    // done. Closing is checked again because the apply or failure hook may have started shutdown.
    if (job->hooks.ended && !isClosing())
        job->hooks.ended();
}

JobRunner::JobRunner(std::size_t poolSize) : core_(std::make_shared<Core>(poolSize)) {}

JobRunner::~JobRunner()
{
    // With a zero limit, workers still running keep Core alive through their own shared_ptr.
    shutdown(std::chrono::milliseconds(0));
}

void JobRunner::setWaker(WakeFn wake)
{
    std::lock_guard lock(core_->mutex);
    core_->wake = std::move(wake);
    // What was posted before there was a waker would otherwise wait for good: a wake
    // comes only with the first function to wait.
    bool waiting = false;
    {
        std::lock_guard mailLock(core_->mailMutex);
        waiting = !core_->mail.empty();
    }
    // A waker set after posts were made would otherwise never be called for them.
    if (waiting && core_->wake)
        core_->wake();
}

JobId JobRunner::Core::submit(std::shared_ptr<Job> job)
{
    std::lock_guard lock(mutex);
    if (closing)
        return 0;
    job->id = nextId++;
    Queue& q = queues[job->queue];
    q.pending.push_back(job);
    // Serial queues get one worker, the pool poolSize. For example, with poolSize 4 and four pool
    // workers busy, a fifth pool job stays in `pending` until a worker is free and takes it.
    const std::size_t limit = job->queue.empty() ? poolSize : 1;
    // A failed spawn refuses the job only when the queue has no worker; with one already running,
    // the job waits for it. The id taken by a refused job is not used again.
    if (q.workers < limit && !spawn(job->queue) && q.workers == 0) {
        q.pending.pop_back();
        if (q.pending.empty())
            queues.erase(job->queue);
        return 0;
    }
    // Only accepted jobs enter `active`, so a refused job never gets `ended`.
    active.emplace(job->id, job);
    activeCount = active.size();
    return job->id;
}

JobId JobRunner::submit(const std::string& queue, std::function<void(JobContext&)> run,
                        std::function<void()> apply, JobHooks hooks)
{
    auto job = std::make_shared<Job>();
    job->queue = queue;
    job->run = std::move(run);
    job->apply = std::move(apply);
    job->hooks = std::move(hooks);
    return core_->submit(std::move(job));
}

JobRunner::Submitter JobRunner::submitter() const
{
    // Holds Core weakly, so a left-behind worker does not keep it alive. Jobs made here have no
    // apply or hooks, so work removes them from `active` itself.
    return [weak = std::weak_ptr<Core>(core_)](const std::string& queue,
                                               std::function<void(JobContext&)> run) -> JobId {
        auto core = weak.lock();
        if (!core)
            return 0;
        auto job = std::make_shared<Job>();
        job->queue = queue;
        job->run = std::move(run);
        return core->submit(std::move(job));
    };
}

void JobRunner::cancel(JobId id)
{
    std::lock_guard lock(core_->mutex);
    // Only the flag is set: a queued job is skipped when taken, and a running one must poll the
    // flag.
    if (auto it = core_->active.find(id); it != core_->active.end())
        it->second->cancel = true;
}

void JobRunner::cancelQueue(const std::string& queue)
{
    std::lock_guard lock(core_->mutex);
    for (auto& [id, job] : core_->active)
        if (job->queue == queue)
            job->cancel = true;
}

void JobRunner::cancelAll()
{
    std::lock_guard lock(core_->mutex);
    for (auto& [id, job] : core_->active)
        job->cancel = true;
}

bool JobRunner::shutdown(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Jobs and mail are moved out and destroyed at return, after `lock` is released, so their
    // captures are freed without `mutex` held.
    std::vector<std::shared_ptr<Job>> dropped; // released outside the lock
    std::deque<std::function<void()>> mail;
    std::unique_lock lock(core_->mutex);
    core_->closing = true;
    for (auto& [id, job] : core_->active) {
        job->cancel = true;
        dropped.push_back(job);
    }
    // With `active` cleared, finishes still in flight skip their hooks, and `ended` never comes.
    core_->active.clear();
    core_->activeCount = 0;
    for (auto& [name, q] : core_->queues) {
        for (auto& job : q.pending)
            dropped.push_back(std::move(job));
        q.pending.clear();
    }
    {
        std::lock_guard mailLock(core_->mailMutex);
        // The waiting functions are taken out and never run.
        mail.swap(core_->mail);
    }
    const bool ended =
        core_->workersChanged.wait_until(lock, deadline, [this] { return core_->workers == 0; });
    lock.unlock();
    return ended;
}

bool JobRunner::shuttingDown() const
{
    return core_->isClosing();
}

bool JobRunner::active(JobId id) const
{
    std::lock_guard lock(core_->mutex);
    return core_->active.count(id) != 0;
}

bool JobRunner::cancelled(JobId id) const
{
    std::lock_guard lock(core_->mutex);
    auto it = core_->active.find(id);
    return it != core_->active.end() && it->second->cancel.load();
}

bool JobRunner::busy(const std::string& queue) const
{
    std::lock_guard lock(core_->mutex);
    for (const auto& [id, job] : core_->active)
        if (job->queue == queue)
            return true;
    return false;
}

std::size_t JobRunner::activeCount() const
{
    std::lock_guard lock(core_->mutex);
    return core_->active.size();
}

std::size_t JobRunner::workerCount() const
{
    std::lock_guard lock(core_->mutex);
    return core_->workers;
}

std::size_t JobRunner::Core::runPosted(std::size_t most)
{
    std::size_t ran = 0;
    while (ran < most) {
        std::function<void()> fn;
        bool more = false;
        {
            std::lock_guard lock(mailMutex);
            if (mail.empty())
                return ran;
            // Functions run in the order they were posted.
            fn = std::move(mail.front());
            mail.pop_front();
            more = !mail.empty();
        }
        // `fn` may open a modal window whose own event loop runs meanwhile: ask it to
        // go on with the rest, in order, rather than leave them waiting behind it.
        if (more && wake)
            wake();
        fn();
        ++ran;
    }
    return ran;
}

std::size_t JobRunner::runPosted(std::size_t most)
{
    return core_->runPosted(most);
}

std::function<bool()> JobRunner::drainer() const
{
    return [weak = std::weak_ptr<Core>(core_)] {
        auto core = weak.lock();
        if (!core)
            return false;
        // One function per call, so the event loop gets a turn between any two.
        core->runPosted(1);
        return true;
    };
}

bool JobRunner::waitIdle(std::chrono::milliseconds limit)
{
    return waitUntil([this] { return activeCount() == 0; }, limit);
}

bool JobRunner::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        runPosted();
        const std::size_t active = activeCount();
        // `active` is read before sleeping so the predicate notices any change. With none active,
        // no job is left that could post, since finish is posted before a job leaves `active`.
        if (done() || active == 0)
            return done();
        // Woken by a post, or by a job that ends with nothing to post.
        bool arrived = false;
        {
            std::unique_lock lock(core_->mailMutex);
            // Wakes on new mail, or on a change in the active count (a job that ended without
            // posting).
            arrived = core_->mailArrived.wait_until(lock, deadline, [this, active] {
                return !core_->mail.empty() || core_->activeCount.load() != active;
            });
        }
        if (!arrived)
            return done();
    }
}

bool JobRunner::waitPosted(std::chrono::milliseconds limit)
{
    std::unique_lock lock(core_->mailMutex);
    // Also returns once no job is active, since nothing more can be posted then.
    core_->mailArrived.wait_for(
        lock, limit, [this] { return !core_->mail.empty() || core_->activeCount.load() == 0; });
    return !core_->mail.empty();
}

bool JobRunner::waitForWorkers(std::chrono::milliseconds limit)
{
    std::unique_lock lock(core_->mutex);
    return core_->workersChanged.wait_for(lock, limit, [this] { return core_->workers == 0; });
}

} // namespace korvi
