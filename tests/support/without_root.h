#pragma once
// The superuser reads every file whatever its permissions. A test that needs a file the
// program cannot read runs that part through RunWithoutRoot: when the test runs as root,
// in a child process that has given up root (user and group 65534, "nobody"), which
// builds everything it uses itself (its program folder, its jobs) and hands back a text;
// otherwise in the test's own process.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace korvi::test {

// What `body` gave; nullopt when root could not be given up (the caller skips).
inline std::optional<std::string> RunWithoutRoot(const std::function<std::string()>& body)
{
    if (::geteuid() != 0)
        return body();
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string out = "-";
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
            out = "+" + body();
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == "-")
        return std::nullopt;
    if (!WIFEXITED(status) || got.empty())
        return std::string("the child process ended abnormally");
    return got.substr(1);
}

} // namespace korvi::test
