#pragma once
// Copies of a file or a folder tree that report their progress, can be cancelled, and
// never leave a half-written file behind: each file goes to a temporary name in its
// destination folder (platform/work_names.h), its byte count is checked against the
// source, it is flushed to the disk, and only then is it renamed over the destination.
// On any failure the temporary file is removed, the destination keeps what it had, and
// the error text says what went wrong. A temporary file that outlives its copy (the
// process was killed, the stick pulled) is left for the next clean-up, which finds it
// listed in the journal of a copy that keeps one, or takes it away with the marked
// folder it lies in.
//
// Both copies block; run them on a worker thread when the destination is a removable
// device. The progress object is called on the copying thread.

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvi::platform {

class WriteJournal;

// What a copy tells its caller while it runs. Every member has a do-nothing default.
class CopyProgress {
public:
    virtual ~CopyProgress() = default;
    // The maximum of the bar: the source's size in bytes for a file copy, the number of
    // files in the source tree for a folder copy. Called once, before anything else.
    virtual void range(std::uint64_t maximum) { (void)maximum; }
    // How far the copy is, between 0 and the maximum. Called at most about 30 times a
    // second, and always once at the end of a copy that succeeds.
    virtual void value(std::uint64_t done) { (void)done; }
    // Folder copy: the file about to be copied, relative to the source folder.
    virtual void file(const std::filesystem::path& relative) { (void)relative; }
    // Asked between blocks and between files; true stops the copy, which then fails
    // with the text kCopyCancelled and removes the file it was writing.
    virtual bool cancelled() { return false; }
    // Asked after every 16 MB written: true when the destination's volume is no longer
    // the one the copy began on (the stick was pulled or replaced); the copy then fails
    // with kCopyTargetGone and removes the file it was writing.
    virtual bool targetGone() { return false; }
};

inline constexpr const char* kCopyCancelled = "the copy was cancelled";
inline constexpr const char* kCopyTargetGone = "the destination's volume went away";

// How many bytes a copy writes between two targetGone questions.
inline constexpr std::uint64_t kTargetCheckBytes = 16ull << 20;

// Copies the regular file `source` to `destination` (a file path, replaced when it
// exists; its folder must exist). `progress` may be null. False when anything failed,
// with `error` (when given) saying what; the destination is then as it was before.
// With `journal` (its folder holds the destination), a destination that is not there
// yet is listed in it and written under its own name instead of a temporary one; the
// temporary file of one that replaces a file is listed too. The file's end is recorded
// by the caller (WriteJournal::settle) once what belongs with it is done.
bool CopyFileWithProgress(const std::filesystem::path& source,
                          const std::filesystem::path& destination, CopyProgress* progress,
                          std::string* error = nullptr, WriteJournal* journal = nullptr);

// Copies the folder tree `source` into `destination`, which is created when missing
// (its parent must exist, so a vanished mount point is not filled again on the
// disk below it); files of the same name are replaced, other files there are kept.
// Sub-folders are copied before the files of each folder. Symbolic links are not
// followed out of the tree: a link to a file inside `source` is copied as that file,
// links to folders and links leading outside are passed over, as are sockets, pipes
// and devices. `progress` counts files. Stops at the first failure: false, with
// `error` saying which file and why; the files copied before it stay.
// The program's marker files (kPartialMarker and its kind) in `source` are not copied.
// With `markPartial`, a copy cut short can be undone afterwards without touching what
// was there before: a `destination` the copy makes holds the file kPartialMarker from
// before its first file is copied until after its last one has landed; in one that was
// there, a journal (kJournalMarker) lists the files and folders the copy makes, the
// temporary names of the files it replaces, and each file's end. A copy that fails
// leaves the marker or the journal in place.
bool CopyFolderWithProgress(const std::filesystem::path& source,
                            const std::filesystem::path& destination, CopyProgress* progress,
                            std::string* error = nullptr, bool markPartial = false);

// The number of files CopyFolderWithProgress would copy from `source`.
std::uint64_t CountFilesToCopy(const std::filesystem::path& source);

} // namespace korvi::platform
