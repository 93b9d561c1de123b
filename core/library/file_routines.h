#pragma once
// Small shared routines for paths, numbers and text. They keep no state.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace korvi {

// The program folder with one separator at the end.
std::string AppPath(const std::filesystem::path& appDir);
// The text after the last "." of the whole text, lower-cased; empty without a ".".
std::string GetExtension(const std::string& FileName);
// The text without its extension and the dot before it.
std::string RemoveExtension(const std::string& FileName);
// The part after the last separator.
std::string GetFileName(const std::string& Path);
// `Value` with "0" put in front up to `Length` characters; never cut.
std::string PadZeros(const std::string& Value, int Length);
std::string TrimNull(const std::string& s);

// An integer from Lower to Upper, each with equal chance.
int RandomNumber(std::mt19937& rng, int Upper, int Lower);
// `Length` + 1 lower-case letters.
std::string RandomString(std::mt19937& rng, int Length);

// Bytes shown as kilobytes of 1000, rounded to two decimals and then to a whole
// number with halves going to the even number.
std::int64_t BytesToKB(std::int64_t Bytes);
// Files in the folder and all its sub-folders; links are not followed.
std::uint64_t CountFiles(const std::filesystem::path& Folder);
// The whole file; empty when it does not exist or is empty. A file that is there but
// cannot be read gives what was read, and `error` becomes "Error in ReadFileBytes: "
// followed by the error's number, a line break (CR LF) and its description.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& sPath,
                                        std::string* error = nullptr);
// The program's own text for a file that is there but cannot be read, for the error
// `number` (0, a read that ended early without one, counts as EIO).
std::string ReadFileBytesError(int number);

// A one-line text for the run log: line feeds become blanks, "?" is dropped and one
// blank at the very end is removed.
std::string CleanName(const std::string& s);
// A name for a log line or a message: bytes that are not valid UTF-8, and control
// characters, shown as "\xNN".
std::string PrintableName(const std::string& s);

} // namespace korvi
