/*
 * Reads the first-run wizard's setup text files and turns their content into page texts and a
 * firmware list, with the program's own texts and list to fall back on. ReadSetupTextFile gets a
 * file's content as text. SplitTextLines breaks that content into lines. ReadPageText then scans
 * the lines with MarkerPage and keeps those of one page, while ParseFirmwareList returns the lines
 * unchanged. A page text, whether read from the file or built in, has the same form: each line
 * comes after one carriage return.
 */
#include "core/app/wizard_texts.h"

#include "core/library/file_routines.h"
#include "platform/text.h"

#include <array>

namespace korvi {

namespace {

// kCR is one of the line ends that SplitTextLines accepts, and it is also the separator placed
// before each line of a page text.
constexpr char kCR = '\r';

// The page number of a marker line ("//" and the number, blanks before it allowed);
// nullopt when the line is no marker, -1 when its rest is not a number.
std::optional<long> MarkerPage(std::string_view line)
{
    if (line.substr(0, 2) != "//")
        return std::nullopt;
    std::string_view rest = line.substr(2);
    // Only blanks and tabs are skipped, so "// 3" and "//\t3" both mark page 3.
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    long page = 0;
    bool digits = false;
    // Digits are read up to the first non-digit, so "//3 intro" marks page 3.
    for (char c : rest) {
        if (c < '0' || c > '9')
            break;
        digits = true;
        // Once the value reaches 100000, further digits are ignored, so a long run of digits
        // cannot overflow. For example, "//1234567" gives 123456, which matches no wizard page.
        if (page < 100000)
            page = page * 10 + (c - '0');
    }
    // "//" alone or "//x" gives -1, which equals no positive iPage, so such a marker ends the
    // current block and starts none.
    return digits ? page : -1;
}

// The program's own page texts, one line per entry.
const std::array<std::vector<const char*>, kWizardPages> kDefaultPages = {{
    {"Welcome to Korvi.", "", "This wizard sets up your media library and your PSP in a few steps.",
     "Click Next >> to begin."},
    {"Give your PSP a name.", "", "Korvi shows this name while the PSP is connected."},
    {"Watch folders are folders on this computer that Korvi checks for new music, photos "
     "and videos.",
     "", "Click Watch Folders to choose them and what to take from each."},
    {"Click Create Database to add the media of your watch folders to the library now.", "",
     "Click Next >> to skip this step."},
    {"Connect your PSP to this computer with a USB cable and choose USB Connection on the PSP.", "",
     "Then click Next >> and Korvi will look for its memory stick."},
    {"This is the drive Korvi found for your PSP's memory stick.", "",
     "If it is not the right one, choose another from the list."},
    {"Choose the firmware version of your PSP.", "",
     "The PSP shows it under Settings > System Settings > System Information."},
    {"Choose a folder on this computer for Korvi's media folders.", "",
     "Click Browse... to choose it, then Next >> to create the folders."},
    {"Choose how Korvi scans your watch folders."},
    {"Korvi is ready.", "",
     "Click Finish to write the settings to your PSP and open your library."},
}};

} // namespace

std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Tracing "a\r\nb\n": the CR at index 1 ends "a", and the LF after it is skipped; the LF at
    // index 4 ends "b". No third line is made.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != kCR)
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // A lone CR ends a line by itself. Only the pair CR LF counts as one line end; "\n\r"
        // counts as two.
        if (text[i] == kCR && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // This keeps a last line that has no line end.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string ReadPageText(std::string_view fileText, int iPage)
{
    std::string text;
    bool inPage = false;
    for (const std::string& line : SplitTextLines(fileText)) {
        // Marker lines never reach the text. Every marker sets inPage again, so blocks of the same
        // page join in file order.
        if (std::optional<long> page = MarkerPage(line)) {
            inPage = *page == iPage;
            continue;
        }
        if (inPage) {
            text += kCR;
            text += line;
        }
    }
    return text;
}

std::string DefaultPageText(int iPage)
{
    std::string text;
    // A page outside 1 to kWizardPages gives an empty text, which also keeps the array index iPage
    // - 1 in range.
    if (iPage < 1 || iPage > kWizardPages)
        return text;
    for (const char* line : kDefaultPages[static_cast<std::size_t>(iPage - 1)]) {
        text += kCR;
        text += line;
    }
    return text;
}

// Empty lines are kept as empty entries.
std::vector<std::string> ParseFirmwareList(std::string_view fileText)
{
    return SplitTextLines(fileText);
}

const std::vector<std::string>& DefaultFirmwareList()
{
    // The list is built once, on the first call, and the returned reference stays valid for the
    // rest of the program.
    static const std::vector<std::string> list = {
        "1.00", "1.50", "1.51", "1.52", "2.00", "2.01", "2.50", "2.60", "2.70", "2.71",
        "2.80", "2.81", "2.82", "3.00", "3.03", "3.10", "3.11", "3.30", "3.40", "3.50",
        "3.51", "3.52", "3.60", "3.70", "3.71", "3.72", "3.73", "3.80", "3.90", "3.93",
        "3.95", "4.00", "4.01", "4.05", "4.20", "4.21", "5.00", "5.01", "5.02", "5.03",
        "5.05", "5.50", "5.51", "5.55", "5.70", "6.00", "6.10", "6.20", "6.30", "6.31",
        "6.35", "6.37", "6.38", "6.39", "6.60", "6.61"};
    return list;
}

std::optional<std::string> ReadSetupTextFile(const std::filesystem::path& file, std::string* error)
{
    std::error_code ec;
    // The error_code overload does not throw. A folder, a missing path and a path that cannot be
    // checked are all reported as missing.
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (error)
            *error = file.string() + " is missing";
        return std::nullopt;
    }
    std::string readError;
    std::vector<std::uint8_t> bytes = ReadFileBytes(file, &readError);
    // An empty readError is what marks a read that worked.
    if (!readError.empty()) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    platform::ByteView view(bytes.data(), bytes.size());
    // A UTF-8 byte-order mark is no part of the first line.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        view = platform::ByteView(bytes.data() + 3, bytes.size() - 3);
    return platform::Utf8OrLatin1(view);
}

} // namespace korvi
