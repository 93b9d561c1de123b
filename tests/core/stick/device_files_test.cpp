// Reading the stick for the device views: folders, rows with their titles, the tag
// cache, and deleting files from it.

#include "core/stick/device_files.h"
#include "platform/ini.h"
#include "support/format_builders.h"
#include "support/picture_builders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Cat;
using test::TempDir;

// Builds an MP3 whose ID3v2 tag carries the title, artist and album as text frames, followed by
// 512 bytes of audio, so a listing has tags to read titles from.
Bytes TaggedMp3(const std::string& title, const std::string& artist, const std::string& album)
{
    return Cat(
        {test::ID3v2Builder(3).text("TIT2", title).text("TPE1", artist).text("TALB", album).build(),
         test::Audio(512)});
}

// Lists mp3/wma, mp4/avi and jpg/png as the supported types, then the data file path. The default
// empty path stands for a stick without a data file, so video titles fall back to file names.
DeviceListContext Context(const std::string& dataFile = {})
{
    return {{"mp3", "wma"}, {"mp4", "avi"}, {"jpg", "png"}, dataFile};
}

TEST(DeviceFiles, SubFoldersOfTheMediaFoldersWhateverTheirCase)
{
    TempDir stick;
    stick.write("psp/Music/Rock/a.mp3", "x");
    stick.write("psp/Music/Jazz/b.mp3", "x");
    stick.write("psp/Music/loose.mp3", "x");
    stick.write("psp/PHOTO/Trip/p.jpg", "x");
    // A second-level folder under Rock, which must not be listed as a subfolder of the music
    // folder.
    fs::create_directories(stick / "psp/Music/Rock/Deeper");

    // The media folder is found whatever its case: the stick has "psp/Music". Each folder's path
    // sits directly under that spelling as it is on disk.
    std::vector<DeviceFolder> music = ListDeviceSubFolders(stick.path(), kDeviceMusicFolder);
    std::vector<std::string> names;
    for (const DeviceFolder& f : music) {
        names.push_back(f.name);
        EXPECT_EQ(fs::path(f.path).parent_path(), stick / "psp/Music");
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Jazz", "Rock"})); // first level, no files

    // The photo folder is matched in upper case too, and only Trip is under it.
    ASSERT_EQ(ListDeviceSubFolders(stick.path(), kDevicePhotoFolder).size(), 1u);
    // A stick without the folder: nothing, not an error.
    TempDir bare;
    DeviceTagCache tags;
    // With no media folder at all, both the subfolder listing and the file listing return empty
    // rather than failing.
    EXPECT_TRUE(ListDeviceSubFolders(bare.path(), kDeviceMusicFolder).empty());
    EXPECT_TRUE(
        ListDeviceFolder(DeviceMediaFolder(bare.path(), kDeviceVideoFolder), 3, Context(), tags)
            .empty());
}

TEST(DeviceFiles, MusicRowsTitlesFromTagsAndKeysCountingEveryFile)
{
    TempDir stick;
    const fs::path folder = stick / "PSP/MUSIC";
    stick.write("PSP/MUSIC/a.mp3", TaggedMp3("T", "A", "B"));
    stick.write("PSP/MUSIC/b.wma", "wma");
    stick.write("PSP/MUSIC/c.txt", "text");
    stick.write("PSP/MUSIC/d.mp3", test::Audio(300)); // no tag at all
    fs::create_directories(folder / "sub");           // a folder is not a file

    DeviceTagCache tags;
    // Only a.mp3, b.wma and d.mp3 become rows. c.txt is not among the music types and sub is a
    // folder.
    std::vector<DeviceFileRow> rows = ListDeviceFolder(folder, 5, Context(), tags);
    ASSERT_EQ(rows.size(), 3u);
    // The keys count every file in listing order, listed or not, so they may have gaps;
    // whatever the order, they are ID1..ID4 and c.txt's is missing.
    std::vector<std::string> keys;
    for (const DeviceFileRow& r : rows)
        keys.push_back(r.key);
    for (const std::string& k : keys)
        EXPECT_TRUE(k == "ID1" || k == "ID2" || k == "ID3" || k == "ID4") << k;

    // Returns a default row when the name is missing, so the checks below fail on empty fields
    // instead of dereferencing end().
    auto byPath = [&](const std::string& name) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const DeviceFileRow& r) {
            return fs::path(r.path).filename() == name;
        });
        return it == rows.end() ? DeviceFileRow{} : *it;
    };
    DeviceFileRow a = byPath("a.mp3");
    EXPECT_EQ(a.text, "T");
    EXPECT_EQ(a.artist, "A");
    EXPECT_EQ(a.album, "B");
    EXPECT_EQ(a.format, "mp3");
    DeviceFileRow b = byPath("b.wma");
    // A wma without a tag takes its file stem as title and an empty artist.
    EXPECT_EQ(b.text, "b");
    EXPECT_EQ(b.artist, "");
    EXPECT_EQ(b.bytes, 3u);
    DeviceFileRow d = byPath("d.mp3");
    // An mp3 with no tag at all gets the three placeholder texts rather than its file name.
    EXPECT_EQ(d.text, "Unknown Title");
    EXPECT_EQ(d.artist, "Unknown Artist");
    EXPECT_EQ(d.album, "Unknown Album");
}

TEST(DeviceFiles, TagsAreReadOncePerFileWhileItIsUnchanged)
{
    TempDir stick;
    const fs::path folder = stick / "PSP/MUSIC";
    const fs::path a = stick.write("PSP/MUSIC/a.mp3", TaggedMp3("One", "A", "B"));
    stick.write("PSP/MUSIC/b.mp3", TaggedMp3("Two", "A", "B"));
    DeviceTagCache tags;
    ListDeviceFolder(folder, 5, Context(), tags);
    // reads() counts actual tag reads. The first listing reads both files, and the second, with
    // nothing changed, reads none.
    EXPECT_EQ(tags.reads(), 2u);
    ListDeviceFolder(folder, 5, Context(), tags);
    EXPECT_EQ(tags.reads(), 2u);

    // A changed file is read again.
    stick.write("PSP/MUSIC/a.mp3", TaggedMp3("One again", "A", "B"));
    // The write time is pushed 5 seconds forward so the rewrite is seen as a change even if it
    // lands in the same timestamp tick.
    fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(5));
    std::vector<DeviceFileRow> rows = ListDeviceFolder(folder, 5, Context(), tags);
    // Only a.mp3 is read again, giving 2 + 1 = 3 reads.
    EXPECT_EQ(tags.reads(), 3u);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [](const DeviceFileRow& r) { return r.text == "One again"; }));
}

TEST(DeviceFiles, VideoTitlesComeFromTheDataFile)
{
    TempDir stick;
    // The data file's [video] section is keyed by the video's file stem.
    const fs::path data = stick.write("KorviDataFile.korvi", "[video]\r\nM4V10001=Holiday\r\n");
    const fs::path folder = stick / "MP_ROOT/100MNV01";
    stick.write("MP_ROOT/100MNV01/M4V10001.MP4", "v1");
    stick.write("MP_ROOT/100MNV01/M4V10002.mp4", "v2");
    // Same stem as the first video, but THM is not a listed type, so it gives no row.
    stick.write("MP_ROOT/100MNV01/M4V10001.THM", "thumb"); // not a supported type
    DeviceTagCache tags;
    std::vector<DeviceFileRow> rows = ListDeviceFolder(folder, 3, Context(data.string()), tags);
    ASSERT_EQ(rows.size(), 2u);
    for (const DeviceFileRow& r : rows) {
        if (fs::path(r.path).filename() == "M4V10001.MP4") {
            EXPECT_EQ(r.text, "Holiday");
            // The format comes out in lower case even though the extension is ".MP4".
            EXPECT_EQ(r.format, "mp4");
        } else {
            EXPECT_EQ(r.text, "M4V10002");
        }
    }
    // No data file: the file names.
    rows = ListDeviceFolder(folder, 3, Context(), tags);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].text.rfind("M4V1000", 0) == 0);
    // Video rows never go through the tag cache, so no read was counted across either listing.
    EXPECT_EQ(tags.reads(), 0u);
}

TEST(DeviceFiles, PhotoRowsEveryFileWithItsSize)
{
    TempDir stick;
    const fs::path folder = stick / "PSP/PHOTO";
    stick.write("PSP/PHOTO/big.png", test::Png(640, 480));
    stick.write("PSP/PHOTO/notes.txt", std::string(1234567, 'x'));
    DeviceTagCache tags;
    // This list type takes every file, supported or not, with its size and picture dimensions.
    std::vector<DeviceFileRow> rows = ListDeviceFolder(folder, 0, Context(), tags);
    ASSERT_EQ(rows.size(), 2u);
    for (const DeviceFileRow& r : rows) {
        if (r.format == "png") {
            EXPECT_EQ(r.text, "big");
            EXPECT_EQ(r.dims, "640 X 480");
        } else {
            // A file that is not a readable picture reports "0 X 0" but still its byte size.
            EXPECT_EQ(r.dims, "0 X 0");
            EXPECT_EQ(r.bytes, 1234567u);
        }
    }
    // Another list type lists nothing.
    EXPECT_TRUE(ListDeviceFolder(folder, 9, Context(), tags).empty());
}

TEST(DeviceFiles, DeletingAVideoTakesItsThumbnailAndDataEntry)
{
    TempDir stick;
    const fs::path data = stick.write("KorviDataFile.korvi",
                                      "[Data]\r\nPSPName=Mine\r\n[video]\r\nM4V10001=Holiday\r\n"
                                      "M4V10002=Other\r\n");
    const fs::path video = stick.write("MP_ROOT/100MNV01/M4V10001.mp4", "v");
    const fs::path thumb = stick.write("MP_ROOT/100MNV01/M4V10001.THM", "t");
    const fs::path other = stick.write("MP_ROOT/100MNV01/M4V10002.mp4", "v");

    // With the flag set, deleting a video also removes the THM of the same stem and its key in
    // [video]. The other key and the [Data] section stay.
    DeviceDeleteResult r = DeleteDeviceFiles(stick.path(), {video.string()}, true, data.string());
    EXPECT_EQ(r.deleted, std::vector<std::string>{video.string()});
    EXPECT_TRUE(r.failed.empty());
    EXPECT_FALSE(fs::exists(video));
    EXPECT_FALSE(fs::exists(thumb));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(platform::IniRead(data, "video", "M4V10001"), std::nullopt);
    EXPECT_EQ(platform::IniRead(data, "video", "M4V10002"), "Other");
    EXPECT_EQ(platform::IniRead(data, "Data", "PSPName"), "Mine");
}

TEST(DeviceFiles, DeletingRemovesOnlyPlainFilesOnTheStick)
{
    TempDir stick;
    TempDir elsewhere;
    const fs::path outside = elsewhere.write("precious.mp3", "keep");
    const fs::path kept = stick.write("PSP/MUSIC/kept.mp3", "keep");
    const fs::path gone = stick / "PSP/MUSIC/gone.mp3";
    // A link on the stick to a file elsewhere, and a linked folder leading out of it.
    fs::create_symlink(outside, stick / "PSP/MUSIC/link.mp3");
    fs::create_directory_symlink(elsewhere.path(), stick / "PSP/MUSIC/out");
    fs::create_directories(stick / "PSP/MUSIC/folder.mp3");

    DeviceDeleteResult r = DeleteDeviceFiles(
        stick.path(),
        {gone.string(), (stick / "PSP/MUSIC/link.mp3").string(),
         (stick / "PSP/MUSIC/out/precious.mp3").string(), (stick / "PSP/MUSIC/folder.mp3").string(),
         outside.string(), kept.string()},
        false, {});
    // Only kept.mp3 is removed. The five failures are a missing file, a symlink, a path through a
    // linked folder, a directory with an .mp3 name and a file outside the stick root.
    EXPECT_EQ(r.deleted, std::vector<std::string>{kept.string()});
    EXPECT_EQ(r.failed.size(), 5u);
    EXPECT_TRUE(fs::exists(outside));
    // The link itself stays in place, and so does the file it points to.
    EXPECT_TRUE(fs::is_symlink(stick / "PSP/MUSIC/link.mp3"));
    EXPECT_TRUE(fs::is_directory(stick / "PSP/MUSIC/folder.mp3"));
    EXPECT_FALSE(fs::exists(kept));
}

} // namespace
} // namespace korvi
