// The main window's timers: the one-second device poll on the fake volume
// source (also with a volume that hangs), and the minute counter of the timed scan.

#include "frm_main_fixture.h"

#include "controls/twips.h"
#include "platform/volumes_probe.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <memory>

namespace korvi {
namespace {

using guitest::MainWindowTest;

class MainWindowDevice : public MainWindowTest {};

QRect Px(const TwipsBox& b, const QWidget* w)
{
    return TwipsRect(b.left, b.top, b.width, b.height, w);
}

TEST_F(MainWindowDevice, ArrivalShowsTheDeviceAreaAndRemovalGivesItBack)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resizeOuterTwips(14895, 9045);
    Settle();
    const MainLayout off = ComputeMainLayout(14895, 9045, false, false, w->catWidthTwips());
    const MainLayout on = ComputeMainLayout(14895, 9045, true, false, w->catWidthTwips());

    // Nothing there: the poll changes nothing.
    ASSERT_TRUE(Poll(w));
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("No PSP Connected"));
    EXPECT_EQ(w->picCatBack()->geometry(), Px(off.picCatBack, w));

    // A removable volume without the data file is not the device.
    const std::string bare = volumes_->mount("OTHER");
    ASSERT_TRUE(Poll(w));
    EXPECT_FALSE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("No PSP Connected"));

    // Arrival: connected, the status names the device, the column splits three to one
    // and the device tree shows below the library tree.
    const std::string stick = PlugIn("STICK", "MyPSP");
    ASSERT_TRUE(Poll(w));
    EXPECT_TRUE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(pf_.app.device.gPSPDrive, stick);
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("MyPSP Connected"));
    EXPECT_EQ(w->layout().picCatBack.height, 4830);
    EXPECT_EQ(w->picCatBack()->geometry(), Px(on.picCatBack, w));
    EXPECT_EQ(w->trvCat()->height(), Px(on.picCatBack, w).height());
    EXPECT_EQ(w->picPSPCatBack()->geometry(), Px(on.picPSPCatBack, w));
    EXPECT_TRUE(w->trvPSPCat()->isVisible());
    EXPECT_FALSE(w->picCatBack()->geometry().intersects(w->picPSPCatBack()->geometry()));
    // The rest of the window stays where it was.
    EXPECT_EQ(w->grdItems()->geometry(), Px(off.grdItems, w));

    // Further ticks while it stays: nothing changes.
    ASSERT_TRUE(Poll(w));
    EXPECT_TRUE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("MyPSP Connected"));

    // Removal: the status flips back and the library tree covers the column again.
    ASSERT_TRUE(volumes_->unmount(stick));
    ASSERT_TRUE(Poll(w));
    EXPECT_FALSE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("No PSP Connected"));
    EXPECT_EQ(w->layout().picCatBack.height, 6600);
    EXPECT_EQ(w->picCatBack()->geometry(), Px(off.picCatBack, w));
    EXPECT_EQ(w->trvCat()->height(), Px(off.picCatBack, w).height());
    EXPECT_TRUE(w->picCatBack()->geometry().contains(w->picPSPCatBack()->geometry()));
    // The device state other than the flag stays.
    EXPECT_EQ(pf_.app.device.gPSPName, "MyPSP");

    // The log tells of the arrival.
    EXPECT_EQ(Count(Log(), "\tPSP\tPSP Found on drive " + stick), 1);
    static_cast<void>(bare);
}

TEST_F(MainWindowDevice, TheTimerPollsByItselfEverySecond)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tmrPSP()->interval(), 1000);
    EXPECT_EQ(w->tmrBack()->interval(), 60000);
    w->tmrPSP()->start();

    const std::string stick = PlugIn();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->labPSPStatus()->text() == QStringLiteral("MyPSP Connected"); }, 10000));
    EXPECT_EQ(w->layout().picCatBack, ComputeMainLayout(w->outerWidthTwips(), w->outerHeightTwips(),
                                                        true, false, w->catWidthTwips())
                                          .picCatBack);

    volumes_->unmount(stick);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->labPSPStatus()->text() == QStringLiteral("No PSP Connected"); }, 10000));
    w->tmrPSP()->stop();
}

TEST_F(MainWindowDevice, TheTimersRunFromLoad)
{
    ASSERT_TRUE(StartApp(pf_.app));
    frmMain* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->tmrPSP()->isActive());
    EXPECT_TRUE(w->tmrBack()->isActive());
    w->tmrPSP()->stop();
    w->tmrBack()->stop();
}

TEST_F(MainWindowDevice, TheLoadFindsADeviceThatIsAlreadyThere)
{
    const std::string stick = PlugIn("STICK", "Handheld");
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("Handheld Connected"));
    w->resizeOuterTwips(14895, 9045);
    Settle();
    EXPECT_EQ(w->layout().picCatBack.height, 4830);
    EXPECT_EQ(w->layout().picPSPCatBack.top, 5070);

    const std::string log = Log();
    const auto found = log.find("\tPSP\tPSP Found on drive " + stick);
    const auto items = log.find("\tPSP\tLoaded PSP Items");
    ASSERT_NE(found, std::string::npos);
    ASSERT_NE(items, std::string::npos);
    EXPECT_LT(found, items);
}

// A stick that does not answer when the window opens: the window opens, stays live and
// shows "No PSP Connected" while the load's poll step waits on the stick, and takes the
// stick as soon as it answers.
TEST_F(MainWindowDevice, AStickThatDoesNotAnswerAtLoadHoldsUpNoWindow)
{
    const std::string stick = PlugIn("STICK", "Handheld");
    volumes_->setHung(stick, true);
    ASSERT_TRUE(StartApp(pf_.app)); // returns while the stick hangs
    frmMain* w = window();
    ASSERT_NE(w, nullptr);
    w->tmrPSP()->stop();
    w->tmrBack()->stop();
    EXPECT_TRUE(pf_.app.jobs.busy(JobRunner::kDevicePollQueue)) << "the load waited on the stick";
    EXPECT_TRUE(QTest::qWaitFor([&] { return volumes_->waitingReads() == 1; }, 10000));
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
    EXPECT_EQ(volumes_->waitingReads(), 1); // still hanging: the window went on meanwhile
    EXPECT_FALSE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("No PSP Connected"));

    volumes_->setHung(stick, false);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->labPSPStatus()->text() == QStringLiteral("Handheld Connected"); }, 10000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !pf_.app.jobs.busy(JobRunner::kDevicePollQueue); }, 10000));
    EXPECT_EQ(Count(Log(), "\tPSP\tLoaded PSP Items"), 1);
    EXPECT_EQ(Count(Log(), "did not answer in time"), 0);
}

TEST_F(MainWindowDevice, ThePollDoesNotYieldToTheEventLoop)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    PlugIn();
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QSignalSpy polled(w, &frmMain::devicePolled);
    w->tmrPSP_Timer(); // an arrival: the busiest tick
    EXPECT_FALSE(ran);
    ASSERT_TRUE(polled.wait(5000)); // the result comes back through the event loop
    EXPECT_TRUE(pf_.app.device.gPSPConnected);
    Settle();
    EXPECT_TRUE(ran);
}

TEST_F(MainWindowDevice, AHungVolumeNeitherFreezesTheWindowNorHidesTheStick)
{
    // The hung volume is given up after the limit; no volume that answers comes near it.
    pf_.app.volumeProber = std::make_shared<platform::VolumeProber>(std::chrono::seconds(5));
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    // A stick whose FUSE daemon has stopped sorts before the real one.
    const std::string hung = volumes_->mount("A-HUNG");
    volumes_->setHung(hung, true);
    const std::string stick = PlugIn("B-STICK", "MyPSP");

    // The tick returns at once, and the window handles events while the hung volume
    // is waited for; the stick behind it is found.
    QSignalSpy polled(w, &frmMain::devicePolled);
    w->tmrPSP_Timer();
    int handled = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++handled; });
    ticker.start(10);
    ASSERT_TRUE(polled.wait(20000));
    EXPECT_GT(handled, 0);
    EXPECT_TRUE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(pf_.app.device.gPSPDrive, stick);
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("MyPSP Connected"));
    EXPECT_EQ(Count(Log(), "Volume " + hung + " did not answer in time and is skipped"), 1);

    // While it hangs, further ticks do not ask it again: one read waits, however often
    // the poll runs, and the log says so once.
    volumes_->unmount(stick);
    ASSERT_TRUE(Poll(w));
    EXPECT_FALSE(pf_.app.device.gPSPConnected);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Poll(w));
    EXPECT_EQ(volumes_->waitingReads(), 1);
    EXPECT_EQ(Count(Log(), "did not answer in time"), 1);

    // Let go, it answers again (it holds no data file: still no device).
    volumes_->setHung(hung, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pf_.app.volumeProber->running() == 0; }, 5000));
    ASSERT_TRUE(Poll(w));
    EXPECT_EQ(volumes_->waitingReads(), 0);
    EXPECT_FALSE(pf_.app.device.gPSPConnected);
}

TEST_F(MainWindowDevice, TheMinuteCounterCountsOnlyTowardsATarget)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    QSignalSpy due(w, &frmMain::backScanDue);
    // Without a delay nothing counts, however long it runs.
    w->gBackTickTarget = 0;
    for (int i = 0; i < 40000; ++i)
        w->tmrBack_Timer();
    EXPECT_EQ(w->gBackTick, 0);
    EXPECT_EQ(due.count(), 0);

    w->gBackTickTarget = 3;
    w->tmrBack_Timer();
    w->tmrBack_Timer();
    EXPECT_EQ(w->gBackTick, 2);
    EXPECT_EQ(due.count(), 0);
    w->tmrBack_Timer();
    EXPECT_EQ(w->gBackTick, 0);
    EXPECT_EQ(due.count(), 1);
}

} // namespace
} // namespace korvi
