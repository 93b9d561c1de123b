#include "readers/rar_info.h"
#include "support/program_folder.h"
#include "support/rar_builders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace korvi {
namespace {

using namespace test;

RarInfo Read(const Bytes& bytes)
{
    platform::MemorySource src{platform::ByteView(bytes)};
    return ReadRarInfo(src);
}

TEST(RarInfo, StoredCommentsAndEncryption)
{
    struct Case {
        const char* what;
        Bytes archive;
        int version;
        bool fileEncrypted, headersEncrypted;
        std::optional<std::string> comment;
    } cases[] = {
        {"rar4 comment",
         Cat({rar4::Marker(), rar4::Main(), rar4::Entry(0x7A, "CMT", B("Hello\r\nthere")),
              rar4::Entry(0x74, "a.mp3", B("data")), rar4::End()}),
         4, false, false, "Hello\r\nthere"},
        {"rar4 Latin-1 comment, text up to a NUL",
         Cat({rar4::Marker(), rar4::Main(),
              rar4::Entry(0x7A, "CMT", B(std::string_view("caf\xE9\0junk", 9))), rar4::End()}),
         4, false, false, "caf\xC3\xA9"},
        {"rar4 encrypted entry after a plain one",
         Cat({rar4::Marker(), rar4::Main(), rar4::Entry(0x74, "a.mp3", B("x")),
              rar4::Entry(0x74, "b.mp3", B("y"), 0x0004), rar4::End()}),
         4, true, false, std::nullopt},
        {"rar4 encrypted headers", Cat({rar4::Marker(), rar4::Main(0x0080), Zeros(40)}), 4, false,
         true, std::nullopt},
        {"rar4 compressed comment",
         Cat({rar4::Marker(), rar4::Main(), rar4::Entry(0x7A, "CMT", B("zz"), 0, 0x33)}), 4, false,
         false, std::nullopt},
        {"rar4 old comment inside the main header",
         Cat({rar4::Marker(),
              rar4::Main(0x0002, Cat({rar4::Block(0x75, 0, {2, 0, 15, 0x30, 0, 0}), B("hi")})),
              rar4::End()}),
         4, false, false, "hi"},
        {"rar5 comment",
         Cat({rar5::Marker(), rar5::Main(), rar5::Entry(3, "CMT", B("Five")),
              rar5::Entry(2, "a.mp3", B("data")), rar5::End()}),
         5, false, false, "Five"},
        {"rar5 encrypted entry",
         Cat({rar5::Marker(), rar5::Main(),
              rar5::Entry(2, "a.mp3", B("data"), rar5::EncryptionRecord()), rar5::End()}),
         5, true, false, std::nullopt},
        {"rar5 encrypted headers", Cat({rar5::Marker(), rar5::Encryption(), Zeros(30)}), 5, false,
         true, std::nullopt},
        {"rar5 compressed comment",
         Cat({rar5::Marker(), rar5::Main(), rar5::Entry(3, "CMT", B("zz"), {}, 3)}), 5, false,
         false, std::nullopt},
        {"not rar", B("PK\3\4 something else"), 0, false, false, std::nullopt},
        {"empty", {}, 0, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const RarInfo info = Read(c.archive);
        EXPECT_EQ(info.version, c.version) << c.what;
        EXPECT_EQ(info.fileEncrypted, c.fileEncrypted) << c.what;
        EXPECT_EQ(info.headersEncrypted, c.headersEncrypted) << c.what;
        EXPECT_EQ(info.comment, c.comment) << c.what;
    }
    EXPECT_TRUE(Read(cases[4].archive).hasComment); // seen, though not readable

    // Parts of a volume set, by the archive's flag or an entry's.
    EXPECT_TRUE(Read(Cat({rar4::Marker(), rar4::Main(0x0001), rar4::End()})).multiVolume);
    EXPECT_TRUE(Read(Cat({rar4::Marker(), rar4::Main(), rar4::Entry(0x74, "a", B("x"), 0x0002)}))
                    .multiVolume);
    EXPECT_TRUE(
        Read(Cat({rar5::Marker(), rar5::Block(Cat({rar5::Vint(1), rar5::Vint(0), rar5::Vint(1)}))}))
            .multiVolume);
    EXPECT_FALSE(Read(cases[6].archive).multiVolume);
}

TEST(RarInfo, CutShortOrLyingSizesStopTheWalk)
{
    const Bytes whole = Cat({rar4::Marker(), rar4::Main(), rar4::Entry(0x74, "a.mp3", Zeros(50)),
                             rar4::Entry(0x7A, "CMT", B("late comment")), rar4::End()});
    // Every cut: no crash, and the comment only when its bytes are all there.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        const RarInfo info = Read(Bytes(whole.begin(), whole.begin() + n));
        if (info.comment) {
            EXPECT_EQ(*info.comment, "late comment") << n;
        }
    }
    // A packed size that points far past the end.
    Bytes lying = whole;
    const std::size_t packAt = 7 + 13 + 7;
    for (int i = 0; i < 4; ++i)
        lying[packAt + i] = 0xFF;
    EXPECT_EQ(Read(lying).comment, std::nullopt);
    // The comment longer than the cap is cut to it.
    const Bytes big = Cat(
        {rar4::Marker(), rar4::Main(), rar4::Entry(0x7A, "CMT", Bytes(kMaxRarComment + 100, 'c'))});
    EXPECT_EQ(Read(big).comment->size(), kMaxRarComment);
}

// Archives whose comment is packed with the LZ method of their format (written by
// tests/data/make_rar_comment_fixtures.py): the comment comes out of the archive library.
TEST(RarInfo, PackedCommentsAreUnpacked)
{
    const std::string expected = "Korvi test archive\r\n"
                                 "A comment packed with the archive's own LZ method, read back "
                                 "through the archive library.\r\n"
                                 "Line three: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    const std::filesystem::path data = KORVI_TEST_DATA_DIR;
    for (const char* name : {"rar4_packed_comment.rar", "rar5_packed_comment.rar"}) {
        const Bytes archive = B(ReadWholeFile(data / name));
        ASSERT_FALSE(archive.empty()) << name;
        const RarInfo info = Read(archive);
        EXPECT_TRUE(info.hasComment) << name;
        EXPECT_EQ(info.comment, expected) << name;

        // One changed byte in the packed text: the library's CRC check refuses it.
        const std::string packedStart = "Korvi"; // not in the packed bytes
        ASSERT_EQ(ReadWholeFile(data / name).find(packedStart), std::string::npos) << name;
        const std::size_t cmt = ReadWholeFile(data / name).find("CMT");
        ASSERT_NE(cmt, std::string::npos) << name;
        Bytes damaged = archive;
        damaged[cmt + 3 + 40] ^= 0x10;
        const RarInfo bad = Read(damaged);
        EXPECT_TRUE(bad.hasComment) << name;
        EXPECT_EQ(bad.comment, std::nullopt) << name;

        // A header that asks for the largest dictionary: the text still comes out (the
        // archive built for the library asks for no more window than the text needs).
        if (std::string_view(name).starts_with("rar5")) {
            Bytes huge = archive;
            const std::size_t info = cmt - 4; // compression information, host, name size
            ASSERT_EQ(huge[info], 0x80);
            ASSERT_EQ(huge[info + 1], 0x03);
            huge[info + 1] = 0x7B; // method 3 as before, dictionary bits 15
            EXPECT_EQ(Read(huge).comment, expected);
        }

        // Cut inside the packed text: nothing is unpacked from a part.
        EXPECT_EQ(Read(Bytes(archive.begin(), archive.begin() + cmt + 3 + 20)).comment,
                  std::nullopt)
            << name;
    }
}

// An extra record whose size carries the walk past the end of the header and, wrapping,
// back to where it started. Read on a thread, so that a walk that never ends fails
// here instead of hanging the run.
TEST(RarInfo, AnExtraRecordSizeThatWrapsEndsTheWalk)
{
    const std::string file = ReadWholeFile(std::filesystem::path(KORVI_TEST_DATA_DIR) /
                                           "rar5-extra-record-size-wraps.bin");
    ASSERT_FALSE(file.empty());
    const Bytes bytes(file.begin(), file.end());
    auto done = std::make_shared<std::promise<RarInfo>>();
    std::future<RarInfo> info = done->get_future();
    std::thread([bytes, done] { done->set_value(Read(bytes)); }).detach();
    if (info.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "ReadRarInfo did not return: its walk loops\n");
        std::_Exit(1);
    }
    const RarInfo read = info.get();
    EXPECT_EQ(read.version, 5);
    EXPECT_FALSE(read.fileEncrypted);
}

TEST(RarInfo, Fixtures)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "no fixtures folder";
    const auto dir = FixturesDir() / "archives";
    RarInfo plain = ReadRarInfo(dir / "test_read_format_rar.rar");
    EXPECT_EQ(plain.version, 4);
    EXPECT_FALSE(plain.fileEncrypted);
    EXPECT_FALSE(plain.hasComment);
    EXPECT_TRUE(ReadRarInfo(dir / "test_read_format_rar4_encrypted.rar").fileEncrypted);
    RarInfo five = ReadRarInfo(dir / "test_read_format_rar5_multiple_files.rar");
    EXPECT_EQ(five.version, 5);
    EXPECT_FALSE(five.fileEncrypted);
    EXPECT_EQ(ReadRarInfo(dir / "CrappyBird.zip").version, 0);
}

} // namespace
} // namespace korvi
