// Writes the seed corpus of the fuzz harnesses from the test builders:
//   fuzz_make_corpus <fuzz/corpus folder>
// Each seed is small and shows one structure the reader must walk.

#include "support/format_builders.h"
#include "support/picture_builders.h"
#include "support/rar_builders.h"

#include <cstdio>

using namespace korvi::test;
namespace fs = std::filesystem;

namespace {

// Writes one seed to root/harness/name, creating the folder. An existing file is overwritten, and
// a failed write is not reported.
void Seed(const fs::path& root, const char* harness, const char* name, const Bytes& bytes)
{
    fs::create_directories(root / harness);
    std::ofstream(root / harness / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Puts a zero after every 0xFF byte, so {0x41, 0xFF} becomes {0x41, 0xFF, 0x00}; the v23-unsync
// body goes through it before being stored raw.
Bytes Unsynchronised(const Bytes& body)
{
    Bytes out;
    for (std::uint8_t b : body) {
        out.push_back(b);
        if (b == 0xFF)
            out.push_back(0);
    }
    return out;
}

// Seeds shared by id3_read and id3_write, each made of one or more tags next to the same 64 bytes
// of audio.
std::vector<std::pair<const char*, Bytes>> ID3Seeds()
{
    const Bytes audio = Audio(64);
    const Bytes v1 = ID3v1({"Title", "Artist", "Album", "1999", "Comment", 3, 17});
    // A text-frame body with encoding byte 1, the byte-order mark 0xFF 0xFE, the UTF-16 units and
    // a two-byte terminator.
    const Bytes utf16 = Cat({{1, 0xFF, 0xFE}, Utf16Units("Ti\xE9", false), {0, 0}});
    const Bytes picture = Cat({{0}, B("image/png"), {0, 3}, B("d"), {0}, Audio(40)});
    // v23-fields repeats COMM, once with a description; v22-frames uses three-letter ids;
    // v24-flags puts a second tag after the first; v24-footer-appended puts a footed tag between
    // the audio and a v1 tag.
    return {
        {"v23-fields", Cat({ID3v2Builder(3)
                                .text("TPE1", "Artist")
                                .text("TALB", "Album")
                                .frame("TIT2", utf16)
                                .text("TYER", "1999")
                                .text("TCON", "(17)Rock")
                                .frame("COMM", CommData("Comment"))
                                .frame("COMM", CommData("x", "iTunNORM"))
                                .text("TRCK", "3/11")
                                .frame("WXXX", Cat({{0}, B("d"), {0}, B("http://u")}))
                                .frame("APIC", picture)
                                .frame("TXXX", Cat({{0}, B("k"), {0}, B("v")}))
                                .padding(16)
                                .build(),
                            audio})},
        {"v22-frames", Cat({ID3v2Builder(2)
                                .text("TT2", "Title")
                                .text("TP1", "Artist")
                                .frame("COM", CommData("c"))
                                .frame("PIC", Cat({{0}, B("JPG"), {3}, B("d"), {0}, Audio(20)}))
                                .frame("LNK", Cat({B("TT2"), B("http://l"), {0}}))
                                .text("TCP", "1")
                                .text("CRM", "x")
                                .padding(8)
                                .build(),
                            audio})},
        {"v24-flags",
         Cat({ID3v2Builder(4)
                  .flags(0x40)
                  .raw({0, 0, 0, 6, 1, 0x40})
                  .frame("TIT2", Cat({{7}, {0, 0, 0, 3}, {3}, B("\xFF"), {0}, B("b")}), 0x43)
                  .text("TDRC", "2004-05-06", 3)
                  .text("TDOR", "1970", 3)
                  .frame("TSOP", {2, 0, 'A', 0, 'B'})
                  .frame("TENC", {})
                  .frame("TPE1", TextData(std::string(200, 'a')), 0, true)
                  .frame("SEEK", {0, 0, 0, 0})
                  .build(),
              ID3v2Builder(4).text("TALB", "Second").build(), audio})},
        {"v23-unsync", Cat({ID3v2Builder(3)
                                .flags(0x80)
                                .raw(Unsynchronised(
                                    ID3v2Builder(3).text("TIT2", "a\xFF").text("TPE1", "b").body()))
                                .build(),
                            audio})},
        {"v24-footer-appended",
         Cat({audio, ID3v2Builder(4).text("TIT2", "End").footer().build(), v1})},
        {"v1-only", Cat({audio, v1})},
        {"v23-ext-header", Cat({ID3v2Builder(3)
                                    .flags(0x40)
                                    .raw({0, 0, 0, 6, 0, 0, 0, 0, 0, 0})
                                    .text("TIT2", "x")
                                    .build(),
                                audio})},
    };
}

} // namespace

// Exits with 2 unless exactly one argument, the corpus root, is given; otherwise returns 0 even if
// a seed failed to write.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus <corpus folder>\n");
        return 2;
    }
    const fs::path root = argv[1];

    for (const auto& [name, bytes] : ID3Seeds()) {
        Seed(root, "id3_read", name, bytes);
        Seed(root, "id3_write", name, bytes);
    }
    // id3_write alone gets an input with no tag, where it must refuse and leave the file
    // unchanged.
    Seed(root, "id3_write", "no-tag", Audio(100));

    // Its last entry is given as key, raw value and an explicit third field instead of through
    // SFOText; the block is reused in the no-pictures PBP.
    const Bytes sfo = BuildSFO({SFOText("CATEGORY", "MS"),
                                SFOText("TITLE", "Game \xE3\x83\x9F"),
                                SFOText("SAVEDATA_TITLE", "Save"),
                                SFOText("SAVEDATA_DETAIL", "\n"),
                                SFOText("SAVEDATA_DIRECTORY", "ULUS10450STORE.000"),
                                {"PARENTAL_LEVEL", {9, 0, 0, 0}, 0x0404}});
    Seed(root, "sfo", "save", sfo);
    // The title goes in as raw bytes with trailing blanks, not through SFOText.
    Seed(root, "sfo", "homebrew",
         BuildSFO({SFOText("BOOTABLE", "\x01"), {"TITLE", B("Pi Calc     ")}}));

    // The pictures carry the PNG signature and then filler; the pbp harness checks that the exact
    // section is copied, not that it decodes.
    Seed(root, "pbp", "icon-and-background",
         BuildPBP({.paramSfo = BuildSFO({SFOText("TITLE", "Homebrew")}),
                   .icon0 = Cat({B("\x89PNG"), Audio(30)}),
                   .pic1 = Cat({B("\x89PNG"), Audio(40)}),
                   .dataPsp = Audio(20)}));
    Seed(root, "pbp", "no-pictures", BuildPBP({.paramSfo = sfo, .dataPsp = Audio(20)}));

    Seed(root, "mp4_title", "clip", Cat({Audio(100), MP4TitleEntry("Clip"), Zeros(40)}));
    Seed(root, "mp4_title", "two-entries",
         Cat({MP4TitleEntry("First"), Audio(50), MP4TitleEntry("Second")}));
    // Built by hand from the marker constants, with a second end marker after further bytes.
    Seed(root, "mp4_title", "odd-end",
         Cat({kMP4TitleMarker,
              {0, 'A', 0x41},
              kMP4EndMarker,
              {0},
              {0, 0, 0, 1, 0, 2},
              kMP4EndMarker}));

    // One seed per picture format, with variants named for the layout they carry: EXIF and a
    // progressive frame, an OS/2 header, both TIFF byte orders.
    Seed(root, "picture_size", "png", Png(3, 2));
    Seed(root, "picture_size", "gif-extensions",
         Gif(30, 20, {.colourTableBits = 2, .extensions = true}));
    Seed(root, "picture_size", "jpeg-exif-progressive", Jpeg(64, 48, 0xC2, 300));
    Seed(root, "picture_size", "bmp", Bmp(40, 3, -2));
    Seed(root, "picture_size", "bmp-os2", Bmp(12, 3, 2));
    Seed(root, "picture_size", "tiff-le", Tiff(false, 3, 2));
    Seed(root, "picture_size", "tiff-be-long", Tiff(true, 3, 2, 4, 16));

    // RAR4 and RAR5 seeds cover comment entries, an old comment inside the main header, flagged
    // and encrypted file entries, and encrypted headers.
    Seed(root, "rar_info", "rar4-comment-files",
         Cat({rar4::Marker(), rar4::Main(), rar4::Entry(0x7A, "CMT", B("Comment")),
              rar4::Entry(0x74, "a.mp3", Audio(20)), rar4::Entry(0x74, "b.mp3", Audio(9), 0x0104),
              rar4::End()}));
    Seed(root, "rar_info", "rar4-old-comment-volume",
         Cat({rar4::Marker(),
              rar4::Main(0x0003, Cat({rar4::Block(0x75, 0, {2, 0, 15, 0x30, 0, 0}), B("hi")})),
              rar4::Entry(0x74, "a.mp3", Audio(5), 0x0002)}));
    Seed(root, "rar_info", "rar5-comment-encrypted",
         Cat({rar5::Marker(), rar5::Main(), rar5::Entry(3, "CMT", B("Five")),
              rar5::Entry(2, "a.mp3", Audio(20), rar5::EncryptionRecord()), rar5::End()}));
    Seed(root, "rar_info", "rar5-encrypted-headers",
         Cat({rar5::Marker(), rar5::Encryption(), Audio(30)}));
    return 0;
}
