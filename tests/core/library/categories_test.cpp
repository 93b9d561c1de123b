/*
 * Tests the library's category tree: which child nodes each parent shows for a loaded database,
 * how filter keys are built and parsed, what a click on each kind of node does, which nodes refuse
 * renaming, which dropped ids a group accepts, and the fixed node lists. Each test that needs data
 * loads its own Database from an XML string. The two helpers turn a parent key into its (key,
 * caption) children so that whole lists, order included, compare in one assertion.
 */
#include "core/library/categories.h"
#include "core/library/database.h"
#include "core/library/item_model.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

// Scans CategoryParents() for an exact key match; a mistyped key throws std::out_of_range carrying
// the key, so the test fails loudly instead of using a wrong parent.
const CategoryParent& Parent(const char* key)
{
    for (const CategoryParent& p : CategoryParents())
        if (std::string_view(p.key) == key)
            return p;
    throw std::out_of_range(key);
}

// Keeps the order CategoryChildren returns, so every EXPECT_EQ on this result also checks
// ordering.
std::vector<std::pair<std::string, std::string>> Children(const Database& db, const char* parent)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const CategoryNode& n : CategoryChildren(db, Parent(parent)))
        out.emplace_back(n.key, n.caption);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(Categories, ValueNodesOnePerStoredValue)
{
    Database db;
    // mu_1 and mu_3 share artist "A" and must give one node; mu_2 has an empty artist; the type 8
    // item is the only one that feeds the playlists parent.
    ASSERT_TRUE(db.loadString("<file>"
                              "<dbitem><id>mu_1</id><type>5</type><artist>A</artist></dbitem>"
                              "<dbitem><id>mu_2</id><type>5</type><artist></artist></dbitem>"
                              "<dbitem><id>mu_3</id><type>5</type><artist>A</artist></dbitem>"
                              "<dbitem><id>mu_4</id><type>5</type><artist>O#039Neil</artist>"
                              "<album>x_y</album></dbitem>"
                              "<dbitem><id>mu_6</id><type>5</type><artist>AC#0351</artist>"
                              "</dbitem>"
                              "<dbitem><id>pl_5</id><type>8</type><name>Road#039s</name></dbitem>"
                              "</file>")
                    .ok);
    // The empty value has no node of its own; a caption shows the value as it was set
    // ("#" and the apostrophe), its key keeps the stored form.
    EXPECT_EQ(Children(db, "artist"), (Pairs{{"filter_5_artist_", "<Unknown>"},
                                             {"filter_5_artist_A", "A"},
                                             {"filter_5_artist_O#039Neil", "O'Neil"},
                                             {"filter_5_artist_AC#0351", "AC#1"}}));
    // Only mu_4 stores an album, so album lists the "<Unknown>" node, keyed with an empty value,
    // followed by that single value.
    EXPECT_EQ(Children(db, "album"),
              (Pairs{{"filter_5_album_", "<Unknown>"}, {"filter_5_album_x_y", "x_y"}}));
    // No type 3 item exists, yet "<Unknown>" still appears; its key uses the field "vidgenre", not
    // the parent key "videogenre".
    EXPECT_EQ(Children(db, "videogenre"), (Pairs{{"filter_3_vidgenre_", "<Unknown>"}}));
    // Group captions are the names as the user typed them.
    EXPECT_EQ(Children(db, "playlists"), (Pairs{{"pl_5", "Road's"}}));
    // Group parents get no "<Unknown>" node, so with no photo album items the list is empty.
    EXPECT_TRUE(Children(db, "photoalbums").empty());
}

TEST(Categories, FilterKeysRoundTrip)
{
    // Keys take the form filter_<type>_<field>_<value>.
    EXPECT_EQ(MakeFilterKey(0, "photogenre", "Holiday"), "filter_0_photogenre_Holiday");
    // The value may contain underscores; everything after the field is kept whole, as "Hip_Hop"
    // shows.
    auto f = ParseFilterKey("filter_5_musicgenre_Hip_Hop");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, 5);
    EXPECT_EQ(f->field, "musicgenre");
    EXPECT_EQ(f->value, "Hip_Hop");
    // The "<Unknown>" caption used as a value parses to the same empty value as a bare trailing
    // underscore.
    EXPECT_EQ(ParseFilterKey("filter_3_vidgenre_<Unknown>")->value, "");
    EXPECT_EQ(ParseFilterKey("filter_3_vidgenre_")->value, "");
    // Rejected: missing parts, a non-numeric or empty type, an empty field, no "filter" prefix and
    // no separator after the type.
    for (const char* bad : {"filter", "filter_x_artist_A", "filter_5_", "filter__artist_A",
                            "artist", "filter_5artist"})
        EXPECT_FALSE(ParseFilterKey(bad)) << bad;
}

TEST(Categories, ClickTable)
{
    struct Case {
        const char* key;
        CategoryClick::Kind kind;
        int listType;
        // nullopt expects no current list type at all, which differs from any number.
        std::optional<int> curr;
    } cases[] = {
        {"master", CategoryClick::Nothing, -1, std::nullopt},
        {"musicall", CategoryClick::Items, 5, 5},
        {"playlists", CategoryClick::Items, 8, 8},
        {"magazines", CategoryClick::Values, 0, 1},
        {"photogenre", CategoryClick::Values, 0, 0},
        {"homebrew", CategoryClick::Tiles, 9, std::nullopt},
        {"saves", CategoryClick::Saves, 10, std::nullopt},
        {"filter_5_artist_A", CategoryClick::Filter, -1, std::nullopt},
        {"gameall", CategoryClick::ShowAgain, -1, std::nullopt},
        {"pl_group", CategoryClick::ShowAgain, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        CategoryClick k = CategoryClickFor(c.key);
        EXPECT_EQ(k.kind, c.kind) << c.key;
        EXPECT_EQ(k.listType, c.listType) << c.key;
        EXPECT_EQ(k.currListType, c.curr) << c.key;
    }
    // Value clicks also name the item element they match, and it can differ from the node key.
    EXPECT_EQ(CategoryClickFor("videoseries").field, "series");
}

TEST(Categories, RenamesRefused)
{
    for (const char* key : {"master", "photoall", "gameall", "playlists", "demo",
                            "filter_5_artist_A", "filter_5_artist_"})
        EXPECT_TRUE(CategoryRenameRefused(key)) << key;
    for (const char* key : {"artist", "photogenre", "videogenre", "pl_abc"})
        EXPECT_FALSE(CategoryRenameRefused(key)) << key;
}

TEST(Categories, DropAddsOnlyNewItemsOfTheGroupsKind)
{
    Database db;
    // pl_d already lists mu_a as a member, so only mu_b is new among the music ids dropped.
    ASSERT_TRUE(db.loadString("<file>"
                              "<dbitem><id>mu_a</id><type>5</type></dbitem>"
                              "<dbitem><id>mu_b</id><type>5</type></dbitem>"
                              "<dbitem><id>ph_c</id><type>0</type></dbitem>"
                              "<dbitem><id>pl_d</id><type>8</type><memid>mu_a</memid></dbitem>"
                              "<dbitem><id>pl_e</id><type>8</type></dbitem>"
                              "</file>")
                    .ok);
    using V = std::vector<std::string>;
    // Already a member, a photo, a playlist, an empty id, a device row, a missing item.
    EXPECT_EQ(
        IdsForGroupDrop(db, {"mu_a", "mu_b", "ph_c", "pl_e", "", "ID1", "mu_gone", "mu_b"}, "pl_d"),
        V{"mu_b"});
    // An unknown group id accepts nothing.
    EXPECT_EQ(IdsForGroupDrop(db, {"mu_b"}, "pl_missing"), V{});
    // A music item is not a group, so nothing is added to it.
    EXPECT_EQ(IdsForGroupDrop(db, {"mu_b"}, "mu_a"), V{});
}

TEST(Categories, FixedNodes)
{
    const auto& lib = LibraryFixedNodes();
    // The counts are pinned, so adding a fixed node or picture key must update this test.
    ASSERT_EQ(lib.size(), 17u);
    EXPECT_EQ(lib.front().caption, "DB");
    EXPECT_EQ(lib.back().caption, "Demos / Downloads");
    EXPECT_EQ(DeviceFixedNodes().front().caption, "PSP");
    EXPECT_TRUE(StartsExpanded("gameall"));
    EXPECT_FALSE(StartsExpanded("artist"));
    EXPECT_EQ(CategoryPictureKeys().size(), 10u);
}

} // namespace
} // namespace korvi
