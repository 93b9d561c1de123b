// The item list's pop-up commands that change the library: one value for a column of
// all selected items, new groups, removing from a group, deleting items and groups.

#include "item_list_fixture.h"

#include "core/library/adding.h"
#include "core/library/groups.h"
#include "core/library/item_model.h"
#include "core/library/jobs.h"
#include "ui/dialogs/frm_delete.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <future>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::ItemListTest;
using V = std::vector<std::string>;

const char* kLibrary =
    "<dbitem><id>mu_a</id><type>5</type><format>mp3</format><name>One</name>"
    "<artist>A</artist><album>X</album><musicgenre>Pop</musicgenre><path>/m/a.mp3</path>"
    "<size>1000000</size></dbitem>"
    "<dbitem><id>mu_b</id><type>5</type><format>mp3</format><name>Two</name>"
    "<artist>A</artist><album>X</album><musicgenre>Pop</musicgenre><path>/m/b.mp3</path>"
    "<size>2000000</size></dbitem>"
    "<dbitem><id>mu_c</id><type>5</type><format>mp3</format><name>Three</name>"
    "<artist>B</artist><album>Y</album><musicgenre>Pop</musicgenre><path>/m/c.mp3</path>"
    "<size>3000000</size></dbitem>"
    "<dbitem><id>mu_d</id><type>5</type><format>mp3</format><name>Four</name>"
    "<artist>B</artist><album>Y</album><musicgenre>Pop</musicgenre><path>/m/d.mp3</path>"
    "<size>4000000</size></dbitem>"
    "<dbitem><id>pl_p</id><type>8</type><name>Mix</name><noitems>3</noitems>"
    "<memid>mu_a</memid><memid>mu_b</memid><memid>mu_c</memid><size>6000000</size></dbitem>";

class ItemCommands : public ItemListTest {
protected:
    ItemCommands() : ItemListTest(kLibrary) {}

    void SetUp() override
    {
        ItemListTest::SetUp();
        host_.setInputBoxHook([this](const InputBoxRequest& r) {
            prompts_.push_back(r);
            std::optional<std::string> a = inputs_.empty() ? std::nullopt : inputs_.front();
            if (!inputs_.empty())
                inputs_.pop_front();
            return a;
        });
    }

    void Run(const char* entry) { w_->menuAction(QString::fromLatin1(entry))->trigger(); }
    std::string Field(const std::string& id, const char* element)
    {
        return db().GetDBItemElement(id, element);
    }
    // Shows a list and selects rows of it by their ids.
    void ShowAndSelect(const std::string& node, const V& ids)
    {
        ClickNode(node);
        list()->clearSelection();
        for (const std::string& id : ids)
            list()->selectionModel()->select(model()->index(Row(id), 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
    }
    fs::path MakeFile(const std::string& name) { return pf_.dir.write("media/" + name, "data"); }

    std::deque<std::optional<std::string>> inputs_;
    std::vector<InputBoxRequest> prompts_;
};

TEST_F(ItemCommands, EditTagForAllItemsWritesOnlyTheSelectedRows)
{
    ShowAndSelect("musicall", {"mu_a", "mu_c", "mu_d"});
    const int genre = Col("musicgenre");
    list()->setCurrentColumn(genre);
    inputs_ = {"Rock"};
    Run("mnuMultiTag");
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].prompt, "Input the new genre for all the items ");
    EXPECT_EQ(prompts_[0].title, "Edit Tags");
    EXPECT_EQ(prompts_[0].defaultText, "");
    for (const char* id : {"mu_a", "mu_c", "mu_d"}) {
        EXPECT_EQ(Field(id, "musicgenre"), "Rock") << id;
        EXPECT_EQ(Cell(Row(id), "musicgenre"), "Rock") << id;
    }
    EXPECT_EQ(Field("mu_b", "musicgenre"), "Pop"); // the row between, not selected
    EXPECT_EQ(Cell(Row("mu_b"), "musicgenre"), "Pop");
    EXPECT_FALSE(Node("filter_5_musicgenre_Rock")); // the tree is not rebuilt

    // Blanks are kept; only blanks, or Cancel, change nothing.
    inputs_ = {" Jazz ", "   ", std::nullopt};
    Run("mnuMultiTag");
    EXPECT_EQ(Field("mu_a", "musicgenre"), " Jazz ");
    EXPECT_EQ(Cell(Row("mu_a"), "musicgenre"), " Jazz ");
    Run("mnuMultiTag");
    Run("mnuMultiTag");
    EXPECT_EQ(Field("mu_c", "musicgenre"), " Jazz ");

    // The first column writes the name.
    list()->setCurrentColumn(0);
    inputs_ = {"Same"};
    Run("mnuMultiTag");
    EXPECT_EQ(Field("mu_d", "name"), "Same");
    EXPECT_EQ(Cell(Row("mu_d"), "title"), "Same");

    // A column read from the files is refused before anything is asked.
    prompts_.clear();
    messages_.clear();
    for (const char* locked : {"size", "path", "format"}) {
        list()->setCurrentColumn(Col(locked));
        inputs_ = {"0"};
        Run("mnuMultiTag");
    }
    EXPECT_TRUE(prompts_.empty());
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_NE(messages_[0].find("cannot be set for all items"), std::string::npos);
    EXPECT_EQ(Field("mu_a", "size"), "1000000");
    EXPECT_EQ(Field("mu_a", "path"), "/m/a.mp3");
}

TEST_F(ItemCommands, GroupCommandsMakeTheirKindOfGroup)
{
    struct Case {
        const char* entry;
        ItemType type;
        const char* treeParent; // empty: no node for this kind
    } cases[] = {
        {"mnuMusicGroup", ItemType::Playlist, "playlists"},
        {"mnuPhotoAlbumGroup", ItemType::PhotoAlbum, "photoalbums"},
        {"mnuPhotoMagazineGroup", ItemType::Magazine, ""},
        {"mnuVideoGroup", ItemType::VideoSeries, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::size_t groups = db().GetDBItemsByType(TypeCode(c.type)).size();
        ShowAndSelect("musicall", {"mu_a", "mu_b", "mu_c", "mu_d"});
        prompts_.clear();
        inputs_ = {std::nullopt, "  "};
        Run(c.entry);
        Run(c.entry);
        EXPECT_EQ(db().GetDBItemsByType(TypeCode(c.type)).size(), groups);
        ASSERT_EQ(prompts_.size(), 2u);
        EXPECT_EQ(prompts_[0].prompt, "What would you like to call your new group?");
        EXPECT_EQ(prompts_[0].title, "Name Group");
        EXPECT_EQ(prompts_[0].defaultText, "New Group");

        inputs_ = {"New Group"};
        Run(c.entry);
        const auto made = db().GetDBItemsByType(TypeCode(c.type));
        ASSERT_EQ(made.size(), groups + 1);
        const std::string id = ElementText(made.back().child("id"));
        EXPECT_EQ(Field(id, "name"), "New Group");
        EXPECT_EQ(Field(id, "noitems"), "4");
        EXPECT_EQ(Field(id, "size"), "1E+07");
        if (*c.treeParent) {
            const V children = ChildKeys(c.treeParent);
            EXPECT_NE(std::find(children.begin(), children.end(), id), children.end());
        } else {
            EXPECT_FALSE(Node(id));
        }
    }
}

// A control character typed into the name is not stored: the group's id still names
// the group, so its size counts the members.
TEST_F(ItemCommands, GroupNamedWithAControlCharacterIsFoundByItsId)
{
    ShowAndSelect("musicall", {"mu_a", "mu_b"});
    inputs_ = {std::string("Ho\x01liday")};
    Run("mnuMusicGroup");
    const auto made = db().GetDBItemsByType(TypeCode(ItemType::Playlist));
    ASSERT_EQ(made.size(), 2u);
    const std::string id = ElementText(made.back().child("id"));
    EXPECT_EQ(Field(id, "name"), "Holiday");
    EXPECT_EQ(Field(id, "size"), "3000000");
    EXPECT_EQ(db().GetDBItemMemIDs(id).size(), 2u);
    EXPECT_EQ(ChildKeys("playlists"), (V{"pl_p", id}));
}

TEST_F(ItemCommands, RemoveFromGroupTakesOnlyMembersOutOfTheGroupOnShow)
{
    ClickNode("playlists");
    DoubleClickCell(0, 0);
    ASSERT_EQ(SelectedNode(), "pl_p");
    ASSERT_EQ(Keys(), (V{"mu_a", "mu_b", "mu_c"}));
    SelectRows({Row("mu_a"), Row("mu_c")});
    Run("mnuRemFromGroup");
    EXPECT_TRUE(messages_.empty()); // nothing asked
    EXPECT_EQ(Keys(), (V{"mu_b"}));
    EXPECT_EQ(Field("pl_p", "noitems"), "1");

    // With the group's node selected but all music on show, a row that is no member is
    // left as it is.
    w_->FillList(5);
    SelectRows({Row("mu_b"), Row("mu_d")});
    Run("mnuRemFromGroup");
    EXPECT_EQ(Keys(), (V{"mu_a", "mu_c", "mu_d"}));
    // The last member went: the playlist and its node too; the songs stay.
    EXPECT_FALSE(db().GetDBItemNode("pl_p"));
    EXPECT_FALSE(Node("pl_p"));
    EXPECT_TRUE(db().GetDBItemNode("mu_b"));
}

TEST_F(ItemCommands, DeleteFileAsksAndDeletesOnlyRegularFiles)
{
    const fs::path one = MakeFile("one.mp3"), two = MakeFile("two.mp3"),
                   three = MakeFile("three.mp3");
    const std::string a = AddFileToDB(pf_.app, one.string());
    const std::string b = AddFileToDB(pf_.app, two.string());
    const std::string c = AddFileToDB(pf_.app, three.string());
    // An item whose file became a link, and one whose file became a folder.
    const fs::path target = MakeFile("target.mp3");
    const std::string link = AddFileToDB(pf_.app, MakeFile("link.mp3").string());
    fs::remove(pf_.dir.path() / "media/link.mp3");
    fs::create_symlink(target, pf_.dir.path() / "media/link.mp3");
    const std::string folder = AddFileToDB(pf_.app, MakeFile("folder.mp3").string());
    fs::remove(pf_.dir.path() / "media/folder.mp3");
    fs::create_directory(pf_.dir.path() / "media/folder.mp3");

    struct Case {
        const char* entry;
        std::string id;
        const char* question;
        bool fileGoes;
    } cases[] = {
        {"mnuRemoveDB", a, "This will remove the file(s) from the DB, are you sure?", false},
        {"mnuRemoveComp", b,
         "This will remove the file(s) from the DB and from your computer, are you sure?", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry);
        const fs::path file = db().GetDBItemElement(k.id, "path");
        ShowAndSelect("musicall", {k.id});
        messages_.clear();
        answers_ = {MsgAnswer::No};
        Run(k.entry);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0], k.question);
        EXPECT_EQ(titles_.back(), "Delete Group?");
        EXPECT_EQ(defaults_.back(), MsgAnswer::No);
        EXPECT_TRUE(db().GetDBItemNode(k.id));
        EXPECT_GE(Row(k.id), 0);

        answers_ = {MsgAnswer::Yes};
        Run(k.entry);
        ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
        EXPECT_FALSE(db().GetDBItemNode(k.id));
        EXPECT_LT(Row(k.id), 0);
        EXPECT_EQ(fs::exists(file), !k.fileGoes);
    }

    // From the computer: a regular file goes, a link or a folder on an item's path stays
    // (and the user is told).
    ShowAndSelect("musicall", {c, link, folder});
    messages_.clear();
    answers_ = {MsgAnswer::Yes};
    Run("mnuRemoveComp");
    ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
    EXPECT_FALSE(fs::exists(three));
    EXPECT_TRUE(fs::is_symlink(pf_.dir.path() / "media/link.mp3"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::is_directory(pf_.dir.path() / "media/folder.mp3"));
    EXPECT_EQ(messages_.size(), 3u); // the question, then one message per file left
    for (const std::string& id : {c, link, folder})
        EXPECT_FALSE(db().GetDBItemNode(id));
}

// The files of a deletion are deleted in a job on the library's queue, here held by a
// job that waits until the test lets it go: the items and rows go at once, the window's
// timers keep running, a progress window shows while the files wait, and once they are
// gone the window closes.
TEST_F(ItemCommands, DeletingFilesKeepsTheWindowLiveAndShowsItsProgress)
{
    V ids;
    std::vector<fs::path> files;
    for (int i = 0; i < 20; ++i) {
        files.push_back(MakeFile("song" + std::to_string(i) + ".mp3"));
        ids.push_back(AddFileToDB(pf_.app, files.back().string()));
    }
    ShowAndSelect("musicall", ids);
    std::promise<void> release;
    pf_.app.jobs.submit(JobRunner::kLibraryQueue,
                        [held = release.get_future().share()](JobContext&) { held.wait(); });
    auto deleting = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmDelete*>(w); d && d->isVisible())
                return d;
        return static_cast<frmDelete*>(nullptr);
    };
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);

    answers_ = {MsgAnswer::Yes};
    Run("mnuRemoveComp");
    for (const std::string& id : ids) {
        EXPECT_FALSE(db().GetDBItemNode(id));
        EXPECT_LT(Row(id), 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleting() != nullptr; }, 10000));
    EXPECT_EQ(deleting()->windowTitle(), "Deleting Files");
    EXPECT_EQ(deleting()->Label1()->text(), "Deleting:-");
    const int before = ticks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 5; }, 10000));
    EXPECT_TRUE(fs::exists(files.front()));

    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
    EXPECT_EQ(deleting(), nullptr);
    for (const fs::path& f : files)
        EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_EQ(messages_.size(), 1u); // the question only
}

// Many rows at once: rows from all over the list, then one block of them. Exactly the
// selected rows go, the others keep their order and their texts, and the playlist
// keeps only its members that stay.
TEST_F(ItemCommands, DeletingManyRowsTakesExactlyThose)
{
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(100 + i);
        const std::string id = "mu_n" + n, name = "Song " + n, path = "/m/" + n + ".mp3";
        const ItemField fields[] = {{"id", id}, {"type", "5"}, {"name", name}, {"path", path}};
        db().AppendDBItem(fields);
    }
    AddToGroup(pf_.app, {"mu_n100", "mu_n101", "mu_n139"}, "pl_p");
    ShowAndSelect("musicall", {});
    const V all = Keys();
    ASSERT_EQ(all.size(), 44u);
    // Every other row: more separate runs of rows than are removed one by one.
    V picked, kept;
    for (std::size_t i = 0; i < all.size(); ++i)
        (i % 2 ? picked : kept).push_back(all[i]);
    // Then a block of ten from the middle of what is left.
    const V block(kept.begin() + 5, kept.begin() + 15);
    V last(kept.begin(), kept.begin() + 5);
    last.insert(last.end(), kept.begin() + 15, kept.end());
    for (const auto& [select, left] : {std::pair{picked, kept}, std::pair{block, last}}) {
        ShowAndSelect("musicall", select);
        answers_ = {MsgAnswer::Yes};
        Run("mnuRemoveDB");
        EXPECT_EQ(Keys(), left);
        for (const std::string& id : select)
            EXPECT_FALSE(db().GetDBItemNode(id)) << id;
        for (int r = 0; r < model()->rowCount(); ++r)
            EXPECT_EQ(Cell(r, "path"), Field(model()->key(r), "path"));
    }
    V members;
    for (pugi::xml_node m : db().GetDBItemMemIDs("pl_p"))
        if (std::find(last.begin(), last.end(), ElementText(m)) != last.end())
            members.push_back(ElementText(m));
    EXPECT_EQ(members.size(), db().GetDBItemMemIDs("pl_p").size());
    EXPECT_EQ(Field("pl_p", "noitems"), std::to_string(members.size()));
}

TEST_F(ItemCommands, DeleteGroupDeletesTheFocusedGroupOnly)
{
    ClickNode("playlists");
    ASSERT_EQ(Keys(), (V{"pl_p"}));
    ClickCell(0, 0);
    answers_ = {MsgAnswer::No};
    Run("mnuDelGroup");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "This will remove the group from the DB, are you sure?");
    EXPECT_EQ(titles_[0], "Delete Group?");
    EXPECT_EQ(defaults_[0], MsgAnswer::No);
    EXPECT_TRUE(db().GetDBItemNode("pl_p"));

    answers_ = {MsgAnswer::Yes};
    Run("mnuDelGroup");
    EXPECT_FALSE(db().GetDBItemNode("pl_p"));
    EXPECT_TRUE(Keys().empty());
    EXPECT_FALSE(Node("pl_p"));
    for (const char* id : {"mu_a", "mu_b", "mu_c"})
        EXPECT_TRUE(db().GetDBItemNode(id));

    // A focused row that is no group: nothing is deleted.
    ClickNode("musicall");
    ClickCell(Row("mu_a"), 0);
    answers_ = {MsgAnswer::Yes};
    Run("mnuDelGroup");
    EXPECT_TRUE(db().GetDBItemNode("mu_a"));
    EXPECT_GE(Row("mu_a"), 0);
}

} // namespace
} // namespace korvi
