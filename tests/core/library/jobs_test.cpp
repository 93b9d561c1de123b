/*
 * Tests JobRunner, which runs submitted jobs on worker threads grouped by queue name. Jobs of one
 * named queue run one at a time in order, while different queues and the shared pool run side by
 * side. Each job's posted functions, progress, apply and end hooks reach the owner in order when
 * it pumps them. The tests also cover cancelling, dropping stale results, failures, shutdown with
 * a stuck worker, and the waker that tells the owner something waits. Gate and Meeting hold
 * workers at a known point, each with a time limit so a broken runner fails instead of hanging.
 */
#include "core/library/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvi {
namespace {

using namespace std::chrono_literals;

// A door a worker waits at until the test opens it (or a time limit passes, so that a
// broken runner fails the test instead of hanging it).
class Gate {
public:
    // Sets the flag under the mutex before notifying, so a waiter checking the predicate cannot
    // miss the change between its check and its sleep.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns true once opened, or false if the limit passes first; the predicate also guards
    // against spurious wakeups.
    bool wait(std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Counts arrivals; wait() returns once `n` have arrived or the limit passed.
class Meeting {
public:
    explicit Meeting(int n) : n_(n) {}
    // Each arrival wakes the earlier ones to recheck the count. With n = 3 the first two sleep
    // until the third arrives, and all of them return false if it never does within the limit.
    bool arriveAndWait(std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        return changed_.wait_for(lock, limit, [this] { return arrived_ >= n_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int n_;
    int arrived_ = 0;
};

TEST(JobRunner, SerialQueueRunsInOrderOneAtATimeAndAppliesInOrder)
{
    JobRunner runner;
    std::mutex mutex;
    std::vector<int> ran;
    std::vector<int> applied;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // Odd i go to the stick queue and even i to "other", so the stick queue receives 1, 3, ..., 39
    // and must run and apply them in that order.
    for (int i = 0; i < 40; ++i) {
        const std::string queue = (i % 2) ? JobRunner::StickQueue("/media/A") : "other";
        runner.submitFor<int>(
            queue,
            [&, i, queue](JobContext&) {
                // Jobs of the other queue leave the counters alone, so only overlap inside the
                // stick queue is measured.
                if (queue == "other")
                    return i; // the other queue runs alongside
                // A nonzero count before this job entered means another stick job was still
                // running.
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                // The sleep widens the window in which an overlapping job would be caught.
                std::this_thread::sleep_for(1ms);
                {
                    std::lock_guard lock(mutex);
                    ran.push_back(i);
                }
                inside.fetch_sub(1);
                return i;
            },
            [&, queue](int i) {
                // This i shadows the loop's i: it is the run's return value handed to apply.
                if (queue != "other")
                    applied.push_back(i);
            });
    }
    ASSERT_TRUE(runner.waitIdle(20s));
    EXPECT_EQ(overlaps.load(), 0);
    std::vector<int> expected;
    for (int i = 1; i < 40; i += 2)
        expected.push_back(i);
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(applied, expected);
    EXPECT_FALSE(runner.busy(JobRunner::StickQueue("/media/A")));
    EXPECT_EQ(runner.activeCount(), 0u);
}

TEST(JobRunner, DifferentQueuesAndThePoolRunSideBySide)
{
    // Each job waits until all of its group have started: with any of them held back
    // behind another, the meeting never completes and the job reports it.
    struct Case {
        std::vector<std::string> queues;
    };
    const Case cases[] = {
        {{"stick:/media/A", "stick:/media/B", JobRunner::kLibraryQueue}},
        {{JobRunner::kPool, JobRunner::kPool, JobRunner::kPool}},
    };
    for (const Case& c : cases) {
        JobRunner runner(3);
        // The meeting needs as many arrivals as the case has queues, so a single job held back
        // keeps every job of the group waiting.
        Meeting meeting(static_cast<int>(c.queues.size()));
        std::atomic<int> met{0};
        for (const std::string& q : c.queues)
            runner.submit(q, [&](JobContext&) {
                if (meeting.arriveAndWait())
                    ++met;
            });
        ASSERT_TRUE(runner.waitIdle(20s));
        EXPECT_EQ(met.load(), static_cast<int>(c.queues.size())) << c.queues.front();
    }
}

TEST(JobRunner, PoolNeverRunsMoreThanItsSize)
{
    JobRunner runner(2);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    for (int i = 0; i < 20; ++i)
        runner.submit(JobRunner::kPool, [&](JobContext&) {
            // now counts this job too. The loop raises most to now unless a larger peak is already
            // recorded, because a failed compare_exchange_weak reloads seen with the current
            // value.
            const int now = inside.fetch_add(1) + 1;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(2ms);
            inside.fetch_sub(1);
        });
    ASSERT_TRUE(runner.waitIdle(20s));
    // Never more than two at once on a runner built with 2; at least one proves the jobs ran at
    // all.
    EXPECT_LE(most.load(), 2);
    EXPECT_GE(most.load(), 1);
}

TEST(JobRunner, CancelStopsARunningJobAndSkipsAQueuedOne)
{
    JobRunner runner;
    Gate started;
    bool sawCancel = false;
    bool firstApplied = false;
    bool secondRan = false;
    bool secondApplied = false;
    int ended = 0;
    JobHooks hooks;
    hooks.ended = [&] { ++ended; };

    // The first job holds queue "q" until it is cancelled, capped at ten seconds, so the second
    // stays queued behind it.
    const JobId first = runner.submit(
        "q",
        [&](JobContext& ctx) {
            started.open();
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (!ctx.cancelled() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            sawCancel = ctx.cancelled();
        },
        [&] { firstApplied = true; }, hooks);
    const JobId second = runner.submit(
        "q", [&](JobContext&) { secondRan = true; }, [&] { secondApplied = true; }, hooks);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // Once the first has started, the second can only be waiting in the queue, and active() still
    // counts it.
    ASSERT_TRUE(started.wait());
    EXPECT_TRUE(runner.active(second));
    // Cancelling the queued job first means it is skipped before it ever runs. The ended hook
    // still fires for it, which gives the count of 2 below.
    runner.cancel(second);
    runner.cancel(first);
    ASSERT_TRUE(runner.waitIdle(20s));

    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(firstApplied) << "a cancelled running job still reports what it did";
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(secondApplied);
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(runner.active(first));
}

TEST(JobRunner, CancelAllAndCancelQueueReachEveryJobOfTheirScope)
{
    JobRunner runner;
    Gate hold;
    std::mutex mutex;
    std::set<std::string> ranUncancelled;
    for (const char* q : {"a", "b", ""})
        runner.submit(q, [&, q = std::string(q)](JobContext& ctx) {
            hold.wait();
            std::lock_guard lock(mutex);
            if (!ctx.cancelled())
                ranUncancelled.insert(q);
        });
    // All three jobs are held at the gate or still queued when "a" is cancelled. Either way "a" is
    // never inserted: a running job sees cancelled(), and a queued one is skipped.
    runner.cancelQueue("a");
    hold.open();
    ASSERT_TRUE(runner.waitIdle(20s));
    EXPECT_EQ(ranUncancelled, (std::set<std::string>{"b", ""}));

    Gate hold2;
    std::atomic<int> ran{0};
    for (const char* q : {"a", "b", ""})
        runner.submit(q, [&](JobContext& ctx) {
            hold2.wait();
            if (!ctx.cancelled())
                ++ran;
        });
    // cancelAll reaches the jobs of every queue, including the one named by the empty string, so
    // none counts as run.
    runner.cancelAll();
    hold2.open();
    ASSERT_TRUE(runner.waitIdle(20s));
    EXPECT_EQ(ran.load(), 0);
}

TEST(JobRunner, ResultForAStateThatMovedOnIsDropped)
{
    JobRunner runner;
    JobGeneration generation;
    std::vector<std::string> seen;
    int ended = 0;
    auto start = [&](const std::string& name) {
        // Each start takes a new token. Starting "new" makes the token of "old" stale, so `wanted`
        // turns false for the older job.
        const std::uint64_t token = generation.next();
        JobHooks hooks;
        hooks.wanted = [&, token] { return generation.isCurrent(token); };
        hooks.progress = [&, name](const JobProgress& p) { seen.push_back(name + ":p" + p.text); };
        hooks.ended = [&] { ++ended; };
        runner.submitFor<std::string>(
            "q",
            [name](JobContext& ctx) {
                // The progress text shows up only for a job that is still wanted: "old" would have
                // added "old:p1", but only "new:p1" appears.
                ctx.setText("1");
                ctx.post([] {});
                return name;
            },
            [&](std::string r) { seen.push_back(r); }, hooks);
    };
    start("old");
    start("new"); // the newer request makes the older one's result stale
    ASSERT_TRUE(runner.waitIdle(20s));
    EXPECT_EQ(seen, (std::vector<std::string>{"new:p1", "new"}));
    EXPECT_EQ(ended, 2) << "a dropped job still ends";
}

TEST(JobRunner, PartsAndProgressArriveInOrderBeforeTheApply)
{
    JobRunner runner;
    std::vector<std::string> seen;
    JobHooks hooks;
    hooks.progress = [&](const JobProgress& p) {
        seen.push_back("progress " + std::to_string(p.current) + "/" +
                       std::to_string(p.currentMax));
    };
    hooks.ended = [&] { seen.push_back("ended"); };
    Gate ran;
    runner.submit(
        "q",
        [&](JobContext& ctx) {
            ctx.post([&] { seen.push_back("batch 1"); });
            // Nothing pumps while the run goes on: a thousand changes are one update,
            // showing the last.
            for (std::uint64_t i = 1; i <= 1000; ++i)
                ctx.setCurrent(i, 1000);
            ctx.post([&] { seen.push_back("batch 2"); });
            ran.open();
        },
        [&] { seen.push_back("apply"); }, hooks);
    ASSERT_TRUE(ran.wait()); // nothing is pumped before the run is over
    ASSERT_TRUE(runner.waitIdle(20s));
    // Posts and the single progress update keep the order they were made in, followed by the apply
    // and then ended.
    EXPECT_EQ(seen, (std::vector<std::string>{"batch 1", "progress 1000/1000", "batch 2", "apply",
                                              "ended"}));
}

TEST(JobRunner, RunThatThrowsReportsFailureInsteadOfApply)
{
    JobRunner runner;
    std::string failure;
    bool applied = false;
    bool ended = false;
    JobHooks hooks;
    hooks.failed = [&](const std::string& e) { failure = e; };
    hooks.ended = [&] { ended = true; };
    runner.submitFor<int>(
        "q", [](JobContext&) -> int { throw std::runtime_error("stick gone"); },
        [&](int) { applied = true; }, hooks);
    bool nextRan = false;
    // Queued behind the failing job on the same queue.
    runner.submit("q", [&](JobContext&) { nextRan = true; });
    ASSERT_TRUE(runner.waitIdle(20s));
    EXPECT_EQ(failure, "stick gone");
    EXPECT_FALSE(applied);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(nextRan) << "a failed job does not stop its queue";
}

TEST(JobRunner, ShutdownWithAStuckJobEndsInTimeAndDropsItsResult)
{
    // The job holds copies of these pointers, so the stuck worker still owns its gates after the
    // runner is destroyed.
    auto stuck = std::make_shared<Gate>();
    auto finished = std::make_shared<Gate>();
    bool applied = false;
    bool ended = false;
    bool queuedRan = false;
    auto runner = std::make_unique<JobRunner>();
    JobHooks hooks;
    hooks.ended = [&] { ended = true; };
    Gate started;
    runner->submit(
        JobRunner::StickQueue("/media/dead"),
        [stuck, finished, &started](JobContext&) {
            started.open();
            stuck->wait(60s); // a read on a stick that stopped answering
            finished->open();
        },
        [&] { applied = true; }, hooks);
    // Queued behind the stuck job on the same stick, so it can never start.
    runner->submit(JobRunner::StickQueue("/media/dead"), [&](JobContext&) { queuedRan = true; });
    // A job that ends quickly while shutdown waits is waited for.
    runner->submit(JobRunner::kPool, [](JobContext& ctx) {
        while (!ctx.cancelled())
            std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(started.wait());

    // The limit leaves the quick job time to end however loaded the machine; the stuck
    // one, which would take a minute, holds shutdown no longer than it.
    const auto before = std::chrono::steady_clock::now();
    // Returns false because the stuck worker did not end within five seconds. The pool job, which
    // ends as soon as it is cancelled, is waited for.
    EXPECT_FALSE(runner->shutdown(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
    EXPECT_TRUE(runner->shuttingDown());
    EXPECT_EQ(runner->workerCount(), 1u) << "only the stuck worker is left";
    EXPECT_EQ(runner->submit("q", [](JobContext&) {}), 0u) << "no new jobs after shutdown";

    // The runner goes away before the stuck worker ends; the worker ends safely later,
    // and nothing of it reaches the owner.
    JobRunner::Submitter late = runner->submitter();
    runner.reset();
    EXPECT_EQ(late("q", [](JobContext&) {}), 0u);
    // The stuck worker is released only now, so it finishes after its runner is gone; finished
    // proves that it did.
    stuck->open();
    ASSERT_TRUE(finished->wait());
    EXPECT_FALSE(applied);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(queuedRan);
}

TEST(JobRunner, ShutdownWaitsForJobsThatEndInTime)
{
    JobRunner runner;
    std::atomic<bool> ended{false};
    Gate started;
    runner.submit(JobRunner::StickQueue("/media/A"), [&](JobContext& ctx) {
        started.open();
        while (!ctx.cancelled())
            std::this_thread::sleep_for(1ms);
        ended = true;
    });
    ASSERT_TRUE(started.wait());
    // Shutdown cancels the running job, which sees the cancel and ends well within the limit.
    // Shutdown then reports true and leaves no workers.
    EXPECT_TRUE(runner.shutdown(10s));
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(runner.workerCount(), 0u);
}

TEST(JobRunner, TheWakerIsCalledOnceABatchAndTheOwnerDrainsInOrder)
{
    // The GUI's waker: here a flag the test watches, as the event loop would.
    std::atomic<int> wakes{0};
    JobRunner runner;
    runner.setWaker([&] { ++wakes; });
    std::vector<int> seen;
    Gate go;
    const JobId id = runner.submitFor<int>(
        "q",
        [&](JobContext& ctx) {
            go.wait();
            for (int i = 0; i < 5; ++i)
                ctx.post([&seen, i] { seen.push_back(i); });
            return 42;
        },
        [&](int r) { seen.push_back(r); });
    go.open();
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Pumps until the job is no longer active, so the five posts and then the apply of 42 all run
    // on this thread, in order.
    while (runner.active(id) && std::chrono::steady_clock::now() < until) {
        if (wakes.load() > 0)
            runner.runPosted();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 42}));
    EXPECT_GE(wakes.load(), 1);
    EXPECT_LE(wakes.load(), 6) << "a wake per waiting function at most";
}

// A job's apply that waits before any waker is set (a job of the start, made before the
// window that sets it) is woken for as soon as one is set: later posts then wake too.
TEST(JobRunner, AWakerSetLateWakesForWhatAlreadyWaits)
{
    JobRunner runner;
    std::vector<int> seen;
    runner.submitFor<int>(
        "q", [](JobContext&) { return 1; }, [&](int r) { seen.push_back(r); });
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Waits for the worker to end, under the same ten-second cap used below.
    while (runner.workerCount() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(runner.workerCount(), 0u); // the apply waits in the mailbox

    std::atomic<int> wakes{0};
    runner.setWaker([&] { ++wakes; });
    EXPECT_EQ(wakes.load(), 1);
    runner.runPosted();
    runner.submitFor<int>(
        "q", [](JobContext&) { return 2; }, [&](int r) { seen.push_back(r); });
    // The second job's apply is posted after the waker is set, so it wakes on its own and brings
    // the count to 2.
    while (wakes.load() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(wakes.load(), 2);
    runner.runPosted();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

} // namespace
} // namespace korvi
