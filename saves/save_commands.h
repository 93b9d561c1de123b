#pragma once
// The save-data manager's commands: copying a save from the library to the stick and
// back, and deleting a save on either side.
//
// A copy is made in three steps so that the slow part can run away from the window:
//   Plan...    on the caller's thread: checks, questions and the free-space check;
//              nullopt when nothing is to be done (the user was told why, or said No);
//   RunSaveCopy on any thread: touches no program state;
//   Finish...  on the caller's thread again: the library or the stick's cache take the
//              new save, the list is loaded again, and a failure is reported.
// The copy never deletes first: the save is copied into a temporary folder beside its
// destination and checked, the old save's files are set aside, the new ones moved in
// file by file and checked again where they landed (the name and size of every file),
// and only then are the old ones deleted (platform/folder_swap.h). A copy that fails
// leaves both sides as they were; one cut short is put right by RecoverFolderSwaps.
//
// Saves are named by their records (folder and path), never by a position in a list.

#include "core/app_state.h"
#include "saves/save_cache.h"
#include "saves/save_records.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvi {

namespace platform {
class CopyProgress;
class VolumeSource;
} // namespace platform

// The save of a list whose folder is `path`; nullptr when the list holds none.
const SaveItem* FindSaveByPath(const std::vector<SaveGame>& games, const std::string& path,
                               std::string* gameName = nullptr);

// What one copy does: from which folder to which, and what the window shows.
struct SaveCopyPlan {
    std::filesystem::path source;
    std::filesystem::path destination; // the save's folder once copied
    SaveItem save;                     // the save copied
    std::string game;                  // its game's name
    std::uint64_t files = 0;           // what the source holds
    std::uint64_t bytes = 0;
};

struct SaveJobResult {
    bool ok = false;
    std::string error;              // why it failed; or, after success, what was left behind
    std::vector<std::string> notes; // for the run log: leftovers of earlier copies dealt with
};

// Copies `plan.source` into a temporary folder beside `plan.destination`, checks it and
// swaps it in. `progress` (may be null) counts files and is called on this thread.
SaveJobResult RunSaveCopy(const SaveCopyPlan& plan, platform::CopyProgress* progress);

// "Send To PSP": the library save to PSP/SAVEDATA/<its folder name> on the stick.
std::optional<SaveCopyPlan> PlanCopyToPSP(AppState& app, const SaveItem& save);

// PlanCopyToPSP in the three parts a window uses, so that nothing it does on the
// window's thread waits on the stick:
//   CanCopyToPSP    window's thread, from memory: a stick is there and the save's folder
//                   name can be used; false after telling the user why not;
//   CheckCopyToPSP  any thread, touches no program state: looks at the save and the
//                   stick (making PSP/SAVEDATA when missing) and counts the save;
//   DecideCopyToPSP window's thread: tells a refusal, asks before replacing a save,
//                   checks the free space; the plan, or nullopt when nothing is to be done.
struct SaveCopyCheck {
    std::string refusal;                    // not empty: nothing to do, tell the user this
    SaveCopyPlan plan;                      // when there is no refusal
    bool replaces = false;                  // a save of the folder's name is on the stick
    std::optional<std::uint64_t> freeBytes; // of the stick, when it could be read
};
bool CanCopyToPSP(AppState& app, const SaveItem& save);
// `volumes`: where the stick's free space is read (none: not checked).
SaveCopyCheck CheckCopyToPSP(const std::filesystem::path& drive, platform::VolumeSource* volumes,
                             const SaveItem& save);
std::optional<SaveCopyPlan> DecideCopyToPSP(AppState& app, const SaveCopyCheck& check);
// Takes a finished copy into the stick's cache and rebuilds `PSPGames`; a failed one is
// reported. True when the save was copied.
bool FinishCopyToPSP(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                     const SaveCopyPlan& plan, const SaveJobResult& result);
// What a copy changes in the stick's cache; for ReadPSPSavesAfter.
CacheChange CacheChangeOf(const SaveCopyPlan& plan);
// The same for a window whose job wrote the cache and read the stick's list again after
// the copy (ReadPSPSavesAfter with CacheChangeOf, in the job's run): the list is taken
// from `reread`, and the window's thread never touches the stick.
bool FinishCopyToPSP(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                     const SaveCopyPlan& plan, const SaveJobResult& result, StickSaves& reread);

// "Send To DB": the stick's save to the library's saves folder; `sGame` is its game's
// name (read from the save's PARAM.SFO when empty).
std::optional<SaveCopyPlan> PlanCopyToDB(AppState& app, const SaveItem& save, std::string& sGame);
// PlanCopyToDB in two parts, so that the stick is read away from the window's thread:
//   CheckCopyToDB   any thread, touches no program state: the save's folder on the
//                   stick, its values (from its PARAM.SFO where the list has none) and
//                   its size;
//   DecideCopyToDB  window's thread: tells a refusal, finds the library folder and
//                   asks before overwriting (PrepareSaveFolder), checks the free
//                   space; sets `sGame`.
// (The caller checks first that the stick is there, as PlanCopyToDB does.)
struct SaveDBCheck {
    std::string refusal; // not empty: nothing to do, tell the user this
    std::string game, title, detail;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};
SaveDBCheck CheckCopyToDB(const SaveItem& save, const std::string& sGame);
std::optional<SaveCopyPlan> DecideCopyToDB(AppState& app, const SaveItem& save,
                                           const SaveDBCheck& check, std::string& sGame);

// Takes a finished copy into the library (a save copied over one the library holds
// replaces that item) and rebuilds `LocalGames`; a failed one is reported.
bool FinishCopyToDB(AppState& app, std::vector<SaveGame>& LocalGames, const SaveCopyPlan& plan,
                    const SaveJobResult& result);

// The three steps in one, on the calling thread.
bool CopySaveToPSP(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                   const SaveItem& save);
bool CopySaveToDB(AppState& app, std::vector<SaveGame>& LocalGames, const SaveItem& save,
                  std::string& sGame);

// "Delete Item from DB": asks, then removes the save from the library with its folder
// and rebuilds `LocalGames`. True when it was removed.
bool DeleteLocalSave(AppState& app, std::vector<SaveGame>& LocalGames, const SaveItem& save);
// Its question alone, for a window that deletes through a job (PlanDeleteSaveFromDB,
// saves/library_saves.h): true for Yes.
bool AskDeleteLocalSave(AppState& app);

// "Delete From PSP", in the same three steps as a copy: the plan asks and checks that
// the folder is one of the stick's saves; the run marks it partial (a deletion cut
// short is finished at the next connection) and deletes it; the finish takes it out of
// the cache and rebuilds `PSPGames`.
std::optional<std::filesystem::path> PlanDeletePSPSave(AppState& app, const SaveItem& save);
SaveJobResult RunDeletePSPSave(const std::filesystem::path& folder);
// The same for a window, so that the stick is looked at only by the job:
// AskDeletePSPSave on the window's thread (a stick is there, the save's record names a
// save folder; asks; true for Yes), CheckAndDeletePSPSave on any thread (the folder is
// one of the stick's saves, then RunDeletePSPSave).
bool AskDeletePSPSave(AppState& app, const SaveItem& save);
SaveJobResult CheckAndDeletePSPSave(const StickRef& stick, const SaveItem& save);
bool FinishDeletePSPSave(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                         const SaveItem& save, const SaveJobResult& result);
// The same with the list the job read again after the deletion (ReadPSPSavesAfter with
// the save's folder name removed).
bool FinishDeletePSPSave(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                         const SaveItem& save, const SaveJobResult& result, StickSaves& reread);
bool DeletePSPSave(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                   const SaveItem& save);

} // namespace korvi
