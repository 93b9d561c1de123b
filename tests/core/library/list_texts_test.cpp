/*
 * Checks the texts the library lists show: sizes in megabytes, counts, dimensions, which columns
 * can be edited, row cells per row kind, exact-value filters, group members and sizes, and
 * homebrew and demo tiles. ListQueries loads the small library kLibrary, where items lack or empty
 * particular elements so the missing and empty cases can be checked.
 */
#include "core/library/categories.h"
#include "core/library/database.h"
#include "core/library/groups.h"
#include "core/library/item_model.h"
#include "core/library/item_queries.h"
#include "core/library/list_texts.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

TEST(ListTexts, SizesInMegabytes)
{
    // Stored byte counts become megabytes rounded to two decimals, with trailing zeros dropped:
    // 3456789 gives 3.46 and 12000000 gives 12. The item form adds " Mb"; the group form adds "MB"
    // with no space.
    struct Case {
        const char* stored;
        const char* item;
        const char* group;
    } cases[] = {
        {"3456789", "3.46 Mb", "3.46MB"},
        {"12345678", "12.35 Mb", "12.35MB"},
        {"12000000", "12 Mb", "12MB"},
        {"3500000", "3.5 Mb", "3.5MB"},
        {"125000", "0.12 Mb", "0.12MB"}, // a tie goes to the even digit
        {"135000", "0.14 Mb", "0.14MB"},
        {"125001", "0.13 Mb", "0.13MB"},
        {"0", "0 Mb", "0MB"},
        {"1.234568E+08", "123.46 Mb", "123.46MB"}, // a group's stored single
        {"", "", ""},                              // missing
        {"12 kB", "", ""},                         // not a number
        {"abc", "", ""},
    };
    // 125000 is exactly 0.125 and rounds down to 0.12, and 135000 rounds up to 0.14. 125001 lies
    // past the tie, so it gives 0.13.
    for (const Case& c : cases) {
        EXPECT_EQ(ItemSizeText(c.stored, "."), c.item) << c.stored;
        EXPECT_EQ(GroupSizeText(c.stored, "."), c.group) << c.stored;
    }
    // The second argument is the decimal separator.
    EXPECT_EQ(ItemSizeText("3456789", ","), "3,46 Mb");
}

TEST(ListTexts, CountsDimsAndLockedColumns)
{
    EXPECT_EQ(CountText(TypeCode(ItemType::Playlist), "12"), "12 tracks");
    EXPECT_EQ(CountText(TypeCode(ItemType::Magazine), "3"), "3 pages");
    // Photo albums share the word "pages" with magazines, even for a count of one.
    EXPECT_EQ(CountText(TypeCode(ItemType::PhotoAlbum), "1"), "1 pages");
    EXPECT_EQ(CountText(TypeCode(ItemType::VideoSeries), "2"), "2 episodes");
    // An empty width still leaves " X " before the height.
    EXPECT_EQ(DimsText("", "480"), " X 480");
    // A locked column has no element to edit, shown by an empty EditedElement, while "title" edits
    // the stored "name".
    for (const char* k : {"path", "dims", "size", "format"}) {
        EXPECT_TRUE(IsLockedColumn(k));
        EXPECT_EQ(EditedElement(k), "");
    }
    EXPECT_FALSE(IsLockedColumn("title"));
    EXPECT_EQ(EditedElement("title"), "name");
    EXPECT_EQ(EditedElement("musicgenre"), "musicgenre");
    // Music lists have seven columns, matching the seven cells of the music rows below.
    EXPECT_EQ(ItemListColumns(5).size(), 7u);
    EXPECT_STREQ(ItemListColumns(0)[1].caption, "Dimentions");
    EXPECT_TRUE(ItemListColumns(9).empty());
}

// Each item lacks or empties something. ph_b has no width; mu_d has an empty artist and a genre
// that is a prefix of "Hip_Hop"; mu_e has only id and type; pl_f names a member with no item; ma_g
// has an empty size.
const char* kLibrary =
    "<file>"
    "<dbitem><id>ph_a</id><type>0</type><format>jpg</format><path>/p/a.jpg</path>"
    "<size>3456789</size><name>Beach</name><sizeh>480</sizeh><sizew>640</sizew>"
    "<photogenre>Holiday</photogenre><magname/><issue/></dbitem>"
    "<dbitem><id>ph_b</id><type>0</type><name>No width</name><sizeh>480</sizeh></dbitem>"
    "<dbitem><id>mu_c</id><type>5</type><format>mp3</format><name>Song</name>"
    "<artist>O#039Brien</artist><album>Al</album><musicgenre>Hip_Hop</musicgenre>"
    "<path>/m/c.mp3</path><size>4000000</size></dbitem>"
    "<dbitem><id>mu_d</id><type>5</type><artist></artist><musicgenre>Hip</musicgenre></dbitem>"
    "<dbitem><id>mu_e</id><type>5</type></dbitem>"
    "<dbitem><id>pl_f</id><type>8</type><name>Mix</name><noitems>12</noitems>"
    "<memid>mu_c</memid><memid>mu_gone</memid><memid>mu_d</memid></dbitem>"
    "<dbitem><id>ma_g</id><type>1</type><name>Mag</name><noitems>3</noitems>"
    "<memid>ph_a</memid><size></size></dbitem>"
    "</file>";

class ListQueries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db().loadString(kLibrary).ok); }
    Database& db() { return pf.app.gDBDoc; }
    // Collects the id of each node, in the order given.
    std::vector<std::string> ids(const std::vector<pugi::xml_node>& nodes)
    {
        std::vector<std::string> out;
        for (auto n : nodes)
            out.push_back(StoredText(n.child("id")));
        return out;
    }
    std::vector<std::string> keys(int base)
    {
        std::vector<std::string> out;
        for (const ListColumn& c : ItemListColumns(base))
            out.push_back(c.key);
        return out;
    }
    test::ProgramFolder pf;
};

TEST_F(ListQueries, RowTextsByKind)
{
    using V = std::vector<std::string>;
    auto row = [&](const char* id, RowKind kind, int base) {
        // One cell per column key of the given base, filled for the kind of row asked.
        return ItemRowTexts(db(), db().GetDBItemNode(id), kind, keys(base), ".");
    };
    EXPECT_EQ(row("ph_a", RowKind::Photo, 0),
              (V{"Beach", "640 X 480", "jpg", "Holiday", "", "", "3.46 Mb", "/p/a.jpg"}));
    EXPECT_EQ(row("ph_b", RowKind::Photo, 0)[1], " X 480");
    // The stored form unescaped in the cells.
    EXPECT_EQ(row("mu_c", RowKind::Music, 5),
              (V{"Song", "O'Brien", "Al", "Hip_Hop", "mp3", "4 Mb", "/m/c.mp3"}));
    // Members of a playlist show no genre.
    EXPECT_EQ(row("mu_c", RowKind::MusicMember, 5),
              (V{"Song", "O'Brien", "Al", "", "mp3", "4 Mb", "/m/c.mp3"}));
    // A song without a size shows an empty size cell.
    EXPECT_EQ(row("mu_e", RowKind::Music, 5)[5], "");
    // The count cell shows the stored noitems value 12, not the two members that exist.
    EXPECT_EQ(row("pl_f", RowKind::Playlist, 5), (V{"Mix", "", "", "", "12 tracks", "", ""}));
    EXPECT_EQ(row("ma_g", RowKind::Magazine, 0)[2], "3 pages");
}

TEST_F(ListQueries, FilterMatchesStoredValuesExactly)
{
    auto list = [&](int type, const char* field, const char* value) {
        return ids(GetItemsByFilter(db(), FilterKey{type, field, value}));
    };
    using V = std::vector<std::string>;
    // Matching is on the stored text exactly: "Hip" finds only mu_d, not the prefix of mu_c's
    // "Hip_Hop", and the artist must be given in its stored form.
    EXPECT_EQ(list(5, "musicgenre", "Hip_Hop"), V{"mu_c"});
    EXPECT_EQ(list(5, "musicgenre", "Hip"), V{"mu_d"});
    EXPECT_EQ(list(5, "artist", "O#039Brien"), V{"mu_c"});
    // The empty value lists items with an empty element, not those without one.
    EXPECT_EQ(list(5, "artist", ""), V{"mu_d"});
    // The type in the key limits the match, so photos (0) give nothing for a music artist.
    EXPECT_EQ(list(0, "artist", "O#039Brien"), V{});
    // Quotes and brackets in a value are data, never query text.
    EXPECT_EQ(list(5, "artist", "x' or '1'='1"), V{});
    EXPECT_EQ(list(5, "name()]|//*[x", "a"), V{});
}

TEST_F(ListQueries, GroupMembersAndSizes)
{
    // mu_gone has no item and is left out; the members that remain keep their stored order.
    EXPECT_EQ(ids(GetGroupMembers(db(), "pl_f")), (std::vector<std::string>{"mu_c", "mu_d"}));
    EXPECT_TRUE(GetGroupMembers(db(), "pl_none").empty());

    // Missing size: one is appended; empty size: it is filled in, not doubled.
    for (const char* id : {"pl_f", "ma_g"}) {
        pugi::xml_node g = db().GetDBItemNode(id);
        // Called twice to show that the second call changes nothing.
        EnsureGroupSize(pf.app, g);
        EnsureGroupSize(pf.app, g);
        EXPECT_EQ(std::distance(g.children("size").begin(), g.children("size").end()), 1) << id;
    }
    // The size comes from the members: pl_f takes mu_c's 4000000 because mu_d has none, and ma_g
    // takes ph_a's 3456789.
    EXPECT_EQ(db().GetDBItemElement("pl_f", "size"), "4000000");
    EXPECT_EQ(db().GetDBItemElement("ma_g", "size"), "3456789");
}

TEST_F(ListQueries, TilesOfHomebrewAndDemos)
{
    ASSERT_TRUE(db().loadString("<file><dbitem><id>hb_a</id><type>9</type><format>1.5</format>"
                                "<path>/g/a</path><size>1234567</size><name>Game</name>"
                                "<iconpath>/i.png</iconpath><backpath>/b.png</backpath></dbitem>"
                                "<dbitem><id>dm_b</id><type>11</type><path>/d/EBOOT.PBP</path>"
                                "<size>2500</size><name>Demo</name></dbitem></file>")
                    .ok);
    auto hb = TileItems(db(), db().GetDBItemsByType(9), TypeCode(ItemType::Homebrew));
    ASSERT_EQ(hb.size(), 1u);
    EXPECT_EQ(hb[0].line2, "1.5");
    // 1234567 bytes show as 1235kb, in thousands and rounded.
    EXPECT_EQ(hb[0].sizeText, "1235kb");
    EXPECT_EQ(hb[0].backPath, "/b.png");
    auto dm = TileItems(db(), db().GetDBItemsByType(11), TypeCode(ItemType::Demo));
    ASSERT_EQ(dm.size(), 1u);
    // The demo stores no format, icon or back path, and its tile shows none of them.
    EXPECT_EQ(dm[0].line2, "");
    EXPECT_EQ(dm[0].iconPath, "");
    EXPECT_EQ(dm[0].backPath, "");
}

} // namespace
} // namespace korvi
