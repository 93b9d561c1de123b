// Sending library items to the memory stick (a folder of the fake volume source): the
// device layout of every type, refusals, hostile names, and a stick that changes or
// goes away in the middle of a transfer.

#include "core/library/jobs.h"
#include "core/stick/device.h"
#include "core/stick/stick_cleanup.h"
#include "core/stick/transfer_names.h"
#include "core/stick/transfer_plan.h"
#include "core/stick/transfer_run.h"
#include "platform/ini.h"
#include "platform/work_names.h"
#include "support/interrupt.h"
#include "support/program_folder.h"
#include "support/volumes_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace korvi {

// DeleteDeviceFiles for videos, from a file of its own: its header and the transfer's
// name the device folders alike. The number of files deleted.
std::size_t DeleteDeviceVideos(const std::string& root, const std::vector<std::string>& paths,
                               const std::string& dataFile);

namespace {

namespace fs = std::filesystem;
using Fields = std::vector<std::pair<std::string, std::string>>;

// The files under `root`, relative, with their content; folders end in "/".
std::map<std::string, std::string> Tree(const fs::path& root)
{
    // Files are keyed by their path relative to `root` and mapped to their content. Folders get a
    // trailing "/" and an empty value, so a comparison also catches stray empty folders.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // `generic_string` gives "/" separators, so the keys match the literal paths the tests
        // expect.
        std::string rel = e.path().lexically_relative(root).generic_string();
        if (e.is_directory())
            out[rel + "/"] = "";
        else
            out[rel] = test::ReadWholeFile(e.path());
    }
    return out;
}

// Records what a transfer reports: each item label, each group member name, every progress pair in
// order, and the last overall total.
struct Recorder : TransferEvents {
    std::vector<std::string> labels, members;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bars;
    std::uint64_t done = 0, doneMax = 0;
    std::function<void(std::size_t)> onItem;

    // `onItem` runs after the label is recorded. A test uses it to change the stick just as the
    // item with the given index starts.
    void item(std::size_t index, const std::string& label, bool) override
    {
        labels.push_back(label);
        if (onItem)
            onItem(index);
    }
    void member(const std::string& name) override { members.push_back(name); }
    void current(std::uint64_t v, std::uint64_t m) override { bars.emplace_back(v, m); }
    // Only the latest overall total is kept. The tests check the final value.
    void total(std::uint64_t v, std::uint64_t m) override
    {
        done = v;
        doneMax = m;
    }
};

class Transfer : public ::testing::Test {
protected:
    // Order matters here. The program folder is loaded, its volume source is replaced with a fake
    // one rooted in the test folder, and a volume named "stick" is mounted. The data file is
    // written there before `ConnectPSP` is asserted.
    void SetUp() override
    {
        pf.load();
        fake = std::make_shared<test::FakeVolumeSource>(pf.dir.path() / "volumes");
        app.volumes = fake;
        app.volumeProber = std::make_shared<platform::VolumeProber>(std::chrono::seconds(10));
        // `drive` is the folder where the fake volume is mounted. `stick()` returns it as a path.
        drive = fake->mount("stick");
        std::ofstream(stick() / kDataFileName) << "[Data]\r\nPSPName=Test\r\n";
        ASSERT_TRUE(ConnectPSP(app, drive));
    }

    fs::path stick() const { return drive; }

    // Appends a library item with the id and then each field, in the given order. It returns the
    // id, so calls can be nested inside the id lists.
    std::string add(const std::string& id, const Fields& fields)
    {
        pugi::xml_node n = app.gDBDoc.AppendDBItem();
        app.gDBDoc.SetNodeElement(n, "id", id);
        for (const auto& [k, v] : fields)
            app.gDBDoc.SetNodeElement(n, k, v);
        return id;
    }
    // Writes `noitems` as the member count and appends each member id to the group node. Nothing
    // checks that a member id names an item, which lets a test add one that does not.
    std::string group(const std::string& id, const std::string& name,
                      const std::vector<std::string>& members)
    {
        add(id, {{"name", name}, {"noitems", std::to_string(members.size())}});
        for (const std::string& m : members)
            app.gDBDoc.AppendMember(app.gDBDoc.GetDBItemNode(id), m);
        return id;
    }
    // A media file of the library with `content`.
    std::string file(const std::string& name, const std::string& content)
    {
        return pf.dir.write("library/" + name, content).string();
    }
    // A music item whose mp3 file is named after its id and holds `content`.
    std::string music(const std::string& id, const std::string& artist, const std::string& name,
                      const std::string& content)
    {
        return add(id, {{"format", "mp3"},
                        {"name", name},
                        {"artist", artist},
                        {"path", file(id + ".mp3", content)}});
    }

    // Plans from the ids and runs the plan. A local `Recorder` takes the events when the caller
    // passes none.
    TransferOutcome send(const std::vector<std::string>& ids, Recorder* rec = nullptr)
    {
        Recorder own;
        TransferPlan plan = PlanTransfer(app, ids);
        return RunTransfer(plan, rec ? *rec : own);
    }

    test::ProgramFolder pf;
    // `app` refers into `pf`, so it has to be declared after `pf`, since members are initialised
    // in declaration order.
    AppState& app = pf.app;
    std::shared_ptr<test::FakeVolumeSource> fake;
    std::string drive;
};

TEST_F(Transfer, FilesAndGroupsLandInTheDeviceLayout)
{
    // A lower-case "psp/music" already on the stick must be used as it is, not doubled by a
    // "PSP/MUSIC".
    fs::create_directories(stick() / "psp" / "music"); // an existing spelling is kept
    const std::string photo = "photo bytes";
    // "xx" has no item prefix. The expected tree, labels and errors show it sends nothing and is
    // not listed as an error.
    std::vector<std::string> ids = {
        add("ph_1", {{"format", "jpg"}, {"name", "Sunset"}, {"path", file("s.jpg", photo)}}),
        music("mu_1", "Band", "Song", "song"),
        add("mu_2", {{"format", "mp3"}, {"path", file("untagged.mp3", "untagged")}}),
        group("pl_1", "Road Trip",
              {music("mu_a", "X", "One", "1"), music("mu_b", "X", "Two", "2"),
               music("mu_c", "X", "Three", "3")}),
        group("ma_1", "Mag",
              {add("ph_2",
                   {{"format", "png"}, {"name", "Cover"}, {"path", file("c.png", "cover")}})}),
        add("xx", {{"name", "not an item id"}}),
    };
    Recorder rec;
    TransferOutcome out = send(ids, &rec);
    EXPECT_TRUE(out.errors.empty());
    EXPECT_TRUE(out.wroteData);
    EXPECT_FALSE(out.deviceGone);

    std::map<std::string, std::string> expected = {
        {"KorviDataFile.korvi", "[Data]\r\nPSPName=Test\r\n"},
        {"psp/", ""},
        {"psp/PHOTO/", ""},
        {"psp/PHOTO/Sunset.jpg", photo},
        {"psp/PHOTO/Mag/", ""},
        {"psp/PHOTO/Mag/Cover.png", "cover"},
        {"psp/music/", ""},
        {"psp/music/Band - Song.mp3", "song"},
        {"psp/music/Unknown Artist - Unknown Track.mp3", "untagged"},
        {"psp/music/Road Trip/", ""},
        {"psp/music/Road Trip/One.mp3", "1"},
        {"psp/music/Road Trip/Two.mp3", "2"},
        {"psp/music/Road Trip/Three.mp3", "3"},
    };
    // The existing "psp" serves for "PSP"; the missing photo folder gets the program's
    // spelling.
    EXPECT_EQ(Tree(stick()), expected);
    // Labels join artist and name with "-" and no spaces, while file names use " - ". The untagged
    // song gets "Unknown Artist" and "Unknown Track" in both.
    EXPECT_EQ(rec.labels,
              (std::vector<std::string>{"Sunset", "Band-Song", "Unknown Artist-Unknown Track",
                                        "Road Trip", "Mag"}));
    EXPECT_EQ(rec.members, (std::vector<std::string>{"One", "Two", "Three", "Cover"}));
    // The overall total counts all six ids, "xx" included, even though only five items send
    // anything.
    EXPECT_EQ(rec.done, ids.size());
    EXPECT_EQ(rec.doneMax, ids.size());
    // The playlist's bar counts its members.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> members = {
        {0, 3}, {1, 3}, {2, 3}, {3, 3}};
    // `std::search` looks for the four pairs in a row, 0/3 through 3/3, which is the playlist's
    // bar stepping once per member.
    EXPECT_NE(std::search(rec.bars.begin(), rec.bars.end(), members.begin(), members.end()),
              rec.bars.end());
}

TEST_F(Transfer, FilesNamedAlikeDoNotOverwriteEachOther)
{
    // Two recordings of one song, and the first of them sent again: the second gets a
    // numbered name, the repeat keeps the first's.
    const std::string first = music("mu_1", "Band", "Song", "first");
    // This differs from the first only in letter case. The expected tree shows the names are
    // compared without case, so it becomes "band - SONG (2)". The repeated first id writes no
    // third file.
    const std::string second = music("mu_2", "band", "SONG", "second");
    TransferOutcome out = send({first, second, first});
    EXPECT_TRUE(out.errors.empty());
    // No PSP folder was on the stick, so the program's upper-case spelling is used.
    const std::map<std::string, std::string> expected = {
        {"KorviDataFile.korvi", "[Data]\r\nPSPName=Test\r\n"},
        {"PSP/", ""},
        {"PSP/MUSIC/", ""},
        {"PSP/MUSIC/Band - Song.mp3", "first"},
        {"PSP/MUSIC/band - SONG (2).mp3", "second"},
    };
    EXPECT_EQ(Tree(stick()), expected);
}

TEST_F(Transfer, VideosGetTheNextFreeDeviceNamesAndTheirEntries)
{
    // M4V10001.mp4 is already taken, so the first film cannot use number 1.
    fs::create_directories(stick() / "MP_ROOT" / "100MNV01");
    std::ofstream(stick() / "MP_ROOT" / "100MNV01" / "M4V10001.mp4") << "old";
    // A lower-case .AVI with number 2 does not take number 2: the first film still lands as
    // M4V10002.mp4.
    std::ofstream(stick() / "MP_ROOT" / "100MNV01" / "m4v10002.AVI") << "other extension";
    std::vector<std::string> ids = {
        add("vd_1", {{"format", "mp4"},
                     {"name", "First Film"},
                     {"path", file("a.mp4", "film one")},
                     {"thumbpath", file("a.jpg", "thumb")}}),
        add("vd_2", {{"format", "mp4"}, {"name", "Second"}, {"path", file("b.mp4", "film two")}}),
        group("vs_1", "Series",
              {add("vd_3", {{"format", "mp4"}, {"name", "Ep"}, {"path", file("c.mp4", "ep")}})}),
    };
    TransferOutcome out = send(ids);
    EXPECT_TRUE(out.errors.empty());
    const fs::path videos = stick() / "MP_ROOT" / "100MNV01";
    EXPECT_EQ(test::ReadWholeFile(videos / "M4V10002.mp4"), "film one");
    // The thumbnail takes its film's device name, with .THM.
    EXPECT_EQ(test::ReadWholeFile(videos / "M4V10002.THM"), "thumb");
    EXPECT_EQ(test::ReadWholeFile(videos / "M4V10003.mp4"), "film two");
    EXPECT_EQ(test::ReadWholeFile(videos / "M4V10004.mp4"), "ep");
    // Neither of the later videos has a thumbpath, so neither gets a .THM.
    EXPECT_FALSE(fs::exists(videos / "M4V10003.THM"));
    EXPECT_FALSE(fs::exists(videos / "M4V10004.THM"));
    const std::string data = app.device.gDataFilePath;
    EXPECT_EQ(platform::IniRead(data, "video", "M4V10002"), "First Film");
    EXPECT_EQ(platform::IniRead(data, "video", "M4V10003"), "Second");
    // The series member is copied but gets no entry in the data file.
    EXPECT_EQ(platform::IniRead(data, "video", "M4V10004"), std::nullopt); // series member
    // The existing `Data` section survives the added `video` entries.
    EXPECT_EQ(platform::IniRead(data, "Data", "PSPName"), "Test");
}

TEST_F(Transfer, TheVideoFolderOptionKeepsTheName)
{
    // With this option, videos go to VIDEO under their library name, the thumbnail follows that
    // name, the data file entry is keyed by it, and no MP_ROOT is made.
    app.options.gUse280VidFolder = true;
    send({add("vd_1", {{"format", "mp4"},
                       {"name", "Clip"},
                       {"path", file("a.mp4", "clip")},
                       {"thumbpath", file("a.jpg", "thumb")}})});
    EXPECT_EQ(test::ReadWholeFile(stick() / "VIDEO" / "Clip.mp4"), "clip");
    EXPECT_EQ(test::ReadWholeFile(stick() / "VIDEO" / "Clip.THM"), "thumb");
    EXPECT_EQ(platform::IniRead(app.device.gDataFilePath, "video", "Clip"), "Clip");
    EXPECT_FALSE(fs::exists(stick() / "MP_ROOT"));
}

TEST_F(Transfer, HomebrewAndDemosCopyTheirFolders)
{
    pf.dir.write("games/Tetris/EBOOT.PBP", "tetris");
    pf.dir.write("games/Tetris/data/level.dat", "level");
    // "Old Game" has the shortname "abc". Its sub-folders "abc" and "abc%" land as "__SCE__abc"
    // and "%__SCE__abc".
    pf.dir.write("games/Old/abc/EBOOT.PBP", "boot");
    pf.dir.write("games/Old/abc%/EBOOT.PBP", "kxploit");
    pf.dir.write("demos/Puzzle/EBOOT.PBP", "puzzle");
    pf.dir.write("demos/Puzzle/DATA.BIN", "data");
    // A demo lying loose among the user's other files: only its EBOOT.PBP goes.
    pf.dir.write("downloads/EBOOT.PBP", "loose");
    pf.dir.write("downloads/holiday.mp3", "not part of the demo");
    // A demo whose folder holds another library item: only its EBOOT.PBP goes.
    pf.dir.write("shared/EBOOT.PBP", "shared");
    pf.dir.write("shared/sub/EBOOT.PBP", "other demo");
    const fs::path lib = pf.dir.path();
    // `hb_3`'s format "2.0" and a path of the whole test folder put nothing on the stick and raise
    // no error. Demos land under their library name: a folder that is the demo's own is copied
    // whole, one shared with another item gives only its EBOOT.PBP.
    std::vector<std::string> ids = {
        add("hb_1",
            {{"format", "1.0"}, {"name", "Tetris"}, {"path", (lib / "games/Tetris").string()}}),
        add("hb_2", {{"format", "1.5"},
                     {"name", "Old Game"},
                     {"shortname", "abc"},
                     {"path", (lib / "games/Old").string()}}),
        add("hb_3", {{"format", "2.0"}, {"name", "Passed over"}, {"path", lib.string()}}),
        add("dm_1", {{"name", "Puzzle Demo"}, {"path", (lib / "demos/Puzzle/EBOOT.PBP").string()}}),
        add("dm_2", {{"name", "Loose Demo"}, {"path", (lib / "downloads/EBOOT.PBP").string()}}),
        add("dm_3", {{"name", "Shared Demo"}, {"path", (lib / "shared/EBOOT.PBP").string()}}),
        add("dm_4", {{"name", "Sub Demo"}, {"path", (lib / "shared/sub/EBOOT.PBP").string()}}),
    };
    TransferOutcome out = send(ids);
    EXPECT_TRUE(out.errors.empty());
    std::map<std::string, std::string> expected = {
        {"PSP/GAME/Tetris/EBOOT.PBP", "tetris"},
        {"PSP/GAME/Tetris/data/level.dat", "level"},
        {"PSP/GAME/__SCE__abc/EBOOT.PBP", "boot"},
        {"PSP/GAME/%__SCE__abc/EBOOT.PBP", "kxploit"},
        {"PSP/GAME/Puzzle Demo/EBOOT.PBP", "puzzle"},
        {"PSP/GAME/Puzzle Demo/DATA.BIN", "data"},
        {"PSP/GAME/Loose Demo/EBOOT.PBP", "loose"},
        {"PSP/GAME/Shared Demo/EBOOT.PBP", "shared"},
        {"PSP/GAME/Sub Demo/EBOOT.PBP", "other demo"},
    };
    // Folder entries are dropped and "PSP/" is put back in front, so only files are compared.
    std::map<std::string, std::string> files;
    for (auto& [k, v] : Tree(stick() / "PSP"))
        if (k.back() != '/')
            files["PSP/" + k] = v;
    EXPECT_EQ(files, expected);
}

TEST_F(Transfer, MissingFilesAreListedAndTheRestStillGoes)
{
    std::vector<std::string> ids = {
        add("ph_1", {{"format", "jpg"}, {"name", "Gone"}, {"path", "/nonexistent/gone.jpg"}}),
        add("vd_1", {{"format", "mp4"},
                     {"name", "Film"},
                     {"path", file("f.mp4", "film")},
                     {"thumbpath", "/nonexistent/thumb.jpg"}}),
        group(
            "pl_1", "List",
            {music("mu_a", "A", "Here", "here"),
             add("mu_b", {{"format", "mp3"}, {"name", "Lost"}, {"path", "/nonexistent/lost.mp3"}}),
             music("mu_c", "A", "Also", "also")}),
        music("mu_1", "B", "Last", "last"),
    };
    Recorder rec;
    TransferOutcome out = send(ids, &rec);
    // The errors follow plan order. The missing thumbnail is listed, but its film still goes, and
    // the missing member does not stop the other two.
    ASSERT_EQ(out.errors.size(), 3u);
    EXPECT_EQ(out.errors[0].Path, "/nonexistent/gone.jpg");
    EXPECT_EQ(out.errors[1].Path, "/nonexistent/thumb.jpg");
    EXPECT_EQ(out.errors[2].Path, "/nonexistent/lost.mp3");
    for (const TransferError& e : out.errors)
        EXPECT_EQ(e.Reason, TransferErrorReason::NotFound);
    EXPECT_EQ(test::ReadWholeFile(stick() / "MP_ROOT/100MNV01/M4V10001.mp4"), "film");
    EXPECT_TRUE(fs::exists(stick() / "PSP/MUSIC/List/Here.mp3"));
    EXPECT_TRUE(fs::exists(stick() / "PSP/MUSIC/List/Also.mp3"));
    EXPECT_TRUE(fs::exists(stick() / "PSP/MUSIC/B - Last.mp3"));
    // The total counts all four ids, including those with missing files.
    EXPECT_EQ(rec.done, 4u);
}

// Members whose ids hold characters the library stores escaped ("#" as "#035", "'" as
// "#039", "<&>" as entities) are found and sent; a member id that names no item is listed
// with its reason, never passed over in silence.
TEST_F(Transfer, EveryGroupMemberIsSentOrListed)
{
    // One row per group type: the group id, the members' prefix and format, and the folder where
    // they land.
    struct Case {
        const char* group;      // the group's id
        const char* memberType; // the members' id prefix and format
        const char* folder;     // where the members land, below the stick
    };
    const Case cases[] = {
        {"pl_Trip", "mu", "PSP/MUSIC/G"},
        {"pa_Holiday", "ph", "PSP/PHOTO/G"},
        {"ma_Issue", "ph", "PSP/PHOTO/G"},
        {"vs_Show", "vd", "MP_ROOT/100MNV01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // The stick's PSP and MP_ROOT are cleared each round, so the folder listing below holds
        // only this case's files.
        fs::remove_all(stick() / "PSP");
        fs::remove_all(stick() / "MP_ROOT");
        // The prefix joins the member type and the group id, for example "mu_pl_Trip", so each
        // case's member ids differ from the other cases'.
        const std::string prefix = std::string(c.memberType) + "_" + c.group;
        const std::string format = c.memberType == std::string("mu")   ? "mp3"
                                   : c.memberType == std::string("ph") ? "jpg"
                                                                       : "mp4";
        std::vector<std::string> members;
        std::set<std::string> contents;
        int n = 0;
        for (const char* body : {"Track #1", "Rock'n", "<&>", "Plain"}) {
            // Each member file is named after its content, so the set of contents that landed
            // shows which members arrived, whatever device names they got.
            const std::string content = prefix + std::to_string(n);
            members.push_back(add(prefix + body, {{"format", format},
                                                  {"name", "M" + std::to_string(n++)},
                                                  {"path", file(content, content)}}));
            contents.insert(content);
        }
        // This id is appended to the group, but no item with it was added.
        members.push_back(prefix + "Gone #2"); // names no item
        const std::string id = group(c.group, "G", members);
        TransferOutcome out = send({id});
        // Only the unknown member is an error. The other four are all sent.
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_EQ(out.errors[0].Path, prefix + "Gone #2");
        EXPECT_EQ(out.errors[0].Reason, TransferErrorReason::NotTransferred);
        EXPECT_EQ(out.errors[0].Detail, kNoSuchItemDetail);
        std::set<std::string> landed;
        // Series members land under numbered video names, so contents, not names, are compared.
        for (const auto& e : fs::directory_iterator(stick() / c.folder))
            landed.insert(test::ReadWholeFile(e.path()));
        EXPECT_EQ(landed, contents);
    }
}

TEST(TransferNames, IsInsideRoot)
{
    // A root with or without a trailing "/" holds its own sub-paths.
    EXPECT_TRUE(IsInsideRoot("/media/stick", "/media/stick/PSP/MUSIC/a.mp3"));
    EXPECT_TRUE(IsInsideRoot("/media/stick/", "/media/stick/PSP"));
    // The ".." is worked out first, and the path then leaves the root.
    EXPECT_FALSE(IsInsideRoot("/media/stick", "/media/stick/../other/a"));
    // "stick2" shares the root's text as a prefix but is a sibling, not inside it.
    EXPECT_FALSE(IsInsideRoot("/media/stick", "/media/stick2/a"));
    EXPECT_FALSE(IsInsideRoot("/media/stick", "/media"));
}

TEST_F(Transfer, HostileNamesStayInsideTheStick)
{
    // The expected tree shows how each name is cleaned. "/" becomes "_" and ".." parts become
    // "_.._". "con:" becomes "con_". A group named ".." becomes "Unnamed" and a song named "..."
    // becomes "Unknown Track". A format of "../../x" becomes the extension "._.._x". None of them
    // is an error.
    std::vector<std::string> ids = {
        music("mu_1", "../../..", "AC/DC", "rock"),
        add("ph_1", {{"format", "jpg"}, {"name", "con:"}, {"path", file("p.jpg", "p")}}),
        group("pl_1", "..", {music("mu_2", "x", "...", "dots")}),
        add("ph_2", {{"format", "../../x"}, {"name", "evil"}, {"path", file("e.jpg", "e")}}),
    };
    TransferOutcome out = send(ids);
    EXPECT_TRUE(out.errors.empty());
    std::map<std::string, std::string> files;
    for (auto& [k, v] : Tree(stick()))
        if (k.back() != '/')
            files[k] = v;
    EXPECT_EQ(files, (std::map<std::string, std::string>{
                         {"KorviDataFile.korvi", "[Data]\r\nPSPName=Test\r\n"},
                         {"PSP/MUSIC/_.._ - AC_DC.mp3", "rock"},
                         {"PSP/PHOTO/con_.jpg", "p"},
                         {"PSP/MUSIC/Unnamed/Unknown Track.mp3", "dots"},
                         {"PSP/PHOTO/evil._.._x", "e"},
                     }));
}

// No copy leaves a temporary file, a marker or a journal behind on the stick: a journal
// that no longer lists anything unfinished goes at once.
bool NoTemporaries(const fs::path& root)
{
    // Walks the whole stick. A name starting ".korvi", or one that the platform calls temporary or
    // a marker, fails the check.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".korvi") || platform::IsTemporaryName(name) ||
            platform::IsMarkerName(name))
            return false;
    }
    return true;
}

TEST_F(Transfer, AFolderThatCannotBeWrittenMidTransferListsTheItem)
{
    std::vector<std::string> ids = {
        music("mu_1", "A", "First", "first"),
        music("mu_2", "A", "Second", std::string(3 << 20, 's')),
        add("ph_1", {{"format", "jpg"}, {"name", "After"}, {"path", file("a.jpg", "after")}}),
    };
    const fs::path musicFolder = stick() / "PSP" / "MUSIC";
    Recorder rec;
    // At the start of item 1 the music folder is made unwritable. The first song is already in it.
    rec.onItem = [&](std::size_t index) {
        if (index != 1)
            return;
        // A non-root user loses write access to the folder. For root the folder is moved aside and
        // a file takes its name.
        if (::geteuid() != 0) {
            fs::permissions(musicFolder, fs::perms::owner_read | fs::perms::owner_exec);
        } else {
            // Permissions do not stop root: a file takes the folder's place.
            fs::rename(musicFolder, stick() / "PSP" / "moved");
            std::ofstream(musicFolder) << "in the way";
        }
    };
    TransferOutcome out = send(ids, &rec);
    // Only the second song fails. The photo after it still lands, and the stick is not treated as
    // gone.
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(out.errors[0].Path, app.gDBDoc.GetDBItemElement("mu_2", "path"));
    EXPECT_EQ(out.errors[0].Reason, TransferErrorReason::NotTransferred);
    // The reason goes with the refusal, not only into the run log.
    EXPECT_FALSE(out.notes.empty());
    EXPECT_FALSE(out.errors[0].Detail.empty());
    EXPECT_FALSE(out.deviceGone);
    EXPECT_EQ(test::ReadWholeFile(stick() / "PSP/PHOTO/After.jpg"), "after");
    // The owner's rights are added back, so the folder can be checked and removed at teardown.
    fs::permissions(musicFolder, fs::perms::owner_all, fs::perm_options::add);
    // No partial copy is left under the final name.
    EXPECT_FALSE(fs::exists(musicFolder / "A - Second.mp3"));
    EXPECT_TRUE(NoTemporaries(stick()));
}

TEST_F(Transfer, APulledStickStopsTheTransferAndListsTheRest)
{
    std::vector<std::string> ids = {
        music("mu_1", "A", "First", "first"),
        music("mu_2", "A", "Second", "second"),
        group("pl_1", "List", {music("mu_3", "A", "Third", "third")}),
    };
    Recorder rec;
    rec.onItem = [&](std::size_t index) {
        // The fake volume is unmounted as item 1 starts, but its folder stays. The transfer has to
        // notice the stick left even though the path still exists.
        if (index == 1)
            fake->unmount(drive); // its folder stays behind, as a mount folder does
    };
    TransferOutcome out = send(ids, &rec);
    EXPECT_TRUE(out.deviceGone);
    // One error for the item that was starting and one for each item left. For the playlist that
    // is its member's path, not the group id.
    ASSERT_EQ(out.errors.size(), 2u);
    EXPECT_EQ(out.errors[0].Path, app.gDBDoc.GetDBItemElement("mu_2", "path"));
    EXPECT_EQ(out.errors[1].Path, app.gDBDoc.GetDBItemElement("mu_3", "path"));
    for (const TransferError& e : out.errors) {
        EXPECT_EQ(e.Reason, TransferErrorReason::StickRemoved);
        EXPECT_EQ(e.Detail, "");
    }
    // Only items 0 and 1 were started, so the playlist's item event never came.
    EXPECT_EQ(rec.labels.size(), 2u); // nothing after the pull is started
    EXPECT_FALSE(fs::exists(stick() / "PSP/MUSIC/A - Second.mp3"));
    EXPECT_FALSE(fs::exists(stick() / "PSP/MUSIC/List"));
}

TEST_F(Transfer, TheEndIsReportedInOrder)
{
    TransferOutcome out =
        send({add("ph_1", {{"format", "jpg"}, {"name", "Gone"}, {"path", "/no/gone.jpg"}})});
    // Calls recorded while sending are cleared, so only those made by `ReportTransfer` are
    // compared.
    pf.host.calls.clear();
    ReportTransfer(app, out);
    // A single error window lists the missing photo's path. The copy window is finished with
    // "Finished!", and the categories are refreshed before the status.
    ASSERT_EQ(pf.host.errorWindows.size(), 1u);
    EXPECT_EQ(pf.host.errorWindows[0].items, std::vector<std::string>{"/no/gone.jpg"});
    EXPECT_TRUE(pf.host.copy.finished);
    EXPECT_EQ(pf.host.copy.finishText, "Finished!");
    EXPECT_EQ(pf.host.calls, (std::vector<std::string>{"refreshPSPCats", "refreshPSPStatus"}));
}

// Global, so the fault hook's lambda, which captures nothing, can count into it.
int gWrites = 0;

TEST_F(Transfer, APulledStickStopsALargeCopyWithinOneChunk)
{
    // 80 MB, 83 886 080 bytes, so the film needs many write chunks.
    const std::string film(80u << 20, 'f');
    std::vector<std::string> ids = {
        add("vd_1", {{"format", "mp4"}, {"name", "Big"}, {"path", file("big.mp4", film)}}),
        music("mu_1", "A", "After", "after"),
    };
    bool pulled = false;
    gWrites = 0;
    // Counts each "write" step on a file that is not a marker.
    platform::SetFaultHook([](std::string_view step, const fs::path& path) {
        gWrites += step == "write" && !platform::IsMarkerName(path.filename().string());
    });
    // On the first progress report with bytes written, the stick is pulled. `std::exchange`
    // empties `pull` before calling it, so the pull happens only once.
    struct PullOnProgress : Recorder {
        std::function<void()> pull;
        void current(std::uint64_t v, std::uint64_t) override
        {
            if (v > 0 && pull)
                std::exchange(pull, nullptr)();
        }
    } pulling;
    pulling.pull = [&] { pulled = fake->unmount(drive); };
    TransferOutcome out = send(ids, &pulling);
    platform::SetFaultHook(nullptr);
    ASSERT_TRUE(pulled);
    EXPECT_TRUE(out.deviceGone);
    // At most two counted writes: the copy may not keep writing chunks to a stick that is gone.
    EXPECT_LE(gWrites, 2) << "the copy went on after the stick was pulled";
    // The film that was cut and the song after it.
    EXPECT_EQ(out.errors.size(), 2u);
    EXPECT_TRUE(NoTemporaries(stick()));
}

TEST_F(Transfer, ASendCutShortLeavesWholeFilesAndFoldersAfterTheNextConnection)
{
    // Four data files of 3000 to 3003 bytes, then the EBOOT.PBP.
    for (int i = 0; i < 4; ++i)
        pf.dir.write("games/Tetris/DATA" + std::to_string(i) + ".BIN", std::string(3000 + i, 'x'));
    pf.dir.write("games/Tetris/EBOOT.PBP", "tetris");
    const std::string id = add("hb_1", {{"format", "1.0"},
                                        {"name", "Tetris"},
                                        {"path", (pf.dir.path() / "games/Tetris").string()}});
    const std::string song = music("mu_1", "A", "Song", std::string(5000, 's'));
    // The plan is made once and reused by every cut run and every retry.
    const TransferPlan plan = PlanTransfer(app, {song, id});
    const fs::path sent = stick() / "PSP" / "MUSIC" / "A - Song.mp3";
    const fs::path game = stick() / "PSP" / "GAME" / "Tetris";
    // The game's source tree, which any copy on the stick must match exactly.
    const auto whole = Tree(pf.dir.path() / "games/Tetris");
    int interruptions = 0, states = 0, behind = 0;
    // Each round cuts the send at step `k`. The loop ends when `RunInterrupted` returns false.
    for (int k = 1;; ++k) {
        // Each cut starts from a stick with no PSP folder.
        fs::remove_all(stick() / "PSP");
        if (!test::RunInterrupted(k, [&] {
                TransferEvents quiet;
                RunTransfer(plan, quiet);
            }))
            break;
        ++interruptions;
        // The clean-up run when the stick is connected again. Its notes are not checked.
        const std::vector<std::string> notes = CleanUpStickAtConnection(stick());
        ++states;
        // After clean-up the game is either absent or whole, and the song is absent or all 5000
        // bytes, with no temporaries left.
        const bool ok = (!fs::exists(game) || Tree(game) == whole) &&
                        (!fs::exists(sent) || fs::file_size(sent) == 5000) &&
                        NoTemporaries(stick());
        EXPECT_TRUE(ok) << "cut at step " << k;
        behind += !ok;
        // A game folder already there has passed the whole-tree check. Otherwise the retry must
        // succeed and leave it whole.
        if (fs::exists(game))
            continue;
        TransferEvents quiet;
        EXPECT_TRUE(RunTransfer(plan, quiet).errors.empty());
        EXPECT_EQ(Tree(game), whole);
    }
    std::cout << "sends: interruptions " << interruptions << ", states checked " << states
              << ", left behind " << behind << "\n";
    // More than ten cuts shows the cut points reached well into the send.
    EXPECT_GT(interruptions, 10);
}

// A game and a playlist sent again into folders already on the stick, which hold files
// the user (config.ini, Mine.mp3) or an earlier copy (the old EBOOT.PBP, DATA/A.BIN,
// A - One.mp3) put there; the send is cut at every step. The first file the game's copy
// writes replaces one in a sub-folder. After the next connection every such file is
// there, old or replaced whole by its new copy, and nothing else is half there; the
// retry then leaves the whole send beside the user's files.
TEST_F(Transfer, AResendCutShortKeepsWhatWasInTheFoldersBefore)
{
    pf.dir.write("games/MyGame/EBOOT.PBP", "new eboot");
    pf.dir.write("games/MyGame/DATA/A.BIN", "new a, longer");
    pf.dir.write("games/MyGame/DATA/LEVEL.BIN", "level data");
    pf.dir.write("games/MyGame/SAVE.BIN", "save data");
    // The game's new files: EBOOT.PBP and DATA/A.BIN replace old ones, while DATA/LEVEL.BIN and
    // SAVE.BIN are added.
    const std::string game = add("hb_1", {{"format", "1.0"},
                                          {"name", "MyGame"},
                                          {"path", (pf.dir.path() / "games/MyGame").string()}});
    const std::string list =
        group("pl_1", "List",
              {music("mu_1", "A", "One", "new one, longer"), music("mu_2", "A", "Two", "two")});
    const TransferPlan plan = PlanTransfer(app, {game, list});
    // config.ini and Mine.mp3 are the user's files, and the others come from an earlier copy.
    // `Tree` lists DATA/ because the folder exists.
    const std::map<std::string, std::string> before = {
        {"PSP/GAME/MyGame/EBOOT.PBP", "old eboot"}, {"PSP/GAME/MyGame/config.ini", "user config"},
        {"PSP/GAME/MyGame/DATA/A.BIN", "old a"},    {"PSP/MUSIC/List/One.mp3", "old one"},
        {"PSP/MUSIC/List/Mine.mp3", "user song"},
    };
    // What a whole send puts there, and which of the files before it replaces.
    std::map<std::string, std::string> after = before;
    after["PSP/GAME/MyGame/EBOOT.PBP"] = "new eboot";
    after["PSP/GAME/MyGame/DATA/A.BIN"] = "new a, longer";
    // DATA/ is listed because `onStick` keeps sub-folders below the two folders.
    after["PSP/GAME/MyGame/DATA/"] = "";
    after["PSP/GAME/MyGame/DATA/LEVEL.BIN"] = "level data";
    after["PSP/GAME/MyGame/SAVE.BIN"] = "save data";
    after["PSP/MUSIC/List/One.mp3"] = "new one, longer";
    after["PSP/MUSIC/List/Two.mp3"] = "two";
    // Puts the "before" state back on the stick at the start of every round.
    auto setUp = [&] {
        fs::remove_all(stick() / "PSP");
        for (const auto& [name, bytes] : before) {
            fs::create_directories((stick() / name).parent_path());
            std::ofstream(stick() / name, std::ios::binary) << bytes;
        }
    };
    // Keeps only entries below the game and playlist folders. It drops those two folders
    // themselves and everything else, such as the data file and the upper folders.
    auto onStick = [&] {
        auto all = Tree(stick());
        std::erase_if(all, [](const auto& e) {
            return e.first == "PSP/GAME/MyGame/" || e.first == "PSP/MUSIC/List/" ||
                   (!e.first.starts_with("PSP/GAME/MyGame/") &&
                    !e.first.starts_with("PSP/MUSIC/List/"));
        });
        return all;
    };
    int interruptions = 0, lost = 0, half = 0;
    for (int k = 1;; ++k) {
        setUp();
        if (!test::RunInterrupted(k, [&] {
                TransferEvents quiet;
                RunTransfer(plan, quiet);
            }))
            break;
        ++interruptions;
        CleanUpStickAtConnection(stick());
        const auto got = onStick();
        // Every file from before has to be there, with its old content or its whole new content.
        for (const auto& [name, bytes] : before) {
            auto it = got.find(name);
            const bool kept = it != got.end() && (it->second == bytes || it->second == after[name]);
            EXPECT_TRUE(kept) << name << ", cut at step " << k;
            lost += !kept;
        }
        // Every entry must belong to `after`, with its new content or, for a file from before, its
        // old one. This catches a half-written file or a stray name.
        for (const auto& [name, bytes] : got) {
            const bool whole =
                after.count(name) &&
                (bytes == after[name] || (before.count(name) && bytes == before.at(name)));
            EXPECT_TRUE(whole) << name << ", cut at step " << k;
            half += !whole;
        }
        EXPECT_TRUE(NoTemporaries(stick())) << "cut at step " << k;
        TransferEvents quiet;
        // The retry after clean-up must leave exactly `after`: the whole send beside the user's
        // files.
        EXPECT_TRUE(RunTransfer(plan, quiet).errors.empty());
        EXPECT_EQ(onStick(), after) << "retried after a cut at step " << k;
    }
    std::cout << "re-sends cut: " << interruptions << ", files of before lost: " << lost
              << ", files half there: " << half << "\n";
    EXPECT_GT(interruptions, 10);
}

// A video with its thumbnail, cut at every step, then sent again; and cancelled while
// its thumbnail is copied, then sent again: one copy, with its entry and thumbnail.
TEST_F(Transfer, AVideoCutShortIsSentOnceByTheRetry)
{
    const fs::path videos = stick() / "MP_ROOT" / "100MNV01";
    const std::string film = std::string(9000, 'f');
    const std::string id = add("vd_1", {{"format", "mp4"},
                                        {"name", "Film"},
                                        {"path", file("film.mp4", film)},
                                        {"thumbpath", file("film.thm", "thumb")}});
    const TransferPlan plan = PlanTransfer(app, {id});
    // Exactly one copy: the film and thumbnail under the first device name.
    const std::map<std::string, std::string> once = {{"M4V10001.mp4", film},
                                                     {"M4V10001.THM", "thumb"}};
    // Checks the folder and the data file entry, and returns whether the folder matched so `wrong`
    // can count it.
    auto check = [&](const std::string& what) {
        EXPECT_EQ(Tree(videos), once) << what;
        EXPECT_EQ(platform::IniRead(app.device.gDataFilePath, "video", "M4V10001"), "Film") << what;
        return Tree(videos) == once;
    };
    int interruptions = 0, wrong = 0;
    for (int k = 1;; ++k) {
        // Each round starts with no videos and a data file with no video entries, so an entry left
        // by a round before cannot pass the check.
        fs::remove_all(stick() / "MP_ROOT");
        std::ofstream(stick() / kDataFileName) << "[Data]\r\nPSPName=Test\r\n";
        if (!test::RunInterrupted(k, [&] {
                TransferEvents quiet;
                RunTransfer(plan, quiet);
            }))
            break;
        ++interruptions;
        CleanUpStickAtConnection(stick());
        TransferEvents quiet;
        // The retry must finish the cut send and not add a second, numbered copy.
        EXPECT_TRUE(RunTransfer(plan, quiet).errors.empty());
        wrong += !check("cut at step " + std::to_string(k));
    }
    std::cout << "videos cut: " << interruptions
              << ", not exactly one copy after the retry: " << wrong << "\n";
    EXPECT_GT(interruptions, 4);

    fs::remove_all(stick() / "MP_ROOT");
    // Static, so the hook's lambda, which captures nothing, and the local struct can both reach
    // it. It is reset because earlier code may have set it.
    static bool thumbnailStarted = false;
    thumbnailStarted = false;
    platform::SetFaultHook([](std::string_view step, const fs::path& path) {
        // Latches at the first write to a .THM file.
        thumbnailStarted |= step == "write" && path.extension() == ".THM";
    });
    struct CancelAtThumbnail : TransferEvents {
        // The transfer polls `cancelled()`. It becomes true once the thumbnail starts being
        // written.
        bool cancelled() override { return thumbnailStarted; }
    } cancelling;
    // The outcome reports the send as cancelled.
    EXPECT_TRUE(RunTransfer(plan, cancelling).cancelled);
    platform::SetFaultHook(nullptr);
    ASSERT_TRUE(thumbnailStarted);
    CleanUpStickAtConnection(stick());
    TransferEvents quiet;
    EXPECT_TRUE(RunTransfer(plan, quiet).errors.empty());
    check("cancelled at the thumbnail");
}

TEST_F(Transfer, ARetriedSendDoesNotSendAVideoTwice)
{
    const fs::path videos = stick() / "MP_ROOT" / "100MNV01";
    const std::string one =
        add("vd_1", {{"format", "mp4"}, {"name", "One"}, {"path", file("1.mp4", "film one")}});
    // The first send puts "film one" at M4V10001 with its entry.
    ASSERT_TRUE(send({one}).errors.empty());
    // Same size, other bytes; and a copy of the first that the data file does not list.
    const std::string two =
        add("vd_2", {{"format", "mp4"}, {"name", "Two"}, {"path", file("2.mp4", "film two")}});
    // A copy of "film one" at number 2 that the data file does not list.
    std::ofstream(videos / "M4V10002.mp4") << "film one";
    // Sending "one" again adds nothing, since it is at M4V10001 with its entry. "Two" has the same
    // size but other bytes, and number 2 is taken, so it gets M4V10003.
    TransferOutcome out = send({one, two});
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(Tree(videos), (std::map<std::string, std::string>{{"M4V10001.mp4", "film one"},
                                                                {"M4V10002.mp4", "film one"},
                                                                {"M4V10003.mp4", "film two"}}));
    EXPECT_EQ(platform::IniRead(app.device.gDataFilePath, "video", "M4V10001"), "One");
    EXPECT_EQ(platform::IniRead(app.device.gDataFilePath, "video", "M4V10003"), "Two");
    // The same film twice in one list goes once.
    const std::string again =
        add("vd_3", {{"format", "mp4"}, {"name", "Three"}, {"path", file("3.mp4", "film 3")}});
    // The same id twice in one list adds a single file, so the folder holds four.
    EXPECT_TRUE(send({again, again}).errors.empty());
    EXPECT_EQ(Tree(videos).size(), 4u);
}

TEST_F(Transfer, SendingAndDeletingVideosOnOneStickAtOnceLosesNothing)
{
    // A transfer adds `video` entries to the device data file while a deletion of other
    // videos removes theirs, both as jobs. On the stick's queue they run one after the
    // other; even run side by side (the pool) the data file's lock keeps every change.
    const fs::path videos = stick() / "MP_ROOT" / "100MNV01";
    fs::create_directories(videos);
    const std::string data = app.device.gDataFilePath;
    // The deletions run first on the stick's own queue, beside the transfer, and then on the pool.
    const std::string queues[] = {JobRunner::StickQueue(drive), JobRunner::kPool};
    // Entries from every round stay in the data file, so the expected titles build up across
    // rounds.
    std::set<std::string> titles; // every video sent so far
    int round = 0;
    for (const std::string& deleteQueue : queues) {
        for (int r = 0; r < 10; ++r, ++round) {
            std::vector<std::string> old;
            std::vector<std::string> ids;
            for (int i = 0; i < 4; ++i) {
                // Names the transfer's numbering never takes, so nothing it adds is
                // deleted by name.
                const std::string name = "OLD" + std::to_string(round) + "_" + std::to_string(i);
                // Each old video gets a file and an "Old" entry under its OLD name before the jobs
                // start.
                std::ofstream(videos / (name + ".mp4")) << "old";
                ASSERT_EQ(platform::IniWrite(data, "video", name, "Old"), platform::IniStatus::Ok);
                old.push_back((videos / (name + ".mp4")).string());
                const std::string id = "vd_" + std::to_string(round) + "_" + std::to_string(i);
                const std::string title = "Film " + std::to_string(round) + "." + std::to_string(i);
                ids.push_back(add(id, {{"format", "mp4"},
                                       {"name", title},
                                       {"path", file(id + ".mp4", "film " + id)}}));
                titles.insert(title);
            }
            // Shared, so the job's lambda holds the plan and can be copied.
            auto plan = std::make_shared<TransferPlan>(PlanTransfer(app, ids));
            bool sent = false;
            std::size_t deleted = 0;
            app.jobs.submitFor<TransferOutcome>(
                JobRunner::StickQueue(drive),
                [plan](JobContext&) {
                    Recorder events;
                    return RunTransfer(*plan, events);
                },
                [&](TransferOutcome out) { sent = out.errors.empty(); });
            // The deletion gets its own copies of the root, the old paths and the data file path.
            app.jobs.submitFor<std::size_t>(
                deleteQueue,
                [root = drive, old, data](JobContext&) {
                    return DeleteDeviceVideos(root, old, data);
                },
                [&](std::size_t n) { deleted = n; });
            // Waits up to 60 s for both jobs, then checks what their completions recorded.
            ASSERT_TRUE(app.jobs.waitIdle(std::chrono::seconds(60)));
            ASSERT_TRUE(sent) << "round " << round;
            EXPECT_EQ(deleted, old.size()) << "round " << round;

            std::set<std::string> have;
            bool oldLeft = false;
            // Every video entry is read. No "Old" value may remain, and the rest must be exactly
            // the titles sent so far: neither job may lose the other's change.
            for (const auto& [key, value] :
                 platform::IniSectionValues(platform::IniReadText(data).value_or(""), "video")) {
                if (value == "Old")
                    oldLeft = true;
                else
                    have.insert(value);
            }
            EXPECT_EQ(have, titles) << "round " << round;
            EXPECT_FALSE(oldLeft) << "round " << round;
        }
    }
}

} // namespace
} // namespace korvi
