#include "core/archive/archive_import.h"

#include "core/archive/archive_reader.h"
#include "core/library/adding.h"
#include "core/library/app_state.h"
#include "core/library/file_names.h"
#include "core/library/file_routines.h"
#include "core/library/groups.h"
#include "core/library/item_model.h"
#include "core/library/library_cleanup.h"
#include "core/library/media_folders.h"
#include "platform/file_io.h"
#include "platform/file_move.h"
#include "platform/text.h"
#include "readers/rar_info.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <locale.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace korvi {

namespace fs = std::filesystem;

// The import's own folder under TEMPUNZIP, removed with everything in it at the end.
class ImportFolder {
public:
    bool make(const fs::path& library)
    {
        parent_ = library / kTempUnzip;
        std::error_code ec;
        fs::create_directories(parent_, ec);
        std::string tmpl = (parent_ / "import-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            return false;
        path_ = tmpl;
        return true;
    }
    ~ImportFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
        if (!parent_.empty())
            fs::remove(parent_, ec); // only when no other import uses it
    }
    const fs::path& path() const { return path_; }
    bool holds(const std::string& file) const
    {
        const std::string root = path_.string() + "/";
        return file.compare(0, root.size(), root) == 0;
    }

private:
    fs::path parent_, path_;
};

namespace {

std::string_view formatName(ArchiveKind kind)
{
    return kind == ArchiveKind::Zip ? "zip" : "RAR";
}

// What the first reading found out about one entry.
struct Planned {
    bool extract = false;
    std::uint64_t size = 0;
};

class Extraction {
public:
    Extraction(const ArchiveRequest& request, const std::atomic<bool>& cancel,
               const std::function<void(const std::string&)>& progress,
               const std::function<void(const std::string&)>& comment, ArchiveExtraction& out)
        : req_(request), cancel_(cancel), progress_(progress), comment_(comment), out_(out)
    {}

    ArchiveError run();

private:
    ArchiveError plan(std::uint64_t& total);
    // Writes one entry; None also when the entry alone was refused (listed).
    ArchiveError extractEntry(ArchiveReader& r, const std::string& shown,
                              const std::vector<std::string>& parts);
    bool stopped()
    {
        if (cancel_.load(std::memory_order_relaxed))
            out_.cancelled = true;
        return out_.cancelled;
    }
    void refuse(const std::string& name, const std::string& reason)
    {
        out_.refused.push_back(name + " - " + reason);
        out_.log.push_back("Archive entry " + name + " of " + req_.archive +
                           " not extracted: " + reason);
    }
    ItemType typeOf(const std::string& name) const
    {
        return GetTypeFromExtension(req_.musicFormats, req_.videoFormats, req_.photoFormats, name);
    }
    // The name of entry `index`; `previous` holds the name of the entry before it and
    // then this one's. An entry read under an edited name has the name before it.
    std::optional<std::string> nameOf(archive_entry* e, std::size_t index,
                                      std::optional<std::string>& previous) const
    {
        if (!std::binary_search(rar_.renamed.begin(), rar_.renamed.end(), index))
            previous = ArchiveEntryName(e);
        return previous;
    }

    const ArchiveRequest& req_;
    const std::atomic<bool>& cancel_;
    const std::function<void(const std::string&)>& progress_;
    const std::function<void(const std::string&)>& comment_;
    ArchiveExtraction& out_;
    std::vector<Planned> planned_;
    RarInfo rar_;
    UniqueNames names_;
    // Folders of the extraction made or found under their own name: only this import
    // writes there, so they stay folders.
    std::unordered_set<std::string> folders_;
    std::uint64_t written_ = 0;
    std::uint64_t cap_ = 0;
};

ArchiveError Extraction::plan(std::uint64_t& total)
{
    ArchiveReader r(req_.kind);
    // A zip's entries are listed in its central directory and their data is skipped by
    // seeking. Skipping an entry of a solid RAR means decompressing it: large blocks.
    const ArchiveError opened = req_.kind == ArchiveKind::Zip ? r.openForHeaders(req_.archive)
                                                              : r.open(req_.archive, rar_.edits);
    if (opened != ArchiveError::None)
        return opened;
    archive_entry* e = nullptr;
    std::optional<std::string> previous;
    for (std::size_t index = 0;; ++index) {
        const int rc = archive_read_next_header(r.a, &e);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN)
            return r.failure(planned_.empty() ? ArchiveStage::Open : ArchiveStage::Header);
        Planned p;
        const std::optional<std::string> name = nameOf(e, index, previous);
        const bool folder = archive_entry_filetype(e) == AE_IFDIR;
        if (!name) {
            if (!folder)
                refuse("entry " + std::to_string(index + 1), "its name cannot be read");
        } else if (!folder && typeOf(*name) != ItemType::None) {
            const bool link = archive_entry_hardlink(e) || archive_entry_symlink(e) ||
                              archive_entry_filetype(e) == AE_IFLNK;
            // Never written: each of these could lead outside the folder.
            if (link) {
                refuse(*name, "it is a link");
            } else if (archive_entry_filetype(e) != AE_IFREG) {
                refuse(*name, "it is not a file");
            } else if (!ArchivePathComponents(*name)) {
                refuse(*name, "its path leads outside the archive");
            } else if (!req_.addHidden && IsHiddenFile(*name)) {
                // The adding would pass it over: neither extracted nor listed.
                out_.hiddenSkipped = true;
            } else {
                if (archive_entry_is_data_encrypted(e) > 0)
                    return ArchiveError::Encrypted;
                p.extract = true;
                p.size =
                    archive_entry_size_is_set(e)
                        ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e)))
                        : 0;
                total = p.size > UINT64_MAX - total ? UINT64_MAX : total + p.size;
            }
        }
        planned_.push_back(p);
        if (stopped())
            return ArchiveError::None;
    }
    return ArchiveError::None;
}

ArchiveError Extraction::run()
{
    std::error_code ec;
    const std::uint64_t archiveSize = fs::file_size(req_.archive, ec);
    if (ec)
        return ArchiveError::CannotOpen;
    const ArchiveLimits& limits = req_.limits;
    cap_ = std::max(limits.floor, limits.ratio && archiveSize > UINT64_MAX / limits.ratio
                                      ? UINT64_MAX
                                      : archiveSize * limits.ratio);

    if (req_.kind == ArchiveKind::Rar) {
        // The library reads neither the comment nor an encrypted file list, and extracts
        // an entry split over volumes as far as this part goes.
        rar_ = ReadRarInfo(fs::path(req_.archive));
        if (rar_.headersEncrypted)
            return ArchiveError::Encrypted;
        // Only one part of a set is given: entries would come out cut short.
        if (rar_.multiVolume)
            return ArchiveError::Split;
        if (rar_.comment && !rar_.comment->empty()) {
            if (comment_)
                comment_(*rar_.comment);
            if (stopped())
                return ArchiveError::None;
        } else if (rar_.hasComment) {
            out_.commentCompressed = true;
        }
    }
    if (progress_)
        progress_("UNZIPPING");
    std::uint64_t total = 0;
    if (ArchiveError err = plan(total); err != ArchiveError::None || stopped())
        return err;
    if (total > cap_)
        return ArchiveError::TooLarge;

    out_.folder = std::make_shared<ImportFolder>();
    if (!out_.folder->make(req_.library))
        return ArchiveError::FileCreate;
    struct statvfs vfs {};
    if (total > 0 && ::statvfs(out_.folder->path().c_str(), &vfs) == 0 &&
        total > static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize)
        return ArchiveError::NoSpace;

    ArchiveReader r(req_.kind);
    if (ArchiveError err = r.open(req_.archive, rar_.edits); err != ArchiveError::None)
        return err;
    archive_entry* e = nullptr;
    std::optional<std::string> previous;
    for (std::size_t index = 0; index < planned_.size(); ++index) {
        if (archive_read_next_header(r.a, &e) < ARCHIVE_WARN)
            return r.failure(ArchiveStage::Header);
        const std::optional<std::string> name = nameOf(e, index, previous);
        if (!planned_[index].extract)
            continue;
        const auto parts = name ? ArchivePathComponents(*name) : std::nullopt;
        if (!parts) // not the entry the first reading saw: the file changed meanwhile
            return ArchiveError::HeaderBroken;
        if (progress_)
            progress_(*name);
        if (stopped())
            return ArchiveError::None;
        if (ArchiveError err = extractEntry(r, *name, *parts); err != ArchiveError::None)
            return err;
        if (stopped())
            return ArchiveError::None;
    }
    return ArchiveError::None;
}

ArchiveError Extraction::extractEntry(ArchiveReader& r, const std::string& shown,
                                      const std::vector<std::string>& parts)
{
    // The folder is new and only this import writes into it, so no link can be in the
    // way; folders are made as the names ask.
    fs::path dir = out_.folder->path();
    std::error_code ec;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        fs::path next = dir / parts[i];
        if (!folders_.contains(next.native())) {
            bool own = fs::is_directory(fs::symlink_status(next, ec));
            // A file of the folder's name (extracted before) keeps it: the folder gets
            // another, made anew for each entry that names it.
            if (!own) {
                fs::path made = names_.take(dir, parts[i]);
                if (!fs::create_directory(made, ec)) {
                    refuse(shown, ec == std::errc::filename_too_long
                                      ? "its path is longer than the system allows"
                                      : "its folder cannot be made: " + ec.message());
                    return ArchiveError::None;
                }
                own = made.native() == next.native();
                next = std::move(made);
            }
            if (own)
                folders_.insert(next.native());
        }
        dir = std::move(next);
    }
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fs::path target = dir / parts.back();
    int fd = ::open(target.c_str(), kCreate, 0644);
    int error = fd < 0 ? errno : 0;
    if (error == EEXIST) {
        // Two entries of one name in one folder both survive.
        target = names_.take(dir, parts.back());
        fd = ::open(target.c_str(), kCreate, 0644);
        error = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        if (error == ENOSPC)
            return ArchiveError::NoSpace;
        refuse(shown, error == ENAMETOOLONG
                          ? "its path is longer than the system allows"
                          : "it cannot be written: " + std::string(std::strerror(error)));
        return ArchiveError::None;
    }

    ArchiveError err = ArchiveError::None;
    for (;;) {
        const void* buf = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int rc = archive_read_data_block(r.a, &buf, &size, &offset);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK) { // a warning here means damaged data (a bad checksum)
            err = r.failure(ArchiveStage::Data);
            break;
        }
        written_ += size;
        if (offset < 0 || written_ > cap_ || static_cast<std::uint64_t>(offset) + size > cap_) {
            err = ArchiveError::TooLarge;
            break;
        }
        if (size && !platform::WriteAt(fd, buf, size, static_cast<std::uint64_t>(offset))) {
            err = errno == ENOSPC ? ArchiveError::NoSpace : ArchiveError::Write;
            break;
        }
        if (stopped())
            break;
    }
    if (::close(fd) != 0 && err == ArchiveError::None)
        err = ArchiveError::FileClose;
    if (err == ArchiveError::None && !out_.cancelled)
        out_.files.push_back({target.string(), shown});
    return err;
}

// Adds what was extracted, groups and moves it.
class Adding {
public:
    Adding(AppState& app, const ArchiveRequest& req, ArchiveExtraction& x)
        : app_(app), req_(req), x_(x)
    {}
    void run(bool bGroup);

private:
    std::string keepDemo(const std::string& path);
    void keepLeftovers(const std::vector<std::string>& added);

    AppState& app_;
    const ArchiveRequest& req_;
    ArchiveExtraction& x_;
    UniqueNames names_;
};

// A demo's file is not moved into the media folders, and the extraction folder goes: the
// file first moves into a folder of its own under Demos, so that its item is made from
// the path it keeps. Empty when it could not be moved there.
std::string Adding::keepDemo(const std::string& path)
{
    const std::string stem = ComputerFileName(RemoveExtension(GetFileName(req_.archive)));
    const fs::path dir = UniquePath(LibraryFolder(app_) / "Demos", stem);
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path to = dir / GetFileName(path);
    if (!ec && platform::MoveFileNoReplace(path, to))
        return to.string();
    fs::remove(dir, ec);
    return {};
}

void Adding::keepLeftovers(const std::vector<std::string>& added)
{
    // A move into the media folders can fail: that would leave an item whose file goes
    // with the extraction folder.
    for (const std::string& id : added) {
        const std::string path = app_.gDBDoc.GetDBItemElement(id, "path");
        if (!app_.gDBDoc.GetDBItemNode(id) || !x_.folder->holds(path))
            continue;
        WriteLog(app_, "Could not keep " + path + "; its item is removed", "ERROR");
        DeleteDBItem(app_, id, false);
        x_.refused.push_back(GetFileName(path) + " - it could not be moved into the library");
    }
}

void Adding::run(bool bGroup)
{
    if (x_.files.empty()) {
        if (!x_.hiddenSkipped)
            app_.ui().messageBox("No PSP compatible files found in this archive");
        if (!x_.refused.empty())
            ShowInvalidFiles(app_, x_.refused);
        return;
    }
    AddProgress& window = app_.ui().addProgress();
    std::vector<std::string> added;
    for (const ArchiveExtraction::File& f : x_.files) {
        window.setPath(f.path);
        std::string path = f.path;
        const bool demo = GetTypeFromExtension(app_, path) == ItemType::Demo;
        if (demo) {
            path = keepDemo(f.path);
            if (path.empty()) {
                WriteLog(app_, "Could not keep " + f.path, "ERROR");
                x_.refused.push_back(f.shown + " - it could not be moved into the library");
                continue;
            }
        }
        const std::string id = AddFileToDB(app_, path);
        if (id != kRefused && id != kSkippedHidden) {
            added.push_back(id);
            continue;
        }
        if (id == kRefused)
            x_.refused.push_back(f.shown + " - not supported");
        if (demo) {
            // Not added: the file kept for it goes, with the folder made for it.
            std::error_code ec;
            fs::remove(path, ec);
            fs::remove(fs::path(path).parent_path(), ec);
        }
    }

    // The group holds the items of the first one's kind; the others are added and
    // moved on their own.
    std::vector<std::string> members, single;
    ItemType groupType = ItemType::None;
    if (bGroup && !added.empty()) {
        // No group for a first item that has no group type (a demo).
        const ItemType base = GetTypeFromDBID(added.front());
        groupType = GetGroupTypeForItemType(base);
        for (const std::string& id : added)
            (groupType != ItemType::None && GetTypeFromDBID(id) == base ? members : single)
                .push_back(id);
    } else {
        single = added;
    }
    // The window shows each file where it landed.
    if (!members.empty()) {
        const std::string group =
            CreateGroup(app_, members, RemoveExtension(GetFileName(req_.archive)), groupType);
        MoveItemToMediaFolder(app_, group, names_);
        for (const std::string& id : members)
            window.setPath(app_.gDBDoc.GetDBItemElement(id, "path"));
    }
    for (const std::string& id : single) {
        MoveItemToMediaFolder(app_, id, names_);
        window.setPath(app_.gDBDoc.GetDBItemElement(id, "path"));
    }
    keepLeftovers(added);
    if (!x_.refused.empty())
        ShowInvalidFiles(app_, x_.refused);
}

// Runs `show` on the window's thread and holds the worker until it has run: a box shown
// there keeps the work behind it waiting, as on that thread itself. A cancelled job (the
// program closing, which also drops what was posted) stops waiting.
void ShowOnWindowThreadAndWait(JobContext& ctx, std::function<void()> show)
{
    struct Shown {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto shown = std::make_shared<Shown>();
    ctx.post([shown, show = std::move(show)] {
        show();
        {
            const std::lock_guard lock(shown->m);
            shown->done = true;
        }
        shown->cv.notify_all();
    });
    std::unique_lock lock(shown->m);
    while (!shown->done && !ctx.cancelled())
        shown->cv.wait_for(lock, std::chrono::milliseconds(100));
}

} // namespace

ArchiveRequest PlanArchiveImport(const AppState& app, const std::string& sPath, ArchiveKind kind,
                                 const ArchiveLimits& limits)
{
    ArchiveRequest req;
    req.archive = sPath;
    req.kind = kind;
    req.limits = limits;
    req.library = LibraryFolder(app);
    req.musicFormats = app.gMusicFormats;
    req.videoFormats = app.gVideoFormats;
    req.photoFormats = app.gPhotoFormats;
    req.addHidden = app.options.gAddHiddenFiles;
    return req;
}

ArchiveExtraction ExtractArchive(const ArchiveRequest& request, const std::atomic<bool>& cancel,
                                 const std::function<void(const std::string&)>& progress,
                                 const std::function<void(const std::string&)>& comment)
{
    const Utf8Locale names;
    ArchiveExtraction out;
    Extraction extraction(request, cancel, progress, comment, out);
    out.error = extraction.run();
    if (out.error != ArchiveError::None || out.cancelled) {
        out.files.clear();
        out.folder.reset();
    }
    return out;
}

void ShowArchiveComment(AppState& app, const std::string& comment)
{
    app.ui().messageBox(comment, MsgButtons::OK, MsgIcon::Information, "Comment");
}

bool ApplyArchiveImport(AppState& app, const ArchiveRequest& request, ArchiveExtraction& result,
                        bool bGroup)
{
    for (const std::string& line : result.log)
        WriteLog(app, line, "ERROR");
    if (result.commentCompressed)
        WriteLog(app, "The comment of " + request.archive + " is compressed and not shown",
                 "ERROR");
    if (result.error != ArchiveError::None) {
        ShowArchiveError(app, result.error, request.archive, formatName(request.kind));
        return false;
    }
    if (result.cancelled)
        return false;
    Adding(app, request, result).run(bGroup);
    result.folder.reset();
    // Its files are in the library's folders now: their items must not wait.
    app.autosave.writeNow(app);
    return true;
}

bool ImportArchive(AppState& app, const std::string& sPath, ArchiveKind kind, bool bGroup,
                   const ArchiveLimits& limits)
{
    AddProgress& window = app.ui().addProgress();
    window.show();
    struct CloseWindow {
        AddProgress& w;
        ~CloseWindow() { w.close(); }
    } closer{window};

    const ArchiveRequest req = PlanArchiveImport(app, sPath, kind, limits);
    std::atomic<bool> cancel{false};
    ArchiveExtraction result = ExtractArchive(
        req, cancel, [&](const std::string& text) { window.setPath(text); },
        [&app](const std::string& comment) { ShowArchiveComment(app, comment); });
    return ApplyArchiveImport(app, req, result, bGroup);
}

JobId StartArchiveImport(AppState& app, const std::string& sPath, ArchiveKind kind, bool bGroup,
                         std::function<void(bool imported)> done)
{
    AddProgress& window = app.ui().addProgress();
    window.show();
    auto req = std::make_shared<const ArchiveRequest>(PlanArchiveImport(app, sPath, kind));
    auto imported = std::make_shared<bool>(false);
    JobHooks hooks;
    hooks.progress = [&app](const JobProgress& p) { app.ui().addProgress().setPath(p.text); };
    hooks.ended = [&app, imported, done = std::move(done)] {
        app.ui().addProgress().close();
        if (done)
            done(*imported);
    };
    const JobId id = app.jobs.submitFor<ArchiveExtraction>(
        JobRunner::kArchiveQueue,
        [req, &app, cleaned = app.libraryCleaned](JobContext& ctx) {
            // Not before the start's clean-up of TEMPUNZIP has ended (a cancel then shows in
            // the extraction's result).
            AwaitLibraryCleanUp(cleaned, [&ctx] { return ctx.cancelled(); });
            return ExtractArchive(
                *req, ctx.cancelFlag(), [&ctx](const std::string& text) { ctx.setText(text); },
                [&ctx, &app](const std::string& comment) {
                    ShowOnWindowThreadAndWait(
                        ctx, [&app, comment] { ShowArchiveComment(app, comment); });
                });
        },
        [&app, req, bGroup, imported](ArchiveExtraction result) {
            // Cancel that came after the extraction ended still counts.
            if (app.ui().addProgress().cancelled())
                return;
            *imported = ApplyArchiveImport(app, *req, result, bGroup);
        },
        std::move(hooks));
    return CancelAddingWith(app, window, id);
}

void AddZipFile(AppState& app, const std::string& sPath, bool bGroup)
{
    ImportArchive(app, sPath, ArchiveKind::Zip, bGroup);
}

void AddRarFile(AppState& app, const std::string& sPath, bool bGroup)
{
    ImportArchive(app, sPath, ArchiveKind::Rar, bGroup);
}

int RemoveImportLeftovers(const fs::path& library)
{
    const fs::path parent = library / kTempUnzip;
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.starts_with("import-") && it->is_directory(typeError) &&
            !it->is_symlink(typeError)) {
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
            removed += removeError ? 0 : 1;
        }
    }
    fs::remove(parent, ec); // only when empty
    return removed;
}

} // namespace korvi
