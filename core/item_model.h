#pragma once
// What a library item is: its type, the base and group types derived from it, and its id.

#include <string>

namespace korvi {

struct AppState;

namespace ItemType {
enum : int {
    None = -1,
    Photo = 0,
    Magazine = 1,
    PhotoAlbum = 2,
    Video = 3,
    VideoSeries = 4,
    Music = 5,
    Playlist = 8,
    Homebrew = 9,
    Save = 10,
    Demo = 11,
};
}

// The two-letter id prefix of a type; empty for types that have none.
std::string DBIDPrefix(int iType);

// A new id that no item has: prefix, "_", up to ten characters of the name (and, for
// files, five digits of the size), and eleven random letters. `sText` is the file's
// path for photos, videos, music and demos, the name for the others.
std::string GenerateDBID(AppState& app, const std::string& sText, int iType);
// True (with an "ERROR" log line) when some item has this id.
bool IsDBIDUsed(AppState& app, const std::string& sDBID);
int GetTypeFromDBID(const std::string& sDBID);
int GetBaseType(int iType);
// The group type made for items of a type (1, 4 or 8), or -1.
int GetGroupTypeForItemType(int iType);
bool IsGroupType(int iType);

} // namespace korvi
