// The INI routines that stand in for the private-profile functions.

#include "platform/ini.h"
#include "platform/work_names.h"

#include "support/fat_stick.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvi::platform {
namespace {

using test::TempDir;

// Builds `n` copies of `s` one after another, and returns an empty string when `n` is zero or less
// because the loop then never runs. The tables use it to make values longer than the 254-character
// cut.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// One row of the lookup table. `what` labels a failure. `expected` is `nullopt` when the lookup
// must find nothing, which keeps "found but empty" apart from "not found".
struct FindCase {
    const char* what;
    std::string text;
    std::string section;
    std::string key;
    std::optional<std::string> expected;
};

TEST(Ini, FindValueTable)
{
    // 30 copies of ten one-byte characters gives 300 bytes and 300 characters, so a cut at 254
    // characters is also the first 254 bytes.
    const std::string big = Repeat("abcdefghij", 30);
    // Each character here is two bytes, so there are 600 bytes in all. A cut at 254 characters
    // keeps 2 × 254 = 508 bytes, and that is why the expected value takes 508 bytes rather than
    // 254.
    const std::string bigUtf8 = Repeat("\xC3\xA9", 300); // 300 x "é"
    // Taken together, the rows fix the lookup rules. Section and key match in any case and without
    // their edge blanks. The value is everything after the first '=', trimmed, with one matching
    // pair of quotes removed. The first matching key in the first section of that name wins.
    // Comment lines and lines without '=' are never keys. The value is then cut to 254 characters.
    const FindCase cases[] = {
        {"CRLF lines", "[Data]\r\nPSPName=My PSP\r\nFW=5.00\r\n", "Data", "PSPName", "My PSP"},
        {"LF lines", "[Data]\nPSPName=My PSP\nFW=5.00\n", "Data", "FW", "5.00"},
        {"CR lines", "[Data]\rPSPName=My PSP\rFW=5.00\r", "Data", "FW", "5.00"},
        {"CR lines, key of a later section", "[Data]\rFW=1\r[video]\rA=2", "video", "A", "2"},
        {"CR lines, no key of another section", "[Data]\rFW=1\r[video]\r", "video", "FW",
         std::nullopt},
        {"mixed line ends", "[A]\r\nx=1\r[B]\ny=2\r\n", "B", "y", "2"},
        {"section and key in any case", "[Data]\r\nPSPName=x\r\n", "data", "pspname", "x"},
        {"upper-case file, lower-case question", "[DATA]\r\nPSPNAME=x\r\n", "data", "pspname", "x"},
        {"blanks around names and value", "  [ Data ]  \n\t PSPName \t=   x  y  \n", "Data",
         "PSPName", "x  y"},
        {"blanks around the names asked for", "[Data]\nFW=1\n", " Data ", " FW ", "1"},
        {"value after the first =", "[v]\nk=a=b\n", "v", "k", "a=b"},
        {"double quotes removed", "[v]\nk=\"  quoted  \"\n", "v", "k", "  quoted  "},
        {"single quotes removed", "[v]\nk='a'\n", "v", "k", "a"},
        {"one pair only", "[v]\nk=\"\"a\"\"\n", "v", "k", "\"a\""},
        {"unmatched quotes kept", "[v]\nk=\"a'\n", "v", "k", "\"a'"},
        {"a lone quote kept", "[v]\nk=\"\n", "v", "k", "\""},
        {"empty quotes", "[v]\nk=\"\"\n", "v", "k", ""},
        {"empty value", "[v]\nk=\n", "v", "k", ""},
        {"first key wins", "[v]\nk=1\nK=2\n", "v", "k", "1"},
        {"first section wins", "[A]\nx=1\n[a]\nx=2\n", "a", "x", "1"},
        {"later section of the name ignored", "[A]\nx=1\n[a]\ny=3\n", "A", "y", std::nullopt},
        {"missing section", "[Data]\nFW=1\n", "video", "FW", std::nullopt},
        {"missing key", "[Data]\nFW=1\n", "Data", "PSPName", std::nullopt},
        {"key of another section", "[Data]\nFW=1\n[video]\nA=1\n", "video", "FW", std::nullopt},
        {"key before any section", "FW=1\n[Data]\n", "Data", "FW", std::nullopt},
        {"comment is no key", "[Data]\n;FW=1\n", "Data", ";FW", std::nullopt},
        {"comment skipped", "[Data]\n  ; FW=1\nFW=2\n", "Data", "FW", "2"},
        {"line without = is no key", "[D]\nk\nk=2\n", "D", "k", "2"},
        {"text after ] ignored", "[Data] ; the device\nFW=1\n", "Data", "FW", "1"},
        {"no line break at the end", "[Data]\r\nFW=6.60", "Data", "FW", "6.60"},
        {"byte order mark", "\xEF\xBB\xBF[Data]\r\nFW=1\r\n", "Data", "FW", "1"},
        {"empty text", "", "Data", "FW", std::nullopt},
        {"empty key asked", "[Data]\n=1\n", "Data", "", std::nullopt},
        {"300 characters cut to 254", "[v]\nk=" + big + "\n", "v", "k", big.substr(0, 254)},
        {"cut counts characters, not bytes", "[v]\nk=" + bigUtf8 + "\n", "v", "k",
         bigUtf8.substr(0, 508)},
        {"cut after unquoting", "[v]\nk=\"" + big + "\"\n", "v", "k", big.substr(0, 254)},
    };
    for (const FindCase& c : cases) {
        // Names the row in any failure message, so a failing case can be found among the many in
        // the loop.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IniFindValue(c.text, c.section, c.key), c.expected);
    }
}

// `expected` is the whole text after the change, or `nullopt` when the names are refused and
// nothing may be written.
struct SetCase {
    const char* what;
    std::string text;
    std::string section;
    std::string key;
    std::string value;
    std::optional<std::string> expected;
};

TEST(Ini, SetValueTable)
{
    const std::string big = Repeat("0123456789", 30);
    // Mixes CR LF and LF lines, comments, blank lines and a value with trailing blanks. The cases
    // can then show that only the replaced or added line changes, and that this line always ends
    // in CR LF whatever the file uses.
    const std::string dataFile = "; written by hand\r\n"
                                 "[Data]\r\n"
                                 "PSPName=Old\r\n"
                                 "FW=5.00\r\n"
                                 "\r\n"
                                 "[video]\r\n"
                                 "M4V10001=Film  \n"
                                 "; a note\n"
                                 "\n";
    // The expected texts fix these rules. A replaced line keeps the key's spelling and the blanks
    // before '='. A missing key goes after the last non-blank line of its section, comments
    // included, so blank lines closing the section stay after it. A missing section goes at the
    // end, after a blank line unless the file is empty or already ends in one. CR and LF in names
    // and values become blanks. A value with edge blanks, or one already wrapped in quotes, gets
    // one more pair of quotes, so that reading strips that pair and returns the value unchanged.
    const SetCase cases[] = {
        {"replaced in place, every other line kept", dataFile, "data", "pspname", "New",
         "; written by hand\r\n[Data]\r\nPSPName=New\r\nFW=5.00\r\n\r\n[video]\r\n"
         "M4V10001=Film  \n; a note\n\n"},
        {"replaced in the second section", dataFile, "VIDEO", "m4v10001", "Other",
         "; written by hand\r\n[Data]\r\nPSPName=Old\r\nFW=5.00\r\n\r\n[video]\r\n"
         "M4V10001=Other\r\n; a note\n\n"},
        {"key keeps its spelling and blanks", "[Data]\n  PSPName = Old\n", "Data", "pspname", "New",
         "[Data]\n  PSPName =New\r\n"},
        {"missing key after the last line of its section", dataFile, "Data", "Extra", "1",
         "; written by hand\r\n[Data]\r\nPSPName=Old\r\nFW=5.00\r\nExtra=1\r\n\r\n"
         "[video]\r\nM4V10001=Film  \n; a note\n\n"},
        {"missing key into the last section", dataFile, "video", "M4V10002", "Two",
         "; written by hand\r\n[Data]\r\nPSPName=Old\r\nFW=5.00\r\n\r\n[video]\r\n"
         "M4V10001=Film  \n; a note\nM4V10002=Two\r\n\n"},
        {"missing section at the end", "[Data]\r\nFW=1\r\n", "video", "M4V10001", "Film",
         "[Data]\r\nFW=1\r\n\r\n[video]\r\nM4V10001=Film\r\n"},
        {"missing section after a blank line", "[Data]\r\nFW=1\r\n\r\n", "video", "A", "B",
         "[Data]\r\nFW=1\r\n\r\n[video]\r\nA=B\r\n"},
        {"empty file", "", "Data", "PSPName", "My PSP", "[Data]\r\nPSPName=My PSP\r\n"},
        {"last line without a break, key", "[Data]\r\nFW=1", "Data", "PSPName", "X",
         "[Data]\r\nFW=1\r\nPSPName=X\r\n"},
        {"last line without a break, section", "[Data]\r\nFW=1", "video", "k", "v",
         "[Data]\r\nFW=1\r\n\r\n[video]\r\nk=v\r\n"},
        {"header alone without a break", "[Data]", "Data", "k", "v", "[Data]\r\nk=v\r\n"},
        {"LF file: the new line has CR LF", "[Data]\nFW=1\n", "Data", "PSPName", "X",
         "[Data]\nFW=1\nPSPName=X\r\n"},
        {"replacing the last line without a break", "[Data]\r\nFW=1", "Data", "FW", "2",
         "[Data]\r\nFW=2\r\n"},
        {"CR file: replaced in place", "[Data]\rFW=1\rX=2\r", "Data", "FW", "2",
         "[Data]\rFW=2\r\nX=2\r"},
        {"CR file: added to its section", "[Data]\rFW=1\r[v]\r", "Data", "k", "v",
         "[Data]\rFW=1\rk=v\r\n[v]\r"},
        {"byte order mark kept", "\xEF\xBB\xBF[Data]\r\n", "Data", "k", "v",
         "\xEF\xBB\xBF[Data]\r\nk=v\r\n"},
        {"blank lines closing a section stay after it", "[Data]\r\nA=1\r\n\r\n\r\n[x]\r\n", "Data",
         "k", "v", "[Data]\r\nA=1\r\nk=v\r\n\r\n\r\n[x]\r\n"},
        {"first section of the name", "[A]\r\nx=1\r\n[a]\r\ny=2\r\n", "a", "y", "3",
         "[A]\r\nx=1\r\ny=3\r\n[a]\r\ny=2\r\n"},
        {"key before any section is not the section's", "k=1\r\n[D]\r\n", "D", "k", "2",
         "k=1\r\n[D]\r\nk=2\r\n"},
        {"comment that looks like the key is kept", "[D]\r\n;k=1\r\n", "D", "k", "2",
         "[D]\r\n;k=1\r\nk=2\r\n"},
        {"CR and LF of a value become blanks", "", "v", "k", "a\r\nb\nc", "[v]\r\nk=a  b c\r\n"},
        {"CR and LF of a key become blanks", "", "v", "M4V\n1", "x", "[v]\r\nM4V 1=x\r\n"},
        {"CR and LF of a section become blanks", "", "a\r\nb", "k", "x", "[a  b]\r\nk=x\r\n"},
        {"blanks around names dropped", "", "  Data ", "  FW\t", "1", "[Data]\r\nFW=1\r\n"},
        {"value with edge blanks is quoted", "", "v", "k", " x ", "[v]\r\nk=\" x \"\r\n"},
        {"quoted value is quoted again", "", "v", "k", "\"x\"", "[v]\r\nk=\"\"x\"\"\r\n"},
        {"value with inner quotes as it is", "", "v", "k", "a \"b\" c", "[v]\r\nk=a \"b\" c\r\n"},
        {"value with = as it is", "", "v", "k", "a=b", "[v]\r\nk=a=b\r\n"},
        {"value cut at 254 characters", "", "v", "k", big,
         "[v]\r\nk=" + big.substr(0, 254) + "\r\n"},
        {"empty key refused", "[v]\r\n", "v", "", "x", std::nullopt},
        {"blank key refused", "[v]\r\n", "v", "  ", "x", std::nullopt},
        {"key starting a section refused", "[v]\r\n", "v", "[x]", "x", std::nullopt},
        {"key starting a comment refused", "[v]\r\n", "v", ";x", "x", std::nullopt},
        {"key holding = refused", "[v]\r\n", "v", "a=b", "x", std::nullopt},
        {"empty section refused", "", "", "k", "x", std::nullopt},
        {"section holding ] refused", "", "a]b", "k", "x", std::nullopt},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IniSetValue(c.text, c.section, c.key, c.value), c.expected);
    }
}

// Checks that every awkward value survives a round trip. Setting the same value a second time must
// return identical text, which shows the key's line is replaced and not added again, and that the
// quoting is stable.
TEST(Ini, WhatIsWrittenReadsBack)
{
    // These values hit each quoting path: edge blanks, quotes at both ends, a lone quote, '='
    // inside, a tab and multibyte characters.
    const std::string values[] = {
        "",       "My PSP",  " x ", "\"q\"", "'q'", "a=b", "\"", "tab\tin", "\xC3\xA9t\xC3\xA9",
        "  lead", "trail  ", "x\"", "#039"};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        // The file starts without the section, so the first write adds the section and the second
        // write replaces a line inside it.
        std::optional<std::string> text = IniSetValue("[Data]\r\nFW=1\r\n", "video", "k", v);
        ASSERT_TRUE(text);
        // Asks with different case than was written, so the round trip also covers case-blind
        // matching.
        EXPECT_EQ(IniFindValue(*text, "VIDEO", "K"), v);
        // Written twice, the file keeps one line for the key.
        std::optional<std::string> again = IniSetValue(*text, "video", "k", v);
        EXPECT_EQ(again, text);
    }
}

std::string ReadAll(const std::filesystem::path& p)
{
    // Binary mode keeps line ends and byte-order marks exactly as stored, which the byte-for-byte
    // comparisons need.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::filesystem::path& p, const std::string& s)
{
    // Binary mode, so no line-end translation happens; an existing file is truncated first.
    std::ofstream out(p, std::ios::binary);
    out << s;
}

// The file names directly inside `folder`. Tests compare them to prove that a write leaves no
// temporary or lock file beside the data file.
std::set<std::string> Names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The file's inode number; it is used to tell whether a write replaced the file with another one
// or left it alone.
ino_t Inode(const std::filesystem::path& p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

TEST(Ini, MissingFileReadsNothingAndIsNeverCreated)
{
    TempDir dir;
    std::filesystem::path file = dir / "KorviDataFile.korvi";
    // Neither reading nor writing may create a missing file. The write reports `NoFile`, and the
    // folder must stay empty afterwards.
    EXPECT_EQ(IniRead(file, "Data", "PSPName"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(IniWrite(file, "Data", "PSPName", "x"), IniStatus::NoFile);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Ini, FolderIsNoFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    // A folder at the path counts as no file for reading, writing and the existence check alike.
    EXPECT_EQ(IniRead(dir / "sub", "Data", "k"), std::nullopt);
    EXPECT_EQ(IniWrite(dir / "sub", "Data", "k", "v"), IniStatus::NoFile);
    EXPECT_FALSE(IniFileExists(dir / "sub"));
}

TEST(Ini, WritesAnExistingFileAtomically)
{
    TempDir dir;
    std::filesystem::path file = dir / "data.ini";
    WriteAll(file, "; mine\n[Data]\nFW=1\n");
    EXPECT_TRUE(IniFileExists(file));

    EXPECT_EQ(IniWrite(file, "Data", "PSPName", "Stick"), IniStatus::Ok);
    // The added line ends in CR LF while the file's own LF lines are kept as they were.
    EXPECT_EQ(ReadAll(file), "; mine\n[Data]\nFW=1\nPSPName=Stick\r\n");
    EXPECT_EQ(IniRead(file, "data", "pspname"), "Stick");

    // A write that changes nothing leaves the very file alone.
    ino_t before = Inode(file);
    EXPECT_EQ(IniWrite(file, "DATA", "PSPNAME", "Stick"), IniStatus::Ok);
    // A replacement through a renamed temporary would bring that temporary's inode, so an
    // unchanged number shows that an unchanged write did not replace the file.
    EXPECT_EQ(Inode(file), before);

    // Adds a whole section after a file whose last line is a key, so a blank line comes before the
    // new header.
    EXPECT_EQ(IniWrite(file, "video", "M4V10001", "Film"), IniStatus::Ok);
    EXPECT_EQ(ReadAll(file), "; mine\n[Data]\nFW=1\nPSPName=Stick\r\n\r\n[video]\r\n"
                             "M4V10001=Film\r\n");

    // Nothing but the file is left in the folder (no temporary files, no lock file).
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"data.ini"}));
}

TEST(Ini, TheFileIsReplacedThroughAnEightThreeTemporary)
{
    // A FAT stick stores an 8.3 name without a long-name entry, and the clean-up at
    // connection knows such names.
    TempDir dir;
    const std::filesystem::path file = dir / "KorviDataFile.korvi";
    WriteAll(file, "[Data]\r\n");
    // Static so that the capture-less lambda below can reach it. It is cleared first because the
    // test may run more than once in a process.
    static std::vector<std::string> created;
    created.clear();
    // The hook is called with a step name and a path; only "create" steps are recorded, giving one
    // name per temporary made.
    SetFaultHook([](std::string_view step, const std::filesystem::path& p) {
        if (step == "create")
            created.push_back(p.filename().string());
    });
    EXPECT_EQ(IniWrite(file, "video", "M4V10001", "Film"), IniStatus::Ok);
    EXPECT_EQ(IniDelete(file, "video", "M4V10001"), IniStatus::Ok);
    // Removed before the ASSERT, which returns early on failure and would otherwise leave the hook
    // set for later tests.
    SetFaultHook(nullptr);
    // One write and one delete are expected to make exactly one temporary each.
    ASSERT_EQ(created.size(), 2u);
    for (const std::string& name : created)
        EXPECT_TRUE(IsTemporaryName(name)) << name;
}

// `processes` programs writing `each` keys into one file at once; the keys that reached it.
std::size_t WriteFromProcesses(const std::filesystem::path& file, int processes, int each)
{
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        // A failed fork stops starting children; the check on the child count below then reports
        // the shortfall.
        if (pid < 0)
            break;
        // In the child, each key name is unique per process and index, so every successful write
        // must leave its own line. `_exit` ends the child without running the exit handlers and
        // static destructors it copied from the parent.
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < each; ++i)
                failed += IniWrite(file, "video", "p" + std::to_string(p) + "_" + std::to_string(i),
                                   "v") != IniStatus::Ok;
            ::_exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    EXPECT_EQ(children.size(), static_cast<std::size_t>(processes));
    // Waits for every child and requires each one to have exited normally with status 0, meaning
    // all of its writes reported `Ok`.
    for (pid_t pid : children) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Counts the keys in "video" once all writers are done. An update lost when one writer
    // overwrites another's change makes the count fall short; a missing file counts 0.
    const std::optional<std::string> text = IniReadText(file);
    return text ? IniSectionValues(*text, "video").size() : 0;
}

TEST(Ini, WritersInSeveralProcessesLoseNothing)
{
    // Programs writing one stick's data file at once take turns on it, and leave no file
    // of their own beside it: in a local folder and on a FAT stick through FUSE.
    for (bool onStick : {false, true}) {
        SCOPED_TRACE(onStick ? "FAT stick" : "local folder");
        TempDir dir;
        // Only built in the stick pass; the local pass uses the temporary folder directly.
        std::optional<test::FatStick> stick;
        std::filesystem::path folder = dir.path();
        if (onStick) {
            stick.emplace("KVINILOCK", 8u * 1024 * 1024, dir.path());
            // A stick that cannot be mounted skips this pass with its reason instead of failing
            // the test.
            if (!stick->mounted()) {
                std::cout << "FAT stick skipped: " << stick->error() << "\n";
                continue;
            }
            folder = stick->path();
        }
        const std::filesystem::path file = folder / "DATA.INI";
        std::set<std::string> names = Names(folder); // a FAT stick shows its label
        names.insert("DATA.INI");
        WriteAll(file, "[video]\r\n");
        // The stick pass expects 4 × 10 = 40 keys and the local pass 8 × 25 = 200.
        const int processes = onStick ? 4 : 8;
        const int each = onStick ? 10 : 25;
        EXPECT_EQ(WriteFromProcesses(file, processes, each),
                  static_cast<std::size_t>(processes * each));
        EXPECT_EQ(Names(folder), names);
    }
}

// The bytes of UTF-16 text in the byte order asked for, behind its byte-order mark.
std::string Utf16File(std::u16string_view text, bool bigEndian)
{
    // The two-byte mark is chosen by byte order.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        // Splits each 16-bit unit into its high and low byte; for example, unit 0x00E8 becomes 00
        // E8 big-endian and E8 00 little-endian. A character beyond 16 bits is already two units
        // in the `u16string_view`, and each unit is written this way.
        char hi = static_cast<char>(unit >> 8);
        char lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

TEST(Ini, Utf16FileIsReadAndWrittenAsUtf16)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TempDir dir;
        std::filesystem::path file = dir / "data.ini";
        WriteAll(file,
                 Utf16File(u"[Data]\rPSPName=Cr\u00E8me \U0001F3AE\r\nFW=5.00\r\n", bigEndian));

        // Values come back as UTF-8 whatever the file's encoding.
        EXPECT_EQ(IniRead(file, "data", "pspname"), "Cr\xC3\xA8me \xF0\x9F\x8E\xAE");
        EXPECT_EQ(IniRead(file, "Data", "FW"), "5.00");

        EXPECT_EQ(IniWrite(file, "Data", "FW", "6.60"), IniStatus::Ok);
        EXPECT_EQ(IniWrite(file, "video", "M4V10001", "\xC3\x89t\xC3\xA9"), IniStatus::Ok);
        // After the writes the file is still UTF-16 in the same byte order with its mark, and the
        // new lines end in CR LF.
        EXPECT_EQ(ReadAll(file), Utf16File(u"[Data]\rPSPName=Cr\u00E8me \U0001F3AE\r\nFW=6.60\r\n"
                                           u"\r\n[video]\r\nM4V10001=\u00C9t\u00E9\r\n",
                                           bigEndian));
        EXPECT_EQ(IniRead(file, "video", "M4V10001"), "\xC3\x89t\xC3\xA9");
    }
}

TEST(Ini, EmptyFileTakesItsFirstSection)
{
    TempDir dir;
    std::filesystem::path file = dir / "empty.ini";
    WriteAll(file, "");
    EXPECT_EQ(IniRead(file, "Data", "PSPName"), std::nullopt);
    EXPECT_EQ(IniWrite(file, "Data", "PSPName", "P"), IniStatus::Ok);
    EXPECT_EQ(IniWrite(file, "Data", "FW", "6.60"), IniStatus::Ok);
    // The first write to an empty file adds its section without a blank line before it.
    EXPECT_EQ(ReadAll(file), "[Data]\r\nPSPName=P\r\nFW=6.60\r\n");
}

TEST(Ini, RefusedNameLeavesTheFile)
{
    TempDir dir;
    std::filesystem::path file = dir / "d.ini";
    WriteAll(file, "[Data]\r\n");
    std::string error;
    // The optional last argument receives a message; a refused name must fill it and must leave
    // the file's bytes unchanged.
    EXPECT_EQ(IniWrite(file, "Data", "[evil]", "x", &error), IniStatus::BadName);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(IniWrite(file, "Data", "a=b", "x"), IniStatus::BadName);
    EXPECT_EQ(ReadAll(file), "[Data]\r\n");
}

TEST(Ini, WriteIntoReadOnlyFolderFailsAndKeepsTheFile)
{
    // Root is not stopped by folder permissions, so the write would succeed and the test could not
    // show a failure.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: folder permissions do not stop writes";
    TempDir dir;
    std::filesystem::path sub = dir / "ro";
    std::filesystem::create_directory(sub);
    WriteAll(sub / "d.ini", "[Data]\r\n");
    // With read and search rights only, the file stays readable, but no entry can be created or
    // renamed in the folder.
    std::filesystem::permissions(sub, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::owner_exec);
    std::string error;
    EXPECT_EQ(IniWrite(sub / "d.ini", "Data", "k", "v", &error), IniStatus::WriteFailed);
    EXPECT_FALSE(error.empty());
    // Rights are restored so that the file can be read back and `TempDir` can remove the folder.
    std::filesystem::permissions(sub, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadAll(sub / "d.ini"), "[Data]\r\n");
}

TEST(Ini, WriteThatCannotBeDoneIsReported)
{
    // No file can be created beside a file of /proc, not even by root.
    const std::filesystem::path file = "/proc/self/status";
    if (!IniFileExists(file))
        GTEST_SKIP() << "no /proc here";
    std::string error;
    EXPECT_EQ(IniWrite(file, "Data", "k", "v", &error), IniStatus::WriteFailed);
    // The error message must name the file it failed on.
    EXPECT_NE(error.find("/proc/self/status"), std::string::npos) << error;
}

TEST(Ini, SectionValuesAndRemovalAgreeWithSingleLookups)
{
    const std::string text = "[Data]\r\nA=other\r\n[video]\r\nM4V10001 = \"Holiday \"\r\n"
                             "m4v10001=later\r\n; note\r\nClip=Trip\r\n[Video]\r\nX=ignored\r\n";
    // Keys come back in lower case. The first line for a key wins (the value is "Holiday ", not
    // "later"), quotes are removed while the inner trailing blank is kept, and only the first
    // section named "video" in any case is read.
    std::map<std::string, std::string> values = IniSectionValues(text, "VIDEO");
    EXPECT_EQ(values,
              (std::map<std::string, std::string>{{"m4v10001", "Holiday "}, {"clip", "Trip"}}));
    // Each listed value must equal what a single lookup returns, so the two functions apply the
    // same rules.
    for (const auto& [key, value] : values)
        EXPECT_EQ(IniFindValue(text, "video", key), value);
    EXPECT_TRUE(IniSectionValues(text, "none").empty());

    // Removal takes the first key line of that name and keeps every other byte.
    EXPECT_EQ(IniRemoveKey(text, "video", "M4V10001"),
              "[Data]\r\nA=other\r\n[video]\r\nm4v10001=later\r\n; note\r\nClip=Trip\r\n"
              "[Video]\r\nX=ignored\r\n");
    // A key that is not there gives `nullopt`, meaning there is nothing to change.
    EXPECT_EQ(IniRemoveKey(text, "video", "missing"), std::nullopt);
}

TEST(Ini, WritersOnSeveralThreadsLoseNothing)
{
    // Threads add keys while others delete keys that were there before, on one file,
    // through two spellings of its path: every add stays, no delete comes back.
    TempDir dir;
    const std::filesystem::path file = dir.path() / "data.ini";
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    {
        std::ofstream out(file, std::ios::binary);
        out << "[video]\r\n";
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kEach; ++i)
                out << "old" << t << "_" << i << "=x\r\n";
    }
    // A second spelling of the same path. Writers must take turns per file, not per path string,
    // or a write through one spelling could undo a change made through the other.
    const std::filesystem::path other = dir.path() / "." / "data.ini";
    std::vector<std::thread> threads;
    // Adders use slots 0 to kThreads − 1 and deleters use the slots after them. Each thread writes
    // only its own slot, so the counters need no lock.
    std::vector<int> failures(2 * kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                if (IniWrite(t % 2 ? other : file, "video",
                             "new" + std::to_string(t) + "_" + std::to_string(i),
                             "y") != IniStatus::Ok)
                    ++failures[t];
        });
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                if (IniDelete(t % 2 ? file : other, "video",
                              "old" + std::to_string(t) + "_" + std::to_string(i)) != IniStatus::Ok)
                    ++failures[kThreads + t];
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(2 * kThreads, 0));
    const std::map<std::string, std::string> values =
        IniSectionValues(IniReadText(file).value_or(""), "video");
    int added = 0, left = 0;
    for (const auto& [key, value] : values) {
        // `rfind` from position 0 only matches at the start, so this is a prefix test.
        added += key.rfind("new", 0) == 0;
        left += key.rfind("old", 0) == 0;
    }
    EXPECT_EQ(added, kThreads * kEach);
    // Every added key must remain and no deleted key may come back after the concurrent rewrites.
    EXPECT_EQ(left, 0);
}

} // namespace
} // namespace korvi::platform
