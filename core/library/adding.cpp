#include "core/library/adding.h"

#include "core/library/app_state.h"
#include "core/library/db_text.h"
#include "core/library/file_routines.h"
#include "core/library/item_model.h"
#include "platform/text.h"
#include "readers/id3.h"
#include "readers/mp4_title.h"
#include "readers/pbp.h"
#include "readers/picture_size.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>

namespace korvi {

namespace fs = std::filesystem;

namespace {

bool listed(const std::vector<std::string>& list, const std::string& ext)
{
    return std::find(list.begin(), list.end(), ext) != list.end();
}

// Why a file of a supported type is not added, before anything of it is read:
// kRefused, kSkippedHidden, or empty when it may be added.
std::optional<std::string> refusal(AppState& app, const std::string& sPath)
{
    // The type is known to be supported here: only the path can refuse the file.
    if (!IsStorablePath(sPath)) {
        WriteLog(app, "Not added, the name cannot be stored - " + PrintableName(sPath), "ERROR");
        return kRefused;
    }
    if (app.gDBDoc.FindDBItemByPath(sPath)) {
        app.ui().messageBox("This file already exists in the DB");
        return kRefused;
    }
    if (!app.options.gAddHiddenFiles && IsHiddenFile(sPath))
        return kSkippedHidden;
    return std::nullopt;
}

MediaFacts readFacts(platform::FileSource& file, ItemType type, const std::string& sPath)
{
    MediaFacts f;
    f.type = type;
    f.opened = true;
    f.size = file.size();
    const std::string ext = GetExtension(sPath);
    switch (type) {
    case ItemType::Music:
        if (ext == "mp3") {
            ID3Tag tag; // fresh for every file: nothing carries over
            if (ReadID3v2Tag(file, tag) || ReadID3v1Tag(file, tag)) {
                f.tagFound = true;
                f.name = tag.Title;
                f.artist = tag.Artist;
                f.album = tag.Album;
                f.genre = tag.Genre;
            }
        }
        break;
    case ItemType::Photo:
        f.picture = ReadPictureSize(file);
        break;
    case ItemType::Video:
        f.name = GetMP4Title(file);
        break;
    case ItemType::Demo:
        f.name = GetPBPSFOValue(file, "TITLE");
        break;
    default:
        break;
    }
    return f;
}

// Makes the item of a file read before.
std::string appendItem(AppState& app, const std::string& sPath, const MediaFacts& facts)
{
    const ItemType type = facts.type;
    Database& db = app.gDBDoc;
    const std::string id = GenerateDBID(app, sPath, type, facts.size);
    const std::string ext = GetExtension(sPath);
    const std::string typeText = std::to_string(TypeCode(type));
    const std::string sizeText = std::to_string(facts.size);
    // An item without a title of its own is shown by its file name.
    const std::string fileName = RemoveExtension(GetFileName(sPath));
    auto nameOr = [&](const std::string& title) -> std::string_view {
        return title.empty() ? fileName : title;
    };
    std::string height, width;

    ItemField fields[12];
    std::size_t n = 0;
    auto set = [&](const char* element, std::string_view value) { fields[n++] = {element, value}; };
    set("id", id);
    set("type", typeText);
    switch (type) {
    case ItemType::Music: {
        set("format", ext);
        // Every song gets the four fields the lists and the tree read, empty where the
        // file has no tag.
        set("name", nameOr(facts.name));
        set("artist", facts.artist);
        set("album", facts.album);
        set("musicgenre", facts.genre);
        set("path", sPath);
        set("size", sizeText);
        break;
    }
    case ItemType::Photo: {
        height = std::to_string(facts.picture.height);
        width = std::to_string(facts.picture.width);
        set("format", ext);
        set("path", sPath);
        set("size", sizeText);
        set("name", fileName);
        set("sizeh", height);
        set("sizew", width);
        set("photogenre", "");
        set("magname", "");
        set("issue", "");
        break;
    }
    case ItemType::Video:
        set("format", ext);
        set("path", sPath);
        set("size", sizeText);
        set("name", nameOr(facts.name));
        set("thumbpath", "");
        set("vidgenre", "");
        set("series", "");
        break;
    case ItemType::Demo:
        set("path", sPath);
        set("size", sizeText);
        set("name", facts.name);
        break;
    default: // no extension stands for the other types
        break;
    }
    db.AppendDBItem(std::span<const ItemField>(fields, n));
    if (app.gDebugLog)
        WriteLog(app, "Item added to DB - " + id, "Added File");
    return id;
}

// Adds a file of a supported type. `file` is the file already open, or not open yet:
// it is then opened once the path is known to be new. Every reader works on this one
// open file, and its size comes from the same status query.
std::string addFile(AppState& app, const std::string& sPath, ItemType type,
                    platform::FileSource& file)
{
    if (auto no = refusal(app, sPath))
        return *no;
    if (!file.isOpen() && !file.open(sPath)) {
        // Gone (or never a file) between being picked and being added.
        WriteLog(app, "Could not read " + sPath, "ERROR");
        return kRefused;
    }
    return appendItem(app, sPath, readFacts(file, type, sPath));
}

} // namespace

bool IsHiddenFile(const std::string& sPath)
{
    // The first character of the file name, without copying it out.
    const auto slash = sPath.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return start < sPath.size() && sPath[start] == '.';
}

bool IsStorablePath(const std::string& sPath)
{
    if (!platform::IsValidUtf8(
            platform::ByteView(reinterpret_cast<const std::uint8_t*>(sPath.data()), sPath.size())))
        return false;
    // The document keeps tab and line feed; a carriage return reads back as a line feed.
    return sPath.find('\r') == std::string::npos && IsXmlSafeText(sPath);
}

ItemType GetTypeFromExtension(const std::vector<std::string>& musicFormats,
                              const std::vector<std::string>& videoFormats,
                              const std::vector<std::string>& photoFormats,
                              const std::string& sPath)
{
    const std::string ext = GetExtension(sPath);
    if (ext.empty())
        return ItemType::None;
    if (ext == "pbp")
        return ItemType::Demo;
    if (listed(musicFormats, ext))
        return ItemType::Music;
    if (listed(videoFormats, ext))
        return ItemType::Video;
    if (listed(photoFormats, ext))
        return ItemType::Photo;
    return ItemType::None;
}

ItemType GetTypeFromExtension(const AppState& app, const std::string& sPath)
{
    return GetTypeFromExtension(app.gMusicFormats, app.gVideoFormats, app.gPhotoFormats, sPath);
}

bool IsInDBOrUnsupported(const AppState& app, const std::string& sPath)
{
    if (GetTypeFromExtension(app, sPath) == ItemType::None)
        return true;
    return static_cast<bool>(app.gDBDoc.FindDBItemByPath(sPath));
}

std::string AddFileToDB(AppState& app, const std::string& sPath)
{
    const ItemType type = GetTypeFromExtension(app, sPath);
    if (type == ItemType::None)
        return kRefused;
    platform::FileSource file;
    return addFile(app, sPath, type, file);
}

MediaFacts ReadMediaFacts(const std::string& sPath, ItemType type)
{
    platform::FileSource file;
    if (type == ItemType::None || !file.open(sPath)) {
        MediaFacts none;
        none.type = type;
        return none;
    }
    return readFacts(file, type, sPath);
}

std::string AddReadFileToDB(AppState& app, const std::string& sPath, const MediaFacts& facts)
{
    if (facts.type == ItemType::None)
        return kRefused;
    if (auto no = refusal(app, sPath))
        return *no;
    if (!facts.opened) {
        WriteLog(app, "Could not read " + sPath, "ERROR");
        return kRefused;
    }
    return appendItem(app, sPath, facts);
}

JobId CancelAddingWith(AppState& app, AddProgress& window, JobId id)
{
    if (id)
        window.onCancel([&app, id] { app.jobs.cancel(id); });
    else
        window.close();
    return id;
}

namespace {

// Picked files on their way into the library: the worker reads them in order, and the
// window's thread makes their items in slices while the reading goes on, so that
// neither waits for the other and no turn of the window's thread grows with the list.
// Whatever has been applied at any moment is a whole prefix of the picked files, each
// item complete: a save, a command or a Cancel between two slices sees a library that
// simply holds fewer of the new items.
struct AddingRun {
    explicit AddingRun(AppState& state) : app(state) {}

    struct Picked {
        std::string path;
        ItemType type = ItemType::None;
        MediaFacts facts;
        bool found = true;
    };

    // How long one slice may hold the window's thread (a slow item may run past it).
    static constexpr auto kSliceBudget = std::chrono::milliseconds(20);
    // A slice is asked for at most this often while few files wait for one...
    static constexpr auto kSliceEvery = std::chrono::milliseconds(40);
    // ...and at once after the last when this many wait.
    static constexpr std::size_t kSliceBacklog = 256;
    // The adding window shows the file under way at most this often.
    static constexpr auto kShowEvery = std::chrono::milliseconds(40);

    std::vector<Picked> files; // filled in the plan; entries below `read` belong to the
                               // window's thread from then on
    std::atomic<std::size_t> read{0};
    std::atomic<std::size_t> applied{0};

    // A slice asked for and not yet ended; guarded by `mutex`, told through `sliceEnded`.
    std::mutex mutex;
    std::condition_variable sliceEnded;
    bool sliceWaiting = false;

    // The window's thread only (the worker hands `app` on to the slices it asks for).
    AppState& app;
    JobId job = 0;
    bool applying = false; // a slice is under way (a message box may run another turn)
    bool over = false;     // the refusals have been shown; nothing more is made
    TransferErrors refused;

    // Window's thread: makes the items of the files read so far, in order, until
    // `budget` has passed (none: all of them) or the job is cancelled.
    void applySlice(std::optional<std::chrono::milliseconds> budget)
    {
        // A duplicate's message box runs the event loop, which may bring another turn.
        if (applying || over)
            return;
        applying = true;
        const auto until = std::chrono::steady_clock::now() + budget.value_or(kSliceBudget);
        const std::size_t ready = read.load(std::memory_order_acquire);
        std::size_t next = applied.load(std::memory_order_relaxed);
        if (next == 0 && ready > 0)
            app.gDBDoc.reserveItems(files.size());
        while (next < ready && !over && !app.jobs.cancelled(job)) {
            const Picked& f = files[next++];
            if (!f.found)
                AddTransferError(refused, f.path, TransferErrorReason::NotFound);
            else if (f.type == ItemType::None || AddReadFileToDB(app, f.path, f.facts) == kRefused)
                AddTransferError(refused, f.path, TransferErrorReason::NotCompatible);
            applied.store(next, std::memory_order_release);
            if (budget && std::chrono::steady_clock::now() >= until)
                break;
        }
        applying = false;
        {
            std::lock_guard lock(mutex);
            sliceWaiting = false;
        }
        sliceEnded.notify_all();
    }

    // Worker: asks the window's thread for a slice unless one is already waiting.
    void askSlice(JobContext& ctx, const std::shared_ptr<AddingRun>& self)
    {
        {
            std::lock_guard lock(mutex);
            if (sliceWaiting)
                return;
            sliceWaiting = true;
        }
        ctx.post([self] { self->applySlice(kSliceBudget); });
    }

    // Worker: reads every file, handing them over as they are read, then waits for the
    // window's thread to make the last items so that the apply has nothing left.
    void run(JobContext& ctx, const std::shared_ptr<AddingRun>& self)
    {
        using Clock = std::chrono::steady_clock;
        // The first file read is handed over at once, the others as they pile up.
        Clock::time_point shown{}, asked{};
        const std::string* unshown = nullptr;
        for (std::size_t i = 0; i < files.size() && !ctx.cancelled(); ++i) {
            Picked& f = files[i];
            // The path of a file that stops the disk may stay unshown for a moment: the
            // window is told at most as often as a person can read it.
            if (Clock::now() - shown >= kShowEvery) {
                ctx.setText(f.path);
                shown = Clock::now();
                unshown = nullptr;
            } else {
                unshown = &f.path;
            }
            if (f.type != ItemType::None) {
                f.facts = ReadMediaFacts(f.path, f.type);
                std::error_code ec;
                f.found = f.facts.opened || fs::exists(f.path, ec);
            }
            read.store(i + 1, std::memory_order_release);
            const auto now = Clock::now();
            if (now - asked >= kSliceEvery ||
                i + 1 - applied.load(std::memory_order_relaxed) >= kSliceBacklog) {
                askSlice(ctx, self);
                asked = now;
            }
        }
        if (unshown)
            ctx.setText(*unshown);
        std::unique_lock lock(mutex);
        while (!ctx.cancelled() &&
               applied.load(std::memory_order_acquire) < read.load(std::memory_order_relaxed)) {
            lock.unlock();
            askSlice(ctx, self);
            lock.lock();
            // Bounded, so that a cancel (or a shut-down that drops the slice) is seen.
            sliceEnded.wait_for(lock, std::chrono::milliseconds(50),
                                [&] { return !sliceWaiting || ctx.cancelled(); });
        }
    }

    // Window's thread, once the reading has ended: what is left, then the refusals.
    void finish()
    {
        applySlice(std::nullopt);
        over = true;
        ShowTransferErrors(app, refused);
    }
};

} // namespace

JobId AddFileListToDB(AppState& app, const std::vector<std::string>& sFiles,
                      std::function<void()> ended)
{
    auto adding = std::make_shared<AddingRun>(app);
    adding->files.reserve(sFiles.size());
    for (const std::string& path : sFiles)
        adding->files.push_back({path, GetTypeFromExtension(app, path), {}, true});

    AddProgress& window = app.ui().addProgress();
    window.show();
    JobHooks hooks;
    hooks.progress = [&window](const JobProgress& p) { window.setPath(p.text); };
    hooks.ended = [&window, ended = std::move(ended)] {
        window.close();
        if (ended)
            ended();
    };
    // The files are read on a worker, where a disk that stops answering holds up no
    // window; the items are made on the window's thread, in the order picked.
    adding->job = app.jobs.submit(
        JobRunner::kAddFilesQueue, [adding](JobContext& ctx) { adding->run(ctx, adding); },
        [adding] { adding->finish(); }, std::move(hooks));
    return CancelAddingWith(app, window, adding->job);
}

std::string AddHomebrewToDB(AppState& app, const std::string& sName, const std::string& sPath,
                            const std::string& sFormat, std::uint64_t lSize,
                            const std::string& sIconPath, const std::string& sBackPath,
                            const std::string& sShortName)
{
    Database& db = app.gDBDoc;
    const std::string id = GenerateDBID(app, sName, ItemType::Homebrew);
    pugi::xml_node item = db.AppendDBItem();
    db.SetNodeElement(item, "id", id);
    db.SetNodeElement(item, "type", std::to_string(TypeCode(ItemType::Homebrew)));
    db.SetNodeElement(item, "format", sFormat);
    db.SetNodeElement(item, "path", sPath);
    db.SetNodeElement(item, "size", std::to_string(lSize));
    db.SetNodeElement(item, "name", sName);
    if (!sShortName.empty())
        db.SetNodeElement(item, "shortname", sShortName);
    db.SetNodeElement(item, "iconpath", sIconPath);
    db.SetNodeElement(item, "backpath", sBackPath);
    WriteLog(app, "Homebrew added to DB - " + id, "Added File");
    return id;
}

} // namespace korvi
