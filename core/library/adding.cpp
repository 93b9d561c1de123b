#include "core/library/adding.h"

#include "core/library/app_state.h"
#include "core/library/db_text.h"
#include "core/library/file_routines.h"
#include "core/library/item_model.h"
#include "platform/text.h"
#include "readers/id3.h"
#include "readers/mp4_title.h"
#include "readers/pbp.h"
#include "readers/picture_size.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

bool listed(const std::vector<std::string>& list, const std::string& ext)
{
    return std::find(list.begin(), list.end(), ext) != list.end();
}

// Why a file of a supported type is not added, before anything of it is read:
// kRefused, kSkippedHidden, or empty when it may be added.
std::optional<std::string> refusal(AppState& app, const std::string& sPath)
{
    // The type is known to be supported here: only the path can refuse the file.
    if (!IsStorablePath(sPath)) {
        WriteLog(app, "Not added, the name cannot be stored - " + PrintableName(sPath), "ERROR");
        return kRefused;
    }
    if (app.gDBDoc.FindDBItemByPath(sPath)) {
        app.ui().messageBox("This file already exists in the DB");
        return kRefused;
    }
    if (!app.options.gAddHiddenFiles && IsHiddenFile(sPath))
        return kSkippedHidden;
    return std::nullopt;
}

MediaFacts readFacts(platform::FileSource& file, ItemType type, const std::string& sPath)
{
    MediaFacts f;
    f.type = type;
    f.opened = true;
    f.size = file.size();
    const std::string ext = GetExtension(sPath);
    switch (type) {
    case ItemType::Music:
        if (ext == "mp3") {
            ID3Tag tag; // fresh for every file: nothing carries over
            if (ReadID3v2Tag(file, tag) || ReadID3v1Tag(file, tag)) {
                f.tagFound = true;
                f.name = tag.Title;
                f.artist = tag.Artist;
                f.album = tag.Album;
                f.genre = tag.Genre;
            }
        }
        break;
    case ItemType::Photo:
        f.picture = ReadPictureSize(file);
        break;
    case ItemType::Video:
        f.name = GetMP4Title(file);
        break;
    case ItemType::Demo:
        f.name = GetPBPSFOValue(file, "TITLE");
        break;
    default:
        break;
    }
    return f;
}

// Makes the item of a file read before.
std::string appendItem(AppState& app, const std::string& sPath, const MediaFacts& facts)
{
    const ItemType type = facts.type;
    Database& db = app.gDBDoc;
    const std::string id = GenerateDBID(app, sPath, type, facts.size);
    const std::string ext = GetExtension(sPath);
    const std::string typeText = std::to_string(TypeCode(type));
    const std::string sizeText = std::to_string(facts.size);
    // An item without a title of its own is shown by its file name.
    const std::string fileName = RemoveExtension(GetFileName(sPath));
    auto nameOr = [&](const std::string& title) -> std::string_view {
        return title.empty() ? fileName : title;
    };
    std::string height, width;

    ItemField fields[12];
    std::size_t n = 0;
    auto set = [&](const char* element, std::string_view value) { fields[n++] = {element, value}; };
    set("id", id);
    set("type", typeText);
    switch (type) {
    case ItemType::Music: {
        set("format", ext);
        // Every song gets the four fields the lists and the tree read, empty where the
        // file has no tag.
        set("name", nameOr(facts.name));
        set("artist", facts.artist);
        set("album", facts.album);
        set("musicgenre", facts.genre);
        set("path", sPath);
        set("size", sizeText);
        break;
    }
    case ItemType::Photo: {
        height = std::to_string(facts.picture.height);
        width = std::to_string(facts.picture.width);
        set("format", ext);
        set("path", sPath);
        set("size", sizeText);
        set("name", fileName);
        set("sizeh", height);
        set("sizew", width);
        set("photogenre", "");
        set("magname", "");
        set("issue", "");
        break;
    }
    case ItemType::Video:
        set("format", ext);
        set("path", sPath);
        set("size", sizeText);
        set("name", nameOr(facts.name));
        set("thumbpath", "");
        set("vidgenre", "");
        set("series", "");
        break;
    case ItemType::Demo:
        set("path", sPath);
        set("size", sizeText);
        set("name", facts.name);
        break;
    default: // no extension stands for the other types
        break;
    }
    db.AppendDBItem(std::span<const ItemField>(fields, n));
    if (app.gDebugLog)
        WriteLog(app, "Item added to DB - " + id, "Added File");
    return id;
}

// Adds a file of a supported type. `file` is the file already open, or not open yet:
// it is then opened once the path is known to be new. Every reader works on this one
// open file, and its size comes from the same status query.
std::string addFile(AppState& app, const std::string& sPath, ItemType type,
                    platform::FileSource& file)
{
    if (auto no = refusal(app, sPath))
        return *no;
    if (!file.isOpen() && !file.open(sPath)) {
        // Gone (or never a file) between being picked and being added.
        WriteLog(app, "Could not read " + sPath, "ERROR");
        return kRefused;
    }
    return appendItem(app, sPath, readFacts(file, type, sPath));
}

} // namespace

bool IsHiddenFile(const std::string& sPath)
{
    // The first character of the file name, without copying it out.
    const auto slash = sPath.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return start < sPath.size() && sPath[start] == '.';
}

bool IsStorablePath(const std::string& sPath)
{
    if (!platform::IsValidUtf8(
            platform::ByteView(reinterpret_cast<const std::uint8_t*>(sPath.data()), sPath.size())))
        return false;
    // The document keeps tab and line feed; a carriage return reads back as a line feed.
    return sPath.find('\r') == std::string::npos && IsXmlSafeText(sPath);
}

ItemType GetTypeFromExtension(const std::vector<std::string>& musicFormats,
                              const std::vector<std::string>& videoFormats,
                              const std::vector<std::string>& photoFormats,
                              const std::string& sPath)
{
    const std::string ext = GetExtension(sPath);
    if (ext.empty())
        return ItemType::None;
    if (ext == "pbp")
        return ItemType::Demo;
    if (listed(musicFormats, ext))
        return ItemType::Music;
    if (listed(videoFormats, ext))
        return ItemType::Video;
    if (listed(photoFormats, ext))
        return ItemType::Photo;
    return ItemType::None;
}

ItemType GetTypeFromExtension(const AppState& app, const std::string& sPath)
{
    return GetTypeFromExtension(app.gMusicFormats, app.gVideoFormats, app.gPhotoFormats, sPath);
}

bool IsInDBOrUnsupported(const AppState& app, const std::string& sPath)
{
    if (GetTypeFromExtension(app, sPath) == ItemType::None)
        return true;
    return static_cast<bool>(app.gDBDoc.FindDBItemByPath(sPath));
}

std::string AddFileToDB(AppState& app, const std::string& sPath)
{
    const ItemType type = GetTypeFromExtension(app, sPath);
    if (type == ItemType::None)
        return kRefused;
    platform::FileSource file;
    return addFile(app, sPath, type, file);
}

MediaFacts ReadMediaFacts(const std::string& sPath, ItemType type)
{
    platform::FileSource file;
    if (type == ItemType::None || !file.open(sPath)) {
        MediaFacts none;
        none.type = type;
        return none;
    }
    return readFacts(file, type, sPath);
}

std::string AddReadFileToDB(AppState& app, const std::string& sPath, const MediaFacts& facts)
{
    if (facts.type == ItemType::None)
        return kRefused;
    if (auto no = refusal(app, sPath))
        return *no;
    if (!facts.opened) {
        WriteLog(app, "Could not read " + sPath, "ERROR");
        return kRefused;
    }
    return appendItem(app, sPath, facts);
}

JobId CancelAddingWith(AppState& app, AddProgress& window, JobId id)
{
    if (id)
        window.onCancel([&app, id] { app.jobs.cancel(id); });
    else
        window.close();
    return id;
}

JobId AddFileListToDB(AppState& app, const std::vector<std::string>& sFiles,
                      std::function<void()> ended)
{
    struct Picked {
        std::string path;
        ItemType type = ItemType::None;
        MediaFacts facts;
        bool read = false; // false: the job was cancelled before the file
        bool found = true;
    };
    auto picked = std::make_shared<std::vector<Picked>>();
    picked->reserve(sFiles.size());
    for (const std::string& path : sFiles)
        picked->push_back({path, GetTypeFromExtension(app, path), {}, false, true});

    AddProgress& window = app.ui().addProgress();
    window.show();
    JobHooks hooks;
    hooks.progress = [&window](const JobProgress& p) { window.setPath(p.text); };
    hooks.ended = [&window, ended = std::move(ended)] {
        window.close();
        if (ended)
            ended();
    };
    // The files are read on a worker, where a disk that stops answering holds up no
    // window; the items are made on the window's thread, in the order picked.
    const JobId id = app.jobs.submit(
        JobRunner::kAddFilesQueue,
        [picked](JobContext& ctx) {
            for (Picked& f : *picked) {
                if (ctx.cancelled())
                    return;
                ctx.setText(f.path);
                f.read = true;
                if (f.type == ItemType::None)
                    continue;
                f.facts = ReadMediaFacts(f.path, f.type);
                std::error_code ec;
                f.found = f.facts.opened || fs::exists(f.path, ec);
            }
        },
        [&app, picked] {
            TransferErrors refused;
            app.gDBDoc.reserveItems(picked->size());
            for (const Picked& f : *picked) {
                if (!f.read)
                    break;
                if (!f.found) {
                    AddTransferError(refused, f.path, TransferErrorReason::NotFound);
                    continue;
                }
                if (f.type == ItemType::None || AddReadFileToDB(app, f.path, f.facts) == kRefused)
                    AddTransferError(refused, f.path, TransferErrorReason::NotCompatible);
            }
            ShowTransferErrors(app, refused);
        },
        std::move(hooks));
    return CancelAddingWith(app, window, id);
}

std::string AddHomebrewToDB(AppState& app, const std::string& sName, const std::string& sPath,
                            const std::string& sFormat, std::uint64_t lSize,
                            const std::string& sIconPath, const std::string& sBackPath,
                            const std::string& sShortName)
{
    Database& db = app.gDBDoc;
    const std::string id = GenerateDBID(app, sName, ItemType::Homebrew);
    pugi::xml_node item = db.AppendDBItem();
    db.SetNodeElement(item, "id", id);
    db.SetNodeElement(item, "type", std::to_string(TypeCode(ItemType::Homebrew)));
    db.SetNodeElement(item, "format", sFormat);
    db.SetNodeElement(item, "path", sPath);
    db.SetNodeElement(item, "size", std::to_string(lSize));
    db.SetNodeElement(item, "name", sName);
    if (!sShortName.empty())
        db.SetNodeElement(item, "shortname", sShortName);
    db.SetNodeElement(item, "iconpath", sIconPath);
    db.SetNodeElement(item, "backpath", sBackPath);
    WriteLog(app, "Homebrew added to DB - " + id, "Added File");
    return id;
}

} // namespace korvi
