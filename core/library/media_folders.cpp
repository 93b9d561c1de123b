#include "core/library/media_folders.h"

#include "core/library/app_state.h"
#include "core/library/file_names.h"
#include "core/library/file_routines.h"
#include "core/library/item_model.h"
#include "platform/file_move.h"
#include "platform/text.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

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

// Two regular files of equal size and bytes.
bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const auto sizeA = fs::file_size(a, ec);
    if (ec || !fs::is_regular_file(fs::symlink_status(b, ec)) || fs::file_size(b, ec) != sizeA ||
        ec)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    char bufA[1 << 14], bufB[1 << 14];
    while (fa && fb) {
        fa.read(bufA, sizeof bufA);
        fb.read(bufB, sizeof bufB);
        if (fa.gcount() != fb.gcount() || !std::equal(bufA, bufA + fa.gcount(), bufB))
            return false;
    }
    return fa.eof() && fb.eof();
}

// Moves the item's file into `folder` under `name` (made unique) and stores the path.
bool moveFile(AppState& app, const std::string& id, const fs::path& folder, const std::string& name,
              UniqueNames* names)
{
    const std::string from = app.gDBDoc.GetDBItemElement(id, "path");
    if (from.empty())
        return false;
    const std::string fileName = ComputerFileName(name);
    const fs::path target = folder / fileName;
    std::error_code ec;
    const fs::file_status there = fs::symlink_status(target, ec);
    std::string error;
    if (there.type() == fs::file_type::not_found && (!names || names->fresh(folder, fileName))) {
        // Nothing is there to be the file already or to take over, and the name is the
        // first a unique one would be.
        if (platform::MoveFileNoReplace(from, target, &error)) {
            app.gDBDoc.SetDBItemElement(id, "path", target.string());
            return true;
        }
        if (!fs::exists(fs::symlink_status(target, ec))) {
            WriteLog(app, "Could not move " + from + " to " + target.string() + ": " + error,
                     "ERROR");
            return false;
        }
        // Taken meanwhile: another name below.
    } else {
        if (fs::equivalent(from, target, ec))
            return true; // already there
        // An earlier move of this very file that was cut off before the library was saved
        // left it here unlisted: take it over rather than make a " (2)" copy beside it.
        if (fs::exists(there) && !app.gDBDoc.FindDBItemByPath(target.string()) &&
            sameFile(from, target)) {
            fs::remove(from, ec);
            app.gDBDoc.SetDBItemElement(id, "path", target.string());
            WriteLog(app, "Took over " + target.string() + ", left by an earlier move", "Move");
            return true;
        }
    }
    const fs::path to = names ? names->take(folder, fileName) : UniquePath(folder, fileName);
    if (!platform::MoveFileNoReplace(from, to, &error)) {
        WriteLog(app, "Could not move " + from + " to " + to.string() + ": " + error, "ERROR");
        return false;
    }
    app.gDBDoc.SetDBItemElement(id, "path", to.string());
    return true;
}

bool moveItem(AppState& app, const std::string& sDBID, UniqueNames* names)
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
        fs::create_directories(root / folder, ec);
        return moveFile(app, sDBID, root / folder, ext.empty() ? base : base + "." + ext, names);
    }
    const char* parent = groupFolder(type);
    if (!parent)
        return true; // homebrew, demos and the rest stay where they are
    const fs::path folder =
        root / parent / ComputerFileName(app.gDBDoc.GetDBItemElement(sDBID, "name"));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        WriteLog(app, "Could not create " + folder.string(), "ERROR");
        return false;
    }
    bool all = true;
    for (pugi::xml_node m : app.gDBDoc.GetDBItemMemIDs(sDBID)) {
        const std::string member = ElementText(m);
        all = moveFile(app, member, folder,
                       GetFileName(app.gDBDoc.GetDBItemElement(member, "path")), names) &&
              all;
    }
    return all;
}

} // namespace

fs::path LibraryFolder(const AppState& app)
{
    return app.options.gDefaultDBPath.empty() ? app.appDir : fs::path(app.options.gDefaultDBPath);
}

bool CreateMediaFolders(AppState& app, const std::string& sPath)
{
    if (sPath.empty())
        return false;
    std::error_code ec;
    const fs::path root(sPath);
    fs::create_directories(root, ec);
    if (ec || !fs::is_directory(root, ec))
        return false;
    for (std::string_view folder : kMediaFolders) {
        fs::create_directory(root / folder, ec);
        if (ec || !fs::is_directory(root / folder, ec))
            return false;
    }
    app.options.gDefaultDBPath = sPath;
    return true;
}

namespace {

// The first free of folder/name, "base (first).ext", "base (first + 1).ext", ...; `used`
// is the number it took (1: the plain name).
fs::path firstFree(const fs::path& folder, const std::string& name, unsigned first, unsigned& used)
{
    std::error_code ec;
    fs::path candidate = folder / name;
    if (first <= 1 && !fs::exists(fs::symlink_status(candidate, ec))) {
        used = 1;
        return candidate;
    }
    // The number goes before the extension; a leading dot starts no extension.
    const std::size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string base = hasExt ? name.substr(0, dot) : name;
    const std::string dotExt = hasExt ? name.substr(dot) : "";
    for (unsigned n = std::max(first, 2u);; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")" + dotExt;
        candidate = folder / (CutUtf8(base, kMaxComputerNameBytes - suffix.size()) + suffix);
        if (!fs::exists(fs::symlink_status(candidate, ec))) {
            used = n;
            return candidate;
        }
    }
}

} // namespace

fs::path UniquePath(const fs::path& folder, const std::string& name)
{
    unsigned used = 0;
    return firstFree(folder, name, 1, used);
}

bool UniqueNames::fresh(const fs::path& folder, const std::string& name) const
{
    return !next_.contains((folder / name).string());
}

fs::path UniqueNames::take(const fs::path& folder, const std::string& name)
{
    unsigned& next = next_[(folder / name).string()];
    unsigned used = 0;
    fs::path path = firstFree(folder, name, next, used);
    next = used + 1;
    return path;
}

bool MoveItemToMediaFolder(AppState& app, const std::string& sDBID)
{
    return moveItem(app, sDBID, nullptr);
}

bool MoveItemToMediaFolder(AppState& app, const std::string& sDBID, UniqueNames& names)
{
    return moveItem(app, sDBID, &names);
}

} // namespace korvi
