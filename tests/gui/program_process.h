#pragma once
// The built program run as a child process in a program folder of the test's own: the
// folder gets a hard link to the executable (the program folder is the executable's
// folder) and links to the staged text/ and UI/ folders beside the test's db.xml.

#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace korvi::guitest {

using namespace std::chrono_literals;

// The executable placed in `folder`; false (with the reason) when it cannot be.
inline bool PlaceProgram(const std::filesystem::path& folder, std::string* why)
{
    const std::filesystem::path exe(KORVI_PROGRAM);
    const std::filesystem::path link = folder / exe.filename();
    std::error_code ec;
    std::filesystem::create_hard_link(exe, link, ec);
    if (ec)
        std::filesystem::copy_file(exe, link, ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    for (const char* shared : {"text", "UI"}) {
        if (std::filesystem::exists(exe.parent_path() / shared))
            std::filesystem::create_directory_symlink(exe.parent_path() / shared, folder / shared,
                                                      ec);
    }
    return true;
}

class ProgramProcess {
public:
    explicit ProgramProcess(const std::filesystem::path& folder)
    {
        const std::string exe = (folder / std::filesystem::path(KORVI_PROGRAM).filename()).string();
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (::posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~ProgramProcess()
    {
        if (running())
            kill(SIGKILL);
        waitForExit(10s);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running() { return started() && !status_ && !reap(); }
    void kill(int signo) const { ::kill(pid_, signo); }

    // The wait status once the process ended within `limit`; nullopt while it runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        return status_;
    }

    // True once the process catches SIGTERM: its signal handlers are in place.
    bool catchesSigterm() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0) {
                const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
                return (mask >> (SIGTERM - 1)) & 1u;
            }
        }
        return false;
    }

private:
    bool reap()
    {
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) != pid_)
            return false;
        status_ = st;
        return true;
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Polls `ready` every 20 ms for up to `limit`.
template <class F> bool WaitUntil(F ready, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// True while another process holds the program folder's lock.
inline bool LockHeldElsewhere(const std::filesystem::path& folder)
{
    platform::InstanceLock probe;
    return probe.acquire(folder / "db.xml.lock") == platform::InstanceLock::Result::HeldElsewhere;
}

// Every file of a folder with its size and modification time.
inline std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>
FolderState(const std::filesystem::path& folder)
{
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> state;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        std::error_code ec;
        const auto size = e.is_regular_file(ec) ? e.file_size(ec) : 0;
        state[e.path().lexically_relative(folder).string()] = {size, e.last_write_time(ec)};
    }
    return state;
}

} // namespace korvi::guitest
