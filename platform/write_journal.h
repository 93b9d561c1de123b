#pragma once
// The journal (kJournalMarker) a copy keeps in a folder that was there before it: the
// files and folders it makes there, its temporary files included, each listed and
// flushed before it is made, and each file's end once it is whole. A copy cut short
// (a kill, a pulled stick) is undone from the journal alone: only what it lists and
// did not finish goes, so nothing is ever removed for its name.
//
// The journal is only ever added to at its end and removed when the copy is done,
// never shortened: a FAT driver that is killed after a file was cut down and written
// again can leave an entry that claims clusters it does not own.
//
// Its text: a first line kJournalHeader, then one record a line:
//   "F <size> <path>"  a file of at most <size> bytes is about to be made
//   "D <path>"         a folder is about to be made
//   "E <path>"         the file is whole and stays
//   "- <path>"         it was not made after all, or was removed again
//   "."                the copy is still writing (at least every 16 MB)
// Paths are relative to the journal's folder, "/" between names.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvi::platform {

inline constexpr const char* kJournalHeader = "KORVI JOURNAL 1";

// A file a journal lists whose time is later than the journal's last write by more
// than this was changed by someone else after the copy was cut short: it stays. The
// copy writes to the journal at least once per 16 MB it writes, and FAT keeps times to
// two seconds.
inline constexpr int kJournalSlackSeconds = 60;

// The journal of the files a copy makes in `folder`, made with the first record. Names
// are looked up and made through the folder as it was opened, so that a file is never
// listed as new because the stick was pulled and its path now leads to the folder
// below the mount point. The journal stays when the object goes without finish(), for
// the recovery to find.
class WriteJournal {
public:
    explicit WriteJournal(std::filesystem::path folder);
    ~WriteJournal();
    WriteJournal(const WriteJournal&) = delete;
    WriteJournal& operator=(const WriteJournal&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Why the last call failed, when the journal itself could not be written.
    const std::string& error() const { return error_; }

    // Whether `relative` is there, or cannot be told (the folder's path no longer leads
    // to the folder opened); a file is only ever listed as new when this says no.
    bool has(const std::string& relative) const;
    // Lists the new file `relative` (at most `size` bytes) and makes it, open for
    // writing; -1 (errno set) when it cannot be listed or made.
    int createFile(const std::string& relative, std::uint64_t size);
    // The same for a new file of a temporary name in the sub-folder `relativeFolder`
    // (empty: the folder itself); its path relative to the folder in `relative`.
    int createTemporary(const std::string& relativeFolder, std::uint64_t size,
                        std::string& relative);
    // Lists the folder `relative` and makes it.
    bool makeFolder(const std::string& relative);
    // Removes the file `relative` this copy made, and says so in the journal; the
    // journal goes when it then lists nothing unfinished.
    void remove(const std::string& relative);
    // The copy is still writing the file it listed last.
    void touch();
    // Every file listed so far is whole and stays: each one's end is recorded.
    void settle();
    // Removes the journal (when there is one): everything listed is whole.
    bool finish();

private:
    bool append(const std::string& text);
    bool list(char kind, const std::string& relative, const std::string& size = {});

    std::filesystem::path folder_;
    int dir_ = -1;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::vector<std::string> unsettled_; // files listed whose end is not recorded
    bool madeFolders_ = false;
    std::string error_;
};

// Undoes what a copy into `folder` that was cut short made, as its journal there lists
// it: the files it did not finish and did not see changed since, and the folders it
// made once they are empty; then the journal goes. Names are resolved inside the folder
// without following links. A journal that is not a file this program writes (a
// folder, a link, other text) is passed over and stays. One line per thing done or
// passed over, for the run log.
std::vector<std::string> UndoWriteJournal(const std::filesystem::path& folder);

} // namespace korvi::platform
