#include "platform/atomic_file.h"

#include "platform/file_io.h"
#include "platform/work_names.h"
#include "platform/write_journal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvi::platform {

namespace {

// The file a chain of symbolic links ends at; `target` itself when it is no link.
std::filesystem::path followLinks(std::filesystem::path target)
{
    namespace fs = std::filesystem;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)) || ec)
            break;
        fs::path next = fs::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

constexpr const char* kTempMark = ".korvi-";
constexpr std::size_t kTempRandom = 6; // mkstemp's XXXXXX

} // namespace

AtomicFile::AtomicFile(std::filesystem::path target, TempName naming)
    : target_(followLinks(std::move(target)))
{
    const std::filesystem::path folder = target_.parent_path();
    if (naming == TempName::Short) {
        const std::filesystem::path where = folder.empty() ? "." : folder;
        // A journal still there is that of a writer killed before it was done.
        UndoWriteJournal(where);
        journal_ = std::make_unique<WriteJournal>(where);
        fd_ = journal_->createTemporary({}, UINT64_MAX, listed_);
        temp_ = (where / listed_).string();
        if (fd_ < 0 && !journal_->error().empty()) {
            // The journal cannot be written (something else goes by its name): the
            // write still goes through a temporary file, unlisted.
            journal_.reset();
            std::filesystem::path temp;
            fd_ = CreateTemporaryFile(where, temp);
            temp_ = temp.string();
        } else if (fd_ < 0) {
            journal_->finish();
        }
    } else {
        temp_ = (folder /
                 ("." + target_.filename().string() + kTempMark + std::string(kTempRandom, 'X')))
                    .string();
        fd_ = ::mkstemp(temp_.data());
    }
    if (fd_ < 0)
        fail("cannot create a temporary file beside " + target_.string());
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
        discard();
    }
}

void AtomicFile::discard()
{
    if (journal_) {
        journal_->remove(listed_);
        journal_->finish();
    } else {
        ::unlink(temp_.c_str());
    }
}

bool AtomicFile::fail(const std::string& what)
{
    if (error_.empty())
        error_ = what + ": " + std::strerror(errno);
    return false;
}

bool AtomicFile::write(const void* data, std::size_t size)
{
    if (!ok())
        return false;
    if (!WriteAt(fd_, data, size, written_))
        return fail("cannot write " + temp_);
    written_ += size;
    return true;
}

bool AtomicFile::commit(std::optional<unsigned> mode)
{
    if (!ok())
        return false;
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists) {
        // Keep the owner where we may (only root may give a file away); a refusal is fine.
        [[maybe_unused]] int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
    }
    const unsigned perms = mode ? *mode : exists ? (old.st_mode & 07777) : 0644;
    // File systems without Unix permissions (FAT on a memory stick, mounted through FUSE)
    // refuse fchmod with ENOSYS or EPERM; the file is still written whole, so go on.
    if (::fchmod(fd_, static_cast<mode_t>(perms)) != 0 && errno != ENOSYS && errno != EPERM &&
        errno != ENOTSUP)
        return fail("cannot set the permissions of " + temp_);
    if (::fsync(fd_) != 0)
        return fail("cannot flush " + temp_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("cannot flush " + temp_);
        discard();
        return false;
    }
    if (journal_)
        FaultPoint("rename", temp_);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        fail("cannot replace " + target_.string());
        discard();
        return false;
    }
    if (journal_)
        journal_->finish();
    // Make the rename itself durable.
    const std::filesystem::path folder = target_.parent_path();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteFileAtomic(const std::filesystem::path& target, std::string_view data, std::string* error,
                     TempName naming)
{
    AtomicFile file(target, naming);
    const bool done = file.write(data.data(), data.size()) && file.commit();
    if (!done && error)
        *error = file.error();
    return done;
}

int RemoveStaleTemporaries(const std::filesystem::path& target)
{
    namespace fs = std::filesystem;
    const fs::path real = followLinks(target);
    const std::string prefix = "." + real.filename().string() + kTempMark;
    const fs::path folder = real.parent_path().empty() ? fs::path(".") : real.parent_path();
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code sec;
        if (name.size() != prefix.size() + kTempRandom || name.compare(0, prefix.size(), prefix) ||
            !it->is_regular_file(sec) || it->is_symlink(sec))
            continue;
        removed += fs::remove(it->path(), sec) ? 1 : 0;
    }
    return removed;
}

} // namespace korvi::platform
