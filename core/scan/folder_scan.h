#pragma once
// Scanning folders on the computer for new media files, and the scan of the watch
// folders. A scan is a job: the folders are walked and the new files read on a worker;
// their items are made on the window's thread, a folder (or a few hundred files of
// one) at a time, so the window never waits on the disk.

#include "core/library/jobs.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace korvi {

struct AppState;
struct WatchFolder;

// One folder a scan starts from, and the kinds it takes: `sFilter` is empty (every
// kind) or three characters, "1" to take and "0" to leave photos, music and videos;
// other kinds (demos) are always taken.
struct ScanRoot {
    std::string sPath;
    std::string sFilter;
};

// Called on the window's thread when a scan is over: `finished` when it ran to its end
// (false when it was cancelled), and how many items it added. Not called once the
// program is closing.
using ScanDone = std::function<void(bool finished, std::size_t added)>;

// Adds every new file of the wanted kinds found in the roots, one after another (with
// `bRecurse`, in their sub-folders too, sub-folders first). With `bAutoGroup` the new
// files of a folder without sub-folders become a group named after the folder, when
// they are all of one kind that has a group type. `bSkipKnown` passes over files already
// in the library without asking.
//
// Links are never followed, folders that cannot be read are logged and passed over,
// and files whose names the library cannot store are logged and left. Each added file
// is shown in the adding window (hidden unless the caller showed it); Cancel there ends
// the whole scan, with no group for the folder it was in. The scan runs on the library
// folder's queue; the returned job id (0 when the runner is shutting down, and `done`
// is then never called).
JobId ScanFolders(AppState& app, std::vector<ScanRoot> roots, bool bRecurse, bool bAutoGroup,
                  bool bSkipKnown, ScanDone done = {});
// One folder.
JobId ScanFolder(AppState& app, const std::string& sPath, bool bRecurse, bool bAutoGroup,
                 bool bSkipKnown, const std::string& sFilter, ScanDone done = {});

// The kinds a watch folder takes, as a scan's filter: "101" for photos and videos
// without music.
std::string WatchFolderFilter(const WatchFolder& folder);

// Scans every watch folder that exists, in order, with the auto-group option and the
// folder's own filter, showing no window. Does nothing while a watch-folder scan is
// already running (`gScanning`); the main window's scan timer is off for the length of
// the scan, and what it added shows in the tree and the list when it ends.
void RunBackScan(AppState& app);

} // namespace korvi
