#pragma once
// The tree of media folders under the library folder, and moving items into it.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvi {

struct AppState;

// The media folders, relative to the library folder, in the order they are created.
inline constexpr std::string_view kMediaFolders[] = {
    "Photos",
    "Photos/Magazines",
    "Photos/PhotoAlbums",
    "Music",
    "Music/Playlists",
    "Videos",
    "Videos/VidSeries",
    "Videos/Thumbnails",
    "Homebrew",
    "Saves",
    "Games",
    "Demos",
};

// Creates the library folder and each missing media folder, then takes `sPath` over as
// the library folder. False (library folder unchanged) when any of them cannot be made.
bool CreateMediaFolders(AppState& app, const std::string& sPath);

// The library folder: the chosen one, or the program folder while none is chosen.
std::filesystem::path LibraryFolder(const AppState& app);

// `folder` / `name` when nothing of that name is there, else the first free of
// "base (2).ext", "base (3).ext", ...
std::filesystem::path UniquePath(const std::filesystem::path& folder, const std::string& name);

// UniquePath for many files of one name: it remembers the last number each name got, so
// the next file of that name starts looking after it instead of at " (2)".
class UniqueNames {
public:
    std::filesystem::path take(const std::filesystem::path& folder, const std::string& name);
    // Whether take never gave out `name` in `folder`: then it would start at the plain name.
    bool fresh(const std::filesystem::path& folder, const std::string& name) const;

private:
    std::unordered_map<std::string, unsigned> next_;
};

// Moves a photo, video or music item's file, or each member file of a magazine, photo
// album, video series or playlist, into its media folder and stores the new paths. A
// name already taken there gets a unique one: nothing is overwritten. Other types are
// not moved. False when some file could not be moved (logged; its path is kept).
// A file already in place under the same name, with the same content and listed by no
// item (left by a move that was cut off), is taken over instead of duplicated.
bool MoveItemToMediaFolder(AppState& app, const std::string& sDBID);
// The same, picking free names through `names` (many files of one name).
bool MoveItemToMediaFolder(AppState& app, const std::string& sDBID, UniqueNames& names);

} // namespace korvi
