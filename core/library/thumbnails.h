#pragma once
// Video thumbnails: 160 by 120 JPEG files named "N.THM" in the library's
// Videos/Thumbnails folder, and the `thumbpath` element that points a video at one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvi {

struct AppState;
class Database;

inline constexpr int kThumbWidth = 160;
inline constexpr int kThumbHeight = 120;

// The placeholder pictures beside the program, relative to its folder.
inline constexpr const char* kNoThumbPicture = "UI/NoThumb.bmp";
inline constexpr const char* kThumbErrorPicture = "UI/ThumbError.bmp";
inline constexpr const char* kMultiThumbPicture = "UI/multiThumb.bmp";

// <library folder>/Videos/Thumbnails.
std::filesystem::path ThumbnailFolder(const AppState& app);

// "N.THM" for the first N from 1 up whose file does not exist in the thumbnail folder.
std::string GetNextFreeThumbName(const AppState& app);

// Makes a thumbnail file from any picture FreeImage reads, in the thumbnail folder (made
// when missing), under the next free name; its full path, or "" with `error` saying why.
// The picture itself is only read.
std::string ConvertToTHM(const AppState& app, const std::filesystem::path& sSourcePic,
                         std::string* error = nullptr);
// The same into `folder` (the thumbnail folder taken beforehand): it touches no program
// state, so a large picture can be made into a thumbnail off the window's thread.
std::string ConvertToTHM(const std::filesystem::path& folder,
                         const std::filesystem::path& sSourcePic, std::string* error = nullptr);

// True when the items do not all have the same `thumbpath` (compared exactly); otherwise
// `sThumbPath`, when given, receives the common value.
bool CheckForMultiThumbs(const Database& db, const std::vector<std::string>& sDBIDs,
                         std::string* sThumbPath = nullptr);

// The picture the main window shows for one item, or for a mixed selection when `sDBID`
// is "multi", from the database alone: the placeholder of a mixed selection, the
// no-thumbnail placeholder for an empty `thumbpath`, else the item's thumbnail file
// (`itemFile`), which may lie on a disk that stops answering. Whoever reads that file
// shows the error placeholder in its place when it is missing or no readable picture.
struct ThumbnailPick {
    std::filesystem::path path;
    bool itemFile = false;
};
ThumbnailPick ThumbnailToShow(const AppState& app, const std::string& sDBID);

} // namespace korvi
