#pragma once
// What a library item is: its type, the base and group types derived from it, and its id.
// Everything the program knows about a type is one row of kItemTypes; the routines below
// are lookups in it, so a new fact about types is a new column, not another switch.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvi {

struct AppState;

// The number stored in an item's `type` element.
enum class ItemType : int {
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

constexpr int TypeCode(ItemType t)
{
    return static_cast<int>(t);
}
// Any stored number is kept as it is; numbers without a row (6, 7, above 11) read as
// kNoItemType's row.
constexpr ItemType TypeFromCode(int code)
{
    return static_cast<ItemType>(code);
}

// What a new id's body is made of.
enum class IdBody {
    None,        // nothing: prefix, "_" and the random letters only
    Text,        // the text GenerateDBID is given (a group or homebrew name, a demo's path)
    FileAndSize, // the file's name without its extension, then five digits of its size
};

struct ItemTypeInfo {
    ItemType type = ItemType::None;
    std::string_view idPrefix; // the two letters this type's ids start with
    bool makesIds = false;     // false: ids with the prefix are only read (saves)
    IdBody idBody = IdBody::None;
    ItemType baseType = ItemType::Photo; // the kind of media: Photo, Video or Music
    ItemType groupType = ItemType::None; // the group made for items of this type
    bool isGroup = false;                // lists its members as memid elements
    bool ownsFile = false;               // a media file of the user's: it leaves its groups, and
                                         // may be deleted, with the item
    bool hasTransferPicture = false;     // the transfer list has a row picture for it
};

// clang-format off
inline constexpr ItemTypeInfo kItemTypes[] = {
    // type                  prefix ids    id body               base               group                  group  file   picture
    {ItemType::Photo,        "ph", true,  IdBody::FileAndSize, ItemType::Photo, ItemType::Magazine,    false, true,  true},
    {ItemType::Magazine,     "ma", true,  IdBody::Text,        ItemType::Photo, ItemType::None,        true,  false, true},
    {ItemType::PhotoAlbum,   "pa", true,  IdBody::Text,        ItemType::Photo, ItemType::None,        true,  false, false},
    {ItemType::Video,        "vd", true,  IdBody::FileAndSize, ItemType::Video, ItemType::VideoSeries, false, true,  true},
    {ItemType::VideoSeries,  "vs", true,  IdBody::Text,        ItemType::Video, ItemType::None,        true,  false, true},
    {ItemType::Music,        "mu", true,  IdBody::FileAndSize, ItemType::Music, ItemType::Playlist,    false, true,  true},
    {ItemType::Playlist,     "pl", true,  IdBody::Text,        ItemType::Music, ItemType::None,        true,  false, true},
    {ItemType::Homebrew,     "hb", true,  IdBody::Text,        ItemType::Photo, ItemType::None,        false, false, true},
    {ItemType::Save,         "sv", false, IdBody::None,        ItemType::Photo, ItemType::None,        false, false, true},
    {ItemType::Demo,         "dm", true,  IdBody::Text,        ItemType::Photo, ItemType::None,        false, false, true},
};
// clang-format on

// The row of every number without one of its own: no prefix, no body, base Photo.
inline constexpr ItemTypeInfo kNoItemType{};

constexpr const ItemTypeInfo& ItemTypeRow(ItemType t)
{
    for (const ItemTypeInfo& row : kItemTypes)
        if (row.type == t)
            return row;
    return kNoItemType;
}

// The two-letter id prefix new ids of a type get; empty for types that make none.
std::string DBIDPrefix(ItemType iType);

// A new id that no item has: prefix, "_", up to ten characters of the name (and, for
// files, five digits of the size), and eleven random letters. `sText` is the file's
// path for photos, videos, music and demos, the name for the others.
std::string GenerateDBID(AppState& app, const std::string& sText, ItemType iType);
// The same for a file whose size (in bytes) the caller already knows.
std::string GenerateDBID(AppState& app, const std::string& sText, ItemType iType,
                         std::optional<std::uint64_t> fileSize);
// True (with an "ERROR" log line) when some item has this id.
bool IsDBIDUsed(AppState& app, const std::string& sDBID);
// The type an id's prefix names: None when the third character is not "_", Photo for an
// unknown prefix.
ItemType GetTypeFromDBID(const std::string& sDBID);
constexpr ItemType GetBaseType(ItemType iType)
{
    return ItemTypeRow(iType).baseType;
}
// The group type made for items of a type (Magazine, VideoSeries or Playlist), or None.
constexpr ItemType GetGroupTypeForItemType(ItemType iType)
{
    return ItemTypeRow(iType).groupType;
}
constexpr bool IsGroupType(ItemType iType)
{
    return ItemTypeRow(iType).isGroup;
}
constexpr bool OwnsFile(ItemType iType)
{
    return ItemTypeRow(iType).ownsFile;
}

} // namespace korvi
