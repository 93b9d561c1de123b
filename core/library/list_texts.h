#pragma once
// The item list's columns and the texts of its cells, worked out from the database
// without any GUI.

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi {

class Database;

struct ListColumn {
    const char* key;     // the `dbitem` element the column shows ("title" shows `name`)
    const char* caption; // the header text
    int widthTwips;      // 0: the list's default width
    bool rightAligned;
};

// The columns of the photo (0), video (3) or music (5) list; empty for any other type.
const std::vector<ListColumn>& ItemListColumns(int baseType);
// `path`, `dims`, `size` and `format` hold values read from the media or computed:
// they are never edited in place.
bool IsLockedColumn(std::string_view columnKey);
// The element an edit of the column writes: `name` for the title, the column key for
// the tag and group columns, empty for the locked columns and unknown keys.
std::string EditedElement(std::string_view columnKey);

// Which cells the rows of a list fill. Items listed by type or filter fill every
// column of their kind; the members of a group fill fewer; group rows show their
// member count and size.
enum class RowKind {
    None,
    Photo,
    Video,
    Music,
    PhotoMember,
    VideoMember,
    MusicMember,
    Magazine, // and photo albums: "n pages"
    VideoSeries,
    Playlist,
};
RowKind RowKindForList(int iType);
RowKind RowKindForGroupMembers(int groupType);

// bytes / 1,000,000 to two decimals (a tie goes to the even digit), shortest form,
// with `decimalPoint` as the decimal sign: "3.46", "12". Empty when `storedSize` is
// missing or not a number.
std::string MegabytesText(const std::string& storedSize, std::string_view decimalPoint);
// "3.46 Mb" for an item, "12.35MB" for a group; empty when the size is not a number.
std::string ItemSizeText(const std::string& storedSize, std::string_view decimalPoint);
std::string GroupSizeText(const std::string& storedSize, std::string_view decimalPoint);
// "640 X 480".
std::string DimsText(const std::string& width, const std::string& height);
// "12 tracks", "3 pages", "2 episodes" by the group's type.
std::string CountText(int groupType, const std::string& noItems);

// The texts of one row, one per column key, for an item of the given kind. Columns
// the kind does not fill stay empty. Missing elements read as empty (and are logged
// by the database).
std::vector<std::string> ItemRowTexts(const Database& db, pugi::xml_node item, RowKind kind,
                                      const std::vector<std::string>& columnKeys,
                                      std::string_view decimalPoint);

// One tile of the homebrew and demo grid.
struct TileItem {
    std::string id, path, name, line2, sizeText, iconPath, backPath;
};
// The tiles of homebrew (9) or demo (11) items, in the order given. Demos have no
// second line and no background picture.
std::vector<TileItem> TileItems(const Database& db, const std::vector<pugi::xml_node>& items,
                                int iType);

} // namespace korvi
