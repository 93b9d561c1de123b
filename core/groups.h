#pragma once
// Groups (magazines, photo albums, video series, playlists) and deleting items.

#include "core/item_model.h"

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

// The members' sizes in bytes, summed exactly in 64 bits; a member that is gone, or
// has no size, counts as 0.
std::uint64_t GetGroupSize(AppState& app, const std::string& sGroupDBID);
// The text a group's `size` holds for a sum: its single-precision form.
std::string GroupSizeValue(std::uint64_t bytes);
void AddGroupSizeElement(AppState& app, const std::string& sGroupDBID);

} // namespace korvi
