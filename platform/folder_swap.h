#pragma once
// Putting a new copy of a folder in place of an old one, on file systems whose folder
// renames cannot be trusted (a FAT stick mounted through FUSE can lose the content of
// a renamed folder), so that at every moment either the old folder or a checked new
// one can be had back:
//   - the source is copied into a temporary folder beside the destination and checked
//     (the relative name and size of every file);
//   - the destination gets the partial marker; when it was there before, a second
//     temporary folder, marked with the destination's name, takes its files one by one
//     and is then marked whole (so the marker alone claims only a folder the swap made);
//   - the new files are moved into the destination one by one, and the destination is
//     checked against the source where it now lies;
//   - only then does the partial marker go, and after it the set-aside files.
// Files are renamed, folders never are. A check that fails puts the old files back,
// removing the partial marker before the set-aside folder, as the recovery does.
// RecoverFolderSwaps finishes or undoes what an interrupted swap left behind.
//
// Everything here blocks; run it away from the window when the folder is on a stick.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvi::platform {

class CopyProgress;

struct FolderSwapResult {
    bool ok = false;
    std::string error;              // why it failed; the destination is then as it was
    std::vector<std::string> notes; // for the run log: leftovers found and dealt with,
                                    // old files that could not be removed
};

// Replaces `destination` (created when missing; its parent must exist) with a copy of
// the folder tree `source`. `progress` (may be null) counts the files copied.
FolderSwapResult ReplaceFolderWithCopy(const std::filesystem::path& source,
                                       const std::filesystem::path& destination,
                                       CopyProgress* progress);

// Deals with what interrupted work left in `parent` (one level, plus the marker files
// of its folders): a set-aside folder whose folder is missing, or was not finished, is
// put back; one whose new copy was finished is deleted; a staged folder, or an empty
// one of a temporary name, is removed, and the hidden ".NAME.korvi-new" /
// ".NAME.korvi-old" folders of older versions are removed or put back alike; a folder
// marked partial that nothing was set aside for is removed. Only regular files count as
// markers, and a folder of a temporary name holding no marker is the user's: those are
// passed over with a line each. One line per thing done, for the run log.
std::vector<std::string> RecoverFolderSwaps(const std::filesystem::path& parent);

// The files of a folder tree by relative path ("a/b.bin"), with their sizes, as a
// folder copy takes them: links to files inside the tree count as files, the
// program's marker files do not.
std::map<std::string, std::uint64_t> ListFolderFiles(const std::filesystem::path& root);

} // namespace korvi::platform
