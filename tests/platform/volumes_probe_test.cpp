// Looks at volumes with a time limit: a look that hangs costs the caller at most the
// limit and holds one thread, however often the volume is asked for.

#include "platform/volumes_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace korvi::platform {
namespace {

using namespace std::chrono_literals;
using Status = VolumeProber::Status;

// A look that answers never comes near this limit, however loaded the machine; a hung
// look (one waiting at a Gate) is given up after it.
constexpr std::chrono::seconds kLimit{5};

// The program hands looks to its job runner; here each look gets a thread of its own.
VolumeProber::Launcher ThreadLauncher()
{
    return [](const std::string&, std::function<void()> look) {
        std::thread(std::move(look)).detach();
        return true;
    };
}

// A gate a look can wait at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int waiting = 0;

    void wait()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        opened.wait(lock, [&] { return open; });
        --waiting;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    int waiters()
    {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

TEST(VolumeProber, AnswersInTime)
{
    VolumeProber prober(kLimit, ThreadLauncher());
    VolumeProber::Answer<int> a = prober.run<int>("/media/a", [] { return 42; });
    EXPECT_EQ(a.status, Status::Done);
    EXPECT_EQ(a.value, 42);
    EXPECT_EQ(prober.running(), 0u);
}

TEST(VolumeProber, AHungVolumeHoldsOneThreadAndOthersStillAnswer)
{
    VolumeProber prober(kLimit, ThreadLauncher());
    auto gate = std::make_shared<Gate>();
    auto hang = [gate] {
        gate->wait();
        return 1;
    };

    EXPECT_EQ(prober.run<int>("/media/hung", hang).status, Status::TimedOut);
    for (int i = 0; i < 20; ++i) {
        VolumeProber::Answer<int> again = prober.run<int>("/media/hung", hang);
        EXPECT_EQ(again.status, Status::Busy);
        EXPECT_FALSE(again.value);
    }
    EXPECT_EQ(gate->waiters(), 1); // no second look was started
    EXPECT_EQ(prober.running(), 1u);

    // Another volume is not held up by it.
    EXPECT_EQ(prober.run<int>("/media/other", [] { return 2; }).value, 2);

    // Once the hung look ends, the volume is looked at afresh.
    gate->release();
    for (int i = 0; i < 2000 && prober.running() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(prober.running(), 0u);
    EXPECT_EQ(prober.run<int>("/media/hung", [] { return 3; }).value, 3);
}

TEST(VolumeProber, AVolumeLateAgainIsToldApartUntilItAnswersInTime)
{
    // A volume another program keeps busy answers every look, but late. Looks held by
    // the launcher cannot finish in time whatever the limit; looks run before the
    // launcher returns always do.
    bool hold = true;
    std::vector<std::function<void()>> held;
    VolumeProber prober(10ms, [&](const std::string&, std::function<void()> look) {
        if (hold)
            held.push_back(std::move(look));
        else
            look();
        return true;
    });
    auto late = [&] {
        hold = true;
        VolumeProber::Answer<int> a = prober.run<int>("/media/busy", [] { return 1; });
        EXPECT_EQ(a.status, Status::TimedOut);
        for (std::function<void()>& look : held)
            look(); // it answers after all, too late
        held.clear();
        return a.overdueBefore;
    };
    EXPECT_FALSE(late());
    EXPECT_TRUE(late());
    EXPECT_TRUE(late());
    // Another volume is told apart from it.
    hold = true;
    EXPECT_FALSE(prober.run<int>("/media/other", [] { return 2; }).overdueBefore);
    held.clear();

    hold = false;
    EXPECT_EQ(prober.run<int>("/media/busy", [] { return 1; }).status, Status::Done);
    EXPECT_FALSE(late());
    EXPECT_TRUE(late());
}

TEST(VolumeProber, AFailingLookSaysWhy)
{
    VolumeProber prober(kLimit, ThreadLauncher());
    VolumeProber::Answer<int> a =
        prober.run<int>("/media/a", []() -> int { throw std::runtime_error("I/O error"); });
    EXPECT_EQ(a.status, Status::Failed);
    EXPECT_EQ(a.error, "I/O error");
    EXPECT_FALSE(a.value);
    EXPECT_EQ(prober.run<int>("/media/a", [] { return 1; }).status, Status::Done);
}

TEST(VolumeProber, ALookThatIsNeverRunFailsAndLeavesTheVolumeFree)
{
    // A launcher that refuses, one that drops the look unrun (a runner shutting down),
    // and none at all: each look fails at once, and the volume is not left busy.
    const VolumeProber::Launcher launchers[] = {
        [](const std::string&, std::function<void()>) { return false; },
        [](const std::string&, std::function<void()> look) {
            look = nullptr;
            return true;
        },
        {},
    };
    for (const auto& launch : launchers) {
        VolumeProber prober(10s, launch);
        VolumeProber::Answer<int> a = prober.run<int>("/media/a", [] { return 1; });
        EXPECT_EQ(a.status, Status::Failed);
        EXPECT_FALSE(a.error.empty());
        EXPECT_EQ(prober.running(), 0u);
        prober.setLauncher(ThreadLauncher());
        EXPECT_EQ(prober.run<int>("/media/a", [] { return 1; }).status, Status::Done);
    }
}

} // namespace
} // namespace korvi::platform
