#include "core/folder_scan.h"

#include "core/adding.h"
#include "core/app_state.h"
#include "core/file_routines.h"
#include "core/groups.h"
#include "core/item_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// One ScanFolder call: its flags and whether it has been stopped.
struct Scan {
    AppState& app;
    bool bRecurse;
    bool bAutoGroup;
    bool bSkipKnown;
    bool bNoEvents;
    std::string sFilter;
    bool stopped = false;
};

bool TakenByFilter(const std::string& filter, ItemType type)
{
    auto left = [&](std::size_t i) { return i < filter.size() && filter[i] == '0'; };
    switch (type) {
    case ItemType::Photo:
        return !left(0);
    case ItemType::Music:
        return !left(1);
    case ItemType::Video:
        return !left(2);
    default:
        return true;
    }
}

// A turn for the event loop; false when the scan must stop: Cancel in the adding
// window, or the program closing (the library is gone then).
bool Yield(Scan& s)
{
    s.app.ui().yield();
    if (s.app.closing) {
        s.stopped = true;
    } else if (s.app.ui().addProgress().cancelled()) {
        s.app.ui().addProgress().close();
        s.stopped = true;
    }
    return !s.stopped;
}

void Log(Scan& s, const std::string& message)
{
    WriteLog(s.app, message, "Scan");
}

// The folder's sub-folders and files by name, links left out (logged).
bool ListFolder(Scan& s, const fs::path& dir, std::vector<std::string>& subs,
                std::vector<std::string>& files)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::error_code typeError;
        std::string name = e.path().filename().string();
        if (e.is_symlink(typeError))
            Log(s, "Link not followed - " + PrintableName(e.path().string()));
        else if (e.is_directory(typeError))
            subs.push_back(std::move(name));
        else if (e.is_regular_file(typeError))
            files.push_back(std::move(name));
    }
    if (ec) {
        Log(s, "Could not read folder " + PrintableName(dir.string()) + " - " + ec.message());
        return false;
    }
    std::sort(subs.begin(), subs.end());
    std::sort(files.begin(), files.end());
    return true;
}

void ScanOne(Scan& s, const fs::path& dir)
{
    std::vector<std::string> subs, files;
    if (!ListFolder(s, dir, subs, files))
        return;

    bool group = false;
    if (s.bRecurse && !subs.empty()) {
        for (const std::string& name : subs) {
            const fs::path sub = dir / name;
            if (!IsStorablePath(sub.string())) {
                Log(s, "Folder passed over, its name cannot be stored - " +
                           PrintableName(sub.string()));
                continue;
            }
            ScanOne(s, sub);
            if (s.stopped || (!s.bNoEvents && !Yield(s)))
                return;
        }
    } else if (subs.empty() && s.bAutoGroup) {
        group = true;
    }

    AppState& app = s.app;
    ItemType firstType = ItemType::None;
    std::vector<std::string> ids;
    for (const std::string& name : files) {
        const std::string path = (dir / name).string();
        if (!s.sFilter.empty() && !TakenByFilter(s.sFilter, GetTypeFromExtension(app, path)))
            continue;
        std::string id;
        if (!s.bSkipKnown || !IsInDBOrUnsupported(app, path))
            id = AddFileToDB(app, path);
        if (id.empty() || id == kRefused) {
            // Nothing added; the window still gets its turn (a folder of known files
            // must not hold it up).
            if (!Yield(s))
                return;
            continue;
        }
        if (!s.bNoEvents && !Yield(s))
            return;
        WriteLog(app, "New File Found - " + path, "New File");
        const ItemType type = GetTypeFromDBID(id);
        if (firstType == ItemType::None)
            firstType = type;
        else if (type != firstType)
            group = false;
        app.ui().addProgress().setPath(path);
        if (!Yield(s))
            return; // cancelled: no group for this folder
        if (group)
            ids.push_back(id);
    }

    const ItemType groupType = GetGroupTypeForItemType(firstType);
    if (!group || ids.empty() || groupType == ItemType::None)
        return;
    // An item deleted by the user while the scan gave the window its turns is no member.
    std::erase_if(ids, [&](const std::string& id) { return !app.gDBDoc.GetDBItemNode(id); });
    if (ids.empty())
        return;
    CreateGroup(app, ids, dir.filename().string(), groupType);
    if (!s.bNoEvents)
        Yield(s);
}

// The folder as one spelling, so that a file met through two watch folders (one inside
// the other, or one reached through a link) has one path.
fs::path RootFolder(const std::string& sPath)
{
    std::error_code ec;
    fs::path root = fs::canonical(sPath, ec);
    if (ec)
        root = fs::path(sPath).lexically_normal();
    if (root.has_relative_path() && !root.has_filename())
        root = root.parent_path(); // no trailing separator
    return root;
}

} // namespace

bool ScanFolder(AppState& app, const std::string& sPath, bool bRecurse, bool bAutoGroup,
                bool bSkipKnown, bool bNoEvents, const std::string& sFilter)
{
    Scan s{app, bRecurse, bAutoGroup, bSkipKnown, bNoEvents, sFilter};
    if (app.closing)
        return false;
    ScanOne(s, RootFolder(sPath));
    return !s.stopped;
}

std::string WatchFolderFilter(const WatchFolder& folder)
{
    std::string filter;
    for (std::int16_t flag : {folder.iPhoto, folder.iMusic, folder.iVideo})
        filter += flag == 0 ? '0' : '1';
    return filter;
}

void RunBackScan(AppState& app)
{
    if (app.gScanning)
        return;
    Host& host = app.ui();
    app.gScanning = true;
    host.backScanRunning(true);
    WriteLog(app, "Begining background scan", "Back Scan");

    if (app.gNoWatchFolders) {
        WriteLog(app, "Scan Failed, no watch folders defined", "Back Scan");
    } else {
        // The scan shows no window; Cancel of an earlier operation does not carry over.
        host.addProgress().startHidden();
        // A copy: the watch list may be edited while the scan gives the window its turns.
        const std::vector<WatchFolder> folders = app.gWatchFolders;
        bool finished = true;
        for (const WatchFolder& folder : folders) {
            std::error_code ec;
            if (!fs::is_directory(folder.sPath, ec))
                continue;
            finished = ScanFolder(app, folder.sPath, true, app.options.gAutoGroup, true, false,
                                  WatchFolderFilter(folder));
            if (finished) {
                host.yield();
                finished = !app.closing && !host.addProgress().cancelled();
            }
            if (!finished)
                break;
        }
        WriteLog(app, finished ? "Background scan finished" : "Background scan cancelled",
                 "Back Scan");
    }

    app.gScanning = false;
    host.backScanRunning(false);
}

} // namespace korvi
