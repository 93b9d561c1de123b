#pragma once
// The library's categories as the category trees show them: the fixed nodes, the
// filter keys of the value nodes ("filter_5_artist_Queen"), the value and group nodes
// under their parents, and what a click, a rename or a drop on a node may do.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi {

class Database;

struct CategoryNode {
    std::string key;
    std::string caption;
    std::string picture; // a picture key: "master", "photo", "music", "video", ...
    std::string parent;  // empty for the root
};

// The fixed nodes of the library tree and of the device tree, in tree order.
const std::vector<CategoryNode>& LibraryFixedNodes();
const std::vector<CategoryNode>& DeviceFixedNodes();
// The fixed nodes that start expanded.
bool StartsExpanded(std::string_view key);
// The ten picture keys the trees use.
const std::vector<std::string>& CategoryPictureKeys();

// A parent whose children are rebuilt from the database: either one node per distinct
// value of `field` among the items of `type` (after an "<Unknown>" node), or, when
// `field` is empty, one node per group of type `groupType`.
struct CategoryParent {
    const char* key;
    int type;          // base type of the values, or the group type
    const char* field; // empty for group parents
    const char* unknownPicture;
    const char* picture;
};
const std::vector<CategoryParent>& CategoryParents();
// The children of one parent, in the order they are shown. Value captions are the
// values as they were set (their keys keep the stored form); group captions are the
// groups' names.
std::vector<CategoryNode> CategoryChildren(const Database& db, const CategoryParent& parent);

// "filter_" type "_" field "_" value.
struct FilterKey {
    int type = 0;
    std::string field;
    std::string value; // the stored text; empty for "<Unknown>"
};
std::string FilterKeyPrefix(int type, std::string_view field);
std::string MakeFilterKey(int type, std::string_view field, std::string_view storedValue);
// The parts of a filter key; the value is everything after the third "_" (it may hold
// "_" itself), and "<Unknown>" stands for the empty value. Nothing for a key that is
// not a filter key.
std::optional<FilterKey> ParseFilterKey(std::string_view key);

// What a click on a library node does.
struct CategoryClick {
    enum Kind {
        Nothing,   // the root: no view changes
        Items,     // FillList(listType)
        Values,    // FillListWithElement(field, listType)
        Tiles,     // the tile grid: FillList(listType)
        Saves,     // the save-data manager: FillList(10)
        Filter,    // FillList(-1, key)
        ShowAgain, // the item list is shown again without refilling
    };
    Kind kind = ShowAgain;
    int listType = -1;
    std::string field;
    // The value iCurrListType takes; nothing when it keeps its value.
    std::optional<int> currListType;
};
CategoryClick CategoryClickFor(std::string_view key);

// Whether a node's caption may be edited. The fixed category nodes the user cannot
// rename are refused, and so are value nodes: renaming an artist or a genre there
// would change only the caption, never the items.
bool CategoryRenameRefused(std::string_view key);

// The ids a drop of `ids` onto the group `groupId` adds: ids of library items whose
// type is the group's base type (a photo for an album), not yet members, each once.
std::vector<std::string> IdsForGroupDrop(const Database& db, const std::vector<std::string>& ids,
                                         const std::string& groupId);

} // namespace korvi
