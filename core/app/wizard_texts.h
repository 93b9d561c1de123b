#pragma once
// The first-run wizard's page texts and the firmware list, both text files beside the
// program (text/wizard.txt and text/fw.txt). Lines may end with CR LF, LF or CR.
//
// The page file: a line starting with "//" is a marker whose rest is a page number
// ("//3", "// 3" and "//03" all mark page 3); the lines after it, up to the next marker
// or the end of the file, are that page's text. Each line is appended after one
// carriage return, so a text starts with one and its lines are separated by them.
// Blocks of a page that is marked more than once are joined in file order. A marker
// whose rest is not a number ends the block before it and starts none.
//
// The firmware file: one version per line, in file order, taken as it stands (an empty
// line gives an empty entry); the line break after the last line makes no entry.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi {

inline constexpr int kWizardPages = 10;

// The lines of a text without their line ends; a final line end starts no line.
std::vector<std::string> SplitTextLines(std::string_view text);

// The text of page `iPage` in a page file's content; empty when it has none.
std::string ReadPageText(std::string_view fileText, int iPage);
// The program's own text for a page (1 to kWizardPages), in the same form.
std::string DefaultPageText(int iPage);

// The versions of a firmware file's content.
std::vector<std::string> ParseFirmwareList(std::string_view fileText);
// The program's own list, for when the file cannot be read.
const std::vector<std::string>& DefaultFirmwareList();

// A text file beside the program, as UTF-8 (Latin-1 when it is not valid UTF-8);
// nullopt when it is missing or cannot be read (`error` says why).
std::optional<std::string> ReadSetupTextFile(const std::filesystem::path& file,
                                             std::string* error = nullptr);

} // namespace korvi
