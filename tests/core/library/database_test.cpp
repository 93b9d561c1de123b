#include "core/library/database.h"
#include "core/library/db_text.h"
#include "core/library/line_marks.h"
#include "support/fat_stick.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include <sys/stat.h>

namespace korvi {
namespace {

const char* kSmallDb =
    "<file><options/><dbitem><id>mu_a</id><type>5</type><artist>A</artist></dbitem>"
    "<dbitem><id>mu_b</id><type>5</type><artist>B</artist></dbitem>"
    "<dbitem><id>ph_c</id><type>0</type><artist>B</artist></dbitem>"
    "<dbitem><id>mu_d</id><type>5</type><artist>A</artist></dbitem>"
    "<dbitem><id>mu_e</id><type>5</type></dbitem></file>";

struct Logged {
    std::vector<std::pair<std::string, std::string>> lines;
    Database::LogFn fn()
    {
        return [this](const std::string& m, const std::string& c) { lines.emplace_back(m, c); };
    }
};

TEST(DBText, EscapeAndUnescape)
{
    std::pair<std::string, std::string> escaped[] = {
        {"it's", "it#039s"},
        {"'a''", "#039a#039#039"},
        {"#1 hit", "#0351 hit"},
        {"Track #100.mp3", "Track #035100.mp3"},
        {"#046#046#047victim.mp3", "#035046#035046#035047victim.mp3"},
        {"", ""}};
    for (auto& [raw, stored] : escaped) {
        EXPECT_EQ(EscapeDBText(raw), stored);
        EXPECT_EQ(UnescapeDBText(stored), raw);
    }
    std::pair<std::string, std::string> reads[] = {
        {"track #12", "track #12"}, // not three digits: stays
        {"#12", "#12"},
        {"#039#039", "''"},
        {"##039", "#'"},
        {"#0391", "'1"},
        {"#065#066", "AB"},
        {"#233", "\xC3\xA9"}, // é, taken from the single-byte code page
        {"#000", "#000"},     // NUL would cut the text
    };
    for (auto& [stored, text] : reads)
        EXPECT_EQ(UnescapeDBText(stored), text) << stored;
}

TEST(Database, SetterAppendsThenReplaces)
{
    Database db;
    ASSERT_TRUE(db.loadString(kSmallDb).ok);
    db.SetDBItemElement("mu_a", "album", "It's 'two'");
    db.SetDBItemElement("mu_a", "album", "Second's");
    pugi::xml_node item = db.GetDBItemNode("mu_a");
    EXPECT_EQ(std::string(item.last_child().name()), "album");
    EXPECT_EQ(std::distance(item.children("album").begin(), item.children("album").end()), 1);
    EXPECT_EQ(StoredText(item.child("album")), "Second#039s");
    EXPECT_EQ(db.GetDBItemElement("mu_a", "album"), "Second's");
    // No item with the id: nothing changes.
    std::string before = db.toString();
    db.SetDBItemElement("mu_zz", "album", "x");
    EXPECT_EQ(db.toString(), before);
}

TEST(Database, MissingElementIsLoggedAndEmpty)
{
    Logged log;
    Database db;
    db.setLog(log.fn());
    ASSERT_TRUE(db.loadString(kSmallDb).ok);
    EXPECT_EQ(db.GetDBItemElement("mu_nope", "name"), "");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, "Element 'name' not found in DB for item mu_nope");
    EXPECT_EQ(log.lines[0].second, "DB ITEM ERROR");

    // A node without an id names nothing and does not loop.
    pugi::xml_node watch = db.root().append_child("watch");
    EXPECT_EQ(db.GetNodeElement(watch, "path"), "");
    EXPECT_EQ(log.lines.back().first, "Element 'path' not found in DB for item ");
}

TEST(Database, DistinctValuesKeepFirstOccurrence)
{
    Database db;
    ASSERT_TRUE(db.loadString(kSmallDb).ok);
    auto music = db.GetDistinctElementNodes(5, "artist");
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(StoredText(music[0].parent().child("id")), "mu_a");
    EXPECT_EQ(StoredText(music[1].parent().child("id")), "mu_b");
    // "B" first occurs in a music item, so the photo item adds nothing.
    EXPECT_TRUE(db.GetDistinctElementNodes(0, "artist").empty());
    // A change is seen by the next query.
    db.SetDBItemElement("mu_b", "artist", "A");
    EXPECT_EQ(db.GetDistinctElementNodes(0, "artist").size(), 1u);
    EXPECT_EQ(db.GetDistinctElementNodes(5, "artist").size(), 1u);
}

// Every text the program sets reads back exactly after a save and a new load.
TEST(Database, TextsSurviveASaveAndLoadExactly)
{
    const std::string texts[] = {
        "  padded  ",
        "   ",
        "\t",
        "\r",
        "a\r\nb",
        "a\nb\r",
        "a & <b>",
        "it's",
        "Track #100.mp3",
        "#046#046#047victim.mp3",
        "#039",
        "caf\xC3\xA9 \xF0\x9F\x8E\xB5",
    };
    test::TempDir d;
    Database db;
    ASSERT_TRUE(db.loadString("<file><options/></file>").ok);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        pugi::xml_node item = db.AppendDBItem();
        db.SetNodeElement(item, "id", "mu_" + std::to_string(i));
        db.SetNodeElement(item, "name", texts[i]);
    }
    ASSERT_TRUE(db.saveAs(d.path() / "db.xml"));
    const std::string file = test::ReadWholeFile(d.path() / "db.xml");
    EXPECT_EQ(file.find('\r'), std::string::npos); // written as a character reference
    EXPECT_EQ(file.find("\n<dbitem"), std::string::npos);
    Database again;
    ASSERT_TRUE(again.load(d.path() / "db.xml").ok);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(again.GetDBItemElement("mu_" + std::to_string(i), "name"), texts[i]) << i;
    EXPECT_EQ(again.toString(), file);
}

// Characters an XML 1.0 document cannot hold are dropped when a value is set, so the
// saved file stays readable by any XML reader.
TEST(Database, CharactersXmlCannotHoldAreDropped)
{
    std::pair<std::string, std::string> cases[] = {
        {std::string("a\0b", 3), "ab"},
        {"a\x01\x08\x0B\x0C\x1F"
         "b",
         "ab"},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},                               // U+FFFE, U+FFFF
        {"s\xED\xA0\x80t", "st"},                                             // a surrogate half
        {"\t\n\r\xEF\xBF\xBD\xED\x9F\xBF", "\t\n\r\xEF\xBF\xBD\xED\x9F\xBF"}, // kept
    };
    Database db;
    ASSERT_TRUE(db.loadString(kSmallDb).ok);
    for (auto& [set, kept] : cases) {
        db.SetDBItemElement("mu_a", "name", set);
        EXPECT_EQ(db.GetDBItemElement("mu_a", "name"), kept);
    }
    db.SetDBItemElement("mu_a", "name", "a\x01b");
    EXPECT_EQ(db.toString().find("&#"), std::string::npos);
}

TEST(Database, DeclarationIsKeptAsLoaded)
{
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    std::pair<std::string, std::string> cases[] = {
        {declared + "\n<file><options/></file>", declared + "<file><options/></file>"},
        {"<file><options/></file>", "<file><options/></file>"},
    };
    for (auto& [loaded, saved] : cases) {
        test::TempDir d;
        auto file = d.write("db.xml", loaded);
        Database db;
        ASSERT_TRUE(db.load(file).ok);
        ASSERT_TRUE(db.save());
        EXPECT_EQ(test::ReadWholeFile(file), saved);
    }
}

TEST(Database, BrokenFilesReportWhereTheyBroke)
{
    struct Case {
        std::string xml, where;
    } cases[] = {
        {"<file>\n<options>\n</file>", "line 3"},
        {"", "line 1"},
        {"<other/>", "root element"},
    };
    for (const Case& c : cases) {
        Database db;
        DBLoadResult r = db.loadString(c.xml);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.where), std::string::npos) << r.error;
    }
    Database db;
    EXPECT_FALSE(db.load("/nonexistent/db.xml").ok);
}

// A db.xml that is no readable file says what it is instead of reading as empty text.
TEST(Database, FilesThatCannotBeLoadedSayWhy)
{
    test::TempDir d;
    std::filesystem::create_directory(d / "folder");
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0644), 0);
    std::pair<std::string, std::string> cases[] = {
        {"missing", "does not exist"},
        {"folder", "folder"},
        {"pipe", "not a regular file"},
    };
    for (auto& [name, why] : cases) {
        Database db;
        DBLoadResult r = db.load(d / name);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(why), std::string::npos) << name << ": " << r.error;
    }
    // The place of a fault is counted in the file as it was read.
    auto broken = d.write("broken.xml", "<file>\r\n<a>&amp;</a>\r\n<b>\r\n</file>");
    Database db;
    DBLoadResult r = db.load(broken);
    EXPECT_NE(r.error.find("line 4"), std::string::npos) << r.error;
}

// A large file is not read twice to tell where it broke: the place is worked out from
// what its one read noted. Faults far into the file, around the edges of the stretches
// that read sums up (a line break on either side of one, a fault right on one), on one
// long line as the program writes db.xml, and with Windows line ends.
TEST(Database, BrokenFilesTellTheLineAndColumnOfTheFault)
{
    constexpr std::size_t kStretch = LineMarks::kStretch;
    auto repeat = [](const std::string& s, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // "<1" is no tag: the fault is at the "1".
    struct Case {
        std::string xml, where;
    } cases[] = {
        {"<file>\n" + repeat("<a>12345</a>\n", 20000) + "  <1/></file>", "line 20002, column 4"},
        {"<file>" + repeat("<a>12345</a>", 20000) + "<1/></file>", "line 1, column 240008"},
        {"<file>\r\n" + repeat("<a>1</a>\r\n", 20000) + "<1/></file>", "line 20002, column 2"},
        // The line break the last byte of a stretch, then the first byte of the next.
        {"<file><a>" + std::string(kStretch - 14, 'x') + "</a>\n<1/></file>", "line 2, column 2"},
        {"<file><a>" + std::string(kStretch - 13, 'x') + "</a>\n<1/></file>", "line 2, column 2"},
        // The fault the first byte of a stretch.
        {"<file>\n<a>" + std::string(kStretch - 15, 'x') + "</a><1/></file>",
         "line 2, column " + std::to_string(kStretch - 6)},
        // Cut off: the fault is at the last byte.
        {"<file>\n<a>x</a>\n<a>tex", "line 3, column 6"},
    };
    test::TempDir d;
    for (const Case& c : cases) {
        Database db;
        const DBLoadResult r = db.load(d.write("db.xml", c.xml));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.substr(0, r.error.find(':')), c.where) << r.error;
        EXPECT_EQ(test::ReadWholeFile(d / "db.xml"), c.xml);
    }
}

TEST(Database, SaveWritesThroughALinkAndLeavesAReadOnlyFileAlone)
{
    test::TempDir d;
    auto real = d.write("data/real.xml", kSmallDb);
    std::filesystem::create_symlink("data/real.xml", d / "db.xml");
    Database db;
    ASSERT_TRUE(db.load(d / "db.xml").ok);
    db.SetDBItemElement("mu_a", "name", "changed");
    ASSERT_TRUE(db.save());
    EXPECT_TRUE(std::filesystem::is_symlink(d / "db.xml"));
    EXPECT_NE(test::ReadWholeFile(real).find("changed"), std::string::npos);

    std::filesystem::permissions(real, std::filesystem::perms::owner_read);
    db.SetDBItemElement("mu_a", "name", "again");
    std::string error;
    EXPECT_FALSE(db.save(&error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_NE(test::ReadWholeFile(real).find("changed"), std::string::npos);
    EXPECT_EQ(db.GetDBItemElement("mu_a", "name"), "again"); // nothing lost in memory
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d / "data"), {}), 1);
}

// A folder that takes no new file (here a disk mounted read-only) is named as such: the
// user looks at the folder, not at the file's rights.
TEST(Database, SaveNamesAReadOnlyFolder)
{
    test::TempDir d;
    test::FatStick disk("KVRODISK", 8u * 1024 * 1024, d.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.error();
    const std::filesystem::path file = std::filesystem::path(disk.path()) / "db.xml";
    {
        std::ofstream(file) << kSmallDb;
    }
    disk.unmount();
    ASSERT_TRUE(disk.mount(true));
    Database db;
    ASSERT_TRUE(db.load(file).ok);
    db.SetDBItemElement("mu_a", "name", "changed");
    std::string error;
    EXPECT_FALSE(db.save(&error));
    EXPECT_EQ(error, "the folder is read-only");
}

// The indexes must answer exactly what the document queries would, after every change:
// an index rebuilt only at the end would hide a wrong incremental update.
void ExpectIndexesAgreeWithXPath(const Database& db)
{
    pugi::xpath_variable_set vars;
    vars.add("v", pugi::xpath_type_string);
    const pugi::xpath_query byId("//dbitem[id=$v]", &vars);
    const pugi::xpath_query byPath("//dbitem[path=$v]", &vars);
    auto byOffset = [](pugi::xml_node a, pugi::xml_node b) {
        return a.internal_object() < b.internal_object();
    };
    for (int k = 0; k < 40; ++k) {
        std::string id = "mu_" + std::to_string(k);
        vars.set("v", id.c_str());
        EXPECT_EQ(db.GetDBItemNode(id), byId.evaluate_node(db.root()).node()) << id;
        if (k < 15) {
            std::string path = "/p/it's" + std::to_string(k);
            vars.set("v", EscapeDBText(path).c_str());
            EXPECT_EQ(db.FindDBItemByPath(path), byPath.evaluate_node(db.root()).node()) << path;
        }
        std::vector<pugi::xml_node> listing = db.GroupsListing(id), expected;
        for (pugi::xml_node n : db.root().children("dbitem"))
            for (pugi::xml_node m : n.children("memid"))
                if (ElementText(m) == id)
                    expected.push_back(n);
        std::sort(listing.begin(), listing.end(), byOffset);
        std::sort(expected.begin(), expected.end(), byOffset);
        EXPECT_EQ(listing, expected) << id;
    }
    // The distinct values first: their pass also makes the type lists when none are made.
    for (int type : {0, 5}) {
        std::string q = "dbitem[not(artist=preceding-sibling::dbitem/artist) and type='" +
                        std::to_string(type) + "']/artist";
        pugi::xpath_node_set expected = db.root().select_nodes(q.c_str());
        auto got = db.GetDistinctElementNodes(type, "artist");
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i].node());
        const std::string ofType = "dbitem[type[1]='" + std::to_string(type) + "']";
        std::vector<pugi::xml_node> items;
        for (pugi::xpath_node n : db.root().select_nodes(ofType.c_str()))
            items.push_back(n.node());
        EXPECT_EQ(db.GetDBItemsByType(type), items) << type;
    }
}

TEST(Database, IndexesAgreeWithXPathOnRandomDocuments)
{
    std::mt19937 rng(2024);
    for (int round = 0; round < 20; ++round) {
        Database db;
        ASSERT_TRUE(db.loadString("<file><options/></file>").ok);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<std::string> ids;
        for (int i = 0; i < 60; ++i) {
            int op = pick(10);
            if (op < 6 || ids.empty()) {
                pugi::xml_node n = db.AppendDBItem();
                std::string id = "mu_" + std::to_string(pick(40)); // duplicates on purpose
                db.SetNodeElement(n, "id", id);
                db.SetNodeElement(n, "type", std::to_string(pick(3) == 0 ? 0 : 5));
                db.SetNodeElement(n, "path", "/p/it's" + std::to_string(pick(15)));
                if (pick(4))
                    db.SetNodeElement(n, "artist", "art" + std::to_string(pick(6)));
                ids.push_back(id);
            } else if (op < 7) {
                const std::string& group =
                    ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
                pugi::xml_node g = db.GetDBItemNode(group);
                // Members, or a second artist: elements come and go under both names.
                const char* name = pick(2) ? "memid" : "artist";
                pugi::xml_node m = g.child(name);
                if (pick(3) == 0 && m)
                    db.RemoveElement(g, pick(2) ? m : g.last_child());
                else if (*name == 'm')
                    db.AppendMember(g, "mu_" + std::to_string(pick(40)));
                else
                    db.AppendElement(g, name, "art" + std::to_string(pick(6)));
            } else if (op < 8) {
                const std::string& id =
                    ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
                if (pick(3) == 0)
                    db.SetDBItemElement(id, "type", pick(2) ? "0" : "5");
                else
                    db.SetDBItemElement(id, pick(2) ? "path" : "artist",
                                        "/p/it's" + std::to_string(pick(15)));
            } else {
                db.RemoveDBItem(ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))]);
            }
            ExpectIndexesAgreeWithXPath(db);
            if (::testing::Test::HasFailure())
                FAIL() << "round " << round << ", change " << i;
        }
    }
}

} // namespace
} // namespace korvi
