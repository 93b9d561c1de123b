/*
 * Checks the converter that turns the old sectioned key=value library text into the XML database.
 * A local helper runs ConvertDBText into a fresh Database and prints it raw, so the table cases
 * compare whole documents and also count log messages. SplitKeyValue is tested on its own. An
 * end-to-end case writes an old-format file, converts it with ConvertDBToXML, starts the app on
 * the result and reads items, options and watch folders back. A last table checks that failed
 * conversions leave both files untouched.
 */
#include "core/app/app_life.h"
#include "core/library/database.h"
#include "core/library/db_convert.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvi {
namespace {

using LogLines = std::vector<std::string>;

// The converted document as raw XML, without the declaration.
std::string convert(const std::string& text, LogLines* log = nullptr)
{
    // A fresh Database for each call, so no case sees another case's items.
    Database db;
    // Only the message is kept and the callback's second argument is ignored. A null log drops
    // messages, so callers that only want the XML can leave it out.
    ConvertDBText(text, db, [log](const std::string& message, const std::string&) {
        if (log)
            log->push_back(message);
    });
    std::ostringstream ss;
    // format_raw prints no indentation or line breaks, so each expected document can be written as
    // one unbroken string.
    db.root().print(ss, "", pugi::format_raw);
    return ss.str();
}

std::string file(const std::string& sections)
{
    // Every converted document starts with an empty saves element inside file, so each expected
    // result only has to spell out the sections its case produces.
    return "<file><saves/>" + sections + "</file>";
}

TEST(DBConvert, SplitKeyValueSplitsAtTheFirstEquals)
{
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    };
    // A split needs both a key and a value. "=value", "key=", a line with no '=' and an empty line
    // all give two empty strings. Only the first '=' splits and surrounding spaces stay, so
    // "name==" gives the value "=".
    const Case cases[] = {
        {"name=Song", "name", "Song"},
        {"path=/music/a=b/c.mp3", "path", "/music/a=b/c.mp3"},
        {"name==", "name", "="},
        {"name= padded ", "name", " padded "},
        {"no equals sign", "", ""},
        {"=value", "", ""},
        {"key=", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Seeded with "stale" to prove that SplitKeyValue overwrites both outputs, clearing them
        // on a rejected line.
        std::string key = "stale", value = "stale";
        SplitKeyValue(c.line, key, value);
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(DBConvert, SectionsAndLinesBecomeTheDatabaseLayout)
{
    struct Case {
        const char* what;
        std::string text;
        std::string xml;
        std::size_t logLines;
    };
    // Each case gives input text, the exact raw XML and the number of log messages expected. Keys
    // and section names are lower-cased and trimmed, and nooftracks, noofepisodes and noofpages
    // become noitems. Numbered lines in a group become memid, and noofgroups, groupN and noofflds
    // are dropped. Watch flags come out as music, video, photo whatever their input order. Blank
    // and malformed lines vanish silently, while the other problems shown are logged.
    const Case cases[] = {
        {"item fields in file order", "[0]\nID=mu_a\ntype=5\nname=Song\n",
         file("<dbitem><id>mu_a</id><type>5</type><name>Song</name></dbitem>"), 0},
        {"group with count and members",
         "[12]\nid=pl_x\nnooftracks=2\n1=mu_a\n2=mu_b\nnoofgroups=1\ngroup1=x\nnoofflds=3\n",
         file("<dbitem><id>pl_x</id><noitems>2</noitems><memid>mu_a</memid><memid>mu_b</memid>"
              "</dbitem>"),
         0},
        {"episodes and pages count too", "[1]\nnoofepisodes=3\n[2]\nnoofpages=4\n",
         file("<dbitem><noitems>3</noitems></dbitem><dbitem><noitems>4</noitems></dbitem>"), 0},
        {"watch folder with its flags (music, photo, video)",
         "[Watch]\ndelay=5\n1=/home/u/Music\nmusic=1\nphoto=0\nvideo=1\n",
         file("<watch><delay>5</delay><folder><path>/home/u/Music</path><music>1</music>"
              "<video>1</video><photo>0</photo></folder></watch>"),
         0},
        {"supported types", "[musicsupport]\ncount=2\n1=mp3\n2=wma\n[photosupport]\nn=1\n1=jpg\n",
         file("<musicsupport><format>mp3</format><format>wma</format></musicsupport>"
              "<photosupport><format>jpg</format></photosupport>"),
         0},
        {"values with two equals signs are kept", "[0]\npath=/m/a=b/c=d.mp3\n",
         file("<dbitem><path>/m/a=b/c=d.mp3</path></dbitem>"), 0},
        {"item text escaped, option text as it is",
         "[options]\nsdefaultdbpath=/home/o'neil\n[0]\nname=It's\n",
         file("<options><sdefaultdbpath>/home/o'neil</sdefaultdbpath></options>"
              "<dbitem><name>It#039s</name></dbitem>"),
         0},
        {"Windows-1252 text", "[0]\nname=Caf\xE9 \x80\x96\x81\n",
         file("<dbitem><name>Caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x93\xC2\x81</name></dbitem>"), 0},
        {"CR LF, CR and blank lines; malformed lines skipped quietly",
         "\r\n[0]\r\nid=a\r\rname= b \n \t\nkey=\nnothing\n",
         file("<dbitem><id>a</id><name> b </name></dbitem>"), 0},
        {"lines before the first section are logged and skipped", "name=x\ntype=1\n[0]\nid=a\n",
         file("<dbitem><id>a</id></dbitem>"), 2},
        {"a count beyond the end of the file stops there", "[videosupport]\ncount=5\n1=mp4\n2=avi",
         file("<videosupport><format>mp4</format><format>avi</format></videosupport>"), 1},
        {"a count beyond its lines stops at the next section",
         "[videosupport]\ncount=3\n1=mp4\n[0]\nid=a\n",
         file("<videosupport><format>mp4</format></videosupport><dbitem><id>a</id></dbitem>"), 1},
        {"a count that is no number", "[videosupport]\ncount=many\n1=mp4\n",
         file("<videosupport/>"), 2},
        {"section lines without their closing bracket", "[ Options \nbfirsttime=1\n[7\nid=a\n",
         file("<options><bfirsttime>1</bfirsttime></options><dbitem><id>a</id></dbitem>"), 0},
        {"a watch folder cut short by the end of the file", "[watch]\n1=/m\nmusic=1",
         file("<watch><folder><path>/m</path><music>1</music><video>0</video><photo>0</photo>"
              "</folder></watch>"),
         1},
        {"names that cannot be element names are skipped",
         "[my section]\nx=1\n[0]\nbad key=1\nid=a\n\xC4=1\n", file("<dbitem><id>a</id></dbitem>"),
         3},
    };
    // Checking the log size as well as the XML catches a converter that gets the document right
    // but logs too much or too little.
    for (const Case& c : cases) {
        LogLines log;
        EXPECT_EQ(convert(c.text, &log), c.xml) << c.what;
        EXPECT_EQ(log.size(), c.logLines) << c.what;
    }
}

TEST(DBConvert, SkippedLinesAreLoggedWithTheirLineNumber)
{
    LogLines log;
    convert("\nname=x\n[0]\n", &log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Line 2 skipped: it comes before the first section");
}

// Byte for byte what the old program wrote: Windows-1252, CR LF.
std::string oldLibrary(int items)
{
    // Options, two watch folders and the three format sections come first. Values hold single
    // bytes of the old encoding, '=' inside paths, apostrophes and '#' sequences, so one round
    // trip exercises every conversion rule at once.
    std::string s = "[options]\r\nbfirsttime=0\r\nbautogroup=1\r\nividthumbmode=2\r\n"
                    "sdefaultdbpath=/home/m\xFCller/Korvi's media\r\nbdebuglog=0\r\n"
                    "[watch]\r\ndelay=30\r\n1=/home/m\xFCller/Music = new\r\nmusic=1\r\n"
                    "photo=0\r\nvideo=1\r\n2=/srv/o'neil\r\nmusic=0\r\nphoto=1\r\nvideo=0\r\n"
                    "[musicsupport]\r\ncount=2\r\n1=mp3\r\n2=wma\r\n"
                    "[videosupport]\r\ncount=1\r\n1=mp4\r\n"
                    "[photosupport]\r\ncount=2\r\n1=jpg\r\n2=png\r\n";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        s += "[" + n + "]\r\nid=mu_" + n + "\r\ntype=5\r\nformat=mp3\r\nname=Caf\xE9 " + n +
             " \x96 it's #1 #039\r\nartist=Bj\xF6rk\r\nmusicgenre=  \r\npath=/home/m\xFCller/a=b/" +
             n + ".mp3\r\nsize=" + std::to_string(1000 + i) + "\r\n";
    }
    // The playlist takes the next section number after the songs and lists mu_0 to mu_2, so items
    // must be at least 3.
    s += "[" + std::to_string(items) + "]\r\nid=pl_mix\r\ntype=8\r\nname=Mix \x80\r\n" +
         "nooftracks=3\r\n1=mu_0\r\n2=mu_1\r\n3=mu_2\r\n";
    return s;
}

TEST(DBConvert, OldLibraryConvertsIntoADatabaseTheProgramLoadsIntact)
{
    // 300 songs plus one playlist; the count check below expects exactly items + 1 dbitems.
    const int items = 300;
    test::ProgramFolder pf;
    pf.dir.write("db.txt", oldLibrary(items));
    std::string error;
    // db.xml is written into the program folder before StartApp, so the app's normal load reads
    // the converted file.
    ASSERT_TRUE(ConvertDBToXML(pf.dir / "db.txt", pf.dir / "db.xml", &error)) << error;
    ASSERT_TRUE(StartApp(pf.app));

    Database& db = pf.app.gDBDoc;
    ASSERT_EQ(db.itemCount(), static_cast<std::size_t>(items + 1));
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i), id = "mu_" + n;
        ASSERT_TRUE(db.GetDBItemNode(id)) << id;
        // The apostrophe and the literal "#1 #039" read back unchanged, so stored escaping
        // round-trips without turning such text into other characters.
        EXPECT_EQ(db.GetDBItemElement(id, "name"),
                  "Caf\xC3\xA9 " + n + " \xE2\x80\x93 it's #1 #039");
        // A value made only of spaces is kept as is, neither trimmed nor dropped.
        EXPECT_EQ(db.GetDBItemElement(id, "musicgenre"), "  ");
        EXPECT_EQ(db.GetDBItemElement(id, "artist"), "Bj\xC3\xB6rk");
        EXPECT_EQ(db.GetDBItemElement(id, "path"), "/home/m\xC3\xBCller/a=b/" + n + ".mp3");
        EXPECT_EQ(db.GetDBItemElement(id, "size"), std::to_string(1000 + i));
        // Lookup by path must return the same node as lookup by id, so converted items are
        // reachable both ways.
        EXPECT_EQ(db.FindDBItemByPath("/home/m\xC3\xBCller/a=b/" + n + ".mp3"),
                  db.GetDBItemNode(id));
    }
    EXPECT_EQ(db.GetDBItemElement("pl_mix", "name"), "Mix \xE2\x82\xAC");
    EXPECT_EQ(db.GetDBItemElement("pl_mix", "noitems"), "3");
    std::vector<std::string> members;
    for (pugi::xml_node m : db.GetDBItemMemIDs("pl_mix"))
        members.push_back(StoredText(m));
    EXPECT_EQ(members, (std::vector<std::string>{"mu_0", "mu_1", "mu_2"}));

    const Options& o = pf.app.options;
    EXPECT_FALSE(o.gFirstTime);
    EXPECT_TRUE(o.gAutoGroup);
    EXPECT_EQ(o.gVidThumbMode, 2);
    // Option text keeps its apostrophe and reads back as UTF-8, matching the "option text as it
    // is" table case.
    EXPECT_EQ(o.gDefaultDBPath, "/home/m\xC3\xBCller/Korvi's media");
    EXPECT_FALSE(pf.app.gDebugLog);
    ASSERT_EQ(pf.app.gWatchFolders.size(), 2u);
    // The " = new" part survives because only the first '=' on the line splits key from value.
    EXPECT_EQ(pf.app.gWatchFolders[0].sPath, "/home/m\xC3\xBCller/Music = new");
    EXPECT_EQ(pf.app.gWatchFolders[0].iMusic, 1);
    EXPECT_EQ(pf.app.gWatchFolders[0].iPhoto, 0);
    EXPECT_EQ(pf.app.gWatchFolders[0].iVideo, 1);
    EXPECT_EQ(pf.app.gWatchFolders[1].sPath, "/srv/o'neil");
    EXPECT_EQ(pf.app.gWatchFolders[1].iPhoto, 1);
    EXPECT_EQ(pf.app.gScanDelay, 30);
    EXPECT_EQ(pf.app.gMusicFormats, (std::vector<std::string>{"mp3", "wma"}));
    EXPECT_EQ(pf.app.gVideoFormats, (std::vector<std::string>{"mp4"}));
    EXPECT_EQ(pf.app.gPhotoFormats, (std::vector<std::string>{"jpg", "png"}));
}

TEST(DBConvert, FailedConversionLeavesBothFilesAsTheyWere)
{
    struct Case {
        const char* what;
        const char* oldText; // nullptr: no db.txt
        bool targetIsFolder;
    };
    // Three ways to fail: no source file, a source whose lines all come before any section, and a
    // target that is a non-empty folder.
    const Case cases[] = {
        {"no old file", nullptr, false},
        {"an old file without sections", "name=x\nnothing here\n", false},
        {"a target that cannot be written", "[0]\nid=a\n", true},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const auto txt = dir / "db.txt";
        // A db.xml that already exists and must come through every failing case byte for byte.
        auto xml = dir.write("db.xml", "<file><saves/></file>");
        if (c.oldText)
            dir.write("db.txt", c.oldText);
        if (c.targetIsFolder) {
            xml = dir / "taken";
            // A folder with content sits at the target path, so writing the converted file there
            // cannot succeed.
            std::filesystem::create_directories(xml / "inside");
        }
        std::string error;
        EXPECT_FALSE(ConvertDBToXML(txt, xml, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        if (c.oldText) {
            EXPECT_EQ(test::ReadWholeFile(txt), c.oldText) << c.what;
        }
        // db.xml is checked even when the target was redirected, showing that a failure never
        // falls back to writing it.
        EXPECT_EQ(test::ReadWholeFile(dir / "db.xml"), "<file><saves/></file>") << c.what;
        EXPECT_EQ(std::filesystem::is_directory(xml), c.targetIsFolder) << c.what;
    }
}

} // namespace
} // namespace korvi
