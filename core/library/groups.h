#pragma once
// Groups (magazines, photo albums, video series, playlists) and deleting items.

#include "core/library/item_model.h"
#include "core/library/jobs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvi {

struct AppState;

// A new group of the given members (every entry used, in order); returns its id.
std::string CreateGroup(AppState& app, const std::vector<std::string>& sDBIDs,
                        const std::string& sName, ItemType iType);
// Appends the ids as members; an id already a member is added again. The group's
// `noitems` and `size` follow.
void AddToGroup(AppState& app, const std::vector<std::string>& sDBIDs,
                const std::string& sGroupDBID);
// Takes one member out; `noitems` and `size` follow. A group whose last member goes is
// deleted and the library tree rebuilt. A group or member that does not exist leaves
// everything unchanged.
void RemoveFromGroup(AppState& app, const std::string& sDBID, const std::string& sGroupDBID);
// Removes an item from the library; a photo, video or music item also leaves every
// group that holds it and, with `bDeleteFile`, its file is deleted. False when that
// file could not be deleted (the user has been told).
bool DeleteDBItem(AppState& app, const std::string& sDBID, bool bDeleteFile);
// DeleteDBItem without the files, for many items at once: the same library after it as
// after one call per item, in time that grows with the items and the members of their
// groups (each group is gone through once, its size summed once). Ids that name no item
// are passed over. Returns the paths of the removed items' own files, left on disk.
std::vector<std::string> DeleteDBItems(AppState& app, const std::vector<std::string>& sDBIDs);
// DeleteDBItems with the files deleted by a job, so that the window's thread never waits
// on the disk: the items leave the library at once; their own files are deleted on
// JobRunner::kLibraryQueue, and each one that could not be is reported on the window's
// thread. The job's progress names the file under way (subText) and counts the files
// done before it (total, of totalMax). Returns the job, or 0 when no file was to be deleted (the
// hooks are then not called).
JobId DeleteDBItemsAndFiles(AppState& app, const std::vector<std::string>& sDBIDs,
                            JobHooks hooks = {});
// The file part, on any thread: removes only a regular file at exactly `path` (never a
// folder, what a link points to, or a path with "." or ".." steps). Empty when the file
// went or was already gone; else why it stays.
std::string DeleteItemFile(const std::string& path);

// The members' sizes in bytes, summed exactly in 64 bits; a member that is gone, or
// has no size, counts as 0.
std::uint64_t GetGroupSize(AppState& app, const std::string& sGroupDBID);
// The text a group's `size` holds for a sum: its single-precision form.
std::string GroupSizeValue(std::uint64_t bytes);
void AddGroupSizeElement(AppState& app, const std::string& sGroupDBID);

} // namespace korvi
