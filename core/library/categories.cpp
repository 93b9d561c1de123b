/*
 * Builds the category trees from fixed tables and from the database. CategoryParents lists the
 * parents whose children CategoryChildren rebuilds: group items for parents with no field,
 * otherwise one node per distinct stored value. Value nodes get keys from MakeFilterKey, and
 * ParseFilterKey splits those keys back into type, field and value. CategoryClickFor maps a node
 * key to what the list view shows. CategoryRenameRefused and IdsForGroupDrop decide what edits and
 * drops may do.
 */
#include "core/library/categories.h"

#include "core/library/database.h"
#include "core/library/db_text.h"
#include "core/library/item_model.h"

#include <charconv>
#include <initializer_list>
#include <unordered_set>

namespace korvi {

namespace {

constexpr std::string_view kFilter = "filter_";

// Exact, case-sensitive comparison against each key in turn.
bool OneOf(std::string_view key, std::initializer_list<std::string_view> keys)
{
    for (std::string_view k : keys)
        if (k == key)
            return true;
    return false;
}

} // namespace

const std::vector<CategoryNode>& LibraryFixedNodes()
{
    // Rows are key, caption, picture and parent, and each parent key appears on an earlier row. A
    // tree can therefore add the nodes in this order and always find the parent already in place.
    static const std::vector<CategoryNode> nodes = {
        {"master", "DB", "master", ""},
        {"photoall", "Photos", "photo", "master"},
        {"musicall", "Music", "music", "master"},
        {"videoall", "Videos", "video", "master"},
        {"gameall", "Games", "game", "master"},
        {"magazines", "Magazines", "magazine", "photoall"},
        {"photogenre", "Genre", "magazine", "photoall"},
        {"photoalbums", "Photo Albums", "photoalbum", "photoall"},
        {"artist", "Artist", "music", "musicall"},
        {"album", "Album", "music", "musicall"},
        {"musicgenre", "Genre", "music", "musicall"},
        {"playlists", "Playlists", "playlist", "musicall"},
        {"videoseries", "Series", "vidseries", "videoall"},
        {"videogenre", "Genre", "vidseries", "videoall"},
        {"homebrew", "Homebrew", "game", "gameall"},
        {"saves", "Saves", "game", "gameall"},
        {"demo", "Demos / Downloads", "game", "gameall"},
    };
    return nodes;
}

const std::vector<CategoryNode>& DeviceFixedNodes()
{
    static const std::vector<CategoryNode> nodes = {
        {"master", "PSP", "psp", ""},
        {"photoall", "Photos", "photo", "master"},
        {"musicall", "Music", "music", "master"},
        {"videoall", "Videos", "video", "master"},
    };
    return nodes;
}

bool StartsExpanded(std::string_view key)
{
    return OneOf(key, {"master", "photoall", "musicall", "videoall", "gameall"});
}

const std::vector<std::string>& CategoryPictureKeys()
{
    // Every picture named in the node tables and in CategoryParents is one of these keys.
    static const std::vector<std::string> keys = {"master",    "photo",    "music",      "video",
                                                  "game",      "magazine", "photoalbum", "playlist",
                                                  "vidseries", "psp"};
    return keys;
}

const std::vector<CategoryParent>& CategoryParents()
{
    // Rows are key, type, field, unknownPicture and picture. The two group parents leave both the
    // field and the unknown picture empty.
    static const std::vector<CategoryParent> parents = {
        {"magazines", TypeCode(ItemType::Photo), "magname", "magazine", "magazine"},
        {"photogenre", TypeCode(ItemType::Photo), "photogenre", "photo", "photo"},
        {"photoalbums", TypeCode(ItemType::PhotoAlbum), "", "", "photoalbum"},
        {"artist", TypeCode(ItemType::Music), "artist", "music", "music"},
        {"album", TypeCode(ItemType::Music), "album", "music", "music"},
        {"musicgenre", TypeCode(ItemType::Music), "musicgenre", "music", "music"},
        {"playlists", TypeCode(ItemType::Playlist), "", "", "playlist"},
        {"videoseries", TypeCode(ItemType::Video), "series", "video", "vidseries"},
        {"videogenre", TypeCode(ItemType::Video), "vidgenre", "video", "video"},
    };
    return parents;
}

std::vector<CategoryNode> CategoryChildren(const Database& db, const CategoryParent& parent)
{
    std::vector<CategoryNode> out;
    const std::string_view field = parent.field;
    // A group parent has no "<Unknown>" node. Each child is keyed by the group's id and captioned
    // with its name; a group without a name gets an empty caption and a log line.
    if (field.empty()) {
        for (pugi::xml_node g : db.GetDBItemsByType(parent.type))
            out.push_back({ElementText(g.child("id")), db.GetNodeElement(g, "name"), parent.picture,
                           parent.key});
        return out;
    }
    // The values of every value parent are gathered together, in one pass over the items,
    // the first time any of them is asked for.
    static const std::vector<std::string> valueFields = [] {
        std::vector<std::string> fields;
        for (const CategoryParent& p : CategoryParents())
            if (*p.field)
                fields.emplace_back(p.field);
        return fields;
    }();
    db.PrepareDistinct(valueFields);
    // The prefix alone is the "<Unknown>" key, for example "filter_5_artist_". ParseFilterKey
    // reads it back with an empty value.
    out.push_back(
        {FilterKeyPrefix(parent.type, field), "<Unknown>", parent.unknownPicture, parent.key});
    for (pugi::xml_node e : db.GetDistinctElementNodes(parent.type, std::string(field))) {
        // Items with an empty value are listed under "<Unknown>".
        std::string value = StoredText(e);
        if (value.empty())
            continue;
        // The key keeps the stored form; the caption shows the value as it was set.
        out.push_back({MakeFilterKey(parent.type, field, value), UnescapeDBText(value),
                       parent.picture, parent.key});
    }
    return out;
}

// For example, type 5 and field "artist" give "filter_5_artist_".
std::string FilterKeyPrefix(int type, std::string_view field)
{
    std::string key(kFilter);
    key += std::to_string(type);
    key += '_';
    key += field;
    key += '_';
    return key;
}

std::string MakeFilterKey(int type, std::string_view field, std::string_view storedValue)
{
    // The stored value is appended as it is, "_" included.
    return FilterKeyPrefix(type, field) + std::string(storedValue);
}

std::optional<FilterKey> ParseFilterKey(std::string_view key)
{
    if (!key.starts_with(kFilter))
        return std::nullopt;
    std::string_view rest = key.substr(kFilter.size());
    const auto typeEnd = rest.find('_');
    if (typeEnd == std::string_view::npos)
        return std::nullopt;
    FilterKey f;
    const std::string_view type = rest.substr(0, typeEnd);
    auto r = std::from_chars(type.data(), type.data() + type.size(), f.type);
    // The text between the first two "_" must be a number with nothing after it:
    // "filter_5x_artist_A" is refused, because from_chars stops before the "x".
    if (type.empty() || r.ec != std::errc() || r.ptr != type.data() + type.size())
        return std::nullopt;
    rest = rest.substr(typeEnd + 1);
    const auto fieldEnd = rest.find('_');
    // The field may not be empty or hold "_". "filter_5_artist_Queen_II" gives type 5, field
    // "artist" and value "Queen_II".
    if (fieldEnd == std::string_view::npos || fieldEnd == 0)
        return std::nullopt;
    f.field = std::string(rest.substr(0, fieldEnd));
    f.value = std::string(rest.substr(fieldEnd + 1));
    // The caption text and the bare prefix both mean the empty value.
    if (f.value == "<Unknown>")
        f.value.clear();
    return f;
}

CategoryClick CategoryClickFor(std::string_view key)
{
    using K = CategoryClick;
    struct Row {
        std::string_view key;
        K::Kind kind;
        int listType;
        const char* field;
        // Nothing leaves iCurrListType as it was.
        std::optional<int> curr;
    };
    // "magazines" fills list type 0 but sets the current type to 1. Keys missing here, such as
    // "gameall", fall through to the default ShowAgain.
    static const Row rows[] = {
        {"master", K::Nothing, -1, "", std::nullopt},
        {"photoall", K::Items, 0, "", 0},
        {"videoall", K::Items, 3, "", 3},
        {"musicall", K::Items, 5, "", 5},
        {"photoalbums", K::Items, 2, "", 2},
        {"playlists", K::Items, 8, "", 8},
        {"photogenre", K::Values, 0, "photogenre", 0},
        {"magazines", K::Values, 0, "magname", 1},
        {"artist", K::Values, 5, "artist", 5},
        {"album", K::Values, 5, "album", 5},
        {"musicgenre", K::Values, 5, "musicgenre", 5},
        {"videoseries", K::Values, 3, "series", 3},
        {"videogenre", K::Values, 3, "vidgenre", 3},
        {"homebrew", K::Tiles, 9, "", std::nullopt},
        {"demo", K::Tiles, 11, "", std::nullopt},
        {"saves", K::Saves, 10, "", std::nullopt},
    };
    for (const Row& r : rows)
        if (r.key == key)
            return {r.kind, r.listType, r.field, r.curr};
    // This test accepts any key starting with "filter", not only those that ParseFilterKey would
    // accept.
    if (key.starts_with("filter"))
        return {K::Filter, -1, "", std::nullopt};
    return {};
}

bool CategoryRenameRefused(std::string_view key)
{
    // Artist, album and the three genre nodes are not listed, so their captions stay editable.
    // Every value node is refused through the prefix.
    return OneOf(key, {"master", "photoall", "musicall", "videoall", "gameall", "magazines",
                       "photoalbums", "playlists", "videoseries", "homebrew", "saves", "demo"}) ||
           key.starts_with(kFilter);
}

std::vector<std::string> IdsForGroupDrop(const Database& db, const std::vector<std::string>& ids,
                                         const std::string& groupId)
{
    std::vector<std::string> out;
    pugi::xml_node group = db.GetDBItemNode(groupId);
    const ItemType groupType = GetTypeFromDBID(groupId);
    // An unknown id or a group of a non-group type adds nothing.
    if (!group || !IsGroupType(groupType))
        return out;
    // The current members seed the set, so insert() drops both existing members and ids repeated
    // within `ids`.
    std::unordered_set<std::string> members;
    for (pugi::xml_node m : group.children("memid"))
        members.insert(ElementText(m));
    // Compared with the item's first <type> element only. For a photo album this is the photo
    // type's code, as text.
    const std::string wanted = std::to_string(TypeCode(GetBaseType(groupType)));
    for (const std::string& id : ids) {
        pugi::xml_node item = id.empty() ? pugi::xml_node() : db.GetDBItemNode(id);
        if (!item || StoredText(item.child("type")) != wanted)
            continue;
        if (members.insert(id).second)
            out.push_back(id);
    }
    return out;
}

} // namespace korvi
