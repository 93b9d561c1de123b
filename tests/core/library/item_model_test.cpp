/*
 * Checks how the library model makes item ids and maps ids and types to numeric codes. A
 * GenerateDBID id is a type prefix, then a body taken from the text, then eleven lowercase
 * letters, and a draw already in the database is drawn again. The remaining tests pin
 * GetTypeFromDBID, GetBaseType and GetGroupTypeForItemType to fixed codes.
 */
#include "core/library/item_model.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

// True only when the last n characters are all in 'a'..'z'; an id shorter than n, such as "mu_ab"
// with n = 11, fails at once.
bool endsWithLetters(const std::string& id, std::size_t n)
{
    if (id.size() < n)
        return false;
    for (std::size_t i = id.size() - n; i < id.size(); ++i)
        if (id[i] < 'a' || id[i] > 'z')
            return false;
    return true;
}

TEST(ItemModel, GenerateDBIDBodies)
{
    test::ProgramFolder pf;
    pf.load();
    auto song = pf.dir.write("My Song.mp3", std::string(4567890, 'x'));
    auto tiny = pf.dir.write("tiny.mp3", std::string(123, 'x'));

    struct Case {
        std::string text;
        ItemType type;
        std::string head;
    } cases[] = {
        {song.string(), ItemType::Music, "mu_MySongnoSy45678"},
        {tiny.string(), ItemType::Music, "mu_tinyyynitt00123"},
        {"Holiday 2006", ItemType::PhotoAlbum, "pa_Holid6002y"},
        {"Ab", ItemType::Playlist, "pl_AbbbbbAAAA"},
        {"it's", ItemType::Magazine, "ma_itsssstiii"},
        // Names that run out of usable characters give a shorter body, never a hang.
        {"a '", ItemType::Magazine, "ma_aaaaaa"},
        {"   ", ItemType::VideoSeries, "vs_"},
        {"", ItemType::Homebrew, "hb_"},
    };
    for (const Case& c : cases) {
        std::string id = GenerateDBID(pf.app, c.text, c.type);
        EXPECT_EQ(id.substr(0, c.head.size()), c.head) << c.text;
        // Every id is its head plus exactly eleven letters, even where the body ran short.
        EXPECT_EQ(id.size(), c.head.size() + 11) << c.text;
        EXPECT_TRUE(endsWithLetters(id, 11)) << id;
        EXPECT_EQ(id.find('\''), std::string::npos);
        EXPECT_EQ(id.find('#'), std::string::npos);
    }
}

TEST(ItemModel, UsedIdIsLoggedAndRedrawn)
{
    test::ProgramFolder pf;
    pf.load();
    pf.app.rng.seed(7);
    std::string first = GenerateDBID(pf.app, "Holiday", ItemType::PhotoAlbum);
    pf.app.gDBDoc.SetNodeElement(pf.app.gDBDoc.AppendDBItem(), "id", first);
    // Reseeding repeats the first draw, so `second` can only differ if GenerateDBID found `first`
    // in the database and drew again.
    pf.app.rng.seed(7); // the same draw again must be noticed as taken
    std::string second = GenerateDBID(pf.app, "Holiday", ItemType::PhotoAlbum);
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsDBIDUsed(pf.app, first));
    EXPECT_FALSE(IsDBIDUsed(pf.app, second));
}

TEST(ItemModel, TypeFromId)
{
    // Known prefixes give their codes. Unknown or uppercase prefixes such as "xx_" and "MU_" give
    // 0, while "mu-abc", "" and "a" give -1.
    std::pair<std::string, int> cases[] = {
        {"ph_x", 0},    {"ma_x", 1}, {"pa_x", 2},  {"vd_x", 3},  {"vs_x", 4},   {"mu_x", 5},
        {"pl_x", 8},    {"hb_x", 9}, {"sv_x", 10}, {"dm_x", 11}, {"xx_abc", 0}, {"MU_abc", 0},
        {"mu-abc", -1}, {"", -1},    {"a", -1},    {"a_", 0},
    };
    for (auto& [id, type] : cases)
        EXPECT_EQ(TypeCode(GetTypeFromDBID(id)), type) << id;
}

TEST(ItemModel, BaseAndGroupTypes)
{
    // Indexed by type code: video series (4) falls back to video (3), playlist (8) to music (5),
    // and every other code besides 3 and 5 to photo (0).
    int base[] = {0, 0, 0, 3, 3, 5, 0, 0, 5, 0, 0, 0};
    for (int t = 0; t <= 11; ++t)
        EXPECT_EQ(TypeCode(GetBaseType(TypeFromCode(t))), base[t]) << t;
    EXPECT_EQ(GetBaseType(ItemType::None), ItemType::Photo);
    EXPECT_EQ(GetGroupTypeForItemType(ItemType::Photo), ItemType::Magazine);
    EXPECT_EQ(GetGroupTypeForItemType(ItemType::Video), ItemType::VideoSeries);
    EXPECT_EQ(GetGroupTypeForItemType(ItemType::Music), ItemType::Playlist);
    EXPECT_EQ(GetGroupTypeForItemType(ItemType::Homebrew), ItemType::None);
}

} // namespace
} // namespace korvi
