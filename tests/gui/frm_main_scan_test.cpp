// Add Folder, Scan for Media and the start-up scan from the main window: the window
// stays live while they run, with the commands that would start another scan off.

#include "item_list_fixture.h"

#include "controls/browse_folder.h"
#include "ui/dialogs/frm_add.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::LibraryWith;
using guitest::MainWindowTest;

class ScanCommands : public MainWindowTest {
protected:
    // db.xml with one watch folder (every kind) and the start-up scan option.
    void WriteLibrary(bool scanOnStart)
    {
        std::string db = LibraryWith("");
        const std::string watch = "<watch><delay>30</delay>";
        db.replace(db.find(watch), watch.size(),
                   watch + "<folder><path>" + media.path().string() +
                       "</path><music>1</music><photo>1</photo><video>1</video></folder>");
        if (scanOnStart) {
            const std::string off = "<bscanonappstart>0</bscanonappstart>";
            db.replace(db.find(off), off.size(), "<bscanonappstart>1</bscanonappstart>");
        }
        pf_.dir.write("db.xml", db);
    }
    std::size_t Items(ItemType type)
    {
        return pf_.app.gDBDoc.GetDBItemsByType(TypeCode(type)).size();
    }
    bool Enabled(const char* name)
    {
        return window()->menuAction(QString::fromLatin1(name))->isEnabled();
    }
    // What the window looks like while the scan runs (its first turn of the event loop).
    struct During {
        bool seen = false, addEnabled = true, scanEnabled = true, timerActive = true,
             addingVisible = false;
    };
    void WatchDuring(During& d)
    {
        QTimer::singleShot(0, window(), [this, &d] {
            d.seen = true;
            d.addEnabled = Enabled("mnuAdd");
            d.scanEnabled = Enabled("mnuBackScan");
            d.timerActive = window()->tmrBack()->isActive();
            QPointer<frmAdd> add = host_.windows().addIfLoaded();
            d.addingVisible = add && add->isVisible();
        });
    }

    // Until no scan runs.
    void WaitForScans()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window()->ScanRunning(); }, 10000));
    }

    test::TempDir media;
};

TEST_F(ScanCommands, AddFolderAddsEverythingNewWithTheAddingWindowUp)
{
    for (const char* f : {"a/one.jpg", "a/two.jpg", "b/song.mp3", "clip.mp4", "notes.txt"})
        media.write(f, "data");
    WriteLibrary(false);
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Enabled("mnuAddFolder"));

    {
        ScopedBrowseFolderAnswers cancel({QString()});
        w->menuAction(QStringLiteral("mnuAddFolder"))->trigger();
    }
    EXPECT_EQ(pf_.app.gDBDoc.itemCount(), 0u);

    During during;
    WatchDuring(during);
    {
        ScopedBrowseFolderAnswers pick({QString::fromStdString(media.path().string())});
        w->menuAction(QStringLiteral("mnuAddFolder"))->trigger();
    }
    WaitForScans();
    EXPECT_EQ(Items(ItemType::Photo), 2u);
    EXPECT_EQ(Items(ItemType::Music), 1u);
    EXPECT_EQ(Items(ItemType::Video), 1u);
    EXPECT_EQ(Items(ItemType::Magazine), 0u); // Add Folder makes no groups
    ASSERT_TRUE(during.seen);
    EXPECT_TRUE(during.addingVisible);
    EXPECT_FALSE(during.addEnabled);
    EXPECT_FALSE(during.scanEnabled);
    EXPECT_FALSE(host_.windows().addIfLoaded() && host_.windows().addIfLoaded()->isVisible());
    EXPECT_TRUE(Enabled("mnuAdd"));
    EXPECT_TRUE(Enabled("mnuBackScan"));
}

TEST_F(ScanCommands, CancelInTheAddingWindowEndsTheScan)
{
    // More files than the scan applies at once, so that Cancel comes between two parts.
    for (int i = 0; i < 600; ++i)
        media.write("many/" + std::to_string(i) + ".jpg", "data");
    WriteLibrary(false);
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QPointer<frmAdd> add = host_.windows().addIfLoaded();
        if (add && Items(ItemType::Photo) > 0) {
            add->cmdCancel()->click();
            probe.stop();
        }
    });
    probe.start(0);
    ScopedBrowseFolderAnswers pick({QString::fromStdString(media.path().string())});
    w->menuAction(QStringLiteral("mnuAddFolder"))->trigger();
    WaitForScans();
    EXPECT_GE(Items(ItemType::Photo), 1u);
    EXPECT_LT(Items(ItemType::Photo), 600u);
    EXPECT_FALSE(host_.windows().addIfLoaded() && host_.windows().addIfLoaded()->isVisible());
    EXPECT_TRUE(Enabled("mnuAdd"));
}

TEST_F(ScanCommands, StartUpScanAndScanForMedia)
{
    media.write("first.jpg", "data");
    WriteLibrary(true);
    ASSERT_TRUE(StartApp(pf_.app));
    frmMain* w = window();
    ASSERT_NE(w, nullptr);
    w->tmrPSP()->stop();
    WaitForScans();
    EXPECT_EQ(Items(ItemType::Photo), 1u);
    EXPECT_NE(Log().find("Starting Initial Background Scan"), std::string::npos);
    EXPECT_TRUE(w->tmrBack()->isActive()); // on again after the scan
    EXPECT_FALSE(pf_.app.gScanning);

    media.write("second.jpg", "data");
    During during;
    WatchDuring(during);
    w->menuAction(QStringLiteral("mnuBackScan"))->trigger();
    WaitForScans();
    EXPECT_EQ(Items(ItemType::Photo), 2u);
    ASSERT_TRUE(during.seen);
    EXPECT_FALSE(during.timerActive);
    EXPECT_FALSE(during.scanEnabled);
    EXPECT_FALSE(during.addingVisible); // the watch-folder scan shows no window
    EXPECT_TRUE(w->tmrBack()->isActive());
    EXPECT_TRUE(Enabled("mnuBackScan"));
    EXPECT_EQ(Count(Log(), "Background scan finished"), 2);
}

// The watch folders' delay drives the timed scan; what a timed scan or Scan for Media
// adds shows in the tree and the list at once.
TEST_F(ScanCommands, TimedScanRunsAtTheDelayAndShowsWhatItAdds)
{
    media.write("first.mp3", "data");
    WriteLibrary(false);
    std::string db = test::ReadWholeFile(pf_.dir.path() / "db.xml");
    db.replace(db.find("<delay>30</delay>"), 17, "<delay>5</delay>");
    pf_.dir.write("db.xml", db);
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->gBackTickTarget, 5);
    QTreeWidgetItem* music = w->trvCat()->nodeByKey(QStringLiteral("musicall"));
    ASSERT_NE(music, nullptr);
    w->trvCat()->scrollToItem(music);
    QTest::mouseClick(w->trvCat()->viewport(), Qt::LeftButton, {},
                      w->trvCat()->visualItemRect(music).center());
    EXPECT_EQ(w->grdItemsModel()->rowCount(), 0);

    for (int minute = 1; minute < 5; ++minute)
        w->tmrBack_Timer();
    EXPECT_EQ(Items(ItemType::Music), 0u);
    w->tmrBack_Timer(); // the fifth minute
    WaitForScans();
    EXPECT_EQ(Items(ItemType::Music), 1u);
    EXPECT_EQ(w->grdItemsModel()->rowCount(), 1);

    media.write("second.mp3", "data");
    w->menuAction(QStringLiteral("mnuBackScan"))->trigger();
    WaitForScans();
    EXPECT_EQ(Items(ItemType::Music), 2u);
    EXPECT_EQ(w->grdItemsModel()->rowCount(), 2);
}

} // namespace
} // namespace korvi
