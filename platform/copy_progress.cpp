#include "platform/copy_progress.h"

#include "platform/file_io.h"
#include "platform/unique_fd.h"
#include "platform/work_names.h"
#include "platform/write_journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace korvi::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 1 << 20;             // read/write fallback
constexpr std::uint64_t kKernelChunk = 16ull << 20; // one copy_file_range call
constexpr auto kReportEvery = std::chrono::milliseconds(33);

// Passes progress values on at most about 30 times a second (or, without `values`,
// only the cancel question).
class Throttle {
public:
    Throttle(CopyProgress* progress, bool values, WriteJournal* journal = nullptr)
        : progress_(progress), values_(values), journal_(journal)
    {}
    void report(std::uint64_t done)
    {
        if (!progress_ || !values_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < kReportEvery)
            return;
        last_ = now;
        progress_->value(done);
    }
    void finish(std::uint64_t done)
    {
        if (progress_ && values_)
            progress_->value(done);
    }
    bool cancelled() { return progress_ && progress_->cancelled(); }
    // True when the destination went away; asked once per kTargetCheckBytes written,
    // when the journal listing the file is also told the copy is still writing it.
    bool targetGone(std::uint64_t done)
    {
        if (done < nextCheck_)
            return false;
        nextCheck_ = done + kTargetCheckBytes;
        if (journal_)
            journal_->touch();
        return progress_ && progress_->targetGone();
    }

private:
    CopyProgress* progress_;
    bool values_;
    WriteJournal* journal_;
    std::chrono::steady_clock::time_point last_{};
    std::uint64_t nextCheck_ = kTargetCheckBytes;
};

std::string withReason(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

std::string reason()
{
    return std::strerror(errno);
}

// Moves the bytes from `in` to `out` (the file `outPath`), from `done` on, until the
// source ends. The kernel copies where it can; otherwise (or where it stops short) a
// 1 MB buffer does.
bool pump(int in, int out, const fs::path& outPath, std::uint64_t& done, Throttle& throttle,
          std::string& error)
{
    bool kernel = true;
    std::unique_ptr<char[]> buffer;
    for (;;) {
        if (throttle.cancelled()) {
            error = kCopyCancelled;
            return false;
        }
        if (throttle.targetGone(done)) {
            error = kCopyTargetGone;
            return false;
        }
        FaultPoint("write", outPath);
        if (kernel) {
            auto inOff = static_cast<off_t>(done);
            auto outOff = static_cast<off_t>(done);
            ssize_t n = ::copy_file_range(in, &inOff, out, &outOff, kKernelChunk, 0);
            if (n > 0) {
                done += static_cast<std::uint64_t>(n);
                throttle.report(done);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL &&
                errno != EOPNOTSUPP && errno != EBADF && errno != EPERM) {
                error = reason();
                return false;
            }
            // Not supported between these files, or an end that some file systems
            // report early: the plain loop goes on and finds the true end.
            kernel = false;
            buffer = std::make_unique<char[]>(kBlock);
        }
        ssize_t n = ::pread(in, buffer.get(), kBlock, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read: " + reason();
            return false;
        }
        if (n == 0)
            return true;
        if (!WriteAt(out, buffer.get(), static_cast<std::uint64_t>(n), done)) {
            error = "cannot write: " + reason();
            return false;
        }
        done += static_cast<std::uint64_t>(n);
        throttle.report(done);
    }
}

bool copyFile(const fs::path& source, const fs::path& destination, CopyProgress* progress,
              bool reportRange, std::string& error, WriteJournal* journal)
{
    // O_NONBLOCK: opening a pipe that slipped in must not hang the copy.
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) {
        error = withReason("cannot open " + source.string());
        return false;
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) {
        error = withReason("cannot read " + source.string());
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = source.string() + " is not a file";
        return false;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (reportRange && progress)
        progress->range(size);

    const fs::path folder = destination.parent_path();
    // A new file goes straight under its name while the journal lists it; one that
    // replaces a file goes to a temporary name first (listed too), so the old one stays
    // until the new one is whole.
    std::string listed;
    if (journal)
        listed = destination.lexically_relative(journal->folder()).generic_string();
    if (listed.find('\n') != std::string::npos)
        journal = nullptr;
    const bool direct = journal && !journal->has(listed);
    fs::path temp;
    UniqueFd out;
    if (direct) {
        out = UniqueFd(journal->createFile(listed, size));
        temp = destination;
    } else if (journal) {
        const std::string sub = fs::path(listed).parent_path().generic_string();
        out = UniqueFd(journal->createTemporary(sub, size, listed));
        temp = journal->folder() / listed;
    } else {
        out = UniqueFd(CreateTemporaryFile(folder, temp));
    }
    if (out.get() < 0) {
        error = journal && !journal->error().empty()
                    ? journal->error()
                    : withReason(direct ? "cannot create " + destination.string()
                                        : "cannot create a file in " + folder.string());
        return false;
    }
    // Not every file system keeps Unix permissions (FAT on a memory stick does not).
    [[maybe_unused]] int ignored = ::fchmod(out.get(), 0644);

    Throttle throttle(progress, reportRange, journal);
    std::uint64_t done = 0;
    std::string why;
    bool ok = pump(in.get(), out.get(), temp, done, throttle, why);
    if (ok && done != size) {
        why = "the file changed while it was copied";
        ok = false;
    }
    if (ok && ::fsync(out.get()) != 0) {
        why = "cannot flush: " + reason();
        ok = false;
    }
    if (ok && ::close(out.release()) != 0) {
        why = "cannot flush: " + reason();
        ok = false;
    }
    if (ok && !direct)
        FaultPoint("rename", temp);
    if (ok && !direct && ::rename(temp.c_str(), destination.c_str()) != 0) {
        why = "cannot rename into place: " + reason();
        ok = false;
    }
    // Some FAT drivers report a rename as done and lose the file when the folder's
    // entries run out: the copy only counts once its name holds the whole file (which
    // also catches a file system that kept fewer bytes than were written).
    if (ok && !direct) {
        struct stat placed {};
        const bool found = ::stat(destination.c_str(), &placed) == 0 && S_ISREG(placed.st_mode);
        if (!found || static_cast<std::uint64_t>(placed.st_size) != size) {
            if (found) // never leave a short copy under the file's name
                ::unlink(destination.c_str());
            why = "the stick did not keep the whole file after renaming it into place";
            ok = false;
        }
    }
    if (!ok) {
        if (journal)
            journal->remove(listed);
        else
            ::unlink(temp.c_str());
        error = why == kCopyCancelled || why == kCopyTargetGone
                    ? why
                    : "cannot copy " + source.string() + " to " + destination.string() + ": " + why;
        return false;
    }
    // A file written under its name is flushed with its entry (on FAT the entry holds
    // its size and first cluster); a renamed one needs its folder flushed.
    if (!direct)
        SyncFolder(folder);
    if (reportRange)
        throttle.finish(size);
    return true;
}

// One entry of a folder tree to copy, relative to its root.
struct TreeEntry {
    fs::path relative;
    bool folder = false;
};

bool inside(const fs::path& path, const fs::path& root)
{
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

// The folders and files to copy, each folder before what it holds, sub-folders before
// the files of their folder, names in byte order.
void listTree(const fs::path& root, const fs::path& realRoot, const fs::path& relative,
              std::vector<TreeEntry>& out)
{
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(root / relative, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : entries) {
        const fs::path name = relative / e.path().filename();
        if (IsMarkerName(e.path().filename().string()))
            continue;
        std::error_code sec;
        const fs::file_status st = e.symlink_status(sec);
        if (sec)
            continue;
        if (fs::is_directory(st)) {
            out.push_back({name, true});
            listTree(root, realRoot, name, out);
        } else if (fs::is_regular_file(st)) {
            files.push_back(name);
        } else if (fs::is_symlink(st)) {
            const fs::path target = fs::canonical(e.path(), sec);
            if (!sec && inside(target, realRoot) && fs::is_regular_file(fs::status(target, sec)))
                files.push_back(name);
        }
    }
    for (fs::path& f : files)
        out.push_back({std::move(f), false});
}

bool makeFolder(const fs::path& folder, std::string& error, WriteJournal* journal = nullptr)
{
    const std::string listed =
        journal ? folder.lexically_relative(journal->folder()).generic_string() : std::string();
    if (journal && !journal->has(listed)) {
        if (journal->makeFolder(listed))
            return true;
        error = !journal->error().empty()
                    ? journal->error()
                    : withReason("cannot create the folder " + folder.string());
        return false;
    }
    FaultPoint("mkdir", folder);
    if (::mkdir(folder.c_str(), 0755) == 0)
        return true;
    if (errno == EEXIST) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        error = folder.string() + " exists and is not a folder";
        return false;
    }
    error = withReason("cannot create the folder " + folder.string());
    return false;
}

} // namespace

bool CopyFileWithProgress(const fs::path& source, const fs::path& destination,
                          CopyProgress* progress, std::string* error, WriteJournal* journal)
{
    std::string why;
    const bool ok = copyFile(source, destination, progress, true, why, journal);
    if (!ok && error)
        *error = why;
    return ok;
}

std::uint64_t CountFilesToCopy(const fs::path& source)
{
    std::error_code ec;
    const fs::path realRoot = fs::canonical(source, ec);
    if (ec)
        return 0;
    std::vector<TreeEntry> tree;
    listTree(source, realRoot, {}, tree);
    return static_cast<std::uint64_t>(
        std::count_if(tree.begin(), tree.end(), [](const TreeEntry& e) { return !e.folder; }));
}

bool CopyFolderWithProgress(const fs::path& source, const fs::path& destination,
                            CopyProgress* progress, std::string* error, bool markPartial)
{
    std::string why;
    auto fail = [&](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    std::error_code ec;
    const fs::path realRoot = fs::canonical(source, ec);
    if (ec || !fs::is_directory(realRoot, ec))
        return fail(source.string() + " is not a folder");
    std::vector<TreeEntry> tree;
    listTree(source, realRoot, {}, tree);
    const auto files = static_cast<std::uint64_t>(
        std::count_if(tree.begin(), tree.end(), [](const TreeEntry& e) { return !e.folder; }));
    if (progress)
        progress->range(files);
    // A folder made for a marked copy is announced beside it first, so that one cut
    // short before its marker is written is not left empty. A folder that was there is
    // never marked: the journal lists what the copy makes in it instead.
    const bool made = !fs::exists(fs::symlink_status(destination, ec));
    const fs::path making = destination.parent_path() / kMakingMarker;
    const bool announce = markPartial && made;
    if (announce && !WriteMarker(making, destination.filename().string()))
        return fail(withReason("cannot write in " + destination.parent_path().string()));
    if (!makeFolder(destination, why))
        return fail(why);
    const fs::path marker = destination / kPartialMarker;
    if (announce && !WriteMarker(marker))
        return fail(withReason("cannot write in " + destination.string()));
    if (announce) {
        FaultPoint("remove", making);
        ::unlink(making.c_str());
    }
    std::optional<WriteJournal> journal;
    if (markPartial && !made)
        journal.emplace(destination);
    WriteJournal* listing = journal ? &*journal : nullptr;

    Throttle throttle(progress, true);
    std::uint64_t done = 0;
    for (const TreeEntry& e : tree) {
        if (throttle.cancelled())
            return fail(kCopyCancelled);
        if (e.folder) {
            if (!makeFolder(destination / e.relative, why, listing))
                return fail(why);
            continue;
        }
        if (progress)
            progress->file(e.relative);
        if (!copyFile(source / e.relative, destination / e.relative, progress, false, why, listing))
            return fail(why);
        if (listing)
            listing->settle();
        throttle.report(++done);
    }
    if (journal && !journal->finish())
        return fail(withReason("cannot remove the journal in " + destination.string()));
    if (announce) {
        FaultPoint("remove", marker);
        if (::unlink(marker.c_str()) != 0)
            return fail(withReason("cannot remove " + marker.string()));
        SyncFolder(destination);
    }
    throttle.finish(done);
    return true;
}

} // namespace korvi::platform
