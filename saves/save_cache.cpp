/*
 * Loads the stick's save cache, brings it into step with the save-data folder or applies one
 * command's change, writes it back and turns it into the game list. ReadCachedSaves drives the
 * work: it checks the stick, runs LoadCacheFile, then an edit step (UpdatePSPSaveCache or a
 * CacheChange), then WriteCache when needed, and finally ListCachedSaves. Ctx points at the
 * result's log and readError, so messages travel inside StickSaves until TakePSPSaves writes them
 * on the window's thread. SaveCache.unsaved is set by StartEmpty or a repair and cleared only by a
 * successful WriteCache; it also decides whether the cache file's time is trusted.
 */
#include "saves/save_cache.h"

#include "core/library/database.h"
#include "core/stick/device.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/device_path.h"
#include "platform/volumes.h"
#include "saves/save_files.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unordered_set>

namespace korvi {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLog = "PSP SAVES";
// A cache lists a few hundred saves in some tens of kilobytes.
constexpr off_t kMaxCacheBytes = 32 << 20;
// Texts come back as they were written: whitespace-only texts are kept and CR LF pairs
// are not turned into line feeds.
constexpr unsigned kParseTextsAsTheyAre =
    (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol;

std::string Text(pugi::xml_node node, const char* element)
{
    return StoredText(node.child(element));
}

void AppendText(pugi::xml_node node, const char* element, const std::string& value)
{
    // Always appends a new element and never replaces an existing one of the same name.
    node.append_child(element).text().set(value.c_str());
}

pugi::xml_node SavesOf(SaveCache& cache)
{
    return cache.xmlCacheDoc.document_element().child("saves");
}

void StartEmpty(SaveCache& cache)
{
    // Marked unsaved so that ReadCachedSaves writes it even when the edit step reports no change.
    cache.xmlCacheDoc.load_string(kEmptySaveCache);
    cache.unsaved = true;
}

// What the routines below work with: the stick, and the run log's lines they leave for
// the window's thread.
struct Ctx {
    const StickRef& stick;
    std::vector<std::string>& log;
    std::string& readError; // the first save file that could not be read
};

void LoadCacheFile(Ctx& c, SaveCache& cache)
{
    // Reset first so that a failed parse leaves no partial tree behind.
    cache.xmlCacheDoc.reset();
    cache.unsaved = false;
    const std::string& drive = c.stick.drive;
    std::optional<fs::path> found = platform::FindEntryNoCase(drive, kSaveCacheName);
    // The existing spelling at the stick's root is reused, so a rewrite replaces that file instead
    // of adding a second one in another case.
    cache.file = found ? *found : fs::path(drive) / kSaveCacheName;

    struct stat st {};
    // lstat does not follow a link, so S_ISREG below rejects one and it gets moved aside; any
    // lstat failure, such as a missing file, starts an empty cache and moves nothing.
    if (::lstat(cache.file.c_str(), &st) != 0) {
        StartEmpty(cache);
        return;
    }
    // Accepted only when it is a regular file within the size limit that parses with root element
    // "file"; the short-circuit skips parsing an oversized file.
    if (S_ISREG(st.st_mode) && st.st_size <= kMaxCacheBytes &&
        cache.xmlCacheDoc.load_file(cache.file.c_str(), kParseTextsAsTheyAre) &&
        std::string_view(cache.xmlCacheDoc.document_element().name()) == "file") {
        // A valid root without "saves" gets one and is marked for writing.
        if (!SavesOf(cache)) {
            cache.xmlCacheDoc.document_element().append_child("saves");
            cache.unsaved = true;
        }
        return;
    }
    // Anything else is renamed, for example Korvi_SaveCache.xml to Korvi_SaveCache.xml.bad, and
    // replaced by an empty cache that the update step then refills.
    fs::path bad = cache.file;
    bad += ".bad";
    if (std::rename(cache.file.c_str(), bad.c_str()) == 0)
        c.log.push_back("Save cache could not be read; moved aside as " + bad.string());
    else
        c.log.push_back("Save cache could not be read and could not be moved aside: " +
                        cache.file.string());
    StartEmpty(cache);
}

bool WriteCache(Ctx& c, SaveCache& cache)
{
    // The mount table is checked again right before writing; when the stick is gone, unsaved stays
    // set.
    if (!StickIsThere(c.stick)) {
        c.log.push_back("Save cache not written: the PSP is gone");
        return false;
    }
    std::ostringstream out;
    // Raw output with no declaration, and empty texts are written as open and close tags.
    cache.xmlCacheDoc.save(out, "",
                           pugi::format_raw | pugi::format_no_declaration |
                               pugi::format_no_empty_element_tags,
                           pugi::encoding_utf8);
    std::string error;
    if (!platform::WriteFileAtomic(cache.file, out.str(), &error)) {
        c.log.push_back("Cannot write the save cache " + cache.file.string() + ": " + error);
        return false;
    }
    // Cleared only after the atomic write succeeded.
    cache.unsaved = false;
    return true;
}

bool AddSaveToCache(Ctx& c, SaveCache& cache, const fs::path& folder)
{
    const std::string name = folder.filename().string();
    // A folder name that is not plain, a missing PARAM.SFO or one that cannot be read adds nothing
    // and returns false.
    std::optional<fs::path> param = IsPlainFolderName(name) ? FindParamFile(folder) : std::nullopt;
    std::optional<SaveParams> params = param ? ReadSaveParams(*param, &c.readError) : std::nullopt;
    pugi::xml_node saves = SavesOf(cache);
    if (!params || !saves)
        return false;
    pugi::xml_node game;
    // Games are matched by exact name text, first match first; this function never checks for a
    // repeated item, which UpdatePSPSaveCache drops later.
    for (pugi::xml_node g : saves.children("game")) {
        if (Text(g, "name") == params->game) {
            game = g;
            break;
        }
    }
    if (!game) {
        game = saves.append_child("game");
        AppendText(game, "name", params->game);
    }
    pugi::xml_node item = game.append_child("item");
    AppendText(item, "title", params->title);
    AppendText(item, "detail", ConvertLineBreaks(params->detail));
    AppendText(item, "folder", name);
    return true;
}

std::optional<timespec> ModifiedAt(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    // The link's own modification time with nanoseconds, because lstat is used.
    return st.st_mtim;
}

bool IsNewer(const timespec& a, const timespec& b)
{
    // Seconds first, then nanoseconds; equal times are not newer.
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Whether the save's PARAM.SFO was written after `since`.
bool ChangedSince(const fs::path& folder, const std::optional<timespec>& since)
{
    // With no trusted cache time (new, rebuilt or unreadable cache file), no save counts as
    // changed.
    if (!since)
        return false;
    std::optional<fs::path> param = FindParamFile(folder);
    std::optional<timespec> at = param ? ModifiedAt(*param) : std::nullopt;
    return at && IsNewer(*at, *since);
}

// The icon0.png and pic1.png of a save folder, in any case; empty when absent.
void FindPictures(const fs::path& folder, SaveItem& save)
{
    std::error_code ec;
    // On a case-sensitive volume several spellings can coexist; the smallest full path wins
    // whatever the listing order, e.g. ".../ICON0.PNG" before ".../icon0.png". Links are skipped,
    // and a listing error leaves the paths empty.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->symlink_status(sec).type() != fs::file_type::regular)
            continue;
        const std::string name = it->path().filename().string();
        if (platform::EqualNoCase(name, "icon0.png") &&
            (save.IconPath.empty() || it->path().string() < save.IconPath))
            save.IconPath = it->path().string();
        else if (platform::EqualNoCase(name, "pic1.png") &&
                 (save.PicPath.empty() || it->path().string() < save.PicPath))
            save.PicPath = it->path().string();
    }
}

void ListCachedSaves(Ctx& c, SaveCache& cache, std::vector<SaveGame>& PSPGames)
{
    std::optional<fs::path> found = SaveDataFolder(c.stick);
    // The path is still built when the stick is gone, so entries always get a Path.
    const fs::path saveData = found ? *found : fs::path(c.stick.drive) / "PSP" / "SAVEDATA";
    bool firstGame = true;
    for (pugi::xml_node game : SavesOf(cache).children("game")) {
        SaveGame listed;
        listed.Name = Text(game, "name");
        bool firstSave = true;
        for (pugi::xml_node item : game.children("item")) {
            const std::string folder = Text(item, "folder");
            // Such items are left out of the list but stay in the cache.
            if (!IsPlainFolderName(folder) || !IsSaveFolderName(folder))
                continue;
            SaveItem& s = NextListEntry(listed.Saves, firstSave);
            firstSave = false;
            s.Title = Text(item, "title");
            s.Detail = Text(item, "detail");
            s.Folder = folder;
            s.Path = (saveData / folder).string();
            FindPictures(s.Path, s);
        }
        // firstSave is still true only when no item of this game was listed.
        if (firstSave)
            continue; // nothing of this game can be listed
        NextListEntry(PSPGames, firstGame) = std::move(listed);
        firstGame = false;
    }
}

} // namespace

StickRef StickRefOf(AppState& app)
{
    GetVolumeSource(app);
    // Copies what the jobs need, so that later checks through the StickRef do not read `app`.
    return {app.device.gPSPConnected, app.device.gPSPDrive, app.device.volumeDevice, app.volumes};
}

bool StickIsThere(const StickRef& stick)
{
    if (!stick.connected || !stick.volumes)
        return false;
    // The drive must still be a mount point, and its device id must be the recorded one, so a
    // different stick mounted at the same place counts as not there.
    std::optional<platform::Volume> v = stick.volumes->findMount(stick.drive);
    return v && v->deviceId == stick.volumeDevice;
}

bool StickIsThere(AppState& app)
{
    return StickIsThere(StickRefOf(app));
}

std::optional<fs::path> SaveDataFolder(const StickRef& stick)
{
    if (!StickIsThere(stick))
        return std::nullopt;
    std::optional<fs::path> found = platform::ResolveDevicePath(stick.drive, "PSP/SAVEDATA", false);
    return found ? *found : fs::path(stick.drive) / "PSP" / "SAVEDATA";
}

namespace {

void UpdatePSPSaveCache(Ctx& c, SaveCache& cache)
{
    std::optional<fs::path> saveData = SaveDataFolder(c.stick);
    pugi::xml_node saves = SavesOf(cache);
    // No stick, or a cache without "saves": nothing changes.
    if (!saveData || !saves)
        return;

    // The save folders as the file system lists them; links are not followed.
    std::vector<std::string> folders;
    // A missing or linked save-data folder leaves `folders` empty, so every cached item is dropped
    // below.
    if (IsRealFolder(*saveData)) {
        std::error_code ec;
        fs::directory_iterator it(*saveData, ec);
        for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            std::string name = it->path().filename().string();
            if (it->symlink_status(sec).type() == fs::file_type::directory &&
                IsSaveFolderName(name))
                folders.push_back(std::move(name));
        }
        // A listing error returns before any edit, so the cache stays as it was loaded.
        if (ec) {
            c.log.push_back("Cannot read " + saveData->string() + ": " + ec.message());
            return;
        }
    }
    const std::unordered_set<std::string> present(folders.begin(), folders.end());
    // A cache that is new or was rebuilt has no file time worth comparing.
    const std::optional<timespec> cacheTime = cache.unsaved ? std::nullopt : ModifiedAt(cache.file);

    // Starts as unsaved so that a fresh cache is written here, once.
    bool changed = cache.unsaved;
    std::unordered_set<std::string> listed;
    for (pugi::xml_node game = saves.child("game"); game;) {
        // Taken before any removal, because a removed node's handle no longer leads to its
        // siblings.
        pugi::xml_node nextGame = game.next_sibling("game");
        for (pugi::xml_node item = game.child("item"); item;) {
            pugi::xml_node nextItem = item.next_sibling("item");
            const std::string folder = Text(item, "folder");
            // Kept only when the name is plain, the folder exists, it is the first item for that
            // folder and its PARAM.SFO is not newer; e.g. a second item naming "A" is removed even
            // if the first is kept.
            if (IsPlainFolderName(folder) && present.count(folder) && !listed.count(folder) &&
                !ChangedSince(*saveData / folder, cacheTime)) {
                listed.insert(folder);
            } else {
                game.remove_child(item);
                changed = true;
            }
            item = nextItem;
        }
        // A game left with no items goes too.
        if (!game.child("item")) {
            saves.remove_child(game);
            changed = true;
        }
        game = nextGame;
    }
    // Folders whose items were dropped as changed are not in `listed`, so they are read again and
    // appended here, in listing order.
    for (const std::string& folder : folders) {
        if (!listed.count(folder) && AddSaveToCache(c, cache, *saveData / folder))
            changed = true;
    }
    // A failed write is only logged; the cache stays unsaved, and ReadCachedSaves tries again.
    if (changed)
        WriteCache(c, cache);
}

// Writes the lines a routine left into the run log.
void Flush(AppState& app, const std::vector<std::string>& log)
{
    for (const std::string& line : log)
        WriteLog(app, line, kLog);
}

} // namespace

bool WriteEmptySaveCacheAt(const std::string& mountPoint, std::string* error)
{
    std::optional<fs::path> found =
        platform::FindEntryNoCase(mountPoint, kSaveCacheName, platform::EntryKind::File);
    // EntryKind::File matches only a file, so an existing cache keeps its spelling.
    const fs::path file = found ? *found : fs::path(mountPoint) / kSaveCacheName;
    std::string why;
    if (platform::WriteFileAtomic(file, kEmptySaveCache, &why))
        return true;
    if (error)
        *error = "cannot write the save cache " + file.string() + ": " + why;
    return false;
}

namespace {

// Reads the stick's cache file, lets `edit` change it (true: it changed), writes it back
// when it changed or was made afresh, and lists its saves.
StickSaves ReadCachedSaves(const StickRef& stick, const std::function<bool(Ctx&, SaveCache&)>& edit)
{
    StickSaves r;
    // A stick that is gone gives `there` false, no log and the empty list.
    if (!StickIsThere(stick))
        return r;
    r.there = true;
    r.drive = stick.drive;
    r.volumeDevice = stick.volumeDevice;
    // The references make every message end up in the returned StickSaves.
    Ctx c{stick, r.log, r.readError};
    LoadCacheFile(c, r.cache);
    const bool changed = edit(c, r.cache);
    // Written when the edit changed it or when it was made or repaired on load.
    if (changed || r.cache.unsaved)
        WriteCache(c, r.cache);
    // Listed from the in-memory document even if the write failed.
    ListCachedSaves(c, r.cache, r.games);
    return r;
}

} // namespace

StickSaves ReadPSPSaves(const StickRef& stick, bool bSkipCacheCheck)
{
    return ReadCachedSaves(stick, [bSkipCacheCheck](Ctx& c, SaveCache& cache) {
        if (!bSkipCacheCheck)
            UpdatePSPSaveCache(c, cache);
        // UpdatePSPSaveCache writes for itself, so false avoids a second write.
        return false;
    });
}

namespace {

// Removes the first save listed under the folder name `name`, and its game when no save
// of it is left; false when the cache lists none.
bool RemoveSaveFromCache(SaveCache& cache, const std::string& name)
{
    // Searches in document order and removes only the first match; SavesOf is looked up again for
    // removing the game.
    for (pugi::xml_node game : SavesOf(cache).children("game")) {
        for (pugi::xml_node item : game.children("item")) {
            if (Text(item, "folder") != name)
                continue;
            game.remove_child(item);
            if (!game.child("item"))
                SavesOf(cache).remove_child(game);
            return true;
        }
    }
    return false;
}

} // namespace

bool CacheLoaded(const SaveCache& cache)
{
    // Also true for an empty cache from StartEmpty.
    return static_cast<bool>(cache.xmlCacheDoc.document_element().child("saves"));
}

StickSaves ReadPSPSavesAfter(const StickRef& stick, const CacheChange& change, bool checkInstead)
{
    // The change is ignored: a full reconciliation covers it.
    if (checkInstead)
        return ReadPSPSaves(stick);
    return ReadCachedSaves(stick, [&change](Ctx& c, SaveCache& cache) {
        bool changed = false;
        // Removal runs before the addition, so a replaced save (the same name in both fields) ends
        // as a single item holding the new values.
        if (!change.removed.empty() && RemoveSaveFromCache(cache, change.removed))
            changed = true;
        if (!change.added.empty() && AddSaveToCache(c, cache, change.added))
            changed = true;
        return changed;
    });
}

bool TakePSPSaves(AppState& app, StickSaves& read, SaveCache& cache,
                  std::vector<SaveGame>& PSPGames)
{
    Flush(app, read.log);
    // Cleared so that calling again does not log the same lines twice.
    read.log.clear();
    if (!read.readError.empty()) {
        app.ui().messageBox(read.readError);
        read.readError.clear();
    }
    if (!read.there) {
        app.ui().messageBox("PSP is not connected");
        return false;
    }
    // Copies the tree; the list is moved, so `read.games` should not be used afterwards.
    cache.xmlCacheDoc.reset(read.cache.xmlCacheDoc);
    cache.file = read.cache.file;
    cache.unsaved = read.cache.unsaved;
    PSPGames = std::move(read.games);
    return true;
}

} // namespace korvi
