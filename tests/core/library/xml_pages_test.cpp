#include "core/library/database.h"
#include "core/library/xml_pages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <fstream>
#include <string>
#include <thread>

namespace korvi {
namespace {

constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

// A library of `items` songs, as the program writes it (no declaration, no blanks).
std::string Library(int items)
{
    std::string xml = "<file><options><bfirsttime>0</bfirsttime></options><watch/><saves/>";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        xml += "<dbitem><id>mu_Song" + n + "</id><type>5</type><name>Song #035" + n +
               "</name><artist>Artist " + std::to_string(i % 40) + "</artist><path>/music/" + n +
               ".mp3</path><size>" + std::to_string(3000000 + i) + "</size></dbitem>";
    }
    return xml + "</file>";
}

// Appends `count` nodes to the document's root.
void Grow(pugi::xml_document& doc, int count)
{
    pugi::xml_node root = doc.append_child("root");
    for (int i = 0; i < count; ++i)
        root.append_child("node").append_child(pugi::node_pcdata).set_value("text");
}

TEST(XmlPages, LargeLibraryParsesIntoBlocksThatGoBackWithIt)
{
    const XmlPageStats before = CurrentXmlPageStats();
    const std::string xml = Library(20000);
    ASSERT_GT(xml.size(), std::size_t(1) << 20);
    std::size_t blocks = 0;
    {
        Database db;
        ASSERT_TRUE(db.loadString(xml).ok);
        const XmlPageStats loaded = CurrentXmlPageStats();
        // The text's own block, and those of the nodes.
        blocks = loaded.blocks - before.blocks;
        EXPECT_GT(blocks, 2u);
        // The unused ends of the text's block and of the nodes' last block went back.
        const std::size_t text = (xml.size() + 1 + 4095) / 4096 * 4096;
        EXPECT_LT(loaded.bytes - before.bytes, text + (blocks - 1) * kBlockBytes);
        EXPECT_EQ(db.toString(), xml);

        // Changes after the load mix nodes from the blocks with nodes from malloc.
        for (int i = 0; i < 20000; i += 2)
            db.RemoveDBItem("mu_Song" + std::to_string(i));
        for (int i = 0; i < 5000; ++i) {
            pugi::xml_node item = db.AppendDBItem();
            db.SetNodeElement(item, "id", "mu_New" + std::to_string(i));
            db.SetNodeElement(item, "type", "5");
        }
        db.SetDBItemElement("mu_Song1", "name", "Renamed");
        EXPECT_EQ(db.itemCount(), 15000u);
        EXPECT_EQ(db.GetDBItemElement("mu_Song1", "name"), "Renamed");
        EXPECT_EQ(db.GetDBItemElement("mu_Song19999", "path"), "/music/19999.mp3");
        EXPECT_TRUE(db.GetDBItemNode("mu_New4999"));
        EXPECT_FALSE(db.GetDBItemNode("mu_Song2"));

        // A second load lets the first document's blocks go.
        ASSERT_TRUE(db.loadString(xml).ok);
        EXPECT_EQ(CurrentXmlPageStats().blocks - before.blocks, blocks);
        EXPECT_EQ(db.toString(), xml);

        // Freed on another thread than the one that parsed it.
        std::thread([&db] { db.clear(); }).join();
        EXPECT_EQ(CurrentXmlPageStats().blocks, before.blocks);

        // A file is read as the text is taken.
        test::TempDir dir;
        std::ofstream(dir.path() / "db.xml", std::ios::binary) << xml;
        ASSERT_TRUE(db.load(dir.path() / "db.xml").ok);
        EXPECT_EQ(CurrentXmlPageStats().blocks - before.blocks, blocks);
        EXPECT_EQ(db.toString(), xml);
    }
    EXPECT_EQ(CurrentXmlPageStats().blocks, before.blocks);
    EXPECT_EQ(CurrentXmlPageStats().bytes, before.bytes);
}

TEST(XmlPages, OnlyAScopesOwnThreadTakesBlocks)
{
    const std::size_t before = CurrentXmlPageStats().blocks;
    {
        // A small library parses through malloc.
        Database small;
        ASSERT_TRUE(small.loadString(Library(100)).ok);
        EXPECT_EQ(CurrentXmlPageStats().blocks, before);
    }
    pugi::xml_document inScope, otherThread, afterScope;
    {
        XmlPageScope scope;
        std::thread([&] { Grow(otherThread, 50000); }).join();
        EXPECT_EQ(CurrentXmlPageStats().blocks, before);
        Grow(inScope, 50000);
        EXPECT_GT(CurrentXmlPageStats().blocks, before);
    }
    const std::size_t held = CurrentXmlPageStats().blocks;
    Grow(afterScope, 50000);
    EXPECT_EQ(CurrentXmlPageStats().blocks, held);
    inScope.reset();
    EXPECT_EQ(CurrentXmlPageStats().blocks, before);
    // The documents made through malloc are intact and free as usual.
    EXPECT_EQ(std::distance(otherThread.child("root").begin(), otherThread.child("root").end()),
              50000);
    EXPECT_STREQ(afterScope.child("root").last_child().text().get(), "text");
}

} // namespace
} // namespace korvi
