/*
 * Keeps the `saves` section of the in-memory library document in step with the save folders on
 * disk. A scan runs in three steps. PlanSavesScan copies the saves the document holds,
 * RunSavesScan walks the disk without touching program state and records log lines and found saves
 * in walk order, and FinishSavesScan applies them to the document as it stands then. Deleting a
 * save follows the same plan, run, finish path. All steps share the document's `saves` element,
 * created on demand by SavesElement. Items are matched by the text of their `path`.
 */
#include "saves/library_saves.h"

#include "core/library/database.h"
#include "core/library/file_names.h"
#include "core/library/library_cleanup.h"
#include "platform/ascii.h"
#include "platform/device_path.h"
#include "saves/save_files.h"

#include <optional>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// Category of every scan log line except the "Save added to DB" line that AddSave writes.
constexpr const char* kScanLog = "NEW SAVE";

// With `create`, a missing section is appended under the root. The result is a null node when
// there is no root, which callers treat as having no library. Iterating a null node's children
// yields nothing.
pugi::xml_node SavesElement(AppState& app, bool create)
{
    pugi::xml_node saves = app.gDBDoc.saves();
    if (!saves && create && app.gDBDoc.root())
        saves = app.gDBDoc.root().append_child("saves");
    return saves;
}

// The library's saves folder, "Saves" in any case, below `library`; empty without one.
fs::path SavesFolderIn(const std::string& library)
{
    if (library.empty())
        return {};
    // An existing folder is taken whatever its case, so a "saves" folder is used rather than a
    // second "Saves" being made beside it.
    std::optional<fs::path> existing = platform::FindEntryNoCase(library, "Saves");
    return existing ? *existing : fs::path(library) / "Saves";
}

// The text of an element as the getters give it, without logging a missing one.
std::string Value(pugi::xml_node node, const char* element)
{
    return ElementText(node.child(element));
}

// The first game of that name, in document order.
pugi::xml_node FindGame(pugi::xml_node saves, const std::string& name)
{
    // Only the first game of a name receives new items, so a duplicate game element further down
    // never grows.
    for (pugi::xml_node g : saves.children("game")) {
        if (Value(g, "name") == name)
            return g;
    }
    return {};
}

// Adds the save as an item of `game`, or of a new game when `game` is empty.
pugi::xml_node AddSave(AppState& app, pugi::xml_node saves, pugi::xml_node game,
                       const fs::path& folder, const SaveParams& params)
{
    // The game is created only here, on the first save of a name that FindGame did not find.
    Database& db = app.gDBDoc;
    if (!game) {
        game = saves.append_child("game");
        db.SetNodeElement(game, "name", params.game);
    }
    // `folder` stores the save's folder name from its PARAM.SFO and `path` stores its folder on
    // the PC; lookups elsewhere match on `path` only.
    pugi::xml_node item = game.append_child("item");
    db.SetNodeElement(item, "title", params.title);
    db.SetNodeElement(item, "detail", ConvertLineBreaks(params.detail));
    db.SetNodeElement(item, "folder", params.directory);
    db.SetNodeElement(item, "path", folder.string());
    WriteLog(app, "Save added to DB - " + params.game + " - " + params.title, "Added File");
    return item;
}

// The folders of the saves the library holds, by game name.
using KnownSaves = std::unordered_map<std::string, std::vector<std::string>>;

// Games sharing a name merge into one list, because each lookup of known[name] returns the same
// vector.
KnownSaves IndexKnownSaves(pugi::xml_node saves)
{
    KnownSaves known;
    for (pugi::xml_node game : saves.children("game")) {
        std::vector<std::string>& folders = known[Value(game, "name")];
        for (pugi::xml_node item : game.children("item"))
            folders.push_back(Value(item, "path"));
    }
    return known;
}

// A new save when no save of the same game is this folder or holds the same PARAM.SFO.
void ConsiderSaveFolder(SavesScanResult& r, const fs::path& folder, const fs::path& param,
                        KnownSaves& known)
{
    // A read failure becomes a logged step; the error text goes to r.readError for FinishSavesScan
    // to show.
    std::optional<SaveParams> params = ReadSaveParams(param, &r.readError);
    if (!params) {
        r.steps.push_back({"Cannot read " + param.string(), std::nullopt});
        return;
    }
    // Indexing creates an empty list for a game the library lacks. The folder is pushed at 160, so
    // later folders in the same walk compare against it. Two identical copies, for example, add
    // only the first one met.
    std::vector<std::string>& sameGame = known[params->game];
    const fs::path here = folder.lexically_normal();
    for (const std::string& path : sameGame) {
        // The library's own record of this very folder needs no comparison.
        if (fs::path(path).lexically_normal() == here)
            return;
        // A known folder without a PARAM.SFO cannot match; the comparison is of file bytes.
        std::optional<fs::path> other = FindParamFile(path);
        if (other && FilesAreIdentical(*other, param, &r.readError))
            return;
    }
    sameGame.push_back(folder.string());
    r.steps.push_back({{}, SavesScanResult::Found{folder.string(), std::move(*params)}});
}

// A folder waiting in the depth-first walk: its sub-folders, then itself.
struct PendingFolder {
    fs::path folder;
    std::vector<fs::path> subFolders;
    std::size_t next = 0;
    std::optional<fs::path> param;
};

// symlink_status is used so links are neither entered nor taken as the PARAM.SFO. An entry whose
// status cannot be read is neither a directory nor a regular file, and is skipped.
PendingFolder ListFolder(SavesScanResult& r, const fs::path& folder)
{
    PendingFolder pending{folder, {}, 0, std::nullopt};
    std::optional<fs::path> otherCase; // PARAM.SFO spelt in another case
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        fs::file_type type = it->symlink_status(sec).type();
        std::string name = it->path().filename().string();
        // The exact spelling "PARAM.SFO" wins. Among other spellings the smallest name is kept,
        // whatever the listing order. For example, "Param.sfo" beats "param.SFO" because 'P' sorts
        // before 'p'.
        if (type == fs::file_type::directory && IsSaveFolderName(name))
            pending.subFolders.push_back(it->path());
        else if (type == fs::file_type::regular && name == "PARAM.SFO")
            pending.param = it->path();
        else if (type == fs::file_type::regular && platform::EqualNoCase(name, "PARAM.SFO") &&
                 (!otherCase || name < otherCase->filename().string()))
            otherCase = it->path();
    }
    // An iteration error drops everything listed so far, so a half-read folder adds neither
    // sub-folders nor a save.
    if (ec) {
        r.steps.push_back(
            {"Cannot read folder " + folder.string() + ": " + ec.message(), std::nullopt});
        return {folder, {}, 0, std::nullopt};
    }
    if (!pending.param)
        pending.param = otherCase;
    return pending;
}

} // namespace

fs::path LibrarySavesFolder(const AppState& app)
{
    return SavesFolderIn(app.options.gDefaultDBPath);
}

// The section is created now, so FinishSavesScan finds the same element. noLibrary means the
// document has no root.
SavesScan PlanSavesScan(AppState& app, const std::string& sFolder)
{
    SavesScan scan;
    scan.folder = sFolder;
    scan.library = app.options.gDefaultDBPath;
    if (pugi::xml_node saves = SavesElement(app, true))
        scan.known = IndexKnownSaves(saves);
    else
        scan.noLibrary = true; // no document to add to
    return scan;
}

// Only `scan` is read, so this can run off the window's thread.
SavesScanResult RunSavesScan(SavesScan scan)
{
    SavesScanResult r;
    r.outermost = scan.folder.empty();
    const fs::path top = r.outermost ? SavesFolderIn(scan.library) : fs::path(scan.folder);
    std::error_code ec;
    // A failed status check counts as no folder. A missing library also gives the "No saves
    // folder" line.
    if (!scan.noLibrary && !top.empty() && fs::is_directory(top, ec)) {
        std::vector<PendingFolder> walk;
        walk.push_back(ListFolder(r, top));
        // Each pass either descends into the next sub-folder of the top entry or, once all are
        // done, pops it and considers it. Sub-folders are therefore handled before their parent:
        // for T/A/A1 the order is A1, A, T.
        while (!walk.empty()) {
            PendingFolder& current = walk.back();
            if (current.next < current.subFolders.size()) {
                fs::path sub = current.subFolders[current.next++];
                // `current` is not used after this push, which may move the vector's elements.
                walk.push_back(ListFolder(r, sub));
                continue;
            }
            // Moved out before pop_back, which destroys the element `current` refers to.
            PendingFolder done = std::move(current);
            walk.pop_back();
            if (done.param)
                ConsiderSaveFolder(r, done.folder, *done.param, scan.known);
        }
    } else {
        r.steps.push_back({"No saves folder at " + top.string(), std::nullopt});
    }
    return r;
}

std::size_t FinishSavesScan(AppState& app, const SavesScanResult& r)
{
    pugi::xml_node saves = SavesElement(app, true);
    // A save a game took in since the scan was planned (by another scan) is not added
    // to it twice.
    const auto key = [](const std::string& game, const std::string& folder) {
        // Game and normalised path joined by a newline, e.g. "Game\n/lib/Saves/x". A path spelt
        // "a/./b" matches one stored as "a/b".
        return game + '\n' + fs::path(folder).lexically_normal().string();
    };
    std::unordered_set<std::string> held;
    if (saves) {
        for (pugi::xml_node game : saves.children("game"))
            for (pugi::xml_node item : game.children("item"))
                held.insert(key(Value(game, "name"), Value(item, "path")));
    }
    std::size_t added = 0;
    // Steps are applied in walk order, so log lines and additions interleave as the walk met them.
    for (const SavesScanResult::Step& step : r.steps) {
        if (!step.found) {
            WriteLog(app, step.log, kScanLog);
            continue;
        }
        const SavesScanResult::Found& f = *step.found;
        // A failed insert means the pair was already held, either from the document or from an
        // earlier step of this result, so nothing is added twice. Without a section, found saves
        // are dropped but logs are still written.
        if (!saves || !held.insert(key(f.params.game, f.folder)).second)
            continue;
        AddSave(app, saves, FindGame(saves, f.params.game), f.folder, f.params);
        WriteLog(app, "New save found in folder " + f.folder, kScanLog);
        ++added;
    }
    if (r.outermost)
        WriteLog(app, "End of saves scan", kScanLog);
    // One message box at most per scan.
    if (!r.readError.empty())
        app.ui().messageBox(r.readError);
    return added;
}

void ScanSavesFolder(AppState& app, const std::string& sFolder)
{
    FinishSavesScan(app, RunSavesScan(PlanSavesScan(app, sFolder)));
}

JobId StartScanSavesFolder(AppState& app, std::function<void(std::size_t added)> done,
                           std::function<bool()> wanted)
{
    JobHooks hooks;
    hooks.wanted = std::move(wanted);
    // The plan is taken on the calling thread when the job is submitted; only the disk walk runs
    // in the job. The finish callback holds `app` by reference.
    return app.jobs.submitFor<SavesScanResult>(
        JobRunner::kLibraryQueue,
        [scan = PlanSavesScan(app), cleaned = app.libraryCleaned](JobContext& ctx) mutable {
            // Not beside the start's clean-up of the save folders, which may have set a save
            // aside for a moment.
            AwaitLibraryCleanUp(cleaned, [&ctx] { return ctx.cancelled(); });
            return RunSavesScan(std::move(scan));
        },
        [&app, done = std::move(done)](SavesScanResult r) {
            const std::size_t added = FinishSavesScan(app, r);
            if (done)
                done(added);
        },
        std::move(hooks));
}

// Any read error is shown before the "not added" line is logged.
pugi::xml_node AddSaveToDB(AppState& app, const std::string& sFolder)
{
    std::optional<fs::path> param = FindParamFile(sFolder);
    std::string error;
    std::optional<SaveParams> params = param ? ReadSaveParams(*param, &error) : std::nullopt;
    if (!error.empty())
        app.ui().messageBox(error);
    if (!params) {
        WriteLog(app, "No readable PARAM.SFO in " + sFolder + ", save not added", "Added File");
        return {};
    }
    pugi::xml_node saves = SavesElement(app, true);
    if (!saves)
        return {};
    return AddSave(app, saves, FindGame(saves, params->game), sFolder, *params);
}

// An exact text comparison on `path`, with no normalisation, unlike FinishSavesScan.
bool RemoveSaveItems(AppState& app, const std::string& sPath, std::string* gameName)
{
    pugi::xml_node saves = SavesElement(app, false);
    bool found = false;
    for (pugi::xml_node game = saves.child("game"); game;) {
        pugi::xml_node nextGame = game.next_sibling("game");
        bool fromThisGame = false;
        for (pugi::xml_node item = game.child("item"); item;) {
            // The next sibling is taken before the removal, which would otherwise end the walk.
            pugi::xml_node nextItem = item.next_sibling("item");
            if (Value(item, "path") == sPath) {
                if (!found && gameName)
                    *gameName = Value(game, "name");
                found = fromThisGame = true;
                game.remove_child(item);
            }
            item = nextItem;
        }
        // A game goes only when this call emptied it; a game that already had no items is kept.
        if (fromThisGame && !game.child("item"))
            saves.remove_child(game);
        game = nextGame;
    }
    if (found)
        app.gDBDoc.noteChanged();
    return found;
}

// Reads the document only. `d` comes from the first matching item. Folders below `sPath` are
// gathered from every game, including items seen before the match, so `inside` is attached at the
// end.
std::optional<SaveFolderDelete> PlanDeleteSaveFromDB(const AppState& app, const std::string& sPath)
{
    std::optional<SaveFolderDelete> d;
    std::vector<std::string> inside;
    for (pugi::xml_node game : app.gDBDoc.saves().children("game")) {
        for (pugi::xml_node item : game.children("item")) {
            std::string path = Value(item, "path");
            if (path == sPath) {
                if (!d)
                    d = SaveFolderDelete{
                        sPath, Value(game, "name"), app.options.gDefaultDBPath, {}};
            } else if (!path.empty() && IsSameOrBelow(path, sPath)) {
                inside.push_back(std::move(path));
            }
        }
    }
    if (d)
        d->inside = std::move(inside);
    return d;
}

SaveFolderDeleted RunDeleteSaveFolder(const SaveFolderDelete& d)
{
    SaveFolderDeleted r;
    const fs::path savesFolder = SavesFolderIn(d.library);
    // Nothing on disk is touched unless the folder lies strictly below the saves folder; the
    // caller still removes the items.
    if (savesFolder.empty() || !IsFolderStrictlyInside(d.path, savesFolder)) {
        r.log.push_back("Save removed from DB; its folder is not inside the library's saves "
                        "folder and was left in place: " +
                        d.path);
        return r;
    }
    std::string error;
    const std::vector<fs::path> inside(d.inside.begin(), d.inside.end());
    if (!DeleteSaveFiles(d.path, inside, &error))
        r.log.push_back("Cannot delete save folder " + d.path + ": " + error);
    else if (IsRealFolder(d.path))
        r.log.push_back("Save folder " + d.path + " kept: it holds other saves");
    // `gone` lists every other save whose folder no longer exists, whatever the cause.
    for (const std::string& other : d.inside) {
        if (!IsRealFolder(other))
            r.gone.push_back(other);
    }
    const fs::path gameFolder = savesFolder / ComputerSaveFolderName(d.game);
    // rmdir removes only an empty folder, and its failure is ignored. The name is built the same
    // way as in PrepareSaveFolder.
    if (IsFolderStrictlyInside(gameFolder, savesFolder))
        ::rmdir(gameFolder.c_str()); // only an empty folder goes
    return r;
}

bool FinishDeleteSaveFromDB(AppState& app, const SaveFolderDelete& d, const SaveFolderDeleted& r)
{
    for (const std::string& line : r.log)
        WriteLog(app, line, "DELETE SAVE");
    // Saves whose folders vanished are removed first, then the deleted save itself, whose result
    // is returned.
    for (const std::string& other : r.gone) {
        if (RemoveSaveItems(app, other))
            WriteLog(app, "Save removed from DB, its folder is gone: " + other, "DELETE SAVE");
    }
    return RemoveSaveItems(app, d.path);
}

// True whenever an item named the folder, even if its files could not be deleted.
bool DeleteSaveFromDB(AppState& app, const std::string& sPath)
{
    std::optional<SaveFolderDelete> d = PlanDeleteSaveFromDB(app, sPath);
    if (!d)
        return false;
    FinishDeleteSaveFromDB(app, *d, RunDeleteSaveFolder(*d));
    return true;
}

void FillEmptySaveValues(const std::string& sSource, std::string& sGame, std::string& sTitle,
                         std::string& sDetail, std::string* error)
{
    // When all three values are set, no PARAM.SFO is read.
    if (!sGame.empty() && !sTitle.empty() && !sDetail.empty())
        return;
    std::optional<fs::path> param = FindParamFile(sSource);
    std::optional<SaveParams> params = param ? ReadSaveParams(*param, error) : std::nullopt;
    if (!params)
        return;
    if (sGame.empty())
        sGame = params->game;
    if (sTitle.empty())
        sTitle = params->title;
    if (sDetail.empty())
        sDetail = params->detail;
}

std::string PrepareSaveFolder(AppState& app, const std::string& sGame, const std::string& sTitle,
                              const std::string& sDetail, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        WriteLog(app, why, "COPY SAVE");
        return std::string();
    };
    const fs::path savesFolder = LibrarySavesFolder(app);
    if (savesFolder.empty())
        return fail("No library folder is set");
    std::error_code ec;
    // An error here is ignored; the game folder's creation below reports the failure.
    fs::create_directories(savesFolder, ec);
    const fs::path gameFolder = savesFolder / ComputerSaveFolderName(sGame);
    // create_directory returns false for an existing folder, so IsRealFolder decides between reuse
    // and failure.
    if (!fs::create_directory(gameFolder, ec) && !IsRealFolder(gameFolder))
        return fail("Cannot make the folder " + gameFolder.string());
    const fs::path saveFolder =
        gameFolder / (ComputerSaveNamePart(sTitle) + " - " + ComputerSaveNamePart(sDetail));
    // symlink_status does not follow a link at that name, so a link is rejected by IsRealFolder.
    if (fs::exists(fs::symlink_status(saveFolder, ec))) {
        if (!IsRealFolder(saveFolder))
            return fail(saveFolder.string() + " is not a folder");
        const MsgAnswer answer = app.ui().messageBox(
            "This save already exists in the DB, would you like to overwrite it?",
            MsgButtons::YesNo, MsgIcon::None, kProgramTitle, MsgAnswer::No);
        // A declined overwrite returns the empty text and leaves `error` as it was.
        if (answer != MsgAnswer::Yes)
            return {};
    }
    return saveFolder.string();
}

void LoadLocalSaves(AppState& app, std::vector<SaveGame>& LocalGames)
{
    LocalGames = EmptySaveList();
    const Database& db = app.gDBDoc;
    bool firstGame = true;
    for (pugi::xml_node game : SavesElement(app, false).children("game")) {
        // The flag is true only for the first game, and at 475 only for each game's first save.
        SaveGame& g = NextListEntry(LocalGames, firstGame);
        firstGame = false;
        g.Name = db.GetNodeElement(game, "name");
        bool firstSave = true;
        for (pugi::xml_node item : game.children("item")) {
            SaveItem& s = NextListEntry(g.Saves, firstSave);
            firstSave = false;
            s.Title = db.GetNodeElement(item, "title");
            s.Detail = db.GetNodeElement(item, "detail");
            s.Folder = db.GetNodeElement(item, "folder");
            s.Path = db.GetNodeElement(item, "path");
        }
    }
}

void RefreshLocalSaves(AppState& app, std::vector<SaveGame>& LocalGames)
{
    // The scan runs synchronously on this thread before the list is rebuilt, so new saves appear.
    ScanSavesFolder(app);
    LoadLocalSaves(app, LocalGames);
}

} // namespace korvi
