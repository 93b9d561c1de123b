// An edited cell of a music item whose tag cannot be written: the user is told, and the
// file, the library and the cell stay as they were.

#include "core/library/adding.h"
#include "core/library/item_edit.h"
#include "readers/id3.h"
#include "support/format_builders.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;

// Runs `edit` with files limited to `bytes` (a limit that holds for root too).
CellEdit WithFileLimit(rlim_t bytes, const std::function<CellEdit()>& edit)
{
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const CellEdit result = edit();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    return result;
}

TEST(ItemEdit, ATagThatCannotBeWrittenChangesNothingAndIsTold)
{
    struct Case {
        std::string what;
        std::string told; // in the message
        std::function<CellEdit(const fs::path& song, const std::function<CellEdit()>& edit)> run;
    } cases[] = {
        {"the new file beside it cannot be written", "Could not write the tag of ",
         [](const fs::path&, const std::function<CellEdit()>& edit) {
             return WithFileLimit(8192, edit);
         }},
        {"the file has another name", "hard links",
         [](const fs::path& song, const std::function<CellEdit()>& edit) {
             fs::create_hard_link(song, song.parent_path() / "other name.mp3");
             return edit();
         }},
    };
    const test::Bytes original =
        test::Cat({test::ID3v2Builder(3).text("TIT2", "Old Title").build(), test::Audio(20000)});
    for (const Case& c : cases) {
        test::ProgramFolder pf;
        pf.load();
        const fs::path song = pf.dir.write("music/song.mp3", original);
        const std::string id = AddFileToDB(pf.app, song.string());
        ASSERT_FALSE(id.empty()) << c.what;
        const CellEdit result = c.run(song, [&] {
            return WriteItemCell(pf.app, id, "title", "A title much longer than the old one");
        });
        EXPECT_EQ(result, CellEdit::Refused) << c.what;
        EXPECT_EQ(test::ReadAll(song), original) << c.what;
        EXPECT_EQ(pf.app.gDBDoc.GetDBItemElement(id, "name"), "Old Title") << c.what;
        ASSERT_EQ(pf.host.messages.size(), 1u) << c.what;
        EXPECT_NE(pf.host.messages[0].text.find(c.told), std::string::npos)
            << c.what << ": " << pf.host.messages[0].text;
        EXPECT_NE(pf.host.messages[0].text.find(song.string()), std::string::npos) << c.what;
    }

    // A tag that can be written: the library and the file both take the title.
    test::ProgramFolder pf;
    pf.load();
    const fs::path song = pf.dir.write("music/song.mp3", original);
    const std::string id = AddFileToDB(pf.app, song.string());
    EXPECT_EQ(WriteItemCell(pf.app, id, "title", "New"), CellEdit::Written);
    EXPECT_EQ(pf.app.gDBDoc.GetDBItemElement(id, "name"), "New");
    ID3Tag back;
    ASSERT_TRUE(ReadID3v2Tag(song, back));
    EXPECT_EQ(back.Title, "New");
    EXPECT_TRUE(pf.host.messages.empty());
}

} // namespace
} // namespace korvi
