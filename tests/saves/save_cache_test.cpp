// The save cache of the memory stick on a fake stick: building it, keeping it in step
// with the save-data folder, and surviving hostile cache files.

#include "save_stick.h"
#include "saves/save_cache.h"

#include "core/stick/device.h"
#include "support/volumes_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sys/stat.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::SaveValues;
using test::WriteSave;

class SaveCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf.load();
        fake = std::make_shared<test::FakeVolumeSource>(pf.dir / "volumes");
        pf.app.volumes = fake;
        stick = fake->mount("stick");
        test::WriteBytes(fs::path(stick) / kDataFileName, {});
        ASSERT_TRUE(ConnectPSP(pf.app, stick));
        // Spelt as a FAT stick may spell it.
        saveData = fs::path(stick) / "psp" / "SaveData";
        fs::create_directories(saveData);
        cacheFile = fs::path(stick) / kSaveCacheName;
    }

    void WriteCache(const std::string& text) { test::WriteBytes(cacheFile, test::B(text)); }
    std::string CacheText() const { return test::ReadWholeFile(cacheFile); }

    std::vector<SaveGame> Load(bool skipCheck = false)
    {
        test::LoadStickSaves(pf.app, cache, games, skipCheck);
        return games;
    }

    // A save command's change made to the stick's cache by the job that reads the list
    // again after the command.
    void Change(const CacheChange& change)
    {
        test::TakeStickSaves(pf.app, cache, games, [change](const StickRef& stick) {
            return ReadPSPSavesAfter(stick, change, false);
        });
    }

    // The listed saves of the stick, as SaveListSummary gives them.
    std::string Summary(bool skipCheck = false) { return test::SaveListSummary(Load(skipCheck)); }

    // Every file and folder under the test's folder, but the cache and its moved copy.
    std::set<std::string> Everything() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(pf.dir.path())) {
            if (e.path().string().find(kSaveCacheName) == std::string::npos)
                out.insert(e.path().string());
        }
        return out;
    }

    test::ProgramFolder pf;
    std::shared_ptr<test::FakeVolumeSource> fake;
    std::string stick;
    fs::path saveData, cacheFile;
    SaveCache cache;
    std::vector<SaveGame> games;
};

TEST_F(SaveCacheTest, RealSavesBuildTheCacheWithTheirGamesTitlesAndPictures)
{
    if (!fs::is_directory(test::FixtureSaveData()))
        GTEST_SKIP() << "no fixture saves at " << test::FixtureSaveData();
    for (const char* name : {"UCES00995_DATA00", "ULJM05681MAIN00", "ULUS10450STORE.000"})
        test::CopyWritable(test::FixtureSaveData() / name, saveData / name);
    WriteCache(kEmptySaveCache);

    Load();
    ASSERT_EQ(games.size(), 3u);
    std::map<std::string, SaveItem> byFolder;
    for (const SaveGame& g : games) {
        EXPECT_FALSE(g.Expanded);
        EXPECT_EQ(g.IconPicture, "");
        ASSERT_EQ(g.Saves.size(), 1u);
        byFolder[g.Saves[0].Folder] = g.Saves[0];
        byFolder[g.Saves[0].Folder].Title = g.Name + " / " + g.Saves[0].Title;
    }
    const SaveItem& diva = byFolder["ULJM05681MAIN00"];
    EXPECT_EQ(diva.Title, "初音ミク -Project DIVA- 2nd / システムデータ");
    EXPECT_EQ(diva.Detail, " 46時間 4分40秒");
    EXPECT_EQ(diva.Path, (saveData / "ULJM05681MAIN00").string());
    EXPECT_EQ(diva.IconPath, (saveData / "ULJM05681MAIN00" / "ICON0.PNG").string());
    EXPECT_EQ(diva.PicPath, (saveData / "ULJM05681MAIN00" / "PIC1.PNG").string());
    const SaveItem& patapon = byFolder["UCES00995_DATA00"];
    EXPECT_EQ(patapon.Title, "PATAPON / DAHHSE CNCTEMS");
    EXPECT_EQ(patapon.Detail, "\n");
    EXPECT_EQ(patapon.PicPath, "");
    EXPECT_EQ(byFolder["ULUS10450STORE.000"].Title, "Silent Hill: Shattered Memories / JERRY");
    EXPECT_EQ(byFolder["ULUS10450STORE.000"].Detail, "Silent Hill: Shattered Memories Save");

    // The file holds what was listed and lists the same without any further reading.
    std::string text = CacheText();
    EXPECT_EQ(text.rfind("<file><saves><game><name>", 0), 0u) << text;
    EXPECT_NE(text.find("<folder>ULJM05681MAIN00</folder>"), std::string::npos);
    std::vector<SaveGame> first = games;
    Load(true);
    ASSERT_EQ(games.size(), first.size());
    for (std::size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(games[i].Name, first[i].Name);
        EXPECT_EQ(games[i].Saves[0].Detail, first[i].Saves[0].Detail);
    }
}

TEST_F(SaveCacheTest, FollowsTheSaveDataFolder)
{
    WriteCache(kEmptySaveCache);
    EXPECT_EQ(Summary(), "");
    EXPECT_TRUE(IsEmptySaveList(games));
    EXPECT_EQ(CacheText(), kEmptySaveCache);

    // Two saves of one game share it; titles that differ in case make two games; a
    // folder without PARAM.SFO is no save.
    WriteSave(saveData / "GAME00001", {"Game", "Slot 1", "Day<#10>2", "GAME00001"});
    WriteSave(saveData / "GAME00002", {"Game", "Slot 2", "", "GAME00002"});
    WriteSave(saveData / "OTHER0001", {"GAME", "Other", "", "OTHER0001"});
    fs::create_directory(saveData / "NOPARAM");
    // Copies under way or set aside are no saves of their own.
    WriteSave(saveData / ".GAME00001.korvi-old", {"Game", "Old", "", "GAME00001"});
    WriteSave(saveData / "~KV00001.TMP", {"Game", "Staged", "", "GAME00001"});
    // Games and saves come in the order the file system lists the folders.
    std::vector<std::pair<std::string, std::string>> expected; // game, folders
    for (const auto& e : fs::directory_iterator(saveData)) {
        std::string folder = e.path().filename().string();
        if (folder == "NOPARAM" || folder[0] == '.' || folder[0] == '~')
            continue;
        std::string game = folder == "OTHER0001" ? "GAME" : "Game";
        auto it = std::find_if(expected.begin(), expected.end(),
                               [&](const auto& g) { return g.first == game; });
        if (it == expected.end())
            expected.push_back({game, game + ": " + folder});
        else
            it->second += " " + folder;
    }
    EXPECT_EQ(Summary(), expected[0].second + " | " + expected[1].second);
    EXPECT_EQ(games[0].Saves[0].IconPath, "");
    std::string text = CacheText();
    EXPECT_NE(text.find("<detail>Day\r\n2</detail>"), std::string::npos) << text;

    // A save deleted by other means goes; with the last save of a game, the game goes.
    fs::remove_all(saveData / "OTHER0001");
    fs::remove_all(saveData / "GAME00001");
    EXPECT_EQ(Summary(), "Game: GAME00002");
    EXPECT_EQ(CacheText().find("OTHER0001"), std::string::npos);

    // A save changed in place since the cache was written is read again.
    fs::last_write_time(cacheFile, fs::last_write_time(cacheFile) - std::chrono::hours(1));
    WriteSave(saveData / "GAME00002", {"Renamed", "Slot 2b", "", "GAME00002"});
    EXPECT_EQ(Summary(), "Renamed: GAME00002");
    EXPECT_EQ(games[0].Saves[0].Title, "Slot 2b");

    // A current cache is not written again.
    struct stat before {
    }, after{};
    ::stat(cacheFile.c_str(), &before);
    EXPECT_EQ(Summary(), "Renamed: GAME00002");
    ::stat(cacheFile.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // Without a save-data folder the stick lists no saves.
    fs::remove_all(saveData.parent_path());
    EXPECT_EQ(Summary(), "");
    EXPECT_EQ(CacheText(), kEmptySaveCache);
}

TEST_F(SaveCacheTest, AddAndRemoveKeepTheFileInStep)
{
    WriteCache(kEmptySaveCache);
    Load();
    WriteSave(saveData / "NEW0", {"Tom's <Game> & Co", "50% #039", "", "NEW0"});
    Change({{}, (saveData / "NEW0").string()});
    // Texts are stored as they are: only XML's own escaping.
    EXPECT_NE(CacheText().find("<name>Tom's &lt;Game&gt; &amp; Co</name>"), std::string::npos)
        << CacheText();
    EXPECT_EQ(Summary(true), "Tom's <Game> & Co: NEW0");
    EXPECT_EQ(games[0].Saves[0].Title, "50% #039");

    const std::string before = CacheText();
    Change({"NOT-THERE", {}});
    EXPECT_EQ(CacheText(), before);
    Change({"NEW0", {}});
    EXPECT_EQ(CacheText(), kEmptySaveCache);
}

TEST_F(SaveCacheTest, MissingCacheIsCreatedAndNoStickIsSaid)
{
    WriteSave(saveData / "SAVE0", {"Game", "Slot", "", "SAVE0"});
    EXPECT_EQ(Summary(true), "");
    EXPECT_EQ(CacheText(), kEmptySaveCache);
    fs::remove(cacheFile);
    EXPECT_EQ(Summary(), "Game: SAVE0");
    EXPECT_TRUE(pf.host.messages.empty());

    DisconnectPSP(pf.app);
    std::vector<SaveGame> kept = games;
    Load();
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_EQ(pf.host.messages[0].text, "PSP is not connected");
    EXPECT_EQ(pf.host.messages[0].buttons, MsgButtons::OK);
    EXPECT_EQ(pf.host.messages[0].title, kProgramTitle);
    ASSERT_EQ(games.size(), kept.size());
    EXPECT_EQ(games[0].Name, "Game");
}

TEST_F(SaveCacheTest, HostileCachesDeleteNothingAndListOnlyRealSaves)
{
    WriteSave(saveData / "REAL0", {"Real", "Slot", "", "REAL0"});
    test::WriteBytes(pf.dir / "x" / "keep", test::B("outside the stick"));
    std::string garbage(1 << 20, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919) % 251);
    auto item = [](const std::string& folder) {
        return "<game><name>Evil</name><item><title>t</title><detail>d</detail><folder>" + folder +
               "</folder></item></game>";
    };
    struct Case {
        std::string label, cache;
        bool movedAside;
        std::string listed = "Real: REAL0";
    } cases[] = {
        {"dot-dot", "<file><saves>" + item("..") + "</saves></file>", false},
        {"escape", "<file><saves>" + item("../../x") + "</saves></file>", false},
        {"nested", "<file><saves>" + item("REAL0/sub") + item("") + "</saves></file>", false},
        // A real folder listed twice is listed once, under the game the cache names.
        {"twice", "<file><saves>" + item("REAL0") + item("REAL0") + "</saves></file>", false,
         "Evil: REAL0"},
        {"garbage", garbage, true},
        {"other root", "<saves><game/></saves>", true},
        {"directory", "", true},
    };
    for (const Case& c : cases) {
        fs::remove_all(cacheFile);
        fs::path bad = cacheFile;
        bad += ".bad";
        fs::remove_all(bad);
        if (c.label == "directory")
            test::WriteBytes(cacheFile / "inside", test::B("kept"));
        else
            WriteCache(c.cache);
        const std::set<std::string> before = Everything();

        // Listed straight from the cache, no hostile entry becomes a save.
        Load(true);
        for (const SaveGame& g : games) {
            for (const SaveItem& s : g.Saves)
                EXPECT_TRUE(s.Folder.empty() || s.Folder == "REAL0") << c.label;
        }
        EXPECT_EQ(Summary(), c.listed) << c.label;
        EXPECT_EQ(Everything(), before) << c.label;
        EXPECT_EQ(fs::exists(bad), c.movedAside) << c.label;
        if (c.label == "directory") {
            EXPECT_TRUE(fs::exists(bad / "inside"));
        }
        EXPECT_TRUE(pf.host.messages.empty()) << c.label;
    }
}

} // namespace
} // namespace korvi
