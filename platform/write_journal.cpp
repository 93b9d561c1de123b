#include "platform/write_journal.h"

#include "platform/unique_fd.h"
#include "platform/work_names.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace korvi::platform {

namespace fs = std::filesystem;

namespace {

// A journal longer than this is not one of ours: a copy of 50,000 long-named files
// into one folder writes about 10 MB.
constexpr off_t kMaxJournalBytes = 64 << 20;

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// The names of a journal's path, or nothing when it is not a path below the folder.
std::optional<std::vector<std::string>> SplitBelow(const std::string& relative)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', at);
        std::string part = relative.substr(at, slash == std::string::npos ? slash : slash - at);
        if (!IsPlainName(part))
            return std::nullopt;
        parts.push_back(std::move(part));
        if (slash == std::string::npos)
            return parts;
        at = slash + 1;
    }
}

// The folder holding `parts.back()`, opened below `dir` one name at a time without
// following a link; -1 (errno set) when a name on the way is a link or not a folder.
UniqueFd OpenParentBeneath(int dir, const std::vector<std::string>& parts)
{
    UniqueFd at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i + 1 < parts.size() && at.get() >= 0; ++i)
        at = UniqueFd(
            ::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return at;
}

} // namespace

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

bool WriteJournal::append(const std::string& text)
{
    const fs::path path = folder_ / kJournalMarker;
    FaultPoint("write", path);
    std::string record = text;
    if (fd_ < 0) {
        // Made anew: one left from before is not this copy's (the clean-up at the
        // connection takes away those of copies cut short), so it is never written over.
        fd_ = ::openat(dir_, kJournalMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0644);
        if (fd_ < 0) {
            const int why = errno;
            error_ = why == EEXIST
                         ? "cannot write in " + folder_.string() + ": " + kJournalMarker +
                               " there is not a journal of this copy"
                         : "cannot write in " + folder_.string() + ": " + std::strerror(why);
            errno = why;
            return false;
        }
        ::fsync(dir_);
        size_ = 0;
        record = std::string(kJournalHeader) + '\n' + text;
    }
    // Only ever added to: cut short, its last line lacks the line break and the
    // recovery passes over it.
    if (::pwrite(fd_, record.data(), record.size(), static_cast<off_t>(size_)) !=
            static_cast<ssize_t>(record.size()) ||
        ::fsync(fd_) != 0) {
        error_ = "cannot write in " + folder_.string() + ": " + std::strerror(errno);
        return false;
    }
    size_ += record.size();
    return true;
}

bool WriteJournal::list(char kind, const std::string& relative, const std::string& size)
{
    if (relative.empty() || relative.find('\n') != std::string::npos) {
        errno = EINVAL;
        error_ = "cannot list " + relative + " in the journal of " + folder_.string();
        return false;
    }
    std::string line(1, kind);
    line += ' ';
    if (!size.empty())
        line += size + ' ';
    return append(line + relative + '\n');
}

int WriteJournal::createFile(const std::string& relative, std::uint64_t size)
{
    error_.clear();
    if (!list('F', relative, std::to_string(size)))
        return -1;
    FaultPoint("create", folder_ / relative);
    const int fd = ::openat(dir_, relative.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const int why = errno;
    if (fd < 0)
        list('-', relative);
    else
        unsettled_.push_back(relative);
    errno = why;
    return fd;
}

int WriteJournal::createTemporary(const std::string& relativeFolder, std::uint64_t size,
                                  std::string& relative)
{
    error_.clear();
    for (int tries = 0; tries < 100000; ++tries) {
        relative = Joined(relativeFolder, NextTemporaryName());
        // Never listed while something of that name is there: the recovery would take
        // it for this copy's.
        struct stat st {};
        if (::fstatat(dir_, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        const int fd = createFile(relative, size);
        if (fd >= 0 || errno != EEXIST || !error_.empty())
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteJournal::makeFolder(const std::string& relative)
{
    error_.clear();
    if (!list('D', relative))
        return false;
    FaultPoint("mkdir", folder_ / relative);
    if (::mkdirat(dir_, relative.c_str(), 0755) == 0) {
        madeFolders_ = true;
        return true;
    }
    const int why = errno;
    list('-', relative);
    errno = why;
    return false;
}

void WriteJournal::remove(const std::string& relative)
{
    FaultPoint("remove", folder_ / relative);
    if (::unlinkat(dir_, relative.c_str(), 0) == 0 || errno == ENOENT) {
        list('-', relative);
        std::erase(unsettled_, relative);
        // A journal that lists nothing made and not finished says nothing more.
        if (unsettled_.empty() && !madeFolders_)
            finish();
    }
}

void WriteJournal::touch()
{
    if (fd_ >= 0)
        append(".\n");
}

void WriteJournal::settle()
{
    if (unsettled_.empty())
        return;
    std::string text;
    for (const std::string& name : unsettled_)
        text += "E " + name + '\n';
    // Not yet recorded, they are taken away at the next connection: whole files the
    // user then sends again.
    if (append(text))
        unsettled_.clear();
}

bool WriteJournal::finish()
{
    if (fd_ < 0)
        return true;
    ::close(std::exchange(fd_, -1));
    unsettled_.clear();
    FaultPoint("remove", folder_ / kJournalMarker);
    if (::unlinkat(dir_, kJournalMarker, 0) != 0 && errno != ENOENT)
        return false;
    ::fsync(dir_);
    return true;
}

namespace {

// What a journal says of one path it lists.
struct Listed {
    bool folder = false;
    std::uint64_t size = 0;
    bool open = false; // made (or about to be) and neither finished nor taken back
};

// The paths a journal's text lists, in the order first listed; nothing when the text is
// not a journal (an empty text, or one cut inside its first line, lists nothing).
std::optional<std::vector<std::pair<std::string, Listed>>> ParseJournal(const std::string& text)
{
    const std::string header = std::string(kJournalHeader) + '\n';
    std::vector<std::pair<std::string, Listed>> out;
    if (text.size() < header.size())
        return header.compare(0, text.size(), text) == 0 ? std::optional(out) : std::nullopt;
    if (text.compare(0, header.size(), header) != 0)
        return std::nullopt;
    std::map<std::string, std::size_t> at;
    auto entry = [&](const std::string& path) -> Listed& {
        auto [it, added] = at.emplace(path, out.size());
        if (added)
            out.emplace_back(path, Listed{});
        return out[it->second].second;
    };
    for (std::size_t from = header.size(), end; (end = text.find('\n', from)) != std::string::npos;
         from = end + 1) {
        const std::string line = text.substr(from, end - from);
        if (line.size() < 3 || line[1] != ' ')
            continue; // "." and lines a pulled stick left garbled
        std::string rest = line.substr(2);
        switch (line[0]) {
        case 'F': {
            const std::size_t space = rest.find(' ');
            std::uint64_t size = 0;
            if (space == std::string::npos)
                continue;
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + space, size);
            if (ec != std::errc() || end != rest.data() + space)
                continue;
            entry(rest.substr(space + 1)) = {false, size, true};
            break;
        }
        case 'D':
            entry(rest) = {true, 0, true};
            break;
        case 'E':
        case '-':
            entry(rest).open = false;
            break;
        default:
            break;
        }
    }
    return out;
}

std::string KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISLNK(mode))
        return "a link";
    return "not a file";
}

} // namespace

std::vector<std::string> UndoWriteJournal(const fs::path& folder)
{
    std::vector<std::string> notes;
    const fs::path journal = folder / kJournalMarker;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (dir.get() < 0 || ::fstatat(dir.get(), kJournalMarker, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return notes;
    auto passOver = [&](const std::string& why) {
        notes.push_back("Passed over " + journal.string() + ": " + why);
        return notes;
    };
    if (!S_ISREG(st.st_mode))
        return passOver("it is " + KindOf(st.st_mode) + ", not a journal of this program");
    UniqueFd in(
        ::openat(dir.get(), kJournalMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return passOver(std::string("it cannot be read: ") + std::strerror(errno));
    if (st.st_size > kMaxJournalBytes)
        return passOver("it is too long to be a journal of this program");
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(in.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    const std::optional<std::vector<std::pair<std::string, Listed>>> listed = ParseJournal(text);
    if (!listed)
        return passOver("its text is not that of a journal of this program");
    // A file changed after the journal was last written is not the copy's: someone
    // wrote it since.
    const time_t latest = st.st_mtim.tv_sec + kJournalSlackSeconds;
    for (auto it = listed->rbegin(); it != listed->rend(); ++it) {
        const auto& [relative, what] = *it;
        if (!what.open)
            continue;
        const fs::path p = folder / relative;
        const std::optional<std::vector<std::string>> parts = SplitBelow(relative);
        if (!parts) {
            notes.push_back("Passed over " + relative + " in " + journal.string() +
                            ": not a name inside the folder");
            continue;
        }
        const UniqueFd parent = OpenParentBeneath(dir.get(), *parts);
        if (parent.get() < 0) {
            if (errno != ENOENT)
                notes.push_back("Passed over " + p.string() + ": the way to it is not a folder");
            continue;
        }
        const std::string& leaf = parts->back();
        struct stat at {};
        if (::fstatat(parent.get(), leaf.c_str(), &at, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (what.folder) {
            if (!S_ISDIR(at.st_mode))
                continue;
            FaultPoint("remove", p);
            if (::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) == 0)
                notes.push_back("Removed the folder " + p.string() +
                                ", made by a copy that did not finish");
            continue;
        }
        if (!S_ISREG(at.st_mode) || static_cast<std::uint64_t>(at.st_size) > what.size ||
            at.st_mtim.tv_sec > latest) {
            notes.push_back("Kept " + p.string() +
                            ": it was changed after the copy that was writing it stopped");
            continue;
        }
        FaultPoint("remove", p);
        if (::unlinkat(parent.get(), leaf.c_str(), 0) == 0)
            notes.push_back("Removed the unfinished copy " + p.string());
        else
            notes.push_back("Cannot remove the unfinished copy " + p.string() + ": " +
                            std::strerror(errno));
    }
    FaultPoint("remove", journal);
    if (::unlinkat(dir.get(), kJournalMarker, 0) != 0 && errno != ENOENT)
        notes.push_back("Cannot remove " + journal.string() + ": " + std::strerror(errno));
    ::fsync(dir.get());
    return notes;
}

} // namespace korvi::platform
