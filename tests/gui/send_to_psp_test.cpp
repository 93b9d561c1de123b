// Sending to the stick from the main window: the copy runs beside the event loop, one
// transfer at a time, and closing the window stops it without leaving a partial file.

#include "frm_main_fixture.h"
#include "gui_test_util.h"

#include "core/library/transfer_errors.h"
#include "platform/work_names.h"
#include "ui/dialogs/frm_copy.h"
#include "ui/dialogs/frm_error.h"
#include "ui/main_window/send_to_psp.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <condition_variable>
#include <mutex>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;

class SendToPSPTest : public MainWindowTest {
protected:
    std::string addMusic(const std::string& id, const std::string& name, std::size_t bytes)
    {
        fs::path p = pf_.dir.write("library/" + id + ".mp3", std::string(bytes, 'm'));
        return add(id, name, p.string());
    }
    std::string add(const std::string& id, const std::string& name, const std::string& path)
    {
        Database& db = pf_.app.gDBDoc;
        pugi::xml_node n = db.AppendDBItem();
        db.SetNodeElement(n, "id", id);
        db.SetNodeElement(n, "format", "mp3");
        db.SetNodeElement(n, "name", name);
        db.SetNodeElement(n, "artist", "A");
        db.SetNodeElement(n, "path", path);
        return id;
    }
    // The main window with a stick connected (its mount point in `stick`) and `count`
    // songs of `bytes` each in the library; their ids, empty when the stick is not shown.
    std::vector<std::string> ConnectedWithSongs(std::string& stick, int count, std::size_t bytes)
    {
        frmMain* w = Start();
        stick = PlugIn();
        std::vector<std::string> ids;
        if (!w || !Poll(w))
            return ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(addMusic("mu_" + std::to_string(i), "Song " + std::to_string(i), bytes));
        return ids;
    }
    bool WaitForTheEnd()
    {
        return QTest::qWaitFor([this] { return !TransferRunning(pf_.app); }, 30000);
    }
};

TEST_F(SendToPSPTest, WithoutAStickNothingStarts)
{
    ASSERT_NE(Start(), nullptr);
    SendToPSP(pf_.app, {addMusic("mu_1", "One", 10)});
    EXPECT_EQ(messages_, std::vector<std::string>{"No PSP Connected"});
    EXPECT_FALSE(TransferRunning(pf_.app));
    EXPECT_TRUE(host_.windows().copyIfLoaded().isNull());
}

TEST_F(SendToPSPTest, TheCopyRunsBesideTheWindowAndEndsWithTheReport)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const std::string stick = PlugIn();
    ASSERT_TRUE(Poll(w));
    ASSERT_TRUE(pf_.app.device.gPSPConnected);
    std::vector<std::string> ids = {addMusic("mu_1", "One", 3 << 20),
                                    add("mu_2", "Gone", "/nonexistent/gone.mp3"),
                                    addMusic("mu_3", "Three", 100)};
    SendToPSP(pf_.app, ids);
    EXPECT_TRUE(TransferRunning(pf_.app));
    // A second Send while the first runs is refused.
    SendToPSP(pf_.app, ids);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("still running"), std::string::npos);

    ASSERT_TRUE(WaitForTheEnd());
    QPointer<frmCopy> copy = host_.windows().copyIfLoaded();
    ASSERT_FALSE(copy.isNull());
    EXPECT_TRUE(copy->finished());
    EXPECT_EQ(host_.windows().errorWindows().size(), 1);
    EXPECT_EQ(fs::file_size(fs::path(stick) / "PSP/MUSIC/A - One.mp3"), 3u << 20);
    EXPECT_TRUE(fs::exists(fs::path(stick) / "PSP/MUSIC/A - Three.mp3"));
}

TEST_F(SendToPSPTest, TheReportSaysWhyEachFileDidNotGo)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const std::string stick = PlugIn();
    ASSERT_TRUE(Poll(w));
    // A folder holding a file takes the place of the song's name on the stick.
    fs::create_directories(fs::path(stick) / "PSP/MUSIC/A - Blocked.mp3/inside");
    const std::string blocked = addMusic("mu_1", "Blocked", 100);
    SendToPSP(pf_.app, {blocked, addMusic("mu_2", "Fine", 100)});
    ASSERT_TRUE(WaitForTheEnd());
    ASSERT_EQ(host_.windows().errorWindows().size(), 1);
    frmError* report = host_.windows().errorWindows().front();
    const QStringList lines = report->items();
    ASSERT_EQ(lines.size(), 1);
    const QString path = QString::fromStdString(pf_.app.gDBDoc.GetDBItemElement(blocked, "path"));
    // The path, then the reason in brackets beside it.
    EXPECT_TRUE(lines[0].startsWith(path + QStringLiteral(" ("))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QLatin1Char(')'))) << lines[0].toStdString();
    EXPECT_GT(lines[0].size(), path.size() + 4);
    EXPECT_TRUE(fs::exists(fs::path(stick) / "PSP/MUSIC/A - Fine.mp3"));
}

TEST_F(SendToPSPTest, ClosingTheWindowStopsTheTransferCleanly)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const std::string stick = PlugIn();
    ASSERT_TRUE(Poll(w));
    std::vector<std::string> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(addMusic("mu_" + std::to_string(i), "Song " + std::to_string(i), 8 << 20));
    SendToPSP(pf_.app, ids);
    ASSERT_TRUE(TransferRunning(pf_.app));
    w->close();
    EXPECT_FALSE(TransferRunning(pf_.app));
    // The program ends once the stopped transfer's worker has ended (the close gives it a
    // few seconds while the windows keep painting).
    EXPECT_TRUE(QTest::qWaitFor([this] { return quits_ != 0; }, 10000));
    EXPECT_EQ(quits_, 1);
    // Whatever landed landed whole; nothing half-written is left.
    for (const auto& e : fs::recursive_directory_iterator(stick)) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".korvi")) << e.path();
        if (e.path().extension() == ".mp3") {
            EXPECT_EQ(fs::file_size(e.path()), 8u << 20) << e.path();
        }
    }
    Settle(); // nothing of the stopped transfer reaches the windows any more
}

// Holds the copy at its first write until the test lets it go, as a stick that stopped
// answering would.
struct HeldWrite {
    std::mutex m;
    std::condition_variable cv;
    bool arrived = false, released = false;

    HeldWrite();
    ~HeldWrite() { platform::SetFaultHook(nullptr); }
    // Until the copy has reached its first write.
    void waitForIt()
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return arrived; });
    }
    void release()
    {
        {
            std::lock_guard lock(m);
            released = true;
        }
        cv.notify_all();
    }
};
HeldWrite* gHeld = nullptr;

HeldWrite::HeldWrite()
{
    gHeld = this;
    platform::SetFaultHook([](std::string_view step, const fs::path&) {
        if (step != "write")
            return;
        std::unique_lock lock(gHeld->m);
        gHeld->arrived = true;
        gHeld->cv.notify_all();
        gHeld->cv.wait(lock, [] { return gHeld->released; });
    });
}

TEST_F(SendToPSPTest, CancelStopsAfterTheFileUnderWayAndListsTheRest)
{
    std::string stick;
    const std::vector<std::string> ids = ConnectedWithSongs(stick, 3, 1 << 20);
    ASSERT_EQ(ids.size(), 3u);
    HeldWrite held;
    SendToPSP(pf_.app, ids);
    held.waitForIt();
    QPointer<frmCopy> copy = host_.windows().copyIfLoaded();
    ASSERT_FALSE(copy.isNull());
    ASSERT_TRUE(copy->cmdCancel()->isVisible());
    EXPECT_FALSE(copy->cmdOK()->isVisible());
    // While the copy runs the window cannot be closed...
    copy->close();
    EXPECT_TRUE(copy->isVisible());
    // ...after Cancel it can: a transfer stuck on the stick no longer holds it.
    QTest::mouseClick(copy->cmdCancel(), Qt::LeftButton);
    EXPECT_FALSE(copy->cmdCancel()->isEnabled());
    EXPECT_TRUE(TransferRunning(pf_.app));
    copy->close();
    guitest::FlushDeletes();
    EXPECT_TRUE(host_.windows().copyIfLoaded().isNull());
    held.release();
    ASSERT_TRUE(WaitForTheEnd());

    // The file under way was finished; the others are listed once, under one heading.
    EXPECT_EQ(fs::file_size(fs::path(stick) / "PSP/MUSIC/A - Song 0.mp3"), 1u << 20);
    EXPECT_FALSE(fs::exists(fs::path(stick) / "PSP/MUSIC/A - Song 1.mp3"));
    EXPECT_FALSE(fs::exists(fs::path(stick) / "PSP/MUSIC/A - Song 2.mp3"));
    ASSERT_EQ(host_.windows().errorWindows().size(), 1);
    frmError* report = host_.windows().errorWindows().front();
    EXPECT_EQ(report->labText()->text().toStdString(),
              TransferErrorHeading(TransferErrorReason::Stopped));
    EXPECT_EQ(
        report->items(),
        (QStringList{QString::fromStdString(pf_.app.gDBDoc.GetDBItemElement(ids[1], "path")),
                     QString::fromStdString(pf_.app.gDBDoc.GetDBItemElement(ids[2], "path"))}));
    // The closed copy window is not brought back by the transfer's end.
    EXPECT_TRUE(host_.windows().copyIfLoaded().isNull());
}

// The copy window, left open, says at the end that the user cancelled the transfer or
// that the stick was pulled, not "Finished!".
TEST_F(SendToPSPTest, TheCopyWindowSaysHowTheTransferEnded)
{
    std::string stick;
    const std::vector<std::string> ids = ConnectedWithSongs(stick, 3, 1 << 20);
    ASSERT_EQ(ids.size(), 3u);
    for (const bool pull : {false, true}) {
        SCOPED_TRACE(pull ? "pulled" : "cancelled");
        HeldWrite held;
        SendToPSP(pf_.app, ids);
        held.waitForIt();
        QPointer<frmCopy> copy = host_.windows().copyIfLoaded();
        ASSERT_FALSE(copy.isNull());
        if (pull)
            volumes_->unmount(stick);
        else
            QTest::mouseClick(copy->cmdCancel(), Qt::LeftButton);
        held.release();
        ASSERT_TRUE(WaitForTheEnd());
        ASSERT_FALSE(copy.isNull());
        EXPECT_TRUE(copy->finished());
        EXPECT_EQ(copy->labFinish()->text().toStdString(),
                  pull ? "The PSP was removed during the transfer" : "The transfer was cancelled");
        EXPECT_TRUE(guitest::LayoutProblems(copy).empty());
        for (frmError* report : host_.windows().errorWindows())
            report->close();
        copy->close();
        guitest::FlushDeletes();
    }
}

} // namespace
} // namespace korvi
