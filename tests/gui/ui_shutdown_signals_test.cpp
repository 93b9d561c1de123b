// Signals that end the process from outside close the program as File > Exit does.

#include "frm_main_fixture.h"
#include "ui/shutdown_signals.h"

#include <QElapsedTimer>

#include <csignal>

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
            while (quits == 0 && t.elapsed() < 5000)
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

} // namespace
} // namespace korvi::guitest
