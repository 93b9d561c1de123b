// The add-homebrew window: real game folders in the one-folder layout, a made folder
// pair, the pictures it writes, the item OK adds, and what it refuses.

#include "gui_test_util.h"
#include "item_list_fixture.h"

#include "controls/browse_folder.h"
#include "core/archive/homebrew_folder.h"
#include "support/fat_stick.h"
#include "support/format_builders.h"
#include "support/freeimage_pictures.h"
#include "ui/dialogs/frm_add_hb.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::ItemListTest;

class AddHomebrew : public ItemListTest {
protected:
    frmAddHB* Open()
    {
        w_->menuAction(QStringLiteral("mnuAddHomebrew"))->trigger();
        frmAddHB* d = w_->addHBWindow();
        EXPECT_NE(d, nullptr);
        return d;
    }
    // The folder is read, and the item added, by jobs: their answers are taken here.
    void Settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
    }
    void Browse(frmAddHB* d, const fs::path& folder)
    {
        ScopedBrowseFolderAnswers answers({QString::fromStdString(folder.string())});
        d->cmdPathBrowse()->click();
        Settle();
    }
    void OK(frmAddHB* d)
    {
        d->cmdOK()->click();
        Settle();
    }
    // A copy of a fixture game folder that the test may write into.
    fs::path CopyFixture(const std::string& game)
    {
        const fs::path to = pf_.dir.path() / "games" / game;
        fs::create_directories(to.parent_path());
        fs::copy(test::FixturesDir() / "psp" / "PSP" / "GAME" / game, to,
                 fs::copy_options::recursive);
        for (const auto& e : fs::recursive_directory_iterator(to))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
        return to;
    }
    static void WriteEboot(const fs::path& file, const test::PBPSections& s)
    {
        fs::create_directories(file.parent_path());
        const test::Bytes pbp = test::BuildPBP(s);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(pbp.data()),
                   static_cast<std::streamsize>(pbp.size()));
    }
    static std::string Text(const QLineEdit* box) { return box->text().toStdString(); }
    std::vector<pugi::xml_node> Homebrew() { return db().GetDBItemsByType(9); }
    static std::string El(pugi::xml_node n, const char* name) { return ElementText(n.child(name)); }
};

TEST_F(AddHomebrew, RealGameFoldersInOneFolder)
{
    if (!test::HaveFixtures())
        GTEST_SKIP() << "no fixtures at " << test::FixturesDir();
    struct Case {
        const char* folder;
        const char* title;
        unsigned iconWidth; // 0: the package has no icon
    };
    const Case cases[] = {
        {"HELLOPSP", "Hello World(V1.01 GCC4.0.0)", 144}, // palette icon
        {"CrappyBird", "LuaPlayer Plus", 145},            // RGB icon
        {"FontConfirmation", "FontConfirmation", 0},      // no pictures at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = CopyFixture(c.folder);
        frmAddHB* d = Open();
        ASSERT_NE(d, nullptr);
        Browse(d, folder);
        EXPECT_EQ(Text(d->txtPath()), folder.string());
        EXPECT_EQ(Text(d->txtName()), c.title);
        EXPECT_EQ(Text(d->txtFormat()), "V1.0 / V2.X / GTA Exploit");
        EXPECT_EQ(Text(d->txtShortname()), "NO SHORT NAME NEEDED");
        EXPECT_FALSE(d->txtShortname()->isEnabled());
        EXPECT_EQ(d->iFormat(), 0);
        EXPECT_TRUE(d->txtIconPath()->isEnabled());
        // No PIC1 in any of them.
        EXPECT_EQ(Text(d->txtBackPath()), "");
        EXPECT_FALSE(fs::exists(folder / "korvi_back.jpg"));
        if (c.iconWidth) {
            EXPECT_EQ(Text(d->txtIconPath()), (folder / "korvi_icon.jpg").string());
            const test::PictureFacts icon = test::InspectPicture(folder / "korvi_icon.jpg");
            EXPECT_EQ(icon.format, FIF_JPEG);
            EXPECT_EQ(icon.bpp, 24u);
            EXPECT_EQ(icon.width, c.iconWidth);
            EXPECT_FALSE(d->picIcon()->pixmap().isNull());
        } else {
            EXPECT_EQ(Text(d->txtIconPath()), "");
        }
        EXPECT_FALSE(fs::exists(folder / "korvi_icon_TEMP.png"));

        const std::size_t before = Homebrew().size();
        OK(d);
        guitest::FlushDeletes();
        EXPECT_EQ(w_->addHBWindow(), nullptr);
        ASSERT_EQ(Homebrew().size(), before + 1);
        pugi::xml_node item = Homebrew().back();
        EXPECT_EQ(El(item, "name"), c.title);
        EXPECT_EQ(El(item, "path"), folder.string());
        EXPECT_EQ(El(item, "format"), "1.0");
        EXPECT_FALSE(item.child("shortname"));
        EXPECT_EQ(El(item, "iconpath"), c.iconWidth ? (folder / "korvi_icon.jpg").string() : "");
        // The size is taken with the new pictures in the folder.
        const std::uintmax_t size = fs::file_size(folder / "EBOOT.PBP") +
                                    (c.iconWidth ? fs::file_size(folder / "korvi_icon.jpg") : 0);
        EXPECT_EQ(El(item, "size"), std::to_string(size));
        // The homebrew view is filled again.
        ASSERT_FALSE(w_->hbgHBItems()->Items().empty());
        EXPECT_EQ(w_->hbgHBItems()->Items().back().Line1, c.title);
    }
}

TEST_F(AddHomebrew, AFolderPairGetsItsShortNameAndBothPictures)
{
    using namespace test;
    const fs::path pick = pf_.dir.path() / "pick";
    const fs::path pct = pick / "%__SCE__Game";
    fs::create_directories(pct);
    fs::create_directories(pick / "__SCE__Game");
    // The icon a 32-bit picture with alpha, the background an 8-bit palette one.
    ASSERT_TRUE(WritePng32(pf_.dir.path() / "icon.png", 144, 80, {200, 30, 30}));
    ASSERT_TRUE(WritePalette8(pf_.dir.path() / "back.png", FIF_PNG, 480, 272, {30, 30, 200}));
    PBPSections s;
    s.paramSfo = BuildSFO({SFOText("TITLE", "My Game")});
    s.icon0 = ReadAll(pf_.dir.path() / "icon.png");
    s.pic1 = ReadAll(pf_.dir.path() / "back.png");
    WriteEboot(pct / "EBOOT.PBP", s);

    frmAddHB* d = Open();
    ASSERT_NE(d, nullptr);
    Browse(d, pick);
    EXPECT_EQ(d->iFormat(), 1);
    EXPECT_EQ(Text(d->txtName()), "My Game");
    EXPECT_EQ(Text(d->txtFormat()), "V1.5 / KXPloit");
    EXPECT_EQ(Text(d->txtShortname()), "game");
    EXPECT_TRUE(d->txtShortname()->isEnabled());
    // The pictures go into the picked folder.
    for (const char* name : {"korvi_icon.jpg", "korvi_back.jpg"}) {
        SCOPED_TRACE(name);
        const PictureFacts f = InspectPicture(pick / name);
        EXPECT_EQ(f.format, FIF_JPEG);
        EXPECT_EQ(f.bpp, 24u);
    }
    EXPECT_TRUE(Near(InspectPicture(pick / "korvi_back.jpg").middle, {30, 30, 200}));
    EXPECT_EQ(InspectPicture(pick / "korvi_back.jpg").width, 480u);
    EXPECT_EQ(Text(d->txtBackPath()), (pick / "korvi_back.jpg").string());

    // Blanks around the short name are not part of it.
    d->txtShortname()->setText(QStringLiteral("  game "));
    OK(d);
    EXPECT_TRUE(fs::is_directory(pick / "game"));
    EXPECT_TRUE(fs::exists(pick / "game%" / "EBOOT.PBP"));
    ASSERT_EQ(Homebrew().size(), 1u);
    pugi::xml_node item = Homebrew().front();
    EXPECT_EQ(El(item, "format"), "1.5");
    EXPECT_EQ(El(item, "shortname"), "game");
    EXPECT_EQ(El(item, "path"), pick.string());
    EXPECT_EQ(El(item, "backpath"), (pick / "korvi_back.jpg").string());
    EXPECT_EQ(El(item, "size"), std::to_string(FolderSize(pick)));
}

TEST_F(AddHomebrew, RefusalsLeaveTheLibraryAndFoldersAlone)
{
    const fs::path empty = pf_.dir.path() / "empty";
    fs::create_directories(empty);
    const fs::path pick = pf_.dir.path() / "pick";
    fs::create_directories(pick / "Game");
    WriteEboot(pick / "Game%" / "EBOOT.PBP", {test::BuildSFO({test::SFOText("TITLE", "Game")})});

    frmAddHB* d = Open();
    ASSERT_NE(d, nullptr);
    // No EBOOT.PBP: said at once and again at OK, even with a name typed.
    Browse(d, empty);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_.back().find("EBOOT.PBP"), std::string::npos);
    d->txtName()->setText(QStringLiteral("Anything"));
    OK(d);
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_NE(messages_.back().find("EBOOT.PBP"), std::string::npos);

    // A path typed by hand is looked at when the typing ends.
    d->txtPath()->setText(QString::fromStdString(pick.string()));
    emit d->txtPath()->editingFinished();
    Settle();
    EXPECT_EQ(d->iFormat(), 1);
    EXPECT_EQ(Text(d->txtShortname()), "game");

    // Short names that are no single folder name.
    for (const char* bad : {"", "   ", "a/b", ".."}) {
        SCOPED_TRACE(bad);
        d->txtShortname()->setText(QString::fromLatin1(bad));
        const std::size_t n = messages_.size();
        OK(d);
        EXPECT_EQ(messages_.size(), n + 1);
    }
    // No name.
    d->txtShortname()->setText(QStringLiteral("game"));
    d->txtName()->setText(QStringLiteral("  "));
    OK(d);
    EXPECT_EQ(messages_.back(),
              "Ensure that a valid path is present, and that you have entered a name");
    EXPECT_TRUE(Homebrew().empty());
    EXPECT_TRUE(fs::is_directory(pick / "Game%"));
    EXPECT_TRUE(fs::is_directory(pick / "Game"));

    // Cancel adds nothing.
    d->cmdCancel()->click();
    guitest::FlushDeletes();
    EXPECT_EQ(w_->addHBWindow(), nullptr);
    EXPECT_TRUE(Homebrew().empty());
}

// The game folder sits on a stick whose driver is stopped, so every read of it waits in
// the kernel. The window takes its events meanwhile; a folder picked while the first is
// still being read wins over it, and a window closed meanwhile takes no answer.
TEST_F(AddHomebrew, AFolderOnAStickThatStopsAnsweringHoldsUpNoWindow)
{
    // Mounted in the test's own folder: runs side by side never share it.
    test::FatStick stick("disk", 8u * 1024 * 1024, pf_.dir.path());
    if (!stick.mounted())
        GTEST_SKIP() << stick.error();
    const fs::path held = fs::path(stick.path()) / "HELD";
    ASSERT_TRUE(test::WritePng32(pf_.dir.path() / "icon.png", 144, 80, {200, 30, 30}));
    test::PBPSections s;
    s.paramSfo = test::BuildSFO({test::SFOText("TITLE", "Held Game")});
    s.icon0 = test::ReadAll(pf_.dir.path() / "icon.png");
    WriteEboot(held / "EBOOT.PBP", s);
    const fs::path local = pf_.dir.path() / "local";
    WriteEboot(local / "EBOOT.PBP", {test::BuildSFO({test::SFOText("TITLE", "Local Game")})});

    frmAddHB* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(stick.freeze(guitest::kFrozenFor));
    {
        ScopedBrowseFolderAnswers answers({QString::fromStdString(held.string())});
        d->cmdPathBrowse()->click();
    }
    // The click came back with the folder still unread, and the window goes on.
    EXPECT_EQ(Text(d->txtName()), "");
    EXPECT_EQ(Text(d->txtFormat()), "");
    bool ticked = false;
    QTimer::singleShot(0, d, [&ticked] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 5000));
    EXPECT_EQ(Text(d->txtName()), "");
    // Another folder, picked before the first answer is back: the first answer is dropped.
    QSignalSpy names(d->txtName(), &QLineEdit::textChanged);
    {
        ScopedBrowseFolderAnswers answers({QString::fromStdString(local.string())});
        d->cmdPathBrowse()->click();
    }
    stick.thaw();
    Settle();
    EXPECT_EQ(Text(d->txtPath()), local.string());
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0][0].toString(), QStringLiteral("Local Game"));
    EXPECT_EQ(Text(d->txtIconPath()), "");
    EXPECT_TRUE(d->picIcon()->pixmap().isNull());
    EXPECT_TRUE(messages_.empty());

    // Closed while the stick holds the read: nothing is taken, nothing added.
    ASSERT_TRUE(stick.freeze(guitest::kFrozenFor));
    {
        ScopedBrowseFolderAnswers answers({QString::fromStdString(held.string())});
        d->cmdPathBrowse()->click();
    }
    d->cmdOK()->click();
    d->cmdCancel()->click();
    guitest::FlushDeletes();
    EXPECT_EQ(w_->addHBWindow(), nullptr);
    stick.thaw();
    Settle();
    EXPECT_TRUE(Homebrew().empty());
    EXPECT_TRUE(messages_.empty());
}

} // namespace
} // namespace korvi
