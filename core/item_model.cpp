/*
 * Maps item types to and from their two-letter id prefixes, and builds new ids that no library
 * item has yet. GenerateDBID joins the type's prefix, "_", a front sample and a back sample of the
 * name taken by fivePart, the file size for photos, videos and music, and a random tail. It
 * retries through IsDBIDUsed until the id is free. The other functions are plain lookups over the
 * type numbers.
 */
#include "core/item_model.h"

#include "core/app_state.h"
#include "core/file_routines.h"
#include "platform/text.h"

#include <filesystem>
#include <system_error>

namespace korvi {

namespace {

// Quotes and spaces are left out of the name part of an id.
bool usable(char32_t c)
{
    return c != U'\'' && c != U' ';
}

// Five usable characters read from the front of `w` (or, with `reverse`, from its
// end); once the text runs out its outermost character repeats. When that character
// is not usable the part stays shorter, so the scan always ends.
std::u32string fivePart(const std::u32string& w, bool reverse)
{
    std::u32string part;
    for (std::size_t i = 0; i < w.size() && part.size() < 5; ++i) {
        char32_t c = reverse ? w[w.size() - 1 - i] : w[i];
        if (usable(c))
            part.push_back(c);
    }
    // Example: "ab" gives "abbbb" read forward and "baaaa" reversed; "a'" stays "a", since the
    // quote cannot pad.
    if (!w.empty()) {
        char32_t edge = reverse ? w.front() : w.back();
        while (part.size() < 5 && usable(edge))
            part.push_back(edge);
    }
    return part;
}

bool isFileType(int iType)
{
    return iType == ItemType::Photo || iType == ItemType::Video || iType == ItemType::Music;
}

} // namespace

std::string DBIDPrefix(int iType)
{
    switch (iType) {
    case ItemType::Photo:
        return "ph";
    case ItemType::Magazine:
        return "ma";
    case ItemType::PhotoAlbum:
        return "pa";
    case ItemType::Video:
        return "vd";
    case ItemType::VideoSeries:
        return "vs";
    case ItemType::Music:
        return "mu";
    case ItemType::Playlist:
        return "pl";
    case ItemType::Homebrew:
        return "hb";
    case ItemType::Demo:
        return "dm";
    default:
        return {};
    }
}

std::string GenerateDBID(AppState& app, const std::string& sText, int iType)
{
    std::string body;
    const bool named = isFileType(iType) || iType == ItemType::Magazine ||
                       iType == ItemType::PhotoAlbum || iType == ItemType::VideoSeries ||
                       iType == ItemType::Playlist || iType == ItemType::Homebrew ||
                       iType == ItemType::Demo;
    if (named) {
        // Photos, videos and music sample their file name without its extension; the other named
        // types sample sText itself.
        std::string word = isFileType(iType) ? RemoveExtension(GetFileName(sText)) : sText;
        const std::u32string w = Utf8ToCodePoints(word);
        for (char32_t c : fivePart(w, false) + fivePart(w, true))
            AppendUtf8(body, c);
        if (isFileType(iType)) {
            std::error_code ec;
            auto size = std::filesystem::file_size(sText, ec);
            // A size that cannot be read counts as 0, and more than five digits keeps only the
            // first five, so 1234567 gives "12345".
            body += PadZeros(std::to_string(ec ? 0 : size).substr(0, 5), 5);
        }
    }
    const std::string head = DBIDPrefix(iType) + "_" + body;
    // Each collision writes an error line before a new random tail is tried.
    for (;;) {
        std::string id = head + RandomString(app.rng, 10);
        if (!IsDBIDUsed(app, id))
            return id;
    }
}

bool IsDBIDUsed(AppState& app, const std::string& sDBID)
{
    if (!app.gDBDoc.GetDBItemNode(sDBID))
        return false;
    WriteLog(app, "Attempt to assign used DBID - " + sDBID, "ERROR");
    return true;
}

int GetTypeFromDBID(const std::string& sDBID)
{
    if (sDBID.empty())
        return -1;
    // An id shorter than three characters is checked on its last character instead.
    char third = sDBID.size() >= 3 ? sDBID[2] : sDBID.back();
    if (third != '_')
        return -1;
    const std::string p = sDBID.substr(0, 2);
    if (p == "ph")
        return ItemType::Photo;
    if (p == "ma")
        return ItemType::Magazine;
    if (p == "pa")
        return ItemType::PhotoAlbum;
    if (p == "vd")
        return ItemType::Video;
    if (p == "vs")
        return ItemType::VideoSeries;
    if (p == "mu")
        return ItemType::Music;
    if (p == "pl")
        return ItemType::Playlist;
    if (p == "hb")
        return ItemType::Homebrew;
    if (p == "sv")
        return ItemType::Save;
    if (p == "dm")
        return ItemType::Demo;
    // An id with "_" third and an unknown prefix counts as a photo.
    return ItemType::Photo;
}

int GetBaseType(int iType)
{
    // The numbers are Video and VideoSeries (3, 4), then Music and Playlist (5, 8); every other
    // type, Magazine and PhotoAlbum included, falls to Photo.
    switch (iType) {
    case 3:
    case 4:
        return ItemType::Video;
    case 5:
    case 8:
        return ItemType::Music;
    default:
        return ItemType::Photo;
    }
}

int GetGroupTypeForItemType(int iType)
{
    switch (iType) {
    case ItemType::Photo:
        return ItemType::Magazine;
    case ItemType::Video:
        return ItemType::VideoSeries;
    case ItemType::Music:
        return ItemType::Playlist;
    default:
        return -1;
    }
}

bool IsGroupType(int iType)
{
    return iType == ItemType::Magazine || iType == ItemType::PhotoAlbum ||
           iType == ItemType::VideoSeries || iType == ItemType::Playlist;
}

} // namespace korvi
