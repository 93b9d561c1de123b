#pragma once
// The save cache of the memory stick: Korvi_SaveCache.xml at the stick's root lists the
// saves of its save-data folder (PSP/SAVEDATA, any case) by game, so that listing the
// stick need not read every save's PARAM.SFO:
//     <file><saves><game><name/><item><title/><detail/><folder/></item>...</game>...</saves></file>
// `folder` is the save's folder name in the save-data folder, the key of the save. Texts
// are stored as they are (the XML writer escapes what XML needs, nothing more). The
// file is brought into step with the save-data folder when the stick is connected and
// is always replaced whole, atomically.

#include "core/library/app_state.h"
#include "saves/save_records.h"

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvi {

namespace platform {
class VolumeSource;
}

inline constexpr const char* kSaveCacheName = "Korvi_SaveCache.xml";
// What a new cache holds.
inline constexpr const char* kEmptySaveCache = "<file><saves></saves></file>";

// The loaded cache of the connected stick.
struct SaveCache {
    pugi::xml_document xmlCacheDoc;
    std::filesystem::path file; // the cache file, as it is spelled on the stick
    bool unsaved = false;       // the document differs from the file (new or rebuilt)
};

// The connected stick as the routines below see it: taken from the state on the
// window's thread, so that a job can work with it without touching the state.
struct StickRef {
    bool connected = false;
    std::string drive;
    std::uint64_t volumeDevice = 0;
    std::shared_ptr<platform::VolumeSource> volumes;
};
StickRef StickRefOf(AppState& app);

// Whether a stick is connected and still mounted where it was found (the mount table
// only: never waits on the stick).
bool StickIsThere(AppState& app);
bool StickIsThere(const StickRef& stick);

// The stick's save-data folder, PSP/SAVEDATA in any case (that spelling when there is
// none yet); nullopt when no stick is there. The folder need not exist.
std::optional<std::filesystem::path> SaveDataFolder(const StickRef& stick);

// The stick's list, loaded in two steps so that the stick is read away from the window's
// thread:
//   ReadPSPSaves  any thread, touches no program state: loads the stick's cache, brings
//                 it into step with the save-data folder unless `bSkipCacheCheck`
//                 (UpdatePSPSaveCache, below) and lists it (every game collapsed; each
//                 save's path in the save-data folder, its icon0.png and pic1.png found
//                 in any case, or empty when it has none). A missing cache file is
//                 created; one that cannot be read as a cache is moved aside as
//                 Korvi_SaveCache.xml.bad and rebuilt from the save-data folder. The run
//                 log's lines are kept in `log`.
//   TakePSPSaves  window's thread: writes the log and tells the user of a save file
//                 that could not be read (one message for the list); when the stick was
//                 not there, tells the user "PSP is not connected", leaves `cache` and
//                 `PSPGames` as they were and returns false; else takes the cache and
//                 the list.
// UpdatePSPSaveCache brings the cache into step and writes it once when it changed: items
// whose folder is not one plain name of an existing folder there, repeated items and
// saves whose PARAM.SFO is newer than the cache file are dropped; then every folder that
// the cache does not list is added (saves read again are added anew). A stick without a
// save-data folder lists no saves; one whose save-data folder cannot be read keeps its
// cache as it is.
struct StickSaves {
    bool there = false; // the stick was there to be read
    std::string drive;  // which stick was read
    std::uint64_t volumeDevice = 0;
    SaveCache cache;
    std::vector<SaveGame> games = EmptySaveList();
    std::vector<std::string> log;
    std::string readError; // a save file that could not be read, told by TakePSPSaves
};
StickSaves ReadPSPSaves(const StickRef& stick, bool bSkipCacheCheck = false);
bool TakePSPSaves(AppState& app, StickSaves& read, SaveCache& cache,
                  std::vector<SaveGame>& PSPGames);

// What a save command changed in the stick's save-data folder: the save folder removed
// or replaced (its name) and the one added (its path); either may be empty. The cache
// drops the first save listed under the removed name (RemoveSaveFromCache; its game too
// when no save of it is left; a name it does not list changes nothing) and takes the
// added save when it holds a PARAM.SFO (AddSaveToCache), under the game of the same
// name, made when missing.
struct CacheChange {
    std::string removed;
    std::string added;
};
// The stick's list read again after a save command, on any thread (touches no program
// state): the cache file is loaded, `change` made to it and the cache written when it
// changed, then listed as ReadPSPSaves lists it. With `checkInstead` (the window had no
// cache loaded) the cache is brought into step with the save-data folder instead.
StickSaves ReadPSPSavesAfter(const StickRef& stick, const CacheChange& change, bool checkInstead);
// Whether `cache` has been loaded from a stick.
bool CacheLoaded(const SaveCache& cache);

// Replaces the cache of the stick mounted at `mountPoint` (in the spelling it has there)
// with an empty one, as a newly set-up stick gets; any thread (the caller has checked it
// is the stick). False, with `error`, when the file cannot be written.
bool WriteEmptySaveCacheAt(const std::string& mountPoint, std::string* error);

} // namespace korvi
