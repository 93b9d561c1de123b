/*
 * Turns the ids of a transfer into a TransferPlan without writing anything. PlanTransfer copies
 * the connected stick's drive, data file path, volumes and media formats from AppState. PlanItem
 * then lays out each id by its type as single files, game folders or a demo. GiveDistinctNames
 * runs last over the whole plan, because clashing names can come from different items.
 */
#include "core/stick/transfer_plan.h"

#include "core/library/app_state.h"
#include "core/library/file_names.h"
#include "core/library/item_model.h"
#include "core/stick/device.h"
#include "core/stick/transfer_names.h"
#include "platform/ascii.h"

#include <cstdlib>
#include <filesystem>
#include <map>

namespace korvi {

namespace {

// Fallbacks for fields that are empty, used both in labels and in file names.
constexpr const char* kUnknownArtist = "Unknown Artist";
constexpr const char* kUnknownTrack = "Unknown Track";
constexpr const char* kUnnamed = "Unnamed";

// Reads the elements of one item node without logging the ones it lacks (music
// without a tag has no name or artist).
struct ItemFields {
    pugi::xml_node node;
    std::string operator[](const char* element) const { return ElementText(node.child(element)); }
};

std::string Join(const char* folder, const std::string& name)
{
    // Device paths are joined with a backslash, as "<folder>\<name>".
    return std::string(folder) + "\\" + name;
}

std::string MusicBase(const ItemFields& f)
{
    std::string artist = f["artist"];
    std::string name = f["name"];
    return StickNameComponent(artist, kUnknownArtist) + " - " +
           StickNameComponent(name, kUnknownTrack);
}

// The file of a photo, music or video item, or of a group member, at its place in a
// folder of the layout. `numbered`: the next free device video name instead.
PlannedFile MemberFile(const ItemFields& f, ItemType type, const std::string& folder, bool numbered)
{
    PlannedFile file;
    file.source = f["path"];
    file.deviceFolder = folder;
    file.member = f["name"];
    // A numbered file keeps fileName empty and gets only its format, "mp4" when none is stored;
    // GiveDistinctNames skips such files.
    if (numbered) {
        file.format = StickNameComponent(f["format"], "mp4");
        return file;
    }
    const char* fallback = type == ItemType::Music ? kUnknownTrack : kUnnamed;
    file.fileName = StickFileName(f["name"], f["format"], fallback);
    return file;
}

// The folder tree below `folder` holds the file `path`.
bool IsUnder(const std::filesystem::path& folder, const std::string& path)
{
    // The file's own folder must lie inside the folder; an empty path never counts.
    return !path.empty() && IsInsideRoot(folder, std::filesystem::path(path).parent_path());
}

PlannedItem PlanItem(AppState& app, const std::string& id)
{
    PlannedItem item;
    item.id = id;
    const ItemFields f{app.gDBDoc.GetDBItemNode(id)};
    // An id with no node gives an item that holds only its id, so nothing is sent for it.
    if (!f.node)
        return item;
    const ItemType type = GetTypeFromDBID(id);
    const std::string name = f["name"];
    item.label = name;
    switch (type) {
    case ItemType::Photo:
        item.files.push_back(MemberFile(f, type, kDevicePhotoFolder, false));
        break;
    case ItemType::Music: {
        std::string artist = f["artist"];
        // The label uses raw fallbacks and "-" without spaces, while the file name below uses the
        // cleaned " - " form; an untagged song "Song" is labelled "Unknown Artist-Song".
        item.label = (artist.empty() ? kUnknownArtist : artist) + "-" +
                     (name.empty() ? kUnknownTrack : name);
        PlannedFile file = MemberFile(f, type, kDeviceMusicFolder, false);
        file.fileName = StickFileName(MusicBase(f), f["format"], kUnknownTrack);
        item.files.push_back(std::move(file));
        break;
    }
    case ItemType::Video: {
        // With the option set, a video keeps its cleaned name in the 280 folder; otherwise it goes
        // to the video folder under a numbered name.
        const bool folder280 = app.options.gUse280VidFolder;
        PlannedFile file =
            MemberFile(f, type, folder280 ? kDevice280VideoFolder : kDeviceVideoFolder, !folder280);
        file.thumbnail = f["thumbpath"];
        file.videoEntry = true;
        file.videoTitle = name;
        item.files.push_back(std::move(file));
        break;
    }
    case ItemType::Magazine:
    case ItemType::PhotoAlbum:
    case ItemType::VideoSeries:
    case ItemType::Playlist: {
        item.group = true;
        const ItemType memberType = GetBaseType(type);
        // A video series gets no group folder; its members go straight into the video folder with
        // numbered names.
        if (type != ItemType::VideoSeries) {
            const char* top =
                memberType == ItemType::Music ? kDeviceMusicFolder : kDevicePhotoFolder;
            // For example, a playlist named "Mix" gets the music folder joined with "Mix".
            item.groupFolder = Join(top, StickNameComponent(name, kUnnamed));
        }
        for (pugi::xml_node memid : app.gDBDoc.GetDBItemMemIDs(id)) {
            const std::string memberId = ElementText(memid);
            const ItemFields m{app.gDBDoc.GetDBItemNode(memberId)};
            // A member id with no node is recorded, and the other members are still planned.
            if (!m.node) {
                item.missingMembers.push_back(memberId);
                continue;
            }
            item.files.push_back(type == ItemType::VideoSeries
                                     ? MemberFile(m, memberType, kDeviceVideoFolder, true)
                                     : MemberFile(m, memberType, item.groupFolder, false));
        }
        break;
    }
    case ItemType::Homebrew: {
        const std::string format = f["format"];
        const std::string path = f["path"];
        // Format "1.0" copies one folder under the item's cleaned name. "1.5" copies two folders,
        // named shortname and shortname with "%", as "__SCE__" and "%__SCE__" folders. Any other
        // format plans no folders.
        if (format == "1.0") {
            item.folders.push_back(
                {path, Join(kDeviceGameFolder, StickNameComponent(name, kUnnamed))});
        } else if (format == "1.5") {
            const std::string shortName = f["shortname"];
            const std::string safeShort = StickNameComponent(shortName, kUnnamed);
            const std::filesystem::path folder(path);
            // The source paths use the raw short name; only the device names use the cleaned one.
            item.folders.push_back(
                {(folder / shortName).string(), Join(kDeviceGameFolder, "__SCE__" + safeShort)});
            item.folders.push_back({(folder / (shortName + "%")).string(),
                                    Join(kDeviceGameFolder, "%__SCE__" + safeShort)});
        }
        break;
    }
    case ItemType::Demo: {
        PlannedDemo demo;
        demo.eboot = f["path"];
        demo.deviceFolder = Join(kDeviceGameFolder, StickNameComponent(name, kUnnamed));
        const std::filesystem::path folder = std::filesystem::path(demo.eboot).parent_path();
        // Scans every library item: with an eboot at /x/demo/EBOOT.PBP, another item at
        // /x/demo/art/a.png sets the flag.
        for (pugi::xml_node other : app.gDBDoc.root().children("dbitem")) {
            const std::string otherPath = ElementText(other.child("path"));
            if (ElementText(other.child("id")) != id && IsUnder(folder, otherPath))
                demo.folderHasOtherItems = true;
        }
        item.demo.push_back(std::move(demo));
        break;
    }
    default:
        break; // not sent
    }
    return item;
}

// Two different files that the layout names alike (two songs of one artist and title,
// members of two groups with one name) would overwrite each other on the stick, and both
// be reported as sent. Within one transfer, the later one gets a numbered name
// ("Band - Song (2).mp3"). The same file sent twice keeps its one name. Names are
// compared without regard to ASCII case, as the stick's file system does.
void GiveDistinctNames(std::vector<PlannedItem>& items)
{
    // Keys pair the device folder with the name, so equal names in different folders never clash.
    std::map<std::string, std::string> taken; // folder\name in lower case -> source
    for (PlannedItem& item : items) {
        for (PlannedFile& f : item.files) {
            if (f.fileName.empty())
                continue; // a numbered device video name is free by construction
            auto key = [&f](const std::string& name) {
                return platform::ToLowerAscii(f.deviceFolder + "\\" + name);
            };
            auto it = taken.find(key(f.fileName));
            // The same source under the same name is one file and keeps that name.
            if (it != taken.end() && it->second == f.source)
                continue;
            if (it != taken.end()) {
                // Without a dot the whole name is the stem and the number goes at the end.
                const std::size_t dot = f.fileName.rfind('.');
                const std::string stem = f.fileName.substr(0, dot);
                const std::string ext = dot == std::string::npos ? "" : f.fileName.substr(dot);
                // Counts up from 2 until a name is free: if "Song.mp3" and "Song (2).mp3" are
                // taken, "Song (3).mp3" is used.
                for (std::uint64_t n = 2;; ++n) {
                    std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
                    if (!taken.count(key(candidate))) {
                        f.fileName = std::move(candidate);
                        break;
                    }
                }
            }
            taken.emplace(key(f.fileName), f.source);
        }
    }
}

} // namespace

// Sources in a fixed order: the files, then the folders, then the demo eboots.
std::vector<std::string> PlannedItem::sources() const
{
    std::vector<std::string> out;
    for (const PlannedFile& f : files)
        out.push_back(f.source);
    for (const PlannedFolder& f : folders)
        out.push_back(f.source);
    for (const PlannedDemo& d : demo)
        out.push_back(d.eboot);
    return out;
}

TransferPlan PlanTransfer(AppState& app, const std::vector<std::string>& ids)
{
    TransferPlan plan;
    plan.drive = app.device.gPSPDrive;
    plan.volumeDevice = app.device.volumeDevice;
    plan.dataFilePath = app.device.gDataFilePath;
    // Called before app.volumes is copied into the plan.
    GetVolumeSource(app);
    plan.volumes = app.volumes;
    // With HOME unset, homeFolder stays empty.
    if (const char* home = std::getenv("HOME"))
        plan.homeFolder = home;
    // The music, photo and video formats are joined into one list, in that order.
    for (const auto* list : {&app.gMusicFormats, &app.gPhotoFormats, &app.gVideoFormats})
        plan.mediaFormats.insert(plan.mediaFormats.end(), list->begin(), list->end());
    plan.items.reserve(ids.size());
    for (const std::string& id : ids)
        plan.items.push_back(PlanItem(app, id));
    GiveDistinctNames(plan.items);
    return plan;
}

} // namespace korvi
