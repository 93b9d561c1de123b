#include "platform/work_names.h"

#include "platform/ascii.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace korvi::platform {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kNames = 100000; // five digits

std::atomic<FaultHook> gHook{nullptr};

// The next number to try. Shared by every folder: names made one after the other in
// one folder are then consecutive, and a clash with a leftover costs one more try.
std::atomic<unsigned> gNext{static_cast<unsigned>(::getpid()) % kNames};

std::string NameFor(unsigned n)
{
    char name[16];
    std::snprintf(name, sizeof name, "~KV%05u.TMP", n % kNames);
    return name;
}

// Tries `make` on new temporary names until one is free; false when none is.
template <class Make> bool MakeNew(const fs::path& folder, fs::path& path, Make make)
{
    for (unsigned tries = 0; tries < kNames; ++tries) {
        path = folder / NameFor(gNext.fetch_add(1, std::memory_order_relaxed));
        FaultPoint("create", path);
        if (make(path))
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

} // namespace

bool IsTemporaryName(std::string_view name)
{
    if (name.size() != 12 || !EqualNoCase(name.substr(0, 3), "~KV") ||
        !EqualNoCase(name.substr(8), ".TMP"))
        return false;
    for (char c : name.substr(3, 5)) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool IsOldTemporaryName(std::string_view name)
{
    return name.starts_with(".korvi-copy-");
}

bool IsMarkerName(std::string_view name)
{
    return EqualNoCase(name, kPartialMarker) || EqualNoCase(name, kSetAsideMarker) ||
           EqualNoCase(name, kSetAsideWhole) || EqualNoCase(name, kStagedMarker) ||
           EqualNoCase(name, kMakingMarker) || EqualNoCase(name, kJournalMarker);
}

int CreateTemporaryFile(const fs::path& folder, fs::path& path)
{
    int fd = -1;
    MakeNew(folder, path, [&fd](const fs::path& p) {
        fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        return fd >= 0;
    });
    return fd;
}

bool CreateTemporaryFolder(const fs::path& folder, fs::path& path)
{
    return MakeNew(folder, path, [](const fs::path& p) { return ::mkdir(p.c_str(), 0755) == 0; });
}

bool WriteMarker(const fs::path& path, std::string_view text)
{
    FaultPoint("create", path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok =
        text.empty() || ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        SyncFolder(path.parent_path());
    return ok;
}

void SyncFolder(const fs::path& folder)
{
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

WriteJournal::WriteJournal(fs::path folder)
    : folder_(std::move(folder)), dir_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{}

WriteJournal::~WriteJournal()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (dir_ >= 0)
        ::close(dir_);
}

bool WriteJournal::has(const std::string& relative) const
{
    // The folder's path must still lead to the folder opened: not to the one below a
    // pulled stick's mount point, nor elsewhere after the folder was moved.
    struct stat opened {
    }, now{}, st{};
    if (dir_ < 0 || ::fstat(dir_, &opened) != 0 || ::stat(folder_.c_str(), &now) != 0 ||
        opened.st_dev != now.st_dev || opened.st_ino != now.st_ino)
        return true;
    return ::fstatat(dir_, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

int WriteJournal::create(const std::string& relative)
{
    FaultPoint("create", folder_ / relative);
    return ::openat(dir_, relative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

bool WriteJournal::makeFolder(const std::string& relative)
{
    FaultPoint("mkdir", folder_ / relative);
    return ::mkdirat(dir_, relative.c_str(), 0755) == 0;
}

void WriteJournal::remove(const std::string& relative)
{
    ::unlinkat(dir_, relative.c_str(), 0);
}

bool WriteJournal::write(const std::string& text, bool afresh)
{
    const fs::path path = folder_ / kJournalMarker;
    FaultPoint("write", path);
    if (fd_ < 0) {
        fd_ = ::openat(dir_, kJournalMarker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return false;
        ::fsync(dir_);
        size_ = 0;
    } else if (afresh) {
        if (::ftruncate(fd_, 0) != 0)
            return false;
        size_ = 0;
    }
    // Emptied first, then added to at its end: cut short, it lists less, or its last
    // line lacks the line break and the recovery passes over it.
    if (!text.empty() && ::pwrite(fd_, text.data(), text.size(), static_cast<off_t>(size_)) !=
                             static_cast<ssize_t>(text.size()))
        return false;
    size_ += text.size();
    return ::fsync(fd_) == 0;
}

bool WriteJournal::add(const std::string& relative)
{
    if (relative.empty() || relative.find('\n') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    const bool afresh = std::exchange(settled_, false);
    names_.push_back(relative);
    return write(relative + '\n', afresh);
}

void WriteJournal::settle()
{
    names_.clear();
    if (fd_ < 0)
        return;
    // Not flushed here: the next add flushes it with its line, and until then a
    // journal that still lists whole files costs at most their removal.
    FaultPoint("write", folder_ / kJournalMarker);
    if (::ftruncate(fd_, 0) == 0)
        size_ = 0;
    else
        settled_ = true; // emptied by the next add
}

bool WriteJournal::drop(const std::string& relative)
{
    std::erase(names_, relative);
    std::string text;
    for (const std::string& n : names_)
        text += n + '\n';
    return write(text, true);
}

bool WriteJournal::finish()
{
    if (fd_ < 0)
        return true;
    ::close(std::exchange(fd_, -1));
    names_.clear();
    const fs::path path = folder_ / kJournalMarker;
    FaultPoint("remove", path);
    if (::unlinkat(dir_, kJournalMarker, 0) != 0 && errno != ENOENT)
        return false;
    ::fsync(dir_);
    return true;
}

void SetFaultHook(FaultHook hook)
{
    gHook.store(hook);
}

void FaultPoint(std::string_view step, const fs::path& path)
{
    if (FaultHook hook = gHook.load(std::memory_order_relaxed))
        hook(step, path);
}

} // namespace korvi::platform
