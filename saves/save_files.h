#pragma once
// File-level helpers of the save-data manager: reading a save's PARAM.SFO, comparing
// files, making folder names, and the checks that decide whether a folder may be
// deleted. Symbolic links are never followed.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
// `error` (when given and still empty) is told why a file that is there could not be
// read, in ReadFileBytes's words (ReadFileBytesError); a missing file is no error.
std::optional<SaveParams> ReadSaveParams(const std::filesystem::path& paramFile,
                                         std::string* error = nullptr);

// True when both are regular files (not links) of the same, non-zero length holding the
// same bytes. The files are compared block by block, never read whole. `error` as for
// ReadSaveParams.
bool FilesAreIdentical(const std::filesystem::path& sFile1, const std::filesystem::path& sFile2,
                       std::string* error = nullptr);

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

// Whether `path` is `folder` or lies below it, by the text of both.
bool IsSameOrBelow(const std::filesystem::path& path, const std::filesystem::path& folder);

// Deletes the files of the save in `folder` and leaves every other save alone: the
// folder's files and links go, and so do its sub-folders, except one that is (or holds)
// a folder of `otherSaves` or holds a PARAM.SFO anywhere below it, or that cannot be
// looked through. The folder itself goes when nothing is left in it. Read-only content
// goes too; links are never followed. False, with `error`, when one of the save's own
// files stays.
bool DeleteSaveFiles(const std::filesystem::path& folder,
                     const std::vector<std::filesystem::path>& otherSaves,
                     std::string* error = nullptr);

} // namespace korvi
