/*
 * Hands out five-digit temporary names from one process-wide counter and creates files and folders
 * under them, moving to the next name on a clash. It also recognizes the program's own names and
 * writes marker files flushed to the medium. Each creation first passes FaultPoint, which calls
 * the hook a test may set.
 */
#include "platform/work_names.h"

#include "platform/ascii.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
    // The modulo keeps the name at five digits once the counter passes them: 100003 gives
    // ~KV00003.TMP.
    std::snprintf(name, sizeof name, "~KV%05u.TMP", n % kNames);
    return name;
}

// Tries `make` on new temporary names until one is free; false when none is.
template <class Make> bool MakeNew(const fs::path& folder, fs::path& path, Make make)
{
    // At most one try per possible name. A failure other than a clash ends the search at once,
    // keeping make's errno.
    for (unsigned tries = 0; tries < kNames; ++tries) {
        path = folder / NextTemporaryName();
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

std::string NextTemporaryName()
{
    return NameFor(gNext.fetch_add(1, std::memory_order_relaxed));
}

bool IsTemporaryName(std::string_view name)
{
    // Twelve characters: a three-letter prefix, five digits and a four-letter suffix. So
    // ~kv00042.tmp passes and ~KV0042.TMP does not.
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
        // O_EXCL turns an existing name into EEXIST, so a leftover is never opened and MakeNew
        // tries the next name.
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
    // Each step runs even after an earlier one failed, so the descriptor is closed whatever
    // happened.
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
    // A bare file name has an empty parent, which stands for the current folder. Failures to open
    // or flush the folder are ignored.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
