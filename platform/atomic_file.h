#pragma once
// Whole-file writes that never leave a half-written file behind: the data goes to a
// temporary file in the same folder, is flushed to disk, and is renamed over the
// target, keeping the permissions (and, where allowed, the owner) of the file it
// replaces. A target that is a symbolic link is written through: the file the link
// points to is replaced and the link stays.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvi::platform {

// How the temporary file beside the target is named. Beside: ".<target>.korvi-XXXXXX",
// found again by RemoveStaleTemporaries. Short: an 8.3 temporary name of
// platform/work_names.h, for files on the memory stick, listed in the journal of the
// target's folder (platform/write_journal.h) while it is there, so that the clean-up
// finds it. Only for writers that take turns on the target (a lock): a journal left by
// one that was killed is undone by the next.
enum class TempName { Beside, Short };

class WriteJournal;

class AtomicFile {
public:
    // Creates the temporary file beside `target`; ok() tells whether that worked.
    explicit AtomicFile(std::filesystem::path target, TempName naming = TempName::Beside);
    // Not committed: the temporary file is removed and the target stays as it was.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return fd_ >= 0 && error_.empty(); }
    const std::string& error() const { return error_; }

    bool write(const void* data, std::size_t size);
    // Flushes, sets the permissions (`mode`, else those of the file replaced, else
    // 0644) and renames the temporary file over the target.
    bool commit(std::optional<unsigned> mode = std::nullopt);

private:
    bool fail(const std::string& what);
    void discard();

    std::filesystem::path target_;
    std::string temp_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::string error_;
    std::unique_ptr<WriteJournal> journal_;
    std::string listed_; // the temporary file's name in the journal
};

// Removes the temporary files a write of `target` left behind when the process ended
// in the middle of it, and returns how many. Only call it while no write of `target`
// can be under way.
int RemoveStaleTemporaries(const std::filesystem::path& target);

// Replaces `target` with `data`. On failure the old file is untouched, the temporary
// file is removed, and `error` (when given) says what went wrong.
bool WriteFileAtomic(const std::filesystem::path& target, std::string_view data,
                     std::string* error = nullptr, TempName naming = TempName::Beside);

} // namespace korvi::platform
