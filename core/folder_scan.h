#pragma once
// Scanning folders on the computer for new media files, and the scan of the watch
// folders.

#include <string>

namespace korvi {

struct AppState;
struct WatchFolder;

// Adds every new file of the wanted kinds found in `sPath` (with `bRecurse`, in its
// sub-folders too, sub-folders first). With `bAutoGroup` the new files of a folder
// without sub-folders become a group named after the folder, when they are all of one
// kind that has a group type. `bSkipKnown` passes over files already in the library
// without asking; `bNoEvents` gives the event loop a turn only after each file looked
// at, not also after each added file, sub-folder and group. `sFilter` is empty (every
// kind) or three characters, "1" to take and "0" to leave photos, music and videos;
// other kinds (demos) are always taken.
//
// Links are never followed, folders that cannot be read are logged and passed over,
// and files whose names the library cannot store are logged and left. Each added file
// is shown in the adding window (hidden unless the caller showed it); Cancel there ends
// the whole scan at once, with no group for the folder it was in. Returns false when
// the scan was cancelled or the program began to close during it.
bool ScanFolder(AppState& app, const std::string& sPath, bool bRecurse, bool bAutoGroup,
                bool bSkipKnown, bool bNoEvents, const std::string& sFilter);

// The kinds a watch folder takes, as ScanFolder's filter: "101" for photos and videos
// without music.
std::string WatchFolderFilter(const WatchFolder& folder);

// Scans every watch folder that exists, in order, with the auto-group option and the
// folder's own filter. Does nothing while a watch-folder scan is already running
// (`gScanning`); the main window's scan timer is off for the length of the scan.
void RunBackScan(AppState& app);

} // namespace korvi
