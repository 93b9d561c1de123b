// Thumbnail files: any picture FreeImage reads becomes a 160 by 120 JPEG at 24 bits per
// pixel in the library's thumbnail folder, under the first free number; a file that is
// no picture gives a reason and no file. And which thumbnail a selection shares.

#include "core/library/thumbnails.h"

#include "core/library/app_state.h"
#include "core/library/picture_convert.h"
#include "support/freeimage_pictures.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::Rgb;

// Each test gets its own program folder, with the library path set below it and an empty pictures
// folder to write input files into.
class Thumbnails : public ::testing::Test {
protected:
    Thumbnails()
    {
        // The thumbnail folder is found under this library path. With the path cleared, as in a
        // later test, it falls back to Videos/Thumbnails in the program folder.
        pf_.app.options.gDefaultDBPath = (pf_.dir.path() / "library").string();
        fs::create_directories(pictures_);
    }
    fs::path folder() const { return ThumbnailFolder(pf_.app); }
    // The names are sorted, so comparisons do not depend on directory order. With the error_code
    // overload, a folder that does not exist yields an empty list instead of throwing.
    std::vector<std::string> FilesInFolder() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::ProgramFolder pf_;
    // Members initialise in declaration order, so pf_ and its dir already exist when this path is
    // built.
    fs::path pictures_ = pf_.dir.path() / "pictures";
};

TEST_F(Thumbnails, EveryKindOfPictureBecomesA160By120JpegOf24Bits)
{
    const Rgb red{220, 20, 20}, green{20, 200, 40}, blue{30, 40, 220}, yellow{230, 220, 30};
    struct Case {
        const char* name;
        bool written;
        Rgb colour;
    };
    // Each helper writes its picture while the table is built, and written records whether that
    // worked. The cases cover 32-bit with alpha, 8-bit palettes in GIF and BMP, 16-bit TIFF, a
    // large and an exact-size JPEG, and a very tall, narrow PNG.
    const Case cases[] = {
        {"alpha.png", test::WritePng32(pictures_ / "alpha.png", 300, 200, red), red},
        {"palette.gif", test::WritePalette8(pictures_ / "palette.gif", FIF_GIF, 50, 40, green),
         green},
        {"palette.bmp", test::WritePalette8(pictures_ / "palette.bmp", FIF_BMP, 33, 17, green),
         green},
        {"deep.tif", test::WriteTiff16(pictures_ / "deep.tif", 64, 48, blue), blue},
        // Large enough for the reduced JPEG decoding; another aspect ratio is stretched.
        {"photo.jpg", test::WritePicture24(pictures_ / "photo.jpg", FIF_JPEG, 1700, 900, yellow),
         yellow},
        {"exact.jpg", test::WritePicture24(pictures_ / "exact.jpg", FIF_JPEG, 160, 120, yellow),
         yellow},
        {"tall.png", test::WritePicture24(pictures_ / "tall.png", FIF_PNG, 7, 900, red), red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.written);
        std::string error;
        // The result is the new file's path, or empty with the reason put into error.
        const std::string made = ConvertToTHM(pf_.app, pictures_ / c.name, &error);
        ASSERT_FALSE(made.empty()) << error;
        EXPECT_EQ(fs::path(made).parent_path(), folder());
        const test::PictureFacts f = test::InspectPicture(made);
        EXPECT_EQ(f.format, FIF_JPEG);
        EXPECT_EQ(f.width, 160u);
        EXPECT_EQ(f.height, 120u);
        EXPECT_EQ(f.bpp, 24u);
        // Lossy JPEG shifts colour values a little, so the middle pixel is only required to be
        // near the source colour.
        EXPECT_TRUE(test::Near(f.middle, c.colour))
            << f.middle.r << "," << f.middle.g << "," << f.middle.b;
    }
    // Numbered one after the other; the pictures themselves are untouched.
    EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"1.THM", "2.THM", "3.THM", "4.THM",
                                                         "5.THM", "6.THM", "7.THM"}));
    // The 1700-pixel source keeps its width, so conversion writes only to the thumbnail folder.
    EXPECT_EQ(test::InspectPicture(pictures_ / "photo.jpg").width, 1700u);
}

TEST_F(Thumbnails, WhatIsNoPictureGivesAReasonAndNoFile)
{
    std::ofstream(pictures_ / "notes.txt") << "not a picture at all";
    std::ofstream(pictures_ / "fake.jpg") << "\xFF\xD8\xFF\xE0 broken";
    std::ofstream(pictures_ / "empty.png");
    // The inputs are a text file, a .jpg with broken content, an empty file and a path that does
    // not exist. Each reason must name its file.
    for (const char* name : {"notes.txt", "fake.jpg", "empty.png", "missing.png"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_EQ(ConvertToTHM(pf_.app, pictures_ / name, &error), "");
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    // No failed conversion leaves a file behind, not even a partial one.
    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(Thumbnails, WithoutALibraryFolderTheProgramFolderHoldsThem)
{
    pf_.app.options.gDefaultDBPath.clear();
    ASSERT_TRUE(test::WritePicture24(pictures_ / "a.png", FIF_PNG, 20, 20, {1, 2, 3}));
    // The fallback folder is built directly under the program folder, and numbering starts at 1
    // there too.
    EXPECT_EQ(ConvertToTHM(pf_.app, pictures_ / "a.png"),
              (pf_.dir.path() / "Videos" / "Thumbnails" / "1.THM").string());
}

TEST_F(Thumbnails, TheNextNameIsTheFirstFreeNumber)
{
    fs::create_directories(folder());
    EXPECT_EQ(GetNextFreeThumbName(pf_.app), "1.THM"); // also with no folder yet
    std::ofstream(folder() / "2.THM");
    // A gap is reused: with only 2.THM present, 1 is still the first free number.
    EXPECT_EQ(GetNextFreeThumbName(pf_.app), "1.THM");
    std::ofstream(folder() / "1.THM");
    // With 1 and 2 taken, counting continues to 3.
    EXPECT_EQ(GetNextFreeThumbName(pf_.app), "3.THM");
    // A name taken by a folder or a dangling link is not free either.
    fs::create_directory(folder() / "3.THM");
    fs::create_symlink(folder() / "gone", folder() / "4.THM");
    // The link points at nothing, yet its name still counts as taken, as does the folder, so the
    // next free name is 5.THM.
    EXPECT_EQ(GetNextFreeThumbName(pf_.app), "5.THM");
}

TEST_F(Thumbnails, MixedSelectionsAndTheirCommonThumbnail)
{
    // Loading first gives a database to append the items to.
    pf_.load();
    Database& db = pf_.app.gDBDoc;
    for (const char* id : {"vd_a", "vd_b", "vd_c", "vd_d"}) {
        pugi::xml_node n = db.AppendDBItem();
        db.SetNodeElement(n, "id", id);
        db.SetNodeElement(n, "type", "3");
    }
    db.SetDBItemElement("vd_a", "thumbpath", "/t/1.THM");
    db.SetDBItemElement("vd_b", "thumbpath", "/t/1.THM");
    db.SetDBItemElement("vd_c", "thumbpath", "/t/1.thm"); // another file on this system
    struct Case {
        std::vector<std::string> ids;
        bool mixed;
        std::string common;
    };
    const Case cases[] = {
        {{"vd_a", "vd_b"}, false, "/t/1.THM"},
        {{"vd_a", "vd_c"}, true, "untouched"},
        {{"vd_d"}, false, ""}, // no element: read as empty
        {{"vd_d", "vd_a"}, true, "untouched"},
    };
    for (const Case& c : cases) {
        // The sentinel shows when common is written: only when the selection is not mixed, and
        // then even when the shared value is empty.
        std::string common = "untouched";
        EXPECT_EQ(CheckForMultiThumbs(db, c.ids, &common), c.mixed);
        EXPECT_EQ(common, c.common);
    }
}

TEST_F(Thumbnails, APictureIsWrittenWholeOrNotAtAll)
{
    // An existing picture is replaced only by a complete new one.
    const fs::path target = pictures_ / "out.jpg";
    std::ofstream(target) << "old";
    std::ofstream(pictures_ / "bad.png") << "nope";
    // Conversion fails on content that is no picture, and the target keeps its old bytes.
    EXPECT_FALSE(ConvertPictureToJpeg(pictures_ / "bad.png", target, {}));
    EXPECT_EQ(test::ReadWholeFile(target), "old");
    ASSERT_TRUE(test::WritePng32(pictures_ / "good.png", 30, 20, {9, 9, 9}));
    // The output keeps the source's 30-pixel width and is stored at 24 bits.
    EXPECT_TRUE(ConvertPictureToJpeg(pictures_ / "good.png", target, {0, 0, kJpegSuperbQuality}));
    const test::PictureFacts f = test::InspectPicture(target);
    EXPECT_EQ(f.format, FIF_JPEG);
    EXPECT_EQ(f.width, 30u);
    EXPECT_EQ(f.bpp, 24u);
}

} // namespace
} // namespace korvi
