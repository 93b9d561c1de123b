/*
 * Files library items into a fixed folder tree under the library folder. A photo, video or music
 * file is moved straight into its type's folder. A magazine, photo album, video series or playlist
 * gets a sub-folder named after the group, and each member's file is moved into it. Names pass
 * through SafeFileName and UniquePath so that a move lands on a free name. Each successful move
 * writes the new path back to the item's "path" element. CreateMediaFolders builds the tree and
 * records its root as the library folder used from then on.
 */
#include "core/media_folders.h"

#include "core/app_state.h"
#include "core/file_routines.h"
#include "core/item_model.h"
#include "platform/file_move.h"
#include "platform/text.h"

#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// Longest file name most Linux file systems take, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string cutUtf8(std::string s, std::size_t bytes)
{
    if (s.size() <= bytes)
        return s;
    std::size_t end = bytes;
    // A byte of the form 10xxxxxx continues a character, so the cut backs up to where that
    // character starts. For example "aé" (61 C3 A9) cut to 2: s[2] is A9, end becomes 1, and the
    // result is "a".
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    s.resize(end);
    return s;
}

// Where a single file of this type goes, relative to the library folder.
const char* fileFolder(ItemType type)
{
    switch (type) {
    case ItemType::Photo:
        return "Photos";
    case ItemType::Video:
        return "Videos";
    case ItemType::Music:
        return "Music";
    default:
        return nullptr;
    }
}

const char* groupFolder(ItemType type)
{
    switch (type) {
    case ItemType::Magazine:
        return "Photos/Magazines";
    case ItemType::PhotoAlbum:
        return "Photos/PhotoAlbums";
    case ItemType::VideoSeries:
        return "Videos/VidSeries";
    case ItemType::Playlist:
        return "Music/Playlists";
    default:
        return nullptr;
    }
}

// Moves the item's file into `folder` under `name` (made unique) and stores the path.
bool moveFile(AppState& app, const std::string& id, const fs::path& folder, const std::string& name)
{
    const std::string from = app.gDBDoc.GetDBItemElement(id, "path");
    if (from.empty())
        return false;
    const fs::path target = folder / SafeFileName(name);
    std::error_code ec;
    // With an error code, equivalent returns false when it cannot compare, for instance when the
    // target does not exist yet, and the move then goes ahead.
    if (fs::equivalent(from, target, ec))
        return true; // already there
    const fs::path to = UniquePath(folder, SafeFileName(name));
    std::string error;
    // On failure the error is logged and the stored path is left as it was.
    if (!platform::MoveFileNoReplace(from, to, &error)) {
        WriteLog(app, "Could not move " + from + " to " + to.string() + ": " + error, "ERROR");
        return false;
    }
    app.gDBDoc.SetDBItemElement(id, "path", to.string());
    return true;
}

} // namespace

fs::path LibraryFolder(const AppState& app)
{
    // An empty option means the program's own folder holds the library.
    return app.options.gDefaultDBPath.empty() ? app.appDir : fs::path(app.options.gDefaultDBPath);
}

bool CreateMediaFolders(AppState& app, const std::string& sPath)
{
    if (sPath.empty())
        return false;
    std::error_code ec;
    const fs::path root(sPath);
    fs::create_directories(root, ec);
    // create_directories does not fail on a folder that already exists, but is_directory still
    // rejects a file sitting at that path.
    if (ec || !fs::is_directory(root, ec))
        return false;
    for (std::string_view folder : kMediaFolders) {
        fs::create_directory(root / folder, ec);
        if (ec || !fs::is_directory(root / folder, ec))
            return false;
    }
    // The path is recorded only after every media folder exists, so any failure keeps the earlier
    // library folder.
    app.options.gDefaultDBPath = sPath;
    return true;
}

std::string SafeFileName(std::string_view name)
{
    const std::string text =
        Utf8OrLatin1(ByteView(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    std::string out;
    out.reserve(text.size());
    // '/', bytes below 0x20 and DEL become '_'; bytes from 0x80 up are kept so that UTF-8
    // characters survive. For example "a/b<TAB>c" becomes "a_b_c".
    for (char c : text)
        out += (c == '/' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F) ? '_' : c;
    out = cutUtf8(std::move(out), kMaxNameBytes);
    // Each of these would name the folder itself or its parent.
    if (out.empty() || out == "." || out == "..")
        out = "_";
    return out;
}

fs::path UniquePath(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    fs::path candidate = folder / name;
    // symlink_status makes a dangling link count as taken.
    if (!fs::exists(fs::symlink_status(candidate, ec)))
        return candidate;
    // The number goes before the extension; a leading dot starts no extension.
    const std::size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string base = hasExt ? name.substr(0, dot) : name;
    const std::string dotExt = hasExt ? name.substr(dot) : "";
    // For example, with "pic.jpg" taken the candidates are "pic (2).jpg", "pic (3).jpg" and so on;
    // ".bashrc" has no extension, so it becomes ".bashrc (2)".
    for (unsigned n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")" + dotExt;
        // Only the base is cut, so that base plus suffix stays within 255 bytes.
        candidate = folder / (cutUtf8(base, kMaxNameBytes - suffix.size()) + suffix);
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate;
    }
}

bool MoveItemToMediaFolder(AppState& app, const std::string& sDBID)
{
    const ItemType type = GetTypeFromDBID(sDBID);
    const fs::path root = LibraryFolder(app);
    if (const char* folder = fileFolder(type)) {
        const std::string path = app.gDBDoc.GetDBItemElement(sDBID, "path");
        const std::string file = GetFileName(path);
        const std::string ext = GetExtension(file);
        // A photo takes the item's name; video and music keep their file's base name.
        std::string base = RemoveExtension(file);
        if (type == ItemType::Photo) {
            const std::string name = app.gDBDoc.GetDBItemElement(sDBID, "name");
            if (!name.empty())
                base = name;
        }
        // A library whose tree was never made gets the folder now.
        std::error_code ec;
        // A failure here is not checked: the move then fails and is logged.
        fs::create_directories(root / folder, ec);
        return moveFile(app, sDBID, root / folder, ext.empty() ? base : base + "." + ext);
    }
    const char* parent = groupFolder(type);
    if (!parent)
        return true; // homebrew, demos and the rest stay where they are
    const fs::path folder =
        root / parent / SafeFileName(app.gDBDoc.GetDBItemElement(sDBID, "name"));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        WriteLog(app, "Could not create " + folder.string(), "ERROR");
        return false;
    }
    bool all = true;
    // The call comes before "&& all", so every member is still tried after one of them fails.
    for (pugi::xml_node m : app.gDBDoc.GetDBItemMemIDs(sDBID)) {
        const std::string member = ElementText(m);
        all = moveFile(app, member, folder,
                       GetFileName(app.gDBDoc.GetDBItemElement(member, "path"))) &&
              all;
    }
    return all;
}

} // namespace korvi
