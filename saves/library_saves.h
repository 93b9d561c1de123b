#pragma once
// The library's save store: save folders kept under <library folder>/Saves and listed
// in the `saves` section of db.xml, one `game` (its `name`, then its `item`s) per game,
// each `item` holding `title`, `detail`, `folder` (the save's folder name on the stick,
// its key) and `path` (the save's folder on the PC). Texts are stored through the
// database's element setters. Changes stay in the in-memory document and reach db.xml
// when the database is saved.

#include "core/library/app_state.h"
#include "core/library/jobs.h"
#include "saves/save_files.h"
#include "saves/save_records.h"

#include <pugixml.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvi {

// The library's saves folder: the folder "Saves" of the library folder (an existing one
// of that name in any case); empty while no library folder is set.
std::filesystem::path LibrarySavesFolder(const AppState& app);

// Adds every save folder below `sFolder` (the library's saves folder when empty) that
// the library does not hold yet. Folders are walked depth first, sub-folders (in the
// order the file system lists them) before the folder itself; links are not followed
// and folders that cannot be read are logged and skipped. A folder holding a PARAM.SFO
// is known when the PARAM.SFO of an item of the game of the same name is byte for byte
// the same; otherwise it is added ("New save found in folder ..."). The outermost call
// (empty `sFolder`) ends with the log line "End of saves scan".
void ScanSavesFolder(AppState& app, const std::string& sFolder = {});

// ScanSavesFolder in three steps, so that the window never waits on the library's disk:
//   PlanSavesScan     window's thread: the folders of the saves the library holds;
//   RunSavesScan      any thread, touches no program state: walks and reads the disk;
//   FinishSavesScan   window's thread: adds the new saves (none that the library took
//                     in meanwhile), writes the log's lines, tells the user of a save
//                     file that could not be read (one message); how many it added.
struct SavesScan {
    std::string folder;  // empty: the library's saves folder
    std::string library; // options.gDefaultDBPath
    bool noLibrary = false;
    std::unordered_map<std::string, std::vector<std::string>> known; // game: save folders
};
struct SavesScanResult {
    struct Found {
        std::string folder;
        SaveParams params;
    };
    // A log line, or a new save; in the order the walk met them.
    struct Step {
        std::string log;
        std::optional<Found> found;
    };
    std::vector<Step> steps;
    bool outermost = false;
    std::string readError; // the first save file that could not be read
};
SavesScan PlanSavesScan(AppState& app, const std::string& sFolder = {});
SavesScanResult RunSavesScan(SavesScan scan);
std::size_t FinishSavesScan(AppState& app, const SavesScanResult& r);
// The scan of the library's saves folder as a job on JobRunner::kLibraryQueue; `done`
// follows the new saves' adding, under `wanted`. 0 when the program is closing.
JobId StartScanSavesFolder(AppState& app, std::function<void(std::size_t added)> done,
                           std::function<bool()> wanted = {});

// Adds the save in `sFolder` (its folder on the PC, holding its PARAM.SFO) as a new
// item of its game, creating the game when the library has none of that name, and logs
// "Save added to DB - <game> - <title>". Nothing is added, and a line is logged, when
// the folder holds no readable PARAM.SFO; one that is there but cannot be read is told
// to the user. The callers decide whether the save is new.
pugi::xml_node AddSaveToDB(AppState& app, const std::string& sFolder);

// Removes the save whose folder is `sPath` from the library (every item naming that
// folder; a game left without items goes too) and deletes its files (DeleteSaveFiles),
// but only when its folder lies strictly inside the library's saves folder; a folder
// elsewhere is left in place and logged. Other library saves inside its folder, and any
// folder below it holding a PARAM.SFO, stay; a library save below it whose folder is
// gone afterwards leaves the library too. The game's folder is then removed when it is
// empty. False when no item names the folder.
bool DeleteSaveFromDB(AppState& app, const std::string& sPath);

// DeleteSaveFromDB in three steps, so that a window touches the library's disk only
// from a job (on JobRunner::kLibraryQueue):
//   PlanDeleteSaveFromDB   window's thread, from memory: what to delete; nullopt when
//                          no item names the folder;
//   RunDeleteSaveFolder    any thread, touches no program state: deletes the save's files
//                          when its folder lies strictly inside the library's saves
//                          folder, then the game's folder when it is empty;
//   FinishDeleteSaveFromDB window's thread: removes the items from the library and
//                          writes the log's lines.
struct SaveFolderDelete {
    std::string path;                // the save's folder
    std::string game;                // its game's name in the library
    std::string library;             // the library folder (options.gDefaultDBPath)
    std::vector<std::string> inside; // the folders of the library's other saves below it
};
struct SaveFolderDeleted {
    std::vector<std::string> log;  // lines for the run log
    std::vector<std::string> gone; // of `inside`, the folders no longer there
};
std::optional<SaveFolderDelete> PlanDeleteSaveFromDB(const AppState& app, const std::string& sPath);
SaveFolderDeleted RunDeleteSaveFolder(const SaveFolderDelete& d);
bool FinishDeleteSaveFromDB(AppState& app, const SaveFolderDelete& d, const SaveFolderDeleted& r);

// Removes every item naming the folder `sPath` from the library (a game left without
// items goes too) and leaves the folder itself alone. `gameName` receives the name of
// the first such item's game. False when no item names the folder.
bool RemoveSaveItems(AppState& app, const std::string& sPath, std::string* gameName = nullptr);

// Each of the game name, title and detail that is empty read from the PARAM.SFO of the
// save folder `sSource` ("TITLE", "SAVEDATA_TITLE", "SAVEDATA_DETAIL" as stored).
// `error` as for ReadSaveParams.
void FillEmptySaveValues(const std::string& sSource, std::string& sGame, std::string& sTitle,
                         std::string& sDetail, std::string* error = nullptr);

// The folder that a save of these values is copied to in the library: <saves
// folder>/<game>/<title> - <detail>, each part made a safe folder name; the saves and
// game folders are made when missing. Empty values are read from the save's PARAM.SFO
// beforehand (FillEmptySaveValues, where the stick is read). When the save folder exists
// the user is asked whether to overwrite it: No returns the empty text. Yes leaves the
// old save in place, for the copy replaces it only once the new one is whole. Also
// empty, with `error` set, when a folder cannot be made or the name is not a folder's.
std::string PrepareSaveFolder(AppState& app, const std::string& sGame, const std::string& sTitle,
                              const std::string& sDetail, std::string* error = nullptr);

// Rebuilds `LocalGames` from the `saves` section, in document order, every game
// collapsed.
void LoadLocalSaves(AppState& app, std::vector<SaveGame>& LocalGames);

// What the library tree's "saves" category does before the list is drawn: scan the
// library's saves folder, then rebuild `LocalGames`.
void RefreshLocalSaves(AppState& app, std::vector<SaveGame>& LocalGames);

} // namespace korvi
