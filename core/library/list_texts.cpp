/*
 * Maps item types to list columns and row kinds, and turns an item's stored elements into cell
 * texts. ItemListColumns gives a list its columns, RowKindForList or RowKindForGroupMembers picks
 * the row kind, and ItemRowTexts then fills, per column key, only the cells Fills allows, reading
 * each element through the database and formatting sizes, dimensions and member counts. Sizes pass
 * through Hundredths, which rounds bytes to hundredths of a million, before MegabytesText spells
 * them out. TileItems builds the homebrew and demo tiles from the same elements.
 */
#include "core/library/list_texts.h"

#include "core/library/database.h"
#include "core/library/db_text.h"
#include "core/library/file_routines.h"
#include "core/library/item_model.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace korvi {

namespace {

// Each entry is key, caption, width in twips (0 for the list's default) and right alignment; only
// the size column is right-aligned.
const std::vector<ListColumn> kPhotoColumns = {
    {"title", "Title", 2880, false},
    {"dims", "Dimentions", 0, false},
    {"format", "Format", 920, false},
    {"photogenre", "Genre", 0, false},
    {"magname", "Magazine Name", 0, false},
    {"issue", "Issue", 0, false},
    {"size", "Size", 960, true},
    {"path", "Path", 0, false},
};
const std::vector<ListColumn> kVideoColumns = {
    {"title", "Title", 2880, false}, {"format", "Format", 920, false},
    {"vidgenre", "Genre", 0, false}, {"series", "Series Name", 0, false},
    {"size", "Size", 960, true},     {"path", "Path", 0, false},
};
const std::vector<ListColumn> kMusicColumns = {
    {"title", "Title", 2880, false},  {"artist", "Artist", 0, false},
    {"album", "Album", 0, false},     {"musicgenre", "Genre", 0, false},
    {"format", "Format", 920, false}, {"size", "Size", 960, true},
    {"path", "Path", 0, false},
};
const std::vector<ListColumn> kNoColumns;

bool OneOf(std::string_view key, std::initializer_list<std::string_view> keys)
{
    for (std::string_view k : keys)
        if (k == key)
            return true;
    return false;
}

// Whether a row of the kind fills the column.
bool Fills(RowKind kind, std::string_view key)
{
    // Every kind but None fills the title, so it is tested before the switch.
    if (key == "title")
        return kind != RowKind::None;
    switch (kind) {
    case RowKind::Photo:
        return OneOf(key, {"dims", "format", "size", "photogenre", "magname", "issue", "path"});
    case RowKind::Video:
        return OneOf(key, {"format", "size", "path", "vidgenre", "series"});
    case RowKind::Music:
        return OneOf(key, {"artist", "album", "musicgenre", "format", "size", "path"});
    // Member rows leave out the group-level tag columns (genre, magazine, issue, series) that the
    // list rows of their type fill.
    case RowKind::PhotoMember:
        return OneOf(key, {"dims", "format", "size", "path"});
    case RowKind::VideoMember:
        return OneOf(key, {"format", "size", "path"});
    case RowKind::MusicMember:
        return OneOf(key, {"artist", "album", "format", "size", "path"});
    // Group rows fill only format and size; ItemRowTexts puts the member count into the format
    // cell.
    case RowKind::Magazine:
    case RowKind::VideoSeries:
    case RowKind::Playlist:
        return OneOf(key, {"format", "size"});
    case RowKind::None:
        break;
    }
    return false;
}

// Not None only for the three group row kinds; ItemRowTexts uses that to choose the group size
// text and the count in the format cell.
int GroupTypeOf(RowKind kind)
{
    switch (kind) {
    case RowKind::Magazine:
        return TypeCode(ItemType::Magazine);
    case RowKind::VideoSeries:
        return TypeCode(ItemType::VideoSeries);
    case RowKind::Playlist:
        return TypeCode(ItemType::Playlist);
    default:
        return TypeCode(ItemType::None);
    }
}

// Hundredths of a million, rounded half to even: exact for whole byte counts.
std::optional<std::int64_t> Hundredths(double bytes)
{
    // The bound keeps the value well inside what a double holds exactly and what int64 holds.
    if (!std::isfinite(bytes) || std::fabs(bytes) > 9.0e15)
        return std::nullopt;
    if (bytes == std::floor(bytes)) {
        const auto n = static_cast<std::int64_t>(std::fabs(bytes));
        // 3,456,789 bytes gives q 345 and r 6,789, above 5,000, so 346, which is "3.46"; 125,000
        // bytes gives q 12 and r exactly 5,000 with q even, so it stays 12, "0.12".
        std::int64_t q = n / 10000;
        const std::int64_t r = n % 10000;
        if (r > 5000 || (r == 5000 && (q & 1)))
            ++q;
        return bytes < 0 ? -q : q;
    }
    // nearbyint rounds ties to even in the default rounding mode.
    return static_cast<std::int64_t>(std::nearbyint(bytes / 10000.0));
}

} // namespace

const std::vector<ListColumn>& ItemListColumns(int baseType)
{
    switch (TypeFromCode(baseType)) {
    case ItemType::Photo:
        return kPhotoColumns;
    case ItemType::Video:
        return kVideoColumns;
    case ItemType::Music:
        return kMusicColumns;
    default:
        return kNoColumns;
    }
}

bool IsLockedColumn(std::string_view columnKey)
{
    return OneOf(columnKey, {"path", "dims", "size", "format"});
}

std::string EditedElement(std::string_view columnKey)
{
    if (columnKey == "title")
        return "name";
    if (OneOf(columnKey, {"artist", "album", "photogenre", "musicgenre", "vidgenre", "issue",
                          "series", "magname"}))
        return std::string(columnKey);
    return {};
}

// Photo albums share the magazine row kind, so their rows also read "n pages".
RowKind RowKindForList(int iType)
{
    switch (TypeFromCode(iType)) {
    case ItemType::Photo:
        return RowKind::Photo;
    case ItemType::Video:
        return RowKind::Video;
    case ItemType::Music:
        return RowKind::Music;
    case ItemType::Magazine:
    case ItemType::PhotoAlbum:
        return RowKind::Magazine;
    case ItemType::VideoSeries:
        return RowKind::VideoSeries;
    case ItemType::Playlist:
        return RowKind::Playlist;
    default:
        return RowKind::None;
    }
}

RowKind RowKindForGroupMembers(int groupType)
{
    switch (TypeFromCode(groupType)) {
    case ItemType::Magazine:
    case ItemType::PhotoAlbum:
        return RowKind::PhotoMember;
    case ItemType::VideoSeries:
        return RowKind::VideoMember;
    case ItemType::Playlist:
        return RowKind::MusicMember;
    default:
        return RowKind::None;
    }
}

std::string MegabytesText(const std::string& storedSize, std::string_view decimalPoint)
{
    const std::optional<double> bytes = ParseStoredNumber(storedSize);
    if (!bytes)
        return {};
    const std::optional<std::int64_t> h = Hundredths(*bytes);
    if (!h)
        return {};
    // The sign is split off and the magnitude printed: 1,230 hundredths gives whole 12 and frac
    // 30, "12.3"; -5 gives whole 0 and frac 5, "-0.05".
    const std::int64_t whole = (*h < 0 ? -*h : *h) / 100;
    const int frac = static_cast<int>((*h < 0 ? -*h : *h) % 100);
    std::string out = (*h < 0 ? "-" : "") + std::to_string(whole);
    if (frac != 0) {
        out += decimalPoint;
        // The tens digit is always written when frac is not 0, so 5 becomes "05"; a trailing zero
        // of the units is dropped.
        out += static_cast<char>('0' + frac / 10);
        if (frac % 10 != 0)
            out += static_cast<char>('0' + frac % 10);
    }
    return out;
}

std::string ItemSizeText(const std::string& storedSize, std::string_view decimalPoint)
{
    std::string mb = MegabytesText(storedSize, decimalPoint);
    // An unparsable size stays empty rather than becoming a bare unit.
    return mb.empty() ? mb : mb + " Mb";
}

std::string GroupSizeText(const std::string& storedSize, std::string_view decimalPoint)
{
    std::string mb = MegabytesText(storedSize, decimalPoint);
    return mb.empty() ? mb : mb + "MB";
}

std::string DimsText(const std::string& width, const std::string& height)
{
    return width + " X " + height;
}

std::string CountText(int groupType, const std::string& noItems)
{
    switch (TypeFromCode(groupType)) {
    case ItemType::Magazine:
    case ItemType::PhotoAlbum:
        return noItems + " pages";
    case ItemType::VideoSeries:
        return noItems + " episodes";
    case ItemType::Playlist:
        return noItems + " tracks";
    default:
        return noItems;
    }
}

std::vector<std::string> ItemRowTexts(const Database& db, pugi::xml_node item, RowKind kind,
                                      const std::vector<std::string>& columnKeys,
                                      std::string_view decimalPoint)
{
    std::vector<std::string> out(columnKeys.size());
    // Computed once per row, as it depends only on the kind.
    const int groupType = GroupTypeOf(kind);
    for (std::size_t i = 0; i < columnKeys.size(); ++i) {
        const std::string& key = columnKeys[i];
        if (!Fills(kind, key))
            continue;
        if (key == "title")
            out[i] = db.GetNodeElement(item, "name");
        else if (key == "dims")
            out[i] = DimsText(db.GetNodeElement(item, "sizew"), db.GetNodeElement(item, "sizeh"));
        else if (key == "size")
            out[i] = groupType != TypeCode(ItemType::None)
                         ? GroupSizeText(db.GetNodeElement(item, "size"), decimalPoint)
                         : ItemSizeText(db.GetNodeElement(item, "size"), decimalPoint);
        else if (key == "format" && groupType != TypeCode(ItemType::None))
            out[i] = CountText(groupType, db.GetNodeElement(item, "noitems"));
        else
            out[i] = db.GetNodeElement(item, key);
    }
    return out;
}

std::vector<TileItem> TileItems(const Database& db, const std::vector<pugi::xml_node>& items,
                                int iType)
{
    std::vector<TileItem> tiles;
    // Demo tiles skip the format line and the background path, which stay empty.
    const bool demo = iType == TypeCode(ItemType::Demo);
    for (pugi::xml_node n : items) {
        TileItem t;
        t.id = db.GetNodeElement(n, "id");
        t.path = db.GetNodeElement(n, "path");
        t.name = db.GetNodeElement(n, "name");
        if (!demo)
            t.line2 = db.GetNodeElement(n, "format");
        const std::optional<double> bytes = ParseStoredNumber(db.GetNodeElement(n, "size"));
        // The same finite bound as Hundredths guards the cast to int64; otherwise sizeText stays
        // empty.
        if (bytes && std::isfinite(*bytes) && std::fabs(*bytes) < 9.0e15)
            t.sizeText = std::to_string(BytesToKB(static_cast<std::int64_t>(*bytes))) + "kb";
        t.iconPath = db.GetNodeElement(n, "iconpath");
        if (!demo)
            t.backPath = db.GetNodeElement(n, "backpath");
        tiles.push_back(std::move(t));
    }
    return tiles;
}

} // namespace korvi
