// Signals that end the process from outside close the program as File > Exit does.

#include "frm_main_fixture.h"
#include "program_process.h"
#include "ui/dialogs/frm_start_wizard.h"
#include "ui/host/shutdown_signals.h"

#include <QElapsedTimer>

#include <csignal>
#include <sstream>

namespace korvi::guitest {
namespace {

TEST(ShutdownSignals, EachSignalSavesTheLibraryAsOnExit)
{
    for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
        test::ProgramFolder pf("<file><options><bfirsttime>0</bfirsttime></options></file>");
        QtHost host;
        int quits = 0;
        pf.app.host = &host;
        pf.app.volumes = std::make_shared<test::FakeVolumeSource>(pf.dir.path() / "volumes");
        host.bindStyle(pf.app.gStyle);
        host.setExitHandler([&] { ++quits; });
        host.setMainWindowFactory([&] { return new frmMain(pf.app, host); });
        ASSERT_TRUE(StartApp(pf.app));
        pf.app.options.gGroupZip = true;
        {
            ShutdownSignals handler([&] { CloseAsOnExit(pf.app, host); });
            ASSERT_EQ(::raise(signo), 0);
            QElapsedTimer t;
            t.start();
            while (quits == 0 && t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(quits, 1) << signo;
        EXPECT_TRUE(pf.app.closing);
        EXPECT_NE(pf.readFile("db.xml").find("<bgroupzip>1</bgroupzip>"), std::string::npos)
            << signo;
        // The handler that was there before is back.
        struct sigaction now {};
        ::sigaction(signo, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

// A signal during a first run whose wizard is open closes the wizard as its close box
// does: nothing of the unfinished run is written.
TEST(ShutdownSignals, AnUnfinishedFirstRunIsNotSaved)
{
    test::ProgramFolder pf("<file><options><bfirsttime>1</bfirsttime></options><watch/></file>");
    const std::string before = pf.readFile("db.xml");
    QtHost host;
    int quits = 0;
    pf.app.host = &host;
    pf.app.volumes = std::make_shared<test::FakeVolumeSource>(pf.dir.path() / "volumes");
    host.bindStyle(pf.app.gStyle);
    host.setExitHandler([&] { ++quits; });
    host.setMessageBoxHook([](const MessageBoxRequest&) { return MsgAnswer::OK; });
    host.setStartWizardFactory([&] { return new frmStartWizard(pf.app, host); });
    host.setMainWindowFactory([&] { return new frmMain(pf.app, host); });
    ASSERT_TRUE(StartApp(pf.app));
    ASSERT_NE(host.startWizard(), nullptr);
    pf.app.options.gGroupZip = true;
    {
        ShutdownSignals handler([&] { CloseAsOnExit(pf.app, host); });
        ASSERT_EQ(::raise(SIGTERM), 0);
        QElapsedTimer t;
        t.start();
        while (quits == 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(pf.app.closing);
    EXPECT_EQ(pf.readFile("db.xml"), before);
}

// A copy started beside a running one waits on "Korvi is already running"; a signal
// ends it without a word and without touching the folder, and the running copy goes on.
TEST(ShutdownSignals, ASecondCopyEndsOnEachSignalTouchingNothing)
{
    test::TempDir dir;
    dir.write("db.xml", "<file><options><bfirsttime>0</bfirsttime></options></file>");
    std::string why;
    ASSERT_TRUE(PlaceProgram(dir.path(), &why)) << why;

    ProgramProcess first(dir.path());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(WaitUntil([&] { return LockHeldElsewhere(dir.path()); }, 30s));
    // Settled: the start has written the last line it writes.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return test::ReadWholeFile(dir / "RunLog.txt").find("Korvi Loaded Successfully") !=
                   std::string::npos;
        },
        30s));
    // The running copy keeps watching /media, where other tests' sticks come and go, so it
    // may go on logging stick lines. Everything else must stay as it is, and nothing but
    // such lines may be added to the log.
    const auto withoutLog = [&] {
        auto state = FolderState(dir.path());
        state.erase("RunLog.txt");
        return state;
    };
    const auto before = withoutLog();
    const std::string logBefore = test::ReadWholeFile(dir / "RunLog.txt");

    for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signo);
        ProgramProcess second(dir.path());
        ASSERT_TRUE(second.started());
        ASSERT_TRUE(WaitUntil([&] { return second.catchesSigterm(); }, 30s));
        std::this_thread::sleep_for(300ms); // on its way to the message, or showing it
        EXPECT_TRUE(second.running());
        second.kill(signo);
        const std::optional<int> status = second.waitForExit(20s);
        ASSERT_TRUE(status) << "the second copy ignored the signal";
        EXPECT_TRUE(WIFEXITED(*status)) << *status;
        const std::string log = test::ReadWholeFile(dir / "RunLog.txt");
        EXPECT_EQ(withoutLog(), before) << log;
        ASSERT_EQ(log.compare(0, logBefore.size(), logBefore), 0) << log;
        std::istringstream added(log.substr(logBefore.size()));
        for (std::string line; std::getline(added, line);)
            EXPECT_NE(line.find("\tPSP\t"), std::string::npos)
                << "added by the second copy? " << line;
        EXPECT_TRUE(first.running());
    }

    first.kill(SIGTERM);
    const std::optional<int> status = first.waitForExit(30s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

} // namespace
} // namespace korvi::guitest
