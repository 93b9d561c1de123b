#pragma once
// Every routine that turns a title, a tag or an archive entry into a file or folder
// name. Each serves one target, and its name says which: the memory stick's FAT file
// system (Stick...), or the computer's file system (Computer...). MakeSafeFileName and
// IsValidFileChar are the general rule the library's save folder names build on: at
// most 31 characters, none that a Windows file name cannot hold, no line feed.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvi {

// False for "/", "\", ":", "*", "?", "\"", "<", ">", "|" and the line feed.
bool IsValidFileChar(char32_t c);
// A folder or file name from at most the first 31 characters of `s`: line feeds become
// blanks, characters IsValidFileChar refuses are dropped, one blank at the end goes.
std::string MakeSafeFileName(const std::string& s);

// --- The memory stick (FAT) -----------------------------------------------------------

// `text` as one file-name component for a FAT file system: "/", "\", ":", "*", "?",
// "\"", "<", ">", "|" and control characters become "_"; leading and trailing dots
// and blanks go; a DOS device name (CON, NUL, COM1, ...) gets a "_" after it; the
// result is cut to a length every FAT file system takes. When nothing usable is left
// (empty, ".", "..", only dots) the result is `fallback`, which must itself be safe.
std::string StickNameComponent(std::string_view text, std::string_view fallback);

// `base` & "." & `format` as a file name for the stick; the extension is made safe too
// and left out when empty.
std::string StickFileName(std::string_view base, std::string_view format,
                          std::string_view fallback);

// --- The computer ---------------------------------------------------------------------

// Longest file name most Linux file systems take, in bytes.
inline constexpr std::size_t kMaxComputerNameBytes = 255;

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string CutUtf8(std::string s, std::size_t bytes);

// `name` made into one valid file name on the computer: valid UTF-8 (other bytes read
// as Latin-1), no "/", NUL or control characters, never empty, "." or "..", at most 255
// bytes (a longer name loses the end of its stem and keeps its extension).
std::string ComputerFileName(std::string_view name);

// A value made fit to stand in a save folder name in the library: MakeSafeFileName with
// carriage returns made blanks as well as line feeds, other control characters (C0,
// DEL, C1) dropped and leading dots removed. May be empty.
std::string ComputerSaveNamePart(const std::string& s);
// A whole save folder name in the library made from a value: ComputerSaveNamePart, and
// never empty, "." or "..".
std::string ComputerSaveFolderName(const std::string& s);

} // namespace korvi
