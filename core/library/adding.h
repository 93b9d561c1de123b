#pragma once
// Turning files on the computer into library items.

#include "core/library/item_model.h"
#include "core/library/jobs.h"
#include "core/library/transfer_errors.h"
#include "readers/picture_size.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvi {

struct AppState;
class AddProgress;

// What AddFileToDB answers for a file it did not add.
inline const std::string kRefused = "-1"; // unsupported, already in the library, or unreadable
inline const std::string kSkippedHidden;  // hidden while hidden files are not added

// The item type an extension stands for (Photo, Video, Music or Demo), or None.
ItemType GetTypeFromExtension(const AppState& app, const std::string& sPath);
// The same from the lists of supported extensions, for callers off the program's state.
ItemType GetTypeFromExtension(const std::vector<std::string>& musicFormats,
                              const std::vector<std::string>& videoFormats,
                              const std::vector<std::string>& photoFormats,
                              const std::string& sPath);
// True for an unsupported file or one whose exact path is already in the library.
bool IsInDBOrUnsupported(const AppState& app, const std::string& sPath);
// Adds one media file; the new item's id, kRefused or kSkippedHidden.
std::string AddFileToDB(AppState& app, const std::string& sPath);
// What adding takes from a file's content, read where waiting on the disk holds up no
// window; AddReadFileToDB then makes the item on the window's thread.
struct MediaFacts {
    ItemType type = ItemType::None;
    bool opened = false; // false: the file could not be read
    std::uint64_t size = 0;
    bool tagFound = false;                  // music: an ID3 tag
    std::string name, artist, album, genre; // music's tag; the title of a video or demo
    PictureSize picture;                    // photo
};
// Reads the file as AddFileToDB would; touches no program state.
MediaFacts ReadMediaFacts(const std::string& sPath, ItemType type);
// AddFileToDB with the file's content read before.
std::string AddReadFileToDB(AppState& app, const std::string& sPath, const MediaFacts& facts);
// Hands the adding window's Cancel to the job `id`, or closes the window when no job was
// queued (0). Returns `id`.
JobId CancelAddingWith(AppState& app, AddProgress& window, JobId id);
// Adds picked files (full paths) and shows the refused ones afterwards. The files are
// read by a job; their items are made on the window's thread in short slices, in the
// order picked, while the reading goes on (a Cancel stops there: what was made stays).
// Once all are made the refusals are shown, the adding window closes and `ended` runs.
// 0 when the program is closing.
JobId AddFileListToDB(AppState& app, const std::vector<std::string>& sFiles,
                      std::function<void()> ended = {});
std::string AddHomebrewToDB(AppState& app, const std::string& sName, const std::string& sPath,
                            const std::string& sFormat, std::uint64_t lSize,
                            const std::string& sIconPath, const std::string& sBackPath,
                            const std::string& sShortName);

// Hidden means a name starting with ".".
bool IsHiddenFile(const std::string& sPath);
// True when the library can hold the path and read it back unchanged: valid UTF-8
// without the control characters a stored text loses or changes (all but tab and
// line feed). Files on other paths are refused.
bool IsStorablePath(const std::string& sPath);

} // namespace korvi
