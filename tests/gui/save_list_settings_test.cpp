// The save-data manager's stored settings and its row keys: the row height read from and
// written to the property bag and used by the rows, the icon sizes kept, and the keys
// that name the rows of a drawing.

#include "controls/twips.h"
#include "controls/xp_frame_properties.h"
#include "gui_test_util.h"
#include "saves/library_saves.h"
#include "saves/save_folders.h"
#include "saves/view/save_list_panel.h"
#include "saves/view/save_manager.h"
#include "support/program_folder.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvi {
namespace {

// Keys are the game index, "G", the save index and "I"; a save index of -1 leaves the save index
// out, so a game row reads as "3GI".
TEST(SaveRowKeys, KeysReadBack)
{
    EXPECT_EQ(RowKey(3, 2), "3G2I");
    EXPECT_EQ(RowKey(3, -1), "3GI");
    EXPECT_EQ(RowKey(0, 0), "0G0I");

    // A case with ok false has its game and save left unchecked, since a failed parse gives no
    // values to compare.
    struct Case {
        const char* key;
        bool ok;
        int game, save;
    } cases[] = {
        {"3G2I", true, 3, 2}, {"3GI", true, 3, -1}, {"12G40I", true, 12, 40}, {"0G", true, 0, -1},
        {"G5I", true, 0, 5},  {"7", false, 0, 0},   {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::int16_t game = 0, save = 0;
        EXPECT_EQ(ParseItemKey(c.key, game, save), c.ok) << c.key;
        if (c.ok) {
            EXPECT_EQ(game, c.game) << c.key;
            EXPECT_EQ(save, c.save) << c.key;
        }
    }
}

// The defaults are a 1575-twip bar, a 44-pixel icon height and an 80-pixel icon width; 70000 does
// not fit in a signed 16-bit number (its top is 32767) and "big" is no number, so both keep their
// defaults.
TEST(SaveManagerSettings, StoredSettingsReadBackWithTheirDefaults)
{
    test::ProgramFolder pf;
    pf.load();
    struct Case {
        const char* what;
        QVariantMap stored;
        int bar, iconHeight, iconWidth;
    } cases[] = {
        {"nothing stored", {}, 1575, 44, 80},
        {"all stored", {{"BarHeight", 900}, {"IconHeight", 60}, {"IconWidth", 100}}, 900, 60, 100},
        {"no 16-bit numbers", {{"BarHeight", 70000}, {"IconHeight", "big"}}, 1575, 44, 80},
    };
    // Each case gets a fresh bag and a fresh view, so no value read by an earlier case carries
    // over.
    for (const Case& c : cases) {
        VariantMapBag bag;
        bag.values = c.stored;
        SaveManager view(pf.app);
        view.ReadProperties(bag);
        EXPECT_EQ(view.BarHeight(), c.bar) << c.what;
        EXPECT_EQ(view.IconHeight(), c.iconHeight) << c.what;
        EXPECT_EQ(view.IconWidth(), c.iconWidth) << c.what;

        // Written back: a value equal to its default is left out.
        VariantMapBag out;
        view.WriteProperties(out);
        EXPECT_EQ(out.values.value("BarHeight", 1575).toInt(), c.bar) << c.what;
        EXPECT_EQ(out.values.value("IconHeight", 44).toInt(), c.iconHeight) << c.what;
        EXPECT_EQ(out.values.value("IconWidth", 80).toInt(), c.iconWidth) << c.what;
        EXPECT_EQ(out.values.isEmpty(), c.bar == 1575 && c.iconHeight == 44 && c.iconWidth == 80)
            << c.what;
    }
}

TEST(SaveManagerSettings, RowsTakeTheBarHeightAtTheirNextRedrawAndCarryTheirKeys)
{
    test::ProgramFolder pf;
    pf.load();
    // Two saves of one game make a single collapsed game row, keyed "0GI".
    for (const char* slot : {"Slot 1", "Slot 2"}) {
        const auto folder = pf.dir.path() / "saves" / "Game" / slot;
        test::WriteSave(folder, {"Game", slot, "detail", "GAME00001"});
        AddSaveToDB(pf.app, folder.string());
    }
    SaveManager view(pf.app);
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.LoadLocalSaves();
    view.RefreshAll();
    SaveListPanel* local = view.picLocal();
    ASSERT_EQ(local->rowCount(), 1);
    EXPECT_EQ(local->rowRect(0).height(), TwipsToPixelsY(1575, local));
    EXPECT_EQ(local->row(0).key, "0GI");

    // The new height waits for a redraw: the expand click below rebuilds the rows, and all three
    // then share one height h, so the third row's top is 2h and the content is 3h.
    view.setBarHeight(900);
    EXPECT_EQ(local->rowRect(0).height(), TwipsToPixelsY(1575, local)); // not yet redrawn
    // The expand box's click goes through the row's key.
    QTest::mouseClick(local, Qt::LeftButton, {}, local->expandBoxRect(0).center());
    ASSERT_EQ(local->rowCount(), 3);
    const int h = TwipsToPixelsY(900, local);
    EXPECT_EQ(local->rowRect(2).top(), 2 * h);
    EXPECT_EQ(local->contentHeight(), 3 * h);
    EXPECT_EQ(local->row(1).key, "0G0I");
    EXPECT_EQ(local->row(2).key, "0G1I");
}

} // namespace
} // namespace korvi
