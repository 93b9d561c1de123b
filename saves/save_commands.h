#pragma once
// The save-data manager's commands: copying a save from the library to the stick and
// back, and deleting a save on either side.
//
// A copy is made in steps so that the stick is touched only away from the window:
//   Check...    on any thread: looks at the save and the stick; touches no program state;
//   Decide...   on the window's thread: questions and the free-space check; nullopt when
//               nothing is to be done (the user was told why, or said No);
//   RunSaveCopy on any thread: touches no program state;
//   Finish...   on the window's thread again: the library or the stick's list take the
//               new save, and a failure is reported.
// The copy never deletes first: the save is copied into a temporary folder beside its
// destination and checked, the old save's files are set aside, the new ones moved in
// file by file and checked again where they landed (the name and size of every file),
// and only then are the old ones deleted (platform/folder_swap.h). A copy that fails
// leaves both sides as they were; one cut short is put right by RecoverFolderSwaps.
//
// Saves are named by their records (folder and path), never by a position in a list.

#include "core/library/app_state.h"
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
    bool full = false; // failed, and where the copy went has less room free than it takes
};

// Copies `plan.source` into a temporary folder beside `plan.destination`, checks it and
// swaps it in. `progress` (may be null) counts files and is called on this thread.
SaveJobResult RunSaveCopy(const SaveCopyPlan& plan, platform::CopyProgress* progress);

// "Send To PSP": the library save to PSP/SAVEDATA/<its folder name> on the stick, in
// parts so that nothing the window's thread does waits on the stick:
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
// What a copy changes in the stick's cache; for ReadPSPSavesAfter.
CacheChange CacheChangeOf(const SaveCopyPlan& plan);
// Takes a finished copy in, after the job wrote the stick's cache and read its list again
// (ReadPSPSavesAfter with CacheChangeOf, in the job's run): `PSPGames` and `cache` are
// taken from `reread`, so the window's thread never touches the stick; a failed copy is
// reported. True when the save was copied.
bool FinishCopyToPSP(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                     const SaveCopyPlan& plan, const SaveJobResult& result, StickSaves& reread);

// "Send To DB": the stick's save to the library's saves folder; `sGame` is its game's
// name (read from the save's PARAM.SFO when empty). Planned in parts, so that the stick
// is read away from the window's thread:
//   CanCopyToDB     window's thread, from memory: a stick is there; false after telling
//                   the user it is not;
//   CheckCopyToDB   any thread, touches no program state: the save's folder on the
//                   stick, its values (from its PARAM.SFO where the list has none) and
//                   its size;
//   DecideCopyToDB  window's thread: tells a refusal, finds the library folder and
//                   asks before overwriting (PrepareSaveFolder), checks the free
//                   space; sets `sGame`.
struct SaveDBCheck {
    std::string refusal;   // not empty: nothing to do, tell the user this
    std::string readError; // not empty: its PARAM.SFO could not be read; told, nothing done
    std::string game, title, detail;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};
bool CanCopyToDB(AppState& app);
SaveDBCheck CheckCopyToDB(const SaveItem& save, const std::string& sGame);
std::optional<SaveCopyPlan> DecideCopyToDB(AppState& app, const SaveItem& save,
                                           const SaveDBCheck& check, std::string& sGame);

// Takes a finished copy into the library (a save copied over one the library holds
// replaces that item) and rebuilds `LocalGames`; a failed one is reported.
bool FinishCopyToDB(AppState& app, std::vector<SaveGame>& LocalGames, const SaveCopyPlan& plan,
                    const SaveJobResult& result);

// "Delete Item from DB": asks before a save is removed from the library with its folder
// (PlanDeleteSaveFromDB, saves/library_saves.h): true for Yes.
bool AskDeleteLocalSave(AppState& app);

// "Delete From PSP", in steps so that the stick is looked at only by the job:
//   AskDeletePSPSave       window's thread: a stick is there and the save's record names
//                          a save folder; asks; true for Yes;
//   CheckAndDeletePSPSave  any thread: the folder is one of the stick's saves; it is
//                          marked partial (a deletion cut short is finished at the next
//                          connection) and deleted;
//   FinishDeletePSPSave    window's thread: takes the list the job read again after the
//                          deletion (ReadPSPSavesAfter with the save's folder name
//                          removed) into `cache` and `PSPGames`; a failure is reported.
bool AskDeletePSPSave(AppState& app, const SaveItem& save);
SaveJobResult CheckAndDeletePSPSave(const StickRef& stick, const SaveItem& save);
bool FinishDeletePSPSave(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                         const SaveItem& save, const SaveJobResult& result, StickSaves& reread);

} // namespace korvi
