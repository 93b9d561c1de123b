#pragma once
// File-level helpers of the save-data manager: reading a save's PARAM.SFO, comparing
// files, making folder names, and the checks that decide whether a folder may be
// deleted. Symbolic links are never followed.

#include <filesystem>
#include <optional>
#include <string>

namespace korvi {

// The values of a save's PARAM.SFO that the save-data manager uses.
struct SaveParams {
    std::string game;      // "TITLE"
    std::string title;     // "SAVEDATA_TITLE"
    std::string detail;    // "SAVEDATA_DETAIL", as stored (with its "<#10>" markers)
    std::string directory; // "SAVEDATA_DIRECTORY"
};

// The file PARAM.SFO of `folder` (the exact spelling first, then any case), when it is
// a regular file and not a link.
std::optional<std::filesystem::path> FindParamFile(const std::filesystem::path& folder);

// The values of a PARAM.SFO file, read with one open; nullopt when it is not a regular
// file or cannot be read. Blocks far larger than a real one are read only in part.
std::optional<SaveParams> ReadSaveParams(const std::filesystem::path& paramFile);

// True when both are regular files (not links) of the same, non-zero length holding the
// same bytes. The files are compared block by block, never read whole.
bool FilesAreIdentical(const std::filesystem::path& sFile1, const std::filesystem::path& sFile2);

// Each "<#10>" marker of a stored text made a line break (CR LF).
std::string ConvertLineBreaks(const std::string& s);

// Whether `name` can stand for one folder of a folder and nothing else: not empty, not
// "." or "..", and free of "/", "\\" and NUL.
bool IsPlainFolderName(const std::string& name);

// Whether a folder of this name can be a save: not hidden (a leading dot) and not one
// of the program's temporary names, which hold copies under way or set aside.
bool IsSaveFolderName(const std::string& name);

// Whether `path` is a folder itself (not a link to one).
bool IsRealFolder(const std::filesystem::path& path);

// Whether `path` lies strictly inside `folder` with every component below `folder`,
// `path` included, an existing folder that is not a link. Both must be absolute;
// "." and ".." are resolved by their text, not through the file system.
bool IsFolderStrictlyInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// Deletes the folder and everything in it, links included but never followed. With
// `forceReadOnly`, folders inside that lack write permission for their owner are given
// it first, so read-only content goes too. False, with `error`, when something stays.
bool DeleteFolderTree(const std::filesystem::path& folder, bool forceReadOnly,
                      std::string* error = nullptr);

} // namespace korvi
