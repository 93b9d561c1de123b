#include "core/library/adding.h"
#include "core/library/db_text.h"
#include "core/library/groups.h"
#include "core/library/item_model.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvi {
namespace {

class Groups : public ::testing::Test {
protected:
    void SetUp() override { pf.load(); }

    std::string addMusic(const std::string& name, std::size_t bytes)
    {
        auto p = pf.dir.write("music/" + name + ".m4a", std::string(bytes, 'x'));
        return AddFileToDB(pf.app, p.string());
    }
    std::vector<std::string> members(const std::string& group)
    {
        std::vector<std::string> out;
        for (auto m : pf.app.gDBDoc.GetDBItemMemIDs(group))
            out.push_back(ElementText(m));
        return out;
    }
    std::string field(const std::string& id, const char* f)
    {
        return pf.app.gDBDoc.GetDBItemElement(id, f);
    }
    bool exists(const std::string& id)
    {
        return static_cast<bool>(pf.app.gDBDoc.GetDBItemNode(id));
    }

    test::ProgramFolder pf;
};

TEST(GroupSizeText, SinglePrecisionForm)
{
    std::pair<float, std::string> cases[] = {{0, "0"},
                                             {9999999, "9999999"},
                                             {10000000, "1E+07"},
                                             {123456789, "1.234568E+08"},
                                             {1234.5f, "1234.5"},
                                             {4567890, "4567890"}};
    for (auto& [v, text] : cases)
        EXPECT_EQ(FormatSingle(v), text);
    EXPECT_EQ(ParseStoredNumber("1.234568E+08"), 1.234568e8);
    EXPECT_EQ(ParseStoredNumber("1234,5"), 1234.5);
    EXPECT_EQ(ParseStoredNumber(""), std::nullopt);
}

TEST_F(Groups, CreateInOrderWithSize)
{
    std::string a = addMusic("a", 100), b = addMusic("b", 200), c = addMusic("c", 300);
    std::string g = CreateGroup(pf.app, {c, a, b}, "Road Trip", ItemType::Playlist);
    EXPECT_EQ(g.substr(0, 3), "pl_");
    std::vector<std::string> names;
    for (auto ch : pf.app.gDBDoc.GetDBItemNode(g).children())
        names.push_back(ch.name());
    EXPECT_EQ(names, (std::vector<std::string>{"id", "type", "name", "noitems", "memid", "memid",
                                               "memid", "size"}));
    EXPECT_EQ(members(g), (std::vector<std::string>{c, a, b}));
    EXPECT_EQ(field(g, "noitems"), "3");
    EXPECT_EQ(field(g, "size"), "600");
    EXPECT_EQ(field(g, "type"), "8");

    AddToGroup(pf.app, {a}, g);
    EXPECT_EQ(members(g), (std::vector<std::string>{c, a, b, a}));
    EXPECT_EQ(field(g, "noitems"), "4");
}

// A group's size follows its members, so the transfer's free-space test sees the
// group as it is; it is summed exactly before its single-precision form is stored.
TEST_F(Groups, SizeFollowsTheMembers)
{
    std::string a = addMusic("a", 1000), b = addMusic("b", 5000), c = addMusic("c", 3);
    std::string g = CreateGroup(pf.app, {a}, "Growing", ItemType::Playlist);
    EXPECT_EQ(field(g, "size"), "1000");
    AddToGroup(pf.app, {b, b}, g);
    EXPECT_EQ(field(g, "size"), "11000");
    RemoveFromGroup(pf.app, b, g);
    EXPECT_EQ(field(g, "size"), "6000");
    RemoveFromGroup(pf.app, a, g);
    EXPECT_EQ(field(g, "size"), "5000");

    // 100 members of 3 bytes beside one of 100,000,000: a running single-precision
    // total would lose every one of them.
    pf.app.gDBDoc.SetDBItemElement(a, "size", "100000000");
    std::string big = CreateGroup(pf.app, {a}, "Big", ItemType::Playlist);
    AddToGroup(pf.app, std::vector<std::string>(100, c), big);
    EXPECT_EQ(field(big, "size"), "1.000003E+08");
    EXPECT_EQ(GetGroupSize(pf.app, big), 100000300u);
}

TEST_F(Groups, RemovingMembers)
{
    std::string a = addMusic("a", 1), b = addMusic("b", 1);
    std::string g = CreateGroup(pf.app, {a, b}, "Two", ItemType::Playlist);
    RemoveFromGroup(pf.app, "mu_notamember", g); // not a member: nothing changes
    RemoveFromGroup(pf.app, a, "pl_nosuchgroup");
    EXPECT_EQ(field(g, "noitems"), "2");

    RemoveFromGroup(pf.app, a, g);
    EXPECT_EQ(members(g), (std::vector<std::string>{b}));
    EXPECT_EQ(field(g, "noitems"), "1");
    RemoveFromGroup(pf.app, a, g); // no longer a member: the last real member stays
    EXPECT_TRUE(exists(g));
    EXPECT_EQ(field(g, "noitems"), "1");

    RemoveFromGroup(pf.app, b, g);
    EXPECT_FALSE(exists(g));
    EXPECT_TRUE(exists(b));
    EXPECT_EQ(pf.host.calls, (std::vector<std::string>{"refreshCats"}));
}

// Many items deleted at once leave the library exactly as deleting them one by one
// does: a group loses every listing of them (and goes once none is left), its count
// and size follow; an id given twice or naming no item changes nothing more; a group
// or a homebrew item among them just goes. The files stay, their paths are returned.
TEST(DeletingMany, TheSameLibraryAsOneByOne)
{
    const std::string xml =
        "<file><options/><watch/><saves/>"
        "<dbitem><id>mu_a</id><type>5</type><path>/m/a.mp3</path><size>10</size></dbitem>"
        "<dbitem><id>mu_b</id><type>5</type><path>/m/b.mp3</path><size>20</size></dbitem>"
        "<dbitem><id>mu_c</id><type>5</type><path>/m/c.mp3</path><size>40</size></dbitem>"
        "<dbitem><id>ph_d</id><type>0</type><path>/p/d.jpg</path><size>80</size></dbitem>"
        "<dbitem><id>ph_f</id><type>0</type><path>/p/f.jpg</path><size>160</size></dbitem>"
        "<dbitem><id>hb_e</id><type>9</type><name>E</name><path>/h/e</path></dbitem>"
        "<dbitem><id>pl_keep</id><type>8</type><name>Keep</name><noitems>4</noitems>"
        "<memid>mu_a</memid><memid>mu_c</memid><memid>mu_a</memid><memid>mu_b</memid>"
        "<size>80</size></dbitem>"
        "<dbitem><id>pl_gone</id><type>8</type><name>Gone</name><noitems>2</noitems>"
        "<memid>mu_b</memid><memid>mu_a</memid><size>30</size></dbitem>"
        "<dbitem><id>pa_album</id><type>2</type><name>Album</name><noitems>2</noitems>"
        "<memid>ph_d</memid><memid>ph_f</memid><size>240</size></dbitem>"
        "<dbitem><id>pl_named</id><type>8</type><name>Named</name><noitems>2</noitems>"
        "<memid>mu_a</memid><memid>mu_c</memid><size>50</size></dbitem>"
        "</file>";
    const std::vector<std::string> ids = {"mu_b", "mu_a", "pl_named", "mu_a",
                                          "mu_x", "ph_d", "hb_e"};
    test::ProgramFolder together(xml), oneByOne(xml);
    together.load();
    oneByOne.load();
    EXPECT_EQ(DeleteDBItems(together.app, ids),
              (std::vector<std::string>{"/m/b.mp3", "/m/a.mp3", "/p/d.jpg"}));
    for (const std::string& id : ids)
        DeleteDBItem(oneByOne.app, id, false);
    EXPECT_EQ(together.app.gDBDoc.toString(), oneByOne.app.gDBDoc.toString());

    Database& db = together.app.gDBDoc;
    for (const char* id : {"mu_a", "mu_b", "ph_d", "hb_e", "pl_gone", "pl_named"})
        EXPECT_FALSE(db.GetDBItemNode(id)) << id;
    EXPECT_EQ(ElementText(db.GetDBItemMemIDs("pl_keep").at(0)), "mu_c");
    EXPECT_EQ(db.GetDBItemMemIDs("pl_keep").size(), 1u);
    EXPECT_EQ(db.GetDBItemElement("pl_keep", "noitems"), "1");
    EXPECT_EQ(db.GetDBItemElement("pl_keep", "size"), "40");
    EXPECT_EQ(db.GetDBItemElement("pa_album", "size"), "160");
    EXPECT_TRUE(db.GroupsListing("mu_a").empty());
    // The member index, filed with the ids at the first lookup, was kept current
    // through the deletion: it answers as a walk over the groups does.
    for (const char* id : {"mu_a", "mu_b", "mu_c", "ph_d", "ph_f"}) {
        std::vector<pugi::xml_node> listing = db.GroupsListing(id), walked;
        for (pugi::xml_node g : db.root().children("dbitem"))
            for (pugi::xml_node m : g.children("memid"))
                if (ElementText(m) == id)
                    walked.push_back(g);
        std::sort(listing.begin(), listing.end(), [](pugi::xml_node a, pugi::xml_node b) {
            return a.internal_object() < b.internal_object();
        });
        std::sort(walked.begin(), walked.end(), [](pugi::xml_node a, pugi::xml_node b) {
            return a.internal_object() < b.internal_object();
        });
        EXPECT_EQ(listing, walked) << id;
    }
    // The tree is rebuilt once for the group that went.
    EXPECT_EQ(together.host.calls, (std::vector<std::string>{"refreshCats"}));
}

TEST_F(Groups, DeletingAMemberOfTwoPlaylists)
{
    std::string a = addMusic("a", 1), b = addMusic("b", 1);
    std::string solo = CreateGroup(pf.app, {a}, "Solo", ItemType::Playlist);
    std::string duo = CreateGroup(pf.app, {a, b}, "Duo", ItemType::Playlist);
    auto path = field(a, "path");
    DeleteDBItem(pf.app, a, false);
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(solo));
    EXPECT_EQ(members(duo), (std::vector<std::string>{b}));
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Names that look like escape marks read back as they are, and deleting such an item
// removes exactly its own file and its listings in groups named like it.
TEST_F(Groups, NamesWithEscapeMarksDeleteExactlyTheirOwnFile)
{
    // Each name and the file a decoding of its marks would name instead.
    std::pair<std::string, std::string> cases[] = {{"Track #100", "music/Track d.m4a"},
                                                   {"#046#046#047victim", "victim.m4a"},
                                                   {"it's #035", "music/it's #.m4a"}};
    for (auto& [name, decoyName] : cases) {
        auto decoy = pf.dir.write(decoyName, "keep");
        std::string item = addMusic(name, 10), other = addMusic(name + " b", 10);
        auto path = pf.dir.path() / "music" / (name + ".m4a");
        EXPECT_EQ(field(item, "path"), path.string());
        std::string solo = CreateGroup(pf.app, {item}, name, ItemType::Playlist);
        std::string duo = CreateGroup(pf.app, {item, other}, "#100 " + name, ItemType::Playlist);
        EXPECT_EQ(field(duo, "name"), "#100 " + name);
        EXPECT_EQ(members(duo), (std::vector<std::string>{item, other}));

        EXPECT_TRUE(DeleteDBItem(pf.app, item, true)) << name;
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
        EXPECT_TRUE(std::filesystem::exists(decoy)) << name;
        EXPECT_FALSE(exists(item));
        EXPECT_FALSE(exists(solo)) << name;
        EXPECT_EQ(members(duo), (std::vector<std::string>{other})) << name;
        EXPECT_EQ(field(duo, "noitems"), "1");
        std::filesystem::remove(decoy);
    }
}

TEST_F(Groups, FilesAreDeletedOnlyForFileItems)
{
    auto photo = pf.dir.write("p.jpg", "x");
    std::string p = AddFileToDB(pf.app, photo.string());
    auto folder = pf.dir.write("GAME/EBOOT.PBP", "x").parent_path();
    std::string hb = AddHomebrewToDB(pf.app, "Game", folder.string(), "1.0", 1, "", "", "");
    std::string g = CreateGroup(pf.app, {p}, "Album", ItemType::PhotoAlbum);

    EXPECT_TRUE(DeleteDBItem(pf.app, hb, true));
    EXPECT_TRUE(std::filesystem::exists(folder / "EBOOT.PBP"));
    EXPECT_TRUE(DeleteDBItem(pf.app, g, true));
    EXPECT_TRUE(exists(p));
    EXPECT_TRUE(DeleteDBItem(pf.app, p, true));
    EXPECT_FALSE(std::filesystem::exists(photo));
    EXPECT_FALSE(exists(p));
}

TEST_F(Groups, FileDeletionNeverTouchesAFolderOrALink)
{
    auto target = pf.dir.write("keep/real.jpg", "x");
    auto link = pf.dir.path() / "link.jpg";
    std::filesystem::create_symlink(target, link);
    std::string l = AddFileToDB(pf.app, link.string());
    ASSERT_NE(l, kRefused);
    EXPECT_FALSE(DeleteDBItem(pf.app, l, true));
    EXPECT_TRUE(std::filesystem::exists(target));
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_NE(pf.host.messages[0].text.find(link.string()), std::string::npos);

    // An item whose stored path names a folder: only the item goes.
    auto photo = pf.dir.write("q.jpg", "x");
    std::string q = AddFileToDB(pf.app, photo.string());
    pf.app.gDBDoc.SetDBItemElement(q, "path", (pf.dir.path() / "keep").string());
    EXPECT_FALSE(DeleteDBItem(pf.app, q, true));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(exists(q));

    // A stored path that steps up a folder names no file of the item's own.
    std::string r = AddFileToDB(pf.app, pf.dir.write("r.jpg", "x").string());
    pf.app.gDBDoc.SetDBItemElement(r, "path",
                                   (pf.dir.path() / "music" / ".." / "keep" / "real.jpg").string());
    EXPECT_FALSE(DeleteDBItem(pf.app, r, true));
    EXPECT_TRUE(std::filesystem::exists(target));
}

} // namespace
} // namespace korvi
