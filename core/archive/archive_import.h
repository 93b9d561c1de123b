#pragma once
// Adding the media files of a zip or RAR archive: they are extracted into a fresh folder
// of their own under TEMPUNZIP, added to the library, optionally grouped under the
// archive's name, and moved into the media folders. The folder is removed at the end.
//
// The work is split so that nothing of it waits on a disk on the window's thread:
//   PlanArchiveImport    window's thread: what the extraction needs from the state;
//   ExtractArchive       any thread: reads and extracts, touches no AppState; hands
//                        the archive's comment over to be shown before extracting;
//   ApplyArchiveImport   window's thread: shows a failure, adds, groups and moves the
//                        extracted files.
// ImportArchive does all three in a row, for callers without a job runner.

#include "core/archive/archive_errors.h"
#include "core/library/jobs.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvi {

struct AppState;

enum class ArchiveKind { Zip, Rar };

// How far an archive may expand: past `ratio` times its own size and past `floor` bytes
// at once, extraction stops.
struct ArchiveLimits {
    std::uint64_t ratio = 100;
    std::uint64_t floor = 4ull * 1000 * 1000 * 1000;
};

struct ArchiveRequest {
    std::string archive;
    ArchiveKind kind = ArchiveKind::Zip;
    ArchiveLimits limits;
    std::filesystem::path library; // the import's folder is made under its TEMPUNZIP
    std::vector<std::string> musicFormats, videoFormats, photoFormats;
    bool addHidden = false; // hidden entries are extracted too
};

ArchiveRequest PlanArchiveImport(const AppState& app, const std::string& sPath, ArchiveKind kind,
                                 const ArchiveLimits& limits = {});

class ImportFolder;

// What the extraction found and wrote.
struct ArchiveExtraction {
    struct File {
        std::string path;  // where it was written
        std::string shown; // its name in the archive, as text
    };
    ArchiveError error = ArchiveError::None;
    bool cancelled = false;
    bool commentCompressed = false; // a RAR comment that could not be read to show it
    std::vector<File> files;        // in archive order
    // Media entries that were not extracted, each as "name - reason".
    std::vector<std::string> refused;
    // Hidden media entries were passed over, as the adding passes hidden files over:
    // the archive had media files, though none of them is listed.
    bool hiddenSkipped = false;
    std::vector<std::string> log; // lines for the run log
    // The import's folder; removed with everything left in it when the last copy of
    // the result goes.
    std::shared_ptr<ImportFolder> folder;
};

// Reads the archive and extracts its media entries. `cancel` stops it between blocks
// (nothing is added then); `progress` hears what is under way; `comment` is given a RAR
// archive's comment before anything is extracted, and the extraction goes on when it
// returns.
ArchiveExtraction ExtractArchive(const ArchiveRequest& request, const std::atomic<bool>& cancel,
                                 const std::function<void(const std::string&)>& progress = {},
                                 const std::function<void(const std::string&)>& comment = {});

// The comment's message box.
void ShowArchiveComment(AppState& app, const std::string& comment);

// Shows a failure, or adds what was extracted; false on a failure or when the
// extraction was cancelled.
bool ApplyArchiveImport(AppState& app, const ArchiveRequest& request, ArchiveExtraction& result,
                        bool bGroup);

// The import as a job on the archive queue: the extraction on a worker, then
// ApplyArchiveImport on the window's thread. A comment is shown on the window's thread
// while the worker waits for its box to close. The adding window is shown, shows the
// entry under way, and its Cancel cancels the import (nothing is added then). `done`
// hears on the window's thread whether the archive was imported. 0 (and no `done`)
// when the runner is shutting down.
JobId StartArchiveImport(AppState& app, const std::string& sPath, ArchiveKind kind, bool bGroup,
                         std::function<void(bool imported)> done = {});

void AddZipFile(AppState& app, const std::string& sPath, bool bGroup);
void AddRarFile(AppState& app, const std::string& sPath, bool bGroup);
// Both of the above, all on the calling thread; a failure shows its message and ends
// this archive's import with nothing added. False then.
bool ImportArchive(AppState& app, const std::string& sPath, ArchiveKind kind, bool bGroup,
                   const ArchiveLimits& limits = {});

// Removes the folders imports left under TEMPUNZIP of `library` when they were cut off
// (the program killed or the machine stopped): no import runs at start. The number of
// folders removed.
int RemoveImportLeftovers(const std::filesystem::path& library);

// The folder every import makes its own folder in, under the library folder.
inline constexpr const char* kTempUnzip = "TEMPUNZIP";

} // namespace korvi
