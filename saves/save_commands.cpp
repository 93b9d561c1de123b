#include "saves/save_commands.h"

#include "core/stick/device.h"
#include "platform/copy_progress.h"
#include "platform/device_path.h"
#include "platform/folder_swap.h"
#include "platform/free_room.h"
#include "platform/volumes.h"
#include "platform/work_names.h"
#include "saves/library_saves.h"
#include "saves/save_files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCopyLog = "COPY SAVE";
constexpr const char* kDeleteLog = "DELETE SAVE";

// The regular files of a folder tree (links not followed, not counted).
struct FolderTally {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    bool readable = true;
    std::string reserved; // a file named as the program's own work files are, relative
    bool operator==(const FolderTally&) const = default;
};

FolderTally Tally(const fs::path& folder)
{
    FolderTally t;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        const fs::file_status st = it->symlink_status(sec);
        if (st.type() != fs::file_type::regular)
            continue;
        const std::uintmax_t size = it->file_size(sec);
        if (sec) {
            t.readable = false;
            continue;
        }
        ++t.files;
        t.bytes += size;
        // A copy takes such files for its own markers and would not carry them over.
        if (t.reserved.empty() && platform::IsMarkerName(it->path().filename().string()))
            t.reserved = it->path().lexically_relative(folder).generic_string();
    }
    if (ec)
        t.readable = false;
    return t;
}

std::string ReservedNameRefusal(const std::string& file)
{
    return "This save cannot be copied: its file \"" + file +
           "\" has a name Korvi keeps for its own work files.";
}

bool Exists(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::string ErrnoText()
{
    return std::strerror(errno);
}

void Tell(AppState& app, const std::string& text, MsgIcon icon = MsgIcon::None)
{
    app.ui().messageBox(text, MsgButtons::OK, icon);
}

// Logs a job's result and tells the user of a failure; true when it succeeded.
constexpr const char* kNoRoomOnPSP =
    "There is not enough free space on your PSP to copy this save.";
constexpr const char* kNoRoomOnComputer =
    "There is not enough free space on your computer to copy this save.";

// A copy that failed for want of room says so with `noRoom` (when given) rather than
// with the error, which some drivers word otherwise.
bool Succeeded(AppState& app, const SaveJobResult& result, const std::string& failure,
               const char* log, const char* noRoom = nullptr)
{
    for (const std::string& note : result.notes)
        WriteLog(app, note, log);
    if (!result.ok) {
        WriteLog(app, failure + result.error, log);
        Tell(app, result.full && noRoom ? std::string(noRoom) : failure + result.error,
             MsgIcon::Exclamation);
        return false;
    }
    if (!result.error.empty())
        WriteLog(app, result.error, log);
    return true;
}

// "Delete From PSP": true for Yes; Enter answers No.
bool AskConfirmDelete(AppState& app)
{
    return app.ui().messageBox(
               "This will permenantly remove this save from your PSP, are you sure?",
               MsgButtons::YesNo, MsgIcon::None, "Confirm Delete", MsgAnswer::No) == MsgAnswer::Yes;
}

// A list read again by the job of a save command: taken in while the stick is still there
// (a stick gone meanwhile keeps the list it had until the poll notices).
void TakeRereadSaves(AppState& app, StickSaves& reread, SaveCache& cache,
                     std::vector<SaveGame>& PSPGames)
{
    if (reread.there && StickIsThere(app) && reread.drive == app.device.gPSPDrive &&
        reread.volumeDevice == app.device.volumeDevice) {
        TakePSPSaves(app, reread, cache, PSPGames);
        return;
    }
    for (const std::string& line : reread.log)
        WriteLog(app, line, "PSP SAVES");
}

// Deletes a save folder of the stick.
SaveJobResult RunDeletePSPSave(const fs::path& folder)
{
    // Marked first, so that a deletion cut short is finished at the next connection
    // instead of leaving half a save. Nothing is renamed: a FAT stick through FUSE can
    // lose a renamed folder's content.
    if (!platform::WriteMarker(folder / platform::kPartialMarker))
        return {false, ErrnoText(), {}};
    std::string error;
    if (!DeleteFolderTree(folder, true, &error)) {
        if (Exists(folder / platform::kPartialMarker))
            return {true,
                    "the save's files could not all be removed from " + folder.string() + ": " +
                        error + "; the rest goes at the next connection",
                    {}};
        return {false, error, {}};
    }
    platform::SyncFolder(folder.parent_path());
    return {true, {}, {}};
}

} // namespace

const SaveItem* FindSaveByPath(const std::vector<SaveGame>& games, const std::string& path,
                               std::string* gameName)
{
    if (path.empty() || IsEmptySaveList(games))
        return nullptr;
    for (const SaveGame& g : games) {
        for (const SaveItem& s : g.Saves) {
            if (s.Path == path) {
                if (gameName)
                    *gameName = g.Name;
                return &s;
            }
        }
    }
    return nullptr;
}

SaveJobResult RunSaveCopy(const SaveCopyPlan& plan, platform::CopyProgress* progress)
{
    platform::FolderSwapResult r =
        platform::ReplaceFolderWithCopy(plan.source, plan.destination, progress);
    SaveJobResult result{r.ok, std::move(r.error), std::move(r.notes)};
    result.full = !r.ok && platform::LacksRoomFor(plan.destination.parent_path(), plan.source);
    return result;
}

bool CanCopyToPSP(AppState& app, const SaveItem& save)
{
    if (!StickIsThere(app)) {
        Tell(app, "There is no PSP connected");
        return false;
    }
    // The save's own folder name is the only name it may take on the stick.
    if (!IsPlainFolderName(save.Folder)) {
        Tell(app,
             "This save cannot be copied to your PSP: its folder name \"" + save.Folder +
                 "\" is not a plain folder name.",
             MsgIcon::Exclamation);
        WriteLog(app, "Save folder name refused: " + save.Folder, kCopyLog);
        return false;
    }
    return true;
}

SaveCopyCheck CheckCopyToPSP(const fs::path& drive, platform::VolumeSource* volumes,
                             const SaveItem& save)
{
    SaveCopyCheck c;
    if (save.Path.empty() || !IsRealFolder(save.Path) || !FindParamFile(save.Path)) {
        c.refusal = "The save's folder cannot be found: " + save.Path;
        return c;
    }
    std::optional<fs::path> saveData = platform::ResolveDevicePath(drive, "PSP/SAVEDATA", true);
    if (!saveData) {
        c.refusal = "The save-data folder of your PSP cannot be made.";
        return c;
    }
    c.plan.source = save.Path;
    c.plan.save = save;
    std::optional<fs::path> existing = platform::FindEntryNoCase(*saveData, save.Folder);
    c.plan.destination = existing ? *existing : *saveData / save.Folder;
    if (existing) {
        if (!IsRealFolder(*existing)) {
            c.refusal = "This save cannot be copied: " + existing->string() + " is not a folder.";
            return c;
        }
        c.replaces = true;
    }
    const FolderTally t = Tally(c.plan.source);
    if (!t.reserved.empty()) {
        c.refusal = ReservedNameRefusal(t.reserved);
        return c;
    }
    c.plan.files = t.files;
    c.plan.bytes = t.bytes;
    // Read here, with no time limit: a stick that does not answer holds only this job.
    if (volumes) {
        std::optional<platform::Volume> v = volumes->find(drive.string());
        if (v && v->ready)
            c.freeBytes = v->freeBytes;
    }
    return c;
}

std::optional<SaveCopyPlan> DecideCopyToPSP(AppState& app, const SaveCopyCheck& check)
{
    if (!check.refusal.empty()) {
        Tell(app, check.refusal, MsgIcon::Exclamation);
        return std::nullopt;
    }
    if (check.replaces) {
        const MsgAnswer answer = app.ui().messageBox(
            "This save cannot be copied, as it conflicts with an existing save.\r\n\r\n"
            "Would you like to overwrite the save on your PSP with this one?",
            MsgButtons::YesNo, MsgIcon::None, "Replace Save?", MsgAnswer::No);
        if (answer != MsgAnswer::Yes)
            return std::nullopt;
    }
    // The old save stays until the new one is in place, so the whole save must fit.
    if (check.freeBytes && *check.freeBytes < check.plan.bytes) {
        Tell(app, kNoRoomOnPSP, MsgIcon::Exclamation);
        return std::nullopt;
    }
    return check.plan;
}

CacheChange CacheChangeOf(const SaveCopyPlan& plan)
{
    return {plan.destination.filename().string(), plan.destination.string()};
}

bool FinishCopyToPSP(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                     const SaveCopyPlan& plan, const SaveJobResult& result, StickSaves& reread)
{
    const bool ok = Succeeded(app, result, "The save could not be copied to your PSP: ", kCopyLog,
                              kNoRoomOnPSP);
    if (ok) {
        WriteLog(app, "Save copied to the PSP - " + plan.destination.string(), kCopyLog);
        TakeRereadSaves(app, reread, cache, PSPGames);
    }
    // The stick's space has changed (a failed copy's roll-back too): the status line and
    // the capacity bar read it again.
    app.ui().refreshPSPStatus();
    return ok;
}

bool CanCopyToDB(AppState& app)
{
    if (StickIsThere(app))
        return true;
    Tell(app, "PSP is not connected");
    return false;
}

SaveDBCheck CheckCopyToDB(const SaveItem& save, const std::string& sGame)
{
    SaveDBCheck c;
    if (save.Path.empty() || !IsRealFolder(save.Path) || !FindParamFile(save.Path)) {
        c.refusal = "The save's folder cannot be found: " + save.Path;
        return c;
    }
    // The values come from the save's own PARAM.SFO where the list has none.
    c.game = sGame;
    c.title = save.Title;
    c.detail = save.Detail;
    FillEmptySaveValues(save.Path, c.game, c.title, c.detail, &c.readError);
    const FolderTally t = Tally(save.Path);
    if (!t.reserved.empty()) {
        c.refusal = ReservedNameRefusal(t.reserved);
        return c;
    }
    c.files = t.files;
    c.bytes = t.bytes;
    return c;
}

std::optional<SaveCopyPlan> DecideCopyToDB(AppState& app, const SaveItem& save,
                                           const SaveDBCheck& check, std::string& sGame)
{
    if (!check.refusal.empty()) {
        Tell(app, check.refusal, MsgIcon::Exclamation);
        return std::nullopt;
    }
    // A save whose PARAM.SFO cannot be read cannot be copied whole either.
    if (!check.readError.empty()) {
        Tell(app, check.readError);
        return std::nullopt;
    }
    sGame = check.game;
    std::string error;
    const std::string folder = PrepareSaveFolder(app, sGame, check.title, check.detail, &error);
    if (folder.empty()) {
        if (!error.empty())
            Tell(app, "The save cannot be copied to the DB: " + error, MsgIcon::Exclamation);
        return std::nullopt;
    }
    SaveCopyPlan plan;
    plan.source = save.Path;
    plan.destination = folder;
    plan.save = save;
    plan.game = sGame;
    plan.files = check.files;
    plan.bytes = check.bytes;
    std::error_code ec;
    const fs::space_info space = fs::space(plan.destination.parent_path(), ec);
    if (!ec && space.available < plan.bytes) {
        Tell(app, kNoRoomOnComputer, MsgIcon::Exclamation);
        return std::nullopt;
    }
    return plan;
}

bool FinishCopyToDB(AppState& app, std::vector<SaveGame>& LocalGames, const SaveCopyPlan& plan,
                    const SaveJobResult& result)
{
    if (!Succeeded(app, result, "The save could not be copied to the DB: ", kCopyLog,
                   kNoRoomOnComputer))
        return false;
    // A save copied over one the library holds takes that save's place in the list.
    const std::string folder = plan.destination.string();
    RemoveSaveItems(app, folder);
    AddSaveToDB(app, folder);
    LoadLocalSaves(app, LocalGames);
    return true;
}

bool AskDeleteLocalSave(AppState& app)
{
    const MsgAnswer answer = app.ui().messageBox(
        "This will remove the save from your computer, are you sure you wish to do this?",
        MsgButtons::YesNo, MsgIcon::None, kProgramTitle, MsgAnswer::No);
    return answer == MsgAnswer::Yes;
}

bool AskDeletePSPSave(AppState& app, const SaveItem& save)
{
    if (!StickIsThere(app)) {
        Tell(app, "PSP is not connected");
        return false;
    }
    if (!IsPlainFolderName(save.Folder) || fs::path(save.Path).filename() != save.Folder) {
        Tell(app, "This save is not in the save-data folder of your PSP: " + save.Path,
             MsgIcon::Exclamation);
        return false;
    }
    return AskConfirmDelete(app);
}

SaveJobResult CheckAndDeletePSPSave(const StickRef& stick, const SaveItem& save)
{
    std::optional<fs::path> saveData = SaveDataFolder(stick);
    if (!saveData)
        return {false, "the PSP is not connected", {}};
    const fs::path folder = save.Path;
    if (folder.parent_path() != *saveData || !IsFolderStrictlyInside(folder, *saveData))
        return {false, "this save is not in the save-data folder of your PSP: " + save.Path, {}};
    return RunDeletePSPSave(folder);
}

bool FinishDeletePSPSave(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                         const SaveItem& save, const SaveJobResult& result, StickSaves& reread)
{
    const bool ok =
        Succeeded(app, result, "The save could not be deleted from your PSP: ", kDeleteLog);
    if (ok) {
        WriteLog(app, "Save deleted from the PSP - " + save.Path, kDeleteLog);
        TakeRereadSaves(app, reread, cache, PSPGames);
    }
    app.ui().refreshPSPStatus(); // as after a copy
    return ok;
}

} // namespace korvi
