#pragma once
// The main window's GUI tests: a temporary program folder with the shipped db.xml, a fake
// volume list, and the real QtHost with its modal boxes answered by a hook and its quit
// recorded instead of ending anything. Start() runs the real StartApp, which makes and
// shows frmMain through the host's factory.

#include "core/app/app_life.h"
#include "core/library/app_state.h"
#include "core/stick/device.h"
#include "core/stick/device_poll.h"
#include "platform/volumes_probe.h"
#include "saves/library_saves.h"
#include "saves/save_folders.h"
#include "support/program_folder.h"
#include "support/volumes_fake.h"
#include "ui/dialogs/qt_host.h"
#include "ui/main_window/frm_main.h"
#include "ui/views/category_tree.h"
#include "ui/views/hb_grid.h"
#include "ui/views/item_list_view.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace korvi::guitest {

class MainWindowTest : public ::testing::Test {
protected:
    explicit MainWindowTest(const std::string& dbXml = {}) : pf_(dbXml) {}

    void SetUp() override
    {
        volumes_ = std::make_shared<test::FakeVolumeSource>(pf_.dir.path() / "volumes");
        pf_.app.volumes = volumes_;
        // A loaded test machine must not make a volume miss its time limit.
        pf_.app.volumeProber = std::make_shared<platform::VolumeProber>(std::chrono::seconds(10));
        pf_.app.host = &host_;
        host_.bindStyle(pf_.app.gStyle);
        host_.setExitHandler([this] { ++quits_; });
        host_.setMessageBoxHook([this](const MessageBoxRequest& r) {
            messages_.push_back(r.text);
            return MsgAnswer::OK;
        });
        host_.setMainWindowFactory([this] { return new frmMain(pf_.app, host_); });
    }

    void TearDown() override
    {
        // Windows of the run go with the host; nothing may tick into the next test.
        if (auto* w = window())
            w->tmrPSP()->stop();
    }

    // StartApp as the program runs it; the main window is shown when it returns.
    frmMain* Start()
    {
        if (!StartApp(pf_.app))
            return nullptr;
        frmMain* w = window();
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            // The timers are driven by the tests themselves unless a test says otherwise.
            w->tmrPSP()->stop();
            w->tmrBack()->stop();
            // The load's own poll step has ended: a stick already there is connected.
            EXPECT_TRUE(QTest::qWaitFor(
                [this] { return !pf_.app.jobs.busy(JobRunner::kDevicePollQueue); }, 10000));
        }
        return w;
    }

    frmMain* window() const { return qobject_cast<frmMain*>(host_.mainWindow()); }

    // From now on every yes-or-no question is answered Yes; every message is kept.
    void AnswerYes()
    {
        host_.setMessageBoxHook([this](const MessageBoxRequest& r) {
            messages_.push_back(r.text);
            return r.buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::OK;
        });
    }

    // A save written into the library folder `folder` and added to the database.
    void AddLibrarySave(const std::filesystem::path& folder)
    {
        test::WriteSave(folder, {"Lib Game", "Slot", "1", "LIB000001"});
        AddSaveToDB(pf_.app, folder.string());
    }

    // One tick of the device poll, waiting until its result has reached the window.
    static bool Poll(frmMain* w)
    {
        QSignalSpy polled(w, &frmMain::devicePolled);
        w->tmrPSP_Timer();
        return polled.wait(5000);
    }

    // A removable volume with the device data file at its root, named `pspName`.
    std::string PlugIn(const std::string& name = "STICK", const std::string& pspName = "MyPSP")
    {
        std::string mount = volumes_->mount(name);
        std::ofstream(std::filesystem::path(mount) / kDataFileName, std::ios::binary)
            << "[Data]\r\nPSPName=" << pspName << "\r\nFW=5.00\r\n";
        return mount;
    }

    std::string Log() const { return test::ReadWholeFile(pf_.dir.path() / "RunLog.txt"); }
    std::string SavedDB() const { return test::ReadWholeFile(pf_.dir.path() / "db.xml"); }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    }

    // Lets queued events (resizes, deferred deletes) run.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    test::ProgramFolder pf_; // first: outlives the host and the windows
    std::shared_ptr<test::FakeVolumeSource> volumes_;
    QtHost host_;
    int quits_ = 0;
    std::vector<std::string> messages_;
};

} // namespace korvi::guitest
