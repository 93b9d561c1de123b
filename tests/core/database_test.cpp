/*
 * Tests the library database: escaping of stored text, item setters and getters, logging of
 * missing elements, first-occurrence distinct values per type, whitespace through a save and load,
 * and error reports for broken files. The last test builds random documents with repeated ids and
 * removals. It then checks that GetDBItemNode, FindDBItemByPath and GetDistinctElementNodes return
 * exactly the nodes that matching XPath queries find. Most tests work on a Database loaded from a
 * string.
 */
#include "core/database.h"
#include "core/db_text.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <random>

namespace korvi {
namespace {

// Five items, four of type 5 and one of type 0, with artists A, B, B, A and none, so which artist
// counts as first depends on document order across types.
const char* kSmallDb =
    "<file><options/><dbitem><id>mu_a</id><type>5</type><artist>A</artist></dbitem>"
    "<dbitem><id>mu_b</id><type>5</type><artist>B</artist></dbitem>"
    "<dbitem><id>ph_c</id><type>0</type><artist>B</artist></dbitem>"
    "<dbitem><id>mu_d</id><type>5</type><artist>A</artist></dbitem>"
    "<dbitem><id>mu_e</id><type>5</type></dbitem></file>";

// Collects each message and its category, in the order the database reports them.
struct Logged {
    std::vector<std::pair<std::string, std::string>> lines;
    Database::LogFn fn()
    {
        // The function captures this, so the Logged object must outlive any Database it is set on.
        return [this](const std::string& m, const std::string& c) { lines.emplace_back(m, c); };
    }
};

TEST(DBText, EscapeAndUnescape)
{
    // Only apostrophes become #039, so a # not followed by 039 survives both ways.
    std::pair<std::string, std::string> escaped[] = {
        {"it's", "it#039s"}, {"'a''", "#039a#039#039"}, {"#1 hit", "#1 hit"}, {"", ""}};
    for (auto& [raw, stored] : escaped) {
        EXPECT_EQ(EscapeDBText(raw), stored);
        EXPECT_EQ(UnescapeDBText(stored), raw);
    }
    // Reading decodes # followed by exactly three digits; in "##039" the first # stays, and in
    // "#0391" the trailing 1 is left as text.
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
    // The first call appends album as the last child; the second rewrites that element rather than
    // adding another.
    db.SetDBItemElement("mu_a", "album", "It's 'two'");
    db.SetDBItemElement("mu_a", "album", "Second's");
    pugi::xml_node item = db.GetDBItemNode("mu_a");
    EXPECT_EQ(std::string(item.last_child().name()), "album");
    EXPECT_EQ(std::distance(item.children("album").begin(), item.children("album").end()), 1);
    // StoredText shows the raw escaped form, while GetDBItemElement unescapes it.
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
    // An unknown id logs one line under DB ITEM ERROR and returns an empty string.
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
    // A from mu_a and B from mu_b are the first occurrences; mu_d repeats A and mu_e has no
    // artist.
    auto music = db.GetDistinctElementNodes(5, "artist");
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(StoredText(music[0].parent().child("id")), "mu_a");
    EXPECT_EQ(StoredText(music[1].parent().child("id")), "mu_b");
    // "B" first occurs in a music item, so the photo item adds nothing.
    EXPECT_TRUE(db.GetDistinctElementNodes(0, "artist").empty());
    // A change is seen by the next query.
    db.SetDBItemElement("mu_b", "artist", "A");
    // Once mu_b holds A, the first B is ph_c, so type 0 gains a node and type 5 keeps only A.
    EXPECT_EQ(db.GetDistinctElementNodes(0, "artist").size(), 1u);
    EXPECT_EQ(db.GetDistinctElementNodes(5, "artist").size(), 1u);
}

TEST(Database, WhitespaceSurvivesASaveAndLoad)
{
    test::TempDir d;
    Database db;
    ASSERT_TRUE(db.loadString(kSmallDb).ok);
    // Leading and trailing blanks survive the file, but a value of only blanks reads back empty.
    db.SetDBItemElement("mu_a", "name", "  padded  ");
    db.SetDBItemElement("mu_b", "name", "   ");
    db.SetDBItemElement("mu_d", "name", "a & <b>");
    ASSERT_TRUE(db.save(d.path() / "db.xml"));
    Database again;
    ASSERT_TRUE(again.load(d.path() / "db.xml").ok);
    EXPECT_EQ(again.GetDBItemElement("mu_a", "name"), "  padded  ");
    EXPECT_EQ(again.GetDBItemElement("mu_b", "name"), "");
    EXPECT_EQ(again.GetDBItemElement("mu_d", "name"), "a & <b>");
    EXPECT_EQ(test::ReadWholeFile(d.path() / "db.xml").find("\n<dbitem"), std::string::npos);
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
    // A missing file fails to load instead of giving an empty database.
    EXPECT_FALSE(db.load("/nonexistent/db.xml").ok);
}

// The indexes must answer exactly what the document queries would.
TEST(Database, IndexesAgreeWithXPathOnRandomDocuments)
{
    // A fixed seed makes every run build the same 20 documents.
    std::mt19937 rng(2024);
    for (int round = 0; round < 20; ++round) {
        Database db;
        ASSERT_TRUE(db.loadString("<file><options/></file>").ok);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<std::string> ids;
        for (int i = 0; i < 60; ++i) {
            // About six in ten steps add an item, two change one and two remove one; an add is
            // forced while no id exists.
            int op = pick(10);
            if (op < 6 || ids.empty()) {
                pugi::xml_node n = db.AppendDBItem();
                std::string id = "mu_" + std::to_string(pick(40)); // duplicates on purpose
                db.SetNodeElement(n, "id", id);
                db.SetNodeElement(n, "type", std::to_string(pick(3) == 0 ? 0 : 5));
                // Paths contain an apostrophe, so lookups must handle the escaped stored form.
                db.SetNodeElement(n, "path", "/p/it's" + std::to_string(pick(15)));
                if (pick(4))
                    db.SetNodeElement(n, "artist", "art" + std::to_string(pick(6)));
                ids.push_back(id);
            } else if (op < 8) {
                const std::string& id =
                    ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
                db.SetDBItemElement(id, pick(2) ? "path" : "artist",
                                    "/p/it's" + std::to_string(pick(15)));
            } else {
                // ids is never shrunk, so the chosen id may be shared by several items or already
                // removed.
                db.RemoveDBItem(ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))]);
            }
        }
        pugi::xpath_variable_set vars;
        vars.add("v", pugi::xpath_type_string);
        // The first XPath match in document order is the node each database lookup must equal.
        pugi::xpath_query byId("//dbitem[id=$v]", &vars);
        pugi::xpath_query byPath("//dbitem[path=$v]", &vars);
        for (int k = 0; k < 40; ++k) {
            std::string id = "mu_" + std::to_string(k);
            vars.set("v", id.c_str());
            EXPECT_EQ(db.GetDBItemNode(id), byId.evaluate_node(db.doc()).node()) << id;
            std::string path = "/p/it's" + std::to_string(k % 15);
            // The XPath compares stored text, so its variable is escaped, while FindDBItemByPath
            // takes the raw path.
            vars.set("v", EscapeDBText(path).c_str());
            EXPECT_EQ(db.FindDBItemByPath(path), byPath.evaluate_node(db.doc()).node()) << path;
        }
        for (int type : {0, 5}) {
            // An artist is kept only if no earlier dbitem of any type has the same artist, then
            // the type filter applies; results must match in count and order.
            std::string q = "dbitem[not(artist=preceding-sibling::dbitem/artist) and type='" +
                            std::to_string(type) + "']/artist";
            pugi::xpath_node_set expected = db.root().select_nodes(q.c_str());
            auto got = db.GetDistinctElementNodes(type, "artist");
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(got[i], expected[i].node());
        }
    }
}

} // namespace
} // namespace korvi
