// A save file that is there but cannot be read is told to the user in the program's
// own words ("Error in ReadFileBytes: " ...), once per command however many files fail.

#include "save_folders.h"
#include "save_stick.h"
#include "saves/library_saves.h"
#include "saves/save_commands.h"

#include "core/library/file_routines.h"
#include "support/without_root.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::WriteSave;

// Mode 0 takes away every permission bit, so opening the file fails with EACCES for any user but
// root.
void Lock(const fs::path& file)
{
    ::chmod(file.c_str(), 0);
}

// The messages shown, one per line as "text|title", then the saves listed.
std::string Told(const test::FakeHost& host, const std::string& listed)
{
    std::string out;
    // A message with more than an OK button is marked, so a question shown where a plain notice is
    // expected fails the comparison.
    for (const test::RecordedMessage& m : host.messages)
        out += m.text + "|" + m.title + (m.buttons == MsgButtons::OK ? "" : " (buttons)") + "\n";
    return out + "listed: " + listed;
}

TEST(SaveReadErrors, AFileThatCannotBeReadIsToldOncePerCommand)
{
    struct Case {
        std::string label;
        // Builds the case's saves in the program folder or on the stick, runs one command and
        // returns what that command's list holds.
        std::function<std::string(test::ProgramFolder&, test::SaveStick&)> command;
        std::string listed; // what the command's list holds afterwards
    } cases[] = {
        {"library scan",
         [](test::ProgramFolder& pf, test::SaveStick& s) {
             WriteSave(s.saves / "Open", {"Open", "O", "", "OPEN0"});
             // Two locked saves in one scan: the expected text holds a single message, so the
             // error must not be repeated for each file.
             Lock(WriteSave(s.saves / "Locked1", {"Locked", "1", "", "LOCK1"}) / "PARAM.SFO");
             Lock(WriteSave(s.saves / "Locked2", {"Locked", "2", "", "LOCK2"}) / "PARAM.SFO");
             std::vector<SaveGame> games;
             RefreshLocalSaves(pf.app, games);
             return test::SaveListSummary(games);
         },
         "Open: OPEN0"},
        {"library scan comparing with a known save",
         [](test::ProgramFolder& pf, test::SaveStick& s) {
             // Outside the scanned folder: only the comparison reads it.
             const fs::path known =
                 WriteSave(pf.dir.path() / "elsewhere", {"Game", "K", "", "KNOWN"});
             AddSaveToDB(pf.app, known.string());
             // Locked only after AddSaveToDB, so the unreadable file is first met when the scan
             // compares against it.
             Lock(known / "PARAM.SFO");
             // Same values as the known save, which makes the scan compare the two; the expected
             // list still holds KNOWN twice.
             WriteSave(s.saves / "Again", {"Game", "K", "", "KNOWN"});
             std::vector<SaveGame> games;
             RefreshLocalSaves(pf.app, games);
             return test::SaveListSummary(games);
         },
         "Game: KNOWN KNOWN"},
        {"stick list",
         [](test::ProgramFolder& pf, test::SaveStick& s) {
             // Written straight into the stick's SAVEDATA and read through the stick job, as the
             // save-data manager reads it.
             WriteSave(s.saveData / "OPEN0", {"Open", "O", "", "OPEN0"});
             Lock(WriteSave(s.saveData / "LOCK1", {"Locked", "1", "", "LOCK1"}) / "PARAM.SFO");
             Lock(WriteSave(s.saveData / "LOCK2", {"Locked", "2", "", "LOCK2"}) / "PARAM.SFO");
             SaveCache cache;
             std::vector<SaveGame> games;
             test::LoadStickSaves(pf.app, cache, games);
             return test::SaveListSummary(games);
         },
         "Open: OPEN0"},
        {"Send To DB of a save without values",
         [](test::ProgramFolder& pf, test::SaveStick& s) {
             // Only Folder and Path are set, so the save's values can come only from its locked
             // PARAM.SFO.
             SaveItem save;
             save.Folder = "LOCK1";
             save.Path = WriteSave(s.saveData / "LOCK1", {"Locked", "1", "", "LOCK1"}).string();
             Lock(fs::path(save.Path) / "PARAM.SFO");
             std::string game;
             std::optional<SaveCopyPlan> plan =
                 DecideCopyToDB(pf.app, save, CheckCopyToDB(save, game), game);
             // With no plan nothing is copied, and the read error must still have been told.
             return plan ? "copied" : "not copied";
         },
         "not copied"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh program folder and stick and runs without root, since root would
        // read a mode-0 file anyway.
        std::optional<std::string> told = test::RunWithoutRoot([&c] {
            test::ProgramFolder pf;
            pf.load();
            test::SaveStick stick(pf.app, pf.dir.path());
            const std::string listed = c.command(pf, stick);
            return Told(pf.host, listed);
        });
        // RunWithoutRoot gives nullopt when root cannot be dropped; the whole test is then
        // skipped, not failed.
        if (!told)
            GTEST_SKIP() << "the test cannot give up root";
        // Exactly one OK message under the program's title, whatever the number of locked files,
        // followed by the list without the locked saves.
        EXPECT_EQ(*told, ReadFileBytesError(EACCES) + "|" + kProgramTitle + "\nlisted: " + c.listed)
            << c.label;
    }
}

} // namespace
} // namespace korvi
