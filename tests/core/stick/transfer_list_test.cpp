#include "core/stick/capacity_bar.h"
#include "core/stick/transfer_list.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

std::string Item(const std::string& id, int type, const std::string& name, const std::string& size,
                 const std::string& more = {})
{
    return "<dbitem><id>" + id + "</id><type>" + std::to_string(type) + "</type><name>" + name +
           "</name><size>" + size + "</size>" + more + "</dbitem>";
}

std::string Library()
{
    std::string db = test::ShippedDatabase();
    db.insert(
        db.rfind("</file>"),
        Item("mu_song", 5, "Song", "1000000", "<artist>Band</artist><path>/music/song.mp3</path>") +
            Item("ph_pic", 0, "Picture", "1", "<path>/photos/pic.jpg</path>") +
            Item("pa_album", 2, "Holiday", "1.234568E+08", "<noitems>0</noitems>") +
            Item("vd_odd", 3, "Odd", "lots", "<path>/videos/odd.mp4</path>") +
            Item("hb_big", 9, "Big", "5000000000000", "<path>/games/big</path>"));
    return db;
}

class TransferListTest : public ::testing::Test {
protected:
    void SetUp() override { pf.load(); }
    const Database& db() { return pf.app.gDBDoc; }

    // Adds as the window does: the row, or the refusal when it names something.
    bool add(const std::string& id, std::optional<std::uint64_t> freeBytes)
    {
        TransferError refusal;
        std::optional<TransferRow> row = list.rowFor(db(), id, freeBytes, refusal);
        if (row)
            list.append(std::move(*row));
        else if (!refusal.Path.empty())
            refused.push_back(refusal);
        return row.has_value();
    }

    test::ProgramFolder pf{Library()};
    TransferList list;
    TransferErrors refused;
};

TEST_F(TransferListTest, RowsKeepTheirOrderTextAndSizes)
{
    // No stick: nothing is tested against free space, not even a huge item.
    for (const char* id : {"hb_big", "mu_song", "ph_pic", "pa_album"})
        EXPECT_TRUE(add(id, std::nullopt)) << id;
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.rows()[1].text, "Song - Band");
    EXPECT_EQ(list.rows()[2].text, "Picture");
    // A photo album has a picture of its own and a size in exponent form.
    EXPECT_EQ(list.rows()[3].type, 2);
    EXPECT_EQ(list.rows()[3].bytes, 123456800u);
    EXPECT_EQ(list.FormSyncList(),
              (std::vector<std::string>{"hb_big", "mu_song", "ph_pic", "pa_album"}));
    // Past 32 bits and past single precision: 5 000 000 000 000 + 1 000 000 + 1 + 123 456 800.
    EXPECT_EQ(list.GetSizeOfSyncList(), 5000124456801u);

    list.removeRange(1, 2);
    EXPECT_EQ(list.FormSyncList(), (std::vector<std::string>{"hb_big", "pa_album"}));
    EXPECT_EQ(list.GetSizeOfSyncList(), 5000123456800u);
    EXPECT_FALSE(list.contains("mu_song"));
    list.clear();
    EXPECT_EQ(list.FormSyncList(), std::vector<std::string>{std::string()});
    EXPECT_EQ(list.GetSizeOfSyncList(), 0u);
}

TEST_F(TransferListTest, FreeSpaceIsFilledExactlyAndNoFurther)
{
    // 1 000 000 bytes free: the 1 000 000-byte song fills it; one more byte is refused
    // under "no space" with the item's name.
    EXPECT_TRUE(add("mu_song", 1000000u));
    EXPECT_FALSE(add("ph_pic", 1000000u));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Reason, TransferErrorReason::NoSpace);
    EXPECT_EQ(refused[0].Path, "Picture");
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(TransferListTest, RefusalsUnderAlreadyInTheList)
{
    ASSERT_TRUE(add("mu_song", std::nullopt));
    ASSERT_TRUE(add("pa_album", std::nullopt));
    // Already listed (also when the stick would be too full for it again), a size that
    // is no number, an id without a type the list can picture.
    EXPECT_FALSE(add("mu_song", 10u));
    EXPECT_FALSE(add("pa_album", std::nullopt));
    EXPECT_FALSE(add("vd_odd", std::nullopt));
    EXPECT_FALSE(add("x", std::nullopt));
    const TransferErrors expected = {{"/music/song.mp3", TransferErrorReason::AlreadyInList},
                                     {"Holiday", TransferErrorReason::AlreadyInList},
                                     {"/videos/odd.mp4", TransferErrorReason::AlreadyInList}};
    ASSERT_EQ(refused.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(refused[i].Path, expected[i].Path);
        EXPECT_EQ(refused[i].Reason, expected[i].Reason);
    }
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(TransferListTakesType(6));
    EXPECT_FALSE(TransferListTakesType(-1));
}

TEST(StoredSize, WholeBytesOrNothing)
{
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {"2048", 2048u},        {"1.234568E+08", 123456800u}, {"", std::nullopt},
        {"12ab", std::nullopt}, {"-1", std::nullopt},         {"1E+300", std::nullopt},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(StoredSizeBytes(text), bytes) << text;
}

TEST(CapacityBarFigures, WorkedExampleOfAGigabyteStick)
{
    // 1 000 000 000 bytes, 400 000 000 free, bar 6195 wide from 120.
    std::optional<CapacityBar> bar = ComputeCapacityBar(400000000, 1000000000, 0, 120, 6195, ".");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->labEmpty, "40% Free");
    EXPECT_EQ(bar->labFull, "60% Used");
    EXPECT_EQ(bar->labFullSpace, "600 Mb");
    EXPECT_EQ(bar->labEmptySpace, "400 Mb");
    EXPECT_EQ(bar->emptyLeft, 3717);
    EXPECT_EQ(bar->emptyWidth, 2478);
    EXPECT_EQ(bar->fullLeft, 120);
    EXPECT_EQ(bar->fullWidth, 3597);
    EXPECT_FALSE(bar->projectVisible);
    EXPECT_EQ(bar->projectWidth, 0);

    // 100 000 000 bytes listed: yellow from where green starts.
    bar = ComputeCapacityBar(400000000, 1000000000, 100000000, 120, 6195, ".");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->projectVisible);
    EXPECT_EQ(bar->projectLeft, 3717);
    EXPECT_EQ(bar->projectWidth, 619.5);
}

TEST(CapacityBarFigures, TextsAndClamps)
{
    // 45.5 % free with a comma locale; the used megabytes to two decimals.
    std::optional<CapacityBar> bar = ComputeCapacityBar(455000000, 1000000000, 0, 120, 6195, ",");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->labEmpty, "45,5% Free");
    EXPECT_EQ(bar->labFull, "54,5% Used");
    bar = ComputeCapacityBar(1234567, 3000000, 0, 120, 6195, ".");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->labFullSpace, "1.77 Mb");
    EXPECT_EQ(bar->labEmptySpace, "1.23 Mb");

    // All free: the green part fills the bar from its start, the red part has no width.
    bar = ComputeCapacityBar(1000, 1000, 0, 120, 6195, ".");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->labEmpty, "100% Free");
    EXPECT_EQ(bar->labFull, "0% Used");
    EXPECT_EQ(bar->emptyLeft, 120);
    EXPECT_EQ(bar->emptyWidth, 6075);
    EXPECT_EQ(bar->fullWidth, 0);

    // Full, with more listed than is free: no part passes the bar's end.
    bar = ComputeCapacityBar(0, 1040000, 5000, 120, 6195, ".");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->fullWidth, 6075);
    EXPECT_EQ(bar->emptyWidth, 0);
    EXPECT_EQ(bar->projectWidth, 0);
    EXPECT_EQ(bar->labEmptySpace, "0 Mb"); // 1.0 total less 1.04 used, not below zero
    bar = ComputeCapacityBar(100, 1000, 500, 120, 6195, ".");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->projectLeft + bar->projectWidth, 6195);

    EXPECT_FALSE(ComputeCapacityBar(0, 0, 0, 120, 6195, "."));
}

} // namespace
} // namespace korvi
