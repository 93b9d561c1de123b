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

private:
    int fd_ = -1;
};

} // namespace korvi::platform
