#pragma once
// A small tmpfs mounted under /media/<unique name> for the tests of the real volume
// source. Mounting needs root (or CAP_SYS_ADMIN); where it is not permitted the test
// skips with the reason from `error()`. Unmounted and removed when the object goes.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/mount.h>
#include <system_error>
#include <unistd.h>

namespace korvi::testing_platform {

class TmpfsMount {
public:
    // `prefix` starts the folder name under /media; `sizeBytes` is the tmpfs size.
    TmpfsMount(const std::string& prefix, std::uint64_t sizeBytes)
    {
        std::random_device rd;
        path_ = "/media/" + prefix + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(rd() % 1000000);
        std::error_code ec;
        std::filesystem::create_directories(path_, ec);
        if (ec) {
            error_ = "cannot make " + path_ + ": " + ec.message();
            return;
        }
        std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0755";
        if (::mount("korvi-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
            0) {
            error_ = "cannot mount a tmpfs at " + path_ + ": " + std::strerror(errno);
            std::filesystem::remove(path_, ec);
            return;
        }
        mounted_ = true;
    }
    ~TmpfsMount()
    {
        unmount();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Unmounts and, unless told to leave it, removes the (then empty) folder; true when
    // nothing is mounted there any more.
    bool unmount(bool removeFolder = true)
    {
        if (mounted_) {
            if (::umount2(path_.c_str(), 0) != 0 && ::umount2(path_.c_str(), MNT_DETACH) != 0)
                return false;
            mounted_ = false;
        }
        std::error_code ec;
        if (removeFolder)
            std::filesystem::remove(path_, ec);
        return true;
    }

private:
    std::string path_;
    std::string error_;
    bool mounted_ = false;
};

} // namespace korvi::testing_platform
