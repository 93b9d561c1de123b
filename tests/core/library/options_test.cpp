/*
 * Tests of how option text turns into flags and 16-bit numbers, and of how a program folder's
 * document fills pf.app. Each test builds a ProgramFolder from XML, loads it, then checks pf.app's
 * option values, format lists and watch folders, or the document after SaveOptions. Loading leaves
 * a value as it was when its text does not convert. Saving keeps the elements it finds in their
 * place and appends the missing options in a fixed order.
 */
#include "core/app/app_life.h"
#include "core/library/options.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

TEST(Options, FlagsAndNumbers)
{
    // Any number other than zero reads as true, including -1 and 2.5. True and false match in any
    // case. Empty text or another word gives no value.
    std::pair<std::string, std::optional<bool>> flags[] = {
        {"1", true},    {"0", false},     {"-1", true},       {"2.5", true},
        {"True", true}, {"FALSE", false}, {"", std::nullopt}, {"yes", std::nullopt}};
    for (auto& [text, value] : flags)
        EXPECT_EQ(ParseFlag(text), value) << text;
    EXPECT_EQ(ParseInt16("30"), 30);
    EXPECT_EQ(ParseInt16("abc"), std::nullopt);
    // 99999 is beyond the int16 range (largest 32767), so it gives no value.
    EXPECT_EQ(ParseInt16("99999"), std::nullopt);
}

TEST(Options, LoadSkipsWhatDoesNotConvert)
{
    test::ProgramFolder pf(
        "<file><options><bfirsttime>True</bfirsttime><bgroupzip>maybe</bgroupzip>"
        "<ividthumbmode>2</ividthumbmode><sdefaultdbpath>/home/u/Korvi's</sdefaultdbpath>"
        "</options></file>");
    // Set before the load so that the unconvertible "maybe" can be seen leaving the earlier value
    // in place.
    pf.app.options.gGroupZip = true;
    pf.load();
    EXPECT_TRUE(pf.app.options.gFirstTime);
    EXPECT_TRUE(pf.app.options.gGroupZip); // kept: "maybe" is no flag
    EXPECT_EQ(pf.app.options.gVidThumbMode, 2);
    EXPECT_EQ(pf.app.options.gDefaultDBPath, "/home/u/Korvi's"); // stored as it is
}

TEST(Options, SaveReplacesInPlaceAndAppendsMissing)
{
    test::ProgramFolder pf("<file><options><bdebuglog>1</bdebuglog><bgroupzip>0</bgroupzip>"
                           "<bfirsttime>1</bfirsttime></options></file>");
    pf.load();
    pf.app.options.gGroupZip = true;
    pf.app.options.gDefaultDBPath = "/media lib";
    // The three elements already present keep their order and take new text. Options absent from
    // the document are appended after them in the expected order.
    SaveOptions(pf.app);
    std::vector<std::string> order;
    std::string text;
    for (pugi::xml_node c : pf.app.gDBDoc.root().child("options").children()) {
        order.push_back(c.name());
        text += StoredText(c) + "|";
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"bdebuglog", "bgroupzip", "bfirsttime", "bautogroup",
                                        "bscanonappstart", "baddhiddenfiles", "ividthumbmode",
                                        "buse280vidfolder", "sdefaultdbpath"}));
    // bgroupzip changes from 0 to 1 in place. Appended flags that were never set are stored as 0.
    // The path keeps its space unchanged.
    EXPECT_EQ(text, "1|1|1|0|0|0|0|0|/media lib|");
}

TEST(Options, SupportedTypesInDocumentOrder)
{
    test::ProgramFolder pf(
        "<file><musicsupport><format>mp3</format><format>WMA</format></musicsupport>"
        "<photosupport><format>jpg</format></photosupport><videosupport/></file>");
    pf.load();
    EXPECT_EQ(pf.app.gMusicFormats, (std::vector<std::string>{"mp3", "WMA"}));
    EXPECT_EQ(pf.app.gPhotoFormats, (std::vector<std::string>{"jpg"}));
    // An empty videosupport element gives an empty list, not an error.
    EXPECT_TRUE(pf.app.gVideoFormats.empty());
}

TEST(Options, WatchFolders)
{
    // The delay and the other element between the two folders are not folders. Only the two folder
    // children become entries, and delay goes to gScanDelay.
    test::ProgramFolder pf("<file><watch><folder><path>/m/it's "
                           "#123</path><music>1</music><video>0</video><photo>1</photo></folder>"
                           "<delay>5</delay><other/><folder><path>/v</path><music>0</"
                           "music><video>1</video></folder></watch></file>");
    pf.load();
    ASSERT_FALSE(pf.app.gNoWatchFolders);
    ASSERT_EQ(pf.app.gWatchFolders.size(), 2u);
    EXPECT_EQ(pf.app.gWatchFolders[0].sPath, "/m/it's #123"); // read back raw
    EXPECT_EQ(pf.app.gWatchFolders[0].iMusic, 1);
    EXPECT_EQ(pf.app.gWatchFolders[0].iVideo, 0);
    EXPECT_EQ(pf.app.gWatchFolders[0].iPhoto, 1);
    EXPECT_EQ(pf.app.gWatchFolders[1].iVideo, 1);
    EXPECT_EQ(pf.app.gWatchFolders[1].iPhoto, 0); // missing flag reads as 0
    EXPECT_EQ(pf.app.gScanDelay, 5);

    // Once the last folder is gone the list is marked invalid.
    pf.app.gDBDoc.root().child("watch").remove_children();
    // Reads the watch section of gDBDoc again without a full load, so it sees the children just
    // removed in memory.
    LoadWatchFolders(pf.app);
    EXPECT_TRUE(pf.app.gNoWatchFolders);
}

} // namespace
} // namespace korvi
