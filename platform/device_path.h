#pragma once
// Device paths: the program names places on the memory stick as Windows-style,
// device-relative paths ("\PSP\MUSIC", "\KorviDataFile.korvi"). On the stick they are
// matched without regard to ASCII case, so an existing "PSP/Music" serves for
// "\PSP\MUSIC", whatever the file system; what does not exist yet gets the spelling the
// program uses.

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvi::platform {

// Resolves `devicePath` (components separated by "\" or "/"; empty and "." components
// are ignored) under `root`:
// - each component that exists in its folder is taken in the spelling it has there:
//   the exact spelling when present, otherwise the first entry (in byte order of the
//   names) that equals it without regard to ASCII case; a component that must be a
//   folder only matches folders, so a file "PSP" does not hide a folder "psp";
// - from the first component that does not exist on, the given spelling is used;
// - with `createFolders`, every missing component is created as a folder, so that the
//   whole path then names an existing folder.
// Returns nullopt when a component is "..", holds a NUL, or (ignoring the last
// component unless `createFolders`) is not a folder (a file, a symbolic link, ...);
// and, with `createFolders`, when `root` is not a folder or a folder cannot be made.
// An empty device path resolves to `root`. Without `createFolders` nothing on disk is
// changed.
std::optional<std::filesystem::path> ResolveDevicePath(const std::filesystem::path& root,
                                                       std::string_view devicePath,
                                                       bool createFolders);

// What an entry looked up by FindEntryNoCase must be.
enum class EntryKind {
    Any,
    File,   // a regular file, or a link to one
    Folder, // a folder itself, not a link to one
};

// The entry of `folder` named `name` without regard to ASCII case, of the kind asked
// for: the exact spelling first, otherwise the first in byte order of the names. An
// entry of another kind is passed over, so on a case-sensitive stick a folder
// "KorviDataFile.korvi" does not hide a file "korvidatafile.korvi". nullopt when there
// is none or the folder cannot be read.
std::optional<std::filesystem::path> FindEntryNoCase(const std::filesystem::path& folder,
                                                     std::string_view name,
                                                     EntryKind kind = EntryKind::Any);

} // namespace korvi::platform
