#pragma once
// One running copy per program folder: an advisory lock on a file beside the
// database. The system drops the lock when the process ends in any way, so a lock
// file left by a crash does not keep the next start out.

#include <filesystem>
#include <string>

namespace korvi::platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };
    // Creates `file` when needed and takes the lock without waiting. On Failed,
    // `error` says why.
    Result acquire(const std::filesystem::path& file, std::string* error = nullptr);
    void release();
    bool held() const { return fd_ >= 0; }
    // The open lock file while held, else -1. A process forked from the holder shares
    // the lock through it until it closes its copy.
    int fd() const { return fd_; }

    // A process that shares the lock to finish a write (and may outlive the holder)
    // marks `file` for as long as the returned descriptor stays open; -1 when it cannot.
    // Apart from the lock itself, so a new start can tell a write that will soon end
    // from a running copy.
    static int MarkWriter(const std::filesystem::path& file);
    static bool WriterMarked(const std::filesystem::path& file);

private:
    int fd_ = -1;
};

} // namespace korvi::platform
