#pragma once
// A real FAT stick for tests: an image formatted with mkfs.vfat and mounted through FUSE
// (fusefat) under /media, where desktop systems mount USB sticks. Needs /dev/fuse, the
// tools and permission to mount; `error()` says why not where the stick cannot be had.
// fusefat also shows the faults of real drivers: it loses a renamed folder's content.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace korvi::test {

namespace fat_stick_detail {
namespace fs = std::filesystem;

// The program on PATH (or in the system folders root's PATH has), or empty.
inline std::string FindTool(const std::string& name)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin";
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t colon = path.find(':', pos);
        if (colon == std::string::npos)
            colon = path.size();
        fs::path candidate = fs::path(path.substr(pos, colon - pos)) / name;
        if (colon > pos && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        pos = colon + 1;
    }
    return {};
}

// Runs the program with its output thrown away; true when it exits with 0.
inline bool Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A FAT image (8 MiB unless told) mounted through FUSE at /media/<name> (or <parent>/<name>);
// unmounted and removed when the object goes.
class FatStick {
public:
    explicit FatStick(const std::string& name, std::uint64_t bytes = 8u * 1024 * 1024,
                      const fs::path& parent = "/media")
        : image_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".img")),
          path_((parent / name).string())
    {
        int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            error_ = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
            return;
        }
        ::close(fuse);
        mkfs_ = FindTool("mkfs.vfat");
        fusefat_ = FindTool("fusefat");
        fusermount_ = FindTool("fusermount");
        if (fusermount_.empty())
            fusermount_ = FindTool("fusermount3");
        if (mkfs_.empty() || fusefat_.empty() || fusermount_.empty()) {
            error_ = "mkfs.vfat, fusefat or fusermount is not installed";
            return;
        }
        {
            std::ofstream(image_, std::ios::binary);
        }
        std::error_code ec;
        fs::resize_file(image_, bytes, ec);
        if (ec || !Run({mkfs_, "-n", "KORVITEST", image_.string()})) {
            error_ = "cannot format " + image_.string();
            return;
        }
        fs::create_directories(path_, ec);
        if (!mount())
            error_ = "cannot mount " + image_.string() + " at " + path_ + " through FUSE";
    }
    ~FatStick()
    {
        thaw();
        unmount();
        std::error_code ec;
        fs::remove(path_, ec);
        fs::remove(image_, ec);
    }
    FatStick(const FatStick&) = delete;
    FatStick& operator=(const FatStick&) = delete;

    // Mounted read-only, the system refuses every write (EROFS), as on a locked card.
    bool mount(bool readOnly = false)
    {
        // A daemon of an earlier, lazily unmounted mount may still be writing the image
        // out; it ends once the last file open on it is closed. Bounded only so that a
        // stuck daemon fails the test instead of hanging it.
        for (int i = 0; i < 500 && DaemonPid() > 0; ++i)
            ::usleep(20000);
        mounted_ = Run({fusefat_, "-o", readOnly ? "ro" : "rw+", image_.string(), path_});
        return mounted_;
    }
    // Empties the stick the quick way: unmounted, formatted anew and mounted again
    // (removing hundreds of files one by one through FUSE takes minutes).
    bool reformat()
    {
        unmount();
        return Run({mkfs_, "-n", "KORVITEST", image_.string()}) && mount();
    }
    // Pulls the stick: a lazy unmount, which works while files are open on it; the
    // mount point shows the folder below at once.
    bool pull()
    {
        if (!mounted_ || !Run({fusermount_, "-u", "-z", path_}))
            return false;
        mounted_ = false;
        return true;
    }
    void unmount()
    {
        // A stick whose daemon was killed is still mounted, and only a lazy unmount
        // takes it away.
        if (mounted_ && !Run({fusermount_, "-u", path_}))
            Run({fusermount_, "-u", "-z", path_});
        mounted_ = false;
    }

    // Kills the FUSE daemon, as a stick pulled out or a driver that died: the mount stays
    // listed and every access to it fails ("Transport endpoint is not connected"). Returns
    // once the daemon is gone; false when it cannot be found.
    bool kill()
    {
        const pid_t pid = DaemonPid();
        if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
            return false;
        const fs::path proc = "/proc/" + std::to_string(pid);
        std::error_code ec;
        while (fs::exists(proc, ec) && !Zombie(proc))
            ::usleep(1000);
        return true;
    }

    // Stops the FUSE daemon (SIGSTOP): every access to the stick then waits in the kernel,
    // as on a stick that stopped answering, until thaw(). False when it cannot be found.
    bool freeze()
    {
        daemon_ = DaemonPid();
        if (daemon_ <= 0 || ::kill(daemon_, SIGSTOP) != 0) {
            daemon_ = -1;
            return false;
        }
        return true;
    }
    // freeze(), and a watchdog that thaws the stick by itself after `limit` should thaw()
    // not come first: a test whose window's thread wrongly waits on the stick then fails
    // instead of hanging.
    bool freeze(std::chrono::milliseconds limit)
    {
        if (!freeze())
            return false;
        watchdogOver_ = std::promise<void>();
        watchdog_ = std::async(std::launch::async,
                               [pid = daemon_, limit, over = watchdogOver_.get_future()] {
                                   if (over.wait_for(limit) == std::future_status::timeout)
                                       ::kill(pid, SIGCONT);
                               });
        return true;
    }
    void thaw()
    {
        if (watchdog_.valid()) {
            watchdogOver_.set_value();
            watchdog_.wait();
            watchdog_ = {};
        }
        if (daemon_ > 0)
            ::kill(daemon_, SIGCONT);
        daemon_ = -1;
    }

    // Whether fsck.vfat, reading the image without changing it, finds the file system
    // sound; nullopt when the tool is not installed. Call while the stick is unmounted.
    std::optional<bool> checksClean() const
    {
        const std::string fsck = FindTool("fsck.vfat");
        if (fsck.empty())
            return std::nullopt;
        return Run({fsck, "-n", image_.string()});
    }

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    static bool Zombie(const fs::path& proc)
    {
        std::ifstream in(proc / "stat");
        std::string pid, name, state;
        in >> pid >> name >> state;
        return state == "Z" || state == "X";
    }

    // The fusefat process serving this stick: the one whose arguments name its mount point.
    pid_t DaemonPid() const
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            const std::string pid = e.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream in(e.path() / "cmdline", std::ios::binary);
            std::string args((std::istreambuf_iterator<char>(in)), {});
            std::vector<std::string> argv;
            for (std::size_t at = 0; at < args.size();) {
                const std::size_t end = args.find('\0', at);
                argv.push_back(args.substr(at, end - at));
                at = end == std::string::npos ? args.size() : end + 1;
            }
            if (argv.size() >= 2 && fs::path(argv.front()).filename() == "fusefat" &&
                argv.back() == path_)
                return static_cast<pid_t>(std::stol(pid));
        }
        return -1;
    }

    fs::path image_;
    std::string path_;
    std::string mkfs_, fusefat_, fusermount_;
    std::string error_;
    bool mounted_ = false;
    pid_t daemon_ = -1;
    std::promise<void> watchdogOver_;
    std::future<void> watchdog_;
};

} // namespace fat_stick_detail

using fat_stick_detail::FatStick;

} // namespace korvi::test
