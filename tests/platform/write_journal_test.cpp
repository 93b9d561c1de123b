// The journal a copy keeps in a folder that was there before it: written only at its
// end, and undone so that only what the copy made and did not finish goes.

#include "platform/write_journal.h"

#include "platform/work_names.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

namespace korvi::platform {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

void Put(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file and folder below `root` (folders end in "/"), files with their bytes.
Tree Content(const fs::path& root)
{
    Tree out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).generic_string();
        if (e.is_directory())
            out[name + "/"] = "";
        else
            out[name] = Read(e.path());
    }
    return out;
}

void WriteTo(int fd, const std::string& bytes)
{
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A copy into a folder of the user's, left unfinished: what it finished stays, what it
// was writing (under its own name or a temporary one, in a folder it made or not) goes,
// and so do its empty folders. The journal was never shortened while it was written.
TEST(WriteJournal, UndoTakesAwayWhatTheCopyDidNotFinish)
{
    test::TempDir dir;
    const fs::path p = dir.path() / "Game";
    Put(p / "Mine.txt", "user");
    Put(p / "DATA/Old.bin", "old");
    const fs::path journal = p / kJournalMarker;
    std::string written;
    auto grewOnly = [&] {
        const std::string now = Read(journal);
        EXPECT_EQ(now.substr(0, written.size()), written);
        written = now;
    };
    {
        WriteJournal j(p);
        WriteTo(j.createFile("Whole.bin", 5), "whole");
        j.settle();
        grewOnly();
        std::string temp;
        WriteTo(j.createTemporary("DATA", 3, temp), "new");
        EXPECT_EQ(fs::path(temp).parent_path(), "DATA");
        EXPECT_TRUE(IsTemporaryName(fs::path(temp).filename().string()));
        ASSERT_EQ(::rename((p / temp).c_str(), (p / "DATA/Old.bin").c_str()), 0);
        j.settle();
        grewOnly();
        ASSERT_TRUE(j.makeFolder("Made"));
        WriteTo(j.createFile("Made/Part.bin", 100), "half");
        WriteTo(j.createTemporary("DATA", 100, temp), "part");
        WriteTo(j.createFile("Gone.bin", 3), "abc");
        j.remove("Gone.bin");
        j.touch();
        grewOnly();
        EXPECT_FALSE(j.has("Gone.bin"));
    } // gone without finish(), as a killed copy
    const std::vector<std::string> notes = UndoWriteJournal(p);
    EXPECT_EQ(
        Content(p),
        (Tree{
            {"DATA/", ""}, {"DATA/Old.bin", "new"}, {"Mine.txt", "user"}, {"Whole.bin", "whole"}}));
    EXPECT_EQ(notes.size(), 3u); // two files and a folder
}

// Lines that do not name a path below the folder, and a last line cut short, name
// nothing; a journal cut inside its first line lists nothing and goes.
TEST(WriteJournal, OnlyWholeLinesBelowTheFolderCount)
{
    test::TempDir dir;
    const fs::path p = dir.path() / "List";
    Put(dir.path() / "OUTSIDE.MP3", "not below");
    Put(p / "New.mp3", "half");
    Put(p / "Mine.mp3", "user");
    Put(p / kJournalMarker, std::string(kJournalHeader) +
                                "\nF 9 ../OUTSIDE.MP3\nF 9 /etc/hostname\nF 9 a//b\nF x New.mp3\n"
                                "F 9 New.mp3\nF 9 Mine.mp3");
    UndoWriteJournal(p);
    EXPECT_EQ(Content(p), (Tree{{"Mine.mp3", "user"}}));
    EXPECT_TRUE(fs::exists(dir.path() / "OUTSIDE.MP3"));

    Put(p / kJournalMarker, std::string(kJournalHeader).substr(0, 5));
    UndoWriteJournal(p);
    EXPECT_EQ(Content(p), (Tree{{"Mine.mp3", "user"}}));
}

// A journal in the way of a new copy is never written over: the copy says why it cannot
// list its files.
TEST(WriteJournal, OneAlreadyThereIsNotWrittenOver)
{
    test::TempDir dir;
    Put(dir.path() / kJournalMarker, "mine");
    WriteJournal j(dir.path());
    EXPECT_LT(j.createFile("New.bin", 1), 0);
    EXPECT_NE(j.error().find(kJournalMarker), std::string::npos) << j.error();
    EXPECT_FALSE(fs::exists(dir.path() / "New.bin"));
    EXPECT_EQ(Read(dir.path() / kJournalMarker), "mine");
}

} // namespace
} // namespace korvi::platform
