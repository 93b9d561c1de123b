// The event loop runs a runner's waiting functions one per turn, however many windows
// asked it to serve that runner.

#include "core/library/jobs.h"
#include "ui/host/job_poster.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace korvi {
namespace {

TEST(JobPoster, OnePostedPartPerTurnForARunnerServedMoreThanOnce)
{
    // A turn asked for by a runner of an earlier test (one that ended with functions
    // still waiting) would drain this runner too: those turns are taken first.
    QCoreApplication::sendPostedEvents();
    JobRunner runner;
    for (int window = 0; window < 3; ++window)
        PostJobsToEventLoop(runner);
    int parts = 0;
    std::promise<void> posted;
    auto allPosted = posted.get_future();
    runner.submit("poster-test", [&](JobContext& ctx) {
        for (int i = 0; i < 4; ++i)
            ctx.post([&parts] { ++parts; });
        posted.set_value();
    });
    ASSERT_EQ(allPosted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The first wake comes with the first post; each turn runs one part and asks again.
    QCoreApplication::processEvents();
    EXPECT_EQ(parts, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return parts == 4; }, 5000));
    EXPECT_TRUE(runner.shutdown(std::chrono::seconds(5)));
}

} // namespace
} // namespace korvi
