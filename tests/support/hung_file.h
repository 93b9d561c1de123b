#pragma once
// A file whose opening hangs, as a file does on a mount that stopped answering: a child
// process holds a write lease on it, so every open by another process waits in the
// kernel until release() (or until the system's lease break time, 45 s by default,
// runs out). Header-only.

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace korvi::test {

class HungFile {
public:
    // `path` must exist and be a regular file on a local disk.
    explicit HungFile(const std::filesystem::path& path)
    {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            // Only calls that are safe in the child of a threaded process.
            ::signal(SIGIO, SIG_IGN); // the lease break is announced with SIGIO
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            char ok = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(go[0], &c, 1);
            if (fd >= 0)
                ::fcntl(fd, F_SETLEASE, F_UNLCK);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char ok = 'n';
        if (child_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y')
            holding_ = true;
        ::close(ready[0]);
        if (!holding_)
            release();
    }
    ~HungFile() { release(); }
    HungFile(const HungFile&) = delete;
    HungFile& operator=(const HungFile&) = delete;

    // False when the lease could not be taken (a file system without leases).
    bool holding() const { return holding_; }

    // Lets the waiting opens go on.
    void release()
    {
        if (go_ >= 0) {
            ::close(go_); // the child's read returns
            go_ = -1;
        }
        if (child_ > 0) {
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
        holding_ = false;
    }

private:
    pid_t child_ = -1;
    int go_ = -1;
    bool holding_ = false;
};

} // namespace korvi::test
