// The wizard's page file and the firmware list: markers, line ends, broken files; and
// firmware versions compared as numbers.

#include "core/app/wizard_texts.h"
#include "core/stick/firmware.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <string>
#include <vector>

namespace korvi {
namespace {

TEST(WizardTexts, PageTextsByMarker)
{
    struct Case {
        const char* file;
        int page;
        const char* text;
    };
    const Case cases[] = {
        // Each line after one carriage return; the next marker ends the page.
        {"//1\nHello\nWorld\n//2\nTwo\n", 1, "\rHello\rWorld"},
        {"//1\nHello\n//2\nTwo\n", 2, "\rTwo"},
        // CR LF and CR alone end lines as LF does; the last line needs no line end.
        {"//1\r\nA\r\nB\r\n//2\r\nC", 1, "\rA\rB"},
        {"//1\rA\rB", 1, "\rA\rB"},
        {"//2\r\nC", 2, "\rC"},
        // "//3", "// 3" and "//03" all mark page 3; blocks are joined in file order.
        {"//3\na\n// 3\nb\n//03\nc\n//4\nd", 3, "\ra\rb\rc"},
        // Empty lines belong to the text.
        {"//5\n\nx\n\n//6\n", 5, "\r\rx\r"},
        // A marker without a number ends the block before it and starts none.
        {"//1\nA\n//intro\nB\n//2\nC", 1, "\rA"},
        {"//\nB\n//1\nA", 1, "\rA"},
        // Nothing for the page: a file ending with its marker, an empty file, text
        // before any marker.
        {"//1\nA\n//2", 2, ""},
        {"", 1, ""},
        {"stray\n//2\nB", 1, ""},
        // A huge number is no page of the wizard.
        {"//99999999999999999999\nX", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPageText(c.file, c.page), c.text) << c.file << " page " << c.page;
}

TEST(WizardTexts, ShippedFilesAndBuiltInTextsCoverEveryPage)
{
    auto shipped = ReadSetupTextFile(std::string(KORVI_SOURCE_DIR) + "/resources/text/wizard.txt");
    ASSERT_TRUE(shipped);
    for (int page = 1; page <= kWizardPages; ++page) {
        EXPECT_FALSE(ReadPageText(*shipped, page).empty()) << page;
        const std::string builtIn = DefaultPageText(page);
        ASSERT_FALSE(builtIn.empty()) << page;
        EXPECT_EQ(builtIn.front(), '\r');
    }
    EXPECT_TRUE(DefaultPageText(0).empty());
    EXPECT_TRUE(DefaultPageText(kWizardPages + 1).empty());

    auto fw = ReadSetupTextFile(std::string(KORVI_SOURCE_DIR) + "/resources/text/fw.txt");
    ASSERT_TRUE(fw);
    const std::vector<std::string> versions = ParseFirmwareList(*fw);
    // The shipped list and the built-in one agree, and reach the newest firmware.
    EXPECT_EQ(versions, DefaultFirmwareList());
    EXPECT_EQ(versions.back(), "6.61");
    for (const std::string& v : versions)
        EXPECT_TRUE(FirmwareValue(v)) << v;
}

TEST(WizardTexts, FirmwareListTakesLinesAsTheyStand)
{
    EXPECT_EQ(ParseFirmwareList("2.80\r\n 3.10\r\n\r\n6.61\r\n"),
              (std::vector<std::string>{"2.80", " 3.10", "", "6.61"}));
    EXPECT_EQ(ParseFirmwareList("1.50\n2.00"), (std::vector<std::string>{"1.50", "2.00"}));
    EXPECT_TRUE(ParseFirmwareList("").empty());
}

TEST(WizardTexts, TextFilesMissingOrNotUtf8)
{
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(ReadSetupTextFile(dir.path() / "wizard.txt", &error));
    EXPECT_NE(error.find("wizard.txt"), std::string::npos);

    std::ofstream(dir.path() / "bom.txt", std::ios::binary) << "\xEF\xBB\xBF//1\nCaf\xC3\xA9";
    std::ofstream(dir.path() / "latin1.txt", std::ios::binary) << "//1\nCaf\xE9";
    EXPECT_EQ(ReadPageText(*ReadSetupTextFile(dir.path() / "bom.txt"), 1), "\rCaf\xC3\xA9");
    EXPECT_EQ(ReadPageText(*ReadSetupTextFile(dir.path() / "latin1.txt"), 1), "\rCaf\xC3\xA9");
}

TEST(Firmware, ComparedAsNumbersWhateverTheLocale)
{
    // The C library's decimal sign plays no part.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_LT(*FirmwareValue("2.71"), *FirmwareValue("2.8"));
    EXPECT_EQ(*FirmwareValue("2.8"), *FirmwareValue("2.80"));
    EXPECT_EQ(*FirmwareValue("2,80"), *FirmwareValue("2.80"));
    EXPECT_LT(*FirmwareValue("2.80"), *FirmwareValue("6.61"));
    EXPECT_LT(*FirmwareValue("6.61"), *FirmwareValue("10.0"));
    EXPECT_EQ(*FirmwareValue(" 3 "), *FirmwareValue("3.00"));

    EXPECT_FALSE(FirmwareAtLeast("2.71", "2.80"));
    EXPECT_TRUE(FirmwareAtLeast("2.8", "2.80"));
    EXPECT_TRUE(FirmwareAtLeast("6.61", "2.80"));
    // Not a number: below any version.
    for (const char* text : {"", "PSP", "2.80 M33", "2..8", ".", "1.2.3", "-3.00"})
        EXPECT_FALSE(FirmwareAtLeast(text, "0")) << text;
    if (german)
        std::setlocale(LC_NUMERIC, "C");
}

} // namespace
} // namespace korvi
