/*
 * Tests StartApp, CloseApp, WriteLog and SaveDB on a test program folder holding db.xml and a fake
 * host that records its calls, messages and answers. lines splits a file on CRLF and entry pulls
 * the category and message from each log line, so the run log can be checked entry by entry;
 * withOptions wraps an options block in the small database every case but the broken one starts
 * from. The cases cover the run log's content and when it is written, the first-run start, closing
 * with and without saving, a repeated close, a broken or read-only database, a second copy in the
 * same folder and the removal of unfinished saves.
 */
#include "core/app/app_life.h"
#include "core/library/options.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvi {
namespace {

// Splits only on "\r\n": "a\r\nb\r\n" gives {"a","b"}, as a final CRLF adds no empty line, and
// text without one is a single line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        // When no CRLF is left, end is text.size(), so start passes the end and the loop stops.
        start = end + 2;
    }
    return out;
}

// Category and message of a log line ("date<TAB>CATEGORY<TAB>message").
std::pair<std::string, std::string> entry(const std::string& line)
{
    // A line with fewer than two tabs comes back as category "?" with the whole line, so a failed
    // comparison shows it raw.
    auto t1 = line.find('\t');
    auto t2 = line.find('\t', t1 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos)
        return {"?", line};
    return {line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)};
}

std::string withOptions(const std::string& options)
{
    return "<file><options>" + options + "</options><watch/><musicsupport/><saves/></file>";
}

TEST(AppLife, StartAndCloseWriteTheRunLog)
{
    test::ProgramFolder pf(withOptions("<bfirsttime>0</bfirsttime><bdebuglog>1</bdebuglog>"));
    // A fixed clock makes every time stamp equal log.now(), so the heading, each entry's prefix
    // and the closing line can be compared against it.
    pf.app.log.setClock([] { return std::time_t(1700000000); });
    ASSERT_TRUE(StartApp(pf.app));
    // The message is expected back as "ab c" under "LOAD": the question mark goes, the line break
    // becomes a space and the trailing space is dropped.
    WriteLog(pf.app, "a?b\nc ", "load");
    CloseApp(pf.app, true);

    auto log = lines(pf.readFile("RunLog.txt"));
    ASSERT_GE(log.size(), 12u);
    EXPECT_EQ(log[0], "Korvi started at " + pf.app.log.now());
    // The opening rule is 54 dashes; the closing one is 46.
    EXPECT_EQ(log[1], std::string(54, '-'));
    // The last two entries have an empty category, so those lines carry two tabs in a row after
    // the time stamp.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"LOAD", "DB Loaded"},
        {"LOAD", "Style Setup"},
        {"LOAD", "Options Loaded"},
        {"LOAD", "Watch Folders Loaded"},
        {"LOAD", "Supported File Types Loaded"},
        {"LOAD", "Loading Main Form"},
        {"LOAD", "Korvi Loaded Successfully"},
        {"LOAD", "ab c"},
        {"CLOSE APP", "Options Saved"},
        {"CLOSE APP", "DB Saved"},
        {"CLOSE APP", "FileSystemObject Released"},
        {"CLOSE APP", "DB Released"},
        {"CLOSE APP", "All Forms Unloaded"},
        {"", std::string(46, '-')},
        {"", "Korvi Closed at " + pf.app.log.now()}};
    // Exactly two heading lines plus one line per expected entry.
    ASSERT_EQ(log.size(), expected.size() + 2);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entry(log[i + 2]), expected[i]) << i;
        EXPECT_EQ(log[i + 2].substr(0, pf.app.log.now().size()), pf.app.log.now());
    }
    // The host must see the splash, the main window, the saving notice, the unloading and the quit
    // in this order.
    EXPECT_EQ(pf.host.calls,
              (std::vector<std::string>{"showSplash", "closeSplash", "showMainWindow", "showSaving",
                                        "unloadAllWindows", "quit"}));
    // Options were written back.
    EXPECT_NE(pf.readFile("db.xml").find("<ividthumbmode>0</ividthumbmode>"), std::string::npos);
}

TEST(AppLife, LogOffLeavesAnOldLogAlone)
{
    test::ProgramFolder pf(withOptions("<bfirsttime>0</bfirsttime><bdebuglog>0</bdebuglog>"));
    pf.dir.write("RunLog.txt", "old run");
    ASSERT_TRUE(StartApp(pf.app));
    CloseApp(pf.app, true);
    // With the log off, an existing log is neither truncated nor appended to.
    EXPECT_EQ(pf.readFile("RunLog.txt"), "old run");
}

TEST(AppLife, MissingOrUnreadableDebugLogTurnsTheLogOn)
{
    // An absent element, an empty value and a non-number all count as missing: the log turns on
    // and its first entry after the heading reports the error.
    for (std::string opt : {"", "<bdebuglog></bdebuglog>", "<bdebuglog>sometimes</bdebuglog>"}) {
        test::ProgramFolder pf(withOptions(opt));
        ASSERT_TRUE(StartApp(pf.app));
        auto log = lines(pf.readFile("RunLog.txt"));
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(entry(log[2]), std::make_pair(std::string("DB ERROR"),
                                                std::string("No bDebugLog element found in DB")));
    }
}

TEST(AppLife, FirstRunWithoutAWizardFallsBackToTheMainWindow)
{
    test::ProgramFolder pf(
        withOptions("<bfirsttime>1</bfirsttime><bscanonappstart>1</bscanonappstart>"));
    ASSERT_TRUE(StartApp(pf.app));
    // Without a wizard the start falls back to showMainWindow after showStartWizard; with one, the
    // wizard call is the last.
    EXPECT_EQ(pf.host.calls, (std::vector<std::string>{"showSplash", "closeSplash",
                                                       "showStartWizard", "showMainWindow"}));
    test::ProgramFolder withWizard(withOptions("<bfirsttime>1</bfirsttime>"));
    withWizard.host.wizardAvailable = true;
    ASSERT_TRUE(StartApp(withWizard.app));
    EXPECT_EQ(withWizard.host.calls.back(), "showStartWizard");
}

TEST(AppLife, CloseWithoutSavingKeepsTheFile)
{
    test::ProgramFolder pf(withOptions("<bfirsttime>0</bfirsttime>"));
    std::string before = pf.readFile("db.xml");
    ASSERT_TRUE(StartApp(pf.app));
    pf.app.options.gGroupZip = true;
    // Closing without saving leaves db.xml as it was despite the changed option, yet still writes
    // the closing line.
    CloseApp(pf.app, false);
    EXPECT_EQ(pf.readFile("db.xml"), before);
    EXPECT_NE(pf.readFile("RunLog.txt").find("Korvi Closed at"), std::string::npos);
}

TEST(AppLife, NestedCloseRunsOnce)
{
    test::ProgramFolder pf(withOptions("<bfirsttime>0</bfirsttime>"));
    ASSERT_TRUE(StartApp(pf.app));
    CloseApp(pf.app, true);
    // A second close must add no second quit.
    CloseApp(pf.app, true); // a window unloading during shut-down asks again
    int quits = 0;
    for (auto& c : pf.host.calls)
        quits += c == "quit";
    EXPECT_EQ(quits, 1);
}

TEST(AppLife, BrokenDatabaseIsNamedAndNeverOverwritten)
{
    // The unclosed dbitem on the third line makes the file unreadable; the one message must name
    // its full path and that line, and a later SaveDB must refuse rather than replace it.
    const std::string broken = "<file><options>\n<bfirsttime>0</bfirsttime>\n<dbitem></file>";
    test::ProgramFolder pf(broken);
    EXPECT_FALSE(StartApp(pf.app));
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_NE(pf.host.messages[0].text.find((pf.dir.path() / "db.xml").string()),
              std::string::npos);
    EXPECT_NE(pf.host.messages[0].text.find("line 3"), std::string::npos);
    EXPECT_EQ(pf.readFile("db.xml"), broken);
    EXPECT_FALSE(SaveDB(pf.app));
    EXPECT_EQ(pf.readFile("db.xml"), broken);
}

TEST(AppLife, FailedSaveIsReportedAndNotLoggedAsSaved)
{
    test::ProgramFolder pf(withOptions("<bfirsttime>0</bfirsttime>"));
    ASSERT_TRUE(StartApp(pf.app));
    std::string before = pf.readFile("db.xml");
    // A file the user made read-only is never replaced, whatever the rights of the test.
    std::filesystem::permissions(pf.dir / "db.xml", std::filesystem::perms::owner_read);
    CloseApp(pf.app, true);
    EXPECT_EQ(pf.readFile("db.xml"), before);
    ASSERT_FALSE(pf.host.messages.empty());
    EXPECT_NE(pf.host.messages.back().text.find("could not be saved"), std::string::npos);
    // A failed save shows a message and logs no "DB Saved".
    EXPECT_EQ(pf.readFile("RunLog.txt").find("DB Saved"), std::string::npos);
}

TEST(AppLife, ReadOnlyDatabaseIsRefusedUntilTheUserLetsTheChangesGo)
{
    test::ProgramFolder pf(withOptions("<bfirsttime>0</bfirsttime>"));
    ASSERT_TRUE(StartApp(pf.app));
    const std::string before = pf.readFile("db.xml");
    std::filesystem::permissions(pf.dir / "db.xml", std::filesystem::perms::owner_read);
    // The first prompt is answered Retry, the second Cancel, giving exactly two read-only prompts;
    // the file and its read-only permission stay as they were.
    pf.host.answers = {MsgAnswer::Retry}; // then Cancel
    CloseApp(pf.app, true);
    ASSERT_EQ(pf.host.messages.size(), 2u);
    for (const auto& m : pf.host.messages) {
        EXPECT_NE(m.text.find("read-only"), std::string::npos);
        EXPECT_EQ(m.buttons, MsgButtons::RetryCancel);
    }
    EXPECT_EQ(pf.readFile("db.xml"), before);
    EXPECT_EQ(std::filesystem::status(pf.dir / "db.xml").permissions(),
              std::filesystem::perms::owner_read);
}

TEST(AppLife, SecondCopyInTheSameFolderLeavesEverythingAlone)
{
    test::ProgramFolder pf(withOptions("<bfirsttime>0</bfirsttime>"));
    ASSERT_TRUE(StartApp(pf.app));
    const std::string db = pf.readFile("db.xml"), log = pf.readFile("RunLog.txt");

    test::FakeHost secondHost;
    AppState second;
    second.appDir = pf.dir.path();
    second.host = &secondHost;
    // The second start is refused with one message, no host calls and both files untouched; once
    // the first has closed, a third start succeeds.
    EXPECT_FALSE(StartApp(second));
    ASSERT_EQ(secondHost.messages.size(), 1u);
    EXPECT_EQ(secondHost.messages[0].text, "Korvi is already running");
    EXPECT_TRUE(secondHost.calls.empty());
    EXPECT_EQ(pf.readFile("db.xml"), db);
    EXPECT_EQ(pf.readFile("RunLog.txt"), log);

    // Once the first copy has closed, the folder is free again.
    CloseApp(pf.app, true);
    test::FakeHost thirdHost;
    AppState third;
    third.appDir = pf.dir.path();
    third.host = &thirdHost;
    EXPECT_TRUE(StartApp(third));
}

TEST(AppLife, StartRemovesOnlyUnfinishedSavesOfTheDatabase)
{
    test::ProgramFolder pf(withOptions("<bfirsttime>0</bfirsttime>"));
    // A lock file that no running copy holds does not block the start.
    pf.dir.write("db.xml.lock", ""); // left by a copy that crashed: no lock is held
    // Only dot-prefixed "db.xml.korvi-" names with a six-character suffix in the folder itself are
    // removed; the kept names differ in suffix length, base name, leading dot or folder.
    const std::string stale[] = {".db.xml.korvi-a1B2c3", ".db.xml.korvi-XXXXXX"};
    const std::string kept[] = {".db.xml.korvi-toolong1", ".other.xml.korvi-a1B2c3",
                                "db.xml.korvi-a1B2c3", "sub/.db.xml.korvi-a1B2c3"};
    for (const auto& name : stale)
        pf.dir.write(name, "<file>half");
    for (const auto& name : kept)
        pf.dir.write(name, "x");
    ASSERT_TRUE(StartApp(pf.app));
    for (const auto& name : stale)
        EXPECT_FALSE(std::filesystem::exists(pf.dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(pf.dir / name)) << name;
}

} // namespace
} // namespace korvi
