#include "core/stick/transfer_run.h"

#include "core/stick/device.h"
#include "core/stick/transfer_names.h"
#include "platform/ascii.h"
#include "platform/copy_progress.h"
#include "platform/device_path.h"
#include "platform/free_room.h"
#include "platform/ini.h"
#include "platform/volumes.h"
#include "platform/write_journal.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace korvi {

namespace {

namespace fs = std::filesystem;

// How many entries of a demo's folder are looked at before it is judged too big to be
// the demo's own.
constexpr int kDemoFolderLookLimit = 10000;

// Go: on with the next copy; Failed: this copy was refused (and listed), on with the
// next; Gone: the stick went away; Cancelled: stop at once; Stopped: the user asked to
// stop, the files before were sent whole.
enum class Status { Go, Failed, Gone, Cancelled, Stopped };

// The current item's bar, driven by one copy.
class BarProgress : public platform::CopyProgress {
public:
    BarProgress(TransferEvents& events, bool drivesBar, std::function<bool()> gone)
        : events_(events), drivesBar_(drivesBar), gone_(std::move(gone))
    {}
    void range(std::uint64_t m) override
    {
        max_ = m;
        if (drivesBar_)
            events_.current(0, m);
    }
    void value(std::uint64_t v) override
    {
        if (drivesBar_)
            events_.current(v, max_);
    }
    bool cancelled() override { return events_.cancelled(); }
    bool targetGone() override { return gone_(); }

private:
    TransferEvents& events_;
    bool drivesBar_;
    std::function<bool()> gone_;
    std::uint64_t max_ = 0;
};

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether two regular files hold the same bytes; their sizes are known to agree.
bool SameContent(const fs::path& a, const fs::path& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<char> ba(kBlock), bb(kBlock);
    for (;;) {
        fa.read(ba.data(), kBlock);
        fb.read(bb.data(), kBlock);
        const std::streamsize na = fa.gcount(), nb = fb.gcount();
        if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0)
            return false;
        if (na < static_cast<std::streamsize>(kBlock))
            return fa.eof() && fb.eof();
    }
}

std::optional<std::uint64_t> SizeOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<dev_t> DeviceOf(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_dev;
}

class Runner {
public:
    Runner(const TransferPlan& plan, TransferEvents& events) : plan_(plan), events_(events) {}

    TransferOutcome run()
    {
        const std::size_t n = plan_.items.size();
        events_.total(0, n);
        rootDevice_ = DeviceOf(plan_.drive);
        for (std::size_t i = 0; i < n; ++i) {
            const PlannedItem& item = plan_.items[i];
            if (item.files.empty() && item.folders.empty() && item.demo.empty() && !item.group) {
                events_.total(i + 1, n); // a type that is not sent
                continue;
            }
            for (const std::string& member : item.missingMembers)
                AddTransferError(out_.errors, member, TransferErrorReason::NotTransferred,
                                 std::string(kNoSuchItemDetail));
            // An item started lists itself what of it was not sent.
            std::size_t firstUnsent = i;
            Status s = Status::Gone;
            if (events_.stopRequested()) {
                s = Status::Stopped;
            } else if (deviceThere()) {
                s = sendItem(i, item);
                firstUnsent = i + 1;
            }
            if (s == Status::Cancelled) {
                out_.cancelled = true;
                break;
            }
            if (s == Status::Gone || s == Status::Stopped) {
                (s == Status::Gone ? out_.deviceGone : out_.stopped) = true;
                for (std::size_t j = firstUnsent; j < n; ++j)
                    unsent(s, plan_.items[j].sources());
                break;
            }
            events_.total(i + 1, n);
        }
        // What the journals list is whole; on a stick that went away they stay, and
        // the next connection takes away the file each was writing.
        if (!out_.deviceGone) {
            for (auto& [where, journal] : journals_)
                journal->finish();
        }
        return std::move(out_);
    }

private:
    // Asked by a copy every 16 MB: a pulled stick stops it within one such chunk.
    std::function<bool()> gone()
    {
        return [this] { return !deviceThere(); };
    }

    // The stick is still mounted where it was, as the same volume. `mountTable`: also
    // asked of the mount table, which is read whole each time; once per file is enough.
    bool deviceThere(bool mountTable = true)
    {
        if (!rootDevice_ || DeviceOf(plan_.drive) != rootDevice_)
            return false;
        if (!plan_.volumes || !mountTable)
            return true;
        std::optional<platform::Volume> v = plan_.volumes->findMount(plan_.drive);
        return v && v->deviceId == plan_.volumeDevice;
    }

    // A file that did not go, with the reason the report shows beside it.
    void refuse(const std::string& source, const std::string& why)
    {
        AddTransferError(out_.errors, source, TransferErrorReason::NotTransferred,
                         RefusalDetail(why));
        out_.notes.push_back(why);
    }
    // Files not sent because the stick went away (Gone) or the user stopped the transfer
    // (Stopped): listed under one reason that says which, without a line of their own.
    void unsent(Status why, const std::vector<std::string>& sources)
    {
        const int reason = why == Status::Stopped ? TransferErrorReason::Stopped
                                                  : TransferErrorReason::StickRemoved;
        for (const std::string& s : sources)
            AddTransferError(out_.errors, s, reason);
    }
    void notFound(const std::string& source)
    {
        AddTransferError(out_.errors, source, TransferErrorReason::NotFound);
    }

    // After a failure: whether it was the stick going away.
    Status afterFailure(const std::string& source, const std::string& why)
    {
        if (why == platform::kCopyCancelled || events_.cancelled())
            return Status::Cancelled;
        if (why == platform::kCopyTargetGone || !stickAnswers())
            return Status::Gone;
        if (platform::LacksRoomFor(plan_.drive, source)) {
            // Whatever the driver answered (some say "Operation not permitted" on a full
            // stick), the file did not go for want of room.
            AddTransferError(out_.errors, source, TransferErrorReason::NoSpace);
            out_.notes.push_back(why + " (the memory stick is full)");
            return Status::Failed;
        }
        refuse(source, why);
        return Status::Failed;
    }

    // deviceThere(), and the stick's file system answers. Asked after a failure: the
    // mount of a stick whose driver died stays listed, and its root's cached attributes
    // still read for a while, but a question to the file system itself fails.
    bool stickAnswers()
    {
        struct statvfs st {};
        return deviceThere() && ::statvfs(plan_.drive.c_str(), &st) == 0;
    }

    // The device folder, created where missing and matched without regard to case to
    // what the stick holds; nullopt when it cannot be made or would leave the stick.
    std::optional<fs::path> folder(const std::string& devicePath, std::string& why)
    {
        // Looked up once per transfer: matching a name without regard to case reads the
        // whole folder, which grows with every file sent into it.
        if (auto known = folders_.find(devicePath); known != folders_.end())
            return known->second;
        std::optional<fs::path> p = platform::ResolveDevicePath(plan_.drive, devicePath, true);
        if (!p || !IsInsideRoot(plan_.drive, *p)) {
            why = "cannot make the folder " + devicePath + " on " + plan_.drive;
            return std::nullopt;
        }
        if (DeviceOf(*p) != rootDevice_) {
            why = plan_.drive + " is no longer the memory stick";
            return std::nullopt;
        }
        folders_.emplace(devicePath, *p);
        return p;
    }

    Status sendItem(std::size_t index, const PlannedItem& item)
    {
        events_.item(index, item.label, item.group);
        if (item.group) {
            if (!item.groupFolder.empty()) {
                // Made even when no member gets there; a member that cannot go says why.
                std::string why;
                if (!deviceThere() || (!folder(item.groupFolder, why) && !stickAnswers()))
                    return rest(item, 0, Status::Gone);
            }
            const std::uint64_t count = item.files.size();
            events_.current(0, count);
            for (std::size_t m = 0; m < item.files.size(); ++m) {
                if (m > 0 && events_.stopRequested())
                    return rest(item, m, Status::Stopped);
                events_.member(item.files[m].member);
                Status s = sendFile(item.files[m], false);
                if (s == Status::Gone || s == Status::Cancelled)
                    return rest(item, m, s);
                events_.current(m + 1, count);
            }
            return Status::Go;
        }
        for (std::size_t f = 0; f < item.files.size(); ++f) {
            if (f > 0 && events_.stopRequested())
                return rest(item, f, Status::Stopped);
            Status s = sendFile(item.files[f], true);
            if (s == Status::Gone || s == Status::Cancelled)
                return rest(item, f, s);
        }
        for (std::size_t f = 0; f < item.folders.size(); ++f) {
            if (f > 0 && events_.stopRequested())
                return rest(item, item.files.size() + f, Status::Stopped);
            Status s = sendFolder(item.folders[f].source, item.folders[f].deviceFolder);
            if (s == Status::Gone || s == Status::Cancelled)
                return rest(item, item.files.size() + f, s);
        }
        for (const PlannedDemo& demo : item.demo) {
            Status s = sendDemo(demo);
            if (s == Status::Gone || s == Status::Cancelled)
                return rest(item, item.files.size() + item.folders.size(), s);
        }
        return Status::Go;
    }

    // The transfer ends at source `from` of `item` (counted over its files, then its
    // folders, then its demo): when the stick went away or the user stopped it, that
    // source and those after it are listed as not sent.
    Status rest(const PlannedItem& item, std::size_t from, Status why)
    {
        if (why == Status::Gone || why == Status::Stopped) {
            const std::vector<std::string> sources = item.sources();
            unsent(why,
                   {sources.begin() + static_cast<std::ptrdiff_t>(std::min(from, sources.size())),
                    sources.end()});
        }
        return why;
    }

    // The journal of the files this transfer writes into `folder`: each new file is
    // written under its own name while it is listed there.
    platform::WriteJournal& journal(const fs::path& folder)
    {
        std::unique_ptr<platform::WriteJournal>& j = journals_[folder.string()];
        if (!j)
            j = std::make_unique<platform::WriteJournal>(folder);
        return *j;
    }

    std::string nextVideoName(const fs::path& folder, const std::string& format)
    {
        auto it = videoNames_.find(folder.string());
        if (it == videoNames_.end())
            it = videoNames_.emplace(folder.string(), ListDeviceNames(folder)).first;
        return GetNextFreeMP4Name(it->second, format);
    }

    // Copies one file into place; the copy is checked to have landed on the stick.
    Status copyOne(const std::string& source, const fs::path& dest,
                   platform::CopyProgress* progress)
    {
        std::string why;
        if (!IsInsideRoot(plan_.drive, dest))
            return afterFailure(source, dest.string() + " lies outside the memory stick");
        if (!platform::CopyFileWithProgress(source, dest, progress, &why,
                                            &journal(dest.parent_path())))
            return afterFailure(source, why);
        if (!deviceThere(false)) {
            // Written after the stick went: into the folder it leaves behind, not onto it.
            if (DeviceOf(dest.parent_path()) != rootDevice_)
                ::unlink(dest.c_str());
            return Status::Gone;
        }
        out_.wroteData = true;
        return Status::Go;
    }

    Status sendFile(const PlannedFile& file, bool drivesBar)
    {
        if (!IsRegularFile(file.source)) {
            notFound(file.source);
            return Status::Go;
        }
        if (!deviceThere()) // before any folder is made where the stick was
            return Status::Gone;
        std::string why;
        std::optional<fs::path> where = folder(file.deviceFolder, why);
        if (!where)
            return afterFailure(file.source, why);
        if (file.fileName.empty() && file.videoEntry) {
            if (std::optional<fs::path> sent = videoAlreadySent(*where, file.source)) {
                // A send cut short already put this very file there under its name.
                const std::string base = sent->stem().string();
                Status s = Status::Go;
                if (!platform::FindEntryNoCase(*where, base + ".THM"))
                    s = sendThumbnail(file, *where, base);
                noteVideoTitle(base, file.videoTitle);
                journal(*where).settle();
                return s == Status::Failed ? Status::Go : s;
            }
        }
        const std::string name =
            file.fileName.empty() ? nextVideoName(*where, file.format) : file.fileName;
        BarProgress progress(events_, drivesBar, gone());
        Status s = copyOne(file.source, *where / name, &progress);
        if (drivesBar)
            events_.current(0, 0);
        if (s != Status::Go)
            return s;
        const std::string base = fs::path(name).stem().string();
        if (file.fileName.empty() && file.videoEntry)
            recordedVideo(*where, *where / name);
        // The video stays listed in the journal with its thumbnail until its entry is
        // in the data file: one cut short in between is taken away whole, and a retry
        // sends it once, under the same name.
        s = sendThumbnail(file, *where, base);
        if (s == Status::Gone)
            return s;
        if (file.videoEntry)
            noteVideoTitle(base, file.videoTitle);
        journal(*where).settle();
        return s == Status::Cancelled ? s : Status::Go;
    }

    // The thumbnail of a file sent to `folder` as `base`, when it has one.
    Status sendThumbnail(const PlannedFile& file, const fs::path& folder, const std::string& base)
    {
        if (file.thumbnail.empty())
            return Status::Go;
        if (!IsRegularFile(file.thumbnail)) {
            notFound(file.thumbnail);
            return Status::Go;
        }
        BarProgress quiet(events_, false, gone());
        return copyOne(file.thumbnail, folder / (base + ".THM"), &quiet);
    }

    void noteVideoTitle(const std::string& base, const std::string& title)
    {
        if (plan_.dataFilePath.empty())
            return;
        std::string error;
        int r = WriteRegValue(plan_.dataFilePath, "video", base, "S", title, &error);
        if (r != kRegOk && r != kRegNoFile)
            out_.notes.push_back("cannot note the title of " + base + " in " + plan_.dataFilePath +
                                 ": " + error);
    }

    // The files of a video folder that the data file lists, by size. Read once per
    // folder and transfer, then kept up to date with what this transfer sends.
    std::multimap<std::uint64_t, fs::path>& recordedVideos(const fs::path& folder)
    {
        auto it = recorded_.find(folder.string());
        if (it != recorded_.end())
            return it->second;
        std::multimap<std::uint64_t, fs::path>& files = recorded_[folder.string()];
        std::optional<std::string> text;
        if (!plan_.dataFilePath.empty())
            text = platform::IniReadText(plan_.dataFilePath);
        if (!text)
            return files;
        const std::map<std::string, std::string> keys = platform::IniSectionValues(*text, "video");
        std::error_code ec;
        for (fs::directory_iterator d(folder, ec), end; !ec && d != end; d.increment(ec)) {
            std::error_code sec;
            const std::string stem = platform::ToLowerAscii(d->path().stem().string());
            if (keys.count(stem) && d->is_regular_file(sec))
                files.emplace(d->file_size(sec), d->path());
        }
        return files;
    }

    void recordedVideo(const fs::path& folder, const fs::path& file)
    {
        if (std::optional<std::uint64_t> size = SizeOf(file.string()))
            recordedVideos(folder).emplace(*size, file);
    }

    // The recorded video of `folder` holding the same bytes as `source`, if any.
    std::optional<fs::path> videoAlreadySent(const fs::path& folder, const std::string& source)
    {
        const std::optional<std::uint64_t> size = SizeOf(source);
        if (!size)
            return std::nullopt;
        auto [from, to] = recordedVideos(folder).equal_range(*size);
        for (auto it = from; it != to; ++it) {
            if (SameContent(source, it->second))
                return it->second;
        }
        return std::nullopt;
    }

    Status sendFolder(const std::string& source, const std::string& deviceFolder)
    {
        if (!IsFolder(source)) {
            notFound(source);
            return Status::Go;
        }
        if (!deviceThere())
            return Status::Gone;
        // The folder itself is made by the copy, marked from the start.
        std::string why;
        const std::size_t cut = deviceFolder.find_last_of("\\/");
        const std::string leaf =
            cut == std::string::npos ? deviceFolder : deviceFolder.substr(cut + 1);
        std::optional<fs::path> parent =
            folder(cut == std::string::npos ? std::string() : deviceFolder.substr(0, cut), why);
        if (!parent)
            return afterFailure(source, why);
        std::optional<fs::path> existing = platform::FindEntryNoCase(*parent, leaf);
        const fs::path where = existing ? *existing : *parent / leaf;
        if (leaf.empty() || leaf == "." || leaf == ".." || !IsInsideRoot(plan_.drive, where))
            return afterFailure(source, "cannot make the folder " + deviceFolder);
        BarProgress progress(events_, true, gone());
        // Marked while it fills, so that a folder cut short is removed at the next
        // connection instead of staying as a broken game.
        const bool ok = platform::CopyFolderWithProgress(source, where, &progress, &why, true);
        events_.current(0, 0);
        if (!ok)
            return afterFailure(source, why);
        if (!deviceThere())
            return Status::Gone;
        out_.wroteData = true;
        return Status::Go;
    }

    // A demo's folder is its own when nothing else of the user's lives in it: no other
    // library item, no other EBOOT.PBP, no media file, and it is neither the home
    // folder nor one of its direct sub-folders (Downloads, Desktop, ...).
    bool demoFolderIsOwn(const PlannedDemo& demo) const
    {
        const fs::path eboot(demo.eboot);
        const fs::path folder = eboot.parent_path();
        if (demo.folderHasOtherItems || folder.empty() || folder == folder.root_path())
            return false;
        if (!plan_.homeFolder.empty()) {
            const fs::path home = fs::path(plan_.homeFolder).lexically_normal();
            if (folder.lexically_normal() == home ||
                folder.parent_path().lexically_normal() == home)
                return false;
        }
        std::error_code ec;
        int looked = 0;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (++looked > kDemoFolderLookLimit)
                return false;
            if (!it->is_regular_file(ec) || it->path() == eboot)
                continue;
            const std::string name = platform::ToLowerAscii(it->path().filename().string());
            std::string ext = it->path().extension().string();
            ext = platform::ToLowerAscii(ext.empty() ? ext : ext.substr(1));
            if (name == "eboot.pbp" ||
                std::find(plan_.mediaFormats.begin(), plan_.mediaFormats.end(), ext) !=
                    plan_.mediaFormats.end())
                return false;
        }
        return !ec;
    }

    Status sendDemo(const PlannedDemo& demo)
    {
        if (!IsRegularFile(demo.eboot)) {
            notFound(demo.eboot);
            return Status::Go;
        }
        if (demoFolderIsOwn(demo))
            return sendFolder(fs::path(demo.eboot).parent_path().string(), demo.deviceFolder);
        if (!deviceThere())
            return Status::Gone;
        std::string why;
        std::optional<fs::path> where = folder(demo.deviceFolder, why);
        if (!where)
            return afterFailure(demo.eboot, why);
        BarProgress progress(events_, true, gone());
        Status s = copyOne(demo.eboot, *where / "EBOOT.PBP", &progress);
        events_.current(0, 0);
        if (s == Status::Go)
            journal(*where).settle();
        return s;
    }

    const TransferPlan& plan_;
    TransferEvents& events_;
    TransferOutcome out_;
    std::optional<dev_t> rootDevice_;
    std::map<std::string, DeviceNameSet> videoNames_;
    std::map<std::string, fs::path> folders_;
    std::map<std::string, std::unique_ptr<platform::WriteJournal>> journals_;
    std::map<std::string, std::multimap<std::uint64_t, fs::path>> recorded_;
};

} // namespace

TransferOutcome RunTransfer(const TransferPlan& plan, TransferEvents& events)
{
    return Runner(plan, events).run();
}

} // namespace korvi
