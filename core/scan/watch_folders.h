#pragma once
// Editing the watch section of the database: the watched folders with their music,
// photo and video flags, and the delay between timed scans. A folder is stored as
//     <folder><path/><music/><video/><photo/></folder>
// with the path exactly as the user chose it (no escaping, so "#" and apostrophes
// stay as they are) and each flag "1" or "0". The program-wide list (gWatchFolders) is
// read back from here by LoadWatchFolders.

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace korvi {

class Database;

// The flag elements of a watched folder.
enum class WatchKind { Music, Photo, Video };

// The minutes the delay box offers, in its order.
inline constexpr int kScanDelays[] = {1, 5, 30, 60};

// The paths of the watched folders, in document order.
std::vector<std::string> WatchFolderPaths(const Database& db);
// The entry of a path: the first `folder` whose `path` is exactly `sPath`; empty when
// there is none.
pugi::xml_node FindWatchFolder(const Database& db, const std::string& sPath);
// Appends a `folder` for `sPath` with the three flags to `nodeParent`.
pugi::xml_node CreateFolderItem(pugi::xml_node nodeParent, const std::string& sPath, int iMusic,
                                int iPhoto, int iVideo);

// Whether two paths name the same folder: equal once "." and ".." parts, doubled and
// trailing separators are gone, or the same existing folder.
bool SameFolder(const std::string& a, const std::string& b);
// Adds `sPath` with all three flags on, at the end of the watch section (made when
// missing). False, and nothing changed, when the path is empty or an entry names the
// same folder already.
bool AddWatchFolder(Database& db, const std::string& sPath);
// Removes the entry of `sPath`; false when there is none.
bool RemoveWatchFolder(Database& db, const std::string& sPath);

// A flag of the entry of `sPath`: 1 when its text reads as a number other than 0, else
// 0 (also when the entry or the element is missing).
int GetWatchFlag(const Database& db, const std::string& sPath, WatchKind kind);
// Sets a flag of the entry of `sPath` to "1" or "0"; false when there is no entry.
bool SetWatchFlag(Database& db, const std::string& sPath, WatchKind kind, bool on);

// Puts a new `delay` with the minutes in the place of the old one (appended when the
// section has none).
void SetWatchDelay(Database& db, int minutes);

} // namespace korvi
