#include "core/scan/folder_scan.h"

#include "core/library/adding.h"
#include "core/library/app_state.h"
#include "core/library/file_routines.h"
#include "core/library/groups.h"
#include "core/library/item_model.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvi {

namespace fs = std::filesystem;

namespace {

// Files of one folder applied together at most; a folder of more is applied in parts.
constexpr std::size_t kBatch = 256;

bool TakenByFilter(const std::string& filter, ItemType type)
{
    auto left = [&](std::size_t i) { return i < filter.size() && filter[i] == '0'; };
    switch (type) {
    case ItemType::Photo:
        return !left(0);
    case ItemType::Music:
        return !left(1);
    case ItemType::Video:
        return !left(2);
    default:
        return true;
    }
}

// The paths of the library's items, copied for the worker when a scan starts: their
// text back to back in one buffer and an open-addressed table of their places, so that
// a library of any size costs a few allocations, not one per item.
class PathSet {
public:
    void add(std::string_view path)
    {
        spans_.push_back({text_.size(), path.size(), Hash(path)});
        text_.append(path);
    }
    // Builds the table once every path is in.
    void seal()
    {
        table_.assign(std::bit_ceil(spans_.size() * 2 + 2), 0);
        const std::size_t mask = table_.size() - 1;
        for (std::size_t k = 0; k < spans_.size(); ++k) {
            std::size_t i = spans_[k].hash & mask;
            while (table_[i])
                i = (i + 1) & mask;
            table_[i] = k + 1;
        }
    }
    bool contains(std::string_view path) const
    {
        if (table_.empty())
            return false;
        const std::size_t hash = Hash(path), mask = table_.size() - 1;
        for (std::size_t i = hash & mask; table_[i]; i = (i + 1) & mask) {
            const Span& s = spans_[table_[i] - 1];
            if (s.hash == hash && std::string_view(text_).substr(s.offset, s.size) == path)
                return true;
        }
        return false;
    }

private:
    static std::size_t Hash(std::string_view path) { return std::hash<std::string_view>{}(path); }
    struct Span {
        std::size_t offset, size, hash;
    };
    std::string text_;
    std::vector<Span> spans_;
    std::vector<std::size_t> table_; // 1 + the index of a span; 0: free
};

// What the worker found in a part of one folder.
struct Batch {
    std::string folder;
    bool first = true, last = true;
    bool groupable = false; // no sub-folders and auto-grouping on
    struct File {
        std::string path;
        MediaFacts facts;
    };
    std::vector<File> files;
};

// One scan: set up on the window's thread, read by the worker, and the window-side
// state of the folder being applied.
struct ScanJob {
    // Fixed before the job is submitted.
    std::vector<ScanRoot> roots;
    bool bRecurse = false, bAutoGroup = false, bSkipKnown = false;
    std::vector<std::string> music, video, photo;
    PathSet known; // paths in the library, with bSkipKnown
    // Set by the worker when it walked every root.
    std::atomic<bool> walked{false};

    // Window's thread only.
    JobId id = 0;
    bool stopped = false;
    std::size_t added = 0;
    std::vector<std::string> ids; // added in the folder being applied
    ItemType firstType = ItemType::None;
    bool group = false;
};

// The worker's side.
class Walker {
public:
    Walker(AppState& app, std::shared_ptr<ScanJob> job, JobContext& ctx)
        : app_(app), job_(std::move(job)), ctx_(ctx)
    {}

    void run()
    {
        for (const ScanRoot& root : job_->roots) {
            std::error_code ec;
            if (!fs::is_directory(root.sPath, ec))
                continue; // a watch folder that is not there
            filter_ = root.sFilter;
            walk(RootFolder(root.sPath));
            if (ctx_.cancelled())
                return;
        }
        flushLog();
        job_->walked = true;
    }

private:
    // The folder as one spelling, so that a file met through two watch folders (one
    // inside the other, or one reached through a link) has one path.
    static fs::path RootFolder(const std::string& sPath)
    {
        std::error_code ec;
        fs::path root = fs::canonical(sPath, ec);
        if (ec)
            root = fs::path(sPath).lexically_normal();
        if (root.has_relative_path() && !root.has_filename())
            root = root.parent_path(); // no trailing separator
        return root;
    }

    void log(std::string line) { log_.push_back(std::move(line)); }
    // The run log is the window's thread's: lines go there in order with the items.
    void flushLog()
    {
        if (log_.empty())
            return;
        ctx_.post([&app = app_, job = job_, lines = std::move(log_)] {
            for (const std::string& line : lines)
                WriteLog(app, line, "Scan");
        });
        log_.clear();
    }

    // The folder's sub-folders and files by name, links left out (logged).
    bool list(const fs::path& dir, std::vector<std::string>& subs, std::vector<std::string>& files)
    {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const fs::directory_entry& e = *it;
            std::error_code typeError;
            std::string name = e.path().filename().string();
            if (e.is_symlink(typeError))
                log("Link not followed - " + PrintableName(e.path().string()));
            else if (e.is_directory(typeError))
                subs.push_back(std::move(name));
            else if (e.is_regular_file(typeError))
                files.push_back(std::move(name));
        }
        if (ec) {
            log("Could not read folder " + PrintableName(dir.string()) + " - " + ec.message());
            return false;
        }
        std::sort(subs.begin(), subs.end());
        std::sort(files.begin(), files.end());
        return true;
    }

    void walk(const fs::path& dir)
    {
        ctx_.setText(dir.string());
        std::vector<std::string> subs, files;
        if (!list(dir, subs, files))
            return;
        bool groupable = false;
        if (job_->bRecurse && !subs.empty()) {
            for (const std::string& name : subs) {
                const fs::path sub = dir / name;
                if (!IsStorablePath(sub.string())) {
                    log("Folder passed over, its name cannot be stored - " +
                        PrintableName(sub.string()));
                    continue;
                }
                walk(sub);
                if (ctx_.cancelled())
                    return;
            }
        } else if (subs.empty() && job_->bAutoGroup) {
            groupable = true;
        }

        auto fresh = [&](bool first) {
            Batch b;
            b.folder = dir.string();
            b.groupable = groupable;
            b.first = first;
            return b;
        };
        Batch batch = fresh(true);
        for (const std::string& name : files) {
            if (ctx_.cancelled())
                return;
            std::string path = (dir / name).string();
            const ItemType type = GetTypeFromExtension(job_->music, job_->video, job_->photo, path);
            if (type == ItemType::None || !TakenByFilter(filter_, type))
                continue;
            if (job_->bSkipKnown && job_->known.contains(path))
                continue;
            // A name the library cannot hold is refused (and logged) when applied.
            MediaFacts facts;
            facts.type = type;
            if (IsStorablePath(path))
                facts = ReadMediaFacts(path, type);
            batch.files.push_back({std::move(path), std::move(facts)});
            if (batch.files.size() == kBatch) {
                batch.last = false;
                post(std::move(batch));
                batch = fresh(false);
            }
        }
        // A folder with nothing new needs no turn of the window's thread.
        if (!batch.files.empty() || !batch.first)
            post(std::move(batch));
        else
            flushLog();
    }

    void post(Batch&& batch)
    {
        flushLog();
        ctx_.post([&app = app_, job = job_, b = std::move(batch)] { Apply(app, *job, b); });
    }

public:
    // The window's side: makes the items of one part of a folder, and the folder's group
    // after its last part.
    static void Apply(AppState& app, ScanJob& job, const Batch& b)
    {
        // Cancel may have come while the part waited (it also cancels the job).
        if (job.stopped || app.ui().addProgress().cancelled()) {
            job.stopped = true;
            return;
        }
        if (b.first) {
            job.ids.clear();
            job.firstType = ItemType::None;
            job.group = b.groupable;
        }
        AddProgress& window = app.ui().addProgress();
        for (const Batch::File& f : b.files) {
            if (job.bSkipKnown && app.gDBDoc.FindDBItemByPath(f.path))
                continue; // added since the scan began
            const std::string id = AddReadFileToDB(app, f.path, f.facts);
            if (id.empty() || id == kRefused)
                continue;
            ++job.added;
            WriteLog(app, "New File Found - " + f.path, "New File");
            const ItemType type = GetTypeFromDBID(id);
            if (job.firstType == ItemType::None)
                job.firstType = type;
            else if (type != job.firstType)
                job.group = false;
            window.setPath(f.path);
            if (window.cancelled()) {
                // Cancel ends the whole scan; the folder it came in gets no group.
                window.close();
                job.stopped = true;
                app.jobs.cancel(job.id);
                return;
            }
            job.ids.push_back(id);
        }
        if (!b.last)
            return;
        const ItemType groupType = GetGroupTypeForItemType(job.firstType);
        if (!job.group || job.ids.empty() || groupType == ItemType::None)
            return;
        std::erase_if(job.ids,
                      [&](const std::string& id) { return !app.gDBDoc.GetDBItemNode(id); });
        if (!job.ids.empty())
            CreateGroup(app, job.ids, fs::path(b.folder).filename().string(), groupType);
    }

private:
    AppState& app_;
    std::shared_ptr<ScanJob> job_;
    JobContext& ctx_;
    std::string filter_;
    std::vector<std::string> log_;
};

// The paths of the library's items, as they read back.
PathSet KnownPaths(const AppState& app)
{
    PathSet out;
    std::string unescaped;
    for (pugi::xml_node item : app.gDBDoc.root().children("dbitem")) {
        pugi::xml_node path = item.child("path");
        if (!path)
            continue;
        const std::string_view stored = path.text().get();
        if (stored.find('#') == std::string_view::npos && !path.first_child().next_sibling()) {
            out.add(stored);
        } else {
            unescaped = ElementText(path);
            out.add(unescaped);
        }
    }
    out.seal();
    return out;
}

} // namespace

JobId ScanFolders(AppState& app, std::vector<ScanRoot> roots, bool bRecurse, bool bAutoGroup,
                  bool bSkipKnown, ScanDone done)
{
    auto job = std::make_shared<ScanJob>();
    job->roots = std::move(roots);
    job->bRecurse = bRecurse;
    job->bAutoGroup = bAutoGroup;
    job->bSkipKnown = bSkipKnown;
    job->music = app.gMusicFormats;
    job->video = app.gVideoFormats;
    job->photo = app.gPhotoFormats;
    if (bSkipKnown)
        job->known = KnownPaths(app);

    JobHooks hooks;
    hooks.ended = [&app, job, done = std::move(done)] {
        if (job->added > 0)
            app.autosave.writeNow(app);
        if (done)
            done(job->walked && !job->stopped, job->added);
    };
    job->id = app.jobs.submit(
        JobRunner::kFolderScanQueue, [&app, job](JobContext& ctx) { Walker(app, job, ctx).run(); },
        {}, std::move(hooks));
    return job->id;
}

JobId ScanFolder(AppState& app, const std::string& sPath, bool bRecurse, bool bAutoGroup,
                 bool bSkipKnown, const std::string& sFilter, ScanDone done)
{
    return ScanFolders(app, {{sPath, sFilter}}, bRecurse, bAutoGroup, bSkipKnown, std::move(done));
}

std::string WatchFolderFilter(const WatchFolder& folder)
{
    std::string filter;
    for (std::int16_t flag : {folder.iPhoto, folder.iMusic, folder.iVideo})
        filter += flag == 0 ? '0' : '1';
    return filter;
}

void RunBackScan(AppState& app)
{
    if (app.gScanning)
        return;
    Host& host = app.ui();
    app.gScanning = true;
    host.backScanRunning(true);
    WriteLog(app, "Begining background scan", "Back Scan");

    auto over = [&app] {
        app.gScanning = false;
        app.ui().backScanRunning(false);
    };
    if (app.gNoWatchFolders) {
        WriteLog(app, "Scan Failed, no watch folders defined", "Back Scan");
        over();
        return;
    }
    // The scan shows no window; Cancel of an earlier operation does not carry over.
    host.addProgress().startHidden();
    std::vector<ScanRoot> roots;
    for (const WatchFolder& folder : app.gWatchFolders)
        roots.push_back({folder.sPath, WatchFolderFilter(folder)});
    // The main window shows what the scan added when it hears the scan ended.
    const JobId id = ScanFolders(
        app, std::move(roots), true, app.options.gAutoGroup, true,
        [&app, over](bool finished, std::size_t) {
            WriteLog(app, finished ? "Background scan finished" : "Background scan cancelled",
                     "Back Scan");
            over();
        });
    if (!id)
        over();
}

} // namespace korvi
